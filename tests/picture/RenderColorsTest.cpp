// Colours, pen widths and the dashed output of polylines and curves.
#include <gtest/gtest.h>

#include <array>

#include "RenderTestSupport.h"
#include "document/kvLines.h"
#include "foundation/kvFunctionColors.h"
#include "platform/StringList.h"
#include "support/ModelTestHelpers.h"

using rtest::RenderAddLine;
using rtest::RenderPictureOfLines;
using rtest::TRenderLogCanvas;
using rtest::TRenderTestPicture;

namespace {

TkvDXFLine* ColorsLine(TkvCADImage& APicture, uint32_t AIndex, double AY = 50)
{
  TkvDXFConverter* document = APicture.GetConverter();
  const TkvColorCAD color{acIndexColor, AIndex, {}};
  return RenderAddLine(document, {0, AY, 0}, {100, AY, 0}, document->LayerByName(u"0"), &color);
}

// A picture of 100 x 100 units drawn at one pixel per unit (Y up: pixel y = 100 - y).
TObjectPtr<TRenderTestPicture> ColorsPicture() { return RenderPictureOfLines({{0, 100, 0, 100, 0, 0}}); }

int ColorsPenWidthOf(TRenderTestPicture& APicture, TkvDXFEntity* AEntity, double AMmPerPixel)
{
  TRenderLogCanvas canvas(100, 100);
  canvas.MmPerPixel = AMmPerPixel;
  APicture.Drawn.clear();
  APicture.Draw(canvas, {0, 0, 100, 100});
  const auto lines = canvas.OfKind("polyline");
  // Each line drawn gives one polyline.
  for (std::size_t i = 0; i < APicture.Drawn.size() && i < lines.size(); ++i)
    if (APicture.Drawn[i] == AEntity) return lines[i].Pen.width;
  return -1;
}

}  // namespace

TEST(RenderColors, EntityColours)
{
  auto picture = ColorsPicture();
  TkvDXFLine* white = ColorsLine(*picture, 255);
  TkvDXFLine* red = ColorsLine(*picture, 1);
  TkvDXFLine* dark = ColorsLine(*picture, 250);
  // Index 255 is white: on the white background it takes the grey of white, unless printing.
  EXPECT_EQ(picture->GetEntityColor(white, nullptr), ColorToGray(0xFFFFFF));
  EXPECT_NE(ColorToGray(0xFFFFFF), 0xFFFFFFu);
  EXPECT_EQ(picture->GetEntityColor(red, nullptr), 0x0000FFu);
  picture->SetPrinting(pntDirectColor);
  EXPECT_EQ(picture->GetEntityColor(white, nullptr), 0xFFFFFFu);
  picture->SetPrinting(pntNone);
  EXPECT_EQ(picture->GetEntityColor(dark, nullptr), 0x333333u);
  picture->SetBackgroundColor(0x333333);
  EXPECT_EQ(picture->GetEntityColor(dark, nullptr), ColorToGray(0x333333));
  // All black: every entity in the default colour.
  picture->SetDefaultColor(0x00AA00);
  picture->SetDrawMode(dmBlack);
  EXPECT_EQ(picture->GetEntityColor(red, nullptr), 0x00AA00u);
  TRenderLogCanvas canvas(100, 100);
  picture->Draw(canvas, {0, 0, 100, 100});
  for (const auto& line : canvas.OfKind("polyline")) EXPECT_EQ(line.Pen.color, 0x00AA00u);
  // Printing: white default and black background.
  picture->SetPrinting(pntPrint);
  EXPECT_EQ(picture->GetEffectiveDefaultColor(), 0xFFFFFFu);
  EXPECT_EQ(picture->GetEffectiveBackgroundColor(), 0u);
}

TEST(RenderColors, DrawARGB)
{
  struct TCase {
    TkvDXFDrawMode Mode;
    TColor Background;
    TColor Color;
    uint32_t ARGB;
  };
  const TCase cases[] = {
      {dmNormal, 0xFFFFFF, 0x00332211, 0xFF112233},  // red and blue exchanged
      {dmNormal, 0xFFFFFF, 0x80332211, 0x7F112233},  // the top byte is transparency
      {dmNormal, 0xFFFFFF, clIndex7Code, 0xFF00AA00},  // the default colour, opaque
      {dmNormal, 0xFFFFFF, clByLayerCode, 0xFF00AA00},
      {dmGray, 0xFFFFFF, 0x00332211, 0xFF808080},
      {dmBlack, 0x000000, 0x00000000, 0xFF000000},
      {dmBlack, 0x000000, 0x00123456, 0xFFFFFFFF},
      {dmBlack, 0xFFFFFF, 0x00FFFFFF, 0xFFFFFFFF},
      {dmBlack, 0xFFFFFF, 0x00123456, 0xFF000000},
      {dmBlack, 0x202020, 0x00123456, 0xFF00AA00},
  };
  auto picture = ColorsPicture();
  picture->SetDefaultColor(0x00AA00);
  for (const TCase& c : cases) {
    picture->SetDrawMode(c.Mode);
    picture->SetBackgroundColor(c.Background);
    EXPECT_EQ(picture->GetDrawARGB(c.Color), c.ARGB) << std::hex << c.Color << " mode " << int(c.Mode);
  }
}

TEST(RenderColors, PenWidthsByColour)
{
  auto picture = ColorsPicture();
  TkvDXFLine* red = ColorsLine(*picture, 1, 40);
  TkvDXFLine* blue = ColorsLine(*picture, 5, 60);
  plat::TStringList& lines = picture->ColorToLineWeight();
  lines.Add(u"  clRed = 0.5mm");
  lines.Add(u"no equals sign");
  EXPECT_EQ(ColorsPenWidthOf(*picture, red, 0.25), 2);
  EXPECT_EQ(ColorsPenWidthOf(*picture, blue, 0.25), 0);
  picture->SetLineWeightScale(2);
  EXPECT_EQ(ColorsPenWidthOf(*picture, red, 0.25), 4);
  picture->SetLineWeightScale(1);
  // A number names the colour too; the last matching line wins.
  lines.Add(u"$FF=0.75");
  EXPECT_EQ(ColorsPenWidthOf(*picture, red, 0.25), 3);
  // A device of no size in millimetres: millimetres count as pixels, nothing is divided by 0.
  lines.Clear();
  lines.Add(u"clRed=3");
  EXPECT_EQ(ColorsPenWidthOf(*picture, red, 0), 3);
  blue->SetLineWeight(0.5);
  EXPECT_EQ(ColorsPenWidthOf(*picture, blue, 0), 1);
  EXPECT_EQ(ColorsPenWidthOf(*picture, blue, 0.25), 2);
}

TEST(RenderColors, FineDashesAreDrawnSolidCoarseOnesInParts)
{
  auto picture = ColorsPicture();
  picture->Dashed = true;
  TkvDXFConverter* document = picture->GetConverter();
  const std::array<double, 2> fine{0.5, -0.25}, coarse{10, -5};
  TkvDXFLine* fineLine = ColorsLine(*picture, 1, 30);
  fineLine->SetLineType(document->AddLineType(u"FINE", false, fine));
  TkvDXFLine* coarseLine = ColorsLine(*picture, 1, 70);
  coarseLine->SetLineType(document->AddLineType(u"COARSE", false, coarse));
  picture->GetExtents();
  TRenderLogCanvas canvas(100, 100);
  picture->Draw(canvas, {0, 0, 100, 100});
  const auto lines = canvas.OfKind("polyline");
  // The diagonal, the fine line as one run, the coarse line dash by dash.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].Counts.size(), 1u);
  EXPECT_EQ(lines[1].Points.front(), (gfx::Point{0, 70}));
  EXPECT_GE(lines[2].Counts.size(), 6u);
  for (const gfx::Point& p : lines[2].Points) EXPECT_TRUE(p.y == 30 || p.y == 31);
  // The pattern's own scale is as it was.
  EXPECT_DOUBLE_EQ(document->LinesByName(u"COARSE")->GetScale(), 1);
}

TEST(RenderColors, TouchingDashesJoinAndGapsStartParts)
{
  TRenderLogCanvas canvas(100, 100);
  auto picture = ColorsPicture();
  picture->Draw(canvas, {0, 0, 100, 100});
  canvas.Ops.clear();
  TkvDXFEntity* line = picture->GetConverter()->GetEntity(0);

  picture->OutLineTypedPolyline(line, qtest::Points({{10, 50, 0}, {20, 50, 0}, {21, 50, 0}, {30, 50, 0}}), false);
  auto ops = canvas.OfKind("polyline");
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].Counts, (std::vector<int>{4}));
  EXPECT_EQ(ops[0].Points, (std::vector<gfx::Point>{{10, 50}, {20, 50}, {30, 50}, {30, 51}}));

  canvas.Ops.clear();
  picture->OutLineTypedPolyline(line, qtest::Points({{10, 50, 0}, {20, 50, 0}, {22, 50, 0}, {30, 50, 0}}), false);
  ops = canvas.OfKind("polyline");
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].Counts, (std::vector<int>{3, 3}));
  EXPECT_EQ(ops[0].Points[3], (gfx::Point{22, 50}));
}

TEST(RenderColors, SolidPolylinesDropPointsCloserThanHalfAPixel)
{
  TRenderLogCanvas canvas(100, 100);
  auto picture = ColorsPicture();
  picture->Draw(canvas, {0, 0, 100, 100});
  canvas.Ops.clear();
  TkvDXFEntity* line = picture->GetConverter()->GetEntity(0);

  // Two points on one pixel: that pixel.
  picture->OutSolidPolyline(line, qtest::Points({{10.1, 50, 0}, {10.2, 50, 0}}), false);
  ASSERT_EQ(canvas.Count("pixel"), 1);
  EXPECT_EQ(canvas.Ops[0].Points[0], (gfx::Point{10, 50}));

  // 1000 points a tenth of a pixel apart: about one in four is kept, the last one included, then the added pixel.
  canvas.Ops.clear();
  TFPointList dense;
  for (int i = 0; i < 1000; ++i) dense.Add({i * 0.1, 50, 0});
  picture->OutSolidPolyline(line, dense, false);
  auto lines = canvas.OfKind("polyline");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_LT(lines[0].Points.size(), 300u);
  EXPECT_EQ(lines[0].Points.front(), (gfx::Point{0, 50}));
  EXPECT_EQ(lines[0].Points[lines[0].Points.size() - 2], (gfx::Point{100, 50}));
  EXPECT_EQ(lines[0].Points.back(), (gfx::Point{100, 51}));

  // A last point within half a pixel of the last one taken, on the next pixel, is still drawn.
  canvas.Ops.clear();
  picture->AddOnePixel = false;
  picture->OutSolidPolyline(line, qtest::Points({{0, 50, 0}, {50.2, 50, 0}, {50.6, 50, 0}}), false);
  lines = canvas.OfKind("polyline");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Points, (std::vector<gfx::Point>{{0, 50}, {50, 50}, {51, 50}}));
  // Without the added pixel an open two-point line keeps its two points.
  canvas.Ops.clear();
  picture->OutSolidPolyline(line, qtest::Points({{10, 50, 0}, {20, 50, 0}}), false);
  EXPECT_EQ(canvas.OfKind("polyline")[0].Points.size(), 2u);
}
