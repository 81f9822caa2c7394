// The run-time pointer lists the library builds on: TList, a list of untyped pointers that tells a derived class of
// every item it gains or loses, and TThreadList, a TList behind a re-entrant lock.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "foundation/kvSysUtils.h"

namespace plat {

// Raised for an index, count or capacity outside what a list holds, and for operations a list refuses.
KV_DECLARE_EXCEPTION(EListError, Exception);

enum TListNotification : uint8_t { lnAdded, lnExtracted, lnDeleted };

// What a sorted list does with an item equal to one it holds.
enum TDuplicates : uint8_t { dupIgnore, dupAccept, dupError };

// Negative when Item1 sorts before Item2, 0 when equal, positive otherwise.
using TListSortCompare = std::function<int(void* Item1, void* Item2)>;

// Raises EListError with "List index out of bounds (N)".
[[noreturn]] void ListIndexError(int Index);

class TList {
public:
  TList() = default;
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;
  // Frees the storage only: a derived class that wants its items reported on destruction calls Clear in its own
  // destructor.
  virtual ~TList();

  int Count() const { return static_cast<int>(FItems.size()); }
  // Growing adds nil items; shrinking deletes the items above the new count, the last first.
  void SetCount(int NewCount);
  int Capacity() const { return static_cast<int>(FItems.capacity()); }
  // A capacity below the count is refused.
  void SetCapacity(int NewCapacity);

  // Checked access (EListError outside 0 .. Count - 1).
  void* Get(int Index) const;
  // Stores Item; when it differs from the item there, the old item is reported deleted and the new one added.
  void Put(int Index, void* Item);
  void* operator[](int Index) const { return Get(Index); }
  void* First() const { return Get(0); }
  void* Last() const { return Get(Count() - 1); }
  // The packed array of Count() pointers (valid until the list changes size).
  void** List() { return FItems.data(); }
  void* const* List() const { return FItems.data(); }

  int Add(void* Item);
  void Insert(int Index, void* Item);  // Index may be Count
  void Delete(int Index);
  // Deletes the first occurrence of Item; answers its former index, -1 when absent.
  int Remove(void* Item);
  // Takes the first occurrence of Item out of the list and reports it extracted; answers Item, nil when absent.
  void* Extract(void* Item);
  // Deletes every item (the last first), then releases the storage.
  void Clear();
  int IndexOf(void* Item) const;
  void Exchange(int Index1, int Index2);
  // Moves an item to another position; nothing is reported.
  void Move(int CurIndex, int NewIndex);
  // Removes the nil items; nothing is reported.
  void Pack();
  // Quicksort of the whole list.
  void Sort(const TListSortCompare& Compare);
  // Quicksort of L..R; nothing when the range is empty or not within the list.
  void SortRange(int L, int R, const TListSortCompare& Compare);

protected:
  // Called once for every non-nil item the list gains (lnAdded), gives up by Extract (lnExtracted) or loses by a
  // delete, a clear, a shrinking count or an overwrite (lnDeleted), after the list has changed. Nil items carry no
  // object and are not reported.
  virtual void Notify(void* Ptr, TListNotification Action);

private:
  void CheckIndex(int Index) const
  {
    if (Index < 0 || Index >= Count()) ListIndexError(Index);
  }

  std::vector<void*> FItems;
};

// A TList shared between threads. LockList takes the lock and answers the list; UnlockList releases it. The lock is
// re-entrant: the thread that holds it may lock again (and unlocks as often).
class TThreadList {
public:
  TThreadList() = default;
  TThreadList(const TThreadList&) = delete;
  TThreadList& operator=(const TThreadList&) = delete;
  ~TThreadList();

  TList* LockList();
  void UnlockList();

  // Under the lock: adds Item unless it is present (dupIgnore, the default), adds it anyway (dupAccept) or raises
  // EListError (dupError).
  void Add(void* Item);
  void Remove(void* Item);
  void Clear();

  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }

private:
  std::recursive_mutex FLock;
  TList FList;
  TDuplicates FDuplicates = dupIgnore;
};

}  // namespace plat
