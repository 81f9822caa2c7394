// The dimension variables of later releases an R14 or R2000 file keeps for them, in the forms the authoring program's
// files hold them (its round-trip drawing: the styles C88 and 994, the header's records of ACAD_2007HEADERVARS_RT): a
// style's line types and text fill (R2007) as its data of the applications ACAD_DSTYLE_*, the header's line types as
// records naming line types by handle, an R14 style's variables of R2000 as "DSTYLE" data in its round-trip record.
// The style and the header take them where the file's version holds them not; the data stays, so that an output of
// the older release keeps them without a warning of their loss and gives them back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "entities/DXFConvDimStyles.h"
#include "foundation/ExtData.h"

namespace dxf_round_trip_dim_styles_test {

using dxfrtest::TGroups;

// The colour of the text fill as the authoring program keeps it (ACAD_DSTYLE_DIMTEXT_FILL, 377): the true colour
// 0x367542, of which the later release gives the index colour 97.
const char* const FillColour = "1800000001000000427536C2000000000000000000000000";

TGroups LineType(const std::string& AHandle, const std::string& AName)
{
  return {{0, "LTYPE"}, {5, AHandle}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbLinetypeTableRecord"},
          {2, AName}, {70, "0"}, {3, ""}, {72, "65"}, {73, "0"}, {40, "0"}};
}

TGroups DimStyle(const std::string& AHandle, const std::string& AName, const TGroups& AOwn)
{
  TGroups out{{0, "DIMSTYLE"}, {105, AHandle}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbDimStyleTableRecord"},
              {2, AName}, {70, "0"}};
  out.insert(out.end(), AOwn.begin(), AOwn.end());
  return out;
}

// The style C88 with its line types' data, the style 994 with AFill as its fill's data, the header's records of its
// line types; AStyleOwn the groups of C88 of its own, AHeader the header's variables after $ACADVER.
std::string Drawing(const std::string& AVersion, const TGroups& AFill, const TGroups& AStyleOwn = {},
                    const TGroups& AHeader = {})
{
  TGroups header{{9, "$ACADVER"}, {1, AVersion}, {9, "$HANDSEED"}, {5, "FFFF"}};
  header.insert(header.end(), AHeader.begin(), AHeader.end());
  TGroups appids;
  for (const char* name : {"ACAD", "ACAD_DSTYLE_DIMJAG", "ACAD_DSTYLE_DIM_LINETYPE", "ACAD_DSTYLE_DIM_EXT1_LINETYPE",
                           "ACAD_DSTYLE_DIM_EXT2_LINETYPE", "ACAD_DSTYLE_DIMTEXT_FILL"})
    appids.insert(appids.end(), {{0, "APPID"}, {2, name}, {70, "0"}});
  const TGroups lineTypes = dxfrtest::Concat(
      {LineType("14", "CONTINUOUS"), LineType("6D9", "BATTING"), LineType("6BF", "TRACKS"),
       LineType("6CC", "ZIGZAG")});
  TGroups ltypes = AStyleOwn;
  ltypes.insert(ltypes.end(), {{1001, "ACAD_DSTYLE_DIMJAG"}, {1070, "388"}, {1040, "1.5"},
                               {1001, "ACAD_DSTYLE_DIM_LINETYPE"}, {1070, "380"}, {1005, "6D9"},
                               {1001, "ACAD_DSTYLE_DIM_EXT1_LINETYPE"}, {1070, "381"}, {1005, "6BF"},
                               {1001, "ACAD_DSTYLE_DIM_EXT2_LINETYPE"}, {1070, "382"}, {1005, "6CC"}});
  TGroups fill{{1001, "ACAD_DSTYLE_DIMTEXT_FILL"}};
  fill.insert(fill.end(), AFill.begin(), AFill.end());
  const TGroups styles = dxfrtest::Concat({DimStyle("C88", "custom_style_ltypes", ltypes),
                                           DimStyle("994", "custom_dim_style", fill)});
  const TGroups objects = {
      {0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"},
      {3, "ACAD_2007HEADERVARS_RT"}, {350, "14A2"},
      {0, "DICTIONARY"}, {5, "14A2"}, {330, "C"}, {100, "AcDbDictionary"}, {281, "1"}, {3, "DIMLTEX1"},
      {350, "14A4"}, {3, "DIMLTEX2"}, {350, "14A5"}, {3, "DIMLTYPE"}, {350, "14A3"},
      {0, "XRECORD"}, {5, "14A3"}, {330, "14A2"}, {100, "AcDbXrecord"}, {280, "1"}, {340, "6D9"},
      {0, "XRECORD"}, {5, "14A4"}, {330, "14A2"}, {100, "AcDbXrecord"}, {280, "1"}, {340, "6BF"},
      {0, "XRECORD"}, {5, "14A5"}, {330, "14A2"}, {100, "AcDbXrecord"}, {280, "1"}, {340, "6CC"}};
  return dxfrtest::FileOf({dxfrtest::Section("HEADER", header),
                           dxfrtest::Section("TABLES", dxfrtest::Concat({dxfrtest::Table("APPID", appids),
                                                                         dxfrtest::Table("LTYPE", lineTypes),
                                                                         dxfrtest::Table("DIMSTYLE", styles)})),
                           dxfrtest::Section("OBJECTS", objects)});
}

const TGroups RealFill = {{1070, "376"}, {1070, "2"}, {1070, "377"}, {1004, FillColour}};

const TkvDimStyle& StyleOf(TkvDXFConverter& ADocument, uint64_t AHandle)
{
  static const TkvDimStyle none;
  const auto* style = EntityAs<TkvDXFDimensionStyle>(ADocument.FindObjByHandle(AHandle));
  EXPECT_NE(style, nullptr) << std::hex << AHandle;
  return style ? style->GetDimProps() : none;
}

std::string LineTypesOf(const TkvDimStyle& AStyle)
{
  return UnicodeToUtf8(AStyle.LineTypes[0]) + "," + UnicodeToUtf8(AStyle.LineTypes[1]) + "," +
         UnicodeToUtf8(AStyle.LineTypes[2]);
}

std::string HeaderLineTypesOf(TkvDXFConverter& ADocument)
{
  std::string out;
  for (const char16_t* name : {u"$DIMLTYPE", u"$DIMLTEX1", u"$DIMLTEX2"})
    out += (out.empty() ? "" : ",") + UnicodeToUtf8(ADocument.HeaderVariables().Text(name, u"-"));
  return out;
}

double MoreOf(const TkvDimStyle& AStyle, int ACode)
{
  const double* value = AStyle.MoreVar(ACode);
  return value ? *value : -1;
}

// The applications of the data of a style, in order.
std::string ApplicationsOf(TkvDXFConverter& ADocument, uint64_t AHandle)
{
  std::string out;
  const TkvDXFEntity* style = ADocument.FindObjByHandle(AHandle);
  const TkvCADExtendedData* data = style ? style->GetXData() : nullptr;
  for (int start = 0; data && start < data->DataCount(); start = data->XDataBlockEnd(start))
    out += (out.empty() ? "" : " ") + UnicodeToUtf8(data->XDataBlockName(start));
  return out;
}

TObjectPtr<TkvCADdxfImage> Load(const std::string& ABytes)
{
  TObjectPtr<TkvCADdxfImage> picture;
  EXPECT_NO_THROW(picture = dxfrtest::LoadDXF(ABytes));
  return picture;
}

// What the drawing's data gives (as the authoring program's R2013 file of it holds it).
void ExpectApplied(TkvDXFConverter& ADocument)
{
  EXPECT_EQ(LineTypesOf(StyleOf(ADocument, 0xC88)), "BATTING,TRACKS,ZIGZAG");
  EXPECT_EQ(MoreOf(StyleOf(ADocument, 0x994), 69), 2);   // DIMTFILL
  EXPECT_EQ(MoreOf(StyleOf(ADocument, 0x994), 70), 97);  // DIMTFILLCLR
  EXPECT_EQ(HeaderLineTypesOf(ADocument), "BATTING,TRACKS,ZIGZAG");
}

}  // namespace dxf_round_trip_dim_styles_test

namespace drds = dxf_round_trip_dim_styles_test;

// R14 and R2000 files take the data; an R2007 file holds the line types and fill of its own, and its data (which a
// file of that release does not write) is not applied. The data and records stay either way.
TEST(DXFRoundTripDimStyles, LineTypesAndTextFillOfOlderReleases)
{
  for (const char* version : {"AC1014", "AC1015", "AC1021"}) {
    SCOPED_TRACE(version);
    TObjectPtr<TkvCADdxfImage> picture = drds::Load(drds::Drawing(version, drds::RealFill));
    ASSERT_TRUE(picture);
    TkvDXFConverter& document = *picture->GetConverter();
    if (version != std::string("AC1021")) {
      drds::ExpectApplied(document);
    } else {
      EXPECT_EQ(drds::LineTypesOf(drds::StyleOf(document, 0xC88)), ",,");
      EXPECT_EQ(drds::StyleOf(document, 0x994).MoreVar(69), nullptr);
      EXPECT_EQ(drds::HeaderLineTypesOf(document), "-,-,-");
    }
    EXPECT_EQ(drds::ApplicationsOf(document, 0xC88),
              "ACAD_DSTYLE_DIMJAG ACAD_DSTYLE_DIM_LINETYPE ACAD_DSTYLE_DIM_EXT1_LINETYPE "
              "ACAD_DSTYLE_DIM_EXT2_LINETYPE");
    EXPECT_EQ(drds::ApplicationsOf(document, 0x994), "ACAD_DSTYLE_DIMTEXT_FILL");
    for (uint64_t record : {0x14A3, 0x14A4, 0x14A5})
      EXPECT_NE(EntityAs<TkvDXFXRecord>(document.FindObjByHandle(record)), nullptr) << std::hex << record;
  }
}

// What the style or the header gives of its own stands; data of another form gives nothing, and stays.
TEST(DXFRoundTripDimStyles, OwnValuesAndDataOfOtherFormsStand)
{
  {
    SCOPED_TRACE("own values");
    // A line type the style names (345, as a file of a later release writes it) and a header's own line type.
    TObjectPtr<TkvCADdxfImage> picture = drds::Load(drds::Drawing(
        "AC1015", {{1070, "376"}, {1070, "1"}}, {{345, "6CC"}}, {{9, "$DIMLTYPE"}, {6, "ZIGZAG"}}));
    ASSERT_TRUE(picture);
    TkvDXFConverter& document = *picture->GetConverter();
    EXPECT_EQ(drds::LineTypesOf(drds::StyleOf(document, 0xC88)), "ZIGZAG,TRACKS,ZIGZAG");
    EXPECT_EQ(drds::HeaderLineTypesOf(document), "ZIGZAG,TRACKS,ZIGZAG");
    EXPECT_EQ(drds::MoreOf(drds::StyleOf(document, 0x994), 69), 1);
    EXPECT_EQ(drds::StyleOf(document, 0x994).MoreVar(70), nullptr);
  }
  struct Case {
    const char* Name;
    drds::TGroups Fill;
  };
  const Case cases[] = {
      {"a count that is not the block's", {{1070, "377"}, {1004, "1400000001000000427536C2000000000000000000000000"}}},
      {"a colour of no kind", {{1070, "377"}, {1004, "180000000100000042753612000000000000000000000000"}}},
      {"an index beyond 256", {{1070, "377"}, {1004, "1800000001000000010100C3000000000000000000000000"}}},
      {"a block too short", {{1070, "377"}, {1004, "0800000001000000"}}},
      {"a fill that is no 16-bit value", {{1070, "376"}, {1040, "2"}}},
      {"a fill beyond its kinds", {{1070, "376"}, {1070, "7"}}},
      {"a code of another variable first", {{1070, "391"}, {1040, "0.125"}, {1070, "377"}, {1004, drds::FillColour}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture = drds::Load(drds::Drawing("AC1015", c.Fill));
    ASSERT_TRUE(picture);
    const TkvDimStyle& style = drds::StyleOf(*picture->GetConverter(), 0x994);
    EXPECT_EQ(style.MoreVar(69), nullptr);
    EXPECT_EQ(style.MoreVar(70), nullptr);
    EXPECT_EQ(drds::ApplicationsOf(*picture->GetConverter(), 0x994), "ACAD_DSTYLE_DIMTEXT_FILL");
  }
  {
    SCOPED_TRACE("a handle no line type bears");
    std::string dxf = drds::Drawing("AC1015", drds::RealFill);
    const std::string bytes = "1005\r\n6BF\r\n";
    const size_t at = dxf.find(bytes);
    ASSERT_NE(at, std::string::npos);
    dxf.replace(at, bytes.size(), "1005\r\n6BE\r\n");
    TObjectPtr<TkvCADdxfImage> picture = drds::Load(dxf);
    ASSERT_TRUE(picture);
    EXPECT_EQ(drds::LineTypesOf(drds::StyleOf(*picture->GetConverter(), 0xC88)), "BATTING,,ZIGZAG");
  }
}

// An R14 file's styles keep their variables of R2000 in their round-trip records, as "DSTYLE" data after
// "ACADR14ROUNDTRIP" (the records of C88 and 39A: DIMBLK by handle, DIMLWD 15; DIMDSEP ','): the styles take them,
// an R2000 file holds its own. The records stay.
TEST(DXFRoundTripDimStyles, VariablesOfR2000OfAnR14Style)
{
  const auto drawing = [](const std::string& AVersion) {
    drds::TGroups objects = {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"}};
    const auto style = [&](const std::string& AHandle, const std::string& AName, const drds::TGroups& AItems) {
      const std::string dictionary = "1" + AHandle, record = "2" + AHandle;
      drds::TGroups own{{102, "{ACAD_XDICTIONARY"}, {360, dictionary}, {102, "}"}};
      const drds::TGroups more = {
          {0, "DICTIONARY"}, {5, dictionary}, {330, AHandle}, {100, "AcDbDictionary"}, {280, "1"}, {281, "1"},
          {3, "ACAD_XREC_ROUNDTRIP"}, {360, record}, {0, "XRECORD"}, {5, record}, {330, dictionary},
          {100, "AcDbXrecord"}, {280, "1"}};
      objects.insert(objects.end(), more.begin(), more.end());
      objects.insert(objects.end(), AItems.begin(), AItems.end());
      drds::TGroups entry{{0, "DIMSTYLE"}, {105, AHandle}};
      entry.insert(entry.end(), own.begin(), own.end());
      const drds::TGroups rest = {{100, "AcDbSymbolTableRecord"}, {100, "AcDbDimStyleTableRecord"}, {2, AName},
                                  {70, "0"}};
      entry.insert(entry.end(), rest.begin(), rest.end());
      return entry;
    };
    const drds::TGroups styles = dxfrtest::Concat(
        {style("C88", "CUSTOM_STYLE_LTYPES",
               {{102, "EXTNAMES"}, {1, "CUSTOM_STYLE_LTYPES"}, {2, "custom_style_ltypes"}, {102, "ACADR14ROUNDTRIP"},
                {1000, "DSTYLE"}, {1002, "{"}, {1070, "342"}, {340, "C80"}, {1070, "371"}, {70, "15"},
                {1002, "}"}}),
         style("39A", "ISO-25",
               {{102, "ACADR14ROUNDTRIP"}, {1000, "DSTYLE"}, {1002, "{"}, {1070, "278"}, {70, "44"}, {1002, "}"}})});
    return dxfrtest::FileOf({dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, AVersion}, {9, "$HANDSEED"},
                                                          {5, "FFFF"}}),
                             dxfrtest::Section("TABLES", dxfrtest::Table("DIMSTYLE", styles)),
                             dxfrtest::Section("OBJECTS", objects)});
  };
  for (const char* version : {"AC1014", "AC1015"}) {
    SCOPED_TRACE(version);
    const bool r14 = version == std::string("AC1014");
    TObjectPtr<TkvCADdxfImage> picture = drds::Load(drawing(version));
    ASSERT_TRUE(picture);
    TkvDXFConverter& document = *picture->GetConverter();
    EXPECT_DOUBLE_EQ(drds::StyleOf(document, 0xC88).LwD, r14 ? 0.15 : LineWeightByBlock);
    EXPECT_EQ(drds::MoreOf(drds::StyleOf(document, 0x39A), 278), r14 ? 44 : -1);
    // The arrow block by handle is no variable the style holds by code.
    EXPECT_EQ(drds::StyleOf(document, 0xC88).MoreVar(342), nullptr);
    EXPECT_EQ(drds::StyleOf(document, 0xC88).More.size(), 0u);
    for (uint64_t record : {0x2C88, 0x239A})
      EXPECT_NE(EntityAs<TkvDXFXRecord>(document.FindObjByHandle(record)), nullptr) << std::hex << record;
  }
  // The R14 output keeps the record, without a warning of the variables it keeps, and gives them back.
  TObjectPtr<TkvCADdxfImage> picture = drds::Load(drawing("AC1014"));
  ASSERT_TRUE(picture);
  std::vector<std::string> warnings;
  dxftest::Write(*picture, acR14, &warnings);
  for (const std::string& warning : warnings) EXPECT_EQ(warning.find("dimension variables"), std::string::npos)
      << warning;
  TObjectPtr<TkvCADImage> back = dxftest::ThroughDXF(*picture, acR14);
  ASSERT_TRUE(back);
  EXPECT_DOUBLE_EQ(drds::StyleOf(*back->GetConverter(), 0xC88).LwD, 0.15);
  EXPECT_EQ(drds::MoreOf(drds::StyleOf(*back->GetConverter(), 0x39A), 278), 44);
}

// The outputs of R13 to R2000 keep the data with the styles and the records: no warning of the variables they keep,
// ezdxf reads and audits them without a fix, and they give the values back (DXF and DWG alike). R12 holds no handles
// of table entries: its output leaves the line types out, with the warning.
TEST(DXFRoundTripDimStyles, OlderOutputsKeepTheDataWithoutLoss)
{
  TObjectPtr<TkvCADdxfImage> picture = drds::Load(drds::Drawing("AC1015", drds::RealFill));
  ASSERT_TRUE(picture);
  for (const TkvDWGVersion version : {acR13, acR14, acR2000}) {
    SCOPED_TRACE(static_cast<int>(version));
    std::vector<std::string> warnings;
    const std::string written = dxftest::Write(*picture, version, &warnings);
    for (const std::string& warning : warnings) {
      EXPECT_EQ(warning.find("dimension variables"), std::string::npos) << warning;
      EXPECT_EQ(warning.find("header variable"), std::string::npos) << warning;
    }
    int status = -1;
    const std::string audit = dxftest::StrictAudit(written, status);
    EXPECT_EQ(status, 0) << audit;
    TObjectPtr<TkvCADImage> back = dxftest::ThroughDXF(*picture, version);
    ASSERT_TRUE(back);
    drds::ExpectApplied(*back->GetConverter());
  }
  {
    SCOPED_TRACE("DWG");
    std::vector<std::string> warnings;
    TObjectPtr<TkvCADImage> back = dxftest::ThroughDWG(*picture, &warnings);
    ASSERT_TRUE(back);
    for (const std::string& warning : warnings) EXPECT_EQ(warning.find("variables"), std::string::npos) << warning;
    drds::ExpectApplied(*back->GetConverter());
  }
  std::vector<std::string> warnings;
  dxftest::Write(*picture, acR12, &warnings);
  bool lost = false;
  for (const std::string& warning : warnings) lost = lost || warning.find("dimension variables") != std::string::npos;
  EXPECT_TRUE(lost);
}
