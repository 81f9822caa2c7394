// Small helper routines of the foundation: tolerances, value checks, layout block names, paths, log listeners.
#include <algorithm>
#include <cmath>

#include "foundation/kvConsts.h"

namespace {
constexpr double kDefaultEps = 1e-9;
}  // namespace

double PointDistanceAbove(const TFPoint& A, const TFPoint& B, double Threshold)
{
  const double dx = A.X - B.X, dy = A.Y - B.Y, dz = A.Z - B.Z;
  const double d2 = dx * dx + dy * dy + dz * dz;
  return d2 > Threshold ? std::sqrt(d2) : 0.0;
}

bool IsNearlyEqualRel(double A, double B, double Eps)
{
  return std::fabs(A - B) <= std::max(Eps, Eps * std::min(std::fabs(A), std::fabs(B)));
}

bool IsNearlyEqualRelExt(long double A, long double B, long double Eps)
{
  return std::fabs(A - B) <= std::max(Eps, Eps * std::min(std::fabs(A), std::fabs(B)));
}

bool IsEqualFPointsEps(const TFPoint& A, const TFPoint& B, double Eps)
{
  if (Eps == 0) Eps = kDefaultEps;
  return std::fabs(A.X - B.X) <= Eps && std::fabs(A.Y - B.Y) <= Eps && std::fabs(A.Z - B.Z) <= Eps;
}

bool IsZeroEps(double Value, double Eps)
{
  if (Eps == 0) Eps = kDefaultEps;
  return std::fabs(Value) <= Eps;
}
