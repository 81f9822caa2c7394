// Routines of the document module over curve entities.
#include "document/DXFConvGeometry.h"

#include <numbers>
#include <algorithm>
#include <cmath>
#include <utility>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvSplines.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionPlane.h"
#include "foundation/kvFunctionTessellator.h"

namespace {


// The direction of P seen from C in radians, in [0, 2 pi).
double AngleAboutCenter(const TFPoint& P, const TFPoint& C)
{
  const double dy = P.Y - C.Y;
  // atan2 answers a negative angle for a point below the centre, where dy is negative too, so both
  // half turns are added: (0, -1) about the origin goes from -pi/2 to 3 pi/2.
  double angle = std::atan2(dy, P.X - C.X);
  if (angle < 0) angle += std::numbers::pi;
  if (dy < 0) angle += std::numbers::pi;
  return angle;
}

}  // namespace

void SetArcByBulge(TkvDXFArc& AArc, const TFPoint& AP1, const TFPoint& AP2, double ABulge)
{
  TkvArcR arc;
  BulgeToArc(AP1, AP2, true, arc, ABulge);
  AArc.SetPoint(arc.Center);
  AArc.SetRadius(arc.Radius);
  AArc.SetStartAngle(arc.AngleS);
  AArc.SetEndAngle(arc.AngleE);
}

TObjectPtr<TkvDXFEllipse> EllipseByPoints(const TFPoint& ACenter, const TFPoint& AAxis1, const TFPoint& AAxis2,
                                          const TFPoint* AStart, const TFPoint* AEnd)
{
  TFPoint major;
  double ratio;
  // Centre (1, 1) with axis ends (5, 1) and (1, 3) gives the major axis (4, 0), relative to the
  // centre, and the ratio 0.5. Of the shorter axis only the length survives, as the ratio.
  if (!EllipseAxesToMajorRatio(ACenter, AAxis1, AAxis2, major, ratio)) return nullptr;
  TObjectPtr<TkvDXFEllipse> ellipse(new TkvDXFEllipse());
  ellipse->SetPoint(ACenter);
  ellipse->SetRadPt(major);
  ellipse->SetRatio(ratio);
  // The parametric angle depends on the major axis and the ratio, so both must be known by now.
  ellipse->SetStartAngle(AStart ? EllipseParamAngle(ACenter, major, *AStart, true, ratio) : 0);
  ellipse->SetEndAngle(AEnd ? EllipseParamAngle(ACenter, major, *AEnd, true, ratio) : 360);
  return ellipse;
}

void CalcArcAxesParams(TkvCADIterate& AParams)
{
  // Values already present are kept, so an iteration that gets another matrix needs both scales
  // set back to 0 first.
  if (AParams.XScale != 0 || AParams.YScale != 0) return;
  const TFMatrix& m = AParams.Matrix;
  double xScale = std::sqrt(SquaredLength(m.EX));
  // An exact 0 lets GetArcDrawParams recognise a collapsed X axis by a plain comparison.
  if (xScale < 1e-10) xScale = 0;
  // The test is for a negative determinant in the XY plane. EX (-2, 0) and EY (0, 3) compare 0 >
  // -6, which gives XScale -2, YScale 3 and Angle 180.
  if (m.EX.Y * m.EY.X > m.EX.X * m.EY.Y) xScale = -xScale;
  AParams.XScale = static_cast<float>(xScale);
  AParams.YScale = static_cast<float>(std::sqrt(SquaredLength(m.EY)));
  AParams.Angle = static_cast<float>(RadiansToDegrees(std::atan2(m.EX.Y, m.EX.X)));
}

bool GetArcDrawParams(const TkvDXFArc& AArc, TkvCADIterate& AParams, TkvArcDrawParams& ARecord)
{
  // Cleared first, so that every early return leaves the record invalid, even when the box or the
  // end points are filled already.
  ARecord.Valid = false;
  const TFPoint normal = AArc.GetExtrusion();
  if (normal.X != 0 || normal.Y != 0 || normal.Z != 1) return false;
  const TFPoint center = AArc.GetPoint();
  auto toDrawing = [&](TFPoint APoint) {
    OCSToWCS(APoint, normal);
    return TransformPoint(APoint, AParams.Matrix);
  };
  TFRect box = BadRectSentinel;
  auto addAxis = [&](double ADX, double ADY) {
    GrowBox(box, toDrawing({center.X + ADX, center.Y + ADY, center.Z}));
    GrowBox(box, toDrawing({center.X - ADX, center.Y - ADY, center.Z}));
  };
  if (const auto* ellipse = dynamic_cast<const TkvDXFEllipse*>(&AArc)) {
    const TFPoint axis = ellipse->GetRadPt();
    // The ends of a slanted axis are not the extremes of the curve, so the box could not be built
    // from them.
    if (axis.X != 0 && axis.Y != 0) return false;
    addAxis(axis.X, axis.Y);
    // Swapping the components turns the axis by a quarter, as one of them is 0: (4, 0) with ratio
    // 0.5 gives (0, 2). The sign does not matter, since addAxis takes both directions.
    addAxis(ellipse->GetRatio() * axis.Y, ellipse->GetRatio() * axis.X);
  } else {
    addAxis(AArc.GetRadius(), 0);
    addAxis(0, AArc.GetRadius());
  }
  ARecord.Box = box;
  // An arc not loaded yet has no points to start and end at.
  if (AArc.PointCount() == 0) return false;
  ARecord.EndPoint = TransformPoint(AArc.PolyPoints().Last(), AParams.Matrix);
  ARecord.StartPoint = TransformPoint(AArc.PolyPoints().First(), AParams.Matrix);
  CalcArcAxesParams(AParams);
  if (AParams.XScale == 0) return false;
  // With the normal fixed at (0, 0, 1), the ends are exchanged just when XScale is negative: a
  // mirrored matrix reverses the sense in which the arc runs, and the exchange restores it.
  if ((normal.Z < 0) != (AParams.XScale < 0)) std::swap(ARecord.StartPoint, ARecord.EndPoint);
  ARecord.Center = toDrawing(center);
  ARecord.RadiusX = std::fabs(box.Right - box.Left) / 2;
  ARecord.RadiusY = std::fabs(box.Top - box.Bottom) / 2;
  // Taken after the exchange, so the angles belong to the final start and end points. For an
  // ellipse they are plain directions from the centre, not parametric angles.
  ARecord.StartAngle = AngleAboutCenter(ARecord.StartPoint, ARecord.Center);
  ARecord.EndAngle = AngleAboutCenter(ARecord.EndPoint, ARecord.Center);
  ARecord.Valid = true;
  return true;
}

TkvDXFVertex* AddVertexToList(plat::TList& AList, const TFPoint& APoint, double ABulge)
{
  TObjectPtr<TkvDXFVertex> vertex(new TkvDXFVertex());
  vertex->SetPoint(APoint);
  if (ABulge != 0) vertex->SetBulge(ABulge);
  // The pointer still owns the vertex while it is added, so a failing Add frees it; release then
  // leaves it to the list's owner.
  AList.Add(vertex.get());
  return vertex.release();
}

TkvDXFVertex* AddVertexNoBulge(plat::TList& AList, const TFPoint& APoint) { return AddVertexToList(AList, APoint, 0); }

TkvDXFVertex* AddPolylineVertex(TkvDXFPolyline& APolyline, const TFPoint& APoint, double ABulge)
{
  TkvDXFVertex* vertex = AddVertexToList(APolyline.Vertexes(), APoint, ABulge);
  // The vertex of a 3D polyline is a 3D vertex (flag 32), as one the polyline takes through AddEntity.
  if (APolyline.Polyline3D()) vertex->SetIs3DVertex(true);
  return vertex;
}

void AddPolylinePointsToList(std::vector<std::vector<TFPoint>>& ALists, const TkvCADBasePolyline& APolyline,
                             bool AClosed, bool AReversed)
{
  const int count = APolyline.PointCount();
  if (count == 0) return;
  const TFPoint* points = APolyline.PolyPoints().List();
  std::vector<TFPoint> copy(points, points + count);
  // Reversing comes before closing, so the repeated point is the first of the new order: A, B, C
  // with both flags becomes C, B, A, C.
  if (AReversed) std::reverse(copy.begin(), copy.end());
  if (AClosed) copy.push_back(copy.front());
  ALists.push_back(std::move(copy));
}

bool IsCurveForPartsCount(const TkvDXFEntity* AObject, bool ACircleSetting)
{
  // Nil answers false in both cases, as a dynamic_cast of a null pointer gives null.
  if (ACircleSetting) return dynamic_cast<const TkvCADBasePolyline*>(AObject) != nullptr;
  return dynamic_cast<const TkvDXFSpline*>(AObject) != nullptr;
}
