// Drawing settings on every route: each header variable and each dimension-style variable the model holds, given a
// value other than its default in a small drawing, comes out as the file gave it, written as R2000 and R2013 DXF
// after the drawing was read from DXF, after it went through an R2000 DWG, and after that DWG was read and written
// as DWG again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "foundation/kvFunctionText.h"

namespace kept_settings {

using dxfrtest::Concat;
using dxfrtest::FileOf;
using dxfrtest::Section;
using dxfrtest::Table;
using dxfrtest::TGroups;
using dxftest::SameValue;
using dxftest::Shown;

// A route: the drawing as read from the file, to the drawing the DXF writer then writes (the one read where no
// function is given).
struct TRoute {
  const char* Name;
  bool DWG;  // through DWG
  std::function<TObjectPtr<TkvCADImage>(TkvCADImage&)> Through;
};

const TRoute Routes[] = {
    {"DXF", false, nullptr},
    {"DXF>DWG", true, [](TkvCADImage& APicture) { return dxftest::ThroughDWG(APicture); }},
    {"DXF>DWG>DWG", true,
     [](TkvCADImage& APicture) { return dxftest::ThroughDWG(*dxftest::ThroughDWG(APicture)); }},
};

// The drawing read, written as R2000 and R2013 DXF on every route: AStep gets the groups written and the route, in a
// trace of both.
void ForEveryWrite(TkvCADImage& ARead,
                   const std::function<void(const std::vector<dxftest::TGroup>&, const TRoute&)>& AStep)
{
  for (const TRoute& route : Routes) {
    TObjectPtr<TkvCADImage> through = route.Through ? route.Through(ARead) : nullptr;
    for (const TkvDWGVersion version : {acR2000, acR2013}) {
      SCOPED_TRACE(std::string(route.Name) + ">DXF " + UnicodeToUtf8(DWGVersionString(version)));
      AStep(dxftest::Groups(dxftest::Write(through ? *through : ARead, version)), route);
    }
  }
}


// A header variable as the file gives it: every route writes these value groups back, but for what a DWG cannot
// hold (ThroughDWG, when given, on the routes through DWG).
struct THeaderRow {
  const char* Variable;
  TGroups Given;
  TGroups ThroughDWG = {};
};

const std::vector<THeaderRow> HeaderRows = {
    {"$DWGCODEPAGE", {{3, "DOS850"}}},
    {"$CECOLOR", {{62, "3"}}},
    {"$CLAYER", {{8, "Walls"}}},
    {"$CELTYPE", {{6, "DASHED"}}},
    {"$CELTSCALE", {{40, "0.5"}}},
    {"$CELWEIGHT", {{370, "35"}}},
    {"$DIMALT", {{70, "1"}}},
    {"$DIMALTF", {{40, "0.03937"}}},
    {"$DIMAPOST", {{1, "[] in"}}},
    {"$DIMSCALE", {{40, "2.5"}}},
    {"$DIMASZ", {{40, "0.25"}}},
    {"$DIMCLRD", {{70, "1"}}},
    {"$DIMCLRE", {{70, "2"}}},
    {"$DIMCLRT", {{70, "3"}}},
    {"$DIMEXE", {{40, "0.3"}}},
    {"$DIMEXO", {{40, "0.1"}}},
    {"$DIMGAP", {{40, "0.05"}}},
    {"$DIMLFAC", {{40, "2"}}},
    {"$DIMDEC", {{70, "2"}}},
    {"$DIMTAD", {{70, "1"}}},
    {"$DIMCEN", {{40, "-0.1"}}},
    {"$DIMTIH", {{70, "0"}}},
    {"$DIMTIX", {{70, "1"}}},
    // A switch: 0 or 1 (another value is reported and reads as the default, 1).
    {"$DIMTOH", {{70, "0"}}},
    {"$DIMSE1", {{70, "1"}}},
    {"$DIMSE2", {{70, "1"}}},
    {"$DIMSD1", {{70, "1"}}},
    {"$DIMSD2", {{70, "1"}}},
    {"$DIMLWD", {{70, "15"}}},
    {"$DIMLWE", {{70, "30"}}},
    {"$DIMPOST", {{1, "<> mm"}}},
    {"$DIMSAH", {{70, "1"}}},
    // The authoring program names a standard arrow without its underscore.
    {"$DIMBLK", {{1, "BoxBlank"}}},
    // A user's block by its name (the drawing's block "Tick").
    {"$DIMLDRBLK", {{1, "Tick"}}},
    {"$DIMSTYLE", {{2, "MINE"}}},
    {"$DIMTXT", {{40, "0.2"}}},
    {"$DIMTXSTY", {{7, "Notes"}}},
    {"$TEXTSIZE", {{40, "0.3"}}},
    {"$TEXTSTYLE", {{7, "Notes"}}},
    {"$FILLETRAD", {{40, "0.75"}}},
    {"$INSUNITS", {{70, "6"}}},
    {"$LTSCALE", {{40, "2"}}},
    {"$MEASUREMENT", {{70, "1"}}},
    {"$ATTMODE", {{70, "2"}}},
    {"$PDMODE", {{70, "3"}}},
    {"$PDSIZE", {{40, "0.4"}}},
    {"$TILEMODE", {{70, "0"}}},
    {"$UCSORG", {{10, "1"}, {20, "2"}, {30, "3"}}},
    {"$UCSXDIR", {{10, "0"}, {20, "1"}, {30, "0"}}},
    {"$UCSYDIR", {{10, "-1"}, {20, "0"}, {30, "0"}}},
    {"$INSBASE", {{10, "5"}, {20, "6"}, {30, "7"}}},
};

// A variable of the dimension style MINE as the file gives it (one group), written back by every route but for what a
// DWG cannot hold (ThroughDWG).
struct TStyleRow {
  int Code;
  const char* Given;
  const char* ThroughDWG = nullptr;
};

const std::vector<TStyleRow> StyleRows = {
    {3, "<> mm"}, {4, "[] in"}, {40, "2.5"},   {41, "0.25"}, {42, "0.1"},     {44, "0.3"}, {73, "0"},
    {74, "0"},      {75, "1"},    {76, "1"},     {77, "1"},    {140, "0.2"},    {141, "-0.1"}, {143, "0.03937"},
    {144, "2"},   {147, "0.05"}, {170, "1"},   {173, "1"},   {174, "1"},      {176, "1"},  {177, "2"},
    {178, "3"},   {281, "1"},   {282, "1"},    {271, "2"},   {371, "15"},     {372, "30"},
};

// The arrows of MINE by the handles of their block records: 341 the leader's, 342 the common one, 343 and 344 the
// first and second.
const struct {
  int Code;
  const char* Record;
  const char* Block;
} StyleArrows[] = {{341, "D0", "_Small"}, {342, "A0", "_BoxBlank"}, {343, "B0", "_Dot"}, {344, "C0", "Tick"}};

// An R2000 drawing with the header rows, the layer, line type and text style they name, the style MINE and the
// arrow blocks it names, and a line in model space (paper space, current by TILEMODE 0, is empty).
std::string SettingsDrawing()
{
  TGroups header = {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFF"}};
  for (const THeaderRow& row : HeaderRows) {
    header.push_back({9, row.Variable});
    header.insert(header.end(), row.Given.begin(), row.Given.end());
  }
  TGroups style = {{0, "DIMSTYLE"}, {105, "50"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbDimStyleTableRecord"},
                   {2, "MINE"}, {70, "0"}, {340, "40"}};
  for (const TStyleRow& row : StyleRows) style.push_back({row.Code, row.Given});
  for (const auto& arrow : StyleArrows) style.push_back({arrow.Code, arrow.Record});
  TGroups records, blocks;
  for (const auto& arrow : StyleArrows) {
    const std::string block = std::string(arrow.Record).substr(0, 1) + "1";
    records.insert(records.end(), {{0, "BLOCK_RECORD"}, {5, arrow.Record}, {100, "AcDbSymbolTableRecord"},
                                   {100, "AcDbBlockTableRecord"}, {2, arrow.Block}});
    blocks.insert(blocks.end(), {{0, "BLOCK"}, {5, block}, {330, arrow.Record}, {8, "0"}, {2, arrow.Block},
                                 {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {3, arrow.Block}, {0, "ENDBLK"},
                                 {330, arrow.Record}, {8, "0"}});
  }
  const TGroups tables = Concat({
      Table("LTYPE", {{0, "LTYPE"}, {5, "14"}, {2, "DASHED"}, {70, "0"}, {3, "- -"}, {72, "65"}, {73, "2"},
                      {40, "0.75"}, {49, "0.5"}, {74, "0"}, {49, "-0.25"}, {74, "0"}}),
      Table("LAYER", {{0, "LAYER"}, {5, "30"}, {2, "0"}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"},
                      {0, "LAYER"}, {5, "31"}, {2, "Walls"}, {70, "0"}, {62, "1"}, {6, "CONTINUOUS"}}),
      Table("STYLE", {{0, "STYLE"}, {5, "40"}, {2, "Notes"}, {70, "0"}, {40, "0"}, {41, "1"}, {3, "romans.shx"}}),
      Table("DIMSTYLE", style),
      Table("BLOCK_RECORD", records),
  });
  const TGroups entities = {{0, "LINE"}, {5, "60"}, {8, "Walls"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"},
                            {21, "1"}, {31, "0"}};
  return FileOf({Section("HEADER", header), Section("TABLES", tables), Section("BLOCKS", blocks),
                 Section("ENTITIES", entities)});
}

// The header rows in a written header: each variable's value groups as the file gave them (ThroughDWG on a route
// through DWG, where a row has them).
void ExpectHeader(const std::vector<dxftest::TGroup>& AHeader, const std::vector<THeaderRow>& ARows, bool AThroughDWG)
{
  for (const THeaderRow& row : ARows) {
    const TGroups& kept = AThroughDWG && !row.ThroughDWG.empty() ? row.ThroughDWG : row.Given;
    const auto values = dxftest::HeaderVar(AHeader, row.Variable);
    bool same = values.size() == kept.size();
    for (size_t i = 0; same && i < kept.size(); ++i)
      same = values[i].Code == kept[i].Code && SameValue(values[i].Value, kept[i].Value);
    std::vector<dxftest::TGroup> expected;
    for (const auto& g : kept) expected.push_back({g.Code, g.Value});
    EXPECT_TRUE(same) << row.Variable << ": " << Shown(values) << "where the file gave " << Shown(expected);
  }
}

TEST(DXFKeptSettings, EveryHeaderAndDimensionStyleVariableOnEveryRoute)
{
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(SettingsDrawing()).release());
  for (const TRoute& route : Routes) {
    TObjectPtr<TkvCADImage> through = route.Through ? route.Through(*read) : nullptr;
    TkvCADImage& drawing = through ? *through : *read;
    for (const TkvDWGVersion version : {acR2000, acR2013}) {
      const std::string written = dxftest::Write(drawing, version);
      const std::string trace = std::string(route.Name) + ">DXF " + UnicodeToUtf8(DWGVersionString(version));
      SCOPED_TRACE(trace);
      const auto groups = dxftest::Groups(written);
      ExpectHeader(dxftest::Section(groups, "HEADER"), HeaderRows, route.DWG);

      std::vector<dxftest::TGroup> mine;
      for (const auto& record : dxftest::Records(dxftest::Section(groups, "TABLES"), "DIMSTYLE"))
        if (dxftest::ValueOf(record, 2) == "MINE") mine = record;
      ASSERT_FALSE(mine.empty());
      for (const TStyleRow& row : StyleRows) {
        const std::string value = dxftest::ValueOf(mine, row.Code);
        const char* kept = route.DWG && row.ThroughDWG ? row.ThroughDWG : row.Given;
        EXPECT_TRUE(SameValue(value, kept)) << "DIMSTYLE " << row.Code << ": " << value << " where the file gave "
                                            << row.Given;
      }
      // The text style and the arrow blocks, by what the handles written name.
      TObjectPtr<TkvCADdxfImage> back = dxfrtest::LoadDXF(written);
      const auto* style = EntityAs<TkvDXFDimensionStyle>(
          back->GetConverter()->GetSection(csDimStyles)->FindEntByName(u"MINE"));
      ASSERT_TRUE(style);
      const TkvDXFEntity* textStyle = style->GetTextStyle();
      EXPECT_TRUE(textStyle && SameText(textStyle->GetName(), u"Notes"));
      for (const auto& arrow : StyleArrows) {
        const int slot = arrow.Code == 341 ? 4 : arrow.Code - 341;
        const TkvDXFEntity* block = style->GetArrowBlock(slot);
        EXPECT_TRUE(block && SameText(block->GetName(), Utf8ToUnicode(arrow.Block)))
            << arrow.Code << ": " << (block ? UnicodeToUtf8(block->GetName()) : "none");
      }
    }
  }
}

// A header may name what the file's tables and blocks lack (a layer, a text style, the block of a standard arrow): the
// reader makes them, as the authoring program does, so that a DWG, which names them by handle, names them too.
TEST(DXFKeptSettings, NamesTheTablesLackOnEveryRoute)
{
  const std::vector<THeaderRow> rows = {
      {"$CLAYER", {{8, "Walls"}}},        {"$TEXTSTYLE", {{7, "Notes"}}}, {"$DIMTXSTY", {{7, "Notes"}}},
      {"$DIMBLK", {{1, "BoxBlank"}}},     {"$DIMLDRBLK", {{1, "Dot"}}},
  };
  TGroups header = {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFF"}};
  for (const THeaderRow& row : rows) {
    header.push_back({9, row.Variable});
    header.insert(header.end(), row.Given.begin(), row.Given.end());
  }
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(FileOf({Section("HEADER", header)})).release());
  ForEveryWrite(*read, [&](const std::vector<dxftest::TGroup>& AGroups, const TRoute& ARoute) {
    ExpectHeader(dxftest::Section(AGroups, "HEADER"), rows, ARoute.DWG);
  });
}

// A text height of 0 (the header's DIMTXT, a style's 140) is a value like another: the DWG writer once wrote 2.5 for
// it, and the drawing came back with text of that height.
TEST(DXFKeptSettings, ATextHeightOfZeroStaysZeroOnEveryRoute)
{
  const std::vector<THeaderRow> rows = {{"$DIMTXT", {{40, "0"}}}};
  const TGroups style = {{0, "DIMSTYLE"}, {105, "50"}, {100, "AcDbSymbolTableRecord"},
                         {100, "AcDbDimStyleTableRecord"}, {2, "ZERO"}, {70, "0"}, {140, "0"}};
  const std::string file =
      FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFF"}, {9, "$DIMTXT"},
                                 {40, "0"}}),
              Section("TABLES", Table("DIMSTYLE", style))});
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(file).release());
  ForEveryWrite(*read, [&](const std::vector<dxftest::TGroup>& AGroups, const TRoute& ARoute) {
    ExpectHeader(dxftest::Section(AGroups, "HEADER"), rows, ARoute.DWG);
    std::vector<dxftest::TGroup> zero;
    for (const auto& record : dxftest::Records(dxftest::Section(AGroups, "TABLES"), "DIMSTYLE"))
      if (dxftest::ValueOf(record, 2) == "ZERO") zero = record;
    ASSERT_FALSE(zero.empty());
    EXPECT_EQ(dxftest::ValueOf(zero, 140), "0");
  });
}


// An arrow the style leaves empty is the default arrow, and one it names is that block, "_CLOSEDFILLED" too: other
// readers draw the two differently (a named block is inserted), so each comes out as the file had it, on every
// route, by handle from R13 and by name (5, 6, 7) in R12.
TEST(DXFKeptSettings, EmptyArrowsStayEmptyAndNamedOnesNamedOnEveryRoute)
{
  const TGroups styles = {
      {0, "DIMSTYLE"}, {105, "50"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbDimStyleTableRecord"},
      {2, "Standard"}, {70, "0"},   {0, "DIMSTYLE"}, {105, "51"},   {100, "AcDbSymbolTableRecord"},
      {100, "AcDbDimStyleTableRecord"}, {2, "NAMED"}, {70, "0"}, {341, "A0"}, {342, "A0"}, {343, "A0"}, {344, "A0"}};
  const TGroups records = {{0, "BLOCK_RECORD"}, {5, "A0"}, {100, "AcDbSymbolTableRecord"},
                           {100, "AcDbBlockTableRecord"}, {2, "_CLOSEDFILLED"}};
  const TGroups blocks = {{0, "BLOCK"}, {5, "A1"}, {330, "A0"}, {8, "0"}, {2, "_CLOSEDFILLED"}, {70, "0"},
                          {10, "0"},   {20, "0"},  {30, "0"},   {3, "_CLOSEDFILLED"}, {0, "ENDBLK"}, {330, "A0"},
                          {8, "0"}};
  const std::string file =
      FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFF"}}),
              Section("TABLES", Concat({Table("DIMSTYLE", styles), Table("BLOCK_RECORD", records)})),
              Section("BLOCKS", blocks)});
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(file).release());
  for (const TRoute& route : Routes) {
    TObjectPtr<TkvCADImage> through = route.Through ? route.Through(*read) : nullptr;
    for (const TkvDWGVersion version : {acR12, acR2000, acR2013}) {
      SCOPED_TRACE(std::string(route.Name) + ">DXF " + UnicodeToUtf8(DWGVersionString(version)));
      const auto groups = dxftest::Groups(dxftest::Write(through ? *through : *read, version));
      std::string closedFilled;
      for (const auto& record : dxftest::Records(dxftest::Section(groups, "TABLES"), "BLOCK_RECORD"))
        if (dxftest::ValueOf(record, 2) == "_CLOSEDFILLED") closedFilled = dxftest::ValueOf(record, 5);
      ASSERT_TRUE(version == acR12 || !closedFilled.empty());
      int seen = 0;
      for (const auto& record : dxftest::Records(dxftest::Section(groups, "TABLES"), "DIMSTYLE")) {
        const std::string name = dxftest::ValueOf(record, 2);
        if (name != "Standard" && name != "NAMED") continue;
        ++seen;
        int arrows = 0;
        for (const auto& g : record) {
          if (version == acR12 ? g.Code < 5 || g.Code > 7 : g.Code < 341 || g.Code > 344) continue;
          ++arrows;
          EXPECT_EQ(name, "NAMED") << "the empty arrow " << g.Code << " is written as " << g.Value;
          EXPECT_EQ(g.Value, version == acR12 ? std::string("_CLOSEDFILLED") : closedFilled) << g.Code;
        }
        if (name == "NAMED") {
          EXPECT_EQ(arrows, version == acR12 ? 3 : 4);
        }
      }
      EXPECT_EQ(seen, 2);
    }
  }
}

}  // namespace kept_settings
