#include "picture/kvPalette8.h"

#include "picture/PictureModule.h"

const std::vector<gfx::TColor>& Palette8Colors()
{
  static const std::vector<gfx::TColor> palette = [] {
    std::vector<gfx::TColor> colors;
    colors.reserve(256);
    for (const TkvPaletteEntry& entry : SafePalette.palPalEntry)
      colors.push_back(gfx::RGB(entry.peRed, entry.peGreen, entry.peBlue));
    for (unsigned i = 1; i <= 40; ++i) {
      const unsigned level = i * 255 / 41;
      colors.push_back(gfx::RGB(level, level, level));
    }
    return colors;
  }();
  return palette;
}

gfx::Dib BitmapToPalette8(const gfx::Bitmap& ABitmap)
{
  // The canvas layer writes an 8-bit bitmap through its palette, each pixel taking the nearest entry.
  gfx::Bitmap reduced(ABitmap);
  reduced.setPixelFormat(gfx::pf8bit);
  reduced.setPalette(Palette8Colors());
  return gfx::BitmapToDib(reduced);
}
