// Circles, arcs and ellipses: TkvDXFCircle (CIRCLE), TkvDXFArc (ARC) and TkvDXFEllipse (ELLIPSE and elliptic arcs),
// members of the polyline family (DXFConvPolylines.h).
//
// The centre (the inherited Point) is in the object coordinate system (OCS) of the extrusion. The after-load step
// tessellates the curve into N + 1 points in OCS, N being the document's number of parts per circle whatever the
// sweep, and the family sequence takes them to world coordinates, adds the thickness and computes the box.
//
// Angles are in degrees, counter-clockwise from the start to the end angle. An ellipse keeps its start and end
// parameters in the arc's angle fields; its property Angle (the direction of the major axis) is in radians.
//
// An ellipse is read in world coordinates (centre and major axis) and converted into the OCS of its extrusion by its
// first Loaded only (IsExtruded tells whether that is still to do); later Loaded runs give the same points.
#pragma once

#include "document/DXFConvPolylines.h"

// What the tessellation of a circle, arc or ellipse needs: radii, the rotation of the major axis, and the start and
// end angles in degrees.
struct TkvCurveParams {
  double RadiusX = 0, RadiusY = 0;
  double CosRotation = 1, SinRotation = 0;
  double EndAngle = 360, StartAngle = 0;
};

class TkvDXFCircle : public TkvCADBasePolyline {
public:
  KV_DECLARE_CLASS()
  // Then WriteXMLMeasures; "Radius" is read.
  KV_DECLARE_XML_PROPERTIES()
  // "Radius", "Length", "Area".
  virtual void WriteXMLMeasures(TkvNode* ANode, TkvXMLModes AMode);

  TkvCADEntities GetEntType() const override { return ceCircle; }
  // True; SetClosed does nothing.
  bool GetClosed() const override { return true; }
  void SetClosed(bool) override {}
  double GetArea() const override;
  double GetLength() const override;
  // Tessellation into N + 1 points in OCS (flag 0x80 set: a pattern runs on around the curve), then the family
  // sequence.
  void Loaded(TkvDXFConverter* AConverter) override;
  // The dash pieces of a thick curve with a dashed pattern (one run), then the points to world coordinates.
  void CalcPolyPoints() override;
  // The family copy; from another circle also the radius.
  void AssignEntity(const TkvDXFEntity* ASource) override;

  // New slot: the circle's radius twice, no rotation, 0 to 360.
  virtual TkvCurveParams GetCurveParams() const;

  double GetRadius() const { return FRadius; }
  // Ignores a radius not above 1e-9 (and one that is not a number).
  void SetRadius(double AValue);
  // The radius a read gives (SetRadius); one below 0, which no circle or arc has, is read as 0 and noted in
  // ADocument's read repairs (rrCircleRadius) under the circle's handle, which the read has given it.
  void SetRadiusAsRead(TkvDXFConverter& ADocument, double AValue);

protected:
  double FRadius = 0;
};

class TkvDXFArc : public TkvDXFCircle {
public:
  KV_DECLARE_CLASS()
  // Then "EndAngle", "StartAngle"; the measures add "Height".
  KV_DECLARE_XML_PROPERTIES()
  void WriteXMLMeasures(TkvNode* ANode, TkvXMLModes AMode) override;

  TkvCADEntities GetEntType() const override { return ceArc; }
  // Start and end equal modulo 360.
  bool GetClosed() const override;
  // R x the counter-clockwise sweep of GetCurveParams, in radians.
  double GetLength() const override;
  // The area between the arc and its chord.
  double GetArea() const override;
  // SetClosed(false) (no effect), then the circle step.
  void Loaded(TkvDXFConverter* AConverter) override;
  // The circle copy; from another arc also both angles.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The circle's values with the stored angles: when the end is below the start, the start loses its whole turns;
  // when the end is still below it, the end gains one turn.
  TkvCurveParams GetCurveParams() const override;

  // New slot: the distance from the chord's midpoint to the arc's middle point (0 at or below 1e-9 squared).
  virtual double GetArcHeight() const;

  // Centre + R (cos A, sin A) in XY (A in degrees), Z of the centre; OCS.
  TFPoint PointAtAngle(double AAngle) const;
  // The points at the start and end angle, in world coordinates.
  TFPoint GetStartPoint() const;
  TFPoint GetEndPoint() const;

  double GetStartAngle() const { return FStartAngle; }
  void SetStartAngle(double AValue) { FStartAngle = AValue; }
  double GetEndAngle() const { return FEndAngle; }
  void SetEndAngle(double AValue) { FEndAngle = AValue; }

protected:
  double FStartAngle = 0;
  double FEndAngle = 360;
};

class TkvDXFEllipse : public TkvDXFArc {
public:
  KV_DECLARE_CLASS()
  // The arc's attributes without "LineWeight", then "RadPt", "Ratio"; no measures.
  KV_DECLARE_XML_PROPERTIES()
  void WriteXMLMeasures(TkvNode* ANode, TkvXMLModes AMode) override;

  TkvCADEntities GetEntType() const override { return ceEllipse; }
  // 0: the measures of an ellipse are not computed.
  double GetArea() const override { return 0; }
  double GetLength() const override { return 0; }
  // The first time with an extrusion: centre and major axis from world coordinates into the OCS of the extrusion.
  // Then the major radius from the axis, and the arc step.
  void Loaded(TkvDXFConverter* AConverter) override;
  // The arc copy; from another ellipse also the major axis, the ratio and whether the conversion is still to do.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The arc's values, except that stored angles with the start below the end and the end at 360 or beyond run from
  // the start to at most one turn further; minor radius = major x ratio; the rotation of the major axis (none for an
  // axis of no length).
  TkvCurveParams GetCurveParams() const override;

  // The direction of the major axis in degrees: 90 or 270 for an axis along Y.
  double GetMajorAxisAngle() const;
  // The same in radians (property Angle).
  double GetAngle() const;

  // The end of the major axis relative to the centre (property RadPt, also EndPoint).
  const TFPoint& GetRadPt() const { return FRadPt; }
  void SetRadPt(const TFPoint& AValue) { FRadPt = AValue; }
  TFPoint GetEndPoint() const { return FRadPt; }
  void SetEndPoint(const TFPoint& AValue) { FRadPt = AValue; }
  // Minor axis / major axis.
  double GetRatio() const { return FRatio; }
  void SetRatio(double AValue) { FRatio = AValue; }
  // Centre and major axis are still world coordinates (true at creation).
  bool GetIsExtruded() const { return FIsExtruded; }
  void SetIsExtruded(bool AValue) { FIsExtruded = AValue; }

private:
  TFPoint FRadPt{};
  double FRatio = 0;
  bool FIsExtruded = true;
};
