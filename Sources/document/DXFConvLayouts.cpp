// Layouts.
#include "document/DXFConvLayouts.h"

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvHandleMap.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvPlotSettings.h"
#include "document/DXFConvReadRepairs.h"
#include "document/DXFConvRoutines.h"
#include "document/DXFConvView.h"
#include "foundation/kvFunctionText.h"

// A layout keeps no entities itself: it links to a paper space block and passes its child-list
// calls on to it. The link runs both ways, and SetPaperSpaceBlock keeps the two ends in step.
// GetPaperSpaceBlockIfAny only looks, while GetPaperSpaceBlock creates and links a block when
// there is none, so which one a method calls decides whether it can change the document. Loaded
// takes over a named page setup and measures the box of the entities that show. The routines at
// the end name layout blocks, hand out free ones and decide what counts as hidden.
KV_IMPLEMENT_CLASS(TkvDXFLayout, TkvDXFOwneredItem)

TkvDXFLayout::TkvDXFLayout()
    : FBox(BadRectSentinel),
      FPaperSpaceBlock(new TkvWeakTableItem()),
      FPlotSettings(new TkvDXFPlotSettings()),
      FRotMatrix(IdentityMatrix)
{
  SetName(u"Model");
}

TkvDXFLayout::~TkvDXFLayout() = default;

int TkvDXFLayout::GetCount() const
{
  // Asking for the count must not create a block, so the plain look comes first.
  // GetPaperSpaceBlock then finds the existing block and clears its loaded mark.
  if (!GetPaperSpaceBlockIfAny()) return 0;
  const TkvDXFBlock* block = GetPaperSpaceBlock();
  return block ? block->GetCount() : 0;
}

TkvDXFEntity* TkvDXFLayout::GetEntity(int AIndex) const
{
  if (!GetPaperSpaceBlockIfAny()) return nullptr;
  const TkvDXFBlock* block = GetPaperSpaceBlock();
  return block ? block->GetEntity(AIndex) : nullptr;
}

void TkvDXFLayout::ReleaseReferences()
{
  TkvDXFOwneredItem::ReleaseReferences();
  // Also removes the block's pointer back to this layout. It has to run while the holder still
  // exists, because SetPaperSpaceBlock does nothing once FreeOwnedParts has dropped it.
  SetPaperSpaceBlock(nullptr);
  ClearView();
}

void TkvDXFLayout::FreeOwnedParts()
{
  TkvDXFOwneredItem::FreeOwnedParts();
  FPlotSettings.reset();
  FView.reset();
  FPaperSpaceBlock.reset();
}

void TkvDXFLayout::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFConverter* converter = AConverter ? AConverter : GetConverter();
  // A named page setup of the drawing replaces the layout's plot settings.
  if (FPlotSettings && converter && !FPlotSettings->GetPageSetupName().empty()) {
    if (TkvDXFGroup* objects = converter->GetSection(csObjects)) {
      TkvDXFEntity* setup = objects->FindEntByName(FPlotSettings->GetPageSetupName());
      // The settings are copied into the layout's own object, not shared, so a later change to the
      // page setup does not reach the layout by itself.
      if (setup && setup != FPlotSettings.get()) FPlotSettings->AssignEntity(setup);
    }
  }

  // Starts again from the sentinel on each load. With no block, or with nothing but hidden
  // entities, the box stays the sentinel, and GetExtMin and GetExtMax return its values.
  FBox = BadRectSentinel;
  if (TkvDXFBlock* block = GetPaperSpaceBlockIfAny()) {
    block->SetIsLoaded(false);
    for (const TkvDXFEntity* entity : *block)
      if (!IsHiddenForLayoutBox(entity, converter)) UnionBox(FBox, entity->GetBox());
  }
  TkvDXFOwneredItem::Loaded(AConverter);
}

void TkvDXFLayout::SetEntity(int AIndex, TkvDXFEntity* AEntity)
{
  if (GetPaperSpaceBlockIfAny()) GetPaperSpaceBlock()->SetEntity(AIndex, AEntity);
}

void TkvDXFLayout::Clear(bool AFree)
{
  // Freeing a layout runs this phase too; the entities of its block belong to the block, not to the layout.
  if (const TkvNamedItem* record = GetNamedItem(); record && record->Destroying()) return;
  if (GetPaperSpaceBlockIfAny()) GetPaperSpaceBlock()->Clear(AFree);
}

void TkvDXFLayout::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFOwneredItem::AssignEntity(ASource);
  const auto* source = CachedCast<const TkvDXFLayout>(ASource);
  if (!source || source == this) return;
  // The old view goes first, so a source without a view leaves this layout without one. The view
  // is copied, never shared between layouts.
  FView.reset();
  if (source->FView) {
    FView.reset(new TkvView());
    FView->AssignEntity(source->FView.get());
  }
  SetPlotSettings(source->FPlotSettings.get());
}

int TkvDXFLayout::AddEntity(TkvDXFEntity* AEntity)
{
  // Unlike SetEntity and Clear, adding may create the block. The answer is -1 when there is none
  // and none can be made, for example without a document.
  TkvDXFBlock* block = GetPaperSpaceBlock();
  return block ? block->AddEntity(AEntity) : -1;
}

TkvDXFEntity* TkvDXFLayout::DeleteEntity(int AIndex)
{
  TkvDXFBlock* block = GetPaperSpaceBlock();
  return block ? block->DeleteEntity(AIndex) : nullptr;
}

int TkvDXFLayout::IndexOfEntity(const TkvDXFEntity* AEntity) const
{
  const TkvDXFBlock* block = GetPaperSpaceBlock();
  return block ? block->IndexOfEntity(AEntity) : -1;
}

int TkvDXFLayout::IndexOfName(const UnicodeString& AName) const
{
  const TkvDXFBlock* block = GetPaperSpaceBlock();
  return block ? block->IndexOfName(AName) : -1;
}

bool TkvDXFLayout::InsertEntity(int AIndex, TkvDXFEntity* AEntity)
{
  TkvDXFBlock* block = GetPaperSpaceBlock();
  return block && block->InsertEntity(AIndex, AEntity);
}

TkvDXFBlock* TkvDXFLayout::GetPaperSpaceBlockIfAny() const
{
  // The holder can contain something other than a block, since SetPaperSpaceBlock stores what it
  // is given; that counts as having no block.
  return FPaperSpaceBlock ? EntityAs<TkvDXFBlock>(FPaperSpaceBlock->GetItem()) : nullptr;
}

TkvDXFBlock* TkvDXFLayout::GetPaperSpaceBlock() const
{
  TkvDXFBlock* block = GetPaperSpaceBlockIfAny();
  if (!block) {
    TkvDXFConverter* converter = GetConverter();
    if (!converter || !FPaperSpaceBlock) return nullptr;
    // A block of that name that is another layout's stays that layout's (a damaged file may give a layout none, and
    // its block name is another's): this layout gets a new block, of a name no block has.
    TkvDXFGroup* blocks = converter->GetSection(csBlocks);
    const UnicodeString base = GetLayoutBlockName(this);
    UnicodeString name = base;
    for (int n = 2;; ++n) {
      const auto* taken = blocks ? EntityAs<TkvDXFBlock>(blocks->FindEntByName(name)) : nullptr;
      const TkvDXFLayout* holder = taken ? taken->GetLayout() : nullptr;
      // Stops at a name whose block is absent, belongs to no layout, is this layout's, or points
      // to a layout that now shows another block. If "*PAPER_SPACE" is in use by another layout,
      // the next tries are "*PAPER_SPACE_2" and "*PAPER_SPACE_3".
      if (!holder || holder == this || holder->GetPaperSpaceBlockIfAny() != taken) break;
      name = base + u"_" + IntToStr(n);
    }
    block = EntityAs<TkvDXFBlock>(converter->NewNamedEntity(blocks, TkvDXFBlock::StaticClass(), name));
    if (!block) return nullptr;
    // The block and its block record are separate objects, and each needs a handle.
    converter->AssignEntityHandle(block);
    converter->AssignEntityHandle(block->GetBlockRecord());
    // The layout's link to its block is state of the layout that an answer to a question may set up.
    const_cast<TkvDXFLayout*>(this)->SetPaperSpaceBlock(block);
  }
  // Runs on every successful call, for an existing block as well as a new one, so merely asking
  // for the block through this method clears its loaded mark.
  block->SetIsLoaded(false);
  return block;
}

void TkvDXFLayout::SetPaperSpaceBlock(TkvDXFEntity* AValue)
{
  if (!FPaperSpaceBlock) return;
  TkvDXFEntity* value = AValue;
  // Callers may pass the block record in place of the block; the link always goes to the block
  // itself.
  if (const auto* record = EntityAs<TkvDXFBlockRecord>(AValue)) value = record->GetBlock();
  if (value == FPaperSpaceBlock->GetItem()) return;
  // Has to come before SetItem, because the old block is read from the holder. Its back link is
  // cleared only if it names this layout, so a block that another layout has taken over keeps its
  // new owner.
  if (TkvDXFBlock* old = GetPaperSpaceBlockIfAny(); old && old->GetLayout() == this) old->SetLayout(nullptr);
  FPaperSpaceBlock->SetItem(value);
  if (auto* block = EntityAs<TkvDXFBlock>(value)) block->SetLayout(this);
  // The layout shows other children now, which no child-list notification tells the handle register.
  NoteViewChange(this);
}

int TkvDXFLayout::GetIndex() const
{
  const TkvDXFConverter* converter = GetConverter();
  const TkvDXFGroup* layouts = converter ? converter->GetSection(csLayouts) : nullptr;
  return layouts ? layouts->IndexOfEntity(this) : -1;
}

bool TkvDXFLayout::GetIsModel() const
{
  const TkvDXFConverter* converter = GetConverter();
  // A layout outside a document counts as the model layout.
  return !converter || converter->GetModelLayout() == this;
}

// Bottom is the smaller Y and Top the larger, so the minimum corner is taken from Left and Bottom.
TFPoint TkvDXFLayout::GetExtMin() const { return {FBox.Left, FBox.Bottom, FBox.Z1}; }

TFPoint TkvDXFLayout::GetExtMax() const { return {FBox.Right, FBox.Top, FBox.Z2}; }

void TkvDXFLayout::SetPlotSettings(const TkvDXFPlotSettings* AValue)
{
  if (AValue && FPlotSettings && AValue != FPlotSettings.get()) FPlotSettings->AssignEntity(AValue);
}

bool TkvDXFLayout::UsingPlotSettings() const
{
  // The product is zero as soon as either side is zero: 210 by 297 counts as set, 0 by 297 does
  // not.
  return FPlotSettings && FPlotSettings->GetPlotPaperSize().X * FPlotSettings->GetPlotPaperSize().Y != 0;
}

TkvView* TkvDXFLayout::GetView()
{
  // Made on first request, so a layout whose view was never asked for holds none, and AssignEntity
  // can tell the difference.
  if (!FView) FView.reset(new TkvView());
  return FView.get();
}

void TkvDXFLayout::ClearView()
{
  // Empties the view but keeps the object, so a pointer obtained from GetView stays valid.
  if (FView) FView->ClearView();
}

void TkvDXFLayout::Iterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc)
{
  if (TkvCADIterate* params = AConverter ? AConverter->GetParams() : nullptr) {
    // Resets the shared walk state to top level (no insert, identity matrix, colour by layer,
    // empty line type), so that nothing from an earlier walk reaches this layout's entities.
    params->Insert = nullptr;
    params->ConvertMatrixCurrentIndertToWCS = IdentityMatrix;
    params->Color = clByLayerCode;
    params->XScale = 0;
    params->YScale = 0;
    params->LType = SharedEmptyLines();
  }
  // Needs a name to live until the walk returns; an unnamed temporary would end on this line.
  const TkvInsertWalkScope walk;
  if (TkvDXFBlock* block = GetPaperSpaceBlockIfAny()) block->Iterate(AConverter, AProc, AFinishProc);
}

// ---------------------------------------------------------------------------------------------------------------
// Routines.

UnicodeString GetLayoutBlockName(const TkvDXFLayout* ALayout)
{
  if (!ALayout) return {};
  const int index = ALayout->GetIndex();
  // The position in the layout list decides the name: 0 is the model, 1 has no number, 2 gives
  // "*PAPER_SPACE0" and 3 gives "*PAPER_SPACE1". A layout that is not in the list gets its own
  // name in brackets, such as "*[Plan]".
  switch (index) {
    case -1: return u"*[" + ALayout->GetName() + u"]";
    case 0: return u"*MODEL_SPACE";
    case 1: return u"*PAPER_SPACE";
    default: return u"*PAPER_SPACE" + IntToStr(index - 2);
  }
}

bool MayTakeLayoutBlock(const TkvDXFLayout& ALayout, const TkvDXFBlock& ABlock)
{
  const TkvDXFLayout* holder = ABlock.GetLayout();
  // The block must have a layout block's name and be either free or already this layout's.
  return LayoutBlockIndex(ABlock.GetName()) >= 0 && (!holder || holder == &ALayout);
}

// Tries candidates in a fixed order and stops at the first free one: the preferred block, a model
// space block if the layout is called Model, a paper space block, and finally a new block. It then
// links the block and records the repair. Null comes back only when there is no block table or no
// block can be made.
TkvDXFBlock* GiveLayoutBlockOfItsOwn(TkvDXFConverter& ADocument, TkvDXFLayout& ALayout, const TkvDXFBlock& ANamed,
                                     TkvDXFBlock* APreferred)
{
  TkvDXFGroup* blocks = ADocument.GetSection(csBlocks);
  if (!blocks) return nullptr;
  const auto free = [](const TkvDXFBlock* ABlock) { return ABlock && !ABlock->GetLayout(); };
  TkvDXFBlock* given = free(APreferred) ? APreferred : nullptr;
  const bool model = SameText(ALayout.GetName(), u"Model");
  for (int i = 0; !given && i < blocks->GetCount(); ++i) {
    auto* block = EntityAs<TkvDXFBlock>(blocks->GetEntity(i));
    const int32_t index = block ? LayoutBlockIndex(block->GetName()) : -1;
    if (free(block) && index == 0 && model) given = block;
  }
  for (int i = 0; !given && i < blocks->GetCount(); ++i) {
    auto* block = EntityAs<TkvDXFBlock>(blocks->GetEntity(i));
    // Index 0 is left out, so a paper layout never takes the model block here. A Model layout that
    // found no free model block also ends up in this pass.
    if (free(block) && LayoutBlockIndex(block->GetName()) >= 1) given = block;
  }
  if (!given) {
    UnicodeString name = u"*PAPER_SPACE";
    // The plain name is tried first, then numbers from 0: with "*PAPER_SPACE" and "*PAPER_SPACE0"
    // present, the new block is "*PAPER_SPACE1".
    for (int n = 0; blocks->FindEntByName(name); ++n) name = u"*PAPER_SPACE" + IntToStr(n);
    given = EntityAs<TkvDXFBlock>(ADocument.NewNamedEntity(blocks, TkvDXFBlock::StaticClass(), name));
    if (!given) return nullptr;
    ADocument.AssignEntityHandle(given);
    ADocument.AssignEntityHandle(given->GetBlockRecord());
  }
  ALayout.SetPaperSpaceBlock(given);
  const TkvDXFBlockRecord* record = ANamed.GetBlockRecord();
  const TkvDXFLayout* holder = ANamed.GetLayout();
  // The handle is printed as 0 when the block has no record.
  UnicodeString named = u"the block record " + IntToHex(record ? record->GetHandle() : 0, 1) + u" of the block '" +
                        EscapeForMessage(ANamed.GetName(), 64) + u"'";
  named += holder && holder != &ALayout ? u", the block of the LAYOUT '" + EscapeForMessage(holder->GetName(), 64) +
                                              u"' (" + IntToHex(holder->GetHandle(), 1) + u")"
                                        : UnicodeString(u", which is no layout's block");
  ADocument.ReadRepairs().NoteNamed(rrLayoutBlock,
                                    u"LAYOUT '" + EscapeForMessage(ALayout.GetName(), 64) + u"' (" +
                                        IntToHex(ALayout.GetHandle(), 1) + u")",
                                    named, EscapeForMessage(given->GetName(), 64));
  return given;
}

TkvDXFBlockRecord* GetLayoutBlockRecord(const TkvDXFBlock* ABlock)
{
  const TkvDXFLayout* layout = ABlock ? ABlock->GetLayout() : nullptr;
  // Goes through the layout, not straight to ABlock's record, so the answer belongs to the block
  // the layout shows now. It never creates one.
  TkvDXFBlock* block = layout ? layout->GetPaperSpaceBlockIfAny() : nullptr;
  return block ? block->GetBlockRecord() : nullptr;
}

bool BlockHasVisibleEntity(const TkvDXFEntity* ABlock)
{
  if (!ABlock) return false;
  for (int i = 0; i < ABlock->GetCount(); ++i) {
    const TkvDXFEntity* entity = ABlock->GetEntity(i);
    const TkvDXFEntity* layer = entity ? entity->GetLayer() : nullptr;
    // An entity without a layer does not count as visible here, whereas IsHiddenForLayoutBox
    // treats one as shown.
    if (!layer || !layer->GetVisible() || (layer->GetFlags() & LayerFlagFrozen) != 0) continue;
    // Freezing by viewport is kept outside the flag bits and only on TkvDXFLayer, hence the cast.
    const auto* dxfLayer = CachedCast<const TkvDXFLayer>(layer);
    if (dxfLayer && dxfLayer->GetIsFrozenByViewPort()) continue;
    return true;
  }
  return false;
}

bool IsHiddenForLayoutBox(const TkvDXFEntity* AEntity, const TkvDXFConverter* AConverter)
{
  const TkvCADEntities kind = AEntity->GetEntType();
  if (kind == ceEntity) return true;
  // In point display mode 1 a point draws nothing, so it must not stretch the box.
  if (kind == cePoint && AConverter && AConverter->GetPointDisplayMode() == 1) return true;
  if (!AEntity->GetVisibility()) return true;
  // A viewport counts whatever the state of its layer, but only after its own visibility has been
  // checked.
  if (kind == ceViewport) return false;
  const TkvDXFEntity* layer = AEntity->GetLayer();
  if (!layer) return false;
  const bool frozen = (layer->GetFlags() & LayerFlagFrozen) != 0;
  // Tested before the insert exception below: a frozen layer hides an insert with all its
  // contents, while a layer that is merely off does not.
  if (frozen) return true;
  if (layer->GetVisible()) return false;
  // An insert on a hidden layer still shows what its block holds on shown layers.
  if (AEntity->IsInsert()) {
    const auto* insert = CachedCast<const IkvInsertBlock>(AEntity);
    const TkvDXFEntity* block = insert ? insert->GetBlock() : nullptr;
    if (block && BlockHasVisibleEntity(block)) return false;
  }
  return true;
}
