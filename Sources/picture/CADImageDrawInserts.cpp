// The drawing picture: entities drawn in two steps around their children (inserts and the insert-like kinds,
// dimensions, viewports), and the plot sheet under a layout.
//
// Viewports nest (a block may hold one): each keeps its own state on a stack from its begin routine to its end
// routine, and a state whose end never ran (a draw that raised) is released when the draw ends. A clip insert puts
// back the clips it found, so that it ends inside an enclosing viewport or clip insert with that one's clip.
#include <algorithm>
#include <limits>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvPlotSettings.h"
#include "document/DXFConvPolylines.h"
#include "document/DXFConvViewports.h"
#include "entities/DXFConvACIS.h"
#include "entities/DXFConvDimensions.h"
#include "foundation/kvFunctionGeometry.h"
#include "picture/CADImage.h"
#include "picture/CADImageRender.h"
#include "picture/kvSelection.h"

using render::TScopeExit;

// The helpers of this file's routines.
class TkvDrawInserts {
public:
  static gfx::Point Pixel(const TkvCADImage& APicture, const TFPoint& APoint)
  {
    const TPoint p = APicture.GetPoint(APoint);
    return {p.X, p.Y};
  }

  // A polyline with a clear brush (the viewport's boundary) on a canvas.
  static void ClearPolyline(gfx::Canvas& ACanvas, std::span<const gfx::Point> APoints)
  {
    const gfx::BrushDesc brush = ACanvas.brush();
    gfx::BrushDesc clear = brush;
    clear.style = gfx::bsClear;
    clear.bitmap.reset();
    ACanvas.setBrush(clear);
    ACanvas.polyline(APoints);
    ACanvas.setBrush(brush);
  }

  // The loops of a region boundary, XORed: each loop runs to the next child of kind ceEntity (a separator) or the
  // end; a line gives its two end pixels, a curve its points (reversed with flag 0x8).
  static gfx::Region RegionLoops(TkvCADImage& APicture, TkvDXFEntity* ARegion, bool AVisible, bool ASelection,
                                 bool ACanvas)
  {
    gfx::Region region;
    std::vector<gfx::Point>& loop = APicture.FPoly;
    const int count = ARegion->GetCount();
    const auto closeLoop = [&]() {
      if (loop.empty()) return;
      region ^= gfx::Region::FromPolygon(loop, gfx::fmAlternate);
      if (AVisible) {
        if (ASelection) ClearPolyline(APicture.FSelectionMatrix->Canvas(), loop);
        if (ACanvas) ClearPolyline(*APicture.FCanvas, loop);
      }
      loop.clear();
    };
    loop.clear();
    for (int i = 0; i < count; ++i) {
      TkvDXFEntity* child = ARegion->GetEntity(i);
      if (!child || child->GetEntType() == ceEntity) {
        closeLoop();
        continue;
      }
      if (child->GetEntType() == ceLine) {
        if (const auto* line = EntityAs<TkvDXFLine>(child)) {
          loop.push_back(Pixel(APicture, line->GetPoint()));
          loop.push_back(Pixel(APicture, line->GetPoint1()));
        }
      } else if (const auto* curve = EntityAs<TkvCADBasePolyline>(child)) {
        const TFPointList& points = curve->PolyPoints();
        const bool reversed = (curve->GetFlags() & 0x8) != 0;
        for (int k = 0; k < points.Count(); ++k)
          loop.push_back(Pixel(APicture, points.GetItem(reversed ? points.Count() - 1 - k : k)));
      }
    }
    closeLoop();
    return region;
  }

  // Whether the running walk can still draw the insert's block; when it cannot, the insert is drawn as its box (its
  // pixel box from the per-entity procedure, one pixel when that is all it covers) in its colour, and the walk's
  // budget counts as spent, so that every insert after it is drawn so too.
  static bool WithinBudget(TkvCADImage& APicture, TkvDXFEntity* AInsert, const TkvDXFBlock* ABlock)
  {
    if (TkvInsertWalkScope::Holds(InsertWalkVisits(ABlock))) return true;
    TkvInsertWalkScope::Spend(std::numeric_limits<int64_t>::max());
    const gfx::Rect& r = APicture.FIRect;
    if (APicture.FIndex > 0 && r.left <= r.right && r.top <= r.bottom) {
      if (r.left == r.right && r.top == r.bottom) {
        APicture.OutPixel(AInsert, {r.left, r.top}, APicture.CurDraw().Color);
      } else {
        const gfx::Point box[] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom},
                                  {r.left, r.top}};
        APicture.OutPolyline(AInsert, box);
      }
    }
    return false;
  }
};

// ---------------------------------------------------------------------------------------------------------------
// Inserts and dimensions.

bool TkvCADImage::BeginInsert(TkvDXFEntity* AInsert)
{
  auto* insert = dynamic_cast<TkvDXFInsert*>(AInsert);
  if (!insert || !insert->GetBlock()) return false;
  if (!TkvDrawInserts::WithinBudget(*this, AInsert, insert->GetBlock())) return false;
  if (insert == OnInsert) OnInsertMode = true;
  if (FSelectionMatrix && !IsIterator && !FSnapOnlyIterate) {
    SetSelectionElement(AInsert);
    FSelectionMatrix->Changed();
  }
  if (dynamic_cast<TkvCADClipInsert*>(insert)) {
    TkvInsertClipState state;
    state.Insert = AInsert;
    if (!IsIterator) {
      if (FCanvas) state.CanvasClip = FCanvas->clip();
      if (FSelectionMatrix) state.MatrixClip = FSelectionMatrix->Canvas().clip();
    }
    FInsertClips.push_back(std::move(state));
    ClipToEntityBox(AInsert);
  }
  return true;
}

void TkvCADImage::EndInsert(TkvDXFEntity* AInsert)
{
  if (AInsert == OnInsert) OnInsertMode = false;
  if (!dynamic_cast<TkvCADClipInsert*>(AInsert)) return;
  if (FInsertClips.empty() || FInsertClips.back().Insert != AInsert) return;
  TkvInsertClipState state = std::move(FInsertClips.back());
  FInsertClips.pop_back();
  if (IsIterator) {
    RestoreEntityDC(nullptr, 0);
    return;
  }
  if (IsSelectionMatrixActive()) {
    FSelectionMatrix->Canvas().setClip(state.MatrixClip);
    if (!CanvasDrawing()) FDrawRect = FSelectionMatrix->Canvas().clipBox();
  }
  if (!FSnapOnlyIterate && CanvasDrawing()) SelectCanvasClipRegion(state.CanvasClip);
}

bool TkvCADImage::BeginDimension(TkvDXFEntity* ADimension)
{
  const auto* dimension = dynamic_cast<TkvDXFInsert*>(ADimension);
  const bool result = FDimensionsVisible && dimension && dimension->GetBlock() &&
                      TkvDrawInserts::WithinBudget(*this, ADimension, dimension->GetBlock());
  if (result && FSelectionMatrix && !FSnapOnlyIterate) {
    SetSelectionElement(ADimension);
    FSelectionMatrix->Changed();
  }
  return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Viewports.

void TkvCADImage::DrawViewportEntity(TkvDXFEntity* AViewport)
{
  auto* viewport = EntityAs<TkvDXFViewport>(AViewport);
  if (!viewport || !viewport->IsDraw()) return;
  const bool sel = IsSelectionMatrixActive() && !FSnapOnlyIterate;
  const bool canvas = CanvasDrawing();
  TkvViewPortDrawState state;
  state.Viewport = AViewport;
  state.SavedDC = SaveEntityDC(AViewport);
  // Saving the device state saved the matrix's clip too on the canvas path.
  if (sel && (IsIterator || !FCanvas)) {
    FSelectionMatrix->SaveClipRGN();
    state.MatrixClipSaved = true;
  }
  if (!IsIterator && FCanvas) state.CanvasParams = {FCanvas->brush(), FCanvas->font(), FCanvas->pen()};
  FViewPortStates.push_back(std::move(state));

  const TFRect& rect = viewport->GetRect();
  const gfx::Point a = TkvDrawInserts::Pixel(*this, {rect.Left, rect.Top, 0});
  const gfx::Point b = TkvDrawInserts::Pixel(*this, {rect.Right, rect.Top, 0});
  const gfx::Point c = TkvDrawInserts::Pixel(*this, {rect.Right, rect.Bottom, 0});
  const gfx::Point d = TkvDrawInserts::Pixel(*this, {rect.Left, rect.Bottom, 0});
  FPoly.clear();
  if (sel && !IsIterator) SetSelectionElement(AViewport);

  const bool visible = viewport->GetVisibleBoundary();
  gfx::Region region;
  TkvDXFEntity* boundary = viewport->GetValidBoundary(FConverter);
  if (!boundary) {
    FPoly.assign({a, b, c, d, a});
    region = gfx::Region::FromPolygon(FPoly, gfx::fmAlternate);
    if (visible) {
      if (ExpPolyline)
        ExpPolyline(FPoly);
      else if (!IsIterator && canvas)
        TkvDrawInserts::ClearPolyline(*FCanvas, FPoly);
    }
  } else if (dynamic_cast<TkvDXFRegion*>(boundary)) {
    region = TkvDrawInserts::RegionLoops(*this, boundary, visible, sel, canvas);
  } else if (const auto* curve = EntityAs<TkvCADBasePolyline>(boundary)) {
    const TFPointList& points = curve->PolyPoints();
    for (int i = 0; i < points.Count(); ++i) FPoly.push_back(TkvDrawInserts::Pixel(*this, points.GetItem(i)));
    if (ExpPolyline) ExpPolyline(FPoly);
    region = gfx::Region::FromPolygon(FPoly, gfx::fmAlternate);
  }
  if (!FPoly.empty() && !ExpPolyline && sel) {
    TkvSelectionMatrix& matrix = *FSelectionMatrix;
    matrix.Changed();
    if (matrix.GetViewPortMode() == vmFill) {
      matrix.Brush().SetStyle(gfx::bsSolid);
      matrix.Changed();
      matrix.Canvas().polygon(FPoly);
      matrix.Brush().SetStyle(gfx::bsClear);
      matrix.Changed();
    } else {
      TkvDrawInserts::ClearPolyline(matrix.Canvas(), FPoly);
    }
  }
  ApplyClipRegion(AViewport, region);
}

void TkvCADImage::EndViewport(TkvDXFEntity* AViewport)
{
  const auto* viewport = EntityAs<TkvDXFViewport>(AViewport);
  if (!viewport || !viewport->IsDraw()) return;
  // The state of this viewport; states of viewports opened inside it and never ended go first.
  const auto it = std::find_if(FViewPortStates.rbegin(), FViewPortStates.rend(),
                               [&](const TkvViewPortDrawState& AState) { return AState.Viewport == AViewport; });
  if (it == FViewPortStates.rend()) return;
  const std::size_t index = static_cast<std::size_t>(FViewPortStates.rend() - it) - 1;
  while (FViewPortStates.size() > index + 1) {
    const TkvViewPortDrawState inner = std::move(FViewPortStates.back());
    FViewPortStates.pop_back();
    RestoreEntityDC(inner.Viewport, inner.SavedDC);
    if (inner.MatrixClipSaved && FSelectionMatrix) FSelectionMatrix->RestoreClipRGN();
  }
  const TkvViewPortDrawState state = std::move(FViewPortStates.back());
  FViewPortStates.pop_back();
  RestoreEntityDC(AViewport, state.SavedDC);
  if (!IsIterator && FCanvas) {
    SetColor(state.CanvasParams.Brush.color, ctBrush, false);
    SetColor(state.CanvasParams.Pen.color, ctPen, false);
    SetColor(state.CanvasParams.Font.color, ctFont, false);
  }
  SetPenWidth(1);
  if (state.MatrixClipSaved && FSelectionMatrix) FSelectionMatrix->RestoreClipRGN();
}

// ---------------------------------------------------------------------------------------------------------------
// The plot sheet.

void TkvCADImage::DrawPlotSheet()
{
  TkvDXFLayout* layout = GetCurrentLayout();
  if (!layout || !FCanvas) return;
  if (layout->GetIsModel() && !FShowPlotForModel) return;
  const TkvDXFPlotSettings* settings = layout->GetPlotSettings();
  if (!settings) return;
  gfx::Canvas& canvas = *FCanvas;
  const TScopeExit solidPen([this]() noexcept {
    if (!FCanvas) return;
    gfx::PenDesc pen = FCanvas->pen();
    pen.style = gfx::psSolid;
    FCanvas->setPen(pen);
  });
  const auto corners = [&](const TFRect& AArea) {
    const double x0 = std::min(AArea.Left, AArea.Right), x1 = std::max(AArea.Left, AArea.Right);
    const double y0 = std::min(AArea.Top, AArea.Bottom), y1 = std::max(AArea.Top, AArea.Bottom);
    const gfx::Point p0 = TkvDrawInserts::Pixel(*this, {x0, y0, 0});
    const gfx::Point p1 = TkvDrawInserts::Pixel(*this, {x1, y0, 0});
    const gfx::Point p2 = TkvDrawInserts::Pixel(*this, {x1, y1, 0});
    const gfx::Point p3 = TkvDrawInserts::Pixel(*this, {x0, y1, 0});
    return std::vector<gfx::Point>{p0, p1, p2, p3, p0};
  };
  const auto penStyle = [&](gfx::PenStyle AStyle) {
    gfx::PenDesc pen = canvas.pen();
    pen.style = AStyle;
    canvas.setPen(pen);
  };
  const auto fill = [&](const TFRect& AArea, TColor AColor, gfx::PenStyle AStyle) {
    SetColor(AColor, ctBrush, false);
    penStyle(AStyle);
    canvas.polygon(corners(AArea));
  };
  const TFRect paper = settings->GetPlotPaperArea();
  const TFRect window = settings->GetPlotFrameArea();
  const bool windowPlot = settings->GetPlotType() == ptWindowSpecified;
  fill(paper, FBackgroundColor, gfx::psSolid);
  if (windowPlot && FShowPlotFrame) {
    fill(window, FPlotWindowAreaColor, gfx::psClear);
    SetColor(0xA0A0A0, ctPen, false);
    penStyle(gfx::psDot);
    canvas.polyline(corners(window));
  }
  const auto strictlyInside = [](const TFRect& AInner, const TFRect& AOuter) {
    const double il = std::min(AInner.Left, AInner.Right), ir = std::max(AInner.Left, AInner.Right);
    const double ib = std::min(AInner.Top, AInner.Bottom), it = std::max(AInner.Top, AInner.Bottom);
    const double ol = std::min(AOuter.Left, AOuter.Right), orr = std::max(AOuter.Left, AOuter.Right);
    const double ob = std::min(AOuter.Top, AOuter.Bottom), ot = std::max(AOuter.Top, AOuter.Bottom);
    return il > ol && ir < orr && ib > ob && it < ot;
  };
  if (windowPlot && strictlyInside(paper, window)) fill(paper, FBackgroundColor, gfx::psSolid);
  if (FShowPlotMargins) {
    gfx::BrushDesc brush = canvas.brush();
    brush.style = gfx::bsClear;
    brush.bitmap.reset();
    canvas.setBrush(brush);
    SetColor(FBackgroundColor == 0 ? 0xFFFFFF : 0, ctPen, false);
    penStyle(gfx::psDash);
    canvas.polyline(corners(settings->GetPlotMarginsArea()));
  }
}
