// Small helpers shared by the Cairo-based parts of the canvas layer (not for use outside it).
#pragma once

#include <algorithm>
#include <cstddef>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/CairoRuntime.h"
#include "platform/gfx/GpTypes.h"

namespace gfx::detail {

// cairo_save ... cairo_restore for a scope.
class CairoSave {
public:
  explicit CairoSave(cairo_t* cr) : FCr(cr) { Cairo().save(cr); }
  ~CairoSave() { Cairo().restore(FCr); }
  CairoSave(const CairoSave&) = delete;
  CairoSave& operator=(const CairoSave&) = delete;

private:
  cairo_t* FCr;
};

// Owns one reference to a pattern or a surface.
struct PatternRef {
  cairo_pattern_t* p;
  explicit PatternRef(cairo_pattern_t* q) : p(q) {}
  ~PatternRef() {
    if (p) Cairo().pattern_destroy(p);
  }
  PatternRef(const PatternRef&) = delete;
  PatternRef& operator=(const PatternRef&) = delete;
};

struct SurfaceRef {
  cairo_surface_t* s;
  explicit SurfaceRef(cairo_surface_t* q) : s(q) {}
  ~SurfaceRef() {
    if (s) Cairo().surface_destroy(s);
  }
  SurfaceRef(const SurfaceRef&) = delete;
  SurfaceRef& operator=(const SurfaceRef&) = delete;
};

// Coordinates handed to Cairo stay inside its fixed-point range.
inline double Cx(double v) { return std::clamp(v, -8.0e6, 8.0e6); }

// Geometry is cut to this square before it reaches Cairo: it holds every surface with a wide margin, so what is cut
// away is never seen, and Cairo's fixed-point coordinates stay exact.
constexpr double kCairoWindow = 1 << 17;

// A rectangle cut to the window (inset moves its edges inwards, for strokes through pixel centres).
void AddRectPath(cairo_t* cr, const Rect& r, double inset = 0);
// A polygon or polyline (coordinates plus offset). Parts reaching outside the window are cut to it: a filled
// polygon keeps its winding inside the window; a stroked line is cut segment by segment.
void AddPolyPath(cairo_t* cr, const Point* p, std::size_t n, double offset, bool close, bool forFill);
void AddPolyPath(cairo_t* cr, const PointF* p, std::size_t n, bool close, bool forFill);

inline void SetSourceColor(cairo_t* cr, TColor c) {
  Cairo().set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// A pattern painting the brush (solid, hatch or bitmap) aligned to the device origin.
cairo_pattern_t* CreateBrushPattern(const BrushDesc& brush);

// An RGB24 view of the bitmap's pixels (its alpha ignored); the bitmap must outlive the surface.
cairo_surface_t* CreateOpaqueView(const Bitmap& bitmap);

// A pattern for a GDI+ brush, in device space.
cairo_pattern_t* CreateGpPattern(const GpBrush& brush);

}  // namespace gfx::detail
