#include "TskBmp.h"

#include "platform/Errors.h"
#include "platform/Parallel.h"
#include "platform/PixelRows.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tavrix {

TskBmp::~TskBmp() = default;

void TskBmp::Allocate(int width, int height) {
    CheckBitmapSize(width, height);
    Width = width;
    Height = height;
    ImageSize = RowStride() * Height;
    Header = {};
    Header.biWidth = Width;
    Header.biHeight = -Height;
    Info.bmiHeader = Header;
    Handle = TPixelMemory(std::size_t(ImageSize), false);
    Bits = Handle.Data();
}

std::unique_ptr<TskBmp> TskBmp::CreateFromBitmap(const TBitmap& source) {
    std::unique_ptr<TskBmp> bmp(new TskBmp);
    bmp->Allocate(source.Width(), source.Height());
    for (int y = 0; y < bmp->Height; ++y) {
        std::uint8_t* row = bmp->RowPointer(y);
        ReadRow24(source, y, 0, bmp->Width, row);
        // Padding is zeroed so that the working bitmap never carries stale memory.
        std::memset(row + 3 * std::size_t(bmp->Width), 0, std::size_t(bmp->Width % 4));
    }
    return bmp;
}

std::unique_ptr<TskBmp> TskBmp::CreateOver(TBitmap& picture) {
    if (picture.PixelFormat() != pf24bit ||
        picture.RowStride() != 3 * picture.Width() + picture.Width() % 4)
        throw std::invalid_argument("A working bitmap lies only over 24-bit rows");
    std::unique_ptr<TskBmp> bmp(new TskBmp);
    bmp->Width = picture.Width();
    bmp->Height = picture.Height();
    bmp->ImageSize = bmp->RowStride() * bmp->Height;
    bmp->Header.biWidth = bmp->Width;
    bmp->Header.biHeight = -bmp->Height;
    bmp->Info.bmiHeader = bmp->Header;
    bmp->Bits = picture.Row(0);
    return bmp;
}

std::unique_ptr<TskBmp> TskBmp::CreateCopy(const TskBmp& source) {
    std::unique_ptr<TskBmp> bmp(new TskBmp);
    bmp->Allocate(source.Width, source.Height);
    if (bmp->ImageSize) std::memcpy(bmp->Bits, source.Bits, std::size_t(bmp->ImageSize));
    return bmp;
}

void TskBmp::ReadRow(int y, std::uint8_t* buffer) const {
    std::memcpy(buffer, RowPointer(y), 3 * std::size_t(Width));
}

void TskBmp::WriteRow(int y, const std::uint8_t* buffer) {
    std::memcpy(RowPointer(y), buffer, 3 * std::size_t(Width));
}

void TskBmp::DrawTo(TCanvas& canvas, int x, int y) const {
    TBitmap& target = canvas.Bitmap();
    const TRect area = IntersectRect(Bounds(x, y, Width, Height), canvas.ClipRect());
    if (area.IsEmpty()) return;
    std::unique_ptr<TPaletteMatcher> matcher;
    if (IsPaletteFormat(target.PixelFormat()))
        matcher = std::make_unique<TPaletteMatcher>(target.Palette());
    for (int ty = area.Top; ty < area.Bottom; ++ty)
        WriteRow24(target, ty, area.Left, area.Width(),
                   RowPointer(ty - y) + 3 * std::size_t(area.Left - x), matcher.get());
}

void TskBmp::Invert() {
    // 255 - v is the complement of the byte and always in range, so the clamp of the
    // row-buffer pass never changes a value and no row needs a buffer: each row is
    // complemented where it lies, a loop the compiler turns into wide vector code.
    ForEachBand(Height, DefaultBandRows, [this](int y0, int y1) {
        // A local, because the byte stores could otherwise alias a captured size.
        const std::size_t rowBytes = 3 * std::size_t(Width);
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* p = RowPointer(y);
            for (std::size_t i = 0; i < rowBytes; ++i)
                p[i] = std::uint8_t(~p[i]);
        }
    });
}

} // namespace tavrix
