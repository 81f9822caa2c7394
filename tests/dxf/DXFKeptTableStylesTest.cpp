// What a table style keeps on every route: the data R2007 and later add to it (the object version R2010 and later
// give first, each cell style's data type, unit type and value format) stands where the file gave it in DXF of
// R2010 and later; a version that holds none leaves it out with the writers' warning, in the same words from the DXF
// and the DWG writer. The style's extension dictionary keeps its XRECORD.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvDictionaries.h"
#include "text/DXFConvTableStyles.h"

namespace kept_table_styles {

using dxfrtest::TGroups;

// The groups of a cell style as AutoCAD writes them (borders by layer and visible), with its value data.
TGroups CellStyle(const std::string& AHeight, const std::string& AAlignment, const std::string& ADataType,
                  const std::string& AUnitType, const std::string& AFormat)
{
  TGroups out = {{7, "Standard"}, {140, AHeight}, {170, AAlignment}, {62, "0"}, {63, "7"}, {283, "0"},
                 {90, ADataType}, {91, AUnitType}, {1, AFormat}};
  for (int i = 0; i < CellBorderCount; ++i) out.insert(out.end(), {{274 + i, "-2"}, {284 + i, "1"}, {64 + i, "0"}});
  return out;
}

// The groups of the style after its subclass marker, as an R2018 file gives them (trimmed from one of AutoCAD's
// drawings; the header is suppressed and the cell styles give values of their own).
TGroups StyleGroups()
{
  return dxfrtest::Concat({{{280, "0"}, {3, "Parts list"}, {70, "0"}, {71, "0"}, {40, "1.5"}, {41, "1.5"},
                            {280, "0"}, {281, "1"}},
                           CellStyle("4.5", "2", "512", "0", ""), CellStyle("6", "5", "4", "2", "%lu2%pr3"),
                           CellStyle("4.5", "5", "512", "0", "")});
}

// An R2018 drawing whose table style "Standard" has an extension dictionary with an XRECORD.
std::string TableStyleDrawing()
{
  const TGroups styles = {{0, "STYLE"}, {5, "11"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbTextStyleTableRecord"},
                          {2, "Standard"}, {70, "0"}, {40, "0"}, {41, "1"}, {50, "0"}, {71, "0"}, {42, "2.5"},
                          {3, "txt"}, {4, ""}};
  const TGroups objects = dxfrtest::Concat({
      {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"}, {3, "ACAD_TABLESTYLE"},
       {350, "6A"},
       {0, "DICTIONARY"}, {5, "6A"}, {330, "C"}, {100, "AcDbDictionary"}, {281, "1"}, {3, "Standard"}, {350, "6B"},
       {0, "TABLESTYLE"}, {5, "6B"}, {102, "{ACAD_XDICTIONARY"}, {360, "B6"}, {102, "}"}, {330, "6A"},
       {100, "AcDbTableStyle"}},
      StyleGroups(),
      {{0, "DICTIONARY"}, {5, "B6"}, {330, "6B"}, {100, "AcDbDictionary"}, {280, "1"}, {281, "1"},
       {3, "PARTS_NOTE"}, {360, "B7"},
       {0, "XRECORD"}, {5, "B7"}, {330, "B6"}, {100, "AcDbXrecord"}, {280, "1"}, {1, "kept with the style"},
       {90, "7"}},
  });
  return dxfrtest::FileOf({dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1032"}, {9, "$HANDSEED"},
                                                        {5, "FFF"}}),
                           dxfrtest::Section("TABLES", dxfrtest::Table("STYLE", styles)),
                           dxfrtest::Section("OBJECTS", objects)});
}

// The groups of the one TABLESTYLE record written, after its subclass marker.
std::vector<dxftest::TGroup> WrittenStyleGroups(const std::string& AWritten)
{
  return dxftest::ObjectGroupsAfter(AWritten, "TABLESTYLE", "AcDbTableStyle");
}

// StyleGroups as a version writes them: without the object version before R2010, without the value data before
// R2007.
std::vector<dxftest::TGroup> ExpectedGroups(TkvDWGVersion AVersion)
{
  std::vector<dxftest::TGroup> out;
  const TGroups groups = StyleGroups();
  for (size_t i = 0; i < groups.size(); ++i) {
    const int code = groups[i].Code;
    if (i == 0 && AVersion < acR2010) continue;
    if ((code == 90 || code == 91 || code == 1) && AVersion < acR2007) continue;
    out.push_back({code, groups[i].Value});
  }
  return out;
}

const char* const LossWarning =
    "the R2007 and later data of 1 table style (object version, the cell styles' data types, unit types and value "
    "formats) was left out: the version written holds none";

}  // namespace kept_table_styles

namespace kts = kept_table_styles;

// The style written as DXF of each version holds what the version holds of it, in the file's order, and warns of
// the rest; the DWG writer (R2000) warns alike, and what its DWG gives back writes as an R2000 DXF does.
TEST(DXFKeptTableStyles, LaterDataStandsWhereTheFileGaveItOrIsWarned)
{
  TObjectPtr<TkvCADdxfImage> read = dxfrtest::LoadDXF(kts::TableStyleDrawing());
  EXPECT_TRUE(dxfrtest::WarningsOf(*read).empty());
  const auto* style = EntityAs<TkvDXFAcadTableStyle>(
      read->GetConverter()->GetSection(csTableStyles)->FindEntByName(u"Standard"));
  ASSERT_TRUE(style);
  EXPECT_EQ(style->GetObjectVersion(), std::optional<int32_t>(0));
  EXPECT_TRUE(style->GetHeaderSuppressed());
  EXPECT_FALSE(style->GetTitleSuppressed());
  EXPECT_EQ(style->GetCellStyle(cttTitle)->GetValueFormat(), u"%lu2%pr3");
  EXPECT_EQ(style->GetCellStyle(cttTitle)->GetUnitType(), 2);

  struct TCase {
    TkvDWGVersion Version;
    bool Warned;
  };
  for (const TCase& c : {TCase{acR2000, true}, TCase{acR2004, true}, TCase{acR2007, true}, TCase{acR2010, false},
                         TCase{acR2013, false}}) {
    SCOPED_TRACE(UnicodeToUtf8(DWGVersionString(c.Version)));
    std::vector<std::string> warnings;
    const std::string written = dxftest::Write(*read, c.Version, &warnings);
    const auto groups = kts::WrittenStyleGroups(written);
    EXPECT_TRUE(dxftest::SameGroups(groups, kts::ExpectedGroups(c.Version))) << dxftest::Shown(groups);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), kts::LossWarning), c.Warned ? 1 : 0);
    // Read back, the style gives the same again.
    TObjectPtr<TkvCADdxfImage> again = dxfrtest::LoadDXF(written);
    EXPECT_TRUE(dxftest::SameGroups(kts::WrittenStyleGroups(dxftest::Write(*again, c.Version)),
                                kts::ExpectedGroups(c.Version)));
  }

  std::vector<std::string> warnings;
  TObjectPtr<TkvCADImage> throughDWG = dxftest::ThroughDWG(*read, &warnings);
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), kts::LossWarning), 1);
  const auto groups = kts::WrittenStyleGroups(dxftest::Write(*throughDWG, acR2013));
  EXPECT_TRUE(dxftest::SameGroups(groups, kts::ExpectedGroups(acR2000))) << dxftest::Shown(groups);
}

// The style's extension dictionary and its XRECORD go with it through DXF and DWG, and the DXF written passes
// python3-ezdxf's strict read and audit.
TEST(DXFKeptTableStyles, TheExtensionDictionaryKeepsItsXRecord)
{
  TObjectPtr<TkvCADdxfImage> read = dxfrtest::LoadDXF(kts::TableStyleDrawing());
  TObjectPtr<TkvCADImage> throughDWG = dxftest::ThroughDWG(*read);
  for (TkvCADImage* picture : {static_cast<TkvCADImage*>(read.get()), throughDWG.get()}) {
    SCOPED_TRACE(picture == read.get() ? "DXF" : "DXF>DWG");
    const std::string written = dxftest::Write(*picture, acR2013);
    const auto objects = dxftest::Section(dxftest::Groups(written), "OBJECTS");
    const auto styles = dxftest::Records(objects, "TABLESTYLE");
    ASSERT_EQ(styles.size(), 1u);
    const std::string dictionary = dxftest::ValueOf(styles[0], 360);
    const auto xrecords = dxftest::Records(objects, "XRECORD");
    const auto kept = std::find_if(xrecords.begin(), xrecords.end(), [](const auto& A) {
      return dxftest::ValueOf(A, 1) == "kept with the style";
    });
    ASSERT_NE(kept, xrecords.end());
    EXPECT_EQ(dxftest::ValueOf(*kept, 90), "7");
    // The XRECORD's owner is the dictionary the style names, which names the style as its owner and the record by
    // its key.
    EXPECT_EQ(dxftest::ValueOf(*kept, 330), dictionary);
    bool listed = false;
    for (const auto& record : dxftest::Records(objects, "DICTIONARY"))
      if (dxftest::ValueOf(record, 5) == dictionary) {
        EXPECT_EQ(dxftest::ValueOf(record, 330), dxftest::ValueOf(styles[0], 5));
        EXPECT_EQ(dxftest::ValueOf(record, 3), "PARTS_NOTE");
        listed = true;
      }
    EXPECT_TRUE(listed);
    int status = -1;
    const std::string audit = dxftest::StrictAudit(written, status);
    EXPECT_EQ(status, 0) << audit;
  }
}
