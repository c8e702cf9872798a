/*
 * These tests drive the main window's help, site, support mail, update and about handlers and
 * check what reaches the outside world. A fixture builds the window on fake services, so each
 * click ends as an entry recorded by the fake shell, message box or HTTP client instead of a real
 * program or dialog. Tests first arrange files in a temporary folder or switches on the fakes,
 * then call handlers, then compare the records. Records accumulate within a test, so the order of
 * the clicks is part of what is expected.
 */
#include "OutsideTestHelpers.h"
#include "app/AboutBox.h"
#include "app/BuildSettings.h"
#include "app/Form1.h"
#include "skin/MySkinCtrls.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace tavrix {
namespace {

// The mail entry carries the mailto: scheme, so a handler that passed the bare address to the
// shell would not match. The site comes first, so callers must trigger it before the mail.
std::vector<std::string> SiteThenMail() {
    return {Open(QString::fromUtf8(SiteAddress), "open"),
            Open("mailto:" + QString::fromUtf8(SupportMailAddress), "open")};
}

// Member order matters: the references bind to objects held by fakes, and form is built from the
// same bundle. Destruction runs in reverse, so the window goes before the services and the folder
// it uses.
class HelpMenuTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so no test runs with a null form.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        form = std::make_unique<TForm1>(fakes.Bundle());
        form->ProgramDir = dir.path();
    }
    // An empty file is enough, since the tests only look at whether the help is found and which
    // path is opened. A failed ASSERT leaves this helper only, and the calling test carries on.
    void PutHelpFile() {
        QFile file(dir.filePath(QStringLiteral("Help.chm")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // F1 as the user presses it, through the window's shortcut.
    void PressF1() {
        // Qt delivers a shortcut only to an active window, so the key is sent after activation is
        // confirmed. If the wait times out, the key is never pressed.
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), Qt::Key_F1);
    }

    QTemporaryDir dir;
    FakeServices fakes;
    FakeMessageBoxes& messages = *fakes.Messages;
    FakeShell& shell = *fakes.Shell;
    FakeHttpClient& http = *fakes.Http;
    std::unique_ptr<TForm1> form;
};

// The menu item and F1 pass the verb "open", while the button passes an empty one. The path is
// joined as folder, separator and name because the comparison is on exact text.
TEST_F(HelpMenuTest, HelpFileOpensWithTheVerbOfEachControl) {
    PutHelpFile();
    const QString path = dir.path() + QDir::separator() + "Help.chm";
    form->N34Click();
    PressF1();
    form->MySkinButton13Click();
    EXPECT_EQ(Opened(shell),
              (std::vector<std::string>{Open(path, "open"), Open(path, "open"), Open(path, "")}));
    EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(HelpMenuTest, MissingHelpFileWarnsFromEveryControl) {
    // A folder of that name is no help file either.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Help.chm")));
    // The directory made above exists under the right name, so a lookup testing mere existence
    // would open it instead of giving three warnings.
    form->N34Click();
    PressF1();
    form->MySkinButton13Click();
    const std::string warning =
        Message(TMessageKind::Warning, "Внимание!", "Не найден файл помощи!");
    EXPECT_EQ(Shown(messages), (std::vector<std::string>{warning, warning, warning}));
    EXPECT_TRUE(shell.Opened.empty());
}

TEST_F(HelpMenuTest, HelpWithoutAChmViewerSaysWhatToInstall) {
    PutHelpFile();
    // The file is present but the fake shell cannot open it, so the message differs from the
    // missing file warning and no opening is recorded.
    shell.HasFileViewer = false;
    form->N34Click();
    form->MySkinButton13Click();
    const std::string warning = Message(TMessageKind::Warning, "Tavrix",
                                        "Для справки нужна программа просмотра CHM, например xchm");
    EXPECT_EQ(Shown(messages), (std::vector<std::string>{warning, warning}));
    EXPECT_TRUE(shell.Opened.empty());
}

TEST_F(HelpMenuTest, InstalledHelpFileIsFoundInShareBesideBin) {
    // PREFIX/bin/tavrix with PREFIX/share/tavrix/Help.chm.
    QDir prefix(dir.path());
    ASSERT_TRUE(prefix.mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(prefix.mkpath(QStringLiteral("share/tavrix")));
    const QString installed = prefix.filePath(QStringLiteral("share/tavrix/Help.chm"));
    ASSERT_TRUE(QFile(installed).open(QIODevice::WriteOnly));
    // With bin as the program folder and nothing beside the executable yet, the first click has to
    // reach the share folder.
    form->ProgramDir = prefix.filePath(QStringLiteral("bin"));
    form->N34Click();
    // A help file beside the executable comes first.
    const QString beside = form->ProgramDir + QDir::separator() + "Help.chm";
    // The temporary QFile creates the file and closes it at the end of the statement. The second
    // click must then pick it up, so the search result cannot be kept from the first.
    ASSERT_TRUE(QFile(beside).open(QIODevice::WriteOnly));
    form->N34Click();
    EXPECT_EQ(Opened(shell),
              (std::vector<std::string>{Open(installed, "open"), Open(beside, "open")}));
    EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(HelpMenuTest, SiteAndSupportMailGoToTheShell) {
    form->N36Click();
    form->N35Click();
    EXPECT_EQ(Opened(shell), SiteThenMail());
    EXPECT_TRUE(messages.Shown.empty());
}

// Without a browser or a mail program the user gets the address to copy, in Russian,
// from the menu and from the about box's links alike.
TEST_F(HelpMenuTest, SiteAndSupportWithoutAProgramGiveTheAddress) {
    shell.HasAddressHandler = false;
    form->N36Click();
    form->N35Click();
    // The box lives on the stack with the form as parent. It is destroyed before the fixture's
    // form, which detaches it, so the parent never deletes it.
    TForm2 about(shell, messages, form.get());
    emit about.HomePageLink()->linkActivated(QString::fromUtf8(SiteAddress));
    emit about.MailLink()->linkActivated(QString::fromUtf8(SupportMailAddress));
    EXPECT_TRUE(Opened(shell).empty());
    // This is an ASSERT because the lines below index entries 0 to 3. Entries 0 and 1 come from
    // the menu, 2 and 3 from the box's links, each pair in site, mail order.
    ASSERT_EQ(messages.Shown.size(), 4u);
    EXPECT_EQ(messages.Shown[2].Text, messages.Shown[0].Text);
    EXPECT_EQ(messages.Shown[3].Text, messages.Shown[1].Text);
    EXPECT_EQ(messages.Shown[0].Text,
              QStringLiteral("Не найдена программа для просмотра веб-страниц. Скопируйте адрес "
                             "сайта и откройте его в браузере:\n\n") +
                  QString::fromUtf8(SiteAddress));
    EXPECT_EQ(messages.Shown[1].Text,
              QStringLiteral("Не найдена почтовая программа. Напишите в техническую поддержку "
                             "по адресу:\n\n") +
                  QString::fromUtf8(SupportMailAddress));
    for (const TShownMessage& shown : messages.Shown) {
        EXPECT_EQ(shown.Caption, QStringLiteral("Tavrix"));
        EXPECT_EQ(shown.Kind, TMessageKind::Information);
    }
}

TEST_F(HelpMenuTest, UpdateCheckAsksTheMakersServer) {
    http.Body = "3";
    form->N43Click();
    EXPECT_EQ(http.Requested,
              (std::vector<std::string>{std::string(SiteAddress) + "/upgrade/tvx.upgrade"}));
    // Checked before the second click, which may add to the same list. A reply of "3" counts as up
    // to date, while "4" below leads to the download once the question is answered Yes.
    EXPECT_EQ(Shown(messages),
              (std::vector<std::string>{Message(TMessageKind::Information, "Tavrix",
                                                "У вас установлена последняя версия программы")}));
    http.Body = "4";
    messages.QuestionAnswer = TMessageAnswer::Yes;
    form->N43Click();
    EXPECT_EQ(Opened(shell), (std::vector<std::string>{
                                 Open(QString::fromUtf8(SiteAddress) + "/tvx.exe", "open")}));
}

TEST_F(HelpMenuTest, HelpMenuAndButtonsAreEnabled) {
    TForm2 about(shell, messages, form.get());
    form->SetAboutBox(&about);
    for (QAction* item : {form->N34, form->N35, form->N36, form->N43, form->N38})
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
    EXPECT_TRUE(form->MySkinButton13->isEnabled());
    EXPECT_TRUE(form->MySkinButton12->isEnabled());
    // PressF1 depends on this shortcut being set on the menu item.
    EXPECT_EQ(form->N34->shortcut(), QKeySequence(Qt::Key_F1));
}

TEST_F(HelpMenuTest, AboutBoxShowsModallyCentredOnTheMainWindow) {
    form->show();
    TForm2 about(shell, messages, form.get());
    form->SetAboutBox(&about);
    for (void (TForm1::*handler)() : {&TForm1::N38Click, &TForm1::MySkinButton12Click}) {
        bool seen = false;
        // The timer is queued before the handler is called because a modal box blocks inside its
        // own event loop. The checks run in that loop, and closing the box there lets the handler
        // return.
        QTimer::singleShot(0, &about, [&] {
            seen = about.isVisible() && about.isModal();
            EXPECT_EQ(about.windowTitle(), "О программе Tavrix");
            EXPECT_EQ(about.size(), QSize(302, 133));
            EXPECT_EQ(about.minimumSize(), about.maximumSize()) << "fixed size";
            // The hint covers both the minimize and maximize bits, so either one being set fails
            // the check.
            EXPECT_FALSE(about.windowFlags() & Qt::WindowMinMaxButtonsHint);
            EXPECT_FALSE(about.windowFlags() & Qt::WindowContextHelpButtonHint);
            // QRect::center works in whole pixels: a width of 302 starting at 0 gives 301 / 2 =
            // 150, not 150.5. The tolerance of 2 absorbs such rounding.
            EXPECT_NEAR(about.frameGeometry().center().x(), form->frameGeometry().center().x(), 2);
            EXPECT_NEAR(about.frameGeometry().center().y(), form->frameGeometry().center().y(), 2);
            about.close();
        });
        (form.get()->*handler)();
        // Stays false if the handler returned without running an event loop, in which case none of
        // the checks above would have run.
        EXPECT_TRUE(seen);
    }
}

TEST_F(HelpMenuTest, AboutBoxShowsTheContactsAndItsLinksGoToTheShell) {
    TForm2 about(shell, messages, form.get());
    QStringList texts;
    for (const QLabel* label : about.findChildren<QLabel*>())
        texts << label->text();
    const QString all = texts.join('\n');
    // QStringList::contains compares whole label texts, so the spaces and dashes must match
    // exactly. The link texts at the end are searched for a substring instead.
    for (const QString& expected :
         {QStringLiteral("Программа - Tavrix"), QStringLiteral("Разработчик - Quorvane"),
          QStringLiteral("Home Page  - "), QStringLiteral("EmailSupport-"),
          QStringLiteral("ICQ Support - "), QString::fromUtf8(SupportMessengerNumber)})
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString() << " not in\n"
                                              << all.toStdString();
    const auto* group = about.findChild<QGroupBox*>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), "Контактная информация");
    EXPECT_EQ(group->palette().color(QPalette::WindowText), QColor(Qt::blue));
    const QPixmap logo = about.findChild<QLabel*>(QStringLiteral("Image1"))->pixmap();
    EXPECT_EQ(logo.size(), QSize(41, 33));

    for (QLabel* link : {about.HomePageLink(), about.MailLink()}) {
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        // The link target sent is a dummy "x", yet the real addresses are expected, so the
        // handlers must use their own constants rather than the signal's argument.
        emit link->linkActivated(QStringLiteral("x"));
    }
    EXPECT_EQ(Opened(shell), SiteThenMail());
    EXPECT_TRUE(about.HomePageLink()->text().contains(QString::fromUtf8(SiteAddress)));
    EXPECT_TRUE(about.MailLink()->text().contains(QString::fromUtf8(SupportMailAddress)));
}

} // namespace
} // namespace tavrix
