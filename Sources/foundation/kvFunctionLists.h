// Small routines over pointer lists and typed lists, the quicksort of pointer lists, list comparison routines, and
// the library's string lists.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/kvComparer.h"
#include "foundation/kvConsts.h"
#include "foundation/kvLists.h"
#include "platform/List.h"
#include "platform/StringList.h"

// The library's string list: the platform string list as a library object.
class TkvStringList : public plat::TStringList, public TObject {
public:
  TkvStringList() = default;
  ~TkvStringList() override;
};
using TkvStringListV6 = TkvStringList;
using TkvStringListV7 = TkvStringList;
using TkvStringListV2005 = TkvStringList;

// Lines "name=value", each carrying a 32-bit type number as its object. Sorted, case-sensitive, duplicates ignored.
//
// Lines are ordered by their name parts first and their values second, so that a binary search over the names
// finds every name (ordering whole lines would put "st10=..." before "st1=...", against the order of the names).
class TkvStringListNamed : public TkvStringList {
public:
  TkvStringListNamed();
  ~TkvStringListNamed() override;

  // Adds AName + separator + AValue with AType as its object, by the rules of a sorted list with duplicates
  // ignored; answers its index.
  int AddNameValue(const UnicodeString& AName, const UnicodeString& AValue, int32_t AType);
  // The type number of line Index (checked).
  int32_t GetType(int Index) const;
  // Sorted: binary search over the name parts (the first line of that name); unsorted: the platform's search.
  // -1 when absent.
  int IndexOfName(const UnicodeString& Name) const override;
  int CompareStrings(const UnicodeString& S1, const UnicodeString& S2) const override;

private:
  std::u16string_view NamePart(std::u16string_view Line) const;
};

// Sets every item of List to nil (each change reported as a platform list reports it); the count stays.
void ClearListItems(plat::TList& List);
// Appends a new copy of P, a memory block (std::malloc), and answers it. The list does not free it by itself.
TFPoint* AddPointToList(plat::TList& List, const TFPoint& P);
TF2DPoint* AddF2DPointToList(plat::TList& List, const TF2DPoint& P);
// Multiplies every point of List component-wise by S.
void ScalePointList(TFPointList& List, const TFPoint& S);
// The point the last item points to; (0, 0, 0) when the list is empty or its last item is nil.
TFPoint LastListPoint(const plat::TList& List);
// Depth <= 0: the count of List. Otherwise the sum of CountNestedItems(item, Depth - 1) over the non-nil items,
// which are lists (plat::TList).
int CountNestedItems(const plat::TList* List, int Depth);

// Tells whether two items match.
using TkvListItemMatch = std::function<bool(void* ItemA, void* ItemB)>;
// Both nil: True; one nil or different counts: False. With Match: every item of A takes a partner of its own in B
// (the first free item of B that matches it); without Match: every item of A occurs in B.
bool IsSameListContent(const plat::TList* A, const plat::TList* B, const TkvListItemMatch& Match = nullptr);

// QuickSortList(List, Compare, 0, Count - 1).
void SortList(plat::TList& List, const plat::TListSortCompare& Compare);
// Hoare quicksort of L..R. Nothing for an empty list, R < L, or L or R outside 0 .. Count - 1.
void QuickSortList(plat::TList& List, const plat::TListSortCompare& Compare, int L, int R);

// 1 when A > B, -1 when A < B, 0 when equal, unsigned.
inline int CompareUInt64(uint64_t A, uint64_t B) { return TkvTypeComparer::CmpUInt64(A, B); }
inline int CompareCardinals(uint32_t A, uint32_t B) { return TkvTypeComparer::CmpCardinal(A, B); }
// Pointer-list comparisons of items that point at TF2DPoint: exact order of X; exact order of Y, then of X.
int CompareF2DPointByX(void* Item1, void* Item2);
int CompareF2DPointByYX(void* Item1, void* Item2);
// Copies P into Target, a TFPoint.
void CopyPointProc(const TFPoint& P, void* Target);
