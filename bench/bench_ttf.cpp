// The TrueType glyph cache: making glyphs from FreeType outlines, and what texts do with cached glyphs (measuring,
// outlines as polylines, drawing onto a raster canvas). Uses whatever face fontconfig gives for "DejaVu Sans". And
// the kind of a face looked up by name among many installed faces.
#include <benchmark/benchmark.h>

#include "foundation/kvFunctionGeometry.h"
#include "platform/gfx/RasterCanvas.h"
#include "text/MVFont.h"
#include "text/TTF.h"
#include "text/kvShellAPI.h"

namespace {

const UnicodeString Sample = u"The quick brown fox jumps over the lazy dog 0123456789";

// Glyph creation: a fresh cache of the face per pass, so every character of the text is outlined and tessellated
// again.
void MakeGlyphs(benchmark::State& state, const UnicodeString& face, const UnicodeString& text)
{
  for (auto _ : state) {
    TkvTextGlyph cache;
    cache.SetFontParams(face, {});
    cache.LoadedW("", text, DEFAULT_CHARSET, {}, face);
    benchmark::DoNotOptimize(cache.HKoef());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
}

void BM_MakeGlyphs(benchmark::State& state) { MakeGlyphs(state, u"DejaVu Sans", Sample); }
BENCHMARK(BM_MakeGlyphs)->Unit(benchmark::kMillisecond);

// Glyphs a face lacks (200 Chinese characters in Liberation Sans), each made from the installed face that holds it;
// the choice of each character's face is kept by the process after the first pass (which also sorts the installed
// fonts once).
void BM_MakeGlyphsFromSubstituteFaces(benchmark::State& state)
{
  UnicodeString text;
  for (char16_t c = 0x4E00; c < 0x4E00 + 200; ++c) text += c;
  MakeGlyphs(state, u"Liberation Sans", text);
}
BENCHMARK(BM_MakeGlyphsFromSubstituteFaces)->Unit(benchmark::kMillisecond);

TkvTextGlyph& Loaded(const UnicodeString& text)
{
  static TkvTextGlyph* cache = [] {
    TkvTextGlyph* c = ContainerOfTextGlyphs().AddTextGlyphsByFont(u"DejaVu Sans", {}, DEFAULT_CHARSET);
    return c;
  }();
  cache->LoadedW("", text, DEFAULT_CHARSET, {}, u"DejaVu Sans");
  return *cache;
}

void BM_BoxOfCachedRun(benchmark::State& state)
{
  TkvTextGlyph& cache = Loaded(Sample);
  const TFMatrix m = UniformScaleMatrix(0.01);
  TFRect box;
  for (auto _ : state) {
    cache.GetBoxW("", Sample, box, nullptr, &m);
    benchmark::DoNotOptimize(box);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(Sample.size()));
}
BENCHMARK(BM_BoxOfCachedRun);

// Codes above 255 are found by a linear search of the codes cached so far.
void BM_BoxOfCachedCyrillicRun(benchmark::State& state)
{
  UnicodeString text;
  for (char16_t c = 0x410; c < 0x450; ++c) text += c;
  TkvTextGlyph& cache = Loaded(text);
  TFRect box;
  for (auto _ : state) {
    cache.GetBoxW("", text, box, nullptr, nullptr);
    benchmark::DoNotOptimize(box);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_BoxOfCachedCyrillicRun);

void BM_PolylinesOfCachedRun(benchmark::State& state)
{
  TkvTextGlyph& cache = Loaded(Sample);
  const TFMatrix m = UniformScaleMatrix(0.01);
  const TFPoint eps{1e-3, 1e-3, 1e-3};
  int64_t points = 0;
  for (auto _ : state) {
    TkvTTFPolylines list;
    cache.GetPolyPolylineW("", Sample, state.range(0) ? &eps : nullptr, list, &m, {fmUnderline});
    for (const auto& l : list) points += l->Count();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(Sample.size()));
  state.counters["points/run"] = benchmark::Counter(double(points) / double(state.iterations()));
}
BENCHMARK(BM_PolylinesOfCachedRun)->Arg(0)->Arg(1);

void BM_DrawCachedRun(benchmark::State& state)
{
  TkvTextGlyph& cache = Loaded(Sample);
  gfx::RasterCanvas canvas(1200, 100);
  canvas.setBrush(gfx::BrushDesc{gfx::clBlack, gfx::bsSolid, nullptr});
  const double k = double(state.range(0)) * cache.HKoef() / GlyphCellHeight;
  const TFMatrix m = AffineMatrix2D(k, 0, 0, -k, 10, 80);
  for (auto _ : state) cache.DrawTextExtW(canvas, {}, m, Sample, "");
  state.SetItemsProcessed(state.iterations() * int64_t(Sample.size()));
}
BENCHMARK(BM_DrawCachedRun)->Arg(12)->Arg(40);

// The kind of a face asked by name, as the layout of multi-line text asks it for every measure of a run whose face
// is an SHX name ("txt"), among N installed faces: reading the families document for the question, and through
// the index read once. A desktop has thousands of faces.
TObjectPtr<TkvNode> ManyFacesDocument(int ACount)
{
  std::vector<gfx::InstalledFace> faces(static_cast<size_t>(ACount));
  for (int i = 0; i < ACount; ++i) {
    UnicodeString family = u"Family ";
    family += IntToStr(i / 4);
    faces[i].fullName = family + u" " + IntToStr(i % 4);
    faces[i].families = {family};
    faces[i].format = "TrueType";
    faces[i].scalable = true;
  }
  return BuildFontFamiliesDocument(faces);
}

void BM_FaceKindFromDocument(benchmark::State& state)
{
  const TObjectPtr<TkvNode> document = ManyFacesDocument(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(GetFaceTrueTypeKind(*document, u"txt"));
}
BENCHMARK(BM_FaceKindFromDocument)->Arg(40)->Arg(3000)->Unit(benchmark::kMicrosecond);

void BM_FaceKindFromIndex(benchmark::State& state)
{
  const TObjectPtr<TkvNode> document = ManyFacesDocument(static_cast<int>(state.range(0)));
  const TkvFaceKinds kinds(*document);
  for (auto _ : state) benchmark::DoNotOptimize(kinds.Kind(u"txt"));
}
BENCHMARK(BM_FaceKindFromIndex)->Arg(40)->Arg(3000)->Unit(benchmark::kMicrosecond);

}  // namespace
