/*
 * Pins down small helpers whose edge cases matter to their callers: tolerance checks, the index of
 * a layout block taken from its name, and conversions of raw numbers to enumerated values.
 * Unusable input gives a fixed fallback value instead of an error, and the tables state that value
 * for each case. The last test checks name tables and byte constants, partly through a relation
 * between them and partly by sampling single entries.
 */
#include <gtest/gtest.h>

#include "foundation/kvConsts.h"

TEST(ConstsHelpers, TolerancesWithTheirDefaults)
{
  // The tolerance scales with the values: 1e10 * 1e-9 is 10, so a gap of 5 passes and 11 fails.
  EXPECT_TRUE(IsNearlyEqualRel(1e10, 1e10 + 5, 1e-9));
  EXPECT_FALSE(IsNearlyEqualRel(1e10, 1e10 + 11, 1e-9));
  // Near zero the tolerance does not shrink with the values but stays at 1e-9, with the limit
  // itself included.
  EXPECT_FALSE(IsNearlyEqualRel(0, 2e-9, 1e-9));
  EXPECT_TRUE(IsNearlyEqualRel(0, 1e-9, 1e-9));
  EXPECT_TRUE(IsNearlyEqualRelExt(1e10L, 1e10L + 5, 1e-9L));

  // A tolerance of 0 selects a default: 1e-9 still counts as zero, 2e-9 does not.
  EXPECT_TRUE(IsZeroEps(1e-10, 0));
  EXPECT_TRUE(IsZeroEps(-1e-9, 0));
  EXPECT_FALSE(IsZeroEps(2e-9, 0));
  EXPECT_TRUE(IsZeroEps(0.5, 0.5));

  const TFPoint p{1, 2, 3};
  // Coordinates are tested one by one, and a single one outside the tolerance makes the points
  // differ.
  EXPECT_TRUE(IsEqualFPointsEps(p, {1 + 5e-10, 2 - 5e-10, 3 + 5e-10}, 0));
  EXPECT_FALSE(IsEqualFPointsEps(p, {1 + 2e-9, 2, 3}, 0));
  EXPECT_FALSE(IsEqualFPointsEps(p, {1, 2 + 2e-9, 3}, 0));
  EXPECT_FALSE(IsEqualFPointsEps(p, {1, 2, 3 - 2e-9}, 0));
  EXPECT_TRUE(IsEqualFPointsEps(p, {1.05, 2, 3}, 0.1));

  EXPECT_EQ(PointDistanceAbove({0, 0, 0}, {3, 4, 0}, 1e-9), 5);
  EXPECT_EQ(PointDistanceAbove({0, 0, 0}, {3e-5, 0, 0}, 1e-9), 0);
  EXPECT_EQ(PointDistanceAbove({0, 0, 0}, {3, 4, 0}, 25), 0);
}

TEST(ConstsHelpers, LayoutBlockIndex)
{
  // Model space is 0, paper space without a number is 1, and paper space with number N is N + 2,
  // so "$PAPER_SPACE3" gives 5. The largest usable number is 2147483645, as one more would
  // overflow the int32_t result. Just decimal digits may follow the name: a sign is refused,
  // otherwise "-1" would give 1 and collide with the unnumbered block. Leading zeros are accepted,
  // so "007" gives 9. Letter case is ignored, but the leading '*' or '$' is required.
  struct Case {
    const char16_t* name;
    int32_t index;
  } cases[] = {
      {u"*model_space", 0},           {u"*Model_Space", 0},          {u"$MODEL_SPACE", 0},
      {u"*PAPER_SPACE", 1},           {u"*paper_space", 1},          {u"*PAPER_SPACE0", 2},
      {u"$PAPER_SPACE3", 5},          {u"*Paper_Space12", 14},       {u"*PAPER_SPACEx", -1},
      {u"*PAPER_SPACE3x", -1},        {u"*PAPER_SPACE2147483645", 2147483647},
      {u"*PAPER_SPACE2147483646", -1}, {u"*PAPER_SPACE2147483647", -1}, {u"*PAPER_SPACE99999999999999999999", -1},
      {u"*PAPER_SPACE-1", -1},        {u"*PAPER_SPACE-3", -1},       {u"PAPER_SPACE", -1},
      {u"*MODEL_SPACE1", -1},         {u"", -1},                     {u"*PAPER_SPAC", -1},
      {u"*PAPER_SPACE$A", -1},        {u"*PAPER_SPACE 3", -1},       {u"*PAPER_SPACE+3", -1},
      {u"*PAPER_SPACE007", 9},        {u"MyBlock", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(LayoutBlockIndex(c.name), c.index) << UnicodeToUtf8(c.name);
}

TEST(ConstsHelpers, SmallValueChecks)
{
  // 21 is the first value past the accepted types and falls back to 0, while a low byte of 255
  // stands for -1. The low byte alone counts, so 0x1FF also gives -1.
  EXPECT_EQ(CheckedArrowType(21), 0);
  EXPECT_EQ(CheckedArrowType(255), -1);
  EXPECT_EQ(CheckedArrowType(0x1FF), -1);
  EXPECT_EQ(CheckedArrowType(20), 20);
  EXPECT_EQ(CheckedArrowType(0), 0);
  EXPECT_EQ(CheckedArrowType(256 + 5), 5);  // the low byte, so the type always names an arrow
  EXPECT_EQ(CheckedArrowType(-1), -1);
  // Unlike the checked form, this conversion leaves 255 as it is.
  EXPECT_EQ(ArrowTypeOfByte(255), 255);

  EXPECT_EQ(PlotRotationOf(4), prNoRotation);
  EXPECT_EQ(PlotRotationOf(3), pr90DegreesCW);
  EXPECT_EQ(PlotRotationOf(1), pr90DegreesCounterCW);
  // A number outside the known rotations means no rotation.
  EXPECT_EQ(PlotRotationOf(-1), prNoRotation);

  EXPECT_EQ(AttributeModeOf(0), attDisable);
  EXPECT_EQ(AttributeModeOf(1), attNormal);
  EXPECT_EQ(AttributeModeOf(2), attEnable);
  // Anything other than 0 and 1 becomes attEnable, negative numbers included.
  EXPECT_EQ(AttributeModeOf(-7), attEnable);

  EXPECT_EQ(OwnAppIDName(), u"CORVANE");
  // An empty path stays empty; adding a delimiter would turn it into the root directory.
  EXPECT_EQ(AddPathDelimiter(u""), u"");
  EXPECT_EQ(AddPathDelimiter(u"/tmp/x"), u"/tmp/x/");
  EXPECT_EQ(AddPathDelimiter(u"/tmp/x/"), u"/tmp/x/");
  EXPECT_EQ(AddPathDelimiter(u"/"), u"/");

  // The separator shim never changes how numbers are written.
  EXPECT_EQ(SwapDecimalSeparator(u','), u'.');
  EXPECT_EQ(GetDecimalSeparator(), u'.');
  EXPECT_EQ(FloatToStr(1.5), u"1.5");
}

TEST(ConstsHelpers, NameTablesAndSentinels)
{
  EXPECT_EQ(ArrowNames.size(), 22u);
  EXPECT_EQ(ArrowNameOf(-1), u"");
  EXPECT_EQ(ArrowNameOf(0), u"_CLOSEDFILLED");
  EXPECT_EQ(ArrowNameOf(19), u"_USERARROW");
  EXPECT_EQ(ArrowNameOf(20), u"_NONE");
  EXPECT_EQ(ArrowNameOf(21), u"");
  EXPECT_EQ(ArrowNameOf(255), u"");
  EXPECT_EQ(GradientNames[gtNone], u"");
  EXPECT_EQ(GradientNames[gtInvSpherical], u"INVSPHERICAL");
  EXPECT_EQ(GroupTypeNames[gtSVG], u"SVG");
  // Checking the last entry catches a name added or dropped at the end of the table.
  EXPECT_EQ(NamedObjectDictionaryNames.back(), u"ACAD_IMAGE_VARS");

  // Each end sentinel is its start sentinel with every bit inverted.
  const std::pair<const TkvDWGSentinel*, const TkvDWGSentinel*> pairs[] = {
      {&DWGSentinelHeaderVarsStart, &DWGSentinelHeaderVarsEnd},
      {&DWGSentinelClassesStart, &DWGSentinelClassesEnd},
      {&DWGSentinelPreviewStart, &DWGSentinelPreviewEnd},
      {&DWGSentinelSecondHeaderStart, &DWGSentinelSecondHeaderEnd},
  };
  // Inverting a byte is an XOR with 0xFF. The index in the message tells which of the 16 bytes
  // broke the relation.
  for (const auto& [start, end] : pairs)
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ((*start)[i] ^ 0xFF, (*end)[i]) << i;
  // This sentinel has no partner in the pairs above, so its first and last bytes are sampled
  // instead.
  EXPECT_EQ(DWGSentinelFileHeaderEnd[0], 0x95);
  EXPECT_EQ(DWGSentinelFileHeaderEnd[15], 0x00);
  EXPECT_EQ(DWGHeaderCRCXor[6 - 3], 0x8461);
}
