// TdwgReader: the sections read apart from the objects: the preview picture at the preview seeker, the measurement
// (R13 to R2000) and the template (R2007 on).
#include <algorithm>
#include <cstring>
#include <vector>

#include "document/DXFConvDocument.h"
#include "dwg-read/DWGReader.h"
#include "foundation/kvBitmap.h"
#include "foundation/kvFunctionText.h"
#include "platform/gfx/Graphic.h"

namespace {

constexpr uint8_t PreviewSentinel[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                         0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
constexpr uint8_t PreviewBmpCode = 2;
constexpr uint8_t PreviewWmfCode = 3;
constexpr uint8_t PreviewPngCode = 6;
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

// The preview area at the seeker AImage of a file of ATotal bytes (from AStart of AStream): its entries (code, start,
// size), those whose 9 bytes lie in the area. False when the file holds no preview area there (no seeker, or the
// sentinel missing).
struct TdwgPreviewEntry {
  uint8_t Code;
  int64_t Start, Size;
};

bool ReadPreviewArea(plat::TStream& AStream, int64_t AStart, int64_t ATotal, int64_t AImage,
                     std::vector<TdwgPreviewEntry>& AEntries)
{
  if (AImage <= 0 || AImage >= ATotal) return false;
  const int64_t size = std::min<int64_t>(DwgPreviewAreaSize, ATotal - AImage);
  if (size < 21) return false;
  std::vector<uint8_t> area(static_cast<size_t>(size));
  AStream.SetPosition(AStart + AImage);
  AStream.ReadBuffer(area.data(), size);
  if (std::memcmp(area.data(), PreviewSentinel, 16) != 0) return false;
  const int count = area[20];
  for (int i = 0; i < count && 21 + 9 * (i + 1) <= size; ++i) {
    const uint8_t* entry = area.data() + 21 + 9 * i;
    AEntries.push_back({entry[0], PreviewLE32(entry + 1), PreviewLE32(entry + 5)});
  }
  return true;
}

// The bitmap of a BMP entry (a device-independent bitmap, the form a DXF thumbnail holds) when it lies in the file
// and loads; empty otherwise.
std::vector<uint8_t> ReadPreviewDib(plat::TStream& AStream, int64_t AStart, int64_t ATotal,
                                    const TdwgPreviewEntry& AEntry, std::unique_ptr<TkvBitmap>* ABitmap)
{
  if (AEntry.Size < BmpInfoHeaderSize || AEntry.Start > ATotal || AEntry.Size > ATotal - AEntry.Start) return {};
  std::vector<uint8_t> dib(static_cast<size_t>(AEntry.Size));
  AStream.SetPosition(AStart + AEntry.Start);
  AStream.ReadBuffer(dib.data(), AEntry.Size);
  plat::TMemoryStream file(BmpFileOfDib(dib));
  auto bitmap = std::make_unique<TkvBitmap>();
  try {
    bitmap->loadFromStream(file);
  } catch (const Exception&) {
    return {};
  }
  if (bitmap->empty()) return {};
  if (ABitmap) *ABitmap = std::move(bitmap);
  return dib;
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
  std::vector<TdwgPreviewEntry> entries;
  if (!ReadPreviewArea(*FStream, FStart, total, FImage, entries)) return;
  const bool thumbnail = !GetLoadPreviewOnly();
  for (const TdwgPreviewEntry& entry : entries) {
    if (entry.Code != PreviewBmpCode) continue;
    // Only the first BMP entry is tried (a broken one: no preview).
    std::unique_ptr<TkvBitmap> bitmap;
    std::vector<uint8_t> dib = ReadPreviewDib(*FStream, FStart, total, entry, thumbnail ? nullptr : &bitmap);
    if (bitmap) SetPreview(std::move(bitmap));
    if (!thumbnail) return;
    if (dib.empty())
      FLoadWarnings.push_back(u"the drawing's preview image (a bitmap of " + IntToStr(entry.Size) + u" bytes at byte " +
                              IntToStr(entry.Start) + u" of the file) is damaged: it was left out");
    else
      FThumbnail = std::move(dib);
    return;
  }
  // A preview of later files may be a PNG image, of older ones a metafile beside the bitmap: the document's thumbnail
  // is a bitmap alone, as a DXF holds it.
  if (!thumbnail) return;
  for (const TdwgPreviewEntry& entry : entries)
    if (entry.Code == PreviewPngCode || entry.Code == PreviewWmfCode) {
      FLoadWarnings.push_back(UnicodeString(u"the drawing's preview image (") +
                              (entry.Code == PreviewPngCode ? u"PNG" : u"WMF") +
                              u") was left out: the drawing model holds no thumbnail but a bitmap (BMP)");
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
  FMeasurementNamed = FMeasurementNamed || !AKnown;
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
