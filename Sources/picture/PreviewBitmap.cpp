#include "picture/PreviewBitmap.h"

#include "picture/EightBitReduction.h"
#include "platform/gfx/RasterCanvas.h"

gfx::Bitmap DrawPreviewBitmap(TkvCADImage& APicture)
{
  gfx::Bitmap bitmap(PreviewBitmapWidth, PreviewBitmapHeight, gfx::pf24bit);
  gfx::RasterCanvas& canvas = bitmap.canvas();
  canvas.setAntialias(false);
  APicture.Draw(canvas, {0, 0, PreviewBitmapWidth, PreviewBitmapHeight});
  return ReduceTo8Bits(bitmap);
}
