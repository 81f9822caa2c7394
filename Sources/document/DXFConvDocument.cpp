// The drawing document: creation and destruction, the section table and the notifications that keep it current,
// named lookups, the objects it creates, layouts, header values and the reading state. Handles, the Loads protocol
// and the after-load passes are in DXFConvDocumentLoad.cpp.
#include "document/DXFConvDocument.h"

#include <algorithm>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDictionaries.h"
#include "document/DXFConvExtended.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvHandleMap.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvReadRepairs.h"
#include "document/DXFConvSections.h"
#include "document/DXFConvViewports.h"
#include "entities/DXFConvDimStyles.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvMLines.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionFiles.h"
#include "foundation/kvFunctionLists.h"
#include "text/DXFConvTableStyles.h"
#include "text/DXFConvTextStyles.h"
#include "text/SHX.h"
#include "platform/Memory.h"

// Builds the document as a tree under SECTIONS and keeps FSections, a table of direct references
// into it. Objects enter the tree through NewNamedEntity; list notifications then call the
// Dispatch functions, which match the child's name and record or drop the reference through
// SetSection. Names and notifications must therefore be in place before a child is added. A read
// lies between the two calls of SetLoadingState, the second of which fills in missing tables and
// default items. Clear empties the tree but keeps four containers alive through FKept, and
// FreeContents finally lets them go.
KV_IMPLEMENT_CLASS_EX(TkvDXFConverter, TkvListObject::StaticClass(), u"Converter")

TkvCADFindFont& DefaultFindFontHook()
{
  // One hook for the whole process, null until someone assigns it through the returned reference.
  // The constructor copies it, so a change affects documents created later and not existing ones.
  static TkvCADFindFont hook = nullptr;
  return hook;
}

// ---------------------------------------------------------------------------------------------------------------
// The section table.

namespace {

// The classes are given as functions, not as TClass values, so they are asked for at the time of
// use and the table does not depend on the initialisation order of other source files.
struct TSectionInfo {
  const char16_t* Name;
  TClass (*Container)();
  TClass (*Item)();
};

// Indexed by TConvSection, so the rows must stay in the order of that enumeration. A section added
// to it needs a row here: a missing one would be left with null pointers, which the class
// functions below would call.
const TSectionInfo SectionTable[ConvSectionCount] = {
    {u"TABLES", &TkvDXFSectionTables::StaticClass, &TkvDXFTable::StaticClass},
    {u"BLOCKS", &TkvDXFSectionBlocks::StaticClass, &TkvDXFBlock::StaticClass},
    {u"ENTITIES", &TkvDXFBlock::StaticClass, &TkvDXFEntity::StaticClass},
    {u"LTYPE", &TkvDXFTable::StaticClass, &TkvDXFLineType::StaticClass},
    {u"LAYER", &TkvDXFTable::StaticClass, &TkvDXFLayer::StaticClass},
    {u"STYLE", &TkvDXFTable::StaticClass, &TkvDXFStyle::StaticClass},
    {u"DIMSTYLE", &TkvDXFTable::StaticClass, &TkvDXFDimensionStyle::StaticClass},
    {u"BLOCK_RECORD", &TkvDXFBlockRecords::StaticClass, &TkvDXFBlockRecord::StaticClass},
    {u"VPORT", &TkvDXFTable::StaticClass, &TkvDXFVport::StaticClass},
    {u"MLINESTYLES", &TkvDXFDictionary::StaticClass, &TkvMLineStyle::StaticClass},
    {u"IMAGEDEFS", &TkvDXFDictionary::StaticClass, &TkvDXFImageDef::StaticClass},
    {u"LAYOUTS", &TkvDXFDictionary::StaticClass, &TkvDXFLayout::StaticClass},
    {u"TABLESTYLES", &TkvDXFDictionary::StaticClass, &TkvDXFAcadTableStyle::StaticClass},
    {u"OBJECTS", &TkvDXFSectionObjects::StaticClass, &TkvDXFDictionary::StaticClass},
};

bool IsSection(TConvSection ASection) { return ASection < ConvSectionCount; }

// No section: a name the notifications do not follow.
constexpr auto NoSection = static_cast<TConvSection>(ConvSectionCount);

}  // namespace

const char16_t* ConvSectionName(TConvSection ASection) { return IsSection(ASection) ? SectionTable[ASection].Name : u""; }

TClass ConvSectionContainerClass(TConvSection ASection)
{
  return IsSection(ASection) ? SectionTable[ASection].Container() : nullptr;
}

TClass ConvSectionItemClass(TConvSection ASection)
{
  return IsSection(ASection) ? SectionTable[ASection].Item() : nullptr;
}

// Joins the folders into a list with single separators and one at the end. Folders "a;" and "b"
// with the extra path ";c" give "a;;b;;c", then "a;b;c" and finally "a;b;c;". With no folders and
// no extra path the result is ";".
UnicodeString BuildSHXSearchPath(const std::vector<UnicodeString>& AProfileFolders, const UnicodeString& AExtra)
{
  UnicodeString path;
  for (const UnicodeString& folder : AProfileFolders) path += folder + u";";
  path += AExtra;
  // The search resumes where it erased, not behind it, so longer runs shrink completely: ";;;"
  // becomes ";;", which is found again at the same place and becomes ";".
  for (size_t i = path.find(u";;"); i != UnicodeString::npos; i = path.find(u";;", i)) path.erase(i, 1);
  if (!path.empty() && path.front() == u';') path.erase(0, 1);
  if (path.empty() || path.back() != u';') path += u';';
  return path;
}

// ---------------------------------------------------------------------------------------------------------------
// Creation and destruction.

// The document's own counted holds on the four containers it keeps across Clear.
struct TkvDXFConverter::TKept {
  TkvTableItem Tables, Objects, Blocks, Layouts;
};

TkvDXFConverter::TkvDXFConverter() : TkvDXFConverter(TkvConverterParams{}) {}

TkvDXFConverter::TkvDXFConverter(const TkvConverterParams& AParams)
    : FMapEntities(new TkvMapEntities(this)), FEntityDictionary(new TkvEntityDictionary()), FKept(new TKept())
{
  FReadRepairs = std::make_unique<TkvReadRepairs>();
  FConvExtended = std::make_unique<TkvConverterExtented>(this);
  FFileName = AParams.FileName;
  if (AParams.CheckHandles) CreateGeneratedHandles();
  FOnFindFont = DefaultFindFontHook();

  // SECTIONS with TABLES, OBJECTS and BLOCKS; OBJECTS with MLINESTYLES, LAYOUTS and IMAGEDEFS.
  FMain.reset(static_cast<TkvDXFSection*>(NewNamedEntity(nullptr, TkvDXFSection::StaticClass(), u"SECTIONS")));
  // Each notification is set before its container gets children, because the add notifications are
  // what fill FSections. Without them GetSection(csTables) would be null and AddLayout further
  // down would find no LAYOUTS and answer -1.
  SetGroupListNotify(FMain.get(), {&DispatchMainNotify, this});
  auto* tables = static_cast<TkvDXFSection*>(NewNamedEntity(FMain.get(), TkvDXFSectionTables::StaticClass(), u"TABLES"));
  SetGroupListNotify(tables, {&DispatchTablesNotify, this});
  auto* objects =
      static_cast<TkvDXFSection*>(NewNamedEntity(FMain.get(), TkvDXFSectionObjects::StaticClass(), u"OBJECTS"));
  SetGroupListNotify(objects, {&DispatchObjectsNotify, this});
  auto* blocks = static_cast<TkvDXFSection*>(NewNamedEntity(FMain.get(), TkvDXFSectionBlocks::StaticClass(), u"BLOCKS"));
  NewNamedEntity(objects, TkvDXFDictionary::StaticClass(), u"MLINESTYLES");
  auto* layouts = static_cast<TkvDXFTable*>(NewNamedEntity(objects, TkvDXFDictionary::StaticClass(), u"LAYOUTS"));
  SetGroupListNotify(layouts, {&DispatchLayoutsNotify, this});
  NewNamedEntity(objects, TkvDXFDictionary::StaticClass(), u"IMAGEDEFS");
  // These counted holds matter once Clear has taken the containers out of the tree: with no owner
  // left, they alone keep the containers from being freed.
  FKept->Tables.SetItem(tables);
  FKept->Objects.SetItem(objects);
  FKept->Blocks.SetItem(blocks);
  FKept->Layouts.SetItem(layouts);

  FNumberOfPartsInSpline = GetSplinePartsSetting();
  FNumberOfPartsInCircle = GetCirclePartsSetting();

  // The model layout (named "Model" by the layout itself) and "Layout1".
  AddLayout(new TkvDXFLayout());
  // Added second, hence at index 1. The order is a rule for the rest of the code:
  // GetSection(csEntities) and DeleteLayout take layout 0 for the model, and CleaningLayouts
  // treats layout 1 apart from those behind it.
  auto* paper = new TkvDXFLayout();
  paper->SetName(u"Layout1");
  AddLayout(paper);

  // The SHX search path: the support folders of the CAD profiles (none on this platform unless the registry facade
  // is given some), then the library's extra path.
  std::vector<UnicodeString> folders;
  if (LibrarySettings().UseProfileSupportPaths) CollectProfileSupportPaths(&folders);
  FSHXFonts = std::make_unique<TkvSHXFontList>(BuildSHXSearchPath(folders, LibrarySettings().ExtraSHXSearchPath),
                                               LibrarySettings().DefaultSHXFont);
  FUseSHXFonts = LibrarySettings().UseSHXFonts;
  ResetHeadVars();
}

// Creates the document and notes the file name; no file is opened here. The result is null when
// AClass yields no object, and otherwise the returned pointer owns the document.
TObjectPtr<TkvDXFConverter> TkvDXFConverter::CreateFromFile(TClass AClass, const UnicodeString& AFileName)
{
  TObjectPtr<TkvDXFConverter> document = CreateInstance<TkvDXFConverter>(AClass);
  if (!document) return nullptr;
  document->AfterCreate();
  document->ResetHeadVars();
  document->FFileName = AFileName;
  return document;
}

TkvDXFConverter::~TkvDXFConverter()
{
  // A document deleted without Free (a failed constructor of a derived class) still frees its model.
  TkvFreeAtOnceScope atOnce;
  // Free has already run FreeContents, which sets FDestroyed, before it deletes the document, so
  // the model is not taken down a second time.
  if (!FDestroyed) FreeContents();
}

void TkvDXFConverter::Free()
{
  // The model goes before the document, also when an object of another document frees this one.
  TkvFreeAtOnceScope atOnce;
  // Reading ends and PrepareDestroy runs while the model is still whole; DestroyExtraData runs
  // once it is gone. The object deletes itself at the end, so it must come from new and the caller
  // must not touch it afterwards.
  EndReading();
  PrepareDestroy();
  try {
    Clear();
  } catch (...) {
    // Freeing goes on: what Clear left is freed with the sections below.
  }
  // Clear leaves the status at stDefault, or at stLoading when a read was going on, so it has to
  // be set to stDestroying after that call.
  FStatus = stDestroying;
  FreeContents();
  DestroyExtraData();
  delete this;
}

void TkvDXFConverter::FreeContents()
{
  FDestroyed = true;
  FStatus = stDestroying;
  FreeSource();
  if (FMapEntities) FMapEntities->UnActivateRegister();
  FHeaderSection.reset();
  FEntitiesSection.reset();
  FXRefs.clear();
  FActiveVPort.reset();
  // The borrowed fonts are merely forgotten here, while the document's own list is freed further
  // down.
  FBorrowedSHXFonts = nullptr;
  if (FKept) {
    // The sections the document kept (they lie outside SECTIONS after Clear; a holder frees an object only when no
    // container owns it).
    FKept->Tables.SetItem(nullptr);
    FKept->Objects.SetItem(nullptr);
    FKept->Blocks.SetItem(nullptr);
    // Layout 1, then layout 0, then LAYOUTS.
    if (auto* layouts = dynamic_cast<TkvDXFGroup*>(FKept->Layouts.GetItem())) {
      // With a single layout the loop starts at index 0, and with five it starts at 1; those from
      // index 2 on are not touched here. DeleteEntity hands over the object it takes out, which is
      // then freed.
      for (int i = std::min(layouts->GetCount(), 2) - 1; i >= 0; --i) FreeObject(layouts->DeleteEntity(i));
    }
    FKept->Layouts.SetItem(nullptr);
  }
  // SECTIONS goes after the holders. A section still inside it has an owner, so the holder above
  // merely let go of it and left it to the tree.
  FMain.reset();
  FSHXFonts.reset();
  ClearEntityDictionary();
}

// The last release during a read does not free the document: it stops the read, resets the status
// and returns. The count is then 0, so the next Release frees it, as does a Release on a document
// that was never counted.
void TkvDXFConverter::Release()
{
  if (FRefs > 0) --FRefs;
  if (FRefs > 0) return;
  if (FStatus == stLoading) {
    StopLoading();
    FStatus = stDefault;
    return;
  }
  Free();
}

void TkvDXFConverter::PrepareDestroy() {}
void TkvDXFConverter::DestroyExtraData() {}

int TkvDXFConverter::CheckVersion(const AnsiString& AId, TkvDWGVersion& AVersion)
{
  return DWGVersionFromMagic(AId, AVersion);
}

void TkvDXFConverter::AfterCreate() {}

void TkvDXFConverter::StopLoading()
{
  // Moves the reading position back to the first byte of the source, so GetPos answers 0
  // afterwards. The source itself stays in place.
  if (FSource) FPos = FSource->Memory();
}

void TkvDXFConverter::BeginReading() {}
void TkvDXFConverter::EndReading() {}
void TkvDXFConverter::Load() {}

void TkvDXFConverter::ClearEntityDictionary()
{
  if (!FEntityDictionary) return;
  // The items leave the dictionary before they are freed: freeing one can free the extension dictionary it held,
  // and that object's own release looks the dictionary up again.
  const auto items = FEntityDictionary->Items();
  *FEntityDictionary = TkvEntityDictionary();
  for (auto item = items.rbegin(); item != items.rend(); ++item) FreeObject(item->second);
}

void TkvDXFConverter::Clear()
{
  // A read may clear the document while it is under way, so stLoading is remembered and put back.
  // Any other entry status ends as stDefault, whether the steps succeed or throw.
  const TConvStatus entry = FStatus;
  try {
    ClearSteps();
  } catch (...) {
    // A half-cleared document is not left in stClearing; the failure goes on to the caller.
    FStatus = entry == stLoading ? stLoading : stDefault;
    throw;
  }
  if (entry == stLoading) FStatus = stLoading;
}

void TkvDXFConverter::ClearSteps()
{
  ClearEntityDictionary();
  FStatus = stClearing;
  FCount = 0;
  FThumbnail.clear();
  FWriteRepairs.clear();
  FReadRepairs->Clear();
  FPlotStyleNames.clear();
  FDefaultPlotStyle = -1;
  FMapEntities->UnActivateRegister();

  // The external references, from the last: each leaves its owner (which takes it out of the list) and is freed.
  for (size_t i = FXRefs.size(); i-- > 0;) {
    // Taking one reference out can shorten the list by more than one entry, so the index is
    // checked against the present size again.
    if (i >= FXRefs.size()) continue;
    TkvDXFEntity* xref = FXRefs[i];
    if (TkvDXFEntity* owner = xref->GetOwner()) owner->RemoveEntity(xref);
    // A reference without an owner, or one whose owner did not take it off the list, is still
    // here. It has to leave before it is freed, or the list would keep a dangling pointer.
    const auto it = std::find(FXRefs.begin(), FXRefs.end(), xref);
    if (it != FXRefs.end()) FXRefs.erase(it);
    FreeObject(xref);
  }

  // LAYOUTS leaves OBJECTS and is kept; the layouts lose their blocks; layouts after the first two are freed.
  TkvDXFGroup* layouts = FSections[csLayouts];
  // LAYOUTS has to leave before OBJECTS is emptied below, or it would go with the other children.
  // The layouts let go of their blocks before BLOCKS is emptied, so none is left pointing at a
  // freed block.
  if (layouts) {
    FKept->Layouts.SetItem(layouts);
    DetachSection(layouts);
    for (int i = layouts->GetCount() - 1; i >= 0; --i)
      if (auto* layout = dynamic_cast<TkvDXFLayout*>(layouts->GetEntity(i))) layout->SetPaperSpaceBlock(nullptr);
    for (int i = layouts->GetCount() - 1; i >= 2; --i) FreeObject(layouts->DeleteEntity(i));
  }

  // BLOCKS, OBJECTS and TABLES are emptied and leave SECTIONS; the document keeps them.
  TkvTableItem* kept[] = {&FKept->Blocks, &FKept->Objects, &FKept->Tables};
  const TConvSection sections[] = {csBlocks, csObjects, csTables};
  // Detaching a section makes DispatchMainNotify reset its place in FSections to null. The
  // pointers are therefore kept here and written back after SECTIONS has been emptied.
  TkvDXFGroup* detached[3] = {};
  for (int i = 0; i < 3; ++i) {
    TkvDXFGroup* section = FSections[sections[i]];
    if (!section) continue;
    kept[i]->SetItem(section);
    section->Clear(true);
    DetachSection(section);
    detached[i] = section;
  }
  FMain->Clear(true);

  // Written straight into the table, without SetSection. From here on the containers can be
  // reached through GetSection although they lie outside SECTIONS; FillMainSection puts them back
  // into the tree.
  for (int i = 0; i < 3; ++i)
    if (detached[i]) FSections[sections[i]] = detached[i];
  if (layouts) FSections[csLayouts] = layouts;
  FStatus = stDefault;
}

void TkvDXFConverter::ClearBlocksKeepLayoutSpaces()
{
  // The guard puts the former status back on every way out, including the early return and an
  // exception. It is a copy of the status at entry, so a call during a read leaves stLoading in
  // force.
  struct TStatusGuard {
    TConvStatus& Status;
    TConvStatus Saved;
    ~TStatusGuard() { Status = Saved; }
  } guard{FStatus, FStatus};
  FStatus = stClearing;
  FCount = 0;
  TkvDXFGroup* blocks = FSections[csBlocks];
  if (!blocks) return;
  // Leaving BLOCKS takes a block out of its name index; the layout blocks stay indexed under their names.
  for (int i = blocks->GetCount() - 1; i >= 0; --i) {
    auto* block = EntityAs<TkvDXFBlock>(blocks->GetEntity(i));
    // A block is kept when the link holds in both directions: it names a layout, and that layout
    // names it as its block. A block left over from a former link fails the second test and is
    // freed. Walking from the end keeps the remaining indices valid.
    if (block && block->GetLayout() && block->GetLayout()->GetPaperSpaceBlockIfAny() == block)
      block->Clear(true);
    else
      FreeObject(blocks->DeleteEntity(i));
  }
}

void TkvDXFConverter::DetachSection(TkvDXFEntity* ASection)
{
  // Takes the section out of its owner without freeing it; one that has no owner is left as it is.
  // The owner's notification then drops the reference in FSections.
  if (!ASection) return;
  if (TkvDXFEntity* owner = ASection->GetOwner()) owner->RemoveEntity(ASection);
}

// ---------------------------------------------------------------------------------------------------------------
// Sections and the notifications that keep their references.

TkvDXFGroup* TkvDXFConverter::GetSection(TConvSection ASection) const
{
  // ENTITIES has no entry of its own: it is the block of layout 0, looked up on each call, so it
  // follows a change of that block. The answer is null while there are no layouts.
  if (ASection == csEntities) {
    TkvDXFLayout* model = GetLayout(0);
    return model ? model->GetPaperSpaceBlock() : nullptr;
  }
  return IsSection(ASection) ? FSections[ASection] : nullptr;
}

// Null is accepted and clears the reference. TABLES, BLOCKS and OBJECTS must be sections and the
// others tables; anything else throws before the reference is changed. ENTITIES is ignored because
// GetSection derives it from the model layout.
void TkvDXFConverter::SetSection(TConvSection ASection, TkvDXFGroup* AContainer)
{
  switch (ASection) {
    case csEntities: return;
    case csTables:
    case csBlocks:
    case csObjects:
      if (AContainer && !dynamic_cast<TkvDXFSection*>(AContainer)) throw EInvalidCast("Invalid class typecast");
      break;
    default:
      if (!IsSection(ASection)) return;
      if (AContainer && !dynamic_cast<TkvDXFTable*>(AContainer)) throw EInvalidCast("Invalid class typecast");
      break;
  }
  if (FSections[ASection] == AContainer) return;
  FSections[ASection] = AContainer;
  // Reached on a real change only, as setting the same container again has returned above. Thus
  // the explicit SetSection calls that follow an add notification cost nothing.
  if (FMapEntities) FMapEntities->UnActivateRegister();
}

int TkvDXFConverter::GetCount(TConvSection ASection) const
{
  const TkvDXFGroup* container = GetSection(ASection);
  return container ? container->GetCount() : 0;
}

void TkvDXFConverter::DispatchMainNotify(void* Self, void* Ptr, TListNotification Action)
{
  auto* document = static_cast<TkvDXFConverter*>(Self);
  auto* child = static_cast<TkvDXFEntity*>(Ptr);
  if (!child) return;
  const UnicodeString name = child->GetName();
  TConvSection section;
  if (name == u"BLOCKS")
    section = csBlocks;
  else if (name == u"TABLES")
    section = csTables;
  else if (name == u"OBJECTS")
    section = csObjects;
  else
    return;
  if (Action == lnAdded) {
    auto* container = dynamic_cast<TkvDXFSection*>(child);
    if (!container) return;
    document->SetSection(section, container);
    // OBJECTS loses its own notification when it leaves SECTIONS, so it has to be set again
    // whenever it comes back, for instance through FillMainSection after a Clear.
    if (section == csObjects) SetGroupListNotify(container, {&DispatchObjectsNotify, document});
  } else if (document->FSections[section] == child) {
    document->SetSection(section, nullptr);
    if (section == csObjects) SetGroupListNotify(static_cast<TkvDXFSection*>(child), {});
  }
}

void TkvDXFConverter::DispatchTablesNotify(void* Self, void* Ptr, TListNotification Action)
{
  auto* document = static_cast<TkvDXFConverter*>(Self);
  auto* child = static_cast<TkvDXFEntity*>(Ptr);
  if (!child) return;
  const UnicodeString name = child->GetName();
  TConvSection section = NoSection;
  for (const TConvSection s : {csBlockRecords, csLTypes, csLayers, csStyles, csDimStyles, csVPorts})
    if (name == ConvSectionName(s)) section = s;
  if (section == NoSection) return;
  if (Action == lnAdded) {
    auto* table = dynamic_cast<TkvDXFTable*>(child);
    if (!table) return;
    document->SetSection(section, table);
    // The flag is added to those already set and is not taken away when the table leaves. Block
    // records and viewports are left without it.
    if (section != csBlockRecords && section != csVPorts)
      table->SetInternalFlags(table->GetInternalFlags() | InternalFlagCountedChildren);
  } else if (document->FSections[section] == child) {
    document->SetSection(section, nullptr);
  }
}

void TkvDXFConverter::DispatchObjectsNotify(void* Self, void* Ptr, TListNotification Action)
{
  auto* document = static_cast<TkvDXFConverter*>(Self);
  auto* child = static_cast<TkvDXFEntity*>(Ptr);
  if (!child) return;
  const UnicodeString name = child->GetName();
  TConvSection section = NoSection;
  // Each dictionary is known under two names, a short one and an ACAD_ one, and both lead to the
  // same entry of the table. When both are added, the later one takes the place of the earlier.
  if (name == u"LAYOUTS" || name == u"ACAD_LAYOUT")
    section = csLayouts;
  else if (name == u"IMAGEDEFS" || name == u"ACAD_IMAGE_DICT")
    section = csImageDefs;
  else if (name == u"MLINESTYLES" || name == u"ACAD_MLINESTYLE")
    section = csMLineStyles;
  else if (name == u"TABLESTYLES" || name == u"ACAD_TABLESTYLE")
    section = csTableStyles;
  const bool fieldList = name == u"FIELDLIST" || name == u"ACAD_FIELDLIST";
  const bool sortEnts = name == u"SORTENTS";
  // The field list and the sort-ents dictionary are not addressed by the section table: they are found by name
  // (FieldList, GetSortEntsTables).
  if (fieldList || sortEnts) return;
  if (Action == lnAdded) {
    if (section == NoSection) return;
    auto* table = dynamic_cast<TkvDXFTable*>(child);
    if (!table) return;
    document->SetSection(section, table);
    if (section == csLayouts) SetGroupListNotify(table, {&DispatchLayoutsNotify, document});
    return;
  }
  if (section != NoSection) {
    if (document->FSections[section] == child) document->SetSection(section, nullptr);
    return;
  }
  // Any other dictionary: layers that had it as their extension dictionary lose it. The layers are found among the
  // dictionary's holders: looking at every layer for every dictionary removed took minutes once a drawing had tens
  // of thousands of layers with extension dictionaries.
  if (!dynamic_cast<TkvDXFDictionary*>(child) || document->FEntityDictionary->Count() == 0) return;
  TkvDXFGroup* layers = document->FSections[csLayers];
  TkvNamedItem* record = child->GetNamedItem();
  if (!layers || !record) return;
  for (TkvTableItem* holder : record->Holders().List()) {
    auto* entry = dynamic_cast<TkvDictionaryItem*>(holder);
    TkvDXFEntity* layer = entry ? entry->GetEntity() : nullptr;
    // Holders of other kinds gave no entry above and are skipped. The owner test limits this to
    // the layers of the LAYER table, and the last test spares a layer that has since been given
    // another dictionary.
    if (layer && layer->GetOwner() == layers && layer->GetDictionary() == child) layer->SetDictionary(nullptr);
  }
}

void TkvDXFConverter::DispatchLayoutsNotify(void* Self, void* Ptr, TListNotification Action)
{
  auto* document = static_cast<TkvDXFConverter*>(Self);
  auto* child = static_cast<TkvDXFEntity*>(Ptr);
  // The handler is copied before the call, so it may replace or clear the event while it is
  // running. FSections is not involved here; it follows LAYOUTS as a whole and not the single
  // layouts.
  const TNotifyEvent event = Action == lnAdded ? document->FOnLayoutAdd : document->FOnLayoutRemove;
  if (event && child) event(child);
}

// This and the accessors down to GetTable use the section without a test, so it must exist before
// they are called. GetLayout differs: it answers null for a missing section or an index out of
// range.
TkvDXFEntity* TkvDXFConverter::GetBlock(int AIndex) const { return GetSection(csBlocks)->GetEntity(AIndex); }
TkvDXFEntity* TkvDXFConverter::GetEntity(int AIndex) const { return GetSection(csEntities)->GetEntity(AIndex); }
TkvDXFLayer* TkvDXFConverter::GetLayer(int AIndex) const
{
  return EntityAs<TkvDXFLayer>(GetSection(csLayers)->GetEntity(AIndex));
}
TkvDXFLineType* TkvDXFConverter::GetLType(int AIndex) const
{
  return EntityAs<TkvDXFLineType>(GetSection(csLTypes)->GetEntity(AIndex));
}
TkvDXFStyle* TkvDXFConverter::GetStyle(int AIndex) const
{
  return EntityAs<TkvDXFStyle>(GetSection(csStyles)->GetEntity(AIndex));
}
TkvDXFDimensionStyle* TkvDXFConverter::GetDimStyle(int AIndex) const
{
  return EntityAs<TkvDXFDimensionStyle>(GetSection(csDimStyles)->GetEntity(AIndex));
}
TkvDXFEntity* TkvDXFConverter::GetImageDef(int AIndex) const { return GetSection(csImageDefs)->GetEntity(AIndex); }
TkvDXFEntity* TkvDXFConverter::GetTable(int AIndex) const { return GetSection(csTables)->GetEntity(AIndex); }

TkvDXFLayout* TkvDXFConverter::GetLayout(int AIndex) const
{
  const TkvDXFGroup* layouts = FSections[csLayouts];
  if (!layouts || AIndex < 0 || AIndex >= layouts->GetCount()) return nullptr;
  return EntityAs<TkvDXFLayout>(layouts->GetEntity(AIndex));
}

int TkvDXFConverter::LayoutsCount() const { return FSections[csLayouts] ? FSections[csLayouts]->GetCount() : 0; }

void TkvDXFConverter::FillMainSection()
{
  const auto put = [](TkvDXFEntity* AContainer, TkvDXFEntity* AObject) {
    // An object already in its container is left alone, so calling this function repeatedly adds
    // nothing twice.
    if (AContainer && AObject && AContainer->IndexOfEntity(AObject) < 0) AContainer->AddEntity(AObject);
  };
  // The kept sections stand for the ones the notifications forgot.
  TkvDXFEntity* tables = FSections[csTables] ? FSections[csTables] : FKept->Tables.GetItem();
  TkvDXFEntity* blocks = FSections[csBlocks] ? FSections[csBlocks] : FKept->Blocks.GetItem();
  TkvDXFEntity* objects = FSections[csObjects] ? FSections[csObjects] : FKept->Objects.GetItem();
  TkvDXFEntity* layouts = FSections[csLayouts] ? FSections[csLayouts] : FKept->Layouts.GetItem();
  // The main sections go in first. Adding OBJECTS to SECTIONS gives it back its notification,
  // which then sees the dictionaries put into it below.
  put(FMain.get(), tables);
  put(FMain.get(), blocks);
  put(FMain.get(), objects);
  put(tables, FSections[csBlockRecords]);
  put(objects, FSections[csImageDefs]);
  put(objects, FSections[csMLineStyles]);
  put(objects, layouts);
  put(objects, FSections[csTableStyles]);
}

void TkvDXFConverter::InitializeSectionsBegin()
{
  // Runs from LTYPE to VPORT, the tables that live under TABLES. NewSectionTable returns an
  // existing table of the same name instead of a second one, and SetSection records it even when
  // TABLES has no notification to do so.
  for (int s = csLTypes; s <= csVPorts; ++s) SetSection(static_cast<TConvSection>(s), NewSectionTable(static_cast<TConvSection>(s)));
  FillMainSection();
}

TkvDXFGroup* TkvDXFConverter::NewSectionTable(TConvSection ASection)
{
  return NewNamedTable(ConvSectionName(ASection), ConvSectionContainerClass(ASection));
}

void TkvDXFConverter::InitializeSectionsEnd(bool ACleanLayouts)
{
  if (!GetSection(csLTypes)) SetSection(csLTypes, NewNamedTable(u"LTYPE", TkvDXFTable::StaticClass()));
  // CONTINUOUS has to exist before the layers are completed further down, because LTypeByName
  // merely looks a name up and would give them null.
  for (const char16_t* name : {u"BYLAYER", u"BYBLOCK", u"CONTINUOUS"}) GetOrCreateNamedItem(name, csLTypes);

  // Called for its effect: the text style named in the header is created if the file did not bring
  // it. The two STANDARD calls below work the same way.
  StyleByName(FHeadVarStruct.TextStyle);
  if (TkvDXFDimensionStyle* dimStyle = DimensionStyleByName(FHeadVarStruct.DimStyle))
    if (!dimStyle->GetTextStyle()) dimStyle->SetTextStyle(StyleByName(FHeadVarStruct.DimTextStyle));
  StyleByName(u"STANDARD");
  DimensionStyleByName(u"STANDARD");

  for (int s = csTables; s <= csVPorts; ++s) {
    const auto section = static_cast<TConvSection>(s);
    // ENTITIES is skipped because it comes from the model layout. Containers that are already
    // known are left as they are, so the rest of the loop handles the missing ones.
    if (section == csEntities || GetSection(section)) continue;
    if (section == csTables || section == csBlocks) {
      // A missing main section is the one the document kept, or a new one; either way it goes into SECTIONS.
      TkvTableItem& kept = section == csTables ? FKept->Tables : FKept->Blocks;
      auto* container = dynamic_cast<TkvDXFSection*>(kept.GetItem());
      if (!container) {
        container = dynamic_cast<TkvDXFSection*>(
            NewNamedEntity(nullptr, ConvSectionContainerClass(section), ConvSectionName(section)));
        kept.SetItem(container);
      }
      if (container && !container->GetOwner()) FMain->AddEntity(container);
      SetSection(section, container);
    } else {
      SetSection(section, NewSectionTable(section));
    }
  }
  // A second pass, so that when a container runs its after-load step the others are already in
  // place.
  for (int s = csTables; s <= csVPorts; ++s) {
    const auto section = static_cast<TConvSection>(s);
    if (section == csEntities) continue;
    if (TkvDXFGroup* container = GetSection(section)) container->LoadedByConverter(this);
  }

  if (TkvDXFGroup* layers = GetSection(csLayers)) {
    TkvDXFEntity* continuous = LTypeByName(u"CONTINUOUS");
    for (TkvDXFEntity* layer : *layers)
      if (!layer->GetLineType()) layer->SetLineType(continuous);
  }

  // Whether layout 1 is empty is asked before the cleaning starts, and the answer decides if it
  // may go too. With the model layout alone there is nothing to clean.
  if (ACleanLayouts && LayoutsCount() > 1)
    if (TkvDXFLayout* paper = GetLayout(1)) CleaningLayouts(paper->GetIsEmpty());

  // Comes last, when the default styles, line types and tables made above exist as well.
  ApplyGeneratedHandles();
}

// ---------------------------------------------------------------------------------------------------------------
// Named lookups.

TkvDXFEntity* TkvDXFConverter::GetOrCreateNamedItem(const UnicodeString& AName, TConvSection ASection)
{
  if (!IsSection(ASection)) return nullptr;
  TkvDXFGroup* container = GetSection(ASection);
  if (!container) {
    const TClass containerClass = ConvSectionContainerClass(ASection);
    // A missing container is created where it belongs in the tree: BLOCK_RECORD under TABLES, the
    // dictionaries from MLINESTYLES to TABLESTYLES under OBJECTS, and the rest through
    // NewNamedTable.
    if (ASection == csBlockRecords)
      container = static_cast<TkvDXFGroup*>(NewNamedEntity(GetSection(csTables), containerClass, ConvSectionName(ASection)));
    else if (ASection >= csMLineStyles && ASection <= csTableStyles)
      container = static_cast<TkvDXFGroup*>(NewNamedEntity(GetSection(csObjects), containerClass, ConvSectionName(ASection)));
    else
      container = NewNamedTable(ASection == csEntities ? UnicodeString() : UnicodeString(ConvSectionName(ASection)),
                                containerClass);
    if (!container) return nullptr;
    Loads(container);
    SetSection(ASection, container);
  }
  // An item already there is returned without another Loads; only a newly made one goes through
  // it. The result can be null when the container refuses the new item.
  if (TkvDXFEntity* item = container->FindEntByName(AName)) return item;
  const TClass itemClass = ConvSectionItemClass(ASection);
  if (!itemClass)
    throw EkvNotYetBuilt(u"No class for the items of " + UnicodeString(ConvSectionName(ASection)) + u" yet");
  TkvDXFEntity* item = NewNamedEntity(container, itemClass, AName);
  if (item) Loads(item);
  return item;
}

TkvDXFLayer* TkvDXFConverter::LayerByName(const UnicodeString& AName)
{
  return EntityAs<TkvDXFLayer>(GetOrCreateNamedItem(AName, csLayers));
}

TkvDXFStyle* TkvDXFConverter::StyleByName(const UnicodeString& AName)
{
  // Styles are looked up and created in upper case: "Notes" finds or makes "NOTES", and an empty
  // name means STANDARD. The lookups for layers and dimension styles pass the name on unchanged.
  const UnicodeString name = AName.empty() ? UnicodeString(u"STANDARD") : UpperCase(AName);
  return EntityAs<TkvDXFStyle>(GetOrCreateNamedItem(name, csStyles));
}

TkvDXFDimensionStyle* TkvDXFConverter::DimensionStyleByName(const UnicodeString& AName)
{
  return EntityAs<TkvDXFDimensionStyle>(GetOrCreateNamedItem(AName, csDimStyles));
}

TkvDXFEntity* TkvDXFConverter::TableStyleByName(const UnicodeString& AName)
{
  return GetOrCreateNamedItem(AName, csTableStyles);
}

// A pure lookup: a missing line type or table gives null and nothing is created, unlike
// LayerByName and StyleByName. The lookups below for lines, blocks and layouts behave the same
// way.
TkvDXFLineType* TkvDXFConverter::LTypeByName(const UnicodeString& AName) const
{
  const TkvDXFGroup* ltypes = FSections[csLTypes];
  return ltypes ? EntityAs<TkvDXFLineType>(ltypes->FindEntByName(AName)) : nullptr;
}

TkvLines* TkvDXFConverter::LinesByName(const UnicodeString& AName) const
{
  const TkvDXFLineType* ltype = LTypeByName(AName);
  return ltype ? ltype->GetLines() : nullptr;
}

TkvDXFBlock* TkvDXFConverter::BlockByName(const UnicodeString& AName) const
{
  const TkvDXFGroup* blocks = FSections[csBlocks];
  return blocks ? EntityAs<TkvDXFBlock>(blocks->FindEntByName(AName)) : nullptr;
}

TkvDXFLayout* TkvDXFConverter::LayoutByName(const UnicodeString& AName) const
{
  const TkvDXFGroup* layouts = FSections[csLayouts];
  return layouts ? EntityAs<TkvDXFLayout>(layouts->FindEntByName(AName)) : nullptr;
}

TkvDXFStyle* TkvDXFConverter::StyleByPrimaryFont(const UnicodeString& AFileName) const
{
  const TkvDXFGroup* styles = FSections[csStyles];
  // An empty file name is turned away first; otherwise it would match the first style that has no
  // primary font.
  if (AFileName.empty() || !styles) return nullptr;
  for (TkvDXFEntity* child : *styles)
    if (auto* style = EntityAs<TkvDXFStyle>(child); style && style->GetPrimaryFont() == AFileName) return style;
  return nullptr;
}

TkvDXFEntity* TkvDXFConverter::GetReference(TClass AClass, const UnicodeString& AName)
{
  if (!AClass) return nullptr;
  // A layer that does not exist is created, while a missing line type gives null. Callers have to
  // expect null for line types and for all other classes.
  if (AClass->InheritsFrom(TkvDXFLayer::StaticClass())) return LayerByName(AName);
  if (AClass->InheritsFrom(TkvDXFLineType::StaticClass())) return LTypeByName(AName);
  return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Creating objects.

TkvDXFEntity* TkvDXFConverter::NewNamedEntity(TkvDXFEntity* AOwner, TClass AClass, const UnicodeString& AName)
{
  // An object of that name is returned whatever its class, and AClass is then not used.
  // NewNamedTable checks the type of the result for this reason.
  if (AOwner && !AName.empty())
    if (TkvDXFEntity* existing = AOwner->FindEntByName(AName)) return existing;
  TObjectPtr<TkvDXFEntity> object = CreateInstance<TkvDXFEntity>(AClass);
  if (!object) return nullptr;
  DoCreate(object.get());
  object->SetConverter(this);
  // Layers made for a name found in a file take it as it stands: files hold layer names the interactive check refuses,
  // and refusing one here would fail the whole read.
  if (!AName.empty()) {
    if (auto* layer = dynamic_cast<TkvDXFLayer*>(object.get()))
      layer->RenameUnchecked(AName);
    else
      object->SetName(AName);
  }
  // The name has to be set by now, because the container's notification recognises sections by it.
  // Without an owner the new object belongs to the caller once it is released below.
  if (AOwner && AOwner->AddEntity(object.get()) < 0) return nullptr;  // refused: freed here
  return object.release();
}

TkvDXFGroup* TkvDXFConverter::NewNamedTable(const UnicodeString& AName, TClass AClass)
{
  TkvDXFEntity* table = NewNamedEntity(GetSection(csTables), AClass ? AClass : TkvDXFTable::StaticClass(), AName);
  auto* group = dynamic_cast<TkvDXFGroup*>(table);
  if (!group) {
    // Not a container: an object nobody else holds goes; one that a container holds stays where it is.
    if (table && !table->GetOwner()) FreeObject(table);
    return nullptr;
  }
  // Loads runs for a table that already existed as well as for a new one.
  Loads(group);
  return group;
}

TkvDXFEntity* TkvDXFConverter::ExtractFromTable(TkvDXFEntity* AContainer, TkvDXFEntity* AObject)
{
  if (!AContainer || !AObject || AContainer->GetCount() == 0) return nullptr;
  // The object is taken out but not freed, so whoever receives it has to free it or put it
  // elsewhere.
  return AContainer->RemoveEntity(AObject) ? AObject : nullptr;
}

namespace {

bool ExtractAndFree(TkvDXFConverter* ADocument, TkvDXFEntity* AContainer, TkvDXFEntity* AObject, bool AFree)
{
  // False means the object was not in the container, and it is then not freed even when AFree is
  // set. With AFree off, a true answer leaves the object to the caller.
  if (!ADocument->ExtractFromTable(AContainer, AObject)) return false;
  if (AFree) FreeObject(AObject);
  return true;
}

}  // namespace

bool TkvDXFConverter::DeleteBlock(TkvDXFEntity* ABlock, bool AFree)
{
  return ExtractAndFree(this, FSections[csBlocks], ABlock, AFree);
}

bool TkvDXFConverter::DeleteDimStyle(TkvDXFEntity* AStyle, bool AFree)
{
  return ExtractAndFree(this, FSections[csDimStyles], AStyle, AFree);
}

bool TkvDXFConverter::RemoveEntity(TkvDXFEntity* AEntity, bool AFree)
{
  // Searches model space alone: an entity that lies in another block is not found, the answer is
  // false and the entity stays where it is.
  TkvDXFGroup* model = GetSection(csEntities);
  if (!model || !AEntity || !model->RemoveEntity(AEntity)) return false;
  if (AFree) FreeObject(AEntity);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Layouts.

int TkvDXFConverter::AddLayout(TkvDXFLayout* ALayout)
{
  // Takes ownership at once. When there is no LAYOUTS or it refuses the layout, the layout is
  // freed on return, so after -1 the caller must not use its pointer.
  TObjectPtr<TkvDXFLayout> layout(ALayout);
  TkvDXFGroup* layouts = FSections[csLayouts];
  if (!layout || !layouts) return -1;
  layout->SetConverter(this);
  const int index = layouts->AddEntity(layout.get());
  if (index >= 0) layout.release();
  return index;
}

bool TkvDXFConverter::DeleteLayout(TkvDXFLayout* ALayout)
{
  TkvDXFGroup* layouts = FSections[csLayouts];
  // The model layout is refused because GetSection(csEntities) depends on it. Any other layout is
  // taken out of LAYOUTS without a FreeObject here.
  if (!ALayout || !layouts || GetLayout(0) == ALayout) return false;
  layouts->RemoveEntity(ALayout);
  return true;
}

void TkvDXFConverter::CleaningLayouts(bool ADeletePaperSpace)
{
  TkvDXFGroup* layouts = FSections[csLayouts];
  if (!layouts) return;
  // The index moves on only past a layout that stays, as a deletion shifts the next one into its
  // place.
  for (int i = 2; i < layouts->GetCount();) {
    auto* layout = EntityAs<TkvDXFLayout>(layouts->GetEntity(i));
    if (layout && layout->GetIsEmpty())
      FreeObject(layouts->DeleteEntity(i));
    else
      ++i;
  }
  // Layout 1 goes last. Removed earlier, it would let layout 2 slip to index 1, where the loop
  // above no longer looks at it.
  if (ADeletePaperSpace && layouts->GetCount() > 1) FreeObject(layouts->DeleteEntity(1));
}

int TkvDXFConverter::GetDefaultLayoutIndex()
{
  // Worked out on first use and then kept, a negative value meaning not yet known. TileMode 1
  // gives 0, the model; TileMode 0 with two layouts gives 1, and with a single layout 0. A later
  // change of TileMode does not alter a stored result.
  if (FDefaultLayoutIndex < 0) FDefaultLayoutIndex = FHeadVarStruct.TileMode != 0 || LayoutsCount() < 2 ? 0 : 1;
  return FDefaultLayoutIndex;
}

// ---------------------------------------------------------------------------------------------------------------
// Header values, iteration, the reading state.

TFRect TkvDXFConverter::GetExtents()
{
  // Taken from the header values on each call; the entities themselves are not measured.
  FExtents = {FHeadVarStruct.ExtMim.X, FHeadVarStruct.ExtMim.Y, FHeadVarStruct.ExtMim.Z,
              FHeadVarStruct.ExtMax.X, FHeadVarStruct.ExtMax.Y, FHeadVarStruct.ExtMax.Z};
  return FExtents;
}

TColor TkvDXFConverter::IntToColor(int32_t AValue) const { return ACIToColor(AValue); }

void TkvDXFConverter::GetLayerNames(plat::TStringList& AStrings, bool AClear, bool AAllLayers) const
{
  // With AClear off the names are appended to what the list holds. Each name carries a pointer to
  // its layer, which is of use only as long as that layer exists.
  if (AClear) AStrings.Clear();
  if (const TkvDXFGroup* layers = FSections[csLayers])
    for (TkvDXFEntity* child : *layers)
      if (auto* layer = EntityAs<TkvDXFLayer>(child); layer && (AAllLayers || layer->GetUsed()))
        AStrings.AddObject(layer->GetName(), layer);
}

void TkvDXFConverter::Iterate(TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc, TkvCADIterate& AParams)
{
  // The document keeps the address of the caller's parameters beyond this call, so they must live
  // as long as FParams is in use. The values set next describe the top level: no insert, an
  // identity matrix and the colour by layer.
  FParams = &AParams;
  AParams.Insert = nullptr;
  AParams.ConvertMatrixCurrentIndertToWCS = IdentityMatrix;
  AParams.Color = clByLayerCode;
  AParams.XScale = 0;
  AParams.YScale = 0;
  if (TkvDXFGroup* model = GetSection(csEntities)) model->Iterate(this, AProc, AFinishProc);
}

void TkvDXFConverter::SetViewPortCut(bool ACut, const TFRect& ARect)
{
  FViewPortCut = ACut;
  FViewPortRect = ARect;
}

void TkvDXFConverter::SetLoadingState(bool ABegin, TkvSourcePos APosition, bool ACleanLayouts)
{
  if (ABegin) {
    // Handles are reset at the start of a read only; a further begin while the status is already
    // stLoading leaves those given so far alone.
    if (FStatus != stLoading && HasGeneratedHandles()) ResetAllHandles();
    FStatus = stLoading;
  } else {
    // The status is back to stDefault before the missing tables and default items are created, so
    // they are not made in the loading state.
    FStatus = stDefault;
    InitializeSectionsEnd(ACleanLayouts);
  }
  // Reading goes on one byte behind the given position; null means there is no position.
  FPos = APosition ? APosition + 1 : nullptr;
}

void TkvDXFConverter::FreeSource()
{
  // Everything that points into the source is reset together with it. A stream the document does
  // not own is forgotten without being freed, as FOwnedSource is empty then.
  FSourceIsCopy = false;
  FSourceDiscarded = nullptr;
  FOwnedSource.reset();
  FSource = nullptr;
  FLimit = nullptr;
  FPos = nullptr;
}

void TkvDXFConverter::SetSource(plat::TMemoryStream* AValue)
{
  // Setting the present stream again must stop here: FreeSource would free a stream the document
  // owns, and the freed pointer would then be stored.
  if (AValue == FSource) return;
  FreeSource();
  FSource = AValue;
  // FOwnSource decides who frees the stream. SetSourceStream turns it on and leaves it on, so a
  // stream set here later also becomes the document's own.
  if (FOwnSource) FOwnedSource.reset(AValue);
  if (FSource) FLimit = FSource->Memory() + FSource->Size();
}

void TkvDXFConverter::SetOwnSource(bool AValue)
{
  if (AValue == FOwnSource) return;
  FreeSource();  // forgotten; freed only when the document owned it
  FOwnSource = AValue;
}

void TkvDXFConverter::SetSourceStream(plat::TStream& AStream)
{
  const int64_t start = AStream.Position();
  // Copies from the stream's present position to its end: size 100 at position 20 gives 80 bytes.
  // A position beyond the end gives an empty source and not a negative size.
  const int64_t size = std::max<int64_t>(AStream.Size() - start, 0);
  auto source = std::make_unique<plat::TMemoryStream>();
  // Room for the data and the bytes added behind it is reserved in one go, so adding them does not
  // move the block.
  source->Bytes().reserve(static_cast<size_t>(size) + 4);
  plat::AdviseLargeBlock(source->Bytes().data(), source->Bytes().capacity());
  source->SetSize(size);
  if (size > 0) AStream.ReadBuffer(source->Memory(), size);
  // The sentinel the text readers stop at: CR LF NUL just behind the data.
  source->Bytes().push_back(0x0D);
  source->Bytes().push_back(0x0A);
  source->Bytes().push_back(0x00);
  // The former source is given up only after the new data has been read, so an exception while
  // reading leaves it in place.
  FreeSource();
  FOwnSource = true;
  FOwnedSource = std::move(source);
  FSource = FOwnedSource.get();
  // Counted from the data size, which keeps the three bytes behind the data outside the limit; 80
  // bytes of data give a limit of 80.
  FLimit = FSource->Memory() + size;
  FSourceIsCopy = true;
  FSourceDiscarded = FSource->Memory();
  FSourceGivenBack = 0;
}

void TkvDXFConverter::DiscardSourceBefore(TkvSourcePos APosition)
{
  // Applies to a copy the document made itself, never to a caller's stream. What lies before
  // APosition may be gone after this call, so a reader must pass a position it will not go back
  // behind.
  if (!FSourceIsCopy || !FSource || LibrarySettings().KeepSourceCopy) return;
  // Within the data, and never the sentinel behind it.
  const TkvSourcePos end = std::clamp<TkvSourcePos>(APosition, FSource->Memory(), FLimit);
  if (end <= FSourceDiscarded) return;
  // Whole huge pages only: the huge page that end lies in goes with a later call.
  const size_t given = plat::DiscardWholeHugePages(FSourceDiscarded, end);
  // The mark stays where it was when no whole page fits, so small advances add up until one does.
  if (given == 0) return;
  FSourceGivenBack += given;
  // Rounded down to the start of the huge page that end lies in: with a page size P and an end at
  // 3P + 5 the mark becomes 3P, and the next call starts there.
  FSourceDiscarded = end - reinterpret_cast<uintptr_t>(end) % plat::HugePageBytes;
}

int64_t TkvDXFConverter::GetPos() const
{
  if (!FSource || !FPos) return 0;
  return FPos - FSource->Memory();
}

int64_t TkvDXFConverter::GetCount() const
{
  int64_t count = FCount;
  // During a read the total is the number of bytes in the source, which matches the byte offset
  // GetPos answers; at other times it is FCount. Zero is turned into 1, so the result can serve as
  // a divisor.
  if (FStatus == stLoading && FSource) count = FLimit ? FLimit - FSource->Memory() : FSource->Size();
  return count != 0 ? count : 1;
}

void TkvDXFConverter::SetLayerNameChecked(TkvDXFLayer* ALayer, const UnicodeString& AName)
{
  // The name is applied as it stands and no check is made here; a null layer is ignored.
  if (ALayer) ALayer->RenameUnchecked(AName);
}

TkvDXFConverter* TkvDXFConverter::GetRootConverter()
{
  TkvDXFConverter* root = this;
  // The chain of owner documents is short; the bound guards against a document that owns itself.
  for (int depth = 0; root->FOwnerConverter && root->FOwnerConverter != this && depth < 4096; ++depth)
    root = root->FOwnerConverter;
  return root;
}
