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
