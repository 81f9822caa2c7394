/*
 * Holds a raster picture in one Cairo ARGB32 surface and converts between its premultiplied pixels
 * and plain colours. Sized construction, copying and resizing go through reset(), which replaces
 * the surface, the size and the canvas target together. Pixel access goes through scanLine(),
 * which flushes pending Cairo drawing first, and direct writes end with markDirty() so that Cairo
 * notices them. Loading and saving pass through a Dib made by the BMP code.
 */
#include "platform/gfx/Bitmap.h"

#include <cstring>

#include "platform/gfx/BmpIO.h"
#include "platform/gfx/CairoRuntime.h"
#include "platform/gfx/RasterCanvas.h"

namespace gfx {

void CheckBitmapSize(std::int64_t w, std::int64_t h) {
  // The sides are tested before the product, and 64-bit arguments keep w * h exact. The two limits
  // are separate: 8192 x 8192 is exactly 2^26 pixels and passes, while 32767 x 32767 passes the
  // side test and fails the pixel test. Zero is accepted and makes an empty bitmap.
  if (w < 0 || h < 0 || w > kMaxBitmapSide || h > kMaxBitmapSide || w * h > kMaxBitmapPixels)
    throw EInvalidGraphic("Bitmap is too large");
}

namespace {

// Adding 127 rounds to the nearest value: a channel of 200 at alpha 128 becomes (25600 + 127) /
// 255 = 100.
std::uint32_t Premultiply(std::uint32_t argb) {
  unsigned a = argb >> 24;
  if (a == 255) return argb;
  auto m = [a](unsigned c) { return (c * a + 127) / 255; };
  return (a << 24) | (m((argb >> 16) & 0xFF) << 16) | (m((argb >> 8) & 0xFF) << 8) | m(argb & 0xFF);
}

// Undoes Premultiply with rounding, so a low alpha loses precision: 100 at alpha 128 comes back as
// 199, not 200. Alpha 0 returns early because it would divide by zero. The cap at 255 keeps a
// channel larger than its alpha, which scanLine() lets a caller write, from spilling into the next
// channel.
std::uint32_t Unpremultiply(std::uint32_t p) {
  unsigned a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  auto u = [a](unsigned c) { return std::min(255u, (c * 255 + a / 2) / a); };
  return (a << 24) | (u((p >> 16) & 0xFF) << 16) | (u((p >> 8) & 0xFF) << 8) | u(p & 0xFF);
}

}  // namespace

Bitmap::Bitmap() = default;

Bitmap::Bitmap(int w, int h, PixelFormat format) : FFormat(format) { reset(w, h); }

// The canvas is not copied: it draws on the other bitmap's surface, and this one makes its own
// when asked.
Bitmap::Bitmap(const Bitmap& o) : Graphic(o), FFormat(o.FFormat), FPalette(o.FPalette) {
  reset(o.FWidth, o.FHeight, false);
  copyPixels(o);
}

Bitmap& Bitmap::operator=(const Bitmap& o) {
  if (this == &o) return *this;
  Graphic::operator=(o);
  FFormat = o.FFormat;
  FPalette = o.FPalette;
  reset(o.FWidth, o.FHeight, false);
  copyPixels(o);
  changed();
  return *this;
}

// The pixels of a bitmap of this one's size, in one copy of the whole surface (both have the stride of their width).
void Bitmap::copyPixels(const Bitmap& o) {
  if (!FSurface || !o.FSurface) return;
  // Both surfaces are flushed before their memory is touched, so drawing that Cairo still holds
  // back is neither missed in the source nor laid over the copy later.
  Cairo().surface_flush(o.FSurface);
  Cairo().surface_flush(FSurface);
  const int stride = Cairo().image_surface_get_stride(FSurface);
  const int from = Cairo().image_surface_get_stride(o.FSurface);
  auto* target = Cairo().image_surface_get_data(FSurface);
  const auto* source = Cairo().image_surface_get_data(o.FSurface);
  if (stride == from) {
    std::memcpy(target, source, static_cast<std::size_t>(stride) * static_cast<std::size_t>(FHeight));
  } else {
    for (int y = 0; y < FHeight; ++y)
      std::memcpy(target + static_cast<std::ptrdiff_t>(y) * stride, source + static_cast<std::ptrdiff_t>(y) * from,
                  static_cast<std::size_t>(FWidth) * 4);
  }
  markDirty();
}

// The canvas comes along without a rebind, since the surface it draws on is the same one, now
// owned here.
Bitmap::Bitmap(Bitmap&& o) noexcept
    : Graphic(o),
      FWidth(o.FWidth),
      FHeight(o.FHeight),
      FFormat(o.FFormat),
      FPalette(std::move(o.FPalette)),
      FSurface(o.FSurface),
      FCanvas(std::move(o.FCanvas)) {
  // Without this both destructors would release the same surface.
  o.FSurface = nullptr;
  o.FWidth = o.FHeight = 0;
}

Bitmap& Bitmap::operator=(Bitmap&& o) noexcept {
  // A self-move would otherwise destroy the surface it is about to keep.
  if (this == &o) return *this;
  Graphic::operator=(o);
  if (FSurface) Cairo().surface_destroy(FSurface);
  FWidth = o.FWidth;
  FHeight = o.FHeight;
  FFormat = o.FFormat;
  FPalette = std::move(o.FPalette);
  FSurface = o.FSurface;
  // This bitmap's canvas stays valid and moves to the new pixels.
  o.FCanvas.reset();
  if (FCanvas) FCanvas->rebind(FSurface);
  o.FSurface = nullptr;
  o.FWidth = o.FHeight = 0;
  changed();
  return *this;
}

Bitmap::~Bitmap() {
  // The canvas goes before the surface it draws on; left to the member destructors, it would
  // outlive the surface.
  FCanvas.reset();
  if (FSurface) Cairo().surface_destroy(FSurface);
}

// The new surface is made and checked before the old one is released, so a refused size or a
// failed allocation leaves the bitmap as it was. It does not call changed(); setSize() and the
// copy assignment do that once their pixels are in place.
void Bitmap::reset(int w, int h, bool white) {
  CheckBitmapSize(w, h);
  cairo_surface_t* s = nullptr;
  if (w > 0 && h > 0) {
    s = Cairo().image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (Cairo().surface_status(s) != CAIRO_STATUS_SUCCESS) {
      Cairo().surface_destroy(s);
      throw EInvalidGraphic("Out of memory for a bitmap");
    }
    // Opaque white is 0xFFFFFFFF, every byte 0xFF: the whole surface is filled at once (the bytes that pad a row
    // beyond its pixels are never read). A bitmap about to receive a copy is left as made.
    if (white) {
      std::memset(Cairo().image_surface_get_data(s), 0xFF,
                  static_cast<std::size_t>(Cairo().image_surface_get_stride(s)) * static_cast<std::size_t>(h));
      Cairo().surface_mark_dirty(s);
    }
  } else {
    // One zero side makes the bitmap empty both ways: 0 x 5 is kept as 0 x 0 with no surface.
    w = h = 0;
  }
  if (FSurface) Cairo().surface_destroy(FSurface);
  FSurface = s;
  FWidth = w;
  FHeight = h;
  if (FCanvas) FCanvas->rebind(FSurface);
}

void Bitmap::setSize(int w, int h) {
  if (w == FWidth && h == FHeight) return;
  CheckBitmapSize(w, h);
  // The copy keeps the old pixels alive while reset() replaces the surface. Going from 10 x 4 to 6
  // x 8 copies 6 pixels of 4 rows, and rows 4 to 7 stay white.
  Bitmap old(*this);
  reset(w, h);
  int cw = std::min(w, old.FWidth), ch = std::min(h, old.FHeight);
  for (int y = 0; y < ch; ++y) std::memcpy(scanLine(y), old.scanLine(y), static_cast<std::size_t>(cw) * 4);
  markDirty();
  changed();
}

void Bitmap::setPixelFormat(PixelFormat f) {
  if (f == FFormat) return;
  FFormat = f;
  changed();
}

void Bitmap::setPalette(std::vector<TColor> colors) {
  FPalette = std::move(colors);
  changed();
}

// The pointer is good until the surface is replaced, as by setSize() or an assignment. A row
// outside the bitmap, or an empty bitmap, gives null.
std::uint32_t* Bitmap::scanLine(int y) {
  if (!FSurface || y < 0 || y >= FHeight) return nullptr;
  Cairo().surface_flush(FSurface);
  return reinterpret_cast<std::uint32_t*>(Cairo().image_surface_get_data(FSurface) +
                                          static_cast<std::ptrdiff_t>(y) * Cairo().image_surface_get_stride(FSurface));
}

const std::uint32_t* Bitmap::scanLine(int y) const { return const_cast<Bitmap*>(this)->scanLine(y); }

void Bitmap::markDirty() {
  if (FSurface) Cairo().surface_mark_dirty(FSurface);
}

std::uint32_t Bitmap::pixelARGB(int x, int y) const {
  if (x < 0 || x >= FWidth || y < 0 || y >= FHeight) return 0;
  return Unpremultiply(scanLine(y)[x]);
}

void Bitmap::setPixelARGB(int x, int y, std::uint32_t argb) {
  if (x < 0 || x >= FWidth || y < 0 || y >= FHeight) return;
  scanLine(y)[x] = Premultiply(argb);
  markDirty();
}

TColor Bitmap::pixel(int x, int y) const {
  if (x < 0 || x >= FWidth || y < 0 || y >= FHeight) return clBlack;
  // The stored value is converted without undoing the premultiplication: half-transparent white,
  // 0x80FFFFFF, is kept as 0x80808080 and reads as grey.
  return PixelToColor(scanLine(y)[x]);
}

void Bitmap::rowPixels(int y, TColor* out) const {
  const std::uint32_t* line = scanLine(y);
  if (!line) return;
  for (int x = 0; x < FWidth; ++x) out[x] = PixelToColor(line[x]);
}

void Bitmap::rowPixelsARGB(int y, std::uint32_t* out) const {
  const std::uint32_t* line = scanLine(y);
  if (!line) return;
  for (int x = 0; x < FWidth; ++x) out[x] = Unpremultiply(line[x]);
}

void Bitmap::setRowPixelsARGB(int y, const std::uint32_t* argb) {
  std::uint32_t* line = scanLine(y);
  if (!line) return;
  for (int x = 0; x < FWidth; ++x) line[x] = Premultiply(argb[x]);
  markDirty();
}

void Bitmap::setPixel(int x, int y, TColor c) { setPixelARGB(x, y, 0xFF000000u | ColorToPixel(c)); }

// Pixels become opaque whatever alpha they had. Like the other pixel writers here, this marks the
// surface dirty but does not call changed().
void Bitmap::fill(TColor c) {
  std::uint32_t v = 0xFF000000u | ColorToPixel(c);
  for (int y = 0; y < FHeight; ++y) std::fill_n(scanLine(y), FWidth, v);
  markDirty();
}

RasterCanvas& Bitmap::canvas() {
  // On an empty bitmap the canvas starts with a null surface, and reset() gives it a real one when
  // the bitmap gets a size.
  if (!FCanvas) FCanvas = std::make_unique<RasterCanvas>(FSurface);
  return *FCanvas;
}

void Bitmap::draw(Canvas& canvas, const Rect& r) const {
  if (empty()) return;
  Rect src{0, 0, FWidth, FHeight};
  if (transparent())
    canvas.drawBitmapTransparent(r, *this, src, transparentColor());
  else
    canvas.drawBitmap(r, *this, src);
}

void Bitmap::assign(const Graphic& source) {
  if (auto* b = dynamic_cast<const Bitmap*>(&source)) {
    *this = *b;
    return;
  }
  Graphic::assign(source);
}

bool Bitmap::assignTo(Graphic& dest) const {
  if (auto* b = dynamic_cast<Bitmap*>(&dest)) {
    *b = *this;
    return true;
  }
  return false;
}

void Bitmap::loadFromStream(plat::TStream& in) {
  // The assignment below also replaces the state kept in Graphic, so the transparent setting is
  // saved and put back. The file is fully decoded before the assignment, so a damaged one throws
  // with this bitmap unchanged.
  bool keepTransparent = transparent();
  *this = DibToBitmap(ReadBmp(in));
  setTransparent(keepTransparent);
}

// An empty bitmap converts to a Dib without rows, which WriteBmp refuses with an exception.
void Bitmap::saveToStream(plat::TStream& out) const { WriteBmp(BitmapToDib(*this), out); }

}  // namespace gfx
