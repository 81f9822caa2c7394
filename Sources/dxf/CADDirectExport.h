// TkvCADDirectExport: the base of the writers that turn the document straight into a file (the DXF writer
// CADtoDXF.h, the DWG writer). It implements the write step of the export template and holds what both writers
// share: the target version, the drawing properties, the blocks to write and their names, handle bookkeeping and
// the expansion of complex entities into the simple entities of their groups.
//
// A save leaves the document as it found it: the document's largest handle is remembered before the write and set
// back afterwards, also when the write raises. Handles a writer hands out during the save (NextHandle) are therefore
// never counted by the document; objects keep the handles they had. They start above every handle an object of the
// drawing holds (ScanDrawing), whatever the document's counter says: no two records go out under one handle.
//
// Lifetimes: the picture and its document belong to the caller. Groups of simple entities made during a save for
// complex entities are listed in FGroupsToFree and freed by the next save's ResetExportData, by ExportEntityGroup
// right after they were written, or when the writer goes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "document/DXFConvRoundTrip.h"
#include "dxf/CADExport.h"
#include "entities/DXFConvImages.h"
#include "foundation/kvHeaderVars.h"
#include "platform/FileReplace.h"

class Tkv2DBoundaryList;
class TkvCADExtendedData;
class TkvDXFDimension;
class TkvDXFEntity;
class TkvDXFGroup;
class TkvDXFOle2Frame;
class TkvDXFPolyline;
class TkvDXFEllipse;
class TkvCADBasePolyline;
class TkvDXFLayer;
class TkvDXFLayout;
class TkvDXFViewport;
class TkvDXFVport;
struct TkvLTypeElement;
struct TkvLayoutValues;
class TkvDXFDimensionStyle;
class TkvDXFLeader;
class TkvCADCurvePolygon;
class TkvCADPolyPolygon;
class TkvLines;
class TkvDXFPlotSettings;
class TkvDXFCustomColor;
class TkvCADGroup;

// An image definition a save makes for an image written as a file of its own: it names that file (relative to the
// target's folder) and the picture's size in pixels, and refers to the image it was made for, whose export definition
// it is until it goes. The writer that made it owns it (FImageDefList) until the end of its OBJECTS section or its
// next save.
class TkvDXFImageDefExport : public TkvDXFImageDef {
public:
  KV_DECLARE_CLASS()

  TkvDXFImageEnt* GetImageEnt() const { return FImageEnt; }
  void SetImageEnt(TkvDXFImageEnt* AValue) { FImageEnt = AValue; }
  // The image forgets this definition as its export definition, then the definition's own step.
  void ReleaseReferences() override;

private:
  TkvDXFImageEnt* FImageEnt = nullptr;
};

// An entity written in a colour other than its own: AColor is the entity's colour while the object lives, and its own
// comes back when it goes, also when the write raised.
class TkvWrittenColor {
public:
  TkvWrittenColor(TkvDXFEntity* AEntity, const TkvColorCAD& AColor);
  ~TkvWrittenColor();
  TkvWrittenColor(const TkvWrittenColor&) = delete;
  TkvWrittenColor& operator=(const TkvWrittenColor&) = delete;

private:
  TkvDXFEntity* FEntity;
  TkvColorCAD FOwn;
};

// What travels with each entity to a writer's entity routine.
struct TkvDirectExportData {
  uint64_t OwnerHandle = 0;
  uint8_t EntMode = 0;  // 0 owned by a block or complex entity, 1 paper space, 2 model space
  uint64_t PrevEntHandle = 0;
  uint64_t NextEntHandle = 0;
  uint16_t OwnerDWGCode = 0;
  TkvDXFEntity* Owner = nullptr;
  uint16_t EntDWGCode = 0;
  bool UseEntCode = false;  // the writer takes EntDWGCode as the entity's DWG object type
};

TkvDirectExportData MakeDirectExportData(uint64_t AOwnerHandle, uint8_t AEntMode, uint64_t APrevEntHandle,
                                         uint64_t ANextEntHandle, uint16_t AOwnerDWGCode, TkvDXFEntity* AOwner,
                                         uint16_t AEntDWGCode);

// One TkvDirectExportData in an object, with what the DWG writer and the image export keep beside it. Nothing here
// is owned.
class TkvDWGExportDataClass : public TObject {
public:
  // Entity mode 2, everything else empty.
  TkvDWGExportDataClass();
  static std::unique_ptr<TkvDWGExportDataClass> CreateEx(void* ABits, const TkvDirectExportData& AData,
                                                         TkvDXFGroup* AGroup, TObject* AOwnerObject);

  void* Bits = nullptr;
  TkvDirectExportData ExportData;
  TObject* OwnerObject = nullptr;
  TkvDXFGroup* Group = nullptr;
  int32_t GroupIndex = 0;
  TkvDirectExportData* PExportData() { return &ExportData; }
};

// The keys of the drawing properties.
enum TkvDrwPropKey : int {
  DrwPropKeyHyperlinkBase = 1, DrwPropKeyTitle = 2, DrwPropKeySubject = 3, DrwPropKeyAuthor = 4,
  DrwPropKeyComments = 6, DrwPropKeyKeywords = 7, DrwPropKeySavedBy = 8, DrwPropKeyRevisionNumber = 9
};

// The routine EnumExportBlocks calls per block: the block (nil for a layout without one), its write name and the
// layout index (-1 for an ordinary block).
using TkvExportBlockProc = std::function<void(TkvDXFEntity* ABlock, const UnicodeString& AName, int ALayoutIndex)>;

class TkvCADDirectExport : public TkvCADExport {
public:
  // Keeps the picture; version acR2000, file information and OLE conversion on; InitDefaults.
  explicit TkvCADDirectExport(TkvCADImage* APicture);
  ~TkvCADDirectExport() override;

  TkvDXFConverter* GetConverter() const override;
  // SetVersion with the record's version, then the title, author, keywords and subject.
  void ApplyParams(const TkvExportParams& AParams) override;

  TkvDWGVersion GetVersion() const { return FVersion; }
  virtual void SetVersion(TkvDWGVersion AValue) { FVersion = AValue; }
  const UnicodeString& GetXDataAppName() const { return FXDataAppName; }
  void SetXDataAppName(const UnicodeString& AValue) { FXDataAppName = AValue; }
  bool GetOutFileInfo() const { return FOutFileInfo; }
  void SetOutFileInfo(bool AValue) { FOutFileInfo = AValue; }
  bool GetConverImageToOLE() const { return FConverImageToOLE; }
  void SetConverImageToOLE(bool AValue) { FConverImageToOLE = AValue; }

  // The drawing properties by key (a missing one reads as empty; setting the empty text removes it).
  UnicodeString GetDrwProp(TkvDrwPropKey AKey) const;
  void SetDrwProp(TkvDrwPropKey AKey, const UnicodeString& AValue);
  UnicodeString GetDrwPropTitle() const { return GetDrwProp(DrwPropKeyTitle); }
  void SetDrwPropTitle(const UnicodeString& AValue) { SetDrwProp(DrwPropKeyTitle, AValue); }
  UnicodeString GetDrwPropSavedBy() const { return GetDrwProp(DrwPropKeySavedBy); }
  // At most 10 entries: a call with both texts non-empty adds or replaces an entry while fewer than 10 are present;
  // otherwise nothing, also for a name already present.
  virtual void AddCustomSummaryInfo(const UnicodeString& AName, const UnicodeString& AValue);
  virtual void DeleteCustomSummaryInfo(const UnicodeString& AName);
  const std::vector<std::pair<UnicodeString, UnicodeString>>& DrwPropCustomSummaryInfo() const
  {
    return FDrwPropCustomSummaryInfo;
  }

  // The folder and the name without extension of the last target file (empty for other streams).
  const UnicodeString& GetPathDir() const { return FPathDir; }
  const UnicodeString& GetFileName() const { return FFileName; }

  // --- Names -------------------------------------------------------------------------------------------------------
  // "$MODEL_SPACE"/"$PAPER_SPACE" up to acR12, "*MODEL_SPACE"/"*PAPER_SPACE" from acR13 (whose files have block
  // records, and name their spaces so).
  UnicodeString GetModelSpaceName() const;
  UnicodeString GetPaperSpaceName() const;
  // A name containing "kvDim" becomes "kvDim0" followed by the text after the first "kvDim".
  virtual UnicodeString MakeDimBlockName(const UnicodeString& AName) const;
  // Every "?" and "\\" (which no name holds: a "\\" stays in a name read with an escape that is not valid)
  // becomes "_"; up to acR14 also every "#" and " ". Up to R12, whose names hold letters, digits, "$", "-" and "_"
  // (and the "|" of a name from an external reference), every other character becomes "_" and the name is cut to
  // its first 31 characters (R12NameMaxLength). A writer keeps the names of a table apart itself.
  static UnicodeString MakeValidName(const UnicodeString& AName, TkvDWGVersion AVersion);
  static constexpr size_t R12NameMaxLength = 31;
  // A character a name holds up to R12: an ASCII letter or digit, "$", "-", "_", "|", or a letter of another script
  // (any character from U+00C0 on but the signs, punctuation, symbols and private characters among them).
  static bool IsR12NameChar(char16_t AChar);
  UnicodeString MakeValidName(const UnicodeString& AName) const { return MakeValidName(AName, FVersion); }
  static bool IsRedlineName(const UnicodeString& AName);
  // The text of a text or multi-line text, the value of an attribute definition or attribute (one of several lines:
  // its lines joined, as a text of one line holds it); empty otherwise.
  static UnicodeString GetEntityText(const TkvDXFEntity* AEntity);
  // The text of a text, attribute or attribute definition as the version written holds it: before R2007 (bytes of a
  // code page) a diameter sign goes as the format's own code "%%c", not as the escape "\U+2205".
  UnicodeString GetSingleLineText(const TkvDXFEntity* AEntity) const;
  // The description and the length of a line type: the description a file gave it, else its pattern in text ("_"
  // dash, " " gap, "." dot); the total length the line type was given, else the sum of the absolute element lengths.
  static void GetLineTypePattern(const TkvDXFEntity* ALineType, const TkvLines* ALines, UnicodeString& APattern,
                                 double& ALength);

  // --- Blocks and layouts ------------------------------------------------------------------------------------------
  // The picture's current layout when it is a paper layout; else the drawing's active paper layout (the one whose
  // block is named "*PAPER_SPACE", as the file that was read named it); else layout 1 when there is one; else nil.
  TkvDXFLayout* GetSecondLayout() const;
  // Model space is current (TILEMODE 1): the picture shows the model layout (as after every load) and the drawing
  // does not say that its paper space is (the header's TileMode 0), or it has no paper layout.
  bool IsModelSpaceCurrent() const;
  // Every block of BLOCKS that belongs to no layout and is not model space, paper space or "REDLINE", under its
  // write name (MakeDimBlockName; an unnamed block gets a number that stays the same for the whole save); then the
  // block of every paper layout after the first other than GetSecondLayout, as "*PAPER_SPACE" and the layout index
  // ("$PAPER_SPACE" before R2000, which has no layouts beyond the one paper space).
  void EnumExportBlocks(const TkvExportBlockProc& AProc);
  // The name a block is written under, wherever it is written or referred to: MakeDimBlockName of its name, or for
  // a block without a name the number that names it for the whole save (1, 2, ... skipping every name a block of
  // the document is written under). A block named as a layout's space that belongs to no layout ("*Paper_Space0"
  // of a drawing whose layouts use other blocks) is an ordinary block under its name without the "*" ("_2" and so
  // on added when a block has that name): readers take a "*Paper_Space..." block for a layout's and drop it with its
  // entities when no layout names it.
  UnicodeString BlockWriteName(const TkvDXFEntity* ABlock);
  // The model or paper space name of any version ("*MODEL_SPACE", "$MODEL_SPACE", "*PAPER_SPACE", "$PAPER_SPACE"),
  // upper-cased.
  static bool IsSpaceBlockName(const UnicodeString& AUpperName);

  // --- What a target must not be given ------------------------------------------------------------------------------
  // Whether an insert (INSERT, MINSERT or table) or a dimension (with the block it draws with) closes a cycle of
  // blocks that insert one another, so that a reader would have to break the cycle: the blocks are walked depth first
  // from the layouts' blocks, then from the blocks of BLOCKS in order, and an insert of a block that the walk is
  // inside of closes a cycle (a block inserting itself, a dimension block holding a dimension of itself, the second
  // of two blocks inserting each other). Found once per save.
  bool ClosesBlockCycle(const TkvDXFEntity* AInsert);
  // ClosesBlockCycle; when it does, the warning that the insert (or dimension) was left out. The writers then write
  // no record of it.
  bool LeaveOutBlockCycle(const TkvDXFEntity* AInsert);
  // An entity the check of the drawing before the save (CheckDrawingForWrite, document/DXFConvDrawingCheck.h) left
  // out: one no target can hold (its warning was given when the save began). The writers write no record of it.
  bool LeftOutByCheck(const TkvDXFEntity* AEntity) const { return FLeftOutByCheck.contains(AEntity); }
  // An ellipse as the formats hold it, the major axis the longer one (ratio at most 1): one whose ratio is above 1
  // has its axes exchanged, the other axis (the major one turned a quarter turn about the normal and scaled by the
  // ratio) becoming the major axis, the inverse ratio and both parameters a quarter turn less (in [0, 360)), so that
  // the same points are drawn. The major axis in object coordinates, the parameters in degrees, as the model has them.
  struct TkvEllipseAxes {
    TFPoint RadPt;
    double Ratio;
    double StartAngle;
    double EndAngle;
  };
  static TkvEllipseAxes EllipseAxesForExport(const TkvDXFEllipse& AEllipse);
  // An object as a writer's warning names it: the kind of record a DXF file holds it as (IMAGE, LTYPE, DIMSTYLE ...,
  // where the model's name of its class, EntNameOfClassName, names no record) and its handle in hexadecimal; the kind
  // alone for an object without a handle.
  static UnicodeString WarningLabel(const TkvDXFEntity* AObject);
  // The warning that a text of the object named by ALabel was longer than the target holds and was cut to fit.
  void WarnTextCut(const UnicodeString& ALabel);
  // The warning that an image or wipeout clipped to the outside of its boundary (an inverted clip) was written with
  // the normal clip: the target holds no clip mode (before R2010).
  void WarnClipNotInverted(const TkvDXFEntity* AObject);
  // For an attribute (or definition) of several lines written where the target holds none: the warning that it was
  // written as one of one line, its lines joined. Nothing for any other object.
  void WarnAttributeLinesJoined(const TkvDXFEntity* AObject);
  // --- What the version written has no place for -------------------------------------------------------------------
  // Counted as the save goes, each record once (by its object's handle; objects without one each count), and warned
  // once per kind when the save ends (WarnLosses), in the same words from every writer.
  enum TkvExportLoss : uint8_t {
    elTrueColor,
    elColorBook,
    elLineWeight,
    elUniformScaling,
    elBlockExplodable,
    elSplineNormal,
    elSplineTolerances,
    elPolylineFit3D,
    elComplexLineType,
    elAppData,
    elBlockUnits,
    elBlockDescription,
    elMTextBackground,
    elShadePlot,
    elViewportUCS,
    elPlotStyle,
    elTableStyleData,
    elDimensionAttachment,
    // Before R2007: a dimension with an arrow flipped.
    elDimensionFlippedArrows,
    // From R13: the leader length (40) an R12 file gave a dimension other than a radial or diameter one.
    elDimensionLeaderLength,
    // A DWG dimension: the Z of the clones' insertion point (12) where it is not the dimension's elevation (11's).
    elDimensionClonePointZ,
    // A DWG leader without a hook line whose record implies one (TkvDXFLeader::HookLineImplied).
    elLeaderHookImplied,
    elSplineFlags,
    // A DWG polyline: the bits of its flags above those its kind names (group 70 as read), which no DWG record of a
    // polyline but a polygon mesh's holds.
    elPolylineFlags,
    // Before R2010: the bits of a line type element's kind beyond absolute rotation, text and shape.
    elLineTypeElementBits,
    // Before R2000 (no plot flag): a layer that is not plotted (DEFPOINTS, which no version plots, aside).
    elLayerPlot,
    // Before R13 (no BLOCK_RECORD table): the extended data of a block's record.
    elBlockRecordData,
    // Before R13 (handles of entities alone): the values of extended data that name another record by handle (a
    // dimension's leader arrow or text style override, a line type), each with the 1070 that names its variable.
    elXDataHandles,
    // What an MPOLYGON's record has no place for: its gradient data (before R2004 and in an R2000 DWG), its pixel
    // size, its paths' flags (in an R2000 DWG, whose reader takes each path as an outer polyline path) and its
    // annotated boundary switch (in an R2000 DWG).
    elMPolygonGradient,
    elMPolygonPixelSize,
    elMPolygonPathFlags,
    elMPolygonAnnotated,
    elLossKinds
  };
  void NoteLoss(TkvExportLoss AKind, const TkvDXFEntity* ARecord);
  // The dimension's leader length is one a record of R13 and later holds: none (0), or that of a radial or diameter
  // dimension.
  static bool HoldsLeaderLength(const TkvDXFDimension& ADimension);
  // The variables of a dimension style beyond its record's fields (DimMoreVars) that the style holds other than their
  // defaults and the version written (FVersion) does not, noted by name for the warning WarnLosses gives ("the
  // dimension variables of N dimension styles were left out: the version written holds none of them (DIMFXL, ...)").
  // AAlsoLost: the record's own fields the writer leaves out besides (R12 holds none of those R13 added).
  void NoteDimStyleVarLoss(const TkvDXFEntity* AStyle, const TkvDimStyle& AValues,
                           const std::vector<UnicodeString>& AAlsoLost = {});
  // The kind of a line type element (its bits as read) as the version written holds it: every bit from R2010 on;
  // before, the absolute rotation, text and shape bits alone, the others noted as left out (elLineTypeElementBits).
  int32_t LineTypeElementKind(const TkvLTypeElement& AElement, const TkvDXFEntity* ALineType);
  // A record's colour written where the version holds no true colours (ATrueColors false: the index colour goes out
  // alone, a loss unless the palette holds the very colour there) or no colour-book names (ABookNames false): what
  // it loses is noted.
  void NoteColorLoss(const TkvColorCAD& AColor, const TkvDXFEntity* ARecord, bool ATrueColors, bool ABookNames);
  // The current colour ($CECOLOR), which a DXF file and an R2000 DWG hold as an index colour alone: the index a
  // writer writes for it (ColorCADToIndex: of a true colour the index the file gave beside it, else the nearest),
  // with the warning that a true colour (unless the palette holds the very colour there) or a colour-book name was
  // left out.
  int32_t CurrentColorIndex(const TkvColorCAD& AColor);
  // A record's line weight where the version holds none: noted when it is a weight of its own (0.00 mm and above);
  // by layer, by block and the default leave the weight to the layer, the insert and the program, which lose nothing
  // of their own here.
  void NoteWeightLoss(double AWeight, const TkvDXFEntity* ARecord);
  // What the round-trip data ARecord keeps gives a reader of the file written (RoundTripValuesKept): a value of the
  // record's own it gives back is no loss.
  TkvRoundTripValues KeptRoundTripValues(const TkvDXFEntity* ARecord) const;
  // An MTEXT's background mask written where the version holds none: noted unless its round-trip data gives it back.
  void NoteBackgroundLoss(const TkvDXFMText& AText);
  // A block written: its uniform scaling and that it cannot be exploded (R2007 and later) are noted where the version
  // holds neither.
  void NoteBlockLoss(const TkvDXFBlock* ABlock);
  // An entity of AKind (its DXF name) written as what it draws, or as a record of another kind that holds less, for
  // AReason (empty: the version holds no record of its kind).
  void NoteKindDrawn(std::u16string_view AKind, const TkvDXFEntity* AEntity, std::u16string_view AReason = {});
  // An entity of AKind left out: the version holds no record of its kind, and it draws nothing the writer could
  // write in its place.
  void NoteKindLeftOut(std::u16string_view AKind, const TkvDXFEntity* AEntity);
  // The header variables the drawing keeps beside its header record (TkvDXFConverter::HeaderVariables) that the
  // save did not write (AWritten false): noted as left out, but for those every writer writes anew by design (the
  // version, the handle seed, the extents, the times, the identities: IsHeaderVariableWrittenAnew). AHandles: those
  // whose value names an object by a handle the writer does not write (any but a null handle), which are left out
  // for that reason.
  void NoteHeaderVariablesLeftOut(const std::function<bool(const TkvHeaderVariable&)>& AWritten,
                                  const std::function<bool(const TkvHeaderVariable&)>& AHandles = {});
  static bool IsHeaderVariableWrittenAnew(std::u16string_view AName);
  // The warnings of the header variables noted left out ("3 header variables were left out: the version written
  // holds none of them ($ANGBASE, $ANGDIR, $CMLSTYLE)"), which WarnLosses gives too; a writer that writes its header
  // after the rest calls it then.
  void WarnHeaderVariablesLeftOut();
  // One warning per kind noted (the application data ScanDrawing met and the save did not write included): "the
  // true colours of 3 records were written as their index colours: the version written holds no true colours", "2 HATCH entities were written as what they draw: the version written holds no
  // HATCH", "3 3DSOLID entities were written as what they draw: the writer writes no ACIS data", "1 OLE2FRAME entity
  // was left out: the version written holds no OLE2FRAME". Run once, where the save ends.
  void WarnLosses();

  // Before R2004 a file holds no gradient: a gradient polygon (IsGradientPolygon) goes out as a solid fill in its
  // first gradient colour, which AColor gets, with the warning that gradients were written so. False, and nothing
  // warned, for any other entity and from R2004 on.
  bool GradientAsSolidColor(const TkvDXFEntity* AEntity, TkvColorCAD& AColor);

  // --- Objects made for a writer -----------------------------------------------------------------------------------
  TObjectPtr<TkvDXFDimensionStyle> CreateDefaultDimStyle(uint64_t AHandle) const;
  // An overall paper-space viewport of the layout's box (status 1, id 1, flags 0x8020).
  static TObjectPtr<TkvDXFViewport> CreateLayoutViewport(const TkvDXFLayout* ALayout, uint64_t AHandle);
  // An oblique angle as files hold it: reduced by its period of 180 degrees into (-90, 90) (the shear is the same;
  // the model keeps it in [0, 180), so -15 is 165 there and -15 again here). 0 for a value that is no number.
  static double FileObliqueAngle(double ADegrees);
  TObjectPtr<TkvDXFViewport> CreateModelViewport(uint64_t AHandle) const;
  TObjectPtr<TkvDXFVport> CreateActiveVPort(uint64_t AHandle) const;
  // A VPORT entry a writer writes: Item gives the record its handle and the data of other applications (nil for none),
  // Values everything else.
  struct TkvVPortToWrite {
    const TkvDXFEntity* Item;
    const TkvDXFVport* Values;
    uint64_t Handle;
  };
  // The VPORT entries a writer writes: every entry of the drawing's VPORT table, in its order, an entry without a
  // handle given a new one (which stays on it). An *ACTIVE entry whose view has no height (a view that shows
  // nothing) is written as a copy of itself (made in AMade) with the height of the writer's own *ACTIVE, which frames
  // the drawing (and its width, where it gives none), with a warning; everything else it gives is kept. Without an
  // *ACTIVE entry the writer's own comes first. ActiveVPortHandle names the first *ACTIVE written afterwards.
  std::vector<TkvVPortToWrite> VPortsToWrite(std::vector<TObjectPtr<TkvDXFVport>>& AMade);
  uint64_t ActiveVPortHandle() const { return FActiveVPortHandle; }
  // The corners of a layout: the model's from the picture's extents through the current layout's rotation, a paper
  // layout's from its box; the origin without a layout.
  TFPoint GetLayoutExtMin(const TkvDXFLayout* ALayout) const;
  TFPoint GetLayoutExtMax(const TkvDXFLayout* ALayout) const;
  // AName, or where ATaken holds it already (letter case ignored) the first of AName (2), AName (3) ... that it does
  // not hold; the answer joins ATaken. No dictionary a writer writes holds a key twice.
  static UnicodeString UniqueKey(const UnicodeString& AName, std::vector<UnicodeString>& ATaken);
  // The key an entry AName of the dictionary written under the handle ADictionary takes (UniqueKey); one changed to
  // keep it unique is warned ("DICTIONARY 1A: the entry "NAME" was written as "NAME (2)": the dictionary holds that
  // key already). The entry is kept: a reader reaches its object through the dictionary alone.
  UnicodeString DictionaryKey(uint64_t ADictionary, const UnicodeString& AName, std::vector<UnicodeString>& ATaken);
  // The keys the layouts are written under in ACAD_LAYOUT (written under the handle ADictionary), by layout index:
  // their names (the model's AModelName, when given), each made unique (DictionaryKey, which warns a changed one). A
  // damaged file may give two layouts one name.
  std::vector<UnicodeString> LayoutKeys(uint64_t ADictionary, const UnicodeString& AModelName = {});
  // The viewport of a paper layout's block that the layout names as its last active one; nil for none.
  static const TkvDXFEntity* LastActiveViewport(const TkvDXFLayout* ALayout);
  // A box's low and high corner in X and Y, whichever of Top and Bottom holds the larger Y; the origin for a box that
  // was never set. The header's limits where a file gave none: the drawing's extents for the model, the first paper
  // layout's box for the paper, alike in DXF and DWG.
  static void BoxCorners(const TFRect& ABox, TFPoint& ALow, TFPoint& AHigh);
  // The limits and extents a writer gives a layout (nil: a layout the writer makes): those its file gave; for a
  // layout whose file gave none (one a reader made for a file without layouts) those of the drawing's header, as
  // the file gave them: $LIMMIN, $LIMMAX, $EXTMIN and $EXTMAX for the model, $PLIMMIN ... for the paper space
  // (GetSecondLayout). Else its box as both, the origin for a box never set (and for nil).
  void LayoutCorners(const TkvDXFLayout* ALayout, TkvLayoutValues& AValues) const;
  // The UCS a writer gives a layout (nil: a layout the writer makes): the origin and axes its file gave, the world's
  // axis in place of one it gave none of (an axis of no length).
  struct TLayoutUCS {
    TFPoint Origin, XAxis, YAxis;
  };
  static TLayoutUCS LayoutUCS(const TkvDXFLayout* ALayout);

  // --- Data of other applications (CADDirectExportXData.cpp) -------------------------------------------------------
  // The extended data of the record of AObject: what the object was read with (GetXData) and, with AClassData, what
  // its class stands for (GetExtData), each application once: the class's block of an application takes the place
  // of the block read, and a class block of an application not read comes first. Applications named in ASkip (the
  // record wrote them already) are left out, and so is a block that would take the object beyond the 16383 bytes of
  // extended data an object holds (a writer warning names the object and the application). Answers whether AData
  // holds anything.
  bool CollectExtData(const TkvDXFEntity* AObject, bool AClassData, const std::vector<UnicodeString>& ASkip,
                      TkvCADExtendedData& AData);
  // The applications that the extended data read with the document's objects names, each once, in the order met
  // (found by ScanDrawing when the save began).
  // With the applications whose entries hold data of their own (extended data, application data, an extension
  // dictionary), which the writers keep with the entry.
  const std::vector<UnicodeString>& XDataApplications() const { return FXDataApplications; }
  // The drawing's entry of the application AName (its APPID record as read: its handle and data), found without
  // regard to case; nil where the drawing holds none.
  TkvDXFEntity* AppIdEntry(const UnicodeString& AName) const;
  // The walk of every object of the document at the start of a save: XDataApplications, the objects that hold
  // application data, before R13 those whose extension dictionary the save leaves out (FXDictionaryHolders), and the
  // answer, the highest handle an object (or a block's record) holds.
  uint64_t ScanDrawing();
  // The application data of AObject (TkvDXFEntity::GetAppData) was written. What a save does not write of the
  // objects ScanDrawing met with application data is left out: WarnLosses counts those records.
  void NoteAppDataWritten(const TkvDXFEntity* AObject) { FAppDataHolders.erase(AObject); }
  // The extension dictionary of AObject when it is an XRECORD tree (IsXRecordTree), and not an entry of AObject when
  // that is a dictionary: what the writers write of the objects' extension dictionaries; nil otherwise. An object
  // that reaches no document of its own (a polyline's vertex names no owner) finds its entry in the one written.
  TkvDXFEntity* XDictionaryToWrite(const TkvDXFEntity* AObject) const;
  // The document's named-object dictionary: the first object of OBJECTS; nil when that is no dictionary.
  TkvDXFEntity* NamedObjectDictionary() const;
  // The document's objects that a standard entry of the named-object dictionary the writers make themselves stands
  // for: the document's container of that section or the object a read adopted for it, and the entry of that name in
  // the named-object dictionary (a read may leave one there), each when there is one.
  std::vector<const TkvDXFEntity*> StandardEntriesOf(const UnicodeString& AName) const;
  // The names of those standard entries (ACAD_LAYOUT, ACAD_GROUP ...).
  static std::vector<UnicodeString> StandardDictionaryNames();
  // The one of them whose extended data goes with the writer's record: the first with extended data, else the first;
  // nil when there is none.
  const TkvDXFEntity* StandardEntryOf(const UnicodeString& AName) const;
  // The XRECORD trees they hold, each once: the writer's record lists them too.
  std::vector<TkvDXFEntity*> StandardXRecordEntries(const UnicodeString& AName) const;
  // Whether the drawing's standard dictionary AName holds something the writer's record of it keeps when the writer
  // has no objects of its own to list there: XRECORDs, extended data or an extension dictionary.
  bool StandardDictionaryHoldsData(const UnicodeString& AName) const;
  // The record for the standard dictionary AName is written under AHandle: a handle in an XRECORD to the drawing's own
  // dictionary of that name (StandardEntriesOf) names it.
  void NoteStandardDictionary(const UnicodeString& AName, uint64_t AHandle);
  // The handle of the record written for the standard dictionary AHandle names; 0 when it names none.
  uint64_t StandardDictionaryHandle(uint64_t AHandle) const;
  // The plot style names a save writes (ACAD_PLOTSTYLENAME, a dictionary with a default entry whose entries are
  // placeholder objects; from R2000): the document's, then those its layers name that it lacks, "Normal" when there
  // are none; each under a handle of the save, given with the dictionary's on the first call of the save. Default:
  // the index of the default entry (the document's, else "Normal", else the first).
  // No member initialisers: the struct is held in a std::optional of the enclosing class, which some compilers find
  // not default-constructible before that class is complete; PlotStyleEntries sets every field.
  struct TkvPlotStyleEntries {
    uint64_t Dictionary;
    std::vector<std::pair<UnicodeString, uint64_t>> Entries;
    size_t Default;
  };
  const TkvPlotStyleEntries& PlotStyleEntries();
  // The handle of the placeholder ALayer names: its own style's, else the default's (PlotStyleEntries).
  uint64_t LayerPlotStyleHandle(const TkvDXFLayer* ALayer);
  // A layer written where the version holds no plot styles (before R2000): one that names a style other than
  // "Normal", what a reader of that version gives every layer, loses it (elPlotStyle).
  void NotePlotStyleLoss(const TkvDXFLayer* ALayer);
  // Items AIndex and AIndex + 1 of AData (before AEnd) are a record's round-trip material: the ACAD data
  // "RTMaterial" and the handle of a MATERIAL object, which files before R2007 hold and no writer here writes (the
  // authoring program's DXF of such a drawing has none): the writers leave the pair out.
  static bool IsRoundTripMaterial(const TkvCADExtendedData& AData, int AIndex, int AEnd);
  // Writes each XRECORD tree of FXRecordTrees (those added meanwhile too), each once: its records, a dictionary
  // before what it holds, through AWrite, which writes one record (an XRECORD, or a dictionary with its entries)
  // under the owner given and answers the handle it was written under (0: nothing under it is written).
  void WriteXRecordTrees(const std::function<uint64_t(const TkvDXFEntity* AObject, uint64_t AOwner)>& AWrite);
  // The entries of the document's named-object dictionary that are XRECORD trees.
  std::vector<TkvDXFEntity*> NamedObjectXRecordEntries() const;

  // --- Objects the drawing keeps in dictionaries of OBJECTS (CADDirectExportXData.cpp) -----------------------------
  // The child of the document's OBJECTS section of that name (a dictionary the readers adopt: "PLOTSETTINGS" for
  // ACAD_PLOTSETTINGS, "COLORS" for ACAD_COLOR, "GROUPS" for ACAD_GROUP ...); nil when none.
  TkvDXFEntity* ObjectsEntry(const UnicodeString& AName) const;
  // The document's object that a standard entry of the named-object dictionary is: its image variables
  // (RASTERVARIABLES) for ACAD_IMAGE_VARS, its wipeout variables for ACAD_WIPEOUT_VARS; nil for another name or
  // where the document holds none.
  TkvDXFEntity* VariablesObject(const UnicodeString& ADictionaryName) const;
  // The page setups (PLOTSETTINGS objects) the drawing holds, in order.
  std::vector<TkvDXFPlotSettings*> PageSetups() const;
  // The colours of colour books the drawing holds (DBCOLOR objects), each named "BOOK$COLOUR" by its entry.
  std::vector<TkvDXFCustomColor*> BookColors() const;
  // A group to write: the group and the handles of its members written, in its order.
  struct TGroupToWrite {
    TkvCADGroup* Group;
    std::vector<uint64_t> Members;
  };
  // The drawing's groups (GROUP objects) with their members written (WrittenHandleOf): a member that was not written
  // is left out of its group, with a warning naming the group and counting them. Once every entity is written.
  std::vector<TGroupToWrite> GroupsToWrite();
  // The handle of the record AEntity was written as in this save; 0 when none was.
  virtual uint64_t WrittenHandleOf(const TkvDXFEntity* AEntity) = 0;

  // --- Handles -----------------------------------------------------------------------------------------------------
  // The document's largest handle plus one, which becomes the document's largest handle (until the save ends).
  uint64_t NextHandle();
  // AHandle when the drawing holds an entity of one of the kinds AKinds under it, which every writer writes as a
  // record of its own under that handle; else 0. What a reference from one entity to another (a leader's annotation,
  // the boundary objects of an associative hatch) may name: a handle in a file names an object of that file.
  uint64_t WrittenEntityHandle(uint64_t AHandle, std::initializer_list<TkvCADEntities> AKinds) const;
  // The handle of a leader's annotation (a multi-line text, a tolerance or a block reference) when it is written;
  // else 0, and the leader goes out without annotation (kind 3).
  uint64_t LeaderAnnotationHandle(const TkvDXFLeader& ALeader) const;
  // A hatch goes out associative when it is one and every boundary object its paths name is written (curves, and the
  // texts a hatch leaves islands around), at least one: else it goes out as a plain hatch naming none.
  bool WritesAssociativeHatch(const TkvCADCurvePolygon* APolygon) const;
  // The pattern type to write: the one a file gave, else 0 for a pattern named "USER" and 1 (predefined) otherwise.
  static int32_t HatchPatternType(const TkvCADPolyPolygon& APolygon);

  // --- Entity groups -----------------------------------------------------------------------------------------------
  // Makes sure the entity has its group of simple entities (made for the document and listed to be freed when
  // made here); answers whether the group has members.
  bool PrepareEntityGroup(TkvDXFEntity* AEntity);
  // What a complex entity is written as, the same for every writer: the container whose children stand for it. Its
  // group of simple entities (PrepareEntityGroup: REGION, 3DSOLID, BODY, flat entities, fills), or for a proxy the
  // proxy itself, whose children are the drawing it carries (its stored graphics, a mesh's faces and edges); nil for
  // an entity with neither.
  TkvDXFEntity* ExportMembersOf(TkvDXFEntity* AEntity);
  // Whether the writers write nothing for the entity: the placeholder a reader keeps for an entity whose file stores
  // no graphics for it (a proxy that carries no drawing, the readers' warning says so), or a proxy whose drawing is
  // such placeholders alone. The DXF writer's entity group writes nothing for it; the DWG writer leaves it out of
  // the chain of entities it writes, as a DXF holds it.
  static bool WritesNothing(const TkvDXFEntity* AEntity);
  // Writes a complex entity as its members (ExportMembersOf; WriteEntity for each, with previous and next handles);
  // raises "Group is not supported" when the entity has none. A group made for the save is freed afterwards, also
  // on failure. Answers whether there was a member to write.
  bool ExportEntityGroup(TkvDXFEntity* AEntity, uint16_t ADWGCode, const TkvDirectExportData& AData);
  // A temporary 3D polyline of a curve's computed points, for the circles, arcs and ellipses of a B-rep body: the
  // curve's common properties and handle, its thickness, no normal, one 3D vertex per point (each with a handle of
  // this save), closed when the first and last points agree within 1e-9.
  TObjectPtr<TkvDXFPolyline> CurveAsPolyline(const TkvCADBasePolyline& ACurve);

  // --- Image files -------------------------------------------------------------------------------------------------
  // Saves a picture as the next image file of this save: in the folder named after the target beside it (made when
  // missing), named after the target, "_" and the running number (2 for the first file of a save), with the
  // extension of its kind: ".BMP" for a bitmap (our own writer), ".PNG" and ".JPG" for PNG and JPEG pictures (a JPEG
  // keeps its own bytes), the registry's extension when it is one of the nine image extensions, else the picture as
  // a PNG. AFileRef receives the name a definition gives it, relative to the target's folder (".\plan\plan_2.PNG").
  // The file is written under a temporary name and takes its own when the save has succeeded; a failed save leaves
  // no new or overwritten image file. False, and nothing written, when the target is no file, the folder cannot be
  // made or the picture cannot be written; AFileRef is then untouched.
  bool SaveImageGraphic(const gfx::Graphic& AGraphic, UnicodeString& AFileRef);
  // --- Image entities ------------------------------------------------------------------------------------------------
  // How an image entity goes out: 0 with its definition; 1 as OLE frames, which only a save to a stream that is no
  // file asks for (this library has no OLE: the writers refuse such an image); 2 as an image file of its own and a
  // definition made for it. Images turned by any angle, and unturned ones whatever ConverImageToOLE says, are kind 2.
  int GetImageExportKind(const TkvDXFEntity* AEntity, int AImageFileIndex) const;
  // An image entity with a definition or an export definition.
  static bool HasImageDef(const TkvDXFEntity* AEntity);
  // The handle of the entity's export definition, else of its definition; 0 without either.
  static uint64_t GetImageDefHandle(const TkvDXFEntity* AEntity);
  // The name a definition's entry in the image dictionary goes under: the name it was read under (an R14 file names
  // them "YOUR_NAME"), else its file's name without folder and extension (EntName).
  static UnicodeString ImageDefEntryName(const TkvDXFImageDef& ADefinition);
  // The U vector, the size in pixels and the V vector to write: for an image with an export definition the size of
  // the saved picture and U and V rescaled to it (so the image keeps its extent), otherwise the entity's own.
  static void GetImageVectors(const TkvDXFEntity* AEntity, TFPoint& AUVector, TFPoint& ASize, TFPoint& AVVector);
  // The clip boundary of a wipeout or image is polygonal (any type but 1), has two or more points and its last point
  // differs from its first by more than 1e-9 in X or Y: the writers close it with the first point again.
  static bool WipeoutNeedsClosingPoint(const TkvCADWipeout& AWipeout);
  // The clip points the writers write: the boundary's, and one more when it needs its closing point.
  static int GetWipeoutVertexCount(const TkvCADWipeout& AWipeout);
  // The routine that writes an image entity with its export definition; answers whether it wrote it.
  using TkvImageWriteProc = std::function<bool(TkvDXFEntity* AEntity, const TkvDirectExportData& AData)>;
  // Kind 2: the entity's picture as the next image file of the save (SaveImageGraphic), a TkvDXFImageDefExport with
  // AHandle naming it as the entity's export definition, then AProc. When AProc wrote the entity the definition joins
  // FImageDefList; otherwise it and the file are dropped. False, and nothing written, for an entity without a picture
  // or a file that could not be saved.
  bool SaveImageEntityFile(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, const TkvImageWriteProc& AProc,
                           uint64_t AHandle);
  // The export definitions of this save, in the order they were made.
  const std::vector<TObjectPtr<TkvDXFImageDefExport>>& ImageDefList() const { return FImageDefList; }
  // Frees the export definitions (their images forget them).
  void FreeImageDefs();
  // The IMAGEDEF_REACTOR a writer writes for the image AImage (written under AImageHandle) that names the definition
  // written under ADefinition: the handle the file gave the image's reactor (GetReactorHandle), else where another
  // object of the drawing or a reactor noted before holds that one, a new handle; 0, no reactor, for an image the
  // file gave none or one without a definition. Noted for ImageReactors.
  uint64_t NoteImageReactor(const TkvDXFEntity* AImage, uint64_t AImageHandle, uint64_t ADefinition);
  // A reactor noted: its handle, the image it ties (its owner) and the definition it ties it to.
  struct TkvImageReactor {
    uint64_t Handle;
    uint64_t Image;
    uint64_t Definition;
  };
  const std::vector<TkvImageReactor>& ImageReactors() const { return FImageReactors; }
  // Whether an image of the drawing names its reactor (ScanDrawing): the classes then declare IMAGEDEF_REACTOR.
  bool ImageReactorsGiven() const { return FImageReactorsGiven; }
  // The handles of the reactors noted for the definition written under ADefinition, in the order of their images.
  std::vector<uint64_t> ImageReactorsOf(uint64_t ADefinition) const;
  // The header of an OLE frame (Ole2FrameHeader) with its corners, tile mode, aspect and data length, and a number
  // that names it within the save.
  std::array<uint8_t, 128> FillOle2FrameData(const TkvDXFOle2Frame& AFrame);

  // The 128 bytes, little-endian, that both writers put in front of an OLE frame's data: 0x5580, the four corners
  // of the frame's box from its first and second point (Z 0), a number that names the frame during the save (readers
  // ignore it), the tile mode descriptor xor 1, 256, 2, 1, 0, the aspect and the length of the data.
  static std::array<uint8_t, 128> Ole2FrameHeader(const TFPoint& AFirst, const TFPoint& ASecond, uint32_t AFrameId,
                                                  int32_t ATileModeDescriptor, int32_t AAspect, uint32_t ADataLength);
  // The image files of the last save that still wait for it to succeed.
  size_t PendingImageFiles() const { return FPendingImageFiles.size(); }

protected:
  // The image files of the save take their names, then the target (when given), as one: a file whose name cannot
  // be taken raises plat::EFCreateError, and the files committed before it are put back as they were.
  void CommitFiles(plat::TFileReplacement* ATarget) override;
  // The temporary image files are removed, and the image folder when this save made it and it is empty.
  void DiscardFiles() override;

  // The write step: remembers the document's largest handle, ResetExportData, the target's folder and name (from
  // SaveToFile's target, or a file stream's name), PrepareExtraBlock, WriteBody; the handle is set back also when
  // the body raises.
  void DoExport(plat::TStream& AStream) override;

  virtual void ResetExportData();
  virtual int LineWeightToCode(bool AFlag, double AWeight) const;
  virtual void InitDrawingProperties();
  virtual void WriteEntity(TkvDXFEntity* AEntity, const TkvDirectExportData& AData, bool ATemporary);
  // The neighbours of child AIndex of a container (a block, a group, a proxy).
  virtual uint64_t GetNextEntityHandle(TkvDXFEntity* AList, int AIndex) const;
  virtual uint64_t GetPrevEntityHandle(TkvDXFEntity* AList, int AIndex) const;
  virtual void InitDefaults();
  virtual void WriteBody(plat::TStream& AStream);
  virtual void NoteImagesAsOle(int ACount);
  // The hatches' spline edges whose fit data (fit points, end tangents) the version written has no place for (their
  // curve is that of the control points, which are kept): each hatch's paths counted as they go out
  // (CountFitDataLeftOut); the splines written by their control points without the fit data they also held, where
  // the version holds one of the two forms (CountSplineFitDataLeftOut); one warning per kind when the save ends,
  // naming the version (WarnFitDataLeftOut).
  void CountFitDataLeftOut(const std::vector<const Tkv2DBoundaryList*>& APaths);
  void CountSplineFitDataLeftOut() { ++FSplinesWithFitLeftOut; }
  void WarnFitDataLeftOut(const UnicodeString& AVersionHolds);

  UnicodeString FPathDir;
  UnicodeString FFileName;
  bool FConverImageToOLE = true;
  TkvDWGVersion FVersion = acR2000;
  UnicodeString FXDataAppName;
  std::map<int, UnicodeString> FDrwPropInfo;
  std::vector<std::pair<UnicodeString, UnicodeString>> FDrwPropCustomSummaryInfo;
  int32_t FExportImageFileIndex = 1;
  std::vector<TObjectPtr<TkvDXFImageDefExport>> FImageDefList;
  uint32_t FOleFrameCount = 0;
  bool FOutFileInfo = true;
  std::vector<TkvDXFEntity*> FGroupsToFree;
  // The XRECORD trees a save writes after its own objects, each with the handle of its owner as written: the
  // named-object dictionary's entries, the extension dictionaries of the records written, and the trees the
  // standard dictionaries list (WriteXRecordTrees).
  std::vector<std::pair<const TkvDXFEntity*, uint64_t>> FXRecordTrees;
  // Before R13: the objects whose extension dictionary is an XRECORD tree (ScanDrawing), which the save leaves out.
  std::vector<const TkvDXFEntity*> FXDictionaryHolders;
  // The handles of the drawing's standard dictionaries -> those of the records this save writes for them.
  std::map<uint64_t, uint64_t> FStandardHandles;
  std::optional<TkvPlotStyleEntries> FPlotStyles;  // PlotStyleEntries' of this save

private:
  void FreeGroups();
  // The image files written under temporary names, each to take its name when the save has succeeded.
  std::vector<std::unique_ptr<plat::TFileReplacement>> FPendingImageFiles;
  std::filesystem::path FCreatedImageFolder;
  // The name given to an unnamed or renamed block during this save, the last number given and the names that are
  // taken.
  std::unordered_map<const TkvDXFEntity*, UnicodeString> FUnnamedBlocks;
  int FLastUnnamedBlock = 0;
  std::unordered_set<UnicodeString> FTakenBlockNames;
  // The inserts that close a cycle of blocks, once found in this save.
  bool FBlockCyclesFound = false;
  int FFitEdgesLeftOut = 0;
  int FHatchesWithFitLeftOut = 0;
  int FSplinesWithFitLeftOut = 0;
  // What NoteLoss and NoteKindDrawn noted: the handles of the records of each kind of loss and the count of those
  // without a handle; the entities written as what they draw by their kind's name, alike.
  struct TkvLossCount {
    std::unordered_set<uint64_t> Handles;
    int64_t WithoutHandle = 0;
    void Note(const TkvDXFEntity* ARecord);
    int64_t Count() const { return static_cast<int64_t>(Handles.size()) + WithoutHandle; }
  };
  std::array<TkvLossCount, elLossKinds> FLosses;
  std::map<std::pair<UnicodeString, UnicodeString>, TkvLossCount> FKindsDrawn;  // by kind and reason
  std::map<UnicodeString, TkvLossCount> FKindsLeftOut;
  // The dimension styles whose variables the version written does not hold, and those variables' names.
  TkvLossCount FDimStyleVarLosses;
  std::vector<UnicodeString> FDimStyleVarsLeftOut;
  // The header variables left out, by name: those the version holds no place for, and those naming objects by handle.
  std::vector<UnicodeString> FHeaderVarsLeftOut, FHeaderHandlesLeftOut;
  std::unordered_set<const TkvDXFEntity*> FCycleInserts;
  std::vector<UnicodeString> FXDataApplications;  // ScanDrawing's
  std::unordered_set<const TkvDXFEntity*> FLeftOutByCheck;
  uint64_t FActiveVPortHandle = 0;  // VPortsToWrite's
  std::vector<TkvImageReactor> FImageReactors;  // NoteImageReactor's
  bool FImageReactorsGiven = false;              // ScanDrawing's: an image of the drawing names its reactor
  // The objects with application data whose data the save has not written (ScanDrawing, NoteAppDataWritten).
  std::unordered_set<const TkvDXFEntity*> FAppDataHolders;
};
