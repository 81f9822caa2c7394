// What every conversion of the corpus comparisons (CorpusCompare.h) must be besides what the comparisons judge: an
// input not written is one listed, refused by design with its reason (or failing on an open fault); every DXF file
// written reads back in our reader (the test converter reading it) with no warning its conversion did not give, and
// every DWG written is read back (as the DXF written of it) with no warning its writing did not give; every DWG
// written decodes in libredwg-web (tests/tools/dwg-readers) with no error bit beyond the one AutoCAD's own files show
// (64); of a DWG drawing of outside/ that libredwg-web reads, our DWG holds the layers and the entities per type it
// finds in the source, but for the kinds no reader keeps; and libredwg-web reads the DWG of each sweep, broken and
// invalid drawing with the entities per type our reader reads of it.
#include <gtest/gtest.h>

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <cctype>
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

namespace outputscorpus {

namespace fs = std::filesystem;
using corpusconv::TNotWritten;
using corpusconv::TWarningsOf;
using corpusconv::WarningsOf;

// The kinds of a DWG source that our DWG of it holds as another kind or not at all by design (libredwg-web's type
// names): the kind written ("" for none), the warning the conversion must have printed (a pattern, fnmatch, of a whole
// warning as WarningsOf gives it) and why.
struct TTypeNotKept {
  const char* Written;
  const char* Warning;
  const char* Reason;
};
const std::map<std::string, TTypeNotKept> kTypesNotKept = {
    {"RAY", {"", "[0-9]* RAY entit* not converted: the drawing model holds no rays",
             "no reader keeps a ray: the DWG reader leaves it out with a warning"}},
    {"XLINE", {"", "[0-9]* XLINE entit* not converted: the drawing model holds no construction lines",
               "no reader keeps a construction line: the DWG reader leaves it out with a warning"}},
    {"ACAD_TABLE", {"INSERT", "[0-9]* ACAD_TABLE entit* as what * draw*",
                    "R2000 holds no table entity: the DWG reader reads a table as the insert of its block, with its "
                    "warning (a table of a DXF, which the model holds, the DWG writer writes so with its own)"}},
};

// The kinds of our DWG of a sweep drawing that libredwg-web's converter makes no entity of (its converter has none
// for them), which the comparison of the kinds it reads leaves out: the kind as drawing_compare.py's dwgkinds names
// it, and why.
const std::map<std::string, const char*> kKindsLibreDwgWebSkips = {
    {"MINSERT", "libredwg-web's converter makes no entity of an insert of several columns and rows (MINSERT)"},
    {"MINSERT ATTRIB", "the attributes of an insert libredwg-web's converter does not make (MINSERT)"},
    {"POLYLINE_MESH", "libredwg-web's converter makes no entity of a polygon mesh"},
    {"POLYLINE_PFACE", "libredwg-web's converter makes no entity of a polyface mesh"},
    {"MPOLYGON", "libredwg-web's converter makes no entity of an MPOLYGON"},
    {"TRACE", "libredwg-web's converter makes no entity of a TRACE"},
};

// A writer's warning as a kind of warning: each number in it as "N", without the example a last part (after ": ")
// quotes; and its first number (0 for none).
std::pair<std::string, long> WarningKind(const std::string& AWarning)
{
  std::string kind;
  const size_t last = AWarning.rfind(": ");
  const bool example = last != std::string::npos && AWarning.find('"', last) != std::string::npos;
  const size_t end = example ? last : AWarning.size();
  long first = -1;
  for (size_t i = 0; i < end;) {
    if (!std::isdigit(static_cast<unsigned char>(AWarning[i]))) {
      kind += AWarning[i++];
      continue;
    }
    size_t digits = i;
    while (digits < end && std::isdigit(static_cast<unsigned char>(AWarning[digits]))) ++digits;
    if (first < 0) first = std::stol(AWarning.substr(i, std::min<size_t>(digits - i, 15)));
    kind += "N";
    i = digits;
  }
  return {kind, std::max(first, 0L)};
}

const TNotWritten* Listed(const std::vector<TNotWritten>& ATable, const std::string& AFile, const std::string& AForm)
{
  for (const TNotWritten& row : ATable)
    if (fnmatch(row.File, AFile.c_str(), 0) == 0 && fnmatch(row.Form, AForm.c_str(), 0) == 0) return &row;
  return nullptr;
}

void OutputsOf(corpusconv::TSampleSet ASet)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const corpusconv::TSampleConversions& conversions = corpusconv::SampleConversions(samples, ASet);
  ASSERT_FALSE(conversions.Samples.empty());
  qtest::TempDir dir;

  // What was not written: each listed, with its reason; and each row of the lists that names a file of the set is used.
  std::set<const TNotWritten*> used;
  std::map<std::string, std::multiset<std::string>> given;  // a DXF written -> the warnings its conversion gave
  std::vector<corpusconv::TConversion> readBack;
  std::map<std::string, std::pair<std::string, std::string>> readBackOf;  // a DXF written -> its source and form
  std::vector<fs::path> dwgWritten;
  std::map<std::pair<std::string, std::string>, std::pair<long, long>> warned;  // (form, kind) -> drawings, counted
  for (const corpusconv::TSample& sample : conversions.Samples) {
    const std::string file = sample.Source.lexically_relative(samples).generic_string();
    for (const auto& [form, conversion] : sample.Tried) {
      if (corpusconv::Written(conversion)) continue;
      const std::vector<TNotWritten>& table =
          conversion.Status == 3 ? corpusconv::kRefusedByDesign : corpusconv::kNotWrittenOpen;
      const TNotWritten* row = Listed(table, file, form);
      if (!row) {
        ADD_FAILURE() << file << " (" << form << ") not written, status " << conversion.Status << ": "
                      << conversion.Reasons;
        continue;
      }
      used.insert(row);
      EXPECT_NE(conversion.Reasons.find(row->Says), std::string::npos) << file << " (" << form << "): " << row->Reason
                                                                      << ": " << conversion.Reasons;
    }
    for (const auto& [form, path] : sample.Written) {
      for (const std::string& warning : WarningsOf(sample.Tried.at(form), TWarningsOf::Writer)) {
        const auto [kind, count] = WarningKind(warning);
        ++warned[{form, kind}].first;
        warned[{form, kind}].second += count;
      }
      if (form == "dwg") {
        dwgWritten.push_back(path);
        continue;
      }
      std::multiset<std::string> warnings = WarningsOf(sample.Tried.at(form));
      if (form.starts_with("dwg_")) {
        // Reading our DWG gives no warning its writing did not give.
        const std::multiset<std::string> writing = WarningsOf(sample.Tried.at("dwg"));
        for (const std::string& warning : WarningsOf(sample.Tried.at(form), TWarningsOf::Reader))
          EXPECT_TRUE(writing.contains(warning))
              << file << ": our DWG of it reads with a warning its conversion did not give: " << warning;
        warnings.insert(writing.begin(), writing.end());
      }
      given[path.string()] = warnings;
      readBackOf[path.string()] = {file, form};
      readBack.emplace_back(path, "-", "AC1015");
    }
  }
  // Whether a row's file pattern names a drawing of the set (a row of another set's drawings is not judged here).
  const auto inSet = [&](const TNotWritten& ARow) {
    return std::any_of(conversions.Samples.begin(), conversions.Samples.end(), [&](const corpusconv::TSample& ASample) {
      return fnmatch(ARow.File, ASample.Source.lexically_relative(samples).generic_string().c_str(), 0) == 0;
    });
  };
  for (const std::vector<TNotWritten>* table : {&corpusconv::kRefusedByDesign, &corpusconv::kNotWrittenOpen})
    for (const TNotWritten& row : *table) {
      if (inSet(row)) {
        EXPECT_TRUE(used.contains(&row)) << row.File << " (" << row.Form << ") is written: " << row.Reason;
      }
    }

  // Every DXF written, read back by the test converter.
  corpusconv::Convert(readBack, dir.Path(), qtest::CorpusWorkers());
  size_t clean = 0;
  std::set<const TNotWritten*> readBackUsed;
  for (const corpusconv::TConversion& back : readBack) {
    const auto& [file, form] = readBackOf[back.In.string()];
    if (back.Status != 0 && back.Status != 4) {
      const TNotWritten* row = Listed(corpusconv::kReadBackOpen, file, form);
      if (!row)
        ADD_FAILURE() << file << " (" << form << "): " << back.In << " does not read back: " << back.Reasons;
      else
        EXPECT_NE(back.Reasons.find(row->Says), std::string::npos) << file << ": " << row->Reason << ": " << back.Reasons;
      readBackUsed.insert(row);
      continue;
    }
    const std::multiset<std::string>& warnings = given[back.In.string()];
    bool ok = true;
    for (const std::string& warning : WarningsOf(back))
      if (!warnings.contains(warning)) {
        ADD_FAILURE() << back.In << " reads back with a warning its conversion did not give: " << warning;
        ok = false;
      }
    clean += ok;
  }
  for (const TNotWritten& row : corpusconv::kReadBackOpen) {
    if (inSet(row)) {
      EXPECT_TRUE(readBackUsed.contains(&row)) << row.File << " (" << row.Form << ") reads back: " << row.Reason;
    }
  }
  std::printf("DXF files written: %zu, read back with no warning their conversion did not give: %zu\n",
              readBack.size(), clean);
  // What the writers warned, by form written ("dwg_AC1027": the DXF of our DWG): the drawings that gave each kind of
  // warning (its numbers as N), and the sum of its first number (the records, entities or names it counts).
  for (const auto& [key, figures] : warned)
    std::printf("warned\t%s\t%ld drawings\t%ld counted\t%s\n", key.first.c_str(), figures.first, figures.second,
                key.second.c_str());

  // Every DWG written, decoded by libredwg-web; and the DWG sources of outside/ it reads, against our DWG of them.
  // (Each source goes to a process of its own: a file libredwg-web stops in leaves its module unusable.)
  std::vector<std::string> lines;
  std::map<std::string, std::string> byFile;
  try {
    lines = qtest::LibreDwgWebCheck(dwgWritten);
    for (const corpusconv::TSample& sample : conversions.Samples)
      if (sample.FromDWG && sample.Outside && sample.Written.contains("dwg"))
        for (const std::string& line : qtest::LibreDwgWebCheck({sample.Source})) byFile[sample.Source.string()] = line;
  } catch (const std::exception& e) {
    QV_SKIP_UNLESS(false, e.what());
  }
  ASSERT_EQ(lines.size(), dwgWritten.size());
  for (const std::string& line : lines) byFile[qtest::LibreDwgWebField(line, "file")] = line;
  size_t decoded = 0;
  for (const fs::path& file : dwgWritten) {
    const std::string& line = byFile[file.string()];
    const long code = qtest::LibreDwgWebNumber(line, "code");
    EXPECT_TRUE(code >= 0 && (code & ~64L) == 0 && line.find("\"error\"") == std::string::npos) << line;
    decoded += code >= 0 && (code & ~64L) == 0;
  }
  std::printf("DWG files written: %zu, decoded by libredwg-web without error: %zu\n", dwgWritten.size(), decoded);
  // Of a sweep drawing: libredwg-web reads the entities of our DWG per kind as our reader does (the DXF our reader
  // wrote of it, per kind as dwgkinds names a DWG's kinds), but for the kinds its converter makes none of.
  for (const corpusconv::TSample& sample : conversions.Samples) {
    if (!sample.Sweep || !sample.Written.contains("dwg") || !sample.Written.contains("dwg_" + sample.Back)) continue;
    SCOPED_TRACE(sample.Written.at("dwg").string());
    std::map<std::string, long> ours;
    std::istringstream lines(qtest::RunDrawingCompare({"dwgkinds", sample.Written.at("dwg_" + sample.Back).string()}));
    for (std::string line; std::getline(lines, line);) {
      const std::vector<std::string> f = corpusconv::Fields(line);
      ASSERT_EQ(f.size(), 3u) << line;
      if (!kKindsLibreDwgWebSkips.contains(f[1])) ours[f[1]] = std::stol(f[2]);
    }
    EXPECT_EQ(qtest::LibreDwgWebTypes(byFile[sample.Written.at("dwg").string()]), ours);
  }
  for (const corpusconv::TSample& sample : conversions.Samples) {
    if (!sample.FromDWG || !sample.Outside || !sample.Written.contains("dwg")) continue;
    SCOPED_TRACE(sample.Source.string());
    const std::string& theirs = byFile[sample.Source.string()];
    const std::string file = sample.Source.lexically_relative(samples).generic_string();
    const auto listed = std::find_if(corpusconv::kUnreadableSources.begin(), corpusconv::kUnreadableSources.end(),
                                     [&](const corpusconv::TUnreadableSource& ARow) {
                                       return ARow.Judge == std::string("libredwg-web") && file == ARow.File;
                                     });
    const bool unread = theirs.find("\"error\"") != std::string::npos || qtest::LibreDwgWebNumber(theirs, "code") >= 128;
    if (listed != corpusconv::kUnreadableSources.end()) {
      EXPECT_TRUE(unread && theirs.find(listed->Says) != std::string::npos) << listed->Reason << ": " << theirs;
      continue;
    }
    if (unread) {
      ADD_FAILURE() << "libredwg-web cannot read the source: " << theirs;
      continue;
    }
    std::map<std::string, long> expected = qtest::LibreDwgWebTypes(theirs);
    const std::multiset<std::string> warnings = WarningsOf(sample.Tried.at("dwg"));
    for (const auto& row : kTypesNotKept) {
      const auto& type = row.first;
      const auto& notKept = row.second;  // a lambda below captures it: clang 14 captures no structured binding
      if (const auto it = expected.find(type); it != expected.end()) {
        EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&](const std::string& AWarning) {
          return fnmatch(notKept.Warning, AWarning.c_str(), 0) == 0;
        })) << type << ": the conversion printed no warning \"" << notKept.Warning << "\" (" << notKept.Reason << ")";
        if (*notKept.Written) expected[notKept.Written] += it->second;
        expected.erase(type);
      }
    }
    const std::string& ours = byFile[sample.Written.at("dwg").string()];
    EXPECT_EQ(qtest::LibreDwgWebTypes(ours), expected);
    EXPECT_EQ(qtest::LibreDwgWebTexts(ours, "layers"), qtest::LibreDwgWebTexts(theirs, "layers"));
  }
}

TEST(ConversionOutputsCorpus, SamplesAreWrittenAndReadBack)
{
  OutputsOf(corpusconv::TSampleSet::Samples);
}

TEST(ConversionOutputsCorpus, OutsideDrawingsFirstHalfAreWrittenAndReadBack)
{
  OutputsOf(corpusconv::TSampleSet::OutsideFirstHalf);
}

TEST(ConversionOutputsCorpus, OutsideDrawingsSecondHalfAreWrittenAndReadBack)
{
  OutputsOf(corpusconv::TSampleSet::OutsideSecondHalf);
}

TEST(ConversionOutputsCorpus, PartLibraryFirstHalfIsWrittenAndReadsBack)
{
  OutputsOf(corpusconv::TSampleSet::LibraryFirstHalf);
}

TEST(ConversionOutputsCorpus, PartLibrarySecondHalfIsWrittenAndReadsBack)
{
  OutputsOf(corpusconv::TSampleSet::LibrarySecondHalf);
}

TEST(ConversionOutputsCorpus, SweepIsWrittenAndReadsBack)
{
  OutputsOf(corpusconv::TSampleSet::Sweep);
}

// The broken drawings (corpus_broken_drawings.cpp judges their repairs).
TEST(ConversionOutputsCorpus, SweepOfBrokenDrawingsIsWrittenAndReadsBack)
{
  OutputsOf(corpusconv::TSampleSet::Broken);
}

// The invalid drawings (corpus_invalid_values.cpp judges what their conversions made of each value).
TEST(ConversionOutputsCorpus, InvalidValuesAreWrittenAndReadBack)
{
  OutputsOf(corpusconv::TSampleSet::Invalid);
}

}  // namespace outputscorpus
