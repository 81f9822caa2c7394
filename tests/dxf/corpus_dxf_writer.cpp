// Every DXF and every DWG drawing of the samples, loaded through the picture registry and written by the DXF writer for
// every version (through the test tool qvconvert: one load, one save per version), then read back by Debian's
// python3-ezdxf: its strict reader (ezdxf.readfile, which repairs nothing) and its audit without error or owner
// repair, and no layer or named block of the drawing missing. Skipped while no reader of the
// format is registered; files the reader refuses (not DXF at all, such as the oldest interchange files, or DWG of a
// release it does not read) are listed and left.
// The samples go through a few parallel workers, a few files to each conversion process, and each worker's written
// files through one python process.
#include <gtest/gtest.h>

#include <fnmatch.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "CorpusCompare.h"
#include "support/TestSupport.h"

namespace {

const char* const DXFWriterCorpusVersions[] = {"AC1004", "AC1006", "AC1007", "AC1009", "AC1013", "AC1014",
                                               "AC1015", "AC1018", "AC1021", "AC1024", "AC1027"};

std::string DXFWriterCorpusQuote(const std::filesystem::path& APath)
{
  std::string out = "'";
  for (const char c : APath.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int DXFWriterCorpusExitCode(const std::string& ACommand)
{
  const int status = std::system(ACommand.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct DXFWriterCorpusSample {
  int Code = -1;
  std::string Error;
  std::vector<std::filesystem::path> Written;
};

// Converts every file for every version, audits each written file with python3-ezdxf and compares the R2000 one with
// the drawing AReferenceOf names (none: empty): no layer of it may be missing. Answers the files our reader refused,
// each with its error; nothing, with ANoReader set, when no reader of the files' format is registered.
std::vector<std::string> DXFWriterCorpusRun(
    const std::vector<std::filesystem::path>& AFiles,
    const std::function<std::filesystem::path(const std::filesystem::path&)>& AReferenceOf, bool& ANoReader)
{
  const std::vector<std::filesystem::path>& files = AFiles;
  ANoReader = false;
  const std::filesystem::path tool = std::filesystem::path(QUORVEX_SOURCE_DIR) / "tests/tools/drawing_compare.py";
  const std::string python = "/usr/bin/python3 " + DXFWriterCorpusQuote(tool);
  qtest::TempDir dir;
  // Without a reader of the format the tool says so and writes nothing.
  if (DXFWriterCorpusExitCode(std::string(QUORVEX_QVCONVERT) + " " + DXFWriterCorpusQuote(files[0]) + " " +
                              DXFWriterCorpusQuote(dir / "probe.dxf") + " 2>" + DXFWriterCorpusQuote(dir / "probe.txt")) !=
          0 &&
      qtest::ReadFileBytes(dir / "probe.txt").find("no reader") != std::string::npos) {
    ANoReader = true;
    return {};
  }
  const unsigned workers = qtest::CorpusWorkers();

  // Each sample is loaded once and written for every version; sample i's files are "<i>_<stem>_AC10xx.dxf". The
  // samples go to the tool in lists of a few, each list converted by one process.
  std::vector<DXFWriterCorpusSample> results(files.size());
  std::string versionOptions;
  for (const char* version : DXFWriterCorpusVersions) versionOptions += std::string(" --version ") + version;
  const size_t perProcess = 8;
  qtest::ParallelFor((files.size() + perProcess - 1) / perProcess, workers, [&](size_t k) {
    const size_t first = k * perProcess, last = std::min(files.size(), first + perProcess);
    const auto name = [&](const char* what) { return dir / (std::string(what) + std::to_string(k) + ".txt"); };
    {
      std::ofstream list(name("convert_list"));
      for (size_t i = first; i < last; ++i) {
        const auto out = dir / (std::to_string(i) + "_" + files[i].stem().string() + ".dxf");
        list << files[i].string() << "\t" << out.string() << "\n";
      }
    }
    const int code = DXFWriterCorpusExitCode(std::string(QUORVEX_QVCONVERT) + " --list " +
                                             DXFWriterCorpusQuote(name("convert_list")) + versionOptions + " >" +
                                             DXFWriterCorpusQuote(name("convert_out")) + " 2>" +
                                             DXFWriterCorpusQuote(name("convert_err")));
    // "begin<tab>IN" before each file, "end<tab>STATUS<tab>IN<tab>REASONS" after it.
    std::map<std::string, std::pair<int, std::string>> ended;
    std::string started;
    std::istringstream out(qtest::ReadFileBytes(name("convert_out")));
    for (std::string line; std::getline(out, line);) {
      if (line.starts_with("begin\t")) started = line.substr(6);
      if (!line.starts_with("end\t")) continue;
      const size_t tab1 = line.find('\t', 4), tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
      if (tab2 == std::string::npos) continue;
      ended[line.substr(tab1 + 1, tab2 - tab1 - 1)] = {std::atoi(line.c_str() + 4), line.substr(tab2 + 1)};
    }
    for (size_t i = first; i < last; ++i) {
      DXFWriterCorpusSample& r = results[i];
      const auto it = ended.find(files[i].string());
      if (it != ended.end()) {
        r.Code = it->second.first;
        r.Error = it->second.second;
      } else if (started == files[i].string()) {
        r.Error = "the conversion process stopped on this file (exit status " + std::to_string(code) +
                  "): " + qtest::ReadFileBytes(name("convert_err"));
      } else {
        r.Error = "not converted: the conversion process stopped before this file (at " + started + ")";
      }
      const std::string base = std::to_string(i) + "_" + files[i].stem().string();
      for (const char* version : DXFWriterCorpusVersions) {
        const auto written = dir / (base + "_" + version + ".dxf");
        if (std::filesystem::exists(written)) r.Written.push_back(written);
      }
    }
  });

  // A file our reader refuses (exit 3, with its error) is no drawing to write; every other one is written for every
  // version.
  std::vector<std::string> refused;
  std::vector<std::vector<std::string>> auditLists(workers), pairLists(workers);
  size_t chunk = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const DXFWriterCorpusSample& r = results[i];
    if (r.Code == 3 && r.Written.empty()) {
      refused.push_back(files[i].string() + ": " + r.Error);
      continue;
    }
    // Converted: whole, or with warnings of what the reader left out (a kind the model does not hold).
    EXPECT_TRUE(r.Code == 0 || (r.Code == 4 && r.Error.find("warning: ") != std::string::npos))
        << files[i] << ": " << r.Code << " " << r.Error;
    EXPECT_EQ(r.Written.size(), std::size(DXFWriterCorpusVersions)) << files[i] << ": " << r.Error;
    if (r.Written.empty()) continue;
    const std::filesystem::path reference = AReferenceOf(files[i]);
    // Each written file with its reference and version: the audit's read also compares the per-kind counts.
    for (const std::filesystem::path& written : r.Written) {
      const std::string stem = written.stem().string();
      auditLists[chunk].push_back(written.string() + (reference.empty() ? "" : "\t" + reference.string() + "\t" +
                                                                                   stem.substr(stem.size() - 6)));
    }
    const auto r2000 = std::find_if(r.Written.begin(), r.Written.end(),
                                    [](const auto& p) { return p.stem().string().ends_with("_AC1015"); });
    if (r2000 != r.Written.end() && !reference.empty())
      pairLists[chunk].push_back(reference.string() + "\t" + r2000->string());
    chunk = (chunk + 1) % workers;
  }

  // One python process per worker audits its written files and compares its R2000 files with their samples.
  struct TCheck {
    int AuditCode = -1;
    std::string AuditText, CompareText;
    size_t Pairs = 0;
  };
  std::vector<TCheck> checks(workers);
  qtest::ParallelFor(workers, workers, [&](size_t w) {
    const auto name = [&](const char* what) { return dir / (std::string(what) + std::to_string(w) + ".txt"); };
    std::ofstream(name("audit_list")) << [&] {
      std::string s;
      for (const auto& p : auditLists[w]) s += p + "\n";
      return s;
    }();
    std::ofstream(name("pairs")) << [&] {
      std::string s;
      for (const auto& p : pairLists[w]) s += p + "\n";
      return s;
    }();
    checks[w].Pairs = pairLists[w].size();
    checks[w].AuditCode = DXFWriterCorpusExitCode(python + " audit --list " + DXFWriterCorpusQuote(name("audit_list")) +
                                                  " >" + DXFWriterCorpusQuote(name("audit_out")) + " 2>&1");
    checks[w].AuditText = qtest::ReadFileBytes(name("audit_out"));
    DXFWriterCorpusExitCode(python + " compare-pairs " + DXFWriterCorpusQuote(name("pairs")) + " >" +
                            DXFWriterCorpusQuote(name("compare_out")));
    checks[w].CompareText = qtest::ReadFileBytes(name("compare_out"));
  });
  // The per-kind counts per space of each written file against its reference's (the kinds a version writes as others,
  // and those the conversion drops, are the comparison's table): a difference is the reading's when the file shows it
  // at every version written, and the writer's when it comes and goes with the version. None may be the writer's.
  // "differs<tab>FILE<tab>SPACE<tab>KIND<tab>REFERENCE<tab>OURS", one a line; "kinds total<tab>CELLS<tab>DIFFERENCES".
  std::map<std::string, std::map<std::string, std::set<std::string>>> differences;  // sample -> version -> cells
  std::map<std::string, std::set<std::string>> versionsAudited;                       // sample -> versions
  size_t cellsCompared = 0, cellsDiffering = 0;
  for (size_t w = 0; w < workers; ++w) {
    for (const std::string& line : auditLists[w]) {
      const std::filesystem::path file = line.substr(0, line.find('\t'));
      if (line.find('\t') == std::string::npos) continue;
      const std::string stem = file.stem().string();
      versionsAudited[stem.substr(0, stem.size() - 7)].insert(stem.substr(stem.size() - 6));
    }
    std::istringstream rows(checks[w].AuditText);
    for (std::string row; std::getline(rows, row);) {
      std::vector<std::string> fields;
      for (size_t start = 0;;) {
        const size_t tab = row.find('\t', start);
        fields.push_back(row.substr(start, tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
      }
      if (fields.size() == 3 && fields[0] == "kinds total") {
        cellsCompared += std::stoul(fields[1]);
        cellsDiffering += std::stoul(fields[2]);
      } else if (fields.size() == 6 && fields[0] == "differs") {
        const std::string stem = std::filesystem::path(fields[1]).stem().string();
        differences[stem.substr(0, stem.size() - 7)][stem.substr(stem.size() - 6)].insert(
            fields[2] + " " + fields[3] + " " + fields[4] + "->" + fields[5]);
      }
    }
  }
  std::set<std::string> readingDifferences;
  for (const auto& [sample, byVersion] : differences) {
    std::set<std::string> all;
    for (const auto& [version, cells] : byVersion) all.insert(cells.begin(), cells.end());
    for (const std::string& cell : all) {
      std::string missingAt;
      for (const std::string& version : versionsAudited[sample])
        if (!byVersion.contains(version) || !byVersion.at(version).contains(cell)) missingAt += " " + version;
      EXPECT_EQ(missingAt, "") << sample << ": " << cell << " differs from the reference at some versions only (not"
                               << missingAt << "): a version of the writer loses or adds entities";
      readingDifferences.insert(sample + ": " + cell);
    }
  }
  std::printf("per-kind counts: %zu (space, kind) cells compared, %zu differ; the reading's, at every version:\n",
              cellsCompared, cellsDiffering);
  for (const std::string& line : readingDifferences) std::printf("  %s\n", line.c_str());
  EXPECT_GT(cellsCompared, 0u);

  for (const TCheck& check : checks) {
    EXPECT_EQ(check.AuditCode, 0) << check.AuditText;
    // One row per pair: the converted file, the recall (or "error" when ezdxf cannot read the sample), the layers
    // missing, the named blocks missing; no layer and no block of a sample ezdxf reads may be missing (a block that
    // nothing inserts included).
    std::istringstream rows(check.CompareText);
    size_t count = 0;
    for (std::string row; std::getline(rows, row); ++count) {
      const size_t tab1 = row.find('\t');
      const size_t tab2 = tab1 == std::string::npos ? tab1 : row.find('\t', tab1 + 1);
      if (tab2 != std::string::npos && row.compare(tab1 + 1, tab2 - tab1 - 1, "error") == 0) continue;
      const size_t tab3 = tab2 == std::string::npos ? tab2 : row.find('\t', tab2 + 1);
      if (tab3 == std::string::npos) {
        ADD_FAILURE() << "a row without its four columns: " << row;
        continue;
      }
      EXPECT_EQ(row.substr(tab2 + 1, tab3 - tab2 - 1), "") << "layers missing in " << row.substr(0, tab1);
      EXPECT_EQ(row.substr(tab3 + 1), "") << "blocks missing in " << row.substr(0, tab1);
    }
    EXPECT_EQ(count, check.Pairs) << check.CompareText;
  }
  return refused;
}

TEST(DXFWriterCorpus, EverySampleForEveryVersionReadsBackWithItsLayers)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const auto files = qtest::FilesWithExtension(samples, ".dxf");
  ASSERT_FALSE(files.empty());
  bool noReader = false;
  // A sample python3-ezdxf misreads (CorpusCompare.h) is no reference: its files written are only audited.
  const std::vector<std::string> refused = DXFWriterCorpusRun(
      files,
      [&](const std::filesystem::path& AFile) {
        return corpusconv::JudgeReadsFaithfully(samples, AFile, "ezdxf") ? AFile : std::filesystem::path();
      },
      noReader);
  QV_SKIP_UNLESS(!noReader, "a registered DXF reader");
  // The samples the reader refuses are those refused by design, each with its reason.
  for (const std::string& line : refused) {
    std::printf("refused by the reader: %s\n", line.c_str());
    const std::filesystem::path file = line.substr(0, line.find(": "));
    const std::string name = file.lexically_relative(samples).generic_string();
    const auto listed = std::find_if(corpusconv::kRefusedByDesign.begin(), corpusconv::kRefusedByDesign.end(),
                                     [&](const corpusconv::TNotWritten& ARow) {
                                       return fnmatch(ARow.File, name.c_str(), 0) == 0;
                                     });
    EXPECT_TRUE(listed != corpusconv::kRefusedByDesign.end() && line.find(listed->Says) != std::string::npos)
        << line;
  }
}

// Every DWG drawing of the samples likewise, each compared with the DXF file the program that made it wrote beside it
// (where there is one). Our DWG reader refuses only releases it does not read (the newest, AC1032, and the oldest),
// with the error that says so.
TEST(DXFWriterCorpus, EveryDWGSampleForEveryVersionReadsBackWithItsLayers)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const auto files = qtest::FilesWithExtension(samples, ".dwg");
  ASSERT_FALSE(files.empty());
  bool noReader = false;
  const std::vector<std::string> refused = DXFWriterCorpusRun(
      files,
      [](const std::filesystem::path& AFile) {
        std::filesystem::path companion = AFile;
        companion.replace_extension(".dxf");
        return std::filesystem::exists(companion) ? companion : std::filesystem::path();
      },
      noReader);
  QV_SKIP_UNLESS(!noReader, "a registered DWG reader");
  for (const std::string& line : refused)
    EXPECT_NE(line.find("Unsupported"), std::string::npos) << "refused by the reader: " << line;
  EXPECT_LT(refused.size() * 4, files.size());
}

}  // namespace
