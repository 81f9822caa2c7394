// The raster pictures that come with the sample drawings decode through the picture registry.
#include <gtest/gtest.h>

#include "platform/gfx/GraphicRegistry.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/TestSupport.h"

using namespace gfx;

TEST(CorpusPictures, SampleJpegAndPngFilesDecode) {
  QV_SAMPLES_DIR_OR_SKIP(samples);
  std::vector<std::filesystem::path> files = qtest::FilesWithExtension(samples, ".jpg");
  for (const auto& f : qtest::FilesWithExtension(samples, ".png")) files.push_back(f);
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    std::unique_ptr<Graphic> g = GraphicRegistry::Instance().loadFromFile(file);
    ASSERT_TRUE(g);
    EXPECT_GT(g->width(), 0);
    EXPECT_GT(g->height(), 0);
    // Not a blank decode: the picture has more than one colour.
    const Bitmap& b = static_cast<RasterGraphic&>(*g).bitmap();
    bool varied = false;
    std::uint32_t first = b.pixelARGB(0, 0);
    for (int y = 0; y < b.height() && !varied; y += 7)
      for (int x = 0; x < b.width() && !varied; x += 7) varied = b.pixelARGB(x, y) != first;
    EXPECT_TRUE(varied);
  }
}
