// The drawing picture: the selection element of each primitive and the snap points collected while a layout is
// drawn (the matrices themselves are in kvSelection).
#include <cmath>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvGeometry.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvPolylines.h"
#include "document/DXFConvSplines.h"
#include "document/DXFConvViewports.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvFlat.h"
#include "entities/DXFConvOle.h"
#include "entities/DXFConvWipeout.h"
#include "foundation/kvFunctionGeometry.h"
#include "picture/CADImage.h"
#include "picture/CADImageRender.h"
#include "picture/kvSelection.h"

using render::TScopeExit;

namespace {


// Whether some turn of AAngle lies in [AStart, AEnd] (degrees, AStart <= AEnd).
bool AngleInRange(double AAngle, double AStart, double AEnd)
{
  // Written as a negated test so that a span that is not a number is refused along with a huge
  // one.
  if (!(AEnd - AStart < 1e6)) return false;
  // The fewest whole turns that bring the angle up to AStart or beyond, so only the end is left to
  // test. Angle 0 in 270 to 450 takes one turn and 360 fits; angle 90 in 10 to 80 takes none and
  // fails. The small allowance keeps a quadrant lying exactly on the arc's end.
  const double k = std::ceil((AStart - AAngle) / 360);
  return AAngle + 360 * k <= AEnd + 1e-9;
}

// The point of an ellipse (or circle) at a parametric angle in degrees.
TFPoint CurvePointAt(const TFPoint& ACenter, const TkvCurveParams& AParams, double AAngle)
{
  // The radii scale the cosine and sine before the ellipse's own rotation is applied, so on an
  // ellipse the angle is the curve's parameter, not the direction seen from the centre.
  const double c = std::cos(AAngle * kvDegToRad) * AParams.RadiusX, s = std::sin(AAngle * kvDegToRad) * AParams.RadiusY;
  return {ACenter.X + c * AParams.CosRotation - s * AParams.SinRotation,
          ACenter.Y + c * AParams.SinRotation + s * AParams.CosRotation, ACenter.Z};
}

TFPoint CentreInWCS(const TkvDXFCircle& ACircle)
{
  // The stored centre is in the entity's own system when there is an extrusion, and is converted
  // on a copy so the entity stays unchanged.
  TFPoint centre = ACircle.GetPoint();
  if (ACircle.HasExtrusion()) OCSToWCS(centre, ACircle.GetExtrusion());
  return centre;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Selection.

void TkvCADImage::SetSelectionMatrix(std::unique_ptr<TkvSelectionMatrix> AValue) { FSelectionMatrix = std::move(AValue); }

TkvSelectionMode TkvCADImage::GetSelectionMode() const
{
  // With a source set, the getter and the setter both use that picture's mode, so pictures sharing
  // a source share one mode.
  return (FSelectionModeSource ? FSelectionModeSource : this)->SelectionMatrixMode;
}

void TkvCADImage::SetSelectionMode(TkvSelectionMode AValue)
{
  (FSelectionModeSource ? FSelectionModeSource : this)->SelectionMatrixMode = AValue;
}

bool TkvCADImage::IsSelectionMatrixActive() const
{
  // Selection is suspended once the matrix has overflowed or while the converter reports a
  // viewport cut. Insert mode keeps it active even when the mode is disabled.
  return FSelectionMatrix && !FSelectionMatrix->IsOverflow() && !FConverter->GetViewPortCut() &&
         (GetSelectionMode() != smDisabled || OnInsertMode);
}

void TkvCADImage::SetSelectionElement(TkvDXFEntity* AEntity)
{
  if (!FSelectionMatrix) return;
  const TkvDXFInsert* insert = CurDraw().Insert;
  TkvDXFEntity* element = AEntity;
  // Parts of a complex entity or of an insert are not selectable by themselves. The null element
  // is still passed on to AddElement rather than skipped. The contents of OnInsert are the
  // exception while insert mode is on.
  if (FOnComplexEntity || (insert && !(OnInsertMode && insert == OnInsert))) element = nullptr;
  FSelectionMatrix->AddElement(element, teEntity);
}

// ---------------------------------------------------------------------------------------------------------------
// Snap points.

bool TkvCADImage::IsSnapOff() const { return FObjectSnapMask.Empty() || FObjectSnapMask.Contains(osDisabled); }

TSnapData* TkvCADImage::GetSnapData(const TPoint& APixel) const { return FSnapMatrix->GetCell(APixel.X, APixel.Y); }

void TkvCADImage::AddSnapPoint(const TFPoint& APoint, TObjectSnapMode AMode)
{
  gfx::Point pixel;
  PixelOf(APoint, pixel);
  AddSnapPointPixel(APoint, pixel, AMode);
}

void TkvCADImage::AddSnapPointPixel(const TFPoint& APoint, const gfx::Point& APixel, TObjectSnapMode AMode)
{
  if (!FObjectSnapMask.Contains(AMode)) return;
  // The last point is remembered before the pixel test, so it is also set for a point outside the
  // grid, but not for a mode the mask leaves out.
  FSnapLastPoint = APoint;
  if (!FSnapMatrix->IsCellValid(APixel.x, APixel.y)) return;
  TSnapData* data = FSnapMatrix->CreateNewData();
  // Callers set FSnapEntity beforehand; it is what ties the point to its entity.
  data->Entity = FSnapEntity;
  data->EntityIntersected = nullptr;
  data->SnapMode = TObjectSnapState{AMode};
  data->SnapType = AMode;
  data->Insert = CurDraw().Insert;
  // The pixel comes from the point as passed in, while the stored coordinates go through the
  // document's 3D transform. The UCS field receives the same value, without a call to PointToUCS.
  data->CADPoint = TransformPoint(APoint, FConverter->GetTransform3D());
  data->CADPointInUCS = data->CADPoint;
  FSnapMatrix->SetCell(APixel.x, APixel.y, data);
}

void TkvCADImage::SetObjectSnapMask(TObjectSnapState AValue)
{
  // There is no test for an unchanged mask: assigning the same one again resizes the grid and
  // collects anew.
  FObjectSnapMask = AValue;
  FSnapMatrix->Resize(FVisibleArea.X, FVisibleArea.Y);
  // The grid has been resized by now even if nothing is to be collected.
  if (IsSnapOff() || !FConverter->GetParams()) return;
  // The points are collected without drawing: no canvas, no selection matrix, no export.
  gfx::Canvas* canvas = FCanvas;
  const bool autoInsert = FConverter->GetAutoInsert();
  // Set up before the first change, so the canvas and the auto-insert setting come back even if
  // the iteration raises.
  const TScopeExit restore([this, canvas, autoInsert]() noexcept {
    FSnapOnlyIterate = false;
    FCanvas = canvas;
    FConverter->SetAutoInsert(autoInsert);
  });
  FSnapOnlyIterate = true;
  FCanvas = nullptr;
  const TObjectSnapState all{osInsert, osEndPt, osCenter, osNode, osMiddle, osNearest, osIntersection};
  // Auto-insert goes on only when all seven modes listed are in the mask. Others do not count:
  // adding osQuadrant changes nothing, while leaving out osNode turns it off.
  FConverter->SetAutoInsert((AValue * all) == all);
  IterateLayout();
}

void TkvCADImage::CollectArcSnapPoints(TkvDXFEntity* AEntity)
{
  auto* circle = EntityAs<TkvDXFCircle>(AEntity);
  if (!circle) return;
  const TFPoint centre = CentreInWCS(*circle);
  const TkvCurveParams params = circle->GetCurveParams();
  const TkvCADEntities kind = AEntity->GetEntType();
  AddSnapPoint(centre, osCenter);
  if (kind == ceArc) {
    const auto* arc = static_cast<TkvDXFArc*>(circle);
    AddSnapPoint(arc->GetStartPoint(), osEndPt);
    AddSnapPoint(arc->GetEndPoint(), osEndPt);
  } else if (kind == ceEllipse) {
    // A full ellipse has no ends. Angles from 0 to 360 count as closed, while 0 to 180 gives the
    // first and last points of its computed curve.
    const bool closed = std::fabs(std::fabs(params.EndAngle - params.StartAngle) - 360) <= 1e-6;
    if (!closed && circle->PointCount() > 0) {
      AddSnapPoint(circle->GetPolyPoint(0), osEndPt);
      AddSnapPoint(circle->GetPolyPoint(circle->PointCount() - 1), osEndPt);
    }
  }
  // CurvePointAt works in the drawing's XY plane, which does not hold for an extruded curve, so
  // such a curve gives no quadrant points.
  if (!FObjectSnapMask.Contains(osQuadrant) || circle->HasExtrusion()) return;
  for (const double angle : {0.0, 90.0, 180.0, 270.0})
    if (AngleInRange(angle, params.StartAngle, params.EndAngle))
      AddSnapPoint(CurvePointAt(centre, params, angle), osQuadrant);
}

void TkvCADImage::CollectSnapPoints(TkvDXFEntity* AEntity)
{
  if (IsSnapOff()) return;
  // Must come before any point is added, because AddSnapPointPixel reads the entity from this
  // field.
  FSnapEntity = AEntity;
  const TkvCADEntities kind = AEntity->GetEntType();
  const bool topLevel = !CurDraw().Insert;
  // A point at the pixel the box pass projected, or at its own pixel when the pass gave fewer points.
  const auto boxPoint = [this](const TFPoint& APoint, int AIndex) {
    // FIndex limits the reads to pixels that were filled in, and 8 limits them to the part of the
    // array used here.
    if (AIndex < FIndex && AIndex < 8)
      AddSnapPointPixel(APoint, FIPoints[AIndex], osEndPt);
    else
      AddSnapPoint(APoint, osEndPt);
  };
  switch (kind) {
    case cePoint:
      if (auto* point = EntityAs<TkvDXFPoint>(AEntity)) AddSnapPoint(point->GetPoint(), osEndPt);
      break;
    case ceLine:
    case ceSolid:
    case ceTrace:
    case ce3dFace:
      if (auto* line = EntityAs<TkvDXFLine>(AEntity)) {
        boxPoint(line->GetPoint(), 0);
        boxPoint(line->GetPoint1(), 1);
        if (auto* solid = EntityAs<TkvDXFSolid>(AEntity)) {
          boxPoint(solid->GetPoint2(), 2);
          boxPoint(solid->GetPoint3(), 3);
        }
      }
      break;
    case ceCircle:
    case ceArc:
    case ceEllipse: CollectArcSnapPoints(AEntity); break;
    case cePolyline:
    case ceLWPolyline:
      if (auto* polyline = EntityAs<TkvDXFPolyline>(AEntity)) {
        // In these cases the raw vertices are not used, and the points come from the computed
        // outline instead.
        const bool computed = polyline->HasExtrusion() || polyline->GetIsPolyZThickness() || polyline->GetElevation() != 0;
        if (computed) {
          for (int i = 0; i < polyline->PointCount(); ++i) AddSnapPoint(polyline->GetPolyPoint(i), osEndPt);
        } else {
          for (int i = 0; i < polyline->VertexCount(); ++i) AddSnapPoint(polyline->GetVertex(i)->GetPoint(), osEndPt);
        }
        if (kind == ceLWPolyline && !polyline->HasExtrusion() &&
            (FObjectSnapMask.Contains(osCenter) || FObjectSnapMask.Contains(osQuadrant))) {
          const int n = polyline->VertexCount();
          // A closed polyline has one more segment, from the last vertex back to the first: with 4
          // vertices, segment 3 joins 3 to 0 through the remainder below. With no vertices the
          // loop does not run, so the remainder by 0 is never taken.
          const int segments = polyline->GetClosed() ? n : n - 1;
          // One scratch arc serves all segments. It never reaches the snap data, which names the
          // polyline as the entity.
          TObjectPtr<TkvDXFArc> arc(new TkvDXFArc());
          for (int i = 0; i < segments; ++i) {
            const TkvDXFVertex* a = polyline->GetVertex(i);
            const TkvDXFVertex* b = polyline->GetVertex((i + 1) % n);
            if (a->GetBulge() == 0) continue;
            // In DXF a bulge is the tangent of a quarter of the arc's angle, so 1 is a half
            // circle; 0, a straight segment, was skipped above.
            SetArcByBulge(*arc, a->GetPoint(), b->GetPoint(), a->GetBulge());
            const TkvCurveParams params = arc->GetCurveParams();
            AddSnapPoint(arc->GetPoint(), osCenter);
            if (FObjectSnapMask.Contains(osQuadrant))
              for (const double angle : {0.0, 90.0, 180.0, 270.0})
                if (AngleInRange(angle, params.StartAngle, params.EndAngle))
                  AddSnapPoint(CurvePointAt(arc->GetPoint(), params, angle), osQuadrant);
          }
        }
      }
      break;
    case ceSpline:
    case ceHelix:
      // Only the two ends are offered: the points between them are steps of the approximated
      // curve, not ends.
      if (auto* curve = EntityAs<TkvCADBasePolyline>(AEntity); curve && curve->PointCount() > 0) {
        AddSnapPoint(curve->GetPolyPoint(0), osEndPt);
        AddSnapPoint(curve->GetPolyPoint(curve->PointCount() - 1), osEndPt);
      }
      break;
    case ceLeader:
    case cePath:
      if (auto* curve = EntityAs<TkvCADBasePolyline>(AEntity))
        for (int i = 0; i < curve->PointCount(); ++i) AddSnapPoint(curve->GetPolyPoint(i), osEndPt);
      break;
    case ceInsert:
    case ceTolerance:
    case ceMText:
    case ceACADTable:
    case ceMLine:
      // Inside an insert these entities offer no insertion point; only those placed directly in
      // the layout do.
      if (topLevel && FObjectSnapMask.Contains(osInsert))
        if (auto* vertex = EntityAs<TkvDXFCustomVertex>(AEntity)) AddSnapPoint(vertex->GetPoint(), osInsert);
      break;
    case ceDimension:
      if (topLevel && FObjectSnapMask.Contains(osInsert))
        if (auto* dimension = EntityAs<TkvDXFDimension>(AEntity)) AddSnapPoint(dimension->GetDefPoint(), osInsert);
      break;
    case ceViewport:
      if (auto* viewport = EntityAs<TkvDXFViewport>(AEntity); viewport && !viewport->IsOff()) {
        const TFPoint& c = viewport->GetPSpaceCenter();
        // Corners come from the centre and half sizes: centre (5, 5), width 4 and height 2 give
        // (3, 6), (7, 6), (7, 4) and (3, 4).
        const double w = viewport->GetPSpaceWidth() / 2, h = viewport->GetPSpaceHeight() / 2;
        AddSnapPoint({c.X - w, c.Y + h, c.Z}, osEndPt);
        AddSnapPoint({c.X + w, c.Y + h, c.Z}, osEndPt);
        AddSnapPoint({c.X + w, c.Y - h, c.Z}, osEndPt);
        AddSnapPoint({c.X - w, c.Y - h, c.Z}, osEndPt);
      }
      break;
    case ceImageEnt:
    case ceWipeOut:
      // The clip boundary in drawing coordinates when there is one, else the four corners of the frame.
      if (auto* frame = EntityAs<TkvCADWipeout>(AEntity)) {
        if (frame->PointCount() > 0) {
          for (int i = 0; i < frame->PointCount(); ++i) AddSnapPoint(frame->GetPolyPoint(i), osEndPt);
        } else {
          for (const TFPoint& corner : {frame->GetPoint(), frame->GetPoint1(), frame->GetPoint3(), frame->GetPoint2()})
            AddSnapPoint(corner, osEndPt);
        }
      }
      break;
    case ceOle2Frame:
      if (auto* ole = EntityAs<TkvDXFOle2Frame>(AEntity)) {
        AddSnapPoint(ole->GetPoint(), osEndPt);
        AddSnapPoint(ole->GetPoint1(), osEndPt);
      }
      break;
    case ceFlatHatch:
    case ceFlatPoly3D:
      if (auto* flat = EntityAs<TkvFlatEntity>(AEntity))
        for (int i = 0; i < flat->PCount(); ++i) AddSnapPoint(flat->GetXY(i), osEndPt);
      break;
    // Other kinds add no points, though FSnapEntity already names them.
    default: break;
  }
}
