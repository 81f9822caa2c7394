// The document's handles, the Loads protocol, lookups by handle, and the two after-load passes that end a read.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvDictionaries.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvHandleMap.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvReadRepairs.h"
#include "document/DXFConvRoutines.h"
#include "document/DXFConvXrefs.h"
#include "foundation/kvFunctionGeometry.h"

// ---------------------------------------------------------------------------------------------------------------
// Giving handles.

bool TkvDXFConverter::EnsureHandle(uint64_t& AHandle)
{
  if (AHandle == 0) {
    // A damaged or hostile file may hold the highest handle there is: the counter must not wrap to 0, the handle no
    // object has, or to the handles of the objects read.
    if (FMaxHandle == UINT64_MAX)
      throw Exception(u"The drawing holds the highest handle there is (FFFFFFFFFFFFFFFF): no handle is left for a new "
                      u"object");
    AHandle = ++FMaxHandle;
    return true;
  }
  if (AHandle > FMaxHandle) FMaxHandle = AHandle;
  return false;
}

void TkvDXFConverter::AssignEntityHandle(TkvDXFEntity* AEntity)
{
  if (!AEntity) return;
  uint64_t handle = AEntity->GetHandle();
  if (FStatus == stLoading && HasGeneratedHandles()) {
    if (handle != 0) {
      EnsureHandle(handle);
    } else if (AEntity->IsHandleRequired()) {
      AEntity->SetConverter(this);
      QueueForHandle(AEntity);
    }
    return;
  }
  if (EnsureHandle(handle)) FMapEntities->GiveHandle(AEntity, handle);
}

void TkvDXFConverter::AssignChildHandles(TkvDXFEntity* AContainer)
{
  if (!AContainer || AContainer->GetCount() == 0) return;
  const int count = AContainer->GetCount();
  if (FStatus != stLoading || !HasGeneratedHandles()) {
    for (int i = 0; i < count; ++i) {
      TkvDXFEntity* child = AContainer->GetEntity(i);
      if (!child) continue;
      uint64_t handle = child->GetHandle();
      if (EnsureHandle(handle)) FMapEntities->GiveHandle(child, handle);
    }
    return;
  }
  // While loading with handle checking the first child decides: read with handles, or all waiting for one.
  const TkvDXFEntity* first = AContainer->GetEntity(0);
  if (first && first->GetHandle() != 0) {
    for (int i = 0; i < count; ++i) {
      const TkvDXFEntity* child = AContainer->GetEntity(i);
      uint64_t handle = child ? child->GetHandle() : 0;
      if (handle != 0) EnsureHandle(handle);
    }
  } else {
    FMapEntities->AddEntitiesToGeneratedList(AContainer);
  }
}

bool TkvDXFConverter::HasGeneratedHandles() const { return FMapEntities && FMapEntities->HasGeneratedList(); }

void TkvDXFConverter::CreateGeneratedHandles() { FMapEntities->CreateGeneratedList(); }

void TkvDXFConverter::QueueForHandle(TkvDXFEntity* AEntity)
{
  if (FMapEntities) FMapEntities->AddEntityToGeneratedList(AEntity);
}

bool TkvDXFConverter::UnqueueForHandle(TkvDXFEntity* AEntity)
{
  return FMapEntities && FMapEntities->RemoveEntityFromGeneratedList(AEntity);
}

void TkvDXFConverter::ApplyGeneratedHandles() { FMapEntities->ApplyAndFreeGeneratedList(); }

void TkvDXFConverter::ResetAllHandles()
{
  for (int s = 0; s < ConvSectionCount; ++s)
    if (s != csEntities) ClearHandlesTree(GetSection(static_cast<TConvSection>(s)));
  FMapEntities->UnActivateRegister();
}

// ---------------------------------------------------------------------------------------------------------------
// The after-load protocol.

void TkvDXFConverter::Loads(TkvDXFEntity* AEntity)
{
  if (!AEntity) return;
  AEntity->LoadedByConverter(this);
  ++FCount;
}

void TkvDXFConverter::LoadsGroup(TkvDXFEntity* AContainer)
{
  if (!AContainer) return;
  AssignChildHandles(AContainer);
  const int count = AContainer->GetCount();
  for (int i = 0; i < count && i < AContainer->GetCount(); ++i)
    if (TkvDXFEntity* child = AContainer->GetEntity(i)) child->Loaded(this);
  FCount += count;
}

void TkvDXFConverter::LoadsByClasses(const std::vector<TClass>& AClasses)
{
  const TkvDXFGroup* blocks = GetSection(csBlocks);
  if (!blocks) return;
  for (const TClass cls : AClasses) {
    if (!cls) continue;
    for (int b = 0; b < blocks->GetCount(); ++b) {
      TkvDXFEntity* block = blocks->GetEntity(b);
      for (int i = 0; i < block->GetCount(); ++i) {
        TkvDXFEntity* child = block->GetEntity(i);
        if (child && child->ClassType()->InheritsFrom(cls)) child->LoadedByConverter(this);
      }
    }
  }
  // The documents of external references load the same classes (once each).
  for (int b = 0; b < blocks->GetCount(); ++b) {
    const TkvDXFEntity* block = blocks->GetEntity(b);
    for (int i = 0; i < block->GetCount(); ++i) {
      const auto* xref = EntityAs<TkvDXFXref>(block->GetEntity(i));
      TkvDXFConverter* document = xref ? xref->GetXrefConverter() : nullptr;
      if (document && document != this) document->LoadsByClasses(AClasses);
    }
  }
}

void TkvDXFConverter::DoExtents()
{
  UpdatePointMarks();
  for (int i = 0; i < LayoutsCount(); ++i)
    if (TkvDXFLayout* layout = GetLayout(i)) layout->LoadedByConverter(this);
}

// ---------------------------------------------------------------------------------------------------------------
// Point marks sized by the extents.

namespace {

// The share of the extents' height that a point display size stands for: -n is n%, 0 (within 1e-6) and a size that
// is no number 5%; 0 for a size in drawing units (1e-6 and above).
double PointMarkShare(double ASize)
{
  if (ASize >= 1e-6 && std::isfinite(ASize)) return 0;
  if (ASize <= -1e-6 && std::isfinite(ASize)) return -ASize / 100;
  return 0.05;
}

// The boxes that depend on points, worked out again after their marks changed: a block that holds a point, an
// insert of such a block and a block that holds such an insert, the innermost first. Each block is walked once; a
// block met again while its walk is open (a block that holds itself) and blocks nested deeper than the load pass
// loads them count as holding no point. Only plain inserts are loaded again: the other insert kinds make their own
// blocks, where points are drawn bare.
class TPointBoxes {
public:
  explicit TPointBoxes(TkvDXFConverter* AConverter) : FConverter(AConverter) {}

  // Whether ABlock's box depends on a point (its box and those of its inserts worked out again when it does).
  bool Refresh(TkvDXFBlock* ABlock, int ADepth = 0)
  {
    if (!ABlock || ADepth >= MaxBlockLoadNesting) return false;
    if (const auto known = FHolds.find(ABlock); known != FHolds.end()) return known->second;
    FHolds.emplace(ABlock, false);
    bool holds = false;
    for (int i = 0; i < ABlock->GetCount(); ++i) {
      TkvDXFEntity* child = ABlock->GetEntity(i);
      if (child->GetEntType() == cePoint) {
        holds = true;
      } else if (IsPlainInsert(child)) {
        auto* insert = static_cast<TkvDXFInsert*>(child);
        if (Refresh(dynamic_cast<TkvDXFBlock*>(insert->GetBlock()), ADepth + 1)) {
          insert->Loaded(FConverter);
          holds = true;
        }
      }
    }
    if (holds) ABlock->UpdateBox();
    FHolds[ABlock] = holds;
    return holds;
  }

private:
  static bool IsPlainInsert(const TkvDXFEntity* AEntity)
  {
    const TClass cls = AEntity->ClassType();
    return cls == TkvDXFInsert::StaticClass() || cls == TkvCADMInsert::StaticClass() ||
           cls == TkvCADClipInsert::StaticClass();
  }

  TkvDXFConverter* FConverter;
  std::unordered_map<const TkvDXFBlock*, bool> FHolds;
};

// Every point of the document's blocks (layout blocks included) takes the marks the document gives it now; whether
// the document holds a point. (The boxes that hold them are not worked out here: a block loaded before may keep a
// box from earlier marks even where its points were loaded again.)
bool UpdatePointShapes(TkvDXFConverter* AConverter)
{
  const TkvDXFGroup* blocks = AConverter->GetSection(csBlocks);
  bool any = false;
  for (int b = 0; blocks && b < blocks->GetCount(); ++b) {
    const TkvDXFEntity* block = blocks->GetEntity(b);
    for (int i = 0; i < block->GetCount(); ++i) {
      TkvDXFEntity* child = block->GetEntity(i);
      if (child->GetEntType() != cePoint) continue;
      if (auto* point = EntityAs<TkvDXFPoint>(child)) {
        point->UpdateShape(AConverter);
        any = true;
      }
    }
  }
  return any;
}

void RefreshPointBoxes(TkvDXFConverter* AConverter)
{
  const TkvDXFGroup* blocks = AConverter->GetSection(csBlocks);
  TPointBoxes boxes(AConverter);
  for (int b = 0; blocks && b < blocks->GetCount(); ++b) boxes.Refresh(EntityAs<TkvDXFBlock>(blocks->GetEntity(b)));
}

}  // namespace

double TkvDXFConverter::GetPointMarkSize() const
{
  const double size = FHeadVarStruct.PointDisplaySize;
  const double share = PointMarkShare(size);
  if (share == 0) return size;
  const bool current = FPointMarkMode == (FHeadVarStruct.PointDisplayMode & 0xFF) && FPointMarkShare == share;
  return current ? FPointMarkSize : 0;
}

void TkvDXFConverter::UpdatePointMarks()
{
  const int32_t mode = FHeadVarStruct.PointDisplayMode & 0xFF;
  const double share = PointMarkShare(FHeadVarStruct.PointDisplaySize);
  if (mode == 0 || mode == 1 || share == 0) {
    FPointMarkSize = 0;
    return;
  }
  if (FPointMarkSize > 0 && FPointMarkMode == mode && FPointMarkShare == share) return;
  // The extents without the marks: marks of an earlier size go first.
  FPointMarkSize = 0;
  if (UpdatePointShapes(this)) RefreshPointBoxes(this);
  double height = 0;
  for (int i = 0; i < LayoutsCount(); ++i) {
    TkvDXFLayout* layout = GetLayout(i);
    if (!layout) continue;
    layout->LoadedByConverter(this);
    const TFRect box = layout->GetBox();
    if (IsInvalidBox(box)) continue;
    height = box.Top - box.Bottom;
    if (!(height > 0)) height = box.Right - box.Left;
    break;
  }
  if (!(height > 0) || !std::isfinite(height)) height = 1;
  double size = share * height;
  if (!(size > 0) || !std::isfinite(size)) size = PointMarkShare(0) * height;
  FPointMarkSize = size;
  FPointMarkMode = mode;
  FPointMarkShare = share;
  if (UpdatePointShapes(this)) RefreshPointBoxes(this);
}

// ---------------------------------------------------------------------------------------------------------------
// Finding objects by handle.

TkvDXFEntity* TkvDXFConverter::FindObjByHandle(uint64_t AHandle) { return FMapEntities->GetEntityByHandle(AHandle); }

namespace {

// The handles still wanted, sorted and unique as unsigned values; a found one is marked, and the range of the ones
// left shrinks from both ends.
class TWantedHandles {
public:
  explicit TWantedHandles(std::vector<uint64_t> AHandles) : FHandles(std::move(AHandles))
  {
    std::sort(FHandles.begin(), FHandles.end());
    FHandles.erase(std::unique(FHandles.begin(), FHandles.end()), FHandles.end());
    FHandles.erase(std::remove(FHandles.begin(), FHandles.end(), 0), FHandles.end());
    FFound.assign(FHandles.size(), false);
    FLeft = FHandles.size();
    FHigh = FHandles.size();
  }

  bool Empty() const { return FLeft == 0; }

  // Whether AHandle is still wanted; it is wanted no more afterwards.
  bool Take(uint64_t AHandle)
  {
    if (FLeft == 0 || AHandle < FHandles[FLow] || AHandle > FHandles[FHigh - 1]) return false;
    const auto it = std::lower_bound(FHandles.begin() + FLow, FHandles.begin() + FHigh, AHandle);
    if (it == FHandles.begin() + FHigh || *it != AHandle) return false;
    const size_t i = it - FHandles.begin();
    if (FFound[i]) return false;
    FFound[i] = true;
    --FLeft;
    while (FLow < FHigh && FFound[FLow]) ++FLow;
    while (FHigh > FLow && FFound[FHigh - 1]) --FHigh;
    return true;
  }

private:
  std::vector<uint64_t> FHandles;
  std::vector<bool> FFound;
  size_t FLeft = 0, FLow = 0, FHigh = 0;
};

// Walks AContainer's children depth first (a child that matched is not searched further), appending the objects
// whose handles are wanted, until none is wanted.
int SearchHandles(const TkvDXFEntity* AContainer, TWantedHandles& AWanted, plat::TList& AEntities)
{
  struct Frame {
    const TkvDXFEntity* Object;
    int Next;
  };
  int found = 0;
  std::vector<Frame> stack{{AContainer, 0}};
  std::unordered_set<const TkvDXFEntity*> seen{AContainer};
  while (!stack.empty() && !AWanted.Empty()) {
    Frame& frame = stack.back();
    if (frame.Next >= frame.Object->GetCount()) {
      stack.pop_back();
      continue;
    }
    TkvDXFEntity* child = frame.Object->GetEntity(frame.Next++);
    if (!child) continue;
    if (AWanted.Take(child->GetHandle())) {
      AEntities.Add(child);
      ++found;
    } else if (child->GetCount() > 0 && seen.insert(child).second) {
      stack.push_back({child, 0});
    }
  }
  return found;
}

int FindByWanted(TkvDXFConverter* ADocument, TWantedHandles& AWanted, plat::TList& AEntities, TkvDXFEntity* AGroup)
{
  if (AGroup) return SearchHandles(AGroup, AWanted, AEntities);
  int found = 0;
  for (const TConvSection section : HandleSearchOrder) {
    if (AWanted.Empty()) break;
    if (const TkvDXFGroup* container = ADocument->GetSection(section))
      found += SearchHandles(container, AWanted, AEntities);
  }
  return found;
}

}  // namespace

int TkvDXFConverter::FindObjByHandles(const TkvInt64List& AHandles, plat::TList& AEntities, TkvDXFEntity* AGroup)
{
  std::vector<uint64_t> handles(static_cast<size_t>(AHandles.Count()));
  for (int i = 0; i < AHandles.Count(); ++i) handles[i] = static_cast<uint64_t>(AHandles.List()[i]);
  TWantedHandles wanted(std::move(handles));
  return FindByWanted(this, wanted, AEntities, AGroup);
}

int TkvDXFConverter::FindObjByHandles(const plat::TList& AHandles, plat::TList& AEntities, TkvDXFEntity* AGroup)
{
  std::vector<uint64_t> handles;
  handles.reserve(static_cast<size_t>(AHandles.Count()));
  for (int i = 0; i < AHandles.Count(); ++i)
    if (const auto* record = static_cast<const TkvDWGHandle*>(AHandles.List()[i])) handles.push_back(record->Handle);
  TWantedHandles wanted(std::move(handles));
  return FindByWanted(this, wanted, AEntities, AGroup);
}

TkvDXFEntity* TkvDXFConverter::FindEntityByHandle(uint64_t AHandle) const
{
  const TkvDXFGroup* model = GetSection(csEntities);
  return model ? model->FindEntByHandle(AHandle) : nullptr;
}

TkvDXFEntity* TkvDXFConverter::BlockRecordByHandle(uint64_t AHandle) const
{
  const TkvDXFGroup* records = FSections[csBlockRecords];
  if (!records || records->GetCount() == 0) return nullptr;
  return records->FindEntByHandle(AHandle);
}

// ---------------------------------------------------------------------------------------------------------------
// Notifications from containers.

void TkvDXFConverter::NotifyChildListChange(TkvDXFEntity* AChild, TListNotification AAction,
                                            const TkvDXFEntity* AContainer)
{
  if (!AChild) return;
  if (FMapEntities) FMapEntities->ChildListChanged(AContainer, AChild, AAction);
  // The entry is dropped in this document by the child's handle: by the time a named container reports the
  // removal, the child has already left its owner and no longer knows the document.
  if (AAction != lnAdded) DropEntityDictionaryEntry(AChild, AChild->GetHandle());
}

void TkvDXFConverter::DropEntityDictionaryEntry(const TkvDXFEntity* AEntity, uint64_t AHandle)
{
  if (!AEntity || !FEntityDictionary || AHandle == 0) return;
  TkvDictionaryItem* item = FEntityDictionary->Find(AHandle);
  if (!item || item->GetEntity() != AEntity) return;
  // The entry leaves the dictionary before its item lets go of the extension dictionary, whose release may look
  // the dictionary up.
  FEntityDictionary->Remove(AHandle);
  FreeObject(item);
}

// ---------------------------------------------------------------------------------------------------------------
// The after-load passes.

void ResolveLinksTree(TkvDXFEntity* AContainer, TkvDXFConverter* AConverter)
{
  if (!AContainer) return;
  for (int i = 0; i < AContainer->GetCount(); ++i) {
    TkvDXFEntity* child = AContainer->GetEntity(i);
    if (!child) continue;
    for (int j = 0; j < child->GetCount(); ++j)
      if (TkvDXFEntity* grandchild = child->GetEntity(j)) grandchild->ResolveLinks(AConverter);
    child->ResolveLinks(AConverter);
  }
  AContainer->ResolveLinks(AConverter);
}

void ResolveLinksPostOrder(TkvDXFEntity* AObject, TkvDXFConverter* AConverter)
{
  ForEachPostOrder(AObject, [AConverter](TkvDXFEntity* AEntity) { AEntity->ResolveLinks(AConverter); });
}

void LoadsItems(TkvDXFEntity* AContainer, TkvDXFConverter* AConverter)
{
  if (!AContainer || !AConverter) return;
  for (int i = 0; i < AContainer->GetCount(); ++i) AConverter->Loads(AContainer->GetEntity(i));
}

void LoadsPostOrder(TkvDXFEntity* AObject, TkvDXFConverter* AConverter)
{
  if (!AConverter) return;
  ForEachPostOrder(AObject, [AConverter](TkvDXFEntity* AEntity) { AConverter->Loads(AEntity); });
}

void ResolveConverterLinks(TkvDXFConverter* AConverter)
{
  if (!AConverter) return;
  TkvDXFSection* main = AConverter->GetMain();
  if (main) {
    main->ResolveLinks(AConverter);
    if (TkvDXFEntity* header = main->FindEntByName(u"HEADER")) header->ResolveLinks(AConverter);
  }
  ResolveLinksTree(AConverter->GetSection(csStyles), AConverter);
  ResolveLinksTree(AConverter->GetSection(csLTypes), AConverter);
  SortGroupEntitiesByHandle(AConverter->GetSection(csLTypes));
  ResolveLinksTree(AConverter->GetSection(csLayers), AConverter);
  SortGroupEntitiesByHandle(AConverter->GetSection(csLayers));
  ResolveLinksTree(AConverter->GetSection(csDimStyles), AConverter);
  ResolveLinksTree(AConverter->GetSection(csBlockRecords), AConverter);
  if (TkvDXFGroup* objects = AConverter->GetSection(csObjects)) {
    for (int i = 0; i < objects->GetCount(); ++i) {
      TkvDXFEntity* child = objects->GetEntity(i);
      if (child == AConverter->GetSection(csLayouts))
        ResolveLinksTree(child, AConverter);
      else
        ResolveLinksPostOrder(child, AConverter);
    }
  }
  ResolveLinksPostOrder(AConverter->GetSection(csBlocks), AConverter);
}

namespace {

// The block loader of the load pass: loads a block's subtree once; a request for a block that is being loaded
// further up (a block that holds an insert of itself, directly or through other blocks) returns at once, and so
// does one nested deeper than MaxBlockLoadNesting (that block is loaded on its own turn).
class TLoader {
public:
  explicit TLoader(TkvDXFConverter* AConverter) : FConv(AConverter) {}

  int LoadBlock(TkvDXFEntity* ABlock)
  {
    if (!ABlock || FBlocks.size() >= static_cast<size_t>(MaxBlockLoadNesting)) return 0;
    if (std::find(FBlocks.begin(), FBlocks.end(), ABlock) != FBlocks.end()) return 0;
    FBlocks.push_back(ABlock);
    struct TPop {
      std::vector<TkvDXFEntity*>& Blocks;
      ~TPop() { Blocks.pop_back(); }
    } pop{FBlocks};
    LoadsPostOrder(ABlock, FConv);
    return 0;
  }

  static int LoadBlockProc(void* Self, TkvDXFEntity* ABlock) { return static_cast<TLoader*>(Self)->LoadBlock(ABlock); }

private:
  TkvDXFConverter* FConv;
  std::vector<TkvDXFEntity*> FBlocks;  // the blocks being loaded, the innermost last
};

// Sets the document's block-load hook for its lifetime; the previous hook comes back also when a step raises.
class THookGuard {
public:
  THookGuard(TkvDXFConverter* AConverter, TkvCADEntityProc AHook) : FConv(AConverter), FSaved(AConverter->GetOnLoad())
  {
    FConv->SetOnLoad(AHook);
  }
  THookGuard(const THookGuard&) = delete;
  THookGuard& operator=(const THookGuard&) = delete;
  ~THookGuard() { FConv->SetOnLoad(FSaved); }

private:
  TkvDXFConverter* FConv;
  TkvCADEntityProc FSaved;
};

}  // namespace

void RepairReadHeaderValues(TkvDXFConverter& ADocument)
{
  // A line type scale of 0 (or no number) draws no dash of any line type.
  if (const double ltScale = ADocument.GetLTScale(); ltScale == 0 || !std::isfinite(ltScale)) {
    ADocument.SetLTScale(1);
    ADocument.ReadRepairs().NoteNamed(rrHeaderLTScale, u"header variable $LTSCALE", ReadRepairNumber(ltScale), u"1");
  }
}

void LoadConverterEntities(TkvDXFConverter* AConverter)
{
  if (!AConverter) return;
  AConverter->SetStatus(stDefault);
  AConverter->ForgetPointMarks();
  RepairReadHeaderValues(*AConverter);
  LoadsItems(AConverter->GetSection(csStyles), AConverter);
  LoadsItems(AConverter->GetSection(csLTypes), AConverter);
  LoadsItems(AConverter->GetSection(csLayers), AConverter);
  LoadsItems(AConverter->GetSection(csDimStyles), AConverter);
  if (TkvDXFGroup* objects = AConverter->GetSection(csObjects)) {
    for (int i = 0; i < objects->GetCount(); ++i) {
      TkvDXFEntity* child = objects->GetEntity(i);
      if (child != AConverter->GetSection(csLayouts)) LoadsPostOrder(child, AConverter);
    }
  }

  TLoader loader(AConverter);
  THookGuard hook(AConverter, {&TLoader::LoadBlockProc, &loader});
  if (TkvDXFGroup* blocks = AConverter->GetSection(csBlocks)) {
    for (int i = 0; i < blocks->GetCount(); ++i) {
      TkvDXFEntity* block = blocks->GetEntity(i);
      const auto* asBlock = EntityAs<TkvDXFBlock>(block);
      if (!asBlock || !asBlock->GetLayout()) loader.LoadBlock(block);
    }
  }
  for (int i = 0; i < AConverter->LayoutsCount(); ++i)
    if (TkvDXFLayout* layout = AConverter->GetLayout(i)) LoadsPostOrder(layout->GetPaperSpaceBlock(), AConverter);
  for (int i = 0; i < AConverter->LayoutsCount(); ++i) AConverter->Loads(AConverter->GetLayout(i));
}
