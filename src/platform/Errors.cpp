/*
 * Builds a failure's text from the table in Failures.cpp and rebuilds it when the path becomes
 * known. The English text is kept as a member because the one inside std::runtime_error cannot be
 * changed later.
 */
#include "Errors.h"

#include <utility>

namespace tavrix {

// The base class is initialised first, so FailureText reads args before they are moved into the
// member.
EFailure::EFailure(TFailure failure, TFailureArgs args)
    : std::runtime_error(FailureText(failure, args, TLanguage::English)), failure(failure),
      args(std::move(args)), english(std::runtime_error::what()) {}

EFailure::EFailure(std::string text) : std::runtime_error(text), english(std::move(text)) {}

std::string EFailure::Text(TLanguage language) const {
    return failure ? FailureText(*failure, args, language) : english;
}

// Replaces the string behind what(), so a pointer taken from it earlier must not be used
// afterwards.
void EFailure::SetPath(const std::string& path) {
    if (!failure || !args.Path.empty()) return;
    args.Path = path;
    english = FailureText(*failure, args, TLanguage::English);
}

// Needs the dynamic type, as a caught std::exception may or may not be an EFailure.
std::string RussianText(const std::exception& error) {
    if (const auto* failure = dynamic_cast<const EFailure*>(&error))
        return failure->Text(TLanguage::Russian);
    return error.what();
}

} // namespace tavrix
