// The drawing routines of the geometric kinds on documents built in code, checked through the logging canvas: the
// edges a 3D face shows, a line that collapses to one pixel, circles drawn as polylines (and device circles only in an
// upright flat solid view), polyface faces with hidden edges, mesh sizes from a file that exceed the points there are,
// and the walls of a thick solid.
#include <cmath>

#include <gtest/gtest.h>

#include "DrawTestSupport.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvPolylines.h"
#include "entities/DXFConvLeaders.h"

namespace {

TkvDXFVertex* DrawGeoVertex(TkvDXFPolyline& APolyline, const TFPoint& APoint, int32_t AFlags)
{
  TObjectPtr<TkvDXFVertex> vertex(new TkvDXFVertex());
  vertex->SetFlags(AFlags);
  vertex->SetPoint(APoint);
  TkvDXFVertex* raw = vertex.get();
  if (APolyline.AddEntity(raw) < 0) return nullptr;
  vertex.release();
  return raw;
}

// The segments (point pairs) of all polyline ops.
std::vector<std::pair<gfx::Point, gfx::Point>> DrawGeoSegments(const rtest::TRenderLogCanvas& ACanvas)
{
  std::vector<std::pair<gfx::Point, gfx::Point>> segments;
  for (const rtest::TRenderOp& op : ACanvas.OfKind("polyline")) {
    std::size_t at = 0;
    const std::vector<int> counts = op.Counts.empty() ? std::vector<int>{int(op.Points.size())} : op.Counts;
    for (int c : counts) {
      for (int i = 0; i + 1 < c; ++i) segments.push_back({op.Points[at + i], op.Points[at + i + 1]});
      at += c;
    }
  }
  return segments;
}

// Points equal within a pixel (the view maps 100 units onto 101 pixels).
bool DrawGeoNear(const gfx::Point& A, const gfx::Point& B) { return std::abs(A.x - B.x) <= 1 && std::abs(A.y - B.y) <= 1; }

}  // namespace

// Bits 1, 2, 4 and 8 hide the edges that start at corners 0 to 3.
TEST(DrawGeometry, ThreeDFaceShowsOnlyItsVisibleEdges)
{
  const struct {
    int32_t Flags;
    int Edges;
  } cases[] = {{0, 4}, {15, 0}, {5, 2}, {8, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Flags);
    auto picture = dtest::NewDrawPicture();
    TObjectPtr<TkvDXF3dFace> made(new TkvDXF3dFace());
    made->SetPoint({10, 10, 0});
    made->SetPoint1({90, 10, 0});
    made->SetPoint2({90, 90, 0});
    made->SetPoint3({10, 90, 0});
    TkvDXF3dFace* face = dtest::DrawAdd(*picture, std::move(made));
    face->SetFlags(c.Flags);
    dtest::DrawShow(*picture, 0, 100, 100, 0);
    const auto canvas = dtest::DrawLogged(*picture);
    EXPECT_EQ(DrawGeoSegments(*canvas).size(), std::size_t(c.Edges));
    if (c.Flags == 5) {
      // Edges 1-2 and 3-0 are the right and left sides: both vertical.
      for (const auto& s : DrawGeoSegments(*canvas)) EXPECT_EQ(s.first.x, s.second.x);
    }
  }
}

TEST(DrawGeometry, ZeroLengthLineIsOnePixel)
{
  auto picture = dtest::NewDrawPicture();
  rtest::RenderAddLine(picture->GetConverter(), {50, 50, 0}, {50, 50, 0});
  rtest::RenderAddLine(picture->GetConverter(), {0, 0, 0}, {100, 100, 0});  // the extents
  dtest::DrawShow(*picture, 0, 100, 100, 0);
  const auto canvas = dtest::DrawLogged(*picture);
  ASSERT_EQ(canvas->Count("pixel"), 1);
  EXPECT_EQ(canvas->OfKind("pixel")[0].Points[0], (gfx::Point{50, 50}));
  EXPECT_EQ(canvas->Count("polyline"), 1);  // the other line
}

// Device ellipses only when asked for: by default a circle is its polyline, so it rotates, dashes and clips like
// every other curve.
TEST(DrawGeometry, CircleIsDrawnAsPolyline)
{
  auto picture = dtest::NewDrawPicture();
  TObjectPtr<TkvDXFCircle> made(new TkvDXFCircle());
  made->SetPoint({50, 50, 0});
  made->SetRadius(40);
  dtest::DrawAdd(*picture, std::move(made));
  dtest::DrawShow(*picture, 0, 100, 100, 0);
  const auto canvas = dtest::DrawLogged(*picture);
  EXPECT_EQ(canvas->Count("ellipse"), 0);
  EXPECT_EQ(canvas->Count("arc"), 0);
  EXPECT_EQ(canvas->Count("strokePath"), 1);  // a closed polyline goes through the path bracket
  // On pixels: the ring at 40 units, nothing at the centre.
  const gfx::Bitmap bitmap = dtest::DrawPixels(*picture);
  EXPECT_GT(dtest::DrawInkIn(bitmap, 88, 48, 92, 52), 0);
  EXPECT_GT(dtest::DrawInkIn(bitmap, 48, 8, 52, 12), 0);
  EXPECT_EQ(dtest::DrawInkIn(bitmap, 30, 30, 70, 70), 0);
}

// A face of vertex numbers 1, -2, 3, 0: three corners (0 ends it early), the edge from vertex 2 hidden.
TEST(DrawGeometry, PolyfaceFaceHidesTheEdgeOfANegativeIndex)
{
  auto picture = dtest::NewDrawPicture();
  TObjectPtr<TkvDXFPolyline> made(new TkvDXFPolyline());
  made->SetFlags(PolylineFlagPolyface);
  made->SetMeshM(3);
  made->SetMeshN(1);
  for (const TFPoint& p : {TFPoint{10, 10, 0}, TFPoint{90, 10, 0}, TFPoint{90, 90, 0}})
    DrawGeoVertex(*made, p, 128 + 64);
  TkvDXFVertex* record = DrawGeoVertex(*made, {0, 0, 0}, 128);
  const int32_t indexes[4] = {1, -2, 3, 0};
  for (int i = 0; i < 4; ++i) record->SetPolyFaceIndex(i + 1, indexes[i]);
  TkvDXFPolyline* face = dtest::DrawAdd(*picture, std::move(made));
  ASSERT_TRUE(face->IsPolyFaceMesh());
  dtest::DrawShow(*picture, 0, 100, 100, 0);
  const auto canvas = dtest::DrawLogged(*picture);
  const auto segments = DrawGeoSegments(*canvas);
  ASSERT_EQ(segments.size(), 2u);
  // 1 -> 2 along the bottom and 3 -> 1 on the diagonal; 2 -> 3 (the right side) is hidden.
  EXPECT_TRUE(DrawGeoNear(segments[0].first, {10, 90}));
  EXPECT_TRUE(DrawGeoNear(segments[0].second, {90, 90}));
  EXPECT_TRUE(DrawGeoNear(segments[1].first, {90, 10}));
  EXPECT_TRUE(DrawGeoNear(segments[1].second, {10, 90}));
}

// Mesh sizes far beyond the vertices present draw only the points there are.
TEST(DrawGeometry, MalformedMeshCountsAreBoundedByThePoints)
{
  const struct {
    int32_t M, N;
  } cases[] = {{1000, 1000}, {2, 1000000}, {-5, 3}, {3, 0}, {0x7FFFFFFF, 0x7FFFFFFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.M) + " x " + std::to_string(c.N));
    auto picture = dtest::NewDrawPicture();
    TObjectPtr<TkvDXFPolyline> made(new TkvDXFPolyline());
    made->SetFlags(PolylineFlagMesh);
    for (const TFPoint& p : {TFPoint{10, 10, 0}, TFPoint{90, 10, 0}, TFPoint{10, 90, 0}, TFPoint{90, 90, 0}})
      DrawGeoVertex(*made, p, 64);
    made->SetMeshM(c.M);
    made->SetMeshN(c.N);
    dtest::DrawAdd(*picture, std::move(made));
    dtest::DrawShow(*picture, 0, 100, 100, 0);
    const auto canvas = dtest::DrawLogged(*picture);
    for (const rtest::TRenderOp& op : canvas->OfKind("polyline")) {
      for (const gfx::Point& p : op.Points) {
        EXPECT_TRUE(DrawGeoNear(p, {10, 10}) || DrawGeoNear(p, {90, 10}) || DrawGeoNear(p, {10, 90}) ||
                    DrawGeoNear(p, {90, 90}))
            << p.x << ", " << p.y;
      }
      EXPECT_LE(op.Points.size(), 16u);
    }
  }
}

// With device ellipses on, a circle is one only in an upright flat view with a solid line: turned, seen in 3D or
// dashed it falls back to its polyline.
TEST(DrawGeometry, DeviceCircleFallsBackToItsPolyline)
{
  const struct {
    const char* Name;
    bool Ellipse;
    void (*Setup)(TkvCADImage&, TkvDXFCircle&);
  } cases[] = {
      {"upright", true, [](TkvCADImage&, TkvDXFCircle&) {}},
      {"rotated", false, [](TkvCADImage& APicture, TkvDXFCircle&) { APicture.Rotate(axisZ, 30); }},
      {"3D view", false, [](TkvCADImage& APicture, TkvDXFCircle&) { APicture.GetConverter()->SetVPort({1, 1, 1}); }},
      {"dashed", false,
       [](TkvCADImage& APicture, TkvDXFCircle& ACircle) {
         const double dashes[] = {10, -5};
         ACircle.SetLineType(APicture.GetConverter()->AddLineType(u"DRAWGEO_DASHED", false, dashes));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto picture = dtest::NewDrawPicture();
    picture->SetUseWinEllipse(true);
    TObjectPtr<TkvDXFCircle> made(new TkvDXFCircle());
    made->SetPoint({50, 50, 0});
    made->SetRadius(40);
    TkvDXFCircle* circle = dtest::DrawAdd(*picture, std::move(made));
    picture->GetExtents();  // the current layout, which a turn turns
    c.Setup(*picture, *circle);
    picture->GetConverter()->Loads(circle);
    dtest::DrawShow(*picture, 0, 100, 100, 0);
    const auto canvas = dtest::DrawLogged(*picture);
    EXPECT_EQ(canvas->Count("ellipse"), c.Ellipse ? 1 : 0);
    EXPECT_EQ(canvas->Count("polyline") + canvas->Count("strokePath") > 0, !c.Ellipse);
    if (std::string(c.Name) == "dashed") {
      // Dash by dash: the ring of 251 units in dashes of 10 and gaps of 5.
      const auto lines = canvas->OfKind("polyline");
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_GE(lines[0].Counts.size(), 10u);
    }
  }
}

// A solid with a thickness seen face on (from above) is its filled outline; turned away from the view its walls
// show: the base, the raised outline and the edges between them.
TEST(DrawGeometry, SolidSeenFaceOnHasNoWalls)
{
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "turned" : "face on");
    auto picture = dtest::NewDrawPicture();
    TObjectPtr<TkvDXFSolid> made(new TkvDXFSolid());
    made->SetPoint({20, 20, 0});
    made->SetPoint1({80, 20, 0});
    made->SetPoint2({20, 80, 0});
    made->SetPoint3({80, 80, 0});
    made->SetZThick(30);
    dtest::DrawAdd(*picture, std::move(made));
    picture->GetExtents();  // the current layout, which a turn turns
    if (turned) picture->Rotate(axisX, 60);
    picture->GetExtents();
    const auto canvas = dtest::DrawLogged(*picture);
    if (!turned) {
      EXPECT_EQ(canvas->Count("polygon"), 1);
      EXPECT_EQ(canvas->Count("polyline"), 0);
    } else {
      EXPECT_EQ(canvas->Count("polygon"), 0);
      EXPECT_EQ(canvas->Count("polyline"), 2 + 5);  // two outlines of five pixels (closed), five edges
    }
  }
}

// A leader whose path is a spline is the curve through all its vertices, drawn: ink at every vertex and none on the
// straight chord from the first vertex to the last, which the curve leaves.
TEST(DrawGeometry, SplineLeaderPassesThroughItsVertices)
{
  const std::vector<std::vector<TFPoint>> paths = {
      {{10, 20, 0}, {50, 85, 0}, {90, 20, 0}},
      {{10, 20, 0}, {30, 80, 0}, {50, 40, 0}, {70, 80, 0}, {90, 20, 0}},
  };
  for (const auto& points : paths) {
    SCOPED_TRACE(points.size());
    auto picture = dtest::NewDrawPicture();
    TObjectPtr<TkvDXFLeader> made(new TkvDXFLeader());
    for (const TFPoint& p : points) made->Controls().Add(p);
    made->SetIsSpline(true);
    made->SetArrowhead(false);
    dtest::DrawAdd(*picture, std::move(made));
    dtest::DrawShow(*picture, 0, 100, 100, 0);
    const gfx::Bitmap bitmap = dtest::DrawPixels(*picture);
    // The view maps 100 units onto 101 pixels, Y downwards.
    for (const TFPoint& p : points) {
      const int x = int(std::lround(p.X)), y = int(std::lround(100 - p.Y));
      EXPECT_GT(dtest::DrawInkIn(bitmap, x - 1, y - 1, x + 1, y + 1), 0) << p.X << " " << p.Y;
    }
    EXPECT_EQ(dtest::DrawInkIn(bitmap, 20, 78, 80, 82), 0);
  }
}
