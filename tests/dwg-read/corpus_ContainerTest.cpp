// The containers over the R2004, R2007, R2010 and R2013 files of the sample drawings: every file unpacks without
// damage, its sections begin as the format says, R2007 code words are corrected up to t and refused beyond, and the
// R2013 data storages hold the ACIS data of the solids the companion DXF names.
#include <fstream>
#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "dwg-read/DWGContainer2004.h"
#include "dwg-read/DWGContainer2007.h"
#include "dwg-read/kvDataSegFile.h"
#include "dwg-read/kvRSCoder.h"
#include "entities/kvSATBinToTextConv.h"
#include "foundation/kvFunctionText.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

struct CtrCorpusFile {
  fs::path Path;
  std::string Name;
  TkvDWGVersion Version;
  std::vector<uint8_t> Bytes;
};

// Every file of the release folders 2004 to 2013 and the example drawings whose identifier is AC1018 to AC1027.
std::vector<CtrCorpusFile> CtrCorpusFiles(const fs::path& ASamples)
{
  const fs::path root = ASamples / "dwg-dxf";
  std::vector<fs::path> candidates;
  for (const char* folder : {"2004", "2007", "2010", "2013"})
    for (const fs::path& f : qtest::FilesWithExtension(root / folder, ".dwg")) candidates.push_back(f);
  for (const char* example : {"example_2004.dwg", "example_2007.dwg", "example_2010.dwg", "example_2013.dwg"})
    candidates.push_back(root / example);
  std::vector<CtrCorpusFile> out;
  for (const fs::path& file : candidates) {
    if (!fs::exists(file)) continue;
    const std::string s = qtest::ReadFileBytes(file);
    TkvDWGVersion version;
    if (s.size() < 6 || DWGVersionFromMagic(std::string_view(s.data(), 6), version) != 0) continue;
    if (version < acR2004 || version > acR2013) continue;
    out.push_back({file, fs::relative(file, root).string(), version, std::vector<uint8_t>(s.begin(), s.end())});
  }
  return out;
}

TdwgFlatSections CtrUnpack(const CtrCorpusFile& AFile, const std::vector<uint8_t>& ABytes,
                           std::vector<TkvDWG2007CodedRange>* ARanges = nullptr)
{
  const auto size = static_cast<int64_t>(ABytes.size());
  if (AFile.Version == acR2007) return ReadR2007Container(ABytes.data(), size, ARanges);
  return ReadR2004Container(AFile.Version, ABytes.data(), size);
}

struct CtrSection {
  const uint8_t* Data = nullptr;
  uint32_t Size = 0;
};

CtrSection CtrSlot(const TdwgFlatSections& AFlat, int ASlot)
{
  const auto& m = AFlat.Stream->Bytes();
  const uint8_t* r = m.data() + 25 + 9 * ASlot;
  if (ASlot >= AFlat.RecordCount || r[0] != ASlot) return {};
  const uint32_t seeker = DwgLE32(r + 1), size = DwgLE32(r + 5);
  if (size == 0 || seeker > m.size() || size > m.size() - seeker) return {};
  return {m.data() + seeker, size};
}

bool CtrStartsWith(const CtrSection& ASection, const TkvDWGSentinel& ASentinel)
{
  return ASection.Size >= ASentinel.size() && std::equal(ASentinel.begin(), ASentinel.end(), ASection.Data);
}

// The object map is a run of sections, each a big-endian size S, S - 2 bytes of pairs and a CRC; one of size 2 ends
// it. Answers whether that end lies inside the section.
bool CtrObjectMapEnds(const CtrSection& AMap)
{
  uint64_t at = 0;
  while (at + 2 <= AMap.Size) {
    const unsigned size = AMap.Data[at] << 8 | AMap.Data[at + 1];
    if (size == 2) return true;
    if (size < 2) return false;
    at += size + 2;
  }
  return false;
}

// Flips `count` distinct bytes of block `b` of a coded range.
void CtrDamageBlock(std::vector<uint8_t>& AFile, const TkvDWG2007CodedRange& ARange, int64_t b, int count,
                    std::mt19937& rng)
{
  std::set<int64_t> positions;
  while (static_cast<int>(positions.size()) < count) positions.insert(static_cast<int64_t>(rng() % 255));
  for (int64_t i : positions) AFile[ARange.Offset + b + i * ARange.Factor] ^= static_cast<uint8_t>(1 + rng() % 255);
}

class ContainerCorpus : public ::testing::Test {
protected:
  void SetUp() override
  {
    QV_SAMPLES_DIR_OR_SKIP(samples);
    Files = CtrCorpusFiles(samples);
    Samples = samples;
    ASSERT_FALSE(Files.empty());
  }
  std::vector<CtrCorpusFile> Files;
  fs::path Samples;
};

TEST_F(ContainerCorpus, EveryFileUnpacksIntoTheStandardSections)
{
  std::map<TkvDWGVersion, int> perVersion;
  for (const CtrCorpusFile& file : Files) {
    SCOPED_TRACE(file.Name);
    TdwgFlatSections flat;
    ASSERT_NO_THROW(flat = CtrUnpack(file, file.Bytes));
    EXPECT_TRUE(flat.Warnings.empty());
    EXPECT_EQ(flat.RecordCount, file.Version == acR2013 ? 7 : 6);
    EXPECT_TRUE(CtrStartsWith(CtrSlot(flat, dssHeader), DWGSentinelHeaderVarsStart));
    EXPECT_TRUE(CtrStartsWith(CtrSlot(flat, dssClasses), DWGSentinelClassesStart));
    EXPECT_TRUE(CtrObjectMapEnds(CtrSlot(flat, dssHandles)));
    // The objects section begins with its fixed value 0x0DCA.
    const CtrSection objects = CtrSlot(flat, dssObjects);
    ASSERT_GE(objects.Size, 4u);
    EXPECT_EQ(DwgLE32(objects.Data), 0x0DCAu);
    if (file.Version == acR2013) {
      const CtrSection storage = CtrSlot(flat, 6);
      ASSERT_GT(storage.Size, 0u);
      const auto segmented = TkvSegmentedFile::CreateFromMemory(nullptr, storage.Size, storage.Data);
      ASSERT_NO_THROW(segmented->ReadFile());
      EXPECT_GT(segmented->DataEntryCount(), 0);
    }
    ++perVersion[file.Version];
  }
  for (TkvDWGVersion v : {acR2004, acR2007, acR2010, acR2013}) EXPECT_GE(perVersion[v], 15) << int(v);
}

TEST_F(ContainerCorpus, R2007CodeWordsAreCorrectedUpToTAndRefusedBeyond)
{
  std::mt19937 rng(2007);
  int files = 0;
  for (const CtrCorpusFile& file : Files) {
    if (file.Version != acR2007) continue;
    SCOPED_TRACE(file.Name);
    std::vector<TkvDWG2007CodedRange> ranges;
    const TdwgFlatSections clean = CtrUnpack(file, file.Bytes, &ranges);
    ASSERT_GE(ranges.size(), 4u);

    // Up to t bytes of every code word of the file flipped: the same sections.
    std::vector<uint8_t> damaged = file.Bytes;
    for (const TkvDWG2007CodedRange& r : ranges)
      for (int64_t b = 0; b < r.Factor; ++b) CtrDamageBlock(damaged, r, b, r.Errors, rng);
    const TdwgFlatSections again = CtrUnpack(file, damaged);
    EXPECT_TRUE(again.Stream->Bytes() == clean.Stream->Bytes());
    EXPECT_TRUE(again.Warnings.empty());

    // t + 1 in the header, the page map or the section map: the decoder error.
    for (size_t system = 0; system < 3; ++system) {
      ASSERT_TRUE(ranges[system].System);
      std::vector<uint8_t> bad = file.Bytes;
      CtrDamageBlock(bad, ranges[system], ranges[system].Factor - 1, ranges[system].Errors + 1, rng);
      EXPECT_THROW(CtrUnpack(file, bad), EkvRSCoderError) << "system range " << system;
    }
    ++files;
  }
  EXPECT_GE(files, 15);
}

TEST_F(ContainerCorpus, SolidsOfExample2013FindTheirACISData)
{
  const fs::path dwg = Samples / "dwg-dxf" / "example_2013.dwg";
  const auto it = std::find_if(Files.begin(), Files.end(), [&](const CtrCorpusFile& f) { return f.Path == dwg; });
  ASSERT_NE(it, Files.end());
  const TdwgFlatSections flat = CtrUnpack(*it, it->Bytes);
  const CtrSection storage = CtrSlot(flat, 6);
  const auto segmented = TkvSegmentedFile::CreateFromMemory(nullptr, storage.Size, storage.Data);
  segmented->ReadFile();
  int solids = 0;
  for (const auto& [handle, kind] : qtest::DXFEntityHandles(Samples / "dwg-dxf" / "example_2013.dxf")) {
    if (kind != "3DSOLID" && kind != "REGION") continue;
    SCOPED_TRACE(kind + " " + std::to_string(handle));
    const int index = segmented->IndexOf(handle);
    ASSERT_GE(index, 0);
    const TkvDataSegmentEntry entry = segmented->GetDataEntry(index);
    EXPECT_EQ(entry.EntryType, etACISBin);
    EXPECT_TRUE(IsACISBinaryData(entry.Data, static_cast<int64_t>(entry.DataSize)));
    // The whole of the ACIS data is there: it converts to SAT lines, the last one its end record.
    TkvSATBinToTxtConv sat(entry.Data, static_cast<int64_t>(entry.DataSize));
    ASSERT_TRUE(sat.Convert(u' ', u'#'));
    ASSERT_GT(sat.SatStringCount(), 2);
    EXPECT_EQ(UnicodeToUtf8(sat.GetSatString(sat.SatStringCount() - 1)), "End-of-ASM-data ");
    ++solids;
  }
  EXPECT_EQ(solids, 3);
}

}  // namespace
