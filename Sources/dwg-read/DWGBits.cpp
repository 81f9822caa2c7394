/*
 * Turns bit-packed DWG section data into numbers, points, handles, text and colours by moving one
 * cursor, FPos, through a buffer. Reads come down to ReadBits, or to ReadRawLE for little-endian
 * values, and both check the limit before they touch memory. The compressed forms take a short
 * prefix first and let it choose how many bits follow. Nothing in the data marks where a field
 * starts, so fields must be read or skipped in exactly their stored order; one wrong width shifts
 * everything after it.
 */
#include "dwg-read/DWGBits.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "foundation/kvFunctionColors.h"

namespace {

double SaneDouble(double AValue)
{
  // A bad pattern becomes 0 instead of raising: its bytes are already consumed, so the next field
  // is still read from the right place.
  if (!std::isfinite(AValue) || std::fabs(AValue) > 1e101) return 0.0;
  return AValue;
}

}  // namespace

void RaiseDwgUnexpectedEnd() { throw EdwgError(SdwgUnexpectedEnd); }

void TdwgBitStream::RequireCount(int64_t ACount, uint64_t ABitsEach) const
{
  if (ACount <= 0) return;
  const uint64_t left = BitsLeft();
  // A width of 0 would divide by zero below; it is counted as one bit.
  if (ABitsEach == 0) ABitsEach = 1;
  // Dividing what is left, rather than multiplying the count, cannot overflow. With 100 bits left
  // and 16 per item, 6 items pass and 7 raise.
  if (static_cast<uint64_t>(ACount) > left / ABitsEach) RaiseDwgUnexpectedEnd();
}

// Takes the rest of the current byte, then whole bytes, then the top of one last byte. For 12 bits
// starting at bit 6 of a byte that is 2 + 8 + 2. Above 64 bits the earliest ones would be shifted
// out.
uint64_t TdwgBitStream::ReadBits(unsigned ABits)
{
  if (ABits == 0) return 0;
  Require(ABits);
  const uint8_t* p = FData + (FPos >> 3);
  const unsigned skip = static_cast<unsigned>(FPos & 7);
  FPos += ABits;
  // The first byte without the bits already read.
  const unsigned avail = 8 - skip;
  const uint64_t first = *p & (0xFFu >> skip);
  // The field ends inside this byte, so the bits after it are shifted off: 2 bits wanted with 5
  // available shift right by 3.
  if (ABits <= avail) return first >> (avail - ABits);
  uint64_t value = first;
  unsigned left = ABits - avail;
  ++p;
  while (left >= 8) {
    value = (value << 8) | *p++;
    left -= 8;
  }
  // The bits still wanted lie before the limit, so this byte is inside the data.
  if (left) value = (value << left) | (*p >> (8 - left));
  return value;
}

uint64_t TdwgBitStream::ReadRawLE(unsigned ABytes)
{
  // The whole width is checked up front, so a value that is cut short raises before the cursor has
  // moved.
  Require(uint64_t(ABytes) * 8);
  uint64_t value = 0;
  if ((FPos & 7) == 0) {
    const uint8_t* p = FData + (FPos >> 3);
    for (unsigned i = 0; i < ABytes; ++i) value |= uint64_t(p[i]) << (8 * i);
    FPos += uint64_t(ABytes) * 8;
    return value;
  }
  // Off a byte boundary each stored byte straddles two, so ReadBits joins it first. Either path
  // turns the bytes 34 12 into 0x1234.
  for (unsigned i = 0; i < ABytes; ++i) value |= ReadBits(8) << (8 * i);
  return value;
}

double TdwgBitStream::ReadRD() { return SaneDouble(std::bit_cast<double>(ReadRawLE(8))); }

int32_t TdwgBitStream::ReadBS()
{
  switch (Read2Bits()) {
    case 0:
      return ReadRS();
    case 1:
      // An RC is unsigned, so the short form covers 0..255; a negative value needs the full RS.
      return ReadRC();
    case 2:
      return 0;
    default:
      return 256;
  }
}

int32_t TdwgBitStream::ReadBL()
{
  switch (Read2Bits()) {
    case 0:
      return ReadRL();
    case 1:
      return ReadRC();
    default:
      return 0;
  }
}

uint64_t TdwgBitStream::ReadBLL()
{
  // Three bits give a count of 0..7, so the result has at most 56 bits, and a count of 0 gives 0.
  const unsigned count = Read3Bits();
  return ReadRawLE(count);
}

double TdwgBitStream::ReadBD()
{
  switch (Read2Bits()) {
    case 0:
      return ReadRD();
    case 1:
      return 1.0;
    default:
      return 0.0;
  }
}

double TdwgBitStream::ReadDD(double ADefault)
{
  // The default is patched as a bit image from its low end, which leaves sign and exponent alone
  // in cases 1 and 2. A default of 1.0 is 0x3FF0000000000000; case 1 with an RL of 1 makes it
  // 0x3FF0000000000001.
  uint64_t image = std::bit_cast<uint64_t>(ADefault);
  switch (Read2Bits()) {
    case 0:
      break;
    case 1:
      image = (image & 0xFFFFFFFF00000000ull) | ReadRawLE(4);
      break;
    case 2: {
      // Two statements fix the order of the reads; inside one expression the compiler could
      // evaluate them either way round.
      const uint64_t middle = ReadRawLE(2);
      const uint64_t low = ReadRawLE(4);
      image = (image & 0xFFFF000000000000ull) | (middle << 32) | low;
      break;
    }
    default:
      image = ReadRawLE(8);
      break;
  }
  return SaneDouble(std::bit_cast<double>(image));
}

double TdwgBitStream::ReadBT()
{
  // The version test must come first: before R2000 the flag bit is not stored, and reading it
  // would consume a bit of the BD.
  if (FVersion >= acR2000 && ReadBit()) return 0.0;
  return ReadBD();
}

TFPoint TdwgBitStream::ReadBE()
{
  if (FVersion >= acR2000 && ReadBit()) return {0, 0, 1};
  return Read3BD();
}

TF2DPoint TdwgBitStream::Read2RD()
{
  TF2DPoint p;
  p.X = ReadRD();
  p.Y = ReadRD();
  return p;
}

TFPoint TdwgBitStream::Read3RD()
{
  TFPoint p;
  p.X = ReadRD();
  p.Y = ReadRD();
  p.Z = ReadRD();
  return p;
}

TFPoint TdwgBitStream::Read2BD()
{
  TFPoint p;
  p.X = ReadBD();
  p.Y = ReadBD();
  p.Z = 0;
  return p;
}

TFPoint TdwgBitStream::Read3BD()
{
  TFPoint p;
  p.X = ReadBD();
  p.Y = ReadBD();
  p.Z = ReadBD();
  return p;
}

uint32_t TdwgBitStream::ReadMS()
{
  uint32_t value = 0;
  unsigned shift = 0;
  for (;;) {
    const auto word = static_cast<uint16_t>(ReadRawLE(2));
    // Shifts run 0, 15, 30, so the third word adds only its low 2 bits. Later words are still
    // consumed but not shifted in, as a shift of 32 or more is undefined. Words 0x8001 0x0002 give
    // 1 + (2 << 15) = 65537.
    if (shift < 32) value |= uint32_t(word & 0x7FFF) << shift;
    if (!(word & 0x8000)) break;
    shift += 15;
  }
  return value;
}

int32_t TdwgBitStream::ReadMC()
{
  uint64_t value = 0;
  unsigned shift = 0;
  for (;;) {
    const uint8_t b = ReadRC();
    if (b & 0x80) {
      if (shift < 64) value |= uint64_t(b & 0x7F) << shift;
      shift += 7;
      continue;
    }
    // The last byte gives up bit 6 for the sign: 0x81 0x41 is 1 + (1 << 7) with the sign set, so
    // -129.
    if (shift < 64) value |= uint64_t(b & 0x3F) << shift;
    const auto magnitude = static_cast<uint32_t>(value);
    // Negating as unsigned avoids signed overflow for a magnitude of 0x80000000.
    return (b & 0x40) ? static_cast<int32_t>(0u - magnitude) : static_cast<int32_t>(magnitude);
  }
}

uint64_t TdwgBitStream::ReadUMC()
{
  uint64_t value = 0;
  unsigned shift = 0;
  for (;;) {
    const uint8_t b = ReadRC();
    // There is no sign here, so the last byte also gives 7 bits: 0x85 0x01 is 5 + 128 = 133.
    if (shift < 64) value |= uint64_t(b & 0x7F) << shift;
    shift += 7;
    if (!(b & 0x80)) return value;
  }
}

int32_t TdwgBitStream::ReadOT()
{
  if (FVersion < acR2010) return ReadBS();
  switch (Read2Bits()) {
    case 0:
      return ReadRC();
    case 1:
      // This form covers types 0x1F0 to 0x2EF in one byte; a stored 5 means 0x1F5.
      return ReadRC() + 0x1F0;
    default:
      // The cast keeps types from 0x8000 up from turning negative.
      return static_cast<uint16_t>(ReadRS());
  }
}

TkvDWGHandle TdwgBitStream::ReadHandle(uint64_t AOwn)
{
  const uint8_t head = ReadRC();
  const uint8_t code = head >> 4;
  const unsigned count = head & 0x0F;
  Require(uint64_t(count) * 8);
  uint64_t value = 0;
  // The bytes are consumed even for codes 6 and 8, which ignore the value. A head of 0xA1 followed
  // by 0x05, with AOwn 0x20, gives code 10 and handle 0x25.
  for (unsigned i = 0; i < count; ++i) value = (value << 8) | ReadRC();
  switch (code) {
    case 6:
      return {AOwn + 1, code};
    case 8:
      return {AOwn - 1, code};
    case 10:
      return {AOwn + value, code};
    case 12:
      return {AOwn - value, code};
    default:
      return {value, code};
  }
}

UnicodeString TdwgBitStream::ReadTU()
{
  const int32_t count = static_cast<uint16_t>(ReadBS());  // an unsigned count, up to 65,535 units
  if (count == 0) return {};
  RequireCount(count, 16);
  UnicodeString text(static_cast<size_t>(count), u'\0');
  // Units are stored as they come, so a zero unit or an unpaired surrogate stays in the text.
  for (int32_t i = 0; i < count; ++i) text[i] = static_cast<char16_t>(ReadRawLE(2));
  return text;
}

void TdwgBitStream::ReadRawBytes(void* ADest, uint64_t ACount)
{
  Require(ACount * 8);
  auto* out = static_cast<uint8_t*>(ADest);
  // On a byte boundary the bytes can be copied as one block; otherwise each has to be put together
  // from two neighbours.
  if ((FPos & 7) == 0) {
    std::memcpy(out, FData + (FPos >> 3), ACount);
    FPos += ACount * 8;
    return;
  }
  for (uint64_t i = 0; i < ACount; ++i) out[i] = ReadRC();
}

TkvColorCAD TdwgBitStream::ReadENC(uint16_t AFlags, uint32_t* ATransparency)
{
  TkvColorCAD color = ColorCADOf(acRGBColor, clDWGNoColorCode);
  bool rgb = false;
  const uint16_t index = AFlags & 0x0FFF;
  if ((AFlags & 0x8000) && !(AFlags & 0x4000)) {
    // The value carries its method byte on top; the colour is the low 24 bits. The index colour the writer chose
    // for it stands in the flags' low bits.
    color = ColorCADOf(acRGBColor, SwapRedBlue(static_cast<uint32_t>(ReadBL()) & 0xFFFFFF));
    // An index of 0 or above 255 does not fit the one-byte field's range, so Index then stays as
    // ColorCADOf left it.
    if (index >= 1 && index <= 255) color.Index = static_cast<uint8_t>(index);
    rgb = true;
  }
  if (AFlags & 0x2000) {
    // Read even when the caller passes no ATransparency, because the cursor must get past it. It
    // follows the RGB value when both are present.
    const uint32_t transparency = static_cast<uint32_t>(ReadBL());
    if (ATransparency) *ATransparency = transparency;
  }
  if (!rgb) color = ColorCADOf(acIndexColor, index);
  return color;
}

void TdwgBitStream::SkipFields(std::span<const uint8_t> ACodes)
{
  // Fixed widths are gathered and applied before the next field whose length depends on its prefix.
  uint64_t pending = 0;
  // Must run before any prefix is read, or the prefix would be taken from inside the fixed fields
  // still pending. For dfB, dfBS, dfRL it skips 1 bit, the BS is handled, and the last 32 bits
  // wait for the final flush.
  auto flush = [&] {
    Skip(pending);
    pending = 0;
  };
  auto skipPrefixed = [&](unsigned AFull, unsigned AShort) {
    flush();
    switch (Read2Bits()) {
      case 0:
        Skip(AFull);
        break;
      case 1:
        Skip(AShort);
        break;
      default:
        break;
    }
  };
  auto skipBD = [&] {
    flush();
    // Only prefix 0 is followed by a stored double; the others stand for constants.
    if (Read2Bits() == 0) Skip(64);
  };
  for (const uint8_t code : ACodes) {
    switch (code) {
      case dfB:
        pending += 1;
        break;
      case dfBB:
        pending += 2;
        break;
      case dfBS:
        skipPrefixed(16, 8);
        break;
      case dfBL:
        skipPrefixed(32, 8);
        break;
      case dfBD:
        skipBD();
        break;
      case df2RD:
        pending += 128;
        break;
      case df3RD:
        pending += 192;
        break;
      case df2BD:
        skipBD();
        skipBD();
        break;
      case df3BD:
        skipBD();
        skipBD();
        skipBD();
        break;
      case dfRS:
        pending += 16;
        break;
      case dfRC:
        pending += 8;
        break;
      case dfRL:
        pending += 32;
        break;
      case dfCMC:
        // A CMC is passed over as a BS, a BL and one RC.
        skipPrefixed(16, 8);
        skipPrefixed(32, 8);
        pending += 8;
        break;
      case dfBLL:
        flush();
        Skip(uint64_t(Read3Bits()) * 8);
        break;
      default:
        break;
    }
  }
  // Without this, a list ending in fixed-width fields would stop short of their end.
  flush();
}
