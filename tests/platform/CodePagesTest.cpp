#include "platform/CodePages.h"

#include <gtest/gtest.h>

using namespace plat;

namespace {

UnicodeString Decode(int cp, std::string_view bytes)
{
  UnicodeString out;
  EXPECT_TRUE(MultiByteToWide(cp, bytes, out)) << cp;
  return out;
}

AnsiString Encode(int cp, std::u16string_view text, bool* usedDefault = nullptr)
{
  AnsiString out;
  EXPECT_TRUE(WideToMultiByte(cp, text, out, usedDefault)) << cp;
  return out;
}

}  // namespace

TEST(CodePages, EveryKnownCodePageOpensInIconv)
{
  const int pages[] = {437,   737,   775,   850,   852,   855,   857,   858,   860,   861,   862,   863,   864,
                       865,   866,   869,   874,   932,   936,   949,   950,   1200,  1201,  1250,  1251,  1252,
                       1253,  1254,  1255,  1256,  1257,  1258,  1361,  10000, 10007, 10029, 20127, 20866,
                       21866, 28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28603, 28605, 50220,
                       50225, 51932, 51936, 51949, 54936, 65000, 65001};
  for (int cp : pages) {
    ASSERT_TRUE(IsCodePageSupported(cp)) << cp;
    UnicodeString out;
    EXPECT_TRUE(MultiByteToWideStrict(cp, cp == 1200 || cp == 1201 ? std::string_view("\0A", 2) : "A", out)) << cp;
    EXPECT_FALSE(out.empty()) << cp;
  }
  UnicodeString out = u"x";
  EXPECT_FALSE(MultiByteToWide(99999, "A", out));
  EXPECT_TRUE(out.empty());
}

// Windows gives the holes of cp1252 the C1 controls of the same number; iconv refuses them. We follow Windows, both
// ways, so that such bytes survive a read and a write.
TEST(CodePages, UndefinedCp1252BytesMapToC1ControlsBothWays)
{
  for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
    const std::string bytes(1, static_cast<char>(b));
    UnicodeString text;
    EXPECT_TRUE(MultiByteToWideStrict(1252, bytes, text)) << int(b);
    EXPECT_EQ(text, UnicodeString(1, char16_t(b)));
    bool usedDefault = true;
    EXPECT_EQ(Encode(1252, text, &usedDefault), bytes);
    EXPECT_FALSE(usedDefault);
  }
  EXPECT_EQ(Decode(1252, "\x80\x9F"), u"\u20AC\u0178");  // the defined neighbours are as usual
}

TEST(CodePages, BytesWithoutACharacterBecomeReplacementCharacters)
{
  UnicodeString text;
  EXPECT_FALSE(MultiByteToWideStrict(1253, "a\xAA" "b", text));  // cp1253 0xAA has no character
  EXPECT_EQ(text, u"a\uFFFDb");
  EXPECT_FALSE(MultiByteToWideStrict(932, "\x82\xA0\x82", text));  // a lead byte cut off at the end
  EXPECT_EQ(text, u"\u3042\uFFFD");
  EXPECT_FALSE(MultiByteToWideStrict(65001, "a\xFF" "b", text));
  EXPECT_EQ(text, u"a\uFFFDb");
  EXPECT_FALSE(MultiByteToWideStrict(1200, std::string_view("A\0B", 3), text));  // an odd byte at the end
  EXPECT_EQ(text, u"A\uFFFD");
}

TEST(CodePages, EncodingNeverMapsBestFitAndUsesOneDefaultCharacterPerCharacter)
{
  bool usedDefault = false;
  EXPECT_EQ(Encode(1252, u"a\u0100b", &usedDefault), "a?b");  // no "A" for A-macron
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(Encode(1252, u"\U0001F600!", &usedDefault), "?!");  // a surrogate pair is one character
  EXPECT_EQ(Encode(1251, u"\u0416\u00E9", &usedDefault), "\xC6?");
  EXPECT_EQ(Encode(932, u"\u3042\u20AC\u3042", &usedDefault), "\x82\xA0?\x82\xA0");
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(Encode(932, u"\u3042", &usedDefault), "\x82\xA0");
  EXPECT_FALSE(usedDefault);
  // A shifting encoding returns to ASCII before the default character.
  const AnsiString jis = Encode(50220, u"\u3042\u20AC\u3042", &usedDefault);
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(Decode(50220, jis), u"\u3042?\u3042");
  // iconv's EUC-JP writes the yen sign as the byte of "\", which reads back as "\": not held.
  EXPECT_EQ(Encode(51932, u"\u00A5\u3042\u0100", &usedDefault), "?\xA4\xA2\x8F\xAA\xA7");
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(Decode(51932, "\xA4\xA2\x8F\xAA\xA7"), u"\u3042\u0100");
  EXPECT_EQ(Encode(1200, u"A\u0416"), std::string("A\0\x16\x04", 4));
  EXPECT_EQ(Encode(1201, u"A"), std::string("\0A", 2));
}

TEST(CodePages, TheAnsiCodePageIsASettingThatCodePageZeroFollows)
{
  EXPECT_EQ(AnsiCodePage(), 1252);
  EXPECT_EQ(Decode(0, "\xE9"), u"\u00E9");
  EXPECT_FALSE(SetAnsiCodePage(99999));
  EXPECT_FALSE(SetAnsiCodePage(0));
  ASSERT_TRUE(SetAnsiCodePage(1251));
  EXPECT_EQ(Decode(0, "\xE9"), u"\u0439");
  EXPECT_EQ(Encode(0, u"\u0439"), "\xE9");
  EXPECT_TRUE(SetAnsiCodePage(1252));
}

TEST(CodePages, LocaleDefaultAnsiCodePages)
{
  const struct {
    uint32_t lcid;
    int cp;
  } cases[] = {{1033, 1252}, {1049, 1251}, {1041, 932}, {2052, 936}, {1028, 950}, {3076, 950}, {1042, 949},
               {1045, 1250}, {1032, 1253}, {1055, 1254}, {1037, 1255}, {1025, 1256}, {1062, 1257}, {1066, 1258},
               {1054, 874},  {3098, 1251}, {2074, 1250}, {0x7F, 0}};
  for (const auto& c : cases) EXPECT_EQ(LocaleDefaultAnsiCodePage(c.lcid), c.cp) << c.lcid;
}

TEST(CodePages, DoubleByteCodePagesKeepAsciiAndReadABadPairAfresh)
{
  // Bytes below 0x80 are ASCII in every double-byte code page, JOHAB's 0x5C included (glibc reads it as the won
  // sign): the backslash that starts escapes must survive.
  for (int cp : {932, 936, 949, 950, 1361}) {
    EXPECT_EQ(Decode(cp, "\\U+00E9~"), u"\\U+00E9~") << cp;
    EXPECT_EQ(Encode(cp, u"\\~"), "\\~") << cp;
  }
  // A lead byte whose next byte makes no character: U+FFFD for the lead, the next byte read on its own.
  UnicodeString text;
  EXPECT_FALSE(MultiByteToWideStrict(932, "\x82\\x", text));
  EXPECT_EQ(text, u"\uFFFD\\x");
  EXPECT_EQ(Decode(949, "\xA2\xE8" "A"), u"\uFFFD\uFFFD" "A");  // a pair without a character in cp949
  EXPECT_EQ(Decode(949, "\xB0\xA1"), u"\uAC00");
  EXPECT_EQ(Encode(1361, u"\uAC00"), "\x88\x61");
}

// DOS Arabic and IA5 IRV, which glibc lacks, convert through charts of our own, every byte both ways.
TEST(CodePages, OwnChartsForDosArabicAndIa5)
{
  EXPECT_EQ(Decode(720, "abc \x98\xA0\xE9\x82\x80\xFF"), u"abc \u0621\u0628\u0644\u00E9\u0080\u00A0");
  EXPECT_EQ(Encode(720, u"\u0627\u0644\u00E9\u2592"), "\x9F\xE9\x82\xB1");
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    UnicodeString c;
    EXPECT_TRUE(MultiByteToWideStrict(720, byte, c)) << b;
    bool usedDefault = true;
    EXPECT_EQ(Encode(720, c, &usedDefault), byte) << b;
    EXPECT_FALSE(usedDefault) << b;
  }
  // IA5 IRV: the currency sign and the overline in place of "$" and "~"; seven bits only.
  EXPECT_EQ(Decode(20105, "$5~a"), u"\u00A45\u203Ea");
  bool usedDefault = false;
  EXPECT_EQ(Encode(20105, u"\u00A4$~\u203E", &usedDefault), "$??~");
  EXPECT_TRUE(usedDefault);
  UnicodeString text;
  EXPECT_FALSE(MultiByteToWideStrict(20105, "a\xC4", text));
  EXPECT_EQ(text, u"a\uFFFD");
}

// HZ: "~{" ... "~}" around GB2312 pairs with the high bits cleared; "~~" is a tilde.
TEST(CodePages, HzFramesGb2312Pairs)
{
  EXPECT_EQ(Decode(52936, "abc"), u"abc");
  EXPECT_EQ(Decode(52936, "a~~b~{VPND~}c"), u"a~b\u4E2D\u6587c");
  EXPECT_EQ(Decode(52936, "long ~\nline"), u"long line");
  bool usedDefault = true;
  const AnsiString hz = Encode(52936, u"a~b\u4E2D\u6587c\n\u4E2D", &usedDefault);
  EXPECT_EQ(hz, "a~~b~{VPND~}c\n~{VP~}");
  EXPECT_FALSE(usedDefault);
  EXPECT_EQ(Encode(52936, u"\u4E2D\uD55C\u4E2D", &usedDefault), "~{VP~}?~{VP~}");  // no Hangul in GB2312
  EXPECT_TRUE(usedDefault);
  // Damage: a line break ends the pairs, a tilde before anything else stays, high bytes and pairs of no character
  // are marked.
  UnicodeString text;
  EXPECT_FALSE(MultiByteToWideStrict(52936, "~x", text));
  EXPECT_EQ(text, u"~x");
  EXPECT_EQ(Decode(52936, "~{VP\nab"), u"\u4E2D\nab");
  EXPECT_EQ(Decode(52936, "~{VP\x80~}a"), u"\u4E2D\uFFFDa");
  EXPECT_FALSE(MultiByteToWideStrict(52936, "~{\x2A\x21~}", text));  // row 10 of GB2312 is empty
  EXPECT_EQ(text, u"\uFFFD");
  EXPECT_EQ(Decode(52936, "~{V"), u"\uFFFD");
}

TEST(CodePages, AsciiFallbackForCodePagesWithoutConverter)
{
  EXPECT_EQ(AsciiFallbackToWide("Plan \xE9\x80."), u"Plan \uFFFD\uFFFD.");
  bool usedDefault = false;
  EXPECT_EQ(AsciiFallbackToBytes(u"Plan \u00E9\U0001F600.", &usedDefault), "Plan ??.");
  EXPECT_TRUE(usedDefault);
  EXPECT_EQ(AsciiFallbackToBytes(u"Plan", &usedDefault), "Plan");
  EXPECT_FALSE(usedDefault);
}
