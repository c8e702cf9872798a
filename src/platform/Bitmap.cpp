/*
 * Holds a picture in memory as rows padded to four bytes, together with the palette of the indexed
 * formats, and moves it between sizes and pixel formats. New dimensions pass CheckBitmapSize
 * before memory is taken, so a refused size throws while the bitmap is still as it was. Operations
 * that rebuild the pixels prepare the new block or a whole second bitmap first and put it in place
 * last. Format changes and single pixels go through 24-bit BGR rows, with a palette matcher
 * choosing the index when the target is indexed.
 */
#include "Bitmap.h"

#include "Canvas.h"
#include "Errors.h"
#include "PixelRows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

namespace tavrix {

int BitsPerPixel(TPixelFormat format) {
    switch (format) {
    case pf1bit:
        return 1;
    case pf4bit:
        return 4;
    case pf8bit:
        return 8;
    case pf15bit:
    // Fifteen-bit pixels still occupy two whole bytes.
    case pf16bit:
        return 16;
    case pf24bit:
        return 24;
    case pf32bit:
        return 32;
    }
    return 24;
}

bool IsPaletteFormat(TPixelFormat format) {
    return format == pf1bit || format == pf4bit || format == pf8bit;
}

namespace {

TPalette MakeVgaPalette() {
    static constexpr std::array<std::array<std::uint8_t, 3>, 16> vga = {{
        {0, 0, 0},
        {128, 0, 0},
        {0, 128, 0},
        {128, 128, 0},
        {0, 0, 128},
        {128, 0, 128},
        {0, 128, 128},
        {192, 192, 192},
        {128, 128, 128},
        {255, 0, 0},
        {0, 255, 0},
        {255, 255, 0},
        {0, 0, 255},
        {255, 0, 255},
        {0, 255, 255},
        {255, 255, 255},
    }};
    TPalette p;
    for (const auto& c : vga)
        p.push_back({c[0], c[1], c[2]});
    return p;
}

// A 6×6×6 colour cube in steps of 51 gives 216 entries. The other 40 are greys in steps of 6,
// leaving out 102 and 204 because the cube already has them; the last grey is 252, so the level
// never exceeds a byte.
TPalette MakeWebPalette() {
    TPalette p;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                p.push_back({std::uint8_t(r * 51), std::uint8_t(g * 51), std::uint8_t(b * 51)});
    for (int level = 6; p.size() < 256; level += 6)
        if (level % 51 != 0)
            p.push_back({std::uint8_t(level), std::uint8_t(level), std::uint8_t(level)});
    return p;
}

// Rounds the row's bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) /
// 32 is 4 words, so 16 bytes of which one is padding. The product is taken in 64 bits so that a
// wide row cannot overflow it.
int StrideOf(int width, TPixelFormat format) {
    return int((std::int64_t(width) * BitsPerPixel(format) + 31) / 32 * 4);
}

} // namespace

// The tables are built on the first call and live until the program ends, so the reference stays
// valid. Formats without a palette get an empty one.
const TPalette& DefaultPalette(TPixelFormat format) {
    static const TPalette mono = {{0, 0, 0}, {255, 255, 255}};
    static const TPalette vga = MakeVgaPalette();
    static const TPalette web = MakeWebPalette();
    static const TPalette none;
    switch (format) {
    case pf1bit:
        return mono;
    case pf4bit:
        return vga;
    case pf8bit:
        return web;
    default:
        return none;
    }
}

namespace {

// Guards availableGiven, which overrides the system's own figure while it holds a value.
std::mutex availableLock;
std::optional<std::int64_t> availableGiven;

// 268435456 as 268 435 456: long counts read more easily in groups.
std::string Grouped(std::int64_t n) {
    // Works from the right, so an insertion never shifts the positions still to come; stopping at
    // 0 keeps a space from leading the number.
    std::string digits = std::to_string(n);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(std::size_t(at), " ");
    return digits;
}

} // namespace

std::optional<std::int64_t> AvailableMemory() {
    {
        const std::lock_guard guard(availableLock);
        if (availableGiven) return availableGiven;
    }
    // Each turn reads a name and a number, then getline drops the unit. If the file cannot be
    // opened, or a line does not fit that shape before the wanted one is found, the loop ends and
    // the answer is nullopt, which CheckBitmapSize takes as no memory limit.
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::int64_t kib = 0;
    std::string unit;
    while (meminfo >> key >> kib) {
        std::getline(meminfo, unit);
        if (key == "MemAvailable:") return kib * 1024;
    }
    return std::nullopt;
}

// Passing nullopt removes the override and goes back to the system's figure.
void SetAvailableMemory(std::optional<std::int64_t> bytes) {
    const std::lock_guard guard(availableLock);
    availableGiven = bytes;
}

void CheckBitmapSize(std::int64_t width, std::int64_t height) {
    std::int64_t largest = MaxBitmapPixels;
    // The sides are tested first, so the product is formed only from values already within
    // MaxBitmapSide. Zero sides are accepted.
    bool refused = width < 0 || height < 0 || width > MaxBitmapSide || height > MaxBitmapSide ||
                   width * height > MaxBitmapPixels;
    // Smaller pictures skip this test and so do not pay for reading the memory figure. With 300
    // 000 000 bytes available the message names at most 100 000 000 pixels.
    if (!refused && width * height >= CheckedBitmapPixels) {
        // Three bytes a pixel: the most any format we hold needs.
        if (const auto available = AvailableMemory();
            available && *available < 3 * width * height) {
            refused = true;
            largest = std::min(largest, *available / 3);
        }
    }
    if (refused)
        throw EOutOfResources(TFailure::PictureTooLarge,
                              {.Size = std::to_string(width) + " × " + std::to_string(height),
                               .Largest = Grouped(largest)});
}

TBitmap::TBitmap() = default;

// The format must be set before SetSize, which derives the stride from it.
TBitmap::TBitmap(int w, int h, TPixelFormat pf) : format(pf) {
    if (IsPaletteFormat(pf)) palette = DefaultPalette(pf);
    SetSize(w, h);
}

// Spares the clearing that SetSize does. The caller has to write every row, padding included,
// before the contents can be relied on.
TBitmap TBitmap::Unfilled(int w, int h, TPixelFormat pf) {
    CheckBitmapSize(w, h);
    TBitmap b;
    b.format = pf;
    if (IsPaletteFormat(pf)) b.palette = DefaultPalette(pf);
    b.width = w;
    b.height = h;
    b.stride = StrideOf(w, pf);
    b.bits = TPixelMemory(std::size_t(b.stride) * std::size_t(h), false);
    return b;
}

TBitmap::~TBitmap() = default;

TBitmap::TBitmap(const TBitmap& other) {
    Assign(other);
}

TBitmap& TBitmap::operator=(const TBitmap& other) {
    Assign(other);
    return *this;
}

// Swaps with the freshly default-constructed state, which is what the source is left with.
TBitmap::TBitmap(TBitmap&& other) noexcept {
    Swap(other);
}

// The source receives this bitmap's old pixels, which live on until it is destroyed or reassigned.
TBitmap& TBitmap::operator=(TBitmap&& other) noexcept {
    Swap(other);
    return *this;
}

// The canvas is left out because each one is constructed for a particular bitmap object and must
// stay with it.
void TBitmap::Swap(TBitmap& other) noexcept {
    std::swap(width, other.width);
    std::swap(height, other.height);
    std::swap(stride, other.stride);
    std::swap(format, other.format);
    std::swap(palette, other.palette);
    std::swap(bits, other.bits);
}

void TBitmap::Assign(const TBitmap& source) {
    if (this == &source) return;
    // Allocate first so that a failure leaves this bitmap as it was.
    TPixelMemory copy(source.bits.Size(), false);
    if (source.bits.Size()) std::memcpy(copy.Data(), source.bits.Data(), source.bits.Size());
    // Copying the palette can also throw, so it too happens before the first field changes.
    TPalette newPalette = source.palette;
    width = source.width;
    height = source.height;
    stride = source.stride;
    format = source.format;
    palette = std::move(newPalette);
    bits = std::move(copy);
}

// Keeps the top left part that both sizes share; added pixels are zero, which is black in the
// direct colour formats and entry 0 in the indexed ones.
void TBitmap::SetSize(int newWidth, int newHeight) {
    if (newWidth == width && newHeight == height) return;
    CheckBitmapSize(newWidth, newHeight);
    const int newStride = StrideOf(newWidth, format);
    TPixelMemory memory(std::size_t(newStride) * std::size_t(newHeight), true);
    const int keepRows = std::min(height, newHeight);
    const std::size_t keepBytes = std::size_t(std::min(stride, newStride));
    // Row still works with the old stride and memory here, so the fields may change only after
    // this loop.
    for (int y = 0; y < keepRows; ++y)
        std::memcpy(memory.Data() + std::size_t(y) * newStride, Row(y), keepBytes);
    width = newWidth;
    height = newHeight;
    stride = newStride;
    bits = std::move(memory);
    // Bits beyond the new width in a kept row are cleared so that a row holds
    // nothing but its own pixels and zero padding.
    if (keepRows > 0) {
        const int usedBits = newWidth * BitsPerPixel(format);
        for (int y = 0; y < keepRows; ++y) {
            std::uint8_t* row = Row(y);
            const int fullBytes = usedBits / 8;
            // For 1-bit pixels cut to a width of 10, usedBits is 10: byte 1 is masked with 0xC0 to
            // keep its top two pixels, and clearing starts at byte 2.
            if (usedBits % 8) row[fullBytes] &= std::uint8_t(0xFF00 >> (usedBits % 8));
            const int clearFrom = (usedBits + 7) / 8;
            std::memset(row + clearFrom, 0, std::size_t(stride - clearFrom));
        }
    }
}

// Only three channels pass through the row buffer, so a fourth byte of a 32-bit pixel is not
// carried over. A failure on the way leaves this bitmap untouched, since the result is swapped in
// at the end.
void TBitmap::SetPixelFormat(TPixelFormat value) {
    if (value == format) return;
    TBitmap converted;
    converted.format = value;
    // Between indexed formats the present palette is kept if it fits: 16 entries survive a change
    // from 8 to 4 bits, 17 give way to the default palette.
    if (IsPaletteFormat(value))
        converted.palette = IsPaletteFormat(format) && palette.size() <= (1u << BitsPerPixel(value))
                                ? palette
                                : DefaultPalette(value);
    converted.SetSize(width, height);
    if (!Empty()) {
        std::vector<std::uint8_t> row(std::size_t(width) * 3);
        std::unique_ptr<TPaletteMatcher> matcher;
        // One matcher serves all the rows, as the target palette does not change during the
        // conversion.
        if (IsPaletteFormat(value)) matcher = std::make_unique<TPaletteMatcher>(converted.palette);
        for (int y = 0; y < height; ++y) {
            ReadRow24(*this, y, 0, width, row.data());
            WriteRow24(converted, y, 0, width, row.data(), matcher.get());
        }
    }
    Swap(converted);
}

// Entries beyond what the format can index are dropped, such as those after the sixteenth at 4
// bits. Pixel indexes are not remapped, so the picture's colours change with the palette.
void TBitmap::SetPalette(TPalette value) {
    if (IsPaletteFormat(format) && value.size() > (1u << BitsPerPixel(format)))
        value.resize(std::size_t(1) << BitsPerPixel(format));
    palette = std::move(value);
}

std::uint8_t* TBitmap::ScanLine(int y) {
    if (y < 0 || y >= height) throw EInvalidGraphic("Scan line index out of range");
    return Row(y);
}

const std::uint8_t* TBitmap::ScanLine(int y) const {
    if (y < 0 || y >= height) throw EInvalidGraphic("Scan line index out of range");
    return Row(y);
}

// Created on first use and then kept, so later calls return the same canvas.
TCanvas& TBitmap::Canvas() {
    if (!canvas) canvas = std::make_unique<TCanvas>(*this);
    return *canvas;
}

// Outside the picture this answers black, where ScanLine throws.
TColor TBitmap::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return clBlack;
    std::uint8_t bgr[3];
    ReadRow24(*this, y, x, 1, bgr);
    return RGBColor(bgr[2], bgr[1], bgr[0]);
}

// Writes outside the picture are ignored. For indexed formats each call builds a new matcher, so
// long runs are cheaper through WriteRow24 with a shared one, as SetPixelFormat does.
void TBitmap::SetPixel(int x, int y, TColor color) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    color = ColorToRGB(color);
    const std::uint8_t bgr[3] = {std::uint8_t(GetBValue(color)), std::uint8_t(GetGValue(color)),
                                 std::uint8_t(GetRValue(color))};
    std::unique_ptr<TPaletteMatcher> matcher;
    if (IsPaletteFormat(format)) matcher = std::make_unique<TPaletteMatcher>(palette);
    WriteRow24(*this, y, x, 1, bgr, matcher.get());
}

} // namespace tavrix
