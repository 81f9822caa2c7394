// The curve tessellator.
#include "foundation/kvFunctionTessellator.h"

#include <numbers>
#include <algorithm>
#include <cmath>

#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionPlane.h"

namespace {


// The flatness table of quadratic subdivision, by quality index.
constexpr double kQualityTable[7] = {1.0, 1e-6, 0.005, 0.1, 1.0, 5.0, 10.0};

// The highest B-spline degree the local basis table holds.
constexpr int kMaxBSplineDegree = 9;

uint32_t ClampParts(uint32_t Value) { return std::clamp<uint32_t>(Value, 3, 255); }

// The geometry of a bulge arc: the angles a1 (of P1) and a2 (of P2) in radians, after the adjustment that makes the
// sweep from a1 to a2 run in the bulge's direction.
struct TBulgeArc {
  TkvArcR Arc;
  double CX = 0, CY = 0, R = 0, A1 = 0, A2 = 0;
  bool Straight = false;
};

double AngleFromCenter(double DX, double DY)
{
  double a = std::atan2(DY, DX);
  if (a < 0) a += 2 * std::numbers::pi;
  return a;
}

TBulgeArc ComputeBulgeArc(const TFPoint& P1, const TFPoint& P2, double B)
{
  TBulgeArc r;
  if (B == 0) {
    r.Straight = true;
    return r;
  }
  const double mx = (P1.X + P2.X) / 2, my = (P1.Y + P2.Y) / 2;
  const double hx = P1.X - mx, hy = P1.Y - my;
  const double t = (1 - B * B) / (2 * B);
  r.CX = mx + hy * t;
  r.CY = my - hx * t;
  const double sx = mx - B * hy, sy = my + B * hx;  // the arc's middle point
  r.R = std::sqrt((sx - r.CX) * (sx - r.CX) + (sy - r.CY) * (sy - r.CY));
  r.A1 = AngleFromCenter(P1.X - r.CX, P1.Y - r.CY);
  r.A2 = AngleFromCenter(P2.X - r.CX, P2.Y - r.CY);
  if (B > 0 && r.A1 > r.A2) r.A1 -= 2 * std::numbers::pi;
  if (B < 0 && r.A1 < r.A2) r.A2 -= 2 * std::numbers::pi;
  r.Arc.Center = {r.CX, r.CY, P1.Z};
  r.Arc.Radius = r.R;
  r.Arc.AngleS = RadiansToDegrees(r.A2);
  r.Arc.AngleE = RadiansToDegrees(r.A1);
  if (r.Arc.AngleS > r.Arc.AngleE) std::swap(r.Arc.AngleS, r.Arc.AngleE);
  return r;
}

// The Cox-de Boor basis N(J, P, T) on the knots K (N(J, 0, T) = 1 on [K[J], K[J+1]); a term whose knot difference
// is 0 counts as 0). The caller keeps J + P + 1 within the knots.
// The Cox-de Boor recursion for the basis functions of degree P:
//   N(J, 0) = 1 when K[J] <= T < K[J + 1], else 0;
//   N(J, P) = (T - K[J]) / (K[J + P] - K[J]) * N(J, P - 1) + (K[J + P + 1] - T) / (K[J + P + 1] - K[J + 1]) * N(J + 1, P - 1),
// a term whose divisor is 0 left out. CubicBasis gives the four cubic functions of the span S (J = S - 3 .. S), each
// value of the triangle below them computed once, by exactly these operations.
void CubicBasis(const double* K, int S, double T, double (&N)[4])
{
  double level[7];
  for (int j = 0; j < 7; ++j) {
    const int J = S - 3 + j;
    level[j] = (K[J] <= T && T < K[J + 1]) ? 1.0 : 0.0;
  }
  for (int P = 1; P <= 3; ++P)
    for (int j = 0; j + P < 7; ++j) {
      const int J = S - 3 + j;
      double v = 0;
      const double d1 = K[J + P] - K[J];
      if (d1 != 0) v += (T - K[J]) / d1 * level[j];
      const double d2 = K[J + P + 1] - K[J + 1];
      if (d2 != 0) v += (K[J + P + 1] - T) / d2 * level[j + 1];
      level[j] = v;
    }
  for (int i = 0; i < 4; ++i) N[i] = level[i];
}

// Evaluates a B-spline of degree P at parameters on a non-decreasing knot vector.
class TBSplineEvaluator {
public:
  TBSplineEvaluator(const IkvArrayFPoint& Controls, const TkvDoubleList& Knots, const TkvDoubleList* Weights, int P)
      : FControls(Controls), FKnots(Knots.List()), FK(Knots.Count()), FWeights(Weights), FP(P),
        FControlCount(Controls.FPointCount())
  {
    FValid = true;
    for (int i = 0; i < FK; ++i) {
      if (!std::isfinite(FKnots[i]) || (i > 0 && FKnots[i] < FKnots[i - 1])) {
        FValid = false;
        break;
      }
      if (i > 0 && FKnots[i - 1] < FKnots[i]) FLastNonEmpty = i - 1;
    }
  }

  // False when the evaluation fails (out of control points or knots, or a malformed knot vector). ASpan, when not
  // negative, is the span to evaluate in (the end of a span taken from its left).
  bool Evaluate(double T, TFPoint& Result, int ASpan = -1) const
  {
    if (!FValid) return false;
    const int j = std::max(ASpan >= 0 ? ASpan : FindSpan(T), FP);
    if (j >= FControlCount || j + FP > FK - 1) return false;
    double n[kMaxBSplineDegree + 1];
    BSplineBasis(FKnots, j, FP, T, n);
    TFPoint sum = ZeroPoint;
    double w = 0;
    const int weightCount = FWeights ? FWeights->Count() : 0;
    for (int m = 0; m <= FP; ++m) {
      const int idx = j - FP + m;
      TFPoint c = FControls.GetFPoint(idx);
      if (idx < weightCount) {
        const double wi = FWeights->List()[idx];
        c = ScalePoint(c, wi);
        w += wi * n[m];
      }
      sum = SumFPoints(sum, ScalePoint(c, n[m]));
    }
    if (FWeights && !IsNearZero(w)) sum = ScalePoint(sum, 1 / w);
    Result = sum;
    return true;
  }

private:
  // The largest i in 1 .. K - 2 with knot[i] < knot[i+1] and knot[i] <= T <= knot[i+1]; 0 when there is none.
  int FindSpan(double T) const
  {
    const int m = static_cast<int>(std::upper_bound(FKnots, FKnots + FK, T) - FKnots) - 1;
    if (m >= 1 && m <= FK - 2) return m;  // knot[m] <= T < knot[m+1]
    if (m == FK - 1 && T == FKnots[FK - 1] && FLastNonEmpty >= 1) return FLastNonEmpty;
    return 0;
  }

  const IkvArrayFPoint& FControls;
  const double* FKnots;
  int FK;
  const TkvDoubleList* FWeights;
  int FP;
  int FControlCount;
  bool FValid = false;
  int FLastNonEmpty = -1;
};

}  // namespace

TkvGeneratorShapeEdge::TkvGeneratorShapeEdge() { SetQualityApproximation(0); }

TkvGeneratorShapeEdge::~TkvGeneratorShapeEdge() = default;

int TkvGeneratorShapeEdge::Lock()
{
  FLock.lock();
  return 0;
}

void TkvGeneratorShapeEdge::Unlock() { FLock.unlock(); }

void TkvGeneratorShapeEdge::SetNumberCirclePart(uint32_t Value) { FNumberCirclePart = ClampParts(Value); }

void TkvGeneratorShapeEdge::SetNumberSplinePart(uint32_t Value) { FNumberSplinePart = ClampParts(Value); }

void TkvGeneratorShapeEdge::SetQualityApproximation(uint32_t Value)
{
  FQualityApproximation = std::min<uint32_t>(Value, 6);
  const double q = kQualityTable[FQualityApproximation];
  FDistanceToleranceSquare = 0.5 / (q * q);
  FDistanceToleranceManhattan = 4 / q;
  FRecursionLimit = 16;
}

void TkvGeneratorShapeEdge::SetListAndProc(void* AList, TkvProcAddPointInList AProc)
{
  FFPointList = nullptr;
  FF2DPointList = nullptr;
  FDoubleList = nullptr;
  FList = AList;
  FAddPoint = AProc;
  FListType = AList ? ltList : ltNil;
}

void TkvGeneratorShapeEdge::SetBaseList(TkvBaseList* AList)
{
  FList = AList;
  FAddPoint = nullptr;
  FFPointList = CachedCast<TFPointList>(AList);
  FF2DPointList = CachedCast<TF2DPointList>(AList);
  FDoubleList = CachedCast<TkvDoubleList>(AList);
  FListType = AList ? AList->ListType() : ltNil;
}

bool TkvGeneratorShapeEdge::HasOutput() const
{
  switch (FListType) {
    case ltList: return FList && FAddPoint;
    case ltFPoint: return FFPointList != nullptr;
    case ltF2DPoint: return FF2DPointList != nullptr;
    case ltDouble: return FDoubleList != nullptr;
    default: return false;
  }
}

bool TkvGeneratorShapeEdge::IsBSpline(int ADegree)
{
  return ADegree == 1 || ADegree == 2 || (ADegree >= 4 && ADegree <= kMaxBSplineDegree);
}

void TkvGeneratorShapeEdge::Emit(double X, double Y, double Z)
{
  switch (FListType) {
    case ltList:
      if (FList && FAddPoint) FAddPoint(FList, {X, Y, Z});
      break;
    case ltFPoint:
      if (FFPointList) FFPointList->Add({X, Y, Z});
      break;
    case ltF2DPoint:
      if (FF2DPointList) FF2DPointList->Add({X, Y});
      break;
    case ltDouble:
      if (FDoubleList) {
        FDoubleList->Add(X);
        FDoubleList->Add(Y);
        FDoubleList->Add(Z);
      }
      break;
    default: break;
  }
}

TkvArcR TkvGeneratorShapeEdge::CreateBulgesArc(const TFPoint& P1, const TFPoint& P2, double Bulge)
{
  const TBulgeArc b = ComputeBulgeArc(P1, P2, Bulge);
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (!HasOutput()) return b.Arc;
  Emit(P1);
  if (!b.Straight) {
    const uint32_t n = FNumberCirclePart;
    const double dz = (P2.Z - P1.Z) / n;
    const double step = (b.A1 - b.A2) / n;
    double z = P1.Z;
    for (uint32_t k = 1; k < n; ++k) {
      const double a = b.A1 - k * step;
      Emit(b.CX + b.R * std::cos(a), b.CY + b.R * std::sin(a), z);
      z += dz;
    }
  }
  Emit(P2);
  return b.Arc;
}

void TkvGeneratorShapeEdge::EmitArc(double CX, double CY, double CZ, double RX, double RY, double CosT, double SinT,
                                    double AStart, double AEnd)
{
  if (AStart > AEnd) AStart -= static_cast<double>(Round(AStart / 360)) * 360;
  if (AEnd < AStart) AEnd += 360;
  const double s = DegreesToRadians(AStart), e = DegreesToRadians(AEnd);
  const uint32_t n = FNumberCirclePart;
  const double step = (e - s) / n;
  double u = s;
  for (uint32_t k = 0; k <= n; ++k) {
    const double cu = std::cos(u), su = std::sin(u);
    Emit(CX + CosT * RX * cu - SinT * RY * su, CY + SinT * RX * cu + CosT * RY * su, CZ);
    u += step;
  }
}

void TkvGeneratorShapeEdge::CreateCircularArc(const TFPoint& ACenter, double ARadius, double AStartAngle,
                                              double AEndAngle)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (!HasOutput()) return;
  EmitArc(ACenter.X, ACenter.Y, ACenter.Z, ARadius, ARadius, 1, 0, AStartAngle, AEndAngle);
}

void TkvGeneratorShapeEdge::CreateEllipticArc(const TFPoint& ACenter, const TFPoint& ARatPoint, double ARation,
                                              double AStartAngle, double AEndAngle)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (!HasOutput()) return;
  const double l = PointDistanceXY(ARatPoint, ZeroPoint);
  double c = 0, s = 1;
  if (!IsNearZero(l)) c = ARatPoint.X / l, s = ARatPoint.Y / l;
  EmitArc(ACenter.X, ACenter.Y, ACenter.Z, l, l * ARation, c, s, AStartAngle, AEndAngle);
}

void TkvGeneratorShapeEdge::CreateEllipticArcByPoints(const TFPoint& ACenter, const TFPoint& ARatPoint1,
                                                      const TFPoint& ARatPoint2, const TFPoint* AStartPoint,
                                                      const TFPoint* AEndPoint)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (!HasOutput()) return;
  TFPoint major;
  double ratio = 0;
  if (!EllipseAxesToMajorRatio(ACenter, ARatPoint1, ARatPoint2, major, ratio)) return;
  const double s = AStartPoint ? EllipseParamAngle(ACenter, major, *AStartPoint, true, ratio) : 0.0;
  const double e = AEndPoint ? EllipseParamAngle(ACenter, major, *AEndPoint, true, ratio) : 360.0;
  CreateEllipticArc(ACenter, major, ratio, s, e);
}

void TkvGeneratorShapeEdge::CreateSplineByKnots(const IkvArrayFPoint& AControls, TkvDoubleList& AKnots, double AIncT)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const int n = AControls.FPointCount();
  // Pad the knots; a list that refuses the item (sorted, ignoring duplicates) stops the padding.
  while (AKnots.Count() < n + 4) {
    const int before = AKnots.Count();
    AKnots.Add(before > 0 ? AKnots.Last() : 0.0);
    if (AKnots.Count() == before) break;
  }
  // Without output nothing more is observable.
  if (n == 0 || !HasOutput()) return;
  const double* k = AKnots.List();
  // Span s needs knots up to s + 4.
  const int lastSpan = std::min(n - 1, AKnots.Count() - 5);
  // The curve runs from knot 3 to knot lastSpan + 1. Where the knots are clamped there (three equal knots) it begins
  // and ends at the end control points; otherwise the walk below begins it, and its value at the last knot ends it:
  // nothing is drawn beyond the knots' range. Knots that give no span to walk (none increases) draw the end control
  // points alone.
  bool walked = false;
  for (int s = 3; s <= lastSpan && !walked; ++s) walked = k[s] < k[s + 1];
  if (!walked || (k[1] == k[2] && k[2] == k[3])) Emit(AControls.GetFPoint(0));
  // The knot walk of one span takes ceil(1/AIncT) steps, one more when the sum of the steps rounds just short of the
  // span's end; a span whose step vanishes next to its knot values (t + step == t) stops there instead of running
  // on. (1/AIncT is itself rounded: 1/(1/24) comes out a hair above 24.)
  const double maxSteps = AIncT > 0 ? std::ceil(1 / AIncT - 1e-9) + 1 : 0;
  int64_t budget = MaxSplinePoints;
  for (int s = 3; s <= lastSpan && budget > 0; ++s) {
    double t = k[s];
    const double step = std::fabs(k[s + 1] - k[s]) * AIncT;
    for (double steps = 0; k[s + 1] > t && steps < maxSteps && budget > 0; steps += 1, --budget) {
      double basis[4];
      CubicBasis(k, s, t, basis);
      TFPoint p = ZeroPoint;
      for (int i = 0; i <= 3; ++i) p = SumFPoints(p, ScalePoint(AControls.GetFPoint(s - 3 + i), basis[i]));
      Emit(p);
      t += step;
    }
  }
  const int end = lastSpan + 1;
  if (!walked || (end == n && k[end] == k[end + 1] && k[end + 1] == k[end + 2])) {
    Emit(AControls.GetFPoint(n - 1));
    return;
  }
  // The curve at its last knot: the left end of the last span that is not empty.
  int span = lastSpan;
  while (!(k[span] < k[span + 1])) --span;
  double basis[4];
  BSplineBasis(k, span, 3, k[span + 1], basis);
  TFPoint p = ZeroPoint;
  for (int i = 0; i <= 3; ++i) p = SumFPoints(p, ScalePoint(AControls.GetFPoint(span - 3 + i), basis[i]));
  Emit(std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z) ? p : AControls.GetFPoint(n - 1));
}

void TkvGeneratorShapeEdge::CreateBSpline(const IkvArrayFPoint& AControls, const TkvDoubleList& AKnots,
                                          const TkvDoubleList* AWeights, int ADegree)
{
  if (!IsBSpline(ADegree)) return;
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (!HasOutput()) return;
  const TBSplineEvaluator eval(AControls, AKnots, AWeights, ADegree);
  const double* k = AKnots.List();
  const int kn = AKnots.Count();
  const uint32_t parts = FNumberSplinePart;
  bool failed = false;
  int64_t budget = MaxSplinePoints;
  // The curve is defined from knot p to knot n (n control points; the knots may number fewer than n + p + 1): the
  // spans outside that range are not drawn (they are empty where the knots are clamped), and the curve ends at its
  // last knot as its last span reaches it.
  const int first = std::min(ADegree, std::max(kn - 1, 0));
  const int last = std::max(first, std::min(AControls.FPointCount(), kn - 1 - ADegree));
  if (last == first && kn > 0) failed = true;  // too few knots or control points: no curve is defined
  int lastSpan = last - 1;
  while (lastSpan >= first && !(k[lastSpan] < k[lastSpan + 1])) --lastSpan;
  for (int i = first; i < last && budget > 0; ++i) {
    const double step = (k[i + 1] - k[i]) / parts;
    if (step == 0) continue;
    for (uint32_t e = 0; e <= parts && budget > 0; ++e, --budget) {
      TFPoint p;
      if (eval.Evaluate(k[i] + e * step, p, e == parts && i == lastSpan ? i : -1))
        Emit(p);
      else
        failed = true;
    }
  }
  if (failed && AControls.FPointCount() > 1) Emit(AControls.GetFPoint(AControls.FPointCount() - 1));
}

void TkvGeneratorShapeEdge::CreateCubicSpline(const TFPoint& APoint1, const TFPoint& APoint2, const TFPoint& APoint3,
                                              const TFPoint& APoint4)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (!HasOutput()) return;
  Emit(APoint1);
  const double inc = 1.0 / FNumberSplinePart;
  for (double t = 0; t < 1; t += inc) {
    const double u = 1 - t;
    const double b0 = u * u * u, b1 = 3 * t * u * u, b2 = 3 * t * t * u, b3 = t * t * t;
    Emit(b0 * APoint1.X + b1 * APoint2.X + b2 * APoint3.X + b3 * APoint4.X,
         b0 * APoint1.Y + b1 * APoint2.Y + b2 * APoint3.Y + b3 * APoint4.Y,
         b0 * APoint1.Z + b1 * APoint2.Z + b2 * APoint3.Z + b3 * APoint4.Z);
  }
  Emit(APoint4);
}

void TkvGeneratorShapeEdge::QuadraticPiece(const TFPoint& P1, const TFPoint& P2, const TFPoint& P3, int Depth)
{
  const TFPoint a = MidPointXY(P1, P2), b = MidPointXY(P2, P3), c = MidPointXY(a, b);
  const double d = std::fabs(CrossProductXY(SubtractPointXY(P2, P3), SubtractPointXY(P3, P1)));
  bool flat;
  if (d <= 1e-30) {
    const double vx = (P2.X - P1.X) + (P2.X - P3.X), vy = (P2.Y - P1.Y) + (P2.Y - P3.Y);
    flat = std::fabs(vx) + std::fabs(vy) <= FDistanceToleranceManhattan;
  } else {
    const double dx = P3.X - P1.X, dy = P3.Y - P1.Y;
    flat = d * d <= (dx * dx + dy * dy) * FDistanceToleranceSquare;
  }
  if (flat) {
    Emit(c);
  } else if (Depth + 1 <= FRecursionLimit) {
    QuadraticPiece(P1, a, c, Depth + 1);
    QuadraticPiece(c, b, P3, Depth + 1);
  }
}

void TkvGeneratorShapeEdge::CreateQuadraticSpline(const TFPoint& APoint1, const TFPoint& APoint2,
                                                  const TFPoint& APoint3)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (!HasOutput()) return;
  QuadraticPiece(APoint1, APoint2, APoint3, 0);
}

void BSplineBasis(const double* AKnots, int ASpan, int ADegree, double AU, double* ABasis)
{
  double left[kMaxBSplineDegree + 1], right[kMaxBSplineDegree + 1];
  ABasis[0] = 1;
  for (int d = 1; d <= ADegree; ++d) {
    left[d] = AU - AKnots[ASpan + 1 - d];
    right[d] = AKnots[ASpan + d] - AU;
    double saved = 0;
    for (int r = 0; r < d; ++r) {
      const double den = right[r + 1] + left[d - r];
      const double temp = den != 0 ? ABasis[r] / den : 0.0;
      ABasis[r] = saved + right[r + 1] * temp;
      saved = left[d - r] * temp;
    }
    ABasis[d] = saved;
  }
}

void BulgeToArc(const TFPoint& P1, const TFPoint& P2, bool Normalize, TkvArcR& Arc, double Bulge)
{
  Arc = ComputeBulgeArc(P1, P2, Bulge).Arc;
  if (Normalize) NormalizeArcAngles(Arc.AngleS, Arc.AngleE);
}

TFPoint BulgeArcCenter(const TFPoint& P1, const TFPoint& P2, double Bulge)
{
  return ComputeBulgeArc(P1, P2, Bulge).Arc.Center;
}
