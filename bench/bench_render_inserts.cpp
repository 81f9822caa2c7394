// Drawings whose inserts stand for far more than they hold, drawn as the DWG writer draws its preview (180 x 85,
// DrawPreviewDib) and as the window draws them (1024 x 768): a 3.8 KB file of 9 levels of 10 inserts of the level
// below (10^9 lines), and one multiple insert of 32,767 x 32,767 cells of one line. The renderer's budget of inserts
// expanded per drawing bounds both. Items are draws.
#include <benchmark/benchmark.h>

#include <string>

#include "dxf/DXF.h"
#include "entities/DXFConvComplexEntities.h"
#include "picture/CADImage.h"
#include "picture/PictureModule.h"
#include "picture/PreviewBitmap.h"
#include "platform/Streams.h"
#include "platform/gfx/RasterCanvas.h"

namespace {

std::string Groups(std::initializer_list<std::pair<int, std::string>> AGroups)
{
  std::string out;
  for (const auto& [code, value] : AGroups) out += std::to_string(code) + "\n" + value + "\n";
  return out;
}

// Block B1 holds a line; block Bk holds ten inserts of B(k-1); model space holds ten inserts of B9.
std::string FanOutDXF(int ALevels, int AFanOut)
{
  std::string out = Groups({{0, "SECTION"}, {2, "BLOCKS"}});
  for (int level = 1; level <= ALevels; ++level) {
    out += Groups({{0, "BLOCK"}, {8, "0"}, {2, "B" + std::to_string(level)}, {70, "0"}, {10, "0"}, {20, "0"}});
    if (level == 1)
      out += Groups({{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}});
    else
      for (int k = 0; k < AFanOut; ++k)
        out += Groups({{0, "INSERT"}, {8, "0"}, {2, "B" + std::to_string(level - 1)}, {10, std::to_string(k * 0.1)},
                       {20, "0"}});
    out += Groups({{0, "ENDBLK"}, {8, "0"}});
  }
  out += Groups({{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}});
  for (int k = 0; k < AFanOut; ++k)
    out += Groups({{0, "INSERT"}, {8, "0"}, {2, "B" + std::to_string(ALevels)}, {10, std::to_string(k)}, {20, "0"}});
  return out + Groups({{0, "ENDSEC"}, {0, "EOF"}});
}

std::string MInsertDXF(int ACount)
{
  return Groups({{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {8, "0"}, {2, "CELL"}, {70, "0"}, {10, "0"}, {20, "0"},
                 {0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}, {0, "ENDBLK"}, {8, "0"},
                 {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}, {0, "INSERT"}, {8, "0"}, {2, "CELL"}, {10, "0"},
                 {20, "0"}, {70, std::to_string(ACount)}, {71, std::to_string(ACount)}, {44, "2"}, {45, "2"},
                 {0, "ENDSEC"}, {0, "EOF"}});
}

TObjectPtr<TkvCADdxfImage> Load(const std::string& AText)
{
  RegisterComplexEntityClasses();
  InitializePictureModule();
  RegisterDXFReader();
  TObjectPtr<TkvCADdxfImage> picture(new TkvCADdxfImage());
  plat::TMemoryStream stream(std::vector<uint8_t>(AText.begin(), AText.end()));
  picture->loadFromStream(stream);
  return picture;
}

std::string Drawing(int AKind) { return AKind == 0 ? FanOutDXF(9, 10) : MInsertDXF(32767); }

}  // namespace

// Argument 0: the 9 x 10 fan-out; 1: the 32,767 x 32,767 multiple insert.
static void BM_PreviewOfHugeInserts(benchmark::State& state)
{
  auto picture = Load(Drawing(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(DrawPreviewDib(*picture));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreviewOfHugeInserts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

static void BM_WindowOfHugeInserts(benchmark::State& state)
{
  auto picture = Load(Drawing(static_cast<int>(state.range(0))));
  gfx::RasterCanvas canvas(1024, 768);
  for (auto _ : state) picture->Draw(canvas, {0, 0, 1024, 768});
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowOfHugeInserts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
