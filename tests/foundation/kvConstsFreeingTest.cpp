/*
 * Checks the helpers that free objects, memory blocks and nested lists, and the registry of log
 * listeners. Probe objects write their id to a shared log when destroyed, so the order of
 * destruction can be compared with a list. The listener test first counts calls made from several
 * threads, then lets a listener remove itself and its successor in the middle of a notification.
 * LogListeners() gives the same registry on each call, so the test needs it empty at the start and
 * empties it again at the end.
 */
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/kvConsts.h"

namespace {

// Records the order of destruction and what its holder variable showed at that moment.
struct Probe : TObject {
  // The log is held by reference and must outlive the probe. The holder is optional and is the
  // address of the variable that points to this probe.
  Probe(int id, std::vector<int>& log, Probe** holder = nullptr) : FId(id), FLog(log), FHolder(holder) {}
  ~Probe() override
  {
    FLog.push_back(FId);
    // Reads the holder while the object is still being destroyed, the one moment at which clearing
    // before and clearing after can be told apart.
    if (FHolder) SeenHolderEmpty = *FHolder == nullptr;
  }
  int FId;
  std::vector<int>& FLog;
  Probe** FHolder;
  // Static, because the test reads it after the probe is gone.
  static inline bool SeenHolderEmpty = false;
};

}  // namespace

TEST(ConstsFreeing, FreeAndClearClearsTheVariableBeforeDestroying)
{
  std::vector<int> log;
  Probe* p = nullptr;
  // p is declared beforehand so that its address can be passed to the object it will hold.
  p = new Probe(1, log, &p);
  Probe::SeenHolderEmpty = false;
  FreeAndClear(p);
  EXPECT_EQ(p, nullptr);
  EXPECT_TRUE(Probe::SeenHolderEmpty);
  EXPECT_EQ(log, std::vector<int>{1});
  FreeAndClear(p);  // an empty variable: nothing happens
  EXPECT_EQ(log.size(), 1u);

  void* block = std::malloc(16);
  FreeMemAndClear(block);
  EXPECT_EQ(block, nullptr);
}

TEST(ConstsFreeing, ListsAreFreedInTheirOrders)
{
  std::vector<int> log;
  std::vector<Probe*> list{new Probe(1, log), nullptr, new Probe(2, log), new Probe(3, log)};
  list.reserve(32);
  // Deletes from front to back and skips the null entry. False keeps the storage for reuse; true,
  // used below, releases it as well.
  ClearObjectList(list, false);
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(list.empty());
  EXPECT_GE(list.capacity(), 32u);  // storage kept
  list.push_back(new Probe(4, log));
  ClearObjectList(list, true);
  EXPECT_EQ(list.capacity(), 0u);

  log.clear();
  using Inner = std::vector<Probe*>;
  auto* nested = new std::vector<Inner*>{new Inner{new Probe(1, log), nullptr, new Probe(2, log)}, nullptr,
                                         new Inner{new Probe(3, log), new Probe(4, log)}};
  // Nested lists are freed backwards on both levels: the last inner list first, and its last
  // object first, giving 4, 3, 2, 1. Null inner lists and null objects are skipped.
  FreeNestedObjectLists(nested);
  EXPECT_EQ(nested, nullptr);
  EXPECT_EQ(log, (std::vector<int>{4, 3, 2, 1}));

  log.clear();
  auto* owned = new std::vector<Probe*>{new Probe(7, log), new Probe(8, log)};
  // A flat list goes front to back, unlike the nested one. The list object itself is freed too and
  // the variable cleared.
  FreeObjectList(owned);
  EXPECT_EQ(owned, nullptr);
  EXPECT_EQ(log, (std::vector<int>{7, 8}));

  // These entries come from malloc and hold no objects, so they need the memory helpers and not
  // the object ones.
  auto* blocks = new std::vector<void*>{std::malloc(4), nullptr, std::malloc(8)};
  FreeMemList(blocks);
  EXPECT_EQ(blocks, nullptr);
  auto* nestedBlocks = new std::vector<std::vector<void*>*>{new std::vector<void*>{std::malloc(1)}};
  FreeNestedMemLists(nestedBlocks);
  EXPECT_EQ(nestedBlocks, nullptr);

  // The pointers serve as plain addresses of locals; copying transfers no ownership and nothing
  // here may free them.
  std::vector<void*> a{&log}, b{nullptr, &a};
  CopyPointers(a, b, cmAppend);
  EXPECT_EQ(a, (std::vector<void*>{&log, nullptr, &a}));
  CopyPointers(a, b, cmCopy);
  EXPECT_EQ(a, b);
}

namespace {
struct CountingListener : TkvLogListener {
  explicit CountingListener(std::atomic<int>& n) : FN(n) {}
  void LogEvent(const TkvLogParam& P) override
  {
    if (P.Operation == loSave) ++FN;
  }
  // Atomic, as several threads can notify at once, and held by reference, so the counter must
  // outlive the listener.
  std::atomic<int>& FN;
};

struct SelfRemovingListener : TkvLogListener {
  void LogEvent(const TkvLogParam&) override
  {
    // Removing itself stores the owning pointer in its own member, which keeps the object alive
    // while this method is still running.
    ++Calls;
    // Unlinks itself and the listener after it; the list then no longer owns either.
    Removed = LogListeners().Remove(this);
    if (Next) RemovedNext = LogListeners().Remove(Next);
  }
  int Calls = 0;
  TkvLogListener* Next = nullptr;
  std::unique_ptr<TkvLogListener> Removed, RemovedNext;
};
}  // namespace

TEST(ConstsFreeing, LogListenersAreToldInOrderFromAnyThread)
{
  TkvLogParam p;
  p.Operation = loSave;
  NotifyLogListeners(p);  // no listener: nothing happens
  ASSERT_EQ(LogListeners().Count(), 0u);

  std::atomic<int> n{0};
  LogListeners().Add(std::make_unique<CountingListener>(n));
  LogListeners().Add(std::make_unique<CountingListener>(n));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 250; ++i) NotifyLogListeners(p);
    });
  for (auto& t : threads) t.join();
  // Two listeners, four threads and 250 notifications each make 2000 calls.
  EXPECT_EQ(n.load(), 2 * 4 * 250);

  // A listener that removes itself and the next one during a notification: the next one is not called.
  LogListeners().Clear();
  auto self = std::make_unique<SelfRemovingListener>();
  // Raw pointers are taken before the moves, since the unique_ptrs are empty once the list owns
  // the listeners.
  SelfRemovingListener* selfPtr = self.get();
  auto next = std::make_unique<CountingListener>(n);
  selfPtr->Next = next.get();
  LogListeners().Add(std::move(self));
  LogListeners().Add(std::move(next));
  LogListeners().Add(std::make_unique<CountingListener>(n));
  n = 0;
  NotifyLogListeners(p);
  EXPECT_EQ(selfPtr->Calls, 1);
  // Of the two counting listeners left, the removed one is skipped and the last one still runs,
  // hence 1.
  EXPECT_EQ(n.load(), 1);
  EXPECT_EQ(LogListeners().Count(), 1u);
  // Until this move the listener owns itself and would never be destroyed. Afterwards the local
  // variable deletes it at the end of the test.
  auto removed = std::move(selfPtr->Removed);  // owns selfPtr (and through it the next listener)
  EXPECT_EQ(removed.get(), selfPtr);
  EXPECT_EQ(LogListeners().Remove(selfPtr), nullptr);
  LogListeners().Clear();
  EXPECT_EQ(LogListeners().Count(), 0u);
}
