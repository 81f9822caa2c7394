/*
 * Implements the affine matrix, brushes, paths and image attributes of a GDI+ style drawing layer,
 * and the Graphics calls that hand them to a canvas. No pixel is produced here: Graphics checks
 * its arguments, converts integer coordinates to doubles and calls the canvas's doGp hooks with
 * the render settings held in FRender. Brushes and paths are plain data that the caller fills
 * before drawing. A failure found by Graphics passes through record, which keeps the latest one
 * until statusOfFunction reads and clears it.
 */
#include "platform/gfx/Graphics.h"

#include <cmath>

#include "platform/gfx/Bitmap.h"

namespace gfx {

// --- Matrix

void Matrix::multiply(const Matrix& m, MatrixOrder order) {
  // Points are row vectors (x' = x*m11 + y*m21 + dx), so the product of a and b applies a first,
  // then b. With a scale by 2 in place, prepending a move by 5 sends x = 1 to 12, while appending
  // it sends 1 to 7.
  const Matrix& a = order == MatrixOrderPrepend ? m : *this;
  const Matrix& b = order == MatrixOrderPrepend ? *this : m;
  // The result is built apart because a or b refers to this matrix, whose old cells are read until
  // the last line.
  Matrix r;
  r.m11 = a.m11 * b.m11 + a.m12 * b.m21;
  r.m12 = a.m11 * b.m12 + a.m12 * b.m22;
  r.m21 = a.m21 * b.m11 + a.m22 * b.m21;
  r.m22 = a.m21 * b.m12 + a.m22 * b.m22;
  r.dx = a.dx * b.m11 + a.dy * b.m21 + b.dx;
  r.dy = a.dx * b.m12 + a.dy * b.m22 + b.dy;
  *this = r;
}

void Matrix::translate(double x, double y, MatrixOrder order) { multiply(Matrix{1, 0, 0, 1, x, y}, order); }

void Matrix::rotate(double degrees, MatrixOrder order) {
  // A positive angle turns the x axis towards the y axis: at 90 degrees (1, 0) goes to (0, 1),
  // clockwise where y runs down.
  double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  multiply(Matrix{c, s, -s, c, 0, 0}, order);
}

void Matrix::rotateAt(double degrees, PointF centre, MatrixOrder order) {
  // Both branches move the centre to the origin, turn, and move back. Prepended steps act on a
  // point in the reverse order of the calls, so the two translations swap places.
  if (order == MatrixOrderPrepend) {
    translate(centre.x, centre.y, order);
    rotate(degrees, order);
    translate(-centre.x, -centre.y, order);
  } else {
    translate(-centre.x, -centre.y, order);
    rotate(degrees, order);
    translate(centre.x, centre.y, order);
  }
}

bool Matrix::invert() {
  double det = m11 * m22 - m12 * m21;
  // A matrix that flattens the plane has no inverse; it is left unchanged, so the caller must look
  // at the result.
  if (std::abs(det) < 1e-12) return false;
  Matrix r;
  r.m11 = m22 / det;
  r.m12 = -m12 / det;
  r.m21 = -m21 / det;
  r.m22 = m11 / det;
  // Uses the new cells, so the linear part must be inverted first. For a scale by 2 with dx = 10,
  // m11 becomes 0.5 and dx becomes -5: x = 3 maps to 16 and back to 3.
  r.dx = -(dx * r.m11 + dy * r.m21);
  r.dy = -(dx * r.m12 + dy * r.m22);
  *this = r;
  return true;
}

// --- brushes and paths

LinearGradientBrush::LinearGradientBrush(PointF s, PointF e, ARGB c1, ARGB c2)
    : start(s), end(e), color1(c1), color2(c2) {}

LinearGradientBrush::LinearGradientBrush(const GpRect& r, ARGB c1, ARGB c2, LinearGradientMode mode)
    : color1(c1), color2(c2) {
  switch (mode) {
    case LinearGradientModeHorizontal:
      start = {double(r.x), double(r.y)};
      end = {double(r.x) + r.width, double(r.y)};
      break;
    case LinearGradientModeVertical:
      start = {double(r.x), double(r.y)};
      end = {double(r.x), double(r.y) + r.height};
      break;
    case LinearGradientModeForwardDiagonal:
    case LinearGradientModeBackwardDiagonal:
      // Taken in the unit square and stretched with the rectangle, so the colour lines follow the other diagonal.
      start = mode == LinearGradientModeForwardDiagonal ? PointF{0, 0} : PointF{1, 0};
      end = mode == LinearGradientModeForwardDiagonal ? PointF{1, 1} : PointF{0, 1};
      // Sends (0, 0) to the rectangle's upper-left corner and (1, 1) to its lower-right one.
      transform = Matrix{double(r.width), 0, 0, double(r.height), double(r.x), double(r.y)};
      break;
  }
}

LinearGradientBrush::LinearGradientBrush(const GpRect& r, ARGB c1, ARGB c2, double angle, bool isAngleScalable)
    : color1(c1), color2(c2) {
  double a = angle * M_PI / 180.0;
  PointF d{std::cos(a), std::sin(a)};
  // A scalable angle is laid out in the unit square and stretched by the transform set at the end;
  // otherwise the angle holds as given in the rectangle's own coordinates.
  GpRectF box = isAngleScalable ? GpRectF{0, 0, 1, 1} : GpRectF{double(r.x), double(r.y), double(r.width), double(r.height)};
  PointF corners[4] = {{box.x, box.y}, {box.x + box.width, box.y}, {box.x, box.y + box.height},
                       {box.x + box.width, box.y + box.height}};
  // Projecting the four corners on the direction gives the span the gradient must cover to reach
  // the whole box at any angle.
  double tmin = 1e300, tmax = -1e300;
  for (const PointF& c : corners) {
    double t = c.x * d.x + c.y * d.y;
    tmin = std::min(tmin, t);
    tmax = std::max(tmax, t);
  }
  PointF centre{box.x + box.width / 2, box.y + box.height / 2};
  double tc = centre.x * d.x + centre.y * d.y;
  // The axis runs through the centre. For a box of 100 by 50 at the origin and angle 0, t spans 0
  // to 100 and tc is 50, giving (0, 25) to (100, 25).
  start = {centre.x + d.x * (tmin - tc), centre.y + d.y * (tmin - tc)};
  end = {centre.x + d.x * (tmax - tc), centre.y + d.y * (tmax - tc)};
  if (isAngleScalable) transform = Matrix{double(r.width), 0, 0, double(r.height), double(r.x), double(r.y)};
}

Status LinearGradientBrush::setBlend(const float* factors, const float* positions, int count) {
  if (!factors || !positions || count <= 0) return InvalidParameter;
  blendFactors.assign(factors, factors + count);
  blendPositions.assign(positions, positions + count);
  // Blend factors and preset colours exclude each other: each setter empties the other's lists, so
  // the last accepted call decides. A rejected call changes neither.
  presetColors.clear();
  presetPositions.clear();
  return Ok;
}

Status LinearGradientBrush::setInterpolationColors(const ARGB* colors, const float* positions, int count) {
  if (count <= 0 || !colors || !positions) return InvalidParameter;
  presetColors.assign(colors, colors + count);
  presetPositions.assign(positions, positions + count);
  blendFactors.clear();
  blendPositions.clear();
  return Ok;
}

Status LinearGradientBrush::multiplyTransform(const Matrix& m, MatrixOrder order) {
  transform.multiply(m, order);
  return Ok;
}

Status LinearGradientBrush::setWrapMode(WrapMode w) {
  wrap = w;
  return Ok;
}

Status GraphicsPath::addEllipse(const GpRectF& r) {
  figures.push_back({true, r});
  return Ok;
}

Status GraphicsPath::addRectangle(const GpRectF& r) {
  figures.push_back({false, r});
  return Ok;
}

int GraphicsPath::pointCount() const {
  int n = 0;
  // PathGradientBrush takes this total as the upper limit for its surround colours; an ellipse
  // plus a rectangle gives 17.
  for (const Figure& f : figures) n += f.ellipse ? 13 : 4;
  return n;
}

GpRectF GraphicsPath::bounds() const {
  // Without figures the extremes below would keep their start values, so an empty path answers an
  // empty rectangle.
  if (figures.empty()) return {};
  double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
  for (const Figure& f : figures) {
    l = std::min(l, f.rect.x);
    t = std::min(t, f.rect.y);
    r = std::max(r, f.rect.x + f.rect.width);
    b = std::max(b, f.rect.y + f.rect.height);
  }
  return {l, t, r - l, b - t};
}

PathGradientBrush::PathGradientBrush(const GraphicsPath& path) : pointCount(path.pointCount()) {
  ellipse = path.bounds();
  // The first ellipse in the path shapes the gradient, even when other figures reach further; a
  // path of rectangles alone uses its bounds.
  for (const GraphicsPath::Figure& f : path.figures)
    if (f.ellipse) {
      ellipse = f.rect;
      break;
    }
  centerPoint = {ellipse.x + ellipse.width / 2, ellipse.y + ellipse.height / 2};
}

Status PathGradientBrush::setCenterColor(ARGB c) {
  centerColor = c;
  return Ok;
}

Status PathGradientBrush::setSurroundColors(const ARGB* colors, int* count) {
  // The count may not exceed the points of the path the brush was made from, so a single rectangle
  // takes 1 to 4 colours. The first colour becomes the surround colour.
  if (!colors || !count || *count <= 0 || *count > pointCount) return InvalidParameter;
  surroundColor = colors[0];
  return Ok;
}

Status PathGradientBrush::setCenterPoint(PointF p) {
  centerPoint = p;
  return Ok;
}

Status PathGradientBrush::setInterpolationColors(const ARGB* colors, const float* positions, int count) {
  if (count <= 0 || !colors || !positions) return InvalidParameter;
  presetColors.assign(colors, colors + count);
  presetPositions.assign(positions, positions + count);
  return Ok;
}

Status ImageAttributes::setColorKey(ARGB low, ARGB high, ColorAdjustType) {
  // One key range is held, whatever adjust type is passed; a later call replaces it.
  hasColorKey = true;
  keyLow = low;
  keyHigh = high;
  return Ok;
}

Status ImageAttributes::clearColorKey() {
  hasColorKey = false;
  return Ok;
}

// --- Graphics

Graphics::Graphics(Canvas& canvas) : FCanvas(canvas) {}

Status Graphics::initParams() {
  record(setPixelOffsetMode(PixelOffsetModeHalf));
  return record(setInterpolationMode(InterpolationModeNearestNeighbor));
}

Status Graphics::setPixelOffsetMode(PixelOffsetMode m) {
  FRender.halfPixelOffset = m == PixelOffsetModeHalf;
  return Ok;
}

Status Graphics::setInterpolationMode(InterpolationMode m) {
  FRender.nearest = m == InterpolationModeNearestNeighbor;
  return Ok;
}

Status Graphics::setPageUnit(Unit u) {
  // A refused unit leaves the earlier one in force. Display and pixel both draw without any
  // scaling.
  if (u != UnitPixel && u != UnitDisplay) return record(NotImplemented);
  FPageUnit = u;
  return Ok;
}

Status Graphics::fillRectangle(const GpBrush& brush, const GpRect& r) {
  // A negative size is an error, but a zero size goes on to the canvas as a path.
  if (r.width < 0 || r.height < 0) return record(InvalidParameter);
  GraphicsPath path;
  path.addRectangle(GpRectF{double(r.x), double(r.y), double(r.width), double(r.height)});
  return fillPath(brush, path);
}

Status Graphics::fillPath(const GpBrush& brush, const GraphicsPath& path) {
  if (!path.figures.empty()) FCanvas.doGpFillPath(brush, path, FRender);
  return Ok;
}

Status Graphics::drawLine(const GpPen& pen, Point p1, Point p2) {
  if (pen.width < 0) return record(InvalidParameter);
  FCanvas.doGpDrawLine(pen, PointF{double(p1.x), double(p1.y)}, PointF{double(p2.x), double(p2.y)}, FRender);
  return Ok;
}

Status Graphics::drawImage(const Bitmap* image, const Point* dest, int count) {
  // The image is checked here because its size is read before the full overload can test it.
  if (!dest || (count != 3 && count != 4)) return record(InvalidParameter);
  if (!image) return record(InvalidParameter);
  return drawImage(image, dest, count, 0, 0, image->width(), image->height(), UnitPixel, nullptr);
}

Status Graphics::drawImage(const Bitmap* image, const Point* dest, int count, int srcX, int srcY, int srcWidth,
                           int srcHeight, Unit srcUnit, const ImageAttributes* attributes) {
  if (!image || !dest || (count != 3 && count != 4)) return record(InvalidParameter);
  // Four points are a known but unsupported form, hence a different status from a wrong count such
  // as 2, which the line above rejects.
  if (count == 4) return record(NotImplemented);
  if (srcUnit != UnitPixel) return record(NotImplemented);
  if (srcWidth <= 0 || srcHeight <= 0) return record(InvalidParameter);
  if (image->empty()) return Ok;
  PointF d[3] = {{double(dest[0].x), double(dest[0].y)},
                 {double(dest[1].x), double(dest[1].y)},
                 {double(dest[2].x), double(dest[2].y)}};
  // A parallelogram with no area shows nothing.
  double cross = (d[1].x - d[0].x) * (d[2].y - d[0].y) - (d[1].y - d[0].y) * (d[2].x - d[0].x);
  // The cross product is signed, so its absolute value lets mirrored images through. Points (0,
  // 0), (10, 0), (0, 5) give 50; (0, 0), (10, 0), (20, 0) give 0 and succeed without drawing.
  if (std::abs(cross) < 1e-9) return Ok;
  FCanvas.doGpDrawImage(*image, GpRectF{double(srcX), double(srcY), double(srcWidth), double(srcHeight)}, d,
                        attributes, FRender);
  return Ok;
}

Status Graphics::drawImage(const Bitmap* image, const GpRect& dest, int srcX, int srcY, int srcWidth, int srcHeight,
                           Unit srcUnit, const ImageAttributes* attributes) {
  // Three corners fix the parallelogram: a 20 by 10 target at (5, 5) becomes (5, 5), (25, 5), (5,
  // 15).
  Point pts[3] = {{dest.x, dest.y}, {dest.x + dest.width, dest.y}, {dest.x, dest.y + dest.height}};
  return drawImage(image, pts, 3, srcX, srcY, srcWidth, srcHeight, srcUnit, attributes);
}

Status Graphics::drawImage(const Bitmap* image, const GpRect& dest) {
  if (!image) return record(InvalidParameter);
  return drawImage(image, dest, 0, 0, image->width(), image->height(), UnitPixel, nullptr);
}

Status Graphics::statusOfFunction() {
  // Since record ignores Ok, a success after a failure does not hide it; of several failures the
  // latest is answered.
  Status s = FStatus;
  FStatus = Ok;
  return s;
}

}  // namespace gfx
