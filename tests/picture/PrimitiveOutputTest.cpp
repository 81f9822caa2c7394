// The primitive output layer: export callbacks, selection matrix and canvas as destinations, the state settings, the
// clip of the export path and its frame.
#include <gtest/gtest.h>

#include <stdexcept>

#include "RenderTestSupport.h"
#include "picture/kvSelection.h"
#include "foundation/kvFunctionGeometry.h"
#include "text/MVFont.h"
#include "platform/gfx/RasterCanvas.h"
#include "text/TTF.h"

using rtest::RenderPictureOfLines;
using rtest::TRenderLogCanvas;
using rtest::TRenderTestPicture;

namespace {

// A picture drawn once onto the canvas (which it keeps as its target), with the log emptied.
TObjectPtr<TRenderTestPicture> PrimitivePicture(TRenderLogCanvas& ACanvas)
{
  // The one diagonal spans 100 x 100 units, so the draw into a rectangle of 100 x 100 pixels gives
  // one pixel per unit, which the pixel numbers in the tests below rest on.
  auto picture = RenderPictureOfLines({{0, 100, 0, 100, 0, 0}});
  picture->Draw(ACanvas, {0, 0, 100, 100});
  ACanvas.Ops.clear();
  return picture;
}

std::vector<gfx::Point> PrimitiveRun(int ACount)
{
  std::vector<gfx::Point> points;
  // A hundred points to a row: point 99 is (99, 0), point 100 is (0, 1). Neighbours always differ,
  // and 2000 points still fit a 100 x 100 canvas.
  for (int i = 0; i < ACount; ++i) points.push_back({i % 100, i / 100});
  return points;
}

}  // namespace

// The same polyline is put out twice, with and without the callback, so that the canvas log and
// the matrix show which destinations took it.
TEST(PrimitiveOutput, AnExportCallbackTakesThePrimitiveAlone)
{
  // Declared before the picture and so destroyed after it: the picture holds on to this canvas as
  // its target.
  TRenderLogCanvas canvas(100, 100);
  auto picture = PrimitivePicture(canvas);
  auto matrix = std::make_unique<TkvSelectionMatrix>();
  matrix->SetSize({100, 100});
  picture->SetSelectionMatrix(std::move(matrix));
  // The unique_ptr is empty after the move, so the matrix has to be fetched back from the picture
  // for the checks.
  TkvSelectionMatrix* m = picture->GetSelectionMatrix();
  picture->SelectionMatrixMode = smEnabled;
  TkvDXFEntity* line = picture->GetConverter()->GetEntity(0);

  std::vector<gfx::Point> exported;
  picture->ExpPolyline = [&](std::span<const gfx::Point> APoints) { exported.assign(APoints.begin(), APoints.end()); };
  const std::vector<gfx::Point> points{{1, 1}, {10, 1}, {10, 10}};
  picture->OutPolyline(line, points);
  EXPECT_EQ(exported, points);
  EXPECT_TRUE(canvas.Ops.empty());
  EXPECT_EQ(m->CurrColor(), 0);
  // Pixel (5, 1) lies on the segment from (1, 1) to (10, 1), so any drawing into the matrix would
  // have marked it.
  EXPECT_EQ(m->PixelValue(5, 1), SelectionNoElement);

  // Without the callback the matrix and then the canvas draw it.
  picture->ExpPolyline = nullptr;
  picture->OutPolyline(line, points);
  EXPECT_EQ(canvas.Count("polyline"), 1);
  EXPECT_EQ(m->CurrColor(), 1);
  // The first element is stored as 0 and the counter then stands at 1. Pixel value 0 is therefore
  // a real element, distinct from SelectionNoElement, and leads back to the entity given to
  // OutPolyline.
  EXPECT_EQ(m->PixelValue(5, 1), 0u);
  EXPECT_EQ(m->GetElementInMatrix(5, 1), line);
}

TEST(PrimitiveOutput, PixelsInTheDefaultColourAndAsLinesWhilePlotting)
{
  TRenderLogCanvas canvas(100, 100);
  auto picture = PrimitivePicture(canvas);
  picture->SetDefaultColor(0x123456);
  // clIndex7Code stands for the default colour and is replaced before the canvas sees it; the
  // plain colour of the next call goes through as it is.
  picture->OutPixel(nullptr, {5, 6}, clIndex7Code);
  picture->OutPixel(nullptr, {7, 8}, 0x00FF00);
  const auto pixels = canvas.OfKind("pixel");
  ASSERT_EQ(pixels.size(), 2u);
  EXPECT_EQ(pixels[0].Color, 0x123456u);
  EXPECT_EQ(pixels[1].Color, 0x00FF00u);

  picture->IsPlotting = true;
  // While plotting, a pixel becomes a line one pixel long, from (5, 6) to (5, 7), with the pen in
  // the pixel's colour.
  picture->OutPixel(nullptr, {5, 6}, 0x00FF00);
  const auto lines = canvas.OfKind("polyline");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Points, (std::vector<gfx::Point>{{5, 6}, {5, 7}}));
  EXPECT_EQ(lines[0].Pen.color, 0x00FF00u);

  gfx::Point exported;
  TColor exportedColor = 0;
  picture->ExpPixel = [&](gfx::Point& APoint, TColor AColor) {
    exported = APoint;
    exportedColor = AColor;
  };
  // IsPlotting is still on, yet the callback gets the point itself and not a line. The colour it
  // hears is already resolved to the default colour.
  picture->OutPixel(nullptr, {3, 4}, clIndex7Code);
  EXPECT_EQ(exported, (gfx::Point{3, 4}));
  EXPECT_EQ(exportedColor, 0x123456u);
}

// The canvas state is changed behind the picture's back between equal settings. If the foreign
// value survives, the picture compared with what it last set and passed nothing on.
TEST(PrimitiveOutput, StateSettingsPassOnlyChanges)
{
  TRenderLogCanvas canvas(100, 100);
  auto picture = PrimitivePicture(canvas);
  // Widths are rounded up to whole pixels: 1.2 gives 2, and further down 2.5 gives 3.
  picture->SetPenWidth(1.2);
  EXPECT_EQ(canvas.pen().width, 2);
  // Someone else changes the pen; a setting that changes nothing is not passed on again.
  gfx::PenDesc pen = canvas.pen();
  pen.width = 7;
  canvas.setPen(pen);
  // 2.0 comes to the same 2 pixels as the 1.2 before, so nothing is sent and the foreign 7 stays.
  picture->SetPenWidth(2.0);
  EXPECT_EQ(canvas.pen().width, 7);
  picture->SetPenWidth(2.5);
  EXPECT_EQ(canvas.pen().width, 3);

  picture->SetColor(0x0000FF, ctPen, false);
  pen = canvas.pen();
  pen.color = 0x00FF00;
  canvas.setPen(pen);
  picture->SetColor(0x0000FF, ctPen, false);
  EXPECT_EQ(canvas.pen().color, 0x00FF00u);
  // A brush that went clear is made solid again even with the colour unchanged.
  picture->SetColor(0x00FFFF, ctBrush, false);
  gfx::BrushDesc brush = canvas.brush();
  brush.style = gfx::bsClear;
  canvas.setBrush(brush);
  picture->SetColor(0x00FFFF, ctBrush, false);
  EXPECT_EQ(canvas.brush().style, gfx::bsSolid);
  // The clear brush takes the effective background colour, whatever colour is passed along with
  // it; here that is 0.
  picture->SetColor(0, ctBrushClear, false);
  EXPECT_EQ(canvas.brush().style, gfx::bsClear);
  EXPECT_EQ(canvas.brush().color, picture->GetEffectiveBackgroundColor());

  // The pen-width callback hears every setting; the canvas none.
  std::vector<double> widths;
  picture->ExpSetPenWidth = [&](double AWidth) { widths.push_back(AWidth); };
  // Two equal widths in a row: the callback gets both, with no comparison to the last one. The
  // canvas keeps the 3 set before the callback was there.
  picture->SetPenWidth(4);
  picture->SetPenWidth(4);
  EXPECT_EQ(widths, (std::vector<double>{4, 4}));
  EXPECT_EQ(canvas.pen().width, 3);

  // The flags are split into cap and join for the canvas pen. The limit 3.5 is exact as a float,
  // so it compares equal after widening to double.
  picture->SetGeometricPenStyle(gfx::PS_ENDCAP_FLAT | gfx::PS_JOIN_MITER, 3.5f);
  EXPECT_TRUE(canvas.pen().geometric);
  EXPECT_EQ(canvas.pen().cap, gfx::pcFlat);
  EXPECT_EQ(canvas.pen().join, gfx::pjMiter);
  EXPECT_DOUBLE_EQ(canvas.pen().miterLimit, 3.5);
}

TEST(PrimitiveOutput, TextKeepsTheEscapementOfItsFont)
{
  TRenderLogCanvas canvas(100, 100);
  auto picture = PrimitivePicture(canvas);
  gfx::FontDesc font;
  font.escapement = 900;
  picture->SetFont(font);
  picture->OutText(ttTextOutW, 10, 20, 0, nullptr, u"up", {});
  // The same call with ttTextOut instead of ttTextOutW leaves nothing in the log, hence the single
  // text below.
  picture->OutText(ttTextOut, 10, 20, 0, nullptr, u"never", {});
  const auto texts = canvas.OfKind("text");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].Text, u"up");
  EXPECT_EQ(texts[0].Font.escapement, 900);
}

// The two runs differ by one point in total, 2000 against 1999, which pins the limit from which
// the parts are sent singly.
TEST(PrimitiveOutput, LongPolyPolylinesGoPartByPart)
{
  TRenderLogCanvas canvas(100, 100);
  auto picture = PrimitivePicture(canvas);
  const std::vector<gfx::Point> many = PrimitiveRun(2000);
  const std::vector<int> halves{1000, 1000};
  picture->OutPolyPolyline(nullptr, many, true, halves);
  auto lines = canvas.OfKind("polyline");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].Counts, (std::vector<int>{1000}));
  // The second part starts where the first one's 1000 points end, at (0, 10), so no point is lost
  // or repeated at the split.
  EXPECT_EQ(lines[1].Points.front(), many[1000]);

  canvas.Ops.clear();
  const std::vector<gfx::Point> fewer = PrimitiveRun(1999);
  const std::vector<int> parts{1000, 999};
  picture->OutPolyPolyline(nullptr, fewer, true, parts);
  lines = canvas.OfKind("polyline");
  ASSERT_EQ(lines.size(), 1u);
  // Below the limit both parts travel in one call, with their counts unchanged.
  EXPECT_EQ(lines[0].Counts, parts);
}

TEST(PrimitiveOutput, SolidOutlinesAndQuads)
{
  TRenderLogCanvas canvas(100, 100);
  auto picture = PrimitivePicture(canvas);
  const std::vector<gfx::Point> base{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<gfx::Point> lifted{{2, 2}, {12, 2}, {12, 12}, {2, 12}};
  // With -1 for the base nothing is drawn, although the lifted outline has its four points.
  picture->DrawSolidOutline(nullptr, base, false, -1, lifted, 3);
  EXPECT_TRUE(canvas.Ops.empty());
  picture->DrawSolidOutline(nullptr, base, false, 3, lifted, 3);
  EXPECT_EQ(canvas.Count("polygon"), 1);
  canvas.Ops.clear();
  picture->DrawSolidOutline(nullptr, base, true, 3, lifted, 3);
  // As lines, the solid gives its two outlines and one edge for each of the four corner pairs, six
  // polylines in all.
  EXPECT_EQ(canvas.Count("polyline"), 2 + 4);

  canvas.Ops.clear();
  // Eight points in one list, four to a quad: the base first, then the lifted one.
  std::vector<gfx::Point> quads = base;
  quads.insert(quads.end(), lifted.begin(), lifted.end());
  picture->DrawQuads(nullptr, quads, false);
  EXPECT_EQ(canvas.Count("polygon"), 2);
  canvas.Ops.clear();
  picture->DrawQuads(nullptr, quads, true);
  const auto lines = canvas.OfKind("polyline");
  ASSERT_EQ(lines.size(), 3u);
  // An outline has five points for four corners, because the first corner is repeated to close it.
  EXPECT_EQ(lines[0].Points.size(), 5u);
  // The third polyline holds the edges between the two quads as two-point parts, each from a base
  // point to its lifted partner. There are five of them, as many as an outline has points.
  EXPECT_EQ(lines[2].Counts, (std::vector<int>{2, 2, 2, 2, 2}));
  EXPECT_EQ(lines[2].Points[0], base[0]);
  EXPECT_EQ(lines[2].Points[1], lifted[0]);
}

TEST(PrimitiveOutput, ClipRegionsOfTheExportPath)
{
  TRenderLogCanvas canvas(100, 100);
  auto picture = PrimitivePicture(canvas);
  std::vector<std::vector<gfx::Rect>> passed;
  picture->ExpClipRgn = [&](std::span<const gfx::Rect> ARects) { passed.emplace_back(ARects.begin(), ARects.end()); };
  // This selects the export path, in which clip regions go to the callback and the canvas is left
  // alone.
  picture->IsIterator = true;
  const gfx::Region first(gfx::Rect{0, 0, 50, 50}), second(gfx::Rect{20, 20, 80, 80});
  // The result tells whether a region was already kept from an earlier call: false for the first,
  // true for the second.
  EXPECT_FALSE(picture->ApplyClipRegion(nullptr, first));
  EXPECT_TRUE(picture->ApplyClipRegion(nullptr, second));
  ASSERT_EQ(passed.size(), 2u);
  // The second region arrives whole. Cut with the first it would have been (20, 20)-(50, 50).
  EXPECT_EQ(passed[1], (std::vector<gfx::Rect>{{20, 20, 80, 80}}));
  EXPECT_TRUE(canvas.Ops.empty());
  EXPECT_FALSE(canvas.clip().has_value());
}

TEST(PrimitiveOutput, TheExportFrameCleansUpAlsoWhenACallbackRaises)
{
  auto picture = RenderPictureOfLines({{0, 100, 0, 100, 0, 0}, {0, 10, 0, 10, 0, 0}});
  const TFRect clipping{0, 0, 0, 100, 100, 0};
  picture->SetClippingRect(&clipping);
  picture->IsIterator = true;
  int clipCalls = 0;
  std::vector<std::vector<gfx::Point>> exported;
  picture->ExpClipRgn = [&](std::span<const gfx::Rect>) { ++clipCalls; };
  picture->ExpPolyline = [&](std::span<const gfx::Point> APoints) {
    exported.emplace_back(APoints.begin(), APoints.end());
  };
  picture->DrawRectInt({0, 0, 100, 100}, -1);
  // One clip for the whole frame, not one for each of the two lines.
  EXPECT_EQ(clipCalls, 1);
  // The export path keeps Y upwards for a document with a crossover matrix; no pixel is added at polyline ends.
  ASSERT_EQ(exported.size(), 2u);
  EXPECT_EQ(exported[0], (std::vector<gfx::Point>{{0, 0}, {100, 100}}));
  // The kept region went with the frame: the next region is the first again.
  EXPECT_FALSE(picture->ApplyClipRegion(nullptr, gfx::Region(gfx::Rect{0, 0, 1, 1})));

  picture->ExpPolyline = [](std::span<const gfx::Point>) { throw std::runtime_error("the exporter failed"); };
  // The exception must reach the caller of DrawRectInt and not be swallowed by the frame.
  EXPECT_THROW(picture->DrawRectInt({0, 0, 100, 100}, -1), std::runtime_error);
  // The check before the throwing draw had left a region kept. False here means that the frame
  // dropped it even though it ended by an exception.
  EXPECT_FALSE(picture->ApplyClipRegion(nullptr, gfx::Region(gfx::Rect{0, 0, 1, 1})));

  // Precision mode draws in drawing units.
  picture->ExpPolyline = [&](std::span<const gfx::Point> APoints) {
    exported.emplace_back(APoints.begin(), APoints.end());
  };
  // The lines of the first draw are still in the list and would spoil the count.
  exported.clear();
  picture->DrawRectInt({0, 0, 100, 100}, 0.5);
  ASSERT_EQ(exported.size(), 2u);
  // The end stays at 100, the drawing's own coordinate; it is not divided by the precision, which
  // would give 200.
  EXPECT_EQ(exported[0].back(), (gfx::Point{100, 100}));
  EXPECT_EQ(picture->Precision, 0.5);
}

TEST(PrimitiveOutput, GlyphTextFilledOnTheCanvasAndAsOutlinesForTheExporter)
{
  TRenderLogCanvas canvas(100, 100);
  auto picture = PrimitivePicture(canvas);
  TkvTextGlyph glyph;
  glyph.SetFontParams(u"DejaVu Sans", {});
  glyph.LoadedW("", u"H", DEFAULT_CHARSET, {}, u"DejaVu Sans");
  // Glyph units (a cell of 5472) to pixels: 50 pixels high, Y down, the baseline at y 80.
  TFMatrix matrix = ScaleMatrix(50.0 / GlyphCellHeight, -50.0 / GlyphCellHeight, 1);
  // The glyph origin lands on (10, 80). A point one full cell up, at 5472, comes to y = 80 - 50 =
  // 30.
  matrix.E0 = {10, 80, 0};
  picture->SetColor(0x00FF00, ctFont, false);
  // The brush gets a colour other than the font's on purpose, so that the checks can tell which of
  // the two fills the glyph.
  picture->SetColor(0x0000FF, ctBrush, false);
  picture->OutGlyphText({}, glyph, matrix, u"H", "");
  const auto filled = canvas.OfKind("polygon");
  // An H is a single contour without holes, so one polygon is all there is.
  ASSERT_EQ(filled.size(), 1u);
  EXPECT_EQ(filled[0].Brush.color, 0x00FF00u);
  EXPECT_EQ(filled[0].Pen.color, 0x00FF00u);
  // Nothing may lie left of the origin or below the baseline; with Y down, below means a greater
  // y.
  for (const gfx::Point& p : filled[0].Points) {
    EXPECT_GE(p.x, 10);
    EXPECT_LE(p.y, 80);
  }
  // Afterwards the brush is clear again.
  EXPECT_EQ(canvas.brush().style, gfx::bsClear);

  canvas.Ops.clear();
  picture->IsIterator = true;
  std::vector<gfx::Point> points;
  std::vector<int> counts;
  picture->ExpPolyPolygon = [&](std::span<const gfx::Point> APoints, std::span<const int> ACounts) {
    points.assign(APoints.begin(), APoints.end());
    counts.assign(ACounts.begin(), ACounts.end());
  };
  picture->OutGlyphText({}, glyph, matrix, u"H", "");
  EXPECT_TRUE(canvas.Ops.empty());
  // One contour again, whose count covers every point passed. It comes closed, with the first
  // point repeated at the end.
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(static_cast<std::size_t>(counts[0]), points.size());
  EXPECT_EQ(points.front(), points.back());
}

TEST(PrimitiveOutput, ClipToTheEntityBoxGrownByAPixel)
{
  TRenderLogCanvas canvas(100, 100);
  auto picture = PrimitivePicture(canvas);
  TkvDXFLine* line = rtest::RenderAddLine(picture->GetConverter(), {10, 10, 0}, {20, 20, 0});
  picture->SetSelectionMatrix(std::make_unique<TkvSelectionMatrix>());
  picture->SelectionMatrixMode = smEnabled;
  // This reference is read until the end of the test, after another draw too, so the matrix must
  // not be replaced in between.
  gfx::RasterCanvas& matrix = picture->GetSelectionMatrix()->Canvas();
  picture->ClipToEntityBox(line);
  ASSERT_TRUE(canvas.clip().has_value());
  // The box's pixels (10, 80)-(20, 90), one more on every side.
  EXPECT_EQ(canvas.clip()->box(), (gfx::Rect{9, 79, 21, 91}));
  EXPECT_EQ(picture->GetDrawRect(), (gfx::Rect{9, 79, 21, 91}));
  // Saved and restored around an entity.
  const int saved = picture->SaveEntityDC(line);
  picture->SelectClipRegion(line, gfx::Region(gfx::Rect{0, 0, 15, 15}), true);
  // Rows 0 to 15 and rows 79 to 91 do not meet, so the clip becomes empty. The expected box is
  // built with the same intersected call and so takes the form that an empty result has.
  EXPECT_EQ(canvas.clip()->box(), (gfx::Rect{9, 79, 15, 15}).intersected(gfx::Rect{9, 79, 21, 91}));
  EXPECT_EQ(matrix.clip()->box(), canvas.clip()->box());
  // The saved number brings back the clip from before SelectClipRegion, for the canvas and the
  // matrix alike.
  picture->RestoreEntityDC(line, saved);
  EXPECT_EQ(canvas.clip()->box(), (gfx::Rect{9, 79, 21, 91}));
  // The matrix's clip follows the canvas's.
  ASSERT_TRUE(matrix.clip().has_value());
  EXPECT_EQ(matrix.clip()->box(), (gfx::Rect{9, 79, 21, 91}));
  // The next draw starts with an unclipped matrix.
  picture->SetVisibleArea({100, 100});
  picture->Draw(canvas, {0, 0, 100, 100});
  EXPECT_FALSE(matrix.clip().has_value());
}
