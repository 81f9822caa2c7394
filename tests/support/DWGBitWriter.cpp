/*
 * Packs values into a DWG bit stream, most significant bit first, and builds object records, a
 * classes section, an object map and a small complete file from such streams. The value codes all
 * end in Bits, which alone grows the buffer and the bit count, so a value may start at any bit.
 * DWGObjectWriter keeps data, texts and handles apart until Record joins them.
 * DWGFileBuilder::Build writes a header with blank locators, appends the sections while filling in
 * their offsets, and computes the header CRC last. LocationOf reads the table that Build leaves
 * behind, so Build has to run first.
 */
#include "support/DWGBitWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "foundation/kvFunctionDWG.h"
#include "support/DWGDrawingWriter.h"

namespace qtest {

namespace {

constexpr uint8_t ClassesSentinel[16] = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                         0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};
constexpr uint8_t ClassesEndSentinel[16] = {0x72, 0x5E, 0x3B, 0x47, 0x3B, 0x56, 0x07, 0x3A,
                                            0x3F, 0x23, 0x0B, 0xA0, 0x18, 0x30, 0x49, 0x75};
constexpr uint8_t HeaderEndSentinel[16] = {0x95, 0xA0, 0x4E, 0x28, 0x99, 0x82, 0x1A, 0xE5,
                                           0x5E, 0x41, 0xE0, 0x5F, 0x9D, 0x3A, 0x4D, 0x00};

void PutLE(std::vector<uint8_t>& AOut, uint64_t AValue, unsigned ABytes)
{
  for (unsigned i = 0; i < ABytes; ++i) AOut.push_back(static_cast<uint8_t>(AValue >> (8 * i)));
}

// Covers AOut from AFrom to its present end, so call it right after the last covered byte is
// appended.
void PutCRC(std::vector<uint8_t>& AOut, size_t AFrom, uint16_t ASeed)
{
  PutLE(AOut, CRC16Update(AOut.data() + AFrom, ASeed, AOut.size() - AFrom), 2);
}

// The bits of ASource from AFrom to ATo, appended to ATarget.
void CopyBits(DWGBitWriter& ATarget, const DWGBitWriter& ASource, uint64_t AFrom, uint64_t ATo)
{
  const std::vector<uint8_t>& bytes = ASource.Bytes();
  // Stream bit i is in byte i / 8, counted from the top: bit 10 is byte 1 shifted right by 5.
  for (uint64_t i = AFrom; i < ATo; ++i) ATarget.Bits((bytes[i >> 3] >> (7 - (i & 7))) & 1, 1);
}

}  // namespace

std::string DWGVersionId(TkvDWGVersion AVersion)
{
  switch (AVersion) {
    case acR13:
      return "AC1012";
    case acR14:
      return "AC1014";
    case acR2000:
      return "AC1015";
    case acR2004:
      return "AC1018";
    case acR2007:
      return "AC1021";
    case acR2010:
      return "AC1024";
    case acR2013:
      return "AC1027";
    default:
      // Any version without a case of its own gets this identifier.
      return "AC1009";
  }
}

void DWGBitWriter::AlignByte()
{
  while (FBits & 7) B(false);
}

void DWGBitWriter::Bits(uint64_t AValue, unsigned ACount)
{
  for (unsigned i = ACount; i-- > 0;) {
    // A byte is added only when its first bit arrives, so FData holds exactly the bytes that FBits
    // needs and the unused low bits stay zero. Bits(5, 3) on an empty stream leaves 0xA0.
    if ((FBits & 7) == 0) FData.push_back(0);
    if ((AValue >> i) & 1) FData.back() |= static_cast<uint8_t>(0x80 >> (FBits & 7));
    ++FBits;
  }
}

void DWGBitWriter::RawLE(uint64_t AValue, unsigned ABytes)
{
  for (unsigned i = 0; i < ABytes; ++i) RC(static_cast<uint8_t>(AValue >> (8 * i)));
}

void DWGBitWriter::RS(int16_t AValue) { RawLE(static_cast<uint16_t>(AValue), 2); }
void DWGBitWriter::RL(int32_t AValue) { RawLE(static_cast<uint32_t>(AValue), 4); }
// The bit pattern is copied, not the value, so negative zero and NaN payloads survive.
void DWGBitWriter::RD(double AValue) { RawLE(std::bit_cast<uint64_t>(AValue), 8); }

void DWGBitWriter::Raw(std::string_view ABytes)
{
  for (const char c : ABytes) RC(static_cast<uint8_t>(c));
}

void DWGBitWriter::BS(int32_t AValue)
{
  if (AValue == 0) {
    BB(2);
  } else if (AValue == 256) {
    BB(3);
  } else if (AValue > 0 && AValue < 256) {
    BB(1);
    RC(static_cast<uint8_t>(AValue));
  } else {
    // Takes negative values and those above 256. Just the low 16 bits are kept: 40000 goes out as
    // 0x9C40, the same bits as -25536.
    BB(0);
    RS(static_cast<int16_t>(AValue));
  }
}

// Unlike BS there is no short form for 256, which takes the full RL here.
void DWGBitWriter::BL(int32_t AValue)
{
  if (AValue == 0) {
    BB(2);
  } else if (AValue > 0 && AValue < 256) {
    BB(1);
    RC(static_cast<uint8_t>(AValue));
  } else {
    BB(0);
    RL(AValue);
  }
}

void DWGBitWriter::BLL(uint64_t AValue, int AByteCount)
{
  int count = AByteCount;
  if (count < 0) {
    count = 0;
    // Zero needs no bytes and becomes three zero bits; 0x1234 needs two and becomes 010, 34, 12.
    for (uint64_t v = AValue; v; v >>= 8) ++count;
  }
  // Three bits cannot say eight, so a value of 2^56 or more throws when the count is derived. The
  // check precedes the first write, which leaves the stream unchanged on failure.
  if (count > 7) throw std::invalid_argument("BLL holds at most seven bytes");
  B3(static_cast<unsigned>(count));
  RawLE(AValue, static_cast<unsigned>(count));
}

void DWGBitWriter::BD(double AValue)
{
  // Negative zero equals 0.0 in a comparison, but the short code would lose its sign, so the
  // signbit test sends it to the full RD.
  if (AValue == 1.0) {
    BB(1);
  } else if (AValue == 0.0 && !std::signbit(AValue)) {
    BB(2);
  } else {
    BB(0);
    RD(AValue);
  }
}

void DWGBitWriter::DD(double AValue, double ADefault)
{
  // The patterns are compared, not the values, so a reader that patches the default's bytes gets
  // AValue back bit for bit.
  const uint64_t v = std::bit_cast<uint64_t>(AValue);
  const uint64_t d = std::bit_cast<uint64_t>(ADefault);
  if (v == d) {
    BB(0);
  } else if ((v >> 32) == (d >> 32)) {
    BB(1);
    RawLE(v, 4);
  } else if ((v >> 48) == (d >> 48)) {
    BB(2);
    // Bytes 4 and 5 go before the low four. With default 1.0 (0x3FF0000000000000) the value
    // 1.03125 (0x3FF0800000000000) shares the top 16 bits and is written as 00 80, then four zero
    // bytes.
    RawLE(v >> 32, 2);
    RawLE(v, 4);
  } else {
    BB(3);
    RD(AValue);
  }
}

void DWGBitWriter::BT(double AValue)
{
  if (FVersion >= acR2000) {
    // From R2000 a single 1 bit stands for zero, and negative zero takes it too; other values get
    // a 0 bit and then the BD.
    B(AValue == 0.0);
    if (AValue == 0.0) return;
  }
  BD(AValue);
}

void DWGBitWriter::BE(const TFPoint& AValue)
{
  if (FVersion >= acR2000) {
    // The direction (0, 0, 1) shrinks to a single 1 bit from R2000; older versions have no flag
    // and get three BDs.
    const bool z = AValue.X == 0 && AValue.Y == 0 && AValue.Z == 1;
    B(z);
    if (z) return;
  }
  Point3BD(AValue);
}

void DWGBitWriter::MS(uint32_t AValue)
{
  // The loop runs at least once, so zero still yields a word. 0x12345 gives 0xA345 (low 15 bits
  // and the continuation bit), then 0x0002.
  do {
    uint32_t word = AValue & 0x7FFF;
    AValue >>= 15;
    if (AValue) word |= 0x8000;
    RawLE(word, 2);
  } while (AValue);
}

void DWGBitWriter::MC(int32_t AValue)
{
  const bool negative = AValue < 0;
  // Negating in unsigned arithmetic keeps INT32_MIN defined, where negating the signed value would
  // overflow.
  uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(AValue) : static_cast<uint32_t>(AValue);
  // Stops at 0x40, not 0x80, because bit 6 of the last byte is the sign. So 64 needs two bytes, C0
  // 00, and -64 is C0 40, while -5 fits in 45.
  while (magnitude >= 0x40) {
    RC(static_cast<uint8_t>(0x80 | (magnitude & 0x7F)));
    magnitude >>= 7;
  }
  RC(static_cast<uint8_t>(magnitude | (negative ? 0x40 : 0)));
}

void DWGBitWriter::UMC(uint64_t AValue)
{
  do {
    uint8_t b = AValue & 0x7F;
    AValue >>= 7;
    if (AValue) b |= 0x80;
    RC(b);
  } while (AValue);
}

void DWGBitWriter::OT(int32_t AValue)
{
  if (FVersion < acR2010) {
    BS(AValue);
  } else if (AValue >= 0 && AValue < 256) {
    BB(0);
    RC(static_cast<uint8_t>(AValue));
  } else if (AValue >= 0x1F0 && AValue < 0x1F0 + 256) {
    // Types 0x1F0 to 0x2EF ride in one byte as a distance from 0x1F0: type 500 is written as 4.
    // Types 256 to 495 fall through to the RS.
    BB(1);
    RC(static_cast<uint8_t>(AValue - 0x1F0));
  } else {
    BB(2);
    RS(static_cast<int16_t>(AValue));
  }
}

void DWGBitWriter::H(uint8_t ACode, uint64_t AValue, int ACount)
{
  int count = ACount;
  if (count < 0) {
    count = 0;
    for (uint64_t v = AValue; v; v >>= 8) ++count;
  }
  RC(static_cast<uint8_t>((ACode << 4) | (count & 0x0F)));
  // The value goes out high byte first, unlike RawLE: H(5, 0x1234) gives 52 12 34. Counts above
  // eight add leading zero bytes, and the test on i avoids a shift by 64 or more.
  for (int i = count; i-- > 0;) RC(static_cast<uint8_t>(i < 8 ? AValue >> (8 * i) : 0));
}

void DWGBitWriter::TVAnsi(std::string_view ABytes)
{
  BS(static_cast<int32_t>(ABytes.size()));
  Raw(ABytes);
}

void DWGBitWriter::TVWide(std::u16string_view AText)
{
  // The length counts UTF-16 units, not bytes, and no terminator follows.
  BS(static_cast<int32_t>(AText.size()));
  for (const char16_t c : AText) RawLE(c, 2);
}

// Goes by the bit count, so the padding of the other writer's last byte is not copied and the next
// piece joins without a gap.
void DWGBitWriter::Append(const DWGBitWriter& AOther) { CopyBits(*this, AOther, 0, AOther.BitPos()); }

DWGObjectWriter::DWGObjectWriter(TkvDWGVersion AVersion, int32_t AType, uint64_t AHandle) :
    FVersion(AVersion), FData(AVersion), FStrings(AVersion), FHandles(AVersion)
{
  FData.OT(AType);
  if (AVersion >= acR2000 && AVersion <= acR2007) {
    // The position is kept because the size is known only in Record, and the type code before it
    // varies in length.
    FSizeFieldAt = FData.BitPos();
    FData.RL(0);
  }
  FData.H(0, AHandle);
}

std::vector<uint8_t> DWGObjectWriter::Record() const
{
  // The bit data: the data, then (R2007 on) the string stream, its size and presence bit, then the handles.
  DWGBitWriter body(FVersion);
  uint64_t handlesAt = 0;
  if (FVersion < acR2007) {
    body.Append(FData);
    // Without a MarkHandles call the whole of Data() counts as data and the handle part is empty.
    handlesAt = FHandlesAt == UINT64_MAX ? FData.BitPos() : FHandlesAt;
  } else {
    body.Append(FData);
    const uint64_t strBits = FStrings.BitPos();
    if (strBits > 0 || FForceStrings) {
      body.Append(FStrings);
      // The size stands behind the texts, to be read backwards from the handles: the low word lies
      // nearest, and its top bit tells that a high word precedes it. 0x8005 bits become the words
      // 1 and 0x8005.
      if (strBits >= 0x8000) {
        body.RS(static_cast<int16_t>(strBits >> 15));
        body.RS(static_cast<int16_t>((strBits & 0x7FFF) | 0x8000));
      } else {
        body.RS(static_cast<int16_t>(strBits));
      }
      body.B(true);
    } else {
      body.B(false);
    }
    handlesAt = body.BitPos();
    body.Append(FHandles);
  }
  body.AlignByte();
  // The data size in bits, where the version has one.
  std::vector<uint8_t> bytes = body.Bytes();
  if (FVersion >= acR2000 && FVersion <= acR2007) {
    DWGBitWriter patched(FVersion);
    // The placeholder need not start on a byte boundary, so the body is rebuilt around it bit by
    // bit. An RL replaces an RL, so handlesAt stays valid.
    CopyBits(patched, body, 0, FSizeFieldAt);
    patched.RL(static_cast<int32_t>(handlesAt));
    CopyBits(patched, body, FSizeFieldAt + 32, body.BitPos());
    bytes = patched.Bytes();
  }
  DWGBitWriter head(FVersion);
  // Counts the body alone, without the handle size written next and without the CRC.
  head.MS(static_cast<uint32_t>(bytes.size()));
  // The body is already aligned here, so this bit count includes the padding after the last
  // handle.
  if (FVersion >= acR2010) head.UMC(body.BitPos() - handlesAt);
  std::vector<uint8_t> record = head.Bytes();
  record.insert(record.end(), bytes.begin(), bytes.end());
  PutCRC(record, 0, 0xC0C1);
  return record;
}

std::vector<uint8_t> BuildClassesSection(TkvDWGVersion AVersion, const std::vector<DWGTestClass>& AClasses,
                                         int AReleaseVersion)
{
  DWGBitWriter records(AVersion), strings(AVersion);
  for (const DWGTestClass& c : AClasses) {
    records.BS(c.Number);
    records.BS(0);  // proxy flags
    for (const std::u16string* text : {&c.AppName, &c.AcDbName, &c.DXFName}) {
      if (AVersion >= acR2007) {
        strings.TU(*text);
      } else {
        std::string bytes;
        // Each UTF-16 unit is cut to its low byte, so these texts should stay within one-byte
        // characters before R2007.
        for (const char16_t ch : *text) bytes.push_back(static_cast<char>(ch));
        records.TVAnsi(bytes);
      }
    }
    records.B(false);  // zombie
    records.BS(c.ItemClassId);
    if (AVersion >= acR2004) {
      records.BL(0);
      for (int i = 0; i < 4; ++i) records.BS(0);
    }
  }
  DWGBitWriter data(AVersion);
  if (AVersion == acR2004) {
    data.BB(0);
    data.RS(static_cast<int16_t>(500 + AClasses.size()));
    data.RC(0);
    data.RC(0);
    data.B(true);
    data.Append(records);
  } else if (AVersion >= acR2007) {
    // c: the RL of the data size in bits, measured from its own first bit to the end of the presence bit.
    DWGBitWriter rest(AVersion);
    rest.BS(static_cast<int32_t>(500 + AClasses.size()));
    rest.RC(0);
    rest.RC(0);
    rest.B(true);
    rest.Append(records);
    rest.Append(strings);
    rest.RS(static_cast<int16_t>(strings.BitPos()));
    rest.B(true);
    data.RL(static_cast<int32_t>(32 + rest.BitPos()));
    data.Append(rest);
  } else {
    data.Append(records);
  }
  data.AlignByte();
  std::vector<uint8_t> out(std::begin(ClassesSentinel), std::end(ClassesSentinel));
  // The size and the CRC start after the sentinel; the CRC also covers the size field.
  const size_t from = out.size();
  PutLE(out, data.Bytes().size(), 4);
  if (AVersion >= acR2010 && AReleaseVersion > 3) PutLE(out, 0, 4);
  out.insert(out.end(), data.Bytes().begin(), data.Bytes().end());
  PutCRC(out, from, 0xC0C1);
  out.insert(out.end(), std::begin(ClassesEndSentinel), std::end(ClassesEndSentinel));
  return out;
}

std::vector<uint8_t> BuildObjectMap(const std::vector<std::pair<uint64_t, int64_t>>& AEntries, int64_t ABase,
                                    size_t AMaxSection)
{
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < AEntries.size()) {
    DWGBitWriter pairs;
    // Both sums restart with each section, so a section can be decoded without the one before it.
    uint64_t handle = 0;
    int64_t location = ABase;
    // Leaves two bytes for the size and 14 for the next pair. AMaxSection must exceed 16, or no
    // pair is taken and the outer loop makes no progress.
    while (i < AEntries.size() && pairs.Bytes().size() + 2 + 14 < AMaxSection) {
      // Handles should ascend, as their difference is unsigned; locations may fall, hence the
      // signed MC. Handles 0x10 and 0x15 at 500 and 420 give (16, 500) and (5, -80).
      pairs.UMC(AEntries[i].first - handle);
      pairs.MC(static_cast<int32_t>(AEntries[i].second - location));
      handle = AEntries[i].first;
      location = AEntries[i].second;
      ++i;
    }
    const size_t start = out.size();
    // The size includes its own two bytes but not the CRC, and is stored high byte first.
    const size_t size = pairs.Bytes().size() + 2;
    out.push_back(static_cast<uint8_t>(size >> 8));
    out.push_back(static_cast<uint8_t>(size));
    out.insert(out.end(), pairs.Bytes().begin(), pairs.Bytes().end());
    // The CRC of a map section is stored most significant byte first.
    const uint16_t crc = CRC16Update(out.data() + start, 0xC0C1, out.size() - start);
    out.push_back(static_cast<uint8_t>(crc >> 8));
    out.push_back(static_cast<uint8_t>(crc));
  }
  out.push_back(0);
  out.push_back(2);
  const uint16_t crc = CRC16Update(out.data() + out.size() - 2, 0xC0C1, 2);
  out.push_back(static_cast<uint8_t>(crc >> 8));
  out.push_back(static_cast<uint8_t>(crc));
  return out;
}

std::vector<uint8_t> DWGFileBuilder::Build() const
{
  const int records = FHasMeasurement ? 4 : 3;
  std::vector<uint8_t> file;
  const std::string id = DWGVersionId(FVersion);
  file.insert(file.end(), id.begin(), id.end());
  // Zeros fill up to offset 13, where the preview seeker goes. The locator count then falls at 21
  // and the records at 25.
  file.resize(13, 0);
  PutLE(file, 0, 4);  // the preview seeker, set below when there is a preview
  file.push_back(0);
  file.push_back(0);
  PutLE(file, FCodePageNumber, 2);
  PutLE(file, records, 4);
  const size_t locatorsAt = file.size();
  file.resize(locatorsAt + 9 * records, 0);
  // Reserves the two CRC bytes; the value is replaced at the end.
  PutCRC(file, 0, 0);
  file.insert(file.end(), std::begin(HeaderEndSentinel), std::end(HeaderEndSentinel));

  auto locate = [&](int ASlot, int ANumber, size_t ASeeker, size_t ASize) {
    // The address is taken anew in each call, because appending sections may move the buffer.
    uint8_t* r = file.data() + locatorsAt + 9 * ASlot;
    r[0] = static_cast<uint8_t>(ANumber);
    for (int i = 0; i < 4; ++i) r[1 + i] = static_cast<uint8_t>(ASeeker >> (8 * i));
    for (int i = 0; i < 4; ++i) r[5 + i] = static_cast<uint8_t>(ASize >> (8 * i));
  };

  const std::vector<uint8_t> variables =
      FHeaderVariables.empty() ? BuildHeaderVariables(FVersion, DWGHeaderVars{}) : FHeaderVariables;
  // Must come before the insert, while the file size is still the section's offset.
  locate(0, 0, file.size(), variables.size());
  file.insert(file.end(), variables.begin(), variables.end());

  const std::vector<uint8_t> classes = BuildClassesSection(FVersion, FClasses);
  locate(1, 1, file.size(), classes.size());
  file.insert(file.end(), classes.begin(), classes.end());

  // Cleared so that a second Build does not keep offsets of the first.
  FLocations.clear();
  for (const Object& o : FObjects) {
    FLocations.emplace_back(o.Handle, static_cast<int64_t>(file.size()));
    file.insert(file.end(), o.Record.begin(), o.Record.end());
  }
  // The map wants ascending handles, while FLocations keeps the order in which the objects were
  // added.
  std::vector<std::pair<uint64_t, int64_t>> sorted = FLocations;
  std::sort(sorted.begin(), sorted.end());
  const std::vector<uint8_t> map = BuildObjectMap(sorted);
  locate(2, 2, file.size(), map.size());
  file.insert(file.end(), map.begin(), map.end());

  if (FHasMeasurement) {
    locate(3, 4, file.size(), 4);
    PutLE(file, static_cast<uint32_t>(FMeasurement), 4);
  }
  if (FPreview) {
    const size_t at = file.size();
    const std::vector<uint8_t> preview = FPreview(static_cast<int64_t>(at));
    file.insert(file.end(), preview.begin(), preview.end());
    // The seeker lies at offset 13 and is covered by the header CRC, so it is set before that is
    // computed.
    for (int i = 0; i < 4; ++i) file[13 + i] = static_cast<uint8_t>(at >> (8 * i));
  }

  // The header's CRC covers the seeker and the locators, which are known only now; it is combined with the constant
  // of the locator count.
  uint16_t crc = CRC16Update(file.data(), 0, locatorsAt + 9 * records);
  if (records >= 3 && records <= 6) crc ^= DWGHeaderCRCXor[size_t(records - 3)];
  file[locatorsAt + 9 * records] = static_cast<uint8_t>(crc);
  file[locatorsAt + 9 * records + 1] = static_cast<uint8_t>(crc >> 8);
  return file;
}

int64_t DWGFileBuilder::LocationOf(uint64_t AHandle) const
{
  for (const auto& [handle, location] : FLocations)
    if (handle == AHandle) return location;
  // Also the answer before Build has run. For a handle added twice, the first object's offset is
  // returned.
  return -1;
}

}  // namespace qtest
