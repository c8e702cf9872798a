/*
 * Ties each picture format to its names, extensions, signature test and codec functions in one
 * compile-time table, and builds the choosers' filters and the lists of names by walking it. Small
 * adapters bring codecs with differing parameters and results to the common function types of a
 * row. FormatRow uses the enum value as an index, so the order of the rows matters and is checked
 * while compiling. Whether a row has a Write function decides if its format appears in the save
 * filter, the batch names and the written extensions. The table is constant and each list is built
 * anew, so the functions can be called in any order.
 */
#include "PictureFormats.h"

#include "Codecs.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace tavrix {

namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> head) {
    // The size is tested first because std::equal reads head.size() bytes without looking for the
    // end of bytes. Two bytes tested against a three-byte head give false.
    return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
}

bool IsJpeg(std::span<const std::uint8_t> bytes) {
    return StartsWith(bytes, {0xFF, 0xD8, 0xFF});
}

// The error libjpeg gives such a file, before the whole of it is read.
void CheckJpegHead(std::span<const std::uint8_t> head, std::uint64_t) {
    if (IsJpeg(head)) return;
    char text[80];
    std::snprintf(text, sizeof text, "Not a JPEG file: starts with 0x%02x 0x%02x", head[0],
                  head[1]);
    throw EInvalidGraphic(TFailure::NotOfFormat, {.Format = "JPEG", .Detail = text});
}

// Stricter than the signature: giflib refuses any version but these two.
void CheckGifHead(std::span<const std::uint8_t> head, std::uint64_t) {
    // The signature test stops at "GIF8", so a file starting "GIF88a" passes there and is refused
    // here. The size test keeps memcmp within a short head.
    if (head.size() < 6 ||
        (std::memcmp(head.data(), "GIF87a", 6) != 0 && std::memcmp(head.data(), "GIF89a", 6) != 0))
        throw EInvalidGraphic(TFailure::NotOfFormat,
                              {.Format = "GIF", .Detail = "wrong signature"});
}

// EncodeGif returns a vector while a row's Write must return a TOutputBuffer, so the bytes are
// copied over once.
codecs::TOutputBuffer InBuffer(const std::vector<std::uint8_t>& bytes) {
    codecs::TOutputBuffer buffer(bytes.size());
    buffer.Append(bytes.data(), bytes.size());
    return buffer;
}

using Bytes = std::span<const std::uint8_t>;
using F = TPictureFormat;

// Members left out of a row take their defaults, and null has a meaning: without Write a format is
// only read, without CheckHead the signature alone decides. The lambdas must stay without captures
// to convert to the row's plain function pointers.
constexpr TPictureFormatRow Rows[] = {
    {
        .Format = F::Bmp,
        .Name = "BMP",
        .Extensions = {".bmp"},
        .MimeTypes = {"image/bmp"},
        .BatchName = "bmp",
        .FilterLabel = "Bmp Files",
        .Signature =
            [](Bytes b) {
                return StartsWith(b, {'B', 'M'});
            },
        .CheckHead = codecs::CheckBmpHeader,
        .Read = [](Bytes b, TPictureMetadata*) { return codecs::DecodeBmp(b); },
        .Write =
            [](const TBitmap& picture, int, const TPictureMetadata*) {
                // The encoder sets size, so it runs in a statement of its own. Inside the
                // constructor call below, the order of evaluating arguments is not fixed and size
                // could still be read as 0.
                std::size_t size = 0;
                TPixelMemory file = codecs::EncodeBmpMemory(picture, size);
                return codecs::TOutputBuffer(std::move(file), size);
            },
    },
    {
        .Format = F::Jpeg,
        .Name = "JPEG",
        .Extensions = {".jpg", ".jpeg", ".jpe", ".jfif"},
        .MimeTypes = {"image/jpeg"},
        .BatchName = "jpg",
        .FilterLabel = "Jpg Files",
        .Signature = IsJpeg,
        .CheckHead = CheckJpegHead,
        .Read = codecs::DecodeJpeg,
        .FirstLook = codecs::DecodeJpegFirstLook,
        .Write = codecs::EncodeJpeg,
        .Carries = {.Exif = true, .Xmp = true, .Iptc = true, .Icc = true},
        .QualityCaption = "Параметры JPEG",
    },
    {
        .Format = F::Gif,
        .Name = "GIF",
        .Extensions = {".gif"},
        .MimeTypes = {"image/gif"},
        .BatchName = "gif",
        .FilterLabel = "Gif Files",
        .Signature =
            [](Bytes b) {
                return StartsWith(b, {'G', 'I', 'F', '8'});
            },
        .CheckHead = CheckGifHead,
        .Read = [](Bytes b, TPictureMetadata*) { return codecs::DecodeGif(b); },
        .Write = [](const TBitmap& picture, int,
                    const TPictureMetadata*) { return InBuffer(codecs::EncodeGif(picture)); },
    },
    {
        .Format = F::Png,
        .Name = "PNG",
        .Extensions = {".png"},
        .MimeTypes = {"image/png"},
        .BatchName = "png",
        .FilterLabel = "Png Files",
        .Signature =
            [](Bytes b) {
                // DecodePng tests the same eight bytes before anything else, so this row needs no
                // CheckHead.
                return StartsWith(b, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
            },
        .Read = codecs::DecodePng,
        .Write = [](const TBitmap& picture, int,
                    const TPictureMetadata* blocks) { return codecs::EncodePng(picture, blocks); },
        .Carries = {.Exif = true, .Xmp = true, .Iptc = true, .Icc = true, .Text = true},
    },
    {
        .Format = F::Webp,
        .Name = "WebP",
        .Extensions = {".webp"},
        .MimeTypes = {"image/webp"},
        .BatchName = "webp",
        .FilterLabel = "Webp Files",
        .Signature =
            [](Bytes b) {
                // RIFF also holds other kinds of file, such as WAV, so the name at offset 8 is
                // needed too. Bytes 4 to 7 are the length and are skipped, which makes 4 + 4 + 4 =
                // 12 bytes the least to look at.
                return b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 &&
                       std::memcmp(b.data() + 8, "WEBP", 4) == 0;
            },
        .Read = codecs::DecodeWebp,
        .Write = codecs::EncodeWebp,
        .Carries = {.Exif = true, .Xmp = true, .Icc = true},
        .QualityCaption = "Параметры WebP",
    },
    {
        .Format = F::Tiff,
        .Name = "TIFF",
        .Extensions = {".tif", ".tiff"},
        .MimeTypes = {"image/tiff"},
        .BatchName = "tiff",
        .FilterLabel = "Tif Files",
        // Classic TIFF and BigTIFF, in either byte order.
        .Signature =
            [](Bytes b) {
                // The number after the letters is stored in the byte order they announce, so 42 is
                // 42, 0 after II and 0, 42 after MM.
                return StartsWith(b, {'I', 'I', 42, 0}) || StartsWith(b, {'M', 'M', 0, 42}) ||
                       StartsWith(b, {'I', 'I', 43, 0}) || StartsWith(b, {'M', 'M', 0, 43});
            },
        .Read = codecs::DecodeTiff,
        .Write = [](const TBitmap& picture, int,
                    const TPictureMetadata* blocks) { return codecs::EncodeTiff(picture, blocks); },
        .Carries = {.Exif = true, .Xmp = true, .Iptc = true, .Icc = true},
    },
    {
        .Format = F::Heif,
        .Name = "HEIF",
        .KnownAs = {"HEIC", "AVIF"},
        .Extensions = {".heic", ".heif", ".avif"},
        .MimeTypes = {"image/heic", "image/heif", "image/avif"},
        .BatchName = "heic",
        .Signature = codecs::IsHeifFile,
        // The ftyp box comes first and is short: its brands are within the head.
        .CheckHead = [](Bytes head, std::uint64_t) { codecs::CheckHeifSignature(head); },
        .Read = codecs::DecodeHeif,
        .Carries = {.Exif = true, .Xmp = true, .Icc = true},
    },
};

constexpr bool RowsInEnumOrder() {
    for (std::size_t i = 0; i < std::size(Rows); ++i)
        if (Rows[i].Format != TPictureFormat(i)) return false;
    return true;
}
// FormatRow relies on this. With the PNG row moved before GIF, index 2 would hold Png, whose value
// is 3, and the build would stop.
static_assert(RowsInEnumOrder(), "a row per format, at the place of its enum value");

std::string Patterns(const TPictureFormatRow& row, std::size_t count) {
    std::string text;
    for (const char* extension : row.Extensions) {
        // The count is tested before it is lowered, so for JPEG a count of 1 gives "*.jpg" and 2
        // gives "*.jpg;*.jpeg". A count above the number of extensions takes them all.
        if (count-- == 0) break;
        if (!text.empty()) text += ';';
        text.append("*").append(extension);
    }
    return text;
}

// Adds one label and pattern pair, such as "Jpg Files (*.jpg)|*.jpg". The leading bar is left out
// while text is empty, so a filter never starts with an empty label.
void AddEntry(std::string& text, const TPictureFormatRow& row, std::size_t extensions) {
    const std::string patterns = Patterns(row, extensions);
    if (!text.empty()) text += '|';
    text.append(row.FilterLabel).append(" (").append(patterns).append(")|").append(patterns);
}

} // namespace

std::span<const TPictureFormatRow> PictureFormats() {
    return Rows;
}

// The index is not range checked: format must be one of the enum's named values. The reference
// stays valid for the whole run, as the table is static.
const TPictureFormatRow& FormatRow(TPictureFormat format) {
    return Rows[std::size_t(format)];
}

TPictureFormat SaveFormatFor(TPictureFormat format) {
    return FormatRow(format).CanWrite() ? format : ReadOnlyFallback;
}

std::vector<std::string> KnownNames(const TPictureFormatRow& row) {
    if (row.KnownAs.size() == 0) return {std::string(row.Name)};
    return {row.KnownAs.begin(), row.KnownAs.end()};
}

std::vector<std::string> KnownFormatNames() {
    std::vector<std::string> names;
    for (const TPictureFormatRow& row : Rows) {
        const std::vector<std::string> known = KnownNames(row);
        names.insert(names.end(), known.begin(), known.end());
    }
    return names;
}

std::vector<std::string> WrittenExtensions() {
    std::vector<std::string> extensions;
    for (const TPictureFormatRow& row : Rows)
        if (row.CanWrite()) extensions.emplace_back(row.Extensions.front());
    return extensions;
}

// These names cannot be derived from the extensions: TIFF is "tiff" here but is saved as ".tif".
std::vector<std::string> BatchFormatNames() {
    std::vector<std::string> names;
    for (const TPictureFormatRow& row : Rows)
        if (row.CanWrite()) names.emplace_back(row.BatchName);
    return names;
}

std::string OpenFilter() {
    std::string text = "All Supported|";
    for (const TPictureFormatRow& row : Rows) {
        // Text already holds the label, so testing it for emptiness would not find the first row;
        // its format does.
        if (row.Format != Rows[0].Format) text += ';';
        text += Patterns(row, row.Extensions.size());
    }
    // HEIF has no label, so its three extensions are offered only in the joint entry above.
    for (const TPictureFormatRow& row : Rows)
        if (!row.FilterLabel.empty()) AddEntry(text, row, row.Extensions.size());
    return text;
}

// The label is not tested here, so a row that gains a writer needs a FilterLabel as well.
std::string SaveFilter() {
    std::string text;
    for (const TPictureFormatRow& row : Rows)
        if (row.CanWrite()) AddEntry(text, row, 1);
    return text;
}

// Must keep the same test and order as SaveFilter, since a position here stands for the entry at
// that position there: 3 is PNG in both.
std::vector<TPictureFormat> SaveFilterFormats() {
    std::vector<TPictureFormat> formats;
    for (const TPictureFormatRow& row : Rows)
        if (row.CanWrite()) formats.push_back(row.Format);
    return formats;
}

TFailureArgs UnsupportedFormatArgs(const std::string& path) {
    std::vector<std::string> extensions;
    for (const TPictureFormatRow& row : Rows)
        extensions.insert(extensions.end(), row.Extensions.begin(), row.Extensions.end());
    // The extensions are joined into one English text here, while the format names go along as a
    // separate list.
    return {.Path = path,
            .Detail = JoinChoices(extensions, TLanguage::English),
            .Formats = KnownFormatNames()};
}

} // namespace tavrix
