// TdwgObject: creating reader and model objects, reading a record after its frame, loading on demand and filing the
// model objects. The parts of a record every reader shares (extended data, common data, owner, reactors and
// children) are in DWGObjectData.cpp.
#include "dwg-read/DWGObject.h"

#include <vector>

#include "document/DXFConvDocument.h"
#include "document/DXFConvEntity.h"
#include "dwg-read/DWGObjectTypes.h"
#include "dwg-read/DWGTables.h"
#include "foundation/kvPointerSet.h"

TdwgObject::TdwgObject() = default;

TdwgObject::~TdwgObject() { Unpin(); }

void TdwgObject::Unpin()
{
  if (FReader && FPinnedTo > FPinnedFrom) FReader->UnpinRecord(FPinnedFrom, FPinnedTo);
  FPinnedFrom = FPinnedTo = 0;
}

int TdwgObject::ResolveObjectType(int AType) const
{
  // IMAGE and IMAGEDEF are read only as classes; their fixed numbers stored directly are not.
  if (AType == 54 || AType == 55) return -1;
  if (AType >= 500 && FReader) AType = FReader->ClassTypeOfNumber(AType);
  if (AType == DwgEntityClassId) AType = DwgProxyEntityType;
  if (AType < 0 || AType > DwgLastObjectType) return -1;
  return AType;
}

void TdwgObject::CreateObjectReader(int AType, std::unique_ptr<TdwgObject>& AObject, uint64_t AHandle)
{
  AObject.reset();
  const int type = ResolveObjectType(AType);
  const TdwgObjectTypeRow& row = DwgObjectTypeRow(type);
  if (!row.Reader || !row.Model) return;
  // R13 and R14 hold no plot styles: a plot style name dictionary a later program left in such a file is laid out
  // in a form the reader does not know (its entries do not name objects of the file), and is passed over like the
  // other objects the model does without.
  if (type == DwgPlotStyleDictionaryType && FReader->FVersion < acR2000) return;
  std::unique_ptr<TdwgObject> object = row.Reader();
  TObjectPtr<TkvDXFEntity> model = CreateInstance<TkvDXFEntity>(row.Model());
  if (!object || !model) return;
  object->FReader = FReader;
  object->FHandle = AHandle;
  object->FEntity = model.release();
  AObject = std::move(object);
  FReader->FConverter->DoCreate(AObject->FEntity);
}

bool TdwgObject::ReadRecord(const TdwgObjectFrame& AFrame, int AIndex)
{
  TdwgReader& reader = *FReader;
  const TkvDWGVersion version = reader.FVersion;
  reader.ReportDWGReadProgress(1);
  FStoredType = AFrame.Type;
  FLocation = AFrame.Location;
  Unpin();
  const int64_t recordEnd = static_cast<int64_t>((AFrame.End + 7) / 8);
  if (reader.PinRecord(AFrame.Location, recordEnd)) {
    FPinnedFrom = AFrame.Location;
    FPinnedTo = recordEnd;
    reader.RecordRead(FPinnedFrom, FPinnedTo - FPinnedFrom);
  }
  reader.CheckObjectCRC(AFrame, FHandle);
  FCursor = TdwgBitStream(reader.Data(), AFrame.End, AFrame.Cursor, version);
  if (version >= acR2007) {
    FHndsStart = AFrame.HndsStart;
    FHnds = TdwgBitStream(reader.Data(), AFrame.End, AFrame.HndsStart, version);
    FStrsStart = AFrame.StrsStart;
    FStrs = TdwgBitStream(reader.Data(), AFrame.StrsEnd, AFrame.StrsStart, version);
    FDataEnd = AFrame.End;
    if (version >= acR2010) FIdsStrart = AFrame.HndsStart;
    FPHnds = &FHnds;
  } else {
    FPHnds = &FCursor;
  }
  FStringReader = CreateStringReader(FCursor, version);
  // Registered before its data is read, so that references to the object made meanwhile find it.
  if (FEntity) reader.FObjMap.SetObject(AIndex, FEntity);
  FFiledAtOpen = reader.FFiledObjects;
  SetObjectBeginning(AFrame.Start);
  // The head of the record (bit size, handle, extended data) fails its object like the type's data does.
  try {
    if (version == acR2000 || version == acR2004) SetBitSize(FCursor.ReadRL());
    (void)FCursor.ReadHandle(FHandle);  // the object's own handle; the map's is kept
    if (FEntity) FEntity->SetHandle(FHandle);
    ReadEEDs(FCursor);
  } catch (const Exception& error) {
    reader.FailObject(error, *this);
    return false;
  }
  return reader.ReadObjectTypeData(*this, FCursor);
}

std::unique_ptr<TdwgObject> TdwgObject::CreateAndReadObject(int64_t ALocation, int AIndex, uint64_t AHandle)
{
  TdwgObjectFrame frame;
  if (!FReader->ReadObjectFrameOf(ALocation, AHandle, frame)) return nullptr;
  std::unique_ptr<TdwgObject> object;
  CreateObjectReader(frame.Type, object, AHandle);
  if (!object) return nullptr;
  bool read = false;
  try {
    read = object->ReadRecord(frame, AIndex);
  } catch (...) {
    FReader->DropModelObject(AIndex, object->FEntity);
    object->FEntity = nullptr;
    throw;
  }
  if (!read && object->FLeftOut && object->StandInForLeftOut(*FReader)) read = true;
  if (!read) {
    FReader->DropModelObject(AIndex, object->FEntity);
    object->FEntity = nullptr;
    return nullptr;
  }
  return object;
}

bool TdwgObject::StandInForLeftOut(TdwgReader&) { return false; }

bool TdwgObject::ReadObjectAt(int64_t ALocation, TdwgObject& AObject, int AIndex)
{
  TdwgObjectFrame frame;
  const TkvObjectsMap& map = FReader->FObjMap;
  const uint64_t handle = AIndex >= 0 && AIndex <= map.Count() ? map.GetMapElement(AIndex).Handle : 0;
  if (!FReader->ReadObjectFrameOf(ALocation, handle, frame)) return false;
  if (!AObject.FReader) AObject.FReader = FReader;
  return AObject.ReadRecord(frame, AIndex);
}

namespace {

// Whether ATarget is ARoot or lies inside it (a group filed into its own child would make the model a cycle). Only
// containers are visited (and remembered, so that a shared or looping child list ends the walk); leaves are compared.
bool ContainsEntity(const TkvDXFEntity* ARoot, const TkvDXFEntity* ATarget)
{
  if (ARoot == ATarget) return true;
  if (ARoot->GetCount() == 0) return false;
  TkvPointerSet seen;
  std::vector<const TkvDXFEntity*> stack{ARoot};
  while (!stack.empty()) {
    const TkvDXFEntity* e = stack.back();
    stack.pop_back();
    if (!seen.Insert(e)) continue;
    for (int i = 0; i < e->GetCount(); ++i) {
      const TkvDXFEntity* child = e->GetEntity(i);
      if (child == ATarget) return true;
      if (child && child->GetCount() > 0) stack.push_back(child);
    }
  }
  return false;
}

}  // namespace

TkvDXFEntity* TdwgObject::FileObject(TdwgObject& AObject, int AIndex)
{
  TdwgReader& reader = *FReader;
  TkvDXFEntity* group = nullptr;
  try {
    AObject.ApplyToModel(reader);
    group = AObject.GetOwnerGroup(reader);
  } catch (...) {
    if (KeepsModel(AObject, AIndex)) reader.DropModelObject(AIndex, AObject.FEntity);
    AObject.FEntity = nullptr;
    throw;
  }
  return FileInGroup(AObject, AIndex, group);
}

bool TdwgObject::KeepsModel(TdwgObject& AObject, int AIndex)
{
  const TkvObjectsMap& map = FReader->FObjMap;
  if (AObject.FEntity && AIndex >= 0 && AIndex <= map.Count() && map.GetMapElement(AIndex).Obj == AObject.FEntity)
    return true;
  AObject.FEntity = nullptr;
  return false;
}

TkvDXFEntity* TdwgObject::FileInGroup(TdwgObject& AObject, int AIndex, TkvDXFEntity* AGroup)
{
  TdwgReader& reader = *FReader;
  if (!KeepsModel(AObject, AIndex)) return nullptr;
  TkvDXFEntity* model = AObject.FEntity;
  bool filed = false;
  try {
    // What lies inside the model object was filed while it was read and applied; when nothing was filed meanwhile,
    // only the object itself can be the group (the walk over its children is needed only then).
    const bool mayHoldGroup = reader.FFiledObjects != AObject.FFiledAtOpen;
    filed = AGroup && model && AGroup != model && !(mayHoldGroup && ContainsEntity(model, AGroup)) &&
            AObject.AddToOwner(AGroup) >= 0;
  } catch (...) {
    reader.DropModelObject(AIndex, model);
    AObject.FEntity = nullptr;
    throw;
  }
  if (!filed) {
    if (!AObject.FLeftOut)
      reader.NoteUnplacedObject(AObject.FStoredType, model && dynamic_cast<const TdwgTableItem*>(&AObject)
                                                         ? model->GetName()
                                                         : UnicodeString());
    reader.DropModelObject(AIndex, model);
    AObject.FEntity = nullptr;
    return nullptr;
  }
  reader.FObjMap.SetObject(AIndex, model);
  ++reader.FFiledObjects;
  return model;
}

TkvDXFEntity* TdwgObject::ObjectByIndex(int AIndex)
{
  TdwgReader& reader = *FReader;
  if (AIndex < 0 || AIndex > reader.FObjMap.Count()) return nullptr;
  const TdwgMapElementList element = reader.FObjMap.GetMapElement(AIndex);
  if (element.Obj) return static_cast<TkvDXFEntity*>(element.Obj);
  // An element whose read failed or whose object could not be filed stays empty.
  if (reader.FObjMap.GetObjectLoaded(AIndex)) return nullptr;
  const TdwgLoadDepthGuard depth(reader);
  std::unique_ptr<TdwgObject> object = CreateAndReadObject(element.Location, AIndex, element.Handle);
  if (!object) {
    if (!reader.FObjMap.GetObjectLoaded(AIndex)) reader.MarkWithoutReader(AIndex);
    return nullptr;
  }
  return FileObject(*object, AIndex);
}

TkvDXFEntity* TdwgObject::ObjectByHandle(uint64_t AHandle)
{
  return ObjectByIndex(FReader->FObjMap.IndexOfHandle(AHandle));
}

void TdwgObject::LoadChildChain(TdwgReader& AReader)
{
  TkvObjectsMap& map = AReader.FObjMap;
  // The walk goes by map index: after an element that is loaded already or has no reader it goes on with the next
  // element not loaded yet (a damaged map may hold one handle twice, so the index is never found again through a
  // handle there). Each step reads an element or moves past one, so the walk ends.
  int index = FFirstChildHandle != 0 ? map.IndexOfHandle(FFirstChildHandle) : -1;
  if (index < 0) AReader.NoteMissingChild(FHandle, FStoredType, FFirstChildHandle);
  while (index >= 0 && !AReader.IsStopped()) {
    if (map.GetObjectLoaded(index)) {
      index = AReader.NextUnloadedIndex(index);
      continue;
    }
    const TdwgMapElementList element = map.GetMapElement(index);
    const TdwgLoadDepthGuard depth(AReader);
    std::unique_ptr<TdwgObject> object = CreateAndReadObject(element.Location, index, element.Handle);
    if (!object) {
      if (!map.GetObjectLoaded(index)) AReader.MarkWithoutReader(index);
      index = AReader.NextUnloadedIndex(index);
      continue;
    }
    const uint64_t sibling = object->FSibling;
    FileObject(*object, index);
    index = sibling != 0 ? map.IndexOfHandle(sibling) : -1;
    if (index < 0) AReader.NoteMissingChild(FHandle, FStoredType, sibling);
  }
}

void TdwgObject::LoadChildList(TdwgReader& AReader)
{
  for (FChildIndex = 0; FChildIndex < GetChildCount() && !AReader.IsStopped(); ++FChildIndex) {
    const uint64_t handle = GetChildHandle(FChildIndex);
    if (AReader.FObjMap.IndexOfHandle(handle) < 0)
      AReader.NoteMissingChild(FHandle, FStoredType, handle, ChildName(FChildIndex));
    else
      ObjectByHandle(handle);
  }
}

void TdwgObject::LoadChildren(TdwgReader& AReader)
{
  if (AReader.FVersion < acR2004)
    LoadChildChain(AReader);
  else
    LoadChildList(AReader);
}

void TdwgObject::ApplyToModel(TdwgReader& AReader)
{
  TakeExtendedData();
  ResolveOwner(AReader);
  FReactors.Remove(static_cast<int64_t>(FOwner));
  LoadChildren(AReader);
}

void TdwgObject::ResolveOwner(TdwgReader&) { FOwnerObject = ObjectByHandle(FOwner); }

TkvDXFEntity* TdwgObject::GetOwnerGroup(TdwgReader&) { return FOwnerObject; }

int TdwgObject::AddToOwner(TkvDXFEntity* AGroup) { return AGroup->AddEntity(FEntity); }

std::unique_ptr<TdwgStringReader> TdwgObject::CreateStringReader(TdwgBitStream& ACursor, TkvDWGVersion AVersion)
{
  const int codePage = FReader->FConverter->GetCodePage();
  if (AVersion >= acR2007) return std::make_unique<TdwgWideStringReaderParse>(&FStrs, codePage);
  return std::make_unique<TdwgAnsiStringReaderParse>(&ACursor, codePage);
}

int TdwgObject::ChildPosition(uint64_t AHandle)
{
  if (!FChildren) return -1;
  // The list is only appended to (NewChildren replaces it); one that was cut is indexed again.
  if (FChildPositionsIndexed > FChildren->Count()) {
    FChildPositions.clear();
    FChildPositionsIndexed = 0;
  }
  for (; FChildPositionsIndexed < FChildren->Count(); ++FChildPositionsIndexed)
    FChildPositions.try_emplace(FChildren->GetItem(FChildPositionsIndexed), FChildPositionsIndexed);
  const auto found = FChildPositions.find(static_cast<int64_t>(AHandle));
  return found != FChildPositions.end() ? found->second : -1;
}

TkvInt64List& TdwgObject::NewChildren()
{
  FChildren = std::make_unique<TkvInt64List>();
  FChildPositions.clear();
  FChildPositionsIndexed = 0;
  return *FChildren;
}

bool TdwgObject::IndexOfChild(int& AIndex, uint64_t AHandle)
{
  AIndex = ChildPosition(AHandle);
  return AIndex >= 0;
}

uint64_t TdwgObject::GetChildHandle(int AIndex) { return static_cast<uint64_t>(FChildren->GetItem(AIndex)); }

int TdwgObject::GetChildCount() { return FChildren ? FChildren->Count() : 0; }

UnicodeString TdwgObject::ChildName(int) const { return {}; }

uint64_t TdwgObject::ReadHandle() { return ReadHandleWithCode().Handle; }

TkvDWGHandle TdwgObject::ReadHandleWithCode()
{
  if (!FPHnds) RaiseDwgUnexpectedEnd();
  return FPHnds->ReadHandle(FHandle);
}

UnicodeString TdwgObject::ReadText()
{
  if (!FStringReader) RaiseDwgUnexpectedEnd();
  return ReadDwgText(*FStringReader);
}
