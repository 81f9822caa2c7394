// Viewports and viewport records.
#include "document/DXFConvViewports.h"

#include <algorithm>
#include <iterator>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvGeometry.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvMView.h"
#include "document/DXFConvPolylines.h"
#include "document/DXFConvReadRepairs.h"
#include "document/DXFConvRoutines.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionGeometry.h"

// ---------------------------------------------------------------------------------------------------------------
// The MVIEW data of files before R2000.

namespace {

// The integers of the MVIEW data that are fields of the status flags: their place, shift, mask and name. The circle
// zoom (place 2) is an aid.
struct TkvMViewSwitch {
  // Mask applies to the value after shifting down, so a field takes up the bits Mask << Shift of
  // the status flags.
  int Index, Shift;
  int32_t Mask;
  const char16_t* Name;
};
// The fields lie side by side in bits 0 to 13 without overlapping, so setting one leaves the
// others alone. A new entry must keep to free bits.
constexpr TkvMViewSwitch MViewSwitches[] = {
    {1, 0, 31, u"view mode"}, {3, 7, 1, u"fast zoom"},    {4, 5, 3, u"UCS icon"},         {5, 8, 1, u"snap"},
    {6, 9, 1, u"grid"},       {7, 10, 1, u"snap style"}, {8, 12, 3, u"isometric plane"}, {9, 11, 1, u"hidden lines"}};
constexpr int MViewCircleZoom = 2;

}  // namespace

// Stores one integer of the MVIEW data by its place: the circle zoom goes to the aids, a place in
// the table to its field of AFlags, and any other place changes nothing. MViewInteger is the way
// back.
void ApplyMViewInteger(int AIndex, int32_t AValue, int32_t& AFlags, TkvViewportAids& AAids,
                       TkvDXFConverter& AConverter, const TkvDXFEntity* AViewport)
{
  // Without a viewport the value is still applied, but no repair is noted.
  const auto note = [&](const char16_t* AName, int32_t AReadAs) {
    if (AViewport)
      AConverter.ReadRepairs().Note(rrMViewValue, AViewport, UnicodeString(AName) + u" " + IntToStr(AValue),
                                    IntToStr(AReadAs));
  };
  if (AIndex == MViewCircleZoom) {
    // A zoom outside 1 to 20000 is replaced by 100: a stored 0 becomes 100 and is noted, while
    // 20000 is kept.
    AAids.CircleZoom = AValue >= 1 && AValue <= 20000 ? AValue : 100;
    if (AAids.CircleZoom != AValue) note(u"circle zoom", AAids.CircleZoom);
  }
  for (const TkvMViewSwitch& s : MViewSwitches)
    if (s.Index == AIndex) {
      // The field is cleared before the new value goes in, or old bits would remain. For place 4
      // the value 2 clears 0x60 and sets 0x40; the value 5 is cut to 1 by the mask 3 and noted as
      // read so.
      AFlags = (AFlags & ~(s.Mask << s.Shift)) | ((AValue & s.Mask) << s.Shift);
      if ((AValue & s.Mask) != AValue) note(s.Name, AValue & s.Mask);
    }
}

int32_t MViewInteger(int AIndex, int32_t AFlags, const TkvViewportAids& AAids)
{
  // Place 0 has no field in the flags, so it is a constant, the same 16 that GetExtData writes as
  // its 1070 item.
  if (AIndex == 0) return 16;
  if (AIndex == MViewCircleZoom) return AAids.CircleZoom;
  for (const TkvMViewSwitch& s : MViewSwitches)
    if (s.Index == AIndex) return (AFlags >> s.Shift) & s.Mask;
  return 0;
}

bool ApplyMViewAid(int AIndex, double AValue, TkvViewportAids& AAids)
{
  // The order of this array is the order of the places: place 7 is the snap angle, place 10 the X
  // snap spacing, place 13 the Y grid spacing.
  double* const aids[] = {&AAids.SnapAngle,     &AAids.SnapBase.X,    &AAids.SnapBase.Y,   &AAids.SnapSpacing.X,
                          &AAids.SnapSpacing.Y, &AAids.GridSpacing.X, &AAids.GridSpacing.Y};
  // The upper bound follows the array's size, so with seven entries the places 7 to 13 are taken
  // and others are refused with nothing stored.
  if (AIndex < 7 || AIndex >= 7 + static_cast<int>(std::size(aids))) return false;
  *aids[AIndex - 7] = AValue;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFViewport.

KV_IMPLEMENT_CLASS(TkvDXFViewport, TkvDXFObjectEntityLineType)

TkvDXFViewport::TkvDXFViewport()
    : FBox(BadRectSentinel),
      FClippingBoundary(new TkvWeakTableItem()),
      FFrozenLayers(std::make_unique<TkvInt64List>()),
      FMatrix(IdentityMatrix),
      FOwnerItem(new TkvOwneredItem()),
      FRect(BadRectSentinel)
{
}

TkvDXFViewport::~TkvDXFViewport() = default;

bool TkvDXFViewport::BeginExtDataBlock(TkvCADExtendedData& AData)
{
  AddMViewBegin(AData);
  return true;
}

void TkvDXFViewport::EndExtDataBlock(TkvCADExtendedData& AData) { AddMViewEnd(AData); }

void TkvDXFViewport::AddMViewBegin(TkvCADExtendedData& AData)
{
  AData.AddString(1001, u"ACAD", 1000);
  AData.AddString(1000, u"MVIEW", 1000);
  AData.AddString(1002, u"{", 1000);
}

void TkvDXFViewport::AddMViewEnd(TkvCADExtendedData& AData) { AData.AddString(1002, u"}", 1000); }

bool TkvDXFViewport::GetExtData(TkvCADExtendedData& AData) const
{
  AddMViewBegin(AData);
  AData.AddInt16(1070, 16, 1070);
  AData.AddPoint(1010, FViewTarget, 1010);
  AData.AddPoint(1010, FViewDirection, 1010);
  // These seven values share the group code 1040, so only their order tells them apart; a reader
  // depends on it, as it does on the target coming before the direction above.
  for (const double value : {FViewTwistAngle, FMSpaceHeight, FMSpaceCenter.X, FMSpaceCenter.Y, FLensLength, FFrontClipPlane,
                             FBackClipPlane})
    AData.AddDouble(1040, value, 1040);
  AddMViewEnd(AData);
  return AData.DataCount() > 0;
}

// The box is given in the same two cases in which DoIterate visits the viewport: it shows its
// contents, or its status is 0 and only the viewport itself is drawn. Otherwise the box is the
// invalid one and adds nothing to an extent.
TFRect TkvDXFViewport::GetBox() const { return ShowsContents() || FStatusField == 0 ? FBox : BadRectSentinel; }

TkvDXFEntity* TkvDXFViewport::GetOwner() const { return FOwnerItem ? FOwnerItem->GetOwner() : nullptr; }

void TkvDXFViewport::AssignOwner(TkvDXFEntity* AOwner)
{
  if (FOwnerItem) FOwnerItem->SetOwner(AOwner);
}

void TkvDXFViewport::ReleaseReferences()
{
  TkvDXFObjectEntityLineType::ReleaseReferences();
  if (FFrozenLayers) FFrozenLayers->Clear();
  StoreBoundary(nullptr);
  // The handle goes too, or GetBoundary would look the released boundary up again.
  FClippingBoundaryHandle = 0;
}

void TkvDXFViewport::FreeOwnedParts()
{
  TkvDXFObjectEntityLineType::FreeOwnedParts();
  FClippingBoundary.reset();
  FFrozenLayers.reset();
  FOwnerItem.reset();
}

void TkvDXFViewport::Loaded(TkvDXFConverter* AConverter)
{
  // The top is the larger Y: a centre of (100, 50) with width 40 and height 20 gives left 80, top
  // 60, right 120 and bottom 40.
  FBox = {FPSpaceCenter.X - FPSpaceWidth / 2, FPSpaceCenter.Y + FPSpaceHeight / 2, 0,
          FPSpaceCenter.X + FPSpaceWidth / 2, FPSpaceCenter.Y - FPSpaceHeight / 2, 0};
  // FRect keeps the rectangle even where FBox is made invalid below; GetBoundariesAsPoints takes
  // the outline from it.
  FRect = FBox;
  FMatrix = BuildViewMatrix();
  // A viewport owned by the model space block is never shown: it is switched off, its frame is
  // hidden and it has no box.
  if (IsInModelSpace()) {
    SetOff(true);
    FVisibleBoundary = false;
    FBox = BadRectSentinel;
  }
  TkvDXFObjectEntityLineType::Loaded(AConverter);
}

void TkvDXFViewport::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFObjectEntityLineType::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFViewport*>(ASource);
  if (!source || source == this) return;
  FAids = source->FAids;
  FBackClipPlane = source->FBackClipPlane;
  // StoreBoundary rather than SetBoundary, since the clipped flag comes with FFlags below. Both
  // viewports then refer to the same boundary object.
  StoreBoundary(source->StoredBoundary());
  // A boundary not looked up yet travels as its handle, and the copy finds it through its own
  // owner.
  FClippingBoundaryHandle = source->FClippingBoundaryHandle;
  FFlags = source->FFlags;
  FFrontClipPlane = source->FFrontClipPlane;
  FLensLength = source->FLensLength;
  FLineWeight = source->FLineWeight;
  if (FFrozenLayers && source->FFrozenLayers) FFrozenLayers->Assign(source->FFrozenLayers.get());
  FMatrix = source->FMatrix;
  FMSpaceCenter = source->FMSpaceCenter;
  FMSpaceHeight = source->FMSpaceHeight;
  FOrdIndex = source->FOrdIndex;
  FPSpaceCenter = source->FPSpaceCenter;
  FPSpaceHeight = source->FPSpaceHeight;
  FPSpaceWidth = source->FPSpaceWidth;
  FStatusField = source->FStatusField;
  FThisID = source->FThisID;
  FViewDirection = source->FViewDirection;
  FViewTarget = source->FViewTarget;
  FViewTwistAngle = source->FViewTwistAngle;
  FXDataAppName = source->FXDataAppName;
  FVisibleBoundary = source->FVisibleBoundary;
}

// Builds the matrix from model to paper space: turn into the view's axes, scale by paper height
// over model height, then move the view centre onto the paper centre. A paper height of 100
// showing a model height of 50 gives the scale 2.
TFMatrix TkvDXFViewport::BuildViewMatrix()
{
  // Zero heights are replaced so that the division holds: without a model height the scale is 1,
  // and without a paper height the paper counts as 1 high.
  const double s1 = FPSpaceHeight == 0 ? 1 : FPSpaceHeight;
  const double s2 = FMSpaceHeight == 0 ? s1 : FMSpaceHeight;
  const double s = s1 / s2;
  // A zero vector gives no view axes, so the direction becomes +Z. It is changed in the field
  // itself, which is why this method is not const.
  if (FViewDirection.X == 0 && FViewDirection.Y == 0 && FViewDirection.Z == 0) FViewDirection = {0, 0, 1};
  const TFMatrix view = WorldToOCSMatrix(FViewDirection, FViewTwistAngle);
  const TFPoint t0 = TransformPoint(FViewTarget, view);
  // In view coordinates the centre of the view is the turned target plus FMSpaceCenter. Taking its
  // scaled position off the paper centre makes that point land exactly on the paper centre.
  const TFPoint translation{FPSpaceCenter.X - (t0.X + FMSpaceCenter.X) * s,
                            FPSpaceCenter.Y - (t0.Y + FMSpaceCenter.Y) * s, FPSpaceCenter.Z - t0.Z * s};
  return MultiplyMatrix(view, ScaleOriginMatrix({s, s, s}, translation));
}

TkvDXFEntity* TkvDXFViewport::GetBoundary(TkvDXFConverter* AConverter)
{
  TkvDXFEntity* stored = StoredBoundary();
  // A stored link wins over the handle; without a document the handle is not looked up.
  if (stored || !AConverter || FClippingBoundaryHandle == 0) return stored;
  // With an owner the search ends there: a handle the owner does not know answers nil and is not
  // tried in the entities section.
  if (TkvDXFEntity* owner = GetOwner()) {
    const int i = owner->IndexOfHandle(FClippingBoundaryHandle);
    if (i < 0) return nullptr;
    TkvDXFEntity* found = owner->GetEntity(i);
    StoreBoundary(found);
    // StoreBoundary refuses an object without holder links. The handle then stays, and the next
    // call searches for the object again.
    if (StoredBoundary()) FClippingBoundaryHandle = 0;
    return found;
  }
  // Without an owner the boundary is looked up in the entities section on each call and never
  // stored.
  const TkvDXFGroup* model = AConverter->GetSection(csEntities);
  const int i = model ? model->IndexOfHandle(FClippingBoundaryHandle) : -1;
  return i >= 0 ? model->GetEntity(i) : nullptr;
}

// Answers the boundary only if it can enclose an area: a polyline of at least three points, or a
// region with at least one curve. On nil GetBoundariesAsPoints falls back to the plain rectangle.
TkvDXFEntity* TkvDXFViewport::GetValidBoundary(TkvDXFConverter* AConverter)
{
  TkvDXFEntity* boundary = GetBoundary(AConverter);
  if (const auto* polyline = EntityAs<TkvCADBasePolyline>(boundary))
    return polyline->PointCount() > 2 ? boundary : nullptr;
  // A region is a container of its boundary curves.
  if (boundary && boundary->GetEntType() == ceRegion && boundary->GetCount() > 0) return boundary;
  return nullptr;
}

std::vector<std::vector<TFPoint>> TkvDXFViewport::GetBoundariesAsPoints(TkvDXFConverter* AConverter)
{
  std::vector<std::vector<TFPoint>> lists;
  TkvDXFEntity* boundary = GetValidBoundary(AConverter);
  if (!boundary) {
    // The rectangle is listed as a closed outline of five points, the first repeated at the end.
    lists.push_back({{FRect.Left, FRect.Top, FRect.Z1},
                     {FRect.Right, FRect.Top, 0},
                     {FRect.Right, FRect.Bottom, FRect.Z2},
                     {FRect.Left, FRect.Bottom, 0},
                     {FRect.Left, FRect.Top, FRect.Z1}});
    return lists;
  }
  if (const auto* polyline = EntityAs<TkvCADBasePolyline>(boundary)) {
    AddPolylinePointsToList(lists, *polyline, true, false);
    return lists;
  }
  // A region: its boundary curves.
  for (int i = 0; i < boundary->GetCount(); ++i) {
    const TkvDXFEntity* curve = boundary->GetEntity(i);
    if (!curve || curve->GetEntType() == ceEntity) continue;
    // Each line gives a list of its own two points; a curve that is neither a line nor of the
    // polyline family adds no list.
    if (const auto* line = dynamic_cast<const TkvDXFLine*>(curve))
      lists.push_back({line->GetPoint(), line->GetPoint1()});
    else if (const auto* polyline = dynamic_cast<const TkvCADBasePolyline*>(curve))
      AddPolylinePointsToList(lists, *polyline, false, (polyline->GetFlags() & 0x8) != 0);
  }
  return lists;
}

// Besides storing the link this marks the viewport as clipped; steps that must leave the flags
// alone call StoreBoundary.
void TkvDXFViewport::SetBoundary(TkvDXFEntity* ABoundary)
{
  StoreBoundary(ABoundary);
  FFlags |= ViewportFlagClipped;
}

void TkvDXFViewport::StoreBoundary(TkvDXFEntity* ABoundary)
{
  // The link holder is gone after FreeOwnedParts.
  if (!FClippingBoundary) return;
  // Only an object whose holders it can join: a raw link to any other would dangle once the object is freed.
  if (ABoundary && !ABoundary->GetHolderLinks()) ABoundary = nullptr;
  FClippingBoundary->SetItem(ABoundary);
}

void TkvDXFViewport::Offset(const TFPoint& P)
{
  // Only the view centre moves here; FMatrix keeps its old value until it is built again, as
  // Loaded does.
  FMSpaceCenter.X += P.X;
  FMSpaceCenter.Y += P.Y;
}

bool TkvDXFViewport::IsDraw() const { return FVisibleBoundary || !IsOff(); }

// In model space a viewport counts as off whatever its flag says.
bool TkvDXFViewport::IsOff() const { return (FFlags & ViewportFlagOff) != 0 || IsInModelSpace(); }

void TkvDXFViewport::SetOff(bool AValue)
{
  // A viewport in model space cannot be switched on: there SetOff(false) also ends with the flag
  // set and the status 0.
  if (AValue || IsInModelSpace()) {
    FFlags |= ViewportFlagOff;
    FStatusField = 0;
  } else {
    FFlags &= ~ViewportFlagOff;
    // The flag and the status change together. With -1 the viewport no longer counts as one of
    // status 0, but this status alone does not make ShowsContents true.
    FStatusField = -1;
  }
}

bool TkvDXFViewport::IsInModelSpace() const
{
  const auto* block = EntityAs<TkvDXFBlock>(GetOwner());
  return block && block->IsModalSpaceBlock();
}

void TkvDXFViewport::SetVisibleBoundary(bool AValue) { FVisibleBoundary = AValue && !IsInModelSpace(); }

bool TkvDXFViewport::ShowsContents() const
{
  if (IsOff()) return false;
  // With an owner the order index alone decides, and the status is not asked.
  if (GetOwner()) return FOrdIndex > 0;
  // Without an owner the status must be positive, and the viewport with ID 1 needs a positive
  // order index as well. With status 1 and order index 0, ID 2 shows its contents and ID 1 does
  // not.
  return FStatusField > 0 && !(FThisID == 1 && FOrdIndex <= 0);
}

int TkvDXFViewport::DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc)
{
  // A viewport inside its own contents is skipped.
  if (FActive) return 0;
  if (!ShowsContents()) {
    // A status other than 0 on a viewport that shows no contents skips it entirely; with status 0
    // the viewport itself is still visited, without its contents.
    if (FStatusField != 0) return 0;
    const int result = TkvDXFObjectEntityLineType::DoIterate(AConverter, AProc, AFinishProc);
    if (AFinishProc) AFinishProc(this);
    return result;
  }
  const int result = TkvDXFObjectEntityLineType::DoIterate(AConverter, AProc, AFinishProc);
  // The contents come after the viewport's own step and before its finishing call, so AFinishProc
  // can close what was opened for both.
  if (AConverter) IterateContents(AConverter, AProc, AFinishProc);
  if (AFinishProc) AFinishProc(this);
  return result;
}

void TkvDXFViewport::IterateContents(TkvDXFConverter* AConverter, TkvCADEntityProc AProc,
                                     TkvCADEntityProc AFinishProc)
{
  // The document's record and the root document's transformation come back when this ends, also when a procedure
  // raises; the caller's record is never changed (the contents are drawn with a record of their own).
  TkvIterationRestore restore(AConverter);
  // The same for the viewport's own changes: the re-entry guard, the document's viewport cut, the layer marks.
  struct TViewportRestore {
    TkvDXFViewport* Viewport;
    TkvDXFConverter* Converter;
    std::vector<TkvDXFLayer*> Marked;
    TViewportRestore(TkvDXFViewport* AViewport, TkvDXFConverter* AConverter)
        : Viewport(AViewport), Converter(AConverter)
    {
    }
    // A copy would run the destructor a second time and take the marks and the cut away too early.
    TViewportRestore(const TViewportRestore&) = delete;
    TViewportRestore& operator=(const TViewportRestore&) = delete;
    ~TViewportRestore()
    {
      Viewport->FActive = false;
      Converter->SetViewPortCut(false, BadRectSentinel);
      // Only the layers this viewport marked are cleared, so marks that were there before stay.
      for (TkvDXFLayer* layer : Marked) layer->SetIsFrozenByViewPort(false);
    }
  } viewportRestore(this, AConverter);

  if (TkvDXFConverter* own = GetConverter()) {
    TFMatrix accumulated;
    TkvDXFConverter* root = AccumulatedTransform(own, accumulated);
    restore.SetRootTransform(root, MultiplyMatrix(FMatrix, accumulated));
  }
  // A copy, taken before SetParams puts the inner record in place; without a current record the
  // top-level one serves.
  const TkvCADIterate outer = restore.Params() ? *restore.Params() : TopLevelIterateParams();

  // The cut is the viewport's box as the outer matrix places it, not its clipping boundary.
  TFRect rect = FRectOfPoints(TransformPoint(FBox.TopLeft(), outer.Matrix),
                              TransformPoint(FBox.BottomRight(), outer.Matrix));
  // The outer matrix may mirror or turn the box and so swap its corners; the cut needs them in
  // order.
  NormalizeFRect(rect);
  AConverter->SetViewPortCut(true, rect);

  if (FFrozenLayers && FFrozenLayers->Count() > 0)
    if (const TkvDXFGroup* layers = AConverter->GetSection(csLayers))
      for (TkvDXFEntity* child : *layers)
        if (auto* layer = EntityAs<TkvDXFLayer>(child);
            layer && !layer->GetIsFrozenByViewPort() &&
            FFrozenLayers->IndexOf(static_cast<int64_t>(layer->GetHandle())) >= 0) {
          // A layer already marked was passed over by the condition, so this viewport does not
          // take away a mark it did not set.
          layer->SetIsFrozenByViewPort(true);
          viewportRestore.Marked.push_back(layer);
        }

  TkvCADIterate inner = outer;
  // A model point goes through the viewport's matrix first and the outer one after it; the other
  // order would apply the paper placement before the view.
  inner.Matrix = MultiplyMatrix(FMatrix, outer.Matrix);
  inner.DrawMatrix = MultiplyMatrix(FMatrix, outer.DrawMatrix);
  inner.Additional = IsMatrixNotAxisAligned(inner.Matrix, false) ? 1 : 0;
  // The contents start afresh in model space, so the insert, its scales and the line type of the
  // outer record must not carry over to them.
  inner.Insert = nullptr;
  inner.ConvertMatrixCurrentIndertToWCS = IdentityMatrix;
  inner.XScale = 0;
  inner.YScale = 0;
  inner.LType = SharedEmptyLines();
  // The document keeps a pointer to this local record, so it has to live until Iterate is done;
  // the restore object then puts the earlier one back.
  AConverter->SetParams(&inner);

  // If the model's contents lead back to this viewport, DoIterate sees the guard and answers 0
  // instead of recursing without end.
  FActive = true;
  if (TkvDXFLayout* model = AConverter->GetModelLayout()) model->Iterate(AConverter, AProc, AFinishProc);
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFVport.

KV_IMPLEMENT_CLASS(TkvDXFVport, TkvDXFPenTableItem)

TkvDXFVport::TkvDXFVport() = default;

void TkvDXFVport::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFPenTableItem::Loaded(AConverter);
  // Loading any such record is enough to tell the document that it has an active one.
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
  FValues = source->FValues;
}

void TkvDXFVport::SetViewDirection(const TFPoint& AValue)
{
  FViewDirection = AValue;
  // A zero vector has no direction, so it is stored as (0, 0, 1), as BuildViewMatrix does for a
  // viewport.
  if (AValue.X == 0 && AValue.Y == 0 && AValue.Z == 0) FViewDirection.Z = 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Generated viewports.

TObjectPtr<TkvDXFViewport> TkvDXFConverter::GenerateDisplayViewPort(double AWidth, double AHeight)
{
  TObjectPtr<TkvDXFViewport> viewport(new TkvDXFViewport());
  viewport->SetPSpaceCenter({0, 0, 0});
  viewport->SetPSpaceWidth(AWidth);
  viewport->SetPSpaceHeight(AHeight);
  viewport->SetMSpaceCenter(viewport->GetPSpaceCenter());
  // Equal paper and model heights give the scale 1, so a drawing unit stays a unit on the display.
  viewport->SetMSpaceHeight(AHeight);
  viewport->SetFlags(0x8020);
  // Loading comes last, because Loaded computes the box and the matrix from the fields set above.
  Loads(viewport.get());
  return viewport;
}

TObjectPtr<TkvDXFViewport> TkvDXFConverter::GenerateModelViewPort(const TFPoint& ACenter, double AWidth,
                                                                  double AHeight, bool ALoad, bool AFitModel)
{
  TFRect box = BadRectSentinel;
  if (const TkvDXFLayout* model = GetModelLayout()) {
    box = model->GetBox();
    // The model's box is turned by the layout's rotation first, so the centre and height below fit
    // the turned model; an invalid box is left as it is.
    if (!IsInvalidBox(box)) TransformBox(box, model->GetRotMatrix());
  }
  TObjectPtr<TkvDXFViewport> viewport(new TkvDXFViewport());
  // Layers to be frozen in new viewports are listed by handle, which is what IterateContents
  // compares.
  if (const TkvDXFGroup* layers = GetSection(csLayers))
    for (TkvDXFEntity* child : *layers)
      if (const auto* layer = EntityAs<TkvDXFLayer>(child); layer && layer->GetIsFrozenByNewViewPort())
        viewport->FrozenLayers().Add(static_cast<int64_t>(layer->GetHandle()));
  viewport->SetLayer(LayerByName(FHeadVarStruct.CLayer));
  viewport->SetPSpaceCenter(ACenter);
  viewport->SetPSpaceWidth(AWidth);
  viewport->SetPSpaceHeight(AHeight);
  viewport->SetMSpaceCenter({(box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2, 0});
  double height = box.Top - box.Bottom;
  // Sizes near zero are left out, since they are divisors below.
  if (AFitModel && AWidth > 1e-9 && AHeight > 1e-9) {
    const double sx = (box.Right - box.Left) / AWidth;
    const double sy = height / AHeight;
    // When the model is wider than the viewport's shape, the height grows until the width fits. A
    // model of 200 by 50 in a viewport of 100 by 50 gives sx 2 and sy 1, so the height becomes 100
    // and the visible width 200.
    if (sy < sx) height = AHeight * sx;
  }
  viewport->SetMSpaceHeight(height);
  if (FIsCrossoverMatrix) {
    viewport->SetViewDirection(GetVPort());
    viewport->SetViewTwistAngle(GetAngle());
  } else {
    viewport->SetViewDirection({0, 0, -1});
    viewport->SetViewTwistAngle(180);
  }
  viewport->SetThisID(0);
  // Without an owner a status of -1 keeps ShowsContents false; once the viewport has one, its
  // order index decides.
  viewport->SetStatusField(-1);
  viewport->SetViewTarget({0, 0, 0});
  viewport->SetVisibleBoundary(true);
  // With ALoad false the box and the matrix are not computed yet, so the caller has to load the
  // viewport before using them.
  if (ALoad) Loads(viewport.get());
  return viewport;
}
