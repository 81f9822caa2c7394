// The SVG elements the reader knows: their numbers, the order in which attributes, class rules and style texts are
// applied, the presentation attributes, and the factory of each element's entity.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "formats/SVGEntities.h"
#include "foundation/kvXMLParser.h"

class TsvgReader;
class TkvSVGText;
struct TsvgStopState;
struct TsvgTextState;

// Element numbers.
enum TsvgNodeKind : int {
  svgNodeNone = 0, svgNodeA = 2, svgNodeSVG, svgNodeStyle, svgNodeDefs, svgNodeG, svgNodeSymbol, svgNodeCircle,
  svgNodeEllipse, svgNodeLine, svgNodeRect, svgNodePolyline, svgNodePath, svgNodePolygon, svgNodeText, svgNodeTSpan,
  svgNodeTRef, svgNodeTextPath, svgNodeUse, svgNodeLGradient, svgNodeRGradient, svgNodePattern, svgNodeImage,
  svgNodeSwitch, svgNodeClipPath
};

// The number of an element the reader reads (local name, letter case ignored); 0 for every other element.
int SvgElementKind(const TkvNodeSample* ANode);
// "html", "head" and "body": their children are read as if they stood at the top.
bool SvgIsHtmlElement(const TkvNodeSample* ANode);
// The rules of a style element (its CDATA children, or its text) added to ARules as (selector, declarations).
void SvgReadStyleElement(const TkvNodeSample* ANode, std::set<std::pair<UnicodeString, UnicodeString>>& ARules);
// The name a style rule uses for an SVG entity kind ("group", "polyline", ...; empty for the undefined kind).
UnicodeString SvgKindName(TsvgEntity AKind);

// Creates the entities of elements for one reader.
class TsvgElementReader {
public:
  TsvgElementReader(TsvgReader& AReader, int ADepth) : FReader(AReader), FDepth(ADepth) {}

  // The entity of an element with its children, loaded; nil for elements that draw nothing where they stand.
  TObjectPtr<TkvSVGContainer> CreateEntity(TkvSVGContainer* AParent, TkvNodeSample* ANode);

  using TKeptAttributes = std::vector<std::pair<TkvTagID, UnicodeString>>;
  // The element-type rule, then the presentation attributes (classes and style texts included) in document order;
  // answers the other attributes, in order, for the element's own reading. AClipPath (groups) receives clip-path.
  TKeptAttributes ApplyAttributes(TkvSVGContainer& AEntity, const TkvNodeSample* ANode,
                                  UnicodeString* AClipPath = nullptr);
  // One presentation property; false when the id is not one.
  bool ReadPresentationAttribute(TkvSVGContainer& AEntity, TkvTagID ATag, std::u16string_view AValue,
                                 UnicodeString* AClipPath, int ADepth = 0);
  void ApplyStyleText(TkvSVGContainer& AEntity, std::u16string_view AText, UnicodeString* AClipPath, int ADepth);
  void ApplyClassNames(TkvSVGContainer& AEntity, std::u16string_view AText, UnicodeString* AClipPath, int ADepth);

  // A "lineargradient" or "radialgradient" element as a gradient style registered under its id (nothing without
  // attributes; freed without an id).
  void ReadGradient(TkvNodeSample* ANode, bool ALinear);
  // A "pattern" element as a pattern style registered under its id when its content has an extent.
  void ReadPattern(TkvNodeSample* ANode);

private:
  void ReadStopAttribute(TsvgStopState& AStop, TkvTagID ATag, std::u16string_view AValue, int ADepth);
  void Prepare(TkvSVGContainer& AEntity, TkvSVGContainer* AParent);
  void ReadChildren(TkvSVGContainer* AParent, const TkvNodeSample* ANode);
  double Length(const TkvSVGContainer& AEntity, std::u16string_view AValue, int AAxis) const;
  TObjectPtr<TkvSVGContainer> CreateSvg(TkvSVGContainer* AParent, TkvNodeSample* ANode);
  TObjectPtr<TkvSVGContainer> CreateGroup(TkvSVGContainer* AParent, TkvNodeSample* ANode, int AKind);
  TObjectPtr<TkvSVGContainer> CreateShape(TkvSVGContainer* AParent, TkvNodeSample* ANode, int AKind);
  TObjectPtr<TkvSVGContainer> CreateUse(TkvSVGContainer* AParent, TkvNodeSample* ANode);
  TObjectPtr<TkvSVGContainer> CreateImage(TkvSVGContainer* AParent, TkvNodeSample* ANode);
  void ReadClipPath(TkvSVGContainer* AParent, TkvNodeSample* ANode);
  TkvDXFLineType* DashLineType(std::u16string_view AValue);
  // The entity a reference names: in the definitions, then in the blocks of the groups being built around
  // AParent, then in the model; nil when none stands yet.
  TkvSVGContainer* FindReferenced(TkvSVGContainer* AParent, const UnicodeString& AID);

  // Text elements (SVGText.cpp): "text", "tspan" and "tref" as runs, or as a group of runs and spans; "textpath".
  TObjectPtr<TkvSVGContainer> CreateText(TkvSVGContainer* AParent, TkvNodeSample* ANode, int AKind);
  TObjectPtr<TkvSVGContainer> CreateTextPath(TkvSVGContainer* AParent, TkvNodeSample* ANode);
  // The content of a text element: its text with span references; a "tref" the text it names.
  UnicodeString TextContent(const TkvNodeSample* ANode, int AKind);
  // x, y, dx and dy into the position and offset lists; false for other attributes.
  bool ReadTextPosition(TkvSVGContainer& AEntity, TkvTagID ATag, std::u16string_view AValue, TsvgTextState& AState);
  // The run's point and offset (or lists) from the lists, going on after the run owner's last text when there is one;
  // ARaw, the run's text before trimming, tells whether a blank stands between it and the runs around it.
  void PlaceTextRun(TkvSVGText& AText, TkvSVGContainer* ARunOwner, const TsvgTextState& AState,
                    std::u16string_view ARaw = {});

  TsvgReader& FReader;
  int FDepth;
};
