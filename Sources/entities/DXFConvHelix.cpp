// The helix.
#include "entities/DXFConvHelix.h"

#include <cmath>

#include "entities/DXFConvBoundary.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvSysUtils.h"

// Computes a helix as a spline through generated fit points and carries its five own values
// through copying and XML. Copying and reading only set fields; the curve follows them when Loaded
// runs, which throws away the spline's point data, has GenerateFitPoints fill it anew and then
// calls the spline's own step. A value changed later shows in the curve only after Loaded has run
// again.
KV_IMPLEMENT_CLASS(TkvCADHelix, TkvDXFSpline)

void TkvCADHelix::GenerateFitPoints(TFPointList& AFit, TFPoint* AStartTangent, TFPoint* AEndTangent) const
{
  if (!std::isfinite(FTurns) || !(FTurns > 0)) return;
  // 2.5 turns give 40 steps and 41 points, 0.01 turns still give one step. The limit is compared
  // as a double because converting a value too large for an int is undefined; 10000 turns would
  // need 160000 steps and get 100000.
  const double steps = std::ceil(16 * FTurns);
  const int n = steps > HelixMaxSteps ? HelixMaxSteps : static_cast<int>(steps);
  if (n < 1) return;
  const TFPoint axis = GetPoint();
  const double dx = FStart.X - axis.X, dy = FStart.Y - axis.Y;
  // Radius and angle are measured in the XY plane only; the start point's Z is the height the
  // helix rises from.
  const double r0 = std::hypot(dx, dy);
  const double theta0 = std::atan2(dy, dx);
  const double dr = (FRadius - r0) / n;
  // With 2.5 turns of height 4 the whole rise of 10 is spread over 40 steps, 0.25 each, and the
  // angle grows by 22.5 degrees a step.
  const double dz = FTurns * FTurnHeight / n;
  double dtheta = 2 * 3.14159265358979323846 * FTurns / n;
  if (FClockwise) dtheta = -dtheta;
  // Values that give points that are not numbers (or overflow) give none at all.
  const double last[] = {axis.X, axis.Y, FStart.Z, r0, theta0, dr * n, dz * n, dtheta * n};
  // Radius, angle and height run linearly in k, so their start values and whole changes are tested
  // once instead of every point. Returning here leaves AFit and both tangents untouched.
  for (const double v : last)
    if (!std::isfinite(v)) return;
  AFit.SetCapacity(AFit.Count() + n + 1);
  for (int k = 0; k <= n; ++k) {
    // Worked out from k rather than added up step by step, so rounding errors do not pile up over
    // many turns.
    const double r = r0 + k * dr;
    const double theta = theta0 + k * dtheta;
    AFit.Add({axis.X + r * std::cos(theta), axis.Y + r * std::sin(theta), FStart.Z + k * dz});
  }
  // The unit tangent of the curve at step k: its derivative by the step, normalised; a zero vector where it has none.
  const auto tangent = [&](int k) {
    const double r = r0 + k * dr, theta = theta0 + k * dtheta;
    // The product rule on r * cos(theta) and r * sin(theta), where both r and theta change with k.
    // The size of a step cancels out when the vector is normalised.
    const TFPoint d{dr * std::cos(theta) - r * std::sin(theta) * dtheta,
                    dr * std::sin(theta) + r * std::cos(theta) * dtheta, dz};
    const double length = std::sqrt(d.X * d.X + d.Y * d.Y + d.Z * d.Z);
    // The length is 0 when, for example, the start lies on the axis and both the end radius and
    // the turn height are 0.
    return length > 0 && std::isfinite(length) ? TFPoint{d.X / length, d.Y / length, d.Z / length} : TFPoint{};
  };
  if (AStartTangent) *AStartTangent = tangent(0);
  if (AEndTangent) *AEndTangent = tangent(n);
}

void TkvCADHelix::Loaded(TkvDXFConverter* AConverter)
{
  // GenerateFitPoints appends, so without the clearing a second Loaded would double the fit
  // points; old control points and knots would belong to the former curve.
  Controls().Clear();
  Fit().Clear();
  Knots().Clear();
  // The curve's own end tangents go with its fit points: a writer writes them, a reader builds the same curve.
  TFPoint start{}, end{};
  GenerateFitPoints(Fit(), &start, &end);
  // Set even when no points were generated: both are zero vectors then and replace the tangents of
  // an earlier run.
  SetBeginningTangent(start);
  SetEndingTangent(end);
  TkvDXFSpline::Loaded(AConverter);
}

void TkvCADHelix::AssignEntity(const TkvDXFEntity* ASource)
{
  if (ASource == this) return;
  TkvDXFSpline::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvCADHelix*>(ASource);
  // Another kind of spline gives its spline data only; the five helix values stay as they were.
  if (!source) return;
  FStart = source->FStart;
  FRadius = source->FRadius;
  FTurns = source->FTurns;
  FTurnHeight = source->FTurnHeight;
  FClockwise = source->FClockwise;
}

int TkvCADHelix::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFSpline::WriteXMLProperties(ANode, AMode);
  XMLWritePoint(ANode, u"Start", FStart, AMode);
  XMLWriteDouble(ANode, u"Radius", FRadius, AMode);
  XMLWriteDouble(ANode, u"Turns", FTurns, AMode);
  XMLWriteDouble(ANode, u"TurnHeight", FTurnHeight, AMode);
  XMLWriteBool(ANode, u"Clockwise", FClockwise, AMode);
  return 0;
}

int TkvCADHelix::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                 bool AIsChild)
{
  const auto is = [&AId](std::u16string_view AName) { return IsXMLProperty(AId, AName); };
  if (is(u"Start")) {
    FStart = XMLReadPoint(ANode);
  } else if (is(u"Radius")) {
    FRadius = XMLReadDouble(ANode);
  } else if (is(u"Turns")) {
    FTurns = XMLReadDouble(ANode);
  } else if (is(u"TurnHeight")) {
    FTurnHeight = XMLReadDouble(ANode);
  } else if (is(u"Clockwise")) {
    return XMLReadBoolInto(ANode, AResult, [this](bool v) { FClockwise = v; });
  } else {
    return TkvDXFSpline::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  }
  return 0;
}
