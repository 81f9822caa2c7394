// PNG and JPEG pictures (decoded by libpng and libjpeg into a gfx::Bitmap) and the PNG writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "platform/gfx/Bitmap.h"

namespace gfx {

class RasterCanvas;

// A picture decoded into 32-bit pixels with alpha; drawn with source-over alpha.
class RasterGraphic : public Graphic {
public:
  int width() const override { return FBitmap.width(); }
  int height() const override { return FBitmap.height(); }
  const Bitmap& bitmap() const { return FBitmap; }
  void draw(Canvas& canvas, const Rect& r) const override;
  // Into a Bitmap (32 bits, alpha kept).
  bool assignTo(Graphic& dest) const override;

protected:
  Bitmap FBitmap;
};

class PngGraphic : public RasterGraphic {
public:
  void assign(const Graphic& source) override;  // another PNG picture or a Bitmap
  void loadFromStream(plat::TStream& in) override;
  void saveToStream(plat::TStream& out) const override;
  std::unique_ptr<Graphic> clone() const override { return std::make_unique<PngGraphic>(*this); }
  // The one colour the file marks fully transparent (its tRNS chunk: the grey or RGB value, or the first palette
  // entry with alpha 0), when it has one.
  std::optional<TColor> transparentColor() const { return FTransparentColor; }

private:
  std::optional<TColor> FTransparentColor;
};

// The single transparent colour of PNG data (see PngGraphic::transparentColor); none for damaged chunk lists and
// for a header whose bit depth PNG does not have for its colour type.
std::optional<TColor> PngTransparentColor(std::span<const std::uint8_t> data);

// Keeps the compressed data it was loaded from and saves exactly that.
class JpegGraphic : public RasterGraphic {
public:
  void assign(const Graphic& source) override;  // another JPEG picture
  void loadFromStream(plat::TStream& in) override;
  void saveToStream(plat::TStream& out) const override;
  std::unique_ptr<Graphic> clone() const override { return std::make_unique<JpegGraphic>(*this); }

private:
  std::vector<std::uint8_t> FData;
};

// Decoders: a damaged or hostile file, or one larger than the bitmap limits, raises EInvalidGraphic (the size is
// checked from the header, before the pixels are allocated).
Bitmap DecodePng(std::span<const std::uint8_t> data);
Bitmap DecodeJpeg(std::span<const std::uint8_t> data);
// A picture held in memory, told by its signature: BMP, PNG or JPEG through the decoders (and their limits); any
// other data raises EInvalidGraphic.
Bitmap DecodeImage(std::span<const std::uint8_t> data);

// PNG with alpha, for pictures a person should look at. Raises plat::EWriteError.
std::vector<std::uint8_t> EncodePng(const Bitmap& bitmap);
void WritePng(const Bitmap& bitmap, const std::filesystem::path& file);
void WritePng(const RasterCanvas& canvas, const std::filesystem::path& file);

}  // namespace gfx
