// The drawing picture: the primitive output layer. Every drawing routine puts its output through these operations.
// A geometry primitive goes to its export callback when that is assigned, and nowhere else; otherwise it is drawn on
// the selection matrix (when active, with the entity registered as the current element) and on the canvas (when
// canvas drawing is on). While the snap points alone are collected, nothing is drawn anywhere.
//
// The export path (IsIterator, around DrawRectInt) draws on no canvas: a primitive without its callback goes nowhere
// there.
#include <cfloat>
#include <cmath>

#include "document/DXFConvGeometry.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionGraphics.h"
#include "picture/CADImage.h"
#include "picture/CADImageRender.h"
#include "picture/kvSelection.h"
#include "text/TTF.h"

using render::TScopeExit;

namespace {

// Polylines whose point list holds more than this many integers go out part by part.
constexpr std::size_t PolyPolylinePartLimit = 3999;

// Each part of a poly-polyline as its own polyline; parts that run past the points are left out.
void PolylinesByParts(gfx::Canvas& ACanvas, std::span<const gfx::Point> APoints, std::span<const int> ACounts)
{
  // Counts are taken in order and drawing stops at the first bad one, so the parts after it are
  // dropped too. With 10 points and counts 4, 4, 4 two polylines go out; the third wants 4 where
  // 10 - 8 = 2 are left. As offset never passes APoints.size(), the unsigned subtraction cannot
  // wrap.
  std::size_t offset = 0;
  for (const int count : ACounts) {
    if (count < 0 || static_cast<std::size_t>(count) > APoints.size() - offset) return;
    ACanvas.polyline(APoints.subspan(offset, static_cast<std::size_t>(count)));
    offset += static_cast<std::size_t>(count);
  }
}

// The dash-dot styles fall together into the plain dash, and a value not listed here is drawn
// solid.
gfx::PenStyle CanvasPenStyle(int AValue)
{
  switch (AValue) {
    case psDash:
    case psDashDot:
    case psDashDotDot: return gfx::psDash;
    case psDot: return gfx::psDot;
    case psClear: return gfx::psClear;
    default: return gfx::psSolid;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Destinations.

bool TkvCADImage::CanvasDrawing() const { return FCanvas && !FSnapOnlyIterate && GetSelectionMode() != smMatrixOnly; }

// Gives the matrix ready for output of AEntity, or null when nothing may go there. The entity is
// registered as the selection element here, so call this right before drawing and do not keep the
// pointer for the output of another entity.
TkvSelectionMatrix* TkvCADImage::MatrixFor(TkvDXFEntity* AEntity)
{
  if (FSnapOnlyIterate || !IsSelectionMatrixActive()) return nullptr;
  SetSelectionElement(AEntity);
  FSelectionMatrix->Changed();
  return FSelectionMatrix.get();
}

// ---------------------------------------------------------------------------------------------------------------
// Geometry.

void TkvCADImage::OutPolyline(TkvDXFEntity* AEntity, std::span<const gfx::Point> APoints)
{
  // Tested before the callback, so collecting snap points exports nothing either. The other Out
  // operations keep the same order.
  if (FSnapOnlyIterate) return;
  if (ExpPolyline) {
    ExpPolyline(APoints);
    return;
  }
  // The two destinations are independent: one call may draw on both, on one or on neither. In
  // smMatrixOnly mode CanvasDrawing() is false and the matrix alone gets the line.
  if (TkvSelectionMatrix* matrix = MatrixFor(AEntity)) matrix->Canvas().polyline(APoints);
  if (CanvasDrawing()) FCanvas->polyline(APoints);
}

void TkvCADImage::OutPolygon(TkvDXFEntity* AEntity, std::span<const gfx::Point> APoints)
{
  if (FSnapOnlyIterate) return;
  if (ExpPolygon) {
    ExpPolygon(APoints);
    return;
  }
  if (TkvSelectionMatrix* matrix = MatrixFor(AEntity)) {
    // The brush is solid only for this polygon, so that its inside is marked as well as its edge,
    // and it is set back to clear afterwards for the shapes that follow. Changed() is called again
    // because the style was altered after the call in MatrixFor.
    matrix->Brush().SetStyle(gfx::bsSolid);
    matrix->Changed();
    matrix->Canvas().polygon(APoints);
    matrix->Brush().SetStyle(gfx::bsClear);
  }
  if (CanvasDrawing()) FCanvas->polygon(APoints);
}

void TkvCADImage::OutPolyPolyline(TkvDXFEntity* AEntity, std::span<const gfx::Point> APoints, bool AToMatrix,
                                  std::span<const int> ACounts)
{
  if (FSnapOnlyIterate) return;
  if (ExpPolyPolyline) {
    ExpPolyPolyline(APoints, ACounts);
    return;
  }
  // A point is two integers, hence the doubling: 1999 points count as 3998 and go out in one call,
  // 2000 count as 4000 and are split.
  const bool byParts = APoints.size() * 2 > PolyPolylinePartLimit;
  const auto drawOn = [&](gfx::Canvas& ACanvas) {
    if (byParts)
      PolylinesByParts(ACanvas, APoints, ACounts);
    else
      ACanvas.polyPolyline(APoints, ACounts);
  };
  // AToMatrix holds back the selection matrix only; the canvas and the export callback get the
  // lines whatever its value.
  if (AToMatrix)
    if (TkvSelectionMatrix* matrix = MatrixFor(AEntity)) drawOn(matrix->Canvas());
  if (CanvasDrawing()) drawOn(*FCanvas);
}

void TkvCADImage::OutPolyPolygon(TkvDXFEntity* AEntity, std::span<const gfx::Point> APoints,
                                 std::span<const int> ACounts)
{
  if (FSnapOnlyIterate) return;
  if (ExpPolyPolygon) {
    ExpPolyPolygon(APoints, ACounts);
    return;
  }
  if (TkvSelectionMatrix* matrix = MatrixFor(AEntity)) {
    matrix->Pen().SetWidth(0);
    matrix->Brush().SetStyle(gfx::bsSolid);
    matrix->Changed();
    matrix->Canvas().polyPolygon(APoints, ACounts);
    matrix->Brush().SetStyle(gfx::bsClear);
  }
  if (CanvasDrawing()) {
    // The width is not put back: FPenWidth and the canvas pen stay at 1 until the next
    // SetPenWidth.
    SetPenWidth(1);
    FCanvas->polyPolygon(APoints, ACounts);
  }
}

void TkvCADImage::OutArc(TkvDXFEntity* AEntity, int AX1, int AY1, int AX2, int AY2, int AX3, int AY3, int AX4,
                         int AY4)
{
  if (FSnapOnlyIterate) return;
  if (ExpArc) {
    ExpArc(AX1, AY1, AX2, AY2, AX3, AY3, AX4, AY4);
    return;
  }
  const gfx::Rect box{AX1, AY1, AX2, AY2};
  if (TkvSelectionMatrix* matrix = MatrixFor(AEntity)) matrix->Canvas().arc(box, {AX3, AY3}, {AX4, AY4});
  if (CanvasDrawing()) FCanvas->arc(box, {AX3, AY3}, {AX4, AY4});
}

void TkvCADImage::OutPixel(TkvDXFEntity* AEntity, gfx::Point APoint, TColor AColor)
{
  if (FSnapOnlyIterate) return;
  // Resolved before the callback is tried, so an exporter receives a real colour and not the code
  // for the default one.
  if (AColor == clIndex7Code) AColor = GetEffectiveDefaultColor();
  if (ExpPixel) {
    ExpPixel(APoint, AColor);
    return;
  }
  // AColor plays no part on the matrix: the pixel takes the colour of the matrix pen, which is
  // read after MatrixFor has registered the entity.
  if (TkvSelectionMatrix* matrix = MatrixFor(AEntity))
    matrix->Canvas().setPixel(APoint.x, APoint.y, matrix->Pen().GetColor());
  if (!CanvasDrawing()) return;
  if (IsPlotting) {
    // A pixel as a line, so that it takes the pen's width.
    gfx::PenDesc pen = FCanvas->pen();
    pen.color = AColor;
    FCanvas->setPen(pen);
    // SetColor skips a pen colour equal to FColorPen, so the field has to follow each direct
    // change of the canvas pen. Left behind, it would make a later SetColor return early with the
    // wrong colour on the canvas.
    FColorPen = AColor;
    FCanvas->moveTo(APoint.x, APoint.y);
    FCanvas->lineTo(APoint.x, APoint.y + 1);
  } else {
    FCanvas->setPixel(APoint.x, APoint.y, AColor);
  }
}

void TkvCADImage::OutText(TkvTextType ATextType, int AX, int AY, unsigned AOptions, const gfx::Rect* ARect,
                          std::u16string_view AText, std::span<const int> ADx)
{
  if (FSnapOnlyIterate) return;
  if (ExpText) {
    ExpText(ATextType, AX, AY, AOptions, ARect, AText, std::string_view(), ADx);
    return;
  }
  // Text is not drawn on the selection matrix here. On the canvas only the two types below give
  // output; other types pass without effect.
  if (!CanvasDrawing()) return;
  // The canvas font keeps its escapement: a text turned by its font comes out turned.
  if (ATextType == ttTextOutW)
    FCanvas->textOut(AX, AY, AText);
  else if (ATextType == ttExtTextOutW)
    FCanvas->extTextOut(AX, AY, AOptions, ARect, AText, ADx);
}

void TkvCADImage::OutGlyphText(TmvFontStyles AFontStyles, TkvTextGlyph& AGlyph, const TFMatrix& AMatrix,
                               const UnicodeString& AWideText, const AnsiString& AText)
{
  OutGlyphText(AFontStyles, AGlyph, AMatrix, AWideText, AText, AGlyph.FillText());
}

void TkvCADImage::OutGlyphText(TmvFontStyles AFontStyles, TkvTextGlyph& AGlyph, const TFMatrix& AMatrix,
                               const UnicodeString& AWideText, const AnsiString& AText, bool AFill)
{
  if (FSnapOnlyIterate) return;
  // An exporter gets the text as outlines, not as characters, so with neither of the two callbacks
  // there is no use in building them.
  if (IsIterator) {
    if (!ExpPolyPolygon && !ExpPolyPolyline) return;
    TFPoint epsilon;
    GetDrawingLength(epsilon.X, epsilon.Y, true, 1.5);
    epsilon.Z = epsilon.X;
    TkvTTFPolylines outlines;
    AGlyph.GetPolyPolylineW(AText, AWideText, &epsilon, outlines, &AMatrix, AFontStyles);
    // FPoly and FCounts are work buffers shared with other methods (CreatePolylineRegion clears
    // FPoly too). The callback must use the spans before it returns, as the next user overwrites
    // them.
    FPoly.clear();
    FCounts.clear();
    for (const auto& outline : outlines) {
      // A null outline adds neither points nor a count, which keeps the sum of FCounts equal to
      // the size of FPoly.
      if (!outline) continue;
      for (int i = 0; i < outline->Count(); ++i) {
        const TFPoint p = outline->GetItem(i);
        FPoly.push_back({render::RoundInt(p.X), render::RoundInt(p.Y)});
      }
      FCounts.push_back(outline->Count());
    }
    // Filled text falls back to outlines when only the polyline callback is assigned. Text that is
    // not filled never goes to the polygon callback, so with that one alone it gives nothing.
    if (AFill && ExpPolyPolygon)
      ExpPolyPolygon(FPoly, FCounts);
    else if (ExpPolyPolyline)
      ExpPolyPolyline(FPoly, FCounts);
    return;
  }
  if (!CanvasDrawing()) return;
  const TColor brush = FColorBrush;
  // Pen and brush both take the font colour, so the edge and the inside of the glyphs come out
  // alike. External colours are kept out by the false argument.
  SetPenWidth(0);
  SetColor(FColorFont, ctPen, false);
  SetColor(FColorFont, ctBrush, false);
  AGlyph.DrawTextExtW(*FCanvas, AFontStyles, AMatrix, AWideText, AText, AFill);
  SetColor(brush, ctBrushClear, false);
}

void TkvCADImage::OutFillRegion(TkvDXFEntity* AEntity, const gfx::Region& ARegion)
{
  if (FSnapOnlyIterate) return;
  if (IsIterator && ExpFillRgn) {
    const std::vector<gfx::Rect> rects = ARegion.rects();
    ExpFillRgn(rects);
    return;
  }
  if (TkvSelectionMatrix* matrix = MatrixFor(AEntity)) {
    matrix->Brush().SetStyle(gfx::bsSolid);
    gfx::BrushDesc brush;
    brush.color = matrix->Brush().GetColor();
    brush.style = gfx::bsSolid;
    matrix->Canvas().fillRegion(ARegion, brush);
    matrix->Brush().SetStyle(gfx::bsClear);
  }
  if (CanvasDrawing()) FCanvas->fillRegion(ARegion, FCanvas->brush());
}

void TkvCADImage::OutImage(const gfx::Graphic& AGraphic)
{
  if (FSnapOnlyIterate) return;
  if (IsIterator) {
    // The target rectangle is FIRect, not a parameter, so the caller has to set it before this
    // call.
    if (ExpImage) ExpImage(FIRect, AGraphic);
    return;
  }
  if (CanvasDrawing()) FCanvas->drawGraphic(FIRect, AGraphic);
}

void TkvCADImage::DrawSolidOutline(TkvDXFEntity* AEntity, std::span<const gfx::Point> APoints, bool AThick,
                                   int ALiftedLast, std::span<const gfx::Point> ALifted, int ALast)
{
  // ALast and ALiftedLast are indexes of the last point, not counts. ALiftedLast of -1 suppresses
  // the whole outline, the flat one included.
  if (FSnapOnlyIterate || ALiftedLast == -1) return;
  // Index to length, held within the span: ALast 3 gives 4 points, -1 gives none, and 9 over a
  // span of 6 gives 6.
  const std::span<const gfx::Point> base = APoints.first(std::min<std::size_t>(std::max(ALast + 1, 0), APoints.size()));
  const std::span<const gfx::Point> lifted =
      ALifted.first(std::min<std::size_t>(std::max(ALiftedLast + 1, 0), ALifted.size()));
  const auto drawOn = [&](gfx::Canvas& ACanvas) {
    // A flat outline is one closed polygon. A thick one is a wire frame: the base, the lifted copy
    // and an edge between each pair of points, so 4 base and 4 lifted points make 2 + 4 = 6
    // polylines. Where the lists differ in length, the shorter one sets the number of edges.
    if (!AThick) {
      ACanvas.polygon(base);
      return;
    }
    ACanvas.polyline(base);
    ACanvas.polyline(lifted);
    for (std::size_t i = 0; i < lifted.size() && i < base.size(); ++i) {
      const gfx::Point edge[2] = {base[i], lifted[i]};
      ACanvas.polyline(edge);
    }
  };
  // The same shapes as in drawOn, sent to the callbacks instead of a canvas. A change to one has
  // to be made in the other, or the export will differ from the screen.
  if (IsIterator) {
    if (!AThick) {
      if (ExpPolygon) ExpPolygon(base);
      return;
    }
    if (!ExpPolyline) return;
    ExpPolyline(base);
    ExpPolyline(lifted);
    for (std::size_t i = 0; i < lifted.size() && i < base.size(); ++i) {
      const gfx::Point edge[2] = {base[i], lifted[i]};
      ExpPolyline(edge);
    }
    return;
  }
  if (TkvSelectionMatrix* matrix = MatrixFor(AEntity)) {
    matrix->Pen().SetWidth(0);
    matrix->Brush().SetStyle(gfx::bsSolid);
    matrix->Changed();
    drawOn(matrix->Canvas());
    matrix->Brush().SetStyle(gfx::bsClear);
  }
  if (CanvasDrawing()) drawOn(*FCanvas);
}

void TkvCADImage::DrawQuads(TkvDXFEntity* AEntity, std::span<const gfx::Point> AList, bool AThick)
{
  // Points left over after the last full group of four are ignored: 10 points are 2
  // quadrilaterals.
  const std::size_t quads = AList.size() / 4;
  if (!AThick) {
    for (std::size_t i = 0; i < quads; ++i) OutPolygon(AEntity, AList.subspan(i * 4, 4));
    return;
  }
  // The first half holds the quadrilaterals, the second their lifted copies.
  const std::size_t first = quads - quads / 2;
  // The span below points into F2Counts, so the list must be long enough before the span is taken.
  // Its five counts split the 10 points of edges into five lines of two points.
  EnsureTwoCounts(5);
  const std::span<const int> twos(F2Counts.data(), 5);
  for (std::size_t i = 0; i < first; ++i) {
    const gfx::Point* q = &AList[i * 4];
    const gfx::Point closed[5] = {q[0], q[1], q[2], q[3], q[0]};
    OutPolyline(AEntity, closed);
    if (first + i >= quads) continue;
    const gfx::Point* l = &AList[(first + i) * 4];
    const gfx::Point lifted[5] = {l[0], l[1], l[2], l[3], l[0]};
    OutPolyline(AEntity, lifted);
    const gfx::Point edges[10] = {q[0], l[0], q[1], l[1], q[2], l[2], q[3], l[3], q[0], l[0]};
    OutPolyPolyline(AEntity, edges, true, twos);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// State.

void TkvCADImage::SetColor(TColor AColor, TkvColorType AKind, bool AUseExternal)
{
  // An external colour, when allowed and present, wins over AColor for whichever kind is being
  // set.
  TColor value = 0;
  if (!(AUseExternal && GetExternalPenColor(true, value))) value = AColor == clIndex7Code ? GetEffectiveDefaultColor() : AColor;
  // With the callback assigned the recorded colours stay as they were, and a repeated colour is
  // passed on again instead of being skipped.
  if (ExpSetColor) {
    ExpSetColor(value, AKind);
    return;
  }
  switch (AKind) {
    case ctPen:
      if (value == FColorPen) return;
      FColorPen = value;
      if (FCanvas) {
        gfx::PenDesc pen = FCanvas->pen();
        pen.color = value;
        FCanvas->setPen(pen);
      }
      return;
    case ctBrush:
      // Comparing with FColorBrush alone is not enough: ctBrushClear may leave the same colour
      // recorded on a clear brush. Such a brush has to go on to the code below, which makes it
      // solid again.
      if (value == FColorBrush && FCanvas && !FCanvas->brush().isClear() && FCanvas->brush().color == value) return;
      FColorBrush = value;
      if (FCanvas) {
        gfx::BrushDesc brush = FCanvas->brush();
        brush.color = value;
        if (brush.style == gfx::bsClear) brush.style = gfx::bsSolid;
        FCanvas->setBrush(brush);
      }
      return;
    case ctFont:
      if (value == FColorFont) return;
      FColorFont = value;
      if (FCanvas) {
        gfx::FontDesc font = FCanvas->font();
        font.color = value;
        FCanvas->setFont(font);
      }
      return;
    // The canvas takes the effective background colour here; the colour passed in reaches only the
    // export callback.
    case ctBrushClear: {
      const TColor background = GetEffectiveBackgroundColor();
      if (!FCanvas) {
        FColorBrush = background;
        return;
      }
      gfx::BrushDesc brush = FCanvas->brush();
      if (background != FColorBrush) {
        FColorBrush = background;
        brush.color = background;
      }
      // With DrawExternlProps set, the brush keeps its style and bitmap and only its colour may
      // change.
      if (!DrawExternlProps) {
        brush.style = gfx::bsClear;
        brush.bitmap.reset();
      }
      FCanvas->setBrush(brush);
      return;
    }
  }
}

void TkvCADImage::SetFont(const gfx::FontDesc& AFont)
{
  if (ExpSetFont)
    ExpSetFont(AFont);
  else if (FCanvas)
    FCanvas->setFont(AFont);
  // Recorded even when the callback took the font, since OutGlyphText draws with FColorFont.
  FColorFont = AFont.color;
}

void TkvCADImage::SetStyle(int AValue, TkvColorType AKind)
{
  if (ExpSetStyle) {
    ExpSetStyle(AValue, AKind);
    return;
  }
  // Handled before the canvas test because SetColor also has work to do without a canvas: it
  // records the background as the brush colour.
  if (AKind == ctBrushClear) {
    SetColor(FColorBrush, ctBrushClear, true);
    return;
  }
  if (!FCanvas) return;
  switch (AKind) {
    case ctPen: {
      gfx::PenDesc pen = FCanvas->pen();
      pen.style = CanvasPenStyle(AValue);
      FCanvas->setPen(pen);
      break;
    }
    case ctBrush: {
      gfx::BrushDesc brush = FCanvas->brush();
      // A value outside the canvas styles leaves the brush style as it is.
      if (AValue >= gfx::bsSolid && AValue <= gfx::bsDiagCross) brush.style = static_cast<gfx::BrushStyle>(AValue);
      FCanvas->setBrush(brush);
      break;
    }
    case ctFont: {
      // The style bits: bold 1, italic 2, underline 4, strike-out 8.
      gfx::FontDesc font = FCanvas->font();
      font.bold = (AValue & 1) != 0;
      font.italic = (AValue & 2) != 0;
      font.underline = (AValue & 4) != 0;
      font.strikeOut = (AValue & 8) != 0;
      FCanvas->setFont(font);
      break;
    }
    case ctBrushClear: break;
  }
}

void TkvCADImage::SetPenWidth(double AWidth)
{
  // The exporter gets the exact width at each call, while the canvas gets whole pixels rounded up:
  // 0.2 becomes 1, 2.3 becomes 3 and 0 stays 0.
  if (ExpSetPenWidth) ExpSetPenWidth(AWidth);
  const int width = render::CeilInt(AWidth);
  if (width == FPenWidth) return;
  FPenWidth = width;
  if (!ExpSetPenWidth && FCanvas) {
    gfx::PenDesc pen = FCanvas->pen();
    pen.width = width;
    FCanvas->setPen(pen);
  }
}

void TkvCADImage::SetGeometricPen(uint32_t AStyle)
{
  AStyle |= PS_GEOMETRIC;
  if (ExpSetPenGeometric) {
    ExpSetPenGeometric(AStyle);
    return;
  }
  // The pen is built anew from the recorded colour and width, so SetColor and SetPenWidth have to
  // come first.
  if (FCanvas) FCanvas->setPen(gfx::GeometricPen(FColorPen, FPenWidth, AStyle));
}

void TkvCADImage::SetGeometricPenStyle(uint32_t AStyle, float AMiterLimit)
{
  SetGeometricPen(AStyle);
  // The mask picks the join bits out of the style. The limit matters for mitred joins only, and it
  // is set after SetGeometricPen because that call replaces the whole pen.
  if ((AStyle & 0xF000) != gfx::PS_JOIN_MITER) return;
  if (ExpSetPenMiterLimit) {
    ExpSetPenMiterLimit(AMiterLimit);
  } else if (FCanvas) {
    gfx::PenDesc pen = FCanvas->pen();
    pen.miterLimit = AMiterLimit;
    FCanvas->setPen(pen);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Clipping.

int TkvCADImage::SaveEntityDC(TkvDXFEntity* AEntity)
{
  // Export saves a state only when both callbacks are assigned, so a save can't go out without its
  // restore. The clip region is pushed alongside, and the 0 returned has no meaning there.
  if (IsIterator) {
    if (ExpSaveDC && ExpRestoreDC) {
      if (FSaveDC) FSaveDC->push_back(FClipRgn);
      ExpSaveDC();
    }
    return 0;
  }
  if (!AEntity || !FCanvas) return 0;
  // The selection matrix's clip follows the canvas's around an entity.
  if (FSelectionMatrix) FSelectionMatrix->SaveClipRGN();
  // Hand this value to RestoreEntityDC with the same entity; for a null entity nothing is saved or
  // restored on the canvas.
  return FCanvas->save();
}

void TkvCADImage::RestoreEntityDC(TkvDXFEntity* AEntity, int ASaved)
{
  if (IsIterator) {
    if (ExpSaveDC && ExpRestoreDC) {
      if (FSaveDC && !FSaveDC->empty()) {
        FClipRgn = std::move(FSaveDC->back());
        FSaveDC->pop_back();
      }
      ExpRestoreDC();
    }
    return;
  }
  if (AEntity && FCanvas) {
    FCanvas->restore(ASaved);
    // FDrawRect follows the clip box, so it must be read again once the wider clip is back.
    FDrawRect = FCanvas->clipBox();
    if (FSelectionMatrix) FSelectionMatrix->RestoreClipRGN();
  }
}

bool TkvCADImage::ApplyClipRegion(TkvDXFEntity* AEntity, const gfx::Region& ARegion)
{
  if (IsIterator) {
    if (!ExpClipRgn) return true;
    // FClipRgn gathers the intersection of the regions, but the callback gets the rectangles of
    // the new region alone. The result is false only for the first region of an export that has
    // ExpClipRgn; in the other cases it is true.
    const bool first = !FClipRgn;
    if (first)
      FClipRgn = ARegion;
    else
      *FClipRgn &= ARegion;
    const std::vector<gfx::Rect> rects = ARegion.rects();
    ExpClipRgn(rects);
    return !first;
  }
  if (AEntity) SelectClipRegion(AEntity, ARegion, true);
  return true;
}

std::optional<gfx::Region> TkvCADImage::SelectClipRegion(TkvDXFEntity*, gfx::Region ARegion, bool ADiscard)
{
  std::optional<gfx::Region> previous;
  if (FCanvas) {
    // The region is moved to device position before it is intersected with the clip the canvas
    // already has. A new clip can therefore only narrow the old one.
    OffsetRegionToDevice(*FCanvas, ARegion);
    if (FCanvas->clip()) {
      previous = *FCanvas->clip();
      ARegion &= *previous;
    }
  }
  if (CanvasDrawing()) SelectCanvasClipRegion(ARegion);
  if (IsSelectionMatrixActive()) {
    FSelectionMatrix->Canvas().setClip(ARegion);
    // When the canvas is drawn on, SelectCanvasClipRegion has already set FDrawRect; the matrix
    // supplies it only when it is the sole destination.
    if (!CanvasDrawing()) FDrawRect = FSelectionMatrix->Canvas().clipBox();
  }
  if (ADiscard) return std::nullopt;
  return previous;
}

void TkvCADImage::SelectCanvasClipRegion(const std::optional<gfx::Region>& ARegion)
{
  // An empty optional is accepted, so the previous clip returned by SelectClipRegion can be handed
  // back as it is, even when there was none.
  if (!FCanvas) return;
  FCanvas->setClip(ARegion);
  FDrawRect = FCanvas->clipBox();
}

void TkvCADImage::ClipToEntityBox(TkvDXFEntity* AEntity)
{
  TkvCADIterate& draw = CurDraw();
  CalcArcAxesParams(draw);
  // With a null entity this saves in export only. It stands before the early returns, so the state
  // is pushed even if no clip follows.
  SaveEntityDC(nullptr);
  if (draw.XScale == 0 || draw.YScale == 0) return;
  if (!IsSelectionMatrixActive() && !CanvasDrawing() && !IsIterator) return;
  const TFRect box = AEntity->GetBox();
  if (IsInvalidBox(box)) return;
  struct TCorner {
    double X, Y, DX, DY;
  };
  // DX and DY point away from the box at each corner; Top is the larger Y in drawing coordinates.
  const TCorner corners[4] = {{box.Left, box.Top, -1, 1},
                              {box.Right, box.Top, 1, 1},
                              {box.Right, box.Bottom, 1, -1},
                              {box.Left, box.Bottom, -1, -1}};
  gfx::Point pixels[4];
  for (int i = 0; i < 4; ++i) {
    const TCorner& c = corners[i];
    gfx::Point corner, moved;
    PixelOf(TFPoint{c.X, c.Y, box.Z1}, corner);
    // The offset doubles until the pixel moves in both directions (a bounded number of times).
    double offset = 1;
    // Only the direction of the move is used, to push the corner one pixel outward. At 0.1 pixel
    // per unit offsets of 1, 2, 4 and 8 may not reach another pixel, while 16 does. If the corner
    // is at (100, 50) and the moved point at (98, 48), the result is (99, 49). A coordinate that
    // has not moved when the loop ends stays where it is.
    for (int step = 0; step < 64; ++step, offset *= 2) {
      PixelOf(TFPoint{c.X + c.DX * offset, c.Y + c.DY * offset, box.Z1}, moved);
      if (moved.x != corner.x && moved.y != corner.y) break;
    }
    const int sx = moved.x > corner.x ? 1 : moved.x < corner.x ? -1 : 0;
    const int sy = moved.y > corner.y ? 1 : moved.y < corner.y ? -1 : 0;
    pixels[i] = {corner.x + sx, corner.y + sy};
  }
  ApplyClipRegion(AEntity, gfx::Region::FromPolygon(pixels, gfx::fmWinding));
}

gfx::Region TkvCADImage::CreatePolylineRegion(const TFPointList& APoints)
{
  // Overwrites the shared FPoly, so points gathered there earlier are lost.
  FPoly.clear();
  for (int i = 0; i < APoints.Count(); ++i) {
    gfx::Point p;
    PixelOf(APoints.GetItem(i), p);
    FPoly.push_back(p);
  }
  return gfx::Region::FromPolygon(FPoly, gfx::fmWinding);
}

void TkvCADImage::AppendIntPoint(std::vector<gfx::Point>* AList, const gfx::Point& APoint)
{
  if (AList) AList->push_back(APoint);
}

void TkvCADImage::AddF2DPointsToPoly(const TF2DPointList& APoints)
{
  // Appends without clearing, so several lists can be joined; the caller empties FPoly before the
  // first.
  for (int i = 0; i < APoints.Count(); ++i) {
    const TF2DPoint p = APoints.GetItem(i);
    gfx::Point pixel;
    PixelOf(TFPoint{p.X, p.Y, 0}, pixel);
    FPoly.push_back(pixel);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The export frame.

void TkvCADImage::DrawRectInt(const gfx::Rect& ARect, double APrecision)
{
  if (!GetCurrentLayout()) return;
  const gfx::Rect r = FitRect(ARect);
  try {
    FitDrawMatrix(r.left, r.top, r.right, r.bottom);
  } catch (const std::exception&) {
    return;
  }
  FDrawRect = ARect;
  // A precision of -1 keeps the matrix fitted above, and output is in the pixels of the rectangle.
  // Another value replaces that matrix by the identity, so coordinates are no longer fitted to
  // ARect, and FDrawRect is opened to nearly the whole integer range to match. This has to precede
  // SetParams, which is given FDraw.
  if (APrecision != -1) {
    Precision = APrecision;
    SetDrawMatrix(IdentityMatrix);
    FDrawRect = gfx::Rect{-2147483647, -2147483647, 2147483647, 2147483647};
  }
  FConverter->SetAutoInsert(false);
  FConverter->SetParams(&FDraw);
  // No real point has these coordinates, so the first snap point cannot pass for a repeat of the
  // last.
  FSnapLastPoint.X = FSnapLastPoint.Y = DBL_MAX;
  GetDrawingLength(FDxyz.X, FDxyz.Y, true, 1);

  // With FCanvas null the primitives and state setters have no canvas to touch. The scope exit
  // puts it back and drops the clip stack, also when the iteration throws.
  gfx::Canvas* canvas = FCanvas;
  FCanvas = nullptr;
  const TScopeExit finish([this, canvas]() noexcept {
    ReleaseDrawStates();
    FZRotate = 0;
    FSaveDC.reset();
    FClipRgn.reset();
    FCanvas = canvas;
  });
  // White is recorded first so that setting 0 differs from it and is not skipped as unchanged.
  FColorPen = FColorBrush = 0xFFFFFF;
  SetColor(0, ctPen, true);
  SetColor(0, ctBrush, true);
  // SaveEntityDC pushes clip regions only while this stack exists, so it has to be there before
  // the iteration.
  FSaveDC.emplace();
  std::optional<gfx::Region> clip;
  if (FClippingRect)
    clip = gfx::Region(ARect);
  else
    clip = CreatePlotClipRegion();
  if (clip) ApplyClipRegion(nullptr, *clip);
  IterateLayout();
  if (IsDraw3DAxes) DrawAxes();
}
