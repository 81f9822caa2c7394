// Dash patterns: the pattern's data (elements, scale, copies, expansion) and laying along segments, polylines, curves
// and polyline vertices, with the repeat cap, the dash budget and damaged input.
#include "document/kvLines.h"

#include <climits>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "DocumentTestClasses.h"
#include "foundation/kvFunctionGeometry.h"

using namespace dtest;

namespace {

using Strokes = std::vector<std::pair<double, double>>;

std::unique_ptr<TkvLines> Pattern(std::vector<double> AParts, bool AUniform = false, double AScale = 1)
{
  auto lines = std::make_unique<TkvLines>();
  lines->Initialize(AParts);
  lines->SetIsUniform(AUniform);
  lines->SetScale(AScale);
  lines->Loaded(nullptr);
  return lines;
}

TFPointList Points(std::initializer_list<TFPoint> APoints)
{
  TFPointList list;
  for (const TFPoint& p : APoints) list.Add(p);
  return list;
}

// The strokes of a list laid along the X axis, as pairs of X; every point must lie on the axis.
Strokes XStrokes(const TFPointList& AList)
{
  Strokes result;
  EXPECT_EQ(AList.Count() % 2, 0);
  for (int i = 0; i + 1 < AList.Count(); i += 2) {
    EXPECT_EQ(AList[i].Y, 0);
    EXPECT_EQ(AList[i + 1].Y, 0);
    result.emplace_back(AList[i].X, AList[i + 1].X);
  }
  return result;
}

void ExpectStrokes(const Strokes& AGot, const Strokes& AWant, const char* AWhat)
{
  ASSERT_EQ(AGot.size(), AWant.size()) << AWhat;
  for (size_t i = 0; i < AGot.size(); ++i) {
    EXPECT_NEAR(AGot[i].first, AWant[i].first, 1e-9) << AWhat << " stroke " << i;
    EXPECT_NEAR(AGot[i].second, AWant[i].second, 1e-9) << AWhat << " stroke " << i;
  }
}

void ExpectPoint(const TFPoint& AGot, const TFPoint& AWant, const char* AWhat, int AIndex)
{
  EXPECT_NEAR(AGot.X, AWant.X, 1e-9) << AWhat << " point " << AIndex;
  EXPECT_NEAR(AGot.Y, AWant.Y, 1e-9) << AWhat << " point " << AIndex;
  EXPECT_NEAR(AGot.Z, AWant.Z, 1e-9) << AWhat << " point " << AIndex;
}

void ExpectPoints(const TFPointList& AGot, const std::vector<TFPoint>& AWant, const char* AWhat)
{
  ASSERT_EQ(AGot.Count(), static_cast<int>(AWant.size())) << AWhat;
  for (int i = 0; i < AGot.Count(); ++i) ExpectPoint(AGot[i], AWant[static_cast<size_t>(i)], AWhat, i);
}

double DrawnLength(const TFPointList& AList)
{
  double total = 0;
  for (int i = 0; i + 1 < AList.Count(); i += 2) total += std::sqrt(PointDistanceSquared(AList[i], AList[i + 1]));
  return total;
}

}  // namespace

TEST(Lines, SegmentsAreLaidStrokeForStroke)
{
  struct Case {
    const char* What;
    std::vector<double> Pattern;
    bool Uniform;
    double Scale;
    double Length;
    int MaxRepeats;
    Strokes Want;
  };
  const double over = 8001 * 1.5;
  const Case cases[] = {
      // The leftover of a centred run is split between both ends.
      {"centred 2.5", {1, -0.5}, false, 1, 2.5, 8000, {{0, 1}, {1.5, 2.5}}},
      {"centred 2.0", {1, -0.5}, false, 1, 2.0, 8000, {{0, 0.75}, {1.25, 2}}},
      {"centred 4.0", {1, -0.5}, false, 1, 4.0, 8000, {{0, 1}, {1.5, 2.5}, {3, 4}}},
      // A uniform run starts with the whole first dash and is cut off at the end.
      {"uniform 2.5", {1, -0.5}, true, 1, 2.5, 8000, {{0, 1}, {1.5, 2.5}}},
      {"uniform 2.0", {1, -0.5}, true, 1, 2.0, 8000, {{0, 1}, {1.5, 2}}},
      {"scaled by 2", {1, -0.5}, false, 2, 5.0, 8000, {{0, 2}, {3, 5}}},
      // Dotted patterns: a segment shorter than a repeat gets a dot at each end.
      {"dotted short", {0, -0.25}, false, 1, 0.2, 8000, {{0, 0}, {0.2, 0.2}}},
      {"dotted 1.1", {0, -0.25}, false, 1, 1.1, 8000, {{0, 0}, {0.3, 0.3}, {0.55, 0.55}, {0.8, 0.8}, {1.1, 1.1}}},
      {"dash dot", {1, -0.25, 0, -0.25}, false, 1, 3.5, 8000,
       {{0, 0.75}, {1, 1}, {1.25, 2.25}, {2.5, 2.5}, {2.75, 3.5}}},
      // Solid runs: shorter than one repeat, over the repeat cap, a pattern without length.
      {"shorter than a repeat", {1, -0.5}, false, 1, 1.0, 8000, {{0, 1}}},
      {"equal end points", {1, -0.5}, false, 1, 0, 8000, {{0, 0}}},
      {"equal end points, dotted", {0, -0.25}, false, 1, 0, 8000, {{0, 0}, {0, 0}}},
      {"over 8000 repeats", {1, -0.5}, false, 1, over, 8000, {{0, over}}},
      {"over 8000 repeats, dotted", {0, -0.25}, false, 1, 8001 * 0.25, 8000, {{0, 8001 * 0.25}}},
      {"over a cap of 2", {1, -0.5}, false, 1, 4.0, 2, {{0, 4}}},
      {"all lengths 0", {0, 0}, false, 1, 3.0, 8000, {{0, 3}}},
  };
  for (const Case& c : cases) {
    auto lines = Pattern(c.Pattern, c.Uniform, c.Scale);
    TFPointList out;
    lines->Line({0, 0, 0}, {c.Length, 0, 0}, &out, c.MaxRepeats);
    ExpectStrokes(XStrokes(out), c.Want, c.What);
  }
}

TEST(Lines, LineFollowsTheSegmentInSpace)
{
  auto lines = Pattern({1, -0.5});
  TFPointList out;
  out.Add({9, 9, 9});  // laying appends
  lines->Line({1, 1, 1}, {1, 1, 3.5}, &out);
  ExpectPoints(out, {{9, 9, 9}, {1, 1, 1}, {1, 1, 2}, {1, 1, 2.5}, {1, 1, 3.5}}, "along Z");
  lines->Line({0, 0, 0}, {1, 1, 0}, nullptr);  // no output list: nothing happens
}

TEST(Lines, ARunNeedingTheCapIsSolidAndTheCapIsAParameter)
{
  auto lines = Pattern({1, -0.5});
  // 7999 whole repeats and some: dashed, one dash per repeat and a last partial one.
  TFPointList out;
  lines->Line({0, 0, 0}, {7999 * 1.5 + 0.2, 0, 0}, &out);
  EXPECT_EQ(out.Count(), 2 * 8000);
  // The default cap is the library setting at the time of the call; a cap passed in changes nothing global.
  const int saved = LibrarySettings().MaxPatternRepeats;
  LibrarySettings().MaxPatternRepeats = 10;
  TFPointList capped, passed;
  lines->Line({0, 0, 0}, {30, 0, 0}, &capped);
  lines->Line({0, 0, 0}, {30, 0, 0}, &passed, 8000);
  LibrarySettings().MaxPatternRepeats = saved;
  EXPECT_EQ(capped.Count(), 2);
  EXPECT_EQ(passed.Count(), 2 * 21);
  TFPointList again;
  lines->Line({0, 0, 0}, {30, 0, 0}, &again, 10);
  EXPECT_EQ(again.Count(), 2);
  EXPECT_EQ(LibrarySettings().MaxPatternRepeats, saved);
}

TEST(Lines, PatternData)
{
  TkvLines lines;
  EXPECT_EQ(lines.GetScale(), 1.0);
  EXPECT_FALSE(lines.GetIsUniform());
  EXPECT_FALSE(lines.GetIsAutocadMetod());
  EXPECT_TRUE(lines.IsSolid());
  // The scale is stored as its absolute value and is never below 1e-6.
  const struct {
    double Set, Get;
  } scales[] = {{0, 1}, {-1e-7, 1}, {1e-6, 1e-6}, {-2, 2}, {3.5, 3.5},
                {std::numeric_limits<double>::quiet_NaN(), 1}, {std::numeric_limits<double>::infinity(), 1}};
  for (const auto& s : scales) {
    lines.SetScale(s.Set);
    EXPECT_EQ(lines.GetScale(), s.Get) << "scale " << s.Set;
  }

  lines.AddTick(1);
  EXPECT_TRUE(lines.IsSolid());
  auto element = std::make_unique<TkvLTypeElement>();
  element->ComplexType = ltcText;
  element->Dash = -0.5;
  element->Text = u"GAS";
  element->Rotation = 30;
  lines.Add(std::move(element));
  lines.Add(nullptr);
  EXPECT_EQ(lines.ElementsCount(), 2);
  EXPECT_FALSE(lines.IsSolid());
  EXPECT_EQ(lines.GetElement(-1), nullptr);
  EXPECT_EQ(lines.GetElement(2), nullptr);
  ASSERT_NE(lines.GetElement(1), nullptr);
  EXPECT_EQ(lines.GetElement(1)->Text, u"GAS");

  // Before Loaded nothing is expanded and the lengths are 0.
  EXPECT_EQ(lines.SimpleElementsCount(), 0);
  EXPECT_EQ(lines.PatternLength(), 0);
  lines.Loaded(nullptr);
  EXPECT_EQ(lines.PatternLength(), 1.5);
  EXPECT_EQ(lines.MaxSizeOfPatterns(), 1.5);
  // Without fonts the text element gives its gap only.
  ASSERT_EQ(lines.SimpleElementsCount(), 2);
  EXPECT_EQ(lines.SimpleElement(1).Kind, slkDash);
  EXPECT_EQ(lines.SimpleElement(1).Value, -0.5);
  EXPECT_EQ(lines.SimpleElement(1).Outline, nullptr);

  // A copy takes the switches, scale, length and deep copies of the elements, not the expansion.
  lines.SetIsUniform(true);
  lines.SetIsAutocadMetod(true);
  lines.SetScale(2);
  TkvLines copy;
  copy.AddTick(7);
  copy.Assign(lines);
  EXPECT_TRUE(copy.GetIsUniform());
  EXPECT_TRUE(copy.GetIsAutocadMetod());
  EXPECT_EQ(copy.GetScale(), 2);
  EXPECT_EQ(copy.PatternLength(), 1.5);
  EXPECT_EQ(copy.MaxSizeOfPatterns(), 0);
  EXPECT_EQ(copy.SimpleElementsCount(), 0);
  ASSERT_EQ(copy.ElementsCount(), 2);
  EXPECT_NE(copy.GetElement(1), lines.GetElement(1));
  EXPECT_EQ(copy.GetElement(1)->Text, u"GAS");
  EXPECT_EQ(copy.GetElement(1)->Rotation, 30);
  EXPECT_EQ(copy.GetElement(1)->ComplexType, ltcText);

  // Initialize replaces the elements; Clear leaves the expansion.
  const double parts[] = {0.5, -0.25, 0};
  lines.Initialize(parts);
  ASSERT_EQ(lines.ElementsCount(), 3);
  EXPECT_EQ(lines.GetElement(2)->Dash, 0);
  lines.Clear();
  EXPECT_EQ(lines.ElementsCount(), 0);
  EXPECT_EQ(lines.SimpleElementsCount(), 2);
}

TEST(Lines, ExpansionOfPlainAndZeroPatterns)
{
  // All lengths 0: nothing expanded, and every laying operation draws solid strokes.
  auto zero = Pattern({0, 0, 0});
  EXPECT_EQ(zero->SimpleElementsCount(), 0);
  EXPECT_FALSE(zero->IsSolid());
  EXPECT_FALSE(zero->IsDotted());
  TFPointList out;
  const TFPointList poly = Points({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}});
  zero->Poly(poly, &out, false);
  zero->Curve(poly, &out, false);
  ExpectPoints(out, {{0, 0, 0}, {5, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 0, 0}, {5, 0, 0}, {5, 0, 0}, {5, 5, 0}},
               "zero pattern");

  // Dotted: first value 0, second negative.
  EXPECT_TRUE(Pattern({0, -0.25})->IsDotted());
  EXPECT_FALSE(Pattern({-0.25, 0})->IsDotted());
  EXPECT_FALSE(Pattern({0, 0.25})->IsDotted());
  EXPECT_FALSE(Pattern({0})->IsDotted());

  auto plain = Pattern({1.25, -0.25, 0.25, -0.25});
  EXPECT_EQ(plain->PatternLength(), 2.0);
  ASSERT_EQ(plain->SimpleElementsCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(plain->SimpleElement(i).Kind, slkDash);
  EXPECT_EQ(plain->SimpleElement(3).Value, -0.25);
}

TEST(Lines, PolyRestartsThePatternAtEveryVertex)
{
  auto lines = Pattern({1, -0.5});
  TFPointList out;
  // The repeated vertex is skipped; the closing segment is laid too.
  lines->Poly(Points({{0, 0, 0}, {2.5, 0, 0}, {2.5, 0, 0}, {2.5, 2.5, 0}}), &out, true);
  const double d = 2.5 * std::sqrt(2.0);  // length of the closing diagonal
  const double s0 = (d - 2 * 1.5 + 1) / 2;
  const double u = std::sqrt(0.5);
  std::vector<TFPoint> want = {{0, 0, 0},   {1, 0, 0},   {1.5, 0, 0}, {2.5, 0, 0},
                               {2.5, 0, 0}, {2.5, 1, 0}, {2.5, 1.5, 0}, {2.5, 2.5, 0}};
  // The closing diagonal (length 3.54, two repeats): dashes of s0, 1 and to the end.
  const TFPoint a{2.5, 2.5, 0};
  const double marks[] = {0, s0, s0 + 0.5, s0 + 1.5, s0 + 2, d};
  for (double m : marks) want.push_back({a.X - m * u, a.Y - m * u, 0});
  ExpectPoints(out, want, "closed poly");
  // Not closed, or closed on itself: no closing segment.
  TFPointList open;
  lines->Poly(Points({{0, 0, 0}, {2.5, 0, 0}, {0, 0, 0}}), &open, true);
  EXPECT_EQ(open.Count(), 8);
}

TEST(Lines, CurveLaysTheWholeRunAroundItsVertices)
{
  struct Case {
    const char* What;
    bool Uniform;
    std::vector<TFPoint> Want;
  };
  // A run of length 4 in three segments, pattern (1, -0.5): two repeats.
  const Case cases[] = {
      // Centred: a dash of 1 at each end, the middle dash going round the corner.
      {"centred", false,
       {{0, 0, 0}, {0.8, 0, 0}, {0.8, 0, 0}, {1, 0, 0}, {1.5, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 0.5, 0}, {2, 1, 0},
        {2, 2, 0}}},
      // Uniform: the pattern from the start, cut at the end (here where the centred run ends too).
      {"uniform", true,
       {{0, 0, 0}, {0.8, 0, 0}, {0.8, 0, 0}, {1, 0, 0}, {1.5, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 0.5, 0}, {2, 1, 0},
        {2, 2, 0}}},
  };
  // The repeated point goes; the dashes go on around the vertices.
  const TFPointList run = Points({{0, 0, 0}, {0.8, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 2, 0}});
  for (const Case& c : cases) {
    auto lines = Pattern({1, -0.5}, c.Uniform);
    TFPointList out;
    lines->Curve(run, &out, false);
    ExpectPoints(out, c.Want, c.What);
  }
  // Uniform on a run of 4.6: the last dash is cut at the end.
  auto uniform = Pattern({1, -0.5}, true);
  TFPointList cut;
  uniform->Curve(Points({{0, 0, 0}, {4.6, 0, 0}}), &cut, false);
  ExpectStrokes(XStrokes(cut), {{0, 1}, {1.5, 2.5}, {3, 4}, {4.5, 4.6}}, "uniform cut");

  // A run without length is a dot; an empty run gives nothing.
  auto lines = Pattern({1, -0.5});
  TFPointList dot;
  lines->Curve(Points({{3, 4, 0}, {3, 4, 1e-6}}), &dot, false);
  ExpectPoints(dot, {{3, 4, 1e-6}, {3, 4, 1e-6}}, "dot");
  lines->Curve(TFPointList(), &dot, false);
  lines->Curve(run, nullptr, false);
  EXPECT_EQ(dot.Count(), 2);
  // Shorter than one repeat: every segment as a stroke; dotted: a dot at each end.
  TFPointList solid, dots;
  lines->Curve(Points({{0, 0, 0}, {0.5, 0, 0}, {0.5, 0.5, 0}}), &solid, false);
  ExpectPoints(solid, {{0, 0, 0}, {0.5, 0, 0}, {0.5, 0, 0}, {0.5, 0.5, 0}}, "short");
  Pattern({0, -0.25})->Curve(Points({{0, 0, 0}, {0.1, 0, 0}, {0.1, 0.1, 0}}), &dots, false);
  ExpectPoints(dots, {{0, 0, 0}, {0, 0, 0}, {0.1, 0.1, 0}, {0.1, 0.1, 0}}, "short dotted");
}

TEST(Lines, ClosedCurvesFitAWholeNumberOfRepeats)
{
  struct Case {
    const char* What;
    double Side;
    bool Fitting;
    int64_t Repeats;  // 0: solid
  };
  // Pattern (0.35, -0.2), P = 0.55, around a closed square of perimeter 4 * side.
  const Case cases[] = {
      {"fitting, 7.27 repeats", 1.0, true, 7},
      {"fitting, 7.64 repeats", 1.05, true, 8},
      {"fitting, 1.45 repeats raised to 2", 0.2, true, 2},
      {"fitting, under one repeat", 0.1, true, 0},
      {"closed centred, 7.27 repeats", 1.0, false, 7},
  };
  for (const Case& c : cases) {
    auto lines = Pattern({0.35, -0.2});
    lines->SetIsAutocadMetod(c.Fitting);
    const double s = c.Side;
    TFPointList out;
    lines->Curve(Points({{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0}}), &out, true);
    ASSERT_GT(out.Count(), 0) << c.What;
    if (c.Repeats == 0) {
      EXPECT_EQ(out.Count(), 8) << c.What;  // the four sides as strokes
      continue;
    }
    // The pattern is stretched to S' = T / (n P): the dashes add up to n dashes of 0.35 S', the run starts and ends
    // at the first corner.
    const double stretched = 4 * s / (static_cast<double>(c.Repeats) * 0.55);
    EXPECT_NEAR(DrawnLength(out), static_cast<double>(c.Repeats) * 0.35 * stretched, 1e-9) << c.What;
    // The run starts with half a dash (centred: the leftover is 0).
    EXPECT_NEAR(out[1].X - out[0].X, 0.175 * stretched, 1e-9) << c.What;
    ExpectPoint(out.First(), {0, 0, 0}, c.What, 0);
    ExpectPoint(out.Last(), {0, 0, 0}, c.What, out.High());
    EXPECT_GE(c.Repeats, 2);
  }
}

TEST(Lines, VertexesLayEachPieceAsLineOrCurve)
{
  // A polyline's computed points: a straight vertex, a bulge arc of 5 points, the next vertex's own point, and a
  // frame point that holds no point; then the closing segment.
  TFPointList points = Points({{0, 0, 0}, {6, 0, 0}});
  TFPointList arc;
  for (int i = 0; i <= 4; ++i) {
    const double a = -std::numbers::pi / 2 + std::numbers::pi * i / 4;
    arc.Add({6 + 3 * std::cos(a), 3 + 3 * std::sin(a), 0});
  }
  for (int i = 1; i < arc.Count(); ++i) points.Add(arc[i]);
  points.Add({6, 6, 0});  // the next vertex repeats the arc's end
  points.Add({0, 6, 0});
  TkvIntegerList counts;
  for (int c : {1, 5, -1, 1, 1}) counts.Add(c);
  TFPointList arcRun;
  arcRun.Add({6, 0, 0});
  for (int i = 1; i < arc.Count(); ++i) arcRun.Add(arc[i]);

  auto lines = Pattern({1, -0.5});
  TFPointList got, want;
  lines->Vertexes(points, &counts, true, &got);
  lines->Line({0, 0, 0}, {6, 0, 0}, &want);
  lines->Curve(arcRun, &want, false);
  lines->Line({6, 6, 0}, {0, 6, 0}, &want);
  lines->Line({0, 6, 0}, {0, 0, 0}, &want);
  ASSERT_EQ(got.Count(), want.Count());
  for (int i = 0; i < got.Count(); ++i) ExpectPoint(got[i], want[i], "vertexes", i);

  // Uniform: the whole polyline as one run (repeated points dropped), closed only in the fitting mode.
  auto uniform = Pattern({1, -0.5}, true);
  TFPointList one, whole;
  uniform->Vertexes(points, &counts, true, &one);
  TFPointList dedup(points);
  dedup.Add({0, 0, 0});
  uniform->Curve(dedup, &whole, false);
  ASSERT_EQ(one.Count(), whole.Count());
  for (int i = 0; i < one.Count(); ++i) ExpectPoint(one[i], whole[i], "uniform vertexes", i);

  // Without counts the point list is one run.
  TFPointList noCounts, asCurve;
  lines->Vertexes(points, nullptr, false, &noCounts);
  lines->Curve(points, &asCurve, false);
  EXPECT_EQ(noCounts.Count(), asCurve.Count());
  // Counts that claim more points than there are end with the points.
  TkvIntegerList tooMany;
  tooMany.Add(1000);
  TFPointList bounded;
  lines->Vertexes(points, &tooMany, false, &bounded);
  EXPECT_EQ(bounded.Count(), asCurve.Count());
}

TEST(Lines, DamagedInputEndsInBoundedOutput)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  auto lines = Pattern({1, -0.5});
  struct Case {
    const char* What;
    TFPoint A, B;
  };
  const Case segments[] = {
      {"NaN end", {0, 0, 0}, {nan, 0, 0}},
      {"infinite end", {0, 0, 0}, {inf, 0, 0}},
      {"both infinite", {-inf, 0, 0}, {inf, 0, 0}},
      {"huge", {-1e308, 0, 0}, {1e308, 0, 0}},
  };
  for (const Case& c : segments) {
    TFPointList out;
    lines->Line(c.A, c.B, &out);
    EXPECT_EQ(out.Count(), 2) << c.What;  // one solid stroke
    TFPointList curve;
    lines->Curve(Points({c.A, {1, 1, 0}, c.B}), &curve, false);
    EXPECT_LE(curve.Count(), 4) << c.What;
    TFPointList closed;
    auto fitting = Pattern({1, -0.5});
    fitting->SetIsAutocadMetod(true);
    fitting->Curve(Points({c.A, {1, 1, 0}, c.B}), &closed, true);
    EXPECT_LE(closed.Count(), 8) << c.What;
  }
  // Damaged patterns: a NaN or infinite length draws solid; so does a NaN scale (stored as 1) under a run that is
  // too long for the pattern.
  for (double bad : {nan, inf, -inf}) {
    auto damaged = Pattern({1, bad, 0.5});
    TFPointList out;
    damaged->Line({0, 0, 0}, {10, 0, 0}, &out);
    damaged->Curve(Points({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}), &out, true);
    damaged->Vertexes(Points({{0, 0, 0}, {10, 0, 0}}), nullptr, false, &out);
    EXPECT_LE(out.Count(), 2 + 6 + 2) << bad;
  }
  // A tiny pattern under a long curve: solid, whatever the cap.
  auto tiny = Pattern({1e-12, -1e-12});
  TFPointList out;
  tiny->Curve(Points({{0, 0, 0}, {1e6, 0, 0}, {1e6, 1e6, 0}}), &out, false, INT_MAX);
  tiny->Line({0, 0, 0}, {1e6, 0, 0}, &out, INT_MAX);
  EXPECT_EQ(out.Count(), 4 + 2);
  // A huge cap does not let one run exhaust memory: past the dash budget the run is solid.
  auto small = Pattern({1e-3, -1e-3});
  TFPointList big;
  small->Line({0, 0, 0}, {1e6, 0, 0}, &big, INT_MAX);
  EXPECT_EQ(big.Count(), 2);
  // A negative or zero cap draws everything solid.
  TFPointList none;
  lines->Line({0, 0, 0}, {10, 0, 0}, &none, 0);
  lines->Line({0, 0, 0}, {10, 0, 0}, &none, -5);
  EXPECT_EQ(none.Count(), 4);
}

TEST(Lines, OneCallStaysWithinTheDashBudget)
{
  // 4000 segments of 1000 repeats each would lay 8,000,000 points; past the budget the segments are solid.
  auto lines = Pattern({1, -0.5});
  TFPointList points;
  const int segments = 4000;
  for (int i = 0; i <= segments; ++i) points.Add({(i % 2) * 1500.0 - 0.25, static_cast<double>(i), 0});
  TFPointList out;
  lines->Poly(points, &out, false);
  EXPECT_LE(out.Count(), LinesMaxDashedPoints + 2 * segments);
  EXPECT_GT(out.Count(), LinesMaxDashedPoints - 5000);
  // The last segment is one stroke.
  ExpectPoint(out[out.High() - 1], points[segments - 1], "last stroke", out.High() - 1);
  ExpectPoint(out.Last(), points.Last(), "last stroke", out.High());
  // The budget counts from the call's start: a second call lays dashes again.
  const int before = out.Count();
  lines->Line({0, 0, 0}, {3, 0, 0}, &out);
  EXPECT_EQ(out.Count(), before + 6);
}

TEST(Lines, FloorIntAndDirectionAngle)
{
  EXPECT_EQ(FloorInt(2.5), 2);
  EXPECT_EQ(FloorInt(3.5), 3);
  EXPECT_EQ(FloorInt(2.7), 2);
  EXPECT_EQ(FloorInt(3.0 - 1e-16), 3);  // agrees with 3 by the relative rule
  EXPECT_EQ(FloorInt(3.0 - 1e-12), 2);
  EXPECT_EQ(FloorInt(-0.5), -1);
  EXPECT_EQ(FloorInt(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(FloorInt(1e300), std::numeric_limits<int64_t>::max());

  const double pi = std::numbers::pi;
  const struct {
    TFPoint V;
    double A;
  } angles[] = {{{1, 0, 0}, 0},          {{1, 1, 0}, pi / 4},       {{-1, 1, 0}, 3 * pi / 4}, {{-1, -1, 0}, 5 * pi / 4},
                {{1, -1, 0}, 7 * pi / 4}, {{1e-7, 5, 0}, pi / 2},    {{0, -5, 0}, 3 * pi / 2}, {{0, 0, 0}, pi / 2}};
  for (const auto& a : angles) EXPECT_NEAR(DirectionAngle(a.V), a.A, 1e-12) << a.V.X << "," << a.V.Y;
}
