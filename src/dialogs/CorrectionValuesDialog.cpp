/*
 * Asks for the parameters of one correction as a line of text and hands back the parsed result.
 * Ask looks up the hint for the command, fills the widgets and blocks in exec. Confirm runs inside
 * that modal loop when the OK button is pressed, parses the text into confirmed, and lets the
 * dialog close only if that worked. The two share row and confirmed, which Ask sets afresh before
 * each showing.
 */
#include "CorrectionValuesDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace tavrix {

namespace {

struct TValuesHint {
    std::string_view Id;
    std::string_view Start; // values that change nothing
    const char* Text;
};

// A command whose Id has no row here cannot be asked about: Ask then returns nothing without
// opening the dialog.
const TValuesHint Hints[] = {
    {"levels", "0,1,255",
     "Чёрная точка 0..254, гамма 0.10..9.99, белая точка 1..255 (выше чёрной), "
     "затем, если нужно, чёрный и белый на выходе 0..255; в конце :r, :g или :b — "
     "только один канал. Например: 10,1.2,240"},
    {"curves", "0:0,255:255",
     "До 16 точек X:Y (0..255) через запятую, X по возрастанию; в конце :r, :g или "
     ":b — только один канал. Например: 64:80,192:200"},
    {"hue-saturation", "0,0,0",
     "Цветовой тон −180..180, насыщенность −100..100, яркость −100..100. "
     "Например: 20,-10,0"},
    {"white-balance", "auto",
     "auto — по всей картинке, или R,G,B (1..255 каждый) — цвет того, что должно "
     "быть серым. Например: 200,190,170"},
};

const TValuesHint* HintFor(std::string_view id) {
    for (const TValuesHint& hint : Hints)
        if (hint.Id == id) return &hint;
    return nullptr;
}

QString Caption(std::string_view caption) {
    QString text = QString::fromUtf8(caption.data(), qsizetype(caption.size()));
    // Three ASCII dots at the end are cut off for the window title, so "Name..." becomes "Name";
    // other captions pass unchanged.
    if (text.endsWith(QStringLiteral("..."))) text.chop(3);
    return text;
}

} // namespace

TCorrectionValuesDialog::TCorrectionValuesDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CorrectionValuesDialog"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    FormLabel = new QLabel(this);
    FormLabel->setWordWrap(true);
    ValuesEdit = new QLineEdit(this);
    ValuesEdit->setObjectName(QStringLiteral("ValuesEdit"));
    ErrorLabel = new QLabel(this);
    ErrorLabel->setObjectName(QStringLiteral("ErrorLabel"));
    ErrorLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Применить"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    column->addWidget(FormLabel);
    column->addWidget(ValuesEdit);
    column->addWidget(ErrorLabel);
    column->addWidget(Buttons);
    setMinimumWidth(420);
    connect(Buttons, &QDialogButtonBox::accepted, this, &TCorrectionValuesDialog::Confirm);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ValuesEdit, &QLineEdit::textEdited, ErrorLabel, &QLabel::clear);
}

std::optional<TCorrectionArgs> TCorrectionValuesDialog::Ask(const TEffectCommand& command) {
    const TValuesHint* hint = HintFor(command.Id);
    if (!hint) return std::nullopt;
    row = &command;
    confirmed.reset();
    setWindowTitle(Caption(command.Caption));
    FormLabel->setText(QString::fromUtf8(hint->Text));
    const auto last = lastValues.find(command.Id);
    // A view of either the table's text or the remembered string; setText takes a converted copy
    // before Confirm can replace that string.
    const std::string_view start = last == lastValues.end() ? hint->Start : last->second;
    ValuesEdit->setText(QString::fromUtf8(start.data(), qsizetype(start.size())));
    ValuesEdit->selectAll();
    ValuesEdit->setFocus();
    // Needed here because setText does not emit textEdited, so an error from an earlier showing
    // would otherwise remain.
    ErrorLabel->clear();
    if (exec() != QDialog::Accepted) return std::nullopt;
    return confirmed;
}

void TCorrectionValuesDialog::Confirm() {
    const std::string values = ValuesEdit->text().trimmed().toStdString();
    try {
        // The Id and the typed text are joined into one argument, such as "levels=10,1.2,240". An
        // exception and an empty result are refused alike.
        confirmed = ParseCorrection(std::string(row->Id) + "=" + values);
    } catch (const std::invalid_argument&) {
        confirmed.reset();
    }
    if (!confirmed) {
        ErrorLabel->setText(
            QStringLiteral("Эти значения не подходят: напишите их, как в образце выше."));
        ValuesEdit->setFocus();
        return;
    }
    // Reached only after a successful parse, so refused or cancelled text does not replace the
    // remembered values. The key is a view: the characters of Id must outlive this dialog.
    lastValues[row->Id] = values;
    accept();
}

} // namespace tavrix
