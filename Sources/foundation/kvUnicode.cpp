/*
 * Translates between Windows code-page numbers, charset labels and drawing code-page names.
 * FillCodePageIds enters the labels into the one table that CodePageIds returns; the table keeps
 * them in two sorted vectors, bisected when a label is given and walked from the front when a
 * number is given. CodePageToDWGName answers from fixed cases first and reshapes a label from the
 * table for the other numbers. CodePageOfDWGName goes the opposite way without the table: it
 * parses the digits in the name, or compares the name with a short list of fixed ones.
 */
#include "foundation/kvUnicode.h"

#include <algorithm>

namespace {

// substr stops at the end of s, so a text shorter than the prefix simply compares unequal.
bool StartsWith(std::u16string_view s, std::u16string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool IsDash(char16_t c) { return c == u'-' || c == u'_'; }

// The decimal number at the start of s (at most nine digits, so it never overflows); `digits` tells how many were
// read (0: no number).
int LeadingNumber(std::u16string_view s, size_t& digits)
{
  int n = 0;
  digits = 0;
  while (digits < s.size() && s[digits] >= u'0' && s[digits] <= u'9') {
    // A tenth digit rejects the whole number instead of cutting it: 1234567890 gives 0 with digits
    // 0, the same answer as a text with no leading number.
    if (digits == 9) {  // too long to be a code page
      digits = 0;
      return 0;
    }
    n = n * 10 + (s[digits] - u'0');
    ++digits;
  }
  return n;
}

// The order of the calls matters, because a label belongs to the first code page that enters it.
// iso-8859-1 goes in as an alias of 1252, so it reads as 1252, and the later call for 28591, which
// has that label as its primary one, leaves the table as it was. Moving a line up or down can
// therefore change what a label means.
void FillCodePageIds(TCodePageIdTable& t)
{
  t.AddId(437, u"IBM437", {u"DOS-437", u"437", u"cp437", u"csPC8", u"CodePage437"});
  t.AddId(720, u"dos-720", {});
  t.AddId(850, u"ibm850", {u"DOS-850"});
  t.AddId(852, u"ibm852", {u"cp852", u"DOS-852"});
  t.AddId(861, u"ibm861", {u"DOS-861"});
  t.AddId(862, u"dos-862", {});
  t.AddId(866, u"cp866", {u"ibm866", u"DOS-866"});
  t.AddId(869, u"ibm869", {u"DOS-869"});
  t.AddId(874, u"Windows-874", {u"DOS-874", u"iso-8859-11", u"TIS-620"});
  t.AddId(932, u"shift_jis", {u"x-sjis", u"ms_Kanji", u"csShiftJIS", u"x-ms-cp932"});
  t.AddId(936, u"gb2312", {u"GB_2312-80", u"iso-ir-58", u"chinese", u"csISO58GB231280", u"csGB2312"});
  t.AddId(949, u"ks_c_5601", {u"ks_c_5601-1987", u"korean", u"csKSC56011987"});
  t.AddId(950, u"big5", {u"csbig5", u"x-x-big5"});
  t.AddId(1250, u"Windows-1250", {u"x-cp1250"});
  t.AddId(1251, u"Windows-1251", {u"x-cp1251"});
  t.AddId(1252, u"Windows-1252",
          {u"ANSI_X3.4-1968", u"ANSI_X3.4-1986", u"ascii", u"cp367", u"cp819", u"csASCII", u"IBM367", u"ibm819",
           u"ISO_646.irv:1991", u"iso_8859-1", u"iso_8859-1:1987", u"ISO646-US", u"iso8859-1", u"iso-8859-1",
           u"iso-ir-100", u"iso-ir-6", u"latin1", u"us", u"us-ascii", u"x-ansi"});
  t.AddId(1253, u"Windows-1253", {});
  t.AddId(1254, u"Windows-1254", {u"ISO_8859-9", u"ISO_8859-9:1989", u"iso-8859-9", u"iso-ir-148", u"latin5"});
  t.AddId(1255, u"Windows-1255",
          {u"iso-8859-8", u"iso-8859-8i", u"ISO-8859-8 Visual", u"ISO_8859-8-I", u"ISO_8859-8", u"visual"});
  t.AddId(1256, u"Windows-1256", {u"cp1256"});
  t.AddId(1257, u"Windows-1257", {});
  t.AddId(1258, u"Windows-1258", {});
  t.AddId(1361, u"Johab", {});
  t.AddId(20105, u"us-ascii", {u"ascii"});
  t.AddId(20127, u"ascii",
          {u"us-ascii", u"ANSI_X3.4-1968", u"ANSI_X3.4-1986", u"cp367", u"csASCII", u"IBM367", u"ISO_646.irv:1991",
           u"ISO646-US", u"iso-ir-6us"});
  t.AddId(20866, u"koi8-r", {u"csKOI8R"});
  t.AddId(28591, u"iso-8859-1",
          {u"cp819", u"csISOLatin1", u"ibm819", u"iso_8859-1", u"iso_8859-1:1987", u"iso8859-1", u"iso-ir-100", u"l1",
           u"latin1"});
  t.AddId(28592, u"iso-8859-2",
          {u"iso8859-2", u"iso_8859-2", u"latin2", u"iso_8859-2:1987", u"iso-ir-101", u"l2", u"csISOLatin2"});
  t.AddId(28593, u"iso-8859-3",
          {u"csISOLatin3", u"ISO_8859-3", u"ISO_8859-3:1988", u"iso-ir-109", u"l3", u"latin3"});
  // The label of 28594 was long spelt "iso-8869-4": that spelling stays readable as an alias, but the preferred
  // label is the real one, so that texts declaring iso-8859-4 are recognised and the drawing name written for 28594
  // (iso8859-4) reads back as 28594.
  t.AddId(28594, u"iso-8859-4",
          {u"iso-8869-4", u"ISO_8859-4:1988", u"iso-ir-110", u"ISO_8859-4", u"latin4", u"l4", u"csISOLatin4"});
  t.AddId(28595, u"iso-8859-5",
          {u"ISO_8859-5:1988", u"iso-ir-144", u"ISO_8859-5", u"cyrillic", u"csISOLatinCyrillic", u"csISOLatin5"});
  t.AddId(28597, u"iso-8859-7",
          {u"ISO_8859-7:1987", u"iso-ir-126", u"ISO_8859-7", u"ELOT_928", u"ECMA-118", u"greek", u"greek8",
           u"csISOLatinGreek"});
  t.AddId(28598, u"iso-8859-8",
          {u"ISO_8859-8:1988", u"iso-ir-138", u"ISO_8859-8", u"ISO-8859-8", u"csISOLatinHebrew", u"hebrew", u"visual"});
  t.AddId(28599, u"iso-8859-9", {u"ISO_8859-9:1989", u"iso-ir-148", u"ISO_8859-9", u"latin5", u"l5"});
  t.AddId(50220, u"iso-2022-jp", {u"csISO2022JP"});
  t.AddId(50225, u"ISO-2022-KR", {u"csISO2022KR"});
  t.AddId(51932, u"x-euc-jp", {u"Extended_UNIX_Code_Packed_Format_for_Japanese", u"csEUCPkdFmtJapanese", u"x-euc"});
  t.AddId(52936, u"HZ-GB-2312", {});
  t.AddId(65000, u"UNICODE-1-1-UTF-7", {u"csUnicode11UTF7", u"utf-7"});
  t.AddId(65001, u"UTF-8", {u"unicode-1-1-utf-8", u"unicode-2-0-utf-8"});
}

}  // namespace

// Bisects the list, so the list must be ordered by the same CompareText that Insert uses.
// lower_bound gives the first label not less than name, which may be a different label, hence the
// second comparison. The returned pointer goes stale with the next Insert into that vector.
const TCodePageIdTable::Id* TCodePageIdTable::Find(const std::vector<Id>& list, std::u16string_view name)
{
  const auto it = std::lower_bound(list.begin(), list.end(), name,
                                   [](const Id& id, std::u16string_view n) { return CompareText(id.Name, n) < 0; });
  return (it != list.end() && CompareText(it->Name, name) == 0) ? &*it : nullptr;
}

// Places the label where lower_bound finds its position, which keeps the order Find depends on. It
// does not look for an equal label: AddId checks both lists before each call.
void TCodePageIdTable::Insert(std::vector<Id>& list, std::u16string_view name, int codePage)
{
  const auto it = std::lower_bound(list.begin(), list.end(), name,
                                   [](const Id& id, std::u16string_view n) { return CompareText(id.Name, n) < 0; });
  list.insert(it, Id{UnicodeString(name), codePage});
}

void TCodePageIdTable::AddId(int ACodePage, std::u16string_view APrimaryName,
                             std::initializer_list<std::u16string_view> ASecondaryNames)
{
  if (APrimaryName.empty() || IsExists(APrimaryName)) return;
  Insert(FPrimaryIds, APrimaryName, ACodePage);
  // Each alias is tested after the ones before it have gone in, so an alias that repeats the
  // primary label or an earlier alias in other letter case is dropped as well.
  for (auto name : ASecondaryNames)
    if (!name.empty() && !IsExists(name)) Insert(FSecondaryIds, name, ACodePage);
}

bool TCodePageIdTable::IsExists(std::u16string_view AName) const
{
  return Find(FPrimaryIds, AName) || Find(FSecondaryIds, AName);
}

int TCodePageIdTable::GetCodePage(std::u16string_view AName) const
{
  if (const Id* id = Find(FPrimaryIds, AName)) return id->CodePage;
  if (const Id* id = Find(FSecondaryIds, AName)) return id->CodePage;
  return -1;
}

UnicodeString TCodePageIdTable::GetName(int ACodePage) const
{
  // The lists are ordered by label, not by number, so a code page can only be found by walking
  // them.
  for (const auto* list : {&FPrimaryIds, &FSecondaryIds})
    for (const auto& id : *list)
      if (id.CodePage == ACodePage) return id.Name;
  return {};
}

const TCodePageIdTable& CodePageIds()
{
  // A local static is initialised once even when several threads make the first call together; the
  // others wait until the table is filled.
  static const TCodePageIdTable table = [] {
    TCodePageIdTable t;
    FillCodePageIds(t);
    return t;
  }();
  return table;
}

UnicodeString CodePageToDWGName(int ACodePage)
{
  // These spellings cannot be derived from the table: the label of 1252 is Windows-1252, but its
  // drawing name is ANSI_1252.
  switch (ACodePage) {
    case 437: case 850: case 852: case 855: case 857: case 860: case 861: case 863: case 864: case 865: case 866:
    case 869:
      return u"DOS" + AsciiToUnicode(std::to_string(ACodePage));
    case 874: case 932: case 1250: case 1251: case 1252: case 1253: case 1254: case 1255: case 1256: case 1257:
    case 1258: case 1259:
      return u"ANSI_" + AsciiToUnicode(std::to_string(ACodePage));
    case 936: return u"GB2312";
    case 949: return u"KSC5601";
    case 950: return u"BIG5";
    case 1200: return u"UTF-16";
    case 1361: return u"JOHAB";
    case 10000: return u"MAC-ROMAN";
    case 20127: return u"ASCII";
    default: break;
  }
  UnicodeString label = CodePageIds().GetName(ACodePage);
  // The upper-case copy serves only the prefix tests, and the result keeps the letter case of the
  // label. For 28595 the label iso-8859-5 loses its fourth character and becomes iso8859-5; for
  // 720, dos-720 becomes dos720. A number missing from the table gives an empty label, which fails
  // the tests and is returned empty.
  const UnicodeString upper = UpperCase(label);
  if ((StartsWith(upper, u"ISO") || StartsWith(upper, u"DOS")) && upper.size() > 3 && IsDash(upper[3]))
    return label.erase(3, 1);
  if (StartsWith(upper, u"WINDOWS")) {
    UnicodeString rest = label.substr(7);
    if (!rest.empty() && IsDash(rest[0])) rest[0] = u'_';
    return u"ANSI" + rest;
  }
  return label;
}

int CodePageOfDWGName(std::u16string_view AName)
{
  // The comparisons below are exact, so the prefixes and the entries of kNames must be written in
  // upper case.
  const UnicodeString name = UpperCase(AName);
  std::u16string_view rest = name;
  size_t digits = 0;
  for (std::u16string_view prefix : {u"ANSI", u"DOS"}) {
    if (StartsWith(rest, prefix)) {
      rest.remove_prefix(prefix.size());
      if (!rest.empty() && IsDash(rest[0])) rest.remove_prefix(1);
      // DOS850, DOS-850 and DOS_850 all give 850. Text after the digits is ignored, and a prefix
      // without digits gives 0.
      return LeadingNumber(rest, digits);
    }
  }
  if (StartsWith(rest, u"ISO")) {
    rest.remove_prefix(3);
    if (!rest.empty() && IsDash(rest[0])) rest.remove_prefix(1);
    const int n = LeadingNumber(rest, digits);
    // The number must be 8859 and something must follow it. ISO8859-2 gives n = 8859 with four
    // digits; five characters are then cut, leaving "2", and the result is 28590 + 2 = 28592.
    // ISO2022-JP stops here with 0.
    if (digits == 0 || digits == rest.size() || n != 8859) return 0;
    rest.remove_prefix(digits + 1);  // the number and the character that ended it
    return 28590 + LeadingNumber(rest, digits);
  }
  static const struct {
    std::u16string_view Name;
    int CodePage;
  } kNames[] = {{u"JOHAB", 1361}, {u"GB2312", 936},  {u"KSC5601", 949},    {u"BIG5", 950},
                {u"ASCII", 20127}, {u"UTF-16", 1200}, {u"MAC-ROMAN", 10000}};
  for (const auto& n : kNames)
    if (name == n.Name) return n.CodePage;
  return 0;
}
