// The renderer's frame: a long dashed polyline laid out in pixels (pattern scaling, dash segments, joining of
// touching dashes, the pixel poly-polyline) and drawn onto a raster canvas; and a draw of 100000 tiny entities at the
// 180 x 85 pixels of a DWG preview, where almost every entity takes the one-pixel shortcut. The picture's DrawEntity
// draws lines and polylines through the primitive layer (the per-kind routines are not part of this measure). Items
// are entities drawn; for the polyline, vertices.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>

#include "document/DXFConv.h"
#include "document/kvLines.h"
#include "picture/CADImage.h"
#include "platform/gfx/RasterCanvas.h"

namespace {

class TBenchPicture : public TkvImageWithHandles {
public:
  KV_DECLARE_CLASS()
  TBenchPicture() = default;

  int DrawEntity(TkvDXFEntity* AEntity) override
  {
    if (AEntity->IsInsert()) return 1;
    TFPointList own;
    const TFPointList* points = &own;
    bool closed = false;
    if (auto* curve = EntityAs<TkvCADBasePolyline>(AEntity)) {
      points = &curve->PolyPoints();
      closed = curve->GetClosed();
    } else if (auto* line = EntityAs<TkvDXFLine>(AEntity)) {
      own.Add(line->GetPoint());
      own.Add(line->GetPoint1());
    } else {
      return 0;
    }
    TkvLines* lines = GetEntityLines();
    const double scale = lines->GetScale();
    if (PrepareLineType(AEntity)) {
      FSegments.Clear(false);
      GetDashSegments(AEntity, *lines, FSegments, CurDraw().Matrix);
      OutLineTypedPolyline(AEntity, FSegments, closed);
    } else {
      OutSolidPolyline(AEntity, *points, closed);
    }
    if (!lines->IsSolid()) lines->SetScale(scale);
    return 0;
  }

private:
  TFPointList FSegments;
};

KV_IMPLEMENT_CLASS(TBenchPicture, TkvImageWithHandles)

template <class T>
void AddToModel(TkvDXFConverter* ADocument, TObjectPtr<T> AEntity)
{
  if (ADocument->GetSection(csEntities)->AddEntity(AEntity.get()) < 0) return;
  ADocument->Loads(AEntity.release());
}

// A picture of one open polyline of n vertices zigzagging across 1000 x 1000 units, dashed.
TObjectPtr<TBenchPicture> DashedPolylinePicture(int n)
{
  TObjectPtr<TBenchPicture> picture(new TBenchPicture());
  TkvDXFConverter* document = picture->GetConverter();
  const std::array<double, 4> parts{1.2, -0.3, 0, -0.3};
  TkvDXFLineType* lineType = document->AddLineType(u"BENCH DASH DOT", false, parts);
  TObjectPtr<TkvDXFLWPolyline> polyline(new TkvDXFLWPolyline());
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> coordinate(0, 1000);
  for (int i = 0; i < n; ++i) AddPolylineVertex(*polyline, {coordinate(rng), coordinate(rng), 0}, 0);
  polyline->SetLineType(lineType);
  polyline->SetLayer(document->LayerByName(u"0"));
  AddToModel(document, std::move(polyline));
  picture->GetExtents();
  return picture;
}

// A picture of n lines a hundredth of a unit long, scattered over 1000 x 1000 units.
TObjectPtr<TBenchPicture> TinyEntitiesPicture(int n)
{
  TObjectPtr<TBenchPicture> picture(new TBenchPicture());
  TkvDXFConverter* document = picture->GetConverter();
  TkvDXFLayer* layer = document->LayerByName(u"0");
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> coordinate(0, 1000);
  std::uniform_int_distribution<int> index(1, 7);
  for (int i = 0; i < n; ++i) {
    TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
    const double x = coordinate(rng), y = coordinate(rng);
    line->SetPoint({x, y, 0});
    line->SetPoint1({x + 0.01, y + 0.01, 0});
    line->SetLayer(layer);
    line->SetColorCAD({acIndexColor, static_cast<uint32_t>(index(rng)), {}});
    AddToModel(document, std::move(line));
  }
  picture->GetExtents();
  return picture;
}

}  // namespace

static void BM_RenderDashedPolyline(benchmark::State& state)
{
  const int n = static_cast<int>(state.range(0));
  auto picture = DashedPolylinePicture(n);
  gfx::RasterCanvas canvas(2000, 2000);
  for (auto _ : state) picture->Draw(canvas, {0, 0, 2000, 2000});
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RenderDashedPolyline)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

static void BM_RenderTinyEntitiesPreview(benchmark::State& state)
{
  const int n = static_cast<int>(state.range(0));
  auto picture = TinyEntitiesPicture(n);
  gfx::RasterCanvas canvas(180, 85);
  for (auto _ : state) picture->Draw(canvas, {0, 0, 180, 85});
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RenderTinyEntitiesPreview)->Arg(100000)->Unit(benchmark::kMillisecond);
