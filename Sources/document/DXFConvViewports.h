// How a drawing is looked at: TkvDXFViewport, the VIEWPORT entity of a paper-space layout (a rectangle on the sheet
// through which model space is shown at a scale, seen from a direction, turned by a twist angle and optionally
// clipped by a boundary entity), and TkvDXFVport, the VPORT table item (the saved view of the model window: centre,
// direction, height, target, twist and UCS; the document's active one is "*ACTIVE").
//
// When a drawing is iterated, a viewport that shows its contents iterates the whole model layout again under its
// own matrix (model to paper). Everything the viewport changes for that (the iteration record, the document's
// viewport cut and rectangle, the frozen-by-viewport marks of layers, the root document's transformation, its own
// re-entry guard) comes back afterwards, also when the iteration fails. A viewport met again while it iterates (a
// block of model space holding it) is skipped.
//
// Angles and clip distances are kept as doubles.
//
// Ownership: the viewport owns its frozen-layer list and its owner record. The clipping boundary is a sibling entity
// of the same layout block, referred to, not owned: the viewport holds it through a holder that tracks it without
// counting, so a boundary freed (with its block, or on its own) leaves the viewport, and every copy of it, without a
// boundary instead of with a dangling one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvPenBases.h"
#include "document/DXFConvTableItems.h"
#include "foundation/kvLists.h"

// Viewport status flags (DXF group 90).
constexpr int32_t ViewportFlagClipped = 0x10000;  // clipped by a boundary entity
constexpr int32_t ViewportFlagOff = 0x20000;

// The drawing aids and render mode of a viewport, as DXF files of R2000 on and DWG files of R2000 on record them
// (DXF group in brackets): snap base point (13), snap and grid spacing (14, 15), snap angle in degrees (50), circle
// zoom percent (72), render mode (281), UCS per viewport (71), UCS icon at the UCS origin (74), the viewport's UCS
// origin and axes (110, 111, 112), its elevation (146) and orthographic type (79). The defaults are those of a plain
// view as the authoring program writes one.
struct TkvViewportAids {
  TFPoint SnapBase{};
  TFPoint SnapSpacing{10, 10, 0};
  TFPoint GridSpacing{10, 10, 0};
  double SnapAngle = 0;
  int32_t CircleZoom = 100;
  int32_t RenderMode = 0;
  bool UCSPerViewport = true;
  bool UCSIconAtOrigin = false;
  TFPoint UCSOrigin{};
  TFPoint UCSXAxis{1, 0, 0};
  TFPoint UCSYAxis{0, 1, 0};
  double Elevation = 0;
  int32_t OrthoType = 0;
};

class TkvDXFViewport : public TkvDXFObjectEntityLineType, public IkvViewPortOrder {
public:
  KV_DECLARE_CLASS()

  // Empty box, no boundary, status 1, ID 1, view direction (0, 0, 1), order index -1, "LMB", border visible.
  TkvDXFViewport();
  ~TkvDXFViewport() override;

  // The sheet and view values, the status, the ID and the clipping boundary's handle; the frozen layers are not
  // written.
  KV_DECLARE_XML_PROPERTIES()

  // Appends "ACAD" (code 1001), "MVIEW" (1000) and "{" (1002), each with group code 1000; true.
  bool BeginExtDataBlock(TkvCADExtendedData& AData) override;
  bool IsDrawingEntity() const override { return true; }
  // Appends "}" (code 1002, group code 1000).
  void EndExtDataBlock(TkvCADExtendedData& AData) override;
  // The sheet rectangle when the viewport shows its contents or its status is 0; else the empty box.
  TFRect GetBox() const override;
  TkvCADEntities GetEntType() const override { return ceViewport; }
  TkvDXFEntity* GetOwner() const override;
  int32_t GetFlags() const override { return FFlags; }
  void SetFlags(int32_t AValue) override { FFlags = AValue; }
  // See the top of the file and the source.
  int DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc) override;
  // The inherited step; the frozen-layer list is emptied and the boundary and its handle dropped.
  void ReleaseReferences() override;
  // The inherited step; the frozen-layer list and the owner record are freed.
  void FreeOwnedParts() override;
  // The sheet rectangle and the matrix; a viewport in model space is turned off with an invisible border and the
  // empty box; then the inherited step.
  void Loaded(TkvDXFConverter* AConverter) override;
  void AssignOwner(TkvDXFEntity* AOwner) override;
  // The line-type entity's copy; from another viewport every field but the box, the rectangle, the owner and the
  // re-entry guard (the frozen layers by content, the boundary by reference).
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The MVIEW extended data (see the source); true when AData then holds any item.
  bool GetExtData(TkvCADExtendedData& AData) const override;

  int32_t GetOrdIndex() const override { return FOrdIndex; }
  void SetOrdIndex(int32_t AValue) override { FOrdIndex = AValue; }
  // The frame's line weight: millimetres, or -1 by layer, -2 by block, -3 the default.
  double GetLineWeight() const override { return FLineWeight; }
  void SetLineWeight(double AValue) override { FLineWeight = AValue; }

  // The model-to-paper matrix: scale PSpaceHeight / MSpaceHeight (each 0 taken as 1, resp. as PSpaceHeight), the
  // view of the direction and twist, the target and the model-space centre brought to the paper-space centre. A zero
  // view direction is stored as (0, 0, 1) first.
  TFMatrix BuildViewMatrix();
  const TFMatrix& GetMatrix() const { return FMatrix; }

  // The clipping boundary: the stored one; otherwise, with a document and a handle, the owner's child of that
  // handle (then stored, the handle cleared) or, without an owner, model space's (not stored).
  TkvDXFEntity* GetBoundary(TkvDXFConverter* AConverter);
  // The boundary when it is a polyline of more than 2 points or a region with children; else nil.
  TkvDXFEntity* GetValidBoundary(TkvDXFConverter* AConverter);
  // The outlines of the clipped area: the sheet rectangle (5 points) without a valid boundary; a polyline's points,
  // closed; a region's curves, each a list (a line its two points, a polyline its points, reversed for flag 0x8).
  std::vector<std::vector<TFPoint>> GetBoundariesAsPoints(TkvDXFConverter* AConverter);
  // Stores the boundary and sets flag 0x10000. An object the viewport cannot track (of a class that keeps no list of
  // its holders) is not stored.
  void SetBoundary(TkvDXFEntity* ABoundary);
  // Adds P.X and P.Y to the view centre.
  void Offset(const TFPoint& P);
  // The border is visible or the viewport is not off.
  bool IsDraw() const;
  // Flag 0x20000, or the viewport lies in model space.
  bool IsOff() const;
  // Off (when AValue or in model space): flag 0x20000 and status 0; on: the flag cleared and status -1.
  void SetOff(bool AValue);
  // The owner is the model-space block.
  bool IsInModelSpace() const;
  bool GetVisibleBoundary() const { return FVisibleBoundary; }
  // Stores AValue; false in model space.
  void SetVisibleBoundary(bool AValue);
  // Not off and: with an owner, an order index above 0; without one, a positive status and not the sheet's own
  // viewport (ID 1 with order index 0 or below).
  bool ShowsContents() const;
  // The viewport is iterating its contents.
  bool IsActive() const { return FActive; }

  double GetBackClipPlane() const { return FBackClipPlane; }
  void SetBackClipPlane(double AValue) { FBackClipPlane = AValue; }
  double GetFrontClipPlane() const { return FFrontClipPlane; }
  // The lens length of a perspective view, in millimetres (50 unless a file gives another).
  double GetLensLength() const { return FLensLength; }
  void SetLensLength(double AValue) { FLensLength = AValue; }
  void SetFrontClipPlane(double AValue) { FFrontClipPlane = AValue; }
  uint64_t GetClippingBoundaryHandle() const { return FClippingBoundaryHandle; }
  void SetClippingBoundaryHandle(uint64_t AValue) { FClippingBoundaryHandle = AValue; }
  // The handles of the layers frozen in this viewport.
  TkvInt64List& FrozenLayers() const { return *FFrozenLayers; }
  const TFPoint& GetMSpaceCenter() const { return FMSpaceCenter; }
  void SetMSpaceCenter(const TFPoint& AValue) { FMSpaceCenter = AValue; }
  double GetMSpaceHeight() const { return FMSpaceHeight; }
  void SetMSpaceHeight(double AValue) { FMSpaceHeight = AValue; }
  const TFPoint& GetPSpaceCenter() const { return FPSpaceCenter; }
  void SetPSpaceCenter(const TFPoint& AValue) { FPSpaceCenter = AValue; }
  double GetPSpaceHeight() const { return FPSpaceHeight; }
  void SetPSpaceHeight(double AValue) { FPSpaceHeight = AValue; }
  double GetPSpaceWidth() const { return FPSpaceWidth; }
  void SetPSpaceWidth(double AValue) { FPSpaceWidth = AValue; }
  // The sheet rectangle as the last Loaded computed it.
  const TFRect& GetRect() const { return FRect; }
  int32_t GetStatusField() const { return FStatusField; }
  void SetStatusField(int32_t AValue) { FStatusField = AValue; }
  int32_t GetThisID() const { return FThisID; }
  void SetThisID(int32_t AValue) { FThisID = AValue; }
  const TFPoint& GetViewDirection() const { return FViewDirection; }
  void SetViewDirection(const TFPoint& AValue) { FViewDirection = AValue; }
  const TFPoint& GetViewTarget() const { return FViewTarget; }
  void SetViewTarget(const TFPoint& AValue) { FViewTarget = AValue; }
  // Degrees.
  double GetViewTwistAngle() const { return FViewTwistAngle; }
  void SetViewTwistAngle(double AValue) { FViewTwistAngle = AValue; }
  const UnicodeString& GetXDataAppName() const { return FXDataAppName; }
  void SetXDataAppName(const UnicodeString& AValue) { FXDataAppName = AValue; }
  // The drawing aids and render mode (see TkvViewportAids).
  const TkvViewportAids& GetAids() const { return FAids; }
  TkvViewportAids& Aids() { return FAids; }

private:
  // The items that open and close the MVIEW extended data.
  static void AddMViewBegin(TkvCADExtendedData& AData);
  static void AddMViewEnd(TkvCADExtendedData& AData);
  // The stored boundary; nil when none (or once it was freed).
  TkvDXFEntity* StoredBoundary() const { return FClippingBoundary ? FClippingBoundary->GetItem() : nullptr; }
  void StoreBoundary(TkvDXFEntity* ABoundary);
  // Steps of DoIterate for a viewport that shows its contents: the model layout under the viewport's matrix.
  void IterateContents(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc);

  TkvViewportAids FAids;
  double FBackClipPlane = 0;
  TFRect FBox;
  TObjectPtr<TkvWeakTableItem> FClippingBoundary;  // a sibling entity, tracked, not owned
  uint64_t FClippingBoundaryHandle = 0;
  int32_t FFlags = 0;
  double FFrontClipPlane = 0;
  double FLensLength = 50;
  double FLineWeight = -1;
  std::unique_ptr<TkvInt64List> FFrozenLayers;
  TFMatrix FMatrix;
  TFPoint FMSpaceCenter;
  double FMSpaceHeight = 0;
  int32_t FOrdIndex = -1;
  TObjectPtr<TkvOwneredItem> FOwnerItem;
  TFPoint FPSpaceCenter;
  double FPSpaceHeight = 0;
  double FPSpaceWidth = 0;
  TFRect FRect;
  int32_t FStatusField = 1;
  int32_t FThisID = 1;
  TFPoint FViewDirection{0, 0, 1};
  TFPoint FViewTarget;
  double FViewTwistAngle = 0;
  UnicodeString FXDataAppName = u"LMB";
  bool FVisibleBoundary = true;
  bool FActive = false;
};

// The rest of what a VPORT entry holds (up to R2000) beside its view and UCS: the window's corners on the screen
// (10, 11), snap and grid (13, 14, 15, 50, 75 to 78), lens and clipping (42 to 44), view mode (71: 1 perspective, 2
// front clip, 4 back clip, 8 UCS follow, 16 front clip not at the eye), fast zoom (73), UCS icon (74: 1 on, 2 at the
// origin), render mode (281), UCS elevation (146) and orthographic type (79). Defaults: what the writer gives the
// *ACTIVE entry it makes.
struct TkvVportValues {
  TFPoint LowerLeft{0, 0, 0};
  TFPoint UpperRight{1, 1, 0};
  TFPoint SnapBase{0, 0, 0};
  TFPoint SnapSpacing{1, 1, 0};
  TFPoint GridSpacing{1, 1, 0};
  double LensLength = 50;
  double FrontClip = 0;
  double BackClip = 0;
  double SnapRotation = 0;  // degrees
  double Elevation = 0;
  int16_t ViewMode = 0;
  int16_t FastZoom = 1;
  int16_t UCSIcon = 1;
  int16_t SnapOn = 0;
  int16_t GridOn = 0;
  int16_t SnapStyle = 0;
  int16_t SnapIsoPair = 0;
  int16_t OrthoType = 0;
  int16_t RenderMode = 0;
  bool operator==(const TkvVportValues&) const = default;
};

// The display settings of R2007 and later that the authoring program gives every VPORT entry, which the model holds
// none of (a writer that writes none loses nothing of those): an adaptive grid that may subdivide (grid flags 3) with
// a major line every 5th, one distant light (lighting type 1), brightness and contrast 0 and a dark grey ambient light.
constexpr int VportDefaultGridFlags = 3;
constexpr int VportDefaultGridMajor = 5;
constexpr int VportDefaultLightingType = 1;
// The ambient light: index 250 (256 from other writers), or the true colour 0x333333 a DWG holds.
inline bool VportAmbientIsDefault(const TkvColorCAD& AColor)
{
  if (AColor.Active == acIndexColor) return AColor.Color == 250 || AColor.Color == 256;
  return AColor.Active == acRGBColor && AColor.Color == 0x333333;
}

class TkvDXFVport : public TkvDXFPenTableItem {
public:
  KV_DECLARE_CLASS()

  // Circle zoom 100, aspect 1, view direction (0, 0, 1), UCS origin (0, 0, 1), UCS axes (1, 0, 0) and (0, 1, 0),
  // everything else 0 or off.
  TkvDXFVport();

  // Every view and UCS value of the item, always.
  KV_DECLARE_XML_PROPERTIES()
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
  const TkvVportValues& GetValues() const { return FValues; }
  TkvVportValues& Values() { return FValues; }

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
  TkvVportValues FValues;
};
