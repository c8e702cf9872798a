#pragma once
// Where a picture lands on the printed page. Plain arithmetic in millimetres, apart
// from any printer, so that the preview and the printer share it and tests reach it.

namespace tavrix {

// The size on the page the print preview offers.
enum class TPrintSize {
    Fit,     // "Вписать в страницу": the whole picture, as large as the area allows
    Fill,    // "Заполнить страницу": the whole area, the overflow cut off
    Natural, // the picture's own size at the resolution its file states
};

// Millimetres from the printable area's top left corner.
struct TPageRect {
    double X = 0, Y = 0, Width = 0, Height = 0;
};

struct TPrintPlacement {
    // Where the whole picture lies; beyond the printable area where it is cut off.
    TPageRect Picture;
    // The part of it on the paper: Picture clipped to the printable area.
    TPageRect Visible;
};

// Lays out a picture of width x height pixels on a printable area of areaWidth x
// areaHeight millimetres, centred. Natural needs dotsPerInch (> 0) and cuts off
// evenly what does not fit; without a resolution it fits instead.
TPrintPlacement LayOutPrint(int width, int height, double areaWidth, double areaHeight,
                            TPrintSize size, double dotsPerInch = 0);

} // namespace tavrix
