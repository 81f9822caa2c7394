// The round-trip data a later release leaves in an R14 or R2000 DXF it saves, in the forms its files hold it: an
// entity's true colour and book ("RTTcAl", its 16-bit index and flags, its colour value, its book or "$$NoName$$")
// and line weight ("RTLwPs") in its ACAD data, an MTEXT's background mask ("ACAD_MTEXT_BBRT" ... "ACAD_MTEXT_BERT"),
// a spline's form (ACAD_SPLINE_DATA), a block's units (its record's ACAD data "DesignCenter Data"), and the records
// ACAD_XREC_ROUNDTRIP of table entries' extension dictionaries (names, layer line weights and plot flags). The data
// stays as the file gives it, applied or not (the writers of those releases write none of their own: a file of such a
// release written again keeps the values so); a newer file's own groups stand.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvPlotSettings.h"
#include "document/DXFConvSplines.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionColors.h"
#include "text/MText.h"

namespace dxf_round_trip_test {

using dxfrtest::TGroups;

TGroups Entity(const std::string& AKind, const std::string& AHandle, const TGroups& AOwn, const TGroups& AXData,
               const std::string& AApplication = "ACAD")
{
  TGroups out{{0, AKind}, {5, AHandle}, {100, "AcDbEntity"}, {8, "0"}};
  out.insert(out.end(), AOwn.begin(), AOwn.end());
  out.push_back({1001, AApplication});
  out.insert(out.end(), AXData.begin(), AXData.end());
  return out;
}

TGroups Header(const std::string& AVersion)
{
  return dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, AVersion}, {9, "$HANDSEED"}, {5, "FFFF"}});
}

TGroups AppIds(const std::vector<std::string>& ANames)
{
  TGroups entries;
  int handle = 0x12;
  for (const std::string& name : ANames) {
    std::ostringstream hex;
    hex << std::hex << std::uppercase << handle++;
    entries.insert(entries.end(), {{0, "APPID"}, {5, hex.str()}, {2, name}, {70, "0"}});
  }
  return dxfrtest::Table("APPID", entries);
}

// The authoring program's forms, as its files hold them: a POINT's true colour of no book (index 230), a CIRCLE's
// colour of a book (index 42), each with a line weight; a LINE's line weight alone.
std::string Drawing(const std::string& AVersion)
{
  const TGroups entities = dxfrtest::Concat({
      Entity("POINT", "A1", {{62, "230"}, {10, "0"}, {20, "0"}, {30, "0"}},
             {{1000, "RTTcAl"}, {1070, "-32538"}, {1071, "-1024128365"}, {1000, "$$NoName$$"}, {1000, "RTLwPs"},
              {1070, "131"}}),
      Entity("CIRCLE", "A2", {{62, "42"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "2"}},
             {{1000, "RTTcAl"}, {1070, "-16342"}, {1071, "-1025339392"}, {1000, "RAL CLASSIC$RAL 1006"},
              {1000, "OWN"}, {1070, "7"}, {1000, "RTLwPs"}, {1070, "158"}}),
      Entity("LINE", "A3", {{10, "3"}, {20, "3"}, {30, "0"}, {11, "4"}, {21, "4"}, {31, "0"}},
             {{1000, "RTLwPs"}, {1070, "132"}}),
  });
  return dxfrtest::FileOf(
      {Header(AVersion), dxfrtest::Section("TABLES", AppIds({"ACAD"})), dxfrtest::Section("ENTITIES", entities)});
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

TObjectPtr<TkvCADdxfImage> Load(const std::string& ABytes)
{
  TObjectPtr<TkvCADdxfImage> picture;
  EXPECT_NO_THROW(picture = dxfrtest::LoadDXF(ABytes));
  return picture;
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
    TObjectPtr<TkvCADdxfImage> picture = drt::Load(drt::Drawing(c.Version));
    ASSERT_TRUE(picture);
    TkvDXFConverter* document = picture->GetConverter();
    const TkvDXFEntity* point = document->FindObjByHandle(0xA1);
    const TkvDXFEntity* circle = document->FindObjByHandle(0xA2);
    const TkvDXFEntity* line = document->FindObjByHandle(0xA3);
    ASSERT_TRUE(point && circle && line);
    const TkvColorCAD pointColour = point->GetColorCAD(), circleColour = circle->GetColorCAD();
    EXPECT_EQ(pointColour.Active, c.Colours ? acRGBColor : acIndexColor);
    EXPECT_EQ(pointColour.Color, c.Colours ? 0x930AF5u : 230u);
    EXPECT_EQ(pointColour.Index, c.Colours ? 230 : 0);
    EXPECT_EQ(pointColour.AlbumString, u"");  // "$$NoName$$": no book
    EXPECT_EQ(circleColour.Active, c.Colours ? acRGBColor : acIndexColor);
    EXPECT_EQ(circleColour.Color, c.Colours ? 0x0090E2u : 42u);
    EXPECT_EQ(circleColour.Index, c.Colours ? 42 : 0);
    EXPECT_EQ(circleColour.AlbumString, c.Colours ? u"RAL CLASSIC$RAL 1006" : u"");
    EXPECT_DOUBLE_EQ(point->GetLineWeight(), c.Weights ? 0.13 : -1.0);
    EXPECT_DOUBLE_EQ(circle->GetLineWeight(), c.Weights ? -2.0 : -1.0);
    EXPECT_DOUBLE_EQ(line->GetLineWeight(), c.Weights ? 0.15 : -1.0);
    // The data stays whole.
    EXPECT_EQ(drt::TextsOf(point), "ACAD RTTcAl $$NoName$$ RTLwPs");
    EXPECT_EQ(drt::TextsOf(circle), "ACAD RTTcAl RAL CLASSIC$RAL 1006 OWN RTLwPs");
    EXPECT_EQ(drt::TextsOf(line), "ACAD RTLwPs");
  }
}

// Data of another form is no colour of this data: the entity keeps its own colour and the data stays as the file
// gives it.
TEST(DXFRoundTripData, DataOfAnotherFormStays)
{
  const std::vector<drt::TGroups> forms = {
      {{1000, "RTTcAl"}, {1071, "-1026120433"}},                        // without its 16-bit value
      {{1000, "RTTcAl"}, {1070, "-32765"}, {1071, "305419896"}},        // 0x12345678: no colour value
      {{1000, "RTTcAl"}, {1070, "-32765"}, {1071, "-1023409919"}},      // 0xC3000101: index 257
  };
  for (const drt::TGroups& xdata : forms) {
    SCOPED_TRACE(xdata[1].Value);
    const drt::TGroups line =
        drt::Entity("LINE", "A1", {{62, "3"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "1"}, {31, "0"}}, xdata);
    TObjectPtr<TkvCADdxfImage> picture = drt::Load(dxfrtest::FileOf(
        {drt::Header("AC1015"), dxfrtest::Section("TABLES", drt::AppIds({"ACAD"})),
         dxfrtest::Section("ENTITIES", line)}));
    ASSERT_TRUE(picture);
    const TkvDXFEntity* entity = picture->GetConverter()->FindObjByHandle(0xA1);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetColorCAD().Active, acIndexColor);
    EXPECT_EQ(entity->GetColorCAD().Color, 3u);
    EXPECT_EQ(drt::TextsOf(entity), "ACAD RTTcAl");
  }
}

// An MTEXT's background mask as an R2000 file keeps it (the authoring program's bytes). A newer file holds its own
// mask. The data stays either way.
TEST(DXFRoundTripData, MTextBackgroundMaskOfOlderReleases)
{
  const drt::TGroups data = {{1000, "MTEXTBEGIN"}, {1070, "73"}, {1070, "1"}, {1000, "MTEXTEND"},
                             {1000, "ACAD_MTEXT_BBRT"}, {1070, "91"}, {1071, "1"}, {1070, "46"}, {1040, "1.25"},
                             {1070, "64"}, {1071, "-1036618430"}, {1070, "65"}, {1000, ""}, {1070, "66"}, {1000, ""},
                             {1070, "442"}, {1071, "0"}, {1000, "ACAD_MTEXT_BERT"}};
  for (const char* version : {"AC1015", "AC1018"}) {
    SCOPED_TRACE(version);
    const bool applies = version == std::string("AC1015");
    const drt::TGroups mtext = drt::Entity(
        "MTEXT", "A1", {{100, "AcDbMText"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "1"}, {1, "mask"}}, data);
    TObjectPtr<TkvCADdxfImage> picture = drt::Load(dxfrtest::FileOf({drt::Header(version),
                                                                     dxfrtest::Section("TABLES", drt::AppIds({"ACAD"})),
                                                                     dxfrtest::Section("ENTITIES", mtext)}));
    ASSERT_TRUE(picture);
    const auto* text = EntityAs<TkvDXFMText>(picture->GetConverter()->FindObjByHandle(0xA1));
    ASSERT_NE(text, nullptr);
    const TkvMTextBackground& mask = text->GetBackground();
    EXPECT_EQ(mask.Flags, applies ? 1 : 0);
    if (applies) {
      EXPECT_DOUBLE_EQ(mask.Scale, 1.25);
      EXPECT_EQ(mask.Color.Active, acRGBColor);
      EXPECT_EQ(mask.Color.Color, 0x427536u);
      EXPECT_EQ(mask.Transparency, 0);
    }
    EXPECT_EQ(drt::TextsOf(text), "ACAD MTEXTBEGIN MTEXTEND ACAD_MTEXT_BBRT   ACAD_MTEXT_BERT");
  }
}

// A spline's form: an R2000 DWG holds no flags of a spline, and a later release keeps them as ACAD_SPLINE_DATA (100
// its kind, 0 made from fit points; 101 its frame shown; 102 its knots, 2 uniform). Of a spline of control points the
// flags are taken; a spline whose fit points give other flags, a frame shown (which the model does not hold) and a
// file of R2013 keep theirs. The data stays.
TEST(DXFRoundTripData, SplineFormOfOlderReleases)
{
  const drt::TGroups controls = {{100, "AcDbSpline"}, {70, "8"}, {71, "3"}, {72, "8"}, {73, "4"}, {74, "0"},
                                 {40, "0"}, {40, "0"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"},
                                 {40, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {10, "1"}, {20, "2"}, {30, "0"},
                                 {10, "2"}, {20, "0"}, {30, "0"}, {10, "3"}, {20, "2"}, {30, "0"}};
  const drt::TGroups fit = {{100, "AcDbSpline"}, {70, "1064"}, {71, "3"}, {72, "0"}, {73, "0"}, {74, "3"},
                            {11, "0"}, {21, "0"}, {31, "0"}, {11, "1"}, {21, "2"}, {31, "0"}, {11, "2"}, {21, "0"},
                            {31, "0"}};
  const auto form = [](const char* AFrame) {
    return drt::TGroups{{1070, "100"}, {1070, "0"}, {1070, "101"}, {1070, AFrame}, {1070, "102"}, {1070, "2"}};
  };
  struct Case {
    const char* Name;
    const char* Version;
    drt::TGroups Own;
    const char* Frame;
    int32_t Flags;
  };
  const Case cases[] = {
      {"control points", "AC1015", controls, "0", 1160},
      {"fit points with chord knots", "AC1015", fit, "0", 1064},
      {"a frame shown", "AC1015", controls, "1", 8},
      {"R2013", "AC1027", controls, "0", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const drt::TGroups spline = drt::Entity("SPLINE", "A1", c.Own, form(c.Frame), "ACAD_SPLINE_DATA");
    TObjectPtr<TkvCADdxfImage> picture = drt::Load(
        dxfrtest::FileOf({drt::Header(c.Version),
                          dxfrtest::Section("TABLES", drt::AppIds({"ACAD", "ACAD_SPLINE_DATA"})),
                          dxfrtest::Section("ENTITIES", spline)}));
    ASSERT_TRUE(picture);
    const auto* read = EntityAs<TkvDXFSpline>(picture->GetConverter()->FindObjByHandle(0xA1));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetFlags(), c.Flags);
    EXPECT_EQ(drt::TextsOf(read), "ACAD_SPLINE_DATA");
  }
}

// A block's insertion units as a file before R2007 keeps them in its record's ACAD data "DesignCenter Data"; a file
// of R2007 gives its own (70), which stands.
TEST(DXFRoundTripData, BlockUnitsOfOlderReleases)
{
  for (const char* version : {"AC1015", "AC1021"}) {
    SCOPED_TRACE(version);
    const bool applies = version == std::string("AC1015");
    const drt::TGroups records = dxfrtest::Table(
        "BLOCK_RECORD", {{0, "BLOCK_RECORD"}, {5, "1F"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbBlockTableRecord"},
                         {2, "*Model_Space"}, {0, "BLOCK_RECORD"}, {5, "6F2"}, {100, "AcDbSymbolTableRecord"},
                         {100, "AcDbBlockTableRecord"}, {2, "MyBlock"}, {70, applies ? "0" : "6"}, {1001, "ACAD"},
                         {1000, "DesignCenter Data"}, {1002, "{"}, {1070, "1"}, {1070, "4"}, {1002, "}"}});
    const drt::TGroups blocks = {{0, "BLOCK"}, {5, "6F3"}, {330, "6F2"}, {100, "AcDbEntity"}, {8, "0"},
                                 {100, "AcDbBlockBegin"}, {2, "MyBlock"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"},
                                 {3, "MyBlock"}, {0, "ENDBLK"}, {5, "6F4"}, {330, "6F2"}, {100, "AcDbEntity"}, {8, "0"},
                                 {100, "AcDbBlockEnd"}};
    TObjectPtr<TkvCADdxfImage> picture = drt::Load(dxfrtest::FileOf(
        {drt::Header(version), dxfrtest::Section("TABLES", dxfrtest::Concat({drt::AppIds({"ACAD"}), records})),
         dxfrtest::Section("BLOCKS", blocks)}));
    ASSERT_TRUE(picture);
    const auto* block = EntityAs<TkvDXFBlock>(picture->GetConverter()->GetSection(csBlocks)->FindEntByName(u"MyBlock"));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetInsertUnits(), applies ? 4 : 6);
    EXPECT_EQ(drt::TextsOf(block->GetBlockRecord()), "ACAD DesignCenter Data { }");
  }
}

namespace dxf_round_trip_test {

// A table entry with an extension dictionary (its handle AHandle + 0x100) whose record ACAD_XREC_ROUNDTRIP (AHandle +
// 0x200) holds AItems; the dictionary and the record go into AObjects.
TGroups EntryWithRecord(const std::string& AKind, int AHandle, const std::string& AName, const TGroups& AOwn,
                        const TGroups& AItems, TGroups& AObjects)
{
  const auto hex = [](int AValue) {
    std::ostringstream out;
    out << std::hex << std::uppercase << AValue;
    return out.str();
  };
  const std::string handle = hex(AHandle), dictionary = hex(AHandle + 0x100), record = hex(AHandle + 0x200);
  TGroups entry{{0, AKind}, {5, handle}, {102, "{ACAD_XDICTIONARY"}, {360, dictionary}, {102, "}"},
                {100, "AcDbSymbolTableRecord"}, {2, AName}, {70, "0"}};
  entry.insert(entry.end(), AOwn.begin(), AOwn.end());
  const TGroups objects = {{0, "DICTIONARY"}, {5, dictionary}, {330, handle}, {100, "AcDbDictionary"}, {280, "1"},
                           {281, "1"}, {3, "ACAD_XREC_ROUNDTRIP"}, {360, record}, {0, "XRECORD"}, {5, record},
                           {330, dictionary}, {100, "AcDbXrecord"}, {280, "1"}};
  AObjects.insert(AObjects.end(), objects.begin(), objects.end());
  AObjects.insert(AObjects.end(), AItems.begin(), AItems.end());
  return entry;
}

TGroups Names(const std::string& AStored, const std::string& AGiven)
{
  return {{102, "EXTNAMES"}, {1, AStored}, {2, AGiven}};
}

}  // namespace dxf_round_trip_test

// The records of table entries of an R14 file (the authoring program's forms): a layer's line weight and plot flag,
// and the names R14 cannot hold, upper-cased or with characters changed (its layer "0 @ 1" is "0___1"). Every name
// given by name follows: the header's current layer and text style, an entity's application and layer of extended
// data; the layer an entity names by its entry is the entry renamed. A name another entry holds already stays. An
// R2000 file holds its own line weights and plot flags.
TEST(DXFRoundTripData, TableEntriesOfOlderReleases)
{
  for (const char* version : {"AC1014", "AC1015"}) {
    SCOPED_TRACE(version);
    const bool r14 = version == std::string("AC1014");
    drt::TGroups objects = {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"}};
    const drt::TGroups layer = {{100, "AcDbLayerTableRecord"}, {62, "7"}, {6, "CONTINUOUS"}};
    const drt::TGroups layers = dxfrtest::Table(
        "LAYER", dxfrtest::Concat({
                     {{0, "LAYER"}, {5, "10"}, {2, "0"}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"}},
                     drt::EntryWithRecord("LAYER", 0x30, "LAYER_LW_035", layer,
                                          dxfrtest::Concat({drt::Names("LAYER_LW_035", "Layer_lw_035"),
                                                            {{102, "LINEWEIGHT"}, {280, "9"}}}),
                                          objects),
                     drt::EntryWithRecord("LAYER", 0x31, "LAYER_NOPLOT", layer,
                                          dxfrtest::Concat({drt::Names("LAYER_NOPLOT", "Layer_NoPlot"),
                                                            {{102, "PLOTBIT"}, {280, "0"}}}),
                                          objects),
                     drt::EntryWithRecord("LAYER", 0x32, "0___1", layer, drt::Names("0___1", "0 @ 1"), objects),
                     {{0, "LAYER"}, {5, "33"}, {2, "A"}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"}},
                     drt::EntryWithRecord("LAYER", 0x34, "B", layer, drt::Names("B", "a"), objects),
                 }));
    const drt::TGroups styles = dxfrtest::Table(
        "STYLE", dxfrtest::Concat({drt::EntryWithRecord("STYLE", 0x40, "MYTEXTSTYLE",
                                                        {{100, "AcDbTextStyleTableRecord"}, {40, "0"}, {41, "1"},
                                                         {50, "0"}, {71, "0"}, {42, "2.5"}, {3, "txt"}},
                                                        drt::Names("MYTEXTSTYLE", "MyTextStyle"), objects)}));
    const drt::TGroups appids = dxfrtest::Table(
        "APPID", dxfrtest::Concat({{{0, "APPID"}, {5, "12"}, {2, "ACAD"}, {70, "0"}},
                                   drt::EntryWithRecord("APPID", 0x50, "ACAECLAYERSTANDARD",
                                                        {{100, "AcDbRegAppTableRecord"}},
                                                        drt::Names("ACAECLAYERSTANDARD", "AcAecLayerStandard"),
                                                        objects)}));
    const drt::TGroups line = drt::Entity(
        "LINE", "A1", {{10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "1"}, {31, "0"}},
        {{1000, "standard"}, {1003, "LAYER_LW_035"}}, "ACAECLAYERSTANDARD");
    drt::TGroups entities = line;
    entities[3].Value = "0___1";
    const drt::TGroups header = {{9, "$ACADVER"}, {1, version},    {9, "$HANDSEED"}, {5, "FFFF"},
                                 {9, "$CLAYER"},  {8, "0___1"},    {9, "$TEXTSTYLE"}, {7, "MYTEXTSTYLE"}};
    TObjectPtr<TkvCADdxfImage> picture = drt::Load(dxfrtest::FileOf(
        {dxfrtest::Section("HEADER", header),
         dxfrtest::Section("TABLES", dxfrtest::Concat({appids, layers, styles})),
         dxfrtest::Section("ENTITIES", entities), dxfrtest::Section("OBJECTS", objects)}));
    ASSERT_TRUE(picture);
    TkvDXFConverter* document = picture->GetConverter();
    const auto name = [&](uint64_t AHandle) {
      const TkvDXFEntity* entry = document->FindObjByHandle(AHandle);
      return entry ? UnicodeToUtf8(entry->GetName()) : std::string("(none)");
    };
    EXPECT_EQ(name(0x30), "Layer_lw_035");
    EXPECT_EQ(name(0x31), "Layer_NoPlot");
    EXPECT_EQ(name(0x32), "0 @ 1");
    EXPECT_EQ(name(0x34), "B");
    EXPECT_EQ(name(0x40), "MyTextStyle");
    EXPECT_EQ(name(0x50), "AcAecLayerStandard");
    const auto* weighted = EntityAs<TkvDXFLayer>(document->FindObjByHandle(0x30));
    const auto* hidden = EntityAs<TkvDXFLayer>(document->FindObjByHandle(0x31));
    ASSERT_TRUE(weighted && hidden);
    EXPECT_DOUBLE_EQ(weighted->GetLineWeight(), r14 ? 0.35 : -3.0);  // R2000: its own, the default
    EXPECT_EQ(hidden->GetIsPlotting(), !r14);
    // The records stay, applied or not (an R2000 file's line weight is not applied).
    for (uint64_t record : {0x230, 0x231, 0x232, 0x234, 0x240, 0x250})
      EXPECT_NE(document->FindObjByHandle(record), nullptr) << std::hex << record;
    EXPECT_EQ(document->LayerByName(u"0 @ 1"), document->FindObjByHandle(0x32));
    const TkvDXFEntity* entity = document->FindObjByHandle(0xA1);
    ASSERT_NE(entity, nullptr);
    ASSERT_NE(entity->GetLayer(), nullptr);
    EXPECT_EQ(entity->GetLayer()->GetName(), u"0 @ 1");
    EXPECT_EQ(drt::TextsOf(entity), "AcAecLayerStandard standard Layer_lw_035");
    EXPECT_EQ(document->HeadVarStructRef().CLayer, u"0 @ 1");
    EXPECT_EQ(document->HeadVarStructRef().TextStyle, u"MyTextStyle");
  }
}

// A layout's shade plot settings (R2004) as an older file keeps them in its round-trip record: its page settings take
// them; an R2004 file holds its own. The record stays either way.
TEST(DXFRoundTripData, LayoutShadePlotOfOlderReleases)
{
  for (const char* version : {"AC1015", "AC1018"}) {
    SCOPED_TRACE(version);
    const bool applies = version == std::string("AC1015");
    const drt::TGroups records = dxfrtest::Table(
        "BLOCK_RECORD", {{0, "BLOCK_RECORD"}, {5, "1F"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbBlockTableRecord"},
                         {2, "*Model_Space"}, {0, "BLOCK_RECORD"}, {5, "1E"}, {100, "AcDbSymbolTableRecord"},
                         {100, "AcDbBlockTableRecord"}, {2, "*Paper_Space"}});
    const drt::TGroups objects = {
        {0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {3, "ACAD_LAYOUT"}, {350, "D"},
        {0, "DICTIONARY"}, {5, "D"}, {330, "C"}, {100, "AcDbDictionary"}, {3, "Model"}, {350, "50"}, {3, "Sheet"},
        {350, "51"},
        {0, "LAYOUT"}, {5, "50"}, {330, "D"}, {100, "AcDbPlotSettings"}, {1, ""}, {70, "1712"}, {100, "AcDbLayout"},
        {1, "Model"}, {70, "1"}, {71, "0"}, {330, "1F"},
        {0, "LAYOUT"}, {5, "51"}, {102, "{ACAD_XDICTIONARY"}, {360, "151"}, {102, "}"}, {330, "D"},
        {100, "AcDbPlotSettings"}, {1, ""}, {70, "688"}, {100, "AcDbLayout"}, {1, "Sheet"}, {70, "0"}, {71, "1"},
        {330, "1E"},
        {0, "DICTIONARY"}, {5, "151"}, {330, "51"}, {100, "AcDbDictionary"}, {280, "1"}, {281, "1"},
        {3, "ACAD_XREC_ROUNDTRIP"}, {360, "251"},
        {0, "XRECORD"}, {5, "251"}, {330, "151"}, {100, "AcDbXrecord"}, {280, "1"}, {102, "SHADEPLOT"}, {70, "2"},
        {102, "SHADEPLOTRESLEVEL"}, {70, "5"}, {102, "SHADEPLOTCUSTOMDPI"}, {70, "600"}};
    TObjectPtr<TkvCADdxfImage> picture = drt::Load(dxfrtest::FileOf(
        {drt::Header(version), dxfrtest::Section("TABLES", dxfrtest::Concat({drt::AppIds({"ACAD"}), records})),
         dxfrtest::Section("OBJECTS", objects)}));
    ASSERT_TRUE(picture);
    TkvDXFConverter* document = picture->GetConverter();
    const TkvDXFLayout* sheet = document->LayoutByName(u"Sheet");
    ASSERT_TRUE(sheet && sheet->GetPlotSettings());
    const TkvDXFPlotSettings& settings = *sheet->GetPlotSettings();
    EXPECT_EQ(settings.GetShadePlotMode() == 2, applies);
    EXPECT_EQ(settings.GetShadePlotResolutionLevel() == 5, applies);
    EXPECT_EQ(settings.GetShadePlotCustomDPI() == 600, applies);
    // The record stays (the writers of older releases write it again).
    EXPECT_NE(document->FindObjByHandle(0x251), nullptr);
  }
}

// What an R14 file's round-trip data gives comes back from every older output written of it: the writers of R14 and
// R2000 write none of their own, so the data stays with its objects as the file gives it and is written again (an
// R14 file's layer "TAVOLO 3", which R14 holds as "TAVOLO_3", its line weight and an entity's true colour and line
// weight; a block's units, which R2000 does not hold either, and its description). The writers name no loss of what
// the data gives back, and name a value the drawing holds other than the data's.
TEST(DXFRoundTripData, OlderOutputsGiveTheRoundTripValuesBack)
{
  drt::TGroups objects = {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"}};
  const drt::TGroups layer = {{100, "AcDbLayerTableRecord"}, {62, "7"}, {6, "CONTINUOUS"}};
  const drt::TGroups layers = dxfrtest::Table(
      "LAYER", dxfrtest::Concat({
                   {{0, "LAYER"}, {5, "10"}, {2, "0"}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"}},
                   drt::EntryWithRecord("LAYER", 0x35, "TAVOLO_3", layer,
                                        dxfrtest::Concat({drt::Names("TAVOLO_3", "TAVOLO 3"),
                                                          {{102, "LINEWEIGHT"}, {280, "9"}}}),
                                        objects),
               }));
  const drt::TGroups records = dxfrtest::Table(
      "BLOCK_RECORD", {{0, "BLOCK_RECORD"}, {5, "1F"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbBlockTableRecord"},
                       {2, "*Model_Space"}, {0, "BLOCK_RECORD"}, {5, "6F2"}, {100, "AcDbSymbolTableRecord"},
                       {100, "AcDbBlockTableRecord"}, {2, "MyBlock"}, {1001, "ACAD"}, {1000, "DesignCenter Data"},
                       {1002, "{"}, {1070, "1"}, {1070, "4"}, {1002, "}"}, {1001, "CONTENTBLOCKDESCRIPTION"},
                       {1071, "0"}, {1000, "a chair"}});
  const drt::TGroups blocks = {{0, "BLOCK"}, {5, "6F3"}, {330, "6F2"}, {100, "AcDbEntity"}, {8, "0"},
                               {100, "AcDbBlockBegin"}, {2, "MyBlock"}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"},
                               {3, "MyBlock"}, {0, "ENDBLK"}, {5, "6F4"}, {330, "6F2"}, {100, "AcDbEntity"}, {8, "0"},
                               {100, "AcDbBlockEnd"}};
  drt::TGroups point = drt::Entity("POINT", "A1", {{62, "230"}, {10, "0"}, {20, "0"}, {30, "0"}},
                                   {{1000, "RTTcAl"}, {1070, "-32538"}, {1071, "-1024128365"},
                                    {1000, "$$NoName$$"}, {1000, "RTLwPs"}, {1070, "131"}});
  point[3].Value = "TAVOLO_3";
  const drt::TGroups header = {{9, "$ACADVER"}, {1, "AC1014"}, {9, "$HANDSEED"}, {5, "FFFF"},
                               {9, "$CLAYER"},  {8, "TAVOLO_3"}};
  TObjectPtr<TkvCADdxfImage> read = drt::Load(dxfrtest::FileOf(
      {dxfrtest::Section("HEADER", header),
       dxfrtest::Section("TABLES",
                         dxfrtest::Concat({drt::AppIds({"ACAD", "CONTENTBLOCKDESCRIPTION"}), layers, records})),
       dxfrtest::Section("BLOCKS", blocks), dxfrtest::Section("ENTITIES", point),
       dxfrtest::Section("OBJECTS", objects)}));
  ASSERT_TRUE(read);
  const auto check = [](TkvCADImage& APicture) {
    TkvDXFConverter* document = APicture.GetConverter();
    EXPECT_EQ(document->HeadVarStructRef().CLayer, u"TAVOLO 3");
    const TkvDXFLayer* tavolo = document->LayerByName(u"TAVOLO 3");
    ASSERT_NE(tavolo, nullptr);
    EXPECT_DOUBLE_EQ(tavolo->GetLineWeight(), 0.35);
    const TkvDXFEntity* entity = document->FindObjByHandle(0xA1);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetLayer(), tavolo);
    EXPECT_EQ(entity->GetColorCAD().Active, acRGBColor);
    EXPECT_EQ(entity->GetColorCAD().Color, 0x930AF5u);
    EXPECT_DOUBLE_EQ(entity->GetLineWeight(), 0.13);
    const auto* block = EntityAs<TkvDXFBlock>(document->GetSection(csBlocks)->FindEntByName(u"MyBlock"));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetInsertUnits(), 4);
    EXPECT_EQ(block->GetDescription(), u"a chair");
  };
  check(*read);
  // What the data gives back is no loss: no writer names it (the R14 name aside).
  const auto noLoss = [](const std::vector<std::string>& AWarnings) {
    for (const std::string& warning : AWarnings)
      for (const char* loss : {"true colour", "colour-book", "line weight", "insertion units", "description"})
        EXPECT_EQ(warning.find(loss), std::string::npos) << warning;
  };
  for (const TkvDWGVersion version : {acR14, acR2000}) {
    SCOPED_TRACE(version == acR14 ? "R14 DXF" : "R2000 DXF");
    std::vector<std::string> warnings;
    TObjectPtr<TkvCADdxfImage> back = drt::Load(dxftest::Write(*read, version, &warnings));
    ASSERT_TRUE(back);
    check(*back);
    noLoss(warnings);
  }
  {
    SCOPED_TRACE("DWG");
    std::vector<std::string> warnings;
    check(*dxftest::ThroughDWG(*read, &warnings));
    noLoss(warnings);
  }
  // A value the drawing holds other than the data's is a loss, named.
  TkvDXFEntity* changed = read->GetConverter()->FindObjByHandle(0xA1);
  ASSERT_NE(changed, nullptr);
  changed->SetColorCAD(ColorCADOf(acRGBColor, 0x102030));
  changed->SetLineWeight(0.5);
  auto* block = EntityAs<TkvDXFBlock>(read->GetConverter()->GetSection(csBlocks)->FindEntByName(u"MyBlock"));
  ASSERT_NE(block, nullptr);
  block->SetInsertUnits(6);
  block->SetDescription(u"a table");
  std::vector<std::string> warnings;
  dxftest::Write(*read, acR14, &warnings);
  std::string all;
  for (const std::string& warning : warnings) all += warning + "\n";
  EXPECT_NE(all.find("the true colour of 1 record was written as its index colour"), std::string::npos) << all;
  EXPECT_NE(all.find("the line weight of 1 record was left out"), std::string::npos) << all;
  EXPECT_NE(all.find("the insertion units of 1 block were left out"), std::string::npos) << all;
  EXPECT_NE(all.find("the description of 1 block was left out"), std::string::npos) << all;
}

// A dynamic block's representation of an R2000 file: an anonymous block whose record's data AcDbDynamicBlockTrueName
// names the block it stands for. It keeps its name, its insert names it so, and the data stays with it.
TEST(DXFRoundTripData, ADynamicBlocksAnonymousBlockKeepsItsName)
{
  const drt::TGroups records = dxfrtest::Table(
      "BLOCK_RECORD", {{0, "BLOCK_RECORD"}, {5, "1F"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbBlockTableRecord"},
                       {2, "*Model_Space"}, {0, "BLOCK_RECORD"}, {5, "6F2"}, {100, "AcDbSymbolTableRecord"},
                       {100, "AcDbBlockTableRecord"}, {2, "*U0"}, {1001, "AcDbDynamicBlockTrueName"},
                       {1000, "Toilet"}});
  const drt::TGroups blocks = {{0, "BLOCK"}, {5, "6F3"}, {330, "6F2"}, {100, "AcDbEntity"}, {8, "0"},
                               {100, "AcDbBlockBegin"}, {2, "*U0"}, {70, "1"}, {10, "0"}, {20, "0"}, {30, "0"},
                               {3, "*U0"}, {0, "ENDBLK"}, {5, "6F4"}, {330, "6F2"}, {100, "AcDbEntity"}, {8, "0"},
                               {100, "AcDbBlockEnd"}};
  const drt::TGroups insert = {{0, "INSERT"}, {5, "A1"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockReference"},
                               {2, "*U0"}, {10, "0"}, {20, "0"}, {30, "0"}};
  TObjectPtr<TkvCADdxfImage> picture = drt::Load(dxfrtest::FileOf(
      {drt::Header("AC1015"),
       dxfrtest::Section("TABLES", dxfrtest::Concat({drt::AppIds({"ACAD", "AcDbDynamicBlockTrueName"}), records})),
       dxfrtest::Section("BLOCKS", blocks), dxfrtest::Section("ENTITIES", insert)}));
  ASSERT_TRUE(picture);
  TkvDXFConverter* document = picture->GetConverter();
  EXPECT_EQ(document->GetSection(csBlocks)->FindEntByName(u"Toilet"), nullptr);
  const auto* block = EntityAs<TkvDXFBlock>(document->GetSection(csBlocks)->FindEntByName(u"*U0"));
  ASSERT_NE(block, nullptr);
  EXPECT_NE(block->GetFlags() & 1, 0);
  EXPECT_EQ(drt::TextsOf(block->GetBlockRecord()), "AcDbDynamicBlockTrueName Toilet");
  const auto* reference = EntityAs<TkvDXFInsert>(document->FindObjByHandle(0xA1));
  ASSERT_TRUE(reference && reference->GetBlock());
  EXPECT_EQ(reference->GetBlock(), block);
}

// The header variables of R2000 an R14 file keeps in the records of ACDBHEADERROUNDTRIPXREC (INSUNITS, the flags word
// LWETCUNION, DIMSTYLEDATA, a text, a point), and those of R2004 a file before R2004 keeps as variables of its
// variable dictionary: the header takes them, where the file's version holds them not, and the records and variables
// stay, so that an output of the older release keeps them (without a warning of their loss) and gives them back.
TEST(DXFRoundTripData, HeaderVariablesOfOlderReleases)
{
  const drt::TGroups objects = {
      {0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"},
      {3, "ACDBHEADERROUNDTRIPXREC"}, {350, "20"}, {3, "AcDbVariableDictionary"}, {350, "30"},
      {0, "DICTIONARY"}, {5, "20"}, {330, "C"}, {100, "AcDbDictionary"}, {281, "1"}, {3, "INSUNITS"}, {350, "21"},
      {3, "LWETCUNION"}, {350, "22"}, {3, "HYPERLINKBASE"}, {350, "23"}, {3, "UCSORGTOP"}, {350, "24"},
      {3, "DIMSTYLEDATA"}, {350, "25"}, {3, "CEPSNTYPE"}, {350, "26"},
      {0, "XRECORD"}, {5, "21"}, {330, "20"}, {100, "AcDbXrecord"}, {280, "1"}, {90, "1"},
      // 0x2B3D: line weight by layer (29), end caps 1, joins 2, no line-weight display, in-place editing, extended
      // names, named plot styles, no OLE start-up.
      {0, "XRECORD"}, {5, "22"}, {330, "20"}, {100, "AcDbXrecord"}, {280, "1"}, {90, "11069"},
      {0, "XRECORD"}, {5, "23"}, {330, "20"}, {100, "AcDbXrecord"}, {280, "1"}, {1, "http://base/"},
      {0, "XRECORD"}, {5, "24"}, {330, "20"}, {100, "AcDbXrecord"}, {280, "1"}, {10, "1"}, {20, "2"}, {30, "3"},
      {0, "XRECORD"}, {5, "25"}, {330, "20"}, {100, "AcDbXrecord"}, {280, "1"}, {1000, "DSTYLE"}, {1002, "{"},
      {1070, "371"}, {70, "15"}, {1002, "}"},
      {0, "XRECORD"}, {5, "26"}, {330, "20"}, {100, "AcDbXrecord"}, {280, "1"}, {90, "2"},
      {0, "DICTIONARY"}, {5, "30"}, {330, "C"}, {100, "AcDbDictionary"}, {281, "1"}, {3, "DIMASSOC"}, {350, "31"},
      {3, "XCLIPFRAME"}, {350, "32"},
      {0, "DICTIONARYVAR"}, {5, "31"}, {330, "30"}, {100, "DictionaryVariables"}, {280, "0"}, {1, "1"},
      {0, "DICTIONARYVAR"}, {5, "32"}, {330, "30"}, {100, "DictionaryVariables"}, {280, "0"}, {1, "2"}};
  const auto number = [](const TkvDXFConverter& ADocument, const char16_t* AName) {
    return ADocument.HeaderVariables().Number(AName, -100);
  };
  // What the R14 file gives: the records' and the variables' values.
  const auto checkR14 = [&](const TkvDXFConverter& ADocument) {
    const TkvHeadVarStruct& header = ADocument.HeadVarStruct();
    EXPECT_EQ(header.InsUnits, 1);
    EXPECT_DOUBLE_EQ(header.CELWeight, LineWeightByLayer);
    EXPECT_DOUBLE_EQ(header.DimProps.LwD, 0.15);
    EXPECT_EQ(number(ADocument, u"$ENDCAPS"), 1);
    EXPECT_EQ(number(ADocument, u"$JOINSTYLE"), 2);
    EXPECT_EQ(number(ADocument, u"$LWDISPLAY"), 0);
    EXPECT_EQ(number(ADocument, u"$XEDIT"), 1);
    EXPECT_EQ(number(ADocument, u"$EXTNAMES"), 1);
    EXPECT_EQ(number(ADocument, u"$PSTYLEMODE"), 1);
    EXPECT_EQ(number(ADocument, u"$OLESTARTUP"), 0);
    EXPECT_EQ(number(ADocument, u"$CEPSNTYPE"), 2);
    EXPECT_EQ(ADocument.HeaderVariables().Text(u"$HYPERLINKBASE"), u"http://base/");
    const TFPoint top = ADocument.HeaderVariables().Point(u"$UCSORGTOP", {});
    EXPECT_EQ(top.X, 1);
    EXPECT_EQ(top.Y, 2);
    EXPECT_EQ(top.Z, 3);
    EXPECT_EQ(number(ADocument, u"$DIMASSOC"), 1);
    EXPECT_EQ(number(ADocument, u"$XCLIPFRAME"), 2);
  };
  for (const char* version : {"AC1014", "AC1015", "AC1018"}) {
    SCOPED_TRACE(version);
    TObjectPtr<TkvCADdxfImage> picture = drt::Load(dxfrtest::FileOf(
        {drt::Header(version), dxfrtest::Section("TABLES", drt::AppIds({"ACAD"})),
         dxfrtest::Section("OBJECTS", objects)}));
    ASSERT_TRUE(picture);
    const TkvDXFConverter& document = *picture->GetConverter();
    if (version == std::string("AC1014")) {
      checkR14(document);
      // The records stay.
      EXPECT_NE(EntityAs<TkvDXFXRecord>(picture->GetConverter()->FindObjByHandle(0x22)), nullptr);
      std::vector<std::string> warnings;
      dxftest::Write(*picture, acR14, &warnings);
      for (const std::string& warning : warnings)
        EXPECT_EQ(warning.find("header variable"), std::string::npos) << warning;
      SCOPED_TRACE("R14 output");
      checkR14(*dxftest::ThroughDXF(*picture, acR14)->GetConverter());
      continue;
    }
    // R2000 holds the header variables of R2000 of its own; R2004 those of the variable dictionary.
    EXPECT_EQ(document.HeadVarStruct().InsUnits, DefaultHeadVars.InsUnits);
    EXPECT_EQ(document.HeaderVariables().Find(u"$CEPSNTYPE"), nullptr);
    EXPECT_EQ(number(document, u"$DIMASSOC"), version == std::string("AC1015") ? 1 : -100);
    if (version != std::string("AC1015")) continue;
    std::vector<std::string> warnings;
    dxftest::Write(*picture, acR2000, &warnings);
    for (const std::string& warning : warnings)
      EXPECT_EQ(warning.find("header variable"), std::string::npos) << warning;
  }
}

// The whole numbers of the header records that name a kind (the plot style's, the UCS's orthographic view) are held
// to their fields when written, as the header's own are: a record giving one outside it is not written as read.
TEST(DXFRoundTripData, HeaderRecordValuesOutsideTheirFieldsAreNamed)
{
  const drt::TGroups objects = {
      {0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"},
      {3, "ACDBHEADERROUNDTRIPXREC"}, {350, "20"},
      {0, "DICTIONARY"}, {5, "20"}, {330, "C"}, {100, "AcDbDictionary"}, {281, "1"}, {3, "CEPSNTYPE"}, {350, "21"},
      {3, "UCSORTHOVIEW"}, {350, "22"}, {3, "PUCSORTHOVIEW"}, {350, "23"},
      {0, "XRECORD"}, {5, "21"}, {330, "20"}, {100, "AcDbXrecord"}, {280, "1"}, {380, "9"},
      {0, "XRECORD"}, {5, "22"}, {330, "20"}, {100, "AcDbXrecord"}, {280, "1"}, {70, "12"},
      {0, "XRECORD"}, {5, "23"}, {330, "20"}, {100, "AcDbXrecord"}, {280, "1"}, {70, "4"}};
  TObjectPtr<TkvCADdxfImage> picture = drt::Load(dxfrtest::FileOf(
      {drt::Header("AC1014"), dxfrtest::Section("TABLES", drt::AppIds({"ACAD"})), dxfrtest::Section("OBJECTS", objects)}));
  ASSERT_TRUE(picture);
  std::vector<std::string> warnings;
  TObjectPtr<TkvCADdxfImage> back = drt::Load(dxftest::Write(*picture, acR2000, &warnings));
  ASSERT_TRUE(back);
  std::string all;
  for (const std::string& warning : warnings) all += warning + "\n";
  EXPECT_NE(all.find("$CEPSNTYPE 9 (0 to 3) as 0"), std::string::npos) << all;
  EXPECT_NE(all.find("$UCSORTHOVIEW 12 (0 to 6) as 0"), std::string::npos) << all;
  EXPECT_EQ(all.find("$PUCSORTHOVIEW"), std::string::npos) << all;
  const TkvHeaderVariables& header = back->GetConverter()->HeaderVariables();
  EXPECT_EQ(header.Number(u"$CEPSNTYPE", -1), 0);
  EXPECT_EQ(header.Number(u"$UCSORTHOVIEW", -1), 0);
  EXPECT_EQ(header.Number(u"$PUCSORTHOVIEW", -1), 4);
}

// An R2004 file's header gives DIMASSOC and HIDETEXT: the R2000 DWG written of it keeps them as the variables of its
// variable dictionary, of the header's values (not the values the writer gives a drawing of none), and they come back.
TEST(DXFRoundTripData, HeaderVariablesOfTheVariableDictionaryThroughDWG)
{
  const drt::TGroups header = {{9, "$ACADVER"}, {1, "AC1018"}, {9, "$HANDSEED"}, {5, "FFFF"},
                               {9, "$DIMASSOC"}, {280, "1"},    {9, "$HIDETEXT"}, {280, "0"}};
  TObjectPtr<TkvCADdxfImage> picture = drt::Load(dxfrtest::FileOf({dxfrtest::Section("HEADER", header)}));
  ASSERT_TRUE(picture);
  TObjectPtr<TkvCADImage> back = dxftest::ThroughDWG(*picture);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetConverter()->HeaderVariables().Number(u"$DIMASSOC", -1), 1);
  EXPECT_EQ(back->GetConverter()->HeaderVariables().Number(u"$HIDETEXT", -1), 0);
}
