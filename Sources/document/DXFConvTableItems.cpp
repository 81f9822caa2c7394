// The bases of table items: owned items, pen table items and items with a colour.
#include "document/DXFConvTableItems.h"

#include "document/DXFConvHandleMap.h"

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFOwneredItem.

KV_IMPLEMENT_CLASS(TkvDXFOwneredItem, TkvDXFEntity)

TkvDXFOwneredItem::TkvDXFOwneredItem() : FNamedItem(new TkvNamedItem(this)) {}

// FreeOwnedParts drops the owner record, so this and the other accessors test it first: afterwards
// the name reads as empty, the owner as nil, and the setters do nothing.
UnicodeString TkvDXFOwneredItem::GetName() const { return FNamedItem ? FNamedItem->GetName() : UnicodeString(); }

void TkvDXFOwneredItem::SetName(const UnicodeString& AValue)
{
  if (FNamedItem) FNamedItem->SetName(AValue);
}

UnicodeString TkvDXFOwneredItem::EntName() const
{
  UnicodeString name = GetName();
  return name.empty() ? TkvDXFEntity::EntName() : name;
}

UnicodeString TkvDXFOwneredItem::GetStrValue() const { return GetName(); }

TkvDXFEntity* TkvDXFOwneredItem::GetOwner() const { return FNamedItem ? FNamedItem->GetOwner() : nullptr; }

void TkvDXFOwneredItem::SetHandle(uint64_t AValue)
{
  // Setting the same handle again ends here, so the register hears of real changes only.
  if (AValue == FHandle) return;
  FHandle = AValue;
  // The register is given just the item, so FHandle must already hold the new value at this call.
  NoteHandleChange(this);
}

void TkvDXFOwneredItem::AssignOwner(TkvDXFEntity* AOwner)
{
  if (FNamedItem) FNamedItem->SetOwner(AOwner);
}

void TkvDXFOwneredItem::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFEntity::AssignEntity(ASource);
  // The name goes through SetName, so the index of this item's own owner follows it; this step
  // copies neither the handle nor the owner.
  if (const auto* source = dynamic_cast<const TkvDXFOwneredItem*>(ASource)) SetName(source->GetName());
}

void TkvDXFOwneredItem::ReleaseReferences()
{
  TkvDXFEntity::ReleaseReferences();
  // This needs the owner record, so it has to run before FreeOwnedParts; after that AssignOwner
  // has nothing to act on.
  AssignOwner(nullptr);
}

void TkvDXFOwneredItem::FreeOwnedParts()
{
  TkvDXFEntity::FreeOwnedParts();
  FNamedItem.reset();
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFPenTableItem.

KV_IMPLEMENT_CLASS(TkvDXFPenTableItem, TkvDXFOwneredItem)

void TkvDXFPenTableItem::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFOwneredItem::AssignEntity(ASource);
  // A source of another class leaves the flags as they are.
  if (const auto* source = dynamic_cast<const TkvDXFPenTableItem*>(ASource)) FFlags = source->FFlags;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFCustomColor.

KV_IMPLEMENT_CLASS(TkvDXFCustomColor, TkvDXFPenTableItem)

TkvDXFCustomColor::TkvDXFCustomColor() : FColor(ColorCADByLayer) {}

void TkvDXFCustomColor::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFPenTableItem::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvDXFCustomColor*>(ASource)) FColor = source->FColor;
}
