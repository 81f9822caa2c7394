// Dimension styles, override sets and their "DSTYLE" extended data.
#include "entities/DXFConvDimStyles.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvLinks.h"
#include "entities/DXFConvArrows.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvTextStyles.h"

namespace {

// Slots count from 1 while the arrays behind them count from 0, so users of a slot subtract 1
// after this check. The same number also goes to StyleForValue and ValueStyle as the index of the
// variable, which is why 0 cannot serve as a slot.
bool IsSlot(int ASlot) { return ASlot >= 1 && ASlot <= ArrowSlotCount; }

// What a slot may hold: a block (a block record stands for its block), a placeholder, or nil.
TkvDXFEntity* SlotTarget(TkvDXFEntity* AEntity)
{
  // A placeholder passes through unchanged, so a reference read before its block exists survives
  // in the slot until ResolveSlotLinks replaces it.
  if (!AEntity || IsLinkObject(AEntity)) return AEntity;
  if (auto* record = EntityAs<TkvDXFBlockRecord>(AEntity)) return record->GetBlock();
  return EntityAs<TkvDXFBlock>(AEntity);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The variables beyond the record's fields.

namespace {

// R12 DXF holds the variables of its DIMSTYLE entry; R13 added the units, decimals, justification and zero
// suppression; R2000 replaced DIMUNIT and DIMFIT by DIMLUNIT, DIMFRAC, DIMATFIT and DIMTMOVE and added the angular
// and alternate settings; R2007 the fixed extension lines, the jog angle, the text fill, the arc symbol and the line
// types. The defaults are the authoring program's (imperial) ones.
constexpr TkvDimMoreVar MoreVars[] = {
    {u"DIMDLI", 43, dmkReal, acR09, acR2013, 0.38},     {u"DIMRND", 45, dmkReal, acR09, acR2013, 0},
    {u"DIMDLE", 46, dmkReal, acR09, acR2013, 0},        {u"DIMTP", 47, dmkReal, acR09, acR2013, 0},
    {u"DIMTM", 48, dmkReal, acR09, acR2013, 0},         {u"DIMFXL", 49, dmkReal, acR2007, acR2013, 1},
    {u"DIMJOGANG", 50, dmkAngle, acR2007, acR2013, 45}, {u"DIMTFILL", 69, dmkInt, acR2007, acR2013, 0},
    {u"DIMTFILLCLR", 70, dmkInt, acR2007, acR2013, 0},  {u"DIMTOL", 71, dmkInt, acR09, acR2013, 0},
    {u"DIMLIM", 72, dmkInt, acR09, acR2013, 0},         {u"DIMZIN", 78, dmkInt, acR09, acR2013, 0},
    {u"DIMAZIN", 79, dmkInt, acR2000, acR2013, 0},      {u"DIMARCSYM", 90, dmkInt, acR2007, acR2013, 0},
    {u"DIMTSZ", 142, dmkReal, acR09, acR2013, 0},       {u"DIMTVP", 145, dmkReal, acR09, acR2013, 0},
    {u"DIMTFAC", 146, dmkReal, acR09, acR2013, 1},      {u"DIMALTRND", 148, dmkReal, acR2000, acR2013, 0},
    {u"DIMALTD", 171, dmkInt, acR09, acR2013, 2},       {u"DIMTOFL", 172, dmkInt, acR09, acR2013, 0},
    {u"DIMSOXD", 175, dmkInt, acR09, acR2013, 0},       {u"DIMADEC", 179, dmkInt, acR2000, acR2013, 0},
    {u"DIMUNIT", 270, dmkInt, acR13, acR14, 2},         {u"DIMTDEC", 272, dmkInt, acR13, acR2013, 4},
    {u"DIMALTU", 273, dmkInt, acR13, acR2013, 2},       {u"DIMALTTD", 274, dmkInt, acR13, acR2013, 2},
    {u"DIMAUNIT", 275, dmkInt, acR13, acR2013, 0},      {u"DIMFRAC", 276, dmkInt, acR2000, acR2013, 0},
    {u"DIMLUNIT", 277, dmkInt, acR2000, acR2013, 2},    {u"DIMDSEP", 278, dmkInt, acR2000, acR2013, 46},
    {u"DIMTMOVE", 279, dmkInt, acR2000, acR2013, 0},    {u"DIMJUST", 280, dmkInt, acR13, acR2013, 0},
    {u"DIMTOLJ", 283, dmkInt, acR13, acR2013, 1},       {u"DIMTZIN", 284, dmkInt, acR13, acR2013, 0},
    {u"DIMALTZ", 285, dmkInt, acR13, acR2013, 0},       {u"DIMALTTZ", 286, dmkInt, acR13, acR2013, 0},
    {u"DIMFIT", 287, dmkInt, acR13, acR14, 3},          {u"DIMUPT", 288, dmkInt, acR13, acR2013, 0},
    {u"DIMATFIT", 289, dmkInt, acR2000, acR2013, 3},    {u"DIMFXLON", 290, dmkInt, acR2007, acR2013, 0},
    {u"DIMLTYPE", 345, dmkLineType, acR2007, acR2013, 0}, {u"DIMLTEX1", 346, dmkLineType, acR2007, acR2013, 0},
    {u"DIMLTEX2", 347, dmkLineType, acR2007, acR2013, 0},
};

}  // namespace

std::span<const TkvDimMoreVar> DimMoreVars() { return MoreVars; }

// The pointer goes into the static table, so the caller neither frees nor keeps it alive. A code
// held as a field of the record, such as 40 or 41, is not in the table and gives nil.
const TkvDimMoreVar* DimMoreVarOfCode(int ACode)
{
  for (const TkvDimMoreVar& var : MoreVars)
    if (var.Code == ACode) return &var;
  return nullptr;
}

// An empty style gives the table's default: 0.38 for code 43, 46 for code 278. Callers that must
// know whether the style really holds the value ask HasDimMoreValue.
double DimMoreValue(const TkvDimStyle& AStyle, const TkvDimMoreVar& AVar)
{
  // Line types are kept by name in LineTypes, so they have no number to give.
  if (AVar.Kind == dmkLineType) return 0;
  const double* value = AStyle.MoreVar(AVar.Code);
  return value ? *value : AVar.Default;
}

// Presence is what counts, not the value: a variable stored with its default value is still
// reported as held.
bool HasDimMoreValue(const TkvDimStyle& AStyle, const TkvDimMoreVar& AVar)
{
  if (AVar.Kind == dmkLineType) return !AStyle.LineTypes[AVar.LineTypeIndex()].empty();
  return AStyle.MoreVar(AVar.Code) != nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFDimensionStyle.

KV_IMPLEMENT_CLASS(TkvDXFDimensionStyle, TkvDXFPenTableItem)

TkvDXFDimensionStyle::TkvDXFDimensionStyle() : FTextStyleItem(new TkvTableItem())
{
  for (auto& slot : FBlks) slot.reset(new TkvTableItem());
  SetName(u"STANDARD");
  InitProps();
}

// The variables are replaced as a whole, the arrow kinds among them, and the text style is let go.
// The blocks held in the arrow slots are not touched here.
void TkvDXFDimensionStyle::InitProps(const TkvHeadVarStruct* AHeader)
{
  FDimProps = (AHeader ? *AHeader : DefaultHeadVars).DimProps;
  if (FTextStyleItem) FTextStyleItem->SetItem(nullptr);
}

// A plain style holds its values itself, so neither the variable nor the intent to change matters.
// This is where the walk of an override set up its owners ends.
TkvDXFDimensionStyle* TkvDXFDimensionStyle::StyleForValue(int, bool) { return this; }

TkvDXFEntity* TkvDXFDimensionStyle::GetOwnerStyle() const { return nullptr; }

TkvDimNameVals TkvDXFDimensionStyle::GetOverrides() const { return {}; }

void TkvDXFDimensionStyle::SetOwnerStyle(TkvDXFEntity*) {}

void TkvDXFDimensionStyle::SetArrowSize(double AValue)
{
  // Written as a negation so that NaN is refused too; AValue < 0 would let it through. A size of 0
  // is accepted.
  if (!(AValue >= 0)) return;
  SetVar(vnDIMASZ, &TkvDimStyle::Asz, AValue);
}

// The holder is taken from the style that answers for DIMTXSTY, which for a set without that
// override is found up its owner chain. Before ResolveLinks the result can be a placeholder
// instead of a text style.
TkvDXFEntity* TkvDXFDimensionStyle::GetTextStyle() const
{
  const TkvDXFDimensionStyle* style = ValueStyle(vnDIMTXSTY);
  return style->FTextStyleItem ? style->FTextStyleItem->GetItem() : nullptr;
}

void TkvDXFDimensionStyle::SetTextStyle(TkvDXFEntity* AValue)
{
  // Asking for change marks DIMTXSTY as overridden in an override set, so the value lands in the
  // set and not in the style it shares with other dimensions.
  TkvDXFDimensionStyle* style = StyleForValue(vnDIMTXSTY, true);
  if (style->FTextStyleItem) style->FTextStyleItem->SetItem(AValue);
}

// DIMTIH decides first: with it on the answer is 0 whatever DIMTOH says. With it off, DIMTOH on
// gives 2 and both off give 1.
int TkvDXFDimensionStyle::GetTextAlign() const
{
  if (GetDIMTIH()) return 0;
  return GetDIMTOH() ? 2 : 1;
}

void TkvDXFDimensionStyle::SetTextAlign(int AValue)
{
  if (AValue == 1) {
    SetDIMTIH(false);
    SetDIMTOH(false);
  } else {
    // Values other than 1 and 2 are treated as 0: both flags on. For 2 only DIMTOH is on, which
    // GetTextAlign reads back as 2.
    SetDIMTIH(AValue != 2);
    SetDIMTOH(true);
  }
}

// A fixed height of the text style wins over the dimension style's own height. The result tells
// which one was used: false for the fixed height, true for the dimension style's, so 2.5 fixed
// gives 2.5 and false.
bool TkvDXFDimensionStyle::GetActualTextHeight(double& AHeight) const
{
  const auto* textStyle = EntityAs<TkvDXFStyle>(GetTextStyle());
  AHeight = textStyle ? textStyle->GetFixedHeight() : 0;
  if (AHeight != 0) return false;
  AHeight = GetTextHeight();
  return true;
}

// --- Arrow kinds ---------------------------------------------------------------------------------------------------

uint8_t TkvDXFDimensionStyle::GetCommonArrowKind() const
{
  // 255 stands for a kind that is not set. The other kinds fall back to this one when theirs is
  // 255, and this one falls back to 0, so a style with nothing set ends at kind 0.
  const uint8_t kind = FDimProps.Arrows.Blk();
  return kind == 255 ? 0 : kind;
}

uint8_t TkvDXFDimensionStyle::GetStoredArrow1Kind() const
{
  const uint8_t kind = FDimProps.Arrows.Blk1();
  return kind == 255 ? GetCommonArrowKind() : kind;
}

uint8_t TkvDXFDimensionStyle::GetStoredArrow2Kind() const
{
  const uint8_t kind = FDimProps.Arrows.Blk2();
  return kind == 255 ? GetCommonArrowKind() : kind;
}

uint8_t TkvDXFDimensionStyle::GetLeaderArrowKind() const
{
  const uint8_t kind = FDimProps.Arrows.LrBlk();
  return kind == 255 ? GetCommonArrowKind() : kind;
}

// Unlike GetStoredArrow1Kind, this takes DIMSAH into account, handing it over with both the common
// and the separate kind.
uint8_t TkvDXFDimensionStyle::GetArrow1Kind() const
{
  return SelectSeparateArrow(GetDIMSAH(), GetCommonArrowKind(), GetStoredArrow1Kind());
}

uint8_t TkvDXFDimensionStyle::GetArrow2Kind() const
{
  return SelectSeparateArrow(GetDIMSAH(), GetCommonArrowKind(), GetStoredArrow2Kind());
}

void TkvDXFDimensionStyle::SetArrowKind(int AKind, int ASlot)
{
  if (!IsSlot(ASlot)) return;
  // For these kinds no block is looked up or made: only the byte is written, and a block already
  // in the slot stays there. The cast turns -1 into 255, the mark for not set. 19 is the kind
  // ArrowKindOfBlock gives to blocks whose name it does not know.
  if (AKind == -1 || AKind == 255 || AKind == 19) {
    StyleForValue(ASlot, true)->KindByte(ASlot) = static_cast<uint8_t>(AKind);
    return;
  }
  SetArrowBlockByName(ArrowBlockName(AKind), ASlot, AKind);
}

// Either argument can be derived from the other: an empty name is filled from the kind, and a kind
// of -1 is found from the name.
void TkvDXFDimensionStyle::SetArrowBlockByName(const UnicodeString& AName, int ASlot, int AKind)
{
  if (!IsSlot(ASlot)) return;
  UnicodeString name = AName;
  if (name.empty() && AKind != -1) name = ArrowBlockName(AKind);
  TkvDXFConverter* converter = GetConverter();
  if (!converter) {
    // No document to make the block in: the kind waits in its byte, and the after-load step makes the block once
    // the style is in a document.
    TkvDXFDimensionStyle* target = StyleForValue(ASlot, true);
    // The order matters: PutArrowBlock sets the kind byte to 0 for an emptied slot, so the waiting
    // kind must be written after it.
    target->PutArrowBlock(ASlot, nullptr);
    target->KindByte(ASlot) = static_cast<uint8_t>(AKind != -1 ? AKind : ArrowKindByName(name, -1));
    return;
  }
  // With a document at hand an unknown name is taken as kind 0, whereas without one it is stored
  // as 255 (-1 in a byte).
  TkvDXFBlock* block = ArrowBlock(converter, name, AKind != -1 ? AKind : ArrowKindByName(name, 0));
  if (!block) return;
  SetArrowBlock(ASlot, block);
}

void TkvDXFDimensionStyle::ApplyArrow1Kind(int AKind)
{
  SetDimStyleArrow1(AKind, FDimProps);
  ApplyArrowKinds();
}

void TkvDXFDimensionStyle::ApplyArrow2Kind(int AKind)
{
  SetDimStyleArrow2(AKind, FDimProps);
  ApplyArrowKinds();
}

void TkvDXFDimensionStyle::ApplyArrowKinds()
{
  // The kinds are copied first, because the SetArrowKind calls write kind bytes of the style while
  // the loop is still reading them.
  const TkvArrows kinds = FDimProps.Arrows;
  for (int slot = 1; slot <= 3; ++slot) SetArrowKind(kinds.Blks[slot - 1], slot);
}

// --- Arrow blocks --------------------------------------------------------------------------------------------------

TkvTableItem* TkvDXFDimensionStyle::SlotItem(int ASlot) const
{
  // Nil comes back for a number out of range and also once FreeOwnedParts has dropped the holders,
  // so callers check the result.
  return IsSlot(ASlot) ? FBlks[ASlot - 1].get() : nullptr;
}

// Reads this object's own slot without going up the owner chain; GetArrowBlock is the one that
// asks the style holding the variable.
TkvDXFEntity* TkvDXFDimensionStyle::GetSlot(int ASlot) const
{
  const TkvTableItem* item = SlotItem(ASlot);
  return item ? item->GetItem() : nullptr;
}

TkvDXFBlock* TkvDXFDimensionStyle::GetDIMBLK() const { return EntityAs<TkvDXFBlock>(GetSlot(1)); }

TkvDXFBlock* TkvDXFDimensionStyle::SlotOrCommon(int ASlot) const
{
  // Only a real block counts here: with a placeholder or nothing in the slot, the common block of
  // slot 1 is taken.
  if (auto* block = EntityAs<TkvDXFBlock>(ValueStyle(ASlot)->GetSlot(ASlot))) return block;
  return GetDIMBLK();
}

TkvDXFEntity* TkvDXFDimensionStyle::GetArrowBlock(int ASlot) const
{
  return IsSlot(ASlot) ? ValueStyle(ASlot)->GetSlot(ASlot) : nullptr;
}

// The way in for a deliberate change: in an override set it marks the variable as overridden
// before storing the block. PutArrowBlock alone stores without marking anything.
void TkvDXFDimensionStyle::SetArrowBlock(int ASlot, TkvDXFEntity* ABlock)
{
  if (!IsSlot(ASlot)) return;
  TkvDXFDimensionStyle* target = StyleForValue(ASlot, true);
  target->PutArrowBlock(ASlot, ABlock);
  // A block chosen explicitly is no longer the default arrow. Code that wants to keep the mark has
  // to save it and set it again, as Loaded does.
  target->MarkDefaultArrow(ASlot, false);
}

// Slot n uses bit n - 1 of the mask, so slot 3 is tested with 4. The bit is read from the style
// that answers for the slot, while MarkDefaultArrow writes it on this very object.
bool TkvDXFDimensionStyle::IsDefaultArrow(int ASlot) const
{
  return IsSlot(ASlot) && (ValueStyle(ASlot)->FDefaultArrows & (1u << (ASlot - 1))) != 0;
}

void TkvDXFDimensionStyle::MarkDefaultArrow(int ASlot, bool AValue)
{
  if (!IsSlot(ASlot)) return;
  const auto bit = static_cast<uint8_t>(1u << (ASlot - 1));
  FDefaultArrows = static_cast<uint8_t>(AValue ? FDefaultArrows | bit : FDefaultArrows & ~bit);
}

// Keeps three things in step: the slot's holder, the style's entry in the block's reference list,
// and the kind byte. It works on this object only, so internal steps such as copying and link
// resolving create no overrides.
void TkvDXFDimensionStyle::PutArrowBlock(int ASlot, TkvDXFEntity* AEntity)
{
  TkvTableItem* item = SlotItem(ASlot);
  if (!item) return;
  TkvDXFEntity* target = SlotTarget(AEntity);
  TkvDXFEntity* old = item->GetItem();
  if (target != old) {
    // The style leaves the old block's list before the holder lets the block go: a block that nothing owns or
    // holds any more is freed by the holder.
    if (auto* oldBlock = EntityAs<TkvDXFBlock>(old); oldBlock && oldBlock->HasReferences()) {
      // Two slots can hold the same block. Emptying one must leave the style in the block's list
      // while the other still holds it, otherwise the block would lose track of a style that uses
      // it.
      bool heldElsewhere = false;
      for (int other = 1; other <= ArrowSlotCount; ++other)
        if (other != ASlot && GetSlot(other) == oldBlock) heldElsewhere = true;
      if (!heldElsewhere) oldBlock->GetReferences()->Remove(this);
    }
    item->SetItem(target);
    if (auto* block = EntityAs<TkvDXFBlock>(item->GetItem())) block->GetReferences()->Add(this);
  }
  // Done even when the slot did not change, so the byte agrees with the slot's content afterwards:
  // 0 when empty, 19 for a block with an unknown name. Callers that want another kind write it
  // after this call.
  KindByte(ASlot) = static_cast<uint8_t>(ArrowKindOfBlock(item->GetItem()));
}

// Gives 0 for nothing, the matching kind for a known arrow name, and 19 for anything else. A
// placeholder answers from what it carries: an arrow link has its kind, a name link is looked up
// by name, and other links count as 19 until they are resolved.
int TkvDXFDimensionStyle::ArrowKindOfBlock(const TkvDXFEntity* AEntity)
{
  if (!AEntity) return 0;
  if (IsLinkObject(AEntity)) {
    const auto* link = static_cast<const TkvLinkObject*>(AEntity);
    switch (link->GetLinkType()) {
      case lodtDimArrow: return link->GetData().ArrowType();
      case lodtName: return ArrowKindByName(link->GetName(), 19);
      default: return 19;
    }
  }
  return ArrowKindByName(AEntity->GetName(), 19);
}

// The same block can stand in several slots, so the loop goes through them all instead of stopping
// at the first. The result tells whether at least one slot held it.
bool TkvDXFDimensionStyle::ReplaceBlock(TkvDXFEntity* AOld, TkvDXFEntity* ANew)
{
  // Without this, nil would match the empty slots and fill them with ANew.
  if (!AOld) return false;
  bool held = false;
  for (int slot = 1; slot <= ArrowSlotCount; ++slot)
    if (GetSlot(slot) == AOld) {
      held = true;
      PutArrowBlock(slot, ANew);
    }
  return held;
}

// --- Object operations ---------------------------------------------------------------------------------------------

void TkvDXFDimensionStyle::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFPenTableItem::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFDimensionStyle*>(ASource);
  if (!source || source == this) return;
  for (int slot = 1; slot <= ArrowSlotCount; ++slot) PutArrowBlock(slot, source->GetSlot(slot));
  FDefaultArrows = source->FDefaultArrows;
  // Copied after the slots because PutArrowBlock rewrites the kind bytes. The source's own bytes
  // have to win: an empty slot with kind 255 would otherwise arrive here as 0.
  FDimProps = source->FDimProps;
  if (FTextStyleItem && source->FTextStyleItem) FTextStyleItem->SetItem(source->FTextStyleItem->GetItem());
}

void TkvDXFDimensionStyle::ResolveSlotLinks(TkvDXFConverter* AConverter)
{
  for (int slot = 1; slot <= ArrowSlotCount; ++slot) {
    TkvTableItem* item = SlotItem(slot);
    if (!item || !item->IsLink()) continue;
    auto* link = static_cast<TkvLinkObject*>(item->GetItem());
    // Read before the slot is refilled, since PutArrowBlock replaces the placeholder and
    // overwrites the byte with the kind of what it found.
    const int kind = ArrowKindOfBlock(link);
    // The link is looked up among the block records; PutArrowBlock then stores the record's block,
    // not the record.
    PutArrowBlock(slot, link->GetObject(AConverter->GetSection(csBlockRecords)));
    // A name or kind that finds no block keeps its kind: the after-load step makes the block of that kind.
    if (!GetSlot(slot)) KindByte(slot) = static_cast<uint8_t>(kind);
  }
}

void TkvDXFDimensionStyle::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFPenTableItem::ResolveLinks(AConverter);
  // Without a document there is nowhere to look, so the placeholders stay for a later call.
  if (!AConverter) return;
  if (FTextStyleItem && FTextStyleItem->IsLink()) {
    auto* link = static_cast<TkvLinkObject*>(FTextStyleItem->GetItem());
    FTextStyleItem->SetItem(link->GetObject(AConverter->GetSection(csStyles)));
  }
  ResolveSlotLinks(AConverter);
}

void TkvDXFDimensionStyle::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFPenTableItem::Loaded(AConverter);
  // Arrow blocks are made in a document. Without one the kinds keep waiting in their bytes.
  if (!GetConverter()) return;
  // A slot marked as the default arrow stays marked once it holds the block of its kind.
  for (int slot = 1; slot <= ArrowSlotCount; ++slot)
    if (!GetSlot(slot)) {
      // The mark is read first because SetArrowKind can end in SetArrowBlock, which clears it.
      const bool byDefault = (FDefaultArrows & (1u << (slot - 1))) != 0;
      SetArrowKind(KindByte(slot), slot);
      MarkDefaultArrow(slot, byDefault);
    }
}

// The result is the base class's alone; finding the object in an arrow slot does not change it.
TkvDXFEntity* TkvDXFDimensionStyle::RemoveReferenceTo(TkvDXFEntity* AObject)
{
  TkvDXFEntity* result = TkvDXFPenTableItem::RemoveReferenceTo(AObject);
  // The slots of this object are emptied directly: a block going away overrides nothing.
  ReplaceBlock(AObject, nullptr);
  return result;
}

void TkvDXFDimensionStyle::ReleaseReferences()
{
  TkvDXFPenTableItem::ReleaseReferences();
  if (FTextStyleItem) FTextStyleItem->SetItem(nullptr);
  // Going through PutArrowBlock takes the style out of each block's reference list. Slots already
  // empty are skipped, so a kind still waiting in the byte is not overwritten with 0.
  for (int slot = 1; slot <= ArrowSlotCount; ++slot)
    if (GetSlot(slot)) PutArrowBlock(slot, nullptr);
}

// Destroys the holders themselves, where ReleaseReferences only empties them. It does not take the
// style off the blocks' reference lists. Afterwards the holder checks in the other methods make
// them answer nil or do nothing.
void TkvDXFDimensionStyle::FreeOwnedParts()
{
  TkvDXFPenTableItem::FreeOwnedParts();
  FTextStyleItem.reset();
  for (auto& slot : FBlks) slot.reset();
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFDimensionProperties.

KV_IMPLEMENT_CLASS(TkvDXFDimensionProperties, TkvDXFDimensionStyle)

TkvDXFDimensionProperties::TkvDXFDimensionProperties() : FOwnerStyleItem(new TkvWeakTableItem()) {}

// Finds the object whose value counts. For a set whose owner is another set, owned in turn by a
// style, a variable overridden in neither set is answered by the style; one overridden in the
// middle set is answered there. Only the set asked is ever marked, never an owner.
TkvDXFDimensionStyle* TkvDXFDimensionProperties::StyleForValue(int AIndex, bool AForChange)
{
  // Only indexes 0 to 31 can be marked as overridden. Any other index is looked for up the chain
  // as if no set held it.
  const bool indexed = AIndex >= 0 && AIndex < 32;
  // Marked before the walk, so a change stops at this set in the first round and never reaches the
  // shared style.
  if (AForChange && indexed) FPropertiesInit.Include(static_cast<TkvDimNameVal>(AIndex));
  // Up the owner chain to the style that holds the value. A chain that comes back to a set already met answers the
  // set that was asked (its own value) instead of going round for ever. The sets met are kept only for chains of
  // sets; the usual chain (a set and its style) keeps nothing.
  std::vector<const TkvDXFDimensionStyle*> met;
  TkvDXFDimensionStyle* current = this;
  for (;;) {
    auto* set = dynamic_cast<TkvDXFDimensionProperties*>(current);
    if (!set) return current->StyleForValue(AIndex, false);
    if (indexed && set->FPropertiesInit.Contains(static_cast<TkvDimNameVal>(AIndex))) return set;
    auto* owner = EntityAs<TkvDXFDimensionStyle>(set->GetOwnerStyle());
    // Without an owner, or with one that is not a style yet, the set answers with its own copy of
    // the values.
    if (!owner) return set;
    if (owner == set || owner == this) return this;
    if (dynamic_cast<TkvDXFDimensionProperties*>(owner)) {
      // For a chain A, B, C, B the sets A, B and C have been noted when B turns up again, and A,
      // the set that was asked, answers. Plain styles need no entry, as the walk ends at them.
      met.push_back(set);
      if (std::find(met.begin(), met.end(), owner) != met.end()) return this;
    }
    current = owner;
  }
}

TkvDXFEntity* TkvDXFDimensionProperties::GetOwnerStyle() const
{
  return FOwnerStyleItem ? FOwnerStyleItem->GetItem() : nullptr;
}

// Starts the set afresh: its overrides are dropped, the style's values are copied in, and the
// style becomes the owner. AdoptOwnerStyle is the way to change the owner without losing
// overrides.
void TkvDXFDimensionProperties::SetOwnerStyle(TkvDXFEntity* AStyle)
{
  FPropertiesInit = {};
  if (FOwnerStyleItem) FOwnerStyleItem->SetItem(nullptr);
  if (!AStyle) return;
  // AssignEntity clears the owner, or takes the source's owner when the source is itself a set.
  // The new owner is therefore installed only after the copy. A placeholder has no values to copy
  // and is just stored as the owner.
  if (auto* style = EntityAs<TkvDXFDimensionStyle>(AStyle)) AssignEntity(style);
  else if (!IsLinkObject(AStyle)) return;
  if (FOwnerStyleItem) FOwnerStyleItem->SetItem(AStyle);
}

// With no overrides there is nothing to lose, so the set takes over the new style's values
// completely. Otherwise its values and marks stay and only the owner is exchanged; an entity that
// is neither style, placeholder nor nil is then ignored.
void TkvDXFDimensionProperties::AdoptOwnerStyle(TkvDXFEntity* AStyle)
{
  if (FPropertiesInit.Empty())
    SetOwnerStyle(AStyle);
  else if (FOwnerStyleItem && (!AStyle || IsLinkObject(AStyle) || EntityAs<TkvDXFDimensionStyle>(AStyle)))
    FOwnerStyleItem->SetItem(AStyle);
}

// The set's own document comes first, then that of the nearest owner that has one. A chain that
// ends or returns to a set already met gives nil.
TkvDXFConverter* TkvDXFDimensionProperties::GetConverter() const
{
  std::vector<const TkvDXFDimensionStyle*> met;
  const TkvDXFDimensionStyle* current = this;
  for (;;) {
    const auto* set = dynamic_cast<const TkvDXFDimensionProperties*>(current);
    if (!set) return current->GetConverter();
    if (set->FConverter) return set->FConverter;
    met.push_back(set);
    const auto* owner = EntityAs<TkvDXFDimensionStyle>(set->GetOwnerStyle());
    if (!owner || std::find(met.begin(), met.end(), owner) != met.end()) return nullptr;
    current = owner;
  }
}

// Copying from a plain style leaves a set with those values but no overrides and no owner. Copying
// from another set takes over its overrides and refers to the same owner.
void TkvDXFDimensionProperties::AssignEntity(const TkvDXFEntity* ASource)
{
  // The overrides and the owner are cleared before they are read from the source, so copying a set
  // onto itself would lose them.
  if (ASource == this) return;
  TkvDXFDimensionStyle::AssignEntity(ASource);
  FPropertiesInit = {};
  if (FOwnerStyleItem) FOwnerStyleItem->SetItem(nullptr);
  const auto* source = dynamic_cast<const TkvDXFDimensionProperties*>(ASource);
  if (!source) return;
  FPropertiesInit = source->FPropertiesInit;
  if (FOwnerStyleItem) FOwnerStyleItem->SetItem(source->GetOwnerStyle());
}

void TkvDXFDimensionProperties::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFDimensionStyle::ResolveLinks(AConverter);
  if (!AConverter) return;
  if (FOwnerStyleItem && FOwnerStyleItem->IsLink()) {
    auto* link = static_cast<TkvLinkObject*>(FOwnerStyleItem->GetItem());
    // Installing an owner copies it and drops the overrides: a set that overrides something keeps its values and
    // only takes the owner.
    AdoptOwnerStyle(EntityAs<TkvDXFDimensionStyle>(link->GetObject(AConverter->GetSection(csDimStyles))));
  }
  // A second pass is needed because taking an owner may have copied its slots, and those can still
  // hold placeholders when the owner has not been resolved yet.
  ResolveSlotLinks(AConverter);
}

void TkvDXFDimensionProperties::ReleaseReferences()
{
  TkvDXFDimensionStyle::ReleaseReferences();
  if (FOwnerStyleItem) FOwnerStyleItem->SetItem(nullptr);
}

void TkvDXFDimensionProperties::FreeOwnedParts()
{
  TkvDXFDimensionStyle::FreeOwnedParts();
  FOwnerStyleItem.reset();
}

void TkvDXFDimensionProperties::FinishFromXML() {}

namespace {

// How the value of a "DSTYLE" pair is written.
enum TDimStylePairKind { pkReal, pkInt, pkColor, pkHandle, pkLineWeight };

// Ties a variable to its group code and its form. The kind selects both the function that reads
// the value and the item it is written as: 1040 for reals, 1005 for handles, 1070 for the rest,
// colours and line weights included.
struct TDimStylePair {
  TkvDimNameVal Var;
  int16_t Code;  // the DXF group code of the variable
  TDimStylePairKind Kind;
};

// The order in which overridden variables are written. DIMENBL and DIMTXTALIGN are never written.
constexpr TDimStylePair DimStylePairs[] = {
    {vnDIMSCALE, 40, pkReal},  {vnDIMASZ, 41, pkReal},   {vnDIMEXO, 42, pkReal},         {vnDIMEXE, 44, pkReal},
    {vnDIMTIH, 73, pkInt},     {vnDIMTOH, 74, pkInt},    {vnDIMSE1, 75, pkInt},          {vnDIMSE2, 76, pkInt},
    {vnDIMTAD, 77, pkInt},     {vnDIMTXT, 140, pkReal},  {vnDIMCEN, 141, pkReal},        {vnDIMLFAC, 144, pkReal},
    {vnDIMGAP, 147, pkReal},   {vnDIMSAH, 173, pkInt},   {vnDIMTIX, 174, pkInt},         {vnDIMCLRD, 176, pkColor},
    {vnDIMCLRE, 177, pkColor}, {vnDIMCLRT, 178, pkColor}, {vnDIMDEC, 271, pkInt},        {vnDIMSD1, 281, pkInt},
    {vnDIMSD2, 282, pkInt},    {vnDIMTXSTY, 340, pkHandle}, {vnDIMLRBLK, 341, pkHandle}, {vnDIMBLK, 342, pkHandle},
    {vnDIMBLK1, 343, pkHandle}, {vnDIMBLK2, 344, pkHandle}, {vnDIMLWD, 371, pkLineWeight},
    {vnDIMLWE, 372, pkLineWeight},
};

// An arrow is referred to by the handle of its block record, not of the block. With no block or no
// record the handle is 0.
uint64_t RecordHandle(TkvDXFBlock* ABlock)
{
  TkvDXFBlockRecord* record = ABlock ? ABlock->GetBlockRecord() : nullptr;
  return record ? record->GetHandle() : 0;
}

// A pkReal row in DimStylePairs needs a case here; without one its variable would be written as 0
// and would compare equal in any two styles.
double PairReal(const TkvDXFDimensionStyle& S, TkvDimNameVal AVar)
{
  switch (AVar) {
    case vnDIMSCALE: return S.GetScale();
    case vnDIMASZ: return S.GetArrowSize();
    case vnDIMEXO: return S.GetExtLineOffset();
    case vnDIMEXE: return S.GetExtLineExt();
    case vnDIMTXT: return S.GetTextHeight();
    case vnDIMCEN: return S.GetSizeCenterMark();
    case vnDIMLFAC: return S.GetDimLFac();
    case vnDIMGAP: return S.GetTextOffset();
    default: return 0;
  }
}

// Colours and line weights are converted to their integer codes here, so writing and comparing
// both see the value as it stands in the file.
int32_t PairInt(const TkvDXFDimensionStyle& S, TkvDimNameVal AVar)
{
  switch (AVar) {
    case vnDIMTIH: return S.GetDIMTIH();
    case vnDIMTOH: return S.GetDIMTOH();
    case vnDIMSE1: return S.GetDIMSE1();
    case vnDIMSE2: return S.GetDIMSE2();
    case vnDIMTAD: return S.GetTextPosVert();
    case vnDIMSAH: return S.GetDIMSAH();
    case vnDIMTIX: return S.GetDIMTIX();
    case vnDIMDEC: return S.GetDIMDEC();
    case vnDIMSD1: return S.GetDIMSD1();
    case vnDIMSD2: return S.GetDIMSD2();
    case vnDIMCLRD: return ColorCADToIndex(S.GetDIMCLRD());
    case vnDIMCLRE: return ColorCADToIndex(S.GetDIMCLRE());
    case vnDIMCLRT: return ColorCADToIndex(S.GetDIMCLRT());
    case vnDIMLWD: return LineWeightMMToCode(S.GetDIMLWD());
    case vnDIMLWE: return LineWeightMMToCode(S.GetDIMLWE());
    default: return 0;
  }
}

uint64_t PairHandle(const TkvDXFDimensionStyle& S, TkvDimNameVal AVar)
{
  switch (AVar) {
    case vnDIMTXSTY: {
      const TkvDXFEntity* style = S.GetTextStyle();
      // A text style that is still a placeholder is treated as having no handle.
      return style && !IsLinkObject(style) ? style->GetHandle() : 0;
    }
    case vnDIMLRBLK: return RecordHandle(S.GetDIMLDRBLK());
    case vnDIMBLK: return RecordHandle(S.GetDIMBLK());
    case vnDIMBLK1: return RecordHandle(S.GetDimBlk1());
    case vnDIMBLK2: return RecordHandle(S.GetDimBlk2());
    default: return 0;
  }
}

// The pair of a variable of the set (its code as a 1070 item, then the value item).
void AddDimStylePair(const TkvDXFDimensionStyle& ASet, const TDimStylePair& APair, TkvCADExtendedData& AData)
{
  // The variable comes first, its value second: DIMTAD of 1 becomes 1070 with 77, then 1070 with
  // 1. Readers rely on this fixed step of two items.
  AData.AddInt16(1070, APair.Code, 1070);
  switch (APair.Kind) {
    case pkReal: AData.AddDouble(1040, PairReal(ASet, APair.Var), 1040); break;
    case pkHandle: AData.AddInt64(1005, static_cast<int64_t>(PairHandle(ASet, APair.Var)), 1005); break;
    default: AData.AddInt16(1070, static_cast<int16_t>(PairInt(ASet, APair.Var)), 1070); break;
  }
}

// Values are compared in their written form. Two colours that map to the same index are equal, and
// so are two arrow blocks that both have no record, as each gives handle 0.
bool SamePairValue(const TkvDXFDimensionStyle& A, const TkvDXFDimensionStyle& B, const TDimStylePair& APair)
{
  switch (APair.Kind) {
    case pkReal: return PairReal(A, APair.Var) == PairReal(B, APair.Var);
    case pkHandle: return PairHandle(A, APair.Var) == PairHandle(B, APair.Var);
    default: return PairInt(A, APair.Var) == PairInt(B, APair.Var);
  }
}

// Nil for codes outside the pair table, such as 45 for DIMRND; AddDimStylePairs then carries such
// pairs over as they were read.
const TDimStylePair* PairOfCode(int ACode)
{
  for (const TDimStylePair& pair : DimStylePairs)
    if (pair.Code == ACode) return &pair;
  return nullptr;
}

// The first and the end index of the pairs inside the braces of the "DSTYLE" data of AData's "ACAD" block; an
// empty range when there is none.
std::pair<int, int> ReadDimStylePairs(const TkvCADExtendedData& AData)
{
  const int count = AData.DataCount();
  for (int i = 0; i < count; i = AData.XDataBlockEnd(i)) {
    if (AData.GetGroupCode(i) != 1001 || !SameText(AData.GetDataString(i), u"ACAD")) continue;
    const int end = AData.XDataBlockEnd(i);
    // The name must be followed by at least one more item of the same block, since the opening
    // brace is read at j + 1.
    for (int j = i + 1; j + 1 < end; ++j) {
      if (AData.GetGroupCode(j) != 1000 || !SameText(AData.GetDataString(j), u"DSTYLE")) continue;
      if (AData.GetGroupCode(j + 1) != 1002 || AData.GetDataString(j + 1) != u"{") return {0, 0};
      int last = j + 2;
      while (last < end && AData.GetGroupCode(last) != 1002) ++last;
      // With "ACAD" at 0, "DSTYLE" at 1, the opening brace at 2 and the closing one at 7, this
      // gives 3 and 7. If no closing brace comes, the range runs to the end of the block.
      return {j + 2, last};
    }
  }
  return {0, 0};
}

}  // namespace

// The index is that of the value item within AData, or -1 when the code is not there. If a code is
// repeated, the first pair counts.
int DimStylePairValueIndex(const TkvCADExtendedData& AData, int ACode)
{
  const auto [from, to] = ReadDimStylePairs(AData);
  // Steps by whole pairs, so a value that happens to equal the code is not mistaken for it. A last
  // item without a partner is left out.
  for (int i = from; i + 1 < to; i += 2)
    if (AData.GetGroupCode(i) == 1070 && AData.GetDataInt16(i) == ACode) return i + 1;
  return -1;
}

// Adds bare pairs, with neither the application name nor the braces. Overrides equal to the
// owner's value are included, and the result is false when nothing is overridden.
bool TkvDXFDimensionProperties::GetExtData(TkvCADExtendedData& AData) const
{
  return AddDimStylePairs(this, nullptr, false, AData);
}

// Works in two passes: the pairs already read keep their order, and overrides not among them
// follow in table order. The codes written are noted so that none appears twice. Without a set the
// read pairs are passed on unchanged.
bool AddDimStylePairs(const TkvDXFDimensionProperties* ASet, const TkvCADExtendedData* ARead, bool AOnlyChanged,
                      TkvCADExtendedData& AData)
{
  std::vector<int> codes;  // the codes written
  const auto* owner = ASet ? dynamic_cast<const TkvDXFDimensionStyle*>(ASet->GetOwnerStyle()) : nullptr;
  if (ARead) {
    const auto [from, to] = ReadDimStylePairs(*ARead);
    for (int i = from; i + 1 < to; i += 2) {
      const int code = ARead->GetGroupCode(i) == 1070 ? ARead->GetDataInt16(i) : -1;
      // Pairs that do not begin with a valid code are dropped, as are repeats; keeping the first
      // agrees with DimStylePairValueIndex.
      if (code < 0 || std::find(codes.begin(), codes.end(), code) != codes.end()) continue;
      codes.push_back(code);
      const TDimStylePair* pair = PairOfCode(code);
      // An overall scale of 0 (fitted to the layout) is read as the style's scale, or as 1 beside an arrow size:
      // while the set holds that scale, the 0 stays.
      const bool fitted = pair && pair->Var == vnDIMSCALE && ARead->GetGroupCode(i + 1) == 1040 &&
                          ARead->GetDataDouble(i + 1) == 0 && ASet &&
                          (ASet->GetScale() == 1 || (owner && SamePairValue(*ASet, *owner, *pair)));
      // A pair whose variable the set overrides gets the set's present value, so later edits reach
      // the output. Pairs of unknown codes and of variables not overridden are copied item by
      // item.
      if (ASet && pair && ASet->IsOverridden(pair->Var) && !fitted) {
        AddDimStylePair(*ASet, *pair, AData);
      } else {
        AData.AppendItems(*ARead, i, i + 2);
      }
    }
  }
  if (ASet) {
    for (const TDimStylePair& pair : DimStylePairs) {
      if (!ASet->IsOverridden(pair.Var) || std::find(codes.begin(), codes.end(), pair.Code) != codes.end()) continue;
      // Applies only to overrides that were not in the read data: a pair that was read stays even
      // if it equals the owner's value.
      if (AOnlyChanged && owner && SamePairValue(*ASet, *owner, pair)) continue;
      AddDimStylePair(*ASet, pair, AData);
      codes.push_back(pair.Code);
    }
  }
  return !codes.empty();
}

void AddDimStyleExtDataBegin(TkvCADExtendedData& AData)
{
  AData.AddString(1001, u"ACAD", 1000);
  AData.AddString(1000, u"DSTYLE", 1000);
  AData.AddString(1002, u"{", 1000);
}

void AddDimStyleExtDataEnd(TkvCADExtendedData& AData) { AData.AddString(1002, u"}", 1000); }

// The pairs are gathered separately first, so AData stays untouched and gets no empty braces when
// there is nothing to write.
bool AddDimStyleExtData(const TkvDXFDimensionProperties* ASet, const TkvCADExtendedData* ARead, bool AOnlyChanged,
                        TkvCADExtendedData& AData)
{
  TkvCADExtendedData pairs;
  if (!AddDimStylePairs(ASet, ARead, AOnlyChanged, pairs)) return false;
  AddDimStyleExtDataBegin(AData);
  AData.AppendItems(pairs, 0, pairs.DataCount());
  AddDimStyleExtDataEnd(AData);
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDimStyleRefs.

TkvDimStyleRefs::TkvDimStyleRefs() : FStyleItem(new TkvTableItem()), FPropertiesItem(new TkvTableItem()) {}

TkvDimStyleRefs::~TkvDimStyleRefs() = default;

TkvDXFEntity* TkvDimStyleRefs::GetStyle() const { return FStyleItem ? FStyleItem->GetItem() : nullptr; }

// Nil while the style is still a placeholder; GetStyle gives whatever is held.
TkvDXFDimensionStyle* TkvDimStyleRefs::Style() const { return EntityAs<TkvDXFDimensionStyle>(GetStyle()); }

// An existing override set is reset to the new style, so its overrides are lost. TakeDefaultStyle
// changes the style and keeps them.
void TkvDimStyleRefs::SetStyle(TkvDXFEntity* AValue)
{
  if (!FStyleItem) return;
  FStyleItem->SetItem(AValue);
  if (TkvDXFDimensionProperties* set = PropertiesIfAny()) set->SetOwnerStyle(AValue);
}

void TkvDimStyleRefs::TakeDefaultStyle(TkvDXFEntity* AValue)
{
  if (!FStyleItem) return;
  FStyleItem->SetItem(AValue);
  if (TkvDXFDimensionProperties* set = PropertiesIfAny()) set->AdoptOwnerStyle(AValue);
}

// Never makes a set, so asking whether a dimension has overrides does not give it one; Properties
// makes it on first use.
TkvDXFDimensionProperties* TkvDimStyleRefs::PropertiesIfAny() const
{
  return FPropertiesItem ? EntityAs<TkvDXFDimensionProperties>(FPropertiesItem->GetItem()) : nullptr;
}

TkvDXFDimensionProperties* TkvDimStyleRefs::Properties(TkvDXFConverter* AConverter) const
{
  if (TkvDXFDimensionProperties* set = PropertiesIfAny()) return set;
  if (!FPropertiesItem) return nullptr;
  TObjectPtr<TkvDXFDimensionProperties> set(new TkvDXFDimensionProperties());
  set->SetConverter(AConverter);
  // Gives the new set a full copy of the style's values, with none of them marked as overridden.
  set->SetOwnerStyle(GetStyle());
  // The holder's reference keeps the set now; letting it go frees it.
  FPropertiesItem->SetItem(set.get());
  return set.release();
}

void TkvDimStyleRefs::DropProperties()
{
  if (FPropertiesItem) FPropertiesItem->SetItem(nullptr);
}

// A source without a set removes this one's too. A copied set also takes over the source's owner,
// which need not be the style held here.
void TkvDimStyleRefs::CopyProperties(const TkvDimStyleRefs& ASource, TkvDXFConverter* AConverter)
{
  if (&ASource == this) return;
  if (const TkvDXFDimensionProperties* source = ASource.PropertiesIfAny()) {
    if (TkvDXFDimensionProperties* set = Properties(AConverter)) set->AssignEntity(source);
  } else {
    DropProperties();
  }
}

void TkvDimStyleRefs::ResolveLinks(TkvDXFConverter* AConverter)
{
  // The set holds its own reference to the owner style, so it is resolved separately from the
  // style held here, even when the latter is no placeholder.
  if (TkvDXFDimensionProperties* set = PropertiesIfAny()) set->ResolveLinks(AConverter);
  if (!AConverter || !FStyleItem || !FStyleItem->IsLink()) return;
  auto* link = static_cast<TkvLinkObject*>(FStyleItem->GetItem());
  // A link that leads to nothing, or to something other than a dimension style, leaves the holder
  // empty.
  FStyleItem->SetItem(EntityAs<TkvDXFDimensionStyle>(link->GetObject(AConverter->GetSection(csDimStyles))));
}

// Reaches only a set that already exists; one made later gets its document from Properties.
void TkvDimStyleRefs::SetConverter(TkvDXFConverter* AConverter)
{
  if (TkvDXFDimensionProperties* set = PropertiesIfAny()) set->SetConverter(AConverter);
}

// The set gives up its owner before it is let go. The holders remain, so a style can be set again
// afterwards, which is no longer possible after Free.
void TkvDimStyleRefs::Release()
{
  if (TkvDXFDimensionProperties* set = PropertiesIfAny()) set->SetOwnerStyle(nullptr);
  DropProperties();
  if (FStyleItem) FStyleItem->SetItem(nullptr);
}

// Drops the holders for good: the getters then give nil, and SetStyle and Properties do nothing.
void TkvDimStyleRefs::Free()
{
  FPropertiesItem.reset();
  FStyleItem.reset();
}
