// The gradient and pattern elements: each becomes a fill style of the document (TkvCADStyleGradient or
// TkvCADStylePattern) registered under its id, where fills that name it by url() find it.
#include <limits>
#include <optional>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "entities/DXFConvFills.h"
#include "formats/SVGElements.h"
#include "formats/SVGReader.h"
#include "formats/SVGValues.h"
#include "foundation/kvFunctionGeometry.h"

namespace {

// Style texts of stops that name classes which name classes again stop at this depth.
constexpr int kSvgMaxStopStyleDepth = 8;

// A coordinate of a gradient or pattern: a fraction of the bounding box becomes per cent; a value with "%" is per cent
// already; in user space the number stands as it is.
double SvgStyleNumber(const TkvCADStyleFill& AStyle, std::u16string_view AValue)
{
  const double value = FloatOfXMLText(AValue);
  if (AValue.find(u'%') != std::u16string_view::npos) return value;
  return AStyle.GetUnits() == sfObjectBoundingBox ? value * 100 : value;
}

TkvStyleFillUnits SvgStyleUnitsOf(std::u16string_view AValue)
{
  return LowerCase(SvgTrimmed(AValue)) == u"objectboundingbox" ? sfObjectBoundingBox : sfUserSpaceOnUse;
}

UnicodeString SvgStyleHref(std::u16string_view AValue)
{
  UnicodeString href = SvgTrimmed(AValue);
  if (!href.empty() && href.front() == u'#') href.erase(0, 1);
  return href;
}

// The units attribute of a gradient or pattern, wherever it stands among the attributes.
std::optional<TkvStyleFillUnits> SvgStyleUnitsAttribute(const TkvNodeSample* ANode, TkvTagID ATag)
{
  for (int i = 0; i < ANode->AttributeNodesCount(); ++i)
    if (const TkvNodeSample* a = ANode->GetAttribNode(i); a && TagIDOfName(a->Name()) == ATag)
      return SvgStyleUnitsOf(a->Value());
  return std::nullopt;
}

}  // namespace

struct TsvgStopState {
  uint32_t Color = 0;
  double Offset = 0;
  double Opacity = 1;
};

void TsvgElementReader::ReadStopAttribute(TsvgStopState& AStop, TkvTagID ATag, std::u16string_view AValue, int ADepth)
{
  if (ADepth > kSvgMaxStopStyleDepth) return;
  switch (ATag) {
    case idStyle:
      for (const auto& [name, value] : SvgStyleDeclarations(AValue))
        if (const TkvTagID tag = TagIDOfName(name); tag != idUndefined) ReadStopAttribute(AStop, tag, value, ADepth + 1);
      break;
    case idClass:
      for (const UnicodeString& selector : SvgClassSelectors(AValue))
        if (const UnicodeString* rule = FReader.StyleRule(selector)) {
          const UnicodeString declarations = *rule;
          ReadStopAttribute(AStop, idStyle, declarations, ADepth + 1);
        }
      break;
    case idStopColor: AStop.Color = SvgColorOf(AValue); break;
    case idStopOpacity: AStop.Opacity = FloatOfXMLText(AValue); break;
    // The leading number as it stands: "50%" is 50 and "0.5" is 0.5; the style decides the scale from the last stop.
    case idOffset: AStop.Offset = FloatOfXMLText(AValue); break;
    default: break;
  }
}

void TsvgElementReader::ReadGradient(TkvNodeSample* ANode, bool ALinear)
{
  if (!ANode || ANode->AttributeNodesCount() == 0) return;
  auto style = std::make_unique<TkvCADStyleGradient>();
  style->SetUnits(sfObjectBoundingBox);
  style->SetLinear(ALinear);
  if (ALinear) {
    style->SetX2(100);
  } else {
    style->SetX1(50);
    style->SetY1(50);
    style->SetR(50);
    style->SetX2(std::numeric_limits<double>::max());
    style->SetY2(std::numeric_limits<double>::max());
  }
  if (const auto units = SvgStyleUnitsAttribute(ANode, idGradientUnits)) style->SetUnits(*units);
  UnicodeString name, href;
  bool placed = false;
  for (int i = 0; i < ANode->AttributeNodesCount(); ++i) {
    const TkvNodeSample* attribute = ANode->GetAttribNode(i);
    if (!attribute) continue;
    const UnicodeString value = attribute->Value();
    switch (TagIDOfName(attribute->Name())) {
      case idCX: case idX1: style->SetX1(SvgStyleNumber(*style, value)); placed = true; break;
      case idCY: case idY1: style->SetY1(SvgStyleNumber(*style, value)); placed = true; break;
      case idR: style->SetR(SvgStyleNumber(*style, value)); placed = true; break;
      case idX2: case idFX: style->SetX2(SvgStyleNumber(*style, value)); placed = true; break;
      case idY2: case idFY: style->SetY2(SvgStyleNumber(*style, value)); placed = true; break;
      case idID: name = value; break;
      case idHref: href = SvgStyleHref(value); break;
      case idGradientTransform: style->SetTransform(SvgTransformOf(value)); break;
      default: break;
    }
  }
  if (!placed) style->SetUnits(sfObjectBoundingBox);
  if (!ALinear) {
    // No focus given: the focus is the centre.
    if (style->GetX2() == std::numeric_limits<double>::max()) style->SetX2(style->GetX1());
    if (style->GetY2() == std::numeric_limits<double>::max()) style->SetY2(style->GetY1());
  }
  // A stop without an offset stands where the one before it stands.
  TsvgStopState stop;
  for (int i = 0; i < ANode->ChildNodesCount(); ++i) {
    const TkvNodeSample* child = ANode->GetChildNode(i);
    if (!child || child->NodeType() != ntElement || LowerCase(child->Name()) != u"stop") continue;
    stop.Color = 0;
    stop.Opacity = 1;
    for (int j = 0; j < child->AttributeNodesCount(); ++j)
      if (const TkvNodeSample* attribute = child->GetAttribNode(j))
        ReadStopAttribute(stop, TagIDOfName(attribute->Name()), attribute->Value(), 0);
    style->AddStops(static_cast<int32_t>(SvgColorWithOpacity(stop.Color, stop.Opacity)), stop.Offset);
  }
  style->CheckParams();
  if (name.empty()) return;
  // Registered before the reference is followed, so that a chain coming back here ends.
  TkvCADStyleFill* registered = FReader.RegisterFillStyle(name, std::move(style));
  if (registered && !href.empty())
    if (TkvCADStyleFill* target = FReader.FindFillStyle(href); target && target != registered)
      registered->SetHRef(target);
}

void TsvgElementReader::ReadPattern(TkvNodeSample* ANode)
{
  if (!ANode) return;
  TkvDXFConverter& doc = FReader.Conv();
  auto style = std::make_unique<TkvCADStylePattern>();
  style->SetUnits(sfObjectBoundingBox);
  style->SetContentUnits(false);
  UnicodeString name, href;
  std::optional<TkvViewBox> viewBox;
  if (ANode->AttributeNodesCount() > 0) {
    if (const auto units = SvgStyleUnitsAttribute(ANode, idPatternUnits)) style->SetUnits(*units);
    bool placed = false;
    TFPoint size{};
    for (int i = 0; i < ANode->AttributeNodesCount(); ++i) {
      const TkvNodeSample* attribute = ANode->GetAttribNode(i);
      if (!attribute) continue;
      const UnicodeString value = attribute->Value();
      switch (TagIDOfName(attribute->Name())) {
        case idX: style->SetX1(SvgStyleNumber(*style, value)); placed = true; break;
        case idY: style->SetY1(SvgStyleNumber(*style, value)); placed = true; break;
        case idWidth: size.X = SvgStyleNumber(*style, value); placed = true; break;
        case idHeight: size.Y = SvgStyleNumber(*style, value); placed = true; break;
        case idID: name = value; break;
        case idHref: href = SvgStyleHref(value); break;
        case idViewBox: {
          TkvViewBox box = viewBox.value_or(SvgDefaultViewBox());
          if (SvgReadViewBox(value, box)) viewBox = box;
          break;
        }
        case idPreserveAspectRatio: {
          TkvViewBox box = viewBox.value_or(SvgDefaultViewBox());
          box.Mode = SvgAspectRatioModeOf(value);
          viewBox = box;
          break;
        }
        case idGradientTransform: style->SetTransform(SvgTransformOf(value)); break;
        case idPatternContentUnits: style->SetContentUnits(SvgStyleUnitsOf(value) == sfObjectBoundingBox); break;
        default: break;
      }
    }
    style->SetSize(size);
    if (!placed) style->SetUnits(sfObjectBoundingBox);
  }
  TObjectPtr<TkvSVGGroup> group(new TkvSVGGroup());
  Prepare(*group, nullptr);
  // The content stands under no "svg" element: it paints as the outermost element does (a black fill, no
  // stroke) where it gives nothing, never with "not given", which would draw black outlines.
  group->SetFillColor(TkvFillColor::OfColor(0));
  group->SetStrokeColor(kvSvgColorNone);
  ReadChildren(group.get(), ANode);
  if (style->GetContentUnits()) {
    // Fractions of the box: the content itself makes the tile.
    if (TkvDXFBlock* block = group->GetBlock())
      while (block->GetCount() > 0)
        if (TkvDXFEntity* entity = block->DeleteEntity(0)) {
          // The group's paint stays with the shapes that leave it.
          if (auto* c = dynamic_cast<TkvSVGContainer*>(entity)) {
            const TkvPropertiesMasks given = c->Properties().Mask();
            if (!given.Contains(pmStrokeColor)) c->SetStrokeColor(c->StrokeColor());
            if (!given.Contains(pmFillColor)) c->SetFillColor(c->FillColor());
          }
          style->AddEntity(TObjectPtr<TkvDXFEntity>(entity));
        }
    group.reset();
  } else if (!group->GetBlock() || group->GetBlock()->GetCount() == 0) {
    group.reset();  // no content: no extent, nothing registered
  } else {
    // User space: the content is cut to the tile's rectangle.
    const double w = style->GetWidth(), h = style->GetHeight();
    group->SetClipLists({TkvSVGGroup::TClipList{{0, 0}, {w, 0}, {w, h}, {0, h}}});
    doc.Loads(group.get());
    style->AddEntity(TObjectPtr<TkvDXFEntity>(group.release()));
  }
  // Pattern content inherits nothing from where the pattern is used.
  for (int i = 0; i < style->Count(); ++i)
    if (auto* c = dynamic_cast<TkvSVGContainer*>(style->GetEntity(i))) c->SetOwner(nullptr);
  style->Loaded(&doc);
  if (viewBox) style->SetViewBox(*viewBox);
  style->CheckParams();
  if (!href.empty())
    if (TkvCADStyleFill* target = FReader.FindFillStyle(href)) style->SetHRef(target);
  if (name.empty() || style->Count() == 0 || IsInvalidBox(style->GetBox())) return;
  FReader.RegisterFillStyle(name, std::move(style));
}
