/*
 * Turns the Reed-Solomon coded and compressed pages of an R2007 drawing held in memory back into
 * its standard sections and hands them over as one flattened stream. The container reader works in
 * a fixed order: the header locates the page map, the page map gives page ids their offsets, and
 * the section map lists the page ids of each section. Each step fills members the next one looks
 * up. Coded bytes are error-corrected first and decompressed second, by one decompressor shared by
 * all pages. An unreadable data page is left out with a warning, while a header or map that raises
 * ends the read.
 */
#include "dwg-read/DWGContainer2007.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_map>

#include "dwg-read/kvRSCoder.h"

// --- The R2007 decompressor ----------------------------------------------------------------------------------------

namespace {

// The literal rests of 1 to 31 bytes; row n starts at n (n - 1) / 2.
constexpr uint8_t DwgLiteralOrderTable[] = {
    0,
    1, 0,
    2, 1, 0,
    0, 1, 2, 3,
    4, 0, 1, 2, 3,
    5, 1, 2, 3, 4, 0,
    6, 5, 1, 2, 3, 4, 0,
    0, 1, 2, 3, 4, 5, 6, 7,
    8, 0, 1, 2, 3, 4, 5, 6, 7,
    9, 1, 2, 3, 4, 5, 6, 7, 8, 0,
    10, 9, 1, 2, 3, 4, 5, 6, 7, 8, 0,
    8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7,
    12, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7,
    13, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 0,
    14, 13, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 0,
    8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    9, 10, 11, 12, 13, 14, 15, 16, 8, 0, 1, 2, 3, 4, 5, 6, 7,
    17, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8, 0,
    18, 17, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    21, 20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    22, 21, 20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    25, 17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    26, 25, 17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    28, 24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    29, 28, 24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
    30, 26, 27, 28, 29, 18, 19, 20, 21, 22, 23, 24, 25, 10, 11, 12, 13, 14, 15, 16, 17, 2, 3, 4, 5, 6, 7, 8, 9, 1, 0,
};
// Rows 1 to 31 hold 1 + 2 + ... + 31 = 496 entries. An entry lost or added in one row would shift
// the rows after it; the changed total stops the build.
static_assert(sizeof(DwgLiteralOrderTable) == 31 * 32 / 2);

}  // namespace

// Answers where each byte of a literal rest lies in the source: byte k of the output is source
// byte order[k]. A rest of 3 has its row at 3 * 2 / 2 = 3, which reads 2, 1, 0, so the stored
// bytes c b a come out as a b c.
std::span<const uint8_t> DwgLiteralOrder(int ARest)
{
  if (ARest < 1 || ARest > 31) return {};
  return {DwgLiteralOrderTable + ARest * (ARest - 1) / 2, static_cast<size_t>(ARest)};
}

// The opcode and the length carry over from one instruction to the next, so a decompressor used
// for page after page must drop them before each stream.
void TkvDWG2007Decompressor::Clear()
{
  FOpCode = 0;
  FOffset = 0;
  FLength = 0;
}

// Running out of source is answered, not raised: the false travels up through the callers and ends
// Decompress with the bytes written so far.
bool TkvDWG2007Decompressor::NextByte(uint8_t& AValue)
{
  if (FSrc >= FSrcEnd) return false;
  AValue = *FSrc++;
  return true;
}

// Takes the length of a long literal run from the opcode: 0x00 to 0x0E give 8 to 22. 0x0F gives 23
// and is continued by a byte, and after a byte of 0xFF by 16-bit words until one is not 0xFFFF.
// For example 0F 05 is 23 + 5 = 28, and 0F FF 10 00 is 23 + 255 + 16 = 294.
bool TkvDWG2007Decompressor::ReadLiteralLength()
{
  FLength = FOpCode + 8;
  if (FLength != 0x17) return true;
  uint8_t n;
  if (!NextByte(n)) return false;
  FLength += n;
  if (n != 0xFF) return true;
  for (;;) {
    uint8_t lo, hi;
    if (!NextByte(lo) || !NextByte(hi)) return false;
    const int word = lo | hi << 8;
    FLength += word;
    if (word != 0xFFFF) return true;
  }
}

// Decodes one back reference into FLength and FOffset; the high four bits of the opcode choose the
// form. Each form leaves its last byte in FOpCode, because the low three bits of that byte are the
// number of literals that follow the copy. The length and offset masks leave those bits out.
bool TkvDWG2007Decompressor::ReadInstruction()
{
  uint8_t b1, b2, b3, b4;
  switch (FOpCode >> 4) {
  case 0:
    if (!NextByte(b1) || !NextByte(b2)) return false;
    // Lengths 19 to 50, offsets 1 to 4096. The top bit of b2 adds 16 to the length: opcode 02 with
    // 10 8B gives 2 + 19 + 16 = 37 bytes from 16 + 256 + 1 = 273 back, then 3 literals.
    FLength = (FOpCode & 0x0F) + 0x13 + ((b2 >> 3) & 0x10);
    FOffset = b1 + ((b2 & 0x78) << 5) + 1;
    FOpCode = b2;
    return true;
  case 1:
    if (!NextByte(b1) || !NextByte(b2)) return false;
    // Lengths 3 to 18, offsets 1 to 8192: without a length bit in b2, five of its bits extend the
    // offset.
    FLength = (FOpCode & 0x0F) + 3;
    FOffset = b1 + ((b2 & 0xF8) << 5) + 1;
    FOpCode = b2;
    return true;
  case 2:
    if (!NextByte(b1) || !NextByte(b2)) return false;
    FOffset = b1 | b2 << 8;
    // Bit 3 of the opcode selects the long form, whose lengths start at 256. Opcode 2B with b3 =
    // 02 and b4 = 08 copies 16 + 3 + 2048 + 256 = 2323 bytes. The offset is one more than stored
    // in this form only.
    if (FOpCode & 8) {
      if (!NextByte(b3) || !NextByte(b4)) return false;
      FLength = (b3 << 3) + (FOpCode & 7) + ((b4 & 0xF8) << 8) + 0x100;
      FOffset += 1;
      FOpCode = b4;
    } else {
      if (!NextByte(b3)) return false;
      // The short form splits b3: opcode 23 with b3 = 15 (hex) copies 16 + 3 = 19 bytes, and the
      // low bits leave 5 literals to follow.
      FLength = (b3 & 0xF8) + (FOpCode & 7);
      FOpCode = b3;
    }
    return true;
  default:
    if (!NextByte(b1)) return false;
    // High bits 3 to 15 are the length itself, with offsets 1 to 512. Opcode 52 with 0B copies 5
    // bytes from 2 + 16 + 1 = 19 back, then 3 literals follow.
    FLength = FOpCode >> 4;
    FOffset = (FOpCode & 0x0F) + ((b1 & 0xF8) << 1) + 1;
    FOpCode = b1;
    return true;
  }
}

// Copies FLength literals, undoing the order in which they are stored. Both ends are checked
// before the first byte is written, so a run that does not fit leaves the destination and both
// positions as they were.
bool TkvDWG2007Decompressor::CopyLiteral()
{
  if (FLength > FDstEnd - FDst || FLength > FSrcEnd - FSrc) return false;
  int64_t n = FLength;
  // Whole blocks of 32 bytes are stored as their four 8-byte groups in reverse order.
  for (; n >= 32; n -= 32, FSrc += 32, FDst += 32)
    for (int g = 0; g < 4; ++g) std::memcpy(FDst + 8 * g, FSrc + 24 - 8 * g, 8);
  if (n > 0) {
    // At this point n is 1 to 31, the range in which the table has a row, so the span is not
    // empty.
    const auto order = DwgLiteralOrder(static_cast<int>(n));
    for (int64_t k = 0; k < n; ++k) FDst[k] = FSrc[order[k]];
    FSrc += n;
    FDst += n;
  }
  return true;
}

// Repeats FLength bytes found FOffset back in the output. The source must lie within the bytes
// already written; the copy goes forward byte by byte, so an offset of 1 with length 5 repeats the
// last byte five times, which memcpy could not be relied on to do.
bool TkvDWG2007Decompressor::CopyBack()
{
  if (FOffset > FDst - FDstStart || FLength > FDstEnd - FDst) return false;
  const uint8_t* from = FDst - FOffset;
  for (int64_t i = 0; i < FLength; ++i) FDst[i] = from[i];  // overlapping copies repeat the pattern
  FDst += FLength;
  return true;
}

// Alternates literal runs and back references until either buffer is used up or an instruction
// does not fit, and answers the bytes reached. It does not raise on a broken stream: what lies
// beyond the answer stays as the caller left it, which is zeros for the buffers passed in this
// file.
int64_t TkvDWG2007Decompressor::Decompress(const uint8_t* ASource, int64_t ASourceSize, int64_t ADestSize,
                                           uint8_t* ADest)
{
  Clear();
  if (!ASource || !ADest || ASourceSize <= 0 || ADestSize <= 0) return 0;
  FSrc = ASource;
  FSrcEnd = ASource + ASourceSize;
  FDstStart = FDst = ADest;
  FDstEnd = ADest + ADestSize;
  auto reached = [this] { return FDst - FDstStart; };

  FOpCode = *FSrc++;
  if ((FOpCode & 0xF0) == 0x20) {
    // The first literal's length comes from the low bits of the fourth byte.
    uint8_t skipped, n;
    if (!NextByte(skipped) || !NextByte(skipped) || !NextByte(n)) return 0;
    FLength = n & 7;
  }
  while (FSrc < FSrcEnd) {
    // A length of 1 to 7 left by the last back reference is used as it is; zero means that FOpCode
    // holds the length of a long run.
    if (FLength == 0 && !ReadLiteralLength()) break;
    if (!CopyLiteral()) break;
    // A stream may end with a literal run, so a full destination or a used-up source is the normal
    // end here.
    if (FDst >= FDstEnd || FSrc >= FSrcEnd) break;
    FOpCode = *FSrc++;
    if (!ReadInstruction()) break;
    // Back references may follow each other without literals between them; the loop stays here as
    // long as the low three bits say 0.
    for (;;) {
      if (!CopyBack()) return reached();
      FLength = FOpCode & 7;
      if (FLength != 0 || FSrc >= FSrcEnd) break;
      FOpCode = *FSrc++;
      // Directly after a back reference, high bits 0 announce a long literal run. FLength is 0
      // here, so the outer loop reads its length from this opcode.
      if ((FOpCode >> 4) == 0) break;
      // Since 0x0n means literals here, the first form of ReadInstruction is written as 0xFn
      // instead: F2 is decoded as 02. Right after a literal run no such change is made, and F2
      // there is a copy of 15 bytes.
      if ((FOpCode >> 4) == 15) FOpCode &= 0x0F;
      if (!ReadInstruction()) return reached();
    }
  }
  return reached();
}

// --- The R2007 container -------------------------------------------------------------------------------------------

namespace {

constexpr int64_t R2007HeaderOffset = 0x80;
constexpr int64_t R2007HeaderCodedSize = 0x400;
constexpr int64_t R2007PagesBase = 0x480;
constexpr int R2007HeaderSize = 272;
constexpr int R2007SectionRecordSize = 64;
constexpr int R2007PageRecordSize = 56;
// Payload bytes per 255-byte Reed-Solomon block. The rest is parity, two bytes for each byte that
// can be corrected: 251 + 2 * 2 for data pages and 239 + 2 * 8 for the header and system pages.
constexpr int R2007DataBlockBytes = 251;
constexpr int R2007SystemBlockBytes = 239;
constexpr uint64_t R2007PageCodedEncoding = 4;

// One record of the page table: the page's size and its offset from R2007PagesBase.
struct TdwgR2007Page {
  uint64_t Size = 0;
  uint64_t Offset = 0;
};

// Ids occur with either sign in the maps; both maps pass them through here, so -5 and 5 find the
// same page. Negating as unsigned also holds for the smallest int64_t, whose positive value does
// not fit the signed type.
uint64_t AbsoluteId(int64_t AId) { return AId < 0 ? 0 - static_cast<uint64_t>(AId) : static_cast<uint64_t>(AId); }

// Serves a single read: slots, warnings and the used budget build up in the members, and Read
// moves the results out. The file data are borrowed and must outlive the object.
class TdwgR2007ContainerReader {
public:
  TdwgR2007ContainerReader(const uint8_t* AData, int64_t ASize, std::vector<TkvDWG2007CodedRange>* ARanges)
      : FData(AData), FSize(static_cast<uint64_t>(ASize)), FRanges(ARanges), FBudget(DwgDecompressedBudget(FSize))
  {
    FSystemCoder.Init(RSSystemPagePoly, 8, 8);
    FDataCoder.Init(RSDataPagePoly, 2, 8);
  }

  TdwgFlatSections Read(int64_t* AStatedEnd)
  {
    // The stated end is only ever raised from the value the caller put there, so that value must
    // be set beforehand.
    FStatedEnd = AStatedEnd;
    DwgReadAt(u"the R2007 file header " + AtByte(R2007HeaderOffset), [&] { ReadHeader(); });
    // The header states the file's size (its last bytes are the copy of the header, which the read does not use).
    if (FStatedEnd) *FStatedEnd = std::max(*FStatedEnd, DwgSaturatedEnd(0, HeaderValue(0x08)));
    // The page map comes last: its coded blocks end where the pages end, as far as the header tells.
    const uint64_t payload = SaturatedProduct((HeaderValue(0x50) + 7) & ~uint64_t(7), HeaderValue(0x18));
    // Rounds up without adding to payload first, since a saturated product would wrap around. A
    // payload of 480 gives 2 blocks and a rest of 2, so 3 blocks.
    const uint64_t blocks = payload / R2007SystemBlockBytes + (payload % R2007SystemBlockBytes != 0 ? 1 : 0);
    // Stated before the page map is read, so the caller learns the end even when the map turns out
    // to be unreadable, as in a file cut short.
    StateEnd(HeaderValue(0x38), SaturatedProduct(blocks, TkvRSCoder::BlockSize));
    ReadPageMap();
    ReadSectionMap();
    CheckRequiredDwgSections(FSlots, FWhyMissing);
    TdwgFlatSections result;
    result.Stream = CreateFlatSectionStream("AC1021", FSlots);
    result.RecordCount = dssStandardCount;
    result.Warnings = std::move(FWarnings);
    result.DamagedSlots = std::move(FDamagedSlots);
    return result;
  }

private:
  const uint8_t* FData;
  uint64_t FSize;
  std::vector<TkvDWG2007CodedRange>* FRanges;
  // Computed from FSize in the constructor, so it must stay declared after FSize: members are
  // initialized in declaration order.
  uint64_t FBudget;
  // Stays at or below FBudget, which keeps the unsigned FBudget - FUsed from wrapping. Data pages
  // count here; system pages are held to the file's size plus 0x10000 instead.
  uint64_t FUsed = 0;
  TkvRSCoder FSystemCoder, FDataCoder;
  TkvDWG2007Decompressor FDecompressor;
  uint8_t FHeader[R2007HeaderSize] = {};
  std::unordered_map<uint64_t, TdwgR2007Page> FPages;
  // The header's highest page id. Page map records above it are passed over, and it also limits
  // how many pages a section may list.
  uint64_t FLargestId = 0;
  std::vector<std::vector<uint8_t>> FSlots = std::vector<std::vector<uint8_t>>(dssStandardCount);
  std::vector<UnicodeString> FWarnings;
  std::set<int> FDamagedSlots;
  // Why a section could not be read, by slot (empty where it was read or was not there).
  std::vector<UnicodeString> FWhyMissing = std::vector<UnicodeString>(dssStandardCount);
  int64_t* FStatedEnd = nullptr;

  static UnicodeString AtByte(uint64_t AOffset) { return u"at byte " + IntToStr(int64_t(AOffset)) + u" of the file"; }

  uint64_t HeaderValue(int AOffset) const { return DwgLE64(FHeader + AOffset); }

  // Answers UINT64_MAX where the product would not fit. The test for zero also guards the
  // division.
  static uint64_t SaturatedProduct(uint64_t A, uint64_t B) { return A != 0 && B > UINT64_MAX / A ? UINT64_MAX : A * B; }

  // The file must reach ASize bytes past AOffset from the pages' base: the stated end grows to that.
  void StateEnd(uint64_t AOffset, uint64_t ASize)
  {
    if (FStatedEnd)
      *FStatedEnd = std::max(*FStatedEnd, DwgSaturatedEnd(R2007PagesBase, DwgSaturatedEnd(AOffset, ASize)));
  }

  void AddRange(int64_t AOffset, int64_t ASize, int64_t AFactor, int AErrors, bool ASystem)
  {
    if (FRanges) FRanges->push_back({AOffset, ASize, AFactor, AErrors, ASystem});
  }

  // The header: three interleaved blocks of the system code at 0x80, then 272 compressed bytes.
  void ReadHeader()
  {
    // Later code subtracts R2007PagesBase from the unsigned FSize without a test of its own; this
    // check is what keeps those differences from wrapping.
    if (FSize < static_cast<uint64_t>(R2007PagesBase))
      RaiseDwgHeaderCorrupted(u"the file ends after " + IntToStr(int64_t(FSize)) +
                              u" bytes, before its pages begin at byte " + IntToStr(R2007PagesBase));
    uint8_t decoded[3 * R2007SystemBlockBytes] = {};
    DecodeInterleavedRS(decoded, FData + R2007HeaderOffset, sizeof(decoded), FSystemCoder, 3, R2007HeaderCodedSize);
    AddRange(R2007HeaderOffset, 3 * TkvRSCoder::BlockSize, 3, 8, true);
    const uint32_t compressed = DwgLE32(decoded + 24);
    // Limits the read to bytes 32 to 304 of the 717 decoded ones, so the decompressor stays inside
    // the buffer.
    if (compressed > static_cast<uint32_t>(R2007HeaderSize)) throw EdwgError(SdwgError2007Header);
    FDecompressor.Decompress(decoded + 32, compressed, R2007HeaderSize, FHeader);
    FLargestId = HeaderValue(0x68);
  }

  // A system page at AOffset (from 0x480): coded with the system code over ((compressed + 7) and not 7) times the
  // correction factor bytes, then compressed.
  std::vector<uint8_t> ReadSystemPage(uint64_t AOffset, uint64_t ACompressed, uint64_t AUncompressed,
                                      uint64_t ACorrection)
  {
    const uint64_t available = AOffset < FSize - R2007PagesBase ? FSize - R2007PagesBase - AOffset : 0;
    // The sizes come from the file, so they are compared with it before they are multiplied or any
    // buffer is allocated.
    if (ACompressed > available || ACorrection > available || AUncompressed > FSize + 0x10000)
      RaiseDwgHeaderCorrupted(u"its sizes reach beyond the end of the file");
    // For 100 compressed bytes and a factor of 4 this is 104 * 4 = 416 bytes, which take 2 blocks
    // of 239.
    const uint64_t pesize = ((ACompressed + 7) & ~uint64_t(7)) * ACorrection;
    const uint64_t blocks = (pesize + R2007SystemBlockBytes - 1) / R2007SystemBlockBytes;
    if (pesize > available || blocks * TkvRSCoder::BlockSize > available)
      RaiseDwgHeaderCorrupted(u"its coded blocks reach beyond the end of the file");
    // The page extends to the next multiple of 256 bytes, but not past the end of the file.
    const uint64_t pageBytes = std::min<uint64_t>((blocks * TkvRSCoder::BlockSize + 255) & ~uint64_t(255), available);
    const uint8_t* page = FData + R2007PagesBase + AOffset;
    std::vector<uint8_t> decoded(pesize);
    DecodeInterleavedRS(decoded.data(), page, static_cast<int64_t>(pesize), FSystemCoder,
                        static_cast<int64_t>(blocks), static_cast<int64_t>(pageBytes));
    AddRange(static_cast<int64_t>(R2007PagesBase + AOffset), static_cast<int64_t>(blocks * TkvRSCoder::BlockSize),
             static_cast<int64_t>(blocks), 8, true);
    std::vector<uint8_t> content(AUncompressed);
    // With a correction factor of 0 pesize is 0 as well; the smaller value keeps the decompressor
    // from reading the empty buffer.
    FDecompressor.Decompress(decoded.data(), static_cast<int64_t>(std::min(ACompressed, pesize)),
                             static_cast<int64_t>(AUncompressed), content.data());
    return content;
  }

  // Pairs (size, id); a page's offset is the sum of the sizes before it.
  void ReadPageMap()
  {
    const std::vector<uint8_t> content = DwgReadAt(u"the page map " + AtByte(R2007PagesBase + HeaderValue(0x38)), [&] {
      return ReadSystemPage(HeaderValue(0x38), HeaderValue(0x50), HeaderValue(0x58), HeaderValue(0x18));
    });
    TdwgByteReader r(content.data(), content.size());
    uint64_t offset = 0;
    while (r.Has(16)) {
      const uint64_t size = r.U64();
      const uint64_t id = AbsoluteId(r.I64());
      if (id > FLargestId) continue;
      // Pages of sizes 0x400 and 0x800 get offsets 0 and 0x400, and a third one 0xC00. An id
      // listed twice keeps its last place. Sizes are not compared with the file here but where a
      // page is read.
      FPages[id] = {size, offset};
      StateEnd(offset, size);
      offset += size;
    }
  }

  void ReadSectionMap()
  {
    const auto found = FPages.find(HeaderValue(0xC0));
    if (found == FPages.end())
      RaiseDwgHeaderCorrupted(u"its page map lists no page " + IntToStr(int64_t(HeaderValue(0xC0))) +
                              u", which the file header names as its section map");
    // Used for reading the page and again for parsing its content, so an error from either names
    // the same place.
    const UnicodeString where = u"the section map " + AtByte(R2007PagesBase + found->second.Offset);
    const std::vector<uint8_t> content = DwgReadAt(where, [&] {
      return ReadSystemPage(found->second.Offset, HeaderValue(0xB0), HeaderValue(0xC8), HeaderValue(0xD8));
    });
    DwgReadAt(where, [&] { ReadSectionMapEntries(content); });
  }

  // Walks the section records, each followed by its name and its page records. Content that ends
  // within a record stops the walk without an error; the sections read so far stay, and
  // CheckRequiredDwgSections decides whether they are enough.
  void ReadSectionMapEntries(const std::vector<uint8_t>& content)
  {
    TdwgByteReader r(content.data(), content.size());
    while (r.Has(R2007SectionRecordSize)) {
      r.Skip(32);
      const uint64_t nameLength = r.U64();
      r.Skip(8);
      const uint64_t encoding = r.U64();
      const int64_t pageCount = r.I64();
      if (nameLength == 0 && pageCount == 0) continue;
      UnicodeString name;
      if (nameLength > 0) {
        if (!r.Has(nameLength)) break;
        const uint8_t* p = r.Bytes(nameLength);
        // The length counts bytes, two for each character; an odd last byte is ignored.
        for (uint64_t i = 0; i + 1 < nameLength; i += 2) name.push_back(static_cast<char16_t>(p[i] | p[i + 1] << 8));
        // Slot names are compared exactly, so a terminating zero stored with the name would keep
        // it from matching.
        if (!name.empty() && name.back() == 0) name.pop_back();
      }
      if (r.Left() == 0) break;
      // A record with an impossible page count is passed over; its page records are read as what follows.
      if (pageCount <= 0 || static_cast<uint64_t>(pageCount) > FLargestId + 1) continue;
      const uint64_t recordsSize = static_cast<uint64_t>(pageCount) * R2007PageRecordSize;
      if (!r.Has(recordsSize)) break;
      const int slot = DwgStandardSlotOfName(name);
      if (slot < 0) {
        // The page records of a section that is not kept must still be passed over, or they would
        // be read as the next section record.
        r.Skip(recordsSize);
        continue;
      }
      // A second section of the same name replaces the data of the first. The record pointer stays
      // valid because content outlives the call.
      FSlots[slot] = ReadSection(name, slot, r.Bytes(recordsSize), pageCount, encoding);
    }
  }

  // Joins the pages of one section in the order of their records. A page that cannot be read adds
  // nothing, so the next one follows directly after the last good one. Exceeding the budget is
  // raised outside the try block and therefore ends the whole read.
  std::vector<uint8_t> ReadSection(const UnicodeString& AName, int ASlot, const uint8_t* ARecords,
                                   int64_t APageCount, uint64_t AEncoding)
  {
    std::vector<uint8_t> section;
    for (int64_t i = 0; i < APageCount; ++i) {
      const uint8_t* record = ARecords + i * R2007PageRecordSize;
      const uint64_t id = AbsoluteId(static_cast<int64_t>(DwgLE64(record + 16)));
      const uint64_t uncompressed = DwgLE64(record + 24);
      const uint64_t compressed = DwgLE64(record + 32);
      // Every decompressed byte counts against the budget before it is allocated; a file beyond it is refused.
      if (uncompressed > FBudget - FUsed)
        RaiseDwgHeaderCorrupted(u"DWG section \"" + AName + u"\" gives its pages more bytes than a file of " +
                                IntToStr(int64_t(FSize)) + u" bytes can hold");
      FUsed += uncompressed;
      // Which page, and where it lies, for the warning of a page that cannot be read.
      const auto found = FPages.find(id);
      UnicodeString page = u"page " + IntToStr(i + 1) + u" of " + IntToStr(APageCount);
      if (found != FPages.end()) page += u", " + AtByte(R2007PagesBase + found->second.Offset);
      try {
        // Raised only to reach the handler below, so an unlisted page gets the same warning and
        // marks as a damaged one.
        if (found == FPages.end()) throw EdwgError(u"the page map lists no page " + IntToStr(int64_t(id)));
        AppendDataPage(section, found->second, compressed, uncompressed, AEncoding);
      } catch (const Exception& error) {
        FWarnings.push_back(u"A damaged page of DWG section \"" + AName + u"\" was left out (" + page + u"): " +
                            error.Message());
        FDamagedSlots.insert(ASlot);
        // A page missing from a section the drawing cannot do without is why the read fails, should it fail.
        if (ASlot == dssHeader || ASlot == dssHandles || ASlot == dssObjects)
          FWhyMissing[size_t(ASlot)] = u"its " + page + u" is damaged: " + error.Message();
      }
    }
    return section;
  }

  // Decodes and decompresses one page onto the end of ASection. The checks and the decoding come
  // before the section grows, so a page refused there leaves no partial bytes behind.
  void AppendDataPage(std::vector<uint8_t>& ASection, const TdwgR2007Page& APage, uint64_t ACompressed,
                      uint64_t AUncompressed, uint64_t AEncoding)
  {
    const uint64_t offset = APage.Offset;
    const uint64_t available = offset < FSize - R2007PagesBase ? FSize - R2007PagesBase - offset : 0;
    const uint64_t size = APage.Size;
    // Keeping ACompressed within the page, and the page within the file, also covers the plain
    // copy below, which reads straight from the file when the page is not coded.
    if (size > available || ACompressed > size) throw EdwgError(u"the page reaches beyond the end of the file");
    const uint8_t* page = FData + R2007PagesBase + offset;
    std::vector<uint8_t> decoded;
    if (AEncoding == R2007PageCodedEncoding) {
      // The coded length is rounded to 8 bytes before the blocks are counted, and this can change
      // the count: 1001 bytes become 1008 and take 5 blocks of 251, while 1001 alone would fit in
      // 4.
      const uint64_t c = (ACompressed + 7) & ~uint64_t(7);
      const uint64_t blocks = (c + R2007DataBlockBytes - 1) / R2007DataBlockBytes;
      if (blocks * TkvRSCoder::BlockSize > size) throw EdwgError(u"the page's coded blocks are larger than the page");
      decoded.resize(blocks * R2007DataBlockBytes);
      // Noted before the decoding, so the range is listed even if the decoding raises.
      AddRange(static_cast<int64_t>(R2007PagesBase + offset), static_cast<int64_t>(blocks * TkvRSCoder::BlockSize),
               static_cast<int64_t>(blocks), 2, false);
      DecodeInterleavedRS(decoded.data(), page, static_cast<int64_t>(decoded.size()), FDataCoder,
                          static_cast<int64_t>(blocks), static_cast<int64_t>(size));
      // From here on the bytes come from decoded, which is declared outside this block so that it
      // lives until they are copied.
      page = decoded.data();
    }
    const size_t start = ASection.size();
    ASection.resize(start + AUncompressed);
    // Equal sizes mark a page stored without compression; running it through the decompressor
    // would take its data for opcodes.
    if (ACompressed == AUncompressed)
      std::memcpy(ASection.data() + start, page, AUncompressed);
    else
      FDecompressor.Decompress(page, static_cast<int64_t>(ACompressed), static_cast<int64_t>(AUncompressed),
                               ASection.data() + start);
  }
};

}  // namespace

// ARanges and AStatedEnd may be null. Ranges are appended as blocks are processed, so those noted
// before an error remain with the caller.
TdwgFlatSections ReadR2007Container(const uint8_t* AData, int64_t ASize, std::vector<TkvDWG2007CodedRange>* ARanges,
                                    int64_t* AStatedEnd)
{
  if (!AData || ASize <= 0) RaiseDwgHeaderCorrupted();
  return TdwgR2007ContainerReader(AData, ASize, ARanges).Read(AStatedEnd);
}
