#include "platform/gfx/Region.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "platform/gfx/CairoRuntime.h"

namespace gfx {

namespace {

void CheckOk(pixman_bool_t ok) {
  if (!ok) throw std::bad_alloc();
}

struct Edge {
  int yTop;     // first row whose centre the edge crosses
  int yBottom;  // one past the last such row
  double x0;    // x at y = y0 of the segment
  double y0;
  double dxdy;
  int dir;       // +1 going down, -1 going up
  int column;       // where the edge bounds a span on the rows from the last look up to columnUntil
  int columnUntil;  // the row where the column changes (yBottom when it does not)
  int nextColumn;   // the column from row columnUntil on, when that row is inside the edge
};

// Where an edge bounds a span on row y: the first pixel whose centre lies at or right of the edge's crossing with
// the row's centre line, the crossing cut to the scanned square. Monotonic in y (each step of the computation is a
// rounded monotonic operation), so once an edge's column changes it never comes back.
int ColumnAt(const Edge& e, int y) {
  const double yc = y + 0.5;
  const double x = e.x0 + (yc - e.y0) * e.dxdy;
  constexpr double limit = kRegionCoordLimit;
  return static_cast<int>(std::ceil(std::clamp(x, -limit, limit) - 0.5));
}

// Sets the edge's column on row y (y inside the edge's rows) and finds the first row after y where it differs
// (yBottom when the edge keeps it to its end). Galloping, then halving: a few steps even for edges that cross
// thousands of rows in one column, and one for edges that move every row.
void LookAtColumn(Edge& e, int y) {
  e.column = e.columnUntil == y && y > e.yTop ? e.nextColumn : ColumnAt(e, y);
  e.columnUntil = e.yBottom;
  if (e.dxdy == 0) return;
  std::int64_t same = y, step = 1, changed = e.yBottom;
  int changedColumn = 0;
  while (same + step < e.yBottom) {
    const std::int64_t probe = same + step;
    const int c = ColumnAt(e, static_cast<int>(probe));
    if (c != e.column) {
      changed = probe;
      changedColumn = c;
      break;
    }
    same = probe;
    step *= 2;
  }
  while (changed - same > 1) {
    const std::int64_t mid = same + (changed - same) / 2;
    const int c = ColumnAt(e, static_cast<int>(mid));
    if (c != e.column) {
      changed = mid;
      changedColumn = c;
    } else {
      same = mid;
    }
  }
  e.columnUntil = static_cast<int>(changed);
  e.nextColumn = changedColumn;
}

}  // namespace

Region::Region() { Pixman().region32_init(&FRegion); }

Region::Region(const Rect& r) {
  if (r.isEmpty())
    Pixman().region32_init(&FRegion);
  else
    Pixman().region32_init_rect(&FRegion, r.left, r.top, static_cast<unsigned>(r.width()),
                              static_cast<unsigned>(r.height()));
}

Region::Region(const Region& o) {
  Pixman().region32_init(&FRegion);
  CheckOk(Pixman().region32_copy(&FRegion, const_cast<pixman_region32_t*>(&o.FRegion)));
}

Region::Region(Region&& o) noexcept : Region() { std::swap(FRegion, o.FRegion); }

Region& Region::operator=(const Region& o) {
  if (this != &o) CheckOk(Pixman().region32_copy(&FRegion, const_cast<pixman_region32_t*>(&o.FRegion)));
  return *this;
}

Region& Region::operator=(Region&& o) noexcept {
  std::swap(FRegion, o.FRegion);
  return *this;
}

Region::~Region() { Pixman().region32_fini(&FRegion); }

Region Region::FromRects(std::span<const Rect> rects) {
  std::vector<pixman_box32_t> boxes;
  boxes.reserve(rects.size());
  for (const Rect& r : rects)
    if (!r.isEmpty()) boxes.push_back({r.left, r.top, r.right, r.bottom});
  Region result;
  if (!boxes.empty()) {
    Pixman().region32_fini(&result.FRegion);
    if (!Pixman().region32_init_rects(&result.FRegion, boxes.data(), static_cast<int>(boxes.size()))) {
      Pixman().region32_init(&result.FRegion);
      throw std::bad_alloc();
    }
  }
  return result;
}

Region Region::FromPolygon(std::span<const Point> points, FillMode mode) {
  int n = static_cast<int>(points.size());
  return FromPolyPolygon(points, std::span<const int>(&n, 1), mode);
}

// Scan conversion. Row y is sampled at its centre y + 0.5; an edge from (x0, y0) to (x1, y1) crosses the rows whose
// centre lies in [min(y0, y1), max(y0, y1)), so a horizontal edge crosses none and a shared vertex is counted once.
// Along a row, the pixel x is in a span [xa, xb) when its centre x + 0.5 is, i.e. ceil(xa - 0.5) <= x < ceil(xb - 0.5):
// each crossing reduces to the column where it bounds a span, and a row's spans follow from its columns and
// directions alone (pixels whose centres share one column interval have the same winding whatever the order of the
// crossings between them).
//
// The edges wait in a table sorted by their first row; the active ones carry their column and the row where it next
// changes. So the scan visits only the rows where something changes (an edge starts or ends, or moves to another
// column), and the rows in between extend the band above: the work follows the edges and the output, not the rows
// times the edges.
Region Region::FromPolyPolygon(std::span<const Point> points, std::span<const int> counts, FillMode mode) {
  std::vector<Edge> edges;
  std::size_t start = 0;
  for (int count : counts) {
    if (count <= 0) continue;
    if (start + static_cast<std::size_t>(count) > points.size()) break;
    if (count >= 3) {
      for (int i = 0; i < count; ++i) {
        const Point& a = points[start + i];
        const Point& b = points[start + (i + 1) % count];
        if (a.y == b.y) continue;
        Edge e;
        e.dir = b.y > a.y ? 1 : -1;
        const Point& top = e.dir > 0 ? a : b;
        const Point& bot = e.dir > 0 ? b : a;
        e.yTop = std::max(top.y, -kRegionCoordLimit);
        e.yBottom = std::min(bot.y, kRegionCoordLimit);
        if (e.yTop >= e.yBottom) continue;
        e.x0 = top.x;
        e.y0 = top.y;
        e.dxdy = (static_cast<double>(bot.x) - top.x) / (static_cast<double>(bot.y) - top.y);
        e.column = e.nextColumn = 0;
        e.columnUntil = e.yTop;
        edges.push_back(e);
      }
    }
    start += static_cast<std::size_t>(count);
  }
  Region result;
  if (edges.empty()) return result;
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.yTop < b.yTop; });

  std::vector<Rect> rects;
  std::vector<std::pair<int, int>> spans, prevSpans;
  std::size_t bandStart = 0;  // index in rects of the band above
  std::vector<Edge*> active;
  std::vector<std::pair<int, int>> crossings;  // column and direction
  std::size_t next = 0;
  int y = edges.front().yTop;
  for (;;) {
    while (next < edges.size() && edges[next].yTop <= y) active.push_back(&edges[next++]);
    std::erase_if(active, [y](const Edge* e) { return e->yBottom <= y; });
    if (active.empty()) {
      prevSpans.clear();
      if (next >= edges.size()) break;
      y = edges[next].yTop;  // jump over the rows where nothing is active
      continue;
    }
    // The rows from y up to yNext share their crossings.
    int yNext = next < edges.size() ? edges[next].yTop : kRegionCoordLimit;
    crossings.clear();
    for (Edge* e : active) {
      if (e->columnUntil <= y) LookAtColumn(*e, y);
      yNext = std::min(yNext, e->columnUntil);
      crossings.emplace_back(e->column, e->dir);
    }
    std::sort(crossings.begin(), crossings.end(),
              [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; });
    spans.clear();
    auto addSpan = [&](int l, int r) {
      if (r <= l) return;
      if (!spans.empty() && spans.back().second >= l)
        spans.back().second = std::max(spans.back().second, r);
      else
        spans.emplace_back(l, r);
    };
    if (mode == fmWinding) {
      int w = 0, l = 0;
      for (auto [column, dir] : crossings) {
        const int before = w;
        w += dir;
        if (before == 0 && w != 0)
          l = column;
        else if (before != 0 && w == 0)
          addSpan(l, column);
      }
    } else {
      for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) addSpan(crossings[i].first, crossings[i + 1].first);
    }
    if (!spans.empty() && spans == prevSpans) {
      for (std::size_t i = bandStart; i < rects.size(); ++i) rects[i].bottom = yNext;
    } else {
      bandStart = rects.size();
      for (auto [l, r] : spans) rects.push_back({l, y, r, yNext});
      prevSpans = spans;
    }
    y = yNext;
  }
  return FromRects(rects);
}

bool Region::isEmpty() const { return !Pixman().region32_not_empty(const_cast<pixman_region32_t*>(&FRegion)); }

Rect Region::box() const {
  if (isEmpty()) return {};
  const pixman_box32_t* b = Pixman().region32_extents(const_cast<pixman_region32_t*>(&FRegion));
  return {b->x1, b->y1, b->x2, b->y2};
}

std::vector<Rect> Region::rects() const {
  int n = 0;
  const pixman_box32_t* b = Pixman().region32_rectangles(const_cast<pixman_region32_t*>(&FRegion), &n);
  std::vector<Rect> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out.push_back({b[i].x1, b[i].y1, b[i].x2, b[i].y2});
  return out;
}

bool Region::contains(int x, int y) const {
  return Pixman().region32_contains_point(const_cast<pixman_region32_t*>(&FRegion), x, y, nullptr);
}

void Region::offset(int dx, int dy) { Pixman().region32_translate(&FRegion, dx, dy); }

Region& Region::operator&=(const Region& o) {
  CheckOk(Pixman().region32_intersect(&FRegion, &FRegion, const_cast<pixman_region32_t*>(&o.FRegion)));
  return *this;
}

Region& Region::operator|=(const Region& o) {
  CheckOk(Pixman().region32_union(&FRegion, &FRegion, const_cast<pixman_region32_t*>(&o.FRegion)));
  return *this;
}

Region& Region::operator-=(const Region& o) {
  CheckOk(Pixman().region32_subtract(&FRegion, &FRegion, const_cast<pixman_region32_t*>(&o.FRegion)));
  return *this;
}

Region& Region::operator^=(const Region& o) {
  Region both = *this & o;
  *this |= o;
  return *this -= both;
}

bool operator==(const Region& a, const Region& b) {
  // An empty result of an operation keeps a corner of the old extents: empty regions are equal whatever it is.
  if (a.isEmpty() || b.isEmpty()) return a.isEmpty() && b.isEmpty();
  return Pixman().region32_equal(const_cast<pixman_region32_t*>(&a.FRegion), const_cast<pixman_region32_t*>(&b.FRegion));
}

}  // namespace gfx
