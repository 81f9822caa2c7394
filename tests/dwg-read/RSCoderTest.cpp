// Reed-Solomon decoding of R2007 files against the test encoder (tests/support/DWGContainerWriter), which builds its
// code words from the codes' generator polynomials.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "dwg-read/kvRSCoder.h"
#include "support/DWGContainerWriter.h"

namespace rscoder {

TkvRSCoder Coder(int t)
{
  TkvRSCoder c;
  c.Init(t == 8 ? RSSystemPagePoly : RSDataPagePoly, t, 8);
  return c;
}

std::vector<uint8_t> RandomData(size_t n, std::mt19937& rng)
{
  std::vector<uint8_t> d(n);
  for (auto& b : d) b = static_cast<uint8_t>(rng());
  return d;
}

// Flips `count` distinct bytes of the block (each by a non-zero value).
void Damage(uint8_t* block, size_t stride, int count, std::mt19937& rng)
{
  std::set<int> positions;
  while (static_cast<int>(positions.size()) < count) positions.insert(static_cast<int>(rng() % 255));
  for (int p : positions) block[p * stride] ^= static_cast<uint8_t>(1 + rng() % 255);
}

}  // namespace rscoder

TEST(RSCoder, FieldsGiveTheCodesGeneratorPolynomials)
{
  // Built from the field polynomial, the generator (x + a^1) ... (x + a^2t) has the codes' fixed coefficients.
  EXPECT_EQ(rscoder::Coder(8).GeneratorPoly(),
            (std::vector<int>{136, 105, 57, 25, 160, 222, 95, 66, 119, 49, 61, 171, 92, 195, 210, 241, 0}));
  EXPECT_EQ(rscoder::Coder(2).GeneratorPoly(), (std::vector<int>{10, 81, 251, 76, 0}));
  EXPECT_EQ(rscoder::Coder(8).DSize(), 239);
  EXPECT_EQ(rscoder::Coder(2).DSize(), 251);
}

TEST(RSCoder, InitRefusesOtherSymbolSizesAndTooManyErrors)
{
  TkvRSCoder c;
  try {
    c.Init(RSSystemPagePoly, 8, 7);
    FAIL();
  } catch (const EkvRSCoderError& e) {
    EXPECT_STREQ(e.what(), "Block size error");
  }
  try {
    c.Init(RSSystemPagePoly, 9, 8);
    FAIL();
  } catch (const EkvRSCoderError& e) {
    EXPECT_STREQ(e.what(), "The number of errors cannot be more than 8");
  }
}

TEST(RSCoder, CorrectsUpToTErrorsAnywhereInTheBlock)
{
  std::mt19937 rng(1);
  for (int t : {8, 2}) {
    const TkvRSCoder coder = rscoder::Coder(t);
    for (int trial = 0; trial < 60; ++trial) {
      const auto data = rscoder::RandomData(255 - 2 * t, rng);
      const auto clean = qtest::DWGRSEncodeBlock(data, t);
      auto block = clean;
      EXPECT_EQ(coder.Decode(block.data()), 0);
      const int errors = 1 + trial % t;
      rscoder::Damage(block.data(), 1, errors, rng);
      ASSERT_EQ(coder.Decode(block.data()), errors) << "t " << t << " trial " << trial;
      EXPECT_EQ(block, clean);
    }
  }
}

TEST(RSCoder, BeyondTABlockIsNeverPassedOnAsItWasRead)
{
  std::mt19937 rng(2);
  // With t = 8, nine errors are refused.
  const TkvRSCoder coder8 = rscoder::Coder(8);
  for (int trial = 0; trial < 40; ++trial) {
    auto block = qtest::DWGRSEncodeBlock(rscoder::RandomData(239, rng), 8);
    rscoder::Damage(block.data(), 1, 9, rng);
    const auto read = block;
    EXPECT_EQ(coder8.Decode(block.data()), -1) << "trial " << trial;
    EXPECT_EQ(block, read);
  }
  // With t = 2 three errors often lie within two of another code word; the decoder then answers that word, and
  // otherwise refuses. What it answers as usable is always a code word, never the block as it was read.
  const TkvRSCoder coder2 = rscoder::Coder(2);
  int refused = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const auto clean = qtest::DWGRSEncodeBlock(rscoder::RandomData(251, rng), 2);
    auto block = clean;
    rscoder::Damage(block.data(), 1, 3, rng);
    const int answer = coder2.Decode(block.data());
    if (answer < 0) {
      ++refused;
      continue;
    }
    EXPECT_LE(answer, 2);
    EXPECT_NE(block, clean);
    auto again = block;
    EXPECT_EQ(coder2.Decode(again.data()), 0) << "trial " << trial;
  }
  EXPECT_GT(refused, 0);
}

TEST(RSCoder, InterleavedBlocksDecodeInOrder)
{
  std::mt19937 rng(3);
  const TkvRSCoder coder = rscoder::Coder(8);
  // Three blocks as in the R2007 header: 717 data bytes, 765 coded, inside 1024 read.
  const auto data = rscoder::RandomData(3 * 239, rng);
  std::vector<uint8_t> coded = qtest::DWGRSEncodeInterleaved(data, 8, 3);
  coded.resize(1024, 0);
  for (int b = 0; b < 3; ++b) rscoder::Damage(coded.data() + b, 3, 8, rng);
  std::vector<uint8_t> out(717, 0);
  EXPECT_EQ(DecodeInterleavedRS(out.data(), coded.data(), 717, coder, 3, 1024), 717);
  EXPECT_EQ(out, data);

  // Fewer bytes wanted than the blocks hold: only those are written.
  std::vector<uint8_t> part(300, 0xCC);
  EXPECT_EQ(DecodeInterleavedRS(part.data(), coded.data(), 250, coder, 3, 1024), 250);
  EXPECT_TRUE(std::equal(part.begin(), part.begin() + 250, data.begin()));
  EXPECT_EQ(part[250], 0xCC);

  // A source too short for the second block: only the first is decoded.
  EXPECT_EQ(DecodeInterleavedRS(out.data(), coded.data(), 717, coder, 3, 3 * 254 + 1), 239);

  // One block beyond t: the decoder error.
  rscoder::Damage(coded.data() + 1, 3, 9, rng);
  try {
    DecodeInterleavedRS(out.data(), coded.data(), 717, coder, 3, 1024);
    FAIL();
  } catch (const EkvRSCoderError& e) {
    EXPECT_STREQ(e.what(), "RS decoder error. DWG file is corrupted!");
  }
}
