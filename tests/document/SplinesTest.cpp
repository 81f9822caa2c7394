// Splines: the interpolation through fit points against an independent construction of the same C2 cubic, repeated
// fit points and the stored lists, end tangents, the choice between fit polyline, interpolation, B-spline, cubic by
// knots and control polygon, extended data, knots as doubles, copies, and hostile values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "CurvesTestSupport.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionTessellator.h"

using namespace ctest;

namespace {

// The C2 cubic through points at chord-length parameters in [0, 1], built from its second derivatives (moments) by
// a dense solve: natural ends (zero second derivative), or an end whose first derivative by the parameter is given.
class TReferenceSpline {
public:
  TReferenceSpline(const std::vector<TFPoint>& APoints, const TFPoint* AStartDerivative, const TFPoint* AEndDerivative)
      : P(APoints)
  {
    const size_t n = P.size();
    double length = 0;
    for (size_t i = 1; i < n; ++i) length += Distance(P[i], P[i - 1]);
    T.assign(n, 0);
    for (size_t i = 1; i < n; ++i) T[i] = T[i - 1] + Distance(P[i], P[i - 1]) / length;
    T[n - 1] = 1;
    M.assign(n, TFPoint{});
    for (int axis = 0; axis < 3; ++axis) {
      std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0));
      auto c = [&](size_t i) { return Coordinate(P[i], axis); };
      auto h = [&](size_t i) { return T[i + 1] - T[i]; };
      if (AStartDerivative) {
        a[0][0] = 2 * h(0);
        a[0][1] = h(0);
        a[0][n] = 6 * ((c(1) - c(0)) / h(0) - Coordinate(*AStartDerivative, axis));
      } else {
        a[0][0] = 1;
      }
      for (size_t i = 1; i + 1 < n; ++i) {
        a[i][i - 1] = h(i - 1);
        a[i][i] = 2 * (h(i - 1) + h(i));
        a[i][i + 1] = h(i);
        a[i][n] = 6 * ((c(i + 1) - c(i)) / h(i) - (c(i) - c(i - 1)) / h(i - 1));
      }
      if (AEndDerivative) {
        a[n - 1][n - 2] = h(n - 2);
        a[n - 1][n - 1] = 2 * h(n - 2);
        a[n - 1][n] = 6 * (Coordinate(*AEndDerivative, axis) - (c(n - 1) - c(n - 2)) / h(n - 2));
      } else {
        a[n - 1][n - 1] = 1;
      }
      const std::vector<double> m = Solve(a);
      for (size_t i = 0; i < n; ++i) Coordinate(M[i], axis) = m[i];
    }
  }

  // The point at parameter t of span j.
  TFPoint At(size_t j, double t) const
  {
    const double h = T[j + 1] - T[j];
    const double a = T[j + 1] - t;
    const double b = t - T[j];
    TFPoint r;
    for (int axis = 0; axis < 3; ++axis) {
      const double m0 = Coordinate(M[j], axis), m1 = Coordinate(M[j + 1], axis);
      const double p0 = Coordinate(P[j], axis), p1 = Coordinate(P[j + 1], axis);
      Coordinate(r, axis) =
          m0 * a * a * a / (6 * h) + m1 * b * b * b / (6 * h) + (p0 / h - m0 * h / 6) * a + (p1 / h - m1 * h / 6) * b;
    }
    return r;
  }

  std::vector<TFPoint> P;
  std::vector<double> T;
  std::vector<TFPoint> M;

private:
  static double& Coordinate(TFPoint& APoint, int AAxis)
  {
    return AAxis == 0 ? APoint.X : AAxis == 1 ? APoint.Y : APoint.Z;
  }
  static double Coordinate(const TFPoint& APoint, int AAxis)
  {
    return AAxis == 0 ? APoint.X : AAxis == 1 ? APoint.Y : APoint.Z;
  }
  // Gaussian elimination with partial pivoting on an augmented matrix.
  static std::vector<double> Solve(std::vector<std::vector<double>> A)
  {
    const size_t n = A.size();
    for (size_t col = 0; col < n; ++col) {
      size_t pivot = col;
      for (size_t r = col + 1; r < n; ++r)
        if (std::fabs(A[r][col]) > std::fabs(A[pivot][col])) pivot = r;
      std::swap(A[col], A[pivot]);
      for (size_t r = col + 1; r < n; ++r) {
        const double f = A[r][col] / A[col][col];
        for (size_t k = col; k <= n; ++k) A[r][k] -= f * A[col][k];
      }
    }
    std::vector<double> x(n);
    for (size_t i = n; i-- > 0;) {
      double s = A[i][n];
      for (size_t k = i + 1; k < n; ++k) s -= A[i][k] * x[k];
      x[i] = s / A[i][i];
    }
    return x;
  }
};

// Compares the spline's computed points with the reference at the parameters the spline samples: n points a span,
// the last point being the last fit point.
void ExpectMatchesReference(const TkvDXFSpline& ASpline, const TReferenceSpline& AReference, int ASteps)
{
  const size_t spans = AReference.P.size() - 1;
  ASSERT_EQ(ASpline.PointCount(), static_cast<int>(spans) * ASteps);
  for (size_t j = 0; j < spans; ++j) {
    for (int k = 0; k < ASteps; ++k) {
      const int index = static_cast<int>(j) * ASteps + k;
      if (index == ASpline.PointCount() - 1) break;
      const double t = AReference.T[j] + (AReference.T[j + 1] - AReference.T[j]) * k / ASteps;
      EXPECT_TRUE(PointNear(ASpline.GetPolyPoint(index), AReference.At(j, t), 1e-9)) << "span " << j << " step " << k;
    }
  }
  EXPECT_EQ(ASpline.GetPolyPoint(ASpline.PointCount() - 1), AReference.P.back());
}

TObjectPtr<TkvDXFSpline> FitSpline(const std::vector<TFPoint>& AFit)
{
  auto spline = Make<TkvDXFSpline>();
  for (const TFPoint& p : AFit) spline->Fit().Add(p);
  return spline;
}

std::vector<TFPoint> Points(const TkvDXFSpline& ASpline)
{
  return std::vector<TFPoint>(ASpline.PolyPoints().List(), ASpline.PolyPoints().List() + ASpline.PointCount());
}

}  // namespace

TEST(Spline, InterpolationThroughFitPointsIsTheC2CubicOfChordLengthParameters)
{
  TCurveDocument f;
  const std::vector<TFPoint> three{{0, 0, 0}, {1, 2, 0}, {3, 1, 1}};
  auto spline = FitSpline(three);
  f.Doc->Loads(spline.get());
  EXPECT_EQ(spline->PointCount(), 48);
  EXPECT_EQ(spline->GetPolyPoint(0), three[0]);
  EXPECT_EQ(spline->GetPolyPoint(47), three[2]);
  ExpectMatchesReference(*spline, TReferenceSpline(three, nullptr, nullptr), 24);
  EXPECT_NEAR(spline->Length(), Distance(three[0], three[1]) + Distance(three[1], three[2]), 1e-12);

  // Five points of unequal spacing, with both end tangents given: each scaled by the chord length.
  const std::vector<TFPoint> five{{0, 0, 0}, {1, 0.5, 0}, {1.5, 3, 0}, {4, 3.5, 0.5}, {9, 0, 0}};
  auto tangent = FitSpline(five);
  tangent->SetBeginningTangent({0.6, 0.8, 0});
  tangent->SetEndingTangent({0, -1, 0});
  f.Doc->Loads(tangent.get());
  const double length = tangent->Length();
  const TFPoint d0{0.6 * length, 0.8 * length, 0};
  const TFPoint d1{0, -length, 0};
  ExpectMatchesReference(*tangent, TReferenceSpline(five, &d0, &d1), 24);
}

TEST(Spline, TangentComponentsBeyondOneAreDropped)
{
  TCurveDocument f;
  const std::vector<TFPoint> fit{{0, 0, 0}, {2, 1, 0}, {3, 3, 0}};
  auto spline = FitSpline(fit);
  spline->SetBeginningTangent({2, 0, 0});  // X outside [-1, 1], nothing left: no tangent
  spline->SetEndingTangent({0.5, -3, 0});  // Y dropped: (0.5, 0, 0) remains
  f.Doc->Loads(spline.get());
  const TFPoint d1{0.5 * spline->Length(), 0, 0};
  ExpectMatchesReference(*spline, TReferenceSpline(fit, nullptr, &d1), 24);
  // The stored tangents stay as read.
  EXPECT_EQ(spline->GetBeginningTangent(), (TFPoint{2, 0, 0}));
}

TEST(Spline, RepeatedFitPointsAreSkippedWhileTheStoredListStaysAsRead)
{
  TCurveDocument f;
  auto spline = FitSpline({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}});
  f.Doc->Loads(spline.get());
  EXPECT_EQ(spline->PointCount(), 24);  // one span
  EXPECT_EQ(spline->Length(), 1);
  EXPECT_EQ(spline->FitCount(), 3);
  for (int k = 0; k < 23; ++k) EXPECT_TRUE(PointNear(spline->GetPolyPoint(k), {k / 24.0, 0, 0}, 1e-12)) << k;
  const std::vector<TFPoint> first = Points(*spline);
  f.Doc->Loads(spline.get());
  EXPECT_EQ(Points(*spline), first);

  // One distinct fit point: that point at Z 0, however often it was stored and loaded.
  for (const std::vector<TFPoint>& fit :
       {std::vector<TFPoint>{{1, 2, 3}}, std::vector<TFPoint>{{1, 2, 3}, {1, 2, 3}}}) {
    auto single = FitSpline(fit);
    for (int pass = 0; pass < 2; ++pass) {
      f.Doc->Loads(single.get());
      ASSERT_EQ(single->PointCount(), 1) << fit.size();
      EXPECT_EQ(single->GetPolyPoint(0), (TFPoint{1, 2, 0}));
    }
    EXPECT_EQ(single->FitCount(), static_cast<int>(fit.size()));
  }
}

TEST(Spline, TheWayTheCurveIsComputed)
{
  TCurveDocument f;
  // The fit points joined straight, when the extended flags say so (a repeated point is skipped).
  auto straight = FitSpline({{0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {2, 0, 0}});
  straight->SetFlagsExtented(SplineExtFlagFitPolyline);
  f.Doc->Loads(straight.get());
  EXPECT_EQ(Points(*straight), (std::vector<TFPoint>{{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}));

  // No knots: the control polygon.
  auto polygon = Make<TkvDXFSpline>();
  for (const TFPoint& p : {TFPoint{0, 0, 0}, TFPoint{1, 2, 0}, TFPoint{3, 2, 0}}) polygon->Controls().Add(p);
  f.Doc->Loads(polygon.get());
  EXPECT_EQ(Points(*polygon), (std::vector<TFPoint>{{0, 0, 0}, {1, 2, 0}, {3, 2, 0}}));

  // Degree 3 with knots: the cubic by knots, here one Bezier span; the stored knots are not padded.
  const TFPoint b[4] = {{0, 0, 0}, {1, 3, 0}, {3, 3, 1}, {4, 0, 0}};
  auto cubic = Make<TkvDXFSpline>();
  for (const TFPoint& p : b) cubic->Controls().Add(p);
  for (double k : {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0}) cubic->AddKnot(k);
  f.Doc->Loads(cubic.get());
  EXPECT_EQ(cubic->KnotCount(), 7);
  ASSERT_GE(cubic->PointCount(), 26);
  EXPECT_EQ(cubic->GetPolyPoint(0), b[0]);
  EXPECT_EQ(cubic->PolyPoints().Last(), b[3]);
  for (int k = 0; k < 24; ++k) {
    const double t = k / 24.0, s = 1 - t;
    const TFPoint bezier{s * s * s * b[0].X + 3 * s * s * t * b[1].X + 3 * s * t * t * b[2].X + t * t * t * b[3].X,
                         s * s * s * b[0].Y + 3 * s * s * t * b[1].Y + 3 * s * t * t * b[2].Y + t * t * t * b[3].Y,
                         s * s * s * b[0].Z + 3 * s * s * t * b[1].Z + 3 * s * t * t * b[2].Z + t * t * t * b[3].Z};
    EXPECT_TRUE(PointNear(cubic->GetPolyPoint(k + 1), bezier, 1e-9)) << k;
  }

  // Degree 2, rational: the quarter circle of weights 1, sqrt(2)/2, 1 lies on the unit circle; the same spline
  // without the rational flag does not.
  auto quarter = [&](bool ARational) {
    auto spline = Make<TkvDXFSpline>();
    spline->SetDegree(2);
    for (const TFPoint& p : {TFPoint{1, 0, 0}, TFPoint{1, 1, 0}, TFPoint{0, 1, 0}}) spline->Controls().Add(p);
    for (double k : {0.0, 0.0, 0.0, 1.0, 1.0, 1.0}) spline->AddKnot(k);
    for (double w : {1.0, std::sqrt(0.5), 1.0}) spline->AddWeight(w);
    if (ARational) spline->SetFlags(SplineFlagRational);
    f.Doc->Loads(spline.get());
    return spline;
  };
  auto rational = quarter(true);
  ASSERT_EQ(rational->PointCount(), 25);
  for (int i = 0; i < rational->PointCount(); ++i)
    EXPECT_NEAR(Distance(rational->GetPolyPoint(i), {0, 0, 0}), 1, 1e-12) << i;
  auto plain = quarter(false);
  EXPECT_GT(std::fabs(Distance(plain->GetPolyPoint(12), {0, 0, 0}) - 1), 0.05);

  // At most one fit point, more than four control points, and control points 3 and 4 on one spot: the parameter
  // steps by 0.01 instead of 1/24.
  auto steps = [&](double AY4) {
    auto spline = Make<TkvDXFSpline>();
    for (int i = 0; i < 6; ++i) spline->Controls().Add({double(i), i == 4 ? AY4 : double(i % 2), 0});
    for (double k : {0.0, 0.0, 0.0, 0.0, 1.0, 2.0, 3.0, 3.0, 3.0, 3.0}) spline->AddKnot(k);
    f.Doc->Loads(spline.get());
    return spline->PointCount();
  };
  EXPECT_NEAR(steps(0), 2 + 3 * 24, 3);
  // Control 3 is (3, 1): putting control 4 at (4, 1) does not share its X; at X 3 it would.
  auto fine = Make<TkvDXFSpline>();
  for (const TFPoint& p : {TFPoint{0, 0, 0}, TFPoint{1, 1, 0}, TFPoint{2, 0, 0}, TFPoint{3, 1, 0}, TFPoint{3, 1, 0},
                           TFPoint{5, 0, 0}})
    fine->Controls().Add(p);
  for (double k : {0.0, 0.0, 0.0, 0.0, 1.0, 2.0, 3.0, 3.0, 3.0, 3.0}) fine->AddKnot(k);
  f.Doc->Loads(fine.get());
  EXPECT_NEAR(fine->PointCount(), 2 + 3 * 100, 3);
}

TEST(Spline, ExtendedDataExtrusionKnotsAndCopies)
{
  TCurveDocument f;
  auto spline = Make<TkvDXFSpline>();
  EXPECT_EQ(spline->GetDegree(), 3);
  EXPECT_EQ(spline->GetEntType(), ceSpline);
  TkvCADExtendedData none;
  EXPECT_FALSE(spline->GetExtData(none));
  EXPECT_EQ(none.DataCount(), 0);
  spline->SetFlagsExtented(1);
  EXPECT_TRUE(spline->GetIsFitPolyline());
  TkvCADExtendedData data;
  EXPECT_TRUE(spline->GetExtData(data));
  ASSERT_EQ(data.DataCount(), 5);
  const int16_t codes[] = {1001, 1002, 1070, 1071, 1002};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(data.GetDataCode(i), codes[i]) << i;
  EXPECT_EQ(data.GetDataString(0), OwnAppIDName());
  EXPECT_EQ(data.GetDataString(1), u"{");
  EXPECT_EQ(data.GetDataInt16(2), 70);
  EXPECT_EQ(data.GetDataInt(3), 1);
  EXPECT_EQ(data.GetDataString(4), u"}");

  // Knots and weights are doubles: what is stored reads back exactly.
  spline->AddKnot(0.1);
  spline->AddWeight(0.7);
  EXPECT_EQ(spline->GetKnot(0), 0.1);
  EXPECT_EQ(spline->GetWeight(0), 0.7);
  spline->SetKnot(0, 0.30000000000000004);
  spline->SetKnot(5, 1);
  EXPECT_EQ(spline->GetKnot(0), 0.30000000000000004);
  EXPECT_EQ(spline->KnotCount(), 1);
  EXPECT_EQ(spline->GetKnot(-1), 0);
  EXPECT_EQ(spline->GetWeight(3), 0);

  // A spline keeps no extrusion after loading.
  spline->SetExtrusion({0, 0, -1});
  spline->Fit().Add({0, 0, 0});
  spline->Fit().Add({1, 0, 0});
  f.Doc->Loads(spline.get());
  EXPECT_EQ(spline->GetExtrusion(), (TFPoint{0, 0, 1}));

  // The fit point after the last one is the first on a closed spline only.
  EXPECT_EQ(spline->GetFitPoint(2), (TFPoint{}));
  spline->SetFlags(SplineFlagClosed);
  EXPECT_EQ(spline->GetFitPoint(2), (TFPoint{0, 0, 0}));
  EXPECT_EQ(spline->GetFitPoint(1), (TFPoint{1, 0, 0}));

  auto copy = Make<TkvDXFSpline>();
  copy->AssignEntity(spline.get());
  EXPECT_EQ(copy->GetFlagsExtented(), 1);
  EXPECT_EQ(copy->FitCount(), 2);
  EXPECT_EQ(copy->GetKnot(0), 0.30000000000000004);
  EXPECT_EQ(copy->GetWeight(0), 0.7);
  EXPECT_EQ(copy->GetFlags(), SplineFlagClosed);

  // With at most one fit point the control points are reported.
  auto controls = Make<TkvDXFSpline>();
  controls->Controls().Add({1, 1, 1});
  controls->Controls().Add({2, 2, 2});
  std::vector<TFPoint> reported;
  controls->GetPoints({[](void* S, const TFPoint& P) { static_cast<std::vector<TFPoint>*>(S)->push_back(P); },
                       &reported});
  EXPECT_EQ(reported.size(), 2u);
}

TEST(Spline, HostileValuesEndWithBoundedPoints)
{
  TCurveDocument f;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Fit points that are not numbers or not finite, and tangents that are not numbers.
  for (const std::vector<TFPoint>& fit :
       {std::vector<TFPoint>{{nan, 0, 0}, {1, 0, 0}, {2, 1, 0}},
        std::vector<TFPoint>{{0, 0, 0}, {inf, 0, 0}, {1, 1, 0}},
        std::vector<TFPoint>{{0, 0, 0}, {1e-300, 0, 0}, {1e300, 1e300, 0}}}) {
    auto spline = FitSpline(fit);
    spline->SetBeginningTangent({nan, nan, nan});
    f.Doc->Loads(spline.get());
    EXPECT_LE(spline->PointCount(), 48);
  }
  // Knot vectors that are constant, decreasing, not numbers, huge, or far too short; degrees the tessellator has no
  // basis for; weights of 0.
  const std::vector<std::vector<double>> knots{
      {0, 0, 0, 0, 0, 0, 0, 0},
      {5, 4, 3, 2, 1, 0, -1, -2},
      {nan, 0, 1, nan, 2, 3, 4, 5},
      {0, 0, 0, 0, 1e300, 1e300, 1e300, 1e300},
      {0, 0, 0, 0, 1e-300, 1e-300, 1e-300, 1e-300},
      {1}};
  for (int degree : {0, 1, 2, 3, 5, 9, 10, 255}) {
    for (const std::vector<double>& k : knots) {
      auto spline = Make<TkvDXFSpline>();
      spline->SetDegree(static_cast<uint8_t>(degree));
      spline->SetFlags(SplineFlagRational);
      for (int i = 0; i < 4; ++i) spline->Controls().Add({double(i), double(i * i), 0});
      for (double v : k) spline->AddKnot(v);
      for (int i = 0; i < 4; ++i) spline->AddWeight(0);
      f.Doc->Loads(spline.get());
      EXPECT_LE(spline->PointCount(), TkvGeneratorShapeEdge::MaxSplinePoints + 2) << degree;
      EXPECT_EQ(spline->KnotCount(), static_cast<int>(k.size()));
    }
  }
}
