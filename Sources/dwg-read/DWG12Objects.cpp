// The reader objects of R12-and-older files: the protocol of Tdwg12Object, the groups (tables, blocks section, block
// records, blocks, inserts), references and notifications, the table entry formats and the class table.
#include "dwg-read/DWG12Objects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvPolylines.h"
#include "document/DXFConvViewports.h"
#include "document/kvLines.h"
#include "dwg-read/DWG12.h"
#include "dwg-read/DWG12Entities.h"
#include "entities/DXFConvDimensions.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvShape.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"

namespace {

constexpr double Dwg12RadToDeg = 57.29577951308232;

// The most dashes an LTYPE entry keeps.
constexpr int Dwg12MaxDashes = 12;
// The size of the view data of a VPORT entry.
constexpr int Dwg12VPortDataSize = 216;
// A table entry's flag of an erased entry.
constexpr uint8_t Dwg12ErasedEntry = 0x80;

// Decodes little-endian doubles straight from a raw byte block; going through memcpy means the
// offset needs no alignment. Nothing is bounds-checked: a 2D read touches 16 bytes and a 3D read
// 24, even where the caller uses X alone. In the 216-byte viewport block the last 2D point starts
// at 200 and ends exactly at the block's end.
TFPoint Dwg12PointAt(const uint8_t* AData, int AOffset, bool A3D)
{
  auto rd = [AData](int AAt) {
    const uint64_t bits = DwgLE64(AData + AAt);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  };
  TFPoint p;
  p.X = rd(AOffset);
  p.Y = rd(AOffset + 8);
  p.Z = A3D ? rd(AOffset + 16) : 0.0;
  return p;
}

}  // namespace

// --- Tdwg12Object -------------------------------------------------------------------------------------------------

Tdwg12Object::~Tdwg12Object() = default;

int Tdwg12Object::GetPaperSpace() const { return 0; }

// An object with no model entity has an empty name; FindByName compares through this getter.
UnicodeString Tdwg12Object::GetName() const
{
  TkvDXFEntity* entity = GetEntity();
  return entity ? entity->GetName() : UnicodeString();
}

void Tdwg12Object::SetName(const UnicodeString& AValue)
{
  if (TkvDXFEntity* entity = GetEntity()) entity->SetName(AValue);
}

// The defaults of an object that holds no items. The -1 from Add is what tells AddOwned to leave
// ownership with the caller.
int Tdwg12Object::Add(Tdwg12Object*) { return -1; }
int Tdwg12Object::Remove(Tdwg12Object*) { return -1; }
int Tdwg12Object::IndexOf(const Tdwg12Object*) const { return -1; }
void Tdwg12Object::Insert(int, Tdwg12Object*) {}
void Tdwg12Object::Delete(int) {}
void Tdwg12Object::ReadData(Tdwg11Reader&) {}

// The fixed order for one record: header, own data, length check, move to the next record,
// children, finish. The children start where the record's length puts APosition, not where
// ReadData happened to stop reading. FinishRead comes last, so an elevation pushed in ReadData
// stays in force while the children are read.
void Tdwg12Object::ReadObject(Tdwg11Reader& AReader, int64_t& APosition, int64_t AEnd)
{
  Tdwg12RecordGuard nesting(AReader);
  const int64_t start = APosition;
  AReader.SetRecordStart(start);
  const int length = ReadHeader(AReader);
  ReadData(AReader);
  AReader.CheckRecord(*this, start, length);
  AReader.AdvanceRead(length, APosition);
  ReadChildren(AReader, APosition, 0, AEnd);
  // A block's entities and a sequence end with their end record, never with the section.
  if (const int end = ChildrenEndCode(); end >= 0 && GetSubEntKind() != end && !AReader.IsStopped())
    AReader.NoteFault(start, u"has no " +
                                 UnicodeString(end == Dwg12TypeEndBlock ? u"end-of-block" : u"end-of-sequence") +
                                 u" record before byte " + IntToStr(APosition));
  FinishRead(AReader);
}

// The type code byte was already consumed by ReadChildKind, so the header goes on with the flags
// and the length. A stored length of 0 is taken as 8, so the caller never works with a record of
// no size.
int Tdwg12Object::ReadHeader(Tdwg11Reader& AReader)
{
  FFlags = AReader.ReadRC();
  const int length = AReader.ReadRS();
  return length == 0 ? 8 : length;
}

// Consumes the block by its own leading byte count, which keeps the fields after it in step. An
// override has to consume the whole block as well.
void Tdwg12Object::ReadExtendedData(Tdwg11Reader& AReader) { AReader.Skip(AReader.ReadRS()); }

void Tdwg12Object::ReadChildren(Tdwg11Reader&, int64_t&, int, int64_t) {}

bool Tdwg12Object::IsChildrenEnd(Tdwg11Reader& AReader) { return AReader.IsStopped(); }

// The state flag pairs this push with the pop in FinishRead. An override that pushes nothing must
// leave the flag unset, or the pop would take another object's elevation.
void Tdwg12Object::ReadElevation(Tdwg11Reader& AReader)
{
  AReader.PushElevation();
  FState.Include(dwg12Elevation);
}

// Overrides that skip this method are fit only for objects that never push an elevation.
void Tdwg12Object::FinishRead(Tdwg11Reader& AReader)
{
  if (FState.Contains(dwg12Elevation)) AReader.PopElevation();
}

void Tdwg12Object::ReadChildKind(Tdwg11Reader& AReader) { SetSubEntKind(AReader.ReadRC()); }

// The new object is returned twice: as a plain pointer to work with, and in AOwned as its owner.
// An override that leaves AOwned empty tells ReadChildren that the child belongs to someone else.
Tdwg12Object* Tdwg12Object::NewChild(Tdwg11Reader& AReader, int ALength, Tdwg12ObjectPtr& AOwned)
{
  AOwned = Dwg12CreateObject(GetSubEntKind(), ALength);
  Notify(AReader, AOwned.get(), dwg12CreateChild);
  return AOwned.get();
}

// True only when both sides have a model entity and the parent's entity took the child.
// AttachToModel turns that answer into the ownership flag.
bool Tdwg12Object::AddChildModel(Tdwg12Object* AChild)
{
  TkvDXFEntity* own = GetEntity();
  TkvDXFEntity* child = AChild->GetEntity();
  return own && child && own->AddEntity(child) >= 0;
}

// dwg12Add means that the document now owns the model entity, and the destructors then release it
// instead of freeing it. A refused entity keeps its owner here, is noted, and goes away with its
// reader object.
void Tdwg12Object::AttachToModel(Tdwg11Reader& AReader, Tdwg12Object* AParent)
{
  if (!AParent) return;
  if (AParent->AddChildModel(this))
    FState.Include(dwg12Add);
  else
    Dwg12NoteRefused(AReader, *this, *AParent);
}

// Runs once per object. The flag is set before the children load, so a path that leads back here
// through an insert returns at once instead of recursing. The children are loaded before the
// converter is told of this object.
void Tdwg12Object::LoadToModel(Tdwg11Reader& AReader, Tdwg12Object*)
{
  if (FState.Contains(dwg12Load)) return;
  FState.Include(dwg12Load);
  LoadChildrenToModel(AReader);
  if (TkvDXFEntity* entity = GetEntity()) AReader.FConverter->Loads(entity);
}

void Tdwg12Object::LoadChildrenToModel(Tdwg11Reader&) {}

// The late half of AddReference: the entry that was referred to calls back here with itself as
// ASource, and its model object is set on this one's entity.
void Tdwg12Object::Notify(Tdwg11Reader& AReader, Tdwg12Object* ASource, Tdwg12Notify AKind)
{
  TkvDXFEntity* entity = GetEntity();
  TkvDXFEntity* source = ASource ? ASource->GetEntity() : nullptr;
  switch (AKind) {
    case dwg12CreateChild:
      AReader.FConverter->DoCreate(source);
      break;
    case dwg12Layer:
      if (entity) entity->SetLayer(source);
      break;
    case dwg12LType:
      if (entity) SetLType(entity, source);
      break;
    case dwg12BlockLoaded:
      // The flag goes in before LoadToModel, so the insert does not ask its block to load again.
      // The block is set first too, so that the insert already has it when the converter is told
      // of it.
      FState.Include(dwg12BlockLoaded);
      if (auto* insert = EntityAs<TkvDXFInsert>(entity)) insert->SetBlock(source);
      if (dynamic_cast<Tdwg12CustomInsert*>(this)) LoadToModel(AReader, nullptr);
      break;
    case dwg12Style:
      FState.Include(dwg12Style);
      if (auto* text = EntityAs<TkvDXFText>(entity)) text->SetStyleSilent(source);
      break;
    default:
      break;
  }
}

// On success AIndex is the position of the first match, compared without regard to case; on
// failure it equals the item count. Null items are passed over.
bool Tdwg12Object::FindByName(const UnicodeString& AName, int& AIndex) const
{
  const int count = GetCount();
  for (AIndex = 0; AIndex < count; ++AIndex)
    if (const Tdwg12Object* item = GetItems(AIndex); item && SameText(item->GetName(), AName)) return true;
  return false;
}

// Resolves a table index as stored in the record and signs this object up for the entry's later
// notification. A missing table, an index out of range or an empty slot gives null, and it is for
// the caller to report that. Two references to one entry are both listed, so such an object is
// notified twice.
Tdwg12Object* Tdwg12Object::AddReference(Tdwg11Reader& AReader, int AKind, int AIndex)
{
  Tdwg12Object* group = AReader.TableByKind(AKind);
  if (!group || AIndex < 0 || AIndex >= group->GetCount()) return nullptr;
  Tdwg12Object* item = group->GetItems(AIndex);
  if (!item) return nullptr;
  if (Tdwg12ObjectList* refs = item->GetRefs()) {
    refs->push_back(this);
    FReferencing = true;
  }
  return item;
}

// Tells the waiting referrers and forgets them. The list is moved out first, because a
// notification can load further objects and must not disturb the loop; a second call finds only
// references added since.
void Tdwg12Object::NotifyRefs(Tdwg11Reader& AReader, Tdwg12Notify AKind)
{
  Tdwg12ObjectList* refs = GetRefs();
  if (!refs) return;
  const Tdwg12ObjectList referrers = std::move(*refs);
  refs->clear();
  for (Tdwg12Object* referrer : referrers) referrer->Notify(AReader, this, AKind);
}

// Releases the pointer only if the object was added and this group deletes its items. Otherwise
// AObject still owns it, and ReadChildren hands it to DropObject.
int Tdwg12Object::AddOwned(Tdwg12ObjectPtr& AObject)
{
  const int index = Add(AObject.get());
  if (index >= 0 && OwnsItems()) (void)AObject.release();
  return index;
}

// --- Tdwg12Entity -------------------------------------------------------------------------------------------------

Tdwg12Entity::Tdwg12Entity(TObjectPtr<TkvDXFEntity> AEntity, int) : FEntity(AEntity.get()), FOwnedEntity(std::move(AEntity))
{
}

Tdwg12Entity::Tdwg12Entity(TkvDXFEntity* ABorrowed) : FEntity(ABorrowed) {}

// An entity the document took is let go here; freeing it would leave the document with a dangling
// pointer.
Tdwg12Entity::~Tdwg12Entity()
{
  if (FState.Contains(dwg12Add)) (void)FOwnedEntity.release();
}

int Tdwg12Entity::GetPaperSpace() const { return FEntity ? FEntity->GetPaperSpace() : 0; }

void Tdwg12Entity::SetEntity(TkvDXFEntity* AEntity) { FEntity = AEntity; }

// The plain pointer is taken before the move, since afterwards AEntity is empty. The assignment
// frees the entity owned until now, so no one may still hold it.
void Tdwg12Entity::ReplaceEntity(TObjectPtr<TkvDXFEntity> AEntity)
{
  FEntity = AEntity.get();
  FOwnedEntity = std::move(AEntity);
}

TFPoint Tdwg12Entity::ReadEntityPoint(Tdwg11Reader& AReader, bool A3D)
{
  return A3D ? AReader.Read3DPoint() : AReader.Read2DPoint();
}

// Reads the fields that all entities share. Each bit of FFlags announces one optional field, and
// the fields follow one another without markers, so each must be consumed in this order or the
// rest of the record is misread. With FFlags 0x05, for example, a colour byte comes next and then
// the elevation, with no line type, thickness or handle.
void Tdwg12Entity::ReadData(Tdwg11Reader& AReader)
{
  const int layer = AReader.ReadRS();
  // A layer index that names no entry is noted and reading goes on; the entity then gets no layer
  // notification.
  if (!AddReference(AReader, Dwg12RefLayer, layer)) AReader.NoteMissingEntry(u"layer", layer);
  FOptions = AReader.ReadRS();
  // The second flag byte is itself optional. Without it extra is 0, so there is no extended data
  // and the entity goes to model space.
  const uint8_t extra = (FFlags & 0x40) ? AReader.ReadRC() : 0;
  if (extra & 0x02) ReadExtendedData(AReader);
  if (FFlags & 0x01) FEntity->SetColorCAD(ColorCADOf(acIndexColor, AReader.ReadRC()));
  if (FFlags & 0x02) {
    // BYBLOCK, which the entities of dimension and arrow blocks take, is an index that names no entry.
    const int ltype = AReader.ReadLTypeIndex();
    if (!AddReference(AReader, Dwg12RefLType, ltype)) {
      if (ltype == AReader.ByBlockLTypeIndex())
        SetLType(FEntity, AReader.FConverter->GetOrCreateNamedItem(u"BYBLOCK", csLTypes));
      else if (ltype < AReader.ByBlockLTypeIndex())  // BYLAYER is the index above BYBLOCK
        AReader.NoteMissingEntry(u"line type", ltype);
    }
  }
  if (FFlags & 0x04) ReadElevation(AReader);
  // Every branch consumes the same 8 bytes, also for an entity that has no thickness, so that the
  // handle after it is found.
  if (FFlags & 0x08) {
    if (auto* pen = EntityAs<TkvDXFPenLine>(FEntity))
      pen->SetZThick(AReader.ReadRD());
    else if (auto* text = EntityAs<TkvDXFText>(FEntity))
      text->SetZThick(AReader.ReadRD());
    else
      AReader.Skip(8);
  }
  // The handle is stored as a byte count and then its bytes, highest first: the two bytes 01 2F
  // give 0x12F.
  if (FFlags & 0x20) {
    const int count = AReader.ReadRC();
    const uint8_t* bytes = AReader.ReadBytes(count);
    uint64_t handle = 0;
    for (int i = 0; i < count; ++i) handle = handle << 8 | bytes[i];
    FEntity->SetHandle(handle);
    AReader.FConverter->AssignEntityHandle(FEntity);
  }
  // This comes after all the common fields and before those of the derived class, so the space is
  // already chosen when its points are read.
  if (extra & 0x04)
    AReader.RunReadPaperSpace();
  else
    AReader.RunReadModelSpace();
}

// --- Tdwg12Group --------------------------------------------------------------------------------------------------

Tdwg12Group::~Tdwg12Group()
{
  // Only an owning group deletes. Each item is unlinked before it is deleted, so the list never
  // holds a pointer to a freed object, and the last one read goes first.
  if (!FOwnsItems) return;
  while (!FItems.empty()) {
    Tdwg12Object* item = FItems.back();
    FItems.pop_back();
    delete item;
  }
}

// Any index out of range gives null, so indices taken from the file can be passed on after a null
// check.
Tdwg12Object* Tdwg12Group::GetItems(int AIndex) const
{
  return AIndex >= 0 && AIndex < GetCount() ? FItems[AIndex] : nullptr;
}

// Overwrites the pointer and does not delete the item that stood there.
void Tdwg12Group::SetItems(int AIndex, Tdwg12Object* AObject)
{
  if (AIndex >= 0 && AIndex < GetCount()) FItems[AIndex] = AObject;
}

// Null and placeholder objects are refused with -1, so records without a reader class, end records
// among them, never become items.
int Tdwg12Group::Add(Tdwg12Object* AObject)
{
  if (!AObject || dynamic_cast<Tdwg12Dummy*>(AObject)) return -1;
  FItems.push_back(AObject);
  return GetCount() - 1;
}

// Only unlinks the object and returns the index it had, or -1. It deletes nothing, even in an
// owning group.
int Tdwg12Group::Remove(Tdwg12Object* AObject)
{
  const int index = IndexOf(AObject);
  if (index >= 0) FItems.erase(FItems.begin() + index);
  return index;
}

int Tdwg12Group::IndexOf(const Tdwg12Object* AObject) const
{
  const auto it = std::find(FItems.begin(), FItems.end(), AObject);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// The index is clamped rather than refused: in a group of three items, 10 appends and -5 puts the
// object first.
void Tdwg12Group::Insert(int AIndex, Tdwg12Object* AObject)
{
  if (!AObject) return;
  FItems.insert(FItems.begin() + std::clamp(AIndex, 0, GetCount()), AObject);
}

// Takes the item out of the list without deleting it; an index out of range does nothing.
void Tdwg12Group::Delete(int AIndex)
{
  if (AIndex >= 0 && AIndex < GetCount()) FItems.erase(FItems.begin() + AIndex);
}

// Reads records until the group's end condition holds or the part ends. The condition looks at the
// kind read last, so an end record is itself read as a child, which moves APosition past it, and
// the loop stops on the next test.
void Tdwg12Group::ReadChildren(Tdwg11Reader& AReader, int64_t& APosition, int ALength, int64_t AEnd)
{
  // The trailer is no record, so it is cut off the range before the loop; the children get the
  // shortened end as well.
  AEnd -= TrailerSize();
  while (!IsChildrenEnd(AReader) && APosition < AEnd) {
    AReader.SetRecordStart(APosition);
    // APosition alone decides where a record starts. The child before may have read less or more
    // than its length, so the reader is put back in place for each record.
    AReader.Seek(APosition);
    ReadChildKind(AReader);
    Tdwg12ObjectPtr owned;
    Tdwg12Object* child = NewChild(AReader, ALength, owned);
    child->ReadObject(AReader, APosition, AEnd);
    // A child still owned here is passed to the group. If the group did not take ownership,
    // DropObject gets the object along with whether the group holds a link to it.
    if (owned) {
      const int index = AddOwned(owned);
      if (owned) AReader.DropObject(std::move(owned), index >= 0);
    } else {
      // The child has its owner elsewhere, such as a block record in its block, and is only
      // linked.
      Add(child);
    }
  }
}

void Tdwg12Group::LoadChildrenToModel(Tdwg11Reader& AReader)
{
  for (int i = 0; i < GetCount(); ++i) FItems[i]->LoadToModel(AReader, this);
}

void Tdwg12Group::AttachChildren(Tdwg11Reader& AReader)
{
  for (int i = 0; i < GetCount(); ++i) FItems[i]->AttachToModel(AReader, this);
}

// The children go in first, so the parent receives an entity that already has its contents.
void Tdwg12Group::AttachToModel(Tdwg11Reader& AReader, Tdwg12Object* AParent)
{
  AttachChildren(AReader);
  Tdwg12Entity::AttachToModel(AReader, AParent);
}

// --- Tables -------------------------------------------------------------------------------------------------------

Tdwg12Table::Tdwg12Table(TkvDXFEntity* ASection, int AKind) : Tdwg12Group(ASection) { FSubEntKindRead = AKind; }

// A table stands for a section entity that it only borrows, so it is added to no parent and just
// attaches its entries.
void Tdwg12Table::AttachToModel(Tdwg11Reader& AReader, Tdwg12Object*)
{
  AttachChildren(AReader);
  FState.Include(dwg12Add);
}

// Unlike an ordinary object, a table loads its entries without reporting the section itself to the
// converter.
void Tdwg12Table::LoadToModel(Tdwg11Reader& AReader, Tdwg12Object*)
{
  if (FState.Contains(dwg12Load)) return;
  FState.Include(dwg12Load);
  LoadChildrenToModel(AReader);
}

Tdwg12BlockRecords::Tdwg12BlockRecords(Tdwg11Reader& AReader, TkvDXFEntity* ASection)
    : Tdwg12Table(ASection, Dwg12KindBlockRecord), FReader(AReader)
{
  // The records belong to their blocks.
  FOwnsItems = false;
}

// Adding a record also adds its block, so that an index means the same block in both lists. Block
// references from inserts and Tdwg12Blocks::Delete depend on this.
int Tdwg12BlockRecords::Add(Tdwg12Object* AObject)
{
  const int index = Tdwg12Table::Add(AObject);
  if (index >= 0)
    if (auto* record = dynamic_cast<Tdwg12BlockRecord*>(AObject); record && record->FBlock)
      FReader.FBlocks->Add(record->FBlock);
  return index;
}

// Puts the block at the same index as its record, which keeps the two lists in step.
void Tdwg12BlockRecords::Insert(int AIndex, Tdwg12Object* AObject)
{
  Tdwg12Table::Insert(AIndex, AObject);
  if (auto* record = dynamic_cast<Tdwg12BlockRecord*>(AObject); record && record->FBlock)
    FReader.FBlocks->Tdwg12Group::Insert(AIndex, record->FBlock);
}

// Creating a record means creating its block: the block owns the record, and the blocks group owns
// the block. AOwned stays empty, so ReadChildren only links the record.
Tdwg12Object* Tdwg12BlockRecords::NewChild(Tdwg11Reader& AReader, int ALength, Tdwg12ObjectPtr& AOwned)
{
  AOwned.reset();
  auto block = std::make_unique<Tdwg12Block>(TObjectPtr<TkvDXFEntity>(new TkvDXFBlock()), ALength);
  Tdwg12BlockRecord* record = block->BlockRecord();
  AReader.FBlocks->Adopt(std::move(block));
  return record;
}

// The model's block record belongs to the model's block, so once the document has taken the
// record, the block counts as taken too. Its destructor then releases the entity, and
// Tdwg12Blocks::AddChildModel does not add it again.
bool Tdwg12BlockRecords::AddChildModel(Tdwg12Object* AChild)
{
  if (!Tdwg12Table::AddChildModel(AChild)) return false;
  if (auto* record = dynamic_cast<Tdwg12BlockRecord*>(AChild); record && record->FBlock)
    record->FBlock->FState.Include(dwg12Add);
  return true;
}

// --- The blocks section -------------------------------------------------------------------------------------------

Tdwg12Blocks::Tdwg12Blocks(Tdwg11Reader& AReader, TkvDXFEntity* ASection) : Tdwg12Group(ASection), FReader(AReader)
{
  // The blocks belong to this group through Adopt; the items are links.
  FOwnsItems = false;
}

// Ownership only; the block enters the item list later, when its record is added to the block
// records.
void Tdwg12Blocks::Adopt(std::unique_ptr<Tdwg12Block> ABlock) { FAdopted.push_back(std::move(ABlock)); }

// A block is usually listed already, from the block table, when ReadChildren adds it after reading
// its entities. Returning the present index avoids a duplicate and keeps table order, whatever the
// order in the file.
int Tdwg12Blocks::Add(Tdwg12Object* AObject)
{
  const int present = IndexOf(AObject);
  return present >= 0 ? present : Tdwg12Group::Add(AObject);
}

// Removes the block's record as well, to keep the lists parallel. The block itself stays adopted
// and lives on.
int Tdwg12Blocks::Remove(Tdwg12Object* AObject)
{
  const int index = Tdwg12Group::Remove(AObject);
  if (auto* block = dynamic_cast<Tdwg12Block*>(AObject); index >= 0 && block)
    FReader.FBlockRecords->Tdwg12Group::Remove(block->BlockRecord());
  return index;
}

// Relies on a block and its record having the same index. The range is tested once, before either
// list changes.
void Tdwg12Blocks::Delete(int AIndex)
{
  if (AIndex < 0 || AIndex >= GetCount()) return;
  Tdwg12Group::Delete(AIndex);
  FReader.FBlockRecords->Delete(AIndex);
}

// The section has no record header, so the children are read directly. The block table must have
// been read before, since its entries supply the offsets by which the blocks are found.
void Tdwg12Blocks::ReadObject(Tdwg11Reader& AReader, int64_t& APosition, int64_t AEnd)
{
  // Each BLOCK record goes to the first block record, in table order, that gives its offset.
  FByOffset.clear();
  for (int i = 0; i < FReader.FBlockRecords->GetCount(); ++i)
    if (auto* record = dynamic_cast<Tdwg12BlockRecord*>(FReader.FBlockRecords->GetItems(i)); record && record->FBlock)
      FByOffset.emplace(record->FOffset, record->FBlock);
  ReadChildren(AReader, APosition, 0, AEnd);
  AReader.CheckPartEnd(APosition, AEnd - TrailerSize());
}

// Files with record CRCs end this section with a sentinel, which must not be read as a record.
int Tdwg12Blocks::TrailerSize() const { return FReader.HasRecordCRCs() ? int(Dwg12SentinelSize) : 0; }

Tdwg12Object* Tdwg12Blocks::NewChild(Tdwg11Reader& AReader, int, Tdwg12ObjectPtr& AOwned)
{
  // The type code has just been read, so the record began one byte back. With the section at 1000
  // and the reader at 1241, the record starts at 1240 and is looked up as offset 240.
  const int64_t start = AReader.Position() - 1;
  const auto it = FByOffset.find(start - FBlocksStart);
  Tdwg12Object* child = nullptr;
  if (it != FByOffset.end()) {
    child = it->second;
    AOwned.reset();
  } else {
    AOwned = std::make_unique<Tdwg12Dummy>();
    // A record at no block's offset: a BLOCK whose block no entry of the block table names, and the entities after it
    // up to its ENDBLK, which are read by their lengths and left out. The vertices and attributes count with their
    // polyline or insert; an erased entity (type code over 127) is no loss.
    const int kind = GetSubEntKind();
    if (kind > 0 && kind < 128 && kind != 20 && kind != 16)
      AReader.FLeftOut.NoteDropped(Dwg12EntityKindName(kind), lpEntity, lwUnlistedBlock);
  }
  // The entities of the block are read with it as their block; a record that matches nothing reads no entities.
  AReader.FBlock = child;
  AReader.FOwner = child;
  // A block that is no layout gives -1 from IndexOf, which becomes 0, the same value as for no
  // block.
  AReader.FPaperIndex = child ? std::max(AReader.FLayouts->IndexOf(child), 0) : 0;
  return child ? child : AOwned.get();
}

// A block already taken along with its record counts as added, so the document does not get it
// twice.
bool Tdwg12Blocks::AddChildModel(Tdwg12Object* AChild)
{
  return AChild->FState.Contains(dwg12Add) || Tdwg12Group::AddChildModel(AChild);
}

// The section entity is borrowed, so the blocks are attached to it but it is not added to a
// parent.
void Tdwg12Blocks::AttachToModel(Tdwg11Reader& AReader, Tdwg12Object*)
{
  AttachChildren(AReader);
  FState.Include(dwg12Add);
}

// --- Blocks and inserts -------------------------------------------------------------------------------------------

Tdwg12Block::Tdwg12Block(TObjectPtr<TkvDXFEntity> AEntity, int ALength) : Tdwg12Group(std::move(AEntity), ALength)
{
  // The cast needs a TkvDXFBlock, which both places that create a block pass. The record borrows
  // the model's own block record, so it must not outlive this block.
  auto* block = static_cast<TkvDXFBlock*>(FEntity);
  FBlockRecord = std::make_unique<Tdwg12BlockRecord>(this, block->GetBlockRecord(), ALength);
}

Tdwg12Block::~Tdwg12Block() = default;

// Name and flags are not in this record: they come from the table entry, which has to be read
// first.
void Tdwg12Block::ReadData(Tdwg11Reader& AReader)
{
  Tdwg12Entity::ReadData(AReader);
  auto* block = static_cast<TkvDXFBlock*>(FEntity);
  block->SetName(FBlockRecord->GetName());
  block->SetFlags(FBlockRecord->FFlags);
  block->SetOffset(AReader.Read2DPoint());
  // With bit 4 and not bit 2 a text is stored but has no use here, and is read only to get past
  // it. With bit 2, whatever bit 4 says, the text is the path of an external reference, kept only
  // if it is not empty, does not begin with an asterisk and the block is such a reference.
  if ((FOptions & 6) == 4) {
    AReader.ReadCountedText();
  } else if (FOptions & 2) {
    const UnicodeString path = AReader.ReadCountedText();
    if (!path.empty() && path[0] != u'*' && block->IsBlockByXRef()) block->SetXrefPath(path);
  }
}

// The entities of a block run to its end-of-block record, or to the point where the reader stops.
bool Tdwg12Block::IsChildrenEnd(Tdwg11Reader& AReader)
{
  return Tdwg12Group::IsChildrenEnd(AReader) || FSubEntKindRead == Dwg12TypeEndBlock;
}

void Tdwg12Block::LoadToModel(Tdwg11Reader& AReader, Tdwg12Object* AParent)
{
  // A block asked again while it loads (by an insert of itself among its entities) tells nobody yet: its inserts
  // hear of it once it is loaded, so none of them loads it a second time.
  if (FState.Contains(dwg12Load)) return;
  Tdwg12Group::LoadToModel(AReader, AParent);
  // The inserts are told only now, with all the entities loaded; each then sets the block and
  // loads itself if it has not done so.
  NotifyRefs(AReader, dwg12BlockLoaded);
}

// The reference is what later brings the block-loaded notification. With an index that names no
// block, FBlock is null and the insert loads without one.
void Tdwg12CustomInsert::ReadData(Tdwg11Reader& AReader)
{
  Tdwg12Entity::ReadData(AReader);
  const int block = AReader.ReadRS();
  FBlock = dynamic_cast<Tdwg12Block*>(AddReference(AReader, Dwg12RefBlock, block));
  if (!FBlock) AReader.NoteMissingEntry(u"block", block);
}

// Without flag 0x80 no attributes follow, so this is true before the first child and the next
// record stays with the enclosing group.
bool Tdwg12CustomInsert::IsChildrenEnd(Tdwg11Reader& AReader)
{
  return !(FFlags & 0x80) || FSubEntKindRead == Dwg12TypeEndSequence || Tdwg12Group::IsChildrenEnd(AReader);
}

// Loads the block before the insert. The block's notification comes back to this insert and calls
// this method again from inside the call below, now with dwg12BlockLoaded set, so the insert
// normally is loaded by the time that call returns.
void Tdwg12CustomInsert::LoadToModel(Tdwg11Reader& AReader, Tdwg12Object* AParent)
{
  if (FState.Contains(dwg12Load)) return;
  // A block that uses blocks that use blocks ... deeper than the bound loads on its own turn; the insert then gets
  // it through the notification.
  if (!FState.Contains(dwg12BlockLoaded) && FBlock && AReader.FLoadNesting < Dwg12MaxLoadNesting) {
    ++AReader.FLoadNesting;
    try {
      FBlock->LoadToModel(AReader, nullptr);
    } catch (...) {
      // The counter is shared by the whole reader, so it has to go down on an exception too, or
      // later inserts would reach the bound too early.
      --AReader.FLoadNesting;
      throw;
    }
    --AReader.FLoadNesting;
  }
  // Does the work when no notification did: there is no block, the nesting bound was reached, or
  // the block is itself still loading. In the last two cases the block is set later by Notify.
  if (!FState.Contains(dwg12Load)) Tdwg12Group::LoadToModel(AReader, AParent);
}

// --- Named entries ------------------------------------------------------------------------------------------------

Tdwg12NamedEntity::Tdwg12NamedEntity(TObjectPtr<TkvDXFEntity> AEntity, int ALength)
    : FEntity(AEntity.get()), FOwnedEntity(std::move(AEntity)), FLength(ALength)
{
}

Tdwg12NamedEntity::Tdwg12NamedEntity(TkvDXFEntity* ABorrowed) : FEntity(ABorrowed) {}

// As with entities, a model object the document took is released and not freed.
Tdwg12NamedEntity::~Tdwg12NamedEntity()
{
  if (FState.Contains(dwg12Add)) (void)FOwnedEntity.release();
}

// A table entry stores no length of its own: its size was given when the object was created, and
// its name follows the flags.
int Tdwg12NamedEntity::ReadHeader(Tdwg11Reader& AReader)
{
  FFlags = AReader.ReadRC();
  FName = AReader.ReadName();
  return GetLength();
}

// Name and flags are set only after ReadData, because ReadData may still change the name, as a
// block record's does.
void Tdwg12NamedEntity::FinishRead(Tdwg11Reader&)
{
  if (!FEntity) return;
  FEntity->SetFlags(FFlags);
  FEntity->SetName(FName);
}

Tdwg12RefEntry::Tdwg12RefEntry(TObjectPtr<TkvDXFEntity> AEntity, int ALength, Tdwg12Notify ANotify)
    : Tdwg12NamedEntity(std::move(AEntity), ALength), FNotify(ANotify)
{
  FHasRefs = true;
}

// The attach must come first, since it sets the flag tested below.
void Tdwg12RefEntry::AttachToModel(Tdwg11Reader& AReader, Tdwg12Object* AParent)
{
  Tdwg12NamedEntity::AttachToModel(AReader, AParent);
  // Only an entry the document took is set on its referrers: a refused one is freed with the reader.
  if (FState.Contains(dwg12Add)) NotifyRefs(AReader, FNotify);
}

void Tdwg12Layer::ReadData(Tdwg11Reader& AReader)
{
  // The sign switches the layer off and the size is the colour: -5 gives a hidden layer of colour
  // 5. A value of -300 gives a hidden layer, a warning and colour 7.
  int colour = AReader.ReadSignedRS();
  if (colour < 0) FEntity->SetVisible(false);
  // A layer's colour is an index colour, negative on a layer that is off: another value (by block, by layer, beyond
  // the palette) is damage, read as 7, as the DXF reader reads it.
  if (colour == 0 || colour < -255 || colour > 255) {
    AReader.FLoadWarnings.push_back(u"The layer table entry '" + EscapeForMessage(FName, 64) + u"' holds the colour " +
                                    IntToStr(colour) +
                                    u", which no layer takes (1 to 255, negative for a layer that is off): it was "
                                    u"read as " + UnicodeString(colour < 0 ? u"-7" : u"7"));
    colour = colour < 0 ? -7 : 7;
  }
  FEntity->SetColorCAD(ColorCADOf(acIndexColor, static_cast<uint32_t>(std::abs(colour))));
  const int ltype = AReader.ReadRS();
  // Indices from BYBLOCK upwards name no table entry by design, so only a lower index that finds
  // nothing is reported.
  if (!AddReference(AReader, Dwg12RefLType, ltype) && ltype < AReader.ByBlockLTypeIndex())
    AReader.NoteMissingEntry(u"line type", ltype);
}

// Replaces the inherited version so that the layer's name goes through the converter's checked
// setter.
void Tdwg12Layer::FinishRead(Tdwg11Reader&)
{
  FEntity->SetFlags(FFlags);
  TkvDXFConverter::SetLayerNameChecked(static_cast<TkvDXFLayer*>(FEntity), FName);
}

// The fields before the font name take 33 bytes: four doubles and one flag byte. That is the 33 in
// the calculation of the rest; with a name of 32 bytes, an entry of 196 bytes with CRC leaves 196
// - 1 - 32 - 33 - 2 = 128 for the font.
void Tdwg12Style::ReadData(Tdwg11Reader& AReader)
{
  auto* style = static_cast<TkvDXFStyle*>(FEntity);
  style->SetFixedHeight(AReader.ReadRD());
  style->SetWidthFactor(AReader.ReadRD());
  style->SetObliqueAngle(AReader.ReadRD() * Dwg12RadToDeg);
  style->SetTextGenFlags(AReader.ReadRC());
  style->SetLastHeightUsed(AReader.ReadRD());
  // The font file name takes 128 bytes (64 in R2.x files, whose entries are shorter: it fills the entry up to its
  // CRC).
  const int rest = GetLength() - 1 - AReader.NameLength() - 33 - (AReader.HasRecordCRCs() ? 2 : 0);
  // The clamp keeps an entry that is too short from asking for a negative length, and a longer one
  // from reading past the 128 bytes of the name.
  style->SetPrimaryFont(AReader.ReadFixedText(std::clamp(rest, 0, 128)));
}

void Tdwg12LType::ReadData(Tdwg11Reader& AReader)
{
  // The description (48 bytes), the alignment ('A'), the dash count.
  const UnicodeString description = AReader.ReadFixedText(48);
  if (auto* lineType = EntityAs<TkvDXFLineType>(FEntity)) lineType->SetDescription(description);
  AReader.Skip(1);
  // A stored count of 20 is read as 12. The dashes left unread do no harm, as the next entry is
  // found by the entry length.
  const int count = std::min<int>(AReader.ReadRC(), Dwg12MaxDashes);
  if (count == 0) return;
  AReader.ReadRD();  // the pattern length
  TkvLines* lines = FEntity->GetLines();
  for (int i = 0; i < count; ++i) {
    // The value is read even when there is no line list to take it, which keeps the reader in
    // step.
    const double dash = AReader.ReadRD();
    if (lines) lines->AddTick(dash);
  }
}

// Takes the whole view block at once and picks the values by fixed offset, so the order of the
// calls below does not matter. Single doubles are read as the X of a point, and angles are turned
// from radians into degrees.
void Tdwg12VPort::ReadData(Tdwg11Reader& AReader)
{
  const uint8_t* data = AReader.ReadBytes(Dwg12VPortDataSize);
  auto* vport = static_cast<TkvDXFVport*>(FEntity);
  vport->SetViewTarget(Dwg12PointAt(data, 32, true));
  vport->SetViewDirection(Dwg12PointAt(data, 56, true));
  vport->SetViewTwistAngle(Dwg12PointAt(data, 80, false).X * Dwg12RadToDeg);
  vport->SetViewHeight(Dwg12PointAt(data, 88, false).X);
  vport->SetViewCenterPoint(Dwg12PointAt(data, 96, false));
  vport->SetViewAspectRatio(Dwg12PointAt(data, 112, false).X);
  vport->SetCircleZoomPercent(data[146]);
  // The rest of the block: the corners, lens and clipping before the view; after it the view mode, six words of
  // switches (fast zoom, UCS icon, snap, grid, snap style and isopair), the snap rotation, base and spacing and the
  // grid spacing.
  TkvVportValues& v = vport->Values();
  v.LowerLeft = Dwg12PointAt(data, 0, false);
  v.UpperRight = Dwg12PointAt(data, 16, false);
  v.LensLength = Dwg12PointAt(data, 120, false).X;
  v.FrontClip = Dwg12PointAt(data, 128, false).X;
  v.BackClip = Dwg12PointAt(data, 136, false).X;
  // A file before R11 holds no check values: a switch beyond its values is damage, read as its first value (off),
  // with a warning.
  const auto word = [&](int AAt, const char16_t* AWhat, int16_t ALast) {
    // The two bytes form a signed little-endian word: 1F 00 is 31, the highest view mode accepted,
    // while FF FF is -1 and is reported and replaced.
    const auto value = static_cast<int16_t>(data[AAt] | (data[AAt + 1] << 8));
    if (value >= 0 && value <= ALast) return value;
    AReader.FLoadWarnings.push_back(u"The viewport table entry '" + EscapeForMessage(GetName(), 64) + u"' holds the " +
                                    AWhat + u" " + IntToStr(value) + u", which is no value of it: it was read as 0");
    // The explicit type matches the other return; a plain 0 would give the lambda two different
    // return types.
    return int16_t{0};
  };
  v.ViewMode = word(144, u"view mode", 31);
  v.FastZoom = word(148, u"fast zoom switch", 1);
  v.UCSIcon = word(150, u"UCS icon setting", 3);
  v.SnapOn = word(152, u"snap switch", 1);
  v.GridOn = word(154, u"grid switch", 1);
  v.SnapStyle = word(156, u"snap style", 1);
  v.SnapIsoPair = word(158, u"isometric plane", 2);
  v.SnapRotation = Dwg12PointAt(data, 160, false).X * Dwg12RadToDeg;
  v.SnapBase = Dwg12PointAt(data, 168, false);
  v.SnapSpacing = Dwg12PointAt(data, 184, false);
  v.GridSpacing = Dwg12PointAt(data, 200, false);
}

// An erased entry is not attached but stays in the table's list, so the indices of the entries
// after it do not shift.
void Tdwg12VPort::AttachToModel(Tdwg11Reader& AReader, Tdwg12Object* AParent)
{
  if ((FFlags & Dwg12ErasedEntry) != 0) {
    FState.Include(dwg12Load);  // nor loaded: it is freed with the reader
    return;
  }
  Tdwg12NamedEntity::AttachToModel(AReader, AParent);
}

Tdwg12BlockRecord::Tdwg12BlockRecord(TObjectPtr<TkvDXFEntity> AEntity, int ALength)
    : Tdwg12NamedEntity(std::move(AEntity), ALength)
{
}

// The model record is borrowed from the block's entity, so nothing is owned here. The borrowing
// base constructor takes no length, hence the assignment in the body.
Tdwg12BlockRecord::Tdwg12BlockRecord(Tdwg12Block* ABlock, TkvDXFEntity* ARecord, int ALength)
    : Tdwg12NamedEntity(ARecord), FBlock(ABlock)
{
  FLength = ALength;
}

void Tdwg12BlockRecord::ReadData(Tdwg11Reader& AReader)
{
  // The two top bits are no part of the offset: 0x40000123 becomes 0x123. The result counts from
  // the start of the blocks section and is the key under which the block's record is looked up.
  FOffset = AReader.ReadRL() & 0x3FFFFFFF;
  // The layout blocks are renamed to the spelling with an asterisk, which the names of the model
  // use.
  if (SameText(FName, u"$MODEL_SPACE") || SameText(FName, u"$PAPER_SPACE")) FName[0] = u'*';
  // The entry is added to the table only after it is read, so the count equals its own index. The
  // fifth entry gets 4: with flag 0x01 the name *D becomes *D4, and with flag 0x80 the stored name
  // is dropped for *U4.
  const UnicodeString number = AsciiToUnicode(std::to_string(AReader.FBlockRecords->GetCount()));
  if (FFlags & 0x01) FName += number;
  if (FFlags & 0x80) FName = u"*U" + number;
}

// --- The class table ----------------------------------------------------------------------------------------------

namespace {

// Makes a reader object together with the new model object it owns. R must have a constructor that
// takes the entity and the entry length.
template <class R, class M>
Tdwg12ObjectPtr NewDwg12(int ALength)
{
  return std::make_unique<R>(TObjectPtr<TkvDXFEntity>(new M()), ALength);
}

Tdwg12ObjectPtr NewDwg12Dummy(int) { return std::make_unique<Tdwg12Dummy>(); }

template <class R, class M>
Tdwg12Class Dwg12Row()
{
  return {&NewDwg12<R, M>, M::StaticClass()};
}

// Built on the first call and shared after that. Entity type codes and table kinds index the same
// array, so a kind must not coincide with a type code in use.
const std::array<Tdwg12Class, Dwg12ClassCount>& Dwg12ClassTable()
{
  static const std::array<Tdwg12Class, Dwg12ClassCount> table = [] {
    std::array<Tdwg12Class, Dwg12ClassCount> t;
    // Every index starts as a placeholder with no model class, so the codes not set below, such as
    // 5, 6, 10, 13 and 17, still give an object that can be read past by its length.
    t.fill({&NewDwg12Dummy, nullptr});
    t[1] = Dwg12Row<Tdwg12Line, TkvDXFLine>();
    t[2] = Dwg12Row<Tdwg12Point, TkvDXFPoint>();
    t[3] = Dwg12Row<Tdwg12Circle, TkvDXFCircle>();
    t[4] = Dwg12Row<Tdwg12Shape, TkvDXFShape>();
    t[7] = Dwg12Row<Tdwg12Text, TkvDXFText>();
    t[8] = Dwg12Row<Tdwg12Arc, TkvDXFArc>();
    t[9] = Dwg12Row<Tdwg12Trace, TkvDXFTrace>();
    t[11] = Dwg12Row<Tdwg12Solid, TkvDXFSolid>();
    t[12] = Dwg12Row<Tdwg12Block, TkvDXFBlock>();
    t[14] = Dwg12Row<Tdwg12Insert, TkvDXFInsert>();
    t[15] = Dwg12Row<Tdwg12Attdef, TkvDXFAttdef>();
    t[16] = Dwg12Row<Tdwg12Attrib, TkvDXFAttrib>();
    t[18] = Dwg12Row<Tdwg12ClosedPLine, TkvDXFPolyline>();
    t[19] = Dwg12Row<Tdwg12PLine, TkvDXFPolyline>();
    t[20] = Dwg12Row<Tdwg12Vertex, TkvDXFVertex>();
    t[21] = Dwg12Row<Tdwg12Line3D, TkvDXFLine>();
    t[22] = Dwg12Row<Tdwg12Face, TkvDXF3dFace>();
    t[23] = Dwg12Row<Tdwg12Dim, TkvDXFDimension>();
    t[24] = Dwg12Row<Tdwg12Viewport, TkvDXFViewport>();
    t[Dwg12KindBlockRecord] = Dwg12Row<Tdwg12BlockRecord, TkvDXFBlockRecord>();
    t[Dwg12KindLType] = Dwg12Row<Tdwg12LType, TkvDXFLineType>();
    t[Dwg12KindLayer] = Dwg12Row<Tdwg12Layer, TkvDXFLayer>();
    t[Dwg12KindVPort] = Dwg12Row<Tdwg12VPort, TkvDXFVport>();
    t[Dwg12KindStyle] = Dwg12Row<Tdwg12Style, TkvDXFStyle>();
    return t;
  }();
  return table;
}

}  // namespace

// An index outside the table falls back to row 0, a placeholder, so any type code byte from a file
// can be looked up.
const Tdwg12Class& Dwg12ClassOf(int AIndex)
{
  const auto& table = Dwg12ClassTable();
  return table[AIndex >= 0 && AIndex < Dwg12ClassCount ? AIndex : 0];
}

// Never returns null. A placeholder for a code from 1 to 127 remembers the code, so that its
// FinishRead can report the kind.
Tdwg12ObjectPtr Dwg12CreateObject(int AIndex, int ALength)
{
  Tdwg12ObjectPtr object = Dwg12ClassOf(AIndex).Create(ALength);
  // A type code with its high bit set is an erased entity, which the drawing no longer holds.
  if (auto* dummy = dynamic_cast<Tdwg12Dummy*>(object.get()); dummy && AIndex > 0 && AIndex < 128)
    dummy->FTypeCode = AIndex;
  return object;
}

// Known does not mean that a reader class exists: 5, 6, 13 and 17 pass this test but are created
// as placeholders.
bool Dwg12KnownTypeCode(int ATypeCode) { return ATypeCode >= 1 && ATypeCode <= 24 && ATypeCode != 10; }

UnicodeString Dwg12EntityKindName(int ATypeCode)
{
  // The type codes of entity records by their DXF names (21, the 3D line of R10, is a LINE); the others by number.
  static constexpr const char16_t* names[] = {
      nullptr,   u"LINE",  u"POINT",   u"CIRCLE", u"SHAPE",  u"REPEAT", u"ENDREP", u"TEXT",     u"ARC",
      u"TRACE",  nullptr,  u"SOLID",   u"BLOCK",  u"ENDBLK", u"INSERT", u"ATTDEF", u"ATTRIB",   u"SEQEND",
      nullptr,   u"POLYLINE", u"VERTEX", u"LINE", u"3DFACE", u"DIMENSION", u"VIEWPORT"};
  // Type 18 has no name in the list but is the head of a polyline. A code without a name is given
  // by number, so 10 becomes TYPE 10.
  if (ATypeCode == 18) return u"POLYLINE";
  if (ATypeCode > 0 && size_t(ATypeCode) < std::size(names) && names[ATypeCode]) return names[ATypeCode];
  return u"TYPE " + IntToStr(ATypeCode);
}

// Runs after the record has been passed over. A negative code marks a placeholder with nothing to
// report.
void Tdwg12Dummy::FinishRead(Tdwg11Reader& AReader)
{
  if (FTypeCode < 0) return;
  // The kinds of the type codes these files use that have no reader (block, sequence and repeat ends are structure).
  AReader.FLeftOut.Note(Dwg12EntityKindName(FTypeCode), lpEntity);
}

// Called when a parent's model object did not take a child. If either side has no model object
// there is nothing to name, and nothing is noted. The child's entity type decides whether it
// counts as an entity or as a table entry.
void Dwg12NoteRefused(Tdwg11Reader& AReader, const Tdwg12Object& AChild, const Tdwg12Object& AParent)
{
  const TkvDXFEntity* child = AChild.GetEntity();
  const TkvDXFEntity* parent = AParent.GetEntity();
  if (!child || !parent) return;
  AReader.FLeftOut.NoteDropped(EntNameOfClassName(child->ClassType()->Name),
                               child->GetEntType() != ceEntity ? lpEntity : lpTableEntry, lwMisplaced,
                               LeftOutInRecord(EntNameOfClassName(parent->ClassType()->Name)));
}
