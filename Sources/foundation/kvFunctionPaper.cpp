/*
 * Works out pixel depths, reduced picture sizes, image tiles, paper formats and plot scales by
 * plain arithmetic. The paper routines share the registry returned by PaperFormats, which must be
 * filled before PaperFormatForBox can find anything beyond its A4 default. The margins and size
 * that lookup yields are in the form FitPlotScale takes.
 */
#include "foundation/kvFunctionPaper.h"

#include "foundation/kvFunctionGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The smallest k with k * k >= n.
int64_t CeilSqrt(int64_t n)
{
  // The floating-point root may land slightly off, so the two loops correct it with exact integer
  // products.
  int64_t k = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
  while (k * k < n) ++k;
  while (k > 1 && (k - 1) * (k - 1) >= n) --k;
  return std::max<int64_t>(k, 1);
}

// Box checks on the way to the paper size: a box with a coordinate that is not a number, or an inverted one.
const TPaperFormat* FindFormat(const std::vector<TPaperFormat>& formats, double width, double height)
{
  // Sizes are compared in tenths of a millimetre and the first match in list order wins. Against a
  // registered 2970, a width of 297.9 differs by 9 and matches, while 298 differs by 10 and does
  // not.
  for (const auto& f : formats)
    if (std::abs(Round(f.PaperSize.X) - Round(width * 10)) < 10 && std::abs(Round(f.PaperSize.Y) - Round(height * 10)) < 10)
      return &f;
  return nullptr;
}

}  // namespace

int PixelFormatBits(TPixelFormat Format)
{
  // Indexed by the enumeration's value, so the table must follow the order of TPixelFormat.
  static const int kBits[] = {24, 1, 4, 8, 16, 16, 24, 32, 0};
  return Format <= pfCustom ? kBits[Format] : 0;
}

// Not an exact inverse of PixelFormatBits: pf15bit reports 16 bits and comes back as pf16bit, and
// pfDevice comes back as pf24bit.
TPixelFormat BitCountToPixelFormat(int Bits)
{
  switch (Bits) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 15: return pf15bit;
    case 16: return pf16bit;
    case 24: return pf24bit;
    case 32: return pf32bit;
    default: return pfCustom;
  }
}

void FitSizeToLimit(int32_t& W, int32_t& H, int32_t Limit, double Width, double Height)
{
  const double limit = Limit <= 0 ? 100000.0 : static_cast<double>(Limit);
  const double w = (Width == 0 || std::isnan(Width)) ? 1.0 : Width;
  const double h = (Height == 0 || std::isnan(Height)) ? 1.0 : Height;
  if (std::abs(w) >= std::abs(h)) {
    W = RoundToInt32(std::copysign(limit, w));
    // Dividing by the absolute value keeps each side's own sign: 400 x -200 with limit 100 gives
    // 100 x -50.
    H = RoundToInt32(limit * h / std::abs(w));
  } else {
    H = RoundToInt32(std::copysign(limit, h));
    W = RoundToInt32(limit * w / std::abs(h));
  }
}

void ImageTileGrid(int32_t W, int32_t H, TPixelFormat Format, TPoint& LastTile, TPoint& TileSize)
{
  const int64_t w = std::max<int32_t>(W, 0);
  const int64_t h = std::max<int32_t>(H, 0);
  // Up to (2^31)^2 * 32 bits: the product needs more than 64 bits, the tile count does not.
  const __int128 bytes = static_cast<__int128>(w * h) * PixelFormatBits(Format) / 8;
  const int64_t n = std::max<int64_t>(static_cast<int64_t>((bytes + MaxImageTileBytes - 1) / MaxImageTileBytes), 1);
  // For 10000 x 10000 at 24 bits, 300000000 bytes need n = 41, so k = 7, tiles are 1428 x 1428,
  // and the remainder of 4 makes the last index 7.
  const int64_t k = CeilSqrt(n);
  const int64_t tw = std::max<int64_t>(w / k, 1);
  const int64_t th = std::max<int64_t>(h / k, 1);
  TileSize = {static_cast<int32_t>(tw), static_cast<int32_t>(th)};
  LastTile = {static_cast<int32_t>(k - 1 + (w % tw > 0 ? 1 : 0)), static_cast<int32_t>(k - 1 + (h % th > 0 ? 1 : 0))};
}

std::vector<TPaperFormat>& PaperFormats()
{
  static std::vector<TPaperFormat> formats;
  return formats;
}

void PaperFormatForBox(const TFRect& Box, UnicodeString& Name, TF2DRect& Margins, TF2DPoint& Size)
{
  // The defaults are set first so that each early return below leaves a complete answer.
  Size = {297, 210};
  Name = u"A4";
  Margins = {3.2, 3.2, 3.2, 3.2};
  const std::vector<TPaperFormat>& formats = PaperFormats();
  if (formats.empty() || IsInvalidBox(Box)) return;
  const TF2DPoint boxSize = BoxSizeXY(Box);
  const TPaperFormat* f = FindFormat(formats, boxSize.X, boxSize.Y);
  if (!f) f = FindFormat(formats, 297, 210);
  if (!f) return;
  Size = {f->PaperSize.X / 10, f->PaperSize.Y / 10};
  Name = f->Name;
  Margins = f->Margins;
}

void FitPlotScale(const TFRect& Box, const TF2DRect& Margins, const TF2DPoint& PaperSize, bool Rotated,
                  bool InMillimetres, TkvPlotScale& Scale)
{
  double pw = PaperSize.X - (Margins.Left + Margins.Right);
  double ph = PaperSize.Y - (Margins.Top + Margins.Bottom);
  // The swap follows the subtraction, so margins stay with the sides of the unrotated paper.
  if (Rotated) std::swap(pw, ph);
  const TF2DPoint boxSize = BoxSizeXY(Box);
  const double bw = boxSize.X, bh = boxSize.Y;
  const double sx = bw == 0 ? 1 : pw / bw;
  const double sy = bh == 0 ? 1 : ph / bh;
  const double s = std::min(sx, sy);
  Scale.Numerator = 1;
  if (!(s > 0) || !std::isfinite(s)) {
    Scale.Denomenator = 1;  // margins that leave no paper, or a box that is not a number
    return;
  }
  // A 581.2 x 203.6 box on 297 x 210 paper with margins of 3.2 has ratios 0.5 and 1, so s = 0.5
  // and the denominator is 2 in millimetres, otherwise 50.8.
  Scale.Denomenator = (InMillimetres ? 1.0 : 25.4) / s;
}
