#include "foundation/kvLists.h"

#include <gtest/gtest.h>

#include "support/CountedObject.h"
#include "support/Mappings.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

namespace {

template <class L>
std::vector<typename L::ItemType> Items(const L& l)
{
  return std::vector<typename L::ItemType>(l.List(), l.List() + l.Count());
}

std::vector<TFPoint> Points(const TFPointList& l) { return Items(l); }

// The quicksort as it is meant to run, without bounds or the order of recursion changed: the oracle for the order
// of equal items.
void ReferenceSort(std::vector<TFPoint>& a, int first, int last, int simple, TkvObjProcCompare cmp)
{
  if (last - first < 1) return;
  if (last - first + 1 <= simple) {
    for (int i = first; i < last; ++i) {
      int m = i;
      for (int k = i + 1; k <= last; ++k)
        if (cmp(&a[k], &a[m]) < 0) m = k;
      std::swap(a[i], a[m]);
    }
    return;
  }
  const TFPoint pivot = a[(first + last) / 2];
  int i = first, j = last;
  do {
    while (cmp(&a[i], &pivot) < 0) ++i;
    while (cmp(&pivot, &a[j]) < 0) --j;
    if (i <= j) {
      std::swap(a[i], a[j]);
      ++i;
      --j;
    }
  } while (i <= j);
  ReferenceSort(a, first, j, simple, cmp);
  ReferenceSort(a, i, last, simple, cmp);
}

using qtest::CountedObject;

}  // namespace

TEST(kvLists, GrowthFollowsTheCapacityRule)
{
  for (auto [count, capacity] : {std::pair{1, 5}, {8, 12}, {9, 25}, {20, 36}, {64, 80}, {65, 81}, {100, 125}}) {
    TkvDoubleList l;
    l.SetCount(count);
    EXPECT_EQ(l.Capacity(), capacity) << count;
    EXPECT_EQ(l.Count(), count);
    for (int i = 0; i < count; ++i) ASSERT_EQ(l.List()[i], 0.0);
  }
  TkvDoubleList l;
  l.SetCount(3);
  l.SetItem(2, 7.0);
  l.SetCount(2);  // within the capacity: the block keeps its bytes
  l.SetCount(3);
  EXPECT_EQ(l[2], 7.0);
  l.SetCapacity(1);
  EXPECT_EQ(l.Count(), 1);
  l.SetCapacity(10);
  l.SetCount(10);
  EXPECT_EQ(l[9], 0.0);
  EXPECT_THROW(l.SetCount(-1), EListError);
  EXPECT_THROW(l.SetCapacity(-1), EListError);
  l.Clear(false);
  EXPECT_EQ(l.Capacity(), 10);
  l.Clear();
  EXPECT_EQ(l.Capacity(), 0);
}

// Items coming into use read zero where the block grew and former values where it was in use before, however the
// items were written (Add into spare room, SetCount, Append) and after the block shrank and grew again.
TEST(kvLists, ItemsComingIntoUseAreZeroOrTheirFormerValues)
{
  TkvDoubleList l;
  for (int i = 0; i < 100; ++i) l.Add(i + 1.0);
  const int capacity = l.Capacity();
  ASSERT_GT(capacity, 100);
  l.Clear(false);
  l.SetCount(capacity);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(l[i], i + 1.0) << i;
  for (int i = 100; i < capacity; ++i) ASSERT_EQ(l[i], 0.0) << i;

  for (int i = 0; i < capacity; ++i) l.SetItem(i, -1.0);
  l.SetCapacity(3);
  l.SetCapacity(capacity);
  l.SetCount(capacity);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(l[i], -1.0) << i;
  for (int i = 3; i < capacity; ++i) ASSERT_EQ(l[i], 0.0) << i;

  TkvDoubleList m;
  const double values[] = {5, 6, 7};
  m.AppendArray(values, 3);
  m.Add(8.0);
  m.SetCount(1);
  m.SetCount(m.Capacity());
  EXPECT_EQ(m[3], 8.0);
  for (int i = 4; i < m.Count(); ++i) ASSERT_EQ(m[i], 0.0) << i;
}

// Two lists of one type exchange their items and blocks; the spare room each takes along still reads zero when it
// comes into use; a list of another type is left alone.
TEST(kvLists, ExchangeStorageSwapsItemsAndBlocks)
{
  TkvDoubleList a, b;
  for (int i = 0; i < 100; ++i) a.Add(i + 1.0);
  b.Add(-1.0);
  const double* block = a.List();
  a.ExchangeStorage(b);
  ASSERT_EQ(a.Count(), 1);
  EXPECT_EQ(a[0], -1.0);
  ASSERT_EQ(b.Count(), 100);
  EXPECT_EQ(b.List(), block);
  EXPECT_EQ(b[99], 100.0);
  b.SetCount(b.Capacity());
  for (int i = 100; i < b.Count(); ++i) ASSERT_EQ(b[i], 0.0) << i;

  TkvIntegerList other;
  other.Add(7);
  a.ExchangeStorage(other);
  EXPECT_EQ(a.Count(), 1);
  EXPECT_EQ(a[0], -1.0);
  EXPECT_EQ(other[0], 7);
}

// A block of several megabytes asks for huge pages (a few faults for millions of points), a small one does not; the
// items stay where they were.
TEST(kvLists, LargeBlocksAskForHugePages)
{
  if (!qtest::KernelHasHugePages()) GTEST_SKIP() << "the kernel has no huge pages";
  TFPointList points;
  for (int i = 0; i < 1000; ++i) points.Add(TFPoint{double(i), 0, 0});
  EXPECT_EQ(qtest::MappingFlagsOf(points.List()).find(" hg"), std::string::npos);
  points.SetCapacity(400000);  // 9.6 MB
  EXPECT_NE(qtest::MappingFlagsOf(points.List() + 200000).find(" hg"), std::string::npos)
      << qtest::MappingFlagsOf(points.List());
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(points[i].X, double(i)) << i;
}

TEST(kvLists, Int64ListHonoursCountAndCapacityZeroFilled)
{
  TkvInt64List l(5, 10);
  EXPECT_EQ(l.Count(), 5);
  EXPECT_EQ(l.Capacity(), 10);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(l[i], 0);
  for (int i = 0; i < 5; ++i) l.SetItem(i, i * 100);
  EXPECT_EQ(l.Last(), 400);
  TkvIntegerList bigCount(12, 3);
  EXPECT_EQ(bigCount.Capacity(), 12);
  EXPECT_EQ(bigCount.Count(), 12);
}

TEST(kvLists, SortedDoubleListDuplicatesModes)
{
  TkvDoubleList ignore;
  ignore.SetSorted(true);
  ignore.SetDuplicates(dupIgnore);
  EXPECT_EQ(ignore.Add(1.0), 0);
  EXPECT_EQ(ignore.Add(1.0 + 5e-10), 0);
  EXPECT_EQ(ignore.Count(), 1);
  EXPECT_EQ(ignore[0], 1.0);

  TkvDoubleList accept;
  accept.SetSorted(true);
  EXPECT_EQ(accept.Duplicates(), dupAccept);
  EXPECT_EQ(accept.Add(1.0), 0);
  EXPECT_EQ(accept.Add(1.0 + 5e-10), 0);  // before the first of the equal run
  ASSERT_EQ(accept.Count(), 2);
  EXPECT_EQ(accept[0], 1.0 + 5e-10);
  EXPECT_EQ(accept.Add(1.0 + 2e-9), 2);  // beyond the tolerance: after the run

  TkvDoubleList error;
  error.SetSorted(true);
  error.SetDuplicates(dupError);
  error.Add(3.0);
  EXPECT_EQ(error.Add(3.0), 0);  // no exception, nothing stored
  EXPECT_EQ(error.Count(), 1);

  TkvIntegerList unsorted;
  unsorted.SetDuplicates(dupIgnore);
  for (int v : {5, 7, 9}) unsorted.Add(v);
  EXPECT_EQ(unsorted.Add(7), 1);
  EXPECT_EQ(unsorted.Count(), 3);
}

TEST(kvLists, SearchSortedAndUnsorted)
{
  TkvIntegerList l;
  for (int v : {40, 10, 30, 10, 20}) l.Add(v);
  EXPECT_EQ(l.IndexOf(10), 1);  // the first equal item, scanning
  EXPECT_EQ(l.IndexOf(99), -1);
  l.SetSorted(true);
  EXPECT_EQ(Items(l), (std::vector<int32_t>{10, 10, 20, 30, 40}));
  EXPECT_EQ(l.IndexOf(10), 0);  // dupAccept: the first of the run
  EXPECT_EQ(l.IndexOf(30), 3);
  int at = -1;
  const int32_t absent = 25;
  EXPECT_FALSE(l.FindItem(&absent, at));
  EXPECT_EQ(at, 3);  // the insertion point
  EXPECT_EQ(l.Add(25), 3);
  EXPECT_EQ(l.Remove(10), 0);
  EXPECT_EQ(l.Remove(11), -1);
  EXPECT_EQ(Items(l), (std::vector<int32_t>{10, 20, 25, 30, 40}));
  l.Insert(0, 99);  // Insert turns Sorted off
  EXPECT_FALSE(l.Sorted());
  EXPECT_EQ(l.IndexOf(99), 0);
}

TEST(kvLists, CheckedIndexes)
{
  TkvDoubleList l;
  EXPECT_THROW(l.First(), EListError);
  EXPECT_THROW(l.Last(), EListError);
  l.Add(1.0);
  EXPECT_THROW(l.GetItem(1), EListError);
  EXPECT_THROW(l[-1], EListError);
  EXPECT_THROW(l.SetItem(1, 2.0), EListError);
  EXPECT_THROW(l.Insert(2, 2.0), EListError);
  EXPECT_THROW(l.Delete(1), EListError);
  EXPECT_THROW(l.SwapItems(0, 1), EListError);
  l.Insert(1, 2.0);
  l.Delete(0, 99);  // the run is cut at the end
  EXPECT_EQ(l.Count(), 0);
}

TEST(kvLists, WritesToSortedLists)
{
  TkvDoubleList d;
  d.Add(2.0);
  d.Add(1.0);
  d.SetSorted(true);
  d.SetItem(0, 50.0);  // ignored: it would break the order
  d.SetFirst(50.0);
  EXPECT_EQ(Items(d), (std::vector<double>{1.0, 2.0}));
  d.SetSorted(false);
  d.SetLast(5.0);
  EXPECT_EQ(d.Last(), 5.0);

  TkvPointerList p;
  int a, b;
  p.Add(&b);
  p.Add(&a);
  p.SetSorted(true);
  p.SetItem(0, &b);  // a pointer list stores, and is no longer sorted
  EXPECT_FALSE(p.Sorted());
  EXPECT_EQ(p[0], &b);
}

TEST(kvLists, QuicksortKeepsTheOrderOfEqualItemsOfThePlainAlgorithm)
{
  // Points compared by X only; Y tells the items apart, so the order of equal items is visible.
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    const int n = 1 + static_cast<int>(rng() % 300);
    TFPointList l;
    std::vector<TFPoint> ref;
    for (int i = 0; i < n; ++i) {
      const TFPoint p{double(rng() % 9), double(i), 0};
      l.Add(p);
      ref.push_back(p);
    }
    const TkvObjProcCompare byX{TkvPointerTypeComparer::CmpFPointByX};
    l.SetProcCompare(byX);
    l.Sort();
    ReferenceSort(ref, 0, n - 1, 13, byX);
    ASSERT_EQ(Points(l), ref) << "round " << round;
  }
}

TEST(kvLists, SortingStaysInRangeWithAnInconsistentComparison)
{
  // Answers "smaller" for every pair, even an item and itself: the scans of the plain algorithm would leave the
  // range. Under the sanitizers this fails on any read outside the block.
  const TkvObjProcCompare alwaysLess{[](void*, const void*, const void*) { return -1; }};
  std::mt19937 rng(11);
  auto coin = [](void* self, const void*, const void*) {
    return static_cast<int>((*static_cast<std::mt19937*>(self))() % 3) - 1;
  };
  for (TkvObjProcCompare cmp : {alwaysLess, TkvObjProcCompare{coin, &rng}}) {
    TkvIntegerList l;
    for (int i = 0; i < 500; ++i) l.Add(i);
    l.SetProcCompare(cmp);
    l.Sort();
    std::vector<int32_t> v = Items(l);
    std::sort(v.begin(), v.end());
    for (int i = 0; i < 500; ++i) ASSERT_EQ(v[static_cast<size_t>(i)], i);  // a permutation: nothing lost
  }
}

TEST(kvLists, CyclicShiftsFlipAndSwap)
{
  TkvIntegerList l;
  l.CyclicShiftLeft(3);  // empty: nothing
  EXPECT_EQ(l.Count(), 0);
  for (int v : {1, 2, 3}) l.Add(v);
  l.CyclicShiftLeft(1);
  EXPECT_EQ(Items(l), (std::vector<int32_t>{3, 1, 2}));
  l.CyclicShiftRight(1);
  EXPECT_EQ(Items(l), (std::vector<int32_t>{1, 2, 3}));
  l.CyclicShiftRight(1);
  EXPECT_EQ(Items(l), (std::vector<int32_t>{2, 3, 1}));
  l.CyclicShiftLeft(1);
  l.CyclicShiftLeft(4);  // 4 mod 3 = 1
  EXPECT_EQ(Items(l), (std::vector<int32_t>{3, 1, 2}));
  l.CyclicShiftLeft(-1);
  l.CyclicShiftRight(5);  // Left(3 - 5): negative, nothing
  EXPECT_EQ(Items(l), (std::vector<int32_t>{3, 1, 2}));
  l.Flip();
  EXPECT_EQ(Items(l), (std::vector<int32_t>{2, 1, 3}));
  l.SwapItems(0, 2);
  EXPECT_EQ(Items(l), (std::vector<int32_t>{3, 1, 2}));
  EXPECT_TRUE(l.IsItemsUnique());
  l.Add(1);
  EXPECT_FALSE(l.IsItemsUnique());
  l.FillChar(0xFF);
  EXPECT_EQ(l[0], -1);
}

TEST(kvLists, SortOnAngle)
{
  const std::vector<TFPoint> square = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
  TFPointList l;
  for (int i : {3, 1, 2, 0}) l.Add(square[static_cast<size_t>(i)]);
  l.SortOnAngle({0, 0, 0}, 0);
  EXPECT_EQ(Points(l), square);
  l.SortOnAngle({0, 0, 0}, 100);
  EXPECT_EQ(Points(l), (std::vector<TFPoint>{{-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}}));
  // An angle equal to one of the points' (within the relative tolerance) starts at that point.
  l.SortOnAngle({0, 0, 0}, 180 * (1 + 1e-12));
  EXPECT_EQ(l.First(), (TFPoint{-1, 0, 0}));
  // Just below the X axis the angle is 360 - tiny, which counts as 0.
  TFPointList axis;
  axis.Add({1, 1, 0});
  axis.Add({1, -1e-14, 0});
  axis.SortOnAngle({0, 0, 0}, 0);
  EXPECT_EQ(axis.First(), (TFPoint{1, -1e-14, 0}));

  // A sorted list (even one that ignores duplicates) keeps its points.
  TFPointList sorted;
  sorted.SetDuplicates(dupIgnore);
  for (const TFPoint& p : square) sorted.Add(p);
  sorted.SetSorted(true);
  const std::vector<TFPoint> before = Points(sorted);
  sorted.SortOnAngle({0, 0, 0}, 100);
  EXPECT_EQ(Points(sorted), before);
  TFPointList unsortedIgnore;  // no point is lost by the rotation either
  unsortedIgnore.SetDuplicates(dupIgnore);
  for (const TFPoint& p : square) unsortedIgnore.Add(p);
  unsortedIgnore.SortOnAngle({0, 0, 0}, 100);
  EXPECT_EQ(unsortedIgnore.Count(), 4);
}

TEST(kvLists, SortOnVectorPicksTheOrderAndRestoresTheComparison)
{
  const std::vector<TFPoint> pts = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}};
  struct Case {
    TFPoint vector;
    std::vector<TFPoint> expected;
  } cases[] = {
      {{1, 1, 0}, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}},
      {{1, 0, 0}, {{0, 1, 0}, {0, 0, 0}, {1, 1, 0}, {1, 0, 0}}},
      {{0, 1, 0}, {{1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {0, 1, 0}}},
      {{-1, 1e-10, 0}, {{1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}},
  };
  for (const Case& c : cases) {
    TFPointList l;
    for (const TFPoint& p : pts) l.Add(p);
    l.SortOnVector(c.vector);
    EXPECT_EQ(Points(l), c.expected) << c.vector.X << "," << c.vector.Y;
    EXPECT_TRUE(l.ProcCompare() == l.GetDefaultCompare());
  }
}

TEST(kvLists, NearestIndex)
{
  TkvDoubleList d;
  EXPECT_EQ(d.GetNearestIndex(1.0), -1);
  for (double v : {5.0, 1.0, 9.0, 2.5}) d.Add(v);
  EXPECT_EQ(d.GetNearestIndex(2.0), 3);
  EXPECT_EQ(d.GetNearestIndex(5.0), 0);
  EXPECT_EQ(d.GetNearestIndex(100.0), 2);
  EXPECT_EQ(d.GetNearestIndex(std::nan("")), -1);
  d.SetSorted(true);  // 1, 2.5, 5, 9
  EXPECT_EQ(d.GetNearestIndex(8.0), 3);
  EXPECT_EQ(d.GetNearestIndex(2.4), 1);

  TFPointList p;
  for (const TFPoint& q : std::vector<TFPoint>{{0, 0, 0}, {3, 4, 0}, {1, 1, 1}}) p.Add(q);
  EXPECT_EQ(p.GetNearestIndex({1, 1, 1 + 1e-6}), 2);  // within the distance taken as 0
  EXPECT_EQ(p.GetNearestIndex({3, 3, 0}), 1);
}

TEST(kvLists, TextForm)
{
  TkvDoubleList d;
  EXPECT_EQ(d.ToStr(), u"");
  for (double v : {1.5, -2.0, 1e-5, 0.1}) d.Add(v);
  EXPECT_EQ(d.ToStr(), u"1.5|-2|1E-5|0.1");
  TkvDoubleList back;
  EXPECT_EQ(back.FromStr(d.ToStr()), 4);
  EXPECT_TRUE(back.IsEqual(&d));
  EXPECT_EQ(back.FromStr(u"2.5abc| 7|x|+3"), 4);  // the leading number of each part
  EXPECT_EQ(Items(back), (std::vector<double>{2.5, 7, 0, 3}));

  TkvIntegerList i;
  EXPECT_EQ(i.FromStr(u"1|2|x"), 3);
  EXPECT_EQ(Items(i), (std::vector<int32_t>{1, 2, 0}));
  EXPECT_EQ(i.ToStr(), u"1|2|0");
  EXPECT_EQ(i.FromStr(u""), 0);

  TkvSingleList s;
  s.Add(0.5f);
  EXPECT_EQ(s.ToStr(), u"0.5");
  s.FromStr(u"1e300");
  EXPECT_TRUE(std::isinf(s[0]));

  TFPointList p;
  p.Add({1, 2.5, -3});
  p.Add({0, 0, 1e20});
  EXPECT_EQ(p.ToStr(), u"1,2.5,-3|0,0,1E20");
  TFPointList pBack;
  pBack.FromStr(p.ToStr());
  EXPECT_TRUE(pBack.IsEqual(&p));
  pBack.FromStr(u"1,2|3");  // missing coordinates are 0
  EXPECT_EQ(Points(pBack), (std::vector<TFPoint>{{1, 2, 0}, {3, 0, 0}}));
  TF2DPointList p2;
  p2.FromStr(u"4,5,6");
  EXPECT_EQ(p2.ToStr(), u"4,5");

  TkvPointerList ptr;  // pointer-sized items keep all their bits
  ptr.Add(reinterpret_cast<void*>(uintptr_t(0x123456789ABCDEF0)));
  ptr.Add(nullptr);
  EXPECT_EQ(ptr.ToStr(), u"123456789ABCDEF0|0");
  ptr.FromStr(u"FF|zz");
  EXPECT_EQ(ptr[0], reinterpret_cast<void*>(uintptr_t(0xFF)));
  EXPECT_EQ(ptr[1], nullptr);

  TkvInt64List sorted;  // a sorted list is sorted again after reading
  sorted.SetSorted(true);
  sorted.FromStr(u"3|-9223372036854775808|1");
  EXPECT_EQ(Items(sorted), (std::vector<int64_t>{INT64_MIN, 1, 3}));
  EXPECT_EQ(sorted.IndexOf(3), 2);
}

TEST(kvLists, XMLTypeNames)
{
  const std::pair<TkvListType, std::u16string_view> names[] = {
      {ltSingle, u"Single"}, {ltDouble, u"Double"},     {ltFloat, u"Float"},     {ltInt64, u"Int64"},
      {ltInteger, u"Int"},   {ltFPoint, u"FPoint"},     {ltF2DPoint, u"F2DPoint"}, {ltPointer, u"Pointer"},
      {ltNil, u""},          {ltList, u""},             {ltHashItem, u""}};
  for (const auto& [type, name] : names) EXPECT_EQ(TkvBaseList::XMLTypeName(type), name) << int(type);
  EXPECT_EQ(TkvBaseList::XMLTypeName(TkvCollection().ListType()), u"");
  EXPECT_EQ(TkvBaseList::XMLTypeName(TkvList().ListType()), u"Pointer");
}

TEST(kvLists, Equality)
{
  TkvDoubleList a, b;
  for (double v : {1.0, 2.0, 3.0}) {
    a.Add(v);
    b.Add(v);
  }
  EXPECT_TRUE(a.IsEqual(&b));
  b.SetItem(1, 2.0 + 5e-10);
  EXPECT_TRUE(a.IsEqual(&b));
  b.SetItem(1, 2.0 + 2e-9);
  EXPECT_FALSE(a.IsEqual(&b));
  const TkvObjProcCompare coarse{[](void*, const void* x, const void* y) {
    return std::fabs(*static_cast<const double*>(x) - *static_cast<const double*>(y)) < 0.1 ? 0 : 1;
  }};
  EXPECT_TRUE(a.IsEqual(&b, coarse));
  EXPECT_FALSE(a.IsEqual(nullptr));
  b.Add(4.0);
  EXPECT_FALSE(a.IsEqual(&b));
  TkvSingleList s;
  for (float v : {1.0f, 2.0f, 3.0f}) s.Add(v);
  EXPECT_FALSE(a.IsEqual(&s));  // another list type
}

TEST(kvLists, AssignAppendAndConstruction)
{
  TkvIntegerList src;
  for (int v : {3, 1, 2}) src.Add(v);
  src.SetSorted(true);
  src.SetDuplicates(dupIgnore);
  TkvIntegerList copy(src);
  EXPECT_EQ(Items(copy), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(copy.Sorted());
  EXPECT_EQ(copy.Duplicates(), dupIgnore);
  TkvDoubleList other(src);  // another type: nothing is taken
  EXPECT_EQ(other.Count(), 0);

  TkvIntegerList a;
  for (int v : {1, 2, 3}) a.Add(v);
  a.AppendDynArray(a);  // from itself, across a growth of the block
  a.AppendDynArray(a, 4, 10);
  EXPECT_EQ(Items(a), (std::vector<int32_t>{1, 2, 3, 1, 2, 3, 2, 3}));
  a.Add(a.List()[0]);  // an item of its own block
  EXPECT_EQ(a.Last(), 1);
  a.AppendDynArray(other);
  EXPECT_EQ(a.Count(), 9);
  copy.AppendDynArray(a);  // sorted: nothing
  EXPECT_EQ(copy.Count(), 3);

  const int32_t block[] = {7, 8};
  a.AssignArray(block, 2);
  EXPECT_EQ(Items(a), (std::vector<int32_t>{7, 8}));
  a.SetAll(4);
  EXPECT_EQ(Items(a), (std::vector<int32_t>{4, 4}));
}

TEST(kvLists, CopyFromAndToPlatformLists)
{
  int x, y, z;
  plat::TList platform;
  platform.Add(&y);
  platform.Add(&x);
  TkvPointerList l;
  l.Add(&z);
  EXPECT_TRUE(l.CopyFrom(&platform, cmAppend));
  EXPECT_EQ(Items(l), (std::vector<void*>{&z, &y, &x}));
  EXPECT_TRUE(l.CopyFrom(&platform, cmCopy));
  EXPECT_EQ(l.Count(), 2);
  plat::TList empty;
  EXPECT_FALSE(l.CopyFrom(&empty, cmCopy));
  EXPECT_EQ(l.Count(), 0);
  l.Add(&z);
  EXPECT_TRUE(l.CopyTo(&platform, cmAppend));
  EXPECT_EQ(platform.Count(), 3);
  EXPECT_TRUE(l.CopyTo(&platform, cmCopy));
  EXPECT_EQ(platform.Count(), 1);
  EXPECT_EQ(platform[0], &z);
  l.AppendArray(platform);  // replaces
  EXPECT_EQ(l.Count(), 1);

  TkvInt64List numbers;  // pointer-sized, but not a list of pointers
  EXPECT_FALSE(numbers.CopyFrom(&platform, cmCopy));
  EXPECT_FALSE(numbers.CopyTo(&platform, cmCopy));
  EXPECT_EQ(platform.Count(), 1);

  TkvPointerList sorted;
  sorted.SetSorted(true);
  platform.Add(&x);
  platform.Add(&y);
  sorted.CopyFrom(&platform, cmCopy);
  EXPECT_TRUE(std::is_sorted(sorted.List(), sorted.List() + 3, std::less<void*>()));
}

TEST(kvLists, PointerListClearsItsItemsByKind)
{
  TkvPointerList blocks;
  for (int i = 0; i < 3; ++i) blocks.Add(std::malloc(16));  // released below; the leak check would see them
  blocks.ClearTypeList(ptvRecord);
  EXPECT_EQ(blocks.Count(), 0);

  CountedObject::freed = 0;
  TkvPointerList objects;
  for (int i = 0; i < 3; ++i) objects.Add(static_cast<TObject*>(new CountedObject));
  objects.ClearTypeList(ptvObject, false, true);
  EXPECT_EQ(CountedObject::freed, 3);
  EXPECT_GE(objects.Capacity(), 3);

  int v;
  TkvPointerList values;
  values.Add(&v);
  values.ClearTypeList(ptvValue, true, false);
  EXPECT_EQ(values.Count(), 1);
}

TEST(kvLists, PointArrays)
{
  TFPointList p;
  p.Add({1, 2, 3});
  TF2DPointList p2;
  p2.Add({4, 5});
  const IkvArrayFPoint& a2 = p2;
  EXPECT_EQ(a2.GetFPoint(0), (TFPoint{4, 5, 0}));
  EXPECT_THROW(a2.GetFPoint(1), EListError);
  p.AppendArray(a2);
  EXPECT_EQ(Points(p), (std::vector<TFPoint>{{1, 2, 3}, {4, 5, 0}}));

  TFPoint stored{7, 8, 9};
  TkvPointerList ptr;
  ptr.Add(&stored);
  EXPECT_EQ(static_cast<const IkvArrayFPoint&>(ptr).FPointCount(), 0);  // no FPointProc
  ptr.SetFPointProc({[](void*, void* item) { return *static_cast<TFPoint*>(item); }});
  EXPECT_EQ(ptr.FPointCount(), 1);
  EXPECT_EQ(ptr.GetFPoint(0), stored);

  // The interfaces reach the list they belong to.
  IkvCollectionDouble* doubles = nullptr;
  TkvDoubleList d;
  doubles = &d;
  doubles->SetSorted(true);
  EXPECT_TRUE(d.Sorted());
  IkvCollectionPointer& pointers = ptr;
  EXPECT_EQ(pointers.IndexOf(&stored), 0);
  EXPECT_EQ(pointers.Remove(&stored), 0);
  EXPECT_EQ(pointers.Count(), 0);
}
