#include "Convolution.h"

#include "platform/Canvas.h"

namespace tavrix {

void CopyGraphicTo24Bit(TBitmap& target, const TBitmap& graphic) {
    target.SetWidth(graphic.Width());
    target.SetHeight(graphic.Height());
    target.SetPixelFormat(pf24bit);
    target.Canvas().Draw(0, 0, graphic);
}

} // namespace tavrix
