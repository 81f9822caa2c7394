// How a drawing is looked at: TkvDXFVport, the VPORT table item (the saved view of the model window: centre,
// direction, height, target, twist and UCS); the document's active one is "*ACTIVE".
#pragma once

#include <cstdint>

#include "document/DXFConvTableItems.h"

class TkvDXFVport : public TkvDXFPenTableItem {
public:
  KV_DECLARE_CLASS()

  // Circle zoom 100, aspect 1, view direction (0, 0, 1), UCS origin (0, 0, 1), UCS axes (1, 0, 0) and (0, 1, 0),
  // everything else 0 or off.
  TkvDXFVport();

  // The inherited step, then the document knows it has an active viewport record.
  void Loaded(TkvDXFConverter* AConverter) override;
  // The pen table item's copy, then every field of another VPORT item.
  void AssignEntity(const TkvDXFEntity* ASource) override;

  int32_t GetCircleZoomPercent() const { return FCircleZoomPercent; }
  void SetCircleZoomPercent(int32_t AValue) { FCircleZoomPercent = AValue; }
  double GetViewAspectRatio() const { return FViewAspectRatio; }
  void SetViewAspectRatio(double AValue) { FViewAspectRatio = AValue; }
  const TFPoint& GetViewCenterPoint() const { return FViewCenterPoint; }
  void SetViewCenterPoint(const TFPoint& AValue) { FViewCenterPoint = AValue; }
  const TFPoint& GetViewDirection() const { return FViewDirection; }
  // A zero direction is stored as (0, 0, 1).
  void SetViewDirection(const TFPoint& AValue);
  double GetViewHeight() const { return FViewHeight; }
  void SetViewHeight(double AValue) { FViewHeight = AValue; }
  const TFPoint& GetViewTarget() const { return FViewTarget; }
  void SetViewTarget(const TFPoint& AValue) { FViewTarget = AValue; }
  // Degrees.
  double GetViewTwistAngle() const { return FViewTwistAngle; }
  void SetViewTwistAngle(double AValue) { FViewTwistAngle = AValue; }
  const TFPoint& GetUCSOrigin() const { return FUCSOrigin; }
  void SetUCSOrigin(const TFPoint& AValue) { FUCSOrigin = AValue; }
  const TFPoint& GetUCSXDir() const { return FUCSXDir; }
  void SetUCSXDir(const TFPoint& AValue) { FUCSXDir = AValue; }
  const TFPoint& GetUCSYDir() const { return FUCSYDir; }
  void SetUCSYDir(const TFPoint& AValue) { FUCSYDir = AValue; }
  bool GetUCSVP() const { return FUCSVP; }
  void SetUCSVP(bool AValue) { FUCSVP = AValue; }

private:
  int32_t FCircleZoomPercent = 100;
  double FViewAspectRatio = 1.0;
  TFPoint FViewCenterPoint;
  TFPoint FViewDirection{0, 0, 1};
  double FViewHeight = 0;
  TFPoint FViewTarget;
  double FViewTwistAngle = 0;
  TFPoint FUCSOrigin{0, 0, 1};
  TFPoint FUCSYDir{0, 1, 0};
  TFPoint FUCSXDir{1, 0, 0};
  bool FUCSVP = false;
};
