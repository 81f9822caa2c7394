#include "foundation/kvObjectSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

TEST(kvObjectSet, AnswersAsANodeSet)
{
  // A dense block spanning several ranges (each turns into a bitmap), a sparse run in another range, scattered
  // addresses and nil; each added three times, in an order that interleaves ranges.
  std::vector<uint64_t> block(30000);
  std::vector<const uint64_t*> items;
  for (size_t i = 0; i < 16; ++i) items.push_back(&block[i * 3]);  // the first ones stay inside the set
  for (size_t i = 0; i < block.size(); i += 1 + i % 3) items.push_back(&block[i]);
  std::mt19937_64 random(11);
  for (int i = 0; i < 1000; ++i) items.push_back(reinterpret_cast<const uint64_t*>(random() & ~uint64_t(7)));
  items.push_back(nullptr);
  std::shuffle(items.begin() + 16, items.end(), random);

  TkvObjectSet<uint64_t> set;
  std::set<const uint64_t*> reference;
  int differing = 0;
  for (int round = 0; round < 3; ++round)
    for (const uint64_t* item : items) {
      differing += set.Contains(item) != (reference.count(item) == 1);
      differing += set.Insert(item) != reference.insert(item).second;
    }
  for (const uint64_t& value : block) differing += set.Contains(&value) != (reference.count(&value) == 1);
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(set.Size(), reference.size());

  // Below the inline count, and the move into ranges on the next member.
  constexpr size_t inside = TkvObjectSet<uint64_t>::SmallCount;
  auto spread = [&block](size_t AIndex) { return &block[AIndex * 1873]; };
  TkvObjectSet<uint64_t> small;
  for (size_t i = 0; i < inside; ++i) EXPECT_TRUE(small.Insert(spread(i)));
  EXPECT_FALSE(small.Insert(spread(0)));
  EXPECT_FALSE(small.Contains(&block[1]));
  EXPECT_TRUE(small.Insert(nullptr));
  EXPECT_FALSE(small.Insert(nullptr));
  for (size_t i = 0; i < inside; ++i) EXPECT_TRUE(small.Contains(spread(i)));
  EXPECT_FALSE(small.Contains(&block[1]));
  EXPECT_EQ(small.Size(), inside + 1);
}
