#pragma once
// Failures are exceptions whose text is what the user reads in the error report.
#include <stdexcept>
#include <string>

namespace tavrix {

// A picture file or pixel buffer that cannot be made into a bitmap.
class EInvalidGraphic : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file or stream that could not be read or written.
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A bitmap whose size would exceed what the program is willing to hold.
class EOutOfResources : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Work that stopped because the user asked it to; whoever asked expects it and
// shows no error.
class ECancelled : public std::runtime_error {
public:
    ECancelled() : std::runtime_error("Cancelled") {}
};

inline constexpr const char* InvalidBitmapText = "Bitmap image is not valid";

} // namespace tavrix
