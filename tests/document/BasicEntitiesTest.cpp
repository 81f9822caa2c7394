// Lines, points and their display shapes, solids, traces, 3D faces and vertices.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "ItemTestClasses.h"
#include "document/DXFConvBasicEntities.h"
#include "document/kvLines.h"
#include "foundation/kvFunctionGeometry.h"

using namespace itest;

namespace {

void ExpectPoint(const TFPoint& AActual, const TFPoint& AExpected, double AEps = 1e-12)
{
  EXPECT_NEAR(AActual.X, AExpected.X, AEps);
  EXPECT_NEAR(AActual.Y, AExpected.Y, AEps);
  EXPECT_NEAR(AActual.Z, AExpected.Z, AEps);
}

std::vector<TFPoint> BoxPoints(const TkvDXFEntity& AEntity, bool AAll, bool* AAnswer = nullptr)
{
  std::vector<TFPoint> points;
  const bool answer = AEntity.GetBoxPoints(
      {[](void* Self, const TFPoint& P) { static_cast<std::vector<TFPoint>*>(Self)->push_back(P); }, &points}, AAll);
  if (AAnswer) *AAnswer = answer;
  return points;
}

TObjectPtr<TkvDXFLine> NewLine(const TFPoint& A, const TFPoint& B)
{
  auto line = Make<TkvDXFLine>();
  line->SetPoint(A);
  line->SetPoint1(B);
  return line;
}

// An object of kind DIMENSION standing for the insert of an iteration (the iteration record names the insert class,
// which derives from the entity root through its first bases).
class TDimensionStandIn : public dtest::TTestEntity {
public:
  TDimensionStandIn() { Kind = ceDimension; }
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Lines.

TEST(Line, AfterLoadOnlyTheLayerDefault)
{
  auto doc = Make<TkvDXFConverter>();
  doc->GetOrCreateNamedItem(u"BYLAYER", csLTypes);
  auto line = NewLine({5, 0, 0}, {6, 0, 0});
  line->SetExtrusion({0, 0, -1});
  doc->Loads(line.get());
  ASSERT_NE(line->GetLayer(), nullptr);
  EXPECT_EQ(line->GetLayer()->GetName(), u"0");
  EXPECT_EQ(line->GetLineType(), nullptr);  // its pattern comes from its layer
  EXPECT_EQ(line->GetPoint(), (TFPoint{5, 0, 0}));  // line points are world points
  EXPECT_EQ(line->GetEntType(), ceLine);
  EXPECT_EQ(line->EntName(), u"LINE");

  // A layer it has is kept.
  auto other = NewLine({}, {1, 0, 0});
  other->SetLayer(doc->LayerByName(u"Walls"));
  doc->Loads(other.get());
  EXPECT_EQ(other->GetLayer()->GetName(), u"Walls");
}

TEST(Line, LengthAndAngleSetters)
{
  struct LengthCase {
    TFPoint A, B;
    double Length;
    TFPoint Expected;
  };
  const LengthCase lengths[] = {
      {{0, 0, 0}, {2, 0, 0}, 5, {5, 0, 0}},
      {{0, 0, 0}, {2, 0, 0}, 0, {0, 0, 0}},                  // collapses
      {{1, 1, 1}, {1, 1, 1}, 5, {1, 1, 1}},                  // coincident points: nothing
      {{0, 0, 0}, {0.0005, 0, 0}, 5, {0, 0, 0}},             // too short to have a direction: collapses
      {{1, 2, 3}, {4, 6, 3}, -10, {-5, -6, 3}},              // a negative length turns it round
      {{0, 0, 0}, {3, 0, 4}, 10, {6, 0, 8}},
  };
  for (const LengthCase& c : lengths) {
    auto line = NewLine(c.A, c.B);
    line->SetLength(c.Length);
    ExpectPoint(line->GetPoint1(), c.Expected);
    EXPECT_EQ(line->GetPoint(), c.A);
  }
  EXPECT_EQ(NewLine({0, 0, 0}, {3, 0, 4})->GetLength(), 5);
  EXPECT_EQ(NewLine({0, 0, 0}, {1e-5, 0, 0})->GetLength(), 0);

  auto line = NewLine({1, 1, 7}, {4, 5, 9});
  EXPECT_NEAR(line->GetAngle(), 53.13010235415598, 1e-9);
  line->SetAngle(90);
  ExpectPoint(line->GetPoint1(), {1, 6, 9});
  EXPECT_NEAR(line->GetAngle(), 90, 1e-12);
  line->SetAngle(-450);  // one turn less: 270
  ExpectPoint(line->GetPoint1(), {1, -4, 9});
  line->SetAngle(1e12);  // no reduction possible: nothing
  ExpectPoint(line->GetPoint1(), {1, -4, 9});
  auto vertical = NewLine({1, 1, 0}, {1, 1, 5});  // no XY extent: nothing
  vertical->SetAngle(45);
  EXPECT_EQ(vertical->GetPoint1(), (TFPoint{1, 1, 5}));
}

TEST(Line, BoxAndBoxPoints)
{
  auto line = NewLine({0, 3, 1}, {2, 1, 0});
  TFRect box = line->GetBox();
  EXPECT_EQ(box, (TFRect{0, 3, 0, 2, 1, 1}));
  bool answer = false;
  EXPECT_EQ(BoxPoints(*line, true, &answer), (std::vector<TFPoint>{{0, 3, 1}, {2, 1, 0}}));
  EXPECT_TRUE(answer);

  line->SetZThick(5);
  box = line->GetBox();
  EXPECT_EQ(box, (TFRect{0, 3, 0, 2, 1, 6}));
  EXPECT_EQ(BoxPoints(*line, false).size(), 2u);
  EXPECT_EQ(BoxPoints(*line, true).size(), 8u);
  EXPECT_EQ(BoxPoints(*line, false)[1], (TFPoint{2, 1, 6}));
}

// ---------------------------------------------------------------------------------------------------------------
// Points.

TEST(Point, DisplayShapeOfModeAndSize)
{
  auto doc = Make<TkvDXFConverter>();
  doc->SetPointDisplayMode(35);  // an x in a circle
  doc->HeadVarStructRef().PointDisplaySize = 2;
  auto point = Make<TkvDXFPoint>();
  point->SetPoint({10, 10, 0});
  doc->Loads(point.get());
  const TkvPointShape* shape = point->GetShape();
  ASSERT_NE(shape, nullptr);
  ASSERT_EQ(shape->Groups.size(), 3u);
  const double k = 1.4142135623730951;
  ExpectPoint(shape->Groups[0][0], {10 + k, 10 + k, 0});
  ExpectPoint(shape->Groups[0][1], {10 - k, 10 - k, 0});
  ExpectPoint(shape->Groups[1][0], {10 + k, 10 - k, 0});
  ExpectPoint(shape->Groups[1][1], {10 - k, 10 + k, 0});
  const int n = doc->GetNumberOfPartsInCircle();
  ASSERT_EQ(shape->Groups[2].size(), static_cast<size_t>(n + 1));
  for (const TFPoint& p : shape->Groups[2]) EXPECT_NEAR(std::hypot(p.X - 10, p.Y - 10), 1, 1e-12);
  ExpectPoint(shape->Groups[2].front(), shape->Groups[2].back());
  EXPECT_NEAR(shape->Box.Left, 8.585786437626905, 1e-12);
  EXPECT_NEAR(shape->Box.Right, 11.414213562373096, 1e-12);
  EXPECT_NEAR(shape->Box.Bottom, 8.585786437626905, 1e-12);
  EXPECT_NEAR(shape->Box.Top, 11.414213562373096, 1e-12);
  EXPECT_EQ(shape->Box.Z1, 0);
  EXPECT_EQ(shape->Box.Z2, 0);
  EXPECT_EQ(point->GetBox(), shape->Box);
  EXPECT_EQ(BoxPoints(*point, true), (std::vector<TFPoint>{shape->Box.TopLeft(), shape->Box.BottomRight()}));

  // The mode is read again at every load.
  doc->SetPointDisplayMode(1);
  doc->Loads(point.get());
  EXPECT_EQ(point->GetShape(), nullptr);
}

TEST(Point, ShapesTable)
{
  struct Case {
    int32_t Mode;
    double Size;
    double ZThick;
    std::vector<size_t> GroupSizes;
  };
  const Case cases[] = {
      {0, 2, 0, {}},                  // bare point
      {1, 2, 0, {}},                  // nothing
      {0x100 | 1, 2, 0, {}},          // only the low 8 bits count
      {32, 2, 0, {1, 9}},             // a dot and a circle
      {2, 2, 0, {2, 2}},              // a cross
      {3, 2, 0, {2, 2}},              // an x
      {4, 2, 0, {2}},                 // a tick
      {5, 2, 0, {}},                  // no shape of its own: an empty shape
      {64 + 2, 2, 0, {2, 2, 5}},      // a cross in a square
      {96 + 3, 2, 0, {2, 2, 9, 5}},   // an x in a circle in a square
      {2, 2, 5, {2, 2, 2, 2}},        // raised copies follow
      {2, 0, 0, {2, 2}},              // size 0 is 1
  };
  for (const Case& c : cases) {
    auto point = Make<TkvDXFPoint>();
    point->SetZThick(c.ZThick);
    point->BuildShape(c.Mode, c.Size, 8);
    const TkvPointShape* shape = point->GetShape();
    if (c.Mode == 0 || (c.Mode & 0xFF) == 1) {
      EXPECT_EQ(shape, nullptr) << c.Mode;
      continue;
    }
    ASSERT_NE(shape, nullptr) << c.Mode;
    std::vector<size_t> sizes;
    for (const auto& g : shape->Groups) sizes.push_back(g.size());
    EXPECT_EQ(sizes, c.GroupSizes) << c.Mode;
  }

  // Size 0 is 1; a negative size is used as it is.
  auto point = Make<TkvDXFPoint>();
  point->BuildShape(2, 0, 8);
  EXPECT_EQ(point->GetShape()->Groups[0][0], (TFPoint{0, 1, 0}));
  point->BuildShape(2, -3, 8);
  EXPECT_EQ(point->GetShape()->Groups[0][0], (TFPoint{0, -3, 0}));

  // Mode 2 with Z thickness 5: the last two groups are the first two raised by 5.
  point->SetPoint({1, 1, 1});
  point->SetZThick(5);
  point->BuildShape(2, 2, 8);
  const auto& groups = point->GetShape()->Groups;
  ASSERT_EQ(groups.size(), 4u);
  for (int g = 0; g < 2; ++g)
    for (size_t i = 0; i < groups[g].size(); ++i)
      EXPECT_EQ(groups[g + 2][i], (TFPoint{groups[g][i].X, groups[g][i].Y, groups[g][i].Z + 5}));
  EXPECT_EQ(point->GetBox().Z1, 1);
  EXPECT_EQ(point->GetBox().Z2, 6);

  // Under an extrusion (0, 0, -1) the offsets turn with the object coordinates: +X becomes -X, +Z becomes -Z.
  auto mirrored = Make<TkvDXFPoint>();
  mirrored->SetExtrusion({0, 0, -1});
  mirrored->SetZThick(2);
  mirrored->BuildShape(2, 1, 8);
  EXPECT_EQ(mirrored->GetShape()->Groups[1][0], (TFPoint{-1, 0, 0}));
  EXPECT_EQ(mirrored->GetShape()->Groups[3][0], (TFPoint{-1, 0, -2}));
}

TEST(Point, DefPointsNoShapeBoxesAndIterationInADimension)
{
  auto doc = Make<TkvDXFConverter>();
  doc->SetPointDisplayMode(3);
  doc->HeadVarStructRef().PointDisplaySize = 1;
  auto point = Make<TkvDXFPoint>();
  point->SetLayer(doc->LayerByName(u"DEFPOINTS"));
  doc->Loads(point.get());
  EXPECT_EQ(point->GetShape(), nullptr);
  auto lower = Make<TkvDXFPoint>();  // only the exact name counts
  lower->SetLayer(doc->LayerByName(u"Other"));
  doc->Loads(lower.get());
  EXPECT_NE(lower->GetShape(), nullptr);

  // Without a shape: the point and the point raised by the Z thickness (along the extrusion for the box points).
  auto bare = Make<TkvDXFPoint>();
  bare->SetPoint({1, 2, 3});
  bare->SetZThick(4);
  EXPECT_EQ(bare->GetBox(), (TFRect{1, 2, 3, 1, 2, 7}));
  bare->SetExtrusion({0, 0, -1});
  bool answer = false;
  EXPECT_EQ(BoxPoints(*bare, false, &answer), (std::vector<TFPoint>{{1, 2, 3}, {1, 2, -1}}));
  EXPECT_TRUE(answer);
  bare->Loaded(nullptr);  // a point is not moved by its extrusion
  EXPECT_EQ(bare->GetPoint(), (TFPoint{1, 2, 3}));

  // A copy does not take the shape; the next load builds it.
  auto copy = Make<TkvDXFPoint>();
  copy->BuildShape(2, 1, 8);
  copy->AssignEntity(lower.get());
  EXPECT_EQ(copy->GetShape(), nullptr);

  // Iterated as part of a dimension, the point is drawn bare.
  int calls = 0;
  const TkvCADEntityProc count{[](void* Self, TkvDXFEntity*) { return ++*static_cast<int*>(Self); }, &calls};
  TkvCADIterate params;
  doc->SetParams(&params);
  lower->DoIterate(doc.get(), count, {});
  EXPECT_NE(lower->GetShape(), nullptr);
  auto dimension = Make<TDimensionStandIn>();
  params.Insert = reinterpret_cast<TkvDXFInsert*>(static_cast<TkvDXFEntity*>(dimension.get()));
  lower->DoIterate(doc.get(), count, {});
  EXPECT_EQ(lower->GetShape(), nullptr);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(doc->GetPointDisplayMode(), 3);  // the document's header is left alone
  doc->SetParams(nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Solids, traces and 3D faces.

TEST(Solid, DistinctCornersAndFaceFlags)
{
  struct Case {
    std::array<TFPoint, 4> Corners;
    int Count;
    std::vector<TFPoint> Drawn;
    uint8_t Flags;
  };
  const Case cases[] = {
      // a quadrilateral as files store it (the fourth corner across from the second)
      {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}}, 4, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, 0x20},
      // a triangle: the fourth corner repeats the third
      {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}}}, 3, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0x80},
      // second and third equal: the fourth moves up
      {{{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, 3, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0x20},
      // fourth equals the first
      {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}}, 3, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0x80},
      // third and fourth both equal the first: a segment
      {{{{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}}}, 2, {{0, 0, 0}, {1, 0, 0}}, 0xC0},
      // clockwise: the first triangle faces down
      {{{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0}}}, 3, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, 0x90},
  };
  for (const Case& c : cases) {
    auto solid = Make<TkvDXFSolid>();
    solid->SetPoint(c.Corners[0]);
    solid->SetPoint1(c.Corners[1]);
    solid->SetPoint2(c.Corners[2]);
    solid->SetPoint3(c.Corners[3]);
    std::array<TFPoint, 4> points;
    ASSERT_EQ(solid->GetPoints(points, false, false), c.Count);
    EXPECT_EQ(std::vector<TFPoint>(points.begin(), points.begin() + c.Count), c.Drawn);
    solid->SetInternalFlags(0x01 | 0x08 | 0xF0);  // stale face bits go, other bits stay
    solid->Loaded(nullptr);
    EXPECT_EQ(solid->GetInternalFlags(), 0x09 | c.Flags) << c.Count;
  }
  // An STL facet is never marked as facing down.
  auto facet = Make<TkvSTL3dFace>();
  facet->SetPoint1({0, 1, 0});
  facet->SetPoint2({1, 0, 0});
  facet->SetPoint3({1, 0, 0});
  facet->Loaded(nullptr);
  EXPECT_EQ(facet->GetInternalFlags(), 0x80);
}

TEST(Solid, ExtrusionThicknessBoxAndCopies)
{
  auto doc = Make<TkvDXFConverter>();  // outlives the entities attached to it
  auto solid = Make<TkvDXFSolid>();
  solid->SetPoint({1, 0, 0});
  solid->SetPoint1({2, 0, 0});
  solid->SetPoint2({1, 1, 0});
  solid->SetPoint3({2, 1, 0});
  solid->SetZThick(3);
  EXPECT_EQ(solid->GetExtrusionMatrix(), IdentityMatrix);
  EXPECT_EQ(solid->GetBox(), (TFRect{1, 1, 0, 2, 0, 3}));

  // Under (0, 0, -1) the object X axis is world -X and Z is -Z: the box is taken in world coordinates, the box
  // points in object coordinates.
  solid->SetExtrusion({0, 0, -1});
  const TFMatrix m = solid->GetExtrusionMatrix();
  EXPECT_EQ(m.EX, (TFPoint{-1, 0, 0}));
  EXPECT_EQ(m.EZ, (TFPoint{0, 0, -1}));
  EXPECT_EQ(solid->GetBox(), (TFRect{-2, 1, -3, -1, 0, 0}));
  bool answer = false;
  const std::vector<TFPoint> corners = BoxPoints(*solid, true, &answer);
  EXPECT_TRUE(answer);
  ASSERT_EQ(corners.size(), 8u);
  EXPECT_EQ(corners[0], (TFPoint{1, 1, 0}));
  EXPECT_EQ(corners[1], (TFPoint{2, 0, 3}));
  std::array<TFPoint, 4> points;
  solid->GetPoints(points, true, true);
  EXPECT_EQ(points[0], (TFPoint{-1, 0, -3}));
  // A new extrusion drops the cached matrix.
  solid->SetExtrusion({0, 1, 0});
  EXPECT_EQ(solid->GetExtrusionMatrix(), ExtrusionMatrix({0, 1, 0}));

  // A solid loads with no layer and no line type.
  doc->GetOrCreateNamedItem(u"BYLAYER", csLTypes);
  doc->Loads(solid.get());
  EXPECT_EQ(solid->GetLayer(), nullptr);
  EXPECT_EQ(solid->GetLineType(), nullptr);

  // Copies, and the kinds.
  auto face = Make<TkvDXF3dFace>();
  face->AssignEntity(solid.get());
  EXPECT_EQ(face->GetPoint3(), (TFPoint{2, 1, 0}));
  EXPECT_EQ(face->GetExtrusionMatrix(), ExtrusionMatrix({0, 1, 0}));
  face->SetFlags(5);
  auto faceCopy = Make<TkvDXF3dFace>();
  faceCopy->AssignEntity(face.get());
  EXPECT_EQ(faceCopy->GetFlags(), 5);
  EXPECT_EQ(faceCopy->GetVisibility(), true);  // the edge flags are not the entity's own flags
  EXPECT_EQ(face->GetEntType(), ce3dFace);
  EXPECT_EQ(Make<TkvDXFTrace>()->GetEntType(), ceTrace);
  EXPECT_EQ(solid->GetEntType(), ceSolid);
  EXPECT_EQ(Make<TkvSTL3dFace>()->GetEntType(), ce3dFace);
  EXPECT_EQ(face->EntName(), u"3DFACE");
}

TEST(Solid, IterationUnderTheExtrusionMatrix)
{
  auto doc = Make<TkvDXFConverter>();
  TkvCADIterate params;
  params.Matrix = TranslationMatrixXYZ(10, 0, 0);
  doc->SetParams(&params);
  struct Seen {
    TkvDXFConverter* Doc;
    std::vector<TFMatrix> Matrices;
  } seen{doc.get(), {}};
  const TkvCADEntityProc record{[](void* Self, TkvDXFEntity*) {
                                  auto* s = static_cast<Seen*>(Self);
                                  s->Matrices.push_back(s->Doc->GetParams()->Matrix);
                                  return 1;
                                },
                                &seen};
  int finished = 0;
  const TkvCADEntityProc finish{[](void* Self, TkvDXFEntity*) { return ++*static_cast<int*>(Self); }, &finished};

  auto solid = Make<TkvDXFSolid>();
  EXPECT_EQ(solid->DoIterate(doc.get(), record, finish), 1);
  solid->SetExtrusion({0, 0, -1});
  EXPECT_EQ(solid->DoIterate(doc.get(), record, finish), 1);
  ASSERT_EQ(seen.Matrices.size(), 2u);
  EXPECT_EQ(seen.Matrices[0], TranslationMatrixXYZ(10, 0, 0));
  // The extrusion comes first: object (1, 0, 0) is world (-1, 0, 0), then moved by 10.
  EXPECT_EQ(TransformPoint({1, 0, 0}, seen.Matrices[1]), (TFPoint{9, 0, 0}));
  EXPECT_EQ(params.Matrix, TranslationMatrixXYZ(10, 0, 0));
  EXPECT_EQ(finished, 0);

  // The matrix comes back when the procedure fails.
  const TkvCADEntityProc failing{[](void*, TkvDXFEntity*) -> int { throw Exception(u"stop"); }, nullptr};
  EXPECT_THROW(solid->DoIterate(doc.get(), failing, {}), Exception);
  EXPECT_EQ(params.Matrix, TranslationMatrixXYZ(10, 0, 0));
  doc->SetParams(nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Vertices.

TEST(Vertex, FlagsWidthsAndPolyfaceIndexes)
{
  auto vertex = Make<TkvDXFVertex>();
  EXPECT_FALSE(vertex->IsHandleRequired());
  EXPECT_EQ(vertex->GetInternalFlags(), 1);
  EXPECT_EQ(vertex->GetLayer(), nullptr);
  vertex->SetPoint({1, 2, 3});
  EXPECT_EQ(vertex->GetBox(), (TFRect{1, 2, 3, 1, 2, 3}));
  vertex->SetBulge(0.5);
  vertex->SetStartWidth(1);
  vertex->SetEndWidth(2);
  EXPECT_TRUE(vertex->HasBulge());

  // A 3D vertex has no bulge and no widths, and takes none.
  vertex->SetIs3DVertex(true);
  EXPECT_EQ(vertex->GetFlags(), VertexFlag3D);
  EXPECT_EQ(vertex->GetBulge(), 0);
  EXPECT_EQ(vertex->GetStartWidth(), 0);
  EXPECT_EQ(vertex->GetEndWidth(), 0);
  vertex->SetStartWidth(4);
  vertex->SetBulge(1);
  EXPECT_EQ(vertex->GetStartWidth(), 0);
  EXPECT_FALSE(vertex->HasBulge());
  vertex->SetIs3DVertex(false);
  EXPECT_EQ(vertex->GetFlags(), 0);
  EXPECT_EQ(vertex->GetStartWidth(), 0);  // clearing the flag gives nothing back

  vertex->SetFlags(128);
  EXPECT_TRUE(vertex->IsPolyfaceMeshVertex());
  vertex->SetFlags(128 | VertexFlag3D);
  EXPECT_FALSE(vertex->IsPolyfaceMeshVertex());
  vertex->SetFlags(VertexFlagSplineFrameControl);
  EXPECT_TRUE(vertex->IsSplineFrameControlPoint());

  // Without indexes: -1 by number, 0 as properties.
  EXPECT_EQ(vertex->GetPolyFaceIndex(2), -1);
  EXPECT_EQ(vertex->GetPolyFaceVertexIndex2(), 0);
  vertex->SetPolyFaceIndex(5, 9);  // out of range: ignored, nothing made
  vertex->SetPolyFaceIndex(0, 9);
  EXPECT_FALSE(vertex->HasPolyFaceIndexes());
  vertex->SetPolyFaceVertexIndex3(-7);
  EXPECT_EQ(vertex->GetPolyFaceIndex(1), 0);
  EXPECT_EQ(vertex->GetPolyFaceIndex(3), -7);
  EXPECT_EQ(vertex->GetPolyFaceIndex(5), -1);

  // Copies take the indexes, or drop their own when the source has none.
  auto copy = Make<TkvDXFVertex>();
  copy->AssignEntity(vertex.get());
  EXPECT_EQ(copy->GetPolyFaceVertexIndex3(), -7);
  EXPECT_EQ(copy->GetPoint(), (TFPoint{1, 2, 3}));
  EXPECT_EQ(copy->GetFlags(), VertexFlagSplineFrameControl);
  auto plain = Make<TkvDXFVertex>();
  plain->SetBulge(0.25);
  plain->SetStartWidth(1.5);
  plain->SetEndWidth(2.5);
  copy->AssignEntity(plain.get());
  EXPECT_FALSE(copy->HasPolyFaceIndexes());
  EXPECT_EQ(copy->GetBulge(), 0.25);
  EXPECT_EQ(copy->GetStartWidth(), 1.5);
  EXPECT_EQ(copy->GetEndWidth(), 2.5);
}

// Bulge, widths and face indexes are kept apart and made by the first value other than +0: a vertex that never had
// one, or one copied from such a vertex, answers zeros; values go back to zero; -0 is kept as given; the handle and
// the flags stay with the vertex whatever the other values do.
TEST(Vertex, RarelySetValuesAppearWhenSetAndGoWithCopies)
{
  auto full = Make<TkvDXFVertex>();
  full->SetHandle(0x1234);
  full->SetFlags(128);
  full->SetBulge(0.5);
  full->SetStartWidth(1);
  full->SetEndWidth(2);
  full->SetPolyFaceVertexIndex1(4);
  auto bare = Make<TkvDXFVertex>();
  bare->SetPoint({7, 8, 9});
  bare->SetBulge(0);
  bare->SetStartWidth(0);
  EXPECT_EQ(bare->GetBulge(), 0);
  EXPECT_EQ(bare->GetEndWidth(), 0);
  EXPECT_FALSE(bare->HasPolyFaceIndexes());

  // A copy of a bare vertex drops everything its target had; the target keeps its own handle.
  full->AssignEntity(bare.get());
  EXPECT_EQ(full->GetPoint(), (TFPoint{7, 8, 9}));
  EXPECT_EQ(full->GetBulge(), 0);
  EXPECT_EQ(full->GetStartWidth(), 0);
  EXPECT_EQ(full->GetEndWidth(), 0);
  EXPECT_FALSE(full->HasPolyFaceIndexes());
  EXPECT_EQ(full->GetFlags(), 0);
  EXPECT_EQ(full->GetHandle(), 0x1234u);

  // -0 is a value of its own (a writer prints it as read).
  bare->SetBulge(-0.0);
  EXPECT_TRUE(std::signbit(bare->GetBulge()));
  bare->SetEndWidth(3);
  bare->SetBulge(0);
  EXPECT_FALSE(std::signbit(bare->GetBulge()));
  EXPECT_EQ(bare->GetEndWidth(), 3);
  // A copy of a vertex with values is independent of it.
  auto copy = Make<TkvDXFVertex>();
  copy->AssignEntity(bare.get());
  bare->SetEndWidth(5);
  EXPECT_EQ(copy->GetEndWidth(), 3);
  // Freeing the owned parts takes the face indexes and leaves the widths.
  copy->SetPolyFaceVertexIndex2(6);
  copy->FreeOwnedParts();
  EXPECT_FALSE(copy->HasPolyFaceIndexes());
  EXPECT_EQ(copy->GetEndWidth(), 3);
}
