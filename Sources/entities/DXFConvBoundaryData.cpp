// Boundary data: the paths of a filled area, their chaining and the boundary polylines.
#include "entities/DXFConvBoundaryData.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <unordered_map>

KV_IMPLEMENT_CLASS(TkvCADBoundaryData, TkvDXFEntity)

namespace {

constexpr double kJoinSquared = BoundaryJoinTolerance * BoundaryJoinTolerance;
// Emitted points closer than this per coordinate to the polyline's last point are not repeated.
constexpr double kSamePoint = 1e-9;

double DistanceSquared(const TF2DPoint& A, const TF2DPoint& B)
{
  const double dx = A.X - B.X, dy = A.Y - B.Y;
  return dx * dx + dy * dy;
}

// Frees an entry with the edges it owns.
void FreeEntry(TObject* AEntry)
{
  if (!AEntry) return;
  std::vector<Tkv2DCurve*> edges;
  if (PlainEdgeList(AEntry, edges))
    for (Tkv2DCurve* edge : edges) FreeObject(edge);
  FreeObject(AEntry);
}

// The end points of the unchained edges by grid cell. The cell of a point is (floor(x / h), floor(y / h)) with h the
// join tolerance, kept as doubles so that no coordinate overflows an integer. Two points closer than h lie at most
// two cells apart in each axis even after the rounding of the division, so a query visits the 5 x 5 cells around
// its point (fewer where neighbouring cells coincide at huge coordinates). Points that are not finite never
// connect and are not filed.
class TEndPointGrid {
public:
  explicit TEndPointGrid(size_t APoints) { FCells.reserve(APoints); }

  void Insert(int AId, const TF2DPoint& P)
  {
    if (!Finite(P)) return;
    std::vector<int>& cell = FCells[CellOf(P)];
    if (cell.empty() || cell.back() != AId) cell.push_back(AId);
  }

  void Remove(int AId, const TF2DPoint& P)
  {
    if (!Finite(P)) return;
    const auto it = FCells.find(CellOf(P));
    if (it == FCells.end()) return;
    std::vector<int>& cell = it->second;
    for (size_t i = 0; i < cell.size(); ++i)
      if (cell[i] == AId) {
        cell[i] = cell.back();
        cell.pop_back();
        break;
      }
  }

  // Calls AVisit for every filed id near Q (an id may come twice).
  template <class F>
  void Visit(const TF2DPoint& Q, F AVisit) const
  {
    if (!Finite(Q)) return;
    const TKey centre = CellOf(Q);
    double xs[5], ys[5];
    const int nx = Neighbours(centre.X, xs), ny = Neighbours(centre.Y, ys);
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j) {
        const auto it = FCells.find(TKey{xs[i], ys[j]});
        if (it == FCells.end()) continue;
        for (int id : it->second) AVisit(id);
      }
  }

private:
  struct TKey {
    double X, Y;
    bool operator==(const TKey& B) const { return X == B.X && Y == B.Y; }
  };
  struct TKeyHash {
    size_t operator()(const TKey& K) const
    {
      uint64_t x, y;
      std::memcpy(&x, &K.X, sizeof x);
      std::memcpy(&y, &K.Y, sizeof y);
      return std::hash<uint64_t>()(x * 0x9E3779B97F4A7C15ull ^ (y + 0x632BE59BD9B4E019ull + (x << 6) + (x >> 2)));
    }
  };

  static bool Finite(const TF2DPoint& P) { return std::isfinite(P.X) && std::isfinite(P.Y); }
  // Adding 0.0 turns -0 into +0, so that both file as one cell.
  static double Cell(double V) { return std::floor(V / BoundaryJoinTolerance) + 0.0; }
  static TKey CellOf(const TF2DPoint& P) { return {Cell(P.X), Cell(P.Y)}; }
  // The distinct cells -2 .. +2 around C.
  static int Neighbours(double C, double (&AOut)[5])
  {
    int n = 0;
    for (int d = -2; d <= 2; ++d) {
      const double v = C + d + 0.0;
      bool seen = false;
      for (int k = 0; k < n && !seen; ++k) seen = AOut[k] == v;
      if (!seen) AOut[n++] = v;
    }
    return n;
  }

  std::unordered_map<TKey, std::vector<int>, TKeyHash> FCells;
};

}  // namespace

void ChainBoundaryEdges(const std::vector<std::pair<TF2DPoint, TF2DPoint>>& AEnds, std::vector<int>& AChain,
                        std::vector<int>& AUnconnected)
{
  AChain.clear();
  AUnconnected.clear();
  const int n = static_cast<int>(AEnds.size());
  if (n == 0) return;

  // The unchained edges stand in the path in the order of their keys: slot[key] is the edge holding that key (-1
  // once the key is free), and firstKey the smallest key in use, the edge right after the chain. Linking an edge
  // at the free end exchanges it with that first edge, which takes over the linked edge's key; linking at the other
  // end moves the edge to the front, which keeps the order of the others.
  std::vector<int> key(static_cast<size_t>(n)), slot(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) key[i] = slot[i] = i;
  int firstKey = 1;
  const auto advance = [&] {
    while (firstKey < n && slot[firstKey] < 0) ++firstKey;
  };

  TEndPointGrid grid(static_cast<size_t>(n) * 2);
  for (int i = 1; i < n; ++i) {
    grid.Insert(i, AEnds[i].first);
    grid.Insert(i, AEnds[i].second);
  }

  // The unchained edge with an end point nearest to Q within the tolerance; of equally near edges the one standing
  // first; of an edge's two equally near ends the start. -1 when none.
  bool startNearer = false;
  const auto find = [&](const TF2DPoint& Q) {
    int best = -1;
    double bestDistance = 0;
    bool bestStart = false;
    grid.Visit(Q, [&](int id) {
      const double ds = DistanceSquared(Q, AEnds[id].first), de = DistanceSquared(Q, AEnds[id].second);
      const bool start = ds <= de;
      const double d = start ? ds : de;
      if (!(d < kJoinSquared)) return;
      if (best < 0 || d < bestDistance || (d == bestDistance && key[id] < key[best])) {
        best = id;
        bestDistance = d;
        bestStart = start;
      }
    });
    startNearer = bestStart;
    return best;
  };
  const auto unfile = [&](int id) {
    grid.Remove(id, AEnds[id].first);
    grid.Remove(id, AEnds[id].second);
  };

  std::deque<int> chain{0};
  slot[0] = -1;
  // Links at the free end.
  TF2DPoint q = AEnds[0].second;
  while (static_cast<int>(chain.size()) < n) {
    const int found = find(q);
    if (found < 0) break;
    unfile(found);
    const int first = slot[firstKey];
    const int foundKey = key[found];
    if (found != first) {
      slot[foundKey] = first;
      key[first] = foundKey;
    }
    slot[firstKey] = -1;
    advance();
    chain.push_back(found);
    q = startNearer ? AEnds[found].second : AEnds[found].first;
  }
  // Links at the other end, each new edge in front.
  q = AEnds[chain.front()].first;
  while (static_cast<int>(chain.size()) < n) {
    const int found = find(q);
    if (found < 0) break;
    unfile(found);
    slot[key[found]] = -1;
    advance();
    chain.push_front(found);
    q = startNearer ? AEnds[found].second : AEnds[found].first;
  }

  AChain.assign(chain.begin(), chain.end());
  for (int k = firstKey; k < n; ++k)
    if (slot[k] >= 0) AUnconnected.push_back(slot[k]);
}

// ---------------------------------------------------------------------------------------------------------------
// TkvCADBoundaryData

TkvCADBoundaryData::~TkvCADBoundaryData() { ClearBoundaries(); }

Tkv2DBoundaryList* TkvCADBoundaryData::AddBoundaryList(uint8_t AFlags)
{
  TObjectPtr<Tkv2DBoundaryList> path(new Tkv2DBoundaryList());
  path->SetBoundaryType(AFlags);
  FBoundaries.push_back(path.get());
  return path.release();
}

void TkvCADBoundaryData::AddBoundaryEntry(TObject* AEntry)
{
  try {
    FBoundaries.push_back(AEntry);
  } catch (...) {
    FreeEntry(AEntry);
    throw;
  }
}

TObject* TkvCADBoundaryData::GetBoundaryEntry(int AIndex) const
{
  if (AIndex < 0 || AIndex >= BoundaryEntryCount()) plat::ListIndexError(AIndex);
  return FBoundaries[static_cast<size_t>(AIndex)];
}

Tkv2DBoundaryList* TkvCADBoundaryData::GetBoundary(int AIndex) const
{
  return dynamic_cast<Tkv2DBoundaryList*>(GetBoundaryEntry(AIndex));
}

Tkv2DBoundaryList* TkvCADBoundaryData::GetLastBoundary() const
{
  return FBoundaries.empty() ? nullptr : dynamic_cast<Tkv2DBoundaryList*>(FBoundaries.back());
}

void TkvCADBoundaryData::ClearBoundaries(bool AClearCapacity)
{
  std::vector<TObject*> entries;
  entries.swap(FBoundaries);
  for (TObject* entry : entries) FreeEntry(entry);
  if (!AClearCapacity) FBoundaries.reserve(entries.capacity());
}

void TkvCADBoundaryData::CopyBoundaries(const TkvCADBoundaryData* ABoundaryData)
{
  if (!ABoundaryData) return;
  std::vector<Tkv2DCurve*> edges;
  for (const TObject* entry : ABoundaryData->FBoundaries) {
    const auto* path = dynamic_cast<const Tkv2DBoundaryList*>(entry);
    // A path without edges is a path of the drawing too (a writer may give one); a bare edge list needs an edge.
    const bool copy = path || (PlainEdgeList(entry, edges) && !edges.empty());
    if (!copy) continue;
    TObjectPtr<Tkv2DBoundaryList> target(new Tkv2DBoundaryList());
    target->AssignBoundary(entry);
    FBoundaries.push_back(target.get());
    target.release();
  }
}

bool TkvCADBoundaryData::IsBoundaryUsable(const Tkv2DBoundaryList* APath, bool ASolidFill)
{
  if (!APath || APath->Count() == 0) return false;
  const uint8_t type = APath->GetBoundaryType();
  if ((type & BoundaryTypeNotUsed) != 0) return false;
  return !(ASolidFill && type >= 32 && (type & BoundaryTypeOutermost) == 0);
}

void TkvCADBoundaryData::NormalizeEntries()
{
  std::vector<Tkv2DCurve*> edges;
  for (TObject*& entry : FBoundaries) {
    if (!entry) continue;
    if (!dynamic_cast<Tkv2DBoundaryList*>(entry)) {
      TObjectPtr<Tkv2DBoundaryList> path;
      if (PlainEdgeList(entry, edges)) {
        path.reset(new Tkv2DBoundaryList());
        path->AssignBoundary(entry);
      }
      FreeEntry(entry);
      entry = path.release();
      if (!entry) continue;
    }
    auto* path = static_cast<Tkv2DBoundaryList*>(entry);
    std::vector<Tkv2DCurve*> kept;
    kept.reserve(path->Edges().size());
    for (Tkv2DCurve* edge : path->Edges())
      if (edge) kept.push_back(edge);
    if (kept.size() != path->Edges().size()) {
      path->SetCount(0);
      for (Tkv2DCurve* edge : kept) path->Add(edge);
    }
    for (Tkv2DCurve* edge : kept) edge->CalcPoints();
  }
}

void TkvCADBoundaryData::BuildPolylines(TkvDXFConverter*, TkvBoundaryPolylines* APolylines, bool ASolidFill)
{
  if (APolylines) APolylines->clear();
  NormalizeEntries();

  TF2DPoint lastEmitted{};
  std::vector<std::pair<TF2DPoint, TF2DPoint>> ends;
  std::vector<int> chain, unconnected;
  for (size_t p = 0; p < FBoundaries.size() && FBoundaries[p]; ++p) {
    auto* path = static_cast<Tkv2DBoundaryList*>(FBoundaries[p]);
    if (!IsBoundaryUsable(path, ASolidFill)) {
      for (Tkv2DCurve* edge : path->Edges()) edge->ClearPoints();
      continue;
    }
    auto polyline = std::make_unique<TF2DPointList>();

    // Chaining; the edges that do not connect go to a new path of the same type right after this one.
    const std::vector<Tkv2DCurve*> edges = path->Edges();
    ends.clear();
    for (const Tkv2DCurve* edge : edges) ends.emplace_back(edge->GetStartPoint(), edge->GetEndPoint());
    ChainBoundaryEdges(ends, chain, unconnected);
    path->SetCount(0);
    for (int i : chain) path->Add(edges[static_cast<size_t>(i)]);
    if (!unconnected.empty()) {
      TObjectPtr<Tkv2DBoundaryList> rest(new Tkv2DBoundaryList());
      rest->SetBoundaryType(path->GetBoundaryType());
      for (int i : unconnected) rest->Add(edges[static_cast<size_t>(i)]);
      FBoundaries.insert(FBoundaries.begin() + static_cast<std::ptrdiff_t>(p) + 1, rest.get());
      rest.release();
    }

    // Emitting: every edge after the first runs on from the point emitted last, and turns itself around when its
    // end is not the farther of its two ends, so that the stored edge then runs the way it was emitted.
    const auto emit = [&](const TF2DPoint& point) {
      lastEmitted = point;
      const int n = polyline->Count();
      if (n == 0 || !(std::fabs(polyline->List()[n - 1].X - point.X) <= kSamePoint &&
                      std::fabs(polyline->List()[n - 1].Y - point.Y) <= kSamePoint))
        polyline->Add(point);
    };
    for (int j = 0; j < path->Count(); ++j) {
      Tkv2DCurve* edge = path->GetItem(j);
      const int c = edge->GetCount();
      if (c > 0) {
        const bool forward = j == 0 || DistanceSquared(edge->GetEndPoint(), lastEmitted) >
                                           DistanceSquared(edge->GetStartPoint(), lastEmitted);
        for (int i = 0; i < c; ++i) emit(edge->GetPoints(forward ? i : c - 1 - i));
        if (!forward) edge->Reverse(false);
      }
      edge->ClearPoints();
    }
    if (APolylines) APolylines->push_back(std::move(polyline));
  }
}

void TkvCADBoundaryData::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFEntity::AssignEntity(ASource);
  if (const auto* source = dynamic_cast<const TkvCADBoundaryData*>(ASource); source && source != this) {
    ClearBoundaries();
    CopyBoundaries(source);
  }
}

void TkvCADBoundaryData::ReleaseReferences()
{
  TkvDXFEntity::ReleaseReferences();
  ClearBoundaries();
}

void TkvCADBoundaryData::FreeOwnedParts()
{
  TkvDXFEntity::FreeOwnedParts();
  ClearBoundaries();
}

// ---------------------------------------------------------------------------------------------------------------
// XML

int TkvCADBoundaryData::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFEntity::WriteXMLProperties(ANode, AMode);
  if (!ANode) return 0;
  if (XMLHelpMode(AMode)) {
    ANode->AddChildNV(u"Boundary", UnicodeString());
    return 0;
  }
  std::vector<Tkv2DCurve*> edges;
  TkvXMLModes edgeMode = AMode;
  edgeMode.Include(xmAddSubEntities);
  for (TObject* entry : FBoundaries) {
    if (auto* path = dynamic_cast<Tkv2DBoundaryList*>(entry)) {
      path->ToXML(ANode, AMode);
    } else if (PlainEdgeList(entry, edges)) {
      // A plain list is a path of type 0.
      TkvNode* node = ANode->AddChildNV(u"Boundary", UnicodeString());
      XMLWriteInt(node, u"Flags", 0, AMode);
      for (Tkv2DCurve* edge : edges)
        if (edge) edge->ToXML(node, edgeMode);
    }
  }
  return 0;
}

int TkvCADBoundaryData::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                        bool AIsChild)
{
  if (!AIsChild || !IsXMLProperty(AId, u"Boundary"))
    return TkvDXFEntity::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  AddBoundaryList(1)->FromXML(ANode, AResult);
  return 0;
}
