// The polyline family's base and the POLYLINE and LWPOLYLINE entities.
#include "document/DXFConvPolylines.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvRoutines.h"
#include "document/kvLines.h"
#include "entities/DXFConvCreatorSegments.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionPlane.h"
#include "foundation/kvFunctionTessellator.h"

namespace {

// Gives a dash pattern its own scale times AFactor for a scope and the scale it had back when the scope ends, also by
// an exception. A scope opened on a pattern that an enclosing scope of the same thread has scaled (a polyline loading
// the entities it generates, which share its pattern) starts from the pattern's own scale again, not from the scaled
// one. The library's shared empty pattern is left alone: it is solid (its scale changes nothing) and shared by every
// document.
class TScopedPatternScale {
public:
  // A null pattern or the shared empty one leaves FLines null, which is the destructor's sign that
  // there is nothing to restore.
  TScopedPatternScale(TkvLines* ALines, double AFactor)
  {
    if (!ALines || ALines == SharedEmptyLines()) return;
    FLines = ALines;
    FSaved = ALines->GetScale();
    double own = FSaved;
    // The search runs from the outermost scope inwards, so the first match holds the pattern's own
    // scale. With own scale 2 and factor 3 the outer scope sets 6; a nested scope with factor 3
    // saves 6 but starts from 2 and sets 6 again, not 18. Leaving them restores 6, then 2.
    for (const TScopedPatternScale* open : Open())
      if (open->FLines == ALines) {
        own = open->FSaved;
        break;
      }
    // The scope registers after the search, or it would find itself, and before the scale changes,
    // so a failing push_back leaves the pattern untouched.
    Open().push_back(this);
    ALines->SetScale(own * AFactor);
  }
  // Open() holds the address of the scope, so a copy would restore the scale and pop the stack a
  // second time.
  TScopedPatternScale(const TScopedPatternScale&) = delete;
  TScopedPatternScale& operator=(const TScopedPatternScale&) = delete;
  ~TScopedPatternScale()
  {
    if (!FLines) return;
    FLines->SetScale(FSaved);
    // Popping the last entry relies on scopes ending in the reverse order of their start, which
    // holds as long as they are local variables.
    Open().pop_back();
  }

private:
  // The scopes open on this thread, innermost last.
  static std::vector<const TScopedPatternScale*>& Open()
  {
    // One stack per thread: a scope sees the scopes of its own call chain and not those another
    // thread has open.
    thread_local std::vector<const TScopedPatternScale*> open;
    return open;
  }

  TkvLines* FLines = nullptr;
  double FSaved = 1.0;
};

// Detaches a child list from its owner's notifications before the list goes (a list still holding children reports
// nothing to an object being destroyed).
void DetachList(std::unique_ptr<TListNotify>& AList)
{
  if (AList) AList->SetOnNotify({});
}

}  // namespace

// The converter's own number of parts wins; without a converter, or with a number below 1, the
// library setting is used instead. Either way the result is capped at MaxCurveParts, which bounds
// the points one arc can add.
int CurvePartsOf(const TkvDXFConverter* AConverter, bool ASpline)
{
  int parts = 0;
  if (AConverter) parts = ASpline ? AConverter->GetNumberOfPartsInSpline() : AConverter->GetNumberOfPartsInCircle();
  if (parts < 1) parts = ASpline ? GetSplinePartsSetting() : GetCirclePartsSetting();
  return std::min(parts, MaxCurveParts);
}

// ---------------------------------------------------------------------------------------------------------------
// TkvCADBasePolyline.

KV_IMPLEMENT_CLASS(TkvCADBasePolyline, TkvDXFPenLine)

TkvCADBasePolyline::TkvCADBasePolyline() : FBox(BadRectSentinel) {}

TkvCADBasePolyline::~TkvCADBasePolyline() = default;

// Returns true when the points themselves were handed to AProc, which needs AAll, a box that is
// not inverted and at most 8 points. In the other cases the base class supplies the points and the
// result is false.
bool TkvCADBasePolyline::GetBoxPoints(TFPointProc AProc, bool AAll) const
{
  if (!AProc) return false;
  if (AAll && FBox.Right >= FBox.Left && FPolyPoints.Count() < 9) {
    for (int i = 0; i < FPolyPoints.Count(); ++i) AProc(FPolyPoints.List()[i]);
    return true;
  }
  TkvDXFPenLine::GetBoxPoints(AProc, AAll);
  return false;
}

// Takes over the flags but not the computed points or the box: Loaded derives those from the
// entity's data.
void TkvCADBasePolyline::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFPenLine::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvCADBasePolyline*>(ASource)) FFlags = source->FFlags;
}

// Recomputes everything derived from the entity's data. The order matters: the points are built
// first, then raised and doubled by elevation and thickness, and the box is taken last so that it
// covers the raised copies too.
void TkvCADBasePolyline::Loaded(TkvDXFConverter* AConverter)
{
  FBox = BadRectSentinel;
  if (AConverter) {
    if (!GetLayer()) SetLayer(AConverter->LayerByName(u"0"));
    if (!GetLineType()) SetLineType(AConverter->LTypeByName(u"BYLAYER"));
  }
  // Cleared on every load, because DashThickPolyPoints sets it again only if it really cuts the
  // outline into dashes.
  FDashPieces = false;
  const double ltScale = AConverter ? AConverter->GetLTScale() : DefaultHeadVars.LTScale;
  // The pattern is scaled by the document's factor times the entity's, for example 10 * 0.5 = 5.
  // The scope has to be open while CalcPolyPoints runs, since the dashes are cut there.
  const TScopedPatternScale scale(GetLines(), ltScale * GetLineTypeScale());
  CalcPolyPoints();
  AddElevationAndThickness();
  UpdateBox();
}

void TkvCADBasePolyline::ReleaseReferences()
{
  TkvDXFPenLine::ReleaseReferences();
  FPolyPoints.Clear();
}

void TkvCADBasePolyline::FreeOwnedParts()
{
  TkvDXFPenLine::FreeOwnedParts();
  FPolyPoints.Clear();
}

// The mesh question must be asked before the points are doubled, because the polyline's answer
// compares its mesh counts with the current number of points.
void TkvCADBasePolyline::AddElevationAndThickness()
{
  if ((FZThick != 0 || GetElevation() != 0) && !GetIsPolygonMesh()) ApplyElevationAndExtrusion(FPolyPoints);
}

bool TkvCADBasePolyline::GetClosed() const { return (FFlags & PolylineFlagClosed) != 0; }
double TkvCADBasePolyline::GetElevation() const { return 0; }
bool TkvCADBasePolyline::GetIsPolygonMesh() const { return false; }

void TkvCADBasePolyline::SetClosed(bool AValue)
{
  FFlags = AValue ? (FFlags | PolylineFlagClosed) : (FFlags & ~PolylineFlagClosed);
}

void TkvCADBasePolyline::SetIsPLinegen(bool AValue)
{
  FFlags = AValue ? (FFlags | PolylineFlagLinetypeGen) : (FFlags & ~PolylineFlagLinetypeGen);
}

// Starts again from the sentinel, so an entity without points ends with the sentinel as its box.
void TkvCADBasePolyline::UpdateBox()
{
  FBox = BadRectSentinel;
  const TFPoint* points = FPolyPoints.List();
  for (int i = 0; i < FPolyPoints.Count(); ++i) GrowBox(FBox, points[i]);
}

void TkvCADBasePolyline::CalcPolyPoints() { FPolyPoints.Clear(); }
double TkvCADBasePolyline::GetArea() const { return 0; }
double TkvCADBasePolyline::GetLength() const { return 0; }
bool TkvCADBasePolyline::HasWidth(bool) const { return false; }

// Raises the points in place and appends one copy per point shifted by the thickness. Three points
// at Z 0 with elevation 5 and thickness 2 become three at Z 5 followed by three at Z 7. Area and
// length rely on this layout when they halve the point count.
void TkvCADBasePolyline::ApplyElevationAndExtrusion(TFPointList& APoints) const
{
  const double elevation = GetElevation();
  TFPoint thickness{0, 0, FZThick};
  TFPoint raise{0, 0, elevation};
  // Elevation and thickness run along the extrusion direction, so both offsets are turned into
  // world coordinates first. With the normal (0, 0, -1) an elevation of 5 becomes the offset (0,
  // 0, -5).
  if (HasExtrusion()) {
    const TFPoint normal = GetExtrusion();
    OCSToWCS(thickness, normal);
    OCSToWCS(raise, normal);
  }
  // The points present at the start, read from a copy: a sorted list would place the raised copies among them.
  const std::vector<TFPoint> base(APoints.List(), APoints.List() + APoints.Count());
  for (size_t i = 0; i < base.size(); ++i) {
    TFPoint point = base[i];
    if (elevation != 0) {
      point = SumFPoints(point, raise);
      APoints.SetItem(static_cast<int>(i), point);  // a sorted list keeps its point
    }
    if (FZThick != 0) APoints.Add(SumFPoints(point, thickness));
  }
}

// Converts the points in place, so it must run once per computation; a second run would turn them
// again. Without an extrusion nothing changes.
void TkvCADBasePolyline::PointsToWCS()
{
  if (!FExtrusion) return;
  const TFPoint normal = *FExtrusion;
  TFPoint* points = FPolyPoints.List();
  for (int i = 0; i < FPolyPoints.Count(); ++i) OCSToWCS(points[i], normal);
}

// Replaces the outline by its dash pieces. Without thickness, or with a missing or solid pattern,
// the points stay as they are and FDashPieces stays false.
void TkvCADBasePolyline::DashThickPolyPoints(const TkvIntegerList* ACounts)
{
  if (FZThick == 0) return;
  const TkvLines* lines = GetLines();
  if (!lines || lines->IsSolid()) return;
  const bool closed = (FFlags & (PolylineFlagClosed | PolylineFlagMeshClosedN)) != 0;
  // The pieces go to a list of their own because FPolyPoints is still being read as the source;
  // the two exchange storage once the cutting is done.
  TFPointList pieces;
  // The library's cap stays as it is for everyone else; this run passes its own.
  lines->Vertexes(FPolyPoints, ACounts, closed, &pieces, LibrarySettings().MaxPatternRepeats / 8);
  FPolyPoints.ExchangeStorage(pieces);
  FDashPieces = true;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFPolyline.

KV_IMPLEMENT_CLASS(TkvDXFPolyline, TkvCADBasePolyline)

TkvDXFPolyline::TkvDXFPolyline()
    : FEntities(std::make_unique<TListNotify>(ChildNotifyProc()))
{
}

// The lists may already be gone after FreeOwnedParts, which DetachList accepts.
TkvDXFPolyline::~TkvDXFPolyline()
{
  DetachList(FEntities);
  if (FExtras) DetachList(FExtras->PolyLineEntities);
}

// Creates the block of rarely used fields on first use. Code that merely reads should test FExtras
// instead, or it would allocate the block for a plain polyline.
TkvDXFPolyline::TExtras& TkvDXFPolyline::Extras()
{
  if (!FExtras) FExtras = std::make_unique<TExtras>();
  return *FExtras;
}

// A zero does not create the extras block, but once the block exists the zero must be stored to
// replace an earlier value. The setters below that test FExtras follow the same rule.
void TkvDXFPolyline::SetMeshM(int32_t AValue)
{
  if (AValue != 0 || FExtras) Extras().MeshM = AValue;
}

void TkvDXFPolyline::SetMeshN(int32_t AValue)
{
  if (AValue != 0 || FExtras) Extras().MeshN = AValue;
}

void TkvDXFPolyline::SetSmoothType(int32_t AValue)
{
  if (AValue != 0 || FExtras) Extras().SmoothType = AValue;
}

// The smooth type counts only together with the spline-fit flag and must fit a byte: 6 with the
// flag gives 6, while 300, a negative value or a missing flag gives 0.
uint8_t TkvDXFPolyline::GetDWGCurveType3D() const
{
  const int32_t smooth = GetSmoothType();
  if ((FFlags & PolylineFlagSplineFit) == 0 || smooth <= 0 || smooth > 0xFF) return 0;
  return static_cast<uint8_t>(smooth);
}

// Zero is ignored and clears neither the flag nor an earlier smooth type; any other value sets
// both, so that GetDWGCurveType3D returns it again.
void TkvDXFPolyline::SetDWGCurveType3D(uint8_t AValue)
{
  if (AValue == 0) return;
  FFlags |= PolylineFlagSplineFit;
  SetSmoothType(AValue);
}

void TkvDXFPolyline::SetControlM(int32_t AValue)
{
  if (AValue != 0 || FExtras) Extras().ControlM = AValue;
}

void TkvDXFPolyline::SetControlN(int32_t AValue)
{
  if (AValue != 0 || FExtras) Extras().ControlN = AValue;
}

bool TkvDXFPolyline::IsSurfaceFitMesh() const
{
  const int32_t smooth = GetSmoothType();
  return GetIsMesh() && (FFlags & PolylineFlagSplineFit) != 0 && (smooth == 5 || smooth == 6 || smooth == 8);
}

// For a surface-fit mesh the file's M and N count the control points and its densities count the
// mesh vertices, so they change places. M = N = 4 with densities 6 gives mesh 6 x 6, control 4 x 4
// and densities 0; any other mesh keeps 4 x 4 and densities 6. Flags and smooth type must be set
// before this call, since IsSurfaceFitMesh reads them.
void TkvDXFPolyline::SetFileMeshCounts(const TFileMeshCounts& ACounts)
{
  const bool surface = IsSurfaceFitMesh();
  SetMeshM(surface && ACounts.DensityM != 0 ? ACounts.DensityM : ACounts.M);
  SetMeshN(surface && ACounts.DensityN != 0 ? ACounts.DensityN : ACounts.N);
  SetControlM(surface && ACounts.DensityM != 0 ? ACounts.M : 0);
  SetControlN(surface && ACounts.DensityN != 0 ? ACounts.N : 0);
  SetDensities(surface ? 0 : ACounts.DensityM, surface ? 0 : ACounts.DensityN);
}

void TkvDXFPolyline::SetDensities(int32_t AM, int32_t AN)
{
  if (AM == 0 && AN == 0 && !FExtras) return;
  Extras().DensityM = AM;
  Extras().DensityN = AN;
}

// The reverse of SetFileMeshCounts, decided separately for M and N: a positive control count goes
// back to the file as the count and the mesh count as the density. Mesh 6 x 6 with control 4 x 4
// gives 4 x 4 with densities 6 again.
TkvDXFPolyline::TFileMeshCounts TkvDXFPolyline::GetFileMeshCounts() const
{
  TFileMeshCounts counts;
  counts.M = GetControlM() > 0 ? GetControlM() : GetMeshM();
  counts.N = GetControlN() > 0 ? GetControlN() : GetMeshN();
  counts.DensityM = GetControlM() > 0 ? GetMeshM() : GetDensityM();
  counts.DensityN = GetControlN() > 0 ? GetMeshN() : GetDensityN();
  return counts;
}

void TkvDXFPolyline::SetStartWidth(double AValue)
{
  if (DiffersFromDefault(AValue, 0) || FExtras) Extras().StartW = AValue;
}

void TkvDXFPolyline::SetEndWidth(double AValue)
{
  if (DiffersFromDefault(AValue, 0) || FExtras) Extras().EndW = AValue;
}

void TkvDXFPolyline::SetArrowsLines(TkvLines* AValue)
{
  if (AValue || FExtras) Extras().ArrowsLines = AValue;
}

void TkvDXFPolyline::FreeArrows()
{
  if (FExtras) FExtras->Arrows.reset();
}

// Piece counts that are all PieceCountPoint are kept as a mere number in FPointPieces. This call
// turns that number into a real list, after which the list alone is valid and the number goes back
// to 0. It is const although it builds the list on demand.
TkvIntegerList* TkvDXFPolyline::PointsCounts() const
{
  if (!FPointsCounts) {
    auto counts = std::make_unique<TkvIntegerList>();
    counts->SetCapacity(FPointPieces);
    for (int32_t i = 0; i < FPointPieces; ++i) counts->Add(PieceCountPoint);
    FPointsCounts = std::move(counts);
    FPointPieces = 0;
  }
  return FPointsCounts.get();
}

// Takes the contents by exchanging storage. Clearing first also resets FPointPieces, so that
// PointsCounts() does not fill a new list with old entries; a null argument just leaves the counts
// empty.
void TkvDXFPolyline::SetPointsCounts(std::unique_ptr<TkvIntegerList> AValue)
{
  ClearPointsCounts();
  if (AValue) PointsCounts()->ExchangeStorage(*AValue);
}

// The list object is kept and emptied, so a pointer obtained from PointsCounts() still points to
// the list in use.
void TkvDXFPolyline::ClearPointsCounts()
{
  if (FPointsCounts) FPointsCounts->Clear();
  FPointPieces = 0;
}

// Five plain points only raise FPointPieces to 5. If an arc of 17 points follows, PointsCounts()
// first writes out five entries and 17 becomes the sixth; from then on every count goes to the
// list.
void TkvDXFPolyline::AddPointsCount(int32_t AValue)
{
  if (!FPointsCounts && AValue == PieceCountPoint)
    ++FPointPieces;
  else
    PointsCounts()->Add(AValue);
}

// Decides what GetCount, GetEntity and SetEntity work on: the vertices without a converter or when
// arcs are kept as curves, otherwise the generated lines and arcs, whose list may be null. Code
// that needs the vertices in either case must use VertexCount and GetVertex.
const TListNotify* TkvDXFPolyline::CurrentList() const
{
  const TkvDXFConverter* converter = GetConverter();
  if (!converter || converter->GetAllArcsAsCurves()) return FEntities.get();
  return PolyLineEntities();
}

int TkvDXFPolyline::GetCount() const
{
  const TListNotify* list = CurrentList();
  return list ? list->Count() : 0;
}

TkvDXFEntity* TkvDXFPolyline::GetEntity(int AIndex) const
{
  const TListNotify* list = CurrentList();
  if (!list) plat::ListIndexError(AIndex);
  return static_cast<TkvDXFEntity*>(list->Get(AIndex));
}

// Unsuitable input is ignored silently: no current list, a null entity, the polyline itself, or
// something other than a vertex for the vertex list.
void TkvDXFPolyline::SetEntity(int AIndex, TkvDXFEntity* AEntity)
{
  auto* list = const_cast<TListNotify*>(CurrentList());
  if (!list || !AEntity || AEntity == this) return;
  // The vertex list holds vertices only: every reader of it takes its items as vertices.
  if (list == FEntities.get() && !IsExactClass(AEntity, TkvDXFVertex::StaticClass())) return;
  list->Put(AIndex, AEntity);
}

// The index refers to the vertex list even while GetEntity reads the generated entities. The
// vertex is taken out but not destroyed; the caller has to free it, as RepairMeshCounts does.
TkvDXFEntity* TkvDXFPolyline::DeleteEntity(int AIndex)
{
  TkvDXFVertex* vertex = GetVertex(AIndex);
  FEntities->Delete(AIndex);
  return vertex;
}

// Searches the vertices only, from the end, so a generated entity gives -1 even when GetEntity
// returns it.
int TkvDXFPolyline::IndexOfEntity(const TkvDXFEntity* AEntity) const
{
  if (!FEntities) return -1;
  void* const* items = FEntities->List();
  for (int i = FEntities->Count() - 1; i >= 0; --i)
    if (items[i] == AEntity) return i;
  return -1;
}

// Accepts exactly the vertex class, not derived ones, which is what lets GetVertex cast without a
// check. On false the entity was neither changed nor stored.
bool TkvDXFPolyline::InsertEntity(int AIndex, TkvDXFEntity* AEntity)
{
  if (!FEntities || !AEntity || !IsExactClass(AEntity, TkvDXFVertex::StaticClass())) return false;
  if (Polyline3D()) static_cast<TkvDXFVertex*>(AEntity)->SetIs3DVertex(true);
  FEntities->Insert(AIndex, AEntity);
  return true;
}

// The count before the insertion is the index of the new vertex; a refused entity gives -1.
int TkvDXFPolyline::AddEntity(TkvDXFEntity* AEntity)
{
  const int count = VertexCount();
  return InsertEntity(count, AEntity) ? count : -1;
}

void TkvDXFPolyline::Clear(bool AFree)
{
  TkvCADBasePolyline::Clear(AFree);
  if (FEntities) ClearListNotify(*FEntities, AFree);
}

// Points of meshes and 3D polylines are in world coordinates already, so any extrusion is reported
// as absent and they are not turned.
bool TkvDXFPolyline::HasExtrusion() const
{
  if ((FFlags & (PolylineFlagMesh | PolylineFlag3D)) != 0) return false;
  return TkvCADBasePolyline::HasExtrusion();
}

void TkvDXFPolyline::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvCADBasePolyline::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFPolyline*>(ASource);
  // The test for self-assignment must come before the vertex list is cleared, or the polyline
  // would delete the vertices it is about to copy.
  if (!source || source == this) return;
  FreeArrows();
  ClearListNotify(*FEntities, true);
  for (int i = 0; i < source->VertexCount(); ++i) {
    // The vertices are copied one by one, so the two polylines share none. The pointer owns the
    // copy while AssignEntity runs and gives it up when the list takes it.
    TObjectPtr<TkvDXFVertex> vertex(new TkvDXFVertex());
    vertex->AssignEntity(source->GetVertex(i));
    FEntities->Add(vertex.release());
  }
  SetMeshM(source->GetMeshM());
  SetMeshN(source->GetMeshN());
  SetSmoothType(source->GetSmoothType());
  SetControlM(source->GetControlM());
  SetControlN(source->GetControlN());
  SetDensities(source->GetDensityM(), source->GetDensityN());
  SetStartWidth(source->GetStartWidth());
  SetEndWidth(source->GetEndWidth());
  FGlobalW = source->FGlobalW;
}

void TkvDXFPolyline::ReleaseReferences()
{
  // The generated entities go first, while the document still hears of them leaving.
  FreeGeneratedEntities();
  TkvCADBasePolyline::ReleaseReferences();
  if (FExtras) {
    if (FExtras->Arrows) FExtras->Arrows->Clear();
    FExtras->PolyFaceVertexIndexes.reset();
  }
  ClearPointsCounts();
}

// Leaves FEntities null, which is why Clear, IndexOfEntity and InsertEntity test it. Each list
// loses its notification before it is destroyed.
void TkvDXFPolyline::FreeOwnedParts()
{
  TkvCADBasePolyline::FreeOwnedParts();
  DetachList(FEntities);
  FEntities.reset();
  if (FExtras) {
    DetachList(FExtras->PolyLineEntities);
    FExtras->PolyLineEntities.reset();
    FExtras->Arrows.reset();
    FExtras->PolyFaceVertexIndexes.reset();
  }
  ClearPointsCounts();
}

// The arrows lie in a list of their own and need the same raise and thickness as the outline, or
// they would stay behind in the base plane.
void TkvDXFPolyline::AddElevationAndThickness()
{
  TkvCADBasePolyline::AddElevationAndThickness();
  TFPointList* arrows = Arrows();
  if (arrows && (FZThick != 0 || GetElevation() != 0) && !GetIsPolygonMesh()) ApplyElevationAndExtrusion(*arrows);
}

// A 4 x 3 mesh needs exactly 12 computed points, so the answer depends on FPolyPoints and is not
// meaningful before they are built. The product is taken in 64 bits because 70000 x 70000 no
// longer fits in 32.
bool TkvDXFPolyline::GetIsPolygonMesh() const
{
  const int32_t m = GetMeshM();
  const int32_t n = GetMeshN();
  return m > 1 && n > 1 && int64_t(m) * n == PointCount();
}

void TkvDXFPolyline::UpdateBox()
{
  TkvCADBasePolyline::UpdateBox();
  const TFPointList* arrows = Arrows();
  if (!arrows) return;
  for (int i = 0; i < arrows->Count(); ++i) GrowBox(FBox, arrows->List()[i]);
}

// Discards the results of an earlier run and builds new ones. Face indexes and generated entities
// must go first, because BuildPolyPoints appends to those lists and would double them.
void TkvDXFPolyline::CalcPolyPoints()
{
  FPolyPoints.Clear();
  if (FExtras) FExtras->PolyFaceVertexIndexes.reset();
  FreeGeneratedEntities();
  if (VertexCount() == 0) {
    // Nothing is left of an earlier computation either.
    ClearPointsCounts();
    FreeArrows();
    return;
  }
  BuildPolyPoints();
  // Only a thick polyline lays its dash pieces by the counts.
  if (GetIsPolyZThickness()) DashThickPolyPoints(PointsCounts());
  // Dropped even if the polyline has no width any more: CreateWidthSegments then returns at once
  // and would leave the old arrows in place.
  FreeArrows();
  CreateWidthSegments();
}

// With thickness the second half of the points are the shifted copies, so only the first half is
// measured. GetLength does the same.
double TkvDXFPolyline::GetArea() const
{
  const int count = FZThick != 0 ? PointCount() / 2 : PointCount();
  return PolygonArea(FPolyPoints, count - 1);
}

double TkvDXFPolyline::GetLength() const
{
  const int count = FZThick != 0 ? PointCount() / 2 : PointCount();
  return PolylineLength(FPolyPoints, (FFlags & PolylineFlagClosed) != 0, count);
}

// With AFull false only the widths of the polyline itself count; with true a single vertex with a
// start or end width is enough.
bool TkvDXFPolyline::HasWidth(bool AFull) const
{
  if (FGlobalW != 0 || GetStartWidth() != 0 || GetEndWidth() != 0) return true;
  if (!AFull) return false;
  for (int i = 0; i < VertexCount(); ++i) {
    const TkvDXFVertex* vertex = GetVertex(i);
    if (vertex->GetStartWidth() != 0 || vertex->GetEndWidth() != 0) return true;
  }
  return false;
}

// Passes on the generated lines and arcs, never the vertices. Without a converter, without
// generated entities or with arcs kept as curves nothing is visited.
void TkvDXFPolyline::Iterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc)
{
  TkvDXFConverter* converter = AConverter ? AConverter : GetConverter();
  const TListNotify* entities = PolyLineEntities();
  if (!converter || converter->GetAllArcsAsCurves() || !entities) return;
  for (int i = 0; i < entities->Count(); ++i)
    static_cast<TkvDXFEntity*>(entities->Get(i))->DoIterate(converter, AProc, AFinishProc);
}

bool TkvDXFPolyline::IsPolyFaceMesh() const
{
  const TkvIntegerList* indexes = PolyFaceVertexIndexes();
  // The flags must equal the polyface flag exactly, so any further bit gives false. The indexes
  // exist only after BuildPolyPoints has met a face vertex.
  if (!indexes || FFlags != PolylineFlagPolyface) return false;
  return (GetMeshM() > 1 && GetMeshN() > 0) || indexes->Count() > 1;
}

// Makes the mesh counts agree with the vertices really held and returns the rest of a sentence
// about the polyline, or an empty string when there is nothing to report. It changes counts, flags
// and vertices but not the computed points, so the caller has to load the polyline again
// afterwards.
UnicodeString TkvDXFPolyline::RepairMeshCounts()
{
  const bool polyface = (FFlags & PolylineFlagPolyface) != 0;
  if (GetEntType() != cePolyline || (!polyface && (FFlags & PolylineFlagMesh) == 0)) return {};
  const int32_t m = GetMeshM(), n = GetMeshN();
  // Counts the true mesh points; face records and spline frame control points share the vertex
  // list but are left out.
  int32_t points = 0;
  for (int i = 0; i < VertexCount(); ++i) {
    const TkvDXFVertex* vertex = GetVertex(i);
    if (!vertex->IsPolyfaceMeshVertex() && !vertex->IsSplineFrameControlPoint()) ++points;
  }
  if (polyface) {
    // A face names its vertices from 1 (negative: the edge after it is hidden); the first must name one, the others
    // may be 0 (a triangle).
    const auto names = [points](int32_t AIndex) { return AIndex >= -points && AIndex <= points; };
    // With 4 points the face 1, 2, 3, 0 is a valid triangle and 1, -2, 3, 4 a valid quadrilateral,
    // while 1, 2, 5, 0 names a missing vertex and is dropped.
    int32_t faces = 0, dropped = 0;
    // Runs backwards so that deleting a vertex does not shift the ones still to be visited.
    for (int i = VertexCount() - 1; i >= 0; --i) {
      TkvDXFVertex* vertex = GetVertex(i);
      if (!vertex->IsPolyfaceMeshVertex()) continue;
      const int32_t first = vertex->GetPolyFaceVertexIndex1();
      if (first != 0 && names(first) && names(vertex->GetPolyFaceVertexIndex2()) &&
          names(vertex->GetPolyFaceVertexIndex3()) && names(vertex->GetPolyFaceVertexIndex4())) {
        ++faces;
        continue;
      }
      FreeObject(DeleteEntity(i));
      ++dropped;
    }
    const auto ofVertices = [](int32_t ACount) { return IntToStr(ACount) + (ACount == 1 ? u" vertex" : u" vertices"); };
    const auto ofFaces = [](int32_t ACount) { return IntToStr(ACount) + (ACount == 1 ? u" face" : u" faces"); };
    UnicodeString what = u"is a polyface mesh of " + ofVertices(m) + u" and " + ofFaces(n);
    // The stated face count is compared with the faces held before any was dropped. With 6 stated
    // and 6 held, one of them invalid, only the dropped face is reported and N becomes 5. Counts
    // of 0 and 0 are filled in without a message.
    const bool counts = (m != 0 || n != 0) && (m != points || n != faces + dropped);
    if (counts)
      what += u", but holds " + ofVertices(points) + u" and " + ofFaces(faces + dropped) +
              u": its counts were made those it holds";
    if (dropped > 0)
      what += (counts ? u"; " : u": ") + IntToStr(dropped) +
              (dropped == 1 ? u" face that names" : u" faces that name") + u" vertices it does not have " +
              (dropped == 1 ? u"was" : u"were") + u" left out";
    if (!counts && dropped == 0) what.clear();
    SetMeshM(points);
    SetMeshN(faces);
    return what;
  }
  // Counts of 0 without vertices are what a file that left them out states; stated counts over no vertices are not.
  if ((points == 0 && m == 0 && n == 0) || (m >= 1 && n >= 1 && int64_t(m) * n == points)) return {};
  const UnicodeString stated = u"is a polygon mesh of " + IntToStr(m) + u" x " + IntToStr(n) +
                               u" vertices, but holds " + (points == 0 ? u"none" : IntToStr(points)) + u": ";
  // The vertices run row by row, N to a row: a count that divides them is kept and the other made to fit.
  if (n >= 1 && points >= n && points % n == 0) {
    // A stated 3 x 4 with 20 points keeps N = 4 and becomes 5 x 4.
    SetMeshM(points / n);
  } else if (m >= 1 && points >= m && points % m == 0) {
    // A stated 5 x 3 with 20 points cannot keep N, since 3 does not divide 20, so M = 5 stays and
    // N becomes 4.
    SetMeshN(points / m);
  } else {
    // Neither count fits, so the mesh becomes a 3D polyline. The plain closed flag is kept, while
    // closing in the N direction has no meaning without a mesh.
    FFlags = (FFlags & ~(PolylineFlagMesh | PolylineFlagMeshClosedN)) | PolylineFlag3D;
    // Counts of 0 make BuildPolyPoints follow the vertices edge by edge, since their product
    // cannot equal a vertex count above 0.
    SetMeshM(0);
    SetMeshN(0);
    for (int i = 0; i < VertexCount(); ++i)
      if (TkvDXFVertex* vertex = GetVertex(i); !vertex->IsSplineFrameControlPoint()) vertex->SetFlags(VertexFlag3D);
    return stated + (points == 0 ? u"it was kept as an empty 3D polyline"
                                 : u"it was kept as the 3D polyline through them that it was drawn as");
  }
  return stated + u"its counts were made " + IntToStr(GetMeshM()) + u" x " + IntToStr(GetMeshN());
}

// Repairs the polylines found directly in the blocks of the document and returns the warnings.
std::vector<UnicodeString> RepairMeshCounts(TkvDXFConverter& ADocument)
{
  std::vector<UnicodeString> warnings;
  int repaired = 0;
  const TkvDXFGroup* blocks = ADocument.GetSection(csBlocks);
  for (int b = 0; blocks && b < blocks->GetCount(); ++b) {
    const TkvDXFEntity* block = blocks->GetEntity(b);
    for (int i = 0; block && i < block->GetCount(); ++i) {
      auto* polyline = EntityAs<TkvDXFPolyline>(block->GetEntity(i));
      if (!polyline) continue;
      const UnicodeString what = polyline->RepairMeshCounts();
      if (what.empty()) continue;
      // The points and the box still come from the old counts and flags, so they are computed
      // anew.
      polyline->Loaded(&ADocument);
      // The first MeshRepairsNamed repairs get a warning of their own and the others share one
      // closing line. With a limit of 10, twelve repairs would give eleven warnings.
      if (++repaired <= MeshRepairsNamed)
        warnings.push_back(u"the POLYLINE with handle " + IntToHex(polyline->GetHandle(), 1) + u" " + what);
    }
  }
  if (repaired > MeshRepairsNamed)
    warnings.push_back(IntToStr(repaired - MeshRepairsNamed) + u" more polyline meshes had impossible counts and were "
                                                               u"repaired the same way");
  return warnings;
}

TkvDXFVertex* TkvDXFPolyline::GetVertex(int AIndex) const
{
  return static_cast<TkvDXFVertex*>(FEntities->Get(AIndex));
}

TFPointList& TkvDXFPolyline::CreateArrows()
{
  std::unique_ptr<TFPointList>& arrows = Extras().Arrows;
  if (!arrows) arrows = std::make_unique<TFPointList>();
  return *arrows;
}

// Takes out of a vertex what ApplyElevationAndExtrusion adds later. With elevation 5 a 3D vertex
// at Z 7 goes in as 2 and ends at 7 again, while a flat one goes in as 0 and ends at 5. This must
// precede the turn to world coordinates, because the elevation is measured along the entity's own
// Z axis.
TFPoint TkvDXFPolyline::AdjustVertexPoint(const TFPoint& APoint, bool AExtruded, const TFPoint& AExtrusion) const
{
  TFPoint point = APoint;
  // The elevation comes back with AddElevationAndThickness.
  const double elevation = GetElevation();
  if (GetEntType() != ceLWPolyline && elevation != 0) {
    if (Polyline3D())
      point.Z -= elevation;
    else
      point.Z = 0;
  }
  if (AExtruded) OCSToWCS(point, AExtrusion);
  return point;
}

// Turns the vertices into FPolyPoints and records one piece count per vertex. In import mode it
// also generates a line or an arc for each edge.
void TkvDXFPolyline::BuildPolyPoints()
{
  const bool extruded = HasExtrusion();
  const TFPoint extrusion = GetExtrusion();
  const int count = VertexCount();
  // One count per vertex: a list that exists is made that size at once.
  ClearPointsCounts();
  if (FPointsCounts) FPointsCounts->SetCapacity(count);

  // A frame control point counts -1 and a polyface vertex its four indexes; both add no point.
  auto addSpecial = [this](const TkvDXFVertex* AVertex) {
    if (AVertex->IsSplineFrameControlPoint()) {
      AddPointsCount(PieceCountFrameControl);
      return true;
    }
    if (AVertex->IsPolyfaceMeshVertex()) {
      std::unique_ptr<TkvIntegerList>& indexes = Extras().PolyFaceVertexIndexes;
      if (!indexes) indexes = std::make_unique<TkvIntegerList>();
      indexes->Add(AVertex->GetPolyFaceVertexIndex1());
      indexes->Add(AVertex->GetPolyFaceVertexIndex2());
      indexes->Add(AVertex->GetPolyFaceVertexIndex3());
      indexes->Add(AVertex->GetPolyFaceVertexIndex4());
      AddPointsCount(PieceCountFace);
      return true;
    }
    return false;
  };
  auto addPoint = [this](const TFPoint& APoint) {
    FPolyPoints.Add(APoint);
    AddPointsCount(PieceCountPoint);
  };

  // When M x N equals the vertex count, the vertices are grid points and not a path: they are
  // taken over unchanged, without closing edge, bulges, elevation adjustment or generated
  // entities.
  if (int64_t(GetMeshM()) * GetMeshN() == count) {
    for (int i = 0; i < count; ++i) {
      const TkvDXFVertex* vertex = GetVertex(i);
      if (!addSpecial(vertex)) addPoint(vertex->GetPoint());
    }
    return;
  }

  TkvDXFConverter* converter = GetConverter();
  const int parts = CurvePartsOf(converter, false);
  const bool closed = (FFlags & (PolylineFlagClosed | PolylineFlagMeshClosedN)) != 0;
  const bool importing = converter && converter->GetImportMode() == imImport;
  TkvGeneratorShapeEdge tessellator;
  tessellator.SetNumberCirclePart(static_cast<uint32_t>(parts));
  TFPointList arc;
  tessellator.SetBaseList(&arc);
  // Room for every point at once: one for a vertex, a whole arc for a vertex with a bulge.
  int64_t room = FPolyPoints.Count();
  // With 16 parts, three straight vertices and one with a bulge need 3 + 17 = 20 places. The sum
  // is kept in 64 bits, and a total beyond the 32-bit range skips the reservation.
  for (int i = 0; i < count; ++i) room += GetVertex(i)->GetBulge() != 0 ? int64_t(parts) + 1 : 1;
  if (room > FPolyPoints.Capacity() && room <= std::numeric_limits<int32_t>::max())
    FPolyPoints.SetCapacity(static_cast<int>(room));

  for (int i = 0; i < count; ++i) {
    const TkvDXFVertex* vertex = GetVertex(i);
    if (addSpecial(vertex)) continue;
    const TFPoint p = vertex->GetPoint();
    TFPoint q;
    if (i + 1 < count) {
      q = GetVertex(i + 1)->GetPoint();
    } else if (closed) {
      q = GetVertex(0)->GetPoint();
    } else {
      // The last vertex of an open polyline starts no edge, so it adds just its point, and a bulge
      // on it has no effect.
      addPoint(AdjustVertexPoint(p, extruded, extrusion));
      continue;
    }
    // Two points closer than the tolerance form no edge: the point is kept so that the counts
    // still match the vertices, but no arc is computed and no entity generated.
    if (IsEqualPoints(p, q, 1e-6)) {
      addPoint(AdjustVertexPoint(p, extruded, extrusion));
      continue;
    }
    const double bulge = vertex->GetBulge();
    if (bulge != 0) {
      // The list is shared by all bulges and must be emptied first, or the points of the previous
      // arc would be added again.
      arc.Clear(false);
      const TkvArcR arcR = tessellator.CreateBulgesArc(p, q, bulge);
      for (int k = 0; k < arc.Count(); ++k) FPolyPoints.Add(AdjustVertexPoint(arc.List()[k], extruded, extrusion));
      // The whole arc is one piece with as many points as it has, which keeps one count per
      // vertex.
      AddPointsCount(arc.Count());
      if (importing) AddGeneratedArc(arcR);
    } else {
      if (importing) AddGeneratedLine(p, q);
      addPoint(AdjustVertexPoint(p, extruded, extrusion));
    }
  }
}

void TkvDXFPolyline::CreateWidthSegments()
{
  // Asks with vertex widths included, since a single wide segment already needs an outline.
  if (!HasWidth(true)) return;
  TkvCreatorSegments creator(this, nullptr, nullptr, LibrarySettings().MaxPatternRepeats);
  creator.LoadSegments(false);
}

void TkvDXFPolyline::FreeGeneratedEntities()
{
  if (!FExtras || !FExtras->PolyLineEntities) return;
  // The entities are removed before the list is detached, so that their leaving is still reported;
  // the destructor detaches first instead.
  ClearListNotify(*FExtras->PolyLineEntities, true);
  DetachList(FExtras->PolyLineEntities);
  FExtras->PolyLineEntities.reset();
}

// Takes ownership of the entity: FreeGeneratedEntities destroys it with the list's other entries.
void TkvDXFPolyline::AddGeneratedEntity(TkvDXFEntity* AEntity)
{
  std::unique_ptr<TListNotify>& entities = Extras().PolyLineEntities;
  if (!entities) entities = std::make_unique<TListNotify>(ChildNotifyProc());
  entities->Add(AEntity);
}

// Builds a line entity for one straight edge, with the polyline's properties. It needs a
// converter, which holds because BuildPolyPoints calls it in import mode only.
void TkvDXFPolyline::AddGeneratedLine(const TFPoint& AP, const TFPoint& AQ)
{
  TkvDXFConverter* converter = GetConverter();
  TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
  line->AssignEntity(this);
  line->SetLayer(GetLayer());
  line->SetVisibility(GetVisibility());
  const TFPoint extrusion = GetExtrusion();
  TFPoint p = AP;
  TFPoint q = AQ;
  // The ends arrive as raw vertex points, whereas a LINE stores world coordinates, so they are
  // turned here.
  OCSToWCS(p, extrusion);
  OCSToWCS(q, extrusion);
  line->SetPoint(p);
  line->SetPoint1(q);
  converter->DoCreate(line.get());
  line->LoadedByConverter(converter);
  // Ownership passes to the list as the last step; an exception before that still frees the line.
  AddGeneratedEntity(line.release());
}

void TkvDXFPolyline::AddGeneratedArc(const TkvArcR& AArc)
{
  TkvDXFConverter* converter = GetConverter();
  TObjectPtr<TkvDXFArc> arc(new TkvDXFArc());
  arc->AssignEntity(this);
  arc->SetLayer(GetLayer());
  arc->SetVisibility(GetVisibility());
  // An ARC keeps its centre in object coordinates, so it is not turned as the ends of a generated
  // line are.
  arc->SetPoint(AArc.Center);
  arc->SetRadius(AArc.Radius);
  arc->SetStartAngle(AArc.AngleS);
  arc->SetEndAngle(AArc.AngleE);
  converter->DoCreate(arc.get());
  arc->LoadedByConverter(converter);
  AddGeneratedEntity(arc.release());
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFLWPolyline.

KV_IMPLEMENT_CLASS(TkvDXFLWPolyline, TkvDXFPolyline)

bool TkvDXFLWPolyline::UsesLineWeight() const { return !HasWidth(false) && TkvDXFPolyline::UsesLineWeight(); }
