// Value types of the GDI+ subset (gfx::Graphics): colours with alpha, matrices, brushes, paths, pens and image
// attributes. They hold no surface, so a recording canvas can keep copies of them.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "platform/gfx/Region.h"
#include "platform/gfx/Types.h"

namespace gfx {

// 0xAARRGGBB.
using ARGB = std::uint32_t;
constexpr ARGB MakeARGB(unsigned a, unsigned r, unsigned g, unsigned b) {
  return ((a & 0xFFu) << 24) | ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu);
}
// A TColor (red in the low byte) as an opaque ARGB.
constexpr ARGB ColorRefToARGB(TColor c) { return 0xFF000000u | ColorToPixel(c); }

// The results of the subset's operations, in the platform's numbering (callers compare with these values).
enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
  ProfileNotFound = 21,
};

struct GpRect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct GpRectF {
  double x = 0, y = 0, width = 0, height = 0;
};

enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };

// An affine transform of row vectors: (x, y) maps to (x m11 + y m21 + dx, x m12 + y m22 + dy).
struct Matrix {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

  PointF transform(PointF p) const { return {p.x * m11 + p.y * m21 + dx, p.x * m12 + p.y * m22 + dy}; }
  // Prepend: `m` is applied before this transform; append: after it.
  void multiply(const Matrix& m, MatrixOrder order);
  void translate(double x, double y, MatrixOrder order);
  void rotate(double degrees, MatrixOrder order);
  // Rotation about a centre, in the order of the platform's RotateAt.
  void rotateAt(double degrees, PointF centre, MatrixOrder order);
  bool invert();
  friend bool operator==(const Matrix&, const Matrix&) = default;
};

enum WrapMode { WrapModeTile = 0, WrapModeClamp = 4 };
enum LinearGradientMode {
  LinearGradientModeHorizontal,
  LinearGradientModeVertical,
  LinearGradientModeForwardDiagonal,
  LinearGradientModeBackwardDiagonal
};

struct SolidBrush {
  ARGB color = 0xFF000000;
};

// The colour runs from `start` (color1) to `end` (color2) in brush space, constant across; `transform` maps brush
// space to the device. Blend factors (0 = color1, 1 = color2) at positions, or preset colours at positions.
class LinearGradientBrush {
public:
  LinearGradientBrush(PointF start, PointF end, ARGB color1, ARGB color2);
  LinearGradientBrush(const GpRect& rect, ARGB color1, ARGB color2, LinearGradientMode mode);
  // Not scalable: the line at `angle` degrees (clockwise on the screen) through the rectangle, from the corner
  // where color1 starts to the opposite one. Scalable: the same angle taken in the unit square, stretched with it.
  LinearGradientBrush(const GpRect& rect, ARGB color1, ARGB color2, double angle, bool isAngleScalable);

  Status setBlend(const float* factors, const float* positions, int count);
  Status setInterpolationColors(const ARGB* colors, const float* positions, int count);
  Status multiplyTransform(const Matrix& m, MatrixOrder order);
  Status setWrapMode(WrapMode w);

  PointF start, end;
  ARGB color1, color2;
  Matrix transform;
  WrapMode wrap = WrapModeTile;
  std::vector<float> blendFactors, blendPositions;
  std::vector<ARGB> presetColors;
  std::vector<float> presetPositions;
};

// A path of ellipses and rectangles (what the renderer builds), filled by its fill mode.
class GraphicsPath {
public:
  explicit GraphicsPath(FillMode mode = fmAlternate) : fillMode(mode) {}
  Status setFillMode(FillMode m) {
    fillMode = m;
    return Ok;
  }
  Status startFigure() { return Ok; }
  Status addEllipse(const GpRectF& r);
  Status addEllipse(const GpRect& r) { return addEllipse(GpRectF{double(r.x), double(r.y), double(r.width), double(r.height)}); }
  Status addRectangle(const GpRectF& r);
  // Points as the platform counts them: 13 per ellipse (four Béziers), 4 per rectangle.
  int pointCount() const;
  GpRectF bounds() const;

  struct Figure {
    bool ellipse;
    GpRectF rect;
  };
  FillMode fillMode;
  std::vector<Figure> figures;
};

// A radial blend over the path's first ellipse (or the bounds of its first figure): the centre colour at the centre
// point, the surround colour on the outline; preset colours at positions run from the outline (0) to the centre (1).
class PathGradientBrush {
public:
  explicit PathGradientBrush(const GraphicsPath& path);
  Status setCenterColor(ARGB c);
  // `count` in: the number of colours given; out: the number taken.
  Status setSurroundColors(const ARGB* colors, int* count);
  Status setCenterPoint(PointF p);
  Status setInterpolationColors(const ARGB* colors, const float* positions, int count);

  GpRectF ellipse;
  int pointCount;
  ARGB centerColor = 0xFF000000;
  ARGB surroundColor = 0xFFFFFFFF;
  PointF centerPoint;
  std::vector<ARGB> presetColors;
  std::vector<float> presetPositions;
};

using GpBrush = std::variant<SolidBrush, LinearGradientBrush, PathGradientBrush>;

struct GpPen {
  GpBrush brush;
  double width = 1;
};

enum ColorAdjustType { ColorAdjustTypeDefault = 0, ColorAdjustTypeBitmap = 1 };

class ImageAttributes {
public:
  // Pixels whose red, green and blue each lie between those of `low` and `high` are left out when drawn.
  Status setColorKey(ARGB low, ARGB high, ColorAdjustType type = ColorAdjustTypeDefault);
  Status clearColorKey();
  bool hasColorKey = false;
  ARGB keyLow = 0, keyHigh = 0;
};

// How a Graphics draws: its pixel-offset mode (half: pixel (x, y) covers [x, x + 1)) and its interpolation.
struct GpRender {
  bool halfPixelOffset = false;
  bool nearest = false;
};

}  // namespace gfx
