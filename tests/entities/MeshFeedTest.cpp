// The feed of an ACIS entity's model to the mesh builder and what comes back through the callbacks, with a test
// double of a builder: the generated block hierarchy, block names, segment codes, wire and iso-line segments,
// empty faces, attributes, and the triangles of one face on request.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AcisTestSupport.h"
#include "entities/DXFConvFlat.h"
#include "text/DXFConvAttribs.h"

namespace mesh_feed_test {

using namespace acistest;

// A builder that records what it is fed and answers with the segments of the straight edges it got: each face's
// loop comes back as wire segments running with its coedges. Faces can be refused or failed, and the first face can
// report an area and a named, coloured segment with topology information.
class TFeedMeshBuilder : public IMeshBuilder {
public:
  struct TFace {
    TkvMeshParams Params;
    TkvMeshShapeData Shape;
    std::vector<std::pair<TFPoint, TFPoint>> Segments;
    int Number = 0;
  };

  int InitContext(TkvContext* C) override
  {
    Faces.push_back(std::make_unique<TFace>());
    Faces.back()->Number = static_cast<int>(Faces.size()) - 1;
    C->Context = Faces.back().get();
    return 0;
  }
  int FreeContext(TkvContext* C) override
  {
    ++Frees;
    C->Context = nullptr;
    return 0;
  }
  int InitParser(TkvContext* C, const TkvMeshParams& P) override
  {
    Face(C).Params = P;
    return 0;
  }
  int BeginMakeShape(TkvContext* C, const TkvMeshShapeData& S) override
  {
    Face(C).Shape = S;
    return 0;
  }
  int AddPlaneSurface(TkvContext* C, const TkvMeshPlaneSurface& S) override
  {
    Planes.push_back(S);
    return Face(C).Number == RefuseFace ? -1 : 0;
  }
  int AddConeSurface(TkvContext*, const TkvMeshConeSurface&) override { return 0; }
  int AddSphereSurface(TkvContext*, const TkvMeshSphereSurface&) override { return 0; }
  int AddTorusSurface(TkvContext*, const TkvMeshTorusSurface&) override { return 0; }
  int AddSplineSurface(TkvContext*, const TkvMeshSplineSurface&) override { return 0; }
  int BeginWire(TkvContext*) override
  {
    ++Wires;
    return 0;
  }
  int AddStraight(TkvContext* C, const TkvMeshStraightCurve& S) override
  {
    TFPoint a = S.Edge.StartPoint, b = S.Edge.EndPoint;
    if (S.Edge.CoEdgeOrientation == 1) std::swap(a, b);
    Face(C).Segments.push_back({a, b});
    return 0;
  }
  int AddEllipse(TkvContext*, const TkvMeshEllipseCurve&) override { return 0; }
  int AddBSpline(TkvContext*, const TkvMeshBSplineCurve&) override { return 0; }
  int EndWire(TkvContext*, const TkvMeshWireData& W) override
  {
    WireRecords.push_back(W);
    return 0;
  }
  int EndMakeShape(TkvContext* C, const TkvMeshCallbacks* CB) override
  {
    TFace& face = Face(C);
    if (!CB) {
      ++RefusedShapes;
      return 0;
    }
    if (CB->TriangleFunc) {
      const TFPoint o = face.Segments.empty() ? TFPoint{} : face.Segments[0].first;
      const TkvMeshTriangle triangles[2] = {{{o, {o.X + 1, o.Y, o.Z}, {o.X, o.Y + 1, o.Z}}},
                                            {{o, {o.X, o.Y + 1, o.Z}, {o.X - 1, o.Y, o.Z}}}};
      CB->TriangleFunc(std::span<const TkvMeshTriangle>(triangles), CB->MeshParam);
      return 0;
    }
    if (face.Number == EmptyFace) return 0;
    for (const auto& [a, b] : face.Segments) face.Params.DrawWireFunc({a, b, face.Params.Creator});
    if (face.Number == 0 && ReportOnFirstFace) {
      TkvMeshSegmentInfo area;
      area.TopologyInformation = 1;
      area.Area = 2.5;
      CB->BeginSegment(CB->MeshParam, -4, &area);
      TkvMeshSegmentInfo named;
      named.ColorPresent = 1;
      named.Red = 1;
      named.Green = 0.5;
      named.Name = "a#b c";
      CB->BeginSegment(CB->MeshParam, -1, &named);
      TkvMeshSegmentInfo topology;
      topology.TopologyInformation = 1;
      topology.Volume = 1.25;
      topology.Area = 6;
      topology.CenterMass = {0.5, 0.5, 0.5};
      topology.Name = "body 1";
      CB->BeginSegment(CB->MeshParam, -3, &topology);
      face.Params.DrawISOFunc({{0, 0, 0}, {0, 0, 1}, face.Params.Creator});
      CB->EndSegment(CB->MeshParam);
    }
    return face.Number == FailFace ? -1 : 0;
  }
  int File3DVectFile(TkvContext*, const TkvMeshFileData&, const TkvMeshCallbacks&) override { return 0; }

  TFace& Face(TkvContext* C) { return *static_cast<TFace*>(C->Context); }

  std::vector<std::unique_ptr<TFace>> Faces;
  std::vector<TkvMeshPlaneSurface> Planes;
  std::vector<TkvMeshWireData> WireRecords;
  int Frees = 0;
  int Wires = 0;
  int RefusedShapes = 0;
  int RefuseFace = -1;
  int FailFace = -1;
  int EmptyFace = -1;
  bool ReportOnFirstFace = false;
};

class TFeedBuilderScope {
public:
  TFeedBuilderScope() { SetMeshBuilder(&Builder); }
  ~TFeedBuilderScope() { SetMeshBuilder(nullptr); }
  TFeedBuilderScope(const TFeedBuilderScope&) = delete;
  TFeedBuilderScope& operator=(const TFeedBuilderScope&) = delete;
  TFeedMeshBuilder Builder;
};

// The blocks of BLOCKS whose names start with "kvBrepBlock_".
std::vector<UnicodeString> BrepBlockNames(TkvDXFConverter* ADoc)
{
  std::vector<UnicodeString> names;
  for (const TkvDXFEntity* block : *ADoc->GetSection(csBlocks))
    if (block->GetName().starts_with(u"kvBrepBlock_")) names.push_back(block->GetName());
  return names;
}

TkvDXFInsert* InsertAt(const TkvDXFEntity* AContainer, int AIndex)
{
  return dynamic_cast<TkvDXFInsert*>(AContainer->GetEntity(AIndex));
}

// The inserts of the face segments: solid > entity insert > shell insert > face inserts.
std::vector<TkvDXFInsert*> FaceInserts(const TkvDXFACISEntity* ASolid)
{
  std::vector<TkvDXFInsert*> faces;
  if (ASolid->GetCount() != 1) return faces;
  TkvDXFInsert* top = InsertAt(ASolid, 0);
  if (!top || !top->GetBlock() || top->GetBlock()->GetCount() != 1) return faces;
  TkvDXFInsert* shell = InsertAt(top->GetBlock(), 0);
  if (!shell || !shell->GetBlock()) return faces;
  for (TkvDXFEntity* e : *shell->GetBlock())
    if (auto* insert = dynamic_cast<TkvDXFInsert*>(e)) faces.push_back(insert);
  return faces;
}

UnicodeString AttribValue(const TkvDXFInsert* AInsert, const UnicodeString& ATag)
{
  TFPoint where;
  const auto* attrib = dynamic_cast<const TkvDXFAttrib*>(AInsert->Attrib(ATag, where));
  return attrib ? attrib->GetValue() : u"(none)";
}

TEST(MeshFeed, BoxGivesTheInsertHierarchyWithIndexFaces)
{
  TFeedBuilderScope scope;
  auto doc = entitiestest::NewDrawing();
  const TCubeSat cube = MakeCubeSat();
  TkvDXF3dSolid* solid = LoadAcis<TkvDXF3dSolid>(doc.get(), cube.Sat.Lines());
  ASSERT_EQ(solid->GetCount(), 1);
  TkvDXFInsert* top = InsertAt(solid, 0);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->GetSceneElement(), 1);
  EXPECT_TRUE(top->GetBlock()->GetName().starts_with(u"kvBrepBlock__"));
  const std::vector<TkvDXFInsert*> faces = FaceInserts(solid);
  ASSERT_EQ(faces.size(), 6u);
  for (const TkvDXFInsert* face : faces) {
    const TkvDXFBlock* block = face->GetBlock();
    ASSERT_EQ(block->GetCount(), 1);
    const auto* indexFace = dynamic_cast<const TkvDXFACISIndexFace*>(block->GetEntity(0));
    ASSERT_NE(indexFace, nullptr);
    EXPECT_EQ(indexFace->Owner(), solid);
    // The face's four edges come back as one closed run of a flat 3D polyline.
    ASSERT_EQ(indexFace->GetCount(), 1);
    const auto* wires = dynamic_cast<const TkvFlatPoly3D*>(indexFace->GetEntity(0));
    ASSERT_NE(wires, nullptr);
    EXPECT_EQ(wires->Counts().Count(), 1);
    EXPECT_EQ(wires->PCount(), 5);
    EXPECT_TRUE(NearPoints(wires->GetXY(0), wires->GetXY(4)));
    EXPECT_EQ(wires->GetColorCAD().Color, ColorCADByBlock.Color);
  }
  // The face map holds the six faces in feed order, their index faces refer to them.
  ASSERT_NE(solid->IndexFaceMap(), nullptr);
  EXPECT_EQ(solid->IndexFaceMap()->size(), 6u);
  for (size_t i = 0; i < faces.size(); ++i)
    EXPECT_EQ(static_cast<const TkvDXFACISIndexFace*>(faces[i]->GetBlock()->GetEntity(0))->GetIndexFaceMap(),
              static_cast<int32_t>(i));
  // 1 entity block, 1 shell block, 6 face blocks; what was fed.
  EXPECT_EQ(BrepBlockNames(doc.get()).size(), 8u);
  EXPECT_EQ(scope.Builder.Planes.size(), 6u);
  EXPECT_EQ(scope.Builder.Wires, 6);
  ASSERT_EQ(scope.Builder.WireRecords.size(), 6u);
  EXPECT_EQ(scope.Builder.Faces[0]->Params.DeviationCoefficient, 0.001);
  EXPECT_EQ(scope.Builder.Faces[0]->Params.TopologyInformation, 1);
  EXPECT_EQ(scope.Builder.Frees, 0);  // the faces keep their contexts for triangulation
  // Nothing of the wireframe: the builder meshed the solid.
  EXPECT_EQ(WireframeOf(solid).Lines.size(), 0u);
}

TEST(MeshFeed, IndexFaceGroupHoldsItsTriangles)
{
  TFeedBuilderScope scope;
  auto doc = entitiestest::NewDrawing();
  doc->SetMeshQuality(0.05);
  TkvDXF3dSolid* solid = LoadAcis<TkvDXF3dSolid>(doc.get(), MakeCubeSat().Sat.Lines());
  const std::vector<TkvDXFInsert*> faces = FaceInserts(solid);
  ASSERT_EQ(faces.size(), 6u);
  auto* indexFace = static_cast<TkvDXFACISIndexFace*>(faces[2]->GetBlock()->GetEntity(0));
  ASSERT_TRUE(indexFace->RebuildSubEntityGroup(doc.get()));
  EXPECT_EQ(scope.Builder.Faces[2]->Params.DeviationCoefficient, 0.05);
  int triangles = 0;
  for (const TkvDXFEntity* e : *indexFace->GetSubEntityGroup()) {
    const auto* face = dynamic_cast<const TkvDXF3dFace*>(e);
    if (!face) continue;
    ++triangles;
    EXPECT_EQ(face->GetFlags(), 15);
    EXPECT_EQ(face->GetPoint3(), face->GetPoint2());
    EXPECT_EQ(face->GetColorCAD().Color, ColorCADByBlock.Color);
  }
  EXPECT_EQ(triangles, 2);
  // An index face whose entity is gone asks nobody.
  TkvDXFACISIndexFace* orphan = indexFace;
  doc->RemoveEntity(solid, true);
  EXPECT_EQ(orphan->Owner(), nullptr);
  EXPECT_TRUE(orphan->RebuildSubEntityGroup(doc.get()));
}

TEST(MeshFeed, SegmentNamesCodesAndAttributes)
{
  TFeedBuilderScope scope;
  scope.Builder.ReportOnFirstFace = true;
  auto doc = entitiestest::NewDrawing();
  TkvDXF3dSolid* solid = LoadAcis<TkvDXF3dSolid>(doc.get(), MakeCubeSat().Sat.Lines());
  const std::vector<TkvDXFInsert*> faces = FaceInserts(solid);
  ASSERT_EQ(faces.size(), 6u);
  // Code -4 opened nothing: it gave the first face its area, which its insert carries with "," as separator.
  EXPECT_EQ(AttribValue(faces[0], u"Area"), u"2,5");
  EXPECT_EQ(AttribValue(faces[1], u"Area"), u"0");
  const auto* indexFace = static_cast<const TkvDXFACISIndexFace*>(faces[0]->GetBlock()->GetEntity(0));
  EXPECT_EQ(indexFace->GetArea(), 2.5);
  // The named segment: its insert went into the index face, its block is named after the escaped name.
  ASSERT_EQ(indexFace->GetCount(), 2);
  const TkvDXFInsert* named = InsertAt(indexFace, 1);
  ASSERT_NE(named, nullptr);
  EXPECT_TRUE(named->GetBlock()->GetName().starts_with(u"kvBrepBlock_a$23b$20c_"));
  EXPECT_EQ(named->GetColorCAD().Active, acRGBColor);
  EXPECT_EQ(named->GetColorCAD().Color, 0x0080FFu);
  EXPECT_EQ(AttribValue(named, u"CenterMass"), u"0,5; 0,5; 0,5");
  EXPECT_EQ(AttribValue(named, u"Volume"), u"1,25");
  EXPECT_EQ(AttribValue(named, u"Area"), u"6");
  EXPECT_EQ(AttribValue(named, u"OriginalName"), u"body 1");
  TFPoint where;
  const auto* attrib = dynamic_cast<const TkvDXFAttrib*>(named->Attrib(u"Volume", where));
  ASSERT_NE(attrib, nullptr);
  EXPECT_TRUE(attrib->GetNotAppear());
  EXPECT_EQ(attrib->GetHeight(), 1);
  // The block holds the topology record and the iso-line, a spline made of the segment's points.
  const TkvDXFBlock* block = named->GetBlock();
  ASSERT_EQ(block->GetCount(), 2);
  const auto* topology = dynamic_cast<const TkvBrepObjectTopology*>(block->GetEntity(0));
  ASSERT_NE(topology, nullptr);
  EXPECT_EQ(topology->GetReferenceToContainer(), block);
  const auto* spline = dynamic_cast<const TkvDXFSpline*>(block->GetEntity(1));
  ASSERT_NE(spline, nullptr);
  EXPECT_EQ(spline->GetFlagsExtented(), SplineExtFlagFitPolyline);
  EXPECT_EQ(spline->FitCount(), 4);
}

TEST(MeshFeed, EmptyRefusedAndFailedFaces)
{
  TFeedBuilderScope scope;
  scope.Builder.EmptyFace = 1;
  scope.Builder.RefuseFace = 2;
  scope.Builder.FailFace = 3;
  auto doc = entitiestest::NewDrawing();
  TkvDXF3dSolid* solid = LoadAcis<TkvDXF3dSolid>(doc.get(), MakeCubeSat().Sat.Lines());
  // The empty face and the refused one leave no insert and no block; the failed face keeps what came back before
  // the failure, and its context is released.
  EXPECT_EQ(FaceInserts(solid).size(), 4u);
  EXPECT_EQ(BrepBlockNames(doc.get()).size(), 2u + 4u);
  EXPECT_EQ(scope.Builder.RefusedShapes, 1);
  EXPECT_EQ(scope.Builder.Frees, 1);
  EXPECT_EQ(solid->IndexFaceMap()->size(), 5u);
  EXPECT_EQ((*solid->IndexFaceMap())[2]->GetContex()->Context, nullptr);
  for (const UnicodeString& name : BrepBlockNames(doc.get())) EXPECT_GT(doc->BlockByName(name)->GetCount(), 0);
}

TEST(MeshFeed, NothingMeshedLeavesNothing)
{
  // A builder that accepts every face and gives nothing back: no insert stays in the solid, no block in BLOCKS.
  TFakeMeshBuilderScope scope;
  auto doc = entitiestest::NewDrawing();
  TkvDXF3dSolid* solid = LoadAcis<TkvDXF3dSolid>(doc.get(), MakeCubeSat().Sat.Lines());
  EXPECT_EQ(solid->GetCount(), 0);
  EXPECT_TRUE(BrepBlockNames(doc.get()).empty());
  EXPECT_EQ(doc->AddedBrepBlocksCount(), 8);
}

TEST(MeshFeed, WireAndIsoSegments)
{
  auto doc = entitiestest::NewDrawing();
  TObjectPtr<TkvDXFGroup> base(new TkvDXFGroup());
  TkvCreatorEntityBase creator(doc.get(), base.get());
  const auto wire = [&](const TFPoint& A, const TFPoint& B) { MeshDrawWire({A, B, &creator}); };
  wire({0, 0, 0}, {1, 0, 0});
  wire({1, 0, 0}, {1, 1, 0});
  wire({5, 5, 0}, {6, 5, 0});
  const double huge = 1e10, nan = std::numeric_limits<double>::quiet_NaN();
  wire({huge, huge, huge}, {huge, huge, huge});
  wire({0, 0, nan}, {1, 1, 1});
  wire({0, 0, 0}, {1, 1, std::numeric_limits<double>::infinity()});
  ASSERT_EQ(base->GetCount(), 1);
  const auto* flat = dynamic_cast<const TkvFlatPoly3D*>(base->GetEntity(0));
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(flat->Counts()[0], 3);
  EXPECT_EQ(flat->Counts()[1], 2);
  EXPECT_EQ(flat->PCount(), 5);
  EXPECT_EQ(flat->GetColorCAD().Color, base->GetColorCAD().Color);  // made in the base entity: its colour

  MeshDrawISO({{0, 0, 0}, {0, 0, 1}, &creator});
  MeshDrawISO({{0, 0, 1}, {0, 1, 1}, &creator});
  MeshDrawISO({{3, 3, 3}, {4, 4, 4}, &creator});
  ASSERT_EQ(base->GetCount(), 3);
  const auto* first = dynamic_cast<const TkvDXFSpline*>(base->GetEntity(1));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->FitCount(), 6);  // the first point twice, then each end twice
  EXPECT_EQ(first->Fit()[5], (TFPoint{0, 1, 1}));
  // A wire after a spline starts a new flat polyline: only the last entity continues.
  wire({1, 1, 0}, {2, 2, 0});
  EXPECT_EQ(base->GetCount(), 4);
  // Without a creator nothing happens.
  MeshDrawWire({{0, 0, 0}, {1, 0, 0}, nullptr});
  EXPECT_EQ(base->GetCount(), 4);
}

TEST(MeshFeed, BlockNamesAndUnbalancedSegments)
{
  EXPECT_EQ(TkvCreatorEntityBase::BrepBlockName(u"a#b c", 7), u"kvBrepBlock_a$23b$20c_7");
  EXPECT_EQ(TkvCreatorEntityBase::BrepBlockName(u"<x>/?", 12), u"kvBrepBlock_$3Cx$3E$2F$3F_12");

  auto doc = entitiestest::NewDrawing();
  entitiestest::AddBlock(doc.get(), u"kvBrepBlock_s_1");  // a name in use is skipped
  TObjectPtr<TkvDXFGroup> base(new TkvDXFGroup());
  {
    TkvCreatorEntityBase creator(doc.get(), base.get());
    void* param[3] = {&creator, nullptr, nullptr};
    TkvMeshSegmentInfo info;
    info.Name = "s";
    MeshBeginSegment(param, -1, &info);
    MeshBeginSegment(param, -1, &info);
    MeshBeginSegment(param, 0, &info);  // a face segment: an index face in the new block
    EXPECT_NE(creator.CurrentFace(), nullptr);
    TkvMeshSegmentInfo faceArea;
    faceArea.TopologyInformation = 1;
    faceArea.Area = 3;
    MeshBeginSegment(param, -4, &faceArea);
    EXPECT_EQ(creator.CurrentFace()->GetCount(), 0);
    MeshEndSegment(param);
    EXPECT_EQ(creator.CurrentFace(), nullptr);
    // The creator goes with two segments open: their blocks stay the document's.
  }
  std::vector<UnicodeString> names = BrepBlockNames(doc.get());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<UnicodeString>{u"kvBrepBlock_s_1", u"kvBrepBlock_s_2", u"kvBrepBlock_s_3",
                                               u"kvBrepBlock_s_4"}));
  EXPECT_EQ(doc->AddedBrepBlocksCount(), 4);
  ASSERT_EQ(base->GetCount(), 1);
}

TEST(MeshFeed, TwoRunsGiveTheSameBlockNames)
{
  TFeedBuilderScope scope;
  std::vector<std::vector<UnicodeString>> runs;
  for (int run = 0; run < 2; ++run) {
    auto doc = entitiestest::NewDrawing();
    LoadAcis<TkvDXF3dSolid>(doc.get(), MakeCubeSat().Sat.Lines());
    LoadAcis<TkvDXFBody>(doc.get(), MakeCubeSat().Sat.Lines());
    runs.push_back(BrepBlockNames(doc.get()));
  }
  EXPECT_EQ(runs[0].size(), 16u);
  EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace mesh_feed_test
