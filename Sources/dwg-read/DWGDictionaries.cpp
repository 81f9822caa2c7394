// Dictionaries, xrecords, dictionary variables, colour-book colours and the walk over the whole object map.
#include "dwg-read/DWGDictionaries.h"

#include "document/DXFConv.h"
#include "document/DXFConvReadRepairs.h"
#include "foundation/kvFunctionText.h"

namespace {

// The standard dictionaries of the named objects dictionary: entry name, the reader's field, the name the
// dictionary gets.
struct TdwgStandardDictionary {
  const char16_t* Name;
  uint64_t TdwgReader::*Field;
};

constexpr TdwgStandardDictionary StandardDictionaries[] = {
    {u"ACAD_LAYOUT", &TdwgReader::FLayoutsDict},          {u"ACAD_MLINESTYLE", &TdwgReader::FMLStylesDict},
    {u"ACAD_IMAGE_DICT", &TdwgReader::FImageDefDict},     {u"AcDbVariableDictionary", &TdwgReader::FVariableDict},
    {u"ACAD_COLOR", &TdwgReader::FColors},                {u"ACAD_MATERIAL", &TdwgReader::FMaterialDict},
    {u"ACAD_PLOTSTYLENAME", &TdwgReader::FPlotStyleDict},
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Dictionaries.

void TdwgDictionary::ReadData(TdwgBitStream& ACursor)
{
  const TkvDWGVersion version = FReader->FVersion;
  ReadObjectCommon(ACursor);
  FSubEnts = ACursor.ReadBL();
  // R14 keeps the hard-owner flag alone (as R2000 does after its cloning flag); R13 keeps neither.
  auto* dictionary = CachedCast<TkvDXFDictionary>(FEntity);
  if (version == acR14) {
    const bool hardOwner = ACursor.ReadRC() != 0;
    if (dictionary) dictionary->SetHardOwner(hardOwner);
  }
  if (version >= acR2000) {
    const int32_t cloning = ACursor.ReadBS();
    const bool hardOwner = ACursor.ReadRC() != 0;
    // A cloning flag of 256 is followed by one more byte.
    if (cloning == 256) ACursor.Skip(8);
    if (dictionary) {
      dictionary->SetHardOwner(hardOwner);
      if (cloning >= 0 && cloning <= 5)
        dictionary->SetCloning(static_cast<int16_t>(cloning));
      else if (cloning != 256)
        FReader->FConverter->ReadRepairs().Note(rrCloningFlag, dictionary, IntToStr(cloning), u"1");
    }
  }
  if (FSubEnts < 0) FSubEnts = 0;
  // A name takes at least two bits (an empty TV); each entry has one.
  if (FSubEnts > 0) {
    TdwgBitStream* names = FStringReader ? FStringReader->Cursor() : &ACursor;
    if (!names) RaiseDwgUnexpectedEnd();
    names->RequireCount(FSubEnts, 2);
    FNames.reserve(static_cast<size_t>(FSubEnts));
    for (int i = 0; i < FSubEnts; ++i) FNames.push_back(ReadText());
  }
  ReadOwnerHandles(ACursor);
  ReadChildHandles(ACursor, 0);
}

void TdwgDictionary::ReadChildHandles(TdwgBitStream&, int)
{
  if (FSubEnts > 0) {
    if (!FPHnds) RaiseDwgUnexpectedEnd();
    FPHnds->RequireCount(FSubEnts, 8);
    NewChildren();
    FChildren->SetCapacity(FSubEnts);
    for (int i = 0; i < FSubEnts; ++i) FChildren->Add(static_cast<int64_t>(ReadHandle()));
    FFirstChildHandle = static_cast<uint64_t>(FChildren->GetItem(0));
  }
  TdwgReader& reader = *FReader;
  for (size_t i = 0; FChildren && i < FNames.size() && i < static_cast<size_t>(FChildren->Count()); ++i) {
    const uint64_t entry = static_cast<uint64_t>(FChildren->GetItem(static_cast<int>(i)));
    reader.FEntryNames.try_emplace(entry, FNames[i]);
    reader.FDictionaryEntries.emplace(FHandle, entry);
  }
  // The standard dictionaries are the named objects dictionary's entries. The header variables name some of them
  // as well: a handle they give that names no dictionary, or, where they fail their CRC check, another one than the
  // entry, is damaged, and the entry is taken.
  if (FHandle != 0 && FHandle == reader.FNamedObjects && FChildren) {
    for (const TdwgStandardDictionary& d : StandardDictionaries) {
      uint64_t& given = reader.*d.Field;
      for (size_t i = 0; i < FNames.size() && i < static_cast<size_t>(FChildren->Count()); ++i) {
        if (!SameText(FNames[i], d.Name)) continue;
        const uint64_t entry = static_cast<uint64_t>(FChildren->GetItem(static_cast<int>(i)));
        if (given == entry || entry == 0) break;
        if (given != 0) {
          if ((!reader.FHeaderVariablesDamaged && reader.IsDictionaryType(reader.MapTypeOf(given))) ||
              !reader.IsDictionaryType(reader.MapTypeOf(entry)))
            break;
          reader.FLoadWarnings.push_back(u"the header variables name the object with handle " + IntToHex(given, 1) +
                                         u" as the dictionary " + d.Name + u", where the named objects dictionary "
                                         u"names the one with handle " + IntToHex(entry, 1) + u": they are damaged, "
                                         u"and that one was taken instead");
        }
        given = entry;
        break;
      }
    }
  }
  NameDictionary();
}

void TdwgPlotStyleDictionary::ReadChildHandles(TdwgBitStream& ACursor, int AFlags)
{
  TdwgDictionary::ReadChildHandles(ACursor, AFlags);
  const uint64_t defaultEntry = ReadHandle();
  TdwgReader& reader = *FReader;
  reader.FPlotStyleDicts[FHandle] = {{}, defaultEntry};
  auto& entries = reader.FPlotStyleDicts[FHandle].first;
  for (size_t i = 0; FChildren && i < FNames.size() && i < static_cast<size_t>(FChildren->Count()); ++i)
    entries.emplace_back(FNames[i], static_cast<uint64_t>(FChildren->GetItem(static_cast<int>(i))));
}

UnicodeString TdwgDictionary::ChildName(int AIndex) const
{
  return AIndex >= 0 && AIndex < static_cast<int>(FNames.size()) ? FNames[static_cast<size_t>(AIndex)] : UnicodeString();
}

void TdwgDictionary::NameDictionary()
{
  if (!FEntity) return;
  const TdwgReader& reader = *FReader;
  for (const TdwgStandardDictionary& d : StandardDictionaries)
    if (FHandle != 0 && FHandle == reader.*d.Field) {
      FEntity->SetName(d.Name);
      return;
    }
  if (FEntity->GetName().empty()) FEntity->SetName(u"DICTIONARY");
}

void TdwgDictionary::CreateObjectReader(int AType, std::unique_ptr<TdwgObject>& AObject, uint64_t AHandle)
{
  TdwgObject::CreateObjectReader(AType, AObject, AHandle);
  // Only the entry this dictionary is loading now takes the entry's name (an owner loaded on demand meanwhile
  // does not).
  if (!AObject || !AObject->FEntity || FChildIndex < 0 || FChildIndex >= GetChildCount()) return;
  if (GetChildHandle(FChildIndex) != AHandle || FChildIndex >= static_cast<int>(FNames.size())) return;
  AObject->FEntity->SetName(FNames[static_cast<size_t>(FChildIndex)]);
}

void TdwgDictionary::ApplyToModel(TdwgReader& AReader)
{
  TdwgObject::ApplyToModel(AReader);
  if (FEntity && FChildren && !(FHandle != 0 && FHandle == AReader.FLayoutsDict)) {
    for (int i = 0; i < FChildren->Count() && i < static_cast<int>(FNames.size()); ++i) {
      const uint64_t handle = static_cast<uint64_t>(FChildren->GetItem(i));
      if (handle == 0) continue;
      const int index = FEntity->IndexOfHandle(handle);
      if (index >= 0)
        if (TkvDXFEntity* child = FEntity->GetEntity(index)) child->SetName(FNames[static_cast<size_t>(i)]);
    }
  }
  NameDictionary();
}

TkvDXFEntity* TdwgDictionary::GetOwnerGroup(TdwgReader& AReader)
{
  TkvDXFEntity* objects = AReader.FConverter->GetSection(csObjects);
  TkvDXFEntity* owner = FOwnerObject;
  if (!owner) {
    if (FReactors.Count() > 0)
      if (TkvDXFEntity* reactor = ObjectByHandle(static_cast<uint64_t>(FReactors[0]))) return reactor;
    return objects;
  }
  // A dictionary its owner does not list as an entry is the owner's extension dictionary, also when the owner is a
  // dictionary (R13 and R14 files give the named objects dictionary and the standard dictionaries one each): the
  // owner refers to it, and the dictionary itself belongs to OBJECTS.
  if (!AReader.FDictionaryEntries.count({FOwner, FHandle})) {
    if (FEntity && objects) FEntity->AssignOwner(objects);
    owner->SetDictionary(FEntity);
    return objects;
  }
  // An entry of the layouts dictionary, which holds only layouts, goes to OBJECTS.
  return FOwner == AReader.FLayoutsDict ? objects : owner;
}

int TdwgDictionary::AddToOwner(TkvDXFEntity* AGroup)
{
  if (!dynamic_cast<TkvDXFTable*>(AGroup)) AGroup = FReader->FConverter->GetSection(csObjects);
  if (!AGroup) return -1;
  return TdwgObject::AddToOwner(AGroup);
}

// ---------------------------------------------------------------------------------------------------------------
// Objects kept in OBJECTS when their owner cannot hold them.

TkvDXFEntity* TdwgLooseObject::GetOwnerGroup(TdwgReader& AReader)
{
  return FOwnerObject ? FOwnerObject : AReader.FConverter->GetSection(csObjects);
}

int TdwgLooseObject::AddToOwner(TkvDXFEntity* AGroup)
{
  const int index = TdwgObject::AddToOwner(AGroup);
  TkvDXFEntity* objects = FReader->FConverter->GetSection(csObjects);
  if (index >= 0 || !objects || AGroup == objects) return index;
  return TdwgObject::AddToOwner(objects);
}

// ---------------------------------------------------------------------------------------------------------------
// Xrecords.

namespace {

bool CodeIn(int ACode, int AFirst, int ALast) { return ACode >= AFirst && ACode <= ALast; }

// The result code of a text (an application's own value kinds, which some applications store in xrecords as they
// are): a text like those of codes 1 to 9.
constexpr int DwgXRecordTextResult = 5005;

}  // namespace

void TdwgXRecord::ReadData(TdwgBitStream& ACursor)
{
  ReadObjectCommon(ACursor);
  const int32_t size = ACursor.ReadBL();
  if (size < 0 || static_cast<uint64_t>(size) > ACursor.BitsLeft() / 8) RaiseDwgUnexpectedEnd();
  auto* record = dynamic_cast<TkvDXFXRecord*>(FEntity);
  const uint64_t end = ACursor.Position() + uint64_t(size) * 8;
  if (size > 0) {
    // The values lie in the object's own data: they are read with a cursor that ends where their size says.
    TdwgBitStream data(ACursor.Data(), end, ACursor.Position(), ACursor.Version());
    TdwgStringReader& strings = FReader->StringReader();
    strings.SetCursor(&data);
    strings.SetCodePage(FReader->FConverter->GetCodePage());
    struct TCursorReset {
      TdwgStringReader& Reader;
      ~TCursorReset() { Reader.SetCursor(nullptr); }
    } reset{strings};
    TkvCADExtendedData scratch;
    TkvCADExtendedData& items = record ? record->GetData() : scratch;
    auto text = [&](int16_t ACode) {
      if (FReader->FVersion < acR2007)  // a character the code page lacks as "\U+" and four digits
        items.AddString(ACode, DecodeUnicodeEscapes(strings.ReadExtDataString(), kvDecodeU | kvDecodeM), 1000);
      else
        items.AddString(ACode, strings.ReadExtDataString(), 1000);
    };
    auto binary = [&](int16_t ACode) {
      const uint8_t count = data.ReadRC();
      uint8_t bytes[255];
      data.ReadRawBytes(bytes, count);
      items.AddBinary(ACode, count, count ? bytes : nullptr, 1004);
    };
    while (data.IsBefore(end)) {
      const int16_t code = data.ReadRS();
      // The integer codes by their width first, then the kind of the code. Codes 280 to 289 are stored in one byte,
      // like the flags 290 to 299 (which the kind table leaves without a kind).
      if (CodeIn(code, 60, 79) || CodeIn(code, 170, 179) || CodeIn(code, 270, 279) || CodeIn(code, 370, 389) ||
          CodeIn(code, 400, 409) || CodeIn(code, 1060, 1070)) {
        items.AddInt16(code, data.ReadRS(), 1070);
        continue;
      }
      if (CodeIn(code, 280, 299)) {
        items.AddByte(code, data.ReadRC(), 1070);
        continue;
      }
      switch (GroupCodeKinds[code]) {
        case gckInteger:
          items.AddInt(code, data.ReadRL(), 1071);
          break;
        case gckFloat:
          if (CodeIn(code, 10, 13))
            items.AddPoint(code, data.Read3RD(), 1010);
          else
            items.AddDouble(code, data.ReadRD(), 1040);
          break;
        case gckText:
          if (code == 1004)
            binary(code);
          else
            text(code);
          break;
        case gckHandle: {
          uint64_t value = 0;
          for (int i = 0; i < 8; ++i) value |= uint64_t(data.ReadRC()) << (8 * i);
          items.AddInt64(code, static_cast<int64_t>(value), 1005);
          break;
        }
        default:
          if (CodeIn(code, 310, 319)) {
            binary(code);
          } else if (code == DwgXRecordTextResult) {
            text(code);
          } else {
            // The value's size follows from its code alone: with a code of no known form nothing after it can be
            // read.
            throw EdwgError(u"its item of group code " + IntToStr(code) + u" holds a value of no known form");
          }
          break;
      }
    }
  }
  ACursor.SetPosition(end);
  if (FReader->FVersion >= acR2000) {
    const int32_t cloning = ACursor.ReadBS();
    if (record && cloning >= 0 && cloning <= 5)
      record->SetCloning(static_cast<int16_t>(cloning));
    else if (record)
      FReader->FConverter->ReadRepairs().Note(rrCloningFlag, record, IntToStr(cloning), u"1");
  }
  ReadOwnerHandles(ACursor);
}

// ---------------------------------------------------------------------------------------------------------------
// Colour-book colours and dictionary variables.

void TdwgDbColor::ReadData(TdwgBitStream& ACursor)
{
  ReadObjectCommon(ACursor);
  const TkvColorCAD color = ReadCMC(ACursor, *FStringReader);
  if (FEntity) FEntity->SetColorCAD(color);
  ReadOwnerHandles(ACursor);
}

void TdwgDbColor::ApplyToModel(TdwgReader& AReader)
{
  // The owner dictionary is read by now (resolving the owner reads it).
  TdwgLooseObject::ApplyToModel(AReader);
  if (!FEntity) return;
  if (const auto entry = AReader.FEntryNames.find(FHandle); entry != AReader.FEntryNames.end())
    FEntity->SetName(entry->second);
}

void TdwgDictionaryVar::ReadData(TdwgBitStream& ACursor)
{
  ReadObjectCommon(ACursor);
  const uint8_t schema = ACursor.ReadRC();
  const UnicodeString value = ReadText();
  if (auto* variable = dynamic_cast<TkvDXFDictionaryVar*>(FEntity)) {
    variable->SetIntVal(schema);
    variable->SetValue(value);
  }
  ReadOwnerHandles(ACursor);
}

// ---------------------------------------------------------------------------------------------------------------
// The whole map.

uint64_t TdwgDataBase::GetChildHandle(int AIndex) { return FReader->FObjMap.GetMapElement(AIndex).Handle; }

int TdwgDataBase::GetChildCount() { return FReader->FObjMap.Count() + 1; }

void TdwgDataBase::LoadChildren(TdwgReader& AReader)
{
  TkvObjectsMap& map = AReader.FObjMap;
  const bool early = AReader.FVersion <= acR14;
  for (int index = AReader.NextUnloadedIndex(-1); index >= 0 && !AReader.IsStopped();
       index = AReader.NextUnloadedIndex(index)) {
    // Children the last object left for later are loaded first (they may include this element).
    AReader.RunDeferredLoads();
    if (AReader.IsStopped()) break;
    const TdwgMapElementList element = map.GetMapElement(index);
    if (element.Obj || map.GetObjectLoaded(index)) continue;
    const TdwgLoadDepthGuard depth(AReader);
    std::unique_ptr<TdwgObject> object = CreateAndReadObject(element.Location, index, element.Handle);
    if (!object) {
      if (!map.GetObjectLoaded(index)) AReader.MarkWithoutReader(index);
      continue;
    }
    TkvDXFEntity* model = object->FEntity;
    TkvDXFEntity* group = nullptr;
    try {
      object->ApplyToModel(AReader);
      group = object->GetOwnerGroup(AReader);
    } catch (...) {
      if (KeepsModel(*object, index)) AReader.DropModelObject(index, model);
      object->FEntity = nullptr;
      throw;
    }
    if (!KeepsModel(*object, index)) continue;
    const bool spaceBlock = group && (group == AReader.ModelBlock() || group == AReader.PaperBlock());
    if (early && group && !spaceBlock && object->IsEntity() && !AReader.FRecordsWithoutChain.count(group)) {
      // Loaded again, in its place, through its block's chain (an entity without an owner is no block's: it is
      // filed as unplaced, and a block made up without its record has no chain).
      AReader.DropModelObject(index, model);
      object->FEntity = nullptr;
      AReader.MarkNotLoaded(index);
      continue;
    }
    FileInGroup(*object, index, group);
  }
}
