// The entity root, owner records, holders and the storing bases.
#include "document/DXFConvEntity.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "document/DXFConvDictionaries.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvHandleMap.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLinks.h"
#include "document/DXFConvRoutines.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"

// ---------------------------------------------------------------------------------------------------------------
// Owner records and holders.

TkvHolderLinks::~TkvHolderLinks()
{
  // An object that goes while holders still point at it detaches each of them here. FCounted is
  // cleared too, so a holder's later destructor releases no count on a record that is gone.
  while (FFirst) {
    TkvTableItem* holder = FFirst;
    FFirst = holder->FNext;
    holder->FItem = nullptr;
    holder->FCounted = nullptr;
    holder->FLinks = nullptr;
    holder->FPrev = nullptr;
    holder->FNext = nullptr;
  }
}

// Walks the whole chain, since no running count is kept; the cost grows with the number of
// holders.
int TkvHolderLinks::Count() const
{
  int n = 0;
  for (const TkvTableItem* h = FFirst; h; h = h->FNext) ++n;
  return n;
}

// The answer is a copy of the pointers, newest holder first, because Link puts each one at the
// front. A caller can set these holders to another object while going through the vector; a walk
// over FNext would lose its way, as Unlink clears that field.
std::vector<TkvTableItem*> TkvHolderLinks::List() const
{
  std::vector<TkvTableItem*> holders;
  for (TkvTableItem* h = FFirst; h; h = h->FNext) holders.push_back(h);
  return holders;
}

TkvOwneredItem::~TkvOwneredItem() = default;

// Having an owner counts as one reference, whoever the owner is. From a count of 2 with no owner,
// setting owner A gives 3, changing to owner B leaves 3, and setting nullptr gives 2 again.
// Nothing is freed here even when the count falls to 0; the holders do that in SetItem and in
// their destructor.
void TkvOwneredItem::SetOwner(TkvDXFEntity* AOwner)
{
  if (AOwner == FOwner) return;
  if (!FOwner) ++FRefCount;
  FOwner = AOwner;
  if (!AOwner) --FRefCount;
}

void TkvNamedItem::SetName(const UnicodeString& AName)
{
  if (AName == FName) return;
  // The entry leaves the owner's name index while the record still has its old name, and returns
  // once the new one is set. With the order changed, the index would be asked to remove a name it
  // never held for this object.
  if (FOwner) FOwner->RemoveFromNameIndex(FAncestor);
  FName = AName;
  if (FOwner) FOwner->AddToNameIndex(FAncestor);
}

TkvTableItem::~TkvTableItem()
{
  // The holder's own counting record decides, not an override: a holder that counted nothing releases nothing.
  TkvDXFEntity* old = FItem;
  // Read before Unlink, which clears FCounted and FItem. The object is freed only if this was the
  // last reference, no owner has it, and its own Free has not begun.
  TkvOwneredItem* counted = FCounted;
  Unlink();
  if (counted && counted->ObjRelease() <= 0 && !counted->GetOwner() && !counted->Destroying()) FreeObject(old);
}

void TkvTableItem::SetItem(TkvDXFEntity* AValue)
{
  if (AValue == FItem || IsClosed()) return;
  TkvDXFEntity* old = FItem;
  TkvOwneredItem* oldCounted = FCounted;
  Unlink();
  // The new object gains its reference before the old one loses its own, so that releasing the old one can never
  // free the new one.
  FItem = AValue;
  if (TkvOwneredItem* record = GetObjItem(AValue)) {
    record->ObjAddRef();
    FCounted = record;
  }
  // Link files the holder under FItem, so FItem must already be the new object. With nullptr it
  // does nothing, which leaves the holder empty and unlisted.
  Link();
  if (oldCounted && oldCounted->ObjRelease() <= 0 && !oldCounted->GetOwner() && !oldCounted->Destroying())
    FreeObject(old);
}

bool TkvTableItem::IsLink() const { return IsLinkObject(FItem); }

void TkvTableItem::Close()
{
  SetItem(nullptr);
  // The closed mark is an FNext that points at the holder itself. It has to follow SetItem, whose
  // Unlink resets FNext to null. The loop is never walked, since Unlink follows FNext only when
  // FLinks is set, and a closed holder has none.
  FNext = this;
}

// Answers the record whose count a holder must raise, or nullptr where nothing is counted: for no
// object, for a link placeholder, and for an object without a named record. Such objects can still
// be held and listed, but holders letting go of them never free them.
TkvOwneredItem* TkvTableItem::GetObjItem(TkvDXFEntity* AObject) const
{
  if (!AObject || IsLinkObject(AObject)) return nullptr;
  return AObject->GetNamedItem();
}

// Puts the holder at the front of the object's list in constant time. An object that offers no
// list leaves FLinks null; the holder then still points at it but is not told when it goes.
void TkvTableItem::Link()
{
  if (!FItem) return;
  TkvHolderLinks* links = FItem->GetHolderLinks();
  if (!links) return;
  FLinks = links;
  FPrev = nullptr;
  FNext = links->FFirst;
  if (FNext) FNext->FPrev = this;
  links->FFirst = this;
}

void TkvTableItem::Unlink()
{
  if (FLinks) {
    // No predecessor means the holder is the first, so the list's head moves on instead.
    if (FPrev)
      FPrev->FNext = FNext;
    else
      FLinks->FFirst = FNext;
    if (FNext) FNext->FPrev = FPrev;
  }
  FLinks = nullptr;
  FPrev = nullptr;
  FNext = nullptr;
  FItem = nullptr;
  // The count itself is not released here. Callers copy FCounted beforehand and release it
  // afterwards, when this holder no longer refers to the object.
  FCounted = nullptr;
}

void TkvStyleItem::SetItem(TkvDXFEntity* AValue)
{
  // The base class makes the same test, but its early return cannot be seen from here. Without
  // repeating it, FOnChange would also run when nothing changed. The handler runs after the change
  // and so finds the new item in place.
  if (AValue == GetItem() || IsClosed()) return;
  TkvTableItem::SetItem(AValue);
  if (FOnChange) FOnChange(this);
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFEntity.

KV_IMPLEMENT_CLASS(TkvDXFEntity, TkvListObject)

TkvDXFEntity::~TkvDXFEntity() = default;

namespace {

// The objects whose Free was called while a phase of another object's Free ran on this thread; nil when no Free
// runs (or inside a TkvFreeAtOnceScope): a Free is then the outermost one.
thread_local std::vector<TkvDXFEntity*>* tlFreedMeanwhile = nullptr;

// Runs the phases of AObject and of everything freed meanwhile, depth first: the objects a phase let go are freed
// completely, in the order they were let go, before the next phase of the object whose phase let them go.
void RunFreePhases(TkvDXFEntity* AObject)
{
  // What the phases let go is kept in one list for the whole walk: the objects let go by the last phase of a frame
  // lie in pending[Begin, End), above those of the frames under it (a frame runs a phase only when it is on top),
  // so that freeing a drawing makes no allocation per object.
  struct TFrame {
    TkvDXFEntity* Object;
    // The phase to run next: 0 is Clear, 1 ReleaseReferences, 2 FreeOwnedParts, and from 3 on the
    // object is deleted.
    int Phase;
    size_t Begin;  // where the objects its last phase let go start in pending
    size_t End;
    size_t Next;  // the next of them to free
  };
  // Puts the thread's pointer back on every way out, an exception included. Otherwise it could go
  // on pointing at the local list pending after that list is gone.
  struct TRestore {
    std::vector<TkvDXFEntity*>* Saved = tlFreedMeanwhile;
    ~TRestore() { tlFreedMeanwhile = Saved; }
  } restore;
  std::vector<TkvDXFEntity*> pending;
  std::vector<TFrame> stack;
  stack.push_back({AObject, 0, 0, 0, 0});
  while (!stack.empty()) {
    // An index and not a reference, because the push_back below may move the frames in memory.
    const size_t top = stack.size() - 1;
    // If the Clear of A lets B and C go, pending is [B, C] and A's range is 0 to 2. B starts with
    // its range at 2, so what B lets go lies above C. After B and C are gone, pending shrinks to 0
    // entries and A goes on with ReleaseReferences.
    if (stack[top].Next < stack[top].End) {
      TkvDXFEntity* freed = pending[stack[top].Next++];
      stack.push_back({freed, 0, pending.size(), pending.size(), pending.size()});
      continue;
    }
    // This reference holds through the phases because a Free called in one of them only appends to
    // pending and leaves this stack alone. It ends with the pop_back of the last phase.
    TFrame& frame = stack[top];
    // Everything the last phase let go is freed: its place (and whatever lies above it) is free again.
    pending.resize(frame.Begin);
    TkvDXFEntity* object = frame.Object;
    tlFreedMeanwhile = &pending;
    switch (frame.Phase++) {
      case 0: object->Clear(true); break;
      case 1: object->ReleaseReferences(); break;
      case 2: object->FreeOwnedParts(); break;
      default: {
        // The destructors may still let objects go: they are freed after the object, in its place on the stack.
        const size_t begin = frame.Begin;
        delete object;
        stack.pop_back();
        // Pushed from last to first so that the first object let go ends on top and is freed
        // first. For X and then Y, Y is pushed before X.
        for (size_t i = pending.size(); i > begin; --i)
          stack.push_back({pending[i - 1], 0, pending.size(), pending.size(), pending.size()});
        tlFreedMeanwhile = nullptr;
        // Skips the lines after the switch, which write to the frame that has just been popped.
        continue;
      }
    }
    // What this phase added to pending becomes the frame's range, and the next turns of the loop
    // free it before the following phase starts.
    frame.End = pending.size();
    frame.Next = frame.Begin;
    tlFreedMeanwhile = nullptr;
  }
}

}  // namespace

// With the list pointer cleared, a Free inside the scope counts as an outermost one and has run
// all its phases when it returns, even in the middle of another object's Free. Scopes must end in
// the reverse order of their start, as each restores the value it found.
TkvFreeAtOnceScope::TkvFreeAtOnceScope() : FSaved(tlFreedMeanwhile) { tlFreedMeanwhile = nullptr; }

TkvFreeAtOnceScope::~TkvFreeAtOnceScope() { tlFreedMeanwhile = static_cast<std::vector<TkvDXFEntity*>*>(FSaved); }

void TkvDXFEntity::Free()
{
  // Marked at once: a holder that releases the last reference meanwhile does not free the object again.
  if (TkvNamedItem* record = GetNamedItem()) record->SetDestroying();
  // While another object's phase runs, this call only queues the object. It still exists when Free
  // returns, and its own phases run later from the loop in RunFreePhases.
  if (tlFreedMeanwhile) {
    tlFreedMeanwhile->push_back(this);
    return;
  }
  RunFreePhases(this);
}

int TkvDXFEntity::AddToNameIndex(TkvDXFEntity*) { return -1; }
bool TkvDXFEntity::BeginExtDataBlock(TkvCADExtendedData&) { return false; }
bool TkvDXFEntity::IsDrawingEntity() const { return false; }
bool TkvDXFEntity::IsHandleRequired() const { return false; }
int TkvDXFEntity::RemoveFromNameIndex(TkvDXFEntity*) { return -1; }
void TkvDXFEntity::EndExtDataBlock(TkvCADExtendedData&) {}
TFRect TkvDXFEntity::GetBox() const { return BadRectSentinel; }
TkvColorCAD TkvDXFEntity::GetColorCAD() const { return ColorCADByLayer; }
bool TkvDXFEntity::GetComplex() const { return false; }

// Climbs the owners and answers the first document one of them stores; the object's own stored one
// is not asked here. For owners that run from this to A, B and back to A, behind has moved to A
// after two steps, so the third step meets it and the answer is nullptr instead of an endless
// climb.
TkvDXFConverter* TkvDXFEntity::GetConverter() const
{
  // One step of a second pointer for every two of the climb: the two meet when the chain comes back on itself.
  const TkvDXFEntity* behind = this;
  uint32_t climbed = 0;
  for (const TkvDXFEntity* owner = GetOwner(); owner; owner = owner->GetOwner()) {
    if (TkvDXFConverter* converter = owner->GetStoredConverter()) return converter;
    if (owner == behind) return nullptr;
    if (++climbed % 2 == 0) behind = behind->GetOwner();
  }
  return nullptr;
}

int TkvDXFEntity::GetCount() const { return 0; }
TkvDXFEntity* TkvDXFEntity::GetEntity(int) const { return nullptr; }
TkvCADEntities TkvDXFEntity::GetEntType() const { return ceEntity; }
TkvEntClass TkvDXFEntity::GetEntClass() const { return {gtCAD, {static_cast<uint8_t>(GetEntType())}}; }
TFPoint TkvDXFEntity::GetExtrusion() const { return DefaultExtrusion; }

// The entity has no field for its dictionary: the document keeps it in a table by handle. An
// entity with no handle or no document therefore has none.
TkvDXFEntity* TkvDXFEntity::GetDictionary() const
{
  const uint64_t handle = GetHandle();
  if (handle == 0) return nullptr;
  TkvDXFConverter* converter = GetConverter();
  if (!converter) return nullptr;
  TkvEntityDictionary* dictionary = converter->GetEntityDictionary();
  TkvDictionaryItem* item = dictionary ? dictionary->Find(handle) : nullptr;
  return item ? item->GetItem() : nullptr;
}

TkvDXFEntity* TkvDXFEntity::GetEntityDimStyle() const { return nullptr; }
TkvDXFEntity* TkvDXFEntity::GetEntityTextStyle() const { return nullptr; }
void TkvDXFEntity::FreeSubEntityGroup() {}
TkvNamedItem* TkvDXFEntity::GetNamedItem() const { return nullptr; }
bool TkvDXFEntity::RebuildSubEntityGroup(TObject*) { return false; }
bool TkvDXFEntity::HasSubEntityGroup() const { return false; }
bool TkvDXFEntity::OwnsSubEntities() const { return false; }
TkvDXFGroup* TkvDXFEntity::GetSubEntityGroup() const { return nullptr; }
uint8_t TkvDXFEntity::GetInternalFlags() const { return 0; }
uint64_t TkvDXFEntity::GetHandle() const { return 0; }
TkvLines* TkvDXFEntity::GetLines() const { return SharedEmptyLines(); }
TkvDXFEntity* TkvDXFEntity::GetLayer() const { return nullptr; }
uint16_t TkvDXFEntity::GetPenEndCap() const { return 0; }
uint16_t TkvDXFEntity::GetPenJoin() const { return 0; }
TkvDXFEntity* TkvDXFEntity::GetLineType() const { return nullptr; }
double TkvDXFEntity::GetLineTypeScale() const { return 1.0; }
double TkvDXFEntity::GetLineWeight() const { return LineWeightByLayer; }
bool TkvDXFEntity::GetFlagBit4() const { return false; }
UnicodeString TkvDXFEntity::GetName() const { return EntName(); }
TNotifyEvent TkvDXFEntity::GetOnDraw() const { return {}; }
TkvDXFEntity* TkvDXFEntity::GetOwner() const { return nullptr; }
int TkvDXFEntity::GetPaperSpace() const { return 0; }
int32_t TkvDXFEntity::GetFlags() const { return 0; }

// An entity shows only if its layer is neither frozen nor hidden and its own visibility is on.
// Without a layer only its own setting counts.
bool TkvDXFEntity::GetVisible() const
{
  // The layer's frozen bit is bit 0 of its flags; a placeholder layer answers neither frozen nor hidden.
  if (const TkvDXFEntity* layer = GetLayer()) {
    if ((layer->GetFlags() & 0x1) != 0 || !layer->GetVisible()) return false;
  }
  return GetVisibility();
}

bool TkvDXFEntity::GetVisibility() const { return true; }

void TkvDXFEntity::AssignHandle(TkvDXFConverter* AConverter)
{
  if (AConverter) AConverter->AssignEntityHandle(this);
}

// The plain entity hands itself to the first procedure once and passes on its result. A cut by the
// viewport or a missing procedure gives 0.
int TkvDXFEntity::DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc)
{
  if (!IsVisibleInViewPort(AConverter) || !AProc) return 0;
  return AProc(this);
}

// The cut applies only in import mode with the viewport cut switched on; otherwise every entity
// passes. Only a relation of -1 drops one, and without iteration parameters the box is taken
// untransformed.
bool TkvDXFEntity::IsVisibleInViewPort(TkvDXFConverter* AConverter) const
{
  if (!AConverter || AConverter->GetImportMode() != imImport || !AConverter->GetViewPortCut()) return true;
  const TkvCADIterate* params = AConverter->GetParams();
  const TFMatrix& matrix = params ? params->Matrix : IdentityMatrix;
  return TransformedBoxRelation(GetBox(), AConverter->GetViewPortRect(), matrix) != -1;
}

bool TkvDXFEntity::UsesLineWeight() const { return true; }

// The converter goes last because SetDictionary(nullptr) still needs the document, and the handle,
// to find the entry to drop.
void TkvDXFEntity::ReleaseReferences()
{
  FreeSubEntityGroup();
  SetDictionary(nullptr);
  SetLineType(nullptr);
  SetLayer(nullptr);
  SetConverter(nullptr);
}

void TkvDXFEntity::FreeOwnedParts() {}
void TkvDXFEntity::Loaded(TkvDXFConverter*) {}
void TkvDXFEntity::RepairReadValues(TkvDXFConverter&) {}
void TkvDXFEntity::ResolveLinks(TkvDXFConverter*) {}

// With a document, each change is passed on to it. Without one, only an added child is noted.
void TkvDXFEntity::ChildListNotify(TkvDXFEntity* AChild, TListNotification AAction)
{
  if (TkvDXFConverter* converter = GetConverter())
    converter->NotifyChildListChange(AChild, AAction, this);
  else if (AAction == lnAdded)
    NoteUntoldModelChange();  // no document hears it: a register that reaches this container would not know
}

TkvDXFEntity* TkvDXFEntity::RemoveReferenceTo(TkvDXFEntity* AObject) { return AObject; }
void TkvDXFEntity::SetColorCAD(const TkvColorCAD&) {}
void TkvDXFEntity::SetConverter(TkvDXFConverter*) {}

void TkvDXFEntity::SetDictionary(TkvDXFEntity* AValue)
{
  const uint64_t handle = GetHandle();
  if (handle == 0) return;
  TkvDXFConverter* converter = GetConverter();
  // An entity that is not yet in a document uses the one of the dictionary it is given, so that
  // the entry can be made before the entity is placed.
  if (!converter && AValue) converter = AValue->GetConverter();
  if (!converter) return;
  if (!AValue) {
    // Only the entity's own entry goes: an object of a damaged file can share another's handle.
    converter->DropEntityDictionaryEntry(this, handle);
    return;
  }
  TkvEntityDictionary* dictionary = converter->GetEntityDictionary();
  if (!dictionary) return;
  if (TkvDictionaryItem* entry = dictionary->Find(handle)) {
    entry->SetItem(AValue);
    return;
  }
  // The pointer keeps the new item until Add has returned, so that a failing Add does not leak it;
  // after that it gives it up.
  TObjectPtr<TkvDictionaryItem> item(new TkvDictionaryItem(this));
  dictionary->Add(handle, item.get());
  item.release()->SetItem(AValue);
}

void TkvDXFEntity::SetExtrusion(const TFPoint&) {}
void TkvDXFEntity::SetEntity(int, TkvDXFEntity*) {}
void TkvDXFEntity::SetInternalFlags(uint8_t) {}
void TkvDXFEntity::SetHandle(uint64_t) {}
void TkvDXFEntity::SetLayer(TkvDXFEntity*) {}
void TkvDXFEntity::SetPenEndCap(uint16_t) {}
void TkvDXFEntity::SetPenJoin(uint16_t) {}
void TkvDXFEntity::SetLineType(TkvDXFEntity*) {}
void TkvDXFEntity::SetLineTypeScale(double) {}
void TkvDXFEntity::SetLineWeight(double) {}
void TkvDXFEntity::SetFlagBit4(bool) {}
void TkvDXFEntity::SetName(const UnicodeString&) {}
void TkvDXFEntity::SetOnDraw(TNotifyEvent) {}
void TkvDXFEntity::AssignOwner(TkvDXFEntity*) {}
void TkvDXFEntity::SetPaperSpace(int) {}
void TkvDXFEntity::SetFlags(int32_t) {}
void TkvDXFEntity::SetVisible(bool) {}
void TkvDXFEntity::SetVisibility(bool) {}

void TkvDXFEntity::AssignEntity(const TkvDXFEntity* ASource)
{
  if (!ASource || IsLinkObject(ASource)) return;
  SetLineWeight(ASource->GetLineWeight());
  SetLineTypeScale(ASource->GetLineTypeScale());
  // Extended data is copied in depth, so source and copy can change or free theirs independently.
  // Handle, name, colour and owner are not taken over here: Clone adds the handle and derived
  // classes add their own fields.
  if (ASource != this) {
    const auto copyOf = [](const TkvCADExtendedData* AData) {
      TObjectPtr<TkvCADExtendedData> copy;
      if (AData) {
        copy.reset(new TkvCADExtendedData());
        copy->AssignData(AData);
      }
      return copy;
    };
    SetXData(copyOf(ASource->GetXData()));
    SetAppData(copyOf(ASource->GetAppData()));
  }
}

void TkvDXFEntity::Clear(bool) {}

// The count before the insertion is the index of the new last child. It is answered only if
// InsertEntity accepted the child, which the base class does not.
int TkvDXFEntity::AddEntity(TkvDXFEntity* AEntity)
{
  const int count = GetCount();
  return InsertEntity(count, AEntity) ? count : -1;
}

TkvDXFEntity* TkvDXFEntity::DeleteEntity(int) { return nullptr; }

// Both children are read before either is written; otherwise the second SetEntity would put back
// what the first had just stored.
void TkvDXFEntity::ExchangeEntity(int AIndex1, int AIndex2)
{
  TkvDXFEntity* first = GetEntity(AIndex1);
  TkvDXFEntity* second = GetEntity(AIndex2);
  SetEntity(AIndex1, second);
  SetEntity(AIndex2, first);
}

// Searches from the end, so for a child listed twice, as in [A, B, A], the answer for A is 2. It
// is -1 when the child is not there.
int TkvDXFEntity::IndexOfEntity(const TkvDXFEntity* AEntity) const
{
  for (int i = GetCount() - 1; i >= 0; --i)
    if (GetEntity(i) == AEntity) return i;
  return -1;
}

int TkvDXFEntity::IndexOfName(const UnicodeString& AName) const
{
  int index;
  // This call must set index also when no name matches, since it starts without a value.
  // FindEntByName takes a negative index as no match.
  FindIndexByEntName(this, AName, false, index);
  return index;
}

bool TkvDXFEntity::InsertEntity(int, TkvDXFEntity*) { return false; }

TkvDXFEntity* TkvDXFEntity::FindEntByName(const UnicodeString& AName) const
{
  const int i = IndexOfName(AName);
  return i >= 0 ? GetEntity(i) : nullptr;
}

void TkvDXFEntity::Draw() {}

UnicodeString TkvDXFEntity::EntName() const { return EntNameOfClassName(ClassType()->Name); }

bool TkvDXFEntity::GetExtData(TkvCADExtendedData&) const { return false; }

// Answers false, with no point reported, when the box is invalid or no procedure is given.
bool TkvDXFEntity::GetBoxPoints(TFPointProc AProc, bool AAll) const
{
  const TFRect box = GetBox();
  if (IsInvalidBox(box) || !AProc) return false;
  ReportBoxCorners(box, AProc, AAll);
  return true;
}

double TkvDXFEntity::GetThickness() const { return 0; }
bool TkvDXFEntity::IsInsert() const { return false; }
bool TkvDXFEntity::IsOnePixelOptimisationValid() const { return true; }
void TkvDXFEntity::SetExtData(const TkvCADExtendedData&) {}

// Takes over the data. A block without entries is stored as nullptr, so the stored pointer is
// either null or has at least one entry at that time.
void TkvDXFEntity::SetXData(TObjectPtr<TkvCADExtendedData> AData)
{
  if (AData && AData->DataCount() == 0) AData.reset();
  FXData = std::move(AData);
}

void TkvDXFEntity::SetAppData(TObjectPtr<TkvCADExtendedData> AData)
{
  if (AData && AData->DataCount() == 0) AData.reset();
  FAppData = std::move(AData);
}
void TkvDXFEntity::SetLWeight(int) {}
TkvSourcePos TkvDXFEntity::GetSrcStart() const { return nullptr; }
void TkvDXFEntity::SetSrcStart(TkvSourcePos) {}
TkvSourcePos TkvDXFEntity::GetSrcEnd() const { return nullptr; }
void TkvDXFEntity::SetSrcEnd(TkvSourcePos) {}

TkvDXFConverter* TkvDXFEntity::GetStoredConverter() const { return nullptr; }

bool TkvDXFEntity::MayHold(const TkvDXFEntity*) const { return true; }

// The list lives in the named record. An entity without one has no list here, so its holders go
// unlisted unless a derived class offers a list of its own.
TkvHolderLinks* TkvDXFEntity::GetHolderLinks()
{
  TkvNamedItem* record = GetNamedItem();
  return record ? &record->Holders() : nullptr;
}

// The handle comes first because SetConverter of an object entity queues whatever still has handle
// 0. Values are repaired before Loaded, so that Loaded works with the mended ones. Without a
// document the repair is skipped, but Loaded still runs.
void TkvDXFEntity::LoadedByConverter(TkvDXFConverter* AConverter)
{
  AssignHandle(AConverter);
  SetConverter(AConverter);
  if (AConverter) RepairReadValues(*AConverter);
  Loaded(AConverter);
}

// The clone carries its source's handle as well, so a search by handle cannot tell the two apart
// while both are in one container.
void TkvDXFEntity::Clone(const TkvDXFEntity* ASource)
{
  if (!ASource) return;
  AssignEntity(ASource);
  SetHandle(ASource->GetHandle());
}

// Searches from the end, so the last of several children with the same handle is found. A search
// for 0 finds the last child without a handle.
int TkvDXFEntity::IndexOfHandle(uint64_t AHandle) const
{
  for (int i = GetCount() - 1; i >= 0; --i) {
    const TkvDXFEntity* child = GetEntity(i);
    if (child && child->GetHandle() == AHandle) return i;
  }
  return -1;
}

// Tests the direct children first and the object itself never. Only with ASearchChildren does it
// go deeper, and only with ASearchInserts also into the blocks of inserts.
TkvDXFEntity* TkvDXFEntity::FindEntByHandle(uint64_t AHandle, bool ASearchChildren, bool ASearchInserts) const
{
  int i = IndexOfHandle(AHandle);
  if (i >= 0) return GetEntity(i);
  if (!ASearchChildren) return nullptr;

  // Depth first, children in order, an insert's block after the insert's own children. The walk keeps its own
  // stack (deep nesting cannot exhaust the call stack), and a block reached through inserts is searched once: a
  // block that holds an insert of itself, directly or through other blocks, ends the search instead of repeating it.
  struct Frame {
    const TkvDXFEntity* Object;
    int Next;
    bool BlockDone;
  };
  std::vector<Frame> stack{{this, 0, false}};
  std::unordered_set<const TkvDXFEntity*> blocks;
  while (!stack.empty()) {
    // Every push_back below is followed at once by continue, as it may move the frames and end
    // this reference.
    Frame& frame = stack.back();
    const TkvDXFEntity* object = frame.Object;
    if (frame.Next < object->GetCount()) {
      const TkvDXFEntity* child = object->GetEntity(frame.Next++);
      if (!child) continue;
      // The child's own children are tested together before the walk descends, so a match directly
      // below the child is found before one deeper down.
      i = child->IndexOfHandle(AHandle);
      if (i >= 0) return child->GetEntity(i);
      stack.push_back({child, 0, false});
      continue;
    }
    if (!frame.BlockDone) {
      // The insert's frame comes to the top again when its block has been searched. The flag then
      // lets it be popped instead of entering the block a second time.
      frame.BlockDone = true;
      if (ASearchInserts && object->IsInsert()) {
        const auto* insert = dynamic_cast<const IkvInsertBlock*>(object);
        const TkvDXFEntity* block = insert ? insert->GetBlock() : nullptr;
        // The insertion fails for a block already seen. If block B holds an insert of B, the outer
        // insert enters B, the inner one finds it in the set and is popped, and the search ends.
        if (block && blocks.insert(block).second) {
          i = block->IndexOfHandle(AHandle);
          if (i >= 0) return block->GetEntity(i);
          stack.push_back({block, 0, false});
          continue;
        }
      }
    }
    stack.pop_back();
  }
  return nullptr;
}

// Removes every occurrence: for [A, B, A] it deletes index 2, then index 0, and answers true. The
// count is compared after each deletion because a DeleteEntity that removes nothing, like that of
// the base class, would keep the loop running forever.
bool TkvDXFEntity::RemoveEntity(TkvDXFEntity* AEntity)
{
  bool removed = false;
  for (int i = IndexOfEntity(AEntity); i >= 0; i = IndexOfEntity(AEntity)) {
    const int count = GetCount();
    DeleteEntity(i);
    if (GetCount() >= count) break;  // a container that does not unlink
    removed = true;
  }
  return removed;
}

TColor TkvDXFEntity::GetColor() const { return ColorCADToColor(GetColorCAD()); }
void TkvDXFEntity::SetColor(TColor AValue) { SetColorCAD(ColorValueToColorCAD(AValue)); }

// The callback carries a bare pointer to this container, so it may be called only while the
// container lives.
TkvObjProcListNotify TkvDXFEntity::ChildNotifyProc()
{
  return {[](void* Self, void* Ptr, TListNotification Action) {
            static_cast<TkvDXFEntity*>(Self)->ChildListNotify(static_cast<TkvDXFEntity*>(Ptr), Action);
          },
          this};
}

UnicodeString EntNameOfClassName(std::string_view AClassName)
{
  UnicodeString name = UpperCase(AsciiToUnicode(AClassName));
  // Six characters go, the prefix and the three letters after it, whichever they are: "TkvDXFLine"
  // gives "LINE". A shorter name that starts with the prefix becomes empty.
  if (name.size() >= 3 && name.compare(0, 3, u"TKV") == 0) name.erase(0, std::min<size_t>(6, name.size()));
  return name;
}

UnicodeString RecordKindName(const TkvDXFEntity& AObject)
{
  static const std::pair<std::u16string_view, std::u16string_view> records[] = {
      {u"IMAGEENT", u"IMAGE"},         {u"CURVEPOLYGON", u"HATCH"},  {u"GRADIENTPOLYGON", u"HATCH"},
      {u"LINETYPE", u"LTYPE"},         {u"DIMENSIONSTYLE", u"DIMSTYLE"}, {u"CUSTOMCOLOR", u"DBCOLOR"},
      {u"ACADTABLE", u"ACAD_TABLE"},   {u"ACADTABLESTYLE", u"TABLESTYLE"}, {u"PENTABLEITEM", u"APPID"}};
  // The class name without its prefix: Tkv and the format it came with (TkvMLineStyle has none).
  UnicodeString kind = UpperCase(AsciiToUnicode(AObject.ClassType()->Name));
  // Unlike EntNameOfClassName, this drops the second group of letters only if it is DXF or CAD, so
  // "TkvMLineStyle" gives "MLINESTYLE". A name the table does not list is answered as it is.
  if (kind.starts_with(u"TKV")) kind.erase(0, 3);
  if (kind.starts_with(u"DXF") || kind.starts_with(u"CAD")) kind.erase(0, 3);
  for (const auto& [model, record] : records)
    if (kind == model) return UnicodeString(record);
  return kind;
}

UnicodeString EntityLabel(const TkvDXFEntity* AObject)
{
  if (!AObject) return u"object";
  const UnicodeString kind = RecordKindName(*AObject);
  return AObject->GetHandle() != 0 ? kind + u" " + IntToHex(AObject->GetHandle(), 1) : kind;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFObjectEntity.

KV_IMPLEMENT_CLASS(TkvDXFObjectEntity, TkvDXFEntity)

void TkvDXFObjectEntity::TGroupFree::operator()(TkvDXFGroup* AGroup) const
{
  if (!AGroup) return;
  // Emptied without freeing the members, which the group may only have borrowed. The phases of
  // Free begin with Clear(true), and by then they must find nothing in it.
  AGroup->Clear(false);
  FreeObject(AGroup);
}

TkvDXFObjectEntity::TkvDXFObjectEntity() = default;

TkvDXFObjectEntity::~TkvDXFObjectEntity() = default;

bool TkvDXFObjectEntity::IsHandleRequired() const { return true; }

void TkvDXFObjectEntity::SetHandle(uint64_t AValue)
{
  if (AValue == FHandle) return;
  FHandle = AValue;
  NoteHandleChange(this);
}

// The stored document answers first, so an object knows it even without an owner; the climb over
// the owners is the fallback.
TkvDXFConverter* TkvDXFObjectEntity::GetConverter() const
{
  return FConverter ? FConverter : TkvDXFEntity::GetConverter();
}

TkvDXFEntity* TkvDXFObjectEntity::GetLayer() const { return FLayerItem.GetItem(); }

void TkvDXFObjectEntity::SetLayer(TkvDXFEntity* AValue) { FLayerItem.SetItem(AValue); }

// Bit 7 means hidden, so flags of 0 are visible. The setters change only their own bit: with FFlag
// 0x90, SetVisibility(true) leaves 0x10, and SetFlagBit4(false) would leave 0x80.
bool TkvDXFObjectEntity::GetVisibility() const { return (FFlag & 0x80) == 0; }

void TkvDXFObjectEntity::SetVisibility(bool AValue) { FFlag = (FFlag & 0x7F) | (AValue ? 0 : 0x80); }

bool TkvDXFObjectEntity::GetFlagBit4() const { return (FFlag & 0x10) != 0; }

void TkvDXFObjectEntity::SetFlagBit4(bool AValue) { FFlag = (FFlag & 0xEF) | (AValue ? 0x10 : 0); }

uint16_t TkvDXFObjectEntity::GetPenEndCap() const { return FPenStyle & PenEndCapMask; }

void TkvDXFObjectEntity::SetPenEndCap(uint16_t AValue)
{
  // End cap and join share one field, so each setter clears and writes only the bits under its
  // mask. The getters answer these bits in place, unshifted.
  FPenStyle = static_cast<uint16_t>((FPenStyle & ~PenEndCapMask) | (AValue & PenEndCapMask));
}

uint16_t TkvDXFObjectEntity::GetPenJoin() const { return FPenStyle & PenJoinMask; }

void TkvDXFObjectEntity::SetPenJoin(uint16_t AValue)
{
  FPenStyle = static_cast<uint16_t>((FPenStyle & ~PenJoinMask) | (AValue & PenJoinMask));
}

TkvDXFGroup* TkvDXFObjectEntity::GetSubEntityGroup() const { return FGroup.get(); }

void TkvDXFObjectEntity::SetConverter(TkvDXFConverter* AConverter)
{
  if (AConverter == FConverter) return;
  // The old document must drop the object from its queue while FConverter still names it; the new
  // one queues it only if it needs a handle and has none.
  if (FConverter) FConverter->UnqueueForHandle(this);
  FConverter = AConverter;
  if (AConverter && IsHandleRequired() && FHandle == 0) AConverter->QueueForHandle(this);
}

// Takes only the document from the owner and stores no owner. With no owner, the document is let
// go too.
void TkvDXFObjectEntity::AssignOwner(TkvDXFEntity* AOwner)
{
  SetConverter(AOwner ? AOwner->GetConverter() : nullptr);
}

void TkvDXFObjectEntity::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFEntity::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFObjectEntity*>(ASource);
  if (!source) return;
  FInternalFlags = source->FInternalFlags;
  // Goes through the holder, so that the layer's count and list of holders follow; the flags and
  // pen style are plain values. A source of another class leaves all of these as they were.
  SetLayer(source->GetLayer());
  FFlag = source->FFlag;
  FPenStyle = source->FPenStyle;
}

void TkvDXFObjectEntity::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFEntity::ResolveLinks(AConverter);
  SetConverter(AConverter);
  // Only a placeholder is resolved, and this test is also what makes the cast below valid.
  if (!AConverter || !FLayerItem.IsLink()) return;
  auto* link = static_cast<TkvLinkObject*>(FLayerItem.GetItem());
  TkvDXFGroup* layers = AConverter->GetSection(csLayers);
  TkvDXFEntity* layer = link->GetObject(layers);
  // A link that finds no layer falls back by its type: one by name asks the document for a layer
  // of that name, another takes layer "0". If the document has no layer section either, the second
  // case leaves the entity without a layer.
  if (!layer) {
    if (link->GetLinkType() == lodtName)
      layer = AConverter->LayerByName(link->GetName());
    else
      layer = layers ? layers->FindEntByName(u"0") : nullptr;
  }
  SetLayer(layer);
}

void TkvDXFObjectEntity::Loaded(TkvDXFConverter* AConverter) { TkvDXFEntity::Loaded(AConverter); }

void TkvDXFObjectEntity::ReleaseReferences()
{
  TkvDXFEntity::ReleaseReferences();
  FLayerItem.SetItem(nullptr);
}

void TkvDXFObjectEntity::FreeOwnedParts()
{
  TkvDXFEntity::FreeOwnedParts();
  // Closed, not merely emptied, so that nothing can set a layer again before the object is
  // deleted. Resetting the list then detaches whoever still holds this object.
  FLayerItem.Close();
  FHolderLinks.reset();
}

// The named record's list is preferred, so an object never has two. Without a record, a list is
// made when the first holder asks, which spares objects that nobody holds.
TkvHolderLinks* TkvDXFObjectEntity::GetHolderLinks()
{
  if (TkvHolderLinks* links = TkvDXFEntity::GetHolderLinks()) return links;
  if (!FHolderLinks) FHolderLinks = std::make_unique<TkvHolderLinks>();
  return FHolderLinks.get();
}

void TkvDXFObjectEntity::FreeSubEntityGroup()
{
  // A group that exists is freed whatever HasSubEntityGroup answers now (a class may answer it by its state).
  if (!FGroup) return;
  // Members the entity owns are freed here. Borrowed ones stay, since the group's deleter empties
  // it without freeing them.
  if (OwnsSubEntities()) FGroup->Clear(true);
  FGroup.reset();
}

// The old group goes before a new one is collected, since CollectSubEntities leaves a group that
// has members as it is. The answer is false when the class keeps no group or nothing was
// collected; in the latter case an empty group remains.
bool TkvDXFObjectEntity::RebuildSubEntityGroup(TObject* AMessage)
{
  if (!HasSubEntityGroup()) return false;
  FreeSubEntityGroup();
  FGroup.reset(new TkvDXFGroup());
  return CollectSubEntities(AMessage);
}

bool TkvDXFObjectEntity::CollectSubEntities(TObject*)
{
  if (!FGroup) return false;
  if (FGroup->GetCount() > 0) return true;
  for (int i = 0; i < GetCount(); ++i) {
    TkvDXFEntity* child = GetEntity(i);
    if (!child || child->GetEntType() == ceEntity) continue;
    // A child that needs a handle but has none yet is passed over. One with a handle, or of a kind
    // that needs none, goes in.
    if (child->GetHandle() != 0 || !child->IsHandleRequired()) FGroup->AddEntity(child);
  }
  return FGroup->GetCount() > 0;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFObjectEntityColor.

KV_IMPLEMENT_CLASS(TkvDXFObjectEntityColor, TkvDXFObjectEntity)

TkvDXFObjectEntityColor::TkvDXFObjectEntityColor() : FColor(ColorCADByLayer) {}

void TkvDXFObjectEntityColor::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFObjectEntity::AssignEntity(ASource);
  // A source without a colour of its own kind leaves this entity's colour unchanged.
  if (const auto* source = dynamic_cast<const TkvDXFObjectEntityColor*>(ASource)) FColor = source->FColor;
}
