#pragma once
// The codecs behind PictureFiles.h, and the few rules they share.
#include "Metadata.h"
#include "PictureFiles.h"
#include "PictureFormats.h"
#include "platform/Bitmap.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tavrix::codecs {

// An encoder's output in pooled memory that grows as the encoder writes. A fresh
// buffer the size of a big file costs more in first-touch page faults than much of
// the encoding does, and growing a vector step by step copies what is already
// written again and again.
class TOutputBuffer {
public:
    // expected: room to start with; pages not written to cost nothing.
    explicit TOutputBuffer(std::size_t expected);
    // A file an encoder has already written whole, its first size bytes.
    TOutputBuffer(TPixelMemory written, std::size_t size)
        : memory(std::move(written)), size(size) {}
    std::uint8_t* End() { return memory.Data() + size; }
    // The bytes written so far, for an encoder that goes back to patch its header.
    std::uint8_t* Data() { return memory.Data(); }
    std::size_t Size() const { return size; }
    std::size_t Room() const { return memory.Size() - size; }
    // At least n bytes of room at End(), moving the bytes into a buffer twice as
    // large when there is less.
    void Reserve(std::size_t n);
    // The next n bytes at End() now belong to the output.
    void Commit(std::size_t n) { size += n; }
    void Append(const std::uint8_t* data, std::size_t n);
    std::span<const std::uint8_t> Bytes() const { return {memory.Data(), size}; }
    std::vector<std::uint8_t> ToVector() const { return {memory.Data(), memory.Data() + size}; }

private:
    TPixelMemory memory;
    std::size_t size = 0;
};

TBitmap DecodeBmp(std::span<const std::uint8_t> bytes);
// Throws what DecodeBmp would when the headers in head (the file's first bytes) already
// show that a file of fileSize bytes cannot be a picture.
void CheckBmpHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize);
std::vector<std::uint8_t> EncodeBmp(const TBitmap& picture);
// The same file in pooled memory (size bytes of it), for saving big pictures.
TPixelMemory EncodeBmpMemory(const TBitmap& picture, std::size_t& size);
// The readers fill metadata when given one; the writers embed the blocks given
// (already made to tell the truth about the new file, see MetadataToWrite).
TBitmap DecodeJpeg(std::span<const std::uint8_t> bytes, TPictureMetadata* metadata = nullptr);
// The picture at 1/8 of its size, oriented as DecodeJpeg orients it, and the full
// size; an empty picture for a file whose first look would cost as much as the
// whole (progressive or CMYK).
TFirstLook DecodeJpegFirstLook(std::span<const std::uint8_t> bytes);
TOutputBuffer EncodeJpeg(const TBitmap& picture, int quality = 100,
                         const TPictureMetadata* blocks = nullptr);
TBitmap DecodePng(std::span<const std::uint8_t> bytes, TPictureMetadata* metadata = nullptr);
TOutputBuffer EncodePng(const TBitmap& picture, const TPictureMetadata* blocks = nullptr);
// WebP: quality 100 writes lossless, below it lossy at that quality. Of an animation
// the reader gives the first frame.
TBitmap DecodeWebp(std::span<const std::uint8_t> bytes, TPictureMetadata* metadata = nullptr);
TOutputBuffer EncodeWebp(const TBitmap& picture, int quality = 100,
                         const TPictureMetadata* blocks = nullptr);
// TIFF: the reader gives the first page; the writer writes Deflate with the
// horizontal predictor, and the EXIF's directories ahead of the strips.
TBitmap DecodeTiff(std::span<const std::uint8_t> bytes, TPictureMetadata* metadata = nullptr);
TOutputBuffer EncodeTiff(const TBitmap& picture, const TPictureMetadata* blocks = nullptr);
TBitmap DecodeGif(std::span<const std::uint8_t> bytes);
// HEIC/HEIF and AVIF: the primary image, upright, 8 bits, over white.
TBitmap DecodeHeif(std::span<const std::uint8_t> bytes, TPictureMetadata* metadata = nullptr);
// Whether the bytes open with an ftyp box naming a HEIF or AVIF brand; the check
// throws what DecodeHeif would when they do not.
bool IsHeifFile(std::span<const std::uint8_t> bytes);
void CheckHeifSignature(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> EncodeGif(const TBitmap& picture);

// Transparent and half-transparent pixels of GIF and PNG files are laid over white,
// the colour of the paper a user expects behind a cut-out picture; the same rule
// serves both formats so that one picture saved either way opens the same.
inline constexpr std::uint8_t BackgroundLevel = 255;
inline std::uint8_t OverBackground(unsigned value, unsigned alpha) {
    return std::uint8_t((value * alpha + BackgroundLevel * (255u - alpha) + 127u) / 255u);
}
inline TPaletteEntry OverBackground(TPaletteEntry colour, unsigned alpha) {
    return {OverBackground(colour.Red, alpha), OverBackground(colour.Green, alpha),
            OverBackground(colour.Blue, alpha)};
}

// Zeroes the bytes after each row's pixels, for readers that start from
// TBitmap::Unfilled and write only the pixels.
void ClearRowPadding(TBitmap& picture);

// 256 greys, index = level: the palette of greyscale pictures.
const TPalette& GreyPalette();

// The highest palette index any pixel of a palette-format picture uses (-1 when empty).
int MaxIndexUsed(const TBitmap& picture);

// The palette a writer stores: the picture's own, extended with black until every
// index a pixel uses has an entry (a bitmap may hold a shorter palette than its
// pixels need; those pixels show black, and the file must say so explicitly).
TPalette PaletteToWrite(const TBitmap& picture);

// The picture as pf24bit for writers that take only 24-bit rows: the picture itself
// when it already is, otherwise a converted copy kept in scratch.
const TBitmap& As24Bit(const TBitmap& picture, TBitmap& scratch);

// The IPTC records among a Photoshop block's resources (as JPEG's APP13 holds them);
// empty when there are none or the block is damaged.
std::vector<std::uint8_t> IptcOfPhotoshopResources(std::span<const std::uint8_t> resources);

// Collects the metadata segments of a JPEG as the reader meets them.
class TJpegMetadataReader {
public:
    void Segment(int marker, std::span<const std::uint8_t> data);
    // The blocks whole and undamaged; the rest is dropped.
    TPictureMetadata Finish();

private:
    struct TPiece {
        std::string Guid;
        std::uint32_t Total, Offset;
        std::vector<std::uint8_t> Bytes;
    };
    std::vector<std::uint8_t> exif, xmp, iptc;
    std::vector<TPiece> extension;
    std::size_t extensionBytes = 0;
    std::map<int, std::vector<std::uint8_t>> icc; // by chunk number
    int iccCount = 0;
    std::size_t iccBytes = 0;
    bool iccDamaged = false;
};

struct TJpegSegment {
    int Marker;
    std::vector<std::uint8_t> Data;
};
// The APPn segments that carry blocks in a JPEG, in the order they are written.
std::vector<TJpegSegment> JpegSegments(const TPictureMetadata& blocks);

} // namespace tavrix::codecs
