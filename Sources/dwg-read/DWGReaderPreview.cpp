// TdwgReader: the sections read apart from the objects: the preview picture at the preview seeker, the measurement
// (R13 to R2000) and the template (R2007 on).
#include <algorithm>
#include <cstring>
#include <vector>

#include "document/DXFConvDocument.h"
#include "dwg-read/DWGReader.h"
#include "foundation/kvBitmap.h"
#include "platform/gfx/Graphic.h"

namespace {

constexpr uint8_t PreviewSentinel[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                         0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
constexpr uint8_t PreviewBmpCode = 2;
constexpr int BmpFileHeaderSize = 14;
constexpr int BmpInfoHeaderSize = 40;

uint32_t PreviewLE32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t PreviewLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void PutLE32(uint8_t* p, uint32_t AValue)
{
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(AValue >> (8 * i));
}

// A BMP file made of a device-independent bitmap: the 14-byte file header in front, its bits after the information
// header, the colour masks and the colour table (the image-size field of the header may be 0).
std::vector<uint8_t> BmpFileOfDib(const std::vector<uint8_t>& ADib)
{
  std::vector<uint8_t> file(BmpFileHeaderSize + ADib.size());
  std::memcpy(file.data() + BmpFileHeaderSize, ADib.data(), ADib.size());
  const uint8_t* info = ADib.data();
  const uint32_t headerSize = PreviewLE32(info);
  const uint16_t bitCount = PreviewLE16(info + 14);
  const uint32_t compression = PreviewLE32(info + 16);
  const uint32_t colorsUsed = PreviewLE32(info + 32);
  uint64_t offset = uint64_t(BmpFileHeaderSize) + headerSize;
  if (headerSize == BmpInfoHeaderSize && compression == 3) offset += 12;  // the three masks of BI_BITFIELDS
  if (colorsUsed != 0)
    offset += uint64_t(colorsUsed) * 4;
  else if (bitCount <= 8)
    offset += (uint64_t(1) << bitCount) * 4;
  file[0] = 'B';
  file[1] = 'M';
  PutLE32(file.data() + 2, static_cast<uint32_t>(file.size()));
  PutLE32(file.data() + 10, static_cast<uint32_t>(std::min<uint64_t>(offset, UINT32_MAX)));
  return file;
}

}  // namespace

void TdwgReader::ReadPreviewImage()
{
  const int64_t keep = FStream->Position();
  struct TPositionReset {
    plat::TStream& Stream;
    int64_t Position;
    ~TPositionReset() { Stream.SetPosition(Position); }
  } reset{*FStream, keep};
  const int64_t total = FStream->Size() - FStart;
  if (FImage <= 0 || FImage >= total) return;
  const int64_t size = std::min<int64_t>(DwgPreviewAreaSize, total - FImage);
  if (size < 21) return;
  std::vector<uint8_t> area(static_cast<size_t>(size));
  FStream->SetPosition(FStart + FImage);
  FStream->ReadBuffer(area.data(), size);
  if (std::memcmp(area.data(), PreviewSentinel, 16) != 0) return;
  const int count = area[20];
  for (int i = 0; i < count && 21 + 9 * (i + 1) <= size; ++i) {
    const uint8_t* entry = area.data() + 21 + 9 * i;
    if (entry[0] != PreviewBmpCode) continue;
    // Only the first BMP entry is tried; it must lie in the file.
    const int64_t start = PreviewLE32(entry + 1);
    const int64_t length = PreviewLE32(entry + 5);
    if (length < BmpInfoHeaderSize || start > total || length > total - start) return;
    std::vector<uint8_t> dib(static_cast<size_t>(length));
    FStream->SetPosition(FStart + start);
    FStream->ReadBuffer(dib.data(), length);
    plat::TMemoryStream file(BmpFileOfDib(dib));
    auto bitmap = std::make_unique<TkvBitmap>();
    try {
      bitmap->loadFromStream(file);
    } catch (const Exception&) {
      return;  // a broken preview: none
    }
    if (!bitmap->empty()) SetPreview(std::move(bitmap));
    return;
  }
}

void TdwgReader::ReadMeasurement(int64_t ASeeker, int64_t ASize)
{
  ReadChecked(ASeeker, ASize);
  if (ASize < 4) return;
  // Files hold 0 (imperial) or 0x10000 (metric, the 1 in the upper half).
  const uint32_t value = PreviewLE32(FMem);
  TakeMeasurement(value, value == 0 || value == 1 || value == 0x10000, u"the section of locator record 4");
}

void TdwgReader::TakeMeasurement(uint32_t AValue, bool AKnown, const UnicodeString& AWhere)
{
  // No check value guards these few bytes: a value no file holds is the only sign of damage.
  FConverter->HeadVarStructRef().Measurement = AValue != 0;
  if (!AKnown)
    FLoadWarnings.push_back(u"the drawing's measurement (" + AWhere + u") is " + IntToStr(int64_t(AValue)) +
                            u", which says neither imperial nor metric: it is damaged, and the drawing was read as "
                            u"metric");
}

void TdwgReader::ReadTemplate(int64_t ASeeker, int64_t ASize)
{
  ReadChecked(ASeeker, ASize);
  if (ASize < 2) return;
  // The description (RS count, UTF-16 characters), then the measurement; an empty description is followed by the
  // measurement all the same (R2004 files write it so).
  const uint16_t length = PreviewLE16(FMem);
  if (ASize < 2 * int64_t(length) + 4) return;
  const uint16_t value = PreviewLE16(FMem + 2 + 2 * length);
  TakeMeasurement(value, value <= 1, u"DWG section \"AcDb:Template\"");
}
