// The GDI+ objects: helpers, statuses that callers branch on, and pixels of gradients and keyed images.
#include <gtest/gtest.h>

#include "foundation/GDIPLUS.h"
#include "platform/gfx/RasterCanvas.h"
#include "platform/gfx/RasterGraphic.h"

namespace gdiplus_test {

using gfx::RGB;
using gfx::TColor;

// The background differs from the colours drawn in these tests, so a pixel still holding it was
// not painted.
const TColor GpGreen = RGB(0, 160, 0);

// A canvas of w x h, green.
struct GpCanvas : gfx::RasterCanvas {
  GpCanvas(int w, int h) : gfx::RasterCanvas(w, h) {
    setBrush(gfx::BrushDesc{GpGreen, gfx::bsSolid, nullptr});
    fillRect({0, 0, w, h});
  }
};

// Each channel within `tolerance` of the colour's.
::testing::AssertionResult GpNear(TColor got, TColor want, int tolerance = 3) {
  // The shifts pick out the three colour bytes and leave the top byte out of the comparison. The
  // parts are cast to int because an unsigned difference would wrap instead of going negative.
  for (int shift : {0, 8, 16}) {
    const int a = static_cast<int>((got >> shift) & 0xFF), b = static_cast<int>((want >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance)
      return ::testing::AssertionFailure() << std::hex << "got 0x" << got << ", want 0x" << want;
  }
  return ::testing::AssertionSuccess();
}

TEST(GDIPLUS, Helpers) {
  EXPECT_EQ(PackARGB(255, 1, 2, 3), 0xFF010203u);
  // 256 + 255 = 511 leaves 255 and -255 leaves 1, so the result equals that of the line before.
  EXPECT_EQ(PackARGB(256 + 255, -255, 2, 3), 0xFF010203u) << "each part modulo 256";
  // A colour reference keeps red in its lowest byte, so 0x00030201 is red 1, green 2, blue 3. The
  // conversion swaps red and blue and sets alpha to 255.
  EXPECT_EQ(ColorRefToGDIPlusColor(0x00030201), 0xFF010203u);
  // The four numbers are edges, not a size: 110 - 10 = 100 wide and 70 - 20 = 50 high, with the
  // centre at 10 + 50 and 20 + 25.
  const TkvGRect box = GRectFromBox(10, 20, 110, 70);
  EXPECT_EQ(box.width, 100);
  EXPECT_EQ(box.height, 50);
  EXPECT_EQ(GRectCenter(box), (TkvGPoint{60, 45}));
  // -3 / 2 gives -1 and 5 / 2 gives 2; rounding down would give -2 for the first.
  EXPECT_EQ(GRectCenter(MakeGRect(0, 0, -3, 5)), (TkvGPoint{-1, 2})) << "halves rounded towards zero";
  EXPECT_EQ(GPointToPointF({3, -4}), (TkvGPointF{3.0, -4.0}));
}

TEST(GDIPLUS, StatusesAreRecordedAndAnsweredOnce) {
  GpCanvas canvas(10, 10);
  TkvGDIPlusGraphics g(canvas);
  EXPECT_EQ(g.GetStatusOfFunction(), gfx::Ok);
  EXPECT_EQ(g.GetPageUnit(), gfx::UnitPixel);
  EXPECT_EQ(g.GetSrcUnit(), 2);
  // A refused unit leaves the previous one in force, which the source unit below confirms.
  EXPECT_EQ(g.SetPageUnit(gfx::UnitWorld), gfx::NotImplemented);
  EXPECT_EQ(g.GetSrcUnit(), 2) << "the unit last set successfully";

  gfx::Bitmap pixels(2, 2);
  pixels.fill(RGB(255, 0, 0));
  TkvGDIPlusBitmap image(pixels);
  // Five points fit none of the accepted shapes; the parallelogram drawn further down in this file
  // uses three.
  const TkvGPoint five[5] = {{0, 0}, {5, 0}, {0, 5}, {5, 5}, {1, 1}};
  EXPECT_EQ(g.DrawImage(&image, five, 5), gfx::InvalidParameter);
  EXPECT_EQ(g.DrawImage(&image, five, 5, 0, 0, 2, 2), gfx::InvalidParameter);
  EXPECT_EQ(g.DrawImage(&image, nullptr, 3), gfx::InvalidParameter);
  EXPECT_EQ(g.DrawImage(nullptr, five, 3), gfx::InvalidParameter);
  EXPECT_EQ(canvas.pixel(1, 1), GpGreen) << "nothing drawn";
  EXPECT_EQ(g.DrawLine(TkvGDIPlusPen(0xFF000000u), 0, 9, 9, 9), gfx::Ok);
  // The answer comes from the refused DrawImage calls, not from the earlier NotImplemented.
  // Reading it also resets it, so the second read gives Ok.
  EXPECT_EQ(g.GetStatusOfFunction(), gfx::InvalidParameter) << "the failure survives later successes";
  EXPECT_EQ(g.GetStatusOfFunction(), gfx::Ok);

  // Surround colours: no more than the path has points.
  TkvGDIPlusGraphicsPath path;
  path.AddEllipse(0, 0, 10, 10);
  TkvGDIPlusPathGradientBrush brush(path);
  // An ellipse is held as four Bezier curves: one start point and three more for each curve, 1 + 4
  // * 3 = 13. The 14 colours below are therefore one too many.
  ASSERT_EQ(brush.GetPointCount(), 13);
  std::vector<gfx::ARGB> colors(14, 0xFF0000FFu);
  int count = 14;
  EXPECT_EQ(brush.SetSurroundColors(colors.data(), count), gfx::InvalidParameter);
  // A refused call leaves the caller's count as it was.
  EXPECT_EQ(count, 14);
  count = 0;
  EXPECT_EQ(brush.SetSurroundColors(colors.data(), count), gfx::InvalidParameter);
  count = 1;
  EXPECT_EQ(brush.SetSurroundColors(nullptr, count), gfx::InvalidParameter);
  EXPECT_EQ(brush.SetSurroundColors(colors.data(), count), gfx::Ok);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(brush.SetInterpolationColors(colors.data(), nullptr, 0), gfx::InvalidParameter);
  // Brushes record a failure in the same way as the graphics object: the Ok of the accepted
  // surround colours does not hide it, and one read clears it.
  EXPECT_EQ(brush.GetStatusOfFunction(), gfx::InvalidParameter);
  EXPECT_EQ(brush.GetStatusOfFunction(), gfx::Ok);

  TkvGDIPlusLinearGradientBrush linear(TkvGPoint{0, 0}, TkvGPoint{10, 0}, 0xFF000000u, 0xFFFFFFFFu);
  const float positions[2] = {0, 1};
  EXPECT_EQ(linear.SetInterpolationColors(colors.data(), positions, 0), gfx::InvalidParameter);
  EXPECT_EQ(linear.SetInterpolationColors(colors.data(), positions, 2), gfx::Ok);
  // The successful second call has not erased the failure of the first.
  EXPECT_EQ(linear.GetStatusOfFunction(), gfx::InvalidParameter);
}

TEST(GDIPLUS, LinearGradientPixels) {
  const gfx::ARGB red = 0xFFFF0000u, blue = 0xFF0000FFu;
  // Left to right.
  GpCanvas h(100, 10);
  {
    // The graphics object and its brush live in an inner block, so they are gone before the pixels
    // are read.
    TkvGDIPlusGraphics g(h);
    g.InitParams();
    TkvGDIPlusLinearGradientBrush brush(MakeGRect(0, 0, 100, 10), red, blue, gfx::LinearGradientModeHorizontal);
    EXPECT_EQ(g.FillRectangle(brush, MakeGRect(0, 0, 100, 10)), gfx::Ok);
  }
  EXPECT_TRUE(GpNear(h.pixel(0, 5), RGB(255, 0, 0)));
  // Halfway along, red and blue each stand at about 255 / 2 = 127; the tolerance absorbs the
  // rounding and the half-pixel offset.
  EXPECT_TRUE(GpNear(h.pixel(50, 5), RGB(127, 0, 127)));
  EXPECT_TRUE(GpNear(h.pixel(99, 5), RGB(0, 0, 255)));

  // Turned a quarter about the centre: top to bottom, the same across each row; so is the 90-degree brush.
  GpCanvas turned(100, 100), angled(100, 100);
  {
    TkvGDIPlusGraphics g(turned);
    g.InitParams();
    TkvGDIPlusLinearGradientBrush brush(TkvGPoint{0, 0}, TkvGPoint{100, 0}, red, blue);
    TkvGDIPlusMatrix m(1, 0, 0, 1, 0, 0);
    // The matrix starts as the identity. Turning (0, 0) about (50, 50) gives (100, 0), and (100,
    // 0) gives (100, 100), so the gradient line now runs down the canvas from red to blue.
    m.RotateAt(90, TkvGPointF{50, 50}, gfx::MatrixOrderAppend);
    brush.MultiplyTransform(m, gfx::MatrixOrderAppend);
    g.FillRectangle(brush, 0, 0, 100, 100);
    TkvGDIPlusGraphics ga(angled);
    ga.InitParams();
    TkvGDIPlusLinearGradientBrush at90(MakeGRect(0, 0, 100, 100), red, blue, 90.0f, false);
    ga.FillRectangle(at90, 0, 0, 100, 100);
  }
  for (GpCanvas* c : {&turned, &angled}) {
    EXPECT_TRUE(GpNear(c->pixel(50, 0), RGB(255, 0, 0)));
    EXPECT_TRUE(GpNear(c->pixel(50, 99), RGB(0, 0, 255)));
    // Two pixels far apart in one row must agree, which would fail if the gradient still had a
    // horizontal part.
    EXPECT_TRUE(GpNear(c->pixel(3, 40), c->pixel(96, 40), 1));
  }
  // Blend factors: all the way to the second colour by the middle.
  GpCanvas blended(100, 4);
  {
    TkvGDIPlusGraphics g(blended);
    g.InitParams();
    TkvGDIPlusLinearGradientBrush brush(MakeGRect(0, 0, 100, 4), red, blue, gfx::LinearGradientModeHorizontal);
    // The factor climbs from 0 to 1 over the first half and stays there. At x = 25 it is 0.5, an
    // even mix; at x = 75 it is 1, pure blue. Without the factors, those pixels would be a quarter
    // and three quarters of the way.
    const float factors[3] = {0, 1, 1}, positions[3] = {0, 0.5f, 1};
    EXPECT_EQ(brush.SetBlend(factors, positions, 3), gfx::Ok);
    g.FillRectangle(brush, 0, 0, 100, 4);
  }
  EXPECT_TRUE(GpNear(blended.pixel(75, 2), RGB(0, 0, 255)));
  EXPECT_TRUE(GpNear(blended.pixel(25, 2), RGB(127, 0, 127)));
}

TEST(GDIPLUS, EllipticGradientPixels) {
  GpCanvas c(100, 60);
  {
    TkvGDIPlusGraphics g(c);
    g.InitParams();
    TkvGDIPlusGraphicsPath path(gfx::fmAlternate);
    path.StartFigure();
    path.AddEllipse(MakeGRect(0, 0, 100, 60));
    TkvGDIPlusPathGradientBrush brush(path);
    brush.SetCenterColor(0xFFFFFFFFu);
    gfx::ARGB surround = 0xFF000000u;
    // A single surround colour serves for the whole outline.
    int count = 1;
    brush.SetSurroundColors(&surround, count);
    EXPECT_EQ(g.FillPath(brush, path), gfx::Ok);
  }
  EXPECT_GT(gfx::GetRValue(c.pixel(50, 30)), 245u) << "the centre colour at the centre";
  // On the middle row the outline is at x = 0 and the centre at x = 50, so x = 2 is about 4
  // percent of the way and red is near 10.
  EXPECT_LT(gfx::GetRValue(c.pixel(2, 30)), 40u) << "the surround colour at the outline";
  // x = 25 is half of the way from the outline to the centre, so about 127 is expected; the bounds
  // leave room on both sides.
  const unsigned halfway = gfx::GetRValue(c.pixel(25, 30));
  EXPECT_GT(halfway, 100u);
  EXPECT_LT(halfway, 155u);
  // (1, 1) lies inside the bounding box but outside the curve, so it tells a filled ellipse from a
  // filled rectangle.
  EXPECT_EQ(c.pixel(1, 1), GpGreen) << "outside the ellipse nothing changes";
}

TEST(GDIPLUS, KeyedImageOnAParallelogram) {
  // 4 x 4: the left half magenta (the key), the right half blue.
  const TColor magenta = RGB(255, 0, 255), blue = RGB(0, 0, 255);
  gfx::Bitmap pixels(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) pixels.setPixel(x, y, x < 2 ? magenta : blue);
  TkvGDIPlusBitmap image(pixels);
  // The fourth corner follows from these three. One source pixel to the right moves (30 - 10) / 4
  // = 5 across, and one down moves (0 - 10) / 4 = -2.5 across and 20 / 4 = 5 down.
  const TkvGPoint corners[3] = {{10, 0}, {30, 0}, {0, 20}};  // upper-left, upper-right, lower-left

  GpCanvas keyed(40, 24), plain(40, 24);
  {
    TkvGDIPlusGraphics g(keyed);
    g.InitParams();
    TkvGDIPlusImageAttributes attributes;
    // The lower and upper bounds of the key are the same colour, so exact magenta is dropped and
    // nothing else.
    attributes.SetColorKey(ColorRefToGDIPlusColor(magenta), ColorRefToGDIPlusColor(magenta),
                           gfx::ColorAdjustTypeBitmap);
    EXPECT_EQ(g.DrawImage(&image, corners, 3, 0, 0, 4, 4, &attributes), gfx::Ok);
    TkvGDIPlusGraphics gp(plain);
    gp.InitParams();
    EXPECT_EQ(gp.DrawImage(&image, corners, 3), gfx::Ok);
  }
  // Source (u, v) lands on (10 + 5u - 2.5v, 5v).
  EXPECT_EQ(keyed.pixel(25, 5), blue);
  // Row 5 is v = 1, so x = 12 gives u = (12 - 10 + 2.5) / 5 = 0.9, in the magenta half. For x =
  // 25, u is 3.5, in the blue half.
  EXPECT_EQ(keyed.pixel(12, 5), GpGreen) << "the key colour leaves the canvas as it was";
  EXPECT_EQ(plain.pixel(12, 5), magenta);
  EXPECT_EQ(plain.pixel(25, 5), blue);
  for (GpCanvas* c : {&keyed, &plain}) {
    // Here u = (35 - 10 + 2.5) / 5 = 5.5, beyond the image width of 4.
    EXPECT_EQ(c->pixel(35, 5), GpGreen) << "outside the parallelogram";
    EXPECT_EQ(c->pixel(2, 2), GpGreen);
  }

  // A source rectangle in pixels: the right column alone, stretched over a rectangle.
  GpCanvas part(8, 8);
  {
    TkvGDIPlusGraphics g(part);
    g.InitParams();
    // The numbers after the target are x, y, width and height in the source: column 3, one pixel
    // wide and four high, which is blue throughout.
    EXPECT_EQ(g.DrawImage(&image, MakeGRect(0, 0, 8, 8), 3, 0, 1, 4), gfx::Ok);
  }
  EXPECT_EQ(part.pixel(0, 0), blue);
  EXPECT_EQ(part.pixel(7, 7), blue);
}

TEST(GDIPLUS, ImagesFromStreamsHeadersAndMetafiles) {
  gfx::Bitmap pixels(3, 2);
  pixels.fill(RGB(10, 20, 30));
  std::vector<uint8_t> png = gfx::EncodePng(pixels);
  plat::TMemoryStream pngStream(png);
  TkvGDIPlusBitmap fromPng(pngStream);
  EXPECT_EQ(fromPng.GetStatusOfFunction(), gfx::Ok);
  ASSERT_TRUE(fromPng.NativeImage());
  EXPECT_EQ(fromPng.NativeImage()->pixel(2, 1), RGB(10, 20, 30));

  // Three ways to fail: plain text, a valid eight-byte PNG signature followed by junk, and an
  // empty stream. The explicit length 12 is the signature plus four dots.
  for (std::string bad : {std::string("not a picture"), std::string("\x89PNG\r\n\x1a\n....", 12), std::string()}) {
    plat::TMemoryStream s(std::vector<uint8_t>(bad.begin(), bad.end()));
    TkvGDIPlusBitmap b(s);
    EXPECT_EQ(b.GetStatusOfFunction(), gfx::InvalidParameter);
    EXPECT_FALSE(b.NativeImage());
  }

  // From a header and rows: the rows must hold what the header says.
  TkvBitmap dib;
  dib.SetPixelFormat(pf24bit);
  dib.setSize(5, 3);
  std::span<const uint8_t> rows(dib.RowData(), dib.ImageData().DataSize());
  TkvGDIPlusBitmap whole(*dib.Info(), rows);
  EXPECT_EQ(whole.GetStatusOfFunction(), gfx::Ok);
  ASSERT_TRUE(whole.NativeImage());
  EXPECT_EQ(whole.NativeImage()->width(), 5);
  // One byte less than the header calls for is enough for a refusal, and no partial image is made.
  TkvGDIPlusBitmap shortRows(*dib.Info(), rows.first(rows.size() - 1));
  EXPECT_EQ(shortRows.GetStatusOfFunction(), gfx::InvalidParameter);
  // The header is copied first, so the bad bit depth does not touch the bitmap's own header.
  TkvBitmapInfo badDepth = *dib.Info();
  badDepth.biBitCount = 7;
  EXPECT_EQ(TkvGDIPlusBitmap(badDepth, rows).GetStatusOfFunction(), gfx::InvalidParameter);

  // Larger than a surface: made, but drawing it answers OutOfMemory so that the caller draws tiles.
  TkvBitmap wide;
  // One bit per pixel keeps this very wide image small: 40000 / 8 = 5000 bytes a row.
  wide.SetPixelFormat(pf1bit);
  wide.setSize(40000, 2);
  TkvGDIPlusBitmap big(*wide.Info(), std::span<const uint8_t>(wide.RowData(), wide.ImageData().DataSize()));
  EXPECT_EQ(big.GetStatusOfFunction(), gfx::Ok);
  EXPECT_TRUE(big.IsOversized());
  GpCanvas canvas(10, 10);
  TkvGDIPlusGraphics g(canvas);
  const TkvGPoint corners[3] = {{0, 0}, {10, 0}, {0, 10}};
  EXPECT_EQ(g.DrawImage(&big, corners, 3, 0, 0, 40000, 2), gfx::OutOfMemory);
  EXPECT_EQ(g.DrawImage(&big, MakeGRect(0, 0, 10, 10)), gfx::OutOfMemory);

  // A metafile object can be constructed but reports NotImplemented, and drawing it is refused as
  // a bad argument rather than with OutOfMemory, so a caller does not start tiling.
  TkvGDIPlusMetaFile metafile(gfx::Metafile(10, 10));
  EXPECT_EQ(metafile.GetStatusOfFunction(), gfx::NotImplemented);
  EXPECT_EQ(g.DrawImage(&metafile, corners, 3), gfx::InvalidParameter);
}

}  // namespace gdiplus_test
