// A writer of binary CGM for tests and fuzz seeds: element headers in short and long form (with partitions of a
// chosen length), big-endian values of each precision, strings in the short and the long (chunked) form; and a bit
// writer for tile data.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cgmtest {

// The parameter bytes of one element.
class CgmData {
public:
  CgmData& U8(uint32_t AValue)
  {
    Bytes.push_back(static_cast<uint8_t>(AValue));
    return *this;
  }
  CgmData& BE(uint64_t AValue, int ACount)
  {
    for (int i = ACount - 1; i >= 0; --i) Bytes.push_back(static_cast<uint8_t>(AValue >> (8 * i)));
    return *this;
  }
  CgmData& I16(int32_t AValue) { return BE(static_cast<uint16_t>(AValue), 2); }
  CgmData& I24(int32_t AValue) { return BE(static_cast<uint32_t>(AValue) & 0xFFFFFF, 3); }
  CgmData& I32(int32_t AValue) { return BE(static_cast<uint32_t>(AValue), 4); }
  CgmData& F32(float AValue)
  {
    uint32_t bits;
    static_assert(sizeof(bits) == sizeof(AValue));
    std::memcpy(&bits, &AValue, 4);
    return BE(bits, 4);
  }
  CgmData& F64(double AValue)
  {
    uint64_t bits;
    std::memcpy(&bits, &AValue, 8);
    return BE(bits, 8);
  }
  // Fixed-point reals: a signed whole part and an unsigned fraction (16 + 16 or 32 + 32 bits).
  CgmData& Fixed32(double AValue)
  {
    const double whole = std::floor(AValue);
    I16(static_cast<int32_t>(whole));
    return BE(static_cast<uint32_t>((AValue - whole) * 65536.0), 2);
  }
  CgmData& Fixed64(double AValue)
  {
    const double whole = std::floor(AValue);
    I32(static_cast<int32_t>(whole));
    return BE(static_cast<uint64_t>((AValue - whole) * 4294967296.0), 4);
  }
  // A string: one count byte up to 254 bytes; else 255 and chunks of at most AChunk bytes behind 16-bit counts whose
  // bit 15 says another chunk follows.
  CgmData& String(std::string_view AText, size_t AChunk = 0x7FFF)
  {
    if (AText.size() < 255 && AChunk >= AText.size()) {
      U8(static_cast<uint32_t>(AText.size()));
      Bytes.insert(Bytes.end(), AText.begin(), AText.end());
      return *this;
    }
    U8(255);
    size_t at = 0;
    do {
      const size_t count = std::min(AChunk, AText.size() - at);
      const bool more = at + count < AText.size();
      BE((more ? 0x8000u : 0u) | static_cast<uint32_t>(count), 2);
      Bytes.insert(Bytes.end(), AText.begin() + static_cast<std::ptrdiff_t>(at),
                   AText.begin() + static_cast<std::ptrdiff_t>(at + count));
      at += count;
    } while (at < AText.size());
    return *this;
  }
  CgmData& Raw(const std::vector<uint8_t>& AData)
  {
    Bytes.insert(Bytes.end(), AData.begin(), AData.end());
    return *this;
  }

  std::vector<uint8_t> Bytes;
};

class CgmWriter {
public:
  // An element: short form for data of up to 30 bytes when APartition is 0; else long form with partitions of at most
  // APartition bytes (all in one partition when APartition is 0). A pad byte follows data that ends at an odd
  // position.
  CgmWriter& Element(int AClass, int AId, const CgmData& AData = {}, size_t APartition = 0)
  {
    const std::vector<uint8_t>& data = AData.Bytes;
    const bool longForm = data.size() > 30 || APartition > 0;
    const uint32_t word = static_cast<uint32_t>(AClass) << 12 | static_cast<uint32_t>(AId) << 5 |
                          (longForm ? 31u : static_cast<uint32_t>(data.size()));
    Bytes.push_back(static_cast<uint8_t>(word >> 8));
    Bytes.push_back(static_cast<uint8_t>(word));
    if (!longForm) {
      Bytes.insert(Bytes.end(), data.begin(), data.end());
    } else {
      const size_t chunk = APartition > 0 ? APartition : 0x7FFF;
      size_t at = 0;
      do {
        const size_t count = std::min(chunk, data.size() - at);
        const bool more = at + count < data.size();
        const uint32_t header = (more ? 0x8000u : 0u) | static_cast<uint32_t>(count);
        Bytes.push_back(static_cast<uint8_t>(header >> 8));
        Bytes.push_back(static_cast<uint8_t>(header));
        Bytes.insert(Bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                     data.begin() + static_cast<std::ptrdiff_t>(at + count));
        at += count;
      } while (at < data.size());
    }
    if (Bytes.size() & 1) Bytes.push_back(0);
    return *this;
  }

  std::vector<uint8_t> Bytes;
};

// Bits, most significant first, packed into bytes (the last byte padded with zeros).
class BitWriter {
public:
  BitWriter& Bits(uint32_t AValue, int ACount)
  {
    for (int i = ACount - 1; i >= 0; --i) Bit((AValue >> i) & 1);
    return *this;
  }
  BitWriter& Bit(uint32_t ABit)
  {
    if (FCount % 8 == 0) Bytes.push_back(0);
    if (ABit) Bytes.back() |= static_cast<uint8_t>(0x80u >> (FCount % 8));
    ++FCount;
    return *this;
  }
  // A code written as a text of 0 and 1.
  BitWriter& Code(std::string_view ACode)
  {
    for (const char c : ACode) Bit(c == '1');
    return *this;
  }

  std::vector<uint8_t> Bytes;

private:
  size_t FCount = 0;
};

}  // namespace cgmtest
