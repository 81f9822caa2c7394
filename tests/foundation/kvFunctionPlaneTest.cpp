/*
 * Checks the plane geometry functions against results worked out by hand, from direction angles
 * and arcs through ellipses, segments and polygons to circles. The tests share no state and can
 * run in any order. Most walk a table of cases and stream the input into the failure message, so a
 * failing row can be identified. Exact comparison is used where a function must snap to a value or
 * return a fixed fallback, and a tolerance where rounding is expected. Functions with output
 * parameters are called under ASSERT_TRUE before their outputs are compared.
 */
#include "foundation/kvFunctionPlane.h"

#include <gtest/gtest.h>

#include "support/ModelTestHelpers.h"

#include <cmath>
#include <initializer_list>

#include "foundation/kvLists.h"

using qtest::kPi;
using qtest::Points;
using qtest::ExpectNear;

namespace {




}  // namespace

TEST(FunctionPlane, DirectionAngles)
{
  struct Case {
    TFPoint to;
    double degrees;
  };
  const Case cases[] = {{{1, 0, 0}, 0},      {{1, 1, 0}, 45},   {{0, 1, 0}, 90},   {{-1, 1, 0}, 135},
                        {{-1, 0, 0}, 180},   {{-1, -1, 0}, 225}, {{0, -1, 0}, 270}, {{1, -1, 0}, 315},
                        {{1, -1e-12, 0}, 0}};  // a full turn becomes 0
  // The last row lies about 5.7e-11 degrees below a full turn. That is more than the 1e-12 allowed
  // here, so only a result snapped to 0 passes.
  for (const Case& c : cases) {
    EXPECT_NEAR(GetAngleOfVector(ZeroPoint, c.to), c.degrees, 1e-12) << c.to.X << "," << c.to.Y;
    EXPECT_NEAR(GetAngleOfVector(ZeroPoint, c.to, auRadians), c.degrees * kPi / 180, 1e-14);
  }
  // The signs mirror the vector; the tolerance widens the vertical band.
  EXPECT_NEAR(GetAngleOfVector(ZeroPoint, {1, 1, 0}, auDegrees, 1e-9, -1, 1), 135, 1e-12);
  EXPECT_NEAR(GetAngleOfVector(ZeroPoint, {1, 1, 0}, auDegrees, 1e-9, 1, -1), 315, 1e-12);
  // The true direction is about 270.57 degrees, but |X| = 0.01 is within the tolerance of 0.1, so
  // the vector counts as vertical and gives exactly 270.
  EXPECT_EQ(GetAngleOfVector(ZeroPoint, {0.01, -1, 0}, auDegrees, 0.1), 270);

  EXPECT_EQ(AngleOfXY(-1, 0), 180);
  EXPECT_EQ(AngleOfXY(1e-10, -5), 270);
  // A zero vector has no direction; callers get 90 rather than an error.
  EXPECT_EQ(AngleOfXY(0, 0), 90);
  EXPECT_NEAR(AngleOfXY(-1, -1), 225, 1e-12);
  EXPECT_NEAR(AngleOfXY(1, -1), 315, 1e-12);

  EXPECT_EQ(CosAngleXY({1e-5, 0, 0}, {1, 0, 0}), 1);  // too short to measure
  EXPECT_NEAR(AngleBetweenVectors({1, 0, 0}, {-1, 1, 0}), 135, 1e-12);
  // The last argument selects radians. The angle between vectors is unsigned: {0, -3} points to
  // 270 degrees, yet the result is a quarter turn.
  EXPECT_NEAR(AngleBetweenVectors({1, 0, 0}, {0, -3, 0}, true), kPi / 2, 1e-15);
  // The third point is the common origin. The vectors here are (1, 0) and (2, 1), so the same
  // direction does not require them to be parallel; the next call compares (1, 0) with (-1, 0).
  EXPECT_TRUE(IsSameDirectionXY({2, 1, 0}, {3, 2, 0}, {1, 1, 0}));
  EXPECT_FALSE(IsSameDirectionXY({2, 1, 0}, {0, 1, 0}, {1, 1, 0}));

  EXPECT_NEAR(AngleAtVertex({0, 0, 0}, {1, 0, 0}, {0, 2, 0}), 90, 1e-12);
  EXPECT_NEAR(AngleAtVertex({0, 0, 0}, {1, 0, 0}, {1, 1, 0}), 45, 1e-12);
  EXPECT_EQ(AngleAtVertex({0, 0, 0}, {1, 0, 0}, {2, 0, 0}), 0);
  EXPECT_EQ(AngleAtVertex({0, 0, 0}, {1, 0, 0}, {-2, 0, 0}), 180);
  // A leg of zero length leaves the angle undefined, and 90 is the fallback.
  EXPECT_EQ(AngleAtVertex({0, 0, 0}, {0, 0, 0}, {1, 1, 0}), 90);
  const auto swapXY = [](const TFPoint& p) { return TFPoint{p.Y, p.X, p.Z}; };
  // Swapping X and Y is a reflection, which keeps the size of the angle, so the mapped points
  // still enclose 45 degrees.
  EXPECT_NEAR(AngleAtVertexMapped({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, swapXY), 45, 1e-12);
}

TEST(FunctionPlane, ArcAngleRanges)
{
  struct Case {
    double angle, start, end;
    bool on;
  };
  // Arcs run counter-clockwise and pass through 0 when the end is below the start: 350..10 covers
  // 20 degrees. Equal start and end hold that single angle, not a full circle.
  const Case cases[] = {
      {0, 350, 10, true},    {360, 350, 10, true}, {180, 350, 10, false}, {355, 350, 10, true},
      {10, 10, 10, true},    {11, 10, 10, false},  {45, 0, 90, true},     {90, 0, 90, true},
      {91, 0, 90, false},    {90 + 1e-8, 0, 90, true},  // relative 1e-9 of 90
      {349.9, 350, 10, false}, {10, 350, 10, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsAngleOnArc(c.angle, c.start, c.end), c.on) << c.angle << " on " << c.start << ".." << c.end;

  EXPECT_EQ(ArcMidAngle(0, 90), 45);
  EXPECT_EQ(ArcMidAngle(350, 10), 0);   // start moved to -10
  EXPECT_EQ(ArcMidAngle(300, 100), 20);  // start moved to -60
  EXPECT_EQ(ArcMidAngle(200, 300), 250);

  struct Norm {
    double s, e, s2, e2;
  };
  // In each row the start is brought into 0..360 and the end lies above it. For -90..270 the start
  // becomes 270, so the end moves on to 630; 45..45 becomes a full turn, unlike in IsAngleOnArc.
  const Norm norms[] = {{-90, 270, 270, 630}, {0, 360, 0, 360}, {370, 30, 10, 30}, {-30, -10, 330, 350},
                        {45, 45, 45, 405}};
  for (const Norm& n : norms) {
    double s = n.s, e = n.e;
    NormalizeArcAngles(s, e);
    EXPECT_EQ(s, n.s2) << n.s << ".." << n.e;
    EXPECT_EQ(e, n.e2) << n.s << ".." << n.e;
  }
  const TkvArcR arc = NormalizeArcR({{0, 0, 0}, 1, 370, 360});
  EXPECT_EQ(arc.AngleS, 10);
  EXPECT_EQ(arc.AngleE, 360);  // left alone up to 360
  EXPECT_EQ(NormalizeArcR({{0, 0, 0}, 1, 10, 400}).AngleE, 40);
}

TEST(FunctionPlane, EllipseParameters)
{
  // Major axis (2, 0), ratio 0.5.
  EXPECT_NEAR(EllipseParamAngle(ZeroPoint, {2, 0, 0}, {0, 1, 0}, false, 0.5), 90, 1e-12);
  // The parameter t satisfies (2 cos t, sin t), so it differs from the direction of the point:
  // here t is 45 while the point is seen at about 26.6 degrees.
  EXPECT_NEAR(EllipseParamAngle(ZeroPoint, {2, 0, 0}, {std::sqrt(2.0), std::sqrt(0.5), 0}, false, 0.5), 45, 1e-12);
  // Relative to the centre, with a turned major axis.
  const TFPoint c = {10, 10, 0};
  const TFPoint onEllipse = SumFPoints(c, RotatePointXY({2 * std::cos(kPi / 3), std::sin(kPi / 3), 0}, 90));
  EXPECT_NEAR(EllipseParamAngle(c, {0, 2, 0}, onEllipse, true, 0.5), 60, 1e-9);
  // A major axis that is too short, or a ratio of 0, makes the parameter undefined; both return
  // 90.
  EXPECT_EQ(EllipseParamAngle(c, {1e-5, 0, 0}, onEllipse, true, 0.5), 90);
  EXPECT_EQ(EllipseParamAngle(c, {2, 0, 0}, onEllipse, true, 0), 90);

  TFPoint major;
  double ratio = 0;
  // The axis ends may come in either order. Their distances from the centre are 1 and 3, so the
  // second becomes the major axis, returned relative to the centre.
  ASSERT_TRUE(EllipseAxesToMajorRatio({1, 1, 0}, {1, 2, 0}, {4, 1, 0}, major, ratio));
  EXPECT_EQ(major, (TFPoint{3, 0, 0}));
  EXPECT_DOUBLE_EQ(ratio, 1.0 / 3);
  EXPECT_FALSE(EllipseAxesToMajorRatio({1, 1, 0}, {1, 1, 0}, {4, 1, 0}, major, ratio));
  ASSERT_TRUE(EllipseRadiiToMajorRatio(1, 4, major, ratio));
  EXPECT_EQ(major, (TFPoint{0, 4, 0}));
  EXPECT_EQ(ratio, 0.25);

  // Conjugate diameters of an ellipse with semi-axes 3 and 1 turned by 30 degrees.
  const TFPoint centre = {5, -2, 0};
  for (double t : {20.0, 50.0, 100.0}) {
    const double tr = t * kPi / 180;
    // The ends of conjugate diameters lie 90 degrees apart in the ellipse parameter: d1 is at t
    // and d2 at t + 90, where cos becomes -sin t and sin becomes cos t.
    const TFPoint d1 = SumFPoints(centre, RotatePointXY({3 * std::cos(tr), std::sin(tr), 0}, 30));
    const TFPoint d2 = SumFPoints(centre, RotatePointXY({-3 * std::sin(tr), std::cos(tr), 0}, 30));
    TFPoint ax, ay;
    ASSERT_TRUE(ConjugateDiametersToAxes(centre, d1, d2, ax, ay)) << t;
    const TFPoint u = SubtractPoint(ax, centre), v = SubtractPoint(ay, centre);
    const double lu = VectorLength(u), lv = VectorLength(v);
    // Which output holds the longer axis is left open, so the lengths are compared through max and
    // min.
    EXPECT_NEAR(std::fmax(lu, lv), 3, 1e-9) << t;
    EXPECT_NEAR(std::fmin(lu, lv), 1, 1e-9) << t;
    EXPECT_NEAR(DotProduct(u, v), 0, 1e-9) << t;
    const TFPoint major = lu > lv ? u : v;
    // This is the cross product with the direction at 30 degrees. It vanishes for either sign of
    // the major axis, so both of its ends are accepted.
    EXPECT_NEAR(std::fabs(major.X * std::sin(kPi / 6) - major.Y * std::cos(kPi / 6)), 0, 1e-9) << t;
  }
}

TEST(FunctionPlane, PointsOnCurves)
{
  ExpectNear(PolarPoint({1, 1, 5}, true, 90, 2), {1, 3, 5});
  // The flag decides whether the centre's Z is kept; without it Z becomes 0.
  ExpectNear(PolarPoint({1, 1, 5}, false, 180, 2), {-1, 1, 0});
  EXPECT_EQ(PolarIntPoint({10, 10}, 45, 10), (TPoint{17, 17}));
  ExpectNear(EllipsePoint({1, 1, 3}, 90, 0, 1, 0.5, 2), {0.5, 1, 3});
  ExpectNear(PointAtDistanceToward({1, 1, 1}, {4, 5, 1}, 1e-9, 10), {7, 9, 1});
  EXPECT_EQ(PointAtDistanceToward({1, 1, 1}, {1, 1, 1}, 0, 10), (TFPoint{1, 1, 1}));
  // The points are 0.01 apart, more than 1e-3, yet the start comes back. That fits a limit on the
  // squared distance, which is 1e-4.
  EXPECT_EQ(PointAtDistanceToward({1, 1, 1}, {1.01, 1, 1}, 1e-3, 10), (TFPoint{1, 1, 1}));
  EXPECT_EQ(IntPointAtDistanceToward({0, 0}, {3, 4}, 2.5), (TPoint{2, 2}));
  // The exact point is (-1.5, -2), and -1.5 becomes -1 while 1.5 above becomes 2: halves round
  // upwards, not away from zero.
  EXPECT_EQ(IntPointAtDistanceToward({0, 0}, {3, 4}, -2.5), (TPoint{-1, -2}));
}

TEST(FunctionPlane, PointAgainstSegment)
{
  const TFPoint a = {0, 0, 0}, b = {2, 0, 0};
  // The codes are 0 left of A to B, 1 right, 2 beyond B, 3 behind A, 4 between the ends, 5 at A
  // and 6 at B.
  struct Case {
    TFPoint p;
    int exact, tolerant;
  };
  const Case cases[] = {
      {{1, 1, 0}, 0, 0},     {{1, -1, 0}, 1, 1}, {{3, 0, 0}, 2, 2},  {{-1, 0, 0}, 3, 3},
      {{1, 0, 0}, 4, 4},     {{0, 0, 0}, 5, 5},  {{2, 0, 0}, 6, 6},
      {{1e-3, 0, 0}, 4, 5},  // near A only with a tolerance
      {{2.001, 0, 0}, 2, 6},  // just beyond B
      {{1, 1e-10, 0}, 4, 4},  // within the side tolerance
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyPointToSegment(c.p, a, b), c.exact) << c.p.X << "," << c.p.Y;
    EXPECT_EQ(ClassifyPointToSegment(c.p, a, b, 0.01), c.tolerant) << c.p.X << "," << c.p.Y;
  }
  EXPECT_TRUE(IsPointOnSegmentLine({5, 0, 0}, a, b));
  // The segment comes first here and the point last, the reverse of IsPointOnSegmentLine, which
  // also accepts points beyond the ends.
  EXPECT_FALSE(IsPointOnSegment(a, b, {5, 0, 0}));
  EXPECT_TRUE(IsPointOnSegment(a, b, {1.5, 0, 0}));
  EXPECT_TRUE(IsPointOnSegment({0, 0, 0}, {2, 2, 0}, {1, 1, 0}));
  EXPECT_FALSE(IsPointOnSegment({0, 0, 0}, {2, 2, 0}, {1, 1.1, 0}));
  EXPECT_TRUE(IsPointInBoxXY({2, 0, 0, 0, 2, 0}, {2 + 1e-10, 1, 0}));  // either orientation, widened
  // The tolerance grows with the length, here 1e-9 of it.
  EXPECT_EQ(LengthTolerance(1e6), 1e-3);
}

TEST(FunctionPlane, LinesAndSegments)
{
  TFPoint p;
  // Only X and Y take part; the reported crossing has Z = 0 although the first segment lies at Z =
  // 5.
  ASSERT_TRUE(IntersectSegmentsXY({0, 0, 5}, {2, 2, 5}, {0, 2, 0}, {2, 0, 0}, &p));
  EXPECT_EQ(p, (TFPoint{1, 1, 0}));
  // Touching at an end counts, within 1e-9 of the parameter range.
  EXPECT_TRUE(IntersectSegmentsXY({0, 0, 0}, {1, 0, 0}, {1 + 1e-10, -1, 0}, {1 + 1e-10, 1, 0}));
  // The lines cross outside the segments: false, but the crossing is reported.
  EXPECT_FALSE(IntersectSegmentsXY({0, 0, 0}, {1, 0, 0}, {3, -1, 0}, {3, 1, 0}, &p));
  EXPECT_EQ(p, (TFPoint{3, 0, 0}));
  EXPECT_FALSE(IntersectSegmentsXY({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}));
  EXPECT_FALSE(IntersectSegmentsXY({0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}));  // a zero-length segment

  ASSERT_TRUE(IntersectLinesXY({0, 0, 0}, {1, 0, 0}, {3, -1, 0}, {3, 1, 0}, 1e-9, &p));
  EXPECT_EQ(p, (TFPoint{3, 0, 0}));
  // The slope of 0.001 is below the tolerance, so the lines count as parallel, although they would
  // meet at X = -1000.
  EXPECT_FALSE(IntersectLinesXY({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1.001, 0}, 0.01));
  EXPECT_FALSE(IntersectLinesXY({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, 0));  // parallel, no tolerance

  EXPECT_TRUE(IsParallelPoints({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 1, 0}, 1e-9));
  const TFPoint s1[2] = {{0, 0, 0}, {1, 1, 0}};
  // The directions (1, 1) and (2, 2.01) differ by about 0.0025 radians, between the two tolerances
  // tried below.
  const TFPoint s2[2] = {{0, 1, 0}, {2, 3.01, 0}};
  EXPECT_FALSE(IsParallelLines(s1, s2, 1e-3));
  EXPECT_TRUE(IsParallelLines(s1, s2, 0.1));
}

TEST(FunctionPlane, Polygons)
{
  const TFPointList square = Points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  // The result is 0 outside, 1 inside and 2 on an edge or vertex.
  struct Case {
    TFPoint p;
    int expected;
  };
  const Case cases[] = {{{0.5, 0.5, 0}, 1}, {{0.5, 0, 0}, 2}, {{2, 0.5, 0}, 0}, {{0, 0, 0}, 2},
                        {{1, 0.5, 0}, 2},   {{0.5, 1, 0}, 2}, {{-0.5, 0.5, 0}, 0}, {{0.999, 0.001, 0}, 1}};
  for (const Case& c : cases) EXPECT_EQ(PointInPolygon(square, c.p), c.expected) << c.p.X << "," << c.p.Y;
  // A concave polygon (a U shape): the notch is outside.
  const TFPointList u = Points({{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {2, 3, 0}, {2, 1, 0}, {1, 1, 0}, {1, 3, 0},
                                {0, 3, 0}});
  EXPECT_EQ(PointInPolygon(u, {1.5, 2, 0}), 0);
  EXPECT_EQ(PointInPolygon(u, {0.5, 2, 0}), 1);
  EXPECT_EQ(PointInPolygon(u, {2.5, 1, 0}), 1);  // level with a vertex
  // A given box rejects at once.
  const TFRect farBox = {5, 6, 0, 6, 5, 0};
  EXPECT_EQ(PointInPolygon(square, {0.5, 0.5, 0}, &farBox), 0);
  EXPECT_EQ(PointInPolygon(Points({{0, 0, 0}}), {0, 0, 0}), 0);

  // Even-odd over nested loops; loops of two points or fewer take no part.
  const TFPointList outer = Points({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
  const TFPointList inner = Points({{2, 2, 0}, {8, 2, 0}, {8, 8, 0}, {2, 8, 0}});
  const TFPointList innermost = Points({{4, 4, 0}, {6, 4, 0}, {6, 6, 0}, {4, 6, 0}});
  const TFPointList line = Points({{0, 5, 0}, {10, 5, 0}});
  const IkvArrayFPoint* loops[] = {&outer, &inner, &innermost, &line};
  // The point (5, 5) lies in one, two and then three nested loops, so the answer alternates with
  // the parity of the count.
  EXPECT_TRUE(PointInPolygons(std::span(loops, 1), {5, 5, 0}, {}));
  EXPECT_FALSE(PointInPolygons(std::span(loops, 2), {5, 5, 0}, {}));
  EXPECT_TRUE(PointInPolygons(loops, {5, 5, 0}, {}));
  EXPECT_FALSE(PointInPolygons(loops, {3, 5, 0}, {}));
  EXPECT_TRUE(PointInPolygons(loops, {1, 5, 0}, {}));
  EXPECT_FALSE(PointInPolygons(loops, {11, 5, 0}, {}));
  EXPECT_FALSE(PointInPolygons(loops, {0, 5, 0}, {}));  // on the outer boundary
  // Boxes pair with loops by index, and a null entry means that loop has no box to reject the
  // point early.
  const TFRect* boxes[] = {nullptr, &farBox, nullptr, nullptr};
  EXPECT_TRUE(PointInPolygons(loops, {3, 5, 0}, boxes));  // the far box hides the inner loop

  EXPECT_DOUBLE_EQ(PolygonArea(u), 7);
  EXPECT_DOUBLE_EQ(PolygonArea(square), 1);
  // The second argument acts as the last point index: 2 takes points 0 to 2, a triangle of area
  // 0.5, and 1 leaves only two points and no area.
  EXPECT_DOUBLE_EQ(PolygonArea(square, 2), 0.5);
  EXPECT_EQ(PolygonArea(square, 1), 0);
  EXPECT_DOUBLE_EQ(PolygonArea(square, 99), 1);  // clamped to the points there are
  EXPECT_DOUBLE_EQ(PolylineLength(square, false), 3);
  EXPECT_DOUBLE_EQ(PolylineLength(square, true), 4);
  // Here the argument is a number of points, unlike in PolygonArea: three points give two sides of
  // 1 and a closing diagonal.
  EXPECT_DOUBLE_EQ(PolylineLength(square, true, 3), 2 + std::sqrt(2.0));
  // Two points are not closed, otherwise the single side would count twice.
  EXPECT_DOUBLE_EQ(PolylineLength(square, true, 2), 1);
  EXPECT_DOUBLE_EQ(PolylineLength(Points({{0, 0, 0}, {0, 0, 3}}), false), 3);  // 3D distances
}

TEST(FunctionPlane, CirclesAndAreas)
{
  double r = 0;
  TFPoint c;
  // The centre takes its Z from the first point.
  ASSERT_TRUE(CircleByThreePoints({3, 2, 7}, {1, 4, 0}, {-1, 2, 0}, r, c));
  ExpectNear(c, {1, 2, 7});
  EXPECT_NEAR(r, 2, 1e-12);
  EXPECT_FALSE(CircleByThreePoints({0, 0, 0}, {1, 1, 0}, {2, 2, 0}, r, c));
  EXPECT_FALSE(CircleByThreePoints({0, 0, 0}, {0, 0, 0}, {2, 2, 0}, r, c));

  EXPECT_DOUBLE_EQ(HeronArea(3, 4, 5), 6);
  EXPECT_EQ(HeronArea(1, 2e-5, 1), 0);  // area 1e-5: its square is below the threshold
  EXPECT_DOUBLE_EQ(TriangleAreaXY({0, 0, 0}, {4, 0, 9}, {0, 3, 0}), 6);

  struct Case {
    double start, end, area;
  };
  // The area lies between the arc and its chord, r * r * (a - sin a) / 2 for a sweep a in radians.
  // Beyond 180 degrees the sine is negative, which adds the triangle.
  const Case cases[] = {
      {0, 180, kPi / 2},                // half circle
      {0, 90, kPi / 4 - 0.5},           // quarter: sector minus triangle
      {0, 270, 3 * kPi / 4 + 0.5},      // three quarters: sector plus triangle
      {300, 30, kPi / 4 - 0.5},         // through 0
      {-60, 30, kPi / 4 - 0.5},         // a negative start
  };
  for (const Case& k : cases)
    EXPECT_NEAR(ArcSegmentArea({{5, 5, 0}, 1, k.start, k.end}), k.area, 1e-12) << k.start << ".." << k.end;
  EXPECT_NEAR(ArcSegmentArea({{0, 0, 0}, 2, 0, 90}), 4 * (kPi / 4 - 0.5), 1e-12);
}
