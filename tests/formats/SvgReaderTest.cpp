// The SVG picture and reader: structure, styles and classes, lengths, references, and hostile input.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvPolylines.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvImages.h"
#include "support/TestSupport.h"
#include "formats/SVGReader.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"
#include "document/DXFConvModule.h"
#include "platform/Streams.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Screen.h"
#include "SvgTestSupport.h"
#include "ZipTestSupport.h"

namespace svg_reader_test {

using namespace svgtest;

TEST(SvgReader, ShapesOfAPlainFileLoadIntoTheModel)
{
  auto image = SvgLoad(R"(<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">
  <rect x="10" y="20" width="30" height="40" stroke="red" fill="none"/>
  <circle cx="50" cy="50" r="10" stroke="blue"/>
</svg>)");
  // The leaves come in document order, which the indices below rely on.
  const auto shapes = SvgLeaves(*image);
  ASSERT_EQ(shapes.size(), 2u);
  auto* rect = dynamic_cast<TkvSVGRect*>(shapes[0]);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->StrokeColor(), 0x0000FFu);
  const auto geometry = SvgGeometry(*rect);
  // The rectangle has no fill, so the outline is its only part; the circle below has both.
  ASSERT_EQ(geometry.size(), 1u);
  EXPECT_EQ(geometry[0]->GetEntType(), ceLWPolyline);
  auto* circle = dynamic_cast<TkvSVGCircle*>(shapes[1]);
  ASSERT_NE(circle, nullptr);
  // A fill (black by default) and the stroke.
  const auto circleParts = SvgGeometry(*circle);
  ASSERT_EQ(circleParts.size(), 2u);
  EXPECT_NE(dynamic_cast<TkvCADPolyPolygon*>(circleParts[0]), nullptr);
  EXPECT_EQ(circleParts[1]->GetEntType(), ceCircle);
  // The outer element fits the extent of its content (50 x 40) into its width and height by the smaller ratio (2.5),
  // and turns Y upwards.
  const TFRect box = image->GetConverter()->GetModelLayout()->GetBox();
  // The content spans X 10 to 60 and Y 20 to 60. The ratios are 200 / 50 = 4 and 100 / 40 = 2.5,
  // so X becomes 25 to 150, and Y, with its sign turned, -50 to -150.
  EXPECT_NEAR(box.Left, 25, 1e-6);
  EXPECT_NEAR(box.Right, 150, 1e-6);
  EXPECT_NEAR(box.Top, -50, 1e-6);
  EXPECT_NEAR(box.Bottom, -150, 1e-6);
}


// The one SVG entity of a file whose outer element holds AContent.
std::unique_ptr<TkvSVGImage> SvgReaderLoadBody(const std::string& AContent, const std::string& ASvgAttributes = "")
{
  // ASvgAttributes is put directly behind the closing quote of the last namespace, so a text that
  // is not empty must begin with a space. The xlink namespace is declared for the bodies that use
  // xlink:href.
  return SvgLoad("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"" +
                 ASvgAttributes + ">" + AContent + "</svg>");
}

TEST(SvgReader, AnSvgInAnHtmlBodyLoadsAndUnknownElementsAreSkipped)
{
  auto image = SvgLoad(R"(<html><head><title>t</title></head><body><p>text</p>
<svg><title>x</title><desc><rect width="5" height="5"/></desc><metadata><circle r="3"/></metadata>
<filter><circle r="2"/></filter><foreignObject>a</foreignObject><rect x="1" y="1" width="2" height="2" stroke="black"/></svg></body></html>)");
  const auto leaves = SvgLeaves(*image);
  // The shapes inside desc, metadata and filter are skipped together with their parents; were
  // their contents still read, there would be more than one leaf.
  ASSERT_EQ(leaves.size(), 1u);
  EXPECT_NE(dynamic_cast<TkvSVGRect*>(leaves[0]), nullptr);
  // html, head and body add nothing themselves: the svg element is the only entity of the model.
  EXPECT_EQ(SvgChildren(SvgModelBlock(*image)).size(), 1u);
}

// (An empty file, or one of fewer bytes than "<svg", is refused: tests/formats/ShortFilesTest.cpp.)
TEST(SvgReader, BrokenSourcesGiveAnEmptyDrawing)
{
  const std::vector<std::vector<uint8_t>> cases = {
      {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3, 0xFF},  // a gzip member that breaks at once
      {0x1F, 0x8B, 0x77, 0x77},                    // a gzip header of an unknown method
      {'<', 's', 'v', 'g'},                        // an element cut off
  };
  for (const auto& bytes : cases) {
    // Loading must give a picture here and not throw, so an exception would fail the test as much
    // as a leaf would.
    auto image = SvgLoadBytes(bytes);
    EXPECT_TRUE(SvgLeaves(*image).empty()) << bytes.size();
  }
}

TEST(SvgReader, TheSvgzCopyGivesTheSameDrawing)
{
  const std::string text = R"(<svg><rect x="1" y="2" width="3" height="4" stroke="red"/>
<circle cx="5" cy="5" r="2" fill="blue"/><polygon points="0,0 4,0 4,4"/></svg>)";
  auto plain = SvgLoad(text);
  // The same text goes in as gzip bytes, so the reader has to recognise the packing from the
  // content; no file name is involved.
  auto packed = SvgLoadBytes(ziptest::MakeGzip(text));
  const auto a = SvgLeaves(*plain), b = SvgLeaves(*packed);
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), a.size());
  // The shapes are compared pairwise by index, so their order has to match as well as their kinds
  // and boxes.
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i]->SVGType(), b[i]->SVGType());
    const TFRect ba = a[i]->GetBox(), bb = b[i]->GetBox();
    EXPECT_DOUBLE_EQ(ba.Left, bb.Left);
    EXPECT_DOUBLE_EQ(ba.Top, bb.Top);
    EXPECT_DOUBLE_EQ(ba.Right, bb.Right);
    EXPECT_DOUBLE_EQ(ba.Bottom, bb.Bottom);
  }
}

TEST(SvgReader, PercentagesAgainstTheScreenAndTheOuterSvg)
{
  struct Case {
    std::string Outer;
    double Width, Height, Radius;
  };
  // Before the outer element gives a size, the screen (1024 x 768); then that size. The radius uses the diagonal.
  const Case cases[] = {
      {R"( width="50%" height="50%")", 256, 192, 0.1 * std::sqrt((512.0 * 512 + 384 * 384) / 2)},
      {R"( width="200" height="100")", 100, 50, 0.1 * std::sqrt((200.0 * 200 + 100 * 100) / 2)},
      {"", 512, 384, 0.1 * std::sqrt((1024.0 * 1024 + 768 * 768) / 2)},
  };
  // The screen is the platform's setting: 1024 x 768 here.
  struct SvgReaderScreen {
    // The screen metrics are global. They are saved here and put back by the destructor, so a
    // failed ASSERT that leaves the test early still restores them for the tests that follow.
    gfx::ScreenMetrics Saved = gfx::Screen();
    SvgReaderScreen()
    {
      // Starting from the saved metrics keeps the other settings as they were; only the size
      // changes.
      gfx::ScreenMetrics screen = Saved;
      screen.width = 1024;
      screen.height = 768;
      gfx::SetScreen(screen);
    }
    ~SvgReaderScreen() { gfx::SetScreen(Saved); }
  } screen;
  for (const Case& c : cases) {
    auto image = SvgReaderLoadBody(R"(<rect width="50%" height="50%" rx="10%"/>)", c.Outer);
    const auto leaves = SvgLeaves(*image);
    ASSERT_EQ(leaves.size(), 1u);
    auto* rect = dynamic_cast<TkvSVGRect*>(leaves[0]);
    ASSERT_NE(rect, nullptr);
    EXPECT_NEAR(rect->Size().X, c.Width, 1e-9) << c.Outer;
    EXPECT_NEAR(rect->Size().Y, c.Height, 1e-9) << c.Outer;
    EXPECT_NEAR(rect->RX(), c.Radius, 1e-9) << c.Outer;
  }
}

TEST(SvgReader, UnitsOfLengths)
{
  // Lengths become pixels at 96 to the inch: 3pt is 3 x 96 / 72 = 4, 1pc is 16, and 10mm is 10 x
  // 96 / 25.4 = 37.795. An em is the font size, 12 by default, so 2em is 24.
  const std::pair<std::string, double> cases[] = {{"2", 2},      {"2px", 2},       {"1in", 96},  {"3pt", 4},
                                                  {"1pc", 16},   {"10mm", 37.795275590551},      {"1cm", 37.795275590551},
                                                  {"2em", 24},   {"0in", 0}};
  for (const auto& [text, expected] : cases) {
    // The stroke width serves as the probe because it is a length that can be read back directly
    // from the element.
    auto image = SvgReaderLoadBody("<circle r=\"1\" stroke-width=\"" + text + "\" stroke=\"red\"/>");
    const auto leaves = SvgLeaves(*image);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_NEAR(leaves[0]->StrokeWidth(), expected, 1e-9) << text;
  }
}

TEST(SvgReader, ALateUseIsResolvedAndTheExtentsGrow)
{
  // The use stands before the circle it names, so the reference cannot be resolved at the moment
  // the use is read.
  auto image = SvgReaderLoadBody(R"(<use xlink:href="#late" x="100"/><circle id="late" cx="0" cy="0" r="5" stroke="red"/>)");
  const auto leaves = SvgLeaves(*image);
  ASSERT_EQ(leaves.size(), 2u);
  auto* use = dynamic_cast<TkvSVGUse*>(leaves[0]);
  ASSERT_NE(use, nullptr);
  // The use keeps a pointer to the original circle, while its own block holds a copy to draw. The
  // copy is not counted among the leaves, which is why there are two and not three.
  EXPECT_EQ(use->Eref(), leaves[1]);
  ASSERT_EQ(SvgChildren(use->GetBlock()).size(), 1u);
  // The copy 100 units to the right is inside the drawing's box (X is not mirrored).
  const TFRect box = image->GetConverter()->GetModelLayout()->GetBox();
  // The original spans -5 to 5 and the copy 95 to 105. The outer svg has no size, so no scaling
  // changes these numbers.
  EXPECT_NEAR(box.Left, -5, 1e-6);
  EXPECT_NEAR(box.Right, 105, 1e-6);
}

TEST(SvgReader, DuplicateSelectorsTakeTheDeclarationsThatSortFirst)
{
  auto image = SvgReaderLoadBody(R"(<style>.a { stroke: red } /* .a { stroke: lime } */ .a { stroke: blue }</style>
<circle class="a" r="1"/>)");
  const auto leaves = SvgLeaves(*image);
  ASSERT_EQ(leaves.size(), 1u);
  EXPECT_EQ(leaves[0]->StrokeColor(), 0xFF0000u);  // "stroke: blue" sorts before "stroke: red"
}

TEST(SvgReader, SelectorRulesByKindAndClass)
{
  // The rules stand in a CDATA section, which has to be read as style text just like plain
  // content. Each rule tries a different sort of selector.
  auto image = SvgReaderLoadBody(R"(<style><![CDATA[
circle { stroke: red } polygon { stroke: lime } polyline { stroke-width: 7 } rect.a { stroke: yellow }
]]></style>
<circle r="1"/><polygon points="0,0 1,1 1,0"/><polyline points="0,0 1,1"/><ellipse class="a" rx="2" ry="1"/>)");
  const auto leaves = SvgLeaves(*image);
  ASSERT_EQ(leaves.size(), 4u);
  EXPECT_EQ(leaves[0]->StrokeColor(), 0x0000FFu);     // the kind's rule
  EXPECT_EQ(leaves[1]->StrokeColor(), kvSvgColorNone);  // "polygon" names no kind
  EXPECT_EQ(leaves[1]->StrokeWidth(), 7);              // polygons are polylines
  EXPECT_EQ(leaves[2]->StrokeWidth(), 7);
  EXPECT_EQ(leaves[3]->StrokeColor(), 0x00FFFFu);     // rect.a is .a, whatever the kind
}

TEST(SvgReader, InheritanceAndTheMask)
{
  // The inner group has no attributes of its own, so the inherited values must pass through two
  // levels to reach the shapes.
  auto image = SvgReaderLoadBody(R"(<g stroke="red" stroke-width="3" fill-rule="evenodd" stroke-miterlimit="9"
stroke-opacity="0.2"><g><rect width="1" height="1" stroke="blue"/><circle r="1"/></g></g>)");
  const auto leaves = SvgLeaves(*image);
  ASSERT_EQ(leaves.size(), 2u);
  EXPECT_EQ(leaves[0]->StrokeColor(), 0xFF0000u);
  EXPECT_EQ(leaves[1]->StrokeColor(), 0x0000FFu);
  EXPECT_EQ(leaves[1]->StrokeWidth(), 3);
  // The mask marks only what the element itself was given. The circle answers red and 3 from its
  // ancestors, yet its own bits stay unset.
  EXPECT_TRUE(leaves[0]->Properties().Has(pmStrokeColor));
  EXPECT_FALSE(leaves[1]->Properties().Has(pmStrokeColor));
  EXPECT_FALSE(leaves[1]->Properties().Has(pmStrokeWidth));
  // The fill rule is inherited like the fill; miter limit and stroke opacity are never kept: 4 and 1 whatever the file
  // says.
  EXPECT_EQ(leaves[0]->FillRule(), 1);
  EXPECT_EQ(leaves[1]->FillRule(), 1);
  EXPECT_FALSE(leaves[1]->Properties().Has(pmFillRule));
  EXPECT_EQ(leaves[1]->StrokeMiterlimit(), 4);
  EXPECT_EQ(leaves[1]->StrokeOpacity(), 1);
}

TEST(SvgReader, AStyleAttributeEqualsTheSameAttributes)
{
  // The style text has uneven spaces and a unit in the width, so both have to be handled as they
  // are in attributes.
  auto image = SvgReaderLoadBody(R"(<rect width="4" height="4" style="fill:red; stroke:blue ;x:50;stroke-width:2mm"/>
<rect width="4" height="4" fill="red" stroke="blue" stroke-width="2mm"/>)");
  const auto leaves = SvgLeaves(*image);
  ASSERT_EQ(leaves.size(), 2u);
  auto* a = dynamic_cast<TkvSVGRect*>(leaves[0]);
  auto* b = dynamic_cast<TkvSVGRect*>(leaves[1]);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->FillColor(), b->FillColor());
  EXPECT_EQ(a->StrokeColor(), b->StrokeColor());
  EXPECT_EQ(a->StrokeWidth(), b->StrokeWidth());
  // Equal masks show that declarations in a style count as given on the element itself, exactly as
  // attributes do.
  EXPECT_EQ(a->Properties().Mask(), b->Properties().Mask());
  EXPECT_EQ(a->Point1().X, 0);  // geometry in a style text moves nothing
}

TEST(SvgReader, TransformsApplyRightmostFirstAndAnIdentityIsNotStored)
{
  // The custom raw string delimiter is needed because the transforms contain a closing bracket
  // directly followed by a quote.
  auto image = SvgReaderLoadBody(R"svg(<circle r="1" transform="translate(10,0) rotate(90)"/>
<circle r="1" transform="translate(10"/><circle r="1" transform="scale(1) translate(0,0)"/>)svg");
  const auto leaves = SvgLeaves(*image);
  ASSERT_EQ(leaves.size(), 3u);
  // The point (1, 0) is first turned to (0, 1) and then moved to (10, 1). In the other order it
  // would be moved to (11, 0) and turned to (0, 11).
  const TFPoint p = TransformPoint(TFPoint{1, 0, 0}, leaves[0]->TransformMatrix());
  EXPECT_NEAR(p.X, 10, 1e-9);
  EXPECT_NEAR(p.Y, 1, 1e-9);
  EXPECT_FALSE(leaves[1]->HasTransformMatrix());  // an unclosed function changes nothing
  // The functions are valid here, but their product is the identity, and that counts as having no
  // transform.
  EXPECT_FALSE(leaves[2]->HasTransformMatrix());
}

TEST(SvgReader, DashArraysBecomeLineTypes)
{
  auto image = SvgReaderLoadBody(R"(<line x2="10" stroke="red" stroke-dasharray="5,3,2"/>
<line x2="10" stroke="red" stroke-dasharray="4"/><line x2="10" stroke="red" stroke-dasharray="none"/>)");
  const auto leaves = SvgLeaves(*image);
  ASSERT_EQ(leaves.size(), 3u);
  TkvDXFLineType* dashes = leaves[0]->StrokeDashArray();
  ASSERT_NE(dashes, nullptr);
  EXPECT_TRUE(static_cast<TkvDXFEntity*>(dashes)->GetName().starts_with(u"SVGType "));
  // A dash is positive and a gap negative. Of "5,3,2" only the complete pair is kept, as the 2 has
  // no gap to go with it; a single number, as in the second line, gives no line type at all.
  const std::vector<double> expected{5, -3};
  EXPECT_EQ(SvgLineTypeParts(*dashes), expected);
  EXPECT_EQ(leaves[1]->StrokeDashArray(), nullptr);
  EXPECT_EQ(leaves[2]->StrokeDashArray(), nullptr);
}

TEST(SvgReader, FillsThatAreNotColours)
{
  struct Case {
    const char* Fill;
    bool Filled;
  };
  // A reference that cannot be found and currentColor both still fill, in black; only "none"
  // leaves the fill out. No stroke is given, so the fill is the only part there can be.
  const Case cases[] = {{"url(#missing)", true}, {"currentColor", true}, {"none", false}, {"#00f", true}};
  for (const Case& c : cases) {
    auto image = SvgReaderLoadBody(std::string("<rect width=\"2\" height=\"2\" fill=\"") + c.Fill + "\"/>");
    const auto leaves = SvgLeaves(*image);
    ASSERT_EQ(leaves.size(), 1u);
    const auto parts = SvgGeometry(*leaves[0]);
    ASSERT_EQ(parts.size(), c.Filled ? 1u : 0u) << c.Fill;
    if (!c.Filled) continue;
    // The short form #00f is blue, which is 0xFF0000 with red in the lowest byte.
    const uint32_t expected = std::string(c.Fill) == "#00f" ? 0xFF0000u : 0u;
    EXPECT_EQ(ColorCADToColor(parts[0]->GetColorCAD()), expected) << c.Fill;
  }
}

TEST(SvgReader, FivePointNumbersGiveTwoPoints)
{
  auto image = SvgReaderLoadBody(R"(<polyline points="1,2 3 4,5" stroke="red"/>)");
  const auto leaves = SvgLeaves(*image);
  ASSERT_EQ(leaves.size(), 1u);
  auto* poly = dynamic_cast<TkvSVGPoly*>(leaves[0]);
  ASSERT_NE(poly, nullptr);
  // Commas and spaces separate numbers alike, so the text reads as (1, 2) and (3, 4). The 5 has no
  // Y and is dropped.
  ASSERT_EQ(poly->Points().size(), 2u);
  EXPECT_EQ(poly->Points()[1].X, 3);
  EXPECT_EQ(poly->Points()[1].Y, 4);
  EXPECT_FALSE(poly->Closed());
}

TEST(SvgReader, FillOpacityRidesInTheTopByte)
{
  // The top byte holds transparency, not opacity: 0 is opaque and 255 fully transparent. An
  // opacity of 0.5 gives 127.5, cut to 127.
  const std::pair<const char*, uint32_t> cases[] = {{"0.5", 127}, {"1", 0}, {"0", 255}};
  for (const auto& [opacity, top] : cases) {
    auto image = SvgReaderLoadBody(std::string("<rect width=\"2\" height=\"2\" fill=\"#ffffff\" fill-opacity=\"") +
                                   opacity + "\"/>");
    const auto leaves = SvgLeaves(*image);
    ASSERT_EQ(leaves.size(), 1u);
    const auto parts = SvgGeometry(*leaves[0]);
    // A fill opacity of 0 still builds the fill, only fully transparent, unlike opacity="0" on the
    // element, which makes the geometry invisible.
    ASSERT_EQ(parts.size(), 1u) << opacity;
    const TkvColorCAD colour = parts[0]->GetColorCAD();
    EXPECT_EQ(colour.Color >> 24, top) << opacity;
    // White sets all 24 colour bits, so a transparency value that spilled into the colour would
    // show here.
    EXPECT_EQ(colour.Color & 0xFFFFFF, 0xFFFFFFu) << opacity;
  }
}

TEST(SvgReader, ASwitchReadsItsFirstChildOnly)
{
  // In the second switch the first child is a piece of text, which uses up the choice: its
  // rectangle is not read and the switch draws nothing.
  auto image = SvgReaderLoadBody(R"(<switch><circle r="1"/><rect width="1" height="1"/></switch>
<switch><![CDATA[x]]><rect width="1" height="1"/></switch>)");
  const auto leaves = SvgLeaves(*image);
  ASSERT_EQ(leaves.size(), 1u);
  EXPECT_NE(dynamic_cast<TkvSVGCircle*>(leaves[0]), nullptr);
}

TEST(SvgReader, SymbolsAreDrawnThroughUsesOnly)
{
  auto image = SvgReaderLoadBody(R"(<defs><symbol id="plain"><rect width="10" height="5" stroke="red"/></symbol>
<symbol id="boxed" viewBox="0 0 10 5"><rect width="10" height="5" stroke="red"/></symbol></defs>
<symbol id="here"><circle r="1" stroke="red"/></symbol>
<use href="#plain" x="0" y="100" width="40" height="40"/><use href="#boxed" x="0" y="200" width="40" height="40"/>)");
  // The outer svg element is the single entity of the model, so the elements of the body are the
  // children of its block.
  const auto top = SvgChildren(SvgModelBlock(*image));
  ASSERT_EQ(top.size(), 1u);
  const auto inside = SvgChildren(top[0]->GetBlock());
  // The defs element and the symbols in it add no children here; what remains is the symbol "here"
  // and the two uses.
  ASSERT_EQ(inside.size(), 3u);
  EXPECT_FALSE(inside[0]->GetVisibility());  // the symbol itself is not drawn
  auto* plain = dynamic_cast<TkvSVGUse*>(inside[1]);
  auto* boxed = dynamic_cast<TkvSVGUse*>(inside[2]);
  ASSERT_TRUE(plain && boxed);
  ASSERT_EQ(SvgChildren(plain->GetBlock()).size(), 1u);
  // The symbol's invisibility must not be carried over to the copy, or no use of a symbol would
  // show anything.
  EXPECT_TRUE(SvgChildren(plain->GetBlock())[0]->GetVisibility());  // the copy is drawn
  // Without a view box the content keeps its size; with one it is scaled to the use's width and height.
  const TFRect a = plain->GetBox(), b = boxed->GetBox();
  EXPECT_NEAR(a.Right - a.Left, 10, 1e-6);
  // The view box of 10 x 5 is fitted into 40 x 40 by the smaller ratio, 40 / 10 = 4 against 40 / 5
  // = 8, so the content becomes 40 wide and 20 high.
  EXPECT_NEAR(b.Right - b.Left, 40, 1e-6);
  EXPECT_NEAR(b.Top - b.Bottom, 20, 1e-6);
}

TEST(SvgReader, UsesThatReachTheirOwnAncestorsDrawNothing)
{
  // The loops are a use inside the group it names, a use of itself, two groups that use each
  // other, and a use placed before a group that uses itself.
  const char* cases[] = {
      R"(<g id="a"><circle r="1"/><use href="#a"/></g>)",
      R"(<use href="#self" id="self"/>)",
      R"(<defs><g id="p"><use href="#q"/></g><g id="q"><use href="#p"/><circle r="2"/></g></defs><use href="#p"/>)",
      R"(<use href="#late"/><g id="late"><use href="#late"/></g>)",
  };
  // Uses of deep groups that use deep groups again: the copies stop at a bounded depth.
  std::string deep = "<defs>";
  // Each of the 40 definitions puts 30 more groups around a use of the next one, so full expansion
  // would nest over 1200 groups. The last use names t40, which does not exist.
  for (int t = 0; t < 40; ++t) {
    deep += "<g id=\"t" + std::to_string(t) + "\">";
    for (int i = 0; i < 30; ++i) deep += "<g>";
    deep += "<use href=\"#t" + std::to_string(t + 1) + "\"/><circle r=\"1\"/>";
    for (int i = 0; i < 30; ++i) deep += "</g>";
    deep += "</g>";
  }
  deep += "</defs><use href=\"#t0\"/>";
  {
    auto image = SvgReaderLoadBody(deep);
    std::vector<TkvSVGContainer*> all;
    SvgCollectAll(SvgModelBlock(*image), all);
    // How many copies are made is left open; the point is that loading ends and still gives a
    // drawing.
    EXPECT_FALSE(all.empty());
  }
  for (const char* body : cases) {
    auto image = SvgReaderLoadBody(body);
    std::vector<TkvSVGContainer*> all;
    SvgCollectAll(SvgModelBlock(*image), all);
    // The limit is deliberately loose: it holds for a few levels of copies but not for copies that
    // keep multiplying.
    EXPECT_LT(all.size(), 64u) << body;
  }
}

TEST(SvgReader, AClipPathGivesItsGroupOnePointListPerShape)
{
  // The two rectangles overlap, covering 0 to 10 and 5 to 15, so that merging them into one
  // outline would show in the number of lists.
  auto image = SvgReaderLoadBody(R"svg(<clipPath id="c"><rect width="10" height="10"/><rect x="5" y="5" width="10"
height="10"/><line x2="50"/></clipPath><g clip-path="url(#c)"><circle r="40" stroke="red"/></g>)svg");
  const auto top = SvgChildren(SvgModelBlock(*image));
  ASSERT_EQ(top.size(), 1u);
  const auto inside = SvgChildren(top[0]->GetBlock());
  ASSERT_EQ(inside.size(), 1u);  // the clip path draws nothing
  auto* group = dynamic_cast<TkvSVGGroup*>(inside[0]);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->ClipLists().size(), 2u);  // lines give no clip points
  EXPECT_TRUE(group->ClipPolyPoints());
  ASSERT_TRUE(group->ClipBox().has_value());
  EXPECT_DOUBLE_EQ(group->ClipBox()->Left, 0);
  // The clip box is the union of both rectangles, 0 to 15. The line would have stretched it to 50
  // had it counted.
  EXPECT_DOUBLE_EQ(group->ClipBox()->Right, 15);
  EXPECT_DOUBLE_EQ(group->ClipBox()->Top, 15);
}

TEST(SvgReader, HostileDocumentsEndCleanly)
{
  std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
  // Each entity from b to k repeats the one before it ten times, so a full expansion of k would
  // hold ten thousand million copies of a.
  for (char c = 'b'; c <= 'k'; ++c) {
    bomb += std::string("<!ENTITY ") + c + " \"";
    for (int i = 0; i < 10; ++i) bomb += std::string("&") + static_cast<char>(c - 1) + ";";
    bomb += "\">";
  }
  bomb += "]><svg><style>.x{stroke:&k;}</style><circle class=\"x\" r=\"1\"/></svg>";
  std::string deep = "<svg>";
  // Three thousand nested groups test the depth that the reader can walk down, and also the depth
  // at which the finished tree can be freed.
  for (int i = 0; i < 3000; ++i) deep += "<g>";
  deep += "<circle r=\"1\"/>";
  for (int i = 0; i < 3000; ++i) deep += "</g>";
  deep += "</svg>";
  // The rules and the style attribute name entities that are not declared anywhere, and each
  // rule's entity bears the name of the other rule's class.
  std::string styles = "<svg><style>.a{&b;} .b{&a;}</style><circle class=\"a\" style=\"&a;\" r=\"1\"/></svg>";
  for (const std::string& text : {bomb, deep, styles}) {
    try {
      auto image = SvgLoad(text);
      // The circle may be lost when the reader stops early, so none or one leaf is accepted, but
      // never more.
      EXPECT_LE(SvgLeaves(*image).size(), 1u);
    } catch (const Exception& e) {
      SUCCEED() << e.what();  // a clear failure of the reader is a clean end too
    }
  }
}

TEST(SvgReader, CutAndFlippedFilesFailCleanly)
{
  // The document touches many branches of the reader at once, such as styles, symbols, clip paths,
  // transforms and references ahead of their target, so that damage at different places reaches
  // different code.
  const std::string text = R"svg(<?xml version="1.0" encoding="UTF-8"?><svg width="100" height="50">
<style>.a{stroke:red;fill:#0f0} rect.b{stroke-dasharray:3,1}</style><defs><symbol id="s" viewBox="0 0 9 9">
<rect class="a b" width="9" height="9" rx="2"/></symbol></defs><clipPath id="c"><circle r="5"/></clipPath>
<g clip-path="url(#c)" transform="rotate(20 5 5)"><use href="#s" width="20" height="20"/><use href="#t"/></g>
<polygon id="t" points="0,0 9,0 9,9" style="fill-opacity:.5"/><ellipse rx="4" ry="2"/><line x2="9"/></svg>)svg";
  std::vector<std::vector<uint8_t>> variants;
  const std::vector<uint8_t> bytes(text.begin(), text.end()), packed = ziptest::MakeGzip(text);
  // The cuts begin at 0, so the empty file is among the variants. The step widths only keep their
  // number small while still spreading them over the whole text.
  for (size_t cut = 0; cut < bytes.size(); cut += 37) variants.emplace_back(bytes.begin(), bytes.begin() + cut);
  for (size_t cut = 0; cut < packed.size(); cut += 41) variants.emplace_back(packed.begin(), packed.begin() + cut);
  for (size_t at = 0; at < bytes.size(); at += 29)
    for (uint8_t mask : {0x20, 0xFF, 0x0F}) {
      variants.push_back(bytes);
      variants.back()[at] ^= mask;
    }
  // The flips start behind the ten fixed bytes of the gzip header, so the file is still recognised
  // as packed and the damage lands further inside.
  for (size_t at = 10; at < packed.size(); at += 47) {
    variants.push_back(packed);
    variants.back()[at] ^= 0x55;
  }
  size_t loaded = 0;
  for (const auto& v : variants) {
    try {
      // The picture is dropped at once, so each pass also runs the destruction of a drawing built
      // from damaged input.
      SvgLoadBytes(v);
      ++loaded;
    } catch (const Exception&) {
      // The reader's own failure: a clean end.
    }
  }
  // The parser is lenient: nearly every variant gives a (possibly empty) drawing.
  EXPECT_GT(loaded, variants.size() / 2);
}

// A 1 x 1 PNG picture as Base64.
const char* const kSvgReaderPixelPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";

TEST(SvgReader, ImagesFromDataUrisAndFiles)
{
  qtest::TempDir folder;
  const std::string png = std::string("data:image/png;base64,") + kSvgReaderPixelPng;
  {
    // The inner block closes the file and so writes it out before the reader opens it.
    std::ofstream file(folder / "pixel.png", std::ios::binary);
    plat::TMemoryStream bytes;
    Base64DecodeToStream(Utf8ToUnicode(kSvgReaderPixelPng), nullptr, &bytes);
    file.write(reinterpret_cast<const char*>(bytes.Memory()), bytes.Size());
  }
  // The stream is a temporary that is destroyed at the end of this statement, which flushes and
  // closes the file. The five images are a data URI, a file beside the drawing, a data URI with a
  // path in its format name, a web address and a device path.
  std::ofstream(folder / "pictures.svg") << "<svg><image width=\"10\" height=\"20\" href=\"" << png
                                        << "\"/><image width=\"10\" height=\"20\" href=\"pixel.png\"/>"
                                        << "<image width=\"10\" height=\"20\" href=\"data:image/../../"
                                        << "quorvex-svg-escape;base64,"
                                        << kSvgReaderPixelPng << "\"/>"
                                        << "<image width=\"10\" height=\"20\" href=\"http://example.com/a.png\"/>"
                                        << "<image width=\"10\" height=\"20\" href=\"/dev/zero\"/></svg>";
  // The entries are counted after both files are written and before loading, so a later difference
  // can only come from the load.
  const auto before = std::distance(std::filesystem::directory_iterator(folder.Path()), {});
  TkvSVGImage image;
  // The drawing is loaded from its file and not from text because "pixel.png" is looked up
  // relative to the drawing's folder.
  image.LoadFromFile(Utf8ToUnicode((folder / "pictures.svg").string()));
  const auto leaves = SvgLeaves(image);
  // An image element remains a leaf even when its source gives no picture.
  ASSERT_EQ(leaves.size(), 5u);
  const bool expected[] = {true, true, false, false, false};
  for (size_t i = 0; i < leaves.size(); ++i) {
    auto* entity = dynamic_cast<TkvSVGImageEnt*>(leaves[i]);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->Img() != nullptr, expected[i]) << i;
    const auto parts = SvgGeometry(*entity);
    ASSERT_FALSE(parts.empty()) << i;
    // With a picture an image entity, without one the rectangle.
    EXPECT_EQ(dynamic_cast<TkvDXFImageEnt*>(parts.back()) != nullptr, expected[i]) << i;
  }
  // A data URI of any format name writes no file, here or elsewhere (a name no other program leaves beside the folder).
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), before);
  EXPECT_FALSE(std::filesystem::exists(folder.Path().parent_path() / "quorvex-svg-escape"));
}

TEST(SvgReader, ImagesBecomeBitmapsFromTheThousandTwentyFourth)
{
  qtest::TempDir folder;
  {
    std::ofstream file(folder / "pixel.png", std::ios::binary);
    plat::TMemoryStream bytes;
    Base64DecodeToStream(Utf8ToUnicode(kSvgReaderPixelPng), nullptr, &bytes);
    file.write(reinterpret_cast<const char*>(bytes.Memory()), bytes.Size());
  }
  // The two counts stand on either side of the limit. The second pass writes over the file of the
  // first, as opening the stream truncates it.
  for (int count : {1023, 1024}) {
    // A PNG file loads as a PNG picture; converted, it becomes a plain bitmap.
    std::ofstream svg(folder / "many.svg");
    svg << "<svg><g>";
    for (int i = 0; i < count; ++i) svg << "<image width=\"1\" height=\"1\" href=\"pixel.png\"/>";
    svg << "</g></svg>";
    // The stream lives until the end of the pass, so it has to be closed by hand for the whole
    // text to be on disk before loading.
    svg.close();
    TkvSVGImage image;
    image.LoadFromFile(Utf8ToUnicode((folder / "many.svg").string()));
    const auto leaves = SvgLeaves(image);
    ASSERT_EQ(leaves.size(), static_cast<size_t>(count));
    size_t bitmaps = 0, pictures = 0;
    for (TkvSVGContainer* c : leaves)
      if (auto* e = dynamic_cast<TkvSVGImageEnt*>(c); e && e->Img()) {
        // Pictures and bitmaps are counted apart, so a conversion that lost pictures would not
        // pass for one that was never made.
        ++pictures;
        if (dynamic_cast<const gfx::Bitmap*>(e->Img())) ++bitmaps;
      }
    EXPECT_EQ(pictures, static_cast<size_t>(count));
    // At 1024 all the pictures are bitmaps, including the 1023 that came before the limit was
    // reached, so the conversion covers the earlier ones too.
    EXPECT_EQ(bitmaps, count == 1024 ? 1024u : 0u);
  }
}

TEST(SvgReader, RegistrationBindsBothExtensions)
{
  RegisterSVGReader();
  EXPECT_EQ(FindCADFileClass(u".svg"), TkvSVGImage::StaticClass());
  // The lookup ignores the case of the extension, as the capitals here show.
  EXPECT_EQ(FindCADFileClass(u".SVGZ"), TkvSVGImage::StaticClass());
  // The registrations are shared by the whole process, so the test takes its own back and checks
  // that the lookup then finds nothing.
  UnregisterSVGReader();
  EXPECT_EQ(FindCADFileClass(u".svg"), nullptr);
}

}  // namespace svg_reader_test
