// The search and the sort shared by the library's lists.
//
// The one quicksort: Hoare's partition around a copy of the middle item, with an optional selection sort for short
// ranges. The order of equal items after sorting is part of what callers observe (document
// lists, sorted indexes), so every list sorts through this routine rather than std::sort.
//
// Ops supplies the item operations by index:
//   void Pivot(int index)      remember a copy of the item at index as the pivot
//   bool BeforePivot(int i)    the i scan goes on past item i
//   bool AfterPivot(int j)     the j scan goes on past item j
//   bool Less(int a, int b)    item a sorts before item b (selection sort only)
//   void Swap(int a, int b)
//
// The scans never leave L..R, whatever the comparison answers: a comparison that is not reflexive (or not the same
// from one call to the next) can make a pass that exchanges nothing, and such a range is finished by selection
// instead of being partitioned again. With a deterministic comparison that answers "equal" for an item and its own
// copy, neither guard ever acts and the order is that of the plain algorithm.
#pragma once

namespace plat {

// Binary search of a sorted list of Count items; compareAt(i) compares item i with the item looked for (negative,
// zero, positive). Index becomes the position of an equal item (with AcceptDuplicates the first of the run of equal
// items) or, when there is none, the position where it would go. Answers whether an equal item was found.
template <class CompareAt>
bool FindSorted(int Count, bool AcceptDuplicates, CompareAt compareAt, int& Index)
{
  bool found = false;
  int lo = 0, hi = Count - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = compareAt(mid);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        if (!AcceptDuplicates) lo = mid;
      }
    }
  }
  Index = lo;
  return found;
}

template <class Ops>
void SelectionSortRange(Ops& ops, int L, int R)
{
  for (int i = L; i < R; ++i) {
    int m = i;
    for (int k = i + 1; k <= R; ++k)
      if (ops.Less(k, m)) m = k;
    if (m != i) ops.Swap(i, m);
  }
}

// Sorts L..R. Ranges of at most simpleSortCount items go to the selection sort (0: never).
template <class Ops>
void HoareSortRange(Ops& ops, int L, int R, int simpleSortCount)
{
  while (R > L) {
    if (R - L + 1 <= simpleSortCount) {
      SelectionSortRange(ops, L, R);
      return;
    }
    int i = L, j = R;
    ops.Pivot(L + (R - L) / 2);
    do {
      while (i <= R && ops.BeforePivot(i)) ++i;
      while (j >= L && ops.AfterPivot(j)) --j;
      if (i <= j) {
        if (i != j) ops.Swap(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    if (j >= R || i <= L) {  // no progress: see above
      SelectionSortRange(ops, L, R);
      return;
    }
    // The two ranges are independent, so the order in which they are sorted does not change the result; the smaller
    // one is sorted first so that the depth of recursion stays logarithmic.
    if (j - L < R - i) {
      HoareSortRange(ops, L, j, simpleSortCount);
      L = i;
    } else {
      HoareSortRange(ops, i, R, simpleSortCount);
      R = j;
    }
  }
}

}  // namespace plat
