// Windows bitmap files: our own reader and writer. The reader keeps the pixel format
// and palette stored in the file wherever a TBitmap format holds them exactly.
#include "Codecs.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"

#include <bit>
#include <cstring>

namespace tavrix::codecs {

namespace {

constexpr std::uint32_t BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3, BiAlphaBitfields = 6;

[[noreturn]] void Invalid() {
    throw EInvalidGraphic(TFailure::InvalidBitmap, {});
}

class TBytes {
public:
    explicit TBytes(std::span<const std::uint8_t> bytes) : b(bytes) {}
    std::size_t Size() const { return b.size(); }
    std::uint8_t U8(std::size_t at) const {
        if (at >= b.size()) Invalid();
        return b[at];
    }
    std::uint32_t U16(std::size_t at) const { return U8(at) | (std::uint32_t(U8(at + 1)) << 8); }
    std::uint32_t U32(std::size_t at) const { return U16(at) | (U16(at + 2) << 16); }
    std::int32_t S32(std::size_t at) const { return std::int32_t(U32(at)); }
    const std::uint8_t* Data() const { return b.data(); }

private:
    std::span<const std::uint8_t> b;
};

// One colour channel given by a bit mask, scaled to 0..255.
struct TMaskChannel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t maximum = 0; // largest value of the channel's bits
    explicit TMaskChannel(std::uint32_t m) : mask(m) {
        if (!m) return;
        shift = std::countr_zero(m);
        const int bits = std::bit_width(m >> shift);
        maximum = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    }
    std::uint8_t Of(std::uint32_t pixel) const {
        if (!maximum) return 0;
        const std::uint64_t v = (pixel & mask) >> shift;
        return std::uint8_t((v * 255 + maximum / 2) / maximum);
    }
};

// Run-length data: escapes for end of line, end of picture and a jump, runs of one
// value and literal stretches padded to whole words.
void DecodeRle(const TBytes& in, std::size_t at, bool fourBits, TBitmap& picture) {
    const std::int64_t width = picture.Width(), height = picture.Height();
    std::int64_t x = 0, y = 0; // y counts from the bottom row, as the file does
    auto put = [&](unsigned index) {
        if (x < width && y < height) {
            std::uint8_t* row = picture.Row(int(height - 1 - y));
            if (fourBits) {
                const unsigned shift = (x & 1) ? 0 : 4;
                row[x >> 1] = std::uint8_t((row[x >> 1] & ~(15u << shift)) | (index << shift));
            } else {
                row[x] = std::uint8_t(index);
            }
        }
        ++x;
    };
    for (;;) {
        if (at + 2 > in.Size()) {
            // A file that stops after its last row without the end mark is complete.
            if (y >= height) return;
            Invalid();
        }
        const unsigned count = in.U8(at), value = in.U8(at + 1);
        at += 2;
        if (count > 0) {
            if (y >= height) continue;
            for (unsigned i = 0; i < count; ++i)
                put(fourBits ? ((i & 1) ? value & 15 : value >> 4) : value);
        } else if (value == 0) {
            x = 0;
            ++y;
            if (y % DefaultBandRows == 0) {
                CheckCancelled();
                RowsFinished(DefaultBandRows);
            }
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            x += in.U8(at);
            y += in.U8(at + 1);
            at += 2;
        } else {
            const std::size_t dataBytes = fourBits ? (value + 1) / 2 : value;
            if (at + dataBytes > in.Size()) Invalid();
            for (unsigned i = 0; i < value; ++i) {
                const unsigned byte = in.U8(at + (fourBits ? i / 2 : i));
                put(fourBits ? ((i & 1) ? byte & 15 : byte >> 4) : byte);
            }
            at += (dataBytes + 1) & ~std::size_t(1);
        }
    }
}

void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// What the file header and the info header say, checked against the file's size.
struct TBmpHeader {
    std::int64_t width = 0, height = 0;
    bool topDown = false, core = false;
    std::uint32_t bpp = 0, compression = BiRgb, colorsUsed = 0, offBits = 0;
    std::size_t paletteAt = 0; // where the colour table starts
    std::uint32_t red = 0, green = 0, blue = 0;
    std::int64_t rowBits = 0, stride = 0;
    bool Rle() const { return compression == BiRle8 || compression == BiRle4; }
};

// in holds at least the headers (the whole file, or its head when only the header is
// to be judged); fileSize is the size of the whole file.
TBmpHeader ReadBmpHeader(const TBytes& in, std::uint64_t fileSize) {
    TBmpHeader h;
    if (fileSize < 14 + 12 || in.U8(0) != 'B' || in.U8(1) != 'M') Invalid();
    h.offBits = in.U32(10);
    const std::uint32_t headerSize = in.U32(14);
    h.core = headerSize == 12;
    std::uint32_t planes;
    if (h.core) {
        h.width = in.U16(18);
        h.height = in.U16(20);
        planes = in.U16(22);
        h.bpp = in.U16(24);
    } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 64 ||
               headerSize == 108 || headerSize == 124) {
        if (14 + std::uint64_t(headerSize) > fileSize) Invalid();
        h.width = in.S32(18);
        h.height = in.S32(22);
        planes = in.U16(26);
        h.bpp = in.U16(28);
        h.compression = in.U32(30);
        h.colorsUsed = in.U32(46);
    } else {
        Invalid();
    }
    h.topDown = h.height < 0;
    if (h.topDown) h.height = -h.height;
    if (planes != 1 || h.width <= 0 || h.height == 0) Invalid();

    h.paletteAt = 14 + headerSize;
    const std::uint32_t bpp = h.bpp;
    // Default 16-bit layout is 5-5-5; 32 bits default to plain blue, green, red, unused.
    if (bpp == 16) h.red = 0x7C00, h.green = 0x03E0, h.blue = 0x001F;
    if (bpp == 32) h.red = 0xFF0000, h.green = 0xFF00, h.blue = 0xFF;
    switch (h.compression) {
    case BiRgb:
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) Invalid();
        break;
    case BiRle8:
        if (bpp != 8 || h.topDown) Invalid();
        break;
    case BiRle4:
        if (bpp != 4 || h.topDown) Invalid();
        break;
    case BiBitfields:
    case BiAlphaBitfields:
        if (bpp != 16 && bpp != 32) Invalid();
        if (headerSize == 40) {
            const std::size_t at = h.paletteAt;
            h.red = in.U32(at), h.green = in.U32(at + 4), h.blue = in.U32(at + 8);
            h.paletteAt += h.compression == BiAlphaBitfields ? 16 : 12;
        } else if (headerSize >= 52 && headerSize != 64) {
            h.red = in.U32(54), h.green = in.U32(58), h.blue = in.U32(62);
        } else {
            Invalid(); // the 64-byte header gives this number another meaning
        }
        break;
    default:
        Invalid(); // embedded JPEG or PNG, Huffman and 24-bit run lengths
    }
    if (h.offBits < 14 + headerSize || h.offBits > fileSize) Invalid();

    h.rowBits = h.width * bpp;
    h.stride = (h.rowBits + 31) / 32 * 4;
    if (!h.Rle()) {
        // Check the data is there before the size check, so that a header that lies
        // about its size in a short file reads as broken rather than as too large.
        const std::int64_t available = std::int64_t(fileSize) - h.offBits;
        const std::int64_t lastRow = (h.rowBits + 7) / 8;
        if (available < lastRow || (h.height - 1) > (available - lastRow) / h.stride) Invalid();
    }
    CheckBitmapSize(h.width, h.height);
    return h;
}

// The colour table of a picture of 8 bits or fewer; empty for the others.
TPalette ReadBmpPalette(const TBytes& in, const TBmpHeader& h) {
    TPalette palette;
    if (h.bpp > 8) return palette;
    const std::uint32_t full = 1u << h.bpp;
    const std::uint32_t count = h.colorsUsed == 0 || h.colorsUsed > full ? full : h.colorsUsed;
    const std::size_t entry = h.core ? 3 : 4;
    if (h.paletteAt + count * entry > in.Size()) Invalid();
    palette.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t p = h.paletteAt + i * entry;
        palette[i] = {in.U8(p + 2), in.U8(p + 1), in.U8(p)};
    }
    return palette;
}

// The bitmap format that holds the file's pixels exactly; raw when the file's rows
// are the bitmap's rows byte for byte.
TPixelFormat PixelFormatOf(const TBmpHeader& h, bool& raw) {
    const bool is555 = h.red == 0x7C00 && h.green == 0x03E0 && h.blue == 0x001F;
    const bool is565 = h.red == 0xF800 && h.green == 0x07E0 && h.blue == 0x001F;
    const bool is888 = h.red == 0xFF0000 && h.green == 0xFF00 && h.blue == 0xFF;
    raw = true;
    switch (h.bpp) {
    case 1:
        return pf1bit;
    case 4:
        return pf4bit;
    case 8:
        return pf8bit;
    case 16:
        raw = is555 || is565;
        return is555 ? pf15bit : is565 ? pf16bit : pf24bit;
    case 24:
        return pf24bit;
    default:
        raw = is888;
        return pf32bit;
    }
}

const std::uint8_t* FileRow(const TBytes& in, const TBmpHeader& h, int i) {
    return in.Data() + h.offBits + std::size_t(i) * std::size_t(h.stride);
}

// Uncompressed rows copied as they are.
void CopyRawRows(const TBytes& in, const TBmpHeader& h, TBitmap& picture) {
    const int height = int(h.height);
    const std::size_t copy = std::size_t((h.rowBits + 7) / 8);
    ForEachBandInOrder(height, DefaultBandRows, [&](int i0, int i1) {
        for (int i = i0; i < i1; ++i)
            std::memcpy(picture.Row(h.topDown ? i : height - 1 - i), FileRow(in, h, i), copy);
    });
    // A 1- or 4-bit row may carry junk bits past its last pixel.
    if (h.rowBits % 8)
        for (int y = 0; y < height; ++y)
            picture.Row(y)[copy - 1] &= std::uint8_t(0xFF00 >> (h.rowBits % 8));
}

// 16- and 32-bit pixels of other channel masks, each channel scaled to 0..255.
void DecodeMaskedRows(const TBytes& in, const TBmpHeader& h, TBitmap& picture) {
    const TMaskChannel r(h.red), g(h.green), b(h.blue);
    const int width = int(h.width), height = int(h.height);
    const int step = picture.PixelFormat() == pf32bit ? 4 : 3;
    ForEachBandInOrder(height, DefaultBandRows, [&](int i0, int i1) {
        for (int i = i0; i < i1; ++i) {
            const std::uint8_t* src = FileRow(in, h, i);
            std::uint8_t* dst = picture.Row(h.topDown ? i : height - 1 - i);
            for (int x = 0; x < width; ++x, dst += step) {
                const std::uint32_t v = h.bpp == 16
                                            ? std::uint32_t(src[2 * x] | (src[2 * x + 1] << 8))
                                            : std::uint32_t(src[4 * x]) | (src[4 * x + 1] << 8) |
                                                  (src[4 * x + 2] << 16) |
                                                  (std::uint32_t(src[4 * x + 3]) << 24);
                dst[0] = b.Of(v);
                dst[1] = g.Of(v);
                dst[2] = r.Of(v);
            }
        }
    });
}

} // namespace

void CheckBmpHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
    ReadBmpHeader(TBytes(head), fileSize);
}

TBitmap DecodeBmp(std::span<const std::uint8_t> bytes) {
    const TBytes in(bytes);
    const TBmpHeader header = ReadBmpHeader(in, in.Size());
    const TPalette palette = ReadBmpPalette(in, header);
    bool raw = true;
    const TPixelFormat format = PixelFormatOf(header, raw);

    TBitmap picture(int(header.width), int(header.height), format);
    if (IsPaletteFormat(format)) picture.SetPalette(palette);
    ExpectRows(int(header.height));
    if (header.Rle())
        DecodeRle(in, header.offBits, header.compression == BiRle4, picture);
    else if (raw)
        CopyRawRows(in, header, picture);
    else
        DecodeMaskedRows(in, header, picture);
    if (IsPaletteFormat(format) && MaxIndexUsed(picture) >= int(palette.size())) Invalid();
    return picture;
}

TPixelMemory EncodeBmpMemory(const TBitmap& picture, std::size_t& size) {
    const TPixelFormat format = picture.PixelFormat();
    const TPalette palette = IsPaletteFormat(format) ? PaletteToWrite(picture) : TPalette{};
    const bool masks = format == pf16bit;
    const std::uint32_t offBits = 14 + 40 + (masks ? 12 : 0) + 4 * std::uint32_t(palette.size());
    const std::size_t stride = std::size_t(picture.RowStride());
    const std::size_t imageSize = stride * std::size_t(picture.Height());

    std::vector<std::uint8_t> out;
    out.reserve(offBits);
    out.push_back('B');
    out.push_back('M');
    PutU32(out, std::uint32_t(offBits + imageSize));
    PutU32(out, 0);
    PutU32(out, offBits);
    PutU32(out, 40);
    PutU32(out, std::uint32_t(picture.Width()));
    PutU32(out, std::uint32_t(picture.Height())); // positive: bottom row first
    PutU16(out, 1);
    PutU16(out, std::uint32_t(BitsPerPixel(format)));
    PutU32(out, masks ? BiBitfields : BiRgb);
    PutU32(out, std::uint32_t(imageSize));
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, std::uint32_t(palette.size()));
    PutU32(out, 0);
    if (masks) {
        PutU32(out, 0xF800);
        PutU32(out, 0x07E0);
        PutU32(out, 0x001F);
    }
    for (const TPaletteEntry& e : palette) {
        out.push_back(e.Blue);
        out.push_back(e.Green);
        out.push_back(e.Red);
        out.push_back(0);
    }
    size = offBits + imageSize;
    TPixelMemory file(size, false);
    std::memcpy(file.Data(), out.data(), offBits);
    const int height = picture.Height();
    ExpectRows(height);
    ForEachBandInOrder(height, DefaultBandRows, [&](int i0, int i1) {
        std::uint8_t* dst = file.Data() + offBits + std::size_t(i0) * stride;
        for (int i = i0; i < i1; ++i, dst += stride)
            std::memcpy(dst, picture.Row(height - 1 - i), stride);
    });
    return file;
}

std::vector<std::uint8_t> EncodeBmp(const TBitmap& picture) {
    std::size_t size = 0;
    const TPixelMemory file = EncodeBmpMemory(picture, size);
    return std::vector<std::uint8_t>(file.Data(), file.Data() + size);
}

} // namespace tavrix::codecs
