#include "Canvas.h"

#include "PixelRows.h"

#include <memory>
#include <vector>

namespace tavrix {

namespace {
std::unique_ptr<PaletteMatcher> MatcherFor(const TBitmap& target) {
    if (!IsPaletteFormat(target.PixelFormat())) return nullptr;
    return std::make_unique<PaletteMatcher>(target.Palette());
}
} // namespace

TRect TCanvas::ClipRect() const {
    const TRect all{0, 0, target->Width(), target->Height()};
    return clipped ? IntersectRect(all, clip) : all;
}

void TCanvas::SetClipRect(const TRect& rect) {
    clip = rect;
    clipped = true;
}

void TCanvas::ResetClip() { clipped = false; }

void TCanvas::FillRect(const TRect& rect) {
    const TRect area = IntersectRect(rect, ClipRect());
    if (area.IsEmpty()) return;
    const TColor c = ColorToRGB(Brush.Color);
    std::vector<std::uint8_t> row(std::size_t(area.Width()) * 3);
    for (int x = 0; x < area.Width(); ++x) {
        row[3 * std::size_t(x)] = std::uint8_t(GetBValue(c));
        row[3 * std::size_t(x) + 1] = std::uint8_t(GetGValue(c));
        row[3 * std::size_t(x) + 2] = std::uint8_t(GetRValue(c));
    }
    auto matcher = MatcherFor(*target);
    for (int y = area.Top; y < area.Bottom; ++y)
        WriteRow24(*target, y, area.Left, area.Width(), row.data(), matcher.get());
}

void TCanvas::Draw(int x, int y, const TBitmap& source) {
    Blit(Bounds(x, y, source.Width(), source.Height()), source,
         Rect(0, 0, source.Width(), source.Height()));
}

void TCanvas::StretchDraw(const TRect& dest, const TBitmap& source) {
    Blit(dest, source, Rect(0, 0, source.Width(), source.Height()));
}

void TCanvas::CopyRect(const TRect& dest, const TCanvas& source, const TRect& sourceRect) {
    Blit(dest, source.Bitmap(), sourceRect);
}

void TCanvas::Blit(const TRect& dest, const TBitmap& from, const TRect& sourceRect) {
    if (dest.IsEmpty() || sourceRect.IsEmpty() || from.Empty()) return;
    const TRect area = IntersectRect(dest, ClipRect());
    if (area.IsEmpty()) return;
    const int dw = dest.Width(), dh = dest.Height();
    const int sw = sourceRect.Width(), sh = sourceRect.Height();
    // Each target pixel takes the source pixel its centre falls on: replicated when
    // growing, dropped when shrinking. Source pixels outside the source are skipped.
    std::vector<int> mapX(std::size_t(area.Width()));
    for (int x = area.Left; x < area.Right; ++x)
        mapX[std::size_t(x - area.Left)] =
            sourceRect.Left + int(std::int64_t(x - dest.Left) * sw / dw);
    std::vector<std::uint8_t> sourceRow(std::size_t(from.Width()) * 3);
    std::vector<std::uint8_t> out(std::size_t(area.Width()) * 3);
    auto matcher = MatcherFor(*target);
    int lastY = -1;
    for (int y = area.Top; y < area.Bottom; ++y) {
        const int sy = sourceRect.Top + int(std::int64_t(y - dest.Top) * sh / dh);
        if (sy < 0 || sy >= from.Height()) continue;
        if (sy != lastY) {
            ReadRow24(from, sy, 0, from.Width(), sourceRow.data());
            lastY = sy;
        }
        // Runs of target pixels whose source lies inside the source bitmap.
        int runStart = -1;
        for (int i = 0; i <= area.Width(); ++i) {
            const bool inside = i < area.Width() && mapX[std::size_t(i)] >= 0 &&
                                mapX[std::size_t(i)] < from.Width();
            if (inside) {
                const std::uint8_t* p = &sourceRow[3 * std::size_t(mapX[std::size_t(i)])];
                std::uint8_t* q = &out[3 * std::size_t(i)];
                q[0] = p[0];
                q[1] = p[1];
                q[2] = p[2];
                if (runStart < 0) runStart = i;
            } else if (runStart >= 0) {
                WriteRow24(*target, y, area.Left + runStart, i - runStart,
                           &out[3 * std::size_t(runStart)], matcher.get());
                runStart = -1;
            }
        }
    }
}

} // namespace tavrix
