// The SPLINE entity.
#include "document/DXFConvSplines.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/DXFConvDocument.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionTessellator.h"

namespace {

// How far from 1 the length of a unit end tangent may be (files store them normalised, to double precision).
constexpr double UnitTangentTolerance = 1e-9;

// The fit points without the points identical to the point kept before them, and the chord length of what is kept.
void DistinctFitPoints(const TFPointList& AFit, std::vector<TFPoint>& APoints, double& ALength)
{
  APoints.clear();
  APoints.reserve(static_cast<size_t>(AFit.Count()));
  ALength = 0;
  for (int i = 0; i < AFit.Count(); ++i) {
    const TFPoint point = AFit.List()[i];
    if (!APoints.empty()) {
      const double distance = std::sqrt(PointDistanceSquared(point, APoints.back()));
      if (distance == 0) continue;
      ALength += distance;
    }
    APoints.push_back(point);
  }
}

// An end tangent as the interpolation takes it: an X or Y component outside [-1, 1] (or not a number) counts as 0.
// Answers whether anything of it is left.
bool UsableTangent(TFPoint& ATangent)
{
  if (!(ATangent.X >= -1 && ATangent.X <= 1)) ATangent.X = 0;
  if (!(ATangent.Y >= -1 && ATangent.Y <= 1)) ATangent.Y = 0;
  return ATangent.X != 0 || ATangent.Y != 0 || ATangent.Z != 0;
}

// The parameter of each point (0 first; each next one a chord length, its square root, or 1 further on, by
// AParameterization) and the points' chord length. False when two neighbours coincide or a distance is not finite.
bool FitParameters(const std::vector<TFPoint>& AFit, int AParameterization, std::vector<double>& AU, double& AChord)
{
  AU.assign(AFit.size(), 0.0);
  AChord = 0;
  for (size_t i = 1; i < AFit.size(); ++i) {
    const double span = std::sqrt(PointDistanceSquared(AFit[i], AFit[i - 1]));
    if (!(span > 0) || !std::isfinite(span)) return false;
    AChord += span;
    AU[i] = AU[i - 1] + (AParameterization == skpSqrtChord ? std::sqrt(span) : AParameterization == skpUniform ? 1 : span);
  }
  return true;
}

// An end tangent as the end derivative of a curve whose parameter runs over ARange: a unit tangent gives its
// direction, at the fit points' chord length per parameter range; a tangent of another length is used as it is
// stored, as the derivative over a parameter running from 0 to 1. False for no tangent (a zero vector).
bool EndDerivative(const TFPoint& ATangent, double AChord, double ARange, TFPoint& ADerivative)
{
  const double length = std::sqrt(PointDistanceSquared(ATangent, {0, 0, 0}));
  if (!(length > 0) || !std::isfinite(length)) return false;
  const bool unit = std::fabs(length - 1) <= UnitTangentTolerance;
  ADerivative = ScalePoint(ATangent, unit ? AChord / ARange : 1 / ARange);
  return true;
}

// A square linear system whose row i holds its non-zero entries in the columns i - lower .. i + upper, solved by
// Gaussian elimination with partial pivoting in band storage (the pivoting widens the upper band by lower).
class TBandSystem {
public:
  TBandSystem(int ASize, int ALower, int AUpper)
      : FSize(ASize), FLower(ALower), FUpper(AUpper), FWidth(2 * ALower + AUpper + 1),
        FCells(static_cast<size_t>(ASize) * static_cast<size_t>(FWidth), 0.0)
  {
  }
  double& At(int ARow, int ACol) { return FCells[static_cast<size_t>(ARow) * FWidth + (ACol - ARow + FLower)]; }
  // ARhs becomes the solution; false (ARhs then undefined) when the system is singular.
  bool Solve(std::vector<TFPoint>& ARhs)
  {
    for (int k = 0; k < FSize; ++k) {
      const int lastRow = std::min(FSize - 1, k + FLower), lastCol = std::min(FSize - 1, k + FLower + FUpper);
      int pivot = k;
      for (int i = k + 1; i <= lastRow; ++i)
        if (std::fabs(At(i, k)) > std::fabs(At(pivot, k))) pivot = i;
      if (!(std::fabs(At(pivot, k)) > 1e-12)) return false;
      if (pivot != k) {
        for (int j = k; j <= lastCol; ++j) std::swap(At(k, j), At(pivot, j));
        std::swap(ARhs[size_t(k)], ARhs[size_t(pivot)]);
      }
      for (int i = k + 1; i <= lastRow; ++i) {
        const double factor = At(i, k) / At(k, k);
        if (factor == 0) continue;
        for (int j = k; j <= lastCol; ++j) At(i, j) -= factor * At(k, j);
        ARhs[size_t(i)] = SubtractPoint(ARhs[size_t(i)], ScalePoint(ARhs[size_t(k)], factor));
      }
    }
    for (int i = FSize - 1; i >= 0; --i) {
      TFPoint value = ARhs[size_t(i)];
      for (int j = i + 1; j <= std::min(FSize - 1, i + FLower + FUpper); ++j)
        value = SubtractPoint(value, ScalePoint(ARhs[size_t(j)], At(i, j)));
      ARhs[size_t(i)] = ScalePoint(value, 1 / At(i, i));
    }
    return true;
  }

private:
  int FSize, FLower, FUpper, FWidth;
  std::vector<double> FCells;
};

bool AllFinite(const std::vector<TFPoint>& APoints)
{
  return std::all_of(APoints.begin(), APoints.end(), [](const TFPoint& P) {
    return std::isfinite(P.X) && std::isfinite(P.Y) && std::isfinite(P.Z);
  });
}

// The clamped curve of degree ADegree (1, 2, 4 .. 9) through AFit; see ThroughFitPoints.
bool InterpolateOfDegree(const std::vector<TFPoint>& AFit, int ADegree, int AParameterization,
                         const TFPoint& AStartTangent, const TFPoint& AEndTangent, std::vector<double>& AKnots,
                         std::vector<TFPoint>& AControls)
{
  const int p = ADegree, n = static_cast<int>(AFit.size()) - 1;
  std::vector<double> u;
  double chord = 0;
  if (n < 1 || !FitParameters(AFit, AParameterization, u, chord)) return false;
  const double total = u[size_t(n)];
  // A curve of degree 1 is its control polygon: its ends have the directions of its end legs.
  TFPoint startDerivative, endDerivative;
  const bool hasStart = p > 1 && EndDerivative(AStartTangent, chord, total, startDerivative);
  const bool hasEnd = p > 1 && EndDerivative(AEndTangent, chord, total, endDerivative);
  const int m = n + 1 + int(hasStart) + int(hasEnd);  // control points
  if (m <= p) return false;
  // The knots: the averages of p consecutive parameters, an end with a derivative counting its parameter twice, so
  // that each row of the system below has its point inside the support of its basis functions.
  std::vector<double> extended;
  if (hasStart) extended.push_back(u.front());
  extended.insert(extended.end(), u.begin(), u.end());
  if (hasEnd) extended.push_back(u.back());
  std::vector<double> knots(size_t(p + 1), u.front());
  for (int j = 1; j <= m - p - 1; ++j) {
    double sum = 0;
    for (int i = j; i < j + p; ++i) sum += extended[size_t(i)];
    knots.push_back(sum / p);
  }
  knots.insert(knots.end(), size_t(p + 1), total);
  // The rows: the curve at each fit point's parameter is the fit point; an end derivative d asks
  // P(1) - P(0) = d (knot(p + 1) - knot(0)) / p at the start, P(m-1) - P(m-2) = d (knot(m + p) - knot(m - 1)) / p at
  // the end.
  struct TRow {
    int First = 0;
    std::vector<double> Values;
    TFPoint Rhs;
  };
  std::vector<TRow> rows;
  rows.reserve(size_t(m));
  rows.push_back({0, {1}, AFit.front()});
  if (hasStart)
    rows.push_back({0, {-1, 1}, ScalePoint(startDerivative, (knots[size_t(p + 1)] - knots[0]) / p)});
  for (int k = 1; k < n; ++k) {
    const double at = u[size_t(k)];
    const int span = std::clamp(static_cast<int>(std::upper_bound(knots.begin(), knots.end(), at) - knots.begin()) - 1,
                                p, m - 1);
    std::vector<double> basis(size_t(p + 1));
    BSplineBasis(knots.data(), span, p, at, basis.data());
    rows.push_back({span - p, std::move(basis), AFit[size_t(k)]});
  }
  if (hasEnd)
    rows.push_back({m - 2, {-1, 1}, ScalePoint(endDerivative, (knots[size_t(m + p)] - knots[size_t(m - 1)]) / p)});
  rows.push_back({m - 1, {1}, AFit.back()});
  int lower = 0, upper = 0;
  for (int i = 0; i < m; ++i) {
    const TRow& row = rows[size_t(i)];
    lower = std::max(lower, i - row.First);
    upper = std::max(upper, row.First + static_cast<int>(row.Values.size()) - 1 - i);
  }
  TBandSystem system(m, lower, upper);
  std::vector<TFPoint> controls(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) {
    const TRow& row = rows[size_t(i)];
    for (size_t c = 0; c < row.Values.size(); ++c) system.At(i, row.First + static_cast<int>(c)) = row.Values[c];
    controls[size_t(i)] = row.Rhs;
  }
  if (!system.Solve(controls) || !AllFinite(controls)) return false;
  AKnots = std::move(knots);
  AControls = std::move(controls);
  return true;
}

// The clamped cubic through AFit with the fit points' parameters as its knots; see CubicThroughFitPoints.
bool CubicThrough(const std::vector<TFPoint>& AFit, int AParameterization, const TFPoint& AStartTangent,
                  const TFPoint& AEndTangent, std::vector<double>& AKnots, std::vector<TFPoint>& AControls)
{
  const int n = static_cast<int>(AFit.size()) - 1;
  // The knot of each fit point; chord is the fit points' chord length.
  std::vector<double> u;
  double chord = 0;
  if (n < 1 || !FitParameters(AFit, AParameterization, u, chord)) return false;
  const std::vector<TFPoint>& q = AFit;
  const double total = u[size_t(n)];
  std::vector<double> knots(4, 0.0);
  for (int i = 1; i < n; ++i) knots.push_back(u[size_t(i)]);
  for (int i = 0; i < 4; ++i) knots.push_back(total);
  // The unknowns are P(1) .. P(n+1) (P(0) and P(n+2) are the end fit points); every row names at most three
  // neighbours: sub * P(r) + diag * P(r+1) + super * P(r+2) = rhs for row r = 0 .. n, a tridiagonal system.
  const size_t rows = static_cast<size_t>(n + 1);
  std::vector<double> sub(rows, 0.0), diag(rows, 0.0), super(rows, 0.0);
  std::vector<TFPoint> rhs(rows);
  const double first = knots[4], second = knots[5];  // u(1) and u(2) (u(1) again when n = 1)
  const double last = total - knots[size_t(n + 2)], lastTwo = total - knots[size_t(n + 1)];
  TFPoint tangent;
  if (EndDerivative(AStartTangent, chord, total, tangent)) {
    diag[0] = 1, rhs[0] = SumFPoints(q[0], ScalePoint(tangent, first / 3));
  } else {  // (P2 - P1) / u(2) = (P1 - P0) / u(1)
    diag[0] = 1 / first + 1 / second, super[0] = -1 / second, rhs[0] = ScalePoint(q[0], 1 / first);
  }
  for (int k = 1; k < n; ++k) {
    double basis[4];
    BSplineBasis(knots.data(), k + 3, 3, u[size_t(k)], basis);  // basis[0..2] belong to P(k) .. P(k+2)
    sub[size_t(k)] = basis[0], diag[size_t(k)] = basis[1], super[size_t(k)] = basis[2];
    rhs[size_t(k)] = q[size_t(k)];
  }
  if (EndDerivative(AEndTangent, chord, total, tangent)) {
    sub[size_t(n)] = 0, diag[size_t(n)] = 1;
    rhs[size_t(n)] = SubtractPoint(q[size_t(n)], ScalePoint(tangent, last / 3));
  } else {  // mirror of the start
    sub[size_t(n)] = -1 / lastTwo, diag[size_t(n)] = 1 / last + 1 / lastTwo;
    rhs[size_t(n)] = ScalePoint(q[size_t(n)], 1 / last);
  }
  // Forward elimination and back substitution.
  for (size_t r = 1; r < rows; ++r) {
    if (!(std::fabs(diag[r - 1]) > 1e-12)) return false;
    const double factor = sub[r] / diag[r - 1];
    diag[r] -= factor * super[r - 1];
    rhs[r] = SubtractPoint(rhs[r], ScalePoint(rhs[r - 1], factor));
  }
  if (!(std::fabs(diag[rows - 1]) > 1e-12)) return false;
  std::vector<TFPoint> p(static_cast<size_t>(n + 3));
  p[0] = q[0];
  p[size_t(n + 2)] = q[size_t(n)];
  for (size_t r = rows; r-- > 0;) {
    TFPoint value = rhs[r];
    if (r + 1 < rows) value = SubtractPoint(value, ScalePoint(p[r + 2], super[r]));
    p[r + 1] = ScalePoint(value, 1 / diag[r]);
  }
  if (!AllFinite(p)) return false;
  AKnots = std::move(knots);
  AControls = std::move(p);
  return true;
}

}  // namespace

int32_t SplineShapeFlags(const TFPoint* APoints, int ACount)
{
  const int count = ACount;
  const TFPoint* points = APoints;
  if (count <= 0 || !points) return 0;
  const TFPoint origin = points[0];
  TFPoint far = origin;
  double farthest = 0;
  for (int i = 1; i < count; ++i)
    if (const double distance = PointDistanceSquared(points[i], origin); distance > farthest) {
      farthest = distance;
      far = points[i];
    }
  const double tolerance = 1e-9 * std::sqrt(farthest), lineTolerance = 1e-12 * std::sqrt(farthest);
  if (!(farthest > 0) || !std::isfinite(farthest)) return SplineFlagPlanar | SplineFlagLinear;
  const TFPoint axis = ScalePoint(SubtractPoint(far, origin), 1 / std::sqrt(farthest));
  const auto cross = [](const TFPoint& A, const TFPoint& B) {
    return TFPoint{A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
  };
  // The point farthest from the line through the first point along the axis spans the plane with it.
  TFPoint normal{};
  double normalLength = 0;
  for (int i = 1; i < count; ++i) {
    const TFPoint n = cross(axis, SubtractPoint(points[i], origin));
    if (const double length = std::sqrt(PointDistanceSquared(n, {0, 0, 0})); length > normalLength) {
      normalLength = length;
      normal = n;
    }
  }
  if (normalLength <= lineTolerance) return SplineFlagPlanar | SplineFlagLinear;
  // Points off the line by less than the plane's tolerance span no plane of their own: they lie in every plane
  // through the line.
  if (normalLength <= tolerance) return SplineFlagPlanar;
  normal = ScalePoint(normal, 1 / normalLength);
  for (int i = 1; i < count; ++i) {
    const TFPoint d = SubtractPoint(points[i], origin);
    if (std::fabs(normal.X * d.X + normal.Y * d.Y + normal.Z * d.Z) > tolerance) return 0;
  }
  return SplineFlagPlanar;
}

KV_IMPLEMENT_CLASS(TkvDXFSpline, TkvCADBasePolyline)

TkvDXFSpline::TkvDXFSpline()
    : FControls(std::make_unique<TFPointList>()),
      FFit(std::make_unique<TFPointList>()),
      FKnots(std::make_unique<TkvDoubleList>()),
      FWeights(std::make_unique<TkvDoubleList>())
{
}

TkvDXFSpline::~TkvDXFSpline() = default;

void TkvDXFSpline::Loaded(TkvDXFConverter* AConverter)
{
  FPolyPoints.Clear();
  SetExtrusion({0, 0, 1});
  FLen = 0;
  if (GetIsFitPolyline()) {
    for (int i = 0; i < FFit->Count(); ++i) {
      const TFPoint point = FFit->List()[i];
      if (FPolyPoints.Count() == 0 || !IsEqualPoints(point, FPolyPoints.Last())) FPolyPoints.Add(point);
    }
  } else if (GetIsByAngles()) {
    const int parts = std::max(2, CurvePartsOf(AConverter, true));
    if (FDegree == 3 || !TessellateFitFrame(parts)) InterpolateFitPoints(parts);
  } else {
    TessellateControlPoints(CurvePartsOf(AConverter, true));
  }
  TkvCADBasePolyline::Loaded(AConverter);
}

void TkvDXFSpline::CalcPolyPoints()
{
  if (!GetIsByAngles() || FPolyPoints.Count() != 0) return;
  std::vector<TFPoint> points;
  double length;
  DistinctFitPoints(*FFit, points, length);
  for (TFPoint point : points) {
    point.Z = 0;
    FPolyPoints.Add(point);
  }
  PointsToWCS();
}

bool TkvDXFSpline::BeginExtDataBlock(TkvCADExtendedData& AData)
{
  AData.AddString(1001, OwnAppIDName(), 1001);
  AData.AddString(1002, u"{", 1002);
  return true;
}

void TkvDXFSpline::EndExtDataBlock(TkvCADExtendedData& AData) { AData.AddString(1002, u"}", 1002); }

bool TkvDXFSpline::GetExtData(TkvCADExtendedData& AData) const
{
  if (FFlagsExtented == 0) return false;
  // The block operations are slots of the object interface; they write only into AData.
  auto* self = const_cast<TkvDXFSpline*>(this);
  self->BeginExtDataBlock(AData);
  AData.AddInt16(1070, 70, 1070);
  AData.AddInt(1071, FFlagsExtented, 1071);
  self->EndExtDataBlock(AData);
  return AData.DataCount() > 0;
}

void TkvDXFSpline::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvCADBasePolyline::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFSpline*>(ASource);
  if (!source || source == this) return;
  FFlagsExtented = source->FFlagsExtented;
  FDegree = source->FDegree;
  FFitTolerance = source->FFitTolerance;
  FKnotTolerance = source->FKnotTolerance;
  FControlTolerance = source->FControlTolerance;
  FBeginningTangent = source->FBeginningTangent;
  FEndingTangent = source->FEndingTangent;
  FNormal = source->FNormal;
  FControls->Assign(source->FControls.get());
  FFit->Assign(source->FFit.get());
  FKnots->Assign(source->FKnots.get());
  FWeights->Assign(source->FWeights.get());
}

void TkvDXFSpline::ReleaseReferences()
{
  TkvCADBasePolyline::ReleaseReferences();
  if (FControls) FControls->Clear();
  if (FFit) FFit->Clear();
  if (FKnots) FKnots->Clear();
  if (FWeights) FWeights->Clear();
}

void TkvDXFSpline::FreeOwnedParts()
{
  TkvCADBasePolyline::FreeOwnedParts();
  FControls.reset();
  FFit.reset();
  FKnots.reset();
  FWeights.reset();
}

bool TkvDXFSpline::GetIsFitPolyline() const { return (FFlagsExtented & SplineExtFlagFitPolyline) != 0; }

void TkvDXFSpline::GetPoints(TFPointProc AProc) const
{
  if (!AProc || FitCount() > 1) return;
  for (int i = 0; i < ControlCount(); ++i) AProc(FControls->List()[i]);
}

TFPoint TkvDXFSpline::GetFitPoint(int AIndex) const
{
  const int count = FitCount();
  if (AIndex >= 0 && AIndex < count) return FFit->List()[AIndex];
  if (AIndex == count && count > 0 && (FFlags & SplineFlagClosed) != 0) return FFit->List()[0];
  return {};
}

double TkvDXFSpline::GetKnot(int AIndex) const
{
  return AIndex >= 0 && AIndex < KnotCount() ? FKnots->List()[AIndex] : 0;
}

double TkvDXFSpline::GetWeight(int AIndex) const
{
  return AIndex >= 0 && AIndex < WeightCount() ? FWeights->List()[AIndex] : 0;
}

void TkvDXFSpline::SetKnot(int AIndex, double AValue)
{
  if (AIndex >= 0 && AIndex < KnotCount()) FKnots->SetItem(AIndex, AValue);
}

void TkvDXFSpline::SetWeight(int AIndex, double AValue)
{
  if (AIndex >= 0 && AIndex < WeightCount()) FWeights->SetItem(AIndex, AValue);
}

void TkvDXFSpline::InterpolateFitPoints(int ASteps)
{
  InterpolateThrough(*FFit, FBeginningTangent, FEndingTangent, ASteps);
}

void TkvDXFSpline::InterpolateThrough(const TFPointList& APoints, TFPoint AStartTangent, TFPoint AEndTangent,
                                      int ASteps)
{
  const bool hasStart = UsableTangent(AStartTangent);
  const bool hasEnd = UsableTangent(AEndTangent);

  std::vector<TFPoint> p;
  DistinctFitPoints(APoints, p, FLen);
  const int n = static_cast<int>(p.size());
  FPolyPoints.Clear();
  if (n < 2) return;

  // The whole curve stays within the tessellator's budget of one spline.
  const int64_t spans = n - 1;
  const int steps =
      static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(ASteps, TkvGeneratorShapeEdge::MaxSplinePoints / spans)));

  // Chord-length parameters: t0 = 0, t(n-1) = 1; h(i) = t(i+1) - t(i).
  std::vector<double> chord(static_cast<size_t>(spans));
  std::vector<double> t(static_cast<size_t>(n));
  for (int i = 0; i < spans; ++i) chord[i] = std::sqrt(PointDistanceSquared(p[i + 1], p[i]));
  t[0] = 0;
  for (int i = 1; i < n - 1; ++i) t[i] = t[i - 1] + chord[i - 1] / FLen;
  t[n - 1] = 1;
  std::vector<double> h(static_cast<size_t>(spans));
  for (int i = 0; i < spans; ++i) h[i] = t[i + 1] - t[i];

  // The derivatives m(i) by t of the C2 cubic through the points: forward elimination m(i) = a(i+1) m(i+1) +
  // b(i+1), then back substitution from m(n) = 0. The rows do not depend on the coordinate, so a is one number a
  // row and b a point.
  std::vector<double> a(static_cast<size_t>(n) + 1, 0);
  std::vector<TFPoint> b(static_cast<size_t>(n) + 1, TFPoint{});
  if (hasStart) {
    a[1] = 0;
    b[1] = ScalePoint(AStartTangent, FLen);
  } else {
    a[1] = -0.5;
    b[1] = ScalePoint(SubtractPoint(p[1], p[0]), 1.5 / h[0]);
  }
  for (int i = 1; i < n - 1; ++i) {
    const double lambda = h[i] / (h[i - 1] + h[i]);
    const double mu = h[i - 1] / (h[i - 1] + h[i]);
    const TFPoint ahead = ScalePoint(SubtractPoint(p[i + 1], p[i]), mu / h[i]);
    const TFPoint behind = ScalePoint(SubtractPoint(p[i], p[i - 1]), lambda / h[i - 1]);
    const TFPoint e = ScalePoint(SumFPoints(ahead, behind), 3);
    const double denominator = -2 - lambda * a[i];
    a[i + 1] = mu / denominator;
    b[i + 1] = ScalePoint(SubtractPoint(ScalePoint(b[i], lambda), e), 1 / denominator);
  }
  if (hasEnd) {
    a[n] = 0;
    b[n] = ScalePoint(AEndTangent, FLen);
  } else {
    const TFPoint e = ScalePoint(SubtractPoint(p[n - 1], p[n - 2]), 3 / h[n - 2]);
    a[n] = 0;
    b[n] = ScalePoint(SubtractPoint(b[n - 1], e), 1 / (-2 - a[n - 1]));
  }
  std::vector<TFPoint> m(static_cast<size_t>(n));
  m[n - 1] = b[n];
  for (int i = n - 2; i >= 0; --i) m[i] = SumFPoints(ScalePoint(m[i + 1], a[i + 1]), b[i + 1]);

  // One Hermite span per pair of points, steps points each.
  FPolyPoints.SetCount(static_cast<int>(spans * steps));
  TFPoint* out = FPolyPoints.List();
  for (int j = 0; j < spans; ++j) {
    for (int k = 0; k < steps; ++k) {
      const double u = chord[j] / FLen * k / steps / h[j];
      const double v = 1 - u;
      TFPoint point = ScalePoint(p[j], v * v * (1 + 2 * u));
      point = SumFPoints(point, ScalePoint(p[j + 1], u * u * (3 - 2 * u)));
      point = SumFPoints(point, ScalePoint(m[j], h[j] * u * v * v));
      point = SubtractPoint(point, ScalePoint(m[j + 1], h[j] * u * u * v));
      out[static_cast<size_t>(j) * steps + k] = point;
    }
  }
  FPolyPoints.SetLast(p[n - 1]);
}

bool TkvDXFSpline::CubicThroughFitPoints(int AParameterization, std::vector<double>& AKnots,
                                         std::vector<TFPoint>& AControls) const
{
  if (FDegree != 3 || AParameterization == skpCustom) return false;
  const std::vector<TFPoint> fit(FFit->List(), FFit->List() + FFit->Count());
  return CubicThrough(fit, AParameterization, FBeginningTangent, FEndingTangent, AKnots, AControls);
}

bool TkvDXFSpline::ThroughFitPoints(int AParameterization, std::vector<double>& AKnots,
                                    std::vector<TFPoint>& AControls, bool ADropRepeats) const
{
  if (AParameterization == skpCustom) return false;
  std::vector<TFPoint> fit(FFit->List(), FFit->List() + FFit->Count());
  double length;
  if (ADropRepeats) DistinctFitPoints(*FFit, fit, length);
  if (FDegree == 3) return CubicThrough(fit, AParameterization, FBeginningTangent, FEndingTangent, AKnots, AControls);
  if (!TkvGeneratorShapeEdge::IsBSpline(FDegree)) return false;
  return InterpolateOfDegree(fit, FDegree, AParameterization, FBeginningTangent, FEndingTangent, AKnots, AControls);
}

bool TkvDXFSpline::RebuildMissingKnots()
{
  const int controls = ControlCount(), degree = FDegree;
  if (KnotCount() > 0 || degree < 1 || controls <= degree) return false;
  const int spans = controls - degree;
  FKnots->SetCapacity(controls + degree + 1);
  for (int i = 0; i < degree; ++i) FKnots->Add(0);
  for (int i = 0; i <= spans; ++i) FKnots->Add(i);
  for (int i = 0; i < degree; ++i) FKnots->Add(spans);
  return true;
}

bool TkvDXFSpline::TessellateFitFrame(int ASteps)
{
  std::vector<double> knots;
  std::vector<TFPoint> controls;
  if (!ThroughFitPoints(skpChord, knots, controls, true)) return false;
  std::vector<TFPoint> distinct;
  DistinctFitPoints(*FFit, distinct, FLen);
  TkvDoubleList knotList;
  for (const double knot : knots) knotList.Add(knot);
  TFPointList controlList;
  for (const TFPoint& point : controls) controlList.Add(point);
  FPolyPoints.Clear();
  TkvGeneratorShapeEdge tessellator;
  tessellator.SetNumberSplinePart(static_cast<uint32_t>(std::max(ASteps, 1)));
  tessellator.SetBaseList(&FPolyPoints);
  tessellator.CreateBSpline(controlList, knotList, nullptr, FDegree);
  return true;
}

void TkvDXFSpline::TessellateControlPoints(int ASteps)
{
  FPolyPoints.Clear();
  if (KnotCount() == 0) {
    FPolyPoints.AppendArray(static_cast<const IkvArrayFPoint&>(*FControls));
    PointsToWCS();
    return;
  }
  TkvGeneratorShapeEdge tessellator;
  tessellator.SetNumberSplinePart(static_cast<uint32_t>(std::max(ASteps, 1)));
  tessellator.SetBaseList(&FPolyPoints);
  if (TkvGeneratorShapeEdge::IsBSpline(FDegree)) {
    const TkvDoubleList* weights = (FFlags & SplineFlagRational) != 0 ? FWeights.get() : nullptr;
    tessellator.CreateBSpline(*FControls, *FKnots, weights, FDegree);
    return;
  }
  double increment = 1.0 / std::max(ASteps, 1);
  if (FitCount() <= 1 && ControlCount() > 4) {
    const TFPoint c3 = FControls->List()[3];
    const TFPoint c4 = FControls->List()[4];
    if (c3.X == c4.X && c3.Y == c4.Y) increment = 0.01;
  }
  // The tessellator pads the knots it is given; the stored knots stay as read.
  TkvDoubleList knots(*FKnots);
  tessellator.CreateSplineByKnots(*FControls, knots, increment);
}
