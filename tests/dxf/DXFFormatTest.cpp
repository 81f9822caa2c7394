// The line format of the DXF writer: doubles, group codes, text encodings, $HANDSEED, and what the version gates
// leave out.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvBlocks.h"
#include "entities/DXFConvDimStyles.h"
#include "entities/DXFConvDimensions.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvText.h"
#include "text/MText.h"
#include "foundation/kvFunctionText.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"

namespace {

using namespace dxftest;

TEST(DXFFormatDouble, GeneralFormWithFifteenDigitsAndAPoint)
{
  const struct {
    double Value;
    const char* Text;
  } cases[] = {
      {1.0, "1"},
      {0.1, "0.1"},
      {0.5, "0.5"},
      {-12.25, "-12.25"},
      {0.00001, "0.00001"},
      {0.000012345, "0.000012345"},
      {1e-6, "1E-6"},
      {-1e-10, "-1E-10"},
      {1.5e20, "1.5E20"},
      {123456789012345.0, "123456789012345"},     // 15 digits before the point: fixed
      {1234567890123456.0, "1.23456789012346E15"},  // 16: the exponent form, 15 significant digits
      {123456789012345678.0, "1.23456789012346E17"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0 * 1000, "666.666666666667"},
      {0.0, "0"},
      {-0.0, "0"},
      {1.5707963267948966, "1.5707963267949"},
      {0.000099999999999999999, "0.0001"},
      // Halves of the last digit go to the even neighbour; a carry that makes the value 10^15 changes the form.
      {123456789012344.5, "123456789012344"},
      {123456789012345.5, "123456789012346"},
      {999999999999999.5, "1E15"},
      {99999999999999.95, "100000000000000"},
      {0.30000000000000004, "0.3"},
      {1e-8, "1E-8"},
      {9.999999999999999e-9, "1E-8"},
  };
  for (const auto& c : cases) EXPECT_EQ(DXFFormatDouble(c.Value), c.Text) << c.Text;
}

// A drawing of one line on a layer named in the test.
TObjectPtr<TDrawingPicture> OneLine(const UnicodeString& ALayer = u"0")
{
  auto picture = NewPicture();
  auto* line = Add(*picture, new TkvDXFLine());
  line->SetPoint(TFPoint{1, 2, 0});
  line->SetPoint1(TFPoint{3.5, 4, 0});
  line->SetLayer(picture->GetConverter()->LayerByName(ALayer));
  picture->GetExtents();
  return picture;
}

TEST(DXFLineFormat, CodesAreRightAlignedInThreeAndEveryLineEndsInCRLF)
{
  auto picture = OneLine();
  const std::string text = Write(*picture, acR2000);
  // The file information comes first as comments: an empty one, then one per line of the text (here none).
  EXPECT_TRUE(text.starts_with("999\r\n\r\n999\r\n\r\n  0\r\nSECTION\r\n  2\r\nHEADER\r\n"));
  EXPECT_NE(text.find("  0\r\nLINE\r\n  5\r\n"), std::string::npos);
  EXPECT_NE(text.find(" 10\r\n1\r\n 20\r\n2\r\n 30\r\n0\r\n 11\r\n3.5\r\n"), std::string::npos);
  EXPECT_NE(text.find("100\r\nAcDbEntity\r\n"), std::string::npos);
  // No line ends in a lone LF, none in a lone CR.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "lone LF at " << i;
    }
    if (text[i] == '\r') {
      ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "lone CR at " << i;
    }
  }
  EXPECT_TRUE(text.ends_with("  0\r\nEOF\r\n"));
}

TEST(DXFLineFormat, FourDigitCodesTakeFourCharacters)
{
  auto picture = NewPicture();
  auto* text = Add(*picture, new TkvDXFAttdef());
  text->SetTag(u"T");
  picture->GetExtents();
  // The lock position of an attribute definition goes as extended data before R2007.
  const std::string out = Write(*picture, acR2000);
  EXPECT_NE(out.find("1001\r\nAcDbAttr\r\n1070\r\n0\r\n"), std::string::npos);
}

// R12 records of entities carry handles, as the release's own files with handling on do: $HANDLING 1 and $HANDSEED
// in the header, group 5 on the entities and on ENDBLK, none on BLOCK records and table entries.
TEST(DXFVersionGates, R12HasEntityHandlesButNoSubclassesOwnersWeightsOrClasses)
{
  auto picture = OneLine(u"Walls");
  picture->GetConverter()->LayerByName(u"Walls")->SetLineWeight(0.5);
  const auto groups = Groups(Write(*picture, acR12));
  for (const char* section : {"TABLES", "BLOCKS", "ENTITIES"})
    for (int code : {100, 105, 330, 370}) EXPECT_FALSE(HasCode(Section(groups, section), code)) << code;
  EXPECT_FALSE(HasCode(Section(groups, "TABLES"), 5));
  for (const auto& block : Records(Section(groups, "BLOCKS"), "BLOCK")) EXPECT_FALSE(HasCode(block, 5));
  const auto line = Records(Section(groups, "ENTITIES"), "LINE").at(0);
  ASSERT_TRUE(HasCode(line, 5));
  EXPECT_TRUE(Section(groups, "CLASSES").empty());
  ASSERT_FALSE(HeaderVar(groups, "$HANDLING").empty());
  EXPECT_EQ(HeaderVar(groups, "$HANDLING")[0].Value, "1");
  ASSERT_FALSE(HeaderVar(groups, "$HANDSEED").empty());
  EXPECT_GT(std::stoull(HeaderVar(groups, "$HANDSEED")[0].Value, nullptr, 16), std::stoull(ValueOf(line, 5), nullptr, 16));
  EXPECT_EQ(HeaderVar(groups, "$ACADVER")[0].Value, "AC1009");
  // R12 still has $CELWEIGHT and the tables, but no BLOCK_RECORD.
  EXPECT_FALSE(HeaderVar(groups, "$CELWEIGHT").empty());
  EXPECT_TRUE(Records(Section(groups, "TABLES"), "BLOCK_RECORD").empty());
}

// Dimension styles came with R11: from R11 the DIMSTYLE table holds the styles the dimensions name (before R13
// without handles, subclass markers and what R13 added, the arrows by name); before R11 a dimension names no style.
TEST(DXFVersionGates, DimensionStylesFromR11)
{
  auto picture = NewPicture();
  TkvDXFConverter* document = picture->GetConverter();
  TkvDXFDimensionStyle* style = document->DimensionStyleByName(u"ISO-25");
  ASSERT_NE(style, nullptr);
  style->DimPropsRef().Asz = 2.5;
  style->DimPropsRef().Txt = 3.5;
  TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
  block->SetName(u"*D1");
  TkvDXFBlock* dimensionBlock = block.get();
  document->GetSection(csBlocks)->AddEntity(block.release());
  document->Loads(dimensionBlock);
  TObjectPtr<TkvDXFBlock> arrow(new TkvDXFBlock());
  arrow->SetName(u"Tick");
  style->SetDIMBLK(arrow.get());
  document->GetSection(csBlocks)->AddEntity(arrow.get());
  document->Loads(arrow.release());
  auto* dimension = new TkvDXFDimension();
  dimension->SetBlock(dimensionBlock);
  dimension->SetStyle(style);
  Add(*picture, dimension);
  const struct {
    TkvDWGVersion Version;
    bool Table, Handles;
  } cases[] = {{acR09, false, false}, {acR10, false, false}, {acR11, true, false}, {acR12, true, false},
               {acR13, true, true}, {acR2000, true, true}};
  for (const auto& c : cases) {
    const std::string version = UnicodeToUtf8(DWGVersionString(c.Version));
    const auto groups = Groups(Write(*picture, c.Version));
    const auto entries = Records(Section(groups, "TABLES"), "DIMSTYLE");
    const auto it = std::find_if(entries.begin(), entries.end(), [](const auto& r) { return ValueOf(r, 2) == "ISO-25"; });
    const auto written = Records(Section(groups, "ENTITIES"), "DIMENSION");
    ASSERT_EQ(written.size(), 1u) << version;
    EXPECT_EQ(ValueOf(written[0], 3), c.Table ? "ISO-25" : "<none>") << version;
    ASSERT_EQ(it != entries.end(), c.Table) << version;
    if (!c.Table) continue;
    EXPECT_EQ(ValueOf(*it, 41), "2.5") << version;
    EXPECT_EQ(ValueOf(*it, 140), "3.5") << version;
    for (int code : {105, 100, 271, 342, 371}) EXPECT_EQ(HasCode(*it, code), c.Handles) << version << " " << code;
    // Before R13 the arrow by the name of its block.
    EXPECT_EQ(ValueOf(*it, 5), c.Handles ? "<none>" : "TICK") << version;
  }
}

// The sections and $ACADVER of each version: R12 and older have no CLASSES and no OBJECTS section (a reader of R12
// takes the records there for entities without their subclass markers and refuses the file). A space block without
// its layout ("*PAPER_SPACE" as a reader makes it for an R12 file, "$MODEL_SPACE") is written once, under the
// version's name.
TEST(DXFVersionGates, SectionsAndSpaceBlocksByVersion)
{
  auto picture = OneLine();
  TkvDXFConverter* document = picture->GetConverter();
  for (const char16_t* name : {u"*Paper_Space", u"$MODEL_SPACE"}) {
    TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
    block->SetName(name);
    document->GetSection(csBlocks)->AddEntity(block.get());
    document->Loads(block.release());
  }
  using TNames = std::vector<std::string>;
  const TNames old{"HEADER", "TABLES", "BLOCKS", "ENTITIES"};
  const TNames full{"HEADER", "CLASSES", "TABLES", "BLOCKS", "ENTITIES", "OBJECTS"};
  // $ACADVER as the version table has it: python3-ezdxf's strict reader and GDAL's ogrinfo read the R11 (AC1007) and
  // R13 (AC1013) files as they read the same files marked AC1009 and AC1012.
  const struct {
    TkvDWGVersion Version;
    const char* AcadVer;
    TNames Sections, Blocks;
  } cases[] = {
      {acR09, "AC1004", old, {"$MODEL_SPACE", "$PAPER_SPACE"}},
      {acR10, "AC1006", old, {"$MODEL_SPACE", "$PAPER_SPACE"}},
      {acR11, "AC1007", old, {"$MODEL_SPACE", "$PAPER_SPACE"}},
      {acR12, "AC1009", old, {"$MODEL_SPACE", "$PAPER_SPACE"}},
      {acR13, "AC1013", full, {"*MODEL_SPACE", "*PAPER_SPACE"}},
      {acR14, "AC1014", full, {"*MODEL_SPACE", "*PAPER_SPACE"}},
      {acR2000, "AC1015", full, {"*MODEL_SPACE", "*PAPER_SPACE"}},
      {acR2013, "AC1027", full, {"*MODEL_SPACE", "*PAPER_SPACE"}},
  };
  for (const auto& c : cases) {
    const auto groups = Groups(Write(*picture, c.Version));
    TNames sections, blocks;
    for (size_t i = 0; i + 1 < groups.size(); ++i)
      if (groups[i] == TGroup{0, "SECTION"}) sections.push_back(groups[i + 1].Value);
    for (const auto& record : Records(Section(groups, "BLOCKS"), "BLOCK")) blocks.push_back(ValueOf(record, 2));
    const std::string version = UnicodeToUtf8(DWGVersionString(c.Version));
    EXPECT_EQ(sections, c.Sections) << version;
    EXPECT_EQ(ValueOf(HeaderVar(groups, "$ACADVER"), 1), c.AcadVer);
    EXPECT_EQ(blocks, c.Blocks) << version;
  }
}

// Subclass markers from R13 on (R13 brought them: a reader of an R13 file refuses a SPLINE or MLINE without them),
// none before.
TEST(DXFVersionGates, SubclassMarkersFromR13)
{
  auto picture = OneLine();
  using TNames = std::vector<std::string>;
  const struct {
    TkvDWGVersion Version;
    TNames Line, Layer;
  } cases[] = {
      {acR12, {}, {}},
      {acR13, {"AcDbEntity", "AcDbLine"}, {"AcDbSymbolTableRecord", "AcDbLayerTableRecord"}},
      {acR14, {"AcDbEntity", "AcDbLine"}, {"AcDbSymbolTableRecord", "AcDbLayerTableRecord"}},
  };
  for (const auto& c : cases) {
    const auto groups = Groups(Write(*picture, c.Version));
    const std::string version = UnicodeToUtf8(DWGVersionString(c.Version));
    const auto lines = Records(Section(groups, "ENTITIES"), "LINE");
    const auto layers = Records(Section(groups, "TABLES"), "LAYER");
    ASSERT_EQ(lines.size(), 1u) << version;
    ASSERT_FALSE(layers.empty()) << version;
    TNames line, layer;
    for (const TGroup& g : lines[0])
      if (g.Code == 100) line.push_back(g.Value);
    for (const TGroup& g : layers[0])
      if (g.Code == 100) layer.push_back(g.Value);
    EXPECT_EQ(line, c.Line) << version;
    EXPECT_EQ(layer, c.Layer) << version;
    // From R13 the tables start with their marker too.
    EXPECT_EQ(HasCode(Section(groups, "TABLES"), 100), c.Version >= acR13) << version;
  }
}

// R13 files have handles, owners, the BLOCK_RECORD and DIMSTYLE tables and the "*" spaces, as the release's own R13
// files have: without them a reader builds the block records and SEQEND records itself, repairs every table head
// and drops the SEQEND records of polylines in blocks.
TEST(DXFVersionGates, R13WritesHandlesOwnersAndBlockRecords)
{
  auto picture = OneLine();
  const auto groups = Groups(Write(*picture, acR13));
  EXPECT_FALSE(HeaderVar(groups, "$HANDSEED").empty());
  EXPECT_FALSE(Section(groups, "CLASSES").empty());
  const auto line = Records(Section(groups, "ENTITIES"), "LINE").at(0);
  const auto records = Records(Section(groups, "TABLES"), "BLOCK_RECORD");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(ValueOf(records[0], 2), "*MODEL_SPACE");
  EXPECT_EQ(ValueOf(line, 330), ValueOf(records[0], 5));
  EXPECT_NE(ValueOf(line, 5), "<none>");
  EXPECT_EQ(Records(Section(groups, "TABLES"), "DIMSTYLE").size(), 1u);
  for (const auto& table : Records(Section(groups, "TABLES"), "TABLE")) EXPECT_TRUE(HasCode(table, 5));
  EXPECT_EQ(ValueOf(Records(Section(groups, "BLOCKS"), "BLOCK")[0], 2), "*MODEL_SPACE");
}

TEST(DXFHandseed, SixteenHexDigitsAboveEveryHandleAndTheDocumentCounterUnchanged)
{
  auto picture = OneLine();
  TkvDXFConverter* document = picture->GetConverter();
  const uint64_t before = document->GetMaxHandle();
  for (TkvDWGVersion version : {acR13, acR14, acR2000, acR2013}) {
    const std::string text = Write(*picture, version);
    const auto groups = Groups(text);
    const auto seed = HeaderVar(groups, "$HANDSEED");
    ASSERT_EQ(seed.size(), 1u);
    ASSERT_EQ(seed[0].Value.size(), 16u);
    EXPECT_EQ(seed[0].Value.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    const uint64_t value = std::stoull(seed[0].Value, nullptr, 16);
    for (const TGroup& g : Section(groups, "TABLES"))
      if (g.Code == 5 || g.Code == 105) {
        EXPECT_LT(std::stoull(g.Value, nullptr, 16), value) << g.Value;
      }
    for (const char* section : {"BLOCKS", "ENTITIES"})
      for (const TGroup& g : Section(groups, section))
        if (g.Code == 5) {
          EXPECT_LT(std::stoull(g.Value, nullptr, 16), value) << g.Value;
        }
    EXPECT_TRUE(text.ends_with("  0\r\nEOF\r\n"));
    EXPECT_EQ(document->GetMaxHandle(), before);
  }
}

// A picture holding one TEXT with AValue, in a document of code page ACodePage.
TObjectPtr<TDrawingPicture> OneText(const UnicodeString& AValue, int ACodePage = 0)
{
  auto picture = NewPicture();
  picture->GetConverter()->SetCodePage(ACodePage);
  auto* text = Add(*picture, new TkvDXFText());
  text->SetText(AValue);
  text->SetHeight(2.5);
  picture->GetExtents();
  return picture;
}

std::string TextValue(const std::string& AFile)
{
  return ValueOf(Records(Section(Groups(AFile), "ENTITIES"), "TEXT").at(0), 1);
}

TEST(DXFEncoding, TheDrawingsCodePageBeforeR2007AndUTF8From)
{
  const struct {
    UnicodeString Text;
    int CodePage;
    TkvDWGVersion Version;
    std::string Bytes;
    std::string CodePageName;
  } cases[] = {
      {u"\u00C4", 0, acR2000, "\xC4", "ANSI_1252"},
      {u"\u00C4", 0, acR2010, "\xC3\x84", "ANSI_1252"},
      {u"\u6F22\u5B57", 0, acR2004, "\\U+6F22\\U+5B57", "ANSI_1252"},
      {u"\u6F22", 0, acR2007, "\xE6\xBC\xA2", "ANSI_1252"},
      // A 1251 drawing keeps its Cyrillic in its own code page, whatever the library's ANSI setting says.
      {u"\u0416\u0438\u0442", 1251, acR2000, "\xC6\xE8\xF2", "ANSI_1251"},
      {u"\u0416", 1251, acR2013, "\xD0\x96", "ANSI_1251"},
      // A Chinese drawing: its names and texts in GBK, under the code page name DXF readers know.
      {u"\u4FDD\u6E29\u5C42", 936, acR2000, "\xB1\xA3\xCE\xC2\xB2\xE3", "ANSI_936"},
      {u"\u6D01", 936, acR14, "\xBD\xE0", "ANSI_936"},
      {u"\uC548", 949, acR2004, "\xBE\xC8", "ANSI_949"},
      // An emoji outside the code page: one escape per UTF-16 unit.
      {u"\U0001F600", 0, acR14, "\\U+D83D\\U+DE00", "ANSI_1252"},
      // A control character of the C1 range: an escape, also where the code page would give it a byte.
      {u"a\u0090b\u0081", 0, acR2000, "a\\U+0090b\\U+0081", "ANSI_1252"},
      {u"\u0090\u0416", 1251, acR14, "\\U+0090\xC6", "ANSI_1251"},
  };
  for (const auto& c : cases) {
    auto picture = OneText(c.Text, c.CodePage);
    const std::string file = Write(*picture, c.Version);
    EXPECT_EQ(TextValue(file), c.Bytes) << c.Bytes;
    EXPECT_EQ(HeaderVar(Groups(file), "$DWGCODEPAGE")[0].Value, c.CodePageName);
  }
}

// Names before R2007: a drawing whose names its code page cannot hold (a Chinese drawing that says 1252) is written in
// the ANSI code page that holds them all, named by $DWGCODEPAGE; where none holds them all, a character the code
// page cannot hold is the escape "\\U+" and its digits in a name (the table entry, the entities' references and the
// block's name alike) as in text.
TEST(DXFEncoding, NamesInACodePageThatHoldsThemOrWithEscapes)
{
  const struct {
    UnicodeString Layer;
    TkvDWGVersion Version;
    std::string CodePage, Layer8, Block, Text;
  } cases[] = {
      {u"\u6D01\u5177", acR12, "ANSI_936", "\xBD\xE0\xBE\xDF", "$LINEPAT$\xB1\xA3", "\xBD\xE0"},
      {u"\u6D01\u5177", acR14, "ANSI_936", "\xBD\xE0\xBE\xDF", "$LINEPAT$\xB1\xA3", "\xBD\xE0"},
      {u"\u6D01\u5177", acR2004, "ANSI_936", "\xBD\xE0\xBE\xDF", "$LINEPAT$\xB1\xA3", "\xBD\xE0"},
      {u"\u6D01\u5177", acR2007, "ANSI_1252", "\xE6\xB4\x81\xE5\x85\xB7", "$LINEPAT$\xE4\xBF\x9D", "\xE6\xB4\x81"},
      // No code page holds a Chinese and a German character together.
      {u"\u6D01\u00C4", acR12, "ANSI_1252", "\\U+6D01\xC4", "$LINEPAT$\\U+4FDD", "\\U+6D01"},
      {u"\u6D01\u00C4", acR2000, "ANSI_1252", "\\U+6D01\xC4", "$LINEPAT$\\U+4FDD", "\\U+6D01"},
  };
  for (const auto& c : cases) {
    auto picture = OneText(u"\u6D01", 1252);
    TkvDXFConverter* document = picture->GetConverter();
    document->GetSection(csEntities)->GetEntity(0)->SetLayer(document->LayerByName(c.Layer));
    TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
    block->SetName(u"$LINEPAT$\u4FDD");
    document->GetSection(csBlocks)->AddEntity(block.get());
    document->Loads(block.release());
    const std::string version = UnicodeToUtf8(DWGVersionString(c.Version));
    const auto groups = Groups(Write(*picture, c.Version));
    EXPECT_EQ(HeaderVar(groups, "$DWGCODEPAGE")[0].Value, c.CodePage) << version;
    std::vector<std::string> layers;
    for (const auto& layer : Records(Section(groups, "TABLES"), "LAYER")) layers.push_back(ValueOf(layer, 2));
    EXPECT_NE(std::find(layers.begin(), layers.end(), c.Layer8), layers.end()) << version;
    const auto texts = Records(Section(groups, "ENTITIES"), "TEXT");
    ASSERT_EQ(texts.size(), 1u) << version;
    EXPECT_EQ(ValueOf(texts[0], 8), c.Layer8) << version;
    EXPECT_EQ(ValueOf(texts[0], 1), c.Text) << version;
    const auto blocks = Records(Section(groups, "BLOCKS"), "BLOCK");
    ASSERT_EQ(blocks.size(), 3u) << version;
    EXPECT_EQ(ValueOf(blocks[2], 2), c.Block) << version;
  }
}

// A name no one code page holds (Greek and German letters) keeps its characters on every route: before R2007 the writer
// writes the ones its code page lacks as "\U+" escapes, as the source file and its authoring program do, in the table
// entry, the header variables that name it and every reference alike; an R2000 DWG holds the same escapes. Debian's
// python3-ezdxf (0.18) reads the names back with its recover mode: its strict reader takes the escapes of a name before
// R2007 as they stand (it refuses to build a SEQEND on such a layer or a LEADER of such a line type, its audit calls
// the layer name invalid), and does the same with the source file. The strict check of a file written
// (drawing_compare.py audit) reads such a file by recover so, and passes every file written here.
TEST(DXFEncoding, NamesOutsideTheCodePageKeepTheirEscapesOnEveryRoute)
{
  const UnicodeString name = u"\u039B\u0391\u0393\u0395\u03A1\u00C4\u00DC\u00D6";
  const std::string escaped = "\\U+039B\\U+0391\\U+0393\\U+0395\\U+03A1\xC4\xDC\xD6";
  const std::string source = dxfrtest::FileOf(
      {dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1009"}, {9, "$DWGCODEPAGE"}, {3, "ANSI_1252"},
                                    {9, "$CLAYER"}, {8, escaped}, {9, "$CELTYPE"}, {6, "D" + escaped},
                                    {9, "$TEXTSTYLE"}, {7, "S" + escaped}}),
       dxfrtest::Section("TABLES",
                         dxfrtest::Concat({dxfrtest::Table("LTYPE", {{0, "LTYPE"}, {2, "D" + escaped}, {70, "0"},
                                                                     {3, "dash"}, {72, "65"}, {73, "2"}, {40, "1"},
                                                                     {49, "0.5"}, {49, "-0.5"}}),
                                           dxfrtest::Table("LAYER", {{0, "LAYER"}, {2, escaped}, {70, "0"},
                                                                     {62, "1"}, {6, "D" + escaped}}),
                                           dxfrtest::Table("STYLE", {{0, "STYLE"}, {2, "S" + escaped}, {70, "0"},
                                                                     {3, "txt"}})})),
       dxfrtest::Section("ENTITIES", {{0, "LINE"}, {8, escaped}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"},
                                      {0, "LEADER"}, {8, "0"}, {6, "D" + escaped}, {3, "STANDARD"}, {71, "1"},
                                      {72, "0"}, {73, "3"}, {76, "2"}, {10, "0"}, {20, "0"}, {30, "0"}, {10, "5"},
                                      {20, "5"}, {30, "0"}})});
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(source).release());
  TObjectPtr<TkvCADImage> throughDWG = ThroughDWG(*read);
  const struct {
    const char* Name;
    TkvCADImage* Drawing;
  } routes[] = {{"DXF", read.get()}, {"DXF>DWG", throughDWG.get()}};
  qtest::TempDir dir;
  std::vector<std::pair<std::string, std::string>> files;  // written file, the name it must give
  for (const auto& route : routes) {
    SCOPED_TRACE(route.Name);
    const TkvDXFEntity* layer = route.Drawing->GetConverter()->GetSection(csLayers)->FindEntByName(name);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->GetName(), name);
    EXPECT_EQ(route.Drawing->GetConverter()->HeadVarStruct().CLayer, name);
    for (const TkvDWGVersion version : {acR12, acR2000, acR2013}) {
      const std::string v = UnicodeToUtf8(DWGVersionString(version));
      SCOPED_TRACE(v);
      const std::string written = Write(*route.Drawing, version);
      const std::string expected = version >= acR2007 ? UnicodeToUtf8(name) : escaped;
      const auto groups = Groups(written);
      const auto tables = Section(groups, "TABLES");
      const auto has = [&](const char* ARecord, const std::string& AName) {
        for (const auto& record : Records(tables, ARecord))
          if (ValueOf(record, 2) == AName) return true;
        return false;
      };
      EXPECT_TRUE(has("LAYER", expected));
      EXPECT_TRUE(has("LTYPE", "D" + expected));
      EXPECT_TRUE(has("STYLE", "S" + expected));
      EXPECT_EQ(ValueOf(HeaderVar(groups, "$CLAYER"), 8), expected);
      EXPECT_EQ(ValueOf(HeaderVar(groups, "$CELTYPE"), 6), "D" + expected);
      EXPECT_EQ(ValueOf(HeaderVar(groups, "$TEXTSTYLE"), 7), "S" + expected);
      const auto lines = Records(Section(groups, "ENTITIES"), "LINE");
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(ValueOf(lines[0], 8), expected);
      if (version >= acR13) {
        const auto leaders = Records(Section(groups, "ENTITIES"), "LEADER");
        ASSERT_EQ(leaders.size(), 1u);
        EXPECT_EQ(ValueOf(leaders[0], 6), "D" + expected);
      }
      // Our reader reads the name back.
      TObjectPtr<TkvCADdxfImage> back = dxfrtest::LoadDXF(written);
      EXPECT_TRUE(back->GetConverter()->GetSection(csLayers)->FindEntByName(name));
      const auto file = dir.Path() / (std::string(route.Name == std::string("DXF") ? "dxf" : "dwg") + "_" + v + ".dxf");
      std::ofstream(file, std::ios::binary) << written;
      files.emplace_back(file.string(), v);
    }
  }
  if (!qtest::PrerequisiteOrNote(std::system("/usr/bin/python3 -c 'import ezdxf' > /dev/null 2>&1") == 0,
                                 "Debian's python3-ezdxf"))
    return;
  for (const auto& [file, version] : files) {
    SCOPED_TRACE(file);
    std::vector<std::string> layers;
    std::string clayer;
    for (const auto& fields : qtest::DXFTableLines(file)) {
      if (fields.size() >= 2 && fields[0] == "layer") layers.push_back(fields[1]);
      if (fields.size() >= 3 && fields[0] == "header" && fields[1] == "$CLAYER") clayer = fields[2];
    }
    EXPECT_NE(std::find(layers.begin(), layers.end(), UnicodeToUtf8(name)), layers.end());
    EXPECT_EQ(clayer, UnicodeToUtf8(name));
    int status = -1;
    const std::string audit = StrictAudit(qtest::ReadFileBytes(file), status);
    EXPECT_EQ(status, 0) << audit;
  }
}

TEST(DXFEncoding, NoValueHoldsALineBreak)
{
  auto picture = OneText(u"a\r\nb\nc");
  picture->FileInfo = u"first line\r\nsecond line";
  const std::string file = Write(*picture, acR2000);
  const auto groups = Groups(file);
  EXPECT_EQ(TextValue(file), "a^M^Jb^Jc");
  ASSERT_GE(groups.size(), 3u);
  EXPECT_EQ(groups[0], (TGroup{999, ""}));
  EXPECT_EQ(groups[1], (TGroup{999, "first line"}));
  EXPECT_EQ(groups[2], (TGroup{999, "second line"}));
}

TEST(DXFEncoding, ACommaDecimalLocaleChangesNoByte)
{
  auto picture = OneLine();
  auto* circle = Add(*picture, new TkvDXFCircle());
  circle->SetRadius(0.125);
  const std::string before = Write(*picture, acR2000);
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  QV_SKIP_UNLESS(std::setlocale(LC_ALL, "de_DE.UTF-8"), "the locale de_DE.UTF-8 (locales-all)");
  const std::string during = Write(*picture, acR2000);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(before, during);
  EXPECT_NE(before.find("0.125"), std::string::npos);
}

TEST(DXFWriter, TwoSavesAreByteIdentical)
{
  auto picture = OneText(u"same");
  EXPECT_EQ(Write(*picture, acR2000), Write(*picture, acR2000));
}

// A stream that takes ALimit bytes and then refuses.
class TRefusingStream : public plat::TMemoryStream {
public:
  explicit TRefusingStream(int64_t ALimit) : FLimit(ALimit) {}
  int64_t Write(const void* ABuffer, int64_t ACount) override
  {
    const int64_t room = std::max<int64_t>(0, FLimit - Position());
    return plat::TMemoryStream::Write(ABuffer, std::min(room, ACount));
  }

private:
  int64_t FLimit;
};

TEST(DXFWriter, AStreamThatRefusesBytesRaises)
{
  auto picture = OneLine();
  const size_t size = Write(*picture, acR2000).size();
  for (int64_t limit : {int64_t{0}, int64_t{100}, static_cast<int64_t>(size) - 1}) {
    TRefusingStream stream(limit);
    TkvCADtoDXF writer(picture.get());
    EXPECT_THROW(writer.SaveToStream(stream), plat::EWriteError) << limit;
  }
  TRefusingStream enough(static_cast<int64_t>(size));
  TkvCADtoDXF writer(picture.get());
  EXPECT_NO_THROW(writer.SaveToStream(enough));
}

}  // namespace

namespace {

TEST(DXFWriterProgress, StagesAndPercentsOfOneWrite)
{
  auto picture = dxftest::NewPicture();
  TkvCADtoDXF writer(picture.get());
  std::vector<std::pair<gfx::ProgressStage, int>> seen;
  writer.OnProgress = [&](TObject* ASender, gfx::ProgressStage AStage, uint8_t APercent, bool, const gfx::Rect&,
                          const UnicodeString& AMsg) {
    EXPECT_EQ(ASender, &writer);
    EXPECT_TRUE(AMsg.empty());
    seen.emplace_back(AStage, APercent);
  };
  plat::TMemoryStream stream;
  writer.SaveToStream(stream);
  const std::vector<std::pair<gfx::ProgressStage, int>> expected{
      {gfx::psStarting, 0}, {gfx::psRunning, 1}, {gfx::psRunning, 9}, {gfx::psRunning, 34}, {gfx::psRunning, 99},
      {gfx::psEnding, 100}};
  EXPECT_EQ(seen, expected);
}

}  // namespace
