/*
 * Implements a string list ordered by the names in its lines, and helpers that fill, scale, count,
 * compare and sort pointer lists. The named list depends on CompareStrings and IndexOfName
 * splitting lines at the same separator and comparing names by the same base routine, since the
 * binary search relies on the order the comparison produced. The pointer-list helpers keep no
 * state and trust the caller about what the untyped items point to.
 */
#include "foundation/kvFunctionLists.h"

#include <cstdlib>
#include <new>
#include <unordered_set>
#include <vector>

TkvStringList::~TkvStringList() = default;

TkvStringListNamed::TkvStringListNamed()
{
  SetCaseSensitive(true);
  SetDuplicates(dupIgnore);
  // Ordering and searching both split lines at this character, so lines must be searched with the
  // separator they were sorted by.
  SetNameValueSeparator(u'=');
  SetSorted(true);
}

TkvStringListNamed::~TkvStringListNamed() = default;

int TkvStringListNamed::AddNameValue(const UnicodeString& AName, const UnicodeString& AValue, int32_t AType)
{
  // Names are read back up to the first separator, so AName must not contain one, while AValue
  // may: "a" and "b=c" give "a=b=c", whose name is still "a".
  UnicodeString line = AName;
  line += NameValueSeparator();
  line += AValue;
  // The number itself is stored in the pointer, which must never be dereferenced; GetType reverses
  // the casts, and negative numbers survive the round trip.
  return AddObject(line, reinterpret_cast<void*>(static_cast<intptr_t>(AType)));
}

int32_t TkvStringListNamed::GetType(int Index) const
{
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(GetObject(Index)));
}

// The result is a view into Line and is valid only as long as Line's characters are.
std::u16string_view TkvStringListNamed::NamePart(std::u16string_view Line) const
{
  const size_t p = Line.find(NameValueSeparator());
  return p == std::u16string_view::npos ? std::u16string_view() : Line.substr(0, p);
}

int TkvStringListNamed::CompareStrings(const UnicodeString& S1, const UnicodeString& S2) const
{
  const std::u16string_view n1 = NamePart(S1), n2 = NamePart(S2);
  const int byName = TkvStringList::CompareStrings(UnicodeString(n1), UnicodeString(n2));
  if (byName != 0) return byName;
  // The remainders still begin with the separator, as in "=1" against "=2". The base class is
  // named explicitly because an unqualified call would come back to this override.
  return TkvStringList::CompareStrings(S1.substr(n1.size()), S2.substr(n2.size()));
}

int TkvStringListNamed::IndexOfName(const UnicodeString& Name) const
{
  if (!Sorted()) return TkvStringList::IndexOfName(Name);
  int lo = 0, hi = Count() - 1, found = -1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const std::u16string_view line = Get(mid);
    const size_t p = line.find(NameValueSeparator());
    // A line without separator has an empty name.
    const UnicodeString name(p == std::u16string_view::npos ? std::u16string_view() : line.substr(0, p));
    const int c = TkvStringList::CompareStrings(name, Name);
    if (c < 0) {
      lo = mid + 1;
    } else {
      // A hit does not end the search; it goes on to the left for an earlier line of the same
      // name. With names a, b, b, c and a search for b, mid 1 is noted, mid 0 is too small, and 1
      // is returned.
      if (c == 0 && p != std::u16string_view::npos) found = mid;
      hi = mid - 1;
    }
  }
  return found;
}

// ---------------------------------------------------------------------------------------------------------------

void ClearListItems(plat::TList& List)
{
  for (int i = 0; i < List.Count(); ++i) List.Put(i, nullptr);
}

namespace {
// The block comes from std::malloc, so its eventual owner must release it with std::free, not
// delete.
template <class T>
T* AddCopy(plat::TList& List, const T& P)
{
  void* block = std::malloc(sizeof(T));
  if (!block) throw std::bad_alloc();
  T* copy = new (block) T(P);
  try {
    List.Add(copy);
  } catch (...) {
    // The list did not take the block, so nobody else would free it.
    std::free(block);
    throw;
  }
  return copy;
}
}  // namespace

TFPoint* AddPointToList(plat::TList& List, const TFPoint& P) { return AddCopy(List, P); }

TF2DPoint* AddF2DPointToList(plat::TList& List, const TF2DPoint& P) { return AddCopy(List, P); }

void ScalePointList(TFPointList& List, const TFPoint& S)
{
  TFPoint* points = List.List();
  for (int i = 0; i < List.Count(); ++i) {
    points[i].X *= S.X;
    points[i].Y *= S.Y;
    points[i].Z *= S.Z;
  }
}

TFPoint LastListPoint(const plat::TList& List)
{
  if (List.Count() == 0 || !List.Last()) return {};
  return *static_cast<const TFPoint*>(List.Last());
}

int CountNestedItems(const plat::TList* List, int Depth)
{
  if (!List) return 0;
  if (Depth <= 0) return List->Count();
  // Only the deepest level is counted: with Depth 1, a list of three lists holding 2, 0 and 4
  // items gives 6, not 9.
  int n = 0;
  for (int i = 0; i < List->Count(); ++i)
    if (const void* item = List->Get(i)) n += CountNestedItems(static_cast<const plat::TList*>(item), Depth - 1);
  return n;
}

bool IsSameListContent(const plat::TList* A, const plat::TList* B, const TkvListItemMatch& Match)
{
  if (!A && !B) return true;
  if (!A || !B || A->Count() != B->Count()) return false;
  if (Match) {
    // A working copy lets taken partners be struck out as null without touching B.
    std::vector<void*> partners(B->List(), B->List() + B->Count());
    for (int i = 0; i < A->Count(); ++i) {
      void* a = A->Get(i);
      bool found = false;
      for (void*& b : partners) {
        if (b && Match(a, b)) {
          // A pairing is final and is not revised for later items, so the outcome can depend on
          // item order unless Match behaves like an equality.
          b = nullptr;
          found = true;
          break;
        }
      }
      if (!found) return false;
    }
    return true;
  }
  const std::unordered_set<const void*> inB(B->List(), B->List() + B->Count());
  for (int i = 0; i < A->Count(); ++i)
    if (!inB.count(A->Get(i))) return false;
  return true;
}

void SortList(plat::TList& List, const plat::TListSortCompare& Compare)
{
  // An empty list passes R = -1, which the range sort treats as nothing to do.
  QuickSortList(List, Compare, 0, List.Count() - 1);
}

void QuickSortList(plat::TList& List, const plat::TListSortCompare& Compare, int L, int R)
{
  List.SortRange(L, R, Compare);
}

int CompareF2DPointByX(void* Item1, void* Item2) { return TkvPointerTypeComparer::CmpF2DPointByX(nullptr, Item1, Item2); }

int CompareF2DPointByYX(void* Item1, void* Item2)
{
  return TkvPointerTypeComparer::CmpF2DPointByYX(nullptr, Item1, Item2);
}

void CopyPointProc(const TFPoint& P, void* Target) { *static_cast<TFPoint*>(Target) = P; }
