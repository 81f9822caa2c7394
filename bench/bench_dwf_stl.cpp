// The STL and W2D pictures: a binary STL of a million facets, and a W2D stream of 500,000 lines (the entity cap).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/STLImage.h"
#include "formats/W2DImage.h"
#include "platform/Streams.h"
#include "support/W2DWriter.h"

namespace {

// Lays the facets out as a height field 1000 wide: facet 2500 has its first corner at x = 500, y =
// 2.
std::vector<uint8_t> BenchBinaryStl(uint32_t AFacets)
{
  // An 80-byte header and a 4-byte count come before records of 50 bytes. The size_t factor keeps
  // the product from wrapping in 32 bits.
  std::vector<uint8_t> data(84 + size_t{50} * AFacets, 0);
  std::memcpy(data.data(), "binary bench", 12);
  std::memcpy(data.data() + 80, &AFacets, 4);
  for (uint32_t i = 0; i < AFacets; ++i) {
    float record[12] = {0, 0, 1};
    const float x = static_cast<float>(i % 1000), y = static_cast<float>(i / 1000);
    const float corners[9] = {x, y, -1, x + 1, y, 0.5f, x, y + 1, 0.25f};
    std::memcpy(record + 3, corners, sizeof corners);
    // Copies 48 bytes, the normal and three corners; the record's last two bytes keep the zeros
    // from the allocation.
    std::memcpy(data.data() + 84 + size_t{50} * i, record, sizeof record);
  }
  return data;
}

void BM_StlBinaryMillionFacets(benchmark::State& state)
{
  const std::vector<uint8_t> data = BenchBinaryStl(1000000);
  for (auto _ : state) {
    TkvSTLImage image;
    // The stream takes a fresh copy of the data on each pass, so that copy is part of the measured
    // time.
    plat::TMemoryStream stream{std::vector<uint8_t>(data)};
    image.loadFromStream(stream);
    benchmark::DoNotOptimize(image.GetExtentsRect());
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_StlBinaryMillionFacets)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_W2DHalfMillionLines(benchmark::State& state)
{
  w2dtest::W2DWriter w;
  // The records are written once, before timing starts; a pass only copies the finished bytes and
  // reads them.
  for (int i = 0; i < 500000; ++i) w.Raw("\x0C").Point16(1, 0).Point16(0, 1);
  for (auto _ : state) {
    TkvW2DImage image;
    plat::TMemoryStream stream{std::vector<uint8_t>(w.Bytes.begin(), w.Bytes.end())};
    image.loadFromStream(stream);
    benchmark::DoNotOptimize(image.GetExtentsRect());
  }
  state.SetItemsProcessed(state.iterations() * 500000);
}
BENCHMARK(BM_W2DHalfMillionLines)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
