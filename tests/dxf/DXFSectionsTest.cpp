// The HEADER, CLASSES, TABLES, BLOCKS and ENTITIES sections and the common entity group.
#include <gtest/gtest.h>

#include "DXFTestSupport.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"
#include "document/DXFConvBasicEntities.h"
#include "text/DXFConvTableStyles.h"

namespace {

using namespace dxftest;

// Checks two parts of the HEADER section, each row on a picture of its own: the current colour
// through DXF and DWG, then the dimension arrow names by version. A row's warnings are compared as
// a whole list, so an extra warning fails as surely as a missing one.
TEST(DXFHeader, CurrentColourCodePageArrowsAndLimits)
{
  // The current colour is an index colour in every DXF (and in an R2000 DWG): a true colour goes out as the index
  // its file gave beside it, else the nearest, with a warning unless the palette holds the very colour there.
  const std::string lost =
      "the true colour of the current colour ($CECOLOR) was written as its index colour 193: the version written "
      "holds the current colour as an index colour alone";
  // Expected is the value of group 62, and a null one means that $CECOLOR is not written at all,
  // as for index 256 (by layer). The fourth member of a colour is the index its file gave beside
  // it: 0x123456 with 193 goes out as 193, with the warning. The palette's entry 3 goes out as 3
  // and loses nothing, unless it also has a colour-book name.
  const struct {
    TkvColorCAD Color;
    const char* Expected;
    std::vector<std::string> Warnings;
  } colours[] = {{TkvColorCAD{acIndexColor, 256, {}}, nullptr, {}},
                 {TkvColorCAD{acIndexColor, 0, {}}, "0", {}},
                 {TkvColorCAD{acIndexColor, 3, {}}, "3", {}},
                 {TkvColorCAD{acRGBColor, 0x123456, {}, 193}, "193", {lost}},
                 {TkvColorCAD{acRGBColor, StandardPalette[3], {}}, "3", {}},
                 {TkvColorCAD{acRGBColor, StandardPalette[3], TkvAlbumString(u"RAL$RAL 6018"), 3}, "3",
                  {"the colour-book name of the current colour ($CECOLOR) was left out: the version written holds "
                   "the current colour as an index colour alone"}}};
  for (const auto& c : colours) {
    SCOPED_TRACE(c.Expected ? c.Expected : "by layer");
    auto picture = NewPicture();
    picture->GetConverter()->HeadVarStructRef().CEColor = c.Color;
    // R2013 must give the same as R2000: the current colour stays an index there too, although
    // that release can hold true colours elsewhere.
    for (const TkvDWGVersion version : {acR2000, acR2013}) {
      std::vector<std::string> warnings;
      // HeaderVar gives the groups that follow the variable's name, and an empty list stands for a
      // variable not written.
      const auto var = HeaderVar(Groups(Write(*picture, version, &warnings)), "$CECOLOR");
      if (c.Expected)
        EXPECT_EQ(var, (std::vector<TGroup>{{62, c.Expected}}));
      else
        EXPECT_TRUE(var.empty());
      EXPECT_EQ(warnings, c.Warnings);
    }
    std::vector<std::string> warnings;
    // The DWG has no text to compare, so the colour is read back and turned into an index. A row
    // with a null Expected must come back as 256, by layer, and the warnings must be the same as
    // those of the DXF.
    const TObjectPtr<TkvCADImage> dwg = ThroughDWG(*picture, &warnings);
    EXPECT_EQ(ColorCADToIndex(dwg->GetConverter()->HeadVarStruct().CEColor), c.Expected ? std::stoi(c.Expected) : 256);
    EXPECT_EQ(warnings, c.Warnings);
  }
  // From R13 a standard arrow the file did not name is named as its authoring program names it in the header (the
  // block "_BoxBlank" as "BoxBlank"); before, by the block's name. The common arrow is written whatever the first and
  // second are; those two are left empty where they are the same.
  const struct {
    // The numbers are arrow indices and the texts the names expected for them. Both 0 and 255 give
    // an empty name, while 20 is written as "None". With 3, 2, 2 the first and second arrows are
    // equal, so only $DIMBLK is named; with 9, 2, 6 they differ and all three are. The R12 rows
    // repeat the first two with the block names "_DOT", "_OPEN90", "_CLOSED" and "_OPEN".
    TkvDWGVersion Version;
    uint8_t Blk, Blk1, Blk2;
    const char *Dimblk, *Dimblk1, *Dimblk2;
  } arrows[] = {{acR2000, 3, 2, 2, "Dot", "", ""},         {acR2000, 9, 2, 6, "Open90", "Closed", "Open"},
                {acR2000, 255, 0, 0, "", "", ""},           {acR2000, 0, 255, 20, "", "", "None"},
                {acR2000, 14, 0, 0, "BoxBlank", "", ""},    {acR13, 4, 0, 0, "ArchTick", "", ""},
                {acR12, 3, 2, 2, "_DOT", "", ""},           {acR12, 9, 2, 6, "_OPEN90", "_CLOSED", "_OPEN"}};
  for (const auto& a : arrows) {
    auto picture = NewPicture();
    TkvArrows& set = picture->GetConverter()->HeadVarStructRef().DimProps.Arrows;
    set.Blk() = a.Blk;
    set.Blk1() = a.Blk1;
    set.Blk2() = a.Blk2;
    const auto groups = Groups(Write(*picture, a.Version));
    // Taking element 0 needs the variable to be in the header even where its name is empty: an
    // unused arrow is written as an empty text, not left out.
    EXPECT_EQ(HeaderVar(groups, "$DIMBLK")[0].Value, a.Dimblk);
    EXPECT_EQ(HeaderVar(groups, "$DIMBLK1")[0].Value, a.Dimblk1);
    EXPECT_EQ(HeaderVar(groups, "$DIMBLK2")[0].Value, a.Dimblk2);
  }
}

TEST(DXFHeader, PaperLimitsOnlyWithMoreThanTwoLayoutsAndTheVariableOrder)
{
  auto picture = NewPicture();
  // In TFRect the second number is the upper y and the fourth the greater x, so 297 comes back as
  // group 20 and 420 as group 10 of $PLIMMAX.
  picture->GetLayout(1)->SetBox(TFRect{0, 297, 0, 420, 0, 0});
  EXPECT_TRUE(HeaderVar(Groups(Write(*picture, acR2000)), "$PLIMMIN").empty());
  // Nothing but the number of layouts changes between the two writes, so the limits that now
  // appear are due to the third layout.
  AddLayout(*picture, u"Third");
  const auto groups = Groups(Write(*picture, acR2000));
  EXPECT_EQ(HeaderVar(groups, "$PLIMMIN"), (std::vector<TGroup>{{10, "0"}, {20, "0"}}));
  EXPECT_EQ(HeaderVar(groups, "$PLIMMAX"), (std::vector<TGroup>{{10, "420"}, {20, "297"}}));
  std::vector<std::string> names;
  // Group 9 names a variable in the HEADER section, so this collects the variables in the order
  // written.
  for (const TGroup& g : Section(groups, "HEADER"))
    if (g.Code == 9) names.push_back(g.Value);
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names.front(), "$ACADVER");
  EXPECT_EQ(names[1], "$DWGCODEPAGE");
  EXPECT_EQ(names.back(), "$INSBASE");
  // A name that is not found gives names.size(). Since $INSBASE has to be last, no pair of
  // neighbours checked below can match with one of its names absent.
  const auto at = [&names](const char* AName) { return std::find(names.begin(), names.end(), AName) - names.begin(); };
  EXPECT_EQ(at("$PLIMMAX"), at("$PLIMMIN") + 1);
  EXPECT_EQ(at("$TILEMODE"), at("$PLIMMAX") + 1);
  EXPECT_EQ(at("$HANDSEED"), at("$TEXTSTYLE") + 1);
}

// Clears the layer, style and line type tables, so that the records found in them after the write,
// other than "Dashed", are those the writer adds by itself.
TEST(DXFTables, GeneratedRecordsWhereTheDocumentLacksThem)
{
  auto picture = NewPicture();
  TkvDXFConverter* document = picture->GetConverter();
  // A document without layer "0", without STANDARD and without BYBLOCK, BYLAYER and CONTINUOUS.
  for (TConvSection s : {csLayers, csStyles, csLTypes})
    if (TkvDXFGroup* table = document->GetSection(s)) table->Clear(true);
  // A positive number is a dash and a negative one a gap. The pattern's length in group 40 is the
  // sum without signs, 1 + 0.5 = 1.5, and the description in group 3 draws it as "_ ".
  const double dash[] = {1, -0.5};
  document->AddLineType(u"Dashed", false, dash);
  const auto tables = Section(Groups(Write(*picture, acR2000)), "TABLES");
  const auto types = Records(tables, "LTYPE");
  std::vector<std::string> names;
  for (const auto& r : types) names.push_back(ValueOf(r, 2));
  // The document's own line type comes first and the three generated ones follow, in this order
  // and spelling.
  EXPECT_EQ(names, (std::vector<std::string>{"Dashed", "ByBlock", "ByLayer", "Continuous"}));
  EXPECT_EQ(ValueOf(types[0], 3), "_ ");
  EXPECT_EQ(ValueOf(types[0], 40), "1.5");
  const auto layers = Records(tables, "LAYER");
  ASSERT_FALSE(layers.empty());
  EXPECT_EQ(ValueOf(layers[0], 2), "0");
  // -3 is the DXF value for the default line weight.
  EXPECT_EQ(ValueOf(layers[0], 370), "-3");
  // at() throws on an empty list, so a table without its generated record fails the test here
  // instead of reading past the end.
  EXPECT_EQ(ValueOf(Records(tables, "STYLE").at(0), 2), "STANDARD");
  EXPECT_EQ(ValueOf(Records(tables, "STYLE").at(0), 3), "simplex.shx");
  EXPECT_EQ(ValueOf(Records(tables, "DIMSTYLE").at(0), 2), "STANDARD");
  EXPECT_EQ(ValueOf(Records(tables, "VPORT").at(0), 2), "*ACTIVE");
}

// Counterpart of the test above: here the document has line types of its own under two of the
// three standard names.
TEST(DXFTables, ContinuousFirstAndADocumentsByBlockSuppressesTheGeneratedOne)
{
  auto picture = NewPicture();
  TkvDXFConverter* document = picture->GetConverter();
  if (TkvDXFGroup* table = document->GetSection(csLTypes)) table->Clear(true);
  const double dash[] = {1, -0.5};
  document->AddLineType(u"Dashed", false, dash);
  // The name is matched without regard to case, so this one takes the place of the generated
  // "ByBlock". It is written in upper case, like the document's own "Continuous", which also moves
  // to the front although it was added last. Only "ByLayer" is left to be generated.
  document->AddLineType(u"byblock", false, {});
  document->AddLineType(u"Continuous", false, {});
  std::vector<std::string> names;
  for (const auto& r : Records(Section(Groups(Write(*picture, acR2000)), "TABLES"), "LTYPE"))
    names.push_back(ValueOf(r, 2));
  EXPECT_EQ(names, (std::vector<std::string>{"CONTINUOUS", "Dashed", "BYBLOCK", "ByLayer"}));
}

TEST(DXFTables, LayerColoursFlagsAndRedline)
{
  auto picture = NewPicture();
  TkvDXFConverter* document = picture->GetConverter();
  document->LayerByName(u"Hidden")->SetVisible(false);
  TkvDXFLayer* rgb = document->LayerByName(u"Rgb");
  // The low byte is red here, so 0x0000FF is pure red, whose nearest index is 1. Group 420 has red
  // in the high byte, hence the 0xFF0000 expected of R2004 below.
  rgb->SetColorCAD(TkvColorCAD{acRGBColor, 0x0000FF, {}});
  rgb->SetVisible(false);
  TkvDXFLayer* xref = document->LayerByName(u"Xref|Walls");
  (void)xref;
  document->LayerByName(u"Redline");
  const auto layers = Records(Section(Groups(Write(*picture, acR2000)), "TABLES"), "LAYER");
  std::map<std::string, std::vector<TGroup>> byName;
  for (const auto& r : layers) byName[ValueOf(r, 2)] = r;
  EXPECT_EQ(byName.count("Redline"), 0u);
  // A hidden layer has its colour index negated: 7, the colour of a layer that was given none,
  // becomes -7, and the index 1 of the red layer becomes -1.
  EXPECT_EQ(ValueOf(byName.at("Hidden"), 62), "-7");
  EXPECT_EQ(ValueOf(byName.at("Rgb"), 62), "-1");
  // The true colour from R2004, which brought it.
  EXPECT_FALSE(HasCode(byName.at("Rgb"), 420));
  for (const auto& r : Records(Section(Groups(Write(*picture, acR2004)), "TABLES"), "LAYER"))
    if (ValueOf(r, 2) == "Rgb") {
      EXPECT_EQ(ValueOf(r, 420), std::to_string(0xFF0000));
    }
  // 112 is 16 + 32 + 64, the flags of a layer that depends on an external reference. The layer was
  // given nothing but its name, so it is the "|" in it that sets them.
  EXPECT_EQ(std::stoi(ValueOf(byName.at("Xref|Walls"), 70)) & 112, 112);
  EXPECT_EQ(std::stoi(ValueOf(byName.at("Hidden"), 70)) & 112, 0);
}

TEST(DXFTables, R12TablesAndLineTypeElements)
{
  auto picture = NewPicture();
  TkvDXFConverter* document = picture->GetConverter();
  // A zero is a dot, so the description expected below is "_ .": a dash, a gap and a dot.
  const double dash[] = {1, -0.5, 0};
  document->AddLineType(u"Dashdot", false, dash);
  document->LayerByName(u"Plain");
  const auto r12 = Section(Groups(Write(*picture, acR12)), "TABLES");
  // Every layer names a line type before R13: its own, or the one the table adds as it spells it.
  for (const auto& r : Records(r12, "LAYER")) EXPECT_EQ(ValueOf(r, 6), "Continuous") << ValueOf(r, 2);
  // The whole record is compared, so R12 must write neither a handle nor a subclass marker here.
  // 65 is the code of the letter A, the alignment; the element count and the pattern length are 0
  // for a solid line.
  EXPECT_EQ(Records(r12, "LTYPE").back(), (std::vector<TGroup>{{0, "LTYPE"}, {2, "Continuous"}, {70, "0"}, {3, ""},
                                                               {72, "65"}, {73, "0"}, {40, "0"}}));
  for (const auto& r : Records(r12, "LTYPE")) EXPECT_FALSE(HasCode(r, 74));
  const auto r2000 = Section(Groups(Write(*picture, acR2000)), "TABLES");
  for (const auto& r : Records(r2000, "LAYER"))
    if (ValueOf(r, 2) == "Plain") {
      // From R13 the line type may be left out, and a layer that was given none has no group 6.
      EXPECT_FALSE(HasCode(r, 6));
    }
  for (const auto& r : Records(r2000, "LTYPE"))
    if (ValueOf(r, 2) == "Dashdot") {
      EXPECT_EQ(ValueOf(r, 3), "_ .");
      // From R13 each element's length is followed by group 74, its type flags, so the record of a
      // plain pattern ends with that code; the R12 records above have none.
      EXPECT_EQ(Codes(r).back(), 74);
    }
}

TEST(DXFClasses, TableStylesAreCountedAndCode91ComesFromR2004)
{
  auto picture = NewPicture();
  for (const char16_t* name : {u"A", u"B", u"C"}) picture->GetConverter()->TableStyleByName(name);
  // The count is taken from the document and not fixed at 3, since a new picture may already hold
  // table styles.
  const int count = picture->GetConverter()->GetCount(csTableStyles);
  ASSERT_GE(count, 3);
  const auto r2000 = Records(Section(Groups(Write(*picture, acR2000)), "CLASSES"), "CLASS");
  const auto r2004 = Records(Section(Groups(Write(*picture, acR2004)), "CLASSES"), "CLASS");
  // The classes are checked by position from here on, so a class added to the writer or moved in
  // it changes these indices and this size.
  ASSERT_EQ(r2000.size(), 9u);
  EXPECT_EQ(ValueOf(r2000[5], 1), "TABLESTYLE");
  EXPECT_EQ(ValueOf(r2000[6], 1), "ACAD_TABLE");
  // The plot style name dictionary and its placeholder, which every file from R2000 holds.
  EXPECT_EQ(ValueOf(r2000[7], 1), "ACDBDICTIONARYWDFLT");
  EXPECT_EQ(ValueOf(r2000[8], 1), "ACDBPLACEHOLDER");
  for (const auto& c : r2000) EXPECT_FALSE(HasCode(c, 91));
  EXPECT_EQ(ValueOf(r2004[5], 91), std::to_string(count));
  EXPECT_EQ(ValueOf(r2004[0], 3), "ISM");
  // The quotation marks are part of the value written.
  EXPECT_EQ(ValueOf(r2004[2], 3), "\"WipeOut\"");
}

TEST(DXFBlocks, TwoEmptySpaceBlocksFirst)
{
  auto picture = NewPicture();
  Add(*picture, new TkvDXFLine());
  const auto blocks = Records(Section(Groups(Write(*picture, acR2000)), "BLOCKS"), "BLOCK");
  // Stops the test before the first two blocks are indexed.
  ASSERT_GE(blocks.size(), 2u);
  EXPECT_EQ(ValueOf(blocks[0], 2), "*MODEL_SPACE");
  EXPECT_EQ(ValueOf(blocks[1], 2), "*PAPER_SPACE");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ValueOf(blocks[i], 10), "0");
    EXPECT_EQ(ValueOf(blocks[i], 20), "0");
    // The base point of a space block is written with x and y alone.
    EXPECT_FALSE(HasCode(blocks[i], 30));
  }
}

TEST(DXFEntities, APaperLayoutWithoutItsWindowGetsOneAndAThirdLayoutGoesToItsBlock)
{
  auto picture = NewPicture();
  TkvDXFLayout* sheet = picture->GetLayout(1);
  // The sheet is 297 wide and 210 high, so the viewport made for it has its centre at x = 297 / 2
  // = 148.5.
  sheet->SetBox(TFRect{0, 210, 0, 297, 0, 0});
  Add(*picture, new TkvDXFLine(), sheet);
  TkvDXFLayout* third = AddLayout(*picture, u"Third");
  Add(*picture, new TkvDXFCircle(), third);
  // With the sheet as the current layout, its line is expected in ENTITIES with group 67, while
  // the third layout's circle is expected only in that layout's block.
  picture->SetCurrentLayout(sheet);
  const auto groups = Groups(Write(*picture, acR2000));
  const auto entities = Section(groups, "ENTITIES");
  const auto viewports = Records(entities, "VIEWPORT");
  ASSERT_EQ(viewports.size(), 1u);
  EXPECT_EQ(ValueOf(viewports[0], 67), "1");
  EXPECT_EQ(ValueOf(viewports[0], 69), "1");
  EXPECT_EQ(ValueOf(viewports[0], 10), "148.5");
  // The section must not end on a bare record start: the last record has groups of its own.
  EXPECT_EQ(entities.back().Code != 0, true);
  // The viewport is the last record of the section.
  size_t lastRecord = 0;
  for (size_t i = 0; i < entities.size(); ++i)
    if (entities[i].Code == 0) lastRecord = i;
  EXPECT_EQ(entities[lastRecord].Value, "VIEWPORT");
  EXPECT_EQ(ValueOf(Records(entities, "LINE").at(0), 67), "1");
  // The circle of the third layout is in *PAPER_SPACE2, without 67.
  const auto blocks = Section(groups, "BLOCKS");
  bool inThird = false, found = false;
  for (const TGroup& g : blocks) {
    // Follows the block being read: each paper space name sets the flag anew, so "*PAPER_SPACE"
    // clears it and "*PAPER_SPACE2" sets it. A circle then records in which of them it was met.
    if (g.Code == 2 && g.Value.starts_with("*PAPER_SPACE")) inThird = g.Value == "*PAPER_SPACE2";
    if (g == TGroup{0, "CIRCLE"}) found = inThird;
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(Records(entities, "CIRCLE").empty());
  for (const auto& c : Records(blocks, "CIRCLE")) EXPECT_FALSE(HasCode(c, 67));
}

// Before R2000 a file has one paper space: the block of a further layout is an ordinary block, "$PAPER_SPACE" and its
// index, for a reader drops a "*PAPER_SPACE2" record without its layout object, and the layout's entities with it.
TEST(DXFEntities, AFurtherLayoutsBlockByVersion)
{
  auto picture = NewPicture();
  Add(*picture, new TkvDXFCircle(), AddLayout(*picture, u"Third"));
  const struct {
    TkvDWGVersion Version;
    const char* Name;
  } cases[] = {{acR12, "$PAPER_SPACE2"}, {acR13, "$PAPER_SPACE2"}, {acR14, "$PAPER_SPACE2"},
               {acR2000, "*PAPER_SPACE2"}, {acR2013, "*PAPER_SPACE2"}};
  for (const auto& c : cases) {
    const std::string version = UnicodeToUtf8(DWGVersionString(c.Version));
    const auto groups = Groups(Write(*picture, c.Version));
    std::vector<std::string> blocks, records;
    // The name is searched for without its first character, so a block written under the wrong
    // prefix is still collected and shows up in the comparison.
    for (const auto& block : Records(Section(groups, "BLOCKS"), "BLOCK"))
      if (HasCode(block, 10) && ValueOf(block, 2).find("PAPER_SPACE2") != std::string::npos)
        blocks.push_back(ValueOf(block, 2));
    for (const auto& record : Records(Section(groups, "TABLES"), "BLOCK_RECORD"))
      if (ValueOf(record, 2).find("PAPER_SPACE2") != std::string::npos) records.push_back(ValueOf(record, 2));
    EXPECT_EQ(blocks, std::vector<std::string>{c.Name}) << version;
    // The BLOCK_RECORD table came with R13, so R12 is expected to give no record; from R13 on, the
    // record has the same name as the block.
    EXPECT_EQ(records, c.Version >= acR13 ? std::vector<std::string>{c.Name} : std::vector<std::string>{}) << version;
  }
}

// Gives a line every optional property of the common group, so that the lists of codes show both
// which groups a version writes and their order.
TEST(DXFEntities, CommonGroupOrderForAHiddenRGBEntityAndForR12)
{
  auto picture = NewPicture();
  auto* line = Add(*picture, new TkvDXFLine());
  line->SetVisibility(false);
  line->SetColorCAD(TkvColorCAD{acRGBColor, 0x00FF00, {}});
  line->SetLineWeight(0.35);
  line->SetLayer(picture->GetConverter()->LayerByName(u"Walls"));
  const double dash[] = {1, -1};
  SetLType(line, picture->GetConverter()->AddLineType(u"Dashed", false, dash));
  const auto groups = Groups(Write(*picture, acR2000));
  const auto r2000 = Records(Section(groups, "ENTITIES"), "LINE").at(0);
  // No true colour before R2004: the nearest index colour alone.
  EXPECT_EQ(Codes(r2000), (std::vector<int>{0, 5, 330, 100, 8, 100, 60, 370, 62, 6, 10, 20, 30, 11, 21, 31}));
  // Its owner is the model space's record.
  EXPECT_EQ(ValueOf(r2000, 330), ValueOf(Records(Section(groups, "TABLES"), "BLOCK_RECORD").at(0), 5));
  // Group 370 is in hundredths of a millimetre: 0.35 becomes 35.
  EXPECT_EQ(ValueOf(r2000, 370), "35");
  EXPECT_EQ(ValueOf(r2000, 62), "3");
  EXPECT_EQ(ValueOf(r2000, 6), "Dashed");
  const auto r2004 = Records(Section(Groups(Write(*picture, acR2004)), "ENTITIES"), "LINE").at(0);
  EXPECT_EQ(ValueOf(r2004, 420), std::to_string(0x00FF00));
  const auto r12 = Records(Section(Groups(Write(*picture, acR12)), "ENTITIES"), "LINE").at(0);
  // R12 has no owner (330), no subclass markers (100) and no line weight (370). The groups that
  // remain keep their order.
  EXPECT_EQ(Codes(r12), (std::vector<int>{0, 5, 8, 60, 62, 6, 10, 20, 30, 11, 21, 31}));
}

}  // namespace
