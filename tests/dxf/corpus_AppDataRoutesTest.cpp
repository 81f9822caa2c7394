// The data of other applications over the samples, on the conversions the corpus comparisons share (CorpusCompare.h):
// every DWG sample with a companion DXF goes DWG -> DXF and DWG -> DWG -> DXF, and every DXF sample (the companions
// among them) DXF -> DXF and DXF -> DWG -> DXF, all as R2000 DXF; a drawing of outside/ goes to R2013 DXF and through
// DWG to R2013 DXF (a DWG drawing of outside/, which has no companion, is its own R2013 DXF's reference). The files from
// one input hold the same extended data (per application, on the same objects, value by value) and the same XRECORDs
// (by dictionary path and name, value by value), those from a DWG as many as those from its companion where both hold
// data under one key, and what the DXF holds on objects the conversions keep is kept (tests/tools/appdata_compare.py,
// read by Debian's python3-ezdxf: the files written by its strict reader, which the property comparison audits).
// Inputs our readers refuse, and routes whose write fails, are counted and left (the corpus tests of the readers and
// writers judge those); a sample ezdxf cannot read is one of the list the comparisons share, its routes compared with
// each other.
#include <gtest/gtest.h>

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CorpusCompare.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"

namespace appdataroutes {

namespace fs = std::filesystem;

// Differences of the data of other applications on faults not yet fixed (OPEN: a row goes with its fix): the source
// below the samples folder (a shell pattern), what appdata_compare.py says of the file written (a shell pattern), and
// the fault.
struct TAppDataOpen {
  const char* Source;
  const char* What;
  const char* Fault;
};
const std::vector<TAppDataOpen> kAppDataOpen = {};

void AppDataOf(corpusconv::TSampleSet ASet)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  if (!qtest::PrerequisiteOrNote(fs::exists("/usr/bin/python3"), "python3 with ezdxf")) GTEST_SKIP();
  const corpusconv::TSampleConversions& conversions = corpusconv::SampleConversions(samples, ASet);
  ASSERT_FALSE(conversions.Samples.empty());
  qtest::TempDir dir;

  // One line per drawing: the reference, then the routes from the DWG and from the DXF (empty when not written).
  std::map<std::string, const corpusconv::TSample*> dwgByCompanion;
  for (const corpusconv::TSample& sample : conversions.Samples)
    if (sample.FromDWG && !sample.Outside) dwgByCompanion[sample.Companion.string()] = &sample;
  const auto written = [](const corpusconv::TSample* ASample, const std::string& AForm) {
    if (!ASample) return std::string();
    const auto it = ASample->Written.find(AForm);
    return it == ASample->Written.end() ? std::string() : it->second.string();
  };
  std::string groups;
  std::map<std::string, std::string> sourceOf;  // a file written -> its sample below the samples folder
  size_t routes = 0, missing = 0;
  for (const corpusconv::TSample& sample : conversions.Samples) {
    if (sample.FromDWG && !sample.Outside) continue;  // with its companion
    const std::string dxf = sample.Outside ? "AC1027" : "AC1015", back = "dwg_" + sample.Back;
    std::vector<std::string> line;
    size_t expected = 2;
    if (sample.FromDWG) {
      line = {written(&sample, dxf), written(&sample, dxf), written(&sample, back), "", ""};
    } else {
      const auto it = dwgByCompanion.find(sample.Source.string());
      const corpusconv::TSample* dwg = it == dwgByCompanion.end() ? nullptr : it->second;
      line = {sample.Source.string(), written(dwg, dxf), written(dwg, back), written(&sample, dxf),
              written(&sample, back)};
      expected += dwg ? 2 : 0;
    }
    size_t taken = 0;
    for (size_t i = 1; i < line.size(); ++i) taken += !line[i].empty();
    missing += expected - taken;
    if (line[0].empty() || taken == 0) continue;
    routes += taken;
    for (size_t i = 1; i < line.size(); ++i)
      sourceOf[line[i]] = sample.Source.lexically_relative(samples).generic_string();
    for (size_t i = 0; i < line.size(); ++i) groups += (i ? "\t" : "") + line[i];
    groups += "\n";
  }
  ASSERT_GT(routes, 0u);
  std::cout << "routes compared: " << routes << ", not written (refused or failed): " << missing << "\n";
  std::ofstream(dir / "groups.tsv") << groups;

  int status = -1;
  const std::string compared = qtest::RunProcess(
      "/usr/bin/python3 " + qtest::ShellQuote(std::string(QUORVEX_SOURCE_DIR) + "/tests/tools/appdata_compare.py") +
          " routes --list " + qtest::ShellQuote((dir / "groups.tsv").string()),
      status);
  size_t blocks = 0, records = 0, keptBlocks = 0, keptRecords = 0;
  std::set<std::string> unreadable;
  std::map<size_t, size_t> openFound;  // an OPEN row -> the differences it took
  std::istringstream lines(compared);
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> fields = corpusconv::Fields(line);
    if ((fields[0] == "differs" || fields[0] == "lost") && fields.size() == 3) {
      const std::string source = sourceOf[fields[1]];
      const auto open = std::find_if(kAppDataOpen.begin(), kAppDataOpen.end(), [&](const TAppDataOpen& ARow) {
        return fnmatch(ARow.Source, source.c_str(), 0) == 0 && fnmatch(ARow.What, fields[2].c_str(), 0) == 0;
      });
      if (open == kAppDataOpen.end())
        ADD_FAILURE() << line;
      else
        ++openFound[static_cast<size_t>(open - kAppDataOpen.begin())];
    } else if (fields[0] == "differs" || fields[0] == "lost") {
      ADD_FAILURE() << line;
    }
    if (fields.size() == 3 && fields[0] == "unreadable") {
      const std::string file = fs::path(fields[1]).lexically_relative(samples).generic_string();
      unreadable.insert(file);
      const auto listed = std::find_if(corpusconv::kUnreadableSources.begin(), corpusconv::kUnreadableSources.end(),
                                       [&](const corpusconv::TUnreadableSource& ARow) {
                                         return ARow.Judge == std::string("ezdxf") && file == ARow.File;
                                       });
      if (listed == corpusconv::kUnreadableSources.end())
        ADD_FAILURE() << "ezdxf cannot read " << fields[1] << ": " << fields[2];
      else
        EXPECT_NE(fields[2].find(listed->Says), std::string::npos) << line;
    }
    if (fields.size() == 4 && fields[0] == "routes") {
      blocks += std::stoul(fields[2]);
      records += std::stoul(fields[3]);
    }
    if (fields.size() == 4 && fields[0] == "kept") {
      keptBlocks += std::stoul(fields[2]);
      keptRecords += std::stoul(fields[3]);
    }
  }
  // The tool exits 1 when it wrote a difference; one that only OPEN rows take is no failure.
  EXPECT_TRUE(status == 0 || (status == 1 && !openFound.empty())) << compared.substr(0, 4000);
  for (size_t i = 0; i < kAppDataOpen.size(); ++i) {
    bool inSet = false;
    for (const auto& [file, source] : sourceOf) inSet = inSet || fnmatch(kAppDataOpen[i].Source, source.c_str(), 0) == 0;
    if (!inSet) continue;
    EXPECT_GT(openFound[i], 0u) << "an OPEN row that took no difference: " << kAppDataOpen[i].What;
    std::cout << "open\t" << openFound[i] << "\t" << kAppDataOpen[i].Source << "\t" << kAppDataOpen[i].Fault << "\n";
  }
  std::cout << "extended-data blocks " << blocks << ", XRECORDs " << records << " per route; of the references "
            << keptBlocks << " blocks and " << keptRecords << " XRECORDs on objects the routes keep; references "
            << "ezdxf cannot read: " << unreadable.size() << "\n";
}

TEST(AppDataRoutes, SamplesKeepTheDataOfOtherApplications)
{
  AppDataOf(corpusconv::TSampleSet::Samples);
}

TEST(AppDataRoutes, OutsideDrawingsFirstHalfKeepTheDataOfOtherApplications)
{
  AppDataOf(corpusconv::TSampleSet::OutsideFirstHalf);
}

TEST(AppDataRoutes, OutsideDrawingsSecondHalfKeepTheDataOfOtherApplications)
{
  AppDataOf(corpusconv::TSampleSet::OutsideSecondHalf);
}

TEST(AppDataRoutes, PartLibraryFirstHalfKeepsTheDataOfOtherApplications)
{
  AppDataOf(corpusconv::TSampleSet::LibraryFirstHalf);
}

TEST(AppDataRoutes, PartLibrarySecondHalfKeepsTheDataOfOtherApplications)
{
  AppDataOf(corpusconv::TSampleSet::LibrarySecondHalf);
}

}  // namespace appdataroutes
