#include "foundation/kvFunctionGeometry.h"

#include <gtest/gtest.h>

#include "support/ModelTestHelpers.h"

#include <cmath>
#include <limits>
#include <random>

#include "foundation/kvFunctionPlane.h"

using qtest::kPi;
using qtest::ExpectNear;

namespace {



void ExpectMatrixNear(const TFMatrix& actual, const TFMatrix& expected, double eps)
{
  for (size_t i = 0; i < 12; ++i) EXPECT_NEAR(actual.V()[i], expected.V()[i], eps) << "entry " << i;
}

}  // namespace

TEST(FunctionGeometry, VectorsAndLengths)
{
  EXPECT_EQ(NormalizeVector({0, 0, 0}), (TFPoint{0, 0, 0}));
  EXPECT_EQ(NormalizeVector({1e-12, 0, 0}), (TFPoint{1, 0, 0}));
  ExpectNear(NormalizeVector({3, 0, 4}), {0.6, 0, 0.8});
  EXPECT_EQ(DirectionVector({1, 2, 3}, {1, 2, 3}), ZeroPoint);
  ExpectNear(DirectionVector({1, 1, 0}, {1, 3, 0}), {0, 1, 0});
  // Lengths whose square does not exceed 1e-9 are 0.
  EXPECT_EQ(LengthAbove(3e-5, 0, 0), 0.0);
  EXPECT_DOUBLE_EQ(VectorLength({3, 4, 12}), 13.0);
  EXPECT_EQ(PointDistanceXY({0, 0, 5}, {3e-5, 0, -5}), 0.0);
  EXPECT_DOUBLE_EQ(PointDistanceXY({0, 0, 5}, {3, 4, -5}), 5.0);
  EXPECT_EQ(CrossProduct(AxisX, AxisY), AxisZ);
  EXPECT_EQ(CrossProductXY({1, 0, 0}, {0, 2, 0}), 2.0);
  EXPECT_EQ(ReflectPoint({1, 1, 1}, {2, 3, 4}), (TFPoint{3, 5, 7}));
  TFPoint v = {1, 2, 9};
  TurnVectorCW(v);
  EXPECT_EQ(v, (TFPoint{2, -1, 9}));
  // Overflow and NaN give 0 instead of a non-finite length.
  EXPECT_EQ(SafeHypot(1e200, 1e200), 0.0);
  EXPECT_EQ(SafeHypot(std::nan(""), 1), 0.0);
  EXPECT_DOUBLE_EQ(SafeHypot(3, 4), 5.0);
  // UnscaleLength divides by the largest column sum.
  EXPECT_DOUBLE_EQ(UnscaleLength(-10, ScaleMatrix(2, 5, 1)), 2.0);
  EXPECT_DOUBLE_EQ(UnscaleLength(-10, TFMatrix{}), 10.0);
  EXPECT_EQ(InvertScaleVector({2, 0, 4}), UnitScale);
  EXPECT_EQ(InvertScaleVector({2, 4, 0.5}), (TFPoint{0.5, 0.25, 2}));
  EXPECT_FALSE(IsScaleNotUnit({1, 1, 1}));
  EXPECT_TRUE(IsScaleNotUnit({1, 1, 1 + 1e-15}));
  EXPECT_FALSE(IsExtrusionNotDefault({0, 0, 1}));
  EXPECT_TRUE(IsExtrusionNotDefault({0, 0, -1}));
}

TEST(FunctionGeometry, ScalarsAndTolerances)
{
  struct Case {
    double in;
    bool ok;
    double out;
  };
  const Case reduce[] = {{-30, true, -30}, {725, true, 5}, {-725, true, -5}, {360, true, 0},
                         {3e9, false, 3e9}, {-3e9, false, -3e9}};
  for (const Case& c : reduce) {
    double a = c.in;
    EXPECT_EQ(ReduceAngle(a), c.ok) << c.in;
    EXPECT_DOUBLE_EQ(a, c.out) << c.in;
  }
  double nan = std::nan("");
  EXPECT_FALSE(ReduceAngle(nan));
  double r = 7;
  EXPECT_TRUE(ReduceAngle(r, true));
  EXPECT_NEAR(r, 7 - 2 * kPi, 1e-15);

  EXPECT_DOUBLE_EQ(FloatMod(-370, 360), -10);
  EXPECT_TRUE(IsEqualAngle(10, 370));
  EXPECT_TRUE(IsEqualAngle(10, 10 + 5e-10));
  EXPECT_FALSE(IsEqualAngle(10, 11));
  EXPECT_TRUE(IsMaxDoubleValue(std::numeric_limits<double>::max()));
  EXPECT_TRUE(IsMaxDoubleValue(1.7976931348e308));
  EXPECT_FALSE(IsMaxDoubleValue(1e308));
  EXPECT_EQ(SafeSqrt(1e-9), 0.0);
  EXPECT_EQ(SafeSqrt(4), 2.0);
  EXPECT_EQ(SafeArcSin(2), kPi / 2);
  EXPECT_EQ(SafeArcSin(-1), -kPi / 2);

  EXPECT_EQ(SignEps(2e-9), 1);
  EXPECT_EQ(SignEps(-2e-9), -1);
  EXPECT_EQ(SignEps(1e-9), 0);
  EXPECT_TRUE(IsNearZero(0.9e-9));
  EXPECT_FALSE(IsNearZero(1e-9));  // strict band
  EXPECT_FALSE(IsBelowTolerance(0.5, 0.5));

  // Exact degree/radian conversions of the common angles.
  EXPECT_EQ(DegreesToRadians(180), kPi);
  EXPECT_EQ(RadiansToDegrees(kPi), 180.0);
  EXPECT_DOUBLE_EQ(ArcLengthOfAngles(2, 90, 0), kPi);

  const TkvInt64 bits = ByteCountToBits(0x30000001u);
  EXPECT_EQ(uint32_t(bits.Lo), 0x80000008u);
  EXPECT_EQ(bits.Hi, 1);

  EXPECT_EQ(RoundToInt32(2.5), 2);
  EXPECT_EQ(RoundToInt32(-3.5), -4);
  EXPECT_EQ(RoundToInt32(1e12), INT32_MAX);
  EXPECT_EQ(RoundToInt32(-1e12), INT32_MIN);

  // Point comparisons: the 3D form is inclusive, the XY forms strict.
  EXPECT_TRUE(IsEqualPoints({0, 0, 0}, {1e-9, 0, 0}));
  EXPECT_FALSE(IsEqualPointsXY({0, 0, 0}, {1e-9, 0, 0}));
  EXPECT_TRUE(IsEqualPointsXY({0, 0, 0}, {0.9e-9, 0, 7}));
  EXPECT_TRUE(IsEqualF2DPoints({1, 1}, {1.05, 1}, 0.1));
  EXPECT_FALSE(IsEqualPointsByAxes({0, 0, 0}, {0.1, 0, 0}, {0.1, 1, 1}));
}

TEST(FunctionGeometry, Boxes)
{
  TFRect box = BadRectSentinel;
  EXPECT_TRUE(IsInvalidBox(box));
  GrowBox(box, {1, 2, 3});
  EXPECT_EQ(box, (TFRect{1, 2, 3, 1, 2, 3}));
  GrowBox(box, {-1, 5, 0});
  EXPECT_EQ(box, (TFRect{-1, 5, 0, 1, 2, 3}));
  EXPECT_FALSE(IsInvalidBox(box));
  TFRect withNaN = box;
  withNaN.Z2 = std::nan("");
  EXPECT_TRUE(IsInvalidBox(withNaN));
  InflateBox(box, 1, 2, 3);
  EXPECT_EQ(box, (TFRect{-2, 7, -3, 2, 0, 6}));
  EXPECT_EQ(BoxSizeXY(box), (TF2DPoint{4, 7}));
  EXPECT_FALSE(IsLandscape(BoxSizeXY(box)));

  TRect ir = {5, 5, 5, 5};
  GrowIntRect(ir, {2, 9});
  EXPECT_EQ(ir, (TRect{2, 5, 5, 9}));
  EXPECT_EQ(F2DRectToRect({10.5, 3.5, -2.5, 8.4}), (TRect{-2, 4, 10, 8}));

  const TFRect a = {0, 10, 0, 10, 0, 0};
  struct Case {
    TFRect b;
    int expected;
  };
  const Case cases[] = {
      {{10, 10, 0, 20, 0, 0}, 0},          // shares only an edge
      {a, 1},                              // itself
      {{2, 8, 0, 8, 2, 0}, 1},             // inside
      {{11, 10, 0, 20, 0, 0}, -1},         // to the right
      {{0, -1, 0, 10, -5, 0}, -1},         // below
      {{5, 15, 0, 15, 5, 0}, 0},           // overlapping
      {{1e-10, 10, 0, 10, 0, 0}, 1},       // inside within the tolerance
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyBoxes(a, c.b), c.expected) << c.b.Left << " " << c.b.Right;

  // A box turned by 45 degrees about the origin.
  const TFRect rotated = TransformBoxCopy({-1, 1, 0, 1, -1, 2}, RotationMatrixZ(45));
  const double h = std::sqrt(2.0);
  EXPECT_NEAR(rotated.Left, -h, 1e-12);
  EXPECT_NEAR(rotated.Right, h, 1e-12);
  EXPECT_NEAR(rotated.Top, h, 1e-12);
  EXPECT_NEAR(rotated.Bottom, -h, 1e-12);
  EXPECT_EQ(rotated.Z1, 0);
  EXPECT_EQ(rotated.Z2, 2);
  // A mirror keeps Top the larger Y.
  const TFRect mirrored = TransformBoxCopy({1, 4, 0, 3, 2, 0}, ScaleMatrix(1, -1, 1));
  EXPECT_EQ(mirrored, (TFRect{1, -2, 0, 3, -4, 0}));

  const TFRect b = {0, 10, 7, 20, 4, 9};
  const TFPoint expected[] = {{0, 10, 7}, {10, 10, 7}, {20, 10, 7}, {0, 7, 7}, {10, 7, 7},
                              {20, 7, 7}, {0, 4, 7},   {10, 4, 7},  {20, 4, 7}};
  for (int kind = 1; kind <= 9; ++kind) EXPECT_EQ(BoxAttachmentPoint(kind, b, 0), expected[kind - 1]) << kind;
  EXPECT_EQ(BoxAttachmentPoint(10, b, 2), (TFPoint{0, 6, 7}));
  EXPECT_EQ(BoxAttachmentPoint(0, b, 2), (TFPoint{0, 10, 7}));
  EXPECT_EQ(BoxAttachmentPoint(11, b, 2), (TFPoint{0, 10, 7}));
}

TEST(FunctionGeometry, QuarterTurnsAreExact)
{
  const TFMatrix r90 = RotationMatrixZ(90);
  EXPECT_EQ(r90.EX, (TFPoint{0, 1, 0}));
  EXPECT_EQ(r90.EY, (TFPoint{-1, 0, 0}));
  EXPECT_EQ(r90.EZ, AxisZ);
  EXPECT_EQ(RotationMatrixZ(90 + 1e-8), r90);
  EXPECT_EQ(RotationMatrixZ(90 - 1e-8), r90);
  EXPECT_EQ(RotationMatrixZ(-270), r90);
  EXPECT_EQ(RotationMatrixZ(450), r90);
  struct Case {
    double angle;
    double cos, sin;
  };
  const Case cases[] = {{0, 1, 0}, {180, -1, 0}, {-180, -1, 0}, {270, 0, -1}, {-90, 0, -1}, {360, 1, 0},
                        {720 - 1e-8, 1, 0}, {1e20, 1, 0}};
  for (const Case& c : cases) {
    const TFMatrix m = RotationMatrixZ(c.angle);
    EXPECT_EQ(m.EX, (TFPoint{c.cos, c.sin, 0})) << c.angle;
    EXPECT_EQ(m.EY, (TFPoint{-c.sin, c.cos, 0})) << c.angle;
  }
  // Other angles are computed.
  const TFMatrix r30 = RotationMatrixZ(30);
  EXPECT_NEAR(r30.EX.X, std::sqrt(3.0) / 2, 1e-15);
  EXPECT_NEAR(r30.EX.Y, 0.5, 1e-15);
  // Right-hand rotations about X and Y.
  EXPECT_EQ(TransformPoint(AxisY, AxisRotationMatrix(axisX, kPi / 2, 1e-9)), AxisZ);
  EXPECT_EQ(TransformPoint(AxisZ, AxisRotationMatrix(axisY, kPi / 2, 1e-9)), AxisX);
  EXPECT_EQ(TransformPoint(AxisX, AxisRotationMatrix(axisZ, kPi / 2, 1e-9)), AxisY);
  // Non-finite angles stay defined (NaN entries), without crashing.
  EXPECT_TRUE(std::isnan(RotationMatrixZ(std::numeric_limits<double>::infinity()).EX.X));
}

TEST(FunctionGeometry, ProductsApplyInTheStatedOrder)
{
  const TFMatrix t = TranslationMatrixXYZ(1, 0, 0);
  const TFMatrix r = RotationMatrixZ(90);
  // The 3D product applies its first operand first: translate, then turn.
  EXPECT_EQ(TransformPoint(ZeroPoint, MultiplyMatrix(t, r)), (TFPoint{0, 1, 0}));
  // The 2D product applies its second operand first: turn, then translate.
  EXPECT_EQ(TransformPoint(ZeroPoint, MultiplyMatrix2D(t, r)), (TFPoint{1, 0, 0}));
  // Both agree with transforming step by step, for general matrices.
  const TFMatrix a = AffineMatrix2D(1, 2, -3, 0.5, 4, -7);
  const TFMatrix b = AffineMatrix2D(0.3, -1, 2, 5, -2, 1);
  const TFPoint p = {1.5, -2.25, 0};
  ExpectNear(TransformPoint(p, MultiplyMatrix(a, b)), TransformPoint(TransformPoint(p, a), b));
  ExpectNear(TransformPoint(p, MultiplyMatrix2D(a, b)), TransformPoint(TransformPoint(p, b), a));
  // The 2D product leaves Z and the EZ row as in the identity.
  const TFMatrix m2 = MultiplyMatrix2D(ScaleMatrix(2, 2, 5), TranslationMatrixXYZ(1, 1, 9));
  EXPECT_EQ(m2.EZ, AxisZ);
  EXPECT_EQ(m2.E0, (TFPoint{2, 2, 0}));
  EXPECT_EQ(m2.EX.Z, 0);

  // ScaleMatrixBy and TranslateMatrix follow M.
  EXPECT_EQ(TransformPoint({1, 1, 1}, ScaleMatrixBy(t, {2, 3, 4})), (TFPoint{4, 3, 4}));
  EXPECT_EQ(TransformPoint({1, 1, 1}, TranslateMatrix(ScaleMatrix(2, 3, 4), 1, 1, 1)), (TFPoint{3, 4, 5}));
  EXPECT_EQ(TransformVector({1, 1, 1}, TranslateMatrix(ScaleMatrix(2, 3, 4), 1, 1, 1)), (TFPoint{2, 3, 4}));
  EXPECT_EQ(ScaleOriginMatrix({2, 3, 4}, {1, 1, 1}).EX, (TFPoint{2, 0, 0}));
  ExpectNear(TransformPoint({1, 1, 0}, SkewMatrix(45, 0)), {2, 1, 0}, 1e-15);
  ExpectNear(TransformPoint({1, 1, 0}, SkewMatrix(0, 45)), {1, 2, 0}, 1e-15);
}

TEST(FunctionGeometry, TransposeInvertsRotations)
{
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 20; ++i) {
    const TFPoint n = {u(rng), u(rng), u(rng)};
    const TFMatrix m = ExtrusionRotationMatrix(n, u(rng) * 360);
    ExpectMatrixNear(MultiplyMatrix(m, TransposeMatrix(m)), IdentityMatrix, 1e-14);
    const TFPoint p = {u(rng) * 100, u(rng) * 100, u(rng) * 100};
    ExpectNear(TransformPoint(TransformPoint(p, m), TransposeMatrix(m)), p, 1e-12);
  }
  // E0 is negated (the transposed matrix is not the inverse of a translation-carrying one).
  EXPECT_EQ(TransposeMatrix(TranslationMatrixXYZ(1, 2, 3)).E0, (TFPoint{-1, -2, -3}));
}

TEST(FunctionGeometry, ArbitraryAxes)
{
  TFPoint ax, ay, az;
  GetArbitraryAxes({0, 0, 1}, ax, ay, az);
  EXPECT_EQ(ax, AxisX);
  EXPECT_EQ(ay, AxisY);
  EXPECT_EQ(az, AxisZ);
  GetArbitraryAxes({0, 0, -1}, ax, ay, az);
  EXPECT_EQ(ax, (TFPoint{-1, 0, 0}));
  EXPECT_EQ(ay, AxisY);
  EXPECT_EQ(az, (TFPoint{0, 0, -1}));
  // A normal near Z (both X and Y below 1/64) crosses with world Y, a tilted one with world Z.
  GetArbitraryAxes({0.01, 0.01, 1}, ax, ay, az);
  EXPECT_GT(ax.X, 0.99);
  GetArbitraryAxes({1, 0, 0}, ax, ay, az);
  EXPECT_EQ(ax, AxisY);
  EXPECT_EQ(ay, AxisZ);

  const TFPoint tilted = {0.3, -0.4, 0.5};
  GetArbitraryAxes(tilted, ax, ay, az);
  EXPECT_NEAR(DotProduct(ax, ay), 0, 1e-15);
  EXPECT_NEAR(DotProduct(ax, az), 0, 1e-15);
  ExpectNear(CrossProduct(ax, ay), az, 1e-15);
  EXPECT_NEAR(VectorLength(ax), 1, 1e-15);

  // World to object and back.
  const TFPoint p = {12.5, -3, 7};
  TFPoint q = p;
  WCSToOCS(q, tilted);
  EXPECT_NEAR(q.Z, DotProduct(p, az), 1e-12);
  OCSToWCS(q, tilted);
  ExpectNear(q, p, 1e-12);
  // The extrusion matrix maps object to world coordinates.
  TFPoint o = {1, 2, 3};
  const TFPoint w = TransformPoint(o, ExtrusionMatrix(tilted));
  OCSToWCS(o, tilted);
  ExpectNear(w, o, 1e-12);
  // A normal of no length, or not a number, names no plane: the world's axes stand for it (zero axes would take every
  // point of such a record to the origin).
  for (const TFPoint& none : {ZeroPoint, TFPoint{std::nan(""), 0, 1}, TFPoint{0, 0, HUGE_VAL}}) {
    GetArbitraryAxes(none, ax, ay, az);
    EXPECT_EQ(ax, AxisX);
    EXPECT_EQ(ay, AxisY);
    EXPECT_EQ(az, AxisZ);
    TFPoint same = p;
    OCSToWCS(same, none);
    EXPECT_EQ(same, p);
  }
}

TEST(FunctionGeometry, PlacementMatrices)
{
  // Scale 2, a quarter turn and an insertion point: (1, 0, 0) goes to (10, 2, 0).
  const TFMatrix ins = InsertMatrix(IdentityMatrix, {-1, 0, 0}, {2, 2, 2}, AxisZ, 90, {10, 0, 0});
  ExpectNear(TransformPoint({2, 0, 0}, ins), {10, 2, 0});
  ExpectNear(TransformPoint({1, 0, 0}, ins), {10, 0, 0});
  // The insertion point is given in object coordinates of the normal.
  const TFMatrix down = InsertMatrix(IdentityMatrix, ZeroPoint, UnitScale, {0, 0, -1}, 0, {10, 0, 0});
  ExpectNear(TransformPoint(ZeroPoint, down), {-10, 0, 0});
  ExpectNear(TransformPoint({1, 0, 0}, down), {-11, 0, 0});

  // World to a turned object system: a point along the turned X axis gets X = distance.
  const TFMatrix w2o = WorldToOCSMatrix(AxisZ, 30);
  const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
  ExpectNear(TransformPoint({2 * c, -2 * s, 0}, w2o), {2, 0, 0});
  ExpectNear(TransformPoint({0, 0, 3}, w2o), {0, 0, 3});

  // RotateAroundAxis agrees with the Z rotation and normalises its axis.
  ExpectNear(RotateAroundAxis({1, 2, 3}, {0, 0, 5}, kPi / 3), TransformPoint({1, 2, 3}, RotationMatrixZ(60)));
  EXPECT_EQ(RotateAroundAxis({1, 2, 3}, {0, 0, 5}, 1e-7), (TFPoint{1, 2, 3}));
  EXPECT_EQ(RotateAroundAxis({1, 2, 3}, ZeroPoint, 1), (TFPoint{1, 2, 3}));
  ExpectNear(RotateAroundAxis({0, 1, 0}, {1, 1, 1}, 2 * kPi / 3), {0, 0, 1});

  ExpectNear(RotatePointXY({1, 0, 4}, 90), {0, 1, 4});
  ExpectNear(RotatePointAround({2, 1, 5}, {1, 1, 0}, false, kPi / 2), {1, 2, 5});
  ExpectNear(RotatePointAround({2, 1, 5}, {1, 1, 0}, true, kPi), {0, 1, 5});
  EXPECT_EQ(RotatePointAround({1, 1.00001, 5}, {1, 1, 0}, true, kPi), (TFPoint{1, 1.00001, 5}));

  // The off-screen marker for integer points, whatever the sign.
  EXPECT_EQ(TransformPointToIntPoint({-3e9, 2.5, 0}, IdentityMatrix), (TPoint{2147483647, 2}));
  EXPECT_EQ(TransformPointToIntPoint({3.5, -2.5, 0}, IdentityMatrix), (TPoint{4, -2}));
  EXPECT_EQ(TransformPointToIntPoint({3.5, std::nan(""), 0}, IdentityMatrix), (TPoint{0, 0}));  // NaN spreads

  EXPECT_FALSE(IsMatrixNotAxisAligned(ScaleMatrix(2, -2, 1), true));
  EXPECT_TRUE(IsMatrixNotAxisAligned(ScaleMatrix(2, 2, 1), true));     // Y not mirrored
  EXPECT_TRUE(IsMatrixNotAxisAligned(ScaleMatrix(2, -1.5, 1), true));  // aspect off by a third
  EXPECT_FALSE(IsMatrixNotAxisAligned(ScaleMatrix(2, 2, 1), false));
  EXPECT_TRUE(IsMatrixNotAxisAligned(RotationMatrixZ(10), false));
}

TEST(FunctionGeometry, ExtractMatrixScale)
{
  TFMatrix m = IdentityMatrix;
  m.EX = {0, 2, 0};
  m.EY = {4, 0, 0};
  m.EZ = ZeroPoint;
  EXPECT_EQ(ExtractMatrixScale(m, 1e-9), (TFPoint{2, 4, 3}));
  m.EY = ZeroPoint;
  EXPECT_EQ(ExtractMatrixScale(m, 1e-9), (TFPoint{2, 2, 2}));
  m.EX = ZeroPoint;
  EXPECT_EQ(ExtractMatrixScale(m, 1e-9), (TFPoint{1e-8, 1e-8, 1e-8}));
  EXPECT_EQ(ExtractMatrixScale(ScaleMatrix(3, 4, 5), 1e-9), (TFPoint{3, 4, 5}));
}

TEST(FunctionGeometry, DecomposeMatrix)
{
  TFPoint scale, normal, origin;
  double angle = 0;
  DecomposeMatrix(RotationMatrixZ(200), scale, angle, normal, origin);
  EXPECT_NEAR(angle, 20, 1e-12);
  ExpectNear(scale, {-1, -1, 1});
  ExpectNear(normal, AxisZ);
  ExpectNear(origin, ZeroPoint);

  // Random placements with a uniform scale come back together.
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 200; ++i) {
    TFPoint n = {u(rng), u(rng), u(rng)};
    if (i % 5 == 0) n = {u(rng) * 0.01, u(rng) * 0.01, u(rng) > 0 ? 1.0 : -1.0};  // near the Z axis
    const double s = 0.01 + (u(rng) + 1) * 50;
    const double a = (u(rng) + 1) * 180;
    const TFPoint ins = {u(rng) * 1000, u(rng) * 1000, u(rng) * 1000};
    const TFMatrix m = InsertMatrix(IdentityMatrix, ZeroPoint, {s, s, s}, n, a, ins);
    DecomposeMatrix(m, scale, angle, normal, origin);
    ExpectNear(normal, NormalizeVector(n), 1e-9);
    const TFMatrix rebuilt = InsertMatrix(IdentityMatrix, ZeroPoint, scale, normal, angle, origin);
    ExpectMatrixNear(rebuilt, m, 1e-9 * (1 + s) + 1e-9 * 1000);
    EXPECT_NEAR(std::fabs(scale.Z), s, 1e-9 * s);
  }
}

TEST(FunctionGeometry, DecomposeMatrix2D)
{
  TFPoint t, s;
  double a = 0;
  const TFMatrix m = MultiplyMatrix(MultiplyMatrix(ScaleMatrix(2, 3, 1), RotationMatrixZ(30)),
                                    TranslationMatrixXYZ(5, -1, 9));
  EXPECT_TRUE(DecomposeMatrix2D(m, t, s, a));
  ExpectNear(t, {5, -1, 0});
  ExpectNear(s, {2, 3, 1}, 1e-12);
  EXPECT_NEAR(a, 30, 1e-12);
  // A mirrored Y axis gives a negative Y scale.
  EXPECT_TRUE(DecomposeMatrix2D(MultiplyMatrix(ScaleMatrix(2, -3, 1), RotationMatrixZ(120)), t, s, a));
  ExpectNear(s, {2, -3, 1}, 1e-12);
  EXPECT_NEAR(a, 120, 1e-12);
  // A skew is not a placement.
  EXPECT_FALSE(DecomposeMatrix2D(SkewMatrix(20, 0), t, s, a));
}
