// The outline of wide polyline segments: a quadrilateral per segment, widths clamped on arcs, dashes cut by a pattern
// up to the caller's dotted-point limit, mitred joins (also of the closing segment), extrusions, and the global width
// check.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "EntitiesTestDocument.h"
#include "document/DXFConvBasicEntities.h"
#include "document/kvLines.h"
#include "entities/DXFConvCreatorSegments.h"
#include "foundation/kvFunctionGeometry.h"
#include "support/ModelTestHelpers.h"

namespace {

struct TOlVertex {
  double X, Y, Bulge = 0, StartWidth = 0, EndWidth = 0;
};

TObjectPtr<TkvDXFLWPolyline> OlPolyline(std::initializer_list<TOlVertex> AVertexes, bool AClosed = false,
                                        double AGlobalWidth = 0)
{
  TObjectPtr<TkvDXFLWPolyline> polyline(new TkvDXFLWPolyline());
  polyline->SetClosed(AClosed);
  polyline->SetGlobalWidth(AGlobalWidth);
  for (const TOlVertex& v : AVertexes) {
    TObjectPtr<TkvDXFVertex> vertex(new TkvDXFVertex());
    vertex->SetPoint({v.X, v.Y, 0});
    vertex->SetBulge(v.Bulge);
    vertex->SetStartWidth(v.StartWidth);
    vertex->SetEndWidth(v.EndWidth);
    if (polyline->AddEntity(vertex.get()) >= 0) vertex.release();
  }
  return polyline;
}

std::vector<TFPoint> OlArrows(const TkvDXFPolyline* APolyline)
{
  std::vector<TFPoint> points;
  if (const TFPointList* arrows = APolyline->Arrows())
    for (int i = 0; i < arrows->Count(); ++i) points.push_back(arrows->List()[i]);
  return points;
}

void OlExpectQuad(const std::vector<TFPoint>& AArrows, size_t AFirst, std::initializer_list<TFPoint> ACorners)
{
  ASSERT_GE(AArrows.size(), AFirst + 4);
  size_t i = AFirst;
  for (const TFPoint& corner : ACorners) qtest::ExpectNear(AArrows[i++], corner, 1e-12);
}

// A dash pattern of a dash and a gap of one unit, loaded without fonts.
std::unique_ptr<TkvLines> OlDashes()
{
  auto lines = std::make_unique<TkvLines>();
  const double parts[] = {1, -1};
  lines->Initialize(parts);
  lines->LoadedWithFonts(nullptr);
  return lines;
}

}  // namespace

// Width 1 from (0, 0) to (10, 0): one quadrilateral with its corners at Y = +0.5 and -0.5; the polyline's box grows
// by it. Equal widths on every vertex become the global width.
TEST(Outline, AQuadrilateralPerSegment)
{
  auto doc = entitiestest::NewDrawing();
  TkvDXFLWPolyline* polyline = entitiestest::AddToModel(doc.get(), OlPolyline({{0, 0, 0, 1, 1}, {10, 0, 0, 1, 1}}));
  const auto arrows = OlArrows(polyline);
  ASSERT_EQ(arrows.size(), 4u);
  OlExpectQuad(arrows, 0, {{0, 0.5, 0}, {10, 0.5, 0}, {10, -0.5, 0}, {0, -0.5, 0}});
  EXPECT_EQ(polyline->GetBox().Top, 0.5);
  EXPECT_EQ(polyline->GetGlobalWidth(), 1);

  // A tapering segment: half widths from 0.5 to 0 along it.
  TkvDXFLWPolyline* taper = entitiestest::AddToModel(doc.get(), OlPolyline({{0, 0, 0, 1, 0}, {10, 0}}));
  OlExpectQuad(OlArrows(taper), 0, {{0, 0.5, 0}, {10, 0, 0}, {10, 0, 0}, {0, -0.5, 0}});
  EXPECT_EQ(taper->GetGlobalWidth(), 0);
}

// A half circle of radius 1 from (0, 0) to (2, 0) with width 5: the half widths are held to the radius, so the inner
// side of every piece lies on the centre and the outer side on the circle of radius 2.
TEST(Outline, ArcWidthsAreHeldToTheRadius)
{
  auto doc = entitiestest::NewDrawing();
  TkvDXFLWPolyline* polyline = entitiestest::AddToModel(doc.get(), OlPolyline({{0, 0, 1, 5, 5}, {2, 0}}));
  const auto arrows = OlArrows(polyline);
  ASSERT_FALSE(arrows.empty());
  ASSERT_EQ(arrows.size() % 4, 0u);
  const TFPoint centre{1, 0, 0};
  for (size_t i = 0; i < arrows.size(); i += 4) {
    EXPECT_NEAR(PointDistanceXY(arrows[i], centre), 0, 1e-9) << i;
    EXPECT_NEAR(PointDistanceXY(arrows[i + 1], centre), 0, 1e-9) << i;
    EXPECT_NEAR(PointDistanceXY(arrows[i + 2], centre), 2, 1e-9) << i;
    EXPECT_NEAR(PointDistanceXY(arrows[i + 3], centre), 2, 1e-9) << i;
  }
}

// A pattern cuts the segment into dash pieces, each with its quadrilateral, and stays the polyline's outline pattern;
// a segment whose dashes would take more points than the limit is drawn solid (the library's 8000, or a lower limit
// a caller passes).
TEST(Outline, DashesUpToTheDottedPointLimit)
{
  auto doc = entitiestest::NewDrawing();
  const auto dashes = OlDashes();
  const int limit = LibrarySettings().MaxPatternRepeats;
  ASSERT_EQ(limit, 8000);

  TkvDXFLWPolyline* shortOne = entitiestest::AddToModel(doc.get(), OlPolyline({{0, 0, 0, 1, 1}, {10, 0, 0, 1, 1}}));
  TkvCreatorSegments dashed(shortOne, nullptr, dashes.get(), limit);
  dashed.LoadSegments(false);
  const auto pieces = OlArrows(shortOne);
  ASSERT_GT(pieces.size(), 4u);
  ASSERT_EQ(pieces.size() % 4, 0u);
  // Dashes of one unit, laid centred: the two end pieces are halves.
  for (size_t i = 0; i < pieces.size(); i += 4) {
    EXPECT_NEAR(pieces[i].Y, 0.5, 1e-12);
    const bool end = i == 0 || i + 4 == pieces.size();
    EXPECT_NEAR(pieces[i + 1].X - pieces[i].X, end ? 0.5 : 1, 1e-9) << i;
  }
  EXPECT_EQ(shortOne->ArrowsLines(), dashes.get());

  TkvCreatorSegments lowLimit(shortOne, nullptr, dashes.get(), 8);
  lowLimit.LoadSegments(false);
  EXPECT_EQ(OlArrows(shortOne).size(), 4u);

  // 20000 units of dashes of one unit: 10000 dashes, 20000 points, more than 8000.
  TkvDXFLWPolyline* longOne =
      entitiestest::AddToModel(doc.get(), OlPolyline({{0, 0, 0, 1, 1}, {20000, 0, 0, 1, 1}}));
  TkvCreatorSegments solid(longOne, nullptr, dashes.get(), limit);
  solid.LoadSegments(false);
  OlExpectQuad(OlArrows(longOne), 0, {{0, 0.5, 0}, {20000, 0.5, 0}, {20000, -0.5, 0}, {0, -0.5, 0}});
  EXPECT_EQ(OlArrows(longOne).size(), 4u);
}

// A right angle: the inner and outer sides of both segments meet at the mitre points (9.5, 0.5) and (10.5, -0.5). A
// closed square also joins its closing segment to the first one. A hairpin turn is not mitred.
TEST(Outline, MitredJoins)
{
  auto doc = entitiestest::NewDrawing();
  TkvDXFLWPolyline* corner = entitiestest::AddToModel(doc.get(), OlPolyline({{0, 0}, {10, 0}, {10, 10}}, false, 1));
  const auto arrows = OlArrows(corner);
  ASSERT_EQ(arrows.size(), 8u);
  OlExpectQuad(arrows, 0, {{0, 0.5, 0}, {9.5, 0.5, 0}, {10.5, -0.5, 0}, {0, -0.5, 0}});
  OlExpectQuad(arrows, 4, {{9.5, 0.5, 0}, {9.5, 10, 0}, {10.5, 10, 0}, {10.5, -0.5, 0}});

  TkvDXFLWPolyline* square =
      entitiestest::AddToModel(doc.get(), OlPolyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, 1));
  const auto closed = OlArrows(square);
  ASSERT_EQ(closed.size(), 16u);
  qtest::ExpectNear(closed[0], {0.5, 0.5, 0});
  qtest::ExpectNear(closed[3], {-0.5, -0.5, 0});
  qtest::ExpectNear(closed[13], {0.5, 0.5, 0});
  qtest::ExpectNear(closed[14], {-0.5, -0.5, 0});

  // Back along itself at 10 degrees: the outer corner's angle is far below 29 degrees.
  const double back = 10 - 10 * std::cos(10 * qtest::kPi / 180);
  TkvDXFLWPolyline* hairpin = entitiestest::AddToModel(
      doc.get(), OlPolyline({{0, 0}, {10, 0}, {back, 10 * std::sin(10 * qtest::kPi / 180)}}, false, 1));
  const auto pin = OlArrows(hairpin);
  ASSERT_EQ(pin.size(), 8u);
  qtest::ExpectNear(pin[1], {10, 0.5, 0}, 1e-12);
  qtest::ExpectNear(pin[2], {10, -0.5, 0}, 1e-12);
}

// With an extrusion the outline is built in object coordinates and comes back in world coordinates: for the extrusion
// (0, 0, -1) X is mirrored.
TEST(Outline, ExtrudedPolylines)
{
  auto doc = entitiestest::NewDrawing();
  auto made = OlPolyline({{0, 0, 0, 1, 1}, {10, 0, 0, 1, 1}});
  made->SetExtrusion({0, 0, -1});
  TkvDXFLWPolyline* polyline = entitiestest::AddToModel(doc.get(), std::move(made));
  OlExpectQuad(OlArrows(polyline), 0, {{0, 0.5, 0}, {-10, 0.5, 0}, {-10, -0.5, 0}, {0, -0.5, 0}});
}
