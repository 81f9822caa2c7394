// The drawing picture: drawing a layout onto a canvas. Draw fits the drawing into the target rectangle through the
// draw matrix, prepares the canvas and the selection and snap matrices, walks the current layout with the per-entity
// procedure (EntityProc, before an entity's children) and the finishing procedure (FinishEntity, after them), and
// puts the canvas back as it found it.
#include <limits>
#include <cfloat>
#include <cmath>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvLinks.h"
#include "document/DXFConvPlotSettings.h"
#include "document/DXFConvViewports.h"
#include "document/kvLines.h"
#include "entities/DXFConvDimensions.h"
#include "foundation/kvFunctionGeometry.h"
#include "picture/CADImage.h"
#include "picture/CADImageRender.h"
#include "picture/PictureModule.h"
#include "picture/kvSelection.h"
#include "text/DXFConvText.h"
#include "text/MVFont.h"

using render::RoundInt;
using render::TScopeExit;

namespace {

// The start of an entity's pixel box: inverted, so that the first point sets every bound.
constexpr int CanvasBoxStart = 32767;
// EntityProc starts from this value when IsIterator is set. A start works only for coordinates
// inside it: from 32767, a lone point at x = 40000 would leave the left bound at 32767.
constexpr int ExportBoxStart = 134217727;
// No pixel the one-pixel shortcut can set.
constexpr gfx::Point NoPixel{std::numeric_limits<int>::min(), std::numeric_limits<int>::min()};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The platform picture.

// Drawing updates the picture's working state (matrix, pen state, matrices), as the platform's draw of a picture does.
void TkvCADImage::draw(gfx::Canvas& ACanvas, const gfx::Rect& ARect) const
{
  const_cast<TkvCADImage*>(this)->Draw(ACanvas, ARect);
}

const TkvLogPalette<216>& TkvCADImage::GetPalette() const { return SafePalette; }

// ---------------------------------------------------------------------------------------------------------------
// The iteration record and the matrix.

TkvCADIterate& TkvCADImage::CurDraw()
{
  // During a walk the converter's current record holds the matrix and colour in force, so it is
  // read first. Outside a walk, or when the converter has no record, the picture's own FDraw
  // answers.
  TkvCADIterate* params = FIterating ? FConverter->GetParams() : nullptr;
  return params ? *params : FDraw;
}

const TkvCADIterate& TkvCADImage::CurDraw() const { return const_cast<TkvCADImage*>(this)->CurDraw(); }

TFPoint TkvCADImage::GetFPoint(const TFPoint& APoint) const { return TransformPoint(APoint, CurDraw().Matrix); }

void TkvCADImage::PixelOf(const TFPoint& APoint, gfx::Point& APixel) const
{
  const TPoint p = GetPoint(APoint);
  APixel = {p.X, p.Y};
}

// Turns a length in pixels into drawing units, the reverse of GetFPoint. AFullMatrix selects the
// matrix of the entity being walked instead of the draw matrix; both results receive the same
// value.
void TkvCADImage::GetDrawingLength(double& ALX, double& ALY, bool AFullMatrix, double APixels) const
{
  const TkvCADIterate& draw = CurDraw();
  ALX = UnscaleLength(APixels, AFullMatrix ? draw.Matrix : draw.DrawMatrix);
  ALY = ALX;
}

TFPoint TkvCADImage::Scale() const { return ExtractMatrixScale(CurDraw().Matrix, 1e-100); }

bool TkvCADImage::IsDrawingRotated() const
{
  const TkvDXFLayout* layout = GetCurrentLayout();
  if (!layout) return false;
  TFMatrix m = layout->GetRotMatrix();
  // Each of the nine elements is compared with the identity matrix, so a scale or a mirror in the
  // layout's matrix counts as a rotation here too. Differences up to 1e-6 are ignored.
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j)
      if (std::fabs(m.M(i, j) - (i == j ? 1.0 : 0.0)) > 1e-6) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------------------------
// Fitting.

gfx::Rect TkvCADImage::FitRect(const gfx::Rect& ARect) const
{
  // Without a clipping rectangle the drawing is fitted into the target itself. With one, the
  // result is the larger rectangle that the whole drawing would need for its clipped part to fill
  // the target.
  if (!FClippingRect) return ARect;
  const TFRect& c = *FClippingRect;
  TFRect e;
  GetDrawingExtents(e);
  gfx::Rect r = ARect;
  const double cw = c.Right - c.Left, ch = c.Bottom - c.Top;
  double a = cw != 0 ? (ARect.right - ARect.left) / cw : 1;
  // With a target of 0 to 100 and a clip from 10 to 60, the ratio is 2 and left becomes -20.
  // Extents 200 wide then give the ratio 4 and right = 380, so the clip's edges land on 0 and 100.
  r.left = ARect.left - RoundInt(c.Left * a);
  if (cw != 0) a = (e.Right - e.Left) / cw;
  r.right = r.left + RoundInt((double(ARect.right) - ARect.left) * a);
  if (ch != 0) a = (ARect.bottom - ARect.top) / ch;
  r.top = ARect.top - RoundInt(c.Top * a);
  // The extents are measured as Top minus Bottom and the clip as Bottom minus Top, so the absolute
  // value keeps this ratio positive for a clip whose Top is the larger number.
  if (ch != 0) a = (e.Top - e.Bottom) / std::fabs(ch);
  r.bottom = r.top + RoundInt((double(ARect.bottom) - ARect.top) * a);
  return r;
}

// Scales the layout's rotation to the target and then shifts it so that FOffset lands on the
// target's centre. A target of 200 by 100 and extents of 50 by 50 give scales 4 and 2, and without
// FStretch both become 2.
void TkvCADImage::FitDrawMatrix(double ALeft, double ATop, double ARight, double ABottom)
{
  const TFMatrix& rotation = RotationOf(GetCurrentLayout());
  TFRect e;
  GetDrawingExtents(e);
  double w = ARight - ALeft, h = ABottom - ATop;
  // Written as a negated comparison so that a size that is no number is replaced as well as a zero
  // or negative one.
  if (!(w > 0)) w = 1;
  if (!(h > 0)) h = 1;
  double ew = e.Right - e.Left, eh = e.Top - e.Bottom;
  // Both flags are taken before the extents are replaced below. A zero extent takes the target's
  // size, which gives a scale of 1 instead of a division by zero; a drawing that is a single point
  // keeps 1 on both axes.
  const bool noWidth = ew == 0, noHeight = eh == 0;
  if (noWidth) ew = w;
  if (noHeight) eh = h;
  double sx = w / ew, sy = h / eh;
  // A drawing without height or without width (one horizontal or vertical line) is fitted along the axis it has.
  if (noHeight && !noWidth) sy = sx;
  if (noWidth && !noHeight) sx = sy;
  // Without stretching, the scale of smaller magnitude serves both axes, so the whole drawing fits
  // and keeps its proportions.
  if (!FStretch) sx = sy = std::fabs(sy) < std::fabs(sx) ? sy : sx;
  const double sz = std::fabs(sy) < std::fabs(sx) ? sy : sx;
  // Canvas rows grow downwards while drawing Y grows upwards, hence the flip. It is left out only
  // while exporting with a crossover matrix.
  if (!(IsIterator && FConverter->GetIsCrossoverMatrix())) sy = -sy;
  TFMatrix m = ScaleMatrixBy(rotation, TFPoint{sx, sy, sz});
  // The point is transformed after the scales and the flip are in the matrix; the shift computed
  // from it would miss the centre if either changed afterwards.
  const TFPoint p = TransformPoint(FOffset, m);
  m.E0 = TFPoint{(ALeft + ARight) / 2 - p.X, (ATop + ABottom) / 2 - p.Y, -p.Z};
  SetDrawMatrix(m);
}

// ---------------------------------------------------------------------------------------------------------------
// Draw.

void TkvCADImage::Draw(gfx::Canvas& ACanvas, const gfx::Rect& ARect)
{
  TkvDXFLayout* layout = GetCurrentLayout();
  if (!layout) return;
  // A picture drawn again onto a new canvas sets its isolated pixels again.
  FPixel = NoPixel;
  FPixelColor = 0;
  // Kept because the scale is multiplied further down. Without putting it back, each draw would
  // scale the line weights again.
  const double lineWeightScale = FLineWeightScale;
  const TkvSelectionMode mode = GetSelectionMode();
  // The matrix needs the full visible area only when selection is enabled or OnInsert is set;
  // otherwise it shrinks to a single cell.
  if (FSelectionMatrix) FSelectionMatrix->SetSize(mode != smDisabled || OnInsert ? FVisibleArea : TPoint{1, 1});
  const gfx::Rect r = FitRect(ARect);
  FCanvas = &ACanvas;
  // A matrix that cannot be built ends the draw before the canvas's tools or clip are touched,
  // which is why this return can skip the finishing steps. Without CustomDraw the draw matrix set
  // earlier stays in use.
  if (CustomDraw) {
    try {
      FitDrawMatrix(r.left, r.top, r.right, r.bottom);
    } catch (const std::exception&) {
      return;
    }
  }
  // There is no graphics mode and no palette to select here: canvases are true colour in device pixels.
  mmToPixelX = ACanvas.mmPerPixel();
  // The factor is DeviceDPI divided by the canvas's own resolution. At 96 and 0.127 mm per pixel,
  // which is 200 pixels per inch, it is 96 * 0.127 / 25.4 = 0.48.
  if (DeviceDPI.X > 0) FLineWeightScale = FLineWeightScale * DeviceDPI.X * mmToPixelX / 25.4;
  FCanvasParams = {ACanvas.brush(), ACanvas.font(), ACanvas.pen()};
  // The canvas's own clip, taken before the plot clip is applied, so that the canvas gets it back.
  FClipRegion = ACanvas.clip();
  const bool converting = FConverting;

  // The finishing steps, also when drawing raised.
  const auto finish = [&]() {
    FLineWeightScale = lineWeightScale;
    FConverting = converting;
    FOnComplexEntity = nullptr;
    // Comes before the clip is set back: releasing open viewport states restores saved canvas
    // states, which could otherwise replace the clip again.
    ReleaseDrawStates();
    ACanvas.setClip(FClipRegion);
    if (!FClipRegion) FDrawRect = ACanvas.clipBox();
    FClipRegion.reset();
    // The pending rotation is added to the layout once the walk is over and then zeroed, so that
    // the next draw does not add it again.
    layout->SetRotZAngle(layout->GetRotZAngle() + FZRotate);
    FZRotate = 0;
    ACanvas.setBrush(FCanvasParams.Brush);
    ACanvas.setFont(FCanvasParams.Font);
    ACanvas.setPen(FCanvasParams.Pen);
    FXrefStack.clear();
    // Called once the canvas has its brush, font, pen and clip back, so the handler does not see
    // the tools of the last entity.
    if (OnAfterDraw) OnAfterDraw(this);
    ResetWorkLists();
  };
  try {
    if (FUsePlotSetting)
      if (std::optional<gfx::Region> plot = CreatePlotClipRegion()) SelectClipRegion(nullptr, std::move(*plot), true);
    // A recording canvas turns converting on, which makes EntityProc keep entities that lie
    // outside the visible rectangle. The finishing steps put the flag back.
    if (ACanvas.isRecording()) FConverting = true;
    PixelsPerInch = ACanvas.font().pixelsPerInch;

    // The record, the cached colours and the three canvas tools all get the same colour here, so
    // that they agree when the first entity arrives.
    const TColor color = GetEffectiveDefaultColor();
    FDraw.Color = FColorPen = FColorBrush = FColorFont = color;
    gfx::PenDesc pen = ACanvas.pen();
    pen.color = color;
    pen.style = gfx::psSolid;
    ACanvas.setPen(pen);
    gfx::BrushDesc brush = ACanvas.brush();
    brush.color = color;
    ACanvas.setBrush(brush);
    gfx::FontDesc font = ACanvas.font();
    font.color = color;
    ACanvas.setFont(font);
    FPenWidth = 0;
    ACanvas.setTextAlign(gfx::TA_BASELINE);

    if (!transparent()) {
      brush.color = IsCurLayoutShowPlot() ? 0xC0C0C0 : FBackgroundColor;
      brush.style = gfx::bsSolid;
      brush.bitmap.reset();
      ACanvas.setBrush(brush);
      // Fills ARect and not the fitted rectangle, which can reach far beyond the target when a
      // clipping rectangle is set.
      if (FIsShowBackground && mode != smMatrixOnly) ACanvas.fillRect(ARect);
      if (FShowPlotSetting && !IsIterator) DrawPlotSheet();
    }

    FConverter->SetAutoInsert(false);
    FConverter->SetParams(&FDraw);

    // The clip is one pixel wider on each side than the box's pixels, so lines lying exactly on
    // its border are not cut by rounding.
    if (!IsInvalidBox(FDrawingBox)) {
      gfx::Rect box;
      BoxToPixelRect(FDrawingBox, box);
      ACanvas.intersectClip(gfx::Rect{box.left - 1, box.top - 1, box.right + 1, box.bottom + 1});
    }
    if (FClippingRect) ACanvas.intersectClip(ARect);
    FDrawRect = FConverting ? r : ACanvas.clipBox();
    ACanvas.setStretchBltMode(gfx::sbmHalftone);

    // Must follow the assignment of FDrawRect, because that rectangle decides which part of the
    // matrices is cleared.
    ClearMatricesForDraw();
    FSnapLastPoint.X = FSnapLastPoint.Y = DBL_MAX;
    // Five pixels expressed in drawing units under the current matrix.
    GetDrawingLength(FDxyz.X, FDxyz.Y, true, 5);
    FOnComplexEntity = nullptr;

    IterateLayout();

    if (FSelectionMatrix && FSelectionMatrix->IsOverflow()) {
      // A second pass fills the matrix alone.
      const TkvSelectionMode savedMode = GetSelectionMode();
      const TObjectSnapState savedMask = FObjectSnapMask;
      const TScopeExit restore([&]() noexcept {
        FObjectSnapMask = savedMask;
        SetSelectionMode(savedMode);
      });
      SetSelectionMode(smMatrixOnly);
      FObjectSnapMask.Include(osDisabled);
      FSelectionMatrix->ClearFull();
      // ClearFull has emptied the whole matrix, so the second pass has to cover the whole visible
      // area and not only the part of the canvas that was being redrawn.
      FDrawRect = gfx::Rect{0, 0, FVisibleArea.X, FVisibleArea.Y};
      IterateLayout();
    }
    if (IsDraw3DAxes) DrawAxes();
  } catch (...) {
    finish();
    throw;
  }
  // Stands outside the try block, so an exception raised by the finishing steps themselves does
  // not run them a second time.
  finish();
}

// Tells whether Draw would leave nothing but one flat colour, and which one. Its conditions mirror
// the things Draw can add to an empty layout, so a new item drawn there needs a test here. White
// stands for no background painted.
bool TkvCADImage::DrawsBlank(TColor& AColor) const
{
  AColor = 0xFFFFFF;
  const TkvDXFLayout* layout = GetCurrentLayout();
  if (!layout) return true;
  if (!layout->GetIsEmpty() || FUsePlotSetting || (FShowPlotSetting && !IsIterator) || IsDraw3DAxes || OnAfterDraw)
    return false;
  // As Draw fills the background.
  if (!transparent() && FIsShowBackground && GetSelectionMode() != smMatrixOnly)
    AColor = IsCurLayoutShowPlot() ? 0xC0C0C0 : FBackgroundColor;
  return true;
}

void TkvCADImage::ClearMatricesForDraw()
{
  const TPoint area = FVisibleArea;
  // A draw starts with an unclipped matrix: no clip of an earlier draw's entity is left on it.
  if (FSelectionMatrix) FSelectionMatrix->Canvas().setClip(std::nullopt);
  // Containing two opposite corner pixels means containing the whole area; for 800 by 600 these
  // are (0, 0) and (799, 599).
  const bool whole = FDrawRect.contains(0, 0) && FDrawRect.contains(area.X - 1, area.Y - 1);
  bool snapFull = false;
  if (whole) {
    if (FSelectionMatrix) FSelectionMatrix->ClearFull();
    // A partial redraw clears only its own rectangle, so that entries outside it survive. An
    // overflowed selection matrix forces the full clear of both matrices even then.
    snapFull = true;
  } else if (FSelectionMatrix && FSelectionMatrix->IsOverflow()) {
    FSelectionMatrix->ClearFull();
    snapFull = true;
  } else if (FSelectionMatrix) {
    FSelectionMatrix->ClearRect(FDrawRect);
  }
  // At least one column and one row are kept for an empty area. The partial clear further down
  // passes right - 1 and bottom - 1, because FDrawRect's far edges lie outside it.
  const int cols = area.X > 0 ? area.X : 1, rows = area.Y > 0 ? area.Y : 1;
  if (FSnapMatrix->ColsCount() != cols || FSnapMatrix->RowsCount() != rows)
    FSnapMatrix->Resize(cols, rows);
  else if (snapFull)
    FSnapMatrix->Clear();
  else
    FSnapMatrix->ClearRect(TRect{FDrawRect.left, FDrawRect.top, FDrawRect.right - 1, FDrawRect.bottom - 1});
}

void TkvCADImage::IterateLayout()
{
  TkvDXFLayout* layout = GetCurrentLayout();
  if (!layout) return;
  const bool iterating = FIterating;
  // Puts the earlier value back even if the walk raises. A flag left on would keep CurDraw reading
  // the converter's record after the walk.
  const TScopeExit restore([this, iterating]() noexcept { FIterating = iterating; });
  FConverter->SetParams(&FDraw);
  FIterating = true;
  const TkvInsertWalkScope walk(DrawInsertVisits);
  layout->Iterate(FConverter, TkvCADEntityProc(&EntityProcOf, this), TkvCADEntityProc(&FinishEntityOf, this));
}

// A plain function the converter can call through a pointer; ASelf must be the picture that was
// passed when the procedure object was made, as IterateLayout and the pattern tiling do.
int TkvCADImage::EntityProcOf(void* ASelf, TkvDXFEntity* AEntity)
{
  return static_cast<TkvCADImage*>(ASelf)->EntityProc(AEntity);
}

int TkvCADImage::FinishEntityOf(void* ASelf, TkvDXFEntity* AEntity)
{
  return static_cast<TkvCADImage*>(ASelf)->FinishEntity(AEntity);
}

// ---------------------------------------------------------------------------------------------------------------
// The per-entity procedure.

void TkvCADImage::AddBoxPointOf(void* ASelf, const TFPoint& APoint)
{
  static_cast<TkvCADImage*>(ASelf)->AddBoxPoint(APoint);
}

// Grows the entity's pixel box by one transformed point. Only the first eight pixels are stored,
// while FIndex goes on counting and stops at the integer limit instead of overflowing.
void TkvCADImage::AddBoxPoint(const TFPoint& APoint)
{
  gfx::Point p;
  PixelOf(APoint, p);
  FIRect.left = std::min(FIRect.left, p.x);
  FIRect.top = std::min(FIRect.top, p.y);
  FIRect.right = std::max(FIRect.right, p.x);
  FIRect.bottom = std::max(FIRect.bottom, p.y);
  if (FIndex < 8) FIPoints[FIndex] = p;
  if (FIndex < std::numeric_limits<int>::max()) ++FIndex;
}

// Resolves the line type, rejects what cannot be seen, then sets colour and pen before DrawEntity
// runs. The result is DrawEntity's own, 1 where it opened an entity such as an insert; rejected
// and one-pixel entities give 0.
int TkvCADImage::EntityProc(TkvDXFEntity* AEntity)
{
  TkvCADIterate& draw = CurDraw();
  FEntityHandle = AEntity->GetHandle();
  FEntityLines = AEntity->GetLines();
  TkvLines* layerLines = nullptr;
  const TkvDXFEntity* lineType = AEntity->GetLineType();
  if (lineType && !IsLinkObject(lineType)) {
    const UnicodeString name = lineType->GetName();
    if (SameText(name, u"BYBLOCK")) {
      // BYBLOCK takes the line type of the current record, and BYLAYER that of the layer resolved
      // through the enclosing insert. The layer's pattern is remembered because a dashed one
      // cancels the ready box points below.
      FEntityLines = draw.LType;
    } else if (SameText(name, u"BYLAYER")) {
      if (TkvDXFLayer* layer = GetEntityRealLayer(AEntity, draw.Insert)) {
        FEntityLines = layer->GetLines();
        layerLines = FEntityLines;
      }
    }
  }
  // The shared solid pattern is only read (a solid pattern is never scaled).
  if (!FEntityLines) FEntityLines = const_cast<TkvLines*>(&DefaultSolidLines());
  if (IsIterator && ExpProgress) ExpProgress();

  const TkvSelectionMode savedMode = GetSelectionMode();
  FEntityMode = savedMode;
  const TScopeExit restoreMode([this, savedMode]() noexcept { SetSelectionMode(savedMode); });

  const TkvCADEntities kind = AEntity->GetEntType();
  // Viewports leave before the box and visibility tests: for them visibility decides only whether
  // the boundary shows, and DrawEntity runs either way.
  if (kind == ceViewport) {
    if (auto* viewport = EntityAs<TkvDXFViewport>(AEntity))
      viewport->SetVisibleBoundary(IsEntityVisible(AEntity, draw.Insert, false));
    draw.Color = GetEntityColor(AEntity, draw.Insert);
    SetColor(draw.Color, ctPen, false);
    SetPenWidth(1);
    CollectSnapPoints(AEntity);
    return DrawEntity(AEntity);
  }
  if (!IsEntityKindShown(AEntity)) return 0;

  FReady = false;
  const int start = IsIterator ? ExportBoxStart : CanvasBoxStart;
  FIRect = gfx::Rect{start, start, -start, -start};
  // Counts the reported points. With none, the box stays inverted and its width of -65534 would
  // pass the test for less than 1.5 pixels, so the shortcut below also asks for FIndex > 0.
  FIndex = 0;
  FReady = AEntity->GetBoxPoints(TFPointProc(&AddBoxPointOf, this), draw.Additional != 0);
  if (FReady && layerLines && !layerLines->IsSolid()) FReady = false;

  // The box's far edge one pixel on, short of the integer range (an entity with non-finite points reaches it).
  const auto past = [](int AValue) { return AValue < std::numeric_limits<int>::max() ? AValue + 1 : AValue; };
  const bool visible = IsPixelRectVisible(gfx::Rect{FIRect.left, FIRect.top, past(FIRect.right), past(FIRect.bottom)});
  // While converting, entities outside the rectangle go on, so that a recording holds them too;
  // the layer and visibility tests still apply to them.
  if (!visible && !FConverting) return 0;
  if (!IsEntityVisible(AEntity, draw.Insert, false)) return 0;

  // An entity of at most one pixel (one that reported its box) is that pixel.
  if (FIndex > 0 && FIRect.right - FIRect.left < 1.5 && FIRect.bottom - FIRect.top < 1.5 &&
      AEntity->IsOnePixelOptimisationValid() && (ExpPixel || !FCanvas || !FCanvas->penModeIsXor())) {
    draw.Color = GetEntityColor(AEntity, draw.Insert);
    if (draw.Color == clIndex7Code || FDrawMode == dmBlack) draw.Color = GetEffectiveDefaultColor();
    const gfx::Point pixel{FIRect.left, FIRect.top};
    // Neighbouring entities often collapse onto the same pixel. One that repeats the last pixel in
    // the last colour is not output again.
    if (pixel != FPixel || draw.Color != FPixelColor) {
      FPixelColor = draw.Color;
      OutPixel(AEntity, pixel, draw.Color);
      FPixel = pixel;
    }
    if (kind == cePoint) CollectSnapPoints(AEntity);
    return 0;
  }

  CollectSnapPoints(AEntity);
  TColor external = 0;
  // An external pen colour, when there is one, replaces both the entity's colour and its line
  // width.
  if (GetExternalPenColor(true, external)) {
    draw.Color = external;
    SetColor(external, ctPen, false);
    SetPenWidth(DrawExternlProps->Mode.LineWidth);
  } else {
    draw.Color = GetEntityColor(AEntity, draw.Insert);
    SetColor(draw.Color, ctPen, false);
    SetEntityPenWidth(AEntity);
  }
  return DrawEntity(AEntity);
}

bool TkvCADImage::IsEntityKindShown(TkvDXFEntity* AEntity) const
{
  switch (AEntity->GetEntType()) {
    case ceAttdef:
    case ceAttrib: return FConverter->HeadVarStruct().AttMode != attDisable;
    // In DXF the bits 1, 2, 4 and 8 each hide one edge of a 3D face. At 15 all four are hidden and
    // nothing is left to outline, while 7 still shows one edge.
    case ce3dFace: return (AEntity->GetFlags() & 15) != 15;
    default: return true;
  }
}

bool TkvCADImage::IsPixelRectVisible(const gfx::Rect& R) const
{
  if (FEntityMode == smMatrixOnly) return FSelectionMatrix && render::BoxesTouch(R, FDrawRect);
  if (!render::BoxesTouch(R, FDrawRect)) return false;
  // On the export path touching boxes are not enough once a clip region is in force: the entity's
  // box must share area with the region itself.
  if (IsIterator && FClipRgn && FSaveDC && !FSaveDC->empty()) return !(gfx::Region(R) & *FClipRgn).isEmpty();
  return true;
}

bool TkvCADImage::IsEntityVisible(TkvDXFEntity* AEntity, TkvDXFInsert* AInsert, bool ARecursive) const
{
  if (!AEntity->GetVisibility() || IsInvalidBox(AEntity->GetBox())) return false;
  const TkvDXFLayer* layer = GetEntityRealLayer(AEntity, AInsert);
  // An insert on a layer that is off still shows its children.
  const bool shown = !layer || layer->GetVisible() || (!ARecursive && AEntity->IsInsert());
  if (!shown) return false;
  if (layer && IsPlotting && !layer->GetIsPlotting()) return false;
  if (layer && (layer->GetFrozen() || layer->GetIsFrozenByViewPort())) return false;
  // Point display mode 1 is the DXF setting that draws nothing for a point. A point inside a
  // dimension also needs the dimension to be visible, tested with ARecursive so that the exception
  // for inserts on an off layer does not apply.
  if (AEntity->GetEntType() == cePoint) {
    if (FConverter->HeadVarStruct().PointDisplayMode == 1) return false;
    if (auto* dimension = dynamic_cast<TkvDXFDimension*>(AInsert))
      return IsEntityVisible(dimension, dimension->GetOwnerInsert(), true);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Axes, plot clip, pixel boxes, working lists, text outlines.

void TkvCADImage::DrawAxes()
{
  if (IsIterator || !FCanvas) return;
  double length = std::max(AbsWidth(), AbsHeight()) / 4;
  if (!(length > 0)) length = 1;
  SetPenWidth(2);
  gfx::Point c;
  PixelOf(FCenter, c);
  struct TAxis {
    TFPoint Direction;
    TColor Color;
    const char16_t* Label;
  };
  // Red sits in the low byte of a TColor, so 0x0000FF draws X in red and 0xFF0000 draws Z in blue.
  static constexpr TAxis axes[] = {{{1, 0, 0}, 0x0000FF, u"X"}, {{0, 1, 0}, 0x8CEB44, u"Y"}, {{0, 0, 1}, 0xFF0000, u"Z"}};
  for (const TAxis& axis : axes) {
    SetColor(axis.Color, ctPen, false);
    SetColor(axis.Color, ctFont, false);
    gfx::Point end;
    PixelOf(SumFPoints(FCenter, ScalePoint(axis.Direction, length)), end);
    FCanvas->moveTo(c.x, c.y);
    FCanvas->lineTo(end.x, end.y);
    FCanvas->textOut(end.x, end.y, axis.Label);
  }
  gfx::FontDesc font = FCanvas->font();
  font.setSize(6);
  FCanvas->setFont(font);
  SetColor(0xFFFF00, ctPen, false);
  FCanvas->ellipse(gfx::Rect{c.x - 1, c.y - 1, c.x + 1, c.y + 1});
}

// An empty result means that no plot clip applies. Otherwise the region is the sheet's area in
// pixels, one pixel larger on each side.
std::optional<gfx::Region> TkvCADImage::CreatePlotClipRegion()
{
  if (!FUsePlotSetting) return std::nullopt;
  const TkvDXFLayout* layout = GetCurrentLayout();
  const TkvDXFPlotSettings* settings = layout ? layout->GetPlotSettings() : nullptr;
  if (!settings) return std::nullopt;
  const TFRect area =
      settings->GetPlotType() == ptWindowSpecified ? settings->GetPlotPrintableArea() : settings->GetPlotMarginsArea();
  gfx::Rect r;
  BoxToPixelRect(area, r);
  return gfx::Region(gfx::Rect{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1});
}

// Takes all eight corners of the box through the matrix, because under a rotation two opposite
// corners no longer bound the others.
void TkvCADImage::BoxToPixelRect(const TFRect& ABox, gfx::Rect& R) const
{
  constexpr int big = std::numeric_limits<int>::max();
  R = gfx::Rect{big, big, -big, -big};
  for (const double x : {ABox.Left, ABox.Right})
    for (const double y : {ABox.Top, ABox.Bottom})
      for (const double z : {ABox.Z1, ABox.Z2}) {
        gfx::Point p;
        PixelOf(TFPoint{x, y, z}, p);
        R.left = std::min(R.left, p.x);
        R.top = std::min(R.top, p.y);
        R.right = std::max(R.right, p.x);
        R.bottom = std::max(R.bottom, p.y);
      }
}

void TkvCADImage::ResetWorkLists()
{
  constexpr std::size_t cut = 1000000;
  for (std::vector<gfx::Point>* list : {&FPoly, &FIntPoints}) {
    list->clear();
    // Clearing a vector keeps its memory. After an unusually large entity the storage is swapped
    // away and reserved again at a million points, so that one drawing does not hold it for good.
    if (list->capacity() > cut) {
      std::vector<gfx::Point>().swap(*list);
      list->reserve(cut);
    }
  }
  FDottedSingPts->Clear(false);
  if (FDottedSingPts->Capacity() > static_cast<int>(cut)) FDottedSingPts->SetCapacity(static_cast<int>(cut));
}

bool TkvCADImage::IsOneMorePixel() const { return AddOnePixel && FPenWidth <= 1 && !IsIterator; }

bool TkvCADImage::TextAsOutline(const TkvDXFText& AText, const TkvCADIterate& AParams) const
{
  // Mirrored text is drawn as outlines whatever its size and matrix; the remaining reasons are
  // tested after it.
  return AText.GetUpsideDown() || AText.GetBackward() || TextNeedsOutline(AText, AParams);
}

bool TkvCADImage::TextNeedsOutline(const TkvDXFText& AText, const TkvCADIterate& AParams) const
{
  if (AText.GetFont().Height() > 8192) return true;
  if (std::fabs(AText.GetScale() - 1) > 1e-6) return true;
  const double z = AText.GetPoint().Z + (AText.HasPoint1() ? AText.GetPoint1().Z : 0);
  if (z != 0) return true;
  return IsMatrixNotAxisAligned(AParams.Matrix, true);
}
