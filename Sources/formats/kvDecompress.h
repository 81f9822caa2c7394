// Raster tiles and cell images of CGM files: bit reading over a memory stream (TkvCustomMemoryStream, the base of
// the CGM decoders) and TkvDecompressor, which decodes tile after tile into one bitmap.
//
// Compressions decoded: cell bitmaps without and with run lengths, ITU-T T.6 (with the uncompressed mode of T.4),
// baseline JPEG and PNG (both decoded in memory by the canvas layer's decoders). The others answer False.
//
// The bitmap is a gfx::Bitmap: every pixel keeps its full colour whatever the pixel format says (the format only
// tells how the bitmap is written). Its size comes from the file (cells x tiles) and is checked against the canvas
// layer's limits before anything is allocated; a refused size leaves a 1 x 1 bitmap and compression ctReserved, so
// that later tiles decode nothing.
//
// Tile data is untrusted: every decoding loop stops when the element's data is used up, runs are clipped to the
// tile's row, and T.6 rows are at most kvMaxDecompressRow cells long.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Streams.h"
#include "platform/gfx/Bitmap.h"

enum TkvCgmCompressionType : uint8_t {
  ctNull_Background,
  ctNull_Foreground,
  ctT6,
  ctT4_1Dimensional,
  ctT4_2Dimensional,
  ctUncompressed,
  ctRLE,
  ctBaselineJPEG,
  ctLZW,
  ctPNGCopmM0,
  ctReserved
};

// The longest coded row of a T.6 tile, cells with padding.
constexpr int kvMaxDecompressRow = 65535;

// A memory stream with bit reading. Bits are taken from the most significant end of each byte. The byte order of
// ReadByteCount and the end of an element's data are the derived reader's.
class TkvCustomMemoryStream : public plat::TMemoryStream {
public:
  TkvCustomMemoryStream();
  ~TkvCustomMemoryStream() override;

  // One saved position (the derived readers keep their own state with it).
  virtual void RestorePosition();
  virtual void SavePosition();
  // ASize bytes (1 to 4) read as one unsigned number; the reader advances.
  virtual uint32_t ReadByteCount(int ASize) = 0;
  // True when the current element's data is used up.
  virtual bool IsEndCommand() = 0;
  // Bit reading starts at the next byte.
  virtual void BeginReadBits();
  // Skips the rest of a byte whose bits were partly taken.
  virtual void EndReadBits();
  // The count of structured-data bytes in front of a tile; 0 here.
  virtual int ReadSDR();

  // ASize bytes as ReadByteCount reads them, without moving (the saved position is used and restored).
  uint32_t GetByteCount(int ASize);
  // The next ACount bits (1 to 24) without taking them.
  uint32_t GetBits(int ACount);
  // ACount bits (0 to 32), the first read being the most significant.
  uint32_t ReadBits(int ACount);
  void SeekBits(int ACount);
  // Bits of the current byte already taken (0 to 7).
  int ReadBitsCount() const { return FReadBitsCount; }

protected:
  int FReadBitsCount = 0;
  uint32_t FReadBitsBuffer = 0;
  int64_t FSavePosition = 0;

private:
  uint32_t ReadBit();
};

// Reads one cell colour (a platform colour 0x00BBGGRR).
using TkvProcReadColor = std::function<gfx::TColor()>;
// Skips the alignment bytes after a row of cells.
using TkvProcReadAlignBytes = std::function<void()>;

class TkvDecompressor {
public:
  TkvDecompressor();
  ~TkvDecompressor();
  TkvDecompressor(const TkvDecompressor&) = delete;
  TkvDecompressor& operator=(const TkvDecompressor&) = delete;

  // The bitmap takes the pixel format and the size cells x tiles; False (a 1 x 1 bitmap, compression ctReserved)
  // when that size may not be made.
  bool BeforeDecompress(gfx::PixelFormat AFormat);
  // Rows of a tile are coded APadding x (cells across / APadding, rounded up) cells long when that is more than the
  // cells across; 0 or less: as many as the cells.
  void ApplyPadding(int APadding);
  // Decodes one tile from AReader into the bitmap at AOffset (pixels); with AReadSDR the structured data in front of
  // the tile is read first. True when the tile was decoded.
  bool Execute(const gfx::Point& AOffset, TkvCustomMemoryStream& AReader, bool AReadSDR);
  void AfterDecompress() {}

  gfx::Bitmap& Bitmap() { return FBitmap__; }
  const gfx::Bitmap& Bitmap() const { return FBitmap__; }
  gfx::TColor Background() const { return FColors[0]; }
  void SetBackground(gfx::TColor AValue) { FColors[0] = AValue; }
  gfx::TColor Foreground() const { return FColors[1]; }
  void SetForeground(gfx::TColor AValue) { FColors[1] = AValue; }
  TkvCgmCompressionType Compression() const { return FCompression; }
  void SetCompression(TkvCgmCompressionType AValue) { FCompression = AValue; }
  const gfx::Point& NumberOfCells() const { return FNumberOfCells; }
  // Also resets the coded row length to the cells (no padding).
  void SetNumberOfCells(const gfx::Point& AValue);
  const gfx::Point& NumberOfTiles() const { return FNumberOfTiles; }
  void SetNumberOfTiles(const gfx::Point& AValue) { FNumberOfTiles = AValue; }
  // Cells of a coded row (with padding) and rows of a tile.
  const gfx::Point& OneLen() const { return FOneLen; }
  void SetProcReadColor(TkvProcReadColor AProc) { FProcReadColor = std::move(AProc); }
  void SetProcReadAlignBytes(TkvProcReadAlignBytes AProc) { FProcReadAlignBytes = std::move(AProc); }
  // The structured-data bytes of the last tile (and the PNG data gathered for a PNG tile).
  const std::vector<uint8_t>& SDR() const { return FSDR.Bytes(); }

private:
  void ReadStructuredData();
  // The first row of a tile, and the next one.
  void FirstRow();
  void NextRow();
  // ACount pixels of the current row from tile column AX, clipped to the coded row and the bitmap; with the row
  // buffers also stored in the coding row as AIndex (0 white, 1 black).
  void DrawRun(int64_t AX, int64_t ACount, gfx::TColor AColor, uint8_t AIndex = 0xFF);
  bool DecodeCells();
  bool DecodeT6();
  bool DecodePicture(bool APng);

  gfx::Bitmap FBitmap__;
  gfx::PixelFormat FPixelFormat = gfx::pf24bit;
  uint32_t* FScanLine = nullptr;
  int FRowIndex = -1;
  // The row of the tile being decoded, counted in the bitmap (it may lie below the bitmap).
  int64_t FRow = 0;
  // T.6 coding and reference rows: 0 white, 1 black, 0xFF no colour.
  std::vector<uint8_t> FDrawRow;
  std::vector<uint8_t> FScanRow;
  bool FUseBuffer = false;
  gfx::TColor FColors[2] = {gfx::clWhite, gfx::clBlack};
  TkvCgmCompressionType FCompression = ctNull_Background;
  gfx::Point FNumberOfCells{0, 0};
  gfx::Point FNumberOfTiles{1, 1};
  gfx::Point FOneLen{0, 0};
  gfx::Point FOffset{0, 0};
  TkvCustomMemoryStream* FReader = nullptr;
  TkvProcReadColor FProcReadColor;
  TkvProcReadAlignBytes FProcReadAlignBytes;
  plat::TMemoryStream FSDR;
};
