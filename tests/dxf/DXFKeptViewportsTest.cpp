// What the VPORT table and the layouts' boxes keep on every route: the drawing's saved viewport configurations and
// its *ACTIVE view, the model layout's last active viewport, and the limits and extents of the layouts a reader
// makes for a file without layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvViewports.h"

namespace kept_viewports {

using dxfrtest::Concat;
using dxfrtest::FileOf;
using dxfrtest::Section;
using dxfrtest::Table;
using dxfrtest::TGroups;

// Two configurations: an *ACTIVE view far from the default (turned, clipped, seen from aside, snap and grid on, a
// UCS of its own) and a saved one.
const TGroups ActiveEntry = {
    {0, "VPORT"}, {5, "29"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbViewportTableRecord"}, {2, "*ACTIVE"},
    {70, "0"}, {10, "0.1"}, {20, "0.2"}, {11, "0.9"}, {21, "0.8"}, {12, "150"}, {22, "75"}, {13, "5"}, {23, "6"},
    {14, "2.5"}, {24, "0.5"}, {15, "10"}, {25, "20"}, {16, "1"}, {26, "-1"}, {36, "1"}, {17, "3"}, {27, "4"},
    {37, "5"}, {40, "210"}, {41, "1.6"}, {42, "35"}, {43, "1.5"}, {44, "-2.5"}, {50, "30"}, {51, "15"}, {71, "26"},
    {72, "250"}, {73, "0"}, {74, "3"}, {75, "1"}, {76, "1"}, {77, "1"}, {78, "2"}, {281, "5"}, {65, "1"},
    {110, "1"}, {120, "2"}, {130, "0"}, {111, "0"}, {121, "1"}, {131, "0"}, {112, "-1"}, {122, "0"}, {132, "0"},
    {79, "1"}, {146, "2.5"}};
const TGroups SavedEntry = {
    {0, "VPORT"}, {5, "2A"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbViewportTableRecord"}, {2, "SAVED"},
    {70, "0"}, {10, "0"}, {20, "0"}, {11, "0.5"}, {21, "1"}, {12, "10"}, {22, "20"}, {13, "0"}, {23, "0"},
    {14, "1"}, {24, "1"}, {15, "1"}, {25, "1"}, {16, "0"}, {26, "0"}, {36, "1"}, {17, "0"}, {27, "0"}, {37, "0"},
    {40, "50"}, {41, "2"}, {42, "50"}, {43, "0"}, {44, "0"}, {50, "0"}, {51, "0"}, {71, "0"}, {72, "100"},
    {73, "1"}, {74, "1"}, {75, "0"}, {76, "0"}, {77, "0"}, {78, "0"}};

// The model layout (22, of the block record 1F) naming the *ACTIVE VPORT (29).
const TGroups ModelLayoutObjects = {
    {0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {3, "ACAD_LAYOUT"}, {350, "D"},
    {0, "DICTIONARY"}, {5, "D"}, {330, "C"}, {100, "AcDbDictionary"}, {3, "Model"}, {350, "22"},
    {0, "LAYOUT"}, {5, "22"}, {330, "D"}, {100, "AcDbPlotSettings"}, {100, "AcDbLayout"}, {1, "Model"},
    {70, "1"}, {71, "0"}, {330, "1F"}, {331, "29"}};

// An R2000 drawing with the VPORT entries given; with AObjects, the model space's block (record 1F, layout 22) too.
std::string R2000Drawing(const TGroups& AVPorts, const TGroups& AObjects = {})
{
  TGroups records, blocks;
  if (!AObjects.empty()) {
    records = {{0, "BLOCK_RECORD"}, {5, "1F"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbBlockTableRecord"},
               {2, "*Model_Space"}, {340, "22"}};
    blocks = {{0, "BLOCK"}, {5, "20"}, {330, "1F"}, {8, "0"}, {2, "*Model_Space"}, {70, "0"}, {10, "0"},
              {20, "0"}, {30, "0"}, {3, "*Model_Space"}, {0, "ENDBLK"}, {5, "21"}, {330, "1F"}, {8, "0"}};
  }
  std::string dxf = FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFF"}}),
                            Section("TABLES", Concat({Table("VPORT", AVPorts), Table("BLOCK_RECORD", records)})),
                            Section("BLOCKS", blocks), Section("ENTITIES", {})});
  if (!AObjects.empty()) dxf.insert(dxf.rfind("  0\r\nEOF"), dxfrtest::TextDXF(Section("OBJECTS", AObjects)));
  return dxf;
}

std::vector<const TkvDXFVport*> Entries(TkvCADImage& APicture, const UnicodeString& AName)
{
  std::vector<const TkvDXFVport*> found;
  const TkvDXFGroup* vports = APicture.GetConverter()->GetSection(csVPorts);
  for (int i = 0; vports && i < vports->GetCount(); ++i)
    if (const auto* entry = EntityAs<TkvDXFVport>(vports->GetEntity(i)); entry && SameText(entry->GetName(), AName))
      found.push_back(entry);
  return found;
}

// The layout's name: group 1 of its AcDbLayout part (the plot settings before it have one of their own).
std::string LayoutName(const std::vector<dxftest::TGroup>& ALayout)
{
  bool layout = false;
  for (const dxftest::TGroup& g : ALayout) {
    if (g.Code == 100) layout = g.Value == "AcDbLayout";
    if (layout && g.Code == 1) return g.Value;
  }
  return {};
}

void ExpectPoint(const TFPoint& AValue, double AX, double AY, double AZ, const char* AWhat)
{
  EXPECT_NEAR(AValue.X, AX, 1e-9) << AWhat;
  EXPECT_NEAR(AValue.Y, AY, 1e-9) << AWhat;
  EXPECT_NEAR(AValue.Z, AZ, 1e-9) << AWhat;
}

// The two entries as the fixture gives them; AWithR2000 adds what came with R2000 (render mode, UCS).
void CheckBothEntries(TkvCADImage& APicture, bool AWithR2000)
{
  const auto active = Entries(APicture, u"*ACTIVE");
  const auto saved = Entries(APicture, u"SAVED");
  ASSERT_EQ(active.size(), 1u) << "the writer's own *ACTIVE is written only where the file gave none";
  ASSERT_EQ(saved.size(), 1u);
  const TkvDXFVport& a = *active[0];
  const TkvVportValues& v = a.GetValues();
  ExpectPoint(v.LowerLeft, 0.1, 0.2, 0, "lower left");
  ExpectPoint(v.UpperRight, 0.9, 0.8, 0, "upper right");
  ExpectPoint(a.GetViewCenterPoint(), 150, 75, 0, "centre");
  ExpectPoint(v.SnapBase, 5, 6, 0, "snap base");
  ExpectPoint(v.SnapSpacing, 2.5, 0.5, 0, "snap spacing");
  ExpectPoint(v.GridSpacing, 10, 20, 0, "grid spacing");
  ExpectPoint(a.GetViewDirection(), 1, -1, 1, "direction");
  ExpectPoint(a.GetViewTarget(), 3, 4, 5, "target");
  EXPECT_NEAR(a.GetViewHeight(), 210, 1e-9);
  EXPECT_NEAR(a.GetViewAspectRatio(), 1.6, 1e-9);
  EXPECT_NEAR(v.LensLength, 35, 1e-9);
  EXPECT_NEAR(v.FrontClip, 1.5, 1e-9);
  EXPECT_NEAR(v.BackClip, -2.5, 1e-9);
  EXPECT_NEAR(v.SnapRotation, 30, 1e-9);
  EXPECT_NEAR(a.GetViewTwistAngle(), 15, 1e-9);
  EXPECT_EQ(v.ViewMode, 26);
  EXPECT_EQ(a.GetCircleZoomPercent(), 250);
  EXPECT_EQ(v.FastZoom, 0);
  EXPECT_EQ(v.UCSIcon, 3);
  EXPECT_EQ(v.SnapOn, 1);
  EXPECT_EQ(v.GridOn, 1);
  EXPECT_EQ(v.SnapStyle, 1);
  EXPECT_EQ(v.SnapIsoPair, 2);
  if (AWithR2000) {
    EXPECT_EQ(v.RenderMode, 5);
    EXPECT_TRUE(a.GetUCSVP());
    ExpectPoint(a.GetUCSOrigin(), 1, 2, 0, "UCS origin");
    ExpectPoint(a.GetUCSXDir(), 0, 1, 0, "UCS X");
    ExpectPoint(a.GetUCSYDir(), -1, 0, 0, "UCS Y");
    EXPECT_EQ(v.OrthoType, 1);
    EXPECT_NEAR(v.Elevation, 2.5, 1e-9);
  }
  const TkvDXFVport& s = *saved[0];
  ExpectPoint(s.GetValues().UpperRight, 0.5, 1, 0, "saved upper right");
  ExpectPoint(s.GetViewCenterPoint(), 10, 20, 0, "saved centre");
  EXPECT_NEAR(s.GetViewHeight(), 50, 1e-9);
  EXPECT_NEAR(s.GetViewAspectRatio(), 2, 1e-9);
}

TEST(DXFKeptViewports, TheViewportTableIsKeptOnEveryRoute)
{
  const std::string dxf = R2000Drawing(Concat({ActiveEntry, SavedEntry}));
  dxftest::CheckEveryRoute({"two configurations", dxf, [](TkvCADImage& APicture) { CheckBothEntries(APicture, true); }});
  // R12 holds every value but the render mode and the UCS.
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(dxf).release());
  SCOPED_TRACE("written as R12 DXF and read");
  CheckBothEntries(*dxftest::ThroughDXF(*read, acR12), false);
}

TEST(DXFKeptViewports, TheWritersFrameTheDrawingOnlyWhereTheFileGivesNoActiveView)
{
  // No VPORT table, or only a saved configuration: the writers add one *ACTIVE that frames the drawing (a height).
  // An *ACTIVE without a view (no height) is framed too, under its own handle.
  const TGroups emptyActive = {{0, "VPORT"}, {5, "2B"}, {100, "AcDbSymbolTableRecord"},
                               {100, "AcDbViewportTableRecord"}, {2, "*ACTIVE"}, {70, "0"}};
  const struct {
    const char* Name;
    TGroups VPorts;
    const char* ActiveHandle;
  } cases[] = {{"no entries", {}, nullptr}, {"a saved one", SavedEntry, nullptr}, {"an empty *ACTIVE", emptyActive, "2B"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(R2000Drawing(c.VPorts)).release());
    TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*read);
    for (TkvCADImage* picture : {read.get(), dwg.get()})
      for (const TkvDWGVersion version : {acR12, acR2000, acR2013}) {
        SCOPED_TRACE(std::string(picture == dwg.get() ? "through DWG, " : "") + std::to_string(version));
        const auto records = dxftest::Records(dxftest::Groups(dxftest::Write(*picture, version)), "VPORT");
        int actives = 0;
        for (const auto& record : records) {
          if (dxftest::ValueOf(record, 2) != "*ACTIVE") continue;
          ++actives;
          EXPECT_GT(std::stod(dxftest::ValueOf(record, 40)), 0);
          if (c.ActiveHandle && version >= acR13) {
            EXPECT_EQ(dxftest::ValueOf(record, 5), c.ActiveHandle);
          }
        }
        EXPECT_EQ(actives, 1);
        EXPECT_EQ(records.size(), c.VPorts.empty() ? 1u : 2u - (c.ActiveHandle ? 1u : 0u));
      }
  }
}

TEST(DXFKeptViewports, AnActiveViewOfNoHeightIsMendedAndKeepsEverythingElse)
{
  // One writer's *ACTIVE gives a view height of 0 beside its own settings (1000 circle sides, UCS icon 3, no grid
  // spacing): the writers wrote their own *ACTIVE in its place, losing those. The view's height is mended (the one
  // that frames the drawing), with a warning, and the rest of the entry is kept, its centre and width too.
  const TGroups noHeight = {
      {0, "VPORT"}, {5, "2B"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbViewportTableRecord"}, {2, "*ACTIVE"},
      {70, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}, {12, "100"}, {22, "50"}, {13, "0"}, {23, "0"},
      {14, "0.5"}, {24, "0.5"}, {15, "0"}, {25, "0"}, {16, "0"}, {26, "0"}, {36, "1"}, {17, "0"}, {27, "0"},
      {37, "0"}, {40, "0"}, {41, "1.5"}, {42, "50"}, {43, "0"}, {44, "0"}, {50, "0"}, {51, "0"}, {71, "0"},
      {72, "1000"}, {73, "1"}, {74, "3"}, {75, "0"}, {76, "0"}, {77, "0"}, {78, "0"}};
  std::string dxf = R2000Drawing(noHeight);
  const std::string line = dxfrtest::TextDXF({{0, "LINE"}, {5, "80"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"},
                                              {11, "200"}, {21, "100"}, {31, "0"}});
  dxf.insert(dxf.find("  0\r\nENDSEC", dxf.find("ENTITIES")), line);
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(dxf).release());
  std::vector<std::string> dwgWarnings;
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*read, &dwgWarnings);
  const auto mended = [](const std::vector<std::string>& AWarnings) {
    return std::count_if(AWarnings.begin(), AWarnings.end(), [](const std::string& AWarning) {
      return AWarning.starts_with("the *ACTIVE viewport 2B gave a view of no height (0): it was written with the "
                                  "height that frames the drawing (");
    });
  };
  EXPECT_EQ(mended(dwgWarnings), 1);
  for (TkvCADImage* picture : {read.get(), dwg.get()})
    for (const TkvDWGVersion version : {acR12, acR2000, acR2013}) {
      SCOPED_TRACE(std::string(picture == dwg.get() ? "through DWG, " : "") + std::to_string(version));
      std::vector<std::string> warnings;
      const auto records = dxftest::Records(dxftest::Groups(dxftest::Write(*picture, version, &warnings)), "VPORT");
      // The DWG holds the mended height: only the first write mends it.
      EXPECT_EQ(mended(warnings), picture == dwg.get() ? 0 : 1);
      ASSERT_EQ(records.size(), 1u);
      const auto& record = records[0];
      EXPECT_GT(std::stod(dxftest::ValueOf(record, 40)), 0);
      std::vector<std::string> kept;
      for (const int code : {12, 22, 41, 72, 74, 15, 25, 14, 42}) kept.push_back(dxftest::ValueOf(record, code));
      EXPECT_EQ(kept, (std::vector<std::string>{"100", "50", "1.5", "1000", "3", "0", "0", "0.5", "50"}));
      if (version >= acR13) {
        EXPECT_EQ(dxftest::ValueOf(record, 5), "2B");
      }
    }
}

// The *ACTIVE the writers frame a drawing with has its centre in the display's plane: a drawing of some height
// gives it none, so that the centre a DWG keeps (two coordinates) is the one the DXF gives.
TEST(DXFKeptViewports, AFramedViewsCentreHoldsNoHeight)
{
  std::string dxf = R2000Drawing({});
  const std::string line = dxfrtest::TextDXF({{0, "LINE"}, {5, "80"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"},
                                              {11, "10"}, {21, "4"}, {31, "3"}});
  dxf.insert(dxf.find("  0\r\nENDSEC", dxf.find("ENTITIES")), line);
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(dxf).release());
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*read);
  std::vector<std::string> centres;
  for (TkvCADImage* picture : {read.get(), dwg.get()})
    for (const auto& record : dxftest::Records(dxftest::Groups(dxftest::Write(*picture, acR2000)), "VPORT")) {
      if (dxftest::ValueOf(record, 2) != "*ACTIVE") continue;
      EXPECT_EQ(std::stod(dxftest::ValueOf(record, 32)), 0);
      centres.push_back(dxftest::ValueOf(record, 12) + " " + dxftest::ValueOf(record, 22));
    }
  ASSERT_EQ(centres.size(), 2u);
  EXPECT_EQ(centres[0], centres[1]);
  EXPECT_NE(centres[0], "0 0");
}

TEST(DXFKeptViewports, TheModelLayoutNamesTheActiveViewport)
{
  // The model layout's last active viewport (331) names the *ACTIVE VPORT written, as the file's did.
  TObjectPtr<TkvCADImage> read(
      dxfrtest::LoadDXF(R2000Drawing(Concat({SavedEntry, ActiveEntry}), ModelLayoutObjects)).release());
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*read);
  for (TkvCADImage* picture : {read.get(), dwg.get()})
    for (const TkvDWGVersion version : {acR2000, acR2013}) {
      SCOPED_TRACE(std::string(picture == dwg.get() ? "through DWG, " : "") + std::to_string(version));
      const auto groups = dxftest::Groups(dxftest::Write(*picture, version));
      std::string active;
      for (const auto& record : dxftest::Records(groups, "VPORT"))
        if (dxftest::ValueOf(record, 2) == "*ACTIVE") active = dxftest::ValueOf(record, 5);
      EXPECT_EQ(active, "29");
      bool model = false;
      for (const auto& layout : dxftest::Records(groups, "LAYOUT"))
        if (LayoutName(layout) == "Model") {
          model = true;
          EXPECT_EQ(dxftest::ValueOf(layout, 331), active);
        }
      EXPECT_TRUE(model);
    }
}

// An R12 drawing (no layouts) whose header gives the limits and extents of model and paper space; the model extents
// empty as an empty drawing has them where AEmpty.
std::string R12Drawing(bool AEmpty)
{
  const char* low = AEmpty ? "1e+20" : "-3";
  const char* high = AEmpty ? "-1e+20" : "40";
  const TGroups header = {
      {9, "$ACADVER"}, {1, "AC1009"}, {9, "$EXTMIN"}, {10, low}, {20, low}, {30, low},
      {9, "$EXTMAX"}, {10, high}, {20, high}, {30, high}, {9, "$LIMMIN"}, {10, "-10"}, {20, "-5"},
      {9, "$LIMMAX"}, {10, "420"}, {20, "297"}, {9, "$PEXTMIN"}, {10, "1"}, {20, "2"}, {30, "0"},
      {9, "$PEXTMAX"}, {10, "11"}, {20, "12"}, {30, "0"}, {9, "$PLIMMIN"}, {10, "0"}, {20, "0"},
      {9, "$PLIMMAX"}, {10, "12"}, {20, "9"}};
  // A line in paper space, so that the drawing has a paper layout.
  TGroups entities = {{0, "LINE"}, {8, "0"}, {67, "1"}, {10, "1"}, {20, "2"}, {11, "11"}, {21, "12"}};
  if (!AEmpty)
    entities.insert(entities.end(), {{0, "LINE"}, {8, "0"}, {10, "-3"}, {20, "-3"}, {30, "-3"}, {11, "40"},
                                     {21, "40"}, {31, "40"}});
  return FileOf({Section("HEADER", header), Section("ENTITIES", entities)});
}

TEST(DXFKeptViewports, AMadeLayoutTakesTheHeadersLimitsAndExtents)
{
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty extents" : "extents");
    const double low = empty ? 1e20 : -3, high = empty ? -1e20 : 40;
    TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(R12Drawing(empty)).release());
    TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*read);
    for (TkvCADImage* picture : {read.get(), dwg.get()})
      for (const TkvDWGVersion version : {acR2000, acR2013}) {
        SCOPED_TRACE(std::string(picture == dwg.get() ? "through DWG, " : "") + std::to_string(version));
        const auto groups = dxftest::Groups(dxftest::Write(*picture, version));
        const auto layouts = dxftest::Records(groups, "LAYOUT");
        ASSERT_GE(layouts.size(), 2u);
        for (const auto& layout : layouts) {
          const bool model = LayoutName(layout) == "Model";
          SCOPED_TRACE(LayoutName(layout));
          const auto expect = [&layout](int ACode, double AX, double AY) {
            EXPECT_TRUE(dxftest::SameValue(dxftest::ValueOf(layout, ACode), std::to_string(AX))) << ACode;
            EXPECT_TRUE(dxftest::SameValue(dxftest::ValueOf(layout, ACode + 10), std::to_string(AY))) << ACode;
          };
          expect(10, model ? -10 : 0, model ? -5 : 0);
          expect(11, model ? 420 : 12, model ? 297 : 9);
          expect(14, model ? low : 1, model ? low : 2);
          expect(15, model ? high : 11, model ? high : 12);
        }
      }
  }
}

TEST(DXFKeptViewports, WhatR12CannotHoldIsWarned)
{
  // R12 holds no render mode or UCS of a configuration: warned where the entry holds them, not on R2000 and later.
  TObjectPtr<TkvCADImage> read(dxfrtest::LoadDXF(R2000Drawing(ActiveEntry)).release());
  const std::string ucs = "the render mode and UCS of 1 viewport were left out: the version written holds none";
  const auto has = [&ucs](const std::vector<std::string>& AWarnings) {
    for (const std::string& w : AWarnings)
      if (w.find(ucs) != std::string::npos) return true;
    return false;
  };
  for (const TkvDWGVersion version : {acR12, acR2000, acR2013}) {
    std::vector<std::string> warnings;
    dxftest::Write(*read, version, &warnings);
    EXPECT_EQ(has(warnings), version == acR12) << version;
  }
}

}  // namespace kept_viewports
