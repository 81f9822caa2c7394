#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "GfxTestUtil.h"
#include "platform/gfx/FontResolver.h"
#include "platform/gfx/RasterCanvas.h"

using namespace gfx;

namespace {

FontDesc DejaVu(int height) {
  FontDesc f;
  f.face = u"DejaVu Sans";
  f.height = height;
  return f;
}

struct Cell {
  double em, ascent;
};

// The em and ascent of a cell height, from the face's own metrics (whatever face fontconfig gave).
Cell CellOf(const FontFace& face, int cellHeight) {
  const FontMetrics& m = face.metrics();
  return {cellHeight * double(m.unitsPerEm) / m.cellHeight(), std::round(cellHeight * double(m.winAscent) / m.cellHeight())};
}

}  // namespace

TEST(Text, ResolverFindsDejaVuAndItsWindowsMetrics) {
  auto face = FontResolver::Instance().resolve(u"DejaVu Sans", false, false);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->family(), u"DejaVu Sans");
  EXPECT_GT(face->metrics().winAscent, 0);
  EXPECT_GT(face->metrics().winDescent, 0);
  EXPECT_GT(face->metrics().avgCharWidth, 0);
  EXPECT_EQ(FontResolver::Instance().resolve(u"dejavu sans", false, false), face) << "cached, without regard to case";
  // An unknown name still gives a face (fontconfig's substitute).
  EXPECT_TRUE(FontResolver::Instance().resolve(u"No Such Face 12345", true, false));
}

TEST(Text, HelloSitsInsideItsCell) {
  auto face = FontResolver::Instance().resolve(u"DejaVu Sans", false, false);
  ASSERT_TRUE(face);
  const int cellHeight = 40, x = 20, y = 10;
  Cell cell = CellOf(*face, cellHeight);
  RasterCanvas canvas(200, 70);
  canvas.setFont(DejaVu(cellHeight));
  canvas.setBrush(BrushDesc{clWhite, bsClear, nullptr});
  canvas.textOut(x, y, u"Hello");
  Rect ink = gfxtest::InkBox(canvas);
  ASSERT_FALSE(ink.isEmpty());
  int baseline = y + static_cast<int>(cell.ascent);
  // "Hello" has no descenders: it rests on the baseline (the 'o' may dip one pixel).
  EXPECT_GE(ink.bottom, baseline - 1);
  EXPECT_LE(ink.bottom, baseline + 1);
  // Capital H and the l's reach about three quarters of the em above it, inside the cell.
  EXPECT_GE(ink.top, y);
  EXPECT_NEAR(baseline - ink.top, 0.73 * cell.em, 0.06 * cell.em);
  // It starts just right of the origin and is some two and a half ems long.
  EXPECT_GE(ink.left, x);
  EXPECT_LE(ink.left, x + 0.15 * cell.em);
  EXPECT_GT(ink.width(), 2.0 * cell.em);
  EXPECT_LT(ink.width(), 3.0 * cell.em);

  // The baseline alignment puts the same pixels there when given the baseline.
  RasterCanvas base(200, 70);
  base.setFont(DejaVu(cellHeight));
  base.setBrush(BrushDesc{clWhite, bsClear, nullptr});
  base.setTextAlign(TA_BASELINE | TA_LEFT);
  base.textOut(x, baseline, u"Hello");
  EXPECT_TRUE(gfxtest::SamePixels(canvas, base));
  // Right alignment ends the text at x.
  RasterCanvas right(200, 70);
  right.setFont(DejaVu(cellHeight));
  right.setTextAlign(TA_RIGHT | TA_TOP);
  right.setBrush(BrushDesc{clWhite, bsClear, nullptr});
  right.textOut(180, y, u"Hello");
  EXPECT_LE(gfxtest::InkBox(right).right, 180);
  EXPECT_GE(gfxtest::InkBox(right).right, 180 - 0.15 * cell.em);
}

TEST(Text, NegativeHeightIsTheEm) {
  RasterCanvas a(100, 60), b(100, 60);
  auto face = FontResolver::Instance().resolve(u"DejaVu Sans", false, false);
  ASSERT_TRUE(face);
  Cell cell = CellOf(*face, 40);
  a.setFont(DejaVu(40));
  b.setFont(DejaVu(-static_cast<int>(std::lround(cell.em))));
  a.setBrush(BrushDesc{clWhite, bsClear, nullptr});
  b.setBrush(BrushDesc{clWhite, bsClear, nullptr});
  a.textOut(5, 5, u"H");
  b.textOut(5, 5, u"H");
  EXPECT_NEAR(gfxtest::InkBox(a).height(), gfxtest::InkBox(b).height(), 1);
}

TEST(Text, EscapementTurnsTheBaselineCounterClockwise) {
  const int x = 60, y = 150;
  RasterCanvas flat(200, 200), up(200, 200);
  FontDesc f = DejaVu(30);
  flat.setFont(f);
  f.escapement = 900;
  up.setFont(f);
  for (RasterCanvas* c : {&flat, &up}) {
    c->setBrush(BrushDesc{clWhite, bsClear, nullptr});
    c->textOut(x, y, u"Hello");
  }
  Rect a = gfxtest::InkBox(flat), b = gfxtest::InkBox(up);
  // Turned a quarter: the text runs upwards from the origin, its cell to the right of the origin.
  EXPECT_NEAR(b.height(), a.width(), 2);
  EXPECT_NEAR(b.width(), a.height(), 2);
  EXPECT_LE(b.bottom, y + 1);
  EXPECT_GE(b.left, x);
  EXPECT_LE(b.right, x + 30);
  // 45 degrees: the text rises to the right of the origin.
  RasterCanvas slant(200, 200);
  f.escapement = 450;
  slant.setFont(f);
  slant.setBrush(BrushDesc{clWhite, bsClear, nullptr});
  slant.setTextAlign(TA_BASELINE);
  slant.textOut(x, y, u"Hello");
  Rect c = gfxtest::InkBox(slant);
  EXPECT_LT(c.top, y - 40);
  EXPECT_GT(c.right, x + 40);
  EXPECT_GT((c.left + c.right) / 2, x + 10);
  EXPECT_LT((c.top + c.bottom) / 2, y - 10);
  EXPECT_LE(c.bottom, y + 3);
}

// The two shapes a font gives its glyphs besides the turn: an oblique angle leans them along the baseline (forward
// when positive) and leaves the baseline where it is; a mirrored font flips them about the baseline whatever the
// vertical alignment, and with the escapement turned half round it writes the text backward, upright.
TEST(Text, ObliqueLeansAndMirroredFlipsAboutTheBaseline) {
  auto face = FontResolver::Instance().resolve(u"DejaVu Sans", false, false);
  ASSERT_TRUE(face);
  const int cellHeight = 40, x = 100, baseline = 100;
  const Cell cell = CellOf(*face, cellHeight);
  const int ascent = static_cast<int>(cell.ascent), descent = cellHeight - ascent;
  // "HIH" at the reference point that puts its baseline on row 100 for the alignment.
  const auto draw = [&](int oblique, bool mirrored, int escapement, unsigned valign) {
    auto canvas = std::make_unique<RasterCanvas>(300, 200);
    FontDesc f = DejaVu(cellHeight);
    f.oblique = oblique;
    f.mirrored = mirrored;
    f.escapement = escapement;
    canvas->setFont(f);
    canvas->setBrush(BrushDesc{clWhite, bsClear, nullptr});
    canvas->setTextAlign(TA_LEFT | valign);
    // Turned half round, the baseline below the reference point lies above it.
    const int below = valign == TA_TOP ? ascent : valign == TA_BOTTOM ? -descent : 0;
    canvas->textOut(x, baseline - (escapement == 1800 ? -below : below), u"HIH");
    return canvas;
  };
  // The first inked column of a row.
  const auto firstInk = [](const RasterCanvas& c, int row) {
    for (int col = 0; col < c.width(); ++col)
      if (c.pixel(col, row) != clWhite) return col;
    return -1;
  };
  const auto upright = draw(0, false, 0, TA_BASELINE);
  const Rect plain = gfxtest::InkBox(*upright);
  ASSERT_FALSE(plain.isEmpty());
  EXPECT_NEAR(plain.bottom, baseline, 1);

  // Leaning: the stems' left edge moves by the tangent of the angle across the glyphs' height, the baseline stays.
  for (const int oblique : {200, -200, 350}) {
    SCOPED_TRACE("oblique " + std::to_string(oblique));
    const auto leaned = draw(oblique, false, 0, TA_BASELINE);
    const Rect box = gfxtest::InkBox(*leaned);
    EXPECT_NEAR(box.bottom, plain.bottom, 1);
    EXPECT_NEAR(box.top, plain.top, 1);
    const int top = box.top + 2, bottom = box.bottom - 3;
    const double shift = firstInk(*leaned, top) - firstInk(*leaned, bottom);
    EXPECT_NEAR(shift, std::tan(oblique / 10.0 * M_PI / 180) * (bottom - top), 2.5);
  }

  // Mirrored: every inked pixel of the upright text has its reflection about the baseline inked, at each alignment.
  for (const unsigned valign : {TA_BASELINE, TA_TOP, TA_BOTTOM}) {
    SCOPED_TRACE("alignment " + std::to_string(valign));
    const auto flipped = draw(0, true, 0, valign);
    const Rect box = gfxtest::InkBox(*flipped);
    EXPECT_NEAR(box.top, baseline, 1);
    EXPECT_NEAR(box.bottom, 2 * baseline - plain.top, 1);
    EXPECT_NEAR(box.left, plain.left, 1);
    EXPECT_NEAR(box.right, plain.right, 1);
    int missing = 0, ink = 0;
    for (int row = plain.top; row < plain.bottom; ++row)
      for (int col = plain.left; col < plain.right; ++col) {
        if (upright->pixel(col, row) == clWhite) continue;
        ++ink;
        const int mirrorRow = 2 * baseline - 1 - row;
        bool near = false;
        for (int dy = -1; dy <= 1 && !near; ++dy)
          for (int dx = -1; dx <= 1 && !near; ++dx) near = flipped->pixel(col + dx, mirrorRow + dy) != clWhite;
        missing += near ? 0 : 1;
      }
    EXPECT_GT(ink, 200);
    EXPECT_LE(missing, ink / 50);
  }

  // Mirrored and turned half round: upright above the baseline, running back to the left of the reference point.
  for (const unsigned valign : {TA_BASELINE, TA_TOP}) {
    SCOPED_TRACE("backward, alignment " + std::to_string(valign));
    const Rect box = gfxtest::InkBox(*draw(0, true, 1800, valign));
    EXPECT_NEAR(box.top, plain.top, 1);
    EXPECT_NEAR(box.bottom, plain.bottom, 1);
    EXPECT_NEAR(box.right, 2 * x - plain.left, 1);
    EXPECT_NEAR(box.left, 2 * x - plain.right, 1);
  }
}

TEST(Text, BackgroundIsFilledOnlyWithASolidBrush) {
  RasterCanvas opaque(120, 50), clear(120, 50), hatched(120, 50);
  opaque.setBrush(BrushDesc{RGB(0, 255, 0), bsSolid, nullptr});
  clear.setBrush(BrushDesc{RGB(0, 255, 0), bsClear, nullptr});
  hatched.setBrush(BrushDesc{RGB(0, 255, 0), bsCross, nullptr});
  for (RasterCanvas* c : {&opaque, &clear, &hatched}) {
    c->setFont(DejaVu(30));
    c->textOut(10, 10, u"ii");
  }
  EXPECT_GT(gfxtest::CountColor(opaque, RGB(0, 255, 0)), 200);
  EXPECT_EQ(gfxtest::CountColor(clear, RGB(0, 255, 0)), 0);
  EXPECT_EQ(gfxtest::CountColor(hatched, RGB(0, 255, 0)), 0);
  // The filled cell is the text's advance wide and its cell high.
  Rect fill = gfxtest::BoxWhere(opaque, [](TColor c) { return c == RGB(0, 255, 0); });
  EXPECT_EQ(fill.top, 10);
  EXPECT_EQ(fill.bottom, 40);
  EXPECT_EQ(fill.left, 10);
}

TEST(Text, ExtTextOutTakesAdvancesClipsAndFillsItsRectangle) {
  RasterCanvas canvas(200, 60);
  canvas.setFont(DejaVu(30));
  canvas.setBrush(BrushDesc{clWhite, bsClear, nullptr});
  std::vector<int> dx{60, 60};
  canvas.extTextOut(10, 10, 0, nullptr, u"II", dx);
  // Two narrow strokes 60 pixels apart.
  Rect first = gfxtest::InkBox(canvas);
  int secondLeft = -1;
  for (int xx = first.left + 20; xx < 200 && secondLeft < 0; ++xx)
    for (int yy = 0; yy < 60; ++yy)
      if (canvas.pixel(xx, yy) != clWhite) {
        secondLeft = xx;
        break;
      }
  int firstLeft = -1;
  for (int xx = 0; xx < 200 && firstLeft < 0; ++xx)
    for (int yy = 0; yy < 60; ++yy)
      if (canvas.pixel(xx, yy) != clWhite) {
        firstLeft = xx;
        break;
      }
  EXPECT_EQ(secondLeft - firstLeft, 60);

  RasterCanvas clipped(200, 60);
  clipped.setFont(DejaVu(30));
  clipped.setBrush(BrushDesc{RGB(255, 255, 0), bsSolid, nullptr});
  Rect r{10, 10, 30, 30};
  clipped.extTextOut(10, 10, ETO_CLIPPED | ETO_OPAQUE, &r, u"WWWW");
  Rect ink = gfxtest::InkBox(clipped);
  EXPECT_EQ(ink, r) << "filled with the brush colour and nothing outside";
}

TEST(Text, AverageWidthStretchesHorizontally) {
  RasterCanvas normal(300, 60), wide(300, 60);
  auto face = FontResolver::Instance().resolve(u"DejaVu Sans", false, false);
  ASSERT_TRUE(face);
  Cell cell = CellOf(*face, 30);
  int avg = static_cast<int>(std::lround(face->metrics().avgCharWidth * cell.em / face->metrics().unitsPerEm));
  FontDesc f = DejaVu(30);
  normal.setFont(f);
  f.width = 2 * avg;
  wide.setFont(f);
  for (RasterCanvas* c : {&normal, &wide}) {
    c->setBrush(BrushDesc{clWhite, bsClear, nullptr});
    c->textOut(5, 5, u"Hello");
  }
  double ratio = double(gfxtest::InkBox(wide).width()) / gfxtest::InkBox(normal).width();
  EXPECT_NEAR(ratio, 2.0, 0.15);
  EXPECT_NEAR(gfxtest::InkBox(wide).height(), gfxtest::InkBox(normal).height(), 1);
}

TEST(Text, SizeInPointsFollowsPixelsPerInch) {
  FontDesc f;
  f.setSize(12);
  EXPECT_EQ(f.height, -16);
  EXPECT_EQ(f.size(), 12);
  f.pixelsPerInch = 144;
  f.setSize(10);
  EXPECT_EQ(f.height, -20);
  f.height = 20;  // a cell height reads as a negative size
  EXPECT_EQ(f.size(), -10);
}

TEST(Text, HugeSizesDrawAsScaledOutlinesAndLeaveTheFaceUsable) {
  // Past the largest glyph size the text is drawn from outlines scaled up: 'H' grows in proportion.
  auto inkOfH = [](int em) {
    RasterCanvas c(1300, 1300);
    FontDesc f = DejaVu(-em);
    c.setFont(f);
    c.setBrush(BrushDesc{clWhite, bsClear, nullptr});
    c.textOut(10, 10, u"H");
    return gfxtest::InkBox(c);
  };
  Rect glyphs = inkOfH(1000), outlines = inkOfH(1200);
  ASSERT_FALSE(glyphs.isEmpty());
  ASSERT_FALSE(outlines.isEmpty());
  EXPECT_NEAR(double(outlines.height()) / glyphs.height(), 1.2, 0.02);
  EXPECT_NEAR(double(outlines.width()) / glyphs.width(), 1.2, 0.03);
  // Absurd sizes draw what they can and the face keeps working for everyone afterwards.
  RasterCanvas huge(50, 50);
  for (int h : {100000, 2000000000, -2000000000}) {
    huge.setFont(DejaVu(h));
    huge.textOut(-100, -100, u"Hello");
  }
  RasterCanvas small(100, 40);
  small.setFont(DejaVu(20));
  small.setBrush(BrushDesc{clWhite, bsClear, nullptr});
  small.textOut(5, 5, u"Hello");
  EXPECT_FALSE(gfxtest::InkBox(small).isEmpty());
  huge.setBrush(BrushDesc{RGB(0, 0, 255), bsSolid, nullptr});
  huge.fillRect({0, 0, 2, 2});
  EXPECT_EQ(huge.pixel(1, 1), RGB(0, 0, 255)) << "the canvas still draws";
}
