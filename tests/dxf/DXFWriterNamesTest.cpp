// Every name a written record gives of a table entry, a block or a multiline style is spelled exactly as the record
// of that entry spells it: readers such as GDAL match names as written ("Block ATTBLOCK does not exist" drops the
// inserts of a block written as "AttBlock", with their attributes).
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "DXFReaderTestSupport.h"
#include "DXFWriterTestSupport.h"
#include "foundation/kvFunctionText.h"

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
// the references are the header's variables, the layers' line types, and the layer, line type, text style, block,
// dimension style and multiline style of the entities. AReferences counts the references checked.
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
        if (g.Code == 8) check(kind, 8, "LAYER", g.Value);
        if (g.Code == 6) check(kind, 6, "LTYPE", g.Value);
        if (g.Code == 7) check(kind, 7, "STYLE", g.Value);
        if (g.Code == 2 && (kind == "INSERT" || kind == "DIMENSION" || kind == "ACAD_TABLE")) check(kind, 2, "BLOCK", g.Value);
        if (g.Code == 3 && (kind == "DIMENSION" || kind == "LEADER" || kind == "TOLERANCE"))
          check(kind, 3, "DIMSTYLE", g.Value);
        if (g.Code == 2 && kind == "MLINE") check(kind, 2, "MLINESTYLE", g.Value);
        if (g.Code == 1001) break;  // extended data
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

}  // namespace dxfwriternamestest
