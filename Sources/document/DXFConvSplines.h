// SPLINE (TkvDXFSpline): control points with knots and weights, or fit points with optional end tangents; a member
// of the polyline family (DXFConvPolylines.h).
//
// The after-load step computes the curve in one of three ways:
// - the fit points joined by straight segments, when the extended flag bit 0x1 says so;
// - a chord-length cubic interpolation through the fit points, when the spline has more fit points than control
//   points (IsByAngles): one Hermite span per pair of fit points, NumberOfPartsInSpline points a span, with the
//   derivatives of the C2 spline (end tangents where given); a spline of degree 1, 2 or 4 to 9 held by its fit
//   points is drawn instead as the curve of its own degree through them (ThroughFitPoints), which the writers give
//   it as its control points, where that curve can be made;
// - otherwise a tessellation of the control points by the curve tessellator: general (rational) B-splines of degree
//   1, 2 and 4 to 9, the cubic by knots for any other degree, the control polygon without knots.
//
// Knots and weights are kept as doubles, as files store them. The stored lists stay as read: the interpolation
// works on a copy of the fit points without repeated points (Length is the chord length of that copy), so a writer
// writes back what was read and a second Loaded gives the same curve. A spline keeps no extrusion after loading (its
// points stand in world coordinates); the normal a file gives it, the plane of a planar spline, is kept apart (Normal)
// for the writers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/DXFConvPolylines.h"

class TkvCADExtendedData;

// Spline flag bits (DXF group 70); the others stay as read. Planar and linear describe the geometry; from R2013 on
// a spline made from fit points also carries "defined by fit points" and the bit of its knot parameterisation:
// chord lengths, their square roots, or uniform (SplineFitFlags).
constexpr int32_t SplineFlagClosed = 0x1;
constexpr int32_t SplineFlagPeriodic = 0x2;
constexpr int32_t SplineFlagRational = 0x4;
constexpr int32_t SplineFlagPlanar = 0x8;
constexpr int32_t SplineFlagLinear = 0x10;
constexpr int32_t SplineFlagChordKnots = 0x20;
constexpr int32_t SplineFlagSqrtChordKnots = 0x40;
constexpr int32_t SplineFlagUniformKnots = 0x80;
constexpr int32_t SplineFlagByFitPoints = 0x400;
// How the knots of a spline made from fit points follow the fit points (R2013 files store it; older ones know only
// chord lengths); custom: the spline is defined by its control points.
enum TkvSplineKnotParameterization { skpChord = 0, skpSqrtChord = 1, skpUniform = 2, skpCustom = 15 };
// The flags of a spline made from fit points with knots of that parameterisation: "defined by fit points" and the
// parameterisation's bit (none for another value).
constexpr int32_t SplineFitFlags(int AParameterization)
{
  return SplineFlagByFitPoints |
         (AParameterization >= skpChord && AParameterization <= skpUniform ? SplineFlagChordKnots << AParameterization
                                                                           : 0);
}
// Extended flag bit: the fit points joined by straight segments are the curve.
constexpr int32_t SplineExtFlagFitPolyline = 0x1;

// The planar and linear flags of a spline whose file stores none (a DWG file), as its defining points (the control
// points, else the fit points) give them: points in one plane within 1e-9 of their extent are planar, on one line
// (linear, also planar) within 1e-12 of it: no farther than rounding moves the points of a line (writers flag a
// spline 2e-10 of its extent off a line as no line). The DWG reader flags what it reads so, and the DWG writer
// foresees what a reader will make of what it writes.
int32_t SplineShapeFlags(const TFPoint* APoints, int ACount);

class TkvDXFSpline : public TkvCADBasePolyline {
public:
  KV_DECLARE_CLASS()
  // Then "Degree", the tangents, and the point, knot and weight lists as child elements.
  KV_DECLARE_XML_PROPERTIES()

  // Degree 3, empty lists.
  TkvDXFSpline();
  ~TkvDXFSpline() override;

  TkvCADEntities GetEntType() const override { return ceSpline; }
  // See the top of the file; then the family sequence.
  void Loaded(TkvDXFConverter* AConverter) override;
  // For a spline defined by fit points whose computed points are still empty (fewer than two distinct fit points):
  // the distinct fit points with Z 0, in world coordinates.
  void CalcPolyPoints() override;
  // The application block of the spline's own extended data: the library's application name and "{".
  bool BeginExtDataBlock(TkvCADExtendedData& AData) override;
  // "}".
  void EndExtDataBlock(TkvCADExtendedData& AData) override;
  // With extended flags: the block holding 1070 70 and 1071 the flags; answers whether AData then holds any item.
  // Without: false, nothing added.
  bool GetExtData(TkvCADExtendedData& AData) const override;
  // The family copy; from another spline also the extended flags, degree, tangents, normal, the three tolerances and
  // copies of the four lists.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The inherited step, then the four lists are emptied.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;

  // New slot: the extended flag bit 0x1.
  virtual bool GetIsFitPolyline() const;

  // More fit points than control points.
  bool GetIsByAngles() const { return ControlCount() < FitCount(); }
  // With at most one fit point, a copy of each control point to AProc in order; otherwise nothing.
  void GetPoints(TFPointProc AProc) const;

  int ControlCount() const { return FControls->Count(); }
  int FitCount() const { return FFit->Count(); }
  int KnotCount() const { return FKnots->Count(); }
  int WeightCount() const { return FWeights->Count(); }
  // Checked.
  TFPoint GetControlPoint(int AIndex) const { return FControls->GetItem(AIndex); }
  // Fit point AIndex; on a closed spline AIndex = FitCount answers fit point 0; any other index the zero point.
  TFPoint GetFitPoint(int AIndex) const;
  // 0 when AIndex is not an index of the list.
  double GetKnot(int AIndex) const;
  double GetWeight(int AIndex) const;
  // Nothing when AIndex is not an index of the list.
  void SetKnot(int AIndex, double AValue);
  void SetWeight(int AIndex, double AValue);
  void AddKnot(double AValue) { FKnots->Add(AValue); }
  void AddWeight(double AValue) { FWeights->Add(AValue); }

  TFPointList& Controls() const { return *FControls; }
  TFPointList& Fit() const { return *FFit; }
  TkvDoubleList& Knots() const { return *FKnots; }
  TkvDoubleList& Weights() const { return *FWeights; }

  uint8_t GetDegree() const { return FDegree; }
  void SetDegree(uint8_t AValue) { FDegree = AValue; }
  // A zero vector means no tangent.
  const TFPoint& GetBeginningTangent() const { return FBeginningTangent; }
  void SetBeginningTangent(const TFPoint& AValue) { FBeginningTangent = AValue; }
  const TFPoint& GetEndingTangent() const { return FEndingTangent; }
  void SetEndingTangent(const TFPoint& AValue) { FEndingTangent = AValue; }
  int32_t GetFlagsExtented() const { return FFlagsExtented; }
  void SetFlagsExtented(int32_t AValue) { FFlagsExtented = AValue; }
  // The normal of the spline's plane as the file gave it (DXF 210): only written back, never applied to the points.
  const TFPoint& GetNormal() const { return FNormal; }
  void SetNormal(const TFPoint& AValue) { FNormal = AValue; }
  // How closely the curve follows the fit points (DXF group 44); 0 when not given (it then passes through them).
  double GetFitTolerance() const { return FFitTolerance; }
  void SetFitTolerance(double AValue) { FFitTolerance = AValue; }
  // The tolerances of the knots and of the control points (DXF groups 42 and 43, held with the control points of a
  // DWG record); 0 when not given. Only written back, never applied to the curve.
  double GetKnotTolerance() const { return FKnotTolerance; }
  void SetKnotTolerance(double AValue) { FKnotTolerance = AValue; }
  double GetControlTolerance() const { return FControlTolerance; }
  void SetControlTolerance(double AValue) { FControlTolerance = AValue; }
  // Property Length: the chord length of the distinct fit points, set by the interpolation (0 otherwise).
  double Length() const { return FLen; }

  // The knots and control points of the cubic through the fit points, the knots spaced by AParameterization (chord
  // lengths, their square roots, or 1 a span). An end with a tangent takes it as its end derivative: the unit
  // tangent times the fit points' chord length over the knot range (per unit of chord length with chord knots); an
  // end without one (a zero vector) is a natural end, where the second derivative is zero. False, nothing set, for
  // another degree than 3, fewer than two fit points, fit points that are not distinct, or the custom kind.
  bool CubicThroughFitPoints(int AParameterization, std::vector<double>& AKnots,
                             std::vector<TFPoint>& AControls) const;
  // The knots and control points of the curve of the spline's own degree through its fit points: the cubic above
  // for degree 3; for degrees 1, 2 and 4 to 9 the clamped curve whose knots are the averages of each run of degree
  // consecutive fit-point parameters (spaced by AParameterization; the parameter of an end with a tangent counted
  // twice), passing through every fit point at its parameter, with an end tangent as its end derivative as the
  // cubic takes it (a curve of degree 1 has none). With ADropRepeats a fit point equal to the one before it is
  // taken once. False, nothing set, for another degree, fewer fit points than the degree asks (the control points,
  // one more per tangent, must outnumber the degree), fit points that are not distinct, or the custom kind.
  bool ThroughFitPoints(int AParameterization, std::vector<double>& AKnots, std::vector<TFPoint>& AControls,
                        bool ADropRepeats = false) const;

  // A spline with more control points than its degree and no knots (a file that declares knots and gives none) gets
  // the clamped uniform knot vector: degree + 1 zeros, 1 .. controls - degree - 1, degree + 1 times controls - degree.
  // Answers whether knots were made; the readers warn of it.
  bool RebuildMissingKnots();

  // The fit-point interpolation with ASteps points a span (see the top of the file).
  void InterpolateFitPoints(int ASteps);
  // The same interpolation through APoints (points equal to the one before them taken once) with the end tangents
  // given (a zero vector: a natural end), into the polyline points; Length becomes the points' chord length.
  void InterpolateThrough(const TFPointList& APoints, TFPoint AStartTangent, TFPoint AEndTangent, int ASteps);
  // The curve of ThroughFitPoints (chord-length parameters) with ASteps parts a knot span, as a spline of a degree
  // other than 3 held by its fit points is drawn; false, nothing changed, where that curve cannot be made.
  bool TessellateFitFrame(int ASteps);
  // The control-point tessellation with ASteps parts a span.
  void TessellateControlPoints(int ASteps);

private:
  TFPoint FBeginningTangent{};
  TFPoint FEndingTangent{};
  TFPoint FNormal{0, 0, 1};
  std::unique_ptr<TFPointList> FControls;
  std::unique_ptr<TFPointList> FFit;
  std::unique_ptr<TkvDoubleList> FKnots;
  std::unique_ptr<TkvDoubleList> FWeights;
  double FLen = 0;
  double FFitTolerance = 0;
  double FKnotTolerance = 0;
  double FControlTolerance = 0;
  int32_t FFlagsExtented = 0;
  uint8_t FDegree = 3;
};
