#include "picture/EightBitReduction.h"

#include "platform/gfx/BmpIO.h"

gfx::Bitmap ReduceTo8Bits(const gfx::Bitmap& ASource)
{
  // The BMP conversion chooses the table and maps the pixels; converting back gives the bitmap its pixels as the
  // table holds them.
  gfx::Bitmap copy(ASource);
  copy.setPixelFormat(gfx::pf8bit);
  copy.setPalette({});
  return gfx::DibToBitmap(gfx::BitmapToDib(copy));
}
