// The SVG entities: geometry, insert transforms, copies and extended data of groups, links, uses and shapes.
#include "formats/SVGEntities.h"

#include <algorithm>
#include <cmath>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvGeometry.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvModule.h"
#include "document/DXFConvPolylines.h"
#include "entities/DXFConvImages.h"
#include "formats/SVGPath.h"
#include "formats/SVGText.h"
#include "foundation/ExtData.h"
#include "platform/gfx/Bitmap.h"
#include "foundation/kvFunctionGeometry.h"

// Turns SVG elements into drawing entities and carries their data through copying and extended
// data. BuildGeometry of a shape fills the entity's own block with plain geometry, while a use
// resolves its Href to a target and puts a copy of it into its block. GetInsertTransform of the
// groups and uses then places and scales what the block holds. AssignEntity, WriteSVGData and
// ReadSVGDataItem run as chains through the class hierarchy: each override handles its own fields
// and leaves the rest to its base. Extended data keys have a meaning per class only, so 17 is a
// size in a rectangle and an end point in a line.
KV_IMPLEMENT_CLASS(TkvSVGEntity, TkvSVGContainer)

void TkvSVGEntity::ClearGeometry()
{
  // The block is scanned before anything is freed. Plain geometry and SVG containers owned by this
  // entity pass the test; the first other insert, or the entity itself, makes it switch to a fresh
  // block and leave the old one untouched.
  const TkvDXFBlock* block = GetBlock();
  for (int i = 0; block && i < block->GetCount(); ++i) {
    const auto* insert = dynamic_cast<const TkvDXFInsert*>(block->GetEntity(i));
    if (!insert) continue;
    const auto* copy = dynamic_cast<const TkvSVGContainer*>(insert);
    if (copy && copy != this && copy->Owner() == this) continue;
    // Not ours: freeing it could pull an insert from under a walk that passes through this block.
    auto* fresh = new TkvDXFBlock();
    fresh->SetFlags(1);
    SetBlock(fresh);
    if (TkvDXFConverter* doc = GetConverter()) NameOwnBlock(*doc);
    UnloadBlock();
    return;
  }
  ClearOwnBlock();
}
// The second argument has to name the real base class: FindEref asks InheritsFrom about a found
// entity, and SvgCopyInto creates copies from ClassType.
KV_IMPLEMENT_CLASS(TkvSVGGroup, TkvSVGContainer)
KV_IMPLEMENT_CLASS(TkvSVGGroupDim, TkvSVGGroup)
KV_IMPLEMENT_CLASS(TkvSVGLink, TkvSVGEntity)
KV_IMPLEMENT_CLASS(TkvSVGUse, TkvSVGLink)
KV_IMPLEMENT_CLASS(TkvSVGPoint, TkvSVGEntity)
KV_IMPLEMENT_CLASS(TkvSVGPoly, TkvSVGEntity)
KV_IMPLEMENT_CLASS(TkvSVGCircle, TkvSVGPoint)
KV_IMPLEMENT_CLASS(TkvSVGLine, TkvSVGPoint)
KV_IMPLEMENT_CLASS(TkvSVGRect, TkvSVGPoint)
KV_IMPLEMENT_CLASS(TkvSVGEllipse, TkvSVGCircle)
KV_IMPLEMENT_CLASS(TkvSVGImageEnt, TkvSVGRect)

namespace {

// Groups nest at most as deep as the XML parser lets elements nest; searches stop there too.
constexpr int kSvgMaxSearchDepth = 1100;

// This and the next two writers emit a pair: the key first, then one value. ReadSVGDataItem later
// picks the value out by that key.
void SvgWritePoint2D(TkvCADExtendedData& AData, int AKey, const TF2DPoint& APoint)
{
  SvgExtKey(AData, AKey);
  AData.AddPoint2D(1010, APoint, 1010);
}

void SvgWriteDouble(TkvCADExtendedData& AData, int AKey, double AValue)
{
  SvgExtKey(AData, AKey);
  AData.AddDouble(1040, AValue, 1040);
}

void SvgWriteByte(TkvCADExtendedData& AData, int AKey, uint8_t AValue)
{
  SvgExtKey(AData, AKey);
  AData.AddByte(1070, AValue, 1070);
}

// The scale that brings ADivisor to AValue, without sign: 200 over -50 gives 4. A divisor near 0,
// as from a box without width, gives 1, so that axis asks for no scaling instead of an infinite
// one.
double SvgRatio(double AValue, double ADivisor) { return std::fabs(ADivisor) < 1e-9 ? 1.0 : std::fabs(AValue / ADivisor); }

TFMatrix SvgTranslation(double AX, double AY) { return TranslationMatrixXYZ(AX, AY, 0); }

// A copy of ASource made a child of AOwner: same class, AOwner as parent, assigned (children too for groups), loaded.
TkvSVGContainer* SvgCopyInto(TkvSVGContainer& AOwner, const TkvSVGContainer& ASource)
{
  // Counts AOwner and its ancestors. With 512 of them the copy is still made, with 513 it is
  // refused; this ends the recursion that runs from here through TkvSVGGroup::AssignEntity and
  // back.
  int depth = 0;
  for (const TkvSVGContainer* c = &AOwner; c; c = c->Owner())
    if (++depth > TkvSVGUse::MaxChainDepth) return nullptr;
  // Until release the pointer owns the copy, so a refused AddEntity frees it on return. The copy
  // has its converter and its owner before AssignEntity runs, because a group copies its children
  // only with a converter, and the depth count above follows Owner().
  TObjectPtr<TkvSVGContainer> copy = CreateInstance<TkvSVGContainer>(ASource.ClassType());
  if (!copy) return nullptr;
  TkvDXFConverter* doc = AOwner.GetConverter();
  if (doc) copy->SetConverter(doc);
  // Through the container's own step: leaves (a use) refuse children from the file, not their copies.
  if (AOwner.TkvSVGContainer::AddEntity(copy.get()) < 0) return nullptr;
  TkvSVGContainer* result = copy.release();
  result->AssignEntity(&ASource);
  if (doc) doc->Loads(result);
  return result;
}

// The SVG object with the id in ABlock: a group or leaf of that id; other groups are searched inside, depth first.
TkvSVGContainer* SvgFindInBlock(const TkvDXFEntity* ABlock, const UnicodeString& AID, int ADepth)
{
  // A null block is an empty search, so callers can pass the result of a block lookup unchecked.
  if (!ABlock || ADepth > kSvgMaxSearchDepth) return nullptr;
  for (int i = 0; i < ABlock->GetCount(); ++i) {
    auto* c = dynamic_cast<TkvSVGContainer*>(ABlock->GetEntity(i));
    if (!c) continue;
    // The id is tested before descending, so a group wins over a child with the same id. Only
    // groups are entered: a use is not one, so the copies in its block, which may repeat the ids
    // of their originals, are never found.
    if (c->ID() == AID) return c;
    if (auto* group = dynamic_cast<TkvSVGGroup*>(c))
      if (TkvSVGContainer* found = SvgFindInBlock(group->GetBlock(), AID, ADepth + 1)) return found;
  }
  return nullptr;
}

}  // namespace

TkvSVGContainer* SvgFindEntity(const TkvDXFEntity* ABlock, const UnicodeString& AID)
{
  return SvgFindInBlock(ABlock, AID, 0);
}

// The bulge is the arc's height over half its chord. For a quarter circle of radius 10 the half
// chord is 7.071, the height 10 - 7.071 = 2.929 and the bulge 0.414, the tangent of a quarter of
// 90 degrees.
double SvgCornerBulge(double ARadius, double AHalfChord)
{
  const double r = std::fabs(ARadius);
  // Written as negated comparisons so that a NaN also ends in 0. The upper bound keeps the value
  // under the root positive.
  if (!(AHalfChord > 1e-6) || !(AHalfChord < r - 1e-6)) return 0;
  return (r - std::sqrt(r * r - AHalfChord * AHalfChord)) / AHalfChord;
}

// --- Groups -----------------------------------------------------------------------------------------------------------

void TkvSVGGroup::CreateClipPoints(bool APolyPoints)
{
  // The clearing comes first because it also zeroes the flag. One empty list is opened at once,
  // ready for AddClipPoint.
  ClearClipPoints();
  FClipPointsFlag = APolyPoints ? 1 : 0;
  FClipLists.emplace_back();
}

void TkvSVGGroup::AddClipPoint(const TF2DPoint& APoint)
{
  if (FClipLists.empty()) FClipLists.emplace_back();
  FClipLists.back().push_back(APoint);
}

// The clip box goes too, as it is derived from the lists; BuildGeometry computes it again.
void TkvSVGGroup::ClearClipPoints()
{
  FClipLists.clear();
  FClipPointsFlag = 0;
  FClipBox.reset();
}

void TkvSVGGroup::SetClipLists(const std::vector<TClipList>& ALists)
{
  ClearClipPoints();
  FClipLists = ALists;
  // Lists given this way are always marked as several, even when there is just one, so
  // WriteSVGData stores all of them.
  FClipPointsFlag = 1;
}

void TkvSVGGroup::SetViewBox(const std::optional<TkvViewBox>& AValue)
{
  // The negated comparisons also turn away a NaN width or height.
  if (!AValue || !(AValue->Width > 0) || !(AValue->Height > 0))
    FViewBox.reset();
  else
    FViewBox = AValue;
}

// A group does not build its children here; it refreshes its own visibility and the box around all
// its clip points.
void TkvSVGGroup::BuildGeometry()
{
  UnloadBlock();
  SetVisibility(IsShown() && !FHidden);
  FClipBox.reset();
  TFRect box = BadRectSentinel;
  bool any = false;
  for (const TClipList& list : FClipLists)
    for (const TF2DPoint& p : list) {
      // The first point seeds the box, so the sentinel's values never enter the minimum and
      // maximum. Top is the larger Y: the points (2, 5) and (8, 1) give Left 2, Right 8, Top 5 and
      // Bottom 1.
      if (!any) box = TFRect{p.X, p.Y, 0, p.X, p.Y, 0};
      any = true;
      box.Left = std::min(box.Left, p.X);
      box.Right = std::max(box.Right, p.X);
      box.Top = std::max(box.Top, p.Y);
      box.Bottom = std::min(box.Bottom, p.Y);
    }
  if (any && !IsInvalidBox(box)) FClipBox = box;
}

TFMatrix TkvSVGGroup::GetInsertTransform() const
{
  TFMatrix m = TransformMatrix();
  // Brings the view box's corner to the origin: a view box starting at (10, 20) adds a translation
  // by (-10, -20). GetBox relies on this shift when it reports a view box as starting at 0.
  if (GetBlock() && FViewBox) m = MultiplyMatrix2D(m, SvgTranslation(-FViewBox->X, -FViewBox->Y));
  return m;
}

// The view box decides over the clip box, and the clip box over the contents. Only the clip box,
// which is kept in the group's own coordinates, is taken through FMatrix here.
TFRect TkvSVGGroup::GetBox() const
{
  if (FViewBox) return TFRect{0, FViewBox->Height, 0, FViewBox->Width, 0, 0};
  if (FClipBox) return TransformBoxCopy(*FClipBox, FMatrix);
  return TkvSVGContainer::GetBox();
}

void TkvSVGGroup::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvSVGContainer::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvSVGGroup*>(ASource);
  // Stops an assignment to itself before ClearOwnBlock would empty the block that is about to be
  // copied.
  if (!source || source == this) return;
  TkvDXFConverter* doc = GetConverter();
  // Children are copied only when the group has a converter; without one just the fields below are
  // taken. The old contents go first so that a repeated assignment does not pile up copies.
  // Children that are not SVG containers are skipped, and one that SvgCopyInto refuses is left out
  // while its siblings are still copied.
  if (doc) {
    ClearOwnBlock();
    if (const TkvDXFBlock* block = source->GetBlock())
      for (int i = 0; i < block->GetCount(); ++i)
        if (auto* child = dynamic_cast<const TkvSVGContainer*>(block->GetEntity(i))) SvgCopyInto(*this, *child);
    UnloadBlock();
    doc->Loads(GetBlock());
  }
  // FClipBox is not taken over, since BuildGeometry derives it from the copied lists.
  FViewBox = source->FViewBox;
  FClipLists = source->FClipLists;
  FClipPointsFlag = static_cast<uint8_t>(source->FClipPointsFlag & ~2);
}

void TkvSVGGroup::WriteSVGData(TkvCADExtendedData& AData) const
{
  TkvSVGContainer::WriteSVGData(AData);
  if (FViewBox) {
    SvgWriteByte(AData, 72, FViewBox->Mode);
    SvgWritePoint2D(AData, 18, FViewBox->Point());
    SvgWritePoint2D(AData, 19, FViewBox->Size());
  }
  // The flag has to precede the lists, because the reader looks at it on each 444 to decide
  // whether a new list starts. Two lists of 3 and 4 points are written as 73 with 1, 448 with 2,
  // 444 with 3, three points under 14, 444 with 4 and four points under 14.
  SvgWriteByte(AData, 73, static_cast<uint8_t>(FClipPointsFlag & ~2));
  auto writeList = [&](const TClipList& AList) {
    SvgExtKey(AData, 444);
    AData.AddInt(1071, static_cast<int32_t>(AList.size()), 1071);
    for (const TF2DPoint& p : AList) {
      SvgExtKey(AData, 14);
      AData.AddPoint(1010, TFPoint{p.X, p.Y, 0}, 1010);
    }
  };
  if (ClipPolyPoints()) {
    SvgExtKey(AData, 448);
    AData.AddInt(1071, static_cast<int32_t>(FClipLists.size()), 1071);
    for (const TClipList& list : FClipLists) writeList(list);
  } else {
    // One list is written even when there is none, as a count of 0. Reading that back gives a
    // single empty list, which yields no clip box.
    writeList(FClipLists.empty() ? TClipList{} : FClipLists.front());
  }
}

void TkvSVGGroup::ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex)
{
  // Keys 72, 18 and 19 each set part of the view box. Whichever comes first creates it, so their
  // order does not matter.
  auto box = [&]() -> TkvViewBox& {
    if (!FViewBox) FViewBox = TkvViewBox{5, 0, 0, 0, 0};
    return *FViewBox;
  };
  switch (AKey) {
    case 14: {
      const TFPoint p = SvgExtPoint(AData, AIndex);
      AddClipPoint(TF2DPoint{p.X, p.Y});
      break;
    }
    case 444:
      // A new list for each count (point lists), else the one list; capacities from the file are not trusted.
      if (ClipPolyPoints() || FClipLists.empty()) FClipLists.emplace_back();
      break;
    case 18: {
      const TF2DPoint p = SvgExtPoint2D(AData, AIndex);
      box().X = p.X;
      box().Y = p.Y;
      break;
    }
    case 19: {
      const TF2DPoint p = SvgExtPoint2D(AData, AIndex);
      box().Width = p.X;
      box().Height = p.Y;
      break;
    }
    case 72: box().Mode = static_cast<uint8_t>(SvgExtInt(AData, AIndex)); break;
    // Only bit 0 is kept, the one ClipPolyPoints tests.
    case 73: FClipPointsFlag = static_cast<uint8_t>(SvgExtInt(AData, AIndex) & 1); break;
    default: TkvSVGContainer::ReadSVGDataItem(AKey, AData, AIndex); break;
  }
}

// --- Group-dims ---------------------------------------------------------------------------------------------------------

void TkvSVGGroupDim::SetPoint1(const TF2DPoint& AValue)
{
  // Dropping a zero point loses nothing, as Point1() answers (0, 0) without it, and WriteSVGData
  // then leaves out key 16.
  if (AValue.X == 0 && AValue.Y == 0)
    FPoint1.reset();
  else
    FPoint1 = AValue;
}

void TkvSVGGroupDim::SetSize(const TF2DPoint& AValue)
{
  // Only a size with both axes 0 counts as absent. A size such as (100, 0) stays and scales by its
  // one given axis, so a stored size has at least one axis that is not 0.
  if (AValue.X == 0 && AValue.Y == 0)
    FSize.reset();
  else
    FSize = AValue;
}

TFMatrix TkvSVGGroupDim::GetInsertTransform() const
{
  const TkvDXFBlock* block = GetBlock();
  const TFRect box = block ? block->GetBox() : BadRectSentinel;
  // With no block or no valid box the fit stays the identity, and then Point1 is not applied
  // either.
  TFMatrix fit = IdentityMatrix;
  if (!IsInvalidBox(box)) {
    double s = 1;
    if (FSize) {
      // The view box, when there is one, is the extent to be fitted; otherwise it is the box of
      // the contents. With a 200 by 100 view box and a size of (100, 100) the ratios are 0.5 and
      // 1, and the smaller one, 0.5, scales both axes so that everything fits in. An axis given as
      // 0 must stay out of the minimum, since its ratio of 0 would collapse the drawing.
      const double w = ViewBox() ? ViewBox()->Width : box.Right - box.Left;
      const double h = ViewBox() ? ViewBox()->Height : box.Top - box.Bottom;
      const double rx = SvgRatio(FSize->X, w), ry = SvgRatio(FSize->Y, h);
      // A size given on one axis only scales both axes by that axis.
      if (FSize->X == 0)
        s = ry;
      else if (FSize->Y == 0)
        s = rx;
      else
        s = std::min(rx, ry);
    }
    const TF2DPoint p = Point1();
    fit = MultiplyMatrix2D(SvgTranslation(p.X, p.Y), ScaleMatrix(s, s, 1));
  }
  return MultiplyMatrix2D(TkvSVGGroup::GetInsertTransform(), fit);
}

void TkvSVGGroupDim::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvSVGGroup::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvSVGGroupDim*>(ASource); source && source != this) {
    FPoint1 = source->FPoint1;
    FSize = source->FSize;
  }
}

void TkvSVGGroupDim::WriteSVGData(TkvCADExtendedData& AData) const
{
  TkvSVGGroup::WriteSVGData(AData);
  if (FPoint1) SvgWritePoint2D(AData, 16, *FPoint1);
  if (FSize) SvgWritePoint2D(AData, 17, *FSize);
}

void TkvSVGGroupDim::ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex)
{
  if (AKey == 16)
    SetPoint1(SvgExtPoint2D(AData, AIndex));
  else if (AKey == 17)
    SetSize(SvgExtPoint2D(AData, AIndex));
  else
    TkvSVGGroup::ReadSVGDataItem(AKey, AData, AIndex);
}

// --- Links and uses -----------------------------------------------------------------------------------------------------

void TkvSVGLink::SetHref(const UnicodeString& AValue)
{
  FHref = AValue;
  // The target found for the old reference no longer applies; the next BuildGeometry looks it up
  // again.
  FEref = nullptr;
}

// On failure FEref keeps its value. FHref is compared with the ids as it stands, so a leading "#"
// would have to be part of the id. An empty reference is refused at once, as it would match the
// first entity without an id.
bool TkvSVGLink::FindEref(TkvDXFConverter* AConverter)
{
  if (!AConverter || FHref.empty()) return false;
  const TClass target = GetTargetClass();
  auto accept = [&](TkvSVGContainer* AFound) {
    // Each block offers only its first entity with that id. If that is this link itself or of the
    // wrong class, the search goes on with the next block, not further inside the same one.
    if (AFound && AFound != this && AFound->ClassType()->InheritsFrom(target)) {
      FEref = AFound;
      return true;
    }
    return false;
  };
  if (accept(SvgFindEntity(AConverter->BlockByName(u"*DEFS"), FHref))) return true;
  for (int i = 0; i < AConverter->LayoutsCount(); ++i)
    if (TkvDXFLayout* layout = AConverter->GetLayout(i))
      if (accept(SvgFindEntity(layout->GetPaperSpaceBlockIfAny(), FHref))) return true;
  return false;
}

// Only resolves the target and adds no geometry. A target already set, by SetEref or an earlier
// build, is kept without a search.
void TkvSVGLink::BuildGeometry()
{
  if (!FEref) FindEref(GetConverter());
}

void TkvSVGLink::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvSVGEntity::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvSVGLink*>(ASource);
  if (!source || source == this) return;
  // Drops what the block held before, as it belonged to the old target.
  ClearOwnBlock();
  FHref = source->FHref;
  // The copy shares the source's target, which saves a search and lets TkvSVGUse::BuildGeometry
  // recognise repeated targets by pointer. Without a converter only the reference is taken, to be
  // resolved once a build has one.
  FEref = GetConverter() ? source->FEref : nullptr;
}

void TkvSVGLink::WriteSVGData(TkvCADExtendedData& AData) const
{
  TkvSVGEntity::WriteSVGData(AData);
  SvgExtKey(AData, 473);
  AData.AddString(1000, FHref, 1000);
}

void TkvSVGLink::ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex)
{
  if (AKey == 473)
    SetHref(AData.GetDataString(AIndex));
  else
    TkvSVGEntity::ReadSVGDataItem(AKey, AData, AIndex);
}

void TkvSVGUse::BuildGeometry()
{
  // Must run first, since it sets the Eref() that everything below depends on.
  TkvSVGLink::BuildGeometry();
  TkvSVGContainer* target = Eref();
  if (!target) return;
  // A use inside its own target, or below a use of the same target, would copy itself without end: it draws
  // nothing. So does a chain of uses deeper than MaxCopyDepth.
  int uses = 0;
  // Walks from this use up to the root. Suppose g1 holds a use of g2, g2 holds a use of g1, and a
  // use W of g1 stands outside. W copies g1, whose use copies g2, and the copied use of g1 inside
  // it meets W, which has the same target, and stops there.
  for (const TkvSVGContainer* c = this; c; c = c->Owner()) {
    if (c == target) return;
    if (const auto* use = dynamic_cast<const TkvSVGUse*>(c)) {
      if (c != this && use->Eref() == target) return;
      // This use is counted as well: a chain of 64 uses still draws, the 65th does not.
      if (++uses > MaxCopyDepth) return;
    }
  }
  TkvSVGContainer* copy = SvgCopyInto(*this, *target);
  if (copy) {
    // The copy is shown even if its target is not, as with a hidden symbol that appears only
    // through its uses.
    copy->SetVisibility(true);
    UnloadBlock();
  }
}

// A use's size matters only when its target is a group with a view box or a group-dim sized on
// both axes, and when a copy stands in the block. In other cases, such as a use of a plain circle,
// the scale stays 1 and only Point1 places the copy.
TFMatrix TkvSVGUse::GetInsertTransform() const
{
  TFPoint scale{1, 1, 1};
  const TkvSVGContainer* target = Eref();
  const TkvDXFBlock* block = GetBlock();
  if (target && block && block->GetCount() > 0 && FSize.X * FSize.Y > 0) {
    bool fit = false;
    if (const auto* group = dynamic_cast<const TkvSVGGroup*>(target); group && group->ViewBox()) fit = true;
    if (const auto* dim = dynamic_cast<const TkvSVGGroupDim*>(target); dim && dim->Size().X * dim->Size().Y > 0)
      fit = true;
    const TFRect box = block->GetBox();
    if (fit && !IsInvalidBox(box)) {
      // The smaller ratio serves both axes, so proportions are kept: a size of (50, 50) over a box
      // of 100 by 200 gives 0.5 and 0.25, and the scale is 0.25.
      const double s = std::min(SvgRatio(FSize.X, box.Right - box.Left), SvgRatio(FSize.Y, box.Top - box.Bottom));
      scale = TFPoint{s, s, 1};
    }
  }
  const TFMatrix place = MultiplyMatrix2D(SvgTranslation(FPoint1.X, FPoint1.Y), ScaleMatrix(scale.X, scale.Y, 1));
  return MultiplyMatrix2D(TransformMatrix(), place);
}

void TkvSVGUse::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvSVGLink::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvSVGUse*>(ASource); source && source != this) {
    FPoint1 = source->FPoint1;
    FSize = source->FSize;
  }
}

void TkvSVGUse::WriteSVGData(TkvCADExtendedData& AData) const
{
  TkvSVGLink::WriteSVGData(AData);
  SvgWritePoint2D(AData, 16, FPoint1);
  SvgWritePoint2D(AData, 17, FSize);
}

void TkvSVGUse::ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex)
{
  if (AKey == 16)
    FPoint1 = SvgExtPoint2D(AData, AIndex);
  else if (AKey == 17)
    FSize = SvgExtPoint2D(AData, AIndex);
  else
    TkvSVGLink::ReadSVGDataItem(AKey, AData, AIndex);
}

// --- Shapes -------------------------------------------------------------------------------------------------------------

namespace {

// The caller owns the polyline until it hands it to the block, so a builder that returns early
// frees it. A null converter is allowed and only skips DoCreate.
TObjectPtr<TkvDXFLWPolyline> SvgNewPolyline(TkvDXFConverter* AConverter, bool AClosed)
{
  TObjectPtr<TkvDXFLWPolyline> poly(new TkvDXFLWPolyline());
  if (AConverter) AConverter->DoCreate(poly.get());
  poly->SetClosed(AClosed);
  return poly;
}

// Moves ownership to a pointer of the base type, the one the block-adding calls are given; the
// typed pointer is empty afterwards.
template <class T>
TObjectPtr<TkvDXFEntity> SvgAsEntity(TObjectPtr<T> AEntity)
{
  return TObjectPtr<TkvDXFEntity>(AEntity.release());
}

}  // namespace

// The other shapes follow this pattern: create the entity, let the converter prepare it, set its
// coordinates, then give it away. It must not be touched through the local pointer after the move.
void TkvSVGPoint::BuildGeometry()
{
  TObjectPtr<TkvDXFPoint> point(new TkvDXFPoint());
  if (TkvDXFConverter* doc = GetConverter()) doc->DoCreate(point.get());
  point->SetPoint(TFPoint{FPoint1.X, FPoint1.Y, 0});
  AddStrokedEntity(SvgAsEntity(std::move(point)));
}

void TkvSVGPoint::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvSVGEntity::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvSVGPoint*>(ASource); source && source != this)
    FPoint1 = source->FPoint1;
}

void TkvSVGPoint::WriteSVGData(TkvCADExtendedData& AData) const
{
  TkvSVGEntity::WriteSVGData(AData);
  SvgWritePoint2D(AData, 16, FPoint1);
}

void TkvSVGPoint::ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex)
{
  if (AKey == 16)
    FPoint1 = SvgExtPoint2D(AData, AIndex);
  else
    TkvSVGEntity::ReadSVGDataItem(AKey, AData, AIndex);
}

void TkvSVGPoly::BuildGeometry()
{
  // Without points nothing is added, so the block gets no polyline without vertices.
  if (FPoints.empty()) return;
  TObjectPtr<TkvDXFLWPolyline> poly = SvgNewPolyline(GetConverter(), Closed());
  for (const TF2DPoint& p : FPoints) AddPolylineVertex(*poly, TFPoint{p.X, p.Y, 0}, 0);
  AddStrokedEntity(SvgAsEntity(std::move(poly)));
}

void TkvSVGPoly::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvSVGEntity::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvSVGPoly*>(ASource); source && source != this) {
    FSVGFlags = source->FSVGFlags;
    FPoints = source->FPoints;
  }
}

void TkvSVGPoly::WriteSVGData(TkvCADExtendedData& AData) const
{
  TkvSVGEntity::WriteSVGData(AData);
  SvgWriteByte(AData, 73, FSVGFlags);
  SvgExtKey(AData, 444);
  AData.AddInt(1071, static_cast<int32_t>(FPoints.size()), 1071);
  for (const TF2DPoint& p : FPoints) SvgWritePoint2D(AData, 16, p);
}

// Points are appended one by one and FPoints is not cleared first. The count under 444 is consumed
// without use, so that it does not reach the base class.
void TkvSVGPoly::ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex)
{
  if (AKey == 16)
    FPoints.push_back(SvgExtPoint2D(AData, AIndex));
  else if (AKey == 73)
    FSVGFlags = static_cast<uint8_t>(SvgExtInt(AData, AIndex));
  else if (AKey != 444)
    TkvSVGEntity::ReadSVGDataItem(AKey, AData, AIndex);
}

void TkvSVGCircle::BuildGeometry()
{
  TObjectPtr<TkvDXFCircle> circle(new TkvDXFCircle());
  if (TkvDXFConverter* doc = GetConverter()) doc->DoCreate(circle.get());
  const TF2DPoint c = Point1();
  circle->SetPoint(TFPoint{c.X, c.Y, 0});
  circle->SetRadius(Radius());
  AddStrokedEntity(SvgAsEntity(std::move(circle)));
}

void TkvSVGCircle::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvSVGPoint::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvSVGCircle*>(ASource); source && source != this)
    FRadius = source->FRadius;
}

void TkvSVGCircle::WriteSVGData(TkvCADExtendedData& AData) const
{
  TkvSVGPoint::WriteSVGData(AData);
  SvgWriteDouble(AData, 130, FRadius);
}

// Also serves TkvSVGEllipse, which keeps its RX in FRadius: key 130 is the radius of a circle and
// the RX of an ellipse, and the ellipse adds only 131 for RY.
void TkvSVGCircle::ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex)
{
  if (AKey == 130)
    FRadius = SvgExtFloat(AData, AIndex);
  else
    TkvSVGPoint::ReadSVGDataItem(AKey, AData, AIndex);
}

void TkvSVGEllipse::BuildGeometry()
{
  const TF2DPoint c = Point1();
  const TFPoint centre{c.X, c.Y, 0};
  // The ellipse is given by its centre and the ends of its two half axes: centre (10, 20) with RX
  // 5 and RY 3 gives (15, 20) and (10, 23). A null result leaves the block empty.
  TObjectPtr<TkvDXFEllipse> ellipse =
      EllipseByPoints(centre, TFPoint{c.X + RX(), c.Y, 0}, TFPoint{c.X, c.Y + RY(), 0}, nullptr, nullptr);
  if (!ellipse) return;
  if (TkvDXFConverter* doc = GetConverter()) doc->DoCreate(ellipse.get());
  AddStrokedEntity(SvgAsEntity(std::move(ellipse)));
}

void TkvSVGEllipse::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvSVGCircle::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvSVGEllipse*>(ASource); source && source != this) FRY = source->FRY;
}

void TkvSVGEllipse::WriteSVGData(TkvCADExtendedData& AData) const
{
  TkvSVGCircle::WriteSVGData(AData);
  SvgWriteDouble(AData, 131, FRY);
}

void TkvSVGEllipse::ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex)
{
  if (AKey == 131)
    FRY = SvgExtFloat(AData, AIndex);
  else
    TkvSVGCircle::ReadSVGDataItem(AKey, AData, AIndex);
}

// Does not go through AddStrokedEntity as the other shapes do, because a line without a stroke may
// still be drawn in its fill colour.
void TkvSVGLine::BuildGeometry()
{
  TkvDXFConverter* doc = GetConverter();
  TObjectPtr<TkvDXFLWPolyline> poly = SvgNewPolyline(doc, false);
  const TF2DPoint a = Point1();
  AddPolylineVertex(*poly, TFPoint{a.X, a.Y, 0}, 0);
  AddPolylineVertex(*poly, TFPoint{FPoint2.X, FPoint2.Y, 0}, 0);
  // Comes before the fill branch, so that the colour, weight and visibility set there are the ones
  // that stand.
  ApplyStroke(*poly);
  if (StrokeColor() == kvSvgColorNone) {
    // Without a stroke a plain fill colour draws the line, one unit wide; a line never gets a fill.
    const TkvFillColor fill = FillColor();
    // Neither a stroke nor a plain fill colour: the polyline is freed on return and the line draws
    // nothing.
    if (fill.IsStyle || !SvgIsPlainColor(fill.Color)) return;
    poly->SetColorCAD(SvgColorToColorCAD(fill.Color));
    poly->SetLineWeight(1);
    poly->SetVisibility(IsShown() && Opacity() > 0);
  }
  if (doc) doc->Loads(poly.get());
  AddToBlock(SvgAsEntity(std::move(poly)));
}

void TkvSVGLine::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvSVGPoint::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvSVGLine*>(ASource); source && source != this)
    FPoint2 = source->FPoint2;
}

void TkvSVGLine::WriteSVGData(TkvCADExtendedData& AData) const
{
  TkvSVGPoint::WriteSVGData(AData);
  SvgWritePoint2D(AData, 17, FPoint2);
}

void TkvSVGLine::ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex)
{
  if (AKey == 17)
    FPoint2 = SvgExtPoint2D(AData, AIndex);
  else
    TkvSVGPoint::ReadSVGDataItem(AKey, AData, AIndex);
}

// A radius of 0 means absent, and BuildGeometry then uses the other radius in its place. SetRY
// works alike.
void TkvSVGRect::SetRX(double AValue)
{
  if (AValue == 0)
    FRX.reset();
  else
    FRX = AValue;
}

void TkvSVGRect::SetRY(double AValue)
{
  if (AValue == 0)
    FRY.reset();
  else
    FRY = AValue;
}

void TkvSVGRect::BuildGeometry()
{
  const TF2DPoint p = Point1();
  const double x0 = p.X, y0 = p.Y, x1 = p.X + FSize.X, y1 = p.Y + FSize.Y;
  TObjectPtr<TkvDXFLWPolyline> poly = SvgNewPolyline(GetConverter(), true);
  auto vertex = [&](double AX, double AY, double ABulge) { AddPolylineVertex(*poly, TFPoint{AX, AY, 0}, ABulge); };
  if (!FRX && !FRY) {
    vertex(x0, y0, 0);
    vertex(x0, y1, 0);
    vertex(x1, y1, 0);
    vertex(x1, y0, 0);
  } else {
    // A single radius serves for both: with only RY at 4, rx and ry are both 4.
    const double rx = FRX.value_or(FRY.value_or(0)), ry = FRY.value_or(rx);
    // Two points per corner, where the straight edges end. With Y upward and a positive size they
    // run counterclockwise, which makes the positive bulges curve outward; reversing the order
    // would turn the corners inward.
    const TF2DPoint v[8] = {{x0 + rx, y0}, {x1 - rx, y0}, {x1, y0 + ry}, {x1, y1 - ry},
                            {x1 - rx, y1}, {x0 + rx, y1}, {x0, y1 - ry}, {x0, y0 + ry}};
    for (int i = 0; i < 8; ++i) {
      double bulge = 0;
      // Odd points start a corner, even ones a straight edge; the modulo closes the last corner,
      // from point 7 to point 0. For a 100 by 50 rectangle at the origin with radii of 10, point 1
      // is (90, 0) and point 2 is (100, 10), so the half chord is 7.071 and the bulge 0.414. With
      // unequal radii the corner is still a circular arc, of radius rx: 10 and 4 give a half chord
      // of 5.385 and a bulge of 0.292.
      if (i % 2 == 1) {
        const TF2DPoint& a = v[i];
        const TF2DPoint& b = v[(i + 1) % 8];
        bulge = SvgCornerBulge(rx, std::hypot(b.X - a.X, b.Y - a.Y) / 2);
      }
      vertex(v[i].X, v[i].Y, bulge);
    }
  }
  AddStrokedEntity(SvgAsEntity(std::move(poly)));
}

void TkvSVGRect::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvSVGPoint::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvSVGRect*>(ASource); source && source != this) {
    FSize = source->FSize;
    FRX = source->FRX;
    FRY = source->FRY;
  }
}

void TkvSVGRect::WriteSVGData(TkvCADExtendedData& AData) const
{
  TkvSVGPoint::WriteSVGData(AData);
  SvgWritePoint2D(AData, 17, FSize);
  // A missing radius is left out, not written as 0, so it is still missing after reading.
  if (FRX) SvgWriteDouble(AData, 130, *FRX);
  if (FRY) SvgWriteDouble(AData, 131, *FRY);
}

void TkvSVGRect::ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex)
{
  if (AKey == 17)
    FSize = SvgExtPoint2D(AData, AIndex);
  else if (AKey == 130)
    SetRX(SvgExtFloat(AData, AIndex));
  else if (AKey == 131)
    SetRY(SvgExtFloat(AData, AIndex));
  else
    TkvSVGPoint::ReadSVGDataItem(AKey, AData, AIndex);
}

// --- Images --------------------------------------------------------------------------------------------------------------

TkvSVGImageEnt::TkvSVGImageEnt() { Properties().SetStrokeColor(0); }

void TkvSVGImageEnt::SetImage(const gfx::Graphic* AGraphic)
{
  if (AGraphic)
    FPicture = AGraphic->clone();
  else
    FPicture.reset();
}

void TkvSVGImageEnt::ConvertToBitmap()
{
  // Nothing to do without a picture or when it already is a bitmap.
  if (!FPicture || dynamic_cast<const gfx::Bitmap*>(FPicture.get())) return;
  try {
    // The conversion goes into a separate bitmap, which replaces the picture only once it has
    // succeeded. If it fails or throws, the method returns before the loop below, so images
    // already in the block are not updated; the next BuildGeometry draws the plain rectangle.
    auto bitmap = std::make_unique<gfx::Bitmap>(1, 1);
    if (!FPicture->assignTo(*bitmap)) {
      FPicture.reset();
      return;
    }
    FPicture = std::move(bitmap);
  } catch (const std::exception&) {
    FPicture.reset();
    return;
  }
  if (const TkvDXFBlock* block = GetBlock())
    for (int i = 0; i < block->GetCount(); ++i)
      if (auto* image = dynamic_cast<TkvDXFImageEnt*>(block->GetEntity(i))) image->SetImage(FPicture.get());
}

void TkvSVGImageEnt::BuildGeometry()
{
  const int pw = FPicture ? FPicture->width() : 0, ph = FPicture ? FPicture->height() : 0;
  // Besides a missing picture this catches one without width or height, which would make the
  // divisions below fail.
  if (pw <= 0 || ph <= 0) {
    TkvSVGRect::BuildGeometry();
    return;
  }
  TkvDXFConverter* doc = GetConverter();
  TObjectPtr<TkvDXFImageEnt> image(new TkvDXFImageEnt());
  if (doc) doc->DoCreate(image.get());
  image->SetImage(FPicture.get());
  const TF2DPoint p = Point1(), size = Size();
  // The lower left corner of the picture; U and V span one pixel.
  image->SetPoint(TFPoint{p.X, p.Y + size.Y, 0});
  // With a 200 by 100 picture in a 50 by 50 rectangle at (10, 20), the corner is (10, 70), U is
  // (0.25, 0) and V is (0, -0.5). 200 steps of U cover the width of 50, and 100 steps of V lead
  // from Y 70 back to 20. V is negative because Y grows downward in SVG.
  image->SetUVector(TFPoint{size.X / pw, 0, 0});
  image->SetVVector(TFPoint{0, -size.Y / ph, 0});
  image->SetSize(TFPoint{static_cast<double>(pw), static_cast<double>(ph), 0});
  ApplyStroke(*image);
  if (doc) doc->Loads(image.get());
  AddToBlock(SvgAsEntity(std::move(image)));
}

void TkvSVGImageEnt::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvSVGRect::AssignEntity(ASource);
  // SetImage clones the picture, so the copy and its source can each convert or drop theirs
  // independently.
  if (const auto* source = dynamic_cast<const TkvSVGImageEnt*>(ASource); source && source != this)
    SetImage(source->Img());
}

// --- Registration -------------------------------------------------------------------------------------------------------

void RegisterSVGEntityCreators()
{
  // For the classes declared in this module's header the kind is the one their GetSVGType returns.
  // A new entity class needs an entry here besides its KV_IMPLEMENT_CLASS line.
  const std::pair<TsvgEntity, TClass> classes[] = {
      {svgContainer, TkvSVGContainer::StaticClass()}, {svgGroup, TkvSVGGroup::StaticClass()},
      {svgGroupDim, TkvSVGGroupDim::StaticClass()},   {svgEntity, TkvSVGEntity::StaticClass()},
      {svgPoint, TkvSVGPoint::StaticClass()},         {svgCircle, TkvSVGCircle::StaticClass()},
      {svgEllipse, TkvSVGEllipse::StaticClass()},     {svgLine, TkvSVGLine::StaticClass()},
      {svgLink, TkvSVGLink::StaticClass()},           {svgPolyline, TkvSVGPoly::StaticClass()},
      {svgRect, TkvSVGRect::StaticClass()},           {svgUse, TkvSVGUse::StaticClass()},
      {svgImage, TkvSVGImageEnt::StaticClass()}};
  RegisterEntityCreator(u"SVG", svgPath, TkvSVGPath::StaticClass());
  RegisterEntityCreator(u"SVG", svgText, TkvSVGText::StaticClass());
  RegisterEntityCreator(u"SVG", svgTextPath, TkvSVGTextPath::StaticClass());
  for (const auto& [kind, cls] : classes) RegisterEntityCreator(u"SVG", kind, cls);
}
