// Deferred references.
#include "document/DXFConvLinks.h"

KV_IMPLEMENT_CLASS(TkvLinkObject, TkvDXFEntity)

TkvLinkObject::TkvLinkObject(const UnicodeString& AName) { FData.Name = AName; }

TkvLinkObject::TkvLinkObject(TkvLinkObjectDataType ALinkType, uint64_t AValue)
{
  FData.LinkType = ALinkType;
  FData.Value = AValue;
}

TkvLinkObject::TkvLinkObject(int8_t AArrowType)
{
  FData.LinkType = lodtDimArrow;
  // The kind is kept as one unsigned byte: -1 is stored as 255, and ArrowType turns 255 back into
  // -1.
  FData.Value = static_cast<uint8_t>(AArrowType);
}

TkvLinkObject::TkvLinkObject(const TkvLinkObjectData& AData) : FData(AData) {}

UnicodeString TkvLinkObject::GetName() const
{
  switch (FData.LinkType) {
    case lodtName: return FData.Name;
    case lodtDimArrow: return UnicodeString(ArrowNameOf(FData.ArrowType()));
    default: return {};
  }
}

// Whatever kind the placeholder had, it becomes a reference by name; a handle or index left in
// Value is no longer consulted by GetName.
void TkvLinkObject::SetName(const UnicodeString& AValue)
{
  FData.LinkType = lodtName;
  FData.Name = AValue;
}

TkvDXFEntity* TkvLinkObject::GetObject(const TkvDXFEntity* AOwner)
{
  // Only a found object ends the search for good. A nil answer is not remembered as final, so a
  // later call with an owner that holds the object can still succeed.
  if (FObject || !AOwner) return FObject;
  TkvDXFEntity* found = nullptr;
  switch (FData.LinkType) {
    case lodtHandle: found = AOwner->FindEntByHandle(FData.Handle()); break;
    case lodtIndex: {
      // The low 32 bits are read as signed, so 0xFFFFFFFF becomes -1 and is turned away by the
      // range test.
      const int32_t index = FData.Index();
      if (index >= 0 && index < AOwner->GetCount()) found = AOwner->GetEntity(index);
      break;
    }
    case lodtName:
    case lodtDimArrow: found = AOwner->FindEntByName(GetName()); break;
  }
  FObject = found;
  return found;
}

// A class derived from TkvLinkObject would not count. GetLinkOrEntityName relies on this test for
// its static_cast.
bool IsLinkObject(const TObject* AObject) { return IsExactClass(AObject, TkvLinkObject::StaticClass()); }

UnicodeString GetLinkOrEntityName(const TkvDXFEntity* AObject)
{
  if (!AObject) return {};
  if (IsLinkObject(AObject)) return static_cast<const TkvLinkObject*>(AObject)->GetName();
  return AObject->GetName();
}
