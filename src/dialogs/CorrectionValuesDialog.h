#pragma once
#include "document/EffectCommand.h"

#include <QDialog>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace tavrix {

// The values of a correction typed as the batch tool takes them ("10,1.2,240:r"),
// until the correction has a window of its own with live preview. Values that do not
// read are refused in the dialog, which stays open with what was typed. Each
// correction starts from the values last applied with it in this run.
class TCorrectionValuesDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCorrectionValuesDialog(QWidget* parent = nullptr);

    // Shown modally for a row of TEffectParam::Correction; the values once confirmed.
    std::optional<TCorrectionArgs> Ask(const TEffectCommand& row);

    QLineEdit* ValuesEdit = nullptr;
    QLabel* FormLabel = nullptr;  // what the values are, with an example
    QLabel* ErrorLabel = nullptr; // why the values typed were refused
    QDialogButtonBox* Buttons = nullptr;

private:
    void Confirm();

    const TEffectCommand* row = nullptr;
    std::optional<TCorrectionArgs> confirmed;
    std::map<std::string_view, std::string> lastValues;
};

} // namespace tavrix
