#include "foundation/kvFunctionText.h"

#include <climits>
#include <cmath>
#include <utility>

#include <gtest/gtest.h>

#include "foundation/kvUnicode.h"

namespace {

// The Windows code pages the DWG drawing code-page table names.
std::vector<int> DWGTableCodePages()
{
  std::vector<int> pages;
  for (int n = 0; n <= 60; ++n)
    if (int cp = DWGCodePageToCodePage(n, 0)) pages.push_back(cp);
  return pages;
}

bool IsDoubleByte(int cp) { return cp == 932 || cp == 936 || cp == 949 || cp == 950 || cp == 1361; }

}  // namespace

TEST(kvFunctionText, UnicodeEscapesDecode)
{
  const struct {
    std::u16string_view in;
    int flags;
    std::u16string_view out;
  } cases[] = {
      {u"A\\U+00E9B", kvDecodeU, u"A\u00E9B"},
      {u"A\\U+00E9B", kvDecodeM, u"A\\U+00E9B"},
      {u"x\\U+12", kvDecodeU, u"x\\U+12"},                 // cut short at the end: kept as written
      {u"\\U+005CU+0041", kvDecodeU, u"A"},                // a decoded backslash starts a new escape
      {u"\\U+005C\\U+0055+0042", kvDecodeU, u"B"},         // ... and so does a decoded "U" after a backslash
      {u"\\\\U+002BU+0043!", kvDecodeU, u"\\+U+0043!"},    // "+" decoded after "\\": no new escape ("\\+" != "\\U+")
      {u"\\U+D83D\\U+DE00", kvDecodeU, u"\U0001F600"},     // outside the basic plane: one escape per unit
      {u"\\u+0041\\U+0041", kvDecodeU, u"\\u+0041A"},      // the prefix is case-sensitive
      {u"\\U+0000|\\U+ZZZZ", kvDecodeU, u"\\U+0000|\\U+ZZZZ"},  // the code 0 (never a NUL) and bad digits: as written
      {u"\\U+ZZ41\\U+00E9", kvDecodeU, u"\\U+ZZ41\u00E9"},      // every digit must be hexadecimal
      {u"\\U+\\U+0041", kvDecodeU, u"\\U+A"},                 // an escape may follow the prefix of one kept
      {u"my\\U+ZZZZfont\\M+5XXXX.shx", kvDecodeU | kvDecodeM, u"my\\U+ZZZZfont\\M+5XXXX.shx"},
      {u"\\M+182A0", kvDecodeM, u"\u3042"},                // kind 1: cp932 0x82 0xA0
      {u"\\M+2A440", kvDecodeM, u"\u4E00"},                // kind 2: cp950
      {u"\\M+3B0A1", kvDecodeM, u"\uAC00"},                // kind 3: cp949
      {u"\\M+5B0A1", kvDecodeM, u"\u554A"},                // kind 5: cp936
      {u"\\M+18200", kvDecodeM, u"\\M+18200"},             // bytes of no character: as written (never NUL)
      {u"\\M+10041", kvDecodeM, u"\\M+10041"},             // a zero lead byte gives NUL as first unit: as written
      {u"\\M+1", kvDecodeM, u"\\M+1"},
      {u"\\U+005CM+182A0", kvDecodeU | kvDecodeM, u"\u3042"},  // "\U+" first, then "\M+"
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecodeUnicodeEscapes(c.in, c.flags), c.out) << UnicodeToUtf8(c.in) << " flags " << c.flags;
}

TEST(kvFunctionText, DecodingALongTextIsRightToTheEnd)
{
  // 200,000 escapes, and escapes that chain through decoded backslashes: the result must be exact (the speed is
  // measured in bench/bench_text_escapes.cpp).
  UnicodeString text, expected;
  for (int i = 0; i < 200000; ++i) {
    text += u"ab\\U+00E9";
    expected += u"ab\u00E9";
  }
  text += u"\\U+005CU+005CU+0041";
  expected += u"A";
  EXPECT_EQ(DecodeUnicodeEscapes(text, kvDecodeU | kvDecodeM), expected);
  // A hostile chain: every decoded backslash starts the next escape.
  UnicodeString chain;
  for (int i = 0; i < 100000; ++i) chain += u"\\U+005C";
  chain += u"U+0041";
  EXPECT_EQ(DecodeUnicodeEscapes(chain, kvDecodeU), UnicodeString(99999, u'\\') + u"A");
}

TEST(kvFunctionText, UnicodeEscapesEncode)
{
  EXPECT_EQ(EncodeUnicodeEscapes(u"\u00E9", 1252), "\xE9");
  EXPECT_EQ(EncodeUnicodeEscapes(u"\u00E9", 1251), "\\U+00E9");
  EXPECT_EQ(EncodeUnicodeEscapes(u"a\U0001F600b", 1252), "a\\U+D83D\\U+DE00b");
  EXPECT_EQ(EncodeUnicodeEscapes(u"\u0100", 1252), "\\U+0100");  // no best-fit "A"
  EXPECT_EQ(EncodeUnicodeEscapes(u"\u0081", 1252), "\x81");      // the C1 hole maps back to its byte
  EXPECT_EQ(EncodeUnicodeEscapes(u"\u3042\u00E9", 932), "\x82\xA0\\U+00E9");
  EXPECT_EQ(EncodeUnicodeEscapes(u"\u00E9", 0), "\xE9");  // 0: the system ANSI code page
}

// Text in every code page of the DWG table survives the way to a file and back: encoded with escapes, read as bytes
// of the code page, escapes decoded.
TEST(kvFunctionText, EveryDWGCodePageRoundTripsTextThroughEscapes)
{
  const UnicodeString text = u"Plan \u00E9\u00FC\u20AC \u0416\u03A9\u05D0\u0639\u0E01 \u3042\u4E2D\uD55C \U0001F600 end";
  const std::vector<int> pages = DWGTableCodePages();
  ASSERT_EQ(pages.size(), 44u);
  for (int cp : pages) {
    if (cp == 1200) continue;  // UTF-16 is never the code page of 8-bit text
    const AnsiString bytes = EncodeUnicodeEscapes(text, cp);
    EXPECT_EQ(DecodeUnicodeEscapes(CodePageToWideString(bytes, cp), kvDecodeU), text) << cp;
  }
}

// Every character of every code page of the DWG table converts to its bytes and back.
TEST(kvFunctionText, EveryDWGCodePageRoundTripsItsCharacters)
{
  for (int cp : DWGTableCodePages()) {
    int characters = 0;
    if (cp == 1200) {
      const UnicodeString t = u"A\u00E9\U0001F600\uFFFF";
      EXPECT_EQ(CodePageToWideString(WideStringToCodePage(t, cp), cp), t);
      continue;
    }
    if (!IsDoubleByte(cp)) {
      for (int b = 0; b < 256; ++b) {
        const AnsiString byte(1, static_cast<char>(b));
        const UnicodeString c = CodePageToWideString(byte, cp);
        ASSERT_EQ(c.size(), 1u) << cp << " byte " << b;
        if (c[0] == 0xFFFD) continue;  // a byte of no character
        ++characters;
        EXPECT_EQ(WideStringToCodePage(c, cp), byte) << cp << " byte " << b;
      }
      // ASCII holds 128 characters; the Arabic and Hebrew pages of ISO 8859 leave many bytes without one.
      EXPECT_GE(characters, cp == 20127 ? 128 : cp == 28596 || cp == 28598 ? 200 : 245) << cp;
      continue;
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x31; trail <= 0xFE; ++trail) {
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        UnicodeString c;
        if (!plat::MultiByteToWideStrict(cp, std::string_view(pair, 2), c) || c.size() != 1) continue;
        ++characters;
        // Some code pages give one character to two byte pairs; the character must come back, whichever pair.
        const AnsiString bytes = WideStringToCodePage(c, cp);
        ASSERT_EQ(CodePageToWideString(bytes, cp), c) << cp << " " << lead << "/" << trail;
      }
    }
    EXPECT_GE(characters, 7000) << cp;
  }
}

// Every code page that a drawing or an XML text can name has a converter, so plain text always comes through; one
// without a converter still keeps the ASCII of its text.
TEST(kvFunctionText, EveryNamedCodePageConvertsPlainText)
{
  const int named[] = {437,   720,   850,   852,   855,   857,   860,   861,   862,   863,   864,   865,
                       866,   869,   874,   932,   936,   949,   950,   1250,  1251,  1252,  1253,  1254,
                       1255,  1256,  1257,  1258,  1361,  10000, 20105, 20127, 20866, 28591, 28592, 28593,
                       28594, 28595, 28597, 28598, 28599, 28605, 50220, 50225, 51932, 52936, 65000, 65001};
  for (int cp : named) {
    EXPECT_TRUE(plat::IsCodePageSupported(cp)) << cp;
    EXPECT_EQ(CodePageToWideString("Plan A-1 (rev. 2)", cp), u"Plan A-1 (rev. 2)") << cp;
    EXPECT_EQ(CodePageToWideString(WideStringToCodePage(u"Plan A-1 (rev. 2)", cp), cp), u"Plan A-1 (rev. 2)") << cp;
  }
  EXPECT_EQ(CodePageOfDWGName(u"dos720"), 720);
  EXPECT_EQ(CodePageToWideString("abc", CodePageOfDWGName(u"dos720")), u"abc");
  // ISO 8859-10 is named by "ISO8859-10" but has no converter here: its ASCII survives, other bytes are marked.
  EXPECT_EQ(CodePageOfDWGName(u"ISO8859-10"), 28600);
  EXPECT_EQ(CodePageToWideString("abc\xE9", 28600), u"abc\uFFFD");
}

TEST(kvFunctionText, CodePageNumbersNamesAndVersions)
{
  EXPECT_EQ(DWGCodePageToCodePage(30, 5), 1252);
  EXPECT_EQ(DWGCodePageToCodePage(31, 5), 936);
  EXPECT_EQ(DWGCodePageToCodePage(0, 5), 0);
  EXPECT_EQ(DWGCodePageToCodePage(45, 5), 0);
  EXPECT_EQ(DWGCodePageToCodePage(60, 5), 0);
  EXPECT_EQ(DWGCodePageToCodePage(61, 5), 5);
  EXPECT_EQ(DWGCodePageToCodePage(-1, 5), 5);
  // The numbers of the older pages, both ways; a page that has an ANSI number too is written under that one.
  for (const auto& [number, page] : {std::pair{1, 20127}, std::pair{2, 28591}, std::pair{10, 28599},
                                     std::pair{11, 437}, std::pair{12, 850}, std::pair{21, 869},
                                     std::pair{23, 10000}, std::pair{27, 866}}) {
    EXPECT_EQ(DWGCodePageToCodePage(number, 5), page) << number;
    EXPECT_EQ(CodePageToDWGCodePage(page, false), number) << page;
  }
  for (const auto& [older, ansi] : {std::pair{22, 38}, std::pair{24, 41}, std::pair{25, 40}, std::pair{26, 42},
                                    std::pair{31, 39}})
    EXPECT_EQ(CodePageToDWGCodePage(DWGCodePageToCodePage(older, 0), false), ansi) << older;
  EXPECT_EQ(CodePageToDWGCodePage(1252, false), 30);
  EXPECT_EQ(CodePageToDWGCodePage(1258, false), 44);
  EXPECT_EQ(CodePageToDWGCodePage(65001, false), 0);
  EXPECT_EQ(CodePageToDWGCodePage(0, true), 30);
  EXPECT_EQ(CodePageToDWGCodePage(65001, true), 30);
  ASSERT_TRUE(plat::SetAnsiCodePage(1251));
  EXPECT_EQ(CodePageToDWGCodePage(0, true), 29);
  EXPECT_EQ(CodePageName(0), u"ANSI_1251");
  EXPECT_EQ(LocaleAnsiCodePage(), 1251);
  EXPECT_EQ(LocaleAnsiCodePage(1041), 932);
  EXPECT_EQ(LocaleAnsiCodePage(0x7F), 1251);  // an unknown language: the system ANSI code page
  ASSERT_TRUE(plat::SetAnsiCodePage(1252));
  EXPECT_EQ(CodePageName(12345), u"ANSI_12345");
  EXPECT_EQ(CodePageName(936), u"GB2312");
  EXPECT_EQ(CodePageName(0), u"ANSI_1252");
  EXPECT_EQ(DWGVersionString(acR09), u"AC1004");
  EXPECT_EQ(DWGVersionString(acR12), u"AC1009");
  EXPECT_EQ(DWGVersionString(acR2000), u"AC1015");
  EXPECT_EQ(DWGVersionString(acR2013), u"AC1027");
  EXPECT_EQ(WideStringToCodePage(u"\u0416x", 1252), "?x");
  EXPECT_EQ(WideStringToCodePage(u"x\u00E9", 99999), "x?");  // no converter: ASCII stays
  EXPECT_EQ(CodePageToWideString("\xC6", 1251), u"\u0416");
  EXPECT_EQ(HexToInt64Def(u"1A", -1), 26);
  EXPECT_EQ(HexToInt64Def(u"ffffffffffffffff", 0), -1);
  EXPECT_EQ(HexToInt64Def(u"0000000000000000001", 0), 1);
  EXPECT_EQ(HexToInt64Def(u"10000000000000000", -2), -2);  // seventeen digits
  for (std::u16string_view bad : {u"", u"1G", u" 1", u"-1", u"0x1"}) EXPECT_EQ(HexToInt64Def(bad, -7), -7);
}

TEST(kvFunctionText, PositionsAndCounts)
{
  EXPECT_EQ(PosFrom(u"ab", u"xabab", 1), 2);
  EXPECT_EQ(PosFrom(u"ab", u"xabab", 3), 4);
  EXPECT_EQ(PosFrom(u"ab", u"xabab", 0), 0);
  EXPECT_EQ(PosFrom(u"ab", u"xabab", 6), 0);
  EXPECT_EQ(PosFrom(u"", u"xabab", 1), 0);
  EXPECT_EQ(PosAnsiFrom("b", "abcb", 3), 4);
  EXPECT_EQ(CountSubstring(u"aa", u"aaaa"), 3);
  EXPECT_EQ(PosNth(u"aa", u"aaaa", 3, 1), 3);
  EXPECT_EQ(PosNth(u"aa", u"aaaa", 4, 1), 0);
  EXPECT_EQ(PosNth(u"a", u"abab", 2, 2), 0);  // from 2 there is only one more
  EXPECT_EQ(PosNth(u"a", u"abab", 0, 1), 0);
  // A start below 1 finds nothing, as PosFrom; so does one past the end, and more occurrences than there are.
  for (int start : {0, -1, INT_MIN, 5, INT_MAX}) EXPECT_EQ(PosNth(u"a", u"abab", 1, start), 0) << start;
  EXPECT_EQ(PosNth(u"a", u"abab", INT_MAX, 1), 0);
  EXPECT_EQ(CharPosFrom(u'a', u"abca", 2, false), 4);
  EXPECT_EQ(CharPosFrom(u'a', u"abca", 3, true), 1);
  EXPECT_EQ(CharPosFrom(u'a', u"abca", 1, true), 0);  // backward from 1 is never searched
  EXPECT_EQ(CharPosFrom(u'a', u"abca", 5, true), 0);
  EXPECT_EQ(CharPosFrom(u'a', u"abca", 0, false), 0);
  EXPECT_EQ(ExtractBetweenChars(u"a(b(c)d)e", u'(', u')', true), u"b(c)d");
  EXPECT_EQ(ExtractBetweenChars(u"a(b(c)d)e", u'(', u')', false), u"ae");
  EXPECT_EQ(ExtractBetweenChars(u"a)b(c", u'(', u')', true), u"");
  EXPECT_EQ(TrimSpaces(u" \t a b  "), u"\t a b");
  EXPECT_EQ(StripParentheses(u"( x )"), u"x");
  EXPECT_EQ(StripParentheses(u"(x"), u"(x");
  EXPECT_EQ(StripParentheses(u")"), u")");
}

TEST(kvFunctionText, EscapeForMessageKeepsAMessageOnOneReadableLine)
{
  struct TCase {
    std::u16string_view Text;
    size_t MaxChars;
    std::u16string_view Expected;
  };
  const TCase cases[] = {
      {u"TEX\nCT", 200, u"TEX^JCT"},
      // A NUL would end the message where it is turned into a C string.
      {std::u16string_view(u"0.0295\0" u"00001621", 15), 200, u"0.0295^@00001621"},
      {u"a\tb\rc\x7F" u"d\x85" u"e\x1F", 200, u"a^Ib^Mc^?d\\U+0085e^_"},
      {u"x\u2028y", 200, u"x\\U+2028y"},
      // Letters of any script, and a character of two units, stay; a lone half of a pair does not.
      {u"_\u00A5PEN \u0416 \U0001F600", 200, u"_\u00A5PEN \u0416 \U0001F600"},
      {std::u16string_view(u"a\xD800" u"b", 3), 200, u"a\\U+D800b"},
      {std::u16string_view(u"a\xDC00", 2), 200, u"a\\U+DC00"},
      {u"abcdef", 3, u"abc..."},
      {u"abc", 3, u"abc"},
      {u"ab\U0001F600", 3, u"ab\U0001F600"},
      {u"", 200, u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(UnicodeToUtf8(UnicodeString(c.Expected)));
    EXPECT_EQ(EscapeForMessage(c.Text, c.MaxChars), c.Expected);
  }
}

TEST(kvFunctionText, ReplacingEnds)
{
  const UnicodeString ab = u"AB", empty, keep = u"xaby";
  UnicodeString t = u"xAbyab";
  EXPECT_EQ(ReplaceTextNoCase(t, u"ab", &empty), 2);
  EXPECT_EQ(t, u"xy");
  t = u"aabb";  // searching from the start each time finds the occurrence the deletion made
  EXPECT_EQ(ReplaceTextNoCase(t, u"ab", nullptr), 2);
  EXPECT_EQ(t, u"");
  t = u"ab ab ab";
  EXPECT_EQ(ReplaceTextNoCase(t, u"AB", &empty, 2), 2);  // the third lies beyond position 2 once two are gone
  EXPECT_EQ(t, u"  ab");
  t = u"ab-ab";  // the replacement holds the pattern: the loop ends
  EXPECT_EQ(ReplaceTextNoCase(t, u"ab", &keep), 2);
  EXPECT_EQ(t, u"xaby-xaby");
  t = u"%%u1%%U2%%u3";
  const UnicodeString on = u"\\L", off = u"\\l";
  EXPECT_EQ(ReplaceAlternating(t, u"%%u", &on, &off), 3);
  EXPECT_EQ(t, u"\\L1\\l2\\L3");
  t = u"#a b/#";
  ReplaceAllNoCase(t, u"#", u"$23");
  EXPECT_EQ(t, u"$23a b/$23");
  t = u"^ x^ ";
  ReplaceAllNoCase(t, u"^ ", u"^");
  EXPECT_EQ(t, u"^x^");
  t = u"aXa";
  ReplaceAllNoCase(t, u"x", u"xx");
  EXPECT_EQ(t, u"axxa");
  t = u"&amp;&AMP;";
  EXPECT_TRUE(ReplaceAllText(t, u"&amp;", u"&"));
  EXPECT_EQ(t, u"&&AMP;");
  EXPECT_FALSE(ReplaceAllText(t, u"zz", u"y"));
  EXPECT_FALSE(ReplaceAllText(t, u"", u"y"));
}

TEST(kvFunctionText, NamesAndPieces)
{
  EXPECT_EQ(EnsureSuffix(u"a.dwg", u".dwg"), u"a.dwg");
  EXPECT_EQ(EnsureSuffix(u"a", u".dwg"), u"a.dwg");
  EXPECT_EQ(EnsureSuffix(u"", u".dwg"), u"");
  EXPECT_EQ(NameAfterLastSlash(u"http://srv/img/p.png"), u"p.png");
  EXPECT_EQ(NameAfterLastSlash(u"c:name"), u"name");
  EXPECT_EQ(ExtractAfterLastDelimiter(u"\\/", u"a\\b/c"), u"c");
  EXPECT_EQ(ExtractAfterLastDelimiter(u"\\", u"abc"), u"abc");
  EXPECT_EQ(ExtractExtensionPart(u"\\/", u"dir.v2\\file.dwg"), u".dwg");
  EXPECT_EQ(ExtractExtensionPart(u"\\/", u"dir.v2\\file"), u"");
  EXPECT_EQ(ExtractExtensionPart(u"\\/", u"file"), u"");
  EXPECT_TRUE(HasBarSeparator(u"xref|layer"));
  EXPECT_TRUE(IsDollarName(u"$ACADVER"));
  EXPECT_FALSE(IsDollarName(u""));
  EXPECT_TRUE(IsSameTextNoCase(u"Ärger", u"äRGER"));
  EXPECT_TRUE(NotContainsText(u"abc", u"d"));
  EXPECT_LT(CompareTextCase(u"a", u"B", false), 0);
  EXPECT_GT(CompareTextCase(u"a", u"B", true), 0);
  const UnicodeString items[] = {u"Line", u"ARC", u"Arc"};
  EXPECT_EQ(IndexOfStringInArray(u"Arc", items, 2), 2);
  EXPECT_EQ(IndexOfStringInArray(u"Arc", items, 1), -1);
  EXPECT_EQ(IndexOfStringInArray(u"arc", items, 99, &CompareText), 1);  // Last beyond the items is bounded
  EXPECT_EQ(ClassTypeName(u"TkvDXFLine", 6), u"LINE");
  EXPECT_EQ(ClassTypeName(u"TObject", 6), u"TOBJECT");
}

TEST(kvFunctionText, SymbolNamesAndDigits)
{
  EXPECT_FALSE(IsValidSymbolName(u""));
  EXPECT_FALSE(IsValidSymbolName(UnicodeString(256, u'a')));
  EXPECT_TRUE(IsValidSymbolName(UnicodeString(255, u'a')));
  EXPECT_TRUE(IsValidSymbolName(u"A-B_C"));
  for (char16_t c : std::u16string_view(u"\"*,/:;<=>?\\`|"))
    EXPECT_FALSE(IsValidSymbolName(UnicodeString(u"a") + c)) << int(c);
  EXPECT_TRUE(IsValidSymbolName(u"\u00E9\u4E2D"));
  EXPECT_TRUE(IsValidSymbolNameExcept(u"A|B", u"|"));
  EXPECT_FALSE(IsValidSymbolNameExcept(u"A|B*", u"|"));
  EXPECT_TRUE(IsDigitChar(u'7'));
  EXPECT_FALSE(IsDigitChar(u'\u00B2'));  // superscript two is no decimal digit
  EXPECT_TRUE(IsDigitChar(u'\u0663'));   // Arabic-Indic three
  EXPECT_TRUE(IsDigitChar(u'\uFF19'));   // fullwidth nine
  EXPECT_FALSE(IsDigitChar(u'\uFF1A'));
}

TEST(kvFunctionText, ListsBytesAndFlags)
{
  std::vector<UnicodeString> list;
  SetListText(u"a;;b;", u";", list);
  EXPECT_EQ(list, (std::vector<UnicodeString>{u"a", u"", u"b"}));
  EXPECT_EQ(DeleteEmptyStrings(list), 1);
  EXPECT_EQ(list, (std::vector<UnicodeString>{u"a", u"b"}));
  SetListText(u"", u";", list);
  EXPECT_TRUE(list.empty());

  EXPECT_TRUE(IsACISBinaryData("ACIS BinaryFile\x01", 16));
  EXPECT_FALSE(IsACISBinaryData("ACIS BinaryFile", 15));
  const char buf[] = "xxAC1015yy";
  int64_t index = 0;
  EXPECT_EQ(FindBytes(buf, "AC1015", 10, index, 6), reinterpret_cast<const uint8_t*>(buf + 2));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(FindBytes(buf, "AC1018", 10, index, 6), nullptr);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(FindBytes(buf, "AC1015", 5, index, 6), nullptr);
  EXPECT_EQ(Swap16(0x12345678u), 0x12347856u);
  EXPECT_EQ(Swap32(0x12345678u), 0x78563412u);
  EXPECT_EQ(IntToFlagSet15(0xFFFF), 0x7FFF);
  EXPECT_EQ(FlagSet15ToInt(IntToFlagSet15(0x4001)), 0x4001);
  const auto& hex = BuildHexByteTable();
  EXPECT_EQ(UnicodeString(hex[0x00].data(), 2), u"00");
  EXPECT_EQ(UnicodeString(hex[0xA7].data(), 2), u"A7");
  EXPECT_EQ(UnicodeString(hex[0xFF].data(), 2), u"FF");
}

TEST(kvFunctionText, ArrowNames)
{
  EXPECT_EQ(ArrowKindByName(u"dot", 0), 3);
  EXPECT_EQ(ArrowKindByName(u"_ClosedFilled", 5), 0);
  EXPECT_EQ(ArrowKindByName(u"_NONE", 0), 20);
  EXPECT_EQ(ArrowKindByName(u"myblock", 0), 19);
  EXPECT_EQ(ArrowKindByName(u"", 7), 7);
  EXPECT_EQ(ArrowBlockName(0), u"_CLOSEDFILLED");
  EXPECT_EQ(ArrowBlockName(19), u"_USERARROW");
  EXPECT_EQ(ArrowBlockName(-1), u"");
  EXPECT_EQ(ArrowBlockName(21), u"");
  for (int k = 0; k <= 20; ++k) EXPECT_EQ(ArrowKindByName(ArrowBlockName(k), -1), k);
}

TEST(kvFunctionText, NumbersToText)
{
  const struct {
    double v;
    std::u16string_view text;
  } general[] = {{0, u"0"},          {1.5, u"1.5"},          {-2, u"-2"},          {100, u"100"},
                 {0.1, u"0.1"},      {0.0001, u"0.0001"},    {0.00005, u"5E-5"},   {1.5e-7, u"1.5E-7"},
                 {1e15, u"1E15"},    {999999999999999, u"999999999999999"}, {123456789012345678.0, u"1.23456789012346E17"},
                 {1.0 / 3, u"0.333333333333333"}, {2.675, u"2.675"}};
  for (const auto& c : general) EXPECT_EQ(FloatToStrWithSeparator(u'.', c.v), c.text) << c.v;
  EXPECT_EQ(FloatToStrWithSeparator(u',', 1.25), u"1,25");
  EXPECT_EQ(FloatToStrWithSeparator(u'.', std::nan("")), u"NAN");
  EXPECT_EQ(FloatToStrWithSeparator(u'.', -HUGE_VAL), u"-INF");

  const struct {
    int digits;
    double v;
    std::u16string_view text;
  } fixed[] = {{2, 1234.5678, u"1234.57"}, {3, 0.0005, u"0.001"},  {1, 0.04, u"0.0"},
               {1, 9.99, u"10.0"},         {4, -1.5, u"-1.5000"}, {2, -0.001, u"0.00"},  {10, 0.123456789, u"0.1234568000"},
               {2, 1234567.891, u"1234568.00"} /* seven digits first */, {2, 12345678.9, u"1.234568E7"}};
  for (const auto& c : fixed) EXPECT_EQ(FloatToFixedStr(c.digits, u'.', c.v), c.text) << c.v;
  EXPECT_EQ(FloatToFixedStr(2, u',', 1.5), u"1,50");
  EXPECT_EQ(PointToStr(TFPoint{1.5, -2, 0.25}, u'.'), u"1.5; -2; 0.25");
}

TEST(kvFunctionText, TextToNumbers)
{
  EXPECT_EQ(StrToFloatWithSeparator(u" 1,5 ", u','), 1.5);
  EXPECT_EQ(StrToFloatWithSeparator(u"1.5", u','), 0);
  EXPECT_EQ(StrToFloatWithSeparator(u"-2.5e3", u'.'), -2500);
  EXPECT_EQ(StrToFloatWithSeparator(u"abc", u'.'), 0);
  EXPECT_EQ(StrToFloatWithSeparator(u"1e999", u'.'), 0);  // beyond the doubles: no number
  int code = -1;
  EXPECT_EQ(ValDotFloat(u"12.5", code), 12.5);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ValDotFloat(u"  +.5", code), 0.5);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ValDotFloat(u"12.5mm", code), 0);
  EXPECT_EQ(code, 5);
  EXPECT_EQ(ValDotFloat(u"", code), 0);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(ValDotFloat(u"1,5", code), 0);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(StrToFloatPrefix(u"12.5mm", 0), 12.5);
  EXPECT_EQ(StrToFloatPrefix(u"3", 7), 3);
  EXPECT_EQ(StrToFloatPrefix(u"1e5x", 7), 1e5);
  EXPECT_EQ(StrToFloatPrefix(u"2ex", 7), 2);
  EXPECT_EQ(StrToFloatPrefix(u"mm", 7), 7);
  EXPECT_EQ(StrToFloatPrefix(u"", 7), 7);
}

// The one hexadecimal digit rule, at the edges of each range of digits, and the digits of escapes where a character
// that is no digit counts as 0.
TEST(kvFunctionText, HexadecimalDigits)
{
  const std::pair<char16_t, int> digits[] = {{u'/', -1}, {u'0', 0},  {u'9', 9},  {u':', -1}, {u'@', -1},
                                             {u'A', 10}, {u'F', 15}, {u'G', -1}, {u'`', -1}, {u'a', 10},
                                             {u'f', 15}, {u'g', -1}, {u'\uFF10', -1}};
  for (const auto& [c, value] : digits) EXPECT_EQ(HexDigitValue(c), value) << int(c);
  EXPECT_EQ(HexDigitsOrZero(u"00e9"), 0xE9u);
  EXPECT_EQ(HexDigitsOrZero(u"2205"), 0x2205u);
  EXPECT_EQ(HexDigitsOrZero(u"1x2F"), 0x102Fu);
  EXPECT_EQ(HexDigitsOrZero(u""), 0u);
  EXPECT_EQ(FindNoCase(u"ab\\u+00E9 \\U+", u"\\U+", 0), 2u);
  EXPECT_EQ(FindNoCase(u"ab\\u+00E9 \\U+", u"\\U+", 3), 10u);
  EXPECT_EQ(FindNoCase(u"ab", u"abc", 0), std::u16string_view::npos);
  EXPECT_EQ(FindNoCase(u"ab", u"", 0), std::u16string_view::npos);
}
