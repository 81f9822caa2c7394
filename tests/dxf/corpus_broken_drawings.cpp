// The broken drawings (tests/tools/broken_drawings.py: one small drawing per rule a written file must keep, each
// breaking that rule alone), converted on every route as CorpusCompare.h converts the set Broken: the DXF of the
// drawing's own version, AC1009, AC1015, AC1018, AC1021, AC1027, the R2000 DWG and that DWG as AC1027
// (corpus_conversion_outputs.cpp reads each output back with our reader and each DWG with libredwg-web). Here: every
// DXF written passes python3-ezdxf's strict reader and its audit with nothing to fix and gives no block name to two
// BLOCKs, and every conversion names the drawing's repair in a warning, or keeps the value where the case is mended so.
#include <gtest/gtest.h>

#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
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

namespace brokencorpus {

namespace fs = std::filesystem;

// How a conversion mends a case: it repairs the drawing and names the repair in a warning (Repaired); it keeps the
// value in a file whose version holds it and warns where the version holds none (Kept); or it either keeps it or
// warns (KeptOrWarned).
enum class TMend { Repaired, Kept, KeptOrWarned };

// A broken drawing (its file's stem), the rule it breaks, how it is mended and the warning that names the repair or
// the loss (a pattern, fnmatch, of a whole warning as corpusconv::WarningsOf gives it; alternatives separated by "|").
struct TBrokenCase {
  const char* Case;
  const char* Rule;
  TMend Mend;
  const char* Warning;
};

const std::vector<TBrokenCase> kCases = {
    // Our DXF reader numbers a bare anonymous name ("*D", "*U") on reading, so that the drawings reach the writers
    // with unique names; the records that name the bare name are left unresolved, with the reader's warning. (The
    // form a reading of a damaged DWG gives, names given twice, is judged on the damaged variants: damaged_variants.py
    // --outputs.)
    {"anonymous_same_name", "unique block names", TMend::Repaired, "*anonymous block*|*block '[*]D'*"},
    {"anonymous_without_number", "unique block names", TMend::Repaired, "*anonymous block*|*block '[*]U'*"},
    {"insert_missing_block", "references resolve", TMend::Repaired, "*INSERT*MISSING_BLOCK*"},
    {"dimension_missing_block", "references resolve", TMend::Repaired, "*DIMENSION*[*]D1*"},
    {"polyline_no_vertices", "geometry its kind holds", TMend::Repaired, "*polyline(s) of no vertices were left out*"},
    {"lwpolyline_no_vertices", "geometry its kind holds", TMend::Repaired,
     "*polyline(s) of no vertices were left out*"},
    {"spline_knots_misfit", "geometry its kind holds", TMend::Repaired,
     "*spline(s) whose knots did not fit their control points and degree*"},
    {"spline_duplicate_fit_point", "geometry its kind holds", TMend::Repaired,
     "*repeated fit point(s) of * spline(s) were taken once*"},
    {"spline_weight_zero", "geometry its kind holds", TMend::Repaired,
     "*spline(s) with weights missing, of 0 or below were given weights of 1*"},
    {"spline_weight_negative", "geometry its kind holds", TMend::Repaired,
     "*spline(s) with weights missing, of 0 or below were given weights of 1*"},
    {"spline_fit_degree_0", "geometry its kind holds", TMend::Repaired, "*spline(s) of a degree they cannot have*"},
    {"spline_fit_degree_99", "geometry its kind holds", TMend::Repaired, "*spline(s) of a degree they cannot have*"},
    {"spline_periodic_one_period", "geometry its kind holds", TMend::Repaired,
     "*closed periodic spline(s) given by the knots of one period were given the clamped knots*"},
    {"normals_of_no_length", "values their kind holds", TMend::Repaired,
     "*record(s) whose normal (extrusion direction) was of no length or no number were given the normal (0, 0, 1)*"},
    {"ellipse_ratio_negative", "values their kind holds", TMend::Repaired,
     "*ellipse(s) of a negative axis ratio were given its size*ELLIPSE*"},
    {"ellipse_ratio_zero", "values their kind holds", TMend::Repaired,
     "*ellipse(s) of an axis ratio of 0, or of axes more than a million to one*ELLIPSE*"},
    {"ellipse_major_axis_zero", "values their kind holds", TMend::Repaired,
     "*ellipse(s) of a major axis of no length*were left out: ELLIPSE*"},
    {"leader_annotation_missing", "values their kind holds", TMend::Repaired,
     "*leader(s) of an annotation type whose annotation the drawing lacks were given the type of no annotation*"},
    {"dimension_block_cycle", "no cycle of blocks", TMend::Repaired,
     "*DIMENSION * of the block \"[*]D1\" was left out: it closes a cycle of blocks that insert one another"},
    {"layer_name_forbidden", "names the format allows", TMend::Repaired,
     "*LAYER name(s) held characters a name cannot hold*Q\"1/2<3>4*"},
    {"linetype_name_forbidden", "names the format allows", TMend::Repaired,
     "*LTYPE name(s) held characters a name cannot hold*Q\"1/2<3>4*"},
    {"style_name_forbidden", "names the format allows", TMend::Repaired,
     "*STYLE name(s) held characters a name cannot hold*Q\"1/2<3>4*"},
    {"block_name_forbidden", "names the format allows", TMend::Repaired,
     "*BLOCK name(s) held characters a name cannot hold*Q\"1/2<3>4*"},
    {"dimldrblk_standard", "header values the target holds", TMend::KeptOrWarned, "*DIMLDRBLK*"},
    {"cmlstyle_standard", "header values the target holds", TMend::Kept, "*CMLSTYLE*|*multiline style*"},
    {"xclipframe_without_variable", "header values the target holds", TMend::Kept, "*XCLIPFRAME*|"
     // R12 holds none of a hundred variables: the warning counts them, naming the first twenty.
     "*header variables were left out: the version written holds none of them (* more)"},
    {"comment_long", "header values the target holds", TMend::Repaired,
     "*comment*|*XRECORD*|*: a text longer than the target holds was cut to fit"},
    {"imagedef_unused", "what a version cannot hold is named", TMend::Kept, "*IMAGEDEF*|*image definition*"},
    // Our DXF reader reads $DIMCLRT by its field (a damaged DWG header's value the check before the write mends).
    {"dimclrt_beyond_field", "header values the target holds", TMend::Repaired,
     "*\"21012\"*($DIMCLRT) does not fit its field (0 to 256)*|*$DIMCLRT 21012 (0 to 256) as 0*"},
    {"lwdisplay_beyond_switch", "header values the target holds", TMend::Repaired,
     "*header variable(s) held a value that does not fit its field*$LWDISPLAY 2 (a switch, 0 or 1) as 0*"},
};

bool AnyMatches(const std::string& APatterns, const std::vector<std::string>& AWarnings)
{
  std::istringstream alternatives(APatterns);
  for (std::string pattern; std::getline(alternatives, pattern, '|');)
    for (const std::string& warning : AWarnings)
      if (fnmatch(pattern.c_str(), warning.c_str(), 0) == 0) return true;
  return false;
}

// The lines of a judge's output, each split at its tabs, by the file its second field names.
std::map<std::string, std::vector<std::string>> ByFile(const std::string& AOutput)
{
  std::map<std::string, std::vector<std::string>> byFile;
  std::istringstream lines(AOutput);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields = corpusconv::Fields(line);
    if (fields.size() >= 2) byFile[fields[1]].push_back(line);
  }
  return byFile;
}

TEST(BrokenDrawingsCorpus, SweepOfBrokenDrawingsWritesValidFilesAndNamesEachRepair)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const corpusconv::TSampleConversions& conversions =
      corpusconv::SampleConversions(samples, corpusconv::TSampleSet::Broken);
  ASSERT_TRUE(conversions.GeneratorFailure.empty()) << conversions.GeneratorFailure;
  std::set<std::string> drawn;
  for (const corpusconv::TSample& sample : conversions.Samples) drawn.insert(sample.Folder);
  std::set<std::string> listed;
  for (const TBrokenCase& c : kCases) listed.insert(c.Case);
  ASSERT_EQ(drawn, listed) << "each broken drawing is a case of the table, and each case a drawing";
  const std::map<std::string, const TBrokenCase*> caseOf = [] {
    std::map<std::string, const TBrokenCase*> out;
    for (const TBrokenCase& c : kCases) out[c.Case] = &c;
    return out;
  }();

  // The DXF files written, to the judges: python3-ezdxf's strict read and audit (drawing_compare.py), and
  // broken_drawings.py's (block names given twice; what a file keeps of a case mended by keeping).
  qtest::TempDir dir;
  {
    std::ofstream audit(dir.Path() / "audit.txt"), judged(dir.Path() / "judge.txt");
    for (const corpusconv::TSample& sample : conversions.Samples)
      for (const auto& [form, path] : sample.Written) {
        if (form == "dwg") continue;
        audit << path.string() << "\n";
        const std::string through = form.starts_with("dwg_") ? "AC1015" : form;  // the oldest version it went through
        judged << sample.Folder << "\t" << path.string() << "\t" << through << "\n";
      }
  }
  const std::string tools = std::string(QUORVEX_SOURCE_DIR) + "/tests/tools/";
  int status = 0;
  const std::string audited =
      qtest::RunProcess("/usr/bin/python3 " + qtest::ShellQuote(tools + "drawing_compare.py") + " audit --list " +
                            qtest::ShellQuote((dir.Path() / "audit.txt").string()),
                        status);
  // (It ends with its figures, "kinds total", when it went through the whole list.)
  ASSERT_TRUE(status >= 0 && audited.find("kinds total") != std::string::npos) << audited;
  const std::string judgedOutput =
      qtest::RunProcess("/usr/bin/python3 " + qtest::ShellQuote(tools + "broken_drawings.py") + " judge " +
                            qtest::ShellQuote((dir.Path() / "judge.txt").string()),
                        status);
  ASSERT_EQ(status, 0) << judgedOutput;
  const std::map<std::string, std::vector<std::string>> judgement = ByFile(judgedOutput);

  // Per case: the forms written, those whose conversions named the repair, those that kept the value, and failures.
  struct TFigures {
    int Written = 0, Warned = 0, Kept = 0, Failed = 0;
  };
  std::map<std::string, TFigures> figures;
  for (const corpusconv::TSample& sample : conversions.Samples) {
    const TBrokenCase& c = *caseOf.at(sample.Folder);
    TFigures& f = figures[c.Case];
    for (const auto& [form, path] : sample.Written) {
      ++f.Written;
      std::vector<std::string> faults;
      const std::vector<std::string> warnings = corpusconv::FormWarnings(sample, form);
      const bool warned = AnyMatches(c.Warning, warnings);
      f.Warned += warned;
      if (form != "dwg") {
        // What python3-ezdxf found wrong: each line "FILE: what".
        std::istringstream lines(audited);
        for (std::string line; std::getline(lines, line);)
          if (line.starts_with(path.string() + ": "))
            faults.push_back("python3-ezdxf: " + line.substr(path.string().size() + 2));
      }
      std::string keeps, lost;  // keeps: "kept", "notheld", "lost" or "" (not judged)
      if (const auto it = judgement.find(path.string()); it != judgement.end())
        for (const std::string& line : it->second) {
          const std::vector<std::string> fields = corpusconv::Fields(line);
          if (fields[0] == "twice") faults.push_back("block names given to two BLOCKs: " + fields[2]);
          else keeps = fields[0];
          if (fields[0] == "lost") lost = fields.size() > 2 ? fields[2] : "";
        }
      f.Kept += keeps == "kept";
      const std::string wanted = std::string("no warning \"") + c.Warning + "\" names ";
      if (c.Mend == TMend::Repaired) {
        if (!warned) faults.push_back(wanted + "the repair (" + c.Rule + ")");
      } else if (form != "dwg") {  // a case mended by keeping: judged on the DXF files, that of the DWG too
        if (c.Mend == TMend::Kept && keeps == "lost") faults.push_back("the value is lost: " + lost);
        else if (keeps != "kept" && !warned)
          faults.push_back(wanted + "the loss (" + (keeps == "notheld" ? "the version holds none" : lost) + ")");
      }
      f.Failed += !faults.empty();
      std::string all;
      for (const std::string& warning : warnings) all += "\n  " + warning;
      for (const std::string& fault : faults)
        ADD_FAILURE() << c.Case << " (" << form << "): " << path.string() << ": " << fault << "; its warnings:" << all;
    }
  }
  std::printf("broken drawings: %zu, routes: %zu\n", conversions.Samples.size(), conversions.Samples.empty() ? 0 :
              conversions.Samples.front().Tried.size());
  std::map<std::string, TFigures> byRule;
  for (const TBrokenCase& c : kCases) {
    const TFigures& f = figures[c.Case];
    std::printf("case\t%s\t%s\t%d written\t%d warned\t%d kept\t%d failing\n", c.Case, c.Rule, f.Written, f.Warned,
                f.Kept, f.Failed);
    TFigures& r = byRule[c.Rule];
    r.Written += f.Written;
    r.Warned += f.Warned;
    r.Kept += f.Kept;
    r.Failed += f.Failed;
  }
  for (const auto& [rule, f] : byRule)
    std::printf("rule\t%s\t%d written\t%d warned\t%d kept\t%d failing\n", rule.c_str(), f.Written, f.Warned, f.Kept,
                f.Failed);
}

}  // namespace brokencorpus
