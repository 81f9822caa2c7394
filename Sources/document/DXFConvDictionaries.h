// The small objects of the OBJECTS section: the named-object dictionary, the dictionary variable (DICTIONARYVAR),
// the XRecord, the annotation scale (SCALE), the object-context data that refers to a scale, and the holder through
// which the document keeps an object's extension dictionary.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "document/DXFConvGroups.h"
#include "document/DXFConvTableItems.h"
#include "foundation/ExtData.h"

// A named-object dictionary. Its Value is always empty; dictionary variables keep one.
class TkvDXFDictionary : public TkvDXFTable {
public:
  KV_DECLARE_CLASS()

  virtual UnicodeString GetValue() const;
  virtual void SetValue(const UnicodeString& AValue);
  // Its entries are owned by it (hard pointers, DXF 280 = 1 and 360 entries), as a file gave; off by default.
  bool GetHardOwner() const { return FHardOwner; }
  void SetHardOwner(bool AValue) { FHardOwner = AValue; }
  // The duplicate record cloning flag (DXF 281): 1 (keep existing) by default.
  int16_t GetCloning() const { return FCloning; }
  void SetCloning(int16_t AValue) { FCloning = AValue; }
  // The table's copy, then the two flags of another dictionary.
  void AssignEntity(const TkvDXFEntity* ASource) override;

private:
  bool FHardOwner = false;
  int16_t FCloning = 1;
};

// A named string value with a schema number (DICTIONARYVAR); named "DICTIONARYVAR" at creation.
class TkvDXFDictionaryVar : public TkvDXFDictionary {
public:
  KV_DECLARE_CLASS()
  // The table's attributes, then "DictValue".
  KV_DECLARE_XML_PROPERTIES()

  TkvDXFDictionaryVar();

  UnicodeString GetValue() const override { return FValue; }
  void SetValue(const UnicodeString& AValue) override { FValue = AValue; }
  int32_t GetIntVal() const { return FIntVal; }
  void SetIntVal(int32_t AValue) { FIntVal = AValue; }
  // The dictionary's copy, then the value and the schema number of another variable.
  void AssignEntity(const TkvDXFEntity* ASource) override;

private:
  int32_t FIntVal = 0;
  UnicodeString FValue;
};

// A list of typed extended-data items.
class TkvDXFXRecord : public TkvDXFOwneredItem {
public:
  KV_DECLARE_CLASS()

  TkvDXFXRecord();

  TkvCADExtendedData& GetData() const { return *FData; }
  // AData receives a copy of every item; answers whether it then holds any.
  bool GetExtData(TkvCADExtendedData& AData) const override;
  // The record's items become a copy of AData's.
  void SetExtData(const TkvCADExtendedData& AData) override;
  // The duplicate record cloning flag (DXF 280, from R2000): 1 (keep existing) by default.
  int16_t GetCloning() const { return FCloning; }
  void SetCloning(int16_t AValue) { FCloning = AValue; }
  // The owned item's copy, then the items and cloning flag of another XRecord.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The inherited step, then every item is freed.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;

private:
  TObjectPtr<TkvCADExtendedData> FData;
  int16_t FCloning = 1;
};

// An annotation scale: "1:1" with both scales 1.0 at creation.
class TkvDXFScale : public TkvDXFOwneredItem {
public:
  KV_DECLARE_CLASS()
  // Then "Description", "LayoutScale", "ModelScale".
  KV_DECLARE_XML_PROPERTIES()

  double GetModelScale() const { return FModelScale; }
  void SetModelScale(double AValue) { FModelScale = AValue; }
  const UnicodeString& GetDescription() const { return FDescription; }
  void SetDescription(const UnicodeString& AValue) { FDescription = AValue; }
  double GetLayoutScale() const { return FLayoutScale; }
  void SetLayoutScale(double AValue) { FLayoutScale = AValue; }

private:
  double FModelScale = 1.0;
  UnicodeString FDescription = u"1:1";
  double FLayoutScale = 1.0;
};

// One annotation scale of the authoring program's standard list: its name, and the paper units the drawing units
// show at.
struct TkvStandardScale {
  const char16_t* Name;
  double PaperUnits;
  double DrawingUnits;
};

// The authoring program's standard list of annotation scales, in its order ("1:1", of unit scale, first; the metric
// ones, then the imperial ones): the scale list the DWG writer writes, and the scales a read leaves out without a loss.
std::span<const TkvStandardScale> StandardAnnotationScales();

// Object-context data: refers to its scale through a counting holder, so that the scale stays alive while it is
// referred to, also after it left its dictionary.
class TkvDXFObjectContextData : public TkvDXFOwneredItem {
public:
  KV_DECLARE_CLASS()
  // Then "Scale" (the scale's name); the scale is not read back.
  int WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode) override;

  TkvDXFObjectContextData();

  TkvDXFEntity* GetScale() const;
  void SetScale(TkvDXFEntity* AValue);
  TkvTableItem* ScaleItem() const { return FScaleItem.get(); }
  // The inherited step, then the scale is released.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;

private:
  TObjectPtr<TkvTableItem> FScaleItem;
};

// The holder of an object's extension dictionary in the document's entity dictionary: the dictionary (counted) and
// the object it belongs to.
class TkvDictionaryItem : public TkvTableItem {
public:
  explicit TkvDictionaryItem(TkvDXFEntity* AEntity) : FEntity(AEntity) {}

  TkvDXFEntity* GetEntity() const { return FEntity; }

private:
  TkvDXFEntity* FEntity;
};

// A dictionary that is no dictionary variable.
bool IsPlainDictionary(const TkvDXFEntity* AObject);
// An XRECORD, or a dictionary with an XRECORD somewhere below it (through dictionaries and their extension
// dictionaries): what the readers keep and the writers write of the dictionaries of other applications.
bool IsXRecordTree(const TkvDXFEntity* AObject);
// Calls AVisit with each XRECORD of a dictionary's tree (the dictionary and the dictionaries in it, as deep as they
// go, and with AExtensions their extension dictionaries, each once) until it answers false; answers whether it did.
bool VisitXRecordTree(const TkvDXFEntity* ADictionary, bool AExtensions,
                      const std::function<bool(const TkvDXFEntity*)>& AVisit);
// The entries of a dictionary that are XRECORD trees, in order.
std::vector<TkvDXFEntity*> XRecordTreeEntries(const TkvDXFEntity* ADictionary);
