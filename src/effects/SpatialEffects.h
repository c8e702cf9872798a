#pragma once
// The spatial effects, where a pixel's new value comes from other pixels. They are
// methods of the working bitmap (TskBmp::Mosaic, MirrorInto, Wave and DiagonalBlend,
// declared with the class) and are defined in SpatialEffects.cpp.
#include "TskBmp.h"
