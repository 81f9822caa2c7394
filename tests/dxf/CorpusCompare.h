// What the corpus comparisons share (tests/dxf/corpus_property_compare.cpp with tests/tools/property_compare.py,
// tests/dxf/corpus_gdal_compare.cpp with tests/tools/gdal_compare.py, tests/dxf/corpus_AppDataRoutesTest.cpp,
// tests/dxf/corpus_conversion_outputs.cpp): their tables of accepted differences, the sources a judge cannot read and
// the inputs refused by design, the run of a comparison tool over pairs of files on a few workers, its figures, and
// the conversions of the sample drawings, made once per test process and set of samples (SampleConversions) through
// the test converter in lists (one process converts a few files), a few workers at a time, into a folder that lives
// as long as the process.
#pragma once

#include <algorithm>
#include <iterator>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/DrawingCompare.h"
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
    // "end<tab>STATUS<tab>IN<tab>REASONS" after each file, in the list's order (one input can stand in a list twice:
    // the DXF and the DWG of one version).
    std::vector<std::tuple<std::string, int, std::string>> ended;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("end\t")) continue;
      const size_t tab1 = line.find('\t', 4), tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
      if (tab2 == std::string::npos) continue;
      ended.emplace_back(line.substr(tab1 + 1, tab2 - tab1 - 1), std::atoi(line.c_str() + 4), line.substr(tab2 + 1));
    }
    for (size_t j = 0; j < lists[k].second.size(); ++j) {
      TConversion& conversion = AConversions[lists[k].second[j]];
      if (j < ended.size() && std::get<0>(ended[j]) == conversion.In.string()) {
        conversion.Status = std::get<1>(ended[j]);
        conversion.Reasons = std::get<2>(ended[j]);
      } else {
        conversion.Reasons = "the conversion process stopped (exit status " + std::to_string(status) + ")";
      }
    }
  });
}

// Whether a conversion wrote its file (a refused input, status 3, wrote none; warnings, status 4, are fine).
inline bool Written(const TConversion& AConversion)
{
  return (AConversion.Status == 0 || AConversion.Status == 4) && fs::exists(AConversion.Out);
}

// Which warnings of a conversion WarningsOf gives: all, the reader's (those without a writer's version) or the
// writer's.
enum class TWarningsOf { All, Reader, Writer };

// The warnings of a conversion's reasons ("IN: warning: [VERSION: ]TEXT ..." on one line), each without the input, the
// "warning: " and the writer's version.
inline std::multiset<std::string> WarningsOf(const TConversion& AConversion, TWarningsOf AOf = TWarningsOf::All)
{
  std::multiset<std::string> warnings;
  const std::string mark = AConversion.In.string() + ": warning: ";
  const std::string& text = AConversion.Reasons;
  for (size_t at = text.find(mark); at != std::string::npos;) {
    const size_t from = at + mark.size();
    const size_t next = text.find(mark, from);
    std::string warning = text.substr(from, next == std::string::npos ? std::string::npos : next - from);
    while (!warning.empty() && warning.back() == ' ') warning.pop_back();
    const bool writer = warning.size() > 8 && warning.starts_with("AC10") && warning.compare(6, 2, ": ") == 0;
    if (writer) warning.erase(0, 8);
    if (AOf == TWarningsOf::All || writer == (AOf == TWarningsOf::Writer)) warnings.insert(warning);
    at = next;
  }
  return warnings;
}

// The sets of sample drawings, each judged by tests of its own (ctest runs them as shares side by side, and a test
// process converts only the drawings of the sets its tests take):
//   Samples  everything but outside/: the DXF samples, and the DWG samples with a companion DXF;
//   Outside  the drawings of other writers in outside/ (DXF and DWG, none with a companion) but the part library, in
//            two halves (OutsideFirstHalf, OutsideSecondHalf);
//   Library  the part library outside/cad-program-library (of the fixed share qtest::FilesWithExtension takes), in
//            two halves (LibraryFirstHalf, LibrarySecondHalf);
//   Sweep    the sweep drawings tests/tools/sweep_drawings.py writes into the conversions' folder: one drawing per DXF
//            version read (binary too for R12 and R2013) in which every attribute python3-ezdxf defines holds a
//            value other than its default;
//   Broken   the broken drawings tests/tools/broken_drawings.py writes there: one small drawing per rule a written
//            file must keep, each breaking that rule alone (converted as the sweep drawings are, and to R2004 and
//            R2007 besides);
//   Invalid  the invalid drawings tests/tools/invalid_drawings.py writes there: a record per attribute python3-ezdxf
//            validates holding a value its validator refuses, a header variable per field holding a value outside
//            it (converted as the sweep drawings are).
// A half is a stable rule, so that each is a test of its own whatever the machine: of the set's files of one
// extension, sorted, the first half takes those at the places 0, 2, 4 ..., the second those at 1, 3, 5 ...
enum class TSampleSet {
  Samples,
  OutsideFirstHalf,
  OutsideSecondHalf,
  LibraryFirstHalf,
  LibrarySecondHalf,
  Sweep,
  Broken,
  Invalid
};

// The files of AEXTENSION (lower-case, with the dot) of a set of samples other than the sweep, sorted.
inline std::vector<fs::path> FilesOfSet(const fs::path& ASamples, const std::string& AExtension, TSampleSet ASet)
{
  const bool library = ASet == TSampleSet::LibraryFirstHalf || ASet == TSampleSet::LibrarySecondHalf;
  const bool first = ASet == TSampleSet::OutsideFirstHalf || ASet == TSampleSet::LibraryFirstHalf;
  std::vector<fs::path> files;
  size_t place = 0;
  for (const fs::path& file : qtest::FilesWithExtension(ASamples, AExtension)) {
    const std::string name = file.lexically_relative(ASamples).generic_string();
    const bool outside = name.starts_with("outside/"), ofLibrary = name.starts_with("outside/cad-program-library/");
    if (ASet == TSampleSet::Samples ? outside : !outside || ofLibrary != library) continue;
    if (ASet == TSampleSet::Samples || (place++ % 2 == 0) == first) files.push_back(file);
  }
  return files;
}

// The folder a sample is counted under in the figures: its folder below the samples ("dwg-dxf", "ezdxf-examples"), or
// below outside/ ("outside/gis-dxf").
inline std::string SampleFolder(const fs::path& ASamples, const fs::path& AFile)
{
  const fs::path relative = AFile.lexically_relative(ASamples);
  auto part = relative.begin();
  std::string folder = part == relative.end() ? std::string() : part->string();
  if (folder == "outside" && ++part != relative.end() && std::next(part) != relative.end())
    folder += "/" + part->string();
  return folder;
}

// The files written of one sample, by form, each only when its conversion wrote it: "AC1009", "AC1015", "AC1027" and
// the sample's own version for the DXF of a version, "dwg" for the R2000 DWG, "dwg_AC1015" or "dwg_AC1027" for the DXF
// of that DWG. Every conversion tried is kept by form with its status and reasons (a refused input: status 3).
//   A DXF sample:                     its own version, AC1015, AC1009, AC1027, DWG and that DWG as AC1015;
//   a DWG sample with a companion:    the companion's version, AC1015, DWG and that DWG as AC1015;
//   a DXF drawing of outside/:        AC1027, AC1015, AC1009, DWG and that DWG as AC1027;
//   a DWG drawing of outside/:        AC1027, AC1015, DWG and that DWG as AC1027;
//   a sweep drawing:                  its own version, AC1027, AC1015, AC1009, DWG and that DWG as AC1027;
//   a broken drawing:                 as a sweep drawing, and AC1018 and AC1021;
//   an invalid drawing:               as a sweep drawing.
struct TSample {
  fs::path Source;
  std::string Folder;   // as SampleFolder gives it (a sweep, broken or invalid drawing: its file's stem)
  std::string Version;  // the writer's version for the sample's own
  bool FromDWG = false;
  bool Outside = false;  // a drawing of outside/ or a sweep drawing: no companion, back to AC1027
  bool Sweep = false;  // a sweep, broken or invalid drawing
  fs::path Companion;  // of a DWG sample
  std::string Back;    // the version the DWG written is converted back to: AC1015 for the samples, AC1027 for outside/
  std::map<std::string, fs::path> Written;
  std::map<std::string, TConversion> Tried;  // by form, every conversion tried
};

struct TSampleConversions {
  std::unique_ptr<qtest::TempDir> Dir;
  std::vector<TSample> Samples;
  std::vector<std::string> NotConverted;  // what could not be converted: IN -> OUT: reasons
  std::string GeneratorFailure;            // of the sweep: what its generator said when it failed (else empty)
};

// The drawings written into AFolder by a generator of tests/tools (sweep_drawings.py, which reads each back with ezdxf's
// strict reader and audit; broken_drawings.py; invalid_drawings.py); AFailure gets what the generator said when it did
// not write them all.
inline std::vector<fs::path> SweepDrawings(const fs::path& AFolder, std::string& AFailure,
                                           const std::string& AGenerator = "sweep_drawings.py")
{
  int status = 0;
  const std::string generator = std::string(QUORVEX_SOURCE_DIR) + "/tests/tools/" + AGenerator;
  const std::string output = qtest::RunProcess(
      "/usr/bin/python3 " + qtest::ShellQuote(generator) + " " + qtest::ShellQuote(AFolder.string()), status);
  if (status != 0) AFailure = AGenerator + " exited " + std::to_string(status) + ": " + output;
  std::vector<fs::path> drawings;
  if (fs::exists(AFolder))
    for (const auto& entry : fs::directory_iterator(AFolder))
      if (entry.path().extension() == ".dxf") drawings.push_back(entry.path());
  std::sort(drawings.begin(), drawings.end());
  return drawings;
}

// The conversions every sample of ASet gets (above), made on the first call for the set.
inline const TSampleConversions& SampleConversions(const fs::path& ASamples, TSampleSet ASet = TSampleSet::Samples)
{
  static std::map<TSampleSet, TSampleConversions> sets;
  TSampleConversions& made = sets[ASet];
  if (made.Dir) return made;
  made.Dir = std::make_unique<qtest::TempDir>();
  const fs::path dir = made.Dir->Path();
  const unsigned workers = qtest::CorpusWorkers();
  const bool outside = ASet != TSampleSet::Samples;
  const bool broken = ASet == TSampleSet::Broken, invalid = ASet == TSampleSet::Invalid;
  const bool sweep = ASet == TSampleSet::Sweep || broken || invalid;
  const std::string back = outside ? "AC1027" : "AC1015";
  std::vector<TConversion> first, second;
  std::vector<std::vector<std::pair<std::string, size_t>>> formsOf;  // per sample: form, index in first
  const auto add = [&](TSample AEntry, std::vector<std::string> AVersions, const std::string& ABase) {
    std::sort(AVersions.begin(), AVersions.end());
    AVersions.erase(std::unique(AVersions.begin(), AVersions.end()), AVersions.end());
    std::vector<std::pair<std::string, size_t>> forms;
    for (const std::string& version : AVersions) {
      forms.emplace_back(version, first.size());
      first.emplace_back(AEntry.Source, ABase + "_" + version + ".dxf", version);
    }
    forms.emplace_back("dwg", first.size());
    first.emplace_back(AEntry.Source, ABase + ".dwg", "AC1015");
    second.emplace_back(ABase + ".dwg", ABase + "_dwg_" + back + ".dxf", back);
    AEntry.Folder = sweep ? AEntry.Source.stem().string() : SampleFolder(ASamples, AEntry.Source);
    AEntry.Outside = outside;
    AEntry.Sweep = sweep;
    AEntry.Back = back;
    made.Samples.push_back(std::move(AEntry));
    formsOf.push_back(std::move(forms));
  };
  const std::vector<fs::path> dxfSamples =
      broken    ? SweepDrawings(dir / "broken", made.GeneratorFailure, "broken_drawings.py")
      : invalid ? SweepDrawings(dir / "invalid", made.GeneratorFailure, "invalid_drawings.py")
      : sweep ? SweepDrawings(dir / "sweep", made.GeneratorFailure)
              : FilesOfSet(ASamples, ".dxf", ASet);
  for (size_t i = 0; i < dxfSamples.size(); ++i) {
    const fs::path& sample = dxfSamples[i];
    TSample entry;
    entry.Source = sample;
    entry.Version = WriterVersionFor(DeclaredVersion(sample));
    std::vector<std::string> versions = {"AC1015", "AC1009", "AC1027"};
    if (!outside || sweep) versions.push_back(entry.Version);
    if (broken) versions.insert(versions.end(), {"AC1018", "AC1021"});
    add(entry, versions, (dir / ("dxf" + std::to_string(i) + "_" + sample.stem().string())).string());
  }
  const std::vector<fs::path> dwgSamples = sweep ? std::vector<fs::path>() : FilesOfSet(ASamples, ".dwg", ASet);
  for (size_t i = 0; i < dwgSamples.size(); ++i) {
    const fs::path& sample = dwgSamples[i];
    fs::path companion = sample;
    companion.replace_extension(".dxf");
    if (!outside && !fs::exists(companion)) continue;
    TSample entry;
    entry.Source = sample;
    entry.FromDWG = true;
    std::vector<std::string> versions = {"AC1015", outside ? "AC1027" : ""};
    if (!outside) {
      entry.Companion = companion;
      entry.Version = WriterVersionFor(DeclaredVersion(companion));
      versions.back() = entry.Version;
    }
    add(entry, versions, (dir / ("dwg" + std::to_string(i) + "_" + sample.stem().string())).string());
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
      TSample& sample = made.Samples[s];
      const TConversion& c = first[index];
      sample.Tried.emplace(form, c);
      if (!Written(c)) continue;
      sample.Written[form] = c.Out;
      if (form != "dwg") continue;
      const auto it = secondByIn.find(c.Out.string());
      if (it == secondByIn.end()) continue;
      sample.Tried.emplace("dwg_" + back, *it->second);
      if (Written(*it->second)) sample.Written["dwg_" + back] = it->second->Out;
    }
  return made;
}

// The warnings of the conversions that made the file of AForm of ASample (SampleConversions), as WarningsOf gives
// them: the DXF of our DWG ("dwg_AC1027") was made by two, the DWG's and its own.
inline std::vector<std::string> FormWarnings(const TSample& ASample, const std::string& AForm)
{
  std::vector<std::string> warnings;
  for (const std::string& form : {AForm.starts_with("dwg_") ? std::string("dwg") : std::string(), AForm})
    if (const auto it = ASample.Tried.find(form); !form.empty() && it != ASample.Tried.end())
      for (const std::string& warning : WarningsOf(it->second)) warnings.push_back(warning);
  return warnings;
}

// What kind of difference an accepted row takes: a loss, which the conversion must have said in a warning that the
// pattern matches (Warned: fnmatch, a whole warning as WarningsOf gives it; several separated by "|", any of them),
// or no loss (NoLoss: the same value written another way, a value the judge cannot read, what a writer gives anew;
// the row's reason says why).
struct TWarning {
  const char* Pattern;  // nullptr: no loss
};
inline constexpr TWarning NoLoss{nullptr};
constexpr TWarning Warned(const char* APattern) { return TWarning{APattern}; }

// A difference a comparison accepts: on the routes, kinds and attributes the patterns match (fnmatch), when the
// conditions hold (the tool's WHEN: "any", or conditions separated by ";"), the warning it needs, and why.
struct TAcceptedDifference {
  const char* Route;
  const char* Kind;
  const char* Attribute;
  const char* When;
  TWarning Warning;
  const char* Reason;
};

// A pair a comparison tool compares: the route, the reference ("": the converted file is only read), the converted
// file, the folder it is counted under, and the warnings of the conversions that made the converted file
// (FormWarnings), which the rows that name a warning are held to.
struct TPair {
  std::string Route, Reference, Converted, Folder;
  std::vector<std::string> Warnings;
};

// A source a judge cannot read itself, judged by the others: the judge ("ezdxf" for the property comparison and the
// data of other applications, "GDAL", "libredwg-web"), the file below the samples folder, a part of what the judge
// says, and why the judge cannot read it. The comparison of that judge must fail on each pair whose reference the
// source is with what it says (a row goes when the judge reads the file). A row that says nothing ("") is a source
// the judge reads, but not as the file holds it: its pairs go to the judge without the source (the file written is
// only read, audited or opened).
struct TUnreadableSource {
  const char* Judge;
  const char* File;
  const char* Says;
  const char* Reason;
};

inline const std::vector<TUnreadableSource> kUnreadableSources = {
    // Damaged files of a DXF library's integration data, which python3-ezdxf refuses even with recover.
    {"ezdxf", "outside/ezdxf-integration/issue1106.dxf", "name has to be a string", "a table entry without a name (group 2): python3-ezdxf refuses the file"},
    {"ezdxf", "outside/ezdxf-integration/layout_broken_links.dxf", "'FFFA'", "a layout whose block record names a handle no record has (FFFA): python3-ezdxf refuses the file"},
    {"ezdxf", "outside/ezdxf-integration/layout_broken_links_2.dxf", "'FFFA'", "a layout whose block record names a handle no record has (FFFA): python3-ezdxf refuses the file"},
    {"ezdxf", "outside/ezdxf-integration/layout_missing_block_record.dxf", "'2F'", "a layout names a block record the file does not hold (2F): python3-ezdxf refuses the file"},
    {"ezdxf", "outside/ezdxf-integration/r12_blocks_with_no_names.dxf", "has no attribute 'lower'", "BLOCKs without a name (group 2): python3-ezdxf refuses the file"},
    {"ezdxf", "outside/ezdxf-integration/r2000_blocks_with_no_name_and_no_block_record.dxf", "name has to be a string", "BLOCKs without a name and without a block record: python3-ezdxf refuses the file"},
    {"ezdxf", "outside/ezdxf-integration/r2000_blocks_with_no_names.dxf", "name has to be a string", "BLOCKs without a name (group 2): python3-ezdxf refuses the file"},
    {"ezdxf", "outside/gis-dxf/hatch.dxf", "list index out of range", "an ENTITIES section alone, followed by a SECTION without name or end before its EOF: python3-ezdxf's recover fails on it"},
    {"ezdxf", "outside/js-parser-dxf/blocks.dxf", "has no attribute 'get_xlist'", "a BLOCKS section alone, whose blocks name block records the file does not hold: python3-ezdxf refuses the file"},
    {"ezdxf", "outside/js-parser-dxf/tables.dxf", "name has to be a string", "a TABLES section alone, with a table entry without a name: python3-ezdxf refuses the file"},
    // Layer names with \U+XXXX escapes (a form the format defines, for ü), which python3-ezdxf takes as written and
    // refuses on an MTEXT: "\" is no character of its layer names.
    {"ezdxf", "outside/cad-program-2/libraries/templates/metric/dl3dl/DIN-A3-Querformat-Rahmen-mit PK.dxf", "for attribute \"layer\" in entity MTEXT", "the layer of an MTEXT is named with a \\U+00fc escape: python3-ezdxf refuses the file"},
    {"ezdxf", "outside/cad-program-2/libraries/templates/metric/dl3dl/Vorlage_Qcad_Din6771-1_quer_A4.dxf", "for attribute \"layer\" in entity MTEXT", "the layer of an MTEXT is named with a \\U+00fc escape: python3-ezdxf refuses the file"},
    // Files of R12 that hold records of R13 and later in their R13 form, with subclass markers (100): python3-ezdxf
    // reads an R12 file by R12's record layout and loses what follows a marker (the layer, flags, widths, tags,
    // heights of these records), or leaves the record out.
    {"ezdxf", "outside/gis-dxf/attrib.dxf", "", "R12 with ATTDEF and ATTRIB records in their R13 form: python3-ezdxf loses their tags, prompts, heights and alignments"},
    {"ezdxf", "outside/gis-dxf/closed_polyline_with_bulge.dxf", "", "R12 with an LWPOLYLINE (R14): python3-ezdxf loses its layer, flags and width"},
    {"ezdxf", "outside/gis-dxf/spline_closed.dxf", "", "R12 with a SPLINE (R13): python3-ezdxf loses its flags and tangents"},
    {"ezdxf", "outside/gis-dxf/spline_weight.dxf", "", "R12 with SPLINEs (R13): python3-ezdxf loses their flags"},
    {"ezdxf", "outside/js-parser-dxf/splines.dxf", "", "R12 with SPLINEs (R13): python3-ezdxf loses their layer and flags"},
    {"ezdxf", "outside/js-parser-dxf/arcs-as-splines.dxf", "", "a file without a header (R12 by default) with SPLINEs in their R13 form: python3-ezdxf leaves them out"},
    // A damaged file with two block records of each space's name, the first named by its LAYOUT, the second taking
    // the BLOCK (which names no record) by its name: python3-ezdxf's recover makes the first the model space and puts
    // the file's one entity, a SPLINE of the ENTITIES section, in the block of the second, which no layout shows; our
    // reader gives the layout "Model" the model space that holds the spline, with a warning.
    {"ezdxf", "outside/cad-program-2/support/data/tests/spline/spline007.dxf", "", "two block records of each space's name: python3-ezdxf's model space is the empty first, the file's spline in a block of the second that no layout shows"},
    // A damaged file whose records share handles: each judge keeps a different one of each pair (python3-ezdxf's
    // recover renumbers 46 of them, GDAL reads the dimensions' blocks of the handles it took), so that matching by
    // handle compares other records; our reader gives each record that repeats a handle a new one and warns.
    {"ezdxf", "outside/ezdxf-integration/duplicate_handles.dxf", "", "records that repeat the handles of others: matched by handle, the judge's records are other records"},
    {"GDAL", "outside/ezdxf-integration/duplicate_handles.dxf", "", "records that repeat the handles of others: matched by handle, the judge's records are other records"},
    // GDAL's DXF driver reads text DXF with a HEADER or ENTITIES section: not binary DXF, not a file of one section.
    {"GDAL", "outside/ezdxf-integration/bin_dxf_r12.dxf", "GDAL cannot open the file", "binary DXF, which GDAL's DXF driver does not read"},
    {"GDAL", "outside/ezdxf-integration/bin_dxf_r13.dxf", "GDAL cannot open the file", "binary DXF, which GDAL's DXF driver does not read"},
    {"GDAL", "outside/ezdxf-integration/bin_dxf_r14.dxf", "GDAL cannot open the file", "binary DXF, which GDAL's DXF driver does not read"},
    {"GDAL", "outside/ezdxf-integration/bin_dxf_r2000.dxf", "GDAL cannot open the file", "binary DXF, which GDAL's DXF driver does not read"},
    {"GDAL", "outside/netdxf/sample_binary.dxf", "GDAL cannot open the file", "binary DXF, which GDAL's DXF driver does not read"},
    {"GDAL", "outside/js-parser-dxf/blocks.dxf", "GDAL cannot open the file", "a BLOCKS section alone, which GDAL does not take for DXF"},
    {"GDAL", "outside/js-parser-dxf/blocks2.dxf", "GDAL cannot open the file", "a BLOCKS section alone, which GDAL does not take for DXF"},
    {"GDAL", "outside/js-parser-dxf/header.dxf", "GDAL cannot open the file", "a HEADER section alone: GDAL reports an error at its end and opens nothing"},
    {"GDAL", "outside/js-parser-dxf/tables.dxf", "GDAL cannot open the file", "a TABLES section alone: GDAL reports an error at its end and opens nothing"},
    // A damaged file with an ENDSEC outside any section after its first entities: GDAL reads the entities before it
    // only, our reader all of them with a warning (as python3-ezdxf's recover does).
    {"GDAL", "outside/ezdxf-integration/recover01.dxf", "", "an ENDSEC outside any section: GDAL stops at it, 1,441 of the file's lines after it"},
    // R2000 files whose hatches have spline edges, which give no fit-point count (97, which came with R2010): GDAL
    // reads a spline edge only with that count, so it reads such a hatch on into the records after it (their features
    // take its fill and give it their points; in TGL31031_2.dxf its BLOCKS section becomes 3 blocks of the file's 51).
    {"GDAL", "outside/cad-program-2/libraries/templates/metric/dl3dl/05.dxf", "", "hatches with spline edges without a fit-point count: GDAL reads each on into the records after it"},
    {"GDAL", "outside/cad-program-2/libraries/templates/metric/dl3dl/08.dxf", "", "hatches with spline edges without a fit-point count: GDAL reads each on into the records after it"},
    {"GDAL", "outside/cad-program-2/libraries/templates/metric/dl3dl/TGL31031_2.dxf", "", "hatches with spline edges without a fit-point count: GDAL reads each on into the records after it, its BLOCKS section as 3 blocks of 51"},
    {"GDAL", "outside/cad-program-2/libraries/templates/metric/dl3dl/Vl_archi-1.dxf", "", "hatches with spline edges without a fit-point count: GDAL reads each on into the records after it"},
    {"GDAL", "outside/cad-program-2/libraries/templates/metric/dl3dl/Vorlage_elt_2.dxf", "", "hatches with spline edges without a fit-point count: GDAL reads each on into the records after it"},
    // A damaged file whose HEADER has no ENDSEC: GDAL reads on through its TABLES section as header variables, so it
    // knows none of its layers and draws the one spline without layer 0's true colour and weight.
    {"GDAL", "outside/cad-program-2/support/data/tests/spline/spline007.dxf", "", "a HEADER without ENDSEC: GDAL reads no layer of the file"},
    // GDAL's CAD driver (libopencad) reads DWG of R2000 and older.
    {"GDAL", "outside/cad-program-dwg/tarch/t1.dwg", "GDAL cannot open the file", "R2013 DWG, newer than GDAL's CAD driver reads"},
    {"GDAL", "outside/cad-program-2/libraries/templates/imperial/din_a3_foot_landscape.dwg", "GDAL cannot open the file", "R2007 DWG, newer than GDAL's CAD driver reads"},
    {"GDAL", "outside/cad-program-2/libraries/templates/imperial/din_a3_inch_landscape.dwg", "GDAL cannot open the file", "R2007 DWG, newer than GDAL's CAD driver reads"},
    {"GDAL", "outside/cad-program-2/libraries/templates/imperial/din_a3_inch_portrait.dwg", "GDAL cannot open the file", "R2007 DWG, newer than GDAL's CAD driver reads"},
    {"GDAL", "outside/cad-program-2/support/data/examples/oda_conversion.dwg", "GDAL cannot open the file", "R2007 DWG, newer than GDAL's CAD driver reads"},
};

// Whether AJudge reads ASource as the file holds it: false for a source listed above with nothing the judge says.
inline bool JudgeReadsFaithfully(const fs::path& ASamples, const fs::path& ASource, const char* AJudge)
{
  const std::string file = ASource.lexically_relative(ASamples).generic_string();
  for (const TUnreadableSource& row : kUnreadableSources)
    if (AJudge == std::string(row.Judge) && file == row.File && *row.Says == 0) return false;
  return true;
}

// An input a conversion does not write: the file below the samples folder (a shell pattern), the form (CorpusCompare's
// forms: "*" for all), a part of the reason the converter gives, and why. Refused by design: what our readers refuse
// (status 3) with the reason they give. Open: a write that fails on a fault (status 1), a row to remove with its fix.
struct TNotWritten {
  const char* File;
  const char* Form;
  const char* Says;
  const char* Reason;
};

inline const std::vector<TNotWritten> kRefusedByDesign = {
    {"dwg-dxf/r1.4/entities.dxf", "*", "Invalid group code \"EXTENTS,1\"", "the R1.4 file is a text dump of the drawing's records, no DXF"},
    {"dwg-dxf/r1.4/entities.dwg", "*", "Unsupported old DWG version ID: \"AC1.40\"", "R1.4 DWG files are older than any release the reader reads"},
    {"dwg-dxf/*2018*.dwg", "*", "Unsupported new DWG version ID: \"AC1032\"", "R2018 DWG files are newer than any release the reader reads"},
    {"outside/cad-program-dwg/blockvisibility.dwg", "*", "Unsupported new DWG version ID: \"AC1032\"", "R2018 DWG files are newer than any release the reader reads"},
    {"outside/cad-program-dwg/dynblock_point.dwg", "*", "Unsupported new DWG version ID: \"AC1032\"", "R2018 DWG files are newer than any release the reader reads"},
    {"outside/cad-program-dwg/dynblock_r2018.dwg", "*", "Unsupported new DWG version ID: \"AC1032\"", "R2018 DWG files are newer than any release the reader reads"},
    {"outside/cad-program-dwg/large_radial.dwg", "*", "Unsupported new DWG version ID: \"AC1032\"", "R2018 DWG files are newer than any release the reader reads"},
    {"outside/cad-program-dwg/mpolygon_solid.dwg", "*", "Unsupported new DWG version ID: \"AC1032\"", "R2018 DWG files are newer than any release the reader reads"},
    {"outside/cad-program-dwg/rtext_arctext.dwg", "*", "Unsupported new DWG version ID: \"AC1032\"", "R2018 DWG files are newer than any release the reader reads"},
    {"outside/gis-dxf/clusterfuzz-testcase-minimized-shape_fuzzer-*.dxf", "*", "Invalid group code \"***NEWFILE***:my.shp\"", "a fuzzer's case of a shapefile reader: no DXF (its first line is no group code)"},
};

inline const std::vector<TNotWritten> kNotWrittenOpen = {
};

// The DXF files written of a sample that our reader does not read back, each on a fault (OPEN: a row goes with its
// fix): the sample, the form (a shell pattern; "AC10*" the DXF written of it directly), a part of the reader's
// refusal, the fault.
inline const std::vector<TNotWritten> kReadBackOpen = {
};


// What a comparison found over all pairs: per (route, list, kind, attribute) the count and an example, per route and
// per (folder, route) the pairs, what was compared, and the tool's figures by list.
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
  // The differences taken by rows that name a warning, by {route, the row's list, route, kind, attribute, when and
  // warning}: where the pair's conversions printed it, and where they did not (each an example).
  std::map<std::vector<std::string>, long> Warned;
  std::map<std::vector<std::string>, TRow> Unwarned;
  std::map<std::string, TRoute> Routes;
  std::map<std::pair<std::string, std::string>, TRoute> Groups;  // (folder, route)
  std::map<std::string, int> Unused;  // an accepted row -> the workers that found no use for it
  std::map<std::pair<std::string, std::string>, std::pair<long, long>> Kept;  // (route, what) -> held, kept
  std::vector<std::string> Errors;
  std::vector<std::array<std::string, 3>> Unreadable;  // route, reference, what the judge said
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

inline void AddFigures(TFindings::TRoute& ARoute, const std::vector<std::string>& AFields, size_t AFirst)
{
  ARoute.Pairs += std::stol(AFields[AFirst]);
  ARoute.Compared += std::stol(AFields[AFirst + 1]);
  std::string lists = AFields[AFirst + 2] + "|other=" + AFields[AFirst + 3];
  for (char& c : lists)
    if (c == '|') c = '\t';
  for (const std::string& item : Fields(lists))
    if (const size_t eq = item.rfind('='); eq != std::string::npos)
      ARoute.ByList[item.substr(0, eq)] += std::stol(item.substr(eq + 1));
}

// One worker's output of the tool: "diff", "route" (ROUTE, pairs, compared, LIST=N|..., other), "group" (FOLDER and
// the route's fields), "unused", "kept" (ROUTE, WHAT, held, kept), "error" (ROUTE, REFERENCE, CONVERTED,
// "reference: " or "converted: " and the reason), "audit" (ROUTE, CONVERTED, what the strict read or the audit found),
// "warned" and "unwarned" (ROUTE, the row's six fields, the count; an unwarned row's example after them).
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
      AddFigures(AFindings.Routes[f[1]], f, 2);
    } else if (f[0] == "group" && f.size() == 7) {
      AddFigures(AFindings.Groups[{f[1], f[2]}], f, 3);
    } else if ((f[0] == "warned" || f[0] == "unwarned") && f.size() >= 9) {
      const std::vector<std::string> key(f.begin() + 1, f.begin() + 8);
      if (f[0] == "warned") {
        AFindings.Warned[key] += std::stol(f[8]);
      } else {
        TFindings::TRow& row = AFindings.Unwarned[key];
        row.Count += std::stol(f[8]);
        if (row.Example.empty())
          for (size_t i = 9; i < f.size(); ++i) row.Example += (i > 9 ? " | " : "") + f[i];
      }
    } else if (f[0] == "unused") {
      ++AFindings.Unused[line.substr(7)];
    } else if (f[0] == "kept" && f.size() == 5) {
      std::pair<long, long>& kept = AFindings.Kept[{f[1], f[2]}];
      kept.first += std::stol(f[3]);
      kept.second += std::stol(f[4]);
    } else if (f[0] == "error" && f.size() >= 5 && f[4].starts_with("reference: ")) {
      AFindings.Unreadable.push_back({f[1], f[2], f[4].substr(11)});
    } else if (f[0] == "error" || f[0] == "audit") {
      AFindings.Errors.push_back(line);
    } else {
      AFindings.Errors.push_back("unexpected output of the comparison: " + line);
    }
  }
}

// Prints each folder's figures by route: pairs, what was compared, and the tool's figures by list.
inline void PrintGroupFigures(const TFindings& AFindings, const char* ACompared)
{
  for (const auto& [key, figures] : AFindings.Groups) {
    std::printf("figures\t%s\t%s\t%ld pairs\t%ld %s compared", key.first.c_str(), key.second.c_str(), figures.Pairs,
                figures.Compared, ACompared);
    for (const auto& [list, count] : figures.ByList) std::printf("\t%s %ld", list.c_str(), count);
    std::printf("\n");
  }
}

// The warning column of an accepted row in the tools' table: its pattern, or "(no loss)".
inline std::string WarningColumn(const TAcceptedDifference& ARow)
{
  return ARow.Warning.Pattern ? ARow.Warning.Pattern : "(no loss)";
}

// Runs ATOOL ("pairs LIST --all --accept TABLE") over the pairs on the corpus workers, each pair with a file of its
// warnings: the pairs of one reference stay together (it is read once), the workers take every worker-th reference.
// Prints each route's figures (ACOMPARED names what the tool compares: "values", "features") and rows, each folder's
// figures, what the tool counts as kept, the conversions that failed, the accepted rows no difference needed and the
// differences taken by rows that name a warning; fails the test on an error, on every difference no row takes, on
// every difference taken by a row whose warning the pair's conversions did not print, on a reference the judge cannot
// read that AUNREADABLE does not list for AJUDGE with what the judge says, and on a listed one the judge reads.
inline TFindings ComparePairs(const std::string& ATool, const std::vector<TPair>& APairs,
                              const std::vector<std::pair<const char*, const std::vector<TAcceptedDifference>*>>& ALists,
                              const fs::path& ADir, const char* ACompared, const std::vector<std::string>& ANotConverted,
                              const fs::path& ASamples, const char* AJudge,
                              const std::vector<TUnreadableSource>& AUnreadable)
{
  const unsigned workers = qtest::CorpusWorkers();
  const fs::path table = ADir / "accepted.tsv";
  {
    std::ofstream out(table);
    for (const auto& [list, rows] : ALists)
      for (const TAcceptedDifference& row : *rows)
        out << list << "\t" << row.Route << "\t" << row.Kind << "\t" << row.Attribute << "\t" << row.When << "\t"
            << WarningColumn(row) << "\t" << row.Reason << "\n";
  }
  std::map<std::string, std::vector<size_t>> byReference;
  for (size_t i = 0; i < APairs.size(); ++i) byReference[APairs[i].Reference].push_back(i);
  std::vector<std::string> pairLists(workers);
  size_t next = 0;
  for (const auto& [reference, indices] : byReference) {
    for (size_t i : indices) {
      const TPair& pair = APairs[i];
      const fs::path warnings = ADir / ("warnings" + std::to_string(i) + ".txt");
      std::ofstream out(warnings);
      for (const std::string& warning : pair.Warnings) out << warning << "\n";
      pairLists[next % workers] += pair.Route + "\t" + pair.Reference + "\t" + pair.Converted + "\t" + pair.Folder +
                                   "\t" + warnings.string() + "\n";
    }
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
  PrintGroupFigures(findings, ACompared);
  for (const auto& [key, kept] : findings.Kept)
    std::printf("kept\t%s\t%s\t%ld of %ld\n", key.first.c_str(), key.second.c_str(), kept.second, kept.first);
  for (const std::string& line : ANotConverted) std::printf("not converted: %s\n", line.c_str());
  for (const auto& [row, count] : findings.Unused)
    if (count == static_cast<int>(workers)) std::printf("accepted row that took no difference: %s\n", row.c_str());
  // The rows that name a warning: the differences each took where the warning was printed.
  for (const auto& [key, count] : findings.Warned)
    std::printf("warned\t%s\t%ld\t%s\t%s\t%s\t%s\n", key[0].c_str(), count, key[3].c_str(), key[4].c_str(),
                key[5].c_str(), key[6].c_str());

  for (const std::string& error : findings.Errors) ADD_FAILURE() << error;
  for (const auto& [key, row] : findings.Rows)
    if (key[1] == "other")
      ADD_FAILURE() << key[0] << ": " << row.Count << " differences of " << key[2] << " " << key[3]
                    << " that no accepted row takes, for example " << row.Example;
  for (const auto& [key, row] : findings.Unwarned)
    ADD_FAILURE() << key[0] << ": unwarned: " << row.Count << " differences taken by the row {" << key[2] << ", "
                  << key[3] << ", " << key[4] << ", " << key[5] << "} (" << key[1] << ") in pairs whose conversions "
                  << "printed no warning \"" << key[6] << "\", for example " << row.Example;
  // The references the judge could not read: each a listed source, with what the list says the judge says; and every
  // listed source that was a reference is one the judge could not read.
  std::set<std::string> references, refused;
  for (const TPair& pair : APairs) references.insert(fs::path(pair.Reference).lexically_relative(ASamples).generic_string());
  for (const auto& [route, reference, says] : findings.Unreadable) {
    const std::string file = fs::path(reference).lexically_relative(ASamples).generic_string();
    refused.insert(file);
    const auto listed = std::find_if(AUnreadable.begin(), AUnreadable.end(), [&](const TUnreadableSource& ARow) {
      return AJudge == std::string(ARow.Judge) && file == ARow.File;
    });
    if (listed == AUnreadable.end())
      ADD_FAILURE() << route << ": " << AJudge << " cannot read " << reference << ": " << says;
    else
      EXPECT_NE(says.find(listed->Says), std::string::npos) << route << ": " << reference << ": " << says;
  }
  for (const TUnreadableSource& row : AUnreadable)
    if (AJudge == std::string(row.Judge) && *row.Says != 0 && references.contains(row.File) && !refused.contains(row.File))
      ADD_FAILURE() << AJudge << " reads " << row.File << ", listed as a source it cannot read (" << row.Reason << ")";
  return findings;
}

}  // namespace corpusconv
