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
  // A picture that draws one colour (an empty drawing) is made without a canvas: a conversion of it never loads the
  // drawing libraries.
  TColor blank;
  if (APicture.DrawsBlank(blank)) return BlankPreviewDib(blank);
  return BitmapToPalette8(DrawPreviewBitmap(APicture));
}

gfx::Dib BlankPreviewDib(TColor AColor)
{
  return gfx::UniformDib(PreviewBitmapWidth, PreviewBitmapHeight, AColor, Palette8Colors());
}
