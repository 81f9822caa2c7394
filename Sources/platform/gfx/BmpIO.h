// BMP files: a validated reader into a device-independent bitmap (Dib), conversions between a Dib and a
// gfx::Bitmap, and a writer. Shared by gfx::Bitmap and the library's own DIB picture.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/gfx/Bitmap.h"

namespace gfx {

// The bytes of the rows of a device-independent bitmap: each row padded to a multiple of 4 bytes. 64-bit, so that
// no size a header can give overflows.
constexpr std::uint64_t DibRowSize(std::int64_t width, int bitCount) {
  return ((static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitCount) + 31) / 32) * 4;
}

// A device-independent bitmap as a BMP file carries it.
struct Dib {
  int width = 0;
  int height = 0;      // rows; stored bottom row first
  int bitCount = 24;   // 1, 4, 8, 16, 24 or 32
  bool bitfields = false;                 // BI_BITFIELDS: 16- and 32-bit pixels through masks
  std::uint32_t masks[3] = {0, 0, 0};     // red, green, blue
  std::vector<TColor> colors;             // colour table of 1-, 4- and 8-bit bitmaps
  std::vector<std::uint8_t> rows;         // rowSize() x height bytes, bottom row first

  std::size_t rowSize() const { return static_cast<std::size_t>(DibRowSize(width, bitCount)); }
};

// The same, over a colour table and rows held elsewhere (the library's own DIB picture keeps them in its image).
struct DibView {
  int width = 0;
  int height = 0;
  int bitCount = 24;
  bool bitfields = false;
  std::uint32_t masks[3] = {0, 0, 0};
  std::span<const TColor> colors;
  std::span<const std::uint8_t> rows;

  DibView() = default;
  DibView(const Dib& d);  // NOLINT: a Dib is viewed wherever a view is asked for
  std::size_t rowSize() const { return static_cast<std::size_t>(DibRowSize(width, bitCount)); }
  // A known depth, a positive size, and rows holding at least rowSize() x height bytes.
  bool valid() const;
};

// The sizes a BMP reader accepts: each side, width x height, and the bytes of the rows. The defaults are what a
// gfx::Bitmap can hold.
struct DibLimits {
  std::int64_t maxSide = kMaxBitmapSide;
  std::int64_t maxPixels = kMaxBitmapPixels;
  std::uint64_t maxBytes = static_cast<std::uint64_t>(kMaxBitmapPixels) * 4;
};

// Reads a BMP file held in memory. A damaged or hostile file (bad signature or header, unsupported depth or
// compression, sizes beyond the limits, data past the end) raises EInvalidGraphic; sizes are checked before
// anything is allocated.
Dib ReadBmp(std::span<const std::uint8_t> file, const DibLimits& limits = {});
// From the stream's position; the stream is left just after the file's pixel data. At most the limit's bytes (and
// 1 MiB for the headers) are read.
Dib ReadBmp(plat::TStream& in, const DibLimits& limits = {});
// Writes a BMP file: the 14-byte file header, a 40-byte information header (with the three masks after it for
// BI_BITFIELDS), the colour table of 2^bits entries for 1, 4 and 8 bits, then the rows. An invalid view (an empty
// bitmap, rows missing) raises EInvalidGraphicOperation; a failed write plat::EWriteError.
void WriteBmp(const DibView& dib, plat::TStream& out);

// The whole bitmap (which must fit a gfx::Bitmap).
Bitmap DibToBitmap(const DibView& dib);
// The part `src` of the bitmap (rows counted from the top) as a w x h bitmap, each pixel the source pixel under its
// centre (nearest neighbour): the part itself when w and h are its size. Raises EInvalidGraphic for an invalid view
// and when w x h may not be made.
Bitmap DibToBitmap(const DibView& dib, const Rect& src, int w, int h);
// By the bitmap's pixel format: 1, 4 and 8 bits through its palette, or, when it has none, through the exact
// colours when they fit, else a standard palette (black and white; the 16 VGA colours; the 6 x 6 x 6 colour cube
// and 40 greys) with each pixel taking the nearest entry. 15 bits is 5-5-5, 16 bits 5-6-5 (BI_BITFIELDS); device
// and custom formats are written as 24 bits; 32 bits keeps the alpha in the fourth byte.
Dib BitmapToDib(const Bitmap& bitmap);
// A w x h 8-bit bitmap over the palette, every pixel its entry nearest to AColor: BitmapToDib of a bitmap of that
// colour and palette, made without one.
Dib UniformDib(int w, int h, TColor color, const std::vector<TColor>& palette);

}  // namespace gfx
