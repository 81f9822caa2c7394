// Boundary data: chaining the edges of a path into one polyline, splitting what does not connect, which paths take
// part, and the end-point grid against a plain search of every unchained edge.
#include <gtest/gtest.h>

#include <random>

#include "HatchTestSupport.h"

namespace boundary_data_test {

using namespace hatchtest;

// The chaining as a plain search: every link compares the free end with every unchained edge in path order.
void PlainChain(const std::vector<std::pair<TF2DPoint, TF2DPoint>>& AEnds, std::vector<int>& AChain,
                std::vector<int>& ARest)
{
  // The array holds the chain in order[0..k] and the unchained edges behind it. There must be at
  // least one edge, since order[0] is read without a check.
  const int n = static_cast<int>(AEnds.size());
  std::vector<int> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[i] = i;
  // Squared, because the search compares squared distances.
  const double tolerance = BoundaryJoinTolerance * BoundaryJoinTolerance;
  // Both comparisons settle ties: at equal distance the earlier edge wins, and within one edge the
  // start wins over the end. The grid has to choose alike. When nothing is near enough the result
  // is -1 and startNearer keeps its old value.
  const auto search = [&](const TF2DPoint& q, int from, bool& startNearer) {
    int best = -1;
    double bestDistance = 0;
    for (int m = from; m < n; ++m) {
      const auto& e = AEnds[order[m]];
      const double ds = (q.X - e.first.X) * (q.X - e.first.X) + (q.Y - e.first.Y) * (q.Y - e.first.Y);
      const double de = (q.X - e.second.X) * (q.X - e.second.X) + (q.Y - e.second.Y) * (q.Y - e.second.Y);
      const bool start = ds <= de;
      const double d = start ? ds : de;
      if (d < tolerance && (best < 0 || d < bestDistance)) {
        best = m;
        bestDistance = d;
        startNearer = start;
      }
    }
    return best;
  };
  int k = 0;
  bool startNearer = false;
  // The first edge keeps its direction, and the chain grows forward from its end.
  TF2DPoint q = AEnds[order[0]].second;
  while (k < n - 1) {
    const int m = search(q, k + 1, startNearer);
    if (m < 0) break;
    // The found edge changes places with the first unchained one, which alters the order in which
    // later ties are settled. From 0 1 2 3 with a match at 3 comes 0 3 2 1.
    std::swap(order[k + 1], order[m]);
    ++k;
    // The chain goes on from the far end: an edge met at its end is run backwards.
    q = startNearer ? AEnds[order[k]].second : AEnds[order[k]].first;
  }
  // The second pass grows the chain backwards from the start of the first edge, which is still
  // order[0] because the swaps begin at index 1.
  q = AEnds[order[0]].first;
  while (k < n - 1) {
    const int m = search(q, k + 1, startNearer);
    if (m < 0) break;
    const int id = order[m];
    // Taken out and put in front, not swapped, so the edges left over keep their order. From 0 3 2
    // 1 with a match at the last place comes 1 0 3 2.
    order.erase(order.begin() + m);
    order.insert(order.begin(), id);
    ++k;
    q = startNearer ? AEnds[id].second : AEnds[id].first;
  }
  AChain.assign(order.begin(), order.begin() + k + 1);
  ARest.assign(order.begin() + k + 1, order.end());
}

// The free end runs (1,0), (1,1), (0,1), (0,0). Right fits as it is, while top and left are met at
// their ends and have to be turned round.
TEST(BoundaryData, SquareIsChainedReorderedAndReversed)
{
  TObjectPtr<TkvCADBoundaryData> data(new TkvCADBoundaryData());
  Tkv2DBoundaryList* path = data->AddBoundaryList(7);
  // The pointers are kept so that the order can be checked by identity: the build has to rearrange
  // the same curve objects.
  Tkv2DCurve* bottom = path->GetItem(path->Add(Line(0, 0, 1, 0)));
  Tkv2DCurve* top = path->GetItem(path->Add(Line(0, 1, 1, 1)));
  Tkv2DCurve* right = path->GetItem(path->Add(Line(1, 0, 1, 1)));
  Tkv2DCurve* left = path->GetItem(path->Add(Line(0, 0, 0, 1)));
  TkvBoundaryPolylines polylines;
  data->BuildPolylines(nullptr, &polylines, false);

  ASSERT_EQ(polylines.size(), 1u);
  EXPECT_TRUE(SamePoints(PointsOf(*polylines[0]), {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}));
  ASSERT_EQ(data->BoundaryEntryCount(), 1);
  EXPECT_EQ(path->Edges(), (std::vector<Tkv2DCurve*>{bottom, right, top, left}));
  // Top and left now run the way they were emitted.
  EXPECT_TRUE(Near(top->GetStartPoint(), {1, 1}));
  EXPECT_TRUE(Near(top->GetEndPoint(), {0, 1}));
  EXPECT_TRUE(Near(left->GetStartPoint(), {0, 1}));
  EXPECT_TRUE(Near(right->GetStartPoint(), {1, 0}));
  // A second build changes nothing.
  data->BuildPolylines(nullptr, &polylines, false);
  EXPECT_EQ(path->Edges(), (std::vector<Tkv2DCurve*>{bottom, right, top, left}));
  EXPECT_TRUE(SamePoints(PointsOf(*polylines[0]), {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}));
}

// Equal start and end angles stand for a full turn here. The first point is (3 + 2, 4) = (5, 4)
// and the left side of the box is 3 - 2 = 1.
TEST(BoundaryData, AFullCircleEdgeIsClosedAlready)
{
  TObjectPtr<TkvCADCurvePolygon> polygon(new TkvCADCurvePolygon());
  polygon->AddBoundaryList(1)->Add(Arc(3, 4, 2, 0, 0, true));
  polygon->Loaded(nullptr);
  ASSERT_EQ(polygon->Boundaries().size(), 1u);
  const TF2DPointList& circle = *polygon->Boundaries()[0];
  EXPECT_EQ(circle.Count(), GetCirclePartsSetting() + 1);  // no closing point added
  EXPECT_TRUE(Near(circle.First(), circle.Last()));
  EXPECT_TRUE(Near(circle.First(), {5, 4}));
  EXPECT_EQ(polygon->GetBox().Left, 1);
  // The edge still reports its number of points although the point list itself is gone.
  EXPECT_EQ(polygon->GetBoundaryData(0)->GetItem(0)->GetCount(), GetCirclePartsSetting() + 1);
  EXPECT_EQ(static_cast<Tkv2DArc*>(polygon->GetBoundaryData(0)->GetItem(0))->Points(), nullptr);  // freed after use
}

// The two gaps enclose the joining tolerance from both sides.
TEST(BoundaryData, GapsConnectBelowTheToleranceAndSplitAbove)
{
  struct TCase {
    double Gap;
    size_t Polylines;
  } cases[] = {{0.004, 1}, {0.006, 2}};
  for (const TCase& c : cases) {
    TObjectPtr<TkvCADBoundaryData> data(new TkvCADBoundaryData());
    Tkv2DBoundaryList* path = data->AddBoundaryList(3);
    path->Add(Line(0, 0, 1, 0));
    path->Add(Line(1 + c.Gap, 0, 2, 0));
    TkvBoundaryPolylines polylines;
    data->BuildPolylines(nullptr, &polylines, false);
    ASSERT_EQ(polylines.size(), c.Polylines) << c.Gap;
    ASSERT_EQ(data->BoundaryEntryCount(), static_cast<int>(c.Polylines)) << c.Gap;
    if (c.Polylines == 1) {
      // Joining does not move or merge points: both sides of the gap stay in the polyline, at 1
      // and 1.004.
      EXPECT_TRUE(SamePoints(PointsOf(*polylines[0]), {{0, 0}, {1, 0}, {1 + c.Gap, 0}, {2, 0}}));
    } else {
      // The part split off becomes an entry of its own and takes over the type of its path.
      EXPECT_EQ(data->GetBoundary(1)->GetBoundaryType(), 3);
      EXPECT_TRUE(SamePoints(PointsOf(*polylines[1]), {{1 + c.Gap, 0}, {2, 0}}));
    }
  }
}

TEST(BoundaryData, TwoSquaresBecomeTwoPaths)
{
  TObjectPtr<TkvCADBoundaryData> data(new TkvCADBoundaryData());
  Tkv2DBoundaryList* path = data->AddBoundaryList(0x11);
  // Interleaved: the sides of both squares in one path.
  TObjectPtr<Tkv2DBoundaryList> first(new Tkv2DBoundaryList()), second(new Tkv2DBoundaryList());
  AddSquare(first.get(), 0, 0, 1);
  AddSquare(second.get(), 5, 5, 2);
  for (int i = 0; i < 4; ++i) {
    path->Add(first->GetItem(i));
    path->Add(second->GetItem(i));
  }
  // The curves now sit in path as well. The helper lists are emptied before they go out of scope,
  // so that path alone is left holding them.
  first->SetCount(0);
  second->SetCount(0);
  TkvBoundaryPolylines polylines;
  data->BuildPolylines(nullptr, &polylines, true);
  ASSERT_EQ(polylines.size(), 2u);
  ASSERT_EQ(data->BoundaryEntryCount(), 2);
  EXPECT_EQ(data->GetBoundary(1)->GetBoundaryType(), 0x11);
  EXPECT_EQ(data->GetBoundary(0)->Count(), 4);
  EXPECT_EQ(data->GetBoundary(1)->Count(), 4);
  EXPECT_TRUE(SamePoints(PointsOf(*polylines[0]), {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}));
  EXPECT_TRUE(SamePoints(PointsOf(*polylines[1]), {{5, 5}, {7, 5}, {7, 7}, {5, 7}, {5, 5}}));
}

// The outermost bit is 4: 36 is 32 + 4 and passes with a solid fill, 33 is 32 + 1 and does not.
// From 0x80 on that bit no longer helps, as 0x84 shows.
TEST(BoundaryData, UsabilityTable)
{
  struct TCase {
    uint8_t Type;
    bool Solid;
    bool Usable;
  } cases[] = {
      {33, true, false},    // 32 and more without the outermost bit, with a solid fill
      {36, true, true},     // with the outermost bit
      {33, false, true},    // not solid: any type below 0x80
      {0x80, false, false}, // never
      {0x84, true, false},
      {1, true, true},
  };
  for (const TCase& c : cases) {
    TObjectPtr<Tkv2DBoundaryList> path(new Tkv2DBoundaryList());
    path->SetBoundaryType(c.Type);
    path->Add(Line(0, 0, 1, 0));
    EXPECT_EQ(TkvCADBoundaryData::IsBoundaryUsable(path.get(), c.Solid), c.Usable) << int(c.Type) << " " << c.Solid;
  }
  TObjectPtr<Tkv2DBoundaryList> empty(new Tkv2DBoundaryList());
  // Type and fill would allow this path; having no edges is enough to rule it out, as is a null
  // pointer.
  EXPECT_FALSE(TkvCADBoundaryData::IsBoundaryUsable(empty.get(), false));
  EXPECT_FALSE(TkvCADBoundaryData::IsBoundaryUsable(nullptr, false));

  // A rejected path gets no polyline; the others do.
  TObjectPtr<TkvCADBoundaryData> data(new TkvCADBoundaryData());
  // Both squares differ only in type and place, so the first point of the single polyline tells
  // which one was kept.
  AddSquare(data->AddBoundaryList(33), 0, 0, 1);
  AddSquare(data->AddBoundaryList(36), 2, 0, 1);
  TkvBoundaryPolylines polylines;
  data->BuildPolylines(nullptr, &polylines, true);
  ASSERT_EQ(polylines.size(), 1u);
  EXPECT_TRUE(Near(polylines[0]->First(), {2, 0}));
}

TEST(BoundaryData, EntriesAreNormalisedAndTheWalkStopsAtAnEmptyPlace)
{
  // A nil first entry: no polylines at all.
  TObjectPtr<TkvCADBoundaryData> data(new TkvCADBoundaryData());
  // The walk ends at once, so even the good square behind the empty place gets no polyline. The
  // stale list put in beforehand shows that a build clears its output first.
  data->AddBoundaryEntry(nullptr);
  AddSquare(data->AddBoundaryList(1), 0, 0, 1);
  TkvBoundaryPolylines polylines;
  polylines.push_back(std::make_unique<TF2DPointList>());
  data->BuildPolylines(nullptr, &polylines, false);
  EXPECT_TRUE(polylines.empty());

  // A plain list of edges becomes a path of type 0; a foreign object is dropped; nil edges are removed.
  TObjectPtr<TkvCADBoundaryData> mixed(new TkvCADBoundaryData());
  auto* plain = new TkvList();
  plain->Add(Line(0, 0, 2, 0));
  plain->Add(Line(2, 0, 0, 1));
  plain->Add(Line(0, 1, 0, 0));
  mixed->AddBoundaryEntry(plain);
  Tkv2DBoundaryList* withNil = mixed->AddBoundaryList(1);
  AddSquare(withNil, 5, 0, 1);
  // The square then has five places, one of them empty; the count of 4 checked below shows that
  // the gap was closed up.
  withNil->Insert(2, nullptr);
  mixed->AddBoundaryEntry(new TkvIntegerList());
  AddSquare(mixed->AddBoundaryList(1), 9, 0, 1);
  mixed->BuildPolylines(nullptr, &polylines, false);
  ASSERT_EQ(polylines.size(), 2u);  // the walk stops at the dropped entry's empty place
  ASSERT_NE(mixed->GetBoundary(0), nullptr);
  EXPECT_EQ(mixed->GetBoundary(0)->GetBoundaryType(), 0);
  EXPECT_EQ(mixed->GetBoundary(1)->Count(), 4);
  // A dropped entry keeps its place and reads as null, whereas index 4 is past the four entries
  // and throws.
  EXPECT_EQ(mixed->GetBoundaryEntry(2), nullptr);
  EXPECT_THROW(mixed->GetBoundaryEntry(4), EListError);

  // Copies keep the paths with edges only.
  TObjectPtr<TkvCADBoundaryData> copy(new TkvCADBoundaryData());
  // This earlier path has to disappear in the copy. Of the four entries of mixed, 0, 1 and 3 have
  // edges, so entry 3 arrives as number 2.
  copy->AddBoundaryList(1);
  copy->AssignEntity(mixed.get());
  ASSERT_EQ(copy->BoundaryEntryCount(), 3);
  EXPECT_TRUE(copy->GetBoundary(2)->IsBoundaryEqual(mixed->GetBoundary(3)));
}

TEST(BoundaryData, GridChainingMakesTheChoicesOfThePlainSearch)
{
  // A fixed seed lets a failing trial be run again.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> cell(0, 6);
  std::uniform_int_distribution<int> jitterKind(0, 5);
  // End points on a small lattice, so that many edges meet in one point, with offsets around the tolerance.
  const double jitters[] = {0, 0, 0.001, 0.0049, 0.005, 0.0051};
  const auto point = [&] {
    // One offset shifts both coordinates, so points of one lattice place lie about 1.118 times the
    // difference of their offsets apart: 0.001 and 0.0049 give 0.0044.
    const double j = jitters[jitterKind(random)];
    return TF2DPoint{cell(random) * 0.5 + j, cell(random) * 0.5 - j / 2};
  };
  for (int trial = 0; trial < 300; ++trial) {
    // Between 1 and 40 edges, never none, which PlainChain could not take.
    const int n = 1 + trial % 40;
    std::vector<std::pair<TF2DPoint, TF2DPoint>> ends;
    for (int i = 0; i < n; ++i) ends.emplace_back(point(), point());
    std::vector<int> chain, rest, plainChain, plainRest;
    ChainBoundaryEdges(ends, chain, rest);
    PlainChain(ends, plainChain, plainRest);
    // The leftovers are compared in order too, as they form the next paths to be chained.
    ASSERT_EQ(chain, plainChain) << "trial " << trial;
    ASSERT_EQ(rest, plainRest) << "trial " << trial;
  }
}

TEST(BoundaryData, ChainingALongShuffledPath)
{
  // The sides of a 20,000-gon in a shuffled order, some of them turned around.
  const int n = 20000;
  std::vector<std::pair<TF2DPoint, TF2DPoint>> ends;
  for (int i = 0; i < n; ++i) {
    const double a0 = 2 * 3.14159265358979 * i / n, a1 = 2 * 3.14159265358979 * (i + 1) / n;
    ends.emplace_back(TF2DPoint{100 * std::cos(a0), 100 * std::sin(a0)},
                      TF2DPoint{100 * std::cos(a1), 100 * std::sin(a1)});
  }
  std::mt19937 random(7);
  std::shuffle(ends.begin(), ends.end(), random);
  // Every third side is turned round, so the chain has to be able to go on from either end.
  for (size_t i = 0; i < ends.size(); i += 3) std::swap(ends[i].first, ends[i].second);
  std::vector<int> chain, rest;
  ChainBoundaryEdges(ends, chain, rest);
  EXPECT_EQ(chain.size(), static_cast<size_t>(n));
  EXPECT_TRUE(rest.empty());
  // Every edge shares an end point with the next one.
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    const auto& a = ends[static_cast<size_t>(chain[i])];
    const auto& b = ends[static_cast<size_t>(chain[i + 1])];
    // The last corner is computed at almost a full turn and the first at angle 0, so they agree
    // only up to rounding.
    const auto same = [](const TF2DPoint& p, const TF2DPoint& q) {
      return std::fabs(p.X - q.X) <= 1e-9 && std::fabs(p.Y - q.Y) <= 1e-9;
    };
    const bool shared = same(a.first, b.first) || same(a.first, b.second) || same(a.second, b.first) ||
                        same(a.second, b.second);
    ASSERT_TRUE(shared) << i;
  }
}

// Only the bad ends stay unconnected; a finite end of the same edge still joins. Edge 1 is met at
// its end (1,0), and then the free end is NaN and stops the forward pass. Backwards, edge 4 is met
// at (0,0), while the square of 1e308 overflows to infinity and stops that pass. The chain is 4 0
// 1 and the rest 2 3.
TEST(BoundaryData, NonFiniteEndPointsNeverConnect)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<std::pair<TF2DPoint, TF2DPoint>> ends = {
      {{0, 0}, {1, 0}}, {{nan, 0}, {1, 0}}, {{1, 0}, {inf, 0}}, {{nan, nan}, {inf, -inf}}, {{1e308, 1e308}, {0, 0}}};
  std::vector<int> chain, rest, plainChain, plainRest;
  ChainBoundaryEdges(ends, chain, rest);
  PlainChain(ends, plainChain, plainRest);
  EXPECT_EQ(chain, plainChain);
  EXPECT_EQ(rest, plainRest);
}

}  // namespace boundary_data_test
