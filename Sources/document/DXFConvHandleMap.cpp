// The handle map: the register of objects by handle and the generated-handle queue.
#include "document/DXFConvHandleMap.h"

#include <algorithm>
#include <atomic>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvEntity.h"
#include "document/DXFConvGroups.h"

namespace {

// Changes that no document heard, process-wide: a register built before the last of them is inexact.
std::atomic<uint64_t> gUntoldChanges{0};
thread_local bool tlGivingHandle = false;

}  // namespace

void NoteUntoldModelChange() { gUntoldChanges.fetch_add(1, std::memory_order_relaxed); }

void NoteHandleChange(TkvDXFEntity* AObject)
{
  if (tlGivingHandle || !AObject) return;
  TkvDXFConverter* converter = AObject->GetConverter();
  if (converter && converter->MapEntities())
    converter->MapEntities()->HandleAssigned(AObject);
  else
    NoteUntoldModelChange();
}

void NoteViewChange(const TkvDXFEntity* AObject)
{
  TkvDXFConverter* converter = AObject ? AObject->GetConverter() : nullptr;
  if (converter && converter->MapEntities())
    converter->MapEntities()->UnActivateRegister();
  else
    NoteUntoldModelChange();
}

TkvHandleGivingScope::TkvHandleGivingScope() : FSaved(tlGivingHandle) { tlGivingHandle = true; }

TkvHandleGivingScope::~TkvHandleGivingScope() { tlGivingHandle = FSaved; }

TkvMapEntities::TkvMapEntities(TkvDXFConverter* AConverter) : FConverter(AConverter) {}

TkvMapEntities::~TkvMapEntities() = default;

// ---------------------------------------------------------------------------------------------------------------
// The register.

void TkvMapEntities::ActivateRegister()
{
  if (!FBuilt)
    Rebuild();
  else
    ProcessPending();
}

bool TkvMapEntities::Reaches(const TkvDXFEntity* AObject)
{
  if (!IsExact())
    Rebuild();
  else
    ProcessPending();
  return AObject && FNodes.count(AObject) != 0;
}

std::vector<uint64_t> TkvMapEntities::FileHandles()
{
  if (!IsExact())
    Rebuild();
  else
    ProcessPending();
  std::vector<uint64_t> handles;
  handles.reserve(FIndex.size());
  for (const auto& entry : FIndex)
    if (FGiven.count(entry.first) == 0) handles.push_back(entry.first);
  std::sort(handles.begin(), handles.end());
  return handles;
}

void TkvMapEntities::UnActivateRegister()
{
  FBuilt = false;
  FComplete = false;
  FNodes.clear();
  FIndex.clear();
  FPending.clear();
  FDroppedKeys.clear();
}

bool TkvMapEntities::IsExact() const
{
  return FBuilt && FComplete && FUntoldAtBuild == gUntoldChanges.load(std::memory_order_relaxed);
}

void TkvMapEntities::Rebuild()
{
  UnActivateRegister();
  // Taken before the walk: a change made meanwhile on another thread leaves the register inexact.
  FUntoldAtBuild = gUntoldChanges.load(std::memory_order_relaxed);
  FBuilt = true;
  FComplete = true;
  if (!FConverter) return;
  for (const TConvSection section : HandleSearchOrder)
    if (TkvDXFGroup* container = FConverter->GetSection(section)) RegisterTree(container);
}

void TkvMapEntities::RegisterObject(TkvDXFEntity* AObject)
{
  // Every object that has a handle, also one whose class does not ask the document for one (table items, layouts).
  const uint64_t key = AObject->GetHandle();
  FNodes[AObject] = key;
  if (key != 0) FIndex.emplace(key, AObject);  // of equal handles the first one reached stays
}

void TkvMapEntities::RegisterTree(TkvDXFEntity* AObject)
{
  // Depth first with a stack of our own; an object reached a second time (twice listed, or a cycle) is not walked
  // again.
  const auto visit = [this](TkvDXFEntity* AEntity) {
    if (!AEntity || FNodes.count(AEntity) != 0) return false;
    RegisterObject(AEntity);
    if (TkvDXFEntity* record = OwnedRecordOf(AEntity); record && FNodes.count(record) == 0) RegisterObject(record);
    return true;
  };
  if (!visit(AObject)) return;
  FStack.clear();
  FStack.push_back({AObject, 0});
  while (!FStack.empty()) {
    TFrame& frame = FStack.back();
    if (frame.Next < frame.Object->GetCount()) {
      TkvDXFEntity* child = frame.Object->GetEntity(frame.Next++);
      if (visit(child)) FStack.push_back({child, 0});
    } else {
      FStack.pop_back();
    }
  }
}

void TkvMapEntities::UnregisterTree(TkvDXFEntity* AObject)
{
  // Nothing the register reached through an object it does not know: a chain of containers freed from the top is
  // walked once, not once per level.
  if (!AObject || FNodes.count(AObject) == 0) return;
  std::unordered_set<const TkvDXFEntity*> seen;
  const auto drop = [this](TkvDXFEntity* AEntity) {
    const auto it = FNodes.find(AEntity);
    if (it == FNodes.end()) return;
    if (it->second != 0) {
      const auto entry = FIndex.find(it->second);
      if (entry != FIndex.end() && entry->second == AEntity) FIndex.erase(entry);
      FDroppedKeys.insert(it->second);
    }
    FNodes.erase(it);
  };
  std::vector<TFrame> stack{{AObject, 0}};
  seen.insert(AObject);
  drop(AObject);
  if (TkvDXFEntity* record = OwnedRecordOf(AObject)) drop(record);
  while (!stack.empty()) {
    TFrame& frame = stack.back();
    if (frame.Next < frame.Object->GetCount()) {
      TkvDXFEntity* child = frame.Object->GetEntity(frame.Next++);
      if (!child || !seen.insert(child).second) continue;
      drop(child);
      if (TkvDXFEntity* record = OwnedRecordOf(child)) drop(record);
      stack.push_back({child, 0});
    } else {
      stack.pop_back();
    }
  }
}

void TkvMapEntities::ProcessPending()
{
  // A pending child is alive: one that left its container was walked (and dropped) before it could be freed.
  while (!FPending.empty()) {
    TkvDXFEntity* child = FPending.back();
    FPending.pop_back();
    RegisterTree(child);
  }
}

void TkvMapEntities::ChildListChanged(const TkvDXFEntity* AContainer, TkvDXFEntity* AChild,
                                      TListNotification AAction)
{
  if (!FBuilt || !AChild) return;
  if (AAction == lnAdded) {
    // A child of a container the register has not reached is not reachable, or only through a view of its
    // container (a layout's block outside BLOCKS): the next lookup that misses walks the model for it.
    if (AContainer && FNodes.count(AContainer) != 0)
      FPending.push_back(AChild);
    else
      FComplete = false;
    return;
  }
  // Dropped before it can be freed; should it still be reachable another way (listed twice), a lookup of one of its
  // handles that misses walks the model for it.
  ProcessPending();
  UnregisterTree(AChild);
}

void TkvMapEntities::GiveHandle(TkvDXFEntity* AEntity, uint64_t AHandle)
{
  {
    TkvHandleGivingScope giving;
    AEntity->SetHandle(AHandle);
  }
  FGiven.insert(AHandle);
  HandleAssigned(AEntity);
}

void TkvMapEntities::HandleAssigned(TkvDXFEntity* AEntity)
{
  if (!AEntity) return;
  // A dropped object that has lost its handle again waits for one anew.
  if (FGenerated && FGenerated->Pruned && AEntity->GetHandle() == 0 && AEntity->IsHandleRequired())
    AddEntityToGeneratedList(AEntity);
  if (!FBuilt) return;
  const auto it = FNodes.find(AEntity);
  if (it == FNodes.end()) return;  // not reached (yet): a later walk takes the handle as it is then
  const uint64_t key = AEntity->GetHandle();
  if (key == it->second) return;
  if (it->second != 0) {
    const auto entry = FIndex.find(it->second);
    if (entry != FIndex.end() && entry->second == AEntity) FIndex.erase(entry);
  }
  it->second = key;
  if (key != 0) FIndex.emplace(key, AEntity);
}

TkvDXFEntity* TkvMapEntities::GetEntityByHandle(uint64_t AHandle)
{
  if (AHandle == 0) return nullptr;
  ActivateRegister();
  auto it = FIndex.find(AHandle);
  if (it != FIndex.end()) {
    TkvDXFEntity* entity = it->second;
    if (entity->GetHandle() == AHandle) return entity;
    // The object's handle changed where no document heard it: re-key it; another object may have this one.
    HandleAssigned(entity);
  }
  if (IsExact() && FDroppedKeys.count(AHandle) == 0) return nullptr;
  Rebuild();
  it = FIndex.find(AHandle);
  return it != FIndex.end() ? it->second : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// The generated-handle queue.

void TkvMapEntities::CreateGeneratedList()
{
  if (!FGenerated) FGenerated = std::make_unique<TGenerated>();
}

void TkvMapEntities::AddEntityToGeneratedList(TkvDXFEntity* AEntity)
{
  if (!FGenerated || !AEntity || FGenerated->Index.contains(AEntity)) return;
  constexpr size_t pruneFrom = 1024;
  if (FGenerated->Queue.size() == FGenerated->Queue.capacity() && FGenerated->Queue.size() >= pruneFrom)
    PruneGeneratedList();
  FGenerated->Index.emplace(AEntity, FGenerated->Queue.size());
  FGenerated->Queue.push_back(AEntity);
}

void TkvMapEntities::PruneGeneratedList()
{
  std::vector<TkvDXFEntity*> kept;
  for (TkvDXFEntity* entity : FGenerated->Queue)
    if (entity && entity->GetHandle() == 0) kept.push_back(entity);
  // Room for as many again, as a growing list would have; the index is made anew at its new size.
  kept.reserve(std::max<size_t>(2 * kept.size(), 1024));
  std::unordered_map<TkvDXFEntity*, size_t> index;
  index.reserve(kept.size());
  for (size_t i = 0; i < kept.size(); ++i) index.emplace(kept[i], i);
  FGenerated->Queue = std::move(kept);
  FGenerated->Index = std::move(index);
  FGenerated->Pruned = true;
}

void TkvMapEntities::AddEntitiesToGeneratedList(TkvDXFEntity* AContainer)
{
  if (!AContainer) return;
  for (int i = 0; i < AContainer->GetCount(); ++i) {
    TkvDXFEntity* child = AContainer->GetEntity(i);
    if (!child || !child->IsHandleRequired()) continue;
    child->SetConverter(FConverter);
    AddEntityToGeneratedList(child);
  }
}

bool TkvMapEntities::RemoveEntityFromGeneratedList(TkvDXFEntity* AEntity)
{
  if (!FGenerated) return false;
  const auto it = FGenerated->Index.find(AEntity);
  if (it == FGenerated->Index.end()) return false;
  FGenerated->Queue[it->second] = nullptr;
  FGenerated->Index.erase(it);
  return true;
}

void TkvMapEntities::ApplyAndFreeGeneratedList()
{
  if (!FGenerated) return;
  // The queue is taken first: it is freed also when a step raises, and objects attached meanwhile are not queued.
  const std::unique_ptr<TGenerated> generated = std::move(FGenerated);
  for (TkvDXFEntity* entity : generated->Queue) {
    if (!entity || entity->GetHandle() != 0) continue;
    uint64_t handle = 0;
    FConverter->EnsureHandle(handle);
    GiveHandle(entity, handle);
  }
}

int TkvMapEntities::GeneratedCount() const { return FGenerated ? static_cast<int>(FGenerated->Index.size()) : 0; }

TkvDXFEntity* TkvMapEntities::OwnedRecordOf(TkvDXFEntity* AObject) const
{
  const auto* block = dynamic_cast<const TkvDXFBlock*>(AObject);
  if (!block || !FConverter || !FConverter->GetSection(csBlockRecords)) return nullptr;
  return block->GetBlockRecord();
}
