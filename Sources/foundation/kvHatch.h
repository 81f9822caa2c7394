// Clipping of hatch pattern lines against the hatch's boundary loops.
//
// A hatch pattern is drawn as families of parallel lines cut to the boundary. One pattern segment is clipped here:
// the points where it crosses the loops are sorted along it (by Y, then X) and reduced so that consecutive pairs,
// from the first new point on, bound the pieces that lie inside the hatch area by the even-odd rule over all loops.
// A last point without a partner ends an outside piece and is ignored by the reader of the pairs.
#pragma once

#include <span>
#include <vector>

#include "foundation/kvConsts.h"
#include "foundation/kvLists.h"

// The boundary loops: closed polylines (the last point joins the first); null entries and empty loops take no part.
using TkvHatchBoundaries = std::span<const TF2DPointList* const>;

class TkvParserLineHatch : public TObject {
public:
  // Appends to AParsedLines the reduced crossing points of the segment APoint1-APoint2 with the loops; the points
  // AParsedLines held before are left alone. Nothing happens without loops.
  void Parse(TkvHatchBoundaries ABoundaryPolylines, const TF2DPoint& APoint1, std::vector<TF2DPoint>& AParsedLines,
             const TF2DPoint& APoint2);

private:
  double FAccuracyCmp = 1e-9;
  // Boundary edges parallel to the segment, start then end.
  std::vector<TFPoint> FBoundaryEdges;
  // One box per loop; none for an absent or empty loop.
  std::vector<TFRect> FBoxes;
  std::vector<const TFRect*> FBoxesBoundary;
  TFPoint FBoundaryPoint1, FBoundaryPoint2;
  TkvHatchBoundaries FBoundaryPolylines;
  std::vector<TF2DPoint>* FParsedLines = nullptr;
  size_t FParsedLinesPrevCount = 0;
  TFPoint FPoint1, FPoint2;

  void AddCrossing();
  bool IsOnParallelEdge(const TFPoint& M) const;
};

// Clips the segment ALine[0]-ALine[1] with a parser of its own (see TkvParserLineHatch::Parse).
void ClipHatchLine(TkvHatchBoundaries ABoundaryPolylines, const TF2DPoint (&ALine)[2],
                   std::vector<TF2DPoint>& AParsedLines);
