// The binary encoding of CGM: element headers, partitions, values and strings.
#include <algorithm>
#include <bit>
#include <cstring>

#include "formats/CGMElements.h"
#include "formats/CGMReader.h"

namespace {

// Decodes the binary form of a CGM stream, from element headers down to single integers, reals and
// strings. ReadTagHeader starts each element: it splits the header, records in FLocations where
// each partition of the data ends, and leaves the position on the first data byte. Raw bytes then
// pass through ReadToBuffer into FBuffer, stepping over partition headers on the way, and the
// ...ByPrecision methods decode what lies there as big-endian values. FLocation, the index of the
// current partition, has to move together with the stream position, so saving and restoring cover
// both.
uint32_t BigEndian(const uint8_t* AData, int ACount)
{
  uint32_t value = 0;
  for (int i = 0; i < ACount; ++i) value = (value << 8) | AData[i];
  return value;
}

}  // namespace

TkvCGMReaderBin::TkvCGMReaderBin() { ResetDefault(); }

std::unique_ptr<TkvCGMReader> TkvCGMReaderBin::NewInstance() const { return std::make_unique<TkvCGMReaderBin>(); }

void TkvCGMReaderBin::RestorePosition()
{
  TkvCGMReader::RestorePosition();
  // A position saved before the current element's header names no partition of it.
  FLocation = FSaveLocation < static_cast<int>(FLocations.size()) ? FSaveLocation : 0;
}

void TkvCGMReaderBin::SavePosition()
{
  TkvCGMReader::SavePosition();
  FSaveLocation = FLocation;
}

int TkvCGMReaderBin::ReadSDR() { return ReadIntOf(ipByte); }

// The 16 header bits are four of class, seven of id and five of length. Bytes 0x10 0x22 give class
// 1, id 1 and length 2, looked up as code 1 + 256 * 1 = 257.
int TkvCGMReaderBin::ReadTagHeader()
{
  FLocations.clear();
  FLocation = 0;
  const uint8_t* data = Memory();
  const int64_t size = Size();
  const int64_t start = Position();
  // Header bytes beyond the stream's end count as 0, so a header cut short still decodes to
  // something.
  const uint8_t b1 = start >= 0 && start < size ? data[start] : 0;
  const uint8_t b2 = start + 1 < size ? data[start + 1] : 0;
  const int64_t dataStart = std::min(start + 2, size);

  const auto elementClass = static_cast<uint8_t>(b1 >> 4);
  // The id straddles both bytes: the low four bits of the first become its upper part, and the
  // mask drops the class bits that the shift pushed above bit 6.
  const auto elementId = static_cast<uint8_t>(((b1 << 3) & 0x7F) | (b2 >> 5));
  const auto length = static_cast<uint8_t>(b2 & 0x1F);
  TkvParametrs& header = FParameters->FParameters;
  header.Param1() = elementClass;
  header.Param2() = elementId;
  header.Param3() = length;
  header.Param4() = 1;

  // Lengths 0 to 30 are the byte count itself; 31 is the mark of the long form.
  if (length <= 30) {
    FLocations.push_back(std::min(dataStart + length, size));
  } else {
    // Long form: a chain of partitions, each behind a 16-bit header (bit 15: another partition follows).
    int64_t header = dataStart;
    for (;;) {
      if (header + 2 > size) {
        // FLocations must hold at least one end here, because back() is taken from it below.
        if (FLocations.empty()) FLocations.push_back(size);
        break;
      }
      const uint32_t word = BigEndian(data + header, 2);
      // A header word 0x8004 at offset 10 gives the end 10 + 2 + 4 = 16, where the next
      // partition's header is then read. Clamping to the stream size keeps an overlong length from
      // pointing outside the data.
      const int64_t end = std::min(header + 2 + (word & 0x7FFF), size);
      FLocations.push_back(end);
      if (!(word & 0x8000) || end >= size) break;
      header = end;
    }
  }
  // The element's data ends with its last partition; a pad byte follows when that end is odd. The pad byte is not
  // data: reads stop before it.
  const int64_t dataEnd = FLocations.back();
  // An element ending at 15 is followed by the one at 16; an even end needs no step.
  FTagNextPos = std::min(dataEnd + (dataEnd & 1), size);
  // On the first partition's data.
  SetPosition(length <= 30 ? dataStart : std::min(dataStart + 2, size));
  return FindElementByCode(static_cast<uint16_t>(elementClass + 256 * elementId));
}

// FBufferSize tells how many bytes really arrived. On a short read the rest of FBuffer keeps its
// earlier content, so a caller that must notice the end has to look at FBufferSize.
void TkvCGMReaderBin::ReadToBuffer(int ACount)
{
  ACount = std::clamp(ACount, 0, static_cast<int>(FBuffer.size()));
  FBufferSize = 0;
  const uint8_t* data = Memory();
  const int64_t size = Size();
  int64_t position = Position();
  const int64_t limit = FLocations.empty() ? size : FLocations[FLocation];
  // The usual case: the whole value lies inside the current partition and can be copied in one go.
  if (position >= 0 && position + ACount <= limit && position + ACount <= size) {
    std::memcpy(FBuffer.data(), data + position, static_cast<size_t>(ACount));
    FBufferSize = static_cast<uint8_t>(ACount);
    SetPosition(position + ACount);
    return;
  }
  // Byte by byte, across the headers of the following partitions.
  while (FBufferSize < ACount) {
    // With a partition ending at 16, reading resumes at 18, behind the next 16-bit header. The
    // check runs again after the jump, so an empty partition is passed over too.
    if (!FLocations.empty() && position >= FLocations[FLocation]) {
      if (FLocation + 1 >= static_cast<int>(FLocations.size())) break;
      position = FLocations[FLocation] + 2;
      ++FLocation;
      continue;
    }
    if (position < 0 || position >= size) break;
    FBuffer[FBufferSize++] = data[position++];
  }
  SetPosition(std::min(position, size));
}

// Works on the bytes already in FBuffer and does not move the position. The default branch is the
// unsigned 16-bit case: FF FF gives 65535 there and -1 for ipSmallInt.
int32_t TkvCGMReaderBin::ReadIntByPrecision(TkvCgmIntPrecision APrecision)
{
  const uint8_t* b = FBuffer.data();
  switch (APrecision) {
    case ipShortInt:
      return static_cast<int8_t>(b[0]);
    case ipByte:
      return b[0];
    case ipSmallInt:
      return static_cast<int16_t>(BigEndian(b, 2));
    case ipInt24:
      return static_cast<int32_t>(BigEndian(b, 3));
    case ipInteger:
    case ipCardinal:
      return static_cast<int32_t>(BigEndian(b, 4));
    default:
      return static_cast<int32_t>(BigEndian(b, 2));
  }
}

double TkvCGMReaderBin::ReadRealByPrecision(TkvCgmRealPrecision APrecision)
{
  const uint8_t* b = FBuffer.data();
  switch (APrecision) {
    case rpDouble:
      return std::bit_cast<double>(uint64_t{BigEndian(b, 4)} << 32 | BigEndian(b + 4, 4));
    case rpFixed:
      // The whole part is signed and the fraction is added to it unsigned, so FF FF 80 00 is -1 +
      // 0.5 = -0.5.
      return static_cast<int16_t>(BigEndian(b, 2)) + BigEndian(b + 2, 2) / 65536.0;
    case rpFixed64:
      return static_cast<int32_t>(BigEndian(b, 4)) + BigEndian(b + 4, 4) / 4294967296.0;
    default:
      return std::bit_cast<float>(BigEndian(b, 4));
  }
}

// Both indices are read before the test, so an entry takes the same space whether or not it is
// accepted. Only a first index of -1 lets the second one through.
int32_t TkvCGMReaderBin::ReadElementListEntry()
{
  const int32_t first = ReadIX();
  const int32_t second = ReadIX();
  return first == -1 ? second : -1;
}

TkvCgmIntPrecision TkvCGMReaderBin::ReadIntPrecisionValue()
{
  switch (ReadI()) {
    case 8:
      return ipByte;
    case 16:
      return ipSmallInt;
    case 24:
      return ipInt24;
    case 32:
      return ipInteger;
    default:
      return ip0;
  }
}

// Form 0 takes the two widths as exponent and mantissa of a floating-point number; another form
// takes them as whole and fraction part of a fixed-point one. A pair that is not listed gives rp0.
TkvCgmRealPrecision TkvCGMReaderBin::ReadRealPrecisionValue()
{
  const int32_t form = ReadE();
  const int32_t first = ReadI();
  const int32_t second = ReadI();
  if (form == 0) {
    if (first == 12 && second == 52) return rpDouble;
    if (first == 9 && second == 23) return rpSingle;
  } else {
    if (first == 32 && second == 32) return rpFixed64;
    if (first == 16 && second == 16) return rpFixed;
  }
  return rp0;
}

// Moves an odd position on to the next even one, 7 to 8, and leaves an even one alone.
void TkvCGMReaderBin::AlignBytes()
{
  if (Position() & 1) SetPosition(Position() + 1);
}

TFPoint TkvCGMReaderBin::ReadDirection()
{
  TFPoint direction;
  direction.X = ReadE();
  direction.Y = ReadE();
  return direction;
}

AnsiString TkvCGMReaderBin::ReadSF_A()
{
  AnsiString text;
  // Appends up to ACount bytes; false when the stream ran out first.
  const auto take = [this, &text](int64_t ACount) {
    const int64_t left = std::max<int64_t>(Size() - Position(), 0);
    const bool whole = ACount <= left;
    ACount = std::min(ACount, left);
    for (int64_t i = 0; i < ACount; ++i) {
      // Going byte by byte through ReadToBuffer lets a string run across partition headers; an
      // empty read means the element's data is used up.
      ReadToBuffer(1);
      if (FBufferSize == 0) return false;
      text += static_cast<char>(FBuffer[0]);
    }
    return whole;
  };
  const int32_t count = ReadIntOf(ipByte);
  // A count byte of 0 to 254 is the length itself, while 255 announces the chunked form.
  if (count < 255) {
    take(count);
    return text;
  }
  // Long strings: chunks behind 16-bit counts; bit 15 says another chunk follows.
  for (;;) {
    const uint32_t word = static_cast<uint32_t>(ReadIntOf(ipWord));
    if (!take(word & 0x7FFF) || !(word & 0x8000) || IsTagEOF()) break;
  }
  return text;
}

UnicodeString TkvCGMReaderBin::ReadSF() { return DecodeString(ReadSF_A()); }

void TkvCGMReaderBin::ReadSF_Precision()
{
  Context().Text().TextPrecision = static_cast<TkvTextPrecision>(ReadIntPrecisionValue());
}

void TkvCGMReaderBin::SeekUndefined() { SetPosition(std::min(Position() + 2, Size())); }
