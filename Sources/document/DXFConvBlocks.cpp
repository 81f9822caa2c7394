// Blocks, block records and the BLOCK_RECORD table.
#include "document/DXFConvBlocks.h"

#include <algorithm>

#include "document/DXFConvDocument.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvModule.h"
#include "document/DXFConvRoutines.h"
#include "document/DXFConvXrefs.h"

namespace {

// Sets a flag for the life of the guard and puts its previous value back (also when an exception passes).
class TFlagGuard {
public:
  // The saved value makes guards nest: when UpdateBox runs while Loaded is in progress, its guard
  // saves true and puts true back, so the block still counts as in progress afterwards.
  explicit TFlagGuard(bool& AFlag) : FFlag(AFlag), FSaved(AFlag) { AFlag = true; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;
  ~TFlagGuard() { FFlag = FSaved; }

private:
  bool& FFlag;
  bool FSaved;
};

// Attribute definitions: flag value 1 hides the definition, 2 makes it constant.
bool IsConstantAttdef(const TkvDXFEntity* AEntity) { return (AEntity->GetFlags() & 0x2) != 0; }

// An attribute definition shows in the box when it has flags, is not hidden and has a value.
bool AttdefAppears(const TkvDXFEntity* AEntity)
{
  const int32_t flags = AEntity->GetFlags();
  // Flags 2 with a value pass; flags 3 fail on bit 1, and flags 0 fail at the first test, so a
  // definition without flags adds nothing to the box.
  return flags != 0 && (flags & 0x1) == 0 && !AEntity->GetStrValue().empty();
}

// The block of a record argument of the BLOCK_RECORD table; nil for anything but a record.
TkvDXFBlock* BlockOfRecord(TkvDXFEntity* AEntity)
{
  const auto* record = EntityAs<TkvDXFBlockRecord>(AEntity);
  return record ? record->GetBlock() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TkvBlockLoadNesting.

namespace {
// Each thread counts its own nesting, so loads on different threads do not use up each other's
// depth and the counter needs no lock.
thread_local int BlockLoadNesting = 0;
}

// FEntered is settled before the counter changes. A guard made at the limit counts nothing, and
// its destructor then takes nothing off, so the count stays balanced. The caller has to ask
// Entered() before it goes deeper.
TkvBlockLoadNesting::TkvBlockLoadNesting() : FEntered(BlockLoadNesting < MaxBlockLoadNesting)
{
  if (FEntered) ++BlockLoadNesting;
}

TkvBlockLoadNesting::~TkvBlockLoadNesting()
{
  if (FEntered) --BlockLoadNesting;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvWeakTableItem.

TkvOwneredItem* TkvWeakTableItem::GetObjItem(TkvDXFEntity*) const { return nullptr; }

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFBlock.

KV_IMPLEMENT_CLASS(TkvDXFBlock, TkvDXFGroupName)

TkvDXFBlock::TkvDXFBlock() : FLayout(new TkvWeakTableItem()) { FBlockRecord = new TkvDXFBlockRecord(this); }

// Takes the record it is given instead of making one. Block and record each create their
// counterpart by default, and passing "this" to the other's constructor is what stops that from
// recursing.
TkvDXFBlock::TkvDXFBlock(TkvDXFBlockRecord* ARecord) : FBlockRecord(ARecord), FLayout(new TkvWeakTableItem()) {}

TkvDXFBlock::~TkvDXFBlock()
{
  // Free has freed the record already (FreeOwnedParts); this only serves a block whose construction failed.
  if (TkvDXFBlockRecord* record = FBlockRecord) {
    // Both links are cut before the record is freed; otherwise the record would find this block in
    // its own clean-up and free it a second time.
    FBlockRecord = nullptr;
    record->FBlock = nullptr;
    FreeObject(record);
  }
}

bool TkvDXFBlock::GetComplex() const { return true; }

bool TkvDXFBlock::InsertEntity(int AIndex, TkvDXFEntity* AEntity)
{
  // A loaded block is closed to new children unless a layout is linked to it. Clear reopens it,
  // since it takes the loaded bit away.
  if (GetIsLoaded() && !(FLayout && FLayout->GetItem())) return false;
  return TkvDXFGroupName::InsertEntity(AIndex, AEntity);
}

void TkvDXFBlock::Clear(bool AFree)
{
  {
    // The attribute flag is not worked out child by child while the list empties: it is cleared at the end.
    TFlagGuard clearing(FClearing);
    TkvDXFGroupName::Clear(AFree);
  }
  // Without the loaded bit the block accepts children again, and the next Loaded call does its
  // full work instead of returning at once. The reference path is not reset here, which LoadXref
  // relies on: it clears the block and then loads from FXrefPath.
  SetIsLoaded(false);
  FBox = BadRectSentinel;
  FXref = nullptr;
  FFlag &= ~BlockFlagHasAttributes;
}

void TkvDXFBlock::ChildListNotify(TkvDXFEntity* AChild, TListNotification AAction)
{
  // An action other than lnAdded is treated as the child leaving. The base step comes first for an
  // added child and last for a leaving one, after the block has dropped its own pointers to it.
  if (AAction == lnAdded) {
    TkvDXFGroupName::ChildListNotify(AChild, AAction);
    if (!AChild) return;
    switch (AChild->GetEntType()) {
      case ceAttdef:
        // A constant definition leaves the flag as it is: the block may hold others that are not constant.
        if (!IsConstantAttdef(AChild)) FFlag |= BlockFlagHasAttributes;
        break;
      case ceViewport: RegisterViewPort(AChild); break;
      case ceXRef:
        // The block remembers the reference for itself, and the root document lists it too, which
        // is where ResolveXref finds references to share. A block without a converter at this
        // moment registers nothing there.
        FXref = AChild;
        if (TkvDXFConverter* converter = GetConverter()) converter->GetRootConverter()->XRefs().push_back(AChild);
        break;
      default: break;
    }
    return;
  }
  if (AChild) {
    switch (AChild->GetEntType()) {
      case ceAttdef:
        // The departure of one definition does not tell whether another variable one remains, so
        // the flag is worked out from the children again.
        if (!FClearing) UpdateAttribFlag();
        break;
      case ceViewport:
        // Dropping the pointer keeps it from outliving the viewport. The order index goes back to
        // -1 for this viewport; another viewport leaves without changes here.
        if (AChild == FViewPortWithMinIndex) {
          FViewPortWithMinIndex = nullptr;
          if (auto* order = dynamic_cast<IkvViewPortOrder*>(AChild)) order->SetOrdIndex(-1);
        }
        break;
      case ceXRef:
        // A reference that is no longer the block's current one leaves both the field and the
        // root's list alone. The search tolerates a reference that was never listed, as when it
        // was added without a converter.
        if (AChild == FXref) {
          if (TkvDXFConverter* converter = GetConverter()) {
            std::vector<TkvDXFEntity*>& xrefs = converter->GetRootConverter()->XRefs();
            if (const auto it = std::find(xrefs.begin(), xrefs.end(), AChild); it != xrefs.end()) xrefs.erase(it);
          }
          FXref = nullptr;
        }
        break;
      default: break;
    }
  }
  TkvDXFGroupName::ChildListNotify(AChild, AAction);
}

void TkvDXFBlock::Loaded(TkvDXFConverter* AConverter)
{
  // A block already loaded, or being loaded further up (an insert of the block inside itself, directly or through
  // other blocks), is not loaded again.
  if (GetIsLoaded() || FInProgress) return;
  {
    TFlagGuard progress(FInProgress);
    // The converter is kept for the length of the load because PrepareInsertForBox and
    // LinkLoadedXref prefer it to the block's own. The previous value is put back on both ways
    // out, so a failed load leaves no stale pointer.
    TkvDXFConverter* const saved = FLoadingConverter;
    FLoadingConverter = AConverter;
    try {
      // The reference is resolved first because it can empty the block and add a new child; the
      // attribute flag and the base step then work on the final list.
      ResolveXref(AConverter);
      UpdateAttribFlag();
      TkvDXFGroupName::Loaded(AConverter);
    } catch (...) {
      FLoadingConverter = saved;
      throw;
    }
    FLoadingConverter = saved;
    // Set after the steps have succeeded, so a load that throws leaves the block unloaded and a
    // later call can try again. It also has to follow ResolveXref, whose Clear would take the bit
    // away.
    SetIsLoaded(true);
  }
  // The record's step runs when the block already counts as loaded and is no longer in progress,
  // so a call back into Loaded from there returns at once.
  if (FBlockRecord) FBlockRecord->LoadedByConverter(AConverter);
}

void TkvDXFBlock::UpdateBox()
{
  // While the flag is up, Loaded returns at once for this block, so an insert that leads back to
  // it cannot start the load again. With no visible children the box stays the sentinel.
  TFlagGuard progress(FInProgress);
  FBox = BadRectSentinel;
  for (int i = 0; i < GetCount(); ++i) {
    TkvDXFEntity* child = GetEntity(i);
    if (!child->GetVisibility()) continue;
    if (child->GetEntType() == ceAttdef) {
      if (!AttdefAppears(child)) continue;
    } else if (child->IsInsert()) {
      // An insert's box depends on its block, which may come later in the file and not be loaded
      // yet, so it is prepared before the box is asked for.
      PrepareInsertForBox(child);
    }
    UnionBox(FBox, child->GetBox());
  }
}

void TkvDXFBlock::PrepareInsertForBox(TkvDXFEntity* AInsert)
{
  const auto* link = dynamic_cast<const IkvInsertBlock*>(AInsert);
  auto* block = link ? dynamic_cast<TkvDXFBlock*>(link->GetBlock()) : nullptr;
  if (!block || block->GetIsLoaded()) return;
  // Held to the end of the method, so that both load calls below count as one level. At the limit
  // the insert is left as it stands, and its box is taken without loading its block.
  const TkvBlockLoadNesting nesting;
  if (!nesting.Entered()) return;
  TkvDXFConverter* converter = FLoadingConverter ? FLoadingConverter : GetConverter();
  block->Loaded(converter);  // answers at once for a block in progress
  // The insert is loaded after its block, so what it derives from the block rests on loaded
  // contents.
  AInsert->Loaded(converter);
}

void TkvDXFBlock::Iterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc)
{
  // A block that contains itself through inserts would iterate without end; the inner pass returns
  // without drawing. IterateExceptAttdefs uses the same flag, so the two also stop each other.
  if (FIterating) return;
  TFlagGuard iterating(FIterating);
  if (!FIterateByDepth) {
    TkvDXFGroupName::Iterate(AConverter, AProc, AFinishProc);
    return;
  }
  // Sorting a copy leaves the child order, and with it the indexes, unchanged. The stable sort
  // keeps children of equal depth in list order: depths 5, 2, 5 come out as 2, then the first 5,
  // then the second.
  std::vector<TkvDXFEntity*> order(begin(), end());
  std::stable_sort(order.begin(), order.end(),
                   [](const TkvDXFEntity* A, const TkvDXFEntity* B) { return CompareByZDepth(A, B) < 0; });
  for (TkvDXFEntity* child : order)
    if (child) child->DoIterate(AConverter, AProc, AFinishProc);
}

void TkvDXFBlock::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFGroupName::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFBlock*>(ASource);
  if (!source) return;
  // A reference entity held after the base copy is removed and freed; the copied path lets the
  // next Loaded resolve it anew. The local variable is needed because ChildListNotify clears FXref
  // when the reference leaves.
  if (TkvDXFEntity* xref = FXref) {
    RemoveEntity(xref);
    FXref = nullptr;
    FreeObject(xref);
  }
  FInternalFlags = source->FInternalFlags;
  // Has to follow the copy of the internal flags, which may bring along the source's loaded bit;
  // the copy must go through its own load.
  SetIsLoaded(false);
  FOffset = source->FOffset;
  FXrefPath = source->FXrefPath;
  FUniformScaling = source->FUniformScaling;
  FExplodable = source->FExplodable;
  FDescription = source->FDescription;
  FInsertUnits = source->FInsertUnits;
  if (source->FBlockRecord) GetBlockRecord()->AssignEntity(source->FBlockRecord);
}

void TkvDXFBlock::ReleaseReferences()
{
  TkvDXFGroupName::ReleaseReferences();
  if (TkvDXFLayout* layout = GetLayout()) {
    // The layout's pointer is cleared if it still names this block; a layout that has moved on to
    // another block keeps that one.
    if (layout->GetPaperSpaceBlockIfAny() == this) layout->SetPaperSpaceBlock(nullptr);
    SetLayout(nullptr);
  }
  // From the last to the first; a referring object may take itself out of the list meanwhile.
  while (FReferences && FReferences->Count() > 0) {
    auto* referrer = static_cast<TkvDXFEntity*>(FReferences->GetItem(FReferences->Count() - 1));
    // The entry goes before the referrer is told, so each turn shortens the list and the loop ends
    // even if the referrer does nothing. The count is read afresh each time because that call may
    // remove further entries.
    FReferences->Delete(FReferences->Count() - 1);
    if (referrer) referrer->RemoveReferenceTo(this);
  }
}

void TkvDXFBlock::FreeOwnedParts()
{
  TkvDXFGroupName::FreeOwnedParts();
  FReferences.reset();
  FLayout.reset();
  if (TkvDXFBlockRecord* record = FBlockRecord) {
    FBlockRecord = nullptr;
    record->FBlock = nullptr;
    FreeObject(record);
  }
}

TkvDXFBlockRecord* TkvDXFBlock::GetBlockRecord()
{
  // A block can outlive its record, since the record's ReleaseReferences detaches it, so a missing
  // one is made on demand.
  if (!FBlockRecord) FBlockRecord = new TkvDXFBlockRecord(this);
  return FBlockRecord;
}

TkvList* TkvDXFBlock::GetReferences()
{
  if (!FReferences) {
    FReferences = std::make_unique<TkvList>();
    // Sorted and ignoring duplicates, the list holds a referrer once however often it registers,
    // so ReleaseReferences notifies it once.
    FReferences->SetDuplicates(dupIgnore);
    FReferences->SetSorted(true);
  }
  return FReferences.get();
}

void TkvDXFBlock::SetIsLoaded(bool AValue)
{
  if (AValue)
    FInternalFlags |= InternalFlagLoaded;
  else
    FInternalFlags &= static_cast<uint8_t>(~InternalFlagLoaded);
}

bool TkvDXFBlock::IsBlockIntetnal() const
{
  // Either sign is enough: the anonymous bit, or a name that starts with an asterisk, such as
  // "*D12" with the bit clear.
  if ((FFlag & BlockFlagAnonymous) != 0) return true;
  const UnicodeString name = GetName();
  return !name.empty() && name[0] == u'*';
}

bool TkvDXFBlock::IsBlockByXRef() const { return (FFlag & (BlockFlagXref | BlockFlagXrefResolved)) != 0; }

bool TkvDXFBlock::IsBlockXrefOverlay() const { return (FFlag & BlockFlagXrefOverlay) != 0; }

bool TkvDXFBlock::IsAcadTableBlock() const
{
  if (!IsBlockIntetnal()) return false;
  const UnicodeString name = GetName();
  // The length test comes first because the characters at 1 and 2 are read. "*T5" and "*t12" pass
  // by their digit, "*TkvTbl1" by its prefix, while "*Tab" and "*T" are refused.
  if (name.size() < 3 || (name[1] != u'T' && name[1] != u't')) return false;
  return (name[2] >= u'0' && name[2] <= u'9') || name.starts_with(u"*TkvTbl");
}

TkvDXFLayout* TkvDXFBlock::GetLayout() const { return FLayout ? EntityAs<TkvDXFLayout>(FLayout->GetItem()) : nullptr; }

void TkvDXFBlock::SetLayout(TkvDXFLayout* AValue)
{
  if (FLayout) FLayout->SetItem(AValue);
}

bool TkvDXFBlock::IsModalSpaceBlock() const
{
  const TkvDXFLayout* layout = GetLayout();
  if (!layout) return false;
  TkvDXFConverter* converter = GetConverter();
  TkvDXFGroup* layouts = converter ? converter->GetSection(csLayouts) : nullptr;
  if (!layouts || layouts->GetCount() == 0) return false;
  // Model space is recognised by position: its layout is the first in the layouts section. Without
  // a converter, or with that section empty, the answer is false.
  return layouts->GetEntity(0) == layout;
}

void TkvDXFBlock::UpdateAttribFlag()
{
  // Flag 2 says the block holds attribute definitions that are not constant: one such is enough, whatever constant
  // ones stand beside it.
  bool variable = false;
  for (const TkvDXFEntity* child : *this)
    if (child->GetEntType() == ceAttdef && !IsConstantAttdef(child)) {
      variable = true;
      break;
    }
  if (variable)
    FFlag |= BlockFlagHasAttributes;
  else
    FFlag &= ~BlockFlagHasAttributes;
}

std::vector<TkvDXFEntity*> TkvDXFBlock::IterateExceptAttdefs(TkvDXFConverter* AConverter, TkvCADEntityProc AProc,
                                                             TkvCADEntityProc AFinishProc)
{
  std::vector<TkvDXFEntity*> attdefs;
  // Definitions are handed back in list order for the caller to deal with, whatever their flags.
  // Depth sorting is not applied here. A nested call on the same block returns an empty list and
  // draws nothing.
  if (FIterating) return attdefs;
  TFlagGuard iterating(FIterating);
  for (int i = 0; i < GetCount(); ++i) {
    TkvDXFEntity* child = GetEntity(i);
    if (child->GetEntType() == ceAttdef)
      attdefs.push_back(child);
    else
      child->DoIterate(AConverter, AProc, AFinishProc);
  }
  return attdefs;
}

UnicodeString TkvDXFBlock::GetXrefPath() const
{
  // The block's own path wins; the path of the reference entity stands in when the block has none.
  if (FXrefPath.empty())
    if (const auto* xref = EntityAs<TkvDXFXref>(FXref)) return xref->GetPath();
  return FXrefPath;
}

void TkvDXFBlock::ResolveXref(TkvDXFConverter* AConverter)
{
  if (!AConverter || FXrefPath.empty() || !IsBlockByXRef()) return;
  // An overlay inside a drawing that is itself loaded as an external reference is not resolved.
  if (IsBlockXrefOverlay() && AConverter->GetContainerXref()) return;
  const UnicodeString name = XrefFileName(FXrefPath);
  // A drawing that references its own file is not loaded into itself.
  if (SameText(name, XrefFileName(AConverter->GetFileName()))) return;
  // A reference of the same file that is being loaded on this thread, or that the document or one of its owners
  // holds, is shared. The list of loading references stays locked while it is searched and the picture copied.
  const auto sameFile = [this, &name](TkvDXFEntity* AObject) {
    const auto* xref = EntityAs<TkvDXFXref>(AObject);
    // A reference owned by this block is passed over, so the block does not link to a copy of what
    // it already holds.
    return xref && xref->GetOwner() != this && XrefFileName(xref->GetPath()) == name;
  };
  {
    const auto lock = LoadingXRefs().LockList();
    TkvDXFEntity* match = nullptr;
    for (TkvDXFXref* xref : LoadingXRefs().Items())
      if (sameFile(xref)) {
        match = xref;
        break;
      }
    TkvDXFConverter* document = AConverter;
    // The search climbs from this document through its owners and stops at the first match. The
    // depth limit and the test for coming back to the start end the walk if the owners form a
    // ring.
    for (int depth = 0; !match && document && depth < 4096; ++depth) {
      for (TkvDXFEntity* xref : document->XRefs())
        if (sameFile(xref)) {
          match = xref;
          break;
        }
      document = document->GetOwnerConverter();
      if (document == AConverter) break;
    }
    if (match) {
      LinkLoadedXref(match);
      return;
    }
  }
  // Reached after the lock has been released, so the load does not hold up threads that search the
  // list. A reference back to the root drawing's file is left unresolved, which ends a chain such
  // as A to B to A.
  if (name != XrefFileName(AConverter->GetRootConverter()->GetFileName())) LoadXref(AConverter);
}

void TkvDXFBlock::LinkLoadedXref(TkvDXFEntity* AXref)
{
  const auto* source = EntityAs<TkvDXFXref>(AXref);
  if (!source) return;
  if (TkvDXFEntity* old = FXref) {
    RemoveEntity(old);
    FreeObject(old);
  }
  // The smart pointer owns the new reference until the block accepts it; a refusal or an exception
  // before that frees it.
  TObjectPtr<TkvDXFXref> xref(new TkvDXFXref());
  if (const TkvCADImage* picture = source->GetCADImage()) {
    if (TObjectPtr<TkvCADImage> copy = CreateCADImage(picture->ClassType())) {
      // The copy shares the loaded drawing, which stays linked to the reference that loaded it.
      copy->Assign(*picture);
      TkvDXFConverter* converter = FLoadingConverter ? FLoadingConverter : GetConverter();
      // A drawing that already has a containing reference keeps it; otherwise this new reference
      // becomes the container.
      if (converter && !copy->GetConverter()->GetContainerXref())
        converter->LinkXrefConverter(copy->GetConverter(), xref.get());
      xref->SetCADImage(std::move(copy));
    }
  }
  // Path, box and name are taken over even when the source has no picture, as can happen while it
  // is still loading.
  xref->SetPath(source->GetPath());
  xref->SetBox(source->GetBox());
  xref->SetName(source->GetName());
  if (AddEntity(xref.get()) >= 0) xref.release();
}

void TkvDXFBlock::LoadXref(TkvDXFConverter* AConverter)
{
  // Clearing also removes the loaded bit, without which InsertEntity could refuse the reference
  // added below.
  Clear(true);
  TObjectPtr<TkvDXFXref> owned(new TkvDXFXref());
  TkvDXFXref* xref = owned.get();
  if (AddEntity(xref) < 0) return;
  // From here the child list holds the reference, so a failed load has to remove and free it by
  // hand.
  owned.release();
  FOffset = TFPoint{};
  bool loaded = false;
  try {
    loaded = xref->Load(AConverter, FXrefPath);
    // A drawing that loaded only in part is kept as far as it was read; the reference tells (LoadIncomplete).
    if (!loaded && xref->LoadIncomplete()) loaded = true;
    if (loaded) xref->LoadedByConverter(AConverter);
  } catch (...) {
    // Covers a failure in the reference's after-load step too, when the flag was already true. The
    // exception ends here: the block stays empty and the rest of the drawing goes on loading.
    loaded = false;
  }
  if (!loaded) {
    // Removal comes before freeing, so that ChildListNotify can clear FXref and the root's list
    // while the object still exists.
    RemoveEntity(xref);
    FreeObject(xref);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFBlockRecord.

KV_IMPLEMENT_CLASS(TkvDXFBlockRecord, TkvDXFObjectEntity)

TkvDXFBlockRecord::TkvDXFBlockRecord() : FBlock(new TkvDXFBlock(this)) {}

TkvDXFBlockRecord::TkvDXFBlockRecord(TkvDXFBlock* ABlock) : FBlock(ABlock) {}

// The name is stored in the block alone, so the two cannot differ. Without a block it reads as
// empty and setting it does nothing.
UnicodeString TkvDXFBlockRecord::GetName() const { return FBlock ? FBlock->GetName() : UnicodeString(); }

void TkvDXFBlockRecord::SetName(const UnicodeString& AValue)
{
  if (FBlock) FBlock->SetName(AValue);
}

UnicodeString TkvDXFBlockRecord::EntName() const
{
  UnicodeString name = GetName();
  return name.empty() ? TkvDXFObjectEntity::EntName() : name;
}

void TkvDXFBlockRecord::ReleaseReferences()
{
  TkvDXFObjectEntity::ReleaseReferences();
  TkvDXFBlock* block = FBlock;
  if (!block) return;
  // The links are cut in both directions before the decision below, so freeing the block cannot
  // lead back to this record.
  FBlock = nullptr;
  if (block->FBlockRecord == this) block->FBlockRecord = nullptr;
  // A block that a container owns or that holders reference lives on without its record; a block that nothing
  // owns or references would be lost, so it goes with its record.
  const TkvNamedItem* record = block->GetNamedItem();
  // A block with no owner but a reference count of 1 is kept; with a count of 0 it is freed. One
  // whose named item is already being destroyed counts as kept, because freeing it here would be a
  // second time.
  const bool kept = block->GetOwner() || !record || record->RefCount() > 0 || record->Destroying();
  if (!kept) FreeObject(block);
}

void TkvDXFBlockRecord::FreeOwnedParts()
{
  TkvDXFObjectEntity::FreeOwnedParts();
  // Handles a block still attached at this point; after ReleaseReferences has run the field is nil
  // and nothing happens.
  if (TkvDXFBlock* block = FBlock) {
    FBlock = nullptr;
    if (block->FBlockRecord == this) block->FBlockRecord = nullptr;
    FreeObject(block);
  }
}

// The record has no children of its own: this and the following list methods pass to the block,
// and without one answer -1, nil or false, or do nothing.
int TkvDXFBlockRecord::AddEntity(TkvDXFEntity* AEntity) { return FBlock ? FBlock->AddEntity(AEntity) : -1; }

TkvDXFEntity* TkvDXFBlockRecord::DeleteEntity(int AIndex) { return FBlock ? FBlock->DeleteEntity(AIndex) : nullptr; }

void TkvDXFBlockRecord::ExchangeEntity(int AIndex1, int AIndex2)
{
  if (FBlock) FBlock->ExchangeEntity(AIndex1, AIndex2);
}

int TkvDXFBlockRecord::IndexOfEntity(const TkvDXFEntity* AEntity) const
{
  return FBlock ? FBlock->IndexOfEntity(AEntity) : -1;
}

int TkvDXFBlockRecord::IndexOfName(const UnicodeString& AName) const
{
  return FBlock ? FBlock->IndexOfName(AName) : -1;
}

bool TkvDXFBlockRecord::InsertEntity(int AIndex, TkvDXFEntity* AEntity)
{
  return FBlock && FBlock->InsertEntity(AIndex, AEntity);
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFBlockRecords.

KV_IMPLEMENT_CLASS(TkvDXFBlockRecords, TkvDXFTable)

TkvDXFBlockRecords::TkvDXFBlockRecords() : FBlocks(new TkvWeakTableItem()) { SetName(u"BLOCK_RECORD"); }

TkvDXFGroup* TkvDXFBlockRecords::GetBlocks() const
{
  // The explicit link comes first; before ResolveLinks or SetBlocks has set it, the document's
  // blocks section serves.
  if (FBlocks && FBlocks->GetItem()) return static_cast<TkvDXFGroup*>(FBlocks->GetItem());
  TkvDXFConverter* converter = GetConverter();
  return converter ? converter->GetSection(csBlocks) : nullptr;
}

void TkvDXFBlockRecords::SetBlocks(TkvDXFGroup* ABlocks)
{
  if (FBlocks) FBlocks->SetItem(ABlocks);
}

int TkvDXFBlockRecords::GetCount() const
{
  // The table stores no rows. It is a view of the blocks section, so counts and indexes are those
  // of the blocks.
  const TkvDXFGroup* blocks = GetBlocks();
  return blocks ? blocks->GetCount() : 0;
}

TkvDXFEntity* TkvDXFBlockRecords::GetEntity(int AIndex) const
{
  TkvDXFGroup* blocks = GetBlocks();
  if (!blocks) return nullptr;
  auto* block = EntityAs<TkvDXFBlock>(blocks->GetEntity(AIndex));
  // GetBlockRecord makes a missing record, so reading a row can create one. An entry that is not a
  // block gives nil.
  return block ? block->GetBlockRecord() : nullptr;
}

UnicodeString TkvDXFBlockRecords::GetName() const { return u"BLOCK_RECORD"; }

void TkvDXFBlockRecords::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFTable::ResolveLinks(AConverter);
  if (AConverter) SetBlocks(AConverter->GetSection(csBlocks));
}

void TkvDXFBlockRecords::SetEntity(int AIndex, TkvDXFEntity* AEntity)
{
  TkvDXFBlock* block = BlockOfRecord(AEntity);
  TkvDXFGroup* blocks = GetBlocks();
  if (block && blocks) blocks->SetEntity(AIndex, block);
}

// Left empty on purpose of the view: the rows belong to the blocks section, and emptying that
// through the table would take the drawing's blocks away.
void TkvDXFBlockRecords::Clear(bool) {}

int TkvDXFBlockRecords::AddEntity(TkvDXFEntity* AEntity)
{
  // Adding a record puts its block into the blocks section. An entity that is not a record, or a
  // record without a block, is refused with -1.
  TkvDXFBlock* block = BlockOfRecord(AEntity);
  TkvDXFGroup* blocks = GetBlocks();
  return block && blocks ? blocks->AddEntity(block) : -1;
}

TkvDXFEntity* TkvDXFBlockRecords::DeleteEntity(int AIndex)
{
  TkvDXFGroup* blocks = GetBlocks();
  if (!blocks) return nullptr;
  // The block leaves the blocks section and the caller gets its record, through which the block
  // can still be reached.
  auto* block = EntityAs<TkvDXFBlock>(blocks->DeleteEntity(AIndex));
  return block ? block->GetBlockRecord() : nullptr;
}

void TkvDXFBlockRecords::ExchangeEntity(int AIndex1, int AIndex2)
{
  if (TkvDXFGroup* blocks = GetBlocks()) blocks->ExchangeEntity(AIndex1, AIndex2);
}

int TkvDXFBlockRecords::IndexOfEntity(const TkvDXFEntity* AEntity) const
{
  const TkvDXFGroup* blocks = GetBlocks();
  const auto* record = dynamic_cast<const TkvDXFBlockRecord*>(AEntity);
  // A record without a block has no place in the section, so it is not found even though it is of
  // the right class.
  if (!blocks || !record || !record->GetBlock()) return -1;
  return blocks->IndexOfEntity(record->GetBlock());
}

int TkvDXFBlockRecords::IndexOfName(const UnicodeString& AName) const
{
  const TkvDXFGroup* blocks = GetBlocks();
  return blocks ? blocks->IndexOfName(AName) : -1;
}

bool TkvDXFBlockRecords::InsertEntity(int AIndex, TkvDXFEntity* AEntity)
{
  TkvDXFBlock* block = BlockOfRecord(AEntity);
  TkvDXFGroup* blocks = GetBlocks();
  return block && blocks && blocks->InsertEntity(AIndex, block);
}

TkvDXFEntity* TkvDXFBlockRecords::FindEntByName(const UnicodeString& AName) const
{
  const TkvDXFGroup* blocks = GetBlocks();
  // The search goes by block name, which is also the record's name.
  auto* block = blocks ? EntityAs<TkvDXFBlock>(blocks->FindEntByName(AName)) : nullptr;
  return block ? block->GetBlockRecord() : nullptr;
}

void TkvDXFBlockRecords::FreeOwnedParts()
{
  TkvDXFTable::FreeOwnedParts();
  // Drops the link and not the blocks, which the table does not own.
  FBlocks.reset();
}
