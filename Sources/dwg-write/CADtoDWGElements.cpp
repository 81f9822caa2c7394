// TkvDWGCreatedElements: the elements in the order added, and beside them one index order per key, built on the
// first lookup by that key and kept up to date by every later addition. The order of a key sorts by the key and,
// among equal keys, by the order of addition, so the first of a run is the earliest added.
#include <algorithm>
#include <functional>

#include "dwg-write/CADtoDWG.h"
#include "foundation/kvFunctionLists.h"
#include "foundation/kvSysUtils.h"
#include "platform/List.h"

TkvDWGCreatedElements::TkvDWGCreatedElements() { FItems.reserve(1024); }

TkvDWGCreatedElements::~TkvDWGCreatedElements() = default;

int TkvDWGCreatedElements::KeyCompare(TkvSortElemBy AKey, const TkvDWGCreatedElement& A,
                                      const TkvDWGCreatedElement& B) const
{
  switch (AKey) {
    case seHandle: return CompareUInt64(A.Handle, B.Handle);
    case seOwnerHandle: return CompareUInt64(A.OwnerHandle, B.OwnerHandle);
    case seLocation: return A.Location < B.Location ? -1 : (A.Location > B.Location ? 1 : 0);
    case seDWGObjCode: return A.DWGObjCode < B.DWGObjCode ? -1 : (A.DWGObjCode > B.DWGObjCode ? 1 : 0);
    case seObject: {
      const std::less<const TObject*> less;
      return less(A.Obj, B.Obj) ? -1 : (less(B.Obj, A.Obj) ? 1 : 0);
    }
    case seName: {
      const int c = CompareText(A.Name, B.Name);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
  }
  return 0;
}

bool TkvDWGCreatedElements::Less(TkvSortElemBy AKey, int32_t A, int32_t B) const
{
  const int c = KeyCompare(AKey, FItems[static_cast<size_t>(A)], FItems[static_cast<size_t>(B)]);
  return c != 0 ? c < 0 : A < B;
}

std::vector<int32_t>& TkvDWGCreatedElements::Order(TkvSortElemBy AKey) const
{
  std::vector<int32_t>& order = FOrders[AKey];
  if (!FOrderBuilt[AKey]) {
    order.resize(FItems.size());
    if (AKey == seName) {
      for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
      std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return Less(AKey, a, b); });
    } else {
      // The numeric keys as unsigned numbers in their order, each with its element's index: sorting the pairs gives
      // the order Less gives, without a comparison through the key switch at every step.
      std::vector<std::pair<uint64_t, int32_t>> keyed(FItems.size());
      for (size_t i = 0; i < keyed.size(); ++i) {
        const TkvDWGCreatedElement& e = FItems[i];
        uint64_t key = 0;
        switch (AKey) {
          case seHandle: key = e.Handle; break;
          case seOwnerHandle: key = e.OwnerHandle; break;
          case seLocation: key = static_cast<uint64_t>(static_cast<uint32_t>(e.Location) ^ 0x80000000u); break;
          case seDWGObjCode: key = e.DWGObjCode; break;
          case seObject: key = reinterpret_cast<uintptr_t>(e.Obj); break;
          case seName: break;
        }
        keyed[i] = {key, static_cast<int32_t>(i)};
      }
      std::sort(keyed.begin(), keyed.end());
      for (size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].second;
    }
    FOrderBuilt[AKey] = true;
  }
  return order;
}

int TkvDWGCreatedElements::StorageIndex(int AIndex) const
{
  if (AIndex < 0 || AIndex >= Count()) plat::ListIndexError(AIndex);
  return FSorted ? Order(FSortBy)[static_cast<size_t>(AIndex)] : AIndex;
}

void TkvDWGCreatedElements::SetSortBy(TkvSortElemBy AValue)
{
  if (FSorted) Order(AValue);
  FSortBy = AValue;
}

void TkvDWGCreatedElements::Sort()
{
  Order(FSortBy);
  FSorted = true;
}

int TkvDWGCreatedElements::AddElement(int32_t ALocation, uint16_t ADWGObjCode, int32_t ASize, TObject* AObj,
                                      uint64_t AOwnerHandle, const UnicodeString& AName, uint64_t AHandle)
{
  TkvDWGCreatedElement element;
  element.Handle = AHandle;
  element.OwnerHandle = AOwnerHandle;
  element.Location = ALocation;
  element.DWGObjCode = ADWGObjCode;
  element.Obj = AObj;
  element.Size = ASize;
  element.Name = AName;
  return AddElement(element);
}

int TkvDWGCreatedElements::AddElement(const TkvDWGCreatedElement& AElement)
{
  SetSortBy(seHandle);
  if (FFindBeforeAdd) {
    if (FSorted) {
      const int index = Find(seHandle, AElement, nullptr);
      if (index >= 0) return index;
    } else {
      for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Handle == AElement.Handle) return static_cast<int>(i);
    }
  }
  const auto added = static_cast<int32_t>(FItems.size());
  FItems.push_back(AElement);
  int answer = added;
  for (int key = 0; key < 6; ++key) {
    if (!FOrderBuilt[key]) continue;
    std::vector<int32_t>& order = FOrders[key];
    // The new element is the last added: it goes after every element that does not sort after it.
    const auto at = std::upper_bound(order.begin(), order.end(), added, [&](int32_t a, int32_t b) {
      return Less(static_cast<TkvSortElemBy>(key), a, b);
    });
    const auto position = static_cast<int>(at - order.begin());
    order.insert(at, added);
    if (FSorted && key == seHandle) answer = position;
  }
  return answer;
}

int TkvDWGCreatedElements::Find(TkvSortElemBy AKey, const TkvDWGCreatedElement& AProbe,
                                TkvDWGCreatedElement* AElement)
{
  SetSortBy(AKey);
  Sort();
  const std::vector<int32_t>& order = Order(AKey);
  const auto at = std::lower_bound(order.begin(), order.end(), 0, [&](int32_t a, int) {
    return KeyCompare(AKey, FItems[static_cast<size_t>(a)], AProbe) < 0;
  });
  if (at == order.end() || KeyCompare(AKey, FItems[static_cast<size_t>(*at)], AProbe) != 0) return -1;
  if (AElement) *AElement = FItems[static_cast<size_t>(*at)];
  return static_cast<int>(at - order.begin());
}

int TkvDWGCreatedElements::Count(TkvSortElemBy AKey, const TkvDWGCreatedElement& AProbe, int* AIndex)
{
  const int first = Find(AKey, AProbe, nullptr);
  if (AIndex) *AIndex = first;
  if (first < 0) return 0;
  const std::vector<int32_t>& order = Order(AKey);
  const auto end = std::upper_bound(order.begin() + first, order.end(), 0, [&](int, int32_t b) {
    return KeyCompare(AKey, AProbe, FItems[static_cast<size_t>(b)]) < 0;
  });
  return static_cast<int>(end - order.begin()) - first;
}

int TkvDWGCreatedElements::IndexOfName(const UnicodeString& AName, TkvDWGCreatedElement* AElement)
{
  TkvDWGCreatedElement probe;
  probe.Name = AName;
  return Find(seName, probe, AElement);
}

int TkvDWGCreatedElements::IndexOfLocation(int32_t ALocation, TkvDWGCreatedElement* AElement)
{
  TkvDWGCreatedElement probe;
  probe.Location = ALocation;
  return Find(seLocation, probe, AElement);
}

int TkvDWGCreatedElements::IndexOfHandle(uint64_t AHandle, bool AOwner, TkvDWGCreatedElement* AElement)
{
  TkvDWGCreatedElement probe;
  probe.Handle = probe.OwnerHandle = AHandle;
  return Find(AOwner ? seOwnerHandle : seHandle, probe, AElement);
}

int TkvDWGCreatedElements::IndexOfObject(const TObject* AObj, TkvDWGCreatedElement* AElement)
{
  TkvDWGCreatedElement probe;
  probe.Obj = const_cast<TObject*>(AObj);
  return Find(seObject, probe, AElement);
}

int TkvDWGCreatedElements::IndexOfCode(uint16_t ADWGObjCode, TkvDWGCreatedElement* AElement)
{
  TkvDWGCreatedElement probe;
  probe.DWGObjCode = ADWGObjCode;
  return Find(seDWGObjCode, probe, AElement);
}

int TkvDWGCreatedElements::CountOfLocation(int32_t ALocation, int* AIndex)
{
  TkvDWGCreatedElement probe;
  probe.Location = ALocation;
  return Count(seLocation, probe, AIndex);
}

int TkvDWGCreatedElements::CountOfOwnerHandle(uint64_t AHandle, int* AIndex)
{
  TkvDWGCreatedElement probe;
  probe.OwnerHandle = AHandle;
  return Count(seOwnerHandle, probe, AIndex);
}

int TkvDWGCreatedElements::CountOfCode(uint16_t ADWGObjCode, int* AIndex)
{
  TkvDWGCreatedElement probe;
  probe.DWGObjCode = ADWGObjCode;
  return Count(seDWGObjCode, probe, AIndex);
}

int TkvDWGCreatedElements::CountOfName(const UnicodeString& AName, int* AIndex)
{
  TkvDWGCreatedElement probe;
  probe.Name = AName;
  return Count(seName, probe, AIndex);
}

int TkvDWGCreatedElements::CountOfObject(const TObject* AObj, int* AIndex)
{
  TkvDWGCreatedElement probe;
  probe.Obj = const_cast<TObject*>(AObj);
  return Count(seObject, probe, AIndex);
}

TkvDWGCreatedElement TkvDWGCreatedElements::GetElement(int AIndex) const
{
  return FItems[static_cast<size_t>(StorageIndex(AIndex))];
}

const TkvDWGCreatedElement& TkvDWGCreatedElements::ElementAt(int AIndex) const
{
  return FItems[static_cast<size_t>(StorageIndex(AIndex))];
}

void TkvDWGCreatedElements::SetLocation(int AIndex, int32_t ALocation)
{
  const int at = StorageIndex(AIndex);
  FItems[static_cast<size_t>(at)].Location = ALocation;
  // The location order is made afresh when it is next needed.
  FOrderBuilt[seLocation] = false;
}

void TkvDWGCreatedElements::SetHandles(int AIndex, const TkvDWGHandleArray& AHandles)
{
  FItems[static_cast<size_t>(StorageIndex(AIndex))].Handles = AHandles;
}

void TkvDWGCreatedElements::Clear()
{
  // A fresh registry: unsorted again, so that a long run of additions (the object map) only appends.
  FItems.clear();
  for (int key = 0; key < 6; ++key) {
    FOrders[key].clear();
    FOrderBuilt[key] = false;
  }
  FSorted = false;
}
