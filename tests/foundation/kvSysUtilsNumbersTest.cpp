/*
 * Checks the conversions between numbers and text in both directions, and the cut from double to a
 * 64-bit integer. Each test runs a table of inputs through one conversion, with the limits of the
 * range among them. Formatting is tested apart from parsing, and the last test joins the two by
 * reading formatted text back and formatting it again. Parsers report failure through their result
 * and leave the caller's variable as it was.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "foundation/kvSysUtils.h"

// 4503599627370497 is 2^52 + 1, where doubles are spaced 1 apart and a method that adds or
// subtracts a half would change the value. 2^63 is one above INT64_MAX, and converting it by a
// plain cast is undefined, so it must saturate first. NaN has no nearest end and gives 0.
TEST(SysUtilsNumbers, TruncCutsTowardZeroAndSaturates)
{
  struct Case {
    double x;
    int64_t trunc;
  } cases[] = {
      {0.5, 0},   {1.9, 1},   {-1.9, -1},  {-0.5, 0},  {2.5, 2},  {4503599627370497.0, 4503599627370497},
      {1e300, INT64_MAX},  {-1e300, INT64_MIN}, {9223372036854775808.0, INT64_MAX},
      {-9223372036854775808.0, INT64_MIN},      {std::numeric_limits<double>::infinity(), INT64_MAX},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Trunc(c.x), c.trunc) << c.x;
}

// Plain notation runs from 0.0001 up to fifteen integer digits; outside that the exponent form is
// used, as 1E-5 and 1E15. Rounding to fifteen digits comes first, so 9999999999999999 becomes
// 1E16. Negative zero loses its sign.
TEST(SysUtilsNumbers, GeneralFloatTextHasFifteenDigitsAndItsExponentBounds)
{
  struct Case {
    double v;
    const char16_t* text;
  } cases[] = {
      {0, u"0"},
      {-0.0, u"0"},
      {1, u"1"},
      {-2.5, u"-2.5"},
      {0.1, u"0.1"},
      {1.0 / 3, u"0.333333333333333"},
      {2.0 / 3, u"0.666666666666667"},
      {123456.789, u"123456.789"},
      {0.0001, u"0.0001"},
      {0.00012, u"0.00012"},
      {0.00001, u"1E-5"},
      {-1.5e-7, u"-1.5E-7"},
      {999999999999999.0, u"999999999999999"},
      {1e15, u"1E15"},
      {1.25e20, u"1.25E20"},
      {9999999999999999.0, u"1E16"},
      {1e100, u"1E100"},
      {5e-324, u"4.94065645841247E-324"},
      {std::numeric_limits<double>::quiet_NaN(), u"NAN"},
      {std::numeric_limits<double>::infinity(), u"INF"},
      {-std::numeric_limits<double>::infinity(), u"-INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.v), c.text) << c.v;
  EXPECT_EQ(FloatToStr(-2.5, u','), u"-2,5");
  EXPECT_EQ(FloatToStrF(1234.5678, ffGeneral, 6, 0), u"1234.57");
  // The value has seven integer digits but only six are allowed, so it changes to the exponent
  // form, where 1234.5678 above still fits.
  EXPECT_EQ(FloatToStrF(1234567.8, ffGeneral, 6, 0), u"1.23457E6");
}

TEST(SysUtilsNumbers, FixedFloatTextPadsDigitsAndLimitsPrecision)
{
  struct Case {
    double v;
    int precision, digits;
    const char16_t* text;
  } cases[] = {
      {1.5, 7, 2, u"1.50"},      {2.345, 7, 0, u"2"},           {0.125, 7, 4, u"0.1250"},
      {-0.0001, 7, 2, u"0.00"},  {0, 7, 3, u"0.000"},           {123456.789, 7, 4, u"123456.8000"},
      {12345678, 7, 2, u"1.234568E7"}, {-1.005, 15, 1, u"-1.0"}, {99.96, 7, 1, u"100.0"},
      {0.000123456789, 7, 10, u"0.0001234568"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStrF(c.v, ffFixed, c.precision, c.digits), c.text) << c.v;
  EXPECT_EQ(FloatToStrF(3.25, ffFixed, 7, 2, u','), u"3,25");
}

TEST(SysUtilsNumbers, IntegerText)
{
  EXPECT_EQ(IntToStr(0), u"0");
  EXPECT_EQ(IntToStr(INT64_MIN), u"-9223372036854775808");
  // The second argument is a minimum width: short values get leading zeros, longer ones are never
  // cut.
  EXPECT_EQ(IntToHex(0x1F, 4), u"001F");
  EXPECT_EQ(IntToHex(0xABCDEF, 0), u"ABCDEF");
  EXPECT_EQ(IntToHex(UINT64_MAX, 1), u"FFFFFFFFFFFFFFFF");
}

// Hexadecimal text is read as a 64-bit pattern, so sixteen F digits are -1 and a seventeenth digit
// is too many. Decimal text must fit the signed range. Blanks are accepted before the number but
// not after it.
TEST(SysUtilsNumbers, SixtyFourBitIntegerText)
{
  struct Case {
    const char16_t* text;
    bool ok;
    int64_t value;
  } cases[] = {
      {u"-9223372036854775808", true, INT64_MIN}, {u" +9223372036854775807", true, INT64_MAX},
      {u"$FFFFFFFFFFFFFFFF", true, -1},           {u"0x7fffffffffffffff", true, INT64_MAX},
      {u"4294967296", true, 4294967296},          {u"9223372036854775808", false, 0},
      {u"-9223372036854775809", false, 0},        {u"$10000000000000000", false, 0},
      {u"18446744073709551616", false, 0},        {u"1 ", false, 0},
      {u"", false, 0},                            {u"--1", false, 0},
  };
  for (const auto& c : cases) {
    // 7 is not the expected value of a case, so it shows whether a failed call wrote to the
    // variable.
    int64_t v = 7;
    EXPECT_EQ(TryStrToInt64(c.text, v), c.ok) << UnicodeToUtf8(c.text);
    EXPECT_EQ(v, c.ok ? c.value : 7) << UnicodeToUtf8(c.text);
  }
  EXPECT_EQ(StrToInt64Def(u"x", -3), -3);
  EXPECT_EQ(StrToInt64Def(u"12", -3), 12);
  // The 32-bit form keeps its range.
  int32_t w = 0;
  // 2^32 was accepted by the 64-bit form above but does not fit here, while eight F digits fill
  // exactly 32 bits and read as -1.
  EXPECT_FALSE(TryStrToInt(u"4294967296", w));
  EXPECT_TRUE(TryStrToInt(u"$FFFFFFFF", w));
  EXPECT_EQ(w, -1);
}

TEST(SysUtilsNumbers, TextToFloatsUsesTheDotOnly)
{
  // A value too small for a double is accepted as 0, both as 1e-400 and as a long run of zeros;
  // one too large is refused in the list below.
  struct Case {
    const char16_t* text;
    double v;
  } good[] = {
      {u"1", 1},        {u" -2.5 ", -2.5}, {u"+.5", 0.5},  {u"3.", 3},    {u"1e3", 1000},      {u"1.5E-2", 0.015},
      {u"-0", -0.0},    {u"1e-400", 0},    {u"0.000000000000000000000000000000000000000000000000000000000000000000000"
                                            "0000000000000000000000000000000000000000000000000000000000000000000000000"
                                            "0000000000000000000000000000000000000000000000000000000000000000000000000"
                                            "0000000000000000000000000000000000000000000000000000000000000000000000000"
                                            "0000000000000000000000000000000000000000000000000000000000000000000000001", 0},
      {u"0.1", 0.1},
  };
  for (const auto& c : good) {
    double v = 99;
    EXPECT_TRUE(TryStrToFloat(c.text, v)) << UnicodeToUtf8(c.text);
    EXPECT_EQ(v, c.v) << UnicodeToUtf8(c.text);
  }
  // inf, nan and hexadecimal floats are forms that the C library's strtod accepts, so they must be
  // turned away separately.
  for (const char16_t* bad : {u"", u"1,5", u"inf", u"nan", u"0x1p3", u"1e", u"e5", u".", u"1e400", u"0.5e400", u"1.2.3",
                              u"--1", u"1 2"}) {
    double v = 99;
    EXPECT_FALSE(TryStrToFloat(bad, v)) << UnicodeToUtf8(bad);
    EXPECT_EQ(v, 99);
  }
  EXPECT_EQ(StrToFloatDef(u"abc", 1.25), 1.25);
}

TEST(SysUtilsNumbers, GeneralTextReadsBackToTheSameFifteenDigits)
{
  // The last value is the smallest normal double. Its fifteen-digit text lies slightly below it,
  // so the parser must also accept a subnormal result.
  for (double v : {0.1, 1.0 / 7, 123456789.123, -9.87654321e-12, 6.02214076e23, 1e-4, 1e15, 2.2250738585072014e-308}) {
    double back = 0;
    ASSERT_TRUE(TryStrToFloat(FloatToStr(v), back)) << v;
    EXPECT_EQ(FloatToStr(back), FloatToStr(v));
    // Fifteen digits do not always identify a double, so the value may differ slightly, though its
    // text may not.
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-14);
  }
}
