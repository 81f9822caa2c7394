// Every name a written record gives of a table entry, a block or a multiline style is spelled exactly as the record
// of that entry spells it: readers such as GDAL match names as written ("Block ATTBLOCK does not exist" drops the
// inserts of a block written as "AttBlock", with their attributes).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include <gmock/gmock.h>

#include "DXFReaderTestSupport.h"
#include "DXFWriterTestSupport.h"
#include "foundation/kvFunctionText.h"
#include "foundation/kvSysUtils.h"
#include "support/TestSupport.h"

namespace dxfwriternamestest {

using dxftest::TGroup;
using TRecord = std::vector<TGroup>;

// The records of a section (0-group first), in order.
std::vector<TRecord> RecordsOf(const std::vector<TGroup>& ASection)
{
  std::vector<TRecord> records;
  for (const TGroup& g : ASection) {
    if (g.Code == 0) records.emplace_back();
    if (!records.empty()) records.back().push_back(g);
  }
  return records;
}

// The references of a written file that name no entry as it is spelled: "RECORD CODE:NAME", one per reference. The
// entries are the names of the table records (BLOCK_RECORD included), the BLOCK records and the MLINESTYLE objects;
// the references are the header's variables, the layers' line types, the layer, line type, text style, block,
// dimension style and multiline style of the entities, and the applications and layers their extended data names. AReferences counts the references checked.
std::vector<std::string> UnmatchedNames(const std::string& AFile, size_t& AReferences)
{
  const std::vector<TGroup> groups = dxftest::Groups(AFile);
  std::map<std::string, std::set<std::string>> entries;  // kind -> names as written
  for (const TRecord& record : RecordsOf(dxftest::Section(groups, "TABLES")))
    if (record[0].Value != "TABLE" && record[0].Value != "ENDTAB" && dxftest::HasCode(record, 2))
      entries[record[0].Value].insert(dxftest::ValueOf(record, 2));
  for (const TRecord& record : RecordsOf(dxftest::Section(groups, "BLOCKS")))
    if (record[0].Value == "BLOCK") entries["BLOCK"].insert(dxftest::ValueOf(record, 2));
  for (const TRecord& record : RecordsOf(dxftest::Section(groups, "OBJECTS")))
    if (record[0].Value == "MLINESTYLE") entries["MLINESTYLE"].insert(dxftest::ValueOf(record, 2));

  std::vector<std::string> wrong;
  AReferences = 0;
  const auto check = [&](const std::string& AWhere, int ACode, const std::string& AKind, const std::string& AName) {
    ++AReferences;
    if (!entries[AKind].contains(AName)) wrong.push_back(AWhere + " " + std::to_string(ACode) + ":" + AName);
  };
  const std::vector<TGroup> header = dxftest::Section(groups, "HEADER");
  for (const auto& [variable, code, kind] :
       {std::tuple{"$CLAYER", 8, "LAYER"}, std::tuple{"$CELTYPE", 6, "LTYPE"}, std::tuple{"$TEXTSTYLE", 7, "STYLE"},
        std::tuple{"$DIMTXSTY", 7, "STYLE"}, std::tuple{"$DIMSTYLE", 2, "DIMSTYLE"}}) {
    const std::vector<TGroup> value = dxftest::HeaderVar(header, variable);
    if (!value.empty()) check(variable, code, kind, value[0].Value);
  }
  // BLOCK and BLOCK_RECORD name the same blocks (from R13, where the table is written).
  if (entries.contains("BLOCK_RECORD"))
    for (const std::string& name : entries["BLOCK"]) check("BLOCK", 2, "BLOCK_RECORD", name);
  for (const TRecord& record : RecordsOf(dxftest::Section(groups, "TABLES")))
    if (record[0].Value == "LAYER" && dxftest::HasCode(record, 6))
      check("LAYER " + dxftest::ValueOf(record, 2), 6, "LTYPE", dxftest::ValueOf(record, 6));
  for (const char* section : {"BLOCKS", "ENTITIES"})
    for (const TRecord& record : RecordsOf(dxftest::Section(groups, section))) {
      const std::string kind = record[0].Value;
      if (kind == "ENDBLK") continue;
      for (const TGroup& g : record) {
        if (g.Code >= 1000) {
          if (g.Code == 1001) check(kind, 1001, "APPID", g.Value);
          if (g.Code == 1003) check(kind, 1003, "LAYER", g.Value);
          continue;
        }
        if (g.Code == 8) check(kind, 8, "LAYER", g.Value);
        if (g.Code == 6) check(kind, 6, "LTYPE", g.Value);
        if (g.Code == 7) check(kind, 7, "STYLE", g.Value);
        if (g.Code == 2 && (kind == "INSERT" || kind == "DIMENSION" || kind == "ACAD_TABLE")) check(kind, 2, "BLOCK", g.Value);
        if (g.Code == 3 && (kind == "DIMENSION" || kind == "LEADER" || kind == "TOLERANCE"))
          check(kind, 3, "DIMSTYLE", g.Value);
        if (g.Code == 2 && kind == "MLINE") check(kind, 2, "MLINESTYLE", g.Value);
      }
    }
  return wrong;
}

// A drawing whose names are in mixed case, and whose header names its current entries in other cases than the
// entries have (as files do): a block "AttBlock" with an attribute, inserted; a dimension of the block "DimPic" in
// the style "MyDims"; a line on the layer "Walls" in the line type "Dashed"; a text in the style "Label"; a leader;
// a multiline in the style "Thick".
TObjectPtr<TkvCADImage> MixedCaseDrawing()
{
  using dxfrtest::Concat;
  using dxfrtest::Table;
  const auto var = [](const char* AName, int ACode, const char* AValue) {
    return dxfrtest::TGroups{{9, AName}, {ACode, AValue}};
  };
  const std::string dxf = dxfrtest::FileOf(
      {dxfrtest::Section("HEADER", Concat({var("$ACADVER", 1, "AC1009"), var("$CLAYER", 8, "walls"),
                                           var("$CELTYPE", 6, "DASHED"), var("$TEXTSTYLE", 7, "label"),
                                           var("$DIMTXSTY", 7, "LABEL"), var("$DIMSTYLE", 2, "mydims")})),
       dxfrtest::Section(
           "TABLES",
           Concat({Table("LTYPE", {{0, "LTYPE"}, {2, "Dashed"}, {70, "0"}, {3, "__ __"}, {72, "65"}, {73, "2"},
                                   {40, "1.5"}, {49, "1"}, {49, "-0.5"}}),
                   Table("LAYER", {{0, "LAYER"}, {2, "Walls"}, {70, "0"}, {62, "3"}, {6, "Dashed"}}),
                   Table("STYLE", {{0, "STYLE"}, {2, "Label"}, {70, "0"}, {40, "0"}, {41, "1"}, {50, "0"},
                                   {71, "0"}, {42, "2.5"}, {3, "txt"}, {4, ""}}),
                   Table("DIMSTYLE", {{0, "DIMSTYLE"}, {2, "MyDims"}, {70, "0"}, {140, "2.5"}})})),
       dxfrtest::Section(
           "BLOCKS",
           Concat({{{0, "BLOCK"}, {8, "0"}, {2, "AttBlock"}, {70, "2"}, {10, "0"}, {20, "0"}, {30, "0"}},
                   {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "0"}},
                   {{0, "ATTDEF"}, {8, "0"}, {10, "0"}, {20, "1"}, {40, "1"}, {1, "?"}, {3, "Number"}, {2, "NUM"},
                    {70, "0"}},
                   {{0, "ENDBLK"}, {8, "0"}},
                   {{0, "BLOCK"}, {8, "0"}, {2, "DimPic"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}},
                   {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "10"}, {21, "0"}},
                   {{0, "ENDBLK"}, {8, "0"}}})),
       dxfrtest::Section(
           "ENTITIES",
           Concat({{{0, "INSERT"}, {8, "Walls"}, {66, "1"}, {2, "AttBlock"}, {10, "1"}, {20, "2"}, {30, "0"}},
                   {{0, "ATTRIB"}, {8, "Walls"}, {7, "Label"}, {10, "1"}, {20, "3"}, {40, "1"}, {1, "42"}, {2, "NUM"},
                    {70, "0"}},
                   {{0, "SEQEND"}, {8, "Walls"}},
                   {{0, "DIMENSION"}, {8, "0"}, {2, "DimPic"}, {3, "MyDims"}, {10, "0"}, {20, "5"}, {11, "5"},
                    {21, "5"}, {70, "1"}, {13, "0"}, {23, "0"}, {14, "10"}, {24, "0"}},
                   {{0, "LINE"}, {8, "Walls"}, {6, "Dashed"}, {10, "0"}, {20, "0"}, {11, "3"}, {21, "3"}},
                   {{0, "TEXT"}, {8, "Walls"}, {7, "Label"}, {10, "0"}, {20, "8"}, {40, "1"}, {1, "Label"}},
                   {{0, "LEADER"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbLeader"}, {3, "MyDims"}, {71, "1"},
                    {76, "2"}, {10, "0"}, {20, "0"}, {10, "4"}, {20, "4"}}}))});
  TObjectPtr<TkvCADImage> picture(dxfrtest::LoadDXF(dxf).release());
  RegisterComplexEntityClasses();
  TkvMLineStyle* thick = dxfwritertest::AddMLineStyle(picture->GetConverter(), u"Thick", {0.5, -0.5});
  dxfwritertest::AddMLine(*picture, thick, {0, 10}, {0.5, -0.5});
  return picture;
}

TEST(DXFWriterNames, EveryReferenceIsSpelledAsTheEntryItNames)
{
  TObjectPtr<TkvCADImage> read = MixedCaseDrawing();
  TObjectPtr<TkvCADImage> throughDWG = dxftest::ThroughDWG(*read);
  for (const auto& [route, picture] : {std::pair{"DXF", read.get()}, std::pair{"DWG", throughDWG.get()}})
    for (const TkvDWGVersion version : {acR12, acR13, acR14, acR2000, acR2013}) {
      SCOPED_TRACE(std::string(route) + " -> " + UnicodeToUtf8(DWGVersionString(version)));
      const std::string written = dxftest::Write(*picture, version);
      size_t references = 0;
      EXPECT_EQ(UnmatchedNames(written, references), std::vector<std::string>{});
      // The insert and its attribute, the dimension, the line, the text, the header's five (and the leader and the
      // multiline from R13).
      EXPECT_GE(references, 20u);
      // The spellings themselves: the block's own from R2000, upper-case before (as the release wrote names); the
      // header's current layer as its entry is spelled.
      const std::vector<TGroup> groups = dxftest::Groups(written);
      // (Before R13 the leader's arrowhead is an INSERT of its arrow block too.)
      const auto inserts = dxftest::Records(dxftest::Section(groups, "ENTITIES"), "INSERT");
      ASSERT_EQ(inserts.size(), version < acR13 ? 2u : 1u);
      EXPECT_EQ(dxftest::ValueOf(inserts[0], 2), version >= acR2000 ? "AttBlock" : "ATTBLOCK");
      EXPECT_EQ(dxftest::HeaderVar(dxftest::Section(groups, "HEADER"), "$CLAYER"), (std::vector<TGroup>{{8, "Walls"}}));
    }
}

// A drawing of names R12 cannot hold, as another CAD program writes its R2007 part libraries: spaces, slashes,
// brackets and dots, names longer than 31 characters, names that become those of other entries, in every table and
// in every reference (the header's, the layers' line types, the entities', the dimension's block and style, the
// extended data's application and layer).
TObjectPtr<TkvCADImage> R12NamesDrawing()
{
  using dxfrtest::Concat;
  using dxfrtest::Table;
  const std::string longA = "Layer of a name longer than R12 holds A", longB = "Layer of a name longer than R12 holds B";
  const std::string dxf = dxfrtest::FileOf(
      {dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1009"}, {9, "$CLAYER"}, {8, "0 (1)"}, {9, "$CELTYPE"},
                                    {6, "Dash Dot"}, {9, "$TEXTSTYLE"}, {7, "My Style"}, {9, "$DIMSTYLE"},
                                    {2, "ISO 25"}}),
       dxfrtest::Section(
           "TABLES",
           Concat({Table("APPID", {{0, "APPID"}, {2, "MY APP.1"}, {70, "0"}}),
                   Table("LTYPE", {{0, "LTYPE"}, {2, "Dash Dot"}, {70, "0"}, {3, "_ ."}, {72, "65"}, {73, "2"},
                                   {40, "1.5"}, {49, "1"}, {49, "-0.5"}}),
                   Table("LAYER", {{0, "LAYER"}, {2, "0 (1)"}, {70, "0"}, {62, "3"}, {6, "Dash Dot"},
                                   {0, "LAYER"}, {2, "0__1_"}, {70, "0"}, {62, "4"}, {6, "CONTINUOUS"},
                                   {0, "LAYER"}, {2, longA}, {70, "0"}, {62, "5"}, {6, "CONTINUOUS"},
                                   {0, "LAYER"}, {2, longB}, {70, "0"}, {62, "6"}, {6, "CONTINUOUS"}}),
                   Table("STYLE", {{0, "STYLE"}, {2, "My Style"}, {70, "0"}, {40, "0"}, {41, "1"}, {50, "0"},
                                   {71, "0"}, {42, "2.5"}, {3, "txt"}, {4, ""}}),
                   Table("DIMSTYLE", {{0, "DIMSTYLE"}, {2, "ISO 25"}, {70, "0"}, {140, "2.5"}})})),
       dxfrtest::Section(
           "BLOCKS",
           Concat({{{0, "BLOCK"}, {8, "0"}, {2, "3/2-Directional Valve"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}},
                   {{0, "LINE"}, {8, "0 (1)"}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "0"}},
                   {{0, "ENDBLK"}, {8, "0"}},
                   {{0, "BLOCK"}, {8, "0"}, {2, "3_2-DIRECTIONAL_VALVE"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}},
                   {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "5"}},
                   {{0, "ENDBLK"}, {8, "0"}},
                   {{0, "BLOCK"}, {8, "0"}, {2, "Dim pic"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}},
                   {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "10"}, {21, "0"}},
                   {{0, "ENDBLK"}, {8, "0"}},
                   {{0, "BLOCK"}, {8, "0"}, {2, "*U7"}, {70, "1"}, {10, "0"}, {20, "0"}, {30, "0"}},
                   {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}},
                   {{0, "ENDBLK"}, {8, "0"}}})),
       dxfrtest::Section(
           "ENTITIES",
           Concat({{{0, "INSERT"}, {8, "0 (1)"}, {2, "3/2-Directional Valve"}, {10, "1"}, {20, "2"}, {30, "0"}},
                   {{0, "INSERT"}, {8, "0__1_"}, {2, "3_2-DIRECTIONAL_VALVE"}, {10, "1"}, {20, "9"}, {30, "0"}},
                   {{0, "INSERT"}, {8, "0"}, {2, "*U7"}, {10, "0"}, {20, "0"}, {30, "0"}},
                   {{0, "DIMENSION"}, {8, longB}, {2, "Dim pic"}, {3, "ISO 25"}, {10, "0"}, {20, "5"}, {11, "5"},
                    {21, "5"}, {70, "1"}, {13, "0"}, {23, "0"}, {14, "10"}, {24, "0"}},
                   {{0, "LINE"}, {8, longA}, {6, "Dash Dot"}, {10, "0"}, {20, "0"}, {11, "3"}, {21, "3"},
                    {1001, "MY APP.1"}, {1003, "0 (1)"}, {1070, "5"}},
                   {{0, "TEXT"}, {8, "0 (1)"}, {7, "My Style"}, {10, "0"}, {20, "8"}, {40, "1"}, {1, "Label"}}}))});
  return TObjectPtr<TkvCADImage>(dxfrtest::LoadDXF(dxf).release());
}

// Up to R12 every name holds letters, digits, "$", "-" and "_" and at most 31 characters: one rule makes every name
// of every table such a name, kept apart from the others of its table (a name R12 holds keeps itself; another
// becomes its R12 form, "_2" added where that is taken), every reference names the entry as it is written, an
// anonymous block keeps its name, and one warning counts the names changed. The file reads back in our reader
// without a warning, and passes ezdxf's strict read and audit.
TEST(DXFWriterNames, R12NamesHoldWhatR12HoldsEveryReferenceFollowsAndTheChangeIsWarned)
{
  QV_SKIP_UNLESS(std::filesystem::exists("/usr/bin/python3"), "python3-ezdxf (/usr/bin/python3)");
  TObjectPtr<TkvCADImage> read = R12NamesDrawing();
  const std::regex valid("[A-Za-z0-9$_|-]{1,31}"), block("\\*?[A-Za-z0-9$_|-]{1,31}");
  struct Expected {
    const char* Record;
    const char* Name;
  };
  const Expected renamed[] = {
      {"BLOCK", "3_2-DIRECTIONAL_VALVE_2"},       {"BLOCK", "3_2-DIRECTIONAL_VALVE"}, {"BLOCK", "DIM_PIC"},
      {"BLOCK", "*U7"},                           {"LAYER", "0__1__2"},               {"LAYER", "0__1_"},
      {"LAYER", "Layer_of_a_name_longer_than_R12"}, {"LAYER", "Layer_of_a_name_longer_than_R_2"},
      {"LTYPE", "Dash_Dot"},                      {"STYLE", "My_Style"},              {"DIMSTYLE", "ISO_25"},
      {"APPID", "MY_APP_1"}};
  for (const TkvDWGVersion version : {acR09, acR10, acR12}) {
    SCOPED_TRACE(UnicodeToUtf8(DWGVersionString(version)));
    std::vector<std::string> warnings;
    const std::string written = dxftest::Write(*read, version, &warnings);
    const std::vector<TGroup> groups = dxftest::Groups(written);
    size_t references = 0;
    std::vector<std::string> unmatched = UnmatchedNames(written, references);
    // Before R11 a file holds no dimension styles: the dimension names none, the header the style's name as written.
    if (version < acR11) std::erase(unmatched, std::string("$DIMSTYLE 2:ISO_25"));
    EXPECT_EQ(unmatched, std::vector<std::string>{});
    EXPECT_GE(references, 16u);
    // Every entry of every table: a name R12 holds, once in its table (without regard to case).
    std::map<std::string, std::set<std::string>> entries;
    for (const char* section : {"TABLES", "BLOCKS"})
      for (const TRecord& record : RecordsOf(dxftest::Section(groups, section))) {
        const std::string kind = record[0].Value;
        if (kind == "TABLE" || kind == "ENDTAB" || kind == "ENDBLK" || !dxftest::HasCode(record, 2)) continue;
        const std::string name = dxftest::ValueOf(record, 2);
        // (A block's "*" is an anonymous block's; the VPORT's "*ACTIVE" is the standard one.)
        EXPECT_TRUE(std::regex_match(name, kind == "BLOCK" || kind == "VPORT" ? block : valid)) << kind << " " << name;
        EXPECT_TRUE(entries[kind].insert(UnicodeToUtf8(UpperCase(Utf8ToUnicode(name)))).second) << kind << " " << name;
      }
    for (const Expected& e : renamed) {
      if (std::string_view(e.Record) == "DIMSTYLE" && version < acR11) continue;
      EXPECT_TRUE(entries[e.Record].contains(UnicodeToUtf8(UpperCase(Utf8ToUnicode(e.Name))))) << e.Record << " " << e.Name;
    }
    const auto changed = std::count_if(warnings.begin(), warnings.end(),
                                       [](const std::string& W) { return W.find("name(s) were changed") != std::string::npos; });
    EXPECT_EQ(changed, 1);
    EXPECT_THAT(warnings, testing::Contains(testing::StartsWith(
                              "9 name(s) were changed to names " + UnicodeToUtf8(DWGVersionString(version)) +
                              " holds (letters, digits, \"$\", \"-\" and \"_\", at most 31 characters): the ")));

    TObjectPtr<TkvCADdxfImage> back = dxfrtest::LoadDXF(written);
    EXPECT_EQ(dxfrtest::WarningsOf(*back), std::vector<std::string>{});
    int status = -1;
    const std::string audit = dxftest::StrictAudit(written, status);
    EXPECT_EQ(status, 0) << audit;
  }
  // From R13 names keep what those versions hold.
  const std::vector<TGroup> r2000 = dxftest::Groups(dxftest::Write(*read, acR2000));
  EXPECT_EQ(dxftest::HeaderVar(dxftest::Section(r2000, "HEADER"), "$CLAYER"), (std::vector<TGroup>{{8, "0 (1)"}}));
}

// R13 and R14 hold no spaces and no "#" in the names of layers, line types and text styles: such a name is written
// with "_", kept apart from a name of its table that has that form already, in the entry and in every reference, and
// the change is warned (it was once written silently, two layers merging into one).
TEST(DXFWriterNames, R14NamesKeepApartAndTheChangeIsWarned)
{
  const std::string source = dxfrtest::FileOf(
      {dxfrtest::Section("TABLES", dxfrtest::Table("LAYER", {{0, "LAYER"}, {2, "Tavolo 3"}, {70, "0"}, {62, "1"},
                                                             {6, "CONTINUOUS"}, {0, "LAYER"}, {2, "Tavolo_3"},
                                                             {70, "0"}, {62, "2"}, {6, "CONTINUOUS"}})),
       dxfrtest::Section("ENTITIES", {{0, "LINE"}, {8, "Tavolo 3"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"},
                                      {0, "LINE"}, {8, "Tavolo_3"}, {10, "0"}, {20, "0"}, {11, "2"}, {21, "2"}})});
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(source).release());
  for (const TkvDWGVersion version : {acR13, acR14}) {
    SCOPED_TRACE(UnicodeToUtf8(DWGVersionString(version)));
    std::vector<std::string> warnings;
    const std::vector<TGroup> groups = dxftest::Groups(dxftest::Write(*read, version, &warnings));
    std::vector<std::string> layers, colours, lines;
    for (const TRecord& record : RecordsOf(dxftest::Section(groups, "TABLES")))
      if (record[0].Value == "LAYER") layers.push_back(dxftest::ValueOf(record, 2) + " " + dxftest::ValueOf(record, 62));
    for (const TRecord& record : RecordsOf(dxftest::Section(groups, "ENTITIES")))
      if (record[0].Value == "LINE") lines.push_back(dxftest::ValueOf(record, 8) + " " + dxftest::ValueOf(record, 11));
    EXPECT_THAT(layers, testing::IsSupersetOf({"Tavolo_3 2", "Tavolo_3_2 1"}));
    EXPECT_EQ(lines, (std::vector<std::string>{"Tavolo_3_2 1", "Tavolo_3 2"}));
    EXPECT_THAT(warnings, testing::Contains("1 name(s) were changed to names " +
                                            UnicodeToUtf8(DWGVersionString(version)) +
                                            " holds (no spaces, \"#\", \"?\" or \"\\\"): the layer \"Tavolo 3\" is "
                                            "written as \"Tavolo_3_2\""));
  }
}

TEST(DXFWriterNames, R12KeepsTheUnnamedDimensionStyleUnderItsOwnName)
{
  // R12 files name the unnamed current dimension style "*UNNAMED" in the table and in $DIMSTYLE: it was once written
  // "_UNNAMED" in the header, a style no table held, with a warning that R12 does not hold the name.
  const std::string source = dxfrtest::FileOf(
      {dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1009"}, {9, "$DIMSTYLE"}, {2, "*UNNAMED"}}),
       dxfrtest::Section("TABLES", dxfrtest::Table("DIMSTYLE", {{0, "DIMSTYLE"}, {2, "*UNNAMED"}, {70, "0"}}))});
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(source).release());
  std::vector<std::string> warnings;
  const std::vector<TGroup> groups = dxftest::Groups(dxftest::Write(*read, acR12, &warnings));
  EXPECT_EQ(warnings, std::vector<std::string>{});
  EXPECT_EQ(dxftest::HeaderVar(dxftest::Section(groups, "HEADER"), "$DIMSTYLE"),
            (std::vector<TGroup>{{2, "*UNNAMED"}}));
  std::vector<std::string> styles;
  for (const TRecord& record : RecordsOf(dxftest::Section(groups, "TABLES")))
    if (record[0].Value == "DIMSTYLE") styles.push_back(dxftest::ValueOf(record, 2));
  EXPECT_THAT(styles, testing::Contains("*UNNAMED"));
}

}  // namespace dxfwriternamestest
