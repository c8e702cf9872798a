#pragma once
#include "PixelMath.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Color.h"
#include "platform/PixelMemory.h"

#include <cstdint>
#include <memory>

namespace tavrix {

// The header that describes the working bitmap's rows: 24 bits, uncompressed,
// a negative height because the rows are stored from the top down.
struct TBitmapInfoHeader {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 24;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

struct TBitmapInfo {
    TBitmapInfoHeader bmiHeader;
    std::uint32_t bmiColors[1] = {0};
};

// A short-lived 24-bit working copy of a picture: blue, green, red bytes, rows from
// the top, each row padded to four bytes. Effects reach the pixels through plain
// memory; the accessors check no coordinates, callers keep them inside.
class TskBmp {
public:
    virtual ~TskBmp();

    static std::unique_ptr<TskBmp> CreateFromBitmap(const TBitmap& source);
    static std::unique_ptr<TskBmp> CreateCopy(const TskBmp& source);
    // A working bitmap over a 24-bit picture's own rows, which are laid out the same
    // way: the effect changes the picture and nothing is copied. The picture keeps
    // its size and memory while the working bitmap lives.
    static std::unique_ptr<TskBmp> CreateOver(TBitmap& picture);

    int RowStride() const { return 3 * Width + Width % 4; }

    // Pixel value: blue in bits 0-7, green in 8-15, red in 16-23 (not a TColor).
    std::uint32_t ReadPixel(int x, int y) const {
        const std::uint8_t* p = Bits + std::size_t(y) * RowStride() + 3 * std::size_t(x);
        return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
    }
    void WritePixel(int x, int y, std::uint32_t value) {
        std::uint8_t* p = Bits + std::size_t(y) * RowStride() + 3 * std::size_t(x);
        p[0] = std::uint8_t(value);
        p[1] = std::uint8_t(value >> 8);
        p[2] = std::uint8_t(value >> 16);
    }
    void ReadRow(int y, std::uint8_t* buffer) const;
    void WriteRow(int y, const std::uint8_t* buffer);
    std::uint8_t* RowPointer(int y) { return Bits + std::size_t(y) * RowStride(); }
    const std::uint8_t* RowPointer(int y) const { return Bits + std::size_t(y) * RowStride(); }

    // Writes the whole image onto the canvas with its top-left corner at (x, y),
    // converted into the canvas bitmap's own pixel format.
    void DrawTo(TCanvas& canvas, int x, int y) const;

    void Invert();

    // Colour effects (ColourEffects.cpp, Grayscale.cpp): each pixel from its own old value.
    void Sepia();
    void Grayscale();
    // Moves each channel by a draw of the program's generator in -(a div 2)..a-1-(a div 2).
    void AddNoise(int amplitude);
    // Mixes every pixel whose mask pixel is not pure white with the colour, weight w
    // for the colour and 1 - w for the pixel; the mask may be this bitmap itself.
    void MixWithColor(const TskBmp& mask, TColor color, double weight);

    // Spatial effects (SpatialEffects.cpp): a pixel's new value comes from other pixels.
    void Mosaic(int blockSize);
    // Puts the picture upside down into destination, row by row from the top; with
    // this bitmap as destination the top half is mirrored onto the bottom half.
    void MirrorInto(TskBmp& destination) const;
    void Wave(int p, int q, int amplitude);
    // Every pixel whose mask pixel is not pure white becomes the mean of the four
    // pixels at diagonal distance d, read in place; the mask may be this bitmap.
    void DiagonalBlend(const TskBmp& mask, int distance);

    TPixelMemory Handle;
    int Width = 0;
    int Height = 0;
    int ImageSize = 0;
    std::uint8_t* Bits = nullptr;
    TBitmapInfoHeader Header;
    TBitmapInfo Info;

protected:
    TskBmp() = default;
    void Allocate(int width, int height);
};

} // namespace tavrix
