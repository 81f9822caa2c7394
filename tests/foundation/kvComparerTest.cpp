/*
 * Checks three-way comparisons, distances and hashes against fixed expected values. The
 * comparisons come in two forms: TkvTypeComparer takes the values themselves, while
 * TkvPointerTypeComparer takes an object pointer followed by the addresses of two items. The
 * pointer form has the signature that TkvObjProcCompare stores, so a list can carry a comparison
 * together with the object it works on. Expected results are exact numbers where the magnitude
 * matters, and go through Sign where just the direction does. The hash tests tie TextHash to
 * HashBytes, and HashBytes to known lookup3 values.
 */
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/kvComparer.h"

namespace {
// Reduces a comparison result to -1, 0 or 1, for text comparisons whose magnitude is not part of
// what is tested.
int Sign(int v) { return (v > 0) - (v < 0); }
}  // namespace

TEST(Comparer, IntegerDifferenceSaturatesInsteadOfWrapping)
{
  using C = TkvTypeComparer;
  EXPECT_EQ(C::CmpInteger(5, 3), 2);
  EXPECT_EQ(C::CmpInteger(3, 5), -2);
  EXPECT_LT(C::CmpInteger(INT_MIN, 1), 0);
  EXPECT_GT(C::CmpInteger(INT_MAX, -1), 0);
  // The true difference is -4294967295, which does not fit in an int, so the result stops at
  // INT_MIN and stays negative.
  EXPECT_EQ(C::CmpInteger(INT_MIN, INT_MAX), INT_MIN);
  EXPECT_LT(C::CmpNativInt(INTPTR_MIN, 1), 0);
  EXPECT_GT(C::CmpNativInt(INTPTR_MAX, INTPTR_MIN), 0);
  EXPECT_EQ(C::CmpNativInt(10, 4), 6);

  // A sort by the comparison gives the numeric order even for far-apart values.
  std::vector<int32_t> v{INT_MAX, 0, INT_MIN, -1, 1, INT_MIN + 1, INT_MAX - 1};
  // With a wrapping subtraction, INT_MAX against -1 would come out negative and the order would no
  // longer be consistent, which std::sort requires. The pointer form gets the addresses of the two
  // lambda parameters.
  std::sort(v.begin(), v.end(), [](int32_t a, int32_t b) {
    return TkvPointerTypeComparer::CmpInteger(nullptr, &a, &b) < 0;
  });
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
}

TEST(Comparer, UnsignedAndPointerOrdersUseTheFullWidth)
{
  using C = TkvTypeComparer;
  // Read as signed, 0xFFFFFFFF would be -1 and sort below 0; the same goes for the top bit of the
  // 64-bit value that follows.
  EXPECT_EQ(C::CmpCardinal(0xFFFFFFFFu, 0), 1);
  EXPECT_EQ(C::CmpUInt64(0x8000000000000000ull, 1), 1);
  EXPECT_EQ(C::CmpInt64(INT64_MIN, 1), -1);
  // Cut to 32 bits, 1 << 40 would be 0 and sort below 1. The shift itself needs a 64-bit
  // uintptr_t.
  EXPECT_EQ(C::CmpNativUInt(uintptr_t(1) << 40, 1), 1);
  // Addresses differing only above bit 31 keep their order.
  const void* lo = reinterpret_cast<const void*>(uintptr_t(0x100000010));
  const void* hi = reinterpret_cast<const void*>(uintptr_t(0x200000000));
  // The low halves are 0x10 and 0, so a comparison of 32 bits would give the opposite order.
  EXPECT_EQ(C::CmpPointer(lo, hi), -1);
  EXPECT_EQ(TkvPointerTypeComparer::CmpPointer(nullptr, &hi, &lo), 1);
  EXPECT_EQ(TkvPointerTypeComparer::CmpPointer(nullptr, &lo, &lo), 0);
}

TEST(Comparer, TolerantAgainstExactComparisons)
{
  using C = TkvTypeComparer;
  // The tolerance lies between the two gaps: 5e-10 counts as equal, 2e-9 does not.
  EXPECT_EQ(C::CmpDouble(1.0, 1.0 + 5e-10), 0);
  EXPECT_EQ(C::CmpDouble(1.0, 1.0 + 2e-9), -1);
  EXPECT_EQ(C::CmpDouble(1.0 + 2e-9, 1.0), 1);
  EXPECT_EQ(C::CmpSingle(1.0f, 1.0f), 0);
  // 1.0000001f is the next float above 1, so singles are compared without a tolerance.
  EXPECT_EQ(C::CmpSingle(1.0f, 1.0000001f), -1);
  // ByX is exact and sees the gap of 5e-10, while the whole-point comparison on the next line
  // treats the same gap as equal.
  EXPECT_EQ(C::CmpF2DPointByX({1.0, 0}, {1.0 + 5e-10, 0}), -1);
  EXPECT_EQ(C::CmpF2DPoint({1.0, 0}, {1.0 + 5e-10, 0}), 0);
  EXPECT_EQ(C::CmpF2DPointByY({5, 1}, {0, 2}), -1);
  // Y is equal here, so X decides: 5 is above 0.
  EXPECT_EQ(C::CmpF2DPointByYX({5, 1}, {0, 1}), 1);

  // The X values differ by 5e-10, within the tolerance, so Y (2 against 3) decides in the four
  // comparisons that follow. Those ending in Yneg reverse the Y order and give 1 instead of -1. Z
  // would point the other way, 3 against 0, and is ignored.
  const TFPoint a{1, 2, 3}, b{1 + 5e-10, 3, 0};
  EXPECT_EQ(C::CmpFPoint2D(a, b), -1);
  EXPECT_EQ(C::CmpFPoint2DXYneg(a, b), 1);
  EXPECT_EQ(C::CmpFPoint2DXnegY(a, b), -1);
  EXPECT_EQ(C::CmpFPoint2DXnegYneg(a, b), 1);
  // X differs clearly and runs in descending order, so the point with X = 2 comes before the one
  // with X = 1.
  EXPECT_EQ(C::CmpFPoint2DXnegY({2, 0, 0}, {1, 5, 0}), -1);
  EXPECT_EQ(C::CmpFPoint({1, 2, 3}, {1, 2, 3 + 1e-10}), 0);
  EXPECT_EQ(C::CmpFPoint({1, 2, 3}, {1, 2, 4}), -1);
  EXPECT_EQ(C::CmpFPointByX({1, 9, 9}, {1, 0, 0}), 0);
  EXPECT_EQ(C::CmpFPointByY({9, 1, 9}, {0, 2, 0}), -1);

  EXPECT_EQ(C::NearestDouble(1, -2), 3);
  EXPECT_EQ(C::NearestFPoint({0, 0, 0}, {0, 3, 4}), 5);
  // The distance of 3e-5 has a square of 9e-10, small enough to be reported as exactly 0.
  EXPECT_EQ(C::NearestFPoint({0, 0, 0}, {3e-5, 0, 0}), 0);
}

TEST(Comparer, PointerFormsReadUnalignedItems)
{
  // Items of a packed list need not be aligned for their type.
  alignas(8) unsigned char buf[1 + 2 * sizeof(TFPoint)];
  const TFPoint p{1, 2, 3}, q{1, 2, 4};
  // The buffer is aligned to 8, so buf + 1 is certain to be misaligned for the doubles of a point.
  // Copying with memcpy puts the items there without a misaligned write.
  std::memcpy(buf + 1, &p, sizeof p);
  std::memcpy(buf + 1 + sizeof p, &q, sizeof q);
  EXPECT_EQ(TkvPointerTypeComparer::CmpFPoint(nullptr, buf + 1, buf + 1 + sizeof p), -1);
  EXPECT_EQ(TkvPointerTypeComparer::NearestFPoint(nullptr, buf + 1, buf + 1 + sizeof p), 1);
  const double d[2] = {2.5, 1.0};
  EXPECT_EQ(TkvPointerTypeComparer::CmpDouble(nullptr, &d[0], &d[1]), 1);
  EXPECT_EQ(TkvPointerTypeComparer::NearestDouble(nullptr, &d[0], &d[1]), 1.5);
}

TEST(Comparer, ColoursHashItemsAndTexts)
{
  using C = TkvTypeComparer;
  // The kind is compared before the value: rgb holds 0 and idx holds 0xFFFFFF, yet rgb sorts after
  // it.
  const TkvColorCAD rgb{acRGBColor, 0, u"BOOK"}, idx{acIndexColor, 0xFFFFFF, {}};
  EXPECT_EQ(C::CmpColorCAD(rgb, idx), 1);
  EXPECT_EQ(C::CmpColorCAD(idx, rgb), -1);
  // 256 has a low byte of 0, so this order holds just when more than that byte is compared.
  EXPECT_EQ(C::CmpColorCAD({acIndexColor, 1, {}}, {acIndexColor, 256, {}}), -1);
  // Book names take no part in the comparison.
  EXPECT_EQ(C::CmpColorCAD({acRGBColor, 5, u"A"}, {acRGBColor, 5, u"B"}), 0);
  EXPECT_EQ(TkvPointerTypeComparer::CmpColorCAD(nullptr, &rgb, &idx), 1);

  // The hash is compared as a full unsigned 64-bit number: its low half is 0, and read as signed
  // it would be negative.
  EXPECT_EQ(C::CmpHashItem({0xFFFFFFFF00000000ull, nullptr}, {1, nullptr}), 1);
  TkvHashItem h1{7, nullptr};
  const TkvHashItem h2{7, &h1};
  // Equal hashes compare equal even though the second members differ.
  EXPECT_EQ(TkvPointerTypeComparer::CmpHashItem(nullptr, &h1, &h2), 0);

  EXPECT_EQ(C::CmpStr(u"layer", u"LAYER", false), 0);
  EXPECT_EQ(Sign(C::CmpStr(u"a", u"B", false)), -1);
  // By code unit, 'a' (0x61) would come after 'B' (0x42).
  EXPECT_EQ(Sign(C::CmpStr(u"a", u"B", true)), -1);  // letters first, case only between equal words
  EXPECT_EQ(Sign(C::CmpStr(u"B", u"b", true)), -1);
  EXPECT_EQ(Sign(C::CmpStr(u"b", u"B", true)), 1);
  EXPECT_EQ(C::CmpStr(u"\u00e9t\u00e9", u"\u00c9T\u00c9", false), 0);
  EXPECT_EQ(Sign(C::CmpStr(u"ab", u"abc", true)), -1);
}

TEST(Comparer, ListComparisonCarriesItsObject)
{
  TkvObjProcCompare none;
  EXPECT_FALSE(none);
  // A plain function converts without an object; the call then takes just the two item addresses.
  const TkvObjProcCompare byDouble = &TkvPointerTypeComparer::CmpDouble;
  EXPECT_TRUE(byDouble);
  const double a = 1, b = 2;
  EXPECT_EQ(byDouble(&a, &b), -1);

  // A comparison of an object: descending order by the object's own rule.
  struct Desc {
    static int Cmp(void* self, const void* x, const void* y)
    {
      // Counting through self proves that the stored object pointer reaches the function.
      ++*static_cast<int*>(self);
      return -TkvPointerTypeComparer::CmpDouble(nullptr, x, y);
    }
  };
  int calls = 0;
  const TkvObjProcCompare desc{&Desc::Cmp, &calls};
  EXPECT_EQ(desc(&a, &b), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(desc == byDouble);
}

TEST(Comparer, HashBytesIsLookup3WithItsAdjustedStart)
{
  // Published lookup3 values of hashlittle(data, n, init); HashBytes adds the length three more times, so the
  // same value comes from an init smaller by 3n.
  const char* text = "Four score and seven years ago";
  const size_t n = std::strlen(text);
  ASSERT_EQ(n, 30u);
  // The unsigned subtraction wraps on purpose; the 3 * 30 that HashBytes adds brings the start
  // value back to 0.
  EXPECT_EQ(HashBytes(text, n, 0u - 3u * 30u), 0x17770551u);
  EXPECT_EQ(HashBytes(text, n, 1u - 3u * 30u), 0xCD628161u);
  EXPECT_EQ(HashBytes("", 0, 0), 0xDEADBEEFu);
  // With no bytes there is no mixing, so the result is the start value: 0xDEADBEEF + 0xDEADBEEF
  // modulo 2^32 is 0xBD5B7DDE.
  EXPECT_EQ(HashBytes("", 0, 0xDEADBEEF), 0xBD5B7DDEu);

  // Alignment does not matter, and every length of tail 1..12 reaches the result.
  std::string buf(64, '\0');
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<char>(i * 37 + 11);
  std::vector<uint32_t> seen;
  for (size_t len = 0; len <= 40; ++len) {
    // The leading "x" moves the same bytes to an odd offset, which must leave the hash unchanged.
    std::string shifted = "x" + buf.substr(0, len);
    const uint32_t h = HashBytes(buf.data(), len, 5);
    EXPECT_EQ(HashBytes(shifted.data() + 1, len, 5), h) << len;
    seen.push_back(h);
  }
  std::sort(seen.begin(), seen.end());
  // std::unique finds adjacent duplicates, hence the sort before it. An unchanged end means that
  // all 41 lengths hashed differently.
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST(Comparer, TextHashHashesUtf16UnitsLowByteFirst)
{
  EXPECT_EQ(TextHash(u""), 0u);
  const unsigned char bytes[] = {'A', 0, 0x01, 0x04, 'z', 0};  // "A", U+0401, "z"
  // The bytes are spelled out so that the expected hash does not depend on the byte order of the
  // machine.
  EXPECT_EQ(TextHash(u"A\u0401z"), HashBytes(bytes, sizeof bytes, 0));
  EXPECT_EQ(TextHash(u"Layer1"), TextHash(std::u16string(u"Layer1")));
  EXPECT_NE(TextHash(u"Layer1"), TextHash(u"layer1"));
}
