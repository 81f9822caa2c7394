// The extended handle table of a document: for its XML form, up to 200 numbered keys ("text@number", declared by
// the "HandleSave" attribute of an object) mapped to the handles of the objects that declared them, and a list of
// selected handles for callers that keep a selection.
#pragma once

#include <cstdint>
#include <memory>

#include "document/DXFConvTypes.h"
#include "foundation/kvLists.h"

// Raised when the table is made without a document.
KV_DECLARE_EXCEPTION(EkvConverterExtented, Exception);

class TkvConverterExtented : public TObject {
public:
  static constexpr int KeyCount = 200;
  // A key's number when it has none ("@" missing).
  static constexpr int NoKeyNumber = -1;
  // A key's number when the text after "@" is not a number: no key, and the caller reports it.
  static constexpr int MalformedKey = -2;
  // A key's number of 200 or more.
  static constexpr int KeyOutOfRange = 201;

  // Raises EkvConverterExtented "Does not have owner!" without a document.
  explicit TkvConverterExtented(TkvDXFConverter* AOwner);
  ~TkvConverterExtented() override;

  // NoKeyNumber without "@"; otherwise the number after the first "@" (KeyOutOfRange for 200 and more), or
  // MalformedKey when that text is not a number.
  static int KeyIndex(std::u16string_view AKey);
  // Records the handle of AObject (the document gives it one when it needs one) under the key's number; nothing for a
  // key without a number in 0..199. Answers false for a malformed key.
  bool SaveHandle(std::u16string_view AKey, TkvDXFEntity* AObject);
  // The handle of a key: a key without "@" is read as a handle itself (decimal, or hexadecimal after "$"); 0 for a
  // number of 200 or more, a number never saved, or text that reads as neither. AMalformed (when given) tells whether
  // the key did not read.
  uint64_t RestoreHandle(std::u16string_view AKey, bool* AMalformed = nullptr) const;

  TkvInt64List& SelectedHandles() const { return *FSelectedHandles; }

private:
  TkvDXFConverter* FOwner;
  std::unique_ptr<TkvInt64List> FHandleArray;
  std::unique_ptr<TkvInt64List> FSelectedHandles;
};
