// The DXF writer over the complex kinds: a generated drawing of 20,000 lightweight polylines of 20 vertices, 10,000
// inserts with two attributes each (of 100 blocks), 2,000 patterned hatches and 2,000 rotated dimensions, written to
// memory for R12 (polylines as POLYLINE/VERTEX/SEQEND, hatches as outlines) and for R2000; and the largest sample
// drawings, loaded by the picture class of their extension and written for R2000 (skipped while no reader of their
// format is registered).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>

#include "document/DXFConv.h"
#include "dxf/CADtoDXF.h"
#include "dxf/DXF.h"
#include "entities/DXFConvComplexEntities.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvHatch.h"
#include "picture/CADImage.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvText.h"

namespace {

class TComplexBenchPicture : public TkvVectorImage {
public:
  KV_DECLARE_CLASS()
  TComplexBenchPicture() = default;
};
KV_IMPLEMENT_CLASS(TComplexBenchPicture, TkvVectorImage)

TkvDXFEntity* AddLoaded(TkvDXFConverter* ADoc, TkvDXFEntity* AEntity)
{
  ADoc->GetSection(csEntities)->AddEntity(AEntity);
  ADoc->Loads(AEntity);
  return AEntity;
}

TkvCADImage& ComplexDrawing()
{
  static TObjectPtr<TComplexBenchPicture> picture = [] {
    RegisterDocumentClasses();
    RegisterTextClasses();
    RegisterComplexEntityClasses();
    RegisterHatchClasses();
    TObjectPtr<TComplexBenchPicture> p(new TComplexBenchPicture());
    TkvDXFConverter* doc = p->GetConverter();
    for (int i = 0; i < 20000; ++i) {
      auto* polyline = new TkvDXFLWPolyline();
      for (int v = 0; v < 20; ++v) {
        auto* vertex = new TkvDXFVertex();
        vertex->SetPoint(TFPoint{(i % 200) * 10.0 + v * 0.5, (i / 200) * 10.0 + (v % 2), 0});
        if (v % 5 == 0) vertex->SetBulge(0.25);
        polyline->AddEntity(vertex);
      }
      polyline->SetLayer(doc->LayerByName(u"Walls " + IntToStr(i % 10)));
      AddLoaded(doc, polyline);
    }
    std::vector<TkvDXFBlock*> blocks;
    for (int b = 0; b < 100; ++b) {
      TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
      block->SetName(u"Part" + IntToStr(b));
      auto* line = new TkvDXFLine();
      line->SetPoint1(TFPoint{1, b * 0.01, 0});
      block->AddEntity(line);
      blocks.push_back(block.get());
      doc->GetSection(csBlocks)->AddEntity(block.release());
      doc->Loads(blocks.back());
    }
    for (int i = 0; i < 10000; ++i) {
      auto* insert = new TkvDXFInsert();
      insert->SetBlock(blocks[static_cast<size_t>(i % 100)]);
      insert->SetPoint(TFPoint{(i % 100) * 3.0, 2000.0 + (i / 100) * 3.0, 0});
      for (const char16_t* tag : {u"NUMBER", u"NAME"}) {
        auto* attrib = new TkvDXFAttrib();
        attrib->SetTag(tag);
        attrib->SetValue(u"Value " + IntToStr(i));
        attrib->SetHeight(0.5);
        insert->AddEntity(attrib);
      }
      AddLoaded(doc, insert);
    }
    for (int i = 0; i < 2000; ++i) {
      auto* hatch = new TkvCADHatch();
      const double x = (i % 50) * 12.0, y = 3000.0 + (i / 50) * 12.0;
      Tkv2DBoundaryList* path = hatch->AddBoundaryList(1);
      for (const auto& [a, b] : {std::pair{TF2DPoint{x, y}, TF2DPoint{x + 10, y}},
                                 std::pair{TF2DPoint{x + 10, y}, TF2DPoint{x + 10, y + 10}},
                                 std::pair{TF2DPoint{x + 10, y + 10}, TF2DPoint{x, y + 10}},
                                 std::pair{TF2DPoint{x, y + 10}, TF2DPoint{x, y}}}) {
        auto* edge = new Tkv2DLine();
        edge->SetStartPoint(a);
        edge->SetEndPoint(b);
        path->Add(edge);
      }
      hatch->SetHatchName(u"ANSI31");
      hatch->AddPatternData(TFPoint{}, 1, 45);
      AddLoaded(doc, hatch);
    }
    TkvDXFBlock* dimensionBlock = blocks.front();
    for (int i = 0; i < 2000; ++i) {
      auto* dimension = new TkvDXFDimension();
      dimension->SetBlock(dimensionBlock);
      const double x = (i % 50) * 12.0, y = 4000.0 + (i / 50) * 6.0;
      dimension->SetDefPoint(TFPoint{x + 10, y + 3, 0});
      dimension->SetLinDefPoint1(TFPoint{x, y, 0});
      dimension->SetLinDefPoint2(TFPoint{x + 10, y, 0});
      dimension->SetMiddlePoint(TFPoint{x + 5, y + 3, 0});
      AddLoaded(doc, dimension);
    }
    p->GetExtents();
    return p;
  }();
  return *picture;
}

void BM_WriteComplexDXF(benchmark::State& state)
{
  TkvCADImage& picture = ComplexDrawing();
  TkvCADtoDXF writer(&picture);
  writer.SetVersion(static_cast<TkvDWGVersion>(state.range(0)));
  int64_t bytes = 0;
  for (auto _ : state) {
    plat::TMemoryStream stream;
    writer.SaveToStream(stream);
    bytes = stream.Size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1048576.0;
}
BENCHMARK(BM_WriteComplexDXF)->Arg(acR12)->Arg(acR2000)->Unit(benchmark::kMillisecond);

// The three largest sample drawings of a format some registered picture class reads.
std::vector<std::filesystem::path> LargestReadableSamples()
{
  std::vector<std::pair<uintmax_t, std::filesystem::path>> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(QUORVEX_SAMPLES_DIR, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file() && FindCADFileClass(Utf8ToUnicode(it->path().extension().string())))
      found.emplace_back(it->file_size(), it->path());
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::filesystem::path> out;
  for (size_t i = 0; i < found.size() && i < 3; ++i) out.push_back(found[i].second);
  return out;
}

void BM_WriteLargestSample(benchmark::State& state)
{
  RegisterDocumentClasses();
  RegisterTextClasses();
  RegisterComplexEntityClasses();
  RegisterHatchClasses();
  RegisterDXFReader();
  const std::vector<std::filesystem::path> samples = LargestReadableSamples();
  const auto index = static_cast<size_t>(state.range(0));
  if (index >= samples.size()) {
    state.SkipWithError("no reader is registered for the sample drawings");
    return;
  }
  TObjectPtr<TkvCADImage> picture =
      CreateCADImage(FindCADFileClass(Utf8ToUnicode(samples[index].extension().string())));
  picture->LoadFromFile(Utf8ToUnicode(samples[index].string()));
  state.SetLabel(samples[index].filename().string());
  TkvCADtoDXF writer(picture.get());
  int64_t bytes = 0;
  for (auto _ : state) {
    plat::TMemoryStream stream;
    writer.SaveToStream(stream);
    bytes = stream.Size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_WriteLargestSample)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
