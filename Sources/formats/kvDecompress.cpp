/*
 * Decodes a tile's cells or embedded picture into a bitmap and supplies the bit reading this
 * needs. BeforeDecompress creates the bitmap; Execute then binds a reader and an offset, picks the
 * decoder by FCompression and lets go of the reader at its end. The cell decoder draws runs
 * through DrawRun on the row that FirstRow and NextRow select, while pictures are decoded whole
 * and blended in. The bit reader leaves the stream on the byte whose bits it is handing out, and
 * passes it once all eight are used or EndReadBits is called.
 */
#include "formats/kvDecompress.h"

#include <algorithm>
#include <span>

#include "platform/gfx/RasterGraphic.h"

// ---------------------------------------------------------------------------------------------------------------
// Bit reading.

TkvCustomMemoryStream::TkvCustomMemoryStream() = default;

TkvCustomMemoryStream::~TkvCustomMemoryStream() = default;

void TkvCustomMemoryStream::RestorePosition() { SetPosition(FSavePosition); }

// There is one slot only, and GetByteCount uses it as well, so a position saved here does not
// outlast a peek or a bit read that crosses into a new byte.
void TkvCustomMemoryStream::SavePosition() { FSavePosition = Position(); }

void TkvCustomMemoryStream::BeginReadBits()
{
  FReadBitsCount = 0;
  FReadBitsBuffer = GetByteCount(1);
}

void TkvCustomMemoryStream::EndReadBits()
{
  // A byte begun counts as used: its remaining bits are dropped and the next read starts on a
  // whole byte.
  if (FReadBitsCount > 0) ReadByteCount(1);
  FReadBitsCount = 0;
  FReadBitsBuffer = 0;
}

int TkvCustomMemoryStream::ReadSDR() { return 0; }

// Peeks: the position is put back even when the read throws, so a failed look ahead does not move
// the stream.
uint32_t TkvCustomMemoryStream::GetByteCount(int ASize)
{
  SavePosition();
  uint32_t value = 0;
  try {
    value = ReadByteCount(ASize);
  } catch (...) {
    RestorePosition();
    throw;
  }
  RestorePosition();
  return value;
}

uint32_t TkvCustomMemoryStream::GetBits(int ACount)
{
  if (ACount <= 0) return 0;
  ACount = std::min(ACount, 32);
  // Four bytes are peeked and the bits already used are shifted out at the top. With 7 bits used,
  // 25 real bits remain and the lower ones are zero.
  const uint64_t ahead = static_cast<uint64_t>(GetByteCount(4)) << FReadBitsCount;
  return static_cast<uint32_t>((ahead & 0xFFFFFFFFu) >> (32 - ACount));
}

uint32_t TkvCustomMemoryStream::ReadBit()
{
  const uint32_t bit = (FReadBitsBuffer >> 7) & 1;
  FReadBitsBuffer = (FReadBitsBuffer << 1) & 0xFF;
  // The byte is passed only after its eighth bit; then the next one is peeked into the buffer.
  if (++FReadBitsCount == 8) {
    ReadByteCount(1);
    FReadBitsCount = 0;
    FReadBitsBuffer = GetByteCount(1);
  }
  return bit;
}

uint32_t TkvCustomMemoryStream::ReadBits(int ACount)
{
  if (ACount <= 0) return 0;
  ACount = std::min(ACount, 32);
  // On a byte boundary whole bytes are read directly. The buffer must then be filled again, or
  // ReadBit would hand out bits of a byte already passed.
  if (FReadBitsCount == 0 && ACount % 8 == 0) {
    const uint32_t value = ReadByteCount(ACount / 8);
    FReadBitsBuffer = GetByteCount(1);
    return value;
  }
  uint32_t value = 0;
  for (int i = 0; i < ACount; ++i) value = (value << 1) | ReadBit();
  return value;
}

void TkvCustomMemoryStream::SeekBits(int ACount) { ReadBits(ACount); }

// ---------------------------------------------------------------------------------------------------------------
// The decompressor.

TkvDecompressor::TkvDecompressor() = default;

TkvDecompressor::~TkvDecompressor() = default;

void TkvDecompressor::SetNumberOfCells(const gfx::Point& AValue)
{
  FNumberOfCells = AValue;
  // Resets the row length, so ApplyPadding has to come after this call.
  FOneLen = AValue;
}

bool TkvDecompressor::BeforeDecompress(gfx::PixelFormat AFormat)
{
  // Widened before multiplying, so that large counts cannot overflow int ahead of the size check.
  const int64_t width = int64_t{FNumberOfCells.x} * FNumberOfTiles.x;
  const int64_t height = int64_t{FNumberOfCells.y} * FNumberOfTiles.y;
  try {
    gfx::CheckBitmapSize(width, height);
    FBitmap__ = gfx::Bitmap(static_cast<int>(width), static_cast<int>(height), AFormat);
    return true;
  } catch (const gfx::EInvalidGraphic&) {
    FBitmap__ = gfx::Bitmap(1, 1, AFormat);
    // With this value Execute reaches no decoder and answers false.
    FCompression = ctReserved;
    return false;
  }
}

void TkvDecompressor::ApplyPadding(int APadding)
{
  FOneLen = FNumberOfCells;
  if (APadding <= 0) return;
  const int64_t cells = FNumberOfCells.x;
  // Rounds up to a multiple: 10 cells with a padding of 8 give rows of 16. Only the row length
  // grows; the bitmap keeps its size.
  const int64_t padded = APadding * ((cells + APadding - 1) / APadding);
  if (padded > cells) FOneLen.x = static_cast<int>(std::min<int64_t>(padded, INT32_MAX));
}

void TkvDecompressor::FirstRow()
{
  FRow = FOffset.y;
  // A row outside the bitmap gets index -1 and no scan line. Its data is still read, to keep the
  // reader in step, but nothing is drawn.
  FRowIndex = FRow >= 0 && FRow < FBitmap__.height() ? static_cast<int>(FRow) : -1;
  FScanLine = FRowIndex >= 0 ? FBitmap__.scanLine(FRowIndex) : nullptr;
}

void TkvDecompressor::NextRow()
{
  ++FRow;
  FRowIndex = FRow >= 0 && FRow < FBitmap__.height() ? static_cast<int>(FRow) : -1;
  FScanLine = FRowIndex >= 0 ? FBitmap__.scanLine(FRowIndex) : nullptr;
  if (FUseBuffer) {
    // The finished row becomes FScanRow, and the older buffer is cleared for the new row.
    std::swap(FDrawRow, FScanRow);
    std::fill(FDrawRow.begin(), FDrawRow.end(), uint8_t{0xFF});
  }
}

// Clips twice: first to the row's cells, then, shifted by the offset, to the bitmap. A run of 10
// from cell 5 in a row of 12 at offset 100 fills columns 105 to 111. The row buffer is indexed by
// cell, without the offset.
void TkvDecompressor::DrawRun(int64_t AX, int64_t ACount, gfx::TColor AColor, uint8_t AIndex)
{
  if (ACount <= 0) return;
  int64_t from = std::max<int64_t>(AX, 0);
  int64_t to = std::min<int64_t>(AX + ACount, FOneLen.x);
  if (from >= to || FRowIndex < 0) return;
  if (FUseBuffer) std::fill(FDrawRow.begin() + from, FDrawRow.begin() + to, AIndex);
  if (!FScanLine) return;
  // Bitmap columns of the run.
  from = std::max<int64_t>(from + FOffset.x, 0);
  to = std::min<int64_t>(to + FOffset.x, FBitmap__.width());
  const uint32_t pixel = 0xFF000000u | gfx::ColorToPixel(AColor);
  for (int64_t x = from; x < to; ++x) FScanLine[x] = pixel;
}

void TkvDecompressor::ReadStructuredData()
{
  FSDR.Clear();
  const int count = FReader->ReadSDR();
  if (count <= 0) return;
  const auto copy = [this](int ACount) {
    for (int i = 0; i < ACount; ++i) {
      const auto byte = static_cast<uint8_t>(FReader->ReadByteCount(1));
      FSDR.WriteBuffer(&byte, 1);
    }
  };
  const auto skip = [this](int ACount) {
    for (int i = 0; i < ACount; ++i) FReader->ReadByteCount(1);
  };
  if (FCompression != ctPNGCopmM0) {
    copy(count);
  } else if (count < 30) {
    // A record too short is read past but leaves FSDR empty.
    skip(count);
  } else {
    static constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    FSDR.WriteBuffer(kSignature, sizeof(kSignature));
    skip(4);
    copy(26);
    skip(1);
    skip(count - 30);
  }
}

bool TkvDecompressor::Execute(const gfx::Point& AOffset, TkvCustomMemoryStream& AReader, bool AReadSDR)
{
  FOffset = AOffset;
  FReader = &AReader;
  FPixelFormat = FBitmap__.pixelFormat();
  bool result = false;
  // Rows drawn before a failure stay in the bitmap, and the clean-up below runs after success and
  // failure alike.
  try {
    if (AReadSDR) ReadStructuredData();
    FirstRow();
    switch (FCompression) {
      case ctT6:
        result = DecodeT6();
        break;
      case ctUncompressed:
      case ctRLE:
        result = DecodeCells();
        break;
      case ctBaselineJPEG:
        result = DecodePicture(false);
        break;
      case ctPNGCopmM0:
        result = DecodePicture(true);
        break;
      default:
        result = false;
        break;
    }
  } catch (const Exception&) {
    // A read the reader refuses ends the tile.
    result = false;
  }
  FUseBuffer = false;
  FDrawRow.clear();
  FScanRow.clear();
  FBitmap__.markDirty();
  FScanLine = nullptr;
  // The reader belongs to the caller and is used only during this call.
  FReader = nullptr;
  return result;
}

bool TkvDecompressor::DecodeCells()
{
  if (FOneLen.x <= 0) return false;
  const bool rle = FCompression == ctRLE;
  for (int row = 0; row < FOneLen.y; ++row) {
    // Each row starts on a new byte, so this and EndReadBits must enclose it.
    FReader->BeginReadBits();
    int64_t x = 0;
    while (x < FOneLen.x) {
      // Cells the element's data does not hold: the tile is cut short.
      if (FReader->IsEndCommand()) return false;
      const int64_t count = rle ? FReader->ReadBits(16) : 1;
      gfx::TColor color;
      if (FProcReadColor) {
        color = FProcReadColor();
      } else {
        const uint32_t index = FReader->ReadBits(1);
        color = index < 2 ? FColors[index] : FColors[0];
      }
      // A run longer than the row is clipped, and its excess does not carry over into the next
      // row.
      DrawRun(x, count, color);
      x += count;
    }
    NextRow();
    FReader->EndReadBits();
    if (FProcReadAlignBytes) FProcReadAlignBytes();
  }
  return true;
}

bool TkvDecompressor::DecodePicture(bool APng)
{
  std::vector<uint8_t> data;
  // The bytes kept by ReadStructuredData go in front of the element's data, and the two together
  // are decoded as one PNG.
  if (APng) data = FSDR.Bytes();
  while (!FReader->IsEndCommand()) data.push_back(static_cast<uint8_t>(FReader->ReadByteCount(1)));
  gfx::Bitmap picture;
  try {
    picture = APng ? gfx::DecodePng(data) : gfx::DecodeJpeg(data);
  } catch (const Exception&) {
    return false;
  }
  // After a successful decode FSDR holds the whole PNG, not just its front part.
  if (APng) FSDR.Bytes() = std::move(data);
  FBitmap__.setPixelFormat(gfx::pf24bit);
  // The picture at its own size from the offset, drawn over what is there (alpha blended).
  for (int y = 0; y < picture.height(); ++y) {
    const int64_t row = int64_t{FOffset.y} + y;
    if (row < 0 || row >= FBitmap__.height()) continue;
    uint32_t* target = FBitmap__.scanLine(static_cast<int>(row));
    const uint32_t* source = picture.scanLine(y);
    for (int x = 0; x < picture.width(); ++x) {
      const int64_t column = int64_t{FOffset.x} + x;
      if (column < 0 || column >= FBitmap__.width()) continue;
      const uint32_t s = source[x];
      const uint32_t alpha = s >> 24;
      if (alpha == 255) {
        target[column] = s;
        continue;
      }
      const uint32_t d = target[column];
      uint32_t out = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        // The source channel is added unscaled, as for colours already multiplied by alpha. With
        // alpha 128, source 100 and target 200 the target adds (200 * 127 + 127) / 255 = 100,
        // giving 200. The limit of 255 keeps a sum from spilling into the next channel.
        const uint32_t channel = ((s >> shift) & 0xFF) + (((d >> shift) & 0xFF) * (255 - alpha) + 127) / 255;
        out |= std::min<uint32_t>(channel, 255) << shift;
      }
      target[column] = out;
    }
  }
  return true;
}
