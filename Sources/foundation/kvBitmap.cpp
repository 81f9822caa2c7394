/*
 * Keeps a raster picture as a header and pixel rows in memory and shares them between copies. A
 * new size or format goes through Rebuild and a decoded picture through TakeDib; both check the
 * size, fill a fresh image and put it in place only when it is complete, so a refusal leaves the
 * old picture. Operations that write in place call Unshare first. Drawing and saving read the rows
 * through a view without copying them. FWidth, FHeight and FPixelFormat repeat what the header
 * says and must change together with FImg.
 */
#include "foundation/kvBitmap.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/kvFunctionGraphics.h"
#include "platform/gfx/Canvas.h"

namespace {

// RowSize later works from this format and not from the bit count, so both must give the same row
// length. That is why the two 16-bit layouts may differ here but both map back to 16 in
// kvBitmapBitsOf.
TPixelFormat FormatOfDib(const gfx::Dib& ADib) {
  switch (ADib.bitCount) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 16:
      // 5-6-5 through masks is the 16-bit format; plain 16 bits (and any other masks) count as 15 bits.
      return ADib.bitfields && ADib.masks[0] == 0xF800 && ADib.masks[1] == 0x07E0 && ADib.masks[2] == 0x001F
                 ? pf16bit
                 : pf15bit;
    case 24: return pf24bit;
    default: return pf32bit;
  }
}

// The rows of a w x h bitmap of that many bits per pixel, or EInvalidGraphic when they would pass the cap.
uint64_t CheckedRowsSize(int64_t AWidth, int64_t AHeight, int ABits) {
  // The limit on the sides also makes the later casts to 16 bits lossless and keeps the product
  // below within 64 bits. At 65535 x 65535 and 32 bits the rows would take about 17.2 GB, far more
  // than a 32-bit number holds.
  if (AWidth < 0 || AHeight < 0 || AWidth > kvMaxBitmapSide || AHeight > kvMaxBitmapSide)
    throw gfx::EInvalidGraphic("Bitmap size is out of range");
  const uint64_t bytes = gfx::DibRowSize(AWidth, ABits) * static_cast<uint64_t>(AHeight);
  if (bytes > kvMaxBitmapBytes) throw gfx::EInvalidGraphic("Bitmap is too large");
  return bytes;
}

}  // namespace

int kvBitmapBitsOf(TPixelFormat AFormat) {
  // The table is indexed by the value of the format, so it must follow the order of TPixelFormat.
  // Values past pfCustom count as 0 bits.
  static constexpr int bits[] = {0, 1, 4, 8, 16, 16, 24, 32, 0};
  return AFormat <= pfCustom ? bits[AFormat] : 0;
}

gfx::DibView DibViewOf(const TkvBitmapInfo& AInfo, std::span<const uint8_t> ARows) {
  gfx::DibView v;
  v.width = AInfo.biWidth;
  v.height = AInfo.biHeight;
  v.bitCount = AInfo.biBitCount;
  v.bitfields = AInfo.biCompression == kvBI_BITFIELDS;
  std::copy(std::begin(AInfo.Masks), std::end(AInfo.Masks), v.masks);
  v.colors = AInfo.Colors;
  // The view only refers to the rows, so their owner must outlive it and must not resize them
  // meanwhile.
  v.rows = ARows;
  return v;
}

void TkvBitmapImage::FreeHandle() {
  FInfo.reset();
  FData = {};
}

// ---------------------------------------------------------------------------------------------------------------
// Lifecycle.

TkvBitmap::TkvBitmap() : FImg(std::make_shared<TkvBitmapImage>()), FROP(RopCodeOfIndex(0xCC)) {}

// The rotate event is not copied; it stays with the bitmap it was set on.
TkvBitmap::TkvBitmap(const TkvBitmap& AOther)
    : gfx::Graphic(AOther),
      FHeight(AOther.FHeight),
      FImg(AOther.FImg),
      FPixelFormat(AOther.FPixelFormat),
      FWidth(AOther.FWidth),
      FROP(AOther.FROP) {}

TkvBitmap& TkvBitmap::operator=(const TkvBitmap& AOther) {
  if (this != &AOther) assign(AOther);
  return *this;
}

TkvBitmap::~TkvBitmap() = default;

std::unique_ptr<gfx::Graphic> TkvBitmap::clone() const { return std::make_unique<TkvBitmap>(*this); }

bool TkvBitmap::empty() const { return FWidth == 0 || FHeight == 0 || kvBitmapBitsOf(FPixelFormat) == 0; }

// ---------------------------------------------------------------------------------------------------------------
// Size, format and the shared image.

void TkvBitmap::Rebuild(int AWidth, int AHeight, TPixelFormat AFormat) {
  const int bits = kvBitmapBitsOf(AFormat);
  const uint64_t bytes = CheckedRowsSize(AWidth, AHeight, bits);
  auto img = std::make_shared<TkvBitmapImage>();
  // Without pixels the image stays bare, but the values are still remembered below. So width 100,
  // height 50 and pf24bit can be set one by one on a new bitmap, and only the last step allocates
  // the 300 x 50 = 15000 bytes.
  if (AWidth > 0 && AHeight > 0 && bits > 0) {
    img->FData.assign(static_cast<std::size_t>(bytes), 0);
    auto info = std::make_unique<TkvBitmapInfo>();
    info->biWidth = AWidth;
    info->biHeight = AHeight;
    info->biBitCount = static_cast<uint16_t>(bits);
    // 2, 16 or 256 entries, so that every pixel value finds a colour.
    if (bits <= 8) info->Colors.assign(std::size_t{1} << bits, gfx::clBlack);
    img->FInfo = std::move(info);
  }
  // Everything that can fail lies above this line. Other bitmaps that share the old image keep it.
  FImg = std::move(img);
  FWidth = static_cast<uint16_t>(AWidth);
  FHeight = static_cast<uint16_t>(AHeight);
  FPixelFormat = AFormat;
  changed();
}

void TkvBitmap::SetWidth(int AValue) {
  if (AValue != FWidth) Rebuild(AValue, FHeight, FPixelFormat);
}

void TkvBitmap::SetHeight(int AValue) {
  if (AValue != FHeight) Rebuild(FWidth, AValue, FPixelFormat);
}

void TkvBitmap::setSize(int AWidth, int AHeight) {
  // One step also avoids a size in between that is over the cap: taking a 24-bit bitmap from 60000
  // x 10 to 10 x 60000 height first would need 10.8 GB on the way.
  if (AWidth != FWidth || AHeight != FHeight) Rebuild(AWidth, AHeight, FPixelFormat);
}

void TkvBitmap::SetPixelFormat(TPixelFormat AValue) {
  if (AValue != FPixelFormat) Rebuild(FWidth, FHeight, AValue);
}

void TkvBitmap::SetROP(uint8_t AIndex) { FROP = RopCodeOfIndex(AIndex); }

void TkvBitmap::Unshare() {
  // A sole owner writes in place. Otherwise the header, with its colour table, and the rows are
  // copied, and pointers or views taken earlier still refer to the old shared image.
  if (FImg.use_count() <= 1) return;
  auto img = std::make_shared<TkvBitmapImage>();
  if (FImg->FInfo) img->FInfo = std::make_unique<TkvBitmapInfo>(*FImg->FInfo);
  img->FData = FImg->FData;
  FImg = std::move(img);
}

void TkvBitmap::TakeDib(gfx::Dib&& ADib) {
  const TPixelFormat format = FormatOfDib(ADib);
  // The check comes before anything is moved out of ADib or changed in this bitmap.
  CheckedRowsSize(ADib.width, ADib.height, ADib.bitCount);
  auto info = std::make_unique<TkvBitmapInfo>();
  info->biWidth = ADib.width;
  info->biHeight = ADib.height;
  info->biBitCount = static_cast<uint16_t>(ADib.bitCount);
  if (ADib.bitfields) {
    info->biCompression = kvBI_BITFIELDS;
    std::copy(std::begin(ADib.masks), std::end(ADib.masks), info->Masks);
  }
  if (ADib.bitCount <= 8) {
    info->Colors = std::move(ADib.colors);
    // The table gets exactly 2^bits entries: a 4-bit picture with 10 colours gains 6 black ones,
    // and a longer table is cut. SetColors takes its limit from this size.
    info->Colors.resize(std::size_t{1} << ADib.bitCount, gfx::clBlack);
  }
  auto img = std::make_shared<TkvBitmapImage>();
  img->FInfo = std::move(info);
  // The rows are moved, not copied. GetScanLine and Flip count on height times RowSize bytes being
  // there.
  img->FData = std::move(ADib.rows);
  FImg = std::move(img);
  FWidth = static_cast<uint16_t>(ADib.width);
  FHeight = static_cast<uint16_t>(ADib.height);
  FPixelFormat = format;
  FROP = RopCodeOfIndex(0xCC);
  changed();
}

gfx::DibView TkvBitmap::View() const {
  const TkvBitmapInfo* info = FImg->Info();
  if (!info) return {};
  return DibViewOf(*info, std::span<const uint8_t>(FImg->FData));
}

int TkvBitmap::RowSize() const {
  // Rows are padded to 4 bytes: 10 pixels at 24 bits are 30 bytes and take 32. The largest row,
  // 65535 pixels at 32 bits, is 262140 bytes and fits an int.
  return static_cast<int>(gfx::DibRowSize(FWidth, kvBitmapBitsOf(FPixelFormat)));
}

uint8_t* TkvBitmap::RowData() {
  Unshare();
  return FImg->Data();
}

const uint8_t* TkvBitmap::GetScanLine(int ARow) const {
  const uint8_t* data = FImg->Data();
  if (!data || ARow < 0 || ARow >= FHeight) return nullptr;
  // The top row lies last in memory. With 3 rows of 8 bytes, row 0 starts at offset 16 and row 2
  // at offset 0.
  return data + static_cast<std::size_t>(FHeight - ARow - 1) * static_cast<std::size_t>(RowSize());
}

uint8_t* TkvBitmap::GetScanLine(int ARow) {
  // A row outside the bitmap is turned away before Unshare, so it costs no copy. The address must
  // be taken after Unshare, or the caller would write into the image that other bitmaps share.
  if (!FImg->Data() || ARow < 0 || ARow >= FHeight) return nullptr;
  Unshare();
  return const_cast<uint8_t*>(static_cast<const TkvBitmap*>(this)->GetScanLine(ARow));
}

int TkvBitmap::GetColors(std::vector<gfx::TColor>& AColors) const {
  const TkvBitmapInfo* info = FImg->Info();
  const int bits = kvBitmapBitsOf(FPixelFormat);
  if (!info || bits == 0 || bits > 8) {
    AColors.clear();
    return 0;
  }
  AColors = info->Colors;
  return static_cast<int>(AColors.size());
}

void TkvBitmap::SetColors(std::span<const gfx::TColor> AColors) {
  const int bits = kvBitmapBitsOf(FPixelFormat);
  if (!FImg->Info() || bits == 0 || bits > 8) return;
  Unshare();
  // This reference must be taken after Unshare for the same reason as a scan line. Three colours
  // given for a 16-entry table replace entries 0 to 2 and leave the rest; surplus colours are
  // ignored.
  std::vector<gfx::TColor>& table = FImg->Info()->Colors;
  std::copy_n(AColors.begin(), std::min(AColors.size(), table.size()), table.begin());
  changed();
}

void TkvBitmap::Flip() {
  if (empty()) return;
  Unshare();
  const std::size_t rowSize = static_cast<std::size_t>(RowSize());
  std::vector<uint8_t> buffer(rowSize);
  uint8_t* data = FImg->Data();
  // The rows are exchanged in pairs from the outside in. With 5 rows these are 0 and 4, then 1 and
  // 3, and row 2 stays. The test for an empty bitmap above keeps FHeight - 1u from wrapping round
  // at height 0.
  for (std::size_t top = 0, bottom = FHeight - 1u; top < bottom; ++top, --bottom) {
    std::memcpy(buffer.data(), data + top * rowSize, rowSize);
    std::memcpy(data + top * rowSize, data + bottom * rowSize, rowSize);
    std::memcpy(data + bottom * rowSize, buffer.data(), rowSize);
  }
  changed();
}

// ---------------------------------------------------------------------------------------------------------------
// Assignment.

void TkvBitmap::assign(const gfx::Graphic& ASource) {
  if (&ASource == this) return;
  if (auto* kv = dynamic_cast<const TkvBitmap*>(&ASource)) {
    // Only the pointer is taken, so this costs the same for any size; whichever bitmap writes
    // first makes its own copy.
    FImg = kv->FImg;
    FWidth = kv->FWidth;
    FHeight = kv->FHeight;
    FROP = kv->FROP;
    FPixelFormat = kv->FPixelFormat;
    setTransparent(kv->transparent());
    changed();
    return;
  }
  if (auto* bitmap = dynamic_cast<const gfx::Bitmap*>(&ASource)) {
    TakeDib(gfx::BitmapToDib(*bitmap));
    return;
  }
  // The cast below relies on GraphicToBitmap answering a gfx::Bitmap when it answers anything.
  if (std::unique_ptr<gfx::Graphic> drawn = GraphicToBitmap(ASource, true)) {
    TakeDib(gfx::BitmapToDib(static_cast<const gfx::Bitmap&>(*drawn)));
    return;
  }
  gfx::Graphic::assign(ASource);
}

bool TkvBitmap::assignTo(gfx::Graphic& ADest) const {
  auto* bitmap = dynamic_cast<gfx::Bitmap*>(&ADest);
  if (!bitmap) return false;
  // The format is set before the drawing, so the pixels go into a bitmap that already has it.
  bitmap->setPixelFormat(pixelFormat());
  StretchGraphicToBitmap(*this, *bitmap);
  return true;
}

void TkvBitmap::LoadFromClipboardFormat(unsigned) { throw gfx::EInvalidGraphicOperation("Not implemented"); }

void TkvBitmap::SaveToClipboardFormat(unsigned&) const { throw gfx::EInvalidGraphicOperation("Not implemented"); }

// ---------------------------------------------------------------------------------------------------------------
// BMP files.

void TkvBitmap::loadFromStream(plat::TStream& AStream) {
  gfx::DibLimits limits;
  limits.maxSide = kvMaxBitmapSide;
  // 65535 x 65535 is 4294836225, too much for an int, hence the 64-bit product. The limit follows
  // from maxSide, so for large pictures it is maxBytes that decides.
  limits.maxPixels = int64_t{kvMaxBitmapSide} * kvMaxBitmapSide;
  limits.maxBytes = kvMaxBitmapBytes;
  TakeDib(gfx::ReadBmp(AStream, limits));
}

void TkvBitmap::saveToStream(plat::TStream& AStream) const { gfx::WriteBmp(View(), AStream); }

// ---------------------------------------------------------------------------------------------------------------
// Drawing.

void TkvBitmap::draw(gfx::Canvas& ACanvas, const gfx::Rect& ARect) const {
  if (empty() || ARect.isEmpty()) return;
  // The part of the target that shows: all of it on a recording canvas, else what the clip box leaves of it.
  gfx::Rect r = ARect;
  if (!ACanvas.isRecording()) {
    const gfx::Rect clip = ACanvas.clipBox();
    if (clip.isEmpty()) return;
    r = clip.intersected(ARect);
  }
  if (r.isEmpty()) return;
  // The source rectangle that maps onto it, widened by one source pixel where the bitmap has one, and the target
  // taken back from it. In 64 bits: a target may span more than an int holds.
  const int64_t w = FWidth, h = FHeight;
  const int64_t rw = int64_t{ARect.right} - ARect.left, rh = int64_t{ARect.bottom} - ARect.top;
  auto toSource = [](int64_t AOffset, int64_t ASize, int64_t ATargetSize) {
    // Adding half the divisor rounds to the nearest pixel, which holds only for offsets from 0 up.
    // They are, because r lies within ARect.
    return (AOffset * ASize + ATargetSize / 2) / ATargetSize;  // offsets are not negative
  };
  auto toTarget = [](int64_t AStart, int64_t AOffset, int64_t ASize, int64_t ASourceSize) {
    // Offset 0 gives the near edge of ARect and an offset equal to the source size gives exactly
    // the far edge, so an unclipped bitmap fills ARect without a gap.
    return static_cast<int>(std::clamp<int64_t>(AStart + (AOffset * ASize + ASourceSize / 2) / ASourceSize,
                                                 std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  };
  // Example: 100 pixels drawn over 0 to 1000 with 250 to 500 visible. The edges map to 25 and 50,
  // widened to 24 and 51, and these map back to 240 and 510. The target covers the visible part
  // and keeps the scale of 10; using the clip box itself as target would shift and distort the
  // pixels.
  const int64_t x0 = std::max<int64_t>(toSource(int64_t{r.left} - ARect.left, w, rw) - 1, 0);
  const int64_t y0 = std::max<int64_t>(toSource(int64_t{r.top} - ARect.top, h, rh) - 1, 0);
  const int64_t x1 = std::min<int64_t>(toSource(int64_t{r.right} - ARect.left, w, rw) + 1, w);
  const int64_t y1 = std::min<int64_t>(toSource(int64_t{r.bottom} - ARect.top, h, rh) + 1, h);
  if (x1 <= x0 || y1 <= y0) return;
  const gfx::Rect src{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)};
  const gfx::Rect dst{toTarget(ARect.left, x0, rw, w), toTarget(ARect.top, y0, rh, h), toTarget(ARect.left, x1, rw, w),
                      toTarget(ARect.top, y1, rh, h)};
  // SRCAND combines the source with what is already there, so white pixels leave the target
  // unchanged and black ones turn it black. The stored operation is passed over while the picture
  // is transparent but is not lost.
  const uint32_t rop = transparent() ? gfx::SRCAND : FROP;
  ACanvas.stretchDIB(dst, src, View(), rop);
}
