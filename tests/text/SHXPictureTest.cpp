// Writes the strokes of a few text runs as an SVG picture for a person to look at: build/test/artifacts/shx_text.svg.
#include "text/SHX.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "SHXTestFonts.h"
#include "support/TestSupport.h"

using namespace shxtest;
namespace fs = std::filesystem;

namespace {

// One SVG path per run: moves start subpaths, drawn segments are lines or, with a bulge, arcs. Y points up in the
// font and down in SVG: Y is negated, which keeps the picture upright, so a clockwise arc (negative bulge) is
// clockwise on the page too, which is SVG's positive sweep.
std::string PathOf(const TkvSHXVertexList& v, double dx, double dy, double scale, int& arcs)
{
  std::ostringstream out;
  out.precision(6);
  for (size_t i = 0; i < v.size(); ++i) {
    const double x = dx + v[i].X * scale, y = dy - v[i].Y * scale;
    if (i == 0 || v[i].PenDown == 0) {
      out << "M" << x << " " << y << " ";
    } else if (v[i].Bulge == 0) {
      out << "L" << x << " " << y << " ";
    } else {
      const double chord = std::hypot(v[i].X - v[i - 1].X, v[i].Y - v[i - 1].Y) * scale;
      const double angle = 4 * std::atan(std::fabs(v[i].Bulge));
      const double r = chord / (2 * std::sin(angle / 2));
      out << "A" << r << " " << r << " 0 " << (angle > M_PI ? 1 : 0) << " " << (v[i].Bulge < 0 ? 1 : 0) << " " << x
          << " " << y << " ";
      ++arcs;
    }
  }
  return out.str();
}

}  // namespace

TEST(SHXPicture, WritesTextRunsAsSVG)
{
  qtest::TempDir dir;
  WriteFont(dir / "txt.shx", TextFont());
  WriteFont(dir / "big.shx", BigFont());
  TkvSHXFontList list(Utf8ToUnicode(dir.Path().string()), u"txt.shx");
  PkvTextStyle plain = list.AddStyle(u"Plain", u"txt", 1, 0, false, false, false, u"");
  PkvTextStyle big = list.AddStyle(u"Big", u"txt", 1, 0, false, false, false, u"big");

  struct Run {
    PkvTextStyle Style;
    AnsiString Text;
    TmvFontStyles Styles;
    const char* Note;
  };
  const Run runs[] = {
      {plain, "HELLO TAXI", {}, "lines, octant circle"},
      {plain, "SOLE ZEAL", {}, "bulge arcs; Z is missing and drawn as ?"},
      {plain, "LOTS", {fmUnderline, fmStrikeOut}, "underscore and overscore"},
      {big, "A\x83\x41\x81\x40" "A", {}, "big font: main glyphs scaled to the big font"},
  };
  std::ostringstream body;
  const double lineHeight = 100;
  int arcs = 0, paths = 0;
  double width = 0;
  for (size_t i = 0; i < std::size(runs); ++i) {
    TkvSHXVertexList poly;
    TkvFontParams p;
    list.GetTextPolylinesByStyle(runs[i].Style, runs[i].Text, u"", runs[i].Styles, poly, 932, p);
    ASSERT_FALSE(poly.empty()) << runs[i].Note;
    const double left = 20, base = 80 + lineHeight * i;
    const double k = 32 / p.Above;  // every run drawn 32 pixels high whatever its font's units
    body << "  <!-- " << runs[i].Note << " -->\n";
    body << "  <line x1='" << left << "' y1='" << base << "' x2='" << left + p.Right * k
         << "' y2='" << base << "' stroke='#ccc'/>\n";
    body << "  <path d='" << PathOf(poly, left, base, k, arcs) << "'/>\n";
    width = std::max(width, left + p.Right * k + 20);
    ++paths;
  }
  const fs::path file = qtest::ArtifactsDir() / "shx_text.svg";
  {
    std::ofstream out(file, std::ios::trunc);
    out << "<svg xmlns='http://www.w3.org/2000/svg' width='" << width << "' height='"
        << lineHeight * std::size(runs) + 40 << "'>\n";
    out << "  <rect width='100%' height='100%' fill='white'/>\n";
    out << "  <g fill='none' stroke='black' stroke-width='1.5' stroke-linecap='round'>\n" << body.str() << "  </g>\n";
    out << "</svg>\n";
    ASSERT_TRUE(out.good());
  }
  EXPECT_EQ(paths, 4);
  EXPECT_GT(arcs, 6) << "circles of O, arcs of S and ?";
  EXPECT_GT(fs::file_size(file), 1000u);
}
