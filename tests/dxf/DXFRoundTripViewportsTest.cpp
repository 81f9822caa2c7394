// The settings of R2000 an R14 file keeps in the round-trip records ACAD_XREC_ROUNDTRIP of its viewports and VPORT
// entries, as the authoring program's R14 file holds them (a VIEWPORT's and the *ACTIVE entry's records of
// roundtrip_r14.dwg): the UCS of its own, the render mode and the grid's display flags. An R2000 file holds them in the
// records' own fields; the records stay either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvViewports.h"

namespace {

using dxfrtest::TGroups;

// The record's groups "UCS" and "VIEW" (what a VPORT entry's record holds) with the values given.
TGroups ViewGroups(const std::string& AIconAtOrigin, const std::string& APerViewport, const TGroups& AAxes,
                   const std::string& AElevation, const std::string& AOrthoType, const std::string& ARenderMode)
{
  TGroups out{{102, "UCS"}, {74, AIconAtOrigin}, {71, APerViewport}};
  out.insert(out.end(), AAxes.begin(), AAxes.end());
  out.insert(out.end(), {{146, AElevation}, {79, AOrthoType}, {102, "VIEW"}, {281, ARenderMode}});
  return out;
}

const TGroups PlainAxes = {{10, "0"}, {20, "0"}, {30, "0"}, {10, "1"}, {20, "0"}, {30, "0"},
                           {10, "0"}, {20, "1"}, {30, "0"}};
const TGroups TurnedAxes = {{10, "1"}, {20, "2"}, {30, "3"}, {10, "0"}, {20, "1"}, {30, "0"},
                            {10, "-1"}, {20, "0"}, {30, "0"}};

// A viewport's record: the view groups, then what the later release adds (as roundtrip_r14.dwg holds it).
TGroups ViewportRecord(const TGroups& AView, const std::string& AGridDisplay)
{
  TGroups out = AView;
  out.insert(out.end(), {{102, "NEWVIEWCONTROL"}, {280, "4"}, {102, "SHADEPLOT"}, {70, "0"}, {102, "VISUALSTYLE"},
                         {340, "0"}, {102, "GRIDDISPLAY"}, {70, AGridDisplay}, {102, "GRIDMAJOR"}, {70, "5"},
                         {102, "DEFAULTLIGHTING"}, {280, "1"}, {102, "DEFAULTLIGHTINGTYPE"}, {70, "1"},
                         {102, "BRIGHTNESS"}, {141, "0.0"}, {102, "CONTRAST"}, {142, "0.0"}});
  return out;
}

// An extension dictionary (AHandle) of AOwner holding the record ACAD_XREC_ROUNDTRIP (ARecordHandle) of AItems.
TGroups DictionaryWithRecord(const std::string& AHandle, const std::string& AOwner, const std::string& ARecordHandle,
                             const TGroups& AItems)
{
  TGroups out{{0, "DICTIONARY"}, {5, AHandle}, {330, AOwner}, {100, "AcDbDictionary"}, {280, "1"}, {281, "1"},
              {3, "ACAD_XREC_ROUNDTRIP"}, {360, ARecordHandle}, {0, "XRECORD"}, {5, ARecordHandle}, {330, AHandle},
              {100, "AcDbXrecord"}, {280, "1"}};
  out.insert(out.end(), AItems.begin(), AItems.end());
  return out;
}

// A drawing of AVersion: its *ACTIVE VPORT entry (94) and a paper-space VIEWPORT (267, status flags 0x20 where the
// version holds them: the UCS icon shown) with their records.
std::string Drawing(const std::string& AVersion, const TGroups& AVportRecord, const TGroups& AViewportRecord)
{
  const bool r2000 = AVersion >= std::string("AC1015");
  TGroups vport{{0, "VPORT"}, {5, "94"}, {102, "{ACAD_XDICTIONARY"}, {360, "194"}, {102, "}"},
                {100, "AcDbSymbolTableRecord"}, {100, "AcDbViewportTableRecord"}, {2, "*ACTIVE"}, {70, "0"},
                {12, "10"}, {22, "5"}, {40, "20"}, {41, "2"}, {74, "3"}};
  TGroups viewport{{0, "VIEWPORT"}, {5, "267"}, {102, "{ACAD_XDICTIONARY"}, {360, "367"}, {102, "}"},
                   {100, "AcDbEntity"}, {67, "1"}, {8, "0"}, {100, "AcDbViewport"}, {10, "5"}, {20, "4"}, {30, "0"},
                   {40, "20"}, {41, "8"}, {68, "1"}, {69, "1"}};
  if (r2000) {
    // An R2000 file's own fields: no UCS per viewport, the rest plain.
    vport.insert(vport.end(), {{281, "0"}, {65, "0"}, {110, "0"}, {120, "0"}, {130, "0"}, {111, "1"}, {121, "0"},
                               {131, "0"}, {112, "0"}, {122, "1"}, {132, "0"}, {79, "0"}, {146, "0"}});
    viewport.insert(viewport.end(), {{12, "5"}, {22, "4"}, {45, "8"}, {90, "32"}, {281, "0"}, {71, "0"}, {74, "0"},
                                     {110, "0"}, {120, "0"}, {130, "0"}, {111, "1"}, {121, "0"}, {131, "0"},
                                     {112, "0"}, {122, "1"}, {132, "0"}, {79, "0"}, {146, "0"}});
  }
  TGroups objects{{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"}};
  for (const TGroups& part : {DictionaryWithRecord("194", "94", "294", AVportRecord),
                              DictionaryWithRecord("367", "267", "467", AViewportRecord)})
    objects.insert(objects.end(), part.begin(), part.end());
  return dxfrtest::FileOf(
      {dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, AVersion}, {9, "$HANDSEED"}, {5, "FFFF"}}),
       dxfrtest::Section("TABLES", dxfrtest::Table("VPORT", vport)),
       dxfrtest::Section("ENTITIES", viewport), dxfrtest::Section("OBJECTS", objects)});
}

constexpr int32_t GridDisplayBits = 0x3C0000;

}  // namespace

// The records applied as the later release gives them: the authoring program's records of roundtrip_r14.dwg (the
// *ACTIVE entry's UCS per viewport, which R14 holds none of; the viewport's grid beyond the limits and adaptive,
// GRIDDISPLAY 3), and records of other values, each taken. An R2000 file's own fields stand. The values come back
// from the R14 and R2000 DXF written of the drawing, the records staying.
TEST(DXFRoundTripViewports, OlderFilesTakeTheirViewSettingsFromTheRecords)
{
  struct Case {
    const char* Name;
    const char* Version;
    TGroups View;
    const char* GridDisplay;
    bool Applies;
    // What the VPORT entry and the viewport come to hold.
    bool PerViewport, IconAtOrigin;
    TFPoint Origin, XAxis, YAxis;
    double Elevation;
    int OrthoType, RenderMode;
    int32_t GridBits;
  };
  const Case cases[] = {
      {"the authoring program's R14 records", "AC1014", ViewGroups("0", "1", PlainAxes, "0.0", "0", "0"), "3", true,
       true, false, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, 0, 0, 0xC0000},
      {"R14 records of other values", "AC1014", ViewGroups("1", "1", TurnedAxes, "5.5", "2", "3"), "5", true, true,
       true, {1, 2, 3}, {0, 1, 0}, {-1, 0, 0}, 5.5, 2, 3, 0x140000},
      {"an R2000 file's own fields", "AC1015", ViewGroups("1", "1", TurnedAxes, "5.5", "2", "3"), "5", false, false,
       false, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADImage> read;
    ASSERT_NO_THROW(read = dxfrtest::LoadDXF(Drawing(c.Version, c.View, ViewportRecord(c.View, c.GridDisplay))));
    ASSERT_TRUE(read);
    const auto check = [&](TkvCADImage& APicture) {
      TkvDXFConverter* document = APicture.GetConverter();
      const auto* entry = EntityAs<TkvDXFVport>(document->FindObjByHandle(0x94));
      const auto* viewport = EntityAs<TkvDXFViewport>(document->FindObjByHandle(0x267));
      ASSERT_TRUE(entry && viewport);
      EXPECT_EQ(entry->GetUCSVP(), c.PerViewport);
      EXPECT_EQ(entry->GetUCSOrigin(), c.Origin);
      EXPECT_EQ(entry->GetUCSXDir(), c.XAxis);
      EXPECT_EQ(entry->GetUCSYDir(), c.YAxis);
      EXPECT_DOUBLE_EQ(entry->GetValues().Elevation, c.Elevation);
      EXPECT_EQ(entry->GetValues().OrthoType, c.OrthoType);
      EXPECT_EQ(entry->GetValues().RenderMode, c.RenderMode);
      // The entry's own UCS icon (74: on, at the origin) is no value of the record's.
      EXPECT_EQ(entry->GetValues().UCSIcon, 3);
      const TkvViewportAids& aids = viewport->GetAids();
      EXPECT_EQ(aids.UCSPerViewport, c.PerViewport);
      EXPECT_EQ(aids.UCSIconAtOrigin, c.IconAtOrigin);
      EXPECT_EQ(aids.UCSOrigin, c.Origin);
      EXPECT_EQ(aids.UCSXAxis, c.XAxis);
      EXPECT_EQ(aids.UCSYAxis, c.YAxis);
      EXPECT_DOUBLE_EQ(aids.Elevation, c.Elevation);
      EXPECT_EQ(aids.OrthoType, c.OrthoType);
      EXPECT_EQ(aids.RenderMode, c.RenderMode);
      EXPECT_EQ(viewport->GetFlags() & GridDisplayBits, c.GridBits);
      // The records stay.
      EXPECT_NE(document->FindObjByHandle(0x294), nullptr);
      EXPECT_NE(document->FindObjByHandle(0x467), nullptr);
    };
    check(*read);
    if (c.Applies) {
      // An R14 DXF writes the records, which give the values back: no loss. Values they do not give are a loss.
      const auto lossesOfR14 = [&] {
        std::vector<std::string> warnings;
        dxftest::Write(*read, acR14, &warnings);
        return std::count_if(warnings.begin(), warnings.end(), [](const std::string& AWarning) {
          return AWarning.find("the render mode and UCS of") != std::string::npos;
        });
      };
      EXPECT_EQ(lossesOfR14(), 0);
      TkvDXFConverter* document = read->GetConverter();
      auto* entry = EntityAs<TkvDXFVport>(document->FindObjByHandle(0x94));
      auto* viewport = EntityAs<TkvDXFViewport>(document->FindObjByHandle(0x267));
      ASSERT_TRUE(entry && viewport);
      const TkvVportValues entryValues = entry->GetValues();
      const TkvViewportAids aids = viewport->GetAids();
      entry->Values().Elevation = viewport->Aids().Elevation = 9;
      EXPECT_EQ(lossesOfR14(), 1);
      entry->Values() = entryValues;
      viewport->Aids() = aids;
    }
    for (const TkvDWGVersion version : {acR14, acR2000}) {
      // (The fixture's R2000 record holds a UCS, which the authoring program's do not: an R14 file written of it
      // would take it.)
      if (!c.Applies && version == acR14) continue;
      SCOPED_TRACE(version == acR14 ? "through R14 DXF" : "through R2000 DXF");
      check(*dxftest::ThroughDXF(*read, version));
    }
  }
}
