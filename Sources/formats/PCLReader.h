// The PCL part of the plot-file reader: the escape sequences a plot file carries between or around its HP-GL/2 parts
// (raster graphics with rows, planes, compression and colour palettes, cursor positioning, units, page ejects, font and
// pattern data to skip). Each raster image becomes one image entity of the plot document.
//
// Untrusted data: data counts are held to the bytes left; the rows of one image, blank and repeated rows included, are
// held to kvPclMaxRows rows and their bytes to the image cap (SetPclMaxImageBytes) before anything is allocated, and
// so is the bitmap; the stack of saved colour states is at most kvPclMaxColourStates deep.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "formats/HPGLReader.h"
#include "formats/PCLDecode.h"

// The most rows (planes counted) one raster image gathers.
constexpr int kvPclMaxRows = 65535 * 8;
// The most colour states ESC*p0P saves.
constexpr int kvPclMaxColourStates = 64;
// The most bytes the rows of one raster image and its bitmap may take (256 MiB unless changed).
int64_t PclMaxImageBytes();
void SetPclMaxImageBytes(int64_t AValue);

// The raster colour set-up of ESC*v#W, byte by byte.
struct TkvPCLBitmap {
  uint8_t ColorSpace = 0;
  uint8_t Encode = 1;
  uint8_t BitIndex = 1;
  uint8_t BitRed = 0, BitGrn = 0, BitBlue = 0;
  uint16_t WhiteRed = 0, WhiteGreen = 0, WhiteBlue = 0;
  uint16_t BlackRed = 0, BlackGreen = 0, BlackBlue = 0;
};

class TpclReader {
public:
  explicit TpclReader(TkvHPGLReader& AOwner);
  ~TpclReader();
  TpclReader(const TpclReader&) = delete;
  TpclReader& operator=(const TpclReader&) = delete;

  // The groups after ESC "&", "(" or ")", and "*": each reads the group character and its values; false, having read
  // only the group character, when the group is not one the reader knows.
  bool Ampersand();
  bool Font();
  bool Process();
  // Builds the image of the rows received and places it; the rows are freed whatever happens.
  void FlushRows();
  bool HasRows() const { return !FRows.empty(); }

  // --- State for the escape handler and tests ------------------------------------------------------------------------
  const TFPoint& Cursor() const { return FPenPosition; }
  void SetCursor(const TFPoint& AValue) { FPenPosition = AValue; }
  bool UseHPGLCAP() const { return FUseHPGLCAP; }
  void SetUseHPGLCAP(bool AValue) { FUseHPGLCAP = AValue; }
  int RotationPage() const { return FRotationPage; }
  void SetRotationPage(int AValue) { FRotationPage = AValue; }
  void SetROP(uint8_t AValue) { FROP = AValue; }
  void SetUseGDIPlus(bool AValue) { FUseGDIPlus = AValue; }
  int RowCount() const { return static_cast<int>(FRows.size()); }
  // Palette entry AIndex as 0x00BBGGRR.
  TColor PaletteColor(int AIndex) const;
  int PaletteCount() const { return FPaletteCount; }
  const TkvPCLBitmap& BitmapSetup() const { return FPCLBitmap; }
  int ColourStateDepth() const { return static_cast<int>(FSaved.size()); }

private:
  struct TColourState {
    TkvPCLBitmap Bitmap;
    std::array<TColor, 256> Palette;
    int PaletteCount;
    std::array<TkvHPGLPen, kvHPGLMaxPen + 1> Pens;
  };
  using TRowPtr = std::shared_ptr<const TpclRow>;

  // Reads the values of one sequence after its group character, calling AHandler per value.
  template <class THandler>
  void ReadSequence(uint8_t AGroup, THandler&& AHandler);
  void HandleStar(uint8_t AGroup, char ALetter, bool ARelative, double AValue, int AInt);
  // Up to ACount bytes of data from the read position (fewer at the end of the text).
  std::vector<uint8_t> TakeData(int64_t ACount);
  void SkipData(int64_t ACount, bool AThenOneMore);
  void Transfer(const std::vector<uint8_t>& AData);
  void AddRow(TRowPtr ARow);
  void AddBlankRows(int64_t ACount);
  void AddDecodedRow(const uint8_t* AData, size_t ALength, int AMethod);
  const TpclRow* SeedRow() const;
  void SimpleColor(int AValue);
  void ConfigureImageData(const std::vector<uint8_t>& AData);
  void SetDefaultPalette();
  void PushColourState();
  void PopColourState();
  void ClearRows();

  TkvHPGLReader& FOwner;
  std::vector<TRowPtr> FRows;
  int64_t FRowBytes = 0;
  int FCompress = 0;
  size_t FMaxLen = 0;
  std::array<TColor, 256> FPalette{};
  int FPaletteCount = 0;
  std::array<uint8_t, 3> FPaletteEntry{};
  TkvPCLBitmap FPCLBitmap;
  std::vector<uint8_t> FPCLRasterData;
  TFPoint FPenPosition{};
  int FRasterHeight = 0, FRasterWidth = 0;
  uint8_t FROP = 252;
  int FRotationPage = -1;
  std::vector<TColourState> FSaved;
  int FScaledRasterHeight = 0, FScaledRasterWidth = 0;
  int FStartGraphicMode = 0;
  bool FUseGDIPlus = true;
  bool FUseHPGLCAP = false;
};
