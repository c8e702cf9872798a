/*
 * Turns pixel sizes into page rectangles by choosing one scale for both axes, then centring and
 * clipping each axis on its own.
 */
#include "PrintLayout.h"

#include <algorithm>
#include <utility>

namespace tavrix {

namespace {

constexpr double MillimetresPerInch = 25.4;

struct TSpan {
    double Start, Length;
};

// One axis: the picture's extent centred on the area's, and the part of it inside.
std::pair<TSpan, TSpan> Centred(double length, double area) {
    // Negative when the picture overflows: 300 on an area of 200 starts at -50, and the visible
    // part is 0 to 200.
    const double start = (area - length) / 2;
    return {{start, length}, {std::max(start, 0.0), std::min(length, area)}};
}

} // namespace

TPrintPlacement LayOutPrint(int width, int height, double areaWidth, double areaHeight,
                            TPrintSize size, double dotsPerInch) {
    TPrintPlacement placement;
    // Empty input gives all-zero rectangles and keeps the divisions below from dividing by zero.
    if (width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0) return placement;
    const double fit = std::min(areaWidth / width, areaHeight / height);
    double scale = fit; // millimetres per pixel
    // The larger ratio covers both axes, so at most one overflows.
    if (size == TPrintSize::Fill) scale = std::max(areaWidth / width, areaHeight / height);
    // At 254 dots per inch a pixel is 0.1 mm.
    if (size == TPrintSize::Natural && dotsPerInch > 0) scale = MillimetresPerInch / dotsPerInch;
    const auto [x, visibleX] = Centred(width * scale, areaWidth);
    const auto [y, visibleY] = Centred(height * scale, areaHeight);
    placement.Picture = {x.Start, y.Start, x.Length, y.Length};
    placement.Visible = {visibleX.Start, visibleY.Start, visibleX.Length, visibleY.Length};
    return placement;
}

} // namespace tavrix
