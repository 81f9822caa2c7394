// Point marks of a survey-sized drawing: every point loaded and the extents worked out, with marks sized in drawing
// units (built as each point loads) and with marks sized by a share of the extents (built once the extents without
// them are known, the boxes then worked out again); and the same for points inside a block inserted many times,
// whose inserts take the marks into their boxes.
#include <benchmark/benchmark.h>

#include <vector>

#include "document/DXFConv.h"

namespace {

TObjectPtr<TkvDXFConverter> MarkedDocument(double ASize)
{
  TObjectPtr<TkvDXFConverter> doc(new TkvDXFConverter());
  doc->SetPointDisplayMode(3);
  doc->HeadVarStructRef().PointDisplaySize = ASize;
  return doc;
}

// The extents of ADoc worked out (timed), then the document freed (not timed).
void ExtentsThenFree(benchmark::State& AState, TObjectPtr<TkvDXFConverter>& ADoc)
{
  ADoc->DoExtents();
  benchmark::DoNotOptimize(ADoc->GetLayout(0)->GetBox());
  AState.PauseTiming();
  ADoc.reset();
  AState.ResumeTiming();
}

// AState.range(0) points on a grid in model space, loaded, then the extents.
void BM_PointsLoadedAndExtents(benchmark::State& AState, double ASize)
{
  const int count = static_cast<int>(AState.range(0));
  for (auto _ : AState) {
    AState.PauseTiming();
    TObjectPtr<TkvDXFConverter> doc = MarkedDocument(ASize);
    TkvDXFGroup* model = doc->GetSection(csEntities);
    std::vector<TkvDXFPoint*> points;
    points.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      auto* point = new TkvDXFPoint();
      point->SetPoint({double(i % 1000), double(i / 1000) * 0.5, 0});
      model->AddEntity(point);
      points.push_back(point);
    }
    AState.ResumeTiming();
    for (TkvDXFPoint* point : points) doc->Loads(point);
    ExtentsThenFree(AState, doc);
  }
  AState.SetItemsProcessed(AState.iterations() * count);
}
BENCHMARK_CAPTURE(BM_PointsLoadedAndExtents, units, 1.0)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PointsLoadedAndExtents, share, 0.0)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A block of one point and a line inserted AState.range(0) times, everything loaded by the load pass, then the
// extents.
void BM_InsertedPointsAndExtents(benchmark::State& AState, double ASize)
{
  const int count = static_cast<int>(AState.range(0));
  for (auto _ : AState) {
    AState.PauseTiming();
    TObjectPtr<TkvDXFConverter> doc = MarkedDocument(ASize);
    auto* block = new TkvDXFBlock();
    block->SetName(u"SURVEY");
    doc->GetSection(csBlocks)->AddEntity(block);
    auto* point = new TkvDXFPoint();
    block->AddEntity(point);
    auto* line = new TkvDXFLine();
    line->SetPoint1({0.2, 0.1, 0});
    block->AddEntity(line);
    TkvDXFGroup* model = doc->GetSection(csEntities);
    for (int i = 0; i < count; ++i) {
      auto* insert = new TkvDXFInsert();
      insert->SetBlock(block);
      insert->SetPoint({double(i % 1000), double(i / 1000) * 0.5, 0});
      model->AddEntity(insert);
    }
    AState.ResumeTiming();
    LoadConverterEntities(doc.get());
    ExtentsThenFree(AState, doc);
  }
  AState.SetItemsProcessed(AState.iterations() * count);
}
BENCHMARK_CAPTURE(BM_InsertedPointsAndExtents, units, 1.0)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InsertedPointsAndExtents, share, 0.0)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
