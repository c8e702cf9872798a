#pragma once
// Skin pictures and the block copies they are drawn with: unscaled, stretched,
// tiled, and the nine-part drawing that keeps an element's borders crisp at any size.
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "skin/Streams.h"

#include <array>
#include <cstdint>

namespace tavrix {

// A block of ADest's size from the top-left corner of ASource; ASource's own size
// is not used.
void BlitUnscaled(TCanvas& dest, const TCanvas& source, const TRect& aDest, const TRect& aSource);
// ASource scaled into ADest by replicating or dropping pixels.
void BlitStretched(TCanvas& dest, const TCanvas& source, const TRect& aDest, const TRect& aSource);
// ASource repeated from ADest's top-left corner, nothing drawn outside ADest.
void BlitTiled(TCanvas& dest, const TCanvas& source, const TRect& aDest, const TRect& aSource);
// Mode 0 stretches, mode 1 tiles, any other mode draws nothing.
void BlitByMode(TCanvas& dest, const TCanvas& source, const TRect& aDest, int mode,
                const TRect& aSource);

// a / b rounded up; 0 when a <= 0 or b == 0.
int DivRoundUp(int a, int b);
// Margins are passed as a TRect holding the left, top, right and bottom widths.
TRect ApplyMargins(const TRect& r, const TRect& margins);
// Corners 0, 2, 6, 7; edges 1 (left), 3 (top), 4 (bottom), 5 (right); centre 8.
std::array<TRect, 9> SplitNinePieces(const TRect& r, const TRect& margins);
TRect CenterRectIn(const TRect& r, int width, int height);

class TMyCustomBitmap : public TBitmap {
public:
    using TBitmap::TBitmap;
    virtual ~TMyCustomBitmap() = default;

    // 0 stretches, 1 tiles; any other value draws nothing.
    std::uint8_t DrawMode = 0;

    TRect PictureRect() const { return Rect(0, 0, Width(), Height()); }

    virtual void DrawMargins(TCanvas& canvas, const TRect& dest, const TRect& margins);
    // Corners copied unscaled, edges and centre drawn by DrawMode.
    virtual void DrawPartMargins(TCanvas& canvas, const TRect& dest, const TRect& source,
                                 const TRect& margins);
    virtual void DrawPart(TCanvas& canvas, const TRect& dest, const TRect& source);
    virtual void DrawWhole(TCanvas& canvas, const TRect& dest);
    virtual void DrawAt(TCanvas& canvas, int x, int y);

    // The picture as a BMP file; on failure the bitmap keeps what it had.
    void LoadFromStream(TStream& stream);
};

namespace detail {
struct TDoubleBufferBitmap {
    TBitmap buffer;
};
} // namespace detail

// A canvas over an off-screen bitmap of fixed size whose content starts undefined.
class TMyDoubleBuffer : private detail::TDoubleBufferBitmap, public TCanvas {
public:
    TMyDoubleBuffer(int width, int height);
    int Width() const { return width; }
    int Height() const { return height; }

private:
    int width;
    int height;
};

// A picture in the 24-bit uncompressed BMP layout the skin packages carry: file
// header, 40-byte information header (larger ones are skipped), rows bottom-up or
// top-down. Reads exactly the image size the header states. Anything else gives
// "Bitmap image is not valid"; data that stops short gives the stream's read error.
TBitmap ReadBmp24(TStream& stream);
// Always bottom-up, 24 bits, no colour table, image size filled in.
void WriteBmp24(TStream& stream, const TBitmap& picture);

} // namespace tavrix
