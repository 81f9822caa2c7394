/*
 * Packs values into a growable buffer bit by bit, as DWG records hold them, and reads them back.
 * Writes and reads share one bit position and one size in bits: a write past the end extends the
 * size, a read past the end yields zeros instead of failing. Larger codes are built from smaller
 * ones down to PutBits and GetBits, so a value can start at any bit. The loaders at the top copy
 * outside memory in and throw when a size, a check value or a sentinel does not fit. A record is
 * usually written first and then completed by patching, by inserting its size in front and by
 * adding its check value.
 */
#include "dwg-write/kvDWGBits.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionDWG.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionText.h"

namespace {

// Bytes of zeroed room past the data in a new buffer, and the least growth step.
constexpr uint32_t kDefaultAllocBlock = 250;

uint64_t DoubleBits(double AValue) { return std::bit_cast<uint64_t>(AValue); }

// Reads pass through here, so NaN, infinities and magnitudes above 1e101 from damaged data become
// 0. Writes are not filtered.
double SaneDouble(double AValue) { return std::isnan(AValue) || std::fabs(AValue) > 1e101 ? 0.0 : AValue; }

// The number of significant bytes of a handle (0 for 0).
int HandleByteCount(uint64_t AHandle)
{
  // Zero bytes below the highest set one count as well: 0x1F4 gives 2 and 0x10000 gives 3.
  int n = 0;
  while (AHandle != 0) {
    ++n;
    AHandle >>= 8;
  }
  return n;
}

// The bytes of the text in the code page, cut at a character boundary to at most AMaxBytes (ACut tells whether it
// was cut). Each character encodes on its own (EncodeUnicodeEscapes), so the bytes of a prefix of the text are a
// prefix of the text's bytes.
AnsiString EncodeLimited(std::u16string_view AText, int ACodePage, size_t AMaxBytes, bool& ACut)
{
  // The whole text is encoded first; the search for a prefix that fits is needed only when the
  // result is too long.
  AnsiString bytes = EncodeUnicodeEscapes(AText, ACodePage);
  ACut = bytes.size() > AMaxBytes;
  if (!ACut) return bytes;
  // Every unit takes a byte at least: the prefix that fits is no longer than AMaxBytes units.
  const size_t units = FittingPrefixLength(AText.substr(0, AMaxBytes), AMaxBytes, [ACodePage](std::u16string_view APrefix) {
    return EncodeUnicodeEscapes(APrefix, ACodePage).size();
  });
  return EncodeUnicodeEscapes(AText.substr(0, units), ACodePage);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Construction and housekeeping.

TkvDWGBits::TkvDWGBits(int64_t ASize, bool ASizeInBytes)
{
  // ASize counts bits unless ASizeInBytes is set: 3 bytes make 24 bits, all zero. A negative size
  // counts as 0.
  const int64_t bits = std::max<int64_t>(0, ASizeInBytes ? ASize * 8 : ASize);
  FBitSize = bits;
  FData.assign(static_cast<size_t>(GetSize()) + kDefaultAllocBlock, 0);
}

TkvDWGBits::~TkvDWGBits() = default;

std::unique_ptr<TkvDWGBits> TkvDWGBits::CreateFromMemory(const void* AMemory, int64_t ASize)
{
  if (ASize < 0 || (AMemory == nullptr && ASize > 0)) throw EDWGBitsError(u"Byte array access error");
  auto bits = std::make_unique<TkvDWGBits>();
  // The extra byte keeps the buffer non-empty even for a size of 0, so that Data does not throw on
  // the result.
  bits->FData.assign(static_cast<size_t>(ASize) + 1, 0);
  if (ASize > 0) std::memcpy(bits->FData.data(), AMemory, static_cast<size_t>(ASize));
  bits->FBitSize = ASize * 8;
  return bits;
}

std::unique_ptr<TkvDWGBits> TkvDWGBits::CreateFromDWGObjectData(const void* AData, int64_t AAvailable,
                                                               TkvDWGVersion AVersion)
{
  if (AAvailable < 0 || (AData == nullptr && AAvailable > 0)) throw EDWGBitsError(u"Byte array access error");
  // The MS is read from a copy of at most its longest form, so that nothing beyond the available bytes is touched.
  std::unique_ptr<TkvDWGBits> head = CreateFromMemory(AData, std::min<int64_t>(AAvailable, 8));
  // With too few bytes the missing ones read as zero, which ends the MS; the size test below then
  // rejects the record.
  const uint32_t size = head->ReadMS();
  const int64_t msBytes = head->GetPosition() / 8;
  // The MS counts neither itself nor the two bytes of the CRC: an MS of 16 in one word gives 16 +
  // 2 + 2 = 20 bytes.
  const int64_t total = static_cast<int64_t>(size) + msBytes + 2;
  if (msBytes == 0 || total > AAvailable) throw EDWGBitsError(u"Object size exceeds the data");
  const auto* bytes = static_cast<const uint8_t*>(AData);
  // The sum runs over the MS and the body, up to but without the stored CRC, which has its low
  // byte first.
  const uint16_t crc = CRC16Update(bytes, 0xC0C1, static_cast<size_t>(total - 2));
  const uint16_t stored = static_cast<uint16_t>(bytes[total - 2] | (bytes[total - 1] << 8));
  if (crc != stored) throw EDWGBitsError(u"CRC does not match");
  std::unique_ptr<TkvDWGBits> bits = CreateFromMemory(AData, total);
  // ReadBT and ReadBE choose their form by the version, so it must be set before the caller reads.
  bits->FVersion = AVersion;
  // The copy holds the whole record, MS and CRC included; reading starts at the body.
  bits->FPos = msBytes * 8;
  return bits;
}

std::unique_ptr<TkvDWGBits> TkvDWGBits::CreateFromMemoryAndSentinel(const void* AMemory,
                                                                    std::span<const uint8_t> AEndSentinel,
                                                                    std::span<const uint8_t> ABeginSentinel,
                                                                    int64_t ALargestSize)
{
  if (ABeginSentinel.empty()) throw EDWGBitsError(u"Begin sentinel cannot be empty");
  if (ALargestSize < 0 || (AMemory == nullptr && ALargestSize > 0)) throw EDWGBitsError(u"Byte array access error");
  const auto* memory = static_cast<const uint8_t*>(AMemory);
  int64_t begin = -1;
  if (!FindBytes(memory, ABeginSentinel.data(), ALargestSize, begin, static_cast<int64_t>(ABeginSentinel.size())))
    throw EDWGBitsError(u"Begin sentinel cannot be found");
  // The data starts behind the begin sentinel: one of 16 bytes found at 10 gives a start of 26.
  const int64_t start = begin + static_cast<int64_t>(ABeginSentinel.size());
  // Without an end sentinel everything up to ALargestSize belongs to the data.
  int64_t end = ALargestSize;
  if (!AEndSentinel.empty()) {
    int64_t at = -1;
    if (!FindBytes(memory + start, AEndSentinel.data(), ALargestSize - start, at,
                   static_cast<int64_t>(AEndSentinel.size())))
      throw EDWGBitsError(u"End sentinel cannot be found");
    // The second search began at start, so its result counts from there: found at 100 with a start
    // of 26, the end is 126 and 100 bytes are copied.
    end = start + at;
  }
  std::unique_ptr<TkvDWGBits> bits = CreateFromMemory(memory + start, end - start);
  // The copy holds neither sentinel; both are kept beside it.
  bits->FBeginSentinel.assign(ABeginSentinel.begin(), ABeginSentinel.end());
  bits->FEndSentinel.assign(AEndSentinel.begin(), AEndSentinel.end());
  return bits;
}

void TkvDWGBits::Clear()
{
  // A growth step set earlier is lost here and has to be set again.
  FAllocBlock = kDefaultAllocBlock;
  FPos = 0;
  FBitSize = 0;
  FData.assign(kDefaultAllocBlock, 0);
  // Assigning fewer bytes keeps the old capacity, so the memory of a large section is asked back
  // separately.
  FData.shrink_to_fit();
}

void TkvDWGBits::SetAllocBlock(uint32_t AValue)
{
  // A value up to the default is ignored and does not lower a larger step: after 1000, setting 100
  // leaves 1000.
  if (AValue > kDefaultAllocBlock) FAllocBlock = AValue;
}

const uint8_t* TkvDWGBits::Data() const
{
  if (FData.empty()) throw EDWGBitsError(u"Byte array access error");
  // The pointer holds only until the next call that grows or replaces the buffer.
  return FData.data();
}

void TkvDWGBits::Seek(int64_t AOffset, plat::TSeekOrigin AOrigin)
{
  // Offsets are in bits. Moves from the current position are clamped to the data, while an
  // absolute offset outside it is ignored: with 100 bits, 120 from the beginning changes nothing,
  // but 120 from the current position goes to 100.
  if (FBitSize == 0) return;
  switch (AOrigin) {
    case plat::soBeginning:
      if (AOffset >= 0 && AOffset <= FBitSize) FPos = AOffset;
      break;
    case plat::soCurrent:
      FPos = AOffset < 0 ? std::max<int64_t>(0, FPos + AOffset) : std::min(FBitSize, FPos + AOffset);
      break;
    case plat::soEnd:
      if (AOffset <= 0) FPos = std::max<int64_t>(0, FBitSize + AOffset);
      break;
  }
}

int64_t TkvDWGBits::SaveToStream(plat::TStream& AStream) const
{
  // The data goes out from its first byte, whatever the position is, and the position stays.
  const int64_t size = GetSize();
  if (size > 0) AStream.WriteBuffer(Data(), size);
  return size;
}

// The buffer holds at least ABytes bytes; it grows by at least the growth step and at least doubles, so that a long
// section is not copied once per step. New bytes are zero.
void TkvDWGBits::EnsureBytes(int64_t ABytes)
{
  const auto need = static_cast<size_t>(ABytes);
  if (need <= FData.size()) return;
  // With 1000 bytes held, a step of 250 and 1001 needed, the buffer grows to 2000.
  size_t grown = std::max(need, FData.size() + std::max<size_t>(FAllocBlock, FData.size()));
  FData.resize(grown, 0);
}

// ---------------------------------------------------------------------------------------------------------------
// The bit engine: ACount (0..64) low bits of AValue, most significant first, at the position.

void TkvDWGBits::PutBits(uint64_t AValue, int ACount)
{
  // The byte after the last one touched always exists, and so do the eight bytes from the first one touched: up to
  // 32 bits at a time go in through one big-endian word.
  const int64_t need = (FPos + ACount) / 8 + 9;
  if (static_cast<uint64_t>(need) > FData.size()) EnsureBytes(need);
  uint8_t* data = FData.data();
  while (ACount > 0) {
    // A chunk can start up to 7 bits into its first byte, so 32 bits span at most 39 and fit the
    // 64-bit word. Of a longer value the upper bits go first.
    const int take = ACount > 32 ? 32 : ACount;
    const uint64_t ones = (uint64_t(1) << take) - 1;
    const uint64_t chunk = (AValue >> (ACount - take)) & ones;
    const int64_t index = FPos >> 3;
    // The shift that puts the chunk's first bit at the position, counted from the top of the word:
    // 3 bits at position 5 give 64 - 5 - 3 = 56, the three lowest bits of the first byte.
    const int low = 64 - static_cast<int>(FPos & 7) - take;
    uint64_t word;
    std::memcpy(&word, data + index, sizeof word);
    // In big-endian order the first bit of the stream is the top bit of the word, which the shift
    // above relies on.
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    // Bits around the chunk stay as they are, so writing inside existing data changes nothing
    // else.
    word = (word & ~(ones << low)) | (chunk << low);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    std::memcpy(data + index, &word, sizeof word);
    FPos += take;
    ACount -= take;
  }
  // Overwriting earlier data does not shorten the size; only a write past the end moves it.
  if (FPos > FBitSize) FBitSize = FPos;
}

uint64_t TkvDWGBits::GetBits(int ACount)
{
  uint64_t value = 0;
  const uint8_t* data = FData.data();
  while (ACount > 0) {
    if (FPos >= FBitSize) {
      // Beyond the data every bit reads as zero and the position stays at the end.
      value <<= ACount;
      break;
    }
    const int64_t index = FPos >> 3;
    const int offset = static_cast<int>(FPos & 7);
    const int64_t left = FBitSize - FPos;
    // Each step stays within one byte, the bits asked for and the data left. Four bits at position
    // 6 take the last two of one byte, then the first two of the next.
    const int take = static_cast<int>(std::min<int64_t>({8 - offset, ACount, left}));
    const unsigned chunk = (data[index] >> (8 - offset - take)) & ((1u << take) - 1);
    value = (value << take) | chunk;
    FPos += take;
    ACount -= take;
  }
  return value;
}

// ---------------------------------------------------------------------------------------------------------------
// Patching.

void TkvDWGBits::Update(int64_t ABitOffset, uint64_t AValue, int ABytes)
{
  // Nothing of a patch that starts outside the data would be kept.
  if (ABitOffset < 0 || ABitOffset >= FBitSize) return;
  // PutByte moves the position and may extend the size; both are put back, so a patch does not
  // disturb the writing in progress.
  const int64_t pos = FPos, size = FBitSize;
  FPos = ABitOffset;
  // Low byte first, as WriteRS and WriteRL write, so a placeholder of theirs can be patched at its
  // bit offset.
  for (int i = 0; i < ABytes; ++i) PutByte(static_cast<uint8_t>(AValue >> (8 * i)));
  const int64_t end = FPos;
  FPos = pos;
  if (end > size) {
    // Bits past the old end are not kept: clear them so that the bytes beyond the data stay zero.
    FBitSize = size;
    // With 20 bits of data, two bytes patched at bit 8 end at 24, so bits 20 to 23 are cleared.
    for (int64_t bit = size; bit < end; ++bit) FData[bit >> 3] &= static_cast<uint8_t>(~(0x80u >> (bit & 7)));
  }
}

// These patches suit raw codes, whose width is fixed. A BS or BL changes its length with its
// value, so it cannot be filled in this way.
void TkvDWGBits::UpdateRC(int64_t ABitOffset, uint8_t AValue) { Update(ABitOffset, AValue, 1); }

void TkvDWGBits::UpdateRS(int64_t ABitOffset, uint16_t AValue) { Update(ABitOffset, AValue, 2); }

void TkvDWGBits::UpdateRL(int64_t ABitOffset, uint32_t AValue) { Update(ABitOffset, AValue, 4); }

void TkvDWGBits::InsertBytes(int64_t ABytePos, const void* ABytes, int64_t ACount)
{
  const int64_t size = GetSize();
  // The insertion point is a byte offset and must lie within the data or at its end; otherwise
  // nothing happens.
  if (ABytePos < 0 || ABytePos > size || ACount <= 0) return;
  const auto* bytes = static_cast<const uint8_t*>(ABytes);
  std::vector<uint8_t> data;
  data.reserve(static_cast<size_t>(size + ACount) + FAllocBlock);
  // The result is built in a buffer of its own, so ABytes may even point into the old one. Bit
  // offsets noted earlier for data behind ABytePos move by 8 * ACount.
  data.insert(data.end(), FData.begin(), FData.begin() + ABytePos);
  data.insert(data.end(), bytes, bytes + ACount);
  data.insert(data.end(), FData.begin() + ABytePos, FData.begin() + size);
  data.resize(static_cast<size_t>(size + ACount) + FAllocBlock, 0);
  FData.swap(data);
  FBitSize = (size + ACount) * 8;
  // Writing goes on at the end, which is now a whole number of bytes.
  FPos = FBitSize;
}

void TkvDWGBits::InsertMS(int64_t ABytePos, uint32_t AValue)
{
  // The MS is encoded apart because its length depends on the value: two bytes up to 0x7FFF, four
  // from 0x8000.
  TkvDWGBits ms;
  ms.WriteMS(AValue);
  InsertBytes(ABytePos, ms.Data(), ms.GetSize());
}

// ---------------------------------------------------------------------------------------------------------------
// Raw codes.

int TkvDWGBits::WriteBit(bool AValue)
{
  // As in the other writers, the result is the number of bits written, which compound codes add
  // up.
  PutBits(AValue ? 1 : 0, 1);
  return 1;
}

int TkvDWGBits::WriteBB(uint8_t AValue)
{
  // Higher bits are dropped here, so 5 goes out as 1; Write3Bits instead limits its value, so 9
  // goes out as 7.
  PutBits(AValue & 3u, 2);
  return 2;
}

int TkvDWGBits::Write3Bits(uint32_t AValue)
{
  PutBits(std::min<uint32_t>(AValue, 7), 3);
  return 3;
}

int TkvDWGBits::WriteRC(uint8_t AValue)
{
  PutByte(AValue);
  return 8;
}

int TkvDWGBits::WriteRS(uint16_t AValue)
{
  // Low byte first, at any bit offset: 0x1234 goes out as 34 12.
  PutByte(static_cast<uint8_t>(AValue));
  PutByte(static_cast<uint8_t>(AValue >> 8));
  return 16;
}

int TkvDWGBits::WriteRL(uint32_t AValue)
{
  WriteRS(static_cast<uint16_t>(AValue));
  WriteRS(static_cast<uint16_t>(AValue >> 16));
  return 32;
}

int TkvDWGBits::WriteL(uint32_t AValue)
{
  // Most significant byte first, unlike WriteRL: 0x11223344 goes out as 11 22 33 44, where WriteRL
  // gives 44 33 22 11. ReadL is its counterpart.
  PutBits(AValue, 32);
  return 32;
}

int TkvDWGBits::WriteUInt64(uint64_t AValue)
{
  for (int i = 0; i < 8; ++i) PutByte(static_cast<uint8_t>(AValue >> (8 * i)));
  return 64;
}

int TkvDWGBits::WriteRD(double AValue) { return WriteUInt64(DoubleBits(AValue)); }

int TkvDWGBits::WriteBytes(uint8_t AByte, int64_t ACount)
{
  if (ACount <= 0) return 0;
  EnsureBytes((FPos + 8 * ACount) / 8 + 2);
  for (int64_t i = 0; i < ACount; ++i) PutByte(AByte);
  return static_cast<int>(8 * ACount);
}

int TkvDWGBits::WriteBytes(const void* ABuffer, int64_t ACount, bool AFromBack)
{
  if (ACount <= 0) return 0;
  const auto* bytes = static_cast<const uint8_t*>(ABuffer);
  // Room for the whole block is made at once. This can move the buffer, so ABuffer must not point
  // into it.
  EnsureBytes((FPos + 8 * ACount) / 8 + 2);
  if ((FPos & 7) == 0 && !AFromBack) {
    // Aligned: a plain copy.
    std::memcpy(FData.data() + (FPos >> 3), bytes, static_cast<size_t>(ACount));
    FPos += 8 * ACount;
    if (FPos > FBitSize) FBitSize = FPos;
  } else {
    // AFromBack reverses the order of the bytes, not the bits within them.
    for (int64_t i = 0; i < ACount; ++i) PutByte(bytes[AFromBack ? ACount - 1 - i : i]);
  }
  return static_cast<int>(8 * ACount);
}

int TkvDWGBits::Write2RD(const TF2DPoint& APoint) { return WriteRD(APoint.X) + WriteRD(APoint.Y); }

int TkvDWGBits::Write3RD(const TFPoint& APoint) { return WriteRD(APoint.X) + WriteRD(APoint.Y) + WriteRD(APoint.Z); }

// ---------------------------------------------------------------------------------------------------------------
// Compressed codes.

int TkvDWGBits::WriteBS(int32_t AValue)
{
  // The two-bit tag picks the shortest form: 2 stands for 0, 3 for 256, 1 for a single byte and 0
  // for the full short. Only 16 bits are kept, and ReadBS returns them unsigned, so -1 comes back
  // as 65535.
  if (AValue == 0) return WriteBB(2);
  if (AValue == 256) return WriteBB(3);
  if (AValue > 0 && AValue < 256) return WriteBB(1) + WriteRC(static_cast<uint8_t>(AValue));
  return WriteBB(0) + WriteRS(static_cast<uint16_t>(AValue));
}

int TkvDWGBits::WriteBL(int32_t AValue)
{
  // BL has no short form for 256, which takes all 34 bits here but only 2 as a BS.
  if (AValue == 0) return WriteBB(2);
  if (AValue > 0 && AValue < 256) return WriteBB(1) + WriteRC(static_cast<uint8_t>(AValue));
  return WriteBB(0) + WriteRL(static_cast<uint32_t>(AValue));
}

int TkvDWGBits::WriteBD(double AValue)
{
  // The comparisons are exact: a value a hair away from 1 takes the full 66 bits. -0.0 equals 0.0
  // and so comes back as plain zero.
  if (AValue == 0.0) return WriteBB(2);
  if (AValue == 1.0) return WriteBB(1);
  return WriteBB(0) + WriteRD(AValue);
}

int TkvDWGBits::WriteDD(double AValue, double ADefault)
{
  // The reader patches its own copy of the default: only the value's own bits may go out, or the value read differs
  // from the value written (and so does every value written against it after).
  const uint64_t v = DoubleBits(AValue), d = DoubleBits(ADefault);
  // The forms take 2, 34, 50 or 66 bits, by how many leading bits value and default share. 1.03125
  // against 1.0 (0x3FF08000... and 0x3FF00000...) shares only the top 16, so it takes tag 2 with
  // 0x8000 and 0.
  if (v == d) return WriteBB(0);
  if ((v >> 48) != (d >> 48)) return WriteBB(3) + WriteRD(AValue);
  if (((v >> 32) & 0xFFFF) == ((d >> 32) & 0xFFFF)) return WriteBB(1) + WriteRL(static_cast<uint32_t>(v));
  return WriteBB(2) + WriteRS(static_cast<uint16_t>(v >> 32)) + WriteRL(static_cast<uint32_t>(v));
}

int TkvDWGBits::WriteBT(double AThickness)
{
  // This is the form with a leading flag, which ReadBT expects from R2000 on: a thickness of 0
  // takes one bit.
  if (AThickness == 0.0) return WriteBit(true);
  return WriteBit(false) + WriteBD(AThickness);
}

int TkvDWGBits::WriteBE(const TFPoint& ANormal)
{
  // Only a normal of exactly (0, 0, 1) fits the one-bit form; a nearly equal one is written in
  // full.
  if (ANormal.X == 0.0 && ANormal.Y == 0.0 && ANormal.Z == 1.0) return WriteBit(true);
  return WriteBit(false) + WriteBD(ANormal.X) + WriteBD(ANormal.Y) + WriteBD(ANormal.Z);
}

int TkvDWGBits::Write2BD(const TF2DPoint& APoint) { return WriteBD(APoint.X) + WriteBD(APoint.Y); }

int TkvDWGBits::Write3BD(const TFPoint& APoint) { return WriteBD(APoint.X) + WriteBD(APoint.Y) + WriteBD(APoint.Z); }

int TkvDWGBits::Write3BD(const TF2DPoint& APoint) { return WriteBD(APoint.X) + WriteBD(APoint.Y) + WriteBD(0.0); }

int TkvDWGBits::Write3DD(const TFPoint& APoint, const TFPoint& ADefault)
{
  return WriteDD(APoint.X, ADefault.X) + WriteDD(APoint.Y, ADefault.Y) + WriteDD(APoint.Z, ADefault.Z);
}

int TkvDWGBits::Write3BDPreExtruded(const TFPoint& APoint, const TFPoint& ANormal)
{
  // OCSToWCS changes its point in place, hence the copy. For the normal (0, 0, 1) the step is
  // skipped and the coordinates go out unchanged.
  TFPoint p = APoint;
  if (!(ANormal.X == 0.0 && ANormal.Y == 0.0 && ANormal.Z == 1.0)) OCSToWCS(p, ANormal);
  return Write3BD(p);
}

int TkvDWGBits::WriteXDirection(bool AGiven, const TFPoint& APoint)
{
  return Write3BD(AGiven ? APoint : TFPoint{1, 0, 0});
}

int TkvDWGBits::WriteXDirection(const TFPoint& ANormal, double AAngle)
{
  // The object's x axis turned by the angle, in world coordinates: an angle of zero is the x axis of the normal's
  // plane, which is (1, 0, 0) only for the normal (0, 0, 1).
  TFPoint p{1, 0, 0};
  // The angle is in degrees. A negligible one keeps the exact (1, 0, 0), whose parts take two bits
  // each as BD.
  if (std::fabs(AAngle) > 1e-12) {
    const double radians = AAngle * std::numbers::pi / 180.0;
    p = {std::cos(radians), std::sin(radians), 0};
  }
  if (ANormal.X != 0 || ANormal.Y != 0 || ANormal.Z != 1) OCSToWCS(p, ANormal);
  return Write3BD(p);
}

int TkvDWGBits::WriteMC(int32_t AValue)
{
  if (AValue == 0) {
    // Zero takes a fixed five bytes here. The first four carry only the continuation bit, so
    // ReadMC adds nothing for them and returns 0.
    static constexpr uint8_t kZero[5] = {0x80, 0x80, 0x80, 0x80, 0x00};
    return WriteBytes(kZero, 5);
  }
  const bool negative = AValue < 0;
  // Negating as unsigned also works for the lowest int32_t, whose magnitude 0x80000000 has no
  // signed form.
  uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(AValue) : static_cast<uint32_t>(AValue);
  int bits = 0;
  for (;;) {
    // The last byte gives its bit 0x40 to the sign, so a rest of 0x40 or more needs another byte:
    // 100 goes out as E4 00 and -100 as E4 40.
    if (magnitude < 0x40) {
      // The last group: six bits and the sign.
      bits += WriteRC(static_cast<uint8_t>(magnitude | (negative ? 0x40u : 0u)));
      return bits;
    }
    bits += WriteRC(static_cast<uint8_t>((magnitude & 0x7F) | 0x80));
    magnitude >>= 7;
  }
}

int TkvDWGBits::WriteMCHandle(uint64_t AValue)
{
  int bits = 0;
  do {
    // No sign here, so each byte carries seven bits, the lowest group first: 300 goes out as AC
    // 02. Zero still takes one byte.
    const auto group = static_cast<uint8_t>(AValue & 0x7F);
    AValue >>= 7;
    bits += WriteRC(AValue != 0 ? static_cast<uint8_t>(group | 0x80) : group);
  } while (AValue != 0);
  return bits;
}

int TkvDWGBits::WriteMS(uint32_t AValue)
{
  int bits = 0;
  do {
    // Fifteen bits per word, the lowest first, with the top bit telling that more follow: 40000
    // goes out as the words 0x9C40 and 0x0001.
    const auto group = static_cast<uint16_t>(AValue & 0x7FFF);
    AValue >>= 15;
    bits += WriteRS(AValue != 0 ? static_cast<uint16_t>(group | 0x8000) : group);
  } while (AValue != 0);
  return bits;
}

int TkvDWGBits::WriteCMC(const TkvColorCAD& AColor) { return WriteBS(ColorCADToIndex(AColor)); }

// ---------------------------------------------------------------------------------------------------------------
// Handles.

int TkvDWGBits::WriteHandle(uint8_t ACode, uint64_t AHandle)
{
  const int n = HandleByteCount(AHandle);
  // Code and byte count share the first byte, and the handle follows with its highest byte first:
  // code 5 with 0x1F4 gives 52 01 F4. A zero handle is the first byte alone.
  int bits = WriteRC(static_cast<uint8_t>((ACode << 4) | n));
  for (int i = n - 1; i >= 0; --i) bits += WriteRC(static_cast<uint8_t>(AHandle >> (8 * i)));
  return bits;
}

int TkvDWGBits::WriteHandleRecord(uint8_t ACode, uint64_t AHandle)
{
  const int n = HandleByteCount(AHandle);
  // Unlike in WriteHandle, the count and the code take a byte each.
  int bits = WriteRC(static_cast<uint8_t>(n)) + WriteRC(ACode);
  for (int i = n - 1; i >= 0; --i) bits += WriteRC(static_cast<uint8_t>(AHandle >> (8 * i)));
  return bits;
}

// ---------------------------------------------------------------------------------------------------------------
// Texts.

int TkvDWGBits::WriteTextBytes(const AnsiString& ABytes, bool ANullTerminator)
{
  int bits = WriteBytes(ABytes.data(), static_cast<int64_t>(ABytes.size()));
  if (ANullTerminator) bits += WriteRC(0);
  return bits;
}

int TkvDWGBits::WriteT(std::u16string_view AText, int ACodePage, bool ANullTerminator)
{
  // An empty text is just the length 0, without a terminator even when one is asked for.
  if (AText.empty()) return WriteBS(0);
  bool cut = false;
  const AnsiString bytes = EncodeLimited(AText, ACodePage, MaxTextBytes(ANullTerminator), cut);
  // A cut does not fail the write; it is counted, so that the caller can warn about it.
  if (cut) ++FTextsCut;
  // The length includes the terminator, which ReadT takes off again.
  const auto length = static_cast<int32_t>(bytes.size() + (ANullTerminator ? 1 : 0));
  return WriteBS(length) + WriteTextBytes(bytes, ANullTerminator);
}

int TkvDWGBits::WriteXRecordText(std::u16string_view AText, int ACodePage, bool ANullTerminator, bool AExtendedData)
{
  const auto number = static_cast<uint16_t>(CodePageToDWGCodePage(ACodePage, true));
  // Extended data has a one-byte length and a two-byte code page; XRECORD values have it the other
  // way round. ReadXRecordText must be told the same kind.
  if (AExtendedData) {
    bool cut = false;
    const AnsiString bytes = EncodeLimited(AText, ACodePage, 255, cut);
    if (cut) ++FTextsCut;
    return WriteRC(static_cast<uint8_t>(bytes.size())) + WriteRS(number) + WriteTextBytes(bytes, false);
  }
  const bool terminator = ANullTerminator && !AText.empty();
  bool cut = false;
  // The terminator's byte is taken off the limit, so that the length with it stays within
  // MaxXRecordTextBytes.
  const AnsiString bytes = EncodeLimited(AText, ACodePage, MaxXRecordTextBytes - (terminator ? 1 : 0), cut);
  if (cut) ++FTextsCut;
  const auto length = static_cast<uint16_t>(bytes.size() + (terminator ? 1 : 0));
  return WriteRS(length) + WriteRC(static_cast<uint8_t>(number)) + WriteTextBytes(bytes, terminator);
}

// ---------------------------------------------------------------------------------------------------------------
// Check values and markers.

int TkvDWGBits::WriteCRC8(uint16_t ASeed, bool ASwapBytes)
{
  int bits = 0;
  // The sum covers whole bytes, so zero bits fill the current one first: at position 13 three are
  // added and two bytes are summed.
  if ((FPos & 7) != 0) {
    const int pad = 8 - static_cast<int>(FPos & 7);
    PutBits(0, pad);
    bits += pad;
  }
  // The sum runs from the first byte of the buffer to the position, so the position must be at the
  // end of what is to be covered.
  const uint16_t crc = CRC16Update(FData.data(), ASeed, static_cast<size_t>(FPos >> 3));
  return bits + WriteRS(ASwapBytes ? static_cast<uint16_t>((crc >> 8) | (crc << 8)) : crc);
}

int TkvDWGBits::WriteSentinel(std::span<const uint8_t> ASentinel)
{
  return WriteBytes(ASentinel.data(), static_cast<int64_t>(ASentinel.size()));
}

// ---------------------------------------------------------------------------------------------------------------
// Reads.

bool TkvDWGBits::ReadBit() { return GetBits(1) != 0; }

uint8_t TkvDWGBits::ReadBB() { return static_cast<uint8_t>(GetBits(2)); }

uint8_t TkvDWGBits::Read3Bits() { return static_cast<uint8_t>(GetBits(3)); }

uint8_t TkvDWGBits::ReadRC() { return static_cast<uint8_t>(GetBits(8)); }

uint16_t TkvDWGBits::ReadRS()
{
  // The low byte is read in a statement of its own because C++ leaves the order of two reads
  // within one expression open.
  const uint16_t lo = ReadRC();
  return static_cast<uint16_t>(lo | (ReadRC() << 8));
}

uint32_t TkvDWGBits::ReadRL()
{
  const uint32_t lo = ReadRS();
  return lo | (static_cast<uint32_t>(ReadRS()) << 16);
}

uint32_t TkvDWGBits::ReadL() { return static_cast<uint32_t>(GetBits(32)); }

uint64_t TkvDWGBits::ReadUInt64()
{
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(ReadRC()) << (8 * i);
  return value;
}

double TkvDWGBits::ReadRD() { return SaneDouble(std::bit_cast<double>(ReadUInt64())); }

void TkvDWGBits::ReadBytes(void* ABuffer, int64_t ACount)
{
  auto* out = static_cast<uint8_t*>(ABuffer);
  // Bytes past the end of the data come out as zero, so the whole of ABuffer is filled either way.
  for (int64_t i = 0; i < ACount; ++i) out[i] = ReadRC();
}

uint64_t TkvDWGBits::ReadBytesHandle(int ACount)
{
  uint64_t value = 0;
  // Highest byte first, as WriteHandle writes them. Of more than eight bytes only the last eight
  // remain in the value.
  for (int i = 0; i < ACount; ++i) value = (value << 8) | ReadRC();
  return value;
}

TFPoint TkvDWGBits::Read2RD()
{
  TFPoint p;
  p.X = ReadRD();
  p.Y = ReadRD();
  return p;
}

TFPoint TkvDWGBits::Read3RD()
{
  TFPoint p;
  p.X = ReadRD();
  p.Y = ReadRD();
  p.Z = ReadRD();
  return p;
}

uint16_t TkvDWGBits::ReadBS()
{
  switch (ReadBB()) {
    case 0: return ReadRS();
    case 1: return ReadRC();
    case 2: return 0;
    default: return 256;
  }
}

int32_t TkvDWGBits::ReadBL()
{
  switch (ReadBB()) {
    case 0: return static_cast<int32_t>(ReadRL());
    case 1: return ReadRC();
    // Tag 3, which WriteBL does not use, reads as 0 too.
    default: return 0;
  }
}

double TkvDWGBits::ReadBD()
{
  switch (ReadBB()) {
    case 0: return ReadRD();
    case 1: return 1.0;
    default: return 0.0;
  }
}

double TkvDWGBits::ReadDD(double ADefault)
{
  // The default supplies the upper bits the writer left out: tag 1 replaces the low 32 bits, tag 2
  // the low 48. It must be the very default used for writing.
  uint64_t v = DoubleBits(ADefault);
  switch (ReadBB()) {
    case 0: return ADefault;
    case 1: {
      const uint64_t low = ReadRL();
      v = (v & 0xFFFFFFFF00000000ull) | low;
      break;
    }
    case 2: {
      const uint64_t mid = ReadRS();
      const uint64_t low = ReadRL();
      v = (v & 0xFFFF000000000000ull) | (mid << 32) | low;
      break;
    }
    default: return ReadRD();
  }
  return SaneDouble(std::bit_cast<double>(v));
}

double TkvDWGBits::ReadBT()
{
  // Data before R2000 has no flag bit. The version is tested first so that no bit is consumed
  // there.
  if (FVersion >= acR2000 && ReadBit()) return 0.0;
  return ReadBD();
}

TFPoint TkvDWGBits::ReadBE()
{
  if (FVersion >= acR2000 && ReadBit()) return TFPoint{0, 0, 1};
  return Read3BD();
}

TFPoint TkvDWGBits::Read2BD()
{
  TFPoint p;
  p.X = ReadBD();
  p.Y = ReadBD();
  return p;
}

TFPoint TkvDWGBits::Read3BD()
{
  TFPoint p;
  p.X = ReadBD();
  p.Y = ReadBD();
  p.Z = ReadBD();
  return p;
}

TFPoint TkvDWGBits::Read3DD(const TFPoint& ADefault)
{
  TFPoint p;
  p.X = ReadDD(ADefault.X);
  p.Y = ReadDD(ADefault.Y);
  p.Z = ReadDD(ADefault.Z);
  return p;
}

int32_t TkvDWGBits::ReadMC()
{
  uint64_t magnitude = 0;
  int shift = 0;
  for (;;) {
    const uint8_t b = ReadRC();
    if ((b & 0x80) == 0) {
      // Groups past 64 bits are consumed but not added, as a shift that wide is undefined. The
      // loop ends even on cut-short data, since bytes past the end read as zero and carry no
      // continuation bit.
      if (shift < 64) magnitude |= static_cast<uint64_t>(b & 0x3F) << shift;
      const auto value = static_cast<uint32_t>(magnitude);
      return (b & 0x40) != 0 ? static_cast<int32_t>(0u - value) : static_cast<int32_t>(value);
    }
    if (shift < 64) magnitude |= static_cast<uint64_t>(b & 0x7F) << shift;
    shift += 7;
  }
}

uint64_t TkvDWGBits::ReadMCHandle()
{
  uint64_t value = 0;
  int shift = 0;
  for (;;) {
    const uint8_t b = ReadRC();
    if (shift < 64) value |= static_cast<uint64_t>(b & 0x7F) << shift;
    shift += 7;
    if ((b & 0x80) == 0) return value;
  }
}

uint32_t TkvDWGBits::ReadMS()
{
  uint64_t value = 0;
  int shift = 0;
  for (;;) {
    const uint16_t w = ReadRS();
    if (shift < 64) value |= static_cast<uint64_t>(w & 0x7FFF) << shift;
    shift += 15;
    if ((w & 0x8000) == 0) return static_cast<uint32_t>(value);
  }
}

TkvColorCAD TkvDWGBits::ReadCMC()
{
  TkvColorCAD color;
  color.Active = acIndexColor;
  color.Color = ReadBS();
  return color;
}

TkvColorCAD TkvDWGBits::ReadENCSection(uint16_t AFlags)
{
  TkvColorCAD color;
  // The colour follows as a BL only when 0x8000 is set without 0x4000; otherwise the index is in
  // the low twelve bits of the flags.
  if ((AFlags & 0x8000) != 0 && (AFlags & 0x4000) == 0) {
    const auto rgb = static_cast<uint32_t>(ReadBL());
    color.Active = acRGBColor;
    // The lowest and third bytes change places and the top byte is dropped: 0x112233 becomes
    // 0x332211.
    color.Color = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
  } else {
    color.Active = acIndexColor;
    color.Color = AFlags & 0xFFFu;
  }
  // The value is not used, but it must be consumed for the next read to start at the right bit.
  if ((AFlags & 0x2000) != 0) ReadBL();
  return color;
}

uint64_t TkvDWGBits::ReadHandle(uint8_t& ACode, uint64_t AReference)
{
  const uint8_t head = ReadRC();
  ACode = static_cast<uint8_t>(head >> 4);
  // The bytes are consumed for each code, even for 6 and 8, which do not use them.
  const uint64_t value = ReadBytesHandle(head & 0x0F);
  switch (ACode) {
    case 6: return AReference + 1;
    case 8: return AReference - 1;
    // Codes 10 and 12 hold a distance from the reference: with reference 0x100, code 12 and the
    // byte 04 give 0xFC. Codes not listed here hold the handle itself.
    case 10: return AReference + value;
    case 12: return AReference - value;
    default: return value;
  }
}

UnicodeString TkvDWGBits::ReadT(int ACodePage, bool AParseEscapes)
{
  const uint16_t length = ReadBS();
  // Never more bytes than the data holds: the rest of a cut-short text reads as nothing.
  const int64_t left = std::max<int64_t>(0, (FBitSize - FPos) / 8);
  AnsiString bytes(static_cast<size_t>(std::min<int64_t>(length, left)), '\0');
  ReadBytes(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Fewer than eight bits may remain; skipping them keeps them from being read as the next value.
  if (length > bytes.size()) FPos = FBitSize;
  UnicodeString text = CodePageToWideString(bytes, ACodePage);
  // One trailing null is removed, the terminator that the length includes.
  if (!text.empty() && text.back() == u'\0') text.pop_back();
  return AParseEscapes ? DecodeUnicodeEscapes(text, kvDecodeU | kvDecodeM) : text;
}

UnicodeString TkvDWGBits::ReadXRecordText(bool AExtendedData, bool AParseEscapes)
{
  uint32_t length;
  int number;
  // The widths of length and code page swap between the two kinds, as in WriteXRecordText. The
  // text is decoded by the code page stored with it, not by one from the caller.
  if (AExtendedData) {
    length = ReadRC();
    number = ReadRS();
  } else {
    length = ReadRS();
    number = ReadRC();
  }
  const int codePage = DWGCodePageToCodePage(number, 0);
  const int64_t left = std::max<int64_t>(0, (FBitSize - FPos) / 8);
  AnsiString bytes(static_cast<size_t>(std::min<int64_t>(length, left)), '\0');
  ReadBytes(bytes.data(), static_cast<int64_t>(bytes.size()));
  if (length > bytes.size()) FPos = FBitSize;
  UnicodeString text = CodePageToWideString(bytes, codePage);
  if (!text.empty() && text.back() == u'\0') text.pop_back();
  return AParseEscapes ? DecodeUnicodeEscapes(text, kvDecodeU | kvDecodeM) : text;
}

uint16_t TkvDWGBits::ReadCRC8(bool AFromEnd, bool ASwapBytes)
{
  if (AFromEnd) {
    // Takes the last 16 bits of the data, wherever the position was.
    FPos = std::max<int64_t>(0, FBitSize - 16);
  } else if ((FPos & 7) != 0) {
    // Moves up to the next byte boundary, past the padding WriteCRC8 adds: 13 becomes (13 | 7) + 1
    // = 16.
    FPos = std::min(FBitSize, (FPos | 7) + 1);
  }
  // The value is only read here; comparing it with a computed sum is up to the caller.
  const uint16_t crc = ReadRS();
  return ASwapBytes ? static_cast<uint16_t>((crc >> 8) | (crc << 8)) : crc;
}
