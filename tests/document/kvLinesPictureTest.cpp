// A picture for a person to look at: the standard line types of a document (AddStandardLineTypes) and two patterns
// with text and shape elements laid on a polyline (vertex by vertex and as one run), an arc and a closed circle
// (fitted), written as SVG to the artifacts folder.
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConv.h"
#include "foundation/kvFunctionGeometry.h"
#include "kvLinesFontsTest.h"
#include "support/TestSupport.h"

using namespace ltest;

namespace {

class SvgWriter {
public:
  void Strokes(const TFPointList& AList, const char* AColor)
  {
    for (int i = 0; i + 1 < AList.Count(); i += 2) {
      const TFPoint a = AList[i], b = AList[i + 1];
      if (a.X == b.X && a.Y == b.Y)
        FBody << "<circle cx=\"" << a.X << "\" cy=\"" << -a.Y << "\" r=\"0.08\" fill=\"" << AColor << "\"/>\n";
      else
        FBody << "<line x1=\"" << a.X << "\" y1=\"" << -a.Y << "\" x2=\"" << b.X << "\" y2=\"" << -b.Y
              << "\" stroke=\"" << AColor << "\" stroke-width=\"0.06\"/>\n";
    }
  }
  void Path(const TFPointList& APoints)
  {
    FBody << "<polyline fill=\"none\" stroke=\"#ddd\" stroke-width=\"0.2\" points=\"";
    for (int i = 0; i < APoints.Count(); ++i) FBody << APoints[i].X << "," << -APoints[i].Y << " ";
    FBody << "\"/>\n";
  }
  void Label(double X, double Y, const std::string& AText)
  {
    FBody << "<text x=\"" << X << "\" y=\"" << -Y << "\" font-size=\"1\" font-family=\"sans-serif\">" << AText
          << "</text>\n";
  }
  void Save(const std::filesystem::path& AFile, double AWidth, double AHeight)
  {
    std::ofstream out(AFile);
    // Drawing Y up is SVG y down; the first row's top is at about Y = 5.
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-12 -6 " << AWidth + 14 << " " << AHeight + 8
        << "\" width=\"" << (AWidth + 14) * 20 << "\" height=\"" << (AHeight + 8) * 20 << "\">\n"
        << "<rect x=\"-12\" y=\"-6\" width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << FBody.str() << "</svg>\n";
  }

private:
  std::ostringstream FBody;
};

TFPointList Translated(const TFPointList& APoints, double DX, double DY)
{
  TFPointList result;
  for (int i = 0; i < APoints.Count(); ++i) result.Add({APoints[i].X + DX, APoints[i].Y + DY, 0});
  return result;
}

// Every stroke point lies within AMargin of the box of the path.
void ExpectNear(const TFPointList& AStrokes, const TFPointList& APath, double AMargin, const std::string& AWhat)
{
  EXPECT_EQ(AStrokes.Count() % 2, 0) << AWhat;
  EXPECT_GT(AStrokes.Count(), 0) << AWhat;
  TFRect box = BadRectSentinel;
  for (int i = 0; i < APath.Count(); ++i) GrowBox(box, APath[i]);
  for (int i = 0; i < AStrokes.Count(); ++i) {
    const TFPoint p = AStrokes[i];
    ASSERT_TRUE(p.X >= box.Left - AMargin && p.X <= box.Right + AMargin && p.Y >= box.Bottom - AMargin &&
                p.Y <= box.Top + AMargin)
        << AWhat << " point " << i << " (" << p.X << ", " << p.Y << ")";
  }
}

}  // namespace

TEST(LinesPicture, PatternsOnAPolylineAndAnArc)
{
  TFontsFixture f;
  // The shapes: a zigzag polyline, an arc of 120 degrees and a circle, tessellated as curves are.
  TFPointList zigzag;
  for (int i = 0; i <= 6; ++i) zigzag.Add({i * 4.0, (i % 2) * 3.0, 0});
  TFPointList arc, circle;
  for (int i = 0; i <= 48; ++i) {
    const double a = std::numbers::pi / 6 + (2 * std::numbers::pi / 3) * i / 48;
    arc.Add({6 * std::cos(a), 6 * std::sin(a) - 3, 0});
  }
  for (int i = 0; i < 48; ++i) {
    const double a = 2 * std::numbers::pi * i / 48;
    circle.Add({2.5 * std::cos(a), 2.5 * std::sin(a), 0});
  }

  struct Row {
    std::string Name;
    TkvLines* Lines;
  };
  std::vector<Row> rows;
  // The standard line types as a document makes them.
  TObjectPtr<TkvDXFConverter> doc(new TkvDXFConverter());
  AddStandardLineTypes(doc.get(), u"", false);
  for (TkvDXFEntity* lineType : *doc->GetSection(csLTypes))
    rows.push_back({UnicodeToUtf8(lineType->GetName()), lineType->GetLines()});
  ASSERT_EQ(rows.size(), 8u);
  std::vector<std::unique_ptr<TkvLines>> own;
  {
    auto text = std::make_unique<TkvLines>();
    // As drawings define them: a text or shape is placed at the end of its element's gap, its X offset taking it
    // back into the gap.
    text->AddTick(1.5);
    text->Add(TextElement(f.Text, u"ILC", -0.25, 0.5, -0.15, -0.25));
    text->AddTick(-1.2);
    rows.push_back({"text ILC", own.emplace_back(std::move(text)).get()});
    auto shapes = std::make_unique<TkvLines>();
    shapes->AddTick(1);
    shapes->Add(ShapeElement(f.Shapes, 1, -0.15, 0.25, -0.05, -0.25));
    shapes->AddTick(-0.6);
    shapes->AddTick(0.5);
    shapes->Add(ShapeElement(f.Shapes, 2, -0.2, 0.2, -0.1, 0));
    shapes->AddTick(-0.2);
    rows.push_back({"shapes", own.emplace_back(std::move(shapes)).get()});
  }

  SvgWriter svg;
  double y = 0;
  for (Row& row : rows) {
    TkvLines& lines = *row.Lines;
    lines.LoadedWithFonts(&f.Fonts);
    const double margin = lines.MaxSizeOfPatterns() + 1e-9;
    svg.Label(-11, y + 1, row.Name);

    const TFPointList poly = Translated(zigzag, 0, y);
    TFPointList byVertex;
    lines.Poly(poly, &byVertex, false);
    svg.Path(poly);
    svg.Strokes(byVertex, "black");
    ExpectNear(byVertex, poly, margin, row.Name + " poly");

    const TFPointList run = Translated(zigzag, 28, y);
    TFPointList asRun;
    lines.Curve(run, &asRun, false);
    svg.Path(run);
    svg.Strokes(asRun, "navy");
    ExpectNear(asRun, run, margin, row.Name + " curve");

    const TFPointList onArc = Translated(arc, 62, y);
    TFPointList arcStrokes;
    lines.Curve(onArc, &arcStrokes, false);
    svg.Path(onArc);
    svg.Strokes(arcStrokes, "darkgreen");
    ExpectNear(arcStrokes, onArc, margin, row.Name + " arc");

    const TFPointList ring = Translated(circle, 74, y + 1.5);
    TFPointList fitted;
    lines.SetIsAutocadMetod(true);
    lines.Curve(ring, &fitted, true);
    lines.SetIsAutocadMetod(false);
    TFPointList closedRing(ring);
    closedRing.Add(ring.First());
    svg.Path(closedRing);
    svg.Strokes(fitted, "darkred");
    ExpectNear(fitted, ring, margin, row.Name + " circle");
    // The fitted circle starts and ends where the pattern starts.
    EXPECT_NEAR(fitted.First().X, ring.First().X, 1e-9) << row.Name;
    y -= 7;
  }
  const auto file = qtest::ArtifactsDir() / "kvLines_patterns.svg";
  svg.Save(file, 80, -y);
  EXPECT_GT(std::filesystem::file_size(file), 1000u);
}
