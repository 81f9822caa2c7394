// The readers of the filled and annotation entities of R13-and-later files: HATCH and MPOLYGON (boundary paths of
// every edge kind, gradients, pattern lines), and the objects that go with them.
//
// Every count read from the file (paths, edges, vertices, knots, control and fit points, pattern lines, dashes,
// gradient colours, seed points) is checked against the bits left in the object before anything is made for it.
//
// A solid HATCH is kept as a curve polygon: its reader replaces the hatch it was created with by a TkvCADCurvePolygon
// copied from it while the record is read (ReplaceModelObject). The reader owns neither object before the copy is
// made; the copy takes the hatch's place in the object map and the hatch is freed at once, so a read that fails
// later drops exactly the copy.
//
// Sources: DWGEntityHatch.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "dwg-read/DWGDictionaries.h"
#include "dwg-read/DWGEntity.h"
#include "entities/DXFConvProxyGraphics.h"
#include "foundation/kvLists.h"
#include "document/DXFConvMaterials.h"
#include "foundation/kvConsts.h"
#include "foundation/kvXMLParser.h"
#include "text/DXFConvTableStyles.h"

class Tkv2DBoundaryList;
class Tkv2DCurve;

class TdwgHatch : public TdwgEntity {
public:
  // The entity's data and handles, then the handles of the objects each path was made from.
  void ReadData(TdwgBitStream& ACursor) override;
  void ReadEntityData(TdwgBitStream& ACursor) override;

protected:
  // The steps MPOLYGON changes.
  // A solid HATCH becomes a curve polygon; otherwise the hatch stays.
  virtual void ApplySolidFill(bool ASolid);
  virtual void ReadAssociativity(TdwgBitStream& ACursor);
  // Whether any path carried flag 4 (a pixel size follows the pattern).
  virtual bool ReadBoundaryPaths(TdwgBitStream& ACursor);
  virtual void ReadFillExtras(TdwgBitStream& ACursor);
  virtual void ReadStyleAndPatternType(TdwgBitStream& ACursor);

  // R2004 on: the gradient block.
  void ReadGradient(TdwgBitStream& ACursor);
  void ReadPatternData(TdwgBitStream& ACursor);
  Tkv2DCurve* ReadLineEdge(TdwgBitStream& ACursor);
  Tkv2DCurve* ReadArcEdge(TdwgBitStream& ACursor, bool AElliptic);
  Tkv2DCurve* ReadSplineEdge(TdwgBitStream& ACursor);
  // One polyline path into AList: with AClosedFirst the closed bit comes before the has-bulges bit.
  void ReadPolylinePath(TdwgBitStream& ACursor, Tkv2DBoundaryList& AList, bool AClosedFirst);
  // Adds AEdge to AList (owned from then on) unless it is nil.
  static void AddBoundaryCurve(Tkv2DBoundaryList& AList, Tkv2DCurve* AEdge);
  // The model object becomes ANew: it takes the old one's place in the object map, and the old one is freed.
  void ReplaceModelObject(TObjectPtr<TkvDXFEntity> ANew);

  // The number of source objects of each path read, in path order.
  std::vector<int32_t> FSourceCounts;
};

class TdwgMPolygon : public TdwgHatch {
public:
  // The version (BL), then the HATCH sequence with the steps below.
  void ReadEntityData(TdwgBitStream& ACursor) override;

protected:
  void ApplySolidFill(bool ASolid) override;
  void ReadAssociativity(TdwgBitStream& ACursor) override;
  bool ReadBoundaryPaths(TdwgBitStream& ACursor) override;
  void ReadFillExtras(TdwgBitStream& ACursor) override;
  void ReadStyleAndPatternType(TdwgBitStream& ACursor) override;
};

// VIEWPORT: the view settings from the data stream from R2000, from the extended data of "ACAD" (the MVIEW block)
// before; the frozen layers, the clipping boundary. An item of code 1005 in that block is passed over: file data does
// not move the handle relative references are resolved against.
class TdwgViewport : public TdwgEntity {
public:
  bool NeedsExtendedData(uint64_t AAppHandle) override;
  bool ApplyExtendedData(TkvCADExtendedData* AData, uint64_t AAppHandle) override;
  // The common data, the kind's data, then the frozen layers, the clipping boundary and the view port handles.
  void ReadData(TdwgBitStream& ACursor) override;
  void ReadEntityData(TdwgBitStream& ACursor) override;
  // The common step, then the clipping boundary.
  void ApplyToModel(TdwgReader& AReader) override;

  int FCount_10 = 0;
  int FCount_40 = 0;
  int FCount_70 = 0;
  uint64_t FEntHeaderHandle = 0;
  int32_t FFrozenLayerCount = 0;
  // A display setting other than those the authoring program gives every viewport (see ReadEntityData).
  bool FOwnDisplay = false;
};

// LEADER: its fields, the dimension-style overrides of the DSTYLE block of "ACAD" (applied with the model, once the
// objects they name can be resolved), the arrow rules and the hook line.
class TdwgLeader : public TdwgEntity {
public:
  bool NeedsExtendedData(uint64_t AAppHandle) override;
  // The annotative block as usual; the "ACAD" block only while FCanApplyEED (during ApplyToModel).
  bool ApplyExtendedData(TkvCADExtendedData* AData, uint64_t AAppHandle) override;
  // The common data, the kind's data, the associated annotation and the dimension style.
  void ReadData(TdwgBitStream& ACursor) override;
  void ReadEntityData(TdwgBitStream& ACursor) override;
  void ApplyToModel(TdwgReader& AReader) override;

  int FAnnotationType = 3;
  double FArrowSize = 0;
  double FArrowSizeOverrides = 0;
  double FArrowScaleOverrides = 0;
  double FTextAnnotationWidth = 0;
  double FGAP = 0;
  uint64_t FDimStyle = 0;
  int FHooklineDirectional = 1;
  TFPoint FHooklineVector{1, 0, 0};
  int FTAD = -1;
  bool FCanApplyEED = false;
  TkvDimNameVals FOverrides;

private:
  // The arrow slot (1 DIMBLK, 2 DIMBLK1, 3 DIMBLK2, 4 DIMLDRBLK) set to the block named AName; a name no block bears
  // is left to the standard arrows the reader makes at the end.
  void SetArrowByName(const UnicodeString& AName, int ASlot);
};

// TOLERANCE: its fields and the DSTYLE pairs 176 (frame colour), 40 (scale), 140 (height), 147 (gap).
class TdwgTolerance : public TdwgEntity {
public:
  TdwgTolerance();
  // The plain readers: no escapes decoded.
  std::unique_ptr<TdwgStringReader> CreateStringReader(TdwgBitStream& ACursor, TkvDWGVersion AVersion) override;
  bool NeedsExtendedData(uint64_t AAppHandle) override;
  bool ApplyExtendedData(TkvCADExtendedData* AData, uint64_t AAppHandle) override;
  void ReadData(TdwgBitStream& ACursor) override;
  void ReadEntityData(TdwgBitStream& ACursor) override;
  void ApplyToModel(TdwgReader& AReader) override;

  TkvColorCAD FDimlineColor;
  uint64_t FDimStyle = 0;
  double FGAP = 0;
};

// MLINE: vertices with their segment parameters, and the style.
class TdwgMLine : public TdwgEntity {
public:
  void ReadData(TdwgBitStream& ACursor) override;
  void ReadEntityData(TdwgBitStream& ACursor) override;
  void ApplyToModel(TdwgReader& AReader) override;

  uint64_t FStyle = 0;
};

// --- Objects -------------------------------------------------------------------------------------------------------

// MLINESTYLE: its elements; the line types are set when the style is applied, by their stored table positions.
class TdwgMLStyle : public TdwgObject {
public:
  void ReadData(TdwgBitStream& ACursor) override;
  // The base step, then each element's line type: stored index k is table position k + 2 (32766 BYBLOCK, 32767
  // BYLAYER); an index outside the table gives the element no line type.
  void ApplyToModel(TdwgReader& AReader) override;
  // The owner; without one the document's MLINESTYLES table.
  TkvDXFEntity* GetOwnerGroup(TdwgReader& AReader) override;

  std::vector<int32_t> FLTypes;
};

// SORTENTSTABLE: the sort handles (in the data stream) and the entity handles, for the block record it orders.
class TdwgSortEntsTable : public TdwgObject {
public:
  void ReadData(TdwgBitStream& ACursor) override;
  void ApplyToModel(TdwgReader& AReader) override;
  // Always the "SORTENTS" dictionary of OBJECTS.
  TkvDXFEntity* GetOwnerGroup(TdwgReader& AReader) override;

  uint64_t FObject = 0;
};

// GROUP: the description, the unnamed and selectable flags and the members' handles; the group takes its name from
// its entry in ACAD_GROUP.
class TdwgGroup : public TdwgObject {
public:
  void ReadData(TdwgBitStream& ACursor) override;
  // The owner (ACAD_GROUP), else the "GROUPS" dictionary of OBJECTS.
  TkvDXFEntity* GetOwnerGroup(TdwgReader& AReader) override;
};

// SCALE: the annotation scale's name and units.
class TdwgScale : public TdwgObject {
public:
  void ReadData(TdwgBitStream& ACursor) override;
};

// --- Entities whose data is passed over --------------------------------------------------------------------------

// The base of the kinds whose data is not decoded field by field: it keeps where the object's data begins and how
// many bits it has (R13 to R2004; 0 from R2007, where handles and texts have streams of their own), and its
// ReadEntityData moves the cursor to the end of that data.
class TdwgUndefinedEntity : public TdwgEntity {
public:
  int GetBitSize() override { return FBitSize; }
  void SetBitSize(int ABits) override { FBitSize = ABits; }
  uint64_t GetObjectBeginning() override { return FObjectBeginning; }
  void SetObjectBeginning(uint64_t APosition) override { FObjectBeginning = APosition; }
  void ReadEntityData(TdwgBitStream& ACursor) override;

  int FBitSize = 0;
  uint64_t FObjectBeginning = 0;
};

// ACAD_TABLE: an insert of the table's generated block at the insertion point; the cells are not read.
class TdwgAcadTable : public TdwgUndefinedEntity {
public:
  // The insertion point, then the rest of the data passed over.
  void ReadEntityData(TdwgBitStream& ACursor) override;
  // The common data, the kind's data, the block record and the table style.
  void ReadData(TdwgBitStream& ACursor) override;
  void ApplyToModel(TdwgReader& AReader) override;

  uint64_t FBlockRecord = 0;
  uint64_t FTableStyle = 0;  // kept, not applied
};

// REGION, 3DSOLID, BODY: the ACIS data (encoded SAT text blocks, binary chunks up to the end marker, or from R2013
// the data-storage entry of the object) handed to the model's ACIS loader. Binary data is read no further than the
// object's data: without an end marker there it holds no ACIS data.
class TdwgACISEntity : public TdwgUndefinedEntity {
public:
  void ReadEntityData(TdwgBitStream& ACursor) override;

private:
  // The bytes through the model's loader; whether it kept any lines.
  bool LoadACIS(const uint8_t* AData, size_t ASize);
  void ReadEncodedBlocks(TdwgBitStream& ACursor);
  void ReadBinaryChunks(TdwgBitStream& ACursor);
};

class TdwgRegion : public TdwgACISEntity {};
class Tdwg3dSolid : public TdwgACISEntity {};
class TdwgBody : public TdwgACISEntity {};


// Proxy entities and SURFACE: the data is passed over; the graphics are interpreted into sub-entities, which take the
// proxy's visibility and line-type scale, their own colour (else the proxy's), the layer at their index (else the
// proxy's), the line type at (index + 2) modulo the table's count (none when the table is empty), and for texts the
// style of their font. The graphics end where their size says, whatever the interpreter made of them.
class TdwgProxy : public TdwgUndefinedEntity {
public:
  void ReadGraphics(TdwgBitStream& ACursor) override;
  void ApplyToModel(TdwgReader& AReader) override;

  std::vector<TObjectPtr<TkvDXFEntity>> FList;
  std::vector<TkvProxyAttributes> FProps;
};

// MESH: the vertices and the face list (each count checked against the bits left), made 3D faces of the proxy.
class TdwgMesh : public TdwgProxy {
public:
  void ReadEntityData(TdwgBitStream& ACursor) override;
  void ApplyToModel(TdwgReader& AReader) override;

  TFPointList FVertexArray;
  TkvIntegerList FFaceIndex;
};

// TABLESTYLE before R2010: its settings and the three cell styles (data, title, header) with their borders; from
// R2010 nothing is read and the model keeps its defaults.
class TdwgAcadTableStyle : public TdwgObject {
public:
  void ReadData(TdwgBitStream& ACursor) override;
  // The base step, then each cell style's text style (none unless the handle is a text style).
  void ApplyToModel(TdwgReader& AReader) override;
  // The owner; without one the "TABLESTYLES" dictionary of OBJECTS.
  TkvDXFEntity* GetOwnerGroup(TdwgReader& AReader) override;

  uint64_t FDataTextStyle = 0;
  uint64_t FTitleTextStyle = 0;
  uint64_t FHeaderTextStyle = 0;
  // Whether an R2010 and later style holds cell style data the model has no place for (a cell style other than
  // title, header and data, margins of a cell style's own, a rotation, a block scale, stacked contents, a border of
  // another kind than a single line or of a line type other than BYBLOCK).
  bool FOwnCellData = false;
  // The line types the borders of its cell styles name.
  std::vector<uint64_t> FBorderLineTypes;

private:
  struct TBorder {
    bool Given = false;
    double LineWeight = -2;
    bool Visible = true;
    TkvColorCAD Color;
  };
  // What a cell style of R2010 and later gives that the model's cell style holds, its margins, and whether it holds
  // more (Own).
  struct TCellStyleValues {
    bool HasData = false;
    bool Own = false;
    bool HasMargins = false;
    double Margins[6] = {};
    bool BackgroundOn = false;
    TkvColorCAD Background;
    int32_t DataType = 0;
    int32_t UnitType = 0;
    UnicodeString Format;
    int32_t Alignment = 0;
    TkvColorCAD ContentColor;
    uint64_t TextStyle = 0;
    double TextHeight = 0;
    TBorder Borders[CellBorderCount];
  };

  TkvColorCAD ReadStyleColor(TdwgBitStream& ACursor);
  // The cell styles of R2010 and later: the table's own, then the named ones.
  void ReadCellStyleMap(TdwgBitStream& ACursor, TkvDXFAcadTableStyle& AStyle);
  TCellStyleValues ReadCellStyle(TdwgBitStream& ACursor);
};

// MATERIAL: the colours and the seven maps (no handles are read). A material is filed in the drawing's material
// dictionary; without one it is dropped.
class TdwgMaterial : public TdwgObject {
public:
  void ReadData(TdwgBitStream& ACursor) override;
  TkvDXFEntity* GetOwnerGroup(TdwgReader& AReader) override;

private:
  void ReadMaterialColor(TdwgBitStream& ACursor, TkvCustomMaterialColor& AColor);
  // The map's fields; whether its source is not 2 (procedural).
  bool ReadMap(TdwgBitStream& ACursor, TkvMaterialMap& AMap);
};
