// CGM raster tiles: decoding a Group 4 (T.6) strip made by libtiff's tiffcp and a run-length tile of the same size,
// both read through the binary CGM decoder as the data of one TILE element (in partitions of the long form).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <vector>

#include "formats/CGMReader.h"
#include "formats/kvDecompress.h"
#include "support/CGMWriter.h"
#include "support/G4Strip.h"

namespace {

constexpr int kWidth = 2400;
constexpr int kHeight = 1600;

// A binary decoder standing on the data of one TILE element holding ATileData.
void LoadTile(TkvCGMReaderBin& AReader, const std::vector<uint8_t>& ATileData)
{
  const std::vector<uint8_t> file = cgmtest::CgmWriter().Element(4, 29, cgmtest::CgmData().Raw(ATileData)).Bytes;
  AReader.Clear();
  AReader.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
}

void Decode(benchmark::State& AState, TkvCgmCompressionType ACompression, const std::vector<uint8_t>& AData)
{
  TkvCGMReaderBin reader;
  LoadTile(reader, AData);
  TkvDecompressor decompressor;
  decompressor.SetCompression(ACompression);
  decompressor.SetNumberOfCells({kWidth, kHeight});
  if (!decompressor.BeforeDecompress(gfx::pf1bit)) {
    AState.SkipWithError("no bitmap");
    return;
  }
  for (auto _ : AState) {
    reader.SetPosition(0);
    reader.ReadTagHeader();
    benchmark::DoNotOptimize(decompressor.Execute({0, 0}, reader, false));
  }
  AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(AData.size()));
  AState.SetItemsProcessed(int64_t(AState.iterations()) * kWidth * kHeight);
  AState.counters["data_bytes"] = double(AData.size());
}

void BM_T6Tile(benchmark::State& AState)
{
  if (!g4test::HasTiffcp()) {
    AState.SkipWithError("tiffcp (libtiff-tools) is not installed");
    return;
  }
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quorvex-bench-cgm-tiles";
  std::filesystem::create_directories(folder);
  const std::vector<uint8_t> strip = g4test::G4StripOf(g4test::TestPicture(kWidth, kHeight, 17), folder);
  std::filesystem::remove_all(folder);
  if (strip.empty()) {
    AState.SkipWithError("tiffcp made no strip");
    return;
  }
  Decode(AState, ctT6, strip);
}

void BM_RleTile(benchmark::State& AState)
{
  // Runs of 1 to 64 cells, alternating colours, row after row (each row ends on a byte boundary).
  std::mt19937 random(5);
  std::vector<uint8_t> data;
  for (int y = 0; y < kHeight; ++y) {
    cgmtest::BitWriter row;
    int x = 0, colour = 0;
    while (x < kWidth) {
      const int run = std::min<int>(1 + int(random() % 64), kWidth - x);
      row.Bits(uint32_t(run), 16).Bit(uint32_t(colour));
      colour ^= 1;
      x += run;
    }
    data.insert(data.end(), row.Bytes.begin(), row.Bytes.end());
  }
  Decode(AState, ctRLE, data);
}

}  // namespace

BENCHMARK(BM_T6Tile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RleTile)->Unit(benchmark::kMillisecond);
