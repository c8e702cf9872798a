#pragma once
// Failures are exceptions whose text is what the user reads in the error report.
// Ours come from one table of failures (Failures.h), which gives each its Russian
// text for the window and its English one for the batch tool; what() is the English.
#include "Failures.h"

#include <exception>
#include <stdexcept>
#include <string>

namespace tavrix {

class EFailure : public std::runtime_error {
public:
    // A failure of the table, told with args.
    EFailure(TFailure failure, TFailureArgs args);
    // A text of its own, the same in both languages: for faults of the program
    // itself and for texts that are already in the user's language.
    explicit EFailure(std::string text);

    const char* what() const noexcept override { return english.c_str(); }
    std::string Text(TLanguage language) const;
    // The row of the table; nothing for a failure with a text of its own.
    std::optional<TFailure> Failure() const { return failure; }
    const TFailureArgs& Args() const { return args; }
    // The file the failure was about, given by a caller that knows what the thrower
    // did not (a decoder reads bytes, not files); a path already known stays.
    void SetPath(const std::string& path);

private:
    std::optional<TFailure> failure;
    TFailureArgs args;
    std::string english;
};

// A picture file or pixel buffer that cannot be made into a bitmap.
class EInvalidGraphic : public EFailure {
public:
    using EFailure::EFailure;
};

// A file or stream that could not be read or written.
class EInOutError : public EFailure {
public:
    using EFailure::EFailure;
};

// A bitmap whose size would exceed what the program is willing to hold.
class EOutOfResources : public EFailure {
public:
    using EFailure::EFailure;
};

// Work that stopped because the user asked it to; whoever asked expects it and
// shows no error.
class ECancelled : public std::runtime_error {
public:
    ECancelled() : std::runtime_error("Cancelled") {}
};

// What the window tells the user about error: our failures in Russian, anything
// else in the words it carries.
std::string RussianText(const std::exception& error);

inline constexpr const char* InvalidBitmapText = "Bitmap image is not valid";

} // namespace tavrix
