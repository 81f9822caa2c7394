#include "foundation/kvPointerSet.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace {

// Each item added several times; the set answers as a node set does through every growth.
template <class TKey, class TSet = TkvOpenSet<TKey>>
void ExpectLikeANodeSet(const std::vector<TKey>& AItems)
{
  TSet set;
  std::set<TKey> reference;
  for (int round = 0; round < 3; ++round)
    for (const TKey item : AItems) {
      EXPECT_EQ(set.Contains(item), reference.count(item) == 1);
      EXPECT_EQ(set.Insert(item), reference.insert(item).second);
    }
  EXPECT_EQ(set.Size(), reference.size());
}

}  // namespace

TEST(kvPointerSet, AnswersAsANodeSetThroughGrowth)
{
  // Addresses as a heap gives them (close together, aligned) and scattered ones.
  std::vector<char> block(4096);
  std::vector<const void*> items;
  for (size_t i = 0; i < block.size(); i += 16) items.push_back(&block[i]);
  std::mt19937_64 random(7);
  for (int i = 0; i < 500; ++i) items.push_back(reinterpret_cast<const void*>(random() | 1));
  items.push_back(nullptr);
  ExpectLikeANodeSet(items);
  TkvPointerSet set;
  for (size_t i = 0; i < block.size(); i += 16) set.Insert(&block[i]);
  EXPECT_FALSE(set.Contains(&block[8]));

  // Handles: runs of neighbours as a drawing numbers them, scattered values and 0.
  std::vector<uint64_t> handles;
  for (uint64_t h = 1; h < 3000; ++h) handles.push_back(h);
  for (int i = 0; i < 500; ++i) handles.push_back(random());
  handles.push_back(0);
  ExpectLikeANodeSet(handles);
}

// Handle sets keep the low handles as bits and the rest in a table: the same answers whichever side a handle is on,
// also when the bits grow over handles the table took first.
TEST(kvPointerSet, HandleSetsAnswerAsANodeSet)
{
  std::mt19937_64 random(11);
  struct Case {
    const char* Name;
    std::vector<uint64_t> Handles;
  };
  std::vector<Case> cases(4);
  cases[0].Name = "a drawing's run from 1";
  for (uint64_t h = 1; h < 200000; ++h) cases[0].Handles.push_back(h);
  cases[1].Name = "scattered over 64 bits, and 0";
  for (int i = 0; i < 2000; ++i) cases[1].Handles.push_back(random());
  cases[1].Handles.push_back(0);
  cases[2].Name = "high handles first, then a run that makes the bits grow over them";
  for (uint64_t h = 70000; h < 400000; h += 1000) cases[2].Handles.push_back(h);
  for (uint64_t h = 1; h < 10000; ++h) cases[2].Handles.push_back(h);
  cases[3].Name = "random below a million";
  for (int i = 0; i < 30000; ++i) cases[3].Handles.push_back(random() % 1000000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectLikeANodeSet<uint64_t, TkvHandleSet>(c.Handles);
  }
  TkvHandleSet set;
  for (uint64_t h = 1; h <= 1000; ++h) set.Insert(h * 3);
  EXPECT_TRUE(set.Contains(300) && !set.Contains(301) && !set.Contains(uint64_t(-1)));
  set.Clear();
  EXPECT_EQ(set.Size(), 0u);
  EXPECT_FALSE(set.Contains(300));
}
