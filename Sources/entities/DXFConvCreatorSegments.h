// The outline of the wide segments of a polyline (TkvCreatorSegments): for every segment whose vertex has a width, a
// quadrilateral (four consecutive points: start + offset, end + offset, end - offset, start - offset) in the
// polyline's outline list (Arrows), one per pair of computed points, so a bulge arc gives one per arc piece. Widths
// grow linearly from the vertex's start width to its end width. Neighbouring quadrilaterals are mitred: their side
// lines meet at their crossings when the corner there is wider than 29 degrees (14.5 when an arc is involved), so
// that sharp turns get no long spikes; the closing segment of a closed polyline joins the first one.
//
// A pattern that is not solid cuts each segment into dash pieces (TkvLines::Vertexes) and the quadrilaterals follow
// the pieces. The dotted-point limit is the caller's: a segment whose dashes would take more points than that is drawn
// solid, and so is every later segment. The polyline's own outline (CreateWidthSegments) passes no pattern.
//
// Arc pieces wider than their circle: both half widths are limited to the arc's radius. Polylines with an extrusion
// are outlined in their object coordinates and the outline is taken back to world coordinates.
//
// The global width check runs first and may change the polyline: a global width of 0 takes the polyline's default
// start width when the first vertex has none; when every vertex has one and the same width at both ends, that width
// becomes the global width (the same outline either way).
//
// A failure empties and frees the outline, and goes on.
#pragma once

#include <cstdint>

#include "foundation/kvConsts.h"
#include "foundation/kvLists.h"

class TkvDXFPolyline;
class TkvDXFVertex;
class TkvLines;

class TkvCreatorSegments {
public:
  // The builder of APolyline's outline: AMatrix (may be nil) scales the pattern's dashes; ALines (may be nil) is the
  // pattern, which the polyline keeps as its outline pattern (ArrowsLines); ADottedPointLimit bounds the dash points
  // of one segment.
  TkvCreatorSegments(TkvDXFPolyline* APolyline, const TFMatrix* AMatrix, TkvLines* ALines, int ADottedPointLimit);
  ~TkvCreatorSegments();
  TkvCreatorSegments(const TkvCreatorSegments&) = delete;
  TkvCreatorSegments& operator=(const TkvCreatorSegments&) = delete;

  // Fills the polyline's outline (see the top of the file); with AAsSolid the dashes are left out. Nothing without a
  // polyline, computed points, piece counts or vertices, and nothing for meshes, polyface meshes and dash pieces.
  void LoadSegments(bool AAsSolid);

private:
  void ComputeVertexRange();
  void CheckGlobalWidth();
  // The full start and end widths of vertex AIndex; false when it has none.
  bool VertexWidths(int AIndex, double& AStart, double& AEnd) const;
  void BuildSegment(int ACount, bool AClosing);
  void AddQuads(const TFPointList& APoints, bool ASolid);
  void AddQuad(const TFPoint& P, const TFPoint& Q, double AWidthP, double AWidthQ, bool AJoin);
  void Join(int APrevious, bool APreviousLinear, int ANext, bool ANextLinear);

  TkvDXFPolyline* FPolyLine = nullptr;
  TFPointList* FArrows = nullptr;
  TkvLines* FLines = nullptr;
  const TFPointList* FPolyPoints = nullptr;
  const TkvIntegerList* FPolyCounts = nullptr;
  bool FHasExtrusion = false;
  TFPoint FPolyExtrusion{};
  bool FHasMatrix = false;
  TFMatrix FMatrix{};
  int FDottedPointLimit = 0;

  TFPointList FPoints;
  int FPointsIndex = 0;
  bool FIsPolylineClosed = false;
  bool FIsPolyLineSolid = true;
  bool FMakeCrossSegments = false;
  bool FIsManyDottedPoints = false;
  double FStartWidth = 0;
  double FEndWidth = 0;
  TFPoint FSegmentSinCos{};
  double FSegmentLength = 0;
  bool FArc = false;
  TFPoint FArcCenter{};
  int FSegmentFirst = -2;
  int FSegmentLast = -2;
  bool FSegmentFirstLinear = true;
  bool FSegmentLastLinear = true;
  int FVertexCount = -1;
  int FVertexFirst = -1;
};
