// The round-trip data of a table style that a later release keeps in an older file it saves: the record
// ACAD_XREC_ROUNDTRIP of the style's extension dictionary gives, after ACAD_ROUNDTRIP_PRE2007_TABLESTYLE, each cell
// style's data type, unit type and value format. The fixture is the authoring program's R2000 DXF of its standard
// style, as it stands in its files (TABLESTYLE 87, its extension dictionary 104 and the record 14B4): the style takes
// the values, the R2013 DXF written of it is the program's own R2013 DXF of the style but for the object version
// (280 0) that release gives first, and the record stays, so that the writers of R13 to R2004 keep the values
// without a loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvDictionaries.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvTableStyles.h"

namespace round_trip_tables {

using dxfrtest::TGroups;

// A cell style of the authoring program's standard table style: its text height and attachment, its text and fill
// colours, fill off, and its six borders by block, visible, colour by block; with AFormat the data type (512), unit
// type (0) and value format R2007 and later give after the fill flag.
TGroups CellStyle(const std::string& AHeight, const std::string& AAlignment, const std::optional<std::string>& AFormat)
{
  TGroups out = {{7, "Standard"}, {140, AHeight}, {170, AAlignment}, {62, "0"}, {63, "7"}, {283, "0"}};
  if (AFormat) out.insert(out.end(), {{90, "512"}, {91, "0"}, {1, *AFormat}});
  for (int i = 0; i < CellBorderCount; ++i) out.insert(out.end(), {{274 + i, "-2"}, {284 + i, "1"}, {64 + i, "0"}});
  return out;
}

// The style's groups after its subclass marker: as the R2000 DXF gives them, or with the value data (of the format
// AFormat) as the R2013 DXF gives them (which also gives 280 0 first).
TGroups StyleGroups(const std::optional<std::string>& AFormat = std::nullopt)
{
  return dxfrtest::Concat({{{3, "Standard"}, {70, "0"}, {71, "0"}, {40, "0.06"}, {41, "0.06"}, {280, "0"},
                            {281, "0"}},
                           CellStyle("0.18", "2", AFormat), CellStyle("0.25", "5", AFormat),
                           CellStyle("0.18", "5", AFormat)});
}

// The record 14B4 of the R2000 DXF.
const TGroups RealRecord = {{102, "ACAD_ROUNDTRIP_PRE2007_TABLESTYLE"},
                            {90, "512"}, {91, "0"}, {1, ""}, {92, "512"}, {93, "0"}, {2, ""},
                            {94, "512"}, {95, "0"}, {3, ""}};

// A drawing of AVersion whose table style "Standard" (87) gives AStyle after its subclass marker and whose extension
// dictionary (104) holds the record ACAD_XREC_ROUNDTRIP (14B4) of the values ARecord.
std::string Drawing(const std::string& AVersion, const TGroups& AStyle, const TGroups& ARecord)
{
  const TGroups styles = {{0, "STYLE"}, {5, "11"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbTextStyleTableRecord"},
                          {2, "Standard"}, {70, "0"}, {40, "0"}, {41, "1"}, {50, "0"}, {71, "0"}, {42, "0.2"},
                          {3, "txt"}, {4, ""}};
  const TGroups objects = dxfrtest::Concat({
      {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"}, {3, "ACAD_TABLESTYLE"},
       {350, "86"},
       {0, "DICTIONARY"}, {5, "86"}, {330, "C"}, {100, "AcDbDictionary"}, {281, "1"}, {3, "Standard"}, {350, "87"},
       {0, "TABLESTYLE"}, {5, "87"}, {102, "{ACAD_XDICTIONARY"}, {360, "104"}, {102, "}"}, {330, "86"},
       {100, "AcDbTableStyle"}},
      AStyle,
      {{0, "DICTIONARY"}, {5, "104"}, {330, "87"}, {100, "AcDbDictionary"}, {280, "1"}, {281, "1"},
       {3, "ACAD_XREC_ROUNDTRIP"}, {360, "14B4"},
       {0, "XRECORD"}, {5, "14B4"}, {330, "104"}, {100, "AcDbXrecord"}, {280, "1"}},
      ARecord,
  });
  return dxfrtest::FileOf({dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, AVersion}, {9, "$HANDSEED"},
                                                        {5, "FFFF"}}),
                           dxfrtest::Section("TABLES", dxfrtest::Table("STYLE", styles)),
                           dxfrtest::Section("OBJECTS", objects)});
}

const TkvDXFAcadTableStyle* StyleOf(TkvCADImage& APicture)
{
  const TkvDXFGroup* styles = APicture.GetConverter()->GetSection(csTableStyles);
  return styles ? EntityAs<TkvDXFAcadTableStyle>(styles->FindEntByName(u"Standard")) : nullptr;
}

// The value data of the style's cell styles (data, title, header) as text: "type unit 'format'" each, or "none" for
// a cell style that holds none.
std::string ValueData(const TkvDXFAcadTableStyle& AStyle)
{
  std::string out;
  for (const TkvAcadTableCellType type : {cttData, cttTitle, cttHeader}) {
    const TkvAcadTableCellStyle* cells = AStyle.GetCellStyle(type);
    out += out.empty() ? "" : ", ";
    out += !cells->GetValueDataGiven() ? std::string("none")
                                       : std::to_string(cells->GetDataType()) + " " +
                                             std::to_string(cells->GetUnitType()) + " '" +
                                             UnicodeToUtf8(cells->GetValueFormat()) + "'";
  }
  return out;
}

// The groups of the one TABLESTYLE record written, after its subclass marker.
std::vector<dxftest::TGroup> WrittenStyleGroups(const std::string& AWritten)
{
  return dxftest::ObjectGroupsAfter(AWritten, "TABLESTYLE", "AcDbTableStyle");
}

// The values of the record written that holds ACAD_ROUNDTRIP_PRE2007_TABLESTYLE, from that text on.
std::vector<dxftest::TGroup> WrittenRecord(const std::string& AWritten)
{
  const auto objects = dxftest::Section(dxftest::Groups(AWritten), "OBJECTS");
  for (const auto& record : dxftest::Records(objects, "XRECORD"))
    if (dxftest::ValueOf(record, 102) == "ACAD_ROUNDTRIP_PRE2007_TABLESTYLE") {
      const auto first = std::find_if(record.begin(), record.end(), [](const auto& A) { return A.Code == 102; });
      return std::vector<dxftest::TGroup>(first, record.end());
    }
  return {};
}

const char* const LossWarning =
    "the R2007 and later data of 1 table style (object version, the cell styles' data types, unit types and value "
    "formats) was left out: the version written holds none";

}  // namespace round_trip_tables

namespace rtt = round_trip_tables;

// The style of a file before R2007 takes the values of its record; one of R2007 gives its own (here none), and its
// record is not read. Written as R2013 DXF, the style gives the authoring program's R2013 groups of it but the object
// version; the record stays.
TEST(DXFRoundTripTables, TableStyleOfOlderReleasesTakesItsCellStylesValueData)
{
  for (const char* version : {"AC1014", "AC1015", "AC1018", "AC1021"}) {
    SCOPED_TRACE(version);
    const bool applies = version != std::string("AC1021");
    TObjectPtr<TkvCADdxfImage> read =
        dxfrtest::LoadDXF(rtt::Drawing(version, rtt::StyleGroups(), rtt::RealRecord));
    ASSERT_TRUE(read);
    const TkvDXFAcadTableStyle* style = rtt::StyleOf(*read);
    ASSERT_TRUE(style);
    EXPECT_EQ(rtt::ValueData(*style), applies ? "512 0 '', 512 0 '', 512 0 ''" : "none, none, none");
    EXPECT_FALSE(style->GetObjectVersion().has_value());
    const auto groups = rtt::WrittenStyleGroups(dxftest::Write(*read, acR2013));
    const rtt::TGroups expected = applies ? rtt::StyleGroups("") : rtt::StyleGroups();
    EXPECT_TRUE(dxftest::SameGroups(groups, expected)) << dxftest::Shown(groups);
    EXPECT_NE(read->GetConverter()->FindObjByHandle(0x14B4), nullptr);
  }
}

// The record applies whole or not at all: one of another form leaves the style as it is, and so does a style that
// gives its own value data. The three cell styles take the record's three parts in the style's order (data, title,
// header).
TEST(DXFRoundTripTables, ARecordOfAnotherFormOrAStylesOwnDataIsNotApplied)
{
  const rtt::TGroups record = rtt::RealRecord;
  const auto changed = [&](size_t AIndex, int ACode, const std::string& AValue) {
    rtt::TGroups out = record;
    out[AIndex] = {ACode, AValue};
    return out;
  };
  struct TCase {
    const char* Name;
    rtt::TGroups Style, Record;
    const char* Expected;
  };
  const TCase cases[] = {
      {"distinct values", rtt::StyleGroups(),
       {{102, "ACAD_ROUNDTRIP_PRE2007_TABLESTYLE"}, {90, "4"}, {91, "2"}, {1, "%lu2%pr3"}, {92, "512"}, {93, "0"},
        {2, "%pr2"}, {94, "2"}, {95, "1"}, {3, ""}},
       "4 2 '%lu2%pr3', 512 0 '%pr2', 2 1 ''"},
      {"another part's name", rtt::StyleGroups(), changed(0, 102, "ACAD_ROUNDTRIP_PRE2007_TABLE"),
       "none, none, none"},
      {"a unit type under another code", rtt::StyleGroups(), changed(5, 90, "0"), "none, none, none"},
      {"the last format missing", rtt::StyleGroups(), rtt::TGroups(record.begin(), record.end() - 1),
       "none, none, none"},
      {"the style's own data", rtt::StyleGroups("%pr1"), record, "512 0 '%pr1', 512 0 '%pr1', 512 0 '%pr1'"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> read = dxfrtest::LoadDXF(rtt::Drawing("AC1015", c.Style, c.Record));
    ASSERT_TRUE(read);
    const TkvDXFAcadTableStyle* style = rtt::StyleOf(*read);
    ASSERT_TRUE(style);
    EXPECT_EQ(rtt::ValueData(*style), c.Expected);
  }
}

// The writers of R13 to R2004, which hold no value data of cell styles, write the record again with the style: the
// values are kept, no loss is warned, and they come back from what they wrote (DXF of R14, R2000 and R2004, and the
// R2000 DWG). A style whose value data the record no longer gives (a cell style changed after the read) is warned.
TEST(DXFRoundTripTables, OlderOutputsKeepTheRecordWithoutALoss)
{
  TObjectPtr<TkvCADdxfImage> read =
      dxfrtest::LoadDXF(rtt::Drawing("AC1015", rtt::StyleGroups(), rtt::RealRecord));
  ASSERT_TRUE(read);
  for (const TkvDWGVersion version : {acR14, acR2000, acR2004}) {
    SCOPED_TRACE(UnicodeToUtf8(DWGVersionString(version)));
    std::vector<std::string> warnings;
    const std::string written = dxftest::Write(*read, version, &warnings);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), rtt::LossWarning), 0);
    const auto groups = rtt::WrittenStyleGroups(written);
    EXPECT_TRUE(dxftest::SameGroups(groups, rtt::StyleGroups())) << dxftest::Shown(groups);
    const auto kept = rtt::WrittenRecord(written);
    EXPECT_TRUE(dxftest::SameGroups(kept, rtt::RealRecord)) << dxftest::Shown(kept);
    TObjectPtr<TkvCADdxfImage> again = dxfrtest::LoadDXF(written);
    ASSERT_TRUE(again && rtt::StyleOf(*again));
    EXPECT_EQ(rtt::ValueData(*rtt::StyleOf(*again)), "512 0 '', 512 0 '', 512 0 ''");
  }
  std::vector<std::string> warnings;
  TObjectPtr<TkvCADImage> throughDWG = dxftest::ThroughDWG(*read, &warnings);
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), rtt::LossWarning), 0);
  ASSERT_TRUE(throughDWG && rtt::StyleOf(*throughDWG));
  EXPECT_EQ(rtt::ValueData(*rtt::StyleOf(*throughDWG)), "512 0 '', 512 0 '', 512 0 ''");

  const_cast<TkvDXFAcadTableStyle*>(rtt::StyleOf(*read))->GetCellStyle(cttTitle)->SetDataType(4);
  for (const TkvDWGVersion version : {acR14, acR2000}) {
    std::vector<std::string> changed;
    dxftest::Write(*read, version, &changed);
    EXPECT_EQ(std::count(changed.begin(), changed.end(), rtt::LossWarning), 1);
  }
  std::vector<std::string> throughDWGChanged;
  dxftest::ThroughDWG(*read, &throughDWGChanged);
  EXPECT_EQ(std::count(throughDWGChanged.begin(), throughDWGChanged.end(), rtt::LossWarning), 1);
}
