// gfx::RasterCanvas: a canvas over a Cairo image surface (ARGB32).
#pragma once

#include <cairo.h>

#include "platform/gfx/Canvas.h"

namespace gfx {

class RasterCanvas : public Canvas {
public:
  // A canvas with a surface of its own, w x h, white.
  RasterCanvas(int w, int h);
  // A canvas drawing on an ARGB32 or RGB24 image surface that the caller keeps alive (it takes a reference).
  explicit RasterCanvas(cairo_surface_t* surface);
  ~RasterCanvas() override;

  int width() const override { return FWidth; }
  int height() const override { return FHeight; }
  double mmPerPixel() const override { return FMmPerPixel; }
  void setMmPerPixel(double mm) { FMmPerPixel = mm; }

  cairo_surface_t* surface() const { return FSurface; }
  // Moves the canvas to another surface, keeping its state (a bitmap that was resized).
  void rebind(cairo_surface_t* surface);
  // The colour of a pixel (black outside).
  TColor pixel(int x, int y) const;

protected:
  void doPolyPolyline(std::span<const Point> points, std::span<const int> counts) override;
  void doPolyPolygon(std::span<const Point> points, std::span<const int> counts) override;
  void doStrokePath(const std::vector<PathFigure>& figures) override;
  void doArc(const Rect& box, Point start, Point end) override;
  void doEllipse(const Rect& box) override;
  void doRectangle(const Rect& box) override;
  void doFillRect(const Rect& r) override;
  void doSetPixel(int x, int y, TColor c) override;
  void doTextOut(int x, int y, unsigned options, const Rect* rect, std::u16string_view text,
                 std::span<const int> dx) override;
  void doInvertRect(const Rect& r) override;
  void doDrawBitmap(const Rect& dst, const Bitmap& bitmap, const Rect& src, std::uint32_t rop,
                    std::optional<TColor> transparent) override;
  void doGradientFillRectV(const Rect& r, TColor top, TColor bottom) override;
  void doFillRegion(const Region& region, const BrushDesc& brush) override;
  void doGpFillPath(const GpBrush& brush, const GraphicsPath& path, const GpRender& how) override;
  void doGpDrawLine(const GpPen& pen, PointF p1, PointF p2, const GpRender& how) override;
  void doGpDrawImage(const Bitmap& bitmap, const GpRectF& src, const PointF dst[3], const ImageAttributes* attributes,
                     const GpRender& how) override;

private:
  // Direct pixel access, for width-1 lines, pixels and inversion.
  class PixelWriter;
  friend class PixelWriter;

  void begin();  // clip and antialiasing of the current state onto the Cairo context
  void setSourceBrush(const BrushDesc& b);
  void setSourceColor(TColor c);
  bool thinPen() const;  // a width-1 cosmetic pen drawn pixel by pixel
  void strokeCurrentPath();  // with the pen (the path in pixel-centre coordinates)
  void thinPolyline(const Point* pts, std::size_t n, bool closed);
  void outlineParts(std::span<const Point> points, std::span<const int> counts, bool closed);
  // The ellipse (cx + rx cos t, cy + ry sin t) from angle t0 to t1 as a path: closed and whole, or an arc (t1 below
  // t0: counter-clockwise on the screen). Ellipses reaching beyond the window Cairo is given are followed as a
  // polygon that is exact near the surface and coarse far from it. `margin` is how far ink reaches past the path.
  void ellipsePath(double cx, double cy, double rx, double ry, double t0, double t1, bool whole, bool forFill,
                   double margin);

  cairo_surface_t* FSurface = nullptr;
  cairo_t* FCr = nullptr;
  int FWidth = 0;
  int FHeight = 0;
  double FMmPerPixel = 25.4 / 96;
  std::uint64_t FAppliedClip = 0;
};

}  // namespace gfx
