#pragma once
// Everything our readers and writers can report, in one table: each failure with
// the English text that the batch tool prints and the Russian one that the window
// shows, side by side, so that the two cannot drift apart.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

enum class TFailure {
    FileNotOpened,  // a system error while opening or reading
    FileNotWritten, // a system error while writing
    NotRegularFile,
    FileOverLimit,
    NotOfFormat, // the first bytes are not those of the format
    InvalidBitmap,
    Damaged, // a decoding library's reason
    EndsEarly,
    MemoryClaim,
    TooManyScans,
    NoImage,
    UnsupportedKind, // a kind of picture of the format that we do not read
    MissingColour,
    PictureTooLarge,
    SizeOverLimit, // a size asked of a resize
    NoMemoryToRead,
    NoMemoryToWrite,
    NoMemoryToShow,
    NotEncoded,
    EmptyPicture,
    FileNotFound,      // a file the editor remembered is gone
    NoHeifDecoder,     // libheif lacks the codec; the detail names the Debian package
    UnsupportedFormat, // a file whose name says no format we read
};

enum class TLanguage { English, Russian };

// What a failure's text is filled in with.
struct TFailureArgs {
    std::string Path;                 // the file: quoted whole in English, by its name in Russian
    std::string Format;               // "JPEG", "PNG", "GIF", "WebP", "TIFF"
    std::string Detail;               // a library's reason (English only), or a size
    std::string Size;                 // a picture's size, "12000 × 12000"
    std::string Largest;              // the most pixels a picture may have
    int SystemError = 0;              // errno, told in the language of the text
    std::vector<std::string> Formats; // the names of several formats, "BMP", "JPEG"
};

// The texts may hold {path} (English: the path in double quotes), {name} (Russian:
// the file's name in «»), {fullpath} (the path as it is), {format}, {detail}, {size},
// {largest}, {error} and {formats} (the names joined with commas and the language's
// "or").
struct TFailureText {
    TFailure Failure;
    std::string_view English;
    std::string_view Russian;
    // For a failure that also comes about with no file at all (an effect's too
    // large result); empty when it always has one.
    std::string_view RussianWithoutFile = {};
};

// Every failure once, in the order of TFailure.
std::span<const TFailureText> FailureTexts();

// A system error's reason: English from the C library, Russian from our own list
// of the errors a file can meet; any other is named by its number.
std::string SystemErrorText(int error, TLanguage language);

// "a, b or c" in the language: how the texts list several choices.
std::string JoinChoices(std::span<const std::string> choices, TLanguage language);

std::string FailureText(TFailure failure, const TFailureArgs& args, TLanguage language);

} // namespace tavrix
