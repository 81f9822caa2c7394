/*
 * Turns the text of SVG attributes and style sheets into values: keyword codes, flag sets,
 * numbers, matrices, point lists and name/value pairs. Keyword readers go through one lookup whose
 * result is the position in a list, so the order of those lists fixes the codes. Number readers
 * cut the text into pieces first and hand each piece to the XML number parser. Style sheet text
 * loses its comments, then becomes pairs of selector and declarations; class attributes are
 * brought to the same dotted form so the two can be compared. No function keeps state between
 * calls.
 */
#include "formats/SVGValues.h"

#include <cmath>

#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvXMLParser.h"

namespace {

bool SvgIsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Cuts every character up to the space, so control characters go too, which is wider than the four
// that SvgIsBlank accepts. The result is a view into the caller's text and must not outlive it.
std::u16string_view SvgTrim(std::u16string_view s)
{
  while (!s.empty() && s.front() <= u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() <= u' ') s.remove_suffix(1);
  return s;
}

UnicodeString SvgLowerTrim(std::u16string_view s) { return LowerCase(SvgTrim(s)); }

bool SvgContains(std::u16string_view s, std::u16string_view word) { return s.find(word) != std::u16string_view::npos; }

}  // namespace

UnicodeString SvgTrimmed(std::u16string_view AValue) { return UnicodeString(SvgTrim(AValue)); }

// The value is trimmed and lowercased but the keywords are compared as given, so they must be
// written in lowercase. Gives -1 when nothing matches; callers build their default on that.
int SvgKeywordIndex(std::u16string_view AValue, std::initializer_list<std::u16string_view> AKeywords)
{
  const UnicodeString v = SvgLowerTrim(AValue);
  int i = 0;
  for (std::u16string_view k : AKeywords) {
    if (v == k) return i;
    ++i;
  }
  return -1;
}

uint8_t SvgDisplayOf(std::u16string_view AValue)
{
  const int i = SvgKeywordIndex(AValue, {u"inline", u"block", u"list-item", u"run-in", u"compact", u"marker",
                                         u"table", u"inline-table", u"table-row-group", u"table-header-group",
                                         u"table-footer-group", u"table-row", u"table-column-group", u"table-column",
                                         u"table-cell", u"table-caption", u"none"});
  // An unknown value gives -1, which is 255 as a byte and 31 after the mask. That stays apart from
  // the listed codes, which end at 16 for "none", and the result always fits five bits.
  return static_cast<uint8_t>(i) & 0x1F;
}

// The code is the place in the list, "normal" being 0. Unlike SvgDisplayOf there is no mask, so an
// unknown value comes back as 255.
uint8_t SvgFontStretchOf(std::u16string_view AValue)
{
  return static_cast<uint8_t>(SvgKeywordIndex(
      AValue, {u"normal", u"wider", u"narrower", u"ultra-condensed", u"extra-condensed", u"condensed",
               u"semi-condensed", u"semi-expanded", u"expanded", u"extra-expanded", u"ultra-expanded"}));
}

// Adding 1 moves the lookup's -1 to 0, so the default keyword needs no entry: "butt" and unknown
// text give 0, "round" 1, "square" 2. The join, anchor and visibility readers below work the same
// way.
uint8_t SvgLineCapOf(std::u16string_view AValue)
{
  const int i = SvgKeywordIndex(AValue, {u"round", u"square"});
  return static_cast<uint8_t>(i + 1);
}

uint8_t SvgLineJoinOf(std::u16string_view AValue)
{
  const int i = SvgKeywordIndex(AValue, {u"round", u"bevel"});
  return static_cast<uint8_t>(i + 1);
}

uint8_t SvgTextAnchorOf(std::u16string_view AValue)
{
  const int i = SvgKeywordIndex(AValue, {u"middle", u"end"});
  return static_cast<uint8_t>(i + 1);
}

uint8_t SvgVisibilityOf(std::u16string_view AValue)
{
  const int i = SvgKeywordIndex(AValue, {u"hidden", u"collapse"});
  return static_cast<uint8_t>(i + 1);
}

// Several decorations may stand together, so words are searched for inside the value instead of
// comparing it whole. Bit n belongs to word n: "underline line-through" gives 1 + 4 = 5.
uint8_t SvgTextDecorationOf(std::u16string_view AValue)
{
  const UnicodeString v = SvgLowerTrim(AValue);
  if (v == u"none") return 0;
  uint8_t bits = 0;
  const std::u16string_view words[] = {u"underline", u"overline", u"line-through", u"blink"};
  for (size_t n = 0; n < std::size(words); ++n)
    if (SvgContains(v, words[n])) bits |= static_cast<uint8_t>(1u << n);
  return bits;
}

TmvFontStyles SvgFontStylesOf(std::u16string_view AValue)
{
  const UnicodeString v = SvgLowerTrim(AValue);
  // The index of a word is cast straight to TmvFontStyle, so this order must match the order of
  // that enumeration.
  const std::u16string_view words[] = {u"bold", u"italic", u"underline", u"strikeout",
                                       u"condensed", u"upward", u"downward"};
  TmvFontStyles styles;
  for (size_t n = 0; n < std::size(words); ++n)
    if (SvgContains(v, words[n])) styles.Include(static_cast<TmvFontStyle>(n));
  return styles;
}

float SvgFontWeightOf(std::u16string_view AValue)
{
  switch (SvgKeywordIndex(AValue, {u"normal", u"bold", u"bolder", u"lighter"})) {
    case 0: return 400;
    case 1: return 700;
    case 2: return 900;
    case 3: return 1000;
    default: return static_cast<float>(FloatOfXMLText(SvgTrim(AValue)));
  }
}

// Takes the first name of a comma-separated list; without a comma, find gives npos and substr
// keeps the whole text.
UnicodeString SvgFontFamilyOf(std::u16string_view AValue)
{
  std::u16string_view first = AValue.substr(0, AValue.find(u','));
  first = SvgTrim(first);
  while (!first.empty() && (first.front() == u'"' || first.back() == u'"')) {
    if (first.front() == u'"') first.remove_prefix(1);
    // The emptiness test is needed again here: when the text was a single quote mark, the line
    // above has just removed it, and back() on an empty view is undefined.
    if (!first.empty() && first.back() == u'"') first.remove_suffix(1);
    first = SvgTrim(first);
  }
  UnicodeString result(first);
  ReplaceXMLEntities(true, result);
  return result;
}

uint32_t SvgColorOf(std::u16string_view AValue)
{
  try {
    return ColorOfXMLText(SvgTrim(AValue));
  } catch (const std::exception&) {
    return 0;  // a "#" form that is not hexadecimal draws black, as unknown values do
  }
}

// Gives the name between the parentheses without its "#": "url(#grad1) red" gives "grad1". Nothing
// is returned when "url" or a parenthesis is missing, whereas "url()" gives an empty string, so
// callers can tell the two apart.
std::optional<UnicodeString> SvgUrlReference(std::u16string_view AValue)
{
  const size_t url = AValue.find(u"url");
  if (url == std::u16string_view::npos) return std::nullopt;
  const size_t open = AValue.find(u'(', url);
  if (open == std::u16string_view::npos) return std::nullopt;
  const size_t close = AValue.find(u')', open);
  if (close == std::u16string_view::npos) return std::nullopt;
  std::u16string_view ref = SvgTrim(AValue.substr(open + 1, close - open - 1));
  if (!ref.empty() && ref.front() == u'#') ref.remove_prefix(1);
  return UnicodeString(ref);
}

std::vector<UnicodeString> SvgSplitList(std::u16string_view AValue)
{
  // One comma anywhere makes commas the only separators, so "a b, c" gives "a b" and "c", while "a
  // b c" gives three items.
  const bool byComma = AValue.find(u',') != std::u16string_view::npos;
  std::vector<UnicodeString> items;
  size_t start = 0;
  // Runs one step past the last character so that the end of the text closes the final item. Empty
  // items, as between two blanks in a row, are dropped, so callers may rely on items having a
  // first character.
  for (size_t i = 0; i <= AValue.size(); ++i) {
    const bool end = i == AValue.size() || (byComma ? AValue[i] == u',' : SvgIsBlank(AValue[i]));
    if (!end) continue;
    const std::u16string_view item = SvgTrim(AValue.substr(start, i - start));
    if (!item.empty()) items.emplace_back(item);
    start = i + 1;
  }
  return items;
}

// Cuts the list at each ")" and multiplies the functions in reading order. For "translate(10)
// scale(2)" the point (1, 1) is scaled to (2, 2) first and then moved to (12, 2). A last function
// without its ")" is ignored.
TFMatrix SvgTransformOf(std::u16string_view AValue)
{
  TFMatrix result = IdentityMatrix;
  size_t pos = 0;
  while (pos < AValue.size()) {
    const size_t close = AValue.find(u')', pos);
    if (close == std::u16string_view::npos) break;
    const std::u16string_view piece = AValue.substr(pos, close - pos);
    pos = close + 1;
    const size_t open = piece.find(u'(');
    if (open == std::u16string_view::npos) continue;
    const UnicodeString name = SvgLowerTrim(piece.substr(0, open));
    std::vector<double> a;
    for (const UnicodeString& item : SvgSplitList(piece.substr(open + 1))) a.push_back(FloatOfXMLText(item));
    // Stays empty for an unknown name or an unsuitable count of numbers; that function is then
    // skipped and the others still apply.
    std::optional<TFMatrix> m;
    if (name == u"matrix" && a.size() == 6) {
      m = AffineMatrix2D(a[0], a[1], a[2], a[3], a[4], a[5]);
    } else if (name == u"rotate" && a.size() == 1) {
      m = RotationMatrixZ(a[0]);
    } else if (name == u"rotate" && a.size() == 3) {
      // translate(cx, cy) rotate(a) translate(-cx, -cy): the last one applies first
      m = MultiplyMatrix2D(TranslationMatrixXYZ(a[1], a[2], 0),
                           MultiplyMatrix2D(RotationMatrixZ(a[0]), TranslationMatrixXYZ(-a[1], -a[2], 0)));
    } else if (name == u"scale" && a.size() == 1) {
      m = UniformScaleMatrix(a[0]);
    } else if (name == u"scale" && a.size() == 2) {
      m = ScaleMatrix(a[0], a[1], 1);
    } else if (name == u"skewx" && !a.empty()) {
      m = SkewMatrix(a[0], 0);
    } else if (name == u"skewy" && !a.empty()) {
      m = SkewMatrix(0, a[0]);
    } else if (name == u"translate" && a.size() == 1) {
      m = TranslationMatrixXYZ(a[0], 0, 0);
    } else if (name == u"translate" && a.size() == 2) {
      m = TranslationMatrixXYZ(a[0], a[1], 0);
    }
    // the new function stands to the right of those already read, so it applies first
    if (m) result = MultiplyMatrix2D(result, *m);
  }
  return result;
}

// Collects digits into a number until a blank or comma ends it, then pairs the numbers in turn:
// "10,20 30,40" gives (10, 20) and (30, 40). A last x without a y adds no point.
std::vector<TF2DPoint> SvgPointsOf(std::u16string_view AValue)
{
  std::vector<TF2DPoint> points;
  UnicodeString number;
  double x = 0;
  bool haveX = false;
  auto finish = [&]() {
    // Separators in a row, such as ", ", call this with nothing collected; without this test they
    // would count as numbers and shift the pairs.
    if (number.empty()) return;
    const double v = FloatOfXMLText(number);
    number.clear();
    if (!haveX) {
      x = v;
      haveX = true;
    } else {
      points.push_back(TF2DPoint{x, v});
      haveX = false;
    }
  };
  for (char16_t c : AValue) {
    if (SvgIsBlank(c) || c == u',')
      finish();
    else if (c == u'-' || c == u'.' || c == u'e' || (c >= u'0' && c <= u'9'))
      number.push_back(c);
  }
  // The last number usually has no separator after it, so it is closed here.
  finish();
  return points;
}

std::vector<double> SvgDashPatternOf(std::u16string_view AValue)
{
  std::vector<UnicodeString> items = SvgSplitList(AValue);
  items.resize(items.size() & ~size_t{1});
  std::vector<double> pattern;
  for (size_t i = 0; i < items.size(); ++i) {
    const double v = std::fabs(FloatOfXMLText(items[i]));
    // Dashes are positive and gaps negative, by position alone: "5,3" gives 5, -3. The fabs above
    // keeps a sign in the text from turning one into the other.
    pattern.push_back(i % 2 ? -v : v);
  }
  return pattern;
}

std::vector<std::pair<UnicodeString, UnicodeString>> SvgStyleDeclarations(std::u16string_view AText)
{
  std::vector<std::pair<UnicodeString, UnicodeString>> result;
  const std::u16string_view text = SvgTrim(AText);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u';', start);
    if (end == std::u16string_view::npos) end = text.size();
    const std::u16string_view item = text.substr(start, end - start);
    start = end + 1;
    const size_t colon = item.find(u':');
    if (colon == std::u16string_view::npos) continue;
    // Only the first colon separates, so later ones stay in the value. The name is trimmed and
    // lowercased but the value is kept as written, blanks included: "Fill: Red" gives "fill" and "
    // Red". Repeated names stay in reading order.
    result.emplace_back(SvgLowerTrim(item.substr(0, colon)), UnicodeString(item.substr(colon + 1)));
  }
  return result;
}

// Puts a dot before each class name, the form SvgStyleRules gives class selectors: "a b" becomes
// ".a" and ".b". Names that already begin with "." or "&" are kept.
std::vector<UnicodeString> SvgClassSelectors(std::u16string_view AValue)
{
  std::vector<UnicodeString> selectors = SvgSplitList(AValue);
  for (UnicodeString& s : selectors)
    if (s.front() != u'.' && s.front() != u'&') s.insert(s.begin(), u'.');
  return selectors;
}

UnicodeString SvgStripStyleComments(std::u16string_view AText)
{
  UnicodeString s(AText);
  // each step removes at least the opening mark, so the loops end
  for (size_t open; s.size() > 1 && (open = s.find(u"<!--")) != UnicodeString::npos;) {
    size_t end = s.find(u"-->", open + 4);
    if (end != UnicodeString::npos)
      end += 3;
    else if ((end = s.find(u'>', open + 4)) != UnicodeString::npos)
      end += 1;
    else
      end = s.size();
    s.erase(open, end - open);
  }
  for (size_t open; s.size() > 1 && (open = s.find(u"/*")) != UnicodeString::npos;) {
    size_t end = s.find(u"*/", open + 2);
    end = end == UnicodeString::npos ? s.size() : end + 2;
    s.erase(open, end - open);
  }
  return s;
}

// Gives one pair per selector, each with the full declaration text, in the order of the sheet:
// "rect.a, .b {fill:red}" gives ".a" and ".b", both with "fill:red". The declarations are left
// unsplit, in the form SvgStyleDeclarations reads.
std::vector<std::pair<UnicodeString, UnicodeString>> SvgStyleRules(std::u16string_view AText)
{
  const UnicodeString text = SvgStripStyleComments(AText);
  std::vector<std::pair<UnicodeString, UnicodeString>> rules;
  size_t selStart = 0;
  while (true) {
    const size_t open = text.find(u'{', selStart);
    if (open == UnicodeString::npos) break;
    const size_t close = text.find(u'}', open + 1);
    if (close == UnicodeString::npos) break;
    const std::u16string_view selectors = SvgTrim(std::u16string_view(text).substr(selStart, open - selStart));
    const std::u16string_view decls = SvgTrim(std::u16string_view(text).substr(open + 1, close - open - 1));
    // Moved on before the test below, since that continue would otherwise find the same empty rule
    // again without end.
    selStart = close + 1;
    if (selectors.empty() || decls.empty()) continue;
    size_t start = 0;
    while (start <= selectors.size()) {
      size_t comma = selectors.find(u',', start);
      if (comma == std::u16string_view::npos) comma = selectors.size();
      std::u16string_view sel = SvgTrim(selectors.substr(start, comma - start));
      start = comma + 1;
      const size_t dot = sel.find(u'.');
      // Drops what stands before the first dot, so "rect.a" is stored as ".a"; a selector without
      // a dot keeps its full name.
      if (dot != std::u16string_view::npos && dot > 0) sel.remove_prefix(dot);
      if (!sel.empty()) rules.emplace_back(UnicodeString(sel), UnicodeString(decls));
    }
  }
  return rules;
}

bool SvgReadViewBox(std::u16string_view AValue, TkvViewBox& ABox)
{
  const std::u16string_view v = SvgTrim(AValue);
  std::vector<double> n;
  const bool bySpace = v.find(u' ') != std::u16string_view::npos;
  size_t start = 0;
  for (size_t i = 0; i <= v.size(); ++i) {
    if (i < v.size() && (bySpace ? !SvgIsBlank(v[i]) : v[i] != u',')) continue;
    const std::u16string_view item = SvgTrim(v.substr(start, i - start));
    if (!item.empty()) n.push_back(FloatOfXMLText(item));
    start = i + 1;
  }
  TkvViewBox box;
  // The mode is not part of this text, so the caller's value is carried into the new box before
  // that replaces the old one.
  box.Mode = ABox.Mode;
  // Two numbers are a size alone, four are origin and size: "0 0 100 50" gives width 100 and
  // height 50.
  if (n.size() == 2) {
    box.Width = n[0];
    box.Height = n[1];
  } else if (n.size() == 4) {
    box.X = n[0];
    box.Y = n[1];
    box.Width = n[2];
    box.Height = n[3];
  }
  // Written as a negated test so that a NaN size fails as well. ABox is untouched when this
  // returns false.
  if (!(box.Width > 0 && box.Height > 0)) return false;
  ABox = box;
  return true;
}

// Packs alignment and scaling into one number: 0 for "none", 1 to 9 for the alignments row by row,
// and 10 more for "slice". "xMaxYMax slice" gives 9 + 10 = 19; empty text gives 5, the centred
// "xMidYMid", and "slice" alone gives 15.
uint8_t SvgAspectRatioModeOf(std::u16string_view AValue)
{
  const std::vector<UnicodeString> words = SvgSplitList(SvgLowerTrim(AValue));
  int mode = 5;
  if (!words.empty()) {
    const int i = SvgKeywordIndex(words[0], {u"none", u"xminymin", u"xmidymin", u"xmaxymin", u"xminymid",
                                             u"xmidymid", u"xmaxymid", u"xminymax", u"xmidymax", u"xmaxymax"});
    if (i >= 0) mode = i;
  }
  for (const UnicodeString& w : words)
    if (w == u"slice") mode += 10;
  return static_cast<uint8_t>(mode);
}
