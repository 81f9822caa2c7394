// The kinds of a line type's elements of the later release that an R2000 DXF keeps in the line type's round-trip
// record (ACAD_ROUNDTRIP_2011_LINETYPE), as roundtrip_2000.dxf holds it for GAS_LINE: its text element is of kind 2 in
// the pattern and of kind 10 (kept upright) in the record, where roundtrip_2013.dxf gives 10.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvLayers.h"
#include "document/kvLines.h"

namespace {

using dxfrtest::TGroups;

constexpr const char* AuthoringRecord = "04000000000000000A00000000000000";

// GAS_LINE (6B2) of a file of AVersion as roundtrip_2000.dxf holds it, its text element's kind AKind, with the record
// of the bytes ABytes (hex) in its extension dictionary.
std::string Drawing(const std::string& AVersion, const std::string& AKind, const std::string& ABytes)
{
  const TGroups styles = dxfrtest::Table(
      "STYLE", {{0, "STYLE"}, {5, "11"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbTextStyleTableRecord"},
                {2, "Standard"}, {70, "0"}, {40, "0"}, {41, "1"}, {50, "0"}, {71, "0"}, {42, "2.5"}, {3, "txt"}});
  const TGroups lineTypes = dxfrtest::Table(
      "LTYPE", {{0, "LTYPE"}, {5, "6B2"}, {102, "{ACAD_XDICTIONARY"}, {360, "151C"}, {102, "}"},
                {100, "AcDbSymbolTableRecord"}, {100, "AcDbLinetypeTableRecord"}, {2, "GAS_LINE"}, {70, "0"},
                {3, "Gas line ----GAS----GAS----GAS----GAS----GAS---"}, {72, "65"}, {73, "3"}, {40, "0.95"},
                {49, "0.5"}, {74, "0"}, {49, "-0.2"}, {74, AKind}, {75, "0"}, {340, "11"}, {46, "0.1"}, {50, "0.0"},
                {44, "-0.1"}, {45, "-0.05"}, {9, "GAS"}, {49, "-0.25"}, {74, "0"}});
  const TGroups objects = {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"},
                           {0, "DICTIONARY"}, {5, "151C"}, {330, "6B2"}, {100, "AcDbDictionary"}, {280, "1"},
                           {281, "1"}, {3, "ACAD_XREC_ROUNDTRIP"}, {360, "151D"},
                           {0, "XRECORD"}, {5, "151D"}, {330, "151C"}, {100, "AcDbXrecord"}, {280, "1"},
                           {102, "ACAD_ROUNDTRIP_2011_LINETYPE"}, {310, ABytes}};
  return dxfrtest::FileOf({dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, AVersion}, {9, "$HANDSEED"}, {5, "FFFF"}}),
                           dxfrtest::Section("TABLES", dxfrtest::Concat({styles, lineTypes})),
                           dxfrtest::Section("OBJECTS", objects)});
}

// The kinds of the line type's elements.
std::vector<int> Kinds(TkvCADImage& APicture)
{
  std::vector<int> kinds;
  const auto* lineType = EntityAs<TkvDXFLineType>(APicture.GetConverter()->FindObjByHandle(0x6B2));
  for (int i = 0; lineType && i < lineType->GetLines()->ElementsCount(); ++i)
    kinds.push_back(lineType->GetLines()->GetElement(i)->ComplexType);
  return kinds;
}

}  // namespace

// The record applied where it fits the pattern: its first number places the kind among the pattern's 32-bit kinds (4:
// the second element), and the kind agrees with the element's own in the bits R2000 holds. A record of another form
// or place, and a file of R2010 (which holds the kinds itself), leave the pattern as the file gives it; the record
// stays.
TEST(DXFRoundTripLineTypes, AnR2000FileTakesItsElementsKindsFromTheRecord)
{
  struct Case {
    const char* Name;
    const char* Version;
    const char* Kind;
    std::string Bytes;
    std::vector<int> Expected;
  };
  const Case cases[] = {
      {"the authoring program's record", "AC1015", "2", AuthoringRecord, {0, 10, 0}},
      {"a record of R2010", "AC1024", "2", AuthoringRecord, {0, 2, 0}},
      {"the kind placed on a gap", "AC1015", "2", "08000000000000000A00000000000000", {0, 2, 0}},
      {"a place beyond the pattern", "AC1015", "2", "0C000000000000000A00000000000000", {0, 2, 0}},
      {"a place inside a kind", "AC1015", "2", "05000000000000000A00000000000000", {0, 2, 0}},
      {"a kind of another element's kind", "AC1015", "2", "04000000000000000C00000000000000", {0, 2, 0}},
      {"a number alone", "AC1015", "2", "0400000000000000", {0, 2, 0}},
      {"an element that holds such a bit of its own", "AC1015", "26", AuthoringRecord, {0, 26, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADImage> read;
    ASSERT_NO_THROW(read = dxfrtest::LoadDXF(Drawing(c.Version, c.Kind, c.Bytes)));
    ASSERT_TRUE(read);
    EXPECT_EQ(Kinds(*read), c.Expected);
    EXPECT_NE(read->GetConverter()->FindObjByHandle(0x151D), nullptr);
  }
}

// The R2000 DXF written of the authoring program's line type writes the kind R2000 holds (2) beside the record, which
// gives it back: no loss, no warning. An R2013 DXF writes the kind itself.
TEST(DXFRoundTripLineTypes, TheRecordGivesTheKindBackToOlderOutputs)
{
  TObjectPtr<TkvCADImage> read;
  ASSERT_NO_THROW(read = dxfrtest::LoadDXF(Drawing("AC1015", "2", AuthoringRecord)));
  ASSERT_TRUE(read);
  for (const TkvDWGVersion version : {acR14, acR2000, acR2013}) {
    SCOPED_TRACE(static_cast<int>(version));
    std::vector<std::string> warnings;
    const std::vector<dxftest::TGroup> groups = dxftest::Groups(dxftest::Write(*read, version, &warnings));
    EXPECT_TRUE(std::none_of(warnings.begin(), warnings.end(), [](const std::string& AWarning) {
      return AWarning.find("line type elements' kinds") != std::string::npos;
    })) << warnings.size();
    std::vector<std::string> kinds;
    for (const auto& record : dxftest::Records(dxftest::Section(groups, "TABLES"), "LTYPE"))
      if (dxftest::ValueOf(record, 2) == "GAS_LINE")
        for (const dxftest::TGroup& group : record)
          if (group.Code == 74) kinds.push_back(group.Value);
    EXPECT_EQ(kinds, (std::vector<std::string>{"0", version == acR2013 ? "10" : "2", "0"}));
    EXPECT_EQ(Kinds(*dxftest::ThroughDXF(*read, version)), (std::vector<int>{0, 10, 0}));
  }
}
