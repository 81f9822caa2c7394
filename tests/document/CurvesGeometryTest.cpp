// The routines over curve entities: arcs from bulges, ellipses from points, the axis parameters of an iteration, the
// drawing parameters of arcs and ellipses, appending vertices, copying computed points, and the part-count classes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CurvesTestSupport.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionPlane.h"

using namespace ctest;

TEST(CurvesGeometry, ArcFromBulgeAndEllipseFromPoints)
{
  auto arc = Make<TkvDXFArc>();
  SetArcByBulge(*arc, {0, 0, 0}, {2, 0, 0}, 1);
  EXPECT_TRUE(PointNear(arc->GetPoint(), {1, 0, 0}));
  EXPECT_DOUBLE_EQ(arc->GetRadius(), 1);
  // Counter-clockwise from (0, 0) to (2, 0): through the bottom of the circle.
  EXPECT_DOUBLE_EQ(arc->GetStartAngle(), 180);
  EXPECT_NEAR(arc->GetEndAngle(), 0, 1e-12);
  EXPECT_TRUE(PointNear(arc->PointAtAngle(ArcMidAngle(arc->GetStartAngle(), arc->GetEndAngle())), {1, -1, 0}, 1e-12));

  const TFPoint start{0, 3, 0};
  auto ellipse = EllipseByPoints({0, 0, 0}, {1, 0, 0}, {0, 3, 0}, &start, nullptr);
  ASSERT_NE(ellipse, nullptr);
  EXPECT_EQ(ellipse->GetRadPt(), (TFPoint{0, 3, 0}));
  EXPECT_DOUBLE_EQ(ellipse->GetRatio(), 1.0 / 3);
  EXPECT_EQ(ellipse->GetStartAngle(), 0);  // the end of the major axis
  EXPECT_EQ(ellipse->GetEndAngle(), 360);
  EXPECT_EQ(EllipseByPoints({0, 0, 0}, {0, 0, 0}, {0, 3, 0}, nullptr, nullptr), nullptr);
}

TEST(CurvesGeometry, AxisParametersOfAnIteration)
{
  TkvCADIterate params;
  params.Matrix = MultiplyMatrix(ScaleMatrix(-2, 3, 1), RotationMatrixZ(90));
  CalcArcAxesParams(params);
  EXPECT_FLOAT_EQ(params.XScale, -2);  // mirrored
  EXPECT_FLOAT_EQ(params.YScale, 3);
  EXPECT_FLOAT_EQ(params.Angle, -90);
  // Worked out once: a later call leaves them.
  params.Matrix = IdentityMatrix;
  CalcArcAxesParams(params);
  EXPECT_FLOAT_EQ(params.XScale, -2);
  TkvCADIterate flat;
  flat.Matrix = ScaleMatrix(1e-11, 1, 1);
  CalcArcAxesParams(flat);
  EXPECT_EQ(flat.XScale, 0);
}

TEST(CurvesGeometry, DrawingParametersOfArcsAndEllipses)
{
  TCurveDocument f;
  auto arc = Make<TkvDXFArc>();
  arc->SetPoint({1, 1, 0});
  arc->SetRadius(2);
  arc->SetEndAngle(90);
  f.Doc->Loads(arc.get());

  TkvCADIterate params;
  params.Matrix = TranslationMatrixXYZ(10, 0, 0);
  TkvArcDrawParams record;
  ASSERT_TRUE(GetArcDrawParams(*arc, params, record));
  EXPECT_EQ(record.Box, (TFRect{9, 3, 0, 13, -1, 0}));
  EXPECT_TRUE(PointNear(record.Center, {11, 1, 0}));
  EXPECT_EQ(record.RadiusX, 2);
  EXPECT_EQ(record.RadiusY, 2);
  EXPECT_TRUE(PointNear(record.StartPoint, {13, 1, 0}, 1e-12));
  EXPECT_TRUE(PointNear(record.EndPoint, {11, 3, 0}, 1e-12));
  EXPECT_NEAR(record.StartAngle, 0, 1e-12);
  EXPECT_NEAR(record.EndAngle, Pi / 2, 1e-12);

  // A mirrored matrix exchanges the ends; an angle below the centre lies in the upper half turn.
  TkvCADIterate mirrored;
  mirrored.Matrix = ScaleMatrix(-1, 1, 1);
  ASSERT_TRUE(GetArcDrawParams(*arc, mirrored, record));
  EXPECT_TRUE(PointNear(record.StartPoint, {-1, 3, 0}, 1e-12));
  EXPECT_TRUE(PointNear(record.EndPoint, {-3, 1, 0}, 1e-12));
  TkvCADIterate down;
  down.Matrix = ScaleMatrix(1, -1, 1);
  ASSERT_TRUE(GetArcDrawParams(*arc, down, record));
  EXPECT_TRUE(PointNear(record.StartPoint, {1, -3, 0}, 1e-12));
  EXPECT_NEAR(record.StartAngle, 3 * Pi / 2, 1e-12);
  EXPECT_NEAR(record.EndAngle, 0, 1e-12);

  // Not drawn as one arc: an extrusion, an ellipse turned off the axes, a matrix that flattens X.
  auto extruded = Make<TkvDXFArc>();
  extruded->SetRadius(1);
  extruded->SetExtrusion({0, 0, -1});
  f.Doc->Loads(extruded.get());
  EXPECT_FALSE(GetArcDrawParams(*extruded, params, record));
  EXPECT_FALSE(record.Valid);
  auto turned = Make<TkvDXFEllipse>();
  turned->SetRadPt({1, 1, 0});
  turned->SetRatio(0.5);
  f.Doc->Loads(turned.get());
  EXPECT_FALSE(GetArcDrawParams(*turned, params, record));
  TkvCADIterate flat;
  flat.Matrix = ScaleMatrix(0, 1, 1);
  EXPECT_FALSE(GetArcDrawParams(*arc, flat, record));

  // An ellipse along Y: the box of both axes.
  auto upright = Make<TkvDXFEllipse>();
  upright->SetRadPt({0, 3, 0});
  upright->SetRatio(0.5);
  f.Doc->Loads(upright.get());
  TkvCADIterate plain;
  plain.Matrix = IdentityMatrix;
  ASSERT_TRUE(GetArcDrawParams(*upright, plain, record));
  EXPECT_EQ(record.RadiusX, 1.5);
  EXPECT_EQ(record.RadiusY, 3);
}

TEST(CurvesGeometry, VerticesAndPointLists)
{
  TCurveDocument f;
  auto poly = Make<TkvDXFPolyline>();
  TkvDXFVertex* first = AddPolylineVertex(*poly, {0, 0, 0}, 1);
  AddPolylineVertex(*poly, {2, 0, 0}, 0);
  EXPECT_EQ(poly->VertexCount(), 2);
  EXPECT_EQ(poly->GetVertex(0), first);
  EXPECT_EQ(first->GetBulge(), 1);
  plat::TList loose;
  TObjectPtr<TkvDXFVertex> plain(AddVertexNoBulge(loose, {5, 5, 5}));
  EXPECT_EQ(loose.Count(), 1);
  EXPECT_EQ(plain->GetBulge(), 0);
  EXPECT_EQ(plain->GetPoint(), (TFPoint{5, 5, 5}));

  std::vector<std::vector<TFPoint>> lists;
  AddPolylinePointsToList(lists, *poly, true, false);  // no points before loading
  EXPECT_TRUE(lists.empty());
  f.Doc->Loads(poly.get());
  AddPolylinePointsToList(lists, *poly, false, false);
  AddPolylinePointsToList(lists, *poly, true, true);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].size(), 50u);
  EXPECT_EQ(lists[1].size(), 51u);
  EXPECT_EQ(lists[1].front(), (TFPoint{2, 0, 0}));
  EXPECT_EQ(lists[1].back(), (TFPoint{2, 0, 0}));
  EXPECT_EQ(lists[1][49], (TFPoint{0, 0, 0}));

  EXPECT_TRUE(IsCurveForPartsCount(poly.get(), true));
  EXPECT_FALSE(IsCurveForPartsCount(poly.get(), false));
  auto spline = Make<TkvDXFSpline>();
  EXPECT_TRUE(IsCurveForPartsCount(spline.get(), false));
  EXPECT_TRUE(IsCurveForPartsCount(spline.get(), true));
  auto line = Make<TkvDXFLine>();
  EXPECT_FALSE(IsCurveForPartsCount(line.get(), true));
  EXPECT_FALSE(IsCurveForPartsCount(nullptr, true));
}
