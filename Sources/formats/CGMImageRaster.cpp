// The CGM picture's raster images: CELL ARRAY and the tile arrays (BEGIN TILE ARRAY, BITONAL TILE, TILE, END TILE
// ARRAY), decoded by the tile decompressor into a bitmap shown by an image entity.
#include <cmath>

#include "document/DXFConvDocument.h"
#include "entities/DXFConvImages.h"
#include "formats/CGMImageBuilder.h"

namespace {

gfx::PixelFormat CgmPixelFormatOfBits(int ABits)
{
  switch (ABits) {
    case 1: return gfx::pf1bit;
    case 4: return gfx::pf4bit;
    case 8: return gfx::pf8bit;
    case 15: return gfx::pf15bit;
    case 16: return gfx::pf16bit;
    case 24: return gfx::pf24bit;
    case 32: return gfx::pf32bit;
    default: return gfx::pfCustom;
  }
}

// Whether a raster of AWidth x AHeight cells may be decoded: both counts positive and the pixels within the cap.
bool CgmRasterFits(int64_t AWidth, int64_t AHeight)
{
  return AWidth > 0 && AHeight > 0 && AWidth * AHeight <= kvCgmMaxRasterPixels;
}

}  // namespace

void TkvCGMPictureBuilder::AddImage(const gfx::Bitmap& ABitmap, const TFPoint& APoint, const TFPoint& AU,
                                    const TFPoint& AV)
{
  TkvDXFEntity* block = CurrentBlock();
  if (!block || ABitmap.empty()) return;
  TObjectPtr<TkvDXFImageEnt> image(new TkvDXFImageEnt());
  FDoc.DoCreate(image.get());
  const double width = ABitmap.width(), height = ABitmap.height();
  // The image keeps the library's own DIB of the pixels, made once here and shared by the image: a tile array of
  // millions of pixels is not copied as a surface first. Should the DIB fail, the image converts a copy itself.
  try {
    TkvBitmap picture;
    picture.assign(ABitmap);
    picture.setTransparent(ABitmap.transparent());
    image->SetImage(&picture);
  } catch (...) {
    image->SetImage(&ABitmap);
    image->ConvertToBitmap();
  }
  image->SetPoint(APoint);
  image->SetSize({width, height, 0});
  image->SetUVector({AU.X / width, AU.Y / width, 0});
  image->SetVVector({AV.X / height, AV.Y / height, 0});
  TkvDXFImageEnt* added = image.get();
  if (block->AddEntity(added) < 0) return;
  image.release();
  FDoc.Loads(added);
}

void TkvCGMPictureBuilder::DoCellArray()
{
  TkvCGMReader& reader = *Reader();
  reader.SaveColorParams();
  struct TRestore {
    TkvCGMReader& Reader;
    ~TRestore() { Reader.RestoreColorParams(); }
  } restore{reader};
  const TFPoint p = reader.ReadP();
  const TFPoint q = reader.ReadP();
  const TFPoint r = reader.ReadP();
  const int32_t nx = reader.ReadI();
  const int32_t ny = reader.ReadI();
  if ((nx == 0 && ny == 0) || nx > 32768 || ny > 32768) return;
  // The pixels are capped before anything is allocated: 32768 x 32768 cells would pass the bounds above.
  if (!CgmRasterFits(nx, ny)) return;
  const int32_t bits = reader.ReadCO_Precision();
  reader.SetRangeColourByPrecision();
  const int32_t mode = reader.ReadRepresentationMode();
  const TkvPrecisions& precision = reader.Precision();
  int pixelBits;
  if (precision.ColourSelectionMode() == cmDirect) {
    pixelBits = precision.ColourModel() == cmlRGB ? bits * 3 : 24;
  } else {
    pixelBits = bits < 9 ? bits : 24;
  }
  const gfx::PixelFormat format = CgmPixelFormatOfBits(pixelBits);
  if (format == gfx::pfCustom) return;
  TkvDecompressor decompressor;
  decompressor.SetProcReadColor([&reader] { return reader.ReadColor(); });
  decompressor.SetProcReadAlignBytes([&reader] { reader.AlignBytes(); });
  decompressor.SetNumberOfCells({nx, ny});
  decompressor.SetCompression(mode == 0 ? ctRLE : ctUncompressed);
  if (!decompressor.BeforeDecompress(format) || !decompressor.Execute({0, 0}, reader, false)) return;
  decompressor.AfterDecompress();
  // P is the first cell's corner, Q the opposite corner, R the end of the first row.
  const TFPoint point{p.X + q.X - r.X, p.Y + q.Y - r.Y, 0};
  AddImage(decompressor.Bitmap(), point, {r.X - p.X, r.Y - p.Y, 0}, {r.X - q.X, r.Y - q.Y, 0});
}

void TkvCGMPictureBuilder::DoBeginTileArray()
{
  TkvCGMReader& reader = *Reader();
  auto tiles = std::make_unique<TkvCgmTileArray>();
  FTileArray.reset();
  tiles->Position = reader.ReadP();
  const TFPoint direction = reader.ReadDirection();
  tiles->CellPathDirection = static_cast<int>(direction.X);
  tiles->LineProgressionDirection = static_cast<int>(direction.Y);
  tiles->Tiles.x = reader.ReadI();
  tiles->Tiles.y = reader.ReadI();
  tiles->CellsPerTile.x = reader.ReadI();
  tiles->CellsPerTile.y = reader.ReadI();
  tiles->CellSizePath = reader.ReadR();
  tiles->CellSizeLine = reader.ReadR();
  tiles->ImageOffsetPath = reader.ReadI();
  tiles->ImageOffsetLine = reader.ReadI();
  tiles->CellsPath = reader.ReadI();
  tiles->CellsLine = reader.ReadI();
  const int64_t width = int64_t{tiles->Tiles.x} * tiles->CellsPerTile.x;
  const int64_t height = int64_t{tiles->Tiles.y} * tiles->CellsPerTile.y;
  if (tiles->Tiles.x <= 0 || tiles->Tiles.y <= 0 || !CgmRasterFits(width, height)) return;
  tiles->Decompressor = std::make_unique<TkvDecompressor>();
  tiles->Decompressor->SetNumberOfCells(tiles->CellsPerTile);
  tiles->Decompressor->SetNumberOfTiles(tiles->Tiles);
  if (!tiles->Decompressor->BeforeDecompress(gfx::pf1bit)) return;
  FTileArray = std::move(tiles);
}

void TkvCGMPictureBuilder::DoTile(bool ABitonal)
{
  if (!FTileArray || !FTileArray->Decompressor) return;
  TkvCGMReader& reader = *Reader();
  TkvCgmTileArray& tiles = *FTileArray;
  TkvDecompressor& decompressor = *tiles.Decompressor;
  const int32_t compression = reader.ReadIX();
  decompressor.SetCompression(compression >= 0 && compression <= 10 ? TkvCgmCompressionType(compression)
                                                                    : ctReserved);
  tiles.RowPadding = reader.ReadI();
  const int k = tiles.TilesRead++;
  const gfx::Point offset{(k % tiles.Tiles.x) * tiles.CellsPerTile.x, (k / tiles.Tiles.x) * tiles.CellsPerTile.y};
  if (ABitonal) {
    decompressor.SetBackground(reader.ReadCO());
    decompressor.SetForeground(reader.ReadCO());
    // One tile that is the whole array has no row padding.
    if (tiles.Tiles.x == 1 && tiles.Tiles.y == 1 && tiles.CellsPerTile.x == tiles.CellsPath &&
        tiles.CellsPerTile.y == tiles.CellsLine)
      tiles.RowPadding = 0;
    decompressor.ApplyPadding(tiles.RowPadding);
    decompressor.Execute(offset, reader, true);
    return;
  }
  reader.SaveColorParams();
  struct TRestore {
    TkvCGMReader& Reader;
    ~TRestore() { Reader.RestoreColorParams(); }
  } restore{reader};
  reader.ReadCO_Precision();
  decompressor.Execute(offset, reader, true);
}

void TkvCGMPictureBuilder::DoEndTileArray()
{
  std::unique_ptr<TkvCgmTileArray> tiles = std::move(FTileArray);
  if (!tiles || !tiles->Decompressor) return;
  tiles->Decompressor->AfterDecompress();
  const gfx::Bitmap& bitmap = tiles->Decompressor->Bitmap();
  const double sx = tiles->CellSizePath != 0 ? 1 / tiles->CellSizePath : 1;
  const double sy = tiles->CellSizeLine != 0 ? 1 / tiles->CellSizeLine : 1;
  const double c = 90.0 * tiles->CellPathDirection * M_PI / 180.0;
  const double v = (180.0 * tiles->LineProgressionDirection + 270.0) * M_PI / 180.0;
  // Rows run from the position along the line progression; the image's V runs from its last row back to the first.
  const double h = bitmap.height() * sy;
  const TFPoint line{std::cos(v), std::sin(v), 0};
  const TFPoint point{tiles->Position.X + line.X * h, tiles->Position.Y + line.Y * h, 0};
  AddImage(bitmap, point, {std::cos(c) * sx * bitmap.width(), std::sin(c) * sx * bitmap.width(), 0},
           {-line.X * h, -line.Y * h, 0});
}
