#pragma once
// Reading and writing the four picture file formats.
#include "platform/Bitmap.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

enum class TPictureFormat { Bmp, Jpeg, Gif, Png };

// ".bmp", ".jpg", ".gif", ".png" (Latin letters in any case); nothing for any other.
std::optional<TPictureFormat> FormatFromExtension(std::string_view extension);
// The extension that the writers append: ".bmp", ".jpg", ".gif", ".png".
const char* ExtensionOf(TPictureFormat format);

// Decodes a whole file held in memory. Hostile input gives an exception with a
// clear message, never a crash or an unbounded allocation.
TBitmap DecodePicture(TPictureFormat format, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> EncodePicture(TPictureFormat format, const TBitmap& picture);

// Reads path into a new bitmap; the caller's bitmap is only replaced on success.
TBitmap ReadPictureFile(TPictureFormat format, const std::string& path);
// Replaces target with the decoded file, or throws and leaves target as it was.
void LoadPictureFile(TPictureFormat format, const std::string& path, TBitmap& target);
// Writes picture to path through a temporary file beside it that is renamed into
// place, so that a failed write leaves an existing file untouched.
void WritePictureFile(TPictureFormat format, const TBitmap& picture, const std::string& path);

} // namespace tavrix
