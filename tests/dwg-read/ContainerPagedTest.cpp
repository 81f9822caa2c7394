// The paged container of R2004, R2010 and R2013 files: its LZ decompressor and the container built by the test
// encoder (tests/support/DWGContainerWriter), down to the flattened section stream the reader consumes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dwg-read/DWGContainer2004.h"
#include "dwg-read/kvRSCoder.h"
#include "support/DWGContainerWriter.h"

namespace cpaged {

using Bytes = std::vector<uint8_t>;

Bytes Decompress(const Bytes& src, size_t destSize, int64_t* reached = nullptr)
{
  Bytes dst(destSize, 0);
  TkvDWG2010Decompressor d;
  const int64_t n = d.Decompress(src.data(), static_cast<int64_t>(src.size()), static_cast<int64_t>(dst.size()),
                                 dst.data());
  if (reached) *reached = n;
  dst.resize(static_cast<size_t>(n));
  return dst;
}

Bytes Random(size_t n, uint32_t seed)
{
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

template <typename F>
std::string MessageOf(F&& f)
{
  try {
    f();
  } catch (const EdwgError& e) {
    return e.what();
  }
  return "(no EdwgError)";
}

// A section's content as the flattened stream holds it, by locator record.
struct FlatRecord {
  int Number = -1;
  Bytes Data;
};

std::vector<FlatRecord> Records(const TdwgFlatSections& c)
{
  const Bytes& m = c.Stream->Bytes();
  std::vector<FlatRecord> out;
  for (int i = 0; i < c.RecordCount; ++i) {
    const uint8_t* r = m.data() + 25 + 9 * i;
    const uint32_t seeker = DwgLE32(r + 1), size = DwgLE32(r + 5);
    FlatRecord rec;
    rec.Number = r[0];
    if (size) rec.Data.assign(m.begin() + seeker, m.begin() + seeker + size);
    out.push_back(std::move(rec));
  }
  return out;
}

// The data of a section padded as compressed pages place it: each page in a slot of the maximum page size.
Bytes PaddedToPages(const Bytes& data, size_t pageSize)
{
  Bytes out = data;
  out.resize((data.size() + pageSize - 1) / pageSize * pageSize, 0);
  return out;
}

// The six standard sections with recognisable content; the objects section spans three pages.
std::vector<qtest::DWGPagedSection> StandardSections()
{
  return {{"AcDb:Header", Random(700, 1)},
          {"AcDb:Classes", Random(300, 2)},
          {"AcDb:Handles", Random(200, 3)},
          {"AcDb:AcDbObjects", Cat({Random(0x7400, 4), Bytes(0x7400, 0x41), Random(0x2000, 5)})},
          {"AcDb:SummaryInfo", Random(100, 6), false},
          {"AcDb:Template", Random(40, 7)}};
}

TdwgFlatSections ReadPaged(const Bytes& file, TkvDWGVersion version = acR2004)
{
  return ReadR2004Container(version, file.data(), static_cast<int64_t>(file.size()));
}

// Changes a value of the scrambled header at 0x80 without knowing the scrambling: XOR keeps the difference.
void PatchHeaderDword(Bytes& file, int offset, uint32_t from, uint32_t to)
{
  for (int i = 0; i < 4; ++i) file[0x80 + offset + i] ^= static_cast<uint8_t>((from ^ to) >> (8 * i));
}

}  // namespace cpaged

// --- Decompressor ---------------------------------------------------------------------------------------------------

TEST(ContainerPagedLZ, LiteralLengthsAndBackReferences)
{
  using namespace cpaged;
  const Bytes lit278 = Random(278, 11);
  const Bytes far = Random(0x8010, 12);
  struct Case {
    const char* Name;
    Bytes Source;
    Bytes Expected;
  };
  const std::vector<Case> cases = {
      // 0x00 0x00 0x05: 15 + 255 + 5 + 3 bytes of literal.
      {"long literal", Cat({{0x00, 0x00, 0x05}, lit278, {0x11, 0, 0}}), lit278},
      // Opcode 0x94: length 9 - 1 = 8, offset ((0x94 >> 2) & 3 | 0 << 2) + 1 = 2: the pair "CD" repeats.
      {"overlapping near copy", {0x01, 'A', 'B', 'C', 'D', 0x94, 0x00, 0x11, 0, 0},
       {'A', 'B', 'C', 'D', 'C', 'D', 'C', 'D', 'C', 'D', 'C', 'D'}},
      // Opcode 0x20 with a zero-extended length: 0x1F + 255 + 2 + 2 = 290 copies of the last byte (offset 1).
      {"long medium copy", Cat({{0x01, 'w', 'x', 'y', 'z', 0x20, 0x00, 0x02, 0x00, 0x00}, {0x11, 0, 0}}),
       Cat({{'w', 'x', 'y'}, Bytes(291, 'z')})},
      // The low bits of b1 (here 2) give the next literal run without a length byte.
      {"literal in low bits", {0x01, 'a', 'b', 'c', 'd', 0x22, 0x0E, 0x00, 'e', 'f', 0x11, 0, 0},
       {'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd', 'e', 'f'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Decompress(c.Source, 4096), c.Expected);
  }

  // Far references add 0x4000 to the offset, and bit 3 of the opcode another 0x4000.
  Bytes source;
  {
    // A literal run of the whole random block: 0x0F + 255 k + r + 3 = 0x8010.
    size_t v = 0x8010 - 3 - 0x0F;
    source.push_back(0x00);
    while (v > 255) {
      source.push_back(0);
      v -= 255;
    }
    source.push_back(static_cast<uint8_t>(v));
  }
  source.insert(source.end(), far.begin(), far.end());
  const Bytes ops = {0x13, 0x14, 0x00,   // length 5, offset 0x4000 + 5
                     0x19, 0x0C, 0x00,   // length 3, offset 0x8000 + 3
                     0x11, 0x00, 0x00};
  source.insert(source.end(), ops.begin(), ops.end());
  const Bytes out = Decompress(source, 0x9000);
  ASSERT_EQ(out.size(), 0x8010u + 8u);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 0x8010, far.begin()));
  EXPECT_TRUE(std::equal(out.begin() + 0x8010, out.begin() + 0x8015, far.begin() + (0x8010 - 0x4005)));
  EXPECT_TRUE(std::equal(out.begin() + 0x8015, out.end(), far.begin() + (0x8015 - 0x8003)));
}

TEST(ContainerPagedLZ, DamagedStreamsRaise)
{
  using namespace cpaged;
  const std::string corrupted = SdwgHeaderCorrupted;
  struct Case {
    const char* Name;
    Bytes Source;
    size_t DestSize;
    std::string Message;
  };
  const std::vector<Case> cases = {
      {"end mark followed by a non-zero byte", {0x01, 'a', 'b', 'c', 'd', 0x11, 0x00, 0x01}, 64, SdwgDecompressError},
      {"literal past the destination", {0x01, 'a', 'b', 'c', 'd', 0x11, 0, 0}, 3, corrupted},
      {"copy past the destination", {0x01, 'a', 'b', 'c', 'd', 0x94, 0x00, 0x11, 0, 0}, 8, corrupted},
      {"copy from before the start", {0x01, 'a', 'b', 'c', 'd', 0x40, 0x02, 0x11, 0, 0}, 64, corrupted},
      {"literal past the source", {0x05, 'a', 'b'}, 64, corrupted},
      {"opcode cut off", {0x01, 'a', 'b', 'c', 'd', 0x22}, 64, corrupted},
      {"long length cut off", {0x00, 0x00, 0x00}, 64, corrupted},
      {"opcode below 0x10", {0x01, 'a', 'b', 'c', 'd', 0x05, 0x11, 0, 0}, 64, corrupted},
      {"empty source", {}, 64, corrupted},
      {"empty destination", {0x01, 'a', 'b', 'c', 'd', 0x11, 0, 0}, 0, corrupted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes dst(c.DestSize + 1, 0xCC);
    TkvDWG2010Decompressor d;
    EXPECT_EQ(MessageOf([&] {
                d.Decompress(c.Source.empty() ? nullptr : c.Source.data(), static_cast<int64_t>(c.Source.size()),
                             static_cast<int64_t>(c.DestSize), c.DestSize ? dst.data() : nullptr);
              }),
              c.Message);
    EXPECT_EQ(dst[c.DestSize], 0xCC) << "written past the destination";
  }
}

TEST(ContainerPagedLZ, EncoderRoundTripUsesEveryOpcodeClass)
{
  using namespace cpaged;
  // Random bytes, a long run, short repeats, a repeat from far back and long literals.
  const Bytes head = Random(0x9000, 21);
  const Bytes data = Cat({head, Bytes(600, 7), Bytes(head.begin() + 100, head.begin() + 110),
                          Bytes(head.begin() + 0x8F00, head.begin() + 0x8F05), Random(500, 22),
                          Bytes(head.begin() + 10, head.begin() + 60)});
  qtest::DWGLZStats stats;
  const Bytes packed = qtest::DWGCompress2004(data, {}, &stats);
  EXPECT_GT(stats.Near, 0);
  EXPECT_GT(stats.Medium, 0);
  EXPECT_GT(stats.Far, 0);
  EXPECT_GT(stats.LongLiterals, 0);
  EXPECT_GT(stats.LongMatches, 0);
  EXPECT_EQ(Decompress(packed, data.size() + 100), data);
  // The exact destination size is enough.
  EXPECT_EQ(Decompress(packed, data.size()), data);
}

// --- Container ------------------------------------------------------------------------------------------------------

TEST(ContainerPaged, ScrambleSequenceStartsWithTheSeedOnesBytes)
{
  const auto s = DwgHeaderScrambleSequence();
  EXPECT_EQ(s[0], 0x29);
  EXPECT_EQ(s[1], 0x23);
  EXPECT_EQ(s[2], 0xBE);
}

TEST(ContainerPaged, SectionsComeBackFlattenedInSlotOrder)
{
  using namespace cpaged;
  const auto standard = StandardSections();
  auto sections = standard;
  // Stored in the file in another order than the slots.
  std::swap(sections[0], sections[3]);
  for (const char* magic : {"AC1018", "AC1024", "AC1027"}) {
    SCOPED_TRACE(magic);
    const Bytes file = qtest::WriteDWGPagedContainer({magic, sections});
    const TdwgFlatSections c = ReadPaged(file, std::string(magic) == "AC1027" ? acR2013 : acR2010);
    EXPECT_TRUE(c.Warnings.empty());
    ASSERT_EQ(c.RecordCount, 6);
    const Bytes& m = c.Stream->Bytes();
    EXPECT_EQ(std::string(m.begin(), m.begin() + 6), "AC1024");
    const auto records = Records(c);
    uint32_t expectedSeeker = 88;
    for (int slot = 0; slot < 6; ++slot) {
      SCOPED_TRACE(slot);
      const auto& original = standard[slot];
      EXPECT_EQ(records[slot].Number, slot);
      EXPECT_EQ(DwgLE32(m.data() + 25 + 9 * slot + 1), expectedSeeker);
      // Every page, compressed or stored, takes a slot of the maximum page size.
      const Bytes expected = PaddedToPages(original.Data, 0x7400);
      EXPECT_EQ(records[slot].Data, expected);
      expectedSeeker += static_cast<uint32_t>(expected.size());
    }
    EXPECT_EQ(m.size(), expectedSeeker);
  }
}

TEST(ContainerPaged, StoredSectionPagesFollowEachOtherFromTheStart)
{
  using namespace cpaged;
  auto sections = StandardSections();
  const Bytes data = Random(0x180, 31);
  sections[4] = {"AcDb:SummaryInfo", data, false, 0x100};
  const TdwgFlatSections c = ReadPaged(qtest::WriteDWGPagedContainer({"AC1018", sections}));
  // Both pages' bytes one after the other, then zeros up to twice the maximum page size.
  EXPECT_EQ(Records(c)[4].Data, Cat({data, Bytes(0x80, 0)}));
}

TEST(ContainerPaged, NamesOutsideTheSixStandardSlots)
{
  using namespace cpaged;
  auto sections = StandardSections();
  const Bytes variant = Random(64, 41), storage = Random(96, 42);
  sections.push_back({"AcDb:AcDsPrototype_1b", storage});
  sections.push_back({"AcDb:Unknown", Random(64, 43)});
  {
    // R2013 keeps the data storage in slot 6; others drop it; unknown names are dropped.
    const Bytes file = qtest::WriteDWGPagedContainer({"AC1027", sections});
    const TdwgFlatSections r2013 = ReadPaged(file, acR2013);
    ASSERT_EQ(r2013.RecordCount, 7);
    EXPECT_EQ(Records(r2013)[6].Number, 6);
    EXPECT_EQ(Records(r2013)[6].Data, PaddedToPages(storage, 0x7400));
    EXPECT_EQ(ReadPaged(file, acR2010).RecordCount, 6);
  }
  {
    // A name that matches "AcDb:Header" only when case is ignored goes to an appended slot, not slot 0.
    sections.insert(sections.begin(), {"ACDB:HEADER", variant});
    const TdwgFlatSections c = ReadPaged(qtest::WriteDWGPagedContainer({"AC1027", sections}), acR2013);
    ASSERT_EQ(c.RecordCount, 7);
    const auto records = Records(c);
    EXPECT_EQ(records[0].Data, PaddedToPages(StandardSections()[0].Data, 0x7400));
    EXPECT_EQ(records[6].Data, PaddedToPages(variant, 0x7400));
    // No room is left for the data storage in the front of seven records: it is left out and said so.
    ASSERT_EQ(c.Warnings.size(), 1u);
    EXPECT_NE(UnicodeToUtf8(c.Warnings[0]).find("AcDb:AcDsPrototype_1b"), std::string::npos);
  }
}

TEST(ContainerPaged, PageMapGapsAndItsEndCheck)
{
  using namespace cpaged;
  qtest::DWGPagedOptions options{"AC1018", StandardSections()};
  options.GapFirst = true;
  const TdwgFlatSections c = ReadPaged(qtest::WriteDWGPagedContainer(options));
  EXPECT_EQ(Records(c)[1].Data, PaddedToPages(StandardSections()[1].Data, 0x7400));
  options.GapLast = true;
  qtest::DWGPagedLayout layout;
  const Bytes file = qtest::WriteDWGPagedContainer(options, &layout);
  EXPECT_EQ(MessageOf([&] { ReadPaged(file); }),
            "DWG file header is corrupted: its pages do not end where the file header says they do (the page map at "
            "byte " + std::to_string(layout.PageMap) + " of the file)");
}

TEST(ContainerPaged, DamagedHeaderAndMapsRaise)
{
  using namespace cpaged;
  qtest::DWGPagedLayout layout;
  const Bytes good = qtest::WriteDWGPagedContainer({"AC1018", StandardSections()}, &layout);
  // Each refusal says what is wrong, and in which structure of the file where.
  const std::string pageMap = " (the page map at byte " + std::to_string(layout.PageMap) + " of the file)";
  const std::string sectionMap = " (the section map at byte " + std::to_string(layout.SectionMap) + " of the file)";
  const std::string header = "its paged header (at byte 128 of the file) is not one of a DWG file";
  struct Case {
    const char* Name;
    std::function<void(Bytes&)> Damage;
    std::string Message;  // after "DWG file header is corrupted: "
  };
  const std::vector<Case> cases = {
      {"signature", [](Bytes& f) { f[0x80] ^= 1; }, header},
      {"constant 0x6C", [](Bytes& f) { PatchHeaderDword(f, 0x10, 0x6C, 0x6D); }, header},
      {"constant 0x40", [](Bytes& f) { PatchHeaderDword(f, 0x4C, 0x40, 0x41); }, header},
      {"page numbers above the array size",
       [&](Bytes& f) { PatchHeaderDword(f, 0x60, layout.PageArraySize, layout.PageArraySize - 2); },
       "it lists page " + std::to_string(layout.PageArraySize - 1) + ", beyond the " +
           std::to_string(layout.PageArraySize - 2) + " pages the header counts" + pageMap},
      {"section map id outside the page table",
       [&](Bytes& f) { PatchHeaderDword(f, 0x5C, layout.SectionMapId, 77); },
       "its page map lists no page 77, which the file header names as its section map"},
      {"page map address beyond the file", [](Bytes& f) { f[0x80 + 0x54 + 3] ^= 0x40; },
       "it places its page map at byte " + std::to_string(layout.PageMap + 0x40000000) +
           ", beyond the end of the file (" + std::to_string(good.size()) + " bytes)"},
      {"page map type", [&](Bytes& f) { f[layout.PageMap] ^= 1; }, "it is not a page map" + pageMap},
      {"page map compression type", [&](Bytes& f) { f[layout.PageMap + 12] = 3; }, "it is not a page map" + pageMap},
      {"section map type", [&](Bytes& f) { f[layout.SectionMap] ^= 1; }, "it is not a section map" + sectionMap},
      {"section map compressed size beyond its page", [&](Bytes& f) { f[layout.SectionMap + 10] = 0x10; },
       "its sizes reach beyond the end of the file" + sectionMap},
      {"file cut inside the header", [](Bytes& f) { f.resize(0x90); },
       "the file ends before the end of its paged header (144 bytes, the header ends at byte 236)"},
      {"page map content far larger than the file", [&](Bytes& f) { f[layout.PageMap + 7] = 0x7F; },
       "its sizes reach beyond the end of the file" + pageMap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes file = good;
    c.Damage(file);
    EXPECT_EQ(MessageOf([&] { ReadPaged(file); }), "DWG file header is corrupted: " + c.Message);
  }
}

TEST(ContainerPaged, DamagedSectionsAreLeftOutOrFailTheRead)
{
  using namespace cpaged;
  qtest::DWGPagedLayout layout;
  const Bytes good = qtest::WriteDWGPagedContainer({"AC1018", StandardSections()}, &layout);
  // Data pages in order: header, classes, handles, objects (3), summary info, template.
  ASSERT_EQ(layout.DataPages.size(), 8u);
  {
    // An optional section whose page is damaged is left out, and the load says so.
    Bytes file = good;
    file[layout.DataPages[7]] ^= 0x55;
    const TdwgFlatSections c = ReadPaged(file);
    EXPECT_TRUE(Records(c)[5].Data.empty());
    ASSERT_EQ(c.Warnings.size(), 1u);
    EXPECT_EQ(UnicodeToUtf8(c.Warnings[0]),
              "DWG section \"AcDb:Template\" is damaged and was left out: the page is not a data page (page 1 of 1 of "
              "the section, at byte " + std::to_string(layout.DataPages[7]) + " of the file)");
    EXPECT_FALSE(Records(c)[3].Data.empty());
  }
  // A required section that fails would make an empty drawing: the read fails instead, naming the section and the
  // page that failed.
  const struct {
    size_t Page;
    const char* Section;
    const char* Which;
  } required[] = {{0, "AcDb:Header", "1 of 1"}, {2, "AcDb:Handles", "1 of 1"}, {4, "AcDb:AcDbObjects", "2 of 3"}};
  for (const auto& r : required) {
    SCOPED_TRACE(r.Section);
    Bytes file = good;
    file[layout.DataPages[r.Page]] ^= 0x55;
    EXPECT_EQ(MessageOf([&] { ReadPaged(file); }),
              "DWG section \"" + std::string(r.Section) +
                  "\" could not be read, and a drawing cannot be read without it: the page is not a data page (page " +
                  r.Which + " of the section, at byte " + std::to_string(layout.DataPages[r.Page]) + " of the file)");
  }
  for (const char* missing : {"AcDb:Header", "AcDb:Handles", "AcDb:AcDbObjects"}) {
    SCOPED_TRACE(missing);
    auto sections = StandardSections();
    std::erase_if(sections, [&](const qtest::DWGPagedSection& s) { return s.Name == missing; });
    const Bytes file = qtest::WriteDWGPagedContainer({"AC1018", sections});
    EXPECT_EQ(MessageOf([&] { ReadPaged(file); }),
              "DWG section \"" + std::string(missing) + "\" is missing, and a drawing cannot be read without it");
  }
}

TEST(ContainerPaged, MalformedFilesEndInTheReadersErrors)
{
  using namespace cpaged;
  const Bytes good = qtest::WriteDWGPagedContainer({"AC1024", StandardSections()});
  int loaded = 0, failed = 0;
  auto attempt = [&](const Bytes& file) {
    try {
      const TdwgFlatSections c = ReadPaged(file, acR2010);
      ASSERT_GE(c.RecordCount, 6);
      ++loaded;
    } catch (const EdwgError&) {
      ++failed;
    }
  };
  for (size_t cut = 0; cut < good.size(); cut += 97) attempt(Bytes(good.begin(), good.begin() + cut));
  std::mt19937 rng(5);
  for (size_t at = 0x80; at < good.size(); at += 13) {
    Bytes file = good;
    file[at] ^= static_cast<uint8_t>(1 + rng() % 255);
    attempt(file);
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(loaded, 0);
}

TEST(ContainerPaged, SectionsBeyondTheDecompressionBudgetAreRefused)
{
  using namespace cpaged;
  // A small file whose objects section lists its one page 3000 times: 3000 slots of 0x7400 bytes would be 89 MB.
  auto sections = StandardSections();
  sections[3] = {"AcDb:AcDbObjects", Random(100, 51), true, 0x7400, 3000};
  qtest::DWGPagedLayout layout;
  Bytes file = qtest::WriteDWGPagedContainer({"AC1018", sections}, &layout);
  ASSERT_LT(file.size(), 0x4000u);
  PatchHeaderDword(file, 0x60, layout.PageArraySize, 100000);
  EXPECT_THAT(MessageOf([&] { ReadPaged(file); }),
              testing::StartsWith("DWG file header is corrupted: DWG section \"AcDb:AcDbObjects\" lists 3001 pages, "
                                  "more than a file of " + std::to_string(file.size()) + " bytes can hold"));
  // A few repeats stay within the budget and are read as listed.
  sections[3].RepeatFirstPage = 2;
  const TdwgFlatSections c = ReadPaged(qtest::WriteDWGPagedContainer({"AC1018", sections}));
  EXPECT_EQ(Records(c)[3].Data.size(), 3u * 0x7400);
}

TEST(ContainerPaged, TheHeaderCopyClosesTheFileAndACutOfItIsTold)
{
  // The file ends with the copy of its header, which the read does not use: a file cut inside it still reads, and
  // the copy's address the header states says it was cut. A header that fails its CRC states nothing of it.
  using namespace cpaged;
  for (const char* magic : {"AC1018", "AC1024", "AC1027"}) {
    SCOPED_TRACE(magic);
    qtest::DWGPagedOptions options{magic, StandardSections()};
    options.HeaderCopy = true;
    const Bytes whole = qtest::WriteDWGPagedContainer(options);
    const TkvDWGVersion version = std::string(magic) == "AC1018" ? acR2004 : std::string(magic) == "AC1024" ? acR2010
                                                                                                            : acR2013;
    for (const size_t cut : {size_t(0), size_t(1), size_t(100)}) {
      SCOPED_TRACE(cut);
      const Bytes file(whole.begin(), whole.end() - ptrdiff_t(cut));
      int64_t stated = 0;
      const TdwgFlatSections c = ReadR2004Container(version, file.data(), int64_t(file.size()), &stated);
      EXPECT_TRUE(c.Warnings.empty());
      EXPECT_EQ(stated, int64_t(whole.size()));
    }
    Bytes damaged = whole;
    PatchHeaderDword(damaged, 0x34, 0, 0x100);  // the copy's address, and so the header's CRC
    int64_t stated = 0;
    const TdwgFlatSections c = ReadR2004Container(version, damaged.data(), int64_t(damaged.size()), &stated);
    EXPECT_LT(stated, int64_t(whole.size()) - 108);
  }
}
