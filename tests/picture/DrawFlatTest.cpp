// Flat polylines, flat hatches and proxies in the drawing picture, on documents built in code: points within one and
// a half pixels are left out (the last one left out kept before a far point), runs become parts, flat hatch groups
// become poly-polygons, counts that do not fit the stored points stop the walk, and a proxy draws its sub-entities
// as one element.
#include <gtest/gtest.h>

#include "DrawTestSupport.h"
#include "document/DXFConvBasicEntities.h"
#include "entities/DXFConvFlat.h"
#include "entities/DXFConvProxy.h"
#include "picture/kvSelection.h"

namespace {

// A flat entity whose counts a test writes as a file might hold them.
template <class T>
class TDrawFlatDouble : public T {
public:
  void Put(std::initializer_list<TFPoint> APoints) { for (const TFPoint& p : APoints) this->AddSegmentPoint(p, false); }
  void SetCounts(std::initializer_list<int> ACounts)
  {
    this->FCounts->Clear();
    for (int c : ACounts) this->FCounts->Add(c);
  }
};

template <class T>
TDrawFlatDouble<T>* DrawFlatAdd(TkvCADImage& APicture)
{
  return dtest::DrawAdd(APicture, TObjectPtr<TDrawFlatDouble<T>>(new TDrawFlatDouble<T>()));
}

// The pixel of (AX, AY) in the picture's last draw.
gfx::Point DrawFlatPixelOf(TkvCADImage& APicture, double AX, double AY)
{
  const TPoint p = APicture.GetPoint({AX, AY, 0});
  return {p.X, p.Y};
}

}  // namespace

// All points within 1.5 pixels of the first: its pixel and, by the add-one-pixel rule, the one below.
TEST(DrawFlat, PolyInsideOneAndAHalfPixelsIsItsFirstPixelAndTheOneBelow)
{
  auto picture = dtest::NewDrawPicture();
  auto* flat = DrawFlatAdd<TkvFlatPoly>(*picture);
  flat->AddSegment({{50, 50, 0}, {50.5, 50.5, 0}, {51.2, 49.4, 0}, {50.2, 51.4, 0}}, false);
  dtest::DrawShow(*picture, 0, 100, 100, 0);
  const auto canvas = dtest::DrawLogged(*picture);
  const auto lines = canvas->OfKind("polyline");
  ASSERT_EQ(lines.size(), 1u);
  const gfx::Point first = DrawFlatPixelOf(*picture, 50, 50);
  EXPECT_EQ(lines[0].Points, (std::vector<gfx::Point>{first, {first.x, first.y + 1}}));
}

// Small steps are left out, the last of them drawn before a far point; each run is a part with its extra pixel.
TEST(DrawFlat, PolyKeepsTheLastLeftOutPointBeforeAFarOneAndDrawsRunsAsParts)
{
  auto picture = dtest::NewDrawPicture();
  auto* flat = DrawFlatAdd<TkvFlatPoly>(*picture);
  flat->AddSegment({{10, 10, 0}, {10.5, 10, 0}, {11, 10, 0}, {40, 10, 0}}, false);
  flat->AddSegment({{60, 60, 0}, {90, 60, 0}}, false);
  ASSERT_EQ(flat->Counts().Count(), 2);
  dtest::DrawShow(*picture, 0, 100, 100, 0);
  const auto canvas = dtest::DrawLogged(*picture);
  const auto lines = canvas->OfKind("polyline");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Counts, (std::vector<int>{4, 3}));
  const auto px = [&](double AX, double AY) { return DrawFlatPixelOf(*picture, AX, AY); };
  const gfx::Point end1 = px(40, 10), end2 = px(90, 60);
  const std::vector<gfx::Point> expected{px(10, 10), px(11, 10), end1,         {end1.x, end1.y + 1},
                                         px(60, 60), end2,       {end2.x, end2.y + 1}};
  EXPECT_EQ(lines[0].Points, expected);
}

// The drawn points of a flat polyline are end points for snapping; the points left out are not. A flat polyline in
// 3D and a flat hatch give all their points.
TEST(DrawFlat, DrawnPointsAreSnapEnds)
{
  auto picture = dtest::NewDrawPicture();
  auto* flat = DrawFlatAdd<TkvFlatPoly>(*picture);
  flat->AddSegment({{10, 10, 0}, {10.5, 10, 0}, {11.2, 10, 0}, {20, 10, 0}}, false);
  auto* flat3D = DrawFlatAdd<TkvFlatPoly3D>(*picture);
  flat3D->AddSegment({{30, 30, 0}, {30.5, 30, 0}, {60, 30, 5}}, false);
  dtest::DrawShow(*picture, 0, 100, 100, 0);
  picture->SetVisibleArea({101, 101});
  picture->SetObjectSnapMask({osEndPt});
  dtest::DrawLogged(*picture);
  const auto px = [&](double AX, double AY) { return DrawFlatPixelOf(*picture, AX, AY); };
  for (const gfx::Point p : {px(10, 10), px(20, 10)}) {
    const TSnapData* data = picture->GetSnapData({p.x, p.y});
    ASSERT_NE(data, nullptr) << p.x << ", " << p.y;
    EXPECT_EQ(data->Entity, flat);
  }
  // 10.5 was left out for good; 11.2, the last point left out before the far one, was drawn.
  const TSnapData* kept = picture->GetSnapData({px(11.2, 10).x, px(11.2, 10).y});
  ASSERT_NE(kept, nullptr);
  EXPECT_NEAR(kept->CADPoint.X, 11.2, 1e-5);
  if (const TSnapData* data = picture->GetSnapData({px(10.5, 10).x, px(10.5, 10).y})) {
    EXPECT_NE(data->CADPoint.X, 10.5);
  }
  for (const gfx::Point p : {px(30, 30), px(30.5, 30), px(60, 30)}) {
    const TSnapData* data = picture->GetSnapData({p.x, p.y});
    ASSERT_NE(data, nullptr) << p.x << ", " << p.y;
    EXPECT_EQ(data->Entity, flat3D);
  }
}

// A flat polyline in 3D draws every point, each run one polyline.
TEST(DrawFlat, Poly3DDrawsEveryPointRunByRun)
{
  auto picture = dtest::NewDrawPicture();
  auto* flat = DrawFlatAdd<TkvFlatPoly3D>(*picture);
  flat->AddSegment({{10, 10, 0}, {10.5, 10, 0}, {40, 10, 0}}, false);
  flat->AddSegment({{60, 60, 3}, {90, 60, 3}}, false);
  dtest::DrawShow(*picture, 0, 100, 100, 0);
  const auto canvas = dtest::DrawLogged(*picture);
  const auto lines = canvas->OfKind("polyline");
  ASSERT_EQ(lines.size(), 2u);
  const auto px = [&](double AX, double AY) { return DrawFlatPixelOf(*picture, AX, AY); };
  EXPECT_EQ(lines[0].Points.size(), 3u);
  EXPECT_EQ(lines[1].Points, (std::vector<gfx::Point>{px(60, 60), px(90, 60)}));
}

// Each group (k, the k boundary counts, the group's total) is one poly-polygon in the entity's colour.
TEST(DrawFlat, HatchGroupsArePolyPolygons)
{
  auto picture = dtest::NewDrawPicture();
  auto* flat = DrawFlatAdd<TkvFlatHatch>(*picture);
  flat->SetColorCAD(TkvColorCAD{acIndexColor, 1, {}});
  flat->Put({{10, 10, 0}, {40, 10, 0}, {40, 40, 0}, {10, 40, 0},                       // group 1
             {60, 60, 0}, {90, 60, 0}, {90, 90, 0}, {60, 90, 0}, {70, 70, 0}, {80, 70, 0}, {75, 80, 0}});  // group 2
  flat->SetCounts({1, 4, 4, 2, 4, 3, 7, 0});
  dtest::DrawShow(*picture, 0, 100, 100, 0);
  const auto canvas = dtest::DrawLogged(*picture);
  const auto polygons = canvas->OfKind("polygon");
  ASSERT_EQ(polygons.size(), 2u);
  const auto px = [&](double AX, double AY) { return DrawFlatPixelOf(*picture, AX, AY); };
  EXPECT_EQ(polygons[0].Counts, (std::vector<int>{4}));
  EXPECT_EQ(polygons[0].Points.front(), px(10, 10));
  EXPECT_EQ(polygons[1].Counts, (std::vector<int>{4, 3}));
  EXPECT_EQ(polygons[1].Points.front(), px(60, 60));
  EXPECT_EQ(polygons[1].Points.back(), px(75, 80));
  EXPECT_EQ(polygons[0].Brush.color, TColor(0x0000FF));  // red
}

// Counts that do not fit the stored points or the count list stop the walk where they stop fitting; what fitted
// before is drawn.
TEST(DrawFlat, MalformedCountsStopAtTheData)
{
  const struct {
    const char* Name;
    std::initializer_list<int> Counts;
    int Parts;
  } hatches[] = {
      {"group past the points", {1, 4, 4, 1, 4, 4}, 1},
      {"boundary past the points", {1, 1000000, 1000000}, 0},
      {"k past the counts", {5, 4, 4}, 0},
      {"negative k", {-1, 4, 4}, 0},
      {"negative boundary", {2, 4, -4, 0}, 0},
      {"huge k", {0x7FFFFFFF, 4}, 0},
      {"group then garbage", {1, 4, 4, 3}, 1},
  };
  for (const auto& c : hatches) {
    SCOPED_TRACE(c.Name);
    auto picture = dtest::NewDrawPicture();
    auto* flat = DrawFlatAdd<TkvFlatHatch>(*picture);
    flat->Put({{10, 10, 0}, {40, 10, 0}, {40, 40, 0}, {10, 40, 0}});
    flat->SetCounts(c.Counts);
    dtest::DrawShow(*picture, 0, 100, 100, 0);
    const auto canvas = dtest::DrawLogged(*picture);
    EXPECT_EQ(canvas->Count("polygon"), c.Parts);
  }
  const struct {
    const char* Name;
    std::initializer_list<int> Counts;
    std::vector<int> Parts;
  } polys[] = {
      {"run past the points", {1000000}, {5}},
      {"negative run", {-3, 2}, {}},
      {"runs after the points", {2, 0, 2, 99}, {3, 3}},
      {"no counts", {}, {}},
  };
  for (const auto& c : polys) {
    SCOPED_TRACE(c.Name);
    auto picture = dtest::NewDrawPicture();
    auto* flat = DrawFlatAdd<TkvFlatPoly>(*picture);
    flat->Put({{10, 10, 0}, {40, 10, 0}, {40, 40, 0}, {10, 40, 0}});
    flat->SetCounts(c.Counts);
    dtest::DrawShow(*picture, 0, 100, 100, 0);
    const auto canvas = dtest::DrawLogged(*picture);
    const auto lines = canvas->OfKind("polyline");
    if (c.Parts.empty()) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Counts, c.Parts);
  }
}

// A proxy draws its sub-entities; in the selection matrix they are the proxy, and after it the next entity is
// itself again.
TEST(DrawProxy, SubEntitiesAreDrawnAsTheProxy)
{
  auto picture = dtest::NewDrawPicture();
  TObjectPtr<TkvDXFProxy> made(new TkvDXFProxy());
  for (const double y : {20.0, 40.0}) {
    TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
    line->SetPoint({10, y, 0});
    line->SetPoint1({90, y, 0});
    ASSERT_TRUE(made->InsertEntity(made->GetCount(), line.get()));
    line.release();
  }
  TkvDXFProxy* proxy = dtest::DrawAdd(*picture, std::move(made));
  TkvDXFLine* after = rtest::RenderAddLine(picture->GetConverter(), {10, 80, 0}, {90, 80, 0});
  dtest::DrawShow(*picture, 0, 100, 100, 0);
  picture->SetVisibleArea({101, 101});
  picture->SetSelectionMatrix(std::make_unique<TkvSelectionMatrix>());
  picture->SelectionMatrixMode = smEnabled;
  const auto canvas = dtest::DrawLogged(*picture);
  EXPECT_EQ(canvas->Count("polyline"), 3);
  TkvSelectionMatrix& matrix = *picture->GetSelectionMatrix();
  EXPECT_EQ(matrix.GetElementInMatrix(50, 80), proxy);
  EXPECT_EQ(matrix.GetElementInMatrix(50, 60), proxy);
  EXPECT_EQ(matrix.GetElementInMatrix(50, 20), after);
}
