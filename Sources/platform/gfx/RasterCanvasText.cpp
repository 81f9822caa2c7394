// Text output of the raster canvas: fontconfig picks the face, cairo-ft draws the glyphs at explicit positions.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/FontRuntime.h"
#include "platform/gfx/CairoSupport.h"
#include "platform/gfx/FontResolver.h"
#include "platform/gfx/RasterCanvas.h"

namespace gfx {

namespace {
// Glyphs larger than this are drawn as outlines taken at this size and scaled up: FreeType refuses sizes much
// larger (and an error there would spoil the face for every later use), and Cairo would cache huge glyph images.
constexpr double kMaxGlyphPixels = 1024;

// The sizes one face is drawn at for a font: the em from the cell height (positive) or the em height (negative), the
// cell, the pixels per font unit vertically, the horizontal stretch (of the font's width against the face's average
// character width, or AStretch when given) and the factor k of outlines taken at a reduced size.
struct FaceScale {
  double em = 0, cell = 0, unit = 0, sx = 1, k = 1;
};

FaceScale ScaleOf(const FontDesc& font, const FontMetrics& m, double AStretch = 0) {
  FaceScale s;
  const double cellUnits = std::max(1, m.cellHeight());
  if (font.height > 0) {
    s.cell = font.height;
    s.em = s.cell * m.unitsPerEm / cellUnits;
  } else {
    s.em = font.height < 0 ? -static_cast<double>(font.height) : 11.0;
    s.cell = std::round(s.em * cellUnits / m.unitsPerEm);
  }
  s.unit = s.em / m.unitsPerEm;
  if (AStretch > 0) s.sx = AStretch;
  else if (font.width > 0 && m.avgCharWidth > 0) s.sx = font.width / (m.avgCharWidth * s.unit);
  s.k = std::max(1.0, std::max(s.em, s.em * s.sx) / kMaxGlyphPixels);
  return s;
}

// The code points of a text as Cairo reads its UTF-8 form: a surrogate pair is one, a lone surrogate U+FFFD.
std::vector<char32_t> CodePoints(std::u16string_view text) {
  std::vector<char32_t> codes;
  codes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      codes.push_back(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else {
      codes.push_back(u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
  }
  return codes;
}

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
  FontResolver& resolver = FontResolver::Instance();
  auto face = resolver.resolve(font.face, font.bold, font.italic);
  if (!face || !face->cairoFace()) return;
  const FontMetrics& m = face->metrics();

  // Sizes: the ascent and descent in pixels, of the font's own face.
  const FaceScale primary = ScaleOf(font, m);
  const double cell = primary.cell, unit = primary.unit;
  double ascent = std::round(cell * m.winAscent / std::max(1, m.cellHeight()));
  double descent = cell - ascent;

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
  cairo_font_options_t* fo = Cairo().font_options_create();
  Cairo().font_options_set_antialias(fo, state().antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  Cairo().font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_ON);
  Cairo().set_font_options(FCr, fo);
  Cairo().font_options_destroy(fo);
  // A face made current at its sizes; its scaled font, null when Cairo cannot make one.
  auto select = [&](const FontFace& AFace, const FaceScale& AScale) -> cairo_scaled_font_t* {
    Cairo().set_font_face(FCr, AFace.cairoFace());
    cairo_matrix_t fm;
    const double fy = std::max(AScale.em / AScale.k, 1.0 / 16);
    Cairo().matrix_init(&fm, std::max(AScale.em * AScale.sx / AScale.k, 1.0 / 16), 0, -lean * fy, fy, 0, 0);
    Cairo().set_font_matrix(FCr, &fm);
    cairo_scaled_font_t* sf = Cairo().get_scaled_font(FCr);
    return Cairo().scaled_font_status(sf) == CAIRO_STATUS_SUCCESS ? sf : nullptr;
  };

  // One glyph per code point, each at its advance or at the caller's.
  std::string utf8 = UnicodeToUtf8(text);
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  cairo_scaled_font_t* sf = select(*face, primary);
  if (!sf) return;
  if (Cairo().scaled_font_text_to_glyphs(sf, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs, &count,
                                       nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS) {
    return;
  }
  std::vector<cairo_glyph_t> run(glyphs, glyphs + count);
  Cairo().glyph_free(glyphs);

  // A character the face lacks (glyph 0) is drawn from the face that holds it, at the same cell height and stretch.
  struct Substitute {
    std::shared_ptr<const FontFace> Face;
    FaceScale Scale;
  };
  std::vector<Substitute> substitutes;
  std::vector<int> faceOf(run.size(), -1);  // -1: the font's own face, else an index of substitutes
  const std::vector<char32_t> codes = CodePoints(text);
  if (codes.size() == run.size()) {
    for (std::size_t g = 0; g < run.size(); ++g) {
      if (run[g].index != 0) continue;
      auto other = resolver.fallback(font.face, font.bold, font.italic, codes[g]);
      if (!other || !other->cairoFace()) continue;
      FT_UInt index = 0;
      {
        FontResolver::FreeTypeLock lock(resolver);
        if (FT_Face ft = lock.face(other->path(), other->index()))
          index = plat::FreeType().Get_Char_Index(ft, codes[g]);
      }
      if (index == 0) continue;
      run[g].index = index;
      auto known = std::find_if(substitutes.begin(), substitutes.end(),
                                [&](const Substitute& s) { return s.Face == other; });
      if (known == substitutes.end()) {
        substitutes.push_back({other, ScaleOf(font, other->metrics(), primary.sx)});
        known = substitutes.end() - 1;
      }
      faceOf[g] = static_cast<int>(known - substitutes.begin());
    }
  }
  auto faceAt = [&](int AIndex) -> const FontFace& { return AIndex < 0 ? *face : *substitutes[AIndex].Face; };
  auto scaleAt = [&](int AIndex) -> const FaceScale& { return AIndex < 0 ? primary : substitutes[AIndex].Scale; };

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
  } else if (substitutes.empty()) {
    cairo_text_extents_t ext;
    Cairo().scaled_font_glyph_extents(sf, run.data(), count, &ext);
    advance = ext.x_advance * primary.k;
    for (cairo_glyph_t& g : run) g.x *= primary.k;
  } else {
    // Each glyph at the advance its own face gives it.
    double pos = 0;
    for (std::size_t g = 0; g < run.size(); ++g) {
      cairo_glyph_t one = run[g];
      one.x = one.y = 0;
      cairo_text_extents_t ext{};
      if (cairo_scaled_font_t* own = select(faceAt(faceOf[g]), scaleAt(faceOf[g])))
        Cairo().scaled_font_glyph_extents(own, &one, 1, &ext);
      run[g].x = pos;
      pos += ext.x_advance * scaleAt(faceOf[g]).k;
    }
    advance = pos;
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
  // The glyphs of one face at a time, in runs of consecutive glyphs.
  for (std::size_t first = 0; first < run.size();) {
    const int which = faceOf[first];
    std::size_t end = first + 1;
    while (end < run.size() && faceOf[end] == which) ++end;
    const FaceScale& scale = scaleAt(which);
    const int n = static_cast<int>(end - first);
    cairo_glyph_t* part = run.data() + first;
    first = end;
    if (!select(faceAt(which), scale)) continue;
    const double k = scale.k;
    if (k == 1) {
      Cairo().show_glyphs(FCr, part, n);
      continue;
    }
    // The outlines at the reduced size, scaled up about the text origin.
    for (int i = 0; i < n; ++i) part[i].x /= k, part[i].y /= k;
    Cairo().new_path(FCr);
    Cairo().glyph_path(FCr, part, n);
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
