// Unusual structure read as the file gives it, or named: sections in another order than the usual one, records outside
// their place, a block given twice, references to what the file lacks and values a record leaves out or gives twice.
// Each case is a small file built here, with the warnings its read must give.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvPolylines.h"
#include "entities/DXFConvDimStyles.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvHatch.h"
#include "foundation/kvHeaderVars.h"
#include "text/DXFConvText.h"

namespace dxf_structure_readings_test {

using dxfrtest::Concat;
using dxfrtest::FileOf;
using dxfrtest::LoadDXF;
using dxfrtest::Section;
using dxfrtest::Table;
using dxfrtest::TGroups;
using dxfrtest::WarningsOf;

const TGroups Header{{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFFF"}};

TGroups Line(const std::string& AHandle, const std::string& AEndX = "1")
{
  return {{0, "LINE"}, {5, AHandle}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, AEndX}, {21, "1"}, {31, "0"}};
}

// The TABLES section of an R2000 file: layer 0 and the records of the two spaces.
TGroups Tables(const TGroups& AMore = {})
{
  const auto record = [](const char* AHandle, const char* AName) {
    return TGroups{{0, "BLOCK_RECORD"}, {5, AHandle}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbBlockTableRecord"},
                   {2, AName}};
  };
  return Section("TABLES", Concat({Table("LAYER", {{0, "LAYER"}, {5, "10"}, {2, "0"}, {70, "0"}, {62, "7"}}),
                                   Table("BLOCK_RECORD", Concat({record("1F", "*Model_Space"),
                                                                 record("1B", "*Paper_Space")})),
                                   AMore}));
}

TGroups Block(const char* AHandle, const char* AOwner, const char* AName, const TGroups& AEntities = {})
{
  TGroups out{{0, "BLOCK"}, {5, AHandle}, {330, AOwner}, {8, "0"}, {2, AName}, {70, "0"},
              {10, "0"},    {20, "0"},    {30, "0"},     {3, AName}};
  out.insert(out.end(), AEntities.begin(), AEntities.end());
  out.insert(out.end(), {{0, "ENDBLK"}, {8, "0"}});
  return out;
}

const TGroups SpaceBlocks = Concat({Block("20", "1F", "*Model_Space"), Block("1C", "1B", "*Paper_Space")});

TkvDXFEntity* ModelSpace(TkvDXFConverter* ADoc)
{
  return ADoc->LayoutsCount() > 0 ? ADoc->GetLayout(0)->GetPaperSpaceBlockIfAny() : nullptr;
}

// Model space holds the two lines of the ENTITIES section; the drawing has the one layout and the block records of
// the usual order (no paper layout made for a second model space, no record given twice).
void TwoLinesInModelSpace(TkvDXFConverter* ADoc)
{
  const TkvDXFEntity* model = ModelSpace(ADoc);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetCount(), 2);
  EXPECT_EQ(ADoc->LayoutsCount(), 1);
  EXPECT_EQ(ADoc->GetSection(csBlockRecords)->GetCount(), 3);
}

TkvDXFEntity* FirstModelEntity(TkvDXFConverter* ADoc)
{
  const TkvDXFEntity* model = ModelSpace(ADoc);
  return model && model->GetCount() > 0 ? model->GetEntity(0) : nullptr;
}

// The dimension style the header names takes the header's dimension variables for what it leaves out (its arrow size
// here), whichever of the two sections comes first.
const TGroups DimHeader = Concat({Header, {{9, "$DIMSTYLE"}, {2, "Standard"}, {9, "$DIMASZ"}, {40, "5"}}});
const TGroups DimStyles = Table("DIMSTYLE", {{0, "DIMSTYLE"}, {105, "60"}, {2, "Standard"}, {70, "0"}});

void ArrowSizeOfTheHeader(TkvDXFConverter* ADoc)
{
  const auto* style = EntityAs<TkvDXFDimensionStyle>(ADoc->GetSection(csDimStyles)->FindEntByName(u"Standard"));
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->GetArrowSize(), 5.0);
}

// A text of an R12 file whose ENTITIES section comes before the HEADER section that names its code page.
const std::string CodePageAfterTheText =
    FileOf({Section("ENTITIES", {{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "\xC0"}}),
            Section("HEADER", {{9, "$ACADVER"}, {1, "AC1009"}, {9, "$DWGCODEPAGE"}, {3, "ANSI_1251"}})});
const std::string BinaryCodePageAfterTheText =
    dxfrtest::TBinaryDXF()
        .Text(0, "SECTION").Text(2, "ENTITIES")
        .Text(0, "TEXT").Text(8, "0").Double(10, 0).Double(20, 0).Double(40, 1).Text(1, "\xC0")
        .Text(0, "ENDSEC")
        .Text(0, "SECTION").Text(2, "HEADER")
        .Text(9, "$ACADVER").Text(1, "AC1009").Text(9, "$DWGCODEPAGE").Text(3, "ANSI_1251")
        .Text(0, "ENDSEC").Text(0, "EOF")
        .Bytes();

void TextInTheHeadersCodePage(TkvDXFConverter* ADoc)
{
  const auto* text = dynamic_cast<TkvDXFText*>(FirstModelEntity(ADoc));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetText(), u"\u0410");
}

TEST(DXFStructureReadings, UnusualStructureIsReadAsTheFileGivesItOrNamed)
{
  struct TCase {
    const char* Name;
    std::string File;
    std::vector<std::string> Warnings;
    std::function<void(TkvDXFConverter*)> Check;
  };
  const TGroups header = Section("HEADER", Header);
  const TGroups blocks = Section("BLOCKS", SpaceBlocks);
  const TGroups entities = Section("ENTITIES", Concat({Line("30"), Line("31", "2")}));
  const auto withEntities = [&](const TGroups& AEntities, const TGroups& ATablesMore = {}) {
    return FileOf({header, Tables(ATablesMore), blocks, Section("ENTITIES", AEntities)});
  };
  const TCase cases[] = {
      {"the usual order", FileOf({header, Tables(), blocks, entities}), {}, TwoLinesInModelSpace},
      // The spaces the ENTITIES section needed before the TABLES section are those its block records name.
      {"TABLES after ENTITIES", FileOf({header, entities, Tables(), blocks}), {}, TwoLinesInModelSpace},
      {"TABLES after BLOCKS and ENTITIES", FileOf({header, blocks, entities, Tables()}), {}, TwoLinesInModelSpace},
      {"ENTITIES before HEADER", FileOf({entities, header, Tables(), blocks}), {}, TwoLinesInModelSpace},
      // What a section takes of another is there whatever order the file gives them in.
      {"HEADER before TABLES", FileOf({Section("HEADER", DimHeader), Tables(DimStyles), blocks, entities}), {},
       ArrowSizeOfTheHeader},
      {"HEADER after TABLES", FileOf({Tables(DimStyles), blocks, entities, Section("HEADER", DimHeader)}), {},
       ArrowSizeOfTheHeader},
      {"a text before the HEADER that names its code page", CodePageAfterTheText, {}, TextInTheHeadersCodePage},
      {"a text before the HEADER that names its code page, binary", BinaryCodePageAfterTheText, {},
       TextInTheHeadersCodePage},
      // A section given again as it stands is read once; a table given again joins the first of its kind, whose
      // entry of a name stays.
      {"the TABLES section given twice", FileOf({header, Tables(), Tables(), blocks, entities}),
       {"the TABLES section on line 68 repeats the one on line 16 byte for byte: it was read once"},
       TwoLinesInModelSpace},
      {"a LAYER table given twice",
       FileOf({header, Tables(),
               Section("TABLES", Table("LAYER", {{0, "LAYER"}, {5, "11"}, {2, "0"}, {70, "0"}, {62, "1"},
                                                 {0, "LAYER"}, {5, "12"}, {2, "WALLS"}, {70, "0"}, {62, "3"}})),
               blocks, entities}),
       {"the LAYER table is given twice: the entries of the second (from line 78) were read into the first",
        "1 LAYER table entry was not converted: its table holds an entry of its name already"},
       [](TkvDXFConverter* ADoc) {
         const TkvDXFGroup* layers = ADoc->GetSection(csLayers);
         ASSERT_EQ(layers->GetCount(), 2);
         EXPECT_EQ(layers->FindEntByName(u"0")->GetColorCAD().Color, 7u);
         EXPECT_EQ(layers->FindEntByName(u"WALLS")->GetColorCAD().Color, 3u);
       }},
      {"entities in BLOCKS outside any BLOCK",
       FileOf({header, Tables(),
               Section("BLOCKS", Concat({SpaceBlocks, Block("21", "0", "B1", Line("40")), Line("41"), Line("42")})),
               entities}),
       {"2 LINE entities were not converted: they stood in the BLOCKS section, where they do not belong"},
       [](TkvDXFConverter* ADoc) { EXPECT_EQ(ADoc->GetSection(csBlocks)->FindEntByName(u"B1")->GetCount(), 1); }},
      // The records after a SECTION that stands inside a section are outside any section once its ENDSEC is read.
      {"a SECTION inside a SECTION",
       FileOf({header, Tables(), blocks,
               Concat({{{0, "SECTION"}, {2, "ENTITIES"}}, Line("30"), Section("BLOCKS", {}), Line("31"), Line("32"),
                       {{0, "ENDSEC"}}})}),
       {"the ENTITIES section has no ENDSEC: it ends where the SECTION on line 144 begins",
        "2 records named 'LINE' stand outside any section: they were left out",
        "a record named 'ENDSEC' stands outside any section: it was left out"},
       nullptr},
      {"a BLOCK given twice",
       FileOf({header, Tables(),
               Section("BLOCKS", Concat({SpaceBlocks, Block("21", "0", "B1", Line("40")),
                                         Block("22", "0", "B1", Line("41", "5"))})),
               entities}),
       {"the block 'B1' is given twice: the entities of both BLOCK records were read into one block"},
       [](TkvDXFConverter* ADoc) { EXPECT_EQ(ADoc->GetSection(csBlocks)->FindEntByName(u"B1")->GetCount(), 2); }},
      {"a dimension style the file lacks",
       withEntities({{0, "DIMENSION"}, {5, "50"}, {8, "0"}, {3, "NOSUCH"}, {70, "0"}, {10, "0"}, {20, "0"},
                     {30, "0"}, {13, "0"}, {23, "0"}, {33, "0"}, {14, "5"}, {24, "0"}, {34, "0"}},
                    Table("DIMSTYLE", {{0, "DIMSTYLE"}, {105, "60"}, {2, "Standard"}, {70, "0"}})),
       {"a DIMENSION names dimension style 'NOSUCH', which the file's DIMSTYLE table does not hold (read as "
        "STANDARD)"},
       [](TkvDXFConverter* ADoc) {
         const auto* dimension = dynamic_cast<TkvDXFDimension*>(FirstModelEntity(ADoc));
         ASSERT_NE(dimension, nullptr);
         ASSERT_NE(dimension->GetStyle(), nullptr);
         EXPECT_EQ(UnicodeToUtf8(dimension->GetStyle()->GetName()), "Standard");
       }},
      {"an image definition the file lacks",
       withEntities({{0, "IMAGE"}, {5, "60"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "0"},
                     {31, "0"}, {12, "0"}, {22, "1"}, {32, "0"}, {13, "100"}, {23, "100"}, {340, "99"}}),
       {"the IMAGE 60 names the handle 99 as its image definition, which no IMAGEDEF of the file has: it shows no "
        "picture, and no file written holds it"},
       nullptr},
      {"a point given only its Z", withEntities({{0, "POINT"}, {5, "70"}, {8, "0"}, {30, "5"}}),
       {"the value \"5\" of group 30 on line 132 has no X or Y (groups 10 and 20) with it: read with X and Y 0 in "
        "POINT 70"},
       [](TkvDXFConverter* ADoc) {
         const auto* point = dynamic_cast<TkvDXFPoint*>(FirstModelEntity(ADoc));
         ASSERT_NE(point, nullptr);
         EXPECT_EQ(point->GetPoint().Z, 5.0);
       }},
      {"a circle without its radius", withEntities({{0, "CIRCLE"}, {5, "71"}, {8, "0"}, {10, "1"}, {20, "1"}}),
       {"the CIRCLE 71 gives no radius (group 40): it was read as 1"},
       [](TkvDXFConverter* ADoc) {
         const auto* circle = dynamic_cast<TkvDXFCircle*>(FirstModelEntity(ADoc));
         ASSERT_NE(circle, nullptr);
         EXPECT_EQ(circle->GetRadius(), 1.0);
       }},
      {"a line without its end point", withEntities({{0, "LINE"}, {5, "72"}, {8, "0"}, {10, "1"}, {20, "1"}}),
       {"the LINE 72 gives no end point (group 11): it was read as (0, 0, 0)"}, nullptr},
      {"an ellipse without its major axis",
       withEntities({{0, "ELLIPSE"}, {5, "75"}, {8, "0"}, {10, "1"}, {20, "1"}, {40, "0.5"}}),
       {"the ELLIPSE 75 gives no major axis (group 11): it was read as (0, 0, 0)"}, nullptr},
      {"a line that gives its start point twice",
       withEntities({{0, "LINE"}, {5, "73"}, {8, "0"}, {10, "1"}, {20, "1"}, {10, "3"}, {20, "3"}, {11, "2"},
                     {21, "2"}}),
       {"the LINE 73 gives its start point (group 10) twice: it was read as the last one given"},
       [](TkvDXFConverter* ADoc) {
         const auto* line = dynamic_cast<TkvDXFLine*>(FirstModelEntity(ADoc));
         ASSERT_NE(line, nullptr);
         EXPECT_EQ(line->GetPoint().X, 3.0);
       }},
      {"handle 0", withEntities({{0, "LINE"}, {5, "0"}, {8, "0"}, {10, "1"}, {20, "1"}, {11, "2"}, {21, "2"}}),
       {"the LINE on line 128 gives the handle 0, which no object has: it was given a handle of its own"},
       [](TkvDXFConverter* ADoc) { EXPECT_NE(FirstModelEntity(ADoc)->GetHandle(), 0u); }},
      {"a handle given twice",
       withEntities({{0, "LINE"}, {5, "73"}, {5, "74"}, {8, "0"}, {10, "1"}, {20, "1"}, {11, "2"}, {21, "2"}}),
       {"the LINE on line 130 gives a second handle, 74, after 73: it was read with the second"},
       [](TkvDXFConverter* ADoc) { EXPECT_EQ(FirstModelEntity(ADoc)->GetHandle(), 0x74u); }},
      // A hatch keeps the links of its boundary to the entities the drawing holds; one to an entity the reading
      // left out (after the ENTITIES section) goes, named.
      {"a hatch bounded by an entity outside any section",
       FileOf({header, Tables(), blocks,
               Section("ENTITIES",
                       Concat({{{0, "CIRCLE"}, {5, "40"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}},
                               {{0, "HATCH"}, {5, "50"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {210, "0"},
                                {220, "0"}, {230, "1"}, {2, "SOLID"}, {70, "1"}, {71, "1"}, {91, "2"},
                                {92, "2"}, {72, "0"}, {73, "1"}, {93, "3"}, {10, "0"}, {20, "0"}, {10, "1"},
                                {20, "0"}, {10, "1"}, {20, "1"}, {97, "1"}, {330, "40"},
                                {92, "2"}, {72, "0"}, {73, "1"}, {93, "3"}, {10, "2"}, {20, "0"}, {10, "3"},
                                {20, "0"}, {10, "3"}, {20, "1"}, {97, "1"}, {330, "41"},
                                {75, "0"}, {76, "1"}, {98, "0"}}})),
               {{0, "CIRCLE"}, {5, "41"}, {8, "0"}, {10, "2"}, {20, "0"}, {30, "0"}, {40, "1"}}}),
       {"the HATCH 50 links its boundary to the handle 41, which no entity of the drawing has: the link was dropped "
        "(the hatch keeps its shape)",
        "a record named 'CIRCLE' stands outside any section: it was left out"},
       [](TkvDXFConverter* ADoc) {
         const TkvDXFEntity* model = ModelSpace(ADoc);
         ASSERT_NE(model, nullptr);
         ASSERT_EQ(model->GetCount(), 2);
         const auto* hatch = dynamic_cast<TkvCADCurvePolygon*>(model->GetEntity(1));
         ASSERT_NE(hatch, nullptr);
         ASSERT_EQ(hatch->BoundaryDataCount(), 2);
         EXPECT_EQ(hatch->GetBoundaryData(0)->SourceHandles(), std::vector<uint64_t>{0x40});
         EXPECT_TRUE(hatch->GetBoundaryData(1)->SourceHandles().empty());
         EXPECT_TRUE(hatch->GetAssociative());
       }},
      {"a second HEADER",
       FileOf({header, Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$LTSCALE"}, {40, "3"}}), Tables(),
               blocks, entities}),
       {"the HEADER section on line 18 is the file's second: its variables were read over those of the first"},
       [](TkvDXFConverter* ADoc) { EXPECT_EQ(ADoc->HeadVarStruct().LTScale, 3.0); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(c.File);
    EXPECT_EQ(WarningsOf(*picture), c.Warnings);
    if (c.Check) c.Check(picture->GetConverter());
  }
}

// A SECTION inside a section ends that section (it has no ENDSEC); the records after it are read where the file puts
// them (in the inner section, and outside any section after its ENDSEC), or named with their count and kind where
// that section holds no such records. Inside ENTITIES, BLOCKS and TABLES; the inner section with its ENDSEC and
// without.
TEST(DXFStructureReadings, ASectionInsideASectionReadsOrCountsTheRecordsAfterIt)
{
  const TGroups header = Section("HEADER", Header);
  const TGroups blocks = Section("BLOCKS", SpaceBlocks);
  const TGroups end{{0, "ENDSEC"}};
  const auto open = [](const char* AName) { return TGroups{{0, "SECTION"}, {2, AName}}; };
  const auto layer = [](const char* AHandle, const char* AName) {
    return TGroups{{0, "LAYER"}, {5, AHandle}, {2, AName}, {70, "0"}, {62, "7"}};
  };
  // ENTITIES with LINE 30, then the inner section with LINE 31 and 32 (ENDSEC after the first where AClosed).
  const auto inEntities = [&](const char* AInner, bool AClosed) {
    return FileOf({header, Tables(), blocks,
                   Concat({open("ENTITIES"), Line("30"), open(AInner), Line("31"), AClosed ? end : TGroups{},
                           Line("32"), end})});
  };
  // BLOCKS with the spaces, then the inner section and the block B1 (of LINE 40) in it.
  const auto inBlocks = [&](const char* AInner) {
    return FileOf({header, Tables(),
                   Concat({open("BLOCKS"), SpaceBlocks, open(AInner), Block("21", "0", "B1", Line("40")), end}),
                   Section("ENTITIES", Line("30"))});
  };
  // The LAYER table with layer 0, then the inner section and the layers L1 and L2.
  const auto inTable = [&](const char* AInner, bool AClosed) {
    return FileOf({header,
                   Section("TABLES", Concat({{{0, "TABLE"}, {2, "LAYER"}, {70, "3"}}, layer("10", "0"), open(AInner),
                                             layer("11", "L1"), AClosed ? end : TGroups{}, layer("12", "L2"),
                                             {{0, "ENDTAB"}}})),
                   blocks, Section("ENTITIES", Line("30"))});
  };
  const std::string entitiesEnd = "the ENTITIES section has no ENDSEC: it ends where the SECTION on line 144 begins";
  const std::string blocksEnd = "the BLOCKS section has no ENDSEC: it ends where the SECTION on line 120 begins";
  const std::string tablesEnd = "the TABLES section has no ENDSEC: it ends where the SECTION on line 36 begins";
  const std::string unknownX = "a section named 'X', which no reader knows, was left out with everything it holds";
  const auto stood = [](const char* ACount, const char* AKind, const char* AWhere) {
    return std::string(ACount) + " " + AKind + (std::string(ACount) == "1" ? " was" : " were") +
           " not converted: " + (std::string(ACount) == "1" ? "it" : "they") + " stood " + AWhere +
           ", where " + (std::string(ACount) == "1" ? "it does" : "they do") + " not belong";
  };
  struct TCase {
    const char* Name;
    std::string File;
    std::vector<std::string> Warnings;
    int ModelLines;  // the lines model space holds
    int BlockLines;  // those of the block B1; -1 where the drawing holds no such block
    int Layers;
  };
  const TCase cases[] = {
      {"ENTITIES inside ENTITIES", inEntities("ENTITIES", false), {entitiesEnd}, 3, -1, 1},
      {"CLASSES inside ENTITIES", inEntities("CLASSES", false),
       {entitiesEnd, stood("2", "LINE entities", "in the CLASSES section")}, 1, -1, 1},
      {"TABLES inside ENTITIES", inEntities("TABLES", false),
       {entitiesEnd, stood("2", "LINE entities", "in the TABLES section")}, 1, -1, 1},
      {"THUMBNAILIMAGE inside ENTITIES", inEntities("THUMBNAILIMAGE", false),
       {entitiesEnd, stood("2", "LINE entities", "in the THUMBNAILIMAGE section")}, 1, -1, 1},
      {"OBJECTS inside ENTITIES", inEntities("OBJECTS", false),
       {entitiesEnd, stood("2", "LINE entities", "in the OBJECTS section")}, 1, -1, 1},
      {"an unknown section inside ENTITIES", inEntities("X", false),
       {entitiesEnd, unknownX, stood("2", "LINE entities", "in the X section")}, 1, -1, 1},
      {"an unknown section with its ENDSEC inside ENTITIES", inEntities("X", true),
       {entitiesEnd, unknownX, "a record named 'LINE' stands outside any section: it was left out",
        "a record named 'ENDSEC' stands outside any section: it was left out",
        stood("1", "LINE entity", "in the X section")},
       1, -1, 1},
      {"ENTITIES inside BLOCKS", inBlocks("ENTITIES"),
       {blocksEnd, "the BLOCK on line 124 stands in the ENTITIES section: it was read as a block"}, 1, 1, 1},
      {"TABLES inside BLOCKS", inBlocks("TABLES"),
       {blocksEnd, "the block 'B1' stood in the TABLES section, where it does not belong: it was left out with the 1 "
                   "entity it holds"},
       1, -1, 1},
      {"an unknown section inside BLOCKS", inBlocks("X"),
       {blocksEnd, unknownX,
        "the block 'B1' stood in the X section, where it does not belong: it was left out with the 1 entity it holds"},
       1, -1, 1},
      {"TABLES inside TABLES", inTable("TABLES", false), {tablesEnd}, 1, -1, 3},
      {"an unknown section inside TABLES", inTable("X", false),
       {tablesEnd, unknownX, stood("2", "LAYER table entries", "in the X section")}, 1, -1, 1},
      {"an unknown section with its ENDSEC inside TABLES", inTable("X", true),
       {tablesEnd, unknownX, "a record named 'LAYER' stands outside any section: it was left out",
        "a record named 'ENDTAB' stands outside any section: it was left out",
        "a record named 'ENDSEC' stands outside any section: it was left out",
        stood("1", "LAYER table entry", "in the X section"), stood("1", "LAYER table entry", "outside any section")},
       1, -1, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(c.File);
    EXPECT_EQ(WarningsOf(*picture), c.Warnings);
    TkvDXFConverter* doc = picture->GetConverter();
    const TkvDXFEntity* model = ModelSpace(doc);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetCount(), c.ModelLines);
    const TkvDXFEntity* block = doc->GetSection(csBlocks)->FindEntByName(u"B1");
    EXPECT_EQ(block ? block->GetCount() : -1, c.BlockLines);
    EXPECT_EQ(doc->GetSection(csLayers)->GetCount(), c.Layers);
  }
}

// Group 66 ("entities follow") opens records of its own on an INSERT (its attributes) and a POLYLINE (its vertices)
// alone. A writer that puts "66 1" on every entity (a chip-layout editor's R10 files: each LINE and CIRCLE) loses
// nothing: the records after such an entity are the section's or the block's, and a SEQEND the writer closed it with
// is read past. The model space's entities by kind, with the records an insert or a polyline holds.
TEST(DXFStructureReadings, GroupSixtySixOpensRecordsOnInsertsAndPolylinesAlone)
{
  const TGroups header = Section("HEADER", {{9, "$ACADVER"}, {1, "AC1006"}});
  const auto line = [](int AX) {
    return TGroups{{0, "LINE"}, {8, "0"}, {66, "1"}, {10, std::to_string(AX)}, {20, "0"}, {30, "0"},
                   {11, std::to_string(AX + 1)}, {21, "1"}, {31, "0"}};
  };
  const TGroups circle{{0, "CIRCLE"}, {8, "0"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "2"}};
  const TGroups seqend{{0, "SEQEND"}, {8, "0"}};
  const TGroups blocks =
      Section("BLOCKS", Concat({{{0, "BLOCK"}, {8, "0"}, {2, "B"}, {70, "2"}, {10, "0"}, {20, "0"}, {30, "0"}},
                                {{0, "ATTDEF"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {1, "d"},
                                 {3, "p"}, {2, "TAG"}, {70, "0"}},
                                line(0), line(1), {{0, "ENDBLK"}, {8, "0"}}}));
  const auto insert = [](bool AAttributesFollow) {
    return TGroups{{0, "INSERT"}, {8, "0"}, {66, AAttributesFollow ? "1" : "0"}, {2, "B"},
                   {10, "0"}, {20, "0"}, {30, "0"}};
  };
  const TGroups attrib{{0, "ATTRIB"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {1, "v"}, {2, "TAG"},
                       {70, "0"}};
  const TGroups vertex{{0, "VERTEX"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}};
  const TGroups polyline{{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "0"}};
  struct TCase {
    const char* Name;
    TGroups Entities;
    std::vector<std::string> Kinds;
  };
  const TCase cases[] = {
      {"six LINEs and a CIRCLE, each with 66 1",
       Concat({line(0), line(1), line(2), circle, line(3), line(4), line(5)}),
       {"LINE", "LINE", "LINE", "CIRCLE", "LINE", "LINE", "LINE"}},
      {"a LINE with 66 1 closed by a SEQEND", Concat({line(0), seqend, line(1)}), {"LINE", "LINE"}},
      {"an INSERT with 66 1, its ATTRIBs and SEQEND", Concat({insert(true), attrib, attrib, seqend, line(0)}),
       {"INSERT(2)", "LINE"}},
      {"an INSERT with 66 1 and no ATTRIB before its SEQEND", Concat({insert(true), seqend, line(0)}),
       {"INSERT(0)", "LINE"}},
      {"a POLYLINE with 66 1, its VERTEXes and SEQEND", Concat({polyline, vertex, vertex, vertex, seqend, line(0)}),
       {"POLYLINE(3)", "LINE"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf({header, blocks, Section("ENTITIES", c.Entities)}));
    EXPECT_EQ(WarningsOf(*picture), std::vector<std::string>{});
    TkvDXFConverter* doc = picture->GetConverter();
    const TkvDXFEntity* model = ModelSpace(doc);
    ASSERT_NE(model, nullptr);
    std::vector<std::string> kinds;
    for (int i = 0; i < model->GetCount(); ++i) {
      const TkvDXFEntity* entity = model->GetEntity(i);
      std::string kind = UnicodeToUtf8(EntNameOfClassName(entity->ClassType()->Name));
      if (const auto* polyline = dynamic_cast<const TkvDXFPolyline*>(entity))
        kind += "(" + std::to_string(polyline->VertexCount()) + ")";
      else if (dynamic_cast<const TkvDXFInsert*>(entity))
        kind += "(" + std::to_string(entity->GetCount()) + ")";
      kinds.push_back(kind);
    }
    EXPECT_EQ(kinds, c.Kinds);
    // The block's LINEs with 66 1 are both the block's.
    EXPECT_EQ(doc->GetSection(csBlocks)->FindEntByName(u"B")->GetCount(), 3);
  }
}

}  // namespace dxf_structure_readings_test
