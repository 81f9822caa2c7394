// SVG path data: the "d" text into command records, and the records into polylines.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvPolylines.h"
#include "formats/SVGPath.h"
#include "foundation/ExtData.h"
#include "SvgTestSupport.h"

namespace svg_path_test {

using namespace svgtest;

TEST(SvgPath, DataTextIntoRecords)
{
  struct Case {
    const char* Text;
    std::vector<int> Codes;
  };
  const Case cases[] = {
      {"M10 20 30 40 50 60", {2, 4, 4}},     // pairs after a move are lines
      {"m1,2 3,4z", {3, 5, 1}},
      {"10 20 L 30 40", {4, 4}},             // numbers before the first command count for it
      {"L 1 2 3", {4}},                      // a value that fills no record is dropped
      {"M0 0 A5 5 0 1 0 10 0", {2, 10}},
      {"M0 0 h5 v5 H0 V0 Z", {2, 13, 15, 12, 14, 1}},
      {"M0,0C1,1 2,2 3,3S4,4 5,5Q6,6 7,7T8,8", {2, 6, 16, 8, 18}},
      {"", {}},
      {"x y z", {1}},
  };
  for (const Case& c : cases) {
    const TsvgPathData data = SvgReadPathData(Utf8ToUnicode(c.Text));
    std::vector<int> codes;
    for (const TsvgPathRecord& r : data) codes.push_back(r.Code);
    EXPECT_EQ(codes, c.Codes) << c.Text;
  }
  const TsvgPathData arc = SvgReadPathData(u"A 5 3 30 1 0 10 20");
  ASSERT_EQ(arc.size(), 1u);
  // Flags 2 x sweep + large; then rotation, end point, radii.
  const std::array<float, 6> expected{1, 30, 10, 20, 5, 3};
  EXPECT_EQ(arc[0].Values, expected);
}

// The polylines a path element built.
std::vector<TkvDXFLWPolyline*> SvgPathPolylines(std::unique_ptr<TkvSVGImage>& AImage, const std::string& AD)
{
  AImage = SvgLoad("<svg><path stroke=\"red\" fill=\"none\" d=\"" + AD + "\"/></svg>");
  std::vector<TkvDXFLWPolyline*> result;
  for (TkvSVGContainer* c : SvgLeaves(*AImage))
    for (TkvDXFEntity* e : SvgGeometry(*c))
      if (auto* p = dynamic_cast<TkvDXFLWPolyline*>(e)) result.push_back(p);
  return result;
}

TEST(SvgPath, SubpathsBecomeOpenAndClosedPolylines)
{
  std::unique_ptr<TkvSVGImage> image;
  const auto polys = SvgPathPolylines(image, "M0 0 L10 0 L10 10 Z M20 0 l5 0 v5");
  ASSERT_EQ(polys.size(), 2u);
  EXPECT_TRUE(polys[0]->GetClosed());
  EXPECT_FALSE(polys[1]->GetClosed());
  const TFRect box = polys[1]->GetBox();
  EXPECT_NEAR(box.Left, 20, 1e-9);
  EXPECT_NEAR(box.Right, 25, 1e-9);
  EXPECT_NEAR(box.Top, 5, 1e-9);
}

TEST(SvgPath, CurvesAndArcsPassThroughTheirEnds)
{
  struct Case {
    const char* D;
    double EndX, EndY, MaxY, Tolerance;
  };
  const Case cases[] = {
      {"M0 0 C0 10 10 10 10 0", 10, 0, 7.5, 0.05},  // the cubic's top at t = 0.5
      {"M0 0 Q5 10 10 0", 10, 0, 5, 0.5},           // the quadratic's top, within the flattening tolerance
      {"M0 0 A5 5 0 0 1 10 0", 10, 0, 5, 0.05},     // a half circle (either side)
      {"M0 0 A0 5 0 0 1 10 0", 10, 0, 0, 1e-9},     // a zero radius: a straight segment
      {"M0 0 A1 1 0 0 1 10 0", 10, 0, 5, 0.05},     // radii too small grow to a half circle through both ends
      {"M0 0 A2 1 0 0 1 10 0", 10, 0, 2.5, 0.05},   // ... keeping their ratio (5 by 2.5)
  };
  for (const Case& c : cases) {
    std::unique_ptr<TkvSVGImage> image;
    const auto polys = SvgPathPolylines(image, c.D);
    ASSERT_EQ(polys.size(), 1u) << c.D;
    const TFRect box = polys[0]->GetBox();
    EXPECT_NEAR(box.Right, c.EndX, 1e-3) << c.D;
    EXPECT_NEAR(std::max(std::fabs(box.Top), std::fabs(box.Bottom)), c.MaxY, c.Tolerance) << c.D;
  }
}

TEST(SvgPath, SubpathEdgeCases)
{
  struct Case {
    const char* D;
    std::vector<bool> Closed;
    double LastLeft;
  };
  const Case cases[] = {
      {"M 10 10 20 20 30 30", {false}, 10},
      // After z the current point is the subpath's start again: the second subpath starts at (11, 11).
      {"m 10 10 l 5 0 z m 1 1 l 5 0", {true, false}, 11},
      // Without an M after z the next subpath starts where the closed one did.
      {"M 10 10 L 15 10 L 15 15 Z L 4 12", {true, false}, 4},
      {"M 0 0 Z", {}, 0},
      {"M0 0 A 0 5 0 0 1 10 10", {false}, 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TkvSVGImage> image;
    const auto polys = SvgPathPolylines(image, c.D);
    ASSERT_EQ(polys.size(), c.Closed.size()) << c.D;
    for (size_t i = 0; i < polys.size(); ++i) EXPECT_EQ(polys[i]->GetClosed(), c.Closed[i]) << c.D;
    if (!polys.empty()) {
      EXPECT_NEAR(polys.back()->GetBox().Left, c.LastLeft, 1e-9) << c.D;
    }
  }
}

TEST(SvgPath, RecordsRoundTripThroughExtendedData)
{
  TkvSVGPath path;
  path.SetData(SvgReadPathData(u"M1 2 L3 4 C1 2 3 4 5 6 Q7 8 9 10 A5 3 30 1 0 10 20 h4 v-2 s1 1 2 2 t3 3 z"));
  TkvCADExtendedData data;
  ASSERT_TRUE(path.GetExtData(data));
  TkvSVGPath back;
  back.SetExtData(data);
  ASSERT_EQ(back.Data().size(), path.Data().size());
  for (size_t i = 0; i < path.Data().size(); ++i) {
    EXPECT_EQ(back.Data()[i].Code, path.Data()[i].Code) << i;
    EXPECT_EQ(back.Data()[i].Values, path.Data()[i].Values) << i;
  }
}

}  // namespace svg_path_test
