// The DXF writer over a generated drawing of 100,000 entities (lines, circles, arcs and texts on 20 layers), written
// to memory and to a file, for a version before R2007 (text in the code page) and one from R2007 (UTF-8).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "document/DXFConv.h"
#include "dxf/CADtoDXF.h"
#include "picture/CADImage.h"
#include "text/DXFConvText.h"

namespace {

// Measures DXF saves of one generated picture, to a memory stream and to a file on disk. Drawing
// builds the picture on its first call and hands out the same object afterwards, so both
// benchmarks write the same entities. Each creates one writer before its loop and reuses it, which
// leaves the writer's construction out of the timing.
class TBenchPicture : public TkvVectorImage {
public:
  KV_DECLARE_CLASS()
  TBenchPicture() = default;
};
KV_IMPLEMENT_CLASS(TBenchPicture, TkvVectorImage)

TkvCADImage& Drawing()
{
  static TObjectPtr<TBenchPicture> picture = [] {
    RegisterDocumentClasses();
    RegisterTextClasses();
    TObjectPtr<TBenchPicture> p(new TBenchPicture());
    TkvDXFConverter* doc = p->GetConverter();
    TkvDXFGroup* model = doc->GetSection(csEntities);
    for (int i = 0; i < 100000; ++i) {
      // 20 is a multiple of 4, so each layer holds 5,000 entities of a single kind: layer 5 gets
      // only circles, as 5 % 4 is 1.
      TkvDXFEntity* layer = doc->LayerByName(u"Layer " + IntToStr(i % 20));
      // 1000 columns by 100 rows: i = 2345 gives x = 345 * 1.25 = 431.25 and y = 2 * 2.5 = 5.
      const double x = (i % 1000) * 1.25, y = (i / 1000) * 2.5;
      TkvDXFEntity* e = nullptr;
      switch (i % 4) {
        case 0: {
          auto* line = new TkvDXFLine();
          line->SetPoint(TFPoint{x, y, 0});
          line->SetPoint1(TFPoint{x + 1.1, y + 0.7, 0});
          e = line;
          break;
        }
        case 1: {
          auto* circle = new TkvDXFCircle();
          circle->SetPoint(TFPoint{x, y, 0});
          circle->SetRadius(0.4 + (i % 7) * 0.01);
          e = circle;
          break;
        }
        case 2: {
          auto* arc = new TkvDXFArc();
          arc->SetPoint(TFPoint{x, y, 0});
          arc->SetRadius(0.3);
          arc->SetStartAngle(i % 360);
          // The end angle wraps at 360, so some arcs cross zero: i = 350 runs from 350 to 80
          // degrees.
          arc->SetEndAngle((i + 90) % 360);
          e = arc;
          break;
        }
        default: {
          auto* text = new TkvDXFText();
          text->SetPoint(TFPoint{x, y, 0});
          text->SetHeight(0.2);
          // The last letter is outside ASCII, so the text encoding matters: it takes two bytes in
          // UTF-8.
          text->SetText(u"Room " + IntToStr(i) + u" \u00C4");
          e = text;
          break;
        }
      }
      // Layer and geometry are both set by the time Loads sees the entity.
      e->SetLayer(layer);
      model->AddEntity(e);
      doc->Loads(e);
    }
    p->GetExtents();
    return p;
  }();
  return *picture;
}

void BM_WriteDXFToMemory(benchmark::State& state)
{
  TkvCADImage& picture = Drawing();
  TkvCADtoDXF writer(&picture);
  writer.SetVersion(static_cast<TkvDWGVersion>(state.range(0)));
  int64_t bytes = 0;
  for (auto _ : state) {
    plat::TMemoryStream stream;
    writer.SaveToStream(stream);
    bytes = stream.Size();
  }
  state.SetItemsProcessed(state.iterations() * 100000);
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_WriteDXFToMemory)->Arg(acR2000)->Arg(acR2010)->Unit(benchmark::kMillisecond);

void BM_WriteDXFToFile(benchmark::State& state)
{
  TkvCADImage& picture = Drawing();
  TkvCADtoDXF writer(&picture);
  // The process id keeps two runs at the same time from writing to one file.
  const std::filesystem::path target =
      std::filesystem::temp_directory_path() / ("qv_bench_dxf_" + std::to_string(::getpid()) + ".dxf");
  for (auto _ : state) writer.SaveToFile(target);
  state.SetItemsProcessed(state.iterations() * 100000);
  // The size is read from the last file written, so this must come before the remove.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(target)));
  std::filesystem::remove(target);
}
BENCHMARK(BM_WriteDXFToFile)->Unit(benchmark::kMillisecond);

}  // namespace
