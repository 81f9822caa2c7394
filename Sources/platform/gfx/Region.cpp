#include "platform/gfx/Region.h"

#include <algorithm>
#include <cmath>
#include <new>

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
  int dir;  // +1 going down, -1 going up
};

struct Crossing {
  double x;
  int dir;
};

}  // namespace

Region::Region() { pixman_region32_init(&FRegion); }

Region::Region(const Rect& r) {
  if (r.isEmpty())
    pixman_region32_init(&FRegion);
  else
    pixman_region32_init_rect(&FRegion, r.left, r.top, static_cast<unsigned>(r.width()),
                              static_cast<unsigned>(r.height()));
}

Region::Region(const Region& o) {
  pixman_region32_init(&FRegion);
  CheckOk(pixman_region32_copy(&FRegion, const_cast<pixman_region32_t*>(&o.FRegion)));
}

Region::Region(Region&& o) noexcept : Region() { std::swap(FRegion, o.FRegion); }

Region& Region::operator=(const Region& o) {
  if (this != &o) CheckOk(pixman_region32_copy(&FRegion, const_cast<pixman_region32_t*>(&o.FRegion)));
  return *this;
}

Region& Region::operator=(Region&& o) noexcept {
  std::swap(FRegion, o.FRegion);
  return *this;
}

Region::~Region() { pixman_region32_fini(&FRegion); }

Region Region::FromRects(std::span<const Rect> rects) {
  std::vector<pixman_box32_t> boxes;
  boxes.reserve(rects.size());
  for (const Rect& r : rects)
    if (!r.isEmpty()) boxes.push_back({r.left, r.top, r.right, r.bottom});
  Region result;
  if (!boxes.empty()) {
    pixman_region32_fini(&result.FRegion);
    if (!pixman_region32_init_rects(&result.FRegion, boxes.data(), static_cast<int>(boxes.size()))) {
      pixman_region32_init(&result.FRegion);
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
// Along a row, the pixel x is in a span [xa, xb) when its centre x + 0.5 is, i.e. ceil(xa - 0.5) <= x < ceil(xb - 0.5).
// Rows with the same spans as the row above extend its rectangles downwards.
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
        edges.push_back(e);
      }
    }
    start += static_cast<std::size_t>(count);
  }
  Region result;
  if (edges.empty()) return result;
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.yTop < b.yTop; });
  int yEnd = 0;
  for (const Edge& e : edges) yEnd = std::max(yEnd, e.yBottom);

  std::vector<Rect> rects;
  std::vector<std::pair<int, int>> spans, prevSpans;
  std::size_t bandStart = 0;  // index in rects of the previous row's band
  std::vector<const Edge*> active;
  std::vector<Crossing> xs;
  std::size_t next = 0;
  int y = edges.front().yTop;
  while (y < yEnd) {
    // Jump over rows where nothing is active.
    if (active.empty() && next < edges.size() && edges[next].yTop > y) y = edges[next].yTop;
    while (next < edges.size() && edges[next].yTop <= y) active.push_back(&edges[next++]);
    std::erase_if(active, [y](const Edge* e) { return e->yBottom <= y; });
    if (active.empty()) {
      prevSpans.clear();
      if (next >= edges.size()) break;
      continue;
    }
    double yc = y + 0.5;
    xs.clear();
    for (const Edge* e : active) xs.push_back({e->x0 + (yc - e->y0) * e->dxdy, e->dir});
    std::sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    spans.clear();
    auto addSpan = [&](double xa, double xb) {
      double lo = std::max(xa, -static_cast<double>(kRegionCoordLimit));
      double hi = std::min(xb, static_cast<double>(kRegionCoordLimit));
      int l = static_cast<int>(std::ceil(lo - 0.5));
      int r = static_cast<int>(std::ceil(hi - 0.5));
      if (r <= l) return;
      if (!spans.empty() && spans.back().second >= l)
        spans.back().second = std::max(spans.back().second, r);
      else
        spans.emplace_back(l, r);
    };
    if (mode == fmWinding) {
      int w = 0;
      double xa = 0;
      for (const Crossing& c : xs) {
        int before = w;
        w += c.dir;
        if (before == 0 && w != 0) xa = c.x;
        else if (before != 0 && w == 0) addSpan(xa, c.x);
      }
    } else {
      for (std::size_t i = 0; i + 1 < xs.size(); i += 2) addSpan(xs[i].x, xs[i + 1].x);
    }
    if (!spans.empty() && spans == prevSpans && !rects.empty()) {
      for (std::size_t i = bandStart; i < rects.size(); ++i) rects[i].bottom = y + 1;
    } else {
      bandStart = rects.size();
      for (auto [l, r] : spans) rects.push_back({l, y, r, y + 1});
      prevSpans = spans;
    }
    ++y;
  }
  return FromRects(rects);
}

bool Region::isEmpty() const { return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&FRegion)); }

Rect Region::box() const {
  if (isEmpty()) return {};
  const pixman_box32_t* b = pixman_region32_extents(const_cast<pixman_region32_t*>(&FRegion));
  return {b->x1, b->y1, b->x2, b->y2};
}

std::vector<Rect> Region::rects() const {
  int n = 0;
  const pixman_box32_t* b = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&FRegion), &n);
  std::vector<Rect> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out.push_back({b[i].x1, b[i].y1, b[i].x2, b[i].y2});
  return out;
}

bool Region::contains(int x, int y) const {
  return pixman_region32_contains_point(const_cast<pixman_region32_t*>(&FRegion), x, y, nullptr);
}

void Region::offset(int dx, int dy) { pixman_region32_translate(&FRegion, dx, dy); }

Region& Region::operator&=(const Region& o) {
  CheckOk(pixman_region32_intersect(&FRegion, &FRegion, const_cast<pixman_region32_t*>(&o.FRegion)));
  return *this;
}

Region& Region::operator|=(const Region& o) {
  CheckOk(pixman_region32_union(&FRegion, &FRegion, const_cast<pixman_region32_t*>(&o.FRegion)));
  return *this;
}

Region& Region::operator-=(const Region& o) {
  CheckOk(pixman_region32_subtract(&FRegion, &FRegion, const_cast<pixman_region32_t*>(&o.FRegion)));
  return *this;
}

Region& Region::operator^=(const Region& o) {
  Region both = *this & o;
  *this |= o;
  return *this -= both;
}

bool operator==(const Region& a, const Region& b) {
  return pixman_region32_equal(const_cast<pixman_region32_t*>(&a.FRegion), const_cast<pixman_region32_t*>(&b.FRegion));
}

}  // namespace gfx
