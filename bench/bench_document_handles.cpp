// Lookups by handle interleaved with additions, as a reader that finds owners and references by handle while it adds
// objects does: the register kept current by the child-list notifications, against the same work with the register
// forgotten after every addition (a full walk of the model at every lookup); and a document read through both
// after-load passes.
#include <benchmark/benchmark.h>

#include <random>

#include "document/DXFConv.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvHandleMap.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLayouts.h"

namespace {

// Adds ACount entities to model space and to ten blocks; after each addition one object added before is looked up
// by its handle. With AForget the register is dropped after every addition.
void AddAndLookUp(benchmark::State& AState, bool AForget, bool AGiveHandlesByLoads)
{
  const int count = static_cast<int>(AState.range(0));
  for (auto _ : AState) {
    AState.PauseTiming();
    TObjectPtr<TkvDXFConverter> doc(new TkvDXFConverter());
    std::vector<TkvDXFGroup*> owners{doc->GetSection(csEntities)};
    for (int b = 0; b < 10; ++b) {
      auto* block = new TkvDXFBlock();
      UnicodeString name = u"B";
      name += IntToStr(b);
      block->SetName(name);
      block->SetHandle(0x10 + b);
      doc->GetSection(csBlocks)->AddEntity(block);
      owners.push_back(block);
    }
    std::vector<uint64_t> handles;
    handles.reserve(count);
    std::mt19937 random(7);
    AState.ResumeTiming();
    for (int i = 0; i < count; ++i) {
      auto* entity = new TkvDXFObjectEntityColor();
      if (!AGiveHandlesByLoads) entity->SetHandle(0x1000 + i);
      owners[i % owners.size()]->AddEntity(entity);
      if (AGiveHandlesByLoads) doc->Loads(entity);
      handles.push_back(entity->GetHandle());
      if (AForget) doc->MapEntities()->UnActivateRegister();
      benchmark::DoNotOptimize(doc->FindObjByHandle(handles[random() % handles.size()]));
    }
    AState.PauseTiming();
    doc.reset();
    AState.ResumeTiming();
  }
  AState.SetItemsProcessed(AState.iterations() * count);
}

void BM_AddAndLookUp(benchmark::State& state) { AddAndLookUp(state, false, false); }
BENCHMARK(BM_AddAndLookUp)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_AddLoadsAndLookUp(benchmark::State& state) { AddAndLookUp(state, false, true); }
BENCHMARK(BM_AddLoadsAndLookUp)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_AddAndLookUpWalkingEveryTime(benchmark::State& state) { AddAndLookUp(state, true, false); }
BENCHMARK(BM_AddAndLookUpWalkingEveryTime)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// Lookups of handles that no object has, one at a time.
void BM_LookUpMissing(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  TObjectPtr<TkvDXFConverter> doc(new TkvDXFConverter());
  TkvDXFGroup* model = doc->GetSection(csEntities);
  for (int i = 0; i < count; ++i) {
    auto* entity = new TkvDXFObjectEntityColor();
    entity->SetHandle(0x1000 + i);
    model->AddEntity(entity);
  }
  uint64_t missing = 0x10000000;
  for (auto _ : state) benchmark::DoNotOptimize(doc->FindObjByHandle(missing++));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookUpMissing)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A reader resolving a file full of dangling references: 1,000 lookups of handles that no object has, among ACount
// objects in model space and in blocks. With AChangeFirst a handle is first changed where no document hears it (an
// object of an unnamed group, which knows no document), so that the first miss walks the model once.
void ThousandMisses(benchmark::State& AState, bool AChangeFirst)
{
  const int count = static_cast<int>(AState.range(0));
  TObjectPtr<TkvDXFConverter> doc(new TkvDXFConverter());
  std::vector<TkvDXFGroup*> owners{doc->GetSection(csEntities)};
  for (int b = 0; b < 10; ++b) {
    auto* block = new TkvDXFBlock();
    UnicodeString name = u"B";
    name += IntToStr(b);
    block->SetName(name);
    block->SetHandle(0x10 + b);
    doc->GetSection(csBlocks)->AddEntity(block);
    owners.push_back(block);
  }
  for (int i = 0; i < count; ++i) {
    auto* entity = new TkvDXFObjectEntityColor();
    entity->SetHandle(0x1000 + i);
    owners[i % owners.size()]->AddEntity(entity);
  }
  auto* group = new TkvDXFGroup();
  auto* unheard = new TkvDXFObjectEntityColor();
  group->AddEntity(unheard);
  doc->GetSection(csEntities)->AddEntity(group);
  benchmark::DoNotOptimize(doc->FindObjByHandle(0x1000));  // the register is built once
  uint64_t missing = 0x10000000;
  uint64_t changed = 0x20000000;
  for (auto _ : AState) {
    if (AChangeFirst) unheard->SetHandle(changed++);
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(doc->FindObjByHandle(missing++));
  }
  AState.SetItemsProcessed(AState.iterations() * 1000);
}

void BM_ThousandMisses(benchmark::State& state) { ThousandMisses(state, false); }
BENCHMARK(BM_ThousandMisses)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ThousandMissesAfterAnUnheardChange(benchmark::State& state) { ThousandMisses(state, true); }
BENCHMARK(BM_ThousandMissesAfterAnUnheardChange)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A read of ACount entities in model space and in blocks, ended by both passes and the standard content.
void BM_ReadThroughThePasses(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TObjectPtr<TkvDXFConverter> doc(new TkvDXFConverter(TkvConverterParams{true, {}}));
    doc->SetLoadingState(true);
    doc->InitializeSectionsBegin();
    TkvDXFLayer* layer = doc->LayerByName(u"0");
    std::vector<TkvDXFGroup*> owners{doc->GetSection(csEntities)};
    for (int b = 0; b < 20; ++b) {
      auto* block = new TkvDXFBlock();
      UnicodeString name = u"B";
      name += IntToStr(b);
      block->SetName(name);
      doc->GetSection(csBlocks)->AddEntity(block);
      owners.push_back(block);
    }
    for (int i = 0; i < count; ++i) {
      auto* entity = new TkvDXFObjectEntityColor();
      entity->SetHandle(i % 3 == 0 ? 0 : 0x1000 + i);
      entity->SetLayer(layer);
      owners[i % owners.size()]->AddEntity(entity);
      doc->AssignEntityHandle(entity);
    }
    ResolveConverterLinks(doc.get());
    LoadConverterEntities(doc.get());
    doc->SetLoadingState(false);
    benchmark::DoNotOptimize(doc->GetMaxHandle());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ReadThroughThePasses)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
