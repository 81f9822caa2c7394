// Dictionaries, dictionary variables, XRecords, scales and object-context data.
#include "document/DXFConvDictionaries.h"

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFDictionary.

KV_IMPLEMENT_CLASS(TkvDXFDictionary, TkvDXFTable)

UnicodeString TkvDXFDictionary::GetValue() const { return {}; }

void TkvDXFDictionary::SetValue(const UnicodeString&) {}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFDictionaryVar.

KV_IMPLEMENT_CLASS(TkvDXFDictionaryVar, TkvDXFDictionary)

TkvDXFDictionaryVar::TkvDXFDictionaryVar() { SetName(u"DICTIONARYVAR"); }

void TkvDXFDictionaryVar::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFDictionary::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvDXFDictionaryVar*>(ASource)) {
    FValue = source->FValue;
    FIntVal = source->FIntVal;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFXRecord.

KV_IMPLEMENT_CLASS(TkvDXFXRecord, TkvDXFOwneredItem)

TkvDXFXRecord::TkvDXFXRecord() : FData(new TkvCADExtendedData()) {}

bool TkvDXFXRecord::GetExtData(TkvCADExtendedData& AData) const
{
  if (!FData) return false;
  AData.AssignData(FData.get());
  return AData.DataCount() > 0;
}

void TkvDXFXRecord::SetExtData(const TkvCADExtendedData& AData)
{
  if (FData && FData.get() != &AData) FData->AssignData(&AData);
}

void TkvDXFXRecord::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFOwneredItem::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvDXFXRecord*>(ASource); source && source->FData)
    SetExtData(*source->FData);
}

void TkvDXFXRecord::ReleaseReferences()
{
  TkvDXFOwneredItem::ReleaseReferences();
  if (FData) FData->Clear();
}

void TkvDXFXRecord::FreeOwnedParts()
{
  TkvDXFOwneredItem::FreeOwnedParts();
  FData.reset();
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFScale.

KV_IMPLEMENT_CLASS(TkvDXFScale, TkvDXFOwneredItem)

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFObjectContextData.

KV_IMPLEMENT_CLASS(TkvDXFObjectContextData, TkvDXFOwneredItem)

TkvDXFObjectContextData::TkvDXFObjectContextData() : FScaleItem(new TkvTableItem()) {}

TkvDXFEntity* TkvDXFObjectContextData::GetScale() const { return FScaleItem ? FScaleItem->GetItem() : nullptr; }

void TkvDXFObjectContextData::SetScale(TkvDXFEntity* AValue)
{
  if (FScaleItem) FScaleItem->SetItem(AValue);
}

void TkvDXFObjectContextData::ReleaseReferences()
{
  TkvDXFOwneredItem::ReleaseReferences();
  SetScale(nullptr);
}

void TkvDXFObjectContextData::FreeOwnedParts()
{
  TkvDXFOwneredItem::FreeOwnedParts();
  FScaleItem.reset();
}
