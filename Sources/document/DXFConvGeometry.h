// Routines of the document module over curve entities: arcs from bulges, ellipses from points, the screen parameters
// of an arc drawn under an iteration, and the routines that append polyline vertices and copy computed points.
#pragma once

#include <vector>

#include "document/DXFConvCircles.h"
#include "document/DXFConvDocument.h"
#include "platform/List.h"

class TkvDXFVertex;
class TkvDXFSpline;

// The arc of a bulge from AP1 to AP2 (angles normalised: both in [0, 360), the end a turn above the start when they
// would be equal): the arc takes its centre, radius, start and end angles.
void SetArcByBulge(TkvDXFArc& AArc, const TFPoint& AP1, const TFPoint& AP2, double ABulge);

// A new ellipse centred on ACenter whose axes end at AAxis1 and AAxis2 (the farther one is the major axis), running
// from 0 to 360, or from the parametric angle of AStart and to that of AEnd when they are given. Nil when an axis end
// lies within 1e-9 of the centre.
TObjectPtr<TkvDXFEllipse> EllipseByPoints(const TFPoint& ACenter, const TFPoint& AAxis1, const TFPoint& AAxis2,
                                          const TFPoint* AStart, const TFPoint* AEnd);

// When the iteration's XScale and YScale are both 0 (not worked out yet): XScale := the length of the matrix's X axis
// (0 below 1e-10), negative for a mirrored matrix; YScale := the length of the Y axis; Angle := the direction of the
// X axis in degrees.
void CalcArcAxesParams(TkvCADIterate& AParams);

// An arc or ellipse as the renderer draws it with one arc call: the box of the whole curve, its end points, centre,
// radii and end angles, all in drawing coordinates.
struct TkvArcDrawParams {
  bool Valid = false;
  TFRect Box = BadRectSentinel;  // the box of the full circle or ellipse
  TFPoint StartPoint{};          // the first computed point, transformed
  TFPoint EndPoint{};            // the last computed point, transformed
  TFPoint Center{};
  double RadiusX = 0, RadiusY = 0;
  double StartAngle = 0, EndAngle = 0;  // radians in [0, 2 pi) about the centre
};

// Fills ARecord for an arc or ellipse (after Loaded) drawn under AParams (see the source for the conditions). Valid
// only for an extrusion of exactly (0, 0, 1), an ellipse whose major axis lies along X or Y, and a matrix whose X
// axis has a length. Answers ARecord.Valid.
bool GetArcDrawParams(const TkvDXFArc& AArc, TkvCADIterate& AParams, TkvArcDrawParams& ARecord);

// A new vertex at APoint with bulge ABulge appended to AList (whose owner owns it from then on); answers it.
TkvDXFVertex* AddVertexToList(plat::TList& AList, const TFPoint& APoint, double ABulge);
TkvDXFVertex* AddVertexNoBulge(plat::TList& AList, const TFPoint& APoint);
// AddVertexToList on the polyline's vertices; a 3D polyline's vertex is flagged as a 3D vertex.
TkvDXFVertex* AddPolylineVertex(TkvDXFPolyline& APolyline, const TFPoint& APoint, double ABulge);

// Nothing for a polyline without computed points; otherwise a copy of its points (reversed with AReversed, the first
// point repeated at the end with AClosed) appended to ALists.
void AddPolylinePointsToList(std::vector<std::vector<TFPoint>>& ALists, const TkvCADBasePolyline& APolyline,
                             bool AClosed, bool AReversed);

// Whether the object is tessellated with the document's parts per circle (ACircleSetting: every member of the
// polyline family) or per spline span (splines).
bool IsCurveForPartsCount(const TkvDXFEntity* AObject, bool ACircleSetting);
