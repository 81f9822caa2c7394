// Readers of LINE, POINT, CIRCLE, ARC, ELLIPSE, SOLID, TRACE, 3DFACE and SPLINE.
#include "document/DXFConv.h"
#include "dwg-read/DWGEntityKinds.h"
#include "foundation/kvFunctionColors.h"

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
}
