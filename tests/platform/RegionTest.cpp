#include <gtest/gtest.h>

#include <random>

#include "GfxTestUtil.h"
#include "platform/gfx/Region.h"

using namespace gfx;

namespace {

int Area(const Region& r) {
  int a = 0;
  for (const Rect& q : r.rects()) a += q.width() * q.height();
  return a;
}

// Whether the centre of pixel (x, y) lies inside the polygons by the fill rule, asked edge by edge: an edge crosses
// the row when its upper end is at or above the row's centre line and its lower end below; its crossing (from the
// upper end along the slope) counts when it lies at or left of the pixel's centre.
bool RegionRefInside(std::span<const Point> pts, std::span<const int> counts, FillMode mode, int x, int y) {
  const double yc = y + 0.5;
  int winding = 0, crossings = 0;
  std::size_t start = 0;
  for (int n : counts) {
    for (int i = 0; i < n; ++i) {
      const Point& a = pts[start + i];
      const Point& b = pts[start + (i + 1) % n];
      const Point& top = a.y < b.y ? a : b;
      const Point& bot = a.y < b.y ? b : a;
      if (a.y == b.y || y < top.y || y >= bot.y) continue;
      const double dxdy = (static_cast<double>(bot.x) - top.x) / (static_cast<double>(bot.y) - top.y);
      if (top.x + (yc - top.y) * dxdy <= x + 0.5) {
        winding += b.y > a.y ? 1 : -1;
        ++crossings;
      }
    }
    start += static_cast<std::size_t>(n);
  }
  return mode == fmWinding ? winding != 0 : crossings % 2 == 1;
}

// The pixels of `window` that RegionRefInside holds, one pixel at a time.
Region RegionRefPixels(std::span<const Point> pts, std::span<const int> counts, FillMode mode, const Rect& window) {
  std::vector<Rect> pixels;
  for (int y = window.top; y < window.bottom; ++y)
    for (int x = window.left; x < window.right; ++x)
      if (RegionRefInside(pts, counts, mode, x, y)) pixels.push_back({x, y, x + 1, y + 1});
  return Region::FromRects(pixels);
}

}  // namespace

TEST(Region, RectanglesAndBooleanOperations) {
  Region a(Rect{0, 0, 10, 10}), b(Rect{5, 5, 15, 15});
  EXPECT_EQ(Area(a), 100);
  EXPECT_TRUE(a.contains(0, 0));
  EXPECT_FALSE(a.contains(10, 0)) << "right edge is outside";
  EXPECT_EQ(Area(a & b), 25);
  EXPECT_EQ(Area(a | b), 175);
  EXPECT_EQ(Area(a - b), 75);
  Region x = a ^ b;
  EXPECT_EQ(Area(x), 150);
  EXPECT_FALSE(x.contains(7, 7));
  EXPECT_TRUE(x.contains(2, 2));
  EXPECT_TRUE(x.contains(12, 12));
  EXPECT_EQ(x.box(), (Rect{0, 0, 15, 15}));
  x.offset(3, -2);
  EXPECT_EQ(x.box(), (Rect{3, -2, 18, 13}));
  EXPECT_TRUE(Region().isEmpty());
  EXPECT_TRUE(Region(Rect{5, 5, 5, 9}).isEmpty());
  EXPECT_EQ(Region().box(), Rect{});
  EXPECT_EQ(a & Region(Rect{20, 20, 30, 30}), Region()) << "an empty result is the empty region";
  Region copy = a;
  copy |= b;
  EXPECT_EQ(Area(a), 100) << "copies are independent";
  EXPECT_EQ(Region::FromRects(std::vector<Rect>{{0, 0, 5, 10}, {5, 0, 10, 10}}), a);
}

TEST(Region, PolygonHoldsThePixelsWhoseCentresAreInside) {
  // The square (0,0)-(10,10): pixels 0..9 on each axis; right and bottom edges out.
  std::vector<Point> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  Region r = Region::FromPolygon(square, fmAlternate);
  EXPECT_EQ(r, Region(Rect{0, 0, 10, 10}));
  // A right triangle: row y holds the pixels whose centre x + 0.5 < 10 - (y + 0.5), i.e. x < 9 - y.
  std::vector<Point> tri{{0, 0}, {10, 0}, {0, 10}};
  Region t = Region::FromPolygon(tri, fmWinding);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(t.contains(x, y), x + 0.5 < 10 - (y + 0.5)) << x << "," << y;
  // Orientation does not matter; fewer than three points make nothing.
  std::vector<Point> reversed(square.rbegin(), square.rend());
  EXPECT_EQ(Region::FromPolygon(reversed, fmWinding), r);
  EXPECT_TRUE(Region::FromPolygon(std::vector<Point>{{0, 0}, {9, 9}}, fmAlternate).isEmpty());
}

TEST(Region, PentagramAlternateAndWindingDifferOnlyInTheCentre) {
  std::vector<Point> star = gfxtest::Pentagram();
  Region alt = Region::FromPolygon(star, fmAlternate);
  Region wind = Region::FromPolygon(star, fmWinding);
  EXPECT_FALSE(alt.contains(50, 50)) << "the pentagon in the middle is crossed twice";
  EXPECT_TRUE(wind.contains(50, 50));
  EXPECT_TRUE(alt.contains(50, 15) && wind.contains(50, 15)) << "a point of the star";
  Region diff = wind - alt;
  EXPECT_TRUE((alt - wind).isEmpty());
  // What winding adds is the inner pentagon, around the centre.
  Rect box = diff.box();
  EXPECT_GT(box.left, 25);
  EXPECT_LT(box.right, 75);
  EXPECT_GT(box.top, 30);
  EXPECT_LT(box.bottom, 75);
  EXPECT_GT(Area(diff), 400);
}

TEST(Region, PolyPolygonTakesThePartsTogether) {
  // Two nested squares: alternate leaves a hole, winding (same orientation) fills it.
  std::vector<Point> pts{{0, 0}, {20, 0}, {20, 20}, {0, 20}, {5, 5}, {15, 5}, {15, 15}, {5, 15}};
  std::vector<int> counts{4, 4};
  Region alt = Region::FromPolyPolygon(pts, counts, fmAlternate);
  Region wind = Region::FromPolyPolygon(pts, counts, fmWinding);
  EXPECT_EQ(Area(alt), 400 - 100);
  EXPECT_EQ(Area(wind), 400);
  // Counts that run past the points stop the parts there.
  std::vector<int> tooMany{4, 40};
  EXPECT_EQ(Region::FromPolyPolygon(pts, tooMany, fmAlternate), Region(Rect{0, 0, 20, 20}));
}

TEST(Region, FarAwayVerticesAreScannedOnlyNearTheCanvas) {
  // A huge triangle: the scan stays inside the coordinate limit and still gets the visible part right.
  std::vector<Point> tri{{-2000000000, -2000000000}, {2000000000, -2000000000}, {0, 2000000000}};
  Region r = Region::FromPolygon(tri, fmAlternate);
  EXPECT_TRUE(r.contains(0, 0));
  EXPECT_TRUE(r.contains(1000, 1000));
  EXPECT_LE(r.box().bottom, kRegionCoordLimit);
  EXPECT_GE(r.box().left, -kRegionCoordLimit);
}

TEST(Region, RandomPolygonsMatchAPixelByPixelReference) {
  // Random polygons of one to three parts: small ones, ones with vertices far to the sides, and tall ones whose
  // nearly upright edges run through every scanned row (the scan visits only the rows where a crossing moves).
  // Compared in a window around the small ones, which they never leave.
  std::mt19937 rng(20240611);
  const Rect window{-8, -8, 48, 48};
  auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 240; ++round) {
    const int kind = round % 3;
    std::vector<Point> pts;
    std::vector<int> counts;
    for (int part = uniform(1, 3); part > 0; --part) {
      const int n = uniform(3, 12);
      counts.push_back(n);
      for (int i = 0; i < n; ++i) {
        if (kind == 0)
          pts.push_back({uniform(-5, 45), uniform(-5, 45)});
        else if (kind == 1)
          pts.push_back({uniform(0, 2) == 0 ? uniform(-2000000000, 2000000000) : uniform(-5, 45), uniform(-5, 45)});
        else
          pts.push_back({uniform(-5, 45), uniform(-300000, 300000)});
      }
    }
    for (FillMode mode : {fmAlternate, fmWinding}) {
      const Region r = Region::FromPolyPolygon(pts, counts, mode);
      EXPECT_EQ(r & Region(window), RegionRefPixels(pts, counts, mode, window)) << "round " << round << " mode " << mode;
      if (kind == 0) {
        EXPECT_TRUE((r - Region(window)).isEmpty()) << "round " << round;
      } else if (kind == 2 && !r.isEmpty()) {
        EXPECT_GE(r.box().top, -kRegionCoordLimit);
        EXPECT_LE(r.box().bottom, kRegionCoordLimit);
      }
    }
  }
}
