// SVG fixtures drawn by our renderer and by rsvg-convert (Debian librsvg2-bin), compared pixel by pixel; plotutils'
// SVG output loaded. Both pictures of every fixture go to the artifacts for a person to look at.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "formats/SVGText.h"
#include "picture/PictureModule.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RasterCanvas.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/TestSupport.h"
#include "SvgTestSupport.h"

namespace svg_render_test {

using namespace svgtest;

// The share of pixels whose channels differ by more than 64 in any of red, green and blue.
double SvgRenderDifference(const gfx::Bitmap& A, const gfx::Bitmap& B)
{
  if (A.width() != B.width() || A.height() != B.height()) return 1;
  int64_t differ = 0;
  for (int y = 0; y < A.height(); ++y)
    for (int x = 0; x < A.width(); ++x) {
      const TColor a = A.pixel(x, y), b = B.pixel(x, y);
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 64) {
          ++differ;
          break;
        }
    }
  return static_cast<double>(differ) / (static_cast<double>(A.width()) * A.height());
}

// Fixtures whose drawing fills their 200 x 200 canvas exactly (a white square under everything), so that our
// renderer, which fits the drawing's extents into the bitmap, and rsvg place them alike.
struct SvgRenderFixture {
  const char* Name;
  const char* Content;
};

const SvgRenderFixture kSvgRenderFixtures[] = {
    {"rects", R"svg(<rect x="20" y="20" width="100" height="60" fill="#ff0000"/>
<rect x="60" y="100" width="120" height="80" rx="20" fill="#0000ff"/>)svg"},
    {"circles", R"svg(<circle cx="60" cy="60" r="40" fill="#008000"/><ellipse cx="130" cy="140" rx="60" ry="30"
fill="#ff00ff"/>)svg"},
    {"polygons", R"svg(<polygon points="100,10 190,190 10,190" fill="#ffa500"/>
<g transform="translate(100,100) rotate(45)"><rect x="-30" y="-30" width="60" height="60" fill="#000080"/></g>)svg"},
    {"styles", R"svg(<style>.a { fill: #800000 } rect.b { fill: #008080 }</style>
<circle class="a" cx="50" cy="150" r="40"/><rect class="b" x="110" y="10" width="80" height="80"/>
<defs><symbol id="s"><circle cx="20" cy="20" r="20" fill="#808000"/></symbol></defs>
<use href="#s" x="120" y="120"/>)svg"},
    {"strokes", R"svg(<rect x="20" y="20" width="160" height="60" fill="none" stroke="#0000ff" stroke-width="8"/>
<line x1="20" y1="120" x2="180" y2="180" stroke="#ff0000" stroke-width="6" stroke-linecap="round"/>
<circle cx="60" cy="150" r="25" fill="none" stroke="#008000" stroke-width="4"/>)svg"},
    {"clip", R"svg(<clipPath id="c"><rect x="20" y="20" width="60" height="60"/><circle cx="140" cy="140" r="40"/>
</clipPath><g clip-path="url(#c)"><rect width="200" height="200" fill="#0000ff"/></g>)svg"},
    {"paths", R"svg(<path d="M20 100 A80 80 0 0 1 180 100 Z" fill="#ff0000"/>
<path d="M20 190 C60 120 140 120 180 190 Z M90 170 h20 v15 h-20 z" fill="#0000ff" fill-rule="evenodd"/>)svg"},
    {"gradients", R"svg(<defs><linearGradient id="lg"><stop offset="0" stop-color="#ff0000"/>
<stop offset="1" stop-color="#0000ff"/></linearGradient>
<radialGradient id="rg" cx="0.5" cy="0.5" r="0.5"><stop offset="0%" stop-color="#ffff00"/>
<stop offset="100%" stop-color="#008000"/></radialGradient></defs>
<rect x="10" y="10" width="180" height="80" fill="url(#lg)"/><circle cx="100" cy="145" r="50" fill="url(#rg)"/>)svg"},
    {"clip_moved", R"svg(<clipPath id="m"><rect width="60" height="40"/></clipPath>
<g transform="translate(50,70)" clip-path="url(#m)"><circle cx="30" cy="20" r="45" fill="#ff0000"/></g>)svg"},
    {"pattern", R"svg(<defs><pattern id="pt" width="40" height="40" patternUnits="userSpaceOnUse">
<rect width="20" height="20" fill="#ff0000"/><circle cx="30" cy="30" r="8" fill="#0000ff"/></pattern></defs>
<rect x="20" y="20" width="160" height="160" fill="url(#pt)"/>)svg"},
};

// Draws a fixture on a white 200 x 200 canvas with rsvg-convert and with our renderer (both saved to the
// artifacts) and answers the share of differing pixels.
double SvgRenderCompare(const char* AName, const std::string& AContent)
{
  qtest::TempDir folder;
  const std::string text = std::string(R"svg(<svg xmlns="http://www.w3.org/2000/svg"
xmlns:xlink="http://www.w3.org/1999/xlink" width="200" height="200"><rect width="200" height="200" fill="#ffffff"/>)svg") + AContent + "</svg>";
  const auto svg = folder / (std::string(AName) + ".svg");
  std::ofstream(svg) << text;
  const auto theirs = qtest::ArtifactsDir() / ("svg_render_" + std::string(AName) + "_rsvg.png");
  if (std::system(("rsvg-convert -b white -w 200 -h 200 -o '" + theirs.string() + "' '" + svg.string() + "'").c_str()) !=
      0)
    return 1;
  const std::string pngBytes = qtest::ReadFileBytes(theirs);
  const gfx::Bitmap reference =
      gfx::DecodePng(std::span(reinterpret_cast<const uint8_t*>(pngBytes.data()), pngBytes.size()));
  auto image = SvgLoad(text);
  gfx::Bitmap ours(200, 200, gfx::pf24bit);
  image->SetStretch(false);
  image->SetIsWithoutBorder(true);
  image->Draw(ours.canvas(), {0, 0, 200, 200});
  gfx::WritePng(ours, qtest::ArtifactsDir() / ("svg_render_" + std::string(AName) + "_ours.png"));
  return SvgRenderDifference(ours, reference);
}

TEST(SvgRender, ShapeFixturesLookAlikeInOurRendererAndInRsvg)
{
  QV_SKIP_UNLESS(qtest::HasCommand("rsvg-convert"), "rsvg-convert (librsvg2-bin)");
  // Pattern tiles are drawn through the picture module's hooks, as in the application.
  InitializePictureModule();
  for (const SvgRenderFixture& f : kSvgRenderFixtures) {
    const double difference = SvgRenderCompare(f.Name, f.Content);
    RecordProperty(std::string("difference_") + f.Name, std::to_string(difference));
    // Edges are smoothed differently: a few per cent of the pixels may differ.
    EXPECT_LT(difference, 0.03) << f.Name;
  }
}

TEST(SvgRender, TextLooksAlikeInOurRendererAndInRsvg)
{
  QV_SKIP_UNLESS(qtest::HasCommand("rsvg-convert"), "rsvg-convert (librsvg2-bin)");
  // Filled text, outlined text centred on its x, a span going on after a run, and glyphs along a path.
  const double difference = SvgRenderCompare("text", R"svg(<g font-family="Arial"><text x="20" y="60" font-size="48" fill="#0000ff">Hello</text>
<text x="100" y="120" font-size="40" text-anchor="middle" fill="none" stroke="#ff0000" stroke-width="2">SVG</text>
<text x="20" y="180" font-size="30" fill="#008000">Ab <tspan fill="#000000">cd</tspan></text></g>)svg");
  RecordProperty("difference_text", std::to_string(difference));
  // Text heights follow the drawing's rule (half the pixel height of the font), a little below the font's own
  // cap height, and glyph edges are smoothed differently: up to 7 per cent of the pixels may differ (about 5 per
  // cent do with Liberation Sans standing in for Arial on both sides).
  EXPECT_LT(difference, 0.07);
}

TEST(SvgRender, OverlappingClipPolygonsCancelOut)
{
  // The clip polygons of a group are taken together by the even-odd rule: where two overlap, nothing is drawn.
  auto image = SvgLoad(R"svg(<svg width="200" height="200"><rect width="200" height="200" fill="#ffffff"/>
<clipPath id="c"><rect x="20" y="20" width="100" height="100"/><rect x="80" y="80" width="100" height="100"/>
</clipPath><g clip-path="url(#c)"><rect width="200" height="200" fill="#0000ff"/></g></svg>)svg");
  gfx::Bitmap ours(200, 200, gfx::pf24bit);
  image->SetStretch(false);
  image->SetIsWithoutBorder(true);
  image->Draw(ours.canvas(), {0, 0, 200, 200});
  gfx::WritePng(ours, qtest::ArtifactsDir() / "svg_render_clip_overlap_ours.png");
  EXPECT_EQ(ours.pixel(50, 50) & 0xFFFFFF, 0xFF0000u);   // inside one rectangle: blue
  EXPECT_EQ(ours.pixel(100, 100) & 0xFFFFFF, 0xFFFFFFu);  // inside both: cut out
  EXPECT_EQ(ours.pixel(150, 150) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(ours.pixel(10, 190) & 0xFFFFFF, 0xFFFFFFu);   // outside both
}

// Every fill takes its own fill rule, nonzero (SVG's default) or evenodd, given on the shape or inherited from a
// group, for plain and gradient fills alike: the middle of a self-intersecting star and a hole drawn the same way round
// as its outline are filled by the nonzero rule and left empty by the evenodd rule; a hole drawn the other way round is
// empty by both. rsvg draws each case alike (within smoothing).
TEST(SvgRender, FillsTakeTheirOwnFillRule)
{
  struct Case {
    const char* Name;
    const char* Shape;  // %s: the rule
    int X, Y;           // the pixel looked at
    bool FilledNonzero, FilledEvenodd;
  };
  const char* gradient = R"(<defs><linearGradient id="g"><stop offset="0" stop-color="#0000ff"/>
<stop offset="1" stop-color="#0000ff"/></linearGradient></defs>)";
  const std::string gradientHole =
      std::string(gradient) +
      R"svg(<path d="M20 20 H180 V180 H20 Z M70 70 H130 V130 H70 Z" fill="url(#g)" fill-rule="%s"/>)svg";
  const Case shapes[] = {
      {"star", R"(<polygon points="100,10 40,190 190,70 10,70 160,190" fill="#0000ff" fill-rule="%s"/>)", 100, 115,
       true, false},
      {"star_point", R"(<polygon points="100,10 40,190 190,70 10,70 160,190" fill="#0000ff" fill-rule="%s"/>)", 100,
       40, true, true},
      {"hole", R"(<path d="M20 20 H180 V180 H20 Z M70 70 H130 V130 H70 Z" fill="#0000ff" fill-rule="%s"/>)", 100, 100,
       true, false},
      {"hole_reversed", R"(<path d="M20 20 H180 V180 H20 Z M70 70 V130 H130 V70 Z" fill="#0000ff" fill-rule="%s"/>)",
       100, 100, false, false},
      {"hole_inherited", R"(<g fill-rule="%s"><path d="M20 20 H180 V180 H20 Z M70 70 H130 V130 H70 Z"
fill="#0000ff"/></g>)", 100, 100, true, false},
      {"hole_gradient", gradientHole.c_str(), 100, 100, true, false},
  };
  // Our renderer is checked without rsvg-convert too; its reference pictures need it.
  const bool rsvg = qtest::PrerequisiteOrNote(qtest::HasCommand("rsvg-convert"), "rsvg-convert (librsvg2-bin)");
  qtest::TempDir folder;
  for (const Case& c : shapes)
    for (const char* rule : {"nonzero", "evenodd"}) {
      const std::string name = std::string("fill_rule_") + c.Name + "_" + rule;
      const bool filled = std::string(rule) == "nonzero" ? c.FilledNonzero : c.FilledEvenodd;
      const uint32_t expected = filled ? 0xFF0000u : 0xFFFFFFu;  // blue or white
      char shape[512];
      std::snprintf(shape, sizeof shape, c.Shape, rule);
      const std::string text = std::string(R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200">
<rect width="200" height="200" fill="#ffffff"/>)svg") + shape + "</svg>";
      auto image = SvgLoad(text);
      gfx::Bitmap ours(200, 200, gfx::pf24bit);
      image->SetStretch(false);
      image->SetIsWithoutBorder(true);
      image->Draw(ours.canvas(), {0, 0, 200, 200});
      gfx::WritePng(ours, qtest::ArtifactsDir() / ("svg_render_" + name + "_ours.png"));
      EXPECT_EQ(ours.pixel(c.X, c.Y) & 0xFFFFFF, expected) << name;
      EXPECT_EQ(ours.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu) << name;  // outside: white
      if (!rsvg) continue;
      const auto svg = folder / (name + ".svg");
      std::ofstream(svg) << text;
      const auto theirs = qtest::ArtifactsDir() / ("svg_render_" + name + "_rsvg.png");
      ASSERT_EQ(std::system(("rsvg-convert -b white -w 200 -h 200 -o '" + theirs.string() + "' '" + svg.string() +
                             "'").c_str()),
                0);
      const std::string pngBytes = qtest::ReadFileBytes(theirs);
      const gfx::Bitmap reference =
          gfx::DecodePng(std::span(reinterpret_cast<const uint8_t*>(pngBytes.data()), pngBytes.size()));
      EXPECT_EQ(reference.pixel(c.X, c.Y) & 0xFFFFFF, expected) << name;
      EXPECT_LT(SvgRenderDifference(ours, reference), 0.03) << name;
    }
}

TEST(SvgRender, PlotutilsOutputLoads)
{
  QV_SKIP_UNLESS(qtest::HasCommand("graph"), "graph (plotutils)");
  qtest::TempDir folder;
  {
    std::ofstream data(folder / "data.txt");
    data << "0 0\n1 1\n2 4\n3 9\n4 3.5\n";
  }
  const auto out = folder / "plot.svg";
  ASSERT_EQ(std::system(("graph -T svg -C -m 2 -S 4 0.05 -L 'A title' < '" + (folder / "data.txt").string() + "' > '" +
                         out.string() + "'")
                            .c_str()),
            0);
  const std::string bytes = qtest::ReadFileBytes(out);
  auto image = SvgLoad(bytes);
  std::vector<TkvSVGContainer*> all;
  SvgCollectAll(SvgModelBlock(*image), all);
  // The frame, the ticks and the data come as lines, polylines and rectangles, the labels as texts.
  size_t shapes = 0, texts = 0;
  for (TkvSVGContainer* c : all) {
    if (dynamic_cast<TkvSVGLine*>(c) || dynamic_cast<TkvSVGPoly*>(c) || dynamic_cast<TkvSVGRect*>(c)) ++shapes;
    if (auto* text = dynamic_cast<TkvSVGText*>(c); text && !SvgGeometry(*text).empty()) ++texts;
  }
  EXPECT_GT(shapes, 10u);
  EXPECT_GT(texts, 5u);
  gfx::Bitmap bitmap(800, 600, gfx::pf24bit);
  image->Draw(bitmap.canvas(), {0, 0, 800, 600});
  gfx::WritePng(bitmap, qtest::ArtifactsDir() / "svg_render_plotutils.png");
}

}  // namespace svg_render_test
