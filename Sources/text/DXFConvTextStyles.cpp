// Text styles.
#include "text/DXFConvTextStyles.h"

KV_IMPLEMENT_CLASS(TkvDXFStyle, TkvDXFPenTableItem)

TkvDXFStyle::TkvDXFStyle() { SetName(u"STANDARD"); }

UnicodeString TkvDXFStyle::GetPrimaryFontName() const
{
  const size_t slash = FPrimaryFont.find_last_of(u"\\/:");
  return slash == UnicodeString::npos ? FPrimaryFont : FPrimaryFont.substr(slash + 1);
}

void TkvDXFStyle::SetBackward(bool AValue)
{
  FTextGenFlags = static_cast<uint8_t>(AValue ? FTextGenFlags | 0x2 : FTextGenFlags & ~0x2);
}

void TkvDXFStyle::SetUpsideDown(bool AValue)
{
  FTextGenFlags = static_cast<uint8_t>(AValue ? FTextGenFlags | 0x4 : FTextGenFlags & ~0x4);
}

void TkvDXFStyle::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFPenTableItem::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFStyle*>(ASource);
  if (!source || source == this) return;
  FBigFont = source->FBigFont;
  FFixedHeight = source->FFixedHeight;
  FFontName = source->FFontName;
  FFontStyle = source->FFontStyle;
  FLastHeightUsed = source->FLastHeightUsed;
  FObliqueAngle = source->FObliqueAngle;
  FPrimaryFont = source->FPrimaryFont;
  FSHXStyle = nullptr;
  FTextGenFlags = source->FTextGenFlags;
  FWidthFactor = source->FWidthFactor;
}

void TkvDXFStyle::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFPenTableItem::Loaded(AConverter);
  if (!(FWidthFactor >= 1e-6f)) FWidthFactor = 1;  // NaN too
}
