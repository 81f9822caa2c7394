// Text output of the raster canvas: fontconfig picks the face, cairo-ft draws the glyphs at explicit positions.
#include <cmath>

#include "platform/gfx/CairoSupport.h"
#include "platform/gfx/FontResolver.h"
#include "platform/gfx/RasterCanvas.h"

namespace gfx {

namespace {
// Glyphs larger than this are drawn as outlines taken at this size and scaled up: FreeType refuses sizes much
// larger (and an error there would spoil the face for every later use), and Cairo would cache huge glyph images.
constexpr double kMaxGlyphPixels = 1024;
}  // namespace

using detail::CairoSave;
using detail::Cx;

void RasterCanvas::doTextOut(int x, int y, unsigned options, const Rect* rect, std::u16string_view text,
                             std::span<const int> dx) {
  begin();
  CairoSave keep(FCr);
  if ((options & ETO_CLIPPED) && rect) {
    Cairo().new_path(FCr);
    detail::AddRectPath(FCr, *rect);
    Cairo().clip(FCr);
  }
  if ((options & ETO_OPAQUE) && rect && !rect->isEmpty()) {
    Cairo().new_path(FCr);
    detail::AddRectPath(FCr, *rect);
    setSourceColor(state().brush.color);
    Cairo().fill(FCr);
  }
  if (text.empty()) return;
  const FontDesc& font = state().font;
  auto face = FontResolver::Instance().resolve(font.face, font.bold, font.italic);
  if (!face || !face->cairoFace()) return;
  const FontMetrics& m = face->metrics();

  // Sizes: the em from the cell height (positive) or the em height (negative); the ascent and descent in pixels.
  double cellUnits = std::max(1, m.cellHeight());
  double em, cell;
  if (font.height > 0) {
    cell = font.height;
    em = cell * m.unitsPerEm / cellUnits;
  } else {
    em = font.height < 0 ? -static_cast<double>(font.height) : 11.0;
    cell = std::round(em * cellUnits / m.unitsPerEm);
  }
  double ascent = std::round(cell * m.winAscent / cellUnits);
  double descent = cell - ascent;
  double unit = em / m.unitsPerEm;  // pixels per font unit, vertically
  double sx = 1.0;
  if (font.width > 0 && m.avgCharWidth > 0) sx = font.width / (m.avgCharWidth * unit);

  // The vertical alignment: where the baseline lies below the reference point, along the turned text.
  const unsigned align = state().textAlign;
  double oy = 0;
  if ((align & TA_BASELINE) == TA_BASELINE) oy = 0;
  else if (align & TA_BOTTOM) oy = -descent;
  else oy = ascent;

  Cairo().translate(FCr, Cx(x), Cx(y));
  if (font.escapement != 0) Cairo().rotate(FCr, -font.escapement / 10.0 * M_PI / 180.0);
  // The baseline is now the X axis: a mirrored font flips about it; an oblique one leans along it (in the font
  // matrix below, so the lines under and through the text stay straight).
  Cairo().translate(FCr, 0, oy);
  if (font.mirrored) Cairo().scale(FCr, 1, -1);
  double lean = 0;
  if (font.oblique != 0 && std::abs(font.oblique) < 900) lean = std::tan(font.oblique / 10.0 * M_PI / 180.0);
  Cairo().set_font_face(FCr, face->cairoFace());
  double k = std::max(1.0, std::max(em, em * sx) / kMaxGlyphPixels);
  cairo_matrix_t fm;
  const double fy = std::max(em / k, 1.0 / 16);
  Cairo().matrix_init(&fm, std::max(em * sx / k, 1.0 / 16), 0, -lean * fy, fy, 0, 0);
  Cairo().set_font_matrix(FCr, &fm);
  cairo_font_options_t* fo = Cairo().font_options_create();
  Cairo().font_options_set_antialias(fo, state().antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  Cairo().font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_ON);
  Cairo().set_font_options(FCr, fo);
  Cairo().font_options_destroy(fo);

  // One glyph per code point, each at its advance or at the caller's.
  std::string utf8 = UnicodeToUtf8(text);
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  cairo_scaled_font_t* sf = Cairo().get_scaled_font(FCr);
  if (Cairo().scaled_font_status(sf) != CAIRO_STATUS_SUCCESS) return;
  if (Cairo().scaled_font_text_to_glyphs(sf, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs, &count,
                                       nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS) {
    return;
  }
  std::vector<cairo_glyph_t> run(glyphs, glyphs + count);
  Cairo().glyph_free(glyphs);
  double advance;
  if (!dx.empty()) {
    double pos = 0;
    std::size_t unitIndex = 0;
    for (int g = 0; g < count && unitIndex < text.size(); ++g) {
      run[static_cast<std::size_t>(g)].x = pos;
      char16_t u = text[unitIndex];
      pos += dx[unitIndex++];
      if (u >= 0xD800 && u < 0xDC00 && unitIndex < text.size() && text[unitIndex] >= 0xDC00 &&
          text[unitIndex] < 0xE000)
        pos += dx[unitIndex++];
    }
    advance = pos;
  } else {
    cairo_text_extents_t ext;
    Cairo().scaled_font_glyph_extents(sf, run.data(), count, &ext);
    advance = ext.x_advance * k;
    for (cairo_glyph_t& g : run) g.x *= k;
  }

  double ox = 0;
  if ((align & TA_CENTER) == TA_CENTER) ox = -std::round(advance / 2);
  else if (align & TA_RIGHT) ox = -advance;

  if (state().brush.style == bsSolid && !state().brush.bitmap && !(options & ETO_OPAQUE)) {
    Cairo().new_path(FCr);
    Cairo().rectangle(FCr, ox, -ascent, advance, cell);
    setSourceColor(state().brush.color);
    Cairo().fill(FCr);
  }
  for (cairo_glyph_t& g : run) {
    g.x += ox;
    g.y = 0;
  }
  setSourceColor(font.color);
  if (k == 1) {
    Cairo().show_glyphs(FCr, run.data(), count);
  } else {
    // The outlines at the reduced size, scaled up about the text origin.
    for (cairo_glyph_t& g : run) g.x /= k, g.y /= k;
    Cairo().new_path(FCr);
    Cairo().glyph_path(FCr, run.data(), count);
    cairo_path_t* path = Cairo().copy_path(FCr);
    if (path->status == CAIRO_STATUS_SUCCESS) {
      for (int i = 0; i < path->num_data; i += path->data[i].header.length)
        for (int j = 1; j < path->data[i].header.length; ++j) {
          path->data[i + j].point.x *= k;
          path->data[i + j].point.y *= k;
        }
      Cairo().new_path(FCr);
      Cairo().append_path(FCr, path);
      Cairo().set_fill_rule(FCr, CAIRO_FILL_RULE_WINDING);
      Cairo().fill(FCr);
    }
    Cairo().path_destroy(path);
  }
  auto line = [&](double above, double thickness) {
    double t = std::max(1.0, std::round(thickness * unit));
    double top = std::round(-above * unit);
    Cairo().new_path(FCr);
    Cairo().rectangle(FCr, ox, top, advance, t);
    Cairo().fill(FCr);
  };
  if (font.underline) line(m.underlinePosition, m.underlineThickness);
  if (font.strikeOut) line(m.strikeoutPosition, m.strikeoutSize);
}

}  // namespace gfx
