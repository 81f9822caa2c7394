// The writers of filled areas (HATCH), of complex entities as the simple entities of their groups, and of proxies.
#include <gtest/gtest.h>

#include <algorithm>

#include "DXFWriterTestSupport.h"
#include "entities/DXFConvACIS.h"
#include "entities/DXFConvFlat.h"
#include "entities/DXFConvProxy.h"
#include "text/DXFConvTable.h"
#include "text/DXFConvTableStyles.h"

namespace dxfwriterhatchtest {

using namespace dxftest;
using namespace dxfwritertest;

using TNames = std::vector<std::string>;

std::vector<TGroup> OnlyHatch(TkvCADImage& APicture, TkvDWGVersion AVersion)
{
  const auto records = Records(EntitiesOf(APicture, AVersion), "HATCH");
  EXPECT_EQ(records.size(), 1u);
  return records.empty() ? std::vector<TGroup>{} : records[0];
}

// The codes of a record after its subclass marker "AcDbHatch".
std::vector<int> CodesAfterMarker(const std::vector<TGroup>& ARecord)
{
  std::vector<int> codes;
  bool after = false;
  for (const TGroup& g : ARecord) {
    if (after) codes.push_back(g.Code);
    after = after || (g.Code == 100 && g.Value == "AcDbHatch");
  }
  return codes;
}

TEST(DXFWriterHatch, ACircularBoundaryIsOneArcEdgeOfASolidFill)
{
  auto picture = NewWriterPicture();
  auto* circle = new TkvCADCurvePolygon();
  circle->AddBoundaryList(1)->Add(HatchCircle(5, 6, 2));
  Add(*picture, circle);
  const auto record = OnlyHatch(*picture, acR2000);
  EXPECT_EQ(CodesAfterMarker(record), (std::vector<int>{370, 10, 20, 30, 210, 220, 230, 2, 70, 71, 91, 92, 93, 72, 10,
                                                        20, 40, 50, 51, 73, 97, 75, 76, 98}));
  EXPECT_EQ(ValueOf(record, 2), "SOLID");
  EXPECT_EQ(ValueOf(record, 70), "1");
  EXPECT_EQ(ValueOf(record, 91), "1");
  EXPECT_EQ(ValueOf(record, 92), "1");
  EXPECT_EQ(ValueOf(record, 93), "1");
  EXPECT_EQ(ValueOf(record, 72), "2");
  EXPECT_EQ(ValuesOf(record, 10), (TNames{"0", "5"}));
  EXPECT_EQ(ValueOf(record, 40), "2");
  EXPECT_EQ(ValueOf(record, 51), "360");
  EXPECT_EQ(ValueOf(record, 73), "1");
  EXPECT_EQ(ValueOf(record, 97), "0");
  EXPECT_EQ(ValueOf(record, 76), "1");
  EXPECT_FALSE(HasCode(record, 47));
}

TEST(DXFWriterHatch, PatternsPredefinedAndUser)
{
  struct TCase {
    const char16_t* Name;
    const char* Type;
  };
  for (const TCase c : {TCase{u"ANSI31", "1"}, TCase{u"user", "0"}}) {
    auto picture = NewWriterPicture();
    auto* hatch = new TkvCADHatch();
    AddSquarePath(hatch->AddBoundaryList(1), 0, 0, 10);
    hatch->SetHatchName(c.Name);
    PkvHatchPatternData family = hatch->AddPatternData(TFPoint{1, 2, 0}, 1, 45);
    family->Lines = std::make_unique<TkvDoubleList>();
    family->Lines->Add(0.5);
    family->Lines->Add(-0.25);
    Add(*picture, hatch);
    const auto record = OnlyHatch(*picture, acR2000);
    EXPECT_EQ(ValueOf(record, 70), "0");
    EXPECT_EQ(ValuesOf(record, 76), (TNames{c.Type}));
    EXPECT_EQ(ValueOf(record, 78), "1");
    EXPECT_EQ(ValueOf(record, 53), "45");
    EXPECT_EQ(ValueOf(record, 43), "1");
    EXPECT_EQ(ValueOf(record, 44), "2");
    EXPECT_EQ(ValueOf(record, 79), "2");
    EXPECT_EQ(ValuesOf(record, 49), (TNames{"0.5", "-0.25"}));
    EXPECT_EQ(ValueOf(record, 93), "4");  // four line edges
  }
  // A solid fill writes no pattern.
  auto picture = NewWriterPicture();
  auto* solid = new TkvCADCurvePolygon();
  AddSquarePath(solid->AddBoundaryList(1), 0, 0, 10);
  Add(*picture, solid);
  const auto record = OnlyHatch(*picture, acR2000);
  EXPECT_EQ(ValuesOf(record, 76), (TNames{"1"}));
  for (const int code : {52, 53, 77, 78, 79}) EXPECT_FALSE(HasCode(record, code)) << code;
}

TEST(DXFWriterHatch, AGradientBeforeR2004IsItsFirstColourAndFromR2004ItsOwnGroups)
{
  auto picture = NewWriterPicture();
  auto* gradient = new TkvCADCurvePolygon();
  AddSquarePath(gradient->AddBoundaryList(1), 0, 0, 10);
  gradient->SetGradientName(u"LINEAR");
  gradient->SetGradientAngle(90);
  gradient->SetGradientUseCenter(false);
  gradient->SetGradientColorCAD(0, TkvColorCAD{acRGBColor, 0x0000FF, {}});  // red, stored as 0x00BBGGRR
  gradient->SetColorCAD(TkvColorCAD{acIndexColor, 5, {}});
  Add(*picture, gradient);

  // No true colour before R2004: the nearest index colour.
  const auto r2000 = OnlyHatch(*picture, acR2000);
  EXPECT_EQ(ValueOf(r2000, 62), "1");
  EXPECT_FALSE(HasCode(r2000, 420));
  EXPECT_FALSE(HasCode(r2000, 450));
  // The entity's own colour is back.
  EXPECT_EQ(gradient->GetColorCAD().Active, acIndexColor);
  EXPECT_EQ(gradient->GetColorCAD().Color, 5u);

  const auto r2004 = OnlyHatch(*picture, acR2004);
  EXPECT_EQ(ValueOf(r2004, 62), "5");
  EXPECT_FALSE(HasCode(r2004, 420));
  const std::vector<int> codes = Codes(r2004);
  EXPECT_EQ(std::vector<int>(codes.end() - 12, codes.end()),
            (std::vector<int>{450, 451, 460, 461, 452, 462, 453, 463, 421, 463, 421, 470}));
  EXPECT_EQ(ValueOf(r2004, 450), "1");
  EXPECT_EQ(ValueOf(r2004, 460), "1.5707963267949");
  EXPECT_EQ(ValueOf(r2004, 461), "1");
  EXPECT_EQ(ValuesOf(r2004, 421), (TNames{std::to_string(0xFF0000), std::to_string(0xFFFFFF)}));
  EXPECT_EQ(ValueOf(r2004, 470), "LINEAR");
}

TEST(DXFWriterHatch, PolylinePathsEdgePathsAndPlainPolygons)
{
  auto picture = NewWriterPicture();
  auto* area = new TkvCADCurvePolygon();
  auto* polyline = new Tkv2DPolyline();
  // A bulge follows its vertex.
  polyline->AddVertex({0, 0});
  polyline->AddVertex({4, 0});
  polyline->AddBulge(0.5);
  polyline->AddVertex({4, 4});
  polyline->SetClosed(true);
  area->AddBoundaryList(2 | 4)->Add(polyline);
  Tkv2DBoundaryList* edges = area->AddBoundaryList(16);
  auto* ellipse = new Tkv2DEllipse();
  ellipse->SetCenterPoint({1, 1});
  ellipse->SetMajorPoint({0.5, 0});
  ellipse->SetRadius(0.5);
  ellipse->SetStartParam(0);
  ellipse->SetEndParam(180);
  edges->Add(ellipse);
  auto* spline = new Tkv2DSpline();
  spline->SetDegree(2);
  for (const double k : {0.0, 0.0, 0.0, 1.0, 1.0, 1.0}) spline->AddKnot(k);
  for (const TF2DPoint& p : {TF2DPoint{1.5, 1}, TF2DPoint{1, 2}, TF2DPoint{0.5, 1}}) spline->AddControl(p);
  edges->Add(spline);
  Add(*picture, area);
  const auto record = OnlyHatch(*picture, acR2000);
  EXPECT_EQ(ValueOf(record, 91), "2");
  EXPECT_EQ(ValuesOf(record, 92), (TNames{"6", "16"}));
  EXPECT_EQ(ValuesOf(record, 93), (TNames{"3", "2"}));
  EXPECT_EQ(ValuesOf(record, 42), (TNames{"0", "0.5", "0"}));
  EXPECT_EQ(ValuesOf(record, 72), (TNames{"1", "3", "4"}));  // bulge flag, then the two edge types
  EXPECT_EQ(ValueOf(record, 94), "2");
  EXPECT_EQ(ValueOf(record, 95), "6");
  EXPECT_EQ(ValueOf(record, 96), "3");
  EXPECT_EQ(ValuesOf(record, 97), (TNames{"0", "0"}));
  EXPECT_EQ(ValueOf(record, 47), "1E-6");  // a derived path

  // A poly-polygon: its point lists as line edges, the last one back to the first point.
  auto plain = NewWriterPicture();
  auto* polygon = new TkvCADPolyPolygon();
  auto points = std::make_unique<TF2DPointList>();
  for (const TF2DPoint& p : {TF2DPoint{0, 0}, TF2DPoint{3, 0}, TF2DPoint{0, 3}}) points->Add(p);
  polygon->Boundaries().push_back(std::move(points));
  Add(*plain, polygon);
  const auto lines = OnlyHatch(*plain, acR2000);
  const int n = polygon->Boundaries()[0]->Count();
  EXPECT_EQ(ValueOf(lines, 93), std::to_string(n));
  EXPECT_EQ(ValuesOf(lines, 72), TNames(static_cast<size_t>(n), "1"));
  EXPECT_EQ(ValuesOf(lines, 11).back(), "0");
  EXPECT_EQ(ValuesOf(lines, 10)[2], "3");  // the 10 groups: the elevation point, then each edge's start
}

// R12 has no HATCH: the hatch is what it draws, the INSERT of a block of its pattern's lines (DXFWriterDrawnFormsTest);
// its boundaries, which it does not draw, are not written.
TEST(DXFWriterHatch, BeforeR14AHatchIsWhatItDraws)
{
  auto picture = NewWriterPicture();
  auto* hatch = new TkvCADHatch();
  AddSquarePath(hatch->AddBoundaryList(1), 0, 0, 10);
  AddSquarePath(hatch->AddBoundaryList(16), 2, 2, 2);
  hatch->SetHatchName(u"ANSI31");
  hatch->AddPatternData(TFPoint{}, 1, 45)->Offset = TFPoint{-1, 1, 0};
  Add(*picture, hatch);
  const auto groups = EntitiesOf(*picture, acR12);
  EXPECT_EQ(RecordNames(groups), (TNames{"INSERT"}));
}

// A complex entity of a given kind whose group is a line and a circle it makes (and owns).
class TWriterGroupedEntity : public TkvDXFObjectEntity {
public:
  explicit TWriterGroupedEntity(TkvCADEntities AKind) : FKind(AKind) {}
  TkvCADEntities GetEntType() const override { return FKind; }
  bool HasSubEntityGroup() const override { return true; }
  bool OwnsSubEntities() const override { return true; }
  bool CollectSubEntities(TObject*) override
  {
    GetSubEntityGroup()->AddEntity(new TkvDXFLine());
    GetSubEntityGroup()->AddEntity(new TkvDXFCircle());
    return true;
  }

private:
  TkvCADEntities FKind;
};

TEST(DXFWriterGroups, SolidsRegionsAndBodiesAreTheirSimpleEntitiesAndProxiesTheirChildren)
{
  for (const TkvCADEntities kind : {ce3DSolid, ceRegion, ceBody}) {
    auto picture = NewWriterPicture();
    TObjectPtr<TWriterGroupedEntity> solid(new TWriterGroupedEntity(kind));
    ASSERT_GE(picture->GetConverter()->GetSection(csEntities)->AddEntity(solid.get()), 0);
    TWriterGroupedEntity* added = solid.release();
    EXPECT_EQ(RecordNames(EntitiesOf(*picture, acR2000)), (TNames{"LINE", "CIRCLE"})) << kind;
    // The group made for the save is gone after it.
    EXPECT_EQ(added->GetSubEntityGroup(), nullptr);
  }
  auto picture = NewWriterPicture();
  TObjectPtr<TkvDXFProxy> proxy(new TkvDXFProxy());
  ASSERT_TRUE(proxy->InsertEntity(0, new TkvDXFLine()));
  ASSERT_TRUE(proxy->InsertEntity(1, new TkvDXFPoint()));
  ASSERT_GE(picture->GetConverter()->GetSection(csEntities)->AddEntity(proxy.get()), 0);
  proxy.release();
  EXPECT_EQ(RecordNames(EntitiesOf(*picture, acR2000)), (TNames{"LINE", "POINT"}));
}

// A flat polyline writes what it expands to: a run of two points a LINE, a flat run an LWPOLYLINE, a run off the
// plane a 3D POLYLINE; the flat entity itself leaves no record and keeps no group after the save.
TEST(DXFWriterGroups, AFlatPolylineIsItsLinesAndPolylines)
{
  auto picture = NewWriterPicture();
  auto* flat = new TkvFlatPoly3D();
  TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
  line->SetPoint(TFPoint{0, 0, 0});
  line->SetPoint1(TFPoint{4, 0, 0});
  ASSERT_TRUE(flat->Add(line.get()));
  auto square = PolylineOf<TkvDXFLWPolyline>({{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}}, 1);
  auto raised = PolylineOf<TkvDXFPolyline>({{{0, 0, 0}}, {{1, 0, 2}}, {{2, 0, 4}}}, PolylineFlag3D);
  for (TkvDXFPolyline* polyline : {static_cast<TkvDXFPolyline*>(square.get()), raised.get()}) {
    picture->GetConverter()->Loads(polyline);
    ASSERT_TRUE(flat->Add(polyline));
  }
  Add(*picture, flat);
  for (const TkvDWGVersion version : {acR2000, acR12}) {
    const auto groups = EntitiesOf(*picture, version);
    const auto lines = Records(groups, "LINE");
    ASSERT_EQ(lines.size(), 1u) << version;
    EXPECT_EQ(ValueOf(lines[0], 11), "4");
    // R12 has no LWPOLYLINE: both runs are POLYLINEs there.
    EXPECT_EQ(Records(groups, "LWPOLYLINE").size() + Records(groups, "POLYLINE").size(), 2u) << version;
    EXPECT_EQ(flat->GetSubEntityGroup(), nullptr);
  }
  const auto r2000 = EntitiesOf(*picture, acR2000);
  ASSERT_EQ(Records(r2000, "LWPOLYLINE").size(), 1u);
  EXPECT_EQ(ValueOf(Records(r2000, "LWPOLYLINE")[0], 90), "4");  // the closing point is stored again
  ASSERT_EQ(Records(r2000, "POLYLINE").size(), 1u);
}

// A flat hatch whose counts list was cut short: it can reach its protected counts.
class TWriterDamagedFlatHatch : public TkvFlatHatch {
public:
  void AddCount(int AValue) { FCounts->Add(AValue); }
};

TkvCADPolyPolygon* FlatHatchPolygon(std::initializer_list<int> ASizes)
{
  auto* polygon = new TkvCADPolyPolygon();
  double x = 0;
  for (const int size : ASizes) {
    auto points = std::make_unique<TF2DPointList>();
    for (int i = 0; i < size; ++i) points->Add(TF2DPoint{x + i, (i % 2) * 1.0});
    polygon->Boundaries().push_back(std::move(points));
    x += 10;
  }
  return polygon;
}

// Each polygon a flat hatch gathered is one solid HATCH of line-edged loops: polygons of loops (4, 3) and (5) give two
// records; before R14 each polygon is the SOLIDs of its fill; counts that run past the points end the walk.
TEST(DXFWriterFlatHatch, EachGatheredPolygonIsOneSolidHatch)
{
  auto picture = NewWriterPicture();
  auto* flat = new TWriterDamagedFlatHatch();
  TObjectPtr<TkvCADPolyPolygon> first(FlatHatchPolygon({4, 3}));
  TObjectPtr<TkvCADPolyPolygon> second(FlatHatchPolygon({5}));
  ASSERT_TRUE(flat->Add(first.get()));
  ASSERT_TRUE(flat->Add(second.get()));
  // A third polygon whose loops have no points behind them.
  for (const int count : {2, 6, 6, 12}) flat->AddCount(count);
  Add(*picture, flat);
  const auto hatches = Records(EntitiesOf(*picture, acR2000), "HATCH");
  ASSERT_EQ(hatches.size(), 2u);
  const struct {
    std::string Loops;
    TNames Sizes;
  } expected[] = {{"2", {"4", "3"}}, {"1", {"5"}}};
  for (size_t i = 0; i < 2; ++i) {
    const auto& hatch = hatches[i];
    EXPECT_EQ(ValueOf(hatch, 2), "SOLID");
    EXPECT_EQ(ValueOf(hatch, 70), "1");
    EXPECT_EQ(ValueOf(hatch, 91), expected[i].Loops);
    EXPECT_EQ(ValuesOf(hatch, 93), expected[i].Sizes);
    EXPECT_EQ(ValuesOf(hatch, 92), TNames(expected[i].Sizes.size(), "1"));
    EXPECT_EQ(ValuesOf(hatch, 97), TNames(expected[i].Sizes.size(), "0"));
    EXPECT_EQ(ValueOf(hatch, 76), "1");
    EXPECT_TRUE(ValuesOf(hatch, 78).empty());
    EXPECT_EQ(ValueOf(hatch, 98), "0");
  }
  // Edges run from each point to the next and from the last back to the first: the first loop closes at x = 0.
  const TNames starts = ValuesOf(hatches[0], 10), ends = ValuesOf(hatches[0], 11);
  ASSERT_EQ(ends.size(), 7u);
  EXPECT_EQ(starts[1], "0");
  EXPECT_EQ(ends[3], "0");
  EXPECT_EQ(ends[6], "10");
  // Two records, two handles of their own.
  EXPECT_NE(ValueOf(hatches[0], 5), ValueOf(hatches[1], 5));
  // R12 has no HATCH: each polygon is the SOLIDs of its fill.
  const auto r12 = EntitiesOf(*picture, acR12);
  EXPECT_TRUE(Records(r12, "HATCH").empty());
  EXPECT_TRUE(Records(r12, "POLYLINE").empty());
  EXPECT_FALSE(Records(r12, "SOLID").empty());
}

// The groups of records without their handles.
std::vector<TGroup> WithoutHandles(const std::vector<TGroup>& AGroups)
{
  std::vector<TGroup> out;
  for (const TGroup& g : AGroups)
    if (g.Code != 5) out.push_back(g);
  return out;
}

// A polygon of no loops ends the walk, although a polygon whose points are all there follows it.
TEST(DXFWriterFlatHatch, APolygonOfNoLoopsEndsTheWalk)
{
  auto picture = NewWriterPicture();
  auto* flat = new TWriterDamagedFlatHatch();
  TObjectPtr<TkvCADPolyPolygon> first(FlatHatchPolygon({4, 3}));
  TObjectPtr<TkvCADPolyPolygon> second(FlatHatchPolygon({5}));
  ASSERT_TRUE(flat->Add(first.get()));
  flat->AddCount(0);
  ASSERT_TRUE(flat->Add(second.get()));
  Add(*picture, flat);
  const auto hatches = Records(EntitiesOf(*picture, acR2000), "HATCH");
  ASSERT_EQ(hatches.size(), 1u);
  EXPECT_EQ(ValuesOf(hatches[0], 93), (TNames{"4", "3"}));
  // Before R14 the first polygon's fill alone, as a flat hatch of that polygon writes it.
  auto alone = NewWriterPicture();
  auto* single = new TWriterDamagedFlatHatch();
  TObjectPtr<TkvCADPolyPolygon> same(FlatHatchPolygon({4, 3}));
  ASSERT_TRUE(single->Add(same.get()));
  Add(*alone, single);
  const auto r12 = EntitiesOf(*picture, acR12);
  EXPECT_FALSE(Records(r12, "SOLID").empty());
  EXPECT_EQ(WithoutHandles(r12), WithoutHandles(EntitiesOf(*alone, acR12)));
}

}  // namespace dxfwriterhatchtest

namespace dxfwriterhatchtest {

// A B-rep body whose members are its children.
class TWriterBody : public TkvBrepGroup {
public:
  TkvCADEntities GetEntType() const override { return ceBody; }
};

// The circles, arcs and ellipses of a body go out as closed 3D polylines of their points; its other members as
// they are.
TEST(DXFWriterGroups, TheCurvesOfABodyArePolylines)
{
  auto picture = NewWriterPicture();
  TObjectPtr<TWriterBody> body(new TWriterBody());
  auto* circle = new TkvDXFCircle();
  circle->SetPoint(TFPoint{5, 5, 0});
  circle->SetRadius(2);
  body->AddEntity(circle);
  auto* line = new TkvDXFLine();
  line->SetPoint1(TFPoint{3, 0, 0});
  body->AddEntity(line);
  TWriterBody* added = Add(*picture, body.release());
  picture->GetConverter()->Loads(circle);
  ASSERT_GT(circle->PointCount(), 2);
  const auto groups = EntitiesOf(*picture, acR2000);
  const TNames names = RecordNames(groups);
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names.front(), "POLYLINE");
  EXPECT_EQ(names[names.size() - 2], "SEQEND");
  EXPECT_EQ(names.back(), "LINE");
  EXPECT_EQ(std::count(names.begin(), names.end(), "VERTEX"), circle->PointCount());
  EXPECT_EQ(ValueOf(Records(groups, "POLYLINE")[0], 70), "9");
  for (const auto& vertex : Records(groups, "VERTEX")) EXPECT_EQ(ValueOf(vertex, 70), "32");
  EXPECT_TRUE(Records(groups, "BODY").empty());
  EXPECT_TRUE(Records(groups, "CIRCLE").empty());
  EXPECT_EQ(added->GetSubEntityGroup(), nullptr);
}

}  // namespace dxfwriterhatchtest

#include "entities/AcisTestSupport.h"

namespace dxfwriterhatchtest {

// A solid of SAT data (a unit cube) goes out as the lines of its wireframe for every version, never as a 3DSOLID
// record, and the group the save made for it is freed after each save. Every writer says so, in every version.
TEST(DXFWriterGroups, ASolidOfSatDataIsTheLinesOfItsEdges)
{
  auto picture = NewWriterPicture();
  TObjectPtr<TkvDXF3dSolid> owned(new TkvDXF3dSolid());
  owned->SetProprietaryData(acistest::MakeCubeSat().Sat.Lines());
  owned->SetProprietaryDataDecoded(true);
  owned->SetSATDirect(true);
  TkvDXF3dSolid* solid = Add(*picture, owned.release());
  picture->GetConverter()->Loads(solid);
  const TNames warned = {"1 3DSOLID entity was written as what it draws: the writer writes no ACIS data"};
  for (const TkvDWGVersion version : {acR12, acR2000, acR2013}) {
    std::vector<std::string> warnings;
    const TNames names = RecordNames(EntitiesOf(*picture, version, &warnings));
    // Each of the 6 faces has a loop of 4 coedges: 24 lines.
    EXPECT_EQ(names, TNames(24, "LINE")) << version;
    EXPECT_EQ(warnings, warned) << version;
    EXPECT_EQ(solid->GetSubEntityGroup(), nullptr);
  }
  std::vector<std::string> warnings;
  (void)ThroughDWG(*picture, &warnings);
  EXPECT_EQ(warnings, warned);
}

// A table goes out as the insert of its block where the version holds no table entity, and in every version where
// it names no table style: each writer says which tables it wrote so, and why.
TEST(DXFWriterGroups, ATableWrittenAsTheInsertOfItsBlockIsWarned)
{
  auto picture = NewWriterPicture();
  TkvDXFConverter* doc = picture->GetConverter();
  auto* style = EntityAs<TkvDXFAcadTableStyle>(doc->TableStyleByName(u"Grid"));
  doc->Loads(style);
  for (const bool styled : {true, false}) {
    auto* table = new TkvDXFAcadTable();
    table->Resize(2, 2);
    table->GetCell(0, 0)->SetText(u"Title");
    if (styled) table->SetStyle(style);
    Add(*picture, table);
  }
  // (R12 would write the tables' MTEXTs as TEXTs, with a warning of its own.)
  for (const TkvDWGVersion version : {acR13, acR14, acR2000, acR2013}) {
    std::vector<std::string> warnings;
    const TNames names = RecordNames(EntitiesOf(*picture, version, &warnings));
    if (version < acR2000) {
      EXPECT_EQ(names, TNames(2, "INSERT")) << version;
      EXPECT_EQ(warnings, TNames{"2 ACAD_TABLE entities were written as what they draw: the version written holds no "
                                 "ACAD_TABLE"}) << version;
    } else {
      EXPECT_EQ(names, (TNames{"ACAD_TABLE", "INSERT"})) << version;
      EXPECT_EQ(warnings, TNames{"1 ACAD_TABLE entity was written as what it draws: the table names no table style"})
          << version;
    }
  }
  std::vector<std::string> warnings;
  (void)ThroughDWG(*picture, &warnings);
  EXPECT_EQ(warnings, TNames{"2 ACAD_TABLE entities were written as what they draw: the version written holds no "
                             "ACAD_TABLE"});
}

}  // namespace dxfwriterhatchtest
