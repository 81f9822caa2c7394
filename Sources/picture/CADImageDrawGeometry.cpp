// The drawing picture: the routines of the plain geometric kinds (points, lines, circles, arcs, ellipses, solids,
// traces, 3D faces, polylines and meshes, splines, helices, leaders, flat polylines and flat hatches). They work in
// pixels of the current iteration record and draw only through the primitive layer.
//
// Counts that come from files (mesh sizes, face indexes, flat part counts) are taken only as far as the points they
// count are there: a run that would pass the end of the points is cut at it.
#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvGeometry.h"
#include "document/DXFConvPolylines.h"
#include "document/DXFConvSplines.h"
#include "document/kvLines.h"
#include "entities/DXFConvCreatorSegments.h"
#include "entities/DXFConvFlat.h"
#include "entities/DXFConvLeaders.h"
#include "foundation/kvFunctionGeometry.h"
#include "picture/CADImage.h"
#include "picture/CADImageRender.h"
#include "picture/kvSelection.h"

using render::RoundInt;

namespace {

// Keeps the scale of the entity's dash pattern and puts it back when the routine ends (PrepareLineType scales it). A
// solid pattern is never scaled and is left alone (the shared default pattern is only read).
class TPatternScaleKeeper {
public:
  explicit TPatternScaleKeeper(TkvLines* ALines)
      : FLines(ALines && !ALines->IsSolid() ? ALines : nullptr), FScale(FLines ? FLines->GetScale() : 1)
  {
  }
  ~TPatternScaleKeeper()
  {
    if (FLines) FLines->SetScale(FScale);
  }
  TPatternScaleKeeper(const TPatternScaleKeeper&) = delete;
  TPatternScaleKeeper& operator=(const TPatternScaleKeeper&) = delete;

private:
  TkvLines* FLines;
  double FScale;
};

// APoint moved by AThickness along the extrusion (world Z without one).
TFPoint LiftedAlongExtrusion(const TkvDXFPenLine& AEntity, const TFPoint& APoint, double AThickness)
{
  TFPoint lift{0, 0, AThickness};
  if (AEntity.HasExtrusion()) OCSToWCS(lift, AEntity.GetExtrusion());
  return SumFPoints(APoint, lift);
}

}  // namespace

// The helpers of this file's routines.
class TkvDrawGeometry {
public:
  static std::vector<int> FlatRuns(const TkvFlatEntity& AFlat);

  static gfx::Point Pixel(const TkvCADImage& APicture, const TFPoint& APoint)
  {
    const TPoint p = APicture.GetPoint(APoint);
    return {p.X, p.Y};
  }

  // The extruded quadrilateral of the segment A-B: one pixel when A, B and the lifted B are one pixel.
  static void ExtrudedSegment(TkvCADImage& APicture, TkvDXFLine& ALine, const TFPoint& A, const TFPoint& B)
  {
    const double thickness = ALine.GetZThick();
    const gfx::Point a = Pixel(APicture, A), b = Pixel(APicture, B);
    const gfx::Point b1 = Pixel(APicture, LiftedAlongExtrusion(ALine, B, thickness));
    if (a == b && b == b1) {
      APicture.OutPixel(&ALine, a, APicture.CurDraw().Color);
      return;
    }
    const gfx::Point a1 = Pixel(APicture, LiftedAlongExtrusion(ALine, A, thickness));
    const gfx::Point quad[5] = {a, b, b1, a1, a};
    APicture.OutPolyline(&ALine, quad);
  }

  // A path bracket around what the picture draws on the selection matrix and the canvas (not on the export path), so
  // that a wide pen joins the closed figure at its first vertex.
  static void BeginPath(TkvCADImage& APicture)
  {
    if (APicture.IsIterator || APicture.FSnapOnlyIterate) return;
    if (APicture.IsSelectionMatrixActive()) APicture.FSelectionMatrix->Canvas().beginPath();
    if (APicture.CanvasDrawing()) APicture.FCanvas->beginPath();
  }
  static void EndPath(TkvCADImage& APicture)
  {
    const auto close = [](gfx::Canvas& ACanvas) {
      if (!ACanvas.inPath()) return;
      ACanvas.closeFigure();
      ACanvas.endPath();
      ACanvas.strokePath();
    };
    if (APicture.FSelectionMatrix) close(APicture.FSelectionMatrix->Canvas());
    if (APicture.FCanvas) close(*APicture.FCanvas);
  }

  // A closed polyline of pixels: inside a path bracket on the selection matrix and the canvas; on the export path the
  // first pixel again at the end, and the figure closed for the exporter.
  static void ClosedPixels(TkvCADImage& APicture, TkvDXFEntity* AEntity, std::vector<gfx::Point>& APixels)
  {
    if (APicture.IsIterator) {
      APixels.push_back(APixels.front());
      APicture.OutPolyline(AEntity, APixels);
      if (APicture.ExpCloseFigure) APicture.ExpCloseFigure();
      return;
    }
    BeginPath(APicture);
    APicture.OutPolyline(AEntity, APixels);
    EndPath(APicture);
  }

  // A mesh of ARows rows of AColumns points (cut to the points there are).
  static void Mesh(TkvCADImage& APicture, TkvDXFEntity* AEntity, const TFPointList& APoints, int64_t ARows,
                   int64_t AColumns, bool AClosedN, bool AClosedM, bool AGrid, bool AThick)
  {
    const int64_t count = APoints.Count();
    if (ARows <= 0 || AColumns <= 0 || count <= 0) return;
    if (AColumns > count) AColumns = count;
    if (ARows * AColumns > count) ARows = count / AColumns;
    std::vector<gfx::Point>& pixels = APicture.FPoly;
    std::vector<int>& counts = APicture.FCounts;
    pixels.clear();
    counts.clear();
    const auto at = [&](int64_t ARow, int64_t AColumn) {
      return Pixel(APicture, APoints.GetItem(static_cast<int>(ARow * AColumns + AColumn)));
    };
    if (AGrid) {
      for (int64_t r = 0; r < ARows; ++r) {
        for (int64_t c = 0; c < AColumns; ++c) pixels.push_back(at(r, c));
        if (AClosedN) pixels.push_back(at(r, 0));
        counts.push_back(static_cast<int>(AColumns + (AClosedN ? 1 : 0)));
      }
      for (int64_t c = 0; c < AColumns; ++c) {
        for (int64_t r = 0; r < ARows; ++r) pixels.push_back(at(r, c));
        if (AClosedM) pixels.push_back(at(0, c));
        counts.push_back(static_cast<int>(ARows + (AClosedM ? 1 : 0)));
      }
    } else {
      for (int64_t r = 0; r < ARows; ++r)
        for (int64_t c = 0; c < AColumns; ++c) pixels.push_back(at(r, c));
      if (AClosedN || AThick)
        for (int64_t r = 1; r < ARows; ++r)
          for (int64_t c = 0; c < AColumns; ++c) {
            pixels.push_back(at(r, c));
            pixels.push_back(at(r - 1, c));
          }
      if (pixels.size() % 2 != 0) pixels.pop_back();
      counts.assign(pixels.size() / 2, 2);
    }
    if (!counts.empty()) APicture.OutPolyPolyline(AEntity, pixels, true, counts);
  }

  // The faces of a polyface mesh: four vertex numbers a face, 1-based; 0 ends a face early; a negative number hides
  // the edge that starts there.
  static void PolyFaceMesh(TkvCADImage& APicture, TkvDXFPolyline& APolyline)
  {
    const TkvIntegerList* indexes = APolyline.PolyFaceVertexIndexes();
    if (!indexes) return;
    const TFPointList& points = APolyline.PolyPoints();
    const int64_t count = points.Count();
    std::vector<gfx::Point>& pixels = APicture.FPoly;
    std::vector<int>& counts = APicture.FCounts;
    pixels.clear();
    counts.clear();
    const int faces = indexes->Count() / 4;
    for (int f = 0; f < faces; ++f) {
      int64_t entry[4];
      int used = 0;
      for (int i = 0; i < 4; ++i) {
        entry[i] = indexes->GetItem(f * 4 + i);
        if (entry[i] == 0) break;
        ++used;
      }
      for (int i = 0; i < used; ++i) {
        const int64_t from = entry[i], to = std::llabs(entry[(i + 1) % used]);
        if (from <= 0 || from > count || to < 1 || to > count) continue;
        pixels.push_back(Pixel(APicture, points.GetItem(static_cast<int>(from - 1))));
        pixels.push_back(Pixel(APicture, points.GetItem(static_cast<int>(to - 1))));
        counts.push_back(2);
      }
    }
    if (!counts.empty()) APicture.OutPolyPolyline(&APolyline, pixels, true, counts);
  }

  // The outline of the wide segments: true when it drew any.
  static bool WideOutline(TkvCADImage& APicture, TkvDXFEntity* AEntity)
  {
    auto* polyline = EntityAs<TkvDXFPolyline>(AEntity);
    const TFPointList* arrows = polyline ? polyline->Arrows() : nullptr;
    if (!arrows || arrows->Count() <= 3) return false;
    const std::size_t n = static_cast<std::size_t>(arrows->Count()) / 4 * 4;
    std::vector<gfx::Point>& pixels = APicture.FPoly;
    pixels.clear();
    try {
      pixels.reserve(n);
    } catch (const std::bad_alloc&) {
      APicture.ResetWorkLists();
      pixels.reserve(n);
    }
    for (std::size_t i = 0; i < n; ++i) pixels.push_back(Pixel(APicture, arrows->GetItem(static_cast<int>(i))));
    APicture.SetColor(APicture.CurDraw().Color, ctBrush, false);
    APicture.DrawQuads(AEntity, pixels, polyline->GetIsPolyZThickness());
    return true;
  }

  // A polyline with widths drawn solid gets back a solid outline when its outline was laid for a dash pattern.
  static void WidthStep(TkvDXFEntity* AEntity)
  {
    auto* polyline = EntityAs<TkvDXFPolyline>(AEntity);
    if (!polyline || !polyline->HasWidth(true) || !polyline->ArrowsLines()) return;
    TkvCreatorSegments(polyline, nullptr, nullptr, LibrarySettings().MaxPatternRepeats).LoadSegments(false);
  }

  static void PlainPolyline(TkvCADImage& APicture, TkvCADBasePolyline& ACurve)
  {
    const TFPointList& points = ACurve.PolyPoints();
    const bool closed = ACurve.GetClosed();
    TkvLines* lines = APicture.FEntityLines;
    const bool solid = !lines || lines->IsSolid();
    if (APicture.FReady && solid && APicture.FIndex > 0) {
      const int n = std::min(APicture.FIndex, 8);
      std::vector<gfx::Point> pixels(APicture.FIPoints, APicture.FIPoints + n);
      if (closed && n > 2) {
        ClosedPixels(APicture, &ACurve, pixels);
        return;
      }
      if (n > 1 && APicture.IsOneMorePixel()) pixels.push_back({pixels.back().x, pixels.back().y + 1});
      APicture.OutPolyline(&ACurve, pixels);
      return;
    }
    if (solid) {
      const bool bracket = closed && points.Count() > 2;
      if (bracket) BeginPath(APicture);
      APicture.OutSolidPolyline(&ACurve, points, closed);
      if (bracket) EndPath(APicture);
      WidthStep(&ACurve);
      return;
    }
    const TPatternScaleKeeper keep(lines);
    if (APicture.PrepareLineType(&ACurve)) {
      APicture.FDottedSingPts->Clear(false);
      APicture.GetDashSegments(&ACurve, *lines, *APicture.FDottedSingPts, APicture.CurDraw().Matrix);
      APicture.OutLineTypedPolyline(&ACurve, *APicture.FDottedSingPts, closed);
    } else {
      APicture.OutSolidPolyline(&ACurve, points, closed);
      WidthStep(&ACurve);
    }
  }

  // The device path of circles and arcs: only when asked for, on the canvas path, for a flat, unrotated drawing seen
  // from above and a solid entity without an extrusion of its own.
  static bool DevicePath(TkvCADImage& APicture, const TkvCADBasePolyline& ACurve, bool ACheck3D)
  {
    if (!APicture.FUseWinEllipse || APicture.IsIterator || ACurve.HasExtrusion()) return false;
    if (APicture.FEntityLines && !APicture.FEntityLines->IsSolid()) return false;
    if (APicture.IsDrawingRotated()) return false;
    TkvDXFConverter* document = APicture.FConverter;
    if (ACheck3D && document->Is3D()) return false;
    const TFPoint direction = document->GetVPort();
    return direction.X == 0 && direction.Y == 0 && direction.Z > 0;
  }
};

// ---------------------------------------------------------------------------------------------------------------
// Points and lines.

void TkvCADImage::DrawPointEntity(TkvDXFEntity* AEntity)
{
  auto* point = EntityAs<TkvDXFPoint>(AEntity);
  if (!point) return;
  SetPenWidth(FNullWidth);
  const double thickness = point->GetZThick();
  const bool raised = std::fabs(thickness) > 1e-6;
  if (const TkvPointShape* shape = point->GetShape()) {
    // With a thickness the second half of the groups is the first half raised: group g's twin is group g + half.
    const std::vector<std::vector<TFPoint>>& groups = shape->Groups;
    const std::size_t base = raised ? groups.size() / 2 : groups.size();
    for (std::size_t g = 0; g < base; ++g) {
      FPoly.clear();
      for (const TFPoint& p : groups[g]) FPoly.push_back(TkvDrawGeometry::Pixel(*this, p));
      if (FPoly.empty()) continue;
      if (FPoly.size() == 1) FPoly.push_back({FPoly[0].x + 1, FPoly[0].y});
      OutPolyline(AEntity, FPoly);
    }
    if (!raised) return;
    FPoly.clear();
    FCounts.clear();
    for (std::size_t g = 0; g < base && base + g < groups.size(); ++g) {
      const std::vector<TFPoint>& own = groups[g];
      const std::vector<TFPoint>& twin = groups[base + g];
      for (std::size_t i = 0; i < own.size() && i < twin.size(); ++i) {
        FPoly.push_back(TkvDrawGeometry::Pixel(*this, own[i]));
        FPoly.push_back(TkvDrawGeometry::Pixel(*this, twin[i]));
        FCounts.push_back(2);
      }
    }
    if (!FCounts.empty()) OutPolyPolyline(AEntity, FPoly, true, FCounts);
    return;
  }
  const gfx::Point a = TkvDrawGeometry::Pixel(*this, point->GetPoint());
  gfx::Point b{a.x + 1, a.y};
  if (raised) {
    b = TkvDrawGeometry::Pixel(*this, LiftedAlongExtrusion(*point, point->GetPoint(), thickness));
    if (a == b) b.x += 1;
  }
  const gfx::Point pixels[2] = {a, b};
  OutPolyline(AEntity, pixels);
}

void TkvCADImage::DrawLineEntity(TkvDXFEntity* AEntity)
{
  auto* line = EntityAs<TkvDXFLine>(AEntity);
  if (!line) return;
  TkvLines* lines = FEntityLines;
  const bool solid = !lines || lines->IsSolid();
  const TPatternScaleKeeper keep(lines);
  if (line->GetZThick() != 0) {
    if (solid) {
      TkvDrawGeometry::ExtrudedSegment(*this, *line, line->GetPoint(), line->GetPoint1());
    } else if (PrepareLineType(AEntity)) {
      FDottedSingPts->Clear(false);
      GetDashSegments(AEntity, *lines, *FDottedSingPts, CurDraw().Matrix);
      // Copied first: the list is the picture's working list, which the routine may use again.
      const TFPointList segments(*FDottedSingPts);
      for (int i = 0; i + 1 < segments.Count(); i += 2)
        TkvDrawGeometry::ExtrudedSegment(*this, *line, segments.GetItem(i), segments.GetItem(i + 1));
    } else {
      TkvDrawGeometry::ExtrudedSegment(*this, *line, line->GetPoint(), line->GetPoint1());
    }
    return;
  }
  const gfx::Point a = TkvDrawGeometry::Pixel(*this, line->GetPoint());
  const gfx::Point b = TkvDrawGeometry::Pixel(*this, line->GetPoint1());
  // A line that collapses to one pixel is that pixel, whatever its pattern.
  if (a == b) {
    OutPixel(AEntity, a, CurDraw().Color);
    return;
  }
  if (!solid && PrepareLineType(AEntity)) {
    FDottedSingPts->Clear(false);
    GetDashSegments(AEntity, *lines, *FDottedSingPts, CurDraw().Matrix);
    OutLineTypedPolyline(AEntity, *FDottedSingPts, false);
    return;
  }
  FPoly.assign({a, b});
  if (IsOneMorePixel()) FPoly.push_back({b.x, b.y + 1});
  OutPolyline(AEntity, FPoly);
}

// ---------------------------------------------------------------------------------------------------------------
// Circles, arcs and ellipses.

void TkvCADImage::DrawCircleEntity(TkvDXFEntity* AEntity)
{
  auto* circle = EntityAs<TkvDXFCircle>(AEntity);
  if (!circle) return;
  if (!TkvDrawGeometry::DevicePath(*this, *circle, true)) {
    DrawPolylineEntity(AEntity);
    return;
  }
  TkvCADIterate& draw = CurDraw();
  CalcArcAxesParams(draw);
  const gfx::Point c = TkvDrawGeometry::Pixel(*this, circle->GetPoint());
  const int rx = std::abs(RoundInt(circle->GetRadius() * draw.XScale));
  const int ry = std::abs(RoundInt(circle->GetRadius() * draw.YScale));
  const gfx::Rect box{c.x - rx, c.y - ry, c.x + rx, c.y + ry};
  if (TkvSelectionMatrix* matrix = MatrixFor(AEntity)) {
    matrix->Brush().SetStyle(gfx::bsClear);
    matrix->Changed();
    matrix->Canvas().ellipse(box);
  }
  if (!CanvasDrawing()) return;
  const gfx::BrushDesc brush = FCanvas->brush();
  gfx::BrushDesc clear = brush;
  clear.style = gfx::bsClear;
  clear.bitmap.reset();
  FCanvas->setBrush(clear);
  FCanvas->ellipse(box);
  FCanvas->setBrush(brush);
}

void TkvCADImage::DrawArcEntity(TkvDXFEntity* AEntity)
{
  auto* arc = EntityAs<TkvDXFArc>(AEntity);
  TkvArcDrawParams params;
  if (!arc || !TkvDrawGeometry::DevicePath(*this, *arc, false) || !GetArcDrawParams(*arc, CurDraw(), params)) {
    DrawPolylineEntity(AEntity);
    return;
  }
  const int left = RoundInt(std::min(params.Box.Left, params.Box.Right));
  const int right = RoundInt(std::max(params.Box.Left, params.Box.Right));
  const int top = RoundInt(std::min(params.Box.Top, params.Box.Bottom));
  const int bottom = RoundInt(std::max(params.Box.Top, params.Box.Bottom));
  const gfx::Point start{RoundInt(params.StartPoint.X), RoundInt(params.StartPoint.Y)};
  const gfx::Point end{RoundInt(params.EndPoint.X), RoundInt(params.EndPoint.Y)};
  if (start == end) {
    OutPixel(AEntity, start, CurDraw().Color);
    return;
  }
  OutArc(AEntity, left, top, right, bottom, start.x, start.y, end.x, end.y);
}

// ---------------------------------------------------------------------------------------------------------------
// 3D faces, solids and traces.

void TkvCADImage::Draw3dFaceEntity(TkvDXFEntity* AEntity)
{
  auto* face = EntityAs<TkvDXFSolid>(AEntity);
  if (!face) return;
  const TFPoint corners[4] = {face->GetPoint(), face->GetPoint1(), face->GetPoint2(), face->GetPoint3()};
  const int32_t hidden = AEntity->GetFlags();
  TkvLines* lines = FEntityLines;
  const bool solid = !lines || lines->IsSolid();
  const TPatternScaleKeeper keep(lines);
  // The dashes of an edge are laid whatever their size.
  if (!solid) PrepareLineType(AEntity);
  for (int i = 0; i < 4; ++i) {
    if ((hidden & (1 << i)) != 0) continue;
    const TFPoint& a = corners[i];
    const TFPoint& b = corners[(i + 1) % 4];
    if (solid) {
      const gfx::Point edge[2] = {TkvDrawGeometry::Pixel(*this, a), TkvDrawGeometry::Pixel(*this, b)};
      OutPolyline(AEntity, edge);
    } else {
      FDottedSingPts->Clear(false);
      lines->Line(a, b, FDottedSingPts.get());
      OutLineTypedPolyline(AEntity, *FDottedSingPts, false);
    }
  }
}

void TkvCADImage::DrawSolidEntity(TkvDXFEntity* AEntity)
{
  auto* solid = EntityAs<TkvDXFSolid>(AEntity);
  if (!solid) return;
  SetPenWidth(1);
  const TkvCADIterate& draw = CurDraw();
  SetColor(draw.Color, ctBrush, false);
  std::array<TFPoint, 4> corners;
  const int n = solid->GetPoints(corners, false, false);
  if (n < 1) return;
  // The outline runs Point, Point1, Point3, Point2.
  if (n == 4) std::swap(corners[2], corners[3]);
  const double thickness = solid->GetZThick();
  bool walls = false;
  if (std::fabs(thickness) > 1e-6 && !IsIterator) {
    const TFPoint lift = ScalePoint(draw.Matrix.EZ, thickness);
    if (std::hypot(lift.X, lift.Y) > 1e-6) {
      // Seen face on, the walls would be lines across the face.
      const TFPoint normal = NormalizeVector(CrossProduct(SubtractPoint(corners[1], corners[0]),
                                                          SubtractPoint(corners[std::min(n - 1, 2)], corners[0])));
      const TFPoint axis = NormalizeVector(draw.Matrix.EZ);
      walls = !IsEqualPoints(normal, axis, 1e-9) && !IsEqualPoints(normal, NegatePoint(axis), 1e-9);
    }
  }
  const auto outline = [&](std::vector<gfx::Point>& APixels, double ALift) {
    APixels.clear();
    for (int i = 0; i < n; ++i) {
      TFPoint p = corners[static_cast<std::size_t>(i)];
      p.Z += ALift;
      const gfx::Point pixel = TkvDrawGeometry::Pixel(*this, p);
      if (APixels.empty() || APixels.back() != pixel) APixels.push_back(pixel);
    }
    APixels.push_back(APixels.front());
  };
  outline(FPoly, 0);
  const int last = static_cast<int>(FPoly.size()) - 1;
  if (!walls) {
    DrawSolidOutline(AEntity, FPoly, false, last, {}, last);
    return;
  }
  outline(FIntPoints, thickness);
  DrawSolidOutline(AEntity, FPoly, true, static_cast<int>(FIntPoints.size()) - 1, FIntPoints, last);
}

// ---------------------------------------------------------------------------------------------------------------
// Polylines, meshes, splines and leaders.

void TkvCADImage::DrawPolylineEntity(TkvDXFEntity* AEntity)
{
  auto* curve = EntityAs<TkvCADBasePolyline>(AEntity);
  if (!curve) return;
  auto* polyline = dynamic_cast<TkvDXFPolyline*>(curve);
  const TFPointList& points = curve->PolyPoints();
  const bool thick = curve->GetIsPolyZThickness();
  if (polyline && polyline->GetIsPolygonMesh()) {
    TkvDrawGeometry::Mesh(*this, AEntity, points, polyline->GetMeshM(), polyline->GetMeshN(),
                          polyline->IsMeshNClosed(), polyline->IsMeshMClosed(), curve->HasCrossMeshLines() || !thick,
                          thick);
    return;
  }
  if (thick) {
    if (TkvDrawGeometry::WideOutline(*this, AEntity)) return;
    // The base points and their raised copies: two rows.
    TkvDrawGeometry::Mesh(*this, AEntity, points, 2, points.Count() / 2, curve->GetClosed(), curve->GetClosed(),
                          curve->HasCrossMeshLines(), true);
    return;
  }
  if (polyline && polyline->IsPolyFaceMesh()) {
    TkvDrawGeometry::PolyFaceMesh(*this, *polyline);
    return;
  }
  TkvDrawGeometry::PlainPolyline(*this, *curve);
  TkvDrawGeometry::WideOutline(*this, AEntity);
}

void TkvCADImage::DrawSplineEntity(TkvDXFEntity* AEntity)
{
  auto* spline = EntityAs<TkvDXFSpline>(AEntity);
  if (!spline) return;
  if (spline->FitCount() > spline->ControlCount()) {
    DrawPolylineEntity(AEntity);
    return;
  }
  const TFPointList& points = spline->PolyPoints();
  const bool closed = spline->GetClosed();
  TkvLines* lines = FEntityLines;
  if (!lines || lines->IsSolid()) {
    OutSolidPolyline(AEntity, points, closed);
    return;
  }
  const TPatternScaleKeeper keep(lines);
  if (PrepareLineType(AEntity)) {
    FDottedSingPts->Clear(false);
    GetDashSegments(AEntity, *lines, *FDottedSingPts, CurDraw().Matrix);
    OutLineTypedPolyline(AEntity, *FDottedSingPts, closed);
  } else {
    OutSolidPolyline(AEntity, points, closed);
  }
}

void TkvCADImage::DrawLeaderEntity(TkvDXFEntity* AEntity)
{
  const auto* leader = EntityAs<TkvDXFLeader>(AEntity);
  if (leader && leader->GetIsSpline())
    DrawSplineEntity(AEntity);
  else
    DrawPolylineEntity(AEntity);
}

// ---------------------------------------------------------------------------------------------------------------
// Flat polylines and flat hatches.

// The runs of a flat polyline: each count of its list, taken only as far as the stored points reach (a negative count,
// or one past the end of the points, ends the list).
std::vector<int> TkvDrawGeometry::FlatRuns(const TkvFlatEntity& AFlat)
{
  std::vector<int> runs;
  const TkvIntegerList& counts = AFlat.Counts();
  int64_t left = AFlat.PCount();
  for (int r = 0; r < counts.Count() && left > 0; ++r) {
    const int n = counts[r];
    if (n < 0) break;
    const int run = static_cast<int>(std::min<int64_t>(n, left));
    runs.push_back(run);
    left -= run;
  }
  return runs;
}

void TkvCADImage::DrawFlatPolyEntity(TkvDXFEntity* AEntity)
{
  const auto* flat = EntityAs<TkvFlatEntity>(AEntity);
  if (!flat) return;
  FCounts.clear();
  FPoly.clear();
  const std::vector<int> runs = TkvDrawGeometry::FlatRuns(*flat);
  int total = 0;
  for (const int n : runs) total += n;
  if (total == 0) return;
  if (AEntity->GetEntType() == ceFlatPoly3D) {
    // Every point a pixel, each run one polyline.
    FPoly.reserve(static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i) FPoly.push_back(TkvDrawGeometry::Pixel(*this, flat->GetXY(i)));
    std::size_t first = 0;
    for (const int n : runs) {
      if (n > 0) OutPolyline(AEntity, std::span<const gfx::Point>(FPoly).subspan(first, static_cast<std::size_t>(n)));
      first += static_cast<std::size_t>(n);
    }
    return;
  }
  // Points closer than one and a half pixels to the last one drawn are left out; the last one left out is drawn
  // before a point farther away, so that a run of small steps keeps its turn.
  double ex = 0, ey = 0;
  GetDrawingLength(ex, ey, true, 1.5);
  const bool snap = !IsSnapOff();
  FSnapEntity = AEntity;
  FPoly.reserve(static_cast<std::size_t>(total));
  int partPixels = 0;
  const auto emit = [&](const TFPoint& APoint) {
    const gfx::Point pixel = TkvDrawGeometry::Pixel(*this, APoint);
    FPoly.push_back(pixel);
    ++partPixels;
    if (snap) AddSnapPointPixel(APoint, pixel, osEndPt);
  };
  const auto closePart = [&]() {
    if (partPixels == 0) return;
    if (partPixels == 1 && FPenWidth > 1) {
      FPoly.push_back(FPoly.back());
      ++partPixels;
    }
    if (IsOneMorePixel()) {
      FPoly.push_back({FPoly.back().x, FPoly.back().y + 1});
      ++partPixels;
    }
    FCounts.push_back(partPixels);
    partPixels = 0;
  };
  TFPoint last = flat->GetXY(0), skipped{};
  bool hasSkipped = false;
  emit(last);
  int index = 1;
  int runEnd = runs[0];
  std::size_t run = 0;
  for (; index < total; ++index) {
    bool firstOfRun = false;
    while (index >= runEnd && run + 1 < runs.size()) {
      runEnd += runs[++run];
      firstOfRun = true;
    }
    const TFPoint p = flat->GetXY(index);
    if (std::fabs(p.X - last.X) <= ex && std::fabs(p.Y - last.Y) <= ey) {
      skipped = p;
      hasSkipped = true;
      continue;
    }
    if (hasSkipped && TkvDrawGeometry::Pixel(*this, skipped) != FPoly.back()) emit(skipped);
    hasSkipped = false;
    if (firstOfRun) closePart();
    emit(p);
    last = p;
  }
  closePart();
  if (!FCounts.empty()) OutPolyPolyline(AEntity, FPoly, true, FCounts);
}

void TkvCADImage::DrawFlatHatchEntity(TkvDXFEntity* AEntity)
{
  const auto* flat = EntityAs<TkvFlatHatch>(AEntity);
  if (!flat) return;
  SetColor(CurDraw().Color, ctBrush, false);
  const int total = flat->PCount();
  FPoly.clear();
  FPoly.reserve(static_cast<std::size_t>(total));
  for (int i = 0; i < total; ++i) FPoly.push_back(TkvDrawGeometry::Pixel(*this, flat->GetXY(i)));
  // One poly-polygon per stored polygon, its empty boundaries left out.
  flat->ForEachPolygon([&](int AFirstPoint, const std::vector<int>& ASizes) {
    FCounts.clear();
    int points = 0;
    for (const int n : ASizes)
      if (n > 0) {
        FCounts.push_back(n);
        points += n;
      }
    if (points > 0)
      OutPolyPolygon(AEntity, std::span<const gfx::Point>(FPoly).subspan(static_cast<std::size_t>(AFirstPoint),
                                                                         static_cast<std::size_t>(points)),
                     FCounts);
  });
}
