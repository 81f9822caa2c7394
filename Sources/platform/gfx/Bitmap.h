// gfx::Bitmap: a raster picture held as a Cairo image surface, with the pixel format it stands for.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <cairo.h>

#include "platform/gfx/Graphic.h"

namespace gfx {

class RasterCanvas;

// Bitmaps are at most this wide and high (the limit of a Cairo image surface) and hold at most this many pixels;
// a larger one is refused with EInvalidGraphic before anything is allocated.
constexpr int kMaxBitmapSide = 32767;
constexpr std::int64_t kMaxBitmapPixels = std::int64_t{1} << 26;

// Raises EInvalidGraphic when a bitmap of w x h may not be made.
void CheckBitmapSize(std::int64_t w, std::int64_t h);

// Pixels are kept as 32-bit premultiplied ARGB (Cairo's ARGB32) whatever the format; the format tells how the
// bitmap is written (a 1-, 4- or 8-bit bitmap goes out through its palette, or a palette made for it). Alpha is
// 255 except where a picture with transparency (PNG) put less; GDI-style drawing of the bitmap ignores it.
class Bitmap : public Graphic {
public:
  Bitmap();
  // A w x h bitmap filled with white.
  Bitmap(int w, int h, PixelFormat format = pf24bit);
  Bitmap(const Bitmap& o);
  Bitmap& operator=(const Bitmap& o);
  // Moving leaves the source empty; a canvas already made on the target keeps drawing on the target.
  Bitmap(Bitmap&& o) noexcept;
  Bitmap& operator=(Bitmap&& o) noexcept;
  ~Bitmap() override;

  int width() const override { return FWidth; }
  int height() const override { return FHeight; }
  // Keeps the pixels that stay inside; new ones are white. A canvas already made keeps drawing on the bitmap.
  void setSize(int w, int h) override;
  PixelFormat pixelFormat() const override { return FFormat; }
  // Changes how the bitmap is written; the pixels stay as they are.
  void setPixelFormat(PixelFormat f);

  // The colour table of a 1-, 4- or 8-bit bitmap (empty when the writer should make one).
  const std::vector<TColor>& palette() const { return FPalette; }
  void setPalette(std::vector<TColor> colors);

  TColor pixel(int x, int y) const;  // black outside the bitmap
  void setPixel(int x, int y, TColor c);
  std::uint32_t pixelARGB(int x, int y) const;  // not premultiplied
  // Row y as pixel() and pixelARGB() give it, one value a column (width() of them), reading the surface once: a
  // whole image read pixel by pixel would flush it once a pixel. Nothing outside the bitmap.
  void rowPixels(int y, TColor* out) const;
  void rowPixelsARGB(int y, std::uint32_t* out) const;
  // Row y set as setPixelARGB() sets each pixel, from width() values.
  void setRowPixelsARGB(int y, const std::uint32_t* argb);
  void setPixelARGB(int x, int y, std::uint32_t argb);
  void fill(TColor c);

  // Row y (0 = top) of premultiplied 0xAARRGGBB pixels. After writing through it, call markDirty().
  std::uint32_t* scanLine(int y);
  const std::uint32_t* scanLine(int y) const;
  void markDirty();

  // The Cairo surface (null for an empty bitmap).
  cairo_surface_t* surface() const { return FSurface; }
  // A canvas drawing on the bitmap (made on first use; owned by the bitmap).
  RasterCanvas& canvas();

  // The colour left out when the bitmap is drawn transparent: the bottom-left pixel.
  TColor transparentColor() const { return FHeight > 0 ? pixel(0, FHeight - 1) : clBlack; }

  void draw(Canvas& canvas, const Rect& r) const override;
  void assign(const Graphic& source) override;
  bool assignTo(Graphic& dest) const override;
  // BMP files.
  void loadFromStream(plat::TStream& in) override;
  void saveToStream(plat::TStream& out) const override;
  std::unique_ptr<Graphic> clone() const override { return std::make_unique<Bitmap>(*this); }

private:
  // A new surface of w x h, opaque white unless `white` is false (then transparent black, for a copy to fill).
  void reset(int w, int h, bool white = true);
  void copyPixels(const Bitmap& o);

  int FWidth = 0;
  int FHeight = 0;
  PixelFormat FFormat = pf24bit;
  std::vector<TColor> FPalette;
  cairo_surface_t* FSurface = nullptr;
  std::unique_ptr<RasterCanvas> FCanvas;
};

}  // namespace gfx
