// What both writers share of the data of other applications: the extended data of a record (what the object's class
// writes and what the object was read with, each application once, within the size an object holds), the names of
// the applications the drawing's extended data uses, the dictionaries of XRECORDs the document holds (the user's
// entries of the named-object dictionary and the objects' extension dictionaries), and the objects the drawing keeps
// in dictionaries of OBJECTS (page setups, colour-book colours, groups).
#include <algorithm>
#include <unordered_set>

#include "document/DXFConv.h"
#include "document/DXFConvDictionaries.h"
#include "document/DXFConvEntityGroups.h"
#include "document/DXFConvPlotSettings.h"
#include "dxf/CADDirectExport.h"
#include "entities/DXFConvImageVars.h"
#include "foundation/kvFunctionText.h"

namespace {

// The bytes an item takes in an object's extended data, as R2000 files store it: the code byte, then the value (a
// text with its length and code page, a handle or a point by its size, the application's handle for its name).
size_t XDataItemSize(const TkvCADExtendedData& AData, int AIndex)
{
  switch (AData.GetDataCode(AIndex)) {
    case 1001: return 2;
    case 1000:
    case 1003: return 4 + AData.GetDataString(AIndex).size();
    case 1002: return 2;
    case 1004: {
      const uint8_t* block = AData.GetDataBinary(AIndex);
      return 2 + (block ? block[0] : 0);
    }
    case 1005: return 9;
    case 1010: case 1011: case 1012: case 1013: return 25;
    case 1040: case 1041: case 1042: return 9;
    case 1070: return 3;
    case 1071: return 5;
    default: return 1;
  }
}

struct TXDataBlock {
  const TkvCADExtendedData* Data;
  int From, To;
  UnicodeString Name;
};

std::vector<TXDataBlock> XDataBlocks(const TkvCADExtendedData& AData)
{
  std::vector<TXDataBlock> blocks;
  for (int i = 0; i < AData.DataCount();) {
    const int end = AData.XDataBlockEnd(i);
    blocks.push_back({&AData, i, end, AData.XDataBlockName(i)});
    i = end;
  }
  return blocks;
}

bool NameIn(const std::vector<UnicodeString>& ANames, const UnicodeString& AName)
{
  return std::any_of(ANames.begin(), ANames.end(), [&](const UnicodeString& A) { return SameText(A, AName); });
}

}  // namespace

bool TkvCADDirectExport::CollectExtData(const TkvDXFEntity* AObject, bool AClassData,
                                        const std::vector<UnicodeString>& ASkip, TkvCADExtendedData& AData)
{
  AData.Clear();
  if (!AObject) return false;
  TkvCADExtendedData own;
  if (AClassData) AObject->GetExtData(own);
  const TkvCADExtendedData* read = AObject->GetXData();
  if (own.DataCount() == 0 && !read) return false;
  const std::vector<TXDataBlock> ownBlocks = XDataBlocks(own);
  const std::vector<TXDataBlock> readBlocks = read ? XDataBlocks(*read) : std::vector<TXDataBlock>();
  // The class's blocks of applications the object was not read with come first; one of an application it was read
  // with takes the place of the read block.
  std::vector<const TXDataBlock*> order;
  std::vector<UnicodeString> readNames;
  for (const TXDataBlock& block : readBlocks) readNames.push_back(block.Name);
  for (const TXDataBlock& block : ownBlocks)
    if (!NameIn(readNames, block.Name)) order.push_back(&block);
  std::vector<UnicodeString> placed;
  for (const TXDataBlock& block : readBlocks) {
    if (NameIn(placed, block.Name)) continue;
    const auto own = std::find_if(ownBlocks.begin(), ownBlocks.end(),
                                  [&](const TXDataBlock& A) { return SameText(A.Name, block.Name); });
    if (own != ownBlocks.end()) {
      order.push_back(&*own);
      placed.push_back(block.Name);
    } else {
      order.push_back(&block);
    }
  }
  // An object holds at most 16383 bytes of extended data: a block that does not fit is left out whole.
  constexpr size_t Limit = 16383;
  size_t size = 0;
  for (const TXDataBlock* block : order) {
    if (NameIn(ASkip, block->Name)) continue;
    size_t blockSize = 4;
    for (int i = block->From; i < block->To; ++i) blockSize += XDataItemSize(*block->Data, i);
    if (size + blockSize > Limit) {
      AddWarning(WarningLabel(AObject) + u": the extended data of application " + block->Name +
                 u" was left out: an object holds at most 16383 bytes of extended data");
      continue;
    }
    size += blockSize;
    AData.AppendItems(*block->Data, block->From, block->To);
  }
  return AData.DataCount() > 0;
}

namespace {

// Whether the object holds application data a target without such groups loses. A block record's {BLKREFS is the
// authoring program's index of the block's inserts: a DWG holds it as the block header's insert handles, which the
// DWG writer writes from the inserts, and R12, which has no block records, keeps the inserts themselves.
bool HoldsAppDataBesidesBlockRefs(const TkvDXFEntity* AObject)
{
  const TkvCADExtendedData* data = AObject->GetAppData();
  if (!data) return false;
  for (int i = 0, count = data->DataCount(); i < count; ++i)
    if (data->GetDataCode(i) == 102 && !SameText(data->GetDataString(i), u"BLKREFS")) return true;
  return false;
}

}  // namespace

uint64_t TkvCADDirectExport::ScanDrawing()
{
  // One walk of every object for what the save needs to know of them all: a second walk of a drawing of many
  // entities costs as much as a good part of the save (each object is a miss of the processor's caches).
  FXDataApplications.clear();
  FAppDataHolders.clear();
  FImageReactorsGiven = false;
  FXDictionaryHolders.clear();
  uint64_t highest = 0;
  const TkvDXFConverter* document = GetConverter();
  if (!document || !document->GetMain()) return highest;
  std::unordered_set<const TkvDXFEntity*> seen;
  std::vector<const TkvDXFEntity*> stack{document->GetMain()};
  while (!stack.empty()) {
    const TkvDXFEntity* object = stack.back();
    stack.pop_back();
    if (!object) continue;
    // Only a container is marked seen: a leaf met twice adds nothing new (the highest handle and the list of
    // applications stay as they are), and the set then holds the containers, not every vertex of a long polyline.
    if (object->GetCount() > 0 && !seen.insert(object).second) continue;
    highest = std::max(highest, object->GetHandle());
    // The reactor of an image, which the writers write under the handle the file gave it.
    if (const auto* image = CachedCast<const TkvDXFImageEnt>(object); image && image->GetReactorHandle() != 0) {
      highest = std::max(highest, image->GetReactorHandle());
      FImageReactorsGiven = true;
    }
    if (const auto* block = CachedCast<const TkvDXFBlock>(object))
      if (const TkvDXFEntity* record = block->GetBlockRecord()) highest = std::max(highest, record->GetHandle());
    if (HoldsAppDataBesidesBlockRefs(object)) FAppDataHolders.insert(object);
    // Before R13 (no OBJECTS section) the extension dictionaries of the records are counted as left out.
    if (FVersion < acR13 && XDictionaryToWrite(object)) FXDictionaryHolders.push_back(object);
    if (const TkvCADExtendedData* data = object->GetXData())
      for (int i = 0; i < data->DataCount(); i = data->XDataBlockEnd(i)) {
        const UnicodeString name = TrimSpaces(data->XDataBlockName(i));
        if (!name.empty() && !NameIn(FXDataApplications, name)) FXDataApplications.push_back(name);
      }
    for (int i = object->GetCount() - 1; i >= 0; --i) stack.push_back(object->GetEntity(i));
  }
  // An application whose entry holds data of its own is registered, so that its entry goes out with the data.
  const TkvDXFGroup* tables = document->GetSection(csTables);
  if (const TkvDXFEntity* applications = tables ? tables->FindEntByName(u"APPID") : nullptr)
    for (int i = 0; i < applications->GetCount(); ++i)
      if (const TkvDXFEntity* entry = applications->GetEntity(i);
          entry && (entry->GetXData() || entry->GetAppData() || entry->GetDictionary())) {
        const UnicodeString name = TrimSpaces(entry->GetName());
        if (!name.empty() && !NameIn(FXDataApplications, name)) FXDataApplications.push_back(name);
      }
  return highest;
}

TkvDXFEntity* TkvCADDirectExport::AppIdEntry(const UnicodeString& AName) const
{
  const TkvDXFConverter* document = GetConverter();
  const TkvDXFGroup* tables = document && !AName.empty() ? document->GetSection(csTables) : nullptr;
  const TkvDXFEntity* applications = tables ? tables->FindEntByName(u"APPID") : nullptr;
  return applications ? applications->FindEntByName(AName) : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Dictionaries of XRECORDs.

TkvDXFEntity* TkvCADDirectExport::XDictionaryToWrite(const TkvDXFEntity* AObject) const
{
  TkvDXFEntity* dictionary = AObject ? AObject->GetDictionary() : nullptr;
  if (!dictionary && AObject && AObject->GetHandle() != 0 && !AObject->GetConverter())
    if (const TkvDXFConverter* document = GetConverter(); document && document->GetEntityDictionary())
      if (const TkvDictionaryItem* entry = document->GetEntityDictionary()->Find(AObject->GetHandle());
          entry && entry->GetEntity() == AObject)
        dictionary = entry->GetItem();
  // A dictionary that a dictionary holds as an entry (a DWG read records a nested dictionary so too) is written as
  // that entry.
  if (!dictionary || IsLinkObject(dictionary)) return nullptr;
  if (IsPlainDictionary(AObject) && AObject->IndexOfEntity(dictionary) >= 0) return nullptr;
  return IsXRecordTree(dictionary) ? dictionary : nullptr;
}

TkvDXFEntity* TkvCADDirectExport::NamedObjectDictionary() const
{
  const TkvDXFConverter* document = GetConverter();
  const TkvDXFGroup* objects = document ? document->GetSection(csObjects) : nullptr;
  TkvDXFEntity* root = objects && objects->GetCount() > 0 ? objects->GetEntity(0) : nullptr;
  return IsPlainDictionary(root) ? root : nullptr;
}

namespace {

// The standard entries of the named-object dictionary the writers make themselves, and where the model keeps the
// drawing's own of each: a section of the document, or a child of its OBJECTS section under the name the readers
// give it.
struct TStandardDictionary {
  const char16_t* Name;
  bool HasSection;
  TConvSection Section;
  const char16_t* Adopted;  // the name the readers give it in OBJECTS
};
constexpr TStandardDictionary StandardDictionaries[] = {
    {u"ACAD_LAYOUT", true, csLayouts, nullptr},          {u"ACAD_MLINESTYLE", true, csMLineStyles, nullptr},
    {u"ACAD_TABLESTYLE", true, csTableStyles, nullptr},  {u"ACAD_IMAGE_DICT", true, csImageDefs, nullptr},
    {u"ACAD_PLOTSETTINGS", false, csObjects, u"PLOTSETTINGS"},
    {u"AcDbVariableDictionary", false, csObjects, u"AcDbVariableDictionary"},
    {u"ACAD_MATERIAL", false, csObjects, u"MATERIALS"}, {u"ACAD_SCALELIST", false, csObjects, u"SCALELIST"},
    {u"ACAD_WIPEOUT_VARS", false, csObjects, u"WIPEOUTVARIABLES"},
    {u"ACAD_IMAGE_VARS", false, csObjects, u"RASTERVARIABLES"},
    {u"ACAD_COLOR", false, csObjects, u"COLORS"},        {u"ACAD_GROUP", false, csObjects, u"GROUPS"},
};

}  // namespace

std::vector<UnicodeString> TkvCADDirectExport::StandardDictionaryNames()
{
  std::vector<UnicodeString> names;
  for (const TStandardDictionary& standard : StandardDictionaries) names.emplace_back(standard.Name);
  return names;
}

std::vector<const TkvDXFEntity*> TkvCADDirectExport::StandardEntriesOf(const UnicodeString& AName) const
{
  std::vector<const TkvDXFEntity*> entries;
  const TkvDXFConverter* document = GetConverter();
  if (!document) return entries;
  for (const TStandardDictionary& standard : StandardDictionaries) {
    if (!SameText(standard.Name, AName)) continue;
    const TkvDXFGroup* objects = document->GetSection(csObjects);
    const TkvDXFEntity* own = standard.HasSection ? document->GetSection(standard.Section)
                              : objects           ? objects->FindEntByName(standard.Adopted)
                                                  : nullptr;
    if (own) entries.push_back(own);
  }
  const TkvDXFEntity* root = NamedObjectDictionary();
  if (const TkvDXFEntity* entry = root ? root->FindEntByName(AName) : nullptr;
      entry && std::find(entries.begin(), entries.end(), entry) == entries.end())
    entries.push_back(entry);
  return entries;
}

const TkvDXFEntity* TkvCADDirectExport::StandardEntryOf(const UnicodeString& AName) const
{
  const std::vector<const TkvDXFEntity*> entries = StandardEntriesOf(AName);
  for (const TkvDXFEntity* entry : entries)
    if (entry->GetXData()) return entry;
  return entries.empty() ? nullptr : entries.front();
}

std::vector<TkvDXFEntity*> TkvCADDirectExport::StandardXRecordEntries(const UnicodeString& AName) const
{
  std::vector<TkvDXFEntity*> trees;
  for (const TkvDXFEntity* entry : StandardEntriesOf(AName))
    for (TkvDXFEntity* tree : XRecordTreeEntries(entry))
      if (std::find(trees.begin(), trees.end(), tree) == trees.end()) trees.push_back(tree);
  return trees;
}

bool TkvCADDirectExport::StandardDictionaryHoldsData(const UnicodeString& AName) const
{
  for (const TkvDXFEntity* entry : StandardEntriesOf(AName))
    if (entry->GetXData() || XDictionaryToWrite(entry) || !XRecordTreeEntries(entry).empty()) return true;
  return false;
}

void TkvCADDirectExport::NoteStandardDictionary(const UnicodeString& AName, uint64_t AHandle)
{
  for (const TkvDXFEntity* own : StandardEntriesOf(AName))
    if (own->GetHandle() != 0) FStandardHandles.emplace(own->GetHandle(), AHandle);
}

uint64_t TkvCADDirectExport::StandardDictionaryHandle(uint64_t AHandle) const
{
  const auto it = FStandardHandles.find(AHandle);
  return it != FStandardHandles.end() ? it->second : 0;
}

bool TkvCADDirectExport::IsRoundTripMaterial(const TkvCADExtendedData& AData, int AIndex, int AEnd)
{
  return AIndex + 1 < AEnd && AData.GetDataCode(AIndex) == 1000 && AData.GetDataCode(AIndex + 1) == 1005 &&
         AData.GetDataType(AIndex) == edtString && SameText(AData.GetDataString(AIndex), u"RTMaterial");
}

void TkvCADDirectExport::WriteXRecordTrees(
    const std::function<uint64_t(const TkvDXFEntity* AObject, uint64_t AOwner)>& AWrite)
{
  // Dictionaries are nested as deep as the drawing has them: the records are written from a list of their own. A
  // record written may name an extension dictionary of its own: the list of trees grows while they are written.
  std::unordered_set<const TkvDXFEntity*> written;
  for (size_t i = 0; i < FXRecordTrees.size(); ++i) {
    std::vector<std::pair<const TkvDXFEntity*, uint64_t>> pending{FXRecordTrees[i]};
    while (!pending.empty()) {
      const auto [object, owner] = pending.back();
      pending.pop_back();
      if (!object || !written.insert(object).second) continue;
      const uint64_t handle = AWrite(object, owner);
      if (handle == 0) continue;
      const std::vector<TkvDXFEntity*> entries = XRecordTreeEntries(object);
      for (auto it = entries.rbegin(); it != entries.rend(); ++it) pending.emplace_back(*it, handle);
    }
  }
  FXRecordTrees.clear();
}

std::vector<TkvDXFEntity*> TkvCADDirectExport::NamedObjectXRecordEntries() const
{
  return XRecordTreeEntries(NamedObjectDictionary());
}

// ---------------------------------------------------------------------------------------------------------------
// Objects kept in dictionaries of OBJECTS.

TkvDXFEntity* TkvCADDirectExport::ObjectsEntry(const UnicodeString& AName) const
{
  const TkvDXFConverter* document = GetConverter();
  const TkvDXFEntity* objects = document ? document->GetSection(csObjects) : nullptr;
  return objects ? objects->FindEntByName(AName) : nullptr;
}

TkvDXFEntity* TkvCADDirectExport::VariablesObject(const UnicodeString& ADictionaryName) const
{
  if (SameText(ADictionaryName, u"ACAD_IMAGE_VARS"))
    return EntityAs<TkvCADRasterVariables>(ObjectsEntry(u"RASTERVARIABLES"));
  if (SameText(ADictionaryName, u"ACAD_WIPEOUT_VARS"))
    return EntityAs<TkvCADWipeoutVariables>(ObjectsEntry(u"WIPEOUTVARIABLES"));
  return nullptr;
}

std::vector<TkvDXFPlotSettings*> TkvCADDirectExport::PageSetups() const
{
  std::vector<TkvDXFPlotSettings*> setups;
  if (const TkvDXFEntity* dictionary = ObjectsEntry(u"PLOTSETTINGS"))
    for (int i = 0; i < dictionary->GetCount(); ++i)
      if (auto* setup = EntityAs<TkvDXFPlotSettings>(dictionary->GetEntity(i))) setups.push_back(setup);
  return setups;
}

std::vector<TkvDXFCustomColor*> TkvCADDirectExport::BookColors() const
{
  std::vector<TkvDXFCustomColor*> colors;
  if (const TkvDXFEntity* dictionary = ObjectsEntry(u"COLORS"))
    for (int i = 0; i < dictionary->GetCount(); ++i)
      if (auto* color = EntityAs<TkvDXFCustomColor>(dictionary->GetEntity(i));
          color && !color->GetName().empty())
        colors.push_back(color);
  return colors;
}

std::vector<TkvCADDirectExport::TGroupToWrite> TkvCADDirectExport::GroupsToWrite()
{
  std::vector<TGroupToWrite> groups;
  const TkvDXFEntity* dictionary = ObjectsEntry(u"GROUPS");
  for (int i = 0; dictionary && i < dictionary->GetCount(); ++i) {
    auto* group = EntityAs<TkvCADGroup>(dictionary->GetEntity(i));
    if (!group) continue;
    TGroupToWrite written{group, {}};
    const std::vector<TkvDXFEntity*> members = group->GetMembers();
    for (const TkvDXFEntity* member : members)
      if (const uint64_t handle = WrittenHandleOf(member)) written.Members.push_back(handle);
    if (const size_t lost = members.size() - written.Members.size())
      AddWarning(WarningLabel(group) + u" (\"" + group->GetName() + u"\"): " + IntToStr(static_cast<int64_t>(lost)) +
                 (lost == 1 ? u" member was" : u" members were") + u" not written and left out of the group");
    groups.push_back(std::move(written));
  }
  return groups;
}

const TkvCADDirectExport::TkvPlotStyleEntries& TkvCADDirectExport::PlotStyleEntries()
{
  if (FPlotStyles) return *FPlotStyles;
  TkvPlotStyleEntries& styles = FPlotStyles.emplace(TkvPlotStyleEntries{0, {}, 0});
  const TkvDXFConverter* document = GetConverter();
  std::vector<UnicodeString> names;
  int defaultIndex = -1;
  if (document) {
    names = document->GetPlotStyleNames();
    defaultIndex = document->GetDefaultPlotStyle();
  }
  // A dictionary holds each key once (readers find an entry by its key, whatever its case).
  const auto has = [&names](const UnicodeString& AName) {
    return std::any_of(names.begin(), names.end(), [&AName](const UnicodeString& A) { return SameText(A, AName); });
  };
  if (const TkvDXFGroup* layers = document ? document->GetSection(csLayers) : nullptr)
    for (int i = 0; i < layers->GetCount(); ++i)
      if (const auto* layer = EntityAs<TkvDXFLayer>(layers->GetEntity(i));
          layer && !layer->GetPlotStyleName().empty() && !has(layer->GetPlotStyleName()))
        names.push_back(layer->GetPlotStyleName());
  if (defaultIndex < 0) {
    const auto normal = std::find_if(names.begin(), names.end(),
                                     [](const UnicodeString& A) { return SameText(A, u"Normal"); });
    defaultIndex = normal != names.end() ? static_cast<int>(normal - names.begin()) : 0;
  }
  if (names.empty()) names.emplace_back(u"Normal");
  styles.Dictionary = NextHandle();
  std::unordered_set<UnicodeString> keys;
  for (size_t i = 0; i < names.size(); ++i) {
    if (!keys.insert(UpperCase(names[i])).second) {
      if (static_cast<int>(i) == defaultIndex) defaultIndex = -1;
      continue;
    }
    if (static_cast<int>(i) == defaultIndex) styles.Default = styles.Entries.size();
    styles.Entries.emplace_back(names[i], NextHandle());
  }
  return styles;
}

uint64_t TkvCADDirectExport::LayerPlotStyleHandle(const TkvDXFLayer* ALayer)
{
  const TkvPlotStyleEntries& styles = PlotStyleEntries();
  if (ALayer && !ALayer->GetPlotStyleName().empty())
    for (const auto& [name, handle] : styles.Entries)
      if (SameText(name, ALayer->GetPlotStyleName())) return handle;
  return styles.Entries[styles.Default].second;
}

void TkvCADDirectExport::NotePlotStyleLoss(const TkvDXFLayer* ALayer)
{
  if (ALayer && !ALayer->GetPlotStyleName().empty() && !SameText(ALayer->GetPlotStyleName(), u"Normal"))
    NoteLoss(elPlotStyle, ALayer);
}
