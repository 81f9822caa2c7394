#include "foundation/kvFunctionTessellator.h"

#include <gtest/gtest.h>

#include "support/ModelTestHelpers.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <thread>
#include <vector>

#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionPlane.h"

using qtest::kPi;
using qtest::Points;
using qtest::ExpectNear;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();


TkvDoubleList Doubles(std::initializer_list<double> values)
{
  TkvDoubleList l;
  for (double v : values) l.Add(v);
  return l;
}


// A generator writing into a point list of its own.
struct Fixture {
  TkvGeneratorShapeEdge Gen;
  TFPointList Out;
  Fixture() { Gen.SetBaseList(&Out); }
};

// Counts points without storing them.
void CountPoint(void* List, const TFPoint&) { ++*static_cast<int64_t*>(List); }

}  // namespace

TEST(Tessellator, SettingsAndTargets)
{
  TkvGeneratorShapeEdge g;
  EXPECT_EQ(g.NumberCirclePart(), 48u);
  EXPECT_EQ(g.NumberSplinePart(), 24u);
  EXPECT_EQ(g.QualityApproximation(), 0u);
  EXPECT_EQ(g.DistanceToleranceSquare(), 0.5);
  EXPECT_EQ(g.DistanceToleranceManhattan(), 4.0);
  EXPECT_EQ(g.ListType(), ltNil);
  EXPECT_FALSE(g.HasOutput());

  struct Clamp {
    uint32_t in, out;
  };
  for (const Clamp& c : {Clamp{1, 3}, Clamp{0, 3}, Clamp{3, 3}, Clamp{100, 100}, Clamp{255, 255}, Clamp{1000, 255},
                         Clamp{0xFFFFFFFFu, 255}}) {
    g.SetNumberCirclePart(c.in);
    EXPECT_EQ(g.NumberCirclePart(), c.out) << c.in;
    g.SetNumberSplinePart(c.in);
    EXPECT_EQ(g.NumberSplinePart(), c.out) << c.in;
  }
  g.SetQualityApproximation(3);
  EXPECT_DOUBLE_EQ(g.DistanceToleranceSquare(), 50);
  EXPECT_DOUBLE_EQ(g.DistanceToleranceManhattan(), 40);
  g.SetQualityApproximation(99);
  EXPECT_EQ(g.QualityApproximation(), 6u);
  EXPECT_DOUBLE_EQ(g.DistanceToleranceSquare(), 0.005);
  EXPECT_DOUBLE_EQ(g.DistanceToleranceManhattan(), 0.4);
  EXPECT_EQ(g.RecursionLimit(), 16);

  EXPECT_TRUE(TkvGeneratorShapeEdge::IsBSpline(1));
  EXPECT_TRUE(TkvGeneratorShapeEdge::IsBSpline(2));
  EXPECT_FALSE(TkvGeneratorShapeEdge::IsBSpline(3));
  EXPECT_TRUE(TkvGeneratorShapeEdge::IsBSpline(9));
  EXPECT_FALSE(TkvGeneratorShapeEdge::IsBSpline(10));
  EXPECT_FALSE(TkvGeneratorShapeEdge::IsBSpline(0));

  // Each kind of target receives the points in its own form.
  g.SetNumberCirclePart(4);
  TF2DPointList flat;
  g.SetBaseList(&flat);
  EXPECT_EQ(g.ListType(), ltF2DPoint);
  g.CreateCircularArc({1, 1, 7}, 1, 0, 90);
  ASSERT_EQ(flat.Count(), 5);
  EXPECT_EQ(flat[0], (TF2DPoint{2, 1}));
  TkvDoubleList doubles;
  g.SetBaseList(&doubles);
  g.CreateCircularArc({1, 1, 7}, 1, 0, 90);
  ASSERT_EQ(doubles.Count(), 15);
  EXPECT_EQ(doubles[0], 2);
  EXPECT_EQ(doubles[2], 7);
  std::vector<TFPoint> plain;
  g.SetListAndProc(&plain, [](void* l, const TFPoint& p) { static_cast<std::vector<TFPoint>*>(l)->push_back(p); });
  EXPECT_EQ(g.ListType(), ltList);
  g.CreateCircularArc({1, 1, 7}, 1, 0, 90);
  ASSERT_EQ(plain.size(), 5u);
  EXPECT_EQ(plain[0], (TFPoint{2, 1, 7}));
  // A list without a procedure, another kind of list, or none: no output.
  g.SetListAndProc(&plain, nullptr);
  EXPECT_FALSE(g.HasOutput());
  TkvIntegerList ints;
  g.SetBaseList(&ints);
  EXPECT_EQ(g.ListType(), ltInteger);
  EXPECT_FALSE(g.HasOutput());
  g.CreateCircularArc({1, 1, 7}, 1, 0, 90);
  EXPECT_EQ(ints.Count(), 0);
  g.SetBaseList(nullptr);
  EXPECT_EQ(g.ListType(), ltNil);
}

TEST(Tessellator, BulgeArcs)
{
  Fixture f;
  f.Gen.SetNumberCirclePart(4);
  const double r2 = std::sqrt(0.5);
  struct Case {
    double bulge;
    double angleS, angleE;
    TFPoint inner[3];
  };
  const Case cases[] = {
      {1, -180, 0, {{1 - r2, -r2, 0}, {1, -1, 0}, {1 + r2, -r2, 0}}},  // counter-clockwise, below the chord
      {-1, 0, 180, {{1 - r2, r2, 0}, {1, 1, 0}, {1 + r2, r2, 0}}},     // clockwise, above it
  };
  for (const Case& c : cases) {
    f.Out.Clear();
    const TkvArcR arc = f.Gen.CreateBulgesArc({0, 0, 0}, {2, 0, 0}, c.bulge);
    ExpectNear(arc.Center, {1, 0, 0});
    EXPECT_NEAR(arc.Radius, 1, 1e-15);
    EXPECT_NEAR(arc.AngleS, c.angleS, 1e-12);
    EXPECT_NEAR(arc.AngleE, c.angleE, 1e-12);
    ASSERT_EQ(f.Out.Count(), 5);
    EXPECT_EQ(f.Out[0], (TFPoint{0, 0, 0}));
    for (int i = 0; i < 3; ++i) ExpectNear(f.Out[i + 1], c.inner[i]);
    EXPECT_EQ(f.Out[4], (TFPoint{2, 0, 0}));
  }

  // Z steps by (P2.Z - P1.Z)/N from P1.Z over the inner points; the end keeps its own Z.
  f.Out.Clear();
  f.Gen.CreateBulgesArc({0, 0, 0}, {2, 0, 4}, 1);
  ASSERT_EQ(f.Out.Count(), 5);
  const double zs[5] = {0, 0, 1, 2, 4};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(f.Out[i].Z, zs[i]) << i;

  // A half-circle bulge of 0.5 and the default part count: N + 1 points on the circle.
  f.Gen.SetNumberCirclePart(48);
  f.Out.Clear();
  const TkvArcR arc = f.Gen.CreateBulgesArc({3, 1, 0}, {5, 1, 0}, 0.5);
  ASSERT_EQ(f.Out.Count(), 49);
  for (int i = 0; i < 49; ++i) EXPECT_NEAR(PointDistanceXY(f.Out[i], arc.Center), arc.Radius, 1e-12);
  EXPECT_NEAR(arc.AngleE - arc.AngleS, 4 * RadiansToDegrees(std::atan(0.5)), 1e-9);

  // A bulge of 0 is the straight segment.
  f.Out.Clear();
  const TkvArcR straight = f.Gen.CreateBulgesArc({0, 0, 0}, {2, 0, 1}, 0);
  EXPECT_EQ(straight.Radius, 0);
  ASSERT_EQ(f.Out.Count(), 2);
  EXPECT_EQ(f.Out[1], (TFPoint{2, 0, 1}));

  // A zero-length chord: every point at the chord's point, radius 0.
  f.Gen.SetNumberCirclePart(4);
  f.Out.Clear();
  EXPECT_EQ(f.Gen.CreateBulgesArc({3, 3, 0}, {3, 3, 0}, 1).Radius, 0);
  ASSERT_EQ(f.Out.Count(), 5);
  EXPECT_EQ(f.Out[2], (TFPoint{3, 3, 0}));
  // NaN and infinite input give NaN points, but the same count.
  for (double bad : {kNaN, kInf}) {
    f.Out.Clear();
    f.Gen.CreateBulgesArc({0, 0, 0}, {bad, 0, 0}, 1);
    f.Gen.CreateBulgesArc({0, 0, 0}, {1, 0, 0}, bad);
    EXPECT_EQ(f.Out.Count(), 10);
  }

  // Without a target only the arc comes back.
  TkvGeneratorShapeEdge quiet;
  EXPECT_NEAR(quiet.CreateBulgesArc({0, 0, 0}, {2, 0, 0}, 1).AngleS, -180, 1e-12);

  TkvArcR a;
  BulgeToArc({0, 0, 5}, {2, 0, 0}, false, a, 1);
  EXPECT_NEAR(a.AngleS, -180, 1e-12);
  EXPECT_EQ(a.Center.Z, 5);
  BulgeToArc({0, 0, 5}, {2, 0, 0}, true, a, 1);
  EXPECT_NEAR(a.AngleS, 180, 1e-12);
  EXPECT_NEAR(a.AngleE, 0, 1e-12);
  ExpectNear(BulgeArcCenter({0, 0, 5}, {2, 0, 0}, -1), {1, 0, 5});
}

TEST(Tessellator, CircularAndEllipticArcs)
{
  Fixture f;
  f.Gen.SetNumberCirclePart(20);
  f.Gen.CreateCircularArc({0, 0, 3}, 2, 350, 10);  // 20 degrees through 0
  ASSERT_EQ(f.Out.Count(), 21);
  for (int i = 0; i <= 20; ++i) ExpectNear(f.Out[i], PolarPoint({0, 0, 3}, true, -10 + i, 2), 1e-12);

  struct Case {
    double start, end;
    double sweep;
  };
  const Case cases[] = {{10, 10, 0}, {0, 360, 360}, {90, 0, 270}, {-90, 90, 180}, {720, 30, 30}, {30, -30, 300}};
  for (const Case& c : cases) {
    f.Out.Clear();
    f.Gen.CreateCircularArc({0, 0, 0}, 1, c.start, c.end);
    ASSERT_EQ(f.Out.Count(), 21);
    const double a0 = GetAngleOfVector(ZeroPoint, f.Out[0]);
    const double a1 = GetAngleOfVector(ZeroPoint, f.Out[1]);
    const double step = std::fmod(a1 - a0 + 360, 360);
    EXPECT_NEAR(step * 20, c.sweep, 1e-9) << c.start << ".." << c.end;
    if (c.sweep == 0) {
      EXPECT_EQ(f.Out[0], f.Out[20]);
    }
  }

  // Non-finite input keeps the count.
  for (double bad : {kNaN, kInf}) {
    f.Out.Clear();
    f.Gen.CreateCircularArc({0, 0, 0}, bad, 0, 90);
    f.Gen.CreateCircularArc({0, 0, 0}, 1, bad, 90);
    f.Gen.CreateCircularArc({0, 0, 0}, 1, 1e300, -1e300);
    f.Gen.CreateEllipticArc({0, 0, 0}, {bad, 1, 0}, bad, 0, 90);
    EXPECT_EQ(f.Out.Count(), 4 * 21);
  }

  // An ellipse turned by 30 degrees: every point satisfies the ellipse's equation.
  f.Out.Clear();
  const TFPoint major = {2 * std::cos(kPi / 6), 2 * std::sin(kPi / 6), 0};
  f.Gen.CreateEllipticArc({1, 2, 4}, major, 0.25, 0, 360);
  ASSERT_EQ(f.Out.Count(), 21);
  for (int i = 0; i <= 20; ++i) {
    const TFPoint q = RotatePointXY(SubtractPoint(f.Out[i], {1, 2, 4}), -30);
    EXPECT_NEAR(q.X * q.X / 4 + q.Y * q.Y / 0.25, 1, 1e-12);
    EXPECT_EQ(f.Out[i].Z, 4);
  }
  ExpectNear(f.Out[0], SumFPoints({1, 2, 4}, major), 1e-12);
  // A degenerate axis puts every point at the centre.
  f.Out.Clear();
  f.Gen.CreateEllipticArc({1, 2, 4}, {1e-6, 0, 0}, 0.5, 0, 90);
  ASSERT_EQ(f.Out.Count(), 21);
  EXPECT_EQ(f.Out[10], (TFPoint{1, 2, 4}));

  // By axis end points: the quarter from the major end to the minor end.
  f.Out.Clear();
  const TFPoint c = {10, 10, 0}, p1 = {10, 11, 0}, p2 = {13, 10, 0};
  f.Gen.CreateEllipticArcByPoints(c, p1, p2, &p2, &p1);
  ASSERT_EQ(f.Out.Count(), 21);
  ExpectNear(f.Out[0], p2, 1e-12);
  ExpectNear(f.Out[20], p1, 1e-12);
  f.Out.Clear();
  f.Gen.CreateEllipticArcByPoints(c, p1, p2, nullptr, nullptr);
  EXPECT_EQ(f.Out.Count(), 21);
  ExpectNear(f.Out[20], p2, 1e-12);
  f.Out.Clear();
  f.Gen.CreateEllipticArcByPoints(c, c, p2, nullptr, nullptr);  // an axis end at the centre
  EXPECT_EQ(f.Out.Count(), 0);
}

TEST(Tessellator, RationalQuarterCircleLiesOnTheUnitCircle)
{
  Fixture f;
  const TFPointList controls = Points({{1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  const TkvDoubleList knots = Doubles({0, 0, 0, 1, 1, 1});
  const TkvDoubleList weights = Doubles({1, std::sqrt(2.0) / 2, 1});
  for (uint32_t parts : {3u, 24u, 255u}) {
    f.Out.Clear();
    f.Gen.SetNumberSplinePart(parts);
    f.Gen.CreateBSpline(controls, knots, &weights, 2);
    ASSERT_EQ(f.Out.Count(), int(parts) + 1);
    for (int i = 0; i < f.Out.Count(); ++i) EXPECT_NEAR(VectorLength(f.Out[i]), 1, 1e-12) << i;
    EXPECT_EQ(f.Out.First(), (TFPoint{1, 0, 0}));
    ExpectNear(f.Out.Last(), {0, 1, 0}, 1e-15);
  }
  // Without the weights the same control points make a parabola, bulging out of the circle: (0.75, 0.75) midway.
  f.Out.Clear();
  f.Gen.SetNumberSplinePart(24);
  f.Gen.CreateBSpline(controls, knots, nullptr, 2);
  ExpectNear(f.Out[12], {0.75, 0.75, 0}, 1e-15);
}

TEST(Tessellator, BSplineCountsAndFailures)
{
  Fixture f;
  f.Gen.SetNumberSplinePart(4);
  const TFPointList poly = Points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  // Degree 1 with an inner knot: two spans of five points, the inner knot point twice.
  f.Gen.CreateBSpline(poly, Doubles({0, 0, 1, 2, 2}), nullptr, 1);
  ASSERT_EQ(f.Out.Count(), 10);
  ExpectNear(f.Out[2], {0.5, 0, 0});
  EXPECT_EQ(f.Out[4], (TFPoint{1, 0, 0}));
  EXPECT_EQ(f.Out[5], (TFPoint{1, 0, 0}));
  ExpectNear(f.Out[7], {1, 0.5, 0});
  EXPECT_EQ(f.Out[9], (TFPoint{1, 1, 0}));

  struct Case {
    const char* what;
    TkvDoubleList knots;
    int degree;
    int count;
    bool endsWithLastControl;
  };
  Case cases[] = {
      {"degree 3 goes elsewhere", Doubles({0, 0, 0, 0, 1, 1, 1, 1}), 3, 0, false},
      {"degree 10 is beyond the table", Doubles({0, 0, 1, 2, 2}), 10, 0, false},
      {"degree 0 is never drawn", Doubles({0, 0, 1, 2, 2}), 0, 0, false},
      {"empty spans are skipped", Doubles({0, 0, 0, 1, 1, 1}), 2, 5, false},
      // Three control points of degree 2 define the curve from knot 2 to knot 3 only: the spans past it are not
      // drawn (they once were tried, failed, and drew a line to the last control point).
      {"too many knots", Doubles({0, 0, 0, 1, 2, 3, 3, 3}), 2, 5, false},
      // Too few knots for the basis: every evaluation fails.
      {"too few knots", Doubles({0, 1}), 2, 1, true},
      {"a decreasing knot vector", Doubles({0, 0, 0, 1, 0.5, 1}), 2, 1, true},
      {"a NaN knot", Doubles({0, 0, 0, kNaN, 1, 1}), 2, 1, true},
      {"an infinite knot", Doubles({0, 0, 0, 1, kInf, kInf}), 2, 1, true},
      {"no knots", Doubles({}), 2, 0, false},
  };
  for (Case& c : cases) {
    f.Out.Clear();
    f.Gen.CreateBSpline(poly, c.knots, nullptr, c.degree);
    EXPECT_EQ(f.Out.Count(), c.count) << c.what;
    if (c.endsWithLastControl) {
      EXPECT_EQ(f.Out.Last(), (TFPoint{1, 1, 0})) << c.what;
    }
  }
  // Weights that do not cover every control point leave the rest unweighted: at t = 1/2 the basis is 1/4, 1/2,
  // 1/4 and only the first two count in the divisor.
  f.Out.Clear();
  const TkvDoubleList partial = Doubles({1, 1});
  f.Gen.CreateBSpline(poly, Doubles({0, 0, 0, 1, 1, 1}), &partial, 2);
  ASSERT_EQ(f.Out.Count(), 5);
  ExpectNear(f.Out[2], {(0.5 + 0.25) / 0.75, 0.25 / 0.75, 0});
  EXPECT_EQ(f.Out[4], (TFPoint{1, 1, 0}));  // no weight at all there: no division
  // NaN and infinite coordinates pass through without stopping anything.
  f.Out.Clear();
  f.Gen.CreateBSpline(Points({{kNaN, 0, 0}, {1, kInf, 0}, {1, 1, 0}}), Doubles({0, 0, 0, 1, 1, 1}), nullptr, 2);
  EXPECT_EQ(f.Out.Count(), 5);
  // One control point only: nothing to end with.
  f.Out.Clear();
  f.Gen.CreateBSpline(Points({{1, 1, 1}}), Doubles({0, 0, 0, 1, 1, 1}), nullptr, 2);
  EXPECT_EQ(f.Out.Count(), 0);
}

TEST(Tessellator, BezierSegments)
{
  Fixture f;
  const TFPoint p1 = {0, 0, 0}, p2 = {1, 2, 0}, p3 = {3, 2, 1}, p4 = {4, 0, 1};
  // t is accumulated in doubles while t < 1: 24 steps of 1/24 fall just short of 1 and add a 25th point, as do 6
  // and 255 steps; 3, 48 and 100 steps land on 1 or above.
  struct Case {
    uint32_t parts;
    int count;
  };
  for (const Case& c : {Case{3, 5}, Case{6, 9}, Case{24, 27}, Case{48, 50}, Case{255, 258}, Case{100, 102}}) {
    f.Out.Clear();
    f.Gen.SetNumberSplinePart(c.parts);
    f.Gen.CreateCubicSpline(p1, p2, p3, p4);
    ASSERT_EQ(f.Out.Count(), c.count) << c.parts;
    EXPECT_EQ(f.Out[0], p1);
    EXPECT_EQ(f.Out[1], p1);
    EXPECT_EQ(f.Out.Last(), p4);
    // The curve points, at t = k/n up to rounding.
    ExpectNear(f.Out[2], SumFPoints(ScalePoint(p1, std::pow(1 - 1.0 / c.parts, 3)),
                                    SumFPoints(ScalePoint(p2, 3.0 / c.parts * std::pow(1 - 1.0 / c.parts, 2)),
                                               SumFPoints(ScalePoint(p3, 3 * std::pow(1.0 / c.parts, 2) *
                                                                             (1 - 1.0 / c.parts)),
                                                          ScalePoint(p4, std::pow(1.0 / c.parts, 3))))),
               1e-12);
  }

  // Quadratic pieces: only inner points, Z = 0.
  f.Out.Clear();
  f.Gen.CreateQuadraticSpline({0, 0, 5}, {0.5, 0, 5}, {1, 0, 5});
  ASSERT_EQ(f.Out.Count(), 1);
  EXPECT_EQ(f.Out[0], (TFPoint{0.5, 0, 0}));
  // A parabola: every point lies on it; finer quality gives more points, the coarsest only the middle point.
  int previous = 0;
  for (uint32_t quality : {1u, 2u, 3u, 0u, 5u, 6u}) {  // from the coarsest to the finest
    f.Out.Clear();
    f.Gen.SetQualityApproximation(quality);
    f.Gen.CreateQuadraticSpline({0, 0, 0}, {50, 100, 0}, {100, 0, 0});
    for (int i = 0; i < f.Out.Count(); ++i) {
      const TFPoint p = f.Out[i];
      EXPECT_NEAR(p.Y, 2 * p.X - p.X * p.X / 50, 1e-9);
      if (i > 0) {
        EXPECT_GT(p.X, f.Out[i - 1].X);
      }
    }
    if (quality == 1) {
      EXPECT_EQ(f.Out.Count(), 1);
    }
    EXPECT_GE(f.Out.Count(), previous);
    previous = f.Out.Count();
  }
  EXPECT_GT(previous, 8);
  // Coordinates that never flatten stop at the recursion limit with nothing emitted.
  f.Out.Clear();
  f.Gen.CreateQuadraticSpline({0, 0, 0}, {kNaN, 1, 0}, {1, 0, 0});
  f.Gen.CreateQuadraticSpline({0, 0, 0}, {kInf, 1, 0}, {1, 0, 0});
  EXPECT_EQ(f.Out.Count(), 0);
}

TEST(Tessellator, CubicSplineByKnots)
{
  Fixture f;
  const TFPoint p1 = {0, 0, 0}, p2 = {1, 2, 0}, p3 = {3, 2, 1}, p4 = {4, 0, 1};
  const TFPointList controls = Points({p1, p2, p3, p4});
  // Clamped knots on four control points make the Bezier segment: the same parameters and points.
  TkvDoubleList knots = Doubles({0, 0, 0, 0, 1, 1, 1, 1});
  f.Gen.CreateSplineByKnots(controls, knots, 1.0 / 24);
  TFPointList bezier;
  f.Gen.SetBaseList(&bezier);
  f.Gen.CreateCubicSpline(p1, p2, p3, p4);
  ASSERT_EQ(f.Out.Count(), 27);
  ASSERT_EQ(bezier.Count(), 27);
  for (int i = 0; i < 27; ++i) ExpectNear(f.Out[i], bezier[i], 1e-12);

  // Short knot vectors are padded in the caller's list with copies of the last knot.
  f.Gen.SetBaseList(&f.Out);
  f.Out.Clear();
  TkvDoubleList shortKnots = Doubles({0, 0, 0, 0, 1});
  f.Gen.CreateSplineByKnots(controls, shortKnots, 0.25);
  EXPECT_EQ(shortKnots.Count(), 8);
  EXPECT_EQ(shortKnots.Last(), 1);
  EXPECT_EQ(f.Out.Count(), 1 + 4 + 1);
  TkvDoubleList empty;
  TkvGeneratorShapeEdge quiet;  // the padding happens without a target too
  quiet.CreateSplineByKnots(controls, empty, 0.25);
  EXPECT_EQ(empty.Count(), 8);

  struct Case {
    const char* what;
    TkvDoubleList knots;
    double inc;
    int maxCount;
  };
  Case cases[] = {
      // t + step == t next to 1e17: each span ends after ceil(1/inc) + 1 steps.
      {"huge knot values", Doubles({1e17, 1e17, 1e17, 1e17, 1e17 + 16, 1e17 + 16, 1e17 + 16, 1e17 + 16}), 1.0 / 24,
       2 + 25},
      {"a zero increment", Doubles({0, 0, 0, 0, 1, 1, 1, 1}), 0, 2},
      {"a negative increment", Doubles({0, 0, 0, 0, 1, 1, 1, 1}), -0.1, 2},
      {"a NaN increment", Doubles({0, 0, 0, 0, 1, 1, 1, 1}), kNaN, 2},
      {"NaN knots", Doubles({kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}), 0.1, 2},
      {"infinite knots", Doubles({0, 0, 0, 0, kInf, kInf, kInf, kInf}), 0.1, 2 + 11},
      {"decreasing knots", Doubles({0, 0, 0, 3, 1, 1, 1, 1}), 0.1, 2},
  };
  for (Case& c : cases) {
    int64_t count = 0;
    TkvGeneratorShapeEdge g;
    g.SetListAndProc(&count, CountPoint);
    g.CreateSplineByKnots(controls, c.knots, c.inc);
    EXPECT_LE(count, c.maxCount) << c.what;
    EXPECT_GE(count, 2) << c.what;
  }
  // No control points: nothing, not even the ends.
  f.Out.Clear();
  TFPointList none;
  f.Gen.CreateSplineByKnots(none, knots, 0.1);
  EXPECT_EQ(f.Out.Count(), 0);
}

TEST(Tessellator, HugeInputIsBounded)
{
  // A spline of many control points stops at the per-call limit instead of exhausting memory.
  TFPointList controls;
  TkvDoubleList knots;
  const int n = 20000;
  for (int i = 0; i < n; ++i) controls.Add({double(i), double(i % 7), 0});
  for (int i = 0; i < n + 3; ++i) knots.Add(double(i));
  TkvGeneratorShapeEdge g;
  g.SetNumberSplinePart(255);
  int64_t count = 0;
  g.SetListAndProc(&count, CountPoint);
  g.CreateBSpline(controls, knots, nullptr, 2);
  EXPECT_LE(count, TkvGeneratorShapeEdge::MaxSplinePoints + 1);
  EXPECT_GE(count, TkvGeneratorShapeEdge::MaxSplinePoints);
  count = 0;
  g.CreateSplineByKnots(controls, knots, 1e-6);
  // The budget's points and the curve's end (its knots are not clamped: no control point begins it).
  EXPECT_EQ(count, TkvGeneratorShapeEdge::MaxSplinePoints + 1);
}

// The curve at t of degree p by de Boor's definition (the span holding t, the end of a span taken from its left).
TFPoint CurveAt(const TFPointList& AControls, const std::vector<double>& AKnots, int ADegree, double AT, int ASpan)
{
  std::vector<double> basis(size_t(ADegree + 1));
  BSplineBasis(AKnots.data(), ASpan, ADegree, AT, basis.data());
  TFPoint p{};
  for (int i = 0; i <= ADegree; ++i) p = SumFPoints(p, ScalePoint(AControls[ASpan - ADegree + i], basis[size_t(i)]));
  return p;
}

TEST(Tessellator, UnclampedKnotsDrawTheCurveOverTheirRangeAlone)
{
  // Knots that are not clamped define the curve from knot p to knot n (n control points): it starts and ends at its
  // own values there, not at the first and last control points (straight lines to them were drawn once).
  const TFPointList controls = Points({{0, 0, 0}, {10, 20, 0}, {20, -10, 0}, {30, 15, 0}, {40, -5, 0}, {50, 25, 0},
                                       {60, 0, 0}});
  struct Case {
    const char* What;
    std::vector<double> Knots;
    int Degree;
  };
  const Case cases[] = {
      {"cubic, by knots", {-2, -2, -1, 0, 1, 2, 3, 4, 5, 6, 6}, 3},
      {"quadratic", {-2, -1, 0, 1, 2, 3, 4, 5, 6, 7}, 2},
      {"degree 4", {-4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7}, 4},
      {"cubic, clamped at the start only", {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const int n = controls.Count(), p = c.Degree;
    TkvDoubleList knots;
    for (const double k : c.Knots) knots.Add(k);
    Fixture f;
    if (p == 3)
      f.Gen.CreateSplineByKnots(controls, knots, 1.0 / 24);
    else
      f.Gen.CreateBSpline(controls, knots, nullptr, p);
    ASSERT_GT(f.Out.Count(), 20);
    const double from = c.Knots[size_t(p)], to = c.Knots[size_t(n)];
    ExpectNear(f.Out[0], CurveAt(controls, c.Knots, p, from, p), 1e-9);
    ExpectNear(f.Out.Last(), CurveAt(controls, c.Knots, p, to, n - 1), 1e-9);
    // Every point drawn is the curve at a parameter of that range: none lies on a line to a control point beyond.
    for (int i = 0; i < f.Out.Count(); ++i) {
      double nearest = 1e300;
      for (int s = 0; s <= 2000; ++s) {
        const double t = from + (to - from) * s / 2000;
        int span = p;
        while (span < n - 1 && c.Knots[size_t(span + 1)] <= t) ++span;
        nearest = std::min(nearest, PointDistanceSquared(f.Out[i], CurveAt(controls, c.Knots, p, t, span)));
      }
      EXPECT_LT(std::sqrt(nearest), 0.05) << i;
    }
  }
}

TEST(Tessellator, LockIsReentrantAndExcludesOtherThreads)
{
  TkvGeneratorShapeEdge g;
  g.SetNumberCirclePart(8);
  TFPointList mine;
  // The holder of the lock can emit (the lock is re-entrant).
  g.Lock();
  g.SetBaseList(&mine);
  g.CreateCircularArc(ZeroPoint, 1, 0, 90);
  std::atomic<bool> done{false};
  std::thread other([&] {
    g.CreateCircularArc(ZeroPoint, 1, 0, 90);  // waits for the lock
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  g.CreateCircularArc(ZeroPoint, 1, 0, 90);
  g.Unlock();
  other.join();
  EXPECT_TRUE(done.load());
  // Both of the holder's arcs went into its list, and the other thread's after them.
  EXPECT_EQ(mine.Count(), 27);

  // Threads that hold the lock around setting their target and drawing never mix their points.
  TFPointList lists[4];
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        g.Lock();
        g.SetBaseList(&lists[t]);
        g.CreateCircularArc({double(t), 0, 0}, 1, 0, 360);
        g.Unlock();
      }
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 4; ++t) {
    ASSERT_EQ(lists[t].Count(), 200 * 9);
    for (int i = 0; i < lists[t].Count(); ++i) ASSERT_NEAR(PointDistanceXY(lists[t][i], {double(t), 0, 0}), 1, 1e-12);
  }
}
