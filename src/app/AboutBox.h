#pragma once
#include "Services.h"

#include <QDialog>

class QLabel;

namespace tavrix {

// The about box: program, author, maker, and how to reach the maker.
class TForm2 : public QDialog {
public:
    TForm2(IShell& shell, IMessageBoxes& messages, QWidget* mainWindow);

    QLabel* HomePageLink() const { return homePage; }
    QLabel* MailLink() const { return mail; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    IShell& shell;
    IMessageBoxes& messages;
    QLabel* homePage = nullptr;
    QLabel* mail = nullptr;
};

// The 41 x 33 logo at the top left of the about box.
QPixmap AboutLogo();

} // namespace tavrix
