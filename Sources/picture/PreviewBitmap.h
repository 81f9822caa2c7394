// The preview picture a DWG file carries: the drawing stretch-drawn onto a 180 x 85 bitmap and reduced to 8 bits per
// pixel.
#pragma once

#include "document/DXFConvPicture.h"
#include "platform/gfx/Bitmap.h"

constexpr int PreviewBitmapWidth = 180;
constexpr int PreviewBitmapHeight = 85;

// The picture drawn as it is set up (its Stretch, border and colours) onto a white 180 x 85 bitmap, without
// antialiasing, then reduced to 8 bits (ReduceTo8Bits).
gfx::Bitmap DrawPreviewBitmap(TkvCADImage& APicture);
