// Typed lists and collections.
//
// TkvBaseList keeps items of one fixed-size type packed in one contiguous block, with a count, a capacity, an
// optional sorted order with a duplicates policy and an exchangeable comparison. The typed lists on it hand out the
// block as a packed array (List()) that callers pass to routines taking an array of points or numbers.
//
// Indexing: operator[], GetItem, SetItem, First and Last check the index and raise EListError outside
// 0 .. Count - 1 (readers index with values taken from files). List()[i] is the unchecked access for loops that
// stay within Count.
//
// Memory blocks: items that are "memory blocks" (released by ClearTypeList with ptvRecord) are allocated with
// std::malloc and released with std::free. Items that are objects (ptvObject) are TObject pointers, freed through
// TObject::Free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "foundation/kvComparer.h"
#include "foundation/kvConsts.h"
#include "foundation/kvSysUtils.h"
#include "platform/List.h"

using plat::dupAccept;
using plat::dupError;
using plat::dupIgnore;
using plat::EListError;
using plat::lnAdded;
using plat::lnDeleted;
using plat::lnExtracted;
using plat::TDuplicates;
using plat::TListNotification;

// What ClearTypeList does with the items: release them as memory blocks, free them as objects, or leave them.
enum TkvPointerTypeValue : uint8_t { ptvRecord, ptvObject, ptvValue };

// The half of a TkvUInt64Pair that TkvUInt64Pairs is keyed by.
enum TkvActivePairValue : uint8_t { apFirst, apSecond };

// The point of a pointer-list item: a function and the object it belongs to.
using TkvProcGetFPointFunc = TFPoint (*)(void* Self, void* Item);
struct TkvObjProcGetFPoint {
  TkvProcGetFPointFunc Func = nullptr;
  void* Self = nullptr;

  constexpr TkvObjProcGetFPoint() = default;
  constexpr TkvObjProcGetFPoint(TkvProcGetFPointFunc F, void* S = nullptr) : Func(F), Self(S) {}
  TFPoint operator()(void* Item) const { return Func(Self, Item); }
  constexpr explicit operator bool() const { return Func != nullptr; }
  constexpr bool operator==(const TkvObjProcGetFPoint&) const = default;
};

// A procedure told of every item a TListNotify gains or loses.
using TkvListNotifyFunc = void (*)(void* Self, void* Ptr, TListNotification Action);
struct TkvObjProcListNotify {
  TkvListNotifyFunc Func = nullptr;
  void* Self = nullptr;

  constexpr TkvObjProcListNotify() = default;
  constexpr TkvObjProcListNotify(TkvListNotifyFunc F, void* S = nullptr) : Func(F), Self(S) {}
  void operator()(void* Ptr, TListNotification Action) const { Func(Self, Ptr, Action); }
  constexpr explicit operator bool() const { return Func != nullptr; }
};

// The base of the library's objects that implement interfaces. Interfaces here are abstract classes reached by
// dynamic_cast; nothing is reference-counted, and the owner always frees the object.
class TkvInterfacedObject : public TObject {
public:
  TkvInterfacedObject() = default;
  TkvInterfacedObject(const TkvInterfacedObject&) = delete;
  TkvInterfacedObject& operator=(const TkvInterfacedObject&) = delete;
  ~TkvInterfacedObject() override;
};

// ---------------------------------------------------------------------------------------------------------------
// Interfaces of the lists.

class IkvCollectionBase {
public:
  virtual int Count() const = 0;
  virtual void Delete(int Index) = 0;

protected:
  ~IkvCollectionBase() = default;
};

class IkvCollectionBaseSort : public virtual IkvCollectionBase {
public:
  virtual TDuplicates Duplicates() const = 0;
  virtual bool Sorted() const = 0;
  virtual void SetDuplicates(TDuplicates Value) = 0;
  virtual void SetSorted(bool Value) = 0;
  virtual void SetProcCompare(TkvObjProcCompare Value) = 0;

protected:
  ~IkvCollectionBaseSort() = default;
};

// The typed collections: get and set an item.
template <class T>
class IkvCollectionOf : public virtual IkvCollectionBaseSort {
public:
  virtual T GetItem(int Index) const = 0;
  virtual void SetItem(int Index, const T& Value) = 0;

protected:
  ~IkvCollectionOf() = default;
};

using IkvCollectionSingle = IkvCollectionOf<float>;
using IkvCollectionDouble = IkvCollectionOf<double>;
using IkvCollectionInt64 = IkvCollectionOf<int64_t>;
using IkvCollectionInt = IkvCollectionOf<int32_t>;
using IkvCollectionFPoint = IkvCollectionOf<TFPoint>;
using IkvCollectionF2DPoint = IkvCollectionOf<TF2DPoint>;

class IkvCollectionPointer : public virtual IkvCollectionOf<void*> {
public:
  virtual int Add(void* Item) = 0;
  virtual int IndexOf(void* Item) const = 0;
  virtual TkvObjProcGetFPoint FPointProc() const = 0;
  virtual int Remove(void* Item) = 0;
  virtual void SetFPointProc(TkvObjProcGetFPoint Value) = 0;

protected:
  ~IkvCollectionPointer() = default;
};

// A read-only array of points.
class IkvArrayFPoint {
public:
  // Checked: EListError outside 0 .. FPointCount() - 1.
  virtual TFPoint GetFPoint(int Index) const = 0;
  virtual int FPointCount() const = 0;

protected:
  ~IkvArrayFPoint() = default;
};

class TkvNode;
class TkvNodeSample;

// ---------------------------------------------------------------------------------------------------------------
// TkvBaseList

class TkvBaseList : public TkvInterfacedObject, public virtual IkvCollectionBaseSort {
public:
  // The selection-sort threshold used wherever a whole list is sorted.
  static constexpr int DefaultSimpleSortCount = 13;

  ~TkvBaseList() override;

  int Count() const override { return FCount; }
  // Growing past the capacity first raises it to N + N div 4 (N > 64), N + 4 (N < 9) or N + 16. Items that come
  // into use keep the bytes the block holds: zeros for storage that was never used. A negative count is refused.
  virtual void SetCount(int N);
  int Capacity() const { return FCapacity; }
  // Growing adds zero bytes; a capacity below the count lowers the count. A negative capacity is refused.
  void SetCapacity(int N);
  int High() const { return FCount - 1; }
  int ItemSize() const { return FItemSize; }
  TkvListType ListType() const { return FListType; }
  // The name of the list's type in the XML form ("Single", "Double", "Float", "Int64", "Int", "FPoint", "F2DPoint",
  // "Pointer"); empty for the types that have no XML form.
  static std::u16string_view XMLTypeName(TkvListType AListType);

  TDuplicates Duplicates() const override { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) override { FDuplicates = Value; }
  bool Sorted() const override { return FSorted; }
  // Turning the flag on sorts the items (threshold 13).
  void SetSorted(bool Value) override;
  TkvObjProcCompare ProcCompare() const { return FSortSmallerFunc; }
  // An unassigned comparison restores the list's default.
  void SetProcCompare(TkvObjProcCompare Value) override;
  TkvObjProcCompare GetDefaultCompare() const { return FDefaultCompare; }

  // Compares two items given by address.
  virtual int CompareItems(const void* A, const void* B) const { return FSortSmallerFunc(A, B); }

  // The packed block and one item of it (unchecked).
  void* RawData() { return FRawData.get(); }
  const void* RawData() const { return FRawData.get(); }
  void* RawItem(int Index) { return FRawData.get() + static_cast<size_t>(Index) * static_cast<size_t>(FItemSize); }
  const void* RawItem(int Index) const
  {
    return FRawData.get() + static_cast<size_t>(Index) * static_cast<size_t>(FItemSize);
  }
  // Raises EListError unless 0 <= Index < Count.
  void CheckIndex(int Index) const
  {
    if (Index < 0 || Index >= FCount) plat::ListIndexError(Index);
  }

  // Sets every byte of the items in use to B.
  void FillChar(uint8_t B);
  // Exchanges two items (checked) through Buffer, a scratch area of one item, or an area of its own.
  void SwapItems(int Index1, int Index2, void* Buffer = nullptr);
  void Flip();
  // N >= 0: moves the last N mod Count items to the front, the others after them in their order. A negative N or
  // an empty list changes nothing.
  void CyclicShiftLeft(int N);
  // CyclicShiftLeft(Count - N).
  void CyclicShiftRight(int N);
  // True when no two items have identical bytes.
  bool IsItemsUnique() const;
  // True when AList exists, has this list's type and count, and every item compares equal (0) to the item at the
  // same index of AList, by Compare or, when it is unassigned, by CompareItems.
  bool IsEqual(const TkvBaseList* AList, TkvObjProcCompare Compare = {}) const;
  // Appends all items, or ACount items from Index, of a list of the same type; nothing happens when this list is
  // sorted or the types differ. The range is cut to what Arr holds.
  void AppendDynArray(const TkvBaseList& Arr);
  void AppendDynArray(const TkvBaseList& Arr, int Index, int ACount);

  // Only from a list of the same type: count, items, Sorted and Duplicates (not the comparison).
  virtual void Assign(const TkvBaseList* Source);
  // Only with a list of the same type: the two lists exchange their items and blocks, nothing is copied (Sorted,
  // Duplicates and the comparison stay with each list).
  void ExchangeStorage(TkvBaseList& Other);
  // Count 0; with ClearCapacity the block is released too.
  virtual void Clear(bool ClearCapacity = true);
  // Exchange items with a platform pointer list; only lists of pointers do (others answer False). cmCopy replaces
  // the target's items, cmAppend appends. CopyFrom sorts afterwards when the list is sorted. Both answer False when
  // there is nothing to copy.
  virtual bool CopyFrom(const plat::TList* AList, TkvCopyMode AMode);
  virtual bool CopyTo(plat::TList* AList, TkvCopyMode AMode) const;
  // Delete(Index, 1).
  void Delete(int Index) override;
  // Removes ACount items from Index (checked; the run is cut at the end of the list).
  virtual void Delete(int Index, int ACount);

  // Hoare quicksort of FirstIndex .. LastIndex; ranges of at most CountToUseSimpleSort items by selection. A range
  // outside the items is left alone.
  virtual void Sort(int FirstIndex, int LastIndex, int CountToUseSimpleSort);
  void Sort(int CountToUseSimpleSort = DefaultSimpleSortCount) { Sort(0, High(), CountToUseSimpleSort); }

  // Sorted list: binary search (with dupAccept, Index is the first item not smaller than Item; otherwise an equal
  // item or the insertion point). Unsorted list: the first equal item (Index -1 when none). Answers whether an
  // equal item was found.
  bool FindItem(const void* Item, int& Index) const;

  // Text form: the items' texts joined with "|". Numbers in the general format with "." as decimal separator,
  // points as X,Y,Z (or X,Y), other items as their first pointer-sized word in upper-case hexadecimal.
  UnicodeString ToStr() const;
  // Splits Text at "|", sets the count to the number of parts and reads each part into its item (a part that does
  // not read gives 0). A sorted list is sorted afterwards. Answers the number of items.
  int FromStr(std::u16string_view Text);

  // XML form (kvListsXML.cpp), for list types with an XML type name (XMLTypeName; the others answer False to
  // both). ToXML gives an element the attributes "Type", "Count" and "Values" (ToStr). FromXML reads a node of this
  // type ("Type" compared without case): "Values" by FromStr, then the first attribute of each child as one more
  // item, added as Add does.
  bool ToXML(TkvNode* Node, std::u16string_view ItemName = {}) const;
  bool FromXML(const TkvNodeSample* Node);

protected:
  TkvBaseList(TkvListType AListType, int AItemSize, TkvObjProcCompare ADefaultCompare);

  // Add, Insert, IndexOf and Remove of the typed lists, on an item given by address.
  int AddItem(const void* Item);
  void InsertItem(int Index, const void* Item);
  int IndexOfItem(const void* Item) const;
  int RemoveItem(const void* Item);
  void AppendItems(const void* Items, int ACount);
  // Grows the count by one and moves the items from Index on one place up (Index 0 .. Count).
  void OpenSlot(int Index);

  bool FSorted = false;
  TkvObjProcCompare FSortSmallerFunc;

private:
  struct FreeDeleter {
    void operator()(std::byte* p) const { std::free(p); }
  };

  // Clears the storage of the items from FZeroFrom up to N (N <= capacity) unless it was in use already.
  void ZeroUpTo(int N);
  UnicodeString ItemToStr(int Index) const;
  void ItemFromStr(int Index, std::u16string_view Text);

  TkvObjProcCompare FDefaultCompare;
  TDuplicates FDuplicates = dupAccept;
  TkvListType FListType;
  int FCount = 0;
  int FCapacity = 0;
  int FItemSize;
  // Storage from this item on has not been in use since the block grew: it reads as zero bytes when it comes into
  // use (SetCount clears it then), so growing the block writes nothing. Items below it hold what was last written.
  int FZeroFrom = 0;
  std::unique_ptr<std::byte, FreeDeleter> FRawData;
};

// ---------------------------------------------------------------------------------------------------------------
// The typed lists.

template <class T, TkvListType LT>
class TkvTypedList : public TkvBaseList, public virtual IkvCollectionOf<T> {
public:
  using ItemType = T;

  // Sorted list: finds Item; an equal item with dupIgnore or dupError means nothing is stored (no error is raised)
  // and its index is answered; otherwise Item goes in at the found place. Unsorted list with dupIgnore: an equal
  // item's index is answered. Otherwise Item is appended. Answers Item's index.
  int Add(const T& Item) { return AddItem(&Item); }
  // Turns Sorted off and stores Item at Index (0 .. Count).
  void Insert(int Index, const T& Item) { InsertItem(Index, &Item); }
  int IndexOf(const T& Item) const { return IndexOfItem(&Item); }

  T GetItem(int Index) const override
  {
    CheckIndex(Index);
    return List()[Index];
  }
  T operator[](int Index) const { return GetItem(Index); }
  // Ignored while the list is sorted.
  void SetItem(int Index, const T& Value) override
  {
    CheckIndex(Index);
    if (!FSorted) List()[Index] = Value;
  }
  T First() const { return GetItem(0); }
  T Last() const { return GetItem(High()); }
  void SetFirst(const T& Value) { SetItem(0, Value); }
  void SetLast(const T& Value) { SetItem(High(), Value); }

  T* List() { return static_cast<T*>(RawData()); }
  const T* List() const { return static_cast<const T*>(RawData()); }

  // Appends ACount items from a block; nothing happens while the list is sorted.
  void AppendArray(const T* Items, int ACount) { AppendItems(Items, ACount); }
  // Count 0, then AppendArray.
  void AssignArray(const T* Items, int ACount)
  {
    SetCount(0);
    AppendItems(Items, ACount);
  }

protected:
  explicit TkvTypedList(TkvObjProcCompare ADefaultCompare) : TkvBaseList(LT, sizeof(T), ADefaultCompare) {}
  TkvTypedList(TkvObjProcCompare ADefaultCompare, int InitialCount, int ACapacity)
      : TkvBaseList(LT, sizeof(T), ADefaultCompare)
  {
    SetCapacity(InitialCount > ACapacity ? InitialCount : ACapacity);
    SetCount(InitialCount);
  }
  TkvTypedList(TkvObjProcCompare ADefaultCompare, const TkvBaseList& Source)
      : TkvBaseList(LT, sizeof(T), ADefaultCompare)
  {
    Assign(&Source);
  }
};

class TkvSingleList : public TkvTypedList<float, ltSingle> {
public:
  TkvSingleList();
  // Count InitialCount and capacity the larger of the two, the items zero.
  TkvSingleList(int InitialCount, int ACapacity);
  // Create(Source): Assign(Source), which takes nothing from a list of another type.
  explicit TkvSingleList(const TkvBaseList& Source);
  TkvSingleList(const TkvSingleList& Source) : TkvSingleList(static_cast<const TkvBaseList&>(Source)) {}
};

class TkvDoubleList : public TkvTypedList<double, ltDouble> {
public:
  TkvDoubleList();
  TkvDoubleList(int InitialCount, int ACapacity);
  explicit TkvDoubleList(const TkvBaseList& Source);
  TkvDoubleList(const TkvDoubleList& Source) : TkvDoubleList(static_cast<const TkvBaseList&>(Source)) {}

  // The index of the item nearest to Value (see the point list); -1 for an empty list or a NaN first distance.
  int GetNearestIndex(double Value) const;
};

class TkvInt64List : public TkvTypedList<int64_t, ltInt64> {
public:
  TkvInt64List();
  TkvInt64List(int InitialCount, int ACapacity);
  explicit TkvInt64List(const TkvBaseList& Source);
  TkvInt64List(const TkvInt64List& Source) : TkvInt64List(static_cast<const TkvBaseList&>(Source)) {}

  int Remove(int64_t Item) { return RemoveItem(&Item); }
};

class TkvIntegerList : public TkvTypedList<int32_t, ltInteger> {
public:
  TkvIntegerList();
  TkvIntegerList(int InitialCount, int ACapacity);
  explicit TkvIntegerList(const TkvBaseList& Source);
  TkvIntegerList(const TkvIntegerList& Source) : TkvIntegerList(static_cast<const TkvBaseList&>(Source)) {}

  int Remove(int32_t Item) { return RemoveItem(&Item); }
  // Sets every item to Item, unless the list is sorted.
  void SetAll(int32_t Item);
};

class TFPointList : public TkvTypedList<TFPoint, ltFPoint>, public IkvArrayFPoint {
public:
  TFPointList();
  TFPointList(int InitialCount, int ACapacity);
  explicit TFPointList(const TkvBaseList& Source);
  TFPointList(const TFPointList& Source) : TFPointList(static_cast<const TkvBaseList&>(Source)) {}

  TFPoint GetFPoint(int Index) const override { return GetItem(Index); }
  int FPointCount() const override { return Count(); }

  using TkvTypedList::AppendArray;
  // Add of every point of Source, in its order.
  void AppendArray(const IkvArrayFPoint& Source);
  // The index of the point nearest to Value: the Euclidean distance, 0 when its square is at most 1e-9. Sorted
  // lists search by halving the range; unsorted ones scan. -1 for an empty list or a NaN first distance.
  int GetNearestIndex(const TFPoint& Value) const;
  // Orders the points by their angle around Center (0 .. 360 degrees, counter-clockwise from +X), then, when Angle
  // is not 0, rotates them so that the first is the first whose angle is not below Angle. A sorted list keeps its
  // order.
  void SortOnAngle(const TFPoint& Center, double Angle);
  // Sorts the points by X and Y, each ascending or descending by the sign of Vector's X and Y.
  void SortOnVector(const TFPoint& Vector);
};

class TF2DPointList : public TkvTypedList<TF2DPoint, ltF2DPoint>, public IkvArrayFPoint {
public:
  TF2DPointList();
  TF2DPointList(int InitialCount, int ACapacity);
  explicit TF2DPointList(const TkvBaseList& Source);
  TF2DPointList(const TF2DPointList& Source) : TF2DPointList(static_cast<const TkvBaseList&>(Source)) {}

  // The points with Z = 0.
  TFPoint GetFPoint(int Index) const override { return F2DPointTo3D(GetItem(Index)); }
  int FPointCount() const override { return Count(); }
};

class TkvPointerList : public TkvTypedList<void*, ltPointer>,
                       public virtual IkvCollectionPointer,
                       public IkvArrayFPoint {
public:
  TkvPointerList();
  TkvPointerList(int InitialCount, int ACapacity);
  explicit TkvPointerList(const TkvBaseList& Source);
  TkvPointerList(const TkvPointerList& Source) : TkvPointerList(static_cast<const TkvBaseList&>(Source)) {}

  int Add(void* Item) override { return AddItem(&Item); }
  int IndexOf(void* Item) const override { return IndexOfItem(&Item); }
  int Remove(void* Item) override { return RemoveItem(&Item); }
  // Turns Sorted off, then stores.
  void SetItem(int Index, void* const& Value) override;
  TkvObjProcGetFPoint FPointProc() const override { return FFPointProc; }
  void SetFPointProc(TkvObjProcGetFPoint Value) override { FFPointProc = Value; }

  // The point FPointProc gives for an item; no points without FPointProc.
  TFPoint GetFPoint(int Index) const override;
  int FPointCount() const override { return FFPointProc ? Count() : 0; }

  // ptvRecord releases every item as a memory block, ptvObject frees every item as an object, ptvValue leaves
  // them; then, when ACallClear, Clear(AClearCapacity).
  void ClearTypeList(TkvPointerTypeValue ATypeValue, bool AClearCapacity = true, bool ACallClear = true);
  using TkvTypedList::AppendArray;
  // CopyFrom(AList, cmCopy): replaces the items.
  void AppendArray(const plat::TList& AList) { CopyFrom(&AList, cmCopy); }
  // Sets Sorted, then sorts the range.
  void Sort(int FirstIndex, int LastIndex, int CountToUseSimpleSort) override;
  using TkvBaseList::Sort;

protected:
  // For descendants whose comparison is their own.
  explicit TkvPointerList(TkvObjProcCompare ADefaultCompare);

private:
  TkvObjProcGetFPoint FFPointProc;
};

// ---------------------------------------------------------------------------------------------------------------
// Collections, pairs and notifying lists.

// A pointer list whose comparison receives the two stored pointers themselves.
class TkvList : public TkvPointerList {
public:
  // Unsorted, dupAccept, capacity 4.
  TkvList();
  int CompareItems(const void* A, const void* B) const override;
};

// A sorted multimap from unsigned 64-bit keys to pointers. It is sorted from its creation and stays so.
class TkvCollection : public TkvBaseList {
public:
  TkvCollection();

  // Sorted can not be turned off.
  void SetSorted(bool) override {}

  // Inserts at the ordered place; with dupAccept (the default) before the run of equal keys. Answers the index.
  int Add(const TkvHashItem& Item) { return AddItem(&Item); }
  int Add(void* AData, uint64_t AHashCode) { return Add(TkvHashItem{AHashCode, AData}); }
  // The first item of the run with that key, -1 when none.
  int IndexOf(uint64_t AHashCode) const;
  TkvHashItem GetItem(int Index) const
  {
    CheckIndex(Index);
    return List()[Index];
  }
  TkvHashItem operator[](int Index) const { return GetItem(Index); }
  TkvHashItem First() const { return GetItem(0); }
  TkvHashItem Last() const { return GetItem(High()); }
  TkvHashItem* List() { return static_cast<TkvHashItem*>(RawData()); }
  const TkvHashItem* List() const { return static_cast<const TkvHashItem*>(RawData()); }

  // ptvRecord releases every item's Data as a memory block, ptvObject frees it as an object, ptvValue leaves it;
  // then Clear(AClearCapacity).
  void ClearTypeList(TkvPointerTypeValue ATypeValue, bool AClearCapacity = true);

  // The 32-bit text hash of the text's UTF-16 units, sign-extended to 64 bits; 0 for empty text.
  static uint64_t CalcHash(std::u16string_view AStr);
};

struct TkvUInt64Pair {
  uint64_t First = 0;
  uint64_t Second = 0;
  bool operator==(const TkvUInt64Pair&) const = default;
};

// A sorted set of pairs of unsigned 64-bit values, keyed by the active half; a second pair with a key already
// present is not added.
class TkvUInt64Pairs : public TObject {
public:
  TkvUInt64Pairs();
  ~TkvUInt64Pairs() override;

  int Count() const { return FPairs.Count(); }
  TkvActivePairValue ActivePairValue() const { return FActivePairValue; }
  // A change of the key half sorts the pairs again.
  void SetActivePairValue(TkvActivePairValue Value);

  // Adds the pair at its ordered place; with its key already present nothing is added. Answers the index.
  int AddPair(uint64_t AFirst, uint64_t ASecond);
  // The index of the pair whose active half equals Value, -1 when none.
  int IndexOf(uint64_t Value) const;
  // Checked (EListError).
  uint64_t GetFirst(int Index) const { return GetPair(Index).First; }
  uint64_t GetSecond(int Index) const { return GetPair(Index).Second; }
  TkvUInt64Pair GetPair(int Index) const;
  // Releases every pair; the capacity stays.
  void Clear();

private:
  static int ComparePairs(void* Self, const void* A, const void* B);
  TkvList FPairs;
  TkvActivePairValue FActivePairValue = apFirst;
};

// A platform pointer list bracketed by LockList and UnlockList. The lock is real and re-entrant: the same thread
// may lock again, and other threads wait until it has unlocked as often.
class TkvThreadContainerList : public TObject {
public:
  TkvThreadContainerList() = default;
  ~TkvThreadContainerList() override;

  plat::TList* LockList();
  void UnlockList();

private:
  std::recursive_mutex FLock;
  plat::TList FList;
};

// The platform pointer list as a library object.
class TkvNotificationList : public plat::TList, public TObject {
public:
  ~TkvNotificationList() override;
};

// A pointer list that tells OnNotify of every non-nil item it gains (lnAdded), gives up by Extract (lnExtracted) or
// loses (lnDeleted): one call per item, also when it is cleared or destroyed.
class TListNotify : public TkvNotificationList {
public:
  TListNotify() = default;
  explicit TListNotify(TkvObjProcListNotify AProc) : FOnNotify(AProc) {}
  ~TListNotify() override;

  static std::unique_ptr<TListNotify> CreateList(TkvObjProcListNotify AProc);

  TkvObjProcListNotify OnNotify() const { return FOnNotify; }
  void SetOnNotify(TkvObjProcListNotify Value) { FOnNotify = Value; }

protected:
  void Notify(void* Ptr, TListNotification Action) override;

private:
  TkvObjProcListNotify FOnNotify;
};

// 1 when L is a platform pointer list (given in AList), 2 when it is a TkvList (given in ATypedList), 0 otherwise;
// the output that does not match is set to nil.
int PointerListKind(TObject* L, plat::TList*& AList, TkvList*& ATypedList);
