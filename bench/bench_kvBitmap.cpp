// The library's DIB bitmap: quarter turns of large pictures (what loading a rotated raster image costs) and drawing
// a small part of a large picture (what a zoomed-in preview costs).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "foundation/kvBitmap.h"
#include "platform/gfx/RasterCanvas.h"

namespace {

TkvBitmap NoiseBitmap(int w, int h, TPixelFormat format) {
  TkvBitmap b;
  b.SetPixelFormat(format);
  b.setSize(w, h);
  uint8_t* data = b.RowData();
  uint32_t x = 12345;
  for (std::size_t i = 0; i < b.ImageData().DataSize(); ++i) {
    x = x * 1103515245u + 12345u;
    data[i] = static_cast<uint8_t>(x >> 16);
  }
  if (format == pf1bit) b.SetColors(std::vector<gfx::TColor>{gfx::clBlack, gfx::clWhite});
  return b;
}

// A 24-bit photograph of 4000 x 3000 (36 MB) turned by a quarter, a half and three quarters.
void BM_Rotate24Bit(benchmark::State& state) {
  const TkvBitmap source = NoiseBitmap(4000, 3000, pf24bit);
  for (auto _ : state) {
    TkvBitmap b(source);
    b.Rotate(static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(b.RowData());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.ImageData().DataSize()));
}
BENCHMARK(BM_Rotate24Bit)->Arg(90)->Arg(180)->Arg(270)->Unit(benchmark::kMillisecond);

// A 1-bit scan of 12000 x 8000 (12 MB packed).
void BM_Rotate1Bit(benchmark::State& state) {
  const TkvBitmap source = NoiseBitmap(12000, 8000, pf1bit);
  for (auto _ : state) {
    TkvBitmap b(source);
    b.Rotate(static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(b.RowData());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{12000} * 8000);
}
BENCHMARK(BM_Rotate1Bit)->Arg(90)->Arg(180)->Unit(benchmark::kMillisecond);

// 800 x 600 pixels of a 1-bit 30000 x 20000 scan shown at its own scale, and the whole of it shrunk onto the same
// canvas.
void BM_DrawPartOfLargeBitmap(benchmark::State& state) {
  const TkvBitmap source = NoiseBitmap(30000, 20000, pf1bit);
  gfx::RasterCanvas canvas(800, 600);
  const bool whole = state.range(0) != 0;
  const gfx::Rect target = whole ? gfx::Rect{0, 0, 800, 533} : gfx::Rect{-12000, -9000, 18000, 11000};
  for (auto _ : state) source.draw(canvas, target);
  state.SetItemsProcessed(state.iterations() * 800 * 600);
}
BENCHMARK(BM_DrawPartOfLargeBitmap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
