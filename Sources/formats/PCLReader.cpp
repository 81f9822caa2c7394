// The PCL escapes of plot files: parameterised sequences, raster rows and planes, palettes, the colour-state stack,
// cursor moves, and the raster image built from the rows.
#include "formats/PCLReader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "entities/DXFConvImages.h"
#include "foundation/kvBitmap.h"

namespace {

// Turns PCL escape sequences into raster images, working on the text buffer and read position of
// the owning HP-GL reader. ReadSequence splits a sequence into values and hands them to a handler,
// which may itself consume the binary data behind a value. Raster data goes through Transfer into
// FRows, where a null entry is a blank row and the last entry is the seed for delta decoding.
// Setup, palette and compression commands must come before the data they affect. FlushRows merges
// planes, builds a bitmap, has the owner place it and empties the rows.
std::atomic<int64_t> GPclMaxImageBytes{int64_t{1} << 28};

constexpr uint8_t kPclEsc = 27;

bool PclIsLetter(uint8_t C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }

constexpr TColor kWhite = 0xFFFFFF, kBlack = 0, kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000,
                 kYellow = 0x00FFFF, kMagenta = 0xFF00FF, kCyan = 0xFFFF00;

}  // namespace

int64_t PclMaxImageBytes() { return GPclMaxImageBytes.load(std::memory_order_relaxed); }
// Values below 1 are raised to 1, so the cap stays positive.
void SetPclMaxImageBytes(int64_t AValue) { GPclMaxImageBytes.store(std::max<int64_t>(AValue, 1)); }

TpclReader::TpclReader(TkvHPGLReader& AOwner) : FOwner(AOwner)
{
  // Entry 0 becomes white and entry 1 stays at its initial zero, which is black; together they are
  // the two-colour palette counted below.
  FPalette[0] = kWhite;
  FPaletteCount = 2;
}

TpclReader::~TpclReader() = default;

TColor TpclReader::PaletteColor(int AIndex) const
{
  // An index outside 0 to 255 gives 0, the same value as black.
  return (AIndex >= 0 && AIndex < 256) ? FPalette[static_cast<size_t>(AIndex)] : 0;
}

// --- Sequences --------------------------------------------------------------------------------------------------------

template <class THandler>
void TpclReader::ReadSequence(uint8_t AGroup, THandler&& AHandler)
{
  TkvHPGLReader& r = FOwner;
  // One pass per value. In "*b3m5W" the lower-case m hands over 3 and the loop goes on; the
  // upper-case W hands over 5 and ends the sequence.
  while (r.FPos < r.FLimit) {
    std::u16string value;
    while (r.FPos < r.FLimit && !PclIsLetter(r.FText[r.FPos])) {
      const uint8_t c = r.FText[r.FPos];
      // A sequence cut off by the next escape ends there.
      if (c == kPclEsc) return;
      // Characters past the 64th are dropped but still stepped over, so an overlong value cannot
      // grow the string and the position still reaches its letter.
      if (value.size() < 64) value.push_back(c);
      ++r.FPos;
    }
    if (r.FPos >= r.FLimit) return;
    // The position moves past the letter before the handler runs, because binary data starts right
    // there and the handler reads it from FPos.
    const uint8_t letter = r.FText[r.FPos++];
    size_t b = 0, e = value.size();
    while (b < e && value[b] <= u' ') ++b;
    while (e > b && value[e - 1] <= u' ') --e;
    const std::u16string_view text(value.data() + b, e - b);
    // A leading sign marks the value as relative, so "+10" and "-10" are both offsets while "10"
    // is absolute.
    const bool relative = !text.empty() && (text[0] == u'+' || text[0] == u'-');
    double number = 0;
    // Text that does not parse, and infinities or NaN, count as 0, so handlers see finite numbers.
    if (!TryStrToFloat(text, number) || !std::isfinite(number)) number = 0;
    int integer = 0;
    // The integer form is set for whole numbers below 2e9 in size, which keeps the cast in range;
    // "2.5" arrives as number 2.5 and integer 0.
    if (number == std::floor(number) && std::fabs(number) < 2e9) integer = static_cast<int>(number);
    const bool upper = letter >= 'A' && letter <= 'Z';
    // Subtracting 32 maps a lower-case letter to its capital, so handlers compare against capitals
    // alone.
    AHandler(AGroup, static_cast<char>(upper ? letter : letter - 32), relative, number, integer);
    if (upper) return;
  }
}

bool TpclReader::Ampersand()
{
  const uint8_t group = FOwner.ReadChar();
  if (group != 'a' && group != 'l' && group != 'u') return false;
  ReadSequence(group, [this](uint8_t AGroup, char ALetter, bool, double AValue, int) {
    if (AGroup == 'l' && ALetter == 'H')
      FOwner.NewPage();
    else if (AGroup == 'u' && ALetter == 'D' && AValue > 0)
      FOwner.FMeasure = AValue;
  });
  return true;
}

bool TpclReader::Font()
{
  const uint8_t group = FOwner.ReadChar();
  if (group != 's') return false;
  // Font data is stepped over, not interpreted; without the skip its bytes would be parsed as
  // further commands.
  ReadSequence(group, [this](uint8_t, char ALetter, bool, double, int AInt) {
    if (ALetter == 'W') SkipData(AInt, true);
  });
  return true;
}

bool TpclReader::Process()
{
  const uint8_t group = FOwner.ReadChar();
  // strchr also matches the terminating zero of its string, so a zero group character needs its
  // own test.
  if (!std::strchr("bcglprtv", group) || group == 0) return false;
  ReadSequence(group, [this](uint8_t AGroup, char ALetter, bool ARelative, double AValue, int AInt) {
    HandleStar(AGroup, ALetter, ARelative, AValue, AInt);
  });
  return true;
}

void TpclReader::HandleStar(uint8_t AGroup, char ALetter, bool ARelative, double AValue, int AInt)
{
  switch (AGroup) {
    case 'b':
      if (ALetter == 'M') {
        // The method is stored unchecked; Transfer decides what to do with one it does not know.
        FCompress = AInt;
      } else if (ALetter == 'V') {
        // V adds a plane without closing the group, whereas W below first pads the group so that
        // its data lands on the last plane.
        Transfer(TakeData(AInt));
      } else if (ALetter == 'W') {
        // With planes, the row closes its group of planes.
        const int planes = std::max<int>(FPCLBitmap.BitIndex, 1);
        // Blank planes are added until the next row is the last of its group. With 3 planes and 4
        // rows stored, one null is pushed and the transferred row becomes the sixth. Odd encodings
        // are not merged from planes, so they get no padding.
        if (FPCLBitmap.Encode % 2 == 0)
          while ((FRows.size() + 1) % static_cast<size_t>(planes) != 0 && FRows.size() < kvPclMaxRows)
            FRows.push_back(nullptr);
        Transfer(TakeData(AInt));
      } else if (ALetter == 'Y') {
        AddBlankRows(AInt);
      }
      break;
    case 'c':
      if (ALetter == 'W') SkipData(AInt, true);
      break;
    case 'g':
      if (ALetter == 'W') {
        FPCLBitmap.Encode = 0;
        FPCLBitmap.BitIndex = 8;
        FPCLRasterData = TakeData(AInt);
      }
      break;
    case 'l':
      if (ALetter == 'O') FROP = static_cast<uint8_t>(AInt & 0xFF);
      break;
    case 'p':
      if (ALetter == 'X' || ALetter == 'Y') {
        const bool x = ALetter == 'X';
        // Positions are converted to the owner's scale before they are stored, and Y changes sign
        // when the owner is in PCL mode. With a Y scale of 0.5, "+100Y" then lowers the pen's Y by
        // 50.
        double value = AValue * (x ? FOwner.FScale.X : FOwner.FScale.Y);
        if (!x && FOwner.FIsPCL) value = -value;
        double& coordinate = x ? FPenPosition.X : FPenPosition.Y;
        coordinate = ARelative ? coordinate + value : value;
      } else if (ALetter == 'P') {
        // Zero saves the state; any other value restores one.
        if (AInt == 0)
          PushColourState();
        else
          PopColourState();
      }
      break;
    case 'r':
      if (ALetter == 'A') {
        // Starting a raster drops rows that were not flushed. The start mode is kept for
        // PlaceImage.
        ClearRows();
        FStartGraphicMode = AInt;
      } else if (ALetter == 'B' || ALetter == 'C') {
        FlushRows();
      } else if (ALetter == 'S') {
        // A width or height of 0 means unset; FlushRows then derives it from the rows.
        FRasterWidth = std::clamp(AInt, 0, kvMaxBitmapSide);
      } else if (ALetter == 'T') {
        FRasterHeight = std::clamp(AInt, 0, kvMaxBitmapSide);
      } else if (ALetter == 'U') {
        SimpleColor(AInt);
      }
      break;
    case 't':
      if (ALetter == 'H')
        FScaledRasterWidth = std::max(AInt, 0);
      else if (ALetter == 'V')
        FScaledRasterHeight = std::max(AInt, 0);
      else if (ALetter == 'R' && AInt > 0)
        FOwner.FRTLRes = std::min(AInt, 100000);
      break;
    case 'v':
      if (ALetter >= 'A' && ALetter <= 'C') {
        FPaletteEntry[static_cast<size_t>(ALetter - 'A')] = static_cast<uint8_t>(AInt & 0xFF);
      } else if (ALetter == 'I') {
        if (AInt >= 0 && AInt <= 255)
          FPalette[static_cast<size_t>(AInt)] =
              FPaletteEntry[0] | static_cast<TColor>(FPaletteEntry[1]) << 8 | static_cast<TColor>(FPaletteEntry[2]) << 16;
      } else if (ALetter == 'W') {
        ConfigureImageData(TakeData(AInt));
      }
      break;
    default:
      break;
  }
}

std::vector<uint8_t> TpclReader::TakeData(int64_t ACount)
{
  TkvHPGLReader& r = FOwner;
  // The inner min keeps the unsigned subtraction from wrapping should the position lie past the
  // limit.
  const size_t left = r.FLimit - std::min(r.FPos, r.FLimit);
  // A negative count takes nothing, and a count beyond the remaining bytes takes what is left.
  const size_t n = static_cast<size_t>(std::clamp<int64_t>(ACount, 0, static_cast<int64_t>(left)));
  std::vector<uint8_t> data(r.FText.begin() + static_cast<std::ptrdiff_t>(r.FPos),
                            r.FText.begin() + static_cast<std::ptrdiff_t>(r.FPos + n));
  r.FPos += n;
  return data;
}

void TpclReader::SkipData(int64_t ACount, bool AThenOneMore)
{
  TkvHPGLReader& r = FOwner;
  const size_t left = r.FLimit - std::min(r.FPos, r.FLimit);
  r.FPos += static_cast<size_t>(std::clamp<int64_t>(ACount, 0, static_cast<int64_t>(left)));
  // One byte after the data is swallowed too, unless it is an escape, which must stay for the next
  // sequence.
  if (AThenOneMore && r.FPos < r.FLimit && r.FText[r.FPos] != kPclEsc) ++r.FPos;
}

// --- Rows -------------------------------------------------------------------------------------------------------------

const TpclRow* TpclReader::SeedRow() const { return FRows.empty() ? nullptr : FRows.back().get(); }

void TpclReader::AddRow(TRowPtr ARow)
{
  // A full list drops the row silently; callers get no sign of it.
  if (FRows.size() >= static_cast<size_t>(kvPclMaxRows)) return;
  if (ARow) {
    // Rows beyond the image cap are dropped; repeated rows share their bytes.
    const bool shared = !FRows.empty() && FRows.back() == ARow;
    // A repeat passes the same pointer as the last row, so its bytes are counted against the cap
    // once.
    if (!shared) {
      if (FRowBytes + static_cast<int64_t>(ARow->size()) > PclMaxImageBytes()) return;
      FRowBytes += static_cast<int64_t>(ARow->size());
    }
    FMaxLen = std::max(FMaxLen, ARow->size());
  }
  FRows.push_back(std::move(ARow));
}

void TpclReader::AddBlankRows(int64_t ACount)
{
  // Blank rows hold no bytes, so the row limit is what bounds them.
  const int64_t room = kvPclMaxRows - static_cast<int64_t>(FRows.size());
  const int64_t n = std::clamp<int64_t>(ACount, 0, std::max<int64_t>(room, 0));
  FRows.insert(FRows.end(), static_cast<size_t>(n), nullptr);
}

void TpclReader::AddDecodedRow(const uint8_t* AData, size_t ALength, int AMethod)
{
  // These three methods build on the previous row. The seed is whatever FRows ends with, so rows
  // must be added in file order, and after a blank row there is no seed.
  const bool seeded = AMethod == 3 || AMethod == 9 || AMethod == 10;
  AddRow(std::make_shared<const TpclRow>(PclDecodeRow(SeedRow(), seeded, AData, ALength, AMethod)));
}

void TpclReader::Transfer(const std::vector<uint8_t>& AData)
{
  const size_t size = AData.size();
  if (FCompress == 4) {
    // A width in bits, then rows of that width, unencoded.
    if (size < 4) return;
    const uint32_t bits = static_cast<uint32_t>(AData[0]) << 24 | static_cast<uint32_t>(AData[1]) << 16 |
                          static_cast<uint32_t>(AData[2]) << 8 | AData[3];
    // Rounds up to whole bytes: 10 bits give (10 + 7) / 8 = 2 bytes per row.
    const size_t rowBytes = (static_cast<size_t>(bits) + 7) / 8;
    // A zero step would keep the loop below from advancing through the data.
    if (rowBytes == 0) return;
    // The last row may be shorter than the others when the data runs out.
    for (size_t at = 4; at < size && FRows.size() < static_cast<size_t>(kvPclMaxRows); at += rowBytes)
      AddDecodedRow(&AData[at], std::min(rowBytes, size - at), 0);
    return;
  }
  if (FCompress == 5) {
    // Adaptive: commands of a method byte and a 16-bit count.
    size_t at = 0;
    // A command needs three bytes, so one or two trailing bytes are ignored. The position never
    // passes size, which keeps the subtraction from wrapping.
    while (size - at > 2) {
      const uint8_t method = AData[at];
      const size_t count = static_cast<size_t>(AData[at + 1]) << 8 | AData[at + 2];
      at += 3;
      // Here the count is a number of data bytes: 2, 0, 5 means five PackBits bytes follow. For
      // commands 4 and 5 it is a number of rows and no data follows.
      if (method <= 3) {
        const size_t take = std::min(count, size - at);
        AddDecodedRow(AData.data() + at, take, method);
        at += take;
      } else if (method == 4) {
        AddBlankRows(static_cast<int64_t>(count));
      } else if (method == 5) {
        // Each repeat shares the previous row's pointer; with no row yet, a blank one is added
        // instead.
        for (size_t i = 0; i < count && FRows.size() < static_cast<size_t>(kvPclMaxRows); ++i)
          AddRow(FRows.empty() ? nullptr : FRows.back());
      } else {
        // The length of an unknown command cannot be told, so the rest of the block is dropped.
        break;
      }
    }
    return;
  }
  // Data of an unknown method is dropped, but TakeData has already moved past it, so parsing
  // resumes at the next value.
  if (PclIsKnownMethod(FCompress)) AddDecodedRow(AData.data(), size, FCompress);
}

void TpclReader::ClearRows()
{
  // The three are reset together because FRowBytes and FMaxLen describe the rows held.
  FRows.clear();
  FRowBytes = 0;
  FMaxLen = 0;
}

// --- Colours ----------------------------------------------------------------------------------------------------------

void TpclReader::SimpleColor(int AValue)
{
  FPCLBitmap.Encode = 0;
  // The sign picks the colour set while the size gives the number of planes, so 3 and -3 both mean
  // three planes.
  FPCLBitmap.BitIndex = static_cast<uint8_t>(std::min(std::abs(AValue), 255));
  std::vector<TColor> pens;
  switch (AValue) {
    case 1:
      pens = {kWhite, kBlack};
      break;
    case 3:
      pens = {0x1FFFFFFF, kRed, kGreen, kYellow, kBlue, kMagenta, kCyan, kWhite};
      break;
    case -3:
      pens = {kWhite, kCyan, kMagenta, kBlue, kYellow, kGreen, kRed, kBlack};
      break;
    case -4:
      // White and black alternate over the 16 entries, so of four planes the first, which gives
      // the lowest bit, alone decides the colour.
      for (int i = 0; i < 16; ++i) pens.push_back(i % 2 == 0 ? kWhite : kBlack);
      break;
    default:
      break;
  }
  for (size_t i = 0; i < pens.size(); ++i) FOwner.FHPPens[i].Color = pens[i];
  // The palette is reloaded from the pens even when the value set no pens. The mask keeps the 24
  // colour bits, so 0x1FFFFFFF becomes plain white.
  for (size_t i = 0; i < 16; ++i) FPalette[i] = FOwner.FHPPens[i].Color & 0xFFFFFF;
  FPaletteCount = 16;
}

void TpclReader::ConfigureImageData(const std::vector<uint8_t>& AData)
{
  uint8_t bytes[18] = {};
  const size_t n = std::min<size_t>(AData.size(), 18);
  TkvPCLBitmap& b = FPCLBitmap;
  if (n > 0) std::memcpy(bytes, AData.data(), n);
  // A 16-bit field changes when both its bytes arrived. With 7 bytes, the word at offset 6 lacks
  // its second byte and keeps its old value.
  const auto word = [&](size_t AAt, uint16_t AOld) {
    return AAt + 1 < n ? static_cast<uint16_t>(bytes[AAt] << 8 | bytes[AAt + 1]) : AOld;
  };
  uint8_t* const fields[6] = {&b.ColorSpace, &b.Encode, &b.BitIndex, &b.BitRed, &b.BitGrn, &b.BitBlue};
  for (size_t i = 0; i < 6 && i < n; ++i) *fields[i] = bytes[i];
  b.WhiteRed = word(6, b.WhiteRed);
  b.WhiteGreen = word(8, b.WhiteGreen);
  b.WhiteBlue = word(10, b.WhiteBlue);
  b.BlackRed = word(12, b.BlackRed);
  b.BlackGreen = word(14, b.BlackGreen);
  b.BlackBlue = word(16, b.BlackBlue);
  // Encoding 2 leaves the palette alone, as FlushRows uses a fixed table for it.
  if (b.Encode != 2) SetDefaultPalette();
}

void TpclReader::SetDefaultPalette()
{
  std::vector<TColor> colours;
  if (FPCLBitmap.BitIndex == 1)
    colours = {kWhite, kBlack};
  else if (FPCLBitmap.BitIndex == 2)
    colours = {kBlack, kBlue, kGreen, kWhite};
  else
    colours = {kBlack, kBlue, kGreen, kCyan, kRed, kMagenta, kYellow, kWhite};
  // Overwrites the first 2, 4 or 8 entries and leaves the rest as they were, although the
  // eight-colour case reports a count of 256.
  std::copy(colours.begin(), colours.end(), FPalette.begin());
  FPaletteCount = colours.size() == 8 ? 256 : static_cast<int>(colours.size());
}

void TpclReader::PushColourState()
{
  if (FSaved.size() >= static_cast<size_t>(kvPclMaxColourStates)) return;
  // The owner's pens are saved as well, because SimpleColor changes them along with the palette.
  FSaved.push_back({FPCLBitmap, FPalette, FPaletteCount, FOwner.FHPPens});
}

void TpclReader::PopColourState()
{
  if (FSaved.empty()) return;
  const TColourState& state = FSaved.back();
  FPCLBitmap = state.Bitmap;
  FPalette = state.Palette;
  FPaletteCount = state.PaletteCount;
  FOwner.FHPPens = state.Pens;
  // Removed last, since state refers to the element inside FSaved.
  FSaved.pop_back();
}

// --- The image --------------------------------------------------------------------------------------------------------

void TpclReader::FlushRows()
{
  // The destructor empties the rows on each return below and also when building the image throws.
  struct TClear {
    TpclReader& Reader;
    ~TClear()
    {
      Reader.ClearRows();
      Reader.FPCLRasterData.clear();
    }
  } clear{*this};
  if (FRows.empty() || FMaxLen == 0) return;
  const int encode = FPCLBitmap.Encode, planes = std::max<int>(FPCLBitmap.BitIndex, 1);
  TPixelFormat format;
  int bpp;
  if (encode == 2) {
    format = pf16bit, bpp = 16;
  } else if (encode == 3 || encode >= 5 || planes > 8) {
    format = pf24bit, bpp = 24;
  } else if (planes == 1) {
    format = pf1bit, bpp = 1;
  } else if (planes <= 4) {
    format = pf4bit, bpp = 4;
  } else {
    format = pf8bit, bpp = 8;
  }
  std::vector<TColor> table;
  if (encode == 2)
    table = {kBlack, kBlue, kGreen, kCyan, kRed, kMagenta, kYellow, kWhite};
  else
    table.assign(FPalette.begin(), FPalette.end());
  // Copies the pointers, not the row bytes, so merging can replace the list without touching
  // FRows.
  std::vector<TRowPtr> rows = FRows;
  size_t maxLen = FMaxLen;
  if (encode % 2 == 0 && planes > 1 && planes <= 8) {
    // Planes into one byte per pixel: plane 1 gives the least significant bit.
    const int64_t pixels = static_cast<int64_t>(maxLen) * 8;
    const int64_t groups = (static_cast<int64_t>(rows.size()) + planes - 1) / planes;
    // Checked before the merged rows are allocated. Seven rows of 100 bytes in 3 planes make 3
    // groups of 800 pixels, 2400 bytes.
    if (pixels * groups > PclMaxImageBytes()) return;
    std::vector<TRowPtr> merged;
    for (size_t g = 0; g < rows.size(); g += static_cast<size_t>(planes)) {
      auto row = std::make_shared<TpclRow>(static_cast<size_t>(pixels), 0);
      for (int p = 0; p < planes && g + static_cast<size_t>(p) < rows.size(); ++p) {
        const TpclRow* plane = rows[g + static_cast<size_t>(p)].get();
        // A blank plane leaves its bit at 0 in all pixels of the row.
        if (!plane) continue;
        for (size_t x = 0; x < plane->size() * 8; ++x)
          if ((*plane)[x / 8] & (0x80 >> (x % 8))) (*row)[x] |= static_cast<uint8_t>(1 << p);
      }
      merged.push_back(std::move(row));
    }
    rows = std::move(merged);
    format = pf8bit, bpp = 8;
    // Rows now hold one byte per pixel, so the length must grow with them for the width limit
    // below to stay right.
    maxLen *= 8;
  }
  int64_t width = FRasterWidth > 0 ? FRasterWidth : static_cast<int64_t>(maxLen) * 8;
  int64_t height = FRasterHeight > 0 ? FRasterHeight : static_cast<int64_t>(rows.size());
  // The width cannot exceed what the longest row holds: 300 bytes at 24 bits per pixel allow 100
  // pixels, even if the file declared more.
  width = std::min<int64_t>({width, static_cast<int64_t>(maxLen) * 8 / bpp, kvMaxBitmapSide});
  height = std::min<int64_t>({height, static_cast<int64_t>(rows.size()), kvMaxBitmapSide});
  if (width <= 0 || height <= 0) return;
  // Scan lines are padded to four bytes: 10 pixels at 1 bit take (10 + 31) / 32 * 4 = 4 bytes.
  const int64_t rowSize = (width * bpp + 31) / 32 * 4;
  if (rowSize * height > PclMaxImageBytes()) return;
  TkvBitmap bitmap;
  bitmap.SetPixelFormat(format);
  bitmap.setSize(static_cast<int>(width), static_cast<int>(height));
  bitmap.SetROP(FROP);
  if (bpp <= 8) bitmap.SetColors(table);
  for (int64_t y = 0; y < height; ++y) {
    const TpclRow* row = rows[static_cast<size_t>(y)].get();
    if (!row) continue;
    uint8_t* line = bitmap.GetScanLine(static_cast<int>(y));
    if (!line) continue;
    // Clears the line first so that a row shorter than the scan line ends in zeros.
    std::memset(line, 0, static_cast<size_t>(rowSize));
    const size_t n = std::min(static_cast<size_t>(rowSize), row->size());
    if (n > 0) std::memcpy(line, row->data(), n);
    // Swaps the first and third byte of each pixel. The width test keeps the swap out of the
    // padding: at 3 pixels the line has 12 bytes, and x = 9 is already beyond the last pixel.
    if (bpp == 24)
      for (int64_t x = 0; x + 2 < static_cast<int64_t>(n) && x / 3 < width; x += 3) std::swap(line[x], line[x + 2]);
  }
  TObjectPtr<TkvDXFImageEnt> image(new TkvDXFImageEnt());
  image->SetImage(&bitmap);
  image->SetMonoChrome(bpp == 1);
  double advance = 0;
  FOwner.PlaceImage(image.release(), static_cast<int>(width), static_cast<int>(height), FStartGraphicMode,
                    {static_cast<double>(FScaledRasterWidth), static_cast<double>(FScaledRasterHeight), 0}, advance);
  // PlaceImage reports through advance how far to move, in image heights, and the pen's Y follows
  // in scaled units.
  FPenPosition.Y += advance * (static_cast<double>(height) * FOwner.FScale.Y);
}
