// GDIPLUS: the GDI+ objects the renderer, the image entities and the image export draw with: graphics surfaces,
// pens, brushes (solid, linear and path gradients), paths, matrices, image attributes, bitmaps and metafiles. Each
// is thin over the canvas layer's GDI+ subset (gfx::Graphics and its value types), which is linked in: nothing is
// loaded, started or shut down.
//
// No operation raises. Every constructor stores its answer as the object's status; every other operation returns
// its status and records one that is not Ok; GetStatusOfFunction answers the recorded status once and resets it to
// Ok. Operations that check their arguments answer InvalidParameter without drawing.
//
// Only what the system calls is here (the graphics, brush, path, matrix, attribute and image operations below).
// Regions, fonts, font families and collections, string formats, texture and hatch brushes, custom line caps, path
// data and metafile headers, and the rest of each class's operations, are not provided; neither is the abort
// callback of image drawing.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "foundation/kvBitmap.h"
#include "platform/Streams.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/Metafile.h"

// The records of GDI+: points and rectangles in integers and in floating point.
using TkvGPoint = gfx::Point;
using TkvGPointF = gfx::PointF;
using TkvGRect = gfx::GpRect;
using TkvGRectF = gfx::GpRectF;

// --- Helpers ---------------------------------------------------------------------------------------------------------

// A shl 24 or R shl 16 or G shl 8 or B, each part taken modulo 256.
constexpr gfx::ARGB PackARGB(int A, int R, int G, int B) {
  return (static_cast<gfx::ARGB>(A & 0xFF) << 24) | (static_cast<gfx::ARGB>(R & 0xFF) << 16) |
         (static_cast<gfx::ARGB>(G & 0xFF) << 8) | static_cast<gfx::ARGB>(B & 0xFF);
}
// A platform colour (red in the low byte) as an opaque ARGB value.
constexpr gfx::ARGB ColorRefToGDIPlusColor(gfx::TColor AColor) {
  return PackARGB(255, static_cast<int>(gfx::GetRValue(AColor)), static_cast<int>(gfx::GetGValue(AColor)),
                  static_cast<int>(gfx::GetBValue(AColor)));
}
// A rectangle from its left, top, width and height.
constexpr TkvGRect MakeGRect(int ALeft, int ATop, int AWidth, int AHeight) { return {ALeft, ATop, AWidth, AHeight}; }
// A rectangle from a box: width = right - left, height = bottom - top.
constexpr TkvGRect GRectFromBox(int ALeft, int ATop, int ARight, int ABottom) {
  return {ALeft, ATop, ARight - ALeft, ABottom - ATop};
}
// The centre of a rectangle: (X + Width div 2, Y + Height div 2), rounding towards zero.
constexpr TkvGPoint GRectCenter(const TkvGRect& ARect) { return {ARect.x + ARect.width / 2, ARect.y + ARect.height / 2}; }
constexpr TkvGPointF GPointToPointF(const TkvGPoint& APoint) { return {double(APoint.x), double(APoint.y)}; }

// --- The base ----------------------------------------------------------------------------------------------------------

class TkvGDIPlusBase {
public:
  virtual ~TkvGDIPlusBase() = default;
  TkvGDIPlusBase(const TkvGDIPlusBase&) = delete;
  TkvGDIPlusBase& operator=(const TkvGDIPlusBase&) = delete;

  // The last failure recorded (or the constructor's answer), then Ok again.
  gfx::Status GetStatusOfFunction();

protected:
  TkvGDIPlusBase() = default;
  // Records a status other than Ok; answers the status.
  gfx::Status SetStatus(gfx::Status AStatus);

  gfx::Status FStatusOfFunction = gfx::Ok;
};

// --- Matrices and image attributes -----------------------------------------------------------------------------------

class TkvGDIPlusMatrix : public TkvGDIPlusBase {
public:
  // The affine transform (x, y) -> (x m11 + y m21 + dx, x m12 + y m22 + dy).
  TkvGDIPlusMatrix(float M11, float M12, float M21, float M22, float Dx, float Dy);
  // A rotation by AAngle degrees about ACenter: prepended (translate to the centre, rotate, translate back, each
  // applied before the matrix) or appended (the reverse steps applied after it).
  gfx::Status RotateAt(float AAngle, const TkvGPointF& ACenter, gfx::MatrixOrder AOrder = gfx::MatrixOrderPrepend);
  const gfx::Matrix& NativeMatrix() const { return FNativeMatrix; }

private:
  gfx::Matrix FNativeMatrix;
};

class TkvGDIPlusImageAttributes : public TkvGDIPlusBase {
public:
  TkvGDIPlusImageAttributes() = default;
  // Pixels whose red, green and blue each lie between those of AColorLow and AColorHigh are left out when drawn.
  gfx::Status SetColorKey(gfx::ARGB AColorLow, gfx::ARGB AColorHigh,
                          gfx::ColorAdjustType AType = gfx::ColorAdjustTypeDefault);
  const gfx::ImageAttributes& NativeImageAttr() const { return FNativeImageAttr; }

private:
  gfx::ImageAttributes FNativeImageAttr;
};

// --- Paths, brushes and pens -----------------------------------------------------------------------------------------

class TkvGDIPlusGraphicsPath : public TkvGDIPlusBase {
public:
  explicit TkvGDIPlusGraphicsPath(gfx::FillMode AFillMode = gfx::fmAlternate);
  gfx::Status SetFillMode(gfx::FillMode AFillMode);
  gfx::Status StartFigure();
  gfx::Status AddEllipse(const TkvGRect& ARect);
  gfx::Status AddEllipse(int X, int Y, int AWidth, int AHeight);
  // Points as GDI+ counts them (13 per ellipse).
  int GetPointCount() const { return FNativePath.pointCount(); }
  const gfx::GraphicsPath& NativePath() const { return FNativePath; }

private:
  gfx::GraphicsPath FNativePath;
};

class TkvGDIPlusBrush : public TkvGDIPlusBase {
public:
  const gfx::GpBrush& NativeBrush() const { return FNativeBrush; }

protected:
  // The native brush of kind T made in place from the arguments.
  template <class T, class... TArgs>
  explicit TkvGDIPlusBrush(std::in_place_type_t<T> AKind, TArgs&&... AArgs)
      : FNativeBrush(AKind, std::forward<TArgs>(AArgs)...) {}
  gfx::GpBrush FNativeBrush;
};

class TkvGDIPlusSolidBrush : public TkvGDIPlusBrush {
public:
  explicit TkvGDIPlusSolidBrush(gfx::ARGB AColor);
};

// Linear gradients; each starts with the tile wrap mode.
class TkvGDIPlusLinearGradientBrush : public TkvGDIPlusBrush {
public:
  TkvGDIPlusLinearGradientBrush(const TkvGPoint& APoint1, const TkvGPoint& APoint2, gfx::ARGB AColor1,
                                gfx::ARGB AColor2);
  TkvGDIPlusLinearGradientBrush(const TkvGRect& ARect, gfx::ARGB AColor1, gfx::ARGB AColor2,
                                gfx::LinearGradientMode AMode);
  TkvGDIPlusLinearGradientBrush(const TkvGRect& ARect, gfx::ARGB AColor1, gfx::ARGB AColor2, float AAngle,
                                bool AIsAngleScalable);
  gfx::Status SetBlend(const float* ABlendFactors, const float* ABlendPositions, int ACount);
  // InvalidParameter when ACount is not above 0 or an array is missing.
  gfx::Status SetInterpolationColors(const gfx::ARGB* APresetColors, const float* ABlendPositions, int ACount);
  gfx::Status MultiplyTransform(const TkvGDIPlusMatrix& AMatrix, gfx::MatrixOrder AOrder = gfx::MatrixOrderPrepend);

private:
  gfx::LinearGradientBrush& Native() { return std::get<gfx::LinearGradientBrush>(FNativeBrush); }
};

class TkvGDIPlusPathGradientBrush : public TkvGDIPlusBrush {
public:
  explicit TkvGDIPlusPathGradientBrush(const TkvGDIPlusGraphicsPath& APath);
  gfx::Status SetCenterColor(gfx::ARGB AColor);
  // InvalidParameter, with ACount unchanged, when AColors is nil, ACount is not above 0 or above the path's point
  // count, or the path has no points. Otherwise ACount becomes the number of colours taken.
  gfx::Status SetSurroundColors(const gfx::ARGB* AColors, int& ACount);
  gfx::Status SetCenterPoint(const TkvGPoint& APoint);
  // InvalidParameter unless ACount is above 0 and the arrays are given.
  gfx::Status SetInterpolationColors(const gfx::ARGB* APresetColors, const float* ABlendPositions, int ACount);
  int GetPointCount() const;

private:
  gfx::PathGradientBrush& Native() { return std::get<gfx::PathGradientBrush>(FNativeBrush); }
};

class TkvGDIPlusPen : public TkvGDIPlusBase {
public:
  // Widths in world units, which are pixels here (page unit pixel, no world transform).
  TkvGDIPlusPen(gfx::ARGB AColor, float AWidth = 1.0f);
  TkvGDIPlusPen(const TkvGDIPlusBrush& ABrush, float AWidth = 1.0f);
  const gfx::GpPen& NativePen() const { return FNativePen; }

private:
  gfx::GpPen FNativePen;
};

// --- Images ------------------------------------------------------------------------------------------------------------

class TkvGDIPlusImage : public TkvGDIPlusBase {
public:
  // The pixels to draw; nil when the image holds none (its creation failed, or it is too large for one surface).
  const gfx::Bitmap* NativeImage() const { return FNativeImage.get(); }
  // An image held only by its size: larger than one surface takes. Drawing it answers OutOfMemory, so that the
  // caller draws it in tiles.
  bool IsOversized() const { return FOversized; }

protected:
  TkvGDIPlusImage() = default;
  std::shared_ptr<const gfx::Bitmap> FNativeImage;
  bool FOversized = false;
};

class TkvGDIPlusBitmap : public TkvGDIPlusImage {
public:
  // A picture file in a stream (BMP, PNG or JPEG by its signature), decoded within the canvas layer's limits; data
  // that is no such picture, damaged or too large answers InvalidParameter. The stream is read to its end.
  TkvGDIPlusBitmap(plat::TStream& AStream, bool AUseEmbeddedColorManagement = false);
  // A copy of a platform bitmap.
  explicit TkvGDIPlusBitmap(const gfx::Bitmap& ABitmap);
  // A device-independent bitmap from its header and rows. InvalidParameter when the header is not one (depth,
  // size) or the rows are shorter than it says; a bitmap larger than a surface is held by its size only.
  TkvGDIPlusBitmap(const TkvBitmapInfo& AInfo, std::span<const uint8_t> AData);
};

class TkvGDIPlusMetaFile : public TkvGDIPlusImage {
public:
  // There are no enhanced metafiles here: the object answers NotImplemented, and callers take their fallbacks.
  TkvGDIPlusMetaFile(const gfx::Metafile& AEmf, bool ADeleteEmf = false);
};

// --- The graphics ------------------------------------------------------------------------------------------------------

class TkvGDIPlusGraphics : public TkvGDIPlusBase {
public:
  // On the canvas, page unit pixel (also the source unit of images).
  explicit TkvGDIPlusGraphics(gfx::Canvas& ACanvas);
  ~TkvGDIPlusGraphics() override;

  // Pixel offset half and nearest-neighbour interpolation, as every caller sets up a new graphics.
  gfx::Status InitParams();
  gfx::Status SetPixelOffsetMode(gfx::PixelOffsetMode AMode);
  gfx::Status SetInterpolationMode(gfx::InterpolationMode AMode);
  // Only pixels are drawn in: other units answer NotImplemented and change nothing.
  gfx::Status SetPageUnit(gfx::Unit AUnit);
  gfx::Unit GetPageUnit() const { return FNativeGraphics->pageUnit(); }
  // The page unit last set successfully: the unit of source rectangles of images.
  int GetSrcUnit() const { return FSrcUnit; }

  gfx::Status FillRectangle(const TkvGDIPlusBrush& ABrush, const TkvGRect& ARect);
  gfx::Status FillRectangle(const TkvGDIPlusBrush& ABrush, int X, int Y, int AWidth, int AHeight);
  gfx::Status FillPath(const TkvGDIPlusBrush& ABrush, const TkvGDIPlusGraphicsPath& APath);
  gfx::Status DrawLine(const TkvGDIPlusPen& APen, const TkvGPoint& APoint1, const TkvGPoint& APoint2);
  gfx::Status DrawLine(const TkvGDIPlusPen& APen, int X1, int Y1, int X2, int Y2);

  // The image onto the parallelogram of three points: upper-left, upper-right, lower-left. InvalidParameter unless
  // ACount is 3 or 4 and the points are given (4 points answer NotImplemented); a nil image or one without pixels
  // answers InvalidParameter, an oversized one OutOfMemory.
  gfx::Status DrawImage(const TkvGDIPlusImage* AImage, const TkvGPoint* ADestPoints, int ACount);
  // The source rectangle (in the source unit) onto the points, through the attributes when given.
  gfx::Status DrawImage(const TkvGDIPlusImage* AImage, const TkvGPoint* ADestPoints, int ACount, int ASrcX, int ASrcY,
                        int ASrcWidth, int ASrcHeight, const TkvGDIPlusImageAttributes* AImageAttributes = nullptr);
  gfx::Status DrawImage(const TkvGDIPlusImage* AImage, const TkvGRect& ADestRect, int ASrcX, int ASrcY, int ASrcWidth,
                        int ASrcHeight, const TkvGDIPlusImageAttributes* AImageAttributes = nullptr);
  gfx::Status DrawImage(const TkvGDIPlusImage* AImage, const TkvGRect& ARect);
  gfx::Status DrawImage(const TkvGDIPlusImage* AImage, int X, int Y, int AWidth, int AHeight);

private:
  // InvalidParameter or OutOfMemory for an image that cannot be drawn; Ok otherwise.
  static gfx::Status CheckImage(const TkvGDIPlusImage* AImage);

  std::unique_ptr<gfx::Graphics> FNativeGraphics;
  int FSrcUnit = gfx::UnitPixel;
};
