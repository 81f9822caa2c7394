// Readers of LINE, POINT, CIRCLE, ARC, ELLIPSE, SOLID, TRACE, 3DFACE and SPLINE.
#include "document/DXFConv.h"
#include "dwg-read/DWGEntityKinds.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"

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
  point.SetXAxisAngle(ACursor.ReadBD() * DwgRadToDegrees);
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

// The planar and linear flags of a spline, which DWG files do not store: its defining points (the control points,
// else the fit points) lie in one plane within 1e-9 of their extent, on one line (linear, also planar) within 1e-12
// of it: no farther than rounding moves the points of a line (writers flag a spline 2e-10 of its extent off a line as
// no line).
int32_t SplineShapeFlags(const TFPointList& APoints)
{
  const int count = APoints.Count();
  if (count == 0) return 0;
  const TFPoint* points = APoints.List();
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

}  // namespace

void TdwgSpline::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& spline = DwgModelAs<TkvDXFSpline>(FEntity);
  int32_t scenario = ACursor.ReadBS();
  // R2013 files store splines as scenario 1 with their knot parameterisation: custom for a spline defined by its
  // control points; the knot spacing of one made from fit points, whose record then holds the fit data alone (its
  // spline flags have bit 1). Files before R2013 store fit data as scenario 2, always with chord-length knots.
  int32_t parameterization = skpChord;
  if (FReader->FVersion >= acR2013) {
    (void)ACursor.ReadBL();  // spline flags
    parameterization = ACursor.ReadBL();
    if (parameterization != skpCustom) ++scenario;
  }
  spline.SetDegree(static_cast<uint8_t>(ACursor.ReadBS()));
  int32_t fitCount = 0, knotCount = 0, controlCount = 0;
  int32_t flags = 0;
  bool weighted = false;
  if (scenario & 2) {
    spline.SetFitTolerance(ACursor.ReadBD());
    spline.SetBeginningTangent(ACursor.Read3BD());
    spline.SetEndingTangent(ACursor.Read3BD());
    fitCount = ACursor.ReadBL();
  }
  if (scenario & 1) {
    if (ACursor.ReadBit()) flags |= SplineFlagRational;
    if (ACursor.ReadBit()) flags |= SplineFlagClosed;
    if (ACursor.ReadBit()) flags |= SplineFlagPeriodic;
    spline.SetKnotTolerance(ACursor.ReadBD());
    spline.SetControlTolerance(ACursor.ReadBD());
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
  if (fitCount > 0) {
    flags |= SplineFlagByFitPoints;
    if (parameterization == skpChord) flags |= SplineFlagChordKnots;
  }
  // Splines made from fit points store no control block: their curve is computed as the fit points, their knot
  // spacing and the spline's degree define it.
  std::vector<double> knots;
  std::vector<TFPoint> controls;
  if (controlCount == 0 && knotCount == 0 && spline.ThroughFitPoints(parameterization, knots, controls)) {
    for (double knot : knots) spline.AddKnot(knot);
    for (const TFPoint& point : controls) spline.Controls().Add(point);
  }
  // Control points without knots get clamped uniform ones, as the DXF reader gives them.
  if (spline.RebuildMissingKnots())
    FReader->FLoadWarnings.push_back(u"SPLINE " + IntToHex(FHandle, 1) + u" declares " + IntToStr(knotCount) +
                                     u" knots and gives none: its " + IntToStr(spline.ControlCount()) +
                                     u" control points were given clamped uniform knots");
  spline.SetFlags(flags | SplineShapeFlags(spline.ControlCount() > 0 ? spline.Controls() : spline.Fit()));
}
