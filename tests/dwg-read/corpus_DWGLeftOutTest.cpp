// Every object of a sample drawing's object map that the read leaves out is named by its kind in the load warnings,
// with its count. The objects left out are the map's elements that hold no model object once the read is over,
// counted by the kind their record's stored type names (its class's DXF name, ObjectKindName); the kinds whose
// records every writer makes again (block and sequence ends, table controls) or that the model does without by design
// (LeftOutKindNeeded), and the authoring program's standard objects of a kind (IsStandardObject, by the names their
// dictionaries give them), are no loss. Files of R12 and older have no object map: their entities of kinds without a
// reader are counted as they are read (DWGLeftOutTest).
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "DWGReadTestSupport.h"
#include "entities/DXFConvLeftOut.h"
#include "support/TestSupport.h"

namespace dwg_left_out_corpus {

namespace fs = std::filesystem;

using TKindCounts = std::map<std::string, int64_t>;

// Adds the items of a list such as "2 ACDBASSOCNETWORK, 1 ACDBASSOCACTION" (or "2 of class 512") to ACounts.
void AddListed(const std::string& AList, TKindCounts& ACounts)
{
  static const std::regex item(R"((\d+) (of class \d+|[^ ,]+))");
  for (std::sregex_iterator i(AList.begin(), AList.end(), item), end; i != end; ++i) {
    const std::string kind = (*i)[2];
    ACounts[kind.starts_with("of class") ? "object " + kind : kind] += std::stoll((*i)[1]);
  }
}

// The objects the load warnings say were left out, by kind. Entities kept as placeholders that draw nothing are in
// the drawing, and are not counted here.
TKindCounts LeftOutByWarnings(const std::vector<UnicodeString>& AWarnings)
{
  static const std::regex oneKind(
      R"(^(\d+) ([^ ]+) (?:entity|entities|object|objects|table entry|table entries) (?:was|were) not converted: )");
  static const std::regex shared(R"(^\d+ objects of .* were not converted \((.*)\): )");
  static const std::regex listedAtEnd(R"((?:left out \(([^()]*)\)|not loaded: (.*))$)");
  static const std::regex named(R"(^the ([^ ]+) with handle [0-9A-F]+ (?:could not be read|names the block record))");
  static const std::regex moreInserts(R"(^(\d+) more inserts name a block record)");
  TKindCounts counts;
  for (const UnicodeString& warning : AWarnings) {
    const std::string text = UnicodeToUtf8(warning);
    std::smatch m;
    if (text.find("placeholder") != std::string::npos) continue;
    if (std::regex_search(text, m, oneKind))
      counts[m[2]] += std::stoll(m[1]);
    else if (std::regex_search(text, m, shared))
      AddListed(m[1], counts);
    else if (std::regex_search(text, m, named))
      ++counts[m[1]];
    else if (std::regex_search(text, m, moreInserts))
      counts["INSERT"] += std::stoll(m[1]);
    else if (std::regex_search(text, m, listedAtEnd))
      AddListed(m[1].matched ? m[1].str() : std::regex_replace(m[2].str(), std::regex(R"( \([^()]*\))"), ""), counts);
  }
  return counts;
}

TEST(DwgLeftOutCorpus, EveryObjectLeftOutIsNamedByItsKindWithItsCount)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  RegisterDWGReader();
  int checked = 0;
  for (const fs::path& file : qtest::FilesWithExtension(samples, ".dwg")) {
    const std::string bytes = qtest::ReadFileBytes(file);
    TkvDWGVersion version = acR2000;
    if (bytes.size() < 6 || DWGVersionFromMagic(std::string_view(bytes.data(), 6), version) != 0 ||
        DwgReaderKindOfVersion(version) != drkR13 || version > acR2013)
      continue;
    SCOPED_TRACE(fs::relative(file, samples).string());
    dwgtest::DrawingRead read(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    read.KeepSource = true;
    ASSERT_NO_THROW(read.Run());
    read.Reader.WarnOfLeftOutKinds();
    TKindCounts leftOut;
    const TkvObjectsMap& map = read.Reader.FObjMap;
    for (int i = 0; i <= map.Count(); ++i) {
      if (map.GetMapElement(i).Obj) continue;
      const uint64_t handle = map.GetMapElement(i).Handle;
      const UnicodeString kind = read.Reader.ObjectKindName(read.Reader.MapTypeOf(handle));
      const auto entry = read.Reader.FEntryNames.find(handle);
      if (LeftOutKindNeeded(kind) &&
          !IsStandardObject(kind, entry != read.Reader.FEntryNames.end() ? entry->second : UnicodeString()))
        ++leftOut[UnicodeToUtf8(KindName(kind))];
    }
    EXPECT_EQ(LeftOutByWarnings(read.Reader.FLoadWarnings), leftOut);
    ++checked;
  }
  // R13 to R2013 files of the samples beside the project: over a hundred.
  EXPECT_GT(checked, 100);
}

}  // namespace dwg_left_out_corpus
