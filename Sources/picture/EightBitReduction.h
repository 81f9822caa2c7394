// The reduction of a raster picture to 8 bits per pixel with a colour table, as an 8-bit bitmap (a DWG preview)
// holds it.
#pragma once

#include "platform/gfx/Bitmap.h"

// ASource at 8 bits per pixel: the colour table holds the picture's own colours when there are at most 256 of them,
// otherwise the 6 x 6 x 6 colour cube and 40 greys, and every pixel takes the nearest colour of the table. The result
// shows exactly what its BMP file holds.
gfx::Bitmap ReduceTo8Bits(const gfx::Bitmap& ASource);
