// TdwgReader: building the model from the object map, and the lookups the object readers share.
#include <algorithm>
#include <map>
#include <set>
#include <type_traits>
#include <vector>

#include "document/DXFConv.h"
#include "document/DXFConvLayouts.h"
#include "dwg-read/DWGDictionaries.h"
#include "dwg-read/DWGObject.h"
#include "dwg-read/DWGObjectTypes.h"
#include "dwg-read/DWGReader.h"
#include "dwg-read/DWGTables.h"
#include "entities/DXFConvDimStyles.h"
#include "entities/DXFConvImageVars.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvMLines.h"
#include "foundation/kvBitmap.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvTableStyles.h"
#include "text/DXFConvTextStyles.h"

void TdwgReader::ReadFile()
{
  try {
    ReadFileSections();
    if (!Preview()) BuildDrawing();
  } catch (Exception& error) {
    // Whatever a file shorter than its header states fails with, it says so.
    const UnicodeString reason = CutShortReason();
    if (!reason.empty()) error.SetMessage(error.Message() + u": " + reason);
    throw;
  }
  // A read that tolerated the missing end (a damaged page left out) says what it lost.
  const UnicodeString reason = CutShortReason();
  if (!reason.empty()) FLoadWarnings.push_back(reason + u": what lay beyond was not loaded");
}

UnicodeString TdwgReader::CutShortReason() const
{
  const int64_t size = FStream ? FStream->Size() - FStart : 0;
  if (FStatedEnd <= size) return {};
  return u"the file ends after " + IntToStr(size) + u" bytes, but its header places data up to byte " +
         IntToStr(FStatedEnd) + u"; the file is probably cut short";
}

// ---------------------------------------------------------------------------------------------------------------
// Lookups.

TkvDXFEntity* TdwgReader::ObjectOfClass(TClass AClass, uint64_t AHandle)
{
  if (AHandle == 0) return nullptr;
  TkvDXFEntity* object = FDataBase->ObjectByHandle(AHandle);
  // A lookup from the top level completes what it loaded (a loaded object stays where it is meanwhile).
  RunDeferredLoads();
  if (!object || !AClass) return object;
  return object->ClassType()->InheritsFrom(AClass) ? object : nullptr;
}

UnicodeString TdwgReader::NameOfObject(TClass AClass, uint64_t AHandle)
{
  const TkvDXFEntity* object = ObjectOfClass(AClass, AHandle);
  return object ? object->GetName() : UnicodeString();
}

int TdwgReader::ArrowKindOfBlockHandle(uint64_t AHandle)
{
  if (AHandle == 0) return 0;
  const TkvDXFEntity* record = ObjectOfClass(TkvDXFBlockRecord::StaticClass(), AHandle);
  if (!record) return 255;
  return ArrowKindByName(record->GetName(), 255);
}

TkvDXFEntity* TdwgReader::LineTypeByIndex(int AIndex)
{
  static const char16_t* const names[] = {u"BYBLOCK", u"BYLAYER", u"CONTINUOUS"};
  if (AIndex >= -2 && AIndex <= 0) {
    const uint64_t handle = AIndex == -2 ? FLTByBlock : AIndex == -1 ? FLTByLayer : FLTContinious;
    TkvDXFEntity* lineType = ObjectOfClass(TkvDXFLineType::StaticClass(), handle);
    // A damaged header may name another of the three (BYLAYER for BYBLOCK): the one of the name is taken.
    const auto standard = [&](const char16_t* AName) { return lineType && SameText(lineType->GetName(), AName); };
    if (!lineType || standard(names[AIndex + 2]) || !std::any_of(std::begin(names), std::end(names), standard))
      return lineType ? lineType : FConverter->LTypeByName(names[AIndex + 2]);
    if (!(FStandardLTypesWarned & 1 << (AIndex + 2))) {
      FStandardLTypesWarned |= uint8_t(1 << (AIndex + 2));
      FLoadWarnings.push_back(u"the header variables name the line type " + lineType->GetName() + u" (handle " +
                              IntToHex(handle, 1) + u") as " + names[AIndex + 2] + u": they are damaged, and the " +
                              u"line type " + names[AIndex + 2] + u" was taken instead");
    }
    return FConverter->LTypeByName(names[AIndex + 2]);
  }
  const TkvDXFGroup* table = FConverter->GetSection(csLTypes);
  if (!table || AIndex + 2 < 0 || AIndex + 2 >= table->GetCount()) return nullptr;
  return FConverter->GetLType(AIndex + 2);
}

TkvDXFDictionary* TdwgReader::GetDictionary(const UnicodeString& AName)
{
  TkvDXFEntity* objects = FConverter->GetSection(csObjects);
  if (!objects) return nullptr;
  if (auto* found = dynamic_cast<TkvDXFDictionary*>(objects->FindEntByName(AName))) return found;
  return dynamic_cast<TkvDXFDictionary*>(FConverter->NewNamedEntity(objects, TkvDXFDictionary::StaticClass(), AName));
}

// ---------------------------------------------------------------------------------------------------------------
// Building the model.

void TdwgReader::BuildDrawing()
{
  // An empty map is a damaged file, not an empty drawing (a preview-only read of a file without preview keeps the
  // document as it is).
  if (FObjMap.Count() < 0) {
    if (!GetLoadPreviewOnly())
      throw EdwgError(AsciiToUnicode(SdwgHeaderCorrupted) +
                      u": its object map (DWG section \"AcDb:Handles\") lists no objects");
    return;
  }
  ReportDWGReadProgress(0);
  TkvDXFConverter& document = *FConverter;
  StartGivingBack();

  document.Clear();
  if (!FThumbnail.empty()) document.SetThumbnail(std::move(FThumbnail));
  if (TkvDXFGroup* layouts = document.GetSection(csLayouts)) {
    if (TkvDXFEntity* owner = layouts->GetOwner()) owner->RemoveEntity(layouts);
    document.SetSection(csLayouts, nullptr);
    FreeObject(layouts);
  }
  document.FillMainSection();
  CheckControlHandles();
  CheckNamedObjectsHandle();
  TakeUnlistedClassesFromDictionaries();

  for (const uint64_t control : {FAppIDControl, FStyleControl, FLTypeControl, FLayerControl})
    if (!IsStopped()) ObjectOfClass(nullptr, control);
  OrderLayerTable(document);

  // The block control is read into the reader's own object, whose table is a view of BLOCKS.
  const int blockControl = FObjMap.IndexOfHandle(FBlockRecords->FHandle);
  if (FBlockRecords->FHandle != 0 && blockControl >= 0 && !FObjMap.GetObjectLoaded(blockControl) && !IsStopped()) {
    const TdwgMapElementList element = FObjMap.GetMapElement(blockControl);
    const bool read = FTables->ReadObjectAt(element.Location, *FBlockRecords, blockControl);
    if (read || (FBlockRecords->FLeftOut && FBlockRecords->StandInForLeftOut(*this))) {
      if (TkvDXFEntity* group = FBlockRecords->GetOwnerGroup(*this))
        if (group->IndexOfEntity(FBlockRecords->FEntity) < 0) FBlockRecords->AddToOwner(group);
      FBlockRecords->ApplyToModel(*this);
    }
    RunDeferredLoads();
  }

  if (!IsStopped()) ObjectOfClass(nullptr, FDimStyleControl);
  if (!IsStopped()) ObjectOfClass(nullptr, FNamedObjects);
  FDataBase->LoadChildren(*this);
  RunDeferredLoads();
  // The plot style names of the dictionary the named objects dictionary names, and the layers' names of them.
  const auto plotStyles = FPlotStyleDicts.find(FPlotStyleDict);
  if (plotStyles != FPlotStyleDicts.end() || !FLayerPlotStyles.empty()) {
    const std::pair<std::vector<std::pair<UnicodeString, uint64_t>>, uint64_t> none;
    const auto& [entries, defaultEntry] = plotStyles != FPlotStyleDicts.end() ? plotStyles->second : none;
    for (UnicodeString& warning : KeepPlotStyleNames(document, entries, defaultEntry, FLayerPlotStyles))
      FLoadWarnings.push_back(std::move(warning));
  }

  NameDamagedEntries();
  TakeNamedDictionary(u"ACAD_LAYOUT", document.GetSection(csLayouts), u"LAYOUTS");
  TakeNamedDictionary(u"ACAD_IMAGE_DICT", document.GetSection(csImageDefs), u"IMAGEDEFS");
  TakeNamedDictionary(u"ACAD_MLINESTYLE", document.GetSection(csMLineStyles), u"MLINESTYLES");
  TakeNamedDictionary(u"ACAD_TABLESTYLE", document.GetSection(csTableStyles), u"TABLESTYLES");
  TakeNamedDictionary(u"ACAD_PLOTSETTINGS", nullptr, u"PLOTSETTINGS");
  // The two variables entries name one object each, not a dictionary: a drawing without one gets none.
  TakeNamedDictionary(u"ACAD_IMAGE_VARS", nullptr, u"RASTERVARIABLES", TkvCADRasterVariables::StaticClass());
  TakeNamedDictionary(u"ACAD_WIPEOUT_VARS", nullptr, u"WIPEOUTVARIABLES", TkvCADWipeoutVariables::StaticClass());
  TakeNamedDictionary(u"AcDbVariableDictionary", nullptr, u"AcDbVariableDictionary");
  TakeNamedDictionary(u"ACAD_COLOR", nullptr, u"COLORS");
  TakeNamedDictionary(u"ACAD_GROUP", nullptr, u"GROUPS");
  TakeNamedDictionary(u"ACAD_SCALELIST", nullptr, u"SCALELIST");
  TakeNamedDictionary(u"ACAD_MATERIAL", nullptr, u"MATERIALS");
  // The named objects dictionary stands first in OBJECTS, as a DXF read leaves it: the writers find the drawing's
  // own entries there.
  if (TkvDXFGroup* objects = document.GetSection(csObjects))
    if (TkvDXFEntity* named = FNamedObjects != 0 ? objects->FindEntByHandle(FNamedObjects) : nullptr)
      for (int k = objects->IndexOfEntity(named); k > 0; --k) objects->ExchangeEntity(k, k - 1);

  BuildLayouts();
  NoteAttributeBlocks();

  TkvDXFVport* active = nullptr;
  if (const TkvDXFGroup* vports = document.GetSection(csVPorts)) {
    for (TkvDXFEntity* entry : *vports) {
      auto* vport = EntityAs<TkvDXFVport>(entry);
      if (!vport) continue;
      if (FActiveViewport == 0 ? SameText(vport->GetName(), u"*ACTIVE") : vport->GetHandle() == FActiveViewport) {
        active = vport;
        break;
      }
    }
  }
  if (!active) active = document.GetActiveVPort();
  document.SetActiveVPort(active);
  // A DWG's model layout may name no viewport (a null handle) where its program names the *ACTIVE entry in the DXF of
  // it: the model layout shows through that entry, so it names it.
  if (TkvDXFLayout* model = document.GetModelLayout(); model && active && active->GetHandle() != 0 &&
                                                       model->GetValues().LastViewport == 0)
    model->Values().LastViewport = active->GetHandle();

  ApplyHeaderHandles();

  if (!IsStopped()) {
    WarnOfUnlistedClasses();
    WarnOfMissingChildren();
    WarnOfUnplacedObjects();
    NoteKindsWithoutReader();
    WarnOfCRCFailures();
    WarnOfLeftOutObjects();
    WarnOfUnreachedObjects();
  }

  ReleaseSourceData();
  ResolveConverterLinks(&document);
  document.ApplyRoundTripRecords();
  KeepStandaloneAttributesAsTexts(document);
  LoadConverterEntities(&document);
  ReportDWGReadProgress(2);
}

void TdwgReader::NoteAttributeBlocks()
{
  const TkvDXFGroup* blocks = FConverter->GetSection(csBlocks);
  if (!blocks) return;
  for (TkvDXFEntity* entry : *blocks)
    if (auto* block = EntityAs<TkvDXFBlock>(entry)) block->UpdateAttribFlag();
}

UnicodeString TdwgReader::AppIdName(TdwgObject& AObject, uint64_t AHandle)
{
  if (AHandle == 0) return {};
  if (const auto found = FAppIdNames.find(AHandle); found != FAppIdNames.end()) return found->second;
  UnicodeString name;
  // Only an APPID record names an application: its model object is a plain table item, of no other record.
  TkvDXFEntity* record = AObject.ObjectByHandle(AHandle);
  if (record && IsExactClass(record, TkvDXFPenTableItem::StaticClass())) name = TrimSpaces(record->GetName());
  FAppIdNames.emplace(AHandle, name);
  return name;
}

void TdwgReader::NoteUnplacedObject(int AStoredType, const UnicodeString& AName)
{
  ++FUnplacedObjects[AStoredType];
  std::vector<UnicodeString>& names = FUnplacedNames[AStoredType];
  if (!AName.empty() && names.size() < size_t(DwgCRCFailuresNamed)) names.push_back(AName);
}

void TdwgReader::WarnOfUnplacedObjects()
{
  int total = 0;
  UnicodeString kinds;
  for (const auto& [type, count] : FUnplacedObjects) {
    total += count;
    kinds += (kinds.empty() ? u"" : u", ") + IntToStr(count) + u" " + ObjectKindName(type);
    // Named records (table entries) by their names: what named them (an entity's line type) loses them.
    const std::vector<UnicodeString>& names = FUnplacedNames[type];
    if (names.empty()) continue;
    kinds += u" (";
    for (size_t k = 0; k < names.size(); ++k)
      kinds += (k == 0 ? u"'" : u", '") + EscapeForMessage(names[k], 64) + u"'";
    if (size_t(count) > names.size()) kinds += u" and " + IntToStr(int64_t(count - int(names.size()))) + u" more";
    kinds += u")";
  }
  if (FXDataWithoutApplication > 0)
    FLoadWarnings.push_back(IntToStr(FXDataWithoutApplication) + u" blocks of extended data named no APPID record" +
                            u" and were left out");
  if (FXDataDamaged > 0)
    FLoadWarnings.push_back(IntToStr(FXDataDamaged) +
                            u" blocks of extended data could not be read and were left out");
  if (total == 0) return;
  FLoadWarnings.push_back((total == 1 ? UnicodeString(u"1 object") : IntToStr(total) + u" objects") +
                          u" of the file's object map could not be placed under an owner and " +
                          (total == 1 ? u"was" : u"were") + u" left out (" + kinds + u")");
}

namespace {

// "2 LAYOUT (5A, 7F); 1 VIEWPORT (5C)": per kind its count and the handles of its first objects (a kind of a number
// in AKind's words).
template <class TKind>
UnicodeString KindsAndHandles(const std::map<TKind, std::vector<uint64_t>>& AObjects,
                              UnicodeString (*AKind)(const TKind&) = nullptr)
{
  UnicodeString kinds;
  for (const auto& [kind, handles] : AObjects) {
    kinds += (kinds.empty() ? u"" : u"; ") + IntToStr(int64_t(handles.size())) + u" ";
    if constexpr (std::is_same_v<TKind, UnicodeString>)
      kinds += kind;
    else
      kinds += AKind(kind);
    kinds += u" (";
    for (size_t k = 0; k < handles.size() && k < size_t(DwgCRCFailuresNamed); ++k)
      kinds += (k == 0 ? u"" : u", ") + IntToHex(handles[k], 1);
    if (handles.size() > size_t(DwgCRCFailuresNamed))
      kinds += u" and " + IntToStr(int64_t(handles.size()) - DwgCRCFailuresNamed) + u" more";
    kinds += u")";
  }
  return kinds;
}

}  // namespace

void TdwgReader::WarnOfUnlistedClasses()
{
  int lost = 0;
  // The classes have no names the file gives: they are named by their numbers, their objects by their handles.
  std::map<int, std::vector<uint64_t>> byClass;
  VisitObjectsWithoutReader([&](int AIndex, const TdwgObjectFrame& AFrame) {
    if (AFrame.Type >= 500 && !ClassListed(AFrame.Type))
      ++lost, byClass[AFrame.Type].push_back(FObjMap.GetMapElement(AIndex).Handle);
  });
  const UnicodeString classes =
      KindsAndHandles<int>(byClass, [](const int& ANumber) { return u"of class " + IntToStr(ANumber); });
  const UnicodeString objects = lost == 1 ? u"1 object" : IntToStr(lost) + u" objects";
  const UnicodeString notLoaded =
      (lost == 1 ? u" was not loaded" : u" were not loaded") + (classes.empty() ? classes : u": " + classes);
  const UnicodeString section = u"DWG section \"AcDb:Classes\"";
  if (!FClassesRead && lost > 0)
    FLoadWarnings.push_back(section + u" is missing: " + objects + u" of its classes" + notLoaded);
  else if (!FClassesDamage.empty())
    FLoadWarnings.push_back(section + u" could not be read whole (" + FClassesDamage + u"): " + objects +
                            u" of its classes" + notLoaded);
  else if (lost > 0)
    FLoadWarnings.push_back(objects + u" of classes the " + section + u" does not list" + notLoaded);
}

void TdwgReader::WarnOfUnreachedObjects()
{
  TkvMapEntities* reach = FConverter->MapEntities();
  if (!reach || !(FSectionDamaged || FObjectMapDamaged || !FCRCFailures.empty())) return;
  // Kind -> the handles of its objects nothing reaches (the model objects are only compared: one may be freed).
  std::map<UnicodeString, std::vector<uint64_t>> unreached;
  int total = 0;
  for (int index = 0; index <= FObjMap.Count(); ++index) {
    const TdwgMapElementList element = FObjMap.GetMapElement(index);
    if (!element.Obj || reach->Reaches(static_cast<const TkvDXFEntity*>(element.Obj))) continue;
    UnicodeString kind = u"object";
    try {
      TdwgObjectFrame frame;
      ReadObjectFrame(element.Location, frame);
      kind = ObjectKindName(frame.Type);
    } catch (const Exception&) {
    }
    unreached[kind].push_back(element.Handle);
    ++total;
  }
  if (total == 0) return;
  FLoadWarnings.push_back(IntToStr(total) + (total == 1 ? u" object" : u" objects") +
                          u" of the damaged file that nothing in the drawing names any more " +
                          (total == 1 ? u"was" : u"were") + u" left out: " + KindsAndHandles(unreached));
}

void TdwgReader::NoteKindsWithoutReader()
{
  // Records whose type is no type of object (a number between the fixed types and the classes, or one the fixed
  // types leave unused): their records are damaged, or the map does not place them where they are. By type.
  std::map<int, int64_t> damaged;
  // Objects of classes a damaged classes section names (the name may be the damaged one): kind -> handles.
  std::map<UnicodeString, std::vector<uint64_t>> ofDamagedClasses;
  VisitObjectsWithoutReader([this, &damaged, &ofDamagedClasses](int AIndex, const TdwgObjectFrame& AFrame) {
    // Never read, its record is checked all the same: a damaged file says so whatever it damaged.
    CheckObjectCRC(AFrame, FObjMap.GetMapElement(AIndex).Handle);
    // Classes the classes section does not list are reported by WarnOfUnlistedClasses; a kind with a reader was
    // left out for its own data (a control the read refused says so itself).
    const int type = AFrame.Type;
    if ((type >= 500 && !ClassListed(type)) || DwgObjectTypeRow(FDataBase->ResolveObjectType(type)).Reader) return;
    if (type < DwgEntityClassId && DwgFixedTypeName(type).empty()) {
      ++damaged[type];
      return;
    }
    const TkvLeftOutPlace place = type == 40 || type == 41 || type == 43 ? lpEntity
                                  : type == 61 || type == 63           ? lpTableEntry
                                                                       : lpObject;
    const UnicodeString kind = ObjectKindName(type);
    const uint64_t handle = FObjMap.GetMapElement(AIndex).Handle;
    if (FClassesDamaged && type >= 500 && !FClassesTaken.count(type)) ofDamagedClasses[kind].push_back(handle);
    // A standard object of its kind (a visual style, a render preset ...), by the name its dictionary gives it.
    if (const auto entry = FEntryNames.find(handle);
        IsStandardObject(kind, entry != FEntryNames.end() ? entry->second : UnicodeString()))
      return;
    const bool graph = kind == u"ACAD_EVALUATION_GRAPH";
    FLeftOut.Note(kind, place, graph ? EvaluationGraphFamily(AFrame, handle) : lfOwnKind);
  });
  if (!ofDamagedClasses.empty())
    FLoadWarnings.push_back(u"the damaged DWG section \"AcDb:Classes\" gives the class of these objects, which were "
                            u"not converted: " + KindsAndHandles(ofDamagedClasses));
  if (damaged.empty()) return;
  // The types named, the lowest ten; a longer list says how many more there are.
  constexpr size_t typesNamed = 10;
  int64_t total = 0;
  UnicodeString types;
  size_t named = 0;
  for (const auto& [type, count] : damaged) {
    total += count;
    if (named++ < typesNamed) types += (types.empty() ? u"" : u", ") + IntToStr(type);
  }
  if (damaged.size() > typesNamed) types += u" and " + IntToStr(int64_t(damaged.size() - typesNamed)) + u" more";
  const bool one = total == 1;
  FLoadWarnings.push_back(IntToStr(total) + (one ? u" damaged object was" : u" damaged objects were") +
                          u" not converted: " + (one ? u"its record gives" : u"their records give") +
                          u" no valid object type (" + (damaged.size() == 1 ? u"type " : u"types ") + types + u")");
}

namespace {

// Reads no more of an object than its owner, the first handle of its handle stream: up to R2004 it starts where the
// object's data size in bits says (an RL after the extended data up to R14, after the type from R2000), from R2007
// it is a stream of its own. With AReactors, the reactors after it too (of an object, not an entity: its common data
// gives their count).
class TdwgOwnerProbe : public TdwgObject {
public:
  explicit TdwgOwnerProbe(bool AReactors = false) : FWithReactors(AReactors) {}
  void SetBitSize(int ABits) override { FBitSize = ABits; }
  void SetObjectBeginning(uint64_t APosition) override { FObjectBeginning = APosition; }
  void ReadData(TdwgBitStream& ACursor) override
  {
    const TkvDWGVersion version = FReader->FVersion;
    if (version <= acR14) FBitSize = static_cast<int>(ACursor.ReadRL());
    if (FWithReactors) {
      FReactorsCount = ACursor.ReadBL();
      if (version >= acR2004) FXDicHandlePresent = ACursor.ReadBit() == 0;
    }
    if (version <= acR2004)
      ACursor.SetPosition(FObjectBeginning + static_cast<uint64_t>(std::max(FBitSize, 0)));
    FOwner = ReadHandle();
    if (FWithReactors) ReadReactorsAndXDict();
  }

private:
  bool FWithReactors;
  int FBitSize = 0;
  uint64_t FObjectBeginning = 0;
};

}  // namespace

uint64_t TdwgReader::OwnerAt(int64_t ALocation, uint64_t AHandle)
{
  TdwgOwnerProbe probe;
  probe.FReader = this;
  probe.FHandle = AHandle;
  probe.FProbe = true;
  return FDataBase->ReadObjectAt(ALocation, probe, -1) ? probe.FOwner : 0;
}

std::pair<uint64_t, std::vector<uint64_t>> TdwgReader::OwnerAndReactorsOf(uint64_t AHandle)
{
  const int index = FObjMap.IndexOfHandle(AHandle);
  TdwgOwnerProbe probe(true);
  probe.FReader = this;
  probe.FHandle = AHandle;
  probe.FProbe = true;
  if (index < 0 || !FDataBase->ReadObjectAt(FObjMap.GetMapElement(index).Location, probe, -1)) return {};
  std::vector<uint64_t> reactors;
  for (int i = 0; i < probe.FReactors.Count(); ++i)
    reactors.push_back(static_cast<uint64_t>(probe.FReactors.GetItem(i)));
  return {probe.FOwner, std::move(reactors)};
}

void TdwgReader::TakeUnlistedClassesFromDictionaries()
{
  if (FClassesRead && FClassesDamage.empty() && !FClassesDamaged) return;
  std::set<int> unlisted;
  for (int i = 0; i <= FObjMap.Count(); ++i) {
    TdwgObjectFrame frame;
    try {
      ReadObjectFrame(FObjMap.GetMapElement(i).Location, frame);
    } catch (const Exception&) {
      continue;
    }
    if (frame.Type >= 500 && !ClassListed(frame.Type)) unlisted.insert(frame.Type);
  }
  if (unlisted.empty() || FNamedObjects == 0) return;
  // Class number -> the class its records' place gives; a number given two classes takes none.
  std::map<int, UnicodeString> taken;
  std::set<int> conflicting;
  const auto take = [&](uint64_t AHandle, const char16_t* AClass) {
    const int type = MapTypeOf(AHandle);
    if (!unlisted.count(type)) return;
    const auto [found, inserted] = taken.emplace(type, AClass);
    if (!inserted && found->second != AClass) conflicting.insert(type);
  };
  // The entries (name, handle) of a dictionary's record, read as a dictionary whatever its type.
  const auto entriesOf = [this](uint64_t AHandle) {
    std::vector<std::pair<UnicodeString, uint64_t>> entries;
    const int index = FObjMap.IndexOfHandle(AHandle);
    if (index < 0) return entries;
    TdwgDictionary probe;
    probe.FReader = this;
    probe.FHandle = AHandle;
    probe.FProbe = true;
    if (!FDataBase->ReadObjectAt(FObjMap.GetMapElement(index).Location, probe, -1) || !probe.FChildren)
      return entries;
    for (size_t i = 0; i < probe.FNames.size() && i < size_t(probe.FChildren->Count()); ++i)
      entries.emplace_back(probe.FNames[i], static_cast<uint64_t>(probe.FChildren->GetItem(static_cast<int>(i))));
    return entries;
  };
  // The named objects dictionary's entries: the object an entry names, and what the dictionary it names holds.
  struct TStandard {
    const char16_t* Entry;
    const char16_t* Itself;   // the class of the object the entry names, when a class
    const char16_t* Entries;  // the class of the objects of the dictionary it names
  };
  static constexpr TStandard standards[] = {
      {u"ACAD_IMAGE_DICT", nullptr, u"IMAGEDEF"},         {u"AcDbVariableDictionary", nullptr, u"DICTIONARYVAR"},
      {u"ACAD_TABLESTYLE", nullptr, u"TABLESTYLE"},       {u"ACAD_MLEADERSTYLE", nullptr, u"MLEADERSTYLE"},
      {u"ACAD_VISUALSTYLE", nullptr, u"VISUALSTYLE"},     {u"ACAD_MATERIAL", nullptr, u"MATERIAL"},
      {u"ACAD_SCALELIST", nullptr, u"SCALE"},             {u"ACAD_PLOTSETTINGS", nullptr, u"PLOTSETTINGS"},
      {u"ACAD_COLOR", nullptr, u"DBCOLOR"},               {u"ACAD_DETAILVIEWSTYLE", nullptr, u"ACDBDETAILVIEWSTYLE"},
      {u"ACAD_SECTIONVIEWSTYLE", nullptr, u"ACDBSECTIONVIEWSTYLE"},
      {u"ACAD_PLOTSTYLENAME", u"ACDBDICTIONARYWDFLT", u"ACDBPLACEHOLDER"},
      {u"ACAD_IMAGE_VARS", u"RASTERVARIABLES", nullptr},  {u"ACAD_WIPEOUT_VARS", u"WIPEOUTVARIABLES", nullptr},
  };
  // Each standard entry, image definition and reactor is read once, so that a hostile file costs no more than its
  // records.
  std::set<uint64_t> imageDefinitions, reactors;
  std::set<std::u16string_view> entriesRead;
  for (const auto& [name, handle] : entriesOf(FNamedObjects))
    for (const TStandard& standard : standards) {
      if (!SameText(name, standard.Entry) || !entriesRead.insert(standard.Entry).second) continue;
      if (standard.Itself) take(handle, standard.Itself);
      if (standard.Entries)
        for (const auto& entry : entriesOf(handle)) {
          take(entry.second, standard.Entries);
          if (standard.Entries == std::u16string_view(u"IMAGEDEF")) imageDefinitions.insert(entry.second);
        }
    }
  // An image definition's reactors are the reactor objects of the images that show it, each owned by its image.
  for (const uint64_t definition : imageDefinitions)
    for (const uint64_t reactor : OwnerAndReactorsOf(definition).second) {
      if (!reactors.insert(reactor).second || !unlisted.count(MapTypeOf(reactor))) continue;
      const uint64_t image = OwnerAndReactorsOf(reactor).first;
      if (image == 0 || !unlisted.count(MapTypeOf(image))) continue;
      take(reactor, u"IMAGEDEF_REACTOR");
      take(image, u"IMAGE");
    }
  UnicodeString listed;
  for (const auto& [number, name] : taken) {
    if (conflicting.count(number)) continue;
    ListClass(number, name, ClassTypeOfName(name.c_str()));
    FClassesTaken.insert(number);
    listed += (listed.empty() ? u"" : u", ") + IntToStr(number) + u" " + name;
  }
  if (!listed.empty())
    FLoadWarnings.push_back(u"the damaged DWG section \"AcDb:Classes\" lacks classes the records of the file use: "
                            u"the dictionaries and images that hold those records gave them (" + listed + u")");
}

void TdwgReader::CheckControlHandles()
{
  struct TControl {
    uint64_t& Handle;
    int Type;
    const char16_t* Table;
  };
  const TControl controls[] = {{FBlockRecords->FHandle, 48, u"BLOCK_RECORD"}, {FLayerControl, 50, u"LAYER"},
                               {FStyleControl, 52, u"STYLE"},                 {FLTypeControl, 56, u"LTYPE"},
                               {FAppIDControl, 66, u"APPID"},                 {FDimStyleControl, 68, u"DIMSTYLE"}};
  for (const TControl& control : controls) {
    if (control.Handle != 0 && MapTypeOf(control.Handle) == control.Type) continue;
    const std::vector<uint64_t> found = HandlesOfType(control.Type);
    if (found.size() != 1) continue;
    FLoadWarnings.push_back(u"the header variables name the object with handle " + IntToHex(control.Handle, 1) +
                            u" as the " + control.Table + u" table's control, which it is not: they are damaged, "
                            u"and the control with handle " + IntToHex(found[0], 1) + u" was taken instead");
    control.Handle = found[0];
  }
}

bool TdwgReader::IsDictionaryType(int AStoredType) const
{
  return AStoredType == DwgDictionaryType || ObjectKindName(AStoredType) == u"ACDBDICTIONARYWDFLT";
}

void TdwgReader::CheckNamedObjectsHandle()
{
  const auto ownerOf = [this](uint64_t AHandle) {
    const int index = FObjMap.IndexOfHandle(AHandle);
    return index < 0 ? 0 : OwnerAt(FObjMap.GetMapElement(index).Location, AHandle);
  };
  // The named objects dictionary is the root of the objects: a header that names none (a null handle), or, when it
  // fails its CRC check, names a dictionary that has an owner, is damaged as well.
  const int namedType = FNamedObjects == 0 ? -1 : MapTypeOf(FNamedObjects);
  if (IsDictionaryType(namedType) && !(FHeaderVariablesDamaged && ownerOf(FNamedObjects) != 0)) return;
  const int namedIndex = FObjMap.IndexOfHandle(FNamedObjects);
  // The owner of the standard dictionaries the header names, else the dictionary that has no owner.
  uint64_t found = 0;
  for (const uint64_t standard : {FMLStylesDict, FLayoutsDict}) {
    if (standard == 0 || MapTypeOf(standard) != DwgDictionaryType) continue;
    const uint64_t owner = ownerOf(standard);
    // The object the header names owns the standard dictionaries, yet its record gives another type: the type field
    // is damaged, and the record is read as the dictionary it is.
    if (namedIndex >= 0 && owner == FNamedObjects && !IsDictionaryType(namedType)) {
      FTakenTypes[FObjMap.GetMapElement(namedIndex).Location] = DwgDictionaryType;
      FLoadWarnings.push_back(u"the record of the named objects dictionary (handle " + IntToHex(FNamedObjects, 1) +
                              u") gives the object type " + IntToStr(namedType) +
                              u": it is damaged, and the record was read as a dictionary");
      return;
    }
    if (found == 0 && owner != 0 && MapTypeOf(owner) == DwgDictionaryType && ownerOf(owner) == 0) found = owner;
  }
  for (const uint64_t dictionary : found == 0 ? HandlesOfType(DwgDictionaryType) : std::vector<uint64_t>())
    if (ownerOf(dictionary) == 0) {
      found = dictionary;
      break;
    }
  if (found == 0) return;
  FLoadWarnings.push_back(u"the header variables name the object with handle " + IntToHex(FNamedObjects, 1) +
                          u" as the named objects dictionary, which it is not: they are damaged, and the dictionary "
                          u"with handle " + IntToHex(found, 1) + u", which owns the standard dictionaries, was taken "
                          u"instead");
  FNamedObjects = found;
}

TkvLeftOutFamily TdwgReader::EvaluationGraphFamily(const TdwgObjectFrame& AFrame, uint64_t AHandle)
{
  const uint64_t owner = OwnerAt(AFrame.Location, AHandle);
  if (owner == 0) return lfDynamicBlocks;
  const int ownerType = MapTypeOf(owner);
  if (ownerType < 0) return lfDynamicBlocks;
  const TkvLeftOutFamily family = LeftOutFamilyOf(ObjectKindName(ownerType));
  return family != lfOwnKind ? family : lfDynamicBlocks;
}

void TdwgReader::WarnOfLeftOutKinds()
{
  FLeftOut.NotePlaceholders(*FConverter);
  // Plot settings a layout keeps in its extension dictionary (its publish settings) stay there, where no writer
  // writes them: only XRECORDs of an extension dictionary are written.
  if (const TkvDXFGroup* layouts = FConverter->GetSection(csLayouts))
    for (const TkvDXFEntity* layout : *layouts) {
      const TkvDXFEntity* extension = layout ? layout->GetDictionary() : nullptr;
      for (int i = 0; extension && i < extension->GetCount(); ++i)
        if (CachedCast<const TkvDXFPlotSettings>(extension->GetEntity(i))) {
          FLeftOut.NoteValue(lvLayoutXDictPlotSettings);
          break;
        }
    }
  // A vertex holds no line weight of its own: its polyline's is drawn, and the writers give it to the vertices. A
  // vertex that gave another loses it.
  if (const TkvDXFGroup* blocks = FConverter->GetSection(csBlocks))
    for (const TkvDXFEntity* block : *blocks)
      for (int i = 0; block && i < block->GetCount(); ++i) {
        const auto* polyline = CachedCast<const TkvDXFPolyline>(block->GetEntity(i));
        if (!polyline || !IsExactClass(polyline, TkvDXFPolyline::StaticClass())) continue;
        for (int j = 0; j < polyline->VertexCount(); ++j) {
          const auto given = FVertexLineWeights.find(polyline->GetVertex(j));
          if (given != FVertexLineWeights.end() && given->second != polyline->GetLineWeight())
            FLeftOut.NoteValue(lvVertexLineWeight);
        }
      }
  for (const UnicodeString& warning : FLeftOut.Warnings()) FLoadWarnings.push_back(warning);
}

void TdwgReader::TakeNamedDictionary(const UnicodeString& AEntryName, TkvDXFGroup* AGroup,
                                     const UnicodeString& ANewName, TClass AObjectClass)
{
  if (AGroup) return;
  TkvDXFEntity* objects = FConverter->GetSection(csObjects);
  if (!objects) return;
  TObjectPtr<TkvDXFEntity> taken;
  // Leaving the named objects dictionary drops the entry's link to its extension dictionary: it is made again.
  TkvDXFEntity* extension = nullptr;
  if (objects->GetCount() == 0) {
    if (AObjectClass) return;
    taken.reset(new TkvDXFDictionary());
  } else {
    TkvDXFEntity* named = FNamedObjects != 0 ? objects->FindEntByHandle(FNamedObjects) : nullptr;
    if (!named) return;
    if (TkvDXFEntity* entry = named->FindEntByName(AEntryName)) {
      // An entry of another class than the one the name stands for stays where it is, under its entry name.
      if (AObjectClass && !entry->ClassType()->InheritsFrom(AObjectClass)) return;
      extension = entry->GetDictionary();
      named->RemoveEntity(entry);
      taken.reset(entry);
    } else {
      if (AObjectClass) return;
      taken.reset(new TkvDXFDictionary());
    }
  }
  FConverter->DoCreate(taken.get());
  taken->SetName(ANewName);
  TkvDXFEntity* added = taken.get();
  if (objects->AddEntity(added) < 0) return;
  taken.release();
  if (extension) added->SetDictionary(extension);
}

void TdwgReader::NameDamagedEntries()
{
  TkvDXFEntity* objects = FConverter->GetSection(csObjects);
  TkvDXFEntity* named = objects && FCRCFailures.contains(FNamedObjects) ? objects->FindEntByHandle(FNamedObjects)
                                                                          : nullptr;
  if (!named) return;
  struct TEntry {
    const char16_t* Name;
    TClass Class;
    const char16_t* Kind;
  };
  const TEntry entries[] = {{u"ACAD_LAYOUT", TkvDXFLayout::StaticClass(), u"LAYOUT"},
                            {u"ACAD_TABLESTYLE", TkvDXFAcadTableStyle::StaticClass(), u"TABLESTYLE"},
                            {u"ACAD_MLINESTYLE", TkvMLineStyle::StaticClass(), u"MLINESTYLE"},
                            {u"ACAD_IMAGE_DICT", TkvDXFImageDef::StaticClass(), u"IMAGEDEF"}};
  for (int i = 0; i < named->GetCount(); ++i) {
    TkvDXFEntity* dictionary = named->GetEntity(i);
    const TkvDXFEntity* first = dictionary && dictionary->GetCount() > 0 ? dictionary->GetEntity(0) : nullptr;
    if (!first) continue;
    for (const TEntry& entry : entries) {
      if (!first->ClassType()->InheritsFrom(entry.Class) || SameText(dictionary->GetName(), entry.Name) ||
          named->FindEntByName(entry.Name))
        continue;
      FLoadWarnings.push_back(u"the damaged named objects dictionary names the dictionary with handle " +
                              IntToHex(dictionary->GetHandle(), 1) + u" \"" +
                              EscapeForMessage(dictionary->GetName(), 64) + u"\", which holds the drawing's " +
                              entry.Kind + u" objects: it was read as " + entry.Name);
      dictionary->SetName(entry.Name);
    }
  }
}

void TdwgReader::BuildLayouts()
{
  TkvDXFConverter& document = *FConverter;
  TkvDXFGroup* layouts = document.GetSection(csLayouts);
  // A file whose named objects dictionary is missing has no layouts dictionary: the document gets an empty one.
  if (!layouts) {
    GetDictionary(u"LAYOUTS");
    layouts = document.GetSection(csLayouts);
    if (!layouts) return;
  }
  // The two space blocks belong to BLOCKS even when the file's block control did not name them.
  TkvDXFGroup* blocks = document.GetSection(csBlocks);
  for (TkvDXFBlock* space : {ModelBlock(), PaperBlock()})
    if (space && blocks && !space->GetOwner()) blocks->AddEntity(space);

  MakeLayoutsOfLeftOut(*layouts);
  // The LAYOUTs that named a block they may not take get blocks of their own: the paper block whose record names
  // the layout first.
  for (const auto& [layoutHandle, recordHandle] : FRefusedLayouts) {
    auto* layout = EntityAs<TkvDXFLayout>(ObjectOfClass(TkvDXFLayout::StaticClass(), layoutHandle));
    const auto* record = EntityAs<TkvDXFBlockRecord>(ObjectOfClass(TkvDXFBlockRecord::StaticClass(), recordHandle));
    const TkvDXFBlock* named = record ? record->GetBlock() : nullptr;
    if (!layout || !named || layout->GetPaperSpaceBlockIfAny()) continue;
    TkvDXFBlock* preferred = nullptr;
    for (int i = 0; blocks && i < blocks->GetCount() && !preferred; ++i)
      if (auto* block = EntityAs<TkvDXFBlock>(blocks->GetEntity(i)); block && block->GetBlockRecord())
        if (const auto it = FRecordLayouts.find(block->GetBlockRecord()->GetHandle());
            it != FRecordLayouts.end() && it->second == layoutHandle)
          preferred = block;
    GiveLayoutBlockOfItsOwn(document, *layout, *named, preferred);
  }

  TkvDXFLayout* model = ModelBlock() ? ModelBlock()->GetLayout() : nullptr;
  if (ModelBlock() && !model) {
    model = new TkvDXFLayout();
    if (document.AddLayout(model) < 0) {
      FreeObject(model);
      model = nullptr;
    } else {
      model->SetPaperSpaceBlock(ModelBlock());
    }
  }
  // The paper layout made here for a paper block the file gave none; dropped again when it stays empty.
  TkvDXFLayout* madePaper = nullptr;
  if (PaperBlock() && !PaperBlock()->GetLayout()) {
    auto* paper = new TkvDXFLayout();
    paper->SetName(u"Layout1");
    if (document.AddLayout(paper) < 0) {
      FreeObject(paper);
    } else {
      paper->SetPaperSpaceBlock(PaperBlock());
      madePaper = paper;
    }
  }
  // The model layout first, the others by handle.
  SortGroupEntitiesByHandle(layouts);
  if (model)
    StableSortGroupEntities(layouts, [model](const TkvDXFEntity* A, const TkvDXFEntity* B) { return A == model && B != model; });

  TkvDXFLayout* defaultLayout = document.HeadVarStruct().TileMode != 0 ? model : (PaperBlock() ? PaperBlock()->GetLayout() : nullptr);
  for (int i = layouts->GetCount() - 1; i >= 1; --i) {
    auto* layout = EntityAs<TkvDXFLayout>(layouts->GetEntity(i));
    // The file's own layouts stay, empty or not, with their blocks: the drawing has them. So does the layout made
    // for a paper space that TILEMODE 0 makes current.
    if (!layout || layout != madePaper || !layout->GetIsEmpty() || layout == defaultLayout) continue;
    TkvDXFBlock* block = i > 1 ? layout->GetPaperSpaceBlockIfAny() : nullptr;
    // The layout and its block may be objects of the map: their elements are cleared as they go.
    DropModelObject(-1, layouts->DeleteEntity(i));
    if (block) {
      if (TkvDXFEntity* owner = block->GetOwner()) owner->RemoveEntity(block);
      DropModelObject(-1, block);
    }
  }
  if (defaultLayout) {
    const int index = layouts->IndexOfEntity(defaultLayout);
    if (index >= 0) document.SetDefaultLayoutIndex(index);
  }
}

void TdwgReader::MakeLayoutsOfLeftOut(const TkvDXFGroup& ALayouts)
{
  TkvDXFConverter& document = *FConverter;
  const TkvDXFGroup* blocks = document.GetSection(csBlocks);
  if (!blocks || FLeftOutHandles.empty()) return;
  std::vector<std::pair<TkvDXFBlock*, uint64_t>> spaces;
  for (TkvDXFEntity* entry : *blocks) {
    auto* block = EntityAs<TkvDXFBlock>(entry);
    const TkvDXFEntity* record = block ? block->GetBlockRecord() : nullptr;
    if (!record || block->GetLayout() || block == ModelBlock()) continue;
    const auto named = FRecordLayouts.find(record->GetHandle());
    if (named == FRecordLayouts.end() || !IsLeftOut(named->second)) continue;
    // The paper space's own block first: it is the first paper layout.
    spaces.emplace(block == PaperBlock() ? spaces.begin() : spaces.end(), block, named->second);
  }
  // The names in use (any case), so that a file of many such spaces is named in one pass.
  std::set<UnicodeString> used;
  for (const TkvDXFEntity* layout : ALayouts)
    if (layout) used.insert(UpperCase(layout->GetName()));
  int made = 0, number = 1;
  for (const auto& [block, handle] : spaces) {
    // The name the layouts dictionary gives the LAYOUT, else the first "LayoutN" no layout bears.
    UnicodeString name;
    if (const auto entry = FEntryNames.find(handle); entry != FEntryNames.end()) name = TrimSpaces(entry->second);
    while (name.empty() || used.count(UpperCase(name))) name = u"Layout" + IntToStr(number++);
    auto* layout = new TkvDXFLayout();
    layout->SetName(name);
    if (document.AddLayout(layout) < 0) continue;
    used.insert(UpperCase(name));
    layout->SetPaperSpaceBlock(block);
    if (++made <= DwgLeftOutObjectsNamed)
      FLoadWarnings.push_back(u"the layout \"" + name + u"\" was made for the block \"" + block->GetName() +
                              u"\", whose LAYOUT with handle " + IntToHex(handle, 1) + u" could not be read");
  }
}

void TdwgReader::ApplyHeaderHandles()
{
  TkvHeadVarStruct& header = FConverter->HeadVarStructRef();
  // A null handle, or one that names no record of its kind (a record left out), leaves the header's default: layer
  // "0", line type BYLAYER, the styles STANDARD.
  const auto take = [this](UnicodeString& AName, TClass AClass, uint64_t AHandle) {
    if (UnicodeString name = NameOfObject(AClass, AHandle); !name.empty()) AName = std::move(name);
  };
  take(header.CLayer, TkvDXFLayer::StaticClass(), FHeaderHandles.CLayer);
  take(header.CELType, TkvDXFLineType::StaticClass(), FHeaderHandles.CELType);
  take(header.TextStyle, TkvDXFStyle::StaticClass(), FHeaderHandles.TextStyle);
  take(header.DimStyle, TkvDXFDimensionStyle::StaticClass(), FHeaderHandles.DimStyle);
  take(header.DimTextStyle, TkvDXFStyle::StaticClass(), FHeaderHandles.DimTxtSty);
  // The other variables that name an object: by its name; one whose handle names nothing the model holds is left out
  // with a warning (a null handle names nothing, and is kept as no name).
  TkvHeaderVariables& kept = FConverter->HeaderVariablesRef();
  std::vector<UnicodeString> unnamed;
  for (const TdwgHeaderHandles::TNamed& named : FHeaderHandles.Names) {
    TkvHeaderVariable* variable = kept.Find(named.Name);
    if (!variable || variable->Values.empty()) continue;
    const UnicodeString name = named.Class ? NameOfObject(named.Class, named.Handle) : UnicodeString();
    if (named.Handle != 0 && name.empty()) {
      kept.Remove(named.Name);
      unnamed.push_back(named.Name + u" (" + IntToHex(named.Handle, 1) + u")");
    } else {
      variable->Values.front().Text = name;
    }
  }
  if (!unnamed.empty()) {
    UnicodeString list;
    for (const UnicodeString& item : unnamed) list += (list.empty() ? u"" : u", ") + item;
    FLoadWarnings.push_back(u"the header variables " + list +
                            u" name objects by handles that name nothing the drawing holds: they were left out");
  }
  if (FVersion >= acR2000) {
    TkvArrows& arrows = header.DimProps.Arrows;
    const uint64_t handles[] = {FHeaderHandles.DimBlk, FHeaderHandles.DimBlk1, FHeaderHandles.DimBlk2,
                                FHeaderHandles.DimLdrBlk};
    for (int slot = 0; slot < 4; ++slot) {
      arrows.Blks[slot] = static_cast<uint8_t>(ArrowKindOfBlockHandle(handles[slot]));
      arrows.Names[slot] = arrows.Blks[slot] == kUserArrow
                                    ? NameOfObject(TkvDXFBlockRecord::StaticClass(), handles[slot])
                                    : UnicodeString();
    }
  }
  if (FArrows.empty()) return;
  // The standard block of each arrow kind a style names and no block of the drawing bears, made through a style in
  // the document for the moment.
  const TkvDXFEntity* blocks = FConverter->GetSection(csBlocks);
  auto* style = new TkvDXFDimensionStyle();
  if (FDummy->AddEntity(style) < 0) {
    FreeObject(style);
    return;
  }
  for (const UnicodeString& name : FArrows)
    if (!blocks || !blocks->FindEntByName(name)) style->SetArrowByIndex(ArrowKindByName(name, 255));
  FDummy->RemoveEntity(style);
  FreeObject(style);
}

void TdwgReader::ResolveLayoutViewports()
{
  FLayoutViewports.clear();
  for (const auto& [recordHandle, viewports] : FViewports) {
    const int recordIndex = FObjMap.IndexOfHandle(recordHandle);
    if (recordIndex < 0) continue;
    std::vector<TkvDXFViewport*> objects;
    for (const uint64_t handle : viewports) {
      const int index = FObjMap.IndexOfHandle(handle);
      if (index >= 0) objects.push_back(dynamic_cast<TkvDXFViewport*>(FObjMap.GetMapElement(index).Obj));
    }
    FLayoutViewports.emplace_back(dynamic_cast<TkvDXFBlockRecord*>(FObjMap.GetMapElement(recordIndex).Obj),
                                  std::move(objects));
  }
}

void TdwgReader::NumberLayoutViewports()
{
  if (FObjMap.Count() >= 0) ResolveLayoutViewports();
  const auto number = [](TkvDXFBlock& ABlock, const std::vector<TkvDXFViewport*>& AViewports) {
    int32_t order = -1;
    TkvDXFEntity* first = nullptr;
    for (TkvDXFViewport* viewport : AViewports) {
      if (!viewport) continue;
      ++order;
      viewport->SetOrdIndex(order);
      viewport->SetThisID(order + 1);
      if (!first) first = viewport;
    }
    ABlock.SetViewPortOrder(order, first);
  };
  std::set<const TkvDXFBlock*> numbered;
  for (const auto& [record, viewports] : FLayoutViewports) {
    TkvDXFBlock* block = record ? record->GetBlock() : nullptr;
    if (!block) continue;
    number(*block, viewports);
    numbered.insert(block);
  }
  // A layout without a list of its viewports (files before R2004 keep none): its viewports in the order its block
  // holds them, the first (its overall viewport) 1.
  TkvDXFConverter* document = FConverter;
  for (int i = 1; document && i < document->LayoutsCount(); ++i) {
    TkvDXFLayout* layout = document->GetLayout(i);
    TkvDXFBlock* block = layout ? layout->GetPaperSpaceBlockIfAny() : nullptr;
    if (!block || numbered.contains(block)) continue;
    std::vector<TkvDXFViewport*> viewports;
    for (int k = 0; k < block->GetCount(); ++k)
      if (auto* viewport = EntityAs<TkvDXFViewport>(block->GetEntity(k))) viewports.push_back(viewport);
    if (!viewports.empty()) number(*block, viewports);
  }
}
