// Hatches built in code, loaded, checked against their boundaries by an even-odd test of their own, and drawn into
// an SVG file for a person to look at (build/test/artifacts/hatch_patterns.svg).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "HatchTestSupport.h"
#include "support/TestSupport.h"

namespace hatch_svg_test {

using namespace hatchtest;

// Even-odd: inside an odd number of the closed polylines.
bool InsideEvenOdd(const TkvBoundaryPolylines& ALoops, const TF2DPoint& P)
{
  bool inside = false;
  for (const auto& loop : ALoops) {
    if (!loop) continue;
    const int n = loop->Count();
    for (int i = 0, j = n - 1; i < n; j = i++) {
      const TF2DPoint a = loop->List()[i], b = loop->List()[j];
      if ((a.Y > P.Y) != (b.Y > P.Y) && P.X < (b.X - a.X) * (P.Y - a.Y) / (b.Y - a.Y) + a.X) inside = !inside;
    }
  }
  return inside;
}

// Every pattern segment's middle lies inside the area; answers the number of segments.
int CheckSegmentsInside(const TkvCADHatch& AHatch, double AMaxLength)
{
  const TFPointList& parsed = *AHatch.ParsedLines();
  EXPECT_EQ(parsed.Count() % 2, 0);
  for (int i = 0; i + 1 < parsed.Count(); i += 2) {
    const TFPoint a = parsed.List()[i], b = parsed.List()[i + 1];
    const TF2DPoint middle{(a.X + b.X) / 2, (a.Y + b.Y) / 2};
    EXPECT_TRUE(InsideEvenOdd(AHatch.Boundaries(), middle)) << "segment " << i / 2 << " at " << middle.X << ", "
                                                            << middle.Y;
    EXPECT_LE(std::hypot(b.X - a.X, b.Y - a.Y), AMaxLength + 1e-9) << "segment " << i / 2;
  }
  return parsed.Count() / 2;
}

// The hatch drawn into a group moved by (DX, 0); Y grows upwards in the drawing, downwards in SVG.
void DrawHatch(std::ostringstream& AOut, const TkvCADHatch& AHatch, double DX, const char* AColor)
{
  const auto x = [&](double v) { return (v + DX) * 10; };
  const auto y = [](double v) { return 250 - v * 10; };
  AOut << "<g>\n";
  for (const auto& loop : AHatch.Boundaries()) {
    AOut << "<polygon fill=\"none\" stroke=\"black\" stroke-width=\"1.5\" points=\"";
    for (int i = 0; i < loop->Count(); ++i) AOut << x(loop->List()[i].X) << "," << y(loop->List()[i].Y) << " ";
    AOut << "\"/>\n";
  }
  AOut << "<path stroke=\"" << AColor << "\" stroke-width=\"1\" d=\"";
  const TFPointList& parsed = *AHatch.ParsedLines();
  for (int i = 0; i + 1 < parsed.Count(); i += 2)
    AOut << "M" << x(parsed.List()[i].X) << " " << y(parsed.List()[i].Y) << "L" << x(parsed.List()[i + 1].X) << " "
         << y(parsed.List()[i + 1].Y);
  AOut << "\"/>\n</g>\n";
}

TEST(HatchSvg, DashedCrossedAndCurvedHatches)
{
  auto doc = NewHatchDocument();

  // A dashed 45-degree family over a circle with a square island.
  TObjectPtr<TkvCADHatch> circle(new TkvCADHatch());
  circle->AddBoundaryList(1)->Add(Arc(12, 12, 10, 0, 0, true));
  AddSquare(circle->AddBoundaryList(0x10), 8, 8, 8);
  PkvHatchPatternData dashed = circle->AddPatternData({0, 0, 0}, 1, 45);
  dashed->Offset = {-0.6, 0.6, 0};
  dashed->IsDash = true;
  dashed->Lines = std::make_unique<TkvDoubleList>();
  dashed->Lines->Add(1.2);
  dashed->Lines->Add(-0.4);
  TkvCADHatch* first = AddToModel(doc.get(), std::move(circle));

  // A cross hatch over a pentagon, scaled (which makes it a pattern of its own).
  TObjectPtr<TkvCADHatch> pentagon(new TkvCADHatch());
  pentagon->AddBoundaryList(1)->Add(Polygon({{2, 2}, {20, 2}, {22, 14}, {11, 22}, {0, 14}}));
  pentagon->SetFillStyle(fsCross);
  pentagon->SetPatternScale(1.5);
  TkvCADHatch* second = AddToModel(doc.get(), std::move(pentagon));

  // A horizontal dashed family over an area bounded by a half circle and a half ellipse.
  TObjectPtr<TkvCADHatch> curved(new TkvCADHatch());
  Tkv2DBoundaryList* path = curved->AddBoundaryList(1);
  path->Add(Arc(12, 12, 10, 0, 180, true));
  auto* ellipse = new Tkv2DEllipse();
  ellipse->SetCenterPoint({12, 12});
  ellipse->SetMajorPoint({10, 0});
  ellipse->SetRadius(0.6);
  ellipse->SetIsAngleInParam(false);
  ellipse->SetCounterClockWise(true);
  ellipse->SetStartParam(180);
  ellipse->SetEndParam(360);
  path->Add(ellipse);
  PkvHatchPatternData lines = curved->AddPatternData({0, 0.3, 0}, 1, 0);
  lines->Offset = {0, 0.8, 0};
  lines->IsDash = true;
  lines->Lines = std::make_unique<TkvDoubleList>();
  lines->Lines->Add(2);
  lines->Lines->Add(-0.5);
  lines->Lines->Add(0);
  lines->Lines->Add(-0.5);
  TkvCADHatch* third = AddToModel(doc.get(), std::move(curved));

  EXPECT_EQ(first->GetHatchStyle(), hsFDiagonal);
  EXPECT_EQ(second->GetHatchStyle(), hsCross);
  EXPECT_EQ(third->GetHatchStyle(), hsHorizontal);
  ASSERT_EQ(third->Boundaries().size(), 1u);
  EXPECT_GT(CheckSegmentsInside(*first, 1.2), 100);
  EXPECT_GT(CheckSegmentsInside(*second, 40), 20);
  EXPECT_GT(CheckSegmentsInside(*third, 2), 50);
  // The island's inside is left empty.
  for (int i = 0; i + 1 < first->ParsedLines()->Count(); i += 2) {
    const TFPoint a = first->ParsedLines()->List()[i], b = first->ParsedLines()->List()[i + 1];
    const double mx = (a.X + b.X) / 2, my = (a.Y + b.Y) / 2;
    EXPECT_FALSE(mx > 8.01 && mx < 15.99 && my > 8.01 && my < 15.99) << mx << ", " << my;
  }

  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"260\" viewBox=\"0 0 800 260\">\n"
      << "<rect width=\"800\" height=\"260\" fill=\"white\"/>\n";
  DrawHatch(svg, *first, 2, "#1060c0");
  DrawHatch(svg, *second, 28, "#c04010");
  DrawHatch(svg, *third, 54, "#108040");
  svg << "</svg>\n";
  const std::filesystem::path file = qtest::ArtifactsDir() / "hatch_patterns.svg";
  std::ofstream(file) << svg.str();
  EXPECT_TRUE(std::filesystem::file_size(file) > 1000);
}

}  // namespace hatch_svg_test
