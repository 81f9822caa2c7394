// The DWG writer with entities: a whole save of the sample example_2000.dxf, and of a generated drawing of 100,000
// mixed simple entities (lines, circles, arcs, texts, light polylines, points, faces, ellipses) into memory.
// QUORVEX_SAMPLES_DIR in the environment names another samples folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "document/DXFConv.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvPolylines.h"
#include "dwg-write/CADtoDWG.h"
#include "dxf/DXF.h"
#include "entities/DXFConvComplexEntities.h"
#include "entities/DXFConvHatch.h"
#include "picture/CADImage.h"
#include "platform/Streams.h"
#include "text/DXFConvText.h"

namespace {

// Times whole DWG saves into memory for two pictures, one loaded from a DXF sample and one built
// in code. Each picture is a function-local static, so loading or building happens once, before
// the timed loop, and later runs save the same object again. Both benchmarks go through
// SaveToMemory and add up the sizes it returns to report bytes per second.
class TBenchEntitiesPicture : public TkvVectorImage {
public:
  KV_DECLARE_CLASS()
  TBenchEntitiesPicture() = default;
};
KV_IMPLEMENT_CLASS(TBenchEntitiesPicture, TkvVectorImage)

int64_t SaveToMemory(TkvCADImage& APicture)
{
  // A new writer for each save keeps the state of one save out of the next; its construction is
  // part of the measured time.
  TkvCADtoDWG writer(&APicture);
  plat::TMemoryStream stream;
  writer.SaveToStream(stream);
  return stream.Size();
}

template <class T>
T* AddBenchEntity(TkvDXFConverter& ADocument, T* AEntity)
{
  // The entity joins the section before Loads runs on it. The pointer comes back so that the
  // caller can set the geometry afterwards.
  ADocument.GetSection(csEntities)->AddEntity(AEntity);
  ADocument.Loads(AEntity);
  return AEntity;
}

TkvCADImage& MixedDrawing()
{
  static TObjectPtr<TBenchEntitiesPicture> picture = [] {
    RegisterComplexEntityClasses();
    TObjectPtr<TBenchEntitiesPicture> result(new TBenchEntitiesPicture());
    TkvDXFConverter& document = *result->GetConverter();
    for (int i = 0; i < 100000; ++i) {
      // A grid of 500 columns and 200 rows, 10 units apart: i = 1234 is column 234 of row 2, so x
      // = 2340 and y = 20. The row depends on the integer division.
      const double x = (i % 500) * 10.0, y = (i / 500) * 10.0;
      // 100,000 divides evenly by 8, so each kind gets 12,500 entities.
      switch (i % 8) {
        case 0: {
          auto* line = AddBenchEntity(document, new TkvDXFLine());
          line->SetPoint({x, y, 0});
          line->SetPoint1({x + 5, y + 3, 0});
          break;
        }
        case 1: {
          auto* circle = AddBenchEntity(document, new TkvDXFCircle());
          circle->SetPoint({x, y, 0});
          circle->SetRadius(2.5);
          break;
        }
        case 2: {
          auto* arc = AddBenchEntity(document, new TkvDXFArc());
          arc->SetPoint({x, y, 0});
          arc->SetRadius(3);
          arc->SetStartAngle(15);
          arc->SetEndAngle(200);
          break;
        }
        case 3: {
          auto* text = AddBenchEntity(document, new TkvDXFText());
          text->SetPoint({x, y, 0});
          text->SetHeight(1.5);
          text->SetRotation(i % 90);
          text->SetText(u"Room " + IntToStr(i));
          break;
        }
        case 4: {
          // The polyline gets its vertices before AddBenchEntity, so Loads meets the whole list;
          // the other kinds are filled in after it.
          auto* polyline = new TkvDXFLWPolyline();
          for (int k = 0; k < 5; ++k) {
            auto* vertex = new TkvDXFVertex();
            vertex->SetPoint({x + k, y + (k % 2), 0});
            // Only the middle vertex has a bulge, so the segment from vertex 2 to vertex 3 is an
            // arc and the others stay straight.
            if (k == 2) vertex->SetBulge(0.4);
            polyline->AddEntity(vertex);
          }
          AddBenchEntity(document, polyline);
          break;
        }
        case 5: {
          auto* point = AddBenchEntity(document, new TkvDXFPoint());
          point->SetPoint({x, y, 1});
          break;
        }
        case 6: {
          auto* face = AddBenchEntity(document, new TkvDXF3dFace());
          face->SetPoint({x, y, 0});
          face->SetPoint1({x + 4, y, 1});
          face->SetPoint2({x + 4, y + 4, 2});
          face->SetPoint3({x, y + 4, 1});
          break;
        }
        default: {
          auto* ellipse = AddBenchEntity(document, new TkvDXFEllipse());
          ellipse->SetPoint({x, y, 0});
          ellipse->SetRadPt({4, 1, 0});
          ellipse->SetRatio(0.4);
          ellipse->SetStartAngle(0);
          ellipse->SetEndAngle(360);
          break;
        }
      }
    }
    result->GetExtents();
    return result;
  }();
  return *picture;
}

void BM_DWGWriteExample2000(benchmark::State& state)
{
  static TObjectPtr<TkvCADdxfImage> picture = [] {
    // The classes and the reader are registered ahead of LoadFromFile, which needs them to parse
    // the file.
    RegisterComplexEntityClasses();
    RegisterHatchClasses();
    RegisterDXFReader();
    const char* env = std::getenv("QUORVEX_SAMPLES_DIR");
    // A variable that is set but empty counts as unset, and the compiled-in folder is used.
    const std::filesystem::path file =
        std::filesystem::path(env && *env ? env : QUORVEX_SAMPLES_DIR) / "dwg-dxf" / "example_2000.dxf";
    TObjectPtr<TkvCADdxfImage> result(new TkvCADdxfImage());
    result->LoadFromFile(Utf8ToUnicode(file.string()));
    result->GetExtents();
    return result;
  }();
  int64_t bytes = 0;
  // The sizes are summed over the iterations, so the total is not multiplied by the iteration
  // count below.
  for (auto _ : state) bytes += SaveToMemory(*picture);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DWGWriteExample2000)->Unit(benchmark::kMillisecond);

void BM_DWGWrite100000MixedEntities(benchmark::State& state)
{
  // Fetched ahead of the loop, so that building the 100,000 entities is not timed.
  TkvCADImage& picture = MixedDrawing();
  int64_t bytes = 0;
  for (auto _ : state) bytes += SaveToMemory(picture);
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_DWGWrite100000MixedEntities)->Unit(benchmark::kMillisecond);

}  // namespace
