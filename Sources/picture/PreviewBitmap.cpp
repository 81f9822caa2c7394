#include "picture/PreviewBitmap.h"

#include "picture/kvPalette8.h"
#include "platform/gfx/RasterCanvas.h"

gfx::Bitmap DrawPreviewBitmap(TkvCADImage& APicture)
{
  gfx::Bitmap bitmap(PreviewBitmapWidth, PreviewBitmapHeight, gfx::pf24bit);
  gfx::RasterCanvas& canvas = bitmap.canvas();
  canvas.setAntialias(false);
  // The preview is stretch-drawn whatever the picture shows otherwise; its own setting comes back afterwards.
  const bool stretch = APicture.GetStretch();
  if (!stretch) APicture.SetStretch(true);
  try {
    APicture.Draw(canvas, {0, 0, PreviewBitmapWidth, PreviewBitmapHeight});
  } catch (...) {
    if (!stretch) APicture.SetStretch(false);
    throw;
  }
  if (!stretch) APicture.SetStretch(false);
  return bitmap;
}

gfx::Dib DrawPreviewDib(TkvCADImage& APicture)
{
  return BitmapToPalette8(DrawPreviewBitmap(APicture));
}
