// Tavrix, the photo-effects editor.
#include "AboutBox.h"
#include "DialogSetup.h"
#include "Form1.h"
#include "QtServices.h"
#include "WindowFont.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The title the task bar and the window manager show. The display name is left
    // to follow it: setting it would make Qt append " — Tavrix" to the caption of
    // every other window.
    QApplication::setApplicationName(QStringLiteral("Tavrix"));
    QApplication::setFont(tavrix::WindowFont(11));

    const tavrix::TServices services = tavrix::MakeQtServices();

    // Every window is made once, here, in this order, and lives until the end.
    tavrix::TForm1 form1(services);
    tavrix::TForm2 form2(*services.Shell, &form1);
    form1.SetAboutBox(&form2);
    const auto parameterDialogs = tavrix::CreateParameterDialogs(form1);

    form1.show();
    return application.exec();
}
