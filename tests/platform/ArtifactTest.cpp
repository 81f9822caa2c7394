// Draws every primitive of the canvas layer into one picture for a person to look at:
// build/test/artifacts/gfx_primitives.png.
#include <gtest/gtest.h>

#include "GfxTestUtil.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/TestSupport.h"

using namespace gfx;

namespace {

// The font, brush and text alignment stay set on the canvas afterwards. Each row therefore picks
// its own brush after its label, and the text of row 5 relies on the top left alignment set here.
void Label(Canvas& c, int x, int y, const char16_t* text) {
  FontDesc f;
  f.face = u"DejaVu Sans";
  f.height = 13;
  c.setFont(f);
  c.setBrush(BrushDesc{clWhite, bsClear, nullptr});
  c.setTextAlign(TA_TOP | TA_LEFT);
  c.textOut(x, y, text);
}

// Takes the canvas by its base class, so the same calls can paint pixels or be recorded. The test
// compares both results pixel by pixel, so the drawing must come out the same on each call.
void DrawAll(Canvas& c) {
  // Row 1: lines and pens.
  Label(c, 10, 5, u"polyline, dash, dot, wide, geometric");
  c.setPen(PenDesc{clBlack});
  c.polyline(std::vector<Point>{{10, 30}, {60, 30}, {60, 60}, {110, 45}});
  c.setPen(PenDesc{RGB(200, 0, 0), 1, psDash});
  c.polyline(std::vector<Point>{{10, 70}, {110, 70}});
  c.setPen(PenDesc{RGB(0, 0, 200), 1, psDot});
  c.polyline(std::vector<Point>{{10, 78}, {110, 78}});
  c.setPen(PenDesc{RGB(0, 140, 0), 7, psDash});
  c.polyline(std::vector<Point>{{130, 30}, {170, 75}, {210, 30}});
  c.setPen(GeometricPen(RGB(120, 0, 120), 9, PS_ENDCAP_FLAT | PS_JOIN_MITER));
  c.polyline(std::vector<Point>{{230, 75}, {260, 30}, {290, 75}});
  c.setPen(GeometricPen(RGB(0, 120, 120), 6, PS_ENDCAP_FLAT | PS_JOIN_BEVEL, psDash));
  c.polyline(std::vector<Point>{{310, 40}, {400, 40}, {400, 75}});

  // Row 2: shapes and fill modes.
  Label(c, 10, 95, u"rectangle, ellipse, arc, pentagram alternate / winding");
  c.setPen(PenDesc{clBlack});
  c.setBrush(BrushDesc{RGB(255, 220, 0), bsSolid, nullptr});
  c.rectangle({10, 115, 70, 165});
  c.ellipse({80, 115, 160, 165});
  c.setPen(PenDesc{RGB(200, 0, 0), 3});
  // The two points are the ends of the horizontal diameter through the centre (200, 140), so the
  // arc is half of the ellipse.
  c.arc({170, 115, 230, 165}, {230, 140}, {170, 140});
  c.setPen(PenDesc{clBlack});
  c.setBrush(BrushDesc{RGB(0, 150, 255), bsSolid, nullptr});
  std::vector<Point> star = gfxtest::Pentagram();
  // Halves the star and moves it into the row. The second copy is only shifted by 60, so the two
  // differ in nothing but the fill mode: alternate leaves the inner pentagon open, winding fills
  // it.
  for (Point& p : star) p = {p.x / 2 + 240, p.y / 2 + 115};
  c.setPolyFillMode(fmAlternate);
  c.polygon(star);
  for (Point& p : star) p.x += 60;
  c.setPolyFillMode(fmWinding);
  c.polygon(star);

  // Row 3: the six hatches.
  Label(c, 10, 175, u"hatches: horizontal, vertical, fdiagonal, bdiagonal, cross, diagcross");
  const BrushStyle hatches[] = {bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross};
  // The boxes are 55 wide and start every 65 pixels, from 10 to 65 for the first up to 335 to 390
  // for the last.
  for (int i = 0; i < 6; ++i) {
    c.setBrush(BrushDesc{RGB(0, 0, 160), hatches[i], nullptr});
    c.setPen(PenDesc{clBlack});
    c.rectangle({10 + i * 65, 195, 65 + i * 65, 245});
  }

  // Row 4: regions and clip.
  Label(c, 10, 255, u"XOR region as clip, fillRegion, gradient, invert");
  // The level is kept so that restore drops the clip again; otherwise the rest of the picture
  // would be cut to it.
  int level = c.save();
  // Two squares of 60 that overlap from (40, 305) to (70, 335): XOR leaves that part out, and the
  // larger fillRect below shows it as a hole.
  c.setClip(Region(Rect{10, 275, 70, 335}) ^ Region(Rect{40, 305, 100, 365}));
  c.setBrush(BrushDesc{RGB(0, 160, 0), bsCross, nullptr});
  c.fillRect({0, 270, 120, 370});
  c.restore(level);
  c.fillRegion(Region::FromPolygon(std::vector<Point>{{120, 365}, {160, 275}, {200, 365}}, fmAlternate),
               BrushDesc{RGB(220, 120, 0), bsSolid, nullptr});
  c.gradientFillRectV({210, 275, 260, 365}, RGB(255, 255, 255), RGB(0, 0, 128));
  c.setBrush(BrushDesc{RGB(50, 50, 50), bsSolid, nullptr});
  c.fillRect({270, 275, 330, 365});
  // Reaches 20 pixels past the right edge of the dark box, so the inversion shows on the box and
  // on the background beside it.
  c.invertRect({290, 295, 350, 345});

  // Row 5: text.
  Label(c, 420, 5, u"text: cell 30, escapement 0 / 30 / 90, opaque, dx");
  FontDesc f;
  f.face = u"DejaVu Sans";
  f.height = 30;
  c.setFont(f);
  c.setBrush(BrushDesc{clWhite, bsClear, nullptr});
  c.textOut(420, 25, u"Hello");
  // Escapement counts tenths of a degree: 300 is 30 degrees, and 900 below is 90.
  f.escapement = 300;
  f.color = RGB(200, 0, 0);
  c.setFont(f);
  c.textOut(520, 90, u"Hello");
  f.escapement = 900;
  f.color = RGB(0, 0, 200);
  c.setFont(f);
  c.textOut(640, 130, u"Hello");
  f.escapement = 0;
  f.color = clBlack;
  f.underline = true;
  f.bold = true;
  c.setFont(f);
  // A solid brush makes the text opaque: its cell is filled with this colour behind the glyphs.
  c.setBrush(BrushDesc{RGB(255, 255, 150), bsSolid, nullptr});
  c.textOut(420, 140, u"Bold");
  f.underline = false;
  f.bold = false;
  f.italic = true;
  c.setFont(f);
  // One advance for each of the five characters of the text below, which replaces the font's own
  // spacing.
  std::vector<int> dx{30, 30, 30, 30, 30};
  c.setBrush(BrushDesc{clWhite, bsClear, nullptr});
  c.extTextOut(420, 180, 0, nullptr, u"Wide!", dx);

  // Row 6: bitmaps and the GDI+ subset.
  Label(c, 420, 230, u"bitmap stretch, SRCAND, gradients, path gradient, rotated keyed image");
  Bitmap bmp(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) bmp.setPixel(x, y, (x + y) % 2 ? RGB(255, 0, 0) : clWhite);
  c.drawBitmap({420, 250, 480, 310}, bmp, {0, 0, 4, 4});
  c.setBrush(BrushDesc{RGB(0, 200, 200), bsSolid, nullptr});
  c.fillRect({490, 250, 550, 310});
  // AND works on each channel: red over (0, 200, 200) gives black, and white leaves the colour as
  // it was.
  c.drawBitmap({490, 250, 550, 310}, bmp, {0, 0, 4, 4}, SRCAND);
  Graphics g(c);
  g.initParams();
  LinearGradientBrush lin(GpRect{560, 250, 60, 60}, 0xFF0000FF, 0xFFFFFF00, 45, false);
  g.fillRectangle(lin, GpRect{560, 250, 60, 60});
  LinearGradientBrush cyl(GpRect{630, 250, 60, 60}, 0xFF000000, 0xFFFFFFFF, LinearGradientModeHorizontal);
  // The blend runs from the first colour to the second and back, so white lies in the middle
  // between two black edges, like light on a cylinder.
  const float factors[] = {0, 1, 0}, positions[] = {0, 0.5f, 1};
  cyl.setBlend(factors, positions, 3);
  Matrix m;
  // (660, 280) is the centre of the 60 pixel square, so the gradient turns in place.
  m.rotateAt(330, PointF{660, 280}, MatrixOrderPrepend);
  cyl.multiplyTransform(m, MatrixOrderPrepend);
  g.fillRectangle(cyl, GpRect{630, 250, 60, 60});
  GraphicsPath path(fmWinding);
  path.addEllipse(GpRect{700, 250, 60, 60});
  PathGradientBrush pg(path);
  pg.setCenterColor(0xFFFFFFFF);
  ARGB surround[] = {0xFF008000};
  int n = 1;
  pg.setSurroundColors(surround, &n);
  // Up and to the left of the ellipse's centre (730, 280), which moves the highlight off the
  // middle.
  pg.setCenterPoint(PointF{715, 265});
  g.fillPath(pg, path);
  // The corners are upper left, upper right and lower left. The fourth follows from them as (820,
  // 330), so the image is sheared as well as turned.
  Point dest[3] = {{800, 250}, {850, 280}, {770, 300}};
  ImageAttributes key;
  // Low and high key are the same opaque white, so only the red squares of the checkerboard are
  // drawn.
  key.setColorKey(0xFFFFFFFF, 0xFFFFFFFF);
  g.drawImage(&bmp, dest, 3, 0, 0, 4, 4, UnitPixel, &key);
  // Comes last because it is translucent (alpha 96 of 255) and has to blend with the two bitmaps
  // already drawn beneath it.
  g.fillRectangle(SolidBrush{MakeARGB(96, 0, 0, 255)}, GpRect{440, 270, 120, 30});
}

}  // namespace

TEST(Artifacts, EveryPrimitiveInOnePicture) {
  RasterCanvas canvas(900, 380);
  DrawAll(canvas);
  std::filesystem::path file = qtest::ArtifactsDir() / "gfx_primitives.png";
  WritePng(canvas, file);
  ASSERT_TRUE(std::filesystem::exists(file));
  // The picture reads back as drawn.
  PngGraphic back;
  back.loadFromFile(file);
  EXPECT_EQ(back.width(), 900);
  // This pixel lies inside the yellow rectangle of row 2, so the comparison is of something
  // painted and not of the background.
  EXPECT_EQ(back.bitmap().pixel(15, 120), canvas.pixel(15, 120));

  // The same drawing recorded and replayed at half size.
  Metafile mf(900, 380);
  {
    // The block ends the recording canvas before the metafile is played.
    RecordingCanvas rec(mf);
    DrawAll(rec);
  }
  RasterCanvas half(450, 190);
  half.drawGraphic({0, 0, 450, 190}, mf);
  WritePng(half, qtest::ArtifactsDir() / "gfx_metafile_half.png");
  RasterCanvas full(900, 380);
  // Played at its own size there is no scaling, so the result can be held to the direct drawing
  // exactly; the half size picture is only written out.
  mf.play(full);
  EXPECT_TRUE(gfxtest::SamePixels(full, canvas));
}
