// Groups, named containers, tables, the section base and the routines over containers.
#include "document/DXFConvGroups.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvRoutines.h"

// ---------------------------------------------------------------------------------------------------------------
// Clearing notifying lists.

namespace {

// AKeys in ascending order, APositions moved along (equal keys keep their order), in time linear in their count:
// a few passes of a radix sort, 11 bits a pass, over bits [0, ABits) of the keys (the bits above are equal), each
// pass reading and writing the arrays in order. Keys in order already are left as they are, a few are sorted by
// comparison.
template <class TKey>
void SortWithPositions(std::vector<TKey>& AKeys, std::vector<uint32_t>& APositions, int ABits)
{
  const size_t count = AKeys.size();
  if (std::is_sorted(AKeys.begin(), AKeys.end())) return;
  if (count < 512) {
    std::vector<std::pair<TKey, uint32_t>> pairs(count);
    for (size_t i = 0; i < count; ++i) pairs[i] = {AKeys[i], APositions[i]};
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    for (size_t i = 0; i < count; ++i) std::tie(AKeys[i], APositions[i]) = pairs[i];
    return;
  }
  constexpr int kBits = 11;
  constexpr size_t kBuckets = size_t{1} << kBits;
  std::vector<TKey> keys(count);
  std::vector<uint32_t> positions(count);
  std::vector<size_t> start(kBuckets);
  for (int shift = 0; shift < ABits; shift += kBits) {
    std::fill(start.begin(), start.end(), size_t{0});
    for (const TKey key : AKeys) ++start[(key >> shift) & (kBuckets - 1)];
    size_t sum = 0;
    for (size_t& bucket : start) sum += std::exchange(bucket, sum);
    for (size_t i = 0; i < count; ++i) {
      const size_t to = start[(AKeys[i] >> shift) & (kBuckets - 1)]++;
      keys[to] = AKeys[i];
      positions[to] = APositions[i];
    }
    AKeys.swap(keys);
    APositions.swap(positions);
  }
}

// The objects of AItems (nil left out) by address, each once (AObjects, ascending), and for each item where its
// object is in AObjects (ASlots; ANone for nil). The addresses are sorted by the bits in which they differ: 32 of
// them or fewer (the objects of one heap) as 32-bit keys, so that the sort takes no more memory than the result.
template <class TKey>
void ObjectsByAddress(std::span<void* const> AItems, uintptr_t ACommon, int AShift, int ABits,
                      std::vector<uintptr_t>& AObjects, std::vector<uint32_t>& ASlots, uint32_t ANone)
{
  const auto held =
      static_cast<size_t>(std::count_if(AItems.begin(), AItems.end(), [](void* AItem) { return AItem != nullptr; }));
  std::vector<TKey> keys;
  std::vector<uint32_t> positions;
  keys.reserve(held);
  positions.reserve(held);
  const uintptr_t mask = ABits >= int{sizeof(uintptr_t) * 8} ? ~uintptr_t{0} : (uintptr_t{1} << ABits) - 1;
  for (size_t i = 0; i < AItems.size(); ++i)
    if (const auto address = reinterpret_cast<uintptr_t>(AItems[i])) {
      keys.push_back(static_cast<TKey>((address >> AShift) & mask));
      positions.push_back(static_cast<uint32_t>(i));
    }
  SortWithPositions(keys, positions, ABits);
  // The keys become the objects' keys, each once, in place.
  ASlots.assign(AItems.size(), ANone);
  size_t kept = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (kept == 0 || keys[kept - 1] != keys[i]) keys[kept++] = keys[i];
    ASlots[positions[i]] = static_cast<uint32_t>(kept - 1);
  }
  std::vector<uint32_t>().swap(positions);
  AObjects.resize(kept);
  for (size_t i = 0; i < kept; ++i) AObjects[i] = ACommon | (static_cast<uintptr_t>(keys[i]) << AShift);
}

// Puts a freeing step behind the list's own notification for the duration of a clear: each object is freed after
// the notification of its last occurrence (an object the list held twice is freed once, after both), and, for
// reference-counted children, only when nothing references it any more. While the clear runs, every object with an
// owner record holds one extra reference, so that a holder let go by a sibling being freed cannot free an object
// the list still holds. The list's handler is put back when the wrapper ends.
class TListNotifyClearWrapper {
public:
  TListNotifyClearWrapper(TListNotify& AList, bool ARefCounted)
      : FList(AList), FSaved(AList.OnNotify()), FRefCounted(ARefCounted)
  {
    // The held objects by address, each once with the number of its occurrences, and for each item of the list
    // where its object is: a sort in linear time, however many items.
    const std::span<void* const> items(AList.List(), static_cast<size_t>(AList.Count()));
    uintptr_t all = ~uintptr_t{0}, any = 0;
    for (void* const item : items)
      if (item) all &= reinterpret_cast<uintptr_t>(item), any |= reinterpret_cast<uintptr_t>(item);
    const uintptr_t differing = any & ~all;
    const int shift = differing ? std::countr_zero(differing) : 0;
    const int bits = static_cast<int>(std::bit_width(differing)) - shift;
    if (bits <= 32)
      ObjectsByAddress<uint32_t>(items, all & ~differing, shift, bits, FLeft, FSlots, kNoSlot);
    else
      ObjectsByAddress<uintptr_t>(items, all & ~differing, shift, bits, FLeft, FSlots, kNoSlot);
    FCounts.assign(FLeft.size(), 0);
    for (const uint32_t slot : FSlots)
      if (slot != kNoSlot) ++FCounts[slot];
    FNext = FSlots.size();
    for (const uintptr_t left : FLeft) Pin(reinterpret_cast<void*>(left), true);
    FList.SetOnNotify({&Notify, this});
  }
  TListNotifyClearWrapper(const TListNotifyClearWrapper&) = delete;
  TListNotifyClearWrapper& operator=(const TListNotifyClearWrapper&) = delete;
  ~TListNotifyClearWrapper()
  {
    FList.SetOnNotify(FSaved);
    for (size_t i = 0; i < FLeft.size(); ++i)
      if (FCounts[i] > 0) Pin(reinterpret_cast<void*>(FLeft[i]), false);  // a clear that stopped part way
  }

private:
  static void Pin(void* AItem, bool APin)
  {
    if (TkvNamedItem* record = static_cast<TkvDXFEntity*>(AItem)->GetNamedItem())
      APin ? record->ObjAddRef() : record->ObjRelease();
  }

  static void Notify(void* Self, void* Ptr, TListNotification Action)
  {
    auto* wrapper = static_cast<TListNotifyClearWrapper*>(Self);
    if (wrapper->FSaved) wrapper->FSaved(Ptr, Action);
    if (Action == lnAdded) return;
    const std::vector<uintptr_t>& left = wrapper->FLeft;
    const auto key = reinterpret_cast<uintptr_t>(Ptr);
    // A clear reports the items from the last to the first: the item before the one reported last, unless the
    // list changed meanwhile.
    size_t& next = wrapper->FNext;
    while (next > 0 && wrapper->FSlots[next - 1] == kNoSlot) --next;
    size_t at;
    if (next > 0 && left[wrapper->FSlots[next - 1]] == key)
      at = wrapper->FSlots[--next];
    else
      at = static_cast<size_t>(std::lower_bound(left.begin(), left.end(), key) - left.begin());
    if (at == left.size() || left[at] != key || wrapper->FCounts[at] <= 0 || --wrapper->FCounts[at] > 0) return;
    Pin(Ptr, false);
    auto* object = static_cast<TkvDXFEntity*>(Ptr);
    // An object that some holder still references keeps living, unlinked and ownerless; one without an owner
    // record cannot be referenced through a holder.
    const TkvNamedItem* record = object->GetNamedItem();
    if (!wrapper->FRefCounted || !record || record->RefCount() <= 0) FreeObject(object);
  }

  TListNotify& FList;
  TkvObjProcListNotify FSaved;
  bool FRefCounted;
  std::vector<uintptr_t> FLeft;  // the held objects' addresses, ascending
  std::vector<int> FCounts;      // the occurrences of each not yet notified
  static constexpr uint32_t kNoSlot = UINT32_MAX;
  std::vector<uint32_t> FSlots;  // for each item of the list its object's place in FLeft (kNoSlot for nil)
  size_t FNext = 0;              // the items not yet reported: FSlots[0, FNext)
};

void ClearWithWrapper(TListNotify& AList, bool AFree, bool ARefCounted)
{
  if (!AFree) {
    AList.Clear();
    return;
  }
  TListNotifyClearWrapper wrapper(AList, ARefCounted);
  AList.Clear();
}

}  // namespace

void ClearListNotify(TListNotify& AList, bool AFree) { ClearWithWrapper(AList, AFree, false); }

void ClearListNotifyRefCounted(TListNotify& AList, bool AFree) { ClearWithWrapper(AList, AFree, true); }

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFGroup.

KV_IMPLEMENT_CLASS(TkvDXFGroup, TkvDXFObjectEntity)

TkvDXFGroup::TkvDXFGroup() : FBox(BadRectSentinel), FEntities(std::make_unique<TListNotify>(ChildNotifyProc())) {}

TkvDXFGroup::~TkvDXFGroup()
{
  // A list still holding children reports nothing to an object that is being destroyed.
  if (FEntities) FEntities->SetOnNotify({});
}

UnicodeString TkvDXFGroup::GetStrValue() const { return EntName(); }

int TkvDXFGroup::GetCount() const { return FEntities ? FEntities->Count() : 0; }

TkvDXFEntity* TkvDXFGroup::GetEntity(int AIndex) const
{
  if (!FEntities) plat::ListIndexError(AIndex);
  return static_cast<TkvDXFEntity*>(FEntities->Get(AIndex));
}

void TkvDXFGroup::FreeOwnedParts()
{
  TkvDXFObjectEntity::FreeOwnedParts();
  if (FEntities) FEntities->SetOnNotify({});
  FEntities.reset();
}

void TkvDXFGroup::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFObjectEntity::Loaded(AConverter);
  UpdateBox();
}

void TkvDXFGroup::SetEntity(int AIndex, TkvDXFEntity* AEntity)
{
  if (!FEntities || !AEntity || AEntity == this) return;
  FEntities->Put(AIndex, AEntity);
}

void TkvDXFGroup::Clear(bool AFree)
{
  TkvDXFObjectEntity::Clear(AFree);
  if (!FEntities) return;
  if ((GetInternalFlags() & InternalFlagCountedChildren) != 0)
    ClearListNotifyRefCounted(*FEntities, AFree);
  else
    ClearListNotify(*FEntities, AFree);
}

TkvDXFEntity* TkvDXFGroup::DeleteEntity(int AIndex)
{
  TkvDXFEntity* entity = GetEntity(AIndex);
  FEntities->Delete(AIndex);
  return entity;
}

void TkvDXFGroup::ExchangeEntity(int AIndex1, int AIndex2)
{
  if (AIndex1 == AIndex2 || !FEntities) return;
  FEntities->Exchange(AIndex1, AIndex2);
}

int TkvDXFGroup::IndexOfEntity(const TkvDXFEntity* AEntity) const
{
  if (!FEntities) return -1;
  void* const* items = FEntities->List();
  for (int i = FEntities->Count() - 1; i >= 0; --i)
    if (items[i] == AEntity) return i;
  return -1;
}

int TkvDXFGroup::IndexOfName(const UnicodeString& AName) const
{
  int index;
  FindIndexByEntName(this, AName, false, index);
  return index;
}

bool TkvDXFGroup::InsertEntity(int AIndex, TkvDXFEntity* AEntity)
{
  if (!FEntities || !AEntity || AEntity == this || AEntity->GetEntType() == ceSeqEnd) return false;
  FEntities->Insert(AIndex, AEntity);
  return true;
}

void TkvDXFGroup::ChildListNotify(TkvDXFEntity* AChild, TListNotification AAction)
{
  if (AAction != lnAdded && AChild == FViewPortWithMinIndex) FViewPortWithMinIndex = nullptr;
  TkvDXFObjectEntity::ChildListNotify(AChild, AAction);
}

bool TkvDXFGroup::MayHold(const TkvDXFEntity* AChild) const { return IsDrawingEntityKind(AChild); }

void TkvDXFGroup::UpdateBox()
{
  FBox = BadRectSentinel;
  for (const TkvDXFEntity* child : *this)
    if (child->GetVisibility()) UnionBox(FBox, child->GetBox());
}

void TkvDXFGroup::Iterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc)
{
  for (int i = 0; i < GetCount(); ++i) GetEntity(i)->DoIterate(AConverter, AProc, AFinishProc);
}

void TkvDXFGroup::AddCopiesOfEntities(const TkvDXFEntity* ASource, TkvDXFConverter* AConverter)
{
  if (!ASource) return;
  TkvDXFConverter* converter = AConverter ? AConverter : GetConverter();
  const int count = ASource->GetCount();  // the source may be this group
  for (int i = 0; i < count; ++i) {
    const TkvDXFEntity* source = ASource->GetEntity(i);
    if (!source) continue;
    TObjectPtr<TkvDXFEntity> copy = CreateInstance<TkvDXFEntity>(source->ClassType());
    if (!copy) continue;
    copy->AssignEntity(source);
    if (AddEntity(copy.get()) < 0) continue;
    TkvDXFEntity* added = copy.release();
    if (converter) converter->Loads(added);
  }
}

void TkvDXFGroup::RegisterViewPort(TkvDXFEntity* AViewPort)
{
  auto* order = dynamic_cast<IkvViewPortOrder*>(AViewPort);
  if (!order) return;
  ++FViewPortOrdIndex;
  order->SetOrdIndex(FViewPortOrdIndex);
  if (FViewPortOrdIndex == 0 || !FViewPortWithMinIndex) FViewPortWithMinIndex = AViewPort;
  if (AViewPort->GetHandle() < FViewPortWithMinIndex->GetHandle()) {
    if (auto* minOrder = dynamic_cast<IkvViewPortOrder*>(FViewPortWithMinIndex)) {
      const int32_t index = minOrder->GetOrdIndex();
      minOrder->SetOrdIndex(order->GetOrdIndex());
      order->SetOrdIndex(index);
    }
    FViewPortWithMinIndex = AViewPort;
  }
}

TkvEntityIterator TkvDXFGroup::begin() const { return TkvEntityIterator(FEntities ? FEntities->List() : nullptr); }

TkvEntityIterator TkvDXFGroup::end() const
{
  return TkvEntityIterator(FEntities ? FEntities->List() + FEntities->Count() : nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFGroupName.

KV_IMPLEMENT_CLASS(TkvDXFGroupName, TkvDXFGroup)

TkvDXFGroupName::TkvDXFGroupName() : FNamedItem(new TkvNamedItem(this)) {}

UnicodeString TkvDXFGroupName::GetName() const { return FNamedItem ? FNamedItem->GetName() : UnicodeString(); }

void TkvDXFGroupName::SetName(const UnicodeString& AValue)
{
  if (FNamedItem) FNamedItem->SetName(AValue);
}

UnicodeString TkvDXFGroupName::EntName() const
{
  UnicodeString name = GetName();
  return name.empty() ? TkvDXFGroup::EntName() : name;
}

TkvDXFEntity* TkvDXFGroupName::GetOwner() const { return FNamedItem ? FNamedItem->GetOwner() : nullptr; }

void TkvDXFGroupName::AssignOwner(TkvDXFEntity* AOwner)
{
  if (FNamedItem) FNamedItem->SetOwner(AOwner);
  // The container takes its new owner's document (it keeps the one it has when it leaves), so that GetConverter of
  // what lies in a deep chain of containers answers from the nearest one instead of climbing the whole chain.
  if (AOwner)
    if (TkvDXFConverter* converter = AOwner->GetConverter()) SetConverter(converter);
}

void TkvDXFGroupName::ChildListNotify(TkvDXFEntity* AChild, TListNotification AAction)
{
  if (AAction == lnAdded) {
    TkvDXFGroup::ChildListNotify(AChild, AAction);
    if (AChild) AChild->AssignOwner(this);
    DoListNotify(AChild, AAction);
  } else {
    DoListNotify(AChild, AAction);
    if (AChild) AChild->AssignOwner(nullptr);
    TkvDXFGroup::ChildListNotify(AChild, AAction);
  }
}

void TkvDXFGroupName::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFGroup::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvDXFGroupName*>(ASource)) SetName(source->GetName());
}

void TkvDXFGroupName::FreeOwnedParts()
{
  TkvDXFGroup::FreeOwnedParts();
  FNamedItem.reset();
}

void TkvDXFGroupName::DoListNotify(TkvDXFEntity* AChild, TListNotification AAction)
{
  if (FOnListNotify) FOnListNotify(AChild, AAction);
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFTable.

KV_IMPLEMENT_CLASS(TkvDXFTable, TkvDXFGroupName)

bool TkvDXFTable::TNameLess::operator()(const UnicodeString& A, const UnicodeString& B) const
{
  return CompareText(A, B) < 0;
}

TkvDXFTable::TkvDXFTable() : FSortEntList(std::make_unique<TNameIndex>()) {}

int TkvDXFTable::AddToNameIndex(TkvDXFEntity* AEntity)
{
  if (!FSortEntList || !AEntity) return -1;
  // A multimap adds behind the lines of an equal name: the last of them is the one found.
  FSortEntList->Lines.emplace(AEntity, FSortEntList->Names.emplace(AEntity->GetName(), AEntity));
  return 0;
}

int TkvDXFTable::RemoveFromNameIndex(TkvDXFEntity* AEntity)
{
  if (!FSortEntList || !AEntity) return -1;
  // The child's line under its current name goes, else (a child renamed behind the index's back) any of its lines.
  auto [from, to] = FSortEntList->Lines.equal_range(AEntity);
  if (from == to) return -1;
  const UnicodeString name = AEntity->GetName();
  auto line = from;
  for (auto it = from; it != to; ++it)
    if (CompareText(it->second->first, name) == 0) {
      line = it;
      break;
    }
  FSortEntList->Names.erase(line->second);
  FSortEntList->Lines.erase(line);
  return 0;
}

TkvDXFEntity* TkvDXFTable::FindEntByName(const UnicodeString& AName) const
{
  if (!FSortEntList) return nullptr;
  const auto after = FSortEntList->Names.upper_bound(AName);
  if (after == FSortEntList->Names.begin()) return nullptr;
  const auto last = std::prev(after);
  return CompareText(last->first, AName) == 0 ? last->second : nullptr;
}

bool TkvDXFTable::GetComplex() const { return true; }

void TkvDXFTable::ReleaseReferences()
{
  TkvDXFGroupName::ReleaseReferences();
  if (FSortEntList) FSortEntList->Clear();
}

void TkvDXFTable::FreeOwnedParts()
{
  TkvDXFGroupName::FreeOwnedParts();
  FSortEntList.reset();
}

void TkvDXFTable::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFGroupName::ResolveLinks(AConverter);
  if (!FSortEntList || FSortEntList->Names.size() == static_cast<size_t>(GetCount())) return;
  FSortEntList->Clear();
  for (TkvDXFEntity* child : *this) AddToNameIndex(child);
}

void TkvDXFTable::ChildListNotify(TkvDXFEntity* AChild, TListNotification AAction)
{
  if (AAction == lnAdded) {
    TkvDXFGroupName::ChildListNotify(AChild, AAction);
    if (AChild && AChild->GetEntType() == ceViewport) RegisterViewPort(AChild);
    AddToNameIndex(AChild);
  } else {
    RemoveFromNameIndex(AChild);
    TkvDXFGroupName::ChildListNotify(AChild, AAction);
  }
}

void TkvDXFTable::Clear(bool AFree)
{
  if (FSortEntList) FSortEntList->Clear();
  TkvDXFGroupName::Clear(AFree);
}

void TkvDXFTable::UpdateBox() {}

bool TkvDXFTable::MayHold(const TkvDXFEntity* AChild) const
{
  return AChild && AChild->GetEntType() == ceEntity && !dynamic_cast<const TkvDXFSection*>(AChild) &&
         !dynamic_cast<const TkvDXFBlock*>(AChild);
}

int TkvDXFTable::NameIndexCount() const { return FSortEntList ? static_cast<int>(FSortEntList->Names.size()) : 0; }

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFSection.

KV_IMPLEMENT_CLASS(TkvDXFSection, TkvDXFTable)

void TkvDXFSection::AssignHandle(TkvDXFConverter*) {}

bool TkvDXFSection::IsHandleRequired() const { return false; }

void TkvDXFSection::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFTable::Loaded(AConverter);
  if (AConverter && GetName() == u"HEADER") AConverter->SetHeadEnd(GetSrcEnd());
}

bool TkvDXFSection::ContainsSection(TConvSection) const { return false; }

bool TkvDXFSection::MayHold(const TkvDXFEntity* AChild) const
{
  return dynamic_cast<const TkvDXFSection*>(AChild) != nullptr;
}

bool IsDrawingEntityKind(const TkvDXFEntity* AObject)
{
  if (!AObject) return false;
  const TkvCADEntities kind = AObject->GetEntType();
  return kind != ceEntity && kind != ceAttrib && kind != ceSeqEnd;
}

// ---------------------------------------------------------------------------------------------------------------
// Routines over containers.

void SortGroupEntitiesByHandle(TkvDXFGroup* AGroup)
{
  if (!AGroup || !AGroup->FEntities) return;
  void** items = AGroup->FEntities->List();
  std::stable_sort(items, items + AGroup->FEntities->Count(), [](void* A, void* B) {
    return static_cast<TkvDXFEntity*>(A)->GetHandle() < static_cast<TkvDXFEntity*>(B)->GetHandle();
  });
}

void StableSortGroupEntities(TkvDXFGroup* AGroup, const TkvEntityLess& ALess)
{
  if (!AGroup || !AGroup->FEntities || !ALess) return;
  void** items = AGroup->FEntities->List();
  std::stable_sort(items, items + AGroup->FEntities->Count(), [&ALess](void* A, void* B) {
    return ALess(static_cast<const TkvDXFEntity*>(A), static_cast<const TkvDXFEntity*>(B));
  });
}

TkvDXFEntity* VacateGroupEntity(TkvDXFGroup* AGroup, int AIndex)
{
  if (!AGroup || !AGroup->FEntities) return nullptr;
  auto* child = static_cast<TkvDXFEntity*>(AGroup->FEntities->Get(AIndex));
  AGroup->FEntities->Put(AIndex, nullptr);
  return child;
}

void PackGroupEntities(TkvDXFGroup* AGroup)
{
  if (AGroup && AGroup->FEntities) AGroup->FEntities->Pack();
}

void SetGroupListNotify(TkvDXFGroupName* AGroup, TkvObjProcListNotify AHandler)
{
  if (AGroup) AGroup->SetOnListNotify(AHandler);
}

bool FindIndexByEntName(const TkvDXFEntity* AContainer, const UnicodeString& AName, bool ACaseSensitive,
                        int& AIndex)
{
  AIndex = -1;
  if (!AContainer) return false;
  for (int i = AContainer->GetCount() - 1; i >= 0; --i) {
    const TkvDXFEntity* child = AContainer->GetEntity(i);
    if (!child) continue;
    const UnicodeString name = child->EntName();
    if (ACaseSensitive ? name == AName : SameText(name, AName)) {
      AIndex = i;
      return true;
    }
  }
  return false;
}
