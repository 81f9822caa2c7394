// A dimension whose block is missing stays in the drawing on every path: the DXF and DWG readers keep it, its
// after-load step gives it a block that draws it, and both writers write it with that block, at every version.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <set>

#include "DXFReaderTestSupport.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"
#include "DXFTestSupport.h"
#include "entities/DXFConvDimensions.h"

namespace {

struct TKeptDimCase {
  const char* Name;
  int Flags;
  bool NamesBlock;   // group 2 names a block the file does not hold; else there is no group 2
  bool MiddleOnDef;  // the text's middle point on the definition point: nothing to generate
};

const TKeptDimCase KeptDimCases[] = {
    {"rotated, text on its definition point", 0, true, true},
    {"rotated, block of its own", 32, true, false},
    {"aligned, block of its own", 33, true, false},
    {"angular", 2, true, false},
    {"diameter", 3, true, false},
    {"radius, no block named", 4, false, false},
    {"three-point angular", 5, true, false},
    {"ordinate", 6, true, false},
    {"rotated", 0, true, false},
};

std::string KeptDimensionsDXF()
{
  dxfrtest::TGroups entities;
  for (const TKeptDimCase& c : KeptDimCases) {
    const double y = 10.0 * static_cast<double>(entities.size());
    entities.push_back({0, "DIMENSION"});
    entities.push_back({8, "0"});
    if (c.NamesBlock) entities.push_back({2, "*D99"});
    const std::string middle = c.MiddleOnDef ? "10" : "5";
    const dxfrtest::TGroups points = {
        {10, "10"}, {20, std::to_string(y + 2)}, {30, "0"},  {11, middle}, {21, std::to_string(y + 2)}, {31, "0"},
        {70, std::to_string(c.Flags)},          {13, "0"},  {23, std::to_string(y)},  {33, "0"},
        {14, "10"}, {24, std::to_string(y)},    {34, "0"},  {15, "3"},   {25, std::to_string(y)},  {35, "0"},
        {16, "4"},  {26, std::to_string(y + 1)}, {36, "0"}};
    entities.insert(entities.end(), points.begin(), points.end());
  }
  return dxfrtest::FileOf({dxfrtest::Section("ENTITIES", entities)});
}

std::vector<TkvDXFDimension*> ModelDimensions(TkvCADImage& APicture)
{
  std::vector<TkvDXFDimension*> dimensions;
  const TkvDXFEntity* model = APicture.GetConverter()->GetSection(csEntities);
  for (int i = 0; model && i < model->GetCount(); ++i)
    if (auto* dimension = EntityAs<TkvDXFDimension>(model->GetEntity(i))) dimensions.push_back(dimension);
  return dimensions;
}

// Every case's dimension is there, in order, with a block.
void ExpectEveryDimensionWithABlock(TkvCADImage& APicture)
{
  const std::vector<TkvDXFDimension*> dimensions = ModelDimensions(APicture);
  ASSERT_EQ(dimensions.size(), std::size(KeptDimCases));
  for (size_t i = 0; i < dimensions.size(); ++i) {
    SCOPED_TRACE(KeptDimCases[i].Name);
    // Its kind (the DWG writer marks every block as one of the dimension's own: bit 32).
    EXPECT_EQ(dimensions[i]->GetFlags() & ~32, KeptDimCases[i].Flags & ~32);
    EXPECT_NE(dimensions[i]->GetBlock(), nullptr);
  }
}

// The DXF our writer makes of the picture holds every dimension, each naming a block the file defines.
void ExpectEveryDimensionWritten(TkvCADImage& APicture)
{
  const std::vector<dxftest::TGroup> groups = dxftest::Groups(dxftest::Write(APicture, acR2000));
  std::set<std::string> blocks;
  for (const auto& block : dxftest::Records(dxftest::Section(groups, "BLOCKS"), "BLOCK"))
    blocks.insert(dxftest::ValueOf(block, 2));
  const auto dimensions = dxftest::Records(dxftest::Section(groups, "ENTITIES"), "DIMENSION");
  ASSERT_EQ(dimensions.size(), std::size(KeptDimCases));
  for (size_t i = 0; i < dimensions.size(); ++i) {
    SCOPED_TRACE(KeptDimCases[i].Name);
    EXPECT_EQ(std::stoi(dxftest::ValueOf(dimensions[i], 70)) & ~32, KeptDimCases[i].Flags & ~32);
    EXPECT_TRUE(blocks.count(dxftest::ValueOf(dimensions[i], 2))) << dxftest::ValueOf(dimensions[i], 2);
  }
}

}  // namespace

TEST(DXFKeptDimensions, ADimensionWithoutItsBlockIsKeptOnEveryPath)
{
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(KeptDimensionsDXF());
  {
    SCOPED_TRACE("DXF read");
    ExpectEveryDimensionWithABlock(*dxf);
    ExpectEveryDimensionWritten(*dxf);
  }
  {
    SCOPED_TRACE("DXF read, DWG written and read");
    TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*dxf);
    ExpectEveryDimensionWithABlock(*dwg);
    ExpectEveryDimensionWritten(*dwg);
  }
  {
    // A DWG file whose dimensions name no block (a null reference).
    SCOPED_TRACE("DWG read, no block in the file");
    for (TkvDXFDimension* dimension : ModelDimensions(*dxf)) dimension->SetBlockRecord(nullptr);
    TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*dxf);
    ExpectEveryDimensionWithABlock(*dwg);
    ExpectEveryDimensionWritten(*dwg);
  }
}

namespace {

// The LINE entities of each block of a written DXF, by block name: (x1, y1, x2, y2).
std::map<std::string, std::vector<std::array<double, 4>>> WrittenBlockLines(const std::string& AText)
{
  std::map<std::string, std::vector<std::array<double, 4>>> lines;
  const std::vector<dxftest::TGroup> groups = dxftest::Section(dxftest::Groups(AText), "BLOCKS");
  std::string block, record;
  std::array<double, 4> line{};
  const auto flush = [&] {
    if (record == "LINE") lines[block].push_back(line);
    record.clear();
  };
  for (size_t i = 0; i < groups.size(); ++i) {
    const dxftest::TGroup& g = groups[i];
    if (g.Code == 0) {
      flush();
      record = g.Value;
      if (record == "BLOCK") {
        for (size_t k = i + 1; k < groups.size() && groups[k].Code != 0; ++k)
          if (groups[k].Code == 2) block = groups[k].Value;
      }
      continue;
    }
    if (record == "LINE" && (g.Code == 10 || g.Code == 20 || g.Code == 11 || g.Code == 21))
      line[g.Code == 10 ? 0 : g.Code == 20 ? 1 : g.Code == 11 ? 2 : 3] = std::stod(g.Value);
  }
  flush();
  return lines;
}

}  // namespace

// The lines GDAL draws of a DXF file: "x1 y1 x2 y2" of every two-point line string; the file must also pass strict
// ezdxf reading and audit. Empty (after a failure when tools are required) without python3 with ezdxf and GDAL.
std::vector<std::array<double, 4>> GdalLines(const std::filesystem::path& AFile)
{
  std::vector<std::array<double, 4>> lines;
  if (!qtest::PrerequisiteOrNote(
          std::system("/usr/bin/python3 -c 'import ezdxf; from osgeo import ogr' > /dev/null 2>&1") == 0,
          "python3 with ezdxf and GDAL (/usr/bin/python3)"))
    return lines;
  const char* script = R"py(
import sys, ezdxf
from osgeo import ogr
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
if auditor.has_errors or auditor.has_fixes:
    sys.exit("audit: %d errors, %d fixes" % (len(auditor.errors), len(auditor.fixes)))
source = ogr.Open(sys.argv[1])
layer = source.GetLayer(0)
for feature in layer:
    g = feature.GetGeometryRef()
    if g is not None and g.GetGeometryName() == "LINESTRING" and g.GetPointCount() == 2:
        print("%.12g %.12g %.12g %.12g" % (g.GetX(0), g.GetY(0), g.GetX(1), g.GetY(1)))
)py";
  qtest::TempDir dir;
  std::ofstream(dir / "lines.py") << script;
  int status = -1;
  const std::string output = qtest::RunProcess(
      "/usr/bin/python3 " + qtest::ShellQuote((dir / "lines.py").string()) + " " + qtest::ShellQuote(AFile.string()), status);
  EXPECT_EQ(status, 0) << output;
  std::istringstream text(output);
  for (std::array<double, 4> l{}; text >> l[0] >> l[1] >> l[2] >> l[3];) lines.push_back(l);
  return lines;
}

// The linear dimensions drawn wrong before (no group 2, or a block the file lacks): their written blocks, at R12 and
// R2000 and through DWG, hold the dimension line on the line through the definition point along the rotation, cut by
// the arrow heads (0.18 by default) at both ends, and extension lines square to it; no line of another direction.
// GDAL draws the same lines of the written files.
TEST(DXFKeptDimensions, AMissingBlockIsWrittenAsTheDimensionDraws)
{
  struct TLinearCase {
    double P10[2], P13[2], P14[2], Rotation;
    bool Named;
  };
  const TLinearCase cases[] = {{{30, 20}, {0, 0}, {30, 0}, 0, false},
                               {{-10, -51}, {0, -29}, {0, -51}, 90, true},
                               {{20, 10}, {0, 0}, {5, 10}, 90, false}};
  dxfrtest::TGroups entities;
  for (const TLinearCase& c : cases) {
    const dxfrtest::TGroups groups = {
        {0, "DIMENSION"}, {8, "0"},  {10, std::to_string(c.P10[0])}, {20, std::to_string(c.P10[1])}, {30, "0"},
        {70, "32"},       {13, std::to_string(c.P13[0])}, {23, std::to_string(c.P13[1])}, {33, "0"},
        {14, std::to_string(c.P14[0])}, {24, std::to_string(c.P14[1])}, {34, "0"}, {50, std::to_string(c.Rotation)}};
    entities.insert(entities.end(), groups.begin(), groups.end());
    if (c.Named) entities.push_back({2, "*D7"});
  }
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(dxfrtest::FileOf({dxfrtest::Section("ENTITIES", entities)}));
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*dxf);
  const struct {
    const char* Route;
    TkvCADImage* Picture;
    TkvDWGVersion Version;
  } routes[] = {{"R12 DXF", dxf.get(), acR12}, {"R2000 DXF", dxf.get(), acR2000}, {"DWG, then R2000 DXF", dwg.get(), acR2000}};
  qtest::TempDir dir;
  for (const auto& route : routes) {
    SCOPED_TRACE(route.Route);
    const std::string written = dxftest::Write(*route.Picture, route.Version);
    auto blocks = WrittenBlockLines(written);
    // What GDAL draws of the file: the lines of every dimension's block, in one list.
    const std::filesystem::path file = dir / "written.dxf";
    std::ofstream(file, std::ios::binary) << written;
    const std::vector<std::array<double, 4>> drawn = GdalLines(file);
    const auto dimensionRecords = dxftest::Records(dxftest::Section(dxftest::Groups(written), "ENTITIES"), "DIMENSION");
    if (!drawn.empty()) {
      for (const auto& record : dimensionRecords)
        for (const auto& l : blocks[dxftest::ValueOf(record, 2)])
          EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&l](const std::array<double, 4>& d) {
            return std::fabs(d[0] - l[0]) < 1e-9 && std::fabs(d[1] - l[1]) < 1e-9 && std::fabs(d[2] - l[2]) < 1e-9 &&
                   std::fabs(d[3] - l[3]) < 1e-9;
          })) << "GDAL does not draw the block's line " << l[0] << " " << l[1] << " " << l[2] << " " << l[3];
    }
    const auto dimensions = dxftest::Records(dxftest::Section(dxftest::Groups(written), "ENTITIES"), "DIMENSION");
    ASSERT_EQ(dimensions.size(), std::size(cases));
    for (size_t i = 0; i < dimensions.size(); ++i) {
      SCOPED_TRACE(i);
      const TLinearCase& c = cases[i];
      const auto found = blocks.find(dxftest::ValueOf(dimensions[i], 2));
      ASSERT_NE(found, blocks.end());
      const bool vertical = c.Rotation == 90;
      const double at = vertical ? c.P10[0] : c.P10[1];
      const double from = vertical ? c.P13[1] : c.P13[0], to = vertical ? c.P14[1] : c.P14[0];
      double low = 1e300, high = -1e300;
      for (const auto& l : found->second) {
        const bool along = vertical ? l[0] == l[2] : l[1] == l[3];
        const bool across = vertical ? l[1] == l[3] : l[0] == l[2];
        EXPECT_TRUE(along || across) << l[0] << " " << l[1] << " " << l[2] << " " << l[3];
        if (along && (vertical ? l[0] : l[1]) == at) {
          low = std::min({low, vertical ? l[1] : l[0], vertical ? l[3] : l[2]});
          high = std::max({high, vertical ? l[1] : l[0], vertical ? l[3] : l[2]});
        }
      }
      EXPECT_NEAR(low, std::min(from, to) + 0.18, 1e-9);
      EXPECT_NEAR(high, std::max(from, to) - 0.18, 1e-9);
    }
  }
}
