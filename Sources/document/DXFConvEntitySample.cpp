// The properties sample.
#include "document/DXFConvEntitySample.h"

#include <cmath>

#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvLayers.h"
#include "entities/DXFConvDimStyles.h"
#include "text/DXFConvTextStyles.h"

// Presents a document's current drawing settings (layer, line type, text style, dimension values
// and so on) as the properties of an entity. The values live in the header variables of the
// attached converter, except the text rotation and the background image, which the object holds
// itself. Header setters go through Change, which puts the edit between the before and after
// events and, on request, copies the dimension values to the current dimension style. The current
// layer, line type and styles are stored in the header as names and looked up again on every read.
// Without a converter, reads fall back on DetachedHeadVars and Change does nothing.
KV_IMPLEMENT_CLASS(TkvDXFEntitySampleCustom, TkvDXFEntity)
KV_IMPLEMENT_CLASS(TkvDXFEntitySample, TkvDXFEntitySampleCustom)

void SetDimStyleArrow1(int AArrow, TkvDimStyle& ADimStyle)
{
  const auto arrow = static_cast<uint8_t>(AArrow);
  // Sah tells whether the two arrows differ. While it is off, this setter changes both ends; while
  // it is on, it changes only the first. If the ends become equal, Sah is cleared and the shared
  // Blk takes the value. Example: with Sah on, Blk1 = 3 and Blk2 = 5, setting 5 gives Sah off and
  // Blk = 5.
  if (ADimStyle.Sah) {
    ADimStyle.Arrows.Blk1() = arrow;
    if (ADimStyle.Arrows.Blk1() == ADimStyle.Arrows.Blk2()) {
      ADimStyle.Sah = false;
      ADimStyle.Arrows.Blk() = arrow;
    }
  } else {
    ADimStyle.Arrows.Blk() = arrow;
    ADimStyle.Arrows.Blk1() = arrow;
    ADimStyle.Arrows.Blk2() = arrow;
  }
}

void SetDimStyleArrow2(int AArrow, TkvDimStyle& ADimStyle)
{
  // Unlike the first arrow's setter, this one splits a shared arrow: the old shared kind must be
  // saved in Blk1 before Blk2 changes, or the first end would lose it. Example: Sah off and Blk =
  // 3, setting 5 gives Sah on, Blk1 = 3, Blk2 = 5; setting 3 instead makes the ends equal again,
  // so Sah goes straight back to off.
  if (!ADimStyle.Sah) {
    ADimStyle.Sah = true;
    ADimStyle.Arrows.Blk1() = ADimStyle.Arrows.Blk();
  }
  ADimStyle.Arrows.Blk2() = static_cast<uint8_t>(AArrow);
  if (ADimStyle.Arrows.Blk1() == ADimStyle.Arrows.Blk2()) {
    ADimStyle.Sah = false;
    ADimStyle.Arrows.Blk() = ADimStyle.Arrows.Blk1();
  }
}

int DimTextAlignOfDimStyle(const TkvDimStyle& ADimStyle)
{
  // Tih decides first: when it is set the result is 0 whatever Toh holds. With Tih clear, Toh
  // gives 2 and neither flag gives 1. SetDimTextAlign is the inverse mapping.
  if (ADimStyle.Tih) return 0;
  return ADimStyle.Toh ? 2 : 1;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFEntitySampleCustom.

void TkvDXFEntitySampleCustom::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFEntity::AssignEntity(ASource);
  // A source of another class leaves the present converter in place. The copy works on the same
  // document as its source, so edits through either one change the same header.
  if (const auto* sample = dynamic_cast<const TkvDXFEntitySampleCustom*>(ASource)) FConverter = sample->FConverter;
}

const TkvHeadVarStruct& TkvDXFEntitySampleCustom::HeadVars() const
{
  return FConverter ? FConverter->HeadVarStruct() : DetachedHeadVars();
}

void TkvDXFEntitySampleCustom::DoBeforeChange(TkvPropertyType AProperty)
{
  if (FOnBeforeChange) FOnBeforeChange(this, AProperty);
}

void TkvDXFEntitySampleCustom::DoAfterChange(TkvPropertyType AProperty)
{
  if (FOnAfterChange) FOnAfterChange(this, AProperty);
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFEntitySample.

TkvHeadVarStruct* TkvDXFEntitySample::EditableHeadVars() const
{
  // Null without a converter, so a writer has to test it; the detached values that HeadVars falls
  // back on are not offered for editing.
  return FConverter ? &FConverter->HeadVarStructRef() : nullptr;
}

// The common path of the header setters. Without a converter it returns before the first event, so
// handlers see no change that did not happen. AChange runs between the two events, and with
// AMirror the style is updated before the after event, so a handler there finds header and style
// in step. The mirror copies the whole DimProps block, not just the edited field.
template <class F>
void TkvDXFEntitySample::Change(TkvPropertyType AProperty, bool AMirror, F AChange)
{
  TkvHeadVarStruct* header = EditableHeadVars();
  if (!header) return;
  DoBeforeChange(AProperty);
  AChange(*header);
  if (AMirror)
    if (TkvDXFDimensionStyle* style = GetDimStyle()) style->AssignDimProps(header->DimProps);
  DoAfterChange(AProperty);
}

// Finds the style by the header's DimStyle name, so the result follows that name as soon as it
// changes. Null without a converter, without the table, or when no dimension style has the name.
TkvDXFDimensionStyle* TkvDXFEntitySample::GetDimStyle() const
{
  if (!FConverter) return nullptr;
  const TkvDXFGroup* table = FConverter->GetSection(csDimStyles);
  return table ? EntityAs<TkvDXFDimensionStyle>(table->FindEntByName(HeadVars().DimStyle)) : nullptr;
}

void TkvDXFEntitySample::SetDimStyle(TkvDXFDimensionStyle* AValue)
{
  if (!AValue || !FConverter) return;
  // No mirroring here, as the values flow from the style to the header.
  Change(prtDimStyle, false, [&](TkvHeadVarStruct& h) {
    h.DimStyle = AValue->GetName();
    // The name has to be stored first: GetDimStyle reads it back to find the newly chosen style in
    // this document's table. If that style is not found or has no text style, the default text
    // style name is used.
    const TkvDXFDimensionStyle* current = GetDimStyle();
    const TkvDXFEntity* textStyle = current ? current->GetTextStyle() : nullptr;
    h.DimTextStyle = textStyle ? textStyle->GetName() : DefaultHeadVars.DimTextStyle;
    h.DimProps = AValue->GetDimProps();
  });
}

void TkvDXFEntitySample::SetArrowSize(double AValue)
{
  // A negative size is dropped without events; zero is accepted.
  if (AValue < 0) return;
  Change(prtArrowSize, true, [&](TkvHeadVarStruct& h) { h.DimProps.Asz = AValue; });
}

void TkvDXFEntitySample::SetBackGroundImage(TkvDXFImageEnt* AValue)
{
  // The image is kept in this object and not in the header, so Change is bypassed: the value is
  // stored and both events are raised even without a converter.
  DoBeforeChange(prtBackGroundImage);
  FBackGroundImage = AValue;
  DoAfterChange(prtBackGroundImage);
}

void TkvDXFEntitySample::SetFilletRadius(double AValue)
{
  Change(prtFilletRadius, false, [&](TkvHeadVarStruct& h) { h.FilletRadius = AValue; });
}

void TkvDXFEntitySample::SetColorCAD(const TkvColorCAD& AValue)
{
  Change(prtColor, false, [&](TkvHeadVarStruct& h) { h.CEColor = AValue; });
}

int TkvDXFEntitySample::GetDimBlk1() const
{
  const TkvDimStyle& d = HeadVars().DimProps;
  return ArrowTypeOfByte(SelectSeparateArrow(d.Sah, d.Arrows.Blk(), d.Arrows.Blk1()));
}

int TkvDXFEntitySample::GetDimBlk2() const
{
  const TkvDimStyle& d = HeadVars().DimProps;
  return ArrowTypeOfByte(SelectSeparateArrow(d.Sah, d.Arrows.Blk(), d.Arrows.Blk2()));
}

int TkvDXFEntitySample::GetDimLrBlk() const { return ArrowTypeOfByte(HeadVars().DimProps.Arrows.LrBlk()); }

// The arrow setters change the header's arrows and the current dimension style's, whose blocks follow the kinds
// (made in BLOCKS when missing).
void TkvDXFEntitySample::SetDimBlk1(int AValue)
{
  // The value passes CheckedArrowType before Change, so that step comes ahead of the before event.
  const int arrow = CheckedArrowType(AValue);
  Change(prtArrowType1, false, [&](TkvHeadVarStruct& h) {
    SetDimStyleArrow1(arrow, h.DimProps);
    if (TkvDXFDimensionStyle* style = GetDimStyle()) {
      // Mirrored by hand instead of through AMirror, because the style needs a second step:
      // ApplyArrowKinds takes no argument, so the new kinds must already be in the style's
      // properties when it runs.
      style->AssignDimProps(h.DimProps);
      style->ApplyArrowKinds();
    }
  });
}

void TkvDXFEntitySample::SetDimBlk2(int AValue)
{
  const int arrow = CheckedArrowType(AValue);
  Change(prtArrowType2, false, [&](TkvHeadVarStruct& h) {
    SetDimStyleArrow2(arrow, h.DimProps);
    if (TkvDXFDimensionStyle* style = GetDimStyle()) {
      style->AssignDimProps(h.DimProps);
      style->ApplyArrowKinds();
    }
  });
}

void TkvDXFEntitySample::SetDimLrBlk(int AValue)
{
  const int arrow = CheckedArrowType(AValue);
  Change(prtArrowTypeL, false, [&](TkvHeadVarStruct& h) {
    h.DimProps.Arrows.LrBlk() = static_cast<uint8_t>(arrow);
    if (TkvDXFDimensionStyle* style = GetDimStyle()) {
      style->AssignDimProps(h.DimProps);
      // The leader arrow does not depend on Sah; its kind is handed to the style directly after
      // the properties are copied.
      style->SetLeaderArrowByIndex(arrow);
    }
  });
}

void TkvDXFEntitySample::SetDimExtLineExt(double AValue)
{
  Change(prtDimExtLineExt, true, [&](TkvHeadVarStruct& h) { h.DimProps.Exe = AValue; });
}

void TkvDXFEntitySample::SetDimExtLineOffset(double AValue)
{
  Change(prtDimExtLineExo, true, [&](TkvHeadVarStruct& h) { h.DimProps.Exo = AValue; });
}

void TkvDXFEntitySample::SetDimForceText(int AValue)
{
  Change(prtDimTextForce, true, [&](TkvHeadVarStruct& h) { h.DimProps.Tix = AValue; });
}

void TkvDXFEntitySample::SetDimLFac(double AValue)
{
  Change(prtDimMeasurementsScale, true, [&](TkvHeadVarStruct& h) { h.DimProps.LFac = AValue; });
}

void TkvDXFEntitySample::SetDimPrecision(int AValue)
{
  Change(prtDimPrecision, true, [&](TkvHeadVarStruct& h) { h.DimProps.Dec = AValue; });
}

void TkvDXFEntitySample::SetDimScale(double AValue)
{
  Change(prtDimScale, true, [&](TkvHeadVarStruct& h) { h.DimProps.Scale = AValue; });
}

void TkvDXFEntitySample::SetDimTextAlign(int AValue)
{
  Change(prtDimTextAlign, true, [&](TkvHeadVarStruct& h) {
    // The reverse of DimTextAlignOfDimStyle: 1 clears both flags, 2 sets Toh alone, and any other
    // value sets both, which reads back as 0.
    if (AValue == 1) {
      h.DimProps.Tih = false;
      h.DimProps.Toh = false;
    } else {
      h.DimProps.Toh = true;
      h.DimProps.Tih = AValue != 2;
    }
  });
}

void TkvDXFEntitySample::SetDimTextColor(const TkvColorCAD& AValue)
{
  Change(prtDimTextColor, true, [&](TkvHeadVarStruct& h) { h.DimProps.ClrT = AValue; });
}

double TkvDXFEntitySample::GetDimTextHeight() const
{
  if (const TkvDXFDimensionStyle* style = GetDimStyle()) {
    // A non-zero fixed height in the dimension style's text style wins over Txt. Example: with a
    // fixed height of 3, SetDimTextHeight(2.5) stores 2.5 in Txt, yet this still returns 3. The
    // header's Txt counts only when no current dimension style is found.
    if (const auto* textStyle = EntityAs<TkvDXFStyle>(style->GetTextStyle()))
      if (textStyle->GetFixedHeight() != 0) return textStyle->GetFixedHeight();
    return style->GetDimProps().Txt;
  }
  return HeadVars().DimProps.Txt;
}

void TkvDXFEntitySample::SetDimTextHeight(double AValue)
{
  // The sign is dropped, so -2.5 is stored as 2.5.
  Change(prtDimTextSize, true, [&](TkvHeadVarStruct& h) { h.DimProps.Txt = std::fabs(AValue); });
}

void TkvDXFEntitySample::SetDimTextOffset(double AValue)
{
  Change(prtDimTextOffset, true, [&](TkvHeadVarStruct& h) { h.DimProps.Gap = AValue; });
}

void TkvDXFEntitySample::SetDimTextPosVert(TkvDimTextPosVert AValue)
{
  Change(prtDimTextPosVert, true, [&](TkvHeadVarStruct& h) { h.DimProps.Tad = AValue; });
}

void TkvDXFEntitySample::SetFontHeight(double AValue)
{
  Change(prtTextSize, false, [&](TkvHeadVarStruct& h) { h.TextSize = std::fabs(AValue); });
}

UnicodeString TkvDXFEntitySample::GetFontName() const
{
  if (const TkvDXFStyle* style = GetTextStyle()) {
    // The style's font name comes first, then its font file without the extension, then the
    // default SHX font of the settings, and last Arial.
    if (!style->GetFontName().empty()) return style->GetFontName();
    UnicodeString file = style->GetPrimaryFont();
    const size_t slash = file.find_last_of(u"/\\");
    const size_t dot = file.find_last_of(u'.');
    // Only a dot after the last slash starts an extension: "fonts/a.shx" becomes "fonts/a", while
    // "fonts.v2/a" stays whole. The folder part is kept. A name such as ".shx" is cut to nothing
    // and falls through to the defaults.
    if (dot != UnicodeString::npos && (slash == UnicodeString::npos || dot > slash)) file.resize(dot);
    if (!file.empty()) return file;
  }
  const UnicodeString shx = LibrarySettings().DefaultSHXFont;
  return shx.empty() ? UnicodeString(u"Arial") : shx;
}

TkvDXFEntity* TkvDXFEntitySample::GetLayer() const
{
  if (!FConverter) return nullptr;
  const TkvDXFGroup* table = FConverter->GetSection(csLayers);
  return table ? table->FindEntByName(HeadVars().CLayer) : nullptr;
}

void TkvDXFEntitySample::SetLayer(TkvDXFEntity* AValue)
{
  const auto* layer = EntityAs<TkvDXFLayer>(AValue);
  // Anything that is not a layer, and a frozen layer, is refused without events, leaving the
  // current layer as it was.
  if (!layer || layer->GetFrozen()) return;
  Change(prtLayer, false, [&](TkvHeadVarStruct& h) { h.CLayer = layer->GetName(); });
}

TkvDXFEntity* TkvDXFEntitySample::GetLineType() const
{
  return FConverter ? FConverter->LTypeByName(HeadVars().CELType) : nullptr;
}

void TkvDXFEntitySample::SetLineType(TkvDXFEntity* AValue)
{
  // Null is accepted here, unlike in SetLayer and SetTextStyle, and stores an empty name.
  Change(prtLineType, false, [&](TkvHeadVarStruct& h) { h.CELType = AValue ? AValue->GetName() : UnicodeString(); });
}

void TkvDXFEntitySample::SetLineTypeScale(double AValue)
{
  Change(prtLineTypeScale, false, [&](TkvHeadVarStruct& h) { h.CELTScale = std::fabs(AValue); });
}

void TkvDXFEntitySample::SetLineWeight(double AValue)
{
  Change(prtLineWeight, false, [&](TkvHeadVarStruct& h) { h.CELWeight = AValue; });
}

void TkvDXFEntitySample::SetPointDisplayMode(int AValue)
{
  Change(prtPointDisplayMode, false, [&](TkvHeadVarStruct& h) { h.PointDisplayMode = AValue; });
}

void TkvDXFEntitySample::SetPointDisplaySize(double AValue)
{
  Change(prtPointDisplaySize, false, [&](TkvHeadVarStruct& h) { h.PointDisplaySize = AValue; });
}

TkvDXFStyle* TkvDXFEntitySample::GetTextStyle() const
{
  if (!FConverter) return nullptr;
  const TkvDXFGroup* table = FConverter->GetSection(csStyles);
  return table ? EntityAs<TkvDXFStyle>(table->FindEntByName(HeadVars().TextStyle)) : nullptr;
}

void TkvDXFEntitySample::SetTextStyle(TkvDXFStyle* AValue)
{
  if (!AValue) return;
  Change(prtTextStyle, false, [&](TkvHeadVarStruct& h) { h.TextStyle = AValue->GetName(); });
}

void TkvDXFEntitySample::SetTextRotation(double AValue)
{
  // The rotation is a field of this object, but it goes through Change for the events; so, unlike
  // the background image, it is not stored while there is no converter.
  Change(prtTextRotation, false, [&](TkvHeadVarStruct&) { FTextRotation = AValue; });
}

void TkvDXFEntitySample::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFEntitySampleCustom::AssignEntity(ASource);
  if (const auto* sample = dynamic_cast<const TkvDXFEntitySample*>(ASource)) {
    FTextRotation = sample->FTextRotation;
    FBackGroundImage = sample->FBackGroundImage;
  }
}

void TkvDXFEntitySample::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFEntitySampleCustom::Loaded(AConverter);
  // A background image is not kept by a sample that has no converter once loading is done.
  if (!FConverter) FBackGroundImage = nullptr;
}

void TkvDXFEntitySample::ReleaseReferences()
{
  // After this the header getters return the detached values and the setters built on Change do
  // nothing until a converter is set again.
  FConverter = nullptr;
  FBackGroundImage = nullptr;
}

int TkvDXFEntitySample::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFEntitySampleCustom::WriteXMLProperties(ANode, AMode);
  // A scale of 1.0 is left out unless the mode asks for defaults; the layer is passed on in either
  // case.
  if (XMLWritesDefaults(AMode) || GetLineTypeScale() != 1.0)
    XMLWriteDouble(ANode, u"LineTypeScale", GetLineTypeScale(), AMode);
  XMLWriteLayer(ANode, GetLayer(), AMode);
  return 0;
}

int TkvDXFEntitySample::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                        bool AIsChild)
{
  const int inherited = TkvDXFEntitySampleCustom::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  // An inherited result of -1 means the property was not taken there, so the ids below are tried;
  // any other result is final.
  if (inherited != -1) return inherited;
  switch (AId.Id) {
    case 3: SetLineTypeScale(XMLReadDouble(ANode)); return 0;
    case 4: {
      TkvDXFEntity* layer = FConverter ? FConverter->LayerFromXMLValue(ANode->ValueAsStr()) : nullptr;
      // A name that gives no layer is reported as not read. Once a layer is found the result is 0,
      // even if SetLayer refuses it as frozen.
      if (!layer) return -1;
      SetLayer(layer);
      return 0;
    }
    default: return -1;
  }
}
