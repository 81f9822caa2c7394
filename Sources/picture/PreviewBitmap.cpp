#include "picture/PreviewBitmap.h"

#include "picture/kvPalette8.h"
#include "platform/gfx/RasterCanvas.h"

gfx::Bitmap DrawPreviewBitmap(TkvCADImage& APicture)
{
  gfx::Bitmap bitmap(PreviewBitmapWidth, PreviewBitmapHeight, gfx::pf24bit);
  gfx::RasterCanvas& canvas = bitmap.canvas();
  canvas.setAntialias(false);
  APicture.Draw(canvas, {0, 0, PreviewBitmapWidth, PreviewBitmapHeight});
  return bitmap;
}

gfx::Dib DrawPreviewDib(TkvCADImage& APicture)
{
  return BitmapToPalette8(DrawPreviewBitmap(APicture));
}
