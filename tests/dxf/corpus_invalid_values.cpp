// The invalid drawings (tests/tools/invalid_drawings.py: a record per attribute python3-ezdxf's definitions validate,
// each holding a value its validator refuses, and a header variable per field holding a value outside it), converted
// on every route as CorpusCompare.h converts the set Invalid: the DXF of the drawing's own version, AC1009, AC1015,
// AC1027, the R2000 DWG and that DWG as AC1027 (corpus_conversion_outputs.cpp reads each output back with our reader
// and each DWG with libredwg-web). Here, by invalid_drawings.py's judge: every DXF written passes python3-ezdxf's strict
// reader and its audit with nothing to fix, and of every record each output keeps the value given, or holds another
// value or no record under a warning that names the record (its handle), its kind with the attribute or with values
// changed, or the value given. The figures: per kind and attribute the outputs that kept, mended, left out or failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CorpusCompare.h"
#include "support/TestSupport.h"

namespace invalidcorpus {

namespace fs = std::filesystem;

TEST(InvalidValuesCorpus, EveryRefusedValueIsKeptOrNamedAndEveryOutputAudits)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const corpusconv::TSampleConversions& conversions =
      corpusconv::SampleConversions(samples, corpusconv::TSampleSet::Invalid);
  ASSERT_TRUE(conversions.GeneratorFailure.empty()) << conversions.GeneratorFailure;
  ASSERT_FALSE(conversions.Samples.empty());
  const fs::path records = conversions.Samples.front().Source.parent_path() / "invalid_records.tsv";
  ASSERT_TRUE(fs::exists(records)) << records;

  // The DXF files written, each with the warnings of the conversions that made it, to the judge on the corpus
  // workers (a worker takes every worker-th output).
  qtest::TempDir dir;
  const unsigned workers = qtest::CorpusWorkers();
  std::vector<std::string> lists(workers);
  size_t outputs = 0;
  for (const corpusconv::TSample& sample : conversions.Samples)
    for (const auto& [form, path] : sample.Written) {
      if (form == "dwg") continue;  // judged as the DXF written of it
      const fs::path warnings = dir.Path() / ("warnings" + std::to_string(outputs) + ".txt");
      std::ofstream out(warnings);
      for (const std::string& warning : corpusconv::FormWarnings(sample, form)) out << warning << "\n";
      lists[outputs++ % workers] +=
          sample.Folder + "\t" + form + "\t" + path.string() + "\t" + warnings.string() + "\n";
    }
  const std::string judge = std::string(QUORVEX_SOURCE_DIR) + "/tests/tools/invalid_drawings.py";
  std::vector<std::string> said(workers);
  std::vector<int> statuses(workers, 0);
  qtest::ParallelFor(workers, workers, [&](size_t w) {
    const fs::path list = dir.Path() / ("list" + std::to_string(w) + ".txt");
    std::ofstream(list) << lists[w];
    said[w] = qtest::RunProcess("/usr/bin/python3 " + qtest::ShellQuote(judge) + " judge " +
                                    qtest::ShellQuote(records.string()) + " " + qtest::ShellQuote(list.string()),
                                statuses[w]);
  });

  // Per (kind, attribute) the outputs of each outcome; per kind the outcomes; the failures.
  std::map<std::string, std::map<std::string, long>> byAttribute, byKind;
  std::map<std::string, long> total;
  long audited = 0;
  for (size_t w = 0; w < workers; ++w) {
    EXPECT_EQ(statuses[w], 0) << said[w];
    std::istringstream lines(said[w]);
    for (std::string line; std::getline(lines, line);) {
      const std::vector<std::string> f = corpusconv::Fields(line);
      if (f[0] == "audit" && f.size() >= 3) {
        ++audited;
        ADD_FAILURE() << f[1] << ": python3-ezdxf: " << f[2];
      } else if (f[0] == "record" && f.size() >= 7) {
        const std::string& outcome = f[5];
        ++byAttribute[f[3] + "\t" + f[4]][outcome];
        ++byKind[f[3]][outcome];
        ++total[outcome];
        if (outcome == "FAILED") ADD_FAILURE() << f[1] << " (" << f[2] << "): " << f[3] << " " << f[4] << ": " << f[6];
      } else {
        ADD_FAILURE() << "unexpected output of the judge: " << line;
      }
    }
  }
  size_t swept = 0;
  {
    std::ifstream in(records);
    for (std::string line; std::getline(in, line);) swept += !line.empty();
  }
  std::printf("invalid drawings: %zu, records swept: %zu (kinds and attributes: %zu), DXF outputs judged: %zu, "
              "audit findings: %ld\n",
              conversions.Samples.size(), swept, byAttribute.size(), outputs, audited);
  const auto print = [](const char* AWhat, const std::string& AKey, const std::map<std::string, long>& AOutcomes) {
    std::printf("%s\t%s", AWhat, AKey.c_str());
    for (const char* outcome : {"kept", "mended", "left out", "not held", "FAILED"}) {
      const auto it = AOutcomes.find(outcome);
      std::printf("\t%ld %s", it == AOutcomes.end() ? 0L : it->second, outcome);
    }
    std::printf("\n");
  };
  print("outcomes", "all", total);
  for (const auto& [kind, outcomes] : byKind) print("kind", kind, outcomes);
  for (const auto& [attribute, outcomes] : byAttribute) print("attribute", attribute, outcomes);
}

}  // namespace invalidcorpus
