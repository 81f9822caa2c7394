/*
 * Adds handles with file locations to a map, sorts it, then looks entries up and marks them as
 * loaded. Positions passed to the map are places in its current order, so most tests call Sort
 * before they rely on one. Each entry has its own load counter that starts at -1, while the map
 * keeps a total of loaded entries. The last test gives repeated handles new numbers, which works
 * on a sorted map with nothing stored in it yet.
 */
#include "foundation/kvObjectsMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(kvObjectsMap, NewMapAndCount)
{
  TkvObjectsMap m;
  // Count is the index of the last entry, not the number of entries: -1 when empty, 0 with one
  // entry. Loops over a map therefore run while i <= Count().
  EXPECT_EQ(m.Count(), -1);
  EXPECT_EQ(m.ObjectsLoaded(), 0);
  m.AddDwgElement(0x10, 100, nullptr);
  EXPECT_EQ(m.Count(), 0);
  m.Clear();
  EXPECT_EQ(m.Count(), -1);
}

TEST(kvObjectsMap, OrdersHandlesUnsigned)
{
  // The values sit on both sides of 2^32 and 2^63: a signed comparison would put 1 << 63 before 1,
  // and a cut to 32 bits would turn 0x100000000 into 0.
  const std::vector<uint64_t> handles = {(1ull << 63) + 1, 5, 1ull << 63, 0xFFFFFFFFull, 0x100000000ull, 1,
                                         0xFFFFFFFFFFFFFFFFull};
  TkvObjectsMap m;
  for (size_t i = 0; i < handles.size(); ++i) m.AddDwgElement(handles[i], int64_t(i) * 1000, nullptr);
  EXPECT_EQ(m.IndexOfHandle(5), 1);  // before sorting: a scan
  m.Sort();
  const std::vector<uint64_t> sorted = {1, 5, 0xFFFFFFFFull, 0x100000000ull, 1ull << 63, (1ull << 63) + 1,
                                        0xFFFFFFFFFFFFFFFFull};
  for (int i = 0; i <= m.Count(); ++i) {
    EXPECT_EQ(m.GetMapElement(i).Handle, sorted[size_t(i)]);
    EXPECT_EQ(m.IndexOfHandle(sorted[size_t(i)]), i);
  }
  // 0xFFFFFFFF was added with i = 3, so its location 3 * 1000 must move with it to index 2.
  EXPECT_EQ(m.GetMapElement(2).Location, 3000);
  EXPECT_EQ(m.IndexOfHandle(6), -1);
  EXPECT_EQ(m.IndexOfHandle(0), -1);
  EXPECT_EQ(m.IndexOfHandle(1ull << 62), -1);
}

TEST(kvObjectsMap, LoadCounters)
{
  struct Obj : TObject {} a, b;
  TkvObjectsMap m;
  m.AddDwgElement(1, 0, nullptr);
  m.AddDwgElement(2, 1ll << 40, nullptr);  // positions are kept in 64 bits
  m.Sort();
  EXPECT_EQ(m.GetMapElement(1).Location, 1ll << 40);
  EXPECT_FALSE(m.GetObjectLoaded(0));
  m.SetObject(0, &a);
  // The second call replaces the object and raises the counter again, -1 + 1 + 1 = 1, but the
  // total grows only when an entry becomes loaded.
  m.SetObject(0, &b);
  EXPECT_EQ(m.ObjectsLoaded(), 1);  // twice on one entry counts once
  EXPECT_EQ(m.GetObjectLoadedCount(0), 1);
  EXPECT_EQ(m.GetMapElement(0).Obj, &b);
  EXPECT_EQ(m.GetMapElement(1).Obj, nullptr);
  m.SetObjectLoaded(1, true);  // -1 + 1 = 0: loaded once
  EXPECT_TRUE(m.GetObjectLoaded(1));
  EXPECT_EQ(m.GetObjectLoadedCount(1), 0);
  // One false undoes both earlier calls for entry 0, and the total drops from 2 to 1 because entry
  // 1 is still loaded.
  m.SetObjectLoaded(0, false);
  EXPECT_FALSE(m.GetObjectLoaded(0));
  EXPECT_EQ(m.ObjectsLoaded(), 1);
}

TEST(kvObjectsMap, IndexesFromFilesAreChecked)
{
  TkvObjectsMap m;
  m.AddDwgElement(7, 0, nullptr);
  // Below the range, one past the single entry, and far beyond it. Element access throws, while
  // the load flags ignore the index or give a neutral answer.
  for (int bad : {-1, 1, 1 << 30}) {
    EXPECT_THROW(m.GetMapElement(bad), EListError) << bad;
    EXPECT_THROW(m.SetObject(bad, nullptr), EListError) << bad;
    m.SetObjectLoaded(bad, true);  // nothing
    EXPECT_FALSE(m.GetObjectLoaded(bad));
    EXPECT_EQ(m.GetObjectLoadedCount(bad), 0);
  }
  EXPECT_EQ(m.ObjectsLoaded(), 0);
}

TEST(kvObjectsMap, RepeatedHandlesAreRenumberedAboveTheOthers)
{
  TkvObjectsMap m;
  // A damaged map: 0x20 three times, 0x30 twice, at locations that tell the entries apart.
  const std::vector<std::pair<uint64_t, int64_t>> entries = {{0x20, 1}, {0x10, 2}, {0x30, 3}, {0x20, 4},
                                                             {0x30, 5}, {0x20, 6}, {0x40, 7}};
  for (const auto& [handle, location] : entries) m.AddDwgElement(handle, location, nullptr);
  m.Sort();
  // 0x20 has two repeats and 0x30 has one, so three entries take 0x100 to 0x102. The argument is
  // the first free handle, and the result is the number of entries changed.
  EXPECT_EQ(m.RenumberRepeatedHandles(0x100), 3);
  std::vector<uint64_t> handles;
  for (int i = 0; i <= m.Count(); ++i) handles.push_back(m.GetMapElement(i).Handle);
  EXPECT_EQ(handles, (std::vector<uint64_t>{0x10, 0x20, 0x30, 0x40, 0x100, 0x101, 0x102}));
  // Every location stays in the map once.
  std::vector<int64_t> locations;
  for (int i = 0; i <= m.Count(); ++i) locations.push_back(m.GetMapElement(i).Location);
  std::sort(locations.begin(), locations.end());
  EXPECT_EQ(locations, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7}));
  // A map without repeats, or one whose objects are stored already, is left as it is.
  EXPECT_EQ(m.RenumberRepeatedHandles(0x200), 0);
  TkvObjectsMap loaded;
  loaded.AddDwgElement(0x20, 1, nullptr);
  loaded.AddDwgElement(0x20, 2, nullptr);
  loaded.Sort();
  // Storing a null object is already enough to stop the renumbering.
  loaded.SetObject(0, nullptr);
  EXPECT_EQ(loaded.RenumberRepeatedHandles(0x100), 0);
  // Handles near the highest there is leave no room for the repeats (ANext 0 is the counter wrapped): the map stays.
  TkvObjectsMap high;
  for (const int64_t location : {1, 2, 3}) high.AddDwgElement(UINT64_MAX - 1, location, nullptr);
  high.Sort();
  // Three equal handles need two new ones, but only UINT64_MAX itself is left, so the call answers
  // -1 before it changes an entry.
  EXPECT_EQ(high.RenumberRepeatedHandles(UINT64_MAX), -1);
  EXPECT_EQ(high.RenumberRepeatedHandles(0), -1);
  EXPECT_EQ(high.GetMapElement(high.Count()).Handle, UINT64_MAX - 1);
  TkvObjectsMap last;
  for (const int64_t location : {1, 2}) last.AddDwgElement(0x20, location, nullptr);
  last.Sort();
  EXPECT_EQ(last.RenumberRepeatedHandles(UINT64_MAX), 1) << "one repeat takes the highest handle";
}
