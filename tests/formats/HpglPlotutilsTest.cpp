// Plot files written by Debian's plotutils ("graph -T hpgl", "graph -T pcl" with HP-GL/2 inside PCL 5 escapes, and
// "plot -T hpgl" and "plot -T pcl" from a metafile), with gzip and ZIP copies: pages, pen layers and extents, PNGs
// for a person to look at, and cut or flipped copies that load without harm.
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConvLayers.h"
#include "formats/HpglTestSupport.h"
#include "formats/ZipTestSupport.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RasterCanvas.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/TestSupport.h"

namespace hpgl_plotutils_test {

// Runs the plotutils commands through the shell to build real plot files and checks how the
// picture loads them. The fixture builder returns named byte strings in a fixed order, the plain
// graph plot first, because the gzip and ZIP entries wrap that entry's bytes. Both tests rebuild
// the set in their own temporary folder and load the bytes from memory. One checks the structure
// and size of sound plots, the other only that damaged ones do not throw.
struct HpglPlotutilsFixture {
  std::string Name;
  std::string Bytes;
};

// Plots of one data set in the forms plotutils writes.
std::vector<HpglPlotutilsFixture> HpglPlotutilsFixtures(const qtest::TempDir& AFolder)
{
  {
    // The inner scope closes the stream, so the points are on disk before graph reads them.
    std::ofstream data(AFolder / "data.txt");
    data << "0 0\n1 1\n2 4\n3 9\n4 3.5\n5 6\n";
  }
  const std::string data = "'" + (AFolder / "data.txt").string() + "'";
  const auto run = [&](const std::string& ACommand, const std::string& AFile) {
    const std::string out = (AFolder / AFile).string();
    // A failing command is recorded but does not stop the builder, which goes on to read whatever
    // output the shell left.
    EXPECT_EQ(std::system((ACommand + " > '" + out + "'").c_str()), 0) << ACommand;
    return qtest::ReadFileBytes(AFolder / AFile);
  };
  // The input redirection ends the options, so run can append its output redirection to the same
  // shell command.
  const std::string options = " -C -m 2 -S 4 0.05 -L 'A title' -X 'x axis' -Y 'y axis' < " + data;
  std::vector<HpglPlotutilsFixture> result;
  result.push_back({"graph_hpgl", run("graph -T hpgl" + options, "g.hpgl")});
  result.push_back({"graph_pcl", run("graph -T pcl" + options, "g.pcl")});
  // Needed only for the file it leaves behind: both plot commands below read g.meta.
  run("graph -T meta" + options, "g.meta");
  result.push_back({"plot_hpgl", run("plot -T hpgl '" + (AFolder / "g.meta").string() + "'", "p.hpgl")});
  result.push_back({"plot_pcl", run("plot -T pcl '" + (AFolder / "g.meta").string() + "'", "p.pcl")});
  const std::vector<uint8_t> gzip = ziptest::MakeGzip(result[0].Bytes);
  result.push_back({"graph_hpgl_gzip", std::string(gzip.begin(), gzip.end())});
  ziptest::ZipBuilder zip;
  zip.Add("plot.plt", result[0].Bytes, 8);
  const std::vector<uint8_t> zipped = zip.Build();
  result.push_back({"graph_hpgl_zip", std::string(zipped.begin(), zipped.end())});
  return result;
}

TEST(HpglPlotutils, PlotsLoadWithPagesPenLayersAndExtents)
{
  QV_SKIP_UNLESS(qtest::HasCommand("graph"), "graph (plotutils)");
  qtest::TempDir folder;
  const auto fixtures = HpglPlotutilsFixtures(folder);
  TFRect firstExtents{};
  for (const HpglPlotutilsFixture& fixture : fixtures) {
    SCOPED_TRACE(fixture.Name);
    const auto image = hpgl_test::LoadHpglPicture(fixture.Bytes);
    EXPECT_FALSE(image->Error());
    ASSERT_GE(image->LayoutsCount(), 1);
    EXPECT_EQ(image->GetLayout(0)->GetName(), u"Page01");
    EXPECT_NE(image->GetConverter()->LayerByName(u"Pen 1"), nullptr);
    TkvDXFEntity* block = image->GetLayout(0)->GetPaperSpaceBlockIfAny();
    ASSERT_NE(block, nullptr);
    int flats = 0;
    for (int i = 0; i < block->GetCount(); ++i) flats += dynamic_cast<TkvFlatPoly*>(block->GetEntity(i)) ? 1 : 0;
    EXPECT_GT(flats, 0);
    // The plot lies on the page: within 8 x 10 inches (203.2 x 254 mm), and not a speck.
    const TFRect box = image->GetPureExtents();
    EXPECT_GT(box.Right - box.Left, 50);
    EXPECT_GT(box.Top - box.Bottom, 50);
    EXPECT_LT(box.Right - box.Left, 260);
    EXPECT_LT(box.Top - box.Bottom, 260);
    // Loaded without the plot-size option, the picture takes its size from the extents, in
    // hundredths of a millimetre: a box 120.5 wide gives 12050.
    EXPECT_EQ(image->MMWidth(), static_cast<int>(std::lround((box.Right - box.Left) * 100)));
    // Works because graph_hpgl comes before its two wrapped copies in the list.
    if (fixture.Name == "graph_hpgl") firstExtents = box;
    if (fixture.Name == "graph_hpgl_gzip" || fixture.Name == "graph_hpgl_zip") {
      EXPECT_DOUBLE_EQ(box.Left, firstExtents.Left);
      EXPECT_DOUBLE_EQ(box.Right, firstExtents.Right);
      EXPECT_DOUBLE_EQ(box.Top, firstExtents.Top);
    }
    gfx::Bitmap bitmap(800, 800, gfx::pf24bit);
    image->Draw(bitmap.canvas(), {0, 0, 800, 800});
    gfx::WritePng(bitmap, qtest::ArtifactsDir() / ("hpgl_plotutils_" + fixture.Name + ".png"));
  }
}

TEST(HpglPlotutils, CutAndFlippedCopiesLoadWithoutHarm)
{
  QV_SKIP_UNLESS(qtest::HasCommand("graph"), "graph (plotutils)");
  qtest::TempDir folder;
  const auto fixtures = HpglPlotutilsFixtures(folder);
  // The fixed seed repeats the same damage for the same input bytes. One generator serves all
  // fixtures, so reordering them or changing the rounds alters the later damage.
  std::mt19937 random(47);
  for (const HpglPlotutilsFixture& fixture : fixtures) {
    SCOPED_TRACE(fixture.Name);
    const std::string& bytes = fixture.Bytes;
    // Two bytes is the shortest input the picture accepts, and five is just past the lengths that
    // give no page.
    for (size_t cut : {size_t{2}, size_t{5}, bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
      EXPECT_NO_THROW(hpgl_test::LoadHpglPicture(bytes.substr(0, cut))) << cut;
    }
    for (int round = 0; round < 20; ++round) {
      std::string flipped = bytes;
      // Positions can repeat and a new value can equal the old one, so a round changes at most
      // eight bytes.
      for (int k = 0; k < 8; ++k) flipped[random() % flipped.size()] = static_cast<char>(random() & 0xFF);
      EXPECT_NO_THROW(hpgl_test::LoadHpglPicture(flipped)) << round;
    }
  }
}

}  // namespace hpgl_plotutils_test
