// The extended handle table.
#include "document/DXFConvExtended.h"

#include "document/DXFConvDocument.h"
#include "document/DXFConvEntity.h"
#include "foundation/kvFunctionText.h"

// Keeps 200 slots of object handles, so that a numbered key in the XML form can stand for an
// object's handle. SaveHandle and RestoreHandle both take the slot from KeyIndex, whose negative
// results tell a key without a number from a malformed one. A slot holds 0 until a save fills it,
// so saves have to come before the restores that rely on them.
TkvConverterExtented::TkvConverterExtented(TkvDXFConverter* AOwner)
    : FOwner(AOwner), FHandleArray(std::make_unique<TkvInt64List>()), FSelectedHandles(std::make_unique<TkvInt64List>())
{
  if (!AOwner) throw EkvConverterExtented(u"Does not have owner!");
  FHandleArray->SetCount(KeyCount);
  for (int i = 0; i < KeyCount; ++i) FHandleArray->SetItem(i, 0);
}

TkvConverterExtented::~TkvConverterExtented() { FOwner = nullptr; }

int TkvConverterExtented::KeyIndex(std::u16string_view AKey)
{
  // Only the first "@" splits the key: "a@5" gives 5, "a@200" gives KeyOutOfRange and "a@b@7" is
  // malformed.
  const size_t at = AKey.find(u'@');
  if (at == std::u16string_view::npos) return NoKeyNumber;
  int64_t number = 0;
  if (!TryStrToInt64(TrimSpaces(AKey.substr(at + 1)), number)) return MalformedKey;
  if (number < 0) return MalformedKey;
  return number >= KeyCount ? KeyOutOfRange : static_cast<int>(number);
}

bool TkvConverterExtented::SaveHandle(std::u16string_view AKey, TkvDXFEntity* AObject)
{
  const int k = KeyIndex(AKey);
  if (k == MalformedKey) return false;
  if (k < 0 || k >= KeyCount || !AObject) return true;
  // This has to precede the read of the handle, which an object may not have yet.
  FOwner->AssignEntityHandle(AObject);
  FHandleArray->SetItem(k, static_cast<int64_t>(AObject->GetHandle()));
  return true;
}

uint64_t TkvConverterExtented::RestoreHandle(std::u16string_view AKey, bool* AMalformed) const
{
  if (AMalformed) *AMalformed = false;
  const int k = KeyIndex(AKey);
  if (k == MalformedKey) {
    if (AMalformed) *AMalformed = true;
    return 0;
  }
  if (k >= KeyCount) return 0;
  if (k >= 0) return static_cast<uint64_t>(FHandleArray->GetItem(k));
  // Only NoKeyNumber gets this far, so the whole key is read as a handle.
  int64_t handle = 0;
  if (!TryStrToInt64(TrimSpaces(AKey), handle)) {
    if (AMalformed) *AMalformed = true;
    return 0;
  }
  return static_cast<uint64_t>(handle);
}
