// The SVG elements: attribute order, presentation attributes, style texts and class rules, and the entity factories of
// the structural elements, the shapes, use and clip paths.
#include "formats/SVGElements.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvPolylines.h"
#include "entities/DXFConvImages.h"
#include "formats/SVGPath.h"
#include "formats/SVGReader.h"
#include "formats/SVGValues.h"
#include "foundation/kvFunctionGeometry.h"
#include "platform/Streams.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RasterGraphic.h"

namespace {

// Pairs an element name with its svgNode number. Name is a view, so it has to refer to a literal
// or other text that outlives the table.
struct TsvgElementName {
  std::u16string_view Name;
  int Kind;
};

// SvgElementKind lowers the node's name before it compares, so the names here must be in lower
// case: "clipPath" written with its capital would match nothing. The size is fixed at 24; raising
// it without adding a row leaves an empty name with number 0.
constexpr std::array<TsvgElementName, 24> kSvgElements{{
    {u"a", svgNodeA},
    {u"svg", svgNodeSVG},
    {u"style", svgNodeStyle},
    {u"defs", svgNodeDefs},
    {u"g", svgNodeG},
    {u"symbol", svgNodeSymbol},
    {u"circle", svgNodeCircle},
    {u"ellipse", svgNodeEllipse},
    {u"line", svgNodeLine},
    {u"rect", svgNodeRect},
    {u"polyline", svgNodePolyline},
    {u"polygon", svgNodePolygon},
    {u"use", svgNodeUse},
    {u"switch", svgNodeSwitch},
    {u"clippath", svgNodeClipPath},
    {u"image", svgNodeImage},
    {u"path", svgNodePath},
    {u"lineargradient", svgNodeLGradient},
    {u"radialgradient", svgNodeRGradient},
    {u"pattern", svgNodePattern},
    {u"text", svgNodeText},
    {u"tspan", svgNodeTSpan},
    {u"tref", svgNodeTRef},
    {u"textpath", svgNodeTextPath},
}};

// Style texts that name classes which name classes again stop at this depth.
constexpr int kSvgMaxStyleDepth = 8;

// Turns a reference into a bare id: " #a " becomes "a", and "a" stays "a". Just one leading '#'
// goes, so a '#' further inside the text is kept.
UnicodeString SvgHrefOf(std::u16string_view AValue)
{
  UnicodeString href = SvgTrimmed(AValue);
  if (!href.empty() && href.front() == u'#') href.erase(0, 1);
  return href;
}

}  // namespace

// Looks the name up from the top of kSvgElements. A null node, a node that is not an element and
// an unlisted name all give 0, which CreateEntity answers with nil.
int SvgElementKind(const TkvNodeSample* ANode)
{
  if (!ANode || ANode->NodeType() != ntElement) return 0;
  const UnicodeString name = LowerCase(ANode->Name());
  for (const TsvgElementName& e : kSvgElements)
    if (name == e.Name) return e.Kind;
  return 0;
}

// A null node and a node that is not an element give false, so the caller may pass a child without
// testing it first.
bool SvgIsHtmlElement(const TkvNodeSample* ANode)
{
  if (!ANode || ANode->NodeType() != ntElement) return false;
  const UnicodeString name = LowerCase(ANode->Name());
  return name == u"html" || name == u"head" || name == u"body";
}

// Joins the text of the children into one string and splits that into rules. ARules is added to,
// not cleared, so several style elements can fill the same set.
void SvgReadStyleElement(const TkvNodeSample* ANode, std::set<std::pair<UnicodeString, UnicodeString>>& ARules)
{
  UnicodeString text;
  if (ANode->ChildNodesCount() > 0) {
    for (int i = 0; i < ANode->ChildNodesCount(); ++i) {
      const TkvNodeSample* child = ANode->GetChildNode(i);
      if (!child) continue;
      // The two node types prefer opposite fields: CDATA takes Value and falls back on Text, plain
      // text takes Text and falls back on Value. The trimmed pieces are joined with nothing
      // between them.
      if (child->NodeType() == ntCData) text += SvgTrimmed(child->Value().empty() ? child->Text() : child->Value());
      else if (child->NodeType() == ntText) text += SvgTrimmed(child->Text().empty() ? child->Value() : child->Text());
    }
  }
  // Reached when there are no children or none of them gave text; the node's own text then stands
  // in for them.
  if (text.empty()) text = ANode->Text();
  // The set drops a pair that is already there. The same selector with other declarations is a
  // different pair and is kept beside the first.
  for (auto& rule : SvgStyleRules(text)) ARules.insert(std::move(rule));
}

// AKind is the index into the names, so their order must follow the values of TsvgEntity; a new
// kind needs its name in the same place. A value past the end gives an empty name instead of
// reading outside the array.
UnicodeString SvgKindName(TsvgEntity AKind)
{
  static constexpr std::array<std::u16string_view, 17> names{
      u"",     u"container", u"group", u"groupdim", u"entity", u"point", u"circle",   u"ellipse", u"line",
      u"link", u"polyline",  u"rect",  u"path",     u"text",   u"textpath", u"use", u"image"};
  return AKind < names.size() ? UnicodeString(names[AKind]) : UnicodeString();
}

// --- Attributes ---------------------------------------------------------------------------------------------------------

double TsvgElementReader::Length(const TkvSVGContainer& AEntity, std::u16string_view AValue, int AAxis) const
{
  // The entity's font size at this moment goes into the conversion. A font size applied later does
  // not change lengths that were already read, so the order of attributes matters. Callers in this
  // file pass axis 0 for horizontal values, 1 for vertical ones and 2 for the radii of circles,
  // rectangles and images.
  return FReader.LengthOf(AValue, AAxis, AEntity.FontSize());
}

// Registers the dash pattern as a line type of the document and answers it; nil when the text
// holds no pattern. Each pattern gets its own name, even when an equal pattern was registered
// before.
TkvDXFLineType* TsvgElementReader::DashLineType(std::u16string_view AValue)
{
  const std::vector<double> pattern = SvgDashPatternOf(AValue);
  if (pattern.empty()) return nullptr;
  TkvDXFConverter& doc = FReader.Conv();
  const TkvDXFGroup* ltypes = doc.GetSection(csLTypes);
  // Counting from the section's size usually finds a free name at once: with 3 line types the
  // first try is "SVGType 4", and if that is taken, "SVGType 5". Without a section it starts at 1.
  int number = (ltypes ? ltypes->GetCount() : 0) + 1;
  UnicodeString name;
  // A name already taken (by the file's own line types) moves on to the next number.
  do {
    name = u"SVGType " + IntToStr(number++);
  } while (doc.LTypeByName(name));
  return doc.AddLineType(name, true, pattern);
}

// True means the attribute is dealt with, even when its value changed nothing; false sends it to
// the caller's kept list. ADepth counts the hops between this method, ApplyStyleText and
// ApplyClassNames, and those two stop when it grows too large.
bool TsvgElementReader::ReadPresentationAttribute(TkvSVGContainer& E, TkvTagID ATag, std::u16string_view AValue,
                                                  UnicodeString* AClipPath, int ADepth)
{
  switch (ATag) {
    case idStyle: ApplyStyleText(E, AValue, AClipPath, ADepth + 1); return true;
    case idID: E.SetID(UnicodeString(AValue)); return true;
    // The new transform is multiplied onto the matrix already there instead of replacing it. The
    // outermost svg relies on this: its mirror is set before its attributes are read and must
    // survive a transform attribute. Transforms from a rule and from an attribute add up the same
    // way.
    case idTransform: E.SetTransformMatrix(MultiplyMatrix2D(E.TransformMatrix(), SvgTransformOf(AValue))); return true;
    case idClass: ApplyClassNames(E, AValue, AClipPath, ADepth + 1); return true;
    case idStroke: E.SetStrokeColor(SvgColorOf(AValue)); return true;
    case idStrokeWidth: E.SetStrokeWidth(Length(E, AValue, 0)); return true;
    case idStrokeLineCap: E.SetStrokeLineCap(SvgLineCapOf(AValue)); return true;
    case idStrokeLineJoin: E.SetStrokeLineJoin(SvgLineJoinOf(AValue)); return true;
    case idStrokeMiterlimit: E.SetStrokeMiterlimit(static_cast<float>(FloatOfXMLText(AValue))); return true;
    case idStrokeDashArray:
      // A value without a pattern leaves the line type that was set before.
      if (TkvDXFLineType* ltype = DashLineType(AValue)) E.SetStrokeDashArray(ltype);
      return true;
    case idStrokeDashOffset: E.SetStrokeDashOffset(static_cast<float>(FloatOfXMLText(AValue))); return true;
    case idStrokeOpacity: E.SetStrokeOpacity(static_cast<float>(FloatOfXMLText(AValue))); return true;
    case idVectorEffect:
      // SvgKeywordIndex answers a position in the list, so 0 is the match and becomes 1; other
      // values become 0. The fill rule and the font variant below use the same turn.
      E.SetVectorEffect(SvgKeywordIndex(AValue, {u"non-scaling-stroke"}) == 0 ? 1 : 0);
      return true;
    case idFill:
      // A url() fill that finds no style fills black.
      if (const auto reference = SvgUrlReference(AValue)) {
        TkvCADStyleFill* style = FReader.FindFillStyle(*reference);
        E.SetFillColor(style ? TkvFillColor::OfStyle(style) : TkvFillColor::OfColor(0));
      } else
        E.SetFillColor(TkvFillColor::OfColor(SvgColorOf(AValue)));
      return true;
    case idFillOpacity: E.SetFillOpacity(static_cast<float>(FloatOfXMLText(AValue))); return true;
    case idFillRule: E.SetFillRule(SvgKeywordIndex(AValue, {u"evenodd"}) == 0 ? 1 : 0); return true;
    case idFont: return true;
    case idFontFamily: E.SetFontName(SvgFontFamilyOf(AValue)); return true;
    case idFontStyle: E.SetFontStyles(SvgFontStylesOf(AValue)); return true;
    case idFontWeight: E.SetFontWeight(SvgFontWeightOf(AValue)); return true;
    // The size is measured against the font size set so far, which is then overwritten, so a
    // relative size applied twice is scaled twice.
    case idFontSize: E.SetFontSize(static_cast<float>(Length(E, AValue, 0))); return true;
    case idFontVariant: E.SetFontVariant(SvgKeywordIndex(AValue, {u"small-caps"}) == 0 ? 1 : 0); return true;
    case idFontStretch: E.SetFontStretch(SvgFontStretchOf(AValue)); return true;
    case idTextAnchor: E.SetTextAnchor(SvgTextAnchorOf(AValue)); return true;
    case idTextDecoration: E.SetTextDecoration(SvgTextDecorationOf(AValue)); return true;
    case idDisplay: E.SetDisplay(SvgDisplayOf(AValue)); return true;
    case idVisibility: E.SetEntVis(SvgVisibilityOf(AValue)); return true;
    case idOpacity: E.SetOpacity(static_cast<float>(FloatOfXMLText(AValue))); return true;
    case idClipPath:
      // Without a receiver the attribute counts as not read and ends in the caller's kept list.
      // With one, a value that holds no url() reference stores an empty name, which cancels a clip
      // path named by an earlier rule or style.
      if (!AClipPath) return false;
      *AClipPath = SvgUrlReference(AValue).value_or(UnicodeString());
      return true;
    default: return false;
  }
}

// Applies a style text, which is either a list of declarations or, with a leading '&', a reference
// to class rules. A class attribute enters ApplyClassNames at depth 1 and its rule gets here at 2;
// rules named from there arrive at 5 and 8, and the next lookup, at 10, is refused. Rules that
// name each other in a circle therefore end.
void TsvgElementReader::ApplyStyleText(TkvSVGContainer& AEntity, std::u16string_view AText, UnicodeString* AClipPath,
                                       int ADepth)
{
  if (ADepth > kSvgMaxStyleDepth) return;
  UnicodeString text = SvgTrimmed(AText);
  if (text.empty()) return;
  // "&a;" is passed on as "&a": the semicolon goes, the ampersand stays for SvgClassSelectors to
  // deal with.
  if (text.front() == u'&') {
    if (text.back() == u';') text.pop_back();
    ApplyClassNames(AEntity, text, AClipPath, ADepth + 1);
    return;
  }
  for (const auto& [name, value] : SvgStyleDeclarations(text)) {
    // Unknown names are skipped. The answer of the call is ignored, so a known name that is not a
    // presentation property, such as a width in a style text, has no effect.
    const TkvTagID tag = TagIDOfName(name);
    if (tag != idUndefined) ReadPresentationAttribute(AEntity, tag, value, AClipPath, ADepth + 1);
  }
}

// Applies the rules of the named classes in the order SvgClassSelectors gives them, so where two
// set the same property the later one stands. A selector without a rule is passed over.
void TsvgElementReader::ApplyClassNames(TkvSVGContainer& AEntity, std::u16string_view AText, UnicodeString* AClipPath,
                                        int ADepth)
{
  if (ADepth > kSvgMaxStyleDepth) return;
  for (const UnicodeString& selector : SvgClassSelectors(AText))
    if (const UnicodeString* rule = FReader.StyleRule(selector)) {
      // A copy, because the calls below can come back here and ask the reader for other rules
      // while this text is still being walked.
      const UnicodeString declarations = *rule;
      ApplyStyleText(AEntity, declarations, AClipPath, ADepth + 1);
    }
}

// What is applied later wins: style="fill:red" fill="blue" ends blue, and with the two attributes
// swapped it ends red. The kept pairs own their text, so they stay valid after the node's values
// are gone.
TsvgElementReader::TKeptAttributes TsvgElementReader::ApplyAttributes(TkvSVGContainer& AEntity,
                                                                      const TkvNodeSample* ANode,
                                                                      UnicodeString* AClipPath)
{
  // The rule is looked up by the name of the entity kind, not of the element: SvgKindName knows
  // "group" but no "g". It comes first so that the element's own attributes can override it.
  if (const UnicodeString* rule = FReader.StyleRule(SvgKindName(AEntity.SVGType()))) {
    const UnicodeString declarations = *rule;
    ApplyStyleText(AEntity, declarations, AClipPath, 0);
  }
  TKeptAttributes kept;
  for (int i = 0; i < ANode->AttributeNodesCount(); ++i) {
    const TkvNodeSample* attribute = ANode->GetAttribNode(i);
    if (!attribute) continue;
    const TkvTagID tag = TagIDOfName(attribute->Name());
    // Names without an id are dropped here and do not reach the kept list.
    if (tag == idUndefined) continue;
    const UnicodeString value = attribute->Value();
    if (!ReadPresentationAttribute(AEntity, tag, value, AClipPath)) kept.emplace_back(tag, value);
  }
  return kept;
}

// --- Entities -----------------------------------------------------------------------------------------------------------

void TsvgElementReader::Prepare(TkvSVGContainer& AEntity, TkvSVGContainer* AParent)
{
  // Has to run before the attributes are applied and the children are read: dash patterns and
  // references work on the document, and FindReferenced climbs through the owner set here. The
  // owner is nil for the outermost element.
  TkvDXFConverter& doc = FReader.Conv();
  doc.DoCreate(&AEntity);
  AEntity.SetConverter(&doc);
  AEntity.SetOwner(AParent);
}

// Reads the children in document order with AParent as their parent. FDepth + 1 hands the nesting
// level on, so siblings share one level.
void TsvgElementReader::ReadChildren(TkvSVGContainer* AParent, const TkvNodeSample* ANode)
{
  for (int i = 0; i < ANode->ChildNodesCount(); ++i) FReader.ReadNode(AParent, ANode->GetChildNode(i), FDepth + 1);
}

// Chooses the factory by element number; the caller owns what comes back. Definitions, clip paths,
// gradients and patterns leave their result with the reader and answer nil, as does a style
// element, which falls to the default.
TObjectPtr<TkvSVGContainer> TsvgElementReader::CreateEntity(TkvSVGContainer* AParent, TkvNodeSample* ANode)
{
  const int kind = SvgElementKind(ANode);
  switch (kind) {
    case svgNodeSVG: return CreateSvg(AParent, ANode);
    case svgNodeG:
    case svgNodeSymbol:
    case svgNodeA: return CreateGroup(AParent, ANode, kind);
    case svgNodeDefs:
      // The children go into the reader's one group of definitions, not into AParent, so several
      // defs elements fill the same group and FindReferenced finds their content from anywhere.
      // Without that group the content is skipped.
      if (TkvSVGGroup* defs = FReader.Defs()) {
        ReadChildren(defs, ANode);
        FReader.Conv().Loads(defs);
      }
      return nullptr;
    case svgNodeSwitch:
      // Only the first child stands in the switch's place; one that is not an element draws nothing.
      if (ANode->ChildNodesCount() > 0) FReader.ReadNode(AParent, ANode->GetChildNode(0), FDepth + 1);
      return nullptr;
    case svgNodeClipPath: ReadClipPath(AParent, ANode); return nullptr;
    case svgNodeLGradient:
    case svgNodeRGradient: ReadGradient(ANode, kind == svgNodeLGradient); return nullptr;
    case svgNodePattern: ReadPattern(ANode); return nullptr;
    case svgNodeCircle:
    case svgNodeEllipse:
    case svgNodeLine:
    case svgNodeRect:
    case svgNodePolyline:
    case svgNodePolygon: return CreateShape(AParent, ANode, kind);
    case svgNodeUse: return CreateUse(AParent, ANode);
    case svgNodeImage: return CreateImage(AParent, ANode);
    case svgNodeText:
    case svgNodeTSpan:
    case svgNodeTRef: return CreateText(AParent, ANode, kind);
    case svgNodeTextPath: return CreateTextPath(AParent, ANode);
    case svgNodePath: {
      TObjectPtr<TkvSVGPath> path(new TkvSVGPath());
      Prepare(*path, AParent);
      for (const auto& [tag, value] : ApplyAttributes(*path, ANode))
        if (tag == idD) path->SetData(SvgReadPathData(value));
      // Loading follows the attributes, so the path is loaded with its data in place.
      FReader.Conv().Loads(path.get());
      return TObjectPtr<TkvSVGContainer>(path.release());
    }
    default: return nullptr;
  }
}

// Builds the group of an svg element, outermost or nested. AParent decides which: without a parent
// the group also gets the starting properties, and its size becomes the reader's.
TObjectPtr<TkvSVGContainer> TsvgElementReader::CreateSvg(TkvSVGContainer* AParent, TkvNodeSample* ANode)
{
  TObjectPtr<TkvSVGGroupDim> group(new TkvSVGGroupDim());
  Prepare(*group, AParent);
  if (!AParent) {
    // The outermost element gives every property, and turns Y upwards.
    TFMatrix mirror = IdentityMatrix;
    // Only the Y row changes, so the point (3, 10) lands at (3, -10). SVG counts Y downwards, the
    // drawing upwards.
    mirror.EY = TFPoint{0, -1, 0};
    group->SetTransformMatrix(mirror);
    // These values must be set before ApplyAttributes, or they would overwrite what the element
    // itself says. The font size is also needed there, since lengths are measured with it. A
    // nested svg skips the block and holds just what its own rules and attributes set.
    group->SetFillColor(TkvFillColor::OfColor(0));
    group->SetFillRule(0);
    group->SetFillOpacity(1);
    group->SetFontVariant(0);
    group->SetFontWeight(0);
    group->SetFontStretch(0);
    group->SetFontName(u"Arial");
    group->SetFontSize(12);
    group->SetFontStyles({});
    group->SetTextAnchor(0);
    group->SetTextDecoration(0);
    group->SetStrokeColor(kvSvgColorNone);
    group->SetStrokeWidth(1);
    group->SetStrokeLineCap(0);
    group->SetStrokeLineJoin(0);
    group->SetStrokeMiterlimit(4);
    group->SetStrokeDashArray(nullptr);
    group->SetStrokeDashOffset(0);
    group->SetStrokeOpacity(1);
    group->SetDisplay(0);
    group->SetEntVis(0);
    group->SetOpacity(1);
  }
  TF2DPoint point{}, size{};
  // Becomes true once a width or height other than zero is read; without either, the reader keeps
  // the size it had.
  bool sized = false;
  for (const auto& [tag, value] : ApplyAttributes(*group, ANode)) {
    // A zero value stores nothing.
    switch (tag) {
      case idX: if (const double v = Length(*group, value, 0); v != 0) point.X = v; break;
      case idY: if (const double v = Length(*group, value, 1); v != 0) point.Y = v; break;
      case idWidth: if (const double v = Length(*group, value, 0); v != 0) { size.X = v; sized = true; } break;
      case idHeight: if (const double v = Length(*group, value, 1); v != 0) { size.Y = v; sized = true; } break;
      default: break;
    }
  }
  // Stored before the children are read, so the outermost size is already known to the reader
  // while it works on them.
  if (!AParent && sized) FReader.FSVGSize = size;
  ReadChildren(group.get(), ANode);
  TkvDXFConverter& doc = FReader.Conv();
  // The block with the children is loaded first, then the group that holds it, and by then the
  // point and size are in place.
  doc.Loads(group->GetBlock());
  group->SetPoint1(point);
  group->SetSize(size);
  doc.Loads(group.get());
  return TObjectPtr<TkvSVGContainer>(group.release());
}

// Serves g, symbol and a, which share one entity class. Only a symbol reads a view box and is
// hidden; an a element takes no clip path.
TObjectPtr<TkvSVGContainer> TsvgElementReader::CreateGroup(TkvSVGContainer* AParent, TkvNodeSample* ANode, int AKind)
{
  TObjectPtr<TkvSVGGroup> group(new TkvSVGGroup());
  Prepare(*group, AParent);
  UnicodeString clipPath;
  std::optional<TkvViewBox> viewBox;
  for (const auto& [tag, value] : ApplyAttributes(*group, ANode, AKind == svgNodeA ? nullptr : &clipPath)) {
    if (AKind != svgNodeSymbol) continue;
    if (tag == idViewBox) {
      // The two view box attributes may come in either order, so each starts from the box so far
      // or from the default. Working on a copy means a viewBox text that cannot be read leaves the
      // earlier box untouched.
      TkvViewBox box = viewBox.value_or(SvgDefaultViewBox());
      if (SvgReadViewBox(value, box)) viewBox = box;
    } else if (tag == idPreserveAspectRatio) {
      TkvViewBox box = viewBox.value_or(SvgDefaultViewBox());
      box.Mode = SvgAspectRatioModeOf(value);
      viewBox = box;
    }
  }
  ReadChildren(group.get(), ANode);
  if (AKind == svgNodeSymbol) {
    // A symbol is not drawn where it stands, but its entity stays in the block, where a use
    // element can find it by id.
    group->SetHidden(true);
    // A preserveAspectRatio alone also creates a box, so the extents are tested here; one that is
    // zero or negative leaves the group without a view box.
    if (viewBox && viewBox->Width > 0 && viewBox->Height > 0) group->SetViewBox(viewBox);
  }
  if (!clipPath.empty())
    if (const auto* lists = FReader.ClipList(clipPath)) group->SetClipLists(*lists);
  FReader.Conv().Loads(group.get());
  return TObjectPtr<TkvSVGContainer>(group.release());
}

// The formats a data URI may name; each is decoded from memory (BMP, PNG and JPEG by their signatures), never
// through a file named after the text of the URI.
bool SvgIsImageFormatName(std::u16string_view AName)
{
  // Letter case, surrounding blanks and one leading dot do not count: " .PNG" is taken as "png".
  UnicodeString name = LowerCase(SvgTrimmed(AName));
  if (!name.empty() && name.front() == u'.') name.erase(0, 1);
  for (std::u16string_view known : {u"png", u"gif", u"tif", u"tiff", u"bmp", u"jpg", u"jpeg"})
    if (name == known) return true;
  return false;
}

// Takes the format from the header before the comma and decodes what follows. In
// "data:image/png;base64,..." the slash is at 10 and the semicolon at 14, so the format is the 14
// - 10 - 1 = 3 characters from 11, "png". Nil stands for no picture.
std::unique_ptr<gfx::Graphic> SvgImageOfDataUri(std::u16string_view AValue)
{
  const size_t start = AValue.find(u"data:image");
  // When the prefix is missing, start is npos and this search finds nothing either, so the one
  // test below covers both cases.
  const size_t comma = AValue.find(u',', start);
  if (comma == std::u16string_view::npos) return nullptr;
  const std::u16string_view header = AValue.substr(start, comma - start);
  const size_t slash = header.find(u'/');
  // A missing slash is passed on as npos and gives an empty format, which is refused. Without a
  // semicolon the format runs to the end of the header.
  const size_t semicolon = slash == std::u16string_view::npos ? slash : header.find(u';', slash);
  const std::u16string_view format = slash == std::u16string_view::npos
                                         ? std::u16string_view()
                                         : header.substr(slash + 1, semicolon == std::u16string_view::npos
                                                                        ? std::u16string_view::npos
                                                                        : semicolon - slash - 1);
  if (!SvgIsImageFormatName(format)) return nullptr;
  plat::TMemoryStream bytes;
  Base64DecodeToStream(AValue.substr(comma + 1), nullptr, &bytes);
  if (bytes.Size() == 0) return nullptr;
  try {
    return std::make_unique<gfx::Bitmap>(gfx::DecodeImage(bytes.Bytes()));
  } catch (const std::exception&) {
    return nullptr;  // GIF, TIFF and damaged data give no picture: the image is drawn as its rectangle
  }
}

// Files an image names are read only when they are regular files of at most this size.
constexpr uintmax_t kSvgMaxImageFileBytes = uintmax_t{256} << 20;

// Loads the picture an href names, with relative names taken from ABaseFolder. An empty name or a
// URL gives nil, so nothing is fetched over the network here.
std::unique_ptr<gfx::Graphic> SvgImageOfFile(std::u16string_view AValue, const std::filesystem::path& ABaseFolder)
{
  const UnicodeString name = SvgTrimmed(AValue);
  if (name.empty() || IsURLPath(name)) return nullptr;
  std::error_code error;
  std::filesystem::path path(UnicodeToUtf8(name));
  if (path.is_relative() && !ABaseFolder.empty()) path = ABaseFolder / path;
  // 256 << 20 is 268435456 bytes, and a file of exactly that size still passes. If the size cannot
  // be read, file_size reports the largest uintmax_t, which is over the limit too. The error_code
  // forms keep these tests from throwing.
  if (std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) > kSvgMaxImageFileBytes)
    return nullptr;
  TkvPicture picture;
  if (!LoadPictureFile(picture, name, ABaseFolder) || !picture.GetGraphic()) return nullptr;
  // The picture is a local and takes its graphic with it on return, so the caller gets a clone of
  // its own.
  return picture.GetGraphic()->clone();
}

// Builds an image entity from its rectangle and its href. A picture that cannot be loaded does not
// drop the entity; a missing href does.
TObjectPtr<TkvSVGContainer> TsvgElementReader::CreateImage(TkvSVGContainer* AParent, TkvNodeSample* ANode)
{
  TObjectPtr<TkvSVGImageEnt> image(new TkvSVGImageEnt());
  Prepare(*image, AParent);
  UnicodeString href;
  TF2DPoint point{}, size{};
  for (const auto& [tag, value] : ApplyAttributes(*image, ANode)) {
    switch (tag) {
      case idX: point.X = Length(*image, value, 0); break;
      case idY: point.Y = Length(*image, value, 1); break;
      case idWidth: size.X = Length(*image, value, 0); break;
      case idHeight: size.Y = Length(*image, value, 1); break;
      case idRX: image->SetRX(Length(*image, value, 2)); break;
      case idRY: image->SetRY(Length(*image, value, 2)); break;
      case idHref: href = SvgTrimmed(value); break;
      default: break;
    }
  }
  // Returning here frees the entity, and nothing has been loaded or kept for it yet.
  if (href.empty()) return nullptr;
  image->SetPoint1(point);
  image->SetSize(size);
  std::unique_ptr<gfx::Graphic> graphic;
  try {
    // Both loaders answer nil for a picture they cannot give, and what they throw is caught below,
    // so a bad image does not end the reading of the drawing.
    graphic = href.find(u"data:image") != UnicodeString::npos ? SvgImageOfDataUri(href)
                                                              : SvgImageOfFile(href, FReader.FBaseFolder);
  } catch (const std::exception&) {
    graphic.reset();
  }
  // May be nil. The graphic belongs to this method and is freed on return, so nothing may hold on
  // to this pointer afterwards.
  image->SetImage(graphic.get());
  FReader.KeepImage(*image);
  FReader.Conv().Loads(image.get());
  return TObjectPtr<TkvSVGContainer>(image.release());
}

// Creates the entity for the kind, applies the shared attributes, then reads the kept ones as
// geometry. Attributes that do not belong to the kind are passed over.
TObjectPtr<TkvSVGContainer> TsvgElementReader::CreateShape(TkvSVGContainer* AParent, TkvNodeSample* ANode, int AKind)
{
  TObjectPtr<TkvSVGContainer> entity;
  switch (AKind) {
    case svgNodeCircle: entity.reset(new TkvSVGCircle()); break;
    case svgNodeEllipse: entity.reset(new TkvSVGEllipse()); break;
    case svgNodeLine: entity.reset(new TkvSVGLine()); break;
    case svgNodeRect: entity.reset(new TkvSVGRect()); break;
    default: {
      auto* poly = new TkvSVGPoly();
      // Polyline and polygon share one class and differ in this flag alone.
      poly->SetClosed(AKind == svgNodePolygon);
      entity.reset(poly);
      break;
    }
  }
  Prepare(*entity, AParent);
  const TKeptAttributes kept = ApplyAttributes(*entity, ANode);
  // Nil for a polyline or polygon, which the loop handles before point is used. A further kind
  // added to this method must derive from TkvSVGPoint or be handled there as well.
  auto* point = dynamic_cast<TkvSVGPoint*>(entity.get());
  for (const auto& [tag, value] : kept) {
    if (auto* poly = dynamic_cast<TkvSVGPoly*>(entity.get())) {
      if (tag == idPoints)
        for (const TF2DPoint& p : SvgPointsOf(value)) poly->AddPoint(p);
      continue;
    }
    // Read afresh for each attribute, so that setting one coordinate keeps the other: cx="5" then
    // cy="7" gives (5, 0) and then (5, 7) when the point starts at zero.
    TF2DPoint p1 = point->Point1();
    switch (tag) {
      case idCX:
      case idCY:
        // The first point serves as centre, line start or corner depending on the kind. Without
        // this test a stray cx would move a line or a rectangle.
        if (AKind == svgNodeCircle || AKind == svgNodeEllipse) {
          (tag == idCX ? p1.X : p1.Y) = Length(*entity, value, tag == idCX ? 0 : 1);
          point->SetPoint1(p1);
        }
        break;
      case idR:
        // The cast is unchecked and relies on the test of AKind before it.
        if (AKind == svgNodeCircle) static_cast<TkvSVGCircle*>(point)->SetRadius(Length(*entity, value, 2));
        break;
      case idX1:
      case idY1:
        if (AKind == svgNodeLine) {
          (tag == idX1 ? p1.X : p1.Y) = Length(*entity, value, tag == idX1 ? 0 : 1);
          point->SetPoint1(p1);
        }
        break;
      case idX2:
      case idY2:
        // The cast doubles as the test of the kind: for other shapes it gives nil and the
        // attribute is ignored.
        if (auto* line = dynamic_cast<TkvSVGLine*>(point)) {
          TF2DPoint p2 = line->Point2();
          (tag == idX2 ? p2.X : p2.Y) = Length(*entity, value, tag == idX2 ? 0 : 1);
          line->SetPoint2(p2);
        }
        break;
      case idX:
      case idY:
        if (AKind == svgNodeRect) {
          (tag == idX ? p1.X : p1.Y) = Length(*entity, value, tag == idX ? 0 : 1);
          point->SetPoint1(p1);
        }
        break;
      case idWidth:
      case idHeight:
        if (auto* rect = dynamic_cast<TkvSVGRect*>(point)) {
          TF2DPoint size = rect->Size();
          (tag == idWidth ? size.X : size.Y) = Length(*entity, value, tag == idWidth ? 0 : 1);
          rect->SetSize(size);
        }
        break;
      case idRX:
      case idRY:
        // Corner radii of a rectangle are both measured on axis 2, while an ellipse measures rx on
        // the horizontal and ry on the vertical axis.
        if (auto* rect = dynamic_cast<TkvSVGRect*>(point)) {
          const double r = Length(*entity, value, 2);
          tag == idRX ? rect->SetRX(r) : rect->SetRY(r);
        } else if (auto* ellipse = dynamic_cast<TkvSVGEllipse*>(point)) {
          tag == idRX ? ellipse->SetRX(Length(*entity, value, 0)) : ellipse->SetRY(Length(*entity, value, 1));
        }
        break;
      default: break;
    }
  }
  FReader.Conv().Loads(entity.get());
  return entity;
}

// The definitions come first, so an id found there hides the same id elsewhere. Climbing from
// AParent reaches groups that are still being built, the innermost first.
TkvSVGContainer* TsvgElementReader::FindReferenced(TkvSVGContainer* AParent, const UnicodeString& AID)
{
  TkvSVGContainer* target = FReader.Defs() ? SvgFindEntity(FReader.Defs()->GetBlock(), AID) : nullptr;
  int depth = 0;
  // The depth bound ends the climb even if the chain of owners is longer than the nesting the
  // reader allows.
  for (TkvSVGContainer* c = AParent; !target && c && depth <= TsvgReader::MaxElementDepth; c = c->Owner(), ++depth)
    target = SvgFindEntity(c->GetBlock(), AID);
  if (!target)
    if (TkvDXFLayout* model = FReader.Conv().GetModelLayout()) target = SvgFindEntity(model->GetPaperSpaceBlock(), AID);
  return target;
}

// Builds a reference to another element, placed by its own point and size. The target is not owned
// by it and may still be unknown at this time.
TObjectPtr<TkvSVGContainer> TsvgElementReader::CreateUse(TkvSVGContainer* AParent, TkvNodeSample* ANode)
{
  TObjectPtr<TkvSVGUse> use(new TkvSVGUse());
  Prepare(*use, AParent);
  TF2DPoint point{}, size{};
  for (const auto& [tag, value] : ApplyAttributes(*use, ANode)) {
    switch (tag) {
      case idX: point.X = Length(*use, value, 0); break;
      case idY: point.Y = Length(*use, value, 1); break;
      case idWidth: size.X = Length(*use, value, 0); break;
      case idHeight: size.Y = Length(*use, value, 1); break;
      case idHref: use->SetHref(SvgHrefOf(value)); break;
      default: break;
    }
  }
  if (use->Href().empty()) return nullptr;
  use->SetPoint1(point);
  use->SetSize(size);
  TkvDXFConverter& doc = FReader.Conv();
  TkvSVGContainer* target = FindReferenced(AParent, use->Href());
  // The target must also be of a class the use accepts. When it is missing or of another class,
  // the use is still loaded and returned, without a target, and the flag tells the reader that a
  // reference stayed open.
  if (target && target->ClassType()->InheritsFrom(use->GetTargetClass()))
    use->SetEref(target);
  else
    FReader.FSVGReload = true;
  doc.Loads(use.get());
  return TObjectPtr<TkvSVGContainer>(use.release());
}

// Reads the children into a temporary group and keeps only the outlines of their geometry, as
// point lists under the group's id. The group and its entities are freed on return.
void TsvgElementReader::ReadClipPath(TkvSVGContainer* AParent, TkvNodeSample* ANode)
{
  TObjectPtr<TkvSVGGroup> group(new TkvSVGGroup());
  Prepare(*group, AParent);
  ApplyAttributes(*group, ANode);
  // Set after the attributes so that these two colours win over what the element, its class or its
  // style says.
  group->SetFillColor(TkvFillColor::OfColor(kvSvgColorNone));
  group->SetStrokeColor(0);
  // Without an id no clip-path could name the lists, so the children are not read at all.
  if (group->ID().empty()) return;
  ReadChildren(group.get(), ANode);
  std::vector<TkvSVGGroup::TClipList> lists;
  size_t points = 0;
  if (const TkvDXFBlock* block = group->GetBlock())
    for (int i = 0; i < block->GetCount(); ++i) {
      const auto* child = dynamic_cast<const TkvSVGContainer*>(block->GetEntity(i));
      if (!child) continue;
      const TsvgEntity kind = child->SVGType();
      // Lines, texts, images, nested groups and uses give no outline; just these five kinds are
      // searched for polylines.
      if (kind != svgCircle && kind != svgEllipse && kind != svgPolyline && kind != svgRect && kind != svgPath) continue;
      const TkvDXFBlock* geometry = child->GetBlock();
      for (int j = 0; geometry && j < geometry->GetCount(); ++j) {
        const auto* poly = dynamic_cast<const TkvCADBasePolyline*>(geometry->GetEntity(j));
        if (!poly) continue;
        TkvSVGGroup::TClipList list;
        for (int k = 0; k < poly->PointCount(); ++k) {
          const TFPoint p = poly->GetPolyPoint(k);
          list.push_back(TF2DPoint{p.X, p.Y});
        }
        // Counted before the move, since the list's content is gone afterwards.
        points += list.size();
        lists.push_back(std::move(list));
      }
    }
  // The count runs over all lists, so a clip path whose polylines hold no points is not
  // registered.
  if (points > 0) FReader.FClipLists.emplace(group->ID(), std::move(lists));
}
