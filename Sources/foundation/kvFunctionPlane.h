// Plane geometry in XY: direction angles and arc angle ranges, points on circles and ellipses, line and segment
// intersection, the position of a point against a segment, point-in-polygon tests, polygon areas and polyline
// lengths, circle and ellipse constructions.
//
// Z is ignored unless a routine says otherwise. Angles are in degrees unless a routine takes a unit. Arc angle
// ranges run counter-clockwise from the start to the end angle; a start above the end passes through 0/360.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "foundation/kvConsts.h"
#include "foundation/kvFunctionGeometry.h"

class IkvArrayFPoint;

// ---------------------------------------------------------------------------------------------------------------
// Angles.

enum TkvAngleUnit : uint8_t { auDegrees, auRadians };

// The direction of To - From, with the X difference multiplied by SignX and the Y difference by SignY, in
// [0, full turn) of the unit. A vector whose X difference is within Tol of 0 points a quarter turn up (Y >= 0) or
// three quarters; a direction that rounds to a full turn (relative 1e-9) is 0.
double GetAngleOfVector(const TFPoint& From, const TFPoint& To, TkvAngleUnit Unit = auDegrees, double Tol = 1e-9,
                        int SignX = 1, int SignY = 1);
// The direction of (X, Y) in degrees [0, 360); 90 or 270 when |X| < 1e-9.
double AngleOfXY(double X, double Y);
// The cosine of the angle between two vectors, clamped to [-1, 1]; 1 when the product of their squared lengths
// does not exceed 1e-9.
double CosAngleXY(const TFPoint& U, const TFPoint& V);
double AngleBetweenVectors(const TFPoint& U, const TFPoint& V, bool Radians = false);
// CosAngleXY(A - C, B - C) > 0.
bool IsSameDirectionXY(const TFPoint& A, const TFPoint& B, const TFPoint& C);
// The angle at A between B and C in degrees, by the cosine rule; 90 when A coincides with B or C.
double AngleAtVertex(const TFPoint& A, const TFPoint& B, const TFPoint& C);
using TkvPointMap = std::function<TFPoint(const TFPoint&)>;
// The three points passed through Map first.
double AngleAtVertexMapped(const TFPoint& A, const TFPoint& B, const TFPoint& C, const TkvPointMap& Map);
// Angle lies on the arc from Start to End (inputs in [0, 360], compared with the relative rule, eps 1e-9). Equal
// start and end hold only that angle.
bool IsAngleOnArc(double Angle, double Start, double End);
// The middle angle of the arc from Start to End.
double ArcMidAngle(double Start, double End);
// In place: negative angles gain 360, both go FloatMod 360; when they are then equal, End = Start + 360.
void NormalizeArcAngles(double& Start, double& End);
// A copy with AngleS = FloatMod(AngleS, 360) and, only when it exceeds 360, AngleE = FloatMod(AngleE, 360).
TkvArcR NormalizeArcR(const TkvArcR& Arc);
// The parametric angle in degrees [0, 360) of a point of an ellipse with major-axis vector Major and minor/major
// Ratio; with Relative the point is taken relative to Center. 90 for a degenerate axis or ratio.
double EllipseParamAngle(const TFPoint& Center, const TFPoint& Major, const TFPoint& P, bool Relative,
                         double Ratio);

// ---------------------------------------------------------------------------------------------------------------
// Points on curves.

// (C.X + R cos Angle, C.Y + R sin Angle), Angle in degrees; Z = C.Z with KeepZ, else 0.
TFPoint PolarPoint(const TFPoint& C, bool KeepZ, double Angle, double R);
TPoint PolarIntPoint(const TPoint& C, double Angle, double R);
// C + the rotation (CosR, SinR) of (RX cos T, RY sin T), T in degrees; Z = C.Z.
TFPoint EllipsePoint(const TFPoint& C, double T, double CosR, double SinR, double RY, double RX);
// A + (B - A)*Dist/|B - A| in 3D; A itself when |B - A|^2 does not exceed Threshold or is 0.
TFPoint PointAtDistanceToward(const TFPoint& A, const TFPoint& B, double Threshold, double Dist);
// The same on integer points (threshold 1e-9), X and Y rounded up.
TPoint IntPointAtDistanceToward(const TPoint& A, const TPoint& B, double Dist);

// ---------------------------------------------------------------------------------------------------------------
// Segments and lines.

// The position of P against the directed segment A to B:
//   0 left, 1 right, 2 on the line beyond B, 3 on the line behind A, 4 between A and B, 5 at A, 6 at B.
// A Tol of 0 uses LengthTolerance of the segment's length for the side test and exact tests for the ends.
int ClassifyPointToSegment(const TFPoint& P, const TFPoint& A, const TFPoint& B, double Tol = 0);
// max(1e-9, L*1e-9).
double LengthTolerance(double L);
// P lies on the line of the segment (ClassifyPointToSegment >= 2).
bool IsPointOnSegmentLine(const TFPoint& P, const TFPoint& A, const TFPoint& B, double Tol = 0);
// P within the XY box, each bound widened by 1e-9 (the box may be given in either orientation).
bool IsPointInBoxXY(const TFRect& Box, const TFPoint& P);
// P lies in the XY box of A and B and the three points are collinear.
bool IsPointOnSegment(const TFPoint& A, const TFPoint& B, const TFPoint& P, double Tol = 0);
// False when |(B - A) x (D - C)| < Tol (parallel); otherwise true, and Point (when given) receives the crossing of
// the two infinite lines (Z = 0).
bool IntersectLinesXY(const TFPoint& A, const TFPoint& B, const TFPoint& C, const TFPoint& D, double Tol,
                      TFPoint* Point = nullptr);
// False when |(B - A) x (D - C)| < 1e-9; otherwise Point (when given) receives the crossing of the lines, and the
// result is true only when both line parameters lie in [0, 1] (each bound within 1e-9).
bool IntersectSegmentsXY(const TFPoint& A, const TFPoint& B, const TFPoint& C, const TFPoint& D,
                         TFPoint* Point = nullptr);
// The segments A-B and C-D are parallel: |cross product of their directions| <= Tol.
bool IsParallelPoints(const TFPoint& A, const TFPoint& B, const TFPoint& C, const TFPoint& D, double Tol);
// The same for two segments given as pairs of points.
bool IsParallelLines(const TFPoint (&S1)[2], const TFPoint (&S2)[2], double Tol);

// ---------------------------------------------------------------------------------------------------------------
// Polygons and lengths. A polygon is closed: its last point joins the first.

// The ray from P towards +X against edge A-B: 1 it crosses, 0 P lies on the edge, 2 no crossing.
int SegmentCrossing(const TFPoint& P, const TFPoint& A, const TFPoint& B, double Tol);
// 0 outside, 1 inside, 2 on the boundary. Box, when given, is the polygon's XY extent (a quick rejection).
int PointInPolygon(const IkvArrayFPoint& Polygon, const TFPoint& P, const TFRect* Box = nullptr, double Tol = 0);
// The even-odd rule over the polygons with more than two points: true when an odd number of them hold P inside
// (PointInPolygon 1). Boxes, when not empty, holds one box per polygon (nullptr entries for none).
bool PointInPolygons(std::span<const IkvArrayFPoint* const> Polygons, const TFPoint& P,
                     std::span<const TFRect* const> Boxes, double Tol = 0);
// The shoelace area of points 0..Last (Last < 0: all); 0 when Last <= 1.
double PolygonArea(const IkvArrayFPoint& Points, int Last = -1);
// The length of the first N points (N < 0: all); with Closed and N > 2 the closing segment is added.
double PolylineLength(const IkvArrayFPoint& Points, bool Closed, int N = -1);

// ---------------------------------------------------------------------------------------------------------------
// Circles and ellipses.

// The circle through three points (centre Z from P1); false when they are collinear.
bool CircleByThreePoints(const TFPoint& P1, const TFPoint& P2, const TFPoint& P3, double& R, TFPoint& C);
// SafeSqrt(s(s - a)(s - b)(s - c)), s half the perimeter.
double HeronArea(double A, double B, double C);
double TriangleAreaXY(const TFPoint& A, const TFPoint& B, const TFPoint& C);
// The area between a circular arc and its chord.
double ArcSegmentArea(const TkvArcR& Arc);
// The ellipse given by its centre and one end of each axis: Major runs to the farther end, Ratio is the shorter
// distance over the longer. False when an end lies within 1e-9 of the centre.
bool EllipseAxesToMajorRatio(const TFPoint& C, const TFPoint& P1, const TFPoint& P2, TFPoint& Major,
                             double& Ratio);
bool EllipseRadiiToMajorRatio(double RX, double RY, TFPoint& Major, double& Ratio);
// The ends of the principal axes of the ellipse given by its centre and the ends of two conjugate diameters;
// false for a degenerate configuration.
bool ConjugateDiametersToAxes(const TFPoint& C, const TFPoint& D1, const TFPoint& D2, TFPoint& AxisX,
                              TFPoint& AxisY);
