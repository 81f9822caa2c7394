// The entity readers' edge cases: inserts and multiple inserts, dimensions with overrides in extended data, leader
// hook lines, circles, arcs and ellipses, light-weight polylines and meshes, hatches (edge and polyline paths,
// gradients, fit-data counts by version, dash counts), and the arrow blocks of dimension styles.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "DXFReaderTestSupport.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvPolylines.h"
#include "document/DXFConvSplines.h"
#include "document/DXFConvViewports.h"
#include "entities/DXFConvBoundary.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvLeaders.h"
#include "entities/DXFConvMPolygon.h"
#include "entities/DXFConvProxy.h"
#include "document/DXFConvLinks.h"
#include "foundation/kvFunctionGeometry.h"
#include "support/ProxyGraphicsWriter.h"
#include "support/TestSupport.h"
#include "text/DXFConvAttribs.h"
#include "text/MText.h"

namespace {

using dxfrtest::Concat;
using dxfrtest::FileOf;
using dxfrtest::LoadDXF;
using dxfrtest::Section;
using dxfrtest::Table;
using dxfrtest::TGroups;

// A file of the version given ("AC1015" and so on) with the entities given in its ENTITIES section.
std::string EntFileOf(const TGroups& AEntities, const std::string& AVersion = "AC1015", const TGroups& ATables = {})
{
  // The version goes into $ACADVER, and the tests vary it to reach readings that depend on it,
  // such as the 97 after a hatch's spline edge or the two forms of an attribute's lock.
  const TGroups header = Section("HEADER", {{9, "$ACADVER"}, {1, AVersion}});
  // Without tables the file has no TABLES section at all, not an empty one, so these tests also
  // cover a file that brings no layer, style or block record of its own.
  if (ATables.empty()) return FileOf({header, Section("ENTITIES", AEntities)});
  return FileOf({header, Section("TABLES", ATables), Section("ENTITIES", AEntities)});
}

// The model-space entity at AIndex of a loaded drawing.
TkvDXFEntity* EntModelEntity(const TObjectPtr<TkvCADdxfImage>& APicture, int AIndex = 0)
{
  // Layout 0 stands for model space, and its entities are the children of the block that layout
  // names. The result is null when there is no layout, no block, or AIndex is at or past the end;
  // AIndex must not be negative, as just the upper bound is checked.
  TkvDXFConverter* doc = APicture->GetConverter();
  if (doc->LayoutsCount() == 0) return nullptr;
  const TkvDXFLayout* model = doc->GetLayout(0);
  const TkvDXFEntity* block = model ? model->GetPaperSpaceBlockIfAny() : nullptr;
  return block && AIndex < block->GetCount() ? block->GetEntity(AIndex) : nullptr;
}

// Counts the children of the same block EntModelEntity reads, and gives 0 when layout 0 has no
// block. Tests use it to show that a record made one entity and left nothing extra beside it.
int EntModelCount(const TObjectPtr<TkvCADdxfImage>& APicture)
{
  const TkvDXFLayout* model = APicture->GetConverter()->GetLayout(0);
  const TkvDXFEntity* block = model ? model->GetPaperSpaceBlockIfAny() : nullptr;
  return block ? block->GetCount() : 0;
}

// Group 70 is the column count and 71 the row count. A count above 1 in either direction is enough
// for a multiple insert, so 2x1 and 1x3 make one and 1x1 makes a plain insert.
TEST(DXFReaderEntities, InsertOrMultipleInsertByItsCounts)
{
  struct TCase {
    const char* Cols;
    const char* Rows;
    bool Multiple;
  };
  for (const TCase& c : {TCase{"2", "1", true}, TCase{"1", "1", false}, TCase{"1", "3", true}}) {
    SCOPED_TRACE(std::string(c.Cols) + "x" + c.Rows);
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(EntFileOf(
        {{0, "INSERT"}, {8, "0"}, {2, "B"}, {10, "1"}, {20, "2"}, {30, "0"}, {70, c.Cols}, {71, c.Rows},
         {44, "5"}, {45, "7"}}));
    auto* insert = EntityAs<TkvDXFInsert>(EntModelEntity(picture));
    ASSERT_TRUE(insert);
    // The one object is asked for both types: a multiple insert passes as a TkvDXFInsert too. That
    // is why the scale and position checks after the if hold for both kinds.
    auto* array = EntityAs<TkvCADMInsert>(insert);
    EXPECT_EQ(array != nullptr, c.Multiple);
    if (array) {
      EXPECT_EQ(array->GetNumCols(), std::stoi(c.Cols));
      EXPECT_EQ(array->GetNumRows(), std::stoi(c.Rows));
      // Group 44 is the column spacing and 45 the row spacing. The two values differ, 5 and 7, so
      // a reader that swaps them fails here.
      EXPECT_EQ(array->GetColSpacing(), 5.0);
      EXPECT_EQ(array->GetRowSpacing(), 7.0);
    }
    // The record gives no 41, 42 or 43, so the scale must come out as 1 on each axis and not as 0.
    EXPECT_EQ(insert->GetScale().X, 1.0);
    EXPECT_EQ(insert->GetScale().Y, 1.0);
    EXPECT_EQ(insert->GetScale().Z, 1.0);
    EXPECT_EQ(insert->GetPoint().X, 1.0);
  }
}

// Follows a dimension's properties from the lowest layer to the highest: the style named by the
// header, the style named by the dimension's own group 3, and the overrides in its "ACAD" extended
// data, which win over the style.
TEST(DXFReaderEntities, DimensionOverridesInExtendedDataAndTheStyleOfTheHeader)
{
  const TGroups header = Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$DIMSTYLE"}, {2, "MINE"}});
  // DIMSTYLE records carry their handle in group 105, not 5. MINE has scale 1 and centre mark 0.5,
  // OTHER has scale 3, so each value expected below can be traced to one source.
  const TGroups tables = Section(
      "TABLES", Table("DIMSTYLE", {{0, "DIMSTYLE"}, {105, "50"}, {2, "MINE"}, {40, "1"}, {141, "0.5"},
                                   {0, "DIMSTYLE"}, {105, "51"}, {2, "OTHER"}, {40, "3"}}));
  // Inside the DSTYLE braces the groups come in pairs: a 1070 holds the group code of a style
  // variable and the group after it the value. So 1070/40 with 1040/2.0 sets the scale to 2, and
  // 1070/141 with 1040/-0.09 sets the centre mark.
  const TGroups entities = Section(
      "ENTITIES", {{0, "DIMENSION"}, {8, "0"}, {10, "4"}, {20, "0"}, {30, "0"}, {70, "0"}, {13, "0"}, {23, "0"},
                   {14, "4"}, {24, "0"}, {1001, "ACAD"}, {1000, "DSTYLE"}, {1002, "{"}, {1070, "40"}, {1040, "2.0"},
                   {1070, "141"}, {1040, "-0.09"}, {1002, "}"},
                   {0, "DIMENSION"}, {8, "0"}, {3, "OTHER"}, {10, "1"}, {20, "0"}, {30, "0"}, {70, "0"}});
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf({header, tables, entities}));
  auto* overridden = EntityAs<TkvDXFDimension>(EntModelEntity(picture, 0));
  auto* named = EntityAs<TkvDXFDimension>(EntModelEntity(picture, 1));
  ASSERT_TRUE(overridden && named);
  TkvDXFGroup* styles = picture->GetConverter()->GetSection(csDimStyles);
  // Without a group 3 the dimension takes the style the header names.
  EXPECT_EQ(overridden->GetStyle(), styles->FindEntByName(u"MINE"));
  // The second dimension carries a group 3, which wins over $DIMSTYLE. With no extended data its
  // scale stays the 3 of OTHER, which also shows that the first dimension's overrides do not leak
  // into the next record.
  EXPECT_EQ(named->GetStyle(), styles->FindEntByName(u"OTHER"));
  EXPECT_EQ(overridden->GetDimensionProperties()->GetScale(), 2.0);
  // The override is negative and must keep its sign: -0.09 replaces the 0.5 of the style MINE.
  EXPECT_EQ(overridden->GetDimensionProperties()->GetSizeCenterMark(), -0.09);
  EXPECT_EQ(overridden->GetDefPoint().X, 4.0);
  EXPECT_EQ(named->GetDimensionProperties()->GetScale(), 3.0);
}

// A dimension style that names no arrow block must still point to a real block after loading, as
// PLAIN does here, while one that names a block by handle keeps it.
TEST(DXFReaderEntities, DimensionStylesWithoutArrowBlocksGetTheClosedFilledBlock)
{
  // DOTTED names its arrow by handle: group 342 holds 61, the handle of the record _DOT. PLAIN has
  // no such group. The file has no BLOCKS section, so _CLOSEDFILLED cannot come from the file.
  const TGroups tables = Concat(
      {Table("BLOCK_RECORD", {{0, "BLOCK_RECORD"}, {5, "60"}, {2, "*Model_Space"}, {0, "BLOCK_RECORD"}, {5, "61"},
                              {2, "_DOT"}}),
       Table("DIMSTYLE", {{0, "DIMSTYLE"}, {105, "50"}, {2, "PLAIN"}, {0, "DIMSTYLE"}, {105, "51"}, {2, "DOTTED"},
                          {342, "61"}})});
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(EntFileOf({}, "AC1015", tables));
  TkvDXFConverter* doc = picture->GetConverter();
  TkvDXFEntity* closedFilled = doc->GetSection(csBlocks)->FindEntByName(u"_CLOSEDFILLED");
  ASSERT_TRUE(closedFilled) << "the arrow block the styles name is made";
  auto* plain = EntityAs<TkvDXFDimensionStyle>(doc->GetSection(csDimStyles)->FindEntByName(u"PLAIN"));
  auto* dotted = EntityAs<TkvDXFDimensionStyle>(doc->GetSection(csDimStyles)->FindEntByName(u"DOTTED"));
  ASSERT_TRUE(plain && dotted);
  EXPECT_EQ(plain->GetDIMBLK(), closedFilled);
  // The leader arrow is a field of its own beside DIMBLK and needs the same default, and both must
  // be the very same block, not two blocks of one name.
  EXPECT_EQ(plain->GetDIMLDRBLK(), closedFilled);
  EXPECT_EQ(dotted->GetDIMBLK(), doc->GetSection(csBlocks)->FindEntByName(u"_DOT"));
  // The scratch style that made the arrow blocks is gone.
  EXPECT_FALSE(doc->GetSection(csDimStyles)->FindEntByName(u"*DXFREADER_ARROWS"));
}

// Both runs read the same record except for group 73, the kind of annotation: 3 means none, 0
// means text. The hook line flag 75 is 1 in both, so the difference in the points comes from the
// annotation alone.
TEST(DXFReaderEntities, LeaderHookLineByAnnotationKind)
{
  for (const char* annotation : {"3", "0"}) {
    SCOPED_TRACE(annotation);
    // Two vertices are given, (0,0) and (10,10), with the horizontal direction 1,0,0. In the
    // extended data the first 1070 names the variable 77 (DIMTAD) and the second gives its value
    // 1.
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(EntFileOf(
        {{0, "LEADER"}, {8, "0"}, {71, "1"}, {72, "0"}, {73, annotation}, {74, "1"}, {75, "1"}, {40, "2.5"},
         {41, "10"}, {76, "2"}, {10, "0"}, {20, "0"}, {30, "0"}, {10, "10"}, {20, "10"}, {30, "0"}, {211, "1"},
         {221, "0"}, {231, "0"}, {1001, "ACAD"}, {1000, "DSTYLE"}, {1002, "{"}, {1070, "77"}, {1070, "1"},
         {1002, "}"}}));
    auto* leader = EntityAs<TkvDXFLeader>(EntModelEntity(picture));
    ASSERT_TRUE(leader);
    const TFPointList& points = leader->Controls();
    if (std::string(annotation) == "3") {
      // No annotation: the vertices as read.
      ASSERT_EQ(points.Count(), 2);
      EXPECT_EQ(points[1].X, 10.0);
    } else {
      // A text annotation above the line (DIMTAD 1 from the extended data): a hook line along the direction
      // 211/221/231 ends the leader.
      ASSERT_GE(points.Count(), 3);
      // The direction is (1,0,0), so the last segment must be level: its two ends share Y and
      // differ in X. The slanted segment from (0,0) to (10,10) would fail the first check, so a
      // missing hook line cannot pass.
      EXPECT_EQ(points[points.Count() - 1].Y, points[points.Count() - 2].Y);
      EXPECT_NE(points[points.Count() - 1].X, points[points.Count() - 2].X);
    }
  }
}

// Reads four records in which a value is zero, left out or given in another unit, to keep apart
// what the file states and what the reader fills in.
TEST(DXFReaderEntities, CirclesArcsAndEllipses)
{
  // The first circle states a radius of 0 and the second has no group 40 at all. The arc leaves
  // out its end angle 51, and the ellipse gives its range in 41 and 42 as radians.
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(EntFileOf(
      {{0, "CIRCLE"}, {8, "0"}, {10, "1"}, {20, "2"}, {30, "0"}, {40, "0"},
       {0, "CIRCLE"}, {8, "0"}, {10, "1"}, {20, "2"}, {30, "0"},
       {0, "ARC"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "3"}, {50, "30"},
       {0, "ELLIPSE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "4"}, {21, "0"}, {31, "0"}, {40, "0.5"},
       {41, "0"}, {42, "3.141592653589793"}}));
  auto* circle = EntityAs<TkvDXFCircle>(EntModelEntity(picture, 0));
  auto* unsized = EntityAs<TkvDXFCircle>(EntModelEntity(picture, 1));
  auto* arc = EntityAs<TkvDXFArc>(EntModelEntity(picture, 2));
  auto* ellipse = EntityAs<TkvDXFEllipse>(EntModelEntity(picture, 3));
  ASSERT_TRUE(circle && unsized && arc && ellipse);
  EXPECT_EQ(circle->GetRadius(), 0.0) << "a radius of 0 stays 0";
  // The whole list is compared, so exactly one warning may come. It belongs to the circle without
  // a 40: neither the stated radius of 0 nor the arc's missing 51 is worth a warning.
  EXPECT_EQ(dxfrtest::WarningsOf(*picture),
            std::vector<std::string>{"the CIRCLE gives no radius (group 40): it was read as 1"});
  EXPECT_EQ(unsized->GetRadius(), 1.0) << "a circle without 40 has the format's default radius 1";
  // An arc's angles are degrees in the file and stay as they are. The ellipse's are radians and
  // the getters give degrees, so its end of 3.141592653589793 becomes 180, compared with a
  // tolerance because of the conversion.
  EXPECT_EQ(arc->GetStartAngle(), 30.0);
  EXPECT_EQ(arc->GetEndAngle(), 360.0) << "an arc without 51 ends at 360";
  EXPECT_NEAR(ellipse->GetStartAngle(), 0.0, 1e-12);
  EXPECT_NEAR(ellipse->GetEndAngle(), 180.0, 1e-12);
  EXPECT_EQ(ellipse->GetRatio(), 0.5);
  EXPECT_EQ(ellipse->GetRadPt().X, 4.0);
}

// A negative radius, which no circle or arc has, is read as 0, and the read says so.
TEST(DXFReaderEntities, ANegativeRadiusIsReadAs0WithAWarning)
{
  // The record has the handle 2E, and the warning repeats it so that a user can find the entity.
  // The circle without a handle in the test above is named by its type alone.
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(EntFileOf({{0, "CIRCLE"}, {5, "2E"}, {8, "0"}, {10, "1"}, {20, "2"},
                                                          {30, "0"}, {40, "-1.5"}}));
  auto* circle = EntityAs<TkvDXFCircle>(EntModelEntity(picture, 0));
  ASSERT_TRUE(circle);
  EXPECT_EQ(circle->GetRadius(), 0.0);
  EXPECT_EQ(picture->LoadWarnings(), std::vector<UnicodeString>{u"the CIRCLE 2E gives the radius -1.5, which no circle "
                                                                 u"or arc has: it was read as 0"});
}

// Puts a light-weight polyline and a polygon mesh in one file. In the first the vertices are
// repeated groups of one record, in the second they are records of their own that end with SEQEND.
TEST(DXFReaderEntities, LightWeightPolylineVerticesAndPolylineMeshes)
{
  // The mesh holds the 6 x 4 vertices its smoothed density states.
  TGroups entities = {{0, "LWPOLYLINE"}, {8, "0"}, {90, "3"}, {70, "1"}, {38, "2.5"}, {43, "0.4"}, {10, "0"},
                      {20, "0"}, {10, "1"}, {20, "0"}, {42, "0.5"}, {10, "1"}, {20, "1"},
                      {0, "POLYLINE"}, {8, "0"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "16"}, {71, "3"},
                      {72, "4"}, {73, "6"}};
  // Writes the mesh row by row: i / 4 is the row, 0 to 5, and i % 4 the column, 0 to 3. Vertex 9
  // thus stands at (2, 1). The flag 64 marks each record as a vertex of a polygon mesh.
  for (int i = 0; i < 24; ++i)
    entities = Concat({entities, {{0, "VERTEX"}, {8, "0"}, {10, std::to_string(i / 4)}, {20, std::to_string(i % 4)},
                                  {30, "0"}, {70, "64"}}});
  entities = Concat({entities, {{0, "SEQEND"}, {8, "0"}}});
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(EntFileOf(entities));
  ASSERT_EQ(EntModelCount(picture), 2);
  TkvDXFLWPolyline* light = nullptr;
  TkvDXFPolyline* mesh = nullptr;
  // The entities are told apart by type and not by index, so the test does not depend on the order
  // in which the reader adds a polyline that is closed by a later SEQEND.
  for (int i = 0; i < 2; ++i)
    if (auto* any = EntityAs<TkvDXFLWPolyline>(EntModelEntity(picture, i)))
      light = any;
    else
      mesh = EntityAs<TkvDXFPolyline>(EntModelEntity(picture, i));
  ASSERT_TRUE(light && mesh);
  ASSERT_EQ(light->GetCount(), 3);
  EXPECT_EQ(light->GetVertex(0)->GetBulge(), 0.0);
  EXPECT_EQ(light->GetVertex(1)->GetBulge(), 0.5) << "the bulge belongs to the vertex of the 10 before it";
  // The third vertex has no 42 and must get 0: the bulge 0.5 of the vertex before it may not carry
  // over.
  EXPECT_EQ(light->GetVertex(2)->GetBulge(), 0.0);
  EXPECT_EQ(light->GetVertex(2)->GetPoint().Y, 1.0);
  EXPECT_TRUE(light->GetClosed());
  EXPECT_EQ(light->GetElevation(), 2.5);
  EXPECT_EQ(light->GetGlobalWidth(), 0.4);  // the file's value, not its nearest single
  // The smoothed surface's density 73 wins over the vertex count 71; 72 stays without a 74.
  EXPECT_EQ(mesh->GetMeshM(), 6);
  // 71 and 72 state 3 x 4 control vertices, while 73 gives a density of 6 in M. M is therefore 6,
  // and N falls back on the 4 of group 72, which matches the 24 vertices written.
  EXPECT_EQ(mesh->GetMeshN(), 4);
}

// Group 90 is a claim of the file and not a fact, so it may guide the reservation but not set its
// size without a limit. The count and the capacity are both checked, for a huge claim and for a
// true one.
TEST(DXFReaderEntities, TheVertexCountOfALightWeightPolylineReservesBoundedRoom)
{
  // The count claims two thousand million vertices and the record holds two: the read takes no more than a bounded
  // room for them, and the list ends the size of what was read. A true count makes the list that size at once.
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(EntFileOf(
      {{0, "LWPOLYLINE"}, {8, "0"}, {90, "2000000000"}, {10, "0"}, {20, "0"}, {10, "1"}, {20, "0"},
       {0, "LWPOLYLINE"}, {8, "0"}, {90, "3"}, {10, "0"}, {20, "0"}, {10, "1"}, {20, "0"}, {10, "1"}, {20, "1"}}));
  ASSERT_EQ(EntModelCount(picture), 2);
  const auto* claimed = EntityAs<TkvDXFLWPolyline>(EntModelEntity(picture, 0));
  const auto* exact = EntityAs<TkvDXFLWPolyline>(EntModelEntity(picture, 1));
  ASSERT_TRUE(claimed && exact);
  EXPECT_EQ(claimed->VertexCount(), 2);
  // The count alone would not show the difference: a list that kept room for more vertices would
  // still count 2. The capacity proves that unused room was given back.
  EXPECT_EQ(claimed->Vertexes().Capacity(), 2);
  EXPECT_EQ(claimed->GetVertex(1)->GetPoint().X, 1.0);
  EXPECT_EQ(exact->VertexCount(), 3);
  EXPECT_EQ(exact->Vertexes().Capacity(), 3);
}

// A HATCH record of the version given: the common groups, then the paths and the pattern given.
std::string EntHatchFile(const TGroups& APaths, const std::string& AVersion = "AC1015", const char* ASolid = "0")
{
  // The point 10/20/30 holds the elevation in its Z, here 1.5. The paths use 10 and 20 again for
  // their own points, so they have to come after it. ASolid is the value of group 70, "1" for a
  // solid fill.
  TGroups groups{{0, "HATCH"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "1.5"}, {210, "0"}, {220, "0"}, {230, "1"},
                 {2, "ANSI31"}, {70, ASolid}, {71, "0"}};
  // APaths has to start with the path count 91 and also bring what follows the paths (75, 76, 98
  // and any pattern or gradient data), since nothing is added after it.
  groups.insert(groups.end(), APaths.begin(), APaths.end());
  return EntFileOf(groups, AVersion);
}

// Loads the same two paths twice, once with the solid flag off and once on. The flag decides the
// class of the entity, a TkvCADHatch or a TkvCADCurvePolygon, while the boundary data must be the
// same in number.
TEST(DXFReaderEntities, HatchPathsAndSolidFill)
{
  // A polyline path with bulges, closed, and an edge path of a line and an arc.
  const TGroups paths{{91, "2"},
                      {92, "2"}, {72, "1"}, {73, "1"}, {93, "3"}, {10, "0"}, {20, "0"}, {42, "0"}, {10, "4"},
                      {20, "0"}, {42, "1"}, {10, "4"}, {20, "4"}, {42, "0"}, {97, "0"},
                      {92, "1"}, {93, "2"}, {72, "1"}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "0"}, {72, "2"},
                      {10, "5"}, {20, "5"}, {40, "5"}, {50, "270"}, {51, "360"}, {73, "1"}, {97, "0"},
                      {75, "0"}, {76, "1"}, {98, "0"}};
  TObjectPtr<TkvCADdxfImage> pattern = LoadDXF(EntHatchFile(paths));
  auto* hatch = EntityAs<TkvCADHatch>(EntModelEntity(pattern));
  ASSERT_TRUE(hatch);
  EXPECT_EQ(hatch->GetEntType(), ceHatch);
  EXPECT_EQ(hatch->GetElevation().Z, 1.5) << "the elevation comes from the 30 before the paths";
  ASSERT_EQ(hatch->BoundaryDataCount(), 2);
  // The value 2 in group 92 marks a polyline path. There 72 says that bulges follow, 73 that the
  // path is closed, and 93 counts the vertices. In an edge path 93 counts edges and 72 is an
  // edge's type, so the codes mean different things by path.
  const Tkv2DBoundaryList* polyPath = hatch->GetBoundaryData(0);
  ASSERT_EQ(polyPath->Count(), 1);
  auto* polyline = dynamic_cast<Tkv2DPolyline*>(polyPath->GetItem(0));
  ASSERT_TRUE(polyline);
  EXPECT_TRUE(polyline->GetClosed());
  ASSERT_EQ(polyline->GetVertexesCount(), 3);
  ASSERT_EQ(polyline->GetBulgesCount(), 3);
  // The bulge 1 follows the second point (4,0), so it has index 1. The bulges of 0 are kept as
  // well, which is why there are as many bulges as vertices.
  EXPECT_EQ(polyline->GetBulge(1), 1.0);
  EXPECT_EQ(polyline->GetVertex(2).Y, 4.0);
  const Tkv2DBoundaryList* edgePath = hatch->GetBoundaryData(1);
  // Edge type 1 is the line from (0,0) to (5,0) and type 2 the arc about (5,5) with radius 5 from
  // 270 to 360 degrees. The arc starts at (5,0), exactly where the line ends.
  ASSERT_EQ(edgePath->Count(), 2);
  auto* line = dynamic_cast<Tkv2DLine*>(edgePath->GetItem(0));
  auto* arc = dynamic_cast<Tkv2DArc*>(edgePath->GetItem(1));
  ASSERT_TRUE(line && arc);
  EXPECT_EQ(line->GetEndPoint().X, 5.0);
  EXPECT_EQ(arc->GetCenterPoint().Y, 5.0);
  EXPECT_EQ(arc->GetRadius(), 5.0);

  // A solid fill is a curve polygon with the same paths.
  TObjectPtr<TkvCADdxfImage> solid = LoadDXF(EntHatchFile(paths, "AC1015", "1"));
  auto* polygon = EntityAs<TkvCADCurvePolygon>(EntModelEntity(solid));
  ASSERT_TRUE(polygon);
  EXPECT_EQ(polygon->GetEntType(), ceCurvePolygon);
  EXPECT_EQ(polygon->BoundaryDataCount(), 2);
  // The polygon stands in the hatch's place: one record gives one entity, with no pattern hatch
  // left beside it.
  EXPECT_EQ(EntModelCount(solid), 1);
}

// Covers two parts of a hatch that depend on the version or on optional groups: the gradient
// written after the pattern data, and the 97 after a spline edge, whose meaning changes with
// R2010.
TEST(DXFReaderEntities, HatchGradientAndSplineFitDataByVersion)
{
  // 453 announces two colours, and each is a 463 (its position) followed by a colour index 63 and
  // a true colour 421. The true colours are 255, which is 0000FF, and 16711680, which is FF0000 in
  // hexadecimal.
  const TGroups gradient{{91, "0"}, {75, "0"}, {76, "1"}, {98, "0"}, {450, "1"}, {451, "0"}, {452, "0"},
                         {453, "2"}, {460, "1.5707963267948966"}, {461, "0"}, {462, "0"}, {463, "0"}, {63, "5"},
                         {421, "255"}, {463, "1"}, {63, "2"}, {421, "16711680"}, {470, "LINEAR"}};
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(EntHatchFile(gradient, "AC1018", "1"));
  auto* polygon = EntityAs<TkvCADGradientPolygon>(EntModelEntity(picture));
  ASSERT_TRUE(polygon);
  // Each stop has both an index and a true colour, and the true colour wins: the stops are RGB and
  // not the indices 5 and 2.
  EXPECT_EQ(polygon->GetGradientColorCAD(0).Active, acRGBColor);
  EXPECT_EQ(polygon->GetGradientColorCAD(1).Active, acRGBColor);
  EXPECT_NE(polygon->GetGradientColor(0), polygon->GetGradientColor(1));
  // The angle in group 460 is in radians, and half of pi comes out as 90 degrees.
  EXPECT_NEAR(polygon->GetGradientAngle(), 90.0, 1e-9);

  // A spline edge, then a 97: the fit-data count from R2010 on (the path goes on), the end of the path before.
  const TGroups spline{{91, "1"}, {92, "0"}, {93, "2"}, {72, "4"}, {94, "3"}, {73, "0"}, {74, "0"}, {95, "8"},
                       {96, "4"}, {40, "0"}, {40, "0"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"},
                       {40, "1"}, {10, "0"}, {20, "0"}, {10, "1"}, {20, "1"}, {10, "2"}, {20, "1"}, {10, "3"},
                       {20, "0"}, {97, "0"}, {72, "1"}, {10, "3"}, {20, "0"}, {11, "0"}, {21, "0"}, {97, "0"},
                       {75, "0"}, {76, "1"}, {98, "0"}};
  // With AC1024 the first 97 is taken as zero fit points, so the line after it becomes the second
  // edge announced by 93. With AC1021 the same 97 counts the path's source objects and ends the
  // path after the spline alone.
  for (const char* version : {"AC1024", "AC1021"}) {
    SCOPED_TRACE(version);
    TObjectPtr<TkvCADdxfImage> read = LoadDXF(EntHatchFile(spline, version));
    auto* hatch = EntityAs<TkvCADHatch>(EntModelEntity(read));
    ASSERT_TRUE(hatch);
    // At least one path is enough here, since the groups left over after the early end of the
    // AC1021 path are not what the test is about. The exact count is checked for AC1024 below.
    ASSERT_GE(hatch->BoundaryDataCount(), 1);
    const Tkv2DBoundaryList* path = hatch->GetBoundaryData(0);
    auto* curve = dynamic_cast<Tkv2DSpline*>(path->GetItem(0));
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->GetDegree(), 3);
    if (std::string(version) == "AC1024") {
      EXPECT_EQ(path->Count(), 2) << "the 97 is the spline's fit-data count";
      EXPECT_EQ(hatch->BoundaryDataCount(), 1);
    } else {
      EXPECT_EQ(path->Count(), 1) << "the 97 closes the path";
    }
  }
}

// Checks that the count of dashes in group 79 is believed in steps: a true count is read, a count
// too large for the file ends the load with an error, and a value that does not fit the group
// costs just the hatch.
TEST(DXFReaderEntities, HatchDashCountsAndMultiPolygons)
{
  // One pattern line: angle 53, base point 43/44, offset 45/46, then the count 79 and as many 49
  // groups. The 79 is at index 12 of this list, and the cases below change it by that index, so a
  // group added before it moves the index.
  const TGroups dashes{{91, "0"}, {75, "0"}, {76, "1"}, {52, "0"}, {41, "1"}, {77, "0"}, {78, "1"}, {53, "45"},
                       {43, "0"}, {44, "0"}, {45, "-2"}, {46, "2"}, {79, "2"}, {49, "1"}, {49, "-0.5"}};
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(EntHatchFile(dashes));
  auto* hatch = EntityAs<TkvCADHatch>(EntModelEntity(picture));
  ASSERT_TRUE(hatch);
  ASSERT_EQ(hatch->HatchPatternData()->PatternCount(), 1);
  const auto* line = hatch->HatchPatternData()->GetPattern(0);
  ASSERT_TRUE(line->Lines);
  EXPECT_EQ(line->Lines->Count(), 2);
  // The offset is kept as the file writes it, (-2, 2). Turned into the direction of the 45 degree
  // line, its Y would be about 2.83 and not 2.
  EXPECT_EQ(line->Offset.Y, 2.0);

  // A dash count no file of this size could hold is the reader's error with its line.
  TGroups huge = dashes;
  // 32767 is the largest value a signed 16-bit group can hold, so it passes as a number. It fails
  // later, because the file holds just two dash lengths.
  huge[12].Value = "32767";
  const std::string error = dxfrtest::LoadError(EntHatchFile(huge));
  EXPECT_NE(error.find("DXF read error on line"), std::string::npos) << error;
  // One beyond the 16 bits of its group is no count: the hatch is left out, and the warning says why.
  for (const char* count : {"2147483647", "2147483648", "100000000"}) {
    // The three values lie below, at and just past the limit of a signed 32-bit number. They must
    // be handled alike, so the one that overflows may not wrap round to a small or negative count
    // that looks valid.
    SCOPED_TRACE(count);
    huge[12].Value = count;
    TObjectPtr<TkvCADdxfImage> left = LoadDXF(EntHatchFile(huge));
    EXPECT_FALSE(EntityAs<TkvCADHatch>(EntModelEntity(left)));
    // Just one warning may come, and it quotes the value as the file writes it. The load itself
    // goes through, unlike with 32767.
    ASSERT_EQ(left->LoadWarnings().size(), 1u);
    EXPECT_NE(UnicodeToUtf8(left->LoadWarnings()[0]).find(std::string("the value \"") + count + "\" of group 79"),
              std::string::npos);
  }

  // A multi-polygon: each path one closed polyline, the fill colour and the offset from 11/21.
  TObjectPtr<TkvCADdxfImage> mpolygon = LoadDXF(EntFileOf(
      {{0, "MPOLYGON"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {2, "SOLID"}, {70, "1"}, {71, "1"}, {91, "1"},
       {92, "2"}, {73, "1"}, {72, "0"}, {93, "3"}, {10, "0"}, {20, "0"}, {10, "2"}, {20, "0"}, {10, "2"},
       {20, "2"}, {76, "1"}, {63, "3"}, {11, "7"}, {21, "8"}, {99, "0"}}));
  // In an MPOLYGON the closed flag 73 comes before the bulge flag 72, the other way round than in
  // a HATCH. Read in the hatch's order, the path would be open and expect bulges that are not
  // there.
  auto* multi = EntityAs<TkvCADMPolygon>(EntModelEntity(mpolygon));
  ASSERT_TRUE(multi);
  EXPECT_TRUE(multi->GetSolidFill());
  // The fill colour comes from the 63 after the paths, and the offset (7, 8) from the 11/21 after
  // that. The path has no 11, so the offset cannot be mixed up with a path point.
  EXPECT_EQ(multi->GetFillColor().Color, 3u);
  EXPECT_EQ(multi->GetOffset().X, 7.0);
  EXPECT_EQ(multi->GetOffset().Y, 8.0);
  ASSERT_EQ(multi->BoundaryDataCount(), 1);
  auto* ring = dynamic_cast<Tkv2DPolyline*>(multi->GetBoundaryData(0)->GetItem(0));
  ASSERT_TRUE(ring);
  EXPECT_TRUE(ring->GetClosed());
  EXPECT_EQ(ring->GetVertexesCount(), 3);
}

// Reads one block body by both ways into the document: into the block that a BLOCK_RECORD has
// already made, and straight into the BLOCKS section of a file without records.
TEST(DXFReaderEntities, BlocksWithAndWithoutTheirRecords)
{
  const TGroups blockBody{{0, "BLOCK"}, {8, "0"}, {2, "PART"}, {70, "0"}, {10, "1"}, {20, "2"}, {30, "0"},
                          {3, "PART"}, {0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"},
                          {0, "ENDBLK"}, {8, "0"}};
  // With a BLOCK_RECORD the block fills the record's block; an R12 file adds it to the BLOCKS section alone.
  const TGroups records =
      Table("BLOCK_RECORD", {{0, "BLOCK_RECORD"}, {5, "60"}, {2, "*Model_Space"}, {0, "BLOCK_RECORD"},
                             {5, "61"}, {2, "PART"}});
  for (const bool withRecord : {true, false}) {
    SCOPED_TRACE(withRecord);
    const TGroups header = Section("HEADER", {{9, "$ACADVER"}, {1, withRecord ? "AC1015" : "AC1009"}});
    TObjectPtr<TkvCADdxfImage> picture =
        withRecord ? LoadDXF(FileOf({header, Section("TABLES", records), Section("BLOCKS", blockBody)}))
                   : LoadDXF(FileOf({header, Section("BLOCKS", blockBody)}));
    TkvDXFConverter* doc = picture->GetConverter();
    int named = 0;
    TkvDXFBlock* part = nullptr;
    // Walks the whole section and counts instead of searching by name, because a search would hide
    // a second PART. Two blocks of that name would mean that the body was added beside the
    // record's block and not filled into it.
    for (TkvDXFEntity* block : *doc->GetSection(csBlocks))
      if (block && UpperCase(block->GetName()) == u"PART") {
        ++named;
        part = EntityAs<TkvDXFBlock>(block);
      }
    ASSERT_EQ(named, 1);
    ASSERT_TRUE(part);
    // The LINE is the one child; the ENDBLK closes the block and is not counted. The base point
    // 10/20 of the BLOCK becomes the offset, so its Y is 2.
    EXPECT_EQ(part->GetCount(), 1);
    EXPECT_EQ(part->GetOffset().Y, 2.0);
    if (withRecord) {
      auto* record = EntityAs<TkvDXFBlockRecord>(doc->GetSection(csBlockRecords)->FindEntByName(u"PART"));
      ASSERT_TRUE(record);
      EXPECT_EQ(record->GetBlock(), part);
    }
  }
}

// Ties each BLOCK to its record by the owner handle in group 330, with the name as the second
// choice. The four bodies come in an order that tests a shared handle, a missing record, a search
// after the section has grown, and the fallback.
TEST(DXFReaderEntities, BlocksFindTheirRecordsByOwnerHandle)
{
  // Records 61 and 62 share a handle (a damaged file): the last of them is the owner, as a search from the end
  // finds it. A BLOCK read after a block was added at the end of the section still finds its record, and one whose
  // owner is no record falls back on its name.
  const TGroups records = Table(
      "BLOCK_RECORD", {{0, "BLOCK_RECORD"}, {5, "60"}, {2, "*Model_Space"}, {0, "BLOCK_RECORD"}, {5, "61"},
                       {2, "FIRST"}, {0, "BLOCK_RECORD"}, {5, "61"}, {2, "SECOND"}, {0, "BLOCK_RECORD"}, {5, "63"},
                       {2, "THIRD"}});
  // AX serves twice: it ends the block's handle (71 to 74) and is the start X of its single line.
  // The X found in a block later tells which BLOCK record filled it.
  const auto block = [](const std::string& AOwner, const std::string& AName, const std::string& AX) {
    return TGroups{{0, "BLOCK"}, {5, "7" + AX}, {330, AOwner}, {8, "0"}, {2, AName}, {70, "0"}, {10, "0"},
                   {20, "0"}, {30, "0"}, {0, "LINE"}, {8, "0"}, {10, AX}, {20, "0"}, {11, "1"}, {21, "1"},
                   {0, "ENDBLK"}, {8, "0"}};
  };
  // Traced through: owner 61 goes to SECOND, the last record with that handle. Owner 99 has no
  // record and EXTRA is new, so it is added at the end. Owner 63 must still find THIRD, and owner
  // 98 leads nowhere, so FIRST is found by its name.
  const TGroups blocks = Concat({block("61", "SECOND", "1"), block("99", "EXTRA", "2"), block("63", "THIRD", "3"),
                                 block("98", "FIRST", "4")});
  TObjectPtr<TkvCADdxfImage> picture =
      LoadDXF(FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}), Section("TABLES", records),
                      Section("BLOCKS", blocks)}));
  TkvDXFConverter* doc = picture->GetConverter();
  // Gives -1 when the block is missing, holds other than one entity, or holds no line. The real
  // values are 1 to 4, so -1 cannot pass for one of them, and a body read twice into one block
  // shows as well.
  const auto lineX = [doc](const char16_t* AName) {
    TkvDXFBlock* found = doc->BlockByName(AName);
    auto* line = found && found->GetCount() == 1 ? EntityAs<TkvDXFLine>(found->GetEntity(0)) : nullptr;
    return line ? line->GetPoint().X : -1.0;
  };
  EXPECT_EQ(lineX(u"SECOND"), 1.0);
  EXPECT_EQ(lineX(u"EXTRA"), 2.0);
  EXPECT_EQ(lineX(u"THIRD"), 3.0);
  EXPECT_EQ(lineX(u"FIRST"), 4.0);
  std::vector<UnicodeString> names;
  for (TkvDXFEntity* child : *doc->GetSection(csBlocks))
    if (child) names.push_back(UpperCase(child->GetName()));
  // No block more than the records' and EXTRA's (and the arrow block the document adds).
  EXPECT_EQ(names, (std::vector<UnicodeString>{u"*MODEL_SPACE", u"FIRST", u"SECOND", u"THIRD", u"EXTRA",
                                               u"_CLOSEDFILLED"}));
}

// An attribute's lock is stored in two ways: before R2007 as the second 1070 of "AcDbAttr"
// extended data, from R2007 on as group 280. Each form is tried in both versions, and the one
// foreign to the version must be ignored.
TEST(DXFReaderEntities, AttributeCaretsAndLocksByVersion)
{
  struct TCase {
    const char* Version;
    TGroups Lock;
    bool Locked;
  };
  const TCase cases[] = {
      {"AC1018", {{1001, "AcDbAttr"}, {1070, "0"}, {1070, "1"}}, true},
      {"AC1018", {{280, "1"}}, false},  // before R2007 a 280 is no lock
      {"AC1021", {{280, "1"}}, true},
      {"AC1021", {{1001, "AcDbAttr"}, {1070, "0"}, {1070, "1"}}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Version) + " " + std::to_string(c.Lock.front().Code));
    // The lock groups go at the end, as extended data has to follow the record's other groups. The
    // tag is written with a space after it, which the reader takes off.
    TGroups groups{{0, "ATTDEF"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "2.5"}, {1, "a^ b"},
                   {3, "Prompt"}, {2, "TAG "}, {70, "0"}, {74, "2"}};
    groups.insert(groups.end(), c.Lock.begin(), c.Lock.end());
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(EntFileOf(groups, c.Version));
    auto* attdef = EntityAs<TkvDXFAttdef>(EntModelEntity(picture));
    ASSERT_TRUE(attdef);
    EXPECT_EQ(UnicodeToUtf8(attdef->GetValue()), "a^b") << "a caret written \"^ \" is the caret alone";
    EXPECT_EQ(UnicodeToUtf8(attdef->GetTag()), "TAG");
    EXPECT_EQ(attdef->GetLockPosition(), c.Locked);
  }
}

// The record holds 72 twice, first 1 and then 0. A reader that lets the last value win would give
// 0, left-aligned, so the first check fails as soon as the later flag is taken for the
// justification.
TEST(DXFReaderEntities, TheJustificationOfAnR2018AttributeIsItsTextPartsNotTheFlagAfterItsType)
{
  // R2018 writes, after the attribute's lock, its type (71), a flag of its own in 72 and the alignment point again;
  // the text is centred by the 72 of its text part.
  const TGroups groups{{0, "ATTDEF"}, {8, "0"}, {100, "AcDbEntity"}, {100, "AcDbText"}, {10, "-13.5"}, {20, "1"},
                       {30, "0"}, {40, "3"}, {1, "VIEW"}, {72, "1"}, {11, "0"}, {21, "1"}, {31, "0"},
                       {100, "AcDbAttributeDefinition"}, {3, "Enter view"}, {2, "VIEW"}, {70, "0"}, {280, "0"},
                       {71, "1"}, {72, "0"}, {11, "0"}, {21, "1"}, {31, "0"}};
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(EntFileOf(groups, "AC1032"));
  auto* attdef = EntityAs<TkvDXFAttdef>(EntModelEntity(picture));
  ASSERT_TRUE(attdef);
  EXPECT_EQ(attdef->GetHAlign(), 1);
  // The alignment point is written twice with the same values, so this check shows that it is
  // read, but not from which of the two places.
  EXPECT_EQ(attdef->GetPoint1().Y, 1.0);
}

// Gives each record the true values first and different ones under the same codes in the embedded
// part. Any group of the subsection that leaks into the text changes one of the values checked
// below.
TEST(DXFReaderEntities, EmbeddedObjectsLeaveTheGroupsOfTheirTextAlone)
{
  // From R2018 a multi-line text, and an attribute of several lines, ends in an "Embedded Object" subsection whose
  // groups reuse the codes of the text's own (its columns: direction 10, insertion point 11, width 40, column type
  // 71 ...; an attribute's multi-line text). Extended data after it is the record's again.
  const TGroups embedded{{101, "Embedded Object"}, {70, "1"}, {10, "1"}, {20, "0"}, {30, "0"}, {11, "0"},
                         {21, "67"}, {31, "0"}, {40, "20"}, {41, "0"}, {46, "12"}, {71, "2"}, {72, "3"},
                         {1, "other"}, {7, "OTHER"}, {73, "0"}, {44, "24.6"}, {45, "1.2"}, {74, "0"}};
  // The position is (0, 67) and the height 1. The subsection has 10/20 as (1, 0) and 40 as 20, so
  // point and height both tell which of the two was read.
  const TGroups text{{8, "0"}, {10, "0"}, {20, "67"}, {30, "0"}, {40, "1"}, {1, "Column"}, {7, "NOTES"}};
  const TGroups attribute{{100, "AcDbAttribute"}, {2, "TAG"}, {70, "0"}, {280, "0"}};
  const TGroups lock{{1001, "AcDbAttr"}, {1070, "0"}, {1070, "1"}};
  struct TCase {
    const char* Name;
    const char* Version;
    TGroups Groups;
    bool Locked;
  };
  const TCase cases[] = {
      {"MTEXT", "AC1032",
       Concat({{{0, "MTEXT"}}, text, {{41, "30"}, {71, "1"}, {72, "5"}, {73, "1"}, {44, "1"}}, embedded}), false},
      {"ATTDEF", "AC1032", Concat({{{0, "ATTDEF"}}, text, attribute, embedded}), false},
      {"ATTRIB of an insert", "AC1032",
       Concat({{{0, "INSERT"}, {8, "0"}, {66, "1"}, {2, "B"}, {10, "0"}, {20, "0"}, {30, "0"}, {0, "ATTRIB"}}, text,
               attribute, embedded, {{0, "SEQEND"}, {8, "0"}}}),
       false},
      {"extended data after the subsection", "AC1018", Concat({{{0, "ATTDEF"}}, text, attribute, embedded, lock}),
       true},
  };
  // OTHER, the style the subsection names, is in the table too. If its group 7 were taken for the
  // text's, it would resolve to a real style and be seen in the name check.
  const TGroups styles = Table("STYLE", {{0, "STYLE"}, {2, "NOTES"}, {3, "txt"}, {0, "STYLE"}, {2, "OTHER"}});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(EntFileOf(c.Groups, c.Version, styles));
    TkvDXFEntity* entity = EntModelEntity(picture);
    // For the insert the attribute to check is its first child. The second test keeps an MTEXT
    // itself from being swapped for a child of its own, and an insert without attributes gives
    // null, which the next check reports.
    if (auto* insert = EntityAs<TkvDXFInsert>(entity); insert && !EntityAs<TkvDXFMText>(insert))
      entity = insert->GetCount() > 0 ? insert->GetEntity(0) : nullptr;
    ASSERT_TRUE(entity);
    if (auto* mtext = EntityAs<TkvDXFMText>(entity)) {
      EXPECT_EQ(mtext->GetPoint().Y, 67.0);
      EXPECT_EQ(mtext->GetPoint().X, 0.0);
      EXPECT_EQ(mtext->GetHeight(), 1.0);
      // The text's own groups 41, 71, 73 and 44 are 30, 1, 1 and 1, against 0, 2, 0 and 24.6 in
      // the subsection.
      EXPECT_EQ(mtext->GetRectWidth(), 30.0);
      EXPECT_EQ(mtext->GetAlign(), 1);
      EXPECT_EQ(mtext->GetLineSpacingFactor(), 1.0);
      EXPECT_EQ(mtext->GetLineSpacingStyle(), 1);
      EXPECT_EQ(UnicodeToUtf8(mtext->GetText()), "Column");
      EXPECT_EQ(GetLinkOrEntityName(mtext->GetStyle()), u"NOTES");
      continue;
    }
    auto* attdef = EntityAs<TkvDXFAttdef>(entity);
    ASSERT_TRUE(attdef);
    EXPECT_EQ(attdef->GetPoint().Y, 67.0);
    EXPECT_EQ(attdef->GetPoint().X, 0.0);
    EXPECT_EQ(attdef->GetHeight(), 1.0);
    // The subsection of an attribute is its multi-line text, whose text is the value.
    ASSERT_TRUE(attdef->IsMultiLine());
    // For an attribute the value comes from the subsection, "other" and not "Column", while
    // position, height, tag and style stay those of the record itself.
    EXPECT_EQ(UnicodeToUtf8(attdef->GetValue()), "other");
    EXPECT_EQ(UnicodeToUtf8(attdef->GetTag()), "TAG");
    EXPECT_EQ(GetLinkOrEntityName(attdef->GetStyle()), u"NOTES");
    // Just the last case is locked. Its extended data comes after the subsection, so this shows
    // that a 1001 ends the subsection and that the lock is read again as the record's.
    EXPECT_EQ(attdef->GetLockPosition(), c.Locked);
  }
}

TEST(DXFReaderEntities, TheColumnsOfAnR2018FileStandWhereTheirTextsSay)
{
  // tests/dxf/files: three multi-line texts of one column layout, each with its "Embedded Object" subsection.
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(
      qtest::ReadFileBytes(std::string(QUORVEX_SOURCE_DIR) + "/tests/dxf/files/mtext_columns_embedded_object.dxf"));
  // The file is found through QUORVEX_SOURCE_DIR, which the build has to define as the root of the
  // source tree. One entity per text means that the subsections make none of their own.
  ASSERT_EQ(EntModelCount(picture), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto* mtext = EntityAs<TkvDXFMText>(EntModelEntity(picture, i));
    ASSERT_TRUE(mtext);
    // The columns start 67 apart, at 0, 67 and 134, and are 60 wide, which leaves a gap of 7. A
    // point taken from a subsection would move a text away from this grid.
    EXPECT_EQ(mtext->GetPoint().X, 67.0 * i);
    EXPECT_EQ(mtext->GetPoint().Y, 0.0);
    EXPECT_EQ(mtext->GetHeight(), 1.0);
    EXPECT_EQ(mtext->GetRectWidth(), 60.0);
    EXPECT_EQ(mtext->GetAlign(), 1);
  }
}

// This spline is given by fit points alone: 72 and 73 state no knots and no control points. What
// shapes the curve is then the tolerance 44 and the tangents 12/22/32 and 13/23/33, so none of
// these may be lost.
TEST(DXFReaderEntities, AFitSplineKeepsItsFlagsFitToleranceAndTangents)
{
  // The flags 1064 are 1024 + 32 + 8. They must come back as one whole number, including bits the
  // reader has no use for itself.
  TGroups spline{{0, "SPLINE"}, {8, "0"}, {70, "1064"}, {71, "3"}, {72, "0"}, {73, "0"}, {74, "3"}, {44, "0.25"},
                 {12, "1"}, {22, "0"}, {32, "0"}, {13, "0"}, {23, "-1"}, {33, "0"}};
  // The fit points lie on a parabola, (0,0), (1,1) and (2,4), and match the count of 3 in group
  // 74.
  for (int i = 0; i < 3; ++i) {
    spline.push_back({11, std::to_string(i)});
    spline.push_back({21, std::to_string(i * i)});
    spline.push_back({31, "0"});
  }
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(EntFileOf(spline));
  auto* curve = EntityAs<TkvDXFSpline>(EntModelEntity(picture, 0));
  ASSERT_TRUE(curve);
  EXPECT_EQ(curve->GetFlags(), 1064);
  EXPECT_EQ(curve->GetFitTolerance(), 0.25);
  EXPECT_EQ(curve->FitCount(), 3);
  EXPECT_EQ(curve->GetBeginningTangent(), (TFPoint{1, 0, 0}));
  EXPECT_EQ(curve->GetEndingTangent(), (TFPoint{0, -1, 0}));
}

// Loads a spline by control points and a text split over several groups from one file, then a
// paper-space viewport of an R12 file, whose view data is held in extended data.
TEST(DXFReaderEntities, SplinesMultilineTextsAndViewportsOfOlderFiles)
{
  TGroups spline{{0, "SPLINE"}, {8, "0"}, {70, "8"}, {71, "3"}, {72, "8"}, {73, "4"}, {74, "0"}};
  // The counts fit together: 4 control points and degree 3 need 4 + 3 + 1 = 8 knots. Four equal
  // knots at each end make the curve start and end on its outer control points.
  for (const char* knot : {"0", "0", "0", "0", "1", "1", "1", "1"}) spline.push_back({40, knot});
  for (int i = 0; i < 4; ++i) {
    spline.push_back({10, std::to_string(i)});
    spline.push_back({20, std::to_string(i % 2)});
    spline.push_back({30, "0"});
  }
  const TGroups mtext{{0, "MTEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {40, "2.5"}, {3, "one "},
                      {3, "two "}, {1, "three"}};
  TGroups all = spline;
  all.insert(all.end(), mtext.begin(), mtext.end());
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(EntFileOf(all));
  auto* curve = EntityAs<TkvDXFSpline>(EntModelEntity(picture, 0));
  auto* text = EntityAs<TkvDXFMText>(EntModelEntity(picture, 1));
  ASSERT_TRUE(curve && text);
  EXPECT_EQ(curve->Controls().Count(), 4);
  EXPECT_EQ(curve->Knots().Count(), 8);
  EXPECT_EQ(curve->GetDegree(), 3);
  EXPECT_EQ(curve->Controls()[3].X, 3.0);
  EXPECT_EQ(UnicodeToUtf8(text->GetText()), "one two three") << "every 3 in order, then the 1";

  // A viewport of an R12 file: its "ACAD" data freezes a layer the file has no entry of, which is made.
  TObjectPtr<TkvCADdxfImage> old = LoadDXF(EntFileOf(
      {{0, "VIEWPORT"}, {8, "0"}, {67, "1"}, {10, "5"}, {20, "5"}, {30, "0"}, {40, "10"}, {41, "8"}, {68, "2"},
       {69, "2"}, {1001, "ACAD"}, {1000, "MVIEW"}, {1002, "{"}, {1070, "16"}, {1010, "0"}, {1020, "0"},
       {1030, "0"}, {1010, "0"}, {1020, "0"}, {1030, "1"}, {1040, "0"}, {1040, "20"}, {1040, "3"}, {1040, "4"},
       {1002, "{"}, {1003, "HIDDEN STUFF"}, {1002, "}"}, {1002, "}"}},
      "AC1009"));
  TkvDXFConverter* doc = old->GetConverter();
  auto* frozen = EntityAs<TkvDXFLayer>(doc->GetSection(csLayers)->FindEntByName(u"HIDDEN STUFF"));
  ASSERT_TRUE(frozen) << "the frozen layer is made";
  TkvDXFViewport* viewport = nullptr;
  // Starts at 1 because layout 0 is model space, and the 67 of the record puts the viewport into
  // paper space. Both loops stop at the first viewport found.
  for (int i = 1; i < doc->LayoutsCount() && !viewport; ++i)
    if (const TkvDXFEntity* paper = doc->GetLayout(i)->GetPaperSpaceBlockIfAny())
      for (int j = 0; j < paper->GetCount() && !viewport; ++j) viewport = EntityAs<TkvDXFViewport>(paper->GetEntity(j));
  ASSERT_TRUE(viewport);
  ASSERT_EQ(viewport->FrozenLayers().Count(), 1);
  // The viewport keeps frozen layers by handle and not by name, so the layer made for "HIDDEN
  // STUFF" needs a handle of its own to be referred to.
  EXPECT_EQ(viewport->FrozenLayers()[0], static_cast<int64_t>(frozen->GetHandle()));
}

// A multi-line text given neither a direction nor a rotation runs along the world X axis whatever its extrusion (the
// top-to-bottom mirror of a text turns only its extrusion over); a rotation or a direction turns it as given.
TEST(DXFReaderEntities, AMultiLineTextWithoutDirectionRunsAlongTheWorldXAxis)
{
  // The direction is judged by the text's box: the insertion point is at X = 100 with attachment 1
  // (top left), so the box grows from there to the right or to the left.
  struct TCase {
    const char* Name;
    TGroups Groups;
    bool RunsTowardPlusX;
  };
  // With the extrusion (0,0,-1) the X axis of the entity's own plane points along world -X. A
  // rotation of 0 (group 50) is measured in that plane and so runs to the left, while a text with
  // no rotation at all runs to the right.
  const TGroups flipped{{210, "0"}, {220, "0"}, {230, "-1"}};
  const std::vector<TCase> cases{
      {"upright", {}, true},
      {"mirrored top to bottom", flipped, true},
      {"mirrored left to right", Concat({flipped, {{11, "-1"}, {21, "0"}, {31, "0"}}}), false},
      {"turned by a direction", {{11, "-1"}, {21, "0"}, {31, "0"}}, false},
      {"flipped, turned in its plane", Concat({flipped, {{50, "0"}}}), false},
  };
  for (const TCase& c : cases) {
    const TGroups mtext = Concat({{{0, "MTEXT"}, {8, "0"}, {10, "100"}, {20, "50"}, {30, "0"}, {40, "2.5"},
                                   {71, "1"}, {1, "Some text to measure"}},
                                  c.Groups});
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(EntFileOf(mtext));
    // The result is not used: the call stands here so that the extents are asked for before the
    // text's own box is read.
    picture->GetExtents();
    auto* text = EntityAs<TkvDXFMText>(EntModelEntity(picture, 0));
    ASSERT_TRUE(text) << c.Name;
    const TFRect box = text->GetBox();
    ASSERT_FALSE(IsInvalidBox(box)) << c.Name;
    if (c.RunsTowardPlusX) {
      // The box may start half a unit off 100, as the first letter need not touch the insertion
      // point. The limits 110 and 90 only ask for a clear length in the right direction and do not
      // depend on a font's exact widths.
      EXPECT_NEAR(box.Left, 100, 0.5) << c.Name;
      EXPECT_GT(box.Right, 110) << c.Name;
    } else {
      EXPECT_NEAR(box.Right, 100, 0.5) << c.Name;
      EXPECT_LT(box.Left, 90) << c.Name;
    }
  }
}

// Bytes as the hexadecimal digits of binary chunks, at most 127 bytes a chunk.
TGroups EntHexChunks(const std::vector<uint8_t>& ABytes)
{
  // Writes the high half of a byte first, so 0x4F becomes "4F". A stream of 300 bytes gives chunks
  // of 127, 127 and 46 bytes, that is 254, 254 and 92 digits, and an empty stream gives no chunk.
  static const char digits[] = "0123456789ABCDEF";
  TGroups chunks;
  for (size_t at = 0; at < ABytes.size(); at += 127) {
    std::string hex;
    for (size_t i = at; i < ABytes.size() && i < at + 127; ++i) {
      hex += digits[ABytes[i] >> 4];
      hex += digits[ABytes[i] & 15];
    }
    chunks.push_back({310, hex});
  }
  return chunks;
}

// Shows that the state records of a proxy's graphics (colour, layer) hold for what comes after
// them, and that a shape before them takes its colour and layer from the proxy entity itself.
TEST(DXFReaderEntities, ProxyGraphicsBecomeTheProxysSubEntities)
{
  // A polyline of the proxy's pen, then a colour and a layer by index, and a second polyline.
  qtest::ProxyGraphicsWriter w;
  // Records 6 are the polylines, 14 sets the colour and 16 the layer. Their order is the point of
  // the test: moved before the first polyline, 14 and 16 would change that one too.
  w.Record(6, qtest::ProxyFields().Points({{0, 0, 0}, {1, 0, 0}}));
  w.Record(14, qtest::ProxyFields().Int(3));
  w.Record(16, qtest::ProxyFields().Int(1));
  w.Record(6, qtest::ProxyFields().Points({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
  const std::vector<uint8_t> stream = w.Bytes();
  // The proxy has colour 5 and the layer PROXIES, both unlike the 3 and SECOND set in the stream.
  // Group 92 states the stream's size in bytes, not in digits, and stands before the chunks.
  TGroups proxy{{0, "ACAD_PROXY_ENTITY"}, {8, "PROXIES"}, {62, "5"}, {90, "498"}, {91, "500"},
                {92, std::to_string(stream.size())}};
  for (const dxfrtest::TGroup& chunk : EntHexChunks(stream)) proxy.push_back(chunk);
  proxy.push_back({93, "0"});
  // The order of the records matters, because the stream names a layer by its place counted from
  // 0: "0" is 0, SECOND is 1 and PROXIES is 2.
  const TGroups tables = Table("LAYER", {{0, "LAYER"}, {2, "0"}, {70, "0"}, {62, "7"}, {0, "LAYER"},
                                         {2, "SECOND"}, {70, "0"}, {62, "1"}, {0, "LAYER"}, {2, "PROXIES"},
                                         {70, "0"}, {62, "2"}});
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(EntFileOf(proxy, "AC1015", tables));
  auto* entity = EntityAs<TkvDXFProxy>(EntModelEntity(picture));
  ASSERT_TRUE(entity);
  // Four records give two entities, since colour and layer records change the state and draw
  // nothing.
  ASSERT_EQ(entity->GetCount(), 2);
  const TkvDXFEntity* first = entity->GetEntity(0);
  const TkvDXFEntity* second = entity->GetEntity(1);
  EXPECT_EQ(first->GetColorCAD().Color, 5u) << "the proxy's colour where the stream gives none";
  EXPECT_EQ(UnicodeToUtf8(first->GetLayer()->GetName()), "PROXIES");
  EXPECT_EQ(second->GetColorCAD().Color, 3u);
  EXPECT_EQ(UnicodeToUtf8(second->GetLayer()->GetName()), "SECOND") << "layer 1 of the table";

  // A stream cut short keeps what it made, and a load of it ends normally.
  std::vector<uint8_t> cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() - 10));
  // This record also leaves out the byte count 92, so the chunks alone tell how long the stream
  // is.
  TGroups damaged{{0, "ACAD_PROXY_ENTITY"}, {8, "0"}, {90, "498"}};
  for (const dxfrtest::TGroup& chunk : EntHexChunks(cut)) damaged.push_back(chunk);
  TObjectPtr<TkvCADdxfImage> kept = LoadDXF(EntFileOf(damaged));
  auto* partial = EntityAs<TkvDXFProxy>(EntModelEntity(kept));
  ASSERT_TRUE(partial);
  // The last 10 bytes are missing, so the first polyline is still whole and must be there. Whether
  // anything is made of the damaged end is left open.
  EXPECT_GE(partial->GetCount(), 1);
}

// A MESH of a square pyramid: five vertices, four triangles and the base, with the face list given.
TGroups EntMesh(const std::string& AVertexCount, const std::string& AFaceListSize, const TGroups& AExtra = {})
{
  // The counts are parameters apart from the data: five vertices and 21 list values are written
  // whatever AVertexCount and AFaceListSize claim. That lets a test state too few or far too many.
  TGroups mesh{{0, "MESH"}, {8, "0"}, {100, "AcDbSubDMesh"}, {71, "2"}, {72, "0"}, {91, "0"},
               {92, AVertexCount}};
  const double vertices[5][3] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 2}};
  for (const auto& v : vertices) {
    mesh.push_back({10, std::to_string(v[0])});
    mesh.push_back({20, std::to_string(v[1])});
    mesh.push_back({30, std::to_string(v[2])});
  }
  // The face list holds, for each face, its number of corners and then their vertex indices. Four
  // triangles take 4 values each and the base takes 5, so the true size is 4 * 4 + 5 = 21.
  mesh.push_back({93, AFaceListSize});
  for (const char* value : {"3", "0", "1", "4", "3", "1", "2", "4", "3", "2", "3", "4", "3", "3", "0", "4", "4",
                            "0", "3", "2", "1"})
    mesh.push_back({90, value});
  mesh.insert(mesh.end(), AExtra.begin(), AExtra.end());
  return mesh;
}

// Holds the declared counts against the data in three ways: a face list that is cut short, an
// index past the declared vertices, and counts too large for the file.
TEST(DXFReaderEntities, MeshFacesCountsAndOverruns)
{
  struct TCase {
    const char* Name;
    const char* Vertices;
    const char* FaceList;
    int Faces;
  };
  const TCase cases[] = {
      {"as declared", "5", "21", 5},
      {"more 90 values than the face list holds", "5", "8", 2},  // only the first two triangles
  };
  // The edges use group 90 as well, after their count 94. With them in the record, the reader has
  // to stop the face list by its size and may not take the edges' 90 values for more faces.
  const TGroups edges{{94, "2"}, {90, "0"}, {90, "1"}, {90, "1"}, {90, "2"}, {95, "0"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(EntFileOf(EntMesh(c.Vertices, c.FaceList, edges), "AC1024"));
    auto* mesh = EntityAs<TkvDXFProxy>(EntModelEntity(picture));
    ASSERT_TRUE(mesh);
    // A face list of 8 values holds "3 0 1 4" and "3 1 2 4", two whole triangles. The 13 values of
    // the list beyond that are passed over without losing the mesh.
    ASSERT_EQ(mesh->GetCount(), c.Faces);
    // The corners of the first triangle are the vertices 0, 1 and 4. GetPoint1 is thus the second
    // corner, vertex 1 at (2,0,0), and GetPoint2 the third, the apex (1,1,2), which gives the 2.0
    // in both checks.
    auto* face = EntityAs<TkvDXF3dFace>(mesh->GetEntity(0));
    ASSERT_TRUE(face);
    // The first triangle (0, 1, 4), or the base (0, 3, 2, 1) when the apex was dropped.
    EXPECT_EQ(face->GetPoint1().X, c.Faces > 1 ? 2.0 : 0.0);
    EXPECT_EQ(face->GetPoint2().Z, c.Faces > 1 ? 2.0 : 0.0);
  }
  // More vertices than declared: the faces naming vertex 4 name no vertex of the mesh, which is left out with a
  // warning (its faces were once passed over in silence).
  TGroups fewerVertices = EntMesh("4", "21", edges);
  // A circle follows the mesh to show that leaving the mesh out does not stop the reading of the
  // records after it.
  fewerVertices.insert(fewerVertices.end(), {{0, "CIRCLE"}, {8, "0"}, {40, "1"}});
  TObjectPtr<TkvCADdxfImage> fewer = LoadDXF(EntFileOf(fewerVertices, "AC1024"));
  const std::vector<std::string> warnings = dxfrtest::WarningsOf(*fewer);
  ASSERT_FALSE(warnings.empty());
  EXPECT_NE(warnings[0].find("of group 90 on line "), std::string::npos) << warnings[0];
  // The range comes from the declared count: 4 vertices allow the indices 0 to 3, although a fifth
  // vertex is written in the file.
  EXPECT_NE(warnings[0].find(" does not fit its field (0 to 3): the MESH it stands in was left out"),
            std::string::npos)
      << warnings[0];
  // The circle has moved up to index 0 and nothing stands at index 1, so no part of the mesh was
  // kept.
  EXPECT_TRUE(EntityAs<TkvDXFCircle>(EntModelEntity(fewer)));
  EXPECT_FALSE(EntModelEntity(fewer, 1));
  // Counts no file of that size holds: the reader's error with its line.
  for (const auto& [vertices, faces] : {std::pair{"100000000", "21"}, std::pair{"5", "2147483647"}}) {
    // One pair has a huge vertex count and the other a huge face list, so each count is tried
    // while the other one is true. The load has to end with the reader's own message and not with
    // a failed allocation.
    SCOPED_TRACE(std::string(vertices) + " " + faces);
    const std::string error = dxfrtest::LoadError(EntFileOf(EntMesh(vertices, faces), "AC1024"));
    EXPECT_NE(error.find("DXF read error on line"), std::string::npos) << error;
  }
}

}  // namespace
