// SVG text: runs placed by position and offset lists, spans going on after the previous run, anchors, outlines of
// stroked text, character references, glyphs along a path, and the extended data of the text entities.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConvModule.h"
#include "document/DXFConvPolylines.h"
#include "formats/SVGText.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"
#include "SvgTestSupport.h"

namespace svg_text_test {

using namespace svgtest;

// The root has a width and height but no viewBox, and the tests below expect the numbers written
// in a body back unchanged as coordinates.
std::unique_ptr<TkvSVGImage> SvgTextLoad(const std::string& ABody)
{
  return SvgLoad("<svg width=\"400\" height=\"200\">" + ABody + "</svg>");
}

// The text entities below the model in order (groups and spans included).
std::vector<TkvSVGText*> SvgTextRuns(TkvSVGImage& AImage)
{
  // SvgCollectAll puts an entity before those in its block, so the runs come in reading order and
  // the tests can index them by position. The pointers lead into the picture's model, so the image
  // has to stay alive while they are used.
  std::vector<TkvSVGContainer*> all;
  SvgCollectAll(SvgModelBlock(AImage), all);
  std::vector<TkvSVGText*> runs;
  for (TkvSVGContainer* c : all)
    if (auto* t = dynamic_cast<TkvSVGText*>(c)) runs.push_back(t);
  return runs;
}

// Picks by dynamic_cast, so classes derived from T count too, and keeps the block's order.
template <class T>
std::vector<T*> SvgTextBuilt(const TkvSVGContainer& AEntity)
{
  std::vector<T*> out;
  for (TkvDXFEntity* e : SvgGeometry(AEntity))
    if (auto* t = dynamic_cast<T*>(e)) out.push_back(t);
  return out;
}

// The drawing texts of a run with their text and insertion point.
struct SvgTextPiece {
  std::u16string Text;
  double X, Y;
};

// A drawing text may hold its characters in the Unicode field or in the plain one. The Unicode
// text wins when it is not empty, so a test can compare with one string whichever field was
// filled.
std::vector<SvgTextPiece> SvgTextPieces(const TkvSVGContainer& AEntity)
{
  std::vector<SvgTextPiece> out;
  for (TkvDXFText* t : SvgTextBuilt<TkvDXFText>(AEntity))
    out.push_back({t->GetUnicodeText().empty() ? t->GetText() : t->GetUnicodeText(), t->GetPoint().X, t->GetPoint().Y});
  return out;
}

// Expected lists the pieces in the order in which the run built them, since the comparison goes
// index by index.
struct SvgTextPlacementCase {
  const char* Name;
  const char* Body;
  std::vector<SvgTextPiece> Expected;
};

// Positions and offsets are paired by index and summed. In "offsets add" the x values are 10 + 1 =
// 11 and 20 + 2 = 22, while the single dy of 3 serves both characters: 50 + 3 = 53. In "signs
// separate numbers" the minus starts a new number, so "10-5" reads as 10 and -5. An inch counts as
// 96 units.
TEST(SvgText, PositionListsPlaceCharactersOneByOne)
{
  const SvgTextPlacementCase cases[] = {
      // n positions place the first n - 1 characters alone and the rest at the last one.
      {"x list", R"(<text x="10 20 30" y="50">Hello</text>)", {{u"H", 10, 50}, {u"e", 20, 50}, {u"llo", 30, 50}}},
      // Lists of lengths 3 and 1 pair up: the shorter repeats its last value.
      {"y list", R"(<text x="10" y="5,15 25">Hello</text>)", {{u"H", 10, 5}, {u"e", 10, 15}, {u"llo", 10, 25}}},
      {"signs separate numbers", R"(<text x="10-5" y="8">ab</text>)", {{u"a", 10, 8}, {u"b", -5, 8}}},
      {"offsets add", R"(<text x="10 20" y="50" dx="1 2" dy="3">ab</text>)", {{u"a", 11, 53}, {u"b", 22, 53}}},
      {"one position", R"(<text x="7" y="9" dx="2">Hello</text>)", {{u"Hello", 9, 9}}},
      {"units", R"(<text x="1in" y="2">a</text>)", {{u"a", 96, 2}}},
  };
  for (const SvgTextPlacementCase& c : cases) {
    auto image = SvgTextLoad(c.Body);
    const auto runs = SvgTextRuns(*image);
    ASSERT_EQ(runs.size(), 1u) << c.Name;
    const auto pieces = SvgTextPieces(*runs[0]);
    // Stops the test on a different count, because the loop below indexes both lists with the same
    // i.
    ASSERT_EQ(pieces.size(), c.Expected.size()) << c.Name;
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].Text, c.Expected[i].Text) << c.Name << " " << i;
      EXPECT_NEAR(pieces[i].X, c.Expected[i].X, 1e-9) << c.Name << " " << i;
      EXPECT_NEAR(pieces[i].Y, c.Expected[i].Y, 1e-9) << c.Name << " " << i;
    }
  }
}

TEST(SvgText, SpanGoesOnAfterThePreviousRun)
{
  auto image = SvgTextLoad(R"(<text x="10" y="50" dy="4">Hello <tspan fill="red">World</tspan> again
<tspan x="200">there</tspan><tspan dy="3">down</tspan></text>)");
  const auto runs = SvgTextRuns(*image);
  // Three runs come from the first line (text, span, text) and two from the spans after it. The
  // line break before "there" builds no run of its own.
  ASSERT_EQ(runs.size(), 5u);
  // Blanks between runs become one (no-break) space at the start of the next run; one with its own x needs none.
  EXPECT_EQ(runs[0]->Text(), u"Hello");
  EXPECT_EQ(runs[1]->Text(), u"\u00A0World");
  EXPECT_EQ(runs[2]->Text(), u"\u00A0again");
  EXPECT_EQ(runs[3]->Text(), u"there");
  EXPECT_EQ(runs[4]->Text(), u"down");
  const TFRect first = runs[0]->GetBox(), second = runs[1]->GetBox(), third = runs[2]->GetBox();
  ASSERT_FALSE(IsInvalidBox(first));
  ASSERT_FALSE(IsInvalidBox(second));
  EXPECT_NEAR(SvgTextPieces(*runs[0])[0].X, 10, 1e-9);
  // The span starts at the right edge of "Hello", on its line (the offset of the line carries, dx does not).
  EXPECT_NEAR(runs[1]->Point1().X, first.Right, 1e-9);
  EXPECT_EQ(runs[1]->DX(), 0);
  EXPECT_NEAR(SvgTextPieces(*runs[1])[0].Y, 54, 1e-9);
  EXPECT_NEAR(runs[2]->Point1().X, second.Right, 1e-9);
  EXPECT_GT(third.Right, second.Right);
  // A span given only x keeps the line's y.
  EXPECT_NEAR(SvgTextPieces(*runs[3])[0].X, 200, 1e-9);
  EXPECT_NEAR(SvgTextPieces(*runs[3])[0].Y, 54, 1e-9);
  // Offsets add up along the line.
  EXPECT_NEAR(SvgTextPieces(*runs[4])[0].Y, 57, 1e-9);
  // Red sits in the low byte of a colour. The text around the span gives no fill and stays black,
  // so the span's colour must not leak back to it.
  EXPECT_EQ(runs[1]->FillColor().Color, 0x0000FFu);
  EXPECT_EQ(runs[0]->FillColor().Color, 0u);
}

// The line break and blanks before the first span must not become a run or push the span to the
// right. It takes over the text's own position with the offset, 60 + 2 = 62, and the second span
// starts where the first one ends.
TEST(SvgText, SpanFirstStartsWhereTheTextDoes)
{
  auto image = SvgTextLoad(R"(<text x="30" y="60" dy="2">
  <tspan>First</tspan><tspan>Second</tspan></text>)");
  const auto runs = SvgTextRuns(*image);
  ASSERT_EQ(runs.size(), 2u);
  const auto first = SvgTextPieces(*runs[0]);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NEAR(first[0].X, 30, 1e-9);
  EXPECT_NEAR(first[0].Y, 62, 1e-9);
  EXPECT_NEAR(runs[1]->Point1().X, runs[0]->GetBox().Right, 1e-9);
}

// With a text of width w the left edge is expected at 100, 100 - w / 2 and 100 - w for start,
// middle and end.
TEST(SvgText, AnchorsCentreAndEndTheText)
{
  for (const auto& [anchor, factor] : {std::pair{"start", 0.0}, {"middle", 0.5}, {"end", 1.0}}) {
    auto image = SvgTextLoad(std::string(R"(<text x="100" y="50" text-anchor=")") + anchor + R"(">Hello</text>)");
    const auto runs = SvgTextRuns(*image);
    ASSERT_EQ(runs.size(), 1u);
    const TFRect box = runs[0]->GetBox();
    ASSERT_FALSE(IsInvalidBox(box));
    const double width = box.Right - box.Left;
    // A collapsed box of width 0 would put the left edge at 100 for all three anchors and pass the
    // next check, so the width is tested first.
    EXPECT_GT(width, 10) << anchor;
    EXPECT_NEAR(box.Left, 100 - factor * width, 0.5) << anchor;
  }
  // In a text with spans the whole line is centred; the span itself keeps the start anchor.
  auto image = SvgTextLoad(R"(<text x="100" y="50" text-anchor="middle">Hello<tspan>World</tspan></text>)");
  // The step down goes from the model block to its first entity and from there to the children of
  // that entity, where the text with spans stands as one group. The at() call throws when the
  // model is empty instead of reading past the end.
  const auto groups = SvgChildren(SvgChildren(SvgModelBlock(*image)).at(0)->GetBlock());
  ASSERT_EQ(groups.size(), 1u);
  auto* group = dynamic_cast<TkvSVGGroup*>(groups[0]);
  ASSERT_NE(group, nullptr);
  const auto runs = SvgTextRuns(*image);
  ASSERT_EQ(runs.size(), 2u);
  // Both runs report the start anchor (0), because the group's transform does the centring. A run
  // that kept "middle" would be shifted a second time.
  EXPECT_EQ(runs[1]->TextAnchor(), 0);
  EXPECT_EQ(runs[0]->TextAnchor(), 0);
  // The block's box is in the group's own coordinates, before its matrix. The runs are laid out
  // from x = 100 there, and the matrix then moves the middle of the line to 100: a line from 100
  // to 160 would end up from 70 to 130.
  const TFRect inner = group->GetBlock()->GetBox();
  const TFMatrix m = group->TransformMatrix();
  const double left = TransformPoint(TFPoint{inner.Left, 0, 0}, m).X;
  const double right = TransformPoint(TFPoint{inner.Right, 0, 0}, m).X;
  EXPECT_NEAR((left + right) / 2, 100, 1e-6);
  EXPECT_NEAR(inner.Left, 100, 0.5);
}

// Fill and stroke are judged separately: a fill builds the drawing text, a stroke builds
// polylines. A stroke in the same colour as the fill adds no polylines, and with neither paint the
// run remains but builds nothing.
TEST(SvgText, StrokedTextGetsOutlines)
{
  struct {
    const char* Paint;
    bool Text, Outline;
  } cases[] = {
      {R"(fill="none" stroke="#ff0000")", false, true},
      {R"(fill="#0000ff" stroke="#ff0000")", true, true},
      {R"(fill="#ff0000" stroke="#ff0000")", true, false},
      {R"(fill="#ff0000")", true, false},
      {R"(fill="none")", false, false},
  };
  for (const auto& c : cases) {
    auto image = SvgTextLoad(std::string(R"(<text x="10" y="50" )") + c.Paint + ">Ho</text>");
    const auto runs = SvgTextRuns(*image);
    ASSERT_EQ(runs.size(), 1u) << c.Paint;
    const auto texts = SvgTextBuilt<TkvDXFText>(*runs[0]);
    const auto outlines = SvgTextBuilt<TkvDXFLWPolyline>(*runs[0]);
    EXPECT_EQ(!texts.empty(), c.Text) << c.Paint;
    EXPECT_EQ(!outlines.empty(), c.Outline) << c.Paint;
    // The H gives one contour and the o two, an outer and an inner one, which makes the three.
    if (!outlines.empty()) {
      // H and o: at least three contours, inside the text's box, stroked in red.
      EXPECT_GE(outlines.size(), 3u) << c.Paint;
      const TFRect box = runs[0]->GetBlock()->GetBox();
      // The text starts at x = 10 on the line y = 50. Contours left at the origin would have their
      // left edge near 0 and fail here.
      EXPECT_GE(box.Left, 9.0) << c.Paint;
      EXPECT_LE(box.Bottom, 50.5) << c.Paint;
      EXPECT_GE(box.Bottom, 35.0) << c.Paint;
      EXPECT_EQ(outlines[0]->GetColorCAD().Color, ColorToColorCAD(0x0000FF).Color) << c.Paint;
    }
  }
}

TEST(SvgText, CharacterReferencesGiveOneCharacter)
{
  // Blanks at both ends go. Decimal 72 is hexadecimal 48, so both spellings give the same escape,
  // and the x may be a capital. A named entity such as &amp; becomes the plain character.
  EXPECT_EQ(SvgPrepareText(u" &#72;i&#x48;&#X6a;&amp; "), u"\\U+0048i\\U+0048\\U+006A&");
  // A code above FFFF becomes a surrogate pair: 1F600 - 10000 = F600, whose upper ten bits 3D give
  // D83D and whose lower ten bits 200 give DE00. In the next check, 1114112 is 110000 in
  // hexadecimal, one past the last Unicode code point, so it stays as text.
  EXPECT_EQ(SvgPrepareText(u"&#x1F600;"), u"\\U+D83D\\U+DE00");
  // Not references: left as written.
  EXPECT_EQ(SvgPrepareText(u"&#;&#x;&#12&#1114112;"), u"&#;&#x;&#12&#1114112;");
  // An escape counts as one character: a, the escape and b make three. Position lists that place
  // characters singly depend on this.
  EXPECT_EQ(SvgTextCharacters(u"a\\U+0048b").size(), 3u);

  // The first width, from plain letters, is the measure for the other two. An escape measured
  // letter by letter would make the run wider.
  std::vector<double> widths;
  for (const char* text : {"Hello", "&#72;ello", "&#x48;ello"}) {
    auto image = SvgTextLoad(std::string(R"(<text x="10" y="50">)") + text + "</text>");
    const auto runs = SvgTextRuns(*image);
    ASSERT_EQ(runs.size(), 1u);
    const auto pieces = SvgTextPieces(*runs[0]);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].Text, u"Hello") << text;
    const TFRect box = runs[0]->GetBox();
    widths.push_back(box.Right - box.Left);
  }
  EXPECT_NEAR(widths[1], widths[0], 1e-9);
  EXPECT_NEAR(widths[2], widths[0], 1e-9);
}

TEST(SvgText, FontHeightsNeedNoFont)
{
  // The numbers fit a conversion from points to whole pixels (times 4/3), then halved: 12 points
  // are 16 pixels and give 8, while 10 points are 13.33, taken as 13, and give 6.5.
  EXPECT_EQ(SvgFontHeightOfSize(12), 8);
  EXPECT_EQ(SvgFontHeightOfSize(10), 6.5);   // 13 pixels
  EXPECT_EQ(SvgFontHeightOfSize(10.4), 6.5);  // whole points
  EXPECT_EQ(SvgFontSizeOfHeight(8), 12);
  auto image = SvgTextLoad(R"(<text font-size="24" font-family="Courier" font-weight="bold" x="1" y="30"
text-decoration="underline">A</text>)");
  const auto runs = SvgTextRuns(*image);
  ASSERT_EQ(runs.size(), 1u);
  const auto texts = SvgTextBuilt<TkvDXFText>(*runs[0]);
  ASSERT_EQ(texts.size(), 1u);
  // By the same reckoning 24 points are 32 pixels, so the height is 16.
  EXPECT_EQ(texts[0]->GetHeight(), 16);
  auto* style = dynamic_cast<TkvDXFStyle*>(texts[0]->GetStyle());
  ASSERT_NE(style, nullptr);
  // The style name is the family in capitals with a suffix for bold and underline, so the
  // decoration is part of the style and not of the single text.
  EXPECT_EQ(style->GetName(), u"COURIER_BU");
}

TEST(SvgText, TextPathShorterThanItsTextDrawsWhatFits)
{
  // Loads a text path over the given path data and returns the number of contours and their right
  // edge. The picture dies with the call, so plain numbers are handed out and no pointers.
  auto contoursAlong = [](const char* APath) {
    auto image = SvgTextLoad(std::string(R"(<defs><path id="p" d=")") + APath + R"("/></defs>
<text y="5"><textPath href="#p">IIIIIIIIII</textPath></text>)");
    std::vector<TkvSVGContainer*> all;
    SvgCollectAll(SvgModelBlock(*image), all);
    for (TkvSVGContainer* c : all)
      if (auto* path = dynamic_cast<TkvSVGTextPath*>(c)) {
        // The entity keeps its whole text even when the path has room for fewer glyphs.
        EXPECT_EQ(path->Text(), u"IIIIIIIIII");
        const auto polys = SvgTextBuilt<TkvDXFLWPolyline>(*path);
        // Stays at -1e9 when no contour was built, so the edge has a meaning only together with a
        // count above zero.
        double right = -1e9;
        for (auto* poly : polys) right = std::max(right, poly->GetBox().Right);
        return std::pair{polys.size(), right};
      }
    return std::pair{size_t{0}, 0.0};
  };
  const auto [all, allRight] = contoursAlong("M0 40 L1000 40");
  // Two segments of 10 make a length of 20, so placing the glyphs has to go on across the joint at
  // x = 20 / 2.
  const auto [some, someRight] = contoursAlong("M0 40 L10 40 L20 40");
  const auto [none, noneRight] = contoursAlong("M0 40 L0.5 40");
  // Each I is one contour: all ten on a long path, a few on a short one, none where the first does not fit.
  EXPECT_EQ(all, 10u);
  EXPECT_GT(some, 0u);
  EXPECT_LT(some, 10u);
  // A glyph is drawn if it fits as a whole, so no contour may reach past the path's end at x = 20.
  EXPECT_LE(someRight, 20 + 1e-6);
  EXPECT_EQ(none, 0u);
  // Along a vertical path the glyphs turn: they stand along Y.
  auto image = SvgTextLoad(R"(<defs><path id="v" d="M50 0 V300"/></defs><text><textPath href="#v">IIII</textPath></text>)");
  std::vector<TkvSVGContainer*> every;
  SvgCollectAll(SvgModelBlock(*image), every);
  for (TkvSVGContainer* c : every)
    if (auto* path = dynamic_cast<TkvSVGTextPath*>(c)) {
      const TFRect box = path->GetBlock()->GetBox();
      // Four letters in a row on a level line would be wider than high. Here the row follows the
      // path, so the height must be the greater.
      EXPECT_GT(box.Top - box.Bottom, box.Right - box.Left);
    }
}

// The text inside defs does not show up below the model by itself, and a reference to a missing id
// builds no run. That leaves one run, which carries the referenced text.
TEST(SvgText, TrefTakesTheTextItNames)
{
  auto image = SvgTextLoad(R"(<defs><text id="t">Named</text></defs><text x="5" y="9"><tref href="#t"/></text>
<text x="5" y="30"><tref href="#missing"/></text>)");
  std::vector<TkvSVGText*> shown;
  for (TkvSVGText* t : SvgTextRuns(*image)) shown.push_back(t);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->Text(), u"Named");
}

TEST(SvgText, ExtendedDataRoundTrips)
{
  auto image = SvgTextLoad(R"(<text x="10 20 30" y="50" dx="1 2" dy="3" font-size="20">Hello</text>
<text x="3" y="4" dx="5">One</text><path id="p" d="M0 0 L100 0"/><text><textPath href="#p">Along</textPath></text>)");
  std::vector<TkvSVGContainer*> all;
  SvgCollectAll(SvgModelBlock(*image), all);
  // The creators have to be registered before CreateEntityByRegistry is asked for an entity by the
  // name "SVG" and its type.
  RegisterSVGEntityCreators();
  int checked = 0;
  for (TkvSVGContainer* source : all) {
    // The walk also meets groups and the plain path, which are not part of this test.
    if (!dynamic_cast<TkvSVGText*>(source) && !dynamic_cast<TkvSVGTextPath*>(source)) continue;
    TkvCADExtendedData data;
    ASSERT_TRUE(source->GetExtData(data));
    TObjectPtr<TkvDXFEntity> created = CreateEntityByRegistry(u"SVG", source->SVGType(), image->GetConverter(), &data);
    ASSERT_NE(created.get(), nullptr);
    EXPECT_EQ(created->ClassType(), source->ClassType());
    if (auto* text = dynamic_cast<TkvSVGText*>(created.get())) {
      const auto* from = static_cast<TkvSVGText*>(source);
      EXPECT_EQ(text->Text(), from->Text());
      // Positions and offsets are compared exactly, without a tolerance, so the extended data must
      // keep the doubles unrounded.
      EXPECT_EQ(text->Point1(), from->Point1());
      EXPECT_EQ(text->PointD(), from->PointD());
      EXPECT_EQ(text->FontSize(), from->FontSize());
      // A run with single values has no list and returns null. Both sides must agree on that
      // before the lists are dereferenced.
      ASSERT_EQ(text->Points1() != nullptr, from->Points1() != nullptr);
      if (from->Points1()) {
        EXPECT_EQ(*text->Points1(), *from->Points1());
      }
      ASSERT_EQ(text->PointsD() != nullptr, from->PointsD() != nullptr);
      if (from->PointsD()) {
        EXPECT_EQ(*text->PointsD(), *from->PointsD());
      }
    } else {
      auto* path = dynamic_cast<TkvSVGTextPath*>(created.get());
      EXPECT_EQ(path->Text(), u"Along");
      // The reference is kept as the bare id, without the # of the attribute.
      EXPECT_EQ(path->Href(), u"p");
    }
    ++checked;
  }
  // Hello, One and Along. The count proves that the loop did not skip its way to a pass, and that
  // the text element around the text path adds no entity of its own.
  EXPECT_EQ(checked, 3);
}

}  // namespace svg_text_test
