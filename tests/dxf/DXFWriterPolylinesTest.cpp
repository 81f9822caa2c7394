// The writers of polylines, inserts, tables, dimensions, leaders and tolerances, and the arrow blocks of the
// DIMSTYLE records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "DXFWriterTestSupport.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvLayers.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvLeaders.h"
#include "entities/DXFConvTolerances.h"
#include "text/DXFConvTable.h"
#include "foundation/kvFunctionText.h"

namespace dxfwriterpolytest {

using namespace dxftest;
using namespace dxfwritertest;

using TNames = std::vector<std::string>;

// From R13 (where records have handles) every record of the BLOCKS and ENTITIES sections names its owner (330): the
// BLOCK_RECORD of its block or space, and for the vertices, attributes and SEQEND records the polyline or insert that
// holds them. A reader links a SEQEND in a block through it. Before R13 no record carries 330.
TEST(DXFWriterPolyline, EveryRecordNamesItsOwnerFromR13)
{
  auto picture = NewWriterPicture();
  TObjectPtr<TkvDXFBlock> owned(new TkvDXFBlock());
  owned->SetName(u"Door");
  TkvDXFBlock* door = owned.get();
  picture->GetConverter()->GetSection(csBlocks)->AddEntity(owned.release());
  door->AddEntity(PolylineOf({{{0, 0, 0}}, {{1, 0, 0}}}).release());
  picture->GetConverter()->Loads(door);
  Add(*picture, PolylineOf({{{0, 0, 0}}, {{5, 5, 0}}}).release());
  auto* insert = new TkvDXFInsert();
  insert->SetBlock(door);
  insert->AddEntity(NewAttrib(u"TAG", u"1", {0, 0, 0}));
  Add(*picture, insert);
  Add(*picture, new TkvDXFLine(), picture->GetLayout(1));

  for (const TkvDWGVersion version : {acR12, acR13, acR14, acR2000, acR2013}) {
    const std::string name = UnicodeToUtf8(DWGVersionString(version));
    const auto groups = Groups(Write(*picture, version));
    std::map<std::string, std::string> records;  // block record name, upper-cased as R14 writes BLOCK names -> handle
    const auto upper = [](std::string AName) {
      for (char& c : AName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return AName;
    };
    for (const auto& record : Records(Section(groups, "TABLES"), "BLOCK_RECORD"))
      records[upper(ValueOf(record, 2))] = ValueOf(record, 5);
    std::vector<std::string> wrong;
    size_t checked = 0;
    for (const char* section : {"BLOCKS", "ENTITIES"}) {
      std::string space, holder;
      const auto groupsOf = Section(groups, section);
      for (size_t i = 0; i < groupsOf.size(); ++i) {
        if (groupsOf[i].Code != 0) continue;
        std::vector<TGroup> record{groupsOf[i]};
        for (size_t j = i + 1; j < groupsOf.size() && groupsOf[j].Code != 0; ++j) record.push_back(groupsOf[j]);
        const std::string kind = ValueOf(record, 0), owner = ValueOf(record, 330);
        if (version < acR13) {
          if (HasCode(record, 330)) wrong.push_back(kind + " has 330");
          continue;
        }
        if (kind == "BLOCK") space = records[upper(ValueOf(record, 2))];
        if (std::string(section) == "ENTITIES")
          space = ValueOf(record, 67) == "1" ? records["*PAPER_SPACE"] : records["*MODEL_SPACE"];
        const bool held = kind == "VERTEX" || kind == "ATTRIB" || kind == "SEQEND";
        const std::string expected = held ? holder : space;
        if (owner != expected || expected.empty()) wrong.push_back(kind + " " + ValueOf(record, 5) + " owner " + owner);
        if (kind == "POLYLINE" || kind == "INSERT") holder = ValueOf(record, 5);
        ++checked;
      }
    }
    EXPECT_EQ(wrong, std::vector<std::string>{}) << name;
    // Both spaces' BLOCK and ENDBLK, the block's 6 records, the polyline's 4, the insert's 3, the paper line and the
    // overall viewport.
    if (version >= acR13) {
      EXPECT_EQ(checked, 19u) << name;
    }
  }
}

// The polyline's records with the record that follows each (POLYLINE, VERTEX ..., SEQEND).
TEST(DXFWriterPolyline, R12VerticesTakeTheLayerAndLineTypeOfThePolylineKeepTheirColourAndSeqEndIsOnLayer0)
{
  auto picture = NewWriterPicture();
  TkvDXFLayer* walls = picture->GetConverter()->LayerByName(u"Walls");
  auto owned = PolylineOf({{{0, 0, 0}, 0.5}, {{10, 0, 0}, 0, 1, 2}, {{10, 10, 0}}}, PolylineFlagClosed);
  owned->SetLayer(walls);
  owned->SetColorCAD(TkvColorCAD{acIndexColor, 3, {}});
  owned->GetVertex(2)->SetColorCAD(TkvColorCAD{acIndexColor, 5, {}});
  SetLType(owned.get(), picture->GetConverter()->GetOrCreateNamedItem(u"BYBLOCK", csLTypes));
  Add(*picture, owned.release());
  const auto groups = EntitiesOf(*picture, acR12);
  EXPECT_EQ(RecordNames(groups), (TNames{"POLYLINE", "VERTEX", "VERTEX", "VERTEX", "SEQEND"}));
  const auto polyline = Records(groups, "POLYLINE")[0];
  EXPECT_EQ(ValueOf(polyline, 66), "1");
  EXPECT_EQ(ValueOf(polyline, 70), "1");
  // R12 records carry their handles ($HANDLING 1), but no subclass markers and no owners.
  EXPECT_TRUE(HasCode(polyline, 5));
  EXPECT_FALSE(HasCode(polyline, 100));
  const auto vertices = Records(groups, "VERTEX");
  // Each vertex has its own colour: by layer (no 62) unless it was given one.
  for (size_t i = 0; i < vertices.size(); ++i) {
    const auto& vertex = vertices[i];
    EXPECT_EQ(ValueOf(vertex, 8), "Walls");
    EXPECT_EQ(HasCode(vertex, 62) ? ValueOf(vertex, 62) : "256", i == 2 ? "5" : "256") << i;
    EXPECT_EQ(ValueOf(vertex, 6), "BYBLOCK");
    EXPECT_TRUE(HasCode(vertex, 5));
    EXPECT_FALSE(HasCode(vertex, 330));
  }
  EXPECT_EQ(ValueOf(vertices[0], 42), "0.5");
  EXPECT_FALSE(HasCode(vertices[0], 40));
  EXPECT_EQ(ValueOf(vertices[1], 40), "1");
  EXPECT_EQ(ValueOf(vertices[1], 41), "2");
  EXPECT_EQ(ValueOf(Records(groups, "SEQEND")[0], 8), "0");

  // From R14 every record of the sequence has a handle of its own.
  const auto r2000 = EntitiesOf(*picture, acR2000);
  std::vector<std::string> handles;
  for (const auto& g : r2000)
    if (g.Code == 5) handles.push_back(g.Value);
  ASSERT_EQ(handles.size(), 5u);
  std::sort(handles.begin(), handles.end());
  EXPECT_EQ(std::unique(handles.begin(), handles.end()), handles.end());
  EXPECT_EQ(ValuesOf(Records(r2000, "VERTEX")[0], 100), (TNames{"AcDbEntity", "AcDbVertex", "AcDb2dVertex"}));
}

TEST(DXFWriterPolyline, LightweightPolylinesByVersion)
{
  auto picture = NewWriterPicture();
  auto owned = PolylineOf<TkvDXFLWPolyline>({{{0, 0, 0}}, {{4, 0, 0}}, {{4, 3, 0}, 0.25}, {{0, 3, 0}}},
                                            PolylineFlagClosed);
  owned->SetGlobalWidth(0.5);
  Add(*picture, owned.release());
  // R13 has no LWPOLYLINE.
  const auto r13 = EntitiesOf(*picture, acR13);
  EXPECT_EQ(RecordNames(r13), (TNames{"POLYLINE", "VERTEX", "VERTEX", "VERTEX", "VERTEX", "SEQEND"}));
  EXPECT_EQ(ValueOf(Records(r13, "POLYLINE")[0], 40), "0.5");
  EXPECT_EQ(ValueOf(Records(r13, "POLYLINE")[0], 41), "0.5");

  const auto r14 = EntitiesOf(*picture, acR14);
  ASSERT_EQ(RecordNames(r14), (TNames{"LWPOLYLINE"}));
  const auto record = Records(r14, "LWPOLYLINE")[0];
  EXPECT_EQ(ValueOf(record, 90), "4");
  EXPECT_EQ(ValueOf(record, 70), "1");
  EXPECT_EQ(ValueOf(record, 43), "0.5");
  EXPECT_FALSE(HasCode(record, 40));
  EXPECT_FALSE(HasCode(record, 41));
  EXPECT_EQ(ValuesOf(record, 10), (TNames{"0", "4", "4", "0"}));
  EXPECT_EQ(ValuesOf(record, 42), (TNames{"0.25"}));
  EXPECT_FALSE(HasCode(record, 210));
}

TEST(DXFWriterPolyline, APlanarPolylineKeepsItsVerticesInItsPlaneAndCarriesItsNormal)
{
  auto picture = NewWriterPicture();
  auto owned = PolylineOf({{{1, 2, 0}}, {{5, 2, 0}}});
  owned->SetExtrusion(TFPoint{0, 0, -1});
  owned->SetElevation(3);
  Add(*picture, owned.release());
  const auto groups = EntitiesOf(*picture, acR2000);
  const auto polyline = Records(groups, "POLYLINE")[0];
  EXPECT_EQ(ValueOf(polyline, 30), "3");
  EXPECT_EQ(ValueOf(polyline, 230), "-1");
  // The reader places the vertices with the normal: they stay as stored.
  EXPECT_EQ(ValueOf(Records(groups, "VERTEX")[0], 10), "1");
  EXPECT_EQ(ValueOf(Records(groups, "VERTEX")[1], 10), "5");
  // Every vertex lies at the elevation, in R12 as in later versions: readers that take a 2D vertex's Z as it stands
  // (GDAL) place it there.
  for (const TkvDWGVersion version : {acR12, acR2000}) {
    SCOPED_TRACE(static_cast<int>(version));
    const auto vertices = Records(EntitiesOf(*picture, version), "VERTEX");
    ASSERT_EQ(vertices.size(), 2u);
    for (const auto& vertex : vertices) EXPECT_EQ(ValueOf(vertex, 30), "3");
  }
}

TEST(DXFWriterPolyline, MeshesByTheirSubclassesAndFaceRecords)
{
  auto picture = NewWriterPicture();
  auto face = PolylineOf({{{0, 0, 0}, 0, 0, 0, 192},
                          {{1, 0, 0}, 0, 0, 0, 192},
                          {{1, 1, 0}, 0, 0, 0, 192},
                          {{0, 0, 0}, 0, 0, 0, VertexFlagPolyfaceMesh}},
                         PolylineFlagPolyface);
  for (int i = 1; i <= 3; ++i) face->GetVertex(3)->SetPolyFaceIndex(i, i);
  face->SetMeshM(3);
  face->SetMeshN(1);
  Add(*picture, face.release());
  auto mesh = PolylineOf({{{0, 0, 0}, 0, 0, 0, 64}, {{0, 1, 0}, 0, 0, 0, 64}, {{1, 0, 0}, 0, 0, 0, 64},
                          {{1, 1, 1}, 0, 0, 0, 64}},
                         PolylineFlagMesh);
  mesh->SetMeshM(2);
  mesh->SetMeshN(2);
  Add(*picture, mesh.release());
  const auto groups = EntitiesOf(*picture, acR2000);
  const auto polylines = Records(groups, "POLYLINE");
  ASSERT_EQ(polylines.size(), 2u);
  EXPECT_EQ(ValuesOf(polylines[0], 100)[1], "AcDbPolyFaceMesh");
  EXPECT_EQ(ValueOf(polylines[0], 71), "3");
  EXPECT_EQ(ValueOf(polylines[0], 72), "1");
  EXPECT_EQ(ValuesOf(polylines[1], 100)[1], "AcDbPolygonMesh");
  EXPECT_FALSE(HasCode(polylines[1], 210));
  const auto vertices = Records(groups, "VERTEX");
  ASSERT_EQ(vertices.size(), 8u);
  EXPECT_EQ(ValuesOf(vertices[0], 100), (TNames{"AcDbEntity", "AcDbVertex", "AcDbPolyFaceMeshVertex"}));
  EXPECT_EQ(ValuesOf(vertices[3], 100), (TNames{"AcDbEntity", "AcDbFaceRecord"}));
  EXPECT_EQ(ValueOf(vertices[3], 71), "1");
  EXPECT_EQ(ValueOf(vertices[3], 73), "3");
  EXPECT_EQ(ValueOf(vertices[3], 74), "0");
  EXPECT_EQ(ValuesOf(vertices[4], 100), (TNames{"AcDbEntity", "AcDbVertex", "AcDbPolygonMeshVertex"}));
}

// Each kind of POLYLINE goes out with its own subclass markers and only the groups that kind holds: a reader takes
// the kind from the marker and refuses any other group ("Invalid DXF code 42 for VERTEX_3D"). Widths and bulges
// belong to 2D polylines and their vertices (those a mesh's vertices were given are left out, with a warning); a 3D
// polyline and a polyface mesh have no widths. Before R13 (no markers) the groups are the same.
TEST(DXFWriterPolyline, EachKindCarriesItsOwnSubclassesAndOnlyItsGroups)
{
  // The groups of a record after its common part (the codes of the polyline's or vertex's own data).
  const auto ownCodes = [](const std::vector<TGroup>& ARecord) {
    std::set<int> codes;
    for (const TGroup& g : ARecord)
      if (g.Code >= 10 && g.Code < 100 && (g.Code < 20 || g.Code > 37) && g.Code != 48 && g.Code != 60 &&
          g.Code != 62 && g.Code != 67)
        codes.insert(g.Code);
    return codes;
  };
  struct TCase {
    const char* Name;
    TObjectPtr<TkvDXFPolyline> Polyline;
    TNames PolylineMarkers;
    std::set<int> PolylineCodes;
    std::vector<TNames> VertexMarkers;  // per vertex
    std::vector<std::set<int>> VertexCodes;
    bool LeftOut;
  };
  auto planar = PolylineOf({{{0, 0, 0}, 0.5, 1, 2}, {{10, 0, 0}}}, PolylineFlagClosed);
  planar->SetStartWidth(0.25);
  planar->SetEndWidth(0.25);
  planar->SetZThick(2);
  // A 3D polyline given a width (which it cannot hold).
  auto space = PolylineOf({{{0, 0, 1}}, {{10, 0, 2}, 0, 0, 0, VertexFlag3D}}, PolylineFlag3D);
  space->SetStartWidth(3);
  auto polyface = PolylineOf({{{0, 0, 0}, 0, 0, 0, VertexFlagPolyfacePoint},
                              {{1, 0, 0}, 0, 0, 0, VertexFlagPolyfacePoint},
                              {{1, 1, 0}, 0, 0, 0, VertexFlagPolyfacePoint},
                              {{0, 0, 0}, 0, 0, 0, VertexFlagPolyfaceMesh}},
                             PolylineFlagPolyface);
  for (int i = 1; i <= 3; ++i) polyface->GetVertex(3)->SetPolyFaceIndex(i, i);
  polyface->SetMeshM(3);
  polyface->SetMeshN(1);
  polyface->SetStartWidth(1);
  // A mesh whose vertices were read with a bulge and a width (which it cannot hold), one of them without its flag.
  auto mesh = PolylineOf({{{0, 0, 0}, 0.5, 0, 0, 64}, {{0, 1, 0}, 0, 1, 0, 64}, {{1, 0, 0}}, {{1, 1, 1}, 0, 0, 0, 64}},
                         PolylineFlagMesh);
  mesh->SetMeshM(2);
  mesh->SetMeshN(2);
  mesh->SetStartWidth(1);
  const TNames vertex2d{"AcDbEntity", "AcDbVertex", "AcDb2dVertex"};
  const TNames vertex3d{"AcDbEntity", "AcDbVertex", "AcDb3dPolylineVertex"};
  const TNames point{"AcDbEntity", "AcDbVertex", "AcDbPolyFaceMeshVertex"};
  const TNames meshVertex{"AcDbEntity", "AcDbVertex", "AcDbPolygonMeshVertex"};
  TCase cases[] = {
      {"2D", std::move(planar), {"AcDbEntity", "AcDb2dPolyline"}, {10, 39, 40, 41, 66, 70},
       {vertex2d, vertex2d}, {{10, 40, 41, 42, 70}, {10, 40, 41, 70}}, false},
      {"3D", std::move(space), {"AcDbEntity", "AcDb3dPolyline"}, {10, 66, 70}, {vertex3d, vertex3d},
       {{10, 70}, {10, 70}}, false},
      {"polyface", std::move(polyface), {"AcDbEntity", "AcDbPolyFaceMesh"}, {10, 66, 70, 71, 72},
       {point, point, point, {"AcDbEntity", "AcDbFaceRecord"}}, {{10, 70}, {10, 70}, {10, 70}, {10, 70, 71, 72, 73, 74}},
       false},
      {"mesh", std::move(mesh), {"AcDbEntity", "AcDbPolygonMesh"}, {10, 66, 70, 71, 72},
       {meshVertex, meshVertex, meshVertex, meshVertex}, {{10, 70}, {10, 70}, {10, 70}, {10, 70}}, true},
  };
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto picture = NewWriterPicture();
    Add(*picture, c.Polyline.release());
    for (const TkvDWGVersion version : {acR12, acR2000, acR2013}) {
      SCOPED_TRACE(UnicodeToUtf8(DWGVersionString(version)));
      std::vector<std::string> warnings;
      const auto groups = Section(Groups(Write(*picture, version, &warnings)), "ENTITIES");
      const auto polyline = Records(groups, "POLYLINE");
      const auto vertices = Records(groups, "VERTEX");
      ASSERT_EQ(polyline.size(), 1u);
      ASSERT_EQ(vertices.size(), c.VertexMarkers.size());
      EXPECT_EQ(ValuesOf(polyline[0], 100), version >= acR13 ? c.PolylineMarkers : TNames{});
      EXPECT_EQ(ownCodes(polyline[0]), c.PolylineCodes);
      for (size_t i = 0; i < vertices.size(); ++i) {
        EXPECT_EQ(ValuesOf(vertices[i], 100), version >= acR13 ? c.VertexMarkers[i] : TNames{}) << i;
        EXPECT_EQ(ownCodes(vertices[i]), c.VertexCodes[i]) << i;
      }
      const bool warned = std::any_of(warnings.begin(), warnings.end(), [](const std::string& AWarning) {
        return AWarning.find("of vertices of a 3D polyline or mesh were left out") != std::string::npos;
      });
      EXPECT_EQ(warned, c.LeftOut);
    }
  }
}

// An LWPOLYLINE with widths on some vertices gives every vertex its two widths, as the authoring program writes it:
// a reader that keeps one width list refuses a width after a vertex without ("Invalid DXF code 41").
TEST(DXFWriterPolyline, LightweightWidthsOnSomeVerticesGoOnEveryVertex)
{
  auto picture = NewWriterPicture();
  Add(*picture, PolylineOf<TkvDXFLWPolyline>({{{0, 0, 0}}, {{4, 0, 0}, 0.5, 1, 0}, {{4, 3, 0}}}).release());
  Add(*picture, PolylineOf<TkvDXFLWPolyline>({{{0, 0, 0}, 0.5}, {{4, 0, 0}}}).release());
  for (const TkvDWGVersion version : {acR14, acR2000, acR2013}) {
    const auto records = Records(EntitiesOf(*picture, version), "LWPOLYLINE");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(ValuesOf(records[0], 40), (TNames{"0", "1", "0"}));
    EXPECT_EQ(ValuesOf(records[0], 41), (TNames{"0", "0", "0"}));
    EXPECT_EQ(ValuesOf(records[0], 42), (TNames{"0.5"}));
    // Without widths none.
    EXPECT_FALSE(HasCode(records[1], 40));
    EXPECT_FALSE(HasCode(records[1], 41));
  }
}

TEST(DXFWriterPolyline, CurvesBeforeR13AreThreeDimensionalPolylinesOfTheirPoints)
{
  auto picture = NewWriterPicture();
  auto* ellipse = new TkvDXFEllipse();
  ellipse->SetRadPt(TFPoint{4, 0, 0});
  ellipse->SetRatio(0.5);
  ellipse->SetExtrusion(TFPoint{0, 0, -1});
  Add(*picture, ellipse);
  const auto groups = EntitiesOf(*picture, acR12);
  // Its points are world points: the polyline carries no normal of the ellipse (a 3D polyline holds none).
  EXPECT_FALSE(HasCode(Records(groups, "POLYLINE")[0], 210));
  const TNames names = RecordNames(groups);
  ASSERT_GT(names.size(), 3u);
  EXPECT_EQ(names.front(), "POLYLINE");
  EXPECT_EQ(names.back(), "SEQEND");
  EXPECT_EQ(static_cast<int>(names.size()) - 2, ellipse->PointCount());
  EXPECT_EQ(std::stoi(ValueOf(Records(groups, "POLYLINE")[0], 70)) & 8, 8);
  for (const auto& vertex : Records(groups, "VERTEX")) EXPECT_EQ(ValueOf(vertex, 70), "32");
}

TEST(DXFWriterInsert, AttributesFollowTheirInsertAndArraysCountColumnsAndRows)
{
  auto picture = NewWriterPicture();
  TkvDXFBlock* door = AddLineBlock(*picture, u"Door");
  auto* insert = new TkvDXFInsert();
  insert->SetBlock(door);
  insert->AddEntity(NewAttrib(u"NUMBER", u"12", TFPoint{0, 2, 0}));
  insert->AddEntity(NewAttrib(u"WIDTH", u"90", TFPoint{0, 4, 0}));
  Add(*picture, insert);
  auto* array = new TkvCADMInsert();
  array->SetBlock(door);
  array->SetAngle(30);
  array->SetExtrusion(TFPoint{0, 0, -1});
  array->SetNumCols(3);
  array->SetNumRows(2);
  array->SetColSpacing(12);
  array->SetRowSpacing(5);
  Add(*picture, array);
  // Inserts that write nothing: no block, and a "REDLINE" block.
  Add(*picture, new TkvDXFInsert());
  auto* redline = new TkvDXFInsert();
  redline->SetBlock(AddLineBlock(*picture, u"Redline"));
  Add(*picture, redline);

  const auto groups = EntitiesOf(*picture, acR2000);
  EXPECT_EQ(RecordNames(groups), (TNames{"INSERT", "ATTRIB", "ATTRIB", "SEQEND", "INSERT"}));
  const auto inserts = Records(groups, "INSERT");
  EXPECT_EQ(ValueOf(inserts[0], 66), "1");
  // The block as its BLOCK record spells it.
  EXPECT_EQ(ValueOf(inserts[0], 2), "Door");
  EXPECT_EQ(ValuesOf(Records(groups, "ATTRIB")[1], 2), (TNames{"WIDTH"}));
  EXPECT_FALSE(HasCode(inserts[1], 66));
  // The array's counts and spacings come after its scale, rotation and normal.
  const std::vector<int> codes = Codes(inserts[1]);
  ASSERT_GE(codes.size(), 11u);
  EXPECT_EQ(std::vector<int>(codes.end() - 11, codes.end()),
            (std::vector<int>{41, 42, 43, 50, 210, 220, 230, 70, 71, 44, 45}));
  EXPECT_EQ(ValueOf(inserts[1], 70), "3");
  EXPECT_EQ(ValueOf(inserts[1], 71), "2");
  EXPECT_EQ(ValueOf(inserts[1], 44), "12");
  EXPECT_EQ(ValueOf(inserts[1], 45), "5");
}

TEST(DXFWriterTable, CellsAndBorderOverridesWithAStyleAndAnInsertWithout)
{
  auto picture = NewWriterPicture();
  TkvDXFConverter* doc = picture->GetConverter();
  auto* style = EntityAs<TkvDXFAcadTableStyle>(doc->TableStyleByName(u"Grid"));
  doc->Loads(style);
  auto* table = new TkvDXFAcadTable();
  table->Resize(2, 3);
  for (int c = 0; c < 2; ++c) table->SetColWidth(c, 12);
  for (int r = 0; r < 3; ++r) table->SetRowHeight(r, 4);
  table->GetCell(1, 2)->SetText(u"42");
  table->GetCell(1, 2)->SetBorderColor(CellBorderTop, TkvColorCAD{acIndexColor, 1, {}});
  table->GetCell(1, 2)->SetBorderLineWeight(CellBorderLeft, 0.5);
  table->SetStyle(style);
  Add(*picture, table);

  const auto groups = EntitiesOf(*picture, acR2000);
  ASSERT_EQ(RecordNames(groups), (TNames{"ACAD_TABLE"}));
  const auto record = Records(groups, "ACAD_TABLE")[0];
  EXPECT_EQ(ValueOf(record, 342), DXFHandleText(style->GetHandle()));
  EXPECT_EQ(ValueOf(record, 343), DXFHandleText(table->GetBlock()->GetBlockRecord()->GetHandle()));
  EXPECT_EQ(ValueOf(record, 91), "3");
  EXPECT_EQ(ValueOf(record, 92), "2");
  EXPECT_FALSE(HasCode(record, 41));  // scale (1, 1, 1)
  EXPECT_EQ(ValuesOf(record, 141).size(), 3u);
  EXPECT_EQ(ValuesOf(record, 142), (TNames{"12", "12"}));
  EXPECT_EQ(ValuesOf(record, 171).size(), 6u);
  EXPECT_EQ(ValuesOf(record, 1).back(), "42");
  // The last cell overrides its top border (279, 289, 69) and its left one (278, 288, 68), nothing else.
  EXPECT_EQ(ValuesOf(record, 69), (TNames{"1"}));
  EXPECT_EQ(ValuesOf(record, 279).size(), 1u);
  EXPECT_EQ(ValuesOf(record, 278), (TNames{"50"}));
  EXPECT_EQ(ValuesOf(record, 288), (TNames{"1"}));
  EXPECT_FALSE(HasCode(record, 275));
  EXPECT_FALSE(HasCode(record, 276));

  // Without a style, and before R2000, the insert of its block.
  EXPECT_EQ(RecordNames(EntitiesOf(*picture, acR14)), (TNames{"INSERT"}));
  table->SetStyle(nullptr);
  const auto plain = EntitiesOf(*picture, acR2000);
  ASSERT_EQ(RecordNames(plain), (TNames{"INSERT"}));
  EXPECT_EQ(ValueOf(Records(plain, "INSERT")[0], 2), UnicodeToUtf8(table->GetBlock()->GetName()));
}

TEST(DXFWriterDimension, SubclassMarkersAndPointsByKind)
{
  struct TCase {
    int Kind;
    TNames Markers;
    std::vector<int> Points;
  };
  const TCase cases[] = {
      {dmtRotHorVert, {"AcDbEntity", "AcDbDimension", "AcDbAlignedDimension", "AcDbRotatedDimension"}, {13, 14}},
      {dmtAligned, {"AcDbEntity", "AcDbDimension", "AcDbAlignedDimension"}, {13, 14}},
      {dmtAngular, {"AcDbEntity", "AcDbDimension", "AcDb2LineAngularDimension"}, {13, 14, 15, 16}},
      {dmtDiameter, {"AcDbEntity", "AcDbDimension", "AcDbDiametricDimension"}, {15}},
      {dmtRadius, {"AcDbEntity", "AcDbDimension", "AcDbRadialDimension"}, {15}},
      {dmtAngular3Point, {"AcDbEntity", "AcDbDimension", "AcDb3PointAngularDimension"}, {13, 14, 15}},
      {dmtOrdinate, {"AcDbEntity", "AcDbDimension", "AcDbOrdinateDimension"}, {13, 14}},
  };
  for (const TCase& c : cases) {
    auto picture = NewWriterPicture();
    auto* dimension = new TkvDXFDimension();
    dimension->SetBlock(AddLineBlock(*picture, u"*D7"));
    dimension->SetFlags(c.Kind);
    dimension->SetTextOverride(u"<> mm");
    Add(*picture, dimension);
    // A dimension without a block (after loading every dimension has one: this one lost it since) is given one the
    // generator draws before the write.
    auto* blockless = Add(*picture, new TkvDXFDimension());
    blockless->SetBlockRecord(nullptr);
    ASSERT_EQ(blockless->GetBlock(), nullptr);
    const auto groups = EntitiesOf(*picture, acR2000);
    ASSERT_EQ(RecordNames(groups), (TNames{"DIMENSION", "DIMENSION"})) << c.Kind;
    EXPECT_NE(ValueOf(Records(groups, "DIMENSION")[1], 2), "");
    const auto record = Records(groups, "DIMENSION")[0];
    EXPECT_EQ(ValuesOf(record, 100), c.Markers) << c.Kind;
    EXPECT_EQ(ValueOf(record, 2), "*D7");
    EXPECT_EQ(ValueOf(record, 3), "STANDARD");
    EXPECT_EQ(ValueOf(record, 1), "<> mm");
    EXPECT_EQ(HasCode(record, 12), c.Kind <= dmtAligned) << c.Kind;
    for (const int code : {13, 14, 15, 16})
      EXPECT_EQ(HasCode(record, code), std::find(c.Points.begin(), c.Points.end(), code) != c.Points.end())
          << c.Kind << " " << code;
  }
}

TEST(DXFWriterLeader, PointsOrOneAtTheOriginAndAPolylineBeforeR13)
{
  auto picture = NewWriterPicture();
  auto* empty = Add(*picture, new TkvDXFLeader());
  (void)empty;
  auto* leader = new TkvDXFLeader();
  for (const TFPoint& p : {TFPoint{0, 0, 0}, TFPoint{5, 5, 0}, TFPoint{9, 5, 0}}) leader->Controls().Add(p);
  Add(*picture, leader);
  const auto groups = EntitiesOf(*picture, acR2000);
  const auto leaders = Records(groups, "LEADER");
  ASSERT_EQ(leaders.size(), 2u);
  EXPECT_EQ(ValueOf(leaders[0], 76), "1");
  EXPECT_EQ(ValuesOf(leaders[0], 10), (TNames{"0"}));
  EXPECT_EQ(ValueOf(leaders[0], 340), "0");
  EXPECT_EQ(ValueOf(leaders[0], 3), "STANDARD");
  EXPECT_EQ(ValueOf(leaders[1], 76), "3");
  EXPECT_EQ(ValuesOf(leaders[1], 10), (TNames{"0", "5", "9"}));
  EXPECT_EQ(ValueOf(leaders[1], 71), "1");
  EXPECT_EQ(ValueOf(leaders[1], 72), "0");
  const TNames r12 = RecordNames(EntitiesOf(*picture, acR12));
  EXPECT_EQ(std::count(r12.begin(), r12.end(), "LEADER"), 0);
  // The leader without points has no path to write.
  EXPECT_EQ(std::count(r12.begin(), r12.end(), "POLYLINE"), 1);
}

TEST(DXFWriterTolerance, StyleTextAndDirection)
{
  auto picture = NewWriterPicture();
  auto* tolerance = new TkvDXFTolerance();
  tolerance->SetText(u"{\\Fgdt;j}%%v0.1");
  tolerance->SetHeight(2.5);
  tolerance->SetPoint(TFPoint{7, 8, 0});
  Add(*picture, tolerance);
  const auto record = Records(EntitiesOf(*picture, acR2000), "TOLERANCE");
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(ValueOf(record[0], 3), "STANDARD");
  EXPECT_EQ(ValueOf(record[0], 1), "{\\Fgdt;j}%%v0.1");
  EXPECT_EQ(ValueOf(record[0], 10), "7");
  EXPECT_EQ(ValuesOf(record[0], 100), (TNames{"AcDbEntity", "AcDbFcf"}));
  // R12 has no TOLERANCE: the INSERT of a block of what it draws (DXFWriterDrawnFormsTest).
  EXPECT_EQ(RecordNames(EntitiesOf(*picture, acR12)), (TNames{"INSERT"}));
}

TEST(DXFWriterMLine, StyleVerticesAndParameterListsAndStandardWithoutAStyle)
{
  auto picture = NewWriterPicture();
  TkvDXFConverter* doc = picture->GetConverter();
  TkvMLineStyle* style = AddMLineStyle(doc, u"Walls", {0.5, 0, -0.5});
  AddMLine(*picture, style, {0, 10}, {0.5, 0, -0.5});
  AddMLine(*picture, nullptr, {0, 5}, {0.5});
  const auto all = Groups(Write(*picture, acR2000));
  const auto records = Records(EntitiesOf(*picture, acR2000), "MLINE");
  ASSERT_EQ(records.size(), 2u);
  const auto& styled = records[0];
  EXPECT_EQ(ValuesOf(styled, 100), (TNames{"AcDbEntity", "AcDbMline"}));
  EXPECT_FALSE(HasCode(styled, 62));
  EXPECT_EQ(ValueOf(styled, 2), "Walls");
  EXPECT_EQ(ValueOf(styled, 230), "1");
  EXPECT_EQ(ValueOf(styled, 73), "3");
  EXPECT_EQ(ValueOf(styled, 72), "2");
  EXPECT_EQ(ValuesOf(styled, 11), (TNames{"0", "10"}));
  EXPECT_EQ(ValuesOf(styled, 74).size(), 6u);
  EXPECT_EQ(ValuesOf(styled, 75).size(), 6u);
  // The style is the MLINESTYLE record of that handle, with its three elements.
  const auto styles = Records(Section(all, "OBJECTS"), "MLINESTYLE");
  const auto written = std::find_if(styles.begin(), styles.end(),
                                    [&](const auto& r) { return ValueOf(r, 5) == ValueOf(styled, 340); });
  ASSERT_NE(written, styles.end());
  EXPECT_EQ(ValueOf(*written, 2), "Walls");
  EXPECT_EQ(ValuesOf(*written, 49), (TNames{"0.5", "0", "-0.5"}));
  EXPECT_EQ(ValuesOf(*written, 62), (TNames{"256", "1", "2", "3"}));

  // The multiline of no style is written by a style made for it of its one element: the drawing's Standard style has
  // two, by which a reader would take the multiline (python3-ezdxf's audit redraws it so).
  EXPECT_EQ(ValueOf(records[1], 2), "Standard_1");
  const auto given = std::find_if(styles.begin(), styles.end(),
                                  [&](const auto& r) { return ValueOf(r, 5) == ValueOf(records[1], 340); });
  ASSERT_NE(given, styles.end());
  EXPECT_EQ(ValuesOf(*given, 49), (TNames{"0"}));
  // Before R13: the polylines of the multilines' blocks (three of the first, one of the other).
  EXPECT_EQ(RecordNames(EntitiesOf(*picture, acR12)),
            (TNames{"POLYLINE", "VERTEX", "VERTEX", "SEQEND", "POLYLINE", "VERTEX", "VERTEX", "SEQEND", "POLYLINE",
                    "VERTEX", "VERTEX", "SEQEND", "POLYLINE", "VERTEX", "VERTEX", "SEQEND"}));
}

TEST(DXFWriterDimStyle, ArrowBlocksByTheHandlesOfTheirBlockRecords)
{
  auto picture = NewWriterPicture();
  TkvDXFDimensionStyle* style = picture->GetConverter()->DimensionStyleByName(u"Arrows");
  style->SetArrowType(3);   // _DOT in slot 1
  style->SetArrowTypeL(6);  // _OPEN in slot 4
  const auto groups = Groups(Write(*picture, acR2000));
  const auto tables = Section(groups, "TABLES");
  std::map<std::string, std::string> recordHandles;  // block record name by handle
  for (const auto& record : Records(tables, "BLOCK_RECORD")) recordHandles[ValueOf(record, 5)] = ValueOf(record, 2);
  const auto styles = Records(tables, "DIMSTYLE");
  const auto arrows = std::find_if(styles.begin(), styles.end(),
                                   [](const auto& r) { return ValueOf(r, 2) == "Arrows"; });
  ASSERT_NE(arrows, styles.end());
  EXPECT_EQ(recordHandles[ValueOf(*arrows, 342)], "_DOT");
  EXPECT_EQ(recordHandles[ValueOf(*arrows, 341)], "_OPEN");
  for (const int code : {341, 342, 343, 344}) EXPECT_TRUE(HasCode(*arrows, code)) << code;
}

}  // namespace dxfwriterpolytest
