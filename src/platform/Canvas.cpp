/*
 * Drawing on a bitmap through a clip region. A region is a list of disjoint rectangles, and each
 * drawing call asks ClipRegion for the current list, already cut to the bitmap, then handles it
 * rectangle by rectangle. Outlines and rounded shapes are broken down into fills and row spans,
 * while block copies go through Blit. In the end pixels travel as B, G, R rows to WriteRow24,
 * which gets a palette matcher when the target has a palette. Brush, pen, font and clip can be
 * pushed on a stack and restored by level.
 */
#include "Canvas.h"

#include "PixelRows.h"

#include <cmath>
#include <memory>
#include <vector>

namespace tavrix {

namespace {
// The result is null for a target without a palette, and callers hand that null on to WriteRow24.
// The matcher is built anew for each drawing call, so a palette set between two calls is taken
// into account, and one matcher serves all rows of a call.
std::unique_ptr<TPaletteMatcher> MatcherFor(const TBitmap& target) {
    if (!IsPaletteFormat(target.PixelFormat())) return nullptr;
    return std::make_unique<TPaletteMatcher>(target.Palette());
}

// ColorToRGB comes first because a negative TColor is an index into the system colours, not a
// colour. Bytes go in B, G, R order: RGB (212, 208, 200) with count 2 gives 200, 208, 212, 200,
// 208, 212. A negative count gives an empty row.
std::vector<std::uint8_t> SolidRow(TColor color, int count) {
    const TColor c = ColorToRGB(color);
    std::vector<std::uint8_t> row(std::size_t(std::max(count, 0)) * 3);
    for (std::size_t i = 0; i < row.size(); i += 3) {
        row[i] = std::uint8_t(GetBValue(c));
        row[i + 1] = std::uint8_t(GetGValue(c));
        row[i + 2] = std::uint8_t(GetRValue(c));
    }
    return row;
}
} // namespace

// ---------------------------------------------------------------------------
// TRegion

TRegion::TRegion(const TRect& rect) {
    if (!rect.IsEmpty()) rects.push_back(rect);
}

bool TRegion::Contains(TPoint p) const {
    for (const TRect& r : rects)
        if (r.Contains(p)) return true;
    return false;
}

TRect TRegion::Bounds() const {
    if (rects.empty()) return {};
    TRect b = rects.front();
    for (const TRect& r : rects) {
        b.Left = std::min(b.Left, r.Left);
        b.Top = std::min(b.Top, r.Top);
        b.Right = std::max(b.Right, r.Right);
        b.Bottom = std::max(b.Bottom, r.Bottom);
    }
    return b;
}

// Parts of disjoint rectangles are disjoint again, so the region keeps its rule without any
// merging.
void TRegion::Intersect(const TRect& rect) {
    std::vector<TRect> kept;
    for (const TRect& r : rects) {
        const TRect i = IntersectRect(r, rect);
        if (!i.IsEmpty()) kept.push_back(i);
    }
    rects = std::move(kept);
}

void TRegion::Exclude(const TRect& rect) {
    if (rect.IsEmpty()) return;
    std::vector<TRect> kept;
    for (const TRect& r : rects) {
        if (IntersectRect(r, rect).IsEmpty()) {
            kept.push_back(r);
            continue;
        }
        // What is left of r is at most a band above, a band below and the two
        // pieces beside the hole; they stay disjoint.
        const int midTop = std::max(r.Top, rect.Top);
        const int midBottom = std::min(r.Bottom, rect.Bottom);
        // For r = (0, 0, 10, 10) and a hole (3, 3, 6, 6) the pieces are (0, 0, 10, 3), (0, 6, 10,
        // 10), (0, 3, 3, 6) and (6, 3, 10, 6): 30 + 40 + 9 + 12 = 91 pixels, which is 100 less the
        // 9 of the hole. The side pieces span only midTop to midBottom, so they do not overlap the
        // bands.
        const TRect pieces[] = {
            {r.Left, r.Top, r.Right, rect.Top},
            {r.Left, rect.Bottom, r.Right, r.Bottom},
            {r.Left, midTop, rect.Left, midBottom},
            {rect.Right, midTop, r.Right, midBottom},
        };
        // Where the hole reaches past an edge of r, the piece on that side has its edges crossed,
        // for example a bottom above its top, and is dropped here as empty.
        for (const TRect& p : pieces) {
            const TRect inside = IntersectRect(p, r);
            if (!inside.IsEmpty()) kept.push_back(inside);
        }
    }
    rects = std::move(kept);
}

// ---------------------------------------------------------------------------
// Clipping and saved states

TRegion TCanvas::ClipRegion() const {
    // The bitmap's size is read at each call, so a stored clip that is larger than the bitmap, or
    // was set before the bitmap shrank, still cannot let drawing outside it.
    const TRect all{0, 0, target->Width(), target->Height()};
    if (!clipped) return TRegion(all);
    TRegion r = clip;
    r.Intersect(all);
    return r;
}

TRect TCanvas::ClipRect() const {
    return ClipRegion().Bounds();
}

// Replaces the clip instead of narrowing it, and stores rect as given; ClipRegion cuts it to the
// bitmap when it is used.
void TCanvas::SetClipRect(const TRect& rect) {
    clip = TRegion(rect);
    clipped = true;
}

// Gives the stored region for narrowing. While clipped is false, clip does not describe the
// drawable area, so it must be set to the whole bitmap before anything is cut from it.
TRegion& TCanvas::OwnClip() {
    if (!clipped) {
        // The bitmap may grow later; an unclipped canvas follows it, so the
        // region only becomes fixed once something narrows it.
        clip = TRegion(Rect(0, 0, target->Width(), target->Height()));
        clipped = true;
    }
    return clip;
}

void TCanvas::IntersectClipRect(const TRect& rect) {
    OwnClip().Intersect(rect);
}

void TCanvas::ExcludeClipRect(const TRect& rect) {
    OwnClip().Exclude(rect);
}

// The clipped flag is saved along with the region, so restoring an unclipped state makes the
// canvas follow the bitmap's size again. The level is the stack's new height: the first save
// returns 1.
int TCanvas::SaveState() {
    saved.push_back({Brush, Pen, Font, clip, clipped});
    return int(saved.size());
}

void TCanvas::RestoreState(int level) {
    const int count = int(saved.size());
    // With three saved states, level 2 gives index 1 and level -1 gives index 2, the latest. Level
    // 0, level 4 and level -4 match no state and leave everything as it is.
    const int index = level < 0 ? count + level : level - 1;
    if (level == 0 || index < 0 || index >= count) return;
    TState& s = saved[std::size_t(index)];
    Brush = s.brush;
    Pen = s.pen;
    Font = s.font;
    // The region can be moved out because the resize below drops this entry together with the
    // later ones.
    clip = std::move(s.clip);
    clipped = s.clipped;
    saved.resize(std::size_t(index));
}

// ---------------------------------------------------------------------------
// Fills and outlines

void TCanvas::FillRect(const TRect& rect) {
    FillRect(rect, Brush.Color);
}

void TCanvas::FillRect(const TRect& rect, TColor color) {
    if (rect.IsEmpty()) return;
    const TRegion region = ClipRegion();
    const TRect bounds = IntersectRect(rect, region.Bounds());
    if (bounds.IsEmpty()) return;
    // One row as wide as the clipped bounds is enough for every rectangle of the region, since
    // none of their parts of rect can be wider.
    const std::vector<std::uint8_t> row = SolidRow(color, bounds.Width());
    auto matcher = MatcherFor(*target);
    for (const TRect& r : region.Rects()) {
        const TRect area = IntersectRect(rect, r);
        for (int y = area.Top; y < area.Bottom; ++y)
            WriteRow24(*target, y, area.Left, area.Width(), row.data(), matcher.get());
    }
}

void TCanvas::FrameRect(const TRect& rect) {
    FrameRect(rect, Brush.Color);
}

// The top and bottom rows take the corners and the side columns leave them out, so no pixel is
// filled twice in a frame of two or more rows. A 4 x 3 rect gets two rows of 4 and two side
// pixels, 10 in all. With a height of 1 both rows are the same one and the sides are empty.
void TCanvas::FrameRect(const TRect& rect, TColor color) {
    if (rect.IsEmpty()) return;
    FillRect({rect.Left, rect.Top, rect.Right, rect.Top + 1}, color);
    FillRect({rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom}, color);
    FillRect({rect.Left, rect.Top + 1, rect.Left + 1, rect.Bottom - 1}, color);
    FillRect({rect.Right - 1, rect.Top + 1, rect.Right, rect.Bottom - 1}, color);
}

void TCanvas::RoundRect(const TRect& rect, int cornerWidth, int cornerHeight) {
    if (rect.IsEmpty()) return;
    // The corner sizes are full ellipse axes, so they are halved into radii. Clamping them to the
    // rect keeps opposite corners from overlapping.
    const double rx = std::clamp(cornerWidth, 0, rect.Width()) / 2.0;
    const double ry = std::clamp(cornerHeight, 0, rect.Height()) / 2.0;
    // Row y of the shape covers [left, right): a pixel belongs to it when its
    // centre lies inside the rounded outline.
    struct Span {
        int left, right;
    };
    auto spanOf = [&](int y) -> Span {
        if (y < rect.Top || y >= rect.Bottom) return {0, 0};
        const double yc = y + 0.5;
        // Distance of the row's centre from the line where the corner's curve begins; it stays 0
        // in the straight middle part, which therefore has no inset.
        double dy = 0;
        if (yc < rect.Top + ry)
            dy = rect.Top + ry - yc;
        else if (yc > rect.Bottom - ry)
            dy = yc - (rect.Bottom - ry);
        double inset = 0;
        if (dy > 0 && ry > 0) {
            const double t = dy / ry;
            inset = rx - rx * std::sqrt(std::max(0.0, 1 - t * t));
        }
        // Pixel k from the edge has its centre at k + 0.5, so the first one inside is the smallest
        // k not below inset - 0.5. In a 10 x 10 rect with 4 x 4 corners, row 0 has dy = 1.5, t =
        // 0.75 and inset about 0.68, so cut is 1 and the row covers 8 pixels. Row 1 has inset
        // about 0.06 and cut 0.
        const int cut = int(std::ceil(inset - 0.5));
        return {rect.Left + cut, rect.Right - cut};
    };
    const std::vector<std::uint8_t> pen = SolidRow(Pen.Color, rect.Width());
    const std::vector<std::uint8_t> fill = SolidRow(Brush.Color, rect.Width());
    for (int y = rect.Top; y < rect.Bottom; ++y) {
        const Span s = spanOf(y), above = spanOf(y - 1), below = spanOf(y + 1);
        if (s.right <= s.left) continue;
        // Inside pixels have all four neighbours in the shape; the rest is outline.
        const int in0 = std::max({s.left + 1, above.left, below.left});
        const int in1 = std::min({s.right - 1, above.right, below.right});
        // A missing neighbour row is reported as {0, 0}, which says nothing about x, so it is
        // tested apart from in0 and in1. Such a row, like the first and last of the shape, is all
        // outline.
        if (in1 <= in0 || above.right <= above.left || below.right <= below.left) {
            FillSpan(y, s.left, s.right, pen.data());
            continue;
        }
        FillSpan(y, s.left, in0, pen.data());
        FillSpan(y, in1, s.right, pen.data());
        if (Brush.Style != bsClear) FillSpan(y, in0, in1, fill.data());
    }
}

void TCanvas::FillSpan(int y, int x0, int x1, const std::uint8_t* bgrRow) {
    if (x1 > x0) WritePixels(x0, y, x1 - x0, bgrRow);
}

// The clip may split the span into several pieces. Each piece starts reading bgr at its own
// offset: for x = 10 and a piece starting at 14, that is 12 bytes in.
void TCanvas::WritePixels(int x, int y, int count, const std::uint8_t* bgr) {
    if (count <= 0) return;
    const TRect span{x, y, x + count, y + 1};
    std::unique_ptr<TPaletteMatcher> matcher;
    const TRegion region = ClipRegion();
    for (const TRect& r : region.Rects()) {
        const TRect area = IntersectRect(span, r);
        if (area.IsEmpty()) continue;
        // Made at the first visible piece, so a span that is clipped away entirely costs no
        // matcher.
        if (!matcher) matcher = MatcherFor(*target);
        WriteRow24(*target, y, area.Left, area.Width(), bgr + 3 * std::size_t(area.Left - x),
                   matcher.get());
    }
}

// ---------------------------------------------------------------------------
// Block copies

void TCanvas::Draw(int x, int y, const TBitmap& source) {
    Blit(Bounds(x, y, source.Width(), source.Height()), source,
         Rect(0, 0, source.Width(), source.Height()));
}

// Only the source canvas's bitmap is read; its clip region plays no part.
void TCanvas::CopyRect(const TRect& dest, const TCanvas& source, const TRect& sourceRect) {
    Blit(dest, source.Bitmap(), sourceRect);
}

void TCanvas::CopyRect(const TRect& dest, const TBitmap& source, const TRect& sourceRect) {
    Blit(dest, source, sourceRect);
}

void TCanvas::Blit(const TRect& dest, const TBitmap& from, const TRect& sourceRect) {
    if (dest.IsEmpty() || sourceRect.IsEmpty() || from.Empty()) return;
    const TRegion region = ClipRegion();
    if (IntersectRect(dest, region.Bounds()).IsEmpty()) return;
    // Copying a bitmap onto itself must read the pixels as they were.
    TBitmap copy;
    const TBitmap* src = &from;
    // The deep copy is made only after the early returns above, so a copy onto itself that draws
    // nothing does not pay for it.
    if (src == target) {
        copy = from;
        src = &copy;
    }
    const int dw = dest.Width(), dh = dest.Height();
    const int sw = sourceRect.Width(), sh = sourceRect.Height();
    std::vector<std::uint8_t> sourceRow(std::size_t(src->Width()) * 3);
    std::vector<std::uint8_t> out(std::size_t(dw) * 3);
    std::vector<int> mapX;
    auto matcher = MatcherFor(*target);
    for (const TRect& clipPart : region.Rects()) {
        const TRect area = IntersectRect(dest, clipPart);
        if (area.IsEmpty()) continue;
        // Each target pixel takes the source pixel its centre falls on: replicated
        // when growing, dropped when shrinking. Source pixels outside the source
        // are skipped.
        mapX.resize(std::size_t(area.Width()));
        // The offset in dest is scaled by sw / dw and rounded down: 2 source pixels over 5 target
        // pixels give columns 0, 0, 0, 1, 1. The product is taken in 64 bits because two large
        // sides can overflow an int.
        for (int x = area.Left; x < area.Right; ++x)
            mapX[std::size_t(x - area.Left)] =
                sourceRect.Left + int(std::int64_t(x - dest.Left) * sw / dw);
        // No valid sy equals -1, so the first row is always read. When growing, neighbouring
        // target rows often share a source row, which is then not read again.
        int lastY = -1;
        for (int y = area.Top; y < area.Bottom; ++y) {
            const int sy = sourceRect.Top + int(std::int64_t(y - dest.Top) * sh / dh);
            if (sy < 0 || sy >= src->Height()) continue;
            if (sy != lastY) {
                ReadRow24(*src, sy, 0, src->Width(), sourceRow.data());
                lastY = sy;
            }
            // Runs of target pixels whose source lies inside the source bitmap.
            int runStart = -1;
            // The loop runs one step past the last pixel; that step counts as outside and writes a
            // run that reaches the right edge.
            for (int i = 0; i <= area.Width(); ++i) {
                const bool inside = i < area.Width() && mapX[std::size_t(i)] >= 0 &&
                                    mapX[std::size_t(i)] < src->Width();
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
}

} // namespace tavrix
