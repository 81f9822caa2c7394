// Raster images: the picture as a TkvBitmap, the reduced drawing bitmap, the GDI+ image and quarter turns.
#include <algorithm>
#include <cmath>

#include "document/DXFConvDocument.h"
#include "entities/DXFConvImages.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionGraphics.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/RasterCanvas.h"

namespace {

// The pixel format a drawn copy of AGraphic takes: its own for a bitmap of a real format, else 24 bits.
gfx::PixelFormat DrawnCopyFormat(const gfx::Graphic& AGraphic)
{
  // Device and custom formats describe no fixed layout a new bitmap could be created with, so
  // those pictures are drawn at 24 bits; a 1-bit picture stays 1-bit.
  const gfx::PixelFormat format = AGraphic.pixelFormat();
  return format == gfx::pfDevice || format == gfx::pfCustom ? gfx::pf24bit : format;
}

// AGraphic drawn stretched onto a AWidth x AHeight bitmap of AFormat (halftone stretching), as a TkvBitmap.
std::unique_ptr<TkvBitmap> DrawnKvBitmap(const gfx::Graphic& AGraphic, int AWidth, int AHeight,
                                         gfx::PixelFormat AFormat)
{
  gfx::Bitmap target(AWidth, AHeight, AFormat);
  // The stretch mode has to be set before the draw below, which is what uses it.
  target.canvas().setStretchBltMode(gfx::sbmHalftone);
  AGraphic.draw(target.canvas(), gfx::Rect{0, 0, AWidth, AHeight});
  auto result = std::make_unique<TkvBitmap>();
  result->assign(target);
  return result;
}

// A full-size TkvBitmap copy of a picture: a platform bitmap's pixels in its format, a raster picture (PNG, JPEG)
// through a platform bitmap of its pixels; a metafile, or a copy that fails, through GraphicToBitmap. Nil when
// nothing works.
std::unique_ptr<TkvBitmap> KvBitmapCopy(const gfx::Graphic& AGraphic)
{
  // A metafile holds drawing commands, not pixels, so it goes straight to the drawn copy at the
  // end.
  if (!dynamic_cast<const gfx::Metafile*>(&AGraphic)) {
    try {
      auto result = std::make_unique<TkvBitmap>();
      if (const auto* bitmap = dynamic_cast<const gfx::Bitmap*>(&AGraphic)) {
        result->assign(*bitmap);
        return result;
      }
      gfx::Bitmap pixels;
      // When this answers false, control leaves the try block and reaches the same fallback as an
      // exception does.
      if (AGraphic.assignTo(pixels)) {
        result->assign(pixels);
        return result;
      }
    } catch (...) {
      // The drawn copy below.
    }
  }
  std::unique_ptr<gfx::Graphic> drawn = GraphicToBitmap(AGraphic, false);
  if (auto* kv = dynamic_cast<TkvBitmap*>(drawn.get())) {
    // Ownership moves only after the cast has succeeded; a graphic of another type stays with
    // drawn and is freed on return.
    drawn.release();
    return std::unique_ptr<TkvBitmap>(kv);
  }
  return nullptr;
}

// Divides both sides by AFactor, then shrinks them in proportion if the larger still exceeds the
// cap. With factor 4, 40000 x 20000 becomes 10000 x 5000 and then 4096 x 2048; a 3-pixel side
// divides to 0 and is raised to 1. Exceptions end as nil.
std::unique_ptr<TkvBitmap> ReducedBitmap(const gfx::Graphic& AGraphic, int AFactor)
{
  try {
    if (AGraphic.empty()) return nullptr;
    int64_t w = std::max(AGraphic.width() / AFactor, 1), h = std::max(AGraphic.height() / AFactor, 1);
    const int64_t larger = std::max(w, h);
    if (larger > ImageDrawBitmapSide) {
      // The 64-bit sides keep the product from overflowing, and larger was taken beforehand, so
      // changing w does not disturb the ratio used for h.
      w = std::max<int64_t>(w * ImageDrawBitmapSide / larger, 1);
      h = std::max<int64_t>(h * ImageDrawBitmapSide / larger, 1);
    }
    return DrawnKvBitmap(AGraphic, static_cast<int>(w), static_cast<int>(h), DrawnCopyFormat(AGraphic));
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

std::unique_ptr<TkvBitmap> ReducedBitmap4(const gfx::Graphic& AGraphic) { return ReducedBitmap(AGraphic, 4); }

std::unique_ptr<TkvBitmap> ReducedBitmap8(const gfx::Graphic& AGraphic) { return ReducedBitmap(AGraphic, 8); }

void TkvDXFImageEnt::ConvertToBitmap()
{
  gfx::Graphic* graphic = FPicture ? FPicture->GetGraphic() : nullptr;
  if (!graphic || dynamic_cast<TkvBitmap*>(graphic)) return;
  std::unique_ptr<TkvBitmap> bitmap = KvBitmapCopy(*graphic);
  if (!bitmap) return;
  // Read the old graphic's transparency now: SetGraphic frees that graphic, and pointers to it
  // held by callers dangle afterwards.
  bitmap->setTransparent(graphic->transparent());
  FPicture->SetGraphic(std::move(bitmap));
}

void TkvDXFImageEnt::UpdateDrawBitmap(int AScaleMode)
{
  // Cleared before the checks, so a picture that is missing, empty or too small leaves no stale
  // reduction behind.
  FScaleMode = 0;
  FBitMap.reset();
  const gfx::Graphic* graphic = FPicture ? FPicture->GetGraphic() : nullptr;
  if (!graphic || graphic->empty()) return;
  const int w = graphic->width(), h = graphic->height();
  // The limit is about 20.13 million pixels: 5000 x 4000 (ratio 1.19) gets no reduced bitmap, 5000
  // x 4100 (1.22) does. Multiplying as doubles avoids integer overflow.
  if (!(static_cast<double>(w) * static_cast<double>(h) / ImageDrawBitmapPixels > 1.2)) return;
  try {
    if (graphic->pixelFormat() == gfx::pf1bit) {
      ConvertToBitmap();
      // The conversion may have replaced and freed the graphic, so the pointer must be fetched
      // again.
      graphic = FPicture->GetGraphic();
      if (AScaleMode == 4) {
        FScaleMode = 4;
        FBitMap = ReducedBitmap4(*graphic);
      } else if (AScaleMode == 8) {
        FScaleMode = 8;
        FBitMap = ReducedBitmap8(*graphic);
      }
    } else {
      // Above the pixel limit the longer side always exceeds 4096, so this only ever shrinks: 8000
      // x 3000 becomes 4096 x 1536.
      const int64_t larger = std::max(w, h);
      const int tw = static_cast<int>(std::max<int64_t>(int64_t{w} * ImageDrawBitmapSide / larger, 1));
      const int th = static_cast<int>(std::max<int64_t>(int64_t{h} * ImageDrawBitmapSide / larger, 1));
      FBitMap = DrawnKvBitmap(*graphic, tw, th, DrawnCopyFormat(*graphic));
    }
  } catch (...) {
    FBitMap.reset();
  }
  if (FBitMap) FBitMap->setTransparent(GetTransparency());
}

void TkvDXFImageEnt::CreateGDIPImage()
{
  if (FGDIPImage || !FPicture || !FPicture->GetGraphic()) return;
  std::unique_ptr<TkvGDIPlusImage> image;
  try {
    if (const auto* metafile = dynamic_cast<const gfx::Metafile*>(FPicture->GetGraphic())) {
      image = std::make_unique<TkvGDIPlusMetaFile>(*metafile);
    } else {
      // This replaces the graphic inside the picture shown, so for a definition's picture the
      // other images showing it get the converted bitmap too.
      ConvertToBitmap();
      const auto* picture = dynamic_cast<const TkvBitmap*>(FPicture->GetGraphic());
      if (!picture || picture->empty()) return;
      // A copy that shares the picture's pixels until it changes them: the picture itself stays as it is.
      TkvBitmap source(*picture);
      const TPixelFormat format = source.GetPixelFormat();
      if (format == pfDevice || format == pfCustom) {
        gfx::Bitmap redrawn(source.width(), source.height(), gfx::pf24bit);
        source.draw(redrawn.canvas(), gfx::Rect{0, 0, source.width(), source.height()});
        source.assign(redrawn);
      }
      // Only the local copy is recoloured. The format was read before any redraw, so a bitmap
      // redrawn at 24 bits never enters here.
      if (format == pf1bit && source.GetROPCode() != RopCodeOfIndex(0xCC)) {
        const gfx::TColor colors[] = {gfx::clWhite, gfx::clBlack};
        source.SetColors(colors);
      }
      const TkvBitmapInfo* info = source.Info();
      if (!info) return;
      image = std::make_unique<TkvGDIPlusBitmap>(
          *info, std::span<const uint8_t>(source.RowData(), source.ImageData().DataSize()));
    }
  } catch (...) {
    return;
  }
  if (image && image->GetStatusOfFunction() == gfx::Ok) FGDIPImage = std::move(image);
}

bool TkvDXFImageEnt::RotateImage(TkvDXFConverter* AConverter, double AAngle)
{
  // Integer division drops the part below a quarter turn after rounding: 100 gives 90, 450 gives
  // 90, 89.6 rounds to 90 and turns, 89.4 gives 0.
  const int turn = RoundToInt32(FloatMod(AAngle, 360)) / 90 * 90;
  if (turn == 0) return false;
  // A shared picture is copied first, so that turning the pixels does not turn them for the
  // definition's other images.
  if (FPicture && !OwnsPicture()) {
    FOwnPicture = std::make_unique<TkvPicture>();
    FOwnPicture->AssignGraphic(FPicture->GetGraphic());
    FPicture = FOwnPicture.get();
  }
  FBitMap.reset();
  FScaleMode = 0;
  FGDIPImage.reset();
  ConvertToBitmap();
  // Taken after the conversion and before the pixels turn, for the comparison at the clip points.
  const int oldWidth = FPicture ? FPicture->Width() : 0;
  if (auto* bitmap = FPicture ? dynamic_cast<TkvBitmap*>(FPicture->GetGraphic()) : nullptr) bitmap->Rotate(turn);
  // The centre must be taken while the point, vectors and size still describe the old frame.
  const TFPoint centre = MidPoint(GetPoint1(), GetPoint2());
  const TFMatrix rotation = RotationMatrixZ(turn);
  FUVector = TransformVector(FUVector, rotation);
  FVVector = TransformVector(FVVector, rotation);
  const TFPoint size = TransformVector(FSize, rotation);
  // Turning the size as a vector swaps its sides for a quarter turn and may make them negative:
  // (4, 2) turned by 90 is (-2, 4), stored as (2, 4).
  FSize = {std::fabs(size.X), std::fabs(size.Y), std::fabs(size.Z)};
  const TFPoint half = ScalePoint(SumFPoints(ScalePoint(FUVector, FSize.X), ScalePoint(FVVector, FSize.Y)), 0.5);
  // Steps back from the centre by half the new diagonal. A 4 x 2 frame at (0, 0) has centre (2,
  // 1); after 90 degrees U is (0, 1), V is (-1, 0) and half is (-2, 1), so the point becomes (4,
  // 0) and the frame covers the same rectangle.
  FPoint = SubtractPoint(centre, half);
  // A changed width shows that the picture's sides were exchanged, so the rectangle's corner
  // coordinates are exchanged too; a half turn keeps the width and leaves them alone.
  if (FClippingBoundaryType == ClippingBoundaryRectangular && FPicture && FPicture->Width() != oldWidth)
    for (size_t i = 0; i < std::min<size_t>(FClipPoints.size(), 2); ++i)
      std::swap(FClipPoints[i].X, FClipPoints[i].Y);
  if (AConverter) Loaded(AConverter);
  return true;
}
