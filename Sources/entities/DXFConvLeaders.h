// The leader entity TkvDXFLeader (LEADER): a path through control points (straight segments, or a spline) whose
// first point carries an arrow. It is a spline whose control points are the leader's vertices, and it owns an insert
// that draws the arrow block. Like a dimension it has a dimension style and an override set through which its arrow
// size, scale, arrow kind and text style are read and written.
//
// The after-load step takes the arrow tip from the first control point and the text point from the last, gives a
// spline leader its knots (0, 0, the running sums of the segment lengths, then the total three more times), computes
// the path, and places the arrow: turned by the direction from the first distinct point to the tip, scaled by the
// arrow size times the arrow scale, shown only when half the first segment holds it.
//
// The path of a spline leader is the cubic through every vertex (as a spline through its fit points: chord-length
// parameters, a natural end), leaving the tip along the first segment, so that the arrow lies along it.
//
// Ownership: the arrow insert is the leader's own (made with it, freed with it); the style and the override set are
// held through counting holders (TkvDimStyleRefs). The XML form is in DXFConvDimensionsXML.cpp.
#pragma once

#include <vector>

#include "document/DXFConvInserts.h"
#include "document/DXFConvSplines.h"
#include "entities/DXFConvDimStyles.h"

class TkvDXFLeader : public TkvDXFSpline {
public:
  KV_DECLARE_CLASS()
  // The spline's attributes, then "Arrowhead", "DimStyle", "LeaderPathType" (1 for a spline), the child
  // "Properties", "ArrowType" and "ArrowSize". See the source for reading.
  KV_DECLARE_XML_PROPERTIES()

  // An arrowhead, a straight path, a new arrow insert.
  TkvDXFLeader();
  ~TkvDXFLeader() override;

  TkvCADEntities GetEntType() const override { return ceLeader; }
  TkvDXFEntity* GetEntityDimStyle() const override { return GetDimStyle(); }
  // 1001 "ACAD", 1000 "DSTYLE", 1002 "{"; and 1002 "}".
  bool BeginExtDataBlock(TkvCADExtendedData& AData) override;
  void EndExtDataBlock(TkvCADExtendedData& AData) override;
  // The "DSTYLE" data (AddDimStyleExtData): the overrides the file gave, then those of the override set whose value
  // differs from the style's. Nothing, false, when there is none.
  bool GetExtData(TkvCADExtendedData& AData) const override;
  // The leader's own iteration; then, when the leader and its arrow insert are both visible, the insert's, with the
  // document's inside-insert switch (AutoInsert) on for that call.
  int DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc) override;
  // See the top of the file and the source.
  void Loaded(TkvDXFConverter* AConverter) override;
  // The spline's points; those of a spline path are the curve through the vertices (see the top of the file).
  void CalcPolyPoints() override;
  // The spline's links, the override set's, then a placeholder style in the DIMSTYLE table.
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  // The leader's and the arrow insert's.
  void SetColorCAD(const TkvColorCAD& AValue) override;
  void SetVisibility(bool AValue) override;
  // The spline's step, then the arrow insert's and the override set's.
  void SetConverter(TkvDXFConverter* AConverter) override;
  // The spline's copy; from another leader: the arrow insert loses its block, the arrowhead flag, the style, the
  // path kind, the hook line, its direction and the annotation (kind, handle, height, width) are copied, and a copy of its override set is made
  // (or the own one dropped).
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The spline's step, the arrow insert's, then the override set and the style are let go.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;

  // Adjusts the last control points for the hook towards the annotation (see the source). Nothing for a leader
  // without control points.
  void AddHookLine(bool AFlag, int AHookDir, double AWidth, double AGap, int AAnnotation, const TFPoint& ADirection);
  // The hook line's own vertex: the last control point repeated, the one before it moved from the last point by one
  // arrow length (the arrow size times the arrow scale, the style's where the leader's are 0) along ADirection (against
  // it when AHookDir is not 1). Nothing for a leader without control points.
  void AddHookVertex(int AHookDir, const TFPoint& ADirection);
  // The last segment lies more than 15 degrees off the horizontal ADirection (false with fewer than two control
  // points or a segment of no length).
  bool LastSegmentSlants(const TFPoint& ADirection) const;
  // A leader whose DWG record would imply a hook line it does not have: no hook line, an annotation (AAnnotation,
  // the kind a writer gives, not 3), and the last segment of the file's points (FileControlPoints) slanting off its
  // horizontal direction (as LastSegmentSlants): a reader of the record adds the hook.
  bool HookLineImplied(int AAnnotation) const;
  // The control points as the file gave them, before AddHookLine moved the last ones towards the annotation: what the
  // writers write (with the annotation kind), so that a reader of their file adds the hook once, as it did here.
  std::vector<TFPoint> FileControlPoints() const;

  TkvDXFInsert* GetInsert() const { return FInsert.get(); }
  bool GetArrowhead() const { return FArrowhead; }
  void SetArrowhead(bool AValue) { FArrowhead = AValue; }
  bool GetIsSpline() const { return FIsSpline; }
  void SetIsSpline(bool AValue) { FIsSpline = AValue; }

  // The annotation the leader points at, as the files record it: its kind (DXF 73: 0 multi-line text, 1 tolerance,
  // 2 block reference, 3 none), the handle of the annotation entity (DXF 340; 0 for none; a writer writes it only
  // when it names an entity of its file), and the text annotation's height and width (DXF 40, 41).
  int32_t GetAnnotationType() const { return FAnnotationType; }
  void SetAnnotationType(int32_t AValue) { FAnnotationType = AValue; }
  uint64_t GetAnnotationHandle() const { return FAnnotationHandle; }
  void SetAnnotationHandle(uint64_t AValue) { FAnnotationHandle = AValue; }
  double GetTextAnnotationHeight() const { return FTextAnnotationHeight; }
  void SetTextAnnotationHeight(double AValue) { FTextAnnotationHeight = AValue; }
  double GetTextAnnotationWidth() const { return FTextAnnotationWidth; }
  void SetTextAnnotationWidth(double AValue) { FTextAnnotationWidth = AValue; }
  // The path ends in a hook line towards the annotation (DXF 75, the DWG record's hook-line bit); the control points
  // hold its vertices as the file gave them.
  bool GetHookLine() const { return FHookLine; }
  void SetHookLine(bool AValue) { FHookLine = AValue; }
  // The side the hook goes to from the path's end, as the files record it: DXF 74 (1 along the horizontal direction,
  // 0 against it; the DWG record's hook-direction bit) and that direction, DXF 211 (the DWG record's X direction).
  // The readers build the hook from them; the writers write them as read.
  int32_t GetHookDirection() const { return FHookDirection; }
  void SetHookDirection(int32_t AValue) { FHookDirection = AValue; }
  const TFPoint& GetHorizontalDirection() const { return FHorizontalDirection; }
  void SetHorizontalDirection(const TFPoint& AValue) { FHorizontalDirection = AValue; }
  // The colour of a block annotation whose dimension line colour is BYBLOCK (DXF 77; the DWG record's by-block
  // colour): 0 where the file gives none. The writers write it where it is not 0, as the release's own files do.
  int32_t GetBlockColor() const { return FBlockColor; }
  void SetBlockColor(int32_t AValue) { FBlockColor = AValue; }
  // The offsets of the last vertex from the block annotation's insertion point (DXF 212) and from the annotation's
  // placement point (DXF 213; the DWG record's end-point projection from R14 on), as the files record them: written
  // where they are not zero.
  const TFPoint& GetBlockOffset() const { return FBlockOffset; }
  void SetBlockOffset(const TFPoint& AValue) { FBlockOffset = AValue; }
  const TFPoint& GetAnnotationOffset() const { return FAnnotationOffset; }
  void SetAnnotationOffset(const TFPoint& AValue) { FAnnotationOffset = AValue; }
  // Taken from the first and the last control point by the after-load step.
  const TFPoint& GetArrowPoint() const { return FArrowPoint; }
  const TFPoint& GetTextPoint() const { return FTextPoint; }
  // The direction of the arrow in degrees, worked out by the after-load step.
  double GetArrowAngle() const { return FArrowAngle; }

  // A TkvDXFDimensionStyle, or a placeholder until links are resolved. Setting it makes the new style the owner of
  // an existing override set (its overrides are dropped).
  TkvDXFEntity* GetDimStyle() const { return FRefs.GetStyle(); }
  void SetDimStyle(TkvDXFEntity* AValue) { FRefs.SetStyle(AValue); }
  // The style a leader without one takes (at its load, or when XML is read): overrides made meanwhile stay.
  void TakeDefaultStyle(TkvDXFEntity* AValue) { FRefs.TakeDefaultStyle(AValue); }
  // The override set, made on first use (the leader's document, the style as owner).
  TkvDXFDimensionProperties* GetDimensionProperties() const { return FRefs.Properties(FConverter); }
  TkvDXFDimensionProperties* GetDimensionPropertiesIfAny() const { return FRefs.PropertiesIfAny(); }

  // DIMASZ of the override set; a negative value is ignored, and setting a size sets ArrowScale to 1.
  double GetArrowSize() const { return Props()->GetArrowSize(); }
  void SetArrowSize(double AValue);
  // DIMSCALE of the override set.
  double GetArrowScale() const { return Props()->GetScale(); }
  void SetArrowScale(double AValue) { Props()->SetScale(AValue); }
  // The leader arrow kind; set through CheckedArrowType and SetLeaderArrowByIndex. Like DIMLDRBLK, setting it takes
  // the block away from the arrow insert, so that the next after-load step draws the new kind.
  int GetArrowType() const { return ArrowTypeOfByte(Props()->GetLeaderArrowKind()); }
  void SetArrowType(int AValue);
  TkvDXFBlock* GetDIMBLK() const { return Props()->GetDIMBLK(); }
  void SetDIMBLK(TkvDXFEntity* AValue) { Props()->SetDIMBLK(AValue); }
  TkvDXFBlock* GetDimBlk1() const { return Props()->GetDimBlk1(); }
  void SetDimBlk1(TkvDXFEntity* AValue) { Props()->SetDimBlk1(AValue); }
  TkvDXFBlock* GetDimBlk2() const { return Props()->GetDimBlk2(); }
  void SetDimBlk2(TkvDXFEntity* AValue) { Props()->SetDimBlk2(AValue); }
  TkvDXFBlock* GetDIMLDRBLK() const { return Props()->GetDIMLDRBLK(); }
  // Also takes the block away from the arrow insert, so that the next after-load step sets it again.
  void SetDIMLDRBLK(TkvDXFEntity* AValue);
  TkvDXFEntity* GetTextStyle() const { return Props()->GetTextStyle(); }
  void SetTextStyle(TkvDXFEntity* AValue) { Props()->SetTextStyle(AValue); }

private:
  TkvDXFDimensionProperties* Props() const { return GetDimensionProperties(); }
  // The arrow insert placed and loaded (see the source); AIndex is the control point that gave the direction.
  void BuildArrow(TkvDXFConverter* AConverter, int AIndex);

  bool FArrowhead = true;
  TFPoint FArrowPoint{};
  double FArrowAngle = 0;
  TObjectPtr<TkvDXFInsert> FInsert;
  bool FIsSpline = false;
  // The parts of each span of a spline path, from the document at the after-load step.
  int FPathParts = 0;
  TFPoint FTextPoint{};
  int32_t FAnnotationType = 3;
  uint64_t FAnnotationHandle = 0;
  double FTextAnnotationHeight = 1;
  double FTextAnnotationWidth = 1;
  bool FHookLine = false;
  int32_t FHookDirection = 1;
  TFPoint FHorizontalDirection{1, 0, 0};
  int32_t FBlockColor = 0;
  TFPoint FBlockOffset{};
  TFPoint FAnnotationOffset{};
  // The control points before the first hook AddHookLine added; HasHook: it added one.
  std::vector<TFPoint> FHooklessControls;
  bool FHasHook = false;
  TkvDimStyleRefs FRefs;
};
