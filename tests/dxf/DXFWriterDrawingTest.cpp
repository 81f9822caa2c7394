// One drawing with the complex kinds (polylines of every form, inserts with attributes, an array insert, tables,
// dimensions, a leader, a tolerance, hatches of every filled-area kind, a multiline, images, a wipeout, an OLE frame,
// a multi-polygon, a solid, a flat hatch, a proxy) written for all eleven versions to artifacts/dxf/ as complex_<version>.dxf, each with the
// manifest the ctest test dxf_ezdxf_check reads it back against with Debian's python3-ezdxf.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <numbers>
#include <tuple>

#include "DXFWriterTestSupport.h"
#include "entities/AcisTestSupport.h"
#include "entities/DXFConvDimStyles.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvFlat.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvMPolygon.h"
#include "entities/DXFConvOle.h"
#include "entities/DXFConvProxy.h"
#include "entities/DXFConvLeaders.h"
#include "entities/DXFConvTolerances.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionText.h"
#include "support/TestSupport.h"
#include "platform/gfx/RasterGraphic.h"
#include "text/DXFConvTable.h"

namespace dxfwriterdrawingtest {

using namespace dxftest;
using namespace dxfwritertest;

struct TComplexDrawing {
  TObjectPtr<TDrawingPicture> Picture;
  bool GeneratedDimensionBlock = false;
  gfx::Bitmap Bitmap{8, 6};
  gfx::PngGraphic Png;
};

void BuildComplexDrawing(TComplexDrawing& d)
{
  d.Picture = NewWriterPicture();
  TkvCADImage& p = *d.Picture;
  TkvDXFConverter* doc = p.GetConverter();

  // Polylines: a closed 2D polyline with a bulge and widths, a 3D polyline, a polyface mesh, a 2 x 2 polygon
  // mesh, and a closed LWPOLYLINE with a global width.
  auto flat = PolylineOf({{{0, 0, 0}, 0.5, 0.2, 0.4}, {{10, 0, 0}}, {{10, 10, 0}}}, PolylineFlagClosed);
  Add(p, flat.release());
  Add(p, PolylineOf({{{0, 20, 0}, 0, 0, 0, VertexFlag3D}, {{5, 25, 3}, 0, 0, 0, VertexFlag3D},
                     {{10, 20, 6}, 0, 0, 0, VertexFlag3D}},
                    PolylineFlag3D)
             .release());
  auto face = PolylineOf({{{20, 0, 0}, 0, 0, 0, 192},
                          {{30, 0, 0}, 0, 0, 0, 192},
                          {{30, 10, 0}, 0, 0, 0, 192},
                          {{20, 10, 5}, 0, 0, 0, 192},
                          {{0, 0, 0}, 0, 0, 0, VertexFlagPolyfaceMesh}},
                         PolylineFlagPolyface);
  face->GetVertex(4)->SetPolyFaceVertexIndex1(1);
  face->GetVertex(4)->SetPolyFaceVertexIndex2(2);
  face->GetVertex(4)->SetPolyFaceVertexIndex3(3);
  face->GetVertex(4)->SetPolyFaceVertexIndex4(4);
  face->SetMeshM(4);
  face->SetMeshN(1);
  Add(p, face.release());
  auto mesh = PolylineOf({{{40, 0, 0}, 0, 0, 0, 64}, {{40, 10, 1}, 0, 0, 0, 64}, {{50, 0, 1}, 0, 0, 0, 64},
                          {{50, 10, 2}, 0, 0, 0, 64}},
                         PolylineFlagMesh);
  mesh->SetMeshM(2);
  mesh->SetMeshN(2);
  Add(p, mesh.release());
  auto light = PolylineOf<TkvDXFLWPolyline>({{{60, 0, 0}}, {{70, 0, 0}}, {{70, 10, 0}}, {{60, 10, 0}}},
                                            PolylineFlagClosed);
  light->SetGlobalWidth(0.5);
  Add(p, light.release());

  // An insert with two attributes and a 3 x 2 array of the same block.
  TkvDXFBlock* door = AddLineBlock(p, u"Door");
  auto* insert = new TkvDXFInsert();
  insert->SetBlock(door);
  insert->SetPoint(TFPoint{0, 40, 0});
  insert->AddEntity(NewAttrib(u"NUMBER", u"12", TFPoint{0, 42, 0}));
  insert->AddEntity(NewAttrib(u"WIDTH", u"90", TFPoint{0, 44, 0}));
  Add(p, insert);
  auto* array = new TkvCADMInsert();
  array->SetBlock(door);
  array->SetPoint(TFPoint{20, 40, 0});
  array->SetNumCols(3);
  array->SetNumRows(2);
  array->SetColSpacing(12);
  array->SetRowSpacing(5);
  Add(p, array);

  // A table with a style and one without.
  auto* tableStyle = EntityAs<TkvDXFAcadTableStyle>(doc->TableStyleByName(u"Grid"));
  doc->Loads(tableStyle);
  for (const bool styled : {true, false}) {
    auto* table = new TkvDXFAcadTable();
    table->Resize(2, 3);
    for (int c = 0; c < 2; ++c) table->SetColWidth(c, 12);
    for (int r = 0; r < 3; ++r) table->SetRowHeight(r, 4);
    table->GetCell(0, 0)->SetText(u"Title");
    table->GetCell(1, 2)->SetText(u"42");
    if (styled) table->SetStyle(tableStyle);
    table->SetPoint(TFPoint{styled ? 0.0 : 40.0, 80, 0});
    Add(p, table);
  }

  // Dimensions: rotated, aligned, radial, each with a block of its own, of a named style.
  const int kinds[] = {dmtRotHorVert, dmtAligned, dmtRadius};
  TkvDXFDimensionStyle* dimensionStyle = doc->DimensionStyleByName(u"ISO-25");
  for (int i = 0; i < 3; ++i) {
    auto* dimension = new TkvDXFDimension();
    dimension->SetStyle(dimensionStyle);
    dimension->SetBlock(AddLineBlock(p, u"*D" + IntToStr(i + 1)));
    dimension->SetFlags(kinds[i] | 32);
    dimension->SetDefPoint(TFPoint{10.0 * i, 60, 0});
    dimension->SetLinDefPoint1(TFPoint{10.0 * i, 55, 0});
    dimension->SetLinDefPoint2(TFPoint{10.0 * i + 8, 55, 0});
    dimension->SetRadDefPoint(TFPoint{10.0 * i + 4, 58, 0});
    dimension->SetMiddlePoint(TFPoint{10.0 * i + 4, 61, 0});
    Add(p, dimension);
  }

  // A dimension whose block the library generates.
  auto* generated = new TkvDXFDimension();
  generated->SetFlags(dmtAligned);
  generated->SetDefPoint(TFPoint{40, 65, 0});
  generated->SetLinDefPoint1(TFPoint{40, 60, 0});
  generated->SetLinDefPoint2(TFPoint{60, 60, 0});
  generated->SetMiddlePoint(TFPoint{50, 65, 0});
  Add(p, generated);
  d.GeneratedDimensionBlock = generated->GetBlock() != nullptr;

  auto* leader = new TkvDXFLeader();
  for (const TFPoint& pt : {TFPoint{50, 50, 0}, TFPoint{55, 55, 0}, TFPoint{60, 55, 0}}) leader->Controls().Add(pt);
  Add(p, leader);
  auto* tolerance = new TkvDXFTolerance();
  tolerance->SetText(u"{\\Fgdt;j}%%v0.1");
  tolerance->SetHeight(2.5);
  tolerance->SetPoint(TFPoint{70, 50, 0});
  Add(p, tolerance);

  // Filled areas: a solid circle, a patterned square with a hole, a user pattern, a gradient, a poly-polygon.
  auto* circle = new TkvCADCurvePolygon();
  circle->AddBoundaryList(1)->Add(HatchCircle(100, 10, 5));
  Add(p, circle);
  auto* pattern = new TkvCADHatch();
  AddSquarePath(pattern->AddBoundaryList(1), 90, 30, 20);
  AddSquarePath(pattern->AddBoundaryList(16), 95, 35, 5);
  pattern->SetHatchName(u"ANSI31");
  pattern->AddPatternData(TFPoint{0, 0, 0}, 1, 45);
  Add(p, pattern);
  auto* user = new TkvCADHatch();
  AddSquarePath(user->AddBoundaryList(1), 120, 30, 10);
  user->SetHatchName(u"USER");
  user->AddPatternData(TFPoint{0, 0, 0}, 1, 0);
  Add(p, user);
  auto* gradient = new TkvCADCurvePolygon();
  AddSquarePath(gradient->AddBoundaryList(1), 120, 0, 10);
  gradient->SetGradientName(u"LINEAR");
  gradient->SetGradientAngle(30);
  Add(p, gradient);
  auto* polygon = new TkvCADPolyPolygon();
  auto points = std::make_unique<TF2DPointList>();
  for (const TF2DPoint& pt : {TF2DPoint{140, 0}, TF2DPoint{150, 0}, TF2DPoint{145, 8}}) points->Add(pt);
  polygon->Boundaries().push_back(std::move(points));
  Add(p, polygon);

  // Two images with pictures of their own (one turned by 30 degrees), a wipeout, an OLE frame and a multi-polygon.
  d.Bitmap.fill(0x0000FF);
  d.Png.assign(gfx::Bitmap(6, 4, gfx::pf32bit));
  for (const auto& [graphic, angle, x] : {std::tuple<const gfx::Graphic*, double, double>{&d.Bitmap, 0, 180},
                                          std::tuple<const gfx::Graphic*, double, double>{&d.Png, 30, 200}}) {
    auto* image = new TkvDXFImageEnt();
    image->SetImage(graphic);
    const double a = angle * std::numbers::pi / 180;
    image->SetPoint(TFPoint{x, 0, 0});
    image->SetUVector(TFPoint{std::cos(a), std::sin(a), 0});
    image->SetVVector(TFPoint{-std::sin(a), std::cos(a), 0});
    image->SetSize(TFPoint{static_cast<double>(graphic->width()), static_cast<double>(graphic->height()), 0});
    Add(p, image);
  }
  auto* wipeout = new TkvCADWipeout();
  for (const auto& [wx, wy] : {std::pair{0.0, 0.0}, std::pair{1.0, 0.0}, std::pair{1.0, 1.0}})
    wipeout->AddPoint(wx, wy);
  wipeout->SetClippingBoundaryType(ClippingBoundaryPolygonal);
  wipeout->SetPoint(TFPoint{220, 0, 0});
  wipeout->SetUVector(TFPoint{5, 0, 0});
  wipeout->SetVVector(TFPoint{0, 5, 0});
  Add(p, wipeout);
  auto* frame = new TkvDXFOle2Frame();
  frame->SetPoint(TFPoint{230, 10, 0});
  frame->SetPoint1(TFPoint{240, 0, 0});
  frame->SetBinaryData(AnsiString(100, '\x5A'));
  Add(p, frame);
  auto* mpolygon = new TkvCADMPolygon();
  AddSquarePath(mpolygon->AddBoundaryList(1), 250, 0, 10);
  mpolygon->SetSolidFill(true);
  mpolygon->SetFillColor(TkvColorCAD{acIndexColor, 4, {}});
  Add(p, mpolygon);

  // A solid of SAT data (a unit cube), written as the 24 lines of its edges.
  auto* solid = new TkvDXF3dSolid();
  solid->SetProprietaryData(acistest::MakeCubeSat().Sat.Lines());
  solid->SetProprietaryDataDecoded(true);
  solid->SetSATDirect(true);
  doc->Loads(Add(p, solid));

  // A flat hatch of one gathered polygon of two triangles, and a proxy drawn as a circle.
  auto* flatHatch = new TkvFlatHatch();
  TObjectPtr<TkvCADPolyPolygon> gathered(new TkvCADPolyPolygon());
  for (const double x : {270.0, 285.0}) {
    auto points = std::make_unique<TF2DPointList>();
    for (const TF2DPoint& corner : {TF2DPoint{x, 0}, TF2DPoint{x + 10, 0}, TF2DPoint{x + 10, 10}}) points->Add(corner);
    gathered->Boundaries().push_back(std::move(points));
  }
  flatHatch->Add(gathered.get());
  Add(p, flatHatch);
  auto* proxy = new TkvDXFProxy();
  auto* proxyCircle = new TkvDXFCircle();
  proxyCircle->SetPoint(TFPoint{300, 5, 0});
  proxyCircle->SetRadius(3);
  proxy->InsertEntity(0, proxyCircle);
  Add(p, proxy);

  // A third layout with a line.
  TkvDXFLayout* third = AddLayout(p, u"Third");
  third->SetBox(TFRect{0, 100, 0, 100, 0, 0});
  auto* thirdLine = Add(p, new TkvDXFLine(), third);
  thirdLine->SetPoint1(TFPoint{50, 50, 0});

  // A multiline of two elements along three vertices.
  AddMLine(p, AddMLineStyle(doc, u"Walls", {0.5, -0.5}), {150, 160, 170}, {0.5, -0.5});

  p.SetCurrentLayout(p.GetLayout(0));
  p.GetExtents();
}

std::string ManifestJson(const std::map<std::string, int>& ACounts)
{
  std::string out = "{";
  for (const auto& [kind, n] : ACounts) out += (out.size() > 1 ? ", \"" : "\"") + kind + "\": " + std::to_string(n);
  return out + "}";
}

// The named blocks of the drawing (the door, and the blocks the dimension generator adds, of lines) as the manifest
// lists them; anonymous blocks and the arrow heads are not listed.
std::string BlockCounts(const TComplexDrawing& ADrawing)
{
  std::string out;
  const TkvDXFGroup* blocks = ADrawing.Picture->GetConverter()->GetSection(csBlocks);
  for (int i = 0; i < blocks->GetCount(); ++i) {
    const TkvDXFEntity* block = blocks->GetEntity(i);
    const std::string name = UnicodeToUtf8(UpperCase(block->GetName()));
    if (name.empty() || name[0] == '*' || name[0] == '_' || block->GetCount() == 0) continue;
    std::map<std::string, int> kinds;
    for (int k = 0; k < block->GetCount(); ++k) ++kinds[UnicodeToUtf8(block->GetEntity(k)->EntName())];
    out += ", \"BLOCK:" + name + "\": " + ManifestJson(kinds);
  }
  return out;
}

// What the writer makes of an entity of a kind the version lacks (the table below).
std::map<std::string, int> WrittenKindsOf(const TkvDXFEntity* AEntity, TkvDWGVersion AVersion);

TEST(DXFWriterDrawing, ComplexKindsForEveryVersionWithTheirManifest)
{
  TComplexDrawing d;
  BuildComplexDrawing(d);
  ASSERT_TRUE(d.GeneratedDimensionBlock);
  const std::filesystem::path folder = qtest::ArtifactsDir() / "dxf";
  std::filesystem::create_directories(folder);
  for (int v = acR09; v <= acR2013; ++v) {
    const auto version = static_cast<TkvDWGVersion>(v);
    const std::string name = "complex_" + UnicodeToUtf8(DWGVersionString(version)) + ".dxf";
    TkvCADtoDXF writer(d.Picture.get());
    writer.SetVersion(version);
    ASSERT_NO_THROW(writer.SaveToFile(folder / name)) << name;
    std::map<std::string, int> model = {{"POLYLINE", 4}, {"LWPOLYLINE", 1}, {"INSERT", 2}, {"ACAD_TABLE", 1},
                                        {"DIMENSION", 4}, {"LEADER", 1}, {"TOLERANCE", 1}, {"HATCH", 6},
                                        {"MLINE", 1}, {"IMAGE", 2}, {"WIPEOUT", 1}, {"OLE2FRAME", 1},
                                        {"MPOLYGON", 1}, {"LINE", 24}, {"CIRCLE", 1}};
    // No table entity before R2000: the table goes out as the insert of its block, as the one without a style.
    model["INSERT"] += version >= acR2000 ? 1 : 2;
    if (version < acR2000) model.erase("ACAD_TABLE");
    // No LWPOLYLINE, HATCH, MPOLYGON, IMAGE, WIPEOUT or OLE2FRAME before R14: the polyline and the frames of the two
    // images and the wipeout as 3D polylines; the OLE frame goes; the five areas, the multi-polygon and the flat
    // hatch are what they draw (up to R12 each area the INSERT of its block, the flat hatch's SOLIDs in its place).
    if (version < acR14) {
      model["POLYLINE"] += 1 + 3;
      for (const char* kind : {"LWPOLYLINE", "HATCH", "MPOLYGON", "IMAGE", "WIPEOUT", "OLE2FRAME"}) model.erase(kind);
      const TkvDXFEntity* space = d.Picture->GetLayout(0)->GetPaperSpaceBlockIfAny();
      for (int i = 0; i < space->GetCount(); ++i)
        if (dynamic_cast<const TkvCADPolyPolygon*>(space->GetEntity(i)) ||
            space->GetEntity(i)->GetEntType() == ceFlatHatch)
          for (const auto& [kind, n] : WrittenKindsOf(space->GetEntity(i), version)) model[kind] += n;
    }
    // No LEADER, TOLERANCE or MLINE before R13: the leader's path and the multiline's two element lines as 3D
    // polylines, the leader's arrowhead as the INSERT of its arrow block, the tolerance as the INSERT of the block of
    // its frames and texts.
    if (version < acR13) {
      model["POLYLINE"] += 1 + 2;
      model["INSERT"] += 2;
      model.erase("LEADER");
      model.erase("TOLERANCE");
      model.erase("MLINE");
    }
    std::ofstream manifest(folder / (name + ".manifest.json"), std::ios::binary);
    // From R2000 a reader finds the third layout through the OBJECTS section, with its line; before, the third
    // layout's block is the ordinary block "$PAPER_SPACE2" with the line.
    const std::string paper =
        version >= acR2000 ? ", \"*PAPER\": {\"LINE\": 1}" : ", \"BLOCK:$PAPER_SPACE2\": {\"LINE\": 1}";
    manifest << "{\"layers\": [\"0\"], \"counts\": {\"*MODEL_SPACE\": " << ManifestJson(model) << paper
             << BlockCounts(d) << "}}\n";
    ASSERT_TRUE(manifest.good());
  }
}

}  // namespace dxfwriterdrawingtest

namespace dxfwriterdrawingtest {

// Every record of the file has a handle of its own, below $HANDSEED, and the document's counter is as it was.
TEST(DXFWriterDrawing, HandlesAreUniqueAndBelowTheSeed)
{
  TComplexDrawing d;
  BuildComplexDrawing(d);
  const uint64_t before = d.Picture->GetConverter()->GetMaxHandle();
  qtest::TempDir dir;
  // R13 writes each boundary of a filled area as a polyline of its own.
  for (const TkvDWGVersion version : {acR13, acR14, acR2000, acR2013}) {
    // To a file: the images without a definition go out as image files.
    TkvCADtoDXF writer(d.Picture.get());
    writer.SetVersion(version);
    writer.SaveToFile(dir / "handles.dxf");
    const auto groups = Groups(qtest::ReadFileBytes(dir / "handles.dxf"));
    const uint64_t seed = std::stoull(ValueOf(HeaderVar(groups, "$HANDSEED"), 5), nullptr, 16);
    std::map<uint64_t, int> seen;
    for (size_t i = 0; i + 1 < groups.size(); ++i)
      if (groups[i].Code == 0 && (groups[i + 1].Code == 5 || groups[i + 1].Code == 105))
        ++seen[std::stoull(groups[i + 1].Value, nullptr, 16)];
    ASSERT_GT(seen.size(), 100u);
    for (const auto& [handle, count] : seen) {
      EXPECT_EQ(count, 1) << std::hex << handle;
      EXPECT_LT(handle, seed) << std::hex << handle;
    }
    EXPECT_EQ(d.Picture->GetConverter()->GetMaxHandle(), before);
  }
}

// Of two entities that share a handle (as a damaged drawing may have them) the first written keeps it and the second
// takes a fresh one; an entity alone with its handle keeps it.
TEST(DXFWriterDrawing, ASharedEntityHandleGoesToTheFirstRecordWrittenOnly)
{
  auto picture = NewWriterPicture();
  auto* first = Add(*picture, new TkvDXFLine());
  auto* second = Add(*picture, new TkvDXFLine());
  auto* alone = Add(*picture, new TkvDXFCircle());
  second->SetHandle(first->GetHandle());
  for (const TkvDWGVersion version : {acR13, acR2000, acR2013}) {
    const auto groups = EntitiesOf(*picture, version);
    const auto lines = Records(groups, "LINE");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(ValueOf(lines[0], 5), DXFHandleText(first->GetHandle()));
    EXPECT_NE(ValueOf(lines[1], 5), ValueOf(lines[0], 5));
    EXPECT_EQ(ValueOf(Records(groups, "CIRCLE")[0], 5), DXFHandleText(alone->GetHandle()));
  }
  EXPECT_EQ(second->GetHandle(), first->GetHandle());  // the fresh handle is the record's, not stored
}

namespace {

// A body drawn by the curves it holds (no ACIS data to parse).
class TCurvesBody : public TkvBrepGroup {
public:
  TkvCADEntities GetEntType() const override { return ce3DSolid; }
};

}  // namespace

// The curves of a body go out as 3D polylines made for the write and freed after it; each keeps the handle of its
// curve, also where a polyline takes the memory of one freed before it (with twelve curves the system allocator
// hands some out again; the sanitizer's never does), and its vertices take fresh handles.
TEST(DXFWriterDrawing, TheCurvesOfABodyKeepTheirHandlesAsPolylines)
{
  auto picture = NewWriterPicture();
  TObjectPtr<TCurvesBody> body(new TCurvesBody());
  std::vector<TkvDXFCircle*> circles;
  for (int i = 1; i <= 12; ++i) {
    auto* circle = new TkvDXFCircle();
    circle->SetPoint(TFPoint{10.0 * i, 0, 0});
    circle->SetRadius(i);
    if (body->AddEntity(circle) >= 0) circles.push_back(circle);
  }
  Add(*picture, body.release());
  // Handles of their own, as a body's curves read from a file have them, and their points.
  for (TkvDXFCircle* circle : circles) {
    uint64_t handle = 0;
    picture->GetConverter()->EnsureHandle(handle);
    circle->SetHandle(handle);
    picture->GetConverter()->Loads(circle);
  }
  for (const TkvDWGVersion version : {acR14, acR2000, acR2013}) {
    const auto groups = EntitiesOf(*picture, version);
    const auto polylines = Records(groups, "POLYLINE");
    ASSERT_EQ(polylines.size(), circles.size());
    std::set<std::string> handles;
    for (size_t i = 0; i < circles.size(); ++i) {
      EXPECT_EQ(ValueOf(polylines[i], 5), DXFHandleText(circles[i]->GetHandle())) << i;
      handles.insert(ValueOf(polylines[i], 5));
    }
    const auto vertices = Records(groups, "VERTEX");
    ASSERT_GT(vertices.size(), circles.size());
    for (const auto& vertex : vertices) EXPECT_TRUE(handles.insert(ValueOf(vertex, 5)).second);
  }
}

}  // namespace dxfwriterdrawingtest

#include "DXFReaderTestSupport.h"

namespace dxfwriterdrawingtest {

// The names of the records of one table of a written file, upper-cased and sorted.
std::vector<std::string> WrittenTableNames(const std::vector<dxftest::TGroup>& AGroups, const std::string& ATable)
{
  std::vector<std::string> names;
  const auto tables = Section(AGroups, "TABLES");
  for (const auto& record : Records(tables, ATable))
    names.push_back(UnicodeToUtf8(UpperCase(Utf8ToUnicode(ValueOf(record, 2)))));
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ReadTableNames(TkvDXFConverter* ADoc, TConvSection ASection)
{
  std::vector<std::string> names;
  for (const std::string& name : dxfrtest::NamesOf(ADoc->GetSection(ASection)))
    names.push_back(UnicodeToUtf8(UpperCase(Utf8ToUnicode(name))));
  std::sort(names.begin(), names.end());
  return names;
}

// Our own reader takes the drawing of complex kinds back for every version without an error, and finds every record
// of the tables the writer wrote.
TEST(DXFWriterDrawing, OurReaderReadsEveryVersionBackWithItsTables)
{
  TComplexDrawing d;
  BuildComplexDrawing(d);
  qtest::TempDir dir;
  const std::pair<const char*, TConvSection> tables[] = {
      {"LAYER", csLayers}, {"LTYPE", csLTypes}, {"STYLE", csStyles}, {"DIMSTYLE", csDimStyles},
      {"BLOCK_RECORD", csBlockRecords}};
  for (int v = acR09; v <= acR2013; ++v) {
    const auto version = static_cast<TkvDWGVersion>(v);
    SCOPED_TRACE(UnicodeToUtf8(DWGVersionString(version)));
    TkvCADtoDXF writer(d.Picture.get());
    writer.SetVersion(version);
    const auto file = dir / "readback.dxf";
    ASSERT_NO_THROW(writer.SaveToFile(file));
    const std::string bytes = qtest::ReadFileBytes(file);
    TObjectPtr<TkvCADdxfImage> read;
    ASSERT_NO_THROW(read = dxfrtest::LoadDXF(bytes));
    const auto groups = Groups(bytes);
    for (const auto& [table, section] : tables) {
      const std::vector<std::string> written = WrittenTableNames(groups, table);
      // The BLOCK_RECORD and DIMSTYLE tables are written from R14.
      const bool fromR14 = std::string(table) == "BLOCK_RECORD" || std::string(table) == "DIMSTYLE";
      if (!fromR14 || version >= acR14) {
        EXPECT_FALSE(written.empty()) << table;
      }
      const std::vector<std::string> got = ReadTableNames(read->GetConverter(), section);
      for (const std::string& name : written)
        EXPECT_TRUE(std::binary_search(got.begin(), got.end(), name)) << table << " " << name;
    }
  }
}

}  // namespace dxfwriterdrawingtest

namespace dxfwriterdrawingtest {

using TWrittenKinds = std::map<std::string, int>;

TWrittenKinds WrittenKindsOf(const TkvDXFEntity* AEntity, TkvDWGVersion AVersion);

// The kind of an entity of the drawing in memory, as a reader names the record it is written as when the version
// has one; the kinds the writer always draws otherwise get names of their own.
std::string SourceKindOf(const TkvDXFEntity* AEntity)
{
  switch (AEntity->GetEntType()) {
    case cePolyPolygon: return "HATCH";
    case ceFlatHatch: return "flat hatch";
    case ceACADTable:
      if (!dynamic_cast<const TkvDXFAcadTable*>(AEntity)->GetStyle()) return "table without a style";
      break;
    default: break;
  }
  return dxfrtest::KindName(AEntity);
}

int BoundaryCountOf(const TkvDXFEntity* AEntity)
{
  if (const auto* curve = dynamic_cast<const TkvCADCurvePolygon*>(AEntity)) return curve->BoundaryDataCount();
  if (const auto* polygon = dynamic_cast<const TkvCADPolyPolygon*>(AEntity))
    return static_cast<int>(polygon->Boundaries().size());
  return 0;
}

TWrittenKinds OnePolyline(const TkvDXFEntity*, TkvDWGVersion) { return {{"POLYLINE", 1}}; }
TWrittenKinds OneInsert(const TkvDXFEntity*, TkvDWGVersion) { return {{"INSERT", 1}}; }
// A leader's path, and its arrowhead where it shows one.
TWrittenKinds PathAndArrow(const TkvDXFEntity* AEntity, TkvDWGVersion)
{
  const auto* leader = dynamic_cast<const TkvDXFLeader*>(AEntity);
  const TkvDXFInsert* arrow = leader ? leader->GetInsert() : nullptr;
  const bool shown = arrow && leader->GetArrowhead() && arrow->GetVisibility() && arrow->GetBlock() &&
                     arrow->GetBlock()->GetCount() > 0;
  return {{"POLYLINE", 1}, {"INSERT", shown ? 1 : 0}};
}
TWrittenKinds Nothing(const TkvDXFEntity*, TkvDWGVersion) { return {}; }
TWrittenKinds BoundariesAsPolylines(const TkvDXFEntity* AEntity, TkvDWGVersion)
{
  return {{"POLYLINE", BoundaryCountOf(AEntity)}};
}
// A unit cube of SAT data: each of its 6 faces has a loop of 4 coedges.
TWrittenKinds WireframeOfTheCube(const TkvDXFEntity*, TkvDWGVersion) { return {{"LINE", 24}}; }
// A tolerance with a drawing: the INSERT of its block; else a text per line.
TWrittenKinds ToleranceDrawing(const TkvDXFEntity* AEntity, TkvDWGVersion)
{
  const auto* tolerance = dynamic_cast<const TkvDXFTolerance*>(AEntity);
  if (tolerance->GetBlock() && tolerance->GetBlock()->GetCount() > 0) return {{"INSERT", 1}};
  const UnicodeString text = tolerance->GetText();
  int lines = 1;
  for (size_t at = text.find(u"\\P"); at != UnicodeString::npos; at = text.find(u"\\P", at + 2)) ++lines;
  return {{"TEXT", lines}};
}
// A filled area before R14: its pattern's lines or its solid fill's trapezoids, up to R12 the INSERT of their block;
// its boundaries when it draws neither.
TWrittenKinds FillRecords(const TkvDXFEntity* AEntity, TkvDWGVersion AVersion)
{
  const auto* polygon = dynamic_cast<const TkvCADPolyPolygon*>(AEntity);
  std::pair<std::string, int> drawn{"SOLID", 0};
  if (polygon->GetSolidFill()) {
    std::vector<TkvFillTrapezoid> pieces;
    FillTrapezoids(polygon->Boundaries(), polygon->GetFillMode() == 2, 1000000, pieces);
    drawn.second = static_cast<int>(pieces.size());
  } else if (const auto* hatch = dynamic_cast<const TkvCADHatch*>(AEntity); hatch && hatch->ParsedLines()) {
    drawn = {"LINE", hatch->ParsedLines()->Count() / 2};
  }
  if (drawn.second == 0) return BoundariesAsPolylines(AEntity, AVersion);
  if (AVersion <= acR12) return {{"INSERT", 1}};
  return {drawn};
}
TWrittenKinds PolygonsAsHatches(const TkvDXFEntity* AEntity, TkvDWGVersion)
{
  int polygons = 0;
  dynamic_cast<const TkvFlatHatch*>(AEntity)->ForEachPolygon([&](int, const std::vector<int>&) { ++polygons; });
  return {{"HATCH", polygons}};
}
// Each polygon of a flat hatch as the trapezoids of its fill.
TWrittenKinds PolygonsAsSolids(const TkvDXFEntity* AEntity, TkvDWGVersion)
{
  const auto* flat = dynamic_cast<const TkvFlatHatch*>(AEntity);
  int solids = 0;
  flat->ForEachPolygon([&](int AFirst, const std::vector<int>& ASizes) {
    TkvBoundaryPolylines loops;
    int point = AFirst;
    for (const int size : ASizes) {
      loops.push_back(std::make_unique<TF2DPointList>());
      for (int i = 0; i < size; ++i, ++point) loops.back()->Add(TF2DPoint{flat->GetXY(point).X, flat->GetXY(point).Y});
    }
    std::vector<TkvFillTrapezoid> pieces;
    FillTrapezoids(loops, false, 1000000, pieces);
    solids += static_cast<int>(pieces.size());
  });
  return {{"SOLID", solids}};
}
// The entities an entity holds (a multiline's block, a proxy's children), each as the version writes it.
TWrittenKinds MembersOf(const TkvDXFEntity* AEntity, TkvDWGVersion AVersion)
{
  const TkvDXFEntity* owner = AEntity;
  if (const auto* mline = dynamic_cast<const TkvCADMLine*>(AEntity)) owner = mline->GetBlock();
  TWrittenKinds out;
  for (int i = 0; owner && i < owner->GetCount(); ++i)
    for (const auto& [kind, n] : WrittenKindsOf(owner->GetEntity(i), AVersion)) out[kind] += n;
  return out;
}

// What the writer makes of the kinds a version lacks (and of those no version gets as a record of their own): the
// first row of the entity's kind whose version the target is below applies.
constexpr int EveryVersion = acR2013 + 1;
struct TWrittenAs {
  const char* Kind;
  int Below;
  TWrittenKinds (*Becomes)(const TkvDXFEntity*, TkvDWGVersion);
};
const TWrittenAs WrittenAsTable[] = {
    {"3DSOLID", EveryVersion, WireframeOfTheCube},
    {"ACAD_PROXY_ENTITY", EveryVersion, MembersOf},
    {"table without a style", EveryVersion, OneInsert},
    {"LEADER", acR13, PathAndArrow},
    {"TOLERANCE", acR13, ToleranceDrawing},
    {"MLINE", acR13, MembersOf},
    {"LWPOLYLINE", acR14, OnePolyline},
    {"HATCH", acR14, FillRecords},
    {"MPOLYGON", acR14, FillRecords},
    {"flat hatch", acR14, PolygonsAsSolids},
    {"flat hatch", EveryVersion, PolygonsAsHatches},
    {"IMAGE", acR14, OnePolyline},
    {"WIPEOUT", acR14, OnePolyline},
    {"OLE2FRAME", acR14, Nothing},
    {"ACAD_TABLE", acR2000, OneInsert},
};

TWrittenKinds WrittenKindsOf(const TkvDXFEntity* AEntity, TkvDWGVersion AVersion)
{
  const std::string kind = AEntity ? SourceKindOf(AEntity) : std::string();
  if (kind.empty()) return {};
  for (const TWrittenAs& row : WrittenAsTable)
    if (kind == row.Kind && AVersion < row.Below) return row.Becomes(AEntity, AVersion);
  return {{kind, 1}};
}

// The per-kind counts a reader should find in the drawing written for a version, named as dxfrtest::KindCounts
// names them. (Before R2000 a file has one paper space, the second layout's; the writer gives each further layout a
// block "*PAPER_SPACE<n>", which our reader takes for a layout again.)
dxfrtest::TKindCounts ExpectedKindCounts(TkvCADImage& APicture, TkvDWGVersion AVersion)
{
  dxfrtest::TKindCounts counts;
  const auto add = [&](const std::string& ASpace, const TkvDXFEntity* AContainer) {
    for (int i = 0; AContainer && i < AContainer->GetCount(); ++i)
      for (const auto& [kind, n] : WrittenKindsOf(AContainer->GetEntity(i), AVersion))
        if (n > 0) counts[ASpace][kind] += n;
  };
  add("*MODEL_SPACE", APicture.GetLayout(0)->GetPaperSpaceBlockIfAny());
  for (int i = 1; i < APicture.LayoutsCount(); ++i) add("*PAPER", APicture.GetLayout(i)->GetPaperSpaceBlockIfAny());
  const TkvDXFGroup* blocks = APicture.GetConverter()->GetSection(csBlocks);
  for (int i = 0; i < blocks->GetCount(); ++i) {
    const TkvDXFEntity* block = blocks->GetEntity(i);
    const std::string name = UnicodeToUtf8(UpperCase(block->GetName()));
    if (!name.empty() && name[0] != '*' && name[0] != '_') add("BLOCK:" + name, block);
  }
  return counts;
}

std::string KindCountsText(const dxfrtest::TKindCounts& ACounts)
{
  std::string out;
  for (const auto& [space, kinds] : ACounts) out += space + " " + ManifestJson(kinds) + "\n";
  return out;
}

// Our reader finds in every version the drawing of complex kinds was written for the same entities per kind, in
// each space and named block, as the drawing in memory, but for what the version cannot hold (the table above).
TEST(DXFWriterDrawing, OurReaderFindsEveryKindBackInEveryVersion)
{
  TComplexDrawing d;
  BuildComplexDrawing(d);
  qtest::TempDir dir;
  for (int v = acR09; v <= acR2013; ++v) {
    const auto version = static_cast<TkvDWGVersion>(v);
    SCOPED_TRACE(UnicodeToUtf8(DWGVersionString(version)));
    TkvCADtoDXF writer(d.Picture.get());
    writer.SetVersion(version);
    const auto file = dir / "kinds.dxf";
    ASSERT_NO_THROW(writer.SaveToFile(file));
    TObjectPtr<TkvCADdxfImage> read;
    ASSERT_NO_THROW(read = dxfrtest::LoadDXF(qtest::ReadFileBytes(file)));
    const dxfrtest::TKindCounts expected = ExpectedKindCounts(*d.Picture, version);
    const dxfrtest::TKindCounts got = dxfrtest::KindCounts(read->GetConverter());
    EXPECT_EQ(KindCountsText(got), KindCountsText(expected));
  }
}

}  // namespace dxfwriterdrawingtest

namespace dxfwriterdrawingtest {

struct TReadRecord {
  std::string Kind;
  TFRect Box;
  bool Used = false;
};

bool BoxesNear(const TFRect& A, const TFRect& B, double ATolerance)
{
  for (int k = 0; k < 6; ++k)
    if (std::fabs(A.V()[k] - B.V()[k]) > ATolerance) return false;
  return true;
}

bool BoxInside(const TFRect& AInner, const TFRect& AOuter, double ATolerance)
{
  return AInner.Left >= AOuter.Left - ATolerance && AInner.Right <= AOuter.Right + ATolerance &&
         AInner.Bottom >= AOuter.Bottom - ATolerance && AInner.Top <= AOuter.Top + ATolerance &&
         AInner.Z1 >= AOuter.Z1 - ATolerance && AInner.Z2 <= AOuter.Z2 + ATolerance;
}

std::string BoxText(const TFRect& ABox)
{
  std::string out;
  for (int k = 0; k < 6; ++k) out += (k ? " " : "") + std::to_string(ABox.V()[k]);
  return out;
}

void GrowBoxByBox(TFRect& ABox, const TFRect& AOther)
{
  GrowBox(ABox, AOther.TopLeft());
  GrowBox(ABox, TFPoint{AOther.Right, AOther.Bottom, AOther.Z2});
}

// The box the records an entity is written as span: a flat hatch's points, a proxy's children, before R13 a leader's
// path and the insert of its arrow head, before R14 the lines of a hatch's pattern; otherwise the entity's own box.
TFRect WrittenSpan(const TkvDXFEntity* AEntity, TkvDWGVersion AVersion)
{
  TFRect box;
  ResetToBadRect(box);
  if (const auto* flat = dynamic_cast<const TkvFlatHatch*>(AEntity))
    for (int i = 0; i < flat->PCount(); ++i) GrowBox(box, flat->GetXY(i));
  else if (dynamic_cast<const TkvDXFProxy*>(AEntity))
    for (int i = 0; i < AEntity->GetCount(); ++i) GrowBoxByBox(box, AEntity->GetEntity(i)->GetBox());
  else if (const auto* leader = dynamic_cast<const TkvDXFLeader*>(AEntity); leader && AVersion < acR13) {
    for (int i = 0; i < leader->Controls().Count(); ++i) GrowBox(box, leader->Controls()[i]);
    if (PathAndArrow(leader, AVersion).at("INSERT") > 0) GrowBoxByBox(box, leader->GetInsert()->GetBox());
  }
  else if (const auto* hatch = dynamic_cast<const TkvCADHatch*>(AEntity);
           hatch && AVersion < acR14 && hatch->ParsedLines() && hatch->ParsedLines()->Count() > 0)
    for (int i = 0; i < hatch->ParsedLines()->Count(); ++i) GrowBox(box, hatch->ParsedLines()->GetItem(i));
  else
    box = AEntity->GetBox();
  return box;
}

// Takes the unused records a source entity was written as: one record of its box, or the records of the kinds it
// became that lie in its box and together span it. Answers whether they were there.
bool TakeWrittenRecords(const TWrittenKinds& AKinds, const TFRect& ABox, std::vector<TReadRecord>& ARead)
{
  constexpr double Tolerance = 1e-6;
  int total = 0;
  for (const auto& [kind, n] : AKinds) total += n;
  if (total == 1) {
    for (TReadRecord& record : ARead)
      if (!record.Used && record.Kind == AKinds.begin()->first && BoxesNear(record.Box, ABox, Tolerance)) {
        record.Used = true;
        return true;
      }
    return false;
  }
  TFRect spanned;
  ResetToBadRect(spanned);
  for (const auto& [kind, n] : AKinds) {
    int taken = 0;
    for (TReadRecord& record : ARead)
      if (taken < n && !record.Used && record.Kind == kind && BoxInside(record.Box, ABox, Tolerance)) {
        record.Used = true;
        ++taken;
        GrowBoxByBox(spanned, record.Box);
      }
    if (taken < n) return false;
  }
  return BoxesNear(spanned, ABox, Tolerance);
}

// The model space of the drawing read back from each version holds every entity where the drawing in memory had it:
// each entity's box equals, within a tolerance, the box of the record it was written as, or of the records it became
// together (a boundary of a hatch as a polyline before R14, the lines of a solid). The records are matched by their
// boxes, as the reader puts a model of entities at several depths in the order of their depth. Texts, tables and
// tolerances are drawn by fonts, and the OLE frame has no geometry of its own: those are left to the counts. The insert
// with attributes is checked by its point and its attributes.
TEST(DXFWriterDrawing, OurReaderFindsTheGeometryOfTheKeyKindsBack)
{
  TComplexDrawing d;
  BuildComplexDrawing(d);
  qtest::TempDir dir;
  const std::set<std::string> skipped = {"ACAD_TABLE", "table without a style", "TOLERANCE", "OLE2FRAME", "TEXT",
                                         "MTEXT"};
  const TkvDXFEntity* model = d.Picture->GetLayout(0)->GetPaperSpaceBlockIfAny();
  // Boxes for the entities the drawing was given without loading them, a proxy's children included.
  for (int i = 0; i < model->GetCount(); ++i) {
    TkvDXFEntity* entity = model->GetEntity(i);
    for (int k = 0; k < entity->GetCount() && dynamic_cast<TkvDXFProxy*>(entity); ++k)
      d.Picture->GetConverter()->Loads(entity->GetEntity(k));
    d.Picture->GetConverter()->Loads(entity);
  }
  for (int v = acR09; v <= acR2013; ++v) {
    const auto version = static_cast<TkvDWGVersion>(v);
    SCOPED_TRACE(UnicodeToUtf8(DWGVersionString(version)));
    TkvCADtoDXF writer(d.Picture.get());
    writer.SetVersion(version);
    const auto file = dir / "geometry.dxf";
    ASSERT_NO_THROW(writer.SaveToFile(file));
    TObjectPtr<TkvCADdxfImage> read;
    ASSERT_NO_THROW(read = dxfrtest::LoadDXF(qtest::ReadFileBytes(file)));
    read->GetExtents();
    std::vector<TReadRecord> records;
    const TkvDXFEntity* readModel = read->GetLayout(0)->GetPaperSpaceBlockIfAny();
    for (int i = 0; i < readModel->GetCount(); ++i)
      if (const std::string kind = dxfrtest::KindName(readModel->GetEntity(i)); !kind.empty())
        records.push_back({kind, readModel->GetEntity(i)->GetBox()});
    // The insert with attributes, at its point, with its attributes' tags, values and points.
    std::string attributes;
    for (int i = 0; i < readModel->GetCount(); ++i)
      if (const auto* insert = dynamic_cast<const TkvDXFInsert*>(readModel->GetEntity(i)); insert && insert->GetCount())
        for (int k = 0; k < insert->GetCount(); ++k)
          if (const auto* attrib = dynamic_cast<const TkvDXFAttrib*>(insert->GetEntity(k))) {
            const TFPoint at = attrib->GetPoint();
            attributes += UnicodeToUtf8(attrib->GetTag() + u"=" + attrib->GetValue()) + " at " +
                          std::to_string(at.X) + "," + std::to_string(at.Y) + " of " +
                          std::to_string(insert->GetPoint().Y) + "; ";
          }
    EXPECT_EQ(attributes,
              "NUMBER=12 at 0.000000,42.000000 of 40.000000; WIDTH=90 at 0.000000,44.000000 of 40.000000; ");
    // The entities written as one record first: a record taken for a group must not be one of them.
    int compared = 0;
    for (const bool single : {true, false})
      for (int i = 0; i < model->GetCount(); ++i) {
        const TkvDXFEntity* entity = model->GetEntity(i);
        const TWrittenKinds kinds = WrittenKindsOf(entity, version);
        const std::string kind = SourceKindOf(entity);
        int total = 0;
        for (const auto& [written, n] : kinds) total += n;
        if (total == 0 || (total == 1) != single || skipped.contains(kind) || kinds.contains("TEXT")) continue;
        if (kind == "INSERT" && entity->GetCount() > 0) continue;
        const TFRect span = WrittenSpan(entity, version);
        std::string unused;
        for (const TReadRecord& r : records)
          if (!r.Used && kinds.contains(r.Kind)) unused += "\n  " + BoxText(r.Box);
        EXPECT_TRUE(TakeWrittenRecords(kinds, span, records))
            << kind << " " << i << " of box " << BoxText(span) << ", unused records:" << unused;
        ++compared;
      }
    EXPECT_GT(compared, 20);
  }
}

}  // namespace dxfwriterdrawingtest

namespace dxfwriterdrawingtest {

// A drawing used as a block library holds only blocks that nothing inserts, arrow blocks among them: each is written,
// with its content, for every version.
TEST(DXFWriterDrawing, ABlockLibraryKeepsEveryUnusedBlock)
{
  using dxfrtest::TGroups;
  TGroups blocks;
  const std::vector<std::string> names{"_ARCHTICK", "_DOT", "_OPEN30", "LIB1", "Lib2"};
  for (const std::string& name : names) {
    const TGroups block{{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {3, name},
                        {0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "1"}, {31, "0"},
                        {0, "ENDBLK"}, {8, "0"}};
    blocks.insert(blocks.end(), block.begin(), block.end());
  }
  const std::string file = dxfrtest::FileOf({dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1009"}}),
                                             dxfrtest::Section("BLOCKS", blocks), dxfrtest::Section("ENTITIES", {})});
  TObjectPtr<TkvCADdxfImage> read;
  ASSERT_NO_THROW(read = dxfrtest::LoadDXF(file));
  for (const TkvDWGVersion version : {acR12, acR13, acR14, acR2000, acR2013}) {
    const auto groups = Groups(Write(*read, version));
    std::map<std::string, size_t> written;  // block name, upper-cased -> the records it holds
    for (const auto& record : Records(Section(groups, "BLOCKS"), "BLOCK")) written[ValueOf(record, 2)] = 0;
    std::string current;
    for (const TGroup& g : Section(groups, "BLOCKS")) {
      if (g.Code == 0) current = g.Value == "BLOCK" ? "" : current;
      if (g.Code == 2 && current.empty()) current = g.Value;
      if (g == TGroup{0, "LINE"}) ++written[current];
    }
    for (std::string name : names) {
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      const auto it = std::find_if(written.begin(), written.end(), [&](const auto& AEntry) {
        std::string upper = AEntry.first;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper == name;
      });
      ASSERT_NE(it, written.end()) << name << " " << UnicodeToUtf8(DWGVersionString(version));
      EXPECT_EQ(it->second, 1u) << name << " " << UnicodeToUtf8(DWGVersionString(version));
    }
  }
}

}  // namespace dxfwriterdrawingtest
