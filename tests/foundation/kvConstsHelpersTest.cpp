#include <gtest/gtest.h>

#include "foundation/kvConsts.h"

TEST(ConstsHelpers, TolerancesWithTheirDefaults)
{
  EXPECT_TRUE(IsNearlyEqualRel(1e10, 1e10 + 5, 1e-9));
  EXPECT_FALSE(IsNearlyEqualRel(1e10, 1e10 + 11, 1e-9));
  EXPECT_FALSE(IsNearlyEqualRel(0, 2e-9, 1e-9));
  EXPECT_TRUE(IsNearlyEqualRel(0, 1e-9, 1e-9));
  EXPECT_TRUE(IsNearlyEqualRelExt(1e10L, 1e10L + 5, 1e-9L));

  EXPECT_TRUE(IsZeroEps(1e-10, 0));
  EXPECT_TRUE(IsZeroEps(-1e-9, 0));
  EXPECT_FALSE(IsZeroEps(2e-9, 0));
  EXPECT_TRUE(IsZeroEps(0.5, 0.5));

  const TFPoint p{1, 2, 3};
  EXPECT_TRUE(IsEqualFPointsEps(p, {1 + 5e-10, 2 - 5e-10, 3 + 5e-10}, 0));
  EXPECT_FALSE(IsEqualFPointsEps(p, {1 + 2e-9, 2, 3}, 0));
  EXPECT_FALSE(IsEqualFPointsEps(p, {1, 2 + 2e-9, 3}, 0));
  EXPECT_FALSE(IsEqualFPointsEps(p, {1, 2, 3 - 2e-9}, 0));
  EXPECT_TRUE(IsEqualFPointsEps(p, {1.05, 2, 3}, 0.1));

  EXPECT_EQ(PointDistanceAbove({0, 0, 0}, {3, 4, 0}, 1e-9), 5);
  EXPECT_EQ(PointDistanceAbove({0, 0, 0}, {3e-5, 0, 0}, 1e-9), 0);
  EXPECT_EQ(PointDistanceAbove({0, 0, 0}, {3, 4, 0}, 25), 0);
}
