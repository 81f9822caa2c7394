// Links of the OBJECTS section that name nothing: a layout whose dictionary entry, block record or LAYOUT record is
// damaged keeps its block and the entities of its space (the other links the file holds tell which), and an entry of
// a dictionary that names no object is named in a warning with its dictionary, and so is a leader's annotation that
// no record of the file is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvDictionaries.h"
#include "document/DXFConvLayouts.h"

namespace dxf_links_test {

using dxfrtest::Concat;
using dxfrtest::FileOf;
using dxfrtest::LoadDXF;
using dxfrtest::Section;
using dxfrtest::Table;
using dxfrtest::TGroups;
using dxfrtest::WarningsOf;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

// The links of a drawing of three layouts: "Model" (LAYOUT 22, block record 1F, a LINE), "Layout1" (1E, 1B, a CIRCLE)
// and "Layout2" (32, 2F, an ARC). Each knob damages one link as a damaged file does.
struct TLinks {
  // The handles the entries of the layout dictionary name; empty: no entry.
  std::string ModelEntry = "22", Layout1Entry = "1E", Layout2Entry = "32";
  // The block record each LAYOUT names.
  std::string ModelOwner = "1F", Layout1Owner = "1B", Layout2Owner = "2F";
  bool RecordsNameLayouts = true;  // each BLOCK_RECORD names its LAYOUT (340)
  bool Layout2Stands = true;       // the LAYOUT record 32 is in the file
  bool Paper0RecordStands = true;  // the BLOCK_RECORD 2F is in the file
};

std::string LayoutsDrawing(const TLinks& L)
{
  const auto record = [&L](const std::string& AHandle, const std::string& AName, const std::string& ALayout) {
    TGroups out{{0, "BLOCK_RECORD"}, {5, AHandle}, {330, "1"}, {100, "AcDbSymbolTableRecord"},
                {100, "AcDbBlockTableRecord"}, {2, AName}};
    if (L.RecordsNameLayouts) out.push_back({340, ALayout});
    return out;
  };
  TGroups records = Concat({record("1F", "*Model_Space", "22"), record("1B", "*Paper_Space", "1E"),
                             {{0, "BLOCK_RECORD"}, {5, "50"}, {330, "1"}, {100, "AcDbSymbolTableRecord"},
                              {100, "AcDbBlockTableRecord"}, {2, "B"}}});
  if (L.Paper0RecordStands) records = Concat({records, record("2F", "*Paper_Space0", "32")});
  const auto block = [](const std::string& AHandle, const std::string& AOwner, const std::string& AName,
                        const TGroups& AEntities) {
    return Concat({{{0, "BLOCK"}, {5, AHandle}, {330, AOwner}, {100, "AcDbEntity"}, {8, "0"},
                    {100, "AcDbBlockBegin"}, {2, AName}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {3, AName}},
                   AEntities,
                   {{0, "ENDBLK"}, {5, AHandle + "1"}, {330, AOwner}, {100, "AcDbEntity"}, {8, "0"},
                    {100, "AcDbBlockEnd"}}});
  };
  const TGroups arc{{0, "ARC"}, {5, "60"}, {330, "2F"}, {100, "AcDbEntity"}, {67, "1"}, {8, "0"},
                    {100, "AcDbCircle"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {100, "AcDbArc"},
                    {50, "0"}, {51, "90"}};
  // An ordinary block, which no layout has.
  const TGroups point{{0, "POINT"}, {5, "61"}, {330, "50"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbPoint"},
                      {10, "0"}, {20, "0"}, {30, "0"}};
  const TGroups blocks = Concat({block("20", "1F", "*Model_Space", {}), block("1C", "1B", "*Paper_Space", {}),
                                 block("30", "2F", "*Paper_Space0", arc), block("51", "50", "B", point)});
  const TGroups entities{{0, "LINE"}, {5, "40"}, {330, "1F"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbLine"},
                         {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "1"}, {31, "0"},
                         {0, "CIRCLE"}, {5, "41"}, {330, "1B"}, {100, "AcDbEntity"}, {67, "1"}, {8, "0"},
                         {100, "AcDbCircle"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "2"}};
  TGroups dictionary{{0, "DICTIONARY"}, {5, "1A"}, {330, "C"}, {100, "AcDbDictionary"}, {281, "1"}};
  for (const auto& [name, handle] : {std::pair{"Layout1", L.Layout1Entry}, std::pair{"Layout2", L.Layout2Entry},
                                     std::pair{"Model", L.ModelEntry}})
    if (!handle.empty()) dictionary = Concat({dictionary, {{3, name}, {350, handle}}});
  const auto layout = [](const std::string& AHandle, const std::string& AName, int ATab, const std::string& AOwner) {
    return TGroups{{0, "LAYOUT"}, {5, AHandle}, {330, "1A"}, {100, "AcDbPlotSettings"}, {1, ""}, {70, "0"},
                   {100, "AcDbLayout"}, {1, AName}, {70, "1"}, {71, std::to_string(ATab)}, {330, AOwner}};
  };
  TGroups objects = Concat({{{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"},
                             {3, "ACAD_LAYOUT"}, {350, "1A"}},
                            dictionary, layout("22", "Model", 0, L.ModelOwner),
                            layout("1E", "Layout1", 1, L.Layout1Owner)});
  if (L.Layout2Stands) objects = Concat({objects, layout("32", "Layout2", 2, L.Layout2Owner)});
  return FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "100"}}),
                 Section("TABLES", Table("BLOCK_RECORD", records)), Section("BLOCKS", blocks),
                 Section("ENTITIES", entities), Section("OBJECTS", objects)});
}

// Each layout as "name: kinds of its entities".
std::vector<std::string> LayoutsOf(const TkvCADImage& APicture)
{
  std::vector<std::string> out;
  TkvDXFConverter* doc = APicture.GetConverter();
  for (int i = 0; i < doc->LayoutsCount(); ++i) {
    const TkvDXFLayout* layout = doc->GetLayout(i);
    std::string shown = UnicodeToUtf8(layout->GetName()) + ":";
    if (const TkvDXFEntity* block = layout->GetPaperSpaceBlockIfAny())
      for (int k = 0; k < block->GetCount(); ++k)
        if (const std::string kind = dxfrtest::KindName(block->GetEntity(k)); !kind.empty()) shown += " " + kind;
    out.push_back(shown);
  }
  return out;
}

TEST(DXFReaderLinks, ALayoutWhoseLinkNamesNothingKeepsItsBlockAndSpace)
{
  struct TCase {
    const char* Name;
    TLinks Links;
    std::vector<std::string> Warnings;  // substrings, in order
    bool ThroughDWG = false;            // written as DWG, the drawing reads back whole and undamaged
  };
  const auto with = [](auto AChange) {
    TLinks links;
    AChange(links);
    return links;
  };
  const TCase cases[] = {
      {"whole", TLinks{}, {}},
      {"the entry of Model names a handle no object has", with([](TLinks& L) { L.ModelEntry = "FFF0"; }),
       {"the entry 'Model' of the layout dictionary names the handle FFF0, which no object of the file has: it was "
        "taken for the LAYOUT 'Model' (22), which no entry names"}},
      // The model layout's three links damaged: its entry, its block record and the record's link to it.
      {"no link of Model holds", with([](TLinks& L) {
         L.ModelEntry = "FFF0";
         L.ModelOwner = "FFFA";
         L.RecordsNameLayouts = false;
       }),
       {"the entry 'Model' of the layout dictionary names the handle FFF0, which no object of the file has: it was "
        "taken for the LAYOUT 'Model' (22), which no entry names"}},
      {"the entry of a paper layout names a handle no object has", with([](TLinks& L) { L.Layout1Entry = "FFF1"; }),
       {"the entry 'Layout1' of the layout dictionary names the handle FFF1, which no object of the file has: it "
        "was taken for the LAYOUT 'Layout1' (1E), which no entry names"}},
      {"no entry names a LAYOUT", with([](TLinks& L) { L.Layout2Entry.clear(); }),
       {"the LAYOUT 'Layout2' (32) is no entry of the layout dictionary: it was kept as one"}},
      {"a LAYOUT names a block record the file does not hold", with([](TLinks& L) { L.Layout1Owner = "FFFB"; }),
       {"the LAYOUT 'Layout1' (1E) names the block record FFFB, which the file does not hold: it was given the "
        "block '*Paper_Space', whose BLOCK_RECORD names it"}},
      {"the LAYOUT the entry and the block record name is not in the file",
       with([](TLinks& L) { L.Layout2Stands = false; }),
       {"the layout 'Layout2' was made for the block '*Paper_Space0', whose LAYOUT with handle 32 the file does "
        "not hold"}},
      {"the LAYOUT and the BLOCK name a block record the file does not hold",
       with([](TLinks& L) { L.Paper0RecordStands = false; }),
       {"the LAYOUT 'Layout2' (32) and the BLOCK '*Paper_Space0' name the block record 2F, which the file does not "
        "hold: the layout was given that block"}},
      {"no link between layouts and blocks holds", with([](TLinks& L) {
         L.RecordsNameLayouts = false;
         L.ModelOwner = "FFFA";
         L.Layout1Owner = "FFFB";
         L.Layout2Owner = "FFFC";
       }),
       {"the LAYOUT 'Layout1' (1E) names the block record FFFB, which the file does not hold, and no block record "
        "names it: it was given the paper block '*Paper_Space', which no layout has",
        "the LAYOUT 'Layout2' (32) names the block record FFFC, which the file does not hold, and no block record "
        "names it: it was given the paper block '*Paper_Space0', which no layout has"}},
      // A LAYOUT that names an ordinary block, or the model space the LAYOUT 'Model' has: the block stays what it
      // is, and the layout takes the paper block whose record names it, else the first one no layout has.
      {"a LAYOUT names an ordinary block", with([](TLinks& L) { L.Layout1Owner = "50"; }),
       {"the LAYOUT 'Layout1' (1E) names the block record 50 of the block 'B', which is no layout's block: that "
        "block stays as it was, and the layout was given the block '*Paper_Space'"},
       true},
      {"a second LAYOUT names the model space", with([](TLinks& L) { L.Layout1Owner = "1F"; }),
       {"the LAYOUT 'Layout1' (1E) names the block record 1F of the block '*Model_Space', the block of the LAYOUT "
        "'Model' (22): that block stays as it was, and the layout was given the block '*Paper_Space'"},
       true},
      {"a second LAYOUT names the model space, and no block record names a layout", with([](TLinks& L) {
         L.Layout1Owner = "1F";
         L.RecordsNameLayouts = false;
       }),
       {"the LAYOUT 'Layout1' (1E) names the block record 1F of the block '*Model_Space', the block of the LAYOUT "
        "'Model' (22): that block stays as it was, and the layout was given the block '*Paper_Space'"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(LayoutsDrawing(c.Links));
    EXPECT_THAT(LayoutsOf(*picture), ElementsAre("Model: LINE", "Layout1: CIRCLE", "Layout2: ARC"));
    const TkvDXFBlock* ordinary = picture->GetConverter()->BlockByName(u"B");
    ASSERT_TRUE(ordinary);
    EXPECT_FALSE(ordinary->GetLayout());
    EXPECT_EQ(ordinary->GetCount(), 1);
    if (c.ThroughDWG) {
      std::vector<std::string> written;
      TObjectPtr<TkvCADImage> back = dxftest::ThroughDWG(*picture, &written);
      EXPECT_THAT(WarningsOf(*back), testing::IsEmpty());
      EXPECT_THAT(LayoutsOf(*back), ElementsAre("Model: LINE", "Layout1: CIRCLE", "Layout2: ARC"));
    }
    std::vector<testing::Matcher<std::string>> warnings;
    for (const std::string& w : c.Warnings) warnings.push_back(HasSubstr(w));
    EXPECT_THAT(WarningsOf(*picture), ElementsAreArray(warnings));
  }
}

TEST(DXFReaderLinks, AnEntryOfADictionaryThatNamesNoObjectIsNamed)
{
  // An application's dictionary of two XRECORDs and the variable dictionary: one entry of each names a handle that
  // no object of the file has.
  const auto drawing = [](const std::string& AData, const std::string& AVariable, const std::string& ARoot) {
    return FileOf(
        {Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}),
         Section("ENTITIES", {{0, "LINE"}, {5, "40"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}}),
         Section("OBJECTS",
                 {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {3, "MYAPP"}, {350, "50"},
                  {3, "AcDbVariableDictionary"}, {350, "60"}, {3, "NOTES"}, {350, ARoot},
                  {0, "DICTIONARY"}, {5, "50"}, {330, "C"}, {100, "AcDbDictionary"}, {3, "SETTINGS"}, {350, "51"},
                  {3, "DATA"}, {350, AData},
                  {0, "XRECORD"}, {5, "51"}, {330, "50"}, {100, "AcDbXrecord"}, {280, "1"}, {1, "first"},
                  {0, "XRECORD"}, {5, "52"}, {330, "50"}, {100, "AcDbXrecord"}, {280, "1"}, {1, "second"},
                  {0, "XRECORD"}, {5, "53"}, {330, "C"}, {100, "AcDbXrecord"}, {280, "1"}, {1, "third"},
                  {0, "DICTIONARY"}, {5, "60"}, {330, "C"}, {100, "AcDbDictionary"}, {3, "DIMASSOC"},
                  {350, AVariable},
                  {0, "DICTIONARYVAR"}, {5, "61"}, {330, "60"}, {100, "DictionaryVariables"}, {280, "0"},
                  {1, "2"}})});
  };
  struct TCase {
    const char* Name;
    std::string Data, Variable, Root;
    std::vector<std::string> Warnings;
  };
  const TCase cases[] = {
      {"whole", "52", "61", "53", {}},
      {"an XRECORD of an application's dictionary", "FFF2", "61", "53",
       {"the entry 'DATA' of the dictionary 'MYAPP' (50) names the handle FFF2, which no object of the file has: "
        "it was left out"}},
      // The variable the entry does not name stands in no dictionary the model keeps: it goes too.
      {"a variable", "52", "FFF3", "53",
       {"the entry 'DIMASSOC' of the dictionary 'AcDbVariableDictionary' (60) names the handle FFF3, which no "
        "object of the file has: it was left out",
        "1 variable (DICTIONARYVAR) outside the drawing's variable dictionary was not converted: the drawing model "
        "keeps those of the variable dictionary alone"}},
      {"an XRECORD of the root", "52", "61", "FFF4",
       {"the entry 'NOTES' of the root dictionary names the handle FFF4, which no object of the file has: it was "
        "left out"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(drawing(c.Data, c.Variable, c.Root));
    EXPECT_THAT(WarningsOf(*picture), ElementsAreArray(c.Warnings));
    const TkvDXFGroup* objects = picture->GetConverter()->GetSection(csObjects);
    ASSERT_TRUE(objects);
    const TkvDXFEntity* application = objects->GetEntity(0)->FindEntByName(u"MYAPP");
    ASSERT_TRUE(application);
    EXPECT_TRUE(application->FindEntByName(u"SETTINGS"));
  }
}

TEST(DXFReaderLinks, ALeaderWhoseAnnotationNamesNoRecordIsKeptWithAWarning)
{
  // A LEADER of an MTEXT annotation (73 0) whose link (340) names the MTEXT 31, or a handle no record of the file has.
  const auto drawing = [](const std::string& AAnnotation) {
    return FileOf(
        {Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}),
         Section("ENTITIES", {{0, "LEADER"}, {5, "2A"}, {8, "0"}, {100, "AcDbLeader"}, {3, "STANDARD"}, {71, "1"},
                              {72, "0"}, {73, "0"}, {74, "0"}, {75, "1"}, {40, "2.5"}, {41, "10"}, {76, "2"},
                              {10, "0"}, {20, "0"}, {30, "0"}, {10, "5"}, {20, "5"}, {30, "0"}, {340, AAnnotation},
                              {0, "MTEXT"}, {5, "31"}, {8, "0"}, {100, "AcDbMText"}, {10, "6"}, {20, "5"}, {30, "0"},
                              {40, "2.5"}, {41, "10"}, {1, "NOTE"}})});
  };
  struct TCase {
    const char* Name;
    std::string Annotation;
    std::vector<std::string> Warnings;
    std::string WrittenType, WrittenLink;
  };
  const TCase cases[] = {
      {"whole", "31", {}, "0", "31"},
      {"dangling", "FFF1",
       {"the LEADER 2A names the handle FFF1 as its annotation, which no object of the file has: it was kept "
        "without annotation"},
       "3", "0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(drawing(c.Annotation));
    EXPECT_THAT(WarningsOf(*picture), ElementsAreArray(c.Warnings));
    const auto leaders = dxftest::Records(dxftest::Groups(dxftest::Write(*picture, acR2000)), "LEADER");
    ASSERT_EQ(leaders.size(), 1u);
    EXPECT_EQ(dxftest::ValueOf(leaders[0], 73), c.WrittenType);
    EXPECT_EQ(dxftest::ValueOf(leaders[0], 340), c.WrittenLink);
  }
}

}  // namespace dxf_links_test
