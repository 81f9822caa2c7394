// The SAT walk and readers: the model they build and the wireframe they make without a mesh builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AcisTestSupport.h"
#include "foundation/kvFunctionGeometry.h"

namespace sat_wireframe_test {

using namespace acistest;

// One edge of a one-face body: its vertex points, its curve record (without pointers) and its senses.
struct TEdgeRecord {
  // A belongs to the edge's start vertex and B to its end vertex, whatever the two senses say.
  TFPoint A, B;
  std::string Curve;
  bool EdgeReversed = false;
  bool CoEdgeReversed = false;
};

// A body of one face (the surface record given) with one loop over the edges, each with vertices of its own, in
// the layout of version 700, records numbered from the body.
TSatText OneFaceSat(const std::string& ASurface, const std::vector<TEdgeRecord>& AEdges)
{
  TSatText s;
  // The six numbers 0 to 5 are reserved before any text is set, because these records point to one
  // another in both directions.
  const int body = s.Add(), lump = s.Add(), shell = s.Add(), face = s.Add(), loop = s.Add(), surface = s.Add();
  s.Set(body, "body $-1 -1 $-1 " + P(lump) + " $-1 $-1");
  s.Set(lump, "lump $-1 -1 $-1 $-1 " + P(shell) + " " + P(body));
  s.Set(shell, "shell $-1 -1 $-1 $-1 $-1 " + P(face) + " $-1 " + P(lump));
  s.Set(face, "face $-1 -1 $-1 $-1 " + P(loop) + " " + P(shell) + " $-1 " + P(surface) + " forward single");
  s.Set(surface, ASurface);
  // The count is 6 at this point, so the first coedge is record 6. The loop record is set only now
  // because it needs that number.
  const int first = s.Count();
  const int n = static_cast<int>(AEdges.size());
  s.Set(loop, "loop $-1 -1 $-1 $-1 " + P(first) + " " + P(face));
  for (int k = 0; k < n; ++k) {
    // Each edge takes seven records: coedge, edge, two vertices, two points, curve. With three
    // edges the coedges are 6, 13 and 20. The Add calls below must keep this order, or the numbers
    // worked out here would name other records.
    const int coedge = first + k * 7;
    // The remainder closes the ring: after the last coedge comes the first, and a single coedge
    // points to itself.
    const int next = first + ((k + 1) % n) * 7;
    const int edge = coedge + 1, v0 = coedge + 2, v1 = coedge + 3, p0 = coedge + 4, p1 = coedge + 5,
              curve = coedge + 6;
    const TEdgeRecord& e = AEdges[k];
    // Both ring pointers name the following coedge, so a ring made here can be followed in one
    // direction only.
    s.Add("coedge $-1 -1 $-1 " + P(next) + " " + P(next) + " $-1 " + P(edge) +
          (e.CoEdgeReversed ? " reversed " : " forward ") + P(loop) + " $-1");
    // The parameters are 0 at the start and 1 at the end for any curve, so tests that expect
    // angles get them from the vertices, not from here.
    s.Add("edge $-1 -1 $-1 " + P(v0) + " 0 " + P(v1) + " 1 " + P(coedge) + " " + P(curve) +
          (e.EdgeReversed ? " reversed" : " forward") + " @7 unknown");
    s.Add("vertex $-1 -1 $-1 " + P(edge) + " " + P(p0));
    s.Add("vertex $-1 -1 $-1 " + P(edge) + " " + P(p1));
    s.Add("point $-1 -1 $-1 " + Pt(e.A));
    s.Add("point $-1 -1 $-1 " + Pt(e.B));
    s.Add(e.Curve);
  }
  return s;
}

// The plane through the origin with normal (0, 0, 1) and its first direction along X, without
// bounds.
const std::string PlaneZ = "plane-surface $-1 -1 $-1 0 0 0 0 0 1 1 0 0 forward_v I I I I";

// M is the vector from the centre to the end of the major axis, so its length is the major radius;
// ARatio is the minor radius divided by the major one.
std::string EllipseCurve(const TFPoint& C, const TFPoint& N, const TFPoint& M, double ARatio)
{
  return "ellipse-curve $-1 -1 $-1 " + Pt(C) + " " + Pt(N) + " " + Pt(M) + " " + Num(ARatio) + " I I";
}

// An intcurve of form AForm ("nubs" or "nurbs"), degree 3, knots 0 and 1 of multiplicity 4 and six control points
// (with weights for "nurbs").
std::string IntCurve(const std::string& AForm, const std::string& AKind = "exactcur")
{
  // Behind the degree come "open", the count of distinct knots (2) and each knot with its
  // multiplicity. The eight knots fit six control points, as 6 = 8 - 3 + 1; a DXF spline of degree
  // 3 needs ten, one more at each end.
  std::string data = "{ " + AKind + " " + AForm + " 3 open 2 0 4 1 4";
  for (int i = 0; i < 6; ++i) {
    // The points lie on y = x * x, so each differs from the others and a wrong order would show.
    // The last one is (5, 25, 0).
    data += " " + Pt({double(i), double(i * i), 0});
    if (AForm == "nurbs") data += " 1";
  }
  return "intcurve-curve $-1 -1 $-1 forward " + data + " 0 F 0 F 1 }" + " I I";
}

int CountReversed(const TkvBrepRoot& ARoot)
{
  // Orientation() counts as 1 for a reversed coedge and 0 for a forward one, so the sum is the
  // number of reversed coedges.
  int reversed = 0;
  for (const auto& body : ARoot.Body())
    for (TkvBrepLump* lump : body->Lumps())
      for (TkvBrepShell* shell : lump->Shell())
        for (TkvBrepFace* face : shell->Face())
          for (TkvBrepLoop* loop : face->Loops())
            for (TkvBrepCoEdge* coedge : loop->CoEdges()) reversed += coedge->Orientation();
  return reversed;
}

TEST(SatWireframe, CubeGivesALinePerCoedgeAndASeparatorPerLoop)
{
  auto doc = entitiestest::NewDrawing();
  TCubeSat cube = MakeCubeSat();
  TkvDXF3dSolid* solid = LoadAcis<TkvDXF3dSolid>(doc.get(), cube.Sat.Lines());
  const TWireframe w = WireframeOf(solid);
  // Six faces with four coedges each make 24 lines; an edge between two faces is drawn once for
  // either of them.
  EXPECT_EQ(w.Lines.size(), 24u);
  EXPECT_EQ(w.Separators, 6);
  EXPECT_EQ(w.Ellipses.size() + w.Splines.size() + w.Others, 0u);
  // Reversed coedges are turned round: every loop's lines run head to tail.
  EXPECT_TRUE(LoopsChain(solid));

  ASSERT_NE(solid->Brep(), nullptr);
  const TkvBrepRoot& root = *solid->Brep();
  ASSERT_EQ(root.Body().size(), 1u);
  const TkvBody& body = *root.Body()[0];
  ASSERT_EQ(body.Lumps().Count(), 1);
  ASSERT_EQ(body.Lumps()[0]->Shell().Count(), 1);
  TkvBrepShell* shell = body.Lumps()[0]->Shell()[0];
  ASSERT_EQ(shell->Face().Count(), 6);
  for (TkvBrepFace* face : shell->Face()) {
    ASSERT_NE(face->Sufface(), nullptr);
    EXPECT_EQ(face->Sufface()->BrepEntType(), sePlaneSurface);
    ASSERT_EQ(face->Loops().Count(), 1);
    ASSERT_EQ(face->Loops()[0]->CoEdges().Count(), 4);
    for (TkvBrepCoEdge* coedge : face->Loops()[0]->CoEdges()) {
      ASSERT_EQ(coedge->Edges().Count(), 1);
      ASSERT_NE(coedge->Edges()[0]->Curve(), nullptr);
      EXPECT_EQ(coedge->Edges()[0]->Curve()->BrepEntType(), seStraightCurve);
      EXPECT_EQ(coedge->Edges()[0]->EndParam, 1);
    }
  }
  // Half of the 24 coedges run against their edge: a cube's edge serves two faces, which pass it
  // in opposite directions.
  EXPECT_EQ(CountReversed(root), 12);
  // The loops follow the faces' corners.
  const auto loops = LinesByLoop(solid);
  ASSERT_EQ(loops.size(), 6u);
  // The start point of line k is corner k of the face, so this checks the order and direction of
  // the lines and not just their set.
  for (size_t f = 0; f < 6; ++f)
    for (size_t k = 0; k < 4; ++k)
      EXPECT_TRUE(NearPoints(loops[f][k]->GetPoint(), cube.Corners[cube.FaceCorners[f][k]])) << f << " " << k;
  // The box is the cube's.
  const TFRect box = solid->GetBox();
  EXPECT_EQ(box.Left, 0);
  EXPECT_EQ(box.Right, 1);
  EXPECT_EQ(box.Z2, 1);
}

TEST(SatWireframe, TheBodyTransformPlacesTheWireframe)
{
  auto doc = entitiestest::NewDrawing();
  const TFPoint move{10, 20, 30};
  // The transform scales by 2 and then moves, so a corner coordinate of 0 or 1 lands at the move
  // plus 0 or 2.
  TCubeSat cube = MakeCubeSat(&move, 2);
  TkvDXF3dSolid* solid = LoadAcis<TkvDXF3dSolid>(doc.get(), cube.Sat.Lines());
  ASSERT_EQ(solid->Brep()->Body().size(), 1u);
  // The matrix's E0 holds the translation, while the scale is kept apart in MatrixPlus.
  EXPECT_EQ(solid->Brep()->Body()[0]->Matrix.E0, move);
  EXPECT_EQ(solid->Brep()->Body()[0]->MatrixPlus, 2);
  const TWireframe w = WireframeOf(solid);
  ASSERT_EQ(w.Lines.size(), 24u);
  for (TkvDXFLine* line : w.Lines)
    for (const TFPoint& p : {line->GetPoint(), line->GetPoint1()})
      for (int axis = 0; axis < 3; ++axis) {
        // Indexing from the address of X relies on the three coordinates lying one after another
        // in TFPoint. Exact comparison works because these small whole numbers are exact in a
        // double.
        const double v = (&p.X)[axis] - (&move.X)[axis];
        EXPECT_TRUE(v == 0 || v == 2) << axis << ": " << (&p.X)[axis];
      }
  EXPECT_TRUE(LoopsChain(solid));
}

TEST(SatWireframe, WireframeTakesTheEntitysProperties)
{
  auto doc = entitiestest::NewDrawing();
  // The solid is put together by hand because its properties must be in place before it is added
  // to the model.
  TObjectPtr<TkvDXF3dSolid> solid(new TkvDXF3dSolid());
  solid->SetProprietaryData(MakeCubeSat().Sat.Lines());
  // The lines are plain text, so they must not be decoded on loading.
  solid->SetProprietaryDataDecoded(true);
  solid->SetSATDirect(true);
  TkvDXFLayer* layer = doc->LayerByName(u"Walls");
  solid->SetLayer(layer);
  TkvColorCAD green;
  green.Color = 3;
  solid->SetColorCAD(green);
  solid->SetLineType(doc->LTypeByName(u"BYBLOCK"));
  solid->SetLineTypeScale(2.5);
  solid->SetLineWeight(0.35);
  // Ownership passes to the drawing here; from now on the entity is reached through the returned
  // pointer.
  TkvDXF3dSolid* loaded = entitiestest::AddToModel(doc.get(), std::move(solid));
  const TWireframe w = WireframeOf(loaded);
  ASSERT_EQ(w.Lines.size(), 24u);
  for (TkvDXFLine* line : w.Lines) {
    EXPECT_EQ(line->GetLayer(), layer);
    EXPECT_EQ(line->GetColorCAD().Color, 3u);
    EXPECT_EQ(line->GetLineType(), doc->LTypeByName(u"BYBLOCK"));
    EXPECT_EQ(line->GetLineTypeScale(), 2.5);
    EXPECT_EQ(line->GetLineWeight(), 0.35);
  }
  // A new colour reaches the children.
  TkvColorCAD red;
  // The lines collected earlier are looked at again after the change, so they must be the same
  // objects, updated in place and not rebuilt.
  red.Color = 1;
  loaded->SetColorCAD(red);
  EXPECT_EQ(w.Lines[5]->GetColorCAD().Color, 1u);
}

TEST(SatWireframe, FullCircleEdgeIsAWholeEllipse)
{
  struct TCase {
    TFPoint Normal, Vertex;
    double Start;
  };
  // Start and end vertex coincide, which makes the sweep a full 360 degrees from the vertex's
  // angle. Seen from the centre (5, 5), the vertex (7, 5) lies at 0 degrees and (5, 7) at 90. The
  // third case turns the normal round.
  const TCase cases[] = {{{0, 0, 1}, {7, 5, 0}, 0}, {{0, 0, 1}, {5, 7, 0}, 90}, {{0, 0, -1}, {7, 5, 0}, 0}};
  for (const TCase& c : cases) {
    auto doc = entitiestest::NewDrawing();
    const TSatText sat =
        OneFaceSat(PlaneZ, {{c.Vertex, c.Vertex, EllipseCurve({5, 5, 0}, c.Normal, {2, 0, 0}, 0.5), false, false}});
    TkvDXFRegion* region = LoadAcis<TkvDXFRegion>(doc.get(), sat.Lines());
    const TWireframe w = WireframeOf(region);
    ASSERT_EQ(w.Ellipses.size(), 1u);
    EXPECT_EQ(w.Separators, 1);
    const TkvDXFEllipse* e = w.Ellipses[0];
    EXPECT_NEAR(e->GetStartAngle(), c.Start, 1e-9);
    EXPECT_NEAR(e->GetEndAngle(), c.Start + 360, 1e-9);
    EXPECT_EQ(e->GetRatio(), 0.5);
    EXPECT_EQ(e->GetExtrusion(), c.Normal);
    EXPECT_FALSE(e->GetIsExtruded());
    // The centre and the axis in the object coordinates of the normal.
    TFPoint center{5, 5, 0}, axis{2, 0, 0};
    WCSToOCS(center, c.Normal);
    WCSToOCS(axis, c.Normal);
    EXPECT_TRUE(NearPoints(e->GetPoint(), center));
    EXPECT_TRUE(NearPoints(e->GetRadPt(), axis));
    EXPECT_NE(region->Brep()->Body()[0]->Lumps()[0]->Shell()[0]->Face()[0]->Loops()[0]->CoEdges()[0]->Edges()[0]
                  ->Curve(),
              nullptr);
  }
}

TEST(SatWireframe, ArcOfAReversedEdgeRunsFromItsEndVertex)
{
  struct TCase {
    bool EdgeReversed, CoEdgeReversed;
    double Start, End;
    bool Flag8;
  };
  // The vertices lie at 0 and 90 degrees on the unit circle. A reversed edge takes the rest of the
  // circle, from 90 to 360. A reversed coedge leaves the angles alone. Flag 8 is set when exactly
  // one of the two senses is reversed, so two reversals cancel out.
  const TCase cases[] = {{false, false, 0, 90, false},
                         {true, false, 90, 360, true},
                         {false, true, 0, 90, true},
                         {true, true, 90, 360, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.EdgeReversed) + std::to_string(c.CoEdgeReversed));
    auto doc = entitiestest::NewDrawing();
    const TSatText sat = OneFaceSat(PlaneZ, {{{1, 0, 0}, {0, 1, 0}, EllipseCurve({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1),
                                              c.EdgeReversed, c.CoEdgeReversed}});
    const TWireframe w = WireframeOf(LoadAcis<TkvDXFRegion>(doc.get(), sat.Lines()));
    ASSERT_EQ(w.Ellipses.size(), 1u);
    EXPECT_NEAR(w.Ellipses[0]->GetStartAngle(), c.Start, 1e-9);
    EXPECT_NEAR(w.Ellipses[0]->GetEndAngle(), c.End, 1e-9);
    EXPECT_EQ((w.Ellipses[0]->GetFlags() & 8) != 0, c.Flag8);
  }
}

TEST(SatWireframe, IntcurveWithoutBuilderIsASpline)
{
  for (const std::string form : {"nubs", "nurbs"}) {
    SCOPED_TRACE(form);
    auto doc = entitiestest::NewDrawing();
    // The coedge is reversed, yet control point 4 is still (4, 16, 0) below: the points keep their
    // order and the direction is carried by the flag alone.
    const TSatText sat = OneFaceSat(PlaneZ, {{{0, 0, 0}, {5, 25, 0}, IntCurve(form), false, true}});
    TkvDXF3dSolid* solid = LoadAcis<TkvDXF3dSolid>(doc.get(), sat.Lines());
    const TWireframe w = WireframeOf(solid);
    ASSERT_EQ(w.Splines.size(), 1u);
    const TkvDXFSpline* spline = w.Splines[0];
    EXPECT_EQ(spline->GetDegree(), 3);
    ASSERT_EQ(spline->ControlCount(), 6);
    EXPECT_EQ(spline->GetControlPoint(4), (TFPoint{4, 16, 0}));
    // Knots 0 x 4 and 1 x 4, padded at both ends: four more knots than control points.
    ASSERT_EQ(spline->KnotCount(), 10);
    EXPECT_EQ(spline->GetKnot(0), 0);
    EXPECT_EQ(spline->GetKnot(9), 1);
    EXPECT_EQ(spline->WeightCount(), form == "nurbs" ? 6 : 0);
    EXPECT_EQ(spline->GetFlags() & 8, 8);  // the coedge is reversed
    // An edge on an intcurve drops its face's surface.
    EXPECT_EQ(solid->Brep()->Body()[0]->Lumps()[0]->Shell()[0]->Face()[0]->Sufface(), nullptr);
  }
}

TEST(SatWireframe, IntcurveWithBuilderIsAnExactCurve)
{
  // The scope has to open before the loads, since the choice between a spline entity and an exact
  // curve in the model is made while loading.
  TFakeMeshBuilderScope builder;
  for (const std::string form : {"nubs", "nurbs"}) {
    SCOPED_TRACE(form);
    auto doc = entitiestest::NewDrawing();
    const TSatText sat = OneFaceSat(PlaneZ, {{{0, 0, 0}, {5, 25, 0}, IntCurve(form), false, false},
                                             {{5, 25, 0}, {0, 0, 0}, IntCurve(form, "bldcur"), false, false}});
    TkvDXF3dSolid* solid = LoadAcis<TkvDXF3dSolid>(doc.get(), sat.Lines());
    const TWireframe w = WireframeOf(solid);
    // With a builder present no wireframe is made, not even separators; the curve has to be looked
    // for in the model.
    EXPECT_EQ(w.Splines.size() + w.Lines.size() + w.Separators, 0u);
    TkvBrepLoop* loop = solid->Brep()->Body()[0]->Lumps()[0]->Shell()[0]->Face()[0]->Loops()[0];
    ASSERT_EQ(loop->CoEdges().Count(), 2);
    auto* exact = dynamic_cast<TkvBrepExactCurve*>(loop->CoEdges()[0]->Edges()[0]->Curve());
    ASSERT_NE(exact, nullptr);
    const TkvBrepBs3Curve& bs = exact->Bs3Curve();
    EXPECT_EQ(bs.Degree, 3);
    EXPECT_EQ(bs.IdentClosere, 0);
    // The exact curve keeps distinct knots and their multiplicities apart, 2 and not the 10
    // expanded knots of the spline entity.
    EXPECT_EQ(bs.Knots.Count(), 2);
    EXPECT_EQ(bs.Multiplicities[1], 4);
    ASSERT_EQ(bs.ControlPoints.Count(), 6);
    EXPECT_EQ(bs.ControlPoints[5], (TFPoint{5, 25, 0}));
    EXPECT_EQ(bs.Weights.Count(), form == "nurbs" ? 6 : 0);
    // A kind of intcurve the reader does not know leaves the edge without curve.
    EXPECT_EQ(loop->CoEdges()[1]->Edges()[0]->Curve(), nullptr);
  }
}

TEST(SatWireframe, SplineSurfaces)
{
  auto doc = entitiestest::NewDrawing();
  // Degree 1 both ways, open in U and closed in V, no singularity in U and both in V. Two knots of
  // multiplicity 1 each way give 2 x 2 control points: (0,0,0), (1,0,0), (0,1,0) and (1,1,0).
  const std::string exact = "spline-surface $-1 -1 $-1 forward { exactsur full nubs 1 1 open closed none both 2 2 "
                            "0 1 1 1 0 1 1 1 0 0 0 1 0 0 0 1 0 1 1 0 0 } I I I I";
  // A kind of surface that the reader does not turn into a model surface: the face stays without
  // one, but its edge still gives a line.
  const std::string sweep = "spline-surface $-1 -1 $-1 forward { sweepsur full 1 } I I I I";
  TkvDXF3dSolid* withExact = LoadAcis<TkvDXF3dSolid>(
      doc.get(), OneFaceSat(exact, {{{0, 0, 0}, {1, 0, 0}, "straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I"}}).Lines());
  auto* surface = dynamic_cast<TkvBrepExactSplineSurface*>(
      withExact->Brep()->Body()[0]->Lumps()[0]->Shell()[0]->Face()[0]->Sufface());
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->Bs3SurfaceU().Degree, 1);
  EXPECT_EQ(surface->Bs3SurfaceU().IdentClosere, 0);
  EXPECT_EQ(surface->Bs3SurfaceV().IdentClosere, 1);
  EXPECT_EQ(surface->Bs3SurfaceV().IdentSingularities, 3);
  EXPECT_EQ(surface->Bs3SurfaceU().ControlPoints.Count(), 2);
  ASSERT_EQ(surface->ControlPointsUV().Count(), 4);
  EXPECT_EQ(surface->ControlPointsUV()[3], (TFPoint{1, 1, 0}));
  EXPECT_EQ(surface->WeightsUV().Count(), 0);

  TkvDXF3dSolid* withSweep = LoadAcis<TkvDXF3dSolid>(
      doc.get(), OneFaceSat(sweep, {{{0, 0, 0}, {1, 0, 0}, "straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I"}}).Lines());
  EXPECT_EQ(withSweep->Brep()->Body()[0]->Lumps()[0]->Shell()[0]->Face()[0]->Sufface(), nullptr);
  EXPECT_EQ(WireframeOf(withSweep).Lines.size(), 1u);
}

TEST(SatWireframe, ChainsThatDoNotComeRoundEnd)
{
  auto doc = entitiestest::NewDrawing();
  // Faces 0 -> 1 -> 2 -> 1: the chain ends when it comes back to face 1.
  TCubeSat faces = MakeCubeSat();
  std::string face2 = faces.Sat.Get(faces.Faces[2]);
  // The pointer to face 3 is replaced by one to face 1. Three faces are left, each read once,
  // which gives 3 x 4 = 12 lines.
  face2.replace(face2.find(P(faces.Faces[3])), P(faces.Faces[3]).size(), P(faces.Faces[1]));
  faces.Sat.Set(faces.Faces[2], face2);
  TkvDXF3dSolid* solid = LoadAcis<TkvDXF3dSolid>(doc.get(), faces.Sat.Lines());
  EXPECT_EQ(solid->Brep()->Body()[0]->Lumps()[0]->Shell()[0]->Face().Count(), 3);
  EXPECT_EQ(WireframeOf(solid).Lines.size(), 12u);

  // A coedge ring 0 -> 1 -> 2 -> 1 that never comes back to its first coedge.
  TSatText ring = OneFaceSat(PlaneZ, {{{0, 0, 0}, {1, 0, 0}, "straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I"},
                                      {{1, 0, 0}, {1, 1, 0}, "straight-curve $-1 -1 $-1 1 0 0 0 1 0 I I"},
                                      {{1, 1, 0}, {0, 0, 0}, "straight-curve $-1 -1 $-1 1 1 0 -1 -1 0 I I"}});
  // OneFaceSat puts six records before the first coedge, so the three coedges are 6, 13 and 20.
  const int first = 6;
  std::string third = ring.Get(first + 14);
  // find stops at the first "$6", the forward pointer of coedge 20, and makes it "$13"; the second
  // ring pointer keeps its value. A walk that waited for coedge 6 to return would never end, so
  // each coedge is expected once.
  third.replace(third.find(P(first)), P(first).size(), P(first + 7));
  ring.Set(first + 14, third);
  TkvDXFRegion* region = LoadAcis<TkvDXFRegion>(doc.get(), ring.Lines());
  EXPECT_EQ(WireframeOf(region).Lines.size(), 3u);

  // A vertex whose point chain turns in a circle stops the walk.
  TSatText vertices = OneFaceSat(PlaneZ, {{{0, 0, 0}, {1, 0, 0}, "straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I"}});
  // The two vertices name each other where a point is expected, so no position can be found. The
  // edge gives no line, but the body read before it stays in the model.
  vertices.Set(first + 2, "vertex $-1 -1 $-1 $-1 " + P(first + 3));
  vertices.Set(first + 3, "vertex $-1 -1 $-1 $-1 " + P(first + 2));
  TkvDXFRegion* broken = LoadAcis<TkvDXFRegion>(doc.get(), vertices.Lines());
  EXPECT_EQ(WireframeOf(broken).Lines.size(), 0u);
  EXPECT_EQ(broken->Brep()->Body().size(), 1u);
}

TEST(SatWireframe, RegionsGetWireframesWhateverBuilderThereIs)
{
  TFakeMeshBuilderScope builder;
  auto doc = entitiestest::NewDrawing();
  const std::vector<UnicodeString> lines = MakeCubeSat().Sat.Lines();
  TkvDXFRegion* region = LoadAcis<TkvDXFRegion>(doc.get(), lines);
  // A region gets its lines even though a builder is present, while the solid loaded from the same
  // data below has a model and no child entities.
  EXPECT_EQ(WireframeOf(region).Lines.size(), 24u);
  EXPECT_TRUE(EnsureMeshBuilder());  // the region's load gave the thread its builder back
  TkvDXF3dSolid* solid = LoadAcis<TkvDXF3dSolid>(doc.get(), lines);
  EXPECT_EQ(solid->GetCount(), 0);
  ASSERT_EQ(solid->Brep()->Body().size(), 1u);

  // A thread that had the builder off keeps it off after loading a region.
  DisableMeshBuilderForThread();
  LoadAcis<TkvDXFRegion>(doc.get(), lines);
  EXPECT_TRUE(IsMeshBuilderDisabledForThread());
  // The setting belongs to the thread, so it is undone here for the tests that run after this one.
  EnableMeshBuilderForThread();
}

}  // namespace sat_wireframe_test
