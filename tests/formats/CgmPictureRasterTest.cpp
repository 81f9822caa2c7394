// The CGM picture's cell arrays, tile arrays and seismic traces, on metafiles of the test writer.
#include <vector>

#include <gtest/gtest.h>

#include "CgmPictureSupport.h"
#include "support/CGMPictureFixtures.h"
#include "entities/DXFConvFlat.h"
#include "entities/DXFConvImages.h"
#include "foundation/kvBitmap.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RasterCanvas.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/TestSupport.h"

namespace cgm_picture_raster_test {

using cgm_picture_test::CgmPictureEntities;
using cgm_picture_test::CgmPictureFile;
using cgm_picture_test::CgmPictureInsert;
using cgm_picture_test::CgmPictureLoad;
using cgm_picture_test::CgmPicturePoints;
using cgmtest::CgmData;

std::vector<TkvDXFImageEnt*> CgmRasterImages(TkvCGMImage& AImage)
{
  std::vector<TkvDXFImageEnt*> result;
  for (TkvDXFEntity* entity : CgmPictureEntities(AImage))
    if (auto* image = EntityAs<TkvDXFImageEnt>(entity)) result.push_back(image);
  return result;
}

// The pixels an image shows.
gfx::Bitmap CgmRasterPixels(const TkvDXFImageEnt& AImage)
{
  gfx::Bitmap bitmap;
  const gfx::Graphic* graphic = AImage.GetPicture() ? AImage.GetPicture()->GetGraphic() : nullptr;
  if (graphic) graphic->assignTo(bitmap);
  return bitmap;
}

TEST(CgmPictureRaster, CellArrayCornersPlaceTheImage)
{
  // P = (0, 10) the first cell, Q = (20, 0) the opposite corner, R = (20, 10) the end of the first row: 20 x 10
  // cells of 8-bit indexes.
  CgmPictureFile file;
  CgmData data = CgmPicturePoints({0, 10, 20, 0, 20, 10, 20, 10}).I16(8).I16(1);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) data.U8(x == y ? 1 : 0);
  file.W.Element(4, 9, data);
  file.End();
  auto image = CgmPictureLoad(file.W.Bytes);
  EXPECT_FALSE(image->Error());
  const auto images = CgmRasterImages(*image);
  ASSERT_EQ(images.size(), 1u);
  const TkvDXFImageEnt& cells = *images[0];
  EXPECT_NEAR(cells.GetPoint().X, 0, 1e-9);
  EXPECT_NEAR(cells.GetPoint().Y, 0, 1e-9);
  EXPECT_NEAR(cells.GetUVector().X, 1, 1e-9);
  EXPECT_NEAR(cells.GetUVector().Y, 0, 1e-9);
  EXPECT_NEAR(cells.GetVVector().X, 0, 1e-9);
  EXPECT_NEAR(cells.GetVVector().Y, 1, 1e-9);
  EXPECT_NEAR(cells.GetSize().X, 20, 1e-9);
  EXPECT_NEAR(cells.GetSize().Y, 10, 1e-9);
  const gfx::Bitmap pixels = CgmRasterPixels(cells);
  ASSERT_EQ(pixels.width(), 20);
  // The diagonal in the foreground (index 1, black), the rest in the background (index 0, white).
  EXPECT_EQ(pixels.pixel(3, 3) & 0xFFFFFF, 0u);
  EXPECT_EQ(pixels.pixel(4, 3) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(CgmPictureRaster, CellArraysByPrecisionAndTheSizesThatAreSkipped)
{
  struct Case {
    const char* Name;
    bool Direct;
    int Precision;
    int32_t Nx, Ny;
    gfx::PixelFormat Format;  // pfCustom: no image
  };
  for (const Case& c : {Case{"4-bit indexes", false, 4, 3, 2, gfx::pf4bit},
                        Case{"24-bit direct", true, 8, 3, 2, gfx::pf24bit},
                        Case{"40000 x 1", false, 8, 40000, 1, gfx::pfCustom},
                        Case{"above the pixel cap", false, 8, 9000, 8000, gfx::pfCustom}}) {
    CgmPictureFile file;
    file.W.Element(1, 4, CgmData().I16(32));  // 32-bit integers
    if (c.Direct) {
      file.W.Element(2, 2, CgmData().I16(1));
      file.W.Element(1, 7, CgmData().I32(c.Precision));
    } else {
      file.W.Element(1, 8, CgmData().I32(c.Precision));
    }
    CgmData data = CgmPicturePoints({0, 2, 3, 0, 3, 2}).I32(c.Nx).I32(c.Ny).I32(c.Precision).I16(1);
    // Rows of cells, each ending on a 16-bit boundary; enough for the small arrays.
    const int perRow = c.Direct ? 10 : 2;
    for (int i = 0; i < (c.Nx <= 3 ? 2 * perRow : 16); ++i) data.U8(i % 2 ? 0xA5 : 0x3C);
    file.W.Element(4, 9, data);
    file.End();
    auto image = CgmPictureLoad(file.W.Bytes);
    EXPECT_FALSE(image->Error()) << c.Name;
    const auto images = CgmRasterImages(*image);
    if (c.Format == gfx::pfCustom) {
      EXPECT_TRUE(images.empty()) << c.Name;
      continue;
    }
    ASSERT_EQ(images.size(), 1u) << c.Name;
    ASSERT_NE(images[0]->GetPicture(), nullptr);
    EXPECT_EQ(images[0]->GetPicture()->GetGraphic()->pixelFormat(), c.Format) << c.Name;
    EXPECT_EQ(images[0]->GetPicture()->GetGraphic()->width(), 3) << c.Name;
  }
}

TEST(CgmPictureRaster, AOneTileArrayDecodesItsBitonalTileWithoutRowPadding)
{
  CgmPictureFile file;
  // At (0, 4): one tile of 16 x 2 cells of size 1, the whole array; path right, lines down.
  file.W.Element(0, 19, CgmPicturePoints({0, 4}).I16(0).I16(0).I16(1).I16(1).I16(16).I16(2).Fixed32(1).Fixed32(1)
                            .I16(0).I16(0).I16(16).I16(2));
  // Background index 0, foreground 1, an empty structured data record, then uncompressed bitmap rows of two bytes;
  // the padding indicator (32 bits) does not apply to this tile.
  file.W.Element(4, 28, CgmData().I16(5).I16(32).U8(0).U8(1).U8(0).U8(0xF0).U8(0x0F).U8(0x00).U8(0xFF));
  file.W.Element(0, 20);
  file.End();
  auto image = CgmPictureLoad(file.W.Bytes);
  EXPECT_FALSE(image->Error());
  const auto images = CgmRasterImages(*image);
  ASSERT_EQ(images.size(), 1u);
  const TkvDXFImageEnt& tile = *images[0];
  EXPECT_NEAR(tile.GetSize().X, 16, 1e-9);
  EXPECT_NEAR(tile.GetSize().Y, 2, 1e-9);
  // The first row lies at the position, the rows run down: the image's corner is two cells below.
  EXPECT_NEAR(tile.GetPoint().X, 0, 1e-9);
  EXPECT_NEAR(tile.GetPoint().Y, 2, 1e-9);
  EXPECT_NEAR(tile.GetUVector().X, 1, 1e-9);
  EXPECT_NEAR(tile.GetVVector().Y, 1, 1e-9);
  const gfx::Bitmap pixels = CgmRasterPixels(tile);
  ASSERT_EQ(pixels.width(), 16);
  ASSERT_EQ(pixels.height(), 2);
  const auto foreground = [&](int x, int y) { return (pixels.pixel(x, y) & 0xFFFFFF) == 0; };
  EXPECT_TRUE(foreground(0, 0));
  EXPECT_FALSE(foreground(4, 0));
  EXPECT_TRUE(foreground(12, 0));
  EXPECT_FALSE(foreground(7, 1));
  EXPECT_TRUE(foreground(8, 1));
}

// --- Seismic traces ---------------------------------------------------------------------------------------------------

// A trace set-up: start (0, 0), base direction (0, -1) with scale 10 (samples 10 apart downwards), amplitude
// direction (AAmp, 0), trace direction (1, 0) with step 100; clipping limits +-20, display mode AMode, sample type
// AType.
CgmData CgmSismSetup(int AAmp, int AMode, int ASamples, int AType = 0)
{
  return CgmData()
      .I16(-4)
      .Raw(CgmPicturePoints({0, 0, 0, -1, double(AAmp), 0, 1, 0}).Bytes)
      .I16(0)
      .Fixed32(10)   // base scale
      .Fixed32(1)    // amplitude scale
      .Fixed32(100)  // trace step
      .Fixed32(0)    // variable-area offset
      .Fixed32(20)   // positive clipping limit
      .Fixed32(-20)  // negative clipping limit
      .I16(AMode)
      .I16(AType)
      .I16(ASamples)
      .Fixed32(0)
      .Fixed32(0)
      .I16(0)
      .I16(0)
      .I16(1);
}

CgmData CgmSismTrace(std::initializer_list<int> ASamples)
{
  CgmData data;
  data.I16(-5);
  for (int s : ASamples) data.I16(s);
  return data;
}

TEST(CgmPictureRaster, SeismicWiggleReachesTheAmplitudeAndTracesStandSideBySide)
{
  CgmPictureFile file(0, "pic", {-100, -100, 300, 100});
  file.W.Element(4, 10, CgmSismSetup(10, 1, 3));
  file.W.Element(4, 10, CgmSismTrace({0, 32767, 0}));
  file.W.Element(4, 10, CgmSismTrace({0, -32767, 0}));
  file.End();
  auto image = CgmPictureLoad(file.W.Bytes);
  EXPECT_FALSE(image->Error());
  std::vector<TkvFlatPoly*> polys;
  for (TkvDXFEntity* entity : CgmPictureEntities(*image))
    if (auto* poly = EntityAs<TkvFlatPoly>(entity)) polys.push_back(poly);
  ASSERT_EQ(polys.size(), 1u);
  // Two runs of three points: the first trace at x 0, the second at x 100.
  ASSERT_EQ(polys[0]->Counts().Count(), 2);
  ASSERT_EQ(polys[0]->PCount(), 6);
  EXPECT_NEAR(polys[0]->GetXY(1).X, 10, 1e-6);
  EXPECT_NEAR(polys[0]->GetXY(1).Y, -10, 1e-6);
  EXPECT_NEAR(polys[0]->GetXY(4).X, 90, 1e-6);
  EXPECT_NEAR(polys[0]->GetXY(5).Y, -20, 1e-6);
}

TEST(CgmPictureRaster, SeismicDisplayModesDrawFillsBeforeTheWiggle)
{
  struct Case {
    int Mode;
    size_t Hatches;
    bool Wiggle;
  };
  // A positive lobe over one interval: one fill polygon per fill bit.
  for (const Case& c : {Case{3, 1, true}, Case{6, 2, false}, Case{1, 0, true}}) {
    CgmPictureFile file(0, "pic", {-100, -100, 300, 100});
    file.W.Element(4, 10, CgmSismSetup(10, c.Mode, 2));
    file.W.Element(4, 10, CgmSismTrace({0, 16384}));
    file.End();
    auto image = CgmPictureLoad(file.W.Bytes);
    EXPECT_FALSE(image->Error());
    std::vector<char> kinds;
    for (TkvDXFEntity* entity : CgmPictureEntities(*image)) {
      if (EntityAs<TkvFlatHatch>(entity)) kinds.push_back('h');
      else if (EntityAs<TkvFlatPoly>(entity)) kinds.push_back('w');
    }
    std::vector<char> expected(c.Hatches, 'h');
    if (c.Wiggle) expected.push_back('w');
    EXPECT_EQ(kinds, expected) << c.Mode;
  }
}

// Bit 64 draws the negative area once per whole multiple of 64 in the mode, at most eight times: a mode read as a
// large integer would repeat the same fill millions of times.
TEST(CgmPictureRaster, SeismicRepeatsAndSampleCountsAreBounded)
{
  for (const auto& [mode, hatches] : {std::pair{64, 1u}, {64 * 3 + 1, 3u}, {32767, 8u}}) {
    CgmPictureFile file(0, "pic", {-100, -100, 300, 100});
    file.W.Element(4, 10, CgmSismSetup(10, mode, 2));
    file.W.Element(4, 10, CgmSismTrace({0, -16384}));
    file.End();
    auto image = CgmPictureLoad(file.W.Bytes);
    EXPECT_FALSE(image->Error());
    size_t count = 0;
    for (TkvDXFEntity* entity : CgmPictureEntities(*image))
      if (EntityAs<TkvFlatHatch>(entity)) ++count;
    EXPECT_EQ(count, hatches) << mode;
  }
  // A sample type the reader does not know takes no bytes: its trace holds no samples, whatever count the set-up gives.
  CgmPictureFile file(0, "pic", {-100, -100, 300, 100});
  file.W.Element(4, 10, CgmSismSetup(10, 64 + 7, 32767, 9));
  file.W.Element(4, 10, CgmSismTrace({0, -16384}));
  file.End();
  auto image = CgmPictureLoad(file.W.Bytes);
  EXPECT_FALSE(image->Error());
  EXPECT_TRUE(CgmPictureEntities(*image).empty());
}

TEST(CgmPictureRaster, SeismicSetUpInAClipReferenceAndAZeroAmplitudeDirection)
{
  CgmPictureFile file(0, "pic", {-100, -100, 300, 100});
  file.W.Element(3, 5, CgmPicturePoints({-50, -50, 50, 50}));
  file.W.Element(3, 6, CgmData().I16(1));
  file.W.Element(4, 10, CgmSismSetup(10, 1, 2));
  file.W.Element(4, 10, CgmSismTrace({0, 100}));
  file.W.Element(4, 10, CgmSismSetup(0, 1, 2));
  file.W.Element(4, 10, CgmSismTrace({0, 100}));
  file.W.Element(4, 11, CgmPicturePoints({0, 0, 10, 5}));
  file.End();
  auto image = CgmPictureLoad(file.W.Bytes);
  // The zero amplitude direction stops the load with Error set; the first trace stays, in the clip block.
  EXPECT_TRUE(image->Error());
  TkvDXFInsert* vdc = CgmPictureInsert(image->GetCurrentLayout());
  ASSERT_NE(vdc, nullptr);
  TkvDXFInsert* clip = nullptr;
  for (int i = 0; i < vdc->GetBlock()->GetCount(); ++i)
    if (auto* insert = EntityAs<TkvDXFInsert>(vdc->GetBlock()->GetEntity(i))) clip = insert;
  ASSERT_NE(clip, nullptr);
  ASSERT_EQ(clip->GetBlock()->GetCount(), 1);
  auto* wiggle = EntityAs<TkvFlatPoly>(clip->GetBlock()->GetEntity(0));
  ASSERT_NE(wiggle, nullptr);
  EXPECT_EQ(wiggle->PCount(), 2);
}

}  // namespace cgm_picture_raster_test

namespace cgm_picture_raster_test {

// The fixtures of the filled areas, figures, curves, texts, rasters and seismic traces, cut short and with bytes
// changed at many places, load to an error or a drawing: never a crash or a hang (the sanitizers watch).
TEST(CgmPictureRaster, MutatedFixturesOfEveryPrimitiveLoadOrFailCleanly)
{
  uint32_t state = 4242;
  const auto next = [&] { return state = state * 1103515245u + 12345u; };
  for (const auto& [name, seed] : cgmtest::PictureFixtures()) {
    auto whole = CgmPictureLoad(seed);
    EXPECT_FALSE(whole->Error()) << name;
    EXPECT_FALSE(CgmPictureEntities(*whole).empty()) << name;
    // Drawn by the renderer, for a person to look at.
    gfx::Bitmap bitmap(800, 400, gfx::pf24bit);
    whole->Draw(bitmap.canvas(), {0, 0, 800, 400});
    gfx::WritePng(bitmap, qtest::ArtifactsDir() / ("cgm_picture_fixture_" + name + ".png"));
    // An empty file is refused.
    EXPECT_THROW(CgmPictureLoad(std::vector<uint8_t>()), ECGMError);
    for (size_t cut = 5; cut < seed.size(); cut += 5)
      CgmPictureLoad(std::vector<uint8_t>(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(cut)));
    for (int round = 0; round < 80; ++round) {
      std::vector<uint8_t> bytes = seed;
      const int changes = 1 + static_cast<int>(next() >> 16) % 4;
      for (int c = 0; c < changes; ++c) bytes[(next() >> 8) % bytes.size()] = static_cast<uint8_t>(next() >> 24);
      CgmPictureLoad(bytes);
    }
  }
}

}  // namespace cgm_picture_raster_test

namespace cgm_picture_raster_test {

// Progress is reported at the start and at the end of every load, also of one that stops on a damaged trace.
TEST(CgmPictureRaster, ProgressStartsAndEndsEveryLoad)
{
  for (const auto& [name, seed] : cgmtest::PictureFixtures()) {
    for (const bool damaged : {false, true}) {
      std::vector<uint8_t> bytes = seed;
      if (damaged) bytes.resize(bytes.size() / 2);
      TkvCGMImage image;
      std::vector<gfx::ProgressStage> stages;
      image.setOnProgress([&](const gfx::Graphic&, gfx::ProgressStage AStage, int, bool, const gfx::Rect&,
                              const UnicodeString&) { stages.push_back(AStage); });
      plat::TMemoryStream stream{std::vector<uint8_t>(bytes)};
      image.loadFromStream(stream);
      ASSERT_GE(stages.size(), 2u) << name;
      EXPECT_EQ(stages.front(), gfx::psStarting) << name;
      EXPECT_EQ(stages.back(), gfx::psEnding) << name;
    }
  }
}

}  // namespace cgm_picture_raster_test
