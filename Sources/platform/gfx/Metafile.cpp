/*
 * Records canvas operations as a list of variant records and replays them on any canvas,
 * optionally scaled and moved. RecordingCanvas receives the drawing hooks, and each one calls sync
 * before appending its own record, so changed pens, fonts or clips precede the drawing that
 * depends on them. Metafile::play and Metafile::draw both save the target's state, pass the
 * records to Replay with a Mapping, and restore the state. Mapping converts each coordinate,
 * width, font and brush on the way out, while the records themselves stay unchanged and can be
 * replayed again.
 */
#include "platform/gfx/Metafile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace gfx {

namespace {

// The clamp keeps the value inside the int range before the cast; halves round away from zero.
int Round(double v) { return static_cast<int>(std::lround(std::clamp(v, -2.0e9, 2.0e9))); }

// An origin plus a scaled coordinate rounded (halves away from zero), cut to the int range.
int Mapped(int origin, double scaled) {
  constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
  // The origin is added after rounding, so a shape rounds alike wherever the target lies: origin
  // -10 with 2.5 gives -7, whereas rounding the sum -7.5 would give -8.
  return static_cast<int>(std::clamp(origin + std::round(scaled), lo, hi));
}

// A sum cut to the int range.
int SaturatedSum(std::int64_t a, std::int64_t b) {
  // Added in 64 bits, so 2147483647 + 1 stays at 2147483647 instead of overflowing.
  return static_cast<int>(std::clamp<std::int64_t>(a + b, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Maps the metafile's frame onto a rectangle of the target canvas.
struct Mapping {
  // A default Mapping changes nothing, which is what play passes. When identity is set, the scales
  // must be 1 and the origin 0, because ptf, rectf and len compute without testing it.
  double sx = 1, sy = 1;
  int ox = 0, oy = 0;
  bool identity = true;

  int x(int v) const { return identity ? v : Mapped(ox, v * sx); }
  int y(int v) const { return identity ? v : Mapped(oy, v * sy); }
  Point pt(Point p) const { return {x(p.x), y(p.y)}; }
  PointF ptf(PointF p) const { return {ox + p.x * sx, oy + p.y * sy}; }
  // Maps edges rather than sizes, so neighbours stay joined: at a scale of 1.5, spans 0 to 3 and 3
  // to 5 become 0 to 5 and 5 to 8.
  Rect rect(const Rect& r) const { return {x(r.left), y(r.top), x(r.right), y(r.bottom)}; }
  GpRectF rectf(const GpRectF& r) const { return {ox + r.x * sx, oy + r.y * sy, r.width * sx, r.height * sy}; }
  // A width has no direction, so it takes the mean of both scales: 4 under scales 2 and 1 becomes
  // 6. Absolute values keep it positive in a flipped picture.
  double len(double w) const { return w * (std::abs(sx) + std::abs(sy)) / 2; }
  std::vector<Point> pts(const std::vector<Point>& v) const {
    std::vector<Point> out;
    out.reserve(v.size());
    for (const Point& p : v) out.push_back(pt(p));
    return out;
  }
  Region region(const Region& r) const {
    if (identity) return r;
    std::vector<Rect> rs = r.rects();
    for (Rect& q : rs) q = rect(q);
    return Region::FromRects(rs);
  }
  PenDesc pen(PenDesc p) const {
    // Pens of width 1 or less keep their width at any scale, and wider ones never shrink below 1.
    if (!identity && p.width > 1) p.width = std::max(1, Round(len(p.width)));
    return p;
  }
  FontDesc font(FontDesc f) const {
    if (identity) return f;
    if (f.height != 0) {
      int h = Round(f.height * std::abs(sy));
      // A height that rounds to 0 becomes 1 with its sign kept, so that it does not turn into the
      // separate case of height 0: -12 at a scale of 0.02 gives -0.24, then -1.
      f.height = h != 0 ? h : (f.height > 0 ? 1 : -1);
    }
    if (f.width > 0) f.width = std::max(1, Round(f.width * std::abs(sx)));
    return f;
  }
  GpBrush brush(GpBrush b) const {
    if (identity) return b;
    if (auto* l = std::get_if<LinearGradientBrush>(&b)) {
      // Appended, so the mapping acts after the brush's own transform; start and end stay in the
      // brush's coordinates.
      l->transform.multiply(Matrix{sx, 0, 0, sy, double(ox), double(oy)}, MatrixOrderAppend);
    } else if (auto* g = std::get_if<PathGradientBrush>(&b)) {
      // A path gradient is moved through its geometry instead of a matrix. Other brush kinds carry
      // nothing to map here and are returned as they are.
      g->ellipse = rectf(g->ellipse);
      g->centerPoint = ptf(g->centerPoint);
    }
    return b;
  }
};

// Declared ahead because play and draw call it before its helpers are defined.
void Replay(const std::vector<MetafileRecord>& records, Canvas& c, const Mapping& m);

}  // namespace

Metafile::Metafile() = default;

Metafile::Metafile(int w, int h) { setSize(w, h); }

void Metafile::setSize(int w, int h) {
  FWidth = std::max(0, w);
  FHeight = std::max(0, h);
  // 96 pixels make 2540 hundredths of a millimetre. The floating-point factor also keeps the
  // product out of int arithmetic.
  FMMWidth = Round(FWidth * 2540.0 / 96);
  FMMHeight = Round(FHeight * 2540.0 / 96);
  changed();
}

void Metafile::setMMSize(int mmWidth, int mmHeight) {
  // The millimetres are kept as given and the pixels derived from them, which is not reversible:
  // 1000 gives 38 pixels, but setSize with 38 gives 1005.
  FMMWidth = std::max(0, mmWidth);
  FMMHeight = std::max(0, mmHeight);
  FWidth = Round(FMMWidth * 96 / 2540.0);
  FHeight = Round(FMMHeight * 96 / 2540.0);
  changed();
}

void Metafile::setFrame(int w, int h, int mmWidth, int mmHeight) {
  FWidth = std::max(0, w);
  FHeight = std::max(0, h);
  FMMWidth = std::max(0, mmWidth);
  FMMHeight = std::max(0, mmHeight);
  changed();
}

void Metafile::clear() {
  // Only the records go; the pixel and millimetre sizes remain.
  FRecords.clear();
  changed();
}

void Metafile::play(Canvas& canvas) const {
  // The records overwrite pen, brush, font and clip on the target, so restoring to this level
  // gives the caller its own settings back.
  int level = canvas.save();
  Replay(FRecords, canvas, Mapping{});
  canvas.restore(level);
}

void Metafile::draw(Canvas& canvas, const Rect& r) const {
  // Only a zero extent is refused here; a negative one goes on and yields a negative scale, hence
  // the absolute values in Mapping.
  if (empty() || r.width() == 0 || r.height() == 0) return;
  Mapping m;
  // A 200 by 100 metafile drawn at (10, 20) in a 100 by 50 rectangle gets scales of 0.5, so its
  // point (200, 100) lands on (110, 70).
  m.sx = static_cast<double>(r.width()) / FWidth;
  m.sy = static_cast<double>(r.height()) / FHeight;
  m.ox = r.left;
  m.oy = r.top;
  // Position and size must both match; a picture of the same size that is merely moved still goes
  // through the mapping.
  m.identity = r.left == 0 && r.top == 0 && r.width() == FWidth && r.height() == FHeight;
  int level = canvas.save();
  Replay(FRecords, canvas, m);
  canvas.restore(level);
}

void Metafile::loadFromStream(plat::TStream&) { throw EInvalidGraphic("Metafile files are not supported"); }

void Metafile::saveToStream(plat::TStream&) const { throw EInvalidGraphic("Metafile files are not supported"); }

namespace {

// Joins the lambdas into one visitor whose call operators overload on the record type. Replay
// gives it no catch-all, so a new record type needs its own lambda there.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Lets the base list be deduced from the lambdas, whose types cannot be named.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// Replay goes through the canvas's public operations for GDI records and through its hooks for GDI+ records.
class MetafileReplay {
public:
  static void gpFill(Canvas& c, const GpBrush& b, const GraphicsPath& p, const GpRender& how) {
    c.doGpFillPath(b, p, how);
  }
  static void gpLine(Canvas& c, const GpPen& pen, PointF a, PointF b, const GpRender& how) {
    c.doGpDrawLine(pen, a, b, how);
  }
  // The attributes pointer refers into the record, or is null when none were recorded, and serves
  // for this call only.
  static void gpImage(Canvas& c, const mf::GpImage& r, const PointF dst[3]) {
    c.doGpDrawImage(*r.bitmap, r.src, dst, r.attributes ? &*r.attributes : nullptr, r.how);
  }
};

namespace {

// The records' clips are taken together with the clip the target had when the replay started.
void Replay(const std::vector<MetafileRecord>& records, Canvas& c, const Mapping& m) {
  // Taken before the first record, since the clip records replace the canvas's clip one after
  // another.
  std::optional<Region> base = c.clip();
  for (const MetafileRecord& rec : records) {
    std::visit(
        Overloaded{
            [&](const mf::State& s) {
              // A state record carries the full set, so nothing from an earlier one lingers. Pen
              // and font are scaled; the plain brush is passed unscaled.
              c.setPen(m.pen(s.pen));
              c.setBrush(s.brush);
              c.setFont(m.font(s.font));
              c.setTextAlign(s.textAlign);
              c.setPolyFillMode(s.fillMode);
              c.setStretchBltMode(s.stretchMode);
              c.setAntialias(s.antialias);
            },
            [&](const mf::Clip& s) {
              // No recorded clip means the picture was unclipped, which on the target still means
              // the clip it started with.
              if (!s.clip) {
                c.setClip(base);
                return;
              }
              Region r = m.region(*s.clip);
              // Intersecting with the starting clip, not the current one, lets a later record
              // widen the clip again without leaving the target's area.
              if (base) r &= *base;
              c.setClip(std::move(r));
            },
            [&](const mf::PolyPolyline& r) { c.polyPolyline(m.pts(r.points), r.counts); },
            [&](const mf::PolyPolygon& r) { c.polyPolygon(m.pts(r.points), r.counts); },
            [&](const mf::StrokePath& r) {
              // The figures are drawn again between beginPath and endPath, so they are stroked as
              // one path with the pen of the last state record.
              c.beginPath();
              for (const PathFigure& f : r.figures) {
                std::vector<Point> p = m.pts(f.points);
                if (f.closed)
                  c.polygon(p);
                else
                  c.polyline(p);
              }
              c.endPath();
              c.strokePath();
            },
            [&](const mf::Arc& r) { c.arc(m.rect(r.box), m.pt(r.start), m.pt(r.end)); },
            [&](const mf::Ellipse& r) { c.ellipse(m.rect(r.box)); },
            [&](const mf::Rectangle& r) { c.rectangle(m.rect(r.box)); },
            [&](const mf::FillRect& r) { c.fillRect(m.rect(r.r)); },
            [&](const mf::SetPixel& r) {
              if (m.identity) return c.setPixel(r.p.x, r.p.y, r.color);
              // A pixel stretched covers its mapped cell.
              Rect cell = m.rect({r.p.x, r.p.y, SaturatedSum(r.p.x, 1), SaturatedSum(r.p.y, 1)});
              // When shrinking, both edges may round to the same place and the pixel would vanish:
              // at a scale of 0.25, pixel (0, 0) maps to 0 to 0, so it gets a cell of 1 by 1.
              if (cell.isEmpty()) cell = {cell.left, cell.top, SaturatedSum(cell.left, 1), SaturatedSum(cell.top, 1)};
              c.fillRegion(Region(cell), BrushDesc{r.color, bsSolid, nullptr});
            },
            [&](const mf::Text& r) {
              std::optional<Rect> rect;
              if (r.rect) rect = m.rect(*r.rect);
              std::vector<int> dx;
              if (!r.dx.empty()) {
                std::int64_t pos = 0;
                int mapped = 0;
                // Rounds the running total and stores differences, so errors do not add up along
                // the text. Advances 5, 5, 5 at a scale of 0.5 reach 3, 5, 8 and become 3, 2, 3;
                // rounding each alone would give 9 in total.
                for (int d : r.dx) {
                  pos += d;
                  int next = Round(static_cast<double>(pos) * m.sx);
                  dx.push_back(m.identity ? d : SaturatedSum(next, -std::int64_t{mapped}));
                  mapped = next;
                }
              }
              Point p = m.pt(r.p);
              c.extTextOut(p.x, p.y, r.options, rect ? &*rect : nullptr, r.text, dx);
            },
            [&](const mf::Invert& r) { c.invertRect(m.rect(r.r)); },
            [&](const mf::DrawBitmap& r) {
              // A recorded transparent colour selects the keyed drawing; the raster operation
              // counts only without one.
              if (r.transparent)
                c.drawBitmapTransparent(m.rect(r.dst), *r.bitmap, r.src, *r.transparent);
              else
                c.drawBitmap(m.rect(r.dst), *r.bitmap, r.src, r.rop);
            },
            [&](const mf::GradientV& r) { c.gradientFillRectV(m.rect(r.r), r.top, r.bottom); },
            [&](const mf::FillRegion& r) { c.fillRegion(m.region(r.region), r.brush); },
            [&](const mf::GpFill& r) {
              // Works on a copy because the record is const and must keep its own coordinates for
              // the next replay.
              GraphicsPath path = r.path;
              for (auto& f : path.figures) f.rect = m.identity ? f.rect : m.rectf(f.rect);
              MetafileReplay::gpFill(c, m.brush(r.brush), path, r.how);
            },
            [&](const mf::GpLine& r) {
              // Unlike a plain pen, the scaled width is neither rounded nor held at a minimum of
              // 1.
              GpPen pen{m.brush(r.pen.brush), m.identity ? r.pen.width : m.len(r.pen.width)};
              MetafileReplay::gpLine(c, pen, m.identity ? r.p1 : m.ptf(r.p1), m.identity ? r.p2 : m.ptf(r.p2), r.how);
            },
            [&](const mf::GpImage& r) {
              PointF d[3];
              // Only the target corners are mapped; the source rectangle stays in the bitmap's own
              // coordinates.
              for (int i = 0; i < 3; ++i) d[i] = m.identity ? r.dst[i] : m.ptf(r.dst[i]);
              MetafileReplay::gpImage(c, r, d);
            },
        },
        rec);
  }
}

}  // namespace

// --- recording

RecordingCanvas::RecordingCanvas(Metafile& target) : FTarget(target) {}

// Called first by each drawing hook. State changes are not recorded when they happen, so several
// pen changes between two lines leave at most one state record, holding the values in force at the
// second line.
void RecordingCanvas::sync() {
  const State& s = state();
  mf::State now{s.pen, s.brush, s.font, s.textAlign, s.fillMode, s.stretchMode, s.antialias};
  if (!FLastState || !(*FLastState == now)) {
    FTarget.append(now);
    FLastState = now;
  }
  // The flag forces a clip record before the first drawing. Without it, an initial absence of clip
  // would equal the empty FLastClip and go unwritten.
  if (!FClipWritten || !(FLastClip == s.clip)) {
    FTarget.append(mf::Clip{s.clip});
    FLastClip = s.clip;
    FClipWritten = true;
  }
}

void RecordingCanvas::doPolyPolyline(std::span<const Point> points, std::span<const int> counts) {
  sync();
  // Spans only refer to the caller's memory, so points and counts are copied into the record.
  FTarget.append(mf::PolyPolyline{{points.begin(), points.end()}, {counts.begin(), counts.end()}});
}

void RecordingCanvas::doPolyPolygon(std::span<const Point> points, std::span<const int> counts) {
  sync();
  FTarget.append(mf::PolyPolygon{{points.begin(), points.end()}, {counts.begin(), counts.end()}});
}

void RecordingCanvas::doStrokePath(const std::vector<PathFigure>& figures) {
  sync();
  FTarget.append(mf::StrokePath{figures});
}

void RecordingCanvas::doArc(const Rect& box, Point start, Point end) {
  sync();
  FTarget.append(mf::Arc{box, start, end});
}

void RecordingCanvas::doEllipse(const Rect& box) {
  sync();
  FTarget.append(mf::Ellipse{box});
}

void RecordingCanvas::doRectangle(const Rect& box) {
  sync();
  FTarget.append(mf::Rectangle{box});
}

void RecordingCanvas::doFillRect(const Rect& r) {
  sync();
  FTarget.append(mf::FillRect{r});
}

void RecordingCanvas::doSetPixel(int x, int y, TColor c) {
  sync();
  FTarget.append(mf::SetPixel{{x, y}, c});
}

void RecordingCanvas::doTextOut(int x, int y, unsigned options, const Rect* rect, std::u16string_view text,
                                std::span<const int> dx) {
  sync();
  std::optional<Rect> r;
  if (rect) r = *rect;
  // The text view, the advances and the optional rectangle are likewise copied, so the record does
  // not depend on the caller's buffers.
  FTarget.append(mf::Text{{x, y}, options, r, std::u16string(text), {dx.begin(), dx.end()}});
}

void RecordingCanvas::doInvertRect(const Rect& r) {
  sync();
  FTarget.append(mf::Invert{r});
}

void RecordingCanvas::doDrawBitmap(const Rect& dst, const Bitmap& bitmap, const Rect& src, std::uint32_t rop,
                                   std::optional<TColor> transparent) {
  sync();
  // Takes a snapshot, so later changes to the caller's bitmap do not alter the picture. Copies of
  // the metafile share that one const bitmap.
  FTarget.append(mf::DrawBitmap{dst, std::make_shared<const Bitmap>(bitmap), src, rop, transparent});
}

void RecordingCanvas::doGradientFillRectV(const Rect& r, TColor top, TColor bottom) {
  sync();
  FTarget.append(mf::GradientV{r, top, bottom});
}

void RecordingCanvas::doFillRegion(const Region& region, const BrushDesc& brush) {
  sync();
  // The brush travels in the record and is passed on at replay, independent of the brush in the
  // state record.
  FTarget.append(mf::FillRegion{region, brush});
}

void RecordingCanvas::doGpFillPath(const GpBrush& brush, const GraphicsPath& path, const GpRender& how) {
  sync();
  // Brush, path and render settings are stored by value, so replay uses the settings in force when
  // the path was drawn.
  FTarget.append(mf::GpFill{brush, path, how});
}

void RecordingCanvas::doGpDrawLine(const GpPen& pen, PointF p1, PointF p2, const GpRender& how) {
  sync();
  FTarget.append(mf::GpLine{pen, p1, p2, how});
}

void RecordingCanvas::doGpDrawImage(const Bitmap& bitmap, const GpRectF& src, const PointF dst[3],
                                    const ImageAttributes* attributes, const GpRender& how) {
  sync();
  // The corners are listed one by one because dst arrives as a pointer. Attributes start out
  // absent and are copied only when the caller passed some, which gpImage turns back into a
  // pointer or null.
  mf::GpImage r{std::make_shared<const Bitmap>(bitmap), src, {dst[0], dst[1], dst[2]}, std::nullopt, how};
  if (attributes) r.attributes = *attributes;
  FTarget.append(std::move(r));
}

}  // namespace gfx
