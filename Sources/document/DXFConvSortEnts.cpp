// The draw-order table.
#include "document/DXFConvSortEnts.h"

#include <unordered_map>
#include <vector>

#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvLinks.h"

// Collects pairs of handles and uses them to reorder a container's children. Link resolution swaps
// a placeholder for the real object, so it has to run before the stored sort object can serve as a
// container. Sorting works on the container passed in, not on the stored one, and reads the pair
// lists without changing them. ReplaceHandle is a separate path that does rewrite an entity's
// handle, so calling it first changes the keys a later sort works from.
KV_IMPLEMENT_CLASS(TkvDXFSortEntsTable, TkvDXFOwneredItem)

TkvDXFSortEntsTable::TkvDXFSortEntsTable()
    : FObject(new TkvWeakTableItem()),
      FHandlesNew(std::make_unique<TkvInt64List>()),
      FHandlesOld(std::make_unique<TkvInt64List>())
{
}

void TkvDXFSortEntsTable::ReleaseReferences()
{
  TkvDXFOwneredItem::ReleaseReferences();
  if (FHandlesNew) FHandlesNew->Clear();
  if (FHandlesOld) FHandlesOld->Clear();
}

// Once this has run the lists are null, so AddPair, ReplaceHandle and SortEntities must not be
// called any more.
void TkvDXFSortEntsTable::FreeOwnedParts()
{
  TkvDXFOwneredItem::FreeOwnedParts();
  FObject.reset();
  FHandlesNew.reset();
  FHandlesOld.reset();
}

void TkvDXFSortEntsTable::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFOwneredItem::ResolveLinks(AConverter);
  TkvDXFEntity* object = GetSortObject();
  if (IsLinkObject(object)) {
    TkvDXFGroup* records = AConverter ? AConverter->GetSection(csBlockRecords) : nullptr;
    object = static_cast<TkvLinkObject*>(object)->GetObject(records);
  }
  // Goes through the setter so that a block record found above is stored as its block.
  SetSortObject(object);
}

TkvDXFEntity* TkvDXFSortEntsTable::GetSortObject() const { return FObject ? FObject->GetItem() : nullptr; }

void TkvDXFSortEntsTable::SetSortObject(TkvDXFEntity* AValue)
{
  if (auto* record = EntityAs<TkvDXFBlockRecord>(AValue)) AValue = record->GetBlock();
  if (FObject) FObject->SetItem(AValue);
}

void TkvDXFSortEntsTable::AddPair(uint64_t AEntityHandle, uint64_t ASortHandle)
{
  FHandlesOld->Add(static_cast<int64_t>(AEntityHandle));
  FHandlesNew->Add(static_cast<int64_t>(ASortHandle));
}

bool TkvDXFSortEntsTable::ReplaceHandle(TkvDXFEntity* AEntity) const
{
  if (!AEntity) return false;
  const int i = FHandlesOld->IndexOf(static_cast<int64_t>(AEntity->GetHandle()));
  // The lists can also be changed one at a time through their accessors, so a listed handle may
  // lack a partner.
  if (i < 0 || i >= FHandlesNew->Count()) return false;
  AEntity->SetHandle(static_cast<uint64_t>(FHandlesNew->GetItem(i)));
  return true;
}

bool TkvDXFSortEntsTable::SortEntities(TkvDXFEntity* AContainer) const
{
  auto* group = EntityAs<TkvDXFGroup>(AContainer);
  if (!group) return false;
  const int pairs = std::min(FHandlesOld->Count(), FHandlesNew->Count());
  if (group->GetCount() < 2 || pairs == 0) return true;

  // The first pair that lists a handle decides for it; pairs for handle 0 are skipped.
  std::unordered_map<uint64_t, int> pairOf;
  pairOf.reserve(static_cast<size_t>(pairs));
  for (int i = 0; i < pairs; ++i) {
    const auto old = static_cast<uint64_t>(FHandlesOld->GetItem(i));
    if (old != 0) pairOf.emplace(old, i);
  }
  struct TKey {
    // Unsigned, so a handle with its top bit set sorts after the smaller ones, not before them as
    // a negative number.
    uint64_t Key;
    int Rank;
  };
  std::unordered_map<const TkvDXFEntity*, TKey> keys;
  keys.reserve(static_cast<size_t>(group->GetCount()));
  for (const TkvDXFEntity* child : *group) {
    const uint64_t handle = child->GetHandle();
    const auto it = pairOf.find(handle);
    if (it == pairOf.end())
      keys.emplace(child, TKey{handle, -1});
    else
      keys.emplace(child, TKey{static_cast<uint64_t>(FHandlesNew->GetItem(it->second)), it->second});
  }
  // With children 10, 20, 30 and pairs (10, 30), (30, 10) the keys are 30, 20, 10, so the order
  // becomes 30, 20, 10.
  StableSortGroupEntities(group, [&keys](const TkvDXFEntity* A, const TkvDXFEntity* B) {
    const TKey& a = keys.at(A);
    const TKey& b = keys.at(B);
    return a.Key != b.Key ? a.Key < b.Key : a.Rank < b.Rank;
  });

  // The viewports are numbered again in the new order, as the container numbers the viewports it receives.
  group->ResetViewPortOrder();
  const bool numbers = EntityAs<TkvDXFBlock>(group) || EntityAs<TkvDXFTable>(group);
  for (TkvDXFEntity* child : *group) {
    if (child->GetEntType() != ceViewport) continue;
    // In a group that is neither block nor table the index stays -1.
    if (auto* order = dynamic_cast<IkvViewPortOrder*>(child)) order->SetOrdIndex(-1);
    if (numbers) group->RegisterViewPort(child);
  }
  return true;
}
