// The simplest drawable entities and the vertex record of polylines:
//
//   TkvDXFPenLine <- TkvDXFLine (LINE) <- TkvDXFSolid (SOLID) <- TkvDXFTrace (TRACE)
//                                                             <- TkvDXF3dFace (3DFACE) <- TkvSTL3dFace (STL facets)
//                 <- TkvDXFPoint (POINT, with the display shape the drawing header asks for)
//   TkvDXFEntity  <- TkvDXFVertex (VERTEX: no layer, colour or document of its own; polylines own them)
//
// Each computes its box, reports its box points and copies itself; its after-load step prepares what the renderer
// draws (the point's display shape, the solid's face flags). Drawing is the renderer's.
//
// Coordinates: lines, points and solids keep their points as read. The points of lines and points are world
// coordinates; the corners of a solid or trace are object coordinates of its extrusion, taken into world
// coordinates by the extrusion matrix when the solid is iterated (and for its box).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "document/DXFConvPenBases.h"

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFLine.

class TkvDXFLine : public TkvDXFPenLine {
public:
  KV_DECLARE_CLASS()
  // Then "Point1", "Length", "Angle"; "Point1" is read.
  KV_DECLARE_XML_PROPERTIES()

  TkvCADEntities GetEntType() const override { return ceLine; }
  // Nothing: line coordinates are world coordinates.
  void ApplyExtrusion() override {}
  // Only the layer default: a line without a layer gets the document's layer "0". No line-type default (a line
  // read without one draws with its layer's pattern) and no other step.
  void Loaded(TkvDXFConverter* AConverter) override;
  // The box of both points; with a Z thickness also of both points raised by it along world Z.
  TFRect GetBox() const override;
  // Without Z thickness the two points (true); otherwise the corners of the box.
  bool GetBoxPoints(TFPointProc AProc, bool AAll) const override;
  // The pen-line copy; from another line also the end point.
  void AssignEntity(const TkvDXFEntity* ASource) override;

  const TFPoint& GetPoint1() const { return FPoint1; }
  void SetPoint1(const TFPoint& AValue) { FPoint1 = AValue; }
  // The 3D distance of the points; 0 when its square is at most 1e-9.
  double GetLength() const;
  // Moves the end point along the line to distance AValue from the start (see the source).
  void SetLength(double AValue);
  // The direction from the start to the end point in the XY plane, degrees in [0, 360).
  double GetAngle() const;
  // Turns the end point about the start in the XY plane to direction AValue (degrees), keeping its XY distance and
  // its Z (see the source).
  void SetAngle(double AValue);

protected:
  TFPoint FPoint1{};
};

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFPoint.

// The display shape of a point: polylines in world coordinates and their box.
struct TkvPointShape {
  TFRect Box = BadRectSentinel;
  std::vector<std::vector<TFPoint>> Groups;
};

class TkvDXFPoint : public TkvDXFPenLine {
public:
  KV_DECLARE_CLASS()

  TkvCADEntities GetEntType() const override { return cePoint; }
  // Nothing: the location is a world point.
  void ApplyExtrusion() override {}
  // The pen-line step (BYLAYER when no line type), then UpdateShape.
  void Loaded(TkvDXFConverter* AConverter) override;
  // Inside a dimension (the iteration's current insert is one) the point is drawn bare: the shape is dropped first.
  // Then the base step.
  int DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc) override;
  // With a shape its box; otherwise the point's box grown by the point raised by ZThick along world Z.
  TFRect GetBox() const override;
  // With a shape its two box corners; otherwise the point and the point raised by ZThick along the extrusion.
  // Answers true.
  bool GetBoxPoints(TFPointProc AProc, bool AAll) const override;
  // The pen-line copy; the own shape is dropped (the next Loaded builds it).
  void AssignEntity(const TkvDXFEntity* ASource) override;
  void ReleaseReferences() override;
  void FreeOwnedParts() override;

  // Builds the shape for point display mode AMode (low 8 bits) and size ASize (drawing units), with ACircleParts
  // segments for the circle (see the source). Modes 0 and 1, and every mode on a layer named exactly "DEFPOINTS",
  // leave no shape.
  void BuildShape(int32_t AMode, double ASize, int ACircleParts);
  // The shape for the document's point display mode and mark size (TkvDXFConverter::GetPointMarkSize) and its
  // circle segments; none without a document or while the document has not worked out the size of its marks.
  void UpdateShape(const TkvDXFConverter* AConverter);
  // The shape; nil when the point has none.
  const TkvPointShape* GetShape() const { return FShape.get(); }
  void ClearShape() { FShape.reset(); }
  // The angle of the X axis of the coordinate system the point was placed in (degrees; DXF 50, a DWG record's BD in
  // radians), as the files give it.
  double GetXAxisAngle() const { return FXAxisAngle; }
  void SetXAxisAngle(double AValue) { FXAxisAngle = AValue; }

private:
  std::unique_ptr<TkvPointShape> FShape;
  double FXAxisAngle = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFSolid, TkvDXFTrace, TkvDXF3dFace, TkvSTL3dFace.

// Internal-flag bits of a solid, recomputed by UpdateFaceFlags and read by the renderer.
constexpr uint8_t SolidFlagFirstFacesDown = 0x10;
constexpr uint8_t SolidFlagSecondFacesDown = 0x20;
constexpr uint8_t SolidFlagFirstDegenerate = 0x40;
constexpr uint8_t SolidFlagSecondDegenerate = 0x80;
constexpr uint8_t SolidFaceFlags = 0xF0;

class TkvDXFSolid : public TkvDXFLine {
public:
  KV_DECLARE_CLASS()
  // Then "Point2", "Point3".
  KV_DECLARE_XML_PROPERTIES()

  TkvDXFSolid();
  ~TkvDXFSolid() override;

  TkvCADEntities GetEntType() const override { return ceSolid; }
  // Only UpdateFaceFlags: no layer or line-type defaults.
  void Loaded(TkvDXFConverter* AConverter) override;
  // Nothing when not visible in the viewport. With an extrusion the per-entity procedure runs under the iteration
  // matrix preceded by the extrusion matrix, and the iteration gets its own matrix back; the finishing procedure is
  // not called.
  int DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc) override;
  // The corners in world coordinates, with the Z thickness when there is one.
  TFRect GetBox() const override;
  // The corners of the box in object coordinates (extrusion left out); nothing (false) for an invalid box.
  bool GetBoxPoints(TFPointProc AProc, bool AAll) const override;
  // The pen-line step; the cached extrusion matrix is dropped.
  void SetExtrusion(const TFPoint& AValue) override;
  // The line copy; from another solid also the third and fourth corner. The cached matrix is dropped.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  void FreeOwnedParts() override;

  // Recomputes the face bits of the internal flags from the corners (other bits are kept).
  virtual void UpdateFaceFlags();
  // The identity without an extrusion; otherwise the extrusion matrix (rows are the arbitrary axes), built once.
  virtual TFMatrix GetExtrusionMatrix() const;

  // The four corners into APoints and the number of distinct corners (see the source); the first that many slots
  // are the corners to draw, in file order. With AThickness the Z thickness is added to Z; with AExtruding (and an
  // extrusion set) the corners are taken through the extrusion matrix.
  int GetPoints(std::array<TFPoint, 4>& APoints, bool AThickness, bool AExtruding) const;

  const TFPoint& GetPoint2() const { return FPoint2; }
  void SetPoint2(const TFPoint& AValue) { FPoint2 = AValue; }
  const TFPoint& GetPoint3() const { return FPoint3; }
  void SetPoint3(const TFPoint& AValue) { FPoint3 = AValue; }

protected:
  TFPoint FPoint2{};
  TFPoint FPoint3{};

private:
  TFRect CornerBox(bool AExtruding) const;

  mutable std::unique_ptr<TFMatrix> FMatrix;
};

class TkvDXFTrace : public TkvDXFSolid {
public:
  KV_DECLARE_CLASS()

  TkvCADEntities GetEntType() const override { return ceTrace; }
};

class TkvDXF3dFace : public TkvDXFSolid {
public:
  KV_DECLARE_CLASS()

  TkvCADEntities GetEntType() const override { return ce3dFace; }
  // The invisible-edge flags (DXF group 70), stored as read.
  int32_t GetFlags() const override { return FFlags; }
  void SetFlags(int32_t AValue) override { FFlags = AValue; }
  // The solid copy; from another 3D face also the edge flags.
  void AssignEntity(const TkvDXFEntity* ASource) override;

private:
  int32_t FFlags = 0;
};

// A facet made by the STL reader: never marked as facing down.
class TkvSTL3dFace : public TkvDXF3dFace {
public:
  KV_DECLARE_CLASS()

  void UpdateFaceFlags() override;
};

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFVertex.

// Vertex flag bits (DXF group 70).
constexpr int32_t VertexFlagTangent = 0x2;  // a curve-fit tangent is defined
constexpr int32_t VertexFlagSplineFrameControl = 0x10;
constexpr int32_t VertexFlag3D = 0x20;
constexpr int32_t VertexFlag3DMesh = 0x40;
constexpr int32_t VertexFlagPolyfaceMesh = 128;  // the whole value
// A position vertex of a polyface mesh: the 3D mesh vertex bit with the polyface bit.
constexpr int32_t VertexFlagPolyfacePoint = VertexFlag3DMesh | VertexFlagPolyfaceMesh;

class TkvDXFVertex : public TkvDXFEntity {
public:
  KV_DECLARE_CLASS()
  // The root's attributes without "LineWeight", then "Point", "Bulge", "StartWidth", "EndWidth".
  KV_DECLARE_XML_PROPERTIES()

  TkvDXFVertex();
  ~TkvDXFVertex() override;

  bool IsHandleRequired() const override { return false; }
  uint8_t GetInternalFlags() const override { return 1; }
  uint64_t GetHandle() const override { return FHandle; }
  void SetHandle(uint64_t AValue) override { FHandle = AValue; }
  int32_t GetFlags() const override { return FFlags; }
  void SetFlags(int32_t AValue) override { FFlags = AValue; }
  // The box of the point.
  TFRect GetBox() const override;
  // The root's copy; from another vertex its point, polyface indexes (none when it has none), bulge, widths,
  // tangent, colour and flags.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  void FreeOwnedParts() override;

  const TFPoint& GetPoint() const { return FPoint; }
  void SetPoint(const TFPoint& AValue) { FPoint = AValue; }
  double GetBulge() const { return FExtras ? FExtras->Bulge : 0; }
  double GetStartWidth() const { return FExtras ? FExtras->StartWidth : 0; }
  double GetEndWidth() const { return FExtras ? FExtras->EndWidth : 0; }
  // The direction of the curve fitted through a 2D polyline's vertices at this vertex (DXF 50), in degrees; flag 0x2
  // says that the vertex defines one.
  double GetTangent() const { return FExtras ? FExtras->Tangent : 0; }
  // Ignored for a 3D vertex.
  void SetBulge(double AValue);
  void SetStartWidth(double AValue);
  void SetEndWidth(double AValue);
  void SetTangent(double AValue);
  // The vertex holds a tangent: flag 0x2, or a direction other than 0.
  bool HasTangent() const { return (FFlags & VertexFlagTangent) != 0 || GetTangent() != 0; }
  // Flag 0x20. Setting it also zeroes bulge, widths and tangent; clearing it only clears the bit.
  bool GetIs3DVertex() const { return (FFlags & VertexFlag3D) != 0; }
  void SetIs3DVertex(bool AValue);
  bool HasBulge() const { return GetBulge() != 0; }
  // The flags are exactly 128.
  bool IsPolyfaceMeshVertex() const { return FFlags == VertexFlagPolyfaceMesh; }
  bool IsSplineFrameControlPoint() const { return (FFlags & VertexFlagSplineFrameControl) != 0; }
  // Index AIndex (1 to 4) of a polyface face vertex; -1 when the vertex has no indexes (or AIndex is out of range).
  int32_t GetPolyFaceIndex(int AIndex) const;
  // Ignored unless AIndex is 1 to 4; the first index set makes the four (zeros).
  void SetPolyFaceIndex(int AIndex, int32_t AValue);
  // The same as properties: 0 without indexes.
  int32_t GetPolyFaceVertexIndex1() const { return IndexOrZero(1); }
  int32_t GetPolyFaceVertexIndex2() const { return IndexOrZero(2); }
  int32_t GetPolyFaceVertexIndex3() const { return IndexOrZero(3); }
  int32_t GetPolyFaceVertexIndex4() const { return IndexOrZero(4); }
  void SetPolyFaceVertexIndex1(int32_t AValue) { SetPolyFaceIndex(1, AValue); }
  void SetPolyFaceVertexIndex2(int32_t AValue) { SetPolyFaceIndex(2, AValue); }
  void SetPolyFaceVertexIndex3(int32_t AValue) { SetPolyFaceIndex(3, AValue); }
  void SetPolyFaceVertexIndex4(int32_t AValue) { SetPolyFaceIndex(4, AValue); }
  bool HasPolyFaceIndexes() const { return FExtras && FExtras->PolyFaceIndexes; }
  // The vertex's own colour as the files give it (the faces of a polyface mesh have colours of their own); by layer
  // unless set.
  TkvColorCAD GetColorCAD() const override;
  void SetColorCAD(const TkvColorCAD& AValue) override;

private:
  // What most vertices leave unset (a polyline has many vertices, most of them straight, without widths and without
  // face indexes): made by the first value other than the default.
  struct TExtras {
    double Bulge = 0;
    double StartWidth = 0;
    double EndWidth = 0;
    double Tangent = 0;
    std::optional<std::array<int32_t, 4>> PolyFaceIndexes;
    std::optional<TkvColorCAD> Color;
  };
  TExtras& Extras();
  int32_t IndexOrZero(int AIndex) const { return HasPolyFaceIndexes() ? (*FExtras->PolyFaceIndexes)[AIndex - 1] : 0; }

  int32_t FFlags = 0;
  uint64_t FHandle = 0;
  TFPoint FPoint{};
  std::unique_ptr<TExtras> FExtras;
};
