// The draw-order table TkvDXFSortEntsTable (SORTENTSTABLE): for one block, pairs of an entity handle and a sort
// handle. Drawing order is the order of the sort handles: a listed entity takes the place its sort handle has among
// the handles, every other entity keeps the place of its own handle.
//
// Sorting never touches a handle. Each child gets a key: the sort handle of the first pair that lists it, else its
// own handle; the children are then put in the order of (key, rank), where the rank of an unlisted child is below
// every pair and a listed child's rank is the index of its pair. So an entity whose handle is another one's sort
// handle comes before the entities sent to that place, and those come in pair order; children with equal keys and
// ranks keep their order. Real drawings swap draw order by naming each other's handles: that needs no exchange of
// handles and no limit on the handle range.
//
// The table refers to its block through a holder that tracks it without counting (the BLOCKS section owns it); a
// block freed first leaves the table without a block.
#pragma once

#include <cstdint>
#include <memory>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvTableItems.h"
#include "foundation/kvLists.h"

class TkvDXFSortEntsTable : public TkvDXFOwneredItem {
public:
  KV_DECLARE_CLASS()

  TkvDXFSortEntsTable();

  // The inherited step, then both handle lists are emptied.
  void ReleaseReferences() override;
  // The inherited step, then both lists and the block holder are freed.
  void FreeOwnedParts() override;
  // The inherited step; a placeholder for the block is resolved in the BLOCK_RECORD table, and a block record
  // found there stands for its block.
  void ResolveLinks(TkvDXFConverter* AConverter) override;

  // The container whose children are sorted (a block, or a placeholder while reading); nil when none.
  TkvDXFEntity* GetSortObject() const;
  // A block record is taken as its block.
  void SetSortObject(TkvDXFEntity* AValue);
  // The sort handles and the entity handles; entry i of both forms one pair.
  TkvInt64List& HandlesNew() const { return *FHandlesNew; }
  TkvInt64List& HandlesOld() const { return *FHandlesOld; }
  // Appends the pair (entity handle, sort handle).
  void AddPair(uint64_t AEntityHandle, uint64_t ASortHandle);
  int PairCount() const { return FHandlesOld->Count(); }

  // When the entity's handle is listed (the first pair that lists it), the entity's handle becomes the paired sort
  // handle and the answer is true; otherwise false and the handle stays.
  bool ReplaceHandle(TkvDXFEntity* AEntity) const;
  // False when AContainer is not a container. Otherwise its children are put in draw order (see the top of the
  // file) and the answer is true. When the order is worked out the viewports are numbered again in the new order,
  // as the container numbers viewports it receives; nothing else is told (a child keeps its owner and its
  // extension dictionary).
  bool SortEntities(TkvDXFEntity* AContainer) const;

private:
  TObjectPtr<TkvWeakTableItem> FObject;
  std::unique_ptr<TkvInt64List> FHandlesNew;
  std::unique_ptr<TkvInt64List> FHandlesOld;
};
