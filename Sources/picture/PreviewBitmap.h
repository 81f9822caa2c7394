// The preview picture a DWG file carries: the drawing stretch-drawn onto a 180 x 85 bitmap and reduced to 8 bits per
// pixel over the fixed palette (kvPalette8).
#pragma once

#include "document/DXFConvPicture.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpIO.h"

constexpr int PreviewBitmapWidth = 180;
constexpr int PreviewBitmapHeight = 85;

// The picture drawn stretched (its own Stretch setting is put back afterwards), with its border and colours, onto a
// white 180 x 85 bitmap, without antialiasing, at 24 bits: with the default border the drawing fills the middle
// 144 x 68 pixels whatever its proportions.
gfx::Bitmap DrawPreviewBitmap(TkvCADImage& APicture);

// DrawPreviewBitmap reduced to 8 bits (BitmapToPalette8): the bitmap a DWG preview holds.
gfx::Dib DrawPreviewDib(TkvCADImage& APicture);

// The preview of one colour, as DrawPreviewDib gives it for a picture drawing nothing but that colour.
gfx::Dib BlankPreviewDib(TColor AColor);
