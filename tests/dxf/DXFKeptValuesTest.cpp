// Plain values a drawing gives, kept on every route that holds them and warned where the target holds none: a line
// type's description, a block's description and insertion units, a hatch's seed points, the leader length of a
// radial dimension, an MTEXT's background mask, an attribute's record version, and the drawing's thumbnail.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvLayers.h"
#include "dwg-write/CADtoDWG.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvHatch.h"
#include "text/MText.h"

namespace dxfkeptvalues {

using dxfrtest::Concat;
using dxfrtest::FileOf;
using dxfrtest::Section;
using dxfrtest::Table;
using dxfrtest::TGroup;
using dxfrtest::TGroups;

// A route: the picture read, written as DXF of a version or as DWG, and read again.
struct TRoute {
  const char* Name;
  std::function<TObjectPtr<TkvCADImage>(TkvCADImage&)> Through;
};

const TRoute Routes[] = {
    {"R2000 DXF", [](TkvCADImage& APicture) { return dxftest::ThroughDXF(APicture, acR2000); }},
    {"R2013 DXF", [](TkvCADImage& APicture) { return dxftest::ThroughDXF(APicture, acR2013); }},
    {"DWG", [](TkvCADImage& APicture) { return dxftest::ThroughDWG(APicture); }},
};

TkvDXFEntity* ModelEntity(TkvCADImage& APicture, int AIndex)
{
  const TkvDXFBlock* model = APicture.GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny();
  return model && AIndex < model->GetCount() ? model->GetEntity(AIndex) : nullptr;
}

// A line type with its description, and a block with a description and insertion units (millimetres, 4).
std::string TablesDXF()
{
  const TGroups ltype = {{0, "LTYPE"}, {5, "B1"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbLinetypeTableRecord"},
                         {2, "DASHED"}, {70, "0"}, {3, "Dashed __ __ __"}, {72, "65"}, {73, "2"}, {40, "1"},
                         {49, "0.5"}, {74, "0"}, {49, "-0.5"}, {74, "0"}};
  const TGroups record = {{0, "BLOCK_RECORD"}, {5, "A0"}, {100, "AcDbSymbolTableRecord"},
                          {100, "AcDbBlockTableRecord"}, {2, "DOOR"}, {70, "4"}};
  const TGroups block = {{0, "BLOCK"}, {5, "A1"}, {330, "A0"}, {100, "AcDbEntity"}, {8, "0"},
                         {100, "AcDbBlockBegin"}, {2, "DOOR"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"},
                         {3, "DOOR"}, {1, ""}, {4, "A door of 900"}, {0, "LINE"}, {5, "A2"}, {330, "A0"},
                         {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbLine"}, {10, "0"}, {20, "0"}, {30, "0"},
                         {11, "1"}, {21, "0"}, {31, "0"}, {0, "ENDBLK"}, {5, "A3"}, {330, "A0"},
                         {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockEnd"}};
  return FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFF"}}),
                 Section("TABLES", Concat({Table("LTYPE", ltype), Table("BLOCK_RECORD", record)})),
                 Section("BLOCKS", block)});
}

// The description of a line type and of a block go every route; the block's units every route but an R2000 DWG,
// whose block header holds none (they came with R2007), and which says so. Before R2000 a DXF holds neither of the
// block's: each writer says what it left out.
TEST(DXFKeptValues, DescriptionsAndInsertionUnits)
{
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(TablesDXF()).release());
  for (const TRoute& route : Routes) {
    SCOPED_TRACE(route.Name);
    TObjectPtr<TkvCADImage> picture = route.Through(*read);
    TkvDXFConverter* doc = picture->GetConverter();
    const auto* ltype = EntityAs<TkvDXFLineType>(doc->GetSection(csLTypes)->FindEntByName(u"DASHED"));
    ASSERT_TRUE(ltype);
    ASSERT_TRUE(ltype->GetDescription());
    EXPECT_EQ(*ltype->GetDescription(), u"Dashed __ __ __");
    const auto* block = EntityAs<TkvDXFBlock>(doc->GetSection(csBlocks)->FindEntByName(u"DOOR"));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->GetDescription(), u"A door of 900");
    EXPECT_EQ(block->GetInsertUnits(), std::string(route.Name) == "DWG" ? 0 : 4);
  }
  std::vector<std::string> warnings;
  (void)dxftest::ThroughDWG(*read, &warnings);
  EXPECT_EQ(warnings, std::vector<std::string>{"the insertion units of 1 block were left out: the version written "
                                               "holds none"});
  warnings.clear();
  const auto groups = dxftest::Groups(dxftest::Write(*read, acR14, &warnings));
  std::sort(warnings.begin(), warnings.end());
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "the description of 1 block was left out: the version written holds none",
                          "the insertion units of 1 block were left out: the version written holds none"}));
  const auto ltypes = dxftest::Records(dxftest::Section(groups, "TABLES"), "LTYPE");
  EXPECT_TRUE(std::any_of(ltypes.begin(), ltypes.end(), [](const auto& ARecord) {
    return dxftest::ValueOf(ARecord, 3) == "Dashed __ __ __";
  })) << "R14 holds the line type's description";
}

// A line type no file described (an LTYPE without group 3) is described by its pattern in text.
TEST(DXFKeptValues, ALineTypeWithoutADescriptionIsDescribedByItsPattern)
{
  const TGroups ltype = {{0, "LTYPE"}, {5, "B1"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbLinetypeTableRecord"},
                         {2, "DOTS"}, {70, "0"}, {72, "65"}, {73, "3"}, {40, "0.75"}, {49, "0.5"}, {74, "0"},
                         {49, "-0.25"}, {74, "0"}, {49, "0"}, {74, "0"}};
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}),
                                                         Section("TABLES", Table("LTYPE", ltype))})).release());
  const auto ltypes = dxftest::Records(dxftest::Section(dxftest::Groups(dxftest::Write(*read, acR2000)), "TABLES"),
                                       "LTYPE");
  const auto dots = std::find_if(ltypes.begin(), ltypes.end(),
                                 [](const auto& ARecord) { return dxftest::ValueOf(ARecord, 2) == "DOTS"; });
  ASSERT_NE(dots, ltypes.end());
  EXPECT_EQ(dxftest::ValueOf(*dots, 3), "_ .");
}

// A hatch with two seed points, a radial dimension with its leader length, and an MTEXT with a background mask of a
// true colour (red, index 3 beside it) and a margin of 1.25.
std::string EntitiesDXF()
{
  const TGroups entities = {
      {0, "HATCH"}, {5, "A0"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbHatch"}, {10, "0"}, {20, "0"}, {30, "0"},
      {210, "0"}, {220, "0"}, {230, "1"}, {2, "SOLID"}, {70, "1"}, {71, "0"}, {91, "1"}, {92, "2"}, {72, "0"},
      {73, "1"}, {93, "4"}, {10, "0"}, {20, "0"}, {10, "4"}, {20, "0"}, {10, "4"}, {20, "4"}, {10, "0"}, {20, "4"},
      {97, "0"}, {75, "0"}, {76, "1"}, {98, "2"}, {10, "1"}, {20, "1.5"}, {10, "3"}, {20, "2.5"},
      {0, "DIMENSION"}, {5, "A1"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbDimension"}, {10, "10"}, {20, "0"},
      {30, "0"}, {11, "12"}, {21, "0"}, {31, "0"}, {70, "4"}, {100, "AcDbRadialDimension"}, {15, "15"}, {25, "0"},
      {35, "0"}, {40, "2.5"},
      {0, "MTEXT"}, {5, "A2"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbMText"}, {10, "0"}, {20, "10"}, {30, "0"},
      {40, "1"}, {1, "masked"}, {90, "1"}, {63, "3"}, {421, "16711680"}, {45, "1.25"}, {441, "0"}};
  return FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1018"}, {9, "$HANDSEED"}, {5, "FFF"}}),
                 Section("ENTITIES", entities)});
}

// The seed points and the leader length go every route; the background mask every route that holds one (DXF from
// R2004), and the others say they left it out; a text frame without a fill is written without a fill's values.
TEST(DXFKeptValues, SeedPointsLeaderLengthAndBackgroundMask)
{
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(EntitiesDXF()).release());
  for (const TRoute& route : Routes) {
    SCOPED_TRACE(route.Name);
    TObjectPtr<TkvCADImage> picture = route.Through(*read);
    const auto* hatch = EntityAs<TkvCADCurvePolygon>(ModelEntity(*picture, 0));
    ASSERT_TRUE(hatch);
    EXPECT_EQ(hatch->GetSeedPoints(), (std::vector<TF2DPoint>{{1, 1.5}, {3, 2.5}}));
    const auto* dimension = EntityAs<TkvDXFDimension>(ModelEntity(*picture, 1));
    ASSERT_TRUE(dimension);
    EXPECT_DOUBLE_EQ(dimension->GetLeaderLength(), 2.5);
    const auto* mtext = EntityAs<TkvDXFMText>(ModelEntity(*picture, 2));
    ASSERT_TRUE(mtext);
    const TkvMTextBackground& mask = mtext->GetBackground();
    const bool held = std::string(route.Name) != "R2000 DXF" && std::string(route.Name) != "DWG";
    EXPECT_EQ(mask.Flags, held ? 1 : 0);
    if (held) {
      EXPECT_EQ(mask.Color.Active, acRGBColor);
      EXPECT_EQ(mask.Color.Color, 0x0000FFu);  // red, as the model holds it (0x00BBGGRR)
      EXPECT_EQ(mask.Color.Index, 3);
      EXPECT_DOUBLE_EQ(mask.Scale, 1.25);
    }
  }
  // A text frame alone (16) has no fill: no colour, margin or transparency of one is written.
  const TGroups framed = {{0, "MTEXT"}, {5, "B0"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbMText"}, {10, "0"},
                          {20, "0"}, {30, "0"}, {40, "1"}, {1, "framed"}, {90, "16"}};
  TObjectPtr<TkvCADImage> frame(dxfrtest::LoadDXF(FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1018"}}),
                                                          Section("ENTITIES", framed)})).release());
  const auto texts = dxftest::Records(dxftest::Section(dxftest::Groups(dxftest::Write(*frame, acR2013)), "ENTITIES"),
                                      "MTEXT");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(dxftest::ValueOf(texts[0], 90), "16");
  for (const int code : {63, 421, 45, 441}) EXPECT_FALSE(dxftest::HasCode(texts[0], code)) << code;
  const std::vector<std::string> lost = {"the background mask of 1 MTEXT was left out: the version written holds none"};
  std::vector<std::string> warnings;
  (void)dxftest::ThroughDWG(*read, &warnings);
  EXPECT_EQ(warnings, lost);
  warnings.clear();
  (void)dxftest::Write(*read, acR2000, &warnings);
  EXPECT_EQ(warnings, lost);
}

// From R2010 an attribute's part begins with the record's version (280, 0); its lock flag is the 280 after the
// vertical alignment, as a reader takes them.
TEST(DXFKeptValues, AnAttributeGivesItsVersionBeforeItsLockFlag)
{
  const TGroups attdef = {{0, "ATTDEF"}, {5, "A0"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbText"}, {10, "0"},
                          {20, "0"}, {30, "0"}, {40, "1"}, {1, "V"}, {100, "AcDbAttributeDefinition"}, {280, "0"},
                          {3, "Prompt"}, {2, "TAG"}, {70, "0"}, {74, "0"}, {280, "1"}};
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(
      FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1024"}}), Section("ENTITIES", attdef)})).release());
  for (const TkvDWGVersion version : {acR2007, acR2010, acR2013}) {
    const auto records = dxftest::Records(dxftest::Section(dxftest::Groups(dxftest::Write(*read, version)),
                                                           "ENTITIES"), "ATTDEF");
    ASSERT_EQ(records.size(), 1u) << version;
    std::vector<std::string> after;  // the groups after the subclass marker of the attribute part
    bool in = false;
    for (const dxftest::TGroup& g : records[0]) {
      if (in) after.push_back(std::to_string(g.Code) + ":" + g.Value);
      in = in || (g.Code == 100 && g.Value == "AcDbAttributeDefinition");
    }
    const std::vector<std::string> expected =
        version >= acR2010 ? std::vector<std::string>{"280:0", "3:Prompt", "2:TAG", "70:0", "74:0", "280:1"}
                           : std::vector<std::string>{"3:Prompt", "2:TAG", "70:0", "74:0", "280:1"};
    EXPECT_EQ(after, expected) << version;
  }
}

// The material, plot style and visual style a drawing entity names of its own are left out, counted and said once per
// kind of value; the ones a layer or a viewport names (the default material, the view's visual style) are no loss of
// the entity's.
TEST(DXFKeptValues, StylesAnEntityNamesOfItsOwnAreWarned)
{
  const TGroups layer = {{0, "LAYER"}, {5, "B0"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbLayerTableRecord"},
                         {2, "L"}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"}, {390, "F"}, {347, "E0"}};
  const TGroups entities = {
      {0, "LINE"}, {5, "A0"}, {100, "AcDbEntity"}, {8, "L"}, {347, "E1"}, {390, "E2"}, {348, "E3"},
      {100, "AcDbLine"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "0"}, {31, "0"},
      {0, "CIRCLE"}, {5, "A1"}, {100, "AcDbEntity"}, {8, "L"}, {347, "E1"}, {100, "AcDbCircle"}, {10, "0"},
      {20, "0"}, {30, "0"}, {40, "1"},
      {0, "LINE"}, {5, "A2"}, {100, "AcDbEntity"}, {8, "L"}, {347, "0"}, {100, "AcDbLine"}, {10, "0"}, {20, "0"},
      {30, "0"}, {11, "1"}, {21, "0"}, {31, "0"}};
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1024"}}),
                                                         Section("TABLES", Table("LAYER", layer)),
                                                         Section("ENTITIES", entities)})).release());
  // (The file holds no plot style names: the layer's names nothing, which is warned as such.)
  EXPECT_EQ(read->LoadWarnings(),
            (std::vector<UnicodeString>{
                u"the layer 'L' names the plot style F, which no entry of the drawing's plot style names has: it "
                u"takes the default",
                u"the material of 2 entities was left out: the drawing model holds no materials",
                u"the plot style of 1 entity was left out: the drawing model holds no plot styles",
                u"the visual style of 1 entity was left out: the drawing model holds no visual styles"}));
}

// The display settings of an R2007 viewport have no place in the model: those the authoring program gives every
// viewport are no loss (the writers write none), any other (each case one of them changed, or a sun) is counted and
// said once.
TEST(DXFKeptValues, AViewportsOwnDisplaySettingsAreWarned)
{
  const TGroups ordinary = {{170, "0"}, {61, "5"}, {292, "1"}, {282, "1"}, {141, "0"}, {142, "0"}, {63, "250"},
                            {421, "3355443"}};
  const struct {
    int Code;
    const char* Value;
  } own[] = {{170, "3"}, {61, "10"}, {282, "2"}, {141, "20"}, {142, "-5"}, {63, "5"}, {421, "255"}, {361, "B0"}};
  const auto viewport = [&](const std::string& AHandle, int ACode, const char* AValue) {
    TGroups groups = {{0, "VIEWPORT"}, {5, AHandle}, {67, "1"}, {8, "0"}, {100, "AcDbEntity"}, {100, "AcDbViewport"},
                      {10, "5"}, {20, "4"}, {30, "0"}, {40, "10"}, {41, "8"}, {68, "2"}, {69, "2"}};
    for (const auto& group : ordinary) groups.push_back(group.Code == ACode ? TGroup{ACode, AValue} : group);
    if (ACode == 361) groups.push_back({361, AValue});
    return groups;
  };
  // (The paper space without a layout is given one, which the load says too.)
  const auto warningsOf = [](const TGroups& AEntities) {
    TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1021"}}),
                                                           Section("ENTITIES", AEntities)})).release());
    std::vector<UnicodeString> warnings;
    for (const UnicodeString& warning : read->LoadWarnings())
      if (warning.find(u"paper-space block") == UnicodeString::npos) warnings.push_back(warning);
    return warnings;
  };
  EXPECT_EQ(warningsOf(viewport("C0", 0, "")), std::vector<UnicodeString>{});
  for (const auto& c : own) {
    SCOPED_TRACE(c.Code);
    TGroups entities = viewport("C0", 0, "");
    for (const TGroup& group : viewport("C1", c.Code, c.Value)) entities.push_back(group);
    for (const TGroup& group : viewport("C2", c.Code, c.Value)) entities.push_back(group);
    EXPECT_EQ(warningsOf(entities),
              (std::vector<UnicodeString>{u"the display settings of 2 viewports were left out (lighting, ambient "
                                          u"colour, brightness and contrast, sun, shade plot mode, grid frequency): "
                                          u"the drawing model holds none"}));
  }
}

// The display settings of an R2007 VPORT entry have no place in the model either: those the authoring program gives
// every entry (with its visual style and sun, a SUN object warned by itself) are no loss, any other (each case one of
// them changed, or a background or shade plot named) is counted and said once.
TEST(DXFKeptValues, AVportEntrysOwnDisplaySettingsAreWarned)
{
  const TGroups ordinary = {{60, "3"},   {61, "5"},   {292, "1"}, {282, "1"},      {141, "0"},
                            {142, "0"},  {63, "250"}, {421, "3355443"}, {348, "9F"}, {361, "A0"}};
  const TGroup own[] = {{60, "7"},    {61, "10"}, {282, "2"},  {141, "20"}, {142, "-5"},
                        {63, "5"},    {421, "255"}, {332, "B0"}, {333, "B1"}};
  const auto vport = [&](const std::string& AHandle, const std::string& AName, const TGroup& AOwn) {
    TGroups groups = {{0, "VPORT"}, {5, AHandle}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbViewportTableRecord"},
                      {2, AName},   {70, "0"},    {40, "10"},                      {41, "2"}};
    for (const TGroup& group : ordinary) groups.push_back(group.Code == AOwn.Code ? AOwn : group);
    if (AOwn.Code == 332 || AOwn.Code == 333) groups.push_back(AOwn);
    return groups;
  };
  const auto warningsOf = [](const TGroups& AEntries) {
    TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1021"}}),
                                                           Section("TABLES", Table("VPORT", AEntries))}))
                                     .release());
    EXPECT_EQ(read->GetConverter()->GetSection(csVPorts)->GetCount(), 3);
    std::vector<UnicodeString> warnings;
    for (const UnicodeString& warning : read->LoadWarnings())
      if (warning.find(u"display settings") != UnicodeString::npos) warnings.push_back(warning);
    return warnings;
  };
  const TGroup none{0, ""};
  EXPECT_EQ(warningsOf(Concat({vport("A1", "*ACTIVE", none), vport("A2", "SECOND", none),
                               vport("A3", "THIRD", none)})),
            std::vector<UnicodeString>{});
  for (const TGroup& c : own) {
    SCOPED_TRACE(c.Code);
    EXPECT_EQ(warningsOf(Concat({vport("A1", "*ACTIVE", none), vport("A2", "SECOND", c), vport("A3", "THIRD", c)})),
              (std::vector<UnicodeString>{u"the display settings of 2 VPORT entries were left out (grid display, "
                                          u"lighting, brightness and contrast, ambient colour, background): the "
                                          u"drawing model holds none"}));
  }
}

// A 1 x 1 bitmap of 24 bits (a red pixel): the information header, then the pixel row padded to 4 bytes.
const std::string ThumbnailHex = "28000000010000000100000001001800000000000400000000000000000000000000000000000000"
                                 "0000FF00";

std::vector<uint8_t> BytesOfHex(const std::string& AHex)
{
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < AHex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(AHex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The thumbnail of a DXF is kept: written in its THUMBNAILIMAGE section from R2000 on (read again the same), as
// the preview of a DWG, and left out with a warning before R2000.
TEST(DXFKeptValues, TheThumbnail)
{
  const std::string dxf = FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}),
                                  Section("ENTITIES", {{0, "LINE"}, {5, "A0"}, {8, "0"}, {10, "0"}, {20, "0"},
                                                       {11, "1"}, {21, "1"}}),
                                  Section("THUMBNAILIMAGE", {{90, "44"}, {310, ThumbnailHex}})});
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(dxf).release());
  const std::vector<uint8_t> bitmap = BytesOfHex(ThumbnailHex);
  EXPECT_EQ(read->GetConverter()->GetThumbnail(), bitmap);
  EXPECT_TRUE(read->LoadWarnings().empty());
  for (const TkvDWGVersion version : {acR2000, acR2013}) {
    std::vector<std::string> warnings;
    const std::string written = dxftest::Write(*read, version, &warnings);
    EXPECT_TRUE(warnings.empty()) << version;
    EXPECT_EQ(dxftest::Section(dxftest::Groups(written), "THUMBNAILIMAGE"),
              (std::vector<dxftest::TGroup>{{90, "44"}, {310, ThumbnailHex}}))
        << version;
    EXPECT_EQ(dxfrtest::LoadDXF(written)->GetConverter()->GetThumbnail(), bitmap) << version;
  }
  for (const TkvDWGVersion version : {acR12, acR14}) {
    std::vector<std::string> warnings;
    const auto groups = dxftest::Groups(dxftest::Write(*read, version, &warnings));
    EXPECT_TRUE(dxftest::Section(groups, "THUMBNAILIMAGE").empty()) << version;
    EXPECT_EQ(warnings, std::vector<std::string>{"the drawing's thumbnail was left out: the version written holds none"})
        << version;
  }
  // The DWG's preview is the thumbnail itself.
  TkvCADtoDWG writer(read.get());
  plat::TMemoryStream written;
  writer.SaveToStream(written);
  const std::vector<uint8_t>& bytes = written.Bytes();
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), bitmap.begin(), bitmap.end()), bytes.end());
  EXPECT_TRUE(writer.Warnings().empty());
}

// Thumbnail data that is no bitmap a DWG preview holds is left out of the DWG, whose writer draws its own preview
// and says so; a section whose size disagrees with its data keeps the data, with the reader's warning.
TEST(DXFKeptValues, AThumbnailTheWritersCannotKeepIsWarned)
{
  const std::string dxf = FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}),
                                  Section("THUMBNAILIMAGE", {{90, "9"}, {310, "0102030405"}})});
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(dxf).release());
  EXPECT_EQ(read->GetConverter()->GetThumbnail(), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(read->LoadWarnings(), std::vector<UnicodeString>{u"the THUMBNAILIMAGE section holds 5 bytes where its "
                                                             u"size (90) says 9: the bytes it holds were kept"});
  std::vector<std::string> warnings;
  (void)dxftest::ThroughDWG(*read, &warnings);
  EXPECT_EQ(warnings, std::vector<std::string>{"the drawing's thumbnail was left out: it is no bitmap a DWG preview "
                                               "holds (the preview was drawn anew)"});
}

}  // namespace dxfkeptvalues
