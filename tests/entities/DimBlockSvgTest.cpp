// A picture for a person to look at (build/test/artifacts/dimension_blocks_multiline_helix.svg): generated dimensions
// in each fit mode, with DIMTAD and user-placed text, a multiline with a fill and dashes, a helix and a wide polyline
// with its outline, each drawn from the entities it generated (lines, texts as their boxes, solids, polylines,
// outlines and fills, through the inserts' matrices).
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "DimBlockTestDocument.h"
#include "document/DXFConvBasicEntities.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvHelix.h"
#include "entities/DXFConvMLines.h"
#include "foundation/kvFunctionGeometry.h"
#include "support/TestSupport.h"

namespace {

class TSvgDrawing {
public:
  explicit TSvgDrawing(double AScale) : FScale(AScale) {}

  void Entity(const TkvDXFEntity* AEntity, const TFMatrix& AMatrix, int ADepth = 0)
  {
    if (!AEntity || ADepth > 8 || !AEntity->GetVisibility()) return;
    if (const auto* insert = dynamic_cast<const TkvDXFInsert*>(AEntity)) {
      const TFMatrix matrix = MultiplyMatrix(insert->GetMatrix(), AMatrix);
      if (const TkvDXFBlock* block = insert->GetBlock())
        for (int i = 0; i < block->GetCount(); ++i) Entity(block->GetEntity(i), matrix, ADepth + 1);
      return;
    }
    if (const auto* text = dynamic_cast<const TkvDXFText*>(AEntity)) {
      const TFRect box = text->GetBox();
      Polygon({{box.Left, box.Top, 0}, {box.Right, box.Top, 0}, {box.Right, box.Bottom, 0}, {box.Left, box.Bottom, 0}},
              AMatrix, "none", "#1565c0");
      const TFPoint at = Map(TransformPoint({box.Left, box.Bottom, 0}, AMatrix));
      FOut << "<text x=\"" << at.X << "\" y=\"" << at.Y << "\" font-size=\"" << text->GetHeight() * FScale
           << "\" fill=\"#1565c0\">" << UnicodeToUtf8(text->GetText()) << "</text>\n";
      return;
    }
    if (const auto* solid = dynamic_cast<const TkvDXFSolid*>(AEntity)) {
      Polygon({solid->GetPoint(), solid->GetPoint1(), solid->GetPoint3(), solid->GetPoint2()}, AMatrix, "#333", "#333");
      return;
    }
    if (const auto* line = dynamic_cast<const TkvDXFLine*>(AEntity)) {
      Polyline({line->GetPoint(), line->GetPoint1()}, AMatrix, "#222");
      return;
    }
    if (const auto* fill = dynamic_cast<const TkvCADPolyPolygon*>(AEntity)) {
      for (const auto& loop : fill->Boundaries()) {
        std::vector<TFPoint> points;
        for (int i = 0; loop && i < loop->Count(); ++i) points.push_back(loop->GetFPoint(i));
        Polygon(points, AMatrix, "#c8e6c9", "none");
      }
      return;
    }
    if (const auto* polyline = dynamic_cast<const TkvCADBasePolyline*>(AEntity)) {
      if (const auto* wide = dynamic_cast<const TkvDXFPolyline*>(polyline); wide && wide->Arrows()) {
        const TFPointList& quads = *wide->Arrows();
        for (int i = 0; i + 3 < quads.Count(); i += 4)
          Polygon({quads.List()[i], quads.List()[i + 1], quads.List()[i + 2], quads.List()[i + 3]}, AMatrix, "#ffcc80",
                  "#e65100");
      }
      std::vector<TFPoint> points;
      for (int i = 0; i < polyline->PointCount(); ++i) points.push_back(polyline->GetPolyPoint(i));
      Polyline(points, AMatrix, dynamic_cast<const TkvCADHelix*>(polyline) ? "#6a1b9a" : "#222");
    }
  }

  std::string Svg(double AWidth, double AHeight) const
  {
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << AWidth << "\" height=\"" << AHeight
        << "\" style=\"background:white\">\n"
        << FOut.str() << "</svg>\n";
    return svg.str();
  }

  int Shapes() const { return FShapes; }

private:
  // Drawing units to SVG pixels: Y grows downwards in SVG.
  TFPoint Map(const TFPoint& P) const { return {20 + P.X * FScale, 540 - P.Y * FScale, 0}; }

  void Points(const std::vector<TFPoint>& APoints, const TFMatrix& AMatrix)
  {
    for (const TFPoint& p : APoints) {
      const TFPoint q = Map(TransformPoint(p, AMatrix));
      FOut << q.X << "," << q.Y << " ";
    }
  }
  void Polyline(const std::vector<TFPoint>& APoints, const TFMatrix& AMatrix, const char* AStroke)
  {
    if (APoints.size() < 2) return;
    FOut << "<polyline fill=\"none\" stroke=\"" << AStroke << "\" stroke-width=\"1\" points=\"";
    Points(APoints, AMatrix);
    FOut << "\"/>\n";
    ++FShapes;
  }
  void Polygon(const std::vector<TFPoint>& APoints, const TFMatrix& AMatrix, const char* AFill, const char* AStroke)
  {
    if (APoints.size() < 3) return;
    FOut << "<polygon fill=\"" << AFill << "\" stroke=\"" << AStroke << "\" stroke-width=\"0.5\" points=\"";
    Points(APoints, AMatrix);
    FOut << "\"/>\n";
    ++FShapes;
  }

  double FScale;
  std::ostringstream FOut;
  int FShapes = 0;
};

}  // namespace

TEST(DimBlockSvg, DimensionsMultilineHelixAndWidePolyline)
{
  dimblocktest::TDimDocument doc;
  TkvDXFConverter* drawing = doc.Doc.get();
  // Dimensions along the top (arrows 0.4, text 0.5, gap 0.1): mode 1 (6), mode 3 (2.5), mode 2 (1.4), mode 4 (1),
  // DIMTAD 1 and 2, user-placed text (flags 128), and a vertical one with aligned text.
  struct TCase {
    double X, Length;
    int32_t Flags;
    TkvDimTextPosVert Tad;
  };
  const TCase cases[] = {{0, 6, 1, pvCenter},   {8, 2.5, 1, pvCenter},  {13, 1.4, 1, pvCenter}, {17, 1, 1, pvCenter},
                         {21, 5, 1, pvAbove},    {28, 5, 1, pvOutSide},  {35, 5, 128, pvCenter}};
  const auto styled = [](TObjectPtr<TkvDXFDimension> ADimension) {
    ADimension->SetTextHeight(0.5);
    ADimension->SetArrowSize(0.4);
    ADimension->SetTextOffset(0.1);
    ADimension->SetExtLineExt(0.3);
    ADimension->SetPrecision(1);
    return ADimension;
  };
  for (const TCase& c : cases) {
    auto dimension = styled(dimblocktest::TDimDocument::Dimension(
        c.Flags, {c.X, 20, 0}, {c.X + c.Length, 20, 0}, {c.X + c.Length, 23, 0}, {c.X + c.Length / 2 + 0.7, 24.5, 0}));
    dimension->SetTextPosVert(c.Tad);
    doc.Add(std::move(dimension));
  }
  auto vertical = styled(dimblocktest::TDimDocument::Dimension(1, {44, 16, 0}, {44, 24, 0}, {46, 24, 0}, {46, 20, 0}));
  vertical->SetTextAlign(1);
  doc.Add(std::move(vertical));

  // A multiline of two elements 0.6 off its path with a fill; the upper element has a gap from 2 to 4 along the second
  // segment. Each vertex's direction is that of the segment starting there, its miter the bisector, and the offsets
  // along the miter grow so that the elements run parallel to the path.
  auto* style = EntityAs<TkvMLineStyle>(drawing->GetOrCreateNamedItem(u"SVG", csMLineStyles));
  style->NewEntry({acIndexColor, 1, {}}, nullptr, 0.6);
  style->NewEntry({acIndexColor, 5, {}}, nullptr, -0.6);
  style->SetFlags(MLineStyleFlagFill);
  TObjectPtr<TkvCADMLine> mline(new TkvCADMLine());
  mline->SetStyle(style);
  const TFPoint path[] = {{0, 6, 0}, {8, 6, 0}, {14, 11, 0}};
  const auto normal = [](const TFPoint& AFrom, const TFPoint& ATo) {
    const TFPoint d = NormalizeVector(SubtractPoint(ATo, AFrom));
    return TFPoint{-d.Y, d.X, 0};
  };
  for (int i = 0; i < 3; ++i) {
    const TFPoint before = normal(path[i > 0 ? i - 1 : 0], path[i > 0 ? i : 1]);
    const TFPoint after = normal(path[i < 2 ? i : 1], path[i < 2 ? i + 1 : 2]);
    const TFPoint miter = NormalizeVector(SumFPoints(before, after));
    const double along = 0.6 / DotProduct(miter, after);
    TObjectPtr<TkvMVertex> vertex(new TkvMVertex());
    vertex->SetPoint(path[i]);
    vertex->SetDirection({after.Y, -after.X, 0});
    vertex->SetMiter(miter);
    vertex->NewList();
    vertex->Add(along);
    if (i == 1)
      for (const double v : {0.0, 2.0, 4.0, 6.0}) vertex->Add(v);
    vertex->NewList();
    vertex->Add(-along);
    vertex->Complete();
    if (mline->AddEntity(vertex.get()) >= 0) vertex.release();
  }
  entitiestest::AddToModel(drawing, std::move(mline));

  // A helix of three turns seen from above.
  TObjectPtr<TkvCADHelix> helix(new TkvCADHelix());
  helix->SetPoint({24, 6, 0});
  helix->SetStart({25, 6, 0});
  helix->SetRadius(5);
  helix->SetTurns(3);
  helix->SetTurnHeight(1);
  entitiestest::AddToModel(drawing, std::move(helix));

  // A wide polyline: a tapering segment, a right angle and a wide arc.
  TObjectPtr<TkvDXFLWPolyline> wide(new TkvDXFLWPolyline());
  const struct {
    double X, Y, Bulge, Start, End;
  } vertexes[] = {{33, 2, 0, 0.2, 1.2}, {39, 2, 0, 1, 1}, {39, 8, 0.8, 1, 1}, {45, 8, 0, 0, 0}};
  for (const auto& v : vertexes) {
    TObjectPtr<TkvDXFVertex> vertex(new TkvDXFVertex());
    vertex->SetPoint({v.X, v.Y, 0});
    vertex->SetBulge(v.Bulge);
    vertex->SetStartWidth(v.Start);
    vertex->SetEndWidth(v.End);
    if (wide->AddEntity(vertex.get()) >= 0) vertex.release();
  }
  TkvDXFLWPolyline* widePolyline = entitiestest::AddToModel(drawing, std::move(wide));
  ASSERT_NE(widePolyline->Arrows(), nullptr);

  TSvgDrawing svg(19);
  const TkvDXFGroup* model = drawing->GetSection(csEntities);
  for (int i = 0; i < model->GetCount(); ++i) svg.Entity(model->GetEntity(i), IdentityMatrix);
  EXPECT_GT(svg.Shapes(), 100);
  const std::filesystem::path file = qtest::ArtifactsDir() / "dimension_blocks_multiline_helix.svg";
  std::ofstream out(file);
  out << svg.Svg(920, 560);
  out.close();
  EXPECT_TRUE(out.good());
}
