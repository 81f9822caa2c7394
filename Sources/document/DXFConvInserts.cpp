// Inserts, clipped inserts and multiple inserts; the resolution of colours, layers and line weights through the
// chain of inserts being drawn.
#include "document/DXFConvInserts.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "document/DXFConvDocument.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLinks.h"
#include "document/DXFConvReadRepairs.h"
#include "document/DXFConvRoutines.h"
#include "foundation/kvFunctionGeometry.h"

namespace {

// The chains of inserts walked by the resolution routines are those of a running iteration, at most
// MaxInsertNesting long; the bound only makes sure that a walk ends whatever the links hold.
constexpr int MaxInsertChain = 4 * MaxInsertNesting;

// The depth of inserts drawn inside one another on the running thread.
thread_local int InsertNesting = 0;

// Counts one nesting level for as long as it lives, but only while the count is below
// MaxInsertNesting. A guard that found the limit reached changes nothing and must not count down
// either, so the destructor tests FEntered instead of decrementing in every case.
class TInsertNestingGuard {
public:
  TInsertNestingGuard() : FEntered(InsertNesting < MaxInsertNesting)
  {
    if (FEntered) ++InsertNesting;
  }
  // A copy would count the same level down twice.
  TInsertNestingGuard(const TInsertNestingGuard&) = delete;
  TInsertNestingGuard& operator=(const TInsertNestingGuard&) = delete;
  ~TInsertNestingGuard()
  {
    if (FEntered) --InsertNesting;
  }
  bool Entered() const { return FEntered; }

private:
  bool FEntered;
};

// The number of walk scopes alive on this thread. The outermost one sets the budget below, and the
// scopes inside it share that budget or narrow it.
thread_local int WalkScopeDepth = 0;
// The visits the running walk may still make. It starts at 0, so without a scope every request for
// one visit or more is refused.
thread_local int64_t WalkVisitsLeft = 0;

}  // namespace

// Only the outermost scope starts a budget. A nested scope may lower what is left but never raise
// it: asking for 1000 where 400 are left changes nothing, and asking for 100 narrows the budget to
// 100 until the scope ends.
TkvInsertWalkScope::TkvInsertWalkScope(int64_t ABudget)
{
  if (WalkScopeDepth++ == 0) {
    WalkVisitsLeft = ABudget;
  } else if (ABudget < WalkVisitsLeft) {
    FNarrowed = true;
    FBudget = ABudget;
    FOuterLeft = WalkVisitsLeft;
    WalkVisitsLeft = ABudget;
  }
}

TkvInsertWalkScope::~TkvInsertWalkScope()
{
  // Visits spent inside the narrowed scope are charged to the outer budget too. With 400 left
  // outside, a budget of 100 and 70 of it unused, the outer walk goes on with 400 - (100 - 70) =
  // 370.
  if (FNarrowed) WalkVisitsLeft = FOuterLeft - (FBudget - WalkVisitsLeft);
  --WalkScopeDepth;
}

// A refused request also uses up the rest of the budget, so the walk ends there instead of leaving
// out a large block and going on with smaller ones that would still fit.
bool TkvInsertWalkScope::Spend(int64_t AVisits)
{
  if (AVisits > WalkVisitsLeft) {
    WalkVisitsLeft = 0;
    return false;
  }
  WalkVisitsLeft -= AVisits;
  return true;
}

// Asks without spending, so a caller can decide on a whole group of visits before it begins the
// first.
bool TkvInsertWalkScope::Holds(int64_t AVisits) { return AVisits <= WalkVisitsLeft; }

bool TkvInsertWalkScope::Exhausted() { return WalkVisitsLeft <= 0; }

// The block itself counts as one visit besides its children, so an empty or null block still costs
// 1 and a long array of empty blocks uses up the budget as well.
int64_t InsertWalkVisits(const TkvDXFBlock* ABlock) { return ABlock ? int64_t(ABlock->GetCount()) + 1 : 1; }

// Remembers the converter's parameter pointer, not a copy of what it points to. The code that
// iterates points the converter at its own local structures, and the destructor must put the old
// pointer back before those are gone.
TkvIterationRestore::TkvIterationRestore(TkvDXFConverter* AConverter)
    : FConverter(AConverter), FParams(AConverter ? AConverter->GetParams() : nullptr)
{
}

TkvIterationRestore::~TkvIterationRestore()
{
  if (FConverter) FConverter->SetParams(FParams);
  if (FRoot) FRoot->SetTransform3D(FTransform);
}

// The old transform is saved on the first call only, so after several calls the destructor still
// brings back the one from before the iteration.
void TkvIterationRestore::SetRootTransform(TkvDXFConverter* ARoot, const TFMatrix& AValue)
{
  if (!ARoot) return;
  if (!FRoot) {
    FRoot = ARoot;
    FTransform = ARoot->GetTransform3D();
  }
  ARoot->SetTransform3D(AValue);
}

// The parameters of an insert drawn with nothing around it: IterateInsert starts from these when
// the converter is missing or has no parameters set.
TkvCADIterate TopLevelIterateParams()
{
  TkvCADIterate params;
  params.Matrix = IdentityMatrix;
  params.DrawMatrix = IdentityMatrix;
  params.ConvertMatrixCurrentIndertToWCS = IdentityMatrix;
  return params;
}

namespace {

// A layer of an external reference stands for its host layer.
TkvDXFLayer* HostOrOwnLayer(TkvDXFEntity* ALayer)
{
  auto* layer = EntityAs<TkvDXFLayer>(ALayer);
  if (!layer) return nullptr;
  if (TkvDXFLayer* host = layer->GetXrefHostLayer()) return host;
  return layer;
}

// Layer "0" is special inside a block: what lies on it takes the layer of the insert that shows
// the block. The resolution routines therefore go on outwards when they meet it.
bool IsLayerZero(const TkvDXFLayer* ALayer) { return ALayer->GetName() == u"0"; }

bool IsByLayerOrBlock(TColor AColor) { return AColor == clByLayerCode || AColor == clByBlockCode; }

// Attribute flags: bit value 1 not appearing, 2 constant.
bool IsNotAppearing(const TkvDXFEntity* AAttribute) { return (AAttribute->GetFlags() & 0x1) != 0; }
bool IsConstant(const TkvDXFEntity* AAttribute) { return (AAttribute->GetFlags() & 0x2) != 0; }

// ACenter stays where it is and distances from it are multiplied axis by axis: with centre 2 and
// factor 3, a coordinate of 5 becomes 2 + (5 - 2) * 3 = 11.
TFPoint ScaleAbout(const TFPoint& APoint, const TFPoint& ACenter, const TFPoint& AFactor)
{
  return SumFPoints(ACenter, MultiplyPoints(SubtractPoint(APoint, ACenter), AFactor));
}

TFPoint RotateAbout(const TFPoint& APoint, const TFPoint& ACenter, double AAngle)
{
  return SumFPoints(ACenter, RotatePointXY(SubtractPoint(APoint, ACenter), AAngle));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFInsert.

KV_IMPLEMENT_CLASS(TkvDXFInsert, TkvDXFCustomVertex)

TkvDXFInsert::TkvDXFInsert()
    : FExtrusion(DefaultExtrusion),
      FBox(BadRectSentinel),
      FMatrix(IdentityMatrix),
      FScale{1, 1, 1},
      FAttribs(std::make_unique<TListNotify>(ChildNotifyProc())),
      FBlockItem(new TkvTableItem())
{
}

TkvDXFInsert::~TkvDXFInsert()
{
  // A list still holding attributes reports nothing to an object that is being destroyed.
  if (FAttribs) FAttribs->SetOnNotify({});
}

// Null also while the holder still has a placeholder link instead of a block, and after
// FreeOwnedParts has dropped the holder.
TkvDXFBlock* TkvDXFInsert::GetBlock() const
{
  return FBlockItem ? EntityAs<TkvDXFBlock>(FBlockItem->GetItem()) : nullptr;
}

// Takes a block directly. Everything else, null included, goes through SetBlockRecord, which
// accepts a block record or a placeholder link and throws for any other object.
void TkvDXFInsert::SetBlock(TkvDXFEntity* AValue)
{
  if (auto* block = EntityAs<TkvDXFBlock>(AValue))
    SetBlockTarget(block);
  else
    SetBlockRecord(AValue);
}

// An unresolved placeholder is answered as it is, so AssignEntity can hand a reference that is not
// resolved yet to the copy.
TkvDXFEntity* TkvDXFInsert::GetBlockRecord() const
{
  if (!FBlockItem) return nullptr;
  TkvDXFEntity* item = FBlockItem->GetItem();
  if (IsLinkObject(item)) return item;
  auto* block = EntityAs<TkvDXFBlock>(item);
  return block ? block->GetBlockRecord() : nullptr;
}

void TkvDXFInsert::SetBlockRecord(TkvDXFEntity* ARecord)
{
  if (!ARecord || IsLinkObject(ARecord)) {
    SetBlockTarget(ARecord);
    return;
  }
  if (const auto* record = EntityAs<TkvDXFBlockRecord>(ARecord)) {
    SetBlockTarget(record->GetBlock());
    return;
  }
  throw EInvalidCast("Invalid class typecast");
}

void TkvDXFInsert::AssignBlockRecord(TkvDXFEntity* ARecord) { SetBlockRecord(ARecord); }

// The holder's target and the reference lists of the blocks change together here, so each setter
// goes through this method. Setting the target it already has returns early, which keeps the
// insert from being taken out of the list and added again.
void TkvDXFInsert::SetBlockTarget(TkvDXFEntity* ATarget)
{
  if (!FBlockItem || FBlockItem->GetItem() == ATarget) return;
  // The insert leaves the old block's list before the holder lets the block go: a block that nothing owns or
  // references any more is freed by the holder.
  if (TkvDXFBlock* old = GetBlock()) old->GetReferences()->Remove(this);
  FBlockItem->SetItem(ATarget);
  // A placeholder or null target gives no block here, so the insert enters a reference list only
  // once the link is resolved.
  if (TkvDXFBlock* block = GetBlock()) block->GetReferences()->Add(this);
}

// Answers 0 after FreeOwnedParts has released the list, so the loops over the attributes simply do
// not run then.
int TkvDXFInsert::GetCount() const { return FAttribs ? FAttribs->Count() : 0; }

TkvDXFEntity* TkvDXFInsert::GetEntity(int AIndex) const
{
  if (!FAttribs) plat::ListIndexError(AIndex);
  return static_cast<TkvDXFEntity*>(FAttribs->Get(AIndex));
}

void TkvDXFInsert::SetEntity(int AIndex, TkvDXFEntity* AEntity)
{
  if (!FAttribs || !AEntity || AEntity->GetEntType() != ceAttrib) return;
  FAttribs->Put(AIndex, AEntity);
}

// Only attributes are accepted. On false the object was not taken and still belongs to the caller,
// which CopyAttribs relies on to free a refused copy.
bool TkvDXFInsert::InsertEntity(int AIndex, TkvDXFEntity* AEntity)
{
  if (!FAttribs || !AEntity || AEntity->GetEntType() != ceAttrib) return false;
  FAttribs->Insert(AIndex, AEntity);
  return true;
}

// GetEntity comes first because it deals with a missing list and because the pointer could not be
// fetched once the entry is gone.
TkvDXFEntity* TkvDXFInsert::DeleteEntity(int AIndex)
{
  TkvDXFEntity* attribute = GetEntity(AIndex);
  FAttribs->Delete(AIndex);
  return attribute;
}

void TkvDXFInsert::ExchangeEntity(int AIndex1, int AIndex2)
{
  if (AIndex1 == AIndex2 || !FAttribs) return;
  FAttribs->Exchange(AIndex1, AIndex2);
}

void TkvDXFInsert::Clear(bool AFree)
{
  TkvDXFCustomVertex::Clear(AFree);
  if (FAttribs) ClearListNotify(*FAttribs, AFree);
}

// Every action but lnAdded counts as leaving. The two branches mirror each other: the owner is set
// after the inherited step when a child comes, and cleared before it when a child goes.
void TkvDXFInsert::ChildListNotify(TkvDXFEntity* AChild, TListNotification AAction)
{
  if (AAction == lnAdded) {
    TkvDXFCustomVertex::ChildListNotify(AChild, AAction);
    if (AChild) AChild->AssignOwner(this);
  } else {
    if (AChild) AChild->AssignOwner(nullptr);
    TkvDXFCustomVertex::ChildListNotify(AChild, AAction);
  }
}

void TkvDXFInsert::SetExtrusion(const TFPoint& AValue) { FExtrusion = AValue; }

// Attributes are kept in the coordinates of the insert's surroundings, not in those of the block,
// so they have to be moved along. The shift must be taken before the inherited call replaces the
// old point. FMatrix is not updated here: call CalcMatrix afterwards, as TkvCADMInsert::DoIterate
// does.
void TkvDXFInsert::SetPoint(const TFPoint& AValue)
{
  MoveAttribs(SubtractPoint(AValue, GetPoint()));
  TkvDXFCustomVertex::SetPoint(AValue);
}

// An attribute can have both an insertion point and a second text point. Both move by the same
// amount, so the text keeps its alignment.
void TkvDXFInsert::MoveAttribs(const TFPoint& ADelta)
{
  for (int i = 0; i < GetCount(); ++i) {
    TkvDXFEntity* attribute = GetEntity(i);
    if (auto* vertex = CachedCast<TkvDXFCustomVertex>(attribute))
      vertex->SetPoint(SumFPoints(vertex->GetPoint(), ADelta));
    if (auto* text = CachedCast<IkvInsertAttribute>(attribute); text && text->HasPoint1())
      text->SetPoint1(SumFPoints(text->GetPoint1(), ADelta));
  }
}

// The first call may change the object although the method is const. Loading replaces the
// placeholder by a block or by null, so later calls answer from FBox at once. Without a converter
// the placeholder stays and the box is the stored one.
TFRect TkvDXFInsert::GetBox() const
{
  // Asking for the box of an insert whose block is still a placeholder loads the block (the box pass of a block
  // asks so for its insert children).
  if (FBlockItem && FBlockItem->IsLink())
    if (TkvDXFConverter* converter = GetConverter()) const_cast<TkvDXFInsert*>(this)->LoadBlock(converter);
  return FBox;
}

// Works for an unresolved insert too: a link by name carries the name itself, and a link by handle
// is looked up among the block records without replacing the placeholder. The name is empty when
// neither leads to one.
UnicodeString TkvDXFInsert::GetName() const
{
  if (const TkvDXFBlock* block = GetBlock()) return block->GetName();
  TkvDXFEntity* item = FBlockItem ? FBlockItem->GetItem() : nullptr;
  if (!IsLinkObject(item)) return {};
  auto* link = static_cast<TkvLinkObject*>(item);
  if (link->GetLinkType() == lodtName) return link->GetName();
  if (link->GetLinkType() == lodtHandle) {
    if (TkvDXFConverter* converter = GetConverter())
      if (const TkvDXFEntity* record = converter->BlockRecordByHandle(link->GetData().Handle()))
        return record->GetName();
  }
  return {};
}

UnicodeString TkvDXFInsert::EntName() const
{
  if (FSceneElement >= 1) return u"SceneElement";
  UnicodeString name = TkvDXFCustomVertex::EntName();
  if (const TkvDXFBlock* block = GetBlock()) name += u" " + block->GetName();
  return name;
}

void TkvDXFInsert::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFCustomVertex::ResolveLinks(AConverter);
  ResolveBlockRecordLink(AConverter);
}

// The holder must contain a placeholder, since the item is cast without a test;
// ResolveBlockRecordLink checks this first. The search may find a block record or a block, and any
// other object gives null.
TkvDXFEntity* TkvDXFInsert::ResolvePlaceholder(TkvDXFConverter* AConverter) const
{
  auto* link = static_cast<TkvLinkObject*>(FBlockItem->GetItem());
  TkvDXFEntity* found = link->GetObject(AConverter->GetSection(csBlockRecords));
  if (auto* record = EntityAs<TkvDXFBlockRecord>(found)) return record->GetBlock();
  return EntityAs<TkvDXFBlock>(found);
}

void TkvDXFInsert::ResolveBlockRecordLink(TkvDXFConverter* AConverter)
{
  if (!FBlockItem || !FBlockItem->IsLink()) return;
  TkvDXFConverter* converter = AConverter ? AConverter : GetConverter();
  if (!converter) return;
  // A placeholder that leads to no block is replaced by null, so the search is made once and the
  // insert is left without a block.
  SetBlockTarget(ResolvePlaceholder(converter));
}

TkvDXFEntity* TkvDXFInsert::RemoveReferenceTo(TkvDXFEntity* AObject)
{
  TkvDXFEntity* result = TkvDXFCustomVertex::RemoveReferenceTo(AObject);
  if (AObject && AObject == GetBlock()) SetBlockTarget(nullptr);
  return result;
}

// Loading a block can load the inserts in it, which load their own blocks through here again. The
// nesting object bounds that recursion, and past its limit the block is left as it is. An OnLoad
// handler of the converter takes the place of both built-in ways of loading.
void TkvDXFInsert::RunBlockLoad(TkvDXFBlock* ABlock, TkvDXFConverter* AConverter, bool ACounted)
{
  if (!ABlock || !AConverter) return;
  const TkvBlockLoadNesting nesting;
  if (!nesting.Entered()) return;
  if (const TkvCADEntityProc onLoad = AConverter->GetOnLoad())
    onLoad(ABlock);
  else if (ACounted)
    AConverter->Loads(ABlock);
  else
    ABlock->LoadedByConverter(AConverter);
}

// Answers whether the insert has anything to show: a block with children, or attributes of its
// own. The block is loaded here only if it has not been loaded yet.
bool TkvDXFInsert::PrepareBlock(TkvDXFConverter* AConverter)
{
  ResolveBlockRecordLink(AConverter);
  TkvDXFBlock* block = GetBlock();
  if (block && !block->GetIsLoaded()) RunBlockLoad(block, AConverter, true);
  // The block is fetched again because loading may run a handler, which could have given the
  // insert another block.
  block = GetBlock();
  return (block && block->GetCount() > 0) || HasAttribs();
}

// Unlike PrepareBlock, this loads the block even when it is already loaded, and then has Loaded
// work out the box and the matrix from the result.
void TkvDXFInsert::LoadBlock(TkvDXFConverter* AConverter)
{
  ResolveBlockRecordLink(AConverter);
  RunBlockLoad(GetBlock(), AConverter, false);
  Loaded(AConverter);
}

// The order matters. The block's box is in block coordinates and needs the new matrix to be
// transformed, while the attributes' boxes are already in the insert's surroundings and are joined
// only after that. An insert with nothing to show returns early, with the empty sentinel as its
// box and its matrix and layer untouched.
void TkvDXFInsert::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFCustomVertex::Loaded(AConverter);
  FBox = BadRectSentinel;
  if (!PrepareBlock(AConverter)) return;
  const TkvDXFBlock* block = GetBlock();
  FBox = block ? block->GetBox() : BadRectSentinel;
  CalcMatrix();
  if (block && block->GetCount() > 0 && !IsInvalidBox(FBox)) TransformBox(FBox, FMatrix);
  // Set by CopyAttribs for attributes that were copied and not loaded yet. They must be loaded
  // before their boxes are read below, and clearing the flag keeps a later call from loading them
  // again.
  if ((FInternalFlags & InternalFlagAttribsToLoad) != 0) {
    FInternalFlags &= static_cast<uint8_t>(~InternalFlagAttribsToLoad);
    LoadAttribs(AConverter);
  }
  for (int i = 0; i < GetCount(); ++i) {
    const TkvDXFEntity* attribute = GetEntity(i);
    if (!IsNotAppearing(attribute)) UnionBox(FBox, attribute->GetBox());
  }
  // An insert without a layer is put on layer "0", so the layer it is drawn on comes from the
  // inserts around it.
  if (!GetLayer() && AConverter) SetLayer(AConverter->LayerByName(u"0"));
}

void TkvDXFInsert::LoadAttribs(TkvDXFConverter* AConverter)
{
  if (!AConverter) return;
  for (int i = 0; i < GetCount(); ++i) GetEntity(i)->LoadedByConverter(AConverter);
}

void TkvDXFInsert::AssignAttrib(TkvDXFEntity* ATarget, const TkvDXFEntity* ASource)
{
  if (ATarget) ATarget->AssignEntity(ASource);
}

// Each copy has the class of its source and belongs to the local pointer until InsertEntity
// accepts it; a refused one is freed at the end of its turn. The flag set at the end makes the
// next Loaded call load the copies.
void TkvDXFInsert::CopyAttribs(const TkvDXFInsert* ASource)
{
  if (!ASource) return;
  const int count = ASource->GetCount();
  for (int i = 0; i < count; ++i) {
    const TkvDXFEntity* source = ASource->GetEntity(i);
    TObjectPtr<TkvDXFEntity> copy = CreateInstance<TkvDXFEntity>(source->ClassType());
    if (!copy) continue;
    AssignAttrib(copy.get(), source);
    if (InsertEntity(GetCount(), copy.get())) copy.release();
  }
  if (HasAttribs())
    FInternalFlags |= InternalFlagAttribsToLoad;
  else
    FInternalFlags &= static_cast<uint8_t>(~InternalFlagAttribsToLoad);
}

void TkvDXFInsert::AssignEntity(const TkvDXFEntity* ASource)
{
  // Assigning an insert to itself would otherwise free the attributes it is about to copy.
  if (ASource == this) return;
  TkvDXFCustomVertex::AssignEntity(ASource);
  const auto* source = CachedCast<const TkvDXFInsert>(ASource);
  if (!source) return;
  FSceneElement = source->FSceneElement;
  if (FAttribs) ClearListNotify(*FAttribs, true);
  CopyAttribs(source);
  AssignBlockRecord(source->GetBlockRecord());
  // The fields are written directly because SetAngle and SetScale would turn and stretch the
  // attributes just copied, which already lie where the source has them. FBox is not copied;
  // Loaded works it out.
  FAngle = source->FAngle;
  FExtrusion = source->FExtrusion;
  FMatrix = source->FMatrix;
  FOwnerInsert = source->FOwnerInsert;
  FScale = source->FScale;
}

void TkvDXFInsert::ReleaseReferences()
{
  TkvDXFCustomVertex::ReleaseReferences();
  AssignBlockRecord(nullptr);
  FOwnerInsert = nullptr;
}

void TkvDXFInsert::FreeOwnedParts()
{
  TkvDXFCustomVertex::FreeOwnedParts();
  FBlockItem.reset();
  // The notification is taken off before the list goes, so that its destruction does not call back
  // into this object.
  if (FAttribs) FAttribs->SetOnNotify({});
  FAttribs.reset();
}

// For a block that shows an external drawing, that drawing's own insertion base is added to the
// block's base point. Without a block the offset is the zero point.
void TkvDXFInsert::GetBlockOffset(TFPoint& AOffset) const
{
  const TkvDXFBlock* block = GetBlock();
  AOffset = block ? block->GetOffset() : TFPoint{};
  if (!block) return;
  const auto* xref = CachedCast<const IkvXrefDocument>(block->GetXref());
  if (const TkvDXFConverter* drawing = xref ? xref->GetXrefConverter() : nullptr)
    AOffset = SumFPoints(AOffset, drawing->HeadVarStruct().InsBase);
}

void TkvDXFInsert::ResetMatrix() { FMatrix = IdentityMatrix; }

// The offset is negated so that the block's base point lands on the insertion point: with an
// offset of (10, 0), the block's point (10, 0) appears exactly at GetPoint(). SetPoint, SetAngle
// and SetScale leave the matrix as it was, so this has to run after them.
void TkvDXFInsert::CalcMatrix()
{
  ResetMatrix();
  TFPoint offset;
  GetBlockOffset(offset);
  FMatrix = InsertMatrix(IdentityMatrix, NegatePoint(offset), FScale, FExtrusion, FAngle, GetPoint());
}

// An angle that ReduceAngle refuses changes nothing. Otherwise the attributes turn about the
// insertion point by the difference from the old angle: going from 30 to 75 turns them by 45, and
// their own text rotation grows by the same 45. FMatrix stays as it was until CalcMatrix.
void TkvDXFInsert::SetAngle(double AValue)
{
  double angle = AValue;
  if (!ReduceAngle(angle)) return;
  const double delta = angle - FAngle;
  FAngle = angle;
  const TFPoint center = GetPoint();
  for (int i = 0; i < GetCount(); ++i) {
    TkvDXFEntity* attribute = GetEntity(i);
    if (auto* vertex = CachedCast<TkvDXFCustomVertex>(attribute))
      vertex->SetPoint(RotateAbout(vertex->GetPoint(), center, delta));
    if (auto* text = CachedCast<IkvInsertAttribute>(attribute)) {
      if (text->HasPoint1()) text->SetPoint1(RotateAbout(text->GetPoint1(), center, delta));
      text->SetRotation(text->GetRotation() + delta);
    }
  }
}

void TkvDXFInsert::SetScale(const TFPoint& AValue)
{
  if (HasAttribs()) {
    // An axis whose old scale is 0 cannot give a ratio: the attributes keep their geometry along it.
    const auto ratio = [](double ANew, double AOld) { return AOld != 0 ? ANew / AOld : 1.0; };
    // The attributes already carry the old scale, so they are changed by new over old: going from
    // 2 to 6 multiplies by 3.
    const TFPoint r{ratio(AValue.X, FScale.X), ratio(AValue.Y, FScale.Y), ratio(AValue.Z, FScale.Z)};
    const TFPoint center = GetPoint();
    for (int i = GetCount() - 1; i >= 0; --i) {
      TkvDXFEntity* attribute = GetEntity(i);
      if (auto* text = CachedCast<IkvInsertAttribute>(attribute)) {
        const double height = text->GetHeight();
        const double newHeight = height * r.Y;
        text->SetHeight(newHeight);
        // The height follows the Y ratio and the width factor is relative to the height, so it
        // must change by X ratio over Y ratio. With ratios 3 and 2, a height of 5 becomes 10 and a
        // factor of 1 becomes 5 / 10 * 1 * 3 = 1.5, which makes the text three times as wide.
        const double a = newHeight != 0 ? height / newHeight : height;
        text->SetScale(a * text->GetScale() * r.X);
        if (text->HasPoint1()) text->SetPoint1(ScaleAbout(text->GetPoint1(), center, r));
      }
      if (auto* vertex = CachedCast<TkvDXFCustomVertex>(attribute))
        vertex->SetPoint(ScaleAbout(vertex->GetPoint(), center, r));
    }
  }
  FScale = AValue;
}

// The tag is compared exactly, letter case included, and the first match wins. APoint is left
// untouched when nothing is found.
TkvDXFEntity* TkvDXFInsert::Attrib(const UnicodeString& ATag, TFPoint& APoint) const
{
  for (int i = 0; i < GetCount(); ++i) {
    TkvDXFEntity* attribute = GetEntity(i);
    const auto* text = CachedCast<const IkvInsertAttribute>(attribute);
    if (text && text->GetTag() == ATag) {
      APoint = text->GetStartPoint();
      return attribute;
    }
  }
  return nullptr;
}

// Goes outwards through the enclosing inserts to the first layer other than "0": an insert on "0"
// inside one on "Walls" answers "Walls". If there is none, the answer is the layer of the last
// insert visited, which may be null. The links exist only while the inserts are being drawn.
TkvDXFLayer* TkvDXFInsert::RealLayer() const
{
  TkvDXFLayer* layer = nullptr;
  const TkvDXFInsert* insert = this;
  for (int i = 0; insert && i < MaxInsertChain; ++i) {
    layer = HostOrOwnLayer(insert->GetLayer());
    if (layer && !IsLayerZero(layer)) return layer;
    insert = insert->FOwnerInsert;
  }
  return layer;
}

TColor TkvDXFInsert::RealColor(TColor AColor) const
{
  const TkvDXFInsert* insert = this;
  for (int i = 0; AColor == clByLayerCode && insert && i < MaxInsertChain; ++i) {
    AColor = insert->GetColor();
    insert = insert->FOwnerInsert;
  }
  return AColor;
}

bool TkvDXFInsert::ExtractParamsFromMatrix2D(TFPoint& APosition, TFPoint& AScale, double& AAngle) const
{
  return DecomposeMatrix2D(FMatrix, APosition, AScale, AAngle);
}

TkvDXFBlock* TkvDXFInsert::FindBlock(const TkvDXFConverter* AConverter, const UnicodeString& AName)
{
  return AConverter ? AConverter->BlockByName(AName) : nullptr;
}

void TkvDXFInsert::SetIterateInsert(TkvCADIterate& AParams) const
{
  AParams.Insert = const_cast<TkvDXFInsert*>(this);
  AParams.Color = GetColor();
  AParams.XScale = 0;
  AParams.YScale = 0;
  const TkvDXFEntity* lineType = GetLineType();
  // Only a line type named BYBLOCK keeps the lines of the enclosing insert, so the caller must
  // have put those into AParams.LType before. A missing or unresolved line type counts as the
  // insert's own.
  if (!lineType || IsLinkObject(lineType) || !SameText(lineType->GetName(), u"BYBLOCK")) AParams.LType = GetLines();
}

int TkvDXFInsert::DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc)
{
  // For an insert drawn on its own this starts the visit budget; for one met inside another walk
  // it shares the budget already running. Nested inserts therefore cannot multiply the work
  // without limit.
  const TkvInsertWalkScope walk;
  return IterateInsert(AConverter, AProc, AFinishProc);
}

// With automatic insertion the block is entered without asking AProc. Otherwise the answer of
// AProc decides: 0 leaves the insert out altogether, AFinishProc included; 1 draws the block and
// the attributes; any other value draws the attributes without the block.
int TkvDXFInsert::IterateInsert(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc)
{
  TkvDXFBlock* block = GetBlock();
  int mode;
  if (AConverter && AConverter->GetAutoInsert() && block)
    mode = 1;
  else
    mode = AProc ? AProc(this) : 0;
  if (mode == 0) return 0;

  // FOwnerInsert holds the enclosing insert only while this insert is drawn: the link never outlives the
  // enclosing insert.
  struct TOwnerRestore {
    TkvDXFInsert*& Field;
    TkvDXFInsert* Saved;
    ~TOwnerRestore() { Field = Saved; }
  } ownerRestore{FOwnerInsert, FOwnerInsert};

  {
    // The inner braces end the life of this object before AFinishProc is called, so that callback
    // sees the parameters and the root transform of the surroundings again. FOwnerInsert is put
    // back later, when the method returns.
    TkvIterationRestore restore(AConverter);
    if (TkvDXFConverter* own = GetConverter()) {
      TFMatrix accumulated;
      TkvDXFConverter* root = AccumulatedTransform(own, accumulated);
      restore.SetRootTransform(root, MultiplyMatrix(FMatrix, accumulated));
    }
    // A copy, because the converter is pointed at other parameters below while the values of the
    // surroundings are still needed for the attributes.
    const TkvCADIterate saved = restore.Params() ? *restore.Params() : TopLevelIterateParams();
    FOwnerInsert = saved.Insert;

    // Declared outside the branch because the attribute definitions are drawn with it further
    // down, and the converter holds its address until then.
    TkvCADIterate inner;
    std::vector<TkvDXFEntity*> attdefs;
    if (mode == 1) {
      inner.DrawMatrix = saved.DrawMatrix;
      inner.Matrix = MultiplyMatrix(FMatrix, saved.Matrix);
      inner.Additional = IsMatrixNotAxisAligned(inner.Matrix, false) ? 1 : 0;
      // From this insert's block to world coordinates: through this insert's matrix into the enclosing block, then
      // from there to world coordinates.
      inner.ConvertMatrixCurrentIndertToWCS = MultiplyMatrix(FMatrix, saved.ConvertMatrixCurrentIndertToWCS);
      inner.LType = saved.LType;
      SetIterateInsert(inner);
      if (AConverter) AConverter->SetParams(&inner);
      // Ends the recursion of a block that contains itself through its inserts. The nesting is
      // tested before the visits are spent, so an insert refused for its depth costs nothing.
      // Either refusal skips only the block's content; the attributes are still drawn.
      const TInsertNestingGuard nesting;
      if (block && nesting.Entered() && TkvInsertWalkScope::Spend(InsertWalkVisits(block)))
        attdefs = block->IterateExceptAttdefs(AConverter, AProc, AFinishProc);
    }

    if (HasAttribs()) {
      // Attributes are stored in the coordinates of the surroundings, so they keep the outer
      // matrices. Using the inner ones would apply this insert's matrix to them a second time.
      TkvCADIterate outer = saved;
      SetIterateInsert(outer);
      if (AConverter) AConverter->SetParams(&outer);
      for (int i = 0; i < GetCount(); ++i) {
        TkvDXFEntity* attribute = GetEntity(i);
        const auto* text = CachedCast<const IkvInsertAttribute>(attribute);
        TkvDXFEntity* definition = nullptr;
        if (text) {
          const UnicodeString tag = text->GetTag();
          for (TkvDXFEntity* attdef : attdefs) {
            const auto* defText = CachedCast<const IkvInsertAttribute>(attdef);
            if (defText && defText->GetTag() == tag) {
              definition = attdef;
              break;
            }
          }
        }
        // An attribute with a matching definition is drawn even when it is flagged as not
        // appearing; the flag hides only those without one. The definition has to be marked here,
        // before the loop below draws the definitions. If the block was not walked, no definitions
        // are known and the flag decides for every attribute.
        if (definition) {
          if (!IsConstant(definition))
            if (auto* defText = CachedCast<IkvInsertAttribute>(definition)) defText->SetHasChanging(true);
          attribute->DoIterate(AConverter, AProc, AFinishProc);
        } else if (!IsNotAppearing(attribute)) {
          attribute->DoIterate(AConverter, AProc, AFinishProc);
        }
      }
    }
    // The block's attribute definitions draw through the insert whether or not it has attributes: constant ones
    // show their value, and the ones an attribute fills skip this drawing.
    if (!attdefs.empty()) {
      // Definitions lie in block coordinates, so the inner parameters are needed again after the
      // attributes were drawn with the outer ones.
      if (AConverter) AConverter->SetParams(&inner);
      for (TkvDXFEntity* attdef : attdefs) attdef->DoIterate(AConverter, AProc, AFinishProc);
    }
  }
  return AFinishProc ? AFinishProc(this) : mode;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvCADClipInsert.

KV_IMPLEMENT_CLASS(TkvCADClipInsert, TkvDXFInsert)

TkvCADClipInsert::TkvCADClipInsert() : FClipBox(BadRectSentinel) {}

void TkvCADClipInsert::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFInsert::AssignEntity(ASource);
  if (const auto* source = CachedCast<const TkvCADClipInsert>(ASource)) FClipBox = source->FClipBox;
}

// Cuts the box down to its overlap with the clip box; Top is the larger Y here, hence the minimum
// for it. A box from 0 to 10 with a clip from 4 to 20 gives 4 to 10. Where the two do not meet the
// result is inverted: 0 to 3 with a clip from 5 to 9 gives Left 5 and Right 3.
TFRect TkvCADClipInsert::GetBox() const
{
  TFRect box = TkvDXFInsert::GetBox();
  // Without a clip box (the empty sentinel, or any inverted box) the insert is not clipped.
  if (IsInvalidBox(FClipBox) || IsInvalidBox(box)) return box;
  box.Left = std::max(box.Left, FClipBox.Left);
  box.Right = std::min(box.Right, FClipBox.Right);
  box.Top = std::min(box.Top, FClipBox.Top);
  box.Bottom = std::max(box.Bottom, FClipBox.Bottom);
  return box;
}

void TkvCADClipInsert::SetPoint(const TFPoint& AValue)
{
  // Taken before the inherited call, which replaces the point the shift is measured from. The clip
  // box travels with the insert, but an invalid one means no clipping and is left as it is.
  const TFPoint delta = SubtractPoint(AValue, GetPoint());
  TkvDXFInsert::SetPoint(AValue);
  if (IsInvalidBox(FClipBox)) return;
  FClipBox.Left += delta.X;
  FClipBox.Right += delta.X;
  FClipBox.Top += delta.Y;
  FClipBox.Bottom += delta.Y;
  FClipBox.Z1 += delta.Z;
  FClipBox.Z2 += delta.Z;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvCADMInsert.

KV_IMPLEMENT_CLASS(TkvCADMInsert, TkvDXFInsert)

void TkvCADMInsert::SetNumCols(int AValue)
{
  // A count outside 1 to 65535 is ignored and the present one stays, so the value always fits the
  // 16-bit field and the array never has zero cells.
  if (AValue >= 1 && AValue <= 65535) FNumCols = static_cast<uint16_t>(AValue);
}

void TkvCADMInsert::SetNumRows(int AValue)
{
  if (AValue >= 1 && AValue <= 65535) FNumRows = static_cast<uint16_t>(AValue);
}

// For counts that come from a file: the setters refuse a count below 1, and the loop notes each
// such repair with the value read, for example "0 columns" replaced by "1".
void TkvCADMInsert::SetCountsAsRead(TkvDXFConverter& ADocument, int ACols, int ARows)
{
  SetNumCols(ACols);
  SetNumRows(ARows);
  for (const auto& [count, what] : {std::pair{ACols, u" columns"}, std::pair{ARows, u" rows"}})
    if (count < 1) ADocument.ReadRepairs().Note(rrInsertArray, this, IntToStr(count) + what, u"1");
}

void TkvCADMInsert::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFInsert::AssignEntity(ASource);
  const auto* source = CachedCast<const TkvCADMInsert>(ASource);
  if (!source) return;
  FNumCols = source->FNumCols;
  FNumRows = source->FNumRows;
  FColSpacing = source->FColSpacing;
  FRowSpacing = source->FRowSpacing;
}

TFRect TkvCADMInsert::GetBox() const
{
  TFRect box = TkvDXFInsert::GetBox();
  if (IsInvalidBox(box)) return box;
  const double dx = (FNumCols - 1) * FColSpacing;
  const double dy = (FNumRows - 1) * FRowSpacing;
  // Both shifted corners are measured from the single cell, while the first GrowBox call already
  // changes the box. With 3 columns 10 apart and a cell from 0 to 4, the corners fall at 20 and 24
  // and the box becomes 0 to 24; a spacing of -10 gives -20 to 4.
  const TFRect cell = box;
  GrowBox(box, {cell.Left + dx, cell.Top + dy, cell.Z1});
  GrowBox(box, {cell.Right + dx, cell.Bottom + dy, cell.Z2});
  return box;
}

// Draws the array by moving this one insert, with its attributes, from cell to cell. The restoring
// object puts the point and the matrix back on every way out, an exception included. The result is
// that of the last cell drawn.
int TkvCADMInsert::DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc)
{
  struct TRestore {
    TkvCADMInsert* Insert;
    TFPoint Point;
    ~TRestore()
    {
      Insert->SetPoint(Point);
      Insert->CalcMatrix();
    }
  } restore{this, GetPoint()};
  const TkvInsertWalkScope walk;
  const TFPoint origin = restore.Point;
  // An array whose cells together do not fit what the walk has left is met once, at its first cell, with the budget
  // spent: a drawing then shows it whole as its box, never a part of its cells.
  if (!TkvInsertWalkScope::Holds(int64_t(FNumRows) * FNumCols * InsertWalkVisits(GetBlock()))) {
    // Leaves the budget at 0, so the insert is still reported to AProc below, but its block is not
    // walked because the request for its visits is refused.
    TkvInsertWalkScope::Spend(std::numeric_limits<int64_t>::max());
    return IterateInsert(AConverter, AProc, AFinishProc);
  }
  int result = 0;
  // The check above counts only the block's direct children. Inserts nested in it spend visits of
  // their own, so the budget can still run out between two cells.
  for (int row = 0; row < FNumRows && !TkvInsertWalkScope::Exhausted(); ++row)
    for (int col = 0; col < FNumCols && !TkvInsertWalkScope::Exhausted(); ++col) {
      // Each position is worked out from the origin rather than from the previous cell, so
      // rounding does not add up along a row. The matrix must follow the point, since SetPoint
      // does not renew it.
      SetPoint({origin.X + col * FColSpacing, origin.Y + row * FRowSpacing, origin.Z});
      CalcMatrix();
      result = IterateInsert(AConverter, AProc, AFinishProc);
    }
  return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Routines.

TkvDXFConverter* AccumulatedTransform(TkvDXFConverter* AConverter, TFMatrix& AMatrix)
{
  if (!AConverter) {
    AMatrix = IdentityMatrix;
    return nullptr;
  }
  // Goes up through the owning converters to the outermost one and multiplies each transform in on
  // the way. A chain that leads back to the start ends there, and the depth limit stops any other
  // loop. The root is returned because IterateInsert sets its combined transform on it.
  AMatrix = AConverter->GetTransform3D();
  TkvDXFConverter* root = AConverter;
  // The same walk (and bound) as GetRootConverter.
  for (int depth = 0; root->GetOwnerConverter() && root->GetOwnerConverter() != AConverter && depth < 4096;
       ++depth) {
    root = root->GetOwnerConverter();
    AMatrix = MultiplyMatrix(root->GetTransform3D(), AMatrix);
  }
  return root;
}

// Tests the top bit of the 32-bit value: 0x80000000 and above count as negative.
bool IsNegativeColor(TColor AValue) { return static_cast<int32_t>(AValue) < 0; }

// A named layer of the entity itself wins. An entity on layer "0", or without a layer, takes the
// one found through the chain of inserts.
TkvDXFLayer* GetEntityRealLayer(const TkvDXFEntity* AEntity, const TkvDXFInsert* AInsert)
{
  TkvDXFLayer* layer = AEntity ? HostOrOwnLayer(AEntity->GetLayer()) : nullptr;
  if (!AInsert) return layer;
  if (layer && !IsLayerZero(layer)) return layer;
  return AInsert->RealLayer();
}

TColor GetEntityRealColor(const TkvDXFEntity* AEntity, const TkvDXFInsert* AInsert)
{
  if (!AEntity) return clIndex7Code;
  TColor color = AEntity->GetColor();
  TkvDXFLayer* layer;
  if (AInsert && IsByLayerOrBlock(color)) {
    layer = GetEntityRealLayer(AEntity, AInsert);
    if (!layer) return color;
    // The layer was already resolved through the inserts, so an entity on "0" inside an insert on
    // "Walls" gets the colour of "Walls" here and needs no walk below unless that colour is itself
    // a by-block code.
    if (color == clByLayerCode && !IsLayerZero(layer)) color = layer->GetColor();
    if (color == clByBlockCode || (color == clByLayerCode && IsLayerZero(layer))) {
      TkvDXFLayer* last = nullptr;
      const TkvDXFInsert* insert = AInsert;
      for (int i = 0; insert && i < MaxInsertChain; ++i, insert = insert->GetOwnerInsert()) {
        // By block takes the insert's colour, which may in turn be by layer and is then resolved
        // on the same insert: a by-block entity in a by-layer insert on a red layer "Walls"
        // becomes red. If the insert lies on "0", the search goes on with the enclosing insert.
        if (color == clByBlockCode) color = insert->GetColor();
        last = HostOrOwnLayer(insert->GetLayer());
        if (color == clByLayerCode && last && !IsLayerZero(last)) color = last->GetColor();
        if (!IsByLayerOrBlock(color)) break;
      }
      if (color == clByLayerCode && last) color = last->GetColor();
    }
  } else {
    // An entity without a layer draws in index 7 whatever its own colour.
    layer = EntityAs<TkvDXFLayer>(AEntity->GetLayer());
    if (!layer) return clIndex7Code;
  }
  if (color == clByLayerCode) color = layer->GetColor();
  // A code that nothing could resolve is drawn in index 7, for example by block on an entity
  // outside any insert.
  if (IsByLayerOrBlock(color)) color = clIndex7Code;
  return color;
}

// Resolves a line weight as the colour is resolved, with 0 for whatever stays undecided. A weight
// of 0 or more on the entity itself is final, and an entity that uses no line weight answers 0.
double GetEntityRealLineWeight(const TkvDXFEntity* AEntity, const TkvDXFInsert* AInsert)
{
  if (!AEntity || !AEntity->UsesLineWeight()) return 0;
  double weight = AEntity->GetLineWeight();
  if (weight >= 0) return weight;
  if (weight < LineWeightByBlock) weight = 0;
  const TkvDXFLayer* layer = EntityAs<TkvDXFLayer>(AEntity->GetLayer());
  if (!layer) return weight;
  // A negative value above the by-block code that is none of the known codes is treated as by
  // layer.
  if (weight < 0 && weight != LineWeightByBlock && weight != LineWeightDefault) weight = LineWeightByLayer;
  const bool namedLayer = !IsLayerZero(layer);
  if (weight == LineWeightByLayer && namedLayer) weight = layer->GetLineWeight();
  const bool unresolved = weight == LineWeightByLayer || weight == LineWeightByBlock;
  // The inserts are asked only when the entity leaves the choice to them: by block, or by layer on
  // layer "0". If a named layer itself answers by layer, its word stands and the walk is skipped.
  if (unresolved && AInsert && !(weight == LineWeightByLayer && namedLayer)) {
    const TkvDXFInsert* insert = AInsert;
    for (int i = 0; insert && i < MaxInsertChain; ++i, insert = insert->GetOwnerInsert()) {
      // By block takes the insert's weight, and if that says by layer, the same insert's named
      // layer answers next: a by-block line in a by-layer insert on a layer of weight 50 gets 50.
      if (weight == LineWeightByBlock) weight = insert->GetLineWeight();
      if (weight == LineWeightByLayer) {
        const TkvDXFLayer* insertLayer = EntityAs<TkvDXFLayer>(insert->GetLayer());
        if (insertLayer && !IsLayerZero(insertLayer)) weight = insertLayer->GetLineWeight();
      }
      if (weight != LineWeightByLayer && weight != LineWeightByBlock) break;
    }
  }
  // Reached with by layer when no insert offered a named layer; the entity's own layer, usually
  // "0", then decides. A code that is still left gives 0.
  if (weight == LineWeightByLayer) weight = layer->GetLineWeight();
  if (weight == LineWeightByLayer || weight == LineWeightByBlock || weight == LineWeightDefault) weight = 0;
  return weight;
}
