// Real raster images that drawings refer to, held in the library's own bitmap and turned by quarter turns; each
// turn is drawn to a PNG in the artifacts folder for a person to look at.
#include <gtest/gtest.h>

#include "foundation/kvBitmap.h"
#include "platform/gfx/GraphicRegistry.h"
#include "platform/gfx/RasterCanvas.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/TestSupport.h"

namespace kvbitmap_corpus_test {

TEST(kvBitmapCorpus, SampleImagesTurnedByQuarterTurns) {
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const std::filesystem::path folder = samples / "ezdxf-examples" / "image";
  for (const char* name : {"image1.jpg", "image2.png", "image3.jpg"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<gfx::Graphic> picture = gfx::GraphicRegistry::Instance().loadFromFile(folder / name);
    ASSERT_TRUE(picture);
    TkvBitmap bitmap;
    bitmap.assign(*picture);
    ASSERT_EQ(bitmap.width(), picture->width());
    ASSERT_EQ(bitmap.height(), picture->height());
    EXPECT_EQ(bitmap.GetPixelFormat(), pf24bit);

    // The picture as it draws itself, and as the bitmap draws it: the same pixels.
    const int w = bitmap.width(), h = bitmap.height();
    gfx::RasterCanvas original(w, h), straight(w, h);
    picture->draw(original, {0, 0, w, h});
    bitmap.draw(straight, {0, 0, w, h});
    for (auto [x, y] : {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{w / 3, h / 2}, std::pair{w - 1, h - 1}})
      ASSERT_EQ(straight.pixel(x, y), original.pixel(x, y)) << x << "," << y;

    const std::string stem = std::filesystem::path(name).stem().string();
    for (int quarter = 1; quarter <= 3; ++quarter) {
      SCOPED_TRACE(quarter * 90);
      TkvBitmap turned(bitmap);
      turned.Rotate(quarter * 90);
      const int tw = turned.width(), th = turned.height();
      ASSERT_EQ(tw, quarter == 2 ? w : h);
      ASSERT_EQ(th, quarter == 2 ? h : w);
      gfx::RasterCanvas canvas(tw, th);
      turned.draw(canvas, {0, 0, tw, th});
      gfx::WritePng(canvas, qtest::ArtifactsDir() / ("kvBitmap_" + stem + "_" + std::to_string(quarter * 90) + ".png"));
      // Clockwise as displayed: a pixel of the turned picture is the original's at the turned-back position.
      for (auto [x, y] : {std::pair{0, 0}, std::pair{tw - 1, 0}, std::pair{tw / 4, th / 3}, std::pair{tw - 1, th - 1}}) {
        int sx = 0, sy = 0;
        if (quarter == 1) sx = y, sy = h - 1 - x;
        if (quarter == 2) sx = w - 1 - x, sy = h - 1 - y;
        if (quarter == 3) sx = w - 1 - y, sy = x;
        ASSERT_EQ(canvas.pixel(x, y), original.pixel(sx, sy)) << x << "," << y;
      }
    }
    EXPECT_EQ(bitmap.width(), w) << "the copies turned; the bitmap they shared did not";
  }
}

}  // namespace kvbitmap_corpus_test
