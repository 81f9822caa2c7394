// Polylines: computed points and piece counts, bulge arcs and the parts per circle, elevation, thickness and
// extrusion, 3D polylines, meshes and polyfaces, widths, the dash pieces of thick dashed polylines, the pattern scale
// of the shared line type, the LINE and ARC entities of the import mode, copies, and hostile values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "CurvesTestSupport.h"
#include "document/DXFConvHandleMap.h"

using namespace ctest;

namespace {

TkvDXFVertex* AddVertex(TkvDXFPolyline& APolyline, const TFPoint& APoint, double ABulge = 0, int32_t AFlags = 0)
{
  TObjectPtr<TkvDXFVertex> vertex(new TkvDXFVertex());
  vertex->SetFlags(AFlags);
  vertex->SetPoint(APoint);
  vertex->SetBulge(ABulge);
  TkvDXFVertex* raw = vertex.get();
  if (APolyline.AddEntity(raw) < 0) return nullptr;
  vertex.release();
  return raw;
}

std::vector<int32_t> Counts(const TkvDXFPolyline& APolyline)
{
  const TkvIntegerList* counts = APolyline.PointsCounts();
  return std::vector<int32_t>(counts->List(), counts->List() + counts->Count());
}

class TDerivedVertex : public TkvDXFVertex {
public:
  KV_DECLARE_CLASS()
};
KV_IMPLEMENT_CLASS(TDerivedVertex, TkvDXFVertex)

// Records the pattern's scale while the points are computed, and fails on demand.
class TProbePolyline : public TkvDXFPolyline {
public:
  KV_DECLARE_CLASS()
  double ScaleSeen = 0;
  bool Fail = false;

  void CalcPolyPoints() override
  {
    ScaleSeen = GetLines()->GetScale();
    if (Fail) throw Exception(u"computation failed");
    TkvDXFPolyline::CalcPolyPoints();
  }
};
KV_IMPLEMENT_CLASS(TProbePolyline, TkvDXFPolyline)

int CountCalls(void* Self, TkvDXFEntity* AEntity)
{
  static_cast<std::vector<TkvCADEntities>*>(Self)->push_back(AEntity->GetEntType());
  return 0;
}

}  // namespace

TEST(Polyline, AClosedPolylineWithoutBulgesKeepsItsVertices)
{
  TCurveDocument f;
  auto poly = Make<TkvDXFPolyline>();
  for (const TFPoint& p : {TFPoint{0, 0, 0}, TFPoint{1, 0, 0}, TFPoint{1, 1, 0}, TFPoint{0, 1, 0}}) AddVertex(*poly, p);
  poly->SetClosed(true);
  f.Doc->Loads(poly.get());

  ASSERT_EQ(poly->PointCount(), 4);  // the closing segment adds no point
  EXPECT_EQ(Counts(*poly), (std::vector<int32_t>{1, 1, 1, 1}));
  EXPECT_EQ(poly->GetPolyPoint(2), (TFPoint{1, 1, 0}));
  EXPECT_DOUBLE_EQ(poly->GetLength(), 4);
  EXPECT_DOUBLE_EQ(std::fabs(poly->GetArea()), 1);
  EXPECT_EQ(poly->GetBox(), (TFRect{0, 1, 0, 1, 0, 0}));
  // The defaults of the family: layer "0" and BYLAYER.
  EXPECT_EQ(poly->GetLayer(), f.Doc->LayerByName(u"0"));
  EXPECT_EQ(poly->GetLineType(), f.Doc->LTypeByName(u"BYLAYER"));

  // Fewer than nine points: the box points are the points themselves.
  std::vector<TFPoint> reported;
  auto collect = [](void* Self, const TFPoint& P) { static_cast<std::vector<TFPoint>*>(Self)->push_back(P); };
  EXPECT_TRUE(poly->GetBoxPoints({collect, &reported}, true));
  EXPECT_EQ(reported.size(), 4u);
  reported.clear();
  EXPECT_FALSE(poly->GetBoxPoints({collect, &reported}, false));
  EXPECT_EQ(reported.size(), 2u);
}

// The counts a reader holds stay the polyline's counts: every later computation, from plain points to arcs and
// back, and the setter update the same list.
TEST(Polyline, TheCountsListAReaderHoldsFollowsEveryComputation)
{
  TCurveDocument f;
  auto poly = Make<TkvDXFPolyline>();
  for (const TFPoint& p : {TFPoint{0, 0, 0}, TFPoint{1, 0, 0}, TFPoint{2, 0, 0}}) AddVertex(*poly, p);
  f.Doc->Loads(poly.get());
  const TkvIntegerList* held = poly->PointsCounts();
  EXPECT_EQ(Counts(*poly), (std::vector<int32_t>{1, 1, 1}));

  poly->GetVertex(1)->SetBulge(1);
  f.Doc->Loads(poly.get());
  EXPECT_EQ(poly->PointsCounts(), held);
  EXPECT_EQ(Counts(*poly), (std::vector<int32_t>{1, 49, 1}));
  poly->GetVertex(1)->SetBulge(0);
  f.Doc->Loads(poly.get());
  EXPECT_EQ(poly->PointsCounts(), held);
  EXPECT_EQ(Counts(*poly), (std::vector<int32_t>{1, 1, 1}));

  auto counts = std::make_unique<TkvIntegerList>();
  counts->Add(4);
  poly->SetPointsCounts(std::move(counts));
  EXPECT_EQ(poly->PointsCounts(), held);
  EXPECT_EQ(Counts(*poly), (std::vector<int32_t>{4}));
  poly->Clear(true);
  f.Doc->Loads(poly.get());
  EXPECT_EQ(held->Count(), 0);

  // Read for the first time after several computations: the last one's counts.
  auto late = Make<TkvDXFPolyline>();
  AddVertex(*late, {0, 0, 0});
  AddVertex(*late, {2, 0, 0});
  f.Doc->Loads(late.get());
  f.Doc->Loads(late.get());
  EXPECT_EQ(Counts(*late), (std::vector<int32_t>{1, 1}));
}

TEST(Polyline, ABulgeArcTakesThePartsPerCircleWhateverItsSweep)
{
  struct Case {
    bool InDocument;
    int LibraryParts;  // the library setting, used without a document
    int Expected;      // points of the arc
  };
  // The document's 48; the library's setting without a document; the tessellator's cap of 255 parts.
  const Case cases[] = {{true, 48, 49}, {false, 8, 9}, {false, 300, 256}};
  for (const Case& c : cases) {
    TScopedSetting setting(LibrarySettings().CircleParts, c.LibraryParts);
    TCurveDocument f;
    auto poly = Make<TkvDXFPolyline>();
    AddVertex(*poly, {0, 0, 0}, 1);
    AddVertex(*poly, {2, 0, 0});
    if (c.InDocument)
      f.Doc->Loads(poly.get());
    else
      poly->Loaded(nullptr);

    EXPECT_EQ(Counts(*poly), (std::vector<int32_t>{c.Expected, 1})) << c.LibraryParts;
    ASSERT_EQ(poly->PointCount(), c.Expected + 1);
    EXPECT_EQ(poly->GetPolyPoint(0), (TFPoint{0, 0, 0}));
    EXPECT_TRUE(PointNear(poly->GetPolyPoint(c.Expected - 1), {2, 0, 0}));
    EXPECT_EQ(poly->GetPolyPoint(c.Expected), (TFPoint{2, 0, 0}));  // the next vertex adds its own point again
    for (int i = 0; i < c.Expected; ++i) EXPECT_NEAR(Distance(poly->GetPolyPoint(i), {1, 0, 0}), 1, 1e-12) << i;
    // A positive bulge runs counter-clockwise from (0, 0) to (2, 0): below the chord.
    EXPECT_NEAR(poly->GetBox().Bottom, -1, 1e-3);
    EXPECT_NEAR(poly->GetBox().Top, 0, 1e-12);
  }
}

TEST(Polyline, VerticesCloserThanAMillionthNeverMakeAnArc)
{
  TCurveDocument f;
  auto poly = Make<TkvDXFPolyline>();
  AddVertex(*poly, {0, 0, 0}, 1);
  AddVertex(*poly, {0.9e-6, -0.9e-6, 0.5e-6}, 1);
  AddVertex(*poly, {1, 0, 0});
  f.Doc->Loads(poly.get());
  EXPECT_EQ(Counts(*poly)[0], 1);
  EXPECT_EQ(Counts(*poly)[1], 49);  // the second vertex is far enough from the third
}

TEST(Polyline, ElevationAndThicknessRaiseCopiesAlongTheExtrusion)
{
  struct Case {
    TFPoint Extrusion;
    double XSign, ZSign;
  };
  for (const Case& c : {Case{{0, 0, 1}, 1, 1}, Case{{0, 0, -1}, -1, -1}}) {
    TCurveDocument f;
    auto poly = Make<TkvDXFPolyline>();
    AddVertex(*poly, {0, 0, 0});
    AddVertex(*poly, {3, 0, 0});
    AddVertex(*poly, {3, 4, 0});
    poly->SetElevation(5);
    poly->SetZThick(2);
    poly->SetExtrusion(c.Extrusion);
    f.Doc->Loads(poly.get());

    ASSERT_EQ(poly->PointCount(), 6);
    EXPECT_EQ(poly->GetPolyPoint(1), (TFPoint{3 * c.XSign, 0, 5 * c.ZSign}));
    EXPECT_EQ(poly->GetPolyPoint(2), (TFPoint{3 * c.XSign, 4, 5 * c.ZSign}));
    EXPECT_EQ(poly->GetPolyPoint(4), (TFPoint{3 * c.XSign, 0, 7 * c.ZSign}));
    EXPECT_DOUBLE_EQ(poly->GetLength(), 7);  // the base points only
    EXPECT_DOUBLE_EQ(std::fabs(poly->GetArea()), 6);
    // A second Loaded computes the same points again from the vertices.
    f.Doc->Loads(poly.get());
    EXPECT_EQ(poly->PointCount(), 6);
    EXPECT_EQ(poly->GetPolyPoint(4), (TFPoint{3 * c.XSign, 0, 7 * c.ZSign}));
  }
}

TEST(Polyline, ThreeDPolylinesIgnoreTheExtrusionAndTakeOnlyPlainVertices)
{
  TCurveDocument f;
  auto poly = Make<TkvDXFPolyline>();
  poly->SetFlags(PolylineFlag3D);
  poly->SetExtrusion({0, 0, -1});
  TkvDXFVertex* first = AddVertex(*poly, {1, 2, 3}, 0.5);
  AddVertex(*poly, {4, 5, 6});
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->GetIs3DVertex());
  EXPECT_EQ(first->GetBulge(), 0);
  EXPECT_FALSE(poly->HasExtrusion());
  f.Doc->Loads(poly.get());
  ASSERT_EQ(poly->PointCount(), 2);
  EXPECT_EQ(poly->GetPolyPoint(0), (TFPoint{1, 2, 3}));
  EXPECT_EQ(poly->GetPolyPoint(1), (TFPoint{4, 5, 6}));

  // Only objects of the exact vertex class enter the vertex list.
  auto line = Make<TkvDXFLine>();
  auto derived = Make<TDerivedVertex>();
  EXPECT_FALSE(poly->InsertEntity(0, line.get()));
  EXPECT_FALSE(poly->InsertEntity(0, derived.get()));
  poly->SetEntity(0, line.get());
  EXPECT_EQ(poly->GetVertex(0), first);
  // DeleteEntity only unlinks.
  TObjectPtr<TkvDXFEntity> taken(poly->DeleteEntity(0));
  EXPECT_EQ(taken.get(), first);
  EXPECT_EQ(poly->VertexCount(), 1);
  EXPECT_EQ(poly->IndexOfEntity(first), -1);
}

TEST(Polyline, ExtrusionTakesTheVerticesOfA2DPolylineToWorldCoordinates)
{
  TCurveDocument f;
  auto poly = Make<TkvDXFLWPolyline>();
  AddVertex(*poly, {1, 0, 0});
  AddVertex(*poly, {2, 3, 0});
  poly->SetExtrusion({0, 0, -1});
  f.Doc->Loads(poly.get());
  EXPECT_EQ(poly->GetPolyPoint(0), (TFPoint{-1, 0, 0}));
  EXPECT_EQ(poly->GetPolyPoint(1), (TFPoint{-2, 3, 0}));
}

TEST(Polyline, TheSharedLineTypeKeepsItsPatternScale)
{
  TCurveDocument f;
  f.Dashed->SetLineTypeScale(2);
  f.Doc->SetLTScale(3);
  auto poly = Make<TProbePolyline>();
  AddVertex(*poly, {0, 0, 0});
  AddVertex(*poly, {10, 0, 0});
  poly->SetLineType(f.Dashed);
  poly->SetLineTypeScale(0.5);
  f.Doc->Loads(poly.get());
  EXPECT_DOUBLE_EQ(poly->ScaleSeen, 3 * 2 * 0.5);  // LTScale x own x entity while the points are computed
  EXPECT_DOUBLE_EQ(f.Dashed->GetLines()->GetScale(), 2);

  poly->Fail = true;
  EXPECT_THROW(f.Doc->Loads(poly.get()), Exception);
  EXPECT_DOUBLE_EQ(f.Dashed->GetLines()->GetScale(), 2);

  // Without a line type or layer the entity draws with the library's shared empty pattern, which stays as it is.
  auto bare = Make<TProbePolyline>();
  AddVertex(*bare, {0, 0, 0});
  bare->Loaded(nullptr);
  EXPECT_EQ(bare->GetLines(), SharedEmptyLines());
  EXPECT_EQ(SharedEmptyLines()->GetScale(), 1);
}

TEST(Polyline, AThickDashedPolylineBecomesItsDashPieces)
{
  TCurveDocument f;
  auto dashedThick = [&](double ALength, TkvDXFEntity* ALineType) {
    auto poly = Make<TkvDXFPolyline>();
    AddVertex(*poly, {0, 0, 0});
    AddVertex(*poly, {ALength, 0, 0});
    poly->SetZThick(1);
    poly->SetLineType(ALineType);
    f.Doc->Loads(poly.get());
    return poly;
  };

  auto dashed = dashedThick(10, f.Dashed);
  EXPECT_TRUE(dashed->HoldsDashPieces());
  EXPECT_FALSE(dashed->HasCrossMeshLines());
  const int count = dashed->PointCount();
  ASSERT_GT(count, 20);
  ASSERT_EQ(count % 2, 0);
  for (int i = 0; i < count / 2; ++i) EXPECT_EQ(dashed->GetPolyPoint(i).Z, 0) << i;
  for (int i = count / 2; i < count; ++i) EXPECT_EQ(dashed->GetPolyPoint(i).Z, 1) << i;

  auto solid = dashedThick(10, f.Doc->LTypeByName(u"CONTINUOUS"));
  EXPECT_FALSE(solid->HoldsDashPieces());
  EXPECT_EQ(solid->PointCount(), 4);

  // 2000 repeats of the pattern: within the library's cap, beyond the eighth of it a polyline lays its dashes with.
  // The run is then drawn solid, and the library's cap stays what it was.
  const int cap = LibrarySettings().MaxPatternRepeats;
  ASSERT_EQ(cap, 8000);
  auto long_ = dashedThick(1500, f.Dashed);
  EXPECT_EQ(long_->PointCount(), 4);
  EXPECT_EQ(LibrarySettings().MaxPatternRepeats, cap);
  TFPointList direct;
  f.Dashed->GetLines()->Line({0, 0, 0}, {1500, 0, 0}, &direct);
  EXPECT_GT(direct.Count(), 1000);
}

TEST(Polyline, MeshesPolyfacesAndFrameControlPoints)
{
  TCurveDocument f;
  // A polyface: four vertices with points, one face record of four indexes.
  auto face = Make<TkvDXFPolyline>();
  face->SetFlags(PolylineFlagPolyface);
  face->SetMeshM(4);
  face->SetMeshN(1);
  for (const TFPoint& p : {TFPoint{0, 0, 0}, TFPoint{1, 0, 0}, TFPoint{1, 1, 0}, TFPoint{0, 1, 0}})
    AddVertex(*face, p, 0, 128 + 64);
  TkvDXFVertex* record = AddVertex(*face, {0, 0, 0}, 0, 128);
  for (int i = 1; i <= 4; ++i) record->SetPolyFaceIndex(i, i);
  f.Doc->Loads(face.get());
  EXPECT_EQ(Counts(*face), (std::vector<int32_t>{1, 1, 1, 1, 4}));
  EXPECT_EQ(face->PointCount(), 4);
  ASSERT_NE(face->PolyFaceVertexIndexes(), nullptr);
  EXPECT_EQ(face->PolyFaceVertexIndexes()->Count(), 4);
  EXPECT_EQ(face->PolyFaceVertexIndexes()->GetItem(3), 4);
  EXPECT_TRUE(face->IsPolyFaceMesh());

  // A polygon mesh of 2 x 3 vertices keeps its vertices as they are, without thickness.
  auto mesh = Make<TkvDXFPolyline>();
  mesh->SetFlags(PolylineFlagMesh);
  mesh->SetMeshM(2);
  mesh->SetMeshN(3);
  mesh->SetZThick(4);
  for (int i = 0; i < 6; ++i) AddVertex(*mesh, {double(i % 3), double(i / 3), double(i)});
  f.Doc->Loads(mesh.get());
  EXPECT_TRUE(mesh->GetIsPolygonMesh());
  EXPECT_EQ(mesh->PointCount(), 6);
  EXPECT_EQ(mesh->GetPolyPoint(5), (TFPoint{2, 1, 5}));
  EXPECT_FALSE(mesh->IsPolyFaceMesh());

  // A spline-fit polyline: the frame control points count -1 and add no point.
  auto fit = Make<TkvDXFPolyline>();
  AddVertex(*fit, {0, 0, 0}, 0, VertexFlagSplineFrameControl);
  AddVertex(*fit, {1, 0, 0});
  AddVertex(*fit, {2, 0, 0}, 0, VertexFlagSplineFrameControl);
  AddVertex(*fit, {3, 0, 0});
  f.Doc->Loads(fit.get());
  EXPECT_EQ(Counts(*fit), (std::vector<int32_t>{-1, 1, -1, 1}));
  EXPECT_EQ(fit->PointCount(), 2);

  // Mesh counts whose product does not fit 32 bits do not pass for the vertex count.
  auto huge = Make<TkvDXFPolyline>();
  huge->SetMeshM(65536);
  huge->SetMeshN(65536);
  AddVertex(*huge, {0, 0, 0}, 1);
  AddVertex(*huge, {1, 0, 0});
  f.Doc->Loads(huge.get());
  EXPECT_EQ(Counts(*huge), (std::vector<int32_t>{49, 1}));
}

TEST(Polyline, WidthsAndTheLineWeightOfLightweightPolylines)
{
  auto lw = Make<TkvDXFLWPolyline>();
  EXPECT_EQ(lw->GetEntType(), ceLWPolyline);
  EXPECT_EQ(lw->EntName(), u"LWPOLYLINE");
  TkvDXFVertex* vertex = AddVertex(*lw, {0, 0, 0});
  AddVertex(*lw, {1, 0, 0});
  EXPECT_FALSE(lw->HasWidth(true));
  EXPECT_TRUE(lw->UsesLineWeight());
  vertex->SetEndWidth(0.2);
  EXPECT_FALSE(lw->HasWidth(false));
  EXPECT_TRUE(lw->HasWidth(true));
  EXPECT_TRUE(lw->UsesLineWeight());
  lw->SetGlobalWidth(0.5);
  EXPECT_TRUE(lw->HasWidth(false));
  EXPECT_FALSE(lw->UsesLineWeight());
  // The outline of wide segments (the complex-entity module's builder): one quadrilateral of the global width.
  lw->Loaded(nullptr);
  ASSERT_NE(lw->Arrows(), nullptr);
  ASSERT_EQ(lw->Arrows()->Count(), 4);
  EXPECT_EQ(lw->Arrows()->GetItem(0).Y, 0.25);
  EXPECT_EQ(lw->Arrows()->GetItem(2).Y, -0.25);
  EXPECT_EQ(lw->GetBox().Top, 0.25);
  EXPECT_TRUE(Make<TkvDXFPolyline>()->UsesLineWeight());
}

TEST(Polyline, ImportModeGeneratesLinesAndArcsThatReplaceTheChildView)
{
  TCurveDocument f;
  f.Doc->SetImportMode(imImport);
  f.Doc->SetAllArcsAsCurves(false);
  auto* poly = new TkvDXFPolyline();
  ASSERT_GE(f.Doc->GetSection(csEntities)->AddEntity(poly), 0);  // model space owns it
  AddVertex(*poly, {0, 0, 0}, 1);
  AddVertex(*poly, {2, 0, 0});
  AddVertex(*poly, {2, 2, 0});
  f.Doc->Loads(poly);

  ASSERT_EQ(poly->GetCount(), 2);
  auto* arc = EntityAs<TkvDXFArc>(poly->GetEntity(0));
  auto* line = EntityAs<TkvDXFLine>(poly->GetEntity(1));
  ASSERT_NE(arc, nullptr);
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(PointNear(arc->GetPoint(), {1, 0, 0}));
  EXPECT_DOUBLE_EQ(arc->GetRadius(), 1);
  EXPECT_EQ(arc->PointCount(), 49);
  EXPECT_EQ(line->GetPoint(), (TFPoint{2, 0, 0}));
  EXPECT_EQ(line->GetPoint1(), (TFPoint{2, 2, 0}));
  EXPECT_EQ(arc->GetLayer(), poly->GetLayer());
  EXPECT_EQ(poly->GetVertex(2)->GetPoint(), (TFPoint{2, 2, 0}));
  EXPECT_NE(arc->GetHandle(), 0u);

  std::vector<TkvCADEntities> called;
  poly->Iterate(f.Doc.get(), {CountCalls, &called}, {});
  EXPECT_EQ(called, (std::vector<TkvCADEntities>{ceArc, ceLine}));

  // The document finds them by handle; a second load replaces them, and the old handles then find nothing.
  const uint64_t oldArc = arc->GetHandle();
  EXPECT_EQ(f.Doc->FindObjByHandle(oldArc), arc);
  f.Doc->Loads(poly);
  ASSERT_EQ(poly->GetCount(), 2);
  EXPECT_EQ(f.Doc->FindObjByHandle(oldArc), nullptr);
  EXPECT_EQ(f.Doc->FindObjByHandle(poly->GetEntity(0)->GetHandle()), poly->GetEntity(0));

  // Drawing all arcs as curves, the child view is the vertices again and Iterate does nothing.
  f.Doc->SetAllArcsAsCurves(true);
  EXPECT_EQ(poly->GetCount(), 3);
  called.clear();
  poly->Iterate(f.Doc.get(), {CountCalls, &called}, {});
  EXPECT_TRUE(called.empty());
}

TEST(Polyline, GeneratedEntitiesScaleTheSharedPatternOnceOnly)
{
  TCurveDocument f;
  f.Doc->SetImportMode(imImport);
  f.Doc->SetLTScale(2);
  auto poly = Make<TkvDXFPolyline>();
  AddVertex(*poly, {0, 0, 0}, 1);
  AddVertex(*poly, {4, 0, 0});
  poly->SetZThick(1);
  poly->SetLineType(f.Dashed);
  f.Doc->Loads(poly.get());
  ASSERT_NE(poly->PolyLineEntities(), nullptr);
  auto* generated = static_cast<TkvDXFArc*>(poly->PolyLineEntities()->Get(0));
  // The same arc loaded on its own: the same dash pieces.
  auto alone = Make<TkvDXFArc>();
  alone->AssignEntity(generated);
  f.Doc->Loads(alone.get());
  EXPECT_TRUE(generated->HoldsDashPieces());
  EXPECT_EQ(generated->PointCount(), alone->PointCount());
  EXPECT_EQ(f.Dashed->GetLines()->GetScale(), 1);
}

// Mesh counts, default widths, the outline's pattern and the generated parts are kept apart and made by the first
// value other than +0: a copy of a polyline without them gives its target zeros again, and the computed points and
// counts live with every polyline, also one whose owned parts were freed.
TEST(Polyline, RarelySetFieldsAppearWhenSetAndGoWithCopies)
{
  auto plain = Make<TkvDXFLWPolyline>();
  plain->SetMeshM(0);
  plain->SetStartWidth(0);
  plain->SetArrowsLines(nullptr);
  EXPECT_EQ(plain->GetMeshM(), 0);
  EXPECT_EQ(plain->GetEndWidth(), 0);
  EXPECT_EQ(plain->Arrows(), nullptr);
  EXPECT_EQ(plain->PolyFaceVertexIndexes(), nullptr);
  EXPECT_EQ(plain->PolyLineEntities(), nullptr);
  ASSERT_NE(plain->PointsCounts(), nullptr);

  auto full = Make<TkvDXFPolyline>();
  full->SetMeshM(3);
  full->SetMeshN(4);
  full->SetStartWidth(0.5);
  full->SetEndWidth(-0.0);
  EXPECT_TRUE(std::signbit(full->GetEndWidth()));
  EXPECT_TRUE(full->HasWidth(false));
  full->CreateArrows().Add({1, 2, 3});
  ASSERT_NE(full->Arrows(), nullptr);
  full->FreeArrows();
  EXPECT_EQ(full->Arrows(), nullptr);
  EXPECT_EQ(full->GetMeshN(), 4);

  full->AssignEntity(plain.get());
  EXPECT_EQ(full->GetMeshM(), 0);
  EXPECT_EQ(full->GetMeshN(), 0);
  EXPECT_EQ(full->GetStartWidth(), 0);
  EXPECT_FALSE(std::signbit(full->GetEndWidth()));
  EXPECT_FALSE(full->HasWidth(false));

  plain->SetPointsCounts(nullptr);
  ASSERT_NE(plain->PointsCounts(), nullptr);
  EXPECT_EQ(plain->PointsCounts()->Count(), 0);
  auto counts = std::make_unique<TkvIntegerList>();
  counts->Add(1);
  counts->Add(4);
  plain->SetPointsCounts(std::move(counts));
  EXPECT_EQ(Counts(*plain), (std::vector<int32_t>{1, 4}));
  plain->FreeOwnedParts();
  EXPECT_EQ(plain->PointCount(), 0);
  EXPECT_EQ(plain->PointsCounts()->Count(), 0);
}

TEST(Polyline, ACopyHasVerticesOfItsOwn)
{
  TCurveDocument f;
  auto source = Make<TkvDXFPolyline>();
  AddVertex(*source, {0, 0, 0}, 0.5);
  AddVertex(*source, {1, 0, 0});
  source->SetClosed(true);
  source->SetMeshM(3);
  source->SetStartWidth(0.1);
  source->SetGlobalWidth(0.2);
  auto copy = Make<TkvDXFPolyline>();
  AddVertex(*copy, {9, 9, 9});
  copy->AssignEntity(source.get());
  ASSERT_EQ(copy->VertexCount(), 2);
  EXPECT_NE(copy->GetVertex(0), source->GetVertex(0));
  EXPECT_EQ(copy->GetVertex(0)->GetBulge(), 0.5);
  EXPECT_TRUE(copy->GetClosed());
  EXPECT_EQ(copy->GetMeshM(), 3);
  EXPECT_EQ(copy->GetStartWidth(), 0.1);
  EXPECT_EQ(copy->GetGlobalWidth(), 0.2);
  copy->AssignEntity(copy.get());
  EXPECT_EQ(copy->VertexCount(), 2);
  f.Doc->Loads(copy.get());
  f.Doc->Loads(source.get());
  EXPECT_EQ(copy->PolyPoints().Count(), source->PolyPoints().Count());
}

TEST(Polyline, HostileValuesEndWithBoundedPoints)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    TFPoint P, Q;
    double Bulge;
  };
  const Case cases[] = {{{0, 0, 0}, {1, 0, 0}, nan},
                        {{0, 0, 0}, {1, 0, 0}, inf},
                        {{0, 0, 0}, {1, 0, 0}, 1e300},
                        {{nan, 0, 0}, {1, 0, 0}, 1},
                        {{inf, 0, 0}, {1, 0, 0}, 1},
                        {{0, 0, 0}, {1e308, 1e308, 0}, 1e-300}};
  for (const Case& c : cases) {
    TCurveDocument f;
    auto poly = Make<TkvDXFPolyline>();
    AddVertex(*poly, c.P, c.Bulge);
    AddVertex(*poly, c.Q);
    poly->SetZThick(1);
    poly->SetLineType(f.Dashed);
    f.Doc->Loads(poly.get());
    EXPECT_LE(poly->PointCount(), 2 * 8000 * 4);
  }
  // A polyline without vertices ends without points, counts or outline, also after having had some.
  TCurveDocument f;
  auto poly = Make<TkvDXFPolyline>();
  AddVertex(*poly, {0, 0, 0});
  f.Doc->Loads(poly.get());
  poly->Clear(true);
  f.Doc->Loads(poly.get());
  EXPECT_EQ(poly->PointCount(), 0);
  EXPECT_EQ(poly->PointsCounts()->Count(), 0);
  EXPECT_EQ(poly->GetBox(), BadRectSentinel);
}
