// The model's containers: filling a table through its name index and clearing it, renaming items, and a block of
// entities that each hold one of a few layers (holders counting and listing themselves), freed as a whole.
#include <benchmark/benchmark.h>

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

}  // namespace
