/*
 * Records canvas calls in a metafile and replays them on raster canvases, comparing the pixels
 * with direct drawing or with counts worked out by hand. The replays run at the original size,
 * stretched into a rectangle and at extreme coordinates. Reading and writing metafiles as streams
 * is expected to fail.
 */
#include <gtest/gtest.h>

#include <limits>

#include "GfxTestUtil.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/Metafile.h"

using namespace gfx;

namespace {

// Something of every kind, drawn the same way on any canvas.
void DrawScene(Canvas& c) {
  c.setPen(PenDesc{RGB(200, 0, 0), 3});
  c.setBrush(BrushDesc{RGB(0, 0, 200), bsDiagCross, nullptr});
  c.polygon(gfxtest::Pentagram());
  // The clip cuts the line below at x = 60 and is lifted before the ellipse, so a replay has to
  // keep state changes in order with the drawing.
  c.setClip(Region(Rect{0, 0, 60, 120}));
  c.setPen(PenDesc{});
  c.polyline(std::vector<Point>{{0, 110}, {120, 100}});
  c.setClip(std::nullopt);
  c.setBrush(BrushDesc{RGB(0, 150, 0), bsSolid, nullptr});
  c.ellipse({70, 70, 110, 100});
  c.setPixel(3, 3, RGB(1, 2, 3));
  FontDesc f;
  f.face = u"DejaVu Sans";
  f.height = 18;
  c.setFont(f);
  c.setBrush(BrushDesc{clWhite, bsClear, nullptr});
  c.textOut(5, 100, u"Meta");
  c.invertRect({100, 0, 120, 10});
  // The bitmap dies when this function returns, yet the metafile is played later, so a recording
  // cannot rely on this object.
  Bitmap bmp(2, 1);
  bmp.setPixel(0, 0, RGB(255, 255, 0));
  c.drawBitmap({100, 20, 110, 25}, bmp, {0, 0, 2, 1});
  Graphics g(c);
  g.initParams();
  // With alpha 100 the result depends on the pixels beneath, so the order of drawing shows.
  g.fillRectangle(SolidBrush{MakeARGB(100, 0, 0, 0)}, GpRect{80, 40, 30, 10});
}

}  // namespace

TEST(Metafile, ReplayDrawsWhatWasRecorded) {
  RasterCanvas direct(120, 120);
  DrawScene(direct);

  Metafile mf(120, 120);
  RecordingCanvas rec(mf);
  EXPECT_TRUE(rec.isRecording());
  EXPECT_FALSE(direct.isRecording());
  DrawScene(rec);
  EXPECT_GT(mf.records().size(), 10u);
  RasterCanvas replayed(120, 120);
  mf.play(replayed);
  EXPECT_TRUE(gfxtest::SamePixels(direct, replayed));
  // The target's state is left as it was.
  EXPECT_FALSE(replayed.clip().has_value());
  EXPECT_EQ(replayed.pen(), PenDesc{});
  EXPECT_EQ(mf.mmWidth(), 3175);
}

TEST(Metafile, DrawStretchesIntoTheRectangle) {
  Metafile mf(10, 10);
  {
    RecordingCanvas rec(mf);
    rec.setBrush(BrushDesc{RGB(255, 0, 0), bsSolid, nullptr});
    rec.fillRect({0, 0, 5, 5});
    rec.setClip(Region(Rect{5, 5, 10, 10}));
    rec.fillRect({0, 0, 10, 10});
  }
  RasterCanvas canvas(40, 40);
  // The 10 by 10 frame doubles in size: the first square lands on 10..19 and the clipped second
  // one on 20..29, each 100 pixels. The clip therefore has to be scaled with the drawing.
  canvas.drawGraphic({10, 10, 30, 30}, mf);
  EXPECT_EQ(gfxtest::CountColor(canvas, RGB(255, 0, 0)), 2 * 100);
  EXPECT_EQ(canvas.pixel(10, 10), RGB(255, 0, 0));
  EXPECT_EQ(canvas.pixel(19, 19), RGB(255, 0, 0));
  EXPECT_EQ(canvas.pixel(20, 10), clWhite);
  EXPECT_EQ(canvas.pixel(29, 29), RGB(255, 0, 0));
  // The target's own clip still holds during a replay.
  RasterCanvas clipped(40, 40);
  clipped.setClip(Region(Rect{0, 0, 15, 40}));
  clipped.drawGraphic({10, 10, 30, 30}, mf);
  // Only columns 10..14 of the first square remain, 5 * 10 = 50; the second starts at 20, beyond
  // the clip.
  EXPECT_EQ(gfxtest::CountColor(clipped, RGB(255, 0, 0)), 50);
}

TEST(Metafile, StretchedReplayOfCoordinatesAtTheEndsOfTheIntRange) {
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  Metafile mf(10, 10);
  {
    RecordingCanvas rec(mf);
    // Doubling these coordinates does not fit in an int, nor does the sum of the three text
    // advances below.
    rec.setPixel(kMax, kMax, RGB(255, 0, 0));
    rec.setPixel(kMin, 0, RGB(255, 0, 0));
    rec.setPixel(5, 5, RGB(255, 0, 0));
    rec.setBrush(BrushDesc{RGB(255, 0, 0), bsSolid, nullptr});
    rec.ellipse({kMax - 10, 0, kMax, 10});
    rec.setBrush(BrushDesc{clWhite, bsClear, nullptr});
    rec.extTextOut(0, kMax, 0, nullptr, u"far", std::vector<int>{kMax, kMax, kMax});
  }
  RasterCanvas canvas(40, 40);
  canvas.drawGraphic({0, 0, 20, 20}, mf);
  EXPECT_EQ(gfxtest::InkBox(canvas), (Rect{10, 10, 12, 12})) << "only the pixel inside the frame shows, doubled";
  RasterCanvas far(40, 40);
  // Here the target offset itself is near the int limit, and the canvas has to stay white.
  far.drawGraphic({2000000000, 0, 2000000020, 20}, mf);
  EXPECT_EQ(gfxtest::CountColor(far, clWhite), 40 * 40);
}

TEST(Metafile, FilesAreNotSupported) {
  Metafile mf(5, 5);
  plat::TMemoryStream out;
  EXPECT_THROW(mf.saveToStream(out), EInvalidGraphic);
  plat::TMemoryStream in(std::vector<std::uint8_t>{1});
  EXPECT_THROW(mf.loadFromStream(in), EInvalidGraphic);
}
