// DWG reading of the R13 to R2013 sample drawings, per release: the file header, the container of R2004 and later,
// the sections, and the frame, handle and extended data of every object of the map (what the reader decodes before
// its object readers); and the whole load through the DWG picture, as the converter loads a file (header variables,
// tables, dictionaries, the model building and the after-load passes). The R12-and-older drawings (R2.x and R9, R10,
// R12) are read in full into a document: tables, blocks, entities, the attach and load passes and the layouts.
// Reports bytes per second and seconds per file (QUORVEX_SAMPLES_DIR in the environment names another samples folder).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/DXFConvGroups.h"
#include "document/DXFConv.h"
#include "dwg-read/DWGImage.h"
#include "dwg-read/DWGContainer.h"
#include "support/DWG12Session.h"
#include "support/DWGProbe.h"
#include "text/DXFConvText.h"

namespace {

namespace fs = std::filesystem;

struct BenchDwgFile {
  std::vector<uint8_t> Bytes;
  TkvDWGVersion Version;
};

// The files of one release below dwg-dxf, read once.
const std::vector<BenchDwgFile>& BenchDwgFiles(TkvDWGVersion AVersion)
{
  static const std::vector<BenchDwgFile> all = [] {
    std::vector<BenchDwgFile> files;
    const char* env = std::getenv("QUORVEX_SAMPLES_DIR");
    const fs::path root = fs::path(env && *env ? env : QUORVEX_SAMPLES_DIR) / "dwg-dxf";
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".dwg") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      TkvDWGVersion version;
      if (!qtest::DWGVersionOfBytes(bytes, version) || version < acR13 || version > acR2013) continue;
      files.push_back({std::move(bytes), version});
    }
    return files;
  }();
  static std::vector<BenchDwgFile> byVersion[acR2013 - acR13 + 1];
  std::vector<BenchDwgFile>& selected = byVersion[AVersion - acR13];
  if (selected.empty())
    for (const BenchDwgFile& f : all)
      if (f.Version == AVersion) selected.push_back(f);
  return selected;
}

void BM_DwgDecode(benchmark::State& state, TkvDWGVersion AVersion)
{
  RegisterDwgContainers();
  const std::vector<BenchDwgFile>& files = BenchDwgFiles(AVersion);
  if (files.empty()) {
    state.SkipWithError("no sample drawings of this release");
    return;
  }
  int64_t bytes = 0;
  for (const BenchDwgFile& f : files) bytes += static_cast<int64_t>(f.Bytes.size());
  size_t objects = 0;
  for (auto _ : state) {
    for (const BenchDwgFile& f : files) {
      qtest::DWGReadSession session(f.Bytes, f.Version);
      session.Reader.ReadFileSections();
      objects += qtest::WalkDWGObjects(session.Reader).size();
    }
  }
  benchmark::DoNotOptimize(objects);
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["s/file"] = benchmark::Counter(static_cast<double>(files.size()),
                                                benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DwgLoad(benchmark::State& state, TkvDWGVersion AVersion)
{
  RegisterDocumentClasses();
  RegisterTextClasses();
  RegisterDwgContainers();
  const std::vector<BenchDwgFile>& files = BenchDwgFiles(AVersion);
  if (files.empty()) {
    state.SkipWithError("no sample drawings of this release");
    return;
  }
  int64_t bytes = 0;
  for (const BenchDwgFile& f : files) bytes += static_cast<int64_t>(f.Bytes.size());
  int layers = 0;
  for (auto _ : state) {
    for (const BenchDwgFile& f : files) {
      TObjectPtr<TkvDWGImage> picture(new TkvDWGImage());
      plat::TMemoryStream stream(f.Bytes);
      picture->loadFromStream(stream);
      layers += picture->GetConverter()->GetCount(csLayers);
    }
  }
  benchmark::DoNotOptimize(layers);
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["s/file"] = benchmark::Counter(static_cast<double>(files.size()),
                                                benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_DwgDecode, R13, acR13)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DwgDecode, R14, acR14)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DwgDecode, R2000, acR2000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DwgDecode, R2004, acR2004)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DwgDecode, R2007, acR2007)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DwgDecode, R2010, acR2010)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DwgDecode, R2013, acR2013)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DwgLoad, R13, acR13)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DwgLoad, R14, acR14)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DwgLoad, R2000, acR2000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DwgLoad, R2004, acR2004)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DwgLoad, R2007, acR2007)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DwgLoad, R2010, acR2010)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DwgLoad, R2013, acR2013)->Unit(benchmark::kMillisecond);

// The R12-and-older files of one release below dwg-dxf (R2.x and R9 files are all acR09), read once.
std::vector<std::string> BenchDwg12Files(TkvDWGVersion AVersion)
{
  std::vector<std::string> files;
  const char* env = std::getenv("QUORVEX_SAMPLES_DIR");
  const fs::path root = fs::path(env && *env ? env : QUORVEX_SAMPLES_DIR) / "dwg-dxf";
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".dwg") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TkvDWGVersion version;
    if (qtest::DWG12VersionOfBytes(bytes, version) && version == AVersion) files.push_back(std::move(bytes));
  }
  return files;
}

void BM_Dwg12Read(benchmark::State& state, TkvDWGVersion AVersion)
{
  const std::vector<std::string> files = BenchDwg12Files(AVersion);
  if (files.empty()) {
    state.SkipWithError("no sample drawings of this release");
    return;
  }
  int64_t bytes = 0;
  for (const std::string& f : files) bytes += static_cast<int64_t>(f.size());
  int64_t entities = 0;
  for (auto _ : state) {
    for (const std::string& f : files) {
      qtest::DWG12ReadSession session(f, AVersion);
      session.Read();
      entities += session.Document->GetSection(csEntities)->GetCount();
    }
  }
  benchmark::DoNotOptimize(entities);
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["s/file"] = benchmark::Counter(static_cast<double>(files.size()),
                                                benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_Dwg12Read, R9, acR09)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Dwg12Read, R10, acR10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Dwg12Read, R12, acR12)->Unit(benchmark::kMillisecond);

}  // namespace
