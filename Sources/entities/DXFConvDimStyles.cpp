// Dimension styles.
#include "entities/DXFConvDimStyles.h"

#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvLinks.h"

KV_IMPLEMENT_CLASS(TkvDXFDimensionStyle, TkvDXFPenTableItem)

TkvDXFDimensionStyle::TkvDXFDimensionStyle() : FTextStyleItem(new TkvTableItem())
{
  SetName(u"STANDARD");
  InitProps();
}

void TkvDXFDimensionStyle::InitProps(const TkvHeadVarStruct* AHeader)
{
  FDimProps = (AHeader ? *AHeader : DefaultHeadVars).DimProps;
  SetTextStyle(nullptr);
}

TkvDXFEntity* TkvDXFDimensionStyle::GetTextStyle() const
{
  return FTextStyleItem ? FTextStyleItem->GetItem() : nullptr;
}

void TkvDXFDimensionStyle::SetTextStyle(TkvDXFEntity* AValue)
{
  if (FTextStyleItem) FTextStyleItem->SetItem(AValue);
}

void TkvDXFDimensionStyle::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFPenTableItem::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFDimensionStyle*>(ASource);
  if (!source || source == this) return;
  FDimProps = source->FDimProps;
  SetTextStyle(source->GetTextStyle());
}

void TkvDXFDimensionStyle::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFPenTableItem::ResolveLinks(AConverter);
  if (!AConverter || !FTextStyleItem || !FTextStyleItem->IsLink()) return;
  auto* link = static_cast<TkvLinkObject*>(FTextStyleItem->GetItem());
  SetTextStyle(link->GetObject(AConverter->GetSection(csStyles)));
}

void TkvDXFDimensionStyle::ReleaseReferences()
{
  TkvDXFPenTableItem::ReleaseReferences();
  SetTextStyle(nullptr);
}

void TkvDXFDimensionStyle::FreeOwnedParts()
{
  TkvDXFPenTableItem::FreeOwnedParts();
  FTextStyleItem.reset();
}
