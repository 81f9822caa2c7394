// Laying a dashed pattern along long polylines: vertex by vertex (Poly), as one run (Curve), through the polyline
// vertex counts (Vertexes), and the solid fall-back of a tiny pattern under a long run. Items are input points;
// the output point count is reported as a counter. The output list keeps its capacity from one iteration to the
// next, so that the figures measure the laying and not the first touch of fresh pages.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "document/kvLines.h"

namespace {

// A random walk of n points with segments 0.5 to 5 long.
TFPointList Walk(int n)
{
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> len(0.5, 5), turn(-1, 1);
  TFPointList points;
  double x = 0, y = 0, a = 0;
  for (int i = 0; i < n; ++i) {
    points.Add({x, y, 0});
    a += turn(rng);
    const double l = len(rng);
    x += l * std::cos(a);
    y += l * std::sin(a);
  }
  return points;
}

TkvLines& DashDot()
{
  static TkvLines lines;
  static const bool built = [] {
    const double parts[] = {1.2, -0.3, 0, -0.3};
    lines.Initialize(parts);
    lines.SetScale(0.25);
    lines.Loaded(nullptr);
    return true;
  }();
  (void)built;
  return lines;
}

}  // namespace

static void BM_LinesPoly(benchmark::State& state)
{
  const TFPointList points = Walk(static_cast<int>(state.range(0)));
  const TkvLines& lines = DashDot();
  int out = 0;
  TFPointList dotted;
  for (auto _ : state) {
    dotted.Clear(false);
    lines.Poly(points, &dotted, false);
    out = dotted.Count();
    benchmark::DoNotOptimize(dotted.List());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["points out"] = out;
}
BENCHMARK(BM_LinesPoly)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);

static void BM_LinesCurve(benchmark::State& state)
{
  const TFPointList points = Walk(static_cast<int>(state.range(0)));
  const TkvLines& lines = DashDot();
  int out = 0;
  TFPointList dotted;
  for (auto _ : state) {
    dotted.Clear(false);
    lines.Curve(points, &dotted, false, 1 << 30);
    out = dotted.Count();
    benchmark::DoNotOptimize(dotted.List());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["points out"] = out;
}
BENCHMARK(BM_LinesCurve)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

static void BM_LinesVertexes(benchmark::State& state)
{
  const TFPointList points = Walk(static_cast<int>(state.range(0)));
  // Every tenth vertex starts a run of ten points (a bulge arc), the others are single points.
  TkvIntegerList counts;
  for (int i = 0; i < points.Count();) {
    const int c = (i % 100 == 0 && i + 10 <= points.Count()) ? 10 : 1;
    counts.Add(c);
    i += c;
  }
  const TkvLines& lines = DashDot();
  int out = 0;
  TFPointList dotted;
  for (auto _ : state) {
    dotted.Clear(false);
    lines.Vertexes(points, &counts, true, &dotted);
    out = dotted.Count();
    benchmark::DoNotOptimize(dotted.List());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["points out"] = out;
}
BENCHMARK(BM_LinesVertexes)->Arg(50000)->Unit(benchmark::kMillisecond);

// A pattern far too small for the run: every segment is drawn solid at once.
static void BM_LinesTinyPatternSolid(benchmark::State& state)
{
  const TFPointList points = Walk(static_cast<int>(state.range(0)));
  TkvLines lines;
  const double parts[] = {1e-9, -1e-9};
  lines.Initialize(parts);
  lines.Loaded(nullptr);
  TFPointList dotted;
  for (auto _ : state) {
    dotted.Clear(false);
    lines.Poly(points, &dotted, false);
    lines.Curve(points, &dotted, false);
    benchmark::DoNotOptimize(dotted.List());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LinesTinyPatternSolid)->Arg(100000)->Unit(benchmark::kMillisecond);
