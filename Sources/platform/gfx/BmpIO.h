// BMP files: a validated reader into a device-independent bitmap (Dib), conversions between a Dib and a
// gfx::Bitmap, and a writer. Shared by gfx::Bitmap and the library's own DIB picture.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/gfx/Bitmap.h"

namespace gfx {

// A device-independent bitmap as a BMP file carries it.
struct Dib {
  int width = 0;
  int height = 0;      // rows; stored bottom row first
  int bitCount = 24;   // 1, 4, 8, 16, 24 or 32
  bool bitfields = false;                 // BI_BITFIELDS: 16- and 32-bit pixels through masks
  std::uint32_t masks[3] = {0, 0, 0};     // red, green, blue
  std::vector<TColor> colors;             // colour table of 1-, 4- and 8-bit bitmaps
  std::vector<std::uint8_t> rows;         // rowSize() x height bytes, bottom row first

  std::size_t rowSize() const { return ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4; }
};

// Reads a BMP file held in memory. A damaged or hostile file (bad signature or header, unsupported depth or
// compression, sizes beyond the bitmap limits, data past the end) raises EInvalidGraphic; sizes are checked
// before anything is allocated.
Dib ReadBmp(std::span<const std::uint8_t> file);
// From the stream's position; the stream is left just after the file's pixel data.
Dib ReadBmp(plat::TStream& in);
// Writes a BMP file: the 14-byte file header, a 40-byte information header (with the three masks after it for
// BI_BITFIELDS), the colour table of 2^bits entries for 1, 4 and 8 bits, then the rows. Raises plat::EWriteError.
void WriteBmp(const Dib& dib, plat::TStream& out);

Bitmap DibToBitmap(const Dib& dib);
// By the bitmap's pixel format: 1, 4 and 8 bits through its palette, or, when it has none, through the exact
// colours when they fit, else a standard palette (black and white; the 16 VGA colours; the 6 x 6 x 6 colour cube
// and 40 greys) with each pixel taking the nearest entry. 15 bits is 5-5-5, 16 bits 5-6-5 (BI_BITFIELDS); device
// and custom formats are written as 24 bits; 32 bits keeps the alpha in the fourth byte.
Dib BitmapToDib(const Bitmap& bitmap);

}  // namespace gfx
