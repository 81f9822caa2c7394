// The XML reader and writer over a generated SVG-like document: reading (bytes per second), writing, and a document
// type whose entities are used throughout.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/kvXMLParser.h"

namespace {

// Generates one XML text in memory and times parsing it, or parses it once and times only saving
// the resulting tree. Both benchmarks build the text before the loop, so string building is not
// measured.
std::string Document(int elements, bool withEntities)
{
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (withEntities) s += "<!DOCTYPE svg [<!ENTITY st \"stroke:#000;stroke-width:0.35\"><!ENTITY ns \"http://www.w3.org/2000/svg\">]>\n";
  s += withEntities ? "<svg xmlns=\"&ns;\" width=\"210mm\" height=\"297mm\">\n" : "<svg width=\"210mm\" height=\"297mm\">\n";
  for (int i = 0; i < elements; ++i) {
    // With entities, every group refers to st, so 10000 elements give 10000 expansions besides the
    // single ns in the root.
    s += "  <g id=\"g" + std::to_string(i) + "\" style=\"" + (withEntities ? "&st;" : "fill:none") + "\">\n";
    s += "    <path d=\"M " + std::to_string(i) + ",10 L 20.5,30.25 C 1,2 3,4 5,6 Z\"/>\n";
    s += "    <text x=\"10\" y=\"20\">Label &amp; " + std::to_string(i) + "</text>\n";
    s += "  </g>\n";
  }
  s += "</svg>\n";
  return s;
}

void BM_Read(benchmark::State& state)
{
  const std::string text = Document(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    // A new stream starts at the first byte; a reused one would already be read to its end.
    plat::TReadOnlyMemoryStream stream(text.data(), static_cast<int64_t>(text.size()));
    TkvParser parser;
    benchmark::DoNotOptimize(parser.LoadFromStream(stream));
  }
  // Bytes are those of the source text, before entities are expanded.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Read)->Args({1000, 0})->Args({10000, 0})->Args({10000, 1});

void BM_Write(benchmark::State& state)
{
  const std::string text = Document(static_cast<int>(state.range(0)), false);
  plat::TReadOnlyMemoryStream stream(text.data(), static_cast<int64_t>(text.size()));
  TkvParser parser;
  parser.LoadFromStream(stream);
  int64_t written = 0;
  for (auto _ : state) {
    plat::TMemoryStream out;
    parser.SaveToStream(out);
    // Assigned, not summed: the size of one save is multiplied by the iterations below.
    written = out.Size();
  }
  state.SetBytesProcessed(state.iterations() * written);
}
BENCHMARK(BM_Write)->Arg(10000);

}  // namespace
