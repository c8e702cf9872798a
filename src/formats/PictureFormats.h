#pragma once
// Every picture format the program knows, once: what it is called, how its files are
// named and recognised, which codec reads and writes it, what it carries besides the
// pixels and what a save asks about it. The choosers' filters, the batch tool's names
// and messages and the save dispatch are all read from these rows.
#include "platform/Failures.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

class TBitmap;
struct TPictureMetadata;
struct TFirstLook;
namespace codecs {
class TOutputBuffer;
}

// Heif stands for HEIC/HEIF and AVIF alike, which libheif reads; it is never written.
enum class TPictureFormat { Bmp, Jpeg, Gif, Png, Webp, Tiff, Heif };

// The blocks of TPictureMetadata a format's files carry.
struct TMetadataKinds {
    bool Exif = false;
    bool Xmp = false;
    bool Iptc = false;
    bool Icc = false;
    bool Text = false;
    bool Any() const { return Exif || Xmp || Iptc || Icc || Text; }
};

// A few short texts, written in place as {"a", "b"}; the places after them stay empty.
struct TTextList {
    const char* Items[4] = {};
    constexpr const char* const* begin() const { return Items; }
    constexpr const char* const* end() const {
        const char* const* at = Items;
        while (at != Items + 4 && *at)
            ++at;
        return at;
    }
    constexpr std::size_t size() const { return std::size_t(end() - begin()); }
    constexpr const char* front() const { return Items[0]; }
};

struct TPictureFormatRow {
    TPictureFormat Format;
    // In the texts of failures: "JPEG".
    std::string_view Name;
    // The names a user knows its files by, where they are not Name: "HEIC", "AVIF".
    TTextList KnownAs = {};
    // Lower case, dot included; the first is the one a save appends.
    TTextList Extensions;
    TTextList MimeTypes;
    // tavrix-batch's --to name.
    std::string_view BatchName;
    // The choosers' entry: "Jpg Files". Empty: only "All Supported" offers it.
    std::string_view FilterLabel;
    // Whether the file's first bytes are those of the format.
    bool (*Signature)(std::span<const std::uint8_t> bytes);
    // Throws what the reader would when a file of fileSize bytes starting with head
    // cannot be of the format; nothing: the signature alone decides.
    void (*CheckHead)(std::span<const std::uint8_t> head, std::uint64_t fileSize) = nullptr;
    // Fills metadata, when given, with the blocks the file carries.
    TBitmap (*Read)(std::span<const std::uint8_t> bytes, TPictureMetadata* metadata);
    // A small picture decoded cheaply ahead of the whole; nothing for none.
    TFirstLook (*FirstLook)(std::span<const std::uint8_t> bytes) = nullptr;
    // Embeds blocks (already made true for the picture) when it carries any; quality
    // counts where QualityCaption says so. Nothing: the format is only read.
    codecs::TOutputBuffer (*Write)(const TBitmap& picture, int quality,
                                   const TPictureMetadata* blocks) = nullptr;
    TMetadataKinds Carries = {};
    // The title of the dialog that asks for the quality before a save: "Параметры
    // JPEG". Empty: the format takes no quality.
    std::string_view QualityCaption = {};

    bool CanWrite() const { return Write != nullptr; }
    bool TakesQuality() const { return !QualityCaption.empty(); }
};

// The rows in the order of TPictureFormat, which is the order the choosers list them.
std::span<const TPictureFormatRow> PictureFormats();
const TPictureFormatRow& FormatRow(TPictureFormat format);

// What a picture read from a format that is never written is saved as by default: the
// photo format every program reads.
inline constexpr TPictureFormat ReadOnlyFallback = TPictureFormat::Jpeg;
TPictureFormat SaveFormatFor(TPictureFormat format);

// The names users know the format's files by: its KnownAs, or else its Name.
std::vector<std::string> KnownNames(const TPictureFormatRow& row);
// The names users know the readable formats by: "BMP", "JPEG", ..., "HEIC", "AVIF".
std::vector<std::string> KnownFormatNames();
// The writable formats' first extensions, in the choosers' order.
std::vector<std::string> WrittenExtensions();
// tavrix-batch's --to names of the writable formats.
std::vector<std::string> BatchFormatNames();

// The chooser filters, "label|patterns|label|patterns": to open, every extension
// under "All Supported" and each labelled format with all of its extensions; to save,
// each writable format with the extension a save appends.
std::string OpenFilter();
std::string SaveFilter();
// The formats of the save chooser's entries, counted from 0.
std::vector<TPictureFormat> SaveFilterFormats();

// The failure of a file whose name says no format we read.
TFailureArgs UnsupportedFormatArgs(const std::string& path);

} // namespace tavrix
