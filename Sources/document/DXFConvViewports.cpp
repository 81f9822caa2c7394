// Viewport records.
#include "document/DXFConvViewports.h"

#include "document/DXFConvDocument.h"

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFVport.

KV_IMPLEMENT_CLASS(TkvDXFVport, TkvDXFPenTableItem)

TkvDXFVport::TkvDXFVport() = default;

void TkvDXFVport::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFPenTableItem::Loaded(AConverter);
  if (AConverter) AConverter->SetIsHaveActiveVPort(true);
}

void TkvDXFVport::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFPenTableItem::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFVport*>(ASource);
  if (!source || source == this) return;
  FCircleZoomPercent = source->FCircleZoomPercent;
  FViewAspectRatio = source->FViewAspectRatio;
  FViewCenterPoint = source->FViewCenterPoint;
  FViewDirection = source->FViewDirection;
  FViewHeight = source->FViewHeight;
  FViewTarget = source->FViewTarget;
  FViewTwistAngle = source->FViewTwistAngle;
  FUCSOrigin = source->FUCSOrigin;
  FUCSYDir = source->FUCSYDir;
  FUCSXDir = source->FUCSXDir;
  FUCSVP = source->FUCSVP;
}

void TkvDXFVport::SetViewDirection(const TFPoint& AValue)
{
  FViewDirection = AValue;
  if (AValue.X == 0 && AValue.Y == 0 && AValue.Z == 0) FViewDirection.Z = 1;
}
