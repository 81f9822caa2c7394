// Deferred references: the placeholder TkvLinkObject that a reader stores where an object is referred to by name,
// handle, index or dimension arrow kind before that object exists. The link-resolution pass has every holder ask
// its placeholder for the real object in the container the reference points into and store that object instead.
//
// Lifetime: placeholders belong to the reader that made them (one per name and table, or per handle, shared by
// every reference), and the reader frees them after the read. Holders (TkvTableItem) never count or free a
// placeholder, but they are on its list of holders: a placeholder freed while holders still hold it (a read that
// failed before the link pass) leaves each of them holding nil. References to placeholders are kept in holders only.
//
// A placeholder is a TkvDXFEntity so that it can stand wherever a reference to a model object is stored; it is
// recognised by its exact class (IsLinkObject).
#pragma once

#include <cstdint>

#include "document/DXFConvEntity.h"

enum TkvLinkObjectDataType : uint8_t { lodtName, lodtHandle, lodtIndex, lodtDimArrow };

// What a placeholder refers to: a name, or one 64-bit value read as a handle, a child index (low 32 bits, signed) or
// a dimension arrow kind (low byte, signed; -1 means none).
struct TkvLinkObjectData {
  TkvLinkObjectDataType LinkType = lodtName;
  UnicodeString Name;
  uint64_t Value = 0;

  uint64_t Handle() const { return Value; }
  int32_t Index() const { return static_cast<int32_t>(static_cast<uint32_t>(Value)); }
  int8_t ArrowType() const { return static_cast<int8_t>(static_cast<uint8_t>(Value)); }
};

class TkvLinkObject : public TkvDXFEntity {
public:
  KV_DECLARE_CLASS()

  TkvLinkObject() = default;
  // By name.
  explicit TkvLinkObject(const UnicodeString& AName);
  // The given kind with a 64-bit value: a handle for lodtHandle, an index in the low 32 bits for lodtIndex.
  TkvLinkObject(TkvLinkObjectDataType ALinkType, uint64_t AValue);
  // A dimension arrow kind.
  explicit TkvLinkObject(int8_t AArrowType);
  explicit TkvLinkObject(const TkvLinkObjectData& AData);

  TkvLinkObjectDataType GetLinkType() const { return FData.LinkType; }
  const TkvLinkObjectData& GetData() const { return FData; }
  // By name: the name; by arrow kind: the arrow block name of the kind (empty for -1); otherwise empty.
  UnicodeString GetName() const override;
  // The placeholder now refers to that name.
  void SetName(const UnicodeString& AValue) override;

  // The object the placeholder refers to in AOwner: by handle the child with that handle (first level), by index
  // that child (nil outside the children), by name or arrow kind FindEntByName of the name. The answer is kept: a
  // placeholder resolves once, and answers the same object when asked again with another owner. Nil when nothing
  // is found or AOwner is nil (and nothing was found before).
  TkvDXFEntity* GetObject(const TkvDXFEntity* AOwner);
  // The resolved object, nil until found.
  TkvDXFEntity* GetResolved() const { return FObject; }

  // The holders that hold the placeholder.
  TkvHolderLinks& Holders() { return FHolders; }
  TkvHolderLinks* GetHolderLinks() override { return &FHolders; }

private:
  TkvDXFEntity* FObject = nullptr;
  TkvLinkObjectData FData;
  TkvHolderLinks FHolders;
};

// True when AObject is a placeholder: exactly of class TkvLinkObject.
bool IsLinkObject(const TObject* AObject);

// Empty for nil, GetName of a placeholder, otherwise the object's GetName.
UnicodeString GetLinkOrEntityName(const TkvDXFEntity* AObject);
