// The check values of the sample drawings. Every R13-to-R2013 sample matches its object CRCs and the CRCs of its
// header, classes and handles sections: none loads with a CRC warning. Copies with one byte changed inside one
// object's record (in the file up to R2000; from R2004 in the object section the container holds, written again
// around it) either fail with the reader's exception or load with a warning naming that object: none loads as if it
// were whole. The warnings of every sample and the figures of the changed copies go to
// artifacts/dwg_check_values.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "DWGReadTestSupport.h"
#include "dwg-read/DWGContainer.h"
#include "dwg-read/kvDataSegFile.h"
#include "dwg-read/kvRSCoder.h"
#include "foundation/kvConsts.h"
#include "support/DWGContainerWriter.h"
#include "support/TestSupport.h"

namespace dwg_check_values_corpus {

namespace fs = std::filesystem;

struct TSample {
  fs::path Path;
  std::string Name;  // relative to dwg-dxf
  TkvDWGVersion Version = acR2000;
};

// The samples of the bit-stream reader (R13 to R2013).
std::vector<TSample> Samples(const fs::path& ASamples)
{
  std::vector<TSample> out;
  const fs::path root = ASamples / "dwg-dxf";
  for (const fs::path& file : qtest::FilesWithExtension(root, ".dwg")) {
    const std::string bytes = qtest::ReadFileBytes(file);
    TkvDWGVersion version = acR2000;
    if (bytes.size() < 6 || DWGVersionFromMagic(std::string_view(bytes.data(), 6), version) != 0) continue;
    if (version < acR13 || version > acR2013) continue;
    out.push_back({file, fs::relative(file, root).string(), version});
  }
  return out;
}

std::vector<uint8_t> BytesOf(const fs::path& AFile)
{
  const std::string bytes = qtest::ReadFileBytes(AFile);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

uint32_t LE32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// A file of R2004 and later written again from the flattened sections its container held (FLAT: the slots at 25 +
// 9 * slot), its release and code page taken from the original.
std::vector<uint8_t> Rewritten(const std::vector<uint8_t>& AOriginal, TkvDWGVersion AVersion,
                               const std::vector<uint8_t>& AFlat)
{
  std::vector<std::pair<std::string, std::vector<uint8_t>>> sections;
  for (int slot = 0; slot < DwgMaxFlatSlots; ++slot) {
    const uint8_t* record = AFlat.data() + 25 + 9 * slot;
    const uint32_t seeker = LE32(record + 1), size = LE32(record + 5);
    if (size == 0 || seeker + uint64_t(size) > AFlat.size()) continue;
    const std::u16string_view name = slot < dssStandardCount ? DwgSectionNames[slot] : DwgDataStorageName;
    sections.push_back({UnicodeToUtf8(UnicodeString(name)),
                        std::vector<uint8_t>(AFlat.begin() + seeker, AFlat.begin() + seeker + size)});
  }
  std::vector<uint8_t> file;
  if (AVersion == acR2007) {
    qtest::DWGR2007Options options;
    for (auto& [name, data] : sections) options.Sections.push_back({name, std::move(data)});
    file = qtest::WriteDWGR2007Container(options);
  } else {
    qtest::DWGPagedOptions options;
    options.Magic = std::string(reinterpret_cast<const char*>(AOriginal.data()), 6);
    for (auto& [name, data] : sections) options.Sections.push_back({name, std::move(data)});
    file = qtest::WriteDWGPagedContainer(options);
  }
  for (const size_t at : {size_t(11), size_t(19), size_t(20)}) file[at] = AOriginal[at];
  return file;
}

// The load warnings of a file, or the reader's exception (empty answer, AError set).
std::vector<std::string> LoadWarnings(const std::vector<uint8_t>& ABytes, std::string& AError)
{
  std::vector<std::string> warnings;
  AError.clear();
  try {
    TObjectPtr<TkvDWGImage> picture = dwgtest::LoadDwgPicture(ABytes);
    for (const UnicodeString& w : picture->LoadWarnings()) warnings.push_back(UnicodeToUtf8(w));
  } catch (const EdwgError& e) {
    AError = e.what();
  } catch (const plat::EReadError& e) {
    AError = e.what();
  } catch (const EkvRSCoderError& e) {
    AError = e.what();
  } catch (const TkvDataSegFileError& e) {
    AError = e.what();
  }
  return warnings;
}

std::ofstream& Report()
{
  static std::ofstream report(qtest::ArtifactsDir() / "dwg_check_values.txt");
  return report;
}

TEST(DwgCheckValuesCorpus, EverySampleMatchesItsCheckValues)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  RegisterDWGReader();
  int files = 0;
  for (const TSample& sample : Samples(samples)) {
    SCOPED_TRACE(sample.Name);
    std::string error;
    const std::vector<std::string> warnings = LoadWarnings(BytesOf(sample.Path), error);
    EXPECT_EQ(error, "");
    Report() << "== " << sample.Name << "\n";
    for (const std::string& w : warnings) {
      Report() << "  " << w << "\n";
      EXPECT_EQ(w.find("CRC"), std::string::npos) << w;
    }
    ++files;
  }
  EXPECT_GT(files, 100);
}

// Every R13-to-R2000 sample keeps the second copy of its file header where the reader looks for it: a byte changed in
// the copy is a warning.
TEST(DwgCheckValuesCorpus, AChangedSecondHeaderIsAWarning)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  RegisterDWGReader();
  const TkvDWGSentinel& sentinel = DWGSentinelSecondHeaderStart;
  int files = 0;
  for (const TSample& sample : Samples(samples)) {
    if (sample.Version > acR2000) continue;
    SCOPED_TRACE(sample.Name);
    std::vector<uint8_t> bytes = BytesOf(sample.Path);
    const auto at = std::search(bytes.begin(), bytes.end(), sentinel.begin(), sentinel.end());
    ASSERT_NE(at, bytes.end());
    at[20] ^= 0x01;
    std::string error;
    const std::vector<std::string> warnings = LoadWarnings(bytes, error);
    EXPECT_EQ(error, "");
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        "the second copy of the DWG file header fails its CRC check: the file is damaged there (the "
                        "read does not use that copy)"),
              warnings.end());
    ++files;
  }
  EXPECT_GT(files, 20);
}

TEST(DwgCheckValuesCorpus, AByteChangedInsideAnObjectIsNeverLoadedSilently)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  RegisterDWGReader();
  const std::set<std::string> chosen = {"example_r13.dwg",  "example_r14.dwg", "example_2000.dwg", "example_2004.dwg",
                                        "2004/Surface.dwg", "example_2007.dwg", "example_2010.dwg", "example_2013.dwg",
                                        "2013/gh109_1.dwg", "2013/Helix.dwg"};
  // The kinds whose damage dropped their output silently; every object of these kinds is changed, besides objects
  // spread over the whole map.
  const std::set<std::string> solids = {"MESH", "3DSOLID", "REGION", "BODY", "SURFACE"};
  constexpr int Spread = 16;
  int samplesTried = 0, silentTotal = 0;
  for (const TSample& sample : Samples(samples)) {
    if (!chosen.count(sample.Name)) continue;
    SCOPED_TRACE(sample.Name);
    ++samplesTried;
    const std::vector<uint8_t> original = BytesOf(sample.Path);
    dwgtest::DrawingRead read(original);
    read.KeepSource = true;
    ASSERT_NO_THROW(read.Run());
    TdwgReader& reader = read.Reader;
    plat::TMemoryStream* source = read.Document->GetSource();
    ASSERT_TRUE(source);
    const std::vector<uint8_t> flat(source->Memory(), source->Memory() + source->Size());
    const bool paged = sample.Version >= acR2004;
    // Written again whole, a paged file loads as the original does.
    std::string error;
    if (paged) {
      const std::vector<std::string> again = LoadWarnings(Rewritten(original, sample.Version, flat), error);
      ASSERT_EQ(error, "");
      // The container written holds the sections of the drawing, not the preview image: the warning that a preview
      // was left out (one not kept, a PNG) is the original's alone.
      std::vector<std::string> before = LoadWarnings(original, error);
      std::erase_if(before, [](const std::string& w) { return w.rfind("the drawing's preview image", 0) == 0; });
      EXPECT_EQ(again, before);
    }
    const int count = reader.FObjMap.Count() + 1;
    std::vector<int> indexes;
    for (int i = 0; i < count; ++i) {
      TdwgObjectFrame frame;
      try {
        reader.ReadObjectFrame(reader.FObjMap.GetMapElement(i).Location, frame);
      } catch (const Exception&) {
        continue;
      }
      if (solids.count(UnicodeToUtf8(reader.ObjectKindName(frame.Type))) || i % std::max(1, count / Spread) == 0)
        indexes.push_back(i);
    }
    int raised = 0, warned = 0, silent = 0;
    for (const int i : indexes) {
      const TdwgMapElementList element = reader.FObjMap.GetMapElement(i);
      TdwgObjectFrame frame;
      reader.ReadObjectFrame(element.Location, frame);
      const UnicodeString kind = reader.ObjectKindName(frame.Type);
      // A byte in the middle of the record, after its size fields and before its CRC.
      const size_t at = size_t(frame.Start / 8 + frame.End / 8) / 2;
      std::vector<uint8_t> bytes = paged ? flat : original;
      bytes[at] ^= 0x10;
      if (paged) bytes = Rewritten(original, sample.Version, bytes);
      const std::vector<std::string> warnings = LoadWarnings(bytes, error);
      const std::string named = "the " + UnicodeToUtf8(kind) + " with handle " +
                                UnicodeToUtf8(IntToHex(element.Handle, 1)) + " fails its CRC check";
      if (!error.empty()) {
        ++raised;
      } else if (std::any_of(warnings.begin(), warnings.end(),
                             [&](const std::string& w) { return w.rfind(named, 0) == 0; })) {
        ++warned;
      } else {
        ++silent;
        ADD_FAILURE() << "a changed byte at " << at << " in the " << UnicodeToUtf8(kind) << " with handle "
                      << UnicodeToUtf8(IntToHex(element.Handle, 1)) << " loaded without a warning naming it";
      }
    }
    Report() << "changed copies of " << sample.Name << ": " << indexes.size() << " objects, " << warned
             << " load with a warning naming the object, " << raised << " fail with the reader's exception, " << silent
             << " load silently\n";
    silentTotal += silent;
  }
  EXPECT_EQ(samplesTried, int(chosen.size()));
  EXPECT_EQ(silentTotal, 0);
}

}  // namespace dwg_check_values_corpus
