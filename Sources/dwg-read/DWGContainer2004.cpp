#include "dwg-read/DWGContainer2004.h"
#include "platform/Memory.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_map>

// --- The page decompressor -----------------------------------------------------------------------------------------

void TkvDWG2010Decompressor::Clear()
{
  FSrcStart = FSrcCurr = FSrcEnd = nullptr;
  FDstStart = FDstCurr = FDstEnd = nullptr;
  FPrevOpCode = 0;
}

uint8_t TkvDWG2010Decompressor::NextByte()
{
  if (FSrcCurr >= FSrcEnd) RaiseDwgHeaderCorrupted();
  return *FSrcCurr++;
}

int64_t TkvDWG2010Decompressor::ReadLongLength(int64_t ABase)
{
  int64_t length = ABase;
  uint8_t b;
  while ((b = NextByte()) == 0) length += 0xFF;
  return length + b;
}

void TkvDWG2010Decompressor::CopyLiteral(int64_t ALength)
{
  if (ALength > FSrcEnd - FSrcCurr || ALength > FDstEnd - FDstCurr) RaiseDwgHeaderCorrupted();
  std::memcpy(FDstCurr, FSrcCurr, ALength);
  FSrcCurr += ALength;
  FDstCurr += ALength;
}

void TkvDWG2010Decompressor::CopyBack(int64_t AOffset, int64_t ALength)
{
  if (AOffset > FDstCurr - FDstStart || ALength > FDstEnd - FDstCurr) RaiseDwgHeaderCorrupted();
  const uint8_t* from = FDstCurr - AOffset;
  if (ALength < AOffset) {
    std::memcpy(FDstCurr, from, ALength);
  } else {
    for (int64_t i = 0; i < ALength; ++i) FDstCurr[i] = from[i];  // overlapping: the pattern repeats
  }
  FDstCurr += ALength;
}

int64_t TkvDWG2010Decompressor::Decompress(const uint8_t* ASource, int64_t ASourceSize, int64_t ADestSize,
                                           uint8_t* ADest)
{
  Clear();
  if (!ASource || !ADest || ASourceSize <= 0 || ADestSize <= 0) RaiseDwgHeaderCorrupted();
  FSrcStart = FSrcCurr = ASource;
  FSrcEnd = ASource + ASourceSize;
  FDstStart = FDstCurr = ADest;
  FDstEnd = ADest + ADestSize;

  while (FSrcCurr < FSrcEnd) {
    // The literal run: the low two bits of the previous opcode, or a length byte below 0x10.
    int64_t literal = FPrevOpCode & 3;
    if (literal == 0 && *FSrcCurr < 0x10) {
      const uint8_t b = *FSrcCurr++;
      literal = ((b & 0x0F) != 0 ? b & 0x0F : ReadLongLength(0x0F)) + 3;
    }
    CopyLiteral(literal);

    const uint8_t op = NextByte();
    int64_t length, offset;
    if (op == 0x11) {
      const uint8_t b1 = NextByte(), b2 = NextByte();
      if (b1 != 0 || b2 != 0) throw EdwgError(SdwgDecompressError);
      break;
    }
    if (op > 0x3F) {
      const uint8_t b2 = NextByte();
      offset = (((op >> 2) & 3) | b2 << 2) + 1;
      length = (op >> 4) - 1;
      FPrevOpCode = op;
    } else if (op >= 0x20) {
      length = ((op & 0x1F) != 0 ? op & 0x1F : ReadLongLength(0x1F)) + 2;
      const uint8_t b1 = NextByte(), b2 = NextByte();
      offset = ((b1 >> 2) | b2 << 6) + 1;
      FPrevOpCode = b1;
    } else if (op >= 0x10) {
      length = ((op & 7) != 0 ? op & 7 : ReadLongLength(7)) + 2;
      const uint8_t b1 = NextByte(), b2 = NextByte();
      offset = ((op & 8) << 11) + ((b1 >> 2) | b2 << 6) + 0x4000;
      FPrevOpCode = b1;
    } else {
      // Valid data has no opcode below 0x10 here.
      RaiseDwgHeaderCorrupted();
    }
    CopyBack(offset, length);
  }
  return FDstCurr - FDstStart;
}

std::array<uint8_t, 256> DwgHeaderScrambleSequence()
{
  std::array<uint8_t, 256> sequence{};
  uint32_t s = 1;
  for (auto& b : sequence) {
    s = s * 214013u + 2531011u;
    b = static_cast<uint8_t>(s >> 16);
  }
  return sequence;
}

// --- The paged container -------------------------------------------------------------------------------------------

namespace {

constexpr int64_t PagedHeaderOffset = 0x80;
constexpr int PagedHeaderSize = 108;
constexpr uint64_t PagedPagesBase = 0x100;
constexpr uint32_t PageMapKind = 0x41630E3B;
constexpr uint32_t SectionMapKind = 0x4163003B;
constexpr uint32_t DataPageKind = 0x4163043B;
constexpr uint32_t DataPageMask = 0x4164536B;
constexpr int SystemPageHeaderSize = 20;
constexpr int DataPageHeaderSize = 32;
constexpr int SectionDescriptionSize = 32;
constexpr int SectionNameSize = 64;
constexpr int SectionPageEntrySize = 16;

struct TdwgPagedPage {
  uint64_t Size = 0;
  uint64_t Address = 0;  // file offset
};

// The checksum of the pages: two sums modulo 65521 (the running sum of the bytes and the sum of those sums), each
// started from its half of ASeed and reduced after every 0x15B0 bytes; the second sum in the high half.
uint32_t PageChecksum(uint32_t ASeed, const uint8_t* AData, size_t ASize)
{
  uint32_t sum1 = ASeed & 0xFFFF, sum2 = ASeed >> 16;
  while (ASize > 0) {
    const size_t chunk = std::min<size_t>(ASize, 0x15B0);
    for (size_t i = 0; i < chunk; ++i) {
      sum1 += AData[i];
      sum2 += sum1;
    }
    sum1 %= 0xFFF1;
    sum2 %= 0xFFF1;
    AData += chunk;
    ASize -= chunk;
  }
  return (sum2 << 16) | (sum1 & 0xFFFF);
}

class TdwgPagedContainerReader {
public:
  TdwgPagedContainerReader(TkvDWGVersion AVersion, const uint8_t* AData, int64_t ASize)
      : FVersion(AVersion), FData(AData), FSize(static_cast<uint64_t>(ASize)), FBudget(DwgDecompressedBudget(FSize))
  {
  }

  TdwgFlatSections Read(int64_t* AStatedEnd)
  {
    ReadHeader();
    // The page map comes last in the file: the file reaches at least to the end of its content.
    if (AStatedEnd) {
      const int64_t address = DwgSaturatedEnd(PagedPagesBase, FPageMapAddress);
      const uint64_t compressed =
          InFile(static_cast<uint64_t>(address), SystemPageHeaderSize) ? DwgLE32(FData + address + 8) : 0;
      *AStatedEnd = DwgSaturatedEnd(static_cast<uint64_t>(address), SystemPageHeaderSize + compressed);
      // The copy of the header closes the file (where the header, by its CRC, is whole).
      if (FSecondHeader > 0)
        *AStatedEnd = std::max(*AStatedEnd, DwgSaturatedEnd(FSecondHeader, PagedHeaderSize));
    }
    ReadPageMap();
    ReadSectionMap();
    CheckRequiredDwgSections(FSlots, FWhyMissing);
    TdwgFlatSections result;
    result.Stream = CreateFlatSectionStream("AC1024", FSlots);
    result.RecordCount = static_cast<int>(FSlots.size());
    result.Warnings = std::move(FWarnings);
    result.DamagedSlots = std::move(FDamagedSlots);
    return result;
  }

private:
  TkvDWGVersion FVersion;
  const uint8_t* FData;
  uint64_t FSize;
  uint64_t FBudget;
  uint64_t FUsed = 0;
  TkvDWG2010Decompressor FDecompressor;
  int32_t FLastPageId = 0;
  uint64_t FLastPageEnd = 0;
  uint64_t FPageMapAddress = 0;
  uint64_t FSecondHeader = 0;  // where the copy of the header lies, the last bytes of the file (0: not known)
  uint32_t FSectionMapId = 0;
  uint32_t FPageArraySize = 0;
  std::unordered_map<int32_t, TdwgPagedPage> FPages;
  std::vector<std::vector<uint8_t>> FSlots = std::vector<std::vector<uint8_t>>(dssStandardCount);
  std::vector<UnicodeString> FWarnings;
  std::set<int> FDamagedSlots;
  // Why a section could not be read, by slot (empty where it was read or was not there).
  std::vector<UnicodeString> FWhyMissing = std::vector<UnicodeString>(dssStandardCount);

  static UnicodeString AtByte(uint64_t AOffset) { return u"at byte " + IntToStr(int64_t(AOffset)) + u" of the file"; }

  bool InFile(uint64_t AOffset, uint64_t ASize) const { return AOffset <= FSize && ASize <= FSize - AOffset; }

  void ReadHeader()
  {
    if (!InFile(PagedHeaderOffset, PagedHeaderSize))
      RaiseDwgHeaderCorrupted(u"the file ends before the end of its paged header (" + IntToStr(int64_t(FSize)) +
                              u" bytes, the header ends at byte " + IntToStr(PagedHeaderOffset + PagedHeaderSize) +
                              u")");
    uint8_t h[PagedHeaderSize];
    const auto sequence = DwgHeaderScrambleSequence();
    for (int i = 0; i < PagedHeaderSize; ++i) h[i] = FData[PagedHeaderOffset + i] ^ sequence[i];
    // The CRC-32 of the header with its own field zeroed: the header is read as stored all the same.
    const uint32_t crc = DwgLE32(h + 0x68);
    std::memset(h + 0x68, 0, 4);
    const bool whole = crc32(0, h, PagedHeaderSize) == crc;
    if (!whole)
      FWarnings.push_back(u"the DWG file header fails its CRC check: it is damaged, and it was read as stored");
    if (std::memcmp(h, "AcFssFcAJMB", 11) != 0 || DwgLE32(h + 0x0C) != 0 || DwgLE32(h + 0x10) != 0x6C ||
        DwgLE32(h + 0x14) != 0x04 || DwgLE32(h + 0x44) != 0x20 || DwgLE32(h + 0x48) != 0x80 ||
        DwgLE32(h + 0x4C) != 0x40)
      RaiseDwgHeaderCorrupted(u"its paged header (" + AtByte(PagedHeaderOffset) + u") is not one of a DWG file");
    FLastPageId = static_cast<int32_t>(DwgLE32(h + 0x28));
    FLastPageEnd = DwgLE64(h + 0x2C);
    FPageMapAddress = DwgLE64(h + 0x54);
    FSectionMapId = DwgLE32(h + 0x5C);
    if (whole) FSecondHeader = DwgLE64(h + 0x34);
    FPageArraySize = DwgLE32(h + 0x60);
  }

  // A system page of AKind at AAddress: a 20-byte header (kind, decompressed size, compressed size, compression 2,
  // checksum), then the compressed content, which must lie within AAvailable bytes from the address.
  std::vector<uint8_t> ReadSystemPage(uint32_t AKind, uint64_t AAddress, uint64_t AAvailable)
  {
    const UnicodeString page = AKind == PageMapKind ? u"the page map" : u"the section map";
    return DwgReadAt(page + u" " + AtByte(AAddress), [&] { return ReadSystemPageAt(AKind, AAddress, AAvailable); });
  }

  std::vector<uint8_t> ReadSystemPageAt(uint32_t AKind, uint64_t AAddress, uint64_t AAvailable)
  {
    if (!InFile(AAddress, SystemPageHeaderSize) || AAvailable < SystemPageHeaderSize)
      RaiseDwgHeaderCorrupted(u"it lies beyond the end of the file");
    const uint8_t* h = FData + AAddress;
    const uint32_t decompressed = DwgLE32(h + 4);
    const uint32_t compressed = DwgLE32(h + 8);
    if (DwgLE32(h) != AKind || DwgLE32(h + 12) != 2)
      RaiseDwgHeaderCorrupted(AKind == PageMapKind ? u"it is not a page map" : u"it is not a section map");
    if (compressed > AAvailable - SystemPageHeaderSize || !InFile(AAddress + SystemPageHeaderSize, compressed) ||
        decompressed > FSize + 0x10000)
      RaiseDwgHeaderCorrupted(u"its sizes reach beyond the end of the file");
    // The checksum of the header (its own field zeroed) and the compressed content.
    uint8_t head[SystemPageHeaderSize];
    std::memcpy(head, h, SystemPageHeaderSize - 4);
    std::memset(head + SystemPageHeaderSize - 4, 0, 4);
    const uint32_t sum =
        PageChecksum(PageChecksum(0, head, SystemPageHeaderSize), h + SystemPageHeaderSize, compressed);
    if (sum != DwgLE32(h + 16))
      FWarnings.push_back(UnicodeString(AKind == PageMapKind ? u"the page map" : u"the section map") +
                          u" of the DWG file fails its checksum: it is damaged, and it was read as stored");
    std::vector<uint8_t> content(decompressed);
    FDecompressor.Decompress(h + SystemPageHeaderSize, compressed, decompressed, content.data());
    return content;
  }

  // Entries (page number, size) in file order from 0x100; a negative number is a gap with 16 more bytes.
  void ReadPageMap()
  {
    if (FPageMapAddress > FSize)
      RaiseDwgHeaderCorrupted(u"it places its page map at byte " +
                              IntToStr(DwgSaturatedEnd(PagedPagesBase, FPageMapAddress)) +
                              u", beyond the end of the file (" + IntToStr(int64_t(FSize)) + u" bytes)");
    const uint64_t address = FPageMapAddress + PagedPagesBase;
    const std::vector<uint8_t> content = ReadSystemPage(PageMapKind, address, FSize - std::min(address, FSize));
    DwgReadAt(u"the page map " + AtByte(address), [&] { ReadPageMapEntries(content); });
  }

  void ReadPageMapEntries(const std::vector<uint8_t>& content)
  {
    TdwgByteReader r(content.data(), content.size());
    uint64_t running = PagedPagesBase;
    int32_t last = 0;
    bool any = false;
    while (r.Has(8)) {
      const int32_t number = r.I32();
      const uint32_t size = r.U32();
      if (number < 0) {
        if (!r.Has(16)) break;
        r.Skip(16);
      } else {
        if (static_cast<uint32_t>(number) > FPageArraySize)
          RaiseDwgHeaderCorrupted(u"it lists page " + IntToStr(number) + u", beyond the " +
                                  IntToStr(int64_t(FPageArraySize)) + u" pages the header counts");
        FPages[number] = {size, running};
      }
      running += size;
      last = number;
      any = true;
    }
    if (!any || last != FLastPageId || running - PagedPagesBase != FLastPageEnd)
      RaiseDwgHeaderCorrupted(u"its pages do not end where the file header says they do");
  }

  void ReadSectionMap()
  {
    const auto found = FPages.find(static_cast<int32_t>(FSectionMapId));
    if (FSectionMapId > 0x7FFFFFFF || found == FPages.end())
      RaiseDwgHeaderCorrupted(u"its page map lists no page " + IntToStr(int64_t(FSectionMapId)) +
                              u", which the file header names as its section map");
    const std::vector<uint8_t> content = ReadSystemPage(SectionMapKind, found->second.Address, found->second.Size);
    DwgReadAt(u"the section map " + AtByte(found->second.Address), [&] { ReadSectionMapEntries(content); });
  }

  void ReadSectionMapEntries(const std::vector<uint8_t>& content)
  {
    TdwgByteReader r(content.data(), content.size());
    r.Skip(4);  // the number of descriptions
    if (r.U32() != 2 || r.U32() != DwgMaxPageSize || r.U32() != 0)
      RaiseDwgHeaderCorrupted(u"it is not a section map");
    r.Skip(4);
    while (r.Has(SectionDescriptionSize + SectionNameSize)) {
      const uint8_t* description = r.Bytes(SectionDescriptionSize);
      const uint8_t* rawName = r.Bytes(SectionNameSize);
      UnicodeString name;
      const void* zero = std::memchr(rawName, 0, SectionNameSize);
      if (zero) name.assign(rawName, static_cast<const uint8_t*>(zero));
      const uint32_t pageCount = DwgLE32(description + 8);
      // A description passed over keeps its page entries: they are read as what follows.
      if (name.empty() || pageCount == 0 || pageCount > uint64_t(FPageArraySize) + 1) continue;
      if (r.Left() == 0) break;
      const uint64_t entriesSize = uint64_t(pageCount) * SectionPageEntrySize;
      if (!r.Has(entriesSize)) break;
      const uint8_t* entries = r.Bytes(entriesSize);
      if (!IsDwgStandardSectionName(name) && !(FVersion == acR2013 && SameText(name, DwgDataStorageName))) continue;
      KeepSection(name, description, entries, pageCount);
    }
  }

  void KeepSection(const UnicodeString& AName, const uint8_t* ADescription, const uint8_t* AEntries,
                   uint32_t APageCount)
  {
    int slot = DwgStandardSlotOfName(AName);
    if (slot < 0) {
      if (FSlots.size() >= static_cast<size_t>(DwgMaxFlatSlots)) {
        FWarnings.push_back(u"DWG section \"" + AName + u"\" was left out: no room for it");
        return;
      }
      slot = static_cast<int>(FSlots.size());
      FSlots.emplace_back();
    }
    const uint32_t maxPageSize = DwgLE32(ADescription + 12);
    // Every page may grow the section by the maximum page size: that counts against the budget first.
    const uint64_t bound = uint64_t(APageCount) * std::min(maxPageSize, DwgMaxPageSize);
    if (bound > FBudget - FUsed)
      RaiseDwgHeaderCorrupted(u"DWG section \"" + AName + u"\" lists " + IntToStr(int64_t(APageCount)) +
                              u" pages, more than a file of " + IntToStr(int64_t(FSize)) + u" bytes can hold");
    FUsed += bound;
    int pages = 0, failed = 0;
    try {
      FSlots[slot] = AssembleSection(ADescription, AEntries, APageCount, pages, failed);
    } catch (const Exception& error) {
      FSlots[slot].clear();
      // A section the drawing cannot do without fails the read (CheckRequiredDwgSections) with the reason.
      if (slot == dssHeader || slot == dssHandles || slot == dssObjects)
        FWhyMissing[size_t(slot)] = error.Message();
      else
        FWarnings.push_back(u"DWG section \"" + AName + u"\" is damaged and was left out: " + error.Message());
      FDamagedSlots.insert(slot);
      return;
    }
    if (failed > 0) {
      FDamagedSlots.insert(slot);
      FWarnings.push_back(u"DWG section \"" + AName + u"\": " + IntToStr(failed) + u" of its " + IntToStr(pages) +
                          (failed == 1 ? u" pages fails its checksum: it is damaged, and was read as stored"
                                       : u" pages fail their checksum: they are damaged, and were read as stored"));
    }
  }

  // The pages of a section, each in a slot of the maximum page size (compressed pages), or one after the other
  // from offset 0 (stored pages). APages counts the pages read, AFailed those whose checksums (of the data as
  // stored, and of the header with the data's checksum as seed) do not match.
  std::vector<uint8_t> AssembleSection(const uint8_t* ADescription, const uint8_t* AEntries, uint32_t APageCount,
                                       int& APages, int& AFailed)
  {
    const uint32_t maxPageSize = DwgLE32(ADescription + 12);
    const bool compressed = DwgLE32(ADescription + 20) == 2;
    if (maxPageSize == 0 || maxPageSize > DwgMaxPageSize)
      RaiseDwgHeaderCorrupted(u"the section map gives it pages of " + IntToStr(int64_t(maxPageSize)) + u" bytes");
    // The section takes the maximum page size for each page it finds: the block is reserved once, not grown (and
    // copied) page by page.
    auto pageOf = [this, AEntries](uint32_t I) -> const TdwgPagedPage* {
      const int32_t number = static_cast<int32_t>(DwgLE32(AEntries + I * SectionPageEntrySize));
      if (number < 0) return nullptr;
      const auto found = FPages.find(number);
      if (found == FPages.end() || found->second.Size == 0 || found->second.Address == 0) return nullptr;
      return &found->second;
    };
    size_t pages = 0;
    for (uint32_t i = 0; i < APageCount; ++i)
      if (pageOf(i)) ++pages;
    std::vector<uint8_t> section;
    section.reserve(pages * maxPageSize);
    plat::AdviseLargeBlock(section.data(), section.capacity());
    size_t written = 0;
    for (uint32_t i = 0; i < APageCount; ++i) {
      const TdwgPagedPage* page = pageOf(i);
      if (!page) continue;
      const uint64_t address = page->Address;
      DwgReadAt(u"page " + IntToStr(int64_t(i) + 1) + u" of " + IntToStr(int64_t(APageCount)) + u" of the section, " +
                    AtByte(address),
                [&] { AppendDataPage(section, written, address, maxPageSize, compressed, APages, AFailed); });
    }
    return section;
  }

  // One data page at AAddress appended to ASection in a slot of AMaxPageSize bytes (compressed pages), or right after
  // the AWritten bytes of the stored pages before it.
  void AppendDataPage(std::vector<uint8_t>& ASection, size_t& AWritten, uint64_t AAddress, uint32_t AMaxPageSize,
                      bool ACompressed, int& APages, int& AFailed)
  {
    const auto damaged = [](const char16_t* AWhat) { throw EdwgError(UnicodeString(AWhat)); };
    if (!InFile(AAddress, DataPageHeaderSize)) damaged(u"the page lies beyond the end of the file");
    const uint32_t mask = DataPageMask ^ static_cast<uint32_t>(AAddress);
    const uint8_t* h = FData + AAddress;
    if ((DwgLE32(h) ^ mask) != DataPageKind) damaged(u"the page is not a data page");
    const uint32_t dataSize = DwgLE32(h + 8) ^ mask;
    if (!InFile(AAddress + DataPageHeaderSize, dataSize)) damaged(u"the page's data reach past the end of the file");
    const uint8_t* data = h + DataPageHeaderSize;
    uint8_t head[DataPageHeaderSize];
    for (int k = 0; k < DataPageHeaderSize; k += 4) {
      const uint32_t word = k == 24 ? 0 : DwgLE32(h + k) ^ mask;
      for (int b = 0; b < 4; ++b) head[k + b] = static_cast<uint8_t>(word >> (8 * b));
    }
    const uint32_t dataSum = PageChecksum(0, data, dataSize);
    ++APages;
    if (dataSum != (DwgLE32(h + 28) ^ mask) ||
        PageChecksum(dataSum, head, DataPageHeaderSize) != (DwgLE32(h + 24) ^ mask))
      ++AFailed;
    const size_t start = ASection.size();
    ASection.resize(start + AMaxPageSize);
    if (ACompressed) {
      FDecompressor.Decompress(data, dataSize, AMaxPageSize, ASection.data() + start);
    } else {
      if (dataSize > ASection.size() - AWritten) damaged(u"the page's data are larger than the section's pages");
      std::memcpy(ASection.data() + AWritten, data, dataSize);
      AWritten += dataSize;
    }
  }
};

}  // namespace

TdwgFlatSections ReadR2004Container(TkvDWGVersion AVersion, const uint8_t* AData, int64_t ASize, int64_t* AStatedEnd)
{
  if (!AData || ASize <= 0) RaiseDwgHeaderCorrupted();
  return TdwgPagedContainerReader(AVersion, AData, ASize).Read(AStatedEnd);
}
