/*
 * Maps the type numbers of DWG objects to the reader and model classes that handle them, and DXF
 * class names to those same numbers. A class known only by its name goes through ClassTypeOfName
 * first, and the number it gives then selects a row in DwgObjectTypeRow. The rows are written as a
 * sparse list and spread once into an array indexed by type, so a lookup is a range check and an
 * index. Numbers and names without an entry lead to an empty row or to 0, not to an error.
 * DwgFixedTypeName stands apart from this path: it only names the numbers the file format itself
 * fixes.
 */
#include "dwg-read/DWGObjectTypes.h"

#include <algorithm>
#include <array>

#include "document/DXFConv.h"
#include "document/DXFConvEntityGroups.h"
#include "dwg-read/DWGDictionaries.h"
#include "dwg-read/DWGEntityKinds.h"
#include "dwg-read/DWGEntityKinds2.h"
#include "dwg-read/DWGTables.h"
#include "entities/DXFConvACIS.h"
#include "entities/DXFConvDimStyles.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvImageVars.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvLeaders.h"
#include "entities/DXFConvMLines.h"
#include "entities/DXFConvTolerances.h"
#include "entities/DXFConvMPolygon.h"
#include "entities/DXFConvOle.h"
#include "entities/DXFConvProxy.h"
#include "entities/DXFConvWipeout.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvShape.h"
#include "text/DXFConvTableStyles.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"
#include "text/MText.h"

namespace {

// One line of the sparse table: the type number and the row TypeRows copies to that index. The
// reader part of a row may be null while the model class is set, as for type 4, so one being
// present does not prove the other. Several types may share a class: 11, 12 and 13 use the same
// reader, and the dimension types 20 to 26 have a reader each but one model class.
struct TdwgTypeEntry {
  int Type;
  TdwgObjectTypeRow Row;
};

template <class T>
constexpr TdwgModelClassOf Model()
{
  // The row holds the address of the class's StaticClass, so filling the table creates no model
  // object.
  return &T::StaticClass;
}

// The object type table. A reader class joins its row when it is written; until then the row names it in a comment
// and its objects are not loaded. Rows whose model class the library does not have yet hold no model class.
// Types 0, 5, 6 (SEQEND, never created), 9, 40, 41, 43, 59 to 63 (VIEW and UCS tables and their controls), 70 and 71,
// 75, 76, 80, 81 and 97 (the object context data of annotative objects, which no writer writes: left out and counted
// by their classes' names, as the DXF reader counts them) have no reader.
const TdwgTypeEntry TypeEntries[] = {
    {1, {NewDwgReader<TdwgText>, Model<TkvDXFText>()}},    // TdwgText
    {2, {NewDwgReader<TdwgAttrib>, Model<TkvDXFAttrib>()}}, // TdwgAttrib
    {3, {NewDwgReader<TdwgAttdef>, Model<TkvDXFAttdef>()}}, // TdwgAttdef
    {4, {nullptr, Model<TkvDXFBlock>()}},                 // TdwgBlock
    {7, {NewDwgReader<TdwgInsert>, Model<TkvDXFInsert>()}}, // TdwgInsert
    {8, {NewDwgReader<TdwgMInsert>, Model<TkvCADMInsert>()}}, // TdwgMInsert
    {10, {NewDwgReader<TdwgVertex2D>, Model<TkvDXFVertex>()}}, // TdwgVertex2D
    {11, {NewDwgReader<TdwgVertex>, Model<TkvDXFVertex>()}}, // TdwgVertex
    {12, {NewDwgReader<TdwgVertex>, Model<TkvDXFVertex>()}}, // TdwgVertex
    {13, {NewDwgReader<TdwgVertex>, Model<TkvDXFVertex>()}}, // TdwgVertex
    {14, {NewDwgReader<TdwgVertexFace>, Model<TkvDXFVertex>()}}, // TdwgVertexFace
    {15, {NewDwgReader<TdwgPolyline>, Model<TkvDXFPolyline>()}}, // TdwgPolyline
    {16, {NewDwgReader<TdwgPolyline3D>, Model<TkvDXFPolyline>()}}, // TdwgPolyline3D
    {17, {NewDwgReader<TdwgArc>, Model<TkvDXFArc>()}},     // TdwgArc
    {18, {NewDwgReader<TdwgCircle>, Model<TkvDXFCircle>()}}, // TdwgCircle
    {19, {NewDwgReader<TdwgLine>, Model<TkvDXFLine>()}},   // TdwgLine
    {20, {NewDwgReader<TdwgDimOrdinate>, Model<TkvDXFDimension>()}}, // TdwgDimOrdinate
    {21, {NewDwgReader<TdwgDimLinear>, Model<TkvDXFDimension>()}}, // TdwgDimLinear
    {22, {NewDwgReader<TdwgDimAligned>, Model<TkvDXFDimension>()}}, // TdwgDimAligned
    {23, {NewDwgReader<TdwgDimAngular3P>, Model<TkvDXFDimension>()}}, // TdwgDimAngular3P
    {24, {NewDwgReader<TdwgDimAngular2L>, Model<TkvDXFDimension>()}}, // TdwgDimAngular2L
    {25, {NewDwgReader<TdwgDimRadius>, Model<TkvDXFDimension>()}}, // TdwgDimRadius
    {26, {NewDwgReader<TdwgDimDiameter>, Model<TkvDXFDimension>()}}, // TdwgDimDiameter
    {27, {NewDwgReader<TdwgPoint>, Model<TkvDXFPoint>()}}, // TdwgPoint
    {28, {NewDwgReader<Tdwg3DFace>, Model<TkvDXF3dFace>()}}, // Tdwg3DFace
    {29, {NewDwgReader<TdwgPFace>, Model<TkvDXFPolyline>()}}, // TdwgPFace
    {30, {NewDwgReader<TdwgPolyMesh>, Model<TkvDXFPolyline>()}}, // TdwgPolyMesh
    {31, {NewDwgReader<TdwgSolid>, Model<TkvDXFSolid>()}}, // TdwgSolid
    {32, {NewDwgReader<TdwgTrace>, Model<TkvDXFTrace>()}}, // TdwgTrace
    {33, {NewDwgReader<TdwgShape>, Model<TkvDXFShape>()}}, // TdwgShape
    {34, {NewDwgReader<TdwgViewport>, Model<TkvDXFViewport>()}}, // TdwgViewport
    {35, {NewDwgReader<TdwgEllipse>, Model<TkvDXFEllipse>()}}, // TdwgEllipse
    {36, {NewDwgReader<TdwgSpline>, Model<TkvDXFSpline>()}}, // TdwgSpline
    {37, {NewDwgReader<TdwgRegion>, Model<TkvDXFRegion>()}}, // TdwgRegion
    {38, {NewDwgReader<Tdwg3dSolid>, Model<TkvDXF3dSolid>()}}, // Tdwg3dSolid
    {39, {NewDwgReader<TdwgBody>, Model<TkvDXFBody>()}}, // TdwgBody
    {42, {NewDwgReader<TdwgDictionary>, Model<TkvDXFDictionary>()}}, // TdwgDictionary
    {44, {NewDwgReader<TdwgMText>, Model<TkvDXFMText>()}}, // TdwgMText
    {45, {NewDwgReader<TdwgLeader>, Model<TkvDXFLeader>()}}, // TdwgLeader
    {46, {NewDwgReader<TdwgTolerance>, Model<TkvDXFTolerance>()}}, // TdwgTolerance
    {47, {NewDwgReader<TdwgMLine>, Model<TkvCADMLine>()}}, // TdwgMLine
    {48, {NewDwgReader<TdwgBlockControl>, Model<TkvDXFBlockRecords>()}}, // TdwgBlockControl
    {49, {NewDwgReader<TdwgBlockRecord>, Model<TkvDXFBlockRecord>()}}, // TdwgBlockRecord
    {50, {NewDwgReader<TdwgLayerControl>, Model<TkvDXFTable>()}}, // TdwgLayerControl
    {51, {NewDwgReader<TdwgLayer>, Model<TkvDXFLayer>()}}, // TdwgLayer
    {52, {NewDwgReader<TdwgStyleControl>, Model<TkvDXFTable>()}}, // TdwgStyleControl
    {53, {NewDwgReader<TdwgStyle>, Model<TkvDXFStyle>()}}, // TdwgStyle
    {54, {NewDwgReader<TdwgImageEnt>, Model<TkvDXFImageEnt>()}}, // TdwgImageEnt
    {55, {NewDwgReader<TdwgImageDef>, Model<TkvDXFImageDef>()}}, // TdwgImageDef
    {56, {NewDwgReader<TdwgLTControl>, Model<TkvDXFTable>()}}, // TdwgLTControl
    {57, {NewDwgReader<TdwgLType>, Model<TkvDXFLineType>()}}, // TdwgLType
    {58, {NewDwgReader<TdwgSortEntsTable>, Model<TkvDXFSortEntsTable>()}}, // TdwgSortEntsTable
    {64, {NewDwgReader<TdwgVPortControl>, Model<TkvDXFTable>()}}, // TdwgVPortControl
    {65, {NewDwgReader<TdwgVPort>, Model<TkvDXFVport>()}}, // TdwgVPort
    {66, {NewDwgReader<TdwgAppIDControl>, Model<TkvDXFTable>()}}, // TdwgAppIDControl
    {67, {NewDwgReader<TdwgAppID>, Model<TkvDXFPenTableItem>()}}, // TdwgAppID
    {68, {NewDwgReader<TdwgDimStyleControl>, Model<TkvDXFTable>()}}, // TdwgDimStyleControl
    {69, {NewDwgReader<TdwgDimStyle>, Model<TkvDXFDimensionStyle>()}}, // TdwgDimStyle
    {72, {NewDwgReader<TdwgGroup>, Model<TkvCADGroup>()}}, // TdwgGroup
    {73, {NewDwgReader<TdwgMLStyle>, Model<TkvMLineStyle>()}}, // TdwgMLStyle
    {74, {NewDwgReader<TdwgOLE2Frame>, Model<TkvDXFOle2Frame>()}}, // TdwgOLE2Frame
    {77, {NewDwgReader<TdwgLWPline>, Model<TkvDXFLWPolyline>()}}, // TdwgLWPline
    {78, {NewDwgReader<TdwgHatch>, Model<TkvCADHatch>()}}, // TdwgHatch
    {79, {NewDwgReader<TdwgXRecord>, Model<TkvDXFXRecord>()}}, // TdwgXRecord
    {82, {NewDwgReader<TdwgLayout>, Model<TkvDXFLayout>()}}, // TdwgLayout
    {83, {NewDwgReader<TdwgProxy>, Model<TkvDXFProxy>()}}, // TdwgProxy
    {84, {NewDwgReader<TdwgAcadTable>, Model<TkvDXFInsert>()}}, // TdwgAcadTable
    {85, {NewDwgReader<TdwgWipeOut>, Model<TkvCADWipeout>()}}, // TdwgWipeOut
    {86, {NewDwgReader<TdwgWipeoutVar>, Model<TkvCADWipeoutVariables>()}}, // TdwgWipeoutVar
    {87, {NewDwgReader<TdwgMPolygon>, Model<TkvCADMPolygon>()}}, // TdwgMPolygon
    {88, {NewDwgReader<TdwgProxy>, Model<TkvDXFSurface>()}}, // TdwgProxy
    {89, {NewDwgReader<TdwgDbColor>, Model<TkvDXFCustomColor>()}}, // TdwgDbColor
    {90, {NewDwgReader<TdwgAcadTableStyle>, Model<TkvDXFAcadTableStyle>()}}, // TdwgAcadTableStyle
    {91, {NewDwgReader<TdwgRasterVariables>, Model<TkvCADRasterVariables>()}}, // TdwgRasterVariables
    {92, {NewDwgReader<TdwgPlotSettings>, Model<TkvDXFPlotSettings>()}}, // TdwgPlotSettings
    {93, {NewDwgReader<TdwgDictionaryVar>, Model<TkvDXFDictionaryVar>()}}, // TdwgDictionaryVar
    {94, {NewDwgReader<TdwgMesh>, Model<TkvDXFProxy>()}}, // TdwgMesh
    {95, {NewDwgReader<TdwgScale>, Model<TkvDXFScale>()}}, // TdwgScale
    {96, {NewDwgReader<TdwgMaterial>, Model<TkvDXFMaterial>()}}, // TdwgMaterial
    {DwgPlotStyleDictionaryType, {NewDwgReader<TdwgPlotStyleDictionary>, Model<TkvDXFDictionary>()}}, // TdwgPlotStyleDictionary
};

// The table in its indexed form, with one slot for each number from 0 to DwgLastObjectType, hence
// the size of one more than the last. A new type above DwgLastObjectType needs that constant
// raised along with its entry, because the array does not grow with the list.
const std::array<TdwgObjectTypeRow, DwgLastObjectType + 1>& TypeRows()
{
  // A local static is filled on the first call and shared by later ones; the language guarantees
  // that this happens once, even when several threads make the first call together. The array is
  // const afterwards, so references into it stay valid and unchanged until the program ends.
  static const std::array<TdwgObjectTypeRow, DwgLastObjectType + 1> rows = [] {
    // The braces clear every slot, so a number the list leaves out, such as 9 or 40, keeps a row
    // without reader and model class.
    std::array<TdwgObjectTypeRow, DwgLastObjectType + 1> r{};
    // The index is not checked here, so each entry's type must lie within 0 to DwgLastObjectType.
    // If two entries had the same number, the later one would silently replace the earlier.
    for (const TdwgTypeEntry& e : TypeEntries) r[e.Type] = e.Row;
    return r;
  }();
  return rows;
}

// One class name and the type number that selects its row in the table above. Several names may
// lead to one type, and a name may lead to a type that stored numbers reach directly as well:
// ACIDBLOCKREFERENCE is read as 7, the same as an ordinary INSERT. ClassTypeOfName compares
// exactly after raising the asked name to upper case, so an entry with a lower-case letter would
// never be found.
struct TdwgClassName {
  std::u16string_view Name;  // upper case
  int Type;
};

// DXF class names of the classes section and the types they are read as.
constexpr TdwgClassName ClassNames[] = {
    {u"LWPOLYLINE", 77},
    {u"HATCH", 78},
    {u"LAYOUT", 82},
    {u"IMAGE", 54},
    {u"IMAGEDEF", 55},
    {u"SORTENTSTABLE", 58},
    {u"OLE2FRAME", 74},
    {u"ACAD_TABLE", 84},
    {u"WIPEOUT", 85},
    {u"WIPEOUTVARIABLES", 86},
    {u"MPOLYGON", 87},
    {u"SURFACE", 88},
    {u"DBCOLOR", 89},
    {u"TABLESTYLE", 90},
    {u"RASTERVARIABLES", 91},
    {u"PLOTSETTINGS", 92},
    {u"ACIDBLOCKREFERENCE", 7},
    {u"DICTIONARYVAR", 93},
    {u"XRECORD", 79},
    {u"MESH", 94},
    {u"SCALE", 95},
    {u"MATERIAL", 96},
    {u"ACDBDICTIONARYWDFLT", DwgPlotStyleDictionaryType},
    {u"ACDB_MTEXTATTRIBUTEOBJECTCONTEXTDATA_CLASS", 97},
    {u"ACDB_TEXTOBJECTCONTEXTDATA_CLASS", 97},
    {u"ACDB_LEADEROBJECTCONTEXTDATA_CLASS", 97},
    {u"ACDB_MTEXTOBJECTCONTEXTDATA_CLASS", 97},
    {u"ACDB_ALDIMOBJECTCONTEXTDATA_CLASS", 97},
};

}  // namespace

// Answers the row of a type by reference, and an empty row for a number outside the table, so a
// caller has to test the row's pointers and not the reference. The result -1 of
// TdwgObject::ResolveObjectType may therefore be passed in as it is.
const TdwgObjectTypeRow& DwgObjectTypeRow(int AType)
{
  // The empty row is static because a reference to it is returned; a plain local would be gone by
  // the time the caller looks at it.
  static const TdwgObjectTypeRow none{};
  // Both ends are tested before indexing, since a type number can come from a damaged record.
  if (AType < 0 || AType > DwgLastObjectType) return none;
  return TypeRows()[AType];
}

// Finds the type a DXF class name is read as, whatever the case of its letters: "Image" becomes
// "IMAGE" and gives 54, whose row holds the image reader. The names of object context data give
// 97, which has no row in the list; they count as known names, yet no reader is found for them.
int ClassTypeOfName(std::u16string_view AName)
{
  // The name is raised to upper case once, before the loop, because the entries are stored that
  // way.
  const UnicodeString upper = UpperCase(AName);
  for (const TdwgClassName& c : ClassNames)
    if (c.Name == upper) return c.Type;
  // No entry uses 0, so 0 can stand for an unknown name. Row 0 is empty too, so passing the result
  // straight on to DwgObjectTypeRow finds no reader.
  return 0;
}

// Names a type by its position in the list, so the order is the meaning: an entry added or removed
// in the middle shifts every name after it. The empty strings hold the places of numbers without a
// name, such as 9 and 75. At 54, 55 and 58 the list is empty although the object type table has
// readers there, because those numbers are reached through class names such as IMAGE. Names repeat
// where several numbers are forms of one kind, as VERTEX does for 10 to 14.
std::u16string_view DwgFixedTypeName(int AType)
{
  // The file's fixed types by number; the controls and the entity kinds of several forms named as DXF names them.
  static constexpr std::u16string_view names[] = {
      u"",                 u"TEXT",          u"ATTRIB",         u"ATTDEF",          u"BLOCK",
      u"ENDBLK",           u"SEQEND",        u"INSERT",         u"MINSERT",         u"",
      u"VERTEX",           u"VERTEX",        u"VERTEX",         u"VERTEX",          u"VERTEX",
      u"POLYLINE",         u"POLYLINE",      u"ARC",            u"CIRCLE",          u"LINE",
      u"DIMENSION",        u"DIMENSION",     u"DIMENSION",      u"DIMENSION",       u"DIMENSION",
      u"DIMENSION",        u"DIMENSION",     u"POINT",          u"3DFACE",          u"POLYLINE",
      u"POLYLINE",         u"SOLID",         u"TRACE",          u"SHAPE",           u"VIEWPORT",
      u"ELLIPSE",          u"SPLINE",        u"REGION",         u"3DSOLID",         u"BODY",
      u"RAY",              u"XLINE",         u"DICTIONARY",     u"OLEFRAME",        u"MTEXT",
      u"LEADER",           u"TOLERANCE",     u"MLINE",          u"BLOCK_CONTROL",   u"BLOCK_RECORD",
      u"LAYER_CONTROL",    u"LAYER",         u"STYLE_CONTROL",  u"STYLE",           u"",
      u"",                 u"LTYPE_CONTROL", u"LTYPE",          u"",                u"",
      u"VIEW_CONTROL",     u"VIEW",          u"UCS_CONTROL",    u"UCS",             u"VPORT_CONTROL",
      u"VPORT",            u"APPID_CONTROL", u"APPID",          u"DIMSTYLE_CONTROL", u"DIMSTYLE",
      u"VX_CONTROL",       u"VX_TABLE_RECORD", u"GROUP",        u"MLINESTYLE",      u"OLE2FRAME",
      u"",                 u"LONG_TRANSACTION", u"LWPOLYLINE",  u"HATCH",           u"XRECORD",
      u"ACDBPLACEHOLDER",  u"VBA_PROJECT",   u"LAYOUT",
  };
  // The upper bound comes from the list itself: it has 83 entries, so 82 gives LAYOUT and 83 gives
  // an empty view, as a negative number does. The views point at string literals, so the caller
  // may keep them without copying.
  return AType >= 0 && AType < static_cast<int>(std::size(names)) ? names[AType] : std::u16string_view();
}
