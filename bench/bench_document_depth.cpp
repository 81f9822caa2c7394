// A chain of nested dictionaries in OBJECTS, as a hostile file can make one, at growing depths: the read (each
// dictionary added inside the one before and handed to the document), both after-load passes, and the freeing of the
// document. Each should grow linearly with the depth.
#include <benchmark/benchmark.h>

#include <chrono>

#include "document/DXFConv.h"

namespace {

using TClock = std::chrono::steady_clock;

// A document in its loading state (handle checking on) whose OBJECTS receives a chain of ADepth dictionaries, each
// inside the one before, read the way a reader reads: handles from the file, then the document's handle step.
TObjectPtr<TkvDXFConverter> ReadDeepChain(int ADepth)
{
  TObjectPtr<TkvDXFConverter> doc(new TkvDXFConverter(TkvConverterParams{true, {}}));
  doc->SetLoadingState(true);
  doc->InitializeSectionsBegin();
  TkvDXFEntity* parent = doc->GetSection(csObjects);
  for (int i = 0; i < ADepth; ++i) {
    auto* dictionary = new TkvDXFDictionary();
    dictionary->SetName(u"D");
    dictionary->SetHandle(0x1000 + static_cast<uint64_t>(i));
    parent->AddEntity(dictionary);
    doc->AssignEntityHandle(dictionary);
    parent = dictionary;
  }
  return doc;
}

void EndRead(TkvDXFConverter* ADoc)
{
  ResolveConverterLinks(ADoc);
  LoadConverterEntities(ADoc);
  ADoc->SetLoadingState(false);
}

double Seconds(TClock::time_point AStart) { return std::chrono::duration<double>(TClock::now() - AStart).count(); }

void BM_DeepChainRead(benchmark::State& state)
{
  const int depth = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const auto start = TClock::now();
    TObjectPtr<TkvDXFConverter> doc = ReadDeepChain(depth);
    state.SetIterationTime(Seconds(start));
    EndRead(doc.get());
  }
  state.SetItemsProcessed(state.iterations() * depth);
}
BENCHMARK(BM_DeepChainRead)->Arg(10000)->Arg(40000)->Arg(160000)->Iterations(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);

void BM_DeepChainPasses(benchmark::State& state)
{
  const int depth = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TObjectPtr<TkvDXFConverter> doc = ReadDeepChain(depth);
    const auto start = TClock::now();
    EndRead(doc.get());
    state.SetIterationTime(Seconds(start));
  }
  state.SetItemsProcessed(state.iterations() * depth);
}
BENCHMARK(BM_DeepChainPasses)->Arg(10000)->Arg(40000)->Arg(160000)->Iterations(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);

void BM_DeepChainFree(benchmark::State& state)
{
  const int depth = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TObjectPtr<TkvDXFConverter> doc = ReadDeepChain(depth);
    EndRead(doc.get());
    const auto start = TClock::now();
    doc.reset();
    state.SetIterationTime(Seconds(start));
  }
  state.SetItemsProcessed(state.iterations() * depth);
}
BENCHMARK(BM_DeepChainFree)->Arg(10000)->Arg(40000)->Arg(160000)->Iterations(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace
