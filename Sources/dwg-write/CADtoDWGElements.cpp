// TkvDWGCreatedElements: the elements in the order added, and beside them one index order per key, built on the
// first lookup by that key and kept up to date by every later addition. The order of a key sorts by the key and,
// among equal keys, by the order of addition, so the first of a run is the earliest added.
//
// An element is kept as 24 bytes (handle, location, size, type code and where its rare parts are), in blocks of 4,096
// that never move; the owner, placeholder object, name and handle list of the few elements that have them are kept in
// a list of their own.
#include <algorithm>

#include "dwg-write/CADtoDWG.h"
#include "foundation/kvSysUtils.h"
#include "platform/List.h"

TkvDWGCreatedElements::TkvDWGCreatedElements() = default;

TkvDWGCreatedElements::~TkvDWGCreatedElements() = default;

TkvDWGCreatedElements::TRare& TkvDWGCreatedElements::MakeRare(TItem& AItem)
{
  if (AItem.Rare == 0) {
    FRare.emplace_back();
    AItem.Rare = static_cast<uint32_t>(FRare.size());
  }
  return FRare[AItem.Rare - 1];
}

uint64_t TkvDWGCreatedElements::NumericKey(TkvSortElemBy AKey, const TItem& AItem) const
{
  switch (AKey) {
    case seHandle: return AItem.Handle;
    case seLocation: return LocationKey(AItem.Location);
    case seDWGObjCode: return AItem.DWGObjCode;
    case seObject: {
      const TRare* rare = RareOf(AItem);
      return reinterpret_cast<uintptr_t>(rare ? rare->Obj : nullptr);
    }
    case seOwnerHandle: {
      const TRare* rare = RareOf(AItem);
      return rare ? rare->OwnerHandle : 0;
    }
    case seName: break;
  }
  return 0;
}

const UnicodeString& TkvDWGCreatedElements::NameOf(const TItem& AItem) const
{
  static const UnicodeString none;
  const TRare* rare = RareOf(AItem);
  return rare ? rare->Name : none;
}

int TkvDWGCreatedElements::Compare(TkvSortElemBy AKey, int32_t AStored, const TProbe& AProbe) const
{
  const TItem& item = Item(AStored);
  if (AKey == seName) {
    static const UnicodeString none;
    const int c = CompareText(NameOf(item), AProbe.Name ? *AProbe.Name : none);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  const uint64_t key = NumericKey(AKey, item);
  return key < AProbe.Number ? -1 : (key > AProbe.Number ? 1 : 0);
}

bool TkvDWGCreatedElements::Less(TkvSortElemBy AKey, int32_t A, int32_t B) const
{
  int c = 0;
  if (AKey == seName) {
    c = CompareText(NameOf(Item(A)), NameOf(Item(B)));
  } else {
    const uint64_t a = NumericKey(AKey, Item(A)), b = NumericKey(AKey, Item(B));
    c = a < b ? -1 : (a > b ? 1 : 0);
  }
  return c != 0 ? c < 0 : A < B;
}

std::vector<int32_t>& TkvDWGCreatedElements::BuildOrder(TkvSortElemBy AKey) const
{
  std::vector<int32_t>& order = FOrders[AKey];
  // Sized once: a vector grown by doubling would hold its old and its new storage at once.
  std::vector<int32_t>().swap(order);
  order.resize(static_cast<size_t>(FCount));
  for (int32_t i = 0; i < FCount; ++i) order[static_cast<size_t>(i)] = i;
  // The indexes themselves are sorted, each compared by its element's key (no list of keyed pairs beside them).
  // Elements are mostly added in runs in the order of the key (the entities of a layout by their handles, the objects
  // made up for the file by the handles given to them), so the runs are found and merged pairwise: a few passes over
  // the order where a sort would compare every index some twenty times. Elements in no such order (more than one
  // run in 16 elements) are sorted. Each numeric key has a comparison of its own, so that no comparison goes through
  // the key's switch.
  const auto sortBy = [&](auto ALess) {
    const size_t mostRuns = order.size() / 16 + 1;
    std::vector<size_t> bounds{0};
    for (size_t i = 1; i < order.size() && bounds.size() <= mostRuns; ++i)
      if (ALess(order[i], order[i - 1])) bounds.push_back(i);
    if (bounds.size() > mostRuns) {
      std::vector<size_t>().swap(bounds);
      std::sort(order.begin(), order.end(), ALess);
      return;
    }
    bounds.push_back(order.size());
    while (bounds.size() > 2) {
      std::vector<size_t> merged{0};
      for (size_t r = 0; r + 1 < bounds.size(); r += 2) {
        if (r + 2 < bounds.size()) {
          const auto begin = order.begin();
          std::inplace_merge(begin + static_cast<std::ptrdiff_t>(bounds[r]),
                             begin + static_cast<std::ptrdiff_t>(bounds[r + 1]),
                             begin + static_cast<std::ptrdiff_t>(bounds[r + 2]), ALess);
          merged.push_back(bounds[r + 2]);
        } else {
          merged.push_back(bounds[r + 1]);
        }
      }
      bounds.swap(merged);
    }
  };
  const auto byNumber = [&](auto AKeyOf) {
    sortBy([&](int32_t a, int32_t b) {
      const uint64_t ka = AKeyOf(Item(a)), kb = AKeyOf(Item(b));
      return ka != kb ? ka < kb : a < b;
    });
  };
  switch (AKey) {
    case seHandle: byNumber([&](const TItem& e) { return NumericKey(seHandle, e); }); break;
    case seLocation: byNumber([&](const TItem& e) { return NumericKey(seLocation, e); }); break;
    case seDWGObjCode: byNumber([&](const TItem& e) { return NumericKey(seDWGObjCode, e); }); break;
    case seObject: byNumber([&](const TItem& e) { return NumericKey(seObject, e); }); break;
    case seOwnerHandle: byNumber([&](const TItem& e) { return NumericKey(seOwnerHandle, e); }); break;
    case seName: sortBy([&](int32_t a, int32_t b) { return Less(seName, a, b); }); break;
  }
  FOrderBuilt[AKey] = true;
  return order;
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
  return Add(ALocation, ADWGObjCode, ASize, AObj, AOwnerHandle, AName, nullptr, AHandle);
}

int TkvDWGCreatedElements::AddElement(const TkvDWGCreatedElement& AElement)
{
  return Add(AElement.Location, AElement.DWGObjCode, AElement.Size, AElement.Obj, AElement.OwnerHandle, AElement.Name,
             &AElement.Handles, AElement.Handle);
}

int TkvDWGCreatedElements::Add(int32_t ALocation, uint16_t ADWGObjCode, int32_t ASize, TObject* AObj,
                               uint64_t AOwnerHandle, const UnicodeString& AName, const TkvDWGHandleArray* AHandles,
                               uint64_t AHandle)
{
  SetSortBy(seHandle);
  if (FFindBeforeAdd) {
    if (FSorted) {
      const int index = Find(seHandle, TProbe{AHandle, nullptr}, nullptr);
      if (index >= 0) return index;
    } else {
      for (int32_t i = 0; i < FCount; ++i)
        if (Item(i).Handle == AHandle) return i;
    }
  }
  const int32_t added = FCount;
  if (FBlocks.empty() || FBlocks.back().size() == size_t{1} << kBlockShift) {
    FBlocks.emplace_back();
    // The first block grows as it fills (most registries stay small), the later ones are made whole.
    if (FBlocks.size() > 1) FBlocks.back().reserve(size_t{1} << kBlockShift);
  }
  TItem& item = FBlocks.back().emplace_back();
  ++FCount;
  item.Handle = AHandle;
  item.Location = ALocation;
  item.Size = ASize;
  item.DWGObjCode = ADWGObjCode;
  if (AOwnerHandle != 0 || AObj || !AName.empty() || (AHandles && !AHandles->empty())) {
    TRare& rare = MakeRare(item);
    rare.OwnerHandle = AOwnerHandle;
    rare.Obj = AObj;
    rare.Name = AName;
    if (AHandles) rare.Handles = *AHandles;
  }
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

TkvDWGCreatedElement TkvDWGCreatedElements::Copy(int32_t AStored) const
{
  const TItem& item = Item(AStored);
  TkvDWGCreatedElement element;
  element.Handle = item.Handle;
  element.Location = item.Location;
  element.DWGObjCode = item.DWGObjCode;
  element.Size = item.Size;
  if (const TRare* rare = RareOf(item)) {
    element.OwnerHandle = rare->OwnerHandle;
    element.Obj = rare->Obj;
    element.Name = rare->Name;
    element.Handles = rare->Handles;
  }
  return element;
}

int TkvDWGCreatedElements::Find(TkvSortElemBy AKey, const TProbe& AProbe, TkvDWGCreatedElement* AElement)
{
  SetSortBy(AKey);
  Sort();
  const std::vector<int32_t>& order = Order(AKey);
  const auto at = std::lower_bound(order.begin(), order.end(), 0,
                                   [&](int32_t a, int) { return Compare(AKey, a, AProbe) < 0; });
  if (at == order.end() || Compare(AKey, *at, AProbe) != 0) return -1;
  if (AElement) *AElement = Copy(*at);
  return static_cast<int>(at - order.begin());
}

int TkvDWGCreatedElements::Count(TkvSortElemBy AKey, const TProbe& AProbe, int* AIndex)
{
  const int first = Find(AKey, AProbe, nullptr);
  if (AIndex) *AIndex = first;
  if (first < 0) return 0;
  const std::vector<int32_t>& order = Order(AKey);
  const auto end = std::upper_bound(order.begin() + first, order.end(), 0,
                                    [&](int, int32_t b) { return Compare(AKey, b, AProbe) > 0; });
  return static_cast<int>(end - order.begin()) - first;
}

int TkvDWGCreatedElements::IndexOfName(const UnicodeString& AName, TkvDWGCreatedElement* AElement)
{
  return Find(seName, TProbe{0, &AName}, AElement);
}

int TkvDWGCreatedElements::IndexOfLocation(int32_t ALocation, TkvDWGCreatedElement* AElement)
{
  return Find(seLocation, TProbe{LocationKey(ALocation), nullptr}, AElement);
}

int TkvDWGCreatedElements::IndexOfHandle(uint64_t AHandle, bool AOwner, TkvDWGCreatedElement* AElement)
{
  return Find(AOwner ? seOwnerHandle : seHandle, TProbe{AHandle, nullptr}, AElement);
}

int TkvDWGCreatedElements::IndexOfObject(const TObject* AObj, TkvDWGCreatedElement* AElement)
{
  return Find(seObject, TProbe{reinterpret_cast<uintptr_t>(AObj), nullptr}, AElement);
}

int TkvDWGCreatedElements::IndexOfCode(uint16_t ADWGObjCode, TkvDWGCreatedElement* AElement)
{
  return Find(seDWGObjCode, TProbe{ADWGObjCode, nullptr}, AElement);
}

int TkvDWGCreatedElements::CountOfLocation(int32_t ALocation, int* AIndex)
{
  return Count(seLocation, TProbe{LocationKey(ALocation), nullptr}, AIndex);
}

int TkvDWGCreatedElements::CountOfOwnerHandle(uint64_t AHandle, int* AIndex)
{
  return Count(seOwnerHandle, TProbe{AHandle, nullptr}, AIndex);
}

int TkvDWGCreatedElements::CountOfCode(uint16_t ADWGObjCode, int* AIndex)
{
  return Count(seDWGObjCode, TProbe{ADWGObjCode, nullptr}, AIndex);
}

int TkvDWGCreatedElements::CountOfName(const UnicodeString& AName, int* AIndex)
{
  return Count(seName, TProbe{0, &AName}, AIndex);
}

int TkvDWGCreatedElements::CountOfObject(const TObject* AObj, int* AIndex)
{
  return Count(seObject, TProbe{reinterpret_cast<uintptr_t>(AObj), nullptr}, AIndex);
}

TkvDWGCreatedElement TkvDWGCreatedElements::GetElement(int AIndex) const { return Copy(StorageIndex(AIndex)); }

uint64_t TkvDWGCreatedElements::HandleOfCodeAndName(uint16_t ADWGObjCode, const UnicodeString& AName)
{
  int first = -1;
  const int count = CountOfCode(ADWGObjCode, &first);
  for (int i = first; i >= 0 && i < first + count; ++i) {
    const TItem& item = Item(StorageIndex(i));
    if (CompareText(NameOf(item), AName) == 0) return item.Handle;
  }
  return 0;
}

void TkvDWGCreatedElements::SetLocation(int AIndex, int32_t ALocation)
{
  Item(StorageIndex(AIndex)).Location = ALocation;
  // The location order is made afresh when it is next needed.
  FOrderBuilt[seLocation] = false;
}

void TkvDWGCreatedElements::SetHandles(int AIndex, const TkvDWGHandleArray& AHandles)
{
  TItem& item = Item(StorageIndex(AIndex));
  if (item.Rare != 0 || !AHandles.empty()) MakeRare(item).Handles = AHandles;
}

void TkvDWGCreatedElements::Clear()
{
  // A fresh registry: unsorted again, so that a long run of additions (the object map) only appends; the storage of a
  // large save is given back rather than kept for the next.
  FBlocks = {};
  FRare = {};
  FCount = 0;
  for (int key = 0; key < 6; ++key) {
    FOrders[key] = {};
    FOrderBuilt[key] = false;
  }
  FSorted = false;
}
