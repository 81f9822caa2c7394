// Boundary edges: the point rules of arcs, ellipses, polylines and splines, reversal and copies, the path
// container, the XML form of every edge class, and edges from hostile files.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "HatchTestSupport.h"
#include "foundation/kvFunctionTessellator.h"

namespace boundary_edges_test {

using namespace hatchtest;

TF2DPoint OnCircle(double AAngleDegrees, double R = 1)
{
  const double a = AAngleDegrees * std::numbers::pi / 180;
  return {R * std::cos(a), R * std::sin(a)};
}

TEST(BoundaryEdges, ArcPointTable)
{
  const int parts = GetCirclePartsSetting();
  struct TCase {
    bool CCW;
    double Start, End;
    double First, Last;  // angles of the first and last built point
  } cases[] = {
      {true, 0, 0, 0, 360},       // equal parameters: a full turn
      {true, 0, 360, 0, 360},
      {true, 350, 10, 350, 370},  // sweeps 20 degrees through 0
      {false, 30, 90, -30, -90},  // clockwise: from -Start down to -End
      {false, 0, 0, 360, 0},
  };
  for (const TCase& c : cases) {
    TObjectPtr<Tkv2DArc> arc(Arc(0, 0, 1, c.Start, c.End, c.CCW));
    arc->CalcPoints();
    ASSERT_EQ(arc->GetCount(), parts + 1);
    ASSERT_EQ(arc->Points()->Count(), parts + 1) << c.Start << " " << c.End;
    EXPECT_TRUE(Near(arc->GetStartPoint(), OnCircle(c.First))) << c.Start << " " << c.End;
    EXPECT_TRUE(Near(arc->GetEndPoint(), OnCircle(c.Last))) << c.Start << " " << c.End;
    // Evenly spaced: the middle point halves the sweep.
    EXPECT_TRUE(Near(arc->GetPoints(parts / 2), OnCircle((c.First + c.Last) / 2))) << c.Start << " " << c.End;
  }
  // An arc whose points were never built reports the neutral points but its fixed count.
  TObjectPtr<Tkv2DArc> unbuilt(Arc(5, 5, 1, 0, 90, true));
  EXPECT_EQ(unbuilt->GetCount(), parts + 1);
  EXPECT_TRUE(Near(unbuilt->GetStartPoint(), {0, 0}));
  EXPECT_TRUE(Near(unbuilt->GetPoints(3), {0, 0}));
}

TEST(BoundaryEdges, EllipseAnglesBecomeParameters)
{
  TObjectPtr<Tkv2DEllipse> ellipse(new Tkv2DEllipse());
  EXPECT_TRUE(ellipse->GetIsAngleInParam());
  ellipse->SetMajorPoint({2, 0});
  ellipse->SetRadius(0.5);
  EXPECT_NEAR(ellipse->AngleToParam(45), std::atan(2.0) * 180 / std::numbers::pi, 1e-12);
  EXPECT_LT(ellipse->AngleToParam(300), 0);
  EXPECT_EQ(ellipse->AngleToParam(90), 90);  // cosine 0: unchanged

  // The arc from the angle 45 to the angle 300 starts and ends on those rays (the negative end parameter is lifted
  // by a turn).
  ellipse->SetCounterClockWise(true);
  ellipse->SetStartParam(45);
  ellipse->SetEndParam(300);
  ellipse->CalcPoints();
  const TF2DPoint first = ellipse->GetStartPoint(), last = ellipse->GetEndPoint();
  EXPECT_NEAR(std::atan2(first.Y, first.X) * 180 / std::numbers::pi, 45, 1e-9);
  EXPECT_NEAR(std::atan2(last.Y, last.X) * 180 / std::numbers::pi, -60, 1e-9);

  // A turned major axis turns the points; without the angle rule the values are parameters.
  TObjectPtr<Tkv2DEllipse> turned(new Tkv2DEllipse());
  turned->SetMajorPoint({0, 3});
  turned->SetRadius(0.5);
  turned->SetIsAngleInParam(false);
  turned->SetCounterClockWise(true);
  turned->SetStartParam(90);
  turned->SetEndParam(180);
  turned->CalcPoints();
  EXPECT_TRUE(Near(turned->GetStartPoint(), {-1.5, 0}));
  EXPECT_TRUE(Near(turned->GetEndPoint(), {0, -3}));
}

TEST(BoundaryEdges, PolylinePointRules)
{
  const int parts = GetCirclePartsSetting();
  // All bulges zero: exactly the vertices, the first not repeated.
  TObjectPtr<Tkv2DPolyline> plain(Polygon({{0, 0}, {1, 0}, {1, 1}}));
  plain->AddBulge(0);
  plain->CalcPoints();
  EXPECT_TRUE(SamePoints(PointsOf(*plain->Points()), {{0, 0}, {1, 0}, {1, 1}}));

  // A bulge on the last vertex closes back to vertex 0, closed or not.
  TObjectPtr<Tkv2DPolyline> closing(new Tkv2DPolyline());
  closing->AddVertex({0, 0});
  closing->AddVertex({2, 0});
  closing->AddBulge(1);
  EXPECT_EQ(closing->GetBulgesCount(), 2);
  closing->CalcPoints();
  ASSERT_EQ(closing->GetCount(), 1 + parts + 1);
  EXPECT_TRUE(Near(closing->Points()->Last(), {0, 0}));
  EXPECT_TRUE(Near(closing->GetPoints(1 + parts / 2), {1, 1}));  // bulge 1: a half circle counter-clockwise
  EXPECT_TRUE(Near(closing->GetEndPoint(), {2, 0}));                // the last vertex, not the last built point

  // The vertex after a bulged segment comes twice in a row when its own bulge is zero.
  TObjectPtr<Tkv2DPolyline> bulged(new Tkv2DPolyline());
  bulged->AddVertex({0, 0});
  bulged->AddBulge(1);
  bulged->AddVertex({2, 0});
  bulged->AddVertex({2, 2});
  bulged->CalcPoints();
  ASSERT_EQ(bulged->GetCount(), parts + 1 + 2);
  EXPECT_TRUE(Near(bulged->GetPoints(parts), {2, 0}));
  EXPECT_TRUE(Near(bulged->GetPoints(parts + 1), {2, 0}));

  // A bulge given after the third vertex belongs to it: two zeros are padded before it.
  TObjectPtr<Tkv2DPolyline> padded(Polygon({{0, 0}, {1, 0}, {1, 1}}));
  padded->AddBulge(0.5);
  ASSERT_EQ(padded->GetBulgesCount(), 3);
  EXPECT_EQ(padded->GetBulge(0), 0);
  EXPECT_EQ(padded->GetBulge(1), 0);
  EXPECT_EQ(padded->GetBulge(2), 0.5);
  EXPECT_EQ(padded->GetBulge(7), 0);
  EXPECT_TRUE(Near(padded->GetVertex(9), {0, 0}));
}

TEST(BoundaryEdges, SplineRoutingByDegreeAndRational)
{
  const auto make = [](int ADegree, std::initializer_list<double> AKnots) {
    TObjectPtr<Tkv2DSpline> spline(new Tkv2DSpline());
    spline->SetDegree(ADegree);
    for (const TF2DPoint& p : {TF2DPoint{0, 0}, {1, 2}, {3, 2}, {4, 0}, {6, 1}}) spline->AddControl(p);
    for (double k : AKnots) spline->AddKnot(k);
    for (double w : {1.0, 4.0, 0.5, 2.0, 1.0}) spline->AddWeight(w);
    return spline;
  };
  // What the tessellator gives for the edge's data, by each of the two routes.
  const auto expected = [](const Tkv2DSpline& ASpline, bool AByKnots, bool AWeights) {
    TF2DPointList out;
    TkvGeneratorShapeEdge tessellator;
    tessellator.SetNumberSplinePart(static_cast<uint32_t>(GetSplinePartsSetting()));
    tessellator.SetBaseList(&out);
    TkvDoubleList knots(ASpline.Knots());
    if (AByKnots)
      tessellator.CreateSplineByKnots(ASpline.Controls(), knots, 1.0 / tessellator.NumberSplinePart());
    else
      tessellator.CreateBSpline(ASpline.Controls(), knots, AWeights ? ASpline.Weights() : nullptr,
                                ASpline.GetDegree());
    return PointsOf(out);
  };

  // Two knots short of what the cubic route needs: it pads a copy, the stored knots stay as read.
  auto cubic = make(3, {0, 0, 0, 0, 0.5, 1, 1});
  cubic->CalcPoints();
  EXPECT_TRUE(SamePoints(PointsOf(*cubic->Points()), expected(*cubic, true, false)));
  EXPECT_GT(cubic->GetCount(), 5);
  EXPECT_EQ(cubic->GetKnotsCount(), 7);

  auto quadratic = make(2, {0, 0, 0, 0.3, 0.6, 1, 1, 1});
  quadratic->CalcPoints();
  const std::vector<TF2DPoint> plain = PointsOf(*quadratic->Points());
  EXPECT_TRUE(SamePoints(plain, expected(*quadratic, false, false)));
  quadratic->SetRational(true);
  quadratic->CalcPoints();
  const std::vector<TF2DPoint> rational = PointsOf(*quadratic->Points());
  EXPECT_TRUE(SamePoints(rational, expected(*quadratic, false, true)));
  EXPECT_FALSE(SamePoints(rational, plain));  // the weights count only now

  EXPECT_EQ(quadratic->GetEdgeType(), EdgeTypeSpline);
  EXPECT_TRUE(Near(quadratic->GetStartPoint(), {0, 0}));
  EXPECT_TRUE(Near(quadratic->GetEndPoint(), {6, 1}));
}

TEST(BoundaryEdges, ReverseCopyAndCompare)
{
  // A reversed arc traces the same points the other way; its parameters become 360 minus the exchanged ones.
  TObjectPtr<Tkv2DArc> arc(Arc(1, 2, 3, 10, 80, true));
  arc->CalcPoints();
  std::vector<TF2DPoint> forward = PointsOf(*arc->Points());
  arc->Reverse(true);
  EXPECT_FALSE(arc->GetCounterClockWise());
  EXPECT_EQ(arc->GetStartParam(), 280);
  EXPECT_EQ(arc->GetEndParam(), 350);
  std::vector<TF2DPoint> backward = PointsOf(*arc->Points());
  std::reverse(backward.begin(), backward.end());
  EXPECT_TRUE(SamePoints(backward, forward, 1e-9));

  // An ellipse is left as it is.
  TObjectPtr<Tkv2DEllipse> ellipse(new Tkv2DEllipse());
  ellipse->SetMajorPoint({2, 1});
  ellipse->SetRadius(0.4);
  ellipse->SetStartParam(20);
  ellipse->SetEndParam(200);
  TObjectPtr<Tkv2DCurve> before = CopyEdge(ellipse.get());
  ellipse->Reverse(true);
  EXPECT_TRUE(ellipse->IsEdgeEqual(before.get()));

  // A line exchanges its points; copies compare equal, other classes never.
  TObjectPtr<Tkv2DLine> line(Line(0, 0, 1, 2));
  TObjectPtr<Tkv2DCurve> lineCopy = CopyEdge(line.get());
  EXPECT_TRUE(line->IsEdgeEqual(lineCopy.get()));
  line->Reverse(false);
  EXPECT_TRUE(Near(line->GetStartPoint(), {1, 2}));
  EXPECT_FALSE(line->IsEdgeEqual(lineCopy.get()));
  EXPECT_FALSE(line->IsEdgeEqual(arc.get()));
  EXPECT_FALSE(arc->IsEdgeEqual(ellipse.get()));  // an ellipse is no arc by edge type

  // Assign takes only from its own class or a descendant.
  TObjectPtr<Tkv2DArc> fromEllipse(new Tkv2DArc());
  fromEllipse->Assign(ellipse.get());
  EXPECT_EQ(fromEllipse->GetRadius(), 0.4);
  TObjectPtr<Tkv2DEllipse> fromArc(new Tkv2DEllipse());
  fromArc->Assign(line.get());
  EXPECT_EQ(fromArc->GetRadius(), 0);

  // Polyline and spline copies carry their own lists; bulges and weights only when the source has them.
  TObjectPtr<Tkv2DPolyline> polyline(Polygon({{0, 0}, {1, 0}}));
  TObjectPtr<Tkv2DCurve> polylineCopy = CopyEdge(polyline.get());
  EXPECT_TRUE(polyline->IsEdgeEqual(polylineCopy.get()));
  polyline->AddBulge(0.25);
  EXPECT_FALSE(polyline->IsEdgeEqual(polylineCopy.get()));
  EXPECT_FALSE(static_cast<Tkv2DPolyline*>(polylineCopy.get())->HasBulge());
}

TEST(BoundaryEdges, PathContainer)
{
  TObjectPtr<Tkv2DBoundaryList> path(new Tkv2DBoundaryList());
  EXPECT_EQ(path->GetBoundaryType(), 1);
  AddSquare(path.get(), 0, 0, 1);
  EXPECT_THROW(path->GetItem(4), EListError);
  EXPECT_THROW(path->GetItem(-1), EListError);
  EXPECT_THROW(path->Delete(9), EListError);
  EXPECT_THROW(path->Insert(6, nullptr), EListError);

  // A plain list of edges gives a path of type 0 with copies.
  Tkv2DLine* a = Line(0, 0, 1, 0);
  Tkv2DArc* b = Arc(0, 0, 1, 0, 90, true);
  TkvList plain;
  plain.Add(a);
  plain.Add(b);
  TObjectPtr<Tkv2DBoundaryList> fromPlain(new Tkv2DBoundaryList());
  fromPlain->AssignBoundary(&plain);
  EXPECT_EQ(fromPlain->GetBoundaryType(), 0);
  ASSERT_EQ(fromPlain->Count(), 2);
  EXPECT_NE(fromPlain->GetItem(0), a);
  EXPECT_TRUE(fromPlain->GetItem(0)->IsEdgeEqual(a));
  EXPECT_TRUE(IsExactClass(fromPlain->GetItem(1), Tkv2DArc::StaticClass()));
  FreeObject(a);
  FreeObject(b);

  // Another path gives its type; anything else an empty path.
  path->SetBoundaryType(7);
  TObjectPtr<Tkv2DBoundaryList> copy(new Tkv2DBoundaryList());
  copy->AssignBoundary(path.get());
  EXPECT_EQ(copy->GetBoundaryType(), 7);
  EXPECT_TRUE(copy->IsBoundaryEqual(path.get()));
  // The same edges in another order are the same boundary; another type is not.
  Tkv2DCurve* first = copy->GetItem(0);
  copy->Delete(0);
  copy->Add(first);
  EXPECT_TRUE(copy->IsBoundaryEqual(path.get()));
  copy->SetBoundaryType(3);
  EXPECT_FALSE(copy->IsBoundaryEqual(path.get()));
  TkvIntegerList foreign;
  copy->AssignBoundary(&foreign);
  EXPECT_EQ(copy->Count(), 0);

  // CopyFrom shares the edges: the source gives them up by shortening itself.
  TObjectPtr<Tkv2DBoundaryList> shared(new Tkv2DBoundaryList());
  shared->CopyFrom(*path, 2, 10);
  ASSERT_EQ(shared->Count(), 2);
  EXPECT_EQ(shared->GetItem(0), path->GetItem(2));
  path->SetCount(2);
}

TEST(BoundaryEdges, XMLFormOfEveryEdgeClass)
{
  RegisterHatchClasses();
  TObjectPtr<Tkv2DBoundaryList> path(new Tkv2DBoundaryList());
  path->SetBoundaryType(0x12);
  path->Add(Line(0.5, 1, 2, -3));
  path->Add(Arc(1, 1, 2.5, 30, 300, true));
  auto* ellipse = new Tkv2DEllipse();
  ellipse->SetCenterPoint({4, 5});
  ellipse->SetMajorPoint({3, 1});
  ellipse->SetRadius(0.25);
  ellipse->SetStartParam(10);
  ellipse->SetEndParam(250);
  ellipse->SetIsAngleInParam(false);
  path->Add(ellipse);
  auto* polyline = new Tkv2DPolyline();
  polyline->AddVertex({0, 0});
  polyline->AddVertex({4, 0});
  polyline->AddBulge(0.5);
  polyline->AddVertex({4, 4});
  polyline->SetClosed(true);
  path->Add(polyline);
  auto* spline = new Tkv2DSpline();
  spline->SetDegree(2);
  spline->SetRational(true);
  spline->SetPeriodic(true);
  for (const TF2DPoint& p : {TF2DPoint{0, 0}, {1, 3}, {2, -1}}) spline->AddControl(p);
  for (double k : {0.0, 0.0, 0.0, 1.0, 1.0, 1.0}) spline->AddKnot(k);
  for (double w : {1.0, 0.5, 1.0}) spline->AddWeight(w);
  path->Add(spline);

  TkvParser out;
  TkvNode* root = out.CreateRootNode(u"Root", false);
  path->ToXML(root, TkvXMLModes{});
  const UnicodeString text = out.SaveToString();
  EXPECT_NE(text.find(u"csthEllipse"), UnicodeString::npos);
  EXPECT_NE(text.find(u"csthSpline"), UnicodeString::npos);

  TkvParser in;
  in.LoadFromString(text);
  TkvNodeSample* element = in.ROOT().GetNode(0)->GetChildNode(0);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetName(), u"Boundary");
  TObjectPtr<Tkv2DBoundaryList> read(new Tkv2DBoundaryList());
  EXPECT_EQ(read->FromXML(element, nullptr), 0);
  EXPECT_EQ(read->GetBoundaryType(), 0x12);
  ASSERT_EQ(read->Count(), path->Count());
  for (int i = 0; i < path->Count(); ++i) {
    EXPECT_TRUE(IsExactClass(read->GetItem(i), path->GetItem(i)->ClassType())) << i;
    EXPECT_TRUE(read->GetItem(i)->IsEdgeEqual(path->GetItem(i))) << i;
  }
  const auto* readSpline = static_cast<const Tkv2DSpline*>(read->GetItem(4));
  EXPECT_TRUE(readSpline->GetPeriodic());
  EXPECT_TRUE(readSpline->GetRational());
  ASSERT_EQ(readSpline->GetWeightsCount(), 3);
  EXPECT_EQ(readSpline->Weights()->List()[1], 0.5);
  EXPECT_FALSE(static_cast<const Tkv2DEllipse*>(read->GetItem(2))->GetIsAngleInParam());
  EXPECT_TRUE(static_cast<const Tkv2DArc*>(read->GetItem(1))->GetCounterClockWise());
  // Written again: the same text.
  TkvParser again;
  read->ToXML(again.CreateRootNode(u"Root", false), TkvXMLModes{});
  EXPECT_EQ(again.SaveToString(), text);
}

TEST(BoundaryEdges, XMLPathMakesEdgeClassesOnly)
{
  RegisterHatchClasses();
  // A registered class that is no edge (a LINE entity) and an unknown element are skipped and reported.
  const UnicodeString text =
      u"<Boundary Flags=\"2\"><cstLine Point=\"0;0;0\"/><csthLine StartPoint=\"1;1;0\" EndPoint=\"2;2;0\"/>"
      u"<Nothing/></Boundary>";
  TkvParser in;
  in.LoadFromString(text);
  struct TErrors : IkvResultNode {
    TObjectPtr<TkvNode> Root{new TkvNode()};
    TkvNode* GetResultNode() override { return Root.get(); }
    TkvNode* GetUpdateNode() override { return Root.get(); }
    TkvNode* GetErrorNode() override { return Root.get(); }
  } errors;
  TObjectPtr<Tkv2DBoundaryList> read(new Tkv2DBoundaryList());
  read->FromXML(in.ROOT().GetNode(0), &errors);
  EXPECT_EQ(read->GetBoundaryType(), 2);
  ASSERT_EQ(read->Count(), 1);
  EXPECT_TRUE(IsExactClass(read->GetItem(0), Tkv2DLine::StaticClass()));
  EXPECT_EQ(errors.Root->GetChildNodesCount(), 2);
}

TEST(BoundaryEdges, HostileEdgesBuildBoundedPoints)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<TObjectPtr<Tkv2DCurve>> edges;
  // Degree 255 with knots and controls that disagree.
  auto* wild = new Tkv2DSpline();
  wild->SetDegree(255);
  for (int i = 0; i < 3; ++i) wild->AddControl({double(i), 1});
  wild->AddKnot(5);
  edges.emplace_back(wild);
  // A general B-spline with far too many knots, and one with decreasing knots.
  auto* many = new Tkv2DSpline();
  many->SetDegree(5);
  for (int i = 0; i < 10; ++i) many->AddControl({double(i), 0});
  for (int i = 0; i < 100000; ++i) many->AddKnot(i);
  edges.emplace_back(many);
  auto* falling = new Tkv2DSpline();
  falling->SetDegree(2);
  for (int i = 0; i < 4; ++i) falling->AddControl({double(i), double(i)});
  for (double k : {3.0, 2.0, 1.0, 0.0, -1.0, -2.0, -3.0}) falling->AddKnot(k);
  edges.emplace_back(falling);
  // Values that are not numbers.
  auto* nanSpline = new Tkv2DSpline();
  nanSpline->SetDegree(3);
  for (int i = 0; i < 6; ++i) nanSpline->AddControl({nan, inf});
  for (int i = 0; i < 10; ++i) nanSpline->AddKnot(i < 5 ? nan : i);
  edges.emplace_back(nanSpline);
  edges.emplace_back(Arc(nan, 0, inf, nan, 1e300, true));
  auto* ellipse = new Tkv2DEllipse();
  ellipse->SetMajorPoint({0, 0});
  ellipse->SetRadius(nan);
  ellipse->SetEndParam(-1e308);
  edges.emplace_back(ellipse);
  auto* polyline = new Tkv2DPolyline();
  polyline->AddVertex({0, 0});
  polyline->AddBulge(nan);
  polyline->AddVertex({inf, 1});
  polyline->AddBulge(1e300);
  edges.emplace_back(polyline);

  for (const auto& edge : edges) {
    edge->CalcPoints();
    EXPECT_LE(edge->GetCount(), TkvGeneratorShapeEdge::MaxSplinePoints + 2) << edge->ClassType()->Name;
    (void)edge->GetStartPoint();
    (void)edge->GetEndPoint();
    edge->ClearPoints();
  }
  EXPECT_EQ(wild->GetKnotsCount(), 1);
}

}  // namespace boundary_edges_test
