// Loading plot files through the plot-file picture: a million pen moves drawn as long polylines, the same number of
// moves as short strokes (a pen-up and a pen-down each), and a million relative encoded moves (PE).
#include <benchmark/benchmark.h>

#include <string>

#include "formats/HPGLImage.h"
#include "platform/Streams.h"

namespace {

constexpr int kMoves = 1000000;

// Long polylines: 100 pairs per PD command.
const std::string& HpglPolylines()
{
  static const std::string text = [] {
    std::string t = "IN;SP1;PU0,0;";
    for (int i = 0; i < kMoves; ++i) {
      if (i % 100 == 0) t += i ? ";PD" : "PD";
      else t += ",";
      t += std::to_string((i * 37) % 8000) + "," + std::to_string((i * 91) % 10000);
    }
    return t + ";PU;";
  }();
  return text;
}

// Short strokes: PU to a point, PD to the next, pens changing every 1,000 strokes.
const std::string& HpglStrokes()
{
  static const std::string text = [] {
    std::string t = "IN;";
    for (int i = 0; i < kMoves / 2; ++i) {
      if (i % 1000 == 0) t += "SP" + std::to_string(1 + (i / 1000) % 8) + ";";
      t += "PU" + std::to_string((i * 37) % 8000) + "," + std::to_string((i * 91) % 10000) + ";PD" +
           std::to_string((i * 37 + 40) % 8000) + "," + std::to_string((i * 91 + 40) % 10000) + ";";
    }
    return t;
  }();
  return text;
}

// Encoded polylines: relative moves of +-10 units in 8-bit mode, 1,000 per PE command.
const std::string& HpglEncoded()
{
  static const std::string text = [] {
    std::string t = "IN;";
    for (int i = 0; i < kMoves; ++i) {
      if (i % 1000 == 0) t += i ? ";PE" : "PE";
      const char x = static_cast<char>(191 + ((i & 1) ? 21 : 20)), y = static_cast<char>(191 + ((i & 2) ? 21 : 20));
      t += x;
      t += y;
    }
    return t + ";";
  }();
  return text;
}

void LoadPlot(benchmark::State& AState, const std::string& AText)
{
  for (auto _ : AState) {
    TkvHPGLImage image;
    plat::TReadOnlyMemoryStream stream(AText.data(), static_cast<int64_t>(AText.size()));
    image.loadFromStream(stream);
    benchmark::DoNotOptimize(image.MMWidth());
  }
  AState.SetItemsProcessed(static_cast<int64_t>(AState.iterations()) * kMoves);
  AState.SetBytesProcessed(static_cast<int64_t>(AState.iterations()) * static_cast<int64_t>(AText.size()));
}

void BM_HpglMillionMovesPolylines(benchmark::State& AState) { LoadPlot(AState, HpglPolylines()); }
BENCHMARK(BM_HpglMillionMovesPolylines)->Unit(benchmark::kMillisecond);

void BM_HpglMillionMovesStrokes(benchmark::State& AState) { LoadPlot(AState, HpglStrokes()); }
BENCHMARK(BM_HpglMillionMovesStrokes)->Unit(benchmark::kMillisecond);

void BM_HpglMillionMovesEncoded(benchmark::State& AState) { LoadPlot(AState, HpglEncoded()); }
BENCHMARK(BM_HpglMillionMovesEncoded)->Unit(benchmark::kMillisecond);

}  // namespace
