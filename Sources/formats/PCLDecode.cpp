// PCL raster row decompression. Each method reads the compressed bytes through a small cursor that reports the end
// of the data, and writes through one bounded writer, so no crafted row writes outside the work area.
#include "formats/PCLDecode.h"

#include <algorithm>

namespace {

// Next and the extension reader do not stop on their own: Has must be true for the bytes about to
// be taken. Since Pos then never passes Length, the unsigned subtraction in Has cannot wrap.
struct PclCursor {
  const uint8_t* Data;
  size_t Length;
  size_t Pos = 0;
  bool Has(size_t n) const { return Length - Pos >= n; }
  uint8_t Next() { return Data[Pos++]; }
  // Adds extension bytes to AValue while they are 255; false when the data ends first.
  bool Extend(size_t& AValue)
  {
    // A byte of 255 means another follows, and the byte below 255 that ends the chain is added
    // too: a field of 31 followed by 255 and 4 gives 290.
    for (;;) {
      if (!Has(1)) return false;
      const uint8_t e = Next();
      AValue += e;
      if (e != 255) return true;
    }
  }
};

// The work area grows as it is written (zero-filled), never beyond its limit: a row costs what it decodes to.
struct PclWriter {
  TpclRow Area;
  size_t Limit = kPclWorkAreaSize;
  size_t End = 0;  // one past the last byte written
  void Put(size_t APos, uint8_t AValue)
  {
    // Bytes past the limit are dropped silently, so decoders may let their position run beyond it.
    // End moves only on real writes; seed bytes already in Area do not count.
    if (APos >= Limit) return;
    if (APos >= Area.size()) Area.resize(APos + 1, 0);
    Area[APos] = AValue;
    End = std::max(End, APos + 1);
  }
  uint8_t Get(size_t APos) const { return APos < Area.size() ? Area[APos] : 0; }
};

void PclRunLength(PclCursor& c, PclWriter& w)
{
  size_t pos = 0;
  while (c.Has(2) && pos < w.Limit) {
    // The count byte is one less than the run, so 0 writes one byte and 255 writes 256. An odd
    // last byte is ignored.
    const size_t count = size_t(c.Next()) + 1;
    const uint8_t b = c.Next();
    for (size_t i = 0; i < count; ++i) w.Put(pos++, b);
  }
}

void PclPackBits(PclCursor& c, PclWriter& w)
{
  size_t pos = 0;
  while (c.Has(1) && pos < w.Limit) {
    const uint8_t k = c.Next();
    // Below 128, k + 1 literal bytes follow; above it, the next byte is repeated 257 - k times
    // (255 gives 2, 129 gives 128). 128 itself does nothing.
    if (k < 128) {
      if (!c.Has(size_t(k) + 1)) return;
      for (int i = 0; i <= k; ++i) w.Put(pos++, c.Next());
    } else if (k > 128) {
      if (!c.Has(1)) return;
      const uint8_t b = c.Next();
      for (int i = 0; i < 257 - k; ++i) w.Put(pos++, b);
    }
  }
}

void PclDeltaRow(PclCursor& c, PclWriter& w)
{
  size_t pos = 0;
  while (c.Has(1) && pos < w.Limit) {
    const uint8_t cmd = c.Next();
    // The top three bits hold the count less one, the low five the bytes to skip: 0x41 skips 1
    // byte and replaces 3. Skipped bytes keep the seed row's values.
    const size_t count = size_t(cmd >> 5) + 1;
    size_t offset = cmd & 0x1F;
    if (offset == 31 && !c.Extend(offset)) return;
    pos += offset;
    if (!c.Has(count)) return;
    for (size_t i = 0; i < count; ++i) w.Put(pos++, c.Next());
  }
}

void PclReplacementDelta(PclCursor& c, PclWriter& w)
{
  size_t pos = 0;
  size_t offsets = 0;
  while (c.Has(1)) {
    const uint8_t cmd = c.Next();
    size_t offset, count;
    const bool run = cmd & 0x80;
    if (run) {
      offset = (cmd >> 5) & 3;
      if (offset == 3 && !c.Extend(offset)) return;
      count = size_t(cmd & 0x1F) + 1;
      // 32 means the five-bit field was full, as the one is already added; extension bytes add to
      // that.
      if (count == 32 && !c.Extend(count)) return;
    } else {
      offset = (cmd >> 3) & 0x0F;
      if (offset == 15 && !c.Extend(offset)) return;
      count = size_t(cmd & 7) + 1;
      if (count == 8 && !c.Extend(count)) return;
    }
    offsets += offset;
    // This loop does not test pos against the writer's limit, so the sum of the offsets is capped
    // instead.
    if (offsets > 0x8000) return;
    pos += offset;
    if (run) {
      size_t written = 0;
      // The replaced stretch is itself run-length pairs. A pair that overshoots is cut: with count
      // 5, pairs of 3 and 10 write 3 and 2 bytes.
      while (written < count) {
        if (!c.Has(2)) return;
        const size_t r = size_t(c.Next()) + 1;
        const uint8_t b = c.Next();
        for (size_t i = 0; i < r && written < count; ++i, ++written) w.Put(pos++, b);
      }
    } else {
      for (size_t i = 0; i < count; ++i) {
        if (!c.Has(1)) return;
        w.Put(pos++, c.Next());
      }
    }
  }
}

// Near replacement delta row on 3-byte pixels.
void PclNearReplacement(PclCursor& c, PclWriter& w, const TpclRow& ASeed)
{
  constexpr size_t kLimit = 0x7FFF;
  auto seedPixel = [&ASeed](size_t APos) {
    uint32_t p = 0;
    for (size_t i = 0; i < 3; ++i) p = (p << 8) | (APos + i < ASeed.size() ? ASeed[APos + i] : 0);
    return p;
  };
  auto put = [&w](size_t APos, uint32_t APixel) {
    // A pixel that does not fit whole is dropped, never split.
    if (APos + 3 > kLimit) return;
    w.Put(APos, (APixel >> 16) & 0xFF);
    w.Put(APos + 1, (APixel >> 8) & 0xFF);
    w.Put(APos + 2, APixel & 0xFF);
  };
  // A pixel from the data, a delta on the seed pixel at APos or a full pixel; false when the data ends first.
  auto newPixel = [&c, &seedPixel](size_t APos, uint32_t& APixel) {
    if (!c.Has(1)) return false;
    // The flag bit is only peeked at, because it belongs to the pixel value read next.
    if (c.Data[c.Pos] & 0x80) {
      if (!c.Has(2)) return false;
      const uint32_t v = (uint32_t(c.Next()) << 8) | c.Next();
      // Each five-bit field is signed, -16 to 15, and the blue one is doubled: v = 0xFC01 changes
      // red by -1, green by 0 and blue by +2. Sums wrap modulo 256.
      auto five = [](uint32_t x) { return int((x & 0x10) ? int(x & 0x1F) - 32 : int(x & 0x1F)); };
      const uint32_t s = seedPixel(APos);
      const uint8_t r = uint8_t(((s >> 16) & 0xFF) + five(v >> 10));
      const uint8_t g = uint8_t(((s >> 8) & 0xFF) + five(v >> 5));
      const uint8_t b = uint8_t((s & 0xFF) + 2 * five(v));
      APixel = (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
    } else {
      if (!c.Has(3)) return false;
      const uint32_t v = (uint32_t(c.Next()) << 16) | (uint32_t(c.Next()) << 8) | c.Next();
      const uint32_t r = (v >> 15) & 0xFF, g = (v >> 7) & 0xFF;
      uint32_t b = (v & 0x7F) << 1;
      // The flag leaves 23 bits, so blue lacks its lowest one. Where the upper seven bits of all
      // three agree it is taken from green, which keeps greys exact (0x7FFFFF becomes 0xFFFFFF);
      // otherwise blue's top bit is used.
      const bool agree = (r >> 1) == (g >> 1) && (g >> 1) == (b >> 1);
      b |= agree ? (g & 1) : ((b >> 7) & 1);
      APixel = (r << 16) | (g << 8) | b;
    }
    return true;
  };
  uint32_t cached = 0xFFFFFF;
  size_t pos = 0;
  while (c.Has(1)) {
    const uint8_t cmd = c.Next();
    size_t offset = (cmd >> 3) & 3;
    if (offset == 3 && !c.Extend(offset)) return;
    pos += offset * 3;
    if (pos > kLimit) return;
    uint32_t pixel = 0;
    // These two bits choose the source of the first pixel: the data, the pixel to its left in this
    // row, the seed pixel one place to the right, or the cached one. Only the first case updates
    // the cache; later literal pixels do not.
    switch ((cmd >> 5) & 3) {
      case 0:
        if (!newPixel(pos, pixel)) return;
        cached = pixel;
        break;
      case 1:
        pixel = pos >= 3 ? (uint32_t(w.Get(pos - 3)) << 16) | (uint32_t(w.Get(pos - 2)) << 8) | w.Get(pos - 1)
                         : 0xFFFFFF;
        break;
      case 2: pixel = seedPixel(pos + 3); break;
      default: pixel = cached; break;
    }
    put(pos, pixel);
    pos += 3;
    const bool run = cmd & 0x80;
    size_t n = cmd & 7;
    if (run) {
      if (n == 7 && !c.Extend(n)) return;
      // The run comes on top of the pixel already placed, so a field of 0 gives two equal pixels.
      n += 1;
      for (size_t i = 0; i < n && pos <= kLimit; ++i, pos += 3) put(pos, pixel);
    } else {
      // Literal counts are interleaved with the pixels: after a block of 7 comes a count byte,
      // then that many pixels, and 255 announces yet another count.
      bool more = n == 7;
      for (;;) {
        for (size_t i = 0; i < n; ++i, pos += 3) {
          if (!newPixel(pos, pixel)) return;
          put(pos, pixel);
        }
        if (!more) break;
        if (!c.Has(1)) return;
        n = c.Next();
        more = n == 255;
      }
    }
  }
}

}  // namespace

// Keep this list in step with the switch in PclDecodeRow.
bool PclIsKnownMethod(int AMethod)
{
  return AMethod == 0 || AMethod == 1 || AMethod == 2 || AMethod == 3 || AMethod == 9 || AMethod == 10;
}

TpclRow PclDecodeRow(const TpclRow* ASeed, bool AUseSeed, const uint8_t* AData, size_t ALength, int AMethod)
{
  static const TpclRow kNoSeed;
  const TpclRow& seed = ASeed ? *ASeed : kNoSeed;
  // Methods 3, 9 and 10 encode changes to the previous row, so they start from the seed whatever
  // AUseSeed says. A null seed acts as an empty row.
  const bool withSeed = AUseSeed || AMethod == 3 || AMethod == 9 || AMethod == 10;
  PclWriter w;
  w.Limit = std::max(kPclWorkAreaSize, seed.size());
  if (withSeed) w.Area = seed;
  PclCursor c{AData, AData ? ALength : 0};
  if (!(AUseSeed && c.Length == 0)) {
    switch (AMethod) {
      case 0:
        for (size_t i = 0; i < c.Length; ++i) w.Put(i, AData[i]);
        break;
      case 1: PclRunLength(c, w); break;
      case 2: PclPackBits(c, w); break;
      case 3: PclDeltaRow(c, w); break;
      case 9: PclReplacementDelta(c, w); break;
      case 10: PclNearReplacement(c, w, seed); break;
      default: break;
    }
  }
  size_t length = w.End;
  // A seeded row is never shorter than its seed, even if the data changed only its first bytes; an
  // unseeded one ends at the last byte written.
  if (withSeed) length = std::max(length, seed.size());
  w.Area.resize(length, 0);
  w.Area.shrink_to_fit();
  // Area is a member of a local, so without the move it would be copied.
  return std::move(w.Area);
}
