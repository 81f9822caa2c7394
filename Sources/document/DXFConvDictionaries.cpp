// Dictionaries, dictionary variables, XRecords, scales and object-context data.
#include "document/DXFConvDictionaries.h"

#include <functional>
#include <unordered_set>

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFDictionary.

KV_IMPLEMENT_CLASS(TkvDXFDictionary, TkvDXFTable)

UnicodeString TkvDXFDictionary::GetValue() const { return {}; }

// A plain dictionary drops the value without an error, so code may set a value on an entry of
// either kind. The override in TkvDXFDictionaryVar is the one that stores it.
void TkvDXFDictionary::SetValue(const UnicodeString&) {}

void TkvDXFDictionary::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFTable::AssignEntity(ASource);
  // A source of another class still passes through the table's copy above; the two flags then keep
  // their present values.
  if (const auto* source = CachedCast<const TkvDXFDictionary>(ASource)) {
    FHardOwner = source->FHardOwner;
    FCloning = source->FCloning;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFDictionaryVar.

KV_IMPLEMENT_CLASS(TkvDXFDictionaryVar, TkvDXFDictionary)

TkvDXFDictionaryVar::TkvDXFDictionaryVar() { SetName(u"DICTIONARYVAR"); }

void TkvDXFDictionaryVar::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFDictionary::AssignEntity(ASource);
  // A plain dictionary as the source gives its entries' copy and its flags through the call above,
  // while this variable keeps its own value and schema number.
  if (const auto* source = dynamic_cast<const TkvDXFDictionaryVar*>(ASource)) {
    FValue = source->FValue;
    FIntVal = source->FIntVal;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFXRecord.

KV_IMPLEMENT_CLASS(TkvDXFXRecord, TkvDXFOwneredItem)

TkvDXFXRecord::TkvDXFXRecord() : FData(new TkvCADExtendedData()) {}

// False has two causes: after FreeOwnedParts there is no list and AData is left untouched, whereas
// an empty record is copied first and then answers by the count.
bool TkvDXFXRecord::GetExtData(TkvCADExtendedData& AData) const
{
  if (!FData) return false;
  AData.AssignData(FData.get());
  return AData.DataCount() > 0;
}

void TkvDXFXRecord::SetExtData(const TkvCADExtendedData& AData)
{
  // GetData hands out this very list, so a caller can pass it back in; the address test keeps the
  // list from being assigned onto itself. After FreeOwnedParts the call does nothing.
  if (FData && FData.get() != &AData) FData->AssignData(&AData);
}

void TkvDXFXRecord::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFOwneredItem::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFXRecord*>(ASource);
  // Going through SetExtData keeps its two guards in force. The cloning flag is copied separately,
  // so it arrives even when the source has no list.
  if (source && source->FData) SetExtData(*source->FData);
  if (source) FCloning = source->FCloning;
}

void TkvDXFXRecord::ReleaseReferences()
{
  TkvDXFOwneredItem::ReleaseReferences();
  // Here the list is emptied but stays allocated, so GetData remains usable until FreeOwnedParts.
  // After that GetData must not be called, since it dereferences the pointer untested.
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

std::span<const TkvStandardScale> StandardAnnotationScales()
{
  // Static storage keeps the returned span valid for the whole run. An imperial row counts inches:
  // 1/8" = 1'-0" is 0.125 on paper for 12 drawn, a factor of 1:96.
  static constexpr TkvStandardScale scales[] = {
      {u"1:1", 1, 1},
      {u"1:2", 1, 2},
      {u"1:4", 1, 4},
      {u"1:5", 1, 5},
      {u"1:8", 1, 8},
      {u"1:10", 1, 10},
      {u"1:16", 1, 16},
      {u"1:20", 1, 20},
      {u"1:30", 1, 30},
      {u"1:40", 1, 40},
      {u"1:50", 1, 50},
      {u"1:100", 1, 100},
      {u"2:1", 2, 1},
      {u"4:1", 4, 1},
      {u"8:1", 8, 1},
      {u"10:1", 10, 1},
      {u"100:1", 100, 1},
      {u"1/128\" = 1'-0\"", 0.0078125, 12},
      {u"1/64\" = 1'-0\"", 0.015625, 12},
      {u"1/32\" = 1'-0\"", 0.03125, 12},
      {u"1/16\" = 1'-0\"", 0.0625, 12},
      {u"3/32\" = 1'-0\"", 0.09375, 12},
      {u"1/8\" = 1'-0\"", 0.125, 12},
      {u"3/16\" = 1'-0\"", 0.1875, 12},
      {u"1/4\" = 1'-0\"", 0.25, 12},
      {u"3/8\" = 1'-0\"", 0.375, 12},
      {u"1/2\" = 1'-0\"", 0.5, 12},
      {u"3/4\" = 1'-0\"", 0.75, 12},
      {u"1\" = 1'-0\"", 1, 12},
      {u"1-1/2\" = 1'-0\"", 1.5, 12},
      {u"3\" = 1'-0\"", 3, 12},
      {u"6\" = 1'-0\"", 6, 12},
      {u"1'-0\" = 1'-0\"", 12, 12},
  };
  return scales;
}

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
  // The holder itself survives this step, so a scale can be set again until FreeOwnedParts removes
  // the holder; from then on GetScale answers null.
  SetScale(nullptr);
}

void TkvDXFObjectContextData::FreeOwnedParts()
{
  TkvDXFOwneredItem::FreeOwnedParts();
  FScaleItem.reset();
}

// ---------------------------------------------------------------------------------------------------------------
// Trees of XRECORDs.

bool IsPlainDictionary(const TkvDXFEntity* AObject)
{
  // A dictionary variable derives from the dictionary class, so the first cast accepts it too and
  // the second has to rule it out.
  return CachedCast<const TkvDXFDictionary>(AObject) && !CachedCast<const TkvDXFDictionaryVar>(AObject);
}

bool VisitXRecordTree(const TkvDXFEntity* ADictionary, bool AExtensions,
                      const std::function<bool(const TkvDXFEntity*)>& AVisit)
{
  if (!IsPlainDictionary(ADictionary)) return false;
  // Dictionaries are nested as deep as a file makes them: the walk keeps its own list.
  std::unordered_set<const TkvDXFEntity*> seen;
  std::vector<const TkvDXFEntity*> pending{ADictionary};
  while (!pending.empty()) {
    const TkvDXFEntity* dictionary = pending.back();
    pending.pop_back();
    // Several parents may push the same dictionary before it is taken off the list, so the test
    // belongs here, not at the push. It also ends the walk when dictionaries contain each other.
    if (!seen.insert(dictionary).second) continue;
    if (const TkvDXFEntity* extension = dictionary->GetDictionary(); AExtensions && IsPlainDictionary(extension))
      pending.push_back(extension);
    for (int i = 0; i < dictionary->GetCount(); ++i) {
      const TkvDXFEntity* entry = dictionary->GetEntity(i);
      // The records of one dictionary are visited in entry order before those of its nested
      // dictionaries. Only dictionaries are remembered, so a record entered in two of them is
      // visited twice.
      if (CachedCast<const TkvDXFXRecord>(entry) && !AVisit(entry)) return true;
      if (IsPlainDictionary(entry)) pending.push_back(entry);
    }
  }
  return false;
}

bool IsXRecordTree(const TkvDXFEntity* AObject)
{
  // The visitor below answers false at the first record, which stops the walk and turns "stopped
  // early" into "found one". An object that is neither record nor plain dictionary gives false.
  if (CachedCast<const TkvDXFXRecord>(AObject)) return true;
  // A dictionary's own extension dictionary is part of the tree (R13 and R14 files keep round-trip records so).
  return VisitXRecordTree(AObject, true, [](const TkvDXFEntity*) { return false; });
}

std::vector<TkvDXFEntity*> XRecordTreeEntries(const TkvDXFEntity* ADictionary)
{
  std::vector<TkvDXFEntity*> entries;
  if (!ADictionary) return entries;
  // Only direct entries are returned, each judged by a walk of its own: a nested dictionary whose
  // single record lies three levels down counts as one entry here.
  for (int i = 0; i < ADictionary->GetCount(); ++i)
    if (TkvDXFEntity* entry = ADictionary->GetEntity(i); entry && entry != ADictionary && IsXRecordTree(entry))
      entries.push_back(entry);
  return entries;
}
