// The model's containers: filling a table through its name index and clearing it, renaming items, and a block of
// entities that each hold one of a few layers (holders counting and listing themselves), freed as a whole; a
// polyline of up to 3 million vertices held in no order of address, freed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "document/DXFConv.h"

namespace {

TObjectPtr<TkvDXFTable> MakeTable(int ACount, bool ACounted)
{
  TObjectPtr<TkvDXFTable> table(new TkvDXFTable());
  if (ACounted) table->SetInternalFlags(InternalFlagCountedChildren);
  for (int i = 0; i < ACount; ++i) {
    auto* item = new TkvDXFCustomColor();
    item->SetName(u"Layer " + IntToStr(i));
    table->AddEntity(item);
  }
  return table;
}

void BM_TableFillAndClear(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TObjectPtr<TkvDXFTable> table = MakeTable(count, true);
    benchmark::DoNotOptimize(table->FindEntByName(u"LAYER 7"));
    table->Clear(true);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TableFillAndClear)->Arg(1000)->Arg(20000);

void BM_RenameTableItems(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  TObjectPtr<TkvDXFTable> table = MakeTable(count, false);
  int round = 0;
  for (auto _ : state) {
    ++round;
    for (int i = 0; i < count; ++i) table->GetEntity(i)->SetName(u"L" + IntToStr(round) + u"-" + IntToStr(i));
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RenameTableItems)->Arg(1000)->Arg(20000);

void BM_BlockOfEntitiesHoldingLayers(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  TObjectPtr<TkvDXFTable> layers = MakeTable(100, true);
  for (auto _ : state) {
    TObjectPtr<TkvDXFGroupName> block(new TkvDXFGroupName());
    for (int i = 0; i < count; ++i) {
      auto* entity = new TkvDXFObjectEntityColor();
      entity->SetLayer(layers->GetEntity(i % 100));
      block->AddEntity(entity);
    }
    block.reset();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BlockOfEntitiesHoldingLayers)->Arg(100000);

// A polyline whose vertices were made in one order and added in another (shuffled), freed: the time a vertex should
// stay the same from 100,000 to 3 million vertices.
void BM_FreePolylineOfVerticesInNoOrder(benchmark::State& state)
{
  const auto count = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<TkvDXFVertex*> vertices(count);
    for (TkvDXFVertex*& vertex : vertices) vertex = new TkvDXFVertex();
    std::mt19937 random(11);
    std::shuffle(vertices.begin(), vertices.end(), random);
    auto* polyline = new TkvDXFPolyline();
    for (TkvDXFVertex* vertex : vertices) polyline->AddEntity(vertex);
    state.ResumeTiming();
    FreeObject(polyline);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(BM_FreePolylineOfVerticesInNoOrder)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(3000000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
