// What the tables, the header and the block definitions of a drawing keep on every route: a small drawing as DXF
// text is read, then written as DXF and read again, and written as DWG and read again; each route must give the
// model the values the file gave.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvLayers.h"
#include "entities/DXFConvDimStyles.h"
#include "dwg-read/DWGImage.h"
#include "dwg-write/CADtoDWG.h"
#include "text/DXFConvTableStyles.h"

namespace kept_tables {

using dxfrtest::Concat;
using dxfrtest::FileOf;
using dxfrtest::Section;
using dxfrtest::Table;
using dxfrtest::TGroups;

using dxftest::CheckEveryRoute;
using dxftest::TKeptCase;

TkvDXFDimensionStyle* DimStyleOf(TkvCADImage& APicture, const UnicodeString& AName)
{
  return EntityAs<TkvDXFDimensionStyle>(APicture.GetConverter()->GetSection(csDimStyles)->FindEntByName(AName));
}

// An R2000 drawing: its header variables, the BLOCK_RECORD and DIMSTYLE entries and the BLOCKS given.
std::string R2000Drawing(const TGroups& AHeader, const TGroups& ARecords, const TGroups& ADimStyles,
                         const TGroups& ABlocks)
{
  return FileOf({Section("HEADER", Concat({{{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFF"}}, AHeader})),
                 Section("TABLES", Concat({Table("BLOCK_RECORD", ARecords), Table("DIMSTYLE", ADimStyles)})),
                 Section("BLOCKS", ABlocks)});
}

// A block ARROW (record handle A0) holding a solid: a user's arrow block.
const TGroups ArrowRecord = {{0, "BLOCK_RECORD"}, {5, "A0"}, {100, "AcDbSymbolTableRecord"},
                             {100, "AcDbBlockTableRecord"}, {2, "ARROW"}};
const TGroups ArrowBlock = {{0, "BLOCK"}, {5, "A1"}, {330, "A0"}, {8, "0"}, {2, "ARROW"}, {70, "0"}, {10, "0"},
                            {20, "0"}, {30, "0"}, {3, "ARROW"}, {0, "SOLID"}, {5, "A2"}, {330, "A0"}, {8, "0"},
                            {10, "0"}, {20, "0"}, {11, "-1"}, {21, "0.2"}, {12, "-1"}, {22, "-0.2"}, {13, "-1"},
                            {23, "-0.2"}, {0, "ENDBLK"}, {5, "A3"}, {330, "A0"}, {8, "0"}};

TEST(DXFKeptTables, DimensionStyleValues)
{
  // A style other than the header's: the texts around the measurement, alternate units and their factor, separate
  // arrows, and a user's block as its first arrow.
  const TGroups mine = {{0, "DIMSTYLE"}, {105, "50"}, {100, "AcDbSymbolTableRecord"},
                        {100, "AcDbDimStyleTableRecord"}, {2, "MINE"}, {70, "0"}, {3, "<> mm"}, {4, "[] in"},
                        {41, "3.5"}, {143, "0.03937"}, {170, "1"}, {173, "1"}, {343, "A0"}};
  const TKeptCase cases[] = {
      {"a dimension style", R2000Drawing({}, ArrowRecord, mine, ArrowBlock),
       [](TkvCADImage& APicture) {
         const TkvDXFDimensionStyle* style = DimStyleOf(APicture, u"MINE");
         ASSERT_TRUE(style);
         const TkvDimStyle& d = style->GetDimProps();
         EXPECT_EQ(d.Post, u"<> mm");
         EXPECT_EQ(d.APost, u"[] in");
         EXPECT_DOUBLE_EQ(d.AltF, 0.03937);
         EXPECT_TRUE(d.Alt);
         EXPECT_TRUE(d.Sah);
         EXPECT_DOUBLE_EQ(d.Asz, 3.5);
         const auto* arrow = EntityAs<TkvDXFBlock>(style->GetArrowBlock(2));
         ASSERT_TRUE(arrow);
         EXPECT_EQ(arrow->GetName(), u"ARROW");
       }},
      {"the header's dimension variables",
       R2000Drawing({{9, "$DIMCEN"}, {40, "2.5"}, {9, "$DIMSAH"}, {70, "1"}, {9, "$DIMALTF"}, {40, "0.5"},
                     {9, "$DIMPOST"}, {1, "<>m"}},
                    {}, {}, {}),
       [](TkvCADImage& APicture) {
         const TkvDimStyle& d = APicture.GetConverter()->HeadVarStruct().DimProps;
         EXPECT_EQ(d.Cen, 2.5);
         EXPECT_TRUE(d.Sah);
         EXPECT_EQ(d.AltF, 0.5);
         EXPECT_EQ(d.Post, u"<>m");
       }},
      {"metric", R2000Drawing({{9, "$MEASUREMENT"}, {70, "1"}}, {}, {}, {}),
       [](TkvCADImage& APicture) { EXPECT_TRUE(APicture.GetConverter()->HeadVarStruct().Measurement); }},
      {"imperial", R2000Drawing({{9, "$MEASUREMENT"}, {70, "0"}}, {}, {}, {}),
       [](TkvCADImage& APicture) { EXPECT_FALSE(APicture.GetConverter()->HeadVarStruct().Measurement); }},
  };
  for (const TKeptCase& c : cases) CheckEveryRoute(c);
}

// The variables of a dimension style beyond the record's fields, by group code, with the values the tests give them
// (none its default): those R2000 holds, and those R2007 added (DIMTFILLCLR is the entry's second group 70).
const std::vector<std::pair<int, double>> R2000Variables = {
    {43, 0.5}, {45, 0.25}, {46, 1.5}, {47, 0.1}, {48, 0.2}, {71, 1},   {72, 1},   {78, 12},  {79, 3},  {142, 0.4},
    {145, 0.3}, {146, 0.75}, {148, 0.05}, {171, 4}, {172, 1}, {175, 1}, {179, 3}, {272, 5}, {273, 4}, {274, 3},
    {275, 1},  {276, 2},  {277, 4},  {278, 44}, {279, 2}, {280, 3},  {283, 0},  {284, 8},  {285, 12}, {286, 4},
    {288, 1},  {289, 1}};
const std::vector<std::pair<int, double>> R2007Variables = {{49, 2.5}, {50, 30}, {69, 2}, {70, 5}, {90, 1}, {290, 1}};

// An R2007 drawing with a line type DASHED (handle 60) and a dimension style MORE that gives AVariables, then its
// dimension line's line type and its first extension line's by handle (345, 346).
std::string MoreVariablesDrawing(const std::vector<std::pair<int, double>>& AVariables)
{
  TGroups style = {{0, "DIMSTYLE"}, {105, "50"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbDimStyleTableRecord"},
                   {2, "MORE"},     {70, "0"}};
  for (const auto& [code, value] : AVariables) {
    std::ostringstream text;
    text << value;
    style.push_back({code, text.str()});
  }
  style.push_back({345, "60"});
  style.push_back({346, "60"});
  const TGroups lineType = {{0, "LTYPE"}, {5, "60"},  {100, "AcDbSymbolTableRecord"}, {100, "AcDbLinetypeTableRecord"},
                            {2, "DASHED"}, {70, "0"}, {3, "__ __"}, {72, "65"}, {73, "2"}, {40, "0.75"}, {49, "0.5"},
                            {74, "0"},     {49, "-0.25"}, {74, "0"}};
  return FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1021"}, {9, "$HANDSEED"}, {5, "FFF"}}),
                 Section("TABLES", Concat({Table("LTYPE", lineType), Table("DIMSTYLE", style)}))});
}

// Whether the style MORE of APicture holds each of AVariables with its value.
void ExpectMoreVariables(TkvCADImage& APicture, const std::vector<std::pair<int, double>>& AVariables)
{
  const TkvDXFDimensionStyle* style = DimStyleOf(APicture, u"MORE");
  ASSERT_TRUE(style);
  for (const auto& [code, value] : AVariables) {
    SCOPED_TRACE(code);
    const double* held = style->GetDimProps().MoreVar(code);
    ASSERT_TRUE(held);
    EXPECT_NEAR(*held, value, 1e-9);
  }
}

TEST(DXFKeptTables, DimensionStyleVariablesBeyondTheRecord)
{
  CheckEveryRoute({"the variables R2000 holds", MoreVariablesDrawing(R2000Variables),
                   [](TkvCADImage& APicture) { ExpectMoreVariables(APicture, R2000Variables); }});
  // Those R2007 added, and the line types: kept through R2013 DXF.
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(MoreVariablesDrawing(R2007Variables)).release());
  TObjectPtr<TkvCADImage> written = dxftest::ThroughDXF(*read, acR2013);
  for (TkvCADImage* picture : {read.get(), written.get()}) {
    ExpectMoreVariables(*picture, R2007Variables);
    const TkvDXFDimensionStyle* style = DimStyleOf(*picture, u"MORE");
    ASSERT_TRUE(style);
    EXPECT_EQ(style->GetDimProps().LineTypes[0], u"DASHED");
    EXPECT_EQ(style->GetDimProps().LineTypes[1], u"DASHED");
    EXPECT_EQ(style->GetDimProps().LineTypes[2], u"");
    // The first group 70 stays the entry's flags.
    EXPECT_EQ(style->GetFlags(), 0);
  }
}

TEST(DXFKeptTables, DimensionStyleVariablesAVersionDoesNotHoldAreWarned)
{
  const std::string all =
      "the dimension variables of 1 dimension style were left out: the version written holds none of them (";
  const std::string r2007 = "DIMFXL, DIMJOGANG, DIMTFILL, DIMTFILLCLR, DIMARCSYM, DIMFXLON, DIMLTYPE, DIMLTEX1)";
  TObjectPtr<TkvCADImage> later(dxfrtest::LoadDXF(MoreVariablesDrawing(R2007Variables)).release());
  TObjectPtr<TkvCADImage> r2000(dxfrtest::LoadDXF(MoreVariablesDrawing(R2000Variables)).release());
  const auto hasWarning = [](const std::vector<std::string>& AWarnings, const std::string& AText) {
    return std::find(AWarnings.begin(), AWarnings.end(), AText) != AWarnings.end();
  };
  {
    SCOPED_TRACE("R2000 DXF");
    std::vector<std::string> warnings;
    dxftest::Write(*later, acR2000, &warnings);
    EXPECT_TRUE(hasWarning(warnings, all + r2007)) << ::testing::PrintToString(warnings);
    warnings.clear();
    dxftest::Write(*later, acR2013, &warnings);
    EXPECT_FALSE(hasWarning(warnings, all + r2007));
  }
  {
    SCOPED_TRACE("R2000 DWG");
    std::vector<std::string> warnings;
    dxftest::ThroughDWG(*later, &warnings);
    EXPECT_TRUE(hasWarning(warnings, all + r2007)) << ::testing::PrintToString(warnings);
  }
  {
    // R12 holds its own set (DIMDLI .. DIMSOXD), which the file written keeps, and none of those R13 and R2000
    // added.
    SCOPED_TRACE("R12 DXF");
    std::vector<std::string> warnings;
    const std::string written = dxftest::Write(*r2000, acR12, &warnings);
    EXPECT_TRUE(hasWarning(warnings, all + "DIMAZIN, DIMALTRND, DIMADEC, DIMTDEC, DIMALTU, DIMALTTD, DIMAUNIT, "
                                           "DIMFRAC, DIMLUNIT, DIMDSEP, DIMTMOVE, DIMJUST, DIMTOLJ, DIMTZIN, "
                                           "DIMALTZ, DIMALTTZ, DIMUPT, DIMATFIT, DIMLTYPE, DIMLTEX1)"))
        << ::testing::PrintToString(warnings);
    std::vector<std::pair<int, double>> r12;
    for (const auto& [code, value] : R2000Variables)
      if (DimMoreVarOfCode(code)->HeldBy(acR12)) r12.push_back({code, value});
    ExpectMoreVariables(*dxfrtest::LoadDXF(written), r12);
    // Nor the fields of the record R13 added: those other than their defaults are named first (the dimension line's
    // weight by layer, where a reader of R12 gives it by block).
    warnings.clear();
    dxftest::Write(*dxfrtest::LoadDXF(MoreVariablesDrawing({{271, 2}, {281, 1}, {371, -1}})), acR12, &warnings);
    EXPECT_TRUE(hasWarning(warnings, all + "DIMDEC, DIMSD1, DIMLWD, DIMLTYPE, DIMLTEX1)"))
        << ::testing::PrintToString(warnings);
  }
}

TEST(DXFKeptTables, TableStyles)
{
  // Border colours 66 and 67 (not the flags of entities, children follow and paper space, that the groups are
  // elsewhere), and a second style after the first.
  TGroups style = {{0, "TABLESTYLE"}, {5, "F"}, {330, "E"}, {100, "AcDbTableStyle"}, {3, "parts list"}, {70, "1"},
                   {71, "0"}, {40, "0.25"}, {41, "0.125"}, {280, "1"}, {281, "0"}};
  for (const char* text : {"1", "2", "3"})
    style.insert(style.end(), {{7, "NOTES"}, {140, text}, {170, "5"}, {62, text}, {63, "0"}, {283, "1"}, {274, "25"},
                               {284, "1"}, {64, "5"}, {275, "-2"}, {285, "0"}, {65, "0"}, {66, "4"}, {67, "6"}});
  TGroups objects = {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {3, "ACAD_TABLESTYLE"},
                     {350, "E"}, {0, "DICTIONARY"}, {5, "E"}, {330, "C"}, {100, "AcDbDictionary"}, {3, "PARTS"},
                     {350, "F"}, {3, "SECOND"}, {350, "10"}};
  objects.insert(objects.end(), style.begin(), style.end());
  objects.insert(objects.end(), {{0, "TABLESTYLE"}, {5, "10"}, {330, "E"}, {100, "AcDbTableStyle"}, {3, "second"}});
  const std::string dxf = FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}),
                                  Section("TABLES", Table("STYLE", {{0, "STYLE"}, {5, "40"}, {2, "NOTES"}, {70, "0"},
                                                                    {3, "romans.shx"}})),
                                  Section("OBJECTS", objects)});
  CheckEveryRoute({"table style", dxf, [](TkvCADImage& APicture) {
                     const TkvDXFGroup* styles = APicture.GetConverter()->GetSection(csTableStyles);
                     ASSERT_TRUE(styles);
                     const auto* parts = EntityAs<TkvDXFAcadTableStyle>(styles->FindEntByName(u"PARTS"));
                     ASSERT_TRUE(parts);
                     EXPECT_EQ(parts->GetDescription(), u"parts list");
                     const auto* second = EntityAs<TkvDXFAcadTableStyle>(styles->FindEntByName(u"SECOND"));
                     ASSERT_TRUE(second);
                     EXPECT_EQ(second->GetDescription(), u"second");
                     EXPECT_EQ(parts->GetFlowDirection(), 1);
                     EXPECT_EQ(parts->GetHorzCellMargin(), 0.25);
                     EXPECT_EQ(parts->GetVertCellMargin(), 0.125);
                     EXPECT_TRUE(parts->GetTitleSuppressed());
                     EXPECT_FALSE(parts->GetHeaderSuppressed());
                     for (const TkvAcadTableCellType type : {cttData, cttTitle, cttHeader}) {
                       const TkvAcadTableCellStyle* cells = parts->GetCellStyle(type);
                       ASSERT_TRUE(cells);
                       const auto n = static_cast<uint32_t>(type) + 1;
                       EXPECT_EQ(cells->GetTextHeight(), n);
                       EXPECT_EQ(cells->GetCellAlignment(), 5);
                       EXPECT_EQ(cells->GetTextColor().Color, n);
                       EXPECT_EQ(cells->GetFillColor().Color, 0u);  // by block
                       EXPECT_TRUE(cells->GetBkColorOn());
                       EXPECT_DOUBLE_EQ(cells->GetBorderLineWeight(0), 0.25);
                       EXPECT_TRUE(cells->GetBorderVisible(0));
                       EXPECT_EQ(cells->GetBorderColor(0).Color, 5u);
                       EXPECT_EQ(cells->GetBorderColor(2).Color, 4u);
                       EXPECT_EQ(cells->GetBorderColor(3).Color, 6u);
                       EXPECT_EQ(cells->GetBorderLineWeight(1), LineWeightByBlock);
                       EXPECT_FALSE(cells->GetBorderVisible(1));
                       ASSERT_TRUE(cells->GetTextStyle());
                       EXPECT_EQ(cells->GetTextStyle()->GetName(), u"NOTES");
                     }
                   }});
}

TEST(DXFKeptTables, EntitiesOnNoLayerAreOnLayerZero)
{
  // The arrow block the dimension style needs is made on load, its entities on no layer; the current layer is
  // another.
  const std::string dxf = FileOf(
      {Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$CLAYER"}, {8, "WALLS"}}),
       Section("TABLES", Concat({Table("LAYER", {{0, "LAYER"}, {5, "30"}, {2, "0"}, {70, "0"}, {62, "7"},
                                                 {0, "LAYER"}, {5, "31"}, {2, "WALLS"}, {70, "0"}, {62, "1"}}),
                                 Table("DIMSTYLE", {{0, "DIMSTYLE"}, {105, "40"}, {2, "STANDARD"}, {70, "0"}})}))});
  CheckEveryRoute({"arrow block", dxf, [](TkvCADImage& APicture) {
                     const TkvDXFBlock* arrow = APicture.GetConverter()->BlockByName(u"_CLOSEDFILLED");
                     ASSERT_TRUE(arrow);
                     ASSERT_GT(arrow->GetCount(), 0);
                     for (const TkvDXFEntity* entity : {static_cast<const TkvDXFEntity*>(arrow),
                                                                 static_cast<const TkvDXFEntity*>(arrow->GetEntity(0))}) {
                       const TkvDXFEntity* layer = entity->GetLayer();
                       EXPECT_TRUE(!layer || layer->GetName() == u"0") << UnicodeToUtf8(layer->GetName());
                     }
                   }});
}

// A line type keeps the total pattern length its file gives, also one that is not the sum of its dashes; a line type
// given none is written with that sum.
TEST(DXFKeptTables, ALineTypeKeepsTheTotalLengthItIsGiven)
{
  const TGroups types = {{0, "LTYPE"}, {5, "40"}, {2, "DASHED"}, {70, "0"}, {3, "Dashed"}, {72, "65"}, {73, "2"},
                         {40, "19.05"}, {49, "12.7"}, {49, "-6.123"}, {0, "LTYPE"}, {5, "41"}, {2, "DOTS"},
                         {70, "0"}, {3, "Dots"}, {72, "65"}, {73, "2"}, {49, "0"}, {49, "-0.25"}};
  const std::string dxf =
      FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}), Section("TABLES", Table("LTYPE", types))});
  CheckEveryRoute({"line type lengths", dxf, [](TkvCADImage& APicture) {
                     const TkvDXFGroup* table = APicture.GetConverter()->GetSection(csLTypes);
                     const auto* dashed = EntityAs<TkvDXFLineType>(table->FindEntByName(u"DASHED"));
                     ASSERT_TRUE(dashed);
                     ASSERT_TRUE(dashed->GetTotalLength());
                     EXPECT_EQ(*dashed->GetTotalLength(), 19.05);
                     // As read it has none; written it has the sum of its dashes.
                     const auto* dots = EntityAs<TkvDXFLineType>(table->FindEntByName(u"DOTS"));
                     ASSERT_TRUE(dots);
                     EXPECT_EQ(dots->GetTotalLength().value_or(0.25), 0.25);
                   }});
  auto picture = dxfrtest::LoadDXF(dxf);
  for (const TkvDWGVersion version : {acR12, acR2000}) {
    const auto written = dxftest::Records(
        dxftest::Section(dxftest::Groups(dxftest::Write(*picture, version)), "TABLES"), "LTYPE");
    const auto byName = [&written](const char* AName) {
      for (const auto& record : written)
        if (dxftest::ValueOf(record, 2) == AName) return dxftest::ValueOf(record, 40);
      return std::string();
    };
    EXPECT_EQ(byName("DASHED"), "19.05") << version;
    EXPECT_EQ(byName("DOTS"), "0.25") << version;
  }
}

// The flag word of a line type from an R2007 or later DWG holds a bit of its own (256) beside the external-reference
// bits DXF defines for a line type (16, 32, 64): those are written, the other is left out with a warning.
TEST(DXFKeptTables, ALineTypeIsWrittenWithTheFlagsDXFDefinesForIt)
{
  const TGroups types = {{0, "LTYPE"}, {5, "40"}, {2, "X|DASH"}, {70, "48"}, {3, ""}, {72, "65"}, {73, "0"},
                         {40, "0"}, {0, "LTYPE"}, {5, "41"}, {2, "PLAIN"}, {70, "0"}, {3, ""}, {72, "65"},
                         {73, "0"}, {40, "0"}};
  auto picture = dxfrtest::LoadDXF(
      FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}), Section("TABLES", Table("LTYPE", types))}));
  TkvDXFGroup* table = picture->GetConverter()->GetSection(csLTypes);
  for (const char16_t* name : {u"X|DASH", u"PLAIN"}) {
    TkvDXFEntity* type = table->FindEntByName(name);
    ASSERT_TRUE(type);
    type->SetFlags(type->GetFlags() | 256 | 64);
  }
  std::vector<std::string> warnings;
  const auto written = dxftest::Records(
      dxftest::Section(dxftest::Groups(dxftest::Write(*picture, acR2013, &warnings)), "TABLES"), "LTYPE");
  std::map<std::string, std::string> flags;
  for (const auto& record : written) flags[dxftest::ValueOf(record, 2)] = dxftest::ValueOf(record, 70);
  EXPECT_EQ(flags["X|DASH"], "112");
  EXPECT_EQ(flags["PLAIN"], "0");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("flags DXF does not define were left out: 256"), std::string::npos) << warnings[0];
}

TEST(DXFKeptTables, BlockRecordsAndBlocksKeepTheirHandles)
{
  // An anonymous block and a named one: the BLOCK_RECORD's handle stays the record's and the BLOCK's the block's
  // (anonymous blocks are told apart by their record's handle alone).
  TGroups records, blocks, entities;
  for (const auto& [name, record, block] : {std::tuple{"*U5", "B0", "B1"}, std::tuple{"DOOR", "C0", "C1"}}) {
    const TGroups r = {{0, "BLOCK_RECORD"}, {5, record}, {100, "AcDbSymbolTableRecord"},
                       {100, "AcDbBlockTableRecord"}, {2, name}};
    const TGroups b = {{0, "BLOCK"}, {5, block}, {330, record}, {8, "0"}, {2, name},
                       {70, name[0] == '*' ? "1" : "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {3, name},
                       {0, "LINE"}, {8, "0"}, {330, record}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "0"},
                       {31, "0"}, {0, "ENDBLK"}, {8, "0"}, {330, record}};
    const TGroups e = {{0, "INSERT"}, {8, "0"}, {2, name}, {10, "0"}, {20, "0"}, {30, "0"}};
    records.insert(records.end(), r.begin(), r.end());
    blocks.insert(blocks.end(), b.begin(), b.end());
    entities.insert(entities.end(), e.begin(), e.end());
  }
  std::string dxf = R2000Drawing({}, records, {}, blocks);
  dxf.insert(dxf.rfind("  0\r\nEOF"), dxfrtest::TextDXF(Section("ENTITIES", entities)));
  CheckEveryRoute({"blocks", dxf, [](TkvCADImage& APicture) {
                     std::map<uint64_t, uint64_t> recordToBlock;
                     const TkvDXFGroup* all = APicture.GetConverter()->GetSection(csBlocks);
                     for (int i = 0; i < all->GetCount(); ++i)
                       if (auto* block = EntityAs<TkvDXFBlock>(all->GetEntity(i)))
                         recordToBlock[block->GetBlockRecord()->GetHandle()] = block->GetHandle();
                     EXPECT_EQ(recordToBlock[0xB0], 0xB1u);
                     EXPECT_EQ(recordToBlock[0xC0], 0xC1u);
                   }});
}

// A drawing whose model layout and two paper layouts have blocks of their own: Layout1 (tab 1) the block
// *Paper_Space0, Layout2 (tab 2) the block *Paper_Space, which makes it the active paper layout; each paper layout
// holds a line.
std::string TwoPaperLayouts(const char* ATileMode)
{
  struct TLayout {
    const char *Name, *Record, *Block, *Handle, *Tab;
  };
  const TLayout layouts[] = {{"Model", "1F", "*Model_Space", "22", "0"},
                             {"Layout1", "58", "*Paper_Space0", "59", "1"},
                             {"Layout2", "5D", "*Paper_Space", "5E", "2"}};
  TGroups records, blocks, dictionary = {{0, "DICTIONARY"}, {5, "D"}, {330, "C"}, {100, "AcDbDictionary"}};
  TGroups objects = {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {3, "ACAD_LAYOUT"},
                     {350, "D"}};
  for (const TLayout& l : layouts) {
    const TGroups r = {{0, "BLOCK_RECORD"}, {5, l.Record}, {100, "AcDbSymbolTableRecord"},
                       {100, "AcDbBlockTableRecord"}, {2, l.Block}, {340, l.Handle}};
    TGroups b = {{0, "BLOCK"}, {330, l.Record}, {8, "0"}, {2, l.Block}, {70, "0"}, {10, "0"}, {20, "0"},
                 {30, "0"}, {3, l.Block}};
    if (l.Tab[0] != '0')
      b.insert(b.end(), {{0, "LINE"}, {330, l.Record}, {67, "1"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"},
                         {11, l.Tab}, {21, "1"}, {31, "0"}});
    b.insert(b.end(), {{0, "ENDBLK"}, {330, l.Record}, {8, "0"}});
    records.insert(records.end(), r.begin(), r.end());
    blocks.insert(blocks.end(), b.begin(), b.end());
    dictionary.insert(dictionary.end(), {{3, l.Name}, {350, l.Handle}});
  }
  objects.insert(objects.end(), dictionary.begin(), dictionary.end());
  for (const TLayout& l : layouts)
    objects.insert(objects.end(), {{0, "LAYOUT"}, {5, l.Handle}, {330, "D"}, {100, "AcDbPlotSettings"},
                                   {100, "AcDbLayout"}, {1, l.Name}, {70, "1"}, {71, l.Tab}, {330, l.Record}});
  std::string dxf = R2000Drawing({{9, "$TILEMODE"}, {70, ATileMode}}, records, {}, blocks);
  dxf.insert(dxf.rfind("  0\r\nEOF"), dxfrtest::TextDXF(Section("OBJECTS", objects)));
  return dxf;
}

TEST(DXFKeptTables, TheActivePaperLayoutAndWhetherItIsCurrent)
{
  // The layout with the drawing's paper-space block stays the active paper layout, and the header says whether
  // paper space is current.
  for (const char* tileMode : {"0", "1"}) {
    CheckEveryRoute({tileMode, TwoPaperLayouts(tileMode), [tileMode](TkvCADImage& APicture) {
                       const TkvDXFConverter* document = APicture.GetConverter();
                       EXPECT_EQ(document->HeadVarStruct().TileMode, tileMode[0] - '0');
                       ASSERT_EQ(APicture.LayoutsCount(), 3);
                       for (int i = 1; i < 3; ++i) {
                         const TkvDXFLayout* layout = APicture.GetLayout(i);
                         const TkvDXFBlock* block = layout->GetPaperSpaceBlockIfAny();
                         ASSERT_TRUE(block);
                         EXPECT_EQ(SameText(block->GetName(), u"*PAPER_SPACE"), layout->GetName() == u"Layout2")
                             << i << ": " << UnicodeToUtf8(layout->GetName()) << " " << UnicodeToUtf8(block->GetName());
                       }
                     }});
  }
}

TEST(DXFKeptTables, ThePaperSpaceBlockIsInPaperSpace)
{
  // Of the two paper layouts, the active one's BLOCK and ENDBLK records are in paper space (67).
  TObjectPtr<TkvCADdxfImage> picture = dxfrtest::LoadDXF(TwoPaperLayouts("1"));
  for (const TkvDWGVersion version : {acR12, acR2000}) {
    SCOPED_TRACE(version == acR12 ? "R12" : "R2000");
    const auto blocks = dxftest::Section(dxftest::Groups(dxftest::Write(*picture, version)), "BLOCKS");
    const auto begins = dxftest::Records(blocks, "BLOCK");
    const auto ends = dxftest::Records(blocks, "ENDBLK");
    ASSERT_EQ(begins.size(), ends.size());
    int papers = 0;
    for (size_t i = 0; i < begins.size(); ++i) {
      std::string name = dxftest::ValueOf(begins[i], 2);
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      SCOPED_TRACE(name);
      // "$PAPER_SPACE" before R13.
      const bool paper = name.substr(1) == "PAPER_SPACE";
      papers += paper ? 1 : 0;
      EXPECT_EQ(dxftest::ValueOf(begins[i], 67), paper ? "1" : "<none>");
      EXPECT_EQ(dxftest::ValueOf(ends[i], 67), paper ? "1" : "<none>");
    }
    EXPECT_EQ(papers, 1);
  }
}

// A layer of an R2000 drawing; APlotStyle its 390 (none when empty).
TGroups PlotStyleLayer(const std::string& AName, const std::string& AHandle, const std::string& APlotStyle)
{
  TGroups layer = {{0, "LAYER"}, {5, AHandle}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbLayerTableRecord"},
                   {2, AName}, {70, "0"}, {62, "7"}};
  if (!APlotStyle.empty()) layer.push_back({390, APlotStyle});
  return layer;
}

// An R2000 drawing with the layers given and, when AStyles, two plot style names: "Normal" (F) and "Thin" (10), the
// default.
std::string PlotStylesDrawing(const TGroups& ALayers, bool AStyles = true)
{
  TGroups objects = {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}};
  if (AStyles)
    objects = Concat({objects,
                      {{3, "ACAD_PLOTSTYLENAME"}, {350, "E"}, {0, "ACDBDICTIONARYWDFLT"}, {5, "E"}, {330, "C"},
                       {100, "AcDbDictionary"}, {281, "1"}, {3, "Normal"}, {350, "F"}, {3, "Thin"}, {350, "10"},
                       {100, "AcDbDictionaryWithDefault"}, {340, "10"}, {0, "ACDBPLACEHOLDER"}, {5, "F"}, {330, "E"},
                       {0, "ACDBPLACEHOLDER"}, {5, "10"}, {330, "E"}}});
  return FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFF"}}),
                 Section("TABLES", Table("LAYER", ALayers)), Section("OBJECTS", objects)});
}

TEST(DXFKeptTables, PlotStyleNamesAndTheLayersThatNameThem)
{
  const std::string dxf =
      PlotStylesDrawing(Concat({PlotStyleLayer("THIN", "30", "10"), PlotStyleLayer("PLAIN", "31", "F")}));
  CheckEveryRoute({"plot style names", dxf, [](TkvCADImage& APicture) {
                     const TkvDXFConverter* document = APicture.GetConverter();
                     EXPECT_EQ(document->GetPlotStyleNames(), (std::vector<UnicodeString>{u"Normal", u"Thin"}));
                     EXPECT_EQ(document->GetDefaultPlotStyle(), 1);
                     const TkvDXFGroup* layers = document->GetSection(csLayers);
                     const auto* thin = EntityAs<TkvDXFLayer>(layers->FindEntByName(u"THIN"));
                     const auto* plain = EntityAs<TkvDXFLayer>(layers->FindEntByName(u"PLAIN"));
                     ASSERT_TRUE(thin && plain);
                     EXPECT_EQ(thin->GetPlotStyleName(), u"Thin");
                     EXPECT_EQ(plain->GetPlotStyleName(), u"Normal");
                   }});
}

TEST(DXFKeptTables, ALayerThatNamesNoPlotStyleNamesTheDefault)
{
  // With the drawing's names a layer without a 390 names the default ("Thin"); without any, the writers' own
  // "Normal" is the dictionary's one entry, and every layer names it.
  for (const bool styles : {true, false}) {
    SCOPED_TRACE(styles ? "the drawing's names" : "no names");
    TObjectPtr<TkvCADdxfImage> picture =
        dxfrtest::LoadDXF(PlotStylesDrawing(PlotStyleLayer("BARE", "30", ""), styles));
    for (const TkvDWGVersion version : {acR2000, acR2013}) {
      SCOPED_TRACE(version == acR2000 ? "R2000" : "R2013");
      const auto groups = dxftest::Groups(dxftest::Write(*picture, version));
      const auto dictionaries = dxftest::Records(groups, "ACDBDICTIONARYWDFLT");
      ASSERT_EQ(dictionaries.size(), 1u);
      const std::string defaultEntry = dxftest::ValueOf(dictionaries[0], 340);
      // The entry names and handles, in order.
      std::vector<std::pair<std::string, std::string>> entries;
      for (size_t i = 0; i + 1 < dictionaries[0].size(); ++i)
        if (dictionaries[0][i].Code == 3 && dictionaries[0][i + 1].Code == 350)
          entries.emplace_back(dictionaries[0][i].Value, dictionaries[0][i + 1].Value);
      ASSERT_EQ(entries.size(), styles ? 2u : 1u);
      EXPECT_EQ(entries.back().first, styles ? "Thin" : "Normal");
      EXPECT_EQ(defaultEntry, entries.back().second);
      EXPECT_EQ(dxftest::Records(groups, "ACDBPLACEHOLDER").size(), entries.size());
      for (const auto& layer : dxftest::Records(groups, "LAYER")) {
        SCOPED_TRACE(dxftest::ValueOf(layer, 2));
        EXPECT_EQ(dxftest::ValueOf(layer, 390), defaultEntry);
      }
    }
  }
}

TEST(DXFKeptTables, ALayerThatNamesAMissingPlotStyleIsWarned)
{
  TObjectPtr<TkvCADdxfImage> picture = dxfrtest::LoadDXF(PlotStylesDrawing(PlotStyleLayer("LOST", "30", "99")));
  EXPECT_EQ(picture->LoadWarnings(),
            std::vector<UnicodeString>{u"the layer 'LOST' names the plot style 99, which no entry of the drawing's "
                                       u"plot style names has: it takes the default"});
  const auto* layer = EntityAs<TkvDXFLayer>(picture->GetConverter()->GetSection(csLayers)->FindEntByName(u"LOST"));
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->GetPlotStyleName(), u"");
}

// A text style given by its TrueType face alone (no font file, the face in its extended data, as the authoring program
// writes one) keeps its empty font file on every route and in every file written; one that names neither a font file
// nor a face takes the default SHX font, which the read warns.
TEST(DXFKeptTables, ATextStyleGivenByItsFaceAloneKeepsItsEmptyFontFile)
{
  const auto style = [](const std::string& AHandle, const std::string& AName, const TGroups& AFace) {
    return Concat({{{0, "STYLE"}, {5, AHandle}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbTextStyleTableRecord"},
                    {2, AName}, {70, "0"}, {40, "0"}, {41, "1"}, {50, "0"}, {71, "0"}, {42, "2.5"}, {3, ""},
                    {4, ""}},
                   AFace});
  };
  const std::string dxf = FileOf(
      {Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}),
       Section("TABLES", Table("STYLE", Concat({style("40", "FACE", {{1001, "ACAD"}, {1000, "Arial"}, {1071, "34"}}),
                                                style("41", "BARE", {})})))});
  EXPECT_EQ(dxfrtest::WarningsOf(*dxfrtest::LoadDXF(dxf)),
            std::vector<std::string>{"the text style \"BARE\" names neither a font file nor a TrueType face: it was "
                                     "given the default font simplex.shx"});
  CheckEveryRoute({"text style fonts", dxf, [](TkvCADImage& APicture) {
                     const TkvDXFGroup* table = APicture.GetConverter()->GetSection(csStyles);
                     const auto* face = EntityAs<TkvDXFStyle>(table->FindEntByName(u"FACE"));
                     const auto* bare = EntityAs<TkvDXFStyle>(table->FindEntByName(u"BARE"));
                     ASSERT_TRUE(face && bare);
                     EXPECT_EQ(face->GetPrimaryFont(), u"");
                     EXPECT_EQ(face->GetFontName(), u"Arial");
                     EXPECT_EQ(bare->GetPrimaryFont(), u"simplex.shx");
                   }});
  auto picture = dxfrtest::LoadDXF(dxf);
  for (const TkvDWGVersion version : {acR12, acR2000, acR2013}) {
    for (const auto& record :
         dxftest::Records(dxftest::Section(dxftest::Groups(dxftest::Write(*picture, version)), "TABLES"), "STYLE")) {
      if (dxftest::ValueOf(record, 2) == "FACE") {
        EXPECT_EQ(dxftest::ValueOf(record, 3), "") << version;
      }
    }
  }
}

}  // namespace kept_tables
