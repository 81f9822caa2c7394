// A picture of the polyline family for a person to look at (build/test/artifacts/document_curves.svg): polylines
// with bulge arcs at two part counts, a thick dashed polyline, splines by fit points (with their points marked) and
// by control points, a circle, arcs, an ellipse arc and an extruded ellipse, and a block of curves placed by an
// insert, a turned and stretched insert and a multiple insert, all drawn as the document iterates its model space.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/TestSupport.h"
#include "CurvesTestSupport.h"
#include "InsertTestClasses.h"
#include "foundation/kvFunctionGeometry.h"

using namespace ctest;

namespace {

class TCurvesSvg {
public:
  void Polyline(const std::vector<TFPoint>& APoints, const char* AColor, double AWidth = 0.06)
  {
    if (APoints.empty()) return;
    FBody << "<polyline fill=\"none\" stroke=\"" << AColor << "\" stroke-width=\"" << AWidth << "\" points=\"";
    for (const TFPoint& p : APoints) FBody << p.X << "," << -p.Y << " ";
    FBody << "\"/>\n";
  }
  // Pairs of points, one stroke each.
  void Strokes(const std::vector<TFPoint>& APoints, const char* AColor)
  {
    for (size_t i = 0; i + 1 < APoints.size(); i += 2)
      FBody << "<line stroke=\"" << AColor << "\" stroke-width=\"0.06\" x1=\"" << APoints[i].X << "\" y1=\""
            << -APoints[i].Y << "\" x2=\"" << APoints[i + 1].X << "\" y2=\"" << -APoints[i + 1].Y << "\"/>\n";
  }
  void Dot(const TFPoint& APoint, const char* AColor)
  {
    FBody << "<circle fill=\"" << AColor << "\" r=\"0.12\" cx=\"" << APoint.X << "\" cy=\"" << -APoint.Y << "\"/>\n";
  }
  void Label(double AX, double AY, const std::string& AText)
  {
    FBody << "<text font-size=\"0.6\" font-family=\"sans-serif\" x=\"" << AX << "\" y=\"" << -AY << "\">" << AText
          << "</text>\n";
  }
  void Save(const std::filesystem::path& AFile, const TFRect& ABox) const
  {
    std::ofstream out(AFile);
    const double margin = 1.5;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" << ABox.Left - margin << " " << -ABox.Top - margin
        << " " << ABox.Right - ABox.Left + 2 * margin << " " << ABox.Top - ABox.Bottom + 2 * margin
        << "\" width=\"1200\">\n<rect x=\"" << ABox.Left - margin << "\" y=\"" << -ABox.Top - margin
        << "\" width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << FBody.str() << "</svg>\n";
    ASSERT_TRUE(out.good());
  }

private:
  std::ostringstream FBody;
};

struct TDrawing {
  TCurvesSvg* Svg = nullptr;
  TkvDXFConverter* Doc = nullptr;
  int Drawn = 0;
  TFRect Box = BadRectSentinel;
  // Where one entity's first point was drawn, each time it was.
  const TkvDXFEntity* Watched = nullptr;
  std::vector<TFPoint> WatchedStarts;
};

const char* ColorOf(TkvCADEntities AKind)
{
  switch (AKind) {
    case cePolyline: case ceLWPolyline: return "black";
    case ceSpline: return "navy";
    case ceCircle: return "darkgreen";
    case ceArc: return "darkred";
    case ceEllipse: return "purple";
    default: return "gray";
  }
}

// The per-entity procedure: the computed points under the iteration's matrix; an insert answers 1 to be drawn
// through its block.
int DrawCurve(void* Self, TkvDXFEntity* AEntity)
{
  auto* drawing = static_cast<TDrawing*>(Self);
  const auto* curve = EntityAs<TkvCADBasePolyline>(AEntity);
  if (!curve) return AEntity->IsInsert() ? 1 : 0;
  const TFMatrix& matrix = drawing->Doc->GetParams()->Matrix;
  std::vector<TFPoint> points;
  for (int i = 0; i < curve->PointCount(); ++i) {
    points.push_back(TransformPoint(curve->GetPolyPoint(i), matrix));
    GrowBox(drawing->Box, points.back());
  }
  if (curve->HoldsDashPieces()) {
    drawing->Svg->Strokes(points, ColorOf(curve->GetEntType()));
  } else {
    if (const auto* poly = EntityAs<TkvDXFPolyline>(AEntity); poly && poly->GetClosed() && !points.empty())
      points.push_back(points.front());
    drawing->Svg->Polyline(points, ColorOf(curve->GetEntType()));
  }
  if (const auto* spline = EntityAs<TkvDXFSpline>(AEntity))
    for (int i = 0; i < spline->FitCount(); ++i)
      drawing->Svg->Dot(TransformPoint(spline->GetFitPoint(i), matrix), "orange");
  if (AEntity == drawing->Watched && !points.empty()) drawing->WatchedStarts.push_back(points.front());
  ++drawing->Drawn;
  return 0;
}

template <class T>
T* AddToModel(TkvDXFConverter& ADoc)
{
  auto* entity = new T();
  EXPECT_GE(ADoc.GetSection(csEntities)->AddEntity(entity), 0);
  return entity;
}

void AddVertex(TkvDXFPolyline& APolyline, const TFPoint& APoint, double ABulge = 0)
{
  TObjectPtr<TkvDXFVertex> vertex(new TkvDXFVertex());
  vertex->SetPoint(APoint);
  vertex->SetBulge(ABulge);
  if (APolyline.AddEntity(vertex.get()) >= 0) vertex.release();
}

}  // namespace

TEST(CurvesPicture, TheFamilyAsTheDocumentDrawsIt)
{
  TCurveDocument f;
  TkvDXFConverter& doc = *f.Doc;
  TCurvesSvg svg;
  int added = 0;

  // Row 1: a closed polyline with bulges at the document's 48 parts per circle, and the same without a document at
  // the library's setting, here 8 (drawn directly: it is in no model space).
  auto bulges = [](TkvDXFPolyline& APoly, double AX) {
    AddVertex(APoly, {AX, 0, 0}, 0.4);
    AddVertex(APoly, {AX + 5, 0, 0}, 1);
    AddVertex(APoly, {AX + 5, 3, 0}, -0.6);
    AddVertex(APoly, {AX, 3, 0});
    APoly.SetClosed(true);
  };
  auto* fine = AddToModel<TkvDXFLWPolyline>(doc);
  bulges(*fine, 0);
  doc.Loads(fine);
  ++added;
  auto coarse = Make<TkvDXFLWPolyline>();
  bulges(*coarse, 8);
  {
    TScopedSetting parts(LibrarySettings().CircleParts, 8);
    coarse->Loaded(nullptr);
  }
  EXPECT_EQ(coarse->PointCount(), fine->PointCount() - 3 * 40);
  std::vector<TFPoint> coarsePoints(coarse->PolyPoints().List(), coarse->PolyPoints().List() + coarse->PointCount());
  coarsePoints.push_back(coarsePoints.front());
  svg.Polyline(coarsePoints, "black");
  svg.Label(0, -2.2, "bulges: 48 parts / 8 parts");

  // A thick polyline with the dashed line type: its dash pieces.
  auto* thick = AddToModel<TkvDXFPolyline>(doc);
  AddVertex(*thick, {17, 0, 0});
  AddVertex(*thick, {21, 3, 0}, -0.5);
  AddVertex(*thick, {24, 0, 0});
  thick->SetZThick(1);
  thick->SetLineType(f.Dashed);
  doc.Loads(thick);
  ++added;
  svg.Label(17, -2.2, "thick, dashed");

  // Row 2: splines through fit points (one with end tangents), by control points and the rational quarter circle.
  auto fitSpline = [&](double AX, bool ATangents) {
    auto* spline = AddToModel<TkvDXFSpline>(doc);
    const TFPoint fit[] = {{0, 0, 0}, {1.5, 3, 0}, {3, 1, 0}, {5, 3.5, 0}, {6, 0, 0}};
    for (const TFPoint& p : fit) spline->Fit().Add({p.X + AX, p.Y - 8, 0});
    if (ATangents) {
      spline->SetBeginningTangent({0, 1, 0});
      spline->SetEndingTangent({1, 0, 0});
    }
    doc.Loads(spline);
    ++added;
  };
  fitSpline(0, false);
  fitSpline(8, true);
  svg.Label(0, -10.2, "fit points / with tangents (0,1) and (1,0)");
  auto* cubic = AddToModel<TkvDXFSpline>(doc);
  for (const TFPoint& p : {TFPoint{17, -8, 0}, TFPoint{18, -4, 0}, TFPoint{20, -9, 0}, TFPoint{22, -4, 0},
                           TFPoint{23, -8, 0}})
    cubic->Controls().Add(p);
  for (double k : {0.0, 0.0, 0.0, 0.0, 1.0, 2.0, 2.0, 2.0, 2.0}) cubic->AddKnot(k);
  doc.Loads(cubic);
  ++added;
  auto* quarter = AddToModel<TkvDXFSpline>(doc);
  quarter->SetDegree(2);
  quarter->SetFlags(SplineFlagRational);
  for (const TFPoint& p : {TFPoint{28, -8, 0}, TFPoint{28, -5, 0}, TFPoint{25, -5, 0}}) quarter->Controls().Add(p);
  for (double k : {0.0, 0.0, 0.0, 1.0, 1.0, 1.0}) quarter->AddKnot(k);
  for (double w : {1.0, std::sqrt(0.5), 1.0}) quarter->AddWeight(w);
  doc.Loads(quarter);
  ++added;
  svg.Label(17, -10.2, "cubic by knots / rational");

  // Row 3: circle, arc through 0, ellipse arc, and an ellipse read in world coordinates with extrusion (0, 0, -1).
  auto* circle = AddToModel<TkvDXFCircle>(doc);
  circle->SetPoint({2, -15, 0});
  circle->SetRadius(2);
  doc.Loads(circle);
  auto* arc = AddToModel<TkvDXFArc>(doc);
  arc->SetPoint({8, -15, 0});
  arc->SetRadius(2);
  arc->SetStartAngle(300);
  arc->SetEndAngle(120);
  doc.Loads(arc);
  auto* ellipseArc = AddToModel<TkvDXFEllipse>(doc);
  ellipseArc->SetPoint({15, -15, 0});
  ellipseArc->SetRadPt({3, 1.5, 0});
  ellipseArc->SetRatio(0.4);
  ellipseArc->SetStartAngle(30);
  ellipseArc->SetEndAngle(300);
  doc.Loads(ellipseArc);
  auto* extruded = AddToModel<TkvDXFEllipse>(doc);
  extruded->SetPoint({23, -15, 0});
  extruded->SetRadPt({0, 2, 0});
  extruded->SetRatio(0.5);
  extruded->SetExtrusion({0, 0, -1});
  doc.Loads(extruded);
  added += 4;
  svg.Label(0, -18.2, "circle / arc 300..120 / ellipse arc 30..300 / extruded ellipse");
  EXPECT_NEAR(extruded->GetBox().Left, 22, 1e-9);
  EXPECT_NEAR(extruded->GetBox().Right, 24, 1e-9);

  // Row 4: a block of a circle, an arc and a polyline with a bulge, placed by an insert, an insert turned by 30
  // degrees and stretched twice along its X, and a multiple insert of 2 rows and 3 columns at a scale of 0.6.
  TkvDXFBlock* block = instest::AddBlock(&doc, u"CURVES");
  auto* blockCircle = AddToModel<TkvDXFCircle>(doc);  // moved into the block below
  doc.GetSection(csEntities)->RemoveEntity(blockCircle);
  ASSERT_GE(block->AddEntity(blockCircle), 0);
  blockCircle->SetRadius(1);
  auto* blockArc = new TkvDXFArc();
  ASSERT_GE(block->AddEntity(blockArc), 0);
  blockArc->SetRadius(1.5);
  blockArc->SetStartAngle(200);
  blockArc->SetEndAngle(340);
  auto* blockPoly = new TkvDXFPolyline();
  ASSERT_GE(block->AddEntity(blockPoly), 0);
  AddVertex(*blockPoly, {-1.5, 1, 0}, -0.5);
  AddVertex(*blockPoly, {1.5, 1, 0});
  // A reader loads every entity it reads, those of blocks too; a block's own load only gathers their boxes.
  for (int i = 0; i < block->GetCount(); ++i) doc.Loads(block->GetEntity(i));
  TkvDXFInsert* plain = instest::AddInsert(&doc, nullptr, block, {2, -23, 0});
  TkvDXFInsert* turned = instest::AddInsert(&doc, nullptr, block, {9, -23, 0});
  turned->SetAngle(30);
  turned->SetScale({2, 1, 1});
  auto* array = new TkvCADMInsert();
  array->SetBlock(block);
  array->SetPoint({17, -24, 0});
  array->SetScale({0.6, 0.6, 0.6});
  array->SetNumRows(2);
  array->SetNumCols(3);
  array->SetColSpacing(2.5);
  array->SetRowSpacing(2.5);
  ASSERT_GE(doc.GetSection(csEntities)->AddEntity(array), 0);
  for (TkvDXFEntity* insert : {static_cast<TkvDXFEntity*>(plain), static_cast<TkvDXFEntity*>(turned),
                               static_cast<TkvDXFEntity*>(array)})
    doc.Loads(insert);
  EXPECT_EQ(blockCircle->PointCount(), 49);
  svg.Label(0, -26.5, "inserts of one block: plain / turned 30 and stretched in X / 2 x 3 array");

  TDrawing drawing;
  drawing.Svg = &svg;
  drawing.Doc = &doc;
  drawing.Watched = blockCircle;
  TkvCADIterate params;
  params.Matrix = IdentityMatrix;
  doc.Iterate({DrawCurve, &drawing}, {}, params);
  doc.SetParams(nullptr);
  EXPECT_EQ(drawing.Drawn, added + 3 * (1 + 1 + 6));
  // The block's circle starts at its (1, 0): placed, then stretched and turned, then in the first cell of the array.
  ASSERT_EQ(drawing.WatchedStarts.size(), 8u);
  EXPECT_TRUE(PointNear(drawing.WatchedStarts[0], {3, -23, 0}, 1e-9));
  EXPECT_TRUE(PointNear(drawing.WatchedStarts[1], {9 + std::sqrt(3.0), -22, 0}, 1e-9));
  EXPECT_TRUE(PointNear(drawing.WatchedStarts[2], {17.6, -24, 0}, 1e-9));
  EXPECT_LT(drawing.Box.Right, 30);
  EXPECT_GT(drawing.Box.Bottom, -27);

  const auto file = qtest::ArtifactsDir() / "document_curves.svg";
  svg.Save(file, drawing.Box);
  EXPECT_GT(std::filesystem::file_size(file), 5000u);
}
