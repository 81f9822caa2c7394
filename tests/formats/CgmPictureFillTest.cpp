// The CGM picture's filled areas, figures, elliptical arcs, poly-Bezier curves and restricted-text placement, on
// metafiles of the test writer.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CgmPictureSupport.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvLayers.h"
#include "entities/DXFConvBoundary.h"
#include "entities/DXFConvHatch.h"
#include "text/DXFConvText.h"

namespace cgm_picture_fill_test {

using cgm_picture_test::CgmPictureEntities;
using cgm_picture_test::CgmPictureExpectPoints;
using cgm_picture_test::CgmPictureFile;
using cgm_picture_test::CgmPictureLoad;
using cgm_picture_test::CgmPicturePoints;
using cgm_picture_test::CgmPictureVertices;
using cgmtest::CgmData;

template <typename T>
std::vector<T*> CgmFillEntitiesOf(const std::vector<TkvDXFEntity*>& AEntities)
{
  std::vector<T*> result;
  for (TkvDXFEntity* entity : AEntities)
    if (auto* typed = EntityAs<T>(entity)) result.push_back(typed);
  return result;
}

// The edges of every path of a curve polygon, as start and end points.
std::vector<std::vector<std::pair<TF2DPoint, TF2DPoint>>> CgmFillPaths(const TkvCADCurvePolygon& APolygon)
{
  std::vector<std::vector<std::pair<TF2DPoint, TF2DPoint>>> result;
  for (int i = 0; i < APolygon.BoundaryDataCount(); ++i) {
    const Tkv2DBoundaryList* path = APolygon.GetBoundaryData(i);
    if (!path || path->Count() == 0) continue;
    auto& edges = result.emplace_back();
    for (const Tkv2DCurve* edge : path->Edges())
      if (edge) edges.emplace_back(edge->StartPoint(), edge->EndPoint());
  }
  return result;
}

TEST(CgmPictureFill, SolidRectangleBecomesAFilledAreaUnderItsOutline)
{
  CgmPictureFile file;
  file.W.Element(5, 22, CgmData().I16(1));  // interior style solid
  file.W.Element(5, 23, CgmData().U8(2).U8(0));  // fill colour index 2
  file.W.Element(4, 11, CgmPicturePoints({0, 0, 10, 5}));
  file.W.Element(4, 1, CgmPicturePoints({0, 0, 20, 20}));  // a polyline after it stays a line
  file.End();
  auto image = CgmPictureLoad(file.W.Bytes);
  EXPECT_FALSE(image->Error());
  const auto entities = CgmPictureEntities(*image);
  ASSERT_EQ(entities.size(), 3u);
  auto* polygon = EntityAs<TkvCADCurvePolygon>(entities[0]);
  ASSERT_NE(polygon, nullptr);
  EXPECT_EQ(EntityAs<TkvCADHatch>(entities[0]), nullptr);
  EXPECT_NE(EntityAs<TkvDXFLWPolyline>(entities[1]), nullptr);
  EXPECT_NE(EntityAs<TkvDXFLWPolyline>(entities[2]), nullptr);
  // One path of one polyline edge (a single polyline's path type), with the rectangle's vertices.
  ASSERT_EQ(polygon->BoundaryDataCount(), 1);
  const Tkv2DBoundaryList* path = polygon->GetBoundaryData(0);
  EXPECT_EQ(path->GetBoundaryType(), 7);
  ASSERT_EQ(path->Count(), 1);
  const auto* edge = dynamic_cast<const Tkv2DPolyline*>(path->GetItem(0));
  ASSERT_NE(edge, nullptr);
  ASSERT_EQ(edge->GetVertexesCount(), 4);
  EXPECT_TRUE(edge->GetClosed());
  EXPECT_NEAR(edge->GetVertex(0).X, 10, 1e-9);
  EXPECT_NEAR(edge->GetVertex(2).Y, 0, 1e-9);
  // The filled area is drawn: it has its boundary polyline after the load.
  ASSERT_EQ(polygon->Boundaries().size(), 1u);
  EXPECT_GE(polygon->Boundaries()[0]->Count(), 4);
}

TEST(CgmPictureFill, HatchIndexesGiveFillStylesAndAnUndefinedNegativeOneGoesToClearHatches)
{
  struct Case {
    int Index;
    TkvFillStyle Style;
    bool Clear;
  };
  for (const Case& c : {Case{1, fsHorizontal, false}, Case{5, fsCross, false}, Case{-3, fsCAD, true}}) {
    CgmPictureFile file;
    file.W.Element(5, 22, CgmData().I16(3));  // interior style hatch
    file.W.Element(5, 24, CgmData().I16(c.Index));
    file.W.Element(4, 11, CgmPicturePoints({0, 0, 10, 5}));
    file.End();
    auto image = CgmPictureLoad(file.W.Bytes);
    EXPECT_FALSE(image->Error());
    const auto hatches = CgmFillEntitiesOf<TkvCADHatch>(CgmPictureEntities(*image));
    ASSERT_EQ(hatches.size(), 1u) << c.Index;
    TkvCADHatch* hatch = hatches[0];
    EXPECT_EQ(hatch->GetFillStyle(), c.Style) << c.Index;
    auto* layer = EntityAs<TkvDXFLayer>(hatch->GetLayer());
    ASSERT_NE(layer, nullptr);
    if (c.Clear) {
      EXPECT_EQ(layer->GetName(), u"clearhatches");
      EXPECT_FALSE(layer->GetVisible());
      EXPECT_TRUE(layer->GetFrozen());
      // One family whose lines lie twice the box apart: nothing of it falls inside.
      ASSERT_EQ(hatch->HatchPatternData()->Patterns().size(), 1u);
      EXPECT_NEAR(hatch->HatchPatternData()->Patterns()[0]->Offset.X, 20, 1e-9);
    } else {
      EXPECT_NE(layer->GetName(), u"clearhatches") << c.Index;
      EXPECT_FALSE(hatch->HatchPatternData()->Patterns().empty()) << c.Index;
    }
  }
}

TEST(CgmPictureFill, AFigureClosesItsBoundariesAndDrawsAConnectingEdge)
{
  CgmPictureFile file;
  file.W.Element(5, 22, CgmData().I16(1));
  file.W.Element(5, 30, CgmData().I16(0));  // edge visibility off
  file.W.Element(0, 8);  // BEGIN FIGURE
  file.W.Element(4, 1, CgmPicturePoints({0, 0, 10, 0}));
  file.W.Element(4, 21);  // CONNECTING EDGE
  file.W.Element(4, 1, CgmPicturePoints({10, 10, 0, 10}));
  file.W.Element(3, 10);  // NEW REGION
  file.W.Element(4, 1, CgmPicturePoints({20, 0, 30, 0, 30, 5}));
  file.W.Element(0, 9);  // END FIGURE
  file.End();
  auto image = CgmPictureLoad(file.W.Bytes);
  EXPECT_FALSE(image->Error());
  const auto entities = CgmPictureEntities(*image);
  const auto polygons = CgmFillEntitiesOf<TkvCADCurvePolygon>(entities);
  ASSERT_EQ(polygons.size(), 1u);
  const auto paths = CgmFillPaths(*polygons[0]);
  ASSERT_EQ(paths.size(), 2u);
  // First path: the line, the connecting edge, the second line, the closing line back to the start.
  const std::vector<std::pair<double, double>> first{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  ASSERT_EQ(paths[0].size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(paths[0][i].first.X, first[i].first, 1e-9) << i;
    EXPECT_NEAR(paths[0][i].first.Y, first[i].second, 1e-9) << i;
  }
  EXPECT_NEAR(paths[0][3].second.X, 0, 1e-9);
  EXPECT_NEAR(paths[0][3].second.Y, 0, 1e-9);
  // Second path: two edges of the polyline and its closing line.
  EXPECT_EQ(paths[1].size(), 3u);
  // The connecting edge is drawn as a line; the figure's lines follow the edge visibility (off).
  const auto lines = CgmFillEntitiesOf<TkvDXFLine>(entities);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0]->GetPoint().X, 10, 1e-9);
  EXPECT_NEAR(lines[0]->GetPoint1().Y, 10, 1e-9);
  for (auto* polyline : CgmFillEntitiesOf<TkvDXFLWPolyline>(entities)) EXPECT_FALSE(polyline->GetVisible());
}

TEST(CgmPictureFill, EllipticalArcsRunFromTheStartVectorAndClose)
{
  struct Case {
    int D2Y;      // the second conjugate diameter's end: counter-clockwise (5) or clockwise (-5) of the first
    int Close;    // -1 no close form, 0 pie, 1 chord
    double Start;  // the arc's start and end parameters
    double End;
    size_t ClosingPoints;
  };
  for (const Case& c : {Case{5, -1, 0, 90, 0}, Case{-5, -1, 90, 0, 0}, Case{5, 0, 0, 90, 3}, Case{5, 1, 0, 90, 2}}) {
    CgmPictureFile file(0, "pic", {-20, -20, 20, 20});
    CgmData data = CgmPicturePoints({0, 0, 10, 0, 0, double(c.D2Y), 1, 0, 0, 1});
    if (c.Close >= 0) data.I16(c.Close);
    file.W.Element(4, c.Close >= 0 ? 19 : 18, data);
    file.End();
    auto image = CgmPictureLoad(file.W.Bytes);
    EXPECT_FALSE(image->Error());
    const auto entities = CgmPictureEntities(*image);
    const auto ellipses = CgmFillEntitiesOf<TkvDXFEllipse>(entities);
    ASSERT_EQ(ellipses.size(), 1u);
    EXPECT_NEAR(ellipses[0]->GetRadPt().X, 10, 1e-9);
    EXPECT_NEAR(ellipses[0]->GetRatio(), 0.5, 1e-9);
    EXPECT_NEAR(std::fmod(ellipses[0]->GetStartAngle() + 360, 360), c.Start, 1e-6) << c.D2Y;
    EXPECT_NEAR(std::fmod(ellipses[0]->GetEndAngle() + 360, 360), c.End, 1e-6) << c.D2Y;
    const auto closing = CgmFillEntitiesOf<TkvDXFLWPolyline>(entities);
    ASSERT_EQ(closing.size(), c.ClosingPoints ? 1u : 0u);
    if (c.Close == 0) CgmPictureExpectPoints(CgmPictureVertices(closing[0]), {{10, 0}, {0, 0}, {0, 5}});
    if (c.Close == 1) CgmPictureExpectPoints(CgmPictureVertices(closing[0]), {{10, 0}, {0, 5}});
  }
}

TEST(CgmPictureFill, PolyBezierGroupsBecomeOneOpenPolylineThroughTheirEnds)
{
  for (const int continuity : {1, 2}) {
    CgmPictureFile file;
    CgmData data;
    data.I16(continuity);
    // Two curves: four points each, or seven points sharing the middle one.
    const std::vector<double> points = continuity == 2
                                           ? std::vector<double>{0, 0, 10, 20, 20, 20, 30, 0, 40, -20, 50, -20, 60, 0}
                                           : std::vector<double>{0, 0, 10, 20, 20, 20, 30, 0,
                                                                 30, 0, 40, -20, 50, -20, 60, 0};
    for (double v : points) data.I16(int32_t(v));
    file.W.Element(4, 26, data);
    file.End();
    auto image = CgmPictureLoad(file.W.Bytes);
    EXPECT_FALSE(image->Error());
    const auto polylines = CgmFillEntitiesOf<TkvDXFLWPolyline>(CgmPictureEntities(*image));
    ASSERT_EQ(polylines.size(), 1u);
    EXPECT_FALSE(polylines[0]->GetClosed());
    const auto vertices = CgmPictureVertices(polylines[0]);
    ASSERT_GT(vertices.size(), 8u);
    EXPECT_NEAR(vertices.front().X, 0, 1e-9);
    EXPECT_NEAR(vertices.back().X, 60, 1e-9);
    // The curve passes through the shared end (30, 0) and stays below the control polygon's top.
    bool passes = false;
    for (const TFPoint& p : vertices) {
      passes = passes || (std::fabs(p.X - 30) < 1e-9 && std::fabs(p.Y) < 1e-9);
      EXPECT_LE(p.Y, 15 + 1e-9);
    }
    EXPECT_TRUE(passes) << continuity;
  }
}

TEST(CgmPictureFill, RestrictedTextMovesByItsBoxAndAlignment)
{
  struct Case {
    int Path, HAlign, VAlign;
    double X, Y;  // where the text is placed: its insertion point, or its second point when aligned
  };
  // Box 100 x 20 at (10, 10). Path left and the vertical paths move the insertion point of a left baseline text;
  // an aligned text keeps its alignment point, where its alignment places it in the box.
  for (const Case& c : {Case{1, 0, 0, -90, 10}, Case{3, 0, 0, -40, 30}, Case{2, 1, 4, 10, 10}, Case{0, 0, 0, 10, 10},
                        Case{0, 2, 1, 10, 10}, Case{1, 3, 3, 10, 10}}) {
    CgmPictureFile file(0, "pic", {0, 0, 1000, 1000});
    file.W.Element(5, 17, CgmData().I16(c.Path));
    file.W.Element(5, 18, CgmData().I16(c.HAlign).I16(c.VAlign).Fixed32(0).Fixed32(0));
    file.W.Element(4, 5, CgmPicturePoints({100, 20, 10, 10}).I16(1).String("box"));
    file.End();
    auto image = CgmPictureLoad(file.W.Bytes);
    EXPECT_FALSE(image->Error());
    const auto texts = CgmFillEntitiesOf<TkvDXFText>(CgmPictureEntities(*image));
    ASSERT_EQ(texts.size(), 1u);
    const bool plain = texts[0]->GetHAlign() == 0 && texts[0]->GetVAlign() == 0;
    EXPECT_EQ(plain, c.HAlign <= 1 && (c.VAlign == 0 || c.VAlign == 4));
    const TFPoint at = plain ? texts[0]->GetPoint() : texts[0]->GetPoint1();
    EXPECT_NEAR(at.X, c.X, 1e-9) << c.Path << " " << c.HAlign << " " << c.VAlign;
    EXPECT_NEAR(at.Y, c.Y, 1e-9) << c.Path << " " << c.HAlign << " " << c.VAlign;
  }
}

}  // namespace cgm_picture_fill_test

namespace cgm_picture_fill_test {

// The same filled areas and curves from the clear-text encoding.
TEST(CgmPictureFill, ClearTextFiguresHatchesAndEllipticalArcs)
{
  const std::string text =
      "BEGMF 'x'; BEGPIC 'p'; VDCEXT 0 0 100 100; BEGPICBODY;\n"
      "INTSTYLE solid; BEGFIGURE; LINE (0,0) (10,0); CONNEDGE; LINE (10,10) (0,10); ENDFIGURE;\n"
      "INTSTYLE hatch; HATCHINDEX 1; RECT (20,20) (40,30);\n"
      "ELLIPARCCLOSE (50,50) (60,50) (50,55) (1,0) (0,1) PIE;\n"
      "ENDPIC; ENDMF;\n";
  auto image = CgmPictureLoad(text);
  EXPECT_FALSE(image->Error());
  const auto entities = CgmPictureEntities(*image);
  const auto polygons = CgmFillEntitiesOf<TkvCADCurvePolygon>(entities);
  const auto hatches = CgmFillEntitiesOf<TkvCADHatch>(entities);
  // The figure's area, the rectangle's hatch and the pie's hatch.
  ASSERT_EQ(polygons.size(), 3u);
  ASSERT_EQ(hatches.size(), 2u);
  EXPECT_EQ(hatches[0]->GetFillStyle(), fsHorizontal);
  const auto paths = CgmFillPaths(*polygons[0]);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].size(), 4u);
  const auto ellipses = CgmFillEntitiesOf<TkvDXFEllipse>(entities);
  ASSERT_EQ(ellipses.size(), 1u);
  EXPECT_NEAR(ellipses[0]->GetEndAngle(), 90, 1e-6);
}

}  // namespace cgm_picture_fill_test
