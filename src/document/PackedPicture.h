#pragma once
// A picture packed losslessly for the undo history: size, pixel format and palette
// as they were, the pixel rows compressed in bands that unpack independently.
#include "platform/Bitmap.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrix {

// Bytes in pages of their own, so that freeing them gives the memory back to the
// system at once instead of leaving it in the heap.
class TPageBytes {
public:
    TPageBytes() = default;
    explicit TPageBytes(std::size_t size);
    ~TPageBytes();
    TPageBytes(TPageBytes&& other) noexcept;
    TPageBytes& operator=(TPageBytes&& other) noexcept;
    TPageBytes(const TPageBytes&) = delete;
    TPageBytes& operator=(const TPageBytes&) = delete;

    std::uint8_t* Data() { return data; }
    const std::uint8_t* Data() const { return data; }
    std::size_t Size() const { return size; }
    bool Empty() const { return size == 0; }
    // Gives the pages beyond newSize back; the first newSize bytes stay.
    void Shrink(std::size_t newSize);

private:
    void Release();
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

struct TPackedBand {
    std::size_t Offset = 0; // into the packed bytes
    std::size_t Size = 0;
    int Rows = 0;
};

// Everything of a picture but its packed bytes, which may live in memory or in a
// file: the layout is enough to unpack bytes read back from anywhere.
struct TPackedLayout {
    int Width = 0;
    int Height = 0;
    TPixelFormat Format = pf24bit;
    TPalette Palette;
    std::vector<TPackedBand> Bands;
};

// Packs picture into layout and the returned bytes. Returns empty bytes without a
// layout when stop turns true between bands (the picture is wanted back whole).
TPageBytes PackPicture(const TBitmap& picture, TPackedLayout& layout,
                       const std::atomic<bool>* stop = nullptr);

// Rebuilds the picture from its layout and packed bytes into a new bitmap. Damaged
// bytes (each band carries a checksum of its content) throw EInvalidGraphic; the
// bitmap given is only replaced when everything unpacked.
void UnpackPicture(const TPackedLayout& layout, const std::uint8_t* packed, TBitmap& picture);

} // namespace tavrix
