// Collections, pairs and notifying lists.
#include <cstring>
#include <memory>

#include "foundation/kvLists.h"

namespace {
// The default comparison of a TkvList: the unsigned order of the two stored pointers, which CompareItems passes
// themselves.
int CmpStoredPointers(void*, const void* A, const void* B) { return TkvTypeComparer::CmpPointer(A, B); }
}  // namespace

TkvList::TkvList() : TkvPointerList(TkvObjProcCompare{CmpStoredPointers}) { SetCapacity(4); }

// A and B are the addresses of two list slots, not the stored pointers, so each slot's content is
// copied out first. FSortSmallerFunc therefore works on the pointers themselves, and a custom
// function can follow them to the objects.
int TkvList::CompareItems(const void* A, const void* B) const
{
  void* a;
  void* b;
  std::memcpy(&a, A, sizeof a);
  std::memcpy(&b, B, sizeof b);
  return FSortSmallerFunc(a, b);
}

// ---------------------------------------------------------------------------------------------------------------

TkvCollection::TkvCollection()
    : TkvBaseList(ltHashItem, sizeof(TkvHashItem), TkvObjProcCompare{TkvPointerTypeComparer::CmpHashItem})
{
  // An empty list is already in order, so the flag can be set without a sort.
  FSorted = true;
}

int TkvCollection::IndexOf(uint64_t AHashCode) const
{
  const TkvHashItem key{AHashCode, nullptr};
  int index = -1;
  return FindItem(&key, index) ? index : -1;
}

// Frees what the items point to before the items go. Records are released with std::free, so they
// must come from malloc or its kin, and no two items may share one Data. For other kinds the data
// is left alone and only the items are dropped.
void TkvCollection::ClearTypeList(TkvPointerTypeValue ATypeValue, bool AClearCapacity)
{
  if (ATypeValue == ptvRecord) {
    for (int i = 0; i < Count(); ++i) std::free(List()[i].Data);
  } else if (ATypeValue == ptvObject) {
    for (int i = 0; i < Count(); ++i) FreeObject(static_cast<TObject*>(List()[i].Data));
  }
  Clear(AClearCapacity);
}

uint64_t TkvCollection::CalcHash(std::u16string_view AStr)
{
  if (AStr.empty()) return 0;
  // The hash is narrowed to 32 bits and then sign-extended, so 0x80000001 becomes
  // 0xFFFFFFFF80000001 while 0x7FFFFFFF keeps its value. A code built elsewhere must be widened
  // the same way to match.
  return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(TextHash(AStr))));
}

// ---------------------------------------------------------------------------------------------------------------

TkvUInt64Pairs::TkvUInt64Pairs()
{
  // The comparison carries this object's address as its Self, so the object must stay where it is
  // while FPairs is in use.
  FPairs.SetProcCompare({ComparePairs, this});
  FPairs.SetDuplicates(dupIgnore);
  FPairs.SetSorted(true);
  FPairs.SetCapacity(1024);
}

TkvUInt64Pairs::~TkvUInt64Pairs() { Clear(); }

int TkvUInt64Pairs::ComparePairs(void* Self, const void* A, const void* B)
{
  const bool first = static_cast<const TkvUInt64Pairs*>(Self)->FActivePairValue == apFirst;
  const auto* a = static_cast<const TkvUInt64Pair*>(A);
  const auto* b = static_cast<const TkvUInt64Pair*>(B);
  return TkvTypeComparer::CmpUInt64(first ? a->First : a->Second, first ? b->First : b->Second);
}

void TkvUInt64Pairs::SetActivePairValue(TkvActivePairValue Value)
{
  if (Value == FActivePairValue) return;
  // ComparePairs reads this field on every call, so it must change before the sort. Pairs (1,9)
  // and (2,5) stand in that order by First, and swap places by Second.
  FActivePairValue = Value;
  FPairs.Sort(TkvBaseList::DefaultSimpleSortCount);
}

int TkvUInt64Pairs::AddPair(uint64_t AFirst, uint64_t ASecond)
{
  auto pair = std::make_unique<TkvUInt64Pair>(TkvUInt64Pair{AFirst, ASecond});
  const int index = FPairs.Add(pair.get());
  // When the returned slot holds a different pair, as with an ignored duplicate key, the
  // unique_ptr deletes the new one and the caller gets the index of the pair already there.
  if (FPairs.List()[index] == pair.get()) (void)pair.release();  // the list owns it now
  return index;
}

int TkvUInt64Pairs::IndexOf(uint64_t Value) const
{
  // Both halves hold Value, so the search works whichever half is active.
  TkvUInt64Pair key{Value, Value};
  return FPairs.IndexOf(&key);
}

TkvUInt64Pair TkvUInt64Pairs::GetPair(int Index) const
{
  return *static_cast<const TkvUInt64Pair*>(FPairs.GetItem(Index));
}

void TkvUInt64Pairs::Clear()
{
  // The list stores bare pointers, so the pairs have to be deleted while the slots still hold
  // them.
  for (int i = 0; i < FPairs.Count(); ++i) delete static_cast<TkvUInt64Pair*>(FPairs.List()[i]);
  FPairs.Clear(false);
}

// ---------------------------------------------------------------------------------------------------------------

TkvThreadContainerList::~TkvThreadContainerList() { FList.Clear(); }

// Returns with the lock held. The caller must call UnlockList afterwards and stop using the
// pointer from then on.
plat::TList* TkvThreadContainerList::LockList()
{
  FLock.lock();
  return &FList;
}

void TkvThreadContainerList::UnlockList() { FLock.unlock(); }

TkvNotificationList::~TkvNotificationList() = default;

// FOnNotify is destroyed once this body ends, so any notification sent by Clear has to happen
// here.
TListNotify::~TListNotify() { Clear(); }

std::unique_ptr<TListNotify> TListNotify::CreateList(TkvObjProcListNotify AProc)
{
  return std::make_unique<TListNotify>(AProc);
}

void TListNotify::Notify(void* Ptr, TListNotification Action)
{
  if (FOnNotify) FOnNotify(Ptr, Action);
}

// At most one of the two outputs is set, matching the result: 2 for ATypedList, 1 for AList. A
// null L fails both casts and gives 0.
int PointerListKind(TObject* L, plat::TList*& AList, TkvList*& ATypedList)
{
  AList = nullptr;
  ATypedList = nullptr;
  if (auto* typed = dynamic_cast<TkvList*>(L)) {
    ATypedList = typed;
    return 2;
  }
  if (auto* list = dynamic_cast<plat::TList*>(L)) {
    AList = list;
    return 1;
  }
  return 0;
}
