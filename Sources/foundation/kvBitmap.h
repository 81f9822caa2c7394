// TkvBitmap: the library's own raster picture, a device-independent bitmap (an information header with its colour
// table, and the pixel rows bottom row first) held in memory without any surface, so that very large images can be
// kept, turned by quarter turns and drawn with a chosen raster operation. Image entities convert their pictures to
// it; the renderer draws it and makes GDI+ bitmaps from its header and rows.
//
// The header and rows live in a TkvBitmapImage that copies share (std::shared_ptr) until one of them changes it:
// every operation that writes (a new size or format, Rotate, Flip, SetColors, a writable scan line) first gives the
// bitmap an image of its own.
//
// Sizes: width and height are 16-bit (at most 65535), and the rows (row size x height, computed in 64 bits) may take
// at most kvMaxBitmapBytes. A size or format whose rows would pass that is refused with gfx::EInvalidGraphic before
// anything is allocated, and the bitmap stays as it was. So 1-bit pictures stay packed: 12000 x 8000 at one bit
// takes 12 MB.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "foundation/kvFunctionPaper.h"
#include "platform/gfx/BmpIO.h"
#include "platform/gfx/Graphic.h"

// The most bytes of pixel rows one bitmap holds.
constexpr std::uint64_t kvMaxBitmapBytes = std::uint64_t{1} << 30;
// The largest width and height.
constexpr int kvMaxBitmapSide = 65535;

// --- The ternary raster operations -------------------------------------------------------------------------------
// Each of the 256 operations is known by its index (the result bits of the operation over the pattern 0xF0, the
// source 0xCC and the destination 0xAA) and by its published 32-bit code: the index in the high word and an
// operation code in the low word. SRCCOPY (index 0xCC) is 0x00CC0020, SRCAND (0x88) 0x008800C6.

// The published code of an operation.
uint32_t RopCodeOfIndex(uint8_t AIndex);
// Its name in reverse Polish notation over P(attern), S(ource) and D(estination) with the operators a(nd), o(r),
// x(or) and n(ot), as published ("DSa" for SRCAND, "0" and "1" for the constant operations).
const char* RopNameOfIndex(uint8_t AIndex);

// BI_RGB and BI_BITFIELDS.
constexpr uint32_t kvBI_RGB = 0;
constexpr uint32_t kvBI_BITFIELDS = 3;

// The information header of a bitmap (the fields of BITMAPINFOHEADER) with what follows it: the three masks of a
// BI_BITFIELDS bitmap and the colour table (2^bits entries for 1, 4 and 8 bits; 0x00BBGGRR colours).
struct TkvBitmapInfo {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = kvBI_RGB;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
  uint32_t Masks[3] = {0, 0, 0};
  std::vector<gfx::TColor> Colors;

  // The size the header takes in memory: 40 and 4 bytes per colour-table entry.
  uint32_t AllocatedSize() const { return 40 + 4 * static_cast<uint32_t>(Colors.size()); }
};

// The bitmap of a header over rows held elsewhere, as the canvas layer reads it. Check it with valid(): the rows
// may be shorter than the header says.
gfx::DibView DibViewOf(const TkvBitmapInfo& AInfo, std::span<const uint8_t> ARows);

// The shared image: the header and the rows (each row padded to a multiple of 4 bytes, bottom row first).
class TkvBitmapImage {
public:
  // Nil when the image holds nothing.
  const TkvBitmapInfo* Info() const { return FInfo.get(); }
  TkvBitmapInfo* Info() { return FInfo.get(); }
  const uint8_t* Data() const { return FData.empty() ? nullptr : FData.data(); }
  uint8_t* Data() { return FData.empty() ? nullptr : FData.data(); }
  std::size_t DataSize() const { return FData.size(); }
  // Frees both header and rows.
  void FreeHandle();

private:
  friend class TkvBitmap;
  std::unique_ptr<TkvBitmapInfo> FInfo;
  std::vector<uint8_t> FData;
};

class TkvBitmap : public gfx::Graphic {
public:
  // An empty bitmap with an image of its own; ROP SRCCOPY.
  TkvBitmap();
  // Shares the image of AOther (as Assign).
  TkvBitmap(const TkvBitmap& AOther);
  TkvBitmap& operator=(const TkvBitmap& AOther);
  ~TkvBitmap() override;

  // --- The platform picture ----------------------------------------------------------------------------------------
  // Draws the part of the bitmap that the canvas shows (its clip box within ARect; all of ARect on a recording
  // canvas), widened by one source pixel on each side where the bitmap has one, stretched through the bitmap's
  // raster operation (SRCAND while the picture is transparent; the pattern is black).
  void draw(gfx::Canvas& ACanvas, const gfx::Rect& ARect) const override;
  int width() const override { return FWidth; }
  int height() const override { return FHeight; }
  // Empty when width, height or bits per pixel is 0 (pfDevice and pfCustom hold no pixels).
  bool empty() const override;
  // Width and height in one step (one rebuild).
  void setSize(int AWidth, int AHeight) override;
  gfx::PixelFormat pixelFormat() const override { return static_cast<gfx::PixelFormat>(FPixelFormat); }
  // From a TkvBitmap: shares its image. From a gfx::Bitmap: a copy of its pixels in its format (device and custom
  // formats as 24 bits), its palette as colour table, ROP SRCCOPY. From any other picture: the picture drawn onto a
  // bitmap first (GraphicToBitmap), or, when that fails, the platform's assignment (which refuses the picture).
  void assign(const gfx::Graphic& ASource) override;
  // Only into a gfx::Bitmap: it takes the pixel format, is sized after the bitmap when it has no size, and the
  // bitmap is drawn stretched onto it. False for any other picture.
  bool assignTo(gfx::Graphic& ADest) const override;
  // A BMP file, through the canvas layer's validated reader (sides up to 65535, rows up to kvMaxBitmapBytes).
  // Masks and colour table are kept; the ROP becomes SRCCOPY. A bad file raises gfx::EInvalidGraphic and changes
  // nothing.
  void loadFromStream(plat::TStream& AStream) override;
  // A BMP file: file header, the header (with its masks or colour table), the rows. An empty bitmap is refused
  // (gfx::EInvalidGraphicOperation).
  void saveToStream(plat::TStream& AStream) const override;
  std::unique_ptr<gfx::Graphic> clone() const override;

  // --- The library's operations ------------------------------------------------------------------------------------
  // A value outside 0..65535 raises gfx::EInvalidGraphic and changes nothing; a new value rebuilds the image.
  void SetWidth(int AValue);
  void SetHeight(int AValue);
  TPixelFormat GetPixelFormat() const { return FPixelFormat; }
  // A new format rebuilds the image (the pixels are not converted).
  void SetPixelFormat(TPixelFormat AValue);
  // The index of the raster operation; setting it stores the operation's published code.
  uint8_t GetROP() const { return static_cast<uint8_t>((FROP >> 16) & 0xFF); }
  void SetROP(uint8_t AIndex);
  // The published code of the raster operation (SRCCOPY by default).
  uint32_t GetROPCode() const { return FROP; }

  // The image (shared by copies: two bitmaps share one when their images are the same object).
  const TkvBitmapImage& ImageData() const { return *FImg; }
  // The header; nil for an empty bitmap.
  const TkvBitmapInfo* Info() const { return FImg->Info(); }
  // The rows; nil for an empty bitmap. The writable form gives the bitmap an image of its own first.
  const uint8_t* RowData() const { return FImg->Data(); }
  uint8_t* RowData();
  // Bytes per row.
  int RowSize() const;
  // Row ARow counted from the top (the last row in memory is row 0); nil outside the bitmap or when it is empty.
  // The writable form gives the bitmap an image of its own first.
  const uint8_t* GetScanLine(int ARow) const;
  uint8_t* GetScanLine(int ARow);

  // The colour table of a 1-, 4- or 8-bit bitmap into AColors (2^bits entries); answers their number, 0 (AColors
  // emptied) for other formats.
  int GetColors(std::vector<gfx::TColor>& AColors) const;
  // Copies the colours given, up to 2^bits, into the colour table of a 1-, 4- or 8-bit bitmap.
  void SetColors(std::span<const gfx::TColor> AColors);
  // Exchanges the rows top to bottom.
  void Flip();
  // Turns the picture by quarter turns: (AAngle div 90) mod 4 clockwise as displayed, so -90 counts as 270 and
  // 360 changes nothing. OnRotate runs before each new row.
  void Rotate(int AAngle);

  using TRotateEvent = std::function<void(TkvBitmap& ASender)>;
  void SetOnRotate(TRotateEvent AEvent) { FOnRotate = std::move(AEvent); }

  // There is no clipboard here: both raise gfx::EInvalidGraphicOperation ("Not implemented").
  void LoadFromClipboardFormat(unsigned AFormat);
  void SaveToClipboardFormat(unsigned& AFormat) const;

private:
  // Rebuilds the image for a new size or format (the rows zeroed), or raises leaving everything as it was.
  void Rebuild(int AWidth, int AHeight, TPixelFormat AFormat);
  // Takes a decoded bitmap as the image of this bitmap.
  void TakeDib(gfx::Dib&& ADib);
  // Gives the bitmap an image of its own when it shares one.
  void Unshare();
  gfx::DibView View() const;

  uint16_t FHeight = 0;
  std::shared_ptr<TkvBitmapImage> FImg;
  TRotateEvent FOnRotate;
  TPixelFormat FPixelFormat = pfDevice;
  uint16_t FWidth = 0;
  uint32_t FROP = 0;
};

// Bits per pixel of a format as the bitmap stores it: 0, 1, 4, 8, 16, 16, 24, 32 for pfDevice to pf32bit, 0 for
// pfCustom.
int kvBitmapBitsOf(TPixelFormat AFormat);
