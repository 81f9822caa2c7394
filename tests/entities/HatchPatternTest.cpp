// Hatch pattern data: the layout of the line families over the box, the clipping, the dash cutting, the turning and
// scaling of the families, and the budgets of the generation.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "HatchTestSupport.h"

namespace hatch_pattern_test {

using namespace hatchtest;

// A closed loop through the points (the first point repeated at the end).
std::unique_ptr<TF2DPointList> Loop(std::initializer_list<TF2DPoint> APoints)
{
  auto loop = std::make_unique<TF2DPointList>();
  for (const TF2DPoint& p : APoints) loop->Add(p);
  loop->Add(*APoints.begin());
  return loop;
}

TFRect BoxOf(double ALeft, double ABottom, double ARight, double ATop) { return {ALeft, ATop, 0, ARight, ABottom, 0}; }

std::vector<TF2DPoint> Flat(const TFPointList& AList)
{
  std::vector<TF2DPoint> out;
  for (int i = 0; i < AList.Count(); ++i) out.push_back({AList.List()[i].X, AList.List()[i].Y});
  return out;
}

// Generates the pattern over ABox clipped by one loop.
struct TGeneration {
  TFPointList Parsed;
  TkvHatchStyle Style = hsSolid;

  TGeneration(TkvCADHatchPatternData& APattern, const TF2DPointList& ALoop, const TFRect& ABox,
              TkvHatchStyle AStyle = hsSolid, int AMaxRepeats = LibrarySettings().MaxPatternRepeats)
  {
    const TF2DPointList* loops[] = {&ALoop};
    Style = APattern.GeneratePatternLines(Parsed, loops, ABox, AStyle, {}, AMaxRepeats);
  }
};

PkvHatchPatternData Family(TkvCADHatchPatternData& APattern, double AAngle, TF2DPoint AOffset,
                           std::initializer_list<double> ADashes = {})
{
  PkvHatchPatternData family = APattern.AddPatternData({0, 0, 0}, 1, AAngle);
  family->Offset = {AOffset.X, AOffset.Y, 0};
  if (ADashes.size() > 0) {
    family->Lines = std::make_unique<TkvDoubleList>();
    for (double d : ADashes) family->Lines->Add(d);
    family->IsDash = true;
    family->DashNum = static_cast<int32_t>(ADashes.size());
  }
  return family;
}

TEST(HatchPattern, HorizontalLayoutThenACrossingFamily)
{
  TObjectPtr<TkvCADHatchPatternData> pattern(new TkvCADHatchPatternData());
  Family(*pattern, 0, {0, 1});
  // A strip narrower than the box that every laid-out line crosses.
  const auto strip = Loop({{1, -1}, {9, -1}, {9, 11}, {1, 11}});
  TGeneration horizontal(*pattern, *strip, BoxOf(0, 0, 10, 10));
  EXPECT_EQ(horizontal.Style, hsHorizontal);
  std::vector<TF2DPoint> expected;
  for (int y = 9; y >= 0; --y) {  // the line on the top edge is not laid out
    expected.push_back({1, double(y)});
    expected.push_back({9, double(y)});
  }
  EXPECT_TRUE(SamePoints(Flat(horizontal.Parsed), expected));

  // A second family at 90 degrees turns the style into a cross. Over a diamond both families are cut: the lines
  // y = 9 .. 0 and x = 10 .. 0 but those through its corners, which lie outside the box.
  pattern->AddPatternData({0, 0, 0}, 1, 90);
  const auto diamond = Loop({{5, -0.5}, {10.5, 5}, {5, 10.5}, {-0.5, 5}});
  TGeneration cross(*pattern, *diamond, BoxOf(0, 0, 10, 10));
  EXPECT_EQ(cross.Style, hsCross);
  const std::vector<TF2DPoint> points = Flat(cross.Parsed);
  ASSERT_EQ(points.size(), 2u * (9 + 10));
  EXPECT_TRUE(Near(points[0], {3.5, 9}));
  EXPECT_TRUE(Near(points[1], {6.5, 9}));
  EXPECT_TRUE(Near(points[18], {10, 4.5}));
  EXPECT_TRUE(Near(points[19], {10, 5.5}));
}

TEST(HatchPattern, VerticalLayout)
{
  TObjectPtr<TkvCADHatchPatternData> pattern(new TkvCADHatchPatternData());
  pattern->AddPatternData({0, 0, 0}, 1, 90);
  const auto band = Loop({{-1, 1}, {11, 1}, {11, 9}, {-1, 9}});
  TGeneration vertical(*pattern, *band, BoxOf(0, 0, 10, 10));
  EXPECT_EQ(vertical.Style, hsVertical);
  std::vector<TF2DPoint> expected;
  for (int x = 10; x >= 0; --x) {
    expected.push_back({double(x), 1});
    expected.push_back({double(x), 9});
  }
  EXPECT_TRUE(SamePoints(Flat(vertical.Parsed), expected));
}

TEST(HatchPattern, DiagonalLayoutAndAnOffsetAlongTheLines)
{
  TObjectPtr<TkvCADHatchPatternData> pattern(new TkvCADHatchPatternData());
  Family(*pattern, 45, {0, 1});
  const auto band = Loop({{-20, 1}, {30, 1}, {30, 9}, {-20, 9}});
  TGeneration diagonal(*pattern, *band, BoxOf(0, 0, 10, 10));
  EXPECT_EQ(diagonal.Style, hsFDiagonal);
  // 19 lines through (0, 9), (0, 8), ..., (0, -9); the one through the corner (0, 10) is not laid out.
  std::vector<TF2DPoint> expected;
  for (int c = 9; c >= -9; --c) {
    expected.push_back({1.0 - c, 1});
    expected.push_back({9.0 - c, 9});
  }
  EXPECT_TRUE(SamePoints(Flat(diagonal.Parsed), expected, 1e-9));

  TObjectPtr<TkvCADHatchPatternData> parallel(new TkvCADHatchPatternData());
  Family(*parallel, 45, {1, 1});
  TGeneration none(*parallel, *band, BoxOf(0, 0, 10, 10), hsVertical);
  EXPECT_EQ(none.Parsed.Count(), 0);
  EXPECT_EQ(none.Style, hsVertical);
}

TEST(HatchPattern, DashCuttingTable)
{
  const auto boundary = Loop({{0, -1}, {3, -1}, {3, 2.5}, {0, 2.5}});
  const std::vector<double> cut = {0, 0.5, 0.75, 1.25, 1.5, 2, 2.25, 2.75};
  struct TCase {
    const char* Name;
    std::initializer_list<double> Dashes;
    int MaxRepeats;
    std::vector<double> Positions;  // along every piece from (0, y) to (3, y)
  } cases[] = {
      {"dash and gap", {0.5, -0.25}, 8000, cut},
      {"an odd third entry is not cut", {0.5, -0.25, 0.1}, 8000, cut},
      {"more repetitions than allowed", {0.5, -0.25}, 3, {0, 3}},
      {"the default limit", {1e-4, -1e-4}, LibrarySettings().MaxPatternRepeats, {0, 3}},
      {"one entry is no dash pattern", {0.5}, 8000, {0, 3}},
      {"dots", {0, -1}, 8000, {0, 0, 1, 1, 2, 2}},  // the piece ends in a gap: no dot on its end
  };
  for (const TCase& c : cases) {
    TObjectPtr<TkvCADHatchPatternData> pattern(new TkvCADHatchPatternData());
    Family(*pattern, 0, {0, 1}, c.Dashes);
    TGeneration g(*pattern, *boundary, BoxOf(0, 0, 3, 3), hsSolid, c.MaxRepeats);
    std::vector<TF2DPoint> expected;
    for (int y = 2; y >= 0; --y)
      for (double x : c.Positions) expected.push_back({x, double(y)});
    EXPECT_TRUE(SamePoints(Flat(g.Parsed), expected, 1e-9)) << c.Name;
  }

  // A piece shorter than 1e-4 is drawn whole.
  const auto tiny = Loop({{0, -1e-5}, {5e-5, -1e-5}, {5e-5, 2.5e-5}, {0, 2.5e-5}});
  TObjectPtr<TkvCADHatchPatternData> small(new TkvCADHatchPatternData());
  Family(*small, 0, {0, 1e-5}, {1e-5, -1e-5});
  TGeneration g(*small, *tiny, BoxOf(0, 0, 5e-5, 5e-5));
  ASSERT_GT(g.Parsed.Count(), 0);
  for (int i = 0; i < g.Parsed.Count(); i += 2) {
    EXPECT_NEAR(g.Parsed.List()[i].X, 0, 1e-12);
    EXPECT_NEAR(g.Parsed.List()[i + 1].X, 5e-5, 1e-12);
  }
}

TEST(HatchPattern, LowerHalfTurnWalksTheDashesBackwards)
{
  const auto square = Loop({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  std::vector<TObjectPtr<TkvCADHatchPatternData>> patterns;
  const auto generate = [&](double AAngle, std::initializer_list<double> ADashes) {
    patterns.emplace_back(new TkvCADHatchPatternData());
    Family(*patterns.back(), AAngle, {0, 1}, ADashes);
    TGeneration g(*patterns.back(), *square, BoxOf(0, 0, 10, 10));
    return Flat(g.Parsed);
  };
  const auto down = generate(200, {0.5, -0.25});
  const auto up = generate(20, {0.5, -0.25});
  const auto upReversed = generate(20, {-0.25, 0.5});
  ASSERT_GT(down.size(), 20u);
  EXPECT_TRUE(SamePoints(down, upReversed, 1e-9));
  EXPECT_FALSE(SamePoints(down, up, 1e-9));
  // The stored order is as it was.
  EXPECT_EQ(patterns[0]->GetPattern(0)->Lines->List()[0], 0.5);
  EXPECT_EQ(patterns[0]->GetPattern(0)->Lines->List()[1], -0.25);
}

TEST(HatchPattern, TurningAndScalingTheFamilies)
{
  TObjectPtr<TkvCADHatchPatternData> pattern(new TkvCADHatchPatternData());
  PkvHatchPatternData family = pattern->AddPatternData({1, 0, 0}, -1, 10);
  family->Lines = std::make_unique<TkvDoubleList>();
  family->Lines->Add(2);
  family->Lines->Add(-1);
  EXPECT_EQ(family->Offset.Y, -1);

  pattern->DoAngle(450);  // one turn and 90 degrees
  EXPECT_EQ(pattern->GetAngle(), 90);
  EXPECT_NEAR(family->LineAngle, 100, 1e-12);
  EXPECT_NEAR(family->BaseP.X, 0, 1e-12);
  EXPECT_NEAR(family->BaseP.Y, 1, 1e-12);
  EXPECT_NEAR(family->Offset.X, 1, 1e-12);
  EXPECT_NEAR(family->Offset.Y, 1, 1e-12);
  pattern->DoAngle(3e9);
  EXPECT_EQ(pattern->GetAngle(), 90);
  EXPECT_NEAR(family->LineAngle, 100, 1e-12);

  // Not dashed: the entries keep their lengths.
  pattern->DoScale(2);
  EXPECT_EQ(pattern->GetScale(), 2);
  EXPECT_NEAR(family->BaseP.Y, 2, 1e-12);
  EXPECT_EQ(family->Lines->List()[0], 2);
  family->IsDash = true;
  pattern->DoScale(3);  // by 3 / 2
  EXPECT_NEAR(family->BaseP.Y, 3, 1e-12);
  EXPECT_EQ(family->Lines->List()[0], 3);
  EXPECT_EQ(family->Lines->List()[1], -1.5);

  TObjectPtr<TkvCADHatchPatternData> copy(new TkvCADHatchPatternData());
  copy->AssignEntity(pattern.get());
  ASSERT_EQ(copy->PatternCount(), 1);
  EXPECT_NE(copy->GetPattern(0)->Lines.get(), family->Lines.get());
  EXPECT_EQ(copy->GetPattern(0)->Lines->List()[1], -1.5);
  EXPECT_EQ(copy->GetScale(), 3);
  EXPECT_THROW(copy->GetPattern(1), EListError);
  copy->ClearPatterns();
  EXPECT_EQ(copy->PatternCount(), 0);
  EXPECT_EQ(copy->GetScale(), 1);
}

TEST(HatchPattern, BudgetsOfTheGeneration)
{
  const auto square = Loop({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  const TF2DPointList* loops[] = {square.get()};
  TFPointList parsed;

  // Memory: an offset so small that the lines alone exceed the estimate.
  TObjectPtr<TkvCADHatchPatternData> dense(new TkvCADHatchPatternData());
  Family(*dense, 0, {0, 1e-5});
  try {
    dense->GeneratePatternLines(parsed, loops, BoxOf(0, 0, 10, 10), hsSolid);
    ADD_FAILURE() << "no memory limit";
  } catch (const EkvLimitMemoryUsesException& e) {
    EXPECT_EQ(e.Message(), u"Hatch Memory Limit");
  }

  // Time: a clock that runs 100 seconds per reading.
  TObjectPtr<TkvCADHatchPatternData> pattern(new TkvCADHatchPatternData());
  Family(*pattern, 0, {0, 1});
  uint32_t now = 0;
  const TkvHatchClock slow = [&] { return std::exchange(now, now + 100000); };
  try {
    pattern->GeneratePatternLines(parsed, loops, BoxOf(0, 0, 10, 10), hsSolid, slow);
    ADD_FAILURE() << "no time limit";
  } catch (const EkvLimitTimeUsesException& e) {
    EXPECT_EQ(e.Message(), u"Hatch Time Limit");
  }
  // A tick counter that wraps during the generation is no reason to stop.
  now = 0xFFFFFF00u;
  const TkvHatchClock wrapping = [&] { return std::exchange(now, now + 50); };
  EXPECT_EQ(pattern->GeneratePatternLines(parsed, loops, BoxOf(0, 0, 10, 10), hsSolid, wrapping), hsHorizontal);
  EXPECT_EQ(parsed.Count(), 18);
}

}  // namespace hatch_pattern_test
