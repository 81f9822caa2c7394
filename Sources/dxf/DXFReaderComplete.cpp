// The post-read steps of a DXF load: the root dictionary, the standard tables, one layout per layout block, the image
// dictionary, the named-object dictionaries adopted as the document's containers; then the document's link
// resolution and load passes.
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDictionaries.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvLinks.h"
#include "document/DXFConvPlotSettings.h"
#include "document/DXFConvRoutines.h"
#include "document/DXFConvSortEnts.h"
#include "document/DXFConvViewports.h"
#include "dxf/DXF.h"
#include "dxf/DXFRecords.h"
#include "entities/DXFConvDimStyles.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvImages.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvFields.h"
#include "text/DXFConvTable.h"

namespace {

// The document's status for the length of a step, the previous status back afterwards.
class TStatusScope {
public:
  TStatusScope(TkvDXFConverter* AConverter, TConvStatus AStatus) : FConverter(AConverter), FSaved(AConverter->GetStatus())
  {
    FConverter->SetStatus(AStatus);
  }
  ~TStatusScope() { FConverter->SetStatus(FSaved); }
  TStatusScope(const TStatusScope&) = delete;
  TStatusScope& operator=(const TStatusScope&) = delete;

private:
  TkvDXFConverter* FConverter;
  TConvStatus FSaved;
};

// Child AFrom of AGroup moved to ATo (ATo <= AFrom), the children between moving up by one.
void MoveChild(TkvDXFEntity* AGroup, int AFrom, int ATo)
{
  for (int k = AFrom; k > ATo; --k) AGroup->ExchangeEntity(k, k - 1);
}

// The child named AName (letter case ignored) moved to position ATo when it stands behind it.
void MoveNamedChild(TkvDXFGroup* AGroup, const UnicodeString& AName, int ATo)
{
  TkvDXFEntity* child = AGroup->FindEntByName(AName);
  const int from = child ? AGroup->IndexOfEntity(child) : -1;
  if (from > ATo) MoveChild(AGroup, from, ATo);
}

// The first-level child with that handle; nil for handle 0.
TkvDXFEntity* ChildByHandle(const TkvDXFEntity* AContainer, uint64_t AHandle)
{
  return AHandle != 0 && AContainer ? AContainer->FindEntByHandle(AHandle) : nullptr;
}

// The children of a group by handle, for many lookups: Last answers what ChildByHandle does (the last child with
// the handle), in constant time. Children may leave through Vacate, which leaves their places empty (see
// VacateGroupEntity; Pack closes the gaps and ends the index), and be appended through Add. The index is made at
// the first lookup: a step that looks nothing up costs nothing.
class TChildHandles {
public:
  explicit TChildHandles(TkvDXFGroup* AGroup) : FGroup(AGroup) {}

  TkvDXFEntity* Last(uint64_t AHandle)
  {
    if (AHandle == 0) return nullptr;
    Build();
    const auto it = FByHandle.find(AHandle);
    if (it == FByHandle.end()) return nullptr;
    // Places are never filled again once vacated: the emptied ones on top are dropped for good.
    std::vector<int>& places = it->second;
    while (!places.empty() && !FGroup->GetEntity(places.back())) places.pop_back();
    return places.empty() ? nullptr : FGroup->GetEntity(places.back());
  }

  // Every place of the child emptied, the last first (the order in which RemoveEntity deletes them).
  void Vacate(TkvDXFEntity* AChild)
  {
    Build();
    const auto it = FPlaces.find(AChild);
    if (it == FPlaces.end()) return;
    const std::vector<int> places = std::move(it->second);
    FPlaces.erase(it);
    for (auto place = places.rbegin(); place != places.rend(); ++place)
      if (FGroup->GetEntity(*place) == AChild) VacateGroupEntity(FGroup, *place);
  }

  // AddEntity, the child indexed.
  void Add(TkvDXFEntity* AChild)
  {
    if (const int index = FGroup->AddEntity(AChild); index >= 0 && FBuilt) Note(index);
  }

  void Pack() { PackGroupEntities(FGroup); }

private:
  void Build()
  {
    if (FBuilt) return;
    FBuilt = true;
    for (int i = 0; i < FGroup->GetCount(); ++i) Note(i);
  }

  void Note(int AIndex)
  {
    TkvDXFEntity* child = FGroup->GetEntity(AIndex);
    if (!child) return;
    FPlaces[child].push_back(AIndex);
    if (child->GetHandle() != 0) FByHandle[child->GetHandle()].push_back(AIndex);
  }

  TkvDXFGroup* FGroup;
  bool FBuilt = false;
  // The places of each handle and of each child, in rising order.
  std::unordered_map<uint64_t, std::vector<int>> FByHandle;
  std::unordered_map<const TkvDXFEntity*, std::vector<int>> FPlaces;
};

// Names as CompareText orders them: two are equivalent exactly when SameText holds.
struct TTextLess {
  bool operator()(const UnicodeString& A, const UnicodeString& B) const { return CompareText(A, B) < 0; }
};

// A new model object of class T named AName, attached to the document; owned by the caller.
template <class T>
TObjectPtr<T> NewObject(TkvDXFConverter* AConverter, const UnicodeString& AName)
{
  TObjectPtr<T> object(new T());
  AConverter->DoCreate(object.get());
  object->SetConverter(AConverter);
  object->SetName(AName);
  return object;
}

// AObject added to AContainer: true when the container took it (it owns it then); otherwise it is freed.
bool AddOrFree(TkvDXFEntity* AContainer, TObjectPtr<TkvDXFEntity> AObject)
{
  if (!AContainer || AContainer->AddEntity(AObject.get()) < 0) return false;
  AObject.release();
  return true;
}

// The entry AName of the root dictionary, made (with a handle) when missing; nil when the root takes no entries.
TkvDXFEntity* RootEntry(TkvDXFConverter* AConverter, TkvDXFEntity* ARoot, const UnicodeString& AName)
{
  if (TkvDXFEntity* entry = ARoot->FindEntByName(AName)) return entry;
  TObjectPtr<TkvDXFEntity> entry = NewObject<TkvDXFOwneredItem>(AConverter, AName);
  AConverter->AssignEntityHandle(entry.get());
  TkvDXFEntity* raw = entry.get();
  return AddOrFree(ARoot, std::move(entry)) ? raw : nullptr;
}

// The dictionary of the objects section with the entry's handle; a new "DICTIONARY" with that handle when none.
TkvDXFEntity* EntryDictionary(TkvDXFConverter* AConverter, TkvDXFGroup* AObjects, const TkvDXFEntity* AEntry)
{
  if (TkvDXFEntity* found = ChildByHandle(AObjects, AEntry->GetHandle())) return found;
  TObjectPtr<TkvDXFEntity> dictionary = NewObject<TkvDXFDictionary>(AConverter, u"DICTIONARY");
  dictionary->SetHandle(AEntry->GetHandle());
  TkvDXFEntity* raw = dictionary.get();
  return AddOrFree(AObjects, std::move(dictionary)) ? raw : nullptr;
}

}  // namespace

void TdxfReader::CompleteDocument()
{
  TkvDXFConverter* doc = FConverter;
  TkvDXFGroup* objects = doc->GetSection(csObjects);
  if (!FMain->HasObjectsSection() && objects) {
    TObjectPtr<TkvDXFEntity> root = NewObject<TkvDXFDictionary>(doc, u"DICTIONARY");
    if (objects->InsertEntity(0, root.get())) root.release();
  }
  CountLeftOutObjectsOfStandardKinds();
  // The indexes of the read refer to objects the steps below may free.
  FObjectsByHandle.clear();
  FDictionaryEntries.clear();
  doc->FillMainSection();
  doc->ApplyRoundTripRecords();
  ApplyR12ArrowNames();
  AddStandardTables();
  BuildLayouts();
  BuildImageDictionary();
  NoteDanglingEntries();
  NoteDanglingAnnotations();
  KeepPlotStyleNames();
  // The owners of the XRECORDs no dictionary read before them owns, as the objects stand before the rebuild.
  const std::unordered_map<uint64_t, UnicodeString> xrecordOwners = XRecordsOwnedByNoDictionary();
  std::vector<std::pair<uint64_t, uint64_t>> xrecordsLeftOut;
  int variablesLeftOut = 0;
  for (int i = RebuildNamedObjectsDictionary(doc->GetSection(csObjects), doc, variablesLeftOut, &xrecordsLeftOut); i > 0;
       --i)
    FLeftOut.NoteValue(lvLayoutXDictPlotSettings);
  NoteXRecordsLeftOut(xrecordOwners, xrecordsLeftOut);
  NoteDanglingImageDefs();
  if (variablesLeftOut > 0)
    AddWarning(IntToStr(variablesLeftOut) +
               (variablesLeftOut == 1 ? u" variable (DICTIONARYVAR) outside the drawing's variable dictionary was"
                                      : u" variables (DICTIONARYVAR) outside the drawing's variable dictionary were") +
               u" not converted: the drawing model keeps those of the variable dictionary alone");
  ApplyCellFields();
  ApplyDimAssocs();
  ResolveConverterLinks(doc);
  KeepStandaloneAttributesAsTexts(*doc);
  LoadConverterEntities(doc);
  DropDanglingHatchLinks();
  if (TNotifyEvent event = doc->GetAfterRead()) event(doc);
}

void TdxfReader::NoteR12ArrowName(TkvDXFDimensionStyle* AStyle, int ASlot, const UnicodeString& AName)
{
  FR12ArrowNames.push_back({AStyle, ASlot, AName});
}

void TdxfReader::ApplyR12ArrowNames()
{
  const TkvDXFGroup* blocks = FConverter->GetSection(csBlocks);
  const TkvDXFGroup* styles = FConverter->GetSection(csDimStyles);
  for (const TR12ArrowName& arrow : FR12ArrowNames)
    // A style its table no longer holds (a later entry of its name took its place) is gone.
    if (TkvDXFEntity* block = blocks ? blocks->FindEntByName(arrow.Name) : nullptr)
      if (styles && styles->IndexOfEntity(arrow.Style) >= 0) arrow.Style->SetArrowBlock(arrow.Slot, block);
  FR12ArrowNames.clear();
}

std::unordered_map<uint64_t, UnicodeString> TdxfReader::XRecordsOwnedByNoDictionary() const
{
  std::unordered_map<uint64_t, UnicodeString> out;
  for (const auto& [handle, owner] : FXRecordOwners) {
    // An object of the model that has the owner's handle (an entity, a table entry), with its extension dictionary.
    TkvDXFEntity* object = owner != 0 ? FConverter->FindObjByHandle(owner) : nullptr;
    if (EntityAs<TkvDXFDictionary>(object)) continue;
    // An owner the file holds that the read left out (an object of a kind the model lacks, counted as such) takes
    // its records with it.
    if (!object && owner != 0 && FileHolds(owner)) continue;
    const TkvDictionaryItem* entry = object ? FConverter->GetEntityDictionary()->Find(object->GetHandle()) : nullptr;
    const UnicodeString xrecord = u"the XRECORD " + IntToHex(handle, 1);
    if (entry && entry->GetItem() && entry->GetItem()->GetHandle() == handle)
      out[handle] = u"the object " + IntToHex(owner, 1) + u" names " + xrecord +
                    u" as its extension dictionary (360), which is no dictionary: the XRECORD was left out";
    else if (owner == 0)
      out[handle] = xrecord + u" names no owner (330), and no dictionary holds it: it was left out";
    else if (object)
      out[handle] = xrecord + u" is owned (330) by the object " + IntToHex(owner, 1) +
                    u", which is no dictionary: it was left out";
    else
      out[handle] = xrecord + u" names the handle " + IntToHex(owner, 1) +
                    u" as its owner (330), which no record of the file has: it was left out";
  }
  return out;
}

void TdxfReader::NoteXRecordsLeftOut(const std::unordered_map<uint64_t, UnicodeString>& AOwners,
                                     const std::vector<std::pair<uint64_t, uint64_t>>& AXRecords)
{
  // Those owned by no dictionary: the first few are named, the others counted.
  constexpr int MaxNamed = 5;
  int more = 0, named = 0;
  // Those of objects left out, by the owners' kinds; those of dictionaries nothing lists, with the first.
  std::set<UnicodeString> ofObjects;
  int64_t withObjects = 0, unlisted = 0, unnamed = 0;
  UnicodeString firstUnlisted, firstUnnamed;
  for (const auto& [handle, dictionary] : AXRecords) {
    if (const auto it = AOwners.find(handle); it != AOwners.end()) {
      if (named++ < MaxNamed)
        AddWarning(it->second);
      else
        ++more;
      continue;
    }
    // What holds the record: up through the dictionaries it stands in, to the first holder that is none.
    const auto owner = FXRecordOwners.find(handle);
    uint64_t holder = dictionary != 0 ? dictionary : owner != FXRecordOwners.end() ? owner->second : 0;
    std::unordered_set<uint64_t> seen;
    for (auto up = FDictionaryOwners.find(holder); up != FDictionaryOwners.end() && seen.insert(holder).second;
         up = FDictionaryOwners.find(holder))
      holder = up->second;
    if (const auto object = FLeftOutObjects.find(holder); object != FLeftOutObjects.end()) {
      // A standard object's records (round-trip data of a later release) go with it unnamed, as it does.
      if (object->second.Counted) ++withObjects, ofObjects.insert(object->second.Kind);
      continue;
    }
    // The dictionary it stood in, or names as its owner.
    const uint64_t in = dictionary != 0                                                      ? dictionary
                        : owner != FXRecordOwners.end() && FDictionaryOwners.count(owner->second) ? owner->second
                                                                                               : 0;
    // An object of the drawing holds the dictionary, which its extension dictionary group does not name. A layout's
    // plot settings are counted with the layouts; any other object's records are named here.
    if (TkvDXFEntity* object = holder != 0 ? FConverter->FindObjByHandle(holder) : nullptr) {
      if (EntityAs<TkvDXFLayout>(object)) continue;
      if (unnamed++ == 0)
        firstUnnamed = u"the first: " + IntToHex(handle, 1) +
                       (in != 0 ? u", in the dictionary " + IntToHex(in, 1) : UnicodeString()) + u" of the " +
                       EntityLabel(object);
      continue;
    }
    if (unlisted++ == 0)
      firstUnlisted = u"the first: " + IntToHex(handle, 1) +
                      (in != 0 ? u", in the dictionary " + IntToHex(in, 1) : UnicodeString());
  }
  if (more > 0)
    AddWarning(IntToStr(more) + u" more XRECORD" + (more == 1 ? u" is" : u"s are") +
               u" owned by no dictionary: left out");
  if (withObjects > 0) {
    UnicodeString kinds;
    for (const UnicodeString& kind : ofObjects) kinds += (kinds.empty() ? u"" : u", ") + kind;
    AddWarning(IntToStr(withObjects) +
               (withObjects == 1 ? u" XRECORD object was not converted: it belongs to an object that was"
                                 : u" XRECORD objects were not converted: they belong to objects that were") +
               u" not converted (" + kinds + u")");
  }
  if (unlisted > 0)
    AddWarning(IntToStr(unlisted) +
               (unlisted == 1 ? u" XRECORD object was not converted: it stood in a dictionary"
                              : u" XRECORD objects were not converted: they stood in dictionaries") +
               u" that no dictionary of the drawing lists and no object names as its extension dictionary (" +
               firstUnlisted + u")");
  if (unnamed > 0)
    AddWarning(IntToStr(unnamed) +
               (unnamed == 1 ? u" XRECORD object was not converted: it stood in a dictionary that its owner (330) does"
                               u" not name as its extension dictionary (360)"
                             : u" XRECORD objects were not converted: they stood in dictionaries that their owners (330)"
                               u" do not name as their extension dictionaries (360)") +
               u" (" + firstUnnamed + u")");
}

void TdxfReader::NoteLeftOutRecord(const UnicodeString& AKind, TkvLeftOutPlace APlace, uint64_t AHandle,
                                   const UnicodeString& AOwnName, const UnicodeString& AWhere)
{
  if (APlace == lpObject && HasStandardObjects(AKind)) {
    FStandardKindObjects.push_back({AKind, AOwnName, AWhere, AHandle});
    if (AHandle != 0) FLeftOutObjects[AHandle] = {KindName(AKind), false};
    return;
  }
  FLeftOut.Note(AKind, APlace, lfOwnKind, AWhere);
  if (AHandle != 0) FLeftOutObjects[AHandle] = {KindName(AKind), LeftOutKindNeeded(AKind)};
}

void TdxfReader::CountLeftOutObjectsOfStandardKinds()
{
  if (FStandardKindObjects.empty()) return;
  // The names the dictionaries give the objects, by handle (the first that names one).
  std::unordered_map<uint64_t, UnicodeString> keys;
  for (const auto& [dictionary, entries] : FDictionaryEntries)
    for (const auto& [handle, entry] : entries)
      if (entry.Entry) keys.try_emplace(handle, entry.Entry->GetName());
  for (const TStandardKindObject& object : FStandardKindObjects) {
    const auto key = keys.find(object.Handle);
    if (IsStandardObject(object.Kind, key != keys.end() ? key->second : UnicodeString(), object.OwnName)) continue;
    FLeftOut.Note(object.Kind, lpObject, lfOwnKind, object.Where);
    if (object.Handle != 0) FLeftOutObjects[object.Handle].Counted = true;
  }
  FStandardKindObjects.clear();
}

void TdxfReader::NoteDanglingEntries()
{
  // An entry of a dictionary whose handle no record of the file gives itself (and no object the steps before made
  // has) names nothing: the entry goes, which the drawing should know of, as of other names that name nothing. Each
  // dictionary is named as an entry names it.
  TkvDXFGroup* objects = FConverter->GetSection(csObjects);
  if (!objects || objects->GetCount() == 0) return;
  const TkvDXFEntity* root = objects->GetEntity(0);
  TChildHandles byHandle(objects);
  std::unordered_map<uint64_t, UnicodeString> entryNames;
  for (TkvDXFEntity* object : *objects)
    if (EntityAs<TkvDXFDictionary>(object))
      for (int i = 0; i < object->GetCount(); ++i)
        if (const TkvDXFEntity* entry = object->GetEntity(i); IsExactClass(entry, TkvDXFOwneredItem::StaticClass()))
          entryNames.try_emplace(entry->GetHandle(), entry->GetName());
  constexpr int MaxShown = 10;
  int dangling = 0;
  for (TkvDXFEntity* object : *objects) {
    if (!EntityAs<TkvDXFDictionary>(object)) continue;
    for (int i = 0; i < object->GetCount(); ++i) {
      const TkvDXFEntity* entry = object->GetEntity(i);
      if (!IsExactClass(entry, TkvDXFOwneredItem::StaticClass())) continue;
      const uint64_t handle = entry->GetHandle();
      if (handle != 0 && (FileHolds(handle) || byHandle.Last(handle))) continue;
      if (++dangling > MaxShown) continue;
      UnicodeString dictionary = u"the root dictionary";
      if (object != root) {
        const auto name = entryNames.find(object->GetHandle());
        dictionary = name == entryNames.end()
                         ? u"the dictionary " + IntToHex(object->GetHandle(), 1)
                         : u"the dictionary '" + EscapeForMessage(name->second, 64) + u"' (" +
                               IntToHex(object->GetHandle(), 1) + u")";
      }
      AddWarning(u"the entry '" + EscapeForMessage(entry->GetName(), 64) + u"' of " + dictionary +
                 (handle == 0 ? UnicodeString(u" names no object")
                              : u" names the handle " + IntToHex(handle, 1) + u", which no object of the file has") +
                 u": it was left out");
    }
  }
  if (dangling > MaxShown)
    AddWarning(IntToStr(dangling - MaxShown) +
               u" more entries of dictionaries name objects the file does not hold: they were left out");
}

void TdxfReader::KeepPlotStyleNames()
{
  // The names of the dictionary the root names (a plot style dictionary no root entry names is no drawing's).
  TkvDXFGroup* objects = FConverter->GetSection(csObjects);
  const TkvDXFEntity* root = objects && objects->GetCount() > 0 ? objects->GetEntity(0) : nullptr;
  const TkvDXFEntity* entry = root ? root->FindEntByName(u"ACAD_PLOTSTYLENAME") : nullptr;
  const auto found = entry ? FPlotStyleDictionaries.find(entry->GetHandle()) : FPlotStyleDictionaries.end();
  const TPlotStyleDictionary none;
  const TPlotStyleDictionary& names = found != FPlotStyleDictionaries.end() ? found->second : none;
  for (const UnicodeString& warning : ::KeepPlotStyleNames(*FConverter, names.Entries, names.Default, FLayerPlotStyles))
    AddWarning(warning);
  FPlotStyleDictionaries.clear();
  FLayerPlotStyles.clear();
}

void TdxfReader::NoteDanglingAnnotations()
{
  // A leader's annotation that no record of the file is: the leader is kept, drawn without one (the writers write no
  // link to what the file does not hold).
  constexpr size_t MaxShown = 10;
  size_t dangling = 0;
  for (const auto& [record, handle] : FAnnotationLinks) {
    if (FileHolds(handle)) continue;
    if (++dangling > MaxShown) continue;
    AddWarning(u"the " + record + u" names the handle " + IntToHex(handle, 1) +
               u" as its annotation, which no object of the file has: it was kept without annotation");
  }
  if (dangling > MaxShown)
    AddWarning(IntToStr(static_cast<int64_t>(dangling - MaxShown)) +
               u" more records name annotations the file does not hold: they were kept without annotation");
  FAnnotationLinks.clear();
}

void TdxfReader::NoteDanglingImageDefs()
{
  // The named-object dictionaries are rebuilt by now: every IMAGEDEF of the file stands in IMAGEDEFS.
  constexpr size_t MaxShown = 10;
  size_t dangling = 0;
  const TkvDXFGroup* definitions = FConverter->GetSection(csImageDefs);
  for (const auto& [record, handle] : FImageDefLinks) {
    if (handle != 0 && IndexedChild(definitions, handle)) continue;
    if (++dangling > MaxShown) continue;
    AddWarning(u"the " + record +
               (handle == 0 ? u" names no image definition (IMAGEDEF)"
                            : u" names the handle " + IntToHex(handle, 1) +
                                  u" as its image definition, which no IMAGEDEF of the file has") +
               u": it shows no picture, and no file written holds it");
  }
  if (dangling > MaxShown)
    AddWarning(IntToStr(static_cast<int64_t>(dangling - MaxShown)) +
               u" more IMAGE entities name image definitions the file does not hold: no file written holds them");
  FImageDefLinks.clear();
}

void TdxfReader::DropDanglingHatchLinks()
{
  // Every drawing entity stands in a block by now (the spaces' too), and the drawing's handles are indexed.
  TkvDXFGroup* blocks = FConverter->GetSection(csBlocks);
  if (!blocks) return;
  constexpr int MaxShown = 10;
  int hatches = 0;
  for (TkvDXFEntity* block : *blocks)
    for (int i = 0; i < block->GetCount(); ++i) {
      auto* hatch = EntityAs<TkvCADCurvePolygon>(block->GetEntity(i));
      if (!hatch) continue;
      std::vector<uint64_t> dropped;
      for (int p = 0; p < hatch->BoundaryDataCount(); ++p) {
        Tkv2DBoundaryList* path = hatch->GetBoundaryData(p);
        if (!path || path->SourceHandles().empty()) continue;
        std::vector<uint64_t> kept;
        for (const uint64_t handle : path->SourceHandles())
          (handle != 0 && FConverter->FindObjByHandle(handle) ? kept : dropped).push_back(handle);
        if (kept.size() != path->SourceHandles().size()) path->SetSourceHandles(std::move(kept));
      }
      if (dropped.empty() || ++hatches > MaxShown) continue;
      UnicodeString shown;
      for (const uint64_t handle : dropped) shown += (shown.empty() ? u"" : u", ") + IntToHex(handle, 1);
      const bool one = dropped.size() == 1;
      AddWarning(u"the HATCH " + IntToHex(hatch->GetHandle(), 1) + u" links its boundary to the handle" +
                 (one ? u" " : u"s ") + shown + u", which no entity of the drawing has: the link" +
                 (one ? u" was" : u"s were") + u" dropped (the hatch keeps its shape)");
    }
  if (hatches > MaxShown)
    AddWarning(IntToStr(hatches - MaxShown) +
               u" more HATCH entities link their boundaries to entities the drawing does not hold: the links were "
               u"dropped (the hatches keep their shapes)");
}

void TdxfReader::AddStandardTables()
{
  TkvDXFConverter* doc = FConverter;
  doc->GetOrCreateNamedItem(u"STANDARD", csStyles);
  for (const char16_t* name : {u"BYLAYER", u"BYBLOCK", u"CONTINUOUS"}) doc->GetOrCreateNamedItem(name, csLTypes);
  if (TkvDXFGroup* ltypes = doc->GetSection(csLTypes)) {
    SortGroupEntitiesByHandle(ltypes);
    MoveNamedChild(ltypes, u"BYBLOCK", 0);
    MoveNamedChild(ltypes, u"BYLAYER", 1);
    MoveNamedChild(ltypes, u"CONTINUOUS", 2);
  }
  doc->LayerByName(u"0");
  // The entries the header names that the file's tables lack are made, as its authoring program makes them on
  // loading: a writer that names them by handle (DWG) would otherwise name nothing.
  const TkvHeadVarStruct& header = doc->HeadVarStruct();
  if (!header.CLayer.empty()) doc->LayerByName(header.CLayer);
  for (const UnicodeString* style : {&header.TextStyle, &header.DimTextStyle})
    if (!style->empty()) doc->GetOrCreateNamedItem(*style, csStyles);
  if (TkvDXFGroup* layers = doc->GetSection(csLayers)) {
    SortGroupEntitiesByHandle(layers);
    MoveNamedChild(layers, u"0", 0);
  }
  doc->DimensionStyleByName(u"STANDARD");
  // The arrow blocks that dimension styles name through placeholders ("_CLOSEDFILLED" for an arrow a style does not
  // give), and those of the standard arrows the header names, are made by a scratch style of the table, which is
  // taken out and freed again.
  if (TkvDXFGroup* dimStyles = doc->GetSection(csDimStyles)) {
    const std::vector<UnicodeString> names = DimStyleLinkNames();
    TObjectPtr<TkvDXFEntity> scratch(new TkvDXFDimensionStyle());
    doc->DoCreate(scratch.get());
    scratch->SetConverter(doc);
    scratch->SetName(u"*DXFREADER_ARROWS");
    if (dimStyles->AddEntity(scratch.get()) >= 0) {
      auto* style = static_cast<TkvDXFDimensionStyle*>(scratch.get());
      struct TTakeOut {
        TkvDXFGroup* Table;
        TkvDXFEntity* Style;
        ~TTakeOut() { Table->RemoveEntity(Style); }
      } takeOut{dimStyles, style};
      const uint8_t* arrows = header.DimProps.Arrows.Blks;
      for (int kind = 0; kind <= 20; ++kind) {
        const UnicodeString name = UpperCase(ArrowBlockName(kind));
        const bool named = kind <= 18 && std::find(names.begin(), names.end(), name) != names.end();
        // Kind 0, the closed filled arrow, is no block of the header's; kind 19 is a user's block.
        const bool headers = kind != 0 && kind != 19 && std::find(arrows, arrows + 4, kind) != arrows + 4;
        if (named || headers) style->SetArrowByIndex(kind);
      }
    }
  }
  if (!GetActiveVPort())
    if (const TkvDXFGroup* vports = doc->GetSection(csVPorts))
      for (TkvDXFEntity* child : *vports)
        if (auto* vport = EntityAs<TkvDXFVport>(child); vport && SameText(vport->GetName(), u"*ACTIVE")) {
          SetActiveVPort(vport);
          break;
        }
  if (TkvDXFVport* active = GetActiveVPort()) doc->SetActiveVPort(active);
}

void TdxfReader::EnsureObjectsDictionary()
{
  TkvDXFConverter* doc = FConverter;
  TkvDXFGroup* objects = doc->GetSection(csObjects);
  if (!objects || objects->GetCount() > 0) return;
  const TStatusScope status(doc, stDefault);
  TObjectPtr<TkvDXFEntity> root = NewObject<TkvDXFDictionary>(doc, u"DICTIONARY");
  doc->AssignEntityHandle(root.get());
  if (objects->InsertEntity(0, root.get())) root.release();
}

void TdxfReader::BuildLayouts()
{
  TkvDXFConverter* doc = FConverter;
  const TStatusScope status(doc, stDefault);
  EnsureObjectsDictionary();
  TkvDXFGroup* objects = doc->GetSection(csObjects);
  if (!objects || objects->GetCount() == 0) return;
  TkvDXFEntity* entry = RootEntry(doc, objects->GetEntity(0), u"ACAD_LAYOUT");
  TkvDXFEntity* dictionary = entry ? EntryDictionary(doc, objects, entry) : nullptr;
  if (!dictionary) return;

  FPapers.Purge();
  if (dictionary->GetCount() == 0 && FPapers.Count() == 0)
    FPapers.Enter(EntityAs<TkvDXFBlock>(
        doc->NewNamedEntity(doc->GetSection(csBlocks), TkvDXFBlock::StaticClass(), u"*MODEL_SPACE")));
  // TILEMODE 0 shows the drawing in its paper space: a file that gives no paper space (a drawing of only a HEADER
  // section) gets one, whose layout is then current and stays.
  if (doc->HeadVarStruct().TileMode == 0 && FPapers.Count() == 1 && FPapers.IndexOfKind(1) < 0)
    FPapers.Enter(EntityAs<TkvDXFBlock>(
        doc->NewNamedEntity(doc->GetSection(csBlocks), TkvDXFBlock::StaticClass(), u"*PAPER_SPACE")));
  GiveRefusedLayoutsBlocks(objects);
  LinkLayoutsToBlocks(objects, dictionary);
  // The entries of the layout dictionary name the file's LAYOUTs first (an entry that names nothing names the LAYOUT
  // of its name), so that the model layout is found below whatever its entry named.
  std::vector<TkvDXFEntity*> dangling = KeepLayoutsNoEntryNames(objects, dictionary);
  // The file's model layout whose block record the read did not find (a damaged file) is the layout of the model
  // space's block, rather than an empty layout beside a second "Model" made for that block. So is one whose record
  // is an empty one of the model space's name that a later record of that name took over (the last record of a name
  // is the block's, so the model space's), which would otherwise stay a paper layout "Model" of that empty block.
  if (TkvDXFBlock* model = FPapers.Get(0); model && !model->GetLayout() && LayoutBlockIndex(model->GetName()) == 0) {
    TChildHandles byHandle(objects);
    for (int i = 0; i < dictionary->GetCount(); ++i) {
      const TkvDXFEntity* entry = dictionary->GetEntity(i);
      auto* layout = entry ? EntityAs<TkvDXFLayout>(byHandle.Last(entry->GetHandle())) : nullptr;
      if (!layout || !SameText(layout->GetName(), u"Model")) continue;
      const TkvDXFBlock* own = layout->GetPaperSpaceBlockIfAny();
      const bool superseded = own && own != model && own->GetCount() == 0 && LayoutBlockIndex(own->GetName()) == 0;
      if (own && !superseded) continue;
      if (superseded) {
        const TkvDXFBlockRecord* record = own->GetBlockRecord();
        const TkvDXFBlockRecord* modelRecord = model->GetBlockRecord();
        AddWarning(u"the block record " + IntToHex(record ? record->GetHandle() : 0, 1) + u" repeats the name '" +
                   EscapeForMessage(own->GetName(), 64) + u"' of the block record " +
                   IntToHex(modelRecord ? modelRecord->GetHandle() : 0, 1) +
                   u", which holds the model space: the LAYOUT 'Model' (" + IntToHex(layout->GetHandle(), 1) +
                   u") that names the first was given the model space, and the empty first left out");
      }
      layout->SetPaperSpaceBlock(model);
      break;
    }
  }

  std::unordered_set<UnicodeString> names;  // the layouts' upper-cased names, once a layout is made
  for (int i = 0; i < FPapers.Count(); ++i) {
    TkvDXFBlock* block = FPapers.Get(i);
    if (!block || block->GetLayout()) continue;
    // The block's record names a LAYOUT the file does not hold, which an entry of the layout dictionary names too:
    // the layout made is that one, under the entry's name and handle (as the DWG reader makes a layout it cannot
    // read), and it stays, empty or not.
    TkvDXFEntity* entry = nullptr;
    if (const TkvDXFBlockRecord* record = static_cast<const TkvDXFBlock*>(block)->GetBlockRecord())
      if (const auto named = FRecordLayouts.find(record->GetHandle()); named != FRecordLayouts.end())
        for (TkvDXFEntity*& candidate : dangling)
          if (candidate && candidate->GetHandle() == named->second) {
            entry = std::exchange(candidate, nullptr);
            break;
          }
    // The first layout keeps the name a new layout has; another takes "Layout" and its place, or the next number
    // no layout of the file has (names are unique among a drawing's layouts).
    TObjectPtr<TkvDXFEntity> layout(new TkvDXFLayout());
    doc->DoCreate(layout.get());
    if (entry) {
      layout->SetName(entry->GetName());
    } else if (i > 0) {
      if (names.empty())
        for (int k = 0; k < dictionary->GetCount(); ++k)
          if (const TkvDXFEntity* named = dictionary->GetEntity(k)) names.insert(UpperCase(named->GetName()));
      int number = i;
      while (names.contains(UpperCase(u"Layout" + IntToStr(number)))) ++number;
      layout->SetName(u"Layout" + IntToStr(number));
      names.insert(UpperCase(layout->GetName()));
    }
    if (entry) {
      layout->SetHandle(entry->GetHandle());
      AddWarning(u"the layout '" + EscapeForMessage(layout->GetName(), 64) + u"' was made for the block '" +
                 EscapeForMessage(block->GetName(), 64) + u"', whose LAYOUT with handle " +
                 IntToHex(entry->GetHandle(), 1) + u" the file does not hold");
    } else {
      doc->AssignEntityHandle(layout.get());
      if (layout->GetHandle() != 0) FMadeLayouts.push_back(layout->GetHandle());
    }
    auto* raw = static_cast<TkvDXFLayout*>(layout.get());
    if (!AddOrFree(objects, std::move(layout))) continue;
    raw->SetPaperSpaceBlock(block);
    if (entry) continue;  // the entry names it
    TObjectPtr<TkvDXFEntity> item = NewObject<TkvDXFOwneredItem>(doc, raw->GetName());
    item->SetHandle(raw->GetHandle());
    AddOrFree(dictionary, std::move(item));
  }

  if (auto* group = dynamic_cast<TkvDXFGroup*>(dictionary)) SortGroupEntitiesByHandle(group);
  if (const TkvDXFBlock* first = FPapers.Get(0); first && first->GetLayout()) {
    const TkvDXFLayout* layout = first->GetLayout();
    int index = dictionary->IndexOfHandle(layout->GetHandle());
    if (index < 0) index = dictionary->IndexOfName(layout->GetName());
    if (index > 0) MoveChild(dictionary, index, 0);
  }
  SyncLayoutOrder(dictionary);

  doc->SetDefaultLayoutIndex(-1);
  if (doc->HeadVarStruct().TileMode == 0) doc->SetDefaultLayoutIndex(FPapers.IndexOfKind(1));
}

void TdxfReader::GiveRefusedLayoutsBlocks(TkvDXFGroup* AObjects)
{
  TChildHandles byHandle(AObjects);
  for (const auto& [layoutHandle, recordHandle] : FRefusedLayouts) {
    auto* layout = EntityAs<TkvDXFLayout>(byHandle.Last(layoutHandle));
    const auto* record = EntityAs<TkvDXFBlockRecord>(BlockRecordByHandle(recordHandle));
    const TkvDXFBlock* named = record ? record->GetBlock() : nullptr;
    if (!layout || !named || layout->GetPaperSpaceBlockIfAny()) continue;
    // The paper block whose BLOCK_RECORD names the layout (340) is its own.
    TkvDXFBlock* preferred = nullptr;
    for (int i = 0; i < FPapers.Count() && !preferred; ++i)
      if (TkvDXFBlock* block = FPapers.Get(i); block && !block->GetLayout())
        if (const TkvDXFBlockRecord* own = block->GetBlockRecord())
          if (const auto it = FRecordLayouts.find(own->GetHandle());
              it != FRecordLayouts.end() && it->second == layoutHandle)
            preferred = block;
    if (TkvDXFBlock* given = GiveLayoutBlockOfItsOwn(*FConverter, *layout, *named, preferred)) FPapers.Enter(given);
  }
}

void TdxfReader::LinkLayoutsToBlocks(TkvDXFGroup* AObjects, TkvDXFEntity* ALayoutDictionary)
{
  // A LAYOUT whose owner handle names no block record, and a layout block without a layout: the two links the file
  // has besides tell which block is the layout's. The layout then shows its block's entities, which would otherwise
  // leave its space.
  TChildHandles byHandle(AObjects);
  const auto blockless = [&byHandle](uint64_t AHandle) {
    auto* layout = EntityAs<TkvDXFLayout>(byHandle.Last(AHandle));
    return layout && !layout->GetPaperSpaceBlockIfAny() ? layout : nullptr;
  };
  const auto label = [](const TkvDXFEntity* ALayout) {
    return u"the LAYOUT '" + EscapeForMessage(ALayout->GetName(), 64) + u"' (" + IntToHex(ALayout->GetHandle(), 1) + u")";
  };
  const auto ownerOf = [this](const TkvDXFEntity* ALayout) {
    const auto it = FLayoutOwners.find(ALayout->GetHandle());
    return it == FLayoutOwners.end() ? uint64_t{0} : it->second;
  };
  const auto ownerText = [&ownerOf](const TkvDXFEntity* ALayout) {
    const uint64_t owner = ownerOf(ALayout);
    return owner == 0 ? UnicodeString(u" names no block record")
                      : u" names the block record " + IntToHex(owner, 1) + u", which the file does not hold";
  };
  // The owner each BLOCK without a record names (the last), and the LAYOUTs by the record they name.
  std::unordered_map<const TkvDXFBlock*, uint64_t> blockOwners;
  for (const auto& [handle, holder] : FBlockOwners)
    if (const auto* block = EntityAs<TkvDXFBlock>(holder->GetItem())) blockOwners[block] = handle;
  std::unordered_multimap<uint64_t, uint64_t> layoutsByOwner;
  for (const auto& [layoutHandle, layoutOwner] : FLayoutOwners)
    if (layoutOwner != 0) layoutsByOwner.emplace(layoutOwner, layoutHandle);
  for (int i = 0; i < FPapers.Count(); ++i) {
    TkvDXFBlock* block = FPapers.Get(i);
    if (!block || block->GetLayout()) continue;
    const TkvDXFBlockRecord* record = static_cast<const TkvDXFBlock*>(block)->GetBlockRecord();
    // The block's record names its LAYOUT (340).
    if (const auto named = record ? FRecordLayouts.find(record->GetHandle()) : FRecordLayouts.end();
        named != FRecordLayouts.end())
      if (TkvDXFLayout* layout = blockless(named->second)) {
        layout->SetPaperSpaceBlock(block);
        AddWarning(label(layout) + ownerText(layout) + u": it was given the block '" +
                   EscapeForMessage(block->GetName(), 64) + u"', whose BLOCK_RECORD names it");
        continue;
      }
    // The BLOCK and a LAYOUT name one block record (their owner), which the file does not hold.
    const auto owner = blockOwners.find(block);
    if (owner == blockOwners.end()) continue;
    const auto [first, last] = layoutsByOwner.equal_range(owner->second);
    for (auto it = first; it != last; ++it)
      if (TkvDXFLayout* layout = blockless(it->second)) {
        layout->SetPaperSpaceBlock(block);
        AddWarning(label(layout) + u" and the BLOCK '" + EscapeForMessage(block->GetName(), 64) +
                   u"' name the block record " + IntToHex(owner->second, 1) +
                   u", which the file does not hold: the layout was given that block");
        break;
      }
  }
  // What stays unlinked on both sides (neither names the other, as a file whose LAYOUTs name block records it does
  // not hold, and whose records name no layout): the paper layouts without a block, in the order of the layout
  // dictionary, take the paper blocks without a layout, in the order of the spaces, when they are as many.
  std::vector<TkvDXFLayout*> layouts;
  std::unordered_set<const TkvDXFLayout*> listed;
  for (int i = 0; i < ALayoutDictionary->GetCount(); ++i)
    if (const TkvDXFEntity* entry = ALayoutDictionary->GetEntity(i))
      if (TkvDXFLayout* layout = blockless(entry->GetHandle()); layout && ownerOf(layout) != 0 &&
                                                                 !SameText(layout->GetName(), u"Model"))
        if (listed.insert(layout).second) layouts.push_back(layout);
  std::vector<TkvDXFBlock*> blocks;
  for (int i = 1; i < FPapers.Count(); ++i)
    if (TkvDXFBlock* block = FPapers.Get(i); block && !block->GetLayout() && LayoutBlockIndex(block->GetName()) > 0)
      blocks.push_back(block);
  if (layouts.empty() || layouts.size() != blocks.size()) return;
  for (size_t k = 0; k < layouts.size(); ++k) {
    layouts[k]->SetPaperSpaceBlock(blocks[k]);
    AddWarning(label(layouts[k]) + ownerText(layouts[k]) + u", and no block record names it: it was given the paper "
               u"block '" + EscapeForMessage(blocks[k]->GetName(), 64) + u"', which no layout has");
  }
}

std::vector<TkvDXFEntity*> TdxfReader::KeepLayoutsNoEntryNames(TkvDXFGroup* AObjects, TkvDXFEntity* ALayoutDictionary)
{
  // The entries of the layout dictionary that name no object of the file (a damaged handle), and the file's LAYOUTs
  // that no entry names: such a layout would go with the entities of its block. An entry of its name names it again;
  // a layout no entry of its name stands for joins the dictionary. Either way it stays, with its block.
  TChildHandles byHandle(AObjects);
  std::vector<TkvDXFEntity*> dangling;
  std::unordered_set<uint64_t> named;
  for (int i = 0; i < ALayoutDictionary->GetCount(); ++i)
    if (TkvDXFEntity* entry = ALayoutDictionary->GetEntity(i)) {
      named.insert(entry->GetHandle());
      if (!byHandle.Last(entry->GetHandle())) dangling.push_back(entry);
    }
  std::vector<TkvDXFLayout*> orphans;
  for (TkvDXFEntity* object : *AObjects)
    if (auto* layout = EntityAs<TkvDXFLayout>(object); layout && layout->GetHandle() != 0 &&
                                                      !named.contains(layout->GetHandle()))
      // A second LAYOUT of a block another layout has holds nothing of its own.
      if (const TkvDXFBlock* block = layout->GetPaperSpaceBlockIfAny(); !block || block->GetLayout() == layout)
        orphans.push_back(layout);
  // The entries that name nothing by name (upper-cased), the first of a name first.
  std::unordered_map<UnicodeString, std::vector<size_t>> byName;
  for (size_t k = dangling.size(); k-- > 0;) byName[UpperCase(dangling[k]->GetName())].push_back(k);
  for (TkvDXFLayout* layout : orphans) {
    const UnicodeString shown = u"the LAYOUT '" + EscapeForMessage(layout->GetName(), 64) + u"' (" +
                                IntToHex(layout->GetHandle(), 1) + u")";
    const auto same = byName.find(UpperCase(layout->GetName()));
    if (same != byName.end() && !same->second.empty()) {
      TkvDXFEntity* entry = std::exchange(dangling[same->second.back()], nullptr);
      same->second.pop_back();
      AddWarning(u"the entry '" + EscapeForMessage(entry->GetName(), 64) +
                 u"' of the layout dictionary names the handle " + IntToHex(entry->GetHandle(), 1) +
                 u", which no object of the file has: it was taken for " + shown + u", which no entry names");
      entry->SetHandle(layout->GetHandle());
      continue;
    }
    TObjectPtr<TkvDXFEntity> item = NewObject<TkvDXFOwneredItem>(FConverter, layout->GetName());
    item->SetHandle(layout->GetHandle());
    if (AddOrFree(ALayoutDictionary, std::move(item)))
      AddWarning(shown + u" is no entry of the layout dictionary: it was kept as one");
  }
  dangling.erase(std::remove(dangling.begin(), dangling.end(), nullptr), dangling.end());
  return dangling;
}

void TdxfReader::DropMadeEmptyLayouts()
{
  TkvDXFGroup* layouts = FConverter->GetSection(csLayouts);
  if (!layouts) return;
  const std::unordered_set<uint64_t> made(FMadeLayouts.begin(), FMadeLayouts.end());
  // A paper layout that TILEMODE 0 makes current stays, empty or not: the drawing is shown in it.
  const int current = FConverter->HeadVarStruct().TileMode == 0 ? FConverter->GetDefaultLayoutIndex() : -1;
  std::vector<UnicodeString> given;  // "block as layout", in layout order
  for (int i = layouts->GetCount() - 1; i >= 1; --i) {
    const auto* layout = EntityAs<TkvDXFLayout>(layouts->GetEntity(i));
    if (!layout || layout->GetHandle() == 0 || made.count(layout->GetHandle()) == 0) continue;
    if (layout->GetIsEmpty()) {
      if (i != current) FreeObject(layouts->DeleteEntity(i));
    } else if (const TkvDXFBlock* block = layout->GetPaperSpaceBlockIfAny()) {
      given.insert(given.begin(), block->GetName() + u" as " + layout->GetName());
    }
  }
  if (given.empty() || FConverter->HeadVarStruct().Version < acR2000) return;
  constexpr size_t named = 10;
  UnicodeString list;
  for (size_t k = 0; k < std::min(given.size(), named); ++k) list += (k == 0 ? u"" : u", ") + given[k];
  if (given.size() > named) list += u" and " + IntToStr(static_cast<int64_t>(given.size() - named)) + u" more";
  FRepairs.push_back(IntToStr(static_cast<int64_t>(given.size())) +
                     (given.size() == 1 ? u" paper-space block had no layout: it was given one (" :
                                          u" paper-space blocks had no layout: each was given one (") + list + u")");
}

void TdxfReader::SyncLayoutOrder(TkvDXFEntity* ALayoutDictionary)
{
  // Entry i takes the block at the last position whose layout has the entry's handle, else the entry's name (letter
  // case ignored). The positions of each handle and name are kept in sets that follow the exchanges.
  using TPositions = std::set<int>;
  std::unordered_map<uint64_t, TPositions> byHandle;
  std::map<UnicodeString, TPositions, TTextLess> byName;
  struct TKeys {
    TPositions* Handle = nullptr;
    TPositions* Name = nullptr;
  };
  // The sets of the layout at each position; none for a block without a layout.
  std::vector<TKeys> keys(static_cast<size_t>(FPapers.Count()));
  for (int k = 0; k < FPapers.Count(); ++k) {
    const TkvDXFBlock* block = FPapers.Get(k);
    const TkvDXFLayout* layout = block ? block->GetLayout() : nullptr;
    if (!layout) continue;
    TKeys& at = keys[static_cast<size_t>(k)];
    at.Handle = &byHandle[layout->GetHandle()];
    at.Name = &byName[layout->GetName()];
    at.Handle->insert(k);
    at.Name->insert(k);
  }
  const auto last = [](const auto& AIndex, const auto& AKey) {
    const auto it = AIndex.find(AKey);
    return it == AIndex.end() || it->second.empty() ? -1 : *it->second.rbegin();
  };
  for (int i = 0; i < ALayoutDictionary->GetCount(); ++i) {
    const TkvDXFEntity* entry = ALayoutDictionary->GetEntity(i);
    if (!entry) continue;
    int j = last(byHandle, entry->GetHandle());
    if (j < 0) j = last(byName, entry->GetName());
    if (j < 0 || i == j || std::max(i, j) >= FPapers.Count()) continue;
    // Both positions leave their sets before either is entered again: the two layouts may share a set.
    TKeys& first = keys[static_cast<size_t>(i)];
    TKeys& second = keys[static_cast<size_t>(j)];
    for (TPositions* set : {first.Handle, first.Name})
      if (set) set->erase(i);
    for (TPositions* set : {second.Handle, second.Name})
      if (set) set->erase(j);
    for (TPositions* set : {first.Handle, first.Name})
      if (set) set->insert(j);
    for (TPositions* set : {second.Handle, second.Name})
      if (set) set->insert(i);
    std::swap(first, second);
    FPapers.Exchange(i, j);
  }
}

void TdxfReader::ApplyCellFields()
{
  TkvDXFGroup* objects = FConverter->GetSection(csObjects);
  TkvDXFEntity* fields = objects ? objects->FindEntByName(u"FIELDLIST") : nullptr;
  for (const TCellField& pending : FCellFields) {
    auto* table = EntityAs<TkvDXFAcadTable>(pending.Table->GetItem());
    auto* field = fields ? EntityAs<TkvDXFField>(fields->FindEntByHandle(pending.Field)) : nullptr;
    if (!table || !field || pending.Col >= table->GetNumCols() || pending.Row >= table->GetNumRows()) continue;
    if (TkvAcadTableCell* cell = table->GetCell(pending.Col, pending.Row)) cell->SetField(field);
  }
  FCellFields.clear();
}

void TdxfReader::ApplyDimAssocs()
{
  if (FDimAssocs.empty()) return;
  // One index of every block's children and of the objects section, built once for all the records.
  std::unordered_map<uint64_t, TkvDXFEntity*> index;
  if (const TkvDXFGroup* blocks = FConverter->GetSection(csBlocks))
    for (TkvDXFEntity* block : *blocks)
      if (block)
        for (int i = 0; i < block->GetCount(); ++i)
          if (TkvDXFEntity* child = block->GetEntity(i); child && child->GetHandle() != 0)
            index.emplace(child->GetHandle(), child);
  if (const TkvDXFGroup* objects = FConverter->GetSection(csObjects))
    for (TkvDXFEntity* object : *objects)
      if (object && object->GetHandle() != 0) index.emplace(object->GetHandle(), object);
  const auto find = [&index](uint64_t AHandle) -> TkvDXFEntity* {
    const auto it = index.find(AHandle);
    return it == index.end() ? nullptr : it->second;
  };
  for (const auto& [dimension, object] : FDimAssocs)
    if (auto* dim = EntityAs<TkvDXFDimension>(find(dimension)))
      if (TkvDXFEntity* associated = find(object)) dim->SetAssociated(associated);
  FDimAssocs.clear();
}

void TdxfReader::BuildImageDictionary()
{
  TkvDXFConverter* doc = FConverter;
  const TStatusScope status(doc, stDefault);
  EnsureObjectsDictionary();
  TkvDXFGroup* objects = doc->GetSection(csObjects);
  if (!objects || objects->GetCount() == 0) return;
  if (TkvDXFEntity* entry = RootEntry(doc, objects->GetEntity(0), u"ACAD_IMAGE_DICT"))
    EntryDictionary(doc, objects, entry);
}

// ---------------------------------------------------------------------------------------------------------------
// The named-object dictionaries.

namespace {

struct TAdoption {
  const char16_t* Entry;
  bool HasSection;
  TConvSection Section;
  const char16_t* NewName;
};

constexpr TAdoption Adoptions[] = {
    {u"ACAD_LAYOUT", true, csLayouts, u"LAYOUTS"},
    {u"ACAD_IMAGE_DICT", true, csImageDefs, u"IMAGEDEFS"},
    {u"ACAD_MLINESTYLE", true, csMLineStyles, u"MLINESTYLES"},
    {u"ACAD_TABLESTYLE", true, csTableStyles, u"TABLESTYLES"},
    {u"ACAD_FIELDLIST", false, csObjects, u"FIELDLIST"},
    {u"ACAD_PLOTSETTINGS", false, csObjects, u"PLOTSETTINGS"},
    {u"AcDbVariableDictionary", false, csObjects, u"AcDbVariableDictionary"},
    {u"ACAD_COLOR", false, csObjects, u"COLORS"},
    {u"ACAD_GROUP", false, csObjects, u"GROUPS"},
};

class TNamedObjectsRebuild {
public:
  TNamedObjectsRebuild(TkvDXFGroup* AObjects, TkvDXFConverter* AConverter,
                       std::vector<std::pair<uint64_t, uint64_t>>* AXRecordsLeftOut)
      : FObjects(AObjects), FConverter(AConverter), FRoot(AObjects->GetEntity(0)), FXRecordsLeftOut(AXRecordsLeftOut)
  {
    FKeep.push_back(FRoot);
  }

  void Run()
  {
    NoteXDictionaryOwners();
    NameEntries();
    for (const TAdoption& adoption : Adoptions) Adopt(adoption);
    KeepXRecordTrees();
    TkvDXFEntity* sortEnts = SortEntsDictionary();
    TkvDXFEntity* fields = FConverter->FieldList();
    Keep(sortEnts);
    Keep(fields);
    Collect(sortEnts, [](const TkvDXFEntity* AObject) {
      return IsExactClass(AObject, TkvDXFSortEntsTable::StaticClass());
    });
    Collect(fields, [](const TkvDXFEntity* AObject) { return IsExactClass(AObject, TkvDXFField::StaticClass()); });
    Collect(FImageDefs, [](const TkvDXFEntity* AObject) {
      return IsExactClass(AObject, TkvDXFImageDef::StaticClass());
    });
    for (TkvDXFEntity* kept : FKeep) FObjects->RemoveEntity(kept);
    KeepRenamed(u"ACAD_IMAGE_VARS", u"RASTERVARIABLES");
    KeepRenamed(u"ACAD_WIPEOUT_VARS", u"WIPEOUTVARIABLES");
    // The XRECORDs that go with the rest: those of the section, and those of its dictionaries (a record read after
    // its dictionary stands in it), each with the dictionary.
    if (FXRecordsLeftOut)
      for (const TkvDXFEntity* object : *FObjects) {
        if (CachedCast<const TkvDXFXRecord>(object)) FXRecordsLeftOut->emplace_back(object->GetHandle(), 0);
        // (Its extension dictionary, if it has one, stands in the section too.)
        VisitXRecordTree(object, false, [&](const TkvDXFEntity* ARecord) {
          FXRecordsLeftOut->emplace_back(ARecord->GetHandle(), object->GetHandle());
          return true;
        });
      }
    // The variables outside the variable dictionary (those other applications keep in dictionaries of their own, one
    // no entry names) go with the rest: a loss the read counts.
    for (int i = 0; i < FObjects->GetCount(); ++i)
      if (const TkvDXFEntity* object = FObjects->GetEntity(i);
          CachedCast<const TkvDXFDictionaryVar>(object) && !IsKept(object))
        ++FVariablesLeftOut;
    FObjects->Clear(true);
    for (TkvDXFEntity* kept : FKeep)
      if (FObjects->IndexOfEntity(kept) < 0) FObjects->AddEntity(kept);
    FreeIfEmpty(sortEnts);
    FreeIfEmpty(fields);
    AttachXDictionaries();
  }

private:
  bool IsKept(const TkvDXFEntity* AObject) const
  {
    return std::find(FKeep.begin(), FKeep.end(), AObject) != FKeep.end();
  }

  void Keep(TkvDXFEntity* AObject)
  {
    if (AObject && !IsKept(AObject)) FKeep.push_back(AObject);
  }

  // Each entry of the root dictionary names the object of the objects section that has its handle.
  void NameEntries()
  {
    TChildHandles byHandle(FObjects);
    for (int i = 0; i < FRoot->GetCount(); ++i) {
      TkvDXFEntity* entry = FRoot->GetEntity(i);
      TkvDXFEntity* object = entry ? byHandle.Last(entry->GetHandle()) : nullptr;
      if (!object || object == FRoot || object == entry) continue;
      object->SetName(entry->GetName());
      // The entry keeps the extended data of the object it names: the writers write the standard dictionaries
      // themselves, with the data of the entry of their name.
      if (const TkvCADExtendedData* data = object->GetXData(); data && !entry->GetXData()) {
        TObjectPtr<TkvCADExtendedData> copy(new TkvCADExtendedData());
        copy->AssignData(data);
        entry->SetXData(std::move(copy));
      }
    }
  }

  void Adopt(const TAdoption& AAdoption)
  {
    const TkvDXFEntity* entry = FRoot->FindEntByName(AAdoption.Entry);
    auto* dictionary = entry ? EntityAs<TkvDXFDictionary>(ChildByHandle(FObjects, entry->GetHandle())) : nullptr;
    if (!dictionary || IsKept(dictionary)) return;
    // The document's own container of that section goes.
    if (AAdoption.HasSection)
      if (TkvDXFGroup* current = FConverter->GetSection(AAdoption.Section);
          current && current != dictionary && !IsKept(current)) {
        FObjects->RemoveEntity(current);
        FConverter->SetSection(AAdoption.Section, nullptr);
        FreeObject(current);
      }
    // Each placeholder entry is replaced, in place, by the object it names. The objects adopted leave the objects
    // section, and the placeholders that name none the dictionary, through empty places closed once at the end.
    {
      TChildHandles objects(FObjects);
      struct TPack {
        TChildHandles& Objects;
        TkvDXFGroup* Dictionary;
        ~TPack()
        {
          Objects.Pack();
          PackGroupEntities(Dictionary);
        }
      } pack{objects, dictionary};
      for (int i = 0; i < dictionary->GetCount(); ++i) {
        TkvDXFEntity* placeholder = dictionary->GetEntity(i);
        if (!IsExactClass(placeholder, TkvDXFOwneredItem::StaticClass())) continue;
        TkvDXFEntity* object = objects.Last(placeholder->GetHandle());
        if (object && object != dictionary && !IsKept(object)) {
          object->SetName(placeholder->GetName());
          objects.Vacate(object);
          dictionary->SetEntity(i, object);
          if (dictionary->GetEntity(i) == object) {
            FreeObject(placeholder);
            continue;
          }
          objects.Add(object);  // refused: back into the section, at its end
        }
        FreeObject(VacateGroupEntity(dictionary, i));
      }
    }
    if (FObjects->IndexOfEntity(dictionary) < 0) FObjects->AddEntity(dictionary);
    dictionary->SetName(AAdoption.NewName);
    Keep(dictionary);
    if (AAdoption.HasSection && AAdoption.Section == csImageDefs) FImageDefs = dictionary;
  }

  // The objects the document's entries give an extension dictionary, noted before the steps below move them (an
  // object that leaves a container loses its entry, and a dictionary that leaves OBJECTS its holders).
  void NoteXDictionaryOwners()
  {
    for (const auto& [handle, entry] : FConverter->GetEntityDictionary()->Items())
      if (TkvDXFEntity* held = entry->GetItem(); held && !IsLinkObject(held) && entry->GetEntity()) {
        FXDictionaryOwners.push_back({entry->GetEntity(), handle, held->GetHandle()});
        if (EntityAs<TkvDXFLayout>(entry->GetEntity()) && HoldsPlotSettings(held)) ++FLayoutPlotSettings;
      }
  }

  // Whether an extension dictionary holds plot settings among its entries (a layout's publish settings), which
  // stand in OBJECTS, named by the dictionary's entries, until the rebuild frees them with the rest.
  bool HoldsPlotSettings(const TkvDXFEntity* ADictionary) const
  {
    if (const TkvDXFEntity* found = ChildByHandle(FObjects, ADictionary->GetHandle())) ADictionary = found;
    for (int i = 0; i < ADictionary->GetCount(); ++i) {
      const TkvDXFEntity* entry = ADictionary->GetEntity(i);
      if (IsExactClass(entry, TkvDXFOwneredItem::StaticClass())) entry = ChildByHandle(FObjects, entry->GetHandle());
      if (CachedCast<const TkvDXFPlotSettings>(entry)) return true;
    }
    return false;
  }

  // The dictionaries of XRECORDs stay: the entries of the root that are XRECORDs or dictionaries with XRECORDs below
  // them, in place of their placeholders, and the extension dictionaries of the objects, which stay in OBJECTS. A
  // record read before its dictionary, and a dictionary before the one that holds it, is found by its entry's handle.
  void KeepXRecordTrees()
  {
    TChildHandles objects(FObjects);
    struct TPack {
      TChildHandles& Objects;
      ~TPack() { Objects.Pack(); }
    } pack{objects};
    for (int i = 0; i < FRoot->GetCount(); ++i) {
      TkvDXFEntity* placeholder = FRoot->GetEntity(i);
      if (!IsExactClass(placeholder, TkvDXFOwneredItem::StaticClass())) continue;
      TkvDXFEntity* object = objects.Last(placeholder->GetHandle());
      if (!IsTreeNode(object) || object == FRoot || IsKept(object)) continue;
      AdoptTree(objects, object);
      if (!IsXRecordTree(object)) continue;
      object->SetName(placeholder->GetName());
      objects.Vacate(object);
      FRoot->SetEntity(i, object);
      if (FRoot->GetEntity(i) == object)
        FreeObject(placeholder);
      else
        objects.Add(object);
    }
    for (const TXDictionaryOwner& owner : FXDictionaryOwners) {
      TkvDXFEntity* dictionary = objects.Last(owner.Dictionary);
      if (!IsPlainDictionary(dictionary) || dictionary == FRoot || IsKept(dictionary)) continue;
      AdoptTree(objects, dictionary);
      if (!IsXRecordTree(dictionary)) continue;
      Keep(dictionary);
      FXDictionaries[owner.Dictionary] = dictionary;
      // An entry that holds the dictionary lets go of it now, while OBJECTS owns it: the kept objects leave the
      // section for a moment below (AttachXDictionaries gives it back).
      if (TkvDictionaryItem* entry = FConverter->GetEntityDictionary()->Find(owner.Handle);
          entry && entry->GetItem() == dictionary)
        FConverter->DropEntityDictionaryEntry(entry->GetEntity(), owner.Handle);
    }
  }

  // Each object noted that is still in the document gets its extension dictionary when it was kept, and loses its
  // entry otherwise.
  void AttachXDictionaries()
  {
    for (const TXDictionaryOwner& owner : FXDictionaryOwners) {
      // The object noted may be gone: only the object found by its handle, at the address noted, is the same, or an
      // object the rebuild keeps (the image and wipeout variables, whose handle the root's entry for them holds too).
      TkvDXFEntity* object = FConverter->FindObjByHandle(owner.Handle);
      if (object != owner.Object) object = IsKept(owner.Object) ? owner.Object : nullptr;
      if (!object) continue;
      const auto kept = FXDictionaries.find(owner.Dictionary);
      if (kept != FXDictionaries.end() && FObjects->IndexOfEntity(kept->second) >= 0)
        object->SetDictionary(kept->second);
      else
        FConverter->DropEntityDictionaryEntry(object, owner.Handle);
    }
  }

  static bool IsTreeNode(const TkvDXFEntity* AObject)
  {
    return CachedCast<const TkvDXFXRecord>(AObject) || IsPlainDictionary(AObject);
  }

  // The placeholders of a dictionary, and of the dictionaries under it, replaced in place by the XRECORDs and
  // dictionaries they name, which leave the objects section. An entry that names a dictionary of the tree itself (a
  // damaged or hostile file) stays a placeholder: the tree never holds itself.
  void AdoptTree(TChildHandles& AObjects, TkvDXFEntity* ADictionary)
  {
    std::unordered_set<const TkvDXFEntity*> inTree{ADictionary};
    std::vector<TkvDXFEntity*> pending{ADictionary};
    while (!pending.empty()) {
      TkvDXFEntity* dictionary = pending.back();
      pending.pop_back();
      if (!EntityAs<TkvDXFDictionary>(dictionary)) continue;
      for (int i = 0; i < dictionary->GetCount(); ++i) {
        TkvDXFEntity* child = dictionary->GetEntity(i);
        if (IsExactClass(child, TkvDXFOwneredItem::StaticClass())) {
          TkvDXFEntity* object = AObjects.Last(child->GetHandle());
          if (!IsTreeNode(object) || inTree.count(object) || object == FRoot || IsKept(object)) continue;
          object->SetName(child->GetName());
          AObjects.Vacate(object);
          dictionary->SetEntity(i, object);
          if (dictionary->GetEntity(i) != object) {
            AObjects.Add(object);
            continue;
          }
          FreeObject(child);
          child = object;
        }
        if (EntityAs<TkvDXFDictionary>(child) && inTree.insert(child).second) pending.push_back(child);
      }
    }
  }

  TkvDXFEntity* SortEntsDictionary()
  {
    if (TkvDXFEntity* found = FObjects->FindEntByName(u"SORTENTS")) return found;
    const TStatusScope status(FConverter, stDefault);
    TObjectPtr<TkvDXFEntity> dictionary = NewObject<TkvDXFDictionary>(FConverter, u"SORTENTS");
    FConverter->AssignEntityHandle(dictionary.get());
    TkvDXFEntity* raw = dictionary.get();
    return AddOrFree(FObjects, std::move(dictionary)) ? raw : nullptr;
  }

  // The objects of the objects section that AWanted accepts move into ATarget, in their order. They leave through
  // empty places, closed once when all have left.
  template <class F>
  void Collect(TkvDXFEntity* ATarget, F AWanted)
  {
    if (!ATarget) return;
    std::vector<TkvDXFEntity*> found;
    {
      struct TPack {
        TkvDXFGroup* Objects;
        ~TPack() { PackGroupEntities(Objects); }
      } pack{FObjects};
      for (int i = FObjects->GetCount() - 1; i >= 0; --i) {
        TkvDXFEntity* object = FObjects->GetEntity(i);
        if (object != ATarget && !IsKept(object) && AWanted(object)) found.push_back(VacateGroupEntity(FObjects, i));
      }
    }
    for (auto it = found.rbegin(); it != found.rend(); ++it)
      if (ATarget->AddEntity(*it) < 0) FreeObject(*it);
  }

  void KeepRenamed(const UnicodeString& AName, const UnicodeString& ANewName)
  {
    TkvDXFEntity* object = FObjects->FindEntByName(AName);
    if (!object || IsKept(object)) return;
    FObjects->RemoveEntity(object);
    object->SetName(ANewName);
    Keep(object);
  }

  void FreeIfEmpty(TkvDXFEntity* AObject)
  {
    if (!AObject || AObject->GetCount() > 0) return;
    FObjects->RemoveEntity(AObject);
    FreeObject(AObject);
  }

  struct TXDictionaryOwner {
    TkvDXFEntity* Object;  // compared only: the object may be gone by the end
    uint64_t Handle;
    uint64_t Dictionary;
  };

  TkvDXFGroup* FObjects;
  TkvDXFConverter* FConverter;
  TkvDXFEntity* FRoot;
  std::vector<TkvDXFEntity*> FKeep;
  std::vector<TXDictionaryOwner> FXDictionaryOwners;
  // The extension dictionaries kept, by handle.
  std::map<uint64_t, TkvDXFEntity*> FXDictionaries;
  // The adopted "IMAGEDEFS" dictionary; nil when none was adopted.
  TkvDXFEntity* FImageDefs = nullptr;
  std::vector<std::pair<uint64_t, uint64_t>>* FXRecordsLeftOut;

public:
  // The layouts whose extension dictionary held plot settings (HoldsPlotSettings), which no writer writes.
  int FLayoutPlotSettings = 0;
  // The variables (DICTIONARYVAR) outside the variable dictionary, freed with the rest.
  int FVariablesLeftOut = 0;
};

}  // namespace

int RebuildNamedObjectsDictionary(TkvDXFGroup* AObjects, TkvDXFConverter* AConverter, int& AVariablesLeftOut,
                                  std::vector<std::pair<uint64_t, uint64_t>>* AXRecordsLeftOut)
{
  AVariablesLeftOut = 0;
  if (!AObjects || !AConverter || AObjects->GetCount() == 0) return 0;
  TNamedObjectsRebuild rebuild(AObjects, AConverter, AXRecordsLeftOut);
  rebuild.Run();
  AVariablesLeftOut = rebuild.FVariablesLeftOut;
  return rebuild.FLayoutPlotSettings;
}
