// Unpacking the containers of the R2004, R2007, R2010 and R2013 sample drawings, per release: from the file in
// memory to the flattened section stream (header, page and section maps, Reed-Solomon decoding for R2007, page
// decompression). Reports bytes of file per second and seconds per file (QUORVEX_SAMPLES_DIR in the environment
// names another samples folder).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "dwg-read/DWGContainer2004.h"
#include "dwg-read/DWGContainer2007.h"

namespace {

namespace fs = std::filesystem;

// The files of one release below dwg-dxf, read once.
const std::vector<std::vector<uint8_t>>& BenchContainerFiles(TkvDWGVersion AVersion)
{
  static const std::map<TkvDWGVersion, std::vector<std::vector<uint8_t>>> all = [] {
    std::map<TkvDWGVersion, std::vector<std::vector<uint8_t>>> files;
    const char* env = std::getenv("QUORVEX_SAMPLES_DIR");
    const fs::path root = fs::path(env && *env ? env : QUORVEX_SAMPLES_DIR) / "dwg-dxf";
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".dwg") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      TkvDWGVersion version;
      if (bytes.size() < 6 || DWGVersionFromMagic(std::string_view(reinterpret_cast<char*>(bytes.data()), 6),
                                                  version) != 0)
        continue;
      if (version >= acR2004 && version <= acR2013) files[version].push_back(std::move(bytes));
    }
    return files;
  }();
  static const std::vector<std::vector<uint8_t>> none;
  const auto it = all.find(AVersion);
  return it == all.end() ? none : it->second;
}

void BM_DwgUnpack(benchmark::State& state, TkvDWGVersion AVersion)
{
  const auto& files = BenchContainerFiles(AVersion);
  if (files.empty()) {
    state.SkipWithError("no sample drawings of this release");
    return;
  }
  int64_t bytes = 0;
  for (const auto& f : files) bytes += static_cast<int64_t>(f.size());
  int64_t flattened = 0;
  for (auto _ : state) {
    for (const auto& f : files) {
      const auto size = static_cast<int64_t>(f.size());
      const TdwgFlatSections flat = AVersion == acR2007 ? ReadR2007Container(f.data(), size)
                                                        : ReadR2004Container(AVersion, f.data(), size);
      flattened += flat.Stream->Size();
    }
  }
  benchmark::DoNotOptimize(flattened);
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["s/file"] = benchmark::Counter(static_cast<double>(files.size()),
                                                benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_DwgUnpack, R2004, acR2004)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DwgUnpack, R2007, acR2007)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DwgUnpack, R2010, acR2010)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DwgUnpack, R2013, acR2013)->Unit(benchmark::kMillisecond);

}  // namespace
