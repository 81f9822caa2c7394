// Reading SVG: a generated file of 100,000 shapes (rectangles, circles, ellipses, lines, polylines and polygons in
// groups, with a style sheet, classes and transforms) loaded through the SVG picture.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "formats/SVGReader.h"
#include "platform/Streams.h"

namespace {

// Shapes come in groups of 100. Shape 0 opens the first group, shape 100 closes it and opens the
// next, and the last line closes the group still open, so AShapes must be at least 1.
std::string BenchSvgText(int AShapes)
{
  {
    std::string s = "<svg width=\"2000\" height=\"2000\"><style>.a{stroke:red} rect.b{fill:#0f0}</style>\n";
    const int shapes = AShapes;
    for (int i = 0; i < shapes; ++i) {
      // Wrapping the second literal in std::string makes the joining work, since two char pointers
      // cannot be added. Shape 250 sits in the group moved by 200 and has x 250 itself, so it
      // lands at 450.
      if (i % 100 == 0) s += (i ? "</g>" : "") + std::string("<g transform=\"translate(") + std::to_string(i % 1000) +
                             ",0)\" stroke-width=\"0.5\">\n";
      const std::string x = std::to_string(i % 1000), y = std::to_string(i / 100);
      switch (i % 6) {
        case 0: s += "<rect class=\"a b\" x=\"" + x + "\" y=\"" + y + "\" width=\"5\" height=\"3\" rx=\"1\"/>"; break;
        case 1: s += "<circle class=\"a\" cx=\"" + x + "\" cy=\"" + y + "\" r=\"2\"/>"; break;
        case 2: s += "<ellipse cx=\"" + x + "\" cy=\"" + y + "\" rx=\"3\" ry=\"1\" fill=\"blue\"/>"; break;
        case 3: s += "<line x1=\"" + x + "\" y1=\"" + y + "\" x2=\"0\" y2=\"0\" stroke=\"#123456\"/>"; break;
        case 4: s += "<polyline points=\"" + x + "," + y + " 1,2 3,4 5,6\" stroke=\"black\" fill=\"none\"/>"; break;
        default: s += "<polygon points=\"" + x + "," + y + " 10,2 3,14\" style=\"fill:red;opacity:0.5\"/>"; break;
      }
      s += '\n';
    }
    s += "</g></svg>\n";
    return s;
  }
}

void BM_SvgReadShapes(benchmark::State& AState)
{
  // The text is made before the loop, so its making is not timed.
  const std::string text = BenchSvgText(static_cast<int>(AState.range(0)));
  for (auto _ : AState) {
    TkvSVGImage image;
    // The copy of the text into the stream and the building of the image lie inside the loop and
    // count in the time.
    plat::TMemoryStream stream{std::vector<uint8_t>(text.begin(), text.end())};
    image.loadFromStream(stream);
    benchmark::DoNotOptimize(image.GetConverter());
  }
  // A pass counts as the whole text, whose characters are one byte long.
  AState.SetBytesProcessed(static_cast<int64_t>(AState.iterations()) * static_cast<int64_t>(text.size()));
  AState.counters["shapes"] = static_cast<double>(AState.range(0));
}
// 10,000 beside 100,000 shows how the time grows with the count.
BENCHMARK(BM_SvgReadShapes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
