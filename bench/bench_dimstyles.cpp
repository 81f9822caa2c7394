// Reading dimension variables through override sets (what the dimension block generator does for every variable),
// through chains of sets of growing length, and writing the "DSTYLE" pairs of a set that overrides everything.
#include <vector>

#include <benchmark/benchmark.h>

#include "document/DXFConv.h"
#include "entities/DXFConvComplexEntities.h"
#include "entities/DXFConvDimStyles.h"
#include "foundation/ExtData.h"

namespace {

struct TBenchDrawing {
  TObjectPtr<TkvDXFConverter> Doc;
  TkvDXFDimensionStyle* Style;

  TBenchDrawing()
  {
    RegisterComplexEntityClasses();
    Doc = TkvDXFConverter::CreateEx();
    Doc->InitializeSectionsEnd();
    Style = Doc->DimensionStyleByName(u"STANDARD");
    Doc->Loads(Style);
  }
};

// Ten variables read through a set that overrides one of them.
void BM_OverrideSetReads(benchmark::State& state)
{
  TBenchDrawing d;
  TObjectPtr<TkvDXFDimensionProperties> set(new TkvDXFDimensionProperties());
  set->SetOwnerStyle(d.Style);
  set->SetExtLineExt(1.25);
  for (auto _ : state) {
    double sum = set->GetArrowSize() + set->GetExtLineExt() + set->GetExtLineOffset() + set->GetScale() +
                 set->GetTextOffset() + set->GetTextHeight() + set->GetSizeCenterMark() + set->GetDimLFac() +
                 set->GetDIMDEC() + set->GetDIMTIH();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 10);
}

// One variable read through a chain of sets, each owning the next, the last owned by the style.
void BM_OverrideSetChainRead(benchmark::State& state)
{
  TBenchDrawing d;
  std::vector<TObjectPtr<TkvDXFDimensionProperties>> chain;
  TkvDXFEntity* owner = d.Style;
  for (int64_t i = 0; i < state.range(0); ++i) {
    chain.emplace_back(new TkvDXFDimensionProperties());
    chain.back()->SetOwnerStyle(owner);
    owner = chain.back().get();
  }
  for (auto _ : state) benchmark::DoNotOptimize(chain.back()->GetExtLineOffset());
  state.SetComplexityN(state.range(0));
}

// The "DSTYLE" pairs of a set that overrides every variable written.
void BM_DStylePairs(benchmark::State& state)
{
  TBenchDrawing d;
  TObjectPtr<TkvDXFDimensionProperties> set(new TkvDXFDimensionProperties());
  set->SetOwnerStyle(d.Style);
  for (int v = vnDIMASZ; v <= vnDIMSAH; ++v) set->StyleForValue(v, true);
  int items = 0;
  for (auto _ : state) {
    TkvCADExtendedData data;
    set->GetExtData(data);
    items = data.DataCount();
    benchmark::DoNotOptimize(items);
  }
  state.counters["items"] = items;
}

}  // namespace

BENCHMARK(BM_OverrideSetReads);
BENCHMARK(BM_OverrideSetChainRead)->RangeMultiplier(4)->Range(1, 256)->Complexity();
BENCHMARK(BM_DStylePairs);
