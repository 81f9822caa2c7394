/*
 * Checks the pointer list and its lockable wrapper: which notifications each change sends, how
 * indexes are checked, how items are moved, packed, removed and sorted, and how threads share one
 * list. A list subclass logs its notifications so that their order can be compared. The items are
 * only addresses, so the tests own what they point at.
 */
#include "platform/List.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Records every notification as (item, action).
class RecordingList : public plat::TList {
public:
  // Clear runs here, while log and this Notify override still exist; during the base destructor a
  // virtual call no longer reaches this class.
  ~RecordingList() override { Clear(); }
  std::vector<std::pair<void*, plat::TListNotification>> log;

protected:
  void Notify(void* Ptr, plat::TListNotification Action) override { log.emplace_back(Ptr, Action); }
};

// Only the distinct addresses matter; the values are never read.
int a, b, c;
void* const A = &a;
void* const B = &b;
void* const C = &c;

}  // namespace

TEST(PlatList, ReportsEveryChangeOfANonNilItem)
{
  using plat::lnAdded, plat::lnDeleted, plat::lnExtracted;
  RecordingList l;
  l.Add(A);
  l.Add(nullptr);  // nil items are never reported
  l.Insert(0, B);
  l.Put(2, C);     // nil -> C: only the addition
  l.Put(2, C);     // same item: nothing
  l.Put(1, B);     // A -> B: deleted, then added
  // The list is B, B, C here; one B leaves, reported as extracted instead of deleted. An item that
  // is not in the list gives nullptr and no log entry.
  EXPECT_EQ(l.Extract(B), B);
  EXPECT_EQ(l.Extract(&l), nullptr);
  ASSERT_EQ(l.Count(), 2);  // B, C
  l.Delete(0);
  l.Add(A);
  // The list is C, A at this point, and the log ends with A before C: clearing works from the end.
  l.Clear();
  const std::vector<std::pair<void*, plat::TListNotification>> expected = {
      {A, lnAdded},     {B, lnAdded},   {C, lnAdded},   {A, lnDeleted}, {B, lnAdded},  {B, lnExtracted},
      {B, lnDeleted},   {A, lnAdded},   {A, lnDeleted}, {C, lnDeleted}};
  EXPECT_EQ(l.log, expected);
  EXPECT_EQ(l.Count(), 0);
}

TEST(PlatList, ShrinkingTheCountDeletesFromTheEnd)
{
  RecordingList l;
  l.Add(A);
  l.Add(B);
  l.Add(C);
  l.log.clear();
  l.SetCount(1);
  ASSERT_EQ(l.log.size(), 2u);
  EXPECT_EQ(l.log[0].first, C);
  EXPECT_EQ(l.log[1].first, B);
  // Growing fills the new places with nil. A capacity below the count of 3 is then refused, so no
  // item is lost that way.
  l.SetCount(3);
  EXPECT_EQ(l.Get(2), nullptr);
  EXPECT_THROW(l.SetCapacity(2), plat::EListError);
}

TEST(PlatList, IndexesAreChecked)
{
  plat::TList l;
  EXPECT_THROW(l.Get(0), plat::EListError);
  EXPECT_THROW(l.First(), plat::EListError);
  EXPECT_THROW(l.Delete(-1), plat::EListError);
  EXPECT_THROW(l.Insert(1, A), plat::EListError);
  // Inserting at an index equal to the count appends, so 0 is valid in the empty list where 1 was
  // not.
  l.Insert(0, A);
  EXPECT_THROW(l.Put(1, B), plat::EListError);
  EXPECT_THROW(l.Exchange(0, 1), plat::EListError);
  EXPECT_THROW(l.SetCount(-1), plat::EListError);
  try {
    l.Get(7);
    FAIL();
  } catch (const plat::EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (7)");
  }
}

TEST(PlatList, MovePackRemoveAndSort)
{
  plat::TList l;
  int v[5] = {3, 1, 4, 1, 5};
  for (int& x : v) l.Add(&x);
  l.Add(nullptr);
  l.Pack();
  EXPECT_EQ(l.Count(), 5);
  // 3,1,4,1,5 becomes 1,4,1,5,3, so the 4 is at index 1 when it is removed.
  l.Move(0, 4);
  EXPECT_EQ(l.Last(), &v[0]);
  EXPECT_EQ(l.Remove(&v[2]), 1);
  EXPECT_EQ(l.Remove(&v[2]), -1);
  // The comparison gets the items themselves, not pointers to their slots as with qsort.
  l.Sort([](void* x, void* y) { return *static_cast<int*>(x) - *static_cast<int*>(y); });
  std::vector<int> got;
  for (int i = 0; i < l.Count(); ++i) got.push_back(*static_cast<int*>(l[i]));
  EXPECT_EQ(got, (std::vector<int>{1, 1, 3, 5}));
}

TEST(PlatThreadList, LockIsReentrantAndExcludesOtherThreads)
{
  plat::TThreadList tl;
  plat::TList* l = tl.LockList();
  tl.LockList();  // the same thread locks again
  l->Add(A);
  bool otherAdded = false;
  std::thread other([&] {
    tl.Add(B);  // waits until both locks are released
    otherAdded = true;
  });
  // Nothing the other thread does can reach the list while it is held here.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The plain flag otherAdded is read only after join, which orders the two threads.
  EXPECT_EQ(l->Count(), 1);
  tl.UnlockList();
  tl.UnlockList();
  other.join();
  EXPECT_TRUE(otherAdded);
  EXPECT_EQ(tl.LockList()->Count(), 2);
  tl.UnlockList();
}

TEST(PlatThreadList, ConcurrentAddsAllLandAndDuplicatesFollowThePolicy)
{
  plat::TThreadList tl;
  tl.SetDuplicates(plat::dupAccept);
  // Sized before the threads start, so the addresses stay valid; thread 3 ends at 3 * 1000 + 999 =
  // 3999.
  std::vector<int> items(4000);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) tl.Add(&items[static_cast<size_t>(t * 1000 + i)]);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(tl.LockList()->Count(), 4000);
  tl.UnlockList();

  plat::TThreadList once;  // dupIgnore by default
  once.Add(A);
  once.Add(A);
  EXPECT_EQ(once.LockList()->Count(), 1);
  once.UnlockList();
  once.SetDuplicates(plat::dupError);
  EXPECT_THROW(once.Add(A), plat::EListError);
  once.Remove(A);
  EXPECT_EQ(once.LockList()->Count(), 0);
  once.UnlockList();
}
