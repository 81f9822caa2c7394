// Table entries: layers, line types, text styles, view ports and application ids.
#include <algorithm>
#include <cmath>
#include <string>

#include "document/DXFConv.h"
#include "document/DXFConvViewports.h"
#include "dwg-read/DWGTables.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvTextStyles.h"

namespace {

constexpr double DwgRadToDeg = 180.0 / 3.14159265358979323846;

// The element kind bit of a text element of a dash pattern.
constexpr uint8_t DwgDashText = 0x2;

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Layers.

TdwgLayer::TdwgLayer() { FLineWeight = LineWeightDefault; }

void TdwgLayer::ReadData(TdwgBitStream& ACursor)
{
  TdwgTableItem::ReadData(ACursor);
  if (FReader->FVersion <= acR14) {
    if (ACursor.ReadBit()) FFlags |= LayerFlagFrozen;
    FVisible = ACursor.ReadBit() == 0;
    if (ACursor.ReadBit()) FFlags |= LayerFlagFrozenByNewViewPort;
    if (ACursor.ReadBit()) FFlags |= LayerFlagLocked;
  } else {
    const int32_t word = ACursor.ReadBS();
    if (word & 0x1) FFlags |= LayerFlagFrozen;
    FVisible = (word & 0x2) == 0;
    if (word & 0x4) FFlags |= LayerFlagFrozenByNewViewPort;
    if (word & 0x8) FFlags |= LayerFlagLocked;
    FIsPlotting = (word & 0x10) != 0;
    SetLineWeightByIndex((word & 0x3E0) >> 5);
  }
  FColor = ReadCMC(ACursor, *FStringReader);
  ReadOwnerHandles(ACursor);
  if (FReader->FVersion >= acR2000) FPlotStyle = ReadHandle();
  if (FReader->FVersion >= acR2007) (void)ReadHandle();  // material
  FLType = ReadHandle();
}

void TdwgLayer::ApplyToModel(TdwgReader& AReader)
{
  // Named first: the base step resolves the owner, which may load the table's other entries, whose extended data
  // names layers (1003) by the name of this one.
  auto* layer = dynamic_cast<TkvDXFLayer*>(FEntity);
  TkvDXFConverter::SetLayerNameChecked(layer, FEntryName);
  TdwgTableItem::ApplyToModel(AReader);
  if (!layer) return;
  layer->SetLineWeight(FLineWeight);
  layer->SetIsPlotting(FIsPlotting);
  layer->SetVisible(FVisible);
  layer->SetColorCAD(FColor);
  layer->SetFlags(FFlags);
  layer->SetLineType(AReader.ObjectOfClass(TkvDXFLineType::StaticClass(), FLType));
  if (FPlotStyle != 0 && FHandle != 0) AReader.FLayerPlotStyles[FHandle] = FPlotStyle;
}

// ---------------------------------------------------------------------------------------------------------------
// Line types.

void TdwgLType::ReadData(TdwgBitStream& ACursor)
{
  const TkvDWGVersion version = FReader->FVersion;
  TdwgTableItem::ReadData(ACursor);
  auto* lineType = dynamic_cast<TkvDXFLineType*>(FEntity);
  if (lineType) {
    lineType->SetName(FEntryName);
    lineType->SetFlags(FFlags);
  }
  const UnicodeString description = ReadText();
  if (lineType) lineType->SetDescription(description);
  const double length = ACursor.ReadBD();
  if (lineType) lineType->SetTotalLength(length);
  (void)ACursor.ReadRC();  // alignment
  const int count = ACursor.ReadRC();
  std::vector<TkvLTypeElement*> elements;
  bool hasText = false;
  for (int i = 0; i < count; ++i) {
    auto element = std::make_unique<TkvLTypeElement>();
    element->Dash = ACursor.ReadBD();
    element->ShapeNumber = static_cast<uint16_t>(ACursor.ReadBS());
    element->XOffset = ACursor.ReadRD();
    element->YOffset = ACursor.ReadRD();
    element->Scale = ACursor.ReadBD();
    element->Rotation = ACursor.ReadBD() * DwgRadToDeg;
    element->ComplexType = static_cast<uint8_t>(ACursor.ReadBS());
    hasText = hasText || (element->ComplexType & DwgDashText);
    elements.push_back(lineType ? element.get() : nullptr);
    if (lineType) lineType->GetLines()->Add(std::move(element));
  }
  // The strings area: 256 bytes before R2007 (handles follow it in the same stream, so all of it must be there);
  // from R2007 512 bytes of UTF-16 text, present only when a text dash exists, taken as far as the object holds it.
  std::string area;
  if (version < acR2007) {
    area.resize(256);
    ACursor.ReadRawBytes(area.data(), area.size());
  } else if (hasText) {
    area.resize(static_cast<size_t>(std::min<uint64_t>(512, ACursor.BitsLeft() / 8)));
    ACursor.ReadRawBytes(area.data(), area.size());
  }
  ReadOwnerHandles(ACursor);
  // Each text dash takes its text at its own offset into the area (the dash's shape-number field), 0 when that lies
  // outside the area.
  const int codePage = FReader->FConverter->GetCodePage();
  for (TkvLTypeElement* element : elements) {
    const uint64_t style = ReadHandle();
    if (!element) continue;
    element->HStyle = style;
    if (!(element->ComplexType & DwgDashText)) continue;
    size_t offset = element->ShapeNumber;
    if (offset >= area.size()) offset = 0;
    if (version < acR2007) {
      const size_t end = area.find('\0', offset);
      element->Text = CodePageToWideString(std::string_view(area).substr(offset, end == std::string::npos ? std::string::npos : end - offset), codePage);
    } else {
      UnicodeString text;
      for (size_t p = offset; p + 1 < area.size(); p += 2) {
        const char16_t c = static_cast<char16_t>(static_cast<uint8_t>(area[p]) | (static_cast<uint8_t>(area[p + 1]) << 8));
        if (c == 0) break;
        text.push_back(c);
      }
      element->Text = text;
    }
    element->ShapeNumber = 0;
  }
}

void TdwgLType::ApplyToModel(TdwgReader& AReader)
{
  TdwgTableItem::ApplyToModel(AReader);
  TkvLines* lines = FEntity ? FEntity->GetLines() : nullptr;
  if (!lines) return;
  for (int i = lines->ElementsCount() - 1; i >= 0; --i) {
    TkvLTypeElement* element = lines->GetElement(i);
    if (!element) continue;
    element->SetStyle(element->HStyle != 0 ? AReader.ObjectOfClass(TkvDXFStyle::StaticClass(), element->HStyle)
                                           : nullptr);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Text styles.

void TdwgStyle::ReadData(TdwgBitStream& ACursor)
{
  TdwgTableItem::ReadData(ACursor);
  auto* style = dynamic_cast<TkvDXFStyle*>(FEntity);
  if (style) style->SetName(FEntryName);
  if (ACursor.ReadBit()) FFlags |= StyleFlagShapeFile;
  if (ACursor.ReadBit()) FFlags |= StyleFlagVertical;
  const double fixedHeight = ACursor.ReadBD();
  const double widthFactor = ACursor.ReadBD();
  const double oblique = ACursor.ReadBD() * DwgRadToDeg;
  const uint8_t generation = ACursor.ReadRC();
  const double lastHeight = ACursor.ReadBD();
  const UnicodeString font = ReadText();
  const UnicodeString bigFont = ReadText();
  if (style) {
    style->SetFlags(FFlags);
    style->SetFixedHeight(fixedHeight);
    style->SetWidthFactor(widthFactor);
    style->SetObliqueAngle(oblique);
    style->SetTextGenFlags(generation);
    style->SetLastHeightUsed(lastHeight);
    style->SetPrimaryFont(font);
    style->SetBigFont(bigFont);
  }
  ReadOwnerHandles(ACursor);
}

bool TdwgStyle::NeedsExtendedData(uint64_t AAppHandle)
{
  return TdwgTableItem::NeedsExtendedData(AAppHandle) || FReader->IsACADAppID(AAppHandle);
}

bool TdwgStyle::ApplyExtendedData(TkvCADExtendedData* AData, uint64_t AAppHandle)
{
  if (TdwgTableItem::ApplyExtendedData(AData, AAppHandle)) return true;
  auto* style = dynamic_cast<TkvDXFStyle*>(FEntity);
  if (!style || !AData) return false;
  for (int i = 0; i < AData->DataCount(); ++i) {
    switch (AData->GetDataType(i)) {
      case edtInt: {
        const int32_t value = AData->GetDataInt(i);
        TmvFontStyles styles;
        if (value & StyleExtBold) styles.Include(fmBold);
        if (value & StyleExtItalic) styles.Include(fmItalic);
        style->SetFontStyle(styles);
        style->SetFaceFlags(value);
        break;
      }
      case edtString:
        style->SetFontName(AData->GetDataString(i));
        break;
      default:
        break;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// View ports.

void TdwgVPort::ReadData(TdwgBitStream& ACursor)
{
  const TkvDWGVersion version = FReader->FVersion;
  TdwgTableItem::ReadData(ACursor);
  TkvVportValues v;
  const double height = ACursor.ReadBD();
  const double width = ACursor.ReadBD();
  const TFPoint center = ACursor.Read2RDPoint();
  const TFPoint target = ACursor.Read3BD();
  const TFPoint direction = ACursor.Read3BD();
  const double twist = ACursor.ReadBD() * DwgRadToDeg;
  v.LensLength = ACursor.ReadBD();
  v.FrontClip = ACursor.ReadBD();
  v.BackClip = ACursor.ReadBD();
  // The view mode: perspective, front clip, back clip and front clip at the eye (the DXF's 16 says it is not);
  // UCS follow after the corners.
  v.ViewMode = 0;
  for (int bit : {1, 2, 4})
    if (ACursor.ReadBit()) v.ViewMode |= static_cast<int16_t>(bit);
  if (!ACursor.ReadBit()) v.ViewMode |= 16;
  if (version >= acR2000) v.RenderMode = ACursor.ReadRC();
  // The display settings of R2007 and later, which the model holds none of: those other than the ones the authoring
  // program gives every entry are noted (the default lighting switch either way; no background). Its visual style is
  // the default one, and a sun is a SUN object, warned as left out itself.
  if (version >= acR2007) {
    (void)ACursor.ReadBit();               // default lighting on
    FOwnDisplay |= ACursor.ReadRC() != VportDefaultLightingType;
    FOwnDisplay |= ACursor.ReadBD() != 0;  // brightness
    FOwnDisplay |= ACursor.ReadBD() != 0;  // contrast
    const TkvColorCAD ambient = ReadCMC(ACursor, *FStringReader);
    FOwnDisplay |= !VportAmbientIsDefault(ambient);
  }
  v.LowerLeft = ACursor.Read2RDPoint();
  v.UpperRight = ACursor.Read2RDPoint();
  if (ACursor.ReadBit()) v.ViewMode |= 8;
  const int32_t circleZoom = ACursor.ReadBS();
  v.FastZoom = ACursor.ReadBit();
  v.UCSIcon = ACursor.Read2Bits();
  v.GridOn = ACursor.ReadBit();
  v.GridSpacing = ACursor.Read2RDPoint();
  v.SnapOn = ACursor.ReadBit();
  v.SnapStyle = ACursor.ReadBit();
  v.SnapIsoPair = static_cast<int16_t>(ACursor.ReadBS());
  v.SnapRotation = ACursor.ReadBD() * DwgRadToDeg;
  v.SnapBase = ACursor.Read2RDPoint();
  v.SnapSpacing = ACursor.Read2RDPoint();
  bool ucsPerViewport = false;
  TFPoint ucsOrigin, ucsX{1, 0, 0}, ucsY{0, 1, 0};
  if (version >= acR2000) {
    ACursor.Skip(1);
    ucsPerViewport = ACursor.ReadBit() != 0;
    ucsOrigin = ACursor.Read3BD();
    ucsX = ACursor.Read3BD();
    ucsY = ACursor.Read3BD();
    v.Elevation = ACursor.ReadBD();
    v.OrthoType = static_cast<int16_t>(ACursor.ReadBS());
  }
  if (version >= acR2007) {
    FOwnDisplay |= ACursor.ReadBS() != VportDefaultGridFlags;
    FOwnDisplay |= ACursor.ReadBS() != VportDefaultGridMajor;
  }
  ReadOwnerHandles(ACursor);
  // The background comes first of the handles of R2007 (the visual style and sun follow).
  if (version >= acR2007) FOwnDisplay |= ReadHandle() != 0;

  auto* vport = dynamic_cast<TkvDXFVport*>(FEntity);
  if (!vport) return;
  vport->SetName(UpperCase(FEntryName));
  vport->SetFlags(FFlags);
  vport->SetViewHeight(height);
  if (height != 0) vport->SetViewAspectRatio(width / height);
  vport->SetViewCenterPoint(center);
  vport->SetViewTarget(target);
  vport->SetViewDirection(direction);
  vport->SetViewTwistAngle(twist);
  vport->SetCircleZoomPercent(circleZoom);
  vport->Values() = v;
  // An R13 or R14 entry holds no UCS of its own: the world's, as the DXF reader gives an entry without one.
  vport->SetUCSVP(ucsPerViewport);
  vport->SetUCSOrigin(ucsOrigin);
  vport->SetUCSXDir(ucsX);
  vport->SetUCSYDir(ucsY);
}

void TdwgVPort::ApplyToModel(TdwgReader& AReader)
{
  TdwgTableItem::ApplyToModel(AReader);
  if (AReader.FActiveViewport == 0 && SameText(FEntryName, u"*ACTIVE")) AReader.FActiveViewport = FHandle;
  if (FOwnDisplay) AReader.FLeftOut.NoteValue(lvVportDisplay);
}

// ---------------------------------------------------------------------------------------------------------------
// Application ids.

void TdwgAppID::ReadData(TdwgBitStream& ACursor)
{
  TdwgTableItem::ReadData(ACursor);
  if (FEntity) {
    FEntity->SetName(FEntryName);
    FEntity->SetFlags(FFlags);
  }
  ACursor.Skip(8);
  ReadOwnerHandles(ACursor);
}
