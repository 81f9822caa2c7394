// A writer of proxy-graphics streams for tests: records of any type with the fields the test gives, little-endian,
// behind the stream's total size and record count. Sizes and counts can be given wrong on purpose.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/kvConsts.h"

namespace qtest {

// The fields of one record.
class ProxyFields {
public:
  ProxyFields& Int(int32_t AValue) { return Raw(static_cast<uint32_t>(AValue), 4); }
  ProxyFields& Word(uint16_t AValue) { return Raw(AValue, 2); }
  ProxyFields& Byte(uint8_t AValue) { return Raw(AValue, 1); }
  ProxyFields& Double(double AValue)
  {
    uint64_t bits;
    std::memcpy(&bits, &AValue, 8);
    return Raw(bits, 8);
  }
  ProxyFields& Point(const TFPoint& P) { return Double(P.X).Double(P.Y).Double(P.Z); }
  ProxyFields& Points(const std::vector<TFPoint>& APoints)
  {
    Int(static_cast<int32_t>(APoints.size()));
    for (const TFPoint& p : APoints) Point(p);
    return *this;
  }
  ProxyFields& Zeros(size_t ACount)
  {
    FBytes.insert(FBytes.end(), ACount, 0);
    return *this;
  }
  // The bytes, a NUL and the padding to a multiple of 4.
  ProxyFields& Padded(std::string_view AText)
  {
    FBytes.insert(FBytes.end(), AText.begin(), AText.end());
    return Zeros(4 - AText.size() % 4);
  }
  // 16-bit units and a 0.
  ProxyFields& Wide(std::u16string_view AText)
  {
    for (const char16_t c : AText) Word(c);
    return Word(0);
  }
  // 12 doubles of a transform (row i: component i of the X axis, Y axis, Z axis and origin) and the 32 bytes after.
  ProxyFields& Matrix(const TFMatrix& M)
  {
    const TFPoint* axes[4] = {&M.EX, &M.EY, &M.EZ, &M.E0};
    for (int row = 0; row < 3; ++row)
      for (const TFPoint* axis : axes) Double(row == 0 ? axis->X : row == 1 ? axis->Y : axis->Z);
    return Zeros(32);
  }
  const std::vector<uint8_t>& Bytes() const { return FBytes; }

private:
  ProxyFields& Raw(uint64_t AValue, int ABytes)
  {
    for (int i = 0; i < ABytes; ++i) FBytes.push_back(static_cast<uint8_t>(AValue >> (8 * i)));
    return *this;
  }
  std::vector<uint8_t> FBytes;
};

class ProxyGraphicsWriter {
public:
  // A record of that type; its size is 8 plus the fields unless ASize says otherwise.
  ProxyGraphicsWriter& Record(int32_t AType, const ProxyFields& AFields = ProxyFields(),
                              std::optional<int32_t> ASize = std::nullopt)
  {
    ProxyFields head;
    head.Int(ASize ? *ASize : static_cast<int32_t>(8 + AFields.Bytes().size())).Int(AType);
    FRecords.insert(FRecords.end(), head.Bytes().begin(), head.Bytes().end());
    FRecords.insert(FRecords.end(), AFields.Bytes().begin(), AFields.Bytes().end());
    ++FCount;
    return *this;
  }
  // Bytes written as they are (a truncated record, for instance).
  ProxyGraphicsWriter& RawBytes(const std::vector<uint8_t>& ABytes)
  {
    FRecords.insert(FRecords.end(), ABytes.begin(), ABytes.end());
    return *this;
  }
  // The total size, the record count (the number of records unless ACount says otherwise) and the records.
  std::vector<uint8_t> Bytes(int64_t ACount = -1) const
  {
    ProxyFields head;
    head.Int(static_cast<int32_t>(8 + FRecords.size())).Int(static_cast<int32_t>(ACount >= 0 ? ACount : FCount));
    std::vector<uint8_t> bytes = head.Bytes();
    bytes.insert(bytes.end(), FRecords.begin(), FRecords.end());
    return bytes;
  }

private:
  std::vector<uint8_t> FRecords;
  int32_t FCount = 0;
};

}  // namespace qtest
