#include "foundation/kvPointerSet.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

TEST(kvPointerSet, AnswersAsANodeSetThroughGrowth)
{
  // Addresses as a heap gives them (close together, aligned) and scattered ones, each added several times.
  std::vector<char> block(4096);
  std::vector<const void*> items;
  for (size_t i = 0; i < block.size(); i += 16) items.push_back(&block[i]);
  std::mt19937_64 random(7);
  for (int i = 0; i < 500; ++i) items.push_back(reinterpret_cast<const void*>(random() | 1));
  items.push_back(nullptr);
  TkvPointerSet set;
  std::set<const void*> reference;
  for (int round = 0; round < 3; ++round)
    for (const void* item : items) {
      EXPECT_EQ(set.Contains(item), reference.count(item) == 1);
      EXPECT_EQ(set.Insert(item), reference.insert(item).second);
    }
  EXPECT_EQ(set.Size(), reference.size());
  EXPECT_FALSE(set.Contains(&block[8]));
}
