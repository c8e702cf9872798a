/*
 * Builds the about box in code and paints its logo, with no form or image file. The constructor
 * places everything at fixed pixel positions in a window of fixed size. The two contact links only
 * report a click; the handlers connected to them pass the address to OpenSite or WriteToSupport,
 * along with the shell and message services. The dialog keeps references to those services, so
 * both must outlive it. Its position is worked out when it is shown, not when it is built.
 */
#include "AboutBox.h"

#include "BuildSettings.h"
#include "Help.h"
#include "WindowFont.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace tavrix {

namespace {

// The parent owns the label and deletes it. The colour goes into a copy of the label's own
// palette, so its neighbours keep theirs.
QLabel* AddLabel(QWidget* parent, const QString& text, QRect geometry, QColor color) {
    auto* label = new QLabel(text, parent);
    label->setFont(WindowFont(16));
    label->setGeometry(geometry);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A link that asks the shell, not Qt, to open its target.
QLabel* AddLink(QWidget* parent, const QString& text, QRect geometry) {
    // The target "x" is a placeholder that no handler reads; it only makes the text a link. The
    // text is escaped because the label now parses HTML, and an & or < in an address must show as
    // itself.
    QLabel* label =
        AddLabel(parent, QStringLiteral("<a href=\"x\">%1</a>").arg(text.toHtmlEscaped()), geometry,
                 Qt::blue);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // If this were on, QLabel would open "x" itself and never emit linkActivated, which the
    // constructor relies on.
    label->setOpenExternalLinks(false);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

} // namespace

QPixmap AboutLogo() {
    QPixmap logo(41, 33);
    // A new pixmap has undefined content, so it is cleared before anything is painted.
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    // A photo frame with a sun and two hills: what the program works on.
    painter.setPen(QPen(QColor(0x1f, 0x3f, 0x7f), 2));
    QLinearGradient sky(0, 2, 0, 31);
    sky.setColorAt(0, QColor(0x7f, 0xb8, 0xf0));
    sky.setColorAt(1, QColor(0xe8, 0xf2, 0xff));
    painter.setBrush(sky);
    // The 2-pixel pen straddles this line, so the frame covers 0.5 to 40.5 across and 0.5 to 32.5
    // down, just inside the 41 x 33 pixmap.
    painter.drawRoundedRect(QRectF(1.5, 1.5, 38, 30), 3, 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0xc8, 0x20));
    painter.drawEllipse(QPointF(29, 10), 4.5, 4.5);
    QPainterPath hills;
    // The base and both ends lie on the inner edge of the frame's pen: 1.5 + 1 = 2.5, 39.5 - 1 =
    // 38.5 and 31.5 - 1 = 30.5.
    hills.moveTo(2.5, 30.5);
    hills.lineTo(14, 15);
    hills.lineTo(21, 23);
    hills.lineTo(26, 18);
    hills.lineTo(38.5, 30.5);
    hills.closeSubpath();
    painter.setBrush(QColor(0x2e, 0x8b, 0x3e));
    painter.drawPath(hills);
    return logo;
}

TForm2::TForm2(IShell& shell, IMessageBoxes& messages, QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      shell(shell), messages(messages) {
    setObjectName(QStringLiteral("TForm2"));
    setWindowTitle(QStringLiteral("О программе Tavrix"));
    setFixedSize(302, 133);
    setFont(WindowFont(11));

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("Image1"));
    logo->setPixmap(AboutLogo());
    logo->setGeometry(8, 8, 41, 33);

    AddLabel(this, QStringLiteral("Программа - Tavrix"), QRect(56, 4, 240, 19), Qt::black);
    AddLabel(this, QStringLiteral("Автор - команда Tavrix"), QRect(56, 22, 240, 19), Qt::black);
    AddLabel(this, QStringLiteral("Разработчик - ") + QString::fromUtf8(MakerName),
             QRect(8, 42, 288, 19), Qt::black);

    auto* group = new QGroupBox(QStringLiteral("Контактная информация"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    group->setGeometry(4, 61, 294, 70);
    // Child widgets inherit this blue along with the title, which is why a black value inside the
    // group needs its own colour from AddLabel.
    QPalette groupPalette = group->palette();
    groupPalette.setColor(QPalette::WindowText, Qt::blue);
    group->setPalette(groupPalette);

    // Each value follows its label as it is drawn, as auto-sized labels would.
    const auto row = [group](const QString& caption, int top) {
        // The label starts with no width and adjustSize fits it to the caption. QRect::right() is
        // the last pixel inside: a caption 90 wide ends at 95, so its value starts at 96, is 286 -
        // 95 = 191 wide and ends at 286.
        QLabel* label = AddLabel(group, caption, QRect(6, top, 0, 18), Qt::blue);
        label->adjustSize();
        return QRect(label->geometry().right() + 1, top, 286 - label->geometry().right(), 18);
    };
    homePage =
        AddLink(group, QString::fromUtf8(SiteAddress), row(QStringLiteral("Home Page  - "), 14));
    mail = AddLink(group, QString::fromUtf8(SupportMailAddress),
                   row(QStringLiteral("EmailSupport-"), 32));
    AddLabel(group, QString::fromUtf8(SupportMessengerNumber),
             row(QStringLiteral("ICQ Support - "), 50), Qt::black);

    // The lambda captures only this, so the members are written this->shell and this->messages;
    // the bare names would mean the constructor's parameters, which are gone by the time of a
    // click.
    connect(homePage, &QLabel::linkActivated, this, [this] {
        OpenSite(this, QString::fromUtf8(SiteAddress), this->shell, this->messages);
    });
    connect(mail, &QLabel::linkActivated, this, [this] {
        WriteToSupport(this, QString::fromUtf8(SupportMailAddress), this->shell, this->messages);
    });
}

void TForm2::showEvent(QShowEvent* event) {
    // Done before the base class runs, as QDialog picks a place of its own only for a dialog that
    // has not been moved. Without a parent that default applies.
    if (QWidget* main = parentWidget())
        move(main->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    QDialog::showEvent(event);
}

} // namespace tavrix
