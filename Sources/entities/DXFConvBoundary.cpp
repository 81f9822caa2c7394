// Boundary edges and boundary paths: copies, comparisons, reversal and the point sequences.
#include "entities/DXFConvBoundary.h"

#include <algorithm>
#include <cmath>

#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionTessellator.h"

// Holds the edge data of hatch boundaries, turns it into point sequences, and copies and compares
// whole paths. Setters or Assign fill an edge's defining data; CalcPoints then derives FPoints
// from it, and the point readers of the sequence classes look only at FPoints. Changing the data
// does not refresh the points, and a copy starts without them, so CalcPoints has to be called
// again after either. A path works on its edges through their virtual methods: AssignBoundary
// copies them with CopyEdge and Assign, and IsBoundaryEqual pairs them with IsEdgeEqual.
KV_IMPLEMENT_CLASS(Tkv2DCurve, TkvListObject)
KV_IMPLEMENT_CLASS(Tkv2DLine, Tkv2DCurve)
KV_IMPLEMENT_CLASS(Tkv2DPoints, Tkv2DCurve)
KV_IMPLEMENT_CLASS(Tkv2DArc, Tkv2DPoints)
KV_IMPLEMENT_CLASS(Tkv2DEllipse, Tkv2DArc)
KV_IMPLEMENT_CLASS(Tkv2DPolyline, Tkv2DPoints)
KV_IMPLEMENT_CLASS(Tkv2DSpline, Tkv2DPoints)
KV_IMPLEMENT_CLASS(Tkv2DBoundaryList, TkvListObject)

namespace {

// Serves both as an absolute tolerance for coordinates and as the relative tolerance for an arc's
// radius and parameters.
constexpr double kEdgeEps = 1e-9;

bool SameF2DPoint(const TF2DPoint& A, const TF2DPoint& B)
{
  return std::fabs(A.X - B.X) <= kEdgeEps && std::fabs(A.Y - B.Y) <= kEdgeEps;
}

// A missing list stays missing in the copy, so "no bulges" or "no weights" survives Assign instead
// of becoming an empty list.
std::unique_ptr<TkvDoubleList> CopyList(const TkvDoubleList* ASource)
{
  return ASource ? std::make_unique<TkvDoubleList>(*ASource) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Tkv2DCurve

void Tkv2DCurve::Assign(const Tkv2DCurve*) {}
void Tkv2DCurve::ClearPoints() {}
int Tkv2DCurve::GetCount() const { return 0; }
TF2DPoint Tkv2DCurve::GetEndPoint() const { return {}; }
uint8_t Tkv2DCurve::GetEdgeType() const { return EdgeTypeNone; }
TF2DPoint Tkv2DCurve::GetPoints(int) const { return {}; }
TF2DPoint Tkv2DCurve::GetStartPoint() const { return {}; }
void Tkv2DCurve::CalcPoints() {}
void Tkv2DCurve::Reverse(bool) {}
bool Tkv2DCurve::IsEdgeEqual(const Tkv2DCurve* AOther) const
{
  // Descendants call this first. It compares the virtual edge type, so an arc never equals an
  // ellipse although an ellipse also casts to Tkv2DArc.
  return AOther && AOther->GetEdgeType() == GetEdgeType();
}

// ---------------------------------------------------------------------------------------------------------------
// Tkv2DLine

void Tkv2DLine::Assign(const Tkv2DCurve* ASource)
{
  // A source of another class, or nil, leaves both points as they were.
  if (const auto* line = dynamic_cast<const Tkv2DLine*>(ASource)) {
    FStartPoint = line->FStartPoint;
    FEndPoint = line->FEndPoint;
  }
}

int Tkv2DLine::GetCount() const { return 2; }
uint8_t Tkv2DLine::GetEdgeType() const { return EdgeTypeLine; }
TF2DPoint Tkv2DLine::GetPoints(int AIndex) const { return AIndex == 0 ? FStartPoint : FEndPoint; }
void Tkv2DLine::Reverse(bool) { std::swap(FStartPoint, FEndPoint); }

bool Tkv2DLine::IsEdgeEqual(const Tkv2DCurve* AOther) const
{
  if (!Tkv2DCurve::IsEdgeEqual(AOther)) return false;
  const auto* other = dynamic_cast<const Tkv2DLine*>(AOther);
  return other && SameF2DPoint(FStartPoint, other->FStartPoint) && SameF2DPoint(FEndPoint, other->FEndPoint);
}

// ---------------------------------------------------------------------------------------------------------------
// Tkv2DPoints

Tkv2DPoints::Tkv2DPoints() = default;
Tkv2DPoints::~Tkv2DPoints() = default;

// The points are dropped even when the source turns out to be of another class. They are not
// copied from the source either, so the edge has none until CalcPoints runs.
void Tkv2DPoints::Assign(const Tkv2DCurve*) { ClearPoints(); }
void Tkv2DPoints::ClearPoints() { FPoints.reset(); }
int Tkv2DPoints::GetCount() const { return FPoints ? FPoints->Count() : 0; }

TF2DPoint Tkv2DPoints::GetEndPoint() const
{
  return FPoints && FPoints->Count() > 0 ? FPoints->List()[FPoints->Count() - 1] : TF2DPoint{};
}

// Only the missing list is handled here; the index check for built points is left to GetItem.
TF2DPoint Tkv2DPoints::GetPoints(int AIndex) const { return FPoints ? FPoints->GetItem(AIndex) : TF2DPoint{}; }

TF2DPoint Tkv2DPoints::GetStartPoint() const
{
  return FPoints && FPoints->Count() > 0 ? FPoints->List()[0] : TF2DPoint{};
}

// The returned reference is to the list FPoints owns, so it is good only until the next NewPoints,
// ClearPoints or Assign on this edge.
TF2DPointList& Tkv2DPoints::NewPoints(int ACapacity)
{
  FPoints = std::make_unique<TF2DPointList>();
  FPoints->SetCapacity(std::max(ACapacity, 4));
  return *FPoints;
}

// ---------------------------------------------------------------------------------------------------------------
// Tkv2DArc

void Tkv2DArc::SetCounterClockWise(bool AValue)
{
  // Only the direction bit changes; the ellipse's angle bit shares this byte and must be kept.
  FFlag = AValue ? (FFlag | ArcFlagCounterClockWise) : (FFlag & ~ArcFlagCounterClockWise);
}

void Tkv2DArc::Assign(const Tkv2DCurve* ASource)
{
  Tkv2DPoints::Assign(ASource);
  if (const auto* arc = dynamic_cast<const Tkv2DArc*>(ASource)) {
    FCenterPoint = arc->FCenterPoint;
    FFlag = arc->FFlag;
    FStartParam = arc->FStartParam;
    FEndParam = arc->FEndParam;
    FRadius = arc->FRadius;
  }
}

// Comes from the setting and not from FPoints, so it is above zero even while Points() is nil;
// GetPoints then answers (0, 0) for each index.
int Tkv2DArc::GetCount() const { return GetCirclePartsSetting() + 1; }
uint8_t Tkv2DArc::GetEdgeType() const { return EdgeTypeArc; }
double Tkv2DArc::AngleToParam(double AAngle) const { return AAngle; }

void Tkv2DArc::GetAxes(double& AMajor, double& AMinor, double& ASin, double& ACos) const
{
  AMajor = FRadius;
  AMinor = FRadius;
  ASin = 0;
  ACos = 1;
}

// Works on an ascending range s to e in either direction and only walks it backwards for a
// clockwise arc. Ellipses use the same code: AngleToParam and GetAxes are the two places where
// they differ.
void Tkv2DArc::CalcPoints()
{
  const int count = GetCount();
  TF2DPointList& points = NewPoints(count);
  double s = FStartParam, e = FEndParam;
  // Clockwise parameters are mirrored angles, so negating and exchanging them gives an ascending
  // range. Start 0 and end 90 become s = -90 and e = 0, and the walk goes from 0 down a quarter
  // turn.
  if (!GetCounterClockWise()) {
    s = -FEndParam;
    e = -FStartParam;
  }
  s = FloatMod(s, 360);
  e = FloatMod(e, 360);
  double a, b, sinR, cosR;
  GetAxes(a, b, sinR, cosR);
  s = AngleToParam(s);
  e = AngleToParam(e);
  // The end must lie after the start. From 300 to 30, e becomes 390 and the sweep is 90; equal
  // ends become a full turn. This has to follow AngleToParam, which can give an ellipse a negative
  // value, and precede the change to radians because it adds degrees.
  if (e < s || IsNearlyEqualRel(e, s, 1e-9)) e += 360;
  const int n = count - 1;
  s = DegreesToRadians(s);
  e = DegreesToRadians(e);
  const double step = (e - s) / n;
  // A clockwise arc starts at the upper end and steps down, so the first point built is still the
  // arc's own start.
  double t = GetCounterClockWise() ? s : e;
  const double advance = GetCounterClockWise() ? step : -step;
  for (int i = 0; i <= n; ++i) {
    const double x = a * std::cos(t), y = b * std::sin(t);
    // The point is computed on the unrotated axes, turned by the major axis' direction and then
    // moved to the centre. For a circle the sine is 0 and the cosine 1, so the turn changes
    // nothing.
    points.Add({FCenterPoint.X + x * cosR - y * sinR, FCenterPoint.Y + x * sinR + y * cosR});
    t += advance;
  }
}

void Tkv2DArc::Reverse(bool ARecalc)
{
  // Example: counter-clockwise 30 to 90 becomes clockwise with parameters 270 and 330. CalcPoints
  // negates these to the range 30 to 90 and walks it from 90 down to 30, which is the same arc
  // backwards.
  SetCounterClockWise(!GetCounterClockWise());
  const double start = FStartParam;
  FStartParam = 360 - FEndParam;
  FEndParam = 360 - start;
  // Without ARecalc the points built earlier remain, still in the old order.
  if (ARecalc) CalcPoints();
}

bool Tkv2DArc::IsEdgeEqual(const Tkv2DCurve* AOther) const
{
  if (!Tkv2DCurve::IsEdgeEqual(AOther)) return false;
  const auto* other = dynamic_cast<const Tkv2DArc*>(AOther);
  return other && FFlag == other->FFlag && SameF2DPoint(FCenterPoint, other->FCenterPoint) &&
         IsNearlyEqualRel(FRadius, other->FRadius, kEdgeEps) &&
         IsNearlyEqualRel(FStartParam, other->FStartParam, kEdgeEps) &&
         IsNearlyEqualRel(FEndParam, other->FEndParam, kEdgeEps);
}

// ---------------------------------------------------------------------------------------------------------------
// Tkv2DEllipse

Tkv2DEllipse::Tkv2DEllipse() { FFlag |= ArcFlagAngleInParam; }

void Tkv2DEllipse::SetIsAngleInParam(bool AValue)
{
  FFlag = AValue ? (FFlag | ArcFlagAngleInParam) : (FFlag & ~ArcFlagAngleInParam);
}

void Tkv2DEllipse::Assign(const Tkv2DCurve* ASource)
{
  Tkv2DArc::Assign(ASource);
  if (const auto* ellipse = dynamic_cast<const Tkv2DEllipse*>(ASource)) FMajorPoint = ellipse->FMajorPoint;
}

uint8_t Tkv2DEllipse::GetEdgeType() const { return EdgeTypeEllipse; }
// Overrides the arc's version, which would otherwise toggle the flag and exchange the parameters.
void Tkv2DEllipse::Reverse(bool) {}

bool Tkv2DEllipse::IsEdgeEqual(const Tkv2DCurve* AOther) const
{
  if (!Tkv2DArc::IsEdgeEqual(AOther)) return false;
  const auto* other = dynamic_cast<const Tkv2DEllipse*>(AOther);
  return other && SameF2DPoint(FMajorPoint, other->FMajorPoint);
}

// Converts the angle seen from the centre into the parameter t of (a cos t, b sin t), using tan t
// = tan(angle) / ratio. With ratio 0.5, 45 degrees gives atan(2), about 63.4. Without the flag the
// value already is a parameter and passes through.
double Tkv2DEllipse::AngleToParam(double AAngle) const
{
  if (!GetIsAngleInParam()) return AAngle;
  const double radians = DegreesToRadians(AAngle);
  const double c = std::cos(radians), sn = std::sin(radians);
  // At 90 and 270 degrees angle and parameter coincide, and the tangent cannot be formed there.
  if (std::fabs(c) <= 1e-6) return AAngle;
  double p = RadiansToDegrees(std::atan((sn / c) / FRadius));
  // atan answers only for the right half, so left-half angles need half a turn more: with ratio
  // 0.5, 135 gives -63.4 and then 116.6. Angles between 270 and 360 keep a negative result, which
  // CalcPoints evens out by adding a turn to the end.
  if (c < 0) {
    p += 180;
    p -= 360 * std::floor(p / 360);
  }
  return p;
}

// FRadius is a ratio here, not a length. A major point of (3, 4) with ratio 0.5 gives radii 5 and
// 2.5, sine 0.8 and cosine 0.6.
void Tkv2DEllipse::GetAxes(double& AMajor, double& AMinor, double& ASin, double& ACos) const
{
  AMajor = std::hypot(FMajorPoint.X, FMajorPoint.Y);
  AMinor = AMajor * FRadius;
  const double angle = std::atan2(FMajorPoint.Y, FMajorPoint.X);
  ASin = std::sin(angle);
  ACos = std::cos(angle);
}

// ---------------------------------------------------------------------------------------------------------------
// Tkv2DPolyline

Tkv2DPolyline::Tkv2DPolyline() : FVertexes(std::make_unique<TF2DPointList>()) {}
Tkv2DPolyline::~Tkv2DPolyline() = default;

void Tkv2DPolyline::AddVertex(const TF2DPoint& P) { FVertexes->Add(P); }

// With three vertices and no bulges so far, two zeros are added first and the value lands at index
// 2, beside the third vertex. Call it after the AddVertex it belongs to.
void Tkv2DPolyline::AddBulge(double AValue)
{
  if (!FBulges) {
    FBulges = std::make_unique<TkvDoubleList>();
    FBulges->SetCapacity(FVertexes->Count());
  }
  while (FBulges->Count() < FVertexes->Count() - 1) FBulges->Add(0.0);
  FBulges->Add(AValue);
}

// The closed bit and any built points are left alone; ClearPoints drops the latter.
void Tkv2DPolyline::Clear()
{
  FVertexes->Clear();
  FBulges.reset();
}

TF2DPoint Tkv2DPolyline::GetVertex(int AIndex) const
{
  return AIndex >= 0 && AIndex < FVertexes->Count() ? FVertexes->List()[AIndex] : TF2DPoint{};
}

double Tkv2DPolyline::GetBulge(int AIndex) const
{
  return FBulges && AIndex >= 0 && AIndex < FBulges->Count() ? FBulges->List()[AIndex] : 0.0;
}

// Points into the vertex list itself, so do not keep it across a change of the vertices.
const TF2DPoint* Tkv2DPolyline::GetLastVertex() const
{
  return FVertexes->Count() > 0 ? &FVertexes->List()[FVertexes->Count() - 1] : nullptr;
}

void Tkv2DPolyline::SetClosed(bool AValue) { FProps = AValue ? (FProps | 1) : (FProps & ~1); }

void Tkv2DPolyline::Assign(const Tkv2DCurve* ASource)
{
  Tkv2DPoints::Assign(ASource);
  if (const auto* polyline = dynamic_cast<const Tkv2DPolyline*>(ASource)) {
    FProps = polyline->FProps;
    FVertexes->Assign(polyline->FVertexes.get());
    FBulges = CopyList(polyline->FBulges.get());
  }
}

// Answers before CalcPoints has run, whereas the inherited GetStartPoint reads the built points.
TF2DPoint Tkv2DPolyline::GetEndPoint() const
{
  if (const TF2DPoint* last = GetLastVertex()) return *last;
  return Tkv2DPoints::GetEndPoint();
}

uint8_t Tkv2DPolyline::GetEdgeType() const { return EdgeTypePolyline; }

void Tkv2DPolyline::CalcPoints()
{
  TF2DPointList& points = NewPoints(4);
  const int n = FVertexes->Count();
  const TF2DPoint* v = FVertexes->List();
  std::unique_ptr<TkvGeneratorShapeEdge> tessellator;
  for (int i = 0; i < n; ++i) {
    const double bulge = GetBulge(i);
    // The exact comparison is enough, because padded and missing bulges are exactly 0.0. A
    // straight segment adds just its start; the next vertex supplies its end.
    if (bulge == 0) {
      points.Add(v[i]);
      continue;
    }
    // Created at the first bulge and reused for later ones; it appends straight to the list being
    // filled, which keeps arcs and plain vertices in order.
    if (!tessellator) {
      tessellator = std::make_unique<TkvGeneratorShapeEdge>();
      tessellator->SetNumberCirclePart(static_cast<uint32_t>(GetCirclePartsSetting()));
      tessellator->SetBaseList(&points);
    }
    tessellator->CreateBulgesArc(F2DPointTo3D(v[i]), F2DPointTo3D(v[i + 1 < n ? i + 1 : 0]), bulge);
  }
}

void Tkv2DPolyline::Reverse(bool) {}

bool Tkv2DPolyline::IsEdgeEqual(const Tkv2DCurve* AOther) const
{
  if (!Tkv2DCurve::IsEdgeEqual(AOther)) return false;
  const auto* other = dynamic_cast<const Tkv2DPolyline*>(AOther);
  // The HasBulge comparison comes first so that FBulges is only dereferenced when both lists
  // exist. A list holding only zeros still counts as bulges and differs from no list.
  return other && FProps == other->FProps && HasBulge() == other->HasBulge() &&
         (!HasBulge() || FBulges->IsEqual(other->FBulges.get())) && FVertexes->IsEqual(other->FVertexes.get());
}

// ---------------------------------------------------------------------------------------------------------------
// Tkv2DSpline

Tkv2DSpline::Tkv2DSpline()
    : FControls(std::make_unique<TF2DPointList>()), FFitPoints(std::make_unique<TF2DPointList>()),
      FKnots(std::make_unique<TkvDoubleList>())
{
}

Tkv2DSpline::~Tkv2DSpline() = default;

void Tkv2DSpline::AddControl(const TF2DPoint& P) { FControls->Add(P); }
void Tkv2DSpline::AddKnot(double AValue) { FKnots->Add(AValue); }

// Unlike AddBulge this pads nothing, so weights must be added in control point order. They affect
// the curve only when the rational bit is set.
void Tkv2DSpline::AddWeight(double AValue)
{
  if (!FWeights) FWeights = std::make_unique<TkvDoubleList>();
  FWeights->Add(AValue);
}

TF2DPoint Tkv2DSpline::GetControl(int AIndex) const
{
  return AIndex >= 0 && AIndex < FControls->Count() ? FControls->List()[AIndex] : TF2DPoint{};
}

TF2DPoint Tkv2DSpline::GetFitPoint(int AIndex) const
{
  return AIndex >= 0 && AIndex < FFitPoints->Count() ? FFitPoints->List()[AIndex] : TF2DPoint{};
}

double Tkv2DSpline::GetKnot(int AIndex) const
{
  return AIndex >= 0 && AIndex < FKnots->Count() ? FKnots->List()[AIndex] : 0.0;
}

const TF2DPoint* Tkv2DSpline::GetLastVertex() const
{
  return FControls->Count() > 0 ? &FControls->List()[FControls->Count() - 1] : nullptr;
}

void Tkv2DSpline::SetDegree(int AValue)
{
  // Keeps the rational and periodic bits and cuts the degree to a byte: 259 is stored as 3.
  FParams = (FParams & ~SplineParamsDegreeMask) | (static_cast<uint32_t>(AValue) & SplineParamsDegreeMask);
}

void Tkv2DSpline::SetRational(bool AValue)
{
  FParams = AValue ? (FParams | SplineParamsRational) : (FParams & ~SplineParamsRational);
}

void Tkv2DSpline::SetPeriodic(bool AValue)
{
  FParams = AValue ? (FParams | SplineParamsPeriodic) : (FParams & ~SplineParamsPeriodic);
}

void Tkv2DSpline::Assign(const Tkv2DCurve* ASource)
{
  Tkv2DPoints::Assign(ASource);
  if (const auto* spline = dynamic_cast<const Tkv2DSpline*>(ASource)) {
    FParams = spline->FParams;
    FControls->Assign(spline->FControls.get());
    FKnots->Assign(spline->FKnots.get());
    FWeights = CopyList(spline->FWeights.get());
    FFitPoints->Assign(spline->FFitPoints.get());
    FStartTangent = spline->FStartTangent;
    FEndTangent = spline->FEndTangent;
  }
}

uint8_t Tkv2DSpline::GetEdgeType() const { return EdgeTypeSpline; }

void Tkv2DSpline::CalcPoints()
{
  TF2DPointList& points = NewPoints(4);
  TkvGeneratorShapeEdge tessellator;
  tessellator.SetNumberSplinePart(static_cast<uint32_t>(GetSplinePartsSetting()));
  tessellator.SetBaseList(&points);
  const int degree = GetDegree();
  if (TkvGeneratorShapeEdge::IsBSpline(degree)) {
    // Weights stored on a spline that is not rational are kept but not used for the curve.
    tessellator.CreateBSpline(*FControls, *FKnots, GetRational() ? FWeights.get() : nullptr, degree);
  } else {
    // The cubic evaluation pads the knots it is given: the stored knots stay as read.
    TkvDoubleList knots(*FKnots);
    // The step is the reciprocal of the part count, for example 0.125 for 8 parts, so the count
    // must be set before this call.
    tessellator.CreateSplineByKnots(*FControls, knots, 1.0 / tessellator.NumberSplinePart());
  }
}

void Tkv2DSpline::Reverse(bool) {}

bool Tkv2DSpline::IsEdgeEqual(const Tkv2DCurve* AOther) const
{
  if (!Tkv2DCurve::IsEdgeEqual(AOther)) return false;
  const auto* other = dynamic_cast<const Tkv2DSpline*>(AOther);
  if (!other) return false;
  const bool knots = FKnots->Count() > 0, otherKnots = other->FKnots->Count() > 0;
  // Only knots and controls decide; degree, flags, weights and fit data take no part.
  return knots == otherKnots && (!knots || FKnots->IsEqual(other->FKnots.get())) &&
         FControls->IsEqual(other->FControls.get());
}

// ---------------------------------------------------------------------------------------------------------------
// Tkv2DBoundaryList

Tkv2DBoundaryList::~Tkv2DBoundaryList() { Clear(); }

void Tkv2DBoundaryList::SetCount(int AValue)
{
  // Checked before the cast, which would turn a negative value into a huge size.
  if (AValue < 0) plat::ListIndexError(AValue);
  FObjects.resize(static_cast<size_t>(AValue), nullptr);
}

int Tkv2DBoundaryList::Add(Tkv2DCurve* AEdge)
{
  FObjects.push_back(AEdge);
  return Count() - 1;
}

void Tkv2DBoundaryList::Insert(int AIndex, Tkv2DCurve* AEdge)
{
  // An index equal to Count is allowed and appends.
  if (AIndex < 0 || AIndex > Count()) plat::ListIndexError(AIndex);
  FObjects.insert(FObjects.begin() + AIndex, AEdge);
}

void Tkv2DBoundaryList::Delete(int AIndex)
{
  if (AIndex < 0 || AIndex >= Count()) plat::ListIndexError(AIndex);
  FObjects.erase(FObjects.begin() + AIndex);
}

Tkv2DCurve* Tkv2DBoundaryList::GetItem(int AIndex) const
{
  if (AIndex < 0 || AIndex >= Count()) plat::ListIndexError(AIndex);
  return FObjects[static_cast<size_t>(AIndex)];
}

void Tkv2DBoundaryList::SetItem(int AIndex, Tkv2DCurve* AEdge)
{
  if (AIndex < 0 || AIndex >= Count()) plat::ListIndexError(AIndex);
  FObjects[static_cast<size_t>(AIndex)] = AEdge;
}

void Tkv2DBoundaryList::Clear()
{
  std::vector<Tkv2DCurve*> edges;
  // The list is emptied before the first edge is freed, so the path never holds a pointer to a
  // freed edge.
  edges.swap(FObjects);
  for (Tkv2DCurve* edge : edges) FreeObject(edge);
}

void Tkv2DBoundaryList::CopyFrom(const Tkv2DBoundaryList& AList, int AIndex, int ACount)
{
  const int first = std::clamp(AIndex, 0, AList.Count());
  // The sum is formed in 64 bits so a very large ACount cannot overflow. With 5 edges, AIndex 3
  // and ACount 10 the range is 3 to 5, two edges; a negative ACount gives none.
  const int last = static_cast<int>(std::clamp<int64_t>(int64_t(first) + ACount, first, AList.Count()));
  // The former entries are dropped without being freed, and the type and source handles stay.
  // Until the caller unlinks the shared edges from AList, both paths would free them.
  FObjects.assign(AList.FObjects.begin() + first, AList.FObjects.begin() + last);
}

void Tkv2DBoundaryList::AssignBoundary(const TObject* AObject)
{
  Clear();
  FSourceHandles.clear();
  std::vector<Tkv2DCurve*> source;
  if (const auto* path = dynamic_cast<const Tkv2DBoundaryList*>(AObject)) {
    FBoundaryType = path->FBoundaryType;
    FSourceHandles = path->FSourceHandles;
    source = path->FObjects;
  } else if (PlainEdgeList(AObject, source)) {
    FBoundaryType = 0;
  }
  // Skipped edges leave no gap, so positions can differ from the source. release() hands each copy
  // to this path, which frees it in Clear.
  for (const Tkv2DCurve* edge : source)
    if (TObjectPtr<Tkv2DCurve> copy = CopyEdge(edge)) FObjects.push_back(copy.release());
}

bool Tkv2DBoundaryList::IsBoundaryEqual(const Tkv2DBoundaryList* AList) const
{
  if (!AList || AList->FBoundaryType != FBoundaryType || AList->Count() != Count()) return false;
  // Marks partners already taken, so repeated edges are counted: A, A, B does not equal A, B, B,
  // because the second A finds no free partner.
  std::vector<bool> used(AList->FObjects.size(), false);
  for (const Tkv2DCurve* edge : FObjects) {
    bool matched = false;
    for (size_t j = 0; j < AList->FObjects.size() && !matched; ++j) {
      if (used[j]) continue;
      const Tkv2DCurve* other = AList->FObjects[j];
      // An empty place matches only another empty place.
      const bool same = edge ? edge->IsEdgeEqual(other) : other == nullptr;
      if (same) used[j] = matched = true;
    }
    if (!matched) return false;
  }
  return true;
}

// Fills AEdges with the list's own pointers, not copies, so ownership does not move. The entries
// are cast unchecked: the caller must know that the list holds edges. AEdges is emptied even when
// the answer is false.
bool PlainEdgeList(const TObject* AObject, std::vector<Tkv2DCurve*>& AEdges)
{
  AEdges.clear();
  plat::TList* list = nullptr;
  TkvList* typed = nullptr;
  switch (PointerListKind(const_cast<TObject*>(AObject), list, typed)) {
    case 1:
      for (int i = 0; i < list->Count(); ++i) AEdges.push_back(static_cast<Tkv2DCurve*>(list->Get(i)));
      return true;
    case 2:
      for (int i = 0; i < typed->Count(); ++i) AEdges.push_back(static_cast<Tkv2DCurve*>(typed->List()[i]));
      return true;
    default: return false;
  }
}

TObjectPtr<Tkv2DCurve> CopyEdge(const Tkv2DCurve* ASource)
{
  if (!ASource) return nullptr;
  // Uses the object's actual class, so an ellipse reached through a Tkv2DCurve pointer is copied
  // as an ellipse, and the virtual Assign then fills in its data.
  TObjectPtr<Tkv2DCurve> copy = CreateInstance<Tkv2DCurve>(ASource->ClassType());
  if (copy) copy->Assign(ASource);
  return copy;
}
