/*
 * Keeps the entries of a DWG object map in one vector and a store counter for each in a second
 * vector at the same index. Entries are appended, sorted once, renumbered if handles repeat, and
 * only then given objects. Sorting and renumbering move entries but not counters, which works
 * because each counter is still -1 at that point.
 */
#include "foundation/kvObjectsMap.h"

#include <algorithm>
#include <limits>

#include "foundation/kvLists.h"
#include "platform/ListAlgorithms.h"

TkvObjectsMap::TkvObjectsMap() = default;

TkvObjectsMap::~TkvObjectsMap() = default;

void TkvObjectsMap::Clear()
{
  // Swapping with an empty temporary releases the memory, which clear() would keep as capacity.
  std::vector<TdwgMapElementList>().swap(FMap);
  std::vector<int32_t>().swap(FObjectLoadedIndexes);
  FSorted = false;
  FObjectsLoaded = 0;
}

void TkvObjectsMap::AddDwgElement(uint64_t AHandle, int64_t ALocation, TObject* AObj)
{
  // Indexes and counts are handed out as int, so the size must stay within its range.
  if (FMap.size() >= static_cast<size_t>(std::numeric_limits<int>::max())) throw EListError("List count out of bounds");
  FMap.push_back(TdwgMapElementList{AHandle, ALocation, AObj});
  FObjectLoadedIndexes.push_back(-1);
}

namespace {

// The library's list sort over the entries by handle (unsigned): a map whose handles repeat is ordered exactly as the
// typed lists order it.
struct MapSortOps {
  std::vector<TdwgMapElementList>& Items;
  uint64_t PivotHandle = 0;
  // The pivot's handle is copied, as a swap may move the pivot entry during partitioning.
  void Pivot(int I) { PivotHandle = Items[size_t(I)].Handle; }
  bool BeforePivot(int I) const { return Items[size_t(I)].Handle < PivotHandle; }
  bool AfterPivot(int J) const { return PivotHandle < Items[size_t(J)].Handle; }
  bool Less(int A, int B) const { return Items[size_t(A)].Handle < Items[size_t(B)].Handle; }
  void Swap(int A, int B) { std::swap(Items[size_t(A)], Items[size_t(B)]); }
};

}  // namespace

void TkvObjectsMap::Sort()
{
  if (FSorted) return;
  FSorted = true;
  // Files list their objects by rising handle: such a map is in order already (the sort would leave it as it is).
  const auto rising = [](const TdwgMapElementList& A, const TdwgMapElementList& B) { return A.Handle >= B.Handle; };
  // The predicate holds for neighbours that do not rise, so 5, 7, 9 returns here while 5, 7, 7
  // goes on to the sort.
  if (std::adjacent_find(FMap.begin(), FMap.end(), rising) == FMap.end()) return;
  MapSortOps ops{FMap};
  plat::HoareSortRange(ops, 0, static_cast<int>(FMap.size()) - 1, TkvBaseList::DefaultSimpleSortCount);
}

int TkvObjectsMap::RenumberRepeatedHandles(uint64_t ANext)
{
  if (!FSorted || FObjectsLoaded != 0) return 0;
  const auto same = [](const TdwgMapElementList& A, const TdwgMapElementList& B) { return A.Handle == B.Handle; };
  if (std::adjacent_find(FMap.begin(), FMap.end(), same) == FMap.end()) return 0;
  uint64_t repeated = 0;
  for (size_t i = 1; i < FMap.size(); ++i) repeated += FMap[i].Handle == FMap[i - 1].Handle;
  // At least one repeat was found, so repeated - 1 cannot wrap. The last new handle is ANext +
  // repeated - 1; with ANext at UINT64_MAX one repeat still fits, two do not.
  if (ANext == 0 || repeated - 1 > UINT64_MAX - ANext) return -1;
  std::vector<TdwgMapElementList> kept, renumbered;
  kept.reserve(FMap.size());
  // Neighbours are compared in the untouched FMap, so the first of a run keeps its handle: 5, 7,
  // 7, 7, 9 with ANext 20 becomes 5, 7, 9, 20, 21 and returns 2.
  for (size_t i = 0; i < FMap.size(); ++i) {
    if (i > 0 && FMap[i].Handle == FMap[i - 1].Handle) {
      renumbered.push_back(FMap[i]);
      renumbered.back().Handle = ANext++;
    } else {
      kept.push_back(FMap[i]);
    }
  }
  kept.insert(kept.end(), renumbered.begin(), renumbered.end());
  FMap.swap(kept);  // every counter is still -1: they stay as they are
  return static_cast<int>(renumbered.size());
}

int TkvObjectsMap::IndexOfHandle(uint64_t AHandle) const
{
  if (FSorted) {
    // The first entry of a run of equal handles.
    const auto at = std::lower_bound(FMap.begin(), FMap.end(), AHandle,
                                     [](const TdwgMapElementList& E, uint64_t H) { return E.Handle < H; });
    return at != FMap.end() && at->Handle == AHandle ? static_cast<int>(at - FMap.begin()) : -1;
  }
  for (size_t i = 0; i < FMap.size(); ++i)
    if (FMap[i].Handle == AHandle) return static_cast<int>(i);
  return -1;
}

TdwgMapElementList TkvObjectsMap::GetMapElement(int AIndex) const
{
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= FMap.size()) plat::ListIndexError(AIndex);
  return FMap[size_t(AIndex)];
}

void TkvObjectsMap::SetObject(int AIndex, TObject* Value)
{
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= FMap.size()) plat::ListIndexError(AIndex);
  int32_t& counter = FObjectLoadedIndexes[size_t(AIndex)];  // one counter per entry
  // -1 marks an entry as not loaded; from there three stores leave the counter at 2, and a null
  // Value counts too.
  if (counter == -1) {
    counter = 0;
    ++FObjectsLoaded;
  } else {
    ++counter;
  }
  FMap[size_t(AIndex)].Obj = Value;
}

void TkvObjectsMap::SetObjectLoaded(int Index, bool Value)
{
  if (Index < 0 || static_cast<size_t>(Index) >= FObjectLoadedIndexes.size()) return;
  int32_t& counter = FObjectLoadedIndexes[size_t(Index)];
  counter = Value ? counter + 1 : -1;
}

bool TkvObjectsMap::GetObjectLoaded(int Index) const
{
  return Index >= 0 && static_cast<size_t>(Index) < FObjectLoadedIndexes.size() &&
         FObjectLoadedIndexes[size_t(Index)] != -1;
}

int TkvObjectsMap::GetObjectLoadedCount(int Index) const
{
  // 0 comes back both for an entry not loaded and for one stored once; GetObjectLoaded tells them
  // apart.
  return GetObjectLoaded(Index) ? FObjectLoadedIndexes[size_t(Index)] : 0;
}
