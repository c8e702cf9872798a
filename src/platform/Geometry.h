/*
 * Plain integer points and half-open rectangles: a rectangle built from its edges, or from a
 * corner and a size, can be measured, tested for a point and cut down to its overlap with another.
 */
#pragma once
#include <algorithm>

namespace tavrix {

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Right and Bottom are exclusive, as in the framework this program grew up on.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(TPoint p) const {
        return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom;
    }
    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect Rect(int left, int top, int right, int bottom) {
    return {left, top, right, bottom};
}
inline TRect Bounds(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
}
inline TRect IntersectRect(const TRect& a, const TRect& b) {
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
    // Rectangles that only touch, such as [0, 4) and [4, 8) across, give Left = Right = 4 here;
    // disjoint pairs thus come out as the same all-zero rectangle, equal to TRect{}.
    if (r.IsEmpty()) return {};
    return r;
}

} // namespace tavrix
