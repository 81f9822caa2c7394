// SVG drawings written to DXF by our writer and read back by our reader: the SVG entities come back from their
// extended data with their kinds, properties and geometry; python3-ezdxf reads the written files without error.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "dxf/CADtoDXF.h"
#include "dxf/DXF.h"
#include "formats/SVGText.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RasterCanvas.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"
#include "SvgTestSupport.h"

namespace svg_dxf_test {

using namespace svgtest;

std::string SvgDxfWrite(TkvCADImage& APicture)
{
  TkvCADtoDXF writer(&APicture);
  writer.SetVersion(acR2000);
  plat::TMemoryStream stream;
  writer.SaveToStream(stream);
  return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

std::unique_ptr<TkvCADdxfImage> SvgDxfRead(const std::string& AText)
{
  auto image = std::make_unique<TkvCADdxfImage>();
  plat::TMemoryStream stream{std::vector<uint8_t>(AText.begin(), AText.end())};
  image->loadFromStream(stream);
  return image;
}

// Every SVG entity of a picture's model, depth first, copies inside uses included.
std::vector<TkvSVGContainer*> SvgDxfEntities(TkvCADImage& AImage)
{
  std::vector<TkvSVGContainer*> all;
  TkvDXFLayout* model = AImage.GetConverter()->GetModelLayout();
  SvgCollectAll(model ? model->GetPaperSpaceBlockIfAny() : nullptr, all);
  return all;
}

// The kinds of the plain entities an SVG entity built, in order.
std::vector<int> SvgDxfGeometryKinds(const TkvSVGContainer& AEntity)
{
  std::vector<int> kinds;
  for (const TkvDXFEntity* e : SvgGeometry(AEntity))
    if (!dynamic_cast<const TkvSVGContainer*>(e)) kinds.push_back(e->GetEntType());
  return kinds;
}

// The fill rules the filled areas an SVG entity built keep, in order.
std::vector<int> SvgDxfFillModes(const TkvSVGContainer& AEntity)
{
  std::vector<int> modes;
  for (const TkvDXFEntity* e : SvgGeometry(AEntity))
    if (const auto* fill = dynamic_cast<const TkvCADPolyPolygon*>(e)) modes.push_back(fill->GetFillMode());
  return modes;
}

// The number of blocks whose names SVG entities give their own blocks ("*IB-n").
int SvgDxfOwnBlocks(TkvCADImage& AImage)
{
  int count = 0;
  const TkvDXFGroup* blocks = AImage.GetConverter()->GetSection(csBlocks);
  for (int i = 0; blocks && i < blocks->GetCount(); ++i)
    if (blocks->GetEntity(i)->GetName().starts_with(u"*IB-")) ++count;
  return count;
}

struct SvgDxfCase {
  const char* Name;
  const char* Body;
  bool BlocksKept;  // every block read is taken again; a use builds its copies into a new one
};

const SvgDxfCase kSvgDxfCases[] = {
    {"rect", R"svg(<rect id="r" x="10" y="20" width="30" height="40" rx="4" fill="#ff0000" stroke="#000000"
stroke-width="2"/>)svg", true},
    {"circle", R"svg(<circle cx="50" cy="50" r="10" stroke="#0000ff" fill="none"/>)svg", true},
    {"ellipse", R"svg(<ellipse cx="100" cy="60" rx="20" ry="8" fill="#00ff00" fill-opacity="0.5"/>)svg", true},
    {"polyline", R"svg(<polyline points="10,100 30,120 50,100" stroke="#000000" fill="none"/>)svg", true},
    {"polygon", R"svg(<polygon points="60,100 80,130 100,100" fill="#0000ff" stroke-dasharray="4 2"
stroke="#000000"/>)svg", true},
    {"line", R"svg(<line x1="110" y1="100" x2="150" y2="140" stroke="#ff00ff" stroke-width="3"/>)svg", true},
    {"path", R"svg(<path d="M120 20 h40 v30 z M10 10 C20 0 40 0 50 10 A10 5 30 0 1 70 20" fill="#808080"
stroke="#000000" fill-rule="evenodd"/>)svg", true},
    {"group", R"svg(<g transform="translate(20,150) rotate(15)" stroke="#000000"><rect width="30" height="10"
fill="none"/><circle cx="50" r="5" fill="#00ffff"/></g>)svg", true},
    {"use", R"svg(<defs><rect id="t" width="10" height="5" fill="#ff0000"/></defs><use href="#t" x="30" y="40"/>
<use href="#t" x="60" y="40" transform="scale(2)"/>)svg", false},
    {"text", R"svg(<text x="10 20 30" y="50" font-size="12" text-anchor="middle" fill="#0000ff">Hel&#x6C;o
<tspan dy="5" fill="none" stroke="#ff0000">World</tspan></text>)svg", true},
    {"textPath", R"svg(<defs><path id="p" d="M10 80 Q60 20 110 80"/></defs><text font-size="10"><textPath
href="#p">Along the curve</textPath></text>)svg", true},
};

TEST(SvgDxf, SvgEntitiesComeBackFromTheirExtendedData)
{
  RegisterSVGEntityCreators();
  std::vector<std::string> written;
  for (const SvgDxfCase& c : kSvgDxfCases) {
    SCOPED_TRACE(c.Name);
    auto svg = SvgLoad(std::string(R"(<svg width="200" height="200">)") + c.Body + "</svg>");
    const std::string dxf = SvgDxfWrite(*svg);
    const auto file = qtest::ArtifactsDir() / ("svg_dxf_" + std::string(c.Name) + ".dxf");
    std::ofstream(file, std::ios::binary) << dxf;
    written.push_back(file.string());
    auto back = SvgDxfRead(dxf);
    // Saved once more from the drawing read back: the same entities go out again.
    const auto again = qtest::ArtifactsDir() / ("svg_dxf_" + std::string(c.Name) + "_again.dxf");
    std::ofstream(again, std::ios::binary) << SvgDxfWrite(*back);
    written.push_back(again.string());
    const auto before = SvgDxfEntities(*svg), after = SvgDxfEntities(*back);
    if (c.BlocksKept) {
      EXPECT_EQ(SvgDxfOwnBlocks(*back), SvgDxfOwnBlocks(*svg));
    }
    ASSERT_EQ(after.size(), before.size());
    ASSERT_GT(before.size(), 1u);  // the outer svg and what it holds
    for (size_t i = 0; i < before.size(); ++i) {
      const TkvSVGContainer &a = *before[i], &b = *after[i];
      ASSERT_EQ(typeid(b), typeid(a)) << i;
      EXPECT_EQ(b.ID(), a.ID());
      EXPECT_EQ(b.StrokeColor(), a.StrokeColor()) << i;
      EXPECT_EQ(b.FillColor().Color, a.FillColor().Color) << i;
      EXPECT_EQ(b.StrokeWidth(), a.StrokeWidth()) << i;
      EXPECT_EQ(b.FillOpacity(), a.FillOpacity()) << i;
      EXPECT_EQ(b.FillRule(), a.FillRule()) << i;
      EXPECT_EQ(SvgDxfGeometryKinds(b), SvgDxfGeometryKinds(a)) << i;
      EXPECT_EQ(SvgDxfFillModes(b), SvgDxfFillModes(a)) << i;
      if (const auto* text = dynamic_cast<const TkvSVGText*>(&a)) {
        EXPECT_EQ(dynamic_cast<const TkvSVGText&>(b).Text(), text->Text()) << i;
        EXPECT_EQ(dynamic_cast<const TkvSVGText&>(b).FontHeight(), text->FontHeight()) << i;
      }
      if (const auto* text = dynamic_cast<const TkvSVGTextPath*>(&a)) {
        EXPECT_EQ(dynamic_cast<const TkvSVGTextPath&>(b).Text(), text->Text()) << i;
      }
      const TFRect boxA = a.GetBox(), boxB = b.GetBox();
      EXPECT_NEAR(boxB.Left, boxA.Left, 1e-6) << i;
      EXPECT_NEAR(boxB.Top, boxA.Top, 1e-6) << i;
      EXPECT_NEAR(boxB.Right, boxA.Right, 1e-6) << i;
      EXPECT_NEAR(boxB.Bottom, boxA.Bottom, 1e-6) << i;
    }
  }
  if (std::system("/usr/bin/python3 -c 'import ezdxf' > /dev/null 2>&1") != 0) return;
  std::vector<std::string> arguments{"audit"};
  arguments.insert(arguments.end(), written.begin(), written.end());
  EXPECT_NO_THROW(qtest::RunDrawingCompare(arguments));
}

// The groups of a DXF text, one per line pair.
std::string SvgDxfGroups(std::initializer_list<std::pair<int, const char*>> AGroups)
{
  std::string text;
  for (const auto& [code, value] : AGroups) text += std::to_string(code) + "\n" + value + "\n";
  return text;
}

TEST(SvgDxf, CraftedSvgInsertsLoadCleanly)
{
  // A group inside the block it owns, a rectangle inside its own block (which it must not clear under itself), a
  // group-dim of the first block in the model, and a rectangle whose block is the model's own: each comes back as an
  // SVG entity; the file loads and draws without running away.
  RegisterSVGEntityCreators();
  auto svgInsert = [](const char* ABlock, const char* AKind) {
    return SvgDxfGroups({{0, "INSERT"}, {8, "0"}, {2, ABlock}, {10, "0"}, {20, "0"}, {30, "0"}, {1001, "CORVANE"},
                         {1000, "SVG"}, {1070, "70"}, {1070, AKind}, {1070, "62"}, {1070, "0"}, {1070, "441"},
                         {1071, "255"}});
  };
  const std::string dxf = SvgDxfGroups({{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {8, "0"}, {2, "*IB-1"},
                                        {70, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {3, "*IB-1"}}) +
                          svgInsert("*IB-1", "2") +
                          SvgDxfGroups({{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "5"},
                                        {21, "5"}, {31, "0"}, {0, "ENDBLK"}, {8, "0"}, {0, "BLOCK"}, {8, "0"},
                                        {2, "*IB-2"}, {70, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {3, "*IB-2"}}) +
                          svgInsert("*IB-2", "11") + svgInsert("*IB-1", "11") +
                          SvgDxfGroups({{0, "ENDBLK"}, {8, "0"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}}) +
                          svgInsert("*IB-2", "3") +
                          svgInsert("*IB-1", "3") + svgInsert("*MODEL_SPACE", "11") +
                          SvgDxfGroups({{0, "ENDSEC"}, {0, "EOF"}});
  auto back = SvgDxfRead(dxf);
  const auto all = SvgDxfEntities(*back);
  ASSERT_GE(all.size(), 2u);
  EXPECT_NE(dynamic_cast<TkvSVGGroupDim*>(all[0]), nullptr);
  // Rebuilding every entity again clears only what each one built.
  for (TkvSVGContainer* c : all) back->GetConverter()->Loads(c);
  gfx::Bitmap picture(64, 64, gfx::pf24bit);
  back->Draw(picture.canvas(), {0, 0, 64, 64});
}

}  // namespace svg_dxf_test
