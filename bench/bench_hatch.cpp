// Hatches: pattern generation over a large boundary, and chaining the edges of long boundary paths (through the
// end-point grid, and for comparison by a plain search of every unchained edge).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "entities/DXFConvBoundaryData.h"
#include "entities/DXFConvHatchPattern.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// A circle of n points with a square island.
struct TBoundary {
  TF2DPointList Circle, Island;
  TBoundary(int n)
  {
    for (int i = 0; i <= n; ++i) Circle.Add({100 * std::cos(kTwoPi * i / n), 100 * std::sin(kTwoPi * i / n)});
    for (const TF2DPoint& p : {TF2DPoint{-30, -30}, {30, -30}, {30, 30}, {-30, 30}, {-30, -30}}) Island.Add(p);
  }
};

// Pattern lines of a dashed 45-degree family and a solid 0-degree family over the boundary.
void BM_HatchPatternLargeBoundary(benchmark::State& state)
{
  const TBoundary boundary(static_cast<int>(state.range(0)));
  const TF2DPointList* loops[] = {&boundary.Circle, &boundary.Island};
  TObjectPtr<TkvCADHatchPatternData> pattern(new TkvCADHatchPatternData());
  PkvHatchPatternData dashed = pattern->AddPatternData({0, 0, 0}, 1, 45);
  dashed->Offset = {-0.5, 0.5, 0};
  dashed->IsDash = true;
  dashed->Lines = std::make_unique<TkvDoubleList>();
  dashed->Lines->Add(2);
  dashed->Lines->Add(-0.5);
  pattern->AddPatternData({0, 0, 0}, 1, 0)->Offset = {0, 1, 0};
  const TFRect box{-100, 100, 0, 100, -100, 0};
  TFPointList parsed;
  for (auto _ : state) {
    pattern->GeneratePatternLines(parsed, loops, box, hsSolid);
    benchmark::DoNotOptimize(parsed.List());
  }
  state.counters["segments"] = parsed.Count() / 2;
}
BENCHMARK(BM_HatchPatternLargeBoundary)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The sides of an n-gon, shuffled, every third one turned around.
std::vector<std::pair<TF2DPoint, TF2DPoint>> ShuffledPolygon(int n)
{
  std::vector<std::pair<TF2DPoint, TF2DPoint>> ends;
  for (int i = 0; i < n; ++i) {
    const double a0 = kTwoPi * i / n, a1 = kTwoPi * (i + 1) / n;
    ends.emplace_back(TF2DPoint{1000 * std::cos(a0), 1000 * std::sin(a0)},
                      TF2DPoint{1000 * std::cos(a1), 1000 * std::sin(a1)});
  }
  std::mt19937 random(11);
  std::shuffle(ends.begin(), ends.end(), random);
  for (size_t i = 0; i < ends.size(); i += 3) std::swap(ends[i].first, ends[i].second);
  return ends;
}

void BM_ChainBoundaryGrid(benchmark::State& state)
{
  const auto ends = ShuffledPolygon(static_cast<int>(state.range(0)));
  std::vector<int> chain, rest;
  for (auto _ : state) {
    ChainBoundaryEdges(ends, chain, rest);
    benchmark::DoNotOptimize(chain.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ChainBoundaryGrid)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same chaining by comparing the free end with every unchained edge.
void BM_ChainBoundaryPlainSearch(benchmark::State& state)
{
  const auto ends = ShuffledPolygon(static_cast<int>(state.range(0)));
  const int n = static_cast<int>(ends.size());
  for (auto _ : state) {
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[i] = i;
    TF2DPoint q = ends[0].second;
    for (int k = 0; k < n - 1; ++k) {
      int best = -1;
      double bestDistance = 0;
      bool startNearer = false;
      for (int m = k + 1; m < n; ++m) {
        const auto& e = ends[order[m]];
        const double ds = (q.X - e.first.X) * (q.X - e.first.X) + (q.Y - e.first.Y) * (q.Y - e.first.Y);
        const double de = (q.X - e.second.X) * (q.X - e.second.X) + (q.Y - e.second.Y) * (q.Y - e.second.Y);
        const double d = ds <= de ? ds : de;
        if (d < 0.005 * 0.005 && (best < 0 || d < bestDistance)) {
          best = m;
          bestDistance = d;
          startNearer = ds <= de;
        }
      }
      if (best < 0) break;
      std::swap(order[k + 1], order[best]);
      q = startNearer ? ends[order[k + 1]].second : ends[order[k + 1]].first;
    }
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ChainBoundaryPlainSearch)->Arg(20000)->Unit(benchmark::kMillisecond);

// Boundary polylines of a hatch path of n line edges given in a shuffled order: normalisation, chaining, emitting.
void BM_BuildPolylines(benchmark::State& state)
{
  const auto ends = ShuffledPolygon(static_cast<int>(state.range(0)));
  TkvBoundaryPolylines polylines;
  for (auto _ : state) {
    state.PauseTiming();
    TObjectPtr<TkvCADBoundaryData> data(new TkvCADBoundaryData());
    Tkv2DBoundaryList* path = data->AddBoundaryList(1);
    for (const auto& e : ends) {
      auto* line = new Tkv2DLine();
      line->SetStartPoint(e.first);
      line->SetEndPoint(e.second);
      path->Add(line);
    }
    state.ResumeTiming();
    data->BuildPolylines(nullptr, &polylines, false);
    benchmark::DoNotOptimize(polylines.data());
    state.PauseTiming();
    data.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildPolylines)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
