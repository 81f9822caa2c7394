// The curve tessellator on arcs and splines, and hatch clipping: points per second into a typed list.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/kvFunctionTessellator.h"
#include "foundation/kvHatch.h"

namespace {

// An open arc cut into n parts has n + 1 points, so 48 parts are counted as 49. The rate comes
// from this sum and not from the list.
void BM_CircularArc(benchmark::State& state)
{
  TkvGeneratorShapeEdge gen;
  gen.SetNumberCirclePart(static_cast<uint32_t>(state.range(0)));
  TFPointList out;
  gen.SetBaseList(&out);
  for (auto _ : state) {
    out.Clear(false);
    gen.CreateCircularArc({1, 2, 0}, 10, 30, 300);
    benchmark::DoNotOptimize(out.List());
  }
  state.SetItemsProcessed(state.iterations() * (state.range(0) + 1));
}
BENCHMARK(BM_CircularArc)->Arg(48)->Arg(255);

void BM_BulgeArc(benchmark::State& state)
{
  TkvGeneratorShapeEdge gen;
  TF2DPointList out;
  gen.SetBaseList(&out);
  for (auto _ : state) {
    out.Clear(false);
    gen.CreateBulgesArc({0, 0, 0}, {10, 3, 1}, 0.7);
    benchmark::DoNotOptimize(out.List());
  }
  // No part count is set here, so 49 stands for 48 parts by default. It has to follow if that
  // default changes, as nothing reads the real number from the list.
  state.SetItemsProcessed(state.iterations() * 49);
}
BENCHMARK(BM_BulgeArc);

void BM_EllipticArc(benchmark::State& state)
{
  TkvGeneratorShapeEdge gen;
  TFPointList out;
  gen.SetBaseList(&out);
  for (auto _ : state) {
    out.Clear(false);
    gen.CreateEllipticArc({0, 0, 0}, {8, 6, 0}, 0.3, 0, 360);
    benchmark::DoNotOptimize(out.List());
  }
  state.SetItemsProcessed(state.iterations() * 49);
}
BENCHMARK(BM_EllipticArc);

// A spline of n control points on clamped uniform knots.
struct Spline {
  TFPointList Controls;
  TkvDoubleList Knots, Weights;
  // Builds n + degree + 1 knots, the number a B-spline needs. For n = 100 and degree 3 these are
  // four zeros, 1 to 96 and four times 97, 104 in all. The repeated end knots make the curve start
  // and end on its outer control points. n must be greater than degree.
  Spline(int n, int degree)
  {
    for (int i = 0; i < n; ++i) {
      Controls.Add({double(i), std::sin(i * 0.7) * 5, 0});
      // The weights repeat 1, 1.5, 2; unequal weights keep the rational curve different from the
      // plain one.
      Weights.Add(1 + 0.5 * (i % 3));
    }
    for (int i = 0; i <= degree; ++i) Knots.Add(0);
    for (int i = 1; i < n - degree; ++i) Knots.Add(i);
    for (int i = 0; i <= degree; ++i) Knots.Add(n - degree);
  }
};

// The first argument is the degree, the second chooses whether the weights are passed. The number
// of points is not known beforehand, so it is summed from the list after each pass.
void BM_BSpline(benchmark::State& state)
{
  const int degree = static_cast<int>(state.range(0));
  const bool rational = state.range(1) != 0;
  const Spline s(100, degree);
  TkvGeneratorShapeEdge gen;
  TFPointList out;
  gen.SetBaseList(&out);
  int64_t points = 0;
  for (auto _ : state) {
    out.Clear(false);
    gen.CreateBSpline(s.Controls, s.Knots, rational ? &s.Weights : nullptr, degree);
    points += out.Count();
  }
  state.SetItemsProcessed(points);
}
BENCHMARK(BM_BSpline)->Args({2, 0})->Args({2, 1})->Args({5, 0})->Args({9, 1});

void BM_CubicSplineByKnots(benchmark::State& state)
{
  const Spline s(100, 3);
  TkvGeneratorShapeEdge gen;
  TFPointList out;
  gen.SetBaseList(&out);
  int64_t points = 0;
  for (auto _ : state) {
    out.Clear(false);
    // The shared spline is const, so each pass hands over its own copy of the knots; the copying
    // is part of the time.
    TkvDoubleList knots(s.Knots);
    gen.CreateSplineByKnots(s.Controls, knots, 1.0 / 24);
    points += out.Count();
  }
  state.SetItemsProcessed(points);
}
BENCHMARK(BM_CubicSplineByKnots);

// Joins a small cubic, 70 units wide, with a quadratic 4000 units wide, so that one rate covers
// curves of very different size.
void BM_BezierPieces(benchmark::State& state)
{
  TkvGeneratorShapeEdge gen;
  gen.SetQualityApproximation(4);
  TFPointList out;
  gen.SetBaseList(&out);
  int64_t points = 0;
  for (auto _ : state) {
    out.Clear(false);
    gen.CreateCubicSpline({0, 0, 0}, {10, 40, 0}, {60, 40, 0}, {70, 0, 0});
    gen.CreateQuadraticSpline({0, 0, 0}, {2000, 4000, 0}, {4000, 0, 0});
    points += out.Count();
  }
  state.SetItemsProcessed(points);
}
BENCHMARK(BM_BezierPieces);

void BM_HatchClip(benchmark::State& state)
{
  // A square with a 64-sided hole, crossed by 100 parallel lines per iteration.
  std::vector<std::unique_ptr<TF2DPointList>> loops;
  loops.push_back(std::make_unique<TF2DPointList>());
  for (const TF2DPoint& p : {TF2DPoint{0, 0}, {100, 0}, {100, 100}, {0, 100}}) loops.back()->Add(p);
  loops.push_back(std::make_unique<TF2DPointList>());
  // The step is a 64th of a full turn, so the last corner stops one step before the first and the
  // ring is not closed by a repeated point.
  for (int i = 0; i < 64; ++i) loops.back()->Add({50 + 30 * std::cos(i * 0.09817477), 50 + 30 * std::sin(i * 0.09817477)});
  // These are borrowed pointers; loops owns the lists and must outlive the view.
  const std::vector<const TF2DPointList*> view = {loops[0].get(), loops[1].get()};
  std::vector<TF2DPoint> out;
  for (auto _ : state) {
    for (int k = 0; k < 100; ++k) {
      out.clear();
      // The lines rise by 40 over a width of 120 and pass x = 50 at height k + 0.5, so all 100
      // cross the square, and the middle ones the hole too. Both ends lie outside the square, so
      // both need clipping.
      const TF2DPoint line[2] = {{-10, k + 0.5 - 20}, {110, k + 0.5 + 20}};
      ClipHatchLine(view, line, out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  // Items are lines here, not points as in the benchmarks above.
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_HatchClip);

}  // namespace
