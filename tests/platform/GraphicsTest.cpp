/*
 * Draws through Graphics onto a RasterCanvas in memory and reads single pixels back to check
 * brushes, gradients, paths and images. Graphics works on the canvas it is given, so a clip or a
 * background set on the canvas counts for what is drawn, and initParams is called before the first
 * drawing. Colours are compared with a tolerance where blending or interpolation rounds, and
 * exactly where a solid colour is expected. The last test checks the matrix arithmetic alone,
 * without a canvas.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "GfxTestUtil.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Graphics.h"

using namespace gfx;

namespace {

// Red for 0, green for 1, blue for any other value.
int Channel(TColor c, int which) { return which == 0 ? GetRValue(c) : which == 1 ? GetGValue(c) : GetBValue(c); }

}  // namespace

TEST(Graphics, SolidBrushBlendsUnderTheCanvasClip) {
  RasterCanvas canvas(20, 20);
  canvas.setClip(Region(Rect{0, 0, 10, 20}));
  Graphics g(canvas);
  g.initParams();
  EXPECT_EQ(g.pageUnit(), UnitPixel);
  EXPECT_EQ(g.fillRectangle(SolidBrush{MakeARGB(128, 0, 0, 0)}, GpRect{0, 0, 20, 20}), Ok);
  // Black at alpha 128 leaves 255 * (1 - 128 / 255) = 127 of the white below.
  EXPECT_NEAR(GetRValue(canvas.pixel(5, 5)), 127, 2) << "half of black over white";
  EXPECT_EQ(canvas.pixel(15, 5), clWhite) << "outside the clip";
  EXPECT_EQ(g.fillRectangle(SolidBrush{MakeARGB(255, 255, 0, 0)}, GpRect{2, 2, 3, 3}), Ok);
  // GpRect holds a position and a size, Rect holds edges with right and bottom exclusive: 2 + 3
  // gives 5.
  EXPECT_EQ(gfxtest::BoxWhere(canvas, [](TColor c) { return c == RGB(255, 0, 0); }), (Rect{2, 2, 5, 5}));
}

TEST(Graphics, LinearGradientsWithBlendAndRotation) {
  RasterCanvas canvas(101, 10);
  Graphics g(canvas);
  g.initParams();
  // With an odd width of 101 pixel 50 lies exactly in the middle: 50.5 / 101 = 0.5, about 128 of
  // 255.
  LinearGradientBrush plain(GpRect{0, 0, 101, 10}, 0xFF000000, 0xFFFF0000, LinearGradientModeHorizontal);
  g.fillRectangle(plain, GpRect{0, 0, 101, 10});
  EXPECT_LE(GetRValue(canvas.pixel(0, 5)), 3u);
  EXPECT_GE(GetRValue(canvas.pixel(100, 5)), 250u);
  EXPECT_NEAR(GetRValue(canvas.pixel(50, 5)), 128, 4);

  // The cylinder blend: colour 2 in the middle, colour 1 at both ends.
  LinearGradientBrush cyl(GpRect{0, 0, 101, 10}, 0xFF000000, 0xFFFF0000, LinearGradientModeHorizontal);
  // A factor is the share of colour 2 at its position, so 0, 1, 0 rises to full red at one half
  // and falls back to black.
  const float factors[] = {0, 1, 0}, positions[] = {0, 0.5f, 1};
  EXPECT_EQ(cyl.setBlend(factors, positions, 3), Ok);
  g.fillRectangle(cyl, GpRect{0, 0, 101, 10});
  EXPECT_LE(GetRValue(canvas.pixel(1, 5)), 10u);
  EXPECT_GE(GetRValue(canvas.pixel(50, 5)), 245u);
  EXPECT_LE(GetRValue(canvas.pixel(99, 5)), 10u);
  EXPECT_EQ(cyl.setInterpolationColors(nullptr, nullptr, 0), InvalidParameter);

  // Rotated a quarter about the centre: the gradient runs down instead of across.
  RasterCanvas square(100, 100);
  Graphics gs(square);
  gs.initParams();
  LinearGradientBrush rot(GpRect{0, 0, 100, 100}, 0xFF000000, 0xFF0000FF, LinearGradientModeHorizontal);
  Matrix m;
  m.rotateAt(90, PointF{50, 50}, MatrixOrderPrepend);
  rot.multiplyTransform(m, MatrixOrderPrepend);
  gs.fillRectangle(rot, GpRect{0, 0, 100, 100});
  // Along a row the colour now stays the same, down a column it changes by nearly the whole range.
  // The difference is taken as an absolute value, so either direction passes.
  EXPECT_NEAR(Channel(square.pixel(10, 50), 2), Channel(square.pixel(90, 50), 2), 4);
  EXPECT_GT(std::abs(Channel(square.pixel(50, 5), 2) - Channel(square.pixel(50, 95), 2)), 200);

  // An angle, not scalable: 90 degrees runs top to bottom.
  RasterCanvas angled(50, 50);
  Graphics ga(angled);
  ga.initParams();
  LinearGradientBrush down(GpRect{0, 0, 50, 50}, 0xFF000000, 0xFF00FF00, 90, false);
  ga.fillRectangle(down, GpRect{0, 0, 50, 50});
  // Row 1 has its centre at 1.5 / 50 of the way, about 8 of 255; row 48 at 48.5 / 50, about 247.
  EXPECT_LT(GetGValue(angled.pixel(25, 1)), 15u);
  EXPECT_GT(GetGValue(angled.pixel(25, 48)), 240u);
}

TEST(Graphics, PathGradientFromCentreToOutline) {
  RasterCanvas canvas(100, 100);
  Graphics g(canvas);
  g.initParams();
  GraphicsPath path(fmWinding);
  path.addEllipse(GpRect{0, 0, 100, 100});
  // One start point and four Bezier curves of three further points each: 1 + 4 * 3 = 13.
  EXPECT_EQ(path.pointCount(), 13);
  PathGradientBrush brush(path);
  brush.setCenterColor(0xFFFF0000);
  ARGB surround[] = {0xFF0000FF};
  int count = 1;
  EXPECT_EQ(brush.setSurroundColors(surround, &count), Ok);
  // Fourteen colours are one more than the path has points, so the call is refused and the count
  // is left as it was.
  ARGB many[14] = {};
  int tooMany = 14;
  EXPECT_EQ(brush.setSurroundColors(many, &tooMany), InvalidParameter);
  EXPECT_EQ(tooMany, 14);
  g.fillPath(brush, path);
  EXPECT_GT(GetRValue(canvas.pixel(50, 50)), 240u);
  EXPECT_GT(GetBValue(canvas.pixel(50, 2)), 200u);
  EXPECT_EQ(canvas.pixel(2, 2), clWhite) << "outside the ellipse";
  // A centre point moved to the left moves the centre colour with it.
  RasterCanvas off(100, 100);
  Graphics go(off);
  go.initParams();
  PathGradientBrush b2(path);
  b2.setCenterColor(0xFFFF0000);
  b2.setSurroundColors(surround, &count);
  b2.setCenterPoint(PointF{25, 50});
  go.fillPath(b2, path);
  // With the centre still at (50, 50) this pixel would lie halfway to the outline and be only
  // about half red.
  EXPECT_GT(GetRValue(off.pixel(25, 50)), 240u);
  // From the centre at x = 25 to the outline at x = 100, x = 75 is two thirds of the way, which
  // leaves about 85 of red.
  EXPECT_LT(GetRValue(off.pixel(75, 50)), 140u);
}

TEST(Graphics, DrawImageOntoAParallelogramWithAColourKey) {
  Bitmap bmp(2, 2);
  bmp.setPixel(0, 0, RGB(255, 0, 0));
  bmp.setPixel(1, 0, RGB(0, 255, 0));
  bmp.setPixel(0, 1, RGB(0, 0, 255));
  bmp.setPixel(1, 1, clWhite);
  RasterCanvas canvas(40, 40);
  // A grey ground tells a keyed-out white pixel from one that was painted, which a white canvas
  // could not.
  canvas.setBrush(BrushDesc{RGB(128, 128, 128), bsSolid, nullptr});
  canvas.fillRect({0, 0, 40, 40});
  Graphics g(canvas);
  g.initParams();
  // A quarter turn: upper-left at (30, 0), upper-right at (30, 20), lower-left at (10, 0).
  Point dest[3] = {{30, 0}, {30, 20}, {10, 0}};
  ImageAttributes keyWhite;
  // Both ends of the key range are opaque white, so only that colour is left out.
  keyWhite.setColorKey(0xFFFFFFFF, 0xFFFFFFFF, ColorAdjustTypeBitmap);
  // The source's x axis runs down 20 pixels and its y axis runs left 20, so each source pixel
  // covers a 10 x 10 block. Source (0, 0) fills x 20 to 30 and y 0 to 10, and the checks read the
  // block centres.
  EXPECT_EQ(g.drawImage(&bmp, dest, 3, 0, 0, 2, 2, UnitPixel, &keyWhite), Ok);
  EXPECT_EQ(canvas.pixel(25, 5), RGB(255, 0, 0));    // source (0, 0)
  EXPECT_EQ(canvas.pixel(25, 15), RGB(0, 255, 0));   // source (1, 0)
  EXPECT_EQ(canvas.pixel(15, 5), RGB(0, 0, 255));    // source (0, 1)
  EXPECT_EQ(canvas.pixel(15, 15), RGB(128, 128, 128)) << "white keyed out";
  EXPECT_EQ(canvas.pixel(35, 5), RGB(128, 128, 128));

  // Argument checks answer a status and record it once.
  Point five[5] = {};
  EXPECT_EQ(g.drawImage(&bmp, five, 5), InvalidParameter);
  EXPECT_EQ(g.statusOfFunction(), InvalidParameter);
  // Reading the status resets it, so this second read must follow the first with no failing call
  // between them.
  EXPECT_EQ(g.statusOfFunction(), Ok);
  // Four points get a status of their own, unlike five, which are plainly invalid.
  EXPECT_EQ(g.drawImage(&bmp, five, 4), NotImplemented);
  EXPECT_EQ(g.drawImage(nullptr, dest, 3), InvalidParameter);
  Point flat[3] = {{0, 0}, {10, 0}, {20, 0}};
  EXPECT_EQ(g.drawImage(&bmp, flat, 3), Ok) << "a parallelogram without area draws nothing";
}

TEST(Graphics, MatrixRotateAtKeepsTheCentre) {
  Matrix m;
  m.rotateAt(90, PointF{10, 10}, MatrixOrderPrepend);
  PointF c = m.transform({10, 10});
  EXPECT_NEAR(c.x, 10, 1e-9);
  EXPECT_NEAR(c.y, 10, 1e-9);
  // The offset (10, 0) from the centre turns into (0, 10), and y grows downwards, hence (10, 20).
  PointF p = m.transform({20, 10});
  EXPECT_NEAR(p.x, 10, 1e-9);
  EXPECT_NEAR(p.y, 20, 1e-9) << "clockwise on the screen";
  Matrix inv = m;
  // invert changes the matrix in place, so it works on a copy; the test stops here when it fails,
  // as the way back would mean nothing.
  ASSERT_TRUE(inv.invert());
  PointF back = inv.transform(p);
  EXPECT_NEAR(back.x, 20, 1e-9);
  EXPECT_NEAR(back.y, 10, 1e-9);
}
