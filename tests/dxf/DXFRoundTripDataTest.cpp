// The round-trip data a later release leaves in an R14 or R2000 DXF it saves, in the extended data of the application
// ACAD: an entity's true colour and colour-book name ("RTTcAl", files before R2004) and its line weight ("RTLwPs",
// files before R2000). Every kind of entity takes them, as the DWG reader gives them, and they leave the extended
// data; the rest of the block stays. A newer file's own groups stand, and its data stays as it is.
#include <gtest/gtest.h>

#include <string>

#include "DXFReaderTestSupport.h"
#include "foundation/ExtData.h"

namespace dxf_round_trip_test {

using dxfrtest::TGroups;

TGroups Entity(const std::string& AKind, const std::string& AHandle, const TGroups& AOwn, const TGroups& AXData)
{
  TGroups out{{0, AKind}, {5, AHandle}, {100, "AcDbEntity"}, {8, "0"}};
  out.insert(out.end(), AOwn.begin(), AOwn.end());
  out.push_back({1001, "ACAD"});
  out.insert(out.end(), AXData.begin(), AXData.end());
  return out;
}

std::string Drawing(const std::string& AVersion)
{
  const TGroups header = {{9, "$ACADVER"}, {1, AVersion}, {9, "$HANDSEED"}, {5, "FFFF"}};
  const TGroups appids = dxfrtest::Table("APPID", {{0, "APPID"}, {5, "12"}, {2, "ACAD"}, {70, "0"}});
  const TGroups entities = dxfrtest::Concat({
      Entity("LINE", "A1", {{62, "42"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "1"}, {31, "0"}},
             {{1000, "RTTcAl"}, {1071, "-1026120433"}, {1000, "RTLwPs"}, {1070, "131"}}),
      Entity("CIRCLE", "A2", {{62, "5"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "2"}},
             {{1000, "RTTcAl"}, {1071, "-1039130576"}, {1000, "RAL CLASSIC$RAL 1006"}, {1000, "OWN"},
              {1070, "7"}, {1000, "RTLwPs"}, {1070, "158"}}),
      Entity("POINT", "A3", {{10, "3"}, {20, "3"}, {30, "0"}}, {{1000, "RTLwPs"}, {1070, "132"}}),
  });
  return dxfrtest::FileOf({dxfrtest::Section("HEADER", header), dxfrtest::Section("TABLES", appids),
                           dxfrtest::Section("ENTITIES", entities)});
}

// The texts of an entity's extended data, in order.
std::string TextsOf(const TkvDXFEntity* AEntity)
{
  std::string out;
  const TkvCADExtendedData* data = AEntity->GetXData();
  for (int i = 0; data && i < data->DataCount(); ++i)
    if (data->GetDataType(i) == edtString) out += (out.empty() ? "" : " ") + UnicodeToUtf8(data->GetDataString(i));
  return out;
}

}  // namespace dxf_round_trip_test

namespace drt = dxf_round_trip_test;

TEST(DXFRoundTripData, ColoursAndLineWeightsOfOlderReleasesApplyToEveryKind)
{
  struct Case {
    const char* Version;
    bool Colours, Weights;
  };
  for (const Case c : {Case{"AC1014", true, true}, Case{"AC1015", true, false}, Case{"AC1018", false, false}}) {
    SCOPED_TRACE(c.Version);
    TObjectPtr<TkvCADdxfImage> picture;
    ASSERT_NO_THROW(picture = dxfrtest::LoadDXF(drt::Drawing(c.Version)));
    TkvDXFConverter* document = picture->GetConverter();
    const TkvDXFEntity* line = document->FindObjByHandle(0xA1);
    const TkvDXFEntity* circle = document->FindObjByHandle(0xA2);
    const TkvDXFEntity* point = document->FindObjByHandle(0xA3);
    ASSERT_TRUE(line && circle && point);
    const TkvColorCAD lineColour = line->GetColorCAD(), circleColour = circle->GetColorCAD();
    EXPECT_EQ(lineColour.Active, c.Colours ? acRGBColor : acIndexColor);
    EXPECT_EQ(lineColour.Color, c.Colours ? 0x0FA5D6u : 42u);
    EXPECT_EQ(lineColour.Index, c.Colours ? 42 : 0);
    EXPECT_EQ(circleColour.Active, c.Colours ? acRGBColor : acIndexColor);
    EXPECT_EQ(circleColour.Color, c.Colours ? 0x302010u : 5u);
    EXPECT_EQ(circleColour.AlbumString, c.Colours ? u"RAL CLASSIC$RAL 1006" : u"");
    EXPECT_DOUBLE_EQ(line->GetLineWeight(), c.Weights ? 0.13 : -1.0);
    EXPECT_DOUBLE_EQ(circle->GetLineWeight(), c.Weights ? -2.0 : -1.0);
    EXPECT_DOUBLE_EQ(point->GetLineWeight(), c.Weights ? 0.15 : -1.0);
    // What was applied leaves the data; an ACAD block left empty goes.
    const std::string colourTexts = c.Colours ? "" : "RTTcAl ";
    const std::string weightTexts = c.Weights ? "" : " RTLwPs";
    EXPECT_EQ(drt::TextsOf(line), c.Colours && c.Weights ? "" : "ACAD " + colourTexts + (c.Weights ? "" : "RTLwPs"));
    EXPECT_EQ(drt::TextsOf(circle),
              "ACAD " + colourTexts + (c.Colours ? "" : "RAL CLASSIC$RAL 1006 ") + "OWN" + weightTexts);
    EXPECT_EQ(drt::TextsOf(point), c.Weights ? "" : "ACAD RTLwPs");
  }
}

// A value that is no RGB or index colour (another method byte, an index no colour has) is no colour of this data:
// the entity keeps its own colour and the data stays as the file gives it.
TEST(DXFRoundTripData, AValueOfNoColourStaysInTheData)
{
  for (const char* value : {"305419896", "-1023409919"}) {  // 0x12345678; 0xC3000101, index 257
    SCOPED_TRACE(value);
    const dxfrtest::TGroups entities = drt::Entity(
        "LINE", "A1", {{62, "3"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "1"}, {31, "0"}},
        {{1000, "RTTcAl"}, {1071, value}});
    const dxfrtest::TGroups appids = dxfrtest::Table("APPID", {{0, "APPID"}, {5, "12"}, {2, "ACAD"}, {70, "0"}});
    TObjectPtr<TkvCADdxfImage> picture;
    ASSERT_NO_THROW(picture = dxfrtest::LoadDXF(dxfrtest::FileOf(
                        {dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFFF"}}),
                         dxfrtest::Section("TABLES", appids), dxfrtest::Section("ENTITIES", entities)})));
    const TkvDXFEntity* line = picture->GetConverter()->FindObjByHandle(0xA1);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetColorCAD().Active, acIndexColor);
    EXPECT_EQ(line->GetColorCAD().Color, 3u);
    EXPECT_EQ(drt::TextsOf(line), "ACAD RTTcAl");
  }
}
