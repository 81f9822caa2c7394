#include "foundation/kvHatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionPlane.h"

namespace {

// Owns loops and hands them out as the clipper's boundary list.
struct Loops {
  std::vector<std::unique_ptr<TF2DPointList>> Owned;
  std::vector<const TF2DPointList*> Ptrs;

  Loops& Add(std::initializer_list<TF2DPoint> pts)
  {
    auto l = std::make_unique<TF2DPointList>();
    for (const TF2DPoint& p : pts) l->Add(p);
    Ptrs.push_back(l.get());
    Owned.push_back(std::move(l));
    return *this;
  }
  Loops& Rect(double x1, double y1, double x2, double y2) { return Add({{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}); }
  Loops& Null()
  {
    Ptrs.push_back(nullptr);
    return *this;
  }
  TkvHatchBoundaries View() const { return Ptrs; }
};

std::vector<TF2DPoint> Clip(const Loops& loops, TF2DPoint a, TF2DPoint b, std::vector<TF2DPoint> out = {})
{
  const TF2DPoint line[2] = {a, b};
  ClipHatchLine(loops.View(), line, out);
  return out;
}

bool Inside(const Loops& loops, const TF2DPoint& p)
{
  std::vector<const IkvArrayFPoint*> polys(loops.Ptrs.begin(), loops.Ptrs.end());
  return PointInPolygons(polys, F2DPointTo3D(p), {}, 1e-15);
}

}  // namespace

TEST(HatchClip, EdgeCases)
{
  using P = std::vector<TF2DPoint>;
  Loops square;
  square.Rect(0, 0, 10, 10);
  Loops withBar;
  withBar.Rect(0, 0, 10, 10).Rect(4, 0, 6, 10);
  Loops nested;
  nested.Rect(0, 0, 10, 10).Rect(2, 2, 8, 8).Rect(4, 4, 6, 6);
  Loops overlapping;
  overlapping.Rect(0, 0, 6, 10).Rect(4, 0, 10, 10);
  struct Case {
    const char* what;
    const Loops* loops;
    TF2DPoint a, b;
    P expected;
  };
  const Case cases[] = {
      {"through a square", &square, {-5, 5}, {15, 5}, {{0, 5}, {10, 5}}},
      {"reversed", &square, {15, 5}, {-5, 5}, {{0, 5}, {10, 5}}},
      {"vertical, ordered by Y", &square, {5, 15}, {5, -5}, {{5, 0}, {5, 10}}},
      {"a bar inside the square is outside", &withBar, {-5, 5}, {15, 5}, {{0, 5}, {4, 5}, {6, 5}, {10, 5}}},
      {"three nested loops", &nested, {-1, 5}, {11, 5}, {{0, 5}, {2, 5}, {4, 5}, {6, 5}, {8, 5}, {10, 5}}},
      {"the overlap of two loops is outside", &overlapping, {-1, 5}, {11, 5}, {{0, 5}, {4, 5}, {6, 5}, {10, 5}}},
      // Along the bottom edge: the edge gives no crossing and the piece on it is outside; the lone point left
      // over pairs with nothing.
      {"along an edge", &square, {-5, 0}, {15, 0}, {{10, 0}}},
      {"along the top edge", &square, {-5, 10}, {15, 10}, {{10, 10}}},
      // Through two corners: each corner is met by two edges and counted once.
      {"through vertices", &square, {-5, -5}, {15, 15}, {{0, 0}, {10, 10}}},
      {"touching a corner", &square, {-5, 5}, {5, 15}, {{0, 10}}},
      {"inside, ending before the edges", &square, {2, 5}, {8, 5}, {}},
      {"starting inside", &square, {5, 5}, {15, 5}, {{10, 5}}},
      {"missing the loop", &square, {-5, 20}, {15, 20}, {}},
      {"ending on the edge", &square, {-5, 5}, {10, 5}, {{0, 5}, {10, 5}}},
  };
  for (const Case& c : cases) {
    const P got = Clip(*c.loops, c.a, c.b);
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].X, c.expected[i].X, 1e-12) << c.what << " point " << i;
      EXPECT_NEAR(got[i].Y, c.expected[i].Y, 1e-12) << c.what << " point " << i;
    }
  }
}

TEST(HatchClip, OutputAlreadyThereStaysFirst)
{
  Loops square;
  square.Rect(0, 0, 10, 10);
  const std::vector<TF2DPoint> before = {{99, 99}, {-7, 3}, {5, 5}};
  const std::vector<TF2DPoint> got = Clip(square, {15, 5}, {-5, 5}, before);
  ASSERT_EQ(got.size(), 5u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(got[i], before[i]);
  EXPECT_EQ(got[3], (TF2DPoint{0, 5}));
  EXPECT_EQ(got[4], (TF2DPoint{10, 5}));
}

TEST(HatchClip, OddLoopsTakeNoPartOrAreSkipped)
{
  // Absent and empty loops, repeated vertices and a two-point loop: the two-point loop adds crossings but never
  // counts in the inside test.
  Loops loops;
  loops.Null().Add({}).Add({{0, 0}, {10, 0}, {10, 0}, {10, 10}, {10, 10 + 1e-8}, {0, 10}, {0, 0}});
  loops.Add({{3, -5}, {3, 15}});
  const std::vector<TF2DPoint> got = Clip(loops, {-5, 5}, {15, 5});
  // The two-point loop's crossing (3, 5) has the inside on both sides and is dropped.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (TF2DPoint{0, 5}));
  EXPECT_EQ(got[1], (TF2DPoint{10, 5}));
  // A zero-length segment crosses nothing.
  EXPECT_TRUE(Clip(loops, {5, 5}, {5, 5}).empty());
  EXPECT_TRUE(Clip(loops, {0, 5}, {0, 5}).empty());
  // No loops at all: nothing happens.
  const std::vector<TF2DPoint> none = Clip(Loops{}, {-5, 5}, {15, 5}, {{1, 1}});
  EXPECT_EQ(none.size(), 1u);
  // NaN and infinite coordinates end without crashing.
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  Loops bad;
  bad.Add({{0, 0}, {nan, 0}, {10, 10}, {0, inf}});
  bad.Rect(0, 0, 10, 10);
  EXPECT_LE(Clip(bad, {-5, 5}, {15, 5}).size(), 4u);
  EXPECT_LE(Clip(bad, {nan, 5}, {15, 5}).size(), 4u);
  EXPECT_LE(Clip(bad, {-inf, 5}, {inf, 5}).size(), 4u);
}

TEST(HatchClip, PiecesAlternateOnRandomShapes)
{
  // Star-shaped loops with holes, crossed by random lines: every pair bounds a piece whose middle is inside, and
  // the gap between two pairs is outside.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0, 1);
  for (int shape = 0; shape < 30; ++shape) {
    Loops loops;
    for (int k = 0; k < 1 + shape % 3; ++k) {
      const int n = 5 + int(u(rng) * 20);
      const double cx = u(rng) * 40 - 20, cy = u(rng) * 40 - 20, r = 10 + u(rng) * 30;
      auto l = std::make_unique<TF2DPointList>();
      for (int i = 0; i < n; ++i) {
        const double a = 2 * 3.14159265358979 * i / n, rr = r * (0.3 + 0.7 * u(rng));
        l->Add({cx + rr * std::cos(a), cy + rr * std::sin(a)});
      }
      loops.Ptrs.push_back(l.get());
      loops.Owned.push_back(std::move(l));
    }
    for (int line = 0; line < 30; ++line) {
      const double a = u(rng) * 3.14159265358979, off = u(rng) * 60 - 30;
      const TF2DPoint dir = {std::cos(a), std::sin(a)}, nrm = {-dir.Y, dir.X};
      const TF2DPoint p1 = {nrm.X * off - dir.X * 100, nrm.Y * off - dir.Y * 100};
      const TF2DPoint p2 = {nrm.X * off + dir.X * 100, nrm.Y * off + dir.Y * 100};
      const std::vector<TF2DPoint> got = Clip(loops, p1, p2);
      for (size_t i = 0; i + 1 < got.size(); ++i) {
        const TF2DPoint m = {(got[i].X + got[i + 1].X) / 2, (got[i].Y + got[i + 1].Y) / 2};
        EXPECT_EQ(Inside(loops, m), i % 2 == 0) << "shape " << shape << " line " << line << " piece " << i;
      }
      // The ends of the line lie outside every loop, so the crossings pair up.
      EXPECT_EQ(got.size() % 2, 0u) << "shape " << shape << " line " << line;
    }
  }
}
