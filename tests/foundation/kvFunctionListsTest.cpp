/*
 * Tests list helpers that work on untyped pointer lists, along with a sorted list of name=value
 * strings. Most tests fill a list with the addresses of local variables, run one helper and then
 * compare either the values read back or the addresses themselves. The point helpers differ
 * because they store heap blocks, which the test has to free.
 */
#include "foundation/kvFunctionLists.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {
// Reads each entry as an int, so the list must hold only non-null int addresses. A sort moves the
// pointers, and this shows the resulting order by value.
std::vector<int> Values(const plat::TList& l)
{
  std::vector<int> v;
  for (int i = 0; i < l.Count(); ++i) v.push_back(*static_cast<int*>(l[i]));
  return v;
}
// The subtraction cannot overflow for the single-digit values sorted here; ints far apart would
// need a real comparison.
int ByValue(void* a, void* b) { return *static_cast<int*>(a) - *static_cast<int*>(b); }
}  // namespace

TEST(kvFunctionLists, IsSameListContent)
{
  int p, q;
  plat::TList pp, pq, three;
  pp.Add(&p);
  pp.Add(&p);
  pq.Add(&p);
  pq.Add(&q);
  three.Add(&p);
  three.Add(&q);
  three.Add(&q);
  const TkvListItemMatch identity = [](void* a, void* b) { return a == b; };
  EXPECT_TRUE(IsSameListContent(&pp, &pq));            // every item of A occurs in B
  // With a matcher each item uses up its partner: the second p of pp finds only q left in pq.
  EXPECT_FALSE(IsSameListContent(&pp, &pq, identity));  // but not one partner each
  EXPECT_TRUE(IsSameListContent(&pq, &pq, identity));
  EXPECT_FALSE(IsSameListContent(&pq, &pp));
  // p and q both occur in three, yet the result is false because the counts differ, 2 against 3.
  EXPECT_FALSE(IsSameListContent(&pq, &three));
  EXPECT_TRUE(IsSameListContent(nullptr, nullptr));
  EXPECT_FALSE(IsSameListContent(&pq, nullptr));
  plat::TList qp;
  qp.Add(&q);
  qp.Add(&p);
  EXPECT_TRUE(IsSameListContent(&pq, &qp, identity));  // the order does not matter
}

TEST(kvFunctionLists, CountNestedItems)
{
  plat::TList outer, a, b;
  int x;
  for (int i = 0; i < 3; ++i) {
    a.Add(&x);
    b.Add(&x);
  }
  outer.Add(&a);
  outer.Add(nullptr);  // skipped
  outer.Add(&b);
  // Level 0 counts the outer entries, the null one included. Level 1 counts only what the inner
  // lists hold, 3 + 3, without the outer entries.
  EXPECT_EQ(CountNestedItems(&outer, 0), 3);
  EXPECT_EQ(CountNestedItems(&outer, 1), 6);
  EXPECT_EQ(CountNestedItems(nullptr, 1), 0);
}

TEST(kvFunctionLists, QuickSortListChecksItsRange)
{
  int v[] = {5, 3, 9, 1, 7};
  plat::TList l;
  for (int& x : v) l.Add(&x);
  QuickSortList(l, ByValue, 0, l.Count());  // R = Count: outside, nothing happens
  QuickSortList(l, ByValue, 3, 2);
  QuickSortList(l, ByValue, -1, 2);
  EXPECT_EQ(Values(l), (std::vector<int>{5, 3, 9, 1, 7}));
  // Both bounds are inclusive: positions 1 to 3 hold 3, 9, 1 and become 1, 3, 9, while 5 and 7
  // stay in place.
  QuickSortList(l, ByValue, 1, 3);
  EXPECT_EQ(Values(l), (std::vector<int>{5, 1, 3, 9, 7}));
  SortList(l, ByValue);
  EXPECT_EQ(Values(l), (std::vector<int>{1, 3, 5, 7, 9}));
  plat::TList empty;
  SortList(empty, ByValue);

  // A comparison that no order satisfies (every item smaller than every other) keeps the scans within the list.
  std::vector<int> many(300);
  plat::TList m;
  for (int& x : many) m.Add(&x);
  SortList(m, [](void*, void*) { return -1; });
  // The fixed seed repeats the same contradictory answers of -1, 0 and 1 on each run. No order can
  // be expected from them, so only the count is checked.
  std::mt19937 rng(3);
  SortList(m, [&](void*, void*) { return static_cast<int>(rng() % 3) - 1; });
  EXPECT_EQ(m.Count(), 300);
}

TEST(kvFunctionLists, PointRoutines)
{
  plat::TList l;
  EXPECT_EQ(LastListPoint(l), (TFPoint{0, 0, 0}));
  TFPoint* first = AddPointToList(l, {1, 2, 3});
  AddPointToList(l, {4, 5, 6});
  EXPECT_EQ(*first, (TFPoint{1, 2, 3}));
  EXPECT_EQ(LastListPoint(l), (TFPoint{4, 5, 6}));
  TF2DPoint* flat = AddF2DPointToList(l, {7, 8});
  EXPECT_EQ(*static_cast<TF2DPoint*>(l.Last()), (TF2DPoint{7, 8}));
  // Clearing sets the entries to null but keeps the count and does not free the blocks. The
  // pointers are therefore saved first and released below; without this copy they would leak.
  std::vector<void*> blocks(l.List(), l.List() + l.Count());
  ClearListItems(l);
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l[0], nullptr);
  EXPECT_EQ(LastListPoint(l), (TFPoint{0, 0, 0}));
  for (void* b : blocks) std::free(b);
  (void)flat;

  TFPointList pts;
  pts.Add({1, 2, 3});
  ScalePointList(pts, {2, -1, 0});
  EXPECT_EQ(pts[0], (TFPoint{2, -2, 0}));

  TF2DPoint a{1.0, 2.0}, b{1.0 + 5e-10, 1.0}, c{0.5, 2.0};
  plat::TList p2;
  p2.Add(&a);
  p2.Add(&b);
  p2.Add(&c);
  SortList(p2, CompareF2DPointByX);  // exact: 1.0 and 1.0 + 5e-10 differ
  EXPECT_EQ(p2[0], &c);
  EXPECT_EQ(p2[2], &b);
  // Y decides first, so b with Y = 1 leads. a and c tie at Y = 2, and the smaller X puts c before
  // a.
  SortList(p2, CompareF2DPointByYX);
  EXPECT_EQ(p2[0], &b);
  EXPECT_EQ(p2[1], &c);

  TFPoint target;
  CopyPointProc({9, 8, 7}, &target);
  EXPECT_EQ(target, (TFPoint{9, 8, 7}));
}

TEST(kvFunctionLists, UnsignedComparisons)
{
  // As a signed number, 1 << 63 would be negative and sort below 1.
  EXPECT_EQ(CompareUInt64(uint64_t(1) << 63, 1), 1);
  EXPECT_EQ(CompareUInt64(1, uint64_t(1) << 63), -1);
  // The low 32 bits of the first value are 0, so the upper half must decide.
  EXPECT_EQ(CompareUInt64(0x100000000ull, 0xFFFFFFFFull), 1);
  EXPECT_EQ(CompareUInt64(42, 42), 0);
  EXPECT_EQ(CompareCardinals(0x80000000u, 1), 1);
}

TEST(kvStringListNamed, SortedNamesWithTypes)
{
  TkvStringListNamed l;
  EXPECT_TRUE(l.Sorted());
  EXPECT_TRUE(l.CaseSensitive());
  EXPECT_EQ(l.AddNameValue(u"st1", u"fill:red", 1), 0);
  EXPECT_EQ(l.AddNameValue(u"st1", u"fill:red", 1), 0);  // duplicates ignored
  EXPECT_EQ(l.Count(), 1);
  // As whole strings, "st10=" sorts before "st1=" because '0' precedes '=', while the bare names
  // sort the other way round. A search by name has to agree with the order in which the list is
  // kept.
  l.AddNameValue(u"st10", u"fill:blue", 2);
  l.AddNameValue(u"st2", u"stroke:none", 3);
  l.AddNameValue(u"St1", u"x", 4);
  // Every name is found by the binary search, including a name that is a prefix of another.
  for (const char16_t* name : {u"st1", u"st10", u"st2", u"St1"}) {
    const int i = l.IndexOfName(name);
    ASSERT_GE(i, 0) << UnicodeToUtf8(name);
    EXPECT_EQ(l.Names(i), name);
  }
  EXPECT_EQ(l.GetType(l.IndexOfName(u"st10")), 2);
  EXPECT_EQ(l.Values(u"st2"), u"stroke:none");
  EXPECT_EQ(l.IndexOfName(u"ST1"), -1);  // case-sensitive
  EXPECT_EQ(l.IndexOfName(u"st3"), -1);
  // IndexOf takes the whole name=value text, IndexOfName only the part before '='; both must reach
  // the same entry.
  EXPECT_EQ(l.IndexOf(u"st10=fill:blue"), l.IndexOfName(u"st10"));

  l.SetSorted(false);
  l.Add(u"zz=1");
  EXPECT_EQ(l.IndexOfName(u"zz"), l.Count() - 1);

  TkvStringList plain;  // the platform list as a library object
  // Held through the base pointer, the object must still be castable to the platform list.
  std::unique_ptr<TObject> owned = std::make_unique<TkvStringList>();
  EXPECT_NE(dynamic_cast<plat::TStringList*>(owned.get()), nullptr);
  plain.Add(u"a");
  EXPECT_EQ(plain.Count(), 1);
}
