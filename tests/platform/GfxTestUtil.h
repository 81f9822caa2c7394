// Pixel helpers for the canvas tests.
#pragma once

#include <functional>

#include "platform/gfx/RasterCanvas.h"

namespace gfxtest {

// The bounding box of the pixels for which `pred` holds (empty when none).
inline gfx::Rect BoxWhere(const gfx::RasterCanvas& c, const std::function<bool(gfx::TColor)>& pred) {
  gfx::Rect box{c.width(), c.height(), 0, 0};
  bool any = false;
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x)
      if (pred(c.pixel(x, y))) {
        any = true;
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
  return any ? box : gfx::Rect{};
}

inline gfx::Rect InkBox(const gfx::RasterCanvas& c, gfx::TColor background = gfx::clWhite) {
  return BoxWhere(c, [background](gfx::TColor p) { return p != background; });
}

inline int CountWhere(const gfx::RasterCanvas& c, const std::function<bool(gfx::TColor)>& pred) {
  int n = 0;
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) n += pred(c.pixel(x, y)) ? 1 : 0;
  return n;
}

inline int CountColor(const gfx::RasterCanvas& c, gfx::TColor color) {
  return CountWhere(c, [color](gfx::TColor p) { return p == color; });
}

// True when both canvases hold the same pixels.
inline bool SamePixels(const gfx::RasterCanvas& a, const gfx::RasterCanvas& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) return false;
  return true;
}

// A five-pointed star drawn in one stroke (every second vertex of a pentagon), centred in a 100 x 100 square.
inline std::vector<gfx::Point> Pentagram() {
  return {{50, 5}, {76, 86}, {7, 36}, {93, 36}, {24, 86}};
}

}  // namespace gfxtest
