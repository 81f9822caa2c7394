// The DXF writer over the complex kinds: a generated drawing of 20,000 lightweight polylines of 20 vertices, 10,000
// inserts with two attributes each (of 100 blocks), 2,000 patterned hatches and 2,000 rotated dimensions, written to
// memory for R12 (polylines as POLYLINE/VERTEX/SEQEND, hatches as outlines) and for R2000; and the three DWG sample
// drawings with the most entities, loaded by our DWG reader and written for R12 and R2000.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "document/DXFConv.h"
#include "dwg-read/DWGImage.h"
#include "dxf/CADtoDXF.h"
#include "entities/DXFConvComplexEntities.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvHatch.h"
#include "picture/CADImage.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvText.h"

namespace {

// Times DXF saves into memory from two sources: a generated picture, and drawings picked from the
// samples folder by their entity count. Both are function-local statics, filled on first use and
// shared by the runs for the different versions. The first benchmark takes the version as its
// argument; the second takes a position in the picked list and a version. Each run sets the
// version on one writer and reuses that writer through the loop.
class TComplexBenchPicture : public TkvVectorImage {
public:
  KV_DECLARE_CLASS()
  TComplexBenchPicture() = default;
};
KV_IMPLEMENT_CLASS(TComplexBenchPicture, TkvVectorImage)

TkvDXFEntity* AddLoaded(TkvDXFConverter* ADoc, TkvDXFEntity* AEntity)
{
  // Callers pass finished entities: vertices, attributes and boundary edges are in place before
  // Loads runs.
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
        // 200 polylines to a row, 10 units apart. One is 19 * 0.5 = 9.5 wide, so neighbours do not
        // touch; y steps between 0 and 1 to make a zigzag.
        vertex->SetPoint(TFPoint{(i % 200) * 10.0 + v * 0.5, (i / 200) * 10.0 + (v % 2), 0});
        // Vertices 0, 5, 10 and 15 get a bulge, which makes four arc segments in each polyline.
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
      // The end point differs from block to block: block 50 has its line end at (1, 0.5).
      line->SetPoint1(TFPoint{1, b * 0.01, 0});
      block->AddEntity(line);
      // The pointer is noted before release gives the block up to the section, because the Loads
      // call, the inserts and the dimensions still need it.
      blocks.push_back(block.get());
      doc->GetSection(csBlocks)->AddEntity(block.release());
      doc->Loads(blocks.back());
    }
    for (int i = 0; i < 10000; ++i) {
      auto* insert = new TkvDXFInsert();
      // Each block is used by 100 inserts. The same i % 100 picks the column below, so column 7
      // shows Part7 in all of its rows.
      insert->SetBlock(blocks[static_cast<size_t>(i % 100)]);
      // Starting at y = 2000 puts the inserts above the polylines, which end below 1000; hatches
      // start at 3000 and dimensions at 4000, so the kinds do not overlap.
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
      // 50 columns by 40 rows of squares with side 10, set 12 apart, which leaves a gap of 2
      // between them.
      const double x = (i % 50) * 12.0, y = 3000.0 + (i / 50) * 12.0;
      Tkv2DBoundaryList* path = hatch->AddBoundaryList(1);
      // Each edge starts where the one before it ended and the last returns to (x, y), so the
      // boundary is closed.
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
    // All 2,000 dimensions share the first block, Part0, which inserts also use.
    TkvDXFBlock* dimensionBlock = blocks.front();
    for (int i = 0; i < 2000; ++i) {
      auto* dimension = new TkvDXFDimension();
      dimension->SetBlock(dimensionBlock);
      const double x = (i % 50) * 12.0, y = 4000.0 + (i / 50) * 6.0;
      // The measured points lie 10 apart at height y; the definition point and the middle point
      // are 3 above them, the latter halfway along at x + 5.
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

// A DWG sample as our DWG reader loads it, with its entities counted in every block (the layouts' included).
struct TLoadedDwgSample {
  std::filesystem::path Path;
  TObjectPtr<TkvCADImage> Picture;
  int Entities = 0;
};

// The three DWG samples with the most entities, among those our reader loads, loaded once; a sample the reader
// refuses (a release newer than any it reads) is left.
const std::vector<TLoadedDwgSample>& MostEntityDwgSamples()
{
  static const std::vector<TLoadedDwgSample> chosen = [] {
    RegisterDocumentClasses();
    RegisterTextClasses();
    RegisterComplexEntityClasses();
    RegisterHatchClasses();
    RegisterDWGReader();
    std::vector<TLoadedDwgSample> loaded;
    const char* env = std::getenv("QUORVEX_SAMPLES_DIR");
    const std::filesystem::path root(env && *env ? env : QUORVEX_SAMPLES_DIR);
    const TClass dwgClass = FindCADFileClass(u".dwg");
    std::error_code ec;
    // With no class for .dwg, or a root that cannot be opened, the loop does not start and the
    // list stays empty. An error while advancing goes into ec and ends the scan, keeping the
    // samples loaded so far.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         dwgClass && !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file() || it->path().extension() != ".dwg") continue;
      TLoadedDwgSample sample{it->path(), CreateCADImage(dwgClass), 0};
      try {
        sample.Picture->LoadFromFile(Utf8ToUnicode(it->path().string()));
      } catch (const std::exception&) {
        // The sample goes out of scope here without entering the list, and the scan moves on to
        // the next file.
        continue;
      }
      // Counts only the direct children of each block, so a polyline is one entity however many
      // vertices it has.
      if (const TkvDXFGroup* blocks = sample.Picture->GetConverter()->GetSection(csBlocks))
        for (int i = 0; i < blocks->GetCount(); ++i) sample.Entities += blocks->GetEntity(i)->GetCount();
      loaded.push_back(std::move(sample));
    }
    // Largest first, so index 0 is the drawing with the most entities; the order among equal
    // counts is not fixed.
    std::sort(loaded.begin(), loaded.end(), [](const auto& a, const auto& b) { return a.Entities > b.Entities; });
    // The test matters: resizing a shorter list would pad it with samples that have no picture.
    if (loaded.size() > 3) loaded.resize(3);
    return loaded;
  }();
  return chosen;
}

// Writing one of those samples as DXF of a version, to memory: MB/s of DXF written, the file's size and the number
// of entities its document holds.
void BM_WriteLargestSample(benchmark::State& state)
{
  const std::vector<TLoadedDwgSample>& samples = MostEntityDwgSamples();
  const auto index = static_cast<size_t>(state.range(0));
  // Fewer than three samples may have loaded. The return has to follow, as samples[index] would be
  // out of range.
  if (index >= samples.size()) {
    state.SkipWithError("no DWG sample drawing our reader loads");
    return;
  }
  const TLoadedDwgSample& sample = samples[index];
  state.SetLabel(sample.Path.filename().string());
  TkvCADtoDXF writer(sample.Picture.get());
  writer.SetVersion(static_cast<TkvDWGVersion>(state.range(1)));
  int64_t bytes = 0;
  for (auto _ : state) {
    plat::TMemoryStream stream;
    writer.SaveToStream(stream);
    bytes = stream.Size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1048576.0;
  state.counters["entities"] = sample.Entities;
}
// Every position is paired with both versions, which gives 3 * 2 = 6 runs.
BENCHMARK(BM_WriteLargestSample)
    ->ArgsProduct({{0, 1, 2}, {acR12, acR2000}})
    ->ArgNames({"sample", "version"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
