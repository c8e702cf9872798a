/*
 * Converts runs of pixels in one row between a bitmap's own format and packed blue, green, red
 * bytes. ReadRow24 looks palette indices up in the source's palette; WriteRow24 goes the other way
 * through a TPaletteMatcher, which searches for the nearest entry and caches answers. Neither
 * checks its range, so the caller keeps x0 and count inside the row and gives a buffer of 3 *
 * count bytes. Match writes its cache without a lock, so threads must not share a matcher.
 */
#include "PixelRows.h"

#include <cstring>

namespace tavrix {

namespace {
constexpr std::size_t CacheSize = 1 << 16;

// Repeating the top bits in the low ones stretches the range to its ends: 0 stays 0 and 31 becomes
// 248 | 7 = 255, where a bare shift would stop at 248.
inline std::uint8_t Expand5(unsigned v) {
    return std::uint8_t((v << 3) | (v >> 2));
}
inline std::uint8_t Expand6(unsigned v) {
    return std::uint8_t((v << 2) | (v >> 4));
}
} // namespace

// An empty palette is replaced by a single black entry, so Search has something to return.
TPaletteMatcher::TPaletteMatcher(const TPalette& palette)
    : palette(palette.empty() ? TPalette{{0, 0, 0}} : palette), cache(CacheSize, 0) {}

std::uint8_t TPaletteMatcher::Search(int red, int green, int blue) const {
    int best = 0;
    // Above the largest possible squared distance, 3 * 255 * 255 = 195075, so the first entry is
    // always taken.
    int bestDistance = 1 << 30;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const int dr = palette[i].Red - red;
        const int dg = palette[i].Green - green;
        const int db = palette[i].Blue - blue;
        const int d = dr * dr + dg * dg + db * db;
        // The strict comparison gives a tie, or a duplicated colour, to the lowest index.
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
            if (d == 0) break;
        }
    }
    return std::uint8_t(best);
}

std::uint8_t TPaletteMatcher::Match(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const std::uint32_t colour = (std::uint32_t(red) << 16) | (std::uint32_t(green) << 8) | blue;
    const std::uint32_t key = colour + 1; // 0 marks an empty slot
    // The top 16 bits of the product pick the slot. Colours that share one overwrite each other,
    // and the key comparison turns such a clash into a new search, not a wrong index.
    std::uint32_t& slot = cache[(colour * 2654435761u) >> 16 & (CacheSize - 1)];
    if ((slot >> 8) == key) return std::uint8_t(slot);
    const std::uint8_t index = Search(red, green, blue);
    slot = (key << 8) | index;
    return index;
}

void ReadRow24(const TBitmap& source, int y, int x0, int count, std::uint8_t* out) {
    const std::uint8_t* row = source.Row(y);
    const TPalette& palette = source.Palette();
    auto putIndex = [&](unsigned index) {
        // A damaged picture may hold an index past the palette's end; it gets a default entry.
        const TPaletteEntry e = index < palette.size() ? palette[index] : TPaletteEntry{};
        out[0] = e.Blue;
        out[1] = e.Green;
        out[2] = e.Red;
        out += 3;
    };
    switch (source.PixelFormat()) {
    case pf1bit:
        // The leftmost pixel sits in the highest bit: x = 10 is bit 5 of byte 1.
        for (int x = x0; x < x0 + count; ++x)
            putIndex((row[x >> 3] >> (7 - (x & 7))) & 1);
        break;
    case pf4bit:
        for (int x = x0; x < x0 + count; ++x)
            putIndex((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
        break;
    case pf8bit:
        for (int x = x0; x < x0 + count; ++x)
            putIndex(row[x]);
        break;
    case pf15bit:
        for (int x = x0; x < x0 + count; ++x, out += 3) {
            // Joined low byte first, whatever the machine's byte order; the top bit is ignored.
            const unsigned v = unsigned(row[2 * x]) | (unsigned(row[2 * x + 1]) << 8);
            out[0] = Expand5(v & 31);
            out[1] = Expand5((v >> 5) & 31);
            out[2] = Expand5((v >> 10) & 31);
        }
        break;
    case pf16bit:
        for (int x = x0; x < x0 + count; ++x, out += 3) {
            const unsigned v = unsigned(row[2 * x]) | (unsigned(row[2 * x + 1]) << 8);
            out[0] = Expand5(v & 31);
            out[1] = Expand6((v >> 5) & 63);
            out[2] = Expand5((v >> 11) & 31);
        }
        break;
    case pf24bit:
        std::memcpy(out, row + 3 * std::size_t(x0), 3 * std::size_t(count));
        break;
    case pf32bit:
        for (int x = x0; x < x0 + count; ++x, out += 3) {
            const std::uint8_t* p = row + 4 * std::size_t(x);
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
        }
        break;
    }
}

// The matcher may be null only for formats without a palette. Its indices are stored as they are,
// so it must be built from the target's palette.
void WriteRow24(TBitmap& target, int y, int x0, int count, const std::uint8_t* in,
                TPaletteMatcher* matcher) {
    std::uint8_t* row = target.Row(y);
    switch (target.PixelFormat()) {
    case pf1bit:
        for (int x = x0; x < x0 + count; ++x, in += 3) {
            const unsigned bit = 7 - (x & 7);
            const unsigned index = matcher->Match(in[2], in[1], in[0]) & 1;
            // Only this pixel's bit changes, so a run may start or end inside a byte. Threads
            // writing runs that share a byte would lose each other's pixels.
            row[x >> 3] = std::uint8_t((row[x >> 3] & ~(1u << bit)) | (index << bit));
        }
        break;
    case pf4bit:
        for (int x = x0; x < x0 + count; ++x, in += 3) {
            const unsigned shift = (x & 1) ? 0 : 4;
            const unsigned index = matcher->Match(in[2], in[1], in[0]) & 15;
            row[x >> 1] = std::uint8_t((row[x >> 1] & ~(15u << shift)) | (index << shift));
        }
        break;
    case pf8bit:
        for (int x = x0; x < x0 + count; ++x, in += 3)
            row[x] = matcher->Match(in[2], in[1], in[0]);
        break;
    case pf15bit:
        for (int x = x0; x < x0 + count; ++x, in += 3) {
            // The low bits are cut off, not rounded: 200 is stored as 25 and reads back as 206.
            // Values that came from Expand5 survive the round trip unchanged.
            const unsigned v = (in[0] >> 3) | ((in[1] >> 3) << 5) | ((in[2] >> 3) << 10);
            row[2 * x] = std::uint8_t(v);
            row[2 * x + 1] = std::uint8_t(v >> 8);
        }
        break;
    case pf16bit:
        for (int x = x0; x < x0 + count; ++x, in += 3) {
            const unsigned v = (in[0] >> 3) | ((in[1] >> 2) << 5) | ((in[2] >> 3) << 11);
            row[2 * x] = std::uint8_t(v);
            row[2 * x + 1] = std::uint8_t(v >> 8);
        }
        break;
    case pf24bit:
        std::memcpy(row + 3 * std::size_t(x0), in, 3 * std::size_t(count));
        break;
    case pf32bit:
        for (int x = x0; x < x0 + count; ++x, in += 3) {
            std::uint8_t* p = row + 4 * std::size_t(x);
            p[0] = in[0];
            p[1] = in[1];
            p[2] = in[2];
            p[3] = 0;
        }
        break;
    }
}

} // namespace tavrix
