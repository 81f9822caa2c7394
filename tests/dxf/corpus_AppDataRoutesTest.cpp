// The data of other applications over the samples: every DWG sample with a companion DXF goes DWG -> DXF and
// DWG -> DWG -> DXF, and every DXF sample (the companions among them) DXF -> DXF and DXF -> DWG -> DXF, through the
// test tool qvconvert; the files from one input hold the same extended data (per application, on the same objects,
// value by value) and the same XRECORDs (by dictionary path and name, value by value), those from a DWG as many as
// those from its companion where both hold data under one key, and what the DXF holds on objects the conversions keep
// is kept (tests/tools/appdata_compare.py, read by Debian's python3-ezdxf). Every file written passes ezdxf's strict
// read and audit. Inputs our readers refuse, and routes whose write fails, are counted and left (the corpus tests of
// the readers and writers judge those).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/DrawingCompare.h"
#include "support/TestSupport.h"

namespace appdataroutes {

namespace fs = std::filesystem;

struct TAppDataDrawing {
  fs::path Reference;  // the companion DXF of a DWG sample, or the DXF sample
  fs::path DWG;        // the DWG sample; empty for a DXF sample
  std::string Stem;    // the prefix of the files written for it
};

std::vector<TAppDataDrawing> AppDataDrawings()
{
  std::vector<TAppDataDrawing> drawings;
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(qtest::SamplesDir()))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  const auto lower = [](std::string A) {
    for (char& c : A) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return A;
  };
  for (const fs::path& file : files) {
    if (lower(file.extension().string()) != ".dxf") continue;
    fs::path dwg = file;
    dwg.replace_extension(".dwg");
    const std::string stem = std::to_string(drawings.size()) + "_" + file.stem().string();
    drawings.push_back({file, fs::exists(dwg) ? dwg : fs::path(), stem});
  }
  return drawings;
}

// Runs qvconvert over the pairs of AList (IN, OUT) in AProcesses processes; answers the exit status of each OUT
// (none when the tool did not finish it).
std::map<std::string, int> AppDataConvert(const std::vector<std::pair<fs::path, fs::path>>& AList, const fs::path& ADir,
                                          const std::string& AName, unsigned AProcesses)
{
  std::vector<std::vector<std::pair<fs::path, fs::path>>> lists(AProcesses);
  for (size_t i = 0; i < AList.size(); ++i) lists[i % AProcesses].push_back(AList[i]);
  std::vector<std::string> outputs(AProcesses);
  std::vector<std::thread> threads;
  for (unsigned p = 0; p < AProcesses; ++p) {
    const fs::path list = ADir / (AName + std::to_string(p) + ".txt");
    {
      std::ofstream file(list);
      for (const auto& [in, out] : lists[p]) file << in.string() << "\t" << out.string() << "\n";
    }
    threads.emplace_back([&, p, list] {
      int status = -1;
      outputs[p] = qtest::RunProcess(std::string(QUORVEX_QVCONVERT) + " --list " + qtest::ShellQuote(list.string()) +
                                         " 2>/dev/null",
                                     status);
    });
  }
  for (auto& t : threads) t.join();
  // Each process ends its files in the order of its list: "end<tab>STATUS<tab>IN<tab>REASONS".
  std::map<std::string, int> codes;
  for (unsigned p = 0; p < AProcesses; ++p) {
    std::istringstream lines(outputs[p]);
    size_t next = 0;
    for (std::string line; std::getline(lines, line) && next < lists[p].size();)
      if (line.starts_with("end\t")) codes[lists[p][next++].second.string()] = std::atoi(line.c_str() + 4);
  }
  return codes;
}

bool AppDataWritten(const std::map<std::string, int>& ACodes, const fs::path& AOut)
{
  const auto it = ACodes.find(AOut.string());
  return it != ACodes.end() && (it->second == 0 || it->second == 4) && fs::exists(AOut);
}

TEST(AppDataRoutes, EveryRouteKeepsTheDataOfOtherApplications)
{
  if (!qtest::PrerequisiteOrNote(fs::is_directory(qtest::SamplesDir()), "the sample folder")) GTEST_SKIP();
  if (!qtest::PrerequisiteOrNote(fs::exists("/usr/bin/python3"), "python3 with ezdxf")) GTEST_SKIP();
  const std::vector<TAppDataDrawing> drawings = AppDataDrawings();
  ASSERT_FALSE(drawings.empty());
  qtest::TempDir dir;
  const unsigned processes = std::clamp(std::thread::hardware_concurrency(), 1u, 3u);

  // DWG -> DXF, DWG -> DWG, DXF -> DXF, DXF -> DWG; then each DWG written -> DXF.
  std::vector<std::pair<fs::path, fs::path>> first, second;
  for (const TAppDataDrawing& d : drawings) {
    for (const fs::path& in : {d.DWG, d.Reference}) {
      if (in.empty()) continue;
      const std::string stem = d.Stem + (in == d.DWG ? "_dwg" : "_dxf");
      first.emplace_back(in, dir / (stem + ".dxf"));
      first.emplace_back(in, dir / (stem + ".dwg"));
    }
  }
  const std::map<std::string, int> firstCodes = AppDataConvert(first, dir.Path(), "first", processes);
  for (const auto& [in, out] : first)
    if (out.extension() == ".dwg" && AppDataWritten(firstCodes, out))
      second.emplace_back(out, dir / (out.stem().string() + "dwg.dxf"));
  const std::map<std::string, int> secondCodes = AppDataConvert(second, dir.Path(), "second", processes);

  // One line per drawing: the reference, then the routes from the DWG and from the DXF (empty when not written).
  std::string groups, audits;
  size_t routes = 0, missing = 0;
  for (const TAppDataDrawing& d : drawings) {
    std::string line = d.Reference.string();
    size_t written = 0;
    for (const char* suffix : {"_dwg.dxf", "_dwgdwg.dxf", "_dxf.dxf", "_dxfdwg.dxf"}) {
      const fs::path out = dir / (d.Stem + suffix);
      line += "\t";
      const bool throughDWG = std::string(suffix) == "_dwgdwg.dxf" || std::string(suffix) == "_dxfdwg.dxf";
      if (AppDataWritten(throughDWG ? secondCodes : firstCodes, out)) {
        line += out.string();
        audits += out.string() + "\n";
        ++written;
      } else if (!d.DWG.empty() || std::string(suffix).starts_with("_dxf")) {
        ++missing;
      }
    }
    if (written == 0) continue;
    routes += written;
    groups += line + "\n";
  }
  ASSERT_GT(routes, 0u);
  std::cout << "routes written: " << routes << ", not written (refused or failed): " << missing << "\n";
  std::ofstream(dir / "groups.tsv") << groups;
  std::ofstream(dir / "audits.txt") << audits;

  const std::string tools = std::string(QUORVEX_SOURCE_DIR) + "/tests/tools/";
  int status = -1;
  const std::string compared = qtest::RunProcess(
      "/usr/bin/python3 " + qtest::ShellQuote(tools + "appdata_compare.py") + " routes --list " +
          qtest::ShellQuote((dir / "groups.tsv").string()),
      status);
  size_t blocks = 0, records = 0, keptBlocks = 0, keptRecords = 0;
  std::istringstream lines(compared);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
      const size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (fields[0] == "differs" || fields[0] == "lost") ADD_FAILURE() << line;
    if (fields.size() == 4 && fields[0] == "routes") {
      blocks += std::stoul(fields[2]);
      records += std::stoul(fields[3]);
    }
    if (fields.size() == 4 && fields[0] == "kept") {
      keptBlocks += std::stoul(fields[2]);
      keptRecords += std::stoul(fields[3]);
    }
  }
  EXPECT_EQ(status, 0) << compared.substr(0, 4000);
  std::cout << "extended-data blocks " << blocks << ", XRECORDs " << records << " per route; of the references "
            << keptBlocks << " blocks and " << keptRecords << " XRECORDs on objects the routes keep\n";

  const std::string audited = qtest::RunProcess("/usr/bin/python3 " +
                                                    qtest::ShellQuote(tools + "drawing_compare.py") + " audit --list " +
                                                    qtest::ShellQuote((dir / "audits.txt").string()),
                                                status);
  EXPECT_EQ(status, 0) << audited.substr(0, 4000);
}

}  // namespace appdataroutes
