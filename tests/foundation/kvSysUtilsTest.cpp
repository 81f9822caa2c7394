/*
 * Checks the basic text helpers: conversion between UTF-8 and UTF-16, exception messages in both
 * encodings, letter case, integer parsing and rounding to even. The tests are independent of each
 * other and mostly run tables of cases. Bad input has a defined result in each of them: broken
 * text turns into U+FFFD, bad integers are refused, thrown or replaced by a default, and doubles
 * out of range saturate.
 */
#include "foundation/kvSysUtils.h"

#include <gtest/gtest.h>

#include <limits>

TEST(SysUtils, Utf8RoundTripsEveryPlane)
{
  // The characters take one, two, three and four bytes. The last, U+1F600, needs a surrogate pair:
  // 0xF600 remains after subtracting 0x10000, its upper ten bits 0x3D give 0xD83D and its lower
  // ten bits 0x200 give 0xDE00.
  const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // A, e-acute, euro, an emoji
  const UnicodeString u = Utf8ToUnicode(text);
  ASSERT_EQ(u, (UnicodeString{u'A', 0x00E9, 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ(UnicodeToUtf8(u), text);
}

TEST(SysUtils, MalformedTextBecomesReplacementCharacters)
{
  // A broken sequence gives one replacement character as a whole, not one per byte, and an ASCII
  // byte that interrupts it is kept. Some literals are split in two because the letter a would
  // otherwise be read as part of the hexadecimal escape.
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
  // A surrogate without its partner has no UTF-8 form, so it is written as the three bytes of
  // U+FFFD.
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
    // what() is the same message in UTF-8: U+00C4 becomes C3 84.
    EXPECT_STREQ(e.what(), "\xC3\x84!");
  }
}

// No single offset fits these pairs: Cyrillic a moves by 0x20 but io by 0x50, Latin Extended-A
// alternates between neighbours, and 0x00FF goes up to 0x0178.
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
  // With case ignored, c sorts before d; a plain comparison of units would put the lower-case text
  // last. On the next line the longer text comes after its own prefix.
  EXPECT_LT(CompareText(u"abc", u"ABD"), 0);
  EXPECT_GT(CompareText(u"abc", u"AB"), 0);
  EXPECT_EQ(CompareText(u"", u""), 0);
}

// Hexadecimal may start with $, 0x or X and is read as a 32-bit pattern, so $FFFFFFFF is -1 while
// decimal 2147483648 is refused. Only ASCII digits count: U+0661 is a digit in Unicode but not
// here.
TEST(SysUtils, IntegerTextConversion)
{
  struct Case {
    const char16_t* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {u"42", true, 42},           {u"  -17", true, -17},           {u"+8", true, 8},
      {u"$FF", true, 255},         {u"0x1f", true, 31},             {u"X10", true, 16},
      {u"-$10", true, -16},        {u"$FFFFFFFF", true, -1},        {u"2147483647", true, 2147483647},
      {u"-2147483648", true, -2147483647 - 1},
      {u"2147483648", false, 0},   {u"$100000000", false, 0},       {u"", false, 0},
      {u"-", false, 0},            {u"$", false, 0},                {u"12 ", false, 0},
      {u"1.5", false, 0},          {u"\u0661", false, 0},           {u"99999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(UnicodeToUtf8(c.text));
    int32_t v = 7;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
      EXPECT_EQ(StrToInt(c.text), c.value);
    } else {
      EXPECT_EQ(StrToIntDef(c.text, -9), -9);
    }
  }
  try {
    StrToInt(u"abc");
    // Reached only if StrToInt returns; without it a missing exception would let the test pass.
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'abc' is not a valid integer value");
  }
}

// 0.49999999999999994 is the largest double below a half, and adding 0.5 to it already gives 1.0,
// so rounding by adding a half and cutting would answer 1. Ties go to the even neighbour: 1.5 and
// 2.5 both give 2.
TEST(SysUtils, RoundGoesHalfToEven)
{
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x;
    int64_t r;
  } cases[] = {
      {0.5, 0},          {1.5, 2},           {2.5, 2},          {-0.5, 0},         {-1.5, -2},
      {-2.5, -2},        {2.4999, 2},        {2.5001, 3},       {-2.5001, -3},     {0.49999999999999994, 0},
      {4503599627370497.0, 4503599627370497}, {1e300, std::numeric_limits<int64_t>::max()},
      {inf, std::numeric_limits<int64_t>::max()}, {-inf, std::numeric_limits<int64_t>::min()},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Round(c.x), c.r) << c.x;
}
