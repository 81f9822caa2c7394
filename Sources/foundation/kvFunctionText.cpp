/*
 * Converts text between UTF-16, code-page bytes and the \U+ and \M+ escapes, maps drawing
 * code-page numbers to Windows pages and back, and supplies the search, replace, split, compare
 * and number-reading helpers. Escapes are decoded in one pass per kind, and the \M+ kind reaches
 * its character through the double-byte conversion that callers can also use directly. Replacing
 * runs through two loops: one searches its own result again, the other copies once from left to
 * right. The routines whose names start with Pos count from 1 and answer 0 for no match, while
 * FindNoCase counts from 0 and answers npos. The static tables are constant, so calls share no
 * changing state.
 */
#include "foundation/kvFunctionText.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "foundation/kvUnicode.h"

namespace {

constexpr std::u16string_view kEscapeU = u"\\U+";
constexpr std::u16string_view kEscapeM = u"\\M+";

// Characters read as one hexadecimal number; -1 when any of them is no hexadecimal digit.
int HexOrMinusOne(std::u16string_view s)
{
  // An empty view gives 0, not -1. The callers pass at most four digits, so the value stays within
  // 0xFFFF and cannot overflow the int.
  int v = 0;
  for (char16_t c : s) {
    const int d = HexDigitValue(c);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// The character an escape's digits stand for; 0 when they stand for none (a digit that is no hexadecimal digit, the
// code 0, bytes of no character).
char16_t DecodeEscapeU(std::u16string_view digits) { return static_cast<char16_t>(std::max(0, HexOrMinusOne(digits))); }

// Expects five digits: one for the kind, two for the lead byte, two for the trail byte. "182A0" is
// kind 1 (code page 932) with bytes 82 A0, which is U+3042. With fewer than three characters the
// last substr would throw, so the caller checks the length first.
char16_t DecodeEscapeM(std::u16string_view digits)
{
  const int kind = HexOrMinusOne(digits.substr(0, 1));
  const int lead = HexOrMinusOne(digits.substr(1, 2));
  const int trail = HexOrMinusOne(digits.substr(3, 2));
  if (kind < 0 || lead < 0 || trail < 0) return 0;
  return DBCSCharToUnicode(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail), kind);
}

bool EndsWith(std::u16string_view s, std::u16string_view suffix)
{
  // The size test has to come first: the subtraction is unsigned and would wrap for a text shorter
  // than the suffix.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Decodes one kind of escape. Deleting an escape and inserting its character can make a new escape that starts at
// most two characters before the inserted one; everything before that has been searched already. So the text is
// read once from left to right into `out`, and whenever `out` ends with the prefix, the escape is decoded there and
// its character goes back into `out`, where it may complete the next prefix. This is the result of searching again
// from the start after each escape, in linear time. An escape that is not valid (cut short by the end of the text,
// or whose digits stand for no character) stays as written: its prefix is kept, and nothing before the end of it
// starts an escape again (`kept`); the characters after the prefix are read as text.
UnicodeString DecodeEscapeKind(std::u16string_view text, std::u16string_view prefix, size_t count,
                               char16_t (*decode)(std::u16string_view))
{
  if (text.find(prefix) == std::u16string_view::npos) return UnicodeString(text);
  UnicodeString out;
  out.reserve(text.size());
  // i is the next unread character of the text; an escape's digits are taken from there and never
  // pass through `out`.
  size_t i = 0;
  size_t kept = 0;
  while (i < text.size()) {
    out.push_back(text[i++]);
    // This is a loop because an inserted character can complete a prefix by itself. In
    // "\U\U+002B0041" the inner escape gives "+", `out` then ends with "\U+" again, and the digits
    // 0041 turn it into "A".
    while (out.size() >= kept + prefix.size() && EndsWith(out, prefix)) {
      // Too few characters left gives 0, the same answer as digits that stand for no character, so
      // both cases keep the prefix as written.
      const char16_t c = text.size() - i >= count ? decode(text.substr(i, count)) : 0;
      if (c == 0) {
        kept = out.size();
        break;
      }
      out.resize(out.size() - prefix.size());
      i += count;
      out.push_back(c);
    }
  }
  return out;
}

// Writes four digits in every case, since the decoder reads exactly four: 0xE9 becomes "\U+00E9".
void AppendHex4(AnsiString& out, char16_t c)
{
  static const char kHex[] = "0123456789ABCDEF";
  out += "\\U+";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
}

// The drawing code-page numbers 0..60 of DWG files and their Windows code pages: 1 ASCII, 2 .. 10 ISO 8859-1 .. 9,
// 11 .. 21 the DOS pages (437 .. 869), 22 DOS932, 23 Macintosh, 24 BIG5, 25 KSC5601, 26 JOHAB, 27 DOS866, 28 .. 44 the
// ANSI pages (31 GB2312); 0 and the numbers from 45 on name none.
int DWGCodePageTable(int number)
{
  // The index is the drawing number itself, so entries may be appended but not moved. The table
  // ends at 44.
  static const int kTable[] = {0,     20127, 28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 437,
                               850,   852,   855,   857,   860,   861,   863,   864,   865,   869,   932,   10000,
                               950,   949,   1361,  866,   1250,  1251,  1252,  936,   1253,  1254,  1255,  1256,
                               1257,  874,   932,   936,   949,   950,   1361,  1200,  1258};
  return number >= 0 && number < static_cast<int>(std::size(kTable)) ? kTable[number] : 0;
}

// The numbers of the ANSI pages first: a code page that also has an older number (936 is GB2312 as well as
// ANSI_936) is written under its ANSI one.
int DWGCodePageNumberOf(int CodePage)
{
  // Skipping 31 matters because it comes before 39 and both hold 936. Other doubles resolve the
  // same way: 932 gives 38 rather than 22, and 950 gives 41 rather than 24. A page without an ANSI
  // number, such as 866, is found by the second loop as 27.
  for (int n = 28; n <= 44; ++n)
    if (n != 31 && DWGCodePageTable(n) == CodePage) return n;
  for (int n = 1; n <= 60; ++n)
    if (DWGCodePageTable(n) == CodePage) return n;
  return 0;
}

// The common loop of ReplaceTextNoCase and ReplaceAlternating. The first occurrence is replaced each time; a new
// occurrence can only begin within the pattern's length before the inserted text, so the next search starts there
// (the same result as searching from the start). A replacement that holds the pattern would be found again forever:
// then the search goes on after it.
int ReplaceFirstEachTime(UnicodeString& text, std::u16string_view pattern, const UnicodeString* repl1,
                         const UnicodeString* repl2, size_t limit)
{
  if (pattern.empty()) return 0;
  int count = 0;
  size_t from = 0;
  for (;;) {
    const size_t pos = FindNoCase(text, pattern, from);
    // The limit is the highest position, counted from 1, at which a match may start in the text as
    // changed so far. It is not a number of replacements.
    if (pos == std::u16string_view::npos || pos + 1 > limit) break;
    // The first, third and further odd replacements take repl1, the even ones repl2. A null
    // pointer means an empty replacement, which deletes the match.
    const UnicodeString* repl = (count % 2 == 0) ? repl1 : repl2;
    const std::u16string_view r = repl ? std::u16string_view(*repl) : std::u16string_view();
    text.replace(pos, pattern.size(), r);
    ++count;
    // Tested for the replacement just used, so with two alternating texts each step picks its own
    // restart point. Stepping back finds matches made by the join: deleting "ab" from "aabb" at
    // index 1 leaves "ab", the search restarts at 0, and the text ends empty with a count of 2.
    if (FindNoCase(r, pattern, 0) != std::u16string_view::npos)
      from = pos + r.size();
    else
      from = pos >= pattern.size() - 1 ? pos - (pattern.size() - 1) : 0;
  }
  return count;
}

// Replaces every occurrence found left to right, going on after each inserted text.
template <typename Find>
bool ReplaceEach(UnicodeString& text, std::u16string_view pattern, std::u16string_view replacement, Find find)
{
  if (pattern.empty()) return false;
  size_t pos = find(text, pattern, 0);
  if (pos == std::u16string_view::npos) return false;
  // The result is built apart and assigned last, so pattern and replacement may be views into text
  // itself. Without a match the text is left untouched.
  UnicodeString out;
  out.reserve(text.size());
  // Everything before `done` has been copied or replaced already. Matches do not overlap: "aaa"
  // with "aa" replaced by "b" gives "ba".
  size_t done = 0;
  while (pos != std::u16string_view::npos) {
    out.append(text, done, pos - done);
    out.append(replacement);
    done = pos + pattern.size();
    pos = find(text, pattern, done);
  }
  out.append(text, done, UnicodeString::npos);
  text = std::move(out);
  return true;
}

// The longest number at the start of s: mantissa with at least one digit, then an exponent when it has digits.
// Answers the characters taken (0: no number).
size_t ScanNumber(std::u16string_view s)
{
  size_t i = 0;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
  size_t digits = 0;
  while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') ++i, ++digits;
  if (i < s.size() && s[i] == u'.') {
    ++i;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') ++i, ++digits;
  }
  // A sign or a point alone is no number, while ".5" and "5." both are, because digits before and
  // after the point are counted together.
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    // The exponent is read ahead with j and taken only when it has digits: "1e5" takes three
    // characters, "1e+" only the "1".
    size_t j = i + 1;
    if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) ++j;
    size_t expDigits = 0;
    while (j < s.size() && s[j] >= u'0' && s[j] <= u'9') ++j, ++expDigits;
    if (expDigits > 0) i = j;
  }
  return i;
}

}  // namespace

size_t FindNoCase(std::u16string_view Text, std::u16string_view Pattern, size_t From)
{
  // An empty pattern matches nowhere, unlike with the library's find. This also protects the read
  // of p[0] below.
  if (Pattern.empty() || Pattern.size() > Text.size()) return std::u16string_view::npos;
  const UnicodeString p = UpperCase(Pattern);
  // The bound is written as a sum, because a difference of unsigned sizes would wrap when less
  // text than the pattern is left.
  for (size_t i = From; i + p.size() <= Text.size(); ++i) {
    if (UpperCaseChar(Text[i]) != p[0]) continue;
    size_t k = 1;
    while (k < p.size() && UpperCaseChar(Text[i + k]) == p[k]) ++k;
    if (k == p.size()) return i;
  }
  return std::u16string_view::npos;
}

uint32_t HexDigitsOrZero(std::u16string_view Digits)
{
  uint32_t value = 0;
  // A character that is no digit counts as 0 but keeps its place: "1G2" goes 1, 16, 258, that is
  // 0x102. Beyond eight digits the unsigned arithmetic wraps and only the last eight count.
  for (const char16_t c : Digits) value = value * 16 + static_cast<uint32_t>(std::max(0, HexDigitValue(c)));
  return value;
}

// ---------------------------------------------------------------------------------------------------------------
// Escapes and code pages.

UnicodeString DecodeUnicodeEscapes(std::u16string_view Text, int Flags)
{
  UnicodeString result(Text);
  // The order matters when both flags are set: a character decoded here can complete an \M+ escape
  // for the next step, as in "\U+005CM+182A0", but a character from the \M+ step is not searched
  // for \U+ again.
  if (Flags & kvDecodeU) result = DecodeEscapeKind(result, kEscapeU, 4, &DecodeEscapeU);
  if (Flags & kvDecodeM) result = DecodeEscapeKind(result, kEscapeM, 5, &DecodeEscapeM);
  return result;
}

AnsiString EncodeUnicodeEscapes(std::u16string_view WideText, int CodePage)
{
  AnsiString out;
  out.reserve(WideText.size());
  AnsiString bytes;
  UnicodeString back;
  for (size_t i = 0; i < WideText.size(); ++i) {
    const char16_t c = WideText[i];
    // ASCII is copied without asking the code page, so backslashes and escapes already in the text
    // pass unchanged.
    if (c < 128) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    bool usedDefault = false;
    // Each UTF-16 unit is converted alone. The halves of a surrogate pair that do not convert
    // alone become two escapes, one after the other.
    const std::u16string_view unit(&WideText[i], 1);
    // The default-character flag alone is not enough: a code page may quietly substitute a similar
    // character. Converting the bytes back and comparing catches that, and the character is then
    // written as an escape.
    if (plat::WideToMultiByte(CodePage, unit, bytes, &usedDefault) && !usedDefault && !bytes.empty() &&
        plat::MultiByteToWideStrict(CodePage, bytes, back) && back == unit)
      out += bytes;
    else
      AppendHex4(out, c);
  }
  return out;
}

size_t FittingPrefixLength(std::u16string_view Text, size_t MaxSize,
                           const std::function<size_t(std::u16string_view)>& Size)
{
  // A binary search, so Size must not shrink as the prefix grows. The empty prefix is taken to fit
  // without being measured. With ten units of size 1 and MaxSize 6 it tries 5 (fits), 7 (too big)
  // and 6 (fits), and answers 6.
  size_t lo = 0, hi = Text.size();  // a prefix of lo units fits, one of hi units does not
  if (Size(Text) <= MaxSize)
    lo = hi;
  while (hi - lo > 1) {
    const size_t mid = lo + (hi - lo) / 2;
    if (Size(Text.substr(0, mid)) <= MaxSize)
      lo = mid;
    else
      hi = mid;
  }
  // A surrogate pair stays whole.
  if (lo > 0 && Text[lo - 1] >= 0xD800 && Text[lo - 1] <= 0xDBFF) --lo;
  return lo;
}

int BigFontKindCodePage(int Kind)
{
  switch (Kind) {
    case 1: return 932;
    case 2: return 950;
    case 3: return 949;
    case 5: return 936;
    // Kinds without a case of their own, 4 among them, use the system's ANSI code page, so their
    // result depends on the machine.
    default: return LocaleAnsiCodePage();
  }
}

char16_t DBCSCharToUnicode(uint8_t Lead, uint8_t Trail, int Kind)
{
  const char bytes[2] = {static_cast<char>(Lead), static_cast<char>(Trail)};
  UnicodeString text;
  // The strict conversion refuses byte pairs that are invalid in the code page. The answer 0 means
  // no character, and the escape decoder relies on it to keep such an escape as text.
  if (!plat::MultiByteToWideStrict(BigFontKindCodePage(Kind), std::string_view(bytes, 2), text) || text.empty())
    return 0;
  // Two bytes that are two single-byte characters convert to two units, and only the first is
  // answered: 41 42 in code page 932 gives "A".
  return text[0];
}

int64_t HexToInt64Def(std::u16string_view Text, int32_t Default)
{
  // The text after "$" by the integer reader: hexadecimal digits only (a blank or a sign would stand after "$").
  UnicodeString hex(1, u'$');
  hex.append(Text);
  return StrToInt64Def(hex, Default);
}

AnsiString WideStringToCodePage(std::u16string_view WideText, int CodePage)
{
  AnsiString out;
  // The ASCII fallback is used only when the conversion as a whole fails. Characters replaced by a
  // default are not noticed here; EncodeUnicodeEscapes is the one that keeps them.
  if (!plat::WideToMultiByte(CodePage, WideText, out)) out = plat::AsciiFallbackToBytes(WideText);
  return out;
}

UnicodeString CodePageToWideString(std::string_view Bytes, int CodePage)
{
  UnicodeString out;
  if (!plat::MultiByteToWide(CodePage, Bytes, out)) out = plat::AsciiFallbackToWide(Bytes);
  return out;
}

int DWGCodePageToCodePage(int Number, int Default)
{
  // Default covers only numbers outside 0..60. Numbers inside that name no page, 0 and 45 to 60,
  // answer 0, so a caller has to handle 0 as well.
  if (Number < 0 || Number > 60) return Default;
  return DWGCodePageTable(Number);
}

int CodePageToDWGCodePage(int CodePage, bool UseSystem)
{
  if (UseSystem && CodePage == 0) CodePage = LocaleAnsiCodePage();
  // Zero must not reach the lookup: the table answers 0 for 45 and above, so a search for page 0
  // would end with number 45.
  if (const int n = CodePage != 0 ? DWGCodePageNumberOf(CodePage) : 0) return n;
  // A page without a drawing number is replaced by the system's page when UseSystem is set;
  // otherwise the answer is 0.
  if (UseSystem && CodePage != 0) return DWGCodePageNumberOf(LocaleAnsiCodePage());
  return 0;
}

int LocaleAnsiCodePage(uint32_t Locale)
{
  if (Locale == 0 || Locale == plat::kDefaultLocale) return plat::AnsiCodePage();
  // Some locales have no ANSI page and report 0; the system's page stands in for them.
  const int cp = plat::LocaleDefaultAnsiCodePage(Locale);
  return cp != 0 ? cp : plat::AnsiCodePage();
}

UnicodeString CodePageName(int CodePage)
{
  if (CodePage == 0) CodePage = LocaleAnsiCodePage();
  UnicodeString name = CodePageToDWGName(CodePage);
  if (name.empty()) name = u"ANSI_" + AsciiToUnicode(std::to_string(CodePage));
  return name;
}

UnicodeString DWGVersionString(TkvDWGVersion Version)
{
  static const char16_t* const kDigits[] = {u"04", u"06", u"07", u"09", u"13", u"14",
                                            u"15", u"18", u"21", u"24", u"27"};
  // The cast turns a negative value into a huge one, so the single comparison below guards both
  // ends. The digits are picked by the enum's value, so the two must stay in the same order.
  const unsigned v = static_cast<unsigned>(Version);
  return v < std::size(kDigits) ? UnicodeString(u"AC10") + kDigits[v] : UnicodeString();
}

// ---------------------------------------------------------------------------------------------------------------
// String routines.

int PosFrom(std::u16string_view Sub, std::u16string_view Text, int Start)
{
  // Start counts from 1. A start outside the text or an empty Sub gives 0, so a caller can pass
  // the last position plus 1 without checking for the end.
  if (Start < 1 || static_cast<size_t>(Start) > Text.size() || Sub.empty()) return 0;
  const size_t p = Text.find(Sub, static_cast<size_t>(Start - 1));
  return p == std::u16string_view::npos ? 0 : static_cast<int>(p + 1);
}

int PosAnsiFrom(std::string_view Sub, std::string_view Text, int Start)
{
  if (Start < 1 || static_cast<size_t>(Start) > Text.size() || Sub.empty()) return 0;
  const size_t p = Text.find(Sub, static_cast<size_t>(Start - 1));
  return p == std::string_view::npos ? 0 : static_cast<int>(p + 1);
}

int PosNth(std::u16string_view Sub, std::u16string_view Text, int N, int Start)
{
  // The count covers the whole text, including what lies before Start, so it only rejects hopeless
  // calls early. The loop decides whether N occurrences follow Start.
  if (Text.empty() || Sub.empty() || N < 1 || Start < 1 || CountSubstring(Sub, Text) < N) return 0;
  int p = Start - 1;
  for (int k = 0; k < N; ++k) {
    // Going on one character after the last hit lets occurrences overlap, in step with
    // CountSubstring: the second "aa" in "aaaa" is at 2.
    p = PosFrom(Sub, Text, p + 1);
    if (p == 0) return 0;
  }
  return p;
}

int CountSubstring(std::u16string_view Sub, std::u16string_view Text)
{
  if (Sub.empty()) return 0;
  int n = 0;
  // Moves on by one character, so overlapping occurrences count: "aa" is in "aaaa" three times.
  for (size_t p = Text.find(Sub); p != std::u16string_view::npos; p = Text.find(Sub, p + 1)) ++n;
  return n;
}

int CharPosFrom(char16_t Ch, std::u16string_view Text, int Start, bool Backward)
{
  const int len = static_cast<int>(Text.size());
  if (Backward) {
    // A backward search reads at Start at once, so a start past the end must be refused. The
    // forward loop needs no such test, as it stops at len.
    if (Start <= 1 || Start > len) return 0;
    for (int i = Start; i >= 1; --i)
      if (Text[static_cast<size_t>(i - 1)] == Ch) return i;
    return 0;
  }
  if (Start < 1) return 0;
  for (int i = Start; i <= len; ++i)
    if (Text[static_cast<size_t>(i - 1)] == Ch) return i;
  return 0;
}

UnicodeString ExtractBetweenChars(std::u16string_view Text, char16_t Open, char16_t Close, bool Inner)
{
  const size_t open = Text.find(Open);
  if (open == std::u16string_view::npos) return {};
  // Pairs the first Open with the last Close and ignores nesting. For "a(b)c(d)e" the inner text
  // is "b)c(d" and the outer text "ae". When both characters are the same and occur once, close
  // equals open and the result is empty.
  const size_t close = Text.rfind(Close);
  if (close == std::u16string_view::npos || close <= open) return {};
  if (Inner) return UnicodeString(Text.substr(open + 1, close - open - 1));
  return UnicodeString(Text.substr(0, open)) + UnicodeString(Text.substr(close + 1));
}

UnicodeString TrimSpaces(std::u16string_view Text)
{
  // Only the blank itself is trimmed; tabs and line ends stay.
  const size_t first = Text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  const size_t last = Text.find_last_not_of(u' ');
  return UnicodeString(Text.substr(first, last - first + 1));
}

bool ReplaceNameControlCharacters(UnicodeString& AName)
{
  bool replaced = false;
  for (char16_t& c : AName)
    if (IsStrayControlCharacter(c)) c = u'_', replaced = true;
  return replaced;
}

// ATaken has to refuse a finite set of names, or the search never ends. The 64-bit counter lets it
// go on past the int range. With prefix "A", first number 1 and "A1" taken, the answer is "A2".
UnicodeString FirstFreeName(std::u16string_view APrefix, int AFirst,
                            const std::function<bool(const UnicodeString&)>& ATaken)
{
  // Each name in use refuses one number at most: the loop ends.
  for (int64_t n = AFirst;; ++n)
    if (UnicodeString name = UnicodeString(APrefix) + IntToStr(n); !ATaken(name)) return name;
}

UnicodeString TabsAndLineFeedsAsCarets(std::u16string_view Text)
{
  UnicodeString text;
  text.reserve(Text.size());
  // A caret or carriage return already in the text is copied as it is, so a tab and a written "^I"
  // look the same afterwards.
  for (const char16_t c : Text) {
    if (c == u'\t')
      text += u"^I";
    else if (c == u'\n')
      text += u"^J";
    else
      text += c;
  }
  return text;
}

UnicodeString EscapeForMessage(std::u16string_view Text, size_t MaxChars)
{
  static constexpr char16_t Hex[] = u"0123456789ABCDEF";
  UnicodeString out;
  out.reserve(std::min(Text.size(), MaxChars) + 8);
  // Counts characters of the input, not of the output: a surrogate pair or a control character
  // shown as several characters counts once, so the result can be longer than MaxChars.
  size_t shown = 0;
  for (size_t i = 0; i < Text.size(); ++i, ++shown) {
    // Tested only while input is left, so a text of exactly MaxChars characters gets no dots.
    if (shown == MaxChars) {
      out += u"...";
      break;
    }
    const char16_t c = Text[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
    if (high && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] <= 0xDFFF) {
      out += c;
      out += Text[++i];
      continue;
    }
    // Unpaired surrogate halves, the controls 0x80 to 0x9F and the separators U+2028 and U+2029
    // fail this test and end up as \U+ escapes below.
    if (c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && c != 0x2028 && c != 0x2029 && !high && !low) {
      out += c;
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      out += u'^';
      // Adding 0x40 gives the usual caret letter: a tab, 0x09, becomes 0x49, "I". DEL would leave
      // ASCII that way and is shown as "^?".
      out += c == 0x7F ? u'?' : static_cast<char16_t>(c + 0x40);
      continue;
    }
    out += u"\\U+";
    for (const int shift : {12, 8, 4, 0}) out += Hex[(c >> shift) & 15];
  }
  return out;
}

UnicodeString StripParentheses(std::u16string_view Text)
{
  if (Text.size() <= 1 || Text.front() != u'(' || Text.back() != u')') return UnicodeString(Text);
  // Only the outermost pair goes, without checking that the two belong together: "(a)(b)" becomes
  // "a)(b". Blanks and controls are trimmed only here; a text without the parentheses returns
  // unchanged.
  std::u16string_view inner = Text.substr(1, Text.size() - 2);
  while (!inner.empty() && inner.front() <= u' ') inner.remove_prefix(1);
  while (!inner.empty() && inner.back() <= u' ') inner.remove_suffix(1);
  return UnicodeString(inner);
}

int ReplaceTextNoCase(UnicodeString& Text, std::u16string_view Pattern, const UnicodeString* Replacement, int Limit)
{
  if (Limit < 1) return 0;
  return ReplaceFirstEachTime(Text, Pattern, Replacement, Replacement, static_cast<size_t>(Limit));
}

int ReplaceAlternating(UnicodeString& Text, std::u16string_view Pattern, const UnicodeString* Repl1,
                       const UnicodeString* Repl2)
{
  return ReplaceFirstEachTime(Text, Pattern, Repl1, Repl2, SIZE_MAX);
}

void ReplaceAllNoCase(UnicodeString& Text, std::u16string_view Pattern, std::u16string_view Replacement)
{
  // Unlike ReplaceTextNoCase, this does not find matches formed by a replacement: removing "ab"
  // from "aabb" leaves "ab" here and nothing there.
  ReplaceEach(Text, Pattern, Replacement, &FindNoCase);
}

bool ReplaceAllText(UnicodeString& Text, std::u16string_view Pattern, std::u16string_view Replacement)
{
  return ReplaceEach(Text, Pattern, Replacement,
                     [](std::u16string_view t, std::u16string_view p, size_t from) { return t.find(p, from); });
}

UnicodeString EnsureSuffix(std::u16string_view Text, std::u16string_view Suffix)
{
  // An empty text stays empty instead of becoming just the suffix. The comparison is
  // case-sensitive.
  if (Text.empty() || Suffix.empty() || EndsWith(Text, Suffix)) return UnicodeString(Text);
  return UnicodeString(Text) + UnicodeString(Suffix);
}

UnicodeString NameAfterLastSlash(std::u16string_view Text) { return ExtractAfterLastDelimiter(u"/:", Text); }

UnicodeString ExtractAfterLastDelimiter(std::u16string_view Delims, std::u16string_view Text)
{
  // Delims is a set of single characters, not a string to find. A text that ends with one of them
  // gives an empty result.
  const size_t p = Text.find_last_of(Delims);
  return UnicodeString(p == std::u16string_view::npos ? Text : Text.substr(p + 1));
}

UnicodeString ExtractExtensionPart(std::u16string_view Delims, std::u16string_view Name)
{
  const size_t dot = Name.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  // A delimiter after the last dot means the dot belongs to an earlier part: with "/" the name
  // "a.b/c" has no extension. Otherwise the dot is kept, so "x.tar.gz" gives ".gz".
  if (!Delims.empty() && Name.find_first_of(Delims, dot + 1) != std::u16string_view::npos) return {};
  return UnicodeString(Name.substr(dot));
}

bool HasBarSeparator(std::u16string_view Text) { return Text.find(u'|') != std::u16string_view::npos; }

bool IsDollarName(std::u16string_view Text) { return !Text.empty() && Text[0] == u'$'; }

bool IsSameTextNoCase(std::u16string_view A, std::u16string_view B) { return SameText(A, B); }

bool NotContainsText(std::u16string_view Text, std::u16string_view Sub)
{
  return Text.find(Sub) == std::u16string_view::npos;
}

int CompareTextCase(std::u16string_view A, std::u16string_view B, bool CaseSensitive)
{
  if (!CaseSensitive) return CompareText(A, B);
  const int c = A.compare(B);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int IndexOfStringInArray(std::u16string_view Text, std::span<const UnicodeString> Items, int Last,
                         TkvTextCompare Compare)
{
  // Last is an inclusive index, cut to the end of the array. A negative one, or an empty array,
  // skips the loop and gives -1.
  const int last = std::min(Last, static_cast<int>(Items.size()) - 1);
  for (int i = 0; i <= last; ++i) {
    const bool equal = Compare ? Compare(Text, Items[static_cast<size_t>(i)]) == 0 : Text == Items[static_cast<size_t>(i)];
    if (equal) return i;
  }
  return -1;
}

bool IsValidSymbolNameExcept(std::u16string_view Name, std::u16string_view Allowed)
{
  if (Name.empty() || Name.size() > 255) return false;
  for (char16_t c : Name) {
    if (c > 255) continue;
    const bool forbidden = c == 34 || c == 42 || c == 44 || c == 47 || (c >= 58 && c <= 63) || c == 92 || c == 96 ||
                           c == 124;
    if (forbidden && Allowed.find(c) == std::u16string_view::npos) return false;
  }
  return true;
}

bool IsValidSymbolName(std::u16string_view Name) { return IsValidSymbolNameExcept(Name, {}); }

bool IsDigitChar(char16_t Ch)
{
  if (Ch < 256) return Ch >= u'0' && Ch <= u'9';
  // The first digit of each run of ten decimal digits (Unicode category Nd) in the basic plane.
  static const char16_t kZeros[] = {0x0660, 0x06F0, 0x07C0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0BE6,
                                    0x0C66, 0x0CE6, 0x0D66, 0x0DE6, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x1090,
                                    0x17E0, 0x1810, 0x1946, 0x19D0, 0x1A80, 0x1A90, 0x1B50, 0x1BB0, 0x1C40,
                                    0x1C50, 0xA620, 0xA8D0, 0xA900, 0xA9D0, 0xA9F0, 0xAA50, 0xABF0, 0xFF10};
  // The table must stay in ascending order. The entry before the one found is the largest zero not
  // above Ch: U+0665 lies 5 after U+0660 and is a digit, U+066A lies 10 after it and is not.
  const auto* it = std::upper_bound(std::begin(kZeros), std::end(kZeros), Ch);
  return it != std::begin(kZeros) && Ch - *(it - 1) < 10;
}

UnicodeString ClassTypeName(std::u16string_view ClassName, int N)
{
  UnicodeString name = UpperCase(ClassName);
  // N characters are cut only from names that start with TKV in any case: "TkvLine" with 3 gives
  // "LINE". Other names are just put in upper case.
  if (name.rfind(u"TKV", 0) == 0 && N > 0) name.erase(0, std::min(static_cast<size_t>(N), name.size()));
  return name;
}

int DeleteEmptyStrings(std::vector<UnicodeString>& List)
{
  int n = 0;
  // Runs from the end, so erasing an item moves only items already checked.
  for (size_t i = List.size(); i-- > 0;) {
    if (List[i].empty()) {
      List.erase(List.begin() + static_cast<std::ptrdiff_t>(i));
      ++n;
    }
  }
  return n;
}

void SetListText(std::u16string_view Text, std::u16string_view Separator, std::vector<UnicodeString>& List)
{
  // The list is cleared before Text is read, so Text must not be a view of a string held in it.
  List.clear();
  if (Separator.empty()) {
    if (!Text.empty()) List.emplace_back(Text);
    return;
  }
  size_t start = 0;
  // A separator at the end adds no empty item, but two in a row do: "a,,b," gives "a", "" and "b".
  while (start < Text.size()) {
    size_t end = Text.find(Separator, start);
    if (end == std::u16string_view::npos) end = Text.size();
    List.emplace_back(Text.substr(start, end - start));
    start = end + Separator.size();
  }
}

bool IsACISBinaryData(const void* Data, int64_t Size)
{
  return Data && Size > 15 && std::memcmp(Data, "ACIS BinaryFile", 15) == 0;
}

const uint8_t* FindBytes(const void* Buffer, const void* Pattern, int64_t Count, int64_t& Index, int64_t PatternLength)
{
  // Set before the checks, so Index is -1 on every return without a match. On success it is the
  // offset from 0 that matches the returned pointer.
  Index = -1;
  if (!Buffer || !Pattern || PatternLength < 1 || Count < PatternLength) return nullptr;
  const auto* b = static_cast<const uint8_t*>(Buffer);
  const auto* p = static_cast<const uint8_t*>(Pattern);
  const auto* end = b + Count;
  const auto* it = std::search(b, end, p, p + PatternLength);
  if (it == end) return nullptr;
  Index = it - b;
  return it;
}

const std::array<std::array<char16_t, 2>, 256>& BuildHexByteTable()
{
  // Built at compile time and static, so the returned reference stays valid for the whole run.
  // Entry 0x3F holds "3" and "F".
  static constexpr auto kTable = [] {
    std::array<std::array<char16_t, 2>, 256> t{};
    constexpr char16_t kHex[] = u"0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) t[static_cast<size_t>(b)] = {kHex[b >> 4], kHex[b & 15]};
    return t;
  }();
  return kTable;
}

// ---------------------------------------------------------------------------------------------------------------
// Arrow names.

int ArrowKindByName(std::u16string_view Name, int Default)
{
  if (Name.empty()) return Default;
  UnicodeString name = UpperCase(Name);
  // The underscore is added before comparing, so "Dot" and "_DOT" name the same arrow. A name that
  // matches no built-in one counts as the user's own block.
  if (name[0] != u'_') name.insert(name.begin(), u'_');
  for (int kind = 0; kind <= ArrowNamesHigh; ++kind)
    if (name == ArrowNameOf(kind)) return kind;
  return kUserArrow;
}

void SetArrowByName(TkvArrows& AArrows, int ASlot, std::u16string_view AName, int ADefault)
{
  const int kind = ArrowKindByName(AName, ADefault);
  // ASlot must be a valid index of both arrays. The name is stored as given, even when a built-in
  // kind was found or the default was used for an empty name.
  AArrows.Blks[ASlot] = static_cast<uint8_t>(kind);
  AArrows.Names[ASlot] = UnicodeString(AName);
}

UnicodeString ArrowBlockName(int Kind) { return UnicodeString(ArrowNameOf(Kind)); }

// ---------------------------------------------------------------------------------------------------------------
// Numbers and text.

UnicodeString FloatToStrWithSeparator(char16_t Sep, double Value) { return FloatToStr(Value, Sep); }

UnicodeString FloatToFixedStr(int Digits, char16_t Sep, double Value)
{
  return FloatToStrF(Value, ffFixed, 7, Digits, Sep);
}

UnicodeString PointToStr(const TFPoint& P, char16_t Sep)
{
  return FloatToStrWithSeparator(Sep, P.X) + u"; " + FloatToStrWithSeparator(Sep, P.Y) + u"; " +
         FloatToStrWithSeparator(Sep, P.Z);
}

double StrToFloatWithSeparator(std::u16string_view Text, char16_t Sep)
{
  UnicodeString s(Text);
  // With "," as separator "1,5" reads as 1.5, while "1.5" gives 0. A text that is no number gives
  // 0 too, so the caller cannot tell it from a real zero.
  if (Sep != u'.') {
    if (s.find(u'.') != UnicodeString::npos) return 0;  // with another separator a '.' is no part of a number
    std::replace(s.begin(), s.end(), Sep, u'.');
  }
  double v = 0;
  return TryStrToFloat(s, v) ? v : 0;
}

double ValDotFloat(std::u16string_view Text, int& Code)
{
  size_t start = 0;
  while (start < Text.size() && Text[start] == u' ') ++start;
  const std::u16string_view s = Text.substr(start);
  const size_t n = ScanNumber(s);
  double v = 0;
  if (n == 0 || n < s.size()) {
    // Code is the position, counted from 1 in the whole text with its leading blanks, of the first
    // character that does not belong to the number: 3 for "12ab", 1 for an empty text.
    Code = static_cast<int>(start + n + 1);
    return 0;
  }
  if (!TryStrToFloat(s, v)) {  // beyond the range of doubles
    Code = static_cast<int>(start + 1);
    return 0;
  }
  Code = 0;
  return v;
}

double StrToFloatPrefix(std::u16string_view Text, double Default)
{
  int code = 0;
  const double v = ValDotFloat(Text, code);
  if (code == 0) return v;
  // Code minus 1 characters were readable, so the second call gets just those: "12ab" stops at 3
  // and "12" gives 12. For "abc", or a number too large for a double, no digits are left, the
  // second call fails as well, and Default is answered.
  const double prefix = ValDotFloat(Text.substr(0, static_cast<size_t>(code - 1)), code);
  return code == 0 ? prefix : Default;
}
