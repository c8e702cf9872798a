#include "ErrorReport.h"

#include "WindowTexts.h"
#include "platform/Errors.h"

#include <exception>
#include <new>

namespace tavrix {

namespace {

void ShowErrorReport(QWidget* owner, IMessageBoxes& messages, const QString& text) {
    try {
        messages.Show(owner, text, ApplicationTitle, TMessageKind::Error);
    } catch (...) {
        // The report itself failed; nothing is left to tell the user with.
    }
}

} // namespace

void RunReported(QWidget* owner, IMessageBoxes& messages, const std::function<void()>& command) {
    try {
        command();
    } catch (const ECancelled&) {
        // The user stopped the work and knows it.
    } catch (const std::bad_alloc&) {
        // A large photo and its undo steps can still run out of memory; the
        // library's own text says nothing to a user.
        ShowErrorReport(owner, messages, QStringLiteral("Недостаточно памяти"));
    } catch (const std::exception& error) {
        ShowErrorReport(owner, messages, QString::fromStdString(RussianText(error)));
    } catch (...) {
        ShowErrorReport(owner, messages, QStringLiteral("Неизвестная ошибка"));
    }
}

} // namespace tavrix
