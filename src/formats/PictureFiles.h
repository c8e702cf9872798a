#pragma once
// Reading and writing picture files of the formats PictureFormats.h lists.
#include "Metadata.h"
#include "PictureFormats.h"
#include "platform/Bitmap.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

// The format one of whose extensions this is, Latin letters in any case; nothing for
// any other.
std::optional<TPictureFormat> FormatFromExtension(std::string_view extension);
// The format a file's first bytes announce; nothing when they match none we read.
std::optional<TPictureFormat> FormatFromSignature(std::span<const std::uint8_t> bytes);
// The text from the last "." of the name part (after the last "/") to the end, dot
// included; empty when the name part has no dot. The format of a file is named by this.
std::string_view ExtensionOfPath(std::string_view path);
// The format's first extension: the one a save appends.
const char* ExtensionOf(TPictureFormat format);
// Whether there is a writer for the format.
bool CanSave(TPictureFormat format);

// What a save is asked to do: the quality of a format that takes one (JPEG; WebP, where
// 100 is lossless), and what of the metadata goes along (the editor's "Параметры
// JPEG", the batch tool's options).
struct TSaveChoices {
    int Quality = 100;
    bool KeepMetadata = true;
    bool StripGps = false;
    bool operator==(const TSaveChoices&) const = default;
};

// Decodes a whole file held in memory. Hostile input gives an exception with a
// clear message, never a crash or an unbounded allocation. metadata, when given,
// receives the file's metadata blocks (a damaged block is left out, never the picture).
TBitmap DecodePicture(TPictureFormat format, std::span<const std::uint8_t> bytes,
                      TPictureMetadata* metadata = nullptr);
// The formats that carry metadata embed kept, when given and choices keep it, made
// true for this picture (see MetadataToWrite).
std::vector<std::uint8_t> EncodePicture(TPictureFormat format, const TBitmap& picture,
                                        const TSaveChoices& choices = {},
                                        const TPictureMetadata* kept = nullptr);

// A small picture to show while the whole one is decoded.
struct TFirstLook {
    TBitmap Picture; // about 1/8 of the full size a side; empty for none
    int Width = 0;   // the full picture's size
    int Height = 0;
};
using TFirstLookSink = std::function<void(TFirstLook)>;

// Reads path into a new bitmap; the caller's bitmap is only replaced on success.
// With firstLook, a JPEG is also decoded at 1/8 scale on a thread of its own while
// the whole picture is decoded on this one, and firstLook is called on that thread
// with the result as soon as it is there (never after this returns). Other formats
// and files without a cheap first look call it not at all.
TBitmap ReadPictureFile(TPictureFormat format, const std::string& path,
                        TPictureMetadata* metadata = nullptr, const TFirstLookSink& firstLook = {});
// The first look of path read on its own, for a caller that starts it before the
// whole read, such as the program's start while its window is being made. Empty for
// the formats without one and for a file that cannot be read or decoded: the whole
// read then says why.
TFirstLook ReadFirstLook(TPictureFormat format, const std::string& path);
// Writes picture to path through a temporary file beside it that is renamed into
// place, so that a failed or stopped write leaves an existing file untouched.
void WritePictureFile(TPictureFormat format, const TBitmap& picture, const std::string& path,
                      const TSaveChoices& choices = {}, const TPictureMetadata* kept = nullptr);

// Files larger than this are refused before reading: no picture we can hold needs more.
inline constexpr std::int64_t MaxPictureFileSize = std::int64_t(1) << 30;
// Writes bytes to a new file beside path (same directory, unique name), flushes it to
// disk and renames it over path. On failure EInOutError names the file, the temporary
// file is gone and an existing file at path is untouched; the same, with ECancelled,
// when the current command is stopped before the rename. rows: what the bytes count
// for in the command's progress.
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         std::int64_t rows = 0);

} // namespace tavrix
