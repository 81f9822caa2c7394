// The drawing picture: the choice of a drawing routine by the entity's kind (DrawEntity, before an entity's children)
// and of a finishing routine (FinishEntity, after them), complex entities, external references and OLE frames.
#include "document/DXFConvXrefs.h"
#include "entities/DXFConvOle.h"
#include "picture/CADImage.h"
#include "picture/CADImageRender.h"
#include "picture/kvSelection.h"

// ---------------------------------------------------------------------------------------------------------------
// Dispatch.

int TkvCADImage::DrawEntity(TkvDXFEntity* AEntity)
{
  switch (AEntity->GetEntType()) {
    case cePoint: DrawPointEntity(AEntity); break;
    case ceLine: DrawLineEntity(AEntity); break;
    case ceSolid:
    case ceTrace: DrawSolidEntity(AEntity); break;
    case ceCircle: DrawCircleEntity(AEntity); break;
    case ceArc:
    case ceEllipse: DrawArcEntity(AEntity); break;
    case cePolyline:
    case ceLWPolyline:
    case cePath: DrawPolylineEntity(AEntity); break;
    case ceSpline:
    case ceHelix: DrawSplineEntity(AEntity); break;
    case ceLeader: DrawLeaderEntity(AEntity); break;
    case ceInsert:
    case ceTolerance:
    case ceACADTable:
    case ceMLine: return BeginInsert(AEntity) ? 1 : 0;
    // The background mask of a multi-line text lies behind its runs.
    case ceMText:
      if (!BeginInsert(AEntity)) return 0;
      DrawMTextBackground(AEntity);
      return 1;
    case ceDimension: return BeginDimension(AEntity) ? 1 : 0;
    case ceShape: DrawShapeEntity(AEntity); break;
    case ceText:
    case ceAttdef:
    case ceAttrib: DrawTextEntity(AEntity); break;
    case ce3dFace: Draw3dFaceEntity(AEntity); break;
    case ceImageEnt: DrawImageEntity(AEntity); break;
    case ceViewport: DrawViewportEntity(AEntity); break;
    case ceRegion:
    case ceBody:
    case ce3DSolid:
    case ceIges:
    case ceStep:
    case ceBrep: DrawComplexEntity(AEntity); break;
    case ceGradient:
    case cePolyPolygon:
    case ceGradientPolygon:
    case ceCurvePolygon:
    case ceHatch: DrawHatchEntity(AEntity); break;
    case ceOle2Frame: DrawOle2FrameEntity(AEntity); break;
    case ceFlatPoly:
    case ceFlatPoly3D: DrawFlatPolyEntity(AEntity); break;
    case ceFlatHatch: DrawFlatHatchEntity(AEntity); break;
    case ceXRef: BeginXRef(AEntity); break;
    case ceProxy: BeginComplexEntity(AEntity); break;
    case ceWipeOut: DrawWipeoutEntity(AEntity); break;
    case ceMPolygon: DrawMPolygonEntity(AEntity); break;
    default: break;
  }
  return 0;
}

// Every kind that a begin routine opens is closed here: IGES and B-rep entities too, so that after one of them
// another complex entity can open.
int TkvCADImage::FinishEntity(TkvDXFEntity* AEntity)
{
  switch (AEntity->GetEntType()) {
    case ceInsert:
    case ceDimension:
    case ceMText: EndInsert(AEntity); break;
    case ceViewport: EndViewport(AEntity); break;
    case ceRegion:
    case ceBody:
    case ce3DSolid:
    case ceProxy:
    case ceStep:
    case ceIges:
    case ceBrep: EndComplexEntity(AEntity); break;
    case ceXRef: EndXRef(); break;
    default: break;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Complex entities.

bool TkvCADImage::BeginComplexEntity(TkvDXFEntity* AEntity)
{
  if (FOnComplexEntity) return false;
  // Registered before it opens: while it is open, what it draws counts as this one element.
  if (FSelectionMatrix && !IsIterator && FCanvas && !FSnapOnlyIterate) {
    SetSelectionElement(AEntity);
    FSelectionMatrix->Changed();
  }
  FOnComplexEntity = AEntity;
  return true;
}

void TkvCADImage::DrawComplexEntity(TkvDXFEntity* AEntity) { BeginComplexEntity(AEntity); }

void TkvCADImage::EndComplexEntity(TkvDXFEntity* AEntity)
{
  if (FOnComplexEntity == AEntity) FOnComplexEntity = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// External references.

void TkvCADImage::BeginXRef(TkvDXFEntity* AXRef)
{
  if (FSelectionMatrix && !FSnapOnlyIterate) {
    SetSelectionElement(AXRef);
    FSelectionMatrix->Changed();
  }
  // The referenced drawing is drawn under its own picture's selection mode; its fonts come through the document,
  // which borrows the referenced document's list while the reference is iterated.
  const auto* xref = EntityAs<TkvDXFXref>(AXRef);
  SetSelectionModeSource(xref ? xref->GetCADImage() : nullptr);
  FXrefStack.push_back(AXRef);
}

void TkvCADImage::EndXRef()
{
  if (!FXrefStack.empty()) FXrefStack.pop_back();
  // The enclosing reference's picture, or this picture's own.
  const auto* outer = FXrefStack.empty() ? nullptr : EntityAs<TkvDXFXref>(FXrefStack.back());
  SetSelectionModeSource(outer ? outer->GetCADImage() : nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// OLE frames.

void TkvCADImage::DrawOle2FrameEntity(TkvDXFEntity* AFrame)
{
  const auto* frame = EntityAs<TkvDXFOle2Frame>(AFrame);
  // Embedded objects never load here: a frame without an object draws nothing.
  if (!frame || !frame->GetOleObject()) return;
  const TFPoint a = GetFPoint(frame->GetPoint()), b = GetFPoint(frame->GetPoint1());
  TF2DRect r{std::min(a.X, b.X), std::max(a.Y, b.Y), std::max(a.X, b.X), std::min(a.Y, b.Y)};
  SetColor(CurDraw().Color, ctBrush, false);
  OutOleObject(AFrame, r);
}

void TkvCADImage::OutOleObject(TkvDXFEntity* AFrame, const TF2DRect& ARect)
{
  if (FSnapOnlyIterate) return;
  const gfx::Rect r{render::RoundInt(std::min(ARect.Left, ARect.Right)),
                    render::RoundInt(std::min(ARect.Top, ARect.Bottom)),
                    render::RoundInt(std::max(ARect.Left, ARect.Right)),
                    render::RoundInt(std::max(ARect.Top, ARect.Bottom))};
  // The export path would get the object rendered into a bitmap; no object renders here.
  if (IsIterator) return;
  if (TkvSelectionMatrix* matrix = MatrixFor(AFrame)) {
    gfx::BrushDesc brush;
    brush.color = matrix->Brush().GetColor();
    matrix->Canvas().fillRegion(gfx::Region(r), brush);
  }
  if (!CanvasDrawing()) return;
  // The object cannot draw itself: its rectangle is outlined instead.
  const gfx::BrushDesc brush = FCanvas->brush();
  gfx::BrushDesc clear = brush;
  clear.style = gfx::bsClear;
  clear.bitmap.reset();
  FCanvas->setBrush(clear);
  FCanvas->rectangle(r);
  FCanvas->setBrush(brush);
}

// ---------------------------------------------------------------------------------------------------------------
// States of begin routines.

void TkvCADImage::ReleaseDrawStates()
{
  // Innermost first, as their ends would have run.
  while (!FViewPortStates.empty()) {
    const TkvViewPortDrawState& state = FViewPortStates.back();
    if (!IsIterator && FCanvas && state.SavedDC > 0) {
      FCanvas->restore(state.SavedDC);
      if (FSelectionMatrix) FSelectionMatrix->RestoreClipRGN();
    }
    if (state.MatrixClipSaved && FSelectionMatrix) FSelectionMatrix->RestoreClipRGN();
    FViewPortStates.pop_back();
  }
  FInsertClips.clear();
  FTiledPatterns.clear();
}
