#pragma once
#include "platform/Bitmap.h"

namespace tavrix {

// The target becomes the graphic drawn into a 24-bit bitmap of the same size.
void CopyGraphicTo24Bit(TBitmap& target, const TBitmap& graphic);

} // namespace tavrix
