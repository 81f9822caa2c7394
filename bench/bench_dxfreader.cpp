// Reading the largest sample DXF files through the DXF picture (the file in memory; tokenizer, record readers,
// post-read steps and the document's passes), the tokenizer alone over the same bytes, and a read followed by a
// write of the drawing by the DXF writer into memory (the converter's DXF-to-DXF path). Kinds the writer does not
// write yet are skipped by it, so the figures of the read-plus-write grow as writers are added.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/DXFConv.h"
#include "dxf/CADtoDXF.h"
#include "dxf/DXF.h"
#include "entities/DXFConvComplexEntities.h"
#include "platform/Streams.h"

namespace {

const char* const BenchFiles[] = {"dwg-dxf/example_2000.dxf", "dwg-dxf/example_r13.dxf", "dwg-dxf/2000/TS1.dxf",
                                  "dwg-dxf/example_2000.dxfb"};

std::vector<uint8_t> BenchBytes(int AIndex)
{
  const std::filesystem::path file = std::filesystem::path(QUORVEX_SAMPLES_DIR) / BenchFiles[AIndex];
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_DXFRead(benchmark::State& state)
{
  RegisterDXFReader();
  const std::vector<uint8_t> bytes = BenchBytes(static_cast<int>(state.range(0)));
  if (bytes.empty()) {
    state.SkipWithError("sample file not found");
    return;
  }
  state.SetLabel(BenchFiles[state.range(0)]);
  for (auto _ : state) {
    TObjectPtr<TkvCADdxfImage> picture(new TkvCADdxfImage());
    plat::TMemoryStream stream(bytes);
    picture->loadFromStream(stream);
    benchmark::DoNotOptimize(picture->GetConverter()->GetCount(csBlocks));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_DXFTokenize(benchmark::State& state)
{
  const std::vector<uint8_t> bytes = BenchBytes(static_cast<int>(state.range(0)));
  if (bytes.empty()) {
    state.SkipWithError("sample file not found");
    return;
  }
  state.SetLabel(BenchFiles[state.range(0)]);
  TObjectPtr<TkvDXFConverter> doc = TkvDXFConverter::CreateEx();
  plat::TMemoryStream stream(bytes);
  int codeSize = 0;
  const bool binary = IsBinaryDXF(stream, codeSize);
  doc->SetSourceStream(stream);
  int64_t groups = 0;
  for (auto _ : state) {
    std::unique_ptr<TdxfReader> reader = binary ? std::make_unique<TdxfBinReader>(doc.get(), codeSize)
                                                : std::make_unique<TdxfReader>(doc.get());
    reader->StartTokenizer();
    for (reader->Next(); !reader->AtDataEnd(); reader->Next()) {
      // What record readers ask of most groups: the number or the text.
      switch (GroupCodeKinds[reader->Code()]) {
        case gckFloat: benchmark::DoNotOptimize(reader->FloatValue()); break;
        case gckInteger: benchmark::DoNotOptimize(reader->IntValue()); break;
        default: benchmark::DoNotOptimize(reader->UValue()); break;
      }
      ++groups;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["groups"] = benchmark::Counter(static_cast<double>(groups), benchmark::Counter::kIsRate);
}

void BM_DXFReadWrite(benchmark::State& state)
{
  RegisterComplexEntityClasses();
  RegisterDXFReader();
  const std::vector<uint8_t> bytes = BenchBytes(static_cast<int>(state.range(0)));
  if (bytes.empty()) {
    state.SkipWithError("sample file not found");
    return;
  }
  state.SetLabel(BenchFiles[state.range(0)]);
  int64_t written = 0;
  for (auto _ : state) {
    TObjectPtr<TkvCADdxfImage> picture(new TkvCADdxfImage());
    plat::TMemoryStream stream(bytes);
    picture->loadFromStream(stream);
    TkvCADtoDXF writer(picture.get());
    plat::TMemoryStream out;
    writer.SaveToStream(out);
    written += out.Size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["written"] = benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_DXFRead)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DXFTokenize)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DXFReadWrite)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
