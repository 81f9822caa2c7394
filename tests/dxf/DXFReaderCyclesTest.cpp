// Files whose records would make the model hold itself: a block left without its ENDBLK before the section ends (it
// would take in the sections after it, its own layout among them), a layout inside the block it names, a block that
// inserts itself. Each loads and its walks end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "document/DXFConvDictionaries.h"

namespace {

using dxfrtest::Concat;
using dxfrtest::FileOf;
using dxfrtest::Section;
using dxfrtest::Table;
using dxfrtest::TGroups;

TGroups CycBlockRecords()
{
  return Section("TABLES", Table("BLOCK_RECORD", {{0, "BLOCK_RECORD"}, {5, "1F"}, {2, "*Model_Space"},
                                                  {0, "BLOCK_RECORD"}, {5, "1B"}, {2, "*Paper_Space"},
                                                  {0, "BLOCK_RECORD"}, {5, "23"}, {2, "*Paper_Space0"},
                                                  {0, "BLOCK_RECORD"}, {5, "24"}, {2, "SELF"}}));
}

TGroups CycLine(const std::string& AHandle)
{
  return {{0, "LINE"}, {5, AHandle}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "5"}};
}

// The layout "Layout2" of the block record 23 ("*Paper_Space0").
TGroups CycLayout()
{
  return {{0, "LAYOUT"}, {5, "40"}, {330, "1A"}, {100, "AcDbPlotSettings"}, {1, ""}, {100, "AcDbLayout"},
          {1, "Layout2"}, {70, "1"}, {71, "2"}, {330, "23"}};
}

TGroups CycObjects()
{
  return Section("OBJECTS", Concat({{{0, "DICTIONARY"}, {5, "C"}, {3, "ACAD_LAYOUT"}, {350, "1A"},
                                     {0, "DICTIONARY"}, {5, "1A"}, {330, "C"}, {3, "Layout2"}, {350, "40"}},
                                    CycLayout()}));
}

std::vector<std::string> CycKinds(const TkvDXFEntity* AContainer)
{
  std::vector<std::string> kinds;
  for (int i = 0; AContainer && i < AContainer->GetCount(); ++i) kinds.push_back(dxfrtest::KindName(AContainer->GetEntity(i)));
  return kinds;
}

TEST(DXFReaderCycles, ABlockWithoutEndblkOrHoldingItsLayoutLoads)
{
  const TGroups blockStart = {{0, "BLOCK"}, {5, "30"}, {330, "23"}, {8, "0"}, {2, "*Paper_Space0"}, {70, "0"},
                              {10, "0"}, {20, "0"}, {3, "*Paper_Space0"}};
  const TGroups endBlock = {{0, "ENDBLK"}, {5, "31"}, {330, "23"}, {8, "0"}};
  struct TCase {
    const char* Name;
    TGroups Blocks;
  };
  const TCase cases[] = {
      // The block ends at its section's end; ENTITIES and OBJECTS are read as sections again.
      {"no ENDBLK before ENDSEC", Concat({blockStart, CycLine("32")})},
      {"a layout inside its own block", Concat({blockStart, CycLine("32"), CycLayout(), endBlock})},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file =
        FileOf({CycBlockRecords(), Section("BLOCKS", c.Blocks), Section("ENTITIES", CycLine("50")), CycObjects()});
    TObjectPtr<TkvCADdxfImage> picture = dxfrtest::LoadDXF(file);
    TkvDXFConverter* doc = picture->GetConverter();
    EXPECT_EQ(CycKinds(doc->BlockByName(u"*Paper_Space0")), std::vector<std::string>{"LINE"});
    EXPECT_EQ(CycKinds(doc->BlockByName(u"*Model_Space")), std::vector<std::string>{"LINE"});
    bool layoutOnItsBlock = false;
    for (int i = 0; i < doc->LayoutsCount(); ++i)
      if (doc->GetLayout(i)->GetName() == u"Layout2")
        layoutOnItsBlock = doc->GetLayout(i)->GetPaperSpaceBlockIfAny() == doc->BlockByName(u"*Paper_Space0");
    EXPECT_TRUE(layoutOnItsBlock);
  }
}

TEST(DXFReaderCycles, ABlockRecordAmongEntitiesIsABlockOfItsOwn)
{
  // A block holds no block: a BLOCK among a block's records means the block's ENDBLK is missing (the block ends
  // there), one among the ENTITIES stands where the BLOCKS section ends too early (an R12 file's $MODEL_SPACE block
  // holds model-space entities). Either is a block of BLOCKS with
  // its own entities, never an entity of the block or layout around it (the DWG writer took it for that block's
  // ENDBLK and refused the drawing); the load says what it found.
  const auto block = [](const std::string& AName, const std::string& AY, bool AEnd) {
    TGroups groups = {{0, "BLOCK"}, {8, "0"}, {2, AName}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {3, AName},
                      {0, "LINE"}, {8, "0"}, {10, "0"}, {20, AY}, {11, "5"}, {21, AY}};
    if (AEnd) groups.insert(groups.end(), {{0, "ENDBLK"}, {8, "0"}});
    return groups;
  };
  const TGroups insert = {{0, "INSERT"}, {8, "0"}, {2, "B2"}, {10, "1"}, {20, "1"}};
  struct TCase {
    const char* Name;
    std::string File;
    std::vector<std::string> Warnings;
    std::vector<std::string> Model;
  };
  const TCase cases[] = {
      {"the model space without its ENDBLK",
       FileOf({Section("BLOCKS", Concat({block("$MODEL_SPACE", "9", false), block("B1", "1", true),
                                         block("B2", "2", true)})),
               Section("ENTITIES", Concat({insert, CycLine("50")}))}),
       {"the block '$MODEL_SPACE' has no ENDBLK: it ends where the BLOCK on line 34 begins"},
       {"LINE", "INSERT", "LINE"}},
      {"a block without its ENDBLK between two others",
       FileOf({Section("BLOCKS", Concat({block("B1", "1", false), block("B2", "2", true)})),
               Section("ENTITIES", Concat({insert, CycLine("50")}))}),
       {"the block 'B1' has no ENDBLK: it ends where the BLOCK on line 34 begins"},
       {"INSERT", "LINE"}},
      {"a block among the entities",
       FileOf({Section("BLOCKS", block("B1", "1", true)),
               Section("ENTITIES", Concat({insert, block("B2", "2", true), CycLine("50")}))}),
       {"the BLOCK on line 54 stands in the ENTITIES section: it was read as a block"},
       {"INSERT", "LINE"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture = dxfrtest::LoadDXF(c.File);
    TkvDXFConverter* doc = picture->GetConverter();
    EXPECT_EQ(dxfrtest::WarningsOf(*picture), c.Warnings);
    for (const char16_t* name : {u"B1", u"B2"}) {
      const TkvDXFEntity* b = doc->BlockByName(name);
      ASSERT_TRUE(b) << UnicodeToUtf8(name);
      EXPECT_EQ(CycKinds(b), std::vector<std::string>{"LINE"}) << UnicodeToUtf8(name);
    }
    EXPECT_EQ(CycKinds(doc->GetLayout(0)->GetPaperSpaceBlockIfAny()), c.Model);
  }
}

TEST(DXFReaderCycles, ATableWithoutEndtabEndsAtItsSection)
{
  const TGroups tables = Section("TABLES", {{0, "TABLE"}, {2, "LAYER"}, {0, "LAYER"}, {2, "WALLS"}, {70, "0"}});
  TObjectPtr<TkvCADdxfImage> picture = dxfrtest::LoadDXF(FileOf({tables, Section("ENTITIES", CycLine("50"))}));
  TkvDXFConverter* doc = picture->GetConverter();
  EXPECT_TRUE(doc->GetSection(csLayers)->FindEntByName(u"WALLS"));
  EXPECT_EQ(CycKinds(doc->GetLayout(0)), std::vector<std::string>{"LINE"});
}

TEST(DXFReaderCycles, ABlockInsertingItselfLoadsAndGivesItsExtents)
{
  const TGroups insertSelf = {{0, "INSERT"}, {8, "0"}, {2, "SELF"}, {10, "1"}, {20, "1"}};
  const TGroups blocks = Section("BLOCKS", Concat({{{0, "BLOCK"}, {8, "0"}, {2, "SELF"}, {70, "0"}, {10, "0"}, {20, "0"}},
                                                   CycLine("60"), insertSelf, {{0, "ENDBLK"}, {8, "0"}}}));
  TObjectPtr<TkvCADdxfImage> picture =
      dxfrtest::LoadDXF(FileOf({CycBlockRecords(), blocks, Section("ENTITIES", insertSelf)}));
  TkvDXFConverter* doc = picture->GetConverter();
  EXPECT_EQ(CycKinds(doc->BlockByName(u"SELF")), (std::vector<std::string>{"LINE", "INSERT"}));
  picture->GetExtents();
  const TFRect box = picture->GetPureExtents();
  // The line of the outer insert at least: from (1, 1) to (6, 6).
  EXPECT_LE(box.Left, 1.0);
  EXPECT_GE(box.Right, 6.0);
}

TEST(DXFReaderCycles, DictionariesNamingEachOtherLoadAndKeepTheirRecords)
{
  // D1 holds D2 and an XRECORD; D2 names D1 again, once under the named-object dictionary and once as a line's
  // extension dictionary: the load ends, the record is kept and the tree does not hold itself.
  for (const bool extension : {false, true}) {
    SCOPED_TRACE(extension);
    const TGroups line = extension ? TGroups{{0, "LINE"}, {5, "50"}, {102, "{ACAD_XDICTIONARY"}, {360, "D1"},
                                             {102, "}"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "5"}}
                                   : CycLine("50");
    const TGroups objects = {
        {0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {3, "MYAPP"}, {350, extension ? "0" : "D1"},
        {0, "DICTIONARY"}, {5, "D1"}, {330, extension ? "50" : "C"}, {100, "AcDbDictionary"}, {3, "SUB"}, {350, "D2"},
        {3, "REC"}, {350, "E1"},
        {0, "DICTIONARY"}, {5, "D2"}, {330, "D1"}, {100, "AcDbDictionary"}, {3, "BACK"}, {350, "D1"},
        {0, "XRECORD"}, {5, "E1"}, {330, "D1"}, {100, "AcDbXrecord"}, {280, "1"}, {1, "kept"}};
    TObjectPtr<TkvCADdxfImage> picture = dxfrtest::LoadDXF(FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}),
                                                                   Section("ENTITIES", line),
                                                                   Section("OBJECTS", objects)}));
    TkvDXFEntity* record = picture->GetConverter()->FindObjByHandle(0xE1);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(CachedCast<TkvDXFXRecord>(record), nullptr);
    // Up from the record through its owners: the root or the line is reached, never the record's own dictionary twice.
    int steps = 0;
    for (const TkvDXFEntity* owner = record->GetOwner(); owner && steps < 10; owner = owner->GetOwner()) ++steps;
    EXPECT_LT(steps, 10);
  }
}

}  // namespace
