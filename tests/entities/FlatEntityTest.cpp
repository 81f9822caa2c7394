// The flat entities: what Add, AddSegment and Accepts store and refuse, and their expansion into lines, polylines
// and multi-polygons through the sub-entity group.
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "EntitiesTestDocument.h"
#include "entities/DXFConvFlat.h"
#include "entities/DXFConvMPolygon.h"

namespace flat_entity_test {

using entitiestest::AddToModel;
using entitiestest::NewDrawing;

// Copies the counts into a plain vector, so that a test can compare the whole list at once and a
// failure prints both sides.
std::vector<int32_t> CountsOf(const TkvFlatEntity& AFlat)
{
  std::vector<int32_t> counts;
  for (int i = 0; i < AFlat.Counts().Count(); ++i) counts.push_back(AFlat.Counts()[i]);
  return counts;
}

// A polyline of the points, loaded into the document (so that its points are computed).
TkvDXFPolyline* LoadedPolyline(TkvDXFConverter* ADoc, const std::vector<TFPoint>& APoints, bool AClosed,
                               const TkvColorCAD& AColor = ColorCADByLayer)
{
  // The flags, colour and vertices are set before the load, because the load computes the points
  // from them. AddToModel then hands the polyline to the entities section, so the returned pointer
  // is not the caller's to free and is good only while the document lives.
  TObjectPtr<TkvDXFPolyline> polyline(new TkvDXFPolyline());
  polyline->SetFlags(AClosed ? PolylineFlagClosed : 0);
  polyline->SetColorCAD(AColor);
  for (const TFPoint& p : APoints) AddPolylineVertex(*polyline, p, 0);
  return AddToModel(ADoc, std::move(polyline));
}

// ACount points one unit apart along X at height AY: PointRun(3) gives (0, 0), (1, 0), (2, 0).
std::vector<TFPoint> PointRun(int ACount, double AY = 0)
{
  std::vector<TFPoint> points;
  for (int i = 0; i < ACount; ++i) points.push_back({double(i), AY, 0});
  return points;
}

TEST(FlatEntity, AddStoresRunsAndPolygonRecords)
{
  auto doc = NewDrawing();
  TObjectPtr<TkvFlatPoly> flat(new TkvFlatPoly());
  // With no points held, XYLast answers a point of three DBL_MAX values, which callers must not
  // take for a real position.
  EXPECT_EQ(flat->XYLast(), (TFPoint{DBL_MAX, DBL_MAX, DBL_MAX}));
  TkvDXFPolyline* closed = LoadedPolyline(doc.get(), {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}}, true, {acIndexColor, 3, {}});
  closed->SetLineWeight(0.35);
  ASSERT_TRUE(flat->Add(closed));
  // Closing is stored as a point, not as a flag: three vertices plus the repeated first one make a
  // run of 4, so GetXY(3) is (0, 0, 0) again.
  EXPECT_EQ(CountsOf(*flat), (std::vector<int32_t>{4}));
  EXPECT_EQ(flat->PCount(), 4);
  EXPECT_EQ(flat->GetXY(3), (TFPoint{0, 0, 0}));
  EXPECT_EQ(flat->GetColorCAD().Color, 3u);
  EXPECT_EQ(flat->GetLineWeight(), 0.35);
  EXPECT_EQ(flat->GetBox().Right, 4);
  // A line needs no load before Add, since its end points are set directly; it becomes a second
  // run of 2 points behind the polyline's 4.
  TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
  line->SetPoint({1, 1, 0});
  line->SetPoint1({2, 2, 0});
  ASSERT_TRUE(flat->Add(line.get()));
  EXPECT_EQ(CountsOf(*flat), (std::vector<int32_t>{4, 2}));
  EXPECT_EQ(flat->XYLast(), (TFPoint{2, 2, 0}));
  TObjectPtr<TkvDXFPoint> point(new TkvDXFPoint());
  // A refused entity leaves the points as they were: still 4 + 2 = 6.
  EXPECT_FALSE(flat->Add(point.get()));
  EXPECT_EQ(flat->PCount(), 6);

  // A poly-polygon: the non-empty boundaries, their counts, the total.
  TObjectPtr<TkvCADPolyPolygon> polygon(new TkvCADPolyPolygon());
  polygon->SetColorCAD({acIndexColor, 5, {}});
  for (const int n : {4, 0, 3}) {
    auto boundary = std::make_unique<TF2DPointList>();
    for (int i = 0; i < n; ++i) boundary->Add(TF2DPoint{double(i), double(i * i)});
    polygon->Boundaries().push_back(std::move(boundary));
  }
  // A null boundary is skipped just as the empty one is, so neither shows in the record.
  polygon->Boundaries().push_back(nullptr);
  TObjectPtr<TkvFlatHatch> hatch(new TkvFlatHatch());
  ASSERT_TRUE(hatch->Add(polygon.get()));
  // One record is the number of boundaries kept, the point count of each, then their sum: 2
  // boundaries, 4 and 3 points, 7 in total.
  EXPECT_EQ(CountsOf(*hatch), (std::vector<int32_t>{2, 4, 3, 7}));
  EXPECT_EQ(hatch->PCount(), 7);
  EXPECT_EQ(hatch->GetColorCAD().Color, 5u);
  // Points of all boundaries lie in one array, so index 6 is the third point (i = 2) of the second
  // boundary, behind the first one's 4: (2, 2 * 2).
  EXPECT_EQ(hatch->GetXY(6), (TFPoint{2, 4, 0}));
}

TEST(FlatEntity, AddSegmentMergesWithinTolerance)
{
  for (const bool twoD : {false, true}) {
    SCOPED_TRACE(twoD ? "2D" : "3D");
    TObjectPtr<TkvFlatPoly> flat(twoD ? new TkvFlatPoly() : new TkvFlatPoly3D());
    // The result tells whether the segment was merged, not whether it was stored: false here still
    // leaves a run of 2 points.
    EXPECT_FALSE(flat->AddSegment({{0, 0, 0}, {1, 0, 0}}, true));  // nothing to merge with yet
    // A gap of 1e-10 counts as the same point, so the segment's first point is dropped and the run
    // grows from 2 to 3. The gap of 1e-8 below is too wide and starts a new run.
    EXPECT_TRUE(flat->AddSegment({{1 + 1e-10, 0, 0}, {1, 1, 0}}, true));
    EXPECT_EQ(CountsOf(*flat), (std::vector<int32_t>{3}));
    EXPECT_FALSE(flat->AddSegment({{1 + 1e-8, 1, 0}, {2, 1, 0}}, true));
    EXPECT_EQ(CountsOf(*flat), (std::vector<int32_t>{3, 2}));
    EXPECT_FALSE(flat->AddSegment({{2, 1, 0}, {3, 1, 0}}, false));  // no merging asked
    EXPECT_EQ(CountsOf(*flat), (std::vector<int32_t>{3, 2, 2}));
    // AddSegmentPoint returns the length of the run it wrote to: the last run grows from 2 to 3,
    // while true opens a new run of 1. The total is then 3 + 2 + 3 + 1 = 9.
    EXPECT_EQ(flat->AddSegmentPoint({4, 4, 0}, false), 3);
    EXPECT_EQ(flat->AddSegmentPoint({5, 5, 0}, true), 1);
    EXPECT_EQ(flat->PCount(), 9);
    EXPECT_EQ(flat->GetBox().Right, 5);
  }
}

TEST(FlatEntity, AcceptsLimits)
{
  auto doc = NewDrawing();
  TObjectPtr<TkvFlatPoly> flat(new TkvFlatPoly());
  // Only the first point opens a run, so all 16380 fall into one. Five more would make 16385,
  // which is refused; three more make 16383, which fits. The later refusals use 3 points too, so
  // the size cannot be their cause.
  for (int i = 0; i < 16380; ++i) flat->AddSegmentPoint({double(i), 0, 0}, i == 0);
  EXPECT_FALSE(flat->Accepts(LoadedPolyline(doc.get(), PointRun(5), false)));
  EXPECT_TRUE(flat->Accepts(LoadedPolyline(doc.get(), PointRun(3), false)));
  EXPECT_FALSE(flat->Accepts(LoadedPolyline(doc.get(), PointRun(3), false, {acIndexColor, 1, {}})));  // another colour
  TkvDXFPolyline* heavier = LoadedPolyline(doc.get(), PointRun(3), false);
  heavier->SetLineWeight(0.5);
  EXPECT_FALSE(flat->Accepts(heavier));  // another line weight
  TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
  EXPECT_FALSE(flat->Accepts(line.get()));  // not a polyline

  TObjectPtr<TkvFlatHatch> hatch(new TkvFlatHatch());
  TObjectPtr<TkvCADPolyPolygon> polygon(new TkvCADPolyPolygon());
  for (int b = 0; b < 2; ++b) polygon->Boundaries().push_back(std::make_unique<TF2DPointList>());
  // Each boundary needs a point, because Add leaves empty ones out and the record would then be
  // shorter than 4 counts.
  for (int b = 0; b < 2; ++b) polygon->Boundaries()[b]->Add(TF2DPoint{0, 0});
  // Each polygon adds 4 counts (k, two boundary counts, the total): 1023 of them make 4092 counts.
  for (int i = 0; i < 1023; ++i) ASSERT_TRUE(hatch->Add(polygon.get()));
  EXPECT_EQ(hatch->Counts().Count(), 4092);
  EXPECT_TRUE(hatch->Accepts(polygon.get()));  // 4092 + 2 < 4097
  // The new boundaries stay empty, yet Accepts counts them: it goes by the length of the boundary
  // list, and 4092 + 5 = 4097 reaches the limit.
  for (int b = 0; b < 3; ++b) polygon->Boundaries().push_back(std::make_unique<TF2DPointList>());
  EXPECT_FALSE(hatch->Accepts(polygon.get()));  // 4092 + 5
  EXPECT_FALSE(hatch->Accepts(line.get()));
}

TEST(FlatEntity, FlatPolylinesExpand)
{
  auto doc = NewDrawing();
  TObjectPtr<TkvFlatPoly3D> flat(new TkvFlatPoly3D());
  flat->SetColorCAD({acIndexColor, 4, {}});
  flat->SetLineWeight(0.25);
  // The shape of a run picks the entity made from it: three points at one height give a
  // lightweight polyline, a differing Z gives a 3D polyline, two points give a line.
  flat->AddSegment({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false);
  flat->AddSegment({{5, 0, 0}, {6, 0, 0.5}, {6, 1, 0}}, false);
  flat->AddSegment({{9, 9, 0}, {9, 8, 0}}, false);
  flat->AddSegmentPoint({7, 7, 7}, true);  // a run of one point gives nothing
  TkvFlatPoly3D* raw = AddToModel(doc.get(), std::move(flat));
  EXPECT_EQ(raw->GetHandle(), 0u);  // flat entities never get a handle
  ASSERT_NE(raw->GetLayer(), nullptr);
  ASSERT_TRUE(raw->RebuildSubEntityGroup(doc.get()));
  const TkvDXFGroup* group = raw->GetSubEntityGroup();
  ASSERT_EQ(group->GetCount(), 3);
  const auto* lw = dynamic_cast<const TkvDXFLWPolyline*>(group->GetEntity(0));
  ASSERT_NE(lw, nullptr);
  EXPECT_EQ(lw->VertexCount(), 3);
  const auto* poly3D = group->GetEntity(1);
  // The exact class is checked because a dynamic_cast would also accept a class derived from
  // TkvDXFPolyline.
  EXPECT_TRUE(IsExactClass(poly3D, TkvDXFPolyline::StaticClass()));
  EXPECT_TRUE(static_cast<const TkvDXFPolyline*>(poly3D)->Polyline3D());
  EXPECT_EQ(static_cast<const TkvDXFPolyline*>(poly3D)->GetVertex(1)->GetPoint().Z, 0.5);
  const auto* line = dynamic_cast<const TkvDXFLine*>(group->GetEntity(2));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetPoint1(), (TFPoint{9, 8, 0}));
  // The runs have no properties of their own, so each expanded entity must take colour, weight and
  // layer from the flat entity.
  for (const TkvDXFEntity* e : *group) {
    EXPECT_EQ(e->GetColorCAD().Color, 4u);
    EXPECT_EQ(e->GetLineWeight(), 0.25);
    EXPECT_EQ(e->GetLayer(), raw->GetLayer());
  }
  EXPECT_EQ(lw->GetBox().Right, 1);  // loaded: the points are computed

  // Counts copied from a flat polyline whose points are of another kind: the walk stays within the points held.
  TObjectPtr<TkvFlatPoly> other(new TkvFlatPoly());
  // The four counts promise 3 + 3 + 2 + 1 = 9 points while none is held. Rebuilding must therefore
  // check the counts against PCount; it returns false and leaves an empty group, not a null one.
  other->AssignEntity(raw);
  EXPECT_EQ(other->Counts().Count(), 4);
  EXPECT_EQ(other->PCount(), 0);
  TkvFlatPoly* otherRaw = AddToModel(doc.get(), std::move(other));
  EXPECT_FALSE(otherRaw->RebuildSubEntityGroup(doc.get()));
  EXPECT_EQ(otherRaw->GetSubEntityGroup()->GetCount(), 0);
}

TEST(FlatEntity, FlatHatchExpandsIntoMultiPolygons)
{
  auto doc = NewDrawing();
  TObjectPtr<TkvCADPolyPolygon> polygon(new TkvCADPolyPolygon());
  polygon->SetColorCAD({acIndexColor, 2, {}});
  // A triangle inside a square. Neither ring repeats its first point, so the closing edge has to
  // come from the expansion.
  const std::vector<std::vector<TF2DPoint>> rings = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{2, 2}, {4, 2}, {3, 4}}};
  for (const auto& ring : rings) {
    auto boundary = std::make_unique<TF2DPointList>();
    for (const TF2DPoint& p : ring) boundary->Add(p);
    polygon->Boundaries().push_back(std::move(boundary));
  }
  TObjectPtr<TkvFlatHatch> hatch(new TkvFlatHatch());
  ASSERT_TRUE(hatch->Add(polygon.get()));
  // The same polygon added twice gives two records, and each record expands into a multi-polygon
  // of its own.
  ASSERT_TRUE(hatch->Add(polygon.get()));
  TkvFlatHatch* raw = AddToModel(doc.get(), std::move(hatch));
  ASSERT_TRUE(raw->RebuildSubEntityGroup(doc.get()));
  const TkvDXFGroup* group = raw->GetSubEntityGroup();
  ASSERT_EQ(group->GetCount(), 2);
  const auto* mpolygon = dynamic_cast<const TkvCADMPolygon*>(group->GetEntity(0));
  ASSERT_NE(mpolygon, nullptr);
  ASSERT_EQ(mpolygon->BoundaryDataCount(), 2);
  for (int b = 0; b < 2; ++b) {
    const Tkv2DBoundaryList* path = mpolygon->GetBoundaryData(b);
    EXPECT_EQ(path->GetBoundaryType(), 1);
    ASSERT_EQ(path->Count(), static_cast<int>(rings[b].size()));
    for (int i = 0; i < path->Count(); ++i) {
      const auto* edge = dynamic_cast<const Tkv2DLine*>(path->GetItem(i));
      ASSERT_NE(edge, nullptr);
      EXPECT_EQ(edge->GetStartPoint(), rings[b][i]);
      // The modulo closes the ring: in the triangle, edge 2 runs from (3, 4) back to point 3 % 3 =
      // 0, which is (2, 2).
      EXPECT_EQ(edge->GetEndPoint(), rings[b][(i + 1) % rings[b].size()]);
    }
  }
  EXPECT_TRUE(mpolygon->GetSolidFill());
  // The one colour of the flat hatch must reach both the fill and the entity itself.
  EXPECT_EQ(mpolygon->GetFillColor().Color, 2u);
  EXPECT_EQ(mpolygon->GetColorCAD().Color, 2u);
  EXPECT_EQ(mpolygon->GetHatchName(), u"SOLID");
  EXPECT_EQ(mpolygon->GetFillStyle(), fsSolid);
  EXPECT_EQ(mpolygon->Boundaries().size(), 2u);  // loaded: its boundary polylines are built
}

}  // namespace flat_entity_test
