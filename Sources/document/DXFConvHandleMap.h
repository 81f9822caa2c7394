// The handle map of a document (TkvMapEntities): the register that answers which object of the document has a given
// handle, and the queue of objects that wait for a generated handle while a file is read with handle checking on.
//
// The register holds every object reachable from the document's sections (in the handle search order) whose handle
// is not 0. It is built by one walk over the model on the first lookup and then kept
// current instead of being rebuilt after every change:
// - a child added to a container the register has reached waits in a pending list and is walked (with everything
//   under it) at the next lookup;
// - a child that leaves a container leaves the register with everything under it, before it can be freed;
// - a handle that changes (SetHandle of a storing object) re-keys the object in its document's register at once.
// A lookup answers from the register, hits and misses alike, while the register is exact. What the register cannot
// follow step by step makes it inexact until the next lookup that misses, which then walks the model once and builds
// the register again: a child added to a container the register has not reached (it may be reachable through a view
// of its container, as a layout shows its block), a handle or a child list changed where no document hears it (an
// object that knows no document: every document's register is concerned), and a miss for a handle that an object
// had when it left (it may still be listed elsewhere). A view that shows other children now (a layout given another
// block) has the register built again at the next lookup. So a reader resolving a file full of dangling references
// pays for one walk, not for a walk at every lookup.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/DXFConvTypes.h"
#include "foundation/kvLists.h"

class TkvMapEntities : public TObject {
public:
  explicit TkvMapEntities(TkvDXFConverter* AConverter);
  ~TkvMapEntities() override;
  TkvMapEntities(const TkvMapEntities&) = delete;
  TkvMapEntities& operator=(const TkvMapEntities&) = delete;

  // --- The register --------------------------------------------------------------------------------------------------
  // Builds the register when it is not built, and walks the pending additions.
  void ActivateRegister();
  // Forgets the register: the next lookup walks the whole model again.
  void UnActivateRegister();
  // The register has been built and is kept current.
  bool IsRegisterActive() const { return FBuilt; }
  // The object with that handle among the objects reachable from the sections; nil for 0 or when none has it.
  TkvDXFEntity* GetEntityByHandle(uint64_t AHandle);
  // The document's child-list notification: AChild was added to or left AContainer.
  void ChildListChanged(const TkvDXFEntity* AContainer, TkvDXFEntity* AChild, TListNotification AAction);
  // AEntity's handle changed (the document gave it one, or its SetHandle told the document): re-keyed when the
  // register holds it.
  void HandleAssigned(TkvDXFEntity* AEntity);
  // The document gives AEntity the handle AHandle and re-keys it.
  void GiveHandle(TkvDXFEntity* AEntity, uint64_t AHandle);
  // Whether the object is reachable from the sections now (the register brought up to date first, built again when
  // it is not exact); the pointer is only compared, so it may name an object freed since.
  bool Reaches(const TkvDXFEntity* AObject);
  // The number of registered handles (for tests and measurements).
  int RegisteredCount() const { return static_cast<int>(FIndex.size()); }
  // Every handle the register holds but those the document gave (GiveHandle), ascending: the handles a file gave
  // its records, without those of the records a reader or the document made (the register brought up to date first).
  std::vector<uint64_t> FileHandles();
  // Something the register could not follow changed: the next miss walks the model again.
  void MarkInexact() { FComplete = false; }
  // The register answers misses without walking the model (for tests and measurements).
  bool IsExact() const;

  // --- The generated-handle queue -----------------------------------------------------------------------------------
  // Creates the queue unless it exists.
  void CreateGeneratedList();
  bool HasGeneratedList() const { return FGenerated != nullptr; }
  // Appends an object to the queue (once); nothing without a queue. A queue that would grow first drops the objects
  // that have a handle by now (a reader queues every object it makes, before it reads the object's handle): they
  // would receive none. Once some were dropped, an object whose handle becomes 0 again is queued again, at the end.
  void AddEntityToGeneratedList(TkvDXFEntity* AEntity);
  // Attaches every child of AContainer whose class needs a handle to the document and queues it.
  void AddEntitiesToGeneratedList(TkvDXFEntity* AContainer);
  // Takes the object out of the queue; answers whether it was there.
  bool RemoveEntityFromGeneratedList(TkvDXFEntity* AEntity);
  // Every queued object that still has handle 0 receives, in queue order, the document's next handle; the queue is
  // freed afterwards, also when a step fails.
  void ApplyAndFreeGeneratedList();
  // The number of objects in the queue.
  int GeneratedCount() const;

private:
  // Walks AObject and everything under it (each object once) into the register.
  void RegisterTree(TkvDXFEntity* AObject);
  // Drops AObject and everything under it from the register.
  void UnregisterTree(TkvDXFEntity* AObject);
  void RegisterObject(TkvDXFEntity* AObject);
  // The record of a block, reachable through the BLOCK_RECORD table (a view of BLOCKS) rather than as a child: it
  // enters and leaves the register with its block. Nil for anything else, and without that table.
  TkvDXFEntity* OwnedRecordOf(TkvDXFEntity* AObject) const;
  void ProcessPending();
  void Rebuild();
  // Drops the gaps and the objects with a handle from the queue, keeping the order of the rest.
  void PruneGeneratedList();

  TkvDXFConverter* FConverter;
  bool FBuilt = false;
  // No change the register could not follow since it was built (see the top of the file).
  bool FComplete = false;
  // The count of changes no document heard (NoteUntoldModelChange) when the register was built.
  uint64_t FUntoldAtBuild = 0;
  // The handles of objects that left the register since it was built.
  std::unordered_set<uint64_t> FDroppedKeys;
  // Every object the register has reached, with the handle it is registered under (0: not registered).
  std::unordered_map<const TkvDXFEntity*, uint64_t> FNodes;
  // Handle -> object.
  std::unordered_map<uint64_t, TkvDXFEntity*> FIndex;
  // The handles the document gave (GiveHandle).
  std::unordered_set<uint64_t> FGiven;
  // Children added to reached containers, not walked yet.
  std::vector<TkvDXFEntity*> FPending;
  // The objects of one walk still to visit (kept to reuse its storage).
  struct TFrame {
    TkvDXFEntity* Object;
    int Next;
  };
  std::vector<TFrame> FStack;

  // The objects waiting for a generated handle, in the order they came; an object leaving leaves a gap.
  struct TGenerated {
    std::vector<TkvDXFEntity*> Queue;
    std::unordered_map<TkvDXFEntity*, size_t> Index;
    bool Pruned = false;  // objects with a handle were dropped
  };
  std::unique_ptr<TGenerated> FGenerated;
};

// A storing object's handle changed to another value (its SetHandle calls this): the register of the object's
// document re-keys it; an object that knows no document makes every register inexact (NoteUntoldModelChange).
// Nothing while the document gives the handle itself (TkvHandleGivingScope).
void NoteHandleChange(TkvDXFEntity* AObject);
// AObject is a view that shows the children of another container now (a layout its block): the register of its
// document is built again at the next lookup (what it reached through the view may be reachable no more); every
// register becomes inexact when the object knows no document.
void NoteViewChange(const TkvDXFEntity* AObject);
// A change that no document heard: every register becomes inexact.
void NoteUntoldModelChange();

// While one exists on the running thread, NoteHandleChange does nothing: the document gives a handle and tells its
// register itself.
class TkvHandleGivingScope {
public:
  TkvHandleGivingScope();
  TkvHandleGivingScope(const TkvHandleGivingScope&) = delete;
  TkvHandleGivingScope& operator=(const TkvHandleGivingScope&) = delete;
  ~TkvHandleGivingScope();

private:
  bool FSaved;
};
