// PCL raster row decompression: the byte examples of each method, seeds, and crafted rows kept inside the work area.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "formats/PCLDecode.h"

namespace pcl_decode_test {

// Runs hand-made compressed rows through PclDecodeRow, which gets the previous row as a seed, a
// duplicate flag, the data and a method number. Worked cases must match byte for byte. Crafted and
// random rows are held only to kPclWorkAreaSize, since there the point is where writing stops.
struct PclDecodeCase {
  const char* Name;
  int Method;
  std::vector<uint8_t> Seed, Data, Expected;
};

// Offset 31 extended by 1, then one byte.
std::vector<uint8_t> PclOffsetRow()
{
  // With no seed the 32 skipped positions read as zero, so 0x77 lands at index 32 of a 33-byte
  // row.
  std::vector<uint8_t> row(32, 0);
  row.push_back(0x77);
  return row;
}

TEST(PCLDecode, MethodExamples)
{
  // In the first delta row, 0x21 holds a count of 1 + 1 bytes in its top three bits and offset 1
  // in the low five, so 0x55 and 0x66 replace indexes 1 and 2. Cut literals differ by method:
  // packbits drops the incomplete group, while method 9 keeps the one byte that arrived.
  const std::vector<PclDecodeCase> cases = {
      {"unencoded", 0, {}, {1, 2, 3}, {1, 2, 3}},
      {"run-length", 1, {}, {0x02, 0xAA, 0x00, 0xBB}, {0xAA, 0xAA, 0xAA, 0xBB}},
      {"run-length odd byte ignored", 1, {}, {0x01, 0xAA, 0x05}, {0xAA, 0xAA}},
      {"packbits", 2, {}, {0xFE, 0x11, 0x02, 0x01, 0x02, 0x03, 0x80}, {0x11, 0x11, 0x11, 0x01, 0x02, 0x03}},
      {"packbits literal cut", 2, {}, {0x00, 0x44, 0x03, 0x01}, {0x44}},
      {"delta row", 3, {0, 0, 0, 0}, {0x21, 0x55, 0x66}, {0x00, 0x55, 0x66, 0x00}},
      {"delta row keeps seed tail", 3, {9, 9, 9, 9, 9, 9}, {0x00, 0x01}, {1, 9, 9, 9, 9, 9}},
      {"delta row offset extension", 3, {}, {0x1F, 0x01, 0x77}, PclOffsetRow()},
      {"replacement delta literal cut", 9, {0, 0, 0, 0}, {0x09, 0x77}, {0x00, 0x77, 0x00, 0x00}},
      {"replacement delta run", 9, {0, 0, 0, 0, 0}, {0xA2, 0x02, 0x33}, {0x00, 0x33, 0x33, 0x33, 0x00}},
      {"near replacement full pixel", 10, {}, {0x00, 0x7F, 0x80, 0x00}, {0xFF, 0x00, 0x00}},
      {"near replacement cached colour", 10, {}, {0x00, 0x7F, 0x80, 0x00, 0x60}, {0xFF, 0, 0, 0xFF, 0, 0}},
      {"near replacement delta", 10, {10, 20, 30}, {0x00, 0x84, 0x21}, {11, 21, 32}},
      {"near replacement run", 10, {}, {0x81, 0x00, 0x00, 0x00}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const PclDecodeCase& t : cases) {
    const TpclRow seed = t.Seed;
    // An empty Seed is passed as null, meaning no previous row, not as a row of zero length.
    const TpclRow row = PclDecodeRow(t.Seed.empty() ? nullptr : &seed, false, t.Data.data(), t.Data.size(), t.Method);
    EXPECT_EQ(row, t.Expected) << t.Name;
  }
}

TEST(PCLDecode, DuplicateRowAndBlankSeed)
{
  const TpclRow seed = {1, 2, 3, 4};
  EXPECT_EQ(PclDecodeRow(&seed, true, nullptr, 0, 2), seed);
  EXPECT_TRUE(PclDecodeRow(nullptr, true, nullptr, 0, 2).empty());
  // Methods 1 and 2 do not build on the seed.
  const std::vector<uint8_t> data = {0x00, 0x55};
  // If the seed were merged in, its tail 2, 3, 4 would follow the 0x55.
  EXPECT_EQ(PclDecodeRow(&seed, false, data.data(), data.size(), 1), TpclRow{0x55});
}

// Rows that expand far beyond the work area, and random bytes for every method: each row ends inside the area
// (AddressSanitizer watches the writes).
TEST(PCLDecode, CraftedRowsStayInTheWorkArea)
{
  std::vector<uint8_t> bomb;
  // Each pair asks for 256 bytes, 5,120,000 in all; the output is cut at exactly the area size.
  for (int i = 0; i < 20000; ++i) {
    bomb.push_back(0xFF);
    bomb.push_back(0x42);
  }
  EXPECT_EQ(PclDecodeRow(nullptr, false, bomb.data(), bomb.size(), 1).size(), kPclWorkAreaSize);
  std::vector<uint8_t> packs(40000, 0x81);  // each pair repeats 0x81 128 times
  EXPECT_EQ(PclDecodeRow(nullptr, false, packs.data(), packs.size(), 2).size(), kPclWorkAreaSize);
  std::vector<uint8_t> deltas;
  // Each command skips 551 bytes and writes one, so 10000 of them reach for position 5,520,000.
  for (int i = 0; i < 10000; ++i) {
    deltas.push_back(0x1F);  // offset 31 + 255 + 255 + 10
    deltas.push_back(0xFF);
    deltas.push_back(0xFF);
    deltas.push_back(0x0A);
    deltas.push_back(0x01);
  }
  EXPECT_LE(PclDecodeRow(nullptr, false, deltas.data(), deltas.size(), 3).size(), kPclWorkAreaSize);
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(47);
  for (int method : {0, 1, 2, 3, 9, 10}) {
    for (int round = 0; round < 200; ++round) {
      std::vector<uint8_t> data(rng() % 3000);
      for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
      TpclRow seed(rng() % 500, 0x5A);
      const TpclRow row = PclDecodeRow(&seed, false, data.data(), data.size(), method);
      EXPECT_LE(row.size(), kPclWorkAreaSize);
    }
  }
}

}  // namespace pcl_decode_test
