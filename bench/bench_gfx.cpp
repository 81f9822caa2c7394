// The canvas layer: what the preview renderer spends its time on (lines, polygon fills, regions, text).
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/gfx/RasterCanvas.h"

using namespace gfx;

namespace {

std::vector<Point> Circle(int n, double r, double cx, double cy) {
  std::vector<Point> p;
  for (int i = 0; i < n; ++i)
    p.push_back({static_cast<int>(cx + r * std::cos(2 * M_PI * i / n)), static_cast<int>(cy + r * std::sin(2 * M_PI * i / n))});
  return p;
}

void BM_ThinPolyline(benchmark::State& state) {
  RasterCanvas c(1024, 768);
  std::vector<Point> pts = Circle(48, 300, 512, 384);
  for (auto _ : state) c.polyline(pts);
  state.SetItemsProcessed(state.iterations() * 48);
}
BENCHMARK(BM_ThinPolyline);

void BM_WidePolyline(benchmark::State& state) {
  RasterCanvas c(1024, 768);
  c.setPen(PenDesc{clBlack, 5});
  std::vector<Point> pts = Circle(48, 300, 512, 384);
  for (auto _ : state) c.polyline(pts);
  state.SetItemsProcessed(state.iterations() * 48);
}
BENCHMARK(BM_WidePolyline);

void BM_PolygonFill(benchmark::State& state) {
  RasterCanvas c(1024, 768);
  c.setBrush(BrushDesc{RGB(200, 0, 0), static_cast<BrushStyle>(state.range(0)), nullptr});
  std::vector<Point> pts = Circle(48, 300, 512, 384);
  for (auto _ : state) c.polygon(pts);
}
BENCHMARK(BM_PolygonFill)->Arg(bsSolid)->Arg(bsCross);

void BM_PolygonRegion(benchmark::State& state) {
  std::vector<Point> pts = Circle(static_cast<int>(state.range(0)), 300, 512, 384);
  for (auto _ : state) benchmark::DoNotOptimize(Region::FromPolygon(pts, fmAlternate));
}
BENCHMARK(BM_PolygonRegion)->Arg(48)->Arg(1000);

// A comb of `edges` edges (4 a tooth, one more to close it) whose teeth run from far above to far below the scanned
// square, as a polygon of a drawing zoomed far in would: every tooth crosses every scanned row. With a slant, tooth
// i leans by slant + i % 5 pixels over its height.
std::vector<Point> TallComb(int edges, int slant) {
  const int teeth = (edges - 1) / 4;
  std::vector<Point> p;
  for (int i = 0; i < teeth; ++i) {
    const int x = i * 16, lean = slant ? slant + i % 5 : 0;
    if (i > 0) p.push_back({x, -200000});
    p.push_back({x + lean, 200000});
    p.push_back({x + 4 + lean, 200000});
    p.push_back({x + 4, -200000});
  }
  p.push_back({(teeth - 1) * 16 + 4, -300000});
  p.push_back({0, -300000});
  return p;
}

// Straight teeth, and teeth leaning by 8 to 12 pixels over their height (their spans step sideways now and then).
void BM_TallCombRegion(benchmark::State& state) {
  std::vector<Point> pts = TallComb(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(Region::FromPolygon(pts, fmAlternate));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TallCombRegion)->Args({2001, 0})->Args({8001, 0})->Args({2001, 8})->Args({8001, 8})->Unit(benchmark::kMillisecond);

void BM_TextOut(benchmark::State& state) {
  RasterCanvas c(1024, 768);
  FontDesc f;
  f.face = u"DejaVu Sans";
  f.height = static_cast<int>(state.range(0));
  c.setFont(f);
  c.setBrush(BrushDesc{clWhite, bsClear, nullptr});
  for (auto _ : state) c.textOut(10, 100, u"The quick brown fox jumps");
  state.SetItemsProcessed(state.iterations() * 25);
}
BENCHMARK(BM_TextOut)->Arg(16)->Arg(200)->Arg(3000);

}  // namespace
