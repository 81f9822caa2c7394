// Plane geometry of angles, segments, polygons, circles and ellipses.
#include "foundation/kvFunctionPlane.h"

#include <numbers>
#include <algorithm>
#include <cmath>

#include "foundation/kvLists.h"

namespace {


// A quarter, half and full turn in the unit.
struct TTurns {
  double Quarter, Half, Full;
};

TTurns TurnsOf(TkvAngleUnit Unit)
{
  if (Unit == auRadians) return {std::numbers::pi / 2, std::numbers::pi, 2 * std::numbers::pi};
  return {90.0, 180.0, 360.0};
}

// The direction angle in degrees of a vector in the first quadrant, from the magnitudes of its components.
double FirstQuadrantDegrees(double AbsY, double AbsX) { return RadiansToDegrees(std::atan(AbsY / AbsX)); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Angles.

double GetAngleOfVector(const TFPoint& From, const TFPoint& To, TkvAngleUnit Unit, double Tol, int SignX, int SignY)
{
  const TTurns t = TurnsOf(Unit);
  const double dX = SignX * (To.X - From.X);
  const double dY = SignY * (To.Y - From.Y);
  // Tested before the division below, so a dX of 0 never becomes a divisor; two coinciding points
  // also end here and give a quarter turn.
  if (std::fabs(dX) <= Tol) return dY >= 0 ? t.Quarter : t.Quarter * 3;
  // The magnitudes give the angle within the first quadrant and the signs then unfold it: (-1, 1)
  // has a = 45 and returns 180 - 45 = 135.
  double a = std::atan(std::fabs(dY) / std::fabs(dX));
  if (Unit == auDegrees) a = RadiansToDegrees(a);
  if (dX >= 0 && dY >= 0) return a;
  if (dX >= 0 && dY < 0) {
    const double r = t.Full - a;
    // A tiny negative dY makes r round to a full turn, which would fall outside the half-open
    // result range, so it becomes 0.
    return IsNearlyEqualRel(r, t.Full, kvGeometryEps) ? 0.0 : r;
  }
  if (dX < 0 && dY >= 0) return t.Half - a;
  return a + t.Half;
}

double AngleOfXY(double X, double Y)
{
  if (std::fabs(X) < kvGeometryEps) return Y >= 0 ? 90.0 : 270.0;
  const double a = FirstQuadrantDegrees(std::fabs(Y), std::fabs(X));
  if (X >= 0) return Y >= 0 ? a : 360 - a;
  return Y >= 0 ? 180 - a : 180 + a;
}

double CosAngleXY(const TFPoint& U, const TFPoint& V)
{
  const double p = (U.X * U.X + U.Y * U.Y) * (V.X * V.X + V.Y * V.Y);
  // The limit applies to the product of the squared lengths: two vectors of length 0.005 give
  // 6.25e-10 and count as degenerate. The cosine 1 then makes AngleBetweenVectors return 0 and
  // IsSameDirectionXY return true.
  if (p <= kvGeometryEps) return 1.0;
  const double c = (U.X * V.X + U.Y * V.Y) / std::sqrt(p);
  // Rounding can push the quotient of parallel vectors just past 1, where std::acos in
  // AngleBetweenVectors would give NaN.
  return std::clamp(c, -1.0, 1.0);
}

double AngleBetweenVectors(const TFPoint& U, const TFPoint& V, bool Radians)
{
  const double a = std::acos(CosAngleXY(U, V));
  return Radians ? a : RadiansToDegrees(a);
}

bool IsSameDirectionXY(const TFPoint& A, const TFPoint& B, const TFPoint& C)
{
  return CosAngleXY(SubtractPoint(A, C), SubtractPoint(B, C)) > 0;
}

double AngleAtVertex(const TFPoint& A, const TFPoint& B, const TFPoint& C)
{
  const double ab = PointDistanceXYSquared(A, B);
  const double ac = PointDistanceXYSquared(A, C);
  const double bc = PointDistanceXYSquared(B, C);
  const double den = 2 * SafeSqrt(ab * ac);
  if (den <= kvGeometryEps) return 90.0;
  // With A = (0, 0), B = (3, 0), C = (0, 4) the squares are 9, 16 and 25, so c = (9 + 16 - 25) /
  // 24 = 0 and the angle is 90.
  const double c = (ab + ac - bc) / den;
  if (c >= 1) return 0.0;
  if (c <= -1) return 180.0;
  return RadiansToDegrees(std::acos(c));
}

double AngleAtVertexMapped(const TFPoint& A, const TFPoint& B, const TFPoint& C, const TkvPointMap& Map)
{
  return AngleAtVertex(Map(A), Map(B), Map(C));
}

bool IsAngleOnArc(double Angle, double Start, double End)
{
  const auto eq = [](double a, double b) { return IsNearlyEqualRel(a, b, kvGeometryEps); };
  if (eq(Start, End)) return eq(Angle, Start);
  if (Start < End) return (Start <= Angle && Angle <= End) || eq(Angle, Start) || eq(Angle, End);
  // The arc passes through 0, so it is tested as two pieces: for 350 to 10, 355 lies in the first,
  // 5 in the second and 180 in neither. Angle is not reduced here, so 365 would fail.
  return (Start <= Angle && Angle <= 360) || (0 <= Angle && Angle <= End) || eq(Angle, Start) || eq(Angle, End) ||
         eq(Angle, 360) || eq(Angle, 0);
}

double ArcMidAngle(double Start, double End)
{
  // Brings a start in the upper half of the turn below the end: 350 to 10 becomes -10 to 10 with
  // middle 0. A start of 170 stays, and the next line raises the end to 370 instead, giving 270.
  if (Start > End) Start -= static_cast<double>(Round(Start / 360)) * 360;
  const double e = End < Start ? End + 360 : End;
  double mid = (Start + e) / 2;
  if (mid > 360) mid -= 360;
  return mid;
}

void NormalizeArcAngles(double& Start, double& End)
{
  if (Start < 0) Start += 360;
  if (End < 0) End += 360;
  Start = FloatMod(Start, 360);
  End = FloatMod(End, 360);
  // Compared only after the reduction, so that 0 to 360, by now 0 to 0, is restored to a full
  // circle. Equal inputs also become a full circle (30 to 30 gives 30 to 390), so End can exceed
  // 360.
  if (Start == End) End = Start + 360;
}

TkvArcR NormalizeArcR(const TkvArcR& Arc)
{
  TkvArcR r = Arc;
  r.AngleS = FloatMod(r.AngleS, 360);
  // An end of exactly 360 is kept: reduced to 0 it would turn the range 0 to 360 into an empty
  // sweep in ArcSegmentArea.
  if (r.AngleE > 360) r.AngleE = FloatMod(r.AngleE, 360);
  return r;
}

double EllipseParamAngle(const TFPoint& Center, const TFPoint& Major, const TFPoint& P, bool Relative, double Ratio)
{
  const double l2 = Major.X * Major.X + Major.Y * Major.Y;
  if (l2 <= kvGeometryEps || std::fabs(Ratio) <= kvGeometryEps) return 90.0;
  const double l = std::sqrt(l2);
  const double c = Major.X / l, s = Major.Y / l;
  const TFPoint q = Relative ? SubtractPoint(P, Center) : P;
  // Turns the point into the axes of the ellipse and divides by the two half-axes, which maps the
  // ellipse onto a circle. The common factor 1024 leaves the angle alone, but makes the 1e-9 limit
  // on X in AngleOfXY apply to a circle of radius 1024. Major (2, 0), Ratio 0.5 and the relative
  // point (0, 1) give (0, 1024), hence 90.
  return AngleOfXY((c * q.X + s * q.Y) * 1024 / l, (c * q.Y - s * q.X) * 1024 / (Ratio * l));
}

// ---------------------------------------------------------------------------------------------------------------
// Points on curves.

TFPoint PolarPoint(const TFPoint& C, bool KeepZ, double Angle, double R)
{
  const double a = DegreesToRadians(Angle);
  return {C.X + R * std::cos(a), C.Y + R * std::sin(a), KeepZ ? C.Z : 0.0};
}

TPoint PolarIntPoint(const TPoint& C, double Angle, double R)
{
  const TFPoint p = PolarPoint({double(C.X), double(C.Y), 0}, false, Angle, R);
  return {RoundToInt32(p.X), RoundToInt32(p.Y)};
}

TFPoint EllipsePoint(const TFPoint& C, double T, double CosR, double SinR, double RY, double RX)
{
  // T is the parameter of the ellipse, as EllipseParamAngle returns it, not the direction seen
  // from the centre: RX = 2, RY = 1, T = 45 gives the offset (1.41, 0.71), which points at about
  // 26.6 degrees. Note that RY comes before RX in the argument list.
  const double t = DegreesToRadians(T);
  const double x = RX * std::cos(t), y = RY * std::sin(t);
  return {C.X + x * CosR - y * SinR, C.Y + x * SinR + y * CosR, C.Z};
}

TFPoint PointAtDistanceToward(const TFPoint& A, const TFPoint& B, double Threshold, double Dist)
{
  const TFPoint d = SubtractPoint(B, A);
  const double l2 = SquaredLength(d);
  // Threshold is compared with the squared length. The separate test for 0 keeps the division
  // valid even with a negative Threshold.
  if (l2 <= Threshold || l2 == 0) return A;
  return SumFPoints(A, ScalePoint(d, Dist / std::sqrt(l2)));
}

TPoint IntPointAtDistanceToward(const TPoint& A, const TPoint& B, double Dist)
{
  const TFPoint p = PointAtDistanceToward({double(A.X), double(A.Y), 0}, {double(B.X), double(B.Y), 0}, kvGeometryEps, Dist);
  // Converting a double outside the int32_t range is undefined, so the value is limited first. The
  // first test is negated so that NaN, which fails each comparison, is caught there too. Toward
  // (3, 4) from the origin at distance 1, (0.6, 0.8) becomes (1, 1).
  const auto up = [](double v) -> int32_t {
    const double c = std::ceil(v);
    if (!(c > -2147483648.0)) return c != c ? 0 : INT32_MIN;  // NaN gives 0
    if (c > 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(c);
  };
  return {up(p.X), up(p.Y)};
}

// ---------------------------------------------------------------------------------------------------------------
// Segments and lines.

int ClassifyPointToSegment(const TFPoint& P, const TFPoint& A, const TFPoint& B, double Tol)
{
  const double dx = B.X - A.X, dy = B.Y - A.Y;
  const double ex = P.X - A.X, ey = P.Y - A.Y;
  const double l = SafeHypot(dx, dy);
  // The tolerance is held against the cross product, which is the distance of P from the line
  // times the length l. The default grows with l for that reason: at l = 1000 it is 1e-6, which
  // still means a distance of 1e-9. A given Tol is not scaled.
  const double t = Tol != 0 ? Tol : LengthTolerance(l);
  const double cross = dx * ey - ex * dy;
  if (cross > t) return 0;
  if (cross < -t) return 1;
  // P is on the line from here on, so a component pointing against the segment's direction is
  // enough to place it behind A.
  if (dx * ex < 0 || dy * ey < 0) return 3;
  const double le = SafeHypot(ex, ey);
  if (Tol == 0) {
    if (le > l) return 2;
    if (P.X == A.X && P.Y == A.Y) return 5;
    if (P.X == B.X && P.Y == B.Y) return 6;
    return 4;
  }
  // A point past B by less than Tol is not yet beyond the segment; it goes on to the end tests,
  // where it can still count as being at B.
  if (l - le <= 0 && std::fabs(l - le) >= Tol) return 2;
  if (std::fabs(ex) < Tol && std::fabs(ey) < Tol) return 5;
  if (std::fabs(P.X - B.X) < Tol && std::fabs(P.Y - B.Y) < Tol) return 6;
  return 4;
}

double LengthTolerance(double L) { return std::max(kvGeometryEps, L * kvGeometryEps); }

bool IsPointOnSegmentLine(const TFPoint& P, const TFPoint& A, const TFPoint& B, double Tol)
{
  // Relies on the numbering of the results: 0 and 1 are the two sides, and the codes from 2 up all
  // mean on the line.
  return ClassifyPointToSegment(P, A, B, Tol) >= 2;
}

bool IsPointInBoxXY(const TFRect& Box, const TFPoint& P)
{
  const double x1 = std::min(Box.Left, Box.Right) - kvGeometryEps, x2 = std::max(Box.Left, Box.Right) + kvGeometryEps;
  const double y1 = std::min(Box.Top, Box.Bottom) - kvGeometryEps, y2 = std::max(Box.Top, Box.Bottom) + kvGeometryEps;
  return x1 <= P.X && P.X <= x2 && y1 <= P.Y && P.Y <= y2;
}

bool IsPointOnSegment(const TFPoint& A, const TFPoint& B, const TFPoint& P, double Tol)
{
  const TFRect box = {A.X, A.Y, 0, B.X, B.Y, 0};
  // The cross product is twice the area of the triangle A, B, P up to sign, so any of the three
  // may be tested against the other two; here it is A against B-P. A Tol of 0 therefore takes its
  // tolerance from the length of B-P. The box confines P to the stretch between the ends.
  return IsPointInBoxXY(box, P) && IsPointOnSegmentLine(A, B, P, Tol);
}

namespace {

// The crossing of the lines A-B and C-D: the parameters along each (t on A-B, u on C-D) and the cross product of
// their directions.
struct TLineCrossing {
  double Cross, T, U;
};

TLineCrossing CrossLines(const TFPoint& A, const TFPoint& B, const TFPoint& C, const TFPoint& D)
{
  const double rx = B.X - A.X, ry = B.Y - A.Y;
  const double sx = D.X - C.X, sy = D.Y - C.Y;
  const double qx = C.X - A.X, qy = C.Y - A.Y;
  const double cross = rx * sy - ry * sx;
  // Solves A + t*r = C + u*s by crossing both sides with s for t and with r for u. For (0, 0)-(2,
  // 0) and (1, -1)-(1, 1), cross = 4 and both parameters are 0.5. Parallel lines divide by 0, so
  // callers must check the cross product before using T and U.
  return {cross, (qx * sy - qy * sx) / cross, (qx * ry - qy * rx) / cross};
}

}  // namespace

bool IntersectLinesXY(const TFPoint& A, const TFPoint& B, const TFPoint& C, const TFPoint& D, double Tol,
                      TFPoint* Point)
{
  const double cross = (B.X - A.X) * (D.Y - C.Y) - (B.Y - A.Y) * (D.X - C.X);
  // The test for exactly 0 still rejects parallel lines when Tol is 0, where the first comparison
  // cannot.
  if (std::fabs(cross) < Tol || cross == 0) return false;
  if (Point) {
    const TLineCrossing c = CrossLines(A, B, C, D);
    *Point = {A.X + c.T * (B.X - A.X), A.Y + c.T * (B.Y - A.Y), 0};
  }
  return true;
}

bool IntersectSegmentsXY(const TFPoint& A, const TFPoint& B, const TFPoint& C, const TFPoint& D, TFPoint* Point)
{
  const TLineCrossing c = CrossLines(A, B, C, D);
  // Written as a negated >= so that a NaN cross product is rejected as well.
  if (!(std::fabs(c.Cross) >= kvGeometryEps)) return false;
  // Stored before the range test: a false result can still leave the crossing of the extended
  // lines in Point, while parallel lines leave Point untouched.
  if (Point) *Point = {A.X + c.T * (B.X - A.X), A.Y + c.T * (B.Y - A.Y), 0};
  const auto inRange = [](double v) { return -kvGeometryEps <= v && v <= 1 + kvGeometryEps; };
  return inRange(c.T) && inRange(c.U);
}

bool IsParallelPoints(const TFPoint& A, const TFPoint& B, const TFPoint& C, const TFPoint& D, double Tol)
{
  // Tol bounds the product of both lengths and the sine of the angle, not the angle itself. A
  // segment of zero length is parallel to everything for Tol >= 0.
  return std::fabs((B.X - A.X) * (D.Y - C.Y) - (B.Y - A.Y) * (D.X - C.X)) <= Tol;
}

bool IsParallelLines(const TFPoint (&S1)[2], const TFPoint (&S2)[2], double Tol)
{
  return IsParallelPoints(S1[0], S1[1], S2[0], S2[1], Tol);
}

// ---------------------------------------------------------------------------------------------------------------
// Polygons and lengths.

int SegmentCrossing(const TFPoint& P, const TFPoint& A, const TFPoint& B, double Tol)
{
  switch (ClassifyPointToSegment(P, A, B, Tol)) {
    // An upward edge is hit when P is on its left. The lower end is excluded and the upper
    // included, so a ray through a vertex shared by two upward edges counts once: at height 1, the
    // edge from 0 to 1 counts and the one from 1 to 2 does not. Horizontal edges never count.
    case 0: return (A.Y < P.Y && P.Y <= B.Y) ? 1 : 2;
    case 1: return (B.Y < P.Y && P.Y <= A.Y) ? 1 : 2;
    case 4: case 5: case 6: return 0;
    default: return 2;
  }
}

int PointInPolygon(const IkvArrayFPoint& Polygon, const TFPoint& P, const TFRect* Box, double Tol)
{
  const int n = Polygon.FPointCount();
  if (n < 2) return 0;
  TFRect box;
  if (Box) {
    box = *Box;
  } else {
    box = BadRectSentinel;
    for (int i = 0; i < n; ++i) GrowBox(box, Polygon.GetFPoint(i));
  }
  // A box supplied by the caller decides alone here, so one smaller than the polygon would turn
  // inner points into outside ones.
  if (!IsPointInBoxXY(box, P)) return 0;
  int inside = 0;
  // Starting from the last point makes the first pass test the closing edge.
  TFPoint a = Polygon.GetFPoint(n - 1);
  for (int i = 0; i < n; ++i) {
    const TFPoint b = Polygon.GetFPoint(i);
    switch (SegmentCrossing(P, a, b, Tol)) {
      // An edge hit ends the search at once, whatever parity has been gathered so far.
      case 0: return 2;
      case 1: inside ^= 1; break;
      default: break;
    }
    a = b;
  }
  return inside;
}

bool PointInPolygons(std::span<const IkvArrayFPoint* const> Polygons, const TFPoint& P,
                     std::span<const TFRect* const> Boxes, double Tol)
{
  int count = 0;
  for (size_t i = 0; i < Polygons.size(); ++i) {
    const IkvArrayFPoint* poly = Polygons[i];
    if (!poly || poly->FPointCount() <= 2) continue;
    const TFRect* box = i < Boxes.size() ? Boxes[i] : nullptr;
    // A boundary hit (2) is not counted. With a hole inside an outer polygon, a point in the hole
    // counts 2 and gives false, a point on the hole's edge counts only the outer polygon and gives
    // true, and a point on the outer edge gives false.
    if (PointInPolygon(*poly, P, box, Tol) == 1) ++count;
  }
  return (count & 1) != 0;
}

double PolygonArea(const IkvArrayFPoint& Points, int Last)
{
  const int n = Points.FPointCount();
  if (Last < 0 || Last >= n) Last = n - 1;
  if (Last <= 1) return 0.0;
  double sum = 0;
  TFPoint prev = Points.GetFPoint(Last);
  for (int i = 0; i <= Last; ++i) {
    const TFPoint p = Points.GetFPoint(i);
    // Adds up twice the signed area; the unit square gives 2 and so an area of 1. The sign depends
    // on the direction of travel and is dropped at the end.
    sum += (p.X + prev.X) * (p.Y - prev.Y);
    prev = p;
  }
  return std::fabs(sum) / 2;
}

double PolylineLength(const IkvArrayFPoint& Points, bool Closed, int N)
{
  const int count = Points.FPointCount();
  if (N < 0 || N > count) N = count;
  double len = 0;
  for (int i = 0; i + 1 < N; ++i) len += PointDistanceAbove(Points.GetFPoint(i), Points.GetFPoint(i + 1), kvGeometryEps);
  // Two points have no separate closing segment; adding one would count the same stretch twice.
  if (Closed && N > 2) len += PointDistanceAbove(Points.GetFPoint(N - 1), Points.GetFPoint(0), kvGeometryEps);
  return len;
}

// ---------------------------------------------------------------------------------------------------------------
// Circles and ellipses.

bool CircleByThreePoints(const TFPoint& P1, const TFPoint& P2, const TFPoint& P3, double& R, TFPoint& C)
{
  const double ux = P2.X - P1.X, uy = P2.Y - P1.Y;  // P2 - P1
  const double wx = P3.X - P2.X, wy = P3.Y - P2.Y;  // P3 - P2
  // Twice the cross product of the two edges, which vanishes for collinear points; R and C are
  // then left unchanged.
  const double d = 2 * (wy * ux - wx * uy);
  if (IsNearZero(d)) return false;
  // Relative to P1: 2 u.c = |u|^2 and 2 w.c = |q|^2 - |u|^2 with q = P3 - P1.
  const double qx = P3.X - P1.X, qy = P3.Y - P1.Y;
  const double a = ux * ux + uy * uy;
  const double b = qx * qx + qy * qy - a;
  // Cramer's rule on the two equations above. For (0, 0), (2, 0), (2, 2): d = 8, a = 4, b = 4, so
  // the centre is (1, 1).
  const double cx = (a * wy - b * uy) / d;
  const double cy = (ux * b - wx * a) / d;
  C = {P1.X + cx, P1.Y + cy, P1.Z};
  R = PointDistanceAbove(P1, C, kvGeometryEps);
  return true;
}

double HeronArea(double A, double B, double C)
{
  const double s = (A + B + C) / 2;
  // Sides 3, 4, 5 give s = 6 and sqrt(6*3*2*1) = 6. For a nearly flat triangle rounding can take
  // the product below 0.
  return SafeSqrt(s * (s - A) * (s - B) * (s - C));
}

double TriangleAreaXY(const TFPoint& A, const TFPoint& B, const TFPoint& C)
{
  return HeronArea(PointDistanceXY(A, B), PointDistanceXY(B, C), PointDistanceXY(C, A));
}

double ArcSegmentArea(const TkvArcR& Arc)
{
  const TkvArcR a = NormalizeArcR(Arc);
  // An arc through 0 gets its end raised by a turn: 350 to 10 becomes 350 to 370, a sweep of 20.
  const double end = a.AngleE < a.AngleS ? a.AngleE + 360 : a.AngleE;
  const double sweep = std::fabs(end - a.AngleS);
  const double r = Arc.Radius;
  const double sector = std::numbers::pi / 180 * sweep * r * r / 2;
  // The triangle of the centre and the arc's two ends.
  const double triangle = std::fabs(r * r * std::sin(DegreesToRadians(sweep))) / 2;
  // Past a half turn the centre lies inside the segment, so the triangle is added. With radius 1,
  // a sweep of 90 gives 0.785 - 0.5 = 0.285 and 270 gives 2.356 + 0.5 = 2.856; together they make
  // the whole circle.
  return sweep > 180 ? sector + triangle : sector - triangle;
}

bool EllipseAxesToMajorRatio(const TFPoint& C, const TFPoint& P1, const TFPoint& P2, TFPoint& Major, double& Ratio)
{
  const double a = PointDistanceAbove(P1, C, kvGeometryEps);
  const double b = PointDistanceAbove(P2, C, kvGeometryEps);
  if (a <= kvGeometryEps || b <= kvGeometryEps) return false;
  // Equal distances take the other branch, so for a circle Major runs to P2 with Ratio 1;
  // EllipseRadiiToMajorRatio then returns a Major along Y.
  if (a > b) {
    Major = SubtractPoint(P1, C);
    Ratio = b / a;
  } else {
    Major = SubtractPoint(P2, C);
    Ratio = a / b;
  }
  return true;
}

bool EllipseRadiiToMajorRatio(double RX, double RY, TFPoint& Major, double& Ratio)
{
  return EllipseAxesToMajorRatio(ZeroPoint, {RX, 0, 0}, {0, RY, 0}, Major, Ratio);
}

bool ConjugateDiametersToAxes(const TFPoint& C, const TFPoint& D1, const TFPoint& D2, TFPoint& AxisX,
                              TFPoint& AxisY)
{
  const double ux = D1.X - C.X, uy = D1.Y - C.Y;
  const double vx = D2.X - C.X, vy = D2.Y - C.Y;
  // Rytz's construction: the first half-diameter u is turned a quarter clockwise to (uy, -ux), and
  // (d, e) is the midpoint between it and v. For u = (2, 1), v = (-2, 1) that is (-0.5, -0.5).
  const double d = (vx + uy) / 2;
  if (IsNearZero(d)) return false;
  const double e = (vy - ux) / 2;
  const double g = std::atan(e / d);
  if (IsNearZero(std::cos(g))) return false;
  const double G = d / std::cos(g);
  if (IsNearZero(vx - d)) return false;
  const double h = std::atan((e - vy) / (vx - d));
  // The circle around the midpoint through C, with signed radius G, cuts the line through v at two
  // points that lie on the axes. (r, m) is one of them, (-1, 0) in the example, and gives the
  // rotation t.
  const double r = d + std::cos(h) * G;
  if (IsNearZero(r)) return false;
  const double m = e - std::sin(h) * G;
  const double t = RadiansToDegrees(std::atan(m / r));
  const double sh = std::sin(h);
  if (IsNearZero(sh)) return false;
  // The distances from v to the two cutting points are the half-axes. They are signed, so an end
  // may fall on either side of C: the example gives (-2.83, 0) and (0, 1.41). Both outputs are
  // written only on success.
  AxisX = SumFPoints(C, RotatePointXY({((e + G * sh) - vy) / sh, 0, 0}, t));
  AxisY = SumFPoints(C, RotatePointXY({0, (vy - m) / sh, 0}, t));
  return true;
}
