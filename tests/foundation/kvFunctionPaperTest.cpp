/*
 * Tests the arithmetic behind images and plots on paper: pixel depths, proportional sizing,
 * splitting an image into tiles, choosing a paper format and fitting a drawing to it. The
 * functions are independent, but the paper format tests share one global registry that lookups
 * read.
 */
#include "foundation/kvFunctionPaper.h"

#include <cmath>

#include <gtest/gtest.h>

// The two conversions are not exact inverses: pf15bit gives 16 bits. Depths without a format of
// their own become pfCustom, which in turn gives 0.
TEST(kvFunctionPaper, PixelFormats)
{
  const struct {
    int bits;
    TPixelFormat format;
  } cases[] = {{1, pf1bit},   {4, pf4bit},   {8, pf8bit},   {15, pf15bit}, {16, pf16bit},
               {24, pf24bit}, {32, pf32bit}, {2, pfCustom}, {0, pfCustom}, {64, pfCustom}};
  for (const auto& c : cases) EXPECT_EQ(BitCountToPixelFormat(c.bits), c.format) << c.bits;
  EXPECT_EQ(PixelFormatBits(pfDevice), 24);
  EXPECT_EQ(PixelFormatBits(pf15bit), 16);
  EXPECT_EQ(PixelFormatBits(pfCustom), 0);
}

TEST(kvFunctionPaper, FitSizeToLimit)
{
  // The larger side becomes the limit and the other keeps the ratio, so 100 x 300 with limit 30
  // gives 10 x 30. A limit of 0 acts as 100000. A side of 0 or NaN counts as 1: 0 x 5 with limit
  // 100 gives 100 / 5 = 20.
  const struct {
    double w, h;
    int32_t limit, outW, outH;
  } cases[] = {{200, 100, 0, 100000, 50000}, {0, 0, 10, 10, 10},      {100, 300, 30, 10, 30},
               {3, 2, 5, 5, 3 /* 3.333 */},  {4, 1, 10, 10, 2 /* 2.5 to even */}, {0, 5, 100, 20, 100},
               {1e-300, 1e300, 4096000, 0, 4096000}, {NAN, 2, 10, 5, 10}};
  for (const auto& c : cases) {
    // No case expects -1, so an output left unwritten would show.
    int32_t w = -1, h = -1;
    FitSizeToLimit(w, h, c.limit, c.w, c.h);
    EXPECT_EQ(w, c.outW) << c.w << " x " << c.h;
    EXPECT_EQ(h, c.outH) << c.w << " x " << c.h;
  }
}

TEST(kvFunctionPaper, ImageTileGrid)
{
  // k is the smallest whole number whose square reaches n, and a tile is the size divided by k,
  // rounded down. last holds the zero-based index of the last tile: 3 * 1333 = 3999 leaves one
  // pixel, so a fourth tile with index 3 is needed.
  TPoint last, tile;
  ImageTileGrid(4000, 4000, pf32bit, last, tile);  // 64000000 bytes: n = 9, k = 3
  EXPECT_EQ(tile, (TPoint{1333, 1333}));
  EXPECT_EQ(last, (TPoint{3, 3}));  // one pixel left over on each axis
  ImageTileGrid(3000, 1500, pf24bit, last, tile);  // 13500000 bytes: n = 2, k = 2, no remainder
  EXPECT_EQ(tile, (TPoint{1500, 750}));
  EXPECT_EQ(last, (TPoint{1, 1}));
  ImageTileGrid(100, 100, pf8bit, last, tile);  // one tile
  EXPECT_EQ(tile, (TPoint{100, 100}));
  EXPECT_EQ(last, (TPoint{0, 0}));
  // Sizes whose byte count overflows 32 (and 64) bits of W * H * bits.
  ImageTileGrid(100000, 100000, pf32bit, last, tile);  // 40000000000 bytes: n = 5450, k = 74
  EXPECT_EQ(tile, (TPoint{1351, 1351}));
  EXPECT_EQ(last, (TPoint{74, 74}));
  ImageTileGrid(INT32_MAX, INT32_MAX, pf32bit, last, tile);
  EXPECT_GT(tile.X, 0);
  EXPECT_GT(last.X, 1000);
  // Sizes of zero or below still give one tile of 1 x 1, never an empty tile.
  ImageTileGrid(0, -5, pf32bit, last, tile);
  EXPECT_EQ(tile, (TPoint{1, 1}));
  EXPECT_EQ(last, (TPoint{0, 0}));
}

TEST(kvFunctionPaper, PaperFormatForBox)
{
  UnicodeString name;
  TF2DRect margins;
  TF2DPoint size;
  const TFRect box{0, 420, 0, 594, 0, 0};  // 594 x 420: A2
  // The registry outlives the test, so it is emptied here and again at the end.
  PaperFormats().clear();
  PaperFormatForBox(box, name, margins, size);
  EXPECT_EQ(name, u"A4");  // nothing registered
  EXPECT_EQ(size, (TF2DPoint{297, 210}));
  EXPECT_EQ(margins, (TF2DRect{3.2, 3.2, 3.2, 3.2}));

  // Registered sizes are in tenths of a millimetre, 5940 coming back as 594, while margins are
  // returned unchanged.
  PaperFormats().push_back({u"ISO A2", 1, {5940, 4200}, false, {5, 5, 5, 5}, ppuMM});
  PaperFormats().push_back({u"ISO A4", 2, {2970, 2100}, false, {6, 6, 6, 6}, ppuMM});
  PaperFormatForBox(TFRect{0, 420.5, 0, 593.6, 0, 0}, name, margins, size);  // within a millimetre
  EXPECT_EQ(name, u"ISO A2");
  EXPECT_EQ(size, (TF2DPoint{594, 420}));
  EXPECT_EQ(margins, (TF2DRect{5, 5, 5, 5}));
  PaperFormatForBox(TFRect{0, 100, 0, 100, 0, 0}, name, margins, size);  // no match: the registered A4
  EXPECT_EQ(name, u"ISO A4");
  // The name tells the two fallbacks apart: "ISO A4" is the registered entry, "A4" the built-in
  // one.
  PaperFormatForBox(BadRectSentinel, name, margins, size);  // an invalid box keeps the built-in A4
  EXPECT_EQ(name, u"A4");
  PaperFormatForBox(TFRect{NAN, 420, 0, 594, 0, 0}, name, margins, size);
  EXPECT_EQ(name, u"A4");
  PaperFormats().clear();
}

TEST(kvFunctionPaper, FitPlotScale)
{
  const TF2DRect margins{3.2, 3.2, 3.2, 3.2};
  TkvPlotScale scale;
  FitPlotScale(TFRect{0, 50, 0, 100, 0, 0}, margins, {297, 210}, false, true, scale);
  EXPECT_EQ(scale.Numerator, 1);
  // The margins leave 297 - 6.4 = 290.6 by 210 - 6.4 = 203.6. The smaller ratio wins so that both
  // sides fit, and the denominator is its inverse, about 0.344.
  EXPECT_DOUBLE_EQ(scale.Denomenator, 100 / 290.6);  // width-limited: 290.6/100 < 203.6/50
  FitPlotScale(TFRect{0, 50, 0, 100, 0, 0}, margins, {297, 210}, false, false, scale);
  // With the last flag false the denominator is multiplied by 25.4, the millimetres in an inch.
  EXPECT_DOUBLE_EQ(scale.Denomenator, 25.4 * 100 / 290.6);
  FitPlotScale(TFRect{0, 50, 0, 100, 0, 0}, margins, {297, 210}, true, true, scale);  // 203.6 wide, 290.6 high
  EXPECT_DOUBLE_EQ(scale.Denomenator, 100 / 203.6);
  FitPlotScale(TFRect{0, 0, 0, 0, 0, 0}, margins, {297, 210}, false, true, scale);  // an empty box: 1 on both axes
  EXPECT_DOUBLE_EQ(scale.Denomenator, 1);
  // The margins take 400 of the 297 available, leaving a negative width that cannot give a scale.
  FitPlotScale(TFRect{0, 50, 0, 100, 0, 0}, TF2DRect{200, 0, 200, 0}, {297, 210}, false, true, scale);
  EXPECT_EQ(scale.Numerator, 1);  // margins wider than the paper: 1 : 1
  EXPECT_EQ(scale.Denomenator, 1);
}
