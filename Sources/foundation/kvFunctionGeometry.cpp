// Vector, box and matrix maths.
#include "foundation/kvFunctionGeometry.h"

#include <numbers>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "foundation/kvFunctionPlane.h"

namespace {

// Computes with points, boxes and row-form matrices, from simple sums up to taking a block
// placement apart. The matrix routines rest on TransformPoint and TransformVector: MultiplyMatrix
// sends the rows of one matrix through the other, and TransformBox does the same with a centre and
// half sizes. GetArbitraryAxes turns a normal into three axes, on which ExtrusionMatrix,
// InsertMatrix and the coordinate conversions build and with which DecomposeMatrix undoes a
// placement. Zero tests differ between routines: some are exact, some compare a length and some a
// squared length, so swapping one for another changes results near zero.
constexpr long double kPiL = 3.141592653589793238462643383279502884L;

// The sign of X: -1, 0 or 1 (exact).
double ExactSign(double X) { return X > 0 ? 1.0 : (X < 0 ? -1.0 : 0.0); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Tolerance tests.

int SignEps(double X) { return X > kvGeometryEps ? 1 : (X < -kvGeometryEps ? -1 : 0); }

// At exactly 1e-9 this is false although SignEps gives 0 there. NaN also gives false here and 0 in
// SignEps, as both comparisons fail.
bool IsNearZero(double X) { return -kvGeometryEps < X && X < kvGeometryEps; }

// A Tol of 0 is not replaced by a default, so the result is then false even for X = 0.
bool IsBelowTolerance(double X, double Tol) { return std::fabs(X) < Tol; }

// ---------------------------------------------------------------------------------------------------------------
// Point and vector arithmetic.

TFPoint SumFPoints(const TFPoint& A, const TFPoint& B) { return {A.X + B.X, A.Y + B.Y, A.Z + B.Z}; }
TFPoint SubtractPoint(const TFPoint& A, const TFPoint& B) { return {A.X - B.X, A.Y - B.Y, A.Z - B.Z}; }
TFPoint AddPointXY(const TFPoint& A, const TFPoint& B) { return {A.X + B.X, A.Y + B.Y, 0}; }
TFPoint SubtractPointXY(const TFPoint& A, const TFPoint& B) { return {A.X - B.X, A.Y - B.Y, 0}; }
TF2DPoint AddF2DPoint(const TF2DPoint& A, const TF2DPoint& B) { return {A.X + B.X, A.Y + B.Y}; }

TPoint AddIntPoint(const TPoint& A, const TPoint& B)
{
  // Wrapping 32-bit arithmetic, without the undefined behaviour of signed overflow.
  return {static_cast<int32_t>(uint32_t(A.X) + uint32_t(B.X)), static_cast<int32_t>(uint32_t(A.Y) + uint32_t(B.Y))};
}

TPoint SubtractIntPoint(const TPoint& A, const TPoint& B)
{
  // Goes through uint32_t for the same reason as AddIntPoint: -2147483648 minus 1 wraps to
  // 2147483647.
  return {static_cast<int32_t>(uint32_t(A.X) - uint32_t(B.X)), static_cast<int32_t>(uint32_t(A.Y) - uint32_t(B.Y))};
}

bool IsSameIntPoint(const TPoint& A, const TPoint& B) { return A.X == B.X && A.Y == B.Y; }
TFPoint MidPoint(const TFPoint& A, const TFPoint& B) { return {(A.X + B.X) / 2, (A.Y + B.Y) / 2, (A.Z + B.Z) / 2}; }
TFPoint MidPointXY(const TFPoint& A, const TFPoint& B) { return {(A.X + B.X) / 2, (A.Y + B.Y) / 2, 0}; }
TFPoint ReflectPoint(const TFPoint& A, const TFPoint& B) { return {2 * B.X - A.X, 2 * B.Y - A.Y, 2 * B.Z - A.Z}; }
TFPoint MultiplyPoints(const TFPoint& A, const TFPoint& B) { return {A.X * B.X, A.Y * B.Y, A.Z * B.Z}; }
TFPoint ScalePoint(const TFPoint& P, double S) { return {P.X * S, P.Y * S, P.Z * S}; }
TF2DPoint ScaleF2DPoint(const TF2DPoint& P, double S) { return {P.X * S, P.Y * S}; }
TFPoint NegatePoint(const TFPoint& P) { return {-P.X, -P.Y, -P.Z}; }
TFPoint AbsPoint(const TFPoint& P) { return {std::fabs(P.X), std::fabs(P.Y), std::fabs(P.Z)}; }

TFPoint InvertScaleVector(const TFPoint& S)
{
  // A single zero component gives up the whole inverse: (2, 0, 4) yields (1, 1, 1), not (0.5, 1,
  // 0.25). This keeps infinities out of the matrices scaled by the result.
  if (S.X == 0 || S.Y == 0 || S.Z == 0) return UnitScale;
  return {1 / S.X, 1 / S.Y, 1 / S.Z};
}

void TurnVectorCW(TFPoint& P)
{
  // X is saved because it is overwritten before Y needs it. (1, 0) becomes (0, -1); Z stays as it
  // was.
  const double x = P.X;
  P.X = P.Y;
  P.Y = -x;
}

bool IsScaleNotUnit(const TFPoint& S) { return !(S.X == 1 && S.Y == 1 && S.Z == 1); }
bool IsExtrusionNotDefault(const TFPoint& N) { return !(N.X == 0 && N.Y == 0 && N.Z == 1); }

void SwapPoints(TFPoint& A, TFPoint& B) { std::swap(A, B); }
void SwapF2DPoints(TF2DPoint& A, TF2DPoint& B) { std::swap(A, B); }
void SwapDoubles(double& A, double& B) { std::swap(A, B); }
void ExchangeDoubles(double& A, double& B) { SwapDoubles(A, B); }
void SwapIntegers(int32_t& A, int32_t& B) { std::swap(A, B); }
void SwapPointers(void*& A, void*& B) { std::swap(A, B); }

// ---------------------------------------------------------------------------------------------------------------
// Products, lengths and distances.

double DotProduct(const TFPoint& A, const TFPoint& B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; }

TFPoint CrossProduct(const TFPoint& A, const TFPoint& B)
{
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
}

double CrossProductXY(const TFPoint& A, const TFPoint& B) { return A.X * B.Y - A.Y * B.X; }
double Det2(double A, double B, double C, double D) { return A * D - B * C; }
double SquaredLength(const TFPoint& P) { return P.X * P.X + P.Y * P.Y + P.Z * P.Z; }

double LengthAbove(double X, double Y, double Z)
{
  // The tolerance applies to the square, so lengths up to about 3.16e-5 come back as 0, not just
  // those up to 1e-9.
  const double s = X * X + Y * Y + Z * Z;
  return s > kvGeometryEps ? std::sqrt(s) : 0.0;
}

double VectorLength(const TFPoint& P) { return LengthAbove(P.X, P.Y, P.Z); }

TFPoint NormalizeVector(const TFPoint& P)
{
  double l = std::sqrt(SquaredLength(P));
  // Dividing by 1 avoids 0/0 and returns the zero vector. The test is exact, unlike that of
  // VectorLength, so a vector of length 1e-6 is still brought to unit length.
  if (l == 0) l = 1;
  return {P.X / l, P.Y / l, P.Z / l};
}

TFPoint DirectionVector(const TFPoint& A, const TFPoint& B)
{
  if (A == B) return ZeroPoint;
  return NormalizeVector(SubtractPoint(B, A));
}

double PointDistanceSquared(const TFPoint& A, const TFPoint& B) { return SquaredLength(SubtractPoint(A, B)); }

double F2DPointDistanceSquared(const TF2DPoint& A, const TF2DPoint& B)
{
  const double dx = A.X - B.X, dy = A.Y - B.Y;
  return dx * dx + dy * dy;
}

double PointDistanceXYSquared(const TFPoint& A, const TFPoint& B)
{
  const double dx = A.X - B.X, dy = A.Y - B.Y;
  return dx * dx + dy * dy;
}

double PointDistanceXY(const TFPoint& A, const TFPoint& B)
{
  const double s = PointDistanceXYSquared(A, B);
  return s > kvGeometryEps ? std::sqrt(s) : 0.0;
}

double IntPointDistance(const TPoint& A, const TPoint& B)
{
  // The coordinates become doubles before they are subtracted, so points at opposite ends of the
  // 32-bit range cannot overflow the difference.
  return PointDistanceXY({double(A.X), double(A.Y), 0}, {double(B.X), double(B.Y), 0});
}

double SafeHypot(double A, double B)
{
  // The squares are taken unscaled, so an input such as 1e200 overflows to infinity and the next
  // line turns the result into 0.
  const double r = std::sqrt(std::fabs(A * A + B * B));
  return std::isfinite(r) ? r : 0.0;
}

double UnscaleLength(double L, const TFMatrix& M)
{
  const double mx = std::fabs(M.EX.X + M.EY.X + M.EZ.X);
  const double my = std::fabs(M.EX.Y + M.EY.Y + M.EZ.Y);
  const double mz = std::fabs(M.EX.Z + M.EY.Z + M.EZ.Z);
  // A uniform scale of 2 gives three column sums of 2, so a length of 10 comes back as 5.
  const double m = std::max({mx, my, mz});
  return m == 0 ? std::fabs(L) : std::fabs(L / m);
}

// ---------------------------------------------------------------------------------------------------------------
// Scalar routines.

double SafeSqrt(double X) { return X <= kvGeometryEps ? 0.0 : std::sqrt(X); }

double SafeArcSin(double X)
{
  // The ends are handled before the call because a ratio that rounding has pushed just past 1
  // would make asin return NaN.
  if (X >= 1) return std::numbers::pi / 2;
  if (X <= -1) return -std::numbers::pi / 2;
  return std::asin(X);
}

// Truncation goes towards zero: -370 by 360 gives -370 + 360 = -10. A Divisor of 0 gives NaN.
double FloatMod(double Value, double Divisor) { return Value - Divisor * std::trunc(Value / Divisor); }

bool ReduceAngle(double& Angle, bool Radians)
{
  // Written as a negated comparison so that NaN, which fails every comparison, also leaves the
  // angle alone and returns false.
  if (!(std::fabs(Angle) < 2147483647.0)) return false;
  // The result keeps its sign and is not folded into 0..360: -450 becomes -90.
  Angle = FloatMod(Angle, Radians ? 2 * std::numbers::pi : 360.0);
  return true;
}

// Whole turns drop out: 10 and 730 differ by 720, whose remainder is 0, so they count as equal.
bool IsEqualAngle(double A, double B) { return FloatMod(std::fabs(B - A), 360.0) < kvGeometryEps; }

bool IsMaxDoubleValue(double Value) { return IsNearlyEqualRel(Value, std::numeric_limits<double>::max(), kvGeometryEps); }

// The low bit also serves negative values in two's complement: -3 has it set, -4 does not.
bool IsEven(int64_t Value) { return (Value & 1) == 0; }
// With a NaN on either side the comparison fails and B is returned, so the order of the arguments
// matters then.
double MaxOfDoubles(double A, double B) { return A > B ? A : B; }
double MinOfDoubles(double A, double B) { return A < B ? A : B; }
int32_t MaxOfIntegers(int32_t A, int32_t B) { return A > B ? A : B; }
int32_t MinOfIntegers(int32_t A, int32_t B) { return A < B ? A : B; }
double DegreesToRadians(double Degrees) { return static_cast<double>(Degrees * (kPiL / 180.0L)); }
double RadiansToDegrees(double Radians) { return static_cast<double>(Radians * (180.0L / kPiL)); }
double CircleLength(double X) { return X * 2 * std::numbers::pi; }
double ArcLengthOfAngles(double R, double A1, double A2) { return R * std::fabs(A2 - A1) * std::numbers::pi / 180; }
double CircleArea(double R) { return std::numbers::pi * R * R; }

int32_t RoundToInt32(double X)
{
  const int64_t r = Round(X);
  // The range is checked on the 64-bit value, since the final cast would otherwise wrap:
  // 3000000000 gives 2147483647.
  if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (r < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

TkvInt64 ByteCountToBits(uint32_t N)
{
  TkvInt64 r;
  // Multiplying by 8 pushes the top three bits of N out of the low half, and the shift by 29
  // recovers them. For N = 536870912 (2^29) Lo is 0 and Hi is 1, which is 2^32 bits.
  r.Lo = static_cast<int32_t>(N * 8u);
  r.Hi = static_cast<int32_t>(N >> 29);
  return r;
}

// ---------------------------------------------------------------------------------------------------------------
// Tolerant point comparisons.

bool IsEqualPoints(const TFPoint& A, const TFPoint& B, double Eps) { return IsEqualFPointsEps(A, B, Eps); }

bool IsEqualPointsXY(const TFPoint& A, const TFPoint& B, double Eps)
{
  // The comparison is strict, so without this replacement an Eps of 0 would reject even identical
  // points. A negative Eps is kept and matches nothing.
  if (Eps == 0) Eps = kvGeometryEps;
  return std::fabs(A.X - B.X) < Eps && std::fabs(A.Y - B.Y) < Eps;
}

bool IsEqualF2DPoints(const TF2DPoint& A, const TF2DPoint& B, double Eps)
{
  return IsEqualPointsXY(F2DPointTo3D(A), F2DPointTo3D(B), Eps);
}

bool IsEqualPointsByAxes(const TFPoint& A, const TFPoint& B, const TFPoint& Tol)
{
  // Tol is used as given: a component of 0 makes the result false even when the points agree on
  // that axis.
  return std::fabs(A.X - B.X) < Tol.X && std::fabs(A.Y - B.Y) < Tol.Y && std::fabs(A.Z - B.Z) < Tol.Z;
}

// ---------------------------------------------------------------------------------------------------------------
// Boxes.

namespace {

// Widens the XY bounds of a box (Top the larger Y) by a point.
template <class TBox>
void GrowXY(TBox& Box, double X, double Y)
{
  // These are separate tests, not else branches, because the first point added to an inverted
  // empty box has to set both opposite bounds. A NaN coordinate fails the comparisons and leaves
  // the bounds as they are.
  if (X < Box.Left) Box.Left = X;
  if (X > Box.Right) Box.Right = X;
  if (Y > Box.Top) Box.Top = Y;
  if (Y < Box.Bottom) Box.Bottom = Y;
}

}  // namespace

void GrowBox(TFRect& Box, const TFPoint& P)
{
  GrowXY(Box, P.X, P.Y);
  if (P.Z < Box.Z1) Box.Z1 = P.Z;
  if (P.Z > Box.Z2) Box.Z2 = P.Z;
}

void GrowBoxXY(TFRect& Box, const TF2DPoint& P) { GrowXY(Box, P.X, P.Y); }

void GrowF2DRect(TF2DRect& Box, const TF2DPoint& P) { GrowXY(Box, P.X, P.Y); }

void GrowIntRect(TRect& R, const TPoint& P)
{
  R.Left = std::min(R.Left, P.X);
  R.Top = std::min(R.Top, P.Y);
  R.Right = std::max(R.Right, P.X);
  R.Bottom = std::max(R.Bottom, P.Y);
}

void InflateBox(TFRect& Box, double DX, double DY, double DZ)
{
  // Negative amounts shrink the box without a stop at zero size: a width of 4 with DX = -3 ends
  // with Right 2 below Left, which IsInvalidBox reports.
  Box.Left -= DX;
  Box.Right += DX;
  Box.Top += DY;
  Box.Bottom -= DY;
  Box.Z1 -= DZ;
  Box.Z2 += DZ;
}

TF2DPoint BoxSizeXY(const TFRect& Box) { return {std::fabs(Box.Right - Box.Left), std::fabs(Box.Top - Box.Bottom)}; }

bool IsLandscape(const TF2DPoint& Size) { return Size.X >= Size.Y; }

bool IsInvalidBox(const TFRect& Box)
{
  // NaN needs its own pass because the ordering tests below are false for NaN and would let it
  // through.
  for (int i = 0; i < 6; ++i)
    if (std::isnan(Box.V()[i])) return true;
  // The comparisons are strict, so a box of zero width, height or depth still counts as valid.
  return Box.Right < Box.Left || Box.Top < Box.Bottom || Box.Z2 < Box.Z1;
}

bool IsFiniteBox(const TFRect& Box)
{
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(Box.V()[i])) return false;
  return true;
}

bool IsFiniteMatrix(const TFMatrix& M)
{
  for (const TFPoint* p : {&M.EX, &M.EY, &M.EZ, &M.E0})
    if (!std::isfinite(p->X) || !std::isfinite(p->Y) || !std::isfinite(p->Z)) return false;
  return true;
}

int ClassifyBoxes(const TFRect& A, const TFRect& B)
{
  // Separation is tested with the tolerance against it: a gap of up to 1e-9 gives SignEps 0 and
  // still counts as touching.
  if (SignEps(A.Left - B.Right) > 0 || SignEps(A.Right - B.Left) < 0 || SignEps(A.Bottom - B.Top) > 0 ||
      SignEps(A.Top - B.Bottom) < 0)
    return -1;
  // Equal boxes give 1. When B contains a larger-than-tolerance margin around A the result is 0,
  // so a caller who needs that case must ask again with the boxes swapped.
  if (SignEps(A.Left - B.Left) <= 0 && SignEps(A.Right - B.Right) >= 0 && SignEps(A.Bottom - B.Bottom) <= 0 &&
      SignEps(A.Top - B.Top) >= 0)
    return 1;
  return 0;
}

void TransformBox(TFRect& Box, const TFMatrix& M)
{
  // The centre moves as a point and the half sizes as vectors, so the translation enters once. A
  // box of X 0..4 and Y 0..2 turned by 90 degrees has centre (2, 1), which goes to (-1, 2), and
  // half sizes (2, 1), which give extents (1, 2): the result is X -2..0 and Y 0..4.
  const TFPoint c = {(Box.Left + Box.Right) / 2, (Box.Top + Box.Bottom) / 2, (Box.Z1 + Box.Z2) / 2};
  const TFPoint h = {(Box.Right - Box.Left) / 2, (Box.Top - Box.Bottom) / 2, (Box.Z2 - Box.Z1) / 2};
  const TFPoint center = TransformPoint(c, M);
  // Four corners are enough: the other four are their negatives, and the absolute values taken
  // below are the same for both.
  const TFPoint corners[4] = {{h.X, h.Y, h.Z}, {-h.X, h.Y, h.Z}, {h.X, -h.Y, h.Z}, {-h.X, -h.Y, h.Z}};
  TFPoint extent = ZeroPoint;
  for (const TFPoint& corner : corners) {
    const TFPoint v = TransformVector(corner, M);
    extent.X = std::max(extent.X, std::fabs(v.X));
    extent.Y = std::max(extent.Y, std::fabs(v.Y));
    extent.Z = std::max(extent.Z, std::fabs(v.Z));
  }
  Box.Left = center.X - extent.X;
  Box.Right = center.X + extent.X;
  Box.Top = center.Y + extent.Y;
  Box.Bottom = center.Y - extent.Y;
  Box.Z1 = center.Z - extent.Z;
  Box.Z2 = center.Z + extent.Z;
}

TFRect TransformBoxCopy(const TFRect& Box, const TFMatrix& M)
{
  TFRect r = Box;
  TransformBox(r, M);
  return r;
}

TRect F2DRectToRect(const TF2DRect& R)
{
  TRect r = {RoundToInt32(R.Left), RoundToInt32(R.Top), RoundToInt32(R.Right), RoundToInt32(R.Bottom)};
  // The swaps come after rounding. A source with Top as the larger Y needs the second one: Top 10
  // and Bottom 2 become Top 2 and Bottom 10.
  if (r.Left > r.Right) std::swap(r.Left, r.Right);
  if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
  return r;
}

TFPoint BoxAttachmentPoint(int Kind, const TFRect& Box, double Offset)
{
  if (Kind >= 1 && Kind <= 9) {
    // Kind 6 gives row 5 / 3 = 1 and column 5 % 3 = 2, the middle of the right side. Offset plays
    // no part in kinds 1 to 9.
    const int row = (Kind - 1) / 3, col = (Kind - 1) % 3;
    const double xs[3] = {Box.Left, (Box.Left + Box.Right) / 2, Box.Right};
    const double ys[3] = {Box.Top, (Box.Top + Box.Bottom) / 2, Box.Bottom};
    return {xs[col], ys[row], Box.Z1};
  }
  if (Kind == 10) return {0, (Box.Top + Box.Bottom - Offset) / 2, Box.Z1};
  return {Box.Left, Box.Top, Box.Z1};
}

// ---------------------------------------------------------------------------------------------------------------
// Matrices.

TFMatrix TranslationMatrix(const TFPoint& P)
{
  TFMatrix m = IdentityMatrix;
  m.E0 = P;
  return m;
}

TFMatrix TranslationMatrixXYZ(double X, double Y, double Z) { return TranslationMatrix({X, Y, Z}); }

void SetMatrixOrigin(TFMatrix& M, const TFPoint& P) { M.E0 = P; }

TFMatrix UniformScaleMatrix(double S) { return ScaleMatrix(S, S, S); }

TFMatrix ScaleMatrix(double SX, double SY, double SZ)
{
  TFMatrix m = IdentityMatrix;
  m.EX.X = SX;
  m.EY.Y = SY;
  m.EZ.Z = SZ;
  return m;
}

TFMatrix ScaleOriginMatrix(const TFPoint& S, const TFPoint& P)
{
  TFMatrix m;  // all zero
  m.EX.X = S.X;
  m.EY.Y = S.Y;
  m.EZ.Z = S.Z;
  m.E0 = P;
  return m;
}

TFMatrix RotationMatrixZ(double A) { return AxisRotationMatrix(axisZ, DegreesToRadians(A), kvGeometryEps); }

TFMatrix AxisRotationMatrix(TkvAxes Axis, double Angle, double Tol)
{
  TFMatrix m = IdentityMatrix;
  // The angle in quarter turns: k whole ones (kept as a double so that huge angles stay defined) and a fraction f.
  const double c = Angle / (std::numbers::pi / 2);
  // Truncation goes towards zero, so k and f both carry the sign of the angle.
  double k = std::trunc(c);
  const double f = c - k;
  bool quarter = false;
  // A fraction close to 1 in magnitude lies just short of the next quarter turn, so k moves one
  // step away from zero. An angle of 2.999999999999 quarters has k = 2, becomes k = 3 and gets
  // sine -1 and cosine 0.
  if (std::fabs(1 - std::fabs(f)) < Tol) {
    k += f > 0 ? 1 : -1;
    quarter = true;
  } else if (std::fabs(f) < Tol) {
    quarter = true;
  }
  double s, co;
  if (quarter) {
    // fmod brings k into -3..3 before the cast, which would be undefined for a huge k. It keeps
    // the sign, hence the paired cases. An infinite or NaN angle makes f NaN and never gets here.
    switch (static_cast<int>(std::fmod(k, 4.0))) {
      case 0: s = 0, co = 1; break;
      case 1: case -3: s = 1, co = 0; break;
      case 2: case -2: s = 0, co = -1; break;
      default: s = -1, co = 0; break;  // 3 or -1
    }
  } else {
    s = std::sin(Angle);
    co = std::cos(Angle);
  }
  int a = 0, b = 1;
  // a and b are the two axes that turn. For Y the pair is taken as X, Z, the reverse of the cyclic
  // order Z, X, so the sine changes sign to keep the right-hand rule.
  switch (Axis) {
    case axisX: a = 1, b = 2; break;
    case axisY: a = 0, b = 2, s = -s; break;
    case axisZ: a = 0, b = 1; break;
  }
  m.M(a, a) = co;
  m.M(b, b) = co;
  m.M(a, b) = s;
  m.M(b, a) = -s;
  return m;
}

TFMatrix AffineMatrix2D(double A, double B, double C, double D, double E, double F)
{
  TFMatrix m = IdentityMatrix;
  m.EX = {A, B, 0};
  m.EY = {C, D, 0};
  m.E0 = {E, F, 0};
  return m;
}

TFMatrix SkewMatrix(double AngleX, double AngleY)
{
  const double tx = std::tan(DegreesToRadians(AngleX));
  const double ty = std::tan(DegreesToRadians(AngleY));
  TFMatrix m = IdentityMatrix;
  // An infinite or NaN angle has a NaN tangent, which would otherwise spread to whatever the
  // matrix transforms.
  if (!std::isfinite(tx) || !std::isfinite(ty)) return m;
  m.EY.X = tx;
  m.EX.Y = ty;
  return m;
}

TFMatrix ScaleMatrixBy(const TFMatrix& M, const TFPoint& S)
{
  TFMatrix r = M;
  // Row 3 is E0, so the translation is scaled as well: a shift of 5 in X with S.X = 2 becomes 10.
  // Multiplying by the scale from the left would leave E0 alone.
  for (size_t i = 0; i < 4; ++i) r.Row(i) = MultiplyPoints(r.Row(i), S);
  return r;
}

TFMatrix TranslateMatrix(const TFMatrix& M, double X, double Y, double Z)
{
  TFMatrix r = M;
  r.E0 = SumFPoints(r.E0, {X, Y, Z});
  return r;
}

TFMatrix TranslateMatrixByPoint(const TFMatrix& M, const TFPoint& P) { return TranslateMatrix(M, P.X, P.Y, P.Z); }

TFMatrix MultiplyMatrix(const TFMatrix& A, const TFMatrix& B)
{
  TFMatrix r;
  // The rows of A are directions and go through B without its translation, which enters through E0
  // alone. The result is a separate record, so a caller may assign it back to one of the operands.
  r.EX = TransformVector(A.EX, B);
  r.EY = TransformVector(A.EY, B);
  r.EZ = TransformVector(A.EZ, B);
  r.E0 = TransformPoint(A.E0, B);
  return r;
}

TFMatrix MultiplyMatrix2D(const TFMatrix& A, const TFMatrix& B)
{
  // The XY part of B applied first, then that of A.
  TFMatrix r = IdentityMatrix;
  // The flag adds A's translation for E0 but not for the axis rows. With A a scale of 2 and B a
  // shift of 3 in X, E0.X becomes 6.
  const auto apply = [&A](double x, double y, bool point, double& ox, double& oy) {
    ox = x * A.EX.X + y * A.EY.X + (point ? A.E0.X : 0);
    oy = x * A.EX.Y + y * A.EY.Y + (point ? A.E0.Y : 0);
  };
  apply(B.EX.X, B.EX.Y, false, r.EX.X, r.EX.Y);
  apply(B.EY.X, B.EY.Y, false, r.EY.X, r.EY.Y);
  apply(B.E0.X, B.E0.Y, true, r.E0.X, r.E0.Y);
  return r;
}

TFMatrix TransposeMatrix(const TFMatrix& M)
{
  TFMatrix r;
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) r.M(i, j) = M.M(j, i);
  // The origin is negated but not rotated, so a matrix with both a rotation and a translation is
  // not inverted. DecomposeMatrix and WorldToOCSMatrix pass matrices without translation.
  r.E0 = NegatePoint(M.E0);
  return r;
}

TFPoint TransformPoint(const TFPoint& P, const TFMatrix& M)
{
  return {P.X * M.EX.X + P.Y * M.EY.X + P.Z * M.EZ.X + M.E0.X, P.X * M.EX.Y + P.Y * M.EY.Y + P.Z * M.EZ.Y + M.E0.Y,
          P.X * M.EX.Z + P.Y * M.EY.Z + P.Z * M.EZ.Z + M.E0.Z};
}

TFPoint TransformVector(const TFPoint& P, const TFMatrix& M)
{
  return {P.X * M.EX.X + P.Y * M.EY.X + P.Z * M.EZ.X, P.X * M.EX.Y + P.Y * M.EY.Y + P.Z * M.EZ.Y,
          P.X * M.EX.Z + P.Y * M.EY.Z + P.Z * M.EZ.Z};
}

TPoint TransformPointToIntPoint(const TFPoint& P, const TFMatrix& M)
{
  constexpr double kLimit = 2147483647.0;
  const TFPoint t = TransformPoint(P, M);
  const auto conv = [](double v) -> int32_t {
    // Tested on the double, before Round, so infinities are caught here too. RoundToInt32 differs:
    // it sends large negative values to the lower end of the range.
    if (std::fabs(v) >= kLimit) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(Round(v));  // NaN rounds to 0
  };
  return {conv(t.X), conv(t.Y)};
}

TFPoint RotatePointXY(const TFPoint& P, double A)
{
  const double r = DegreesToRadians(A);
  // These are not snapped to exact values as in RotationMatrixZ, so a turn by 90 degrees leaves a
  // residue of about 6e-17 where that matrix has 0.
  const double c = std::cos(r), s = std::sin(r);
  return {P.X * c - P.Y * s, P.X * s + P.Y * c, P.Z};
}

TFPoint RotatePointAround(const TFPoint& P, const TFPoint& C, bool Absolute, double Angle)
{
  const double d2 = PointDistanceXYSquared(P, C);
  // So close to the centre the direction of P means nothing, so P is returned, with Absolute as
  // well.
  if (d2 <= kvGeometryEps) return P;
  const double r = std::sqrt(d2);
  if (!Absolute) Angle += GetAngleOfVector(C, P, auRadians, kvGeometryEps);
  // The XY distance and Z are kept. P = (3, 0) about C = (1, 0) with an absolute angle of pi/2 has
  // r = 2 and gives (1, 2).
  return {C.X + r * std::cos(Angle), C.Y + r * std::sin(Angle), P.Z};
}

TFPoint RotateAroundAxis(const TFPoint& P, const TFPoint& Axis, double Angle)
{
  const double len2 = SquaredLength(Axis);
  // Turns below 1e-6 radians are dropped, so many tiny turns applied one by one leave P where it
  // was; add the angles up first.
  if (std::fabs(Angle) < 1e-6 || len2 == 0) return P;
  const TFPoint u = len2 != 1 ? NormalizeVector(Axis) : Axis;
  const double c = std::cos(Angle), s = std::sin(Angle), t = 1 - c;
  const double x = u.X, y = u.Y, z = u.Z;
  // The axis-angle formula, which needs a unit axis. For the Z axis it reduces to X*c - Y*s and
  // X*s + Y*c, as in RotatePointXY.
  return {P.X * (c + x * x * t) + P.Y * (x * y * t - z * s) + P.Z * (x * z * t + y * s),
          P.X * (x * y * t + z * s) + P.Y * (c + y * y * t) + P.Z * (y * z * t - x * s),
          P.X * (x * z * t - y * s) + P.Y * (y * z * t + x * s) + P.Z * (c + z * z * t)};
}

bool IsMatrixNotAxisAligned(const TFMatrix& M, bool Check)
{
  constexpr double kTol = 1e-6;
  bool result = false;
  // The break below leaves just the inner loop; the test of result here ends the outer one.
  for (size_t i = 0; i < 3 && !result; ++i)
    for (size_t j = 0; j < 3; ++j)
      if (i != j && std::fabs(M.M(i, j)) > kTol) {
        result = true;
        break;
      }
  // The sign tests come first and keep the division away from zero. EX.X = 1 with EY.Y = -1.1 has
  // ratio 0.909 and passes, while EY.Y = -1.2 has 0.833 and gives true.
  if (Check && !result)
    result = !(M.EX.X > kTol && M.EY.Y < -kTol && std::fabs(std::fabs(M.EX.X / M.EY.Y) - 1) <= 0.15);
  return result;
}

TFPoint ExtractMatrixScale(const TFMatrix& M, double Threshold)
{
  TFPoint s;
  for (size_t i = 0; i < 3; ++i) {
    // Threshold is compared with the squared length here and with the length itself in the next
    // loop.
    const double l2 = SquaredLength(M.Row(i));
    s[i] = l2 > Threshold ? std::sqrt(l2) : 0.0;
  }
  bool zero[3];
  int zeros = 0;
  for (size_t i = 0; i < 3; ++i) {
    zero[i] = IsZeroEps(s[i], Threshold);
    zeros += zero[i];
  }
  if (zeros == 3) {
    // A small non-zero scale in place of zeros lets the caller divide by it.
    s = {Threshold * 10, Threshold * 10, Threshold * 10};
  } else if (zeros == 1) {
    const size_t z = zero[0] ? 0 : (zero[1] ? 1 : 2);
    // The indices wrap round to reach the other two axes: lengths (2, 0, 4) become (2, 3, 4).
    s[z] = (s[(z + 1) % 3] + s[(z + 2) % 3]) / 2;
  } else if (zeros == 2) {
    const size_t k = !zero[0] ? 0 : (!zero[1] ? 1 : 2);
    for (size_t i = 0; i < 3; ++i) s[i] = s[k];
  }
  return s;
}

void DecomposeMatrix(const TFMatrix& M, TFPoint& Scale, double& Angle, TFPoint& Normal, TFPoint& Origin)
{
  // With so small a threshold, row lengths down to about 1e-50 are kept as real scales.
  Scale = ExtractMatrixScale(M, 1e-100);
  TFMatrix u = M;
  u.E0 = ZeroPoint;
  // Dividing by the scale leaves unit rows when the scale is uniform, and the cosine read further
  // down relies on that. The translation was cleared first because it is handled separately as
  // Origin.
  u = ScaleMatrixBy(u, InvertScaleVector(Scale));
  Normal = u.EZ;
  TFMatrix q = IdentityMatrix;
  GetArbitraryAxes(Normal, q.EX, q.EY, q.EZ);
  // The rows hold the object axes, which maps object to world; the transpose maps world to object.
  q = TransposeMatrix(q);
  Origin = TransformVector(M.E0, q);
  // For a uniformly scaled placement this removes the tilt of the normal, leaving a turn about Z
  // with EX = (cos, sin, 0).
  u = MultiplyMatrix(u, q);
  double a = 0;
  // A cosine within 1e-9 of 1 or -1 leaves the angle at 0. A half turn therefore shows up as
  // negated X and Y scales, set below.
  if (std::fabs(u.EX.X) <= 1 && 1 - std::fabs(u.EX.X) > kvGeometryEps) {
    a = std::acos(u.EX.X);
    // A turn of 300 degrees has cosine 0.5 and a negative sine: acos gives 60 and the angle
    // becomes 120. Turning back by 120 leaves 180 degrees, so the signs below negate the X and Y
    // scales.
    if (u.EX.Y < 0) a = std::numbers::pi - a;
  }
  Angle = RadiansToDegrees(a);
  u = MultiplyMatrix(u, RotationMatrixZ(-Angle));
  Scale.X *= ExactSign(u.EX.X);
  Scale.Y *= ExactSign(u.EY.Y);
  Scale.Z *= ExactSign(u.EZ.Z);
}

bool DecomposeMatrix2D(const TFMatrix& M, TFPoint& Translation, TFPoint& Scale, double& Angle)
{
  Translation = {M.E0.X, M.E0.Y, 0};
  // Subtracting the image of the origin from those of the unit axes removes the translation and
  // leaves the axis directions.
  const TFPoint o = TransformPoint(ZeroPoint, M);
  const TFPoint x = TransformPoint(AxisX, M);
  const TFPoint y = TransformPoint(AxisY, M);
  Scale = {PointDistanceAbove(x, o, kvGeometryEps), PointDistanceAbove(y, o, kvGeometryEps), 1};
  Angle = GetAngleOfVector(o, x, auDegrees, kvGeometryEps);
  // Rebuilt from the unsigned scales and the angle of the X axis, so an axis that points the other
  // way in M must be mirrored. EX = (2, 0) and EY = (0, -3) give scales 2 and 3 at angle 0; the
  // rebuilt Y axis points up, so Scale.Y becomes -3.
  const TFMatrix rebuilt =
      MultiplyMatrix(MultiplyMatrix(ScaleOriginMatrix(Scale, ZeroPoint), RotationMatrixZ(Angle)),
                     TranslationMatrix(Translation));
  const TFPoint ro = TransformPoint(ZeroPoint, rebuilt);
  if (!IsSameDirectionXY(SubtractPoint(TransformPoint(AxisX, rebuilt), ro), SubtractPoint(x, o), ZeroPoint))
    Scale.X = -Scale.X;
  if (!IsSameDirectionXY(SubtractPoint(TransformPoint(AxisY, rebuilt), ro), SubtractPoint(y, o), ZeroPoint))
    Scale.Y = -Scale.Y;
  // A skewed matrix gives false, but the outputs are filled in all the same.
  return IsNearlyEqualRel(AngleBetweenVectors(SubtractPoint(x, o), SubtractPoint(y, o)), 90.0, kvGeometryEps);
}

// ---------------------------------------------------------------------------------------------------------------
// The object coordinate system.

void GetArbitraryAxes(const TFPoint& N, TFPoint& AX, TFPoint& AY, TFPoint& AZ)
{
  constexpr double kLimit = 1.0 / 64;
  // N is read again after AX is written, so AX must not be the same object as N.
  AZ = NormalizeVector(N);
  // A normal of no length, or of no number, names no plane: the world's axes stand for it, as for (0, 0, 1).
  if (!(std::fabs(VectorLength(AZ) - 1) < 1e-6)) {
    AX = AxisX;
    AY = AxisY;
    AZ = AxisZ;
    return;
  }
  // Near the Z axis the cross product with Z would almost vanish, so Y takes its place. N = (0, 0,
  // -1) gives AX = (-1, 0, 0) and AY = (0, 1, 0); N = (1, 0, 0) gives AX = (0, 1, 0) and AY = (0,
  // 0, 1).
  const TFPoint w = (std::fabs(AZ.X) < kLimit && std::fabs(AZ.Y) < kLimit) ? AxisY : AxisZ;
  AX = NormalizeVector(CrossProduct(w, N));
  AY = NormalizeVector(CrossProduct(N, AX));
}

void WCSToOCS(TFPoint& P, const TFPoint& N)
{
  TFPoint ax, ay, az;
  GetArbitraryAxes(N, ax, ay, az);
  // All three projections are computed from the old P before it is assigned.
  P = {DotProduct(P, ax), DotProduct(P, ay), DotProduct(P, az)};
}

void OCSToWCS(TFPoint& P, const TFPoint& N)
{
  // The world axes seen in object coordinates.
  TFPoint wx = AxisX, wy = AxisY, wz = AxisZ;
  // Afterwards wx holds the X components of the three object axes, so its product with P is the
  // world X. For N = (1, 0, 0) the object point (1, 2, 3) becomes (3, 1, 2).
  WCSToOCS(wx, N);
  WCSToOCS(wy, N);
  WCSToOCS(wz, N);
  P = {DotProduct(P, NormalizeVector(wx)), DotProduct(P, NormalizeVector(wy)), DotProduct(P, NormalizeVector(wz))};
}

TFMatrix ExtrusionMatrix(const TFPoint& N)
{
  TFMatrix m;
  GetArbitraryAxes(N, m.EX, m.EY, m.EZ);
  m.E0 = ZeroPoint;
  return m;
}

TFMatrix ExtrusionRotationMatrix(const TFPoint& N, double A)
{
  // The turn happens in the object plane before the plane is tilted to N, so A is measured from
  // the object X axis.
  return MultiplyMatrix(RotationMatrixZ(A), ExtrusionMatrix(N));
}

TFMatrix InsertMatrix(const TFMatrix& Start, const TFPoint& Offset, const TFPoint& Scale, const TFPoint& N,
                      double Angle, const TFPoint& InsPoint)
{
  // The order is what puts the base point on the insertion point. With an offset of (-1, 0, 0),
  // scale 2, 90 degrees, normal (0, 0, 1) and insertion at (10, 0, 0), the point (3, 0, 0) goes to
  // (2, 0, 0), (4, 0, 0), (0, 4, 0) and then (10, 4, 0).
  TFMatrix m = TranslateMatrixByPoint(Start, Offset);
  m = ScaleMatrixBy(m, Scale);
  m = MultiplyMatrix(m, ExtrusionRotationMatrix(N, Angle));
  // Copied because OCSToWCS works in place. It is added last, so neither the scale nor the angle
  // affects it.
  TFPoint p = InsPoint;
  OCSToWCS(p, N);
  return TranslateMatrixByPoint(m, p);
}

TFMatrix WorldToOCSMatrix(const TFPoint& N, double A)
{
  TFMatrix m;
  GetArbitraryAxes(N, m.EX, m.EY, m.EZ);
  // The axes turn by -A, so coordinates measured against them turn by +A: with N = (0, 0, 1) and A
  // = 90, (1, 0, 0) comes out as (0, 1, 0).
  const double r = DegreesToRadians(-A);
  m.EX = RotateAroundAxis(m.EX, m.EZ, r);
  m.EY = RotateAroundAxis(m.EY, m.EZ, r);
  m.E0 = ZeroPoint;
  // The rows are perpendicular unit axes and E0 is zero, so the transpose is the inverse and maps
  // world to object.
  return TransposeMatrix(m);
}
