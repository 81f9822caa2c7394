// Hatch pattern-line clipping.
#include "foundation/kvHatch.h"

#include <cmath>

#include "foundation/kvComparer.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionPlane.h"
#include "platform/ListAlgorithms.h"

namespace {

// Crossing parameters count as inside their range within this margin; the denominator below it means parallel.
constexpr double kCrossEps = 1e-9;
// Edges whose cross product with the segment is at most this are recorded as parallel.
constexpr double kParallelEps = 1e-6;
// Points closer than this in X and Y are one point.
constexpr double kSamePointEps = 1e-6;
// Edge tolerance of the inside test.
constexpr double kInsideTol = 1e-15;

// Exact order by Y, then X, over a range of points; the library's quicksort stays within the range even when NaN
// makes the order inconsistent.
struct TPointSortOps {
  std::vector<TF2DPoint>& Items;
  TF2DPoint PivotItem;

  void Pivot(int Index) { PivotItem = Items[Index]; }
  bool BeforePivot(int I) const { return TkvTypeComparer::CmpF2DPointByYX(Items[I], PivotItem) < 0; }
  bool AfterPivot(int J) const { return TkvTypeComparer::CmpF2DPointByYX(PivotItem, Items[J]) < 0; }
  bool Less(int A, int B) const { return TkvTypeComparer::CmpF2DPointByYX(Items[A], Items[B]) < 0; }
  void Swap(int A, int B) { std::swap(Items[A], Items[B]); }
};

}  // namespace

void TkvParserLineHatch::AddCrossing()
{
  const TFPoint& p1 = FPoint1;
  const TFPoint& p2 = FPoint2;
  const TFPoint& c = FBoundaryPoint1;
  const TFPoint& d = FBoundaryPoint2;
  const double den = (d.Y - c.Y) * (p2.X - p1.X) - (p2.Y - p1.Y) * (d.X - c.X);
  if (std::fabs(den) >= kCrossEps) {
    const double u = ((p1.Y - c.Y) * (d.X - c.X) - (d.Y - c.Y) * (p1.X - c.X)) / den;
    const double v = ((p1.Y - c.Y) * (p2.X - p1.X) - (p2.Y - p1.Y) * (p1.X - c.X)) / den;
    const auto inside = [](double t) { return -kCrossEps < t && t < 1 + kCrossEps; };
    if (inside(u) && inside(v)) {
      FParsedLines->push_back({p1.X + u * (p2.X - p1.X), p1.Y + u * (p2.Y - p1.Y)});
      return;
    }
  }
  if (std::fabs((p2.X - p1.X) * (d.Y - c.Y) - (d.X - c.X) * (p2.Y - p1.Y)) <= kParallelEps) {
    FBoundaryEdges.push_back(c);
    FBoundaryEdges.push_back(d);
  }
}

bool TkvParserLineHatch::IsOnParallelEdge(const TFPoint& M) const
{
  for (size_t i = 0; i + 1 < FBoundaryEdges.size(); i += 2)
    if (IsPointOnSegment(FBoundaryEdges[i], FBoundaryEdges[i + 1], M, FAccuracyCmp)) return true;
  return false;
}

void TkvParserLineHatch::Parse(TkvHatchBoundaries ABoundaryPolylines, const TF2DPoint& APoint1,
                               std::vector<TF2DPoint>& AParsedLines, const TF2DPoint& APoint2)
{
  if (ABoundaryPolylines.empty()) return;
  FAccuracyCmp = 1e-9;
  FBoundaryPolylines = ABoundaryPolylines;
  FParsedLines = &AParsedLines;
  FParsedLinesPrevCount = AParsedLines.size();
  FPoint1 = F2DPointTo3D(APoint1);
  FPoint2 = F2DPointTo3D(APoint2);
  FBoundaryEdges.clear();
  FBoxes.clear();
  FBoxesBoundary.clear();

  // Crossings with every edge; an edge whose ends coincide is skipped, and its end does not start the next edge.
  for (const TF2DPointList* loop : FBoundaryPolylines) {
    if (!loop || loop->Count() == 0) continue;
    const TF2DPoint* pts = loop->List();
    const int n = loop->Count();
    TF2DPoint start = pts[0];
    for (int j = 1; j <= n; ++j) {
      const TF2DPoint& next = pts[j % n];
      if (IsEqualF2DPoints(start, next, kSamePointEps)) continue;
      FBoundaryPoint1 = F2DPointTo3D(start);
      FBoundaryPoint2 = F2DPointTo3D(next);
      AddCrossing();
      start = next;
    }
  }

  // Sort the new points by Y, then X, and drop near duplicates (the first of two).
  const int first = static_cast<int>(FParsedLinesPrevCount);
  TPointSortOps ops{AParsedLines, {}};
  plat::HoareSortRange(ops, first, static_cast<int>(AParsedLines.size()) - 1, 0);
  // Dropping a point never changes the pair that follows it, so one pass decides every point.
  size_t kept = FParsedLinesPrevCount;
  for (size_t i = FParsedLinesPrevCount; i < AParsedLines.size(); ++i)
    if (i + 1 == AParsedLines.size() || !IsEqualF2DPoints(AParsedLines[i], AParsedLines[i + 1], kSamePointEps))
      AParsedLines[kept++] = AParsedLines[i];
  AParsedLines.resize(kept);

  // A box per loop (kept in the loops' positions).
  FBoxes.resize(FBoundaryPolylines.size());
  FBoxesBoundary.assign(FBoundaryPolylines.size(), nullptr);
  for (size_t k = 0; k < FBoundaryPolylines.size(); ++k) {
    const TF2DPointList* loop = FBoundaryPolylines[k];
    if (!loop || loop->Count() == 0) continue;
    TFRect box = BadRectSentinel;
    for (int j = 0; j < loop->Count(); ++j) GrowBoxXY(box, loop->List()[j]);
    box.Z1 = box.Z2 = 0;
    FBoxes[k] = box;
    FBoxesBoundary[k] = &FBoxes[k];
  }

  // Classify the middle of each piece and keep only the points where the class changes; on a boundary counts as
  // outside.
  std::vector<const IkvArrayFPoint*> loops(FBoundaryPolylines.begin(), FBoundaryPolylines.end());
  // A dropped point's successor is examined next with its own successor, so again one pass decides every point.
  bool state = false;  // outside
  kept = FParsedLinesPrevCount;
  for (size_t i = FParsedLinesPrevCount; i < AParsedLines.size(); ++i) {
    if (i + 1 < AParsedLines.size()) {
      const TFPoint m = MidPointXY(F2DPointTo3D(AParsedLines[i]), F2DPointTo3D(AParsedLines[i + 1]));
      const bool inside = !IsOnParallelEdge(m) && PointInPolygons(loops, m, FBoxesBoundary, kInsideTol);
      const bool drop = inside == state;
      state = inside;
      if (drop) continue;
    }
    AParsedLines[kept++] = AParsedLines[i];
  }
  AParsedLines.resize(kept);

  FBoundaryEdges.clear();
  FBoxes.clear();
  FBoxesBoundary.clear();
  FParsedLines = nullptr;
}

void ClipHatchLine(TkvHatchBoundaries ABoundaryPolylines, const TF2DPoint (&ALine)[2],
                   std::vector<TF2DPoint>& AParsedLines)
{
  TkvParserLineHatch parser;
  parser.Parse(ABoundaryPolylines, ALine[0], AParsedLines, ALine[1]);
}
