// The filled areas: poly-polygon, gradient polygon, curve polygon and hatch, and their registration.
#include "entities/DXFConvHatch.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <mutex>
#include <utility>

#include "document/DXFConvDocument.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvRoutines.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"

// Models filled areas as a chain of four classes, each adding a layer: plain boundary polylines, a
// gradient, boundary curves lying in a plane of their own, and pattern lines. Loaded in the base
// class drives the chain through virtual steps: matrix, inherited load, polylines, closing, box,
// pattern lines. The descendants override those steps, so the built polylines and the box are
// shared state that later steps rely on. FillTrapezoids stands apart and cuts any set of
// boundaries into trapezoids for filling. Boundary and pattern data are owned by the entity and
// may be gone after FreeOwnedParts, hence the null tests.
KV_IMPLEMENT_CLASS(TkvCADPolyPolygon, TkvDXFObjectEntityLineType)
KV_IMPLEMENT_CLASS(TkvCADGradientPolygon, TkvCADPolyPolygon)
KV_IMPLEMENT_CLASS(TkvCADCurvePolygon, TkvCADGradientPolygon)
KV_IMPLEMENT_CLASS(TkvCADHatch, TkvCADCurvePolygon)

std::span<const TClass> HatchModelClasses()
{
  // The array is static because the returned span merely points at it and must stay valid after
  // the call.
  static const TClass classes[] = {
      Tkv2DCurve::StaticClass(),        Tkv2DLine::StaticClass(),         Tkv2DPoints::StaticClass(),
      Tkv2DArc::StaticClass(),          Tkv2DEllipse::StaticClass(),      Tkv2DPolyline::StaticClass(),
      Tkv2DSpline::StaticClass(),       Tkv2DBoundaryList::StaticClass(), TkvCADPolyPolygon::StaticClass(),
      TkvCADGradientPolygon::StaticClass(), TkvCADCurvePolygon::StaticClass(), TkvCADHatch::StaticClass()};
  return classes;
}

void RegisterHatchClasses()
{
  // The document classes go in first, on each call; the hatch classes follow once per process,
  // even with several threads calling, and the table is sorted after the last one is added.
  RegisterDocumentClasses();
  static std::once_flag once;
  std::call_once(once, [] {
    TkvGlobalkvTypes& types = GlobalkvTypes();
    for (const TClass c : HatchModelClasses()) types.AddClass(c);
    types.Sort();
  });
}

// ---------------------------------------------------------------------------------------------------------------
// TkvCADPolyPolygon

TkvCADPolyPolygon::TkvCADPolyPolygon() : FBox(BadRectSentinel) {}
TkvCADPolyPolygon::~TkvCADPolyPolygon() = default;

bool TkvCADPolyPolygon::ApplyPatternRotation(double) { return false; }
bool TkvCADPolyPolygon::ApplyPatternScale(double) { return false; }
void TkvCADPolyPolygon::UpdateMatrix() {}
void TkvCADPolyPolygon::ClearBoundaryData() {}

// Appends the first point to each polyline whose ends differ by more than 1e-9 in X or Y. For
// example (0,0) (4,0) (4,3) gets a fourth point (0,0), while a polyline already ending at (0,0)
// stays as it is, so a second call adds nothing. A single point equals itself and is left alone.
void TkvCADPolyPolygon::CloseBoundaries()
{
  for (const auto& polyline : FBoundaryPolylines) {
    if (!polyline || polyline->Count() == 0) continue;
    // Held by value, so Add is not handed a reference into the very list it is growing.
    const TF2DPoint first = polyline->List()[0];
    const TF2DPoint last = polyline->List()[polyline->Count() - 1];
    if (!(std::fabs(first.X - last.X) <= 1e-9 && std::fabs(first.Y - last.Y) <= 1e-9)) polyline->Add(first);
  }
}

TFRect TkvCADPolyPolygon::CalcBox(TkvDXFConverter*, const TFRect& ABox) const { return ABox; }
UnicodeString TkvCADPolyPolygon::GetHatchName() const { return u"SOLID"; }
bool TkvCADPolyPolygon::GetSolidFill() const { return true; }
void TkvCADPolyPolygon::BuildBoundaries(TkvDXFConverter*) {}
void TkvCADPolyPolygon::BuildPatternLines() {}
void TkvCADPolyPolygon::SetHatchName(const UnicodeString&) {}
void TkvCADPolyPolygon::SetSolidFill(bool) {}

TkvCADEntities TkvCADPolyPolygon::GetEntType() const { return cePolyPolygon; }
// The stored box is in the coordinates of the boundary polylines; CalcBox gives a descendant the
// chance to move it into the drawing.
TFRect TkvCADPolyPolygon::GetBox() const { return CalcBox(GetConverter(), FBox); }

void TkvCADPolyPolygon::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFObjectEntityLineType::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvCADPolyPolygon*>(ASource);
  // The self test must come before the clear: assigning an entity to itself would otherwise empty
  // the polylines it is about to copy.
  if (!source || source == this) return;
  FFillMode = source->FFillMode;
  FBoundaryPolylines.clear();
  // A deep copy, so the two entities share no polyline; null and empty ones are dropped, and
  // indexes may therefore differ from the source's.
  for (const auto& polyline : source->FBoundaryPolylines)
    if (polyline && polyline->Count() > 0) FBoundaryPolylines.push_back(std::make_unique<TF2DPointList>(*polyline));
}

void TkvCADPolyPolygon::ReleaseReferences()
{
  TkvDXFObjectEntityLineType::ReleaseReferences();
  FBoundaryPolylines.clear();
}

void TkvCADPolyPolygon::FreeOwnedParts()
{
  TkvDXFObjectEntityLineType::FreeOwnedParts();
  FBoundaryPolylines.clear();
  // ReleaseReferences empties the vector as well; here its storage is asked to go too.
  FBoundaryPolylines.shrink_to_fit();
}

// The order matters. The matrix and the layer are ready before the inherited step, the polylines
// are built and then closed before they are measured, and the pattern lines come last because
// their generation takes both the polylines and the box.
void TkvCADPolyPolygon::Loaded(TkvDXFConverter* AConverter)
{
  UpdateMatrix();
  if (AConverter && !GetLayer()) SetLayer(AConverter->LayerByName(u"0"));
  TkvDXFObjectEntityLineType::Loaded(AConverter);
  BuildBoundaries(AConverter);
  CloseBoundaries();
  FBox = BadRectSentinel;
  for (const auto& polyline : FBoundaryPolylines) {
    if (!polyline) continue;
    for (int i = 0; i < polyline->Count(); ++i) GrowBox(FBox, F2DPointTo3D(polyline->List()[i]));
  }
  // The bottom still holding the sentinel means no point was added. The box then stays invalid,
  // which IsInvalidBox callers test for, and no pattern lines are generated.
  if (FBox.Bottom != BadRectSentinel.Bottom) {
    NormalizeFRect(FBox);
    BuildPatternLines();
  }
}

// ---------------------------------------------------------------------------------------------------------------
// TkvCADGradientPolygon

TkvCADGradientPolygon::TkvCADGradientPolygon()
{
  FGradientColor[0] = ColorCADOf(acRGBColor, GradientDefaultColor0);
  FGradientColor[1] = ColorCADOf(acRGBColor, GradientDefaultColor1);
}

TkvColorCAD TkvCADGradientPolygon::GetGradientColorCAD(int AIndex) const
{
  // An index other than 0 or 1 answers colour index 7 instead of reading past the array; the
  // setter ignores such an index.
  return AIndex == 0 || AIndex == 1 ? FGradientColor[AIndex] : ColorCADOf(acIndexColor, 7);
}

void TkvCADGradientPolygon::SetGradientColorCAD(int AIndex, const TkvColorCAD& AValue)
{
  if (AIndex == 0 || AIndex == 1) FGradientColor[AIndex] = AValue;
}

TColor TkvCADGradientPolygon::GetGradientColor(int AIndex) const
{
  return ColorCADToColor(GetGradientColorCAD(AIndex));
}

void TkvCADGradientPolygon::SetGradientAngle(double AValue)
{
  // An angle that ReduceAngle refuses leaves the previous one in place.
  if (ReduceAngle(AValue)) FGradientAngle = AValue;
}

UnicodeString TkvCADGradientPolygon::GetGradientName() const
{
  if (FType == gtOther) return u"UNKNOWN";
  // The type is used as an index, so GradientNames must keep the order of TkvGradientType. A type
  // past the table gives an empty name.
  return FType < GradientNames.size() ? UnicodeString(GradientNames[FType]) : UnicodeString();
}

// Trailing zero characters are cut off first, and a name with nothing left means no gradient. The
// rest is upper-cased and compared with the table, so case does not matter. An unmatched name
// becomes gtOther and its text is not kept: GetGradientName then answers UNKNOWN.
void TkvCADGradientPolygon::SetGradientName(const UnicodeString& AValue)
{
  std::u16string_view name = AValue;
  while (!name.empty() && name.back() == u'\0') name.remove_suffix(1);
  if (name.empty()) {
    FType = gtNone;
    return;
  }
  const UnicodeString upper = UpperCase(name);
  for (int kind = gtCurved; kind <= gtInvSpherical; ++kind)
    if (upper == GradientNames[static_cast<size_t>(kind)]) {
      FType = static_cast<TkvGradientType>(kind);
      return;
    }
  FType = gtOther;
}

// An explicitly set name wins; without one, a gradient answers GRADIENT and anything else falls
// back to the inherited SOLID.
UnicodeString TkvCADGradientPolygon::GetHatchName() const
{
  if (!FHatchName.empty()) return FHatchName;
  return FType != gtNone ? UnicodeString(u"GRADIENT") : TkvCADPolyPolygon::GetHatchName();
}

void TkvCADGradientPolygon::SetHatchName(const UnicodeString& AValue) { FHatchName = AValue; }

TkvCADEntities TkvCADGradientPolygon::GetEntType() const { return ceGradientPolygon; }

void TkvCADGradientPolygon::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvCADPolyPolygon::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvCADGradientPolygon*>(ASource);
  if (!source || source == this) return;
  FGradientColor[0] = source->FGradientColor[0];
  FGradientColor[1] = source->FGradientColor[1];
  FType = source->FType;
  FGradientAngle = source->FGradientAngle;
  FGradientUseCenter = source->FGradientUseCenter;
  FGradientOneColor = source->FGradientOneColor;
  FGradientTint = source->FGradientTint;
  FHatchName = source->FHatchName;
}

bool IsGradientPolygon(const TkvDXFEntity* AEntity)
{
  // The class alone does not decide, since curve polygons and hatches descend from the gradient
  // polygon too; the gradient type must also be set.
  const auto* gradient = dynamic_cast<const TkvCADGradientPolygon*>(AEntity);
  return gradient && gradient->GetGradientType() != gtNone;
}

// Sweeps upwards over bands between neighbouring edge heights. Within a band no edge starts or
// ends, so the edges sorted by X pair up into trapezoids. False means a limit was hit, and
// ATrapezoids may then hold part of the area. The list is not cleared first, and entries already
// in it count towards AMaxCount.
bool FillTrapezoids(const TkvBoundaryPolylines& ABoundaries, bool ANonZero, size_t AMaxCount,
                    std::vector<TkvFillTrapezoid>& ATrapezoids)
{
  // Every edge upwards, with the way the boundary runs along it (+1 up, -1 down); level edges bound no band.
  struct TEdge {
    double X0, Y0, X1, Y1;
    int Dir;
    double XAt(double AY) const { return Y1 == Y0 ? X0 : X0 + (X1 - X0) * (AY - Y0) / (Y1 - Y0); }
  };
  std::vector<TEdge> edges;
  std::set<double> heights;
  const auto finite = [](const TF2DPoint& P) { return std::isfinite(P.X) && std::isfinite(P.Y); };
  for (const auto& boundary : ABoundaries) {
    if (!boundary) continue;
    const int n = boundary->Count();
    for (int i = 0; i < n; ++i) {
      // The last point is joined to the first, so open boundaries are closed here. On one already
      // closed this gives a zero-length edge, which the equal-Y test drops.
      const TF2DPoint a = boundary->GetItem(i), b = boundary->GetItem(i + 1 < n ? i + 1 : 0);
      if (!finite(a) || !finite(b) || a.Y == b.Y) continue;
      // An edge running from (4,10) down to (0,0) is stored as (0,0) to (4,10) with Dir -1: the
      // sweep needs Y0 below Y1, and the non-zero rule needs the direction that the swap would
      // lose.
      edges.push_back(a.Y < b.Y ? TEdge{a.X, a.Y, b.X, b.Y, 1} : TEdge{b.X, b.Y, a.X, a.Y, -1});
      heights.insert(a.Y);
      heights.insert(b.Y);
    }
  }
  if (edges.empty()) return true;
  std::sort(edges.begin(), edges.end(), [](const TEdge& A, const TEdge& B) { return A.Y0 < B.Y0; });
  // Relative to the total height, so the test works at any drawing scale: an area 100 high ignores
  // bands of 1e-10 or less. This also stops rounding from cutting ever smaller bands at a
  // crossing.
  const double thin = (*heights.rbegin() - *heights.begin()) * 1e-12;
  // The work is bounded as the output is: an area whose bands cross too many edges is refused too.
  constexpr size_t MaxVisits = 50000000;
  size_t visits = 0;
  size_t next = 0;
  std::vector<size_t> active;
  // The trapezoid each pair of edges (by index) ended the last band with, to be carried up when the pair goes on.
  std::map<std::pair<size_t, size_t>, size_t> open, reached;
  std::vector<std::pair<double, size_t>> order;
  // Crossings insert new heights into the set during the loop. Set iterators survive insertion,
  // and a cut height lies above the current one, so the next step picks it up as the bottom of the
  // following band.
  for (auto at = heights.begin(); std::next(at) != heights.end(); ++at) {
    const double bottom = *at;
    double top = *std::next(at);
    // Edges ending at or below the bottom leave and those starting there enter, so each active
    // edge spans the whole band. The edges are sorted by Y0, which lets one index do for the
    // entering ones.
    std::erase_if(active, [&](size_t AEdge) { return edges[AEdge].Y1 <= bottom; });
    while (next < edges.size() && edges[next].Y0 <= bottom) active.push_back(next++);
    reached.clear();
    visits += active.size();
    if (visits > MaxVisits) return false;
    if (top - bottom <= thin) {
      // With a band skipped, the trapezoids below no longer touch the next band, so none may be
      // carried on.
      open.clear();
      continue;
    }
    // Edges that cross inside the band (a boundary crossing itself or another) end it at the crossing: the band is
    // cut there until the edges keep their order across it, and the rest becomes a band of its own.
    for (bool cut = true; cut;) {
      const double middle = (bottom + top) / 2;
      order.clear();
      // Sorting at mid-height separates edges that meet in a point at the top or bottom of the
      // band, where their X values would tie.
      for (const size_t e : active) order.emplace_back(edges[e].XAt(middle), e);
      std::sort(order.begin(), order.end());
      cut = false;
      for (size_t i = 0; i + 1 < order.size(); ++i) {
        const TEdge& a = edges[order[i].second];
        const TEdge& b = edges[order[i + 1].second];
        const double below = a.XAt(bottom) - b.XAt(bottom), above = a.XAt(top) - b.XAt(top);
        // Neighbours cross when their X difference changes sign between bottom and top. Touching
        // at an end gives a difference of 0 and needs no cut.
        if (!((below > 0 && above < 0) || (below < 0 && above > 0))) continue;
        // Linear interpolation to the height where the difference is 0. With bottom 0, top 10,
        // below -2 and above 3, y is 0 + 10 * -2 / -5 = 4.
        const double y = bottom + (top - bottom) * below / (below - above);
        if (y - bottom <= thin || top - y <= thin) continue;
        // Lowering the top moves the middle, so the order is worked out again until a pass finds
        // no crossing; the order used below is from that last pass.
        top = y;
        cut = true;
      }
      visits += active.size();
      if (visits > MaxVisits) return false;
      if (cut) heights.insert(top);
    }
    int winding = 0;
    size_t left = 0;
    for (const auto& [x, e] : order) {
      // Inside means a non-zero sum of directions or an odd number of edges passed. Two nested
      // squares running the same way give sums 1, 2, 1, 0: one filled span under the non-zero
      // rule, but two spans with a hole between them under the even-odd rule.
      const bool before = ANonZero ? winding != 0 : (winding & 1) != 0;
      winding += ANonZero ? edges[e].Dir : 1;
      const bool after = ANonZero ? winding != 0 : (winding & 1) != 0;
      if (!before && after) left = e;
      if (!before || after) continue;
      const TEdge& l = edges[left];
      const TEdge& r = edges[e];
      const TF2DPoint topLeft{l.XAt(top), top}, topRight{r.XAt(top), top};
      // The same two straight edges bounded a piece that ended at this band's bottom, so raising
      // its top gives the same area with fewer trapezoids.
      if (const auto it = open.find({left, e}); it != open.end()) {
        TkvFillTrapezoid& piece = ATrapezoids[it->second];
        piece.TopLeft = topLeft;
        piece.TopRight = topRight;
        reached[{left, e}] = it->second;
        continue;
      }
      if (ATrapezoids.size() >= AMaxCount) return false;
      ATrapezoids.push_back({{l.XAt(bottom), bottom}, {r.XAt(bottom), bottom}, topLeft, topRight});
      reached[{left, e}] = ATrapezoids.size() - 1;
    }
    // Pairs that did not reach this band's top drop out here; only those in reached can be
    // extended by the next band.
    open.swap(reached);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvCADCurvePolygon

TkvCADCurvePolygon::TkvCADCurvePolygon() : FBoundaryData(new TkvCADBoundaryData()), FMatrix(IdentityMatrix) {}

// The walk ends at the first null entry, whereas an entry without a boundary is merely passed
// over. The pointers stay owned by the boundary data.
std::vector<const Tkv2DBoundaryList*> TkvCADCurvePolygon::WrittenPaths() const
{
  std::vector<const Tkv2DBoundaryList*> paths;
  const TkvCADBoundaryData* data = BoundaryData();
  if (!data) return paths;
  for (int i = 0; i < data->BoundaryEntryCount(); ++i) {
    if (!data->GetBoundaryEntry(i)) break;
    if (const Tkv2DBoundaryList* path = data->GetBoundary(i)) paths.push_back(path);
  }
  return paths;
}
TkvCADCurvePolygon::~TkvCADCurvePolygon() = default;

Tkv2DBoundaryList* TkvCADCurvePolygon::AddBoundaryList(uint8_t AFlags)
{
  if (!FBoundaryData) FBoundaryData.reset(new TkvCADBoundaryData());
  return FBoundaryData->AddBoundaryList(AFlags);
}

Tkv2DBoundaryList* TkvCADCurvePolygon::GetBoundaryData(int AIndex) const
{
  if (!FBoundaryData) plat::ListIndexError(AIndex);
  return FBoundaryData->GetBoundary(AIndex);
}

// -1 tells missing boundary data from data that is present but holds 0 entries.
int TkvCADCurvePolygon::BoundaryDataCount() const { return FBoundaryData ? FBoundaryData->BoundaryEntryCount() : -1; }

Tkv2DBoundaryList* TkvCADCurvePolygon::BoundaryDataLast() const
{
  return FBoundaryData ? FBoundaryData->GetLastBoundary() : nullptr;
}

TkvColorCAD TkvCADCurvePolygon::GetFillColor() const { return GetColorCAD(); }
void TkvCADCurvePolygon::SetFillColor(const TkvColorCAD&) {}
TFPoint TkvCADCurvePolygon::GetOffset() const { return {}; }
void TkvCADCurvePolygon::SetOffset(const TFPoint&) {}

bool TkvCADCurvePolygon::HasOwnMatrix() const
{
  // Extrusion (0,0,1) with elevation (0,0,0) is the drawing's own plane, where the matrix would
  // change nothing. The comparison is exact, so the slightest tilt counts.
  return FExtrusion.X != 0 || FExtrusion.Y != 0 || FExtrusion.Z != 1 || FElevation.X != 0 || FElevation.Y != 0 ||
         FElevation.Z != 0;
}

void TkvCADCurvePolygon::UpdateMatrix()
{
  if (!HasOwnMatrix()) {
    FMatrix = IdentityMatrix;
    return;
  }
  // The elevation shift is the left factor and the extrusion rotation the right one, just as
  // DoIterate puts FMatrix to the left of the current matrix. Swapping the factors would place
  // tilted areas wrongly.
  FMatrix = MultiplyMatrix(ScaleOriginMatrix({1, 1, 1}, FElevation), ExtrusionRotationMatrix(FExtrusion, 0));
}

void TkvCADCurvePolygon::ClearBoundaryData()
{
  if (FBoundaryData) FBoundaryData->ClearBoundaries();
}

void TkvCADCurvePolygon::BuildBoundaries(TkvDXFConverter* AConverter)
{
  if (FBoundaryData) FBoundaryData->BuildPolylines(AConverter, &FBoundaryPolylines, GetSolidFill());
  else FBoundaryPolylines.clear();
}

TFRect TkvCADCurvePolygon::CalcBox(TkvDXFConverter* AConverter, const TFRect& ABox) const
{
  TFRect result = ABox;
  // The own matrix is left out in import mode and for a box that is still invalid, since
  // transforming the sentinel values would make them look like real coordinates.
  if (AConverter && AConverter->GetImportMode() != imImport && HasOwnMatrix() && !IsInvalidBox(ABox))
    TransformBox(result, FMatrix);
  return result;
}

bool TkvCADCurvePolygon::GetBoxPoints(TFPointProc AProc, bool AAll) const
{
  if (IsInvalidBox(FBox) || !AProc) return false;
  ReportBoxCorners(FBox, AProc, AAll);
  return true;
}

namespace {

// Puts a document's iteration record back when it goes out of scope.
class TIterationRecordRestore {
public:
  explicit TIterationRecordRestore(TkvCADIterate& ARecord) : FRecord(ARecord), FSaved(ARecord) {}
  TIterationRecordRestore(const TIterationRecordRestore&) = delete;
  TIterationRecordRestore& operator=(const TIterationRecordRestore&) = delete;
  ~TIterationRecordRestore() { FRecord = FSaved; }

private:
  TkvCADIterate& FRecord;
  TkvCADIterate FSaved;
};

}  // namespace

int TkvCADCurvePolygon::DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc)
{
  TkvCADIterate* params = AConverter && HasOwnMatrix() ? AConverter->GetParams() : nullptr;
  if (!params) return TkvCADGradientPolygon::DoIterate(AConverter, AProc, AFinishProc);
  // Restores the whole record on leaving, also by an exception. The inherited walk in the return
  // statement finishes before that, so it still sees the combined matrix, and entities visited
  // later do not.
  const TIterationRecordRestore restore(*params);
  params->Matrix = MultiplyMatrix(FMatrix, params->Matrix);
  params->XScale = 0;
  params->YScale = 0;
  return TkvCADGradientPolygon::DoIterate(AConverter, AProc, AFinishProc);
}

bool TkvCADCurvePolygon::IsVisibleInViewPort(TkvDXFConverter* AConverter) const
{
  // The test applies solely in import mode with view port cutting on; otherwise the entity counts
  // as visible.
  if (!AConverter || AConverter->GetImportMode() != imImport || !AConverter->GetViewPortCut()) return true;
  const TkvCADIterate* params = AConverter->GetParams();
  const TFMatrix& matrix = params ? params->Matrix : IdentityMatrix;
  return TransformedBoxRelation(FBox, AConverter->GetViewPortRect(), matrix) != -1;
}

bool TkvCADCurvePolygon::AdoptChild(TkvDXFEntity* AChild)
{
  auto* data = dynamic_cast<TkvCADBoundaryData*>(AChild);
  if (!data) return false;
  // Takes ownership of the child. Resetting the pointer to the object it already holds would
  // delete that object and leave the pointer dangling, hence the comparison.
  if (data != FBoundaryData.get()) FBoundaryData.reset(data);
  return true;
}

bool TkvCADCurvePolygon::InsertEntity(int, TkvDXFEntity* AEntity) { return AEntity && AdoptChild(AEntity); }

void TkvCADCurvePolygon::ChildListNotify(TkvDXFEntity* AChild, TListNotification AAction)
{
  // An adopted child is owned by FBoundaryData, or by the pattern data in a hatch, so the
  // inherited handling is skipped for it.
  if (AAction == lnAdded && AdoptChild(AChild)) return;
  TkvCADGradientPolygon::ChildListNotify(AChild, AAction);
}

TkvCADEntities TkvCADCurvePolygon::GetEntType() const { return ceCurvePolygon; }

void TkvCADCurvePolygon::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvCADGradientPolygon::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvCADCurvePolygon*>(ASource);
  if (!source || source == this) return;
  // The data may have been freed by FreeOwnedParts. Existing boundaries are emptied before the
  // source's are copied in.
  if (!FBoundaryData) FBoundaryData.reset(new TkvCADBoundaryData());
  FBoundaryData->ClearBoundaries();
  FBoundaryData->CopyBoundaries(source->FBoundaryData.get());
  FElevation = source->FElevation;
  FExtrusion = source->FExtrusion;
  FMatrix = source->FMatrix;
  FIslandStyle = source->FIslandStyle;
  FPatternType = source->FPatternType;
  FSeedPoints = source->FSeedPoints;
  FAssociative = source->FAssociative;
}

void TkvCADCurvePolygon::ReleaseReferences()
{
  TkvCADGradientPolygon::ReleaseReferences();
  ClearBoundaryData();
}

void TkvCADCurvePolygon::FreeOwnedParts()
{
  TkvCADGradientPolygon::FreeOwnedParts();
  FBoundaryData.reset();
}

// ---------------------------------------------------------------------------------------------------------------
// TkvCADHatch

TkvCADHatch::TkvCADHatch()
    : FHatchPatternData(new TkvCADHatchPatternData()), FParsedLines(std::make_unique<TFPointList>())
{
  FHatchStyles = (static_cast<int32_t>(fsCAD) << 8) | hsSolid;
}

TkvCADHatch::~TkvCADHatch() = default;

void TkvCADHatch::SetFillStyleValue(TkvFillStyle AValue)
{
  // Two values share the field: the hatch style in the low byte and the fill style in the seven
  // bits above it. Fill style 5 with hatch style 3 is stored as 0x503.
  FHatchStyles = (FHatchStyles & 0xFF) | ((static_cast<int32_t>(AValue) & 0x7F) << 8);
}

// Choosing a style other than fsCAD replaces the pattern with the line families of that style:
// fsDiagCross leaves two, sign -1 at 45 and sign 1 at -45, while fsSolid and fsClear leave none.
// Going back to fsCAD keeps whatever families are there. An unchanged style returns early, which
// protects a pattern edited since.
void TkvCADHatch::SetFillStyle(TkvFillStyle AValue)
{
  if (AValue == GetFillStyle()) return;
  SetFillStyleValue(AValue);
  if (AValue == fsCAD || !FHatchPatternData) return;
  // The families of the fill-style table: (sign, angle) from the origin.
  struct TFamily {
    int Sign;
    double Angle;
  };
  static const TFamily horizontal[] = {{1, 0}}, vertical[] = {{1, 90}}, fdiagonal[] = {{1, -45}},
                       bdiagonal[] = {{-1, 45}}, cross[] = {{1, 0}, {1, 90}}, diagcross[] = {{-1, 45}, {1, -45}};
  std::span<const TFamily> families;
  switch (AValue) {
    case fsHorizontal: families = horizontal; break;
    case fsVertical: families = vertical; break;
    case fsFDiagonal: families = fdiagonal; break;
    case fsBDiagonal: families = bdiagonal; break;
    case fsCross: families = cross; break;
    case fsDiagCross: families = diagcross; break;
    default: break;  // fsSolid, fsClear: no families
  }
  FHatchPatternData->ClearPatterns();
  for (const TFamily& family : families) FHatchPatternData->AddPatternData({0, 0, 0}, family.Sign, family.Angle);
}

void TkvCADHatch::SetHatchStyle(TkvHatchStyle AValue) { FHatchStyles = (FHatchStyles & ~0xFF) | (AValue & 0xFF); }

double TkvCADHatch::GetPatternAngle() const { return FHatchPatternData ? FHatchPatternData->GetAngle() : 0; }
double TkvCADHatch::GetPatternScale() const { return FHatchPatternData ? FHatchPatternData->GetScale() : 1; }

void TkvCADHatch::SetPatternAngle(double AValue)
{
  if (FHatchPatternData) FHatchPatternData->DoAngle(AValue);
  if (GetFillStyle() != fsCAD) SetFillStyle(fsCAD);
}

void TkvCADHatch::SetPatternScale(double AValue)
{
  // Written as a negation so that NaN is refused along with zero, negative and tiny scales.
  if (!(AValue >= 1e-6)) return;
  if (GetFillStyle() != fsCAD) SetFillStyle(fsCAD);
  if (FHatchPatternData) FHatchPatternData->DoScale(AValue);
}

PkvHatchPatternData TkvCADHatch::AddPatternData(const TFPoint& ABasePoint, int ASign, double AAngle)
{
  if (!FHatchPatternData) FHatchPatternData.reset(new TkvCADHatchPatternData());
  return FHatchPatternData->AddPatternData(ABasePoint, ASign, AAngle);
}

void TkvCADHatch::ClearHatchPatternData()
{
  if (FHatchPatternData) FHatchPatternData->ClearPatterns();
}

void TkvCADHatch::CopyHatchPatternData(const TkvCADHatch* AHatch)
{
  if (!AHatch || AHatch == this) return;
  if (!FHatchPatternData) FHatchPatternData.reset(new TkvCADHatchPatternData());
  FHatchPatternData->CopyPatterns(AHatch->FHatchPatternData.get());
  // Copies the fill style and the hatch style together, without going through SetFillStyle, which
  // could replace the patterns just copied.
  FHatchStyles = AHatch->FHatchStyles;
}

UnicodeString TkvCADHatch::GetHatchName() const
{
  if (FHatchPatternData && !FHatchPatternData->GetName().empty()) return FHatchPatternData->GetName();
  return TkvCADCurvePolygon::GetHatchName();
}

void TkvCADHatch::SetHatchName(const UnicodeString& AValue)
{
  // The name is stored in both places because GetHatchName prefers the one in the pattern data;
  // setting just the inherited name would leave an old pattern name showing.
  TkvCADCurvePolygon::SetHatchName(AValue);
  if (FHatchPatternData) FHatchPatternData->SetName(AValue);
}

// BuildBoundaries passes this answer to the boundary data when the polylines are built.
bool TkvCADHatch::GetSolidFill() const { return false; }
void TkvCADHatch::SetSolidFill(bool) {}

bool TkvCADHatch::ApplyPatternRotation(double AAngle)
{
  // True reports that the lines were changed. Angles within 1e-6 of 0, and NaN, do nothing;
  // ApplyPatternScale does the same around a factor of 1, so 1.0000005 is ignored.
  if (!(std::fabs(AAngle) > 1e-6) || !FHatchPatternData) return false;
  FHatchPatternData->RotateLines(AAngle);
  return true;
}

bool TkvCADHatch::ApplyPatternScale(double AScale)
{
  if (!(std::fabs(AScale - 1) > 1e-6) || !FHatchPatternData) return false;
  FHatchPatternData->ScaleLines(AScale);
  return true;
}

// Old lines are cleared before the fill style is tested, so a hatch switched away from fsCAD ends
// up with none. The boundary pointers are borrowed from FBoundaryPolylines for the length of the
// call.
void TkvCADHatch::BuildPatternLines()
{
  if (!FParsedLines) FParsedLines = std::make_unique<TFPointList>();
  FParsedLines->Clear();
  if (GetFillStyle() != fsCAD || !FHatchPatternData) return;
  std::vector<const TF2DPointList*> boundaries;
  boundaries.reserve(FBoundaryPolylines.size());
  for (const auto& polyline : FBoundaryPolylines) boundaries.push_back(polyline.get());
  // The repetition limit is read once for the whole generation.
  const int maxRepeats = LibrarySettings().MaxPatternRepeats;
  try {
    // Generation answers the hatch style to store. If it throws, SetHatchStyle is not reached and
    // the old style stays; the handlers discard the lines made so far, so a hatch over a limit has
    // no pattern lines instead of a partial set.
    SetHatchStyle(FHatchPatternData->GeneratePatternLines(*FParsedLines, boundaries, FBox, GetHatchStyle(),
                                                          FPatternClock, maxRepeats));
  } catch (const EkvLimitMemoryUsesException&) {
    FParsedLines->Clear(true);
  } catch (const EkvLimitTimeUsesException&) {
    FParsedLines->Clear(true);
  }
}

TkvCADEntities TkvCADHatch::GetEntType() const { return ceHatch; }

void TkvCADHatch::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvCADCurvePolygon::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvCADHatch*>(ASource);
  if (!source || source == this) return;
  // The parsed lines belong to the old pattern and boundaries; they are not copied from the source
  // but generated again by BuildPatternLines.
  if (FParsedLines) FParsedLines->Clear();
  ClearHatchPatternData();
  CopyHatchPatternData(source);
}

void TkvCADHatch::ReleaseReferences()
{
  TkvCADCurvePolygon::ReleaseReferences();
  ClearHatchPatternData();
  if (FParsedLines) FParsedLines->Clear();
}

void TkvCADHatch::FreeOwnedParts()
{
  TkvCADCurvePolygon::FreeOwnedParts();
  FHatchPatternData.reset();
  FParsedLines.reset();
}

bool TkvCADHatch::AdoptChild(TkvDXFEntity* AChild)
{
  // A hatch has two kinds of owned child: pattern data is taken here, and anything else is offered
  // to the inherited step, which takes boundary data.
  if (auto* data = dynamic_cast<TkvCADHatchPatternData*>(AChild)) {
    if (data != FHatchPatternData.get()) FHatchPatternData.reset(data);
    return true;
  }
  return TkvCADCurvePolygon::AdoptChild(AChild);
}
