// The outline of the wide segments of a polyline.
#include "entities/DXFConvCreatorSegments.h"

#include <cmath>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvPolylines.h"
#include "document/kvLines.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionPlane.h"
#include "foundation/kvFunctionTessellator.h"

namespace {

// Turns the computed points of a polyline into groups of four outline points. LoadSegments walks
// the vertices and sets the widths and arc centre of the current segment, BuildSegment collects
// its points and chooses solid or dashed, AddQuads and AddQuad append the corners, and Join moves
// corners already in the list. The position in the points and the last quadrilateral carry over
// from segment to segment, so segments must be built in order. A quadrilateral is known by the
// list index of its first corner, and NoQuad stands for none.
constexpr int NoQuad = -2;

TFPoint UnitXY(const TFPoint& V)
{
  const double length = std::hypot(V.X, V.Y);
  // Written as a negation so that a NaN length also gives the zero vector.
  if (!(length > 0)) return {};
  return {V.X / length, V.Y / length, 0};
}

// The left perpendicular of the direction from P to Q, a unit vector (zero when they coincide).
TFPoint Perpendicular(const TFPoint& P, const TFPoint& Q)
{
  const TFPoint u = UnitXY(SubtractPoint(Q, P));
  return {-u.Y, u.X, 0};
}

}  // namespace

TkvCreatorSegments::TkvCreatorSegments(TkvDXFPolyline* APolyline, const TFMatrix* AMatrix, TkvLines* ALines,
                                       int ADottedPointLimit)
    : FPolyLine(APolyline), FLines(ALines), FDottedPointLimit(ADottedPointLimit)
{
  if (AMatrix) {
    FHasMatrix = true;
    FMatrix = *AMatrix;
  }
  // The point and count pointers stay null here, and LoadSegments returns early on them.
  if (!APolyline) return;
  FPolyPoints = &APolyline->PolyPoints();
  FPolyCounts = APolyline->PointsCounts();
  FIsPolylineClosed = APolyline->GetClosed();
  FMakeCrossSegments = APolyline->GetMakeCrossSegments();
  if (APolyline->HasExtrusion()) {
    FHasExtrusion = true;
    FPolyExtrusion = APolyline->GetExtrusion();
  }
  APolyline->SetArrowsLines(ALines);
  // A null pattern leaves the flag at its default, so it counts as solid.
  if (ALines && !ALines->IsSolid()) FIsPolyLineSolid = false;
}

TkvCreatorSegments::~TkvCreatorSegments() { FPolyLine = nullptr; }

void TkvCreatorSegments::ComputeVertexRange()
{
  FVertexFirst = 0;
  // The shorter of the two lists sets the range, because one index reads both. Trailing counts of
  // -1 are then dropped: 1, 1, 1, -1 leaves three vertices, and a closed polyline wraps after the
  // third.
  FVertexCount = std::min(FPolyLine->VertexCount(), FPolyCounts->Count());
  while (FVertexCount > 0 && FPolyCounts->List()[FVertexCount - 1] == -1) --FVertexCount;
}

void TkvCreatorSegments::CheckGlobalWidth()
{
  if (FVertexCount <= 0 || !(FPolyLine->GetVertex(0)->GetStartWidth() > 0)) {
    if (FPolyLine->GetGlobalWidth() == 0) FPolyLine->SetGlobalWidth(FPolyLine->GetStartWidth());
    return;
  }
  const double width = FPolyLine->GetVertex(0)->GetStartWidth();
  // The comparison is exact, and a single differing width leaves the global width as it was.
  for (int i = 0; i < FVertexCount; ++i) {
    const TkvDXFVertex* vertex = FPolyLine->GetVertex(i);
    if (vertex->GetStartWidth() != width || vertex->GetEndWidth() != width) return;
  }
  FPolyLine->SetGlobalWidth(width);
}

bool TkvCreatorSegments::VertexWidths(int AIndex, double& AStart, double& AEnd) const
{
  const double global = FPolyLine->GetGlobalWidth();
  // A global width other than zero overrides the widths of every vertex.
  if (global != 0) {
    AStart = AEnd = global;
    return true;
  }
  const TkvDXFVertex* vertex = FPolyLine->GetVertex(AIndex);
  AStart = vertex->GetStartWidth();
  AEnd = vertex->GetEndWidth();
  return AStart != 0 || AEnd != 0;
}

void TkvCreatorSegments::LoadSegments(bool AAsSolid)
{
  if (!FPolyLine || !FPolyPoints || FPolyPoints->Count() == 0 || !FPolyCounts || FPolyLine->VertexCount() == 0) return;
  // Meshes, polyface meshes and dash pieces have no wide segments to follow.
  if (FPolyLine->GetIsPolygonMesh() || FPolyLine->GetIsMesh() || FPolyLine->IsPolyFaceMesh() ||
      !FPolyLine->HasCrossMeshLines())
    return;
  FIsManyDottedPoints = AAsSolid;
  ComputeVertexRange();
  CheckGlobalWidth();
  FPointsIndex = 0;
  FSegmentFirst = FSegmentLast = NoQuad;
  // Four vertices give segments 0 to 2 when open, and 0 to 3 when closed, the last one ending at
  // vertex 0.
  const int lastSegment = FVertexCount + (FIsPolylineClosed ? 1 : 0) - 2;
  FArrows = &FPolyLine->CreateArrows();
  if (FIsPolyLineSolid || FIsManyDottedPoints) FPolyLine->SetArrowsLines(nullptr);
  FArrows->Clear();
  try {
    for (int i = FVertexFirst; i <= lastSegment; ++i) {
      const int c = FPolyCounts->List()[i];
      if (c == -1) continue;
      double start = 0, end = 0;
      if (!VertexWidths(i, start, end)) {
        // A segment without width breaks the chain, so the next quadrilateral is not mitred to one
        // before the gap. Its points must still be skipped, or later segments would read the wrong
        // ones.
        FSegmentLast = NoQuad;
        FPointsIndex += c;
        continue;
      }
      // Halved because the offsets go to both sides of the centre line.
      FStartWidth = start / 2;
      FEndWidth = end / 2;
      // A segment of two or more pieces is treated as a bulge arc, one piece as a straight line.
      FArc = c >= 2;
      if (FArc) {
        const TkvDXFVertex* from = FPolyLine->GetVertex(i);
        const TkvDXFVertex* to = FPolyLine->GetVertex((i + 1) % FVertexCount);
        FArcCenter = BulgeArcCenter(from->GetPoint(), to->GetPoint(), from->GetBulge());
        const double radius = PointDistanceXY(FArcCenter, from->GetPoint());
        if (radius > 1e-9) {
          FStartWidth = std::min(FStartWidth, radius);
          FEndWidth = std::min(FEndWidth, radius);
        }
      }
      BuildSegment(c, FIsPolylineClosed && i == lastSegment);
      FPointsIndex += c;
    }
    if (FHasExtrusion)
      for (int i = 0; i < FArrows->Count(); ++i) OCSToWCS(FArrows->List()[i], FPolyExtrusion);
  } catch (...) {
    // The list pointer is cleared first, so that it does not outlive the list freed next.
    FArrows = nullptr;
    FPolyLine->FreeArrows();
    throw;
  }
}

void TkvCreatorSegments::BuildSegment(int ACount, bool AClosing)
{
  FPoints.Clear();
  FSegmentLength = 0;
  FSegmentSinCos = {};
  const int total = FPolyPoints->Count();
  // ACount pieces need ACount + 1 points, the last being shared with the next segment. The modulo
  // wraps the closing segment: with 5 points, index 3 and count 2, it reads points 3, 4 and 0.
  for (int k = 0; k <= ACount; ++k) {
    TFPoint p = FPolyPoints->List()[(FPointsIndex + k) % total];
    if (FHasExtrusion) WCSToOCS(p, FPolyExtrusion);
    if (k > 0) FSegmentLength += PointDistanceXY(FPoints.Last(), p);
    FPoints.Add(p);
  }
  // One direction is kept for the whole straight segment, so that even a dash of no length gets a
  // proper offset.
  if (FPoints.Count() == 2 && !FArc) FSegmentSinCos = Perpendicular(FPoints.List()[0], FPoints.List()[1]);

  if (FIsPolyLineSolid || FIsManyDottedPoints) {
    AddQuads(FPoints, true);
  } else {
    // The dashes in the drawing's scale: the points scaled by the matrix before laying, the dashes back after.
    TFPoint scale{1, 1, 1};
    if (FHasMatrix) scale = ExtractMatrixScale(FMatrix, 1e-100);
    // A zero factor could not be inverted afterwards, so the dashes are then laid unscaled.
    const bool scaled = FHasMatrix && scale.X != 0 && scale.Y != 0 && scale.Z != 0;
    TFPointList run(FPoints);
    if (scaled)
      for (int i = 0; i < run.Count(); ++i) run.List()[i] = MultiplyPoints(run.List()[i], scale);
    TFPointList dashes;
    FLines->Vertexes(run, nullptr, false, &dashes, FDottedPointLimit);
    if (scaled)
      for (int i = 0; i < dashes.Count(); ++i) dashes.List()[i] = MultiplyPoints(dashes.List()[i], InvertScaleVector(scale));
    if (dashes.Count() >= 1 && dashes.Count() <= FDottedPointLimit) {
      AddQuads(dashes, false);
    } else {
      // An empty result lands here as well as one over the limit. The flag stays set until the
      // next LoadSegments.
      FIsManyDottedPoints = true;
      AddQuads(FPoints, true);
    }
  }
  FPoints.Clear();
  // Closing needs two different quadrilaterals, since one cannot be mitred with itself.
  if (AClosing && (FIsPolyLineSolid || FIsManyDottedPoints) && FSegmentFirst != NoQuad && FSegmentLast != NoQuad &&
      FSegmentFirst != FSegmentLast)
    Join(FSegmentLast, FSegmentLastLinear, FSegmentFirst, FSegmentFirstLinear);
}

void TkvCreatorSegments::AddQuads(const TFPointList& APoints, bool ASolid)
{
  const int count = APoints.Count();
  if (count < 2) return;
  const TFPoint* points = APoints.List();
  const TFPoint origin = FPoints.Count() > 0 ? FPoints.List()[0] : points[0];
  const double perPoint = (FEndWidth - FStartWidth) / (count - 1);
  const double perUnit = FSegmentLength > 0 ? (FEndWidth - FStartWidth) / FSegmentLength : 0;
  // Solid widths grow by point index: half widths 1 to 3 over 5 points step by 0.5, so the third
  // point gets 2. Dash widths grow by distance from the segment's start: over a length of 10, a
  // dash end at 4 gets 1.8.
  const auto widthAt = [&](int AIndex) {
    if (ASolid) return FStartWidth + AIndex * perPoint;
    return FStartWidth + perUnit * PointDistanceXY(origin, points[AIndex]);
  };
  const bool join = ASolid || FMakeCrossSegments;
  // Solid points form a chain, each one ending a piece and starting the next, while dash points
  // come in separate pairs.
  for (int f = 0; f + 1 < count; f += ASolid ? 1 : 2) {
    const TFPoint& p = points[f];
    const TFPoint& q = points[f + 1];
    if (ASolid && IsEqualPoints(p, q, 1e-9)) continue;
    AddQuad(p, q, widthAt(f), widthAt(f + 1), join);
  }
}

void TkvCreatorSegments::AddQuad(const TFPoint& P, const TFPoint& Q, double AWidthP, double AWidthQ, bool AJoin)
{
  TFPoint offsetP, offsetQ;
  if (!FArc) {
    const bool stored = FSegmentSinCos.X != 0 || FSegmentSinCos.Y != 0;
    const TFPoint perpendicular = stored ? FSegmentSinCos : Perpendicular(P, Q);
    offsetP = ScalePoint(perpendicular, AWidthP);
    offsetQ = ScalePoint(perpendicular, AWidthQ);
  } else {
    // The minus puts the first corner on the centre's side, which is the left of a
    // counterclockwise arc. With the centre at 0,0, P at 10,0 and a half width of 2, the corners
    // are at X 8 and 12.
    offsetP = ScalePoint(UnitXY(SubtractPoint(P, FArcCenter)), -AWidthP);
    offsetQ = ScalePoint(UnitXY(SubtractPoint(Q, FArcCenter)), -AWidthQ);
  }
  const int index = FArrows->Count();
  FArrows->Add(SumFPoints(P, offsetP));
  FArrows->Add(SumFPoints(Q, offsetQ));
  FArrows->Add(SubtractPoint(Q, offsetQ));
  FArrows->Add(SubtractPoint(P, offsetP));
  // Joined only after all four corners are in the list, because Join holds pointers into it, and
  // before FSegmentLast moves on to this quadrilateral.
  if (AJoin && FSegmentLast != NoQuad) Join(FSegmentLast, FSegmentLastLinear, index, !FArc);
  if (FSegmentFirst == NoQuad) {
    FSegmentFirst = index;
    FSegmentFirstLinear = !FArc;
  }
  FSegmentLast = index;
  FSegmentLastLinear = !FArc;
}

void TkvCreatorSegments::Join(int APrevious, bool APreviousLinear, int ANext, bool ANextLinear)
{
  TFPoint* a = FArrows->List() + APrevious;
  TFPoint* b = FArrows->List() + ANext;
  const bool straight = APreviousLinear && ANextLinear;
  if (straight) {
    // Parallel centre lines: the quadrilaterals continue each other (or step in width), nothing to mitre.
    const TFPoint a1 = MidPoint(a[0], a[3]), a2 = MidPoint(a[1], a[2]);
    const TFPoint b1 = MidPoint(b[0], b[3]), b2 = MidPoint(b[1], b[2]);
    const double halfA = PointDistanceXY(a[1], a[2]) / 2, halfB = PointDistanceXY(b[0], b[3]) / 2;
    if (IsParallelPoints(a1, a2, b1, b2, 1e-6) && halfA <= halfB) return;
  }
  TFPoint upper, lower;
  // Nothing is written before both crossings have passed every test, so a refused join leaves both
  // quadrilaterals untouched.
  if (!IntersectLinesXY(a[0], a[1], b[0], b[1], 1e-15, &upper)) return;
  if (!IntersectLinesXY(a[3], a[2], b[3], b[2], 1e-15, &lower)) return;
  // The crossings are found in XY only, so the height comes from the end of the previous
  // quadrilateral.
  upper.Z = a[1].Z;
  lower.Z = a[2].Z;
  const auto at = [](const TFPoint& X, const TFPoint& P) { return IsEqualPointsXY(X, P, 1e-9); };
  if (at(upper, a[1]) && at(lower, a[2]) && at(upper, b[0]) && at(lower, b[3])) return;
  // The corner at each crossing, between the previous side running back and the next side running on.
  const double limit = straight ? 29.0 : 14.5;
  // A crossing on a far corner would shrink that side to nothing.
  if (at(upper, a[0]) || at(upper, b[1]) || at(lower, a[3]) || at(lower, b[2])) return;
  // The angle is near 180 for a slight bend and near 0 for a reversal. Between straight segments,
  // a turn of 90 degrees leaves 90 and is mitred, while a turn of 160 leaves 20 and is not.
  if (!(AngleAtVertex(upper, a[0], b[1]) > limit) || !(AngleAtVertex(lower, a[3], b[2]) > limit)) return;
  a[1] = b[0] = upper;
  a[2] = b[3] = lower;
}
