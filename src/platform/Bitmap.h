#pragma once
#include "Color.h"
#include "PixelMemory.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tavrix {

class TCanvas;

enum TPixelFormat { pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

int BitsPerPixel(TPixelFormat format);
bool IsPaletteFormat(TPixelFormat format);

struct TPaletteEntry {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};
using TPalette = std::vector<TPaletteEntry>;

// The palette a bitmap of a palette format gets when it has none of its own:
// pf1bit black and white; pf4bit the sixteen classic VGA colours; pf8bit the
// 216-colour web cube (index = 36 r + 6 g + b over the levels 0, 51, ..., 255)
// followed by the 40 greys 6, 12, ... that the cube does not hold.
const TPalette& DefaultPalette(TPixelFormat format);

// Largest side and largest pixel count a bitmap may have: 2^28 pixels is a 200 MP
// panorama with room to spare (768 MiB at 24 bits), yet small enough that a lying
// file header cannot make us allocate without bound.
inline constexpr int MaxBitmapSide = 65535;
inline constexpr std::int64_t MaxBitmapPixels = std::int64_t(1) << 28;
// From this many pixels on, a bitmap is made only when the machine has the memory
// for it: a refusal then is a clear message rather than the system killing us.
inline constexpr std::int64_t CheckedBitmapPixels = std::int64_t(1) << 24;
// Throws EOutOfResources when a bitmap of this size may not be made: a side or the
// pixel count over the limits, or, for a large one, more memory than the machine
// has available for its 24-bit pixels.
void CheckBitmapSize(std::int64_t width, std::int64_t height);
// The memory the system could give us now without swapping (MemAvailable in
// /proc/meminfo), in bytes; nothing when it does not say.
std::optional<std::int64_t> AvailableMemory();
// Makes AvailableMemory answer bytes instead of asking the system (tests); nothing
// gives the question back to the system.
void SetAvailableMemory(std::optional<std::int64_t> bytes);

// The device-independent bitmap the program holds its pictures in. Rows are stored
// top row first, each padded to four bytes; a palette format keeps its palette.
// Copies are deep and independent.
class TBitmap {
public:
    TBitmap();
    TBitmap(int width, int height, TPixelFormat format = pf24bit);
    // A bitmap whose pixels and row padding are left for the caller to write: for
    // readers that fill every row, so that a large block the pixel pool hands back
    // is not cleared before the file has shown that it holds the picture.
    static TBitmap Unfilled(int width, int height, TPixelFormat format);
    ~TBitmap();
    TBitmap(const TBitmap& other);
    TBitmap& operator=(const TBitmap& other);
    TBitmap(TBitmap&& other) noexcept;
    TBitmap& operator=(TBitmap&& other) noexcept;

    int Width() const { return width; }
    int Height() const { return height; }
    bool Empty() const { return width == 0 || height == 0; }
    // Changing the size keeps the pixels that stay inside; new pixels are black.
    void SetWidth(int value) { SetSize(value, height); }
    void SetHeight(int value) { SetSize(width, value); }
    void SetSize(int newWidth, int newHeight);

    TPixelFormat PixelFormat() const { return format; }
    // Converts the pixels: into pf15bit/pf16bit/pf24bit/pf32bit exactly (as far as
    // the target holds the colour), into a palette format by the nearest colour of
    // the palette the bitmap keeps (its own if it fits, else DefaultPalette).
    void SetPixelFormat(TPixelFormat value);

    const TPalette& Palette() const { return palette; }
    // Sets the palette of a palette-format bitmap without touching the pixel indexes.
    void SetPalette(TPalette value);

    int RowStride() const { return stride; }
    std::uint8_t* ScanLine(int y);
    const std::uint8_t* ScanLine(int y) const;
    // Row y without the bounds check, for loops that already keep 0 <= y < Height.
    std::uint8_t* Row(int y) { return bits.Data() + std::size_t(y) * std::size_t(stride); }
    const std::uint8_t* Row(int y) const {
        return bits.Data() + std::size_t(y) * std::size_t(stride);
    }

    // Makes this bitmap an independent copy of source: size, format, palette, pixels.
    void Assign(const TBitmap& source);
    // Swaps the whole content with other; canvases stay with their bitmaps.
    void Swap(TBitmap& other) noexcept;

    // The canvas that draws on this bitmap; it lives as long as the bitmap.
    TCanvas& Canvas();

    // The colour of one pixel as a TColor (for tests and the odd single pixel).
    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

private:
    int width = 0;
    int height = 0;
    int stride = 0;
    TPixelFormat format = pf24bit;
    TPalette palette;
    TPixelMemory bits;
    std::unique_ptr<TCanvas> canvas;
};

} // namespace tavrix
