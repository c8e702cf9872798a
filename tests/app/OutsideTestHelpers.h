#pragma once
// What the message-box and shell fakes recorded, as readable text, so that a
// whole sequence is compared at once and a failure shows it in words.
#include "FakeServices.h"

#include <string>
#include <vector>

namespace tavrix {

inline std::string Describe(const TShownMessage& m) {
    static const char* const kinds[] = {"warning", "error", "information", "question"};
    return std::string(kinds[int(m.Kind)]) + " [" + m.Caption.toStdString() + "] " +
           m.Text.toStdString();
}

inline std::vector<std::string> Shown(const FakeMessageBoxes& messages) {
    std::vector<std::string> shown;
    for (const TShownMessage& m : messages.Shown)
        shown.push_back(Describe(m));
    return shown;
}

inline std::vector<std::string> Opened(const FakeShell& shell) {
    std::vector<std::string> opened;
    for (const auto& [target, verb] : shell.Opened)
        opened.push_back(target.toStdString() + " (verb '" + verb.toStdString() + "')");
    return opened;
}

inline std::string Message(TMessageKind kind, const char* caption, const char* text) {
    return Describe({QString::fromUtf8(text), QString::fromUtf8(caption), kind});
}

inline std::string Open(const QString& target, const char* verb) {
    return target.toStdString() + " (verb '" + verb + "')";
}

} // namespace tavrix
