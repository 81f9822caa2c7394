// gfx::Region: a set of pixels held as rectangles (pixman), with polygon regions scan-converted by our own code.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include <pixman.h>

#include "platform/gfx/Types.h"

namespace gfx {

// The polygon fill rules: alternate (even-odd) and winding (non-zero).
enum FillMode { fmAlternate = 1, fmWinding = 2 };

// Polygon regions are scanned only inside this square (|x|, |y| below it): canvases are at most 32767 pixels wide
// and high, so nothing a canvas shows lies outside, and polygons with far-away vertices stay quick to scan.
constexpr int kRegionCoordLimit = 1 << 16;

// A value type: copies are independent. Every operation leaves the region valid; the empty region has no pixels.
class Region {
public:
  Region();
  explicit Region(const Rect& r);
  Region(const Region& o);
  Region(Region&& o) noexcept;
  Region& operator=(const Region& o);
  Region& operator=(Region&& o) noexcept;
  ~Region();

  static Region FromRects(std::span<const Rect> rects);
  // The pixels whose centres lie inside the closed polygon by the fill rule.
  static Region FromPolygon(std::span<const Point> points, FillMode mode);
  // Several closed polygons taken together by the fill rule (a pixel inside two alternate parts is out).
  static Region FromPolyPolygon(std::span<const Point> points, std::span<const int> counts, FillMode mode);

  bool isEmpty() const;
  Rect box() const;                 // the bounding box; empty Rect when the region is empty
  std::vector<Rect> rects() const;  // disjoint rectangles, banded top to bottom
  bool contains(int x, int y) const;
  void offset(int dx, int dy);

  Region& operator&=(const Region& o);  // intersection
  Region& operator|=(const Region& o);  // union
  Region& operator-=(const Region& o);  // difference
  Region& operator^=(const Region& o);  // exclusive or
  friend Region operator&(Region a, const Region& b) { return a &= b; }
  friend Region operator|(Region a, const Region& b) { return a |= b; }
  friend Region operator-(Region a, const Region& b) { return a -= b; }
  friend Region operator^(Region a, const Region& b) { return a ^= b; }
  friend bool operator==(const Region& a, const Region& b);

  const pixman_region32_t* native() const { return &FRegion; }

private:
  pixman_region32_t FRegion;
};

}  // namespace gfx
