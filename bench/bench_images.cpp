// Raster images and fills: the reduced bitmaps the renderer's raster cache draws of large pictures, and the tiled
// bitmap of a pattern fill (with a tile drawn once by a stand-in of the picture layer).
#include <benchmark/benchmark.h>

#include "document/DXFConv.h"
#include "entities/DXFConvComplexEntities.h"
#include "entities/DXFConvFills.h"
#include "entities/DXFConvImages.h"
#include "foundation/kvFunctionGeometry.h"

namespace {

TkvBitmap BenchNoiseBitmap(int w, int h, TPixelFormat format)
{
  TkvBitmap b;
  b.SetPixelFormat(format);
  b.setSize(w, h);
  uint8_t* data = b.RowData();
  uint32_t x = 12345;
  for (std::size_t i = 0; i < b.ImageData().DataSize(); ++i) {
    x = x * 1103515245u + 12345u;
    data[i] = static_cast<uint8_t>(x >> 16);
  }
  if (format == pf1bit) b.SetColors(std::vector<gfx::TColor>{gfx::clBlack, gfx::clWhite});
  return b;
}

// A 1-bit scan of 12000 x 8000 reduced by a quarter (3000 x 2000) and by an eighth (1500 x 1000).
void BM_DrawBitmap1Bit(benchmark::State& state)
{
  const TkvBitmap scan = BenchNoiseBitmap(12000, 8000, pf1bit);
  TObjectPtr<TkvDXFImageEnt> image(new TkvDXFImageEnt());
  image->SetImage(&scan);
  for (auto _ : state) {
    image->UpdateDrawBitmap(static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(image->GetDrawBitmap());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{12000} * 8000);
}
BENCHMARK(BM_DrawBitmap1Bit)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// A 24-bit photograph of 6000 x 4000 (72 MB) reduced to 4096 x 2730.
void BM_DrawBitmap24Bit(benchmark::State& state)
{
  const TkvBitmap photo = BenchNoiseBitmap(6000, 4000, pf24bit);
  TObjectPtr<TkvDXFImageEnt> image(new TkvDXFImageEnt());
  image->SetImage(&photo);
  for (auto _ : state) {
    image->UpdateDrawBitmap(4);
    benchmark::DoNotOptimize(image->GetDrawBitmap());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{6000} * 4000);
}
BENCHMARK(BM_DrawBitmap24Bit)->Unit(benchmark::kMillisecond);

// The pattern bitmap of a fill 4000 pixels square with tiles of 7 x 7 pixels: the tiling alone (the cached bitmap is
// dropped before each run by a size that changes).
void BM_FillPatternBitmap(benchmark::State& state)
{
  RegisterComplexEntityClasses();
  TkvFillRenderHooks hooks;
  hooks.RenderPatternTile = [](const TkvCADStylePattern&, int W, int H, TClass) {
    auto tile = std::make_unique<gfx::Bitmap>(W, H);
    tile->setPixel(0, 0, gfx::clBlack);
    return tile;
  };
  SetFillRenderHooks(hooks);
  auto doc = TkvDXFConverter::CreateEx();
  TkvCADStylePattern pattern;
  pattern.SetSize({7, 7, 0});
  TObjectPtr<TkvCADFill> fill(new TkvCADFill());
  Tkv2DBoundaryList* path = fill->AddBoundaryList(1);
  auto* polyline = new Tkv2DPolyline();
  for (const TF2DPoint& p : {TF2DPoint{0, 0}, {4000, 0}, {4000, 4000}, {0, 4000}}) polyline->AddVertex(p);
  polyline->SetClosed(true);
  path->Add(polyline);
  fill->SetStyleFill(&pattern);
  fill->Loaded(doc.get());
  int step = 0;
  for (auto _ : state) {
    const double scale = (step++ % 2) ? 1.0 : 0.999;
    benchmark::DoNotOptimize(fill->CreateBMPFill(ScaleMatrix(scale, scale, 1), nullptr));
  }
  state.SetItemsProcessed(state.iterations() * int64_t{4000} * 4000);
  fill->SetStyleFill(nullptr);
  SetFillRenderHooks({});
}
BENCHMARK(BM_FillPatternBitmap)->Unit(benchmark::kMillisecond);

}  // namespace
