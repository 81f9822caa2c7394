// TkvCADtoDXF: writes a loaded drawing as an ASCII DXF file of any version from R9 (AC1004) to R2013 (AC1027).
//
// The file is written through one 1 MB TBufferedStream, section by section: HEADER (CADtoDXFHeader.cpp), CLASSES
// from R13 and TABLES (CADtoDXFTables.cpp), BLOCKS and ENTITIES with the entity dispatch and the common entity group
// (CADtoDXFEntities.cpp), the writers of the simple entities (CADtoDXFSimple.cpp), of polylines, inserts, tables,
// dimensions and multilines (CADtoDXFPolylines.cpp), of filled areas and entity groups (CADtoDXFHatches.cpp), the
// OBJECTS section (CADtoDXFObjects.cpp), then EOF. The HEADER keeps a
// 23-byte place for $HANDSEED that is filled, after EOF, with the next free handle as 16 hexadecimal digits.
//
// Subclass markers, handles, owners and the BLOCK_RECORD and DIMSTYLE tables are written from R13, as the release's
// own R13 files have them (a reader refuses the records R13 brought without their markers).
//
// Every group is two lines ended by CR LF: the code right-aligned in three characters, then the value. Numbers never
// depend on the user's locale: doubles go through DXFFormatDouble (15 significant digits, "." always). Text is
// UTF-8 from R2007; before, it is written in the code page that $DWGCODEPAGE names (the header's code page, or the
// library's ANSI setting when the header names none or one this library cannot convert), every character that code
// page cannot hold exactly becoming "\U+" and four hexadecimal digits. No value holds a raw CR, LF or NUL: those
// are written in DXF's caret form ("^M", "^J", "^@").
//
// Every write is checked: a target that takes fewer bytes than it was given (a full disk) raises plat::EWriteError,
// the $HANDSEED patch included. Kinds without a writer are skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/kvLists.h"
#include "foundation/kvPointerSet.h"

#include "dxf/CADDirectExport.h"
#include "entities/DXFConvHatch.h"

class TBufferedStream;
class TkvDXFBlock;
class TkvDXFBlockRecord;
class TkvCADExtendedData;
class TkvDXFPolyline;
class TkvDXFVertex;
class TkvDXFPlotSettings;
class Tkv2DBoundaryList;
class TkvDXFImageDef;
class TkvDXFMText;
class TkvDXFText;

// The value line of a double: general format with 15 significant digits, "." as separator, no trailing zeros and no
// point for whole values; fixed notation from a magnitude of 0.00001 up to 15 digits before the point, otherwise
// "1.5E20" / "1E-6" (no plus sign, no leading zeros in the exponent). Writes into ABuffer (at least 32 bytes) and
// answers the length.
int DXFFormatDouble(double AValue, char* ABuffer);
std::string DXFFormatDouble(double AValue);

// The names of the arrow kinds 0..20 as the HEADER writes them: "" for the default closed filled arrow (and for
// none, 255); from R13 on a standard arrow as its authoring program names it there, its block's name without the
// underscore ("BoxBlank" for the block "_BoxBlank"); before R13 the block's name ("_BOXBLANK"), which the variable
// names in those files.
UnicodeString DXFArrowName(int AKind, TkvDWGVersion AVersion);

// A paragraph of a multi-line text as a TEXT holds it: "\~" a space, "\\", "\{" and "\}" the characters, underline
// and overline ("\L", "\O" and their ends, also at the end of a group) as the toggles "%%u" and "%%o", a stacked
// fraction "\Sa^b;" as "a/b"; the braces of groups, strike-through and the codes of fonts, heights, widths, colours,
// alignment and spacing go. "\U+" and "\M+" escapes stay.
UnicodeString MTextCodesAsText(std::u16string_view AValue);

class TkvCADtoDXF : public TkvCADDirectExport {
public:
  explicit TkvCADtoDXF(TkvCADImage* APicture);
  ~TkvCADtoDXF() override;

  // "No handle: %s" and the other failures of the writer are plat::EWriteError.
  // --- Group writers ----------------------------------------------------------------------------------------------
  void AddCode(int ACode);
  void AddFloat(int ACode, double AValue);
  void AddInt(int ACode, int64_t AValue);
  // A value longer than the version holds (MaxValueBytes) is cut at a character boundary, with a warning that names
  // the record being written.
  void AddString(int ACode, std::u16string_view AValue);
  // The most bytes a value line holds: 255 before R2000, 2049 from R2000 (the names of R2000 are longer).
  size_t MaxValueBytes() const { return FVersion >= acR2000 ? 2049 : 255; }
  // The bytes a text takes as a value of this save (after the caret forms of line breaks, in its encoding).
  size_t EncodedSize(std::u16string_view AValue);
  // A value known to be plain ASCII without line breaks (names of this writer).
  void AddAscii(int ACode, std::string_view AValue);
  // The code line, then the bytes unchanged (no line end added).
  void AddRawString(int ACode, std::string_view ABytes);
  void AddPoint2D(int ACode, const TFPoint& APoint);
  void AddPoint(int ACode, const TFPoint& APoint);
  void AddPointToOCS(int ACode, const TFPoint& APoint, const TFPoint& ANormal);
  void AddPointToWCS(int ACode, const TFPoint& APoint, const TFPoint& ANormal);
  void AddExtrusion(const TFPoint& ANormal);
  void AddThickness(double AValue);
  // 370 from R2000; before, NoteWeightLoss for ARecord (the record being written when nil).
  void AddLineWeight(double AWeight, const TkvDXFEntity* ARecord = nullptr);
  void AddLineTypeName(const TkvDXFEntity* ALineType);
  // 62 (by layer: nothing), and for a true colour from R2004 420 and its colour-book name (430); before R2004 what
  // the colour loses is noted for ARecord (the record being written when nil).
  void AddColor(const TkvColorCAD& AColor, bool AVisible, const TkvDXFEntity* ARecord = nullptr);
  void AddSubclass(std::string_view AName);
  // Answers the handle written (0 below R13).
  uint64_t AddHandle(const TkvDXFEntity* AObject, int ACode, uint64_t AOwner);
  // The same for every version: the object's handle (a fresh one without), and from R2000 its owner.
  uint64_t AddOwnHandle(const TkvDXFEntity* AObject, int ACode, uint64_t AOwner);
  void AddHandleValue(int ACode, uint64_t AHandle);
  void AddSectionStart(std::string_view AName);
  void AddSectionEnd();
  void AddTableStart(const TkvDXFEntity* AContainer, std::string_view AName);
  void AddTableEnd();
  void AddTableRecordHeader(const TkvDXFEntity* AItem, std::string_view ARecord, int AFlags, int AHandleCode,
                            const UnicodeString& AName, std::string_view ASubclass);
  // The flags of a table entry as DXF holds them: the external-reference bits 16, 32 and 64 set for the name of an
  // external reference's entry ("X|NAME") and cleared otherwise; of the other bits those of ADefined. A bit beyond
  // them (the flag word of an R2007 or later DWG holds bits of its own, 256 for entries of external references) has
  // no DXF form: it is left out, with a warning naming the kind of entry (ALabel) once.
  int GetSymbolFlags(int AFlags, const UnicodeString& AName, int ADefined = ~0, const char16_t* ALabel = u"");
  UnicodeString GetLayerName(const TkvDXFEntity* AEntity) const;
  // A reference names a table entry as the entry's record spells it (readers such as GDAL match names as written).
  // The name a block goes out under in this file, in its BLOCK and BLOCK_RECORD records and in every reference to
  // it (INSERT, ACAD_TABLE, DIMENSION, the arrows of DIMSTYLE and the header): AName as BlockWriteName or
  // EnumExportBlocks give it, upper-cased up to R14.
  UnicodeString BlockNameInFile(const UnicodeString& AName) const;
  UnicodeString BlockRefName(const TkvDXFEntity* ABlock) { return BlockNameInFile(BlockWriteName(ABlock)); }
  // The name of the entry of ASection (csLayers, csLTypes, csStyles, csDimStyles) that AName names (found without
  // regard to case) as the TABLES section writes it; for a name the table lacks, the entry the writer adds in its
  // place ("0", "ByBlock", "ByLayer", "Continuous", "STANDARD") when it is one of those, else AName as a valid name.
  UnicodeString TableEntryName(TConvSection ASection, const UnicodeString& AName) const;
  // The name an entry of the table ASection (csLayers, csLTypes, csStyles, csDimStyles, csBlocks) goes out under,
  // the same in its record and in every reference to it. From R13 a layer's, line type's or text style's as a valid
  // name (MakeValidName), a block's as BlockNameInFile, a dimension style's as it is. Up to R12 the name the save's
  // table of names gives (MakeR12Names): as it is where R12 holds it, else its R12 form kept apart from every other
  // name of its table; a name no table entry has (a reference to an entry the drawing lacks) in its R12 form. R13
  // and R14 take a layer's, line type's or text style's name from that table too, of their own valid forms.
  UnicodeString NameInFile(TConvSection ASection, const UnicodeString& AName) const;
  // The same for an application's name (the APPID table, group 1001 of extended data).
  UnicodeString AppNameInFile(const UnicodeString& AName) const;
  // Zero for nil; a block's record handle (or its own); any other object's handle. Zero for a given object raises
  // "No handle: %s" with the object's kind name.
  uint64_t GetBlockHandle(const TkvDXFEntity* AObject);
  // The record of ABlock; without a block (a layout that has none) the record of that name that belongs to no block
  // (one of the document's, or one this writer made) or to a space block of no layout, never the record of another
  // block, which that block's own BLOCK_RECORD and LAYOUT name.
  TkvDXFBlockRecord* FindBlockRecord(TkvDXFBlock* ABlock, const UnicodeString& AName) const;
  TkvDXFBlockRecord* CreateTempBlockRecord(TkvDXFBlock* ABlock, const UnicodeString& AName);
  UnicodeString GetVersionString() const;
  // The code page text is written in before R2007 (see the top of the file).
  int GetTargetCodePage() const;
  // The code page of a file before R2007: ACodePage when it holds every name of the drawing's tables and blocks,
  // else the first ANSI code page that holds them all (a Chinese drawing that says 1252), else ACodePage.
  int CodePageForNames(int ACodePage) const;

  // A name goes out as the drawing holds it: before R2007 a character the file's code page cannot hold (and a
  // control character U+0080 to U+009F) is the escape "\U+" and four hexadecimal digits there as in text, as the
  // source file and the authoring program write it.
  UnicodeString MakeDimBlockName(const UnicodeString& AName) const override;

protected:
  int LineWeightToCode(bool AFlag, double AWeight) const override;
  // The base's reset, and the temporary blocks of the last save are freed: their handles were given during that
  // save and are free again once the document's counter is set back, so a later save makes them afresh.
  void ResetExportData() override;
  void WriteEntity(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, bool ATemporary) override;
  void WriteBody(plat::TStream& AStream) override;
  void NoteImagesAsOle(int ACount) override;
  [[noreturn]] void RaiseError(const UnicodeString& AMessage) const override;

public:
  // The sections and the entity writers write through the group writers above; they are called by WriteBody, which
  // sets up the stream they need.
  // --- Sections ---------------------------------------------------------------------------------------------------
  // Answers the stream position of the $HANDSEED value group, 0 when none was written.
  int64_t WriteDXFHeader();
  // The variables the drawing keeps beside its header record that the version holds and the header has not written
  // (AWritten, which they join), in the version's order and form; the others are noted as left out.
  void WriteKeptHeaderVariables(std::set<UnicodeString>& AWritten);
  void WriteDXFClasses();
  void AddClass(std::string_view ARecord, std::string_view AClass, std::string_view AApp, bool AIsEntity,
                int ACount, int AFlags);
  void WriteDXFTables();
  void AddBlockRecord(TkvDXFEntity* ABlock, const UnicodeString& AName);
  void WriteAppIdTable();
  void WriteBlockRecordTable();
  void WriteStyleTable();
  void WriteStyle(TkvDXFEntity* AStyle);
  void WriteLineTypeTable();
  void WriteLineType(TkvDXFEntity* ALineType, const UnicodeString& AName, const TkvLines* ALines);
  void WriteLayerTable();
  void WriteLayer(TkvDXFEntity* ALayer);
  void WriteVPortTable();
  void WriteViewTable();
  void WriteUCSTable();
  void WriteDimStyleTable();
  void WriteDimStyle(TkvDXFEntity* AStyle);
  void WriteDXFBlocks();
  // ASpaceBlock: for a space written empty (ABlock nil), the layout's block whose record the table wrote for it.
  void WriteBlock(TkvDXFEntity* ABlock, const UnicodeString& AName, TkvDXFBlock* ASpaceBlock = nullptr);
  void WriteDXFEntities();
  void WriteLayoutEntities(TkvDXFLayout* ALayout);
  void WriteEOF(int64_t AHandSeedPos);

  // --- Entities ---------------------------------------------------------------------------------------------------
  void WriteDXFEntity(TkvDXFEntity* AEntity);
  // The common group of an entity record; each answers the handle written (0 below R13). From R13 a record
  // names its owner (330): FEntityOwner, the block record of the block or space being written, or the entity that
  // holds the record (a polyline its vertices, an insert its attributes, both their SEQEND).
  uint64_t AddEntityHeader(TkvDXFEntity* AEntity);
  uint64_t AddEntityCommon(TkvDXFEntity* AEntity, std::string_view ARecord, std::string_view ASubclass);
  uint64_t AddEntityStart(const TkvDXFEntity* AEntity, std::string_view ARecord, const UnicodeString* ALayerName);
  // Sets FEntityOwner for the records written while it lives, and sets the previous owner back afterwards.
  struct TOwnerScope {
    TOwnerScope(TkvCADtoDXF& AWriter, uint64_t AOwner) : Writer(AWriter), Previous(AWriter.FEntityOwner)
    {
      Writer.FEntityOwner = AOwner;
    }
    ~TOwnerScope() { Writer.FEntityOwner = Previous; }
    TOwnerScope(const TOwnerScope&) = delete;
    TOwnerScope& operator=(const TOwnerScope&) = delete;
    TkvCADtoDXF& Writer;
    uint64_t Previous;
  };
  // The extended data of the open record's object (CollectExtData: what its class stands for and what it was read
  // with), written now; false when it has none.
  bool WriteExtData(const TkvDXFEntity* AObject);
  // Whether ARecord goes out with its handle before R13: an entity does; a table entry, a block record or an object
  // does not (what names it by handle there names nothing).
  bool HasHandleBeforeR13(const TkvDXFEntity* ARecord) const;
  // Items AFrom to ATo - 1 of extended data. With AOwner, the record's own extended data: a text of more than 255
  // bytes is cut to 255 (a writer warning names AOwner and the application). With AWrittenHandlesOnly (the values of
  // an XRECORD), a handle to a standard dictionary of the drawing names the record written for it, and one that names
  // no record of this file is written null (0).
  void WriteExtDataItems(const TkvCADExtendedData& AData, int AFrom, int ATo, const TkvDXFEntity* AOwner = nullptr,
                         bool AWrittenHandlesOnly = false);

  // --- Extended data of records and extension dictionaries (CADtoDXFExtData.cpp) ---------------------------------
  // The record of AObject has begun: its extended data goes at the record's end, just before the next group 0,
  // unless the record's writer writes it earlier with WriteExtData. Applications the record writes by itself (a
  // 1001 group of its own) are not written twice.
  void OpenRecordExtData(const TkvDXFEntity* AObject);
  // 5:AHandle, the application data (AddAppData), the reactors AReactors (102 {ACAD_REACTORS, when there are any),
  // the extension dictionary (AddXDictionary) and the record's extended data (OpenRecordExtData): the start of the
  // record of a document object after its group 0.
  void AddObjectHandle(const TkvDXFEntity* AObject, uint64_t AHandle, const std::vector<uint64_t>& AReactors = {});
  // From R13, the application data of other applications the object holds (TkvDXFEntity::GetAppData), right after
  // the record's handle: each group as 102:"{NAME", its values under their own codes (a handle that names nothing
  // the drawing holds written null), 102:"}". A version before R13 holds none: the save's warning counts the records
  // whose data is left out (NoteAppDataWritten).
  void AddAppData(const TkvDXFEntity* AObject);
  // From R13, for an object whose extension dictionary holds XRECORDs (written under AHandle): 102:"{ACAD_XDICTIONARY",
  // 360:the dictionary's handle, 102:"}"; the dictionary is written in OBJECTS with the object as its owner.
  void AddXDictionary(const TkvDXFEntity* AObject, uint64_t AHandle);
  // The document's dictionaries of XRECORDs in OBJECTS: AEntries (entries of the named-object dictionary, owner
  // ARoot), then the extension dictionaries of the records written and the trees the standard dictionaries listed
  // (FXRecordTrees), each once: DICTIONARY and XRECORD records.
  void WriteXRecordObjects(const std::vector<TkvDXFEntity*>& AEntries, uint64_t ARoot);

  void WritePoint(TkvDXFEntity* AEntity);
  void WriteLine(TkvDXFEntity* AEntity);
  void WriteSolid(TkvDXFEntity* AEntity);
  void Write3DFace(TkvDXFEntity* AEntity);
  void WriteCircle(TkvDXFEntity* AEntity);
  void WriteArc(TkvDXFEntity* AEntity);
  void WriteEllipse(TkvDXFEntity* AEntity);
  void WriteSpline(TkvDXFEntity* AEntity);
  void WriteShape(TkvDXFEntity* AEntity);
  void WriteText(TkvDXFEntity* AEntity);
  void WriteMText(TkvDXFEntity* AEntity);
  // The groups of a multi-line text after its entity part, with AValue as its text (an MTEXT's own text, the value
  // of an attribute of several lines in its embedded object).
  void AddMTextBody(const TkvDXFMText& AText, std::u16string_view AValue);
  void WriteViewport(TkvDXFEntity* AEntity);
  // A multi-line text below R13 (which has no MTEXT) as one TEXT per paragraph.
  void WriteMTextAsTexts(TkvDXFEntity* AEntity);
  void WriteTolerance(TkvDXFEntity* AEntity);
  void WriteLeader(TkvDXFEntity* AEntity);

  // --- Polylines, inserts, tables, dimensions (CADtoDXFPolylines.cpp) ---------------------------------------------
  // POLYLINE with VERTEX and SEQEND records, LWPOLYLINE from R14, and any other curve of the polyline family (paths,
  // ellipses and splines below R13) as a 3D POLYLINE of its computed points. Nothing for a polyline without
  // vertices and computed points.
  void WritePolyline(TkvDXFEntity* AEntity);
  // A 3D POLYLINE of ACount points (APoint gives each) with the common group of AEntity, vertices on layer "0".
  void WritePointsPolyline(TkvDXFEntity* AEntity, int ACount, const std::function<TFPoint(int)>& APoint, bool AClosed,
                           double AThickness);
  // AGlobalWidth: the polyline has one width for every segment (no vertex widths are written); else AStartWidth and
  // AEndWidth are its default widths, which a vertex width is written against. Widths and bulges go out on the
  // vertices of a 2D polyline only: true when the vertex of another kind held some (left out).
  bool WriteVertex(const TkvDXFPolyline& APolyline, const TkvDXFVertex& AVertex, const UnicodeString& ALayerName,
                   bool AGlobalWidth, double AStartWidth, double AEndWidth);
  // 0:"SEQEND" on layer "0".
  void WriteSeqEnd();
  // INSERT (and MINSERT) with its attributes; nothing without a block or for a "REDLINE" block.
  void WriteInsert(TkvDXFEntity* AEntity);
  // ACAD_TABLE with its cells; a table without a table style as the INSERT of its block.
  void WriteAcadTable(TkvDXFEntity* AEntity);
  // DIMENSION by its kind; nothing without a block.
  void WriteDimension(TkvDXFEntity* AEntity);
  // MLINE; before R13, which has none, the polylines and fill of its block.
  void WriteMLine(TkvDXFEntity* AEntity);

  // --- Hatches, images, OLE frames, entity groups (CADtoDXFHatches.cpp) -------------------------------------------
  // HATCH (or MPOLYGON) of every filled-area kind.
  void WriteHatch(TkvDXFEntity* AEntity);
  // A flat hatch: one solid HATCH per gathered polygon, of line-edged loops (before R14 each loop a closed polyline).
  void WriteFlatHatch(TkvDXFEntity* AEntity);
  // Before R14, which has no HATCH: each boundary of the area as a closed 3D POLYLINE in world coordinates.
  void WriteFilledAreaOutline(TkvDXFEntity* AEntity);
  // One path; ASources: with the handles of the objects it was made from (an associative hatch).
  void AddBoundaryPath(const Tkv2DBoundaryList& APath, bool AMPolygon, bool ASources);
  void AddPolygonBoundary(const TF2DPointList& APoints);
  void AddHatchPattern(const TkvDXFEntity* AHatch);
  // An MPOLYGON's annotated boundary switch (73), after its pattern's kind, angle, scale and double flag; 0, the
  // default, goes unwritten.
  void AddAnnotatedBoundary(const TkvDXFEntity* AEntity);
  // IMAGE by its export kind: with its definition; as an image file of its own with a definition made for it; an
  // image without a definition saved to a stream that is no file raises (there is no OLE here). An image without a
  // picture writes nothing. Before R14 (no IMAGE) the outline of its frame.
  void WriteImageEnt(TkvDXFEntity* AEntity);
  // IMAGE and WIPEOUT records; before R14 the outline of the frame as a closed 3D POLYLINE.
  void WriteImage(TkvDXFEntity* AEntity);
  // OLE2FRAME with the 128-byte header and the frame's bytes as read; nothing before R14.
  void WriteOle2Frame(TkvDXFEntity* AEntity);
  // Bytes as upper-case hexadecimal digits, AChunk bytes a line (310 lines of 32 bytes unless asked otherwise), the
  // last one shorter; nothing for no bytes.
  void AddBinaryChunks(const uint8_t* AData, size_t ACount, int ACode = 310, size_t AChunk = 32);
  // Regions, bodies and solids, and the flat polylines: the simple entities of the entity's group.
  void WriteModelerGeometry(TkvDXFEntity* AEntity);
  void WriteEntityGroup(TkvDXFEntity* AEntity);
  // A proxy: its children, the proxy itself leaves no record.
  void WriteProxy(TkvDXFEntity* AEntity);

  // --- Entities as what they draw, for versions that do not hold them (CADtoDXFDrawnForms.cpp) --------------------
  // What a filled area draws: its pattern's segments (two points each) or the trapezoids of its solid fill, in its
  // plane, which Point (the elevation) and Extrusion place; Lost names, for an area that cannot be so written, the
  // kind of fill that is lost.
  struct TkvDrawnFill {
    const TFPointList* Lines = nullptr;
    std::vector<TkvFillTrapezoid> Solids;
    TFPoint Point{};
    TFPoint Extrusion{0, 0, 1};
    UnicodeString Lost;
  };
  // The most LINE or SOLID records one filled area is written as; a larger fill goes out as its outline, with a
  // warning that it is lost.
  static constexpr size_t MaxDrawnFillRecords = 100000;
  // The fill as the renderer draws it (the pattern's parsed lines, a solid fill by the renderer's rule); false, with
  // Lost set, when there is none to write or it is larger than MaxDrawnFillRecords.
  bool DrawnFillOf(TkvDXFEntity* AEntity, TkvDrawnFill& AFill);
  // The fill's LINE and SOLID records: with APens nil as the members of its block (layer "0", colour and line type
  // by block, in the plane's coordinates), else in the entity's place with its layer and pens, in world coordinates.
  void WriteDrawnFill(const TkvDrawnFill& AFill, TkvDXFEntity* APens);
  // The INSERT of a drawn form's block, with the entity's handle, layer, pens and extended data; APoint in world
  // coordinates.
  void WriteDrawnFormInsert(TkvDXFEntity* AEntity, const UnicodeString& ABlock, const TFPoint& APoint,
                            const TFPoint& AScale, double AAngle, const TFPoint& AExtrusion);
  // Before R14: the INSERT of the area's block when BLOCKS wrote one, else its fill in its place, else (with a
  // warning that the fill is lost) its boundaries as closed polylines.
  void WriteHatchAsDrawn(TkvDXFEntity* AEntity);
  // Before R14: a polygon of a flat hatch (its loops) as the SOLIDs of its fill in its place, else (with a warning
  // that the fill is lost) its loops as closed polylines.
  void WriteFlatPolygonAsDrawn(TkvDXFEntity* AEntity, const std::vector<TF2DPointList>& ALoops);
  // Before R13: the INSERT of the tolerance's block when BLOCKS wrote one; false otherwise.
  bool WriteToleranceAsDrawn(TkvDXFEntity* AEntity);
  // Before R13 (no MLINE): the polylines and fill of the multiline's block in its place, a piece drawn by block in
  // the multiline's colour.
  void WriteMLinePieces(TkvDXFEntity* AEntity);
  // Up to R12, in BLOCKS before the blocks of the drawing: an anonymous block ("*X" and the first numbers no block written takes, flag 1)
  // for every filled area whose fill can be written and every tolerance with a drawing among the entities of
  // AContainers.
  void WriteDrawnFormBlocks(const std::vector<const TkvDXFBlock*>& AContainers,
                            const std::unordered_set<UnicodeString>& ATakenNames);
  // The containers whose entities a save writes (model space, paper space, the blocks written) and, when ATakenNames
  // is given, the upper-case names of the blocks written.
  std::vector<const TkvDXFBlock*> WrittenContainers(std::unordered_set<UnicodeString>* ATakenNames = nullptr);
  // Up to R12, in the STYLE table: when a tolerance's drawing holds symbols of the GDT font ("{\Fgdt;j}") in a text of
  // a style with another font, a STYLE entry of that font ("gdt.shx") under a name no style of the drawing has,
  // which the symbols' TEXTs of the tolerance's block name (FSymbolStyleName).
  void WriteSymbolStyle();
  // The name of the text style a TEXT record names: its own, or the symbol style for a symbol of the GDT font.
  UnicodeString TextStyleNameOf(const TkvDXFText& AText) const;

  // --- OBJECTS (CADtoDXFObjects.cpp) ------------------------------------------------------------------------------
  void WriteDXFObjects();
  // The THUMBNAILIMAGE section of the thumbnail a DXF file gave (from R2000; before, a warning that it was left out).
  void WriteDXFThumbnail();
  // A page setup as a full PLOTSETTINGS record (AFullRecord), or the plot-settings groups inside a LAYOUT.
  void WritePlotSettings(const TkvDXFPlotSettings* ASettings, bool AModel, uint64_t AHandle, uint64_t AOwner,
                         bool AFullRecord);
  // AName: the layout's key in ACAD_LAYOUT, which it is named by (LayoutKeys).
  void WriteLayout(TkvDXFLayout* ALayout, const UnicodeString& AName, int ALayoutIndex, int ATabOrder,
                   uint64_t AHandle, uint64_t AOwner);
  // IMAGEDEF of a definition (the document's, or one the save made) under its dictionary.
  void WriteImageDef(const TkvDXFImageDef& ADefinition, uint64_t AOwner);
  // 0:record name, 5:handle, the extension dictionary of AObject (from R13), 330:owner (both for every version; the
  // root dictionary's owner is 0), the subclass marker. The record ends with the extended data of AObject, the
  // document's object it stands for (when given).
  void AddObjectStart(std::string_view ARecord, std::string_view ASubclass, uint64_t AHandle, uint64_t AOwner,
                      const TkvDXFEntity* AObject = nullptr);
  // 3:name, 350:handle (360 for an entry the dictionary owns).
  void AddDictionaryEntry(const UnicodeString& AName, uint64_t AHandle, bool AHardOwned = false);
  // The start of a standard dictionary the writer makes (AName: its name in the named-object dictionary), which stands
  // for the drawing's (StandardEntriesOf): their extended data and XRECORDs go with it.
  void AddStandardDictionaryStart(uint64_t AHandle, uint64_t AOwner, const UnicodeString& AName);
  // The GROUP records of ACAD_GROUP (AOwner), after the dictionary's start.
  void WriteGroups(uint64_t AOwner);
  // The ACAD_PLOTSTYLENAME dictionary (owned by ARoot) and its placeholders (PlotStyleEntries).
  void WritePlotStyleNames(uint64_t ARoot);
  // Before R13, which has no OBJECTS section: a warning for each kind of the drawing's objects, counting them: page
  // setups, colour-book colours, groups, multiline and table styles, the settings of images and wipeouts, and the
  // dictionaries and XRECORDs other applications keep (XRecordTreesLeftOut).
  void WarnObjectsLeftOut();
  // The dictionaries and XRECORD objects an R13 or later save would write of the drawing's XRECORD trees (and the
  // standard dictionaries that hold extended data), which a save before R13 leaves out.
  std::pair<size_t, size_t> XRecordTreesLeftOut();
  // The variables of the drawing's variable dictionary the OBJECTS section writes (DICTIONARYVAR): all of them, but an
  // OLEFRAME the export writes itself (images written as OLE frames).
  std::vector<const TkvDXFDictionaryVar*> VariablesToWrite() const;
  // Before R2000, which holds no layouts: the warnings that the layouts a file gave were left out and that the paper
  // layouts besides the active one were written as blocks outside any space.
  void WarnLayoutsLeftOut();
  // The handle of the BLOCK_RECORD record written for the layout at that index; raises "No handle: %s" when none.
  uint64_t LayoutBlockRecordHandle(TkvDXFLayout* ALayout, int ALayoutIndex);

  // The handle of a block's record (or its own) without raising; 0 for nil or an object without one.
  uint64_t FindBlockHandle(const TkvDXFEntity* AObject) const;
  // The handle an object of the OBJECTS section is written under and referred to by: its own, or for an object
  // without one a fresh handle given once per save (so every mention agrees); 0 for nil.
  uint64_t ObjectHandle(const TkvDXFEntity* AObject);
  // The handle of the record written for AEntity (its own, or the one this save gave it), when one was.
  uint64_t WrittenHandleOf(const TkvDXFEntity* AEntity) override;

protected:

  // Temporary blocks made during a save for block-record names the document lacks (owned until the next save).
  std::map<UnicodeString, TObjectPtr<TkvDXFBlock>> FBlockList;
  std::set<const TkvDXFEntity*> FBlockRecordsListExported;
  // Handles given during a save to objects that have none (ObjectHandle).
  std::map<const TkvDXFEntity*, uint64_t> FGivenHandles;
  bool FContentOleByImage = false;
  bool FHasViewPortWindow = false;
  bool FPaperMode = false;
  uint64_t FEntityOwner = 0;
  // The handles the entity records of this save were written under (kept by value: a temporary entity freed
  // during the save leaves its address to the next one, so no decision may go by addresses).
  TkvHandleSet FWrittenEntityHandles;
  // The handles of every record of this save (group 5, a DIMSTYLE's 105) so far, and before the XRECORD trees are
  // written those of their records too: what a handle in an XRECORD may name.
  TkvHandleSet FRecordHandles;
  // The blocks WriteDrawnFormBlocks wrote for the entities of this save.
  std::unordered_map<const TkvDXFEntity*, UnicodeString> FDrawnFormBlocks;
  // The STYLE entry WriteSymbolStyle wrote for the symbols of tolerances; empty when none.
  UnicodeString FSymbolStyleName;
  // Up to R12: the names of the save's tables (the layers, line types, text styles, dimension styles, blocks and
  // applications it writes, the entries it adds included) as the file holds them, each table's kept apart without
  // regard to case; a name R12 does not hold is written in its R12 form, with "_2", "_3" ... where another name of
  // its table has that form. One writer warning counts the names so changed. R13 and R14: the same of the layers,
  // line types and text styles, in the forms those versions hold (no spaces, "#", "?" or "\").
  void MakeR12Names();
  // A name of the table ATable in its R12 form (MakeValidName); the leading "*" of an anonymous block and of R12's
  // unnamed dimension style ("*UNNAMED", which $DIMSTYLE names) stays. A letter the file's code page cannot hold
  // stays a letter: it goes out as its escape, as in every name before R2007.
  UnicodeString R12Name(const UnicodeString& AName, int ATable) const;
  // The name of the table ATable's entry AName as FR12Names gives it; the R12 form of a name it lacks.
  UnicodeString R12NameOf(int ATable, const UnicodeString& AName) const;
  // By table (ASection, and ConvSectionCount for the applications): the upper-cased name -> the name written.
  std::unordered_map<int, std::unordered_map<UnicodeString, UnicodeString>> FR12Names;
  // The values of extended data and XRECORDs this save left out for their group codes, which DXF does not define
  // (WriteExtDataItems), and the code of the first.
  int FUndefinedCodeValues = 0;
  bool FUndefinedEntryFlagsNamed = false;
  int FUndefinedCodeExample = 0;
  TBufferedStream* FStream = nullptr;

private:
  // The lines of the groups are composed here and written to FStream in pieces of some kilobytes.
  void BeginGroup(int ACode);
  void EndValue();
  void AppendEncoded(std::u16string_view AValue);
  // Passes the composed lines on to FStream.
  void Flush();
  // The record being written, for the warnings: its name (group 0), its object and its handle when known.
  UnicodeString RecordLabel() const;

  // Writes what the open record owes of its extended data (the next group 0 is about to begin).
  void CloseRecordExtData();
  // The entries of XRECORD trees the open dictionary lists after its own (AddObjectStart), their records to be
  // written in OBJECTS.
  void CloseRecordEntries();
  // Text item AIndex of AOwner's extended data as it can be written: at most 255 bytes in the file's encoding,
  // cut at a character (a writer warning says so).
  UnicodeString XDataText(const TkvCADExtendedData& AData, int AIndex, const TkvDXFEntity* AOwner);

  std::string FLine;
  // The record whose extended data is still to be written, and the applications that record has written so far.
  const TkvDXFEntity* FXDataRecord = nullptr;
  std::vector<UnicodeString> FXDataWritten;
  // The entries of XRECORD trees still to be listed by the open dictionary, and its handle.
  std::vector<TkvDXFEntity*> FRecordEntries;
  uint64_t FRecordEntriesOwner = 0;
  // The keys of the dictionary being written (AddDictionaryEntry), upper-cased; a record that starts empties them.
  std::vector<UnicodeString> FDictionaryKeys;
  int64_t FStartPos = 0;  // the target's position when the body began
  int64_t FWritten = 0;   // bytes written through FStream since then (FLine holds the bytes composed after them)
  int FCodePage = 0;
  bool FUtf8 = false;
  std::string FRecordName;
  const TkvDXFEntity* FRecordObject = nullptr;
  uint64_t FRecordHandle = 0;
};
