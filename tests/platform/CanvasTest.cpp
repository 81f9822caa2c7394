/*
 * Draws on small raster surfaces and reads single pixels, colour counts and ink boxes back, so
 * that which pixels a call touches is pinned down exactly. Each test makes its own canvases, which
 * start out white, and where no pen is set the outlines come out black and one pixel wide. Pen,
 * brush, clip and fill mode are state on the canvas: they are set first and stay in force for the
 * drawing calls that follow. Several tests draw more than once on one canvas, so their later
 * counts include the earlier ink. Rectangles leave out their right and bottom edges, which the
 * expected counts rely on.
 */
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "GfxTestUtil.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RasterCanvas.h"

using namespace gfx;
using gfxtest::CountColor;

namespace {

constexpr TColor kRed = RGB(255, 0, 0);
constexpr TColor kBlue = RGB(0, 0, 255);
constexpr TColor kGrey = RGB(128, 128, 128);

PenDesc Pen(TColor c, int width = 1, PenStyle style = psSolid) {
  PenDesc p;
  p.color = c;
  p.width = width;
  p.style = style;
  return p;
}

BrushDesc Brush(TColor c, BrushStyle style = bsSolid) { return BrushDesc{c, style, nullptr}; }

}  // namespace

TEST(Canvas, PolylineLeavesOutItsLastPixel) {
  // pts is the line to draw; the pixels in drawn must come out black and those in notDrawn must
  // still be white.
  struct Case {
    std::vector<Point> pts;
    std::vector<Point> drawn;
    std::vector<Point> notDrawn;
  };
  // The first two cases run the same segment in both directions: from 2 to 8 it covers columns 2
  // to 7, from 8 to 2 it covers 8 down to 3. The missing pixel therefore belongs to the end of the
  // direction drawn, not to the right or lower side.
  const Case cases[] = {
      {{{2, 5}, {8, 5}}, {{2, 5}, {7, 5}}, {{8, 5}, {1, 5}}},
      {{{8, 5}, {2, 5}}, {{8, 5}, {3, 5}}, {{2, 5}}},
      {{{3, 3}, {3, 9}}, {{3, 3}, {3, 8}}, {{3, 9}}},
      {{{1, 1}, {6, 6}}, {{1, 1}, {3, 3}, {5, 5}}, {{6, 6}}},
      // Joints are drawn once, the end is left out.
      {{{1, 1}, {9, 1}, {9, 9}}, {{1, 1}, {9, 1}, {9, 8}}, {{9, 9}}},
  };
  for (const Case& c : cases) {
    // A fresh surface for each case, as ink from an earlier case could spoil the white checks.
    RasterCanvas canvas(12, 12);
    canvas.setPen(Pen(clBlack));
    canvas.polyline(c.pts);
    for (Point p : c.drawn) EXPECT_EQ(canvas.pixel(p.x, p.y), clBlack) << p.x << "," << p.y;
    for (Point p : c.notDrawn) EXPECT_EQ(canvas.pixel(p.x, p.y), clWhite) << p.x << "," << p.y;
  }
  // moveTo/lineTo follow the same rule, and a line of length 0 draws nothing.
  RasterCanvas canvas(12, 12);
  canvas.moveTo(2, 2);
  canvas.lineTo(6, 2);
  canvas.lineTo(6, 2);
  EXPECT_EQ(canvas.pixel(5, 2), clBlack);
  EXPECT_EQ(canvas.pixel(6, 2), clWhite);
  EXPECT_EQ(canvas.penPos(), (Point{6, 2}));
  // Columns 2 to 5 make four pixels. Had the second lineTo, which goes nowhere, painted its end
  // point, the count would be 5.
  EXPECT_EQ(CountColor(canvas, clBlack), 4);
}

TEST(Canvas, LinesFarOutsideTheSurfaceAreCutCheaply) {
  RasterCanvas canvas(20, 20);
  // The ends are 4,000,000,000 apart, more than a 32-bit int holds, so the difference has to be
  // taken in a wider type. Walking the line pixel by pixel would take billions of steps for the 20
  // that show.
  std::vector<Point> pts{{-2000000000, 10}, {2000000000, 10}};
  canvas.polyline(pts);
  EXPECT_EQ(CountColor(canvas, clBlack), 20);
  std::vector<Point> diag{{-1000000000, -1000000000}, {1000000000, 1000000000}};
  canvas.polyline(diag);
  EXPECT_EQ(canvas.pixel(5, 5), clBlack);
}

TEST(Canvas, PenStylesAndWidths) {
  RasterCanvas canvas(80, 30);
  canvas.setPen(Pen(clBlack, 1, psDash));
  canvas.polyline(std::vector<Point>{{0, 2}, {48, 2}});
  // One dash period is 24 pixels, 18 inked and 6 left blank, so 48 columns hold two periods and 36
  // black pixels.
  for (int x = 0; x < 48; ++x) EXPECT_EQ(canvas.pixel(x, 2), (x % 24) < 18 ? clBlack : clWhite) << x;
  canvas.setPen(Pen(clBlack, 1, psDot));
  canvas.polyline(std::vector<Point>{{0, 4}, {12, 4}});
  // The dashed line is still on the canvas: its 36 pixels plus half of the 12 dotted ones.
  EXPECT_EQ(CountColor(canvas, clBlack), 36 + 6);
  // A cosmetic pen wider than 1 draws dashed styles solid, with round caps reaching past the end points.
  canvas.setPen(Pen(kRed, 5, psDash));
  canvas.polyline(std::vector<Point>{{10, 20}, {60, 20}});
  // The loop includes column 60: the round cap covers the end point that a one-pixel line would
  // leave out.
  for (int x = 10; x <= 60; ++x) EXPECT_EQ(canvas.pixel(x, 20), kRed) << x;
  EXPECT_EQ(canvas.pixel(35, 18), kRed);
  EXPECT_EQ(canvas.pixel(35, 22), kRed);
  // Width 5 centred on row 20 covers rows 18 to 22, so row 23 is the first one clear of the line.
  EXPECT_EQ(canvas.pixel(35, 23), clWhite);
  EXPECT_EQ(canvas.pixel(8, 20), kRed) << "round cap";
  // A clear pen draws nothing.
  RasterCanvas clear(10, 10);
  clear.setPen(Pen(clBlack, 1, psClear));
  clear.polyline(std::vector<Point>{{0, 0}, {9, 9}});
  EXPECT_EQ(CountColor(clear, clWhite), 100);
}

TEST(Canvas, GeometricPenCaps) {
  RasterCanvas flat(40, 20), square(40, 20);
  flat.setPen(GeometricPen(clBlack, 6, PS_ENDCAP_FLAT | PS_JOIN_MITER));
  square.setPen(GeometricPen(clBlack, 6, PS_ENDCAP_SQUARE | PS_JOIN_MITER));
  for (RasterCanvas* c : {&flat, &square}) c->polyline(std::vector<Point>{{10, 10}, {30, 10}});
  // Column 8 tells the caps apart: a square cap adds half the width, 3 pixels, and so reaches back
  // to 7, while a flat one stops at the start point, 10.
  EXPECT_EQ(flat.pixel(8, 10), clWhite);
  EXPECT_EQ(square.pixel(8, 10), clBlack);
  EXPECT_EQ(flat.pixel(10, 10), clBlack);
}

TEST(Canvas, RectangleEllipseAndFillRectKeepTheirBoxes) {
  RasterCanvas canvas(30, 30);
  canvas.setBrush(Brush(kBlue));
  canvas.rectangle({2, 2, 12, 8});
  EXPECT_EQ(canvas.pixel(2, 2), clBlack);
  EXPECT_EQ(canvas.pixel(11, 7), clBlack);
  EXPECT_EQ(canvas.pixel(12, 7), clWhite);
  EXPECT_EQ(canvas.pixel(11, 8), clWhite);
  EXPECT_EQ(canvas.pixel(5, 5), kBlue);
  // The box spans columns 2 to 11 and rows 2 to 7: two full rows of 10, and two sides of 4 because
  // the corners are already counted.
  EXPECT_EQ(CountColor(canvas, clBlack), 2 * 10 + 2 * 4);

  RasterCanvas fill(30, 30);
  fill.setBrush(Brush(kRed));
  fill.fillRect({3, 4, 13, 9});
  EXPECT_EQ(gfxtest::InkBox(fill), (Rect{3, 4, 13, 9}));
  // fillRect uses the brush without an outline, so the whole 10 by 5 box is red.
  EXPECT_EQ(CountColor(fill, kRed), 50);

  RasterCanvas ell(30, 30);
  ell.setBrush(Brush(kRed));
  ell.ellipse({5, 5, 25, 15});
  EXPECT_EQ(gfxtest::InkBox(ell), (Rect{5, 5, 25, 15}));
  EXPECT_EQ(ell.pixel(15, 10), kRed);
  EXPECT_EQ(ell.pixel(5, 5), clWhite) << "corners are outside";
}

TEST(Canvas, PolygonFillsThenOutlines) {
  std::vector<Point> square{{2, 2}, {12, 2}, {12, 12}, {2, 12}};
  RasterCanvas both(20, 20), fillOnly(20, 20), outlineOnly(20, 20);
  both.setBrush(Brush(kBlue));
  both.polygon(square);
  EXPECT_EQ(both.pixel(2, 2), clBlack);
  EXPECT_EQ(both.pixel(12, 12), clBlack) << "the outline closes on every vertex";
  EXPECT_EQ(both.pixel(7, 7), kBlue);
  fillOnly.setPen(Pen(clBlack, 1, psClear));
  fillOnly.setBrush(Brush(kBlue));
  fillOnly.polygon(square);
  // The fill alone ends at column and row 11. The pixels at 12 in the first canvas come from the
  // outline, which runs through the vertices themselves.
  EXPECT_EQ(gfxtest::InkBox(fillOnly), (Rect{2, 2, 12, 12}));
  outlineOnly.setBrush(Brush(kBlue, bsClear));
  outlineOnly.polygon(square);
  EXPECT_EQ(outlineOnly.pixel(7, 7), clWhite);
  // Four sides of 10 pixels, each leaving out its last pixel, which the next side starts with; no
  // corner is missed or counted twice.
  EXPECT_EQ(CountColor(outlineOnly, clBlack), 40);
}

TEST(Canvas, PentagramFillModesMatchTheRegions) {
  for (FillMode mode : {fmAlternate, fmWinding}) {
    RasterCanvas canvas(100, 100);
    canvas.setPen(Pen(clBlack, 1, psClear));
    canvas.setBrush(Brush(kRed));
    canvas.setPolyFillMode(mode);
    canvas.polygon(gfxtest::Pentagram());
    // The centre of the star is wound around twice: an even count is a hole in alternate mode, a
    // non-zero count is filled in winding mode.
    EXPECT_EQ(canvas.pixel(50, 50), mode == fmWinding ? kRed : clWhite);
    // The canvas fills exactly the pixels of the polygon region.
    Region region = Region::FromPolygon(gfxtest::Pentagram(), mode);
    // Mismatches are summed so that a wrong fill gives one failure instead of up to 10,000.
    int mismatches = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) mismatches += (canvas.pixel(x, y) == kRed) != region.contains(x, y);
    EXPECT_EQ(mismatches, 0) << "mode " << mode;
  }
}

TEST(Canvas, XorRegionAsClip) {
  Region a(Rect{10, 10, 50, 50}), b(Rect{30, 30, 70, 70});
  RasterCanvas canvas(80, 80);
  canvas.setClip(a ^ b);
  canvas.setBrush(Brush(kRed));
  canvas.fillRect({0, 0, 80, 80});
  EXPECT_EQ(canvas.pixel(20, 20), kRed);
  EXPECT_EQ(canvas.pixel(60, 60), kRed);
  EXPECT_EQ(canvas.pixel(40, 40), clWhite) << "the overlap is not in the clip";
  EXPECT_EQ(canvas.pixel(5, 5), clWhite);
  // Each square has 1600 pixels and the 20 by 20 overlap is taken out of both, which leaves 2400.
  EXPECT_EQ(CountColor(canvas, kRed), 2 * 1600 - 2 * 400);
  // The clip box is the bounding box of the region, so it also spans the overlap and the two
  // corners that the clip excludes.
  EXPECT_EQ(canvas.clipBox(), (Rect{10, 10, 70, 70}));
  // Lines and pixels obey the clip too; an empty clip shows nothing.
  canvas.setPen(Pen(kBlue));
  canvas.polyline(std::vector<Point>{{0, 40}, {80, 40}});
  EXPECT_EQ(canvas.pixel(40, 40), clWhite);
  EXPECT_EQ(canvas.pixel(15, 40), kBlue);
  // An empty region and no clip are different states: Region() hides all drawing, while
  // std::nullopt below lifts the clip and opens the whole surface.
  canvas.setClip(Region());
  canvas.fillRect({0, 0, 80, 80});
  canvas.setPixel(1, 1, kBlue);
  EXPECT_EQ(canvas.pixel(1, 1), clWhite);
  canvas.setClip(std::nullopt);
  EXPECT_EQ(canvas.clipBox(), (Rect{0, 0, 80, 80}));
  canvas.intersectClip(Rect{0, 0, 5, 5});
  canvas.fillRect({0, 0, 80, 80});
  // Red from the first fill is still there and ends at row 70. If the intersected clip had not
  // held, this fill would have pushed the bottom to 80.
  EXPECT_EQ(gfxtest::BoxWhere(canvas, [](TColor c) { return c == kRed; }).bottom, 70);
  EXPECT_EQ(canvas.pixel(4, 4), kRed);
}

TEST(Canvas, HatchBrushesAreEightByEightWithTransparentGaps) {
  struct Case {
    BrushStyle style;
    // A plain function pointer is enough, as the lambdas in the table capture nothing. It says
    // whether a pixel lies on the hatch.
    bool (*on)(int x, int y);
  };
  const Case cases[] = {
      {bsHorizontal, [](int, int y) { return y % 8 == 0; }},
      {bsVertical, [](int x, int) { return x % 8 == 0; }},
      {bsFDiagonal, [](int x, int y) { return x % 8 == y % 8; }},
      {bsBDiagonal, [](int x, int y) { return (x + y) % 8 == 7; }},
      {bsCross, [](int x, int y) { return x % 8 == 0 || y % 8 == 0; }},
      {bsDiagCross, [](int x, int y) { return x % 8 == y % 8 || (x + y) % 8 == 7; }},
  };
  for (const Case& c : cases) {
    RasterCanvas canvas(40, 40);
    canvas.setBrush(Brush(kGrey));
    // The grey underlay shows that the gaps are left alone; on a bare canvas, gaps painted white
    // would go unnoticed.
    canvas.fillRect({0, 0, 40, 40});
    canvas.setBrush(Brush(kRed, c.style));
    // Aligned to the device origin, whatever the rectangle.
    canvas.fillRect({3, 5, 37, 38});
    // The rectangle starts at column 3, yet the first vertical hatch line is expected at column 8,
    // not at 3, since the pattern counts from the surface's origin.
    for (int y = 5; y < 38; ++y)
      for (int x = 3; x < 37; ++x)
        ASSERT_EQ(canvas.pixel(x, y), c.on(x, y) ? kRed : kGrey) << "style " << c.style << " at " << x << "," << y;
    EXPECT_EQ(canvas.pixel(0, 0), kGrey);
  }
}

TEST(Canvas, SaveAndRestoreBringBackPenBrushFontAndClip) {
  RasterCanvas canvas(50, 50);
  canvas.setPen(Pen(kRed, 3));
  canvas.setBrush(Brush(kBlue, bsCross));
  FontDesc f;
  f.face = u"DejaVu Sans";
  f.height = 20;
  canvas.setFont(f);
  canvas.setClip(Region(Rect{0, 0, 10, 10}));
  canvas.setTextAlign(TA_BASELINE);
  canvas.setPolyFillMode(fmWinding);
  // save returns the number of the level it made, counting from 1; restore takes that number back.
  int level = canvas.save();
  EXPECT_EQ(level, 1);

  canvas.setPen(Pen(clBlack));
  canvas.setBrush(Brush(clWhite, bsClear));
  FontDesc g = f;
  g.face = u"Other";
  g.escapement = 900;
  canvas.setFont(g);
  canvas.intersectClip(Rect{0, 0, 5, 5});
  canvas.setTextAlign(TA_TOP);
  canvas.setPolyFillMode(fmAlternate);
  EXPECT_EQ(canvas.save(), 2);
  canvas.setClip(std::nullopt);

  // Goes back to the state held by the first save, past the second one, so both levels are used
  // up.
  EXPECT_TRUE(canvas.restore(level));
  EXPECT_EQ(canvas.pen(), Pen(kRed, 3));
  EXPECT_EQ(canvas.brush(), Brush(kBlue, bsCross));
  EXPECT_EQ(canvas.font(), f);
  ASSERT_TRUE(canvas.clip().has_value());
  EXPECT_EQ(*canvas.clip(), Region(Rect{0, 0, 10, 10}));
  EXPECT_EQ(canvas.textAlign(), TA_BASELINE);
  EXPECT_EQ(canvas.polyFillMode(), fmWinding);
  EXPECT_EQ(canvas.saveLevel(), 0) << "restoring level 1 drops level 2 too";
  // With no saved level left, -1 has nothing to restore, and 3 names a level that does not exist;
  // both report false.
  EXPECT_FALSE(canvas.restore(-1));
  EXPECT_FALSE(canvas.restore(3));
  // The restored clip is in force for drawing.
  canvas.setBrush(Brush(kRed));
  canvas.fillRect({0, 0, 50, 50});
  EXPECT_EQ(CountColor(canvas, kRed), 100);
  // -1 restores the last save.
  canvas.save();
  canvas.setClip(std::nullopt);
  EXPECT_TRUE(canvas.restore(-1));
  EXPECT_TRUE(canvas.clip().has_value());
}

TEST(Canvas, PathBracketStrokesClosedFiguresWithJoins) {
  std::vector<Point> tri{{10, 10}, {50, 10}, {30, 40}};
  RasterCanvas closed(60, 50), open(60, 50);
  for (RasterCanvas* c : {&closed, &open}) {
    c->setPen(Pen(clBlack, 5));
    // Up to endPath the moves and lines are recorded rather than drawn; strokePath then draws them
    // with the current pen.
    c->beginPath();
    c->moveTo(tri[0].x, tri[0].y);
    c->lineTo(tri[1].x, tri[1].y);
    c->lineTo(tri[2].x, tri[2].y);
    if (c == &closed) c->closeFigure();
    c->endPath();
    EXPECT_EQ(gfxtest::CountColor(*c, clBlack), 0) << "nothing is drawn inside the bracket";
    c->strokePath();
  }
  // The side from (30, 40) back to (10, 10) has its midpoint at (20, 25), a spot the other two
  // sides do not reach.
  EXPECT_EQ(closed.pixel(20, 25), clBlack) << "the closing side";
  EXPECT_EQ(open.pixel(20, 25), clWhite);
  EXPECT_GT(CountColor(closed, clBlack), CountColor(open, clBlack));
}

TEST(Canvas, ArcRunsCounterClockwiseOnTheScreen) {
  RasterCanvas canvas(42, 42);
  // From the ray to the right to the ray upwards: the upper-right quarter.
  canvas.arc({1, 1, 41, 41}, {41, 21}, {21, 0});
  EXPECT_NE(gfxtest::CountWhere(canvas, [](TColor c) { return c == clBlack; }), 0);
  Rect ink = gfxtest::InkBox(canvas);
  // The centre is (21, 21), so the quarter should end near column 21 and row 21, with two pixels
  // of slack. Run the other way round, the arc would reach column 1 and row 40.
  EXPECT_GE(ink.left, 19);
  EXPECT_LE(ink.bottom, 23);
  EXPECT_EQ(ink.right, 41);
  EXPECT_EQ(ink.top, 1);
}

TEST(Canvas, EllipsesAndArcsReachingTheEndsOfTheIntRange) {
  // For these boxes left + right or top + bottom overflows an int, for example (kMax - 100) +
  // kMax, so a midpoint has to be worked out in a wider type.
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  // Boxes whose centre lies beyond what an int holds: far off the surface, nothing shows.
  for (Rect box : {Rect{kMax - 100, 0, kMax, 40}, Rect{kMin, 0, kMin + 100, 40}, Rect{0, kMax - 60, 40, kMax},
                   Rect{kMin, kMin, kMin + 50, kMin + 50}}) {
    RasterCanvas canvas(40, 40);
    canvas.setBrush(Brush(kRed));
    canvas.ellipse(box);
    canvas.arc(box, {box.right, box.top}, {box.left, box.bottom});
    EXPECT_EQ(CountColor(canvas, clWhite), 40 * 40) << box.left << "," << box.top;
  }
  // An ellipse as wide as the whole range, seen near its middle: its top and bottom run straight across the
  // surface, outlined on rows 10 and 29 and filled between, as a small ellipse's middle would be.
  RasterCanvas wide(40, 40);
  wide.setBrush(Brush(kRed));
  wide.ellipse({kMin, 10, kMax, 30});
  for (int x : {0, 20, 39}) {
    EXPECT_EQ(wide.pixel(x, 9), clWhite) << x;
    EXPECT_EQ(wide.pixel(x, 10), clBlack) << x;
    EXPECT_EQ(wide.pixel(x, 11), kRed) << x;
    EXPECT_EQ(wide.pixel(x, 28), kRed) << x;
    EXPECT_EQ(wide.pixel(x, 29), clBlack) << x;
    EXPECT_EQ(wide.pixel(x, 30), clWhite) << x;
  }
  // Rows 11 to 28 are 18 rows of fill, each across all 40 columns.
  EXPECT_EQ(CountColor(wide, kRed), 40 * 18);
  // The same box as an arc from the ray to the right to the ray to the left: the upper half only.
  RasterCanvas upper(40, 40);
  upper.arc({kMin, 10, kMax, 30}, {kMax, 20}, {kMin, 20});
  EXPECT_EQ(gfxtest::InkBox(upper), (Rect{0, 10, 40, 11}));
  EXPECT_EQ(CountColor(upper, clBlack), 40);
  // A circle of radius 2^30 far to the left whose rightmost point is on column 20: across the surface its side
  // curves away from that column by dy^2 / 2r, far below a pixel.
  RasterCanvas side(40, 40);
  side.setBrush(Brush(kRed));
  // The left edge is 20 - 2^31, which still fits an int; the terms are subtracted one by one
  // because 2 * (1 << 30) would overflow. The right edge 21 is exclusive, hence column 20. With dy
  // at most 20 the side strays by 400 / 2^31 of a pixel.
  side.ellipse({-(1 << 30) + 20 - (1 << 30), 20 - (1 << 30), 20 + 1, 20 + (1 << 30) + 1});
  for (int y : {0, 20, 39}) {
    EXPECT_EQ(side.pixel(19, y), kRed) << y;
    EXPECT_EQ(side.pixel(20, y), clBlack) << y;
    EXPECT_EQ(side.pixel(21, y), clWhite) << y;
  }
}

TEST(Canvas, PixelsInversionAndGradient) {
  RasterCanvas canvas(20, 20);
  canvas.setPixel(3, 4, kRed);
  EXPECT_EQ(canvas.pixel(3, 4), kRed);
  canvas.setPixel(-1, 50, kRed);  // outside: ignored
  canvas.invertRect({0, 0, 10, 10});
  EXPECT_EQ(canvas.pixel(3, 4), RGB(0, 255, 255));
  EXPECT_EQ(canvas.pixel(0, 0), clBlack);
  EXPECT_EQ(canvas.pixel(10, 10), clWhite);
  RasterCanvas g(4, 101);
  g.gradientFillRectV({0, 0, 4, 101}, RGB(0, 0, 0), RGB(200, 100, 0));
  EXPECT_LE(GetRValue(g.pixel(0, 0)), 2u);
  EXPECT_GE(GetRValue(g.pixel(0, 100)), 197u);
  // With 101 rows, row 50 is the exact middle, so half of 200 and half of 100 are expected; the
  // tolerance leaves room for how the steps are rounded.
  EXPECT_NEAR(GetRValue(g.pixel(2, 50)), 100, 3);
  EXPECT_NEAR(GetGValue(g.pixel(2, 50)), 50, 3);
}

TEST(Canvas, DrawBitmapStretchesAndCombines) {
  Bitmap bmp(2, 2);
  bmp.setPixel(0, 0, kRed);
  bmp.setPixel(1, 0, kBlue);
  bmp.setPixel(0, 1, clBlack);
  bmp.setPixel(1, 1, clWhite);
  RasterCanvas canvas(20, 20);
  canvas.drawBitmap({0, 0, 10, 10}, bmp, {0, 0, 2, 2});
  EXPECT_EQ(canvas.pixel(0, 0), kRed);
  // Each source pixel becomes a 5 by 5 block, so the colour changes between columns 4 and 5 and
  // between rows 4 and 5.
  EXPECT_EQ(canvas.pixel(4, 4), kRed);
  EXPECT_EQ(canvas.pixel(5, 4), kBlue);
  EXPECT_EQ(canvas.pixel(4, 5), clBlack);
  EXPECT_EQ(canvas.pixel(9, 9), clWhite);
  EXPECT_EQ(canvas.pixel(10, 10), clWhite);
  // SRCAND: white source pixels leave the canvas as it was.
  RasterCanvas under(2, 2);
  under.setBrush(Brush(RGB(0, 255, 0)));
  under.fillRect({0, 0, 2, 2});
  under.drawBitmap({0, 0, 2, 2}, bmp, {0, 0, 2, 2}, SRCAND);
  EXPECT_EQ(under.pixel(1, 1), RGB(0, 255, 0));
  // Red and green share no bits, so combining them with AND gives black.
  EXPECT_EQ(under.pixel(0, 0), clBlack);
  EXPECT_EQ(under.pixel(0, 1), clBlack);
  // A transparent bitmap leaves out its bottom-left colour.
  bmp.setTransparent(true);
  RasterCanvas keyed(4, 4);
  keyed.setBrush(Brush(kGrey));
  keyed.fillRect({0, 0, 4, 4});
  keyed.drawGraphic({0, 0, 4, 4}, bmp);
  // The bottom-left source pixel is black and stretches over columns 0 to 1 and rows 2 to 3, where
  // the grey must show through.
  EXPECT_EQ(keyed.pixel(0, 3), kGrey);
  EXPECT_EQ(keyed.pixel(0, 0), kRed);
}

TEST(Canvas, BitmapCanvasDrawsOnTheBitmapAndFollowsItsSize) {
  Bitmap bmp(10, 10);
  RasterCanvas& c = bmp.canvas();
  c.setBrush(Brush(kRed));
  c.fillRect({0, 0, 5, 5});
  EXPECT_EQ(bmp.pixel(4, 4), kRed);
  bmp.setSize(20, 20);
  EXPECT_EQ(bmp.pixel(4, 4), kRed) << "pixels inside stay";
  EXPECT_EQ(bmp.pixel(15, 15), clWhite);
  // Uses the reference and the red brush from before the resize: both have to outlive the change
  // of surface.
  c.fillRect({15, 15, 20, 20});
  EXPECT_EQ(bmp.pixel(19, 19), kRed) << "the canvas follows the new surface";
  EXPECT_EQ(c.width(), 20);
}

TEST(Canvas, SeparateCanvasesDrawOnSeparateThreads) {
  // Sets the font and brushes itself, so each canvas goes through the same steps from the same
  // starting state.
  auto draw = [](RasterCanvas& c) {
    FontDesc f;
    f.face = u"DejaVu Sans";
    f.height = 24;
    c.setFont(f);
    c.setBrush(Brush(clWhite, bsClear));
    for (int i = 0; i < 5; ++i) c.textOut(5, 5 + i * 25, u"Thread-safe text");
    c.setBrush(Brush(kRed, bsCross));
    c.polygon(gfxtest::Pentagram());
  };
  RasterCanvas reference(200, 140);
  draw(reference);
  std::vector<std::unique_ptr<RasterCanvas>> canvases;
  for (int i = 0; i < 4; ++i) canvases.push_back(std::make_unique<RasterCanvas>(200, 140));
  std::vector<std::thread> threads;
  // The threads hold references to elements of canvases, so that vector must not change until they
  // are joined; the pixels are compared after the join.
  for (auto& c : canvases) threads.emplace_back([&c, &draw] { draw(*c); });
  for (auto& t : threads) t.join();
  for (auto& c : canvases) EXPECT_TRUE(gfxtest::SamePixels(*c, reference));
}

TEST(Canvas, GeometryFarBeyondTheSurfaceStillDrawsItsVisiblePart) {
  const int big = 2000000000;
  RasterCanvas rect(100, 100), poly(100, 100), wide(100, 100);
  rect.setBrush(Brush(kRed));
  rect.fillRect({-big, -big, big, big});
  EXPECT_EQ(CountColor(rect, kRed), 100 * 100);
  poly.setBrush(Brush(kRed));
  poly.setPen(Pen(clBlack, 1, psClear));
  // At row 0 the triangle reaches from about -1,000,000,000 to 1,000,000,000, so the whole surface
  // lies inside it.
  poly.polygon(std::vector<Point>{{-big, -big}, {big, -big}, {0, big}});
  EXPECT_EQ(CountColor(poly, kRed), 100 * 100);
  // A wide line between far-away points keeps its direction: it passes y = 50 + x * 0.01 here.
  wide.setPen(Pen(kBlue, 3));
  wide.polyline(std::vector<Point>{{-100000000, 50 - 1000000}, {100000000, 50 + 1000000}});
  for (int x : {0, 50, 99}) {
    // Integer division makes this 50 for all three columns. At x = 99 the line's centre is near
    // 50.99, and a width of 3 still covers row 50 but not row 53.
    int y = 50 + x / 100;
    EXPECT_EQ(wide.pixel(x, y), kBlue) << x;
    EXPECT_EQ(wide.pixel(x, y + 3), clWhite) << x;
  }
}
