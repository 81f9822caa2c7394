// Readers of LINE, POINT, CIRCLE, ARC, ELLIPSE, SOLID, TRACE, 3DFACE and SPLINE.
#include "document/DXFConv.h"
#include "dwg-read/DWGEntityKinds.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"

#include <cmath>
#include <vector>

// ---------------------------------------------------------------------------------------------------------------
// LINE.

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
  circle.SetRadiusAsRead(*FReader->FConverter, ACursor.ReadBD());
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

void TdwgSpline::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& spline = DwgModelAs<TkvDXFSpline>(FEntity);
  int32_t scenario = ACursor.ReadBS();
  // R2013 files store splines as scenario 1 with their knot parameterisation: custom for a spline defined by its
  // control points; the knot spacing of one made from fit points, whose record then holds the fit data alone (its
  // spline flags have bit 1). Files before R2013 store fit data as scenario 2, always with chord-length knots. The
  // flags a spline made from fit points is given say so, and how its knots are spaced, as such a file's DXF does.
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
  if (fitCount > 0) flags |= SplineFitFlags(parameterization);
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
  const TFPointList& shape = spline.ControlCount() > 0 ? spline.Controls() : spline.Fit();
  spline.SetFlags(flags | SplineShapeFlags(shape.List(), shape.Count()));
}
