// Blocks and block records: TkvDXFBlock (a block definition: a named container of entities with a base point, its
// record, the layout it belongs to, the objects that refer to it and an external-reference path),
// TkvDXFBlockRecord (the BLOCK_RECORD table item, which forwards its name and the child operations to its block) and
// TkvDXFBlockRecords (the BLOCK_RECORD table: a live view of the BLOCKS section that holds no children of its own).
//
// Ownership:
// - The BLOCKS section owns blocks. A block owns its record: the record is made with the block (or the block with
//   the record, whichever is created first) and freed with the block.
// - Freeing a record on its own never frees a block that a container owns or a holder references: the block only
//   forgets its record and makes a new one when asked (GetBlockRecord). A block that nothing owns or references
//   any more (taken out of BLOCKS through the BLOCK_RECORD table, say) is freed with its record instead of being
//   lost.
// - A record has no owner record of its own (it is not counted): refer to a block through a holder on the block.
// - The layout of a layout block and the block of a layout point at each other through holders that track without
//   counting; each side also clears the other's link when it goes (DXFConvLayouts.h).
// - The reference list holds the objects that refer to the block, not owned; when the block is freed it tells each
//   of them (RemoveReferenceTo). A referring object takes itself out of the list when it stops referring.
//
// A block that holds an insert of itself, directly or through other blocks, is loaded, boxed and iterated once:
// Loaded and UpdateBox mark the block as in progress while they run, and a request to load the block again
// meanwhile (an insert met in the box pass loading its block) returns at once; Iterate and IterateExceptAttdefs do
// the same while the block's children are iterated, so an insert whose block is being iterated further up draws
// nothing of it. The insert class cooperates by going through the block (Loaded to load it, Iterate or
// IterateExceptAttdefs to draw it) rather than walking the block's children itself. Its own part of the box pass
// stays its own: resolving a block it still holds as a placeholder, and preparing the block (LoadBlock,
// PrepareBlock); the box pass here runs the block's Loaded and then the insert's Loaded.
//
// External references: the path, the flags and the external-reference child are kept here, and the child is
// registered in the root document's list of external references while the block holds it. Loaded resolves the
// referenced drawing (DXFConvXrefs.h): a drawing of the same file that is being loaded on this thread, or that the
// document or one of its owner documents holds already, is shared (a copy of its picture); otherwise the file is
// loaded. A block whose file is the document's own, or the root document's, loads nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/DXFConvGroups.h"

class TkvDXFBlockRecord;
class TkvDXFLayout;

// Block flags (DXF group 70).
constexpr int32_t BlockFlagAnonymous = 0x1;
constexpr int32_t BlockFlagHasAttributes = 0x2;  // non-constant attribute definitions
constexpr int32_t BlockFlagXref = 0x4;
constexpr int32_t BlockFlagXrefOverlay = 0x8;
constexpr int32_t BlockFlagXrefResolved = 0x20;
constexpr int32_t BlockFlagXrefReferenced = 0x40;  // a resolved external reference some insert refers to

// A holder that tracks its object without counting it: it holds nil once the object is freed, never keeps the
// object alive and never frees it. For links to containers that others own (a section that the document frees).
class TkvWeakTableItem : public TkvTableItem {
protected:
  TkvOwneredItem* GetObjItem(TkvDXFEntity* AObject) const override;
};

// Counts, on the running thread, the blocks being loaded inside one another through inserts (the box pass of a
// block loading the block of an insert child, an insert loading its block). A guard made while MaxBlockLoadNesting
// levels run already is not entered: the deeper block is then not loaded here (it loads on its own turn), so that
// a chain of distinct nested blocks from a file cannot exhaust the stack.
class TkvBlockLoadNesting {
public:
  TkvBlockLoadNesting();
  TkvBlockLoadNesting(const TkvBlockLoadNesting&) = delete;
  TkvBlockLoadNesting& operator=(const TkvBlockLoadNesting&) = delete;
  ~TkvBlockLoadNesting();

  bool Entered() const { return FEntered; }

private:
  bool FEntered;
};

class TkvDXFBlock : public TkvDXFGroupName {
public:
  KV_DECLARE_CLASS()
  // Then "BasePoint".
  KV_DECLARE_XML_PROPERTIES()

  // A block with a new record.
  TkvDXFBlock();
  // The block of ARecord, made by the record's constructor: linked back to it, no record of its own.
  explicit TkvDXFBlock(TkvDXFBlockRecord* ARecord);
  ~TkvDXFBlock() override;

  bool GetComplex() const override;
  // Inserts (as a group) only while the block is not loaded or when it is a layout's block; false otherwise.
  bool InsertEntity(int AIndex, TkvDXFEntity* AEntity) override;
  // The group's clear, then the loaded mark is cleared, the box emptied, the external-reference child forgotten and
  // flag 0x2 cleared.
  void Clear(bool AFree) override;
  // Added: the named container's step, then by kind: an attribute definition sets flag 0x2 when it is not constant
  // and clears it when it is; a viewport is numbered; an external reference becomes the block's child reference.
  // Removed: by kind first (the attribute flag is recomputed; the viewport of order index 0 is forgotten and gets
  // index -1; the external reference is forgotten), then the named container's step.
  void ChildListNotify(TkvDXFEntity* AChild, TListNotification AAction) override;
  // Nothing when the block is loaded or in progress. Otherwise the external reference is resolved (see the top of
  // the file), then the attribute flag, the group's step (the box), the loaded mark, then the record's after-load
  // sequence (LoadedByConverter) with AConverter.
  void Loaded(TkvDXFConverter* AConverter) override;
  // The box of the visible children (see the source): attribute definitions count only when they would appear, and
  // the blocks of inserts are loaded first.
  void UpdateBox() override;
  // The group's iteration (by depth, see SetIterateByDepth); nothing while the block's children are already being
  // iterated.
  void Iterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc) override;
  // The children are iterated in order of depth (CompareByZDepth), those of equal depth in their order, as model
  // space of a drawing at several depths is drawn; the block keeps its order.
  void SetIterateByDepth(bool AValue) { FIterateByDepth = AValue; }
  // The named container's copy; from another block: the own external-reference child is removed and freed, the
  // internal flags are copied and the loaded mark cleared, base point, path and scaling copied, and the record copies
  // the source's record.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The inherited step; a layout forgets the block; every referring object is told (RemoveReferenceTo), from the
  // last to the first.
  void ReleaseReferences() override;
  // The inherited step, then the reference list and the record are freed.
  void FreeOwnedParts() override;

  // The record; a block whose record was freed on its own gets a new one.
  TkvDXFBlockRecord* GetBlockRecord();
  TkvDXFBlockRecord* GetBlockRecord() const { return FBlockRecord; }
  const TFPoint& GetOffset() const { return FOffset; }
  void SetOffset(const TFPoint& AValue) { FOffset = AValue; }
  // The objects that refer to the block (sorted by address, duplicates ignored); made when absent.
  TkvList* GetReferences();
  bool HasReferences() const { return FReferences && FReferences->Count() > 0; }
  // The external-reference child; nil for an ordinary block.
  TkvDXFEntity* GetXref() const { return FXref; }
  // The path; when it is empty, the path the external-reference child found.
  UnicodeString GetXrefPath() const;
  void SetXrefPath(const UnicodeString& AValue) { FXrefPath = AValue; }
  // The block's inserts scale it uniformly only (DXF 281 of its record, and the block header's scaling byte, both
  // from R2007).
  bool GetUniformScaling() const { return FUniformScaling; }
  void SetUniformScaling(bool AValue) { FUniformScaling = AValue; }
  // The block's inserts can be exploded (DXF 280 of its record, and the block header's explodable bit, both from
  // R2007).
  bool GetExplodable() const { return FExplodable; }
  void SetExplodable(bool AValue) { FExplodable = AValue; }
  // The block's description (DXF 4 of its BLOCK, from R2000; the DWG block header's, from R2000) and the units of
  // its insertion (DXF 70 of its record, from R2000; the DWG block header's, from R2007): 0 unitless.
  const UnicodeString& GetDescription() const { return FDescription; }
  void SetDescription(const UnicodeString& AValue) { FDescription = AValue; }
  int16_t GetInsertUnits() const { return FInsertUnits; }
  void SetInsertUnits(int16_t AValue) { FInsertUnits = AValue; }
  TkvDXFLayout* GetLayout() const;
  // Only the link; the layout's setter (TkvDXFLayout::SetPaperSpaceBlock) links both ways.
  void SetLayout(TkvDXFLayout* AValue);
  bool GetIsLoaded() const { return (FInternalFlags & InternalFlagLoaded) != 0; }
  void SetIsLoaded(bool AValue);
  // Loaded or UpdateBox runs on the block.
  bool GetIsInProgress() const { return FInProgress; }

  // Flag 0x1, or a name that starts with "*".
  bool IsBlockIntetnal() const;
  // Flags 0x4 or 0x20.
  bool IsBlockByXRef() const;
  // Flag 0x8.
  bool IsBlockXrefOverlay() const;
  // The generated block of a table entity: internal, a name of at least 3 characters whose second is "T" or "t",
  // and then a digit or the name starting with "*TkvTbl".
  bool IsAcadTableBlock() const;
  // The document has layouts and its first layout is this block's layout.
  bool IsModalSpaceBlock() const;
  // Flag 0x2: set when the block holds an attribute definition that is not constant (whatever constant ones it
  // holds beside), cleared otherwise.
  void UpdateAttribFlag();
  // DoIterate of each child in order except attribute definitions, which are answered in order. Nothing (and no
  // definitions) while the block's children are already being iterated.
  std::vector<TkvDXFEntity*> IterateExceptAttdefs(TkvDXFConverter* AConverter, TkvCADEntityProc AProc,
                                                  TkvCADEntityProc AFinishProc);
  // Shares the drawing of AXref (a TkvDXFXref): a new external-reference child takes a copy of its picture, its
  // path, box and name.
  void LinkLoadedXref(TkvDXFEntity* AXref);
  // The block is emptied and a new external-reference child loads the block's file for AConverter (with its search
  // folders); a reference that fails leaves the block empty, except one whose drawing loaded only in part, which
  // stays with what was read (TkvDXFXref::LoadIncomplete).
  void LoadXref(TkvDXFConverter* AConverter);

private:
  friend class TkvDXFBlockRecord;
  // What the box pass does for an insert child: its block, when not loaded yet, is loaded with the block's
  // document, and then the insert's own after-load step runs (it computes the insert's box). Nothing beyond
  // MaxBlockLoadNesting levels of blocks loaded inside one another (TkvBlockLoadNesting).
  void PrepareInsertForBox(TkvDXFEntity* AInsert);
  // Step 2 of Loaded: finds a drawing to share or loads the file.
  void ResolveXref(TkvDXFConverter* AConverter);

  TkvDXFBlockRecord* FBlockRecord = nullptr;  // owned
  TFPoint FOffset;
  std::unique_ptr<TkvList> FReferences;
  TkvDXFEntity* FXref = nullptr;  // a child
  UnicodeString FXrefPath;
  UnicodeString FDescription;
  int16_t FInsertUnits = 0;
  TObjectPtr<TkvWeakTableItem> FLayout;  // tracked, not counted: nil once the layout is freed
  TkvDXFConverter* FLoadingConverter = nullptr;  // the document of the running Loaded
  bool FInProgress = false;
  bool FIterating = false;
  bool FClearing = false;
  bool FUniformScaling = false;
  bool FExplodable = true;
  bool FIterateByDepth = false;
};

// The BLOCK_RECORD table item of a block. Its name is its block's name; the child operations go to the block.
class TkvDXFBlockRecord : public TkvDXFObjectEntity {
public:
  KV_DECLARE_CLASS()
  // Then "Name"; a record writes no children (they are its block's).
  KV_DECLARE_XML_PROPERTIES()
  void WriteXMLSubEntities(TkvNode* ANode, TkvXMLModes AMode) override;

  // A record with a new block.
  TkvDXFBlockRecord();
  // The record of ABlock, made by the block's constructor.
  explicit TkvDXFBlockRecord(TkvDXFBlock* ABlock);

  TkvDXFBlock* GetBlock() const { return FBlock; }
  // The block's name; empty without a block.
  UnicodeString GetName() const override;
  // Renames the block (its BLOCKS index follows).
  void SetName(const UnicodeString& AValue) override;
  // The name; the class kind name when the name is empty.
  UnicodeString EntName() const override;
  // The inherited step, then the block is let go: a block that a container owns or a holder references only
  // forgets its record; any other block is freed.
  void ReleaseReferences() override;
  // The inherited step, then the block when it is still set.
  void FreeOwnedParts() override;
  // Forwarded to the block.
  int AddEntity(TkvDXFEntity* AEntity) override;
  TkvDXFEntity* DeleteEntity(int AIndex) override;
  void ExchangeEntity(int AIndex1, int AIndex2) override;
  int IndexOfEntity(const TkvDXFEntity* AEntity) const override;
  int IndexOfName(const UnicodeString& AName) const override;
  bool InsertEntity(int AIndex, TkvDXFEntity* AEntity) override;

private:
  friend class TkvDXFBlock;
  TkvDXFBlock* FBlock = nullptr;
};

// The BLOCK_RECORD table: every operation acts on the BLOCKS section and answers with the records of its blocks.
// The section is the one given to SetBlocks or bound at ResolveLinks, else the document's; a table without either
// answers as if empty.
class TkvDXFBlockRecords : public TkvDXFTable {
public:
  KV_DECLARE_CLASS()

  TkvDXFBlockRecords();

  int GetCount() const override;
  // The record of block AIndex; nil without BLOCKS.
  TkvDXFEntity* GetEntity(int AIndex) const override;
  // Always "BLOCK_RECORD".
  UnicodeString GetName() const override;
  // The table's step, then the document's BLOCKS section is bound.
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  // Replaces block AIndex by the block of the record AEntity; nothing for anything but a record.
  void SetEntity(int AIndex, TkvDXFEntity* AEntity) override;
  // Nothing: the blocks stay.
  void Clear(bool AFree) override;
  // Adds the record's block to BLOCKS: its index, -1 without BLOCKS.
  int AddEntity(TkvDXFEntity* AEntity) override;
  // Takes block AIndex out of BLOCKS (not freed) and answers its record; nil without BLOCKS.
  TkvDXFEntity* DeleteEntity(int AIndex) override;
  void ExchangeEntity(int AIndex1, int AIndex2) override;
  int IndexOfEntity(const TkvDXFEntity* AEntity) const override;
  int IndexOfName(const UnicodeString& AName) const override;
  bool InsertEntity(int AIndex, TkvDXFEntity* AEntity) override;
  // The record of the block of that name (the section's name index); nil when none.
  TkvDXFEntity* FindEntByName(const UnicodeString& AName) const override;
  void FreeOwnedParts() override;

  // The BLOCKS section the table is a view of.
  TkvDXFGroup* GetBlocks() const;
  void SetBlocks(TkvDXFGroup* ABlocks);

private:
  TObjectPtr<TkvWeakTableItem> FBlocks;
};
