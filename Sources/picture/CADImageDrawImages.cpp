// The drawing picture: raster and metafile images of IMAGE entities. An upright image is stretched into its pixel
// box; a turned, mirrored, sheared or transparent one goes through the GDI+ subset onto the parallelogram of its
// corners, and a picture too large for one GDI+ call is drawn in tiles. Without the subset only upright images and
// images turned by quarter turns are drawn; others show their frame.
#include <algorithm>
#include <cmath>
#include <optional>

#include "entities/DXFConvImages.h"
#include "foundation/GDIPLUS.h"
#include "foundation/kvBitmap.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionGraphics.h"
#include "foundation/kvFunctionPlane.h"
#include "picture/CADImage.h"
#include "picture/CADImageRender.h"
#include "picture/kvSelection.h"
#include "platform/gfx/BmpIO.h"
#include "platform/gfx/Metafile.h"

using render::CeilInt;
using render::RoundInt;
using render::TScopeExit;

namespace {

// The unit of the tile size of pictures drawn in tiles.
constexpr int ImageTileUnit = 555;

bool IsQuarterTurn(double AAngle)
{
  const double r = std::fmod(std::fabs(AAngle), 90.0);
  return r <= 1e-9 || 90.0 - r <= 1e-9;
}

// APoint moved by ADistance in the direction AAngle (degrees, measured with Y growing downwards).
TFPoint MovedBy(const TFPoint& APoint, double ADistance, double AAngle)
{
  return {APoint.X + ADistance * std::cos(AAngle * kvDegToRad), APoint.Y + ADistance * std::sin(AAngle * kvDegToRad), 0};
}

double PixelDistance(const gfx::Point& A, const gfx::Point& B) { return std::hypot(double(B.x) - A.x, double(B.y) - A.y); }

// The part ASource of a picture as a bitmap of AWidth x AHeight (each pixel the source pixel under its centre); nil
// for a picture that is neither the library's bitmap nor a raster bitmap.
std::unique_ptr<gfx::Bitmap> PictureTile(const gfx::Graphic& APicture, const gfx::Rect& ASource, int AWidth, int AHeight)
{
  if (const auto* dib = dynamic_cast<const TkvBitmap*>(&APicture)) {
    // A nil result here makes DrawImageInTiles stop altogether, not just skip one tile.
    if (!dib->Info()) return nullptr;
    const gfx::DibView view =
        DibViewOf(*dib->Info(), std::span<const uint8_t>(dib->RowData(), dib->ImageData().DataSize()));
    return std::make_unique<gfx::Bitmap>(gfx::DibToBitmap(view, ASource, AWidth, AHeight));
  }
  if (const auto* bitmap = dynamic_cast<const gfx::Bitmap*>(&APicture)) {
    auto tile = std::make_unique<gfx::Bitmap>(AWidth, AHeight);
    gfx::RasterCanvas& canvas = tile->canvas();
    // This mode drops surplus pixels instead of blending them, so a shrunken tile keeps the exact
    // colours that a colour key has to match.
    canvas.setStretchBltMode(gfx::sbmColorOnColor);
    canvas.drawBitmap({0, 0, AWidth, AHeight}, *bitmap, ASource);
    return tile;
  }
  return nullptr;
}

}  // namespace

// The helpers of this file's routines.
class TkvDrawImages {
public:
  static gfx::Point Pixel(const TkvCADImage& APicture, const TFPoint& APoint)
  {
    const TPoint p = APicture.GetPoint(APoint);
    return {p.X, p.Y};
  }

  // The corners Q0 (insertion point), Q1 (end of U), Q2 (opposite corner), Q3 (end of V) and Q0 again.
  static std::array<gfx::Point, 5> Corners(const TkvCADImage& APicture, const TkvDXFImageEnt& AImage)
  {
    const gfx::Point q0 = Pixel(APicture, AImage.GetPoint());
    // GetPoint3 comes before GetPoint2 so that the corners run round the outline; in numeric order
    // the polygon would cross itself. Q0 is repeated to close a polyline, and callers that need a
    // polygon pass only the first four.
    return {q0, Pixel(APicture, AImage.GetPoint1()), Pixel(APicture, AImage.GetPoint3()),
            Pixel(APicture, AImage.GetPoint2()), q0};
  }
};

// ---------------------------------------------------------------------------------------------------------------
// Image entities.

void TkvCADImage::DrawImageEntity(TkvDXFEntity* AEntity)
{
  auto* image = EntityAs<TkvDXFImageEnt>(AEntity);
  if (!image) return;
  if (image->ClipPointsCount() <= 1) {
    DrawRasterImage(AEntity);
    return;
  }
  gfx::Region region = CreatePolylineRegion(image->PolyPoints());
  if (IsIterator) {
    // The inner scope ends before the frame is drawn, so the entity's clip region applies to the
    // image but not to its outline.
    const int saved = SaveEntityDC(AEntity);
    {
      const TScopeExit restore([&]() noexcept { RestoreEntityDC(AEntity, saved); });
      ApplyClipRegion(AEntity, region);
      DrawRasterImage(AEntity);
    }
    if (!FConverter->GetHideWipeouts()) DrawPolylineEntity(AEntity);
    return;
  }
  if (CanvasDrawing()) {
    // The clip region is moved to device coordinates first and only then cut with the clip already
    // set, so the image cannot paint outside what the caller allowed. The guard puts the old clip
    // back, even after an exception, before the frame is drawn below.
    const std::optional<gfx::Region> kept = FCanvas->clip();
    OffsetRegionToDevice(*FCanvas, region);
    if (kept) region &= *kept;
    FCanvas->setClip(region);
    const TScopeExit restore([&]() noexcept { FCanvas->setClip(kept); });
    DrawRasterImage(AEntity);
  } else {
    // No clip is needed without canvas drawing, but the call still matters: DrawRasterImage may
    // fill the selection matrix.
    DrawRasterImage(AEntity);
  }
  if (FConverter->GetDisplayImageFrame()) DrawPolylineEntity(AEntity);
}

void TkvCADImage::DrawRasterImage(TkvDXFEntity* AEntity)
{
  auto* image = EntityAs<TkvDXFImageEnt>(AEntity);
  if (!image || !FShowImages) return;
  const TkvPicture* picture = image->GetPicture();
  if (!picture || !picture->HasGraphic()) return;
  const std::array<gfx::Point, 5> q = TkvDrawImages::Corners(*this, *image);
  double angleU = 0, angleV = 0;
  GetImageAngles(AEntity, angleU, angleV);
  // The whole parallelogram is filled in the selection matrix, not just its outline. The brush
  // goes back to clear afterwards because later drawing shares the same matrix, and Changed
  // follows each change of style.
  if (!image->GetFlagsExBit1() && !FSnapOnlyIterate && IsSelectionMatrixActive()) {
    TkvSelectionMatrix* matrix = MatrixFor(AEntity);
    matrix->Brush().SetStyle(gfx::bsSolid);
    matrix->Changed();
    matrix->Canvas().polygon(std::span<const gfx::Point>(q.data(), 4));
    matrix->Brush().SetStyle(gfx::bsClear);
    matrix->Changed();
  }
  const gfx::Graphic* graphic = nullptr;
  // The result is not tested because GetImageGraphic returns false for a metafile while still
  // handing it over. The pointer alone tells whether there is something to draw.
  GetImageGraphic(AEntity, graphic, std::span<const gfx::Point>(q.data(), 4));
  if (!graphic) return;
  const bool metafile = dynamic_cast<const gfx::Metafile*>(graphic) != nullptr;
  const bool quarterTurn = IsQuarterTurn(angleU);
  // With the library present, only a picture with U at 0 and V at 90 degrees takes the plain path.
  // A turn by 90 fails the test on U although it is a quarter turn, and a shear with V at 60 fails
  // the test on V. An iterator goes this way whatever the angles, since DrawImageWithGDIPlus hands
  // the corners to ExpImageUV.
  if (FLibraryGDIPlusExists && (IsIterator || !quarterTurn || FBadRotation || metafile || image->GetTransparency() ||
                                std::fabs(angleU) > 1e-9 || std::fabs(angleV - 90) > 1e-9)) {
    DrawImageWithGDIPlus(AEntity, *graphic, q);
    return;
  }
  // The member itself is enlarged, and DrawImageGraphic then uses the larger box for its clip and
  // its inversion. The GDI+ branch has already returned and does not see this change.
  FIRect.right += 1;
  FIRect.bottom += 1;
  if (quarterTurn && !FBadRotation)
    DrawImageGraphic(AEntity, *graphic, std::span<const gfx::Point>(q.data(), 4));
  else
    OutPolyline(nullptr, q);
}

void TkvCADImage::DrawImageGraphic(TkvDXFEntity* AEntity, const gfx::Graphic& AGraphic, std::span<const gfx::Point>)
{
  std::optional<gfx::Region> kept;
  // Metafile records can draw beyond the picture's bounds, so they are confined to the image box.
  // A raster image needs no such clip.
  const bool clip = dynamic_cast<const gfx::Metafile*>(&AGraphic) && FCanvas && !IsIterator;
  if (clip) {
    kept = FCanvas->clip();
    gfx::Region box(FIRect);
    OffsetRegionToDevice(*FCanvas, box);
    if (kept) box &= *kept;
    FCanvas->setClip(box);
  }
  {
    const TScopeExit restore([&]() noexcept {
      if (clip) FCanvas->setClip(kept);
    });
    OutImage(AGraphic);
  }
  const auto* image = EntityAs<TkvDXFImageEnt>(AEntity);
  // On a black background a monochrome image is inverted in place, so this must follow OutImage.
  // The clip has been restored by then.
  if (image && image->IsMonoChrome() && FBackgroundColor == 0 && CanvasDrawing()) FCanvas->invertRect(FIRect);
}

void TkvCADImage::DrawImageWithGDIPlus(TkvDXFEntity* AEntity, const gfx::Graphic& AGraphic,
                                       std::span<const gfx::Point> ACorners)
{
  auto* image = EntityAs<TkvDXFImageEnt>(AEntity);
  if (!image || ACorners.size() < 4) return;
  // GDI+ places a picture by three corners and works out the fourth. The top row lies along the
  // end of V, so q3 is the upper left, and the upper right is q1 + q3 - q0. With q0 (10,110), q1
  // (210,110) and q3 (10,10) that gives (210,10).
  const gfx::Point q0 = ACorners[0], q1 = ACorners[1], q2 = ACorners[2], q3 = ACorners[3];
  if (IsIterator) {
    // The order differs from the outline: origin, end of U, end of V, then the opposite corner.
    if (ExpImageUV) ExpImageUV(q0, q1, q3, q2, AGraphic);
    return;
  }
  if (!FCanvas || !CanvasDrawing()) return;
  // The GDI+ image is created at the first draw and kept by the entity. If creation yields
  // nothing, the outline is drawn instead.
  if (!image->GetGDIPImage()) image->CreateGDIPImage();
  const TkvGDIPlusImage* gdip = image->GetGDIPImage();
  if (!gdip) {
    const gfx::Point outline[5] = {q0, q1, q2, q3, q0};
    FCanvas->polyline(outline);
    return;
  }
  // Upper-left, upper-right, lower-left.
  const gfx::Point dest[3] = {q3, {q1.x + q3.x - q0.x, q1.y + q3.y - q0.y}, q0};
  try {
    TkvGDIPlusGraphics graphics(*FCanvas);
    graphics.InitParams();
    // The colour key test and the source size use the entity's own picture, because AGraphic may
    // be the reduced copy chosen by GetImageGraphic.
    const gfx::Graphic* own = image->GetPicture() ? image->GetPicture()->GetGraphic() : nullptr;
    const auto* dib = dynamic_cast<const TkvBitmap*>(own);
    std::optional<TkvGDIPlusImageAttributes> attributes;
    gfx::Status status = gfx::Ok;
    if (dib && (image->GetTransparency() || dib->GetROPCode() != gfx::SRCCOPY)) {
      attributes.emplace();
      const gfx::ARGB key = ColorRefToGDIPlusColor(image->GetTransparentColor());
      // The same colour as lower and upper bound makes exactly that one colour transparent.
      attributes->SetColorKey(key, key, gfx::ColorAdjustTypeBitmap);
      status = graphics.DrawImage(gdip, dest, 3, 0, 0, dib->width(), dib->height(), &*attributes);
    } else {
      status = graphics.DrawImage(gdip, dest, 3);
    }
    // Only this status leads to tiles. The attributes go along so that the tiles are keyed like
    // the whole picture.
    if (status == gfx::OutOfMemory) DrawImageInTiles(AEntity, ACorners, attributes ? &*attributes : nullptr);
  } catch (const std::exception&) {
    // What GDI+ cannot draw is left undrawn.
  }
}

void TkvCADImage::DrawImageInTiles(TkvDXFEntity* AEntity, std::span<const gfx::Point> ACorners,
                                   const TkvGDIPlusImageAttributes* AAttributes)
{
  auto* image = EntityAs<TkvDXFImageEnt>(AEntity);
  const gfx::Graphic* picture = image && image->GetPicture() ? image->GetPicture()->GetGraphic() : nullptr;
  if (!picture || ACorners.size() < 4 || !FCanvas) return;
  const int width = picture->width(), height = picture->height();
  if (width <= 0 || height <= 0) return;
  // Device pixels per source pixel along U; ky is the same along V.
  const double kx = PixelDistance(ACorners[0], ACorners[1]) / width;
  const double ky = PixelDistance(ACorners[0], ACorners[3]) / height;
  double angleU = 0, angleV = 0;
  GetImageAngles(AEntity, angleU, angleV);
  // The longer side sets the number of tiles each way. For 5001 x 3000, 5001 / 555 rounds up to 10
  // and its root up to 4, so tiles are 1250 x 750.
  const int d = std::max(1, CeilInt(double(std::max(width, height)) / ImageTileUnit));
  const int n = std::max(1, CeilInt(std::sqrt(double(d))));
  const int tileWidth = std::max(1, width / n), tileHeight = std::max(1, height / n);
  // Integer division can leave a remainder, which gets a narrow column of its own: 5001 / 1250
  // gives 4 columns plus one that is a single pixel wide.
  const int columns = width / tileWidth + (width % tileWidth != 0 ? 1 : 0);
  const int rows = height / tileHeight + (height % tileHeight != 0 ? 1 : 0);
  TkvGDIPlusGraphics graphics(*FCanvas);
  graphics.InitParams();
  const TFPoint q0{double(ACorners[0].x), double(ACorners[0].y), 0};
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      const int x0 = i * tileWidth, y0 = j * tileHeight;
      const int x1 = i == columns - 1 ? width : std::min(width, x0 + tileWidth);
      const int y1 = j == rows - 1 ? height : std::min(height, y0 + tileHeight);
      if (x1 <= x0 || y1 <= y0) continue;
      // Q0 is the lower left corner while row 0 is the picture's top, so the walk along V covers
      // the height still below the row. Subtracting from 360 suits MovedBy, where Y grows
      // downwards: V at 90 becomes 270, which moves up the screen.
      const TFPoint u = MovedBy(MovedBy(q0, i * tileWidth * kx, 360 - angleU), (height - j * tileHeight) * ky,
                                360 - angleV);
      // The corner is rounded before the other two are measured from it, so its fraction does not
      // alter the tile's size. 180 - angleV points opposite to the step along V above, back down
      // the tile.
      const TFPoint upperLeft{double(RoundInt(u.X)), double(RoundInt(u.Y)), 0};
      const TFPoint lowerLeft = MovedBy(upperLeft, (y1 - y0) * ky, 180 - angleV);
      const TFPoint upperRight = MovedBy(upperLeft, (x1 - x0) * kx, 360 - angleU);
      // Each tile is taken at most at the size it is shown.
      const int w = std::clamp(CeilInt((x1 - x0) * kx) + 1, 1, x1 - x0);
      // 750 source rows at ky 0.5 need 376 rows; at ky 2 the 1501 asked for are cut back to 750,
      // leaving the enlargement to GDI+.
      const int h = std::clamp(CeilInt((y1 - y0) * ky) + 1, 1, y1 - y0);
      try {
        const std::unique_ptr<gfx::Bitmap> tile = PictureTile(*picture, {x0, y0, x1, y1}, w, h);
        // The kind of picture is the same for each tile, so no later one could succeed either.
        if (!tile) return;
        const TkvGDIPlusBitmap bitmap(*tile);
        const gfx::Point dest[3] = {{RoundInt(upperLeft.X), RoundInt(upperLeft.Y)},
                                    {RoundInt(upperRight.X), RoundInt(upperRight.Y)},
                                    {RoundInt(lowerLeft.X), RoundInt(lowerLeft.Y)}};
        graphics.DrawImage(&bitmap, dest, 3, 0, 0, w, h, AAttributes);
      } catch (const std::exception&) {
        // A tile that cannot be made is left out.
      }
    }
}

// The angles are taken between transformed points, so they include the rotation of the view. An
// entity that is not an image gets the upright pair, 0 and 90.
void TkvCADImage::GetImageAngles(TkvDXFEntity* AEntity, double& AAngleU, double& AAngleV) const
{
  AAngleU = 0;
  AAngleV = 90;
  const auto* image = EntityAs<TkvDXFImageEnt>(AEntity);
  if (!image) return;
  const TFPoint origin = GetFPoint(image->GetPoint());
  AAngleU = GetAngleOfVector(origin, GetFPoint(image->GetPoint1()), auDegrees, 1e-9, 1, -1);
  AAngleV = GetAngleOfVector(origin, GetFPoint(image->GetPoint2()), auDegrees, 1e-9, 1, -1);
}

bool TkvCADImage::GetImageGraphic(TkvDXFEntity* AImage, const gfx::Graphic*& AGraphic,
                                  std::span<const gfx::Point> ACorners)
{
  AGraphic = nullptr;
  auto* image = EntityAs<TkvDXFImageEnt>(AImage);
  TkvPicture* picture = image ? image->GetPicture() : nullptr;
  if (!picture || !picture->GetGraphic()) return false;
  AGraphic = picture->GetGraphic();
  if (dynamic_cast<const gfx::Metafile*>(AGraphic)) return false;
  if (CachingRasterMode == crmNone || ACorners.size() < 4) return true;
  // The conversion may replace the picture's graphic, so the pointer is fetched again rather than
  // reused.
  image->ConvertToBitmap();
  AGraphic = picture->GetGraphic();
  if (!AGraphic) return false;
  // The reduced copy when the image is shown at a quarter (or an eighth) of its size or less.
  const double along = PixelDistance(ACorners[0], ACorners[1]), across = PixelDistance(ACorners[0], ACorners[3]);
  const double w = AGraphic->width(), h = AGraphic->height();
  int scale = 0;
  // Both directions must be small enough. A 4000 x 3000 picture shown at 480 x 360 takes scale 8
  // in the double cache mode; at 480 x 400 the height exceeds 375, so it takes 4.
  if (CachingRasterMode == crmDoubleCache && along <= w / 8 && across <= h / 8)
    scale = 8;
  else if (along <= w / 4 && across <= h / 4)
    scale = 4;
  if (scale != 0) {
    // The reduced copy is rebuilt only when the scale changes or none exists. It stays with the
    // entity, and if none results the full graphic is used.
    if (scale != image->GetScaleMode() || !image->GetDrawBitmap()) image->UpdateDrawBitmap(scale);
    if (const TkvBitmap* reduced = image->GetDrawBitmap()) AGraphic = reduced;
  }
  return true;
}
