/*
 * Wraps native gfx values in objects that remember their last failure. Matrices, paths, brushes,
 * pens and image attributes each hold a native value, and the graphics object takes it out through
 * the Native accessors and passes it to the canvas layer. Images hold shared, read-only pixels, or
 * just a mark that they are too large, and image drawing tests both before it reaches the canvas.
 * Nearly all results pass through SetStatus, so a caller may check each call, or run several and
 * ask once at the end with GetStatusOfFunction.
 */
#include "foundation/GDIPLUS.h"

#include "platform/gfx/BmpIO.h"
#include "platform/gfx/RasterGraphic.h"

// --- The base ----------------------------------------------------------------------------------------------------------

gfx::Status TkvGDIPlusBase::GetStatusOfFunction() {
  // Copied before the reset, so reading consumes the failure: a second call in a row answers Ok. A
  // constructor's answer has to be read this way too, as constructors return nothing.
  const gfx::Status s = FStatusOfFunction;
  FStatusOfFunction = gfx::Ok;
  return s;
}

// An Ok never erases an earlier failure, but a newer failure replaces an older one. If a fill
// answers InvalidParameter and the next line answers Ok, the line's caller gets Ok while
// GetStatusOfFunction still answers InvalidParameter. The argument is returned unchanged so that
// callers can wrap a native call in a single return statement.
gfx::Status TkvGDIPlusBase::SetStatus(gfx::Status AStatus) {
  if (AStatus != gfx::Ok) FStatusOfFunction = AStatus;
  return AStatus;
}

// --- Matrices and image attributes -----------------------------------------------------------------------------------

TkvGDIPlusMatrix::TkvGDIPlusMatrix(float M11, float M12, float M21, float M22, float Dx, float Dy)
    : FNativeMatrix{M11, M12, M21, M22, Dx, Dy} {}

// Changes the matrix in place, so repeated calls accumulate. The native rotation reports no
// status, so the answer is a constant Ok and a failure recorded earlier stays recorded.
gfx::Status TkvGDIPlusMatrix::RotateAt(float AAngle, const TkvGPointF& ACenter, gfx::MatrixOrder AOrder) {
  FNativeMatrix.rotateAt(AAngle, ACenter, AOrder);
  return gfx::Ok;
}

gfx::Status TkvGDIPlusImageAttributes::SetColorKey(gfx::ARGB AColorLow, gfx::ARGB AColorHigh,
                                                   gfx::ColorAdjustType AType) {
  return SetStatus(FNativeImageAttr.setColorKey(AColorLow, AColorHigh, AType));
}

// --- Paths, brushes and pens -----------------------------------------------------------------------------------------

TkvGDIPlusGraphicsPath::TkvGDIPlusGraphicsPath(gfx::FillMode AFillMode) : FNativePath(AFillMode) {}

gfx::Status TkvGDIPlusGraphicsPath::SetFillMode(gfx::FillMode AFillMode) {
  return SetStatus(FNativePath.setFillMode(AFillMode));
}

gfx::Status TkvGDIPlusGraphicsPath::StartFigure() { return SetStatus(FNativePath.startFigure()); }

gfx::Status TkvGDIPlusGraphicsPath::AddEllipse(const TkvGRect& ARect) {
  return AddEllipse(ARect.x, ARect.y, ARect.width, ARect.height);
}

gfx::Status TkvGDIPlusGraphicsPath::AddEllipse(int X, int Y, int AWidth, int AHeight) {
  return SetStatus(FNativePath.addEllipse(TkvGRect{X, Y, AWidth, AHeight}));
}

TkvGDIPlusSolidBrush::TkvGDIPlusSolidBrush(gfx::ARGB AColor) : TkvGDIPlusBrush(std::in_place_type<gfx::SolidBrush>, gfx::SolidBrush{AColor}) {}

// The in_place_type tag chooses which kind of brush the base's variant holds. It must match the
// type that Native() asks for, because std::get throws when the variant holds another kind.
TkvGDIPlusLinearGradientBrush::TkvGDIPlusLinearGradientBrush(const TkvGPoint& APoint1, const TkvGPoint& APoint2,
                                                             gfx::ARGB AColor1, gfx::ARGB AColor2)
    : TkvGDIPlusBrush(std::in_place_type<gfx::LinearGradientBrush>, GPointToPointF(APoint1), GPointToPointF(APoint2),
                      AColor1, AColor2) {}

TkvGDIPlusLinearGradientBrush::TkvGDIPlusLinearGradientBrush(const TkvGRect& ARect, gfx::ARGB AColor1,
                                                             gfx::ARGB AColor2, gfx::LinearGradientMode AMode)
    : TkvGDIPlusBrush(std::in_place_type<gfx::LinearGradientBrush>, ARect, AColor1, AColor2, AMode) {}

TkvGDIPlusLinearGradientBrush::TkvGDIPlusLinearGradientBrush(const TkvGRect& ARect, gfx::ARGB AColor1,
                                                             gfx::ARGB AColor2, float AAngle, bool AIsAngleScalable)
    : TkvGDIPlusBrush(std::in_place_type<gfx::LinearGradientBrush>, ARect, AColor1, AColor2, double(AAngle),
                      AIsAngleScalable) {}

// Unlike SetInterpolationColors, this makes no check of its own on the arrays or the count; the
// native brush's answer is what gets recorded.
gfx::Status TkvGDIPlusLinearGradientBrush::SetBlend(const float* ABlendFactors, const float* ABlendPositions,
                                                    int ACount) {
  return SetStatus(Native().setBlend(ABlendFactors, ABlendPositions, ACount));
}

gfx::Status TkvGDIPlusLinearGradientBrush::SetInterpolationColors(const gfx::ARGB* APresetColors,
                                                                  const float* ABlendPositions, int ACount) {
  // Rejected before the native call, so the gradient keeps the colours it had.
  if (ACount <= 0 || !APresetColors || !ABlendPositions) return SetStatus(gfx::InvalidParameter);
  return SetStatus(Native().setInterpolationColors(APresetColors, ABlendPositions, ACount));
}

gfx::Status TkvGDIPlusLinearGradientBrush::MultiplyTransform(const TkvGDIPlusMatrix& AMatrix, gfx::MatrixOrder AOrder) {
  return SetStatus(Native().multiplyTransform(AMatrix.NativeMatrix(), AOrder));
}

TkvGDIPlusPathGradientBrush::TkvGDIPlusPathGradientBrush(const TkvGDIPlusGraphicsPath& APath)
    : TkvGDIPlusBrush(std::in_place_type<gfx::PathGradientBrush>, APath.NativePath()) {}

// Reads the variant directly because Native() is not const. The count belongs to the brush built
// from the path and is the upper limit for SetSurroundColors.
int TkvGDIPlusPathGradientBrush::GetPointCount() const {
  return std::get<gfx::PathGradientBrush>(FNativeBrush).pointCount;
}

gfx::Status TkvGDIPlusPathGradientBrush::SetCenterColor(gfx::ARGB AColor) {
  SetStatus(Native().setCenterColor(AColor));
  return FStatusOfFunction;
}

gfx::Status TkvGDIPlusPathGradientBrush::SetSurroundColors(const gfx::ARGB* AColors, int& ACount) {
  const int points = GetPointCount();
  if (!AColors || ACount <= 0 || points <= 0 || ACount > points) return SetStatus(gfx::InvalidParameter);
  // The native call writes its count into this copy, so the caller's ACount changes only on
  // success. With a brush of 13 points, a count of 14 is refused above and stays 14; a count of 5
  // goes in, and on Ok ACount becomes whatever number the native brush took.
  int taken = ACount;
  const gfx::Status s = SetStatus(Native().setSurroundColors(AColors, &taken));
  if (s == gfx::Ok) ACount = taken;
  return s;
}

gfx::Status TkvGDIPlusPathGradientBrush::SetCenterPoint(const TkvGPoint& APoint) {
  return SetStatus(Native().setCenterPoint(GPointToPointF(APoint)));
}

gfx::Status TkvGDIPlusPathGradientBrush::SetInterpolationColors(const gfx::ARGB* APresetColors,
                                                                const float* ABlendPositions, int ACount) {
  if (ACount <= 0 || !APresetColors || !ABlendPositions) return SetStatus(gfx::InvalidParameter);
  return SetStatus(Native().setInterpolationColors(APresetColors, ABlendPositions, ACount));
}

// A negative width is reported only through the status: the native pen is still built with it. A
// width of 0 is accepted.
TkvGDIPlusPen::TkvGDIPlusPen(gfx::ARGB AColor, float AWidth) : FNativePen{gfx::SolidBrush{AColor}, AWidth} {
  if (AWidth < 0) FStatusOfFunction = gfx::InvalidParameter;
}

TkvGDIPlusPen::TkvGDIPlusPen(const TkvGDIPlusBrush& ABrush, float AWidth) : FNativePen{ABrush.NativeBrush(), AWidth} {
  if (AWidth < 0) FStatusOfFunction = gfx::InvalidParameter;
}

// --- Images ------------------------------------------------------------------------------------------------------------

TkvGDIPlusBitmap::TkvGDIPlusBitmap(plat::TStream& AStream, bool) {
  try {
    // The read is capped at four bytes for each pixel of the largest permitted bitmap plus 1 MiB
    // (1 << 20 = 1,048,576 bytes). The cast comes before the multiplication so that the product is
    // computed in 64 bits. The string must outlive the decoding, since the span below only points
    // into it.
    const std::string data =
        gfx::ReadStreamBytes(AStream, static_cast<std::int64_t>(gfx::kMaxBitmapPixels) * 4 + (1 << 20));
    FNativeImage = std::make_shared<const gfx::Bitmap>(gfx::DecodeImage(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())));
  } catch (const std::exception&) {
    // Reading and decoding share this handler, so any standard exception from either leaves the
    // object without pixels and with this status.
    FStatusOfFunction = gfx::InvalidParameter;
  }
}

TkvGDIPlusBitmap::TkvGDIPlusBitmap(const gfx::Bitmap& ABitmap) {
  if (ABitmap.empty()) {
    FStatusOfFunction = gfx::InvalidParameter;
    return;
  }
  FNativeImage = std::make_shared<const gfx::Bitmap>(ABitmap);
}

// Tests run from header to size to pixels, and each stage ends differently: a bad header gives
// InvalidParameter, a size above the limit gives an oversized image, and a failed conversion gives
// OutOfMemory.
TkvGDIPlusBitmap::TkvGDIPlusBitmap(const TkvBitmapInfo& AInfo, std::span<const uint8_t> AData) {
  const gfx::DibView view = DibViewOf(AInfo, AData);
  if (!view.valid() || AInfo.biPlanes != 1 ||
      (AInfo.biCompression != kvBI_RGB && AInfo.biCompression != kvBI_BITFIELDS)) {
    FStatusOfFunction = gfx::InvalidParameter;
    return;
  }
  try {
    // Must come after the validity test, which vouches for the width and height, and before the
    // conversion, so that no pixels are allocated for a bitmap that is too large.
    gfx::CheckBitmapSize(view.width, view.height);
  } catch (const gfx::EInvalidGraphic&) {
    // The status stays Ok here, so a caller learns of the size from IsOversized or from the
    // OutOfMemory that drawing answers.
    FOversized = true;
    return;
  }
  try {
    FNativeImage = std::make_shared<const gfx::Bitmap>(gfx::DibToBitmap(view));
  } catch (const std::exception&) {
    // FOversized stays false, so this OutOfMemory comes from the constructor's status; drawing the
    // object afterwards answers InvalidParameter, as it has no pixels.
    FStatusOfFunction = gfx::OutOfMemory;
  }
}

// No pixels are stored, so an attempt to draw the object ends in CheckImage with InvalidParameter.
TkvGDIPlusMetaFile::TkvGDIPlusMetaFile(const gfx::Metafile&, bool) { FStatusOfFunction = gfx::NotImplemented; }

// --- The graphics ------------------------------------------------------------------------------------------------------

TkvGDIPlusGraphics::TkvGDIPlusGraphics(gfx::Canvas& ACanvas)
    : FNativeGraphics(std::make_unique<gfx::Graphics>(ACanvas)) {
  // Goes through SetPageUnit so that the native page unit and FSrcUnit start out equal. Offset and
  // interpolation are not set here; that takes a call to InitParams.
  SetPageUnit(gfx::UnitPixel);
}

TkvGDIPlusGraphics::~TkvGDIPlusGraphics() = default;

// The returned status covers the interpolation mode only; a failure to set the pixel offset is
// recorded and shows through GetStatusOfFunction.
gfx::Status TkvGDIPlusGraphics::InitParams() {
  SetPixelOffsetMode(gfx::PixelOffsetModeHalf);
  return SetInterpolationMode(gfx::InterpolationModeNearestNeighbor);
}

gfx::Status TkvGDIPlusGraphics::SetPixelOffsetMode(gfx::PixelOffsetMode AMode) {
  return SetStatus(FNativeGraphics->setPixelOffsetMode(AMode));
}

gfx::Status TkvGDIPlusGraphics::SetInterpolationMode(gfx::InterpolationMode AMode) {
  return SetStatus(FNativeGraphics->setInterpolationMode(AMode));
}

gfx::Status TkvGDIPlusGraphics::SetPageUnit(gfx::Unit AUnit) {
  const gfx::Status s = SetStatus(FNativeGraphics->setPageUnit(AUnit));
  // Updated on success only, so source rectangles keep the last unit the native graphics accepted.
  if (s == gfx::Ok) FSrcUnit = AUnit;
  return s;
}

gfx::Status TkvGDIPlusGraphics::FillRectangle(const TkvGDIPlusBrush& ABrush, const TkvGRect& ARect) {
  return SetStatus(FNativeGraphics->fillRectangle(ABrush.NativeBrush(), ARect));
}

gfx::Status TkvGDIPlusGraphics::FillRectangle(const TkvGDIPlusBrush& ABrush, int X, int Y, int AWidth, int AHeight) {
  return FillRectangle(ABrush, TkvGRect{X, Y, AWidth, AHeight});
}

gfx::Status TkvGDIPlusGraphics::FillPath(const TkvGDIPlusBrush& ABrush, const TkvGDIPlusGraphicsPath& APath) {
  return SetStatus(FNativeGraphics->fillPath(ABrush.NativeBrush(), APath.NativePath()));
}

gfx::Status TkvGDIPlusGraphics::DrawLine(const TkvGDIPlusPen& APen, const TkvGPoint& APoint1,
                                         const TkvGPoint& APoint2) {
  return SetStatus(FNativeGraphics->drawLine(APen.NativePen(), APoint1, APoint2));
}

gfx::Status TkvGDIPlusGraphics::DrawLine(const TkvGDIPlusPen& APen, int X1, int Y1, int X2, int Y2) {
  return DrawLine(APen, TkvGPoint{X1, Y1}, TkvGPoint{X2, Y2});
}

// The oversized test comes first because such an image has no pixels either and would otherwise
// answer InvalidParameter, hiding the sign that tells the caller to draw in tiles. Being static,
// it records nothing; each caller passes the answer to SetStatus.
gfx::Status TkvGDIPlusGraphics::CheckImage(const TkvGDIPlusImage* AImage) {
  if (AImage && AImage->IsOversized()) return gfx::OutOfMemory;
  if (!AImage || !AImage->NativeImage()) return gfx::InvalidParameter;
  return gfx::Ok;
}

gfx::Status TkvGDIPlusGraphics::DrawImage(const TkvGDIPlusImage* AImage, const TkvGPoint* ADestPoints, int ACount) {
  // The points are tested before the image, so an oversized image with a count of 2 answers
  // InvalidParameter, not OutOfMemory. A count of 4 passes here and is left to the native call to
  // answer.
  if (!ADestPoints || (ACount != 3 && ACount != 4)) return SetStatus(gfx::InvalidParameter);
  if (const gfx::Status s = CheckImage(AImage); s != gfx::Ok) return SetStatus(s);
  return SetStatus(FNativeGraphics->drawImage(AImage->NativeImage(), ADestPoints, ACount));
}

gfx::Status TkvGDIPlusGraphics::DrawImage(const TkvGDIPlusImage* AImage, const TkvGPoint* ADestPoints, int ACount,
                                          int ASrcX, int ASrcY, int ASrcWidth, int ASrcHeight,
                                          const TkvGDIPlusImageAttributes* AImageAttributes) {
  if (!ADestPoints || (ACount != 3 && ACount != 4)) return SetStatus(gfx::InvalidParameter);
  if (const gfx::Status s = CheckImage(AImage); s != gfx::Ok) return SetStatus(s);
  // FSrcUnit is kept as an int, hence the cast back to the enumeration. Missing attributes are
  // passed on as a null pointer.
  return SetStatus(FNativeGraphics->drawImage(AImage->NativeImage(), ADestPoints, ACount, ASrcX, ASrcY, ASrcWidth,
                                              ASrcHeight, static_cast<gfx::Unit>(FSrcUnit),
                                              AImageAttributes ? &AImageAttributes->NativeImageAttr() : nullptr));
}

gfx::Status TkvGDIPlusGraphics::DrawImage(const TkvGDIPlusImage* AImage, const TkvGRect& ADestRect, int ASrcX,
                                          int ASrcY, int ASrcWidth, int ASrcHeight,
                                          const TkvGDIPlusImageAttributes* AImageAttributes) {
  if (const gfx::Status s = CheckImage(AImage); s != gfx::Ok) return SetStatus(s);
  return SetStatus(FNativeGraphics->drawImage(AImage->NativeImage(), ADestRect, ASrcX, ASrcY, ASrcWidth, ASrcHeight,
                                              static_cast<gfx::Unit>(FSrcUnit),
                                              AImageAttributes ? &AImageAttributes->NativeImageAttr() : nullptr));
}

// Leaves the image check and the recording to the overload below, so each happens once.
gfx::Status TkvGDIPlusGraphics::DrawImage(const TkvGDIPlusImage* AImage, const TkvGRect& ARect) {
  return DrawImage(AImage, ARect.x, ARect.y, ARect.width, ARect.height);
}

gfx::Status TkvGDIPlusGraphics::DrawImage(const TkvGDIPlusImage* AImage, int X, int Y, int AWidth, int AHeight) {
  if (const gfx::Status s = CheckImage(AImage); s != gfx::Ok) return SetStatus(s);
  return SetStatus(FNativeGraphics->drawImage(AImage->NativeImage(), TkvGRect{X, Y, AWidth, AHeight}));
}
