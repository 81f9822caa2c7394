// Multilines: TkvMLineStyle (MLINESTYLE, the item class of the document's MLINESTYLES dictionary) with its elements
// TkvMLineEntry (colour, line type, offset), and TkvCADMLine (MLINE) with its vertices TkvMVertex.
//
// A multiline draws one polyline per element of its style along its vertices, each at the element's offset along the
// vertex's miter direction, broken into dashes by the element's parameter list at each vertex, and an optional fill
// between the outermost elements (style flag bit 1). It is an insert of a block of its own, not in BLOCKS, that its
// after-load step fills: one 3D polyline per element and dash piece, and the fill (a TkvCADPolyPolygon) first.
//
// Parameter lists: one per style element at each vertex. The first value is the element's distance from the vertex
// along the miter; the following values come in pairs, start and end distances of the dashes along the vertex's
// direction. Files may carry fewer lists than the style has elements: a missing list gives that element no points at
// that vertex. Each element also has an area fill parameter list at each vertex (DXF group 42), kept and written as
// the file gives it; the fill is drawn without it. Both lists hold doubles, as files store them.
//
// Ownership: a style owns its elements (freed by Clear(true) and with the style); an element holds its line type, and
// a multiline its style, through counting holders (or the reader's placeholders until links are resolved). A
// multiline owns its vertices, which are its children (GetCount, GetEntity), and its block, which is never shared:
// a copy gets a block of its own, rebuilt at its next load, and the block cannot be replaced (AssignBlockRecord does
// nothing). Vertices are not drawn on their own.
//
// XML: the multiline writes the insert's attributes and "Justify"; its vertices have no XML form. The style writes
// the custom colour's attributes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/DXFConvInserts.h"
#include "document/DXFConvTableItems.h"

class TkvMLineStyle;

// Multiline flag bit: closed.
constexpr int32_t MLineFlagClosed = 0x2;
// Multiline style flag bit: the fill is on.
constexpr int32_t MLineStyleFlagFill = 0x1;

// One element of a multiline style.
class TkvMLineEntry : public TkvDXFEntity {
public:
  KV_DECLARE_CLASS()

  TkvMLineEntry();
  ~TkvMLineEntry() override;

  TkvColorCAD GetColorCAD() const override { return FColor; }
  void SetColorCAD(const TkvColorCAD& AValue) override { FColor = AValue; }
  // A TkvDXFLineType, a placeholder until links are resolved, or nil.
  TkvDXFEntity* GetLineType() const override;
  // Forgets the name of a line type the table does not hold (GetLineTypeName).
  void SetLineType(TkvDXFEntity* AValue) override;
  // A placeholder line type is resolved in the LTYPE table; a name the table does not hold leaves the line type nil
  // and is kept (GetLineTypeName).
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  // The name of the line type the element was read with that the LTYPE table does not hold (a file may name one
  // it does not define): a DXF element names its line type, and writes it back; empty otherwise.
  const UnicodeString& GetLineTypeName() const { return FLineTypeName; }
  // The line type is let go.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;
  // Colour, line type and offset of another element.
  void AssignEntity(const TkvDXFEntity* ASource) override;

  double GetOffset() const { return FOffset; }
  void SetOffset(double AValue) { FOffset = AValue; }

private:
  TkvColorCAD FColor;
  TObjectPtr<TkvTableItem> FLineTypeItem;
  UnicodeString FLineTypeName;
  double FOffset = 0;
};

// MLINESTYLE. The colour is the fill colour; flag bit 1 switches the fill on.
class TkvMLineStyle : public TkvDXFCustomColor {
public:
  KV_DECLARE_CLASS()

  TkvMLineStyle();
  ~TkvMLineStyle() override;

  // Appends a new element with these values and answers it.
  TkvMLineEntry* NewEntry(const TkvColorCAD& AColor, TkvDXFEntity* ALineType, double AOffset);
  // Element AIndex (checked).
  TkvMLineEntry* GetEntry(int AIndex) const;

  // The elements.
  int GetCount() const override { return static_cast<int>(FEntries.size()); }
  TkvDXFEntity* GetEntity(int AIndex) const override { return GetEntry(AIndex); }
  // Only a TkvMLineEntry (0 .. count); the style owns it from then on. False for anything else.
  bool InsertEntity(int AIndex, TkvDXFEntity* AEntity) override;
  int AddEntity(TkvDXFEntity* AEntity) override;
  // Unlinks element AIndex and answers it.
  TkvDXFEntity* DeleteEntity(int AIndex) override;
  int IndexOfEntity(const TkvDXFEntity* AEntity) const override;
  // The inherited step, then the elements (freed when AFree).
  void Clear(bool AFree) override;
  // The custom colour's copy; from another style also its flags, angles, description and a new element for each of its
  // elements (the own ones are freed).
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The inherited step, then each element's.
  void ResolveLinks(TkvDXFConverter* AConverter) override;

  bool HasFill() const { return (FFlags & MLineStyleFlagFill) != 0; }
  // The angles of the start and end caps, in degrees (51, 52): 90 unless a file gives others.
  double GetStartAngle() const { return FStartAngle; }
  void SetStartAngle(double AValue) { FStartAngle = AValue; }
  double GetEndAngle() const { return FEndAngle; }
  void SetEndAngle(double AValue) { FEndAngle = AValue; }
  // The description (3).
  const UnicodeString& GetDescription() const { return FDescription; }
  void SetDescription(const UnicodeString& AValue) { FDescription = AValue; }

private:
  std::vector<TObjectPtr<TkvMLineEntry>> FEntries;
  UnicodeString FDescription;
  double FStartAngle = 90;
  double FEndAngle = 90;
};

// One vertex of a multiline: its point, the direction of the segment that starts there, the miter direction, and one
// parameter list and one area fill parameter list per style element.
class TkvMVertex : public TkvDXFEntity {
public:
  KV_DECLARE_CLASS()

  TkvMVertex();
  ~TkvMVertex() override;

  // Not drawn on its own: nothing, 0.
  int DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc) override;
  // Point, direction, miter and a copy of every list of another vertex.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The lists are emptied.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;

  // Appends AValue to the last list (a first list is made when there is none).
  void Add(double AValue);
  // Appends AValue to the area fill list of the last element (a first element is made when there is none).
  void AddFill(double AValue);
  // Completes the last list, then appends a new empty one (and an empty fill list).
  void NewList();
  // Pads the last list with zeros until it holds two values.
  void Complete();
  // The number of lists.
  int ParamsCount() const { return static_cast<int>(FParams.size()); }
  // The number of values in list AIndex; 0 for a list the vertex does not have.
  int GetPCount(int AIndex) const;
  // Value AValueIndex of list AIndex; 0 for a value the vertex does not have.
  double GetParam(int AIndex, int AValueIndex) const;
  // Ignored for a value the vertex does not have, and while the list is sorted.
  void SetParam(int AIndex, int AValueIndex, double AValue);
  // The number of area fill values of element AIndex; 0 for an element the vertex does not have.
  int GetFillCount(int AIndex) const;
  // Area fill value AValueIndex of element AIndex; 0 for a value the vertex does not have.
  double GetFill(int AIndex, int AValueIndex) const;

  const TFPoint& GetPoint() const { return FPoint; }
  void SetPoint(const TFPoint& AValue) { FPoint = AValue; }
  const TFPoint& GetDirection() const { return FDirection; }
  void SetDirection(const TFPoint& AValue) { FDirection = AValue; }
  const TFPoint& GetMiter() const { return FMiter; }
  void SetMiter(const TFPoint& AValue) { FMiter = AValue; }

private:
  TFPoint FPoint{};
  TFPoint FDirection{};
  TFPoint FMiter{};
  // One list each per element, side by side.
  std::vector<std::unique_ptr<TkvDoubleList>> FParams;
  std::vector<std::unique_ptr<TkvDoubleList>> FFills;
};

// MLINE: an insert of its own block (see the top of the file).
class TkvCADMLine : public TkvDXFInsert {
public:
  KV_DECLARE_CLASS()
  // The insert's attributes, then "Justify" (an integer); reading "Justify" sets it.
  KV_DECLARE_XML_PROPERTIES()
  // Nothing: the vertices have no XML form.
  void WriteXMLSubEntities(TkvNode* ANode, TkvXMLModes AMode) override;

  // Line-type scale 1, start point at the origin, no vertices, a new block of its own.
  TkvCADMLine();
  ~TkvCADMLine() override;

  TkvCADEntities GetEntType() const override { return ceMLine; }
  int32_t GetFlags() const override { return FFlags; }
  void SetFlags(int32_t AValue) override { FFlags = AValue; }
  // The insertion point stays at the origin.
  void SetPoint(const TFPoint&) override {}
  // The block is the multiline's own: nothing happens.
  void AssignBlockRecord(TkvDXFEntity*) override {}

  // The vertices.
  int GetCount() const override { return ItemsCount(); }
  TkvDXFEntity* GetEntity(int AIndex) const override { return GetItem(AIndex); }
  // Replaces vertex AIndex (the old one is unlinked, not freed); only a TkvMVertex.
  void SetEntity(int AIndex, TkvDXFEntity* AEntity) override;
  // Only a TkvMVertex (0 .. count); the multiline owns it from then on.
  bool InsertEntity(int AIndex, TkvDXFEntity* AEntity) override;
  // Unlinks vertex AIndex and answers it.
  TkvDXFEntity* DeleteEntity(int AIndex) override;
  int IndexOfEntity(const TkvDXFEntity* AEntity) const override;
  // The insert's step, then the vertices (freed when AFree).
  void Clear(bool AFree) override;

  // Its own vertices are freed; the insert's copy (which appends a copy of each of the source's vertices, made with
  // the vertex's own class); a block of its own; from another multiline also style, flags, justification, scale
  // factor and start point.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The insert's step, then a placeholder style is resolved in the MLINESTYLES dictionary.
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  // Without a style nothing at all. Otherwise: the line type "BYBLOCK" when it has none, colour by block, the block
  // emptied and filled (polylines per element and dash piece, the fill first when the style has it), then the
  // insert's step.
  void Loaded(TkvDXFConverter* AConverter) override;
  // The insert's step, then the style is let go.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;

  // A TkvMLineStyle, a placeholder until links are resolved, or nil.
  TkvDXFEntity* GetStyle() const;
  void SetStyle(TkvDXFEntity* AValue);
  double GetScaleFactor() const { return FScaleFactor; }
  void SetScaleFactor(double AValue) { FScaleFactor = AValue; }
  const TFPoint& GetStartPoint() const { return FStartPoint; }
  void SetStartPoint(const TFPoint& AValue) { FStartPoint = AValue; }
  uint8_t GetJustify() const { return FJustify; }
  void SetJustify(uint8_t AValue) { FJustify = AValue; }
  int ItemsCount() const { return static_cast<int>(FItems.size()); }
  // Vertex AIndex (checked).
  TkvMVertex* GetItem(int AIndex) const;

private:
  void NewOwnBlock();
  // The polylines of one style element along the vertices.
  void BuildElement(TkvDXFConverter* AConverter, int AElement, const TkvMLineEntry* AEntry);
  // The fill along the largest offsets and back along the smallest.
  void BuildFill(TkvDXFConverter* AConverter, const TkvMLineStyle* AStyle);

  int32_t FFlags = 0;
  uint8_t FJustify = 0;
  std::vector<TObjectPtr<TkvMVertex>> FItems;
  TObjectPtr<TkvTableItem> FStyleItem;
  double FScaleFactor = 1.0;
  TFPoint FStartPoint{};
};
