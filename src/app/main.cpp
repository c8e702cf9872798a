// Tavrix, the photo-effects editor.
#include "AboutBox.h"
#include "BuildSettings.h"
#include "DialogSetup.h"
#include "FirstLookAhead.h"
#include "Form1.h"
#include "IconList.h"
#include "QtServices.h"
#include "Translations.h"
#include "WindowFont.h"

#include <QApplication>
#include <QTimer>
#include <clocale>
#include <iostream>

int main(int argc, char** argv) {
    // Before anything else: a big JPEG's first look takes about as long as Qt and the
    // window take to come up, and the two run side by side.
    tavrix::TFirstLookAhead firstLook(argc, argv);
    // Qt draws its own file and colour dialogs, which its Russian catalogue reaches;
    // a desktop's native ones would speak the desktop's language.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    tavrix::UseRussianSystemLocale();
    QApplication application(argc, argv);
    // Qt set the C library's locale from the environment; numbers it formats keep
    // the point whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    // The title the task bar and the window manager show. The display name is left
    // to follow it: setting it would make Qt append " — Tavrix" to the caption of
    // every other window.
    QApplication::setApplicationName(QStringLiteral("Tavrix"));
    // QSettings keeps the window's place and the choosers' folders under these.
    QApplication::setOrganizationName(QString::fromUtf8(tavrix::MakerName));
    // The installed desktop entry: Wayland compositors and task bars match the window
    // to its menu entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(TAVRIX_APP_ID));
    QApplication::setWindowIcon(tavrix::ProgramIcon());
    QApplication::setFont(tavrix::WindowFont(11));
    if (!tavrix::InstallQtTranslations(application))
        std::cerr << "tavrix: Qt's Russian translations are not installed (Debian's "
                     "qt6-translations-l10n); standard buttons stay in English\n";

    const tavrix::TServices services = tavrix::MakeQtServices();

    // Every window is made once, here, in this order, and lives until the end.
    tavrix::TForm1 form1(services);
    tavrix::TForm2 form2(*services.Shell, *services.Messages, &form1);
    form1.SetAboutBox(&form2);
    const auto parameterDialogs = tavrix::CreateParameterDialogs(form1);

    form1.show();
    // Once the window is up, so that an error about the file shows over it. Qt has
    // taken its own options out of the arguments already.
    const QStringList files = QApplication::arguments().mid(1);
    QTimer::singleShot(0, &form1, [&form1, &firstLook, files] {
        form1.Files().OpenCommandLineFiles(files, std::cerr, &firstLook);
    });
    return application.exec();
}
