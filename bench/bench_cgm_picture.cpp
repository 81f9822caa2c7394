// The CGM picture: loading a binary metafile of a million polyline points, as one POLYLINE element and as ten
// thousand elements of a hundred points, into a drawing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "formats/CGMImage.h"
#include "platform/Streams.h"
#include "support/CGMWriter.h"

namespace {

constexpr int kPoints = 1000000;

// One picture of APolylines polylines of APoints points each, a zigzag over a 32000 x 32000 VDC extent.
std::vector<uint8_t> PolylineMetafile(int APolylines, int APoints)
{
  using cgmtest::CgmData;
  cgmtest::CgmWriter w;
  w.Element(0, 1, CgmData().String("bench"));
  w.Element(0, 3, CgmData().String("pic"));
  w.Element(2, 6, CgmData().I16(0).I16(0).I16(32000).I16(32000));
  w.Element(0, 4);
  for (int p = 0; p < APolylines; ++p) {
    CgmData points;
    for (int i = 0; i < APoints; ++i) points.I16((i * 7 + p) % 32000).I16((i % 2) * 1000 + p % 30000);
    w.Element(4, 1, points);
  }
  w.Element(0, 5);
  w.Element(0, 2);
  return w.Bytes;
}

void LoadPolylines(benchmark::State& AState, int APolylines, int APoints)
{
  const std::vector<uint8_t> bytes = PolylineMetafile(APolylines, APoints);
  for (auto _ : AState) {
    TkvCGMImage image;
    plat::TMemoryStream stream{std::vector<uint8_t>(bytes)};
    image.loadFromStream(stream);
    if (image.Error()) {
      AState.SkipWithError("the metafile did not load");
      return;
    }
    benchmark::DoNotOptimize(image.GetExtentsRect());
  }
  AState.SetItemsProcessed(int64_t(AState.iterations()) * APolylines * APoints);
  AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(bytes.size()));
}

void BM_CgmOnePolylineOfAMillionPoints(benchmark::State& AState) { LoadPolylines(AState, 1, kPoints); }
void BM_CgmTenThousandPolylinesOfAHundredPoints(benchmark::State& AState) { LoadPolylines(AState, 10000, 100); }

}  // namespace

BENCHMARK(BM_CgmOnePolylineOfAMillionPoints)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CgmTenThousandPolylinesOfAHundredPoints)->Unit(benchmark::kMillisecond)->Iterations(3);
