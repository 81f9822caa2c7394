/*
 * Keeps untyped pointers in a vector and reports changes through the virtual Notify, which does
 * nothing here. Each reporting method alters the vector first, so an override sees the list as it
 * stands after the change. Shrinking, clearing and removing all go through Delete and so report
 * alike, while reordering and packing report nothing. The locked list wraps a plain TList and
 * holds a recursive mutex around its own operations.
 */
#include "platform/List.h"

#include <string>
#include <utility>

#include "platform/ListAlgorithms.h"

namespace plat {

void ListIndexError(int Index)
{
  throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

TList::~TList() = default;

void TList::Notify(void*, TListNotification) {}

void TList::SetCount(int NewCount)
{
  if (NewCount < 0) throw EListError("List count out of bounds (" + std::to_string(NewCount) + ")");
  if (NewCount >= Count()) {
    // The added items are nil, so there is nothing to report.
    FItems.resize(static_cast<size_t>(NewCount), nullptr);
    return;
  }
  while (Count() > NewCount) Delete(Count() - 1);
}

void TList::SetCapacity(int NewCapacity)
{
  if (NewCapacity < Count()) throw EListError("List capacity out of bounds (" + std::to_string(NewCapacity) + ")");
  if (NewCapacity > Capacity()) {
    FItems.reserve(static_cast<size_t>(NewCapacity));
  } else if (NewCapacity < Capacity()) {
    // A vector's reserve never shrinks, so the items are copied into a smaller block that is then
    // swapped in.
    std::vector<void*> smaller;
    smaller.reserve(static_cast<size_t>(NewCapacity));
    smaller.assign(FItems.begin(), FItems.end());
    FItems.swap(smaller);
  }
}

void* TList::Get(int Index) const
{
  CheckIndex(Index);
  return FItems[static_cast<size_t>(Index)];
}

void TList::Put(int Index, void* Item)
{
  CheckIndex(Index);
  void* old = FItems[static_cast<size_t>(Index)];
  // Without this return, an override that frees deleted items would free one the list still holds.
  if (old == Item) return;
  FItems[static_cast<size_t>(Index)] = Item;
  if (old) Notify(old, lnDeleted);
  if (Item) Notify(Item, lnAdded);
}

int TList::Add(void* Item)
{
  FItems.push_back(Item);
  const int index = Count() - 1;
  if (Item) Notify(Item, lnAdded);
  // Taken before Notify, so an override that changes the list does not alter the answer.
  return index;
}

void TList::Insert(int Index, void* Item)
{
  if (Index < 0 || Index > Count()) ListIndexError(Index);
  FItems.insert(FItems.begin() + Index, Item);
  if (Item) Notify(Item, lnAdded);
}

void TList::Delete(int Index)
{
  CheckIndex(Index);
  void* item = FItems[static_cast<size_t>(Index)];
  FItems.erase(FItems.begin() + Index);
  if (item) Notify(item, lnDeleted);
}

int TList::Remove(void* Item)
{
  const int index = IndexOf(Item);
  if (index >= 0) Delete(index);
  return index;
}

void* TList::Extract(void* Item)
{
  const int index = IndexOf(Item);
  if (index < 0) return nullptr;
  FItems.erase(FItems.begin() + index);
  if (Item) Notify(Item, lnExtracted);
  return Item;
}

void TList::Clear()
{
  SetCount(0);
  // Swapping with an empty vector frees the block, which clear() would keep as capacity.
  std::vector<void*>().swap(FItems);
}

int TList::IndexOf(void* Item) const
{
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i] == Item) return static_cast<int>(i);
  return -1;
}

void TList::Exchange(int Index1, int Index2)
{
  CheckIndex(Index1);
  CheckIndex(Index2);
  std::swap(FItems[static_cast<size_t>(Index1)], FItems[static_cast<size_t>(Index2)]);
}

void TList::Move(int CurIndex, int NewIndex)
{
  if (CurIndex == NewIndex) return;
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  void* item = FItems[static_cast<size_t>(CurIndex)];
  FItems.erase(FItems.begin() + CurIndex);
  // NewIndex is the final position, counted after the erase: moving 0 to 2 in A B C D gives B C A
  // D.
  FItems.insert(FItems.begin() + NewIndex, item);
}

void TList::Pack()
{
  std::erase(FItems, nullptr);
}

namespace {
struct PointerSortOps {
  std::vector<void*>& items;
  const TListSortCompare& compare;
  // A copy of the pointer, not an index, because swaps may move the middle item during a pass.
  void* pivot = nullptr;

  void Pivot(int index) { pivot = items[static_cast<size_t>(index)]; }
  bool BeforePivot(int i) { return compare(items[static_cast<size_t>(i)], pivot) < 0; }
  bool AfterPivot(int j) { return compare(items[static_cast<size_t>(j)], pivot) > 0; }
  bool Less(int a, int b) { return compare(items[static_cast<size_t>(a)], items[static_cast<size_t>(b)]) < 0; }
  void Swap(int a, int b) { std::swap(items[static_cast<size_t>(a)], items[static_cast<size_t>(b)]); }
};
}  // namespace

void TList::Sort(const TListSortCompare& Compare) { SortRange(0, Count() - 1, Compare); }

void TList::SortRange(int L, int R, const TListSortCompare& Compare)
{
  // Sort on an empty list passes R = -1 and ends here.
  if (!Compare || R < L || L < 0 || R >= Count()) return;
  PointerSortOps ops{FItems, Compare};
  HoareSortRange(ops, L, R, 0);
}

// ---------------------------------------------------------------------------------------------------------------

TThreadList::~TThreadList() = default;

// The caller must pair this with UnlockList on the same thread, and use the pointer only in
// between.
TList* TThreadList::LockList()
{
  FLock.lock();
  return &FList;
}

void TThreadList::UnlockList() { FLock.unlock(); }

void TThreadList::Add(void* Item)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // dupAccept skips the linear search; nil counts as an item like any other, so a second nil is a
  // duplicate.
  if (FDuplicates == dupAccept || FList.IndexOf(Item) < 0)
    FList.Add(Item);
  else if (FDuplicates == dupError)
    throw EListError("List does not allow duplicates");
}

void TThreadList::Remove(void* Item)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FList.Remove(Item);
}

void TThreadList::Clear()
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  FList.Clear();
}

}  // namespace plat
