// What the corpus comparisons share (tests/dxf/corpus_property_compare.cpp with tests/tools/property_compare.py,
// tests/dxf/corpus_gdal_compare.cpp with tests/tools/gdal_compare.py): their tables of accepted differences, the
// run of a comparison tool over pairs of files on a few workers, its figures, and the conversions of the sample
// drawings, made once per test process through the test converter in lists (one process converts a few files), a
// few workers at a time, into a folder that lives as long as the process:
//   each DXF sample: as DXF of its own version (the newest we write for a newer one), as R2000, R12 and R2013 DXF,
//                    and as DWG; that DWG again as R2000 DXF;
//   each DWG sample with a DXF beside it that its authoring program wrote of the same drawing (the companion): as DXF
//                    of the companion's version.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace corpusconv {

namespace fs = std::filesystem;

// The writer's versions, oldest first: a sample is written at its own version, or at the newest one for a newer file.
inline const char* const kWriterVersions[] = {"AC1004", "AC1006", "AC1007", "AC1009", "AC1013", "AC1014",
                                              "AC1015", "AC1018", "AC1021", "AC1024", "AC1027"};

// The version a DXF file names in its header ($ACADVER), or "" when it names none (R12 and older may not).
inline std::string DeclaredVersion(const fs::path& AFile)
{
  const std::string bytes = qtest::ReadFileBytes(AFile).substr(0, 4096);
  const size_t at = bytes.find("$ACADVER");
  if (at == std::string::npos) return "";
  const size_t v = bytes.find("AC1", at);
  return v == std::string::npos || v > at + 40 ? "" : bytes.substr(v, 6);
}

// The writer's version for a file of AVersion: itself, R13 (AC1012) as the writer's R13, a newer one as the newest,
// none (the oldest files) as R12.
inline std::string WriterVersionFor(const std::string& AVersion)
{
  if (AVersion.empty()) return "AC1009";
  if (AVersion == "AC1012") return "AC1013";
  std::string chosen = kWriterVersions[0];
  for (const char* version : kWriterVersions)
    if (AVersion >= version) chosen = version;
  return chosen;
}

// One conversion: IN to OUT (a DXF of VERSION, or a DWG).
struct TConversion {
  TConversion(fs::path AIn, fs::path AOut, std::string AVersion)
      : In(std::move(AIn)), Out(std::move(AOut)), Version(std::move(AVersion))
  {
  }
  fs::path In, Out;
  std::string Version;
  int Status = -1;
  std::string Reasons;
};

// Runs the conversions through the test converter: those of one version in lists of a few files per process, the
// lists on the workers. Sets each conversion's status and reasons (-1: the process stopped on or before it).
inline void Convert(std::vector<TConversion>& AConversions, const fs::path& ADir, unsigned AWorkers)
{
  std::map<std::string, std::vector<size_t>> byVersion;
  for (size_t i = 0; i < AConversions.size(); ++i) byVersion[AConversions[i].Version].push_back(i);
  std::vector<std::pair<std::string, std::vector<size_t>>> lists;
  const size_t perProcess = 8;
  for (const auto& [version, all] : byVersion)
    for (size_t first = 0; first < all.size(); first += perProcess)
      lists.emplace_back(version, std::vector<size_t>(all.begin() + static_cast<long>(first),
                                                      all.begin() + static_cast<long>(std::min(all.size(), first + perProcess))));
  static int listNumber = 0;
  const int firstList = listNumber;
  listNumber += static_cast<int>(lists.size());
  qtest::ParallelFor(lists.size(), AWorkers, [&](size_t k) {
    const fs::path list = ADir / ("list" + std::to_string(firstList + static_cast<int>(k)) + ".txt");
    {
      std::ofstream out(list);
      for (size_t i : lists[k].second) out << AConversions[i].In.string() << "\t" << AConversions[i].Out.string() << "\n";
    }
    int status = 0;
    const std::string output =
        qtest::RunProcess(std::string(QUORVEX_QVCONVERT) + " --list " + qtest::ShellQuote(list.string()) +
                              " --version " + lists[k].first, status);
    // "end<tab>STATUS<tab>IN<tab>REASONS" after each file.
    std::map<std::string, std::pair<int, std::string>> ended;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("end\t")) continue;
      const size_t tab1 = line.find('\t', 4), tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
      if (tab2 == std::string::npos) continue;
      ended[line.substr(tab1 + 1, tab2 - tab1 - 1)] = {std::atoi(line.c_str() + 4), line.substr(tab2 + 1)};
    }
    for (size_t i : lists[k].second) {
      const auto it = ended.find(AConversions[i].In.string());
      if (it != ended.end()) {
        AConversions[i].Status = it->second.first;
        AConversions[i].Reasons = it->second.second;
      } else {
        AConversions[i].Reasons = "the conversion process stopped (exit status " + std::to_string(status) + ")";
      }
    }
  });
}

// Whether a conversion wrote its file (a refused input, status 3, wrote none; warnings, status 4, are fine).
inline bool Written(const TConversion& AConversion)
{
  return (AConversion.Status == 0 || AConversion.Status == 4) && fs::exists(AConversion.Out);
}

// The files written of one sample: by form ("AC1009" ... for the DXF of a version, "dwg", "dwg_AC1015" for the R2000
// DXF of that DWG), each only when the conversion wrote it.
struct TSample {
  fs::path Source;
  std::string Version;  // the writer's version for the sample's own
  bool FromDWG = false;
  fs::path Companion;  // of a DWG sample
  std::map<std::string, fs::path> Written;
};

struct TSampleConversions {
  std::unique_ptr<qtest::TempDir> Dir;
  std::vector<TSample> Samples;
  std::vector<std::string> NotConverted;  // what could not be converted: IN -> OUT: reasons
};

// The conversions every DXF and DWG sample gets, made on the first call.
inline const TSampleConversions& SampleConversions(const fs::path& ASamples)
{
  static TSampleConversions made;
  if (made.Dir) return made;
  made.Dir = std::make_unique<qtest::TempDir>();
  const fs::path dir = made.Dir->Path();
  const unsigned workers = qtest::CorpusWorkers();
  std::vector<TConversion> first, second;
  std::vector<std::vector<std::pair<std::string, size_t>>> formsOf;  // per sample: form, index in first
  const std::vector<fs::path> dxfSamples = qtest::FilesWithExtension(ASamples, ".dxf");
  for (size_t i = 0; i < dxfSamples.size(); ++i) {
    const fs::path& sample = dxfSamples[i];
    const std::string base = (dir / ("dxf" + std::to_string(i) + "_" + sample.stem().string())).string();
    TSample entry;
    entry.Source = sample;
    entry.Version = WriterVersionFor(DeclaredVersion(sample));
    std::vector<std::pair<std::string, size_t>> forms;
    std::vector<std::string> versions = {entry.Version, "AC1015", "AC1009", "AC1027"};
    std::sort(versions.begin(), versions.end());
    versions.erase(std::unique(versions.begin(), versions.end()), versions.end());
    for (const std::string& version : versions) {
      forms.emplace_back(version, first.size());
      first.emplace_back(sample, base + "_" + version + ".dxf", version);
    }
    forms.emplace_back("dwg", first.size());
    first.emplace_back(sample, base + ".dwg", "AC1015");
    second.emplace_back(base + ".dwg", base + "_dwg_AC1015.dxf", "AC1015");
    made.Samples.push_back(entry);
    formsOf.push_back(forms);
  }
  for (const fs::path& sample : qtest::FilesWithExtension(ASamples / "dwg-dxf", ".dwg")) {
    fs::path companion = sample;
    companion.replace_extension(".dxf");
    if (!fs::exists(companion)) continue;
    TSample entry;
    entry.Source = sample;
    entry.FromDWG = true;
    entry.Companion = companion;
    entry.Version = WriterVersionFor(DeclaredVersion(companion));
    formsOf.push_back({{entry.Version, first.size()}});
    first.emplace_back(sample, dir / ("dwg" + std::to_string(first.size()) + "_" + sample.stem().string() + ".dxf"),
                       entry.Version);
    made.Samples.push_back(entry);
  }
  Convert(first, dir, workers);
  std::vector<TConversion> stillToConvert;
  for (const TConversion& c : second)
    if (fs::exists(c.In)) stillToConvert.push_back(c);
  Convert(stillToConvert, dir, workers);
  std::map<std::string, const TConversion*> secondByIn;
  for (const TConversion& c : stillToConvert) secondByIn[c.In.string()] = &c;

  for (const auto* list : {&first, &stillToConvert})
    for (const TConversion& c : *list)
      if (!Written(c)) made.NotConverted.push_back(c.In.string() + " -> " + c.Out.filename().string() + ": " + c.Reasons);
  for (size_t s = 0; s < made.Samples.size(); ++s)
    for (const auto& [form, index] : formsOf[s]) {
      const TConversion& c = first[index];
      if (!Written(c)) continue;
      made.Samples[s].Written[form] = c.Out;
      if (form != "dwg") continue;
      const auto it = secondByIn.find(c.Out.string());
      if (it != secondByIn.end() && Written(*it->second)) made.Samples[s].Written["dwg_AC1015"] = it->second->Out;
    }
  return made;
}

// A difference a comparison accepts: on the routes, kinds and attributes the patterns match (fnmatch), when the
// conditions hold (the tool's WHEN: "any", or conditions separated by ";"), and why.
struct TAcceptedDifference {
  const char* Route;
  const char* Kind;
  const char* Attribute;
  const char* When;
  const char* Reason;
};

// What a comparison found over all pairs: per (route, list, kind, attribute) the count and an example, per route
// the pairs, what was compared, and the tool's figures by list.
struct TFindings {
  struct TRow {
    long Count = 0;
    std::string Example;
  };
  struct TRoute {
    long Pairs = 0, Compared = 0;
    std::map<std::string, long> ByList;  // "other" included
  };
  std::map<std::vector<std::string>, TRow> Rows;  // {route, list, kind, attribute}
  std::map<std::string, TRoute> Routes;
  std::map<std::string, int> Unused;  // an accepted row -> the workers that found no use for it
  std::vector<std::string> Errors;
};

inline std::vector<std::string> Fields(const std::string& ALine)
{
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    const size_t tab = ALine.find('\t', start);
    fields.push_back(ALine.substr(start, tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

// One worker's output of the tool: "diff", "route" (ROUTE, pairs, compared, LIST=N|..., other), "unused", "error".
inline void AddOutput(TFindings& AFindings, const std::string& AOutput)
{
  std::istringstream lines(AOutput);
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> f = Fields(line);
    if (f[0] == "diff" && f.size() >= 9) {
      TFindings::TRow& row = AFindings.Rows[{f[1], f[2], f[3], f[4]}];
      row.Count += std::stol(f[5]);
      if (row.Example.empty()) row.Example = f[6] + " | " + f[7] + " -> " + f[8];
    } else if (f[0] == "route" && f.size() == 6) {
      TFindings::TRoute& route = AFindings.Routes[f[1]];
      route.Pairs += std::stol(f[2]);
      route.Compared += std::stol(f[3]);
      std::string lists = f[4] + "|other=" + f[5];
      for (char& c : lists)
        if (c == '|') c = '\t';
      for (const std::string& item : Fields(lists))
        if (const size_t eq = item.rfind('='); eq != std::string::npos)
          route.ByList[item.substr(0, eq)] += std::stol(item.substr(eq + 1));
    } else if (f[0] == "unused") {
      ++AFindings.Unused[line.substr(7)];
    } else if (f[0] == "error") {
      AFindings.Errors.push_back(line);
    } else {
      AFindings.Errors.push_back("unexpected output of the comparison: " + line);
    }
  }
}

// Runs ATOOL ("pairs LIST --all --accept TABLE") over the pairs (route, reference, converted) on the corpus workers:
// the pairs of one reference stay together (it is read once), the workers take every worker-th reference. Prints
// each route's figures (ACOMPARED names what the tool compares: "values", "features") and rows, the conversions that
// failed and the accepted rows no difference needed; fails the test on an error and on every difference no row takes.
inline TFindings ComparePairs(const std::string& ATool, const std::vector<std::array<std::string, 3>>& APairs,
                              const std::vector<std::pair<const char*, const std::vector<TAcceptedDifference>*>>& ALists,
                              const fs::path& ADir, const char* ACompared, const std::vector<std::string>& ANotConverted)
{
  const unsigned workers = qtest::CorpusWorkers();
  const fs::path table = ADir / "accepted.tsv";
  {
    std::ofstream out(table);
    for (const auto& [list, rows] : ALists)
      for (const TAcceptedDifference& row : *rows)
        out << list << "\t" << row.Route << "\t" << row.Kind << "\t" << row.Attribute << "\t" << row.When << "\t"
            << row.Reason << "\n";
  }
  std::map<std::string, std::vector<size_t>> byReference;
  for (size_t i = 0; i < APairs.size(); ++i) byReference[APairs[i][1]].push_back(i);
  std::vector<std::string> pairLists(workers);
  size_t next = 0;
  for (const auto& [reference, indices] : byReference) {
    for (size_t i : indices) pairLists[next % workers] += APairs[i][0] + "\t" + APairs[i][1] + "\t" + APairs[i][2] + "\n";
    ++next;
  }
  std::vector<std::string> outputs(workers);
  std::vector<int> statuses(workers, 0);
  qtest::ParallelFor(workers, workers, [&](size_t w) {
    const fs::path list = ADir / ("pairs" + std::to_string(w) + ".tsv");
    std::ofstream(list) << pairLists[w];
    outputs[w] = qtest::RunProcess("/usr/bin/python3 " + qtest::ShellQuote(ATool) + " pairs " +
                                       qtest::ShellQuote(list.string()) + " --all --accept " +
                                       qtest::ShellQuote(table.string()),
                                   statuses[w]);
  });
  TFindings findings;
  for (size_t w = 0; w < workers; ++w) {
    EXPECT_EQ(statuses[w], 0) << outputs[w];
    AddOutput(findings, outputs[w]);
  }

  // The figures: per route the pairs, what was compared, the tool's figures by list and the differences by list;
  // then each route's rows, largest first.
  for (const auto& [route, figures] : findings.Routes) {
    std::printf("%s: %ld pairs, %ld %s compared;", route.c_str(), figures.Pairs, figures.Compared, ACompared);
    for (const auto& [list, count] : figures.ByList) std::printf(" %s %ld;", list.c_str(), count);
    std::map<std::string, long> byList;
    for (const auto& [key, row] : findings.Rows)
      if (key[0] == route) byList[key[1]] += row.Count;
    std::printf(" differences:");
    for (const auto& [list, count] : byList) std::printf(" %s %ld;", list.c_str(), count);
    std::printf("\n");
    std::vector<std::pair<long, std::string>> rows;
    for (const auto& [key, row] : findings.Rows)
      if (key[0] == route)
        rows.emplace_back(-row.Count, key[1] + "\t" + key[2] + "\t" + key[3] + "\t" + row.Example);
    std::sort(rows.begin(), rows.end());
    for (const auto& [count, text] : rows) std::printf("  %ld\t%s\n", -count, text.c_str());
  }
  for (const std::string& line : ANotConverted) std::printf("not converted: %s\n", line.c_str());
  for (const auto& [row, count] : findings.Unused)
    if (count == static_cast<int>(workers)) std::printf("accepted row that took no difference: %s\n", row.c_str());

  for (const std::string& error : findings.Errors) ADD_FAILURE() << error;
  for (const auto& [key, row] : findings.Rows)
    if (key[1] == "other")
      ADD_FAILURE() << key[0] << ": " << row.Count << " differences of " << key[2] << " " << key[3]
                    << " that no accepted row takes, for example " << row.Example;
  return findings;
}

}  // namespace corpusconv
