// A writer of W3D (HSF) streams for tests: the header comment, segments, matrices, geometry, texts, attributes and
// shells, with Edgebreaker blocks of compressed shells built from an operation string and a correction table.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace hsftest {

class HSFWriter {
public:
  explicit HSFWriter(std::string_view AVersion = "11.00") : Bytes(";; HSF V" + std::string(AVersion) + " \n") {}
  // No header: operands to put after an opcode.
  explicit HSFWriter(std::nullptr_t) {}

  HSFWriter& Raw(std::string_view AText)
  {
    Bytes += AText;
    return *this;
  }
  HSFWriter& Byte(int AValue)
  {
    Bytes += static_cast<char>(AValue & 0xFF);
    return *this;
  }
  HSFWriter& Word(int AValue) { return Byte(AValue).Byte(AValue >> 8); }
  HSFWriter& Int32(int64_t AValue)
  {
    const auto v = static_cast<uint32_t>(AValue);
    return Word(static_cast<int>(v & 0xFFFF)).Word(static_cast<int>(v >> 16));
  }
  HSFWriter& Float(float AValue)
  {
    uint32_t bits;
    std::memcpy(&bits, &AValue, 4);
    return Int32(bits);
  }
  HSFWriter& Point(float AX, float AY, float AZ) { return Float(AX).Float(AY).Float(AZ); }
  HSFWriter& Name(std::string_view AName) { return Byte(static_cast<int>(AName.size())).Raw(AName); }

  HSFWriter& Line(float AX1, float AY1, float AZ1, float AX2, float AY2, float AZ2)
  {
    return Raw("l").Point(AX1, AY1, AZ1).Point(AX2, AY2, AZ2);
  }
  HSFWriter& Open(std::string_view AName) { return Raw("(").Name(AName); }
  HSFWriter& Close() { return Raw(")"); }
  HSFWriter& Include(std::string_view AName) { return Raw("<").Name(AName); }
  // A modelling matrix of rows EX, EY, EZ and the origin E0.
  HSFWriter& Matrix(const float (&AValues)[12])
  {
    Raw("%");
    for (float v : AValues) Float(v);
    return *this;
  }
  HSFWriter& Color(int AR, int AG, int AB) { return Raw("~").Byte(0).Byte(AR).Byte(AG).Byte(AB); }
  HSFWriter& LineWeight(float AValue)
  {
    Raw("=").Float(AValue);
    return AValue < 0 ? Byte(0) : *this;
  }
  // A text at a point: the encoding byte, the bytes counted by a byte, and the extra byte of encodings above 3.
  HSFWriter& Text(float AX, float AY, float AZ, int AEncoding, std::string_view ABytes)
  {
    Raw("x").Point(AX, AY, AZ).Byte(AEncoding).Name(ABytes);
    return AEncoding > 3 ? Byte(0) : *this;
  }
  // An uncompressed shell: points, then faces as counts and indexes in bytes.
  HSFWriter& Shell(const std::vector<float>& APoints, const std::vector<int>& AFaces)
  {
    Raw("S").Byte(0x02 | 0x10).Byte(0).Int32(static_cast<int64_t>(APoints.size() / 3));
    for (float v : APoints) Float(v);
    Byte(8).Int32(static_cast<int64_t>(AFaces.size()));
    for (int f : AFaces) Byte(f);
    return *this;
  }
  // A compressed shell: the block, then the points it announces.
  HSFWriter& CompressedShell(const std::string& ABlock, const std::vector<float>& APoints)
  {
    Raw("S").Byte(0x40 | 0x10).Byte(0).Byte(0).Int32(static_cast<int64_t>(ABlock.size())).Raw(ABlock);
    for (float v : APoints) Float(v);
    return *this;
  }

  // An Edgebreaker block: scheme, operations (0 C, 1 L, 2 E, 3 R, 4 S), dummy vertexes and duplicate pairs
  // (vertex, original) of the correction table, and the point count.
  static std::string ShellBlock(int AScheme, const std::vector<uint8_t>& AOps, const std::vector<int>& ADummies,
                                const std::vector<std::pair<int, int>>& ADuplicates, int APoints)
  {
    std::vector<uint32_t> table;
    uint32_t flags = 0x20;  // a bounding box
    if (!ADummies.empty()) flags |= 0x08;
    if (!ADuplicates.empty()) flags |= 0x10;
    table.push_back(flags);
    if (!ADummies.empty()) {
      table.push_back(static_cast<uint32_t>(ADummies.size()));
      int previous = 0;
      for (int d : ADummies) {
        table.push_back(static_cast<uint32_t>(d - previous));
        previous = d;
      }
    }
    if (!ADuplicates.empty()) {
      table.push_back(static_cast<uint32_t>(2 * ADuplicates.size()));
      int previous = 0;
      for (const auto& [vertex, original] : ADuplicates) {
        table.push_back(static_cast<uint32_t>(vertex - previous));
        table.push_back(static_cast<uint32_t>(original));
        previous = vertex;
      }
    }
    for (int i = 0; i < 6; ++i) table.push_back(0);
    std::string block;
    const auto put = [&block](uint32_t v) {
      for (int i = 0; i < 4; ++i) block += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    block += static_cast<char>(AScheme);
    block += std::string(3, '\0');
    put(static_cast<uint32_t>(AOps.size()));
    put(static_cast<uint32_t>(table.size() * 4));
    put(0);
    put(static_cast<uint32_t>(APoints));
    if (AScheme != 0) put(0);
    block.append(AOps.begin(), AOps.end());
    while (block.size() % 4) block += '\0';
    for (uint32_t v : table) put(v);
    return block;
  }

  std::string Bytes;
};

}  // namespace hsftest
