// gfx::Canvas: the drawing surface of the library (what a GDI device context is to the drawing code).
//
// The pixel rules. The renderer relies on them without saying so; every canvas keeps them.
//  1. Coordinates. Integer coordinates address pixels; pixel (x, y) covers [x, x + 1) x [y, y + 1). Rectangles
//     (boxes of rectangle, ellipse, arc, fillRect, regions, clip) hold their left and top edges and leave out their
//     right and bottom edges. A polyline (and moveTo/lineTo) draws from its first point to its last and leaves out
//     the last pixel, so that consecutive lines meet without overlap.
//  2. Fill rules. Polygons and polygon regions fill by the alternate (even-odd) or the winding (non-zero) rule. A
//     pixel belongs to a filled area when its centre (x + 0.5, y + 0.5) lies inside. polygon() fills with the brush,
//     then outlines with the pen; a clear brush gives the outline only, a clear pen the fill only.
//  3. Wide pens. A cosmetic pen wider than 1 has round caps and round joins; its dashed styles draw solid. Width-1
//     pens step from pixel to pixel (dash 18 on, 6 off; dot 3 on, 3 off; gaps leave the surface as it was).
//  4. Hatch brushes. The six hatches are 8 x 8 patterns repeated from the device origin, with transparent gaps.
//  5. Text. A positive font height is the cell height (ascent + descent by the face's Windows metrics), a negative
//     one the em height; the width is the average character width. The escapement turns the baseline
//     counter-clockwise as seen on the screen; the oblique angle leans the glyphs along the baseline and a mirrored
//     font flips them about it, so that a font draws any shape a text matrix can give. Alignment is by the
//     text-align flags, the baseline among them. The background stays as it was when the brush is clear, else the
//     text cell is filled with the brush colour.
//     extTextOut takes per-character advances.
//  6. Antialiasing is off unless switched on (setAntialias): 8-bit palette output and the selection matrix, whose
//     pixel values are indexes, need exact colours.
//  7. gfx::Graphics draws on the same surface, under the canvas's clip, with source-over alpha. Every other
//     operation ignores alpha.
//  8. Canvases have no logical origin or mapping mode: logical coordinates are device pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/gfx/Brush.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/GpTypes.h"
#include "platform/gfx/Pen.h"
#include "platform/gfx/Region.h"
#include "platform/gfx/Types.h"

namespace gfx {

class Bitmap;
class Graphic;
class Graphics;
struct DibView;

// Text alignment flags (SetTextAlign).
constexpr unsigned TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24;
// extTextOut options.
constexpr unsigned ETO_OPAQUE = 2, ETO_CLIPPED = 4;
// Raster operations of drawBitmap (the source combined with the destination; the pattern is black).
constexpr std::uint32_t SRCCOPY = 0x00CC0020, SRCAND = 0x008800C6, SRCPAINT = 0x00EE0086, SRCINVERT = 0x00660046,
                        NOTSRCCOPY = 0x00330008;

// Stretch modes (SetStretchBltMode): halftone filters, colour-on-colour takes the nearest pixel.
enum StretchBltMode { sbmColorOnColor = 3, sbmHalftone = 4 };

struct PathFigure {
  std::vector<Point> points;
  bool closed = false;
};

class Canvas {
public:
  Canvas();
  virtual ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  virtual int width() const = 0;
  virtual int height() const = 0;
  // Millimetres per pixel (HORZSIZE / HORZRES).
  virtual double mmPerPixel() const = 0;
  // A canvas that records a metafile (the metafile-canvas test).
  virtual bool isRecording() const { return false; }

  // --- state
  const PenDesc& pen() const { return FState.pen; }
  void setPen(const PenDesc& p) { FState.pen = p; }
  const BrushDesc& brush() const { return FState.brush; }
  void setBrush(const BrushDesc& b) { FState.brush = b; }
  const FontDesc& font() const { return FState.font; }
  void setFont(const FontDesc& f) { FState.font = f; }
  unsigned textAlign() const { return FState.textAlign; }
  void setTextAlign(unsigned flags) { FState.textAlign = flags; }
  FillMode polyFillMode() const { return FState.fillMode; }
  void setPolyFillMode(FillMode m) { FState.fillMode = m; }
  StretchBltMode stretchBltMode() const { return FState.stretchMode; }
  void setStretchBltMode(StretchBltMode m) { FState.stretchMode = m; }
  bool antialias() const { return FState.antialias; }
  void setAntialias(bool on) { FState.antialias = on; }
  // Pens always copy their colour: the XOR and NOT-XOR modes do not exist here.
  bool penModeIsXor() const { return false; }

  // SaveDC: pen, brush, font, clip, alignment, fill and stretch modes, antialiasing and the current position.
  // Answers the new level (1 for the first save).
  int save();
  // RestoreDC: a positive level restores the state saved at that level, a negative one counts back from the last
  // save (-1 the last). Later saves are dropped. False, changing nothing, for a level that does not exist.
  bool restore(int level = -1);
  int saveLevel() const { return static_cast<int>(FSaved.size()); }

  // --- clipping (device pixels)
  const std::optional<Region>& clip() const { return FState.clip; }
  void setClip(std::optional<Region> clip);
  void intersectClip(const Region& r);
  void intersectClip(const Rect& r) { intersectClip(Region(r)); }
  // The box of the clip; the whole surface when there is none.
  Rect clipBox() const;

  // --- current position and lines
  Point penPos() const { return FState.pos; }
  void moveTo(int x, int y);
  void lineTo(int x, int y);  // from the current position, last pixel left out; moves the position

  // --- path bracket: between beginPath and endPath, moveTo, lineTo, polyline, polyPolyline and polygon add
  // figures instead of drawing; strokePath draws the path with the pen (joins at closed figures' first vertex).
  void beginPath();
  void closeFigure();
  void endPath();
  void strokePath();
  bool inPath() const { return FInPath; }

  // --- primitives
  void polyline(std::span<const Point> points);
  void polyPolyline(std::span<const Point> points, std::span<const int> counts);
  void polygon(std::span<const Point> points);
  void polyPolygon(std::span<const Point> points, std::span<const int> counts);
  // Counter-clockwise (on the screen) from the ray towards `start` to the ray towards `end`, on the ellipse of box.
  void arc(const Rect& box, Point start, Point end);
  void ellipse(const Rect& box);
  void rectangle(const Rect& box);
  void fillRect(const Rect& r);  // with the brush, no outline
  void setPixel(int x, int y, TColor c);
  void textOut(int x, int y, std::u16string_view text);
  // `dx`, when not empty, gives the advance after each UTF-16 unit; ETO_CLIPPED clips to `rect`, ETO_OPAQUE fills
  // it with the brush colour first.
  void extTextOut(int x, int y, unsigned options, const Rect* rect, std::u16string_view text,
                  std::span<const int> dx = {});
  void invertRect(const Rect& r);  // PatBlt DSTINVERT
  // StretchDIBits / BitBlt: the source rectangle of the bitmap stretched onto dst with a raster operation (the
  // stretch mode picks the filter). The bitmap's alpha is not used.
  void drawBitmap(const Rect& dst, const Bitmap& bitmap, const Rect& src, std::uint32_t rop = SRCCOPY);
  // Same, leaving out the pixels of one colour (a transparent bitmap).
  void drawBitmapTransparent(const Rect& dst, const Bitmap& bitmap, const Rect& src, TColor transparent);
  // StretchDIBits of a device-independent bitmap held in memory: the part src (rows counted from the top) of the
  // bitmap onto dst with a raster operation. The part is converted at most at the size it is shown (and within the
  // bitmap limits), so a bitmap larger than any surface draws; an invalid view or part raises EInvalidGraphic.
  void stretchDIB(const Rect& dst, const Rect& src, const DibView& dib, std::uint32_t rop = SRCCOPY);
  // StretchDraw: the graphic draws itself into the rectangle.
  void drawGraphic(const Rect& r, const Graphic& g);
  // GradientFill with one vertical rectangle: `top` at the top edge to `bottom` at the bottom edge.
  void gradientFillRectV(const Rect& r, TColor top, TColor bottom);
  void fillRegion(const Region& region, const BrushDesc& brush);

protected:
  struct State {
    PenDesc pen;
    BrushDesc brush;
    FontDesc font;
    unsigned textAlign = TA_LEFT | TA_TOP;
    FillMode fillMode = fmAlternate;
    StretchBltMode stretchMode = sbmColorOnColor;
    bool antialias = false;
    std::optional<Region> clip;
    Point pos;
  };
  const State& state() const { return FState; }
  // Changes whenever the clip changes (a canvas may cache what it built from it).
  std::uint64_t clipGeneration() const { return FClipGeneration; }

  // The hooks. Each draws with the current state under the current clip; the public operations above have
  // already dealt with the path bracket and with empty input.
  virtual void doPolyPolyline(std::span<const Point> points, std::span<const int> counts) = 0;
  virtual void doPolyPolygon(std::span<const Point> points, std::span<const int> counts) = 0;
  virtual void doStrokePath(const std::vector<PathFigure>& figures) = 0;
  virtual void doArc(const Rect& box, Point start, Point end) = 0;
  virtual void doEllipse(const Rect& box) = 0;
  virtual void doRectangle(const Rect& box) = 0;
  virtual void doFillRect(const Rect& r) = 0;
  virtual void doSetPixel(int x, int y, TColor c) = 0;
  virtual void doTextOut(int x, int y, unsigned options, const Rect* rect, std::u16string_view text,
                         std::span<const int> dx) = 0;
  virtual void doInvertRect(const Rect& r) = 0;
  virtual void doDrawBitmap(const Rect& dst, const Bitmap& bitmap, const Rect& src, std::uint32_t rop,
                            std::optional<TColor> transparent) = 0;
  virtual void doGradientFillRectV(const Rect& r, TColor top, TColor bottom) = 0;
  virtual void doFillRegion(const Region& region, const BrushDesc& brush) = 0;
  // The GDI+ subset (gfx::Graphics calls these).
  virtual void doGpFillPath(const GpBrush& brush, const GraphicsPath& path, const GpRender& how) = 0;
  virtual void doGpDrawLine(const GpPen& pen, PointF p1, PointF p2, const GpRender& how) = 0;
  // Draws the source rectangle of the bitmap onto the parallelogram dst[0] (upper-left), dst[1] (upper-right),
  // dst[2] (lower-left), with source-over alpha; a colour key leaves out the matching pixels.
  virtual void doGpDrawImage(const Bitmap& bitmap, const GpRectF& src, const PointF dst[3],
                             const ImageAttributes* attributes, const GpRender& how) = 0;

private:
  friend class Graphics;
  friend class MetafileReplay;
  void addPathPoints(std::span<const Point> points, bool closed);
  // Checks the counts against the points (false when they run past them) and sums them; inside a path bracket the
  // parts become figures and the answer is false (nothing to draw).
  bool takeParts(std::span<const Point> points, std::span<const int> counts, bool closed, std::size_t& total);

  State FState;
  std::vector<State> FSaved;
  std::uint64_t FClipGeneration = 1;
  bool FInPath = false;
  std::vector<PathFigure> FPath;
};

}  // namespace gfx
