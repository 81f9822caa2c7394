// The preview section: the thumbnail a DXF file gave the drawing where it is a device-independent bitmap, else the
// picture's 180 x 85 preview (DrawPreviewDib: stretch-drawn without antialiasing, reduced to 8 bits over the fixed
// palette) saved as a BMP file; stored as two entries: 80 zero bytes of header data and the bitmap (the BMP without
// its 14-byte file header). The entries' starts are file offsets, so they move with everything in front of the
// section.
#include "dwg-write/CADtoDWG.h"

#include "document/DXFConv.h"
#include "picture/CADImage.h"
#include "picture/PreviewBitmap.h"
#include "platform/gfx/BmpIO.h"

namespace {

constexpr uint32_t kHeaderDataSize = 80;
constexpr size_t kBmpFileHeaderSize = 14;

// Whether ABytes are a device-independent bitmap: an information header (of 40, 108 or 124 bytes) that they hold.
bool IsDib(const std::vector<uint8_t>& ABytes)
{
  if (ABytes.size() < 40) return false;
  const uint32_t header = ABytes[0] | (ABytes[1] << 8) | (ABytes[2] << 16) | (uint32_t(ABytes[3]) << 24);
  return (header == 40 || header == 108 || header == 124) && header <= ABytes.size();
}

}  // namespace

void TkvCADtoDWG::WriteDWGPreview(uint32_t AFileOffset)
{
  const TkvDXFConverter* document = GetConverter();
  const bool kept = document && IsDib(document->GetThumbnail());
  if (!kept && document && !document->GetThumbnail().empty())
    AddWarning(u"the drawing's thumbnail was left out: it is no bitmap a DWG preview holds (the preview was drawn "
               u"anew)");
  plat::TMemoryStream saved;
  if (!kept) gfx::WriteBmp(FCADImage ? DrawPreviewDib(*FCADImage) : BlankPreviewDib(0xFFFFFF), saved);
  const uint8_t* bitmap = kept ? document->GetThumbnail().data() : saved.Bytes().data() + kBmpFileHeaderSize;
  const auto bitmapSize = static_cast<uint32_t>(kept ? document->GetThumbnail().size()
                                                     : saved.Bytes().size() - kBmpFileHeaderSize);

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
  bits.WriteBytes(bitmap, bitmapSize);
  bits.UpdateRL(sizeAt, static_cast<uint32_t>(bits.GetSize() - kvDWGPreviewBeginSentinel.size() - 4));
  WriteDWGSection(dsPreview, bits, true, kvDWGPreviewEndSentinel);
}
