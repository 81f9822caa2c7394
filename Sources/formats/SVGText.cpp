// SVG text: run placement, outlines of stroked text, anchoring, glyphs along a path, text styles, and the extended
// data of the two text entities.
#include "formats/SVGText.h"

#include <algorithm>
#include <cmath>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvGeometry.h"
#include "document/DXFConvPolylines.h"
#include "document/kvLines.h"
#include "formats/SVGElements.h"
#include "formats/SVGPath.h"
#include "formats/SVGReader.h"
#include "formats/SVGValues.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionGeometry.h"
#include "platform/gfx/Screen.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"
#include "text/MVFont.h"
#include "text/TTF.h"
#include "text/kvShellAPI.h"

// Turns SVG text elements into drawing entities. While the file is parsed, each text node keeps a
// reference mark in its own text for every nested text element, so that CreateText can later split
// that text and handle literal runs and spans in file order. PlaceTextRun gives each run its start
// from the run before it, which must therefore already be in the group and loaded; the reader's
// FTextStarts and FTextSpaces hold the state shared between a text and its spans. The entities
// keep raw text and coordinates, and BuildGeometry derives drawing texts, outlines or glyph
// contours along a path from them. The same raw values go to and from the extended data.
KV_IMPLEMENT_CLASS(TsvgTextNode, TkvNode)
KV_IMPLEMENT_CLASS(TkvSVGText, TkvSVGPoint)
KV_IMPLEMENT_CLASS(TkvSVGTextPath, TkvSVGLink)

namespace {

// The first mark separates pieces and the second, as the first character of a piece, tells a
// reference from literal text. XML 1.0 allows neither character in a document, which keeps them
// apart from written text.
constexpr char16_t kSvgTextMark = u'\x01';
constexpr char16_t kSvgTextReference = u'\x02';

// A range test: it relies on the text kinds standing side by side in the enumeration, from
// svgNodeText to svgNodeTextPath. A kind inserted between them would count as text as well.
bool SvgIsTextElementKind(int AKind) { return AKind >= svgNodeText && AKind <= svgNodeTextPath; }

bool SvgIsHexDigit(char16_t C)
{
  return (C >= u'0' && C <= u'9') || (C >= u'a' && C <= u'f') || (C >= u'A' && C <= u'F');
}

// The caller has to test the character with SvgIsHexDigit first; any other character gives a
// meaningless number instead of an error.
int SvgHexValue(char16_t C)
{
  if (C >= u'0' && C <= u'9') return C - u'0';
  if (C >= u'a' && C <= u'f') return C - u'a' + 10;
  return C - u'A' + 10;
}

// SvgTextCharacters takes exactly four hex digits after the plus sign as one character, so codes
// above 0xFFFF have to be split into surrogates before they come here.
void SvgAppendEscape(UnicodeString& AOut, uint32_t ACode) { AOut += u"\\U+" + IntToHex(static_cast<int64_t>(ACode), 4); }

// The texts of a content split at the reference mark (a reference piece begins with U+0002).
std::vector<UnicodeString> SvgTextPieces(std::u16string_view AContent)
{
  // n marks give n + 1 pieces, so the result is never empty: a text without marks comes back as
  // one piece, and two marks side by side give an empty piece between them. CreateText counts on
  // this when it tests for at least two pieces.
  std::vector<UnicodeString> pieces;
  size_t start = 0;
  for (;;) {
    const size_t mark = AContent.find(kSvgTextMark, start);
    pieces.emplace_back(AContent.substr(start, mark == std::u16string_view::npos ? std::u16string_view::npos
                                                                                : mark - start));
    if (mark == std::u16string_view::npos) break;
    start = mark + 1;
  }
  return pieces;
}

bool SvgIsReferencePiece(const UnicodeString& APiece) { return !APiece.empty() && APiece.front() == kSvgTextReference; }

// Spans nested in spans are expanded at most this deep.
constexpr int kSvgMaxTextDepth = 64;

// The text of a node with the text of every span it holds in place of the span's reference.
UnicodeString SvgExpandedText(const TkvParser* AParser, const TkvNodeSample* ANode, int ADepth)
{
  UnicodeString out;
  // A reference that leads to no node adds nothing, and the depth limit ends the recursion for
  // nodes that lead back to themselves.
  if (!ANode || ADepth > kSvgMaxTextDepth) return out;
  for (const UnicodeString& piece : SvgTextPieces(ANode->Text())) {
    if (!SvgIsReferencePiece(piece))
      out += piece;
    else if (AParser)
      out += SvgExpandedText(AParser, NodeOfReference(*AParser, piece), ADepth + 1);
  }
  return out;
}

// The text content of an SVG entity a "tref" names: groups give their children's, a text its text, a use its
// target's.
UnicodeString SvgContentOf(const TkvSVGContainer* AEntity, int ADepth)
{
  // A use can point at a group that holds the same use; the depth limit is what ends such a
  // circle. Entities of the block that are no SVG containers arrive here as null and add nothing.
  if (!AEntity || ADepth > kSvgMaxTextDepth) return {};
  if (const auto* text = dynamic_cast<const TkvSVGText*>(AEntity)) return text->Text();
  if (const auto* use = dynamic_cast<const TkvSVGUse*>(AEntity)) return SvgContentOf(use->Eref(), ADepth + 1);
  const TsvgEntity kind = AEntity->SVGType();
  // Another range test on the order of an enumeration: kinds outside svgContainer to svgGroupDim,
  // such as shapes, have no text to give.
  if (kind < svgContainer || kind > svgGroupDim) return {};
  UnicodeString out;
  const TkvDXFBlock* block = AEntity->GetBlock();
  for (int i = 0; block && i < block->GetCount(); ++i)
    out += SvgContentOf(dynamic_cast<const TkvSVGContainer*>(block->GetEntity(i)), ADepth + 1);
  return out;
}

TF2DPoint SvgAdd(const TF2DPoint& A, const TF2DPoint& B) { return {A.X + B.X, A.Y + B.Y}; }

TObjectPtr<TkvDXFEntity> SvgOutlinePolyline(TkvDXFConverter& ADoc, const std::vector<TFPoint>& APoints)
{
  TObjectPtr<TkvDXFLWPolyline> poly(new TkvDXFLWPolyline());
  ADoc.DoCreate(poly.get());
  for (const TFPoint& p : APoints) AddPolylineVertex(*poly, TFPoint{p.X, p.Y, 0}, 0);
  return TObjectPtr<TkvDXFEntity>(poly.release());
}

// A drawing text of a run: style, position, text, height, stroke; backward and turned by -180 degrees, so that it
// stands upright under the Y mirror of the outermost "svg" element.
TObjectPtr<TkvDXFText> SvgNewRunText(TkvSVGContainer& AOwner, TkvDXFConverter& ADoc, TkvDXFStyle* AStyle,
                                     const TF2DPoint& APosition, const UnicodeString& AText, double AHeight)
{
  TObjectPtr<TkvDXFText> text(new TkvDXFText());
  ADoc.DoCreate(text.get());
  if (AStyle) text->SetStyle(AStyle);
  text->SetPoint(TFPoint{APosition.X, APosition.Y, 0});
  text->SetText(AText);
  text->SetHeight(AHeight);
  AOwner.ApplyStroke(*text);
  text->SetBackward(true);
  text->SetRotation(-180);
  return text;
}

}  // namespace

// --- Nodes ------------------------------------------------------------------------------------------------------------

void TsvgTextNode::ChildAdded(TkvNodeSample* ANode)
{
  TkvNode::ChildAdded(ANode);
  // The reference is appended at the moment the child arrives, so it stands behind the literal
  // text read so far. That position is the only record of how runs and spans alternate.
  if (SvgIsTextElementKind(SvgElementKind(ANode))) GetTextData()->AppendStr(NodeReferenceText(ANode));
}

// Has to run before the parser reads the file: a text element whose node is of another class does
// not pass through TsvgTextNode::ChildAdded, and its spans would leave no reference in its text.
void SvgRegisterTextNodes(TkvParser& AParser)
{
  for (std::u16string_view name : {u"text", u"tspan", u"tref", u"textpath"})
    AParser.RegisterClass(name, TsvgTextNode::StaticClass());
}

// --- Values -----------------------------------------------------------------------------------------------------------

double SvgFontHeightOfSize(double AFontSize)
{
  // The sign is dropped and the size is rounded twice, first to whole points and then to whole
  // pixels. At 96 pixels per inch a size of 10.4 becomes 10 points, 13.33 and then 13 pixels, and
  // a height of 6.5. A size that is not finite gives height 0.
  const double points = std::round(std::fabs(AFontSize));
  if (!std::isfinite(points)) return 0;
  const double pixels = std::round(points * 96 / 72);
  return pixels * (96.0 / gfx::kScreenPixelsPerInch) * 0.5;
}

double SvgFontSizeOfHeight(double AHeight)
{
  // The way back from SvgFontHeightOfSize: at 96 pixels per inch a height of 6.5 is 13 pixels,
  // 9.75 and then 10 points. Whole sizes survive the round trip, because rounding to pixels moves
  // them by no more than a quarter of a point.
  const double pixels = std::round(std::fabs(AHeight) * 2 / (96.0 / gfx::kScreenPixelsPerInch));
  return std::isfinite(pixels) ? std::round(pixels * 72 / 96) : 0;
}

UnicodeString SvgPrepareText(std::u16string_view AText)
{
  // Numeric references become "\U+XXXX" escapes, so "&#65;" gives "\U+0041". They are looked for
  // before ReplaceXMLEntities runs, so that the text "&amp;#65;" is not taken for a numeric
  // reference here.
  const UnicodeString text = SvgTrimmed(AText);
  UnicodeString out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == u'&' && i + 2 < text.size() && text[i + 1] == u'#') {
      size_t j = i + 2;
      const bool hex = text[j] == u'x' || text[j] == u'X';
      if (hex) ++j;
      const size_t digits = j;
      uint64_t code = 0;
      while (j < text.size() && (hex ? SvgIsHexDigit(text[j]) : (text[j] >= u'0' && text[j] <= u'9'))) {
        code = code * (hex ? 16 : 10) + static_cast<uint64_t>(hex ? SvgHexValue(text[j]) : text[j] - u'0');
        // Pinning the value just above the valid range keeps a long row of digits from
        // overflowing: the next round computes at most 0x110000 * 16 + 15 and is pinned again.
        if (code > 0x10FFFF) code = 0x110000;  // out of range, kept as it is written
        ++j;
      }
      // A reference needs at least one digit, the closing semicolon and a code from 1 to 0x10FFFF.
      // Otherwise control falls through to the copy below and the reference stays in the text
      // character by character, as with "&#;" or "&#0;".
      if (j > digits && j < text.size() && text[j] == u';' && code > 0 && code <= 0x10FFFF) {
        if (code > 0xFFFF) {
          // Codes beyond four hex digits are written as two surrogate escapes. For 0x1F600 the
          // rest is 0xF600, whose upper bits 0x3D give D83D and whose lower ten bits 0x200 give
          // DE00.
          code -= 0x10000;
          SvgAppendEscape(out, 0xD800 + static_cast<uint32_t>(code >> 10));
          SvgAppendEscape(out, 0xDC00 + static_cast<uint32_t>(code & 0x3FF));
        } else {
          SvgAppendEscape(out, static_cast<uint32_t>(code));
        }
        i = j + 1;
        continue;
      }
    }
    out.push_back(text[i++]);
  }
  ReplaceXMLEntities(true, out);
  return out;
}

std::vector<UnicodeString> SvgTextCharacters(std::u16string_view AText)
{
  // A character is one UTF-16 unit or one whole seven-unit escape. An escape must stay in one
  // piece, since explicit positions place these pieces separately and a cut escape would show up
  // as its letters.
  std::vector<UnicodeString> chars;
  for (size_t i = 0; i < AText.size();) {
    size_t n = 1;
    if (AText[i] == u'\\' && i + 6 < AText.size() && (AText[i + 1] == u'U' || AText[i + 1] == u'u') &&
        AText[i + 2] == u'+' && SvgIsHexDigit(AText[i + 3]) && SvgIsHexDigit(AText[i + 4]) &&
        SvgIsHexDigit(AText[i + 5]) && SvgIsHexDigit(AText[i + 6]))
      n = 7;
    chars.emplace_back(AText.substr(i, n));
    i += n;
  }
  return chars;
}

// "10-5" gives 10 and -5, "1.5.5" gives 1.5 and 0.5, and "1e2" gives 100. Letters of a unit are
// skipped like any separator, so what the unit means must already be in AFactor, which applies to
// the whole list.
std::vector<double> SvgCoordinateList(std::u16string_view AText, double AFactor)
{
  // Numbers as SVG writes them in lists: a sign starts a new number, so does a second point; exponents are
  // read; anything else separates.
  std::vector<double> numbers;
  size_t i = 0;
  while (i < AText.size()) {
    const char16_t c = AText[i];
    if (!((c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'.')) {
      ++i;
      continue;
    }
    size_t j = i;
    if (AText[j] == u'-' || AText[j] == u'+') ++j;
    bool digits = false, point = false;
    while (j < AText.size()) {
      if (AText[j] >= u'0' && AText[j] <= u'9')
        digits = true;
      else if (AText[j] == u'.' && !point)
        point = true;
      else
        break;
      ++j;
    }
    // The exponent is taken only when a digit follows it. In "2em" the number ends before the "e",
    // and the unit is then skipped as a separator.
    if (digits && j < AText.size() && (AText[j] == u'e' || AText[j] == u'E')) {
      size_t k = j + 1;
      if (k < AText.size() && (AText[k] == u'-' || AText[k] == u'+')) ++k;
      if (k < AText.size() && AText[k] >= u'0' && AText[k] <= u'9') {
        while (k < AText.size() && AText[k] >= u'0' && AText[k] <= u'9') ++k;
        j = k;
      }
    }
    // A lone sign or point is no number. The scan moves on by at least one character, so it cannot
    // stand still; in "--5" the first sign is passed over and -5 is read.
    if (!digits) {
      i = std::max(j, i + 1);
      continue;
    }
    std::u16string_view number = AText.substr(i, j - i);
    if (number.front() == u'+') number.remove_prefix(1);
    const double v = FloatOfXMLText(UnicodeString(number)) * AFactor;
    // A number that is not finite counts as 0 instead of being dropped, because the index of a
    // number decides which character it places.
    numbers.push_back(std::isfinite(v) ? v : 0);
    i = j;
  }
  return numbers;
}

void SvgMergeCoordinates(std::vector<TF2DPoint>& AList, const std::vector<double>& ANumbers, int AAxis)
{
  // The first attribute fills the list with 0 on the other axis, and the second adds its numbers
  // to those zeros. With x="10 20 30" and y="5" the list goes from (10,0), (20,0), (30,0) to
  // (10,5), (20,5), (30,5). The shorter side repeats its last value, in whichever order the
  // attributes come.
  if (ANumbers.empty()) return;
  if (AList.empty()) {
    for (double v : ANumbers) {
      TF2DPoint p{};
      p[static_cast<size_t>(AAxis & 1)] = v;
      AList.push_back(p);
    }
    return;
  }
  while (AList.size() < ANumbers.size()) AList.push_back(AList.back());
  for (size_t i = 0; i < AList.size(); ++i)
    AList[i][static_cast<size_t>(AAxis & 1)] += ANumbers[std::min(i, ANumbers.size() - 1)];
}

// Finds or makes the style named after the family and its font bits, with "_" before the letters
// for plain text and a blank for text on a path; without bits the name is the family alone. The
// answer is null when there is no styles section or no style can be had, and SvgNewRunText then
// sets no style on the text.
TkvDXFStyle* SvgTextStyle(TkvDXFConverter& AConverter, const TkvSVGContainer& AEntity, bool ATextPath)
{
  const UnicodeString family = AEntity.FontName().empty() ? UnicodeString(u"Arial") : AEntity.FontName();
  TmvFontStyles bits = AEntity.FontStyles();
  // A heavy weight draws the bold face.
  if (AEntity.FontWeight() >= 600) bits.Include(fmBold);
  if (!ATextPath) {
    const uint8_t decoration = AEntity.TextDecoration();
    if (decoration & 1) bits.Include(fmUnderline);
    if (decoration & 6) bits.Include(fmStrikeOut);
  }
  UnicodeString name = family;
  if (!bits.Empty()) {
    static constexpr char16_t letters[] = {u'B', u'I', u'U', u'S', u'C', u'U', u'D'};
    name += ATextPath ? u' ' : u'_';
    for (unsigned b = 0; b < 7; ++b)
      if (bits.Contains(static_cast<TmvFontStyle>(b))) name.push_back(letters[b]);
  }
  TkvDXFGroup* styles = AConverter.GetSection(csStyles);
  if (!styles) return nullptr;
  // A style that exists under this name is used as it stands. Only a new one is filled in below,
  // so styles the drawing already has keep their fonts.
  if (auto* found = dynamic_cast<TkvDXFStyle*>(styles->FindEntByName(UpperCase(name)))) return found;
  TkvDXFStyle* style = AConverter.StyleByName(name);
  if (!style) return nullptr;
  if (!ATextPath) style->SetPrimaryFont(GetFontFileName(family));
  style->SetFontName(family);
  style->SetFontStyle(bits);
  AConverter.Loads(style);
  return style;
}

// --- Texts ------------------------------------------------------------------------------------------------------------

TkvSVGText::TkvSVGText() { UseProperties(2); }

void TkvSVGText::SetPointD(const TF2DPoint& AValue)
{
  // A zero offset is stored as "none", so WriteSVGData writes no key 17 for it.
  if (AValue.X == 0 && AValue.Y == 0)
    FDPoint.reset();
  else
    FDPoint = AValue;
}

void TkvSVGText::SetPoints1(const std::vector<TF2DPoint>* AValue)
{
  // Null removes the list, while an empty list stays present: BuildGeometry treats both alike, but
  // WriteSVGData writes a count of 0 for the empty one.
  if (AValue)
    FPoints1 = *AValue;
  else
    FPoints1.reset();
}

void TkvSVGText::SetPointsD(const std::vector<TF2DPoint>* AValue)
{
  if (AValue)
    FPointsD = *AValue;
  else
    FPointsD.reset();
}

TF2DPoint TkvSVGText::LastPosition() const
{
  return FPoints1 && !FPoints1->empty() ? FPoints1->back() : Point1();
}

TF2DPoint TkvSVGText::LastOffset() const { return FPointsD && !FPointsD->empty() ? FPointsD->back() : PointD(); }

// Works in three steps: runs are made and measured without entering the block, the anchor shifts
// them together, and only then are they added. The shift depends on the extent of the whole text,
// so no run can be finished before the last one is measured.
void TkvSVGText::BuildGeometry()
{
  TkvDXFConverter* doc = GetConverter();
  if (!doc) return;
  const UnicodeString text = SvgPrepareText(FText);
  if (text.empty()) return;
  TkvDXFStyle* style = SvgTextStyle(*doc, *this, false);
  const double height = FontHeight();
  const TkvFillColor fill = FillColor();
  const uint32_t stroke = StrokeColor();
  // Outlines are drawn only where they would show: the stroke must be a plain colour that differs
  // from a plain fill. A fill that is a style gets no outlines.
  const bool outline = !fill.IsStyle && SvgIsPlainColor(stroke) && stroke != fill.Color;
  TFRect box = BadRectSentinel;
  bool hasBox = false;
  auto grow = [&](const TFRect& ABox) {
    // Runs without a usable extent, such as blanks, are left out, since one invalid or infinite
    // box would spoil the width the anchor shift is taken from.
    if (IsInvalidBox(ABox) || !IsFiniteBox(ABox)) return;
    if (!hasBox) {
      box = ABox;
      hasBox = true;
    } else {
      GrowBox(box, TFPoint{ABox.Left, ABox.Top, ABox.Z1});
      GrowBox(box, TFPoint{ABox.Right, ABox.Bottom, ABox.Z2});
    }
  };
  auto growPoint = [&](const TFPoint& APoint) {
    if (!hasBox) {
      box = TFRect{APoint.X, APoint.Y, 0, APoint.X, APoint.Y, 0};
      hasBox = true;
    } else {
      GrowBox(box, APoint);
    }
  };
  std::vector<TObjectPtr<TkvDXFText>> texts;
  std::vector<TObjectPtr<TkvDXFEntity>> outlines;
  std::vector<std::vector<TFPoint>> outlinePoints;
  // One run; answers the right edge of what it drew (its position when it drew nothing).
  auto run = [&](const UnicodeString& ARun, const TF2DPoint& APosition) {
    TObjectPtr<TkvDXFText> t = SvgNewRunText(*this, *doc, style, APosition, ARun, height);
    t->SetColorCAD(SvgColorToColorCAD(fill.IsStyle ? kvSvgColorNotGiven : fill.Color));
    // Must come before the box and the contours are read, as both are taken from the loaded text.
    doc->Loads(t.get());
    const TFRect runBox = t->GetBox();
    grow(runBox);
    if (outline) {
      TkvLinesOutline contours;
      GetTextPolylines(doc, t.get(), contours);
      for (std::vector<TFPoint>& contour : contours) {
        if (contour.empty()) continue;
        for (const TFPoint& p : contour) growPoint(p);
        outlinePoints.push_back(std::move(contour));
      }
    }
    const double right = IsInvalidBox(runBox) ? APosition.X : runBox.Right;
    // Without a fill the text is made all the same, because its box moves the cursor and widens
    // the extent and its contours give the outlines. It is dropped only after that.
    if (!fill.IsStyle && fill.Color == kvSvgColorNone) t.reset();
    else texts.push_back(std::move(t));
    return right;
  };
  if ((FPoints1 && !FPoints1->empty()) || (FPointsD && !FPointsD->empty())) {
    // Explicit positions place the characters one by one: n positions place the first n - 1 characters, the
    // rest of the text goes to the last. Without positions the characters follow one another, each shifted by
    // its offset.
    const bool positioned = FPoints1 && !FPoints1->empty();
    // Without an offset list each position gets the single offset PointD. FPoints1 can be
    // dereferenced here: when there are no offsets, the condition above holds only if it has
    // entries.
    const std::vector<TF2DPoint> offsets = FPointsD && !FPointsD->empty()
                                               ? *FPointsD
                                               : std::vector<TF2DPoint>(FPoints1->size(), PointD());
    const size_t n = positioned ? FPoints1->size() : offsets.size();
    const std::vector<UnicodeString> chars = SvgTextCharacters(text);
    TF2DPoint cursor = Point1();
    // With positions 10, 20 and 30, the text "ABCDE" puts "A" at 10, "B" at 20 and "CDE" at 30.
    // Positions beyond the last character are not used, and characters beyond the offset list are
    // not shifted.
    for (size_t i = 0; i < chars.size() && i < n; ++i) {
      const TF2DPoint offset = i < offsets.size() ? offsets[i] : TF2DPoint{};
      TF2DPoint at;
      if (positioned) {
        at = SvgAdd((*FPoints1)[i], offset);
      } else {
        at = SvgAdd(cursor, offset);
        // Vertical offsets add up from character to character, so a shift of 2 followed by one of
        // -2 returns to the first line. The horizontal cursor is set by the right edge that the
        // run answers below.
        cursor.Y = at.Y;
      }
      UnicodeString piece = chars[i];
      if (i + 1 == n)
        for (size_t k = i + 1; k < chars.size(); ++k) piece += chars[k];
      cursor.X = run(piece, at);
    }
  } else {
    run(text, SvgAdd(Point1(), PointD()));
  }
  const uint8_t anchor = TextAnchor();
  // Anchor 1 moves the text left by half its width and anchor 2 by its full width: for an extent
  // from 0 to 40 that is 20 or 40. Any other value leaves the text where it starts.
  if ((anchor == 1 || anchor == 2) && hasBox) {
    const double shift = anchor == 1 ? (box.Right - box.Left) / 2 : box.Right - box.Left;
    for (TObjectPtr<TkvDXFText>& t : texts) {
      const TFPoint p = t->GetPoint();
      t->SetPoint(TFPoint{p.X - shift, p.Y, p.Z});
      // Loaded a second time, because what was derived in the first load belongs to the place
      // before the shift. The contour points were copied from there too and are moved separately
      // below.
      doc->Loads(t.get());
    }
    for (std::vector<TFPoint>& contour : outlinePoints)
      for (TFPoint& p : contour) p.X -= shift;
  }
  for (TObjectPtr<TkvDXFText>& t : texts) AddToBlock(TObjectPtr<TkvDXFEntity>(t.release()));
  for (const std::vector<TFPoint>& contour : outlinePoints) outlines.push_back(SvgOutlinePolyline(*doc, contour));
  if (!outlines.empty()) AddStrokedEntities(outlines);
}

void TkvSVGText::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvSVGPoint::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvSVGText*>(ASource); source && source != this) {
    FText = source->FText;
    FDPoint = source->FDPoint;
    FPoints1 = source->FPoints1;
    FPointsD = source->FPointsD;
  }
}

void TkvSVGText::WriteSVGData(TkvCADExtendedData& AData) const
{
  TkvSVGPoint::WriteSVGData(AData);
  SvgExtKey(AData, 474);
  // The raw text is stored, before SvgPrepareText, so references and entities are still in it when
  // it is read back and built again.
  AData.AddString(1000, FText, 1000);
  if (FDPoint) {
    SvgExtKey(AData, 17);
    AData.AddPoint2D(1010, *FDPoint, 1010);
  }
  // Each list is a count followed by its points, one key for each point. A list that is not set
  // writes nothing and stays unset on reading; the count is what lets an empty list come back as
  // present.
  auto list = [&](int ACountKey, int APointKey, const std::optional<std::vector<TF2DPoint>>& AList) {
    if (!AList) return;
    SvgExtKey(AData, ACountKey);
    AData.AddInt(1071, static_cast<int32_t>(AList->size()), 1071);
    for (const TF2DPoint& p : *AList) {
      SvgExtKey(AData, APointKey);
      AData.AddPoint(1010, TFPoint{p.X, p.Y, 0}, 1010);
    }
  };
  list(445, 14, FPoints1);
  list(446, 15, FPointsD);
}

void TkvSVGText::ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex)
{
  switch (AKey) {
    // Counts only create the lists: capacities from a file are not trusted.
    case 445: if (!FPoints1) FPoints1.emplace(); break;
    case 446: if (!FPointsD) FPointsD.emplace(); break;
    case 14:
    case 15: {
      // Points are appended as they come, so their order in the data is the order of the
      // characters. The list is created here as well, in case no count came before.
      auto& list = AKey == 14 ? FPoints1 : FPointsD;
      if (!list) list.emplace();
      const TFPoint p = SvgExtPoint(AData, AIndex);
      list->push_back(TF2DPoint{p.X, p.Y});
      break;
    }
    case 17: SetPointD(SvgExtPoint2D(AData, AIndex)); break;
    case 474: FText = AData.GetDataString(AIndex); break;
    default: TkvSVGPoint::ReadSVGDataItem(AKey, AData, AIndex); break;
  }
}

// --- Text on a path ---------------------------------------------------------------------------------------------------

TkvSVGTextPath::TkvSVGTextPath() { UseProperties(2); }

TClass TkvSVGTextPath::GetTargetClass() const { return TkvSVGPath::StaticClass(); }

void TkvSVGTextPath::BuildGeometry()
{
  // Draws contours only, no text entity: glyphs are measured at the origin, the path is flattened
  // into points, and the contours are then set along it. Without a target that is a path, or
  // without text, nothing is drawn.
  TkvSVGLink::BuildGeometry();
  const auto* path = dynamic_cast<const TkvSVGPath*>(Eref());
  TkvDXFConverter* doc = GetConverter();
  const UnicodeString text = SvgPrepareText(FText);
  if (!path || !doc || text.empty()) return;

  // The glyphs, each with its width, as contours from the glyph's start.
  struct TGlyph {
    double Width = 0;
    std::vector<std::vector<TFPoint>> Contours;
  };
  std::vector<TGlyph> glyphs;
  {
    // A helper text at the origin that never enters the block. It supplies font, matrix and codes
    // and is gone at the end of this scope.
    TObjectPtr<TkvDXFText> t =
        SvgNewRunText(*this, *doc, SvgTextStyle(*doc, *this, true), TF2DPoint{}, text, FontHeight());
    doc->Loads(t.get());
    const TmvExtFont& font = t->GetFont();
    TkvContainerOfTextGlyphs& container = ContainerOfTextGlyphs();
    // The lock covers the whole time the shared glyph cache is in use; the pointer found below
    // must not be used outside this scope.
    const auto lock = container.ScopedLock();
    TkvTextGlyph* cache = container.FindTextGlyph(font.Name(), font.Style());
    if (!cache) return;
    const TFMatrix matrix = t->GetMatrix();
    // Where the matrix puts the start of the text. Subtracting it leaves contours relative to the
    // glyph's own start, which the walk can then turn and move.
    const TFPoint origin = TransformPoint(TFPoint{}, matrix);
    const UnicodeString& codes = t->GetUnicodeText().empty() ? t->GetText() : t->GetUnicodeText();
    for (char16_t code : codes) {
      // The entry is made before the glyph is looked up. A code without a usable glyph keeps width
      // 0 and no contours, and the walk passes it without moving on.
      TGlyph& g = glyphs.emplace_back();
      TFRect box{};
      TkvTTFPolylines lines;
      if (!cache->GetGlyphParams(code, font.Style(), &box, &lines, &matrix)) continue;
      if (IsInvalidBox(box) || !IsFiniteBox(box)) continue;
      g.Width = box.Right - box.Left;
      for (const auto& line : lines) {
        if (!line || line->Count() == 0) continue;
        std::vector<TFPoint>& contour = g.Contours.emplace_back();
        for (int i = 0; i < line->Count(); ++i) contour.push_back(SubtractPoint(line->GetItem(i), origin));
      }
    }
  }

  // The path as one list of points.
  std::vector<TFPoint> points;
  {
    std::vector<TObjectPtr<TkvDXFEntity>> polylines;
    TkvPathLoader loader;
    if (!loader.LoadEntities(doc, path->Data(), polylines)) return;
    const TFMatrix transform = path->TransformMatrix();
    // The polylines are joined into one list, so a gap between two of them becomes a segment that
    // glyphs can stand on. Points that repeat the one before are skipped, which keeps empty
    // segments out where two polylines meet.
    for (const auto& e : polylines) {
      doc->Loads(e.get());
      const auto* poly = dynamic_cast<const TkvCADBasePolyline*>(e.get());
      for (int i = 0; poly && i < poly->PointCount(); ++i) {
        const TFPoint p = TransformPoint(poly->GetPolyPoint(i), transform);
        if (!points.empty() && std::fabs(p.X - points.back().X) <= 1e-9 && std::fabs(p.Y - points.back().Y) <= 1e-9)
          continue;
        points.push_back(TFPoint{p.X, p.Y, 0});
      }
    }
  }
  if (points.size() < 2 || glyphs.empty()) return;

  // The walk along the segments: a glyph that runs over the end of a segment takes the rest from the next ones;
  // glyphs beyond the path's end are not drawn.
  const size_t segments = points.size() - 1;
  // What is left of each segment, and its direction. Only the lengths shrink during the walk:
  // points move along their own segment, so the angles stay right.
  std::vector<double> remaining(segments), angle(segments);
  double total = 0;
  for (size_t k = 0; k < segments; ++k) {
    const double dx = points[k + 1].X - points[k].X, dy = points[k + 1].Y - points[k].Y;
    const double sq = dx * dx + dy * dy;
    remaining[k] = sq <= 1e-9 ? 0 : std::sqrt(sq);
    angle[k] = std::atan2(dy, dx);
    total += remaining[k];
  }
  std::vector<TObjectPtr<TkvDXFEntity>> outlines;
  // p is the segment where the current glyph starts, k the one where it ends, and w the width
  // still to be fitted. With two segments of 10 and glyphs of width 6, the first glyph starts at 0
  // and leaves 4. The second starts at 6, uses those 4 and takes 2 from the next segment, so a
  // third would start 2 into that one.
  size_t k = 0, p = 0, c = 0;
  double w = glyphs[0].Width, consumed = 0;
  while (std::max(k, p) < segments && c < glyphs.size() && consumed < total) {
    const double e = remaining[k];
    if (e < w) {
      ++k;
      consumed += e;
      w -= e;
      continue;
    }
    // A glyph takes the direction of the segment it starts on, even when it runs over a corner; it
    // is turned as a whole and never bent.
    const double a = angle[p], ca = std::cos(a), sa = std::sin(a);
    const TFPoint at = points[p];
    for (const std::vector<TFPoint>& contour : glyphs[c].Contours) {
      std::vector<TFPoint> placed;
      placed.reserve(contour.size());
      for (const TFPoint& q : contour) placed.push_back(TFPoint{at.X + q.X * ca - q.Y * sa, at.Y + q.X * sa + q.Y * ca, 0});
      outlines.push_back(SvgOutlinePolyline(*doc, placed));
    }
    remaining[k] = e - w;
    // Moves the start of the segment to the end of this glyph, so that points[p] is where the next
    // one begins. Here remaining[k] + w is the length before this glyph, and the test avoids
    // dividing by zero when a glyph without width meets an empty segment.
    if (remaining[k] + w > 0) {
      const double f = w / (remaining[k] + w);
      points[k].X += (points[k + 1].X - points[k].X) * f;
      points[k].Y += (points[k + 1].Y - points[k].Y) * f;
    }
    consumed += w;
    ++c;
    w = c < glyphs.size() ? glyphs[c].Width : 0;
    p = k;
  }
  if (!outlines.empty()) AddStrokedEntities(outlines);
}

void TkvSVGTextPath::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvSVGLink::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvSVGTextPath*>(ASource); source && source != this)
    FText = source->FText;
}

void TkvSVGTextPath::WriteSVGData(TkvCADExtendedData& AData) const
{
  TkvSVGLink::WriteSVGData(AData);
  SvgExtKey(AData, 474);
  AData.AddString(1000, FText, 1000);
}

void TkvSVGTextPath::ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex)
{
  if (AKey == 474)
    FText = AData.GetDataString(AIndex);
  else
    TkvSVGLink::ReadSVGDataItem(AKey, AData, AIndex);
}

// --- Reading the elements ---------------------------------------------------------------------------------------------

// The position and offset lists of a text element while its runs are made, and which axes the file gave.
struct TsvgTextState {
  std::vector<TF2DPoint> Positions, Offsets;
  // Needed because a merged list holds 0 on an axis that was not given, which cannot be told from
  // a written 0.
  bool HasX = false, HasY = false;
  void Clear()
  {
    Positions.clear();
    Offsets.clear();
    HasX = HasY = false;
  }
};

bool TsvgElementReader::ReadTextPosition(TkvSVGContainer& AEntity, TkvTagID ATag, std::u16string_view AValue,
                                         TsvgTextState& AState)
{
  int axis = -1;
  bool offset = false;
  switch (ATag) {
    case idX: axis = 0; break;
    case idY: axis = 1; break;
    case idDX: axis = 0; offset = true; break;
    case idDY: axis = 1; offset = true; break;
    default: return false;
  }
  // The font size takes part in the factor. Callers loop over what ApplyAttributes returns, so the
  // entity's attributes have been applied by then, wherever they stand in the element.
  const double factor = FReader.LengthFactor(AValue, axis, AEntity.FontSize());
  const std::vector<double> numbers = SvgCoordinateList(AValue, factor);
  TsvgTextState& lists = AState;
  SvgMergeCoordinates(offset ? lists.Offsets : lists.Positions, numbers, axis);
  if (!offset && !numbers.empty()) (axis == 0 ? lists.HasX : lists.HasY) = true;
  return true;
}

void TsvgElementReader::PlaceTextRun(TkvSVGText& AText, TkvSVGContainer* ARunOwner, const TsvgTextState& AState,
                                     std::u16string_view ARaw)
{
  TF2DPoint start{}, offset{};
  if (ARunOwner) {
    // The group shifts the whole line by its own matrix; a run that kept its anchor would be
    // shifted a second time.
    AText.SetTextAnchor(0);
    const TkvDXFBlock* block = ARunOwner->GetBlock();
    const int count = block ? block->GetCount() : 0;
    const auto* last = count > 0 ? dynamic_cast<const TkvSVGText*>(block->GetEntity(count - 1)) : nullptr;
    if (const auto it = FReader.FTextStarts.find(ARunOwner); !last && it != FReader.FTextStarts.end()) {
      // The first run of a text that begins with a span: where the text itself starts.
      start = it->second.first;
      offset = it->second.second;
    }
    if (last) {
      // The run goes on at the right edge of the one before. That edge already contains the
      // horizontal offset, so only the vertical one is carried on. Without a usable box the last
      // position and the full offset serve instead.
      start = last->LastPosition();
      offset = last->LastOffset();
      const TFRect box = last->GetBox();
      if (!IsInvalidBox(box) && IsFiniteBox(box)) {
        start.X = box.Right;
        offset.X = 0;
      }
    }
    // The shift the text has taken so far stays, and the run's own offsets add to it.
    start = SvgAdd(start, offset);
    // The offset is now part of the start; left as it was, it would be applied again through
    // PointD.
    offset = TF2DPoint{};
    // Words of a line that stand apart in the file stay apart: a blank between this run and the one before
    // becomes a space (a no-break space, which trimming keeps) at the start of this run.
    const bool blankBefore = (!ARaw.empty() && ARaw.front() <= u' ') || FReader.FTextSpaces.count(ARunOwner) > 0;
    if (last && blankBefore && !AState.HasX) AText.SetText(u"\u00A0" + AText.Text());
    // Remembers for the next run whether this one ended in a blank, since the stored text is
    // trimmed and no longer shows it.
    if (!ARaw.empty() && ARaw.back() <= u' ')
      FReader.FTextSpaces.insert(ARunOwner);
    else
      FReader.FTextSpaces.erase(ARunOwner);
  }
  std::vector<TF2DPoint> positions = AState.Positions;
  // An axis the element does not give stays where the text goes on.
  for (TF2DPoint& p : positions) {
    // If the line has come to (40,10) and a span gives only y="30", its list holds (0,30) and the
    // run starts at (40,30).
    if (!AState.HasX) p.X = start.X;
    if (!AState.HasY) p.Y = start.Y;
  }
  // A single position goes to Point1 and leaves the run in one piece; only a list of several makes
  // BuildGeometry place characters one by one. The offsets below follow the same rule.
  if (positions.empty())
    AText.SetPoint1(start);
  else if (positions.size() == 1)
    AText.SetPoint1(positions.front());
  else
    AText.SetPoints1(&positions);
  const std::vector<TF2DPoint>& offsets = AState.Offsets;
  if (offsets.empty())
    AText.SetPointD(offset);
  else if (offsets.size() == 1)
    AText.SetPointD(offsets.front());
  else
    AText.SetPointsD(&offsets);
}

UnicodeString TsvgElementReader::TextContent(const TkvNodeSample* ANode, int AKind)
{
  if (AKind != svgNodeTRef) return ANode->Text();
  UnicodeString id;
  for (int i = 0; i < ANode->AttributeNodesCount(); ++i)
    if (const TkvNodeSample* a = ANode->GetAttribNode(i); a && TagIDOfName(a->Name()) == idHref) {
      id = SvgTrimmed(a->Value());
      if (!id.empty() && id.front() == u'#') id.erase(0, 1);
    }
  if (id.empty()) return {};
  // Entities already read into the definitions come first. An id not found there is looked up in
  // the parsed nodes, which also hold elements that have not become entities.
  if (FReader.Defs())
    if (const TkvSVGContainer* found = SvgFindEntity(FReader.Defs()->GetBlock(), id)) return SvgContentOf(found, 0);
  if (!FReader.FParser) return {};
  return SvgExpandedText(FReader.FParser, TkvParser::FindNode(id, &FReader.FParser->ROOT()), 0);
}

TObjectPtr<TkvSVGContainer> TsvgElementReader::CreateText(TkvSVGContainer* AParent, TkvNodeSample* ANode, int AKind)
{
  UnicodeString content = TextContent(ANode, AKind);
  if (content.empty()) return nullptr;
  std::vector<UnicodeString> pieces = SvgTextPieces(content);
  TkvDXFConverter& doc = FReader.Conv();
  TsvgTextState state;
  if (ANode->ChildNodesCount() > 0 && pieces.size() >= 2) {
    if (AKind == svgNodeText) {
      // Literal runs and spans in their order, in a group that carries the element's properties.
      TObjectPtr<TkvSVGGroup> group(new TkvSVGGroup());
      Prepare(*group, AParent);
      for (const auto& [tag, value] : ApplyAttributes(*group, ANode)) ReadTextPosition(*group, tag, value, state);
      // A span before any run starts where the text does.
      FReader.FTextStarts[group.get()] = {state.Positions.empty() ? TF2DPoint{} : state.Positions.front(),
                                          state.Offsets.empty() ? TF2DPoint{} : state.Offsets.front()};
      // Removes the group's entries on every way out of this block. The keys are addresses, and a
      // later group at the same address would otherwise pick up an old start or blank.
      struct TForgetStart {
        TsvgReader& Reader;
        const TkvSVGContainer* Group;
        ~TForgetStart()
        {
          Reader.FTextStarts.erase(Group);
          Reader.FTextSpaces.erase(Group);
        }
      } forgetStart{FReader, group.get()};
      for (size_t i = 0; i < pieces.size(); ++i) {
        if (SvgIsReferencePiece(pieces[i])) {
          if (FReader.FParser)
            if (TkvNodeSample* child = NodeOfReference(*FReader.FParser, pieces[i]))
              FReader.ReadNode(group.get(), child, FDepth + 1);
          continue;
        }
        const UnicodeString literal = SvgTrimmed(pieces[i]);
        if (literal.empty()) {
          // Blanks alone between two spans part them.
          if (!pieces[i].empty() && group->GetBlock() && group->GetBlock()->GetCount() > 0)
            FReader.FTextSpaces.insert(group.get());
          continue;
        }
        TObjectPtr<TkvSVGText> text(new TkvSVGText());
        Prepare(*text, group.get());
        text->SetText(literal);
        // Must come before AddEntity, because it takes the last entity of the group for the run
        // before this one. The untrimmed piece goes along so that blanks at its ends are seen.
        PlaceTextRun(*text, group.get(), state, pieces[i]);
        TkvSVGText* added = text.get();
        if (group->AddEntity(added) >= 0) text.release();
        // Gives the run its box, from which the next run takes its start.
        doc.Loads(added);
        // Later runs go on after the first one.
        if (i == 0) state.Clear();
      }
      const uint8_t anchor = group->TextAnchor();
      if (anchor == 1 || anchor == 2) {
        doc.Loads(group->GetBlock());
        const TFRect box = group->GetBlock() ? group->GetBlock()->GetBox() : BadRectSentinel;
        if (!IsInvalidBox(box) && IsFiniteBox(box)) {
          // The runs have no anchor of their own, so the line moves as a whole: for a box from 10
          // to 50, anchor 1 shifts it by -20 and anchor 2 by -40. The block is loaded first so
          // that its box covers the runs and spans.
          const double to = anchor == 1 ? (box.Left + box.Right) / 2 : box.Right;
          group->SetTransformMatrix(
              MultiplyMatrix2D(group->TransformMatrix(), TranslationMatrixXYZ(box.Left - to, 0, 0)));
        }
      }
      doc.Loads(group.get());
      return TObjectPtr<TkvSVGContainer>(group.release());
    }
    // A span's nested spans join its text; a reference's content holds no spans.
    UnicodeString joined;
    for (const UnicodeString& piece : pieces)
      if (!SvgIsReferencePiece(piece))
        joined += piece;
      else if (FReader.FParser)
        joined += SvgExpandedText(FReader.FParser, NodeOfReference(*FReader.FParser, piece), 1);
    content = joined;
  }
  TObjectPtr<TkvSVGText> text(new TkvSVGText());
  Prepare(*text, AParent);
  text->SetText(SvgTrimmed(content));
  for (const auto& [tag, value] : ApplyAttributes(*text, ANode)) ReadTextPosition(*text, tag, value, state);
  // Comes after the text and the attributes are set, because it may put a space before the text
  // and reset the anchor. A text element passes no owner and starts at its own position; the other
  // kinds continue the line of their parent.
  PlaceTextRun(*text, AKind == svgNodeText ? nullptr : AParent, state, content);
  doc.Loads(text.get());
  return TObjectPtr<TkvSVGContainer>(text.release());
}

TObjectPtr<TkvSVGContainer> TsvgElementReader::CreateTextPath(TkvSVGContainer* AParent, TkvNodeSample* ANode)
{
  TObjectPtr<TkvSVGTextPath> path(new TkvSVGTextPath());
  Prepare(*path, AParent);
  path->SetText(SvgTrimmed(FReader.FParser ? SvgExpandedText(FReader.FParser, ANode, 0) : ANode->Text()));
  UnicodeString href;
  for (const auto& [tag, value] : ApplyAttributes(*path, ANode))
    if (tag == idHref) {
      href = SvgTrimmed(value);
      if (!href.empty() && href.front() == u'#') href.erase(0, 1);
    }
  // Glyphs along a path are outlined in the fill colour when no stroke is given.
  const TkvFillColor fill = path->FillColor();
  if (path->StrokeColor() == kvSvgColorNone && !fill.IsStyle && fill.Color != kvSvgColorNone)
    path->SetStrokeColor(fill.Color);
  // Without a reference there is nothing to walk along, so the element yields no entity.
  if (href.empty()) return nullptr;
  path->SetHref(href);
  TkvSVGContainer* target = FindReferenced(AParent, href);
  // Only a target of the class that BuildGeometry can walk along is linked. Otherwise the id stays
  // in Href, FSVGReload is raised, and nothing is drawn as long as no path is set.
  if (target && target->ClassType()->InheritsFrom(path->GetTargetClass()))
    path->SetEref(target);
  else
    FReader.FSVGReload = true;
  FReader.Conv().Loads(path.get());
  return TObjectPtr<TkvSVGContainer>(path.release());
}
