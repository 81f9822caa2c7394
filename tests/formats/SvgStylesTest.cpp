// SVG gradients and patterns: the fill styles they register, the references between them, and the fills that use
// them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConvPolylines.h"
#include "entities/DXFConvFills.h"
#include "formats/SVGReader.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"
#include "SvgTestSupport.h"

namespace svg_styles_test {

using namespace svgtest;

std::unique_ptr<TkvSVGImage> SvgStylesLoad(const std::string& AContent)
{
  return SvgLoad("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">" + AContent +
                 "</svg>");
}

TkvCADStyleFill* SvgStylesFind(TkvSVGImage& AImage, const char16_t* AName)
{
  auto* doc = dynamic_cast<TkvSVGConverter*>(AImage.GetConverter());
  return doc ? doc->FillStyle(AName) : nullptr;
}

TkvCADStyleGradient* SvgStylesGradient(TkvSVGImage& AImage, const char16_t* AName)
{
  return dynamic_cast<TkvCADStyleGradient*>(SvgStylesFind(AImage, AName));
}

// The style fill an SVG entity built in its own block; nil when it built none.
TkvCADFill* SvgStylesFillOf(const TkvSVGContainer& AEntity)
{
  for (TkvDXFEntity* e : SvgGeometry(AEntity))
    if (auto* fill = dynamic_cast<TkvCADFill*>(e)) return fill;
  return nullptr;
}

TEST(SvgStyles, GradientGeometryUnitsAndDefaults)
{
  struct Case {
    const char* Element;
    TkvStyleFillUnits Units;
    double X1, Y1, X2, Y2, R;
  };
  const Case cases[] = {
      // Stops only: 0 to 100 per cent along X of the box.
      {R"svg(<linearGradient id="g"><stop offset="0"/><stop offset="1" stop-color="red"/></linearGradient>)svg",
       sfObjectBoundingBox, 0, 0, 100, 0, 0},
      // Fractions of the box are per cent; per cent stays per cent.
      {R"svg(<linearGradient id="g" x1="0.5" y1="50%" x2="1"/>)svg", sfObjectBoundingBox, 50, 50, 100, 0, 0},
      // User space keeps the numbers; the units attribute counts wherever it stands.
      {R"svg(<linearGradient id="g" x1="10" y1="5" x2="30" gradientUnits="userSpaceOnUse"/>)svg", sfUserSpaceOnUse, 10, 5,
       30, 0, 0},
      // Units alone give no geometry: the box units come back.
      {R"svg(<linearGradient id="g" gradientUnits="userSpaceOnUse"/>)svg", sfObjectBoundingBox, 0, 0, 100, 0, 0},
      // A radial gradient without a focus has it at its centre.
      {R"svg(<radialGradient id="g" cx="0.25" cy="0.75" r="0.5"/>)svg", sfObjectBoundingBox, 25, 75, 25, 75, 50},
      {R"svg(<radialGradient id="g" fx="0.1"/>)svg", sfObjectBoundingBox, 50, 50, 10, 50, 50},
  };
  for (const Case& c : cases) {
    auto image = SvgStylesLoad(std::string("<defs>") + c.Element + "</defs>");
    TkvCADStyleGradient* g = SvgStylesGradient(*image, u"g");
    ASSERT_NE(g, nullptr) << c.Element;
    EXPECT_EQ(g->GetUnits(), c.Units) << c.Element;
    EXPECT_DOUBLE_EQ(g->GetX1(), c.X1) << c.Element;
    EXPECT_DOUBLE_EQ(g->GetY1(), c.Y1) << c.Element;
    EXPECT_DOUBLE_EQ(g->GetX2(), c.X2) << c.Element;
    EXPECT_DOUBLE_EQ(g->GetY2(), c.Y2) << c.Element;
    EXPECT_DOUBLE_EQ(g->GetR(), c.R) << c.Element;
    EXPECT_EQ(g->GetLinear(), std::string(c.Element).starts_with("<linear")) << c.Element;
  }
}

TEST(SvgStyles, StopsTakeThePreviousOffsetAndCarryTheirOpacity)
{
  auto image = SvgStylesLoad(R"svg(<linearGradient id="g"><stop offset="0.25" stop-color="#0000ff"/>
<stop style="stop-color:#00ff00; stop-opacity:0.5"/><stop stop-color="#ff0000"/></linearGradient>)svg");
  TkvCADStyleGradient* g = SvgStylesGradient(*image, u"g");
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->Stops(), nullptr);
  // The three stand at 25 per cent; the style adds the first colour at 0 and the last at 100.
  std::vector<float> offsets;
  std::vector<uint32_t> colors;
  for (const TkvGradientStop& s : *g->Stops()) {
    offsets.push_back(s.Offset);
    colors.push_back(s.Color);
  }
  EXPECT_EQ(offsets, (std::vector<float>{0, 25, 25, 25, 100}));
  // Colours are 0x00BBGGRR; half opacity rides in the top byte.
  EXPECT_EQ(colors, (std::vector<uint32_t>{0xFF0000u, 0xFF0000u, 0x7F00FF00u, 0x0000FFu, 0x0000FFu}));
}

TEST(SvgStyles, ReferencesBetweenGradientsEndAndStandInAnyOrder)
{
  // b is used before it stands, refers to a with the stops; c and d refer to each other; e refers to nothing.
  auto image = SvgStylesLoad(R"svg(<rect width="10" height="10" fill="url(#b)"/>
<linearGradient id="a"><stop offset="0" stop-color="#000"/><stop offset="1" stop-color="#fff"/></linearGradient>
<linearGradient id="b" xlink:href="#a" x2="0.5"/>
<linearGradient id="c" href="#d" x1="1"/><linearGradient id="d" href="#c" x1="1"/>
<linearGradient id="e" href="#missing" x1="1"/>)svg");
  TkvCADStyleGradient *a = SvgStylesGradient(*image, u"a"), *b = SvgStylesGradient(*image, u"b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetHRef(), a);
  EXPECT_EQ(b->Stops(), nullptr);
  EXPECT_EQ(b->EffectiveStops(), a->Stops());
  TkvCADStyleGradient *c = SvgStylesGradient(*image, u"c"), *d = SvgStylesGradient(*image, u"d");
  ASSERT_NE(c, nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(c->GetHRef(), d);
  EXPECT_EQ(d->GetHRef(), c);
  EXPECT_EQ(c->EffectiveStops(), nullptr);
  TkvCADStyleGradient* e = SvgStylesGradient(*image, u"e");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetHRef(), nullptr);

  const auto leaves = SvgLeaves(*image);
  ASSERT_EQ(leaves.size(), 1u);
  TkvCADFill* fill = SvgStylesFillOf(*leaves[0]);
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->GetStyleFill(), b);
  EXPECT_FALSE(IsInvalidBox(fill->GetBox()));
}

TEST(SvgStyles, ElementsThatBuildNoStyle)
{
  // Without an id, without attributes, a pattern without content or one that stands after the fill: a fill naming
  // them is black.
  auto image = SvgStylesLoad(R"svg(<linearGradient><stop offset="0"/></linearGradient><radialGradient/>
<pattern id="p" width="10" height="10"/>
<rect width="5" height="5" fill="url(#p)"/><rect width="5" height="5" fill="url(#late)"/>
<rect width="5" height="5" fill="url(#nowhere)"/>
<pattern id="late" width="4" height="4" patternUnits="userSpaceOnUse"><rect width="2" height="2"/></pattern>)svg");
  auto* doc = dynamic_cast<TkvSVGConverter*>(image->GetConverter());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->FillStyle(u"p"), nullptr);
  // The late pattern is there for fills after it.
  EXPECT_NE(doc->FillStyle(u"late"), nullptr);
  const auto leaves = SvgLeaves(*image);
  ASSERT_EQ(leaves.size(), 3u);
  for (TkvSVGContainer* leaf : leaves) {
    EXPECT_EQ(SvgStylesFillOf(*leaf), nullptr);
    const auto parts = SvgGeometry(*leaf);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(ColorCADToColor(parts[0]->GetColorCAD()), 0u);
  }
}

TEST(SvgStyles, PatternsClipUserSpaceContentAndTakeBoxContentAsItIs)
{
  auto image = SvgStylesLoad(R"svg(<defs>
<pattern id="u" x="2" y="3" width="10" height="8" patternUnits="userSpaceOnUse" viewBox="0 0 20 16">
<circle cx="10" cy="8" r="12" fill="#f00"/></pattern>
<pattern id="b" width="0.25" height="0.5" patternContentUnits="objectBoundingBox">
<rect width="0.2" height="0.2" fill="#00f"/><rect x="0.5" width="0.2" height="0.2"/></pattern>
<pattern id="chain" href="#u" width="5" height="5"><rect width="1" height="1"/></pattern></defs>
<rect width="40" height="40" fill="url(#u)"/>)svg");
  auto* u = dynamic_cast<TkvCADStylePattern*>(SvgStylesFind(*image, u"u"));
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->GetUnits(), sfUserSpaceOnUse);
  EXPECT_FALSE(u->GetContentUnits());
  EXPECT_DOUBLE_EQ(u->GetX1(), 2);
  EXPECT_DOUBLE_EQ(u->GetY1(), 3);
  EXPECT_DOUBLE_EQ(u->GetWidth(), 10);
  EXPECT_DOUBLE_EQ(u->GetHeight(), 8);
  EXPECT_TRUE(u->HasViewBox());
  // User-space content: one group cut to the tile's rectangle, standing on its own.
  ASSERT_EQ(u->Count(), 1);
  auto* group = dynamic_cast<TkvSVGGroup*>(u->GetEntity(0));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Owner(), nullptr);
  ASSERT_EQ(group->ClipLists().size(), 1u);
  const std::vector<TF2DPoint>& clip = group->ClipLists()[0];
  ASSERT_EQ(clip.size(), 4u);
  EXPECT_EQ(clip[2].X, 10);
  EXPECT_EQ(clip[2].Y, 8);
  EXPECT_FALSE(IsInvalidBox(u->GetBox()));

  // Box content: the shapes themselves, in order, without a group.
  auto* b = dynamic_cast<TkvCADStylePattern*>(SvgStylesFind(*image, u"b"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetUnits(), sfObjectBoundingBox);
  EXPECT_TRUE(b->GetContentUnits());
  EXPECT_DOUBLE_EQ(b->GetWidth(), 25);
  ASSERT_EQ(b->Count(), 2);
  EXPECT_NE(dynamic_cast<TkvSVGRect*>(b->GetEntity(0)), nullptr);
  // Content paints as the outermost element does where it gives nothing: a black fill, no stroke (so no outline).
  auto* plain = dynamic_cast<TkvSVGRect*>(b->GetEntity(1));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->StrokeColor(), kvSvgColorNone);
  EXPECT_EQ(plain->FillColor().Color, 0u);
  for (TkvDXFEntity* e : SvgGeometry(*plain)) EXPECT_EQ(dynamic_cast<TkvCADBasePolyline*>(e), nullptr);

  auto* chain = dynamic_cast<TkvCADStylePattern*>(SvgStylesFind(*image, u"chain"));
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->GetHRef(), u);

  const auto leaves = SvgLeaves(*image);
  ASSERT_EQ(leaves.size(), 1u);
  TkvCADFill* fill = SvgStylesFillOf(*leaves[0]);
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->GetStyleFill(), u);
}

TEST(SvgStyles, AReloadStartsWithFreshStyles)
{
  auto image = SvgStylesLoad(R"svg(<pattern id="p" width="4" height="4" patternUnits="userSpaceOnUse">
<rect width="2" height="2"/></pattern><rect width="8" height="8" fill="url(#p)"/>)svg");
  ASSERT_NE(SvgStylesFind(*image, u"p"), nullptr);
  const std::string second = R"svg(<svg xmlns="http://www.w3.org/2000/svg"><linearGradient id="q" x1="1"/></svg>)svg";
  plat::TMemoryStream stream{std::vector<uint8_t>(second.begin(), second.end())};
  image->loadFromStream(stream);
  EXPECT_EQ(SvgStylesFind(*image, u"p"), nullptr);
  EXPECT_NE(SvgStylesGradient(*image, u"q"), nullptr);
}

}  // namespace svg_styles_test
