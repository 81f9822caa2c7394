/*
 * Walks a whole DWG R2000 file held in memory and gathers every mismatch as text, decoding
 * locators, classes, map pairs and second-header fields on the way. CheckDWG2000File checks the
 * file header first and goes on to the sections only if no error has been recorded by then,
 * because their addresses come from the locators. The classes and object map checks can also be
 * called alone on a section, and all of them append to the Errors of one TDWG2000Check. Inside
 * guards the offsets that come from the file, since LE16 and LE32 do no bounds check; bit-coded
 * fields go through TBitReader, which stops at the end of its span.
 */
#include "DWGR2000Checker.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "foundation/kvFunctionDWG.h"

namespace qtest {

namespace {

// The R2000 sentinels, kept here on their own so that a wrong constant in the writer shows.
constexpr uint8_t kFileHeaderEnd[16] = {0x95, 0xA0, 0x4E, 0x28, 0x99, 0x82, 0x1A, 0xE5,
                                        0x5E, 0x41, 0xE0, 0x5F, 0x9D, 0x3A, 0x4D, 0x00};
// In the four begin and end pairs below, each end sentinel is the bitwise complement of its begin
// sentinel, as 0xCF against 0x30 in the first byte.
constexpr uint8_t kHeaderVarsBegin[16] = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9,
                                          0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};
constexpr uint8_t kHeaderVarsEnd[16] = {0x30, 0x84, 0xE0, 0xDC, 0x02, 0x21, 0xC7, 0x56,
                                        0xA0, 0x83, 0x97, 0x47, 0xB1, 0x92, 0xCC, 0xA0};
constexpr uint8_t kClassesBegin[16] = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                       0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};
constexpr uint8_t kClassesEnd[16] = {0x72, 0x5E, 0x3B, 0x47, 0x3B, 0x56, 0x07, 0x3A,
                                     0x3F, 0x23, 0x0B, 0xA0, 0x18, 0x30, 0x49, 0x75};
constexpr uint8_t kPreviewBegin[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                       0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
constexpr uint8_t kPreviewEnd[16] = {0xE0, 0xDA, 0x92, 0xF8, 0x2B, 0xC9, 0xD7, 0xD7,
                                     0x62, 0xA8, 0x35, 0xC0, 0x62, 0xBB, 0xEF, 0xD4};
constexpr uint8_t kSecondHeaderBegin[16] = {0xD4, 0x7B, 0x21, 0xCE, 0x28, 0x93, 0x9F, 0xBF,
                                            0x53, 0x24, 0x40, 0x09, 0x12, 0x3C, 0xAA, 0x01};
constexpr uint8_t kSecondHeaderEnd[16] = {0x2B, 0x84, 0xDE, 0x31, 0xD7, 0x6C, 0x60, 0x40,
                                          0xAC, 0xDB, 0xBF, 0xF6, 0xED, 0xC3, 0x55, 0xFE};

// Formats messages into a vector it only refers to, so the vector must outlive it. Several
// instances may share one vector, as when CheckDWG2000File calls the classes and map checks, and
// the messages then stand in the order of the checks.
class TErrors {
public:
  explicit TErrors(std::vector<std::string>& AOut) : FOut(AOut) {}
  template <class... T>
  void Add(const T&... AParts)
  {
    // A uint8_t would be streamed as a character, so callers pass numbers as wider integers.
    std::ostringstream s;
    (s << ... << AParts);
    FOut.push_back(s.str());
  }

private:
  std::vector<std::string>& FOut;
};

// The first test makes the subtraction safe from wrapping, and no sum is formed that a huge count
// could overflow. With 100 bytes, offset 90 and count 16 fail because 16 > 10; offset 100 with
// count 0 passes.
bool Inside(std::span<const uint8_t> AData, uint64_t AOffset, uint64_t ACount)
{
  return AOffset <= AData.size() && ACount <= AData.size() - AOffset;
}

uint16_t LE16(std::span<const uint8_t> AData, size_t AAt) { return static_cast<uint16_t>(AData[AAt] | AData[AAt + 1] << 8); }

// The bytes are widened to unsigned before the shift, so a top byte of 0x80 or more does not shift
// into the sign bit of an int. The caller must have checked that four bytes are there.
uint32_t LE32(std::span<const uint8_t> AData, size_t AAt)
{
  return static_cast<uint32_t>(AData[AAt]) | static_cast<uint32_t>(AData[AAt + 1]) << 8 |
         static_cast<uint32_t>(AData[AAt + 2]) << 16 | static_cast<uint32_t>(AData[AAt + 3]) << 24;
}

bool SentinelAt(std::span<const uint8_t> AData, uint64_t AAt, const uint8_t (&ASentinel)[16])
{
  return Inside(AData, AAt, 16) && std::memcmp(AData.data() + AAt, ASentinel, 16) == 0;
}

// A bounded reader of bits, most significant first; reading past the end sets Overrun and gives zeros.
class TBitReader {
public:
  TBitReader(std::span<const uint8_t> AData, uint64_t AStartByte) : FData(AData), FBit(AStartByte * 8) {}
  bool Overrun = false;
  // At the end of the data the position stays put and the missing low bits come out as zeros, so a
  // caller may read a whole record and test Overrun once afterwards.
  uint64_t Bits(int ACount)
  {
    uint64_t v = 0;
    for (int i = 0; i < ACount; ++i) {
      if (FBit >= FData.size() * 8) {
        Overrun = true;
        v <<= 1;
        continue;
      }
      // Bit 10, for example, is in byte 1 (10 >> 3) and is shifted down by 5 (7 - 2).
      v = (v << 1) | ((FData[FBit >> 3] >> (7 - (FBit & 7))) & 1u);
      ++FBit;
    }
    return v;
  }
  uint8_t RC() { return static_cast<uint8_t>(Bits(8)); }
  uint16_t RS()
  {
    // The low byte is read in a statement of its own, because two RC() calls in one expression
    // would have no fixed order.
    const uint16_t lo = RC();
    return static_cast<uint16_t>(lo | RC() << 8);
  }
  // A two-bit prefix chooses the form: 0 is followed by 16 bits, 1 by 8 bits, while 2 and 3 stand
  // for 0 and 256 with nothing after them. The value 5 can thus take 10 bits: 01, then 00000101.
  uint16_t BS()
  {
    switch (Bits(2)) {
      case 0: return RS();
      case 1: return RC();
      case 2: return 0;
      default: return 256;
    }
  }
  uint32_t RL()
  {
    const uint32_t lo = RS();
    return lo | static_cast<uint32_t>(RS()) << 16;
  }
  // Works like BS with a 32-bit long form, but has no short form for 256: prefixes 2 and 3 both
  // give 0 and read nothing more.
  uint32_t BL()
  {
    switch (Bits(2)) {
      case 0: return RL();
      case 1: return RC();
      default: return 0;
    }
  }
  std::string TV()
  {
    const uint16_t n = BS();
    std::string s;
    // Testing Overrun ends the loop early when a damaged length, up to 65535, exceeds the data.
    for (uint16_t i = 0; i < n && !Overrun; ++i) s.push_back(static_cast<char>(RC()));
    return s;
  }
  uint64_t BytePos() const { return (FBit + 7) / 8; }
  uint64_t BitPos() const { return FBit; }

private:
  std::span<const uint8_t> FData;
  uint64_t FBit;
};

// A sized section at AAddress of ASize bytes between the two sentinels: RL size = ASize - 38, CRC over the size and
// the data. Answers the offset of the data (after the RL), 0 when the frame is wrong.
uint64_t CheckSizedSection(std::span<const uint8_t> AFile, uint64_t AAddress, uint64_t ASize, const char* AName,
                           const uint8_t (&ABegin)[16], const uint8_t (&AEnd)[16], TErrors& AErrors)
{
  // The 38 bytes are two sentinels of 16, the size field of 4 and the CRC of 2. Refusing less
  // keeps ASize - 38 from wrapping.
  if (ASize < 38 || !Inside(AFile, AAddress, ASize)) {
    AErrors.Add(AName, ": section of ", ASize, " bytes at ", AAddress, " does not fit the file");
    return 0;
  }
  bool ok = true;
  // A missing sentinel does not stop the check, so one run can report both sentinels and the CRC.
  if (!SentinelAt(AFile, AAddress, ABegin)) AErrors.Add(AName, ": no begin sentinel"), ok = false;
  if (!SentinelAt(AFile, AAddress + ASize - 16, AEnd)) AErrors.Add(AName, ": no end sentinel"), ok = false;
  const uint32_t size = LE32(AFile, AAddress + 16);
  // The place of the CRC depends on this field, so a mismatch ends the check. For a section of 138
  // bytes the field must be 100; the CRC is then at 120 and the end sentinel at 122.
  if (size != ASize - 38) {
    AErrors.Add(AName, ": size field ", size, " for a section of ", ASize, " bytes (", ASize - 38, " expected)");
    return 0;
  }
  const uint16_t crc = CRC16Update(AFile.data() + AAddress + 16, 0xC0C1, size + 4u);
  const uint16_t stored = LE16(AFile, AAddress + 20 + size);
  if (crc != stored) AErrors.Add(AName, ": CRC ", crc, " stored ", stored), ok = false;
  // 0 can mean failure because a real data offset is at least 20.
  return ok ? AAddress + 20 : 0;
}

}  // namespace

std::string TDWG2000Check::Summary() const
{
  std::string s;
  for (const std::string& e : Errors) s += e + "\n";
  return s;
}

void CheckDWG2000Classes(std::span<const uint8_t> ASection, TDWG2000Check& AResult)
{
  TErrors errors(AResult.Errors);
  const uint64_t data = CheckSizedSection(ASection, 0, ASection.size(), "classes", kClassesBegin, kClassesEnd, errors);
  if (data == 0) return;
  const uint64_t end = data + LE32(ASection, data - 4);  // the end of the class records
  // The span is cut at the end of the records, so a damaged record sets Overrun instead of taking
  // the CRC or the end sentinel for its fields.
  TBitReader r(ASection.first(end), data);
  // Each record takes at least 14 bits; the loop ends at the end of the data whatever the records hold.
  while (r.BitPos() + 14 <= end * 8 && !r.Overrun) {
    TDWG2000Class c;
    c.Number = r.BS();
    c.ProxyFlags = r.BS();
    c.App = r.TV();
    c.ClassName = r.TV();
    c.DXFName = r.TV();
    c.Zombie = r.Bits(1) != 0;
    c.ItemClassId = r.BS();
    // The incomplete record is dropped; the classes decoded before it stay in the result.
    if (r.Overrun) {
      errors.Add("classes: a record runs past the section");
      break;
    }
    AResult.Classes.push_back(c);
    // What is left after the last record is the padding to the CRC's byte.
    if (end * 8 - r.BitPos() < 8) break;
  }
}

// Goes from chunk to chunk until the empty one. When a chunk does not fit, it answers that chunk's
// start, as nothing after it can be located.
size_t CheckDWG2000ObjectMap(std::span<const uint8_t> ASection, TDWG2000Check& AResult)
{
  TErrors errors(AResult.Errors);
  size_t at = 0;
  for (;;) {
    if (!Inside(ASection, at, 2)) {
      errors.Add("object map: no closing empty chunk");
      return at;
    }
    // High byte first, unlike the little-endian fields read by LE16. The size counts its own two
    // bytes but not the CRC that follows, hence size + 2 in the test below.
    const uint16_t size = static_cast<uint16_t>(ASection[at] << 8 | ASection[at + 1]);
    AResult.MapChunkSizes.push_back(size);
    if (size < 2 || !Inside(ASection, at, size + 2u)) {
      errors.Add("object map: chunk of size ", size, " at ", at, " does not fit");
      return at;
    }
    if (size - 2 > 2032) errors.Add("object map: chunk at ", at, " holds ", size - 2, " bytes after its size field");
    const uint16_t crc = CRC16Update(ASection.data() + at, 0xC0C1, size);
    const uint16_t stored = static_cast<uint16_t>(ASection[at + size] << 8 | ASection[at + size + 1]);
    if (crc != stored) errors.Add("object map: chunk at ", at, " CRC ", crc, " stored ", stored);
    // The closing chunk has had its CRC checked by now and takes 4 bytes: the size field and the
    // CRC.
    if (size == 2) return at + 4;
    // The pairs: unsigned MC handle delta, signed MC location delta, each relative to the chunk's previous pair.
    size_t p = at + 2;
    const size_t end = at + size;
    // Both sums restart at zero in each chunk, so the first pair of a chunk holds absolute values.
    uint64_t handle = 0;
    int64_t location = 0;
    while (p < end) {
      uint64_t delta = 0;
      int shift = 0;
      // Seven bits a byte, lowest group first, with the high bit set while more follow: 0x81 0x01
      // gives 1 + 128 = 129. If the chunk ends in the middle, the location loop finds no byte
      // either and the pair is reported as incomplete.
      for (;;) {
        if (p >= end) break;
        const uint8_t b = ASection[p++];
        if (shift < 64) delta |= static_cast<uint64_t>(b & 0x7F) << shift;
        shift += 7;
        if ((b & 0x80) == 0) break;
      }
      // The last byte of a location has only six value bits, since 0x40 is the sign: 0x81 0x41
      // gives -(1 + 128) = -129. The shift tests here and above drop excess groups, as shifting by
      // 64 or more is undefined.
      int64_t magnitude = 0;
      bool negative = false, complete = false;
      shift = 0;
      while (p < end) {
        const uint8_t b = ASection[p++];
        if ((b & 0x80) == 0) {
          if (shift < 63) magnitude |= static_cast<int64_t>(b & 0x3F) << shift;
          negative = (b & 0x40) != 0;
          complete = true;
          break;
        }
        if (shift < 63) magnitude |= static_cast<int64_t>(b & 0x7F) << shift;
        shift += 7;
      }
      if (!complete) {
        errors.Add("object map: a pair runs past its chunk at ", at);
        break;
      }
      handle += delta;
      location += negative ? -magnitude : magnitude;
      AResult.Map.push_back({handle, location});
    }
    // Steps over the CRC. This is also where checking resumes after a broken pair, which ends only
    // its own chunk.
    at = end + 2;
  }
}

TDWG2000Check CheckDWG2000File(std::span<const uint8_t> AFile)
{
  TDWG2000Check result;
  TErrors errors(result.Errors);
  // 0x61 is the end of the header's end sentinel (0x51 + 16), so the fixed header reads below need
  // no further checks.
  if (AFile.size() < 0x61) {
    errors.Add("file of ", AFile.size(), " bytes is shorter than a file header");
    return result;
  }
  if (std::memcmp(AFile.data(), "AC1015", 6) != 0) errors.Add("not an AC1015 file");
  result.PreviewSeeker = LE32(AFile, 0x0D);
  const uint32_t count = LE32(AFile, 0x15);
  // The offsets that follow hold for six records only: 0x19 + 6 * 9 = 0x4F, where the CRC stands.
  // The XOR constant also belongs to this count.
  if (count != 6) {
    errors.Add("file header: ", count, " locator records instead of 6");
    return result;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = 0x19 + 9 * i;
    result.Locators.push_back({AFile[at], LE32(AFile, at + 1), LE32(AFile, at + 5)});
  }
  const uint16_t crc = CRC16Update(AFile.data(), 0, 0x4F) ^ 0x8461;
  if (crc != LE16(AFile, 0x4F)) errors.Add("file header: CRC ", crc, " stored ", LE16(AFile, 0x4F));
  if (!SentinelAt(AFile, 0x51, kFileHeaderEnd)) errors.Add("file header: no end sentinel");

  TDWG2000Locator loc[6];
  for (int i = 0; i < 6; ++i) {
    const TDWG2000Locator& l = result.Locators[static_cast<size_t>(i)];
    if (l.Number != i) errors.Add("locator ", i, " carries the number ", l.Number);
    if (!Inside(AFile, l.Address, l.Size)) errors.Add("locator ", i, " (", l.Address, ", ", l.Size, ") lies outside the file");
    loc[i] = l;
  }
  // The subspan calls below need locators that lie inside the file. Any earlier error stops here
  // too, so such a result has locators and the preview seeker but no classes, map or objects.
  if (!result.Ok()) return result;

  CheckSizedSection(AFile, loc[0].Address, loc[0].Size, "header variables", kHeaderVarsBegin, kHeaderVarsEnd,
                    errors);
  CheckDWG2000Classes(AFile.subspan(loc[1].Address, loc[1].Size), result);

  // The preview.
  const uint64_t seeker = result.PreviewSeeker;
  // The five bytes are the size field and the entry count. The size counts from the entry count
  // on, so the end sentinel is expected at seeker + 20 + size.
  if (!SentinelAt(AFile, seeker, kPreviewBegin) || !Inside(AFile, seeker + 16, 5)) {
    errors.Add("preview: no begin sentinel at ", seeker);
  } else {
    const uint32_t size = LE32(AFile, seeker + 16);
    if (!SentinelAt(AFile, seeker + 20 + static_cast<uint64_t>(size), kPreviewEnd))
      errors.Add("preview: no end sentinel after ", size, " bytes");
    const unsigned entries = AFile[seeker + 20];
    for (unsigned i = 0; i < entries; ++i) {
      // An entry takes 9 bytes: a type byte, a start and a size. Its start is an offset in the
      // file, not in the preview.
      const uint64_t at = seeker + 21 + 9 * i;
      if (!Inside(AFile, at, 9)) {
        errors.Add("preview: entry ", i, " runs past the file");
        break;
      }
      TDWG2000PreviewEntry e{AFile[at], LE32(AFile, at + 1), LE32(AFile, at + 5)};
      if (!Inside(AFile, e.Start, e.Size) || e.Start + static_cast<uint64_t>(e.Size) > seeker + 20 + size)
        errors.Add("preview: entry ", i, " (", e.Start, ", ", e.Size, ") lies outside its section");
      result.PreviewEntries.push_back(e);
    }
  }

  // The object map and every object it maps.
  const size_t used = CheckDWG2000ObjectMap(AFile.subspan(loc[2].Address, loc[2].Size), result);
  if (used != loc[2].Size) errors.Add("object map: ", used, " bytes used of the locator's ", loc[2].Size);
  for (const TDWG2000MapPair& pair : result.Map) {
    if (pair.Location < 0 || !Inside(AFile, static_cast<uint64_t>(pair.Location), 2)) {
      errors.Add("object ", pair.Handle, ": location ", pair.Location, " outside the file");
      continue;
    }
    // The MS size: 15-bit groups in little-endian words.
    uint64_t at = static_cast<uint64_t>(pair.Location);
    uint64_t size = 0;
    int shift = 0;
    bool more = true;
    while (more && Inside(AFile, at, 2) && shift < 64) {
      // Words 0x8001 0x0001 give 1 + (1 << 15) = 32769. The shift test allows five words at most,
      // and more is still true if the size has not ended by then.
      const uint16_t w = LE16(AFile, at);
      at += 2;
      size |= static_cast<uint64_t>(w & 0x7FFF) << shift;
      shift += 15;
      more = (w & 0x8000) != 0;
    }
    // The size leaves out its own words and the CRC; the two extra bytes are the CRC.
    if (more || !Inside(AFile, at, size + 2)) {
      errors.Add("object ", pair.Handle, " at ", pair.Location, ": MS size ", size, " runs past the file");
      continue;
    }
    // The sum starts at the size words, not at the data after them.
    const uint16_t objectCrc =
        CRC16Update(AFile.data() + pair.Location, 0xC0C1, static_cast<size_t>(at + size - pair.Location));
    const uint16_t stored = LE16(AFile, at + size);
    if (objectCrc != stored) errors.Add("object ", pair.Handle, " at ", pair.Location, ": CRC ", objectCrc, " stored ", stored);
    ++result.ObjectsChecked;
  }

  // The second file header, where AutoCAD puts it: right after section 3, or after the object map when the file has
  // no section 3.
  const uint64_t second = loc[3].Size > 0 ? static_cast<uint64_t>(loc[3].Address) + loc[3].Size
                                          : static_cast<uint64_t>(loc[2].Address) + loc[2].Size;
  // Without the sentinel here no error is recorded and SecondHeaderChecked stays false, so a test
  // that needs this header must look at that flag.
  if (SentinelAt(AFile, second, kSecondHeaderBegin) && Inside(AFile, second + 16, 4)) {
    const uint32_t size = LE32(AFile, second + 16);
    // The size counts from its own field to the end sentinel, and its last 10 bytes are the CRC
    // and eight more. With size 100 the CRC covers 90 bytes and is stored 106 bytes after the
    // header's start. At least 14 keeps the size field itself under the CRC.
    if (size < 14 || !SentinelAt(AFile, second + 16 + static_cast<uint64_t>(size), kSecondHeaderEnd)) {
      errors.Add("second header: size ", size, " does not reach its end sentinel");
    } else {
      const uint16_t c = CRC16Update(AFile.data() + second + 16, 0xC0C1, size - 10);
      const uint16_t stored = LE16(AFile, second + 16 + size - 10);
      if (c != stored) errors.Add("second header: CRC ", c, " stored ", stored);
      // Its fields, up to the CRC.
      TBitReader r(AFile.first(second + 16 + size - 10), second + 20);
      result.SecondHeaderOffset = r.BL();
      char version[7] = {};
      for (char& ch : std::span(version, 6)) ch = static_cast<char>(r.RC());
      if (std::string(version) != "AC1015") errors.Add("second header: version ", version);
      for (int i = 0; i < 7; ++i) r.RC();  // five zero bytes, maintenance version, 1
      r.BS();
      r.RS();
      const unsigned locators = r.BS();
      for (unsigned i = 0; i < locators && !r.Overrun; ++i) {
        TDWG2000Locator l;
        l.Number = r.RC();
        l.Address = r.BL();
        l.Size = r.BL();
        result.SecondHeaderLocators.push_back(l);
      }
      const unsigned handles = r.BS();
      for (unsigned i = 0; i < handles && !r.Overrun; ++i) {
        const unsigned n = r.RC();
        const int number = r.RC();
        uint64_t h = 0;
        // Handle bytes come high byte first: 0x01 0x2F gives 0x12F.
        for (unsigned k = 0; k < n && !r.Overrun; ++k) h = h << 8 | r.RC();
        result.SecondHeaderHandles.emplace_back(number, h);
      }
      if (r.Overrun) errors.Add("second header: its fields run into the CRC");
      // Set even after a CRC or version error: it tells that the fields were decoded, not that
      // they were right.
      result.SecondHeaderChecked = true;
    }
  }
  return result;
}

}  // namespace qtest
