// Draws what the tessellator and the hatch clipper make into an SVG picture for a person to look at:
// build/test/artifacts/tessellator_curves.svg.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionPlane.h"
#include "foundation/kvFunctionTessellator.h"
#include "foundation/kvHatch.h"

namespace {

// to_chars ignores the locale, so the decimal sign is a point as SVG needs: 55 becomes "55.000".
std::string Num(double v)
{
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  return std::string(buf, r.ptr);
}

// An SVG picture in drawing coordinates (Y up), panels of 100 x 100 units side by side.
class Picture {
public:
  // Moves the origin for the Polyline and Dots calls that follow, so it must come before them.
  // Panels are 110 apart: 100 of width and a gap of 10. The title goes into the markup as it is
  // and must not hold "<" or "&".
  void Panel(int index, const std::string& title)
  {
    FOffsetX = 110.0 * index;
    FBody += "<text x=\"" + Num(FOffsetX + 2) + "\" y=\"8\" font-size=\"5\">" + title + "</text>\n";
    FBody += "<rect x=\"" + Num(FOffsetX) + "\" y=\"0\" width=\"100\" height=\"100\" fill=\"none\" stroke=\"#ccc\"/>\n";
  }
  // SVG's Y runs down, hence 100 - Y: the point (25, 30) in panel 1 is written as 135.000,70.000.
  void Polyline(const std::vector<TFPoint>& pts, const std::string& colour, bool dashed = false)
  {
    std::string d;
    for (const TFPoint& p : pts) d += Num(FOffsetX + p.X) + "," + Num(100 - p.Y) + " ";
    FBody += "<polyline points=\"" + d + "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"0.4\"" +
             (dashed ? " stroke-dasharray=\"1,1\"" : "") + "/>\n";
  }
  void Dots(const std::vector<TFPoint>& pts, const std::string& colour)
  {
    for (const TFPoint& p : pts)
      FBody += "<circle cx=\"" + Num(FOffsetX + p.X) + "\" cy=\"" + Num(100 - p.Y) + "\" r=\"0.5\" fill=\"" +
               colour + "\"/>\n";
  }
  // Wraps the collected body, so the panel count must cover the highest index used plus one. Five
  // panels give a view of 550 x 110 units shown at 880 x 176 pixels, 1.6 pixels a unit in both
  // directions.
  std::string Text(int panels) const
  {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-5 -5 " + Num(110.0 * panels) +
           " 110\" width=\"" + Num(880.0 * panels / 5) + "\" height=\"176\">\n" + FBody + "</svg>\n";
  }

private:
  // Left edge of the current panel.
  double FOffsetX = 0;
  std::string FBody;
};

// Copies the points, so the list can be cleared afterwards.
std::vector<TFPoint> ToVector(const TFPointList& l)
{
  std::vector<TFPoint> v;
  for (int i = 0; i < l.Count(); ++i) v.push_back(l[i]);
  return v;
}

}  // namespace

TEST(CurvesPicture, WritesAnSvgOfTessellatedCurvesAndAClippedHatch)
{
  Picture pic;
  TkvGeneratorShapeEdge gen;
  TFPointList out;
  // The generator writes its points into out; each curve has to be flushed before the next one, or
  // the two would be drawn as one line.
  gen.SetBaseList(&out);
  // Counts the points that pass through flush; the hatch loops do not.
  int total = 0;
  const auto flush = [&](const std::string& colour, bool dots = false) {
    pic.Polyline(ToVector(out), colour);
    if (dots) pic.Dots(ToVector(out), colour);
    total += out.Count();
    out.Clear();
  };

  // Bulge arcs between the same two points.
  pic.Panel(0, "bulge arcs");
  gen.SetNumberCirclePart(16);
  const char* colours[] = {"#c00", "#e80", "#080", "#08c", "#00c", "#808"};
  // A bulge is the tangent of a quarter of the arc's angle, and its sign picks the side. The
  // height over the chord is bulge * chord / 2, so 1 gives a half circle 25 high over this chord
  // of 50.
  const double bulges[] = {0.25, 0.5, 1, -0.25, -0.5, -1};
  for (int i = 0; i < 6; ++i) {
    gen.CreateBulgesArc({25, 50, 0}, {75, 50, 0}, bulges[i]);
    flush(colours[i], true);
  }

  // Elliptic arcs: a whole turned ellipse, a part of another and one from axis end points.
  pic.Panel(1, "elliptic arcs");
  gen.SetNumberCirclePart(48);
  // The second argument is the long half axis as a vector: length 40, turned by 0.5 radians. The
  // ratio 0.4 makes the short half axis 16, while the start and end angles are in degrees.
  gen.CreateEllipticArc({50, 50, 0}, {40 * std::cos(0.5), 40 * std::sin(0.5), 0}, 0.4, 0, 360);
  flush(colours[0]);
  // The end angle is below the start, as for an arc through 0 degrees: 200 to 380 spans 180.
  gen.CreateEllipticArc({50, 50, 0}, {0, 30, 0}, 0.6, 200, 20);
  flush(colours[3], true);
  const TFPoint s = {70, 50, 0};
  gen.CreateEllipticArcByPoints({50, 50, 0}, {50, 60, 0}, {80, 50, 0}, &s, nullptr);
  flush(colours[4]);

  // B-splines of several degrees over one control polygon, and the cubic by knots.
  pic.Panel(2, "B-splines 1, 2, 3, 4, 5");
  TFPointList controls;
  for (const TFPoint& p : {TFPoint{10, 10, 0}, {20, 80, 0}, {40, 90, 0}, {50, 20, 0}, {70, 15, 0}, {80, 85, 0},
                           {95, 60, 0}})
    controls.Add(p);
  pic.Polyline(ToVector(controls), "#999", true);
  // Repeats each end knot degree + 1 times so that the curve starts and ends on the outer control
  // points. The count must be n + degree + 1: with 7 points and degree 2 the knots are 0 0 0 1 2 3
  // 4 5 5 5, ten in all.
  const auto clampedKnots = [&](int degree) {
    TkvDoubleList k;
    const int n = controls.Count();
    for (int i = 0; i <= degree; ++i) k.Add(0);
    for (int i = 1; i < n - degree; ++i) k.Add(i);
    for (int i = 0; i <= degree; ++i) k.Add(n - degree);
    return k;
  };
  gen.SetNumberSplinePart(12);
  int colour = 0;
  // Degree 3 is left out here because it takes its own route through CreateSplineByKnots below.
  for (int degree : {1, 2, 4, 5}) {
    const TkvDoubleList knots = clampedKnots(degree);
    gen.CreateBSpline(controls, knots, nullptr, degree);
    flush(colours[colour++]);
  }
  TkvDoubleList cubic = clampedKnots(3);
  gen.CreateSplineByKnots(controls, cubic, 1.0 / 12);
  flush(colours[colour]);

  // Bezier pieces and a rational quarter circle.
  pic.Panel(3, "Bezier and rational");
  gen.SetNumberSplinePart(24);
  gen.CreateCubicSpline({10, 10, 0}, {10, 90, 0}, {90, 90, 0}, {90, 10, 0});
  flush(colours[0], true);
  // The end points are added by hand around the quadratic piece, so the drawn line reaches both of
  // them.
  out.Add({10, 50, 0});
  gen.SetQualityApproximation(5);
  gen.CreateQuadraticSpline({10, 50, 0}, {50, 0, 0}, {90, 50, 0});
  out.Add({90, 50, 0});
  flush(colours[3], true);
  TFPointList quarter;
  quarter.Add({90, 10, 0});
  quarter.Add({90, 50, 0});
  quarter.Add({50, 50, 0});
  TkvDoubleList qk;
  for (double v : {0, 0, 0, 1, 1, 1}) qk.Add(v);
  TkvDoubleList qw;
  // A middle weight of cos 45 degrees makes this quadratic an exact quarter circle, here with
  // centre (50, 10) and radius 40.
  for (double v : {1.0, std::sqrt(0.5), 1.0}) qw.Add(v);
  gen.CreateBSpline(quarter, qk, &qw, 2);
  flush(colours[4]);

  // A hatch of 45-degree lines clipped to a square with a round hole and an island in it.
  pic.Panel(4, "clipped hatch");
  std::vector<std::unique_ptr<TF2DPointList>> loops;
  // Draws the loop closed by repeating its first point, but stores it without that repeat. The
  // list must not be empty, as pts[0] is read.
  const auto addLoop = [&](const TFPointList& pts) {
    auto l = std::make_unique<TF2DPointList>();
    for (int i = 0; i < pts.Count(); ++i) l->Add(FPointTo2D(pts[i]));
    pic.Polyline([&] {
      std::vector<TFPoint> v = ToVector(pts);
      v.push_back(pts[0]);
      return v;
    }(), "#000");
    loops.push_back(std::move(l));
  };
  TFPointList square;
  for (const TFPoint& p : {TFPoint{10, 10, 0}, {90, 10, 0}, {90, 90, 0}, {10, 90, 0}}) square.Add(p);
  addLoop(square);
  gen.SetNumberCirclePart(32);
  gen.CreateCircularArc({50, 50, 0}, 28, 0, 360);
  // Copied before out is cleared, since the generator goes on using out.
  TFPointList hole(out);
  out.Clear();
  addLoop(hole);
  TFPointList island;
  for (const TFPoint& p : {TFPoint{40, 40, 0}, {60, 40, 0}, {50, 65, 0}}) island.Add(p);
  addLoop(island);
  // Borrowed pointers; loops owns the lists and has to outlive the clipping.
  std::vector<const TF2DPointList*> view;
  for (const auto& l : loops) view.push_back(l.get());
  int pieces = 0;
  for (double off = -80; off <= 80; off += 4) {
    // Each line runs at 45 degrees through (50 + off, 50 - off), reaching 60 units each way in X
    // and Y, enough to cross the square. Lines with off beyond 40 either way miss it and test the
    // empty result.
    const TF2DPoint line[2] = {{50 + off - 60, 50 - off - 60}, {50 + off + 60, 50 - off + 60}};
    std::vector<TF2DPoint> pts;
    ClipHatchLine(view, line, pts);
    // Points come in pairs, start and end of a visible piece. Writing i + 1 < size() keeps an
    // empty list from wrapping the unsigned size.
    for (size_t i = 0; i + 1 < pts.size(); i += 2) {
      pic.Polyline({F2DPointTo3D(pts[i]), F2DPointTo3D(pts[i + 1])}, "#08c");
      ++pieces;
    }
  }

  const std::filesystem::path file = qtest::ArtifactsDir() / "tessellator_curves.svg";
  {
    // The inner block closes the stream, so the buffered text is on disk before the size is read.
    std::ofstream f(file, std::ios::binary);
    f << pic.Text(5);
    ASSERT_TRUE(f.good());
  }
  EXPECT_GT(std::filesystem::file_size(file), 1000u);
  // Six bulge arcs of 17 points, three elliptic arcs of 49, four B-splines and one cubic by knots, the Bezier
  // pieces and the quarter circle.
  EXPECT_GT(total, 6 * 17 + 3 * 49);
  // Geometry gives 32 pieces: 19 lines cross the square, 5 of them are cut in two by the hole, and
  // 4 more are cut in three by hole and island: 10 + 10 + 12.
  EXPECT_GT(pieces, 25);
}
