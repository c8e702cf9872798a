/*
 * Helpers the codecs share: an output buffer that grows on demand, and functions that prepare
 * rows, palettes and pixel formats. The buffer's capacity is that of memory, while size counts the
 * bytes written, so new bytes go in at size and then move it on. PaletteToWrite relies on
 * MaxIndexUsed to learn how many entries the pixels need.
 */
#include "Codecs.h"

#include <algorithm>
#include <cstring>

namespace tavrix::codecs {

TOutputBuffer::TOutputBuffer(std::size_t expected)
    : memory(std::max<std::size_t>(expected, 4096), false) {}

void TOutputBuffer::Reserve(std::size_t n) {
    if (Room() >= n) return;
    // Pointers taken from End() or Data() earlier are stale after this. With 4000 of 4096 bytes
    // used, asking for 200 more gives 8192, asking for 10000 gives 14000.
    TPixelMemory larger(std::max(2 * memory.Size(), size + n), false);
    if (size) std::memcpy(larger.Data(), memory.Data(), size);
    memory = std::move(larger);
}

void TOutputBuffer::Append(const std::uint8_t* data, std::size_t n) {
    Reserve(n);
    if (n) std::memcpy(End(), data, n);
    size += n;
}

const TPalette& GreyPalette() {
    static const TPalette grey = [] {
        TPalette p(256);
        for (int i = 0; i < 256; ++i)
            p[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
        return p;
    }();
    return grey;
}

void ClearRowPadding(TBitmap& picture) {
    // Rounded up to whole bytes: 10 pixels of 1 bit use 2, and the spare bits inside the second
    // are left alone.
    const int used = (picture.Width() * BitsPerPixel(picture.PixelFormat()) + 7) / 8;
    if (used == picture.RowStride()) return;
    for (int y = 0; y < picture.Height(); ++y)
        std::memset(picture.Row(y) + used, 0, std::size_t(picture.RowStride() - used));
}

int MaxIndexUsed(const TBitmap& picture) {
    if (picture.Empty()) return -1;
    const int width = picture.Width();
    unsigned top = 0;
    for (int y = 0; y < picture.Height(); ++y) {
        const std::uint8_t* row = picture.Row(y);
        switch (picture.PixelFormat()) {
        case pf1bit: {
            unsigned any = 0;
            for (int i = 0; i < width / 8; ++i)
                any |= row[i];
            // For width 10 the mask keeps the top two bits (0xC0) of the second byte, so junk
            // after the last pixel is not counted.
            if (width % 8) any |= row[width / 8] & (0xFF00u >> (width % 8));
            top = std::max(top, any ? 1u : 0u);
            break;
        }
        case pf4bit: {
            unsigned high = 0;
            for (int i = 0; i < width / 2; ++i)
                high = std::max({high, unsigned(row[i] >> 4), unsigned(row[i] & 15)});
            if (width % 2) high = std::max(high, unsigned(row[width / 2] >> 4));
            top = std::max(top, high);
            break;
        }
        case pf8bit: {
            std::uint8_t high = 0;
            for (int i = 0; i < width; ++i)
                high = std::max(high, row[i]);
            top = std::max(top, unsigned(high));
            break;
        }
        default:
            return -1;
        }
    }
    return int(top);
}

TPalette PaletteToWrite(const TBitmap& picture) {
    TPalette palette = picture.Palette();
    // The -1 for no pixels becomes 0, so the palette has at least one entry.
    const std::size_t needed = std::size_t(std::max(MaxIndexUsed(picture), 0) + 1);
    if (palette.size() < needed) palette.resize(needed, TPaletteEntry{});
    return palette;
}

// The result refers to one of the two arguments, so both must outlive its use.
const TBitmap& As24Bit(const TBitmap& picture, TBitmap& scratch) {
    if (picture.PixelFormat() == pf24bit) return picture;
    scratch.Assign(picture);
    scratch.SetPixelFormat(pf24bit);
    return scratch;
}

} // namespace tavrix::codecs
