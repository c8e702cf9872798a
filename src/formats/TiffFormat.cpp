// TIFF through libtiff, from memory and into memory through its client procedures.
// libtiff reports errors through handlers; ours keep the reason for our own failure
// and print nothing.
//
// What the reader delivers, from the first page: bilevel files pf1bit, palette files
// of 1, 4 and 8 bits the same depth with their palette, 8- and 16-bit greys pf8bit
// with 256 greys, RGB and RGBA of 8 and 16 bits pf24bit (16-bit samples rounded to
// 8 bits, transparency laid over white as in PNG files). Every other kind libtiff
// can turn into RGBA (CMYK, YCbCr, Lab, 2-bit samples, separate planes) goes through
// that interface into pf24bit; the rest is refused. The Orientation tag is applied
// as a JPEG's EXIF orientation is.
#include "Codecs.h"
#include "Orientation.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"
#include "platform/RowIsa.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <tiffio.h>

namespace tavrix::codecs {

namespace {

// No single block libtiff asks for while reading a picture we may hold is larger:
// a strip of a 2^27-pixel picture in 16-bit RGB is three quarters of a GiB, and a
// file that needs more is refused by libtiff itself before it allocates.
constexpr tmsize_t MaxLibraryBlock = tmsize_t(1) << 30;

struct TErrorState {
    char message[256] = "";
};

extern "C" int TiffOnError(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* state = static_cast<TErrorState*>(user);
    if (state && !state->message[0])
        std::vsnprintf(state->message, sizeof state->message, format, args);
    return 1;
}

extern "C" int TiffOnWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// The process-wide handlers would print to the terminal whatever reaches them
// without a TIFF of ours, such as libtiff's complaints while it opens a file.
void SilenceLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

// A file in memory: the reader's bytes, or the writer's growing buffer.
struct TMemoryFile {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    TOutputBuffer* out = nullptr;
    toff_t at = 0;
    std::size_t Size() const { return out ? out->Size() : size; }
};

extern "C" tmsize_t TiffRead(thandle_t handle, void* into, tmsize_t count) {
    auto* f = static_cast<TMemoryFile*>(handle);
    if (count < 0 || f->at >= f->Size()) return 0;
    const std::size_t n = std::min(std::size_t(count), std::size_t(f->Size() - f->at));
    const std::uint8_t* from = f->out ? f->out->Data() : f->data;
    std::memcpy(into, from + f->at, n);
    f->at += n;
    return tmsize_t(n);
}

extern "C" tmsize_t TiffWrite(thandle_t handle, void* from, tmsize_t count) {
    auto* f = static_cast<TMemoryFile*>(handle);
    if (!f->out || count < 0) return -1;
    const std::size_t end = std::size_t(f->at) + std::size_t(count);
    try {
        if (end > f->out->Size()) {
            f->out->Reserve(end - f->out->Size());
            f->out->Commit(end - f->out->Size());
        }
    } catch (...) {
        return -1; // no exception may cross libtiff; a short write is its error
    }
    std::memcpy(f->out->Data() + f->at, from, std::size_t(count));
    f->at = end;
    return count;
}

extern "C" toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* f = static_cast<TMemoryFile*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) base = f->at;
    if (whence == SEEK_END) base = f->Size();
    // Reading past the end reads nothing; writing there is the writer's business.
    if (offset > (std::uint64_t(1) << 40) || base + offset > (std::uint64_t(1) << 40))
        return toff_t(-1);
    f->at = base + offset;
    return f->at;
}

extern "C" int TiffClose(thandle_t) {
    return 0;
}

extern "C" toff_t TiffSize(thandle_t handle) {
    return static_cast<TMemoryFile*>(handle)->Size();
}

// A reader's bytes are mapped as they are: libtiff then reads strips in place.
extern "C" int TiffMap(thandle_t handle, void** base, toff_t* size) {
    auto* f = static_cast<TMemoryFile*>(handle);
    if (f->out) return 0;
    *base = const_cast<std::uint8_t*>(f->data);
    *size = f->size;
    return 1;
}

extern "C" void TiffUnmap(thandle_t, void*, toff_t) {}

struct TTiffClose {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TTiffPointer = std::unique_ptr<TIFF, TTiffClose>;

TTiffPointer OpenMemory(TMemoryFile& file, const char* mode, TErrorState& err) {
    SilenceLibrary();
    std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                             TIFFOpenOptionsFree);
    if (!options) return nullptr;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), MaxLibraryBlock);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), TiffOnError, &err);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), TiffOnWarning, nullptr);
    return TTiffPointer(TIFFClientOpenExt("memory", mode, &file, TiffRead, TiffWrite, TiffSeek,
                                          TiffClose, TiffSize, TiffMap, TiffUnmap, options.get()));
}

[[noreturn]] void Fail(const TErrorState& err, const char* otherwise) {
    throw EInvalidGraphic(TFailure::Damaged,
                          {.Format = "TIFF", .Detail = err.message[0] ? err.message : otherwise});
}

enum class TKind {
    Bilevel,  // 1-bit grey: pf1bit
    Palette,  // 1-, 4-, 8-bit palette: the same depth
    Grey8,    // pf8bit
    Grey16,   // pf8bit, rounded
    Rgb8,     // pf24bit, with or without alpha
    Rgb16,    // the same, rounded
    Converted // through libtiff's RGBA interface
};

struct TLayout {
    TKind kind = TKind::Converted;
    int width = 0, height = 0;
    std::uint16_t bits = 1, samples = 1;
    bool whiteIsZero = false;
    // Alpha in the fourth sample: premultiplied or not.
    bool alpha = false, premultiplied = false;
};

TLayout LayoutOf(TIFF* tif) {
    TLayout l;
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0) throw EInvalidGraphic(TFailure::NoImage, {.Format = "TIFF"});
    CheckBitmapSize(width, height);
    l.width = int(width), l.height = int(height);
    std::uint16_t photometric = 0, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    std::uint16_t extraCount = 0, *extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return l;
    // Interleaved whole-number samples only; the RGBA interface does the rest.
    if (format != SAMPLEFORMAT_UINT || (planar != PLANARCONFIG_CONTIG && l.samples > 1)) return l;
    if (TIFFIsTiled(tif)) {
        std::uint32_t tileWidth = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        if (tileWidth == 0 || (std::uint64_t(tileWidth) * l.bits * l.samples) % 8 != 0) return l;
    }
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        if (l.samples != 1) return l;
        l.whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
        if (l.bits == 1) l.kind = TKind::Bilevel;
        if (l.bits == 8) l.kind = TKind::Grey8;
        if (l.bits == 16) l.kind = TKind::Grey16;
        break;
    case PHOTOMETRIC_PALETTE:
        if (l.samples == 1 && (l.bits == 1 || l.bits == 4 || l.bits == 8)) l.kind = TKind::Palette;
        break;
    case PHOTOMETRIC_RGB:
        if (l.samples < 3 || (l.bits != 8 && l.bits != 16)) return l;
        // As libtiff's own RGBA interface reads it: a fourth sample of no stated
        // meaning is premultiplied alpha.
        if (l.samples > 3 && extraCount > 0 && extra[0] != EXTRASAMPLE_UNASSALPHA &&
            extra[0] != EXTRASAMPLE_ASSOCALPHA && extra[0] != EXTRASAMPLE_UNSPECIFIED)
            return l;
        l.alpha = l.samples > 3 && extraCount > 0;
        l.premultiplied = l.alpha && extra[0] != EXTRASAMPLE_UNASSALPHA;
        l.kind = l.bits == 8 ? TKind::Rgb8 : TKind::Rgb16;
        break;
    default:
        break;
    }
    return l;
}

// 16-bit samples to 8 bits, to the nearest level: libtiff's own rounding.
inline std::uint8_t To8(std::uint16_t v) {
    return std::uint8_t((unsigned(v) + 128u) / 257u);
}

inline std::uint8_t OverPremultiplied(unsigned value, unsigned alpha) {
    return std::uint8_t(std::min(255u, value + 255u - alpha));
}

template <class TSample>
void ColourRow(const TSample* in, std::uint8_t* out, int width, const TLayout& l) {
    const int step = l.samples;
    for (int x = 0; x < width; ++x, in += step, out += 3) {
        std::uint8_t r, g, b;
        if constexpr (sizeof(TSample) == 1)
            r = in[0], g = in[1], b = in[2];
        else
            r = To8(in[0]), g = To8(in[1]), b = To8(in[2]);
        if (l.alpha) {
            const std::uint8_t a = sizeof(TSample) == 1 ? std::uint8_t(in[3]) : To8(in[3]);
            if (l.premultiplied) {
                r = OverPremultiplied(r, a), g = OverPremultiplied(g, a);
                b = OverPremultiplied(b, a);
            } else {
                r = OverBackground(r, a), g = OverBackground(g, a), b = OverBackground(b, a);
            }
        }
        out[0] = b, out[1] = g, out[2] = r;
    }
}

// The common photo: a plain swap, built for the wider instruction sets, whose byte
// shuffles make it vectorise; without them it costs a sixth of the whole read.
TAVRIX_ROW_LOOP void SwapRedAndBlue(const std::uint8_t* in, std::uint8_t* out, int width) {
    for (int x = 0; x < width; ++x, in += 3, out += 3) {
        const std::uint8_t red = in[0], green = in[1], blue = in[2];
        out[0] = blue, out[1] = green, out[2] = red;
    }
}

// One decoded row of the file into the picture's row.
void ConvertRow(const TLayout& l, const std::uint8_t* in, std::uint8_t* out) {
    const int width = l.width;
    switch (l.kind) {
    case TKind::Bilevel:
    case TKind::Palette:
        std::memcpy(out, in, (std::size_t(width) * l.bits + 7) / 8);
        break;
    case TKind::Grey8:
        if (l.whiteIsZero)
            for (int x = 0; x < width; ++x)
                out[x] = std::uint8_t(255 - in[x]);
        else
            std::memcpy(out, in, std::size_t(width));
        break;
    case TKind::Grey16: {
        const auto* samples = reinterpret_cast<const std::uint16_t*>(in);
        for (int x = 0; x < width; ++x)
            out[x] = l.whiteIsZero ? std::uint8_t(255 - To8(samples[x])) : To8(samples[x]);
        break;
    }
    case TKind::Rgb8:
        if (l.samples == 3 && !l.alpha) {
            RunRowLoop<SwapRedAndBlue>(in, out, width);
        } else {
            ColourRow(in, out, width, l);
        }
        break;
    case TKind::Rgb16:
        ColourRow(reinterpret_cast<const std::uint16_t*>(in), out, width, l);
        break;
    case TKind::Converted:
        break;
    }
}

TPalette PaletteOf(TIFF* tif, const TLayout& l, const TErrorState& err) {
    if (l.kind == TKind::Bilevel)
        return l.whiteIsZero ? TPalette{{255, 255, 255}, {0, 0, 0}}
                             : TPalette{{0, 0, 0}, {255, 255, 255}};
    if (l.kind != TKind::Palette) return GreyPalette();
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) Fail(err, "no colour map");
    const std::size_t count = std::size_t(1) << l.bits;
    // Old writers stored 8-bit levels in the 16-bit table; libtiff takes such a table
    // as it is, and so do we.
    bool eightBit = true;
    for (std::size_t i = 0; i < count; ++i)
        if (red[i] > 255 || green[i] > 255 || blue[i] > 255) eightBit = false;
    TPalette palette(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto level = [eightBit](std::uint16_t v) {
            return std::uint8_t(eightBit ? v : v >> 8);
        };
        palette[i] = {level(red[i]), level(green[i]), level(blue[i])};
    }
    return palette;
}

// Strips or rows of tiles, decoded into the picture one band at a time.
void ReadDirect(TIFF* tif, const TLayout& l, TBitmap& picture, const TErrorState& err) {
    const tmsize_t rowBytes = TIFFScanlineSize(tif);
    if (rowBytes <= 0) Fail(err, "bad row size");
    if (!TIFFIsTiled(tif)) {
        std::uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        const int band = int(std::clamp<std::uint32_t>(rowsPerStrip, 1, std::uint32_t(l.height)));
        TPixelMemory strip(std::size_t(rowBytes) * std::size_t(band), false);
        for (int y0 = 0; y0 < l.height; y0 += band) {
            CheckCancelled();
            const int rows = std::min(band, l.height - y0);
            const tstrip_t index = TIFFComputeStrip(tif, std::uint32_t(y0), 0);
            if (TIFFReadEncodedStrip(tif, index, strip.Data(), rowBytes * rows) < 0)
                Fail(err, "a strip cannot be read");
            // A strip may be the whole picture: the rows count, and a stop is seen, one
            // at a time.
            for (int r = 0; r < rows; ++r) {
                ConvertRow(l, strip.Data() + std::size_t(rowBytes) * std::size_t(r),
                           picture.Row(y0 + r));
                RowsFinished(1);
                CheckCancelled();
            }
        }
        return;
    }
    std::uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    const tmsize_t tileRowBytes = TIFFTileRowSize(tif), tileBytes = TIFFTileSize(tif);
    if (tileHeight == 0 || tileRowBytes <= 0 || tileBytes <= 0) Fail(err, "bad tile size");
    const std::uint32_t across = (std::uint32_t(l.width) + tileWidth - 1) / tileWidth;
    const int band = int(std::min<std::uint32_t>(tileHeight, std::uint32_t(l.height)));
    // A band holds whole tiles side by side; their rows joined are the picture's rows
    // (a tile's width is whole bytes, so even packed samples join).
    const std::size_t bandStride = std::size_t(tileRowBytes) * across;
    TPixelMemory tile(std::size_t(tileBytes), false);
    TPixelMemory rows(bandStride * std::size_t(band), false);
    for (int y0 = 0; y0 < l.height; y0 += band) {
        CheckCancelled();
        const int count = std::min(band, l.height - y0);
        for (std::uint32_t t = 0; t < across; ++t) {
            const ttile_t index = TIFFComputeTile(tif, t * tileWidth, std::uint32_t(y0), 0, 0);
            if (TIFFReadEncodedTile(tif, index, tile.Data(), tileBytes) < 0)
                Fail(err, "a tile cannot be read");
            for (int r = 0; r < count; ++r)
                std::memcpy(rows.Data() + bandStride * std::size_t(r) +
                                std::size_t(tileRowBytes) * t,
                            tile.Data() + std::size_t(tileRowBytes) * std::size_t(r),
                            std::size_t(tileRowBytes));
        }
        for (int r = 0; r < count; ++r) {
            ConvertRow(l, rows.Data() + bandStride * std::size_t(r), picture.Row(y0 + r));
            RowsFinished(1);
            CheckCancelled();
        }
    }
}

struct TRgbaImageEnd {
    void operator()(TIFFRGBAImage* image) const { TIFFRGBAImageEnd(image); }
};

// Through libtiff's conversion to premultiplied RGBA, a strip or a row of tiles at
// a time (a smaller band would decode the same strip again for each).
void ReadConverted(TIFF* tif, const TLayout& l, TBitmap& picture, const TErrorState& err) {
    char reason[1024] = "";
    TIFFRGBAImage image;
    if (!TIFFRGBAImageOK(tif, reason) || !TIFFRGBAImageBegin(&image, tif, 1, reason))
        throw EInvalidGraphic(TFailure::UnsupportedKind, {.Format = "TIFF", .Detail = reason});
    std::unique_ptr<TIFFRGBAImage, TRgbaImageEnd> end(&image);
    // The rows as stored; the orientation is applied afterwards, as for any reader.
    image.req_orientation = image.orientation;
    std::uint32_t band = 0;
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
    const int rows = int(std::clamp<std::uint32_t>(band, 1, std::uint32_t(l.height)));
    TPixelMemory raster(std::size_t(l.width) * std::size_t(rows) * 4, false);
    auto* pixels = reinterpret_cast<std::uint32_t*>(raster.Data());
    for (int y0 = 0; y0 < l.height; y0 += rows) {
        CheckCancelled();
        const int count = std::min(rows, l.height - y0);
        image.row_offset = y0;
        image.col_offset = 0;
        if (!TIFFRGBAImageGet(&image, pixels, std::uint32_t(l.width), std::uint32_t(count)))
            Fail(err, "the picture cannot be converted");
        for (int r = 0; r < count; ++r) {
            const std::uint32_t* in = pixels + std::size_t(l.width) * std::size_t(r);
            std::uint8_t* out = picture.Row(y0 + r);
            for (int x = 0; x < l.width; ++x, out += 3) {
                const std::uint32_t p = in[x];
                const unsigned a = TIFFGetA(p);
                out[0] = OverPremultiplied(TIFFGetB(p), a);
                out[1] = OverPremultiplied(TIFFGetG(p), a);
                out[2] = OverPremultiplied(TIFFGetR(p), a);
            }
            RowsFinished(1);
            CheckCancelled();
        }
    }
}

// A tag of bytes, counted by a 32-bit number.
std::vector<std::uint8_t> Block(TIFF* tif, ttag_t tag, std::size_t cap) {
    std::uint32_t count = 0;
    void* data = nullptr;
    if (!TIFFGetField(tif, tag, &count, &data) || !data) return {};
    const std::size_t bytes = count;
    if (bytes > cap) return {};
    const auto* from = static_cast<const std::uint8_t*>(data);
    return {from, from + bytes};
}

TPictureMetadata MetadataOf(TIFF* tif, std::span<const std::uint8_t> file) {
    TPictureMetadata m;
    m.Icc = Block(tif, TIFFTAG_ICCPROFILE, MaxIccProfile);
    m.Xmp = Block(tif, TIFFTAG_XMLPACKET, MaxSegmentBlock);
    // libtiff hands the records over as bytes, whatever type the file gave them.
    m.Iptc = Block(tif, TIFFTAG_RICHTIFFIPTC, MaxSegmentBlock);
    if (m.Iptc.empty())
        m.Iptc = IptcOfPhotoshopResources(Block(tif, TIFFTAG_PHOTOSHOP, MaxSegmentBlock));
    // exiv2 reads the file only when it has camera data to give.
    toff_t directory = 0;
    if (TIFFGetField(tif, TIFFTAG_EXIFIFD, &directory) ||
        TIFFGetField(tif, TIFFTAG_GPSIFD, &directory))
        m.Exif = ExifOfTiff(file);
    DropDamagedBlocks(m);
    return m;
}

} // namespace

TBitmap DecodeTiff(std::span<const std::uint8_t> bytes, TPictureMetadata* metadata) {
    if (bytes.size() < 8 ||
        !(std::memcmp(bytes.data(), "II", 2) == 0 || std::memcmp(bytes.data(), "MM", 2) == 0))
        throw EInvalidGraphic(TFailure::NotOfFormat,
                              {.Format = "TIFF", .Detail = "wrong signature"});
    TErrorState err;
    TMemoryFile file{bytes.data(), bytes.size()};
    const TTiffPointer tif = OpenMemory(file, "r", err);
    if (!tif) Fail(err, "the header cannot be read");
    const TLayout layout = LayoutOf(tif.get());
    std::uint16_t stored = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &stored);
    if (stored < 1 || stored > 8) stored = 1;
    const int orientation = OrientationRule() == TOrientationRule::Upright ? stored : 1;
    TPictureMetadata kept;
    if (metadata) kept = MetadataOf(tif.get(), bytes);
    kept.Orientation = stored == orientation ? 1 : stored;

    const TPixelFormat format = layout.kind == TKind::Bilevel   ? pf1bit
                                : layout.kind == TKind::Palette ? (layout.bits == 1   ? pf1bit
                                                                   : layout.bits == 4 ? pf4bit
                                                                                      : pf8bit)
                                : layout.kind == TKind::Grey8 || layout.kind == TKind::Grey16
                                    ? pf8bit
                                    : pf24bit;
    TBitmap picture = TBitmap::Unfilled(layout.width, layout.height, format);
    if (IsPaletteFormat(format)) picture.SetPalette(PaletteOf(tif.get(), layout, err));
    ExpectRows(layout.height);
    if (layout.kind == TKind::Converted)
        ReadConverted(tif.get(), layout, picture, err);
    else
        ReadDirect(tif.get(), layout, picture, err);
    ClearRowPadding(picture);
    if (metadata) *metadata = std::move(kept);
    if (orientation == 1) return picture;
    // The turns work on whole bytes.
    if (format == pf1bit || format == pf4bit) picture.SetPixelFormat(pf8bit);
    return Oriented(picture, orientation);
}

namespace {

// How a palette picture is written: as greys when its colours are the grey levels
// of its indexes, else as a palette of the picture's own depth.
struct TPaletteChoice {
    std::uint16_t photometric, bits;
    TPalette palette;
};

TPaletteChoice ChoosePalette(const TBitmap& picture) {
    const std::uint16_t bits = std::uint16_t(BitsPerPixel(picture.PixelFormat()));
    TPalette palette = PaletteToWrite(picture);
    palette.resize(std::size_t(1) << bits, TPaletteEntry{});
    bool grey = bits != 4;
    for (std::size_t i = 0; grey && i < palette.size(); ++i) {
        const auto level = std::uint8_t(i * 255 / (palette.size() - 1));
        grey = palette[i] == TPaletteEntry{level, level, level};
    }
    return {std::uint16_t(grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE), bits,
            std::move(palette)};
}

// The rows of a strip as the file stores them.
void FileRows(const TBitmap& source, bool colour, int y0, int rows, std::size_t rowBytes,
              std::uint8_t* out) {
    for (int r = 0; r < rows; ++r, out += rowBytes) {
        const std::uint8_t* in = source.Row(y0 + r);
        if (!colour) {
            std::memcpy(out, in, rowBytes);
            continue;
        }
        for (int x = 0; x < source.Width(); ++x, in += 3) {
            out[3 * x] = in[2];
            out[3 * x + 1] = in[1];
            out[3 * x + 2] = in[0];
        }
    }
}

} // namespace

TOutputBuffer EncodeTiff(const TBitmap& picture, const TPictureMetadata* blocks) {
    TBitmap scratch;
    const bool colour = !IsPaletteFormat(picture.PixelFormat());
    const TBitmap& source = colour ? As24Bit(picture, scratch) : picture;
    const TPaletteChoice choice =
        colour ? TPaletteChoice{PHOTOMETRIC_RGB, 8, {}} : ChoosePalette(picture);
    const int width = source.Width(), height = source.Height();
    const std::uint16_t samples = colour ? 3 : 1;
    const std::size_t rowBytes = (std::size_t(width) * samples * choice.bits + 7) / 8;
    // Strips of about 256 KiB: few enough calls, and Deflate's window is long filled.
    const int rowsPerStrip =
        int(std::clamp<std::size_t>((std::size_t(256) << 10) / rowBytes, 1, std::size_t(height)));

    // The camera data goes first in the file, laid out where its offsets point; libtiff
    // puts its header over the head's and appends the strips and directory after it.
    // A picture without EXIF takes no pass through exiv2.
    const TTiffExif camera =
        blocks && !blocks->Exif.empty() ? TiffExifOf(blocks->Exif) : TTiffExif{};
    // Deflate leaves a photo at about two thirds of its bytes.
    TOutputBuffer out(rowBytes * std::size_t(height) * 3 / 4 + camera.Head.size() + 65536);
    out.Append(camera.Head.data(), camera.Head.size());
    TErrorState err;
    TMemoryFile file;
    file.out = &out;
    ExpectRows(height);
    {
        // Little-endian whatever the machine, as the camera data was laid out.
        const TTiffPointer tif = OpenMemory(file, "wl", err);
        const auto failed = [&err]() {
            throw EInvalidGraphic(
                TFailure::NotEncoded,
                {.Format = "TIFF", .Detail = err.message[0] ? err.message : "write error"});
        };
        if (!tif) failed();
        TIFF* t = tif.get();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, choice.bits);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, choice.photometric);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        // Differences need whole-byte samples.
        if (choice.bits == 8) TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(rowsPerStrip));
        const int orientation = blocks && blocks->Orientation >= 1 && blocks->Orientation <= 8
                                    ? blocks->Orientation
                                    : 1;
        TIFFSetField(t, TIFFTAG_ORIENTATION, std::uint16_t(orientation));
        const std::string software = SoftwareName();
        TIFFSetField(t, TIFFTAG_SOFTWARE, software.c_str());
        std::vector<std::uint16_t> map[3];
        if (choice.photometric == PHOTOMETRIC_PALETTE) {
            for (auto& m : map)
                m.resize(choice.palette.size());
            for (std::size_t i = 0; i < choice.palette.size(); ++i) {
                map[0][i] = std::uint16_t(choice.palette[i].Red * 257);
                map[1][i] = std::uint16_t(choice.palette[i].Green * 257);
                map[2][i] = std::uint16_t(choice.palette[i].Blue * 257);
            }
            TIFFSetField(t, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
        }
        if (blocks) {
            // A colour profile must describe the samples written.
            const char* space = colour ? "RGB " : "GRAY";
            if (blocks->Icc.size() > 20 && (choice.photometric == PHOTOMETRIC_PALETTE ||
                                            std::memcmp(blocks->Icc.data() + 16, space, 4) == 0))
                TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(blocks->Icc.size()),
                             blocks->Icc.data());
            if (!blocks->Xmp.empty())
                TIFFSetField(t, TIFFTAG_XMLPACKET, std::uint32_t(blocks->Xmp.size()),
                             blocks->Xmp.data());
            if (!blocks->Iptc.empty())
                TIFFSetField(t, TIFFTAG_RICHTIFFIPTC, std::uint32_t(blocks->Iptc.size()),
                             blocks->Iptc.data());
        }
        for (const auto& [tag, text] : camera.Texts)
            TIFFSetField(t, tag, text.c_str());
        if (camera.XResolution > 0 && camera.YResolution > 0) {
            TIFFSetField(t, TIFFTAG_XRESOLUTION, camera.XResolution);
            TIFFSetField(t, TIFFTAG_YRESOLUTION, camera.YResolution);
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, camera.ResolutionUnit);
        }
        if (camera.ExifDirectory)
            TIFFSetField(t, TIFFTAG_EXIFIFD, std::uint64_t(camera.ExifDirectory));
        if (camera.GpsDirectory)
            TIFFSetField(t, TIFFTAG_GPSIFD, std::uint64_t(camera.GpsDirectory));
        TPixelMemory strip(rowBytes * std::size_t(rowsPerStrip), false);
        for (int y0 = 0; y0 < height; y0 += rowsPerStrip) {
            if (StopRequested()) throw ECancelled();
            const int rows = std::min(rowsPerStrip, height - y0);
            FileRows(source, colour, y0, rows, rowBytes, strip.Data());
            if (TIFFWriteEncodedStrip(t, tstrip_t(y0 / rowsPerStrip), strip.Data(),
                                      tmsize_t(rowBytes * std::size_t(rows))) < 0)
                failed();
            RowsFinished(rows);
        }
        if (!TIFFWriteDirectory(t)) failed();
    }
    return out;
}

} // namespace tavrix::codecs
