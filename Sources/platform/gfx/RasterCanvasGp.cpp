// The GDI+ subset on the raster canvas: gradient patterns, filled paths, lines and images on parallelograms.
#include <cmath>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/CairoSupport.h"
#include "platform/gfx/RasterCanvas.h"

namespace gfx {

using detail::CairoSave;
using detail::Cx;
using detail::PatternRef;
using detail::SurfaceRef;

namespace {

// The colour is 0xAARRGGBB, and each byte becomes a fraction of 255: 0x80FF0000 gives red 1.0 and
// alpha 128/255, about 0.5. Offsets outside 0..1 are pulled to the nearer end.
void AddStop(cairo_pattern_t* p, double offset, ARGB c) {
  Cairo().pattern_add_color_stop_rgba(p, std::clamp(offset, 0.0, 1.0), ((c >> 16) & 0xFF) / 255.0,
                                    ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, (c >> 24) / 255.0);
}

// Mixes all four channels, alpha included, one byte at a time. Clamping t keeps each result within
// 0..255, so no channel spills into the next: black to white at 0.5 gives 127.5, rounded to 0x80
// in each colour byte.
ARGB Lerp(ARGB a, ARGB b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  ARGB r = 0;
  for (int s = 0; s < 32; s += 8) {
    double ca = (a >> s) & 0xFF, cb = (b >> s) & 0xFF;
    r |= static_cast<ARGB>(std::lround(ca + (cb - ca) * t)) << s;
  }
  return r;
}

cairo_matrix_t ToCairo(const Matrix& m) {
  cairo_matrix_t c;
  Cairo().matrix_init(&c, m.m11, m.m12, m.m21, m.m22, m.dx, m.dy);
  return c;
}

}  // namespace

// The caller owns the returned pattern; the fill and line methods below hand it to a PatternRef at
// once.
cairo_pattern_t* detail::CreateGpPattern(const GpBrush& brush) {
  if (auto* s = std::get_if<SolidBrush>(&brush)) {
    ARGB c = s->color;
    return Cairo().pattern_create_rgba(((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                                     (c >> 24) / 255.0);
  }
  if (auto* l = std::get_if<LinearGradientBrush>(&brush)) {
    cairo_pattern_t* p = Cairo().pattern_create_linear(l->start.x, l->start.y, l->end.x, l->end.y);
    // Preset colours win over blend factors, and these over the plain two-colour ramp. The
    // positions are read by the same index, so they must be at least as many as the colours or
    // factors.
    if (!l->presetColors.empty()) {
      for (std::size_t i = 0; i < l->presetColors.size(); ++i) AddStop(p, l->presetPositions[i], l->presetColors[i]);
    } else if (!l->blendFactors.empty()) {
      for (std::size_t i = 0; i < l->blendFactors.size(); ++i)
        AddStop(p, l->blendPositions[i], Lerp(l->color1, l->color2, l->blendFactors[i]));
    } else {
      AddStop(p, 0, l->color1);
      AddStop(p, 1, l->color2);
    }
    // Cairo's pattern matrix leads from user space to pattern space, the reverse of the brush
    // transform, hence the inversion: a brush moved by +10 needs a matrix that moves by -10. A
    // transform without an inverse is left out and the gradient stays unmoved.
    cairo_matrix_t m = ToCairo(l->transform);
    if (Cairo().matrix_invert(&m) == CAIRO_STATUS_SUCCESS) Cairo().pattern_set_matrix(p, &m);
    Cairo().pattern_set_extend(p, l->wrap == WrapModeTile ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
    return p;
  }
  const auto& g = std::get<PathGradientBrush>(brush);
  double rx = g.ellipse.width / 2, ry = g.ellipse.height / 2;
  // An ellipse without area paints nothing, and returning here keeps the divisions by rx and ry
  // below from meeting zero.
  if (rx <= 0 || ry <= 0) return Cairo().pattern_create_rgba(0, 0, 0, 0);
  double cx = g.ellipse.x + rx, cy = g.ellipse.y + ry;
  // In the ellipse's unit-circle space: from the centre point (radius 0) to the outline (radius 1).
  cairo_pattern_t* p = Cairo().pattern_create_radial((g.centerPoint.x - cx) / rx, (g.centerPoint.y - cy) / ry, 0, 0, 0, 1);
  if (!g.presetColors.empty()) {
    // Preset positions run from the outline (0) to the centre (1), the radial pattern from the
    // centre outwards, so 0.25 becomes 0.75. Going backwards adds ascending positions in rising
    // offset order, which matters for equal offsets, since Cairo keeps those in the order they
    // were added.
    for (std::size_t i = g.presetColors.size(); i-- > 0;) AddStop(p, 1.0 - g.presetPositions[i], g.presetColors[i]);
  } else {
    AddStop(p, 0, g.centerColor);
    AddStop(p, 1, g.surroundColor);
  }
  cairo_matrix_t m;
  // Takes user space to the unit circle: with x = 10 and width = 40, rx is 20 and cx is 30, so the
  // right edge at 50 becomes 50/20 - 30/20 = 1.
  Cairo().matrix_init(&m, 1 / rx, 0, 0, 1 / ry, -cx / rx, -cy / ry);
  Cairo().pattern_set_matrix(p, &m);
  Cairo().pattern_set_extend(p, CAIRO_EXTEND_PAD);
  return p;
}

void RasterCanvas::doGpFillPath(const GpBrush& brush, const GraphicsPath& path, const GpRender& how) {
  begin();
  CairoSave keep(FCr);
  if (!how.halfPixelOffset) Cairo().translate(FCr, 0.5, 0.5);  // pixel centres on integers
  Cairo().new_path(FCr);
  for (const GraphicsPath::Figure& f : path.figures) {
    const GpRectF& r = f.rect;
    if (r.width <= 0 || r.height <= 0) continue;
    if (f.ellipse)
      ellipsePath(r.x + r.width / 2, r.y + r.height / 2, r.width / 2, r.height / 2, 0, 2 * M_PI, true, true, 1);
    else
      Cairo().rectangle(FCr, Cx(r.x), Cx(r.y), Cx(r.x + r.width) - Cx(r.x), Cx(r.y + r.height) - Cx(r.y));
  }
  // With even-odd, an area covered by two figures stays unpainted, which is how one figure cuts a
  // hole in another.
  Cairo().set_fill_rule(FCr, path.fillMode == fmWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  PatternRef p(detail::CreateGpPattern(brush));
  // Cairo ties the pattern to the transformation in force at this call, so it has to follow the
  // translation for the gradient to shift together with the path.
  Cairo().set_source(FCr, p.p);
  Cairo().fill(FCr);
}

void RasterCanvas::doGpDrawLine(const GpPen& pen, PointF p1, PointF p2, const GpRender& how) {
  begin();
  CairoSave keep(FCr);
  if (!how.halfPixelOffset) Cairo().translate(FCr, 0.5, 0.5);  // pixel centres on integers
  Cairo().new_path(FCr);
  Cairo().move_to(FCr, Cx(p1.x), Cx(p1.y));
  Cairo().line_to(FCr, Cx(p2.x), Cx(p2.y));
  // Thinner pens are widened to one unit: a width of 0.25 is drawn as 1.
  Cairo().set_line_width(FCr, std::max(1.0, pen.width));
  Cairo().set_line_cap(FCr, CAIRO_LINE_CAP_BUTT);
  PatternRef p(detail::CreateGpPattern(pen.brush));
  Cairo().set_source(FCr, p.p);
  Cairo().stroke(FCr);
}

void RasterCanvas::doGpDrawImage(const Bitmap& bitmap, const GpRectF& src, const PointF dst[3],
                                 const ImageAttributes* attributes, const GpRender& how) {
  begin();
  // The source pixels with alpha, keyed on a copy when asked (keyed colours become transparent).
  SurfaceRef source(nullptr);
  // A copy is also needed when the bitmap shares this canvas's own surface, as the fill would
  // otherwise read pixels it is writing.
  if ((attributes && attributes->hasColorKey) || bitmap.surface() == FSurface) {
    source.s = Cairo().image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.width(), bitmap.height());
    if (Cairo().surface_status(source.s) != CAIRO_STATUS_SUCCESS) return;
    Cairo().surface_flush(source.s);
    unsigned char* data = Cairo().image_surface_get_data(source.s);
    int stride = Cairo().image_surface_get_stride(source.s);
    bool key = attributes && attributes->hasColorKey;
    ARGB lo = key ? attributes->keyLow : 0, hi = key ? attributes->keyHigh : 0;
    // Blue, green and red must each lie within the bounds, both included; alpha is ignored. With
    // 0xF0F0F0 to 0xFFFFFF, 0xF8F8F8 matches but 0xF8F8E0 does not, because its blue is too low.
    auto inKey = [lo, hi](std::uint32_t argb) {
      for (int s = 0; s < 24; s += 8) {
        unsigned c = (argb >> s) & 0xFF;
        if (c < ((lo >> s) & 0xFF) || c > ((hi >> s) & 0xFF)) return false;
      }
      return true;
    };
    std::vector<std::uint32_t> argb(key ? static_cast<std::size_t>(bitmap.width()) : 0);
    for (int y = 0; y < bitmap.height(); ++y) {
      auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      const std::uint32_t* in = bitmap.scanLine(y);
      if (key) bitmap.rowPixelsARGB(y, argb.data());
      for (int x = 0; x < bitmap.width(); ++x) out[x] = key && inKey(argb[static_cast<std::size_t>(x)]) ? 0 : in[x];
    }
    Cairo().surface_mark_dirty(source.s);
  } else {
    source.s = Cairo().surface_reference(bitmap.surface());
  }
  // The affine map from the source rectangle onto the parallelogram, inverted for the pattern.
  cairo_matrix_t m;
  double xx = (dst[1].x - dst[0].x) / src.width, yx = (dst[1].y - dst[0].y) / src.width;
  double xy = (dst[2].x - dst[0].x) / src.height, yy = (dst[2].y - dst[0].y) / src.height;
  // The translation makes the source corner land on dst[0]: with src.x = 5, xx = 3, xy = 0 and
  // dst[0].x = 100 it is 85, and 3 * 5 + 85 = 100.
  Cairo().matrix_init(&m, xx, yx, xy, yy, dst[0].x - xx * src.x - xy * src.y, dst[0].y - yx * src.x - yy * src.y);
  // A parallelogram collapsed to a line or point has no inverse map, and nothing is drawn.
  if (Cairo().matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return;
  PatternRef pattern(Cairo().pattern_create_for_surface(source.s));
  Cairo().pattern_set_matrix(pattern.p, &m);
  Cairo().pattern_set_filter(pattern.p, how.nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
  // Padding repeats the edge pixels, so bilinear filtering does not fade the image's border into
  // transparency.
  Cairo().pattern_set_extend(pattern.p, CAIRO_EXTEND_PAD);

  CairoSave keep(FCr);
  if (!how.halfPixelOffset) Cairo().translate(FCr, 0.5, 0.5);  // pixel centres on integers
  Cairo().new_path(FCr);
  Cairo().move_to(FCr, Cx(dst[0].x), Cx(dst[0].y));
  Cairo().line_to(FCr, Cx(dst[1].x), Cx(dst[1].y));
  // The fourth corner is not passed in; it follows from the other three as dst[1] + dst[2] -
  // dst[0].
  Cairo().line_to(FCr, Cx(dst[1].x + dst[2].x - dst[0].x), Cx(dst[1].y + dst[2].y - dst[0].y));
  Cairo().line_to(FCr, Cx(dst[2].x), Cx(dst[2].y));
  Cairo().close_path(FCr);
  Cairo().set_source(FCr, pattern.p);
  Cairo().fill(FCr);
}

}  // namespace gfx
