// The flat entities: collecting points, and their expansion into lines, polylines and multi-polygons.
#include "entities/DXFConvFlat.h"

#include <cfloat>

#include "entities/DXFConvMPolygon.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"

// ---------------------------------------------------------------------------------------------------------------
// TkvFlatEntity.

KV_IMPLEMENT_CLASS(TkvFlatEntity, TkvDXFObjectEntityColor)

TkvFlatEntity::TkvFlatEntity() : TkvFlatEntity(std::make_unique<TFPointList>()) {}

// APoints fixes how points are stored. AppendPoint and the XY methods cast FPoints without a
// check, so a subclass that passes another list type must override them to match. The box starts
// at a sentinel that is replaced as boxes or points are added.
TkvFlatEntity::TkvFlatEntity(std::unique_ptr<TkvBaseList> APoints)
    : FBox(BadRectSentinel), FCounts(std::make_unique<TkvIntegerList>()), FPoints(std::move(APoints))
{
}

TkvFlatEntity::~TkvFlatEntity() = default;

// Fails without touching anything when AMessage is no converter or when there is no group to fill.
bool TkvFlatEntity::CollectSubEntities(TObject* AMessage)
{
  auto* converter = dynamic_cast<TkvDXFConverter*>(AMessage);
  return converter && GetSubEntityGroup() && Explode(converter);
}

void TkvFlatEntity::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFObjectEntityColor::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvFlatEntity*>(ASource);
  if (!source || source == this || !FCounts || !source->FCounts) return;
  FBox = source->FBox;
  FCounts->Assign(source->FCounts.get());
  // Points are copied only between lists of the same type, because pairs of floats and whole 3D
  // points are laid out differently.
  if (FPoints && source->FPoints && FPoints->ListType() == source->FPoints->ListType())
    FPoints->Assign(source->FPoints.get());
}

void TkvFlatEntity::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFObjectEntityColor::Loaded(AConverter);
  if (AConverter && !GetLayer()) SetLayer(AConverter->LayerByName(u"0"));
}

// Empties the lists but keeps them, so the entity can collect again. FreeOwnedParts drops them,
// after which Add and AddSegment return false and PCount gives 0.
void TkvFlatEntity::ReleaseReferences()
{
  TkvDXFObjectEntityColor::ReleaseReferences();
  if (FCounts) FCounts->Clear();
  if (FPoints) FPoints->Clear();
}

void TkvFlatEntity::FreeOwnedParts()
{
  TkvDXFObjectEntityColor::FreeOwnedParts();
  FCounts.reset();
  FPoints.reset();
}

void TkvFlatEntity::AppendPoint(const TFPoint& APoint) { static_cast<TFPointList&>(*FPoints).Add(APoint); }

void TkvFlatEntity::TakeProperties(const TkvDXFEntity* AEntity)
{
  SetColorCAD(AEntity->GetColorCAD());
  SetLineWeight(AEntity->GetLineWeight());
  SetLayer(AEntity->GetLayer());
}

// Needs at least one count in the list; AddSegmentPoint makes sure of that by adding a zero first.
void TkvFlatEntity::GrowLastRun(int ACount)
{
  FCounts->SetLast(FCounts->Last() + ACount);
}

// Appends the points and describes them in FCounts, whose layout depends on the kind of entity:
// one count per run for lines and polylines, a group of counts for a polygon. Each Explode
// understands only its own layout, so the two must not be mixed in one object. Accepts is not
// called here; the caller has to ask it first.
bool TkvFlatEntity::Add(const TkvDXFEntity* AEntity)
{
  if (!AEntity || !FCounts || !FPoints) return false;
  if (const auto* polyline = dynamic_cast<const TkvCADBasePolyline*>(AEntity)) {
    TakeProperties(AEntity);
    UnionBox(FBox, AEntity->GetBox());
    const int n = polyline->PointCount();
    for (int i = 0; i < n; ++i) AppendPoint(polyline->GetPolyPoint(i));
    int count = n;
    // No closed flag is stored, so the first point is repeated at the end: a closed square of 4
    // points becomes a run of 5.
    if (polyline->GetClosed() && n > 0) {
      AppendPoint(polyline->GetPolyPoint(0));
      ++count;
    }
    FCounts->Add(count);
    return true;
  }
  if (const auto* polygon = dynamic_cast<const TkvCADPolyPolygon*>(AEntity)) {
    // Only the first polygon sets the colour; later ones are expected to have passed the colour
    // test in Accepts.
    if (FCounts->Count() == 0) SetColorCAD(AEntity->GetColorCAD());
    int boundaries = 0;
    // The number of boundaries goes before their sizes, so the non-empty ones are counted first.
    // Both loops must skip the same boundaries. Two boundaries of 4 and 3 points are stored as 2,
    // 4, 3, 7.
    for (const auto& boundary : polygon->Boundaries())
      if (boundary && boundary->Count() > 0) ++boundaries;
    FCounts->Add(boundaries);
    UnionBox(FBox, AEntity->GetBox());
    int total = 0;
    for (const auto& boundary : polygon->Boundaries()) {
      if (!boundary || boundary->Count() == 0) continue;
      FCounts->Add(boundary->Count());
      for (int i = 0; i < boundary->Count(); ++i) AppendPoint(F2DPointTo3D(boundary->List()[i]));
      total += boundary->Count();
    }
    FCounts->Add(total);
    return true;
  }
  if (const auto* line = dynamic_cast<const TkvDXFLine*>(AEntity)) {
    TakeProperties(AEntity);
    UnionBox(FBox, AEntity->GetBox());
    AppendPoint(line->GetPoint());
    AppendPoint(line->GetPoint1());
    FCounts->Add(2);
    return true;
  }
  return false;
}

bool TkvFlatEntity::Accepts(const TkvDXFEntity* AEntity) const
{
  return AEntity && IsSameColorCAD(AEntity->GetColorCAD(), GetColorCAD());
}

// The base class offers no access by index: GetXY and SetXY always raise the list error and PCount
// is 0, so AddSegment can merge only in subclasses that override them.
TFPoint TkvFlatEntity::GetXY(int AIndex) const
{
  plat::ListIndexError(AIndex);
}

void TkvFlatEntity::SetXY(int AIndex, const TFPoint&) { plat::ListIndexError(AIndex); }

int TkvFlatEntity::PCount() const { return 0; }

bool TkvFlatEntity::Explode(TkvDXFConverter*) { return false; }

// Joins the segment to the last run when its first point equals the last stored point within 1e-9,
// and otherwise starts a new run. False can therefore also mean that the points were added as a
// new run. With a run of 3 points ending at (5,5), adding (5,5), (9,5) makes it 4 long and returns
// true.
bool TkvFlatEntity::AddSegment(const std::vector<TFPoint>& APoints, bool AMerge)
{
  if (APoints.empty() || !FCounts) return false;
  const bool merge = AMerge && PCount() > 0 && FCounts->Count() > 0 && IsEqualPoints(XYLast(), APoints[0], 1e-9);
  // A merge starts at index 1, since the shared point is already stored.
  for (size_t i = merge ? 1 : 0; i < APoints.size(); ++i) AddSegmentPoint(APoints[i], !merge && i == 0);
  return merge;
}

// Returns the length of the run after the point is added. A run begins as a count of 0 and is then
// grown like any other.
int TkvFlatEntity::AddSegmentPoint(const TFPoint& APoint, bool ANewRun)
{
  if (ANewRun || FCounts->Count() == 0) FCounts->Add(0);
  GrowLastRun(1);
  AppendPoint(APoint);
  GrowBox(FBox, APoint);
  return FCounts->Last();
}

TFPoint TkvFlatEntity::XYLast() const
{
  const int n = PCount();
  // Huge coordinates stand for "no last point", so check PCount before using the result.
  if (n == 0) return {DBL_MAX, DBL_MAX, DBL_MAX};
  return GetXY(n - 1);
}

// ---------------------------------------------------------------------------------------------------------------
// TkvFlatEntity2D.

KV_IMPLEMENT_CLASS(TkvFlatEntity2D, TkvFlatEntity)

TkvFlatEntity2D::TkvFlatEntity2D() : TkvFlatEntity(std::make_unique<TkvSingleList>()) {}

// Point i lies at values 2i and 2i + 1, so point 3 is read from 6 and 7. Z is not stored and reads
// as 0.
TFPoint TkvFlatEntity2D::GetXY(int AIndex) const
{
  if (AIndex < 0 || AIndex >= PCount()) plat::ListIndexError(AIndex);
  const auto& values = static_cast<const TkvSingleList&>(*FPoints);
  return {values.List()[2 * AIndex], values.List()[2 * AIndex + 1], 0};
}

void TkvFlatEntity2D::SetXY(int AIndex, const TFPoint& APoint)
{
  if (AIndex < 0 || AIndex >= PCount()) plat::ListIndexError(AIndex);
  auto& values = static_cast<TkvSingleList&>(*FPoints);
  values.List()[2 * AIndex] = static_cast<float>(APoint.X);
  values.List()[2 * AIndex + 1] = static_cast<float>(APoint.Y);
}

int TkvFlatEntity2D::PCount() const { return FPoints ? FPoints->Count() / 2 : 0; }

void TkvFlatEntity2D::AppendPoint(const TFPoint& APoint)
{
  auto& values = static_cast<TkvSingleList&>(*FPoints);
  values.Add(static_cast<float>(APoint.X));
  values.Add(static_cast<float>(APoint.Y));
}

// ---------------------------------------------------------------------------------------------------------------
// TkvFlatPoly.

KV_IMPLEMENT_CLASS(TkvFlatPoly, TkvFlatEntity2D)

void TkvFlatPoly::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvFlatEntity2D::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvFlatPoly*>(ASource)) FLineWeight = source->FLineWeight;
}

bool TkvFlatPoly::Accepts(const TkvDXFEntity* AEntity) const
{
  if (!TkvFlatEntity2D::Accepts(AEntity)) return false;
  const auto* polyline = dynamic_cast<const TkvCADBasePolyline*>(AEntity);
  // The sum is made in 64 bits so that two large counts cannot overflow before the comparison with
  // the limit.
  if (!polyline || int64_t(PCount()) + polyline->PointCount() >= FlatPolyPointLimit) return false;
  // An empty object takes a polyline of any line weight, but the colour must match even then.
  return PCount() == 0 || polyline->GetLineWeight() == FLineWeight;
}

// Turns each run into an entity: 2 points give a line, 3 or more a polyline, fewer give nothing.
// Counts 2, 1, 4 make a line from points 0 and 1, skip point 2 and make a polyline from points 3
// to 6.
bool TkvFlatPoly::Explode(TkvDXFConverter* AConverter)
{
  TkvDXFGroup* group = GetSubEntityGroup();
  if (!group || !AConverter || !FCounts) return false;
  const int total = PCount();
  int first = 0;
  for (int r = 0; r < FCounts->Count(); ++r) {
    const int n = (*FCounts)[r];
    if (n < 0 || n > total - first) break;  // a count beyond the stored points ends the walk
    const int start = first;
    // Advanced before the kind is chosen, so that a skipped run still moves the start of the next
    // one.
    first += n;
    TObjectPtr<TkvDXFEntity> entity;
    if (n == 2) {
      TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
      line->AssignEntity(this);
      line->SetPoint(GetXY(start));
      line->SetPoint1(GetXY(start + 1));
      entity = std::move(line);
    } else if (n >= 3) {
      bool flat = true;
      // One non-zero Z is enough to need the 3D polyline. Points of the 2D storage always read Z
      // as 0 and so give the lightweight one.
      for (int i = start; i < start + n && flat; ++i) flat = GetXY(i).Z == 0;
      TObjectPtr<TkvDXFPolyline> polyline(flat ? new TkvDXFLWPolyline() : new TkvDXFPolyline());
      polyline->AssignEntity(this);
      polyline->SetFlags(flat ? 0 : PolylineFlag3D);
      for (int i = start; i < start + n; ++i) AddPolylineVertex(*polyline, GetXY(i), 0);
      entity = std::move(polyline);
    } else {
      continue;
    }
    entity->LoadedByConverter(AConverter);
    // The group owns the entity only when it returns an index; otherwise the smart pointer keeps
    // it and frees it.
    if (group->AddEntity(entity.get()) >= 0) entity.release();
  }
  // Tests the whole group, so entities already in it before the call also count.
  return group->GetCount() > 0;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvFlatPoly3D.

KV_IMPLEMENT_CLASS(TkvFlatPoly3D, TkvFlatPoly)

TkvFlatPoly3D::TkvFlatPoly3D() : TkvFlatPoly(std::make_unique<TFPointList>()) {}

TFPoint TkvFlatPoly3D::GetXY(int AIndex) const { return static_cast<const TFPointList&>(*FPoints).GetItem(AIndex); }

void TkvFlatPoly3D::SetXY(int AIndex, const TFPoint& APoint)
{
  static_cast<TFPointList&>(*FPoints).SetItem(AIndex, APoint);
}

// One list item is one point here, unlike the two values per point of the 2D storage. The
// inherited Explode works unchanged because it reads points only through PCount and GetXY.
int TkvFlatPoly3D::PCount() const { return FPoints ? FPoints->Count() : 0; }

void TkvFlatPoly3D::AppendPoint(const TFPoint& APoint) { static_cast<TFPointList&>(*FPoints).Add(APoint); }

// ---------------------------------------------------------------------------------------------------------------
// TkvFlatHatch.

KV_IMPLEMENT_CLASS(TkvFlatHatch, TkvFlatEntity2D)

bool TkvFlatHatch::Accepts(const TkvDXFEntity* AEntity) const
{
  if (!TkvFlatEntity2D::Accepts(AEntity)) return false;
  const auto* polygon = dynamic_cast<const TkvCADPolyPolygon*>(AEntity);
  // The limit applies to the entries in FCounts, not to the points.
  return polygon && int64_t(FCounts->Count()) + static_cast<int64_t>(polygon->Boundaries().size()) < FlatHatchCountLimit;
}

// Walks the groups written by Add and passes on the index of each polygon's first point and its
// boundary sizes. The walk ends at the first group that does not fit the stored counts or points.
// The sizes vector is reused, so a callback that needs it later must copy it.
void TkvFlatHatch::ForEachPolygon(
    const std::function<void(int AFirstPoint, const std::vector<int>& ASizes)>& AProc) const
{
  if (!FCounts) return;
  const TkvIntegerList& counts = *FCounts;
  const int total = PCount();
  int point = 0;
  std::vector<int> sizes;
  for (int c = 0; c < counts.Count();) {
    const int k = counts[c];
    // A group takes k + 2 entries: k itself, k sizes and the total. The total is stepped over, not
    // read; the sizes are summed again below.
    if (k <= 0 || int64_t(c) + k + 2 > counts.Count()) break;
    sizes.clear();
    int64_t points = 0;
    for (int b = 0; b < k && points >= 0; ++b) {
      const int n = counts[c + 1 + b];
      // A negative size turns the sum into -1, which stops this loop and then the walk.
      points = n < 0 ? -1 : points + n;
      sizes.push_back(n);
    }
    if (points < 0 || points > total - point) break;
    AProc(point, sizes);
    point += static_cast<int>(points);
    c += k + 2;
  }
}

bool TkvFlatHatch::Explode(TkvDXFConverter* AConverter)
{
  TkvDXFGroup* group = GetSubEntityGroup();
  if (!group || !AConverter || !FCounts) return false;
  ForEachPolygon([&](int AFirstPoint, const std::vector<int>& ASizes) {
    TObjectPtr<TkvCADMPolygon> polygon(new TkvCADMPolygon());
    polygon->AssignEntity(this);
    int point = AFirstPoint;
    for (const int n : ASizes) {
      Tkv2DBoundaryList* path = polygon->AddBoundaryList(1);
      for (int i = 0; i < n; ++i) {
        // The modulo links the last point back to the first: 3 points give edges 0-1, 1-2 and 2-0.
        // A size of 0 never enters the loop, so there is no division by zero.
        const TFPoint a = GetXY(point + i), e = GetXY(point + (i + 1) % n);
        TObjectPtr<Tkv2DLine> edge(new Tkv2DLine());
        edge->SetStartPoint({a.X, a.Y});
        edge->SetEndPoint({e.X, e.Y});
        path->Add(edge.release());
      }
      point += n;
    }
    polygon->SetExtrusion({0, 0, 1});
    polygon->SetElevation({0, 0, 0});
    polygon->SetHatchName(u"SOLID");
    polygon->SetFillColor(GetColorCAD());
    polygon->SetSolidFill(true);
    polygon->SetHatchStyle(hsSolid);
    polygon->SetFillStyle(fsSolid);
    // Loaded only after the boundaries and fill settings are in place, so that loading sees the
    // finished polygon.
    polygon->LoadedByConverter(AConverter);
    if (group->AddEntity(polygon.get()) >= 0) polygon.release();
  });
  return group->GetCount() > 0;
}
