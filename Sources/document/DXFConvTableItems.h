// The bases of the named members of tables and dictionaries: TkvDXFOwneredItem (a handle and an owner record with
// the name and the reference count), TkvDXFPenTableItem (the table item's flags) and TkvDXFCustomColor (a colour).
// Line types, layers, text and dimension styles, viewport records, layouts, XRecords and scales derive from them.
//
// An item is shared by reference (TkvTableItem holders count it): an item that a table owns is never freed by its
// holders; an item that no table owns is freed by its last holder.
#pragma once

#include <cstdint>

#include "document/DXFConvEntity.h"

class TkvDXFOwneredItem : public TkvDXFEntity {
public:
  KV_DECLARE_CLASS()
  // The root's attributes, then "Name".
  KV_DECLARE_XML_PROPERTIES()

  TkvDXFOwneredItem();

  uint64_t GetHandle() const override { return FHandle; }
  // A new value is told to the document's handle register (NoteHandleChange).
  void SetHandle(uint64_t AValue) override;
  UnicodeString GetName() const override;
  // Through the owner record: the owner's name index takes the new name.
  void SetName(const UnicodeString& AValue) override;
  // The name; the class kind name when the name is empty.
  UnicodeString EntName() const override;
  // The name.
  UnicodeString GetStrValue() const override;
  TkvNamedItem* GetNamedItem() const override { return FNamedItem.get(); }
  TkvDXFEntity* GetOwner() const override;
  void AssignOwner(TkvDXFEntity* AOwner) override;
  // The root's copy, then the name of another owned item.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The inherited step, then the owner is dropped (and its reference with it).
  void ReleaseReferences() override;
  void FreeOwnedParts() override;

protected:
  uint64_t FHandle = 0;

private:
  TObjectPtr<TkvNamedItem> FNamedItem;
};

// An owned item with the standard flags of a table item (DXF group 70).
class TkvDXFPenTableItem : public TkvDXFOwneredItem {
public:
  KV_DECLARE_CLASS()

  int32_t GetFlags() const override { return FFlags; }
  void SetFlags(int32_t AValue) override { FFlags = AValue; }
  void AssignEntity(const TkvDXFEntity* ASource) override;

protected:
  int32_t FFlags = 0;
};

// A table item with a colour of its own (index 256, by layer, at creation).
class TkvDXFCustomColor : public TkvDXFPenTableItem {
public:
  KV_DECLARE_CLASS()
  // Then "Color".
  KV_DECLARE_XML_PROPERTIES()

  TkvDXFCustomColor();

  TkvColorCAD GetColorCAD() const override { return FColor; }
  void SetColorCAD(const TkvColorCAD& AValue) override { FColor = AValue; }
  void AssignEntity(const TkvDXFEntity* ASource) override;

protected:
  TkvColorCAD FColor;
};
