// SVG path data: a "d" text of a million commands (moves, lines, horizontal and vertical lines, cubic and quadratic
// Beziers with their smooth forms, elliptic arcs, closes; absolute and relative) read into records, and the records
// tessellated into light-weight polylines.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "document/DXFConvDocument.h"
#include "formats/SVGPath.h"
#include "formats/SVGReader.h"

namespace {

// Runs through the twelve pieces in turn, filling the number marks from the index: command 13
// takes the second piece with x 13 and y 13 / 7 = 1, which gives "L13,1". The cycle has to begin
// with "M", as path data must open with a move.
std::string BenchSvgPathText(int ACommands)
{
  static const char* const pieces[] = {"M{x} {y}", "L{x},{y}", "l4 -3", "H{x}", "v7", "C{x} 1 5 {y} 9 9",
                                       "s4 4 8 0", "Q{x} {y} 3 3", "t6 2", "A20 10 30 0 1 {x} {y}", "a5 5 0 1 0 4 4",
                                       "z"};
  std::string s;
  // The 14 bytes per command are only an estimate; the string still grows if the text turns out
  // longer.
  s.reserve(static_cast<size_t>(ACommands) * 14);
  for (int i = 0; i < ACommands; ++i) {
    std::string piece = pieces[i % 12];
    const std::string x = std::to_string(i % 997), y = std::to_string((i / 7) % 991);
    // The loop ends because the digits put in never form a new mark; 3 is the length of a mark.
    for (size_t at; (at = piece.find("{x}")) != std::string::npos;) piece.replace(at, 3, x);
    for (size_t at; (at = piece.find("{y}")) != std::string::npos;) piece.replace(at, 3, y);
    s += piece;
    s += ' ';
  }
  return s;
}

// Widens each char to one UTF-16 unit, which is correct only because the path text is plain ASCII.
std::u16string BenchSvgPathWide(int ACommands)
{
  const std::string text = BenchSvgPathText(ACommands);
  return std::u16string(text.begin(), text.end());
}

// The record count is that of the last pass; the text is the same in all passes.
void BM_SvgPathParse(benchmark::State& AState)
{
  const std::u16string d = BenchSvgPathWide(static_cast<int>(AState.range(0)));
  size_t records = 0;
  for (auto _ : AState) {
    const TsvgPathData data = SvgReadPathData(d);
    records = data.size();
    benchmark::DoNotOptimize(data.data());
  }
  AState.counters["records"] = static_cast<double>(records);
  // Items are the commands asked for, not the records made, so the rate stays comparable if the
  // reader splits a command into several records.
  AState.SetItemsProcessed(static_cast<int64_t>(AState.iterations()) * AState.range(0));
}
BENCHMARK(BM_SvgPathParse)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One image lends its converter to all passes, while the records, the loader and the polylines are
// new in each. Freeing them therefore counts in the time too.
void BM_SvgPathParseAndTessellate(benchmark::State& AState)
{
  const std::u16string d = BenchSvgPathWide(static_cast<int>(AState.range(0)));
  TkvSVGImage image;
  size_t polylines = 0;
  for (auto _ : AState) {
    const TsvgPathData data = SvgReadPathData(d);
    std::vector<TObjectPtr<TkvDXFEntity>> out;
    TkvPathLoader loader;
    loader.LoadEntities(image.GetConverter(), data, out);
    polylines = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  AState.counters["polylines"] = static_cast<double>(polylines);
  AState.SetItemsProcessed(static_cast<int64_t>(AState.iterations()) * AState.range(0));
}
BENCHMARK(BM_SvgPathParseAndTessellate)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
