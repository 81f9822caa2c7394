/*
 * Exercises the keyed, notifying and locking lists, checking them against hand-worked results or,
 * for a long random run, against a std::multimap. Most items are made-up addresses that serve only
 * as identities; where a list has to release what it holds, real allocations are used.
 * Notifications reach a test through a callback paired with a pointer to its Log, so the Log must
 * outlive the list reporting to it. The cases share no state apart from the CountedObject::freed
 * counter, which is reset before it is read.
 */
#include <gtest/gtest.h>

#include "support/CountedObject.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/kvLists.h"

namespace {

// The result is only stored and compared; dereferencing it would be undefined.
void* Tag(uintptr_t id) { return reinterpret_cast<void*>(id); }

// Keeps events in order of arrival, so a test can compare the whole sequence at once. Record is
// static and gets its Log back from self.
struct Log {
  std::vector<std::pair<void*, TListNotification>> events;
  static void Record(void* self, void* ptr, TListNotification action)
  {
    static_cast<Log*>(self)->events.emplace_back(ptr, action);
  }
};

using qtest::CountedObject;

}  // namespace

TEST(kvCollection, AgreesWithAMultimapOnRandomKeys)
{
  // Keys from a small range (long runs of equal keys) and from the whole unsigned range (above 2^63 too).
  std::mt19937_64 rng(2024);
  TkvCollection c;
  std::multimap<uint64_t, uintptr_t> ref;
  for (uintptr_t id = 1; id <= 100000; ++id) {
    // Odd ids make 50000 draws from 5000 keys, about ten items per key; even ids are nearly all
    // unique.
    const uint64_t key = (id % 2) ? rng() % 5000 : rng();
    c.Add(Tag(id), key);
    ref.emplace(key, id);
  }
  ASSERT_EQ(c.Count(), static_cast<int>(ref.size()));
  // Every run of equal keys holds the same items as the multimap, in the reverse order of adding: each Add goes
  // before the run, so the one added last comes first.
  int i = 0;
  // Steps from one run of equal keys to the next, while i keeps counting positions in c across the
  // runs.
  for (auto it = ref.begin(); it != ref.end();) {
    const auto range = ref.equal_range(it->first);
    std::vector<uintptr_t> expected;
    for (auto r = range.first; r != range.second; ++r) expected.push_back(r->second);
    ASSERT_EQ(c.IndexOf(it->first), i) << it->first;
    // The multimap keeps equal keys in insertion order, so it is read backwards: ids 3 then 7
    // under one key must appear as 7, 3.
    for (auto e = expected.rbegin(); e != expected.rend(); ++e, ++i) {
      ASSERT_EQ(c.List()[i].HashCode, it->first);
      ASSERT_EQ(c.List()[i].Data, Tag(*e));
    }
    it = range.second;
  }
  // Keys from the whole range are almost surely absent, so this mainly checks the not-found
  // answer.
  for (int k = 0; k < 1000; ++k) {
    const uint64_t key = rng();
    ASSERT_EQ(c.IndexOf(key) >= 0, ref.count(key) > 0);
  }
}

TEST(kvCollection, StaysSortedAndKeepsTheLastAddedFirst)
{
  TkvCollection c;
  EXPECT_TRUE(c.Sorted());
  c.SetSorted(false);
  EXPECT_TRUE(c.Sorted());
  c.Add(Tag(1), 7);
  c.Add(Tag(2), 7);
  // Read as signed, this key would be negative and come first; here it must come last.
  c.Add(Tag(3), uint64_t(1) << 63);
  c.Add(Tag(4), 1);
  EXPECT_EQ(c.IndexOf(7), 1);
  EXPECT_EQ(c[c.IndexOf(7)].Data, Tag(2));
  EXPECT_EQ(c.Last().Data, Tag(3));  // unsigned order
  EXPECT_EQ(c.First().Data, Tag(4));
  EXPECT_EQ(c.IndexOf(8), -1);
  EXPECT_THROW(c.GetItem(4), EListError);
}

TEST(kvCollection, ClearTypeListAndTextHash)
{
  TkvCollection blocks;
  // No assertion sees these blocks being released; only a leak checker would notice one left
  // behind.
  blocks.Add(std::malloc(8), 1);
  blocks.Add(std::malloc(8), 2);
  blocks.ClearTypeList(ptvRecord);
  EXPECT_EQ(blocks.Count(), 0);

  CountedObject::freed = 0;
  TkvCollection objects;
  // Cast before the conversion to void*, so that the stored address is that of the TObject part,
  // whatever the class layout.
  objects.Add(static_cast<TObject*>(new CountedObject), 5);
  objects.ClearTypeList(ptvObject, false);
  EXPECT_EQ(CountedObject::freed, 1);
  EXPECT_EQ(objects.Count(), 0);

  EXPECT_EQ(TkvCollection::CalcHash(u""), 0u);
  for (const char16_t* s : {u"LAYER1", u"Standard", u"0", u"*Model_Space", u"\u0416"}) {
    const uint32_t h = TextHash(s);
    // The 32-bit hash is sign-extended: 0x80000001 becomes 0xFFFFFFFF80000001, while 0x7FFFFFFF
    // stays as it is.
    const uint64_t high = (h & 0x80000000u) ? 0xFFFFFFFFu : 0u;
    EXPECT_EQ(TkvCollection::CalcHash(s), (high << 32) | h) << UnicodeToUtf8(s);
  }
}

TEST(kvUInt64Pairs, KeyedByTheActiveHalf)
{
  TkvUInt64Pairs p;
  EXPECT_EQ(p.AddPair(5, 1), 0);
  EXPECT_EQ(p.AddPair(5, 2), 0);  // same key: kept once
  EXPECT_EQ(p.Count(), 1);
  EXPECT_EQ(p.GetSecond(0), 1u);
  EXPECT_EQ(p.AddPair(uint64_t(1) << 63, 0), 1);  // unsigned: after 5
  EXPECT_EQ(p.AddPair(3, 9), 0);
  EXPECT_EQ(p.IndexOf(5), 1);
  EXPECT_EQ(p.IndexOf(4), -1);
  // Changing the active half reorders the pairs: (3,9), (5,1), (2^63,0) become (2^63,0), (5,1),
  // (3,9).
  p.SetActivePairValue(apSecond);
  EXPECT_EQ(p.GetPair(0), (TkvUInt64Pair{uint64_t(1) << 63, 0}));
  EXPECT_EQ(p.IndexOf(1), 1);
  EXPECT_EQ(p.GetFirst(p.IndexOf(1)), 5u);
  EXPECT_EQ(p.IndexOf(9), 2);
  EXPECT_THROW(p.GetPair(3), EListError);
  p.Clear();
  EXPECT_EQ(p.Count(), 0);
  EXPECT_EQ(p.AddPair(1, 1), 0);
}

TEST(kvList, ComparisonReceivesTheStoredPointers)
{
  int values[] = {30, 10, 20};
  TkvList l;
  EXPECT_EQ(l.Capacity(), 4);
  EXPECT_FALSE(l.Sorted());
  for (int& v : values) l.Add(&v);
  // The arguments are the stored int pointers themselves, not the addresses of the list's slots,
  // so one cast reaches the value.
  l.SetProcCompare({[](void*, const void* a, const void* b) {
    return *static_cast<const int*>(a) - *static_cast<const int*>(b);
  }});
  l.SetSorted(true);
  EXPECT_EQ(l[0], &values[1]);
  EXPECT_EQ(l[2], &values[0]);
  int probe = 20;
  EXPECT_EQ(l.IndexOf(&probe), 1);  // found by value through the comparison

  TkvList byAddress;  // the default: the unsigned order of the addresses
  byAddress.Add(&values[2]);
  byAddress.Add(&values[0]);
  byAddress.SetSorted(true);
  EXPECT_EQ(byAddress[0], &values[0]);
}

TEST(kvListNotify, ReportsEachItemOnAddDeleteExtractAndClear)
{
  Log log;
  auto l = TListNotify::CreateList({Log::Record, &log});
  l->Add(Tag(1));
  l->Add(Tag(2));
  l->Add(nullptr);
  l->Add(Tag(3));
  l->Add(Tag(4));
  l->Delete(0);
  l->Extract(Tag(3));
  l->Remove(nullptr);  // nil items are not reported
  // Items 2 and 4 remain, and Clear reports them from the end: 4, then 2.
  l->Clear();
  const std::vector<std::pair<void*, TListNotification>> expected = {
      {Tag(1), lnAdded},   {Tag(2), lnAdded},     {Tag(3), lnAdded},   {Tag(4), lnAdded},
      {Tag(1), lnDeleted}, {Tag(3), lnExtracted}, {Tag(4), lnDeleted}, {Tag(2), lnDeleted}};
  EXPECT_EQ(log.events, expected);

  log.events.clear();
  l->Add(Tag(9));
  l.reset();  // destroying the list reports what it still held
  ASSERT_EQ(log.events.size(), 2u);
  EXPECT_EQ(log.events[1], std::make_pair(Tag(9), lnDeleted));

  TListNotify plain;  // no OnNotify: a plain list
  plain.Add(Tag(1));
  plain.Delete(0);
  EXPECT_EQ(plain.Count(), 0);
}

TEST(kvThreadContainerList, LocksForReal)
{
  TkvThreadContainerList tl;
  plat::TList* l = tl.LockList();
  EXPECT_EQ(tl.LockList(), l);  // re-entrant for the holding thread
  std::thread other([&] {
    tl.LockList()->Add(Tag(2));
    tl.UnlockList();
  });
  l->Add(Tag(1));
  // Gives the other thread time to reach the lock. If it starts later still, the count is 1
  // anyway, so slow scheduling cannot fail the test.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(l->Count(), 1);  // the other thread waits
  // Two unlocks match the two LockList calls above; the other thread gets in only after the
  // second.
  tl.UnlockList();
  tl.UnlockList();
  other.join();
  EXPECT_EQ(tl.LockList()->Count(), 2);
  tl.UnlockList();
}

TEST(kvPointerListKind, TellsPlatformListsFromTypedLists)
{
  TListNotify notify;
  TkvList typed;
  TkvDoubleList other;
  plat::TList* list = nullptr;
  // Starts non-null so that the reset to nullptr below is visible.
  TkvList* typedOut = &typed;
  EXPECT_EQ(PointerListKind(&notify, list, typedOut), 1);
  EXPECT_EQ(list, static_cast<plat::TList*>(&notify));
  EXPECT_EQ(typedOut, nullptr);
  EXPECT_EQ(PointerListKind(&typed, list, typedOut), 2);
  EXPECT_EQ(typedOut, &typed);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(PointerListKind(&other, list, typedOut), 0);
  EXPECT_EQ(PointerListKind(nullptr, list, typedOut), 0);
  EXPECT_EQ(typedOut, nullptr);
}
