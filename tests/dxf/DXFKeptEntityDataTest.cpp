// What a DXF file read and written again keeps of its entities: polyline vertices with their handles and the widths
// they give (or take from their polyline), and texts aligned or fitted between two points with the height, width
// factor and rotation they were given, image definitions under the name of their dictionary entry, and viewports
// (their common properties where readers take them, their view through DWG, their drawing aids on every route).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvViewports.h"
#include "entities/DXFConvHatch.h"
#include "foundation/kvFunctionText.h"

namespace dxfkeptentitydata {

using dxfrtest::TGroups;

std::string KeptFileOf(const TGroups& AEntities)
{
  return dxfrtest::FileOf({dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}),
                           dxfrtest::Section("ENTITIES", AEntities)});
}

std::vector<dxftest::TGroup> KeptEntities(const std::string& AFile)
{
  auto picture = dxfrtest::LoadDXF(AFile);
  return dxftest::Section(dxftest::Groups(dxftest::Write(*picture, acR2000)), "ENTITIES");
}

// A polyline of default widths 0.5 and 0.25: a vertex that gives no width takes those, one that gives 0 keeps 0;
// every vertex keeps its handle.
TEST(DXFKeptEntityData, VerticesKeepTheirHandlesAndTheWidthsTheyGive)
{
  const auto groups = KeptEntities(KeptFileOf({
      {0, "POLYLINE"}, {5, "A0"}, {8, "0"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "0"}, {40, "0.5"},
      {41, "0.25"},
      {0, "VERTEX"}, {5, "A1"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"},
      {0, "VERTEX"}, {5, "A2"}, {8, "0"}, {10, "5"}, {20, "0"}, {30, "0"}, {40, "0"}, {41, "0"},
      {0, "VERTEX"}, {5, "A3"}, {8, "0"}, {10, "5"}, {20, "5"}, {30, "0"}, {40, "2"},
      {0, "SEQEND"}, {5, "A4"}, {8, "0"}}));
  const auto vertices = dxftest::Records(groups, "VERTEX");
  ASSERT_EQ(vertices.size(), 3u);
  EXPECT_EQ(dxftest::ValueOf(vertices[0], 5), "A1");
  EXPECT_EQ(dxftest::ValueOf(vertices[1], 5), "A2");
  EXPECT_EQ(dxftest::ValueOf(vertices[2], 5), "A3");
  EXPECT_FALSE(dxftest::HasCode(vertices[0], 40)) << "the polyline's default width";
  EXPECT_FALSE(dxftest::HasCode(vertices[0], 41));
  EXPECT_EQ(std::stod(dxftest::ValueOf(vertices[1], 40)), 0.0);
  EXPECT_EQ(std::stod(dxftest::ValueOf(vertices[1], 41)), 0.0);
  EXPECT_EQ(std::stod(dxftest::ValueOf(vertices[2], 40)), 2.0);
  EXPECT_FALSE(dxftest::HasCode(vertices[2], 41));
}

// The alignment draws an aligned text with a height and a fit text with a width factor of their own measure between
// their two points; the file holds the ones the text was given, and so does the file written.
TEST(DXFKeptEntityData, AlignedAndFitTextsKeepTheHeightWidthAndRotationTheyWereGiven)
{
  const auto groups = KeptEntities(KeptFileOf({
      {0, "TEXT"}, {5, "B1"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "2"}, {1, "ALIGNED"}, {50, "10"},
      {41, "0.8"}, {72, "3"}, {11, "60"}, {21, "0"}, {31, "0"},
      {0, "TEXT"}, {5, "B2"}, {8, "0"}, {10, "0"}, {20, "9"}, {30, "0"}, {40, "2.5"}, {1, "FIT"}, {50, "20"},
      {41, "1"}, {72, "5"}, {11, "30"}, {21, "9"}, {31, "0"}}));
  const auto texts = dxftest::Records(groups, "TEXT");
  ASSERT_EQ(texts.size(), 2u);
  const struct {
    double Height, Width, Rotation;
  } given[] = {{2, 0.8, 10}, {2.5, 1, 20}};
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_NEAR(std::stod(dxftest::ValueOf(texts[i], 40)), given[i].Height, 1e-9) << i;
    EXPECT_NEAR(std::stod(dxftest::ValueOf(texts[i], 41)), given[i].Width, 1e-9) << i;
    EXPECT_NEAR(std::stod(dxftest::ValueOf(texts[i], 50)), given[i].Rotation, 1e-9) << i;
  }
}

// Values of an entity's own that the model holds and the DXF writer once left out: a SOLID's and a TRACE's thickness,
// a SHAPE's extrusion; and a text's own generation flags, which its style's do not change (a backward text of an
// upside-down style is written backward, not backward and upside down).
TEST(DXFKeptEntityData, AnEntityKeepsItsThicknessExtrusionAndOwnGenerationFlags)
{
  const dxfrtest::TGroups styles = dxfrtest::Section(
      "TABLES", dxfrtest::Table("STYLE", {{0, "STYLE"}, {5, "30"}, {2, "FLIPPED"}, {70, "0"}, {40, "0"}, {41, "1"},
                                          {71, "4"}, {3, "txt"}}));
  auto picture = dxfrtest::LoadDXF(dxfrtest::FileOf(
      {dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}), styles,
       dxfrtest::Section("ENTITIES",
                         {{0, "SOLID"}, {5, "C1"}, {8, "0"}, {39, "2.5"}, {10, "0"}, {20, "0"}, {30, "1"}, {11, "4"},
                          {21, "0"}, {31, "1"}, {12, "0"}, {22, "3"}, {32, "1"}, {13, "4"}, {23, "3"}, {33, "1"},
                          {0, "TRACE"}, {5, "C2"}, {8, "0"}, {39, "-1.5"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "4"},
                          {21, "0"}, {31, "0"}, {12, "0"}, {22, "3"}, {32, "0"}, {13, "4"}, {23, "3"}, {33, "0"},
                          {210, "0"}, {220, "0.6"}, {230, "0.8"},
                          {0, "SHAPE"}, {5, "C3"}, {8, "0"}, {10, "1"}, {20, "2"}, {30, "3"}, {40, "2"}, {2, "BOX"},
                          {210, "0.6"}, {220, "0"}, {230, "0.8"},
                          {0, "TEXT"}, {5, "C4"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "2"}, {1, "BACK"},
                          {7, "FLIPPED"}, {71, "2"}})}));
  const auto groups = dxftest::Section(dxftest::Groups(dxftest::Write(*picture, acR2000)), "ENTITIES");
  const auto solids = dxftest::Records(groups, "SOLID");
  const auto traces = dxftest::Records(groups, "TRACE");
  const auto shapes = dxftest::Records(groups, "SHAPE");
  const auto texts = dxftest::Records(groups, "TEXT");
  ASSERT_EQ(solids.size(), 1u);
  ASSERT_EQ(traces.size(), 1u);
  ASSERT_EQ(shapes.size(), 1u);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(dxftest::ValueOf(solids[0], 39), "2.5");
  EXPECT_EQ(dxftest::ValueOf(traces[0], 39), "-1.5");
  EXPECT_EQ(dxftest::ValueOf(traces[0], 220), "0.6");
  EXPECT_EQ(dxftest::ValueOf(shapes[0], 210), "0.6");
  EXPECT_EQ(dxftest::ValueOf(shapes[0], 230), "0.8");
  EXPECT_EQ(dxftest::ValueOf(texts[0], 71), "2");
}

// An image definition goes under the name its image dictionary gave it, not its file's name.
TEST(DXFKeptEntityData, AnImageDefinitionKeepsItsEntryName)
{
  const TGroups image = {{0, "IMAGE"}, {5, "30"}, {8, "0"}, {100, "AcDbEntity"}, {100, "AcDbRasterImage"},
                         {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "0"}, {31, "0"}, {12, "0"}, {22, "1"},
                         {32, "0"}, {13, "640"}, {23, "480"}, {340, "21"}, {70, "1"}};
  const TGroups objects = {
      {0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {3, "ACAD_IMAGE_DICT"}, {350, "20"},
      {0, "DICTIONARY"}, {5, "20"}, {330, "C"}, {100, "AcDbDictionary"}, {3, "Site Photo"}, {350, "21"},
      {0, "IMAGEDEF"}, {5, "21"}, {330, "20"}, {100, "AcDbRasterImageDef"}, {90, "0"}, {1, "missing_picture.png"},
      {10, "640"}, {20, "480"}, {11, "1"}, {21, "1"}, {280, "1"}, {281, "0"}};
  auto picture = dxfrtest::LoadDXF(dxfrtest::FileOf({dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}),
                                                     dxfrtest::Section("ENTITIES", image),
                                                     dxfrtest::Section("OBJECTS", objects)}));
  const auto written = dxftest::Section(dxftest::Groups(dxftest::Write(*picture, acR2000)), "OBJECTS");
  std::vector<std::string> entries;
  for (const auto& dictionary : dxftest::Records(written, "DICTIONARY"))
    for (const auto& group : dictionary)
      if (group.Code == 3) entries.push_back(group.Value);
  EXPECT_NE(std::find(entries.begin(), entries.end(), "Site Photo"), entries.end());
  EXPECT_EQ(std::find(entries.begin(), entries.end(), "missing_picture"), entries.end());
}

// A viewport's colour and line type scale go in the part of its record that every entity shares (before its
// AcDbViewport marker), where readers take them from.
TEST(DXFKeptEntityData, AViewportKeepsItsColourAndLineTypeScaleInItsEntityPart)
{
  auto picture = dxfrtest::LoadDXF(KeptFileOf({
      {0, "VIEWPORT"}, {5, "C1"}, {67, "1"}, {8, "0"}, {62, "5"}, {48, "100"}, {10, "5"}, {20, "4"}, {30, "0"},
      {40, "10"}, {41, "8"}, {68, "1"}, {69, "1"}}));
  for (const TkvDWGVersion version : {acR2000, acR2013}) {
    const auto groups = dxftest::Section(dxftest::Groups(dxftest::Write(*picture, version)), "ENTITIES");
    const auto viewports = dxftest::Records(groups, "VIEWPORT");
    const auto viewport = std::find_if(viewports.begin(), viewports.end(),
                                       [](const auto& ARecord) { return dxftest::ValueOf(ARecord, 5) == "C1"; });
    ASSERT_NE(viewport, viewports.end()) << version;
    const auto at = [&viewport](dxftest::TGroup AGroup) {
      return std::find(viewport->begin(), viewport->end(), AGroup) - viewport->begin();
    };
    const auto subclass = at({100, "AcDbViewport"});
    ASSERT_LT(subclass, static_cast<long>(viewport->size())) << version;
    EXPECT_LT(at({100, "AcDbEntity"}), at({62, "5"})) << version;
    EXPECT_LT(at({62, "5"}), subclass) << version;
    EXPECT_LT(at({48, "100"}), subclass) << version;
  }
}

// A viewport's frame keeps the line type and line weight it gives (a weight of 0 too) on every route that holds
// them.
TEST(DXFKeptEntityData, AViewportKeepsItsLineTypeAndLineWeight)
{
  auto picture = dxfrtest::LoadDXF(KeptFileOf({
      {0, "VIEWPORT"}, {5, "C1"}, {67, "1"}, {8, "0"}, {6, "Continuous"}, {370, "0"}, {10, "5"}, {20, "4"}, {30, "0"},
      {40, "10"}, {41, "8"}, {68, "1"}, {69, "1"}, {0, "VIEWPORT"}, {5, "C2"}, {67, "1"}, {8, "0"}, {370, "50"},
      {10, "25"}, {20, "4"}, {30, "0"}, {40, "10"}, {41, "8"}, {68, "2"}, {69, "2"}}));
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*picture);
  const dxftest::TWriteRoute routes[] = {{"R2000 DXF", picture.get(), acR2000},
                                         {"R2013 DXF", picture.get(), acR2013},
                                         {"DWG, then R2000 DXF", dwg.get(), acR2000}};
  for (const auto& route : routes) {
    SCOPED_TRACE(route.Route);
    const auto viewports = dxftest::Records(
        dxftest::Section(dxftest::Groups(dxftest::Write(*route.Picture, route.Version)), "ENTITIES"), "VIEWPORT");
    const auto byHandle = [&viewports](const char* AHandle) {
      const auto found = std::find_if(viewports.begin(), viewports.end(), [AHandle](const auto& ARecord) {
        return dxftest::ValueOf(ARecord, 5) == AHandle;
      });
      return found == viewports.end() ? std::vector<dxftest::TGroup>() : *found;
    };
    const auto first = byHandle("C1"), second = byHandle("C2");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_TRUE(SameText(Utf8ToUnicode(dxftest::ValueOf(first, 6)), u"Continuous")) << dxftest::ValueOf(first, 6);
    EXPECT_EQ(dxftest::ValueOf(first, 370), "0");
    EXPECT_EQ(dxftest::ValueOf(second, 370), "50");
  }
}

// What a viewport holds comes back from our DWG: its place on the sheet, its view (the twist in degrees) and its
// flags.
TEST(DXFKeptEntityData, AViewportKeepsItsViewThroughDWG)
{
  auto picture = dxfrtest::LoadDXF(KeptFileOf({
      {0, "VIEWPORT"}, {5, "C1"}, {67, "1"}, {8, "0"}, {100, "AcDbEntity"}, {100, "AcDbViewport"}, {10, "5"},
      {20, "4"}, {30, "0"}, {40, "10"}, {41, "8"}, {68, "2"}, {69, "2"}, {12, "3"}, {22, "7"}, {16, "0"}, {26, "0"},
      {36, "1"}, {17, "1"}, {27, "2"}, {37, "0"}, {43, "0.5"}, {44, "-0.5"}, {45, "16"}, {51, "30"}, {90, "32864"}}));
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*picture);
  const auto* viewport = EntityAs<TkvDXFViewport>(dwg->GetConverter()->FindObjByHandle(0xC1));
  ASSERT_TRUE(viewport);
  EXPECT_EQ(viewport->GetPSpaceCenter(), (TFPoint{5, 4, 0}));
  EXPECT_EQ(viewport->GetPSpaceWidth(), 10);
  EXPECT_EQ(viewport->GetPSpaceHeight(), 8);
  EXPECT_EQ(viewport->GetMSpaceCenter().X, 3);
  EXPECT_EQ(viewport->GetMSpaceCenter().Y, 7);
  EXPECT_EQ(viewport->GetViewTarget(), (TFPoint{1, 2, 0}));
  EXPECT_EQ(viewport->GetMSpaceHeight(), 16);
  EXPECT_EQ(viewport->GetFrontClipPlane(), 0.5);
  EXPECT_EQ(viewport->GetBackClipPlane(), -0.5);
  EXPECT_NEAR(viewport->GetViewTwistAngle(), 30, 1e-9);
  EXPECT_EQ(viewport->GetFlags(), 32864);
}

// A viewport's drawing aids and render mode (snap and grid, circle zoom, its UCS) come back on every route that holds
// them: R2000 and R2013 DXF, our DWG; R12 DXF holds the snap and grid, the circle zoom and the switches of the status
// flags (fast zoom, UCS icon, snap, grid) in the viewport's MVIEW data. The writers once wrote fixed values.
TEST(DXFKeptEntityData, AViewportKeepsItsDrawingAidsWhereTheVersionHoldsThem)
{
  auto picture = dxfrtest::LoadDXF(KeptFileOf({
      {0, "VIEWPORT"}, {5, "C1"}, {67, "1"}, {8, "0"}, {100, "AcDbEntity"}, {100, "AcDbViewport"}, {10, "5"},
      {20, "4"}, {30, "0"}, {40, "10"}, {41, "8"}, {68, "2"}, {69, "2"}, {12, "3"}, {22, "7"}, {13, "1"}, {23, "2"},
      {14, "0.5"}, {24, "0.25"}, {15, "2"}, {25, "3"}, {16, "0"}, {26, "0"}, {36, "1"}, {45, "16"}, {50, "30"},
      {72, "1000"}, {90, "928"}, {281, "2"}, {71, "0"}, {74, "1"}, {110, "1"}, {120, "2"}, {130, "3"}, {111, "0"},
      {121, "1"}, {131, "0"}, {112, "-1"}, {122, "0"}, {132, "0"}, {79, "1"}, {146, "4"}}));
  const auto aidsOf = [](TkvCADImage& APicture) {
    const auto* viewport = EntityAs<TkvDXFViewport>(APicture.GetConverter()->FindObjByHandle(0xC1));
    return viewport ? viewport->GetAids() : TkvViewportAids{};
  };
  const auto checkR12Aids = [](const TkvViewportAids& AAids) {
    EXPECT_EQ(AAids.SnapBase, (TFPoint{1, 2, 0}));
    EXPECT_EQ(AAids.SnapSpacing, (TFPoint{0.5, 0.25, 0}));
    EXPECT_EQ(AAids.GridSpacing, (TFPoint{2, 3, 0}));
    EXPECT_NEAR(AAids.SnapAngle, 30, 1e-9);
    EXPECT_EQ(AAids.CircleZoom, 1000);
  };
  std::vector<std::string> dwgWarnings;
  TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*picture, &dwgWarnings);
  EXPECT_EQ(dwgWarnings, std::vector<std::string>{});
  TObjectPtr<TkvCADImage> r2000 = dxftest::ThroughDXF(*picture, acR2000);
  TObjectPtr<TkvCADImage> r2013 = dxftest::ThroughDXF(*picture, acR2013);
  const std::pair<const char*, TkvCADImage*> routes[] = {
      {"read", picture.get()}, {"R2000 DXF", r2000.get()}, {"R2013 DXF", r2013.get()}, {"DWG", dwg.get()}};
  for (const auto& [route, read] : routes) {
    SCOPED_TRACE(route);
    const TkvViewportAids aids = aidsOf(*read);
    checkR12Aids(aids);
    EXPECT_EQ(aids.RenderMode, 2);
    EXPECT_FALSE(aids.UCSPerViewport);
    EXPECT_TRUE(aids.UCSIconAtOrigin);
    EXPECT_EQ(aids.UCSOrigin, (TFPoint{1, 2, 3}));
    EXPECT_EQ(aids.UCSXAxis, (TFPoint{0, 1, 0}));
    EXPECT_EQ(aids.UCSYAxis, (TFPoint{-1, 0, 0}));
    EXPECT_EQ(aids.Elevation, 4);
    EXPECT_EQ(aids.OrthoType, 1);
  }
  // R12: fast zoom (128), the UCS icon on (32), snap (256) and grid (512) through the MVIEW data; the render mode and
  // the UCS have no place there, which the writer says (a viewport of the plain view's has nothing to say).
  std::vector<std::string> r12Warnings;
  dxftest::Write(*picture, acR12, &r12Warnings);
  EXPECT_EQ(r12Warnings, std::vector<std::string>{
                             "the render mode and UCS of 1 viewport were left out: the version written holds none"});
  auto plain = dxfrtest::LoadDXF(KeptFileOf({{0, "VIEWPORT"}, {5, "C1"}, {67, "1"}, {8, "0"}, {10, "5"}, {20, "4"},
                                             {30, "0"}, {40, "10"}, {41, "8"}, {68, "2"}, {69, "2"}, {90, "928"}}));
  std::vector<std::string> plainWarnings;
  dxftest::Write(*plain, acR12, &plainWarnings);
  EXPECT_EQ(plainWarnings, std::vector<std::string>{});
  TObjectPtr<TkvCADImage> r12 = dxftest::ThroughDXF(*picture, acR12);
  SCOPED_TRACE("R12 DXF");
  checkR12Aids(aidsOf(*r12));
  const auto* viewport = EntityAs<TkvDXFViewport>(r12->GetConverter()->FindObjByHandle(0xC1));
  ASSERT_TRUE(viewport);
  EXPECT_EQ(viewport->GetFlags() & 0xFFF, 928);
}

// A gradient keeps whether it runs between its two colours or shades its one colour by a tint (452, 462), at every
// version from R2004 on; before R2004, and through an R2000 DWG, it is the solid fill of its first colour, and the
// writer says so.
TEST(DXFKeptEntityData, AGradientKeepsItsColoursAndTint)
{
  const struct {
    const char *OneColor, *Tint;
  } cases[] = {{"0", "0"}, {"0", "1"}, {"1", "0.75"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("452 ") + c.OneColor + ", 462 " + c.Tint);
    // Blue to yellow, the colours by index and RGB value.
    const TGroups hatch = {
        {0, "HATCH"}, {5, "40"}, {8, "0"}, {100, "AcDbEntity"}, {100, "AcDbHatch"}, {10, "0"}, {20, "0"}, {30, "0"},
        {210, "0"}, {220, "0"}, {230, "1"}, {2, "GRADIENT"}, {70, "1"}, {71, "0"}, {91, "1"}, {92, "2"}, {72, "0"},
        {73, "1"}, {93, "4"}, {10, "0"}, {20, "0"}, {10, "4"}, {20, "0"}, {10, "4"}, {20, "3"}, {10, "0"}, {20, "3"},
        {97, "0"}, {75, "0"}, {76, "1"}, {98, "0"}, {450, "1"}, {451, "0"}, {460, "0"}, {461, "0"},
        {452, c.OneColor}, {462, c.Tint}, {453, "2"}, {463, "0"}, {63, "5"}, {421, "255"}, {463, "1"}, {63, "2"},
        {421, "16776960"}, {470, "LINEAR"}};
    auto picture = dxfrtest::LoadDXF(dxfrtest::FileOf({dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1018"}}),
                                                       dxfrtest::Section("ENTITIES", hatch)}));
    for (const TkvDWGVersion version : {acR2004, acR2013}) {
      SCOPED_TRACE(UnicodeToUtf8(DWGVersionString(version)));
      std::vector<std::string> warnings;
      const auto groups = dxftest::Section(dxftest::Groups(dxftest::Write(*picture, version, &warnings)), "ENTITIES");
      const auto hatches = dxftest::Records(groups, "HATCH");
      ASSERT_EQ(hatches.size(), 1u);
      EXPECT_EQ(dxftest::ValueOf(hatches[0], 452), c.OneColor);
      EXPECT_EQ(std::stod(dxftest::ValueOf(hatches[0], 462)), std::stod(c.Tint));
      std::vector<std::string> colours;
      for (const auto& g : hatches[0])
        if (g.Code == 421) colours.push_back(g.Value);
      EXPECT_EQ(colours, (std::vector<std::string>{"255", "16776960"}));
      EXPECT_TRUE(warnings.empty());
    }
    const std::string warning =
        "gradients were written as solid fills of their first colours: the version written holds no gradients";
    std::vector<std::string> warnings;
    const auto r2000 = dxftest::Records(
        dxftest::Section(dxftest::Groups(dxftest::Write(*picture, acR2000, &warnings)), "ENTITIES"), "HATCH");
    ASSERT_EQ(r2000.size(), 1u);
    EXPECT_EQ(dxftest::ValueOf(r2000[0], 62), "5");  // the palette's blue
    EXPECT_FALSE(dxftest::HasCode(r2000[0], 452));
    EXPECT_EQ(warnings, std::vector<std::string>{warning});
    TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*picture, &warnings);
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), warning), warnings.end());
    const auto* fill = EntityAs<TkvCADPolyPolygon>(dwg->GetConverter()->FindObjByHandle(0x40));
    ASSERT_TRUE(fill);
    EXPECT_TRUE(fill->GetSolidFill());
    EXPECT_EQ(fill->GetColorCAD().Color, 5u);  // the palette's blue
  }
}

}  // namespace dxfkeptentitydata
