// Circles, arcs and ellipses.
#include "document/DXFConvCircles.h"

#include <numbers>
#include <algorithm>
#include <cmath>

#include "document/DXFConvDocument.h"
#include "document/DXFConvReadRepairs.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionPlane.h"
#include "foundation/kvSysUtils.h"

namespace {
}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFCircle.

KV_IMPLEMENT_CLASS(TkvDXFCircle, TkvCADBasePolyline)

double TkvDXFCircle::GetArea() const { return std::numbers::pi * FRadius * FRadius; }

double TkvDXFCircle::GetLength() const { return 2 * std::numbers::pi * FRadius; }

// Samples the curve in the entity's own coordinate system. GetCurveParams is virtual, so arcs and
// ellipses reuse this loop and only supply other angles, radii and rotation. The loop makes one
// point more than there are parts, so both the start and the end of the sweep are points of the
// polyline.
void TkvDXFCircle::Loaded(TkvDXFConverter* AConverter)
{
  // Loading again rebuilds the points; without this they would be appended to the earlier ones.
  FPolyPoints.Clear();
  FFlags |= PolylineFlagLinetypeGen;
  const TkvCurveParams params = GetCurveParams();
  const double start = DegreesToRadians(params.StartAngle);
  const double end = DegreesToRadians(params.EndAngle);
  const int parts = CurvePartsOf(AConverter, false);
  const double step = (end - start) / parts;
  const TFPoint center = FPoint;
  FPolyPoints.SetCapacity(parts + 1);
  for (int i = 0; i <= parts; ++i) {
    const double t = start + i * step;
    const double x = params.RadiusX * std::cos(t);
    const double y = params.RadiusY * std::sin(t);
    // The point is turned by the rotation first and then moved to the centre. Every point takes
    // the centre's Z, as the curve is flat in its own system.
    FPolyPoints.Add({center.X + x * params.CosRotation - y * params.SinRotation,
                      center.Y + x * params.SinRotation + y * params.CosRotation, center.Z});
  }
  TkvCADBasePolyline::Loaded(AConverter);
}

void TkvDXFCircle::CalcPolyPoints()
{
  // Dashing works on the points before PointsToWCS converts them, so the order matters.
  DashThickPolyPoints(nullptr);
  PointsToWCS();
}

void TkvDXFCircle::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvCADBasePolyline::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvDXFCircle*>(ASource)) FRadius = source->FRadius;
}

TkvCurveParams TkvDXFCircle::GetCurveParams() const
{
  TkvCurveParams params;
  params.RadiusX = FRadius;
  params.RadiusY = FRadius;
  return params;
}

void TkvDXFCircle::SetRadius(double AValue)
{
  // The negated test also turns away NaN. A refused value leaves the previous radius in place.
  if (!(AValue > 1e-9)) return;
  FRadius = AValue;
}

void TkvDXFCircle::SetRadiusAsRead(TkvDXFConverter& ADocument, double AValue)
{
  SetRadius(AValue);
  // Zero and tiny positive values are refused without a note; only a negative one is recorded.
  if (AValue < 0) ADocument.ReadRepairs().Note(rrCircleRadius, this, ReadRepairNumber(AValue), u"0");
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFArc.

KV_IMPLEMENT_CLASS(TkvDXFArc, TkvDXFCircle)

bool TkvDXFArc::GetClosed() const { return IsEqualAngle(FStartAngle, FEndAngle); }

double TkvDXFArc::GetLength() const
{
  const TkvCurveParams params = GetCurveParams();
  return FRadius * std::numbers::pi / 180 * (params.EndAngle - params.StartAngle);
}

double TkvDXFArc::GetArea() const { return ArcSegmentArea({FPoint, FRadius, FStartAngle, FEndAngle}); }

void TkvDXFArc::Loaded(TkvDXFConverter* AConverter)
{
  SetClosed(false);
  TkvDXFCircle::Loaded(AConverter);
}

void TkvDXFArc::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFCircle::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvDXFArc*>(ASource)) {
    FStartAngle = source->FStartAngle;
    FEndAngle = source->FEndAngle;
  }
}

// Makes the sweep run upwards for angles that wrap past zero: 350 to 10 becomes 350 to 370, a
// sweep of 20. Whole turns are first taken off a start above the end: 730 to 20 becomes 10 to 20.
// Angles already in ascending order pass unchanged.
TkvCurveParams TkvDXFArc::GetCurveParams() const
{
  TkvCurveParams params = TkvDXFCircle::GetCurveParams();
  double start = FStartAngle;
  double end = FEndAngle;
  if (end < start) start -= 360 * static_cast<double>(Trunc(start / 360));
  if (end < start) end += 360;
  params.StartAngle = start;
  params.EndAngle = end;
  return params;
}

// The distance from the middle of the chord to the middle of the arc: radius 5 from 0 to 180 gives
// 5. Distances up to 1e-9 answer exactly 0.
double TkvDXFArc::GetArcHeight() const
{
  const TFPoint chordMiddle = MidPoint(PointAtAngle(FStartAngle), PointAtAngle(FEndAngle));
  const TFPoint arcMiddle = PointAtAngle(ArcMidAngle(FStartAngle, FEndAngle));
  const double squared = PointDistanceSquared(chordMiddle, arcMiddle);
  return squared <= 1e-9 * 1e-9 ? 0 : std::sqrt(squared);
}

// Takes degrees and answers in the entity's own system; GetStartPoint and GetEndPoint convert the
// result to world coordinates.
TFPoint TkvDXFArc::PointAtAngle(double AAngle) const
{
  const double a = DegreesToRadians(AAngle);
  return {FPoint.X + FRadius * std::cos(a), FPoint.Y + FRadius * std::sin(a), FPoint.Z};
}

TFPoint TkvDXFArc::GetStartPoint() const
{
  TFPoint point = PointAtAngle(FStartAngle);
  OCSToWCS(point, GetExtrusion());
  return point;
}

TFPoint TkvDXFArc::GetEndPoint() const
{
  TFPoint point = PointAtAngle(FEndAngle);
  OCSToWCS(point, GetExtrusion());
  return point;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFEllipse.

KV_IMPLEMENT_CLASS(TkvDXFEllipse, TkvDXFArc)

void TkvDXFEllipse::Loaded(TkvDXFConverter* AConverter)
{
  if (FIsExtruded && FExtrusion) {
    // Cleared so that a second load does not convert the centre and axis again. AssignEntity
    // copies the flag along with the axis for the same reason.
    FIsExtruded = false;
    WCSToOCS(FPoint, *FExtrusion);
    WCSToOCS(FRadPt, *FExtrusion);
  }
  // Must follow the conversion, since only X and Y of the axis count. GetCurveParams divides by
  // this radius.
  FRadius = std::sqrt(FRadPt.X * FRadPt.X + FRadPt.Y * FRadPt.Y);
  TkvDXFArc::Loaded(AConverter);
}

void TkvDXFEllipse::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFArc::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvDXFEllipse*>(ASource)) {
    FIsExtruded = source->FIsExtruded;
    FRadPt = source->FRadPt;
    FRatio = source->FRatio;
  }
}

TkvCurveParams TkvDXFEllipse::GetCurveParams() const
{
  TkvCurveParams params = TkvDXFArc::GetCurveParams();
  // Caps the sweep at one full turn: 30 to 400 becomes 30 to 390.
  if (FStartAngle < FEndAngle && FEndAngle >= 360) {
    params.StartAngle = FStartAngle;
    params.EndAngle = std::min(FEndAngle, FStartAngle + 360);
  }
  params.RadiusY = params.RadiusX * FRatio;
  // An axis of almost no length has no direction, so the division is avoided and the rotation is
  // zero.
  if (FRadius <= 1e-10) {
    params.CosRotation = 1;
    params.SinRotation = 0;
  } else {
    // The axis divided by its length gives cosine and sine directly: (3, 4) has radius 5, hence
    // 0.6 and 0.8.
    params.CosRotation = FRadPt.X / FRadius;
    params.SinRotation = FRadPt.Y / FRadius;
  }
  return params;
}

double TkvDXFEllipse::GetMajorAxisAngle() const
{
  if (FRadPt.X != 0) return RadiansToDegrees(std::atan2(FRadPt.Y, FRadPt.X));
  // A vertical axis gives 90 or 270, and a zero axis 90; other downward axes give negative angles,
  // such as -45 for (1, -1).
  return FRadPt.Y < 0 ? 270 : 90;
}

double TkvDXFEllipse::GetAngle() const { return DegreesToRadians(GetMajorAxisAngle()); }
