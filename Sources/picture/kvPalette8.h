// Reduction of a drawn picture to 8 bits a pixel: one fixed palette of 256 colours, each pixel taking its nearest
// entry (squared RGB distance, no dithering). Pictures the library draws in solid colours (the DWG preview, the
// render tool's 8-bit output) go through here, so that the same drawing always gives the same bytes.
#pragma once

#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpIO.h"

// The palette: the 216 colours of the module's palette (SafePalette, red varying fastest), then 40 greys between
// black and white that the colour cube lacks (level i x 255 / 41 for i = 1 .. 40).
const std::vector<gfx::TColor>& Palette8Colors();

// The bitmap as an 8-bit device-independent bitmap over Palette8Colors (rows bottom first, as BMP files hold them).
gfx::Dib BitmapToPalette8(const gfx::Bitmap& ABitmap);
