// Text routines of kvFunction: the "\U+" and "\M+" escapes of drawing text, conversions between code pages and
// UTF-16, the drawing code-page numbers of DWG files, the $ACADVER text, the string utilities, the dimension arrow
// block names and the number texts.
//
// Positions are 1-based, as in drawing text processing. Case-insensitive routines use the library's locale-free
// case mapping (kvSysUtils); numbers are read and written with std::from_chars / std::to_chars and never depend on
// the process locale.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/kvConsts.h"
#include "foundation/kvSysUtils.h"
#include "platform/CodePages.h"

// ---------------------------------------------------------------------------------------------------------------
// Escapes and code pages.

// Flags of DecodeUnicodeEscapes.
constexpr int kvDecodeU = 1;  // "\U+XXXX"
constexpr int kvDecodeM = 2;  // "\M+NXXXX"

// The text with "\U+" escapes decoded when Flags holds kvDecodeU, then "\M+" escapes when it holds kvDecodeM. A
// decoded character may start a new escape ("\U+005CU+0041" gives "A"). An escape that is not valid stays as written,
// for every string a reader decodes: one cut short by the end of the text, one whose digits are not all hexadecimal
// ("\U+ZZZZ"), and one that stands for no character (the code 0, bytes of no character of the big font's code page),
// so no NUL ever enters the text and nothing of it is lost. Linear in the length of the text.
UnicodeString DecodeUnicodeEscapes(std::u16string_view Text, int Flags);

// Bytes for a drawing file: each unit below 128 as that byte; each other unit converted alone into the code page
// (0: the system ANSI code page) when it converts exactly (it reads back as itself, no best-fit mapping); else
// "\U+" and its four upper-case hexadecimal digits. A character outside the basic plane gives two escapes.
AnsiString EncodeUnicodeEscapes(std::u16string_view WideText, int CodePage);

// The number of UTF-16 units of the longest prefix of Text whose size by Size is at most MaxSize, a surrogate pair
// never cut apart (the prefix never ends in the first half of a pair, also when Text, a piece of a longer text,
// does). Size gives the bytes a piece of text takes in a file; it must grow with the prefix (each character
// measured on its own, as the encodings of drawing files do), and is asked O(log n) times about prefixes.
size_t FittingPrefixLength(std::u16string_view Text, size_t MaxSize,
                           const std::function<size_t(std::u16string_view)>& Size);

// The code page of a big-font kind of the "\M+" escape: 1 932, 2 950, 3 949, 5 936, any other the system ANSI code
// page.
int BigFontKindCodePage(int Kind);
// The first UTF-16 unit of the two bytes in the kind's code page; 0 when they are no character.
char16_t DBCSCharToUnicode(uint8_t Lead, uint8_t Trail, int Kind);

// The text read as hexadecimal digits (no sign, no blanks); Default (sign-extended) when it is not such a number or
// does not fit in 64 bits. Sixteen digits wrap as a signed value ("FFFFFFFFFFFFFFFF" gives -1).
int64_t HexToInt64Def(std::u16string_view Text, int32_t Default);
// The number the hexadecimal digits make, a character that is no hexadecimal digit counting as the digit 0 (as the
// escapes of text read their four digits). At most eight digits are meaningful.
uint32_t HexDigitsOrZero(std::u16string_view Digits);
// The position of the first occurrence of Pattern in Text at or after From, letter case ignored (UpperCaseChar);
// npos when there is none or Pattern is empty.
size_t FindNoCase(std::u16string_view Text, std::u16string_view Pattern, size_t From);

// Conversion into a code page (0: the system ANSI code page); characters it does not hold become "?". For a code
// page without a converter, ASCII stays and any other character becomes "?".
AnsiString WideStringToCodePage(std::u16string_view WideText, int CodePage);
// Conversion from a code page (0: the system ANSI code page); see platform/CodePages.h for bytes of no character.
// For a code page without a converter, bytes below 0x80 are read as ASCII and the others as U+FFFD: the text of a
// drawing in an unknown code page keeps its letters and digits.
UnicodeString CodePageToWideString(std::string_view Bytes, int CodePage);

// The Windows code page of a DWG drawing code-page number (0..60; 0 for the numbers without one); Default for any
// other number.
int DWGCodePageToCodePage(int Number, int Default);
// The drawing code-page number of a Windows code page (its ANSI number where it has one besides an older one: 936
// gives ANSI_936, not GB2312), 0 when none. With UseSystem, 0 stands for the system ANSI code page, and a code page
// missing from the table gives the number of the system ANSI code page.
int CodePageToDWGCodePage(int CodePage, bool UseSystem);
// The default ANSI code page of a Windows locale id. The default locale of the process (and 0) gives the system ANSI
// code page, which is the library setting plat::AnsiCodePage(); so does a locale whose language is not known.
int LocaleAnsiCodePage(uint32_t Locale = plat::kDefaultLocale);
// The drawing code-page name of a code page (0: the system ANSI code page), else "ANSI_" and the number.
UnicodeString CodePageName(int CodePage);

// "$ACADVER" of a version: "AC1004" (acR09) .. "AC1027" (acR2013).
UnicodeString DWGVersionString(TkvDWGVersion Version);

// ---------------------------------------------------------------------------------------------------------------
// String routines.

// Position of Sub in Text at or after Start; 0 when Start is below 1 or beyond the text, when Sub is empty, or when
// it is not found.
int PosFrom(std::u16string_view Sub, std::u16string_view Text, int Start);
int PosAnsiFrom(std::string_view Sub, std::string_view Text, int Start);
// Position of the N-th occurrence searching from Start (an occurrence may overlap the one before); 0 when Text or
// Sub is empty, N or Start is below 1, or there are fewer.
int PosNth(std::u16string_view Sub, std::u16string_view Text, int N, int Start = 1);
// Number of occurrences, overlapping ones included.
int CountSubstring(std::u16string_view Sub, std::u16string_view Text);
// Forward: the first position of Ch at or after Start. Backward: the last position of Ch from Start down to 1, only
// when 1 < Start <= length. 0 when not found.
int CharPosFrom(char16_t Ch, std::u16string_view Text, int Start, bool Backward);
// For the first Open and the last Close after it: with Inner the text between them, else the text before Open joined
// to the text after Close; empty when either is missing.
UnicodeString ExtractBetweenChars(std::u16string_view Text, char16_t Open, char16_t Close, bool Inner);
// Removes leading and trailing ' ' only.
UnicodeString TrimSpaces(std::u16string_view Text);
// Text taken from a damaged file, made fit to stand in a message of one line: the control characters U+0000 to
// U+001F in caret notation ("^@", "^J", "^_"), U+007F as "^?", and the controls U+0080 to U+009F, the line and
// paragraph separators (U+2028, U+2029) and unpaired surrogates as "\U+" and four upper-case hexadecimal digits, the
// notations of drawing files; so no byte of the file breaks the line, ends the text (a NUL) or hides, and upper-casing
// the result changes none of it. At most MaxChars characters of Text, then "...". The readers quote the names and
// values of a file so.
UnicodeString EscapeForMessage(std::u16string_view Text, size_t MaxChars = 200);
// The text with every tab as "^I" and every line feed as "^J", as the drawing holds them in a text (a DWG file
// stores the characters themselves).
UnicodeString TabsAndLineFeedsAsCarets(std::u16string_view Text);
// Whether a character is one no name and no value of a text DXF holds: the control characters U+0000 to U+001F but
// the tab (a writer puts "^J" and the like in their place). A byte of a DXF value is one alike.
constexpr bool IsStrayControlCharacter(char32_t C) { return C < 0x20 && C != u'\t'; }
// A name read from a file (of a table entry, of a block): each stray control character becomes '_', the character
// the writers put for what no name holds. True when any was replaced.
bool ReplaceNameControlCharacters(UnicodeString& AName);
// APrefix followed by the first number from AFirst on that makes a name ATaken refuses (ATaken answers whether a
// name is in use).
UnicodeString FirstFreeName(std::u16string_view APrefix, int AFirst,
                            const std::function<bool(const UnicodeString&)>& ATaken);
// The inner text, trimmed of blanks and control characters, of a text of more than one character in parentheses;
// else the text unchanged.
UnicodeString StripParentheses(std::u16string_view Text);

// Replaces case-insensitive occurrences of Pattern, the first one each time, until none is left or the first lies
// beyond position Limit; Replacement nullptr deletes. Answers the number of replacements. When the replacement
// itself holds the pattern, the search goes on after the inserted text (so the loop always ends).
int ReplaceTextNoCase(UnicodeString& Text, std::u16string_view Pattern, const UnicodeString* Replacement,
                      int Limit = INT_MAX);
// Replaces the 1st, 3rd, ... case-insensitive occurrences by Repl1 and the 2nd, 4th, ... by Repl2 (nullptr
// deletes), the first occurrence each time, with the same guard as ReplaceTextNoCase. Answers the number.
int ReplaceAlternating(UnicodeString& Text, std::u16string_view Pattern, const UnicodeString* Repl1,
                       const UnicodeString* Repl2);
// Replaces every case-insensitive occurrence, the search going on after the inserted text.
void ReplaceAllNoCase(UnicodeString& Text, std::u16string_view Pattern, std::u16string_view Replacement);
// The same, case-sensitive; true when anything was replaced.
bool ReplaceAllText(UnicodeString& Text, std::u16string_view Pattern, std::u16string_view Replacement);

// Text with Suffix appended unless it ends with it already; unchanged when either is empty.
UnicodeString EnsureSuffix(std::u16string_view Text, std::u16string_view Suffix);
// The part after the last '/' or ':'.
UnicodeString NameAfterLastSlash(std::u16string_view Text);
// The delimiters of a path in a drawing: either slash and the drive colon.
inline constexpr std::u16string_view kvPathDelimiters = u"\\/:";
// The part after the last character that is one of Delims; the whole text when none occurs.
UnicodeString ExtractAfterLastDelimiter(std::u16string_view Delims, std::u16string_view Text);
// From the last '.' (included) when no character of Delims follows it; else empty.
UnicodeString ExtractExtensionPart(std::u16string_view Delims, std::u16string_view Name);
bool HasBarSeparator(std::u16string_view Text);
bool IsDollarName(std::u16string_view Text);
bool IsSameTextNoCase(std::u16string_view A, std::u16string_view B);
bool NotContainsText(std::u16string_view Text, std::u16string_view Sub);
// Negative, zero or positive: ordinal comparison of the units, or of their upper-case forms without CaseSensitive.
int CompareTextCase(std::u16string_view A, std::u16string_view B, bool CaseSensitive);

using TkvTextCompare = int (*)(std::u16string_view, std::u16string_view);
// The first index 0..Last of an item equal to Text by Compare (nullptr: case-sensitive); -1 when none. Last is
// bounded by the items given.
int IndexOfStringInArray(std::u16string_view Text, std::span<const UnicodeString> Items, int Last,
                         TkvTextCompare Compare = nullptr);

// Length 1..255 and none of the characters " * , / : ; < = > ? \ ` | unless they are in Allowed; characters above
// 255 always pass.
bool IsValidSymbolNameExcept(std::u16string_view Name, std::u16string_view Allowed);
bool IsValidSymbolName(std::u16string_view Name);
// A decimal digit of any script ('0'..'9' below 256).
bool IsDigitChar(char16_t Ch);
// The class name upper-cased, its first N characters removed when it starts with "TKV".
UnicodeString ClassTypeName(std::u16string_view ClassName, int N);

// Deletes the empty lines of a list, from the end; answers how many.
int DeleteEmptyStrings(std::vector<UnicodeString>& List);
// Splits Text at every Separator into the list (a final separator starts no empty line; an empty text gives none).
void SetListText(std::u16string_view Text, std::u16string_view Separator, std::vector<UnicodeString>& List);

// Size > 15 and the block starts with the 15 bytes "ACIS BinaryFile".
bool IsACISBinaryData(const void* Data, int64_t Size);
// The first occurrence of Pattern in Buffer with its 0-based Index; nullptr (Index -1) when absent, when Count is
// below PatternLength or PatternLength is below 1.
const uint8_t* FindBytes(const void* Buffer, const void* Pattern, int64_t Count, int64_t& Index, int64_t PatternLength);
inline bool ByteToBool(uint8_t B) { return B != 0; }
// The two low bytes exchanged, the upper 16 bits kept.
inline uint32_t Swap16(uint32_t V) { return (V & 0xFFFF0000u) | ((V & 0xFFu) << 8) | ((V >> 8) & 0xFFu); }
inline uint32_t Swap32(uint32_t V)
{
  return (V >> 24) | ((V >> 8) & 0xFF00u) | ((V << 8) & 0xFF0000u) | (V << 24);
}
// Bits 0..14 of an integer as a set of 15 flags held in 16 bits, and back.
inline uint16_t IntToFlagSet15(int32_t V) { return static_cast<uint16_t>(V & 0x7FFF); }
inline int32_t FlagSet15ToInt(uint16_t S) { return S & 0x7FFF; }

// The table of the two upper-case hexadecimal digits of each byte value, high digit first ("00" .. "FF"). It is
// built at compile time and lives as long as the program, so it needs no freeing.
const std::array<std::array<char16_t, 2>, 256>& BuildHexByteTable();

// ---------------------------------------------------------------------------------------------------------------
// Dimension arrow block names: kinds 0 ("_CLOSEDFILLED") to 20 ("_NONE"); -1 is the empty name.

// Default for an empty name; the name upper-cased with '_' put in front when missing, looked up: its kind, or 19
// ("_USERARROW", a user block) when it is not in the table.
int ArrowKindByName(std::u16string_view Name, int Default);
// The kind of an arrow that is a user's block.
inline constexpr int kUserArrow = 19;
// Slot ASlot (0 DIMBLK, 1 DIMBLK1, 2 DIMBLK2, 3 DIMLDRBLK) of AArrows from a block name: its kind
// (ArrowKindByName), and the name itself.
void SetArrowByName(TkvArrows& AArrows, int ASlot, std::u16string_view AName, int ADefault);
// The name of a kind; empty for -1 and for kinds outside the table.
UnicodeString ArrowBlockName(int Kind);

// ---------------------------------------------------------------------------------------------------------------
// Numbers and text.

// FloatToStr (the general form, 15 significant digits) with Sep as decimal separator for this call.
UnicodeString FloatToStrWithSeparator(char16_t Sep, double Value);
// FloatToStrF fixed form with precision 7 and Digits decimals, Sep as decimal separator for this call.
UnicodeString FloatToFixedStr(int Digits, char16_t Sep, double Value);
// X, Y and Z by FloatToStrWithSeparator, joined by "; ".
UnicodeString PointToStr(const TFPoint& P, char16_t Sep);
// The number with Sep as decimal separator (blanks around it allowed, TryStrToFloat's rules); 0 when the text is not
// a number.
double StrToFloatWithSeparator(std::u16string_view Text, char16_t Sep);
// The number with '.' as separator after leading blanks; Code 0 on success, else the position of the first character
// that does not belong to it (1 for an empty text), and the result is then 0.
double ValDotFloat(std::u16string_view Text, int& Code);
// The whole text as a number; else the number before the first character that stops it; else Default.
double StrToFloatPrefix(std::u16string_view Text, double Default);
