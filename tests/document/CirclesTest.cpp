// Circles, arcs and ellipses: tessellation into N + 1 points whatever the sweep, the arc's angle rules and measures,
// extrusion (the ellipse's one-time conversion from world coordinates), thickness, and the ellipse's axis angle.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CurvesTestSupport.h"

using namespace ctest;

namespace {

// Copies the points out, so that a list taken before a second load can be compared with the one
// computed afterwards.
std::vector<TFPoint> Points(const TkvCADBasePolyline& ACurve)
{
  return std::vector<TFPoint>(ACurve.PolyPoints().List(), ACurve.PolyPoints().List() + ACurve.PointCount());
}

}  // namespace

TEST(Circle, FortyNinePointsFromAndBackToTheStartAngle)
{
  TCurveDocument f;
  auto circle = Make<TkvDXFCircle>();
  circle->SetPoint({1, 1, 0});
  circle->SetRadius(2);
  // Zero, negative and NaN radii are ignored, and the radius stays 2.
  circle->SetRadius(0);
  circle->SetRadius(-1);
  circle->SetRadius(std::nan(""));
  EXPECT_EQ(circle->GetRadius(), 2);
  f.Doc->Loads(circle.get());
  // 48 parts need 49 points, because the start point is repeated at the end. Each part spans 7.5
  // degrees, so point 12 lies at 90 degrees, straight above the centre.
  ASSERT_EQ(circle->PointCount(), 49);
  EXPECT_EQ(circle->GetPolyPoint(0), (TFPoint{3, 1, 0}));
  EXPECT_TRUE(PointNear(circle->GetPolyPoint(48), {3, 1, 0}, 1e-12));
  EXPECT_TRUE(PointNear(circle->GetPolyPoint(12), {1, 3, 0}, 1e-12));
  EXPECT_TRUE(circle->GetClosed());
  EXPECT_TRUE(circle->GetIsPLinegen());
  EXPECT_DOUBLE_EQ(circle->GetArea(), 4 * Pi);
  EXPECT_DOUBLE_EQ(circle->GetLength(), 4 * Pi);
  // Top is the larger Y: the centre (1, 1) with radius 2 gives Left 1 - 2 = -1 and Top 1 + 2 = 3.
  EXPECT_NEAR(circle->GetBox().Left, -1, 1e-12);
  EXPECT_NEAR(circle->GetBox().Top, 3, 1e-12);
  // The centre stays in object coordinates; the computed points are the world's.
  EXPECT_EQ(circle->GetPoint(), (TFPoint{1, 1, 0}));
  EXPECT_EQ(circle->EntName(), u"CIRCLE");
}

TEST(Arc, AngleRulesMeasuresAndEnds)
{
  struct Case {
    double Start, End, Radius;
    double SweepStart, SweepEnd;  // the curve parameters
    bool Closed;
  };
  // An end below the start gains a turn, so 350 to 10 becomes 350 to 370. A start of 730 drops two
  // turns and becomes 10, but -90 holds no whole turn and stays negative. Equal angles count as
  // closed although their sweep is 0.
  const Case cases[] = {
      {350, 10, 3, 350, 370, false},  // through 0: 20 degrees
      {730, 20, 1, 10, 20, false},    // the start loses its whole turns
      {0, 360, 1, 0, 360, true},      {0, 180, 1, 0, 180, false}, {90, 90, 2, 90, 90, true},
      {-90, 90, 1, -90, 90, false},
  };
  for (const Case& c : cases) {
    TCurveDocument f;
    auto arc = Make<TkvDXFArc>();
    arc->SetPoint({0, 0, 0});
    arc->SetRadius(c.Radius);
    arc->SetStartAngle(c.Start);
    arc->SetEndAngle(c.End);
    const TkvCurveParams params = arc->GetCurveParams();
    EXPECT_EQ(params.StartAngle, c.SweepStart) << c.Start;
    EXPECT_EQ(params.EndAngle, c.SweepEnd) << c.Start;
    EXPECT_EQ(arc->GetClosed(), c.Closed) << c.Start;
    // Length is radius times the sweep in radians: for 350 to 370 at radius 3, 3 * 20 * Pi / 180 =
    // Pi / 3.
    EXPECT_NEAR(arc->GetLength(), c.Radius * Pi / 180 * (c.SweepEnd - c.SweepStart), 1e-12) << c.Start;
    f.Doc->Loads(arc.get());
    // The point count does not depend on the sweep; even the 90 to 90 case gives 49 points, all at
    // one place.
    ASSERT_EQ(arc->PointCount(), 49) << c.Start;
    EXPECT_TRUE(PointNear(arc->GetPolyPoint(0), arc->GetStartPoint(), 1e-12)) << c.Start;
    EXPECT_TRUE(PointNear(arc->PolyPoints().Last(), arc->GetEndPoint(), 1e-12)) << c.Start;
  }
  // This arc is never loaded, so its height and area have to come from the radius and angles, not
  // from computed points.
  auto half = Make<TkvDXFArc>();
  half->SetRadius(1);
  half->SetEndAngle(180);
  EXPECT_NEAR(half->GetArcHeight(), 1, 1e-12);
  EXPECT_NEAR(half->GetArea(), Pi / 2, 1e-12);
  EXPECT_EQ(Make<TkvDXFArc>()->GetLength(), 0);  // no radius yet
  auto arc350 = Make<TkvDXFArc>();
  arc350->SetRadius(1);
  arc350->SetStartAngle(350);
  arc350->SetEndAngle(10);
  EXPECT_NEAR(arc350->GetLength(), Pi / 9, 1e-12);
  // The height is radius * (1 - cos(half the sweep)); half of 20 degrees is 10, which is Pi / 18.
  EXPECT_NEAR(arc350->GetArcHeight(), 1 - std::cos(Pi / 18), 1e-12);
}

TEST(Circle, ExtrusionAndThickness)
{
  TCurveDocument f;
  auto circle = Make<TkvDXFCircle>();
  circle->SetPoint({5, 0, 2});
  circle->SetRadius(1);
  // With this extrusion the object's X and Z axes are reversed in the world and Y is kept, so the
  // centre (5, 0, 2) lands at (-5, 0, -2).
  circle->SetExtrusion({0, 0, -1});
  circle->SetZThick(3);
  f.Doc->Loads(circle.get());
  // Thickness doubles the list: points 0 to 48 are the base outline, and 49 to 97 repeat it in the
  // same order, shifted by the thickness. Point 49 + i therefore belongs to point i, at Z = -2 - 3
  // = -5.
  ASSERT_EQ(circle->PointCount(), 98);
  for (int i = 0; i < 49; ++i) {
    const TFPoint p = circle->GetPolyPoint(i);
    EXPECT_NEAR(Distance(p, {-5, 0, -2}), 1, 1e-12) << i;
    EXPECT_TRUE(PointNear(circle->GetPolyPoint(49 + i), {p.X, p.Y, -5}, 1e-12)) << i;  // raised along the extrusion
  }
  EXPECT_EQ(circle->GetBox().Z1, -5);
  EXPECT_EQ(circle->GetBox().Z2, -2);
  // The centre stays in object coordinates: a second Loaded gives the same points.
  const std::vector<TFPoint> first = Points(*circle);
  f.Doc->Loads(circle.get());
  EXPECT_EQ(Points(*circle), first);

  // An arc's ends in world coordinates.
  auto arc = Make<TkvDXFArc>();
  arc->SetPoint({5, 0, 0});
  arc->SetRadius(1);
  arc->SetEndAngle(90);
  arc->SetExtrusion({0, 0, -1});
  // The start in object coordinates is (5 + 1, 0, 0), mirrored in X to -6. The end at 90 degrees
  // is (5, 1, 0), which becomes (-5, 1, 0).
  EXPECT_TRUE(PointNear(arc->GetStartPoint(), {-6, 0, 0}));
  EXPECT_TRUE(PointNear(arc->GetEndPoint(), {-5, 1, 0}));

  // A thick circle with a dashed pattern becomes its dash pieces.
  auto dashed = Make<TkvDXFCircle>();
  dashed->SetRadius(5);
  dashed->SetZThick(1);
  dashed->SetLineType(f.Dashed);
  f.Doc->Loads(dashed.get());
  EXPECT_TRUE(dashed->HoldsDashPieces());
  EXPECT_GT(dashed->PointCount(), 98);
}

TEST(Ellipse, ConvertedFromWorldCoordinatesOnceHoweverOftenItLoads)
{
  TCurveDocument f;
  auto ellipse = Make<TkvDXFEllipse>();
  ellipse->SetPoint({5, 0, 0});
  ellipse->SetRadPt({2, 0, 0});
  ellipse->SetRatio(0.5);
  ellipse->SetExtrusion({0, 0, -1});
  EXPECT_TRUE(ellipse->GetIsExtruded());
  // Unlike a circle, the ellipse is given in world coordinates. Loading rewrites its centre and
  // axis into object coordinates and clears the extruded state, which marks the conversion as
  // done.
  f.Doc->Loads(ellipse.get());
  EXPECT_FALSE(ellipse->GetIsExtruded());
  EXPECT_EQ(ellipse->GetPoint(), (TFPoint{-5, 0, 0}));
  EXPECT_EQ(ellipse->GetRadPt(), (TFPoint{-2, 0, 0}));
  EXPECT_EQ(ellipse->GetRadius(), 2);
  ASSERT_EQ(ellipse->PointCount(), 49);
  // In object coordinates the first point is at X = -5 - 2 = -7; going back to the world mirrors
  // it to 7. The box is thus centred on the original world X of 5.
  EXPECT_TRUE(PointNear(ellipse->GetPolyPoint(0), {7, 0, 0}, 1e-12));
  const TFRect box = ellipse->GetBox();
  EXPECT_NEAR(box.Left, 3, 1e-12);
  EXPECT_NEAR(box.Right, 7, 1e-12);
  EXPECT_NEAR(box.Top, 1, 1e-12);
  EXPECT_NEAR(box.Bottom, -1, 1e-12);
  const std::vector<TFPoint> first = Points(*ellipse);
  // Converting again would mirror the centre back to X = 5 and put the computed points around -5
  // in the world.
  f.Doc->Loads(ellipse.get());
  EXPECT_EQ(Points(*ellipse), first);
  // A copy takes the converted state with it.
  auto copy = Make<TkvDXFEllipse>();
  // If the copy took only the coordinates, its own load would convert values that are already in
  // object coordinates.
  copy->AssignEntity(ellipse.get());
  f.Doc->Loads(copy.get());
  EXPECT_EQ(Points(*copy), first);
}

TEST(Ellipse, AxisAngleRatioAndParameters)
{
  TCurveDocument f;
  auto ellipse = Make<TkvDXFEllipse>();
  ellipse->SetPoint({10, 20, 0});
  // The axis point is relative to the centre. Its length 3 spans Y from 17 to 23, and the ratio
  // makes the other half axis 1.5, so X runs from 8.5 to 11.5.
  ellipse->SetRadPt({0, 3, 0});
  ellipse->SetRatio(0.5);
  EXPECT_EQ(ellipse->GetMajorAxisAngle(), 90);
  EXPECT_DOUBLE_EQ(ellipse->GetAngle(), Pi / 2);
  f.Doc->Loads(ellipse.get());
  const TFRect box = ellipse->GetBox();
  EXPECT_NEAR(box.Left, 8.5, 1e-12);
  EXPECT_NEAR(box.Right, 11.5, 1e-12);
  EXPECT_NEAR(box.Bottom, 17, 1e-12);
  EXPECT_NEAR(box.Top, 23, 1e-12);
  EXPECT_EQ(ellipse->GetArea(), 0);
  EXPECT_EQ(ellipse->GetLength(), 0);

  ellipse->SetRadPt({0, -2, 0});
  // A downward axis answers 270, not -90.
  EXPECT_EQ(ellipse->GetMajorAxisAngle(), 270);
  ellipse->SetRadPt({1, 1, 0});
  EXPECT_DOUBLE_EQ(ellipse->GetMajorAxisAngle(), 45);

  // Stored parameters beyond one turn run at most one turn; an axis without length has no rotation.
  auto arc = Make<TkvDXFEllipse>();
  arc->SetStartAngle(10);
  // The sweep of 390 degrees is cut to one turn by moving the end to 10 + 360 = 370, while the
  // start is kept.
  arc->SetEndAngle(400);
  // This axis has no length in the XY plane, so no direction can be derived from it; the
  // parameters fall back to cosine 1 and sine 0.
  arc->SetRadPt({0, 0, 5});
  arc->SetRatio(1);
  f.Doc->Loads(arc.get());
  const TkvCurveParams params = arc->GetCurveParams();
  EXPECT_EQ(params.StartAngle, 10);
  EXPECT_EQ(params.EndAngle, 370);
  EXPECT_EQ(params.CosRotation, 1);
  EXPECT_EQ(params.SinRotation, 0);
  EXPECT_EQ(arc->GetEntType(), ceEllipse);
}
