/*
 * Turns the public drawing calls into calls of the do... hooks that a derived canvas implements,
 * dropping empty input on the way. While a path bracket is open, lines and polygons are collected
 * as figures instead, and strokePath later hands them over in one call. Pen, brush, font, clip,
 * modes and position sit in one state value, which save copies onto a stack and restore takes
 * back. Each change of the clip raises a generation number, by which a derived canvas can tell
 * that something it built from the clip is out of date.
 */
#include "platform/gfx/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/BmpIO.h"
#include "platform/gfx/Graphic.h"

namespace gfx {

std::uint8_t HatchRow(BrushStyle style, int r) {
  // Patterns repeat every 8 rows, so a device row can be passed as it is. Row 10 becomes 2: fdiag
  // is 0x20 (x = 2), bdiag is 0x04 (x = 5), and bsDiagCross gives 0x24.
  r &= 7;
  const std::uint8_t horizontal = r == 0 ? 0xFF : 0x00;
  const std::uint8_t vertical = 0x80;
  const auto fdiag = static_cast<std::uint8_t>(0x80 >> r);  // \ : x == y
  const auto bdiag = static_cast<std::uint8_t>(0x01 << r);  // / : x + y == 7
  switch (style) {
    case bsSolid: return 0xFF;
    case bsClear: return 0x00;
    case bsHorizontal: return horizontal;
    case bsVertical: return vertical;
    case bsFDiagonal: return fdiag;
    case bsBDiagonal: return bdiag;
    case bsCross: return horizontal | vertical;
    case bsDiagCross: return fdiag | bdiag;
  }
  return 0;
}

Canvas::Canvas() = default;
Canvas::~Canvas() = default;

int Canvas::save() {
  FSaved.push_back(FState);
  return static_cast<int>(FSaved.size());
}

bool Canvas::restore(int level) {
  int n = static_cast<int>(FSaved.size());
  // With three saves, -1 gives index 2 and level 2 gives index 1, while -4 gives -1 and is
  // refused.
  int index = level < 0 ? n + level : level - 1;
  if (level == 0 || index < 0 || index >= n) return false;
  FState = std::move(FSaved[static_cast<std::size_t>(index)]);
  // The restored entry goes too, so after restore(2) one save is left. The path being collected is
  // no part of the state and stays as it is.
  FSaved.resize(static_cast<std::size_t>(index));
  ++FClipGeneration;
  return true;
}

void Canvas::setClip(std::optional<Region> clip) {
  FState.clip = std::move(clip);
  ++FClipGeneration;
}

void Canvas::intersectClip(const Region& r) {
  // Without a clip the surface itself is the limit, so the first intersection is cut to it.
  if (FState.clip)
    *FState.clip &= r;
  else
    FState.clip = r & Region(Rect{0, 0, width(), height()});
  ++FClipGeneration;
}

Rect Canvas::clipBox() const {
  Rect all{0, 0, width(), height()};
  return FState.clip ? FState.clip->box() : all;
}

void Canvas::addPathPoints(std::span<const Point> points, bool closed) {
  if (points.empty()) return;
  FPath.push_back(PathFigure{{points.begin(), points.end()}, closed});
}

void Canvas::moveTo(int x, int y) {
  FState.pos = {x, y};
  // A figure of one point, waiting for lineTo; strokePath drops it if no second point comes.
  if (FInPath) FPath.push_back(PathFigure{{FState.pos}, false});
}

void Canvas::lineTo(int x, int y) {
  Point line[2] = {FState.pos, {x, y}};
  FState.pos = {x, y};
  if (FInPath) {
    // An open figure is simply extended. After closeFigure, or with no figure yet, the old
    // position becomes the first point of a new one.
    if (FPath.empty() || FPath.back().closed) FPath.push_back(PathFigure{{line[0]}, false});
    FPath.back().points.push_back(line[1]);
    return;
  }
  int two = 2;
  doPolyPolyline(line, std::span<const int>(&two, 1));
}

void Canvas::beginPath() {
  FInPath = true;
  FPath.clear();
}

void Canvas::closeFigure() {
  if (FInPath && !FPath.empty()) {
    FPath.back().closed = true;
    // A later lineTo starts a new figure at the figure's first point.
    FState.pos = FPath.back().points.front();
  }
}

// The figures are kept, so that strokePath can still draw them after the bracket has ended.
void Canvas::endPath() { FInPath = false; }

void Canvas::strokePath() {
  FInPath = false;
  // Stroking uses the path up: a second strokePath draws nothing. The clear is needed because a
  // moved-from vector has no promised content.
  std::vector<PathFigure> figures = std::move(FPath);
  FPath.clear();
  std::erase_if(figures, [](const PathFigure& f) { return f.points.size() < 2; });
  if (!figures.empty() && FState.pen.style != psClear) doStrokePath(figures);
}

void Canvas::polyline(std::span<const Point> points) {
  if (points.size() < 2) return;
  if (FInPath) return addPathPoints(points, false);
  int n = static_cast<int>(points.size());
  if (FState.pen.style != psClear) doPolyPolyline(points, std::span<const int>(&n, 1));
}

void Canvas::polyPolyline(std::span<const Point> points, std::span<const int> counts) {
  std::size_t total = 0;
  if (takeParts(points, counts, false, total) && total > 0 && FState.pen.style != psClear)
    doPolyPolyline(points.first(total), counts);
}

void Canvas::polygon(std::span<const Point> points) {
  if (points.size() < 2) return;
  if (FInPath) return addPathPoints(points, true);
  int n = static_cast<int>(points.size());
  // A clear pen does not stop a polygon, as it does a polyline: the brush may still fill it.
  doPolyPolygon(points, std::span<const int>(&n, 1));
}

void Canvas::polyPolygon(std::span<const Point> points, std::span<const int> counts) {
  std::size_t total = 0;
  if (takeParts(points, counts, true, total) && total > 0) doPolyPolygon(points.first(total), counts);
}

bool Canvas::takeParts(std::span<const Point> points, std::span<const int> counts, bool closed, std::size_t& total) {
  // All counts are checked before any figure is added, so bad counts leave the path untouched.
  // Counts {3, 0, 2} on 6 points give a total of 5, and the callers pass on just those 5.
  for (int c : counts) {
    if (c < 0 || total + static_cast<std::size_t>(c) > points.size()) return false;
    total += static_cast<std::size_t>(c);
  }
  if (!FInPath) return true;
  std::size_t at = 0;
  for (int c : counts) {
    // A part with fewer than two points adds no figure, but its points are still stepped over.
    if (c >= 2) addPathPoints(points.subspan(at, static_cast<std::size_t>(c)), closed);
    at += static_cast<std::size_t>(c);
  }
  return false;
}

void Canvas::arc(const Rect& box, Point start, Point end) {
  if (!box.isEmpty() && FState.pen.style != psClear) doArc(box, start, end);
}

void Canvas::ellipse(const Rect& box) {
  if (!box.isEmpty()) doEllipse(box);
}

void Canvas::rectangle(const Rect& box) {
  if (!box.isEmpty()) doRectangle(box);
}

void Canvas::fillRect(const Rect& r) {
  if (!r.isEmpty() && !FState.brush.isClear()) doFillRect(r);
}

void Canvas::setPixel(int x, int y, TColor c) { doSetPixel(x, y, c); }

void Canvas::textOut(int x, int y, std::u16string_view text) { extTextOut(x, y, 0, nullptr, text); }

void Canvas::extTextOut(int x, int y, unsigned options, const Rect* rect, std::u16string_view text,
                        std::span<const int> dx) {
  if (!rect) options &= ~(ETO_CLIPPED | ETO_OPAQUE);
  // Too short a list is dropped whole, so the hook gets either no advances or at least one for
  // each UTF-16 unit.
  if (!dx.empty() && dx.size() < text.size()) dx = {};
  // Empty text still goes on when ETO_OPAQUE asks for the rectangle to be filled.
  if (text.empty() && !(options & ETO_OPAQUE)) return;
  doTextOut(x, y, options, rect, text, dx);
}

void Canvas::invertRect(const Rect& r) {
  if (!r.isEmpty()) doInvertRect(r);
}

void Canvas::drawBitmap(const Rect& dst, const Bitmap& bitmap, const Rect& src, std::uint32_t rop) {
  if (!dst.isEmpty() && !src.isEmpty()) doDrawBitmap(dst, bitmap, src, rop, std::nullopt);
}

void Canvas::drawBitmapTransparent(const Rect& dst, const Bitmap& bitmap, const Rect& src, TColor transparent) {
  if (!dst.isEmpty() && !src.isEmpty()) doDrawBitmap(dst, bitmap, src, SRCCOPY, transparent);
}

void Canvas::stretchDIB(const Rect& dst, const Rect& src, const DibView& dib, std::uint32_t rop) {
  if (dst.isEmpty() || src.isEmpty()) return;
  // Shown smaller than it is, the part is sampled down to the size it is shown at: the same pixels a nearest-pixel
  // stretch takes. A part still beyond the bitmap limits (on an unclipped recording canvas) is sampled smaller.
  std::int64_t w = std::min(src.width(), dst.width()), h = std::min(src.height(), dst.height());
  // One factor for both sides keeps the proportions. The area shrinks with its square, hence the
  // root: a part with four times the allowed pixels gets f = 0.5. Rounding down stays within the
  // limits, and the floor of 1 keeps a very thin part from vanishing.
  double f = std::min({1.0, double(kMaxBitmapSide) / double(w), double(kMaxBitmapSide) / double(h),
                       std::sqrt(double(kMaxBitmapPixels) / (double(w) * double(h)))});
  if (f < 1.0) {
    w = std::max<std::int64_t>(1, static_cast<std::int64_t>(double(w) * f));
    h = std::max<std::int64_t>(1, static_cast<std::int64_t>(double(h) * f));
  }
  Bitmap part = DibToBitmap(dib, src, static_cast<int>(w), static_cast<int>(h));
  drawBitmap(dst, part, Rect{0, 0, part.width(), part.height()}, rop);
}

void Canvas::drawGraphic(const Rect& r, const Graphic& g) {
  if (!g.empty()) g.draw(*this, r);
}

void Canvas::gradientFillRectV(const Rect& r, TColor top, TColor bottom) {
  if (!r.isEmpty()) doGradientFillRectV(r, top, bottom);
}

void Canvas::fillRegion(const Region& region, const BrushDesc& brush) {
  if (!region.isEmpty() && !brush.isClear()) doFillRegion(region, brush);
}

}  // namespace gfx
