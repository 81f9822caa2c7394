// Names of character sets in the two vocabularies drawings and XML texts use: drawing code-page names such as
// ANSI_1252 or DOS850 (the value of $DWGCODEPAGE), and charset labels such as iso-8859-2 or windows-1251. Both map to
// Windows code-page numbers. The byte conversions themselves are in kvFunctionText.
#pragma once

#include <initializer_list>
#include <vector>

#include "foundation/kvSysUtils.h"

// Charset labels with their code pages: for each code page one preferred (primary) label and its aliases
// (secondary labels). Both lists stay sorted, compare labels without regard to letter case, and hold no label twice.
class TCodePageIdTable {
public:
  TCodePageIdTable() = default;

  // Enters APrimaryName as the primary label of ACodePage, then each of ASecondaryNames that is not yet present as a
  // secondary label. Does nothing at all when APrimaryName is empty or already present (as either kind).
  void AddId(int ACodePage, std::u16string_view APrimaryName, std::initializer_list<std::u16string_view> ASecondaryNames);
  // True when AName is a primary or a secondary label.
  bool IsExists(std::u16string_view AName) const;
  // The code page of a label, primary labels first; -1 when it is neither.
  int GetCodePage(std::u16string_view AName) const;
  // The first primary label (in sorted order) of the code page, else the first such secondary label, else empty.
  UnicodeString GetName(int ACodePage) const;

private:
  struct Id {
    UnicodeString Name;
    int CodePage;
  };
  static const Id* Find(const std::vector<Id>& list, std::u16string_view name);
  static void Insert(std::vector<Id>& list, std::u16string_view name, int codePage);

  std::vector<Id> FPrimaryIds;
  std::vector<Id> FSecondaryIds;
};

// The table of charset labels, filled once on first use and only read afterwards (from any thread).
const TCodePageIdTable& CodePageIds();

// The drawing code-page name of a Windows code page (850 gives DOS850, 1252 ANSI_1252, 936 GB2312, 28592
// iso8859-2); empty when the code page is not known.
UnicodeString CodePageToDWGName(int ACodePage);
// The Windows code page of a drawing code-page name, letter case ignored; 0 when the name is not recognised.
int CodePageOfDWGName(std::u16string_view AName);
