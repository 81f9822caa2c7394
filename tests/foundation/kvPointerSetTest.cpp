#include "foundation/kvPointerSet.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace {

// Each item added several times; the set answers as a node set does through every growth.
template <class TKey>
void ExpectLikeANodeSet(const std::vector<TKey>& AItems)
{
  TkvOpenSet<TKey> set;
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
