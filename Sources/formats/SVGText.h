// SVG text: the entities `TkvSVGText` (runs of text at positions, with offsets, anchoring and outlines for stroked
// text) and `TkvSVGTextPath` (glyphs laid along a path), the node class that keeps the order of text and nested
// spans, and the helpers the text elements are read with.
//
// A text element's content is a sequence of literal pieces and node references (U+0001, U+0002, the child's id,
// U+0001; see kvXMLParser.h): `TsvgTextNode` appends the reference of every text child it is given while the XML
// parser reads, so the reader sees where each span stood among the words.
#pragma once

#include <optional>
#include <vector>

#include "formats/SVGEntities.h"
#include "foundation/kvXMLParser.h"

class TkvDXFStyle;
class TkvDXFText;

// The node class of "text", "tspan", "tref" and "textpath" in the SVG reader's parser.
class TsvgTextNode : public TkvNode {
public:
  KV_DECLARE_CLASS()
  void ChildAdded(TkvNodeSample* ANode) override;
};

// Registers TsvgTextNode for the four text elements with a parser.
void SvgRegisterTextNodes(TkvParser& AParser);

// The font height of an SVG font size: a font of that many whole points is round(size x 96 / 72) pixels high at
// 96 DPI, times the pixel factor 96 / DPI, halved (the cap height the drawing's text height means).
double SvgFontHeightOfSize(double AFontSize);
// The font size whose font height is AHeight (the inverse, in whole points).
double SvgFontSizeOfHeight(double AHeight);

// The text of a run as the drawing's text takes it: trimmed, numeric character references ("&#72;", "&#x48;")
// as "\U+" escapes with four hexadecimal digits (a character beyond U+FFFF as its two surrogates), then the XML
// entities as their characters.
UnicodeString SvgPrepareText(std::u16string_view AText);
// The characters of a prepared text: an "\U+XXXX" escape counts as one.
std::vector<UnicodeString> SvgTextCharacters(std::u16string_view AText);

// A coordinate list ("10 20,30", "10-5" is 10 and -5): the numbers of the text, each times AFactor.
std::vector<double> SvgCoordinateList(std::u16string_view AText, double AFactor);
// Merges numbers of one axis (0 or 1) into a point list: an empty list takes one point per number; otherwise the
// list is extended by copies of its last point to the count of the numbers, and each point takes the number of its
// index (the last number when there are fewer) on that axis.
void SvgMergeCoordinates(std::vector<TF2DPoint>& AList, const std::vector<double>& ANumbers, int AAxis);

// The style a text run draws with: the family, and "_" and a letter per style bit ("B", "I", "U", "S", "C", "U",
// "D"; underline for the underline decoration, strike-out for overline and line-through); made in STYLE when
// missing, with the family's font file as primary font. A text path's style takes " " and the font styles only,
// and no primary font.
TkvDXFStyle* SvgTextStyle(TkvDXFConverter& AConverter, const TkvSVGContainer& AEntity, bool ATextPath);

class TkvSVGText : public TkvSVGPoint {
public:
  KV_DECLARE_CLASS()
  TkvSVGText();
  int GetPropertiesKind() const override { return 2; }
  TsvgEntity GetSVGType() const override { return svgText; }
  // Texts are glyphs, outlined when stroked: no fill entities.
  void MakeFill(TkvDXFEntity&) override {}
  void MakeFillForList(const std::vector<TObjectPtr<TkvDXFEntity>>&) override {}
  void BuildGeometry() override;
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The point (16), the text (474), the offset (17) when there is one, then a count (445) and the positions (14),
  // a count (446) and the offsets (15).
  void WriteSVGData(TkvCADExtendedData& AData) const override;
  void ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex) override;

  const UnicodeString& Text() const { return FText; }
  void SetText(const UnicodeString& AValue) { FText = AValue; }
  TF2DPoint PointD() const { return FDPoint.value_or(TF2DPoint{}); }
  // (0, 0) removes the offset.
  void SetPointD(const TF2DPoint& AValue);
  double DX() const { return PointD().X; }
  double DY() const { return PointD().Y; }
  void SetDX(double AValue) { SetPointD(TF2DPoint{AValue, DY()}); }
  void SetDY(double AValue) { SetPointD(TF2DPoint{DX(), AValue}); }
  // Position and offset lists: nil when there is none.
  const std::vector<TF2DPoint>* Points1() const { return FPoints1 ? &*FPoints1 : nullptr; }
  const std::vector<TF2DPoint>* PointsD() const { return FPointsD ? &*FPointsD : nullptr; }
  void SetPoints1(const std::vector<TF2DPoint>* AValue);
  void SetPointsD(const std::vector<TF2DPoint>* AValue);
  double FontHeight() const { return SvgFontHeightOfSize(FontSize()); }
  void SetFontHeight(double AValue) { SetFontSize(static_cast<float>(SvgFontSizeOfHeight(AValue))); }

  // Where a following run starts: the last position (else the point) and the last offset (else the offset).
  TF2DPoint LastPosition() const;
  TF2DPoint LastOffset() const;

private:
  std::optional<TF2DPoint> FDPoint;
  UnicodeString FText;
  std::optional<std::vector<TF2DPoint>> FPoints1, FPointsD;
};

class TkvSVGTextPath : public TkvSVGLink {
public:
  KV_DECLARE_CLASS()
  TkvSVGTextPath();
  int GetPropertiesKind() const override { return 2; }
  TsvgEntity GetSVGType() const override { return svgTextPath; }
  TClass GetTargetClass() const override;
  void BuildGeometry() override;
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The link's keys and the text (474).
  void WriteSVGData(TkvCADExtendedData& AData) const override;
  void ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex) override;

  const UnicodeString& Text() const { return FText; }
  void SetText(const UnicodeString& AValue) { FText = AValue; }
  double FontHeight() const { return SvgFontHeightOfSize(FontSize()); }
  void SetFontHeight(double AValue) { SetFontSize(static_cast<float>(SvgFontSizeOfHeight(AValue))); }

private:
  UnicodeString FText;
};
