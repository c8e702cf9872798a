#pragma once
// Phones and cameras store a portrait photo as a landscape picture and say in an
// EXIF tag how a viewer must turn it. Pictures opened here are turned upright, so
// that the effects and the saved file (whose EXIF then says Orientation 1) see what the
// user saw.
#include "platform/Bitmap.h"

#include <cstdint>
#include <span>

namespace tavrix {

enum class TOrientationRule {
    Upright,  // apply a JPEG's EXIF orientation while opening
    AsStored, // take the pixels as the file stores them
};

// Process-wide: the editor always opens upright; tavrix-batch --keep-orientation
// asks for the stored pixels.
void SetOrientationRule(TOrientationRule rule);
TOrientationRule OrientationRule();

// The picture as a viewer shows it for EXIF orientation 1..8 (mirrors and quarter
// turns; 5..8 swap width and height), for the whole-byte formats the JPEG reader
// makes (pf8bit with its palette, pf24bit).
TBitmap Oriented(const TBitmap& stored, int orientation);

} // namespace tavrix
