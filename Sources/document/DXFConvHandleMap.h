// The handle map of a document (TkvMapEntities): the register that answers which object of the document has a given
// handle, and the queue of objects that wait for a generated handle while a file is read with handle checking on.
//
// The register holds every object reachable from the document's sections (in the handle search order) whose class
// needs a handle and whose handle is not 0. It is built by one walk over the model on the first lookup and then kept
// current instead of being rebuilt after every change:
// - a child added to a container the register has reached waits in a pending list and is walked (with everything
//   under it) at the next lookup;
// - a child that leaves a container leaves the register with everything under it, before it can be freed;
// - handles the document gives re-key the objects at once; an entry whose object no longer has its key (a handle set
//   behind the document's back) is dropped when a lookup meets it.
// A lookup that misses searches the sections as well (recursively, the LAYOUTS dictionary at its first level, no
// blocks of inserts) and registers what it finds; so objects the register does not know (a handle set directly, a
// child of a container reached only through a view of it) are found as a walk of the model would find them. A reader
// that interleaves additions and lookups thus pays for each addition once, not for a walk of the whole model at every
// lookup; a lookup of a handle that no object has still searches the model.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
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
  // The document gave AEntity a handle.
  void HandleAssigned(TkvDXFEntity* AEntity);
  // The number of registered handles (for tests and measurements).
  int RegisteredCount() const { return static_cast<int>(FIndex.size()); }

  // --- The generated-handle queue -----------------------------------------------------------------------------------
  // Creates the queue unless it exists.
  void CreateGeneratedList();
  bool HasGeneratedList() const { return FGenerated != nullptr; }
  // Appends an object to the queue (once); nothing without a queue.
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
  // The sections' own search (recursive, the LAYOUTS dictionary at its first level, no blocks of inserts).
  TkvDXFEntity* SearchSections(uint64_t AHandle) const;

  TkvDXFConverter* FConverter;
  bool FBuilt = false;
  // Every object the register has reached, with the handle it is registered under (0: not registered).
  std::unordered_map<const TkvDXFEntity*, uint64_t> FNodes;
  // Handle -> object.
  std::unordered_map<uint64_t, TkvDXFEntity*> FIndex;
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
  };
  std::unique_ptr<TGenerated> FGenerated;
};
