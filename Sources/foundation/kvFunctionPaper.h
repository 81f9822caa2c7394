// Paper and picture-size routines of kvFunction that need no canvas: bitmap pixel formats, fitting a size under a
// limit, splitting a large image into tiles, the paper format of a layout's box, and the plot scale that fits a box
// onto paper.
#pragma once

#include <vector>

#include "foundation/kvConsts.h"

// The pixel formats of bitmaps, numbered as the picture classes store them.
enum TPixelFormat : uint8_t { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

// Bits per pixel of a pixel format: 24, 1, 4, 8, 16, 16, 24, 32, 0 (device counts as 24, custom as 0).
int PixelFormatBits(TPixelFormat Format);
// 1 pf1bit, 4 pf4bit, 8 pf8bit, 15 pf15bit, 16 pf16bit, 24 pf24bit, 32 pf32bit, anything else pfCustom.
TPixelFormat BitCountToPixelFormat(int Bits);

// Integer sizes W and H of a Width x Height picture whose larger side is Limit (100000 when Limit is 0 or less),
// aspect kept and rounded (halves to even); a side of exactly 0 counts as 1. A size that is not a number counts as
// 1 too, and results stay within the 32-bit range.
void FitSizeToLimit(int32_t& W, int32_t& H, int32_t Limit, double Width, double Height);

// The largest tile of an image in bytes.
constexpr int64_t MaxImageTileBytes = 7340032;
// Splits a W x H image into k x k tiles of at most MaxImageTileBytes: bytes = W * H * bits / 8 (in 64 bits),
// n = ceil(bytes / MaxImageTileBytes) (at least 1), k = ceil(sqrt(n)). TileSize = (W div k, H div k), at least 1;
// LastTile (the last tile index per axis) = k - 1, plus one on an axis whose size leaves a remainder.
void ImageTileGrid(int32_t W, int32_t H, TPixelFormat Format, TPoint& LastTile, TPoint& TileSize);

// The paper formats known to the library (empty unless a client fills it; it is read, not changed, while work runs).
std::vector<TPaperFormat>& PaperFormats();

// "A4", 297 x 210 millimetres and margins of 3.2 on each side; or the registered format whose paper size matches
// the box's size within a millimetre on both axes, else the registered 297 x 210 format (sizes registered in tenths
// of a millimetre). An invalid box, or no registered format, keeps A4.
void PaperFormatForBox(const TFRect& Box, UnicodeString& Name, TF2DRect& Margins, TF2DPoint& Size);

// The plot scale that fits Box onto the paper less its margins (width and height exchanged when Rotated): s = the
// smaller of printable width / box width and printable height / box height (a side of 0 giving 1); Numerator 1 and
// Denomenator 1/s in millimetres, else 25.4/s. Margins larger than the paper (s not positive) give 1 : 1.
void FitPlotScale(const TFRect& Box, const TF2DRect& Margins, const TF2DPoint& PaperSize, bool Rotated,
                  bool InMillimetres, TkvPlotScale& Scale);
