// Small helpers the renderer's sources share (not part of the picture's interface).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "foundation/kvSysUtils.h"
#include "platform/gfx/Types.h"

namespace render {

// Runs a step when the scope ends, also when it ends by an exception. The step must not raise.
template <class F>
class TScopeExit {
public:
  explicit TScopeExit(F AStep) : FStep(std::move(AStep)) {}
  ~TScopeExit() { FStep(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

private:
  F FStep;
};

// A value rounded to the nearest integer (halves to even) and saturated to the int range.
inline int RoundInt(double AValue)
{
  if (!(AValue == AValue)) return 0;
  const double limit = static_cast<double>(std::numeric_limits<int>::max());
  if (AValue >= limit) return std::numeric_limits<int>::max();
  if (AValue <= -limit) return -std::numeric_limits<int>::max();
  return static_cast<int>(Round(AValue));
}

// A value rounded up (down), saturated to the int range; 0 for a value that is not a number.
inline int CeilInt(double AValue)
{
  if (!(AValue == AValue)) return 0;
  const double c = std::ceil(AValue);
  if (c >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (c <= -static_cast<double>(std::numeric_limits<int>::max())) return -std::numeric_limits<int>::max();
  return static_cast<int>(c);
}
inline int FloorInt(double AValue) { return -CeilInt(-AValue); }

// Pixel boxes held with their largest pixel in Right and Bottom: they overlap when they share a pixel or an edge.
inline bool BoxesTouch(const gfx::Rect& A, const gfx::Rect& B)
{
  return A.left <= B.right && A.right >= B.left && A.top <= B.bottom && A.bottom >= B.top;
}

}  // namespace render
