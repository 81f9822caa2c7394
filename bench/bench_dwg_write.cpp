// The DWG writer's container: bit-stream writes of mixed codes at unaligned positions, the registration of a million
// object records (with the heap the registry holds per record) and the object map written from them, and registry
// lookups that alternate between two keys; and a whole save of a drawing of 10,000 layers and 10,000 (empty) blocks.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

#include "document/DXFConv.h"
#include "dwg-write/CADtoDWG.h"
#include "picture/CADImage.h"
#include "platform/Streams.h"

namespace {

class TBenchDWGPicture : public TkvVectorImage {
public:
  KV_DECLARE_CLASS()
  TBenchDWGPicture() = default;
};
KV_IMPLEMENT_CLASS(TBenchDWGPicture, TkvVectorImage)

class TBenchDWGWriter : public TkvCADtoDWG {
public:
  using TkvCADtoDWG::TkvCADtoDWG;
  using TkvCADtoDWG::WriteDWGObjectMap;
  TkvDWGCreatedElements& Map() { return FObjectsMap; }
};

TkvCADImage& Picture()
{
  static TObjectPtr<TBenchDWGPicture> picture = [] {
    RegisterDocumentClasses();
    return TObjectPtr<TBenchDWGPicture>(new TBenchDWGPicture());
  }();
  return *picture;
}

void BM_DWGBitsMixedCodes(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  int64_t bytes = 0;
  for (auto _ : state) {
    TkvDWGBits bits;
    bits.Write3Bits(5);  // everything after it is unaligned
    for (int i = 0; i < count; ++i) {
      bits.WriteBS(i % 300);
      bits.WriteBL(i * 37);
      bits.WriteBD(i * 0.25);
      bits.WriteRD(i * 1.5);
      bits.WriteMC(i - count / 2);
      bits.WriteHandle(5, static_cast<uint64_t>(i) * 3 + 1);
      bits.WriteDD(i * 0.5, i * 0.5 - 1);
      if (i % 16 == 0) bits.WriteT(u"LAYER-NAME", 1252, false);
    }
    bytes += bits.GetSize();
    benchmark::DoNotOptimize(bits.Data());
  }
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DWGBitsMixedCodes)->Arg(100000)->Unit(benchmark::kMillisecond);

// Handles mostly one apart with a jump now and then, records of 40 to 140 bytes.
void FillObjectsMap(TkvDWGCreatedElements& AMap, int ACount)
{
  uint64_t handle = 0x20;
  int32_t location = 0;
  for (int i = 0; i < ACount; ++i) {
    handle += (i % 1000 == 999) ? 5000 : 1;
    AMap.AddElement(location, 19, 0, nullptr, 0, {}, handle);
    location += 40 + (i % 101);
  }
}

// The heap in use: blocks in the heap and blocks mapped on their own.
double HeapInUse()
{
  const struct mallinfo2 heap = mallinfo2();
  return static_cast<double>(heap.uordblks) + static_cast<double>(heap.hblkhd);
}

// Registering the records as they are written; heap_bytes_per_element is the heap the filled registry holds.
void BM_DWGObjectsMapRegistration(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  double heldBytes = 0;
  for (auto _ : state) {
    const double before = HeapInUse();
    TkvDWGCreatedElements map;
    map.SetFindBeforeAdd(false);
    FillObjectsMap(map, count);
    heldBytes = HeapInUse() - before;
    benchmark::DoNotOptimize(map.Count());
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["heap_bytes_per_element"] = heldBytes / count;
}
BENCHMARK(BM_DWGObjectsMapRegistration)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The object map section from a registry of that many records (sorted by handle, chunked, CRCs).
void BM_DWGObjectMapOfAMillionObjects(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto writer = std::make_unique<TBenchDWGWriter>(&Picture());
    FillObjectsMap(writer->Map(), count);
    state.ResumeTiming();
    writer->WriteDWGObjectMap(2672);
    benchmark::DoNotOptimize(writer->GetSectionData(dsObjectMap).data());
    state.PauseTiming();
    writer.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DWGObjectMapOfAMillionObjects)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_DWGRegistryAlternatingLookups(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  TkvDWGCreatedElements registry;
  for (int i = 0; i < count; ++i)
    registry.AddElement(-1, static_cast<uint16_t>(40 + i % 30), 0, nullptr, 0, u"ITEM" + IntToStr(i),
                        static_cast<uint64_t>(i) * 7 + 1);
  int i = 0;
  for (auto _ : state) {
    // One lookup by type code, one by name, as the writer's handle lookups do.
    int first = -1;
    benchmark::DoNotOptimize(registry.CountOfCode(static_cast<uint16_t>(40 + i % 30), &first));
    benchmark::DoNotOptimize(registry.IndexOfName(u"item" + IntToStr(i % count)));
    ++i;
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_DWGRegistryAlternatingLookups)->Arg(1000)->Arg(100000);

}  // namespace

// A whole file: a drawing of N layers and N empty blocks written to memory (the drawing is built once).
void BM_DWGSaveLayersAndBlocks(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  RegisterDocumentClasses();
  TObjectPtr<TBenchDWGPicture> picture(new TBenchDWGPicture());
  TkvDXFConverter* document = picture->GetConverter();
  for (int i = 0; i < count; ++i) {
    for (TConvSection section : {csLayers, csBlocks}) {
      TkvDXFEntity* entry = document->GetOrCreateNamedItem((section == csLayers ? u"LAYER" : u"BLOCK") + IntToStr(i),
                                                           section);
      if (entry && entry->GetHandle() == 0) {
        uint64_t handle = 0;
        document->EnsureHandle(handle);
        entry->SetHandle(handle);
      }
    }
  }
  picture->GetExtents();
  int64_t bytes = 0;
  for (auto _ : state) {
    TkvCADtoDWG writer(picture.get());
    plat::TMemoryStream stream;
    writer.SaveToStream(stream);
    bytes += static_cast<int64_t>(stream.Bytes().size());
  }
  state.SetBytesProcessed(bytes);
  state.counters["file_bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DWGSaveLayersAndBlocks)->Arg(10000)->Unit(benchmark::kMillisecond);
