// The CGM picture's filled areas (curve polygons and hatches with their boundary edges, the "clearhatches" layer),
// figures, ellipses and elliptical arcs, and poly-Bezier curves.
#include <algorithm>
#include <cmath>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvGeometry.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvPolylines.h"
#include "document/DXFConvRoutines.h"
#include "entities/DXFConvBoundary.h"
#include "entities/DXFConvHatch.h"
#include "formats/CGMImageBuilder.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionPlane.h"
#include "foundation/kvFunctionTessellator.h"

namespace {

// True both when the hatch has no pattern data at all and when the data holds no line families.
// BeginCurvePolygon, FinishCurvePolygon and ProcessClearHatches all use this one test to decide
// whether a hatch still needs a pattern.
bool CgmHatchPatternEmpty(const TkvCADHatch& AHatch)
{
  const TkvCADHatchPatternData* data = AHatch.HatchPatternData();
  return !data || data->Patterns().empty();
}

// Drops Z, since the boundary edges are plane curves.
TF2DPoint CgmPoint2D(const TFPoint& P) { return {P.X, P.Y}; }

// The vertices of a polyline entity of the picture.
std::vector<TFPoint> CgmVerticesOf(const TkvDXFEntity& AEntity)
{
  std::vector<TFPoint> result;
  // Children that are not vertices are skipped, so the result can be shorter than GetCount().
  for (int i = 0; i < AEntity.GetCount(); ++i)
    if (const auto* vertex = EntityAs<TkvDXFVertex>(AEntity.GetEntity(i))) result.push_back(vertex->GetPoint());
  return result;
}

void CgmGrowBoxByBox(TFRect& ABox, const TFRect& AOther)
{
  // An entity without a usable box is left out, so one invalid or non-finite box cannot spoil the
  // box gathered for the whole polygon.
  if (IsInvalidBox(AOther) || !IsFiniteBox(AOther)) return;
  // Two opposite corners are enough to take in the whole of the other box, Z range included.
  GrowBox(ABox, {AOther.Left, AOther.Top, AOther.Z1});
  GrowBox(ABox, {AOther.Right, AOther.Bottom, AOther.Z2});
}

}  // namespace

// --- Filled areas ---------------------------------------------------------------------------------------------------

void TkvCGMPictureBuilder::BeginCurvePolygon(const TFPoint* AReference)
{
  // Reset before the block is checked, so no box of an earlier polygon remains even when no new
  // polygon can be made.
  ResetToBadRect(FBoxByCurvePolygon);
  TkvDXFEntity* block = CurrentBlock();
  if (!block) return;
  const TkvHatchProperty& fill = Reader()->Context().Hatch();
  TObjectPtr<TkvCADCurvePolygon> polygon;
  TkvCADHatch* hatch = nullptr;
  // Only the hatch interior style needs a TkvCADHatch; the other styles get a plain curve polygon,
  // and hatch stays null for the steps below.
  if (fill.InteriorStyle == isHatch) {
    hatch = new TkvCADHatch();
    polygon.reset(hatch);
  } else {
    polygon.reset(new TkvCADCurvePolygon());
  }
  FDoc.DoCreate(polygon.get());
  // Without a reference, as when DoBeginFigure calls, the pattern is left empty here and
  // FinishCurvePolygon applies the style once the figure's extent is known.
  if (hatch && AReference) ApplyHatchStyle(*hatch, *AReference);
  polygon->SetColorCAD(Reader()->CgmColorToColorCAD(fill.Colour()));
  TkvCADCurvePolygon* added = polygon.get();
  // On a refused insertion the smart pointer still owns the polygon and frees it. Once it is
  // accepted the block owns it, hence the release; FCurvePolygon and FClearHatches then hold plain
  // pointers that must not be deleted.
  if (block->AddEntity(added) < 0) return;
  polygon.release();
  // Queued on suspicion only: a figure's hatch may still get its pattern in FinishCurvePolygon, so
  // ProcessClearHatches tests again before acting.
  if (hatch && CgmHatchPatternEmpty(*hatch)) FClearHatches.push_back(hatch);
  FCurvePolygon = added;
  FCurvePolygonOwner = block;
}

// Translates drawing entities into 2D edges in the last boundary list of the open polygon,
// starting a polygon first if none is open. The entities are only read: each edge is a new object
// handed to the boundary, so the caller keeps the list it passed.
void TkvCGMPictureBuilder::AddBoundaryEntities(const TkvCgmEntityList& AEntities)
{
  if (AEntities.empty()) return;
  if (!FCurvePolygon) {
    TFPoint reference{};
    for (const auto& entity : AEntities) {
      if (!entity) continue;
      const TFRect box = entity->GetBox();
      if (!IsInvalidBox(box)) reference = {box.Left, box.Top, 0};
      // Only the first non-null entity is looked at. If its box is invalid, the reference stays at
      // the origin.
      break;
    }
    BeginCurvePolygon(&reference);
    if (!FCurvePolygon) return;
    // Opens the first boundary list, after closing any contour the current figure still has
    // pending.
    CloseRegion(true);
    if (AEntities.size() == 1 && FCurvePolygon->BoundaryDataLast()) {
      const TkvCADEntities kind = AEntities[0] ? AEntities[0]->GetEntType() : ceEntity;
      // A lone polyline makes its boundary type 7, which lets the polyline branch below store it
      // as one edge. Any other content gets type 1, where a polyline is cut into single lines.
      FCurvePolygon->BoundaryDataLast()->SetBoundaryType(kind == cePolyline || kind == ceLWPolyline ? 7 : 1);
    }
  }
  Tkv2DBoundaryList* boundary = FCurvePolygon->BoundaryDataLast();
  if (!boundary) boundary = FCurvePolygon->AddBoundaryList(1);
  if (!boundary) return;
  for (const auto& item : AEntities) {
    TkvDXFEntity* entity = item.get();
    if (!entity) continue;
    if (const auto* line = EntityAs<TkvDXFLine>(entity)) {
      const TFPoint a = line->GetPoint(), b = line->GetPoint1();
      // A line shorter than the tolerance in both X and Y adds no edge. The continue also skips
      // the growth of the box at the end of the loop.
      if (std::fabs(a.X - b.X) <= 1e-9 && std::fabs(a.Y - b.Y) <= 1e-9) continue;
      auto* edge = new Tkv2DLine();
      edge->SetStartPoint(CgmPoint2D(a));
      edge->SetEndPoint(CgmPoint2D(b));
      boundary->Add(edge);
    } else if (const auto* ellipse = EntityAs<TkvDXFEllipse>(entity)) {
      auto* edge = new Tkv2DEllipse();
      edge->SetCenterPoint(CgmPoint2D(ellipse->GetPoint()));
      edge->SetMajorPoint(CgmPoint2D(ellipse->GetRadPt()));
      // The edge's radius takes the ratio of the two axes here, not a length; DoEllipse sets that
      // ratio as l2 / l1.
      edge->SetRadius(ellipse->GetRatio());
      edge->SetStartParam(ellipse->GetStartAngle());
      edge->SetEndParam(ellipse->GetEndAngle());
      edge->SetCounterClockWise(true);
      boundary->Add(edge);
    } else if (const auto* arc = EntityAs<TkvDXFArc>(entity)) {
      auto* edge = new Tkv2DArc();
      edge->SetCenterPoint(CgmPoint2D(arc->GetPoint()));
      edge->SetRadius(arc->GetRadius());
      edge->SetStartParam(arc->GetStartAngle());
      edge->SetEndParam(arc->GetEndAngle());
      edge->SetCounterClockWise(true);
      boundary->Add(edge);
    } else if (const auto* circle = EntityAs<TkvDXFCircle>(entity)) {
      auto* edge = new Tkv2DArc();
      edge->SetCenterPoint(CgmPoint2D(circle->GetPoint()));
      edge->SetRadius(circle->GetRadius());
      // A full circle has no edge type of its own and is stored as an arc from 0 to 360 degrees.
      edge->SetStartParam(0);
      edge->SetEndParam(360);
      edge->SetCounterClockWise(true);
      boundary->Add(edge);
    } else if (const auto* polyline = EntityAs<TkvDXFLWPolyline>(entity)) {
      std::vector<TFPoint> points = CgmVerticesOf(*polyline);
      if (boundary->GetBoundaryType() == 1) {
        // Repeating the first point makes the loop below produce the closing side too: a closed
        // square of four vertices becomes five points and four lines.
        if (polyline->GetClosed() && !points.empty()) points.push_back(points.front());
        for (size_t i = 1; i < points.size(); ++i) {
          const TFPoint& a = points[i - 1];
          const TFPoint& b = points[i];
          if (std::fabs(a.X - b.X) <= 1e-9 && std::fabs(a.Y - b.Y) <= 1e-9) continue;
          auto* edge = new Tkv2DLine();
          edge->SetStartPoint(CgmPoint2D(a));
          edge->SetEndPoint(CgmPoint2D(b));
          boundary->Add(edge);
        }
      } else {
        auto* edge = new Tkv2DPolyline();
        for (const TFPoint& p : points) {
          const TF2DPoint* lastVertex = edge->GetLastVertex();
          // The comparison is with the last vertex kept, not with the previous point of the input,
          // so a run of equal points leaves a single vertex.
          if (lastVertex && std::fabs(lastVertex->X - p.X) <= 1e-9 && std::fabs(lastVertex->Y - p.Y) <= 1e-9)
            continue;
          edge->AddVertex(CgmPoint2D(p));
        }
        // An area needs a closed outline, so the edge is closed whenever its ends differ, whatever
        // the polyline's own flag says. With equal ends the vertices already close it.
        if (!points.empty() && !IsEqualPointsXY(points.front(), points.back())) edge->SetClosed(true);
        boundary->Add(edge);
      }
    } else {
      // Entities of other kinds give no edge and must not enlarge the box either.
      continue;
    }
    CgmGrowBoxByBox(FBoxByCurvePolygon, entity->GetBox());
  }
  // With IsCloseRegion set, what was just added is a complete contour. A fresh list keeps the next
  // element's edges from being joined to it.
  if (FRegion && FRegion->IsCloseRegion) FCurvePolygon->AddBoundaryList(1);
}

// Ends the work on the open polygon and loads it with all its edges in place. The members are
// cleared first, so the builder no longer refers to the polygon when loading begins; the polygon
// itself stays in its block. Calling this with no polygon open only resets the state.
void TkvCGMPictureBuilder::FinishCurvePolygon(const TFPoint* AReference)
{
  TkvCADCurvePolygon* polygon = FCurvePolygon;
  FCurvePolygon = nullptr;
  FCurvePolygonOwner = nullptr;
  ResetToBadRect(FBoxByCurvePolygon);
  if (!polygon) return;
  auto* hatch = EntityAs<TkvCADHatch>(polygon);
  // A hatch that got its pattern in BeginCurvePolygon is left as it is; this serves hatches begun
  // without a reference.
  if (hatch && AReference && CgmHatchPatternEmpty(*hatch)) ApplyHatchStyle(*hatch, *AReference);
  FDoc.Loads(polygon);
}

// Chooses the fill from the current hatch index. Indices 1 to 6 are the built-in styles, negative
// ones are looked up among the styles the file defines, and anything else, including an undefined
// negative index, ends as fsClear.
void TkvCGMPictureBuilder::ApplyHatchStyle(TkvCADHatch& AHatch, const TFPoint& AReference)
{
  (void)AReference;  // hatches here keep their pattern at the origin
  const int32_t index = Reader()->Context().Hatch().HatchIndex;
  TkvFillStyle style = fsClear;
  switch (index) {
    case 1: style = fsHorizontal; break;
    case 2: style = fsVertical; break;
    case 3: style = fsBDiagonal; break;
    case 4: style = fsFDiagonal; break;
    case 5: style = fsCross; break;
    case 6: style = fsDiagCross; break;
    default: break;
  }
  const TcgmHatchStyle* defined = index < 0 ? HatchStyleByIndex(index) : nullptr;
  if (defined) style = fsCAD;
  // The destructor writes the chosen style when the function is left, after the pattern, name and
  // scale have been set. Whatever those calls do to the fill style, the value chosen above is the
  // one that remains.
  struct TStoreBack {
    TkvCADHatch& Hatch;
    TkvFillStyle Style;
    ~TStoreBack() { Hatch.SetFillStyleValue(Style); }
  } storeBack{AHatch, style};
  if (defined)
    defined->Apply(&AHatch, &FDoc);
  else
    AHatch.SetFillStyle(style);
  AHatch.SetHatchName(CgmHatchStyleName(index));
  AHatch.SetPatternScale(PatternScale());
}

void TkvCGMPictureBuilder::ProcessClearHatches()
{
  std::vector<TkvCADHatch*> hatches;
  // Taking the list leaves the member empty, so a second call does not process the same hatches
  // again.
  hatches.swap(FClearHatches);
  TkvDXFLayer* layer = nullptr;
  for (TkvCADHatch* hatch : hatches) {
    if (!CgmHatchPatternEmpty(*hatch)) continue;
    // The layer is fetched only when the first hatch needs it, then reused for the rest.
    if (!layer) {
      layer = FDoc.LayerByName(u"clearhatches");
      if (!layer) return;
      layer->SetVisible(false);
      layer->SetFrozen(true);
    }
    hatch->SetLayer(layer);
    PkvHatchPatternData family = hatch->AddPatternData({0, 0, 0}, 1, 0);
    const TFRect box = hatch->GetBox();
    const TF2DPoint size = BoxSizeXY(box);
    const double s = std::max(size.X, size.Y);
    // The line offset is twice the longer side, more than the area measures either way: a box of
    // 30 by 10 gives 60 in X and Y. Without a valid box of some size the family keeps the offset
    // it was made with.
    if (family && !IsInvalidBox(box) && s > 0) family->Offset = {2 * s, 2 * s, 0};
    hatch->SetFillStyleValue(fsCAD);
    FDoc.Loads(hatch);
  }
}

// --- Figures ----------------------------------------------------------------------------------------------------------

void TkvCGMPictureBuilder::CloseRegion(bool ANewBoundary)
{
  // Closes the current contour in one of three ways. A pending connecting edge is added as a
  // visible line, an element that was closed by itself only has its flag cleared, and an open
  // contour gets a straight edge in the boundary alone, which is not drawn.
  if (FRegion && FRegion->IsInitStartPoint) {
    TkvCgmRegionParams& region = *FRegion;
    // Cleared before the line is added, so a nested CloseRegion call finds nothing left to close.
    region.IsInitStartPoint = false;
    // Copies, so the ends of the closing line stay fixed even if the region's points change while
    // it is being added.
    const TFPoint from = region.LastPointElement, to = region.StartPointRegion;
    if (region.IsConnectionEdge) {
      // The closing line is drawn as well.
      region.IsConnectionEdge = false;
      region.IsCloseRegion = false;
      const TkvCgmTypeEntity kind = FTypeEntity;
      // The line is added under its own type, and the type of the element being processed is put
      // back afterwards.
      FTypeEntity = cgmConnectingEdge;
      AddEntity(CgmLine(from, to));
      FTypeEntity = kind;
    } else if (region.IsCloseRegion) {
      region.IsCloseRegion = false;
    } else if (FCurvePolygon) {
      TkvCgmEntityList closing;
      closing.push_back(CgmLine(from, to));
      AddBoundaryEntities(closing);
    }
  }
  if (ANewBoundary && FCurvePolygon) FCurvePolygon->AddBoundaryList(1);
}

// A polygon left open by earlier elements is finished first, so its edges do not mix with the
// figure's. The new one starts without a reference, since the figure's extent is not known yet.
void TkvCGMPictureBuilder::DoBeginFigure()
{
  FinishCurvePolygon(nullptr);
  BeginCurvePolygon(nullptr);
  FRegion = std::make_unique<TkvCgmRegionParams>();
  CloseRegion(true);
}

// The order matters: the last contour is closed while FRegion still exists, and the reference
// corner is read from the gathered box before FinishCurvePolygon resets it. If no edge was added,
// the reference is the origin.
void TkvCGMPictureBuilder::DoEndFigure()
{
  CloseRegion(false);
  FRegion.reset();
  TFPoint reference{};
  if (!IsInvalidBox(FBoxByCurvePolygon))
    reference = {FBoxByCurvePolygon.Left, FBoxByCurvePolygon.Top, FBoxByCurvePolygon.Z1};
  FinishCurvePolygon(&reference);
}

// Draws nothing itself: it marks the region, and CloseRegion turns the mark into a visible line.
// Outside a figure the element has no effect.
void TkvCGMPictureBuilder::DoConnectingEdge()
{
  if (!FRegion) return;
  FRegion->IsConnectionEdge = true;
  FRegion->ConnectionPoint = FRegion->LastPointElement;
}

// --- Ellipses ---------------------------------------------------------------------------------------------------------

void TkvCGMPictureBuilder::DoEllipse(bool AArc, bool AClose)
{
  TkvCGMReader& reader = *Reader();
  const TFPoint centre = reader.ReadP();
  const TFPoint d1 = reader.ReadP();
  const TFPoint d2 = reader.ReadP();
  TFPoint startVector{}, endVector{};
  if (AArc) {
    startVector = reader.ReadP();
    endVector = reader.ReadP();
  }
  // The value -1 means that no closing was asked for, and the test before the closing line relies
  // on it.
  const int close = AClose ? reader.ReadCloseSpec() : -1;
  try {
    const TFPoint u{d1.X - centre.X, d1.Y - centre.Y, 0}, v{d2.X - centre.X, d2.Y - centre.Y, 0};
    TFPoint a1 = d1, a2 = d2;
    // Diameters at a right angle are the axes; others give their principal axes.
    const bool rightAngle = std::fabs(u.X * v.X + u.Y * v.Y) <= 1e-9 * (std::hypot(u.X, u.Y) * std::hypot(v.X, v.Y));
    // For a right angle the conversion is skipped and a1 and a2 remain the given end points. If
    // the conversion fails, no ellipse is made here and the fallback below takes over.
    const bool axes = rightAngle || ConjugateDiametersToAxes(centre, d1, d2, a1, a2);
    // The file gives the arc's limits as vectors from the centre, while EllipseByPoints takes
    // points.
    const TFPoint startPoint{centre.X + startVector.X, centre.Y + startVector.Y, centre.Z};
    const TFPoint endPoint{centre.X + endVector.X, centre.Y + endVector.Y, centre.Z};
    TObjectPtr<TkvDXFEllipse> ellipse;
    if (axes) ellipse = EllipseByPoints(centre, a1, a2, AArc ? &startPoint : nullptr, AArc ? &endPoint : nullptr);
    if (!ellipse) {
      // Built from the two diameters as they are.
      TFPoint r1 = u, r2 = v;
      double l1 = std::hypot(r1.X, r1.Y), l2 = std::hypot(r2.X, r2.Y);
      if (l1 <= 1e-9 && l2 <= 1e-9) return;
      if (l1 <= 1e-9) l1 = l2;
      // A second diameter without length borrows the first one's, so the ratio becomes 1 and the
      // result is a circle.
      if (l2 <= 1e-9) l2 = l1;
      // The longer diameter must be the major one to keep the ratio at or below 1: lengths 2 and 5
      // are swapped and give 0.4.
      if (l2 > l1) {
        std::swap(r1, r2);
        std::swap(l1, l2);
      }
      if (std::hypot(r1.X, r1.Y) <= 1e-9) return;
      ellipse.reset(new TkvDXFEllipse());
      ellipse->SetPoint(centre);
      ellipse->SetRadPt(r1);
      ellipse->SetRatio(l2 / l1);
      double start = 0, end = 360;
      if (AArc) {
        const TFPoint origin{};
        const double as = GetAngleOfVector(origin, startVector), ae = GetAngleOfVector(origin, endVector);
        start = std::max(as, ae);
        end = std::min(as, ae);
      }
      ellipse->SetStartAngle(start);
      ellipse->SetEndAngle(end);
    } else if (AArc && u.X * v.Y - u.Y * v.X < 0) {
      // The second diameter lies clockwise of the first: the arc runs the other way.
      const double start = ellipse->GetStartAngle();
      ellipse->SetStartAngle(ellipse->GetEndAngle());
      ellipse->SetEndAngle(start);
    }
    TkvDXFEllipse* built = ellipse.get();
    FDoc.Loads(built);
    // The arc's first and last points, from its parameters.
    const TFPoint major = built->GetRadPt();
    const double ratio = built->GetRatio();
    // The minor axis is the major one turned by 90 degrees and scaled by the ratio. With a major
    // axis of (4, 0), a ratio of 0.5 and a parameter of 90, the point lies at the centre plus (0,
    // 2).
    const auto at = [&](double AParam) {
      const double t = AParam * M_PI / 180.0;
      return TFPoint{centre.X + major.X * std::cos(t) - ratio * major.Y * std::sin(t),
                     centre.Y + major.Y * std::cos(t) + ratio * major.X * std::sin(t), centre.Z};
    };
    const TFPoint first = at(built->GetStartAngle()), last = at(built->GetEndAngle());
    SetTypeEntity(AArc ? (AClose ? cgmEllipticalArcClose : cgmEllipticalArc) : cgmEllipse);
    SetRegionPoints(first, last);
    TkvCgmEntityList entities;
    // The list takes over the ellipse here; built is used above only while the smart pointer still
    // holds it.
    entities.push_back(TObjectPtr<TkvDXFEntity>(ellipse.release()));
    if (AArc && close >= 0) {
      TObjectPtr<TkvDXFLWPolyline> closing = CgmPolyline(false);
      AddPolylineVertex(*closing, first, 0);
      // Close type 0 goes through the centre and gives a pie slice; the other types join the arc's
      // ends by a straight chord.
      if (close == 0) AddPolylineVertex(*closing, centre, 0);
      AddPolylineVertex(*closing, last, 0);
      entities.push_back(TObjectPtr<TkvDXFEntity>(closing.release()));
    }
    AddEntities(entities);
  } catch (const ECGMError&) {
    // Caught ahead of the general handler, so a CGM error passes on unchanged and is not reported
    // a second time as a read error.
    throw;
  } catch (const std::exception&) {
    // A failure while building the ellipse stops the load as a read error.
    reader.DoReadError();
  }
}

// --- Bezier curves ----------------------------------------------------------------------------------------------------

void TkvCGMPictureBuilder::DoPolyBezier()
{
  TkvCGMReader& reader = *Reader();
  const int32_t continuity = reader.ReadIX();
  std::vector<TFPoint> points;
  TObjectPtr<TkvDXFLWPolyline> polyline = CgmPolyline(false);
  // Shared by the normal end and the failure path below, so the points read before an error are
  // still drawn.
  const auto finish = [&] {
    if (points.empty()) return;
    TkvGeneratorShapeEdge tessellator;
    // A negative setting is raised to 0 first, as the cast to unsigned would turn it into a huge
    // count.
    tessellator.SetNumberSplinePart(static_cast<uint32_t>(std::max(FDoc.GetNumberOfPartsInSpline(), 0)));
    tessellator.SetQualityApproximation(4);
    TFPointList curve;
    tessellator.SetBaseList(&curve);
    try {
      // Groups of four points; with continuity 2 a group after the first starts at the previous group's end.
      size_t at = 0;
      // Seven points with continuity 2 give two curves, starting at points 0 and 3; without it,
      // eight points give two, starting at 0 and 4. Points left over that do not fill a group are
      // not drawn.
      while (at + 4 <= points.size()) {
        tessellator.CreateCubicSpline(points[at], points[at + 1], points[at + 2], points[at + 3]);
        at += continuity == 2 ? 3 : 4;
      }
    } catch (const std::exception&) {
      // What was tessellated stays.
    }
    TFPoint previous{};
    for (int i = 0; i < curve.Count(); ++i) {
      const TFPoint p = curve.GetItem(i);
      // Drops repeated neighbours, such as the joint where one group ends and the next begins. The
      // index test keeps a first point at the origin, which would equal the initial value of
      // previous.
      if (i > 0 && IsEqualPoints(p, previous)) continue;
      AddPolylineVertex(*polyline, p, 0);
      previous = p;
    }
    SetTypeEntity(cgmPolyBezier);
    // The region takes the first and last points as read from the file, not those of the
    // tessellated curve.
    SetRegionPoints(points.front(), points.back());
    AddEntity(TObjectPtr<TkvDXFEntity>(polyline.release()));
  };
  try {
    while (!reader.IsTagEOF()) points.push_back(reader.ReadP());
  } catch (...) {
    // Adds what was read so far, then lets the original error continue to the caller.
    finish();
    throw;
  }
  finish();
}
