// Unpacking plot file containers: a gzip member of 16 MB of HP-GL/2 text, the same text as a deflated ZIP entry, and
// PCL rows of the run-length and delta-row methods.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "formats/PCLDecode.h"
#include "formats/ZipTestSupport.h"
#include "formats/kvZip.h"

namespace {

const std::string& PlotText()
{
  static const std::string text = ziptest::MakeText(16 << 20);
  return text;
}

void BM_GzipInflate(benchmark::State& AState)
{
  plat::TMemoryStream src(ziptest::MakeGzip(PlotText()));
  plat::TMemoryStream out;
  UnicodeString name;
  for (auto _ : AState) {
    if (!ReadGzipStream(src, out, name)) AState.SkipWithError("gzip failed");
    benchmark::DoNotOptimize(out.Memory());
  }
  AState.SetBytesProcessed(static_cast<int64_t>(AState.iterations()) * static_cast<int64_t>(PlotText().size()));
}
BENCHMARK(BM_GzipInflate)->Unit(benchmark::kMillisecond);

void BM_ZipExtract(benchmark::State& AState)
{
  ziptest::ZipBuilder zip;
  zip.Add("plot.plt", PlotText(), 8);
  plat::TMemoryStream src(zip.Build());
  TkvUnzipFile unzip;
  unzip.LoadFromStream(src);
  plat::TMemoryStream out;
  for (auto _ : AState) {
    if (!unzip.ExtractFile(0, out)) AState.SkipWithError("extract failed");
    benchmark::DoNotOptimize(out.Memory());
  }
  AState.SetBytesProcessed(static_cast<int64_t>(AState.iterations()) * static_cast<int64_t>(PlotText().size()));
}
BENCHMARK(BM_ZipExtract)->Unit(benchmark::kMillisecond);

// 1,000 rows of 4,800 bytes (a 38,400-pixel one-bit row, an E0 sheet at 400 dpi) for each method.
void BM_PclRows(benchmark::State& AState)
{
  const int method = static_cast<int>(AState.range(0));
  std::vector<uint8_t> data;
  if (method == 1) {
    for (int i = 0; i < 4800 / 64; ++i) {
      data.push_back(63);
      data.push_back(static_cast<uint8_t>(i));
    }
  } else {
    for (int i = 0; i < 600; ++i) {
      data.push_back(0x23);  // two bytes after three unchanged ones
      data.push_back(static_cast<uint8_t>(i));
      data.push_back(static_cast<uint8_t>(i >> 1));
    }
  }
  for (auto _ : AState) {
    TpclRow seed(4800, 0);
    for (int row = 0; row < 1000; ++row) seed = PclDecodeRow(&seed, false, data.data(), data.size(), method);
    benchmark::DoNotOptimize(seed.data());
  }
  AState.SetItemsProcessed(static_cast<int64_t>(AState.iterations()) * 1000);
}
BENCHMARK(BM_PclRows)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
