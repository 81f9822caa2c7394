// The preview section: the picture's 180 x 85 preview (DrawPreviewDib: stretch-drawn without antialiasing, reduced
// to 8 bits over the fixed palette), saved as a BMP file, and stored as two
// entries: 80 zero bytes of header data and the BMP without its 14-byte file header. The entries' starts are file
// offsets, so they move with everything in front of the section.
#include "dwg-write/CADtoDWG.h"

#include "document/DXFConv.h"
#include "picture/CADImage.h"
#include "picture/PreviewBitmap.h"
#include "platform/gfx/BmpIO.h"

namespace {

constexpr uint32_t kHeaderDataSize = 80;
constexpr size_t kBmpFileHeaderSize = 14;

}  // namespace

void TkvCADtoDWG::WriteDWGPreview(uint32_t AFileOffset)
{
  plat::TMemoryStream saved;
  gfx::WriteBmp(FCADImage ? DrawPreviewDib(*FCADImage) : BlankPreviewDib(0xFFFFFF), saved);
  const std::vector<uint8_t>& bmp = saved.Bytes();
  const auto bitmapSize = static_cast<uint32_t>(bmp.size() - kBmpFileHeaderSize);

  TkvDWGBits bits;
  bits.WriteSentinel(kvDWGPreviewBeginSentinel);
  const int64_t sizeAt = bits.GetPosition();
  bits.WriteRL(0);
  bits.WriteRC(2);  // entries
  bits.WriteRC(1);  // header data
  const int64_t headerStartAt = bits.GetPosition();
  bits.WriteRL(0);
  bits.WriteRL(kHeaderDataSize);
  bits.WriteRC(2);  // bitmap
  const int64_t bitmapStartAt = bits.GetPosition();
  bits.WriteRL(0);
  bits.WriteRL(bitmapSize);
  bits.UpdateRL(headerStartAt, static_cast<uint32_t>(AFileOffset + bits.GetSize()));
  bits.WriteBytes(uint8_t{0}, kHeaderDataSize);
  bits.UpdateRL(bitmapStartAt, static_cast<uint32_t>(AFileOffset + bits.GetSize()));
  bits.WriteBytes(bmp.data() + kBmpFileHeaderSize, bitmapSize);
  bits.UpdateRL(sizeAt, static_cast<uint32_t>(bits.GetSize() - kvDWGPreviewBeginSentinel.size() - 4));
  WriteDWGSection(dsPreview, bits, true, kvDWGPreviewEndSentinel);
}
