// SHX text: stroking long runs of one glyph through the font list, and building glyphs of a font whose shapes call
// each other many times (each level calls the one below ten times). Fonts are written to a temporary folder by the
// test writers of SHX files.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "support/SHXWriter.h"
#include "text/SHX.h"

namespace {

namespace fs = std::filesystem;

constexpr int FanOutLevels = 6;
constexpr int FanOutCalls = 10;
constexpr uint16_t BigFontFirst = 0x8130;

// The fonts of the benchmarks, written once per process: "fanout.shx" (a text font whose shapes '0' to '6' are the
// levels) and "fanoutx.shx" (an extended big font whose characters 0x8130 to 0x8136 are the levels, built from
// sub-characters).
struct BenchFonts {
  fs::path Dir;
  BenchFonts()
  {
    Dir = fs::temp_directory_path() / ("quorvex-bench-shx-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    std::vector<qtest::SHXShape> text{qtest::SHXFontInfo("fan-out", 8, 2)};
    for (auto& s : qtest::SHXFanOutShapes('0', FanOutLevels, FanOutCalls, qtest::SHXCallForm::OneByte))
      text.push_back(std::move(s));
    qtest::WriteSHX(Dir / "fanout.shx", qtest::BuildSHXShapes(text));
    std::vector<qtest::SHXShape> big{qtest::SHXExtendedBigFontInfo("fan-out", 8, 8)};
    for (auto& s : qtest::SHXFanOutShapes(BigFontFirst, FanOutLevels, FanOutCalls, qtest::SHXCallForm::SubCharacter))
      big.push_back(std::move(s));
    qtest::WriteSHX(Dir / "fanoutx.shx", qtest::BuildSHXBigFont({{0x81, 0x81}}, big));
  }
  ~BenchFonts()
  {
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
  UnicodeString Path(const char* name) const { return Utf8ToUnicode((Dir / name).string()); }
};

const BenchFonts& Fonts()
{
  static const BenchFonts fonts;
  return fonts;
}

// A run of N copies of one glyph of the given level (level 1 draws 10 vectors, level 2 a hundred) stroked through
// the font list, as text entities do.
void StrokeRun(benchmark::State& state, int64_t ACount, int ALevel)
{
  const AnsiString text(static_cast<size_t>(ACount), static_cast<char>('0' + ALevel));
  TkvSHXFontList list(Utf8ToUnicode(Fonts().Dir.string()), u"fanout.shx");
  size_t vertices = 0;
  for (auto _ : state) {
    TkvSHXVertexList poly;
    TkvFontParams params;
    list.GetTextPolylinesByFontName(u"fanout.shx", text, UnicodeString(), {}, poly, false, false, 0, params);
    vertices = poly.size();
    benchmark::DoNotOptimize(poly.data());
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  state.SetItemsProcessed(state.iterations() * ACount);
}

// Range 0: the number of characters of a glyph of 21 vertices.
void BM_SHXTextOfOneGlyph(benchmark::State& state)
{
  StrokeRun(state, state.range(0), 1);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SHXTextOfOneGlyph)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// 4,000 characters of a glyph of 211 vertices: 844,000 vertices, within the budget of a run.
void BM_SHXTextOfALargerGlyph(benchmark::State& state) { StrokeRun(state, 4000, 2); }
BENCHMARK(BM_SHXTextOfALargerGlyph)->Unit(benchmark::kMillisecond);

// 4,000 characters of the level-6 glyph, which exceeds the budget of a character: each is drawn as "?" or, the font
// having none, skipped.
void BM_SHXTextOfAGlyphBeyondTheBudget(benchmark::State& state) { StrokeRun(state, 4000, 6); }
BENCHMARK(BM_SHXTextOfAGlyphBeyondTheBudget)->Unit(benchmark::kMillisecond);

// One glyph of a fan-out level (range 0) built in a fresh font, so that every pass builds the shapes anew; range 1
// chooses the text font (0) or the extended big font (1), where sub-characters are placed by their origin.
void BM_SHXFanOutGlyph(benchmark::State& state)
{
  const int level = static_cast<int>(state.range(0));
  const bool big = state.range(1) != 0;
  const UnicodeString path = Fonts().Path(big ? "fanoutx.shx" : "fanout.shx");
  const uint32_t code = (big ? BigFontFirst : uint32_t('0')) + static_cast<uint32_t>(level);
  size_t vertices = 0;
  bool drawn = false;
  for (auto _ : state) {
    TkvSHXFont font(path);
    font.Load();
    TkvSHXVertexList poly;
    double x = 0, y = 0;
    drawn = font.GetSymbol(code, false, y, x, poly, false, false, false, 0, 0);
    vertices = poly.size();
    benchmark::DoNotOptimize(poly.data());
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  state.counters["drawn"] = drawn ? 1 : 0;
}
BENCHMARK(BM_SHXFanOutGlyph)
    ->ArgsProduct({{1, 2, 3, 4, 5, 6}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
