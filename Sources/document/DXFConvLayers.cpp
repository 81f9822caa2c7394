// Line types and layers.
#include "document/DXFConvLayers.h"

#include <atomic>
#include <cstdlib>

#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvLinks.h"
#include "document/DXFConvRoutines.h"
#include "document/kvLines.h"
#include "foundation/kvFunctionText.h"

namespace {

// Implements the two table items that give entities their dash pattern, colour and visibility.
// Both go through the same stages: a reader fills them, ResolveLinks swaps placeholders for real
// table items, and Loaded then corrects what the file gave, so links have to be resolved before
// loading ends. Owned parts can be dropped early by FreeOwnedParts, which is why the methods test
// their pointers before use. Loaded records on a layer the line type it had to replace, and
// ReplacedLayerLineTypeWarnings later turns those records into a message.
std::atomic<bool> LayerCheckNameDefault{true};

// Names of the standard line types, in the order the document makes them.
constexpr const char16_t* StandardLineTypeNames[] = {u"BYLAYER", u"BYBLOCK", u"CONTINUOUS"};

// The name of a line type, or of the line type a placeholder names.
bool LineTypeNameIs(const TkvDXFEntity* ALineType, std::u16string_view AName)
{
  // A null line type matches no name, so callers need no null test of their own.
  return ALineType && SameText(GetLinkOrEntityName(ALineType), AName);
}

// Equal when upper-casing the ASCII letters of A gives B (B is upper case).
bool SameAsciiUpper(std::u16string_view A, std::u16string_view B)
{
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    // Only a to z are shifted: 'o' (0x6F) becomes 'O' (0x4F). Any other character has to match
    // exactly, whatever its case.
    const char16_t c = A[i] >= u'a' && A[i] <= u'z' ? static_cast<char16_t>(A[i] - 32) : A[i];
    if (c != B[i]) return false;
  }
  return true;
}

}  // namespace

// Relaxed order is enough because the flag stands alone: no other data is published through it.
bool GetLayerCheckNameDefault() { return LayerCheckNameDefault.load(std::memory_order_relaxed); }

void SetLayerCheckNameDefault(bool AValue) { LayerCheckNameDefault.store(AValue, std::memory_order_relaxed); }

bool NormalizeLineTypeName(UnicodeString& AName)
{
  for (const char16_t* standard : StandardLineTypeNames)
    if (SameText(AName, standard)) {
      // Writes the stored spelling over the caller's, so "Continuous" becomes "CONTINUOUS". The
      // answer is true even when the name was in that form already.
      AName = standard;
      return true;
    }
  return false;
}

void SetLType(TkvDXFEntity* AEntity, TkvDXFEntity* AValue)
{
  if (AEntity && EntityAs<TkvDXFLineType>(AValue)) AEntity->SetLineType(AValue);
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFLineType.

KV_IMPLEMENT_CLASS(TkvDXFLineType, TkvDXFPenTableItem)

TkvDXFLineType::TkvDXFLineType() : FLines(std::make_unique<TkvLines>()) {}

TkvDXFLineType::~TkvDXFLineType() = default;

TkvLines* TkvDXFLineType::GetLines() const { return FLines.get(); }

void TkvDXFLineType::SetName(const UnicodeString& AValue)
{
  // Works on a copy, since the argument is const; the base rename then sees only the normalized
  // form.
  UnicodeString name = AValue;
  NormalizeLineTypeName(name);
  TkvDXFPenTableItem::SetName(name);
}

void TkvDXFLineType::SetLineTypeScale(double AValue)
{
  TkvDXFPenTableItem::SetLineTypeScale(AValue);
  // The base class receives the value with its sign, the pattern only the magnitude: -2.5 scales
  // the dashes by 2.5.
  if (FLines) FLines->SetScale(std::abs(AValue));
}

void TkvDXFLineType::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFPenTableItem::AssignEntity(ASource);
  const auto* source = CachedCast<const TkvDXFLineType>(ASource);
  // A source of another class has given all it can through the base copy, and copying from itself
  // must not touch the pattern.
  if (!source || source == this) return;
  if (FLines && source->FLines) FLines->Assign(*source->FLines);
  // The optionals are copied even when empty, so a source without a length or description clears
  // the ones held here.
  FTotalLength = source->FTotalLength;
  FDescription = source->FDescription;
}

void TkvDXFLineType::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFPenTableItem::ResolveLinks(AConverter);
  if (!FLines || !AConverter) return;
  TkvDXFGroup* styles = AConverter->GetSection(csStyles);
  for (int i = 0; i < FLines->ElementsCount(); ++i) {
    TkvLTypeElement* element = FLines->GetElement(i);
    TkvDXFEntity* style = element->GetStyle();
    // The cast is valid only after IsLinkObject. Elements that already hold a real style, or none,
    // are left alone.
    if (IsLinkObject(style)) element->SetStyle(static_cast<TkvLinkObject*>(style)->GetObject(styles));
  }
}

void TkvDXFLineType::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFPenTableItem::Loaded(AConverter);
  if (!FLines) return;
  // Whatever elements a file gave CONTINUOUS, it draws solid: the elements go before the expansion, so that the
  // expanded pattern is empty too.
  if (SameAsciiUpper(GetName(), u"CONTINUOUS")) FLines->Clear();
  FLines->Loaded(AConverter);
}

void TkvDXFLineType::FreeOwnedParts()
{
  TkvDXFPenTableItem::FreeOwnedParts();
  // From here on GetLines answers null, and the methods that add elements or set the scale skip
  // the pattern.
  FLines.reset();
}

void TkvDXFLineType::AddDashElement(double AScaleFactor, double ADash)
{
  if (FLines) FLines->AddTick(ADash * AScaleFactor);
}

void TkvDXFLineType::AddComplexElement(uint8_t AKind, TkvDXFEntity* AStyle, double AScaleFactor,
                                       const UnicodeString& AText, uint16_t AShapeNumber, double AYOffset,
                                       double AXOffset, double AScale, double ARotation, double ADash)
{
  if (!FLines) return;
  auto element = std::make_unique<TkvLTypeElement>();
  element->ComplexType = AKind;
  // The factor applies to lengths but not to the angle: with factor 2, a dash of 0.5, an offset of
  // 0.1 and a scale of 1.5 become 1.0, 0.2 and 3.0, while the rotation stays as given.
  element->Dash = ADash * AScaleFactor;
  element->Rotation = ARotation;
  element->Scale = AScaleFactor * AScale;
  element->XOffset = AScaleFactor * AXOffset;
  element->YOffset = AScaleFactor * AYOffset;
  element->SetStyle(AStyle);
  element->Text = AText;
  element->ShapeNumber = AShapeNumber;
  FLines->Add(std::move(element));
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFLayer.

KV_IMPLEMENT_CLASS(TkvDXFLayer, TkvDXFCustomColor)

TkvDXFLayer::TkvDXFLayer() : FLineTypeItem(new TkvTableItem()), FIsCheckName(GetLayerCheckNameDefault())
{
  FColor = ColorCADIndex7;
}

TkvDXFLayer::~TkvDXFLayer() = default;

TkvDXFEntity* TkvDXFLayer::GetLineType() const { return FLineTypeItem ? FLineTypeItem->GetItem() : nullptr; }

void TkvDXFLayer::SetLineType(TkvDXFEntity* AValue)
{
  if (FLineTypeItem) FLineTypeItem->SetItem(AValue);
}

TkvLines* TkvDXFLayer::GetLines() const
{
  // A placeholder line type has no pattern yet.
  const TkvDXFEntity* lineType = GetLineType();
  if (lineType && !IsLinkObject(lineType)) return lineType->GetLines();
  // This pattern is shared, so adding elements to it would show on other layers without a line
  // type.
  return SharedEmptyLines();
}

void TkvDXFLayer::SetName(const UnicodeString& AValue)
{
  // Throws before anything is changed, which is how the old name survives a refusal.
  if (FIsCheckName && !IsValidSymbolNameExcept(AValue, u"*|")) throw EkvIncorrectNameLayer(u"Incorrect Layer Name");
  RenameUnchecked(AValue);
}

void TkvDXFLayer::RenameUnchecked(const UnicodeString& AValue)
{
  TkvDXFCustomColor::SetName(AValue);
  FreezeConstraintsLayer();
}

void TkvDXFLayer::FreezeConstraintsLayer()
{
  // The comparison is exact, letter case included. It only ever sets the flag, so renaming the
  // layer to something else leaves it frozen. Loaded repeats the step because flags set after the
  // rename may have cleared the bit.
  if (GetName() == u"*ADSK_CONSTRAINTS") SetFrozen(true);
}

void TkvDXFLayer::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFCustomColor::ResolveLinks(AConverter);
  if (!AConverter || !FLineTypeItem || !FLineTypeItem->IsLink()) return;
  auto* link = static_cast<TkvLinkObject*>(FLineTypeItem->GetItem());
  // The lookup finishes before the holder lets go of the placeholder, which may be freed with its
  // last holder; link must not be used after this line.
  SetLineType(link->GetObject(AConverter->GetSection(csLTypes)));
}

void TkvDXFLayer::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFCustomColor::Loaded(AConverter);
  // Files mark a layer that is off by a negative colour.
  const auto color = static_cast<int32_t>(FColor.Color);
  if (color < 0) {
    // As an example, 0xFFFFFFF9 reads as -7 and becomes 7. Widening to 64 bits first keeps the
    // absolute value defined for the lowest 32-bit number too.
    FColor.Color = static_cast<uint32_t>(std::llabs(static_cast<long long>(color)));
    FVisible = false;
  }
  // A layer draws its own line type: "by layer" and "by block" mean nothing on a layer.
  const TkvDXFEntity* lineType = GetLineType();
  if (AConverter && (LineTypeNameIs(lineType, u"BYLAYER") || LineTypeNameIs(lineType, u"BYBLOCK"))) {
    // The name has to be noted before SetLineType replaces the item it is read from.
    FReplacedLineType = LineTypeNameIs(lineType, u"BYLAYER") ? u"BYLAYER" : u"BYBLOCK";
    SetLineType(AConverter->LTypeByName(u"CONTINUOUS"));
  }
  FreezeConstraintsLayer();
}

void TkvDXFLayer::AssignEntity(const TkvDXFEntity* ASource)
{
  // The source's name is a layer's name already: it is taken without the check.
  const bool check = FIsCheckName;
  FIsCheckName = false;
  try {
    TkvDXFCustomColor::AssignEntity(ASource);
  } catch (...) {
    // The check setting is put back on failure as well; otherwise a failed copy would leave this
    // layer accepting any name.
    FIsCheckName = check;
    throw;
  }
  FIsCheckName = check;
  const auto* source = CachedCast<const TkvDXFLayer>(ASource);
  if (!source || source == this) return;
  SetLineType(source->GetLineType());
  FVisible = source->FVisible;
  FPlotStyleName = source->FPlotStyleName;
  // Takes the answer, not the raw flag: a copy of DEFPOINTS stays unplotted even after it is
  // renamed.
  FIsPlotting = source->GetIsPlotting();
}

void TkvDXFLayer::FreeOwnedParts()
{
  TkvDXFCustomColor::FreeOwnedParts();
  FLineTypeItem.reset();
}

// The name overrides the flag without changing it, so a renamed DEFPOINTS layer goes back to its
// own setting.
bool TkvDXFLayer::GetIsPlotting() const { return !SameText(GetName(), u"DEFPOINTS") && FIsPlotting; }

bool TkvDXFLayer::GetUsed() const
{
  const TkvNamedItem* record = GetNamedItem();
  return record && record->RefCount() > 0;
}

void TkvDXFLayer::SetFlagBits(int32_t ABits, bool AValue)
{
  if (AValue)
    FFlags |= ABits;
  else
    FFlags &= ~ABits;
}

TkvDXFLayer* TkvDXFLayer::GetXrefHostLayer() const
{
  TkvDXFConverter* converter = GetConverter();
  const TkvDXFEntity* xref = converter ? converter->GetContainerXref() : nullptr;
  if (!xref) return nullptr;
  TkvDXFConverter* root = converter->GetRootConverter();
  const UnicodeString name = GetName();
  UnicodeString hostName = name;
  if (name != u"0") {
    const TkvDXFEntity* block = xref->GetOwner();
    // Layer "Walls" of an external reference held by block "Plan" is looked up as "Plan|Walls".
    // Without an owning block the name becomes "|Walls".
    hostName = (block ? block->GetName() : UnicodeString()) + u"|" + name;
  }
  TkvDXFGroup* layers = root->GetSection(csLayers);
  return layers ? EntityAs<TkvDXFLayer>(layers->FindEntByName(hostName)) : nullptr;
}

std::vector<UnicodeString> ReplacedLayerLineTypeWarnings(const TkvDXFConverter& ADocument)
{
  // One pass counts the affected layers and remembers the first, so a drawing with many of them
  // still gives a single message. It is useful only after loading, since Loaded sets
  // ReplacedLineType.
  const TkvDXFLayer* first = nullptr;
  int count = 0;
  const TkvDXFGroup* layers = ADocument.GetSection(csLayers);
  for (int i = 0; layers && i < layers->GetCount(); ++i)
    if (const auto* layer = EntityAs<TkvDXFLayer>(layers->GetEntity(i)); layer && !layer->ReplacedLineType().empty()) {
      if (!first) first = layer;
      ++count;
    }
  if (!first) return {};
  const UnicodeString name = u"layer \"" + EscapeForMessage(first->GetName(), 64) + u"\"";
  if (count == 1)
    return {name + u" names the line type " + first->ReplacedLineType() +
            u", which a layer cannot take: it was read as CONTINUOUS"};
  return {IntToStr(count) + u" layers name the line type BYLAYER or BYBLOCK, which a layer cannot take: they were "
                            u"read as CONTINUOUS (the first: " + name + u", " + first->ReplacedLineType() + u")"};
}
