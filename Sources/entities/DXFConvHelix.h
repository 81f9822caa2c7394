// HELIX (TkvCADHelix): a spline whose fit points its after-load step generates from the axis base point (Point), the
// start point, the end radius, the number of turns, the height of one turn and the turning sense; 16 fit points a
// turn, the radius growing linearly from the start point's distance to the axis to the end radius, with the helix's
// unit tangents at both ends as the spline's end tangents. The spline's own after-load step then computes the curve
// through them.
//
// Turns come from files: a number of turns that is not a finite positive number, or values that would give points
// that are not finite numbers, give no fit points; the count of fit points is bounded (HelixMaxSteps + 1).
#pragma once

#include "document/DXFConvSplines.h"

// The most steps (fit points less one) a helix generates, whatever its number of turns.
constexpr int HelixMaxSteps = 100000;

class TkvCADHelix : public TkvDXFSpline {
public:
  KV_DECLARE_CLASS()
  // The spline's attributes, then "Start" (a point), "Radius", "Turns", "TurnHeight" and "Clockwise"; reading sets
  // them.
  KV_DECLARE_XML_PROPERTIES()

  TkvCADEntities GetEntType() const override { return ceHelix; }
  // The control points, fit points and knots are cleared, the fit points and the end tangents generated (see the top
  // of the file), then the spline's step.
  void Loaded(TkvDXFConverter* AConverter) override;
  // The spline's copy; from another helix also the five values.
  void AssignEntity(const TkvDXFEntity* ASource) override;

  const TFPoint& GetStart() const { return FStart; }
  void SetStart(const TFPoint& AValue) { FStart = AValue; }
  double GetRadius() const { return FRadius; }
  void SetRadius(double AValue) { FRadius = AValue; }
  double GetTurns() const { return FTurns; }
  void SetTurns(double AValue) { FTurns = AValue; }
  double GetTurnHeight() const { return FTurnHeight; }
  void SetTurnHeight(double AValue) { FTurnHeight = AValue; }
  bool GetClockwise() const { return FClockwise; }
  void SetClockwise(bool AValue) { FClockwise = AValue; }

  // Appends the fit points of the helix to AFit (see the top of the file); nothing for turns or values that give no
  // points. AStartTangent and AEndTangent, when given, get the unit tangents of the helix at its first and last fit
  // point (untouched when there are none).
  void GenerateFitPoints(TFPointList& AFit, TFPoint* AStartTangent = nullptr, TFPoint* AEndTangent = nullptr) const;

private:
  TFPoint FStart{};
  double FRadius = 0;
  double FTurns = 0;
  double FTurnHeight = 0;
  bool FClockwise = false;
};
