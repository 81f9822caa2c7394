// Readers of LINE, POINT, CIRCLE, ARC, ELLIPSE, SOLID, TRACE, 3DFACE and SPLINE.
#include "document/DXFConv.h"
#include "dwg-read/DWGEntityKinds.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionTessellator.h"

#include <cmath>
#include <vector>

// ---------------------------------------------------------------------------------------------------------------
// LINE.

bool TdwgLine::NeedsExtendedData(uint64_t AAppHandle)
{
  return FReader->IsACADAppID(AAppHandle) || TdwgEntity::NeedsExtendedData(AAppHandle);
}

bool TdwgLine::ApplyExtendedData(TkvCADExtendedData* AData, uint64_t AAppHandle)
{
  if (!FReader->IsACADAppID(AAppHandle)) return TdwgEntity::ApplyExtendedData(AData, AAppHandle);
  for (int i = 1; i < AData->DataCount(); ++i)
    if (AData->GetDataCode(i) == 1071)
      FColor = ColorCADOf(acRGBColor, SwapRedBlue(static_cast<uint32_t>(AData->GetDataInt(i)) & 0xFFFFFF));
  return true;
}

void TdwgLine::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& line = DwgModelAs<TkvDXFLine>(FEntity);
  if (FReader->FVersion <= acR14) {
    line.SetPoint(ACursor.Read3BD());
    line.SetPoint1(ACursor.Read3BD());
  } else {
    const bool zIsZero = ACursor.ReadBit() != 0;
    TFPoint p{}, q{};
    p.X = ACursor.ReadRD();
    q.X = ACursor.ReadDD(p.X);
    p.Y = ACursor.ReadRD();
    q.Y = ACursor.ReadDD(p.Y);
    if (!zIsZero) {
      p.Z = ACursor.ReadRD();
      q.Z = ACursor.ReadDD(p.Z);
    }
    line.SetPoint(p);
    line.SetPoint1(q);
  }
  line.SetZThick(ACursor.ReadBT());
  line.SetExtrusion(ACursor.ReadBE());
}

// ---------------------------------------------------------------------------------------------------------------
// POINT, CIRCLE, ARC, ELLIPSE.

void TdwgPoint::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& point = DwgModelAs<TkvDXFPoint>(FEntity);
  point.SetPoint(ACursor.Read3BD());
  point.SetZThick(ACursor.ReadBT());
  point.SetExtrusion(ACursor.ReadBE());
  (void)ACursor.ReadBD();  // the X-axis angle
}

void TdwgCircle::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& circle = DwgModelAs<TkvDXFCircle>(FEntity);
  circle.SetPoint(ACursor.Read3BD());
  circle.SetRadius(ACursor.ReadBD());
  circle.SetZThick(ACursor.ReadBT());
  circle.SetExtrusion(ACursor.ReadBE());
}

void TdwgArc::ReadEntityData(TdwgBitStream& ACursor)
{
  TdwgCircle::ReadEntityData(ACursor);
  auto& arc = DwgModelAs<TkvDXFArc>(FEntity);
  arc.SetStartAngle(ACursor.ReadBD() * DwgRadToDegrees);
  arc.SetEndAngle(ACursor.ReadBD() * DwgRadToDegrees);
}

void TdwgEllipse::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& ellipse = DwgModelAs<TkvDXFEllipse>(FEntity);
  ellipse.SetPoint(ACursor.Read3BD());
  ellipse.SetEndPoint(ACursor.Read3BD());
  ellipse.SetExtrusion(ACursor.Read3BD());
  ellipse.SetRatio(ACursor.ReadBD());
  ellipse.SetStartAngle(ACursor.ReadBD() * DwgRadToDegrees);
  ellipse.SetEndAngle(ACursor.ReadBD() * DwgRadToDegrees);
}

// ---------------------------------------------------------------------------------------------------------------
// SOLID, TRACE, 3DFACE.

void TdwgSolid::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& solid = DwgModelAs<TkvDXFSolid>(FEntity);
  solid.SetZThick(ACursor.ReadBT());
  const double elevation = ACursor.ReadBD();
  solid.SetPoint(ACursor.Read2RDPoint(elevation));
  solid.SetPoint1(ACursor.Read2RDPoint(elevation));
  solid.SetPoint2(ACursor.Read2RDPoint(elevation));
  solid.SetPoint3(ACursor.Read2RDPoint(elevation));
  solid.SetExtrusion(ACursor.ReadBE());
}

void Tdwg3DFace::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& face = DwgModelAs<TkvDXF3dFace>(FEntity);
  if (FReader->FVersion <= acR14) {
    face.SetPoint(ACursor.Read3BD());
    face.SetPoint1(ACursor.Read3BD());
    face.SetPoint2(ACursor.Read3BD());
    face.SetPoint3(ACursor.Read3BD());
    face.SetFlags(ACursor.ReadBS());
    return;
  }
  const bool noFlags = ACursor.ReadBit() != 0;
  const bool zIsZero = ACursor.ReadBit() != 0;
  TFPoint corners[4]{};
  corners[0].X = ACursor.ReadRD();
  corners[0].Y = ACursor.ReadRD();
  if (!zIsZero) corners[0].Z = ACursor.ReadRD();
  for (int i = 1; i < 4; ++i) {
    corners[i].X = ACursor.ReadDD(corners[i - 1].X);
    corners[i].Y = ACursor.ReadDD(corners[i - 1].Y);
    corners[i].Z = ACursor.ReadDD(corners[i - 1].Z);
  }
  face.SetPoint(corners[0]);
  face.SetPoint1(corners[1]);
  face.SetPoint2(corners[2]);
  face.SetPoint3(corners[3]);
  if (!noFlags) face.SetFlags(ACursor.ReadBS());
}

// ---------------------------------------------------------------------------------------------------------------
// SPLINE.

namespace {

constexpr int32_t DwgSplinePeriodic = 1;
constexpr int32_t DwgSplineRational = 4;
// The knot parameterisation of a spline whose fit data carry no control block.
constexpr int32_t DwgKnotsCustom = 15;

TFPoint SplAdd(const TFPoint& A, const TFPoint& B, double AScale) { return {A.X + B.X * AScale, A.Y + B.Y * AScale, A.Z + B.Z * AScale}; }

double SplLength(const TFPoint& A) { return std::sqrt(A.X * A.X + A.Y * A.Y + A.Z * A.Z); }

// A cubic spline stored by its fit points alone gets the knots and control points its curve has: the curve through
// the fit points with chord-length knots; an end with a stored tangent takes it as its end derivative (a unit vector
// per unit of chord length), an end without one (a zero vector) is a natural end, where the second derivative is
// zero. Nothing is set when the fit points are not distinct.
void SplineControlsFromFit(TkvDXFSpline& ASpline)
{
  const int n = ASpline.FitCount() - 1;
  if (ASpline.GetDegree() != 3 || n < 1 || ASpline.ControlCount() != 0 || ASpline.KnotCount() != 0) return;
  std::vector<TFPoint> q(static_cast<size_t>(n + 1));
  for (int i = 0; i <= n; ++i) q[size_t(i)] = ASpline.GetFitPoint(i);
  std::vector<double> u(static_cast<size_t>(n + 1), 0.0);
  for (int i = 1; i <= n; ++i) {
    const double chord = SplLength(SplAdd(q[size_t(i)], q[size_t(i - 1)], -1));
    if (!(chord > 0) || !std::isfinite(chord)) return;
    u[size_t(i)] = u[size_t(i - 1)] + chord;
  }
  const double total = u[size_t(n)];
  std::vector<double> knots(4, 0.0);
  for (int i = 1; i < n; ++i) knots.push_back(u[size_t(i)]);
  for (int i = 0; i < 4; ++i) knots.push_back(total);
  auto unit = [](const TFPoint& ATangent, TFPoint& AUnit) {
    const double length = SplLength(ATangent);
    if (!(length > 0) || !std::isfinite(length)) return false;
    AUnit = SplAdd({0, 0, 0}, ATangent, 1 / length);
    return true;
  };
  // The unknowns are P(1) .. P(n+1) (P(0) and P(n+2) are the end fit points); every row names at most three
  // neighbours: sub * P(r) + diag * P(r+1) + super * P(r+2) = rhs for row r = 0 .. n, a tridiagonal system.
  const size_t rows = static_cast<size_t>(n + 1);
  std::vector<double> sub(rows, 0.0), diag(rows, 0.0), super(rows, 0.0);
  std::vector<TFPoint> rhs(rows);
  const double first = knots[4], second = knots[5];  // u(1) and u(2) (u(1) again when n = 1)
  const double last = total - knots[size_t(n + 2)], lastTwo = total - knots[size_t(n + 1)];
  TFPoint tangent;
  if (unit(ASpline.GetBeginningTangent(), tangent)) {
    diag[0] = 1, rhs[0] = SplAdd(q[0], tangent, first / 3);
  } else {  // (P2 - P1) / u(2) = (P1 - P0) / u(1)
    diag[0] = 1 / first + 1 / second, super[0] = -1 / second, rhs[0] = SplAdd({0, 0, 0}, q[0], 1 / first);
  }
  for (int k = 1; k < n; ++k) {
    double basis[4];
    BSplineBasis(knots.data(), k + 3, 3, u[size_t(k)], basis);  // basis[0..2] belong to P(k) .. P(k+2)
    sub[size_t(k)] = basis[0], diag[size_t(k)] = basis[1], super[size_t(k)] = basis[2];
    rhs[size_t(k)] = q[size_t(k)];
  }
  if (unit(ASpline.GetEndingTangent(), tangent)) {
    sub[size_t(n)] = 0, diag[size_t(n)] = 1, rhs[size_t(n)] = SplAdd(q[size_t(n)], tangent, -last / 3);
  } else {  // mirror of the start
    sub[size_t(n)] = -1 / lastTwo, diag[size_t(n)] = 1 / last + 1 / lastTwo;
    rhs[size_t(n)] = SplAdd({0, 0, 0}, q[size_t(n)], 1 / last);
  }
  // Forward elimination and back substitution.
  for (size_t r = 1; r < rows; ++r) {
    if (!(std::fabs(diag[r - 1]) > 1e-12)) return;
    const double factor = sub[r] / diag[r - 1];
    diag[r] -= factor * super[r - 1];
    rhs[r] = SplAdd(rhs[r], rhs[r - 1], -factor);
  }
  if (!(std::fabs(diag[rows - 1]) > 1e-12)) return;
  std::vector<TFPoint> p(static_cast<size_t>(n + 3));
  p[0] = q[0];
  p[size_t(n + 2)] = q[size_t(n)];
  for (size_t r = rows; r-- > 0;) {
    TFPoint value = rhs[r];
    if (r + 1 < rows) value = SplAdd(value, p[r + 2], -super[r]);
    p[r + 1] = SplAdd({0, 0, 0}, value, 1 / diag[r]);
  }
  for (const TFPoint& point : p)
    if (!std::isfinite(point.X) || !std::isfinite(point.Y) || !std::isfinite(point.Z)) return;
  for (double knot : knots) ASpline.AddKnot(knot);
  for (const TFPoint& point : p) ASpline.Controls().Add(point);
}

}  // namespace

void TdwgSpline::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& spline = DwgModelAs<TkvDXFSpline>(FEntity);
  int32_t scenario = ACursor.ReadBS();
  if (FReader->FVersion >= acR2013) {
    (void)ACursor.ReadBL();  // spline flags
    if (ACursor.ReadBL() != DwgKnotsCustom) ++scenario;
  }
  spline.SetDegree(static_cast<uint8_t>(ACursor.ReadBS()));
  int32_t fitCount = 0, knotCount = 0, controlCount = 0;
  bool weighted = false;
  if (scenario & 2) {
    (void)ACursor.ReadBD();  // fit tolerance
    spline.SetBeginningTangent(ACursor.Read3BD());
    spline.SetEndingTangent(ACursor.Read3BD());
    fitCount = ACursor.ReadBL();
  }
  if (scenario & 1) {
    int32_t flags = spline.GetFlags();
    if (ACursor.ReadBit()) flags |= DwgSplineRational;
    const bool closed = ACursor.ReadBit() != 0;
    if (ACursor.ReadBit()) flags |= DwgSplinePeriodic;
    spline.SetFlags(flags);
    if (closed) spline.SetClosed(true);
    (void)ACursor.ReadBD();  // knot tolerance
    (void)ACursor.ReadBD();  // control tolerance
    knotCount = ACursor.ReadBL();
    controlCount = ACursor.ReadBL();
    weighted = ACursor.ReadBit() != 0;
  }
  // Each knot is at least two bits, each point at least six, each weight two: counts beyond the data are refused
  // before anything is reserved.
  ACursor.RequireCount(knotCount, 2);
  ACursor.RequireCount(controlCount, weighted ? 8 : 6);
  ACursor.RequireCount(fitCount, 6);
  for (int32_t i = 0; i < knotCount; ++i) spline.AddKnot(ACursor.ReadBD());  // kept in double precision
  for (int32_t i = 0; i < controlCount; ++i) {
    spline.Controls().Add(ACursor.Read3BD());
    if (weighted) spline.AddWeight(ACursor.ReadBD());
  }
  for (int32_t i = 0; i < fitCount; ++i) spline.Fit().Add(ACursor.Read3BD());
  // Splines made from fit points store no control block; their curve is computed as the fit points define it.
  SplineControlsFromFit(spline);
}
