// The test tools open every format the library reads through the picture registry: a small file of each (HP-GL/2, a
// PCL plot, CGM, SVG, SVGZ, a DWF package, W2D, STL) is written as DXF by qvconvert and drawn by qvrender, each tool
// one process for all files; the DXF holds drawing entities and the picture shows them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZipTestSupport.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/CGMPictureFixtures.h"
#include "support/DWFFixtures.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"

#if defined(QUORVEX_QVCONVERT) && defined(QUORVEX_QVRENDER)

namespace {

namespace fs = std::filesystem;

struct ToolsFixture {
  const char* File;
  std::string Bytes;
};

std::vector<ToolsFixture> ToolsFixtures()
{
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">
<rect x="10" y="10" width="120" height="60" fill="#ff0000" stroke="#000000"/><circle cx="160" cy="50" r="30"/></svg>)";
  const std::vector<uint8_t> cgm = cgmtest::PictureFixtures()[0].second;
  const std::vector<uint8_t> svgz = ziptest::MakeGzip(svg);
  const std::vector<dwftest::DwfFixture> dwf = dwftest::DwfFixtures();
  const auto fixture = [&dwf](const char* AName) {
    for (const dwftest::DwfFixture& f : dwf)
      if (f.Name == AName) return f.Bytes;
    return std::string();
  };
  return {
      {"plot.plt", "IN;SP1;PU0,0;PD4000,0,4000,3000,0,3000,0,0;PU;SP2;CI1000;"},
      // A raster row block of PCL, then HP-GL/2 entered by its escape.
      {"plot.pcl", "\x1B" "E\x1B*r1A\x1B*b2W\xFF\xF0\x1B*b2W\x0F\xFF\x1B*rB\x1B%0BIN;SP1;PU0,0;PD2000,2000;\x1B%0A"},
      {"picture.cgm", std::string(cgm.begin(), cgm.end())},
      {"drawing.svg", svg},
      {"drawing.svgz", std::string(svgz.begin(), svgz.end())},
      {"package.dwf", fixture("dwf_package")},
      {"stream.w2d", fixture("w2d_stream")},
      {"solid.stl", fixture("stl_binary")},
  };
}

// The "0" groups of a DXF file that are drawing entities.
int ToolsDxfEntities(const fs::path& AFile)
{
  static const std::set<std::string> kinds = {"LINE",   "POLYLINE", "LWPOLYLINE", "CIRCLE", "ARC",    "ELLIPSE",
                                              "TEXT",   "MTEXT",    "3DFACE",     "SOLID",  "HATCH",  "IMAGE",
                                              "SPLINE", "POINT",    "INSERT",     "REGION", "3DSOLID"};
  std::ifstream in(AFile, std::ios::binary);
  int count = 0;
  const auto trim = [](std::string& AText) {
    while (!AText.empty() && (AText.back() == '\r' || AText.back() == ' ')) AText.pop_back();
    AText.erase(0, AText.find_first_not_of(' '));
  };
  std::string code, value;
  while (std::getline(in, code) && std::getline(in, value)) {
    trim(code);
    trim(value);
    if (code == "0" && kinds.count(value)) ++count;
  }
  return count;
}

}  // namespace

TEST(TestTools, EveryFormatGoesThroughBothTools)
{
  qtest::TempDir folder;
  const std::vector<ToolsFixture> fixtures = ToolsFixtures();
  std::string toDxf, toPng;
  const auto pngOf = [](const ToolsFixture& F) { return qtest::ArtifactsDir() / (std::string("tools_") + F.File + ".png"); };
  for (const ToolsFixture& f : fixtures) {
    ASSERT_FALSE(f.Bytes.empty()) << f.File;
    std::ofstream(folder / f.File, std::ios::binary) << f.Bytes;
    toDxf += (folder / f.File).string() + "\t" + (folder / (std::string(f.File) + ".dxf")).string() + "\n";
    toPng += (folder / f.File).string() + "\t" + pngOf(f).string() + "\n";
  }
  std::ofstream(folder / "dxf.txt") << toDxf;
  std::ofstream(folder / "png.txt") << toPng;
  // Each tool once, over every file (to a version that holds the true colours of the pictures: nothing is lost).
  int status = -1;
  const std::string converted = qtest::RunProcess(std::string(QUORVEX_QVCONVERT) + " --list " +
                                                      qtest::ShellQuote((folder / "dxf.txt").string()) +
                                                      " --version AC1027",
                                                  status);
  ASSERT_EQ(status, 0) << converted;
  const std::string drawn = qtest::RunProcess(std::string(QUORVEX_QVRENDER) + " --list " +
                                                  qtest::ShellQuote((folder / "png.txt").string()) + " --size 200x150",
                                              status);
  ASSERT_EQ(status, 0) << drawn;
  for (const ToolsFixture& f : fixtures) {
    SCOPED_TRACE(f.File);
    const std::string done = "end\t0\t" + (folder / f.File).string() + "\t";
    EXPECT_NE(converted.find(done), std::string::npos) << converted;
    EXPECT_GT(ToolsDxfEntities(folder / (std::string(f.File) + ".dxf")), 0);
    ASSERT_NE(drawn.find(done), std::string::npos) << drawn;
    const std::string bytes = qtest::ReadFileBytes(pngOf(f));
    const gfx::Bitmap picture = gfx::DecodePng(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    int ink = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) ink += (picture.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(ink, 0);
  }
}

// The libraries loaded by a run of the command (the dynamic loader's own account, LD_DEBUG=files), with its status.
std::string ToolsLoadedLibraries(const std::string& ACommand, int& AStatus)
{
  return qtest::RunProcess("LD_DEBUG=files " + ACommand + " 2>&1 | grep -o 'file=[^ ]*'", AStatus);
}

// An empty drawing converts to DWG (its preview blank) and to DXF without mapping the drawing, font or image
// libraries, a text in a TrueType font without mapping Cairo; drawing the empty one as a PNG loads them.
TEST(TestTools, AnEmptyDrawingConvertsWithoutTheDrawingLibraries)
{
  qtest::TempDir folder;
  std::ofstream(folder / "empty.dxf", std::ios::binary)
      << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";
  const std::string in = qtest::ShellQuote((folder / "empty.dxf").string());
  const char* const libraries[] = {"libcairo", "libpixman", "libfreetype", "libfontconfig", "libpng", "libjpeg"};
  for (const char* out : {"out.dwg", "out.dxf"}) {
    SCOPED_TRACE(out);
    int status = -1;
    const std::string loaded = ToolsLoadedLibraries(
        std::string(QUORVEX_QVCONVERT) + " " + in + " " + qtest::ShellQuote((folder / out).string()), status);
    EXPECT_TRUE(fs::exists(folder / out));
    ASSERT_NE(loaded.find("file=libstdc++"), std::string::npos) << loaded;  // the account is there
    for (const char* library : libraries) EXPECT_EQ(loaded.find(library), std::string::npos) << library;
  }
  // A text in a TrueType style needs the font's outlines (fontconfig and FreeType), not Cairo's face of it.
  std::ofstream(folder / "text.dxf", std::ios::binary)
      << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nSTYLE\n"
         "70\n1\n0\nSTYLE\n2\nTT\n70\n0\n40\n0\n41\n1\n50\n0\n71\n0\n42\n1\n3\narial.ttf\n4\n\n0\nENDTAB\n0\n"
         "ENDSEC\n0\nSECTION\n2\nENTITIES\n0\nTEXT\n8\n0\n10\n0\n20\n0\n30\n0\n40\n2\n1\nHello\n7\nTT\n0\nENDSEC\n0\n"
         "EOF\n";
  {
    int status = -1;
    const std::string loaded = ToolsLoadedLibraries(std::string(QUORVEX_QVCONVERT) + " " +
                                                        qtest::ShellQuote((folder / "text.dxf").string()) + " " +
                                                        qtest::ShellQuote((folder / "text_out.dxf").string()),
                                                    status);
    EXPECT_TRUE(fs::exists(folder / "text_out.dxf"));
    EXPECT_NE(loaded.find("file=libfontconfig"), std::string::npos) << loaded;
    for (const char* library : {"libcairo", "libpixman"}) EXPECT_EQ(loaded.find(library), std::string::npos) << library;
  }
  int status = -1;
  const std::string drawn = ToolsLoadedLibraries(
      std::string(QUORVEX_QVRENDER) + " " + in + " " + qtest::ShellQuote((folder / "out.png").string()), status);
  EXPECT_NE(drawn.find("file=libcairo.so"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("file=libpng16.so"), std::string::npos) << drawn;
}

#endif
