/*
 * Checks rounding and the conversions between numbers and text, in both directions. Case tables
 * hold ordinary values beside the ones where a simpler method goes wrong: halves, the limits of
 * int64_t, NaN, infinities, and changes between plain and exponent notation. The Try functions
 * report failure through their result and leave the output alone, which the tests detect with a
 * start value that the input could not produce. The final test joins both directions by writing a
 * number, reading it back and writing it again.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "foundation/kvConsts.h"

TEST(ConstsNumbers, RoundGoesHalvesToEvenAndTruncCutsTowardZero)
{
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Two cases defeat adding 0.5 and
  // cutting off: 0.49999999999999994 + 0.5 rounds up to 1.0, and 4503599627370497, already whole,
  // would become 4503599627370498. Values outside int64_t stop at its limits;
  // 9223372036854775808.0 is one above INT64_MAX.
  struct Case {
    double x;
    int64_t round, trunc;
  } cases[] = {
      {0.5, 0, 0},   {1.5, 2, 1},    {2.5, 2, 2},   {3.5, 4, 3},   {-0.5, 0, 0},  {-1.5, -2, -1}, {-2.5, -2, -2},
      {2.4999, 2, 2}, {2.5001, 3, 2}, {-2.6, -3, -2}, {0.49999999999999994, 0, 0}, {4503599627370497.0, 4503599627370497, 4503599627370497},
      {1e300, INT64_MAX, INT64_MAX}, {-1e300, INT64_MIN, INT64_MIN}, {9223372036854775808.0, INT64_MAX, INT64_MAX},
      {-9223372036854775808.0, INT64_MIN, INT64_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Round(c.x), c.round) << c.x;
    EXPECT_EQ(Trunc(c.x), c.trunc) << c.x;
  }
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // NaN has no nearest limit, so it gives 0, whereas infinities stop at the limits like other
  // large values.
  EXPECT_EQ(Round(nan), 0);
  EXPECT_EQ(Trunc(nan), 0);
  EXPECT_EQ(Round(inf), INT64_MAX);
  EXPECT_EQ(Trunc(-inf), INT64_MIN);
}

TEST(ConstsNumbers, GeneralFloatTextHasFifteenDigitsAndItsExponentBounds)
{
  // Values are rounded to 15 significant digits and trailing zeros dropped. Plain notation runs
  // from 0.0001 up to 15 digits before the point, so 0.00001 becomes 1E-5 and 1e15 becomes 1E15.
  // Exponents have no plus sign and no padding, and negative zero loses its sign.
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
  // Seven digits before the point exceed the precision of 6, which forces the exponent form just
  // as 1e15 does at 15 digits.
  EXPECT_EQ(FloatToStrF(1234567.8, ffGeneral, 6, 0), u"1.23457E6");
}

TEST(ConstsNumbers, FixedFloatTextPadsDigitsAndLimitsPrecision)
{
  // Precision limits the significant digits first, and zeros then fill up to the requested
  // decimals: 123456.789 at 7 digits is 123456.8, written with four decimals as 123456.8000.
  // 12345678 has more than 7 digits before the point and switches to the exponent form. A result
  // that rounds to zero has no minus sign, and rounding may carry into a new digit, as 99.96 to
  // 100.0.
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

TEST(ConstsNumbers, IntegerText)
{
  EXPECT_EQ(IntToStr(0), u"0");
  // The magnitude of INT64_MIN does not fit in int64_t, so negating it first would overflow.
  EXPECT_EQ(IntToStr(INT64_MIN), u"-9223372036854775808");
  EXPECT_EQ(IntToHex(0x1F, 4), u"001F");
  // The digit count is a minimum: shorter numbers get leading zeros, longer ones are never cut.
  EXPECT_EQ(IntToHex(0xABCDEF, 0), u"ABCDEF");
  EXPECT_EQ(IntToHex(UINT64_MAX, 1), u"FFFFFFFFFFFFFFFF");
}

TEST(ConstsNumbers, TextToIntegersTakesOnlyDecimalDigits)
{
  int32_t v = 7;
  EXPECT_TRUE(TryStrToInt(u"42", v));
  EXPECT_EQ(v, 42);
  // Blanks are accepted before the number but not after it, as "12 " among the bad texts shows.
  EXPECT_TRUE(TryStrToInt(u"  -2147483648", v));
  EXPECT_EQ(v, INT32_MIN);
  EXPECT_TRUE(TryStrToInt(u"+2147483647", v));
  EXPECT_EQ(v, INT32_MAX);
  // The refused texts include values one past each limit, hexadecimal and exponent forms, and
  // U+FF11, a full-width digit that is no ASCII digit.
  for (const char16_t* bad : {u"", u" ", u"2147483648", u"-2147483649", u"12 ", u"1.0", u"+-1", u"-", u"0x10", u"$A",
                              u"1e3", u"\uFF11"}) {
    v = 7;
    EXPECT_FALSE(TryStrToInt(bad, v)) << UnicodeToUtf8(bad);
    // A failed conversion must keep the 7 set before the call.
    EXPECT_EQ(v, 7);
  }
  int64_t w = 0;
  EXPECT_TRUE(TryStrToInt64(u"-9223372036854775808", w));
  EXPECT_EQ(w, INT64_MIN);
  EXPECT_FALSE(TryStrToInt64(u"9223372036854775808", w));
  EXPECT_EQ(StrToIntDef(u"x", -3), -3);
  EXPECT_EQ(StrToInt64Def(u"12", -3), 12);
}

TEST(ConstsNumbers, TextToFloatsUsesTheDotOnly)
{
  // Blanks may surround a float on both sides, unlike an integer. Digits may be missing on one
  // side of the dot, but not on both. Values too small for a double are accepted as 0, including
  // the one written with hundreds of zeros, which also rules out a short fixed buffer.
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
  // Overflow is refused although underflow is accepted: 1e400 fails while 1e-400 gives 0. The
  // names inf and nan and hexadecimal floats are refused as well, though the C library's strtod
  // would take them.
  for (const char16_t* bad : {u"", u"1,5", u"inf", u"nan", u"0x1p3", u"1e", u"e5", u".", u"1e400", u"0.5e400", u"1.2.3",
                              u"--1", u"1 2"}) {
    double v = 99;
    EXPECT_FALSE(TryStrToFloat(bad, v)) << UnicodeToUtf8(bad);
    EXPECT_EQ(v, 99);
  }
  EXPECT_EQ(StrToFloatDef(u"abc", 1.25), 1.25);
}

TEST(ConstsNumbers, GeneralTextReadsBackToTheSameFifteenDigits)
{
  // The last value is the smallest normal double. Its 15-digit text is slightly smaller, so it
  // reads back as a subnormal number, which must not count as a failure.
  for (double v : {0.1, 1.0 / 7, 123456789.123, -9.87654321e-12, 6.02214076e23, 1e-4, 1e15, 2.2250738585072014e-308}) {
    double back = 0;
    ASSERT_TRUE(TryStrToFloat(FloatToStr(v), back)) << v;
    // Fifteen digits do not always identify a double, so the texts are compared, not the numbers.
    // The numbers need to agree just within a relative 1e-14, which leaves room for the rounding
    // to 15 digits.
    EXPECT_EQ(FloatToStr(back), FloatToStr(v));
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-14);
  }
}
