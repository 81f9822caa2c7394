// The drawing document TkvDXFConverter: the in-memory drawing that every reader fills and every writer and the
// renderer walk. Also its iteration record, creation parameters, the section table and the after-load passes.
//
// What the document owns:
// - The root container SECTIONS, and in it TABLES, OBJECTS and BLOCKS (made at creation, with the dictionaries
//   MLINESTYLES, LAYOUTS and IMAGEDEFS in OBJECTS and two layouts in LAYOUTS). Direct references to the sections,
//   tables and dictionaries (GetSection) are kept current by list-notification handlers on SECTIONS, TABLES, OBJECTS
//   and LAYOUTS: a container added by name becomes the reference, one that leaves clears it.
// - Besides those notification-kept references, the document holds TABLES, OBJECTS, BLOCKS and LAYOUTS through
//   counted holders of its own. Clear takes the four out of their containers and keeps them (a reader puts them
//   back with FillMainSection); the holders free them at destruction when nothing else owns them, and let go of them
//   should a container free them first. So nothing is freed twice and nothing is lost.
// - The header record, the SHX font list, the handle map (TkvMapEntities) and the entity dictionary of extension
//   dictionaries.
//
// Lifetime: a document is counted. It starts with one reference (its creator's); pictures take more (Reference)
// and give them back (Release). The last Release frees it, except while it is loading: then the load is stopped
// (StopLoading), the status becomes stDefault and the document stays alive with no reference, for the reader that
// is still working on it to finish and free. Free runs the destruction order: EndReading, PrepareDestroy, Clear,
// the sections and layouts, DestroyExtraData, then the C++ destructor. Documents of other formats derive from this
// class and override the virtual hooks (CheckVersion, AfterCreate, StopLoading, PrepareDestroy, DestroyExtraData).
//
// The XML form (ToXML, FromXML, the HEADER and ENTITIES sections and the extended handle table) is in
// DXFConvXMLDocument.cpp. Not here: attaching a loaded drawing as a new external reference (AddXRef, AddXRefEx). The
// active viewport, the search folders, the document chain, part-count propagation and draw order are in
// DXFConvDocumentViews.cpp, the generated viewports in DXFConvViewports.cpp. AddLineType is defined in
// DXFConvLineTypes.cpp, ApplyRoundTripRecords in DXFConvRoundTrip.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "document/DXFConvTypes.h"
#include "foundation/Properties.h"
#include "foundation/kvConsts.h"
#include "foundation/kvHeaderVars.h"
#include "foundation/kvLists.h"
#include "platform/Streams.h"

class TkvSHXFontList;
class TkvDXFVport;
class TkvDXFViewport;
class TkvConverterExtented;
class TkvReadRepairs;
class TkvDXFSectionHeader;
class TkvDXFSectionEntities;
namespace plat {
class TStringList;
}

// Raised for an object of the wrong class where the model stores a reference of a given class.
KV_DECLARE_EXCEPTION(EInvalidCast, Exception);

// Raised when the document is asked to make an object of a class the model does not have yet (a missing VPORT item,
// multi-line style, image definition or table style).
KV_DECLARE_EXCEPTION(EkvNotYetBuilt, Exception);

// Raised when the XML form names a section the document does not have.
KV_DECLARE_EXCEPTION(EkvXMLSection, Exception);

// The parameters of a drawing iteration; the document's Params points to the running one.
struct TkvCADIterate {
  TFMatrix Matrix;                           // from the iterated object's coordinates to drawing coordinates
  TFMatrix DrawMatrix;                       // the caller's drawing matrix, passed on into nested inserts
  TkvDXFInsert* Insert = nullptr;            // the insert whose block is iterated; nil at the top level
  TFMatrix ConvertMatrixCurrentIndertToWCS;  // from the current insert's block to world coordinates
  TColor Color = clByLayerCode;              // the colour of the current insert, which by-block colours take
  float XScale = 0, YScale = 0, Angle = 0;   // worked out on demand; XScale = YScale = 0: not yet
  int32_t Additional = 0;                    // Matrix is not axis-aligned
  TkvLines* LType = nullptr;                 // the pattern of the current insert, which by-block line types take
};

// The font-substitution hook: AFontNameNew (preset to the substitute the library would take) may be changed.
using TkvCADFindFont = void (*)(TkvDXFEntity* AEntity, TkvDXFConverter* AConverter, bool ABigFont,
                                const UnicodeString& AFontName, UnicodeString& AFontNameNew);
// The library-wide default hook that every new document takes; unassigned unless the application sets it.
TkvCADFindFont& DefaultFindFontHook();

// The order in which the document searches its sections for a handle (model space is found inside BLOCKS).
constexpr TConvSection HandleSearchOrder[] = {csLayouts,      csBlocks,    csLTypes,      csLayers, csStyles,
                                              csDimStyles,    csBlockRecords, csVPorts,   csMLineStyles,
                                              csTableStyles,  csImageDefs, csObjects,     csTables};

// The section table: the fixed name of each container, the class of the container and the class of its items. A
// class the model does not have yet answers nil.
const char16_t* ConvSectionName(TConvSection ASection);
TClass ConvSectionContainerClass(TConvSection ASection);
TClass ConvSectionItemClass(TConvSection ASection);

// The parameters of a new document.
struct TkvConverterParams {
  bool CheckHandles = false;  // handles of a read are checked: objects without one wait for a generated handle
  UnicodeString FileName;
};

// The SHX search path of a new document: every profile folder followed by ";", then the extra path; every ";;"
// reduced to ";", a leading ";" removed, and one ";" at the end.
UnicodeString BuildSHXSearchPath(const std::vector<UnicodeString>& AProfileFolders, const UnicodeString& AExtra);

// The document's entity dictionary: the handle of each object with an extension dictionary to the item that holds
// it, in handle order, one item a handle. A balanced tree: a file's objects come in any handle order, and a sorted
// list moved its entries on every addition before the last one. The document frees the items.
class TkvEntityDictionary {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  // The item under AHandle; nil when none.
  TkvDictionaryItem* Find(uint64_t AHandle) const
  {
    const auto found = FItems.find(AHandle);
    return found != FItems.end() ? found->second : nullptr;
  }
  // AItem under AHandle when the handle has none yet; answers whether it was entered.
  bool Add(uint64_t AHandle, TkvDictionaryItem* AItem) { return FItems.emplace(AHandle, AItem).second; }
  // The item under AHandle leaves the dictionary (not freed).
  void Remove(uint64_t AHandle) { FItems.erase(AHandle); }
  // The handles and items, in handle order (a copy: freeing an item can change the dictionary).
  std::vector<std::pair<uint64_t, TkvDictionaryItem*>> Items() const { return {FItems.begin(), FItems.end()}; }

private:
  std::map<uint64_t, TkvDictionaryItem*> FItems;
};

class TkvDXFConverter : public TkvListObject {
public:
  KV_DECLARE_CLASS()

  // Create: no handle checking, no file name.
  TkvDXFConverter();
  // CreateEx: see the source for the steps.
  explicit TkvDXFConverter(const TkvConverterParams& AParams);
  ~TkvDXFConverter() override;
  TkvDXFConverter(const TkvDXFConverter&) = delete;
  TkvDXFConverter& operator=(const TkvDXFConverter&) = delete;

  // A document of class AClass (a TkvDXFConverter or a descendant), completed with AfterCreate and ResetHeadVars,
  // holding the file name. Nil for a class that is not a document class.
  static TObjectPtr<TkvDXFConverter> CreateFromFile(TClass AClass, const UnicodeString& AFileName);
  // A document of class T with AfterCreate run (C++ constructors do not reach overrides, so the hook runs here).
  template <class T = TkvDXFConverter>
  static TObjectPtr<T> CreateEx(const TkvConverterParams& AParams = {})
  {
    TObjectPtr<T> document(new T(AParams));
    document->AfterCreate();
    document->ResetHeadVars();
    return document;
  }

  // Runs the destruction order (see the top of the file), then deletes the document.
  void Free() override;
  // One more reference.
  void Reference() { ++FRefs; }
  // One reference less; the last one frees the document, unless it is loading: then the load stops, the status
  // becomes stDefault and the document lives on.
  void Release();
  int32_t GetRefs() const { return FRefs; }

  // --- Overridable steps, in the order of the model's slots -------------------------------------------------------
  // Runs in Free before Clear; nothing here.
  virtual void PrepareDestroy();
  // Runs in Free after the sections are freed; nothing here.
  virtual void DestroyExtraData();
  // The version of a DWG version identifier (DWGVersionFromMagic): 0 with AVersion set, non-zero otherwise.
  virtual int CheckVersion(const AnsiString& AId, TkvDWGVersion& AVersion);
  // The last step of creating a document of a derived class (CreateEx, CreateFromFile); nothing here.
  virtual void AfterCreate();
  // Moves the read position back to the start of the source, when there is one.
  virtual void StopLoading();
  // Empty hooks around a read; EndReading also runs at destruction.
  virtual void BeginReading();
  virtual void EndReading();
  // Nothing: the readers fill the document.
  virtual void Load();

  // Empties the document for a read (see the source); the status is kept when it was stLoading. A step that fails
  // still leaves the status right, and the failure goes on.
  void Clear();
  // Empties BLOCKS but keeps the layout blocks (emptied); every other block is freed. The status is stClearing
  // meanwhile and comes back afterwards, also when a step fails.
  void ClearBlocksKeepLayoutSpaces();

  // --- Sections and tables ----------------------------------------------------------------------------------------
  // The container of a section; csEntities answers the block of the model layout (made when missing); nil when
  // there is none.
  TkvDXFGroup* GetSection(TConvSection ASection) const;
  // Stores the reference: csTables, csBlocks and csObjects take a TkvDXFSection, the tables and dictionaries a
  // TkvDXFTable (EInvalidCast otherwise; nil is accepted). csEntities is ignored (model space is a layout's block).
  void SetSection(TConvSection ASection, TkvDXFGroup* AContainer);
  // The number of children of a section's container; 0 without one.
  int GetCount(TConvSection ASection) const;
  // The root container "SECTIONS".
  TkvDXFSection* GetMain() const { return FMain.get(); }
  TkvDXFEntity* GetBlock(int AIndex) const;
  // Child AIndex of model space.
  TkvDXFEntity* GetEntity(int AIndex) const;
  TkvDXFLayer* GetLayer(int AIndex) const;
  TkvDXFLineType* GetLType(int AIndex) const;
  TkvDXFStyle* GetStyle(int AIndex) const;
  TkvDXFDimensionStyle* GetDimStyle(int AIndex) const;
  TkvDXFEntity* GetImageDef(int AIndex) const;
  // Child AIndex of TABLES.
  TkvDXFEntity* GetTable(int AIndex) const;
  // Nil when AIndex is out of range.
  TkvDXFLayout* GetLayout(int AIndex) const;
  int LayoutsCount() const;
  // Puts TABLES, BLOCKS and OBJECTS into SECTIONS, BLOCK_RECORD into TABLES, and IMAGEDEFS, MLINESTYLES, LAYOUTS,
  // TABLESTYLES and FIELDLIST into OBJECTS, each when it exists and is missing from its container.
  void FillMainSection();
  // For csLTypes to csVPorts a fresh container (NewSectionTable) becomes the section; then FillMainSection.
  void InitializeSectionsBegin();
  void InitializeSections() { InitializeSectionsBegin(); }
  // The standard content, run when a load ends (see the source). Without ACleanLayouts the empty paper layouts stay:
  // for a reader that has already decided which layouts the drawing keeps.
  void InitializeSectionsEnd(bool ACleanLayouts = true);
  // NewNamedTable with the section's name and container class.
  TkvDXFGroup* NewSectionTable(TConvSection ASection);

  // --- Named lookups (letter case ignored) -------------------------------------------------------------------------
  // Created when missing: layers, text styles, dimension styles, table styles.
  TkvDXFLayer* LayerByName(const UnicodeString& AName);
  // The name is upper-cased; an empty name means "STANDARD".
  TkvDXFStyle* StyleByName(const UnicodeString& AName);
  TkvDXFDimensionStyle* DimensionStyleByName(const UnicodeString& AName);
  TkvDXFEntity* TableStyleByName(const UnicodeString& AName);
  // Only found (nil when missing or without the container): line types, their patterns, blocks, layouts.
  TkvDXFLineType* LTypeByName(const UnicodeString& AName) const;
  TkvLines* LinesByName(const UnicodeString& AName) const;
  TkvDXFBlock* BlockByName(const UnicodeString& AName) const;
  TkvDXFLayout* LayoutByName(const UnicodeString& AName) const;
  // The first text style whose primary font file is exactly AFileName; nil for an empty name.
  TkvDXFStyle* StyleByPrimaryFont(const UnicodeString& AFileName) const;
  // LayerByName for the layer class, LTypeByName for the line-type class, nil for other classes.
  TkvDXFEntity* GetReference(TClass AClass, const UnicodeString& AName);

  // --- Line types and layer colours --------------------------------------------------------------------------------
  // The line type named AName: the existing one unchanged, otherwise a new one (the LTYPE table is made when
  // missing) with the dash lengths AParts (negative for a gap, 0 for a dot; none: a solid line) and the uniform
  // flag, loaded. Nil when the LTYPE table holds an object of that name that is not a line type.
  TkvDXFLineType* AddLineType(const UnicodeString& AName, bool AUniform, std::span<const double> AParts);
  // ApplyRoundTripRecords(this) (DXFConvRoutines.h).
  void ApplyRoundTripRecords();

  // --- Creating objects --------------------------------------------------------------------------------------------
  // The child of that name in the section's container, made (with Loads) when missing; a missing container is made
  // first (with Loads). Raises EkvNotYetBuilt for an item class the model does not have yet.
  TkvDXFEntity* GetOrCreateNamedItem(const UnicodeString& AName, TConvSection ASection);
  // AOwner's child named AName when there is one; otherwise a new object of AClass, announced by OnCreate, attached
  // to the document, named, and added to AOwner (when given). Nil (and the object freed) when AOwner refuses it or
  // AClass is nil. Loads is not run. An empty name always makes a new object.
  TkvDXFEntity* NewNamedEntity(TkvDXFEntity* AOwner, TClass AClass, const UnicodeString& AName);
  TkvDXFEntity* NewEntity(TkvDXFEntity* AOwner, TClass AClass) { return NewNamedEntity(AOwner, AClass, {}); }
  // NewNamedEntity in TABLES with AClass (TkvDXFTable when nil), then Loads.
  TkvDXFGroup* NewNamedTable(const UnicodeString& AName, TClass AClass = nullptr);
  // AObject when AContainer exists, has children and held it (every occurrence is unlinked); else nil.
  TkvDXFEntity* ExtractFromTable(TkvDXFEntity* AContainer, TkvDXFEntity* AObject);
  // ExtractFromTable of BLOCKS or DIMSTYLE; false when not held; the object is freed when asked.
  bool DeleteBlock(TkvDXFEntity* ABlock, bool AFree);
  bool DeleteDimStyle(TkvDXFEntity* AStyle, bool AFree);
  // Unlinks the entity from model space; false without model space or when not held; freed when asked.
  bool RemoveEntity(TkvDXFEntity* AEntity, bool AFree);

  // --- Layouts -----------------------------------------------------------------------------------------------------
  // Attaches the layout and adds it to LAYOUTS: its index, -1 without LAYOUTS.
  int AddLayout(TkvDXFLayout* ALayout);
  // False for the model layout; otherwise the layout is unlinked from LAYOUTS (not freed).
  bool DeleteLayout(TkvDXFLayout* ALayout);
  // From index 2 on, every empty layout is deleted and freed; then, when asked and there is more than one layout,
  // layout 1 too.
  void CleaningLayouts(bool ADeletePaperSpace);
  // Layout 0.
  TkvDXFLayout* GetModelLayout() const { return GetLayout(0); }
  // Worked out on first use: 0 when the header's TileMode is not 0 or there are fewer than two layouts, else 1.
  int GetDefaultLayoutIndex();
  // A reader that knows the layout shown first sets it; -1 has it worked out again on the next use.
  void SetDefaultLayoutIndex(int32_t AValue) { FDefaultLayoutIndex = AValue; }

  // --- The active viewport record and the view (DXFConvDocumentViews.cpp) -----------------------------------------
  // The stored record; when none, the VPORT item "*ACTIVE" (made when missing) is stored and answered.
  TkvDXFVport* GetActiveVPort();
  // Stores the record (nil allowed). The view twist matrix becomes WorldToOCSMatrix of the record's view direction
  // and twist angle (identity for nil), followed by a mirror of Y unless IsCrossoverMatrix.
  void SetActiveVPort(TkvDXFVport* AValue);
  // The active record's twist angle, in degrees.
  float GetAngle();
  // Reduced to one turn; a value that cannot be reduced is ignored.
  void SetAngle(float AValue);
  // The active record's view direction.
  TFPoint GetVPort();
  void SetVPort(const TFPoint& AValue);
  int32_t GetCircleZoomPercent();
  void SetCircleZoomPercent(int32_t AValue);
  // The X or the Y of the active record's view direction is not 0.
  bool Is3D();
  // With an active record whose view height is 0 or for which ASize / height is below 1e-10: the record is dropped
  // (SetActiveVPort(nil)) and the answer is true; otherwise false.
  bool CheckActiveVPortHeight(double ASize);
  // The UCS of a layout: identity for a paper layout; for the model layout the active record's UCS when it has one
  // set, else the header's.
  void GetUCS(const TkvDXFLayout* ALayout, TFMatrix& AMatrix);
  // "$UCSORG", "$UCSXDIR", "$UCSYDIR" from the header; other names leave APoint unchanged.
  void GetUCSHeaderPoint(const UnicodeString& AName, TFPoint& APoint) const;
  // The model layout's rotation matrix (identity without a model layout).
  TFMatrix ModelRotMatrix() const;

  // --- Generated viewports (DXFConvViewports.cpp) -------------------------------------------------------------------
  // A viewport centred at the origin with that sheet size, showing as much of model space, flags 0x8020, run
  // through Loads. The caller owns it.
  TObjectPtr<TkvDXFViewport> GenerateDisplayViewPort(double AWidth, double AHeight);
  // A viewport of that sheet centre and size onto the model layout's box (see the source); run through Loads when
  // ALoad. The caller owns it.
  TObjectPtr<TkvDXFViewport> GenerateModelViewPort(const TFPoint& ACenter, double AWidth, double AHeight, bool ALoad,
                                                   bool AFitModel);

  // --- External references and the chain of documents (DXFConvDocumentViews.cpp) -----------------------------------
  // The extension registry (DXFConvModule.h): the class operations readers register their pictures through.
  static void RegisterCADFileExt(const UnicodeString& AExt, TClass APictureClass);
  static void UnregisterCADFileClass(TClass AClass);
  // AConverter (when given) becomes a document held by this one: its container reference is AXref, its owner this
  // document.
  void LinkXrefConverter(TkvDXFConverter* AConverter, TkvDXFEntity* AXref);
  // Attaches a drawing as an external reference (see the source): a new block named after AName's file name holds
  // a new reference to APicture's drawing (the reference takes the picture over; nil attaches none) and a new insert
  // of it at APosition, scaled and turned by ARotation degrees, goes to ALayout's block (model space without a
  // layout). Answers the insert; what a step raises passes on.
  TkvDXFInsert* AddXRef(TObjectPtr<TkvCADImage> APicture, const UnicodeString& AName, const TFPoint& APosition,
                        const TFPoint& AScale, double ARotation, TkvDXFLayout* ALayout);
  // The same into ALayout (required), reusing (emptied) a block of that name; with ACopyLayers each layer of the
  // drawing but "0" is copied into this document as "name|layer". Nil on any failure, with what it had added to this
  // document taken out again.
  TkvDXFInsert* AddXRefEx(TObjectPtr<TkvCADImage> APicture, const UnicodeString& AName, const TFPoint& APosition,
                          const TFPoint& AScale, double ARotation, TkvDXFLayout* ALayout, bool ACopyLayers);
  // This document's transformation followed by each owner's up the chain; answers the topmost document.
  TkvDXFConverter* AccumulatedTransform(TFMatrix& AMatrix);
  // The search folders of external references: made on first use, sorted, duplicates ignored.
  plat::TStringList& XRefSearchPaths();
  const plat::TStringList* GetXRefSearchPathsIfAny() const { return FXRefSearchPaths.get(); }
  // The folders joined by ";" (empty without the list); setting splits the text at ";" (empty parts dropped).
  UnicodeString GetXRefSearchPath() const;
  void SetXRefSearchPath(const UnicodeString& AValue);
  // A font list this document uses in place of its own while a referenced drawing is iterated; nil: its own.
  void SetBorrowedSHXFonts(TkvSHXFontList* AValue) { FBorrowedSHXFonts = AValue; }
  TkvSHXFontList* GetBorrowedSHXFonts() const { return FBorrowedSHXFonts; }

  // --- Curve part counts (DXFConvDocumentViews.cpp) -----------------------------------------------------------------
  // Nothing when unchanged; a value of 1 or less stands for the library-wide setting; then ApplyPartsToXrefs.
  void SetNumberOfPartsInCircle(int32_t AValue);
  void SetNumberOfPartsInSpline(int32_t AValue);
  // Nothing while editing. Otherwise every curve of every block is loaded again, and the documents of external
  // references take this document's count (ACircle: the circle count, else the spline count).
  void ApplyPartsToXrefs(bool ACircle);

  // --- Fields -------------------------------------------------------------------------------------------------------
  // The FIELDLIST dictionary: the OBJECTS child "FIELDLIST", or a new field list of that name added to OBJECTS
  // (announced by OnCreate, not loaded); nil without OBJECTS or while the field classes are not registered.
  TkvDXFGroup* FieldList();

  // --- Draw order (DXFConvDocumentViews.cpp) ----------------------------------------------------------------------
  // The dictionary of sort tables: the OBJECTS child "SORTENTS"; nil when none.
  TkvDXFGroup* GetSortEntsTables() const;
  // With sort tables, each is applied to its block; otherwise SortEntitiesInZDepth.
  void SortEntities();
  // ATable's order applied to ABlock (a block record stands for its block); nothing when either is missing.
  void SortEntitiesByHandle(TkvDXFEntity* ATable, TkvDXFEntity* ABlock);
  // False when model space has fewer than two entities or all lie at one depth (within 1e-6); otherwise model space
  // is iterated (drawn) in order of depth, entities of equal depth keeping their order (TkvDXFBlock::
  // SetIterateByDepth), and the answer is true. Model space keeps the file's order, which the writers write.
  bool SortEntitiesInZDepth();

  // --- Header values -----------------------------------------------------------------------------------------------
  const TkvHeadVarStruct& HeadVarStruct() const { return FHeadVarStruct; }
  TkvHeadVarStruct& HeadVarStructRef() { return FHeadVarStruct; }
  // Copies the library's default header record; the file's other header variables are cleared.
  void ResetHeadVars()
  {
    FHeadVarStruct = DefaultHeadVars;
    FHeaderVariables.Clear();
  }
  // The header variables the file gave that the header record does not hold, by name, with their values (readers
  // fill them, writers write those their version holds).
  const TkvHeaderVariables& HeaderVariables() const { return FHeaderVariables; }
  TkvHeaderVariables& HeaderVariablesRef() { return FHeaderVariables; }
  int32_t GetCodePage() const { return FHeadVarStruct.CodePage; }
  void SetCodePage(int32_t AValue) { FHeadVarStruct.CodePage = AValue; }
  double GetLTScale() const { return FHeadVarStruct.LTScale; }
  void SetLTScale(double AValue) { FHeadVarStruct.LTScale = AValue; }
  int32_t GetPointDisplayMode() const { return FHeadVarStruct.PointDisplayMode; }
  void SetPointDisplayMode(int32_t AValue) { FHeadVarStruct.PointDisplayMode = AValue; }
  // The size of the marks points are drawn with, in drawing units: the header's point display size where it is a
  // size (1e-6 and above); otherwise it is a share of the height of the drawing's extents (a negative size -n: n%,
  // 0: 5%), which DoExtents works out from the extents without the marks: 0 until then, and the points are bare.
  double GetPointMarkSize() const;
  // The header's extents: Left, Top, Z1 from ExtMim and Right, Bottom, Z2 from ExtMax (Top holds the smaller Y).
  TFRect GetExtents();
  void SetExtents(const TFRect& AValue) { FExtents = AValue; }
  // The thumbnail a DXF file gave (its THUMBNAILIMAGE section: a device-independent bitmap, the information header
  // first), kept for the writers; empty when the file gave none.
  const std::vector<uint8_t>& GetThumbnail() const { return FThumbnail; }
  void SetThumbnail(std::vector<uint8_t> AValue) { FThumbnail = std::move(AValue); }
  // The warnings of the repairs the check before a write (CheckDrawingForWrite) made to the drawing itself, one per
  // kind of repair: each later save names them again, though the drawing no longer shows what was mended.
  std::vector<UnicodeString>& WriteRepairs() { return FWriteRepairs; }
  // The values a read gave that the model replaced as it completed the drawing (TkvReadRepairs): the pictures say
  // them once the read is over (TakeWarnings).
  TkvReadRepairs& ReadRepairs() { return *FReadRepairs; }
  // The drawing's plot style names (its ACAD_PLOTSTYLENAME dictionary), in the file's order, and the index of the
  // default one among them (-1: none); empty when the file gave none. Layers name theirs (TkvDXFLayer's
  // GetPlotStyleName).
  const std::vector<UnicodeString>& GetPlotStyleNames() const { return FPlotStyleNames; }
  int GetDefaultPlotStyle() const { return FDefaultPlotStyle; }
  void SetPlotStyleNames(std::vector<UnicodeString> ANames, int ADefault)
  {
    FPlotStyleNames = std::move(ANames);
    FDefaultPlotStyle = ADefault >= 0 && static_cast<size_t>(ADefault) < FPlotStyleNames.size() ? ADefault : -1;
  }
  // ACIToColor.
  TColor IntToColor(int32_t AValue) const;
  // The borrowed list while one is set (see SetBorrowedSHXFonts), else the document's own.
  TkvSHXFontList* SHXFonts() const { return FBorrowedSHXFonts ? FBorrowedSHXFonts : FSHXFonts.get(); }
  // (name, layer) for every used layer, or for every layer; cleared first when asked.
  void GetLayerNames(plat::TStringList& AStrings, bool AClear, bool AAllLayers) const;

  // --- Iteration ---------------------------------------------------------------------------------------------------
  // Prepares AParams (no insert, identity block-to-world matrix, colour by layer, scales not worked out), makes it
  // the document's Params and iterates model space.
  void Iterate(TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc, TkvCADIterate& AParams);
  TkvCADIterate* GetParams() const { return FParams; }
  void SetParams(TkvCADIterate* AValue) { FParams = AValue; }
  TkvImportMode GetImportMode() const { return FImportMode; }
  void SetImportMode(TkvImportMode AValue) { FImportMode = AValue; }
  // True in import mode (the platform always counts as the NT family).
  bool IsImportModeOrLegacyPlatform() const { return FImportMode == imImport; }
  bool UseFileInfoMarker() const { return false; }
  bool GetViewPortCut() const { return FViewPortCut; }
  const TFRect& GetViewPortRect() const { return FViewPortRect; }
  // Set by a viewport while it draws its part of model space.
  void SetViewPortCut(bool ACut, const TFRect& ARect);

  // --- Status and reading state ------------------------------------------------------------------------------------
  TConvStatus GetStatus() const { return FStatus; }
  void SetStatus(TConvStatus AValue) { FStatus = AValue; }
  // Begin: with handle checking on and the document not loading yet, every handle is reset; status stLoading. End:
  // status stDefault and InitializeSectionsEnd (ACleanLayouts passed on). Both: the read position becomes
  // APosition + 1 (nil for nil).
  void SetLoadingState(bool ABegin, TkvSourcePos APosition = nullptr, bool ACleanLayouts = true);
  plat::TMemoryStream* GetSource() const { return FSource; }
  // A new source: the current one is freed first when the document owns it. With OwnSource on, the document owns
  // the new one.
  void SetSource(plat::TMemoryStream* AValue);
  bool GetOwnSource() const { return FOwnSource; }
  // Changing it forgets the current source (freed when owned).
  void SetOwnSource(bool AValue);
  // Copies AStream from its position to its end into a source the document owns; the bytes 0D 0A 00 follow the data
  // as a sentinel for the text readers, and the limit is the end of the data.
  void SetSourceStream(plat::TStream& AStream);
  // For a reader that never goes back in the source: the document's own copy of a file (SetSourceStream) gives the
  // memory of its whole huge pages before APosition back to the system, which then read as zeros. Nothing when the
  // source is not such a copy or pictures keep a copy of their source (LibrarySettings().KeepSourceCopy).
  void DiscardSourceBefore(TkvSourcePos APosition);
  // The bytes of the last copy made by SetSourceStream whose memory DiscardSourceBefore gave back (also once the
  // source is gone).
  size_t SourceBytesGivenBack() const { return FSourceGivenBack; }
  // The end of the source data; nil without a source.
  TkvSourcePos GetLimit() const { return FLimit; }
  // The read position.
  TkvSourcePos GetPosPtr() const { return FPos; }
  void SetPosPtr(TkvSourcePos AValue) { FPos = AValue; }
  // The offset of the read position in the source; 0 without a source.
  int64_t GetPos() const;
  // While loading the size of the source data, otherwise the number of objects passed through Loads; 1 instead
  // of 0.
  int64_t GetCount() const;
  TkvSourcePos GetHeadEnd() const { return FHeadEnd; }
  void SetHeadEnd(TkvSourcePos AValue) { FHeadEnd = AValue; }
  const UnicodeString& GetFileName() const { return FFileName; }
  void SetFileName(const UnicodeString& AValue) { FFileName = AValue; }
  // The layer takes the name without the layer's name check (readers call it).
  static void SetLayerNameChecked(TkvDXFLayer* ALayer, const UnicodeString& AName);

  // --- Handles -----------------------------------------------------------------------------------------------------
  uint64_t GetMaxHandle() const { return FMaxHandle; }
  void SetMaxHandle(uint64_t AValue) { FMaxHandle = AValue; }
  // Handle 0: the next handle (FMaxHandle + 1), answer true. Otherwise FMaxHandle grows to the handle, answer false.
  bool EnsureHandle(uint64_t& AHandle);
  // The document's side of AssignHandle: while loading with handle checking, a handle only raises FMaxHandle and an
  // object that needs a handle and has none is attached and queued; otherwise EnsureHandle gives it one.
  void AssignEntityHandle(TkvDXFEntity* AEntity);
  // Handles for the children of a container (see the source).
  void AssignChildHandles(TkvDXFEntity* AContainer);
  // Handle checking: the queue of objects waiting for a generated handle exists.
  bool HasGeneratedHandles() const;
  void CreateGeneratedHandles();
  // Adds the object to the queue when the queue exists (once).
  void QueueForHandle(TkvDXFEntity* AEntity);
  // Takes the object out of the queue; answers whether it was there.
  bool UnqueueForHandle(TkvDXFEntity* AEntity);
  // Every queued object still without a handle gets the next one, in queue order; the queue ends (handle checking is
  // off from then on).
  void ApplyGeneratedHandles();
  // Every section container but model space gets handle 0 with everything under it.
  void ResetAllHandles();
  // The object with that handle among the objects of the sections; nil for 0 or when none has it.
  TkvDXFEntity* FindObjByHandle(uint64_t AHandle);
  // The objects with the given handles, appended to AEntities: only in AGroup when given, otherwise in the sections
  // in the handle search order. Answers the number appended; each handle value finds at most one object.
  int FindObjByHandles(const TkvInt64List& AHandles, plat::TList& AEntities, TkvDXFEntity* AGroup = nullptr);
  // The same with a list of pointers to TkvDWGHandle records.
  int FindObjByHandles(const plat::TList& AHandles, plat::TList& AEntities, TkvDXFEntity* AGroup = nullptr);
  // The model-space child with that handle (first level).
  TkvDXFEntity* FindEntityByHandle(uint64_t AHandle) const;
  // The BLOCK_RECORD child with that handle; nil without the table or when it is empty.
  TkvDXFEntity* BlockRecordByHandle(uint64_t AHandle) const;
  TkvMapEntities* MapEntities() const { return FMapEntities.get(); }

  // --- The after-load protocol -------------------------------------------------------------------------------------
  // LoadedByConverter with this document, then the count of loaded objects grows by one.
  void Loads(TkvDXFEntity* AEntity);
  // AssignChildHandles, then Loaded (with this document) on each child, then the count grows by the children.
  void LoadsGroup(TkvDXFEntity* AContainer);
  // For each class in order, every child of every block that is of the class runs LoadedByConverter.
  void LoadsByClasses(const std::vector<TClass>& AClasses);
  // UpdatePointMarks, then LoadedByConverter on every layout, in order.
  void DoExtents();
  // Where the header sizes point marks by a share of the extents and the share has not been worked out for its
  // current mode and size: the extents of model space without the marks (those of the first layout that has any
  // when model space has none) give the size; every point of the document gets its marks, and the boxes of the
  // blocks and inserts that hold points follow. A size taken from no extents (a single point) is the share of 1.
  void UpdatePointMarks();
  // The size worked out is forgotten (the load pass starts so): points loaded from now on are bare until the next
  // UpdatePointMarks.
  void ForgetPointMarks() { FPointMarkSize = 0; }
  // The block-load hook of the load pass (see LoadConverterEntities); unassigned otherwise.
  TkvCADEntityProc GetOnLoad() const { return FOnLoad; }
  void SetOnLoad(TkvCADEntityProc AValue) { FOnLoad = AValue; }

  // --- Notifications from containers ------------------------------------------------------------------------------
  // AChild was added to or left AContainer: the handle map follows, and a child that left loses its extension
  // dictionary entry.
  void NotifyChildListChange(TkvDXFEntity* AChild, TListNotification AAction, const TkvDXFEntity* AContainer = nullptr);
  // Drops the extension dictionary entry at AHandle when it is AEntity's.
  void DropEntityDictionaryEntry(const TkvDXFEntity* AEntity, uint64_t AHandle);

  // --- Extension dictionaries -------------------------------------------------------------------------------------
  // Object handle -> TkvDictionaryItem, in handle order. The document frees the items.
  TkvEntityDictionary* GetEntityDictionary() const { return FEntityDictionary.get(); }

  // --- Documents of external references ---------------------------------------------------------------------------
  // The document that holds this one as an external reference, and the external-reference object that holds it.
  TkvDXFConverter* GetOwnerConverter() const { return FOwnerConverter; }
  void SetOwnerConverter(TkvDXFConverter* AValue) { FOwnerConverter = AValue; }
  TkvDXFEntity* GetContainerXref() const { return FContainerXref; }
  void SetContainerXref(TkvDXFEntity* AValue) { FContainerXref = AValue; }
  // The topmost document of the owner chain.
  TkvDXFConverter* GetRootConverter();
  // The external-reference objects held by blocks of this document and of the documents loaded under it (not owned).
  std::vector<TkvDXFEntity*>& XRefs() { return FXRefs; }

  // --- XML form (DXFConvXMLDocument.cpp) ---------------------------------------------------------------------------
  // The document's element, then the sub-entities named "HEADER", "TABLES", "BLOCKS", "OBJECTS" by their ToXML, and
  // "ENTITIES" with xmAddSectionEntities.
  TkvNode* ToXML(TkvNode* AParrentNode, TkvXMLModes AMode) override;
  // Reads the document's element; an element of another name is first wrapped so that its loose entity elements go
  // into model space (the element is changed). 1 when a reader stopped the read.
  int FromXML(TkvNodeSample* ANode, IkvResultNode* AResult) override;
  // A section element (an element named after a registered class) read by the sub-entity it names; raises
  // EkvXMLSection "Error section!" when it names none.
  int ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                      bool AIsChild) override;
  // HEADER, TABLES, BLOCKS, ENTITIES and OBJECTS, in this order (the XML sections made on first use).
  void GetSubEntities(std::vector<TkvDXFEntity*>& AList);
  TkvDXFSectionHeader* HeaderSection();
  TkvDXFSectionEntities* EntitiesSection();
  // The extended handle table (made again when asked for while missing).
  TkvConverterExtented* ConvExtended();
  // A "HandleSave" key of AObject; a key whose number does not read is reported to AResult (source ASource).
  void SaveHandleFromXML(const UnicodeString& AKey, TkvDXFEntity* AObject, IkvResultNode* AResult = nullptr,
                         const TkvNodeSample* ASource = nullptr);
  // The handle of a key; 0 (and a report) for a key that does not read.
  uint64_t RestoreHandleFromKey(const UnicodeString& AKey, IkvResultNode* AResult = nullptr,
                                const TkvNodeSample* ASource = nullptr);
  // "$" and a handle: the LAYER child with that handle (nil when none); otherwise LayerByName.
  TkvDXFEntity* LayerFromXMLValue(const UnicodeString& AValue);
  // "$" and a handle: the LTYPE child with that handle, CONTINUOUS when none; otherwise LTypeByName.
  TkvDXFEntity* LTypeFromXMLValue(const UnicodeString& AValue);

  // --- Events and switches -----------------------------------------------------------------------------------------
  // Fires OnCreate for a newly made object of the model (readers call it for the objects they make).
  void DoCreate(TObject* AObject)
  {
    if (FOnCreate && AObject) FOnCreate(AObject);
  }
  TNotifyEvent GetOnCreate() const { return FOnCreate; }
  void SetOnCreate(TNotifyEvent AValue) { FOnCreate = AValue; }
  TNotifyEvent GetOnLayoutAdd() const { return FOnLayoutAdd; }
  void SetOnLayoutAdd(TNotifyEvent AValue) { FOnLayoutAdd = AValue; }
  TNotifyEvent GetOnLayoutRemove() const { return FOnLayoutRemove; }
  void SetOnLayoutRemove(TNotifyEvent AValue) { FOnLayoutRemove = AValue; }
  TNotifyEvent GetAfterRead() const { return FAfterRead; }
  void SetAfterRead(TNotifyEvent AValue) { FAfterRead = AValue; }
  TNotifyEvent GetBeforeRead() const { return FBeforeRead; }
  void SetBeforeRead(TNotifyEvent AValue) { FBeforeRead = AValue; }
  TNotifyEvent GetOnRead() const { return FOnRead; }
  void SetOnRead(TNotifyEvent AValue) { FOnRead = AValue; }
  TkvCADFindFont GetOnFindFont() const { return FOnFindFont; }
  void SetOnFindFont(TkvCADFindFont AValue) { FOnFindFont = AValue; }
  bool GetAllArcsAsCurves() const { return FAllArcsAsCurves; }
  void SetAllArcsAsCurves(bool AValue) { FAllArcsAsCurves = AValue; }
  bool GetAutoInsert() const { return FAutoInsert; }
  void SetAutoInsert(bool AValue) { FAutoInsert = AValue; }
  bool GetUseSHXFonts() const { return FUseSHXFonts; }
  void SetUseSHXFonts(bool AValue) { FUseSHXFonts = AValue; }
  bool GetIsCrossoverMatrix() const { return FIsCrossoverMatrix; }
  void SetIsCrossoverMatrix(bool AValue) { FIsCrossoverMatrix = AValue; }
  bool GetIsHaveActiveVPort() const { return FIsHaveActiveVPort; }
  void SetIsHaveActiveVPort(bool AValue) { FIsHaveActiveVPort = AValue; }
  int32_t GetMaxEntities() const { return FMaxEntities; }
  void SetMaxEntities(int32_t AValue) { FMaxEntities = AValue; }
  int32_t& AddedDimensionsCount() { return FAddedDimensionsCount; }
  int32_t& AddedTablesCount() { return FAddedTablesCount; }
  // The number the last block generated for a meshed ACIS solid took ("kvBrepBlock_..._n").
  int32_t& AddedBrepBlocksCount() { return FAddedBrepBlocksCount; }
  uint32_t& TotalACISLoading() { return FTotalACISLoading; }
  double GetMeshQuality() const { return FMeshQuality; }
  void SetMeshQuality(double AValue) { FMeshQuality = AValue; }
  int32_t GetNumberOfPartsInCircle() const { return FNumberOfPartsInCircle; }
  // The display-frame flag of the OBJECTS child "RASTERVARIABLES"; true when there is none (a child of that name of
  // another class counts as none).
  bool GetDisplayImageFrame() const;
  // Finds the OBJECTS child "RASTERVARIABLES" or makes one (Loads, added to OBJECTS), then stores the flag; a child
  // of that name of another class raises EInvalidCast.
  void SetDisplayImageFrame(bool AValue);
  // The negated display-frame flag of the OBJECTS child "WIPEOUTVARIABLES"; false when there is none (a child of that
  // name of another class counts as none).
  bool GetHideWipeouts() const;
  // Finds or makes "WIPEOUTVARIABLES" and stores the negated value as its display-frame flag; a child of that name
  // of another class raises EInvalidCast.
  void SetHideWipeouts(bool AValue);
  int32_t GetNumberOfPartsInSpline() const { return FNumberOfPartsInSpline; }
  const TFMatrix& GetTransform3D() const { return FTransform3D; }
  void SetTransform3D(const TFMatrix& AValue) { FTransform3D = AValue; }
  const TFMatrix& GetViewTwistMatrix() const { return FViewTwistMatrix; }

private:
  struct TKept;
  void ClearEntityDictionary();
  void ClearSteps();
  // What Free and the destructor both do: the sections, layouts and shared parts are freed (no overrides run).
  void FreeContents();
  void FreeSource();
  void DetachSection(TkvDXFEntity* ASection);
  void InstallHandlers(TkvDXFGroup* AContainer, TConvSection ASection);
  static void DispatchMainNotify(void* Self, void* Ptr, TListNotification Action);
  static void DispatchTablesNotify(void* Self, void* Ptr, TListNotification Action);
  static void DispatchObjectsNotify(void* Self, void* Ptr, TListNotification Action);
  static void DispatchLayoutsNotify(void* Self, void* Ptr, TListNotification Action);

  int32_t FAddedDimensionsCount = 0;
  int32_t FAddedTablesCount = 0;
  int32_t FAddedBrepBlocksCount = 0;
  TNotifyEvent FAfterRead;
  bool FAllArcsAsCurves = true;
  bool FAutoInsert = false;
  TNotifyEvent FBeforeRead;
  int FCount = 0;
  TkvDXFEntity* FContainerXref = nullptr;
  int32_t FDefaultLayoutIndex = -1;
  TFRect FExtents = BadRectSentinel;
  UnicodeString FFileName;
  TkvCADFindFont FOnFindFont = nullptr;
  TkvSourcePos FHeadEnd = nullptr;
  TkvHeadVarStruct FHeadVarStruct;
  TkvHeaderVariables FHeaderVariables;
  std::vector<uint8_t> FThumbnail;
  std::vector<UnicodeString> FWriteRepairs;
  std::unique_ptr<TkvReadRepairs> FReadRepairs;
  std::vector<UnicodeString> FPlotStyleNames;
  int FDefaultPlotStyle = -1;
  TkvImportMode FImportMode = imView;
  bool FIsCrossoverMatrix = true;
  bool FIsHaveActiveVPort = false;
  TkvSourcePos FLimit = nullptr;
  int32_t FMaxEntities = 0;
  TNotifyEvent FOnCreate;
  TNotifyEvent FOnLayoutAdd;
  TNotifyEvent FOnLayoutRemove;
  TkvCADEntityProc FOnLoad;
  TNotifyEvent FOnRead;
  TkvDXFConverter* FOwnerConverter = nullptr;
  TkvCADIterate* FParams = nullptr;
  TkvSourcePos FPos = nullptr;
  int32_t FRefs = 1;
  plat::TMemoryStream* FSource = nullptr;
  std::unique_ptr<plat::TMemoryStream> FOwnedSource;
  bool FOwnSource = false;
  bool FSourceIsCopy = false;               // FOwnedSource was made by SetSourceStream
  TkvSourcePos FSourceDiscarded = nullptr;  // the bytes of that copy before it are given back
  size_t FSourceGivenBack = 0;
  TConvStatus FStatus = stDefault;
  TFMatrix FTransform3D = IdentityMatrix;
  TFRect FViewPortRect = BadRectSentinel;
  bool FViewPortCut = false;
  TFMatrix FViewTwistMatrix = IdentityMatrix;
  bool FUseSHXFonts = true;
  std::vector<TkvDXFEntity*> FXRefs;
  uint64_t FMaxHandle = 0;
  uint32_t FTotalACISLoading = 0;
  double FMeshQuality = 0.01;
  int32_t FNumberOfPartsInSpline = 24;
  int32_t FNumberOfPartsInCircle = 48;
  // The size of point marks worked out from the extents (0: not yet) and the header's mode and size it is for.
  double FPointMarkSize = 0;
  int32_t FPointMarkMode = 0;
  double FPointMarkShare = 0;
  bool FDestroyed = false;
  // The notification-kept references of the section table.
  TkvDXFGroup* FSections[ConvSectionCount] = {};
  std::unique_ptr<TkvTableItem> FActiveVPort;  // a holder: the record lives in the VPORT table
  std::unique_ptr<plat::TStringList> FXRefSearchPaths;
  TkvSHXFontList* FBorrowedSHXFonts = nullptr;
  // Freed last (declared first): what the model below still calls into while it is freed.
  std::unique_ptr<TkvMapEntities> FMapEntities;
  std::unique_ptr<TkvEntityDictionary> FEntityDictionary;
  std::unique_ptr<TkvSHXFontList> FSHXFonts;
  // The document's own counted holds on TABLES, OBJECTS, BLOCKS and LAYOUTS.
  std::unique_ptr<TKept> FKept;
  TObjectPtr<TkvDXFSection> FMain;
  // The XML form's parts.
  std::unique_ptr<TkvConverterExtented> FConvExtended;
  TObjectPtr<TkvDXFSectionHeader> FHeaderSection;
  TObjectPtr<TkvDXFSectionEntities> FEntitiesSection;
};

// --- The after-load passes ------------------------------------------------------------------------------------------
// The link-resolution pass: ResolveLinks on every object, in the order of the source.
void ResolveConverterLinks(TkvDXFConverter* AConverter);
// The load pass: RepairReadHeaderValues, then Loads on every object, references before the objects that use them,
// each block once even when it holds an insert of itself, layouts last. A size of point marks worked out before is
// forgotten first.
void LoadConverterEntities(TkvDXFConverter* AConverter);
// The header values a read gave that the drawing cannot be drawn with, replaced and noted in the read repairs: a
// $LTSCALE of 0 (or no number) becomes 1. Readers that load their entities one by one run it themselves.
void RepairReadHeaderValues(TkvDXFConverter& ADocument);
// For each child: ResolveLinks on its children, then on it; finally on AContainer. Nil is skipped.
void ResolveLinksTree(TkvDXFEntity* AContainer, TkvDXFConverter* AConverter);
// ResolveLinks on everything under AObject, children before their owner, AObject last.
void ResolveLinksPostOrder(TkvDXFEntity* AObject, TkvDXFConverter* AConverter);
// Loads on each child of AContainer. Nil is skipped.
void LoadsItems(TkvDXFEntity* AContainer, TkvDXFConverter* AConverter);
// Loads on everything under AObject, children before their owner, AObject last.
void LoadsPostOrder(TkvDXFEntity* AObject, TkvDXFConverter* AConverter);
// The depth of blocks the load pass loads inside one another (a block met deeper is loaded on its own turn).
constexpr int MaxBlockLoadNesting = 256;
