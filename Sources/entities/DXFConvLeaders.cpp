// The leader entity.
#include "entities/DXFConvLeaders.h"

#include <algorithm>
#include <cmath>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvPolylines.h"
#include "document/DXFConvRoutines.h"
#include "entities/DXFConvArrows.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionGeometry.h"

namespace {

double Distance(const TFPoint& A, const TFPoint& B) { return std::sqrt(PointDistanceSquared(A, B)); }

}  // namespace

KV_IMPLEMENT_CLASS(TkvDXFLeader, TkvDXFSpline)

TkvDXFLeader::TkvDXFLeader() : FInsert(new TkvDXFInsert()) {}

TkvDXFLeader::~TkvDXFLeader() = default;

// The answer is true in every case, also when no overrides follow.
bool TkvDXFLeader::BeginExtDataBlock(TkvCADExtendedData& AData)
{
  AddDimStyleExtDataBegin(AData);
  return true;
}

void TkvDXFLeader::EndExtDataBlock(TkvCADExtendedData& AData) { AddDimStyleExtDataEnd(AData); }

bool TkvDXFLeader::GetExtData(TkvCADExtendedData& AData) const
{
  // The overrides the file gave, and those the leader was given since that differ from its style's.
  return AddDimStyleExtData(FRefs.PropertiesIfAny(), GetXData(), true, AData);
}

int TkvDXFLeader::DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc)
{
  // The caller gets the answer of the leader's own iteration. What the arrow insert's iteration
  // returns is dropped.
  const int result = TkvDXFSpline::DoIterate(AConverter, AProc, AFinishProc);
  if (!FInsert || !GetVisibility() || !FInsert->GetVisibility()) return result;
  // The arrow insert draws its block whatever the procedure answers for it; the switch comes back afterwards, also
  // when a step raises.
  struct TAutoInsertRestore {
    TkvDXFConverter* Converter;
    // The value from before the call, not simply false: when this leader is drawn inside another
    // insert, the switch may already be on and has to stay on afterwards.
    bool Saved;
    ~TAutoInsertRestore()
    {
      if (Converter) Converter->SetAutoInsert(Saved);
    }
  } restore{AConverter, AConverter && AConverter->GetAutoInsert()};
  if (AConverter) AConverter->SetAutoInsert(true);
  FInsert->DoIterate(AConverter, AProc, AFinishProc);
  return result;
}

void TkvDXFLeader::Loaded(TkvDXFConverter* AConverter)
{
  // The style comes first, because BuildArrow reads the arrow size, scale and kind through it.
  if (!GetDimStyle() && AConverter) TakeDefaultStyle(AConverter->DimensionStyleByName(u"STANDARD"));
  const int count = ControlCount();
  if (count < 2) {
    TkvDXFSpline::Loaded(AConverter);
    // Set after the base step, so that it replaces whatever box that step left. A leader with
    // fewer than two points has no extent and shows no arrow.
    FBox = BadRectSentinel;
    if (FInsert) FInsert->SetVisibility(false);
    return;
  }
  FArrowPoint = GetControlPoint(0);
  FTextPoint = GetControlPoint(count - 1);
  // The direction of the arrow: from the first control point that stands apart from the tip, towards the tip.
  int direction = 1;
  FArrowAngle = 0;
  for (int i = 1; i < count; ++i) {
    const TFPoint p = GetControlPoint(i);
    const double d = Distance(FArrowPoint, p);
    // The negated comparison also skips a distance that is not a number.
    if (!(d > 1e-6)) continue;
    direction = i;
    // The arc cosine gives 0 to 180 degrees, and the sign of the Y difference picks the half
    // plane. With the tip at (0, 0) and p at (3, 4), d is 5, the arc cosine of -0.6 is about
    // 126.87, and the Y difference of -4 turns it into -126.87.
    FArrowAngle = RadiansToDegrees(ArcCosSafe((FArrowPoint.X - p.X) / d));
    if (FArrowPoint.Y - p.Y < 0) FArrowAngle = -FArrowAngle;
    break;
  }
  if (FIsSpline) {
    // 0, 0, the running sums of the segment lengths (single precision), then the total three more times.
    Knots().Clear();
    AddKnot(0);
    AddKnot(0);
    float sum = 0;
    for (int i = 1; i < count; ++i) {
      sum = static_cast<float>(sum + Distance(GetControlPoint(i - 1), GetControlPoint(i)));
      AddKnot(sum);
    }
    for (int i = 0; i < 3; ++i) AddKnot(sum);
  }
  // Set before the base step, so that CalcPolyPoints finds the new value when the path is
  // computed.
  FPathParts = std::max(2, CurvePartsOf(AConverter, true));
  TkvDXFSpline::Loaded(AConverter);
  // Runs last, because it widens FBox by the arrow's box and so needs the box of the path to be in
  // place.
  BuildArrow(AConverter, direction);
}

// The base class computes the points first and they stand for a straight path. For a spline path
// the interpolation below takes over, unless all its points coincide with the tip; then the base
// result remains.
void TkvDXFLeader::CalcPolyPoints()
{
  TkvDXFSpline::CalcPolyPoints();
  if (!FIsSpline || ControlCount() < 2) return;
  // The curve leaves the tip towards the first point that stands apart from it.
  const TFPoint tip = GetControlPoint(0);
  for (int i = 1; i < ControlCount(); ++i) {
    const TFPoint p = GetControlPoint(i);
    const double d = Distance(tip, p);
    if (!(d > 1e-6)) continue;
    // The start direction is a unit vector: tip (0, 0) and p (3, 4) give (0.6, 0.8). The lower
    // limit of 2 is repeated here because FPathParts is still 0 before the first load.
    InterpolateThrough(Controls(), ScalePoint(SubtractPoint(p, tip), 1 / d), {}, std::max(2, FPathParts));
    return;
  }
}

// Decides whether the arrow shows, finds its block and places it. It relies on FArrowPoint and
// FArrowAngle, which Loaded has set just before.
void TkvDXFLeader::BuildArrow(TkvDXFConverter* AConverter, int AIndex)
{
  if (!FInsert) return;
  FInsert->SetLayer(GetLayer());
  if (!FArrowhead) {
    FInsert->SetVisibility(false);
    return;
  }
  TkvDXFDimensionProperties* set = Props();
  // An overall scale of 0 (fitted to the paper space's viewports, as annotative styles give it) draws the arrow at its
  // size in model space.
  const double scale = set->GetScale();
  const double s = (scale > 0 ? scale : 1) * set->GetArrowSize();
  // An arrow size of 2.5 at scale 2 gives s = 5, so the arrow shows from a segment length of 10
  // upwards.
  const bool visible = Distance(GetControlPoint(0), GetControlPoint(AIndex)) / 2 >= s;
  FInsert->SetVisibility(visible);
  if (!visible) return;
  const uint8_t kind = set->GetLeaderArrowKind();
  // A block the insert already has is kept. That is why the setters for the arrow kind and block
  // clear it: otherwise a new kind would never reach the insert. Kind 255 sets no block here.
  if (!FInsert->GetBlock() && kind != 255) {
    if (!set->GetSlot(4)) set->SetArrowKind(kind, 4);
    FInsert->SetBlock(EntityAs<TkvDXFBlock>(set->GetSlot(4)));
    TkvDXFBlock* block = FInsert->GetBlock();
    // Both tests must hold, so a block that has entities or a valid box keeps its own content.
    if (block && AConverter && block->GetCount() == 0 && IsInvalidBox(block->GetBox())) {
      // An empty arrow block (one a file carried without its entities) gets the geometry of its kind.
      block->SetIsLoaded(false);
      MakeArrowEntities(AConverter, block, kind);
      AConverter->Loads(block);
    }
  }
  // Angle, scale, colour and point must be set before the insert is loaded, since its box, added
  // to the leader's afterwards, depends on where and how large it is.
  FInsert->SetAngle(FArrowAngle);
  FInsert->SetScale({s, s, s});
  FInsert->SetColorCAD(GetColorCAD());
  FInsert->SetPoint(FArrowPoint);
  FInsert->LoadedByConverter(AConverter);
  UnionBox(FBox, FInsert->GetBox());
}

void TkvDXFLeader::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFSpline::ResolveLinks(AConverter);
  FRefs.ResolveLinks(AConverter);
}

void TkvDXFLeader::SetColorCAD(const TkvColorCAD& AValue)
{
  TkvDXFSpline::SetColorCAD(AValue);
  // FInsert is null once FreeOwnedParts has run, hence the test here and in the other methods.
  if (FInsert) FInsert->SetColorCAD(AValue);
}

void TkvDXFLeader::SetVisibility(bool AValue)
{
  TkvDXFSpline::SetVisibility(AValue);
  if (FInsert) FInsert->SetVisibility(AValue);
}

void TkvDXFLeader::SetConverter(TkvDXFConverter* AConverter)
{
  TkvDXFSpline::SetConverter(AConverter);
  if (FInsert) FInsert->SetConverter(AConverter);
  FRefs.SetConverter(AConverter);
}

void TkvDXFLeader::AssignEntity(const TkvDXFEntity* ASource)
{
  if (ASource == this) return;
  TkvDXFSpline::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFLeader*>(ASource);
  // A source that is not a leader gives only what the spline copy took from it.
  if (!source) return;
  // The old block belongs to the old style. Without one, the next load picks the block from the
  // copied settings.
  if (FInsert) FInsert->SetBlock(nullptr);
  FArrowhead = source->FArrowhead;
  SetDimStyle(source->GetDimStyle());
  FIsSpline = source->FIsSpline;
  FAnnotationType = source->FAnnotationType;
  FAnnotationHandle = source->FAnnotationHandle;
  FTextAnnotationHeight = source->FTextAnnotationHeight;
  FTextAnnotationWidth = source->FTextAnnotationWidth;
  FHookLine = source->FHookLine;
  FHookDirection = source->FHookDirection;
  FHorizontalDirection = source->FHorizontalDirection;
  FBlockColor = source->FBlockColor;
  FBlockOffset = source->FBlockOffset;
  FAnnotationOffset = source->FAnnotationOffset;
  FHooklessControls = source->FHooklessControls;
  // Copied together with the hookless points: without the flag, a later AddHookLine on the copy
  // would save points that already hold a hook as the file's own.
  FHasHook = source->FHasHook;
  // Comes after SetDimStyle, because setting a style drops the overrides of an existing set.
  FRefs.CopyProperties(source->FRefs, FConverter);
}

void TkvDXFLeader::ReleaseReferences()
{
  TkvDXFSpline::ReleaseReferences();
  if (FInsert) FInsert->ReleaseReferences();
  FRefs.Release();
}

void TkvDXFLeader::FreeOwnedParts()
{
  TkvDXFSpline::FreeOwnedParts();
  FInsert.reset();
  FRefs.Free();
}

void TkvDXFLeader::SetArrowSize(double AValue)
{
  // Written as a negation so that a value that is not a number is refused along with negative
  // ones.
  if (!(AValue >= 0)) return;
  TkvDXFDimensionProperties* set = Props();
  set->SetArrowSize(AValue);
  // With the scale at 1, the size just given is the size drawn: 3 stays 3 even if the scale was 2.
  set->SetScale(1);
}

void TkvDXFLeader::SetArrowType(int AValue)
{
  Props()->SetLeaderArrowByIndex(CheckedArrowType(AValue));
  if (FInsert) FInsert->SetBlock(nullptr);
}

void TkvDXFLeader::SetDIMLDRBLK(TkvDXFEntity* AValue)
{
  Props()->SetDIMLDRBLK(AValue);
  if (FInsert) FInsert->SetBlock(nullptr);
}

std::vector<TFPoint> TkvDXFLeader::FileControlPoints() const
{
  if (FHasHook) return FHooklessControls;
  std::vector<TFPoint> points(static_cast<size_t>(ControlCount()));
  for (int i = 0; i < ControlCount(); ++i) points[static_cast<size_t>(i)] = GetControlPoint(i);
  return points;
}

void TkvDXFLeader::AddHookVertex(int AHookDir, const TFPoint& ADirection)
{
  TFPointList& points = Controls();
  if (points.Count() == 0) return;
  const TkvDXFDimensionStyle* style = FRefs.Style();
  // A size or scale of 0 falls back to the style's, each on its own. Without a style the 0 stays,
  // and the new vertex falls on the last point.
  double size = GetArrowSize();
  if (size == 0 && style) size = style->GetArrowSize();
  double scale = GetArrowScale();
  if (scale == 0 && style) scale = style->GetScale();
  const double s = size * scale;
  const TFPoint v = AHookDir != 1 ? ScalePoint(ADirection, -1) : ADirection;
  // Held as a copy, because the list changes in the next two steps. With last (10, 5), direction
  // (1, 0), AHookDir 1 and s = 2.5, the path ends in (12.5, 5), (10, 5).
  const TFPoint last = points.Last();
  points.Add(last);
  points.SetItem(points.Count() - 2, SumFPoints(last, ScalePoint(v, s)));
}

namespace {

// The segment from AFrom to ATo lies more than 15 degrees off the horizontal ADirection, either way along it (false
// for a segment of no length).
bool SegmentSlants(const TFPoint& AFrom, const TFPoint& ATo, const TFPoint& ADirection)
{
  const TFPoint segment = SubtractPoint(ATo, AFrom);
  const double length = VectorLength(segment) * VectorLength(ADirection);
  if (length <= 1e-12) return false;
  // Dividing by both lengths leaves the cosine of the angle, and the absolute value makes both
  // senses equal. Against (1, 0) the limit is about 0.966: a segment (10, 2) gives 0.981 and does
  // not slant, (10, 3) gives 0.958 and does.
  return std::fabs(DotProduct(segment, ADirection)) / length < std::cos(15 * M_PI / 180);
}

}  // namespace

bool TkvDXFLeader::LastSegmentSlants(const TFPoint& ADirection) const
{
  // Looks at the control points as they are now, including a hook already added, whereas
  // HookLineImplied looks at the points of the file.
  const int n = ControlCount();
  return n >= 2 && SegmentSlants(GetControlPoint(n - 2), GetControlPoint(n - 1), ADirection);
}

bool TkvDXFLeader::HookLineImplied(int AAnnotation) const
{
  if (FHookLine || AAnnotation == 3) return false;
  const std::vector<TFPoint> points = FileControlPoints();
  const size_t n = points.size();
  return n >= 2 && SegmentSlants(points[n - 2], points[n - 1], GetHorizontalDirection());
}

void TkvDXFLeader::AddHookLine(bool AFlag, int AHookDir, double AWidth, double AGap, int AAnnotation,
                               const TFPoint& ADirection)
{
  TFPointList& points = Controls();
  // A leader read without control points (DWG files allow it) has nothing to hook.
  if (points.Count() == 0) return;
  // Leaves before the points are saved, so a call that changes nothing does not mark the leader as
  // hooked.
  if (AFlag && AAnnotation < 1) return;
  // Only the first call saves the points. A second one would otherwise save the moved points, and
  // FileControlPoints would return them as the file's.
  if (!FHasHook) {
    FHooklessControls.assign(points.Count(), TFPoint{});
    for (int i = 0; i < points.Count(); ++i) FHooklessControls[static_cast<size_t>(i)] = points[i];
    FHasHook = true;
  }
  if (!AFlag) AddHookVertex(AHookDir, ADirection);
  const TFPoint v = AHookDir != 1 ? ScalePoint(ADirection, -1) : ADirection;
  if (AAnnotation >= 1) {
    const int n = points.Count();
    // When the last segment is not level, its end is repeated so that the original vertex stays
    // and only the copy moves. With (0, 0), (10, 5), AFlag set, AHookDir 0, direction (1, 0),
    // width 20 and gap 1, the path becomes (0, 0), (10, 5), (31, 5). A level last segment is
    // changed in length instead.
    if (n > 1 && !IsNearlyEqualRel(points[n - 1].Y, points[n - 2].Y, 1e-9)) points.Add(points.Last());
    points.SetLast(SubtractPoint(points.Last(), ScalePoint(v, AWidth + AGap)));
  }
}
