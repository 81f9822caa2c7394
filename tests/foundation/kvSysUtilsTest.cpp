#include "foundation/kvSysUtils.h"

#include <gtest/gtest.h>

TEST(SysUtils, Utf8RoundTripsEveryPlane)
{
  const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // A, e-acute, euro, an emoji
  const UnicodeString u = Utf8ToUnicode(text);
  ASSERT_EQ(u, (UnicodeString{u'A', 0x00E9, 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ(UnicodeToUtf8(u), text);
}

TEST(SysUtils, MalformedTextBecomesReplacementCharacters)
{
  struct Case {
    std::string in;
    UnicodeString out;
  } cases[] = {
      {"\xFF" "a", {0xFFFD, u'a'}},                 // a byte that starts nothing
      {"\xC3", {0xFFFD}},                           // cut short at the end
      {"\xE2\x82" "a", {0xFFFD, u'a'}},             // cut short before an ASCII byte
      {"\xC0\xAF", {0xFFFD}},                       // overlong form
      {"\xED\xA0\x80", {0xFFFD}},                   // an encoded surrogate
      {"\xF4\x90\x80\x80", {0xFFFD}},               // beyond U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUnicode(c.in), c.out) << c.in.size();
  EXPECT_EQ(UnicodeToUtf8(UnicodeString{0xD800, u'x'}), "\xEF\xBF\xBDx");
  EXPECT_EQ(UnicodeToUtf8(UnicodeString{0xDC00}), "\xEF\xBF\xBD");
}

KV_DECLARE_EXCEPTION(ETestError, Exception);

TEST(SysUtils, ExceptionsKeepTheMessageInBothForms)
{
  try {
    throw ETestError(UnicodeString{u'\u00C4', u'!'});
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), (UnicodeString{0x00C4, u'!'}));
    EXPECT_STREQ(e.what(), "\xC3\x84!");
  }
}

TEST(SysUtils, CaseMappingIsLocaleFreeAndCoversTheBasicPlane)
{
  struct Case {
    char16_t lower, upper;
  } cases[] = {
      {u'a', u'A'}, {u'z', u'Z'}, {0x00E9, 0x00C9} /* e acute */, {0x00FF, 0x0178} /* y diaeresis */,
      {0x0101, 0x0100} /* Latin Extended-A, step 2 */, {0x03B1, 0x0391} /* Greek alpha */,
      {0x0430, 0x0410} /* Cyrillic a */, {0x0451, 0x0401} /* Cyrillic io */, {0xFF41, 0xFF21} /* fullwidth a */,
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpperCaseChar(c.lower), c.upper) << std::hex << int(c.lower);
    EXPECT_EQ(LowerCaseChar(c.upper), c.lower) << std::hex << int(c.upper);
  }
  // Units without a one-unit mapping stay: sharp s, digits, CJK, surrogates.
  for (char16_t c : {char16_t(0x00DF), char16_t(u'5'), char16_t(0x4E2D), char16_t(0xD83D)}) {
    EXPECT_EQ(UpperCaseChar(c), c);
    EXPECT_EQ(LowerCaseChar(c), c);
  }
  EXPECT_TRUE(SameText(u"ByLayer", u"BYLAYER"));
  EXPECT_TRUE(SameText(u"\u0441\u043B\u043E\u0439", u"\u0421\u041B\u041E\u0419"));
  EXPECT_FALSE(SameText(u"Layer1", u"Layer10"));
  EXPECT_LT(CompareText(u"abc", u"ABD"), 0);
  EXPECT_GT(CompareText(u"abc", u"AB"), 0);
  EXPECT_EQ(CompareText(u"", u""), 0);
}
