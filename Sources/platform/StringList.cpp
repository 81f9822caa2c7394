/*
 * Keeps text lines with their attached pointers in one vector and builds lookup, ordering and
 * name=value access on top of it. Lookups by text and Sort go through CompareStrings, so the case
 * rule decides both what counts as equal and how lines are ordered. While FSorted is set,
 * AddObject places lines through Find, whose binary search relies on that order. Attached pointers
 * are only stored, so deleting a line or the list never frees what they point to.
 */
#include "platform/StringList.h"

#include <utility>

#include "platform/ListAlgorithms.h"

namespace plat {

namespace {
const char* const SortedListError = "Operation not allowed on sorted list";
}

TStringList::~TStringList() = default;

// The reference points into the vector, so adding, deleting or sorting lines can invalidate it or
// change its text.
const UnicodeString& TStringList::Get(int Index) const
{
  CheckIndex(Index);
  return FList[static_cast<size_t>(Index)].S;
}

void TStringList::Put(int Index, const UnicodeString& S)
{
  if (FSorted) throw EListError(SortedListError);
  CheckIndex(Index);
  FList[static_cast<size_t>(Index)].S = S;
}

void* TStringList::GetObject(int Index) const
{
  CheckIndex(Index);
  return FList[static_cast<size_t>(Index)].Obj;
}

void TStringList::PutObject(int Index, void* Obj)
{
  CheckIndex(Index);
  FList[static_cast<size_t>(Index)].Obj = Obj;
}

int TStringList::AddObject(const UnicodeString& S, void* Obj)
{
  // An unsorted list skips Find and keeps Count, which appends; on a sorted one Find replaces it
  // with the ordered place.
  int index = Count();
  if (FSorted && Find(S, index)) {
    if (FDuplicates == dupIgnore) return index;
    if (FDuplicates == dupError) throw EListError("String list does not allow duplicates");
  }
  FList.insert(FList.begin() + index, TStringItem{S, Obj});
  return index;
}

void TStringList::InsertObject(int Index, const UnicodeString& S, void* Obj)
{
  if (FSorted) throw EListError(SortedListError);
  // CheckIndex would refuse Index == Count, which is valid here and appends.
  if (Index < 0 || Index > Count()) ListIndexError(Index);
  FList.insert(FList.begin() + Index, TStringItem{S, Obj});
}

void TStringList::Delete(int Index)
{
  CheckIndex(Index);
  FList.erase(FList.begin() + Index);
}

// Swapping with an empty vector also gives back the capacity, which clear() would keep.
void TStringList::Clear() { std::vector<TStringItem>().swap(FList); }

// Works on a sorted list too, because SetCaseSensitive sorts again through it while FSorted is
// still set.
void TStringList::Exchange(int Index1, int Index2)
{
  CheckIndex(Index1);
  CheckIndex(Index2);
  std::swap(FList[static_cast<size_t>(Index1)], FList[static_cast<size_t>(Index2)]);
}

int TStringList::IndexOf(const UnicodeString& S) const
{
  if (FSorted) {
    int index = 0;
    return Find(S, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(FList[static_cast<size_t>(i)].S, S) == 0) return i;
  return -1;
}

int TStringList::IndexOfName(const UnicodeString& Name) const
{
  for (int i = 0; i < Count(); ++i) {
    const size_t p = SeparatorPos(i);
    // Without the npos test, substr(0, npos) would give the whole line, and a line without
    // separator would match as a name.
    if (p != UnicodeString::npos && CompareStrings(FList[static_cast<size_t>(i)].S.substr(0, p), Name) == 0)
      return i;
  }
  return -1;
}

int TStringList::IndexOfObject(const void* Obj) const
{
  for (int i = 0; i < Count(); ++i)
    if (FList[static_cast<size_t>(i)].Obj == Obj) return i;
  return -1;
}

bool TStringList::Find(const UnicodeString& S, int& Index) const
{
  return FindSorted(
      Count(), FDuplicates == dupAccept,
      [&](int i) { return CompareStrings(FList[static_cast<size_t>(i)].S, S); }, Index);
}

size_t TStringList::SeparatorPos(int Index) const
{
  return FList[static_cast<size_t>(Index)].S.find(FNameValueSeparator);
}

UnicodeString TStringList::Names(int Index) const
{
  CheckIndex(Index);
  const size_t p = SeparatorPos(Index);
  return p == UnicodeString::npos ? UnicodeString() : FList[static_cast<size_t>(Index)].S.substr(0, p);
}

UnicodeString TStringList::ValueFromIndex(int Index) const
{
  CheckIndex(Index);
  const size_t p = SeparatorPos(Index);
  // Only the first separator splits: "a=b=c" has the name "a" and the value "b=c".
  return p == UnicodeString::npos ? UnicodeString() : FList[static_cast<size_t>(Index)].S.substr(p + 1);
}

UnicodeString TStringList::Values(const UnicodeString& Name) const
{
  const int i = IndexOfName(Name);
  return i < 0 ? UnicodeString() : ValueFromIndex(i);
}

void TStringList::SetValue(const UnicodeString& Name, const UnicodeString& Value)
{
  const int i = IndexOfName(Name);
  if (Value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  UnicodeString line = Name;
  line += FNameValueSeparator;
  line += Value;
  if (i < 0) {
    Add(line);
  } else if (!FSorted) {
    Put(i, line);
  } else {
    // Put refuses a sorted list, so the line is deleted and added again at its new place; its
    // object must be read before Delete drops it.
    void* obj = FList[static_cast<size_t>(i)].Obj;
    Delete(i);
    AddObject(line, obj);
  }
}

void TStringList::SetSorted(bool Value)
{
  if (Value == FSorted) return;
  // Turning the flag off leaves the lines in their present order.
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value)
{
  if (Value == FCaseSensitive) return;
  // Set before sorting, since CompareStrings reads it.
  FCaseSensitive = Value;
  if (FSorted) Sort();
}

int TStringList::CompareStrings(const UnicodeString& S1, const UnicodeString& S2) const
{
  if (FCaseSensitive) return S1.compare(S2) < 0 ? -1 : (S1 == S2 ? 0 : 1);
  return CompareText(S1, S2);
}

namespace {
// The pivot is followed by index as it moves, since the comparison works on indexes.
struct StringSortOps {
  TStringList& list;
  const TStringListSortCompare& compare;
  int pivot = 0;

  void Pivot(int index) { pivot = index; }
  bool BeforePivot(int i) { return compare(list, i, pivot) < 0; }
  bool AfterPivot(int j) { return compare(list, j, pivot) > 0; }
  bool Less(int a, int b) { return compare(list, a, b) < 0; }
  void Swap(int a, int b)
  {
    // With pivot 2, Swap(2, 5) moves the pivot's line to 5, so pivot becomes 5; otherwise later
    // comparisons would use the line that landed at 2.
    list.Exchange(a, b);
    if (pivot == a)
      pivot = b;
    else if (pivot == b)
      pivot = a;
  }
};
}  // namespace

void TStringList::Sort()
{
  CustomSort([](TStringList& list, int a, int b) { return list.CompareStrings(list.Get(a), list.Get(b)); });
}

void TStringList::CustomSort(const TStringListSortCompare& Compare)
{
  // Calling an empty std::function would throw, so without a comparison the order stays as it is.
  if (Count() < 2 || !Compare) return;
  StringSortOps ops{*this, Compare};
  HoareSortRange(ops, 0, Count() - 1, 0);
}

}  // namespace plat
