/*
 * Draws shapes, bitmaps and fills onto a Cairo image surface by two routes: Cairo paths, and
 * direct writes to the pixel memory. The drawing methods call begin() before they draw, so that
 * the Cairo context has the current state's clip and antialiasing. Fills then use whole
 * coordinates, which are pixel corners, while strokes are shifted by 0.5 to run through pixel
 * centres. Shape coordinates are cut to kCairoWindow on their way to Cairo. Direct writes go
 * through PixelWriter, which flushes Cairo's drawing before and marks the surface dirty after, so
 * both routes can be mixed on one surface.
 */
#include "platform/gfx/RasterCanvas.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/CairoSupport.h"
#include "platform/gfx/Graphic.h"

namespace gfx {

using detail::CairoSave;
using detail::Cx;
using detail::PatternRef;
using detail::SurfaceRef;

namespace detail {

// The caller owns the returned pattern. One made from a bitmap reads that bitmap's own pixels, so
// the bitmap must stay alive while the pattern is drawn with.
cairo_pattern_t* CreateBrushPattern(const BrushDesc& brush) {
  // A bitmap takes precedence over the style; an empty one falls through to style and colour.
  if (brush.bitmap && !brush.bitmap->empty()) {
    cairo_surface_t* view = CreateOpaqueView(*brush.bitmap);
    cairo_pattern_t* p = Cairo().pattern_create_for_surface(view);
    // The pattern holds its own reference to the surface, so only this function's reference ends
    // here.
    Cairo().surface_destroy(view);
    // Tiles start at the canvas origin, not at the shape: with a bitmap 8 wide, canvas column 19
    // shows bitmap column 3.
    Cairo().pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    Cairo().pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    return p;
  }
  // A clear brush yields its colour as well, which is why doEllipse, doRectangle and doPolyPolygon
  // test isClear() before filling.
  if (brush.style == bsSolid || brush.style == bsClear)
    return Cairo().pattern_create_rgb(GetRValue(brush.color) / 255.0, GetGValue(brush.color) / 255.0,
                                    GetBValue(brush.color) / 255.0);
  // Hatches are an 8 x 8 tile with alpha: pixels off the hatch lines are 0, fully transparent, so
  // what lies below shows through.
  cairo_surface_t* s = Cairo().image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  unsigned char* data = Cairo().image_surface_get_data(s);
  int stride = Cairo().image_surface_get_stride(s);
  std::uint32_t on = 0xFF000000u | ColorToPixel(brush.color);
  for (int y = 0; y < 8; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    std::uint8_t bits = HatchRow(brush.style, y);
    // The highest bit is the leftmost pixel: a row of 0x81 sets x = 0 and x = 7.
    for (int x = 0; x < 8; ++x) row[x] = (bits & (0x80 >> x)) ? on : 0;
  }
  // Cairo has to be told of pixels written behind its back before it uses the surface as a source.
  Cairo().surface_mark_dirty(s);
  cairo_pattern_t* p = Cairo().pattern_create_for_surface(s);
  Cairo().surface_destroy(s);
  Cairo().pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  Cairo().pattern_set_filter(p, CAIRO_FILTER_NEAREST);
  return p;
}

// The view shares the bitmap's memory and owns none of it, so it must not outlive the bitmap; the
// caller destroys the view. RGB24 has the same 32-bit pixels as ARGB32 but ignores the top byte,
// so whatever alpha the bitmap holds has no effect.
cairo_surface_t* CreateOpaqueView(const Bitmap& bitmap) {
  cairo_surface_t* s = bitmap.surface();
  // Drawing that Cairo still holds back must reach memory before the raw data pointer is used.
  Cairo().surface_flush(s);
  return Cairo().image_surface_create_for_data(Cairo().image_surface_get_data(s), CAIRO_FORMAT_RGB24, bitmap.width(),
                                             bitmap.height(), Cairo().image_surface_get_stride(s));
}

void AddRectPath(cairo_t* cr, const Rect& r, double inset) {
  double l = std::max<double>(r.left, -kCairoWindow), t = std::max<double>(r.top, -kCairoWindow);
  double rr = std::min<double>(r.right, kCairoWindow), b = std::min<double>(r.bottom, kCairoWindow);
  // Tested after the cut, so a rectangle wholly beyond the window is dropped just like an empty
  // one.
  if (rr <= l || b <= t) return;
  Cairo().rectangle(cr, l + inset, t + inset, rr - l - 2 * inset, b - t - 2 * inset);
}

namespace {

bool Inside(double x, double y) { return std::abs(x) <= kCairoWindow && std::abs(y) <= kCairoWindow; }

// Cuts the segment a-b to the window (Liang-Barsky); false when nothing is left.
bool ClipSegment(PointF& a, PointF& b) {
  // The part of the segment still kept runs from t0 to t1, as fractions of the way from a to b.
  double t0 = 0, t1 = 1, dx = b.x - a.x, dy = b.y - a.y;
  // One window side: p below 0 means the segment enters across it, above 0 that it leaves; q is
  // how far a lies inside. With w = 100, a.x = -300 and b.x = 100, the left side has p = -400 and
  // q = -200, so t0 becomes 0.5 and the segment starts at x = -100.
  auto edge = [&](double p, double q) {
    // Parallel to this side, so there is no crossing: the segment passes if it lies on the inner
    // side.
    if (p == 0) return q >= 0;
    double r = q / p;
    if (p < 0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
    return true;
  };
  const double w = kCairoWindow;
  if (!edge(-dx, a.x + w) || !edge(dx, w - a.x) || !edge(-dy, a.y + w) || !edge(dy, w - a.y)) return false;
  // Both ends are computed from the old a before either is overwritten.
  PointF na{a.x + t0 * dx, a.y + t0 * dy}, nb{a.x + t1 * dx, a.y + t1 * dy};
  a = na;
  b = nb;
  return true;
}

// Cuts a closed polygon to the window (Sutherland-Hodgman), which keeps the winding of every point inside it.
std::vector<PointF> ClipPolygon(std::vector<PointF> poly) {
  const double w = kCairoWindow;
  // Each pass cuts against one side and hands its result to the next; a polygon that has become
  // empty ends the loop.
  for (int side = 0; side < 4 && !poly.empty(); ++side) {
    auto in = [&](const PointF& p) {
      switch (side) {
        case 0: return p.x >= -w;
        case 1: return p.x <= w;
        case 2: return p.y >= -w;
        default: return p.y <= w;
      }
    };
    // Called only for two points on different sides of the line, so the divisor is not zero.
    auto cross = [&](const PointF& a, const PointF& b) {
      double t;
      switch (side) {
        case 0: t = (-w - a.x) / (b.x - a.x); break;
        case 1: t = (w - a.x) / (b.x - a.x); break;
        case 2: t = (-w - a.y) / (b.y - a.y); break;
        default: t = (w - a.y) / (b.y - a.y); break;
      }
      return PointF{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    };
    std::vector<PointF> out;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const PointF& cur = poly[i];
      // The last vertex comes before the first, which treats the list as closed.
      const PointF& prev = poly[(i + poly.size() - 1) % poly.size()];
      // With w = 100, an edge from (50, 0) to (150, 0) leaves and adds (100, 0) in place of its
      // end. An edge coming back in adds the crossing first, then its end, which keeps the order
      // of the outline.
      if (in(cur)) {
        if (!in(prev)) out.push_back(cross(prev, cur));
        out.push_back(cur);
      } else if (in(prev)) {
        out.push_back(cross(prev, cur));
      }
    }
    poly = std::move(out);
  }
  return poly;
}

}  // namespace

// Points that all lie in the window go to Cairo unchanged. Otherwise a fill is cut as a polygon
// and a stroke segment by segment, because the two need different things at the window's edge.
void AddPolyPath(cairo_t* cr, const PointF* p, std::size_t n, bool close, bool forFill) {
  if (n == 0) return;
  bool inside = true;
  for (std::size_t i = 0; i < n && inside; ++i) inside = Inside(p[i].x, p[i].y);
  if (inside) {
    Cairo().move_to(cr, p[0].x, p[0].y);
    for (std::size_t i = 1; i < n; ++i) Cairo().line_to(cr, p[i].x, p[i].y);
    if (close) Cairo().close_path(cr);
    return;
  }
  // Cutting as a polygon adds edges along the window, which a fill needs to stay closed but a
  // stroke would show as lines.
  if (forFill) {
    std::vector<PointF> clipped = ClipPolygon(std::vector<PointF>(p, p + n));
    // Fewer than three points enclose no area.
    if (clipped.size() < 3) return;
    Cairo().move_to(cr, clipped[0].x, clipped[0].y);
    for (std::size_t i = 1; i < clipped.size(); ++i) Cairo().line_to(cr, clipped[i].x, clipped[i].y);
    Cairo().close_path(cr);
    return;
  }
  // Segment by segment; where one goes on from where the last one stopped, the line goes on (and joins).
  std::size_t segments = close ? n : n - 1;
  PointF last{};
  bool goesOn = false;  // the path ends at `last`
  for (std::size_t i = 0; i < segments; ++i) {
    // The modulus gives the closing segment: with four points and close set, i = 3 runs from p[3]
    // to p[0].
    PointF a = p[i], b = p[(i + 1) % n];
    if (!ClipSegment(a, b)) {
      goesOn = false;
      continue;
    }
    // A start that differs from the last end, as after a cut, begins a new subpath, so no line is
    // drawn across the gap.
    if (!goesOn || !(last == a)) Cairo().move_to(cr, a.x, a.y);
    Cairo().line_to(cr, b.x, b.y);
    last = b;
    goesOn = true;
  }
}

void AddPolyPath(cairo_t* cr, const Point* p, std::size_t n, double offset, bool close, bool forFill) {
  std::vector<PointF> pts;
  pts.reserve(n);
  for (std::size_t i = 0; i < n; ++i) pts.push_back({p[i].x + offset, p[i].y + offset});
  AddPolyPath(cr, pts.data(), n, close, forFill);
}

}  // namespace detail

// Writes pixels straight into the surface, inside the surface and the clip.
class RasterCanvas::PixelWriter {
public:
  // Data pointer, stride and clip are read once here, so while a writer lives the canvas must not
  // be rebound, its clip changed, or Cairo drawn with.
  explicit PixelWriter(RasterCanvas& c) : FCanvas(c) {
    Cairo().surface_flush(c.FSurface);
    FData = Cairo().image_surface_get_data(c.FSurface);
    FStride = Cairo().image_surface_get_stride(c.FSurface);
    FClip = c.state().clip ? &*c.state().clip : nullptr;
  }
  ~PixelWriter() { Cairo().surface_mark_dirty(FCanvas.FSurface); }
  bool visible(int x, int y) const {
    return x >= 0 && y >= 0 && x < FCanvas.FWidth && y < FCanvas.FHeight && (!FClip || FClip->contains(x, y));
  }
  // Does no check: the coordinates must have passed visible() or come from visibleRects().
  std::uint32_t& at(int x, int y) {
    // The row offset is widened before multiplying, so it can't overflow int on a large surface.
    return reinterpret_cast<std::uint32_t*>(FData + static_cast<std::ptrdiff_t>(y) * FStride)[x];
  }
  void plot(int x, int y, std::uint32_t pixel) {
    if (visible(x, y)) at(x, y) = pixel;
  }
  // The rectangles of r that are visible.
  std::vector<Rect> visibleRects(const Rect& r) const {
    // Cut to the surface first, so that at() can take any pixel of the result, right and bottom
    // excluded.
    Rect all = r.intersected({0, 0, FCanvas.FWidth, FCanvas.FHeight});
    if (all.isEmpty()) return {};
    if (!FClip) return {all};
    return (*FClip & Region(all)).rects();
  }

private:
  RasterCanvas& FCanvas;
  unsigned char* FData;
  int FStride;
  // Borrowed from the canvas state; null means no clip is set, which is not the same as an empty
  // clip.
  const Region* FClip;
};

RasterCanvas::RasterCanvas(int w, int h) {
  CheckBitmapSize(w, h);
  // A size of 0 is raised to 1, and rebind() reads the size back from the surface, so such a
  // canvas reports 1.
  cairo_surface_t* s = Cairo().image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1), std::max(h, 1));
  // On failure Cairo returns an error surface rather than null, hence the status test.
  if (Cairo().surface_status(s) != CAIRO_STATUS_SUCCESS) {
    Cairo().surface_destroy(s);
    throw EInvalidGraphic("Out of memory for a canvas");
  }
  rebind(s);
  // rebind() took its own reference, so this leaves the canvas as the only owner.
  Cairo().surface_destroy(s);
  cairo_t* cr = FCr;
  Cairo().save(cr);
  Cairo().set_source_rgb(cr, 1, 1, 1);
  // SOURCE replaces the pixels of the new, transparent surface with opaque white; save and restore
  // keep this setup out of later drawing.
  Cairo().set_operator(cr, CAIRO_OPERATOR_SOURCE);
  Cairo().paint(cr);
  Cairo().restore(cr);
}

RasterCanvas::RasterCanvas(cairo_surface_t* surface) { rebind(surface); }

RasterCanvas::~RasterCanvas() {
  if (FCr) Cairo().destroy(FCr);
  if (FSurface) Cairo().surface_destroy(FSurface);
}

// The caller must hold its own reference to surface: the old surface is released before the new
// one is referenced, and they may be the same.
void RasterCanvas::rebind(cairo_surface_t* surface) {
  if (FCr) Cairo().destroy(FCr);
  if (FSurface) Cairo().surface_destroy(FSurface);
  FCr = nullptr;
  FSurface = nullptr;
  // For a null or non-image surface the size stays 0, so PixelWriter and pixel() treat each
  // coordinate as outside.
  FWidth = FHeight = 0;
  if (!surface || Cairo().surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
    // An empty bitmap: a 1 x 1 surface that nothing is shown from.
    FSurface = Cairo().image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  } else {
    FSurface = Cairo().surface_reference(surface);
    FWidth = Cairo().image_surface_get_width(surface);
    FHeight = Cairo().image_surface_get_height(surface);
  }
  FCr = Cairo().create(FSurface);
  // A new Cairo context has no clip. Keeping the old number would make begin() take the clip as
  // already set.
  FAppliedClip = 0;
}

TColor RasterCanvas::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return clBlack;
  // Brings Cairo's pending drawing into memory before the read.
  Cairo().surface_flush(FSurface);
  auto* row = reinterpret_cast<const std::uint32_t*>(Cairo().image_surface_get_data(FSurface) +
                                                     static_cast<std::ptrdiff_t>(y) * Cairo().image_surface_get_stride(FSurface));
  return PixelToColor(row[x]);
}

// The clip is costly to rebuild and is set again only when its generation has changed; the rest is
// set on each call.
void RasterCanvas::begin() {
  if (FAppliedClip != clipGeneration()) {
    // Cairo's clip() can only narrow the present clip, so the old one has to go first.
    Cairo().reset_clip(FCr);
    if (const auto& clip = state().clip) {
      Cairo().new_path(FCr);
      for (const Rect& r : clip->rects()) detail::AddRectPath(FCr, r);
      // An empty region has no rectangles to add; this one without area makes the clip let nothing
      // through.
      if (clip->isEmpty()) Cairo().rectangle(FCr, 0, 0, 0, 0);
      Cairo().clip(FCr);
    }
    FAppliedClip = clipGeneration();
  }
  Cairo().new_path(FCr);
  Cairo().set_antialias(FCr, state().antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  Cairo().set_operator(FCr, CAIRO_OPERATOR_OVER);
}

void RasterCanvas::setSourceBrush(const BrushDesc& b) {
  // The context takes its own reference in set_source, so the pattern outlives p for as long as it
  // is the source.
  PatternRef p(detail::CreateBrushPattern(b));
  Cairo().set_source(FCr, p.p);
}

void RasterCanvas::setSourceColor(TColor c) { detail::SetSourceColor(FCr, c); }

// Width 0 counts too. With antialiasing or a geometric pen, even a width of 1 goes through
// strokeCurrentPath().
bool RasterCanvas::thinPen() const {
  const PenDesc& p = state().pen;
  return p.width <= 1 && !p.geometric && !state().antialias;
}

void RasterCanvas::strokeCurrentPath() {
  const PenDesc& p = state().pen;
  double w = std::max(1, p.width);
  Cairo().set_line_width(FCr, w);
  if (p.geometric) {
    Cairo().set_line_cap(FCr, p.cap == pcSquare ? CAIRO_LINE_CAP_SQUARE
                            : p.cap == pcFlat ? CAIRO_LINE_CAP_BUTT
                                              : CAIRO_LINE_CAP_ROUND);
    Cairo().set_line_join(FCr, p.join == pjBevel ? CAIRO_LINE_JOIN_BEVEL
                             : p.join == pjMiter ? CAIRO_LINE_JOIN_MITER
                                                 : CAIRO_LINE_JOIN_ROUND);
    Cairo().set_miter_limit(FCr, p.miterLimit);
    // Lengths in multiples of the width: at width 4 dashes are 12 on and 4 off, dots 4 on and 4
    // off. A count of 0 dashes means a solid line.
    double dash[2] = {3 * w, w};
    if (p.style == psDot) dash[0] = w;
    Cairo().set_dash(FCr, dash, p.style == psDash || p.style == psDot ? 2 : 0, 0);
  } else {
    // True for any cosmetic pen of width 0 or 1; doEllipse and doArc bring such pens here without
    // antialiasing too.
    bool thinAntialiased = p.width <= 1;
    Cairo().set_line_cap(FCr, thinAntialiased ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND);
    Cairo().set_line_join(FCr, CAIRO_LINE_JOIN_ROUND);
    // The same lengths as in thinPolyline(), so both ways of drawing a thin pen show the same
    // dashes.
    double dash[2] = {18, 6};
    if (p.style == psDot) dash[0] = dash[1] = 3;
    Cairo().set_dash(FCr, dash, thinAntialiased && (p.style == psDash || p.style == psDot) ? 2 : 0, 0);
  }
  setSourceColor(p.color);
  Cairo().stroke(FCr);
}

// Width-1 lines, stepped pixel by pixel: along the major axis one pixel per step, the minor coordinate rounded;
// each segment leaves out its end pixel. Only the steps inside the surface are taken.
void RasterCanvas::thinPolyline(const Point* pts, std::size_t n, bool closed) {
  const PenDesc& pen = state().pen;
  // A period of 0 means solid.
  int on = 0, period = 0;
  if (pen.style == psDash) on = 18, period = 24;
  if (pen.style == psDot) on = 3, period = 6;
  std::uint32_t pixel = 0xFF000000u | ColorToPixel(pen.color);
  PixelWriter w(*this);
  // Steps walked in earlier segments, so that the dashes run on around corners instead of starting
  // afresh.
  std::int64_t step = 0;
  std::size_t segments = closed ? n : n - 1;
  for (std::size_t s = 0; s < segments; ++s) {
    Point a = pts[s], b = pts[(s + 1) % n];
    // In 64 bits, as the difference of two ints may not fit an int.
    std::int64_t dx = std::int64_t{b.x} - a.x, dy = std::int64_t{b.y} - a.y;
    std::int64_t len = std::max(std::abs(dx), std::abs(dy));
    if (len == 0) continue;
    bool xMajor = std::abs(dx) >= std::abs(dy);
    // m is the coordinate along the major axis and n the other one, so one loop serves both
    // directions.
    std::int64_t m0 = xMajor ? a.x : a.y, n0 = xMajor ? a.y : a.x;
    std::int64_t dm = xMajor ? dx : dy, dn = xMajor ? dy : dx;
    std::int64_t limit = xMajor ? FWidth : FHeight;
    // Limits i to the steps whose major coordinate is on the surface, so a huge line costs no more
    // than a short one. Rising from m0 = -5 with len 20 and limit 10, i runs from 5 to 14 and
    // gives 0 to 9. Falling from m0 = 12, i starts at 3, which gives 9, and stops after 12, which
    // gives 0.
    std::int64_t i0 = 0, i1 = len;
    if (dm > 0) {
      i0 = std::max<std::int64_t>(0, -m0);
      i1 = std::min<std::int64_t>(len, limit - m0);
    } else {
      i0 = std::max<std::int64_t>(0, m0 - limit + 1);
      i1 = std::min<std::int64_t>(len, m0 + 1);
    }
    int sm = dm > 0 ? 1 : -1;
    for (std::int64_t i = i0; i < i1; ++i) {
      // For a dashed pen with 10 steps behind it, i = 7 is the last pixel of the dash and i = 8
      // the first of the gap.
      if (period && ((step + i) % period) >= on) continue;
      // The minor coordinate: n0 + round(i * dn / len), halves rounded up.
      __int128 num = static_cast<__int128>(2) * i * dn + len;
      // 128 bits because 2 * i * dn can pass 64 bits when the points span the int range.
      __int128 den = static_cast<__int128>(2) * len;
      __int128 q = num / den;
      // Division cuts towards zero, so a negative quotient with a remainder is moved down. With i
      // = 1, dn = -3 and len = 4, num is -2 and den 8: q goes from 0 to -1, the rounding of -0.75.
      if ((num % den != 0) && (num < 0)) --q;
      std::int64_t mn = n0 + static_cast<std::int64_t>(q);
      std::int64_t mm = m0 + sm * i;
      if (mn < INT32_MIN || mn > INT32_MAX) continue;
      if (xMajor)
        w.plot(static_cast<int>(mm), static_cast<int>(mn), pixel);
      else
        w.plot(static_cast<int>(mn), static_cast<int>(mm), pixel);
    }
    // Adds the full length, hidden steps included, so the dashes don't shift with the visible
    // part.
    step += len;
  }
}

// Each part with the pen: width-1 pens pixel by pixel, others stroked through the pixel centres.
void RasterCanvas::outlineParts(std::span<const Point> points, std::span<const int> counts, bool closed) {
  std::size_t at = 0;
  for (int c : counts) {
    const Point* p = points.data() + at;
    // Advanced before the short-part test, so a skipped part still uses up its points: with counts
    // 1 and 3, the second part starts at point 1.
    at += static_cast<std::size_t>(c);
    if (c < 2) continue;
    if (thinPen()) {
      thinPolyline(p, static_cast<std::size_t>(c), closed);
      continue;
    }
    Cairo().new_path(FCr);
    // Each part is a path and a stroke of its own.
    detail::AddPolyPath(FCr, p, static_cast<std::size_t>(c), 0.5, closed, false);
    strokeCurrentPath();
  }
}

void RasterCanvas::doPolyPolyline(std::span<const Point> points, std::span<const int> counts) {
  begin();
  outlineParts(points, counts, false);
}

void RasterCanvas::doPolyPolygon(std::span<const Point> points, std::span<const int> counts) {
  begin();
  if (!state().brush.isClear()) {
    // The parts share one path so that the fill rule works across them: under even-odd, a square
    // inside another becomes a hole.
    Cairo().new_path(FCr);
    std::size_t at = 0;
    for (int c : counts) {
      if (c >= 3) detail::AddPolyPath(FCr, points.data() + at, static_cast<std::size_t>(c), 0, true, true);
      at += static_cast<std::size_t>(c);
    }
    Cairo().set_fill_rule(FCr, state().fillMode == fmWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    setSourceBrush(state().brush);
    Cairo().fill(FCr);
  }
  // After the fill, so that the outline lies on top of it.
  if (state().pen.style != psClear) outlineParts(points, counts, true);
}

void RasterCanvas::doStrokePath(const std::vector<PathFigure>& figures) {
  begin();
  if (thinPen()) {
    for (const PathFigure& f : figures) thinPolyline(f.points.data(), f.points.size(), f.closed);
    return;
  }
  Cairo().new_path(FCr);
  // Unlike in outlineParts(), the figures share one path and are stroked together.
  for (const PathFigure& f : figures) detail::AddPolyPath(FCr, f.points.data(), f.points.size(), 0.5, f.closed, false);
  strokeCurrentPath();
}

namespace {

// The area, in canvas pixels, where the curve has to be exact.
struct ViewBox {
  double left, top, right, bottom;
};

// The centre and the half sides of a box, in doubles: boxes may span the whole int range.
struct BoxShape {
  // A box from 10 to 21 gives the centre 15.5 and the half side 5.5.
  double cx, cy, hw, hh;
  explicit BoxShape(const Rect& box)
      : cx((static_cast<double>(box.left) + box.right) / 2), cy((static_cast<double>(box.top) + box.bottom) / 2),
        hw((static_cast<double>(box.right) - box.left) / 2), hh((static_cast<double>(box.bottom) - box.top) / 2) {}
};

// Points of the ellipse (cx + rx cos t, cy + ry sin t) from t0 towards t1, the first one left out. A piece of the
// curve is replaced by its chord when the chord stays within `tolerance` of it, or when the band of that width around
// the chord misses `view` (the curve lies in that band, so the chord makes no difference inside the view).
class EllipseFollower {
public:
  EllipseFollower(double cx, double cy, double rx, double ry, const ViewBox& view, std::vector<PointF>& out)
      : FCx(cx), FCy(cy), FRx(std::abs(rx)), FRy(std::abs(ry)), FView(view), FOut(out) {}

  PointF at(double t) const { return {FCx + FRx * std::cos(t), FCy + FRy * std::sin(t)}; }

  // Appends to the list without the start point, which the caller has to add before.
  void follow(double t0, double t1) {
    // Pieces of at most a quarter turn, so that the chord's distance bound below holds.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(t1 - t0) / (M_PI / 2))));
    PointF a = at(t0);
    for (int i = 1; i <= pieces; ++i) {
      // The last piece ends on t1 itself, free of rounding.
      const double ta = t0 + (t1 - t0) * (i - 1) / pieces, tb = i == pieces ? t1 : t0 + (t1 - t0) * i / pieces;
      const PointF b = at(tb);
      piece(ta, a, tb, b, 0);
      a = b;
    }
  }

private:
  // In pixels.
  static constexpr double kTolerance = 0.05;
  static constexpr int kMaxDepth = 48;

  void piece(double ta, PointF a, double tb, PointF b, int depth) {
    // How far the curve strays from the chord: the sagitta of the unit circle's arc, scaled by the larger radius.
    const double stray = std::max(FRx, FRy) * (1 - std::cos((tb - ta) / 2));
    // Compares the chord's bounding box, widened by stray, with the view. It may take a hidden
    // piece for a visible one, which only costs extra points.
    const bool seen = std::min(a.x, b.x) - stray <= FView.right && std::max(a.x, b.x) + stray >= FView.left &&
                      std::min(a.y, b.y) - stray <= FView.bottom && std::max(a.y, b.y) + stray >= FView.top;
    // Only b is added, since a is already in the list as the end of the piece before.
    if (!seen || stray <= kTolerance || depth >= kMaxDepth) {
      FOut.push_back(b);
      return;
    }
    const double tm = (ta + tb) / 2;
    const PointF m = at(tm);
    // First half first, so that the points come out in the order of the curve.
    piece(ta, a, tm, m, depth + 1);
    piece(tm, m, tb, b, depth + 1);
  }

  double FCx, FCy, FRx, FRy;
  ViewBox FView;
  std::vector<PointF>& FOut;
};

}  // namespace

void RasterCanvas::ellipsePath(double cx, double cy, double rx, double ry, double t0, double t1, bool whole,
                               bool forFill, double margin) {
  // Infinite or NaN values add nothing to the path.
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(rx) || !std::isfinite(ry)) return;
  const double reach = std::max(std::abs(rx), std::abs(ry)) + margin;
  if (std::abs(cx) + reach <= detail::kCairoWindow && std::abs(cy) + reach <= detail::kCairoWindow) {
    // Restores the transform once the path is built. Cairo keeps path points already transformed,
    // so the ellipse stays while a later stroke has an even width, not one scaled by rx and ry.
    CairoSave keep(FCr);
    Cairo().translate(FCr, cx, cy);
    Cairo().scale(FCr, rx, ry);
    // Without this, Cairo would join the current point to the start of the arc with a line.
    Cairo().new_sub_path(FCr);
    // Cairo's arc() raises an end angle below the start by full turns, so a falling angle needs
    // arc_negative().
    if (t1 < t0)
      Cairo().arc_negative(FCr, 0, 0, 1, t0, t1);
    else
      Cairo().arc(FCr, 0, 0, 1, t0, t1);
    if (whole) Cairo().close_path(FCr);
    return;
  }
  // Widened by margin, so that curve just off the surface whose ink reaches onto it is exact as
  // well.
  const ViewBox view{-margin, -margin, FWidth + margin, FHeight + margin};
  std::vector<PointF> pts;
  EllipseFollower follower(cx, cy, rx, ry, view, pts);
  pts.push_back(follower.at(t0));
  follower.follow(t0, t1);
  if (whole) pts.pop_back();  // back at the start
  detail::AddPolyPath(FCr, pts.data(), pts.size(), whole, forFill);
}

void RasterCanvas::doEllipse(const Rect& box) {
  begin();
  const BoxShape e(box);
  if (!state().brush.isClear()) {
    Cairo().new_path(FCr);
    ellipsePath(e.cx, e.cy, e.hw, e.hh, 0, 2 * M_PI, true, true, 1);
    // The context keeps the fill rule, which doPolyPolygon() may have left at even-odd.
    Cairo().set_fill_rule(FCr, CAIRO_FILL_RULE_WINDING);
    setSourceBrush(state().brush);
    Cairo().fill(FCr);
  }
  if (state().pen.style == psClear) return;
  // Half a pixel smaller than the fill, so that a stroke of width 1 stays in the box: for a box
  // from 0 to 10 its left edge runs along x = 0.5 and covers 0 to 1.
  double rx = e.hw - 0.5, ry = e.hh - 0.5;
  Cairo().new_path(FCr);
  if (rx <= 0 || ry <= 0) {  // one pixel wide or high: a line
    // Between the centres of the first and last pixel: a box 5 to 6 wide and 0 to 10 high gives
    // (5.5, 0.5) to (5.5, 9.5).
    PointF line[2] = {{box.left + 0.5, box.top + 0.5}, {box.right - 0.5, box.bottom - 0.5}};
    detail::AddPolyPath(FCr, line, 2, false, false);
  } else {
    ellipsePath(e.cx, e.cy, rx, ry, 0, 2 * M_PI, true, false, std::max(1, state().pen.width) + 1);
  }
  strokeCurrentPath();
}

void RasterCanvas::doArc(const Rect& box, Point start, Point end) {
  begin();
  const BoxShape e(box);
  double rx = e.hw - 0.5, ry = e.hh - 0.5;
  if (rx <= 0 || ry <= 0) return;
  // The angles of the rays in the ellipse's unit-circle space; counter-clockwise on the screen is decreasing
  // Cairo angle (y grows downwards).
  double a1 = std::atan2((start.y - e.cy) / ry, (start.x - e.cx) / rx);
  double a2 = std::atan2((end.y - e.cy) / ry, (end.x - e.cx) / rx);
  // Puts a2 below a1, which makes ellipsePath() go counter-clockwise. With a1 = 0 and a2 at a
  // quarter turn, the arc covers the other three quarters; equal angles give the whole ellipse.
  // One turn is enough, as atan2 results differ by at most that.
  if (a2 >= a1) a2 -= 2 * M_PI;
  Cairo().new_path(FCr);
  ellipsePath(e.cx, e.cy, rx, ry, a1, a2, false, false, std::max(1, state().pen.width) + 1);
  strokeCurrentPath();
}

void RasterCanvas::doRectangle(const Rect& box) {
  begin();
  if (!state().brush.isClear()) {
    Cairo().new_path(FCr);
    detail::AddRectPath(FCr, box);
    setSourceBrush(state().brush);
    Cairo().fill(FCr);
  }
  if (state().pen.style == psClear) return;
  if (thinPen()) {
    // Right and bottom are exclusive, so the last pixels are at right - 1 and bottom - 1.
    Point loop[4] = {{box.left, box.top}, {box.right - 1, box.top}, {box.right - 1, box.bottom - 1},
                     {box.left, box.bottom - 1}};
    thinPolyline(loop, 4, true);
    // In a 1 x 1 box the four corners coincide, and thinPolyline() skips segments without length,
    // so the pixel is set here.
    if (box.width() == 1 && box.height() == 1) PixelWriter(*this).plot(box.left, box.top, 0xFF000000u | ColorToPixel(state().pen.color));
    return;
  }
  Cairo().new_path(FCr);
  detail::AddRectPath(FCr, box, 0.5);
  strokeCurrentPath();
}

void RasterCanvas::doFillRect(const Rect& r) {
  begin();
  Cairo().new_path(FCr);
  detail::AddRectPath(FCr, r);
  setSourceBrush(state().brush);
  Cairo().fill(FCr);
}

void RasterCanvas::doSetPixel(int x, int y, TColor c) {
  begin();
  // The writer is a temporary whose destructor marks the surface dirty at the end of this
  // statement.
  PixelWriter(*this).plot(x, y, 0xFF000000u | ColorToPixel(c));
}

void RasterCanvas::doInvertRect(const Rect& r) {
  begin();
  PixelWriter w(*this);
  // The rectangles must not overlap, since a pixel inverted twice has its old colour again. The
  // XOR leaves alpha alone.
  for (const Rect& v : w.visibleRects(r))
    for (int y = v.top; y < v.bottom; ++y)
      for (int x = v.left; x < v.right; ++x) w.at(x, y) ^= 0x00FFFFFFu;
}

void RasterCanvas::doDrawBitmap(const Rect& dst, const Bitmap& bitmap, const Rect& src, std::uint32_t rop,
                                std::optional<TColor> transparent) {
  if (bitmap.empty()) return;
  begin();
  // The source pixels, as an opaque view, or a copy when keyed or when the bitmap is this canvas's own surface.
  cairo_surface_t* source = nullptr;
  if (transparent || bitmap.surface() == FSurface) {
    Bitmap copy(bitmap);
    source = Cairo().image_surface_create(transparent ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, bitmap.width(),
                                        bitmap.height());
    Cairo().surface_flush(source);
    unsigned char* data = Cairo().image_surface_get_data(source);
    int stride = Cairo().image_surface_get_stride(source);
    // Without a key this value has its top byte set and so can't equal rgb, whose top byte is
    // masked off: no pixel turns transparent.
    std::uint32_t key = transparent ? ColorToPixel(*transparent) : 0xFFFFFFFFu;
    for (int y = 0; y < bitmap.height(); ++y) {
      auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      const std::uint32_t* in = copy.scanLine(y);
      for (int x = 0; x < bitmap.width(); ++x) {
        std::uint32_t rgb = in[x] & 0x00FFFFFFu;
        out[x] = rgb == key ? 0 : 0xFF000000u | rgb;
      }
    }
    Cairo().surface_mark_dirty(source);
  } else {
    source = detail::CreateOpaqueView(bitmap);
  }
  // Releases the source on each way out below.
  SurfaceRef keep(source);
  PatternRef pattern(Cairo().pattern_create_for_surface(source));
  double sx = static_cast<double>(src.width()) / dst.width(), sy = static_cast<double>(src.height()) / dst.height();
  cairo_matrix_t m;
  // A pattern matrix maps canvas to source. With src.left 4, dst.left 100 and sx 0.5, the offset
  // is -46, so x = 100 reads source column 4.
  Cairo().matrix_init(&m, sx, 0, 0, sy, src.left - dst.left * sx, src.top - dst.top * sy);
  Cairo().pattern_set_matrix(pattern.p, &m);
  // Where the filter reads past the bitmap's edge it gets the edge pixels, not transparent ones
  // that would fade the border.
  Cairo().pattern_set_extend(pattern.p, CAIRO_EXTEND_PAD);
  Cairo().pattern_set_filter(pattern.p, state().stretchMode == sbmHalftone ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);

  // A transparent colour takes precedence over rop: the bitmap is drawn over the canvas and keyed
  // pixels leave it as it was.
  if (rop == SRCCOPY || transparent) {
    Cairo().new_path(FCr);
    detail::AddRectPath(FCr, dst);
    Cairo().set_source(FCr, pattern.p);
    Cairo().fill(FCr);
    return;
  }
  // Any other raster operation: the stretched source into a scratch surface, then combined pixel by pixel with
  // the destination, the pattern being the black brush (only the operation's low four bits matter).
  Rect area = dst.intersected({0, 0, FWidth, FHeight});
  if (area.isEmpty()) return;
  SurfaceRef scratch(Cairo().image_surface_create(CAIRO_FORMAT_RGB24, area.width(), area.height()));
  if (Cairo().surface_status(scratch.s) != CAIRO_STATUS_SUCCESS) return;
  {
    cairo_t* cr = Cairo().create(scratch.s);
    // Moves area's corner to the scratch surface's origin, so the same pattern matrix serves here.
    Cairo().translate(cr, -area.left, -area.top);
    Cairo().set_source(cr, pattern.p);
    Cairo().set_operator(cr, CAIRO_OPERATOR_SOURCE);
    Cairo().paint(cr);
    Cairo().destroy(cr);
  }
  Cairo().surface_flush(scratch.s);
  const unsigned char* sdata = Cairo().image_surface_get_data(scratch.s);
  int sstride = Cairo().image_surface_get_stride(scratch.s);
  // Bit number 2 * source + destination holds the result for that pair of bits. SRCAND,
  // 0x008800C6, has 8 here: only bit 3 is set, so the result is s & d.
  unsigned code = (rop >> 16) & 0x0F;
  // Spreads a result bit over a whole word, so the 32 bits of a pixel are combined at once.
  auto bit = [code](unsigned i) { return (code >> i) & 1 ? 0xFFFFFFFFu : 0u; };
  std::uint32_t b0 = bit(0), b1 = bit(1), b2 = bit(2), b3 = bit(3);
  PixelWriter w(*this);
  for (const Rect& v : w.visibleRects(area))
    for (int y = v.top; y < v.bottom; ++y) {
      auto* srow = reinterpret_cast<const std::uint32_t*>(sdata + static_cast<std::ptrdiff_t>(y - area.top) * sstride);
      for (int x = v.left; x < v.right; ++x) {
        std::uint32_t s = srow[x - area.left], d = w.at(x, y);
        std::uint32_t r = (~s & ~d & b0) | (~s & d & b1) | (s & ~d & b2) | (s & d & b3);
        // The top byte of the result means nothing, as RGB24 leaves it undefined; the pixel is
        // made opaque.
        w.at(x, y) = 0xFF000000u | (r & 0x00FFFFFFu);
      }
    }
}

void RasterCanvas::doGradientFillRectV(const Rect& r, TColor top, TColor bottom) {
  begin();
  // Runs over the full r even where AddRectPath() cuts it, so the cut doesn't shift the colours.
  // From top 0 to bottom 10, y = 5 is an equal mix.
  PatternRef p(Cairo().pattern_create_linear(0, r.top, 0, r.bottom));
  Cairo().pattern_add_color_stop_rgb(p.p, 0, GetRValue(top) / 255.0, GetGValue(top) / 255.0, GetBValue(top) / 255.0);
  Cairo().pattern_add_color_stop_rgb(p.p, 1, GetRValue(bottom) / 255.0, GetGValue(bottom) / 255.0,
                                   GetBValue(bottom) / 255.0);
  Cairo().new_path(FCr);
  detail::AddRectPath(FCr, r);
  Cairo().set_source(FCr, p.p);
  Cairo().fill(FCr);
}

// Paints with the brush passed in, not the one in the state; an empty region paints nothing.
void RasterCanvas::doFillRegion(const Region& region, const BrushDesc& brush) {
  begin();
  Cairo().new_path(FCr);
  for (const Rect& r : region.rects()) detail::AddRectPath(FCr, r);
  setSourceBrush(brush);
  Cairo().fill(FCr);
}

}  // namespace gfx
