/*
 * Keeps the drawing state that CGM elements change: encoding precisions, coordinate extent, colour
 * table and the current line, marker, edge, text and fill attributes. A container owns one context
 * and one precisions object, and the precisions reach back through their owner into that context,
 * so changing the colour selection mode, the extent or a width mode also rewrites attributes. The
 * context must therefore exist and be reset before the precisions are. Reset gives the start
 * state, and Assign copies values into the target's existing objects, so each container keeps its
 * own. Colour look-ups fall back to the complement of the background, table entry 0.
 */
#include "formats/CGMState.h"

#include <algorithm>

#include "entities/DXFConvHatch.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionPlane.h"

// Sizes are in bytes; ipSmallInt, ipWord and the unset ip0 take the default of 2.
int CgmIntPrecisionSize(TkvCgmIntPrecision APrecision)
{
  switch (APrecision) {
    case ipShortInt:
    case ipByte:
      return 1;
    case ipInt24:
      return 3;
    case ipInteger:
    case ipCardinal:
      return 4;
    default:
      return 2;
  }
}

// Only the two 64-bit forms take 8 bytes; rpSingle, rpFixed and the unset rp0 take 4.
int CgmRealPrecisionSize(TkvCgmRealPrecision APrecision)
{
  return APrecision == rpDouble || APrecision == rpFixed64 ? 8 : 4;
}

// ---------------------------------------------------------------------------------------------------------------
// Attributes.

TkvProperty::TkvProperty() = default;

TkvProperty::~TkvProperty() = default;

void TkvProperty::Assign(const TkvProperty& ASource)
{
  FColour = ASource.FColour;
  FBundleIndex = ASource.FBundleIndex;
  // The flags travel with the values, so a copied colour still counts as explicitly set, or not,
  // in SetColourSelectionMode.
  FFlags = ASource.FFlags;
}

void TkvProperty::Reset()
{
  // With the flags cleared, the colour below counts as a default that SetColourSelectionMode may
  // replace.
  FFlags = 0;
  FColour = TkvCgmColor::Indexed(1);
}

void TkvProperty::SetColour(const TkvCgmColor& AValue)
{
  FColour = AValue;
  // Bit n of the flags belongs to value n of TkvPropertyValue: pvColour is 0 and gives mask 1,
  // pvBundleIndex is 1 and gives mask 2.
  FFlags |= 1u << pvColour;
}

void TkvProperty::SetBundleIndex(int32_t AValue)
{
  FBundleIndex = AValue;
  FFlags |= 1u << pvBundleIndex;
}

// The range test comes first because FFlags has 8 bits and a shift by a negative count is
// undefined. With FFlags = 2, value 1 gives (2 >> 1) & 1 = 1, so true, and value 0 gives false.
bool TkvProperty::IsInitValue(int AValue) const { return AValue >= 0 && AValue <= 7 && (FFlags >> AValue) & 1; }

void TkvPropertySpecMode::Assign(const TkvProperty& ASource)
{
  TkvProperty::Assign(ASource);
  // Each level of the family copies its own fields only if the source has them. A line assigned
  // from a plain marker thus takes colour, mode, type and width but keeps its pen style and
  // continuation.
  if (const auto* source = dynamic_cast<const TkvPropertySpecMode*>(&ASource)) FSpecMode = source->FSpecMode;
}

void TkvPropertySpecMode::Reset()
{
  TkvProperty::Reset();
  FSpecMode = wsmAbsolute;
}

void TkvMarkerPropery::Assign(const TkvProperty& ASource)
{
  TkvPropertySpecMode::Assign(ASource);
  if (const auto* source = dynamic_cast<const TkvMarkerPropery*>(&ASource)) {
    ClippingMode = source->ClippingMode;
    EType = source->EType;
    Width = source->Width;
  }
}

void TkvMarkerPropery::Reset()
{
  TkvPropertySpecMode::Reset();
  // This has to follow the inherited reset, which clears the flags. The setter marks the bundle
  // index as set, so markers, lines and edges leave Reset with FFlags = 2 while their colour stays
  // unmarked.
  SetBundleIndex(1);
  EType = 3;
  Width = 1.0;
  ClippingMode = 0;
}

void TkvLineProperty::Assign(const TkvProperty& ASource)
{
  TkvMarkerPropery::Assign(ASource);
  if (const auto* source = dynamic_cast<const TkvLineProperty*>(&ASource)) {
    PenStyle = source->PenStyle;
    TypeContinuation = source->TypeContinuation;
    TypeInitialOffset = source->TypeInitialOffset;
  }
}

void TkvLineProperty::Reset()
{
  TkvMarkerPropery::Reset();
  // Replaces the 3 that the marker reset has just stored, so the inherited call must stay first.
  EType = 1;
  PenStyle = 0;
  TypeContinuation = 0;
  TypeInitialOffset = 0;
}

void TkvEdgeProperty::Assign(const TkvProperty& ASource)
{
  TkvLineProperty::Assign(ASource);
  if (const auto* source = dynamic_cast<const TkvEdgeProperty*>(&ASource)) Visibility = source->Visibility;
}

void TkvEdgeProperty::Reset()
{
  TkvLineProperty::Reset();
  Visibility = false;
}

void TkvTextProperty::Assign(const TkvProperty& ASource)
{
  TkvProperty::Assign(ASource);
  if (const auto* source = dynamic_cast<const TkvTextProperty*>(&ASource)) {
    AlternateCharacterSetIndex = source->AlternateCharacterSetIndex;
    ContinuousHorizontalAlignment = source->ContinuousHorizontalAlignment;
    ContinuousVerticalAlignment = source->ContinuousVerticalAlignment;
    CharacterExpansionFactor = source->CharacterExpansionFactor;
    CharacterHeight = source->CharacterHeight;
    CharacterOrientationBase = source->CharacterOrientationBase;
    CharacterOrientationUp = source->CharacterOrientationUp;
    CharacterSetIndex = source->CharacterSetIndex;
    CharacterSpacing = source->CharacterSpacing;
    HorizontalAlignment = source->HorizontalAlignment;
    RestrictedTextType = source->RestrictedTextType;
    SymbolColour = source->SymbolColour;
    SymbolOrientationBase = source->SymbolOrientationBase;
    SymbolOrientationUp = source->SymbolOrientationUp;
    SymbolSize = source->SymbolSize;
    TextFontIndex = source->TextFontIndex;
    TextPath = source->TextPath;
    TextPrecision = source->TextPrecision;
    TextScoreType = source->TextScoreType;
    VerticalAlignment = source->VerticalAlignment;
  }
}

void TkvTextProperty::Reset()
{
  TkvProperty::Reset();
  TextFontIndex = 1;
  TextPrecision = tpString;
  CharacterExpansionFactor = 1.0;
  CharacterSpacing = 0;
  CharacterHeight = 0.001;
  CharacterOrientationBase = {1, 0, 0};
  CharacterOrientationUp = {0, 1, 0};
  TextPath = 0;
  HorizontalAlignment = thaNormal;
  VerticalAlignment = tvaNormal;
  ContinuousHorizontalAlignment = 0;
  ContinuousVerticalAlignment = 0;
  CharacterSetIndex = 1;
  AlternateCharacterSetIndex = 1;
  TextScoreType = 1;
  RestrictedTextType = 0;
  // Reads the colour the inherited reset has just stored, indexed colour 1; run earlier, it would
  // pick up the old colour.
  SymbolColour = FColour;
  SymbolSize = 0.01;
  // Copied from the character vectors, so these must already hold their start values, (1, 0, 0)
  // and (0, 1, 0).
  SymbolOrientationBase = CharacterOrientationBase;
  SymbolOrientationUp = CharacterOrientationUp;
}

void TkvHatchProperty::Assign(const TkvProperty& ASource)
{
  TkvPropertySpecMode::Assign(ASource);
  if (const auto* source = dynamic_cast<const TkvHatchProperty*>(&ASource)) {
    FillReferencePoint = source->FillReferencePoint;
    HatchIndex = source->HatchIndex;
    InteriorStyle = source->InteriorStyle;
    InterpolatedInterior = source->InterpolatedInterior;
    PatternIndex = source->PatternIndex;
    PatternSize = source->PatternSize;
    PickIdentifier = source->PickIdentifier;
  }
}

void TkvHatchProperty::Reset()
{
  TkvPropertySpecMode::Reset();
  InteriorStyle = isHollow;
  HatchIndex = 1;
  PatternIndex = 1;
  InterpolatedInterior = 0;
  FillReferencePoint = {};
  PatternSize = 0;
  PickIdentifier = 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Context.

TkvCgmContext::TkvCgmContext()
    : FEdge(std::make_unique<TkvEdgeProperty>()),
      FHatch(std::make_unique<TkvHatchProperty>()),
      FLine(std::make_unique<TkvLineProperty>()),
      FMarker(std::make_unique<TkvMarkerPropery>()),
      FText(std::make_unique<TkvTextProperty>())
{
  // Reset dereferences all five attribute objects, which the initialiser list has created by now.
  Reset(crtUnknown);
}

TkvCgmContext::~TkvCgmContext() = default;

// The reader type is unnamed because the start state is the same for text and binary metafiles.
void TkvCgmContext::Reset(TkvCGMReaderType)
{
  FMitreLimit = 32767;
  FClipIndicator = true;
  // The same corners as the default integer extent. SetVDCType and SetVDCExtents do not touch this
  // rectangle.
  FClipRectangle = FRectOfPoints({0, 0, 0}, {32767, 32767, 0});
  FProtectionRegionIndicator = 1;
  FAuxiliaryColour = TkvCgmColor::Indexed(1);
  FTransparency = true;
  FAspectSourceFlags = 0;
  FSymbolLibraryIndex = -1;
  FLine->Reset();
  FEdge->Reset();
  FMarker->Reset();
  FText->Reset();
  FHatch->Reset();
  // The character height of a metafile's start: 1/1000 of the default integer VDC extent.
  FText->CharacterHeight = 32767.0 / 1000.0;
}

void TkvCgmContext::Assign(const TkvCgmContext& AOther)
{
  // Copies values between attribute objects rather than exchanging pointers, so references
  // obtained from Line(), Text() and the others stay valid.
  if (&AOther == this) return;
  FLine->Assign(*AOther.FLine);
  FEdge->Assign(*AOther.FEdge);
  FMarker->Assign(*AOther.FMarker);
  FText->Assign(*AOther.FText);
  FHatch->Assign(*AOther.FHatch);
  FAspectSourceFlags = AOther.FAspectSourceFlags;
  FAuxiliaryColour = AOther.FAuxiliaryColour;
  FClipIndicator = AOther.FClipIndicator;
  FClipRectangle = AOther.FClipRectangle;
  FMitreLimit = AOther.FMitreLimit;
  FProtectionRegionIndicator = AOther.FProtectionRegionIndicator;
  FSymbolLibraryIndex = AOther.FSymbolLibraryIndex;
  FTransparency = AOther.FTransparency;
}

// ---------------------------------------------------------------------------------------------------------------
// Precisions.

TkvPrecisions::TkvPrecisions(TkvContainer* AOwner) : FOwner(AOwner) {}

// A const method can still hand out a modifiable context, because only the owner pointer is const
// here, not what it points to.
TkvCgmContext& TkvPrecisions::Context() const { return FOwner->Context(); }

// Needs the owner's context to exist, since the colour selection setter writes to its attributes.
// TkvContainer::Reset resets the context first, so those attributes carry no old colour marks by
// then.
void TkvPrecisions::Reset(TkvCGMReaderType AReaderType)
{
  FCharacterCodingAnnouncer = ccaBasic7;
  FIntegerPrecision = ipSmallInt;
  FIndexPrecision = ipSmallInt;
  FNamePrecision = ipWord;
  FScalingMode = smAbstract;
  // Also gives the extent its integer default of (0, 0) to (32767, 32767).
  SetVDCType(vdcInteger);
  FVDCIntPrecision = ipSmallInt;
  FVDCRealPrecision = rpFixed;
  // Stored directly, not through SetColourModel, which would set the maximum to all bits; the
  // 8-bit range 0 to 255 is set below.
  FColourModel = cmlRGB;
  SetColourSelectionMode(cmIndexed);
  FColourPrecision = 8;
  FColourIndexPrecision = 8;
  FColourMaximumIndex = 63;
  FColourValueMin = TkvCgmColor::RGB(0, 0, 0);
  FColourValueMax = TkvCgmColor::RGB(255, 255, 255);
  // For the other reader types the real precision keeps its present value.
  if (AReaderType == crtBin) FRealPrecision = rpFixed;
}

void TkvPrecisions::Assign(const TkvPrecisions& AOther)
{
  // Fields are copied directly because several setters have side effects: they would rewrite
  // attributes in this owner's context or reset the extents. FOwner is not copied, so these
  // precisions stay tied to their own container.
  if (&AOther == this) return;
  FCharacterCodingAnnouncer = AOther.FCharacterCodingAnnouncer;
  FCharacterSetList = AOther.FCharacterSetList;
  std::copy(std::begin(AOther.FColourComponents), std::end(AOther.FColourComponents), FColourComponents);
  FColourIndexPrecision = AOther.FColourIndexPrecision;
  FColourMaximumIndex = AOther.FColourMaximumIndex;
  FColourModel = AOther.FColourModel;
  FColourPrecision = AOther.FColourPrecision;
  FColourSelectionMode = AOther.FColourSelectionMode;
  FColourValueMax = AOther.FColourValueMax;
  FColourValueMin = AOther.FColourValueMin;
  FIndexPrecision = AOther.FIndexPrecision;
  FIntegerPrecision = AOther.FIntegerPrecision;
  FNamePrecision = AOther.FNamePrecision;
  FRealPrecision = AOther.FRealPrecision;
  FScalingMode = AOther.FScalingMode;
  FScalingModeFactor = AOther.FScalingModeFactor;
  FVDCExtents = AOther.FVDCExtents;
  FVDCIntPrecision = AOther.FVDCIntPrecision;
  FVDCRealPrecision = AOther.FVDCRealPrecision;
  FVDCType = AOther.FVDCType;
}

void TkvPrecisions::SetColourComponents(int AIndex, const TkvCgmColorScaledComponent& AValue)
{
  // An index outside 0 to 2 is ignored, which protects the three-element array.
  if (AIndex >= 0 && AIndex < 3) FColourComponents[AIndex] = AValue;
}

void TkvPrecisions::SetColourModel(TkvCgmColorModel AValue)
{
  FColourModel = AValue;
  if (AValue == cmlRGB || AValue == cmlCMYK) {
    FColourValueMin = TkvCgmColor::RGB(0, 0, 0);
    // As a 32-bit integer, -1 has all bits set, so the maximum does not depend on the colour
    // precision in force.
    FColourValueMax = TkvCgmColor::RGB(-1, -1, -1);
  } else {
    // Scale and offset go back to 0 until SetColourComponents supplies them; the colour value
    // extent is left as it was.
    for (TkvCgmColorScaledComponent& component : FColourComponents) component = {};
  }
}

void TkvPrecisions::SetColourSelectionMode(TkvCgmColorMode AValue)
{
  FColourSelectionMode = AValue;
  TkvCgmContext& context = Context();
  for (TkvProperty* attribute : std::initializer_list<TkvProperty*>{&context.Line(), &context.Edge(), &context.Marker(),
                                                                    &context.Hatch(), &context.Text()})
    if (!attribute->IsInitValue(pvColour)) attribute->SetColourSilent(TkvCgmColor::Indexed(1));
}

void TkvPrecisions::SetVDCType(TkvCgmVDCType AValue)
{
  FVDCType = AValue;
  // Writes the field directly, so unlike SetVDCExtents it leaves the attribute widths and the fill
  // reference point alone.
  FVDCExtents = AValue == vdcReal ? FRectOfPoints({0, 0, 0}, {1, 1, 0}) : FRectOfPoints({0, 0, 0}, {32767, 32767, 0});
}

void TkvPrecisions::SetVDCExtents(const TFRect& AValue)
{
  FVDCExtents = AValue;
  TkvCgmContext& context = Context();
  // An absolute width stored earlier is replaced by the default here, so a width meant to last
  // must be set after the extent. Attributes in the scaled, fractional and millimetre modes keep
  // theirs.
  for (TkvMarkerPropery* attribute :
       std::initializer_list<TkvMarkerPropery*>{&context.Line(), &context.Marker(), &context.Edge()})
    if (attribute->SpecMode() == wsmAbsolute) attribute->Width = GetDefaultWidth(attribute);
  context.Hatch().FillReferencePoint = AValue.TopLeft();
}

// The factor comes from virtual methods, so the attribute's class decides the result. In absolute
// mode with integer coordinates a line or edge gets 32767 * 0.0001 = 3.2767 and a marker 32767 *
// 0.001 = 32.767; with real coordinates they get 0.0001 and 0.001. The VDC type selects the base,
// not the current extent. Scaled mode falls to the default of 1.0.
double TkvPrecisions::GetDefaultWidth(const TkvMarkerPropery* AProperty) const
{
  const TkvMarkerPropery& attribute = AProperty ? *AProperty : Context().Line();
  switch (attribute.SpecMode()) {
    case wsmAbsolute:
      return (FVDCType == vdcReal ? 1.0 : 32767.0) * attribute.GetDefaultScaleFactor();
    case wsmFractional:
      return attribute.GetDefaultScaleFactor();
    case wsmMM:
      return attribute.GetDefaultWidthMM();
    default:
      return 1.0;
  }
}

TkvCgmWidthSpecMode TkvPrecisions::LineWidthSpecMode() const { return Context().Line().SpecMode(); }

void TkvPrecisions::SetLineWidthSpecMode(TkvCgmWidthSpecMode AValue)
{
  TkvLineProperty& line = Context().Line();
  // The mode must be stored before the width is computed, because GetDefaultWidth reads it back
  // from the attribute. Switching to wsmMM gives a line the width 0.35, and wsmScaled gives 1.0.
  line.SetSpecMode(AValue);
  line.Width = GetDefaultWidth(&line);
}

TkvCgmWidthSpecMode TkvPrecisions::MarkerWidthSpecMode() const { return Context().Marker().SpecMode(); }

void TkvPrecisions::SetMarkerWidthSpecMode(TkvCgmWidthSpecMode AValue)
{
  TkvMarkerPropery& marker = Context().Marker();
  marker.SetSpecMode(AValue);
  // In millimetre mode this gives 2.5, the marker's own default, where lines and edges get 0.35.
  marker.Width = GetDefaultWidth(&marker);
}

TkvCgmWidthSpecMode TkvPrecisions::EdgeWidthSpecMode() const { return Context().Edge().SpecMode(); }

void TkvPrecisions::SetEdgeWidthSpecMode(TkvCgmWidthSpecMode AValue)
{
  TkvEdgeProperty& edge = Context().Edge();
  edge.SetSpecMode(AValue);
  edge.Width = GetDefaultWidth(&edge);
}

TkvCgmWidthSpecMode TkvPrecisions::InteriorStyleSpecMode() const { return Context().Hatch().SpecMode(); }

void TkvPrecisions::SetInteriorStyleSpecMode(TkvCgmWidthSpecMode AValue) { Context().Hatch().SetSpecMode(AValue); }

// ---------------------------------------------------------------------------------------------------------------
// Container.

TkvContainer::TkvContainer()
    : FContext(std::make_unique<TkvCgmContext>()), FPrecision(std::make_unique<TkvPrecisions>(this))
{
  // Both objects exist at this point: the members are declared context first, then precisions, and
  // the precisions' constructor only stores the owner pointer.
  Reset(crtUnknown);
}

TkvContainer::~TkvContainer() = default;

void TkvContainer::Reset(TkvCGMReaderType AReaderType)
{
  // The context goes first. In the other order the precisions would test the old colour marks, and
  // whatever they wrote to the attributes would then be overwritten.
  FContext->Reset(AReaderType);
  FPrecision->Reset(AReaderType);
  // Cuts a longer table down, or creates entry 0 in an empty one; the next line fills it.
  FTableColor.resize(1);
  SetBackgroundColour(ColorCADOf(acRGBColor, 0xFFFFFF));
}

void TkvContainer::Assign(const TkvContainer& AOther)
{
  if (&AOther == this) return;
  // Either order works here, since copying the precisions does not touch the context.
  FPrecision->Assign(*AOther.FPrecision);
  FContext->Assign(*AOther.FContext);
  FTableColor = AOther.FTableColor;
}

TkvColorCAD TkvContainer::BackgroundColour() const
{
  return ColorCADOf(acRGBColor, FTableColor.empty() ? 0xFFFFFFu : FTableColor[0]);
}

void TkvContainer::SetBackgroundColour(const TkvColorCAD& AValue)
{
  // Guarantees that entry 0 exists before it is written; other entries are not changed.
  if (FTableColor.empty()) FTableColor.push_back(0);
  FTableColor[0] = ColorCADToColor(AValue);
}

TkvColorCAD TkvContainer::ForegroundColour() const
{
  // The mask drops the top byte that the inversion would set. A background of 0x102030 gives
  // 0xEFDFCF, and white gives black.
  return ColorCADOf(acRGBColor, ~BackgroundColour().Color & 0xFFFFFFu);
}

TColor TkvContainer::GetColorByIndex(int64_t AIndex) const
{
  // The bounds are checked in signed 64-bit, so a negative index cannot turn into a large unsigned
  // one. Just after a reset the table holds only entry 0, so the default attribute colour, index
  // 1, resolves to the foreground: black on white.
  if (AIndex >= 0 && AIndex < static_cast<int64_t>(FTableColor.size())) return FTableColor[static_cast<size_t>(AIndex)];
  return ForegroundColour().Color;
}

// ---------------------------------------------------------------------------------------------------------------
// Hatch styles.

void TcgmHatchStyle::Apply(TkvCADHatch* AHatch, TkvDXFConverter*) const
{
  // A null hatch is ignored. For the rest, the old pattern is cleared before the family is added,
  // so applying a style again replaces the lines instead of piling them up.
  if (!AHatch) return;
  AHatch->ClearHatchPatternData();
  AHatch->AddPatternData({0, 0, 0}, -1, GetAngleOfVector({0, 0, 0}, OffsetPoint));
}
