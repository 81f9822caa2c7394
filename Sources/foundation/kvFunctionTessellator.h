// The curve tessellator: arcs given by two points and a bulge, circular and elliptic arcs, cubic B-splines by
// knots, general (rational) B-splines of degree 1, 2 and 4 to 9, cubic and quadratic Bezier segments, all turned
// into points appended to an output target chosen beforehand.
//
// Targets: a typed list (TFPointList gets the points, TF2DPointList their X and Y, TkvDoubleList X, Y and Z as three
// items) or a procedure that stores each point, by value, into a list of the caller's. Points are never handed out
// as heap records.
//
// Threads: each emitting operation holds the instance's re-entrant lock for its whole run. Setting the target, the
// part counts and the quality takes no lock, so a caller that shares one instance between threads holds Lock()
// around setting the target and the Create... calls that follow.
//
// Bounds: every loop is bounded by counts fixed before it starts (part counts are clamped to 3..255, the knot walk
// of a span takes at most ceil(1/AIncT) + 1 steps, quadratic subdivision stops at its recursion limit), and one
// spline call evaluates at most MaxSplinePoints curve points (besides its end points), so hostile knot vectors,
// NaN or infinite coordinates and zero-length pieces all end, in bounded memory.
#pragma once

#include <cstdint>
#include <mutex>

#include "foundation/kvConsts.h"
#include "foundation/kvLists.h"

// Stores one emitted point into the list it was set with.
using TkvProcAddPointInList = void (*)(void* AList, const TFPoint& P);

class TkvGeneratorShapeEdge : public TObject {
public:
  // The most curve points one CreateSplineByKnots or CreateBSpline call evaluates (about 100 MB of TFPoint
  // records); the rest of a larger spline is dropped.
  static constexpr int64_t MaxSplinePoints = int64_t(1) << 22;

  // Circle parts 48, spline parts 24, quality 0, no target.
  TkvGeneratorShapeEdge();
  ~TkvGeneratorShapeEdge() override;
  TkvGeneratorShapeEdge(const TkvGeneratorShapeEdge&) = delete;
  TkvGeneratorShapeEdge& operator=(const TkvGeneratorShapeEdge&) = delete;

  // Enter and leave the instance's re-entrant lock (Lock answers 0).
  int Lock();
  void Unlock();

  // Parts per arc and per spline span, clamped to 3..255.
  uint32_t NumberCirclePart() const { return FNumberCirclePart; }
  void SetNumberCirclePart(uint32_t Value);
  uint32_t NumberSplinePart() const { return FNumberSplinePart; }
  void SetNumberSplinePart(uint32_t Value);
  // Quality index 0..6 (larger values are clamped to 6) into the table 1.0, 1e-6, 0.005, 0.1, 1.0, 5.0, 10.0; for
  // the entry q the flatness limits of quadratic pieces become 0.5/q^2 (squared) and 4/q (Manhattan).
  uint32_t QualityApproximation() const { return FQualityApproximation; }
  void SetQualityApproximation(uint32_t Value);
  double DistanceToleranceSquare() const { return FDistanceToleranceSquare; }
  double DistanceToleranceManhattan() const { return FDistanceToleranceManhattan; }
  uint8_t RecursionLimit() const { return FRecursionLimit; }

  // Target: AList with AProc storing each point (no output when either is null).
  void SetListAndProc(void* AList, TkvProcAddPointInList AProc);
  // Target: a typed list; TFPointList, TF2DPointList and TkvDoubleList receive points, other lists nothing. Null
  // clears the target.
  void SetBaseList(TkvBaseList* AList);
  // The kind of the current target (ltNil when none).
  TkvListType ListType() const { return FListType; }
  // A target is set that receives points.
  bool HasOutput() const;

  // True for degrees 1, 2 and 4..9, which CreateBSpline draws; degree 3 goes to CreateSplineByKnots.
  static bool IsBSpline(int ADegree);

  // The arc from P1 to P2 whose bulge (tangent of a quarter of the included angle, positive counter-clockwise) is
  // Bulge: centre (Z from P1), radius and start and end angles in degrees with AngleS <= AngleE. With output it
  // emits P1, NumberCirclePart - 1 inner points with Z stepping from P1.Z towards P2.Z, and P2. A bulge of 0 is the
  // straight segment: the result is all zero and P1 and P2 are emitted.
  TkvArcR CreateBulgesArc(const TFPoint& P1, const TFPoint& P2, double Bulge);
  // NumberCirclePart + 1 points from the start to the end angle (degrees, counter-clockwise; a start above the end
  // passes through 0).
  void CreateCircularArc(const TFPoint& ACenter, double ARadius, double AStartAngle, double AEndAngle);
  // The same on an ellipse: ARatPoint is the major-axis vector, ARation the minor/major ratio, the angles are
  // parametric, in degrees.
  void CreateEllipticArc(const TFPoint& ACenter, const TFPoint& ARatPoint, double ARation, double AStartAngle,
                         double AEndAngle);
  // The ellipse from its centre and one end of each axis; the arc runs between the parametric angles of the given
  // points (0 and 360 when null). Nothing when an axis end lies at the centre.
  void CreateEllipticArcByPoints(const TFPoint& ACenter, const TFPoint& ARatPoint1, const TFPoint& ARatPoint2,
                                 const TFPoint* AStartPoint, const TFPoint* AEndPoint);
  // A cubic B-spline by control points and knots, walking each span in parameter steps of |span|*AIncT over the
  // range the knots define (knot 3 to knot n, n control points). AKnots is padded in place with copies of its last
  // knot (0 for an empty list) until it holds four more knots than there are control points; a caller that must keep
  // its stored knots passes a copy. The curve starts with the first control point where the knots are clamped there
  // (knots 1 to 3 equal), and ends with the last where knots n to n + 2 are equal; an end that is not clamped is the
  // curve's own value at its knot, never the control point beyond it. Runs without output too (the padding still
  // happens). Knots that leave no span to walk, or a non-positive AIncT, give only the first and last control points
  // (or the curve's ends, where it has a span).
  void CreateSplineByKnots(const IkvArrayFPoint& AControls, TkvDoubleList& AKnots, double AIncT);
  // A B-spline of degree 1, 2 or 4..9, rational when AWeights is given: NumberSplinePart + 1 points per non-empty
  // knot span from knot p to knot n (n control points, fewer where the knots end before; inner knot points appear
  // twice): nothing beyond the range the knots define. Evaluations that fail (a knot vector that decreases or is
  // not finite) are skipped, and when any failed, or too few control points or knots leave no span, and there is
  // more than one control point the last control point ends the output. Other degrees emit nothing.
  void CreateBSpline(const IkvArrayFPoint& AControls, const TkvDoubleList& AKnots, const TkvDoubleList* AWeights,
                     int ADegree);
  // A cubic Bezier segment: P1, then the curve at t = 0, 1/n, 2/n, ... while t < 1 (t accumulated in doubles, so
  // P1 comes twice and rounding may add a point just short of t = 1), then P4.
  void CreateCubicSpline(const TFPoint& APoint1, const TFPoint& APoint2, const TFPoint& APoint3,
                         const TFPoint& APoint4);
  // A quadratic Bezier segment by adaptive subdivision: only the inner points, with Z = 0.
  void CreateQuadraticSpline(const TFPoint& APoint1, const TFPoint& APoint2, const TFPoint& APoint3);

private:
  void Emit(double X, double Y, double Z);
  void Emit(const TFPoint& P) { Emit(P.X, P.Y, P.Z); }
  void EmitArc(double CX, double CY, double CZ, double RX, double RY, double CosT, double SinT, double AStart,
               double AEnd);
  void QuadraticPiece(const TFPoint& P1, const TFPoint& P2, const TFPoint& P3, int Depth);

  std::recursive_mutex FLock;
  void* FList = nullptr;
  TkvProcAddPointInList FAddPoint = nullptr;
  TFPointList* FFPointList = nullptr;
  TF2DPointList* FF2DPointList = nullptr;
  TkvDoubleList* FDoubleList = nullptr;
  TkvListType FListType = ltNil;
  uint32_t FNumberCirclePart = 48;
  uint32_t FNumberSplinePart = 24;
  uint32_t FQualityApproximation = 0;
  double FDistanceToleranceManhattan = 4.0;
  double FDistanceToleranceSquare = 0.5;
  uint8_t FRecursionLimit = 16;
};

// The arc of a bulge (centre, radius, angles), without points, as CreateBulgesArc computes it with the library's
// circle part count; with Normalize the angles go through NormalizeArcAngles.
void BulgeToArc(const TFPoint& P1, const TFPoint& P2, bool Normalize, TkvArcR& Arc, double Bulge);
// The ADegree + 1 non-zero B-spline basis values at AU in the span that starts at AKnots[ASpan] (Cox-de Boor, a zero
// denominator counting as 0) into ABasis; ADegree is at most 9, and AKnots must hold ASpan - ADegree + 1 up to
// ASpan + ADegree.
void BSplineBasis(const double* AKnots, int ASpan, int ADegree, double AU, double* ABasis);
// The centre of the bulge arc (Z from P1).
TFPoint BulgeArcCenter(const TFPoint& P1, const TFPoint& P2, double Bulge);
