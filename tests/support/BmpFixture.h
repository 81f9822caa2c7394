// A BMP file built field by field, so that a test can damage exactly one of them.
#pragma once

#include <cstdint>
#include <string>

namespace qtest {

// A BMP file: 14-byte file header, 40-byte info header, then whatever follows.
struct BmpFixture {
  std::int32_t width = 4, height = 2;
  std::uint16_t planes = 1, bits = 24;
  std::uint32_t compression = 0, colorsUsed = 0;
  std::int64_t offBits = -1;  // -1: right after the headers and table
  std::string table;          // colour table bytes
  std::string pixels;         // pixel bytes

  std::string bytes() const {
    std::string h;
    auto put16 = [&](unsigned v) { h += char(v & 0xFF), h += char((v >> 8) & 0xFF); };
    auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) h += char((v >> (8 * i)) & 0xFF); };
    std::uint32_t off = offBits >= 0 ? std::uint32_t(offBits) : std::uint32_t(54 + table.size());
    h += "BM";
    put32(std::uint32_t(54 + table.size() + pixels.size()));
    put32(0);
    put32(off);
    put32(40);
    put32(std::uint32_t(width));
    put32(std::uint32_t(height));
    put16(planes);
    put16(bits);
    put32(compression);
    put32(0), put32(0), put32(0);
    put32(colorsUsed);
    put32(0);
    return h + table + pixels;
  }
};

}  // namespace qtest
