// Values beyond the values of their field are named, never cut to the field's type nor dropped silently: a drawing
// entity holding one is left out, any other record reads the field's default and is written with it. And forms other
// writers use are read as what they say: a stray ENDSEC among the header's variables, R12 dimension styles naming
// their arrows, dimension styles that give their text style and arrows by name, a plot view name, TILEMODE 0 of a
// drawing without a paper space.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "entities/DXFConvDimStyles.h"

namespace dxf_ranges_test {

using dxfrtest::Concat;
using dxfrtest::LoadDXF;
using dxfrtest::Section;
using dxfrtest::Table;
using dxfrtest::TextDXF;
using dxfrtest::TGroups;
using dxfrtest::WarningsOf;
using testing::ElementsAre;

TGroups Circle() { return {{0, "CIRCLE"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}}; }

// The groups as a whole file (EOF added), and the line of the value of the first group whose value is AMark.
struct TFile {
  std::string Text;
  int Line = 0;
};

TFile FileMarked(TGroups AGroups, const std::string& AMark)
{
  AGroups.push_back({0, "EOF"});
  TFile file{TextDXF(AGroups), 0};
  for (size_t i = 0; i < AGroups.size(); ++i)
    if (AGroups[i].Value == AMark) {
      file.Line = static_cast<int>(2 * i + 2);
      break;
    }
  return file;
}

std::vector<std::string> ModelKinds(TkvCADdxfImage& APicture)
{
  std::vector<std::string> kinds;
  const TkvDXFEntity* block = APicture.GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny();
  for (int i = 0; block && i < block->GetCount(); ++i) kinds.push_back(dxfrtest::KindName(block->GetEntity(i)));
  return kinds;
}

const TGroups R2000{{9, "$ACADVER"}, {1, "AC1015"}};

TGroups HatchWith(const std::string& APathFlags, const std::string& AEdgeKind)
{
  return {{0, "HATCH"}, {8, "0"},  {10, "0"},  {20, "0"},  {30, "0"},  {2, "SOLID"}, {70, "1"},
          {71, "0"},    {91, "1"}, {92, APathFlags}, {93, "2"}, {72, "1"},  {10, "0"},  {20, "0"},
          {11, "1"},    {21, "0"}, {72, AEdgeKind}, {10, "1"}, {20, "0"}, {11, "0"}, {21, "0"},
          {97, "0"},    {75, "0"}, {76, "1"},  {98, "0"}};
}

TGroups MeshWith(const std::string& AIndex)
{
  return {{0, "MESH"}, {8, "0"}, {100, "AcDbSubDMesh"}, {71, "2"}, {72, "0"}, {91, "0"}, {92, "3"},
          {10, "0"},   {20, "0"}, {30, "0"}, {10, "1"}, {20, "0"}, {30, "0"}, {10, "0"}, {20, "1"}, {30, "0"},
          {93, "4"},   {90, "3"}, {90, "0"}, {90, "1"}, {90, AIndex}, {94, "0"}, {95, "0"}, {90, "0"}};
}

TGroups MTextWith(int ACode, const std::string& AValue)
{
  return {{0, "MTEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {41, "10"}, {ACode, AValue}, {1, "text"}};
}

TEST(DXFValueRanges, AnEntityHoldingAValueBeyondItsFieldIsNamedAndLeftOut)
{
  struct TCase {
    TGroups Entity;
    std::string Mark;  // the value beyond its field
    int Code;
    std::string Field;
    std::string Kind;
  };
  const TCase cases[] = {
      // An edge of an unknown kind would be dropped, leaving its boundary open.
      {HatchWith("1", "1000"), "1000", 72, "(0 to 4)", "HATCH"},
      {HatchWith("1", "-1"), "-1", 72, "(0 to 4)", "HATCH"},
      // Path flags beyond the byte the model keeps them in (1000 was cut to 232).
      {HatchWith("1000", "1"), "1000", 92, "(0 to 255)", "HATCH"},
      // A face naming a vertex the mesh does not have would be dropped.
      {MeshWith("99"), "99", 90, "(0 to 2)", "MESH"},
      {MeshWith("-1"), "-1", 90, "(0 to 2)", "MESH"},
      // The attachment and line spacing style were cut to 8 bits (255, 232).
      {MTextWith(71, "-1"), "-1", 71, "(0 to 9)", "MTEXT"},
      {MTextWith(71, "1000"), "1000", 71, "(0 to 9)", "MTEXT"},
      {MTextWith(73, "-1"), "-1", 73, "(0 to 2)", "MTEXT"},
      {{{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "a"}, {72, "7"}}, "7", 72, "(0 to 5)", "TEXT"},
      {{{0, "LEADER"}, {8, "0"}, {100, "AcDbLeader"}, {3, "STANDARD"}, {71, "1"}, {72, "0"}, {73, "7"}, {76, "2"},
        {10, "0"}, {20, "0"}, {10, "1"}, {20, "1"}},
       "7", 73, "(0 to 3)", "LEADER"},
      {{{0, "DIMENSION"}, {8, "0"}, {10, "0"}, {20, "0"}, {70, "0"}, {71, "1000"}}, "1000", 71, "(0 to 9)",
       "DIMENSION"},
      // A dimension whose override of DIMTAD is -1.
      {{{0, "DIMENSION"}, {8, "0"}, {10, "0"}, {20, "0"}, {70, "0"}, {1001, "ACAD"},
        {1000, "DSTYLE"}, {1002, "{"}, {1070, "77"}, {1070, "-1"}, {1002, "}"}},
       "-1", 1070, "(0 to 4)", "DIMENSION"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Kind + " " + c.Mark);
    const TFile file = FileMarked(Concat({Section("HEADER", R2000), Section("ENTITIES", Concat({c.Entity, Circle()}))}),
                                  c.Mark);
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(file.Text);
    EXPECT_THAT(WarningsOf(*picture),
                ElementsAre("the value \"" + c.Mark + "\" of group " + std::to_string(c.Code) + " on line " +
                            std::to_string(file.Line) + " does not fit its field " + c.Field + ": the " + c.Kind +
                            " it stands in was left out"));
    EXPECT_EQ(ModelKinds(*picture), std::vector<std::string>{"CIRCLE"});
  }
  // The same records with values in their fields are kept whole (a mesh as its faces, which the read says).
  const std::string meshKept = "1 MESH entity was kept as what it draws: the drawing model holds no meshes (their "
                               "faces are kept)";
  const std::pair<TGroups, std::vector<std::string>> wholes[] = {{HatchWith("1", "1"), {}},
                                                                 {MeshWith("2"), {meshKept}},
                                                                 {MTextWith(71, "9"), {}},
                                                                 {MTextWith(73, "2"), {}}};
  for (const auto& [whole, warnings] : wholes) {
    TObjectPtr<TkvCADdxfImage> picture =
        LoadDXF(dxfrtest::FileOf({Section("HEADER", R2000), Section("ENTITIES", whole)}));
    EXPECT_EQ(WarningsOf(*picture), warnings);
    EXPECT_EQ(ModelKinds(*picture).size(), 1u);
  }
}

TEST(DXFValueRanges, AnotherRecordReadsTheDefaultAndIsWrittenWithIt)
{
  struct TCase {
    const char* Name;
    TGroups Groups;
    std::string Mark;
    int Code;
    std::string Field;
    std::string Record;  // where it was read, and what it reads
    const char* Written;  // the header variable, or the table whose entry is written
    int WrittenCode;
    std::string WrittenValue;
  };
  const auto dimstyle = [](int ACode, const std::string& AValue) {
    return Section("TABLES", Table("DIMSTYLE", {{0, "DIMSTYLE"}, {105, "1F"}, {2, "ISO"}, {70, "0"},
                                                {ACode, AValue}}));
  };
  const auto layer = [](int ACode, const std::string& AValue) {
    return Section("TABLES", Table("LAYER", {{0, "LAYER"}, {5, "10"}, {2, "A"}, {70, "0"}, {62, "3"}, {ACode, AValue}}));
  };
  const std::string layerColours = "(1 to 255, negative for a layer that is off)";
  const TCase cases[] = {
      {"DIMTAD -1", Concat({Section("HEADER", R2000), dimstyle(77, "-1")}), "-1", 77, "(0 to 4)",
       "read as 0 in DIMSTYLE 1F", "DIMSTYLE", 77, "0"},
      {"DIMTOH -1", Concat({Section("HEADER", R2000), dimstyle(74, "-1")}), "-1", 74, "(0 to 1)",
       "read as 0 in DIMSTYLE 1F", "DIMSTYLE", 74, "0"},
      {"DIMCLRT -1", Concat({Section("HEADER", R2000), dimstyle(178, "-1")}), "-1", 178, "(0 to 256)",
       "read as 0 in DIMSTYLE 1F", "DIMSTYLE", 178, "0"},
      {"DIMLIM 1000", Concat({Section("HEADER", R2000), dimstyle(72, "1000")}), "1000", 72, "(0 to 1)",
       "read as 0 in DIMSTYLE 1F", "DIMSTYLE", 72, "0"},
      // The flags were left out of the record altogether.
      {"LTYPE flags -1",
       Concat({Section("HEADER", R2000),
               Section("TABLES", Table("LTYPE", {{0, "LTYPE"}, {5, "14"}, {2, "DASHED"}, {70, "-1"}, {3, "__ __"},
                                                 {72, "65"}, {73, "2"}, {40, "1"}, {49, "0.5"}, {74, "0"},
                                                 {49, "-0.5"}, {74, "0"}}))}),
       "-1", 70, "(0 to 255)", "read as 0 in LTYPE 14", "LTYPE", 70, "0"},
      // A layer's colour is an index colour, negative when the layer is off: another reads as 7, off as it was.
      {"LAYER colour 1000", Concat({Section("HEADER", R2000), layer(62, "1000")}), "1000", 62, layerColours,
       "read as 7 in LAYER 10", "LAYER", 62, "7"},
      {"LAYER colour -300", Concat({Section("HEADER", R2000), layer(62, "-300")}), "-300", 62, layerColours,
       "read as -7 in LAYER 10", "LAYER", 62, "-7"},
      {"LAYER true colour -5", Concat({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1018"}}), layer(420, "-5")}), "-5",
       420, "(0 to 16777215)", "read as no true colour in LAYER 10", "LAYER", 420, "<none>"},
      {"$INSUNITS 4000", Concat({Section("HEADER", Concat({R2000, {{9, "$INSUNITS"}, {70, "4000"}}}))}), "4000", 70,
       "(0 to 24)", "read as 0 in the HEADER section", "$INSUNITS", 70, "0"},
      {"$DIMTIH -1", Concat({Section("HEADER", Concat({R2000, {{9, "$DIMTIH"}, {70, "-1"}}}))}), "-1", 70,
       "(0 to 1)", "read as 1 in the HEADER section", "$DIMTIH", 70, "1"},
      {"$DIMCLRT -1", Concat({Section("HEADER", Concat({R2000, {{9, "$DIMCLRT"}, {70, "-1"}}}))}), "-1", 70,
       "(0 to 256)", "read as 0 in the HEADER section", "$DIMCLRT", 70, "0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TFile file = FileMarked(c.Groups, c.Mark);
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(file.Text);
    // A header variable's value names the variable.
    const std::string variable = c.Record.ends_with("HEADER section") ? " (" + std::string(c.Written) + ")" : "";
    EXPECT_THAT(WarningsOf(*picture),
                ElementsAre("the value \"" + c.Mark + "\" of group " + std::to_string(c.Code) + " on line " +
                            std::to_string(file.Line) + variable + " does not fit its field " + c.Field + ": " +
                            c.Record));
    const std::vector<dxftest::TGroup> written = dxftest::Groups(dxftest::Write(*picture, acR2000));
    std::string value;
    if (c.Written[0] == '$') {
      value = dxftest::ValueOf(dxftest::HeaderVar(written, c.Written), c.WrittenCode);
    } else {
      for (const auto& record : dxftest::Records(dxftest::Section(written, "TABLES"), c.Written))
        if (dxftest::ValueOf(record, 2) != "STANDARD" && !dxftest::ValueOf(record, 2).starts_with("BY") &&
            dxftest::ValueOf(record, 2) != "CONTINUOUS")
          value = dxftest::ValueOf(record, c.WrittenCode);
    }
    EXPECT_EQ(value, c.WrittenValue);
  }
}

TEST(DXFValueRanges, AColourWeightOrCountBeyondItsValuesIsNamedAndTheEntityKeptWithTheValidValue)
{
  const auto line = [](int ACode, const std::string& AValue) {
    return TGroups{{0, "LINE"}, {5, "2F"}, {8, "0"}, {ACode, AValue}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}};
  };
  // The counts come first: the line of the first group of the value marked is the count's.
  const auto insert = [](const TGroups& ACounts) {
    return Concat({{{0, "INSERT"}, {5, "2F"}}, ACounts,
                   {{8, "L1"}, {2, "B"}, {10, "0"}, {20, "0"}, {44, "2"}, {45, "3"}}});
  };
  struct TCase {
    TGroups Entity;
    std::string Mark;  // the value beyond its field
    int Code;
    std::string Field, Read;
    std::string Kind;
    int WrittenCode;  // the group written with the valid value (none: -1, the group is left out)
    std::string Written;
  };
  const TCase cases[] = {
      {line(62, "300"), "300", 62, "(0 to 256)", "256", "LINE", 62, "<none>"},
      {line(62, "32767"), "32767", 62, "(0 to 256)", "256", "LINE", 62, "<none>"},
      {line(62, "-32768"), "-32768", 62, "(0 to 256)", "256", "LINE", 62, "<none>"},
      {line(370, "-9"), "-9", 370, "(-3 to 211)", "-3", "LINE", 370, "-3"},
      {line(370, "999"), "999", 370, "(-3 to 211)", "-3", "LINE", 370, "-3"},
      // A weight none of the standard ones holds: the standard weight below it.
      {line(370, "10"), "10", 370, "(the standard weights)", "9", "LINE", 370, "9"},
      // A true colour is 24 bits: one beyond them gives none, and the index colour stands.
      {line(420, "-5"), "-5", 420, "(0 to 16777215)", "no true colour", "LINE", 420, "<none>"},
      {line(420, "2147483647"), "2147483647", 420, "(0 to 16777215)", "no true colour", "LINE", 420, "<none>"},
      // A multiple insert of 3 columns whose row count is 0: 3 columns of 1 row.
      {insert({{70, "3"}, {71, "0"}}), "0", 71, "(1 to 32767)", "1", "INSERT", 70, "3"},
      {insert({{70, "0"}, {71, "2"}}), "0", 70, "(1 to 32767)", "1", "INSERT", 71, "2"},
      {insert({{70, "-4"}}), "-4", 70, "(1 to 32767)", "1", "INSERT", 70, "<none>"},
  };
  const TGroups block = {{0, "BLOCK"}, {8, "0"}, {2, "B"}, {70, "0"}, {10, "0"}, {20, "0"}, {0, "CIRCLE"}, {8, "0"},
                         {10, "0"}, {20, "0"}, {40, "1"}, {0, "ENDBLK"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Kind + " " + std::to_string(c.Code) + " " + c.Mark);
    const TFile file = FileMarked(
        Concat({Section("HEADER", R2000), Section("ENTITIES", c.Entity), Section("BLOCKS", block)}), c.Mark);
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(file.Text);
    EXPECT_THAT(WarningsOf(*picture),
                ElementsAre("the value \"" + c.Mark + "\" of group " + std::to_string(c.Code) + " on line " +
                            std::to_string(file.Line) + " does not fit its field " + c.Field + ": read as " + c.Read +
                            " in " + c.Kind + " 2F"));
    EXPECT_EQ(ModelKinds(*picture), std::vector<std::string>{c.Kind});
    // Written with the valid value: by layer (no 62), the default weight, the other count with 1.
    const std::vector<dxftest::TGroup> written = dxftest::Groups(dxftest::Write(*picture, acR2000));
    const auto records = dxftest::Records(dxftest::Section(written, "ENTITIES"), c.Kind);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(dxftest::ValueOf(records[0], c.WrittenCode), c.Written);
    // The count read as 1 is written so, or left out (which reads as 1).
    if (c.Kind == "INSERT") {
      EXPECT_THAT(dxftest::ValueOf(records[0], c.Code), testing::AnyOf(testing::Eq("<none>"), testing::Eq("1")));
    }
  }
}

// The record of the handle AHandle in the groups written (its groups from its 0 to the next), empty when none.
std::vector<dxftest::TGroup> RecordOfHandle(const std::vector<dxftest::TGroup>& AGroups, const std::string& AHandle)
{
  std::vector<dxftest::TGroup> record;
  bool found = false;
  for (const dxftest::TGroup& group : AGroups) {
    if (group.Code == 0) {
      if (found) return record;
      record.clear();
    }
    record.push_back(group);
    found = found || ((group.Code == 5 || group.Code == 105) && group.Value == AHandle);
  }
  return found ? record : std::vector<dxftest::TGroup>{};
}

TEST(DXFValueRanges, ASwitchEnumerationTransparencyOrDirectionBeyondItsFieldIsNamedAndTheRecordKeptWithItsRepair)
{
  const TGroups r2013 = {{9, "$ACADVER"}, {1, "AC1027"}};
  const auto entities = [&](const TGroups& AEntity) {
    return Concat({Section("HEADER", r2013), Section("ENTITIES", AEntity)});
  };
  // A LINE 2F with the groups given after its layer.
  const auto line = [&](const TGroups& AGroups) {
    return entities(Concat({{{0, "LINE"}, {5, "2F"}, {100, "AcDbEntity"}, {8, "0"}}, AGroups,
                            {{100, "AcDbLine"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "1"}, {31, "0"}}}));
  };
  const auto text = [&](const std::string& AKind, const TGroups& AGroups) {
    return entities(Concat({{{0, AKind}, {5, "2F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbText"}, {10, "0"},
                             {20, "0"}, {30, "0"}, {40, "1"}, {1, "a"}},
                            AGroups}));
  };
  // A pattern fill of one polyline path, its solid fill, associative and double switches given.
  const auto hatch = [&](const std::string& ASolid, const std::string& AAssociative, const std::string& ADouble) {
    return entities({{0, "HATCH"}, {5, "2F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbHatch"}, {10, "0"},
                     {20, "0"}, {30, "0"}, {210, "0"}, {220, "0"}, {230, "1"}, {2, "ANSI31"}, {70, ASolid},
                     {71, AAssociative}, {91, "1"}, {92, "3"}, {72, "0"}, {73, "1"}, {93, "3"}, {10, "0"}, {20, "0"},
                     {10, "5"}, {20, "0"}, {10, "5"}, {20, "5"}, {97, "0"}, {75, "0"}, {76, "1"}, {52, "0"},
                     {41, "1"}, {77, ADouble}, {78, "1"}, {53, "45"}, {43, "0"}, {44, "0"}, {45, "-2"}, {46, "2"},
                     {79, "0"}, {98, "0"}});
  };
  const auto mpolygon = [&](const std::string& ASolid, const std::string& AAnnotated) {
    return entities({{0, "MPOLYGON"}, {5, "2F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbMPolygon"}, {70, "1"},
                     {10, "0"}, {20, "0"}, {30, "0"}, {210, "0"}, {220, "0"}, {230, "1"}, {2, "SOLID"},
                     {71, ASolid}, {91, "1"}, {92, "3"}, {73, "1"}, {72, "0"}, {93, "3"}, {10, "0"}, {20, "0"},
                     {10, "5"}, {20, "0"}, {10, "5"}, {20, "5"}, {76, "1"}, {73, AAnnotated}, {63, "3"}, {11, "0"},
                     {21, "0"}, {99, "0"}});
  };
  const auto wipeout = [&](const std::string& AClipping, const std::string& AInverted) {
    return entities({{0, "WIPEOUT"}, {5, "2F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbWipeout"}, {90, "0"},
                     {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "0"}, {31, "0"}, {12, "0"}, {22, "1"},
                     {32, "0"}, {13, "1"}, {23, "1"}, {70, "7"}, {280, AClipping}, {281, "50"}, {282, "50"},
                     {283, "0"}, {360, "0"}, {71, "1"}, {91, "2"}, {14, "-0.5"}, {24, "-0.5"}, {14, "0.5"},
                     {24, "0.5"}, {290, AInverted}});
  };
  const auto leader = [&](const std::string& AArrow, const std::string& APath) {
    return entities({{0, "LEADER"}, {5, "2F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbLeader"}, {3, "STANDARD"},
                     {71, AArrow}, {72, APath}, {73, "3"}, {74, "1"}, {75, "0"}, {76, "2"}, {10, "0"}, {20, "0"},
                     {30, "0"}, {10, "5"}, {20, "5"}, {30, "0"}});
  };
  const auto dimension = [&](const std::string& AFlip1, const std::string& AFlip2) {
    return entities({{0, "DIMENSION"}, {5, "2F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbDimension"},
                     {10, "0"}, {20, "5"}, {30, "0"}, {11, "5"}, {21, "6"}, {31, "0"}, {70, "32"}, {71, "5"},
                     {3, "STANDARD"}, {74, AFlip1}, {75, AFlip2}, {100, "AcDbAlignedDimension"}, {13, "0"},
                     {23, "0"}, {33, "0"}, {14, "10"}, {24, "0"}, {34, "0"}});
  };
  const auto viewport = [&](const TGroups& AGroups) {
    return entities(Concat({{{0, "VIEWPORT"}, {5, "2F"}, {100, "AcDbEntity"}, {67, "1"}, {8, "0"},
                             {100, "AcDbViewport"}, {10, "5"}, {20, "4"}, {30, "0"}, {40, "10"}, {41, "8"},
                             {68, "2"}, {69, "2"}},
                            AGroups}));
  };
  const auto spline = [&](const TGroups& ATangents) {
    return entities(Concat({{{0, "SPLINE"}, {5, "2F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbSpline"},
                             {70, "8"}, {71, "3"}, {72, "8"}, {73, "4"}, {74, "0"}},
                            ATangents,
                            {{40, "0"}, {40, "0"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"}, {40, "1"},
                             {10, "0"}, {20, "0"}, {30, "0"}, {10, "1"}, {20, "1"}, {30, "0"}, {10, "2"}, {20, "1"},
                             {30, "0"}, {10, "3"}, {20, "0"}, {30, "0"}}}));
  };
  const auto tables = [&](const std::string& ATable, const TGroups& AEntry) {
    return Concat({Section("HEADER", r2013), Section("TABLES", Table(ATable, AEntry))});
  };
  const auto layer = [&](const std::string& APlot) {
    return tables("LAYER", {{0, "LAYER"}, {5, "2F"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbLayerTableRecord"},
                            {2, "A"}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"}, {290, APlot}});
  };
  const auto vport = [&](const TGroups& AGroups) {
    return tables("VPORT", Concat({{{0, "VPORT"}, {5, "2F"}, {100, "AcDbSymbolTableRecord"},
                                    {100, "AcDbViewportTableRecord"}, {2, "*ACTIVE"}, {70, "0"}},
                                   AGroups}));
  };
  const auto blockRecord = [&](const std::string& AExplodable, const std::string& AScaling) {
    return Concat({Section("HEADER", r2013),
                   Section("TABLES", Table("BLOCK_RECORD", {{0, "BLOCK_RECORD"}, {5, "2F"},
                                                            {100, "AcDbSymbolTableRecord"},
                                                            {100, "AcDbBlockTableRecord"}, {2, "B"}, {70, "0"},
                                                            {280, AExplodable}, {281, AScaling}})),
                   Section("BLOCKS", {{0, "BLOCK"}, {5, "30"}, {330, "2F"}, {100, "AcDbEntity"}, {8, "0"},
                                      {100, "AcDbBlockBegin"}, {2, "B"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"},
                                      {3, "B"}, {0, "CIRCLE"}, {5, "31"}, {330, "2F"}, {8, "0"}, {10, "0"},
                                      {20, "0"}, {40, "1"}, {0, "ENDBLK"}, {5, "32"}, {330, "2F"}, {8, "0"}})});
  };
  // The named-object dictionary C, with the entry given (its name, the object's handle 2F) and the object's groups.
  const auto objects = [&](const std::string& AEntry, const TGroups& AObject) {
    return Concat({Section("HEADER", r2013),
                   Section("ENTITIES", {{0, "LINE"}, {5, "40"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"},
                                        {21, "1"}}),
                   Section("OBJECTS", Concat({{{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"},
                                               {3, AEntry}, {350, "2F"}},
                                              AObject}))});
  };
  const auto dictionary = [&](const std::string& AHardOwner, const std::string& ACloning) {
    return objects("MY_APP", {{0, "DICTIONARY"}, {5, "2F"}, {330, "C"}, {100, "AcDbDictionary"}, {280, AHardOwner},
                              {281, "1"}, {3, "DATA"}, {360, "41"}, {0, "XRECORD"}, {5, "41"}, {330, "2F"},
                              {100, "AcDbXrecord"}, {280, ACloning}, {1, "data"}});
  };
  const auto group = [&](const std::string& AUnnamed, const std::string& ASelectable) {
    return objects("ACAD_GROUP", {{0, "DICTIONARY"}, {5, "2F"}, {330, "C"}, {100, "AcDbDictionary"}, {3, "G"},
                                  {350, "42"}, {0, "GROUP"}, {5, "42"}, {330, "2F"}, {100, "AcDbGroup"},
                                  {300, "lines"}, {70, AUnnamed}, {71, ASelectable}, {340, "40"}});
  };
  const auto rasterVariables = [&](const std::string& AFrame, const std::string& AQuality) {
    return objects("ACAD_IMAGE_VARS", {{0, "RASTERVARIABLES"}, {5, "2F"}, {330, "C"},
                                       {100, "AcDbRasterVariables"}, {90, "0"}, {70, AFrame}, {71, AQuality},
                                       {72, "1"}});
  };
  const auto wipeoutVariables = [&](const std::string& AFrame) {
    return objects("ACAD_WIPEOUT_VARS", {{0, "WIPEOUTVARIABLES"}, {5, "2F"}, {330, "C"},
                                         {100, "AcDbWipeoutVariables"}, {70, AFrame}});
  };
  const auto layout = [&](const TGroups& AAxes) {
    return Concat({Section("HEADER", r2013),
                   Section("TABLES", Table("BLOCK_RECORD", {{0, "BLOCK_RECORD"}, {5, "1F"}, {2, "*Model_Space"},
                                                            {70, "0"}, {340, "50"}, {0, "BLOCK_RECORD"}, {5, "20"},
                                                            {2, "*Paper_Space"}, {70, "0"}, {340, "2F"}})),
                   Section("OBJECTS",
                           Concat({{{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"},
                                    {3, "ACAD_LAYOUT"}, {350, "D"}, {0, "DICTIONARY"}, {5, "D"}, {330, "C"},
                                    {100, "AcDbDictionary"}, {3, "Model"}, {350, "50"}, {3, "Sheet"}, {350, "2F"},
                                    {0, "LAYOUT"}, {5, "50"}, {330, "D"}, {100, "AcDbPlotSettings"}, {1, ""},
                                    {70, "1712"}, {100, "AcDbLayout"}, {1, "Model"}, {70, "1"}, {71, "0"},
                                    {330, "1F"}, {0, "LAYOUT"}, {5, "2F"}, {330, "D"}, {100, "AcDbPlotSettings"},
                                    {1, ""}, {70, "688"}, {100, "AcDbLayout"}, {1, "Sheet"}, {70, "0"}, {71, "1"},
                                    {13, "0"}, {23, "0"}, {33, "0"}},
                                   AAxes, {{76, "0"}, {330, "20"}}}))});
  };
  const TGroups unitX = {{16, "1"}, {26, "0"}, {36, "0"}}, unitY = {{17, "0"}, {27, "1"}, {37, "0"}};
  const TGroups zeroX = {{16, "0e0"}, {26, "0"}, {36, "0"}}, zeroY = {{17, "0e0"}, {27, "0"}, {37, "0"}};
  const std::string transparencies = "(16777216 by block, or 33554432 and an alpha of 0 to 255)";
  const std::string direction = "(a direction, of a length above 0)";
  struct TCase {
    TGroups File;
    std::string Mark;  // the value beyond its field ("0e0": the X of a vector of no length)
    int Code;
    std::string Field, Read;
    std::string Kind;  // the record's kind (its handle is 2F)
    int WrittenCode;   // the group written with the value read (its last; none: "<none>")
    std::string Written;
  };
  const TCase cases[] = {
      // The space of a drawing entity (of every kind: one reader), and a transparency without its flag.
      {line({{67, "-1"}}), "-1", 67, "(0 to 1)", "1", "LINE", 67, "1"},
      {line({{440, "2"}}), "2", 440, transparencies, "by layer", "LINE", 440, "<none>"},
      // A text's generation flags: backward (2) and upside down (4).
      {text("TEXT", {{71, "-1"}, {100, "AcDbText"}}), "-1", 71, "(0, 2 backward, 4 upside down, 6 both)", "6",
       "TEXT", 71, "6"},
      {text("ATTDEF", {{100, "AcDbAttributeDefinition"}, {3, "p"}, {2, "TAG"}, {70, "0"}, {280, "-1"}}), "-1", 280,
       "(0 to 1)", "1", "ATTDEF", 280, "1"},
      {hatch("-1", "0", "0"), "-1", 70, "(0 to 1)", "1", "HATCH", 70, "1"},
      // (Written associative only where the objects it follows are written: none are here.)
      {hatch("0", "-1", "0"), "-1", 71, "(0 to 1)", "1", "HATCH", 71, "0"},
      {hatch("0", "0", "-1"), "-1", 77, "(0 to 1)", "1", "HATCH", 77, "1"},
      {mpolygon("-1", "0"), "-1", 71, "(0 to 1)", "1", "MPOLYGON", 71, "1"},
      {mpolygon("1", "-1"), "-1", 73, "(0 to 1)", "1", "MPOLYGON", 73, "1"},
      {wipeout("-1", "0"), "-1", 280, "(0 to 1)", "1", "WIPEOUT", 280, "1"},
      {wipeout("1", "-1"), "-1", 290, "(0 to 1)", "1", "WIPEOUT", 290, "1"},
      {leader("-1", "0"), "-1", 71, "(0 to 1)", "1", "LEADER", 71, "1"},
      {leader("1", "-1"), "-1", 72, "(0 to 1)", "0", "LEADER", 72, "0"},
      {dimension("-1", "0"), "-1", 74, "(0 to 1)", "1", "DIMENSION", 74, "1"},
      {dimension("0", "-1"), "-1", 75, "(0 to 1)", "1", "DIMENSION", 75, "1"},
      // A viewport holding a render mode or UCS type beyond theirs was left out.
      {viewport({{71, "-1"}}), "-1", 71, "(0 to 1)", "1", "VIEWPORT", 71, "1"},
      {viewport({{74, "-1"}}), "-1", 74, "(0 to 1)", "1", "VIEWPORT", 74, "1"},
      {viewport({{281, "-1"}}), "-1", 281, "(0 to 6)", "0", "VIEWPORT", 281, "0"},
      {viewport({{79, "-1"}}), "-1", 79, "(0 to 6)", "0", "VIEWPORT", 79, "0"},
      {spline({{12, "0e0"}, {22, "0"}, {32, "0"}}), "0e0", 12, direction, "no tangent", "SPLINE", 12, "<none>"},
      {spline({{13, "0e0"}, {23, "0"}, {33, "0"}}), "0e0", 13, direction, "no tangent", "SPLINE", 13, "<none>"},
      {layer("-1"), "-1", 290, "(0 to 1)", "1", "LAYER", 290, "1"},
      {vport({{65, "-1"}}), "-1", 65, "(0 to 1)", "1", "VPORT", 65, "1"},
      // (Kept as read, -1 went into DWG as 255.)
      {vport({{281, "-1"}}), "-1", 281, "(0 to 6)", "0", "VPORT", 281, "0"},
      {vport({{16, "0e0"}, {26, "0"}, {36, "0"}}), "0e0", 16, direction, "(0, 0, 1)", "VPORT", 36, "1"},
      // (An explodable block is the default: no 280 is written.)
      {blockRecord("-1", "0"), "-1", 280, "(0 to 1)", "1", "BLOCK_RECORD", 280, "<none>"},
      {blockRecord("1", "-1"), "-1", 281, "(0 to 1)", "1", "BLOCK_RECORD", 281, "1"},
      {dictionary("-1", "1"), "-1", 280, "(0 to 1)", "1", "DICTIONARY", 280, "1"},
      {dictionary("1", "-1"), "-1", 280, "(0 to 5)", "1", "XRECORD 41", 280, "1"},
      {group("-1", "1"), "-1", 70, "(0 to 1)", "1", "GROUP 42", 70, "1"},
      {group("0", "-1"), "-1", 71, "(0 to 1)", "1", "GROUP 42", 71, "1"},
      {rasterVariables("-1", "1"), "-1", 70, "(0 to 1)", "1", "RASTERVARIABLES", 70, "1"},
      {rasterVariables("1", "-1"), "-1", 71, "(0 to 1)", "1", "RASTERVARIABLES", 71, "1"},
      {wipeoutVariables("-1"), "-1", 70, "(0 to 1)", "1", "WIPEOUTVARIABLES", 70, "1"},
      {layout(Concat({zeroX, unitY})), "0e0", 16, direction, "(1, 0, 0)", "LAYOUT", 16, "1"},
      {layout(Concat({unitX, zeroY})), "0e0", 17, direction, "(0, 1, 0)", "LAYOUT", 27, "1"},
  };
  for (const TCase& c : cases) {
    // The record: "KIND 2F", or the kind and handle given.
    const std::string record = c.Kind.find(' ') == std::string::npos ? c.Kind + " 2F" : c.Kind;
    SCOPED_TRACE(record + " " + std::to_string(c.Code));
    const TFile file = FileMarked(c.File, c.Mark);
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(file.Text);
    std::vector<std::string> warnings;
    for (const std::string& warning : WarningsOf(*picture))
      if (warning.find("paper-space block") == std::string::npos) warnings.push_back(warning);
    const std::string given = c.Mark == "0e0" ? "(0, 0, 0)" : c.Mark;
    EXPECT_THAT(warnings, ElementsAre("the value \"" + given + "\" of group " + std::to_string(c.Code) +
                                      " on line " + std::to_string(file.Line) + " does not fit its field " + c.Field +
                                      ": read as " + c.Read + " in " + record));
    // The record is written with what it was read as.
    const std::vector<dxftest::TGroup> written =
        RecordOfHandle(dxftest::Groups(dxftest::Write(*picture, acR2013)), record.substr(record.find(' ') + 1));
    EXPECT_FALSE(written.empty());
    std::string value = "<none>";
    for (const dxftest::TGroup& group : written)
      if (group.Code == c.WrittenCode) value = group.Value;
    EXPECT_EQ(value, c.Written);
  }
}

TEST(DXFValueRanges, ALeaderWithoutVerticesIsLeftOutWithAWarning)
{
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(dxfrtest::FileOf(
      {Section("HEADER", R2000),
       Section("ENTITIES", Concat({{{0, "LEADER"}, {5, "2A"}, {8, "0"}, {100, "AcDbLeader"}, {3, "STANDARD"},
                                    {71, "1"}, {72, "0"}, {73, "3"}, {76, "0"}},
                                   Circle()}))}));
  EXPECT_THAT(WarningsOf(*picture), ElementsAre("the LEADER 2A has no vertices: it was left out"));
  EXPECT_EQ(ModelKinds(*picture), std::vector<std::string>{"CIRCLE"});
}

TEST(DXFOtherWritersForms, AreReadAsWhatTheySay)
{
  // A drawing of only a HEADER section, shown in paper space.
  TObjectPtr<TkvCADdxfImage> paper =
      LoadDXF(dxfrtest::FileOf({Section("HEADER", Concat({R2000, {{9, "$TILEMODE"}, {70, "0"}}}))}));
  EXPECT_THAT(WarningsOf(*paper), ElementsAre());
  EXPECT_EQ(dxftest::ValueOf(dxftest::HeaderVar(dxftest::Groups(dxftest::Write(*paper, acR2000)), "$TILEMODE"), 70),
            "0");

  // A stray ENDSEC among the header's variables (as another program's part library has it): the variables after
  // it are the header's.
  const TFile stray = FileMarked(
      Concat({Section("HEADER", Concat({R2000, {{9, "$DIMASZ"}, {40, "1.0"}, {0, "ENDSEC"}, {9, "$DIMASZ"},
                                                {40, "3.0"}, {9, "$DIMTXT"}, {40, "5.0"}, {9, "$INSUNITS"},
                                                {70, "4"}}})),
              Section("ENTITIES", Circle())}),
      "ENDSEC");
  TObjectPtr<TkvCADdxfImage> header = LoadDXF(stray.Text);
  EXPECT_THAT(WarningsOf(*header), ElementsAre("the HEADER section holds an ENDSEC on line " +
                                               std::to_string(stray.Line) +
                                               " among its variables: the variables after it were read as the "
                                               "section's"));
  const TkvHeadVarStruct& vars = header->GetConverter()->HeadVarStruct();
  EXPECT_EQ(vars.DimProps.Asz, 3.0);
  EXPECT_EQ(vars.DimProps.Txt, 5.0);
  EXPECT_EQ(vars.InsUnits, 4);
  EXPECT_EQ(ModelKinds(*header), std::vector<std::string>{"CIRCLE"});

  // A layer name holding a character no name holds.
  TObjectPtr<TkvCADdxfImage> layer = LoadDXF(dxfrtest::FileOf(
      {Section("HEADER", R2000), Section("TABLES", Table("LAYER", {{0, "LAYER"}, {5, "10"}, {2, "A?B"}, {70, "0"},
                                                                   {62, "7"}, {6, "CONTINUOUS"}}))}));
  EXPECT_THAT(WarningsOf(*layer), ElementsAre("the LAYER 10 is named 'A?B', which holds a character no name holds "
                                              "('?'): it is written as 'A_B'"));

  // A plot view name is no line type.
  TObjectPtr<TkvCADdxfImage> plot = LoadDXF(dxfrtest::FileOf(
      {Section("HEADER", R2000),
       Section("TABLES", Table("LTYPE", {{0, "LTYPE"}, {5, "14"}, {2, "DASHED"}, {70, "0"}, {3, ""}, {72, "65"},
                                         {73, "0"}, {40, "0"}})),
       Section("OBJECTS", {{0, "DICTIONARY"}, {5, "C"}, {3, "ACAD_PLOTSETTINGS"}, {350, "D"}, {0, "DICTIONARY"},
                           {5, "D"}, {330, "C"}, {3, "Setup1"}, {350, "E"}, {0, "PLOTSETTINGS"}, {5, "E"},
                           {330, "D"}, {100, "AcDbPlotSettings"}, {1, "Setup1"}, {6, "FRONT VIEW"}, {74, "3"}})}));
  EXPECT_THAT(WarningsOf(*plot), ElementsAre());
}

// The arrows of the dimension style ISO of a loaded drawing, slots 1 to 4, by their blocks' names.
std::vector<std::string> ArrowNames(TkvCADdxfImage& APicture)
{
  std::vector<std::string> names;
  const auto* style = EntityAs<TkvDXFDimensionStyle>(
      APicture.GetConverter()->GetSection(csDimStyles)->FindEntByName(u"ISO"));
  for (int slot = 1; style && slot <= ArrowSlotCount; ++slot) {
    const TkvDXFEntity* block = style->GetArrowBlock(slot);
    names.push_back(block ? UnicodeToUtf8(block->GetName()) : "");
  }
  return names;
}

TEST(DXFOtherWritersForms, DimensionStylesNamingTheirArrowsAndTextStyle)
{
  const TGroups styles = Table("STYLE", {{0, "STYLE"}, {5, "11"}, {2, "NOTES"}, {70, "0"}, {40, "0"}, {41, "1"},
                                         {3, "txt"}});
  const TGroups ltypes = Table("LTYPE", {{0, "LTYPE"}, {5, "14"}, {2, "DASHED"}, {70, "0"}, {3, ""}, {72, "65"},
                                         {73, "0"}, {40, "0"}});
  // An R12 dimension style names its arrows in groups 5, 6 and 7.
  TObjectPtr<TkvCADdxfImage> r12 = LoadDXF(dxfrtest::FileOf(
      {Section("HEADER", {{9, "$ACADVER"}, {1, "AC1009"}}),
       Section("TABLES", Concat({ltypes, styles,
                                 Table("DIMSTYLE", {{0, "DIMSTYLE"}, {2, "ISO"}, {70, "0"}, {5, ""},
                                                    {6, "_ARCHTICK"}, {7, "_DOT"}, {173, "1"}})}))}));
  EXPECT_THAT(WarningsOf(*r12), ElementsAre());
  EXPECT_EQ(ArrowNames(*r12), (std::vector<std::string>{"_CLOSEDFILLED", "_ARCHTICK", "_DOT", "_CLOSEDFILLED"}));

  // Our own R12 output reads back without a word, its arrows kept.
  const std::string written = dxftest::Write(*r12, acR12);
  TObjectPtr<TkvCADdxfImage> again = LoadDXF(written);
  EXPECT_THAT(WarningsOf(*again), ElementsAre());
  EXPECT_EQ(ArrowNames(*again), ArrowNames(*r12));

  // An R12 name of the arrow table without its "_" is the file's own block of that name where the file holds one
  // (ARCHTICK), else the table's arrow (DOT), also in our R12 output.
  TObjectPtr<TkvCADdxfImage> own = LoadDXF(dxfrtest::FileOf(
      {Section("HEADER", {{9, "$ACADVER"}, {1, "AC1009"}}),
       Section("TABLES", Concat({ltypes, styles,
                                 Table("DIMSTYLE", {{0, "DIMSTYLE"}, {2, "ISO"}, {70, "0"}, {5, ""},
                                                    {6, "ARCHTICK"}, {7, "DOT"}, {173, "1"}})})),
       Section("BLOCKS", {{0, "BLOCK"}, {8, "0"}, {2, "ARCHTICK"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"},
                          {3, "ARCHTICK"}, {0, "ENDBLK"}, {8, "0"}})}));
  EXPECT_THAT(WarningsOf(*own), ElementsAre());
  EXPECT_EQ(ArrowNames(*own), (std::vector<std::string>{"_CLOSEDFILLED", "ARCHTICK", "_DOT", "_CLOSEDFILLED"}));
  EXPECT_EQ(ArrowNames(*LoadDXF(dxftest::Write(*own, acR12))), ArrowNames(*own));

  // The text style and the arrows by name rather than by handle; an empty value names none.
  TObjectPtr<TkvCADdxfImage> named = LoadDXF(dxfrtest::FileOf(
      {Section("HEADER", R2000),
       Section("TABLES", Concat({ltypes, styles,
                                 Table("DIMSTYLE", {{0, "DIMSTYLE"}, {105, "1F"}, {2, "ISO"}, {70, "0"},
                                                    {173, "1"}, {340, "NOTES"}, {341, "_DOT"},
                                                    {343, "_ARCHTICK"}, {344, ""}})}))}));
  EXPECT_THAT(WarningsOf(*named), ElementsAre());
  EXPECT_EQ(ArrowNames(*named), (std::vector<std::string>{"_CLOSEDFILLED", "_ARCHTICK", "_CLOSEDFILLED", "_DOT"}));
  const auto* style =
      EntityAs<TkvDXFDimensionStyle>(named->GetConverter()->GetSection(csDimStyles)->FindEntByName(u"ISO"));
  ASSERT_TRUE(style && style->GetTextStyle());
  EXPECT_EQ(UnicodeToUtf8(style->GetTextStyle()->GetName()), "NOTES");
}

}  // namespace dxf_ranges_test
