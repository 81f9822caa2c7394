// The HEADER reader (the variable table, the version and code page that decide how later strings decode) and the
// table readers' edge cases: duplicate entries, hidden layers, layers of the line type by layer or by block, dash
// elements, fonts of text styles, block-record names, dimension styles from the header, the active view record, the
// font-to-style list.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvLinks.h"

namespace {

using dxfrtest::Concat;
using dxfrtest::FileOf;
using dxfrtest::LoadDXF;
using dxfrtest::Section;
using dxfrtest::Table;
using dxfrtest::TGroups;

TkvDXFConverter* TablesDocOf(const TObjectPtr<TkvCADdxfImage>& APicture) { return APicture->GetConverter(); }

TEST(DXFReaderHeader, VariableTable)
{
  struct TCase {
    const char* Name;
    TGroups Groups;
    std::function<void(const TkvHeadVarStruct&, TkvDXFConverter*)> Check;
  };
  const TCase cases[] = {
      {"$LTSCALE 0 is 1", {{9, "$LTSCALE"}, {40, "0"}}, [](auto& h, auto*) { EXPECT_EQ(h.LTScale, 1.0); }},
      {"$LTSCALE", {{9, "$LTSCALE"}, {40, "2.5"}}, [](auto& h, auto*) { EXPECT_EQ(h.LTScale, 2.5); }},
      {"lower-case name", {{9, "$ltscale"}, {40, "3"}}, [](auto& h, auto*) { EXPECT_EQ(h.LTScale, 3.0); }},
      {"another group of the variable, which converts", {{9, "$LTSCALE"}, {70, "7"}},
       [](auto& h, auto*) { EXPECT_EQ(h.LTScale, 7.0); }},
      {"an unknown variable", {{9, "$FOO"}, {40, "7"}}, [](auto& h, auto*) { EXPECT_EQ(h.LTScale, 1.0); }},
      {"$CELWEIGHT 25", {{9, "$CELWEIGHT"}, {370, "25"}}, [](auto& h, auto*) { EXPECT_EQ(h.CELWeight, 0.25); }},
      {"$CELWEIGHT -1", {{9, "$CELWEIGHT"}, {370, "-1"}}, [](auto& h, auto*) { EXPECT_EQ(h.CELWeight, -1.0); }},
      {"$DIMLWD 50", {{9, "$DIMLWD"}, {70, "50"}}, [](auto& h, auto*) { EXPECT_EQ(h.DimProps.LwD, 0.5); }},
      {"$DIMCEN", {{9, "$DIMCEN"}, {40, "2.5"}}, [](auto& h, auto*) { EXPECT_EQ(h.DimProps.Cen, 2.5); }},
      {"$DIMBLK empty", {{9, "$DIMBLK"}, {1, ""}}, [](auto& h, auto*) { EXPECT_EQ(h.DimProps.Arrows.Blk(), 0); }},
      {"$DIMBLK unknown", {{9, "$DIMBLK"}, {1, "MYARROW"}},
       [](auto& h, auto*) { EXPECT_EQ(h.DimProps.Arrows.Blk(), 19); }},
      {"$DIMBLK1 _DOT", {{9, "$DIMBLK1"}, {1, "_DOT"}}, [](auto& h, auto*) { EXPECT_EQ(h.DimProps.Arrows.Blk1(), 3); }},
      {"$ATTMODE 2", {{9, "$ATTMODE"}, {70, "2"}}, [](auto& h, auto*) { EXPECT_EQ(h.AttMode, attEnable); }},
      {"$ATTMODE 0", {{9, "$ATTMODE"}, {70, "0"}}, [](auto& h, auto*) { EXPECT_EQ(h.AttMode, attDisable); }},
      {"a 2D $EXTMIN keeps the Z slot",
       {{9, "$INSBASE"}, {10, "1"}, {20, "2"}, {30, "9"}, {9, "$EXTMIN"}, {10, "-4"}, {20, "-5"}},
       [](auto& h, auto*) {
         EXPECT_EQ(h.InsBase.Z, 9.0);
         EXPECT_EQ(h.ExtMim.X, -4.0);
         EXPECT_EQ(h.ExtMim.Y, -5.0);
         EXPECT_EQ(h.ExtMim.Z, 9.0);
       }},
      {"$DWGCODEPAGE", {{9, "$DWGCODEPAGE"}, {3, "ANSI_1251"}}, [](auto& h, auto*) { EXPECT_EQ(h.CodePage, 1251); }},
      {"$DWGCODEPAGE empty", {{9, "$DWGCODEPAGE"}, {3, ""}}, [](auto& h, auto*) { EXPECT_EQ(h.CodePage, 0); }},
      {"$DIMSTYLE trimmed", {{9, "$DIMSTYLE"}, {2, "  ISO-25 "}}, [](auto& h, auto*) { EXPECT_EQ(h.DimStyle, u"ISO-25"); }},
      {"$CECOLOR", {{9, "$CECOLOR"}, {62, "5"}},
       [](auto& h, auto*) {
         EXPECT_EQ(h.CEColor.Active, acIndexColor);
         EXPECT_EQ(h.CEColor.Color, 5u);
       }},
      {"$CLAYER and $CELTYPE", {{9, "$CLAYER"}, {8, "WALLS"}, {9, "$CELTYPE"}, {6, "DASHED"}},
       [](auto& h, auto*) {
         EXPECT_EQ(h.CLayer, u"WALLS");
         EXPECT_EQ(h.CELType, u"DASHED");
       }},
      {"$DIMTIH and $DIMSAH are 1", {{9, "$DIMTIH"}, {70, "1"}, {9, "$DIMSAH"}, {70, "2"}},
       [](auto& h, auto*) {
         EXPECT_TRUE(h.DimProps.Tih);
         EXPECT_FALSE(h.DimProps.Sah);
       }},
      {"$TILEMODE, $INSUNITS, $PDMODE", {{9, "$TILEMODE"}, {70, "0"}, {9, "$INSUNITS"}, {70, "4"}, {9, "$PDMODE"}, {70, "3"}},
       [](auto& h, auto*) {
         EXPECT_EQ(h.TileMode, 0);
         EXPECT_EQ(h.InsUnits, 4);
         EXPECT_EQ(h.PointDisplayMode, 3);
       }},
      {"$ACADVER AC1015", {{9, "$ACADVER"}, {1, "AC1015"}}, [](auto& h, auto*) { EXPECT_EQ(h.Version, acR2000); }},
      {"$ACADVER AC1032", {{9, "$ACADVER"}, {1, "AC1032"}}, [](auto& h, auto*) { EXPECT_EQ(h.Version, acR2013); }},
      {"$ACADVER unknown", {{9, "$ACADVER"}, {1, "XYZ"}}, [](auto& h, auto*) { EXPECT_EQ(h.Version, acR09); }},
      {"$HANDSEED", {{9, "$HANDSEED"}, {5, "1A2B"}},
       [](auto&, TkvDXFConverter* ADoc) { EXPECT_GE(ADoc->GetMaxHandle(), 0x1A2Bu); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf({Section("HEADER", c.Groups)}));
    c.Check(TablesDocOf(picture)->HeadVarStruct(), TablesDocOf(picture));
  }
  EXPECT_EQ(HeaderVarIndex(u"$handseed"), 0);
  EXPECT_EQ(HeaderVarIndex(u"$DIMSAH"), 55);
  EXPECT_EQ(HeaderVarIndex(u"$NOPE"), -1);
}

TEST(DXFReaderHeader, TheVersionDecidesHowLaterStringsDecode)
{
  // "\xD0\x90" is cyrillic A in UTF-8; in code page 1252 it is two characters. The header's own strings after
  // $ACADVER decode as the version says, as the tables' do.
  const TGroups header = Section("HEADER", {{9, "$ACADVER"}, {1, "AC1021"}, {9, "$CLAYER"}, {8, "\xD0\x90"}});
  const TGroups layers = Section("TABLES", Table("LAYER", {{0, "LAYER"}, {2, "\xD0\x90"}}));
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf({header, layers}));
  TkvDXFConverter* doc = TablesDocOf(picture);
  EXPECT_EQ(doc->HeadVarStruct().CLayer, u"\u0410");
  EXPECT_TRUE(doc->GetSection(csLayers)->FindEntByName(u"\u0410"));

  // A release newer than any known one (R2018) reads as UTF-8 too.
  const TGroups newer = Section("HEADER", {{9, "$ACADVER"}, {1, "AC1032"}, {9, "$DWGCODEPAGE"}, {3, "ANSI_1252"}});
  TObjectPtr<TkvCADdxfImage> r2018 = LoadDXF(FileOf({newer, layers}));
  EXPECT_TRUE(TablesDocOf(r2018)->GetSection(csLayers)->FindEntByName(u"\u0410"));

  // Before R2007 the header's code page; a comment naming the inventory program means code page 1251.
  const TGroups cp1251 = Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$DWGCODEPAGE"}, {3, "ANSI_1251"}});
  const TGroups layerC0 = Section("TABLES", Table("LAYER", {{0, "LAYER"}, {2, "\xC0"}}));
  TObjectPtr<TkvCADdxfImage> ansi = LoadDXF(FileOf({cp1251, layerC0}));
  EXPECT_TRUE(TablesDocOf(ansi)->GetSection(csLayers)->FindEntByName(u"\u0410"));
  TObjectPtr<TkvCADdxfImage> inventory =
      LoadDXF(FileOf({{{999, "made by the Inventory exporter"}}, layerC0}));
  EXPECT_EQ(TablesDocOf(inventory)->GetCodePage(), 1251);
  EXPECT_TRUE(TablesDocOf(inventory)->GetSection(csLayers)->FindEntByName(u"\u0410"));
  EXPECT_EQ(inventory->FileInfo, u"MADE BY THE INVENTORY EXPORTER");
}

TEST(DXFReaderTables, LayerEntries)
{
  const TGroups layers = Table("LAYER", {{0, "LAYER"}, {5, "10"}, {2, "A"}, {62, "1"},
                                         {0, "LAYER"}, {5, "11"}, {2, "a"}, {62, "2"},
                                         {0, "LAYER"}, {5, "12"}, {2, "HIDDEN"}, {62, "-7"},
                                         {0, "LAYER"}, {5, "13"}, {2, "NOPLOT"}, {290, "0"}, {370, "50"}});
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf({Section("TABLES", layers)}));
  const TkvDXFGroup* table = TablesDocOf(picture)->GetSection(csLayers);
  // The second "A" is dropped; the first keeps its colour.
  auto* a = EntityAs<TkvDXFLayer>(table->FindEntByName(u"A"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->GetName(), u"A");
  EXPECT_EQ(a->GetColorCAD().Color, 1u);
  int named = 0;
  for (TkvDXFEntity* layer : *table) named += SameText(layer->GetName(), u"A") ? 1 : 0;
  EXPECT_EQ(named, 1);
  // A negative colour hides the layer (the after-load step then keeps the colour's absolute value).
  auto* hidden = EntityAs<TkvDXFLayer>(table->FindEntByName(u"HIDDEN"));
  ASSERT_TRUE(hidden);
  EXPECT_FALSE(hidden->GetVisible());
  EXPECT_EQ(hidden->GetColorCAD().Color, 7u);
  auto* noPlot = EntityAs<TkvDXFLayer>(table->FindEntByName(u"NOPLOT"));
  ASSERT_TRUE(noPlot);
  EXPECT_FALSE(noPlot->GetIsPlotting());
  EXPECT_EQ(noPlot->GetLineWeight(), 0.5);
  EXPECT_EQ(a->GetLineWeight(), LineWeightDefault);
  EXPECT_TRUE(a->GetIsPlotting());
}

// A layer draws its own line type: one the file gives BYLAYER or BYBLOCK is read with CONTINUOUS, which the writers
// write, and the read says so (one warning for all such layers, naming the first).
TEST(DXFReaderTables, ALayerOfTheLineTypeByLayerOrByBlockIsReadContinuousAndSaysSo)
{
  struct Case {
    std::vector<std::pair<std::string, std::string>> Layers;  // name, line type
    std::string Warning;
  };
  const Case cases[] = {
      {{{"WALLS", "BYBLOCK"}, {"DOORS", "CONTINUOUS"}},
       "layer \"WALLS\" names the line type BYBLOCK, which a layer cannot take: it was read as CONTINUOUS"},
      {{{"A", "ByLayer"}, {"B", "BYBLOCK"}, {"C", "bylayer"}},
       "3 layers name the line type BYLAYER or BYBLOCK, which a layer cannot take: they were read as CONTINUOUS (the "
       "first: layer \"A\", BYLAYER)"},
  };
  for (const Case& c : cases) {
    TGroups entries;
    for (const auto& [name, lineType] : c.Layers)
      entries = Concat({entries, {{0, "LAYER"}, {2, name}, {70, "0"}, {62, "7"}, {6, lineType}}});
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf({Section("TABLES", Table("LAYER", entries))}));
    EXPECT_EQ(dxfrtest::WarningsOf(*picture), std::vector<std::string>{c.Warning});
    for (const auto& [name, lineType] : c.Layers) {
      const auto* layer = EntityAs<TkvDXFLayer>(TablesDocOf(picture)->GetSection(csLayers)->FindEntByName(
          Utf8ToUnicode(name)));
      ASSERT_TRUE(layer && layer->GetLineType()) << name;
      EXPECT_EQ(layer->GetLineType()->GetName(), u"CONTINUOUS") << name;
    }
    const auto written = dxftest::Records(dxftest::Groups(dxftest::Write(*picture, acR2000)), "LAYER");
    for (const auto& record : written) {
      if (dxftest::ValueOf(record, 2) != "0") {
        EXPECT_EQ(dxftest::ValueOf(record, 6), "CONTINUOUS");
      }
    }
  }
}

// A layer's extension dictionary is the OBJECTS dictionary of its handle: its round-trip record gives the layer's
// true colour; the dictionary itself is not kept. A layer that is not filed (a duplicate name, or a LAYER among the
// entities) takes the entry its extension dictionary made in the document with it, before the colours are applied.
// A damaged file's layer whose dictionary has another layer's handle leaves that layer's entry alone.
TEST(DXFReaderTables, LayerExtensionDictionaries)
{
  const auto layer = [](const std::string& AHandle, const std::string& AName, const std::string& ADictionary) {
    return TGroups{{0, "LAYER"}, {5, AHandle}, {102, "{ACAD_XDICTIONARY"}, {360, ADictionary}, {102, "}"},
                   {2, AName}, {62, "1"}};
  };
  const TGroups layers =
      Table("LAYER", Concat({layer("10", "A", "20"), layer("11", "a", "21"), layer("40", "C", "10")}));
  const TGroups objects = {{0, "DICTIONARY"}, {5, "20"}, {330, "10"}, {100, "AcDbDictionary"},
                           {3, "ACAD_XREC_ROUNDTRIP"}, {360, "30"},
                           {0, "XRECORD"}, {5, "30"}, {330, "20"}, {100, "AcDbXrecord"},
                           {102, "COLORTRUE"}, {90, "1193046"}};  // 0x123456
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf(
      {Section("TABLES", layers), Section("ENTITIES", layer("12", "B", "22")), Section("OBJECTS", objects)}));
  TkvDXFConverter* doc = TablesDocOf(picture);
  EXPECT_EQ(doc->GetEntityDictionary()->Count(), 0);
  auto* a = EntityAs<TkvDXFLayer>(doc->GetSection(csLayers)->FindEntByName(u"A"));
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->GetDictionary());
  EXPECT_EQ(a->GetColorCAD().Active, acRGBColor);
  EXPECT_EQ(a->GetColorCAD().Color, 0x563412u);
  // A read that fails after the tables frees every entry once, the placeholders with them.
  EXPECT_NE(dxfrtest::LoadError(dxfrtest::TextDXF(Section("TABLES", layers)) + "EXTENTS,1\r\n"), "");
}

TEST(DXFReaderTables, LineTypeElements)
{
  const TGroups ltypes = Table("LTYPE", {{0, "LTYPE"}, {2, "DASHDOT"}, {3, "_ . _"}, {72, "65"}, {73, "2"},
                                         {40, "0.75"}, {49, "0.5"}, {74, "0"}, {49, "-0.25"}, {74, "0"}});
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf({Section("TABLES", ltypes)}));
  TkvDXFLineType* ltype = TablesDocOf(picture)->LTypeByName(u"DASHDOT");
  ASSERT_TRUE(ltype);
  const TkvLines* lines = ltype->GetLines();
  ASSERT_EQ(lines->ElementsCount(), 2);
  EXPECT_EQ(lines->GetElement(0)->Dash, 0.5);
  EXPECT_EQ(lines->GetElement(1)->Dash, -0.25);
  EXPECT_EQ(lines->GetElement(1)->ComplexType, 0);
}

TEST(DXFReaderTables, AnElementKindKeepsTheBitsOfNoMeaningAsRead)
{
  // 74 10 (a text, and 8, which names nothing) stays as read, without a word; a negative kind is no kind, and a kind
  // beyond a byte keeps its low byte, each with a warning.
  struct TCase {
    const char* Kind;
    uint8_t Kept;
    const char* Read;  // nil: no warning
  };
  for (const auto& [kind, kept, read] :
       {TCase{"10", ltcText | 8, nullptr}, TCase{"-3", 0, "read as 0"}, TCase{"258", ltcText, "read as 2"}}) {
    SCOPED_TRACE(kind);
    const TGroups ltypes = Table("LTYPE", {{0, "LTYPE"}, {2, "GAS"}, {72, "65"}, {73, "2"}, {40, "1.5"},
                                           {49, "1"}, {74, "0"}, {49, "-0.5"}, {74, kind}, {75, "0"}, {46, "0.1"},
                                           {50, "0"}, {44, "-0.1"}, {45, "-0.05"}, {9, "GAS"}});
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf({Section("TABLES", ltypes)}));
    const TkvDXFLineType* ltype = TablesDocOf(picture)->LTypeByName(u"GAS");
    ASSERT_TRUE(ltype);
    ASSERT_EQ(ltype->GetLines()->ElementsCount(), 2);
    EXPECT_EQ(ltype->GetLines()->GetElement(1)->ComplexType, kept);
    EXPECT_EQ(ltype->GetLines()->GetElement(1)->Text, u"GAS");
    const std::vector<std::string> warnings = dxfrtest::WarningsOf(*picture);
    ASSERT_EQ(warnings.size(), read ? 1u : 0u);
    if (!read) continue;
    EXPECT_NE(warnings[0].find(std::string("the value \"") + kind + "\" of group 74"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(read), std::string::npos) << warnings[0];
  }
}

TEST(DXFReaderTables, TextStylesAndTheirFonts)
{
  const TGroups styles = Table("STYLE", {{0, "STYLE"}, {2, "NOFONT"}, {70, "0"},
                                         {0, "STYLE"}, {2, "EMPTYFONT"}, {3, ""},
                                         {0, "STYLE"}, {2, "TT"}, {3, "arial.ttf"}, {41, "0.8"}, {50, "15"},
                                         {1001, "ACAD"}, {1000, "Arial"}, {1071, "50331648"},
                                         {0, "STYLE"}, {2, "ANNO"}, {3, "romans.shx"},
                                         {1001, "AcadAnnotative"}, {1000, "AnnotativeData"}});
  RegisterDXFReader();
  TObjectPtr<TkvDXFConverter> doc = TkvDXFConverter::CreateEx();
  plat::TMemoryStream stream = dxfrtest::StreamOf(FileOf({Section("TABLES", styles)}));
  doc->SetSourceStream(stream);
  TdxfReader reader(doc.get());
  reader.Read();
  const auto style = [&](const char16_t* AName) { return EntityAs<TkvDXFStyle>(doc->GetSection(csStyles)->FindEntByName(AName)); };
  ASSERT_TRUE(style(u"NOFONT") && style(u"EMPTYFONT") && style(u"TT") && style(u"ANNO"));
  EXPECT_EQ(style(u"NOFONT")->GetPrimaryFont(), u"txt");
  EXPECT_EQ(style(u"NOFONT")->GetWidthFactor(), 1.0f);
  EXPECT_EQ(style(u"EMPTYFONT")->GetPrimaryFont(), u"simplex.shx");
  EXPECT_EQ(style(u"TT")->GetFontName(), u"Arial");
  EXPECT_TRUE(style(u"TT")->GetFontStyle().Contains(fmItalic));
  EXPECT_TRUE(style(u"TT")->GetFontStyle().Contains(fmBold));
  EXPECT_EQ(style(u"TT")->GetWidthFactor(), 0.8);  // the file's value, not its nearest single
  EXPECT_EQ(style(u"TT")->GetObliqueAngle(), 15.0f);
  // Extended data of another application does not name a face.
  EXPECT_EQ(style(u"ANNO")->GetFontName(), u"");
  // The font-to-style list is filled from the entries.
  EXPECT_EQ(reader.StyleByFont(u"ARIAL.TTF"), style(u"TT"));
  EXPECT_EQ(reader.StyleByFont(u"arial"), style(u"TT"));
  EXPECT_EQ(reader.StyleByFont(u"romans.shx"), style(u"ANNO"));
  EXPECT_EQ(reader.StyleByFont(u"none.shx"), nullptr);
}

TEST(DXFReaderTables, UnnamedShapeFileStylesAreNamedAsDWGNamesThem)
{
  // Two shape-file styles without a name (as DXF files hold them) and a text style already named "SHAPE0".
  const TGroups styles = Table("STYLE", {{0, "STYLE"}, {2, "SHAPE0"}, {70, "0"}, {3, "romans.shx"},
                                         {0, "STYLE"}, {2, ""}, {70, "1"}, {3, "ltypeshp.shx"},
                                         {0, "STYLE"}, {2, ""}, {70, "1"}, {3, "gdt.shx"}});
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf({Section("TABLES", styles)}));
  const TkvDXFGroup* table = TablesDocOf(picture)->GetSection(csStyles);
  const auto style = [&](const char16_t* AName) { return EntityAs<TkvDXFStyle>(table->FindEntByName(AName)); };
  ASSERT_TRUE(style(u"SHAPE0") && style(u"SHAPE1") && style(u"SHAPE2"));
  EXPECT_EQ(style(u"SHAPE0")->GetPrimaryFont(), u"romans.shx");
  EXPECT_EQ(style(u"SHAPE1")->GetPrimaryFont(), u"ltypeshp.shx");
  EXPECT_EQ(style(u"SHAPE2")->GetPrimaryFont(), u"gdt.shx");
  EXPECT_EQ(style(u"SHAPE1")->GetFlags() & 1, 1);
}

TEST(DXFReaderTables, BlockRecordNames)
{
  const TGroups records = Table("BLOCK_RECORD", {{0, "BLOCK_RECORD"}, {5, "1F"}, {2, ""},
                                                 {0, "BLOCK_RECORD"}, {5, "20"}, {2, "*U"},
                                                 {0, "BLOCK_RECORD"}, {5, "21"}, {2, "Door"}, {70, "2"}});
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf({Section("TABLES", records)}));
  TkvDXFConverter* doc = TablesDocOf(picture);
  EXPECT_TRUE(doc->BlockByName(u"*U$1F"));
  // "*U" takes the number of blocks there were: one, "*U$1F".
  EXPECT_TRUE(doc->BlockByName(u"*U1"));
  TkvDXFBlock* door = doc->BlockByName(u"DOOR");
  ASSERT_TRUE(door);
  EXPECT_EQ(door->GetBlockRecord()->GetHandle(), 0x21u);
  EXPECT_EQ(door->GetBlockRecord()->GetFlags(), 2);
}

TEST(DXFReaderTables, DimensionStyleNamedByTheHeader)
{
  const TGroups header = Section("HEADER", {{9, "$DIMSTYLE"}, {2, "MINE"}, {9, "$DIMTXT"}, {40, "3.5"},
                                            {9, "$DIMASZ"}, {40, "1.25"}, {9, "$DIMTXSTY"}, {7, "NOTES"}});
  const TGroups tables = Section(
      "TABLES", Concat({Table("STYLE", {{0, "STYLE"}, {5, "40"}, {2, "NOTES"}, {3, "romans.shx"}}),
                        Table("DIMSTYLE", {{0, "DIMSTYLE"}, {105, "50"}, {2, "mine"}, {41, "5"},
                                           {0, "DIMSTYLE"}, {105, "51"}, {2, "OTHER"}, {140, "2"}, {77, "257"},
                                           {176, "3"}, {371, "35"}, {340, "40"}})}));
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf({header, tables}));
  TkvDXFConverter* doc = TablesDocOf(picture);
  auto* mine = EntityAs<TkvDXFDimensionStyle>(doc->GetSection(csDimStyles)->FindEntByName(u"MINE"));
  auto* other = EntityAs<TkvDXFDimensionStyle>(doc->GetSection(csDimStyles)->FindEntByName(u"OTHER"));
  ASSERT_TRUE(mine && other);
  EXPECT_EQ(mine->GetHandle(), 0x50u);
  EXPECT_EQ(mine->GetDimProps().Asz, 5.0);
  EXPECT_EQ(mine->GetDimProps().Txt, 3.5);
  TkvDXFEntity* notes = doc->GetSection(csStyles)->FindEntByName(u"NOTES");
  EXPECT_EQ(mine->GetTextStyle(), notes);
  EXPECT_EQ(other->GetDimProps().Txt, 2.0);
  EXPECT_NE(other->GetDimProps().Asz, 1.25);
  // DIMTAD 257 is no position of the text (it was once cut to 1): the style reads the default.
  EXPECT_EQ(other->GetDimProps().Tad, 0);
  EXPECT_EQ(other->GetDimProps().ClrD.Color, 3u);
  EXPECT_DOUBLE_EQ(other->GetDimProps().LwD, 0.35);
  EXPECT_EQ(other->GetTextStyle(), notes);
}

TEST(DXFReaderTables, TheActiveViewRecord)
{
  const TGroups vports = Table("VPORT", {{0, "VPORT"}, {2, "*Active"}, {12, "10"}, {22, "20"}, {16, "0"}, {26, "0"},
                                         {36, "1"}, {40, "250"}, {41, "1.5"}, {51, "0"}, {72, "1000"}, {110, "1"},
                                         {120, "2"}, {130, "3"}});
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf({Section("TABLES", vports)}));
  TkvDXFVport* active = TablesDocOf(picture)->GetActiveVPort();
  ASSERT_TRUE(active);
  EXPECT_EQ(active->GetName(), u"*Active");
  EXPECT_EQ(active->GetViewHeight(), 250.0);
  EXPECT_EQ(active->GetViewAspectRatio(), 1.5);
  EXPECT_EQ(active->GetViewCenterPoint().X, 10.0);
  EXPECT_EQ(active->GetViewCenterPoint().Y, 20.0);
  EXPECT_EQ(active->GetCircleZoomPercent(), 1000);
  EXPECT_EQ(active->GetUCSOrigin().Z, 3.0);
  EXPECT_EQ(active->GetUCSXDir().X, 1.0);
}

}  // namespace
