/*
 * Paints skin pictures onto canvases and converts them from and to BMP data. A draw with margins
 * cuts source and destination into matching sets of nine pieces, copies the corners directly and
 * passes the rest through DrawPart, where DrawMode picks stretching or tiling. Loading parses the
 * stream into a separate bitmap, which replaces the current picture once parsing has succeeded.
 * The reader checks the header fields and the remaining stream length before it allocates the
 * picture.
 */
#include "MySkinGraphics.h"

#include "platform/Errors.h"
#include "platform/PixelRows.h"

#include <cstring>
#include <vector>

namespace tavrix {

void BlitUnscaled(TCanvas& dest, const TCanvas& source, const TRect& aDest, const TRect& aSource) {
    const int w = aDest.Width(), h = aDest.Height();
    // The extent comes from aDest, so the source block has the same size as the target and
    // CopyRect has nothing to scale.
    dest.CopyRect(aDest, source, Bounds(aSource.Left, aSource.Top, w, h));
}

void BlitStretched(TCanvas& dest, const TCanvas& source, const TRect& aDest, const TRect& aSource) {
    dest.CopyRect(aDest, source, aSource);
}

// Draws whole tiles row by row and lets the clip region trim the overhang. With 10-pixel tiles and
// a destination 25 wide, three columns cover 30 pixels and the last 5 are clipped away.
void BlitTiled(TCanvas& dest, const TCanvas& source, const TRect& aDest, const TRect& aSource) {
    if (aDest.IsEmpty() || aSource.IsEmpty()) return;
    // Restores the saved canvas state on every way out, exceptions included, so the clip
    // exclusions below do not outlast this call.
    struct Restore {
        TCanvas& canvas;
        int level;
        ~Restore() { canvas.RestoreState(level); }
    } restore{dest, dest.SaveState()};
    const int w = aSource.Width(), h = aSource.Height();
    const int columns = DivRoundUp(aDest.Width(), w);
    const int rows = DivRoundUp(aDest.Height(), h);
    // Computed in 64 bits and capped, because the rounded-up tile area can pass the int range even
    // when aDest itself fits.
    const int tiledRight =
        int(std::min<std::int64_t>(aDest.Left + std::int64_t(columns) * w, INT32_MAX));
    const int tiledBottom =
        int(std::min<std::int64_t>(aDest.Top + std::int64_t(rows) * h, INT32_MAX));
    // The last column and row of tiles hang over; cut what lies outside aDest.
    dest.ExcludeClipRect({aDest.Right, aDest.Top, tiledRight, tiledBottom});
    dest.ExcludeClipRect({aDest.Left, aDest.Bottom, tiledRight, tiledBottom});
    TRect tile{aDest.Left, aDest.Top, aDest.Left + w, aDest.Top + h};
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            BlitUnscaled(dest, source, tile, aSource);
            tile.Left += w;
            tile.Right += w;
        }
        // Back to the left edge and one tile down; the inner loop has moved Left and Right past
        // the last column.
        tile = {aDest.Left, tile.Top + h, aDest.Left + w, tile.Bottom + h};
    }
}

void BlitByMode(TCanvas& dest, const TCanvas& source, const TRect& aDest, int mode,
                const TRect& aSource) {
    if (mode == 0)
        BlitStretched(dest, source, aDest, aSource);
    else if (mode == 1)
        BlitTiled(dest, source, aDest, aSource);
}

int DivRoundUp(int a, int b) {
    if (a <= 0 || b == 0) return 0;
    // For example, 25 / 10 gives 2 with remainder 5, hence 3, while 20 / 10 stays 2.
    return a / b + (a % b != 0 ? 1 : 0);
}

// Margins are widths, not coordinates, so right and bottom are subtracted: a span of 0 to 100 with
// margins 10 and 20 becomes 10 to 80.
TRect ApplyMargins(const TRect& r, const TRect& m) {
    return {r.Left + m.Left, r.Top + m.Top, r.Right - m.Right, r.Bottom - m.Bottom};
}

// The order of the pieces is a contract with DrawPartMargins, which recognises corners by index
// and pairs source and destination pieces by position.
std::array<TRect, 9> SplitNinePieces(const TRect& r, const TRect& m) {
    const TRect i = ApplyMargins(r, m);
    return {{
        {r.Left, r.Top, i.Left, i.Top},
        {r.Left, i.Top, i.Left, i.Bottom},
        {r.Left, i.Bottom, i.Left, r.Bottom},
        {i.Left, r.Top, i.Right, i.Top},
        {i.Left, i.Bottom, i.Right, r.Bottom},
        {i.Right, i.Top, r.Right, i.Bottom},
        {i.Right, r.Top, r.Right, i.Top},
        {i.Right, i.Bottom, r.Right, r.Bottom},
        {i.Left, i.Top, i.Right, i.Bottom},
    }};
}

// The result has the requested size even when that exceeds r, in which case it overhangs on both
// sides. Odd leftovers are truncated: width 3 in a span of 0 to 10 starts at 7 / 2 = 3.
TRect CenterRectIn(const TRect& r, int width, int height) {
    const int left = (r.Left + r.Right - width) / 2;
    const int top = (r.Top + r.Bottom - height) / 2;
    return {left, top, left + width, top + height};
}

// ---------------------------------------------------------------------------

void TMyCustomBitmap::DrawMargins(TCanvas& canvas, const TRect& dest, const TRect& margins) {
    DrawPartMargins(canvas, dest, PictureRect(), margins);
}

void TMyCustomBitmap::DrawPartMargins(TCanvas& canvas, const TRect& dest, const TRect& source,
                                      const TRect& margins) {
    // Without margins the outer eight pieces would be empty, so one plain draw does the same work.
    if (margins == TRect{}) {
        DrawPart(canvas, dest, source);
        return;
    }
    // Both splits use the same margins, so each corner has equal size in source and destination
    // and can be copied without scaling.
    const auto from = SplitNinePieces(source, margins);
    const auto to = SplitNinePieces(dest, margins);
    for (std::size_t i = 0; i < 9; ++i) {
        // These indices follow the piece order of SplitNinePieces and must change together with
        // it.
        const bool corner = i == 0 || i == 2 || i == 6 || i == 7;
        if (corner)
            BlitUnscaled(canvas, Canvas(), to[i], from[i]);
        else
            DrawPart(canvas, to[i], from[i]);
    }
}

// DrawWhole and the edge and centre pieces of the margin drawing come through this virtual method,
// so an override affects them too; the corners bypass it.
void TMyCustomBitmap::DrawPart(TCanvas& canvas, const TRect& dest, const TRect& source) {
    BlitByMode(canvas, Canvas(), dest, DrawMode, source);
}

void TMyCustomBitmap::DrawWhole(TCanvas& canvas, const TRect& dest) {
    DrawPart(canvas, dest, PictureRect());
}

// Takes only a position; DrawMode plays no part here.
void TMyCustomBitmap::DrawAt(TCanvas& canvas, int x, int y) {
    canvas.Draw(x, y, *this);
}

void TMyCustomBitmap::LoadFromStream(TStream& stream) {
    // Parsed into a local first: if ReadBmp24 throws, Assign is not reached and the old picture
    // stays.
    TBitmap picture = ReadBmp24(stream);
    Assign(picture);
}

// The bitmap sits in the first base class because bases are constructed in declaration order:
// TCanvas needs a finished buffer to attach to. As an ordinary member it would be constructed
// after the canvas.
TMyDoubleBuffer::TMyDoubleBuffer(int width, int height)
    : detail::TDoubleBufferBitmap{TBitmap(width, height, pf24bit)}, TCanvas(buffer), width(width),
      height(height) {}

// ---------------------------------------------------------------------------
// 24-bit BMP

namespace {

constexpr int FileHeaderSize = 14;
constexpr int InfoHeaderSize = 40;
// The largest information header any BMP writer uses.
constexpr std::int32_t MaxInfoHeaderSize = 124;

// Assembled from bytes, so neither alignment nor host byte order matters. The shifts are done
// unsigned, and the signed result lets a negative BMP height come through.
std::int32_t Le32(const std::uint8_t* p) {
    return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                        std::uint32_t(p[3]) << 24);
}
int Le16(const std::uint8_t* p) {
    return p[0] | p[1] << 8;
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}
void Put16(std::uint8_t* p, unsigned v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

[[noreturn]] void Invalid() {
    throw EInvalidGraphic(InvalidBitmapText);
}

// Checks the remaining length before moving, so a skip past the end raises a read error instead of
// leaving the position there. Zero or negative counts do nothing.
void Skip(TStream& stream, std::int64_t count) {
    if (count <= 0) return;
    if (count > stream.Remaining()) throw EReadError();
    stream.SetPosition(stream.Position() + count);
}

} // namespace

TBitmap ReadBmp24(TStream& stream) {
    std::uint8_t file[FileHeaderSize];
    stream.ReadBuffer(file, sizeof file);
    if (file[0] != 'B' || file[1] != 'M') Invalid();
    std::uint8_t info[InfoHeaderSize];
    stream.ReadBuffer(info, sizeof info);
    const std::int32_t headerSize = Le32(info);
    // At least 40 bytes are needed for the fields read below; the upper bound keeps a bogus size
    // from driving the skip.
    if (headerSize < InfoHeaderSize || headerSize > MaxInfoHeaderSize) Invalid();
    const std::int32_t width = Le32(info + 4);
    const std::int32_t rawHeight = Le32(info + 8);
    const int planes = Le16(info + 12), bits = Le16(info + 14);
    const std::int32_t compression = Le32(info + 16);
    const std::uint32_t imageSizeField = std::uint32_t(Le32(info + 20));
    const std::uint32_t coloursUsed = std::uint32_t(Le32(info + 32));
    if (planes != 1 || bits != 24 || compression != 0 || coloursUsed > 256) Invalid();
    // A negative height is legal and marks top-down rows; INT32_MIN is refused because it has no
    // positive 32-bit counterpart.
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) Invalid();
    const std::int64_t height = rawHeight < 0 ? -std::int64_t(rawHeight) : rawHeight;
    // The product is formed in 64 bits so that it cannot wrap before the comparison.
    if (width > MaxBitmapSide || height > MaxBitmapSide ||
        std::int64_t(width) * height > MaxBitmapPixels)
        Invalid();
    // Pixel rows are taken to follow the header and colour table directly, so both are stepped
    // over by size; a table entry takes 4 bytes.
    Skip(stream, headerSize - InfoHeaderSize);
    Skip(stream, std::int64_t(coloursUsed) * 4);

    // BMP rows are padded to a multiple of four bytes: width 5 needs 15 bytes and occupies 16.
    const std::int64_t rowSize = (std::int64_t(width) * 3 + 3) / 4 * 4;
    const std::int64_t needed = rowSize * height;
    // Uncompressed BMPs may leave the size field at 0, so the computed size stands in. A larger
    // stated size is accepted, and the surplus is skipped after the rows.
    const std::int64_t imageSize = imageSizeField ? std::int64_t(imageSizeField) : needed;
    if (imageSize < needed) Invalid();
    // Refuse before allocating: a lying size cannot make us hold more than is there.
    if (imageSize > stream.Remaining()) throw EReadError();

    TBitmap picture(width, int(height), pf24bit);
    const std::size_t rowBytes = std::size_t(width) * 3;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rowSize));
    for (std::int64_t i = 0; i < height; ++i) {
        stream.ReadBuffer(row.data(), row.size());
        // Bottom-up files store the last row first: with height 3, file row 0 lands in picture row
        // 2.
        const int y = rawHeight > 0 ? int(height - 1 - i) : int(i);
        // Copies the pixels without the file's padding, which was read only to keep the stream
        // aligned with the next row.
        std::memcpy(picture.Row(y), row.data(), rowBytes);
    }
    Skip(stream, imageSize - needed);
    return picture;
}

void WriteBmp24(TStream& stream, const TBitmap& picture) {
    const int width = picture.Width(), height = picture.Height();
    const std::uint32_t rowSize = (std::uint32_t(width) * 3 + 3) / 4 * 4;
    const std::uint32_t imageSize = rowSize * std::uint32_t(height);
    // Zero-filled, so fields not set below, such as compression, resolution and colour count, are
    // written as 0.
    std::uint8_t header[FileHeaderSize + InfoHeaderSize] = {};
    header[0] = 'B';
    header[1] = 'M';
    Put32(header + 2, FileHeaderSize + InfoHeaderSize + imageSize);
    Put32(header + 10, FileHeaderSize + InfoHeaderSize);
    std::uint8_t* info = header + FileHeaderSize;
    Put32(info, InfoHeaderSize);
    Put32(info + 4, std::uint32_t(width));
    // A positive height declares bottom-up rows, which is why the loop below runs from the last
    // row to the first.
    Put32(info + 8, std::uint32_t(height));
    Put16(info + 12, 1);
    Put16(info + 14, 24);
    Put32(info + 20, imageSize);
    stream.WriteBuffer(header, sizeof header);
    // One padded row, reused for each line; its size is a multiple of four, as the format
    // requires.
    std::vector<std::uint8_t> row(rowSize, 0);
    for (int y = height - 1; y >= 0; --y) {
        ReadRow24(picture, y, 0, width, row.data());
        stream.WriteBuffer(row.data(), row.size());
    }
}

} // namespace tavrix
