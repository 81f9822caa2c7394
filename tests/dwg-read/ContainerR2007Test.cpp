// The R2007 container: its LZ decompressor and the container built by the test encoder (Reed-Solomon coded header,
// system pages and data pages), down to the flattened section stream.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dwg-read/DWGContainer2007.h"
#include "dwg-read/kvRSCoder.h"
#include "support/DWGContainerWriter.h"

namespace c2007 {

using Bytes = std::vector<uint8_t>;

Bytes Inflate(const Bytes& src, size_t destSize)
{
  Bytes dst(destSize + 1, 0xCC);
  TkvDWG2007Decompressor d;
  const int64_t n = d.Decompress(src.data(), static_cast<int64_t>(src.size()), static_cast<int64_t>(destSize),
                                 dst.data());
  EXPECT_EQ(dst[destSize], 0xCC) << "written past the destination";
  dst.resize(static_cast<size_t>(n));
  return dst;
}

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Cat(std::initializer_list<Bytes> parts)
{
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Random(size_t n, uint32_t seed)
{
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

std::vector<qtest::DWGR2007Section> StandardSections()
{
  return {{"AcDb:Header", Random(800, 1)},
          {"AcDb:Classes", Random(1800, 2)},
          {"AcDb:Handles", Random(700, 3)},
          {"AcDb:AcDbObjects", Random(0x7400 * 2 + 0x123, 4)},
          {"AcDb:SummaryInfo", Random(76, 5)},
          {"AcDb:Template", Random(6, 6)}};
}

TdwgFlatSections Read2007(const Bytes& file, std::vector<TkvDWG2007CodedRange>* ranges = nullptr)
{
  return ReadR2007Container(file.data(), static_cast<int64_t>(file.size()), ranges);
}

std::vector<Bytes> Slots(const TdwgFlatSections& c)
{
  const Bytes& m = c.Stream->Bytes();
  std::vector<Bytes> out;
  for (int i = 0; i < c.RecordCount; ++i) {
    const uint8_t* r = m.data() + 25 + 9 * i;
    const uint32_t seeker = DwgLE32(r + 1), size = DwgLE32(r + 5);
    out.emplace_back(m.begin() + seeker, m.begin() + seeker + size);
  }
  return out;
}

// Flips `count` distinct bytes of block `b` of a coded range.
void DamageBlock(Bytes& file, const TkvDWG2007CodedRange& range, int64_t b, int count, std::mt19937& rng)
{
  std::set<int64_t> positions;
  while (static_cast<int>(positions.size()) < count) positions.insert(static_cast<int64_t>(rng() % 255));
  for (int64_t i : positions) file[range.Offset + b + i * range.Factor] ^= static_cast<uint8_t>(1 + rng() % 255);
}

}  // namespace c2007

// --- Decompressor ---------------------------------------------------------------------------------------------------

TEST(ContainerR2007LZ, OneInstructionOfEachOpcodeClass)
{
  using namespace c2007;
  // Every case starts with the literal run "ABCDEFGH" (first opcode 0: 0 + 8 bytes, stored in order).
  const Bytes start = Cat({{0x00}, Str("ABCDEFGH")});
  struct Case {
    const char* Name;
    Bytes Tail;
    std::string Expected;
  };
  const std::vector<Case> cases = {
      // 3..15: length opcode >> 4, offset (op & 0x0F) + ((b1 & 0xF8) << 1) + 1; b1's low bits: a literal of 2.
      {"opcode 0x34", {0x34, 0x02, 'y', 'x'}, "ABCDEFGHDEFxy"},
      // 1: length (op & 0x0F) + 3, offset b1 + ((b2 & 0xF8) << 5) + 1.
      {"opcode 0x12", {0x12, 0x07, 0x00}, "ABCDEFGHABCDE"},
      // 0: length (op & 0x0F) + 0x13 (+ 0x10 with bit 7 of b2), offset b1 + ((b2 & 0x78) << 5) + 1.
      {"opcode 0x01", {0x01, 0x02, 0x00}, "ABCDEFGH" + std::string("FGHFGHFGHFGHFGHFGHFG")},
      {"opcode 0x01, b2 bit 7", {0x01, 0x02, 0x80}, "ABCDEFGH" + std::string("FGHFGHFGHFGHFGHFGHFGHFGHFGHFGHFGHFGH")},
      // 2 without bit 3: offset b1 | b2 << 8, length (b3 & 0xF8) + (op & 7).
      {"opcode 0x21", {0x21, 0x08, 0x00, 0x08}, "ABCDEFGHABCDEFGHA"},
      // 2 with bit 3: offset (b1 | b2 << 8) + 1, length (b3 << 3) + (op & 7) + ((b4 & 0xF8) << 8) + 0x100.
      {"opcode 0x28", {0x28, 0x07, 0x00, 0x00, 0x00}, [] {
         std::string s = "ABCDEFGH";
         for (int i = 0; i < 32; ++i) s += "ABCDEFGH";
         return s;
       }()},
      // After a copy whose next opcode has no literal bits, a byte below 0x10 starts a literal run (here 1 + 8).
      {"copy, then literal", {0x34, 0x00, 0x01, '2', '3', '4', '5', '6', '7', '8', '9', '1'}, "ABCDEFGHDEF123456789"},
      // A byte 0xF0 and above after a copy is read as instruction class 0.
      {"copy, then 0xF1", {0x34, 0x00, 0xF1, 0x02, 0x00}, "ABCDEFGHDEF" + std::string("DEFDEFDEFDEFDEFDEFDE")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Inflate(Cat({start, c.Tail}), 4096), Str(c.Expected));
  }
}

TEST(ContainerR2007LZ, FirstOpcode0x20TakesTheLengthFromTheFourthByte)
{
  using namespace c2007;
  // Literal of 5 in the stored order 4 0 1 2 3 (destination k takes source byte order[k]).
  EXPECT_EQ(Inflate({0x20, 0xAA, 0xBB, 0x05, 'b', 'c', 'd', 'e', 'a'}, 64), Str("abcde"));
}

TEST(ContainerR2007LZ, LiteralReorderForEveryRunLength)
{
  using namespace c2007;
  // 35 bytes: four reversed 8-byte groups, then the rest of three in the order 2 1 0.
  Bytes data(35);
  for (int i = 0; i < 35; ++i) data[i] = static_cast<uint8_t>(i + 1);
  Bytes stored;
  for (int g = 3; g >= 0; --g) stored.insert(stored.end(), data.begin() + 8 * g, data.begin() + 8 * g + 8);
  stored.insert(stored.end(), {data[34], data[33], data[32]});
  EXPECT_EQ(Inflate(Cat({{0x0F, 35 - 0x17}, stored}), 64), data);

  // Every run length 1 to 35 and a few long ones (0xFF and 16-bit extensions) against the stored-order table.
  for (size_t n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
                   28, 29, 30, 31, 32, 33, 34, 35, 64, 0x17 + 0xFE, 0x17 + 0xFF, 70000}) {
    SCOPED_TRACE(n);
    const Bytes d = Random(n, static_cast<uint32_t>(n));
    const Bytes packed = qtest::DWGCompress2007Literal(d);
    EXPECT_EQ(Inflate(packed, n), d);
  }
  // 70000 = 0x17 + 0xFF + 0xFFFF + the last word: both extensions were used.
  const Bytes packed = qtest::DWGCompress2007Literal(Random(70000, 1));
  EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 6), (Bytes{0x0F, 0xFF, 0xFF, 0xFF, 0x5B, 0x10}));
}

TEST(ContainerR2007LZ, NothingIsWrittenOutsideTheDestination)
{
  using namespace c2007;
  const Bytes start = Cat({{0x00}, Str("ABCDEFGH")});
  // A copy that does not fit stops the work; so does one from before the start and a literal longer than the rest.
  EXPECT_EQ(Inflate(Cat({start, {0x12, 0x07, 0x00}}), 10), Str("ABCDEFGH"));
  EXPECT_EQ(Inflate(Cat({start, {0x12, 0x20, 0x00}}), 64), Str("ABCDEFGH"));
  EXPECT_EQ(Inflate(Cat({start}), 4), Bytes{});
  EXPECT_EQ(Inflate({0x05, 'a', 'b'}, 64), Bytes{});
  // An instruction cut off.
  EXPECT_EQ(Inflate(Cat({start, {0x28, 0x07}}), 64), Str("ABCDEFGH"));
}

// --- Container ------------------------------------------------------------------------------------------------------

TEST(ContainerR2007, SectionsComeBackFlattened)
{
  using namespace c2007;
  struct Variant {
    const char* Name;
    bool Coded, Stored;
    uint64_t Correction;
  };
  for (const Variant& v : {Variant{"coded, compressed", true, false, 1}, Variant{"not coded", false, false, 1},
                           Variant{"stored pages", true, true, 1}, Variant{"correction factor 3", true, false, 3}}) {
    SCOPED_TRACE(v.Name);
    qtest::DWGR2007Options options;
    options.Sections = StandardSections();
    for (auto& s : options.Sections) {
      s.Coded = v.Coded;
      s.Stored = v.Stored;
    }
    options.Correction = v.Correction;
    const TdwgFlatSections c = Read2007(qtest::WriteDWGR2007Container(options));
    EXPECT_TRUE(c.Warnings.empty());
    ASSERT_EQ(c.RecordCount, 6);
    EXPECT_EQ(std::string(c.Stream->Bytes().begin(), c.Stream->Bytes().begin() + 6), "AC1021");
    const auto slots = Slots(c);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(slots[i], StandardSections()[i].Data) << i;
  }
}

TEST(ContainerR2007, OptionalAndUnknownSections)
{
  using namespace c2007;
  auto sections = StandardSections();
  sections.pop_back();                                        // no template
  sections.insert(sections.begin(), {"acdb:header", Random(50, 9)});  // differs from a kept name in case only
  sections.push_back({"AcDb:Preview", Random(300, 10)});
  const TdwgFlatSections c = Read2007(qtest::WriteDWGR2007Container({sections}));
  const auto slots = Slots(c);
  EXPECT_EQ(slots[0], StandardSections()[0].Data);
  EXPECT_TRUE(slots[5].empty());
  EXPECT_EQ(std::vector<uint8_t>(c.Stream->Bytes().begin() + 25 + 45, c.Stream->Bytes().begin() + 25 + 54),
            Bytes(9, 0));
  for (const char* missing : {"AcDb:Header", "AcDb:Handles", "AcDb:AcDbObjects"}) {
    SCOPED_TRACE(missing);
    auto without = StandardSections();
    std::erase_if(without, [&](const qtest::DWGR2007Section& s) { return s.Name == missing; });
    const Bytes file = qtest::WriteDWGR2007Container({without});
    EXPECT_THROW(Read2007(file), EdwgError);
  }
}

TEST(ContainerR2007, HeaderLengthAbove272)
{
  using namespace c2007;
  for (int64_t length : {int64_t(273), int64_t(0xFFFFFFFF)}) {
    qtest::DWGR2007Options options{StandardSections()};
    options.HeaderCompressedLength = length;
    const Bytes file = qtest::WriteDWGR2007Container(options);
    try {
      Read2007(file);
      FAIL();
    } catch (const EdwgError& e) {
      EXPECT_STREQ(e.what(), "Error in DWG 2007 header (the R2007 file header at byte 128 of the file)");
    }
  }
}

TEST(ContainerR2007, CodedBlocksCorrectedUpToTAndRefusedBeyond)
{
  using namespace c2007;
  const Bytes good = qtest::WriteDWGR2007Container({StandardSections()});
  std::vector<TkvDWG2007CodedRange> ranges;
  const TdwgFlatSections clean = Read2007(good, &ranges);
  ASSERT_GE(ranges.size(), 3u + 6u);
  EXPECT_TRUE(ranges[0].System && ranges[1].System && ranges[2].System);

  // t errors in every code word of the file: the same sections.
  std::mt19937 rng(7);
  Bytes file = good;
  for (const auto& r : ranges)
    for (int64_t b = 0; b < r.Factor; ++b) DamageBlock(file, r, b, r.Errors, rng);
  const TdwgFlatSections again = Read2007(file);
  EXPECT_EQ(again.Stream->Bytes(), clean.Stream->Bytes());
  EXPECT_TRUE(again.Warnings.empty());

  // t + 1 in the header or a system page: the decoder error.
  for (size_t which : {size_t(0), size_t(1), size_t(2)}) {
    SCOPED_TRACE(which);
    Bytes bad = good;
    DamageBlock(bad, ranges[which], 0, ranges[which].Errors + 1, rng);
    EXPECT_THROW(Read2007(bad), EkvRSCoderError);
  }

  // A data page beyond correction is left out of its section, with a warning; the objects lose that page's bytes.
  const auto objectsPage = std::find_if(ranges.begin(), ranges.end(), [](const TkvDWG2007CodedRange& r) {
    return !r.System && r.Factor > 100;  // a full page of the objects section
  });
  ASSERT_NE(objectsPage, ranges.end());
  Bytes bad = good;
  for (int trial = 0; trial < 8; ++trial) DamageBlock(bad, *objectsPage, trial, 40, rng);
  const TdwgFlatSections partial = Read2007(bad);
  ASSERT_EQ(partial.Warnings.size(), 1u);
  // The warning names the page, where it lies and why it was left out.
  EXPECT_EQ(UnicodeToUtf8(partial.Warnings[0]),
            "A damaged page of DWG section \"AcDb:AcDbObjects\" was left out (page 1 of 3, at byte " +
                std::to_string(objectsPage->Offset) + " of the file): RS decoder error. DWG file is corrupted!");
  EXPECT_EQ(Slots(partial)[3].size(), StandardSections()[3].Data.size() - 0x7400);
}

TEST(ContainerR2007, MalformedFilesEndInTheReadersErrors)
{
  using namespace c2007;
  const Bytes good = qtest::WriteDWGR2007Container({StandardSections()});
  int loaded = 0, failed = 0;
  auto attempt = [&](const Bytes& file) {
    try {
      Read2007(file);
      ++loaded;
    } catch (const EdwgError&) {
      ++failed;
    } catch (const EkvRSCoderError&) {
      ++failed;
    }
  };
  for (size_t cut = 0; cut < good.size(); cut += 101) attempt(Bytes(good.begin(), good.begin() + cut));
  std::mt19937 rng(9);
  // Damage beyond what the codes correct: runs of bytes overwritten.
  for (size_t at = 0x80; at + 64 < good.size(); at += 211) {
    Bytes file = good;
    for (size_t i = 0; i < 64; ++i) file[at + i] = static_cast<uint8_t>(rng());
    attempt(file);
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(loaded, 0);
}

TEST(ContainerR2007, PageSizesBeyondTheDecompressionBudgetAreRefused)
{
  using namespace c2007;
  auto sections = StandardSections();
  sections[1].ClaimedSize = uint64_t(1) << 40;
  const Bytes file = qtest::WriteDWGR2007Container({sections});
  EXPECT_THROW(Read2007(file), EdwgError);
}

TEST(ContainerR2007, TheStatedFileSizeTellsACutOfTheHeaderCopy)
{
  // The file ends with the copy of its header, which the read does not use: a file cut inside it still reads, and
  // the size its header states says it was cut.
  using namespace c2007;
  qtest::DWGR2007Options options{StandardSections()};
  options.HeaderCopy = true;
  const Bytes whole = qtest::WriteDWGR2007Container(options);
  for (const size_t cut : {size_t(0), size_t(1), size_t(0x200)}) {
    SCOPED_TRACE(cut);
    const Bytes file(whole.begin(), whole.end() - ptrdiff_t(cut));
    int64_t stated = 0;
    const TdwgFlatSections c = ReadR2007Container(file.data(), int64_t(file.size()), nullptr, &stated);
    EXPECT_EQ(Slots(c)[3], StandardSections()[3].Data);
    EXPECT_EQ(stated, int64_t(whole.size()));
  }
}
