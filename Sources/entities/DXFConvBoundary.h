// The two-dimensional edges of hatch and fill boundaries (Tkv2DCurve and its descendants) and the boundary path
// Tkv2DBoundaryList.
//
//   Tkv2DCurve (TkvListObject)      no data; EdgeType 255
//   ├── Tkv2DLine                   start and end point; EdgeType 1
//   └── Tkv2DPoints                 the built point sequence (CalcPoints)
//       ├── Tkv2DArc                centre, radius, start and end parameter, flag byte; EdgeType 2
//       │   └── Tkv2DEllipse        the arc's data and the major axis; Radius is the axis ratio; EdgeType 3
//       ├── Tkv2DPolyline           vertices, bulges, closed bit; EdgeType 0 (a polyline path)
//       └── Tkv2DSpline             controls, knots, weights, degree, rational and periodic bits, fit points and
//                                   their start and end tangents; EdgeType 4
//
// Coordinates lie in the plane of the entity that owns the boundary; angles are degrees. Bulges, knots and weights
// are kept as doubles, as the drawing files store them and the writers write them back.
//
// Ownership: an edge owns its lists and its built points; a path (Tkv2DBoundaryList) owns its edges and frees them
// in Clear and on destruction, while Delete, SetItem, SetCount and CopyFrom only unlink or share (the caller then
// owns what it took out). Edges are freed through Free (FreeObject, TObjectPtr).
//
// Tessellation: polyline and spline edges use tessellator instances of their own (never the library's shared one),
// so CalcPoints takes no lock. Spline edges from files may carry any degree and knot and control counts that
// disagree: the tessellator validates them and yields no points, or a bounded few; the knot padding of the cubic
// evaluation works on a copy, so the stored knots stay as read.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "document/DXFConvXMLValues.h"
#include "foundation/Properties.h"
#include "foundation/kvConsts.h"
#include "foundation/kvLists.h"

// Edge types as the drawing formats number them.
constexpr uint8_t EdgeTypePolyline = 0;
constexpr uint8_t EdgeTypeLine = 1;
constexpr uint8_t EdgeTypeArc = 2;
constexpr uint8_t EdgeTypeEllipse = 3;
constexpr uint8_t EdgeTypeSpline = 4;
constexpr uint8_t EdgeTypeNone = 255;

// Bits of the arc's flag byte.
constexpr uint8_t ArcFlagCounterClockWise = 0x01;
constexpr uint8_t ArcFlagAngleInParam = 0x02;  // ellipses only

// Bits of the spline's parameter word.
constexpr uint32_t SplineParamsDegreeMask = 0xFF;
constexpr uint32_t SplineParamsRational = 0x100;
constexpr uint32_t SplineParamsPeriodic = 0x200;

// The root of the edges. Its answers are those of an empty edge: type 255, no points, start and end (0, 0).
class Tkv2DCurve : public TkvListObject {
public:
  KV_DECLARE_CLASS()

  // --- Overridable operations -------------------------------------------------------------------------------------
  // Copies the defining data of an edge of this class or a descendant; nothing for another class or nil.
  virtual void Assign(const Tkv2DCurve* ASource);
  // Frees the built points (edges with a point sequence only).
  virtual void ClearPoints();
  virtual int GetCount() const;
  virtual TF2DPoint GetEndPoint() const;
  virtual uint8_t GetEdgeType() const;
  // Point AIndex of the sequence; (0, 0) while none is built. An index outside built points raises EListError.
  virtual TF2DPoint GetPoints(int AIndex) const;
  virtual TF2DPoint GetStartPoint() const;
  // Builds the point sequence from the defining data.
  virtual void CalcPoints();
  // Turns the edge around (see each class); with ARecalc an arc rebuilds its points.
  virtual void Reverse(bool ARecalc);
  // Same edge type and the same defining data (see each class).
  virtual bool IsEdgeEqual(const Tkv2DCurve* AOther) const;

  uint8_t EdgeType() const { return GetEdgeType(); }
  int Count() const { return GetCount(); }
  TF2DPoint StartPoint() const { return GetStartPoint(); }
  TF2DPoint EndPoint() const { return GetEndPoint(); }
};

class Tkv2DLine : public Tkv2DCurve {
public:
  KV_DECLARE_CLASS()
  // "StartPoint", "EndPoint".
  KV_DECLARE_XML_PROPERTIES()

  void SetStartPoint(const TF2DPoint& P) { FStartPoint = P; }
  void SetEndPoint(const TF2DPoint& P) { FEndPoint = P; }

  void Assign(const Tkv2DCurve* ASource) override;
  // Always 2.
  int GetCount() const override;
  TF2DPoint GetEndPoint() const override { return FEndPoint; }
  uint8_t GetEdgeType() const override;
  // The start for index 0, the end for any other index.
  TF2DPoint GetPoints(int AIndex) const override;
  TF2DPoint GetStartPoint() const override { return FStartPoint; }
  // Exchanges the two points.
  void Reverse(bool ARecalc) override;
  // Both points within 1e-9 per coordinate.
  bool IsEdgeEqual(const Tkv2DCurve* AOther) const override;

private:
  TF2DPoint FEndPoint{};
  TF2DPoint FStartPoint{};
};

// The base of the edges that are drawn as a built point sequence.
class Tkv2DPoints : public Tkv2DCurve {
public:
  KV_DECLARE_CLASS()

  Tkv2DPoints();
  ~Tkv2DPoints() override;

  // Frees the built points first.
  void Assign(const Tkv2DCurve* ASource) override;
  void ClearPoints() override;
  // The number of built points (0 while none is built).
  int GetCount() const override;
  TF2DPoint GetEndPoint() const override;
  TF2DPoint GetPoints(int AIndex) const override;
  TF2DPoint GetStartPoint() const override;

  // The built points; nil while none is built.
  const TF2DPointList* Points() const { return FPoints.get(); }

protected:
  // Frees the old sequence and starts an empty one with room for ACapacity points.
  TF2DPointList& NewPoints(int ACapacity);
  std::unique_ptr<TF2DPointList> FPoints;
};

// A circular arc: CalcPoints builds circle parts + 1 points (GetCirclePartsSetting). A new arc is all zero and
// clockwise; a clockwise arc runs from the angle -StartParam clockwise to -EndParam. Equal parameters give a full
// turn.
class Tkv2DArc : public Tkv2DPoints {
public:
  KV_DECLARE_CLASS()
  // "CenterPoint", "EndParam", "Radius", "StartParam", then "Flags" (the flag byte: without it the turning
  // direction, and for an ellipse the parameter rule, would not survive the form).
  KV_DECLARE_XML_PROPERTIES()

  TF2DPoint GetCenterPoint() const { return FCenterPoint; }
  void SetCenterPoint(const TF2DPoint& P) { FCenterPoint = P; }
  bool GetCounterClockWise() const { return (FFlag & ArcFlagCounterClockWise) != 0; }
  void SetCounterClockWise(bool AValue);
  double GetEndParam() const { return FEndParam; }
  void SetEndParam(double AValue) { FEndParam = AValue; }
  double GetRadius() const { return FRadius; }
  void SetRadius(double AValue) { FRadius = AValue; }
  double GetStartParam() const { return FStartParam; }
  void SetStartParam(double AValue) { FStartParam = AValue; }
  uint8_t GetFlag() const { return FFlag; }
  void SetFlag(uint8_t AValue) { FFlag = AValue; }

  // Centre, flag byte, parameters and radius.
  void Assign(const Tkv2DCurve* ASource) override;
  // Circle parts + 1, built or not.
  int GetCount() const override;
  uint8_t GetEdgeType() const override;
  void CalcPoints() override;
  // Toggles the direction, exchanges the parameters and replaces each by 360 minus itself (the same arc traced the
  // other way); with ARecalc the points are built again.
  void Reverse(bool ARecalc) override;
  // Equal flag bytes, centres within 1e-9, radius and parameters equal by the relative rule (eps 1e-9).
  bool IsEdgeEqual(const Tkv2DCurve* AOther) const override;

  // The parameter of an angle (degrees): the angle itself for a circle.
  virtual double AngleToParam(double AAngle) const;
  // The major and minor radius and the sine and cosine of the major axis' direction.
  virtual void GetAxes(double& AMajor, double& AMinor, double& ASin, double& ACos) const;

protected:
  TF2DPoint FCenterPoint{};
  double FEndParam = 0;
  uint8_t FFlag = 0;
  double FRadius = 0;
  double FStartParam = 0;
};

// An elliptic arc: FMajorPoint is the end of the major axis relative to the centre, Radius the minor/major ratio.
// With IsAngleInParam (set for a new ellipse) the start and end are angles turned into parameters.
class Tkv2DEllipse : public Tkv2DArc {
public:
  KV_DECLARE_CLASS()
  // The arc's attributes with "MajorPoint" before "Flags".
  KV_DECLARE_XML_PROPERTIES()

  Tkv2DEllipse();

  TF2DPoint GetMajorPoint() const { return FMajorPoint; }
  void SetMajorPoint(const TF2DPoint& P) { FMajorPoint = P; }
  bool GetIsAngleInParam() const { return (FFlag & ArcFlagAngleInParam) != 0; }
  void SetIsAngleInParam(bool AValue);

  // The arc's data and the major point.
  void Assign(const Tkv2DCurve* ASource) override;
  uint8_t GetEdgeType() const override;
  // Nothing changes: an elliptic edge keeps its direction.
  void Reverse(bool ARecalc) override;
  // The arc's test and the major points within 1e-9.
  bool IsEdgeEqual(const Tkv2DCurve* AOther) const override;
  double AngleToParam(double AAngle) const override;
  void GetAxes(double& AMajor, double& AMinor, double& ASin, double& ACos) const override;

private:
  TF2DPoint FMajorPoint{};
};

// A polyline edge (the whole of a polyline path): vertices with bulges. The bulge of vertex i bends the segment to
// vertex i + 1, the last vertex's bulge the segment back to vertex 0, whatever Closed says.
class Tkv2DPolyline : public Tkv2DPoints {
public:
  KV_DECLARE_CLASS()
  // "Closed"; the child "Vertexes" with "Count" and one "Vertex" ("Point", "Bulge") per vertex.
  KV_DECLARE_XML_PROPERTIES()

  Tkv2DPolyline();
  ~Tkv2DPolyline() override;

  void AddVertex(const TF2DPoint& P);
  // Creates the bulge list on first use, pads it with zeros until it holds one entry less than there are
  // vertices, then appends AValue: a bulge given after its vertex belongs to that vertex.
  void AddBulge(double AValue);
  // No vertices, no bulge list.
  void Clear();
  // (0, 0) at or past the end.
  TF2DPoint GetVertex(int AIndex) const;
  int GetVertexesCount() const { return FVertexes->Count(); }
  // 0 when the list is missing or shorter.
  double GetBulge(int AIndex) const;
  int GetBulgesCount() const { return FBulges ? FBulges->Count() : 0; }
  // The last vertex; nil without vertices.
  const TF2DPoint* GetLastVertex() const;
  bool GetClosed() const { return (FProps & 1) != 0; }
  void SetClosed(bool AValue);
  // A bulge list exists and is not empty.
  bool HasBulge() const { return FBulges && FBulges->Count() > 0; }
  const TF2DPointList& Vertexes() const { return *FVertexes; }
  const TkvDoubleList* Bulges() const { return FBulges.get(); }

  // The props byte, the vertices and a copy of the bulges (none when the source has none).
  void Assign(const Tkv2DCurve* ASource) override;
  // The last vertex; the last built point when there are no vertices.
  TF2DPoint GetEndPoint() const override;
  uint8_t GetEdgeType() const override;
  // A vertex per zero bulge; a bulged segment as its start, circle parts - 1 inner points and its end.
  void CalcPoints() override;
  // Nothing changes.
  void Reverse(bool ARecalc) override;
  // Equal props, both with or both without bulges, equal bulge and vertex lists.
  bool IsEdgeEqual(const Tkv2DCurve* AOther) const override;

private:
  std::unique_ptr<TkvDoubleList> FBulges;
  uint8_t FProps = 0;
  std::unique_ptr<TF2DPointList> FVertexes;
};

// A spline edge: degrees 1, 2 and 4..9 as a general B-spline (rational with weights when Rational is set), any
// other degree as a cubic curve by knots. The fit points and end tangents a file gives with the control points are
// kept for the writers (R2010 and later files hold them); the curve comes from the control points alone.
class Tkv2DSpline : public Tkv2DPoints {
public:
  KV_DECLARE_CLASS()
  // "Degree", "Periodic", "Rational"; the children "ControlPoints", "KnotsPoints", "Weights"; with fit points also
  // "StartTangent", "EndTangent" and the child "FitPoints".
  KV_DECLARE_XML_PROPERTIES()

  Tkv2DSpline();
  ~Tkv2DSpline() override;

  void AddControl(const TF2DPoint& P);
  void AddKnot(double AValue);
  // Creates the weight list on first use.
  void AddWeight(double AValue);
  // (0, 0) and 0 at or past the end.
  TF2DPoint GetControl(int AIndex) const;
  double GetKnot(int AIndex) const;
  int GetControlsCount() const { return FControls->Count(); }
  int GetKnotsCount() const { return FKnots->Count(); }
  int GetWeightsCount() const { return FWeights ? FWeights->Count() : 0; }
  // The last control point; nil without controls.
  const TF2DPoint* GetLastVertex() const;
  int GetDegree() const { return static_cast<int>(FParams & SplineParamsDegreeMask); }
  // The low byte of AValue.
  void SetDegree(int AValue);
  bool GetRational() const { return (FParams & SplineParamsRational) != 0; }
  void SetRational(bool AValue);
  bool GetPeriodic() const { return (FParams & SplineParamsPeriodic) != 0; }
  void SetPeriodic(bool AValue);
  uint32_t GetParams() const { return FParams; }
  const TF2DPointList& Controls() const { return *FControls; }
  const TkvDoubleList& Knots() const { return *FKnots; }
  const TkvDoubleList* Weights() const { return FWeights.get(); }
  void AddFitPoint(const TF2DPoint& P) { FFitPoints->Add(P); }
  int GetFitPointsCount() const { return FFitPoints->Count(); }
  // (0, 0) at or past the end.
  TF2DPoint GetFitPoint(int AIndex) const;
  const TF2DPointList& FitPoints() const { return *FFitPoints; }
  // The tangents at the first and last fit point; (0, 0) when not given.
  TF2DPoint GetStartTangent() const { return FStartTangent; }
  void SetStartTangent(const TF2DPoint& P) { FStartTangent = P; }
  TF2DPoint GetEndTangent() const { return FEndTangent; }
  void SetEndTangent(const TF2DPoint& P) { FEndTangent = P; }
  // Fit points or an end tangent given.
  bool HasFitData() const
  {
    return GetFitPointsCount() > 0 || FStartTangent.X != 0 || FStartTangent.Y != 0 || FEndTangent.X != 0 ||
           FEndTangent.Y != 0;
  }

  // The parameter word, controls, knots, fit points, tangents and a copy of the weights (none when the source has
  // none).
  void Assign(const Tkv2DCurve* ASource) override;
  uint8_t GetEdgeType() const override;
  void CalcPoints() override;
  // Nothing changes.
  void Reverse(bool ARecalc) override;
  // Both with or both without knots, equal knot lists, equal control lists.
  bool IsEdgeEqual(const Tkv2DCurve* AOther) const override;

private:
  std::unique_ptr<TF2DPointList> FControls;
  std::unique_ptr<TF2DPointList> FFitPoints;
  std::unique_ptr<TkvDoubleList> FKnots;
  uint32_t FParams = 0;
  std::unique_ptr<TkvDoubleList> FWeights;
  TF2DPoint FStartTangent{};
  TF2DPoint FEndTangent{};
};

// One boundary path: edges in order and the path's type flags as the drawing formats give them (1 for a new path).
class Tkv2DBoundaryList : public TkvListObject {
public:
  KV_DECLARE_CLASS()
  // "Flags", "SourceHandles" (the source handles separated by blanks, when there are any) and one element per edge;
  // the element is named "Boundary" (GetXMLNodeName). Reading makes edges of registered edge classes only; any other
  // element is reported and skipped.
  KV_DECLARE_XML_PROPERTIES()

  Tkv2DBoundaryList() = default;
  ~Tkv2DBoundaryList() override;
  Tkv2DBoundaryList(const Tkv2DBoundaryList&) = delete;
  Tkv2DBoundaryList& operator=(const Tkv2DBoundaryList&) = delete;

  UnicodeString GetXMLNodeName() const override { return u"Boundary"; }

  uint8_t GetBoundaryType() const { return FBoundaryType; }
  void SetBoundaryType(uint8_t AValue) { FBoundaryType = AValue; }
  int Count() const { return static_cast<int>(FObjects.size()); }
  // Sets the list length; edges cut off are not freed, new places are nil.
  void SetCount(int AValue);

  // Takes ownership of AEdge (nil is stored as an empty place); answers its index.
  int Add(Tkv2DCurve* AEdge);
  // AIndex 0 .. Count; raises EListError outside.
  void Insert(int AIndex, Tkv2DCurve* AEdge);
  // Unlinks without freeing; raises EListError outside 0 .. Count - 1.
  void Delete(int AIndex);
  // Checked: EListError outside 0 .. Count - 1. SetItem stores without freeing the old edge.
  Tkv2DCurve* GetItem(int AIndex) const;
  void SetItem(int AIndex, Tkv2DCurve* AEdge);
  Tkv2DCurve* operator[](int AIndex) const { return GetItem(AIndex); }
  // Frees every edge and empties the list.
  void Clear();
  // This path's list becomes exactly the ACount edges of AList from AIndex on (shared, not copied: the caller then
  // shortens AList). The range is cut to what AList holds.
  void CopyFrom(const Tkv2DBoundaryList& AList, int AIndex, int ACount);
  // Frees its own edges; from another path it takes the boundary type and the source handles, from a plain list of
  // edges (a TkvList or a platform pointer list holding Tkv2DCurve pointers) the type 0, from anything else it stays
  // empty; then a copy of each source edge, in order (nil edges are skipped).
  void AssignBoundary(const TObject* AObject);
  // Equal types and the same edges in any order (each edge matches a distinct edge of the other by IsEdgeEqual).
  bool IsBoundaryEqual(const Tkv2DBoundaryList* AList) const;

  // The edges (places may be nil).
  const std::vector<Tkv2DCurve*>& Edges() const { return FObjects; }

  // The handles of the drawing's objects this path was made from (an associative hatch follows them), as the file
  // gave them; a writer writes only those that name an object of its file.
  const std::vector<uint64_t>& SourceHandles() const { return FSourceHandles; }
  void AddSourceHandle(uint64_t AHandle) { FSourceHandles.push_back(AHandle); }
  void SetSourceHandles(std::vector<uint64_t> AHandles) { FSourceHandles = std::move(AHandles); }

private:
  uint8_t FBoundaryType = 1;
  std::vector<Tkv2DCurve*> FObjects;
  std::vector<uint64_t> FSourceHandles;
};

// The edges of a plain list entry (TkvList or platform pointer list holding Tkv2DCurve pointers); false when
// AObject is no plain list.
bool PlainEdgeList(const TObject* AObject, std::vector<Tkv2DCurve*>& AEdges);
// A new edge of the class of ASource filled by Assign; nil for nil.
TObjectPtr<Tkv2DCurve> CopyEdge(const Tkv2DCurve* ASource);

// True when AId is the XML property named AName.
bool IsXMLProperty(const TkvXMLPropertyId& AId, std::u16string_view AName);
// A list of numbers from its XML element, written in double or in single precision; false when the element holds
// no such list.
bool ReadDoubleListXML(TkvDoubleList& AList, const TkvNodeSample* ANode);
