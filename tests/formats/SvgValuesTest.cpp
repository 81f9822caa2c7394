// SVG attribute values: keywords, colours and references, transform lists, points, dash arrays, style texts, style
// sheets and view boxes.
#include <gtest/gtest.h>

#include <cmath>

#include "formats/SVGValues.h"
#include "foundation/kvFunctionGeometry.h"

namespace svg_values_test {

// EX and EY are the images of the unit vectors and E0 is the shift, so a point maps to x * EX + y
// * EY + E0. Z is left out.
TF2DPoint SvgApply(const TFMatrix& m, double x, double y)
{
  return TF2DPoint{m.EX.X * x + m.EY.X * y + m.E0.X, m.EX.Y * x + m.EY.Y * y + m.E0.Y};
}

// The tolerance is needed because sine and cosine of 90 degrees do not come out as exact 1 and 0.
void SvgExpectPoint(const TF2DPoint& p, double x, double y)
{
  EXPECT_NEAR(p.X, x, 1e-9);
  EXPECT_NEAR(p.Y, y, 1e-9);
}

TEST(SvgValues, Keywords)
{
  // Case and blanks around a keyword do not matter.
  EXPECT_EQ(SvgDisplayOf(u" NONE "), 16);
  EXPECT_EQ(SvgDisplayOf(u"inline"), 0);
  EXPECT_EQ(SvgDisplayOf(u"flex"), 31);  // absent: -1 in five bits
  EXPECT_EQ(SvgFontStretchOf(u"condensed"), 5);
  EXPECT_EQ(SvgLineCapOf(u"round"), 1);
  EXPECT_EQ(SvgLineCapOf(u"square"), 2);
  EXPECT_EQ(SvgLineCapOf(u"butt"), 0);
  EXPECT_EQ(SvgLineJoinOf(u"bevel"), 2);
  EXPECT_EQ(SvgTextAnchorOf(u"End"), 2);
  EXPECT_EQ(SvgVisibilityOf(u"collapse"), 2);
  EXPECT_EQ(SvgVisibilityOf(u"visible"), 0);
  // Decorations are bits that add up: 1 for underline and 4 for line-through.
  EXPECT_EQ(SvgTextDecorationOf(u"underline line-through"), 1 | 4);
  EXPECT_EQ(SvgTextDecorationOf(u"none"), 0);
  EXPECT_EQ(SvgFontStylesOf(u"Bold Italic"), (TmvFontStyles{fmBold, fmItalic}));
  EXPECT_FLOAT_EQ(SvgFontWeightOf(u"bold"), 700);
  EXPECT_FLOAT_EQ(SvgFontWeightOf(u"600"), 600);
  // The first name of the list counts and loses its double quotes. Single quotes, as in the next
  // check, stay part of the name.
  EXPECT_EQ(SvgFontFamilyOf(u" \"Times New Roman\" , serif"), u"Times New Roman");
  EXPECT_EQ(SvgFontFamilyOf(u"'Courier'"), u"'Courier'");
  EXPECT_EQ(SvgFontFamilyOf(u"A&amp;B"), u"A&B");
}

TEST(SvgValues, ColoursAndReferences)
{
  EXPECT_EQ(SvgColorOf(u"#ff0000"), 0x0000FFu);  // red in the low byte
  // This value lies above the 24 bits of a colour, so "none" cannot be confused with black, which
  // is 0.
  EXPECT_EQ(SvgColorOf(u"none"), 0x1FFFFFFFu);
  EXPECT_EQ(SvgColorOf(u"currentColor"), 0u);
  EXPECT_EQ(SvgColorOf(u"#zzzzzz"), 0u);  // a damaged hex form draws black instead of raising
  // Blanks inside the parentheses and the # are dropped. Text that is no reference, or one left
  // open, gives nullopt and not an empty id.
  EXPECT_EQ(SvgUrlReference(u"url( #grad1 )"), UnicodeString(u"grad1"));
  EXPECT_EQ(SvgUrlReference(u"red"), std::nullopt);
  EXPECT_EQ(SvgUrlReference(u"url(#open"), std::nullopt);
}

TEST(SvgValues, TransformLists)
{
  // translate then rotate: the rotation acts first
  const TFMatrix m = SvgTransformOf(u"translate(10,20) rotate(90)");
  // The rotation takes (1, 0) to (0, 1), and the shift makes it (10, 21). In the opposite order
  // the result would be (-20, 11).
  SvgExpectPoint(SvgApply(m, 1, 0), 10, 21);

  // For rotate(90 1 1), the point (1, 2) is (0, 1) from the centre, turns to (-1, 0) and lands on
  // (0, 1). For skewX(45), x grows by y times the tangent of 45 degrees: 1 + 2 = 3.
  struct {
    const char16_t* Text;
    double X, Y;  // the image of (1, 2)
  } cases[] = {
      {u"", 1, 2},
      {u"translate(5)", 6, 2},
      {u"scale(2 3)", 2, 6},
      {u"scale(2)", 2, 4},
      {u"matrix(1,0,0,1,7,8)", 8, 10},
      {u"rotate(90 1 1)", 0, 1},
      {u"rotate(90", 1, 2},            // no closing parenthesis: unchanged, the reading ends
      {u"scale(1,2,3) translate(1,1)", 2, 3},  // a wrong argument count is skipped
      {u"bogus(3) translate(1,1)", 2, 3},
      {u"skewX(45)", 3, 2},
  };
  for (const auto& c : cases) SvgExpectPoint(SvgApply(SvgTransformOf(c.Text), 1, 2), c.X, c.Y);
}

TEST(SvgValues, PointsAndDashArrays)
{
  // Commas, blanks and tabs separate alike, and exponents are read. Seven numbers make three
  // points, and the unpaired 7 is dropped.
  const auto pts = SvgPointsOf(u"0,0 10,5\t-3.5e1 2 7");
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_DOUBLE_EQ(pts[2].X, -35);
  EXPECT_DOUBLE_EQ(pts[2].Y, 2);
  EXPECT_EQ(SvgPointsOf(u"1 2 3 4 5").size(), 2u);
  EXPECT_TRUE(SvgPointsOf(u"").empty());

  // Values are taken in pairs of dash and gap, with the gap stored as negative whatever its sign
  // in the text. A last value without a partner is dropped, so a single number gives an empty
  // pattern.
  EXPECT_EQ(SvgDashPatternOf(u"5, 3, 2"), (std::vector<double>{5, -3}));
  EXPECT_EQ(SvgDashPatternOf(u"4 -2 1 1"), (std::vector<double>{4, -2, 1, -1}));
  EXPECT_TRUE(SvgDashPatternOf(u"5").empty());
  EXPECT_TRUE(SvgDashPatternOf(u"none").empty());
}

TEST(SvgValues, StyleTextsAndSheets)
{
  // Names are trimmed and put in lower case, while values keep their leading blank. The piece
  // without a colon is skipped, which leaves three of four.
  const auto decls = SvgStyleDeclarations(u" Fill : red; stroke:blue ;junk; x:5");
  ASSERT_EQ(decls.size(), 3u);
  EXPECT_EQ(decls[0].first, u"fill");
  EXPECT_EQ(decls[0].second, u" red");
  EXPECT_EQ(decls[1].first, u"stroke");
  EXPECT_EQ(decls[2].first, u"x");

  // An opened <!-- ends at the next >, even without the two dashes, and a comment that is not
  // closed swallows the rest of the text.
  EXPECT_EQ(SvgStripStyleComments(u"a<!-- x -->b/* y */c<!-- z >d/* open"), u"abcd");
  EXPECT_EQ(SvgStripStyleComments(u"a<!-- never closed"), u"a");

  // A selector list gives one rule per selector, and rect.a is reduced to its class. The block
  // without a selector and the one with an empty body build no rule, so .a, circle, #id and p
  // remain.
  const auto rules = SvgStyleRules(u"/* c */ rect.a, circle { fill:red } {empty:1} #id{stroke:blue} .b{} p{x:1}");
  ASSERT_EQ(rules.size(), 4u);
  EXPECT_EQ(rules[0].first, u".a");
  EXPECT_EQ(rules[0].second, u"fill:red");
  EXPECT_EQ(rules[1].first, u"circle");
  EXPECT_EQ(rules[2].first, u"#id");
  EXPECT_EQ(rules[3].first, u"p");
  // A bare class name gets a leading dot. Names that already start with a dot or with & are kept
  // as they are.
  EXPECT_EQ(SvgClassSelectors(u" a .b  &c "), (std::vector<UnicodeString>{u".a", u".b", u"&c"}));
  EXPECT_EQ(SvgClassSelectors(u"a, b"), (std::vector<UnicodeString>{u".a", u".b"}));
  EXPECT_TRUE(SvgClassSelectors(u"  ").empty());
  // duplicate selectors are all kept, in order
  const auto dup = SvgStyleRules(u".a{fill:red}.a{fill:blue}");
  ASSERT_EQ(dup.size(), 2u);
  EXPECT_EQ(dup[1].second, u"fill:blue");
}

TEST(SvgValues, ViewBoxes)
{
  TkvViewBox box;
  box.Mode = 12;
  ASSERT_TRUE(SvgReadViewBox(u"1 2 30 40", box));
  EXPECT_EQ(box.Mode, 12);  // an existing mode is kept
  EXPECT_DOUBLE_EQ(box.X, 1);
  EXPECT_DOUBLE_EQ(box.Height, 40);
  // Two numbers are read as width and height, with the origin at 0.
  TkvViewBox two = SvgDefaultViewBox();
  ASSERT_TRUE(SvgReadViewBox(u"30,40", two));
  EXPECT_DOUBLE_EQ(two.X, 0);
  EXPECT_DOUBLE_EQ(two.Width, 30);
  EXPECT_EQ(two.Mode, 5);
  // A zero or negative width, a count of three and an empty text are refused, and the width stays
  // 0.
  for (const char16_t* bad : {u"0 0 0 10", u"1 2 3", u"", u"0 0 -5 5"}) {
    TkvViewBox b;
    EXPECT_FALSE(SvgReadViewBox(bad, b)) << std::string(bad, bad + std::char_traits<char16_t>::length(bad));
    EXPECT_DOUBLE_EQ(b.Width, 0);
  }
  // The numbers fit a count from 1 (xMinYMin) over 5 (the centre, also the default) to 9
  // (xMaxYMax) for meet, with 10 added for slice: 1 + 10 = 11.
  EXPECT_EQ(SvgAspectRatioModeOf(u"xMinYMin slice"), 11);
  EXPECT_EQ(SvgAspectRatioModeOf(u"none"), 0);
  EXPECT_EQ(SvgAspectRatioModeOf(u""), 5);
  EXPECT_EQ(SvgAspectRatioModeOf(u"xMaxYMax meet"), 9);
}

}  // namespace svg_values_test
