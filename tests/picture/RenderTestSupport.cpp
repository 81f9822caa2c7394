/*
 * Logs drawing instead of rasterising it, so that renderer tests can check calls and state. A hook
 * of the canvas appends an op through Log, which snapshots pen, brush and font, and then adds its
 * own geometry to that op. The picture's DrawEntity turns entities into primitive-layer output
 * that ends in those hooks, and it keeps its own record of the entities it met. The builders put
 * loaded lines into model space and work out the extents, which has to happen before a draw is
 * fitted to them.
 */
#include "RenderTestSupport.h"

#include <algorithm>
#include <stdexcept>

#include "document/kvLines.h"

namespace rtest {

// ---------------------------------------------------------------------------------------------------------------
// The log canvas.

TRenderOp& TRenderLogCanvas::Log(const char* AKind)
{
  TRenderOp op;
  op.Kind = AKind;
  op.Pen = pen();
  op.Brush = brush();
  op.Font = font();
  // The reference returned below points into Ops, and a further push_back may move the elements. A
  // hook therefore completes its op before anything else is logged.
  Ops.push_back(std::move(op));
  return Ops.back();
}

int TRenderLogCanvas::Count(const std::string& AKind) const
{
  return static_cast<int>(std::count_if(Ops.begin(), Ops.end(), [&](const TRenderOp& o) { return o.Kind == AKind; }));
}

std::vector<TRenderOp> TRenderLogCanvas::OfKind(const std::string& AKind) const
{
  // The ops are copied, so a result stays valid while the canvas goes on logging.
  std::vector<TRenderOp> ops;
  for (const TRenderOp& op : Ops)
    if (op.Kind == AKind) ops.push_back(op);
  return ops;
}

void TRenderLogCanvas::doPolyPolyline(std::span<const gfx::Point> APoints, std::span<const int> ACounts)
{
  TRenderOp& op = Log("polyline");
  op.Points.assign(APoints.begin(), APoints.end());
  op.Counts.assign(ACounts.begin(), ACounts.end());
}

void TRenderLogCanvas::doPolyPolygon(std::span<const gfx::Point> APoints, std::span<const int> ACounts)
{
  TRenderOp& op = Log("polygon");
  op.Points.assign(APoints.begin(), APoints.end());
  op.Counts.assign(ACounts.begin(), ACounts.end());
}

void TRenderLogCanvas::doArc(const gfx::Rect& ABox, gfx::Point AStart, gfx::Point AEnd)
{
  TRenderOp& op = Log("arc");
  op.Box = ABox;
  op.Points = {AStart, AEnd};
}

void TRenderLogCanvas::doSetPixel(int AX, int AY, TColor AColor)
{
  TRenderOp& op = Log("pixel");
  op.Points = {{AX, AY}};
  op.Color = AColor;
}

void TRenderLogCanvas::doTextOut(int AX, int AY, unsigned, const gfx::Rect*, std::u16string_view AText,
                                 std::span<const int>)
{
  TRenderOp& op = Log("text");
  op.Points = {{AX, AY}};
  op.Text = AText;
}

void TRenderLogCanvas::doFillRegion(const gfx::Region& ARegion, const gfx::BrushDesc& ABrush)
{
  TRenderOp& op = Log("fillRegion");
  // Only the box of the region is kept, so two regions of different shape with the same box log
  // alike. The colour comes from the brush passed in, while op.Brush holds the canvas's own brush.
  op.Box = ARegion.box();
  op.Color = ABrush.color;
}

int RenderIndexOf(const TRenderLogCanvas& ACanvas, const std::string& AKind)
{
  for (std::size_t i = 0; i < ACanvas.Ops.size(); ++i)
    if (ACanvas.Ops[i].Kind == AKind) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------------------------------------------------------
// The test picture.

KV_IMPLEMENT_CLASS(TRenderTestPicture, TkvImageWithHandles)

int TRenderTestPicture::DrawEntity(TkvDXFEntity* AEntity)
{
  // Recorded before the raise and before the kind is examined, so Drawn also holds the entity that
  // raised, inserts and kinds that put out nothing.
  Drawn.push_back(AEntity);
  if (AEntity == RaiseOn) throw std::runtime_error("an entity that cannot be drawn");
  if (AEntity->IsInsert()) return 1;
  TFPointList own;
  const TFPointList* points = &own;
  bool closed = false;
  // The cast alone does not decide: an entity that casts to TkvDXFLine but reports another type
  // goes on to the curve and point tests.
  if (auto* line = EntityAs<TkvDXFLine>(AEntity); line && AEntity->GetEntType() == ceLine) {
    own.Add(line->GetPoint());
    own.Add(line->GetPoint1());
  } else if (auto* curve = EntityAs<TkvCADBasePolyline>(AEntity)) {
    points = &curve->PolyPoints();
    closed = curve->GetClosed();
  } else if (auto* point = EntityAs<TkvDXFPoint>(AEntity)) {
    // Added twice to give the polyline output two points, a segment of no length.
    own.Add(point->GetPoint());
    own.Add(point->GetPoint());
  } else {
    return 0;
  }
  TkvLines* lines = GetEntityLines();
  // Kept before the line type is prepared and put back at the end, so that a scale changed for
  // this entity does not carry over to the next one.
  const double scale = lines ? lines->GetScale() : 1;
  if (Dashed && PrepareLineType(AEntity)) {
    TFPointList segments;
    GetDashSegments(AEntity, *lines, segments, CurDraw().Matrix);
    OutLineTypedPolyline(AEntity, segments, closed);
  } else {
    OutSolidPolyline(AEntity, *points, closed);
  }
  if (lines && !lines->IsSolid()) lines->SetScale(scale);
  return 0;
}

int TRenderTestPicture::FinishEntity(TkvDXFEntity* AEntity)
{
  Finished.push_back(AEntity);
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Builders.

TkvDXFLine* RenderAddLine(TkvDXFConverter* ADocument, const TFPoint& AP1, const TFPoint& AP2, TkvDXFLayer* ALayer,
                          const TkvColorCAD* AColor)
{
  TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
  line->SetPoint(AP1);
  line->SetPoint1(AP2);
  if (ALayer) line->SetLayer(ALayer);
  if (AColor) line->SetColorCAD(*AColor);
  // The pointer keeps ownership during the call, so a refused line (negative index) is freed by
  // the throw. It is released only once the section has accepted it.
  if (ADocument->GetSection(csEntities)->AddEntity(line.get()) < 0)
    throw std::runtime_error("the test line could not be added to model space");
  TkvDXFLine* result = line.release();
  // Loaded last, with points, layer and colour already set. The picture's extents are not
  // refreshed here; a caller that needs them calls GetExtents afterwards.
  ADocument->Loads(result);
  return result;
}

TObjectPtr<TRenderTestPicture> RenderPictureOfLines(std::initializer_list<TFRect> ADiagonals)
{
  TObjectPtr<TRenderTestPicture> picture(new TRenderTestPicture());
  picture->SetIsWithoutBorder(true);
  // The line runs from left bottom to right top at Z 0: {0, 50, 0, 100, 0, 0} gives (0, 0) to
  // (100, 50).
  for (const TFRect& d : ADiagonals)
    RenderAddLine(picture->GetConverter(), {d.Left, d.Bottom, 0}, {d.Right, d.Top, 0});
  picture->GetExtents();
  return picture;
}

}  // namespace rtest
