// The value syntax of SVG attributes over arbitrary text: style sheets (comments, selectors), style texts, transform
// lists, points, dash arrays, view boxes, colours, references and keywords. Every reader ends, and what it answers
// keeps its promises (pairs of points, an even dash pattern with gaps negative, a view box with a positive size).
#include <cmath>
#include <string>

#include "FuzzSupport.h"
#include "formats/SVGValues.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  const UnicodeString text = Utf8ToUnicode(std::string_view(reinterpret_cast<const char*>(Data), Size));

  for (const auto& [selector, decls] : SvgStyleRules(text)) {
    qfuzz::Check(!selector.empty() && !decls.empty(), "a style rule has a selector and declarations");
    qfuzz::Check(selector.find(u'.') == UnicodeString::npos || selector.find(u'.') == 0,
                 "a class selector starts at its dot");
    SvgStyleDeclarations(decls);
  }
  const UnicodeString stripped = SvgStripStyleComments(text);
  qfuzz::Check(stripped.size() <= text.size(), "stripping comments does not grow the text");
  for (const auto& decl : SvgStyleDeclarations(text)) qfuzz::Check(decl.first.find(u':') == UnicodeString::npos,
                                                                 "a property name holds no colon");

  for (const UnicodeString& sel : SvgClassSelectors(text))
    qfuzz::Check(sel[0] == u'.' || sel[0] == u'&', "a class selector starts with a dot or an entity");

  SvgTransformOf(text);
  const auto points = SvgPointsOf(text);
  qfuzz::Check(points.size() <= text.size() / 2 + 1, "every point takes two numbers");
  const auto dashes = SvgDashPatternOf(text);
  qfuzz::Check(dashes.size() % 2 == 0, "a dash pattern has an even length");
  for (size_t i = 1; i < dashes.size(); i += 2)
    qfuzz::Check(!(dashes[i] > 0), "gaps are not positive");

  TkvViewBox box = SvgDefaultViewBox();
  if (SvgReadViewBox(text, box)) qfuzz::Check(box.Width > 0 && box.Height > 0, "a view box has a positive size");
  SvgAspectRatioModeOf(text);
  SvgColorOf(text);
  SvgUrlReference(text);
  SvgFontFamilyOf(text);
  SvgFontWeightOf(text);
  SvgFontStylesOf(text);
  SvgTextDecorationOf(text);
  SvgDisplayOf(text);
  return 0;
}

void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds)
{
  ASeeds.Add("sheet", std::string("<!-- x --> rect.a, circle { fill:red; stroke:#00f } /* c */ #id{x:1}"));
  ASeeds.Add("transform", std::string("translate(10,20) rotate(45 1 1) scale(2) matrix(1,0,0,1,3,4) skewX(10)"));
  ASeeds.Add("points", std::string("0,0 10,5 -3.5e1 2 7"));
  ASeeds.Add("viewbox", std::string("0 0 100 50"));
  ASeeds.Add("font", std::string("\"Times New Roman\", serif; url(#g1) xMinYMin slice"));
}
