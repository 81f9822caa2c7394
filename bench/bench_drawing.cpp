// The drawing routines: the 180 x 85 DWG preview (drawn and reduced to 8 bits) and a full render at 1920 x 1080 of
// the three largest DXF samples read through the registered DXF picture, and of a drawing built in code of 20000
// entities of the common kinds (lines, circles, arcs, polylines, solid and cross hatches, texts) drawn by the
// library's own per-kind routines, and of the flat entities a plot file becomes (one flat polyline of 200000 points
// in 10000 runs of small steps, one flat hatch of 10000 squares). Items are drawings drawn.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "document/DXFConv.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvPolylines.h"
#include "dxf/DXF.h"
#include "entities/DXFConvBoundary.h"
#include "entities/DXFConvComplexEntities.h"
#include "entities/DXFConvFlat.h"
#include "entities/DXFConvHatch.h"
#include "foundation/kvFunctionText.h"
#include "picture/CADImage.h"
#include "picture/PictureModule.h"
#include "picture/PreviewBitmap.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RasterCanvas.h"
#include "text/DXFConvText.h"

namespace {

// A picture with no file behind it: BuiltDrawing and FlatDrawing add their entities straight to
// its converter, so no reader takes part in what is timed.
class TBenchDrawPicture : public TkvImageWithHandles {
public:
  TBenchDrawPicture() = default;
};

// Runs before a picture is made or a reader looked up. Several benchmarks call it in one process,
// so the registrations have to bear being repeated.
void BenchInit()
{
  RegisterComplexEntityClasses();
  InitializePictureModule();
  RegisterDXFReader();
}

// The three largest DXF files of the samples.
std::vector<std::filesystem::path> LargestSamples()
{
  std::vector<std::filesystem::path> files;
  const std::filesystem::path root = QUORVEX_SAMPLES_DIR;
  // The directory iterator would throw on a missing root; an empty list lets the benchmarks report
  // a skip instead.
  if (!std::filesystem::exists(root)) return files;
  // The comparison is case sensitive, so a file ending in ".DXF" is not picked up.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().extension() == ".dxf") files.push_back(entry.path());
  std::sort(files.begin(), files.end(), [](const auto& A, const auto& B) {
    return std::filesystem::file_size(A) > std::filesystem::file_size(B);
  });
  if (files.size() > 3) files.resize(3);
  return files;
}

// The result may hold fewer than three pictures, or none: a sample that throws a standard
// exception while loading is left out. Callers therefore check for an empty list and count their
// items by its size.
std::vector<TObjectPtr<TkvCADImage>> LoadLargest()
{
  BenchInit();
  std::vector<TObjectPtr<TkvCADImage>> pictures;
  for (const auto& file : LargestSamples()) {
    TObjectPtr<TkvCADImage> picture = CreateCADImage(FindCADFileClass(u".dxf"));
    try {
      picture->LoadFromFile(Utf8ToUnicode(file.string()));
    } catch (const std::exception&) {
      continue;
    }
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

// Adds an entity to model space and then runs the document's load step on it. A negative index
// means the section refused the entity: AEntity still owns it and frees it on return, and the
// caller gets null. Ownership is released only after the section has accepted, so there is one
// owner on either path.
template <class T>
T* BenchAdd(TkvDXFConverter* ADoc, TObjectPtr<T> AEntity)
{
  T* raw = AEntity.get();
  if (ADoc->GetSection(csEntities)->AddEntity(raw) < 0) return nullptr;
  AEntity.release();
  ADoc->Loads(raw);
  return raw;
}

// Adds one closed path of four lines to the polygon. Each edge ends where the next begins, and the
// modulo brings the last one back to corner 0.
void BenchSquare(TkvCADCurvePolygon& APolygon, double AX, double AY, double ASide)
{
  Tkv2DBoundaryList* path = APolygon.AddBoundaryList(1);
  const TF2DPoint corners[4] = {{AX, AY}, {AX + ASide, AY}, {AX + ASide, AY + ASide}, {AX, AY + ASide}};
  for (int i = 0; i < 4; ++i) {
    auto* edge = new Tkv2DLine();
    edge->SetStartPoint(corners[i]);
    edge->SetEndPoint(corners[(i + 1) % 4]);
    path->Add(edge);
  }
}

// 20000 entities on a 100 x 100 grid of cells of 10 units.
TObjectPtr<TkvCADImage> BuiltDrawing()
{
  BenchInit();
  RegisterTextClasses();
  TObjectPtr<TkvCADImage> picture(new TBenchDrawPicture());
  TkvDXFConverter* doc = picture->GetConverter();
  doc->LayerByName(u"0");
  doc->GetSection(csEntities);
  // Each pass adds 10 entities (two lines, a circle, an arc, a polyline, two hatches, three
  // texts), so 2000 passes give the 20000.
  for (int i = 0; i < 2000; ++i) {
    // A pass fills a strip 10 units wide and 50 high, five grid cells stacked. The integer
    // division picks the row: i = 250 gives x = 500 and y = 100, and the last strip starts at 990,
    // 950.
    const double x = (i % 100) * 10, y = (i / 100) * 10 * 5;
    for (int k = 0; k < 2; ++k) {
      TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
      line->SetPoint({x, y + k * 3, 0});
      // The two lines cross: the first rises from y to y + 8, the second from y + 3 to y + 5, and
      // they meet at x + 4, y + 4.
      line->SetPoint1({x + 8, y + 8 - k * 3, 0});
      BenchAdd(doc, std::move(line));
    }
    TObjectPtr<TkvDXFCircle> circle(new TkvDXFCircle());
    circle->SetPoint({x + 5, y + 15, 0});
    circle->SetRadius(4);
    BenchAdd(doc, std::move(circle));
    TObjectPtr<TkvDXFArc> arc(new TkvDXFArc());
    arc->SetPoint({x + 5, y + 25, 0});
    arc->SetRadius(4);
    arc->SetStartAngle(30);
    arc->SetEndAngle(250);
    BenchAdd(doc, std::move(arc));
    TObjectPtr<TkvDXFLWPolyline> poly(new TkvDXFLWPolyline());
    for (const TFPoint& p : {TFPoint{x, y + 30, 0}, TFPoint{x + 8, y + 31, 0}, TFPoint{x + 4, y + 38, 0}}) {
      TObjectPtr<TkvDXFVertex> v(new TkvDXFVertex());
      v->SetPoint(p);
      // The vertex is let go only once the polyline has accepted it; a refused one is freed by its
      // own pointer.
      if (poly->AddEntity(v.get()) >= 0) v.release();
    }
    poly->SetClosed(true);
    BenchAdd(doc, std::move(poly));
    for (int k = 0; k < 2; ++k) {
      TObjectPtr<TkvCADHatch> hatch(new TkvCADHatch());
      BenchSquare(*hatch, x + k * 5, y + 40, 4);
      // The left square is filled solid, the one 5 units to its right with the cross pattern.
      hatch->SetFillStyle(k == 0 ? fsSolid : fsCross);
      BenchAdd(doc, std::move(hatch));
    }
    for (int k = 0; k < 3; ++k) {
      TObjectPtr<TkvDXFText> text(new TkvDXFText());
      text->SetPoint({x, y + 46 + k, 0});
      text->SetHeight(0.8);
      text->SetText(u"Quorvex");
      BenchAdd(doc, std::move(text));
    }
  }
  // Asked for here so that whatever work the first request causes stays outside the timed loops.
  picture->GetExtents();
  return picture;
}

void BM_PreviewOfLargestSamples(benchmark::State& AState)
{
  auto pictures = LoadLargest();
  if (pictures.empty()) {
    // The return must follow, since SkipWithError does not leave the function by itself.
    AState.SkipWithError("no samples");
    return;
  }
  for (auto& p : pictures) p->SetStretch(true);
  for (auto _ : AState)
    for (auto& p : pictures) benchmark::DoNotOptimize(DrawPreviewDib(*p));
  AState.SetItemsProcessed(AState.iterations() * int64_t(pictures.size()));
}
BENCHMARK(BM_PreviewOfLargestSamples)->Unit(benchmark::kMillisecond);

void BM_FullRenderOfLargestSamples(benchmark::State& AState)
{
  auto pictures = LoadLargest();
  if (pictures.empty()) {
    AState.SkipWithError("no samples");
    return;
  }
  // One bitmap serves every pass, which keeps its allocation out of the measured time.
  gfx::Bitmap bitmap(1920, 1080, gfx::pf24bit);
  for (auto _ : AState)
    for (auto& p : pictures) p->Draw(bitmap.canvas(), {0, 0, 1920, 1080});
  AState.SetItemsProcessed(AState.iterations() * int64_t(pictures.size()));
}
BENCHMARK(BM_FullRenderOfLargestSamples)->Unit(benchmark::kMillisecond);

void BM_PreviewOfBuiltDrawing(benchmark::State& AState)
{
  auto picture = BuiltDrawing();
  picture->SetStretch(true);
  for (auto _ : AState) benchmark::DoNotOptimize(DrawPreviewDib(*picture));
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_PreviewOfBuiltDrawing)->Unit(benchmark::kMillisecond);

void BM_FullRenderOfBuiltDrawing(benchmark::State& AState)
{
  auto picture = BuiltDrawing();
  gfx::Bitmap bitmap(1920, 1080, gfx::pf24bit);
  for (auto _ : AState) picture->Draw(bitmap.canvas(), {0, 0, 1920, 1080});
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_FullRenderOfBuiltDrawing)->Unit(benchmark::kMillisecond);

// A plot file's geometry: 10000 pen strokes of 20 small steps, and 10000 filled squares, on a 1000 x 1000 sheet,
// collected as a reader collects them (a flat polyline takes 800 strokes, a flat hatch 1000 squares).
TObjectPtr<TkvCADImage> FlatDrawing()
{
  BenchInit();
  TObjectPtr<TkvCADImage> picture(new TBenchDrawPicture());
  TkvDXFConverter* doc = picture->GetConverter();
  doc->LayerByName(u"0");
  doc->GetSection(csEntities);
  TObjectPtr<TkvFlatPoly> poly;
  TObjectPtr<TkvFlatHatch> hatch;
  std::vector<TFPoint> stroke(20);
  for (int i = 0; i < 10000; ++i) {
    // Starts a new polyline at strokes 0, 800, 1600 and so on, handing over the full one first. At
    // i = 0 there is none to hand over. The 10000 strokes make 13 polylines, the last holding 400.
    if (i % 800 == 0) {
      if (poly) BenchAdd(doc, std::move(poly));
      poly = TObjectPtr<TkvFlatPoly>(new TkvFlatPoly());
    }
    // The same scheme for the squares gives 10 hatches of 1000 each.
    if (i % 1000 == 0) {
      if (hatch) BenchAdd(doc, std::move(hatch));
      hatch = TObjectPtr<TkvFlatHatch>(new TkvFlatHatch());
    }
    const double x = (i % 100) * 10, y = (i / 100) * 10;
    // A zigzag 7.6 units long and 0.3 high, which stays inside its 10-unit cell. All 20 points of
    // the shared buffer are rewritten for every stroke.
    for (int k = 0; k < 20; ++k) stroke[size_t(k)] = {x + k * 0.4, y + (k % 2) * 0.3, 0};
    poly->AddSegment(stroke, false);
    TObjectPtr<TkvCADCurvePolygon> square(new TkvCADCurvePolygon());
    BenchSquare(*square, x, y + 5, 4);
    // The square never enters a section, so BenchAdd does not run the load step for it; it is done
    // here before the hatch receives it.
    doc->Loads(square.get());
    // Unlike in BenchAdd nothing is released: the square stays with its own pointer, which lets go
    // of it at the end of the pass.
    hatch->Add(square.get());
  }
  // The loop hands over a collector only when the next one starts, so the last polyline (strokes
  // 9600 to 9999) and the last hatch are still waiting here.
  BenchAdd(doc, std::move(poly));
  BenchAdd(doc, std::move(hatch));
  picture->GetExtents();
  return picture;
}

void BM_FullRenderOfFlatEntities(benchmark::State& AState)
{
  auto picture = FlatDrawing();
  gfx::Bitmap bitmap(1920, 1080, gfx::pf24bit);
  for (auto _ : AState) picture->Draw(bitmap.canvas(), {0, 0, 1920, 1080});
  AState.SetItemsProcessed(AState.iterations());
}
BENCHMARK(BM_FullRenderOfFlatEntities)->Unit(benchmark::kMillisecond);

}  // namespace
