// GIF through giflib, which reports errors by return codes.
//
// Reading: the first image of the file becomes the picture, placed on the logical
// screen, which reaches exactly as far right and down as the image does (a careless
// writer's too small screen grows, a huge one is cut).
// The picture is pf8bit with the image's colour table; the transparent colour and
// the screen around a smaller image are white (the same rule as PNG, Codecs.h).
//
// Writing: a palette picture is written with its own palette; a true-colour picture
// with the fixed 216-colour web palette (index 36 r + 6 g + b over the levels 0, 51,
// ..., 255; the table padded with black to 256 entries), each pixel its nearest
// palette colour, no dithering, 8 bits per pixel, one image.
#include "Codecs.h"
#include "platform/Errors.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>
#include <memory>
#include <string>

namespace tavrix::codecs {

namespace {

// Pixels of margin a picture may have however small its image.
constexpr std::int64_t MaxGifMargin = std::int64_t(1) << 20;

[[noreturn]] void Invalid(TFailure failure, const std::string& why = {}) {
    throw EInvalidGraphic(failure, {.Format = "GIF", .Detail = why});
}

[[noreturn]] void Invalid(const std::string& why) {
    Invalid(TFailure::Damaged, why);
}

[[noreturn]] void InvalidCode(int code) {
    // The bytes come from memory: a read fails only where they run out.
    if (code == D_GIF_ERR_READ_FAILED) Invalid(TFailure::EndsEarly);
    const char* text = GifErrorString(code);
    Invalid(text ? text : "unknown error");
}

struct TMemoryInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

extern "C" int GifReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
    auto* in = static_cast<TMemoryInput*>(gif->UserData);
    const std::size_t n = std::min(std::size_t(std::max(count, 0)), in->size - in->at);
    std::memcpy(out, in->data + in->at, n);
    in->at += n;
    return int(n);
}

struct TCloseReader {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

struct TOutput {
    std::vector<std::uint8_t> bytes;
    bool failed = false;
};

extern "C" int GifWriteToMemory(GifFileType* gif, const GifByteType* data, int count) {
    auto* out = static_cast<TOutput*>(gif->UserData);
    try {
        out->bytes.insert(out->bytes.end(), data, data + count);
    } catch (...) {
        out->failed = true; // giflib is C: report the failure by its return value
        return 0;
    }
    return count;
}

struct TCloseWriter {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

struct TFreeMap {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// Reads the records before the first image, up to and including its descriptor.
// Returns the transparent index of the last graphics control block, or -1.
int ReadUpToFirstImage(GifFileType* gif) {
    int transparent = -1;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) InvalidCode(gif->Error);
        if (record == TERMINATE_RECORD_TYPE) Invalid(TFailure::NoImage);
        if (record == IMAGE_DESC_RECORD_TYPE) break;
        if (record != EXTENSION_RECORD_TYPE) Invalid("unknown record");
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) InvalidCode(gif->Error);
        if (code == GRAPHICS_EXT_FUNC_CODE && block) {
            GraphicsControlBlock control;
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparent = control.TransparentColor;
        }
        while (block) {
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) InvalidCode(gif->Error);
        }
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR) InvalidCode(gif->Error);
    return transparent;
}

// The image's own colour table, else the screen's, else greys; the transparent
// colour shows as white.
TPalette ImagePalette(const GifFileType& gif, int transparent) {
    const ColorMapObject* map = gif.Image.ColorMap ? gif.Image.ColorMap : gif.SColorMap;
    TPalette palette;
    if (map) {
        for (int i = 0; i < map->ColorCount; ++i)
            palette.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    } else {
        palette = GreyPalette(); // no table at all: the format leaves it to the reader
    }
    if (transparent >= 0 && transparent < int(palette.size()))
        palette[std::size_t(transparent)] = {255, 255, 255};
    return palette;
}

// Reads the image's rows into the picture with its top left corner at (left, top);
// returns the highest index any pixel uses.
unsigned ReadImageRows(GifFileType* gif, TBitmap& picture, int left, int top) {
    const GifImageDesc& image = gif->Image;
    // Interlaced images arrive as every 8th row from 0, every 8th from 4, every 4th
    // from 2, then every 2nd from 1.
    static constexpr int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    const int passes = image.Interlace ? 4 : 1;
    ExpectRows(image.Height);
    unsigned highest = 0;
    for (int pass = 0; pass < passes; ++pass) {
        const int first = image.Interlace ? start[pass] : 0,
                  every = image.Interlace ? step[pass] : 1;
        for (int y = first; y < image.Height; y += every) {
            CheckCancelled();
            std::uint8_t* row = picture.Row(top + y) + left;
            if (DGifGetLine(gif, row, image.Width) == GIF_ERROR) InvalidCode(gif->Error);
            highest = std::max(highest, unsigned(*std::max_element(row, row + image.Width)));
            RowsFinished(1);
        }
    }
    return highest;
}

// A full table without white: only a true-colour picture can show the margin left
// of and above the image.
void WhitenMarginIn24Bits(TBitmap& picture, int left, int top) {
    picture.SetPixelFormat(pf24bit);
    for (int y = 0; y < picture.Height(); ++y) {
        std::uint8_t* row = picture.Row(y);
        const int width = y < top ? picture.Width() : left;
        std::memset(row, 255, 3 * std::size_t(width));
    }
}

} // namespace

TBitmap DecodeGif(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 6 || (std::memcmp(bytes.data(), "GIF87a", 6) != 0 &&
                             std::memcmp(bytes.data(), "GIF89a", 6) != 0))
        Invalid(TFailure::NotOfFormat, "wrong signature");
    TMemoryInput input{bytes.data(), bytes.size()};
    int error = 0;
    std::unique_ptr<GifFileType, TCloseReader> gif(DGifOpen(&input, GifReadFromMemory, &error));
    if (!gif) InvalidCode(error);
    const int transparent = ReadUpToFirstImage(gif.get());

    const GifImageDesc& image = gif->Image;
    if (image.Width <= 0 || image.Height <= 0 || image.Left < 0 || image.Top < 0)
        Invalid("bad image size");
    // The picture is the screen as far as the image reaches: a screen declared far
    // larger than anything the file draws would cost memory for nothing but white.
    // The margin left and above the image is kept unless it would be most of a big
    // picture; then the image alone is the picture.
    const std::int64_t imageArea = std::int64_t(image.Width) * image.Height;
    std::int64_t left = image.Left, top = image.Top;
    if ((left + image.Width) * (top + image.Height) > std::max(4 * imageArea, MaxGifMargin))
        left = top = 0;
    const std::int64_t screenWidth = left + image.Width, screenHeight = top + image.Height;
    CheckBitmapSize(screenWidth, screenHeight);

    TPalette palette = ImagePalette(*gif, transparent);
    const int colours = int(palette.size());
    // The screen around a smaller image needs a white entry.
    const bool covered = left == 0 && top == 0;
    int white = -1;
    if (!covered) {
        const auto found = std::find(palette.begin(), palette.end(), TPaletteEntry{255, 255, 255});
        if (found != palette.end()) {
            white = int(found - palette.begin());
        } else if (palette.size() < 256) {
            white = int(palette.size());
            palette.push_back({255, 255, 255});
        }
    }

    TBitmap picture(int(screenWidth), int(screenHeight), pf8bit);
    picture.SetPalette(palette);
    if (white > 0) // rows start as index 0
        for (int y = 0; y < picture.Height(); ++y)
            std::memset(picture.Row(y), white, std::size_t(picture.Width()));
    if (int(ReadImageRows(gif.get(), picture, int(left), int(top))) >= colours)
        Invalid(TFailure::MissingColour);
    if (!covered && white < 0) WhitenMarginIn24Bits(picture, int(left), int(top));
    return picture;
}

std::vector<std::uint8_t> EncodeGif(const TBitmap& picture) {
    const int width = picture.Width(), height = picture.Height();
    const TPixelFormat format = picture.PixelFormat();
    TPalette palette;
    std::vector<std::uint8_t> indexes(std::size_t(width) * std::size_t(height));
    if (IsPaletteFormat(format)) {
        palette = PaletteToWrite(picture);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = picture.Row(y);
            std::uint8_t* out = indexes.data() + std::size_t(y) * std::size_t(width);
            if (format == pf8bit)
                std::memcpy(out, row, std::size_t(width));
            else if (format == pf4bit)
                for (int x = 0; x < width; ++x)
                    out[x] = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
            else
                for (int x = 0; x < width; ++x)
                    out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        }
    } else {
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    palette.push_back(
                        {std::uint8_t(51 * r), std::uint8_t(51 * g), std::uint8_t(51 * b)});
        // The cube's nearest colour is the nearest level in each channel on its own.
        std::uint8_t level[256];
        for (int v = 0; v < 256; ++v)
            level[v] = std::uint8_t((v + 25) / 51);
        TBitmap scratch;
        const TBitmap& source = As24Bit(picture, scratch);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in = source.Row(y);
            std::uint8_t* out = indexes.data() + std::size_t(y) * std::size_t(width);
            for (int x = 0; x < width; ++x, in += 3)
                out[x] = std::uint8_t(36 * level[in[2]] + 6 * level[in[1]] + level[in[0]]);
        }
    }
    const int bits = IsPaletteFormat(format) ? std::max(GifBitSize(int(palette.size())), 1) : 8;
    palette.resize(std::size_t(1) << bits, TPaletteEntry{});

    std::unique_ptr<ColorMapObject, TFreeMap> map(GifMakeMapObject(1 << bits, nullptr));
    if (!map) throw EOutOfResources(TFailure::NoMemoryToWrite, {.Format = "GIF"});
    for (std::size_t i = 0; i < palette.size(); ++i)
        map->Colors[i] = {palette[i].Red, palette[i].Green, palette[i].Blue};

    TOutput output;
    int error = 0;
    std::unique_ptr<GifFileType, TCloseWriter> gif(EGifOpen(&output, GifWriteToMemory, &error));
    auto check = [&](int result) {
        if (result == GIF_ERROR) {
            if (output.failed) throw EOutOfResources(TFailure::NoMemoryToWrite, {.Format = "GIF"});
            const char* text = GifErrorString(gif ? gif->Error : error);
            throw EInvalidGraphic(TFailure::NotEncoded,
                                  {.Format = "GIF", .Detail = text ? text : "unknown error"});
        }
    };
    check(gif ? GIF_OK : GIF_ERROR);
    check(EGifPutScreenDesc(gif.get(), width, height, bits, 0, map.get()));
    check(EGifPutImageDesc(gif.get(), 0, 0, width, height, false, nullptr));
    // The compressor carries on from one call to the next, so a band at a time gives
    // the same bytes as the whole picture at once.
    ExpectRows(height);
    for (int y0 = 0; y0 < height; y0 += DefaultBandRows) {
        CheckCancelled();
        const int rows = std::min(DefaultBandRows, height - y0);
        check(EGifPutLine(gif.get(), indexes.data() + std::size_t(y0) * std::size_t(width),
                          width * rows));
        RowsFinished(rows);
    }
    // Closing writes the trailer; a failure there must still be seen.
    GifFileType* raw = gif.release();
    if (EGifCloseFile(raw, &error) == GIF_ERROR) {
        const char* text = GifErrorString(error);
        throw EInvalidGraphic(TFailure::NotEncoded,
                              {.Format = "GIF", .Detail = text ? text : "unknown error"});
    }
    return std::move(output.bytes);
}

} // namespace tavrix::codecs
