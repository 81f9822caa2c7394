// What a DWG-to-DXF conversion keeps of the sample drawings: every R13-to-R2013 file with a companion DXF (written by
// the program that made the drawing) is loaded, written as R2000 DXF, and compared with its companion by
// drawing_compare.py's "recall" (python3-ezdxf reads both: kind, layer and geometry rounded to 1e-3 of the drawing's
// size); each file written passes python3-ezdxf's strict read and audit. The kinds a conversion drops or reads as something else by design are the tool's one table (BY_DESIGN), each
// with its reason: dropped kinds are reported and left out of the measure, changed kinds are counted by what they
// become (entities read as their stored graphics whose graphics are empty draw nothing and are not counted). The figure, per file and overall, goes to build/test/artifacts/dwg_recall.txt.
#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "document/DXFConv.h"
#include "dwg-read/DWGImage.h"
#include "dxf/CADtoDXF.h"
#include "entities/DXFConvComplexEntities.h"
#include "entities/DXFConvHatch.h"
#include "foundation/kvFunctionText.h"
#include "picture/CADImage.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"
#include "text/DXFConvText.h"

namespace dwg_recall_corpus {

namespace fs = std::filesystem;

// The project's goal for the share of graphical entities a conversion keeps.
constexpr double DwgRecallGoal = 0.995;
// The share reached today: 994 of 995. The one miss is the HELIX of 2007/Helix, whose DWG stores graphics of other
// points than its companion's (Sources/dwg-read/README.md). The goal is the floor that keeps the figure from sliding.
constexpr double DwgRecallReached = DwgRecallGoal;

struct DwgRecallFile {
  fs::path Path, Companion;
  std::string Name;
};

std::vector<DwgRecallFile> DwgRecallFiles(const fs::path& ASamples)
{
  std::vector<DwgRecallFile> out;
  for (const fs::path& file : qtest::FilesWithExtension(ASamples / "dwg-dxf", ".dwg")) {
    std::ifstream in(file, std::ios::binary);
    char id[6] = {};
    in.read(id, 6);
    TkvDWGVersion version = acR2000;
    fs::path companion = file;
    companion.replace_extension(".dxf");
    if (DWGVersionFromMagic(std::string_view(id, 6), version) == 0 && version >= acR13 && version <= acR2013 &&
        fs::exists(companion))
      out.push_back({file, companion, fs::relative(file, ASamples / "dwg-dxf").string()});
  }
  return out;
}

TEST(DwgRecallCorpus, ConversionsKeepTheCompanionsEntities)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  RegisterDocumentClasses();
  RegisterTextClasses();
  RegisterComplexEntityClasses();
  RegisterHatchClasses();
  RegisterDWGReader();
  const std::vector<DwgRecallFile> files = DwgRecallFiles(samples);
  ASSERT_GE(files.size(), 30u) << "the R13-to-R2013 samples with companions are missing";

  // Each drawing is loaded and written; every one of them must convert, into a file python3-ezdxf's strict read and
  // audit pass.
  qtest::TempDir dir;
  std::string pairs;
  std::vector<fs::path> written;
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].Name);
    const fs::path converted = dir / (std::to_string(i) + "_" + files[i].Path.stem().string() + ".dxf");
    try {
      TObjectPtr<TkvCADImage> picture = CreateCADImage(FindCADFileClass(u".dwg"));
      picture->LoadFromFile(Utf8ToUnicode(files[i].Path.string()));
      TkvCADtoDXF writer(picture.get());
      writer.SetVersion(acR2000);
      writer.SaveToFile(converted);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "conversion failed: " << e.what();
      continue;
    }
    pairs += files[i].Companion.string() + "\t" + converted.string() + "\n";
    written.push_back(converted);
  }
  std::ofstream(dir / "pairs.tsv") << pairs;
  int status = -1;
  const std::string audit = qtest::StrictAuditFiles(written, qtest::CorpusWorkers(), status);
  EXPECT_EQ(status, 0) << audit;

  // One python run compares them all: "pair" lines, "dropped" lines, and the "total".
  std::string text;
  ASSERT_NO_THROW(text = qtest::RunDrawingCompare({"recall", (dir / "pairs.tsv").string()}));
  std::ofstream report(qtest::ArtifactsDir() / "dwg_recall.txt");
  report << text;
  std::istringstream lines(text);
  size_t compared = 0;
  long total = -1, kept = -1;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
    ASSERT_FALSE(fields.empty()) << line;
    if (fields[0] == "pair") {
      ++compared;
      ASSERT_GE(fields.size(), 4u) << line;
      EXPECT_NE(fields[2], "error") << line;  // ezdxf reads every companion and every conversion
    } else if (fields[0] == "total") {
      ASSERT_EQ(fields.size(), 3u) << line;
      total = std::stol(fields[1]);
      kept = std::stol(fields[2]);
    }
  }
  EXPECT_EQ(compared, files.size());
  ASSERT_GT(total, 0) << text;
  const double recall = double(kept) / double(total);
  std::printf("DWG to DXF recall over %zu drawings: %ld of %ld entities (%.2f%%), goal %.1f%%\n", files.size(), kept,
              total, 100 * recall, 100 * DwgRecallGoal);
  report << "recall " << recall << " goal " << DwgRecallGoal << "\n";
  EXPECT_GE(recall, DwgRecallReached) << text;
  if (recall < DwgRecallGoal) std::printf("the goal is not reached yet: see %s\n", "build/test/artifacts/dwg_recall.txt");
}

}  // namespace dwg_recall_corpus

namespace dwg_recall_corpus {

// The comparison's own rules hold on the companions themselves: a drawing compared with itself keeps every entity it
// counts (kinds read as something else by design included).
TEST(DwgRecallCorpus, ACompanionComparedWithItselfKeepsEverything)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  qtest::TempDir dir;
  std::string pairs;
  for (const char* name : {"example_2000.dxf", "example_r14.dxf", "2013/gh109_1.dxf", "2004/Surface.dxf", "2000/TS1.dxf"})
    pairs += (samples / "dwg-dxf" / name).string() + "\t" + (samples / "dwg-dxf" / name).string() + "\n";
  std::ofstream(dir / "pairs.tsv") << pairs;
  std::string text;
  ASSERT_NO_THROW(text = qtest::RunDrawingCompare({"recall", (dir / "pairs.tsv").string()}));
  std::istringstream lines(text);
  int compared = 0;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
    if (fields.empty() || fields[0] != "pair") continue;
    ++compared;
    ASSERT_GE(fields.size(), 4u) << line;
    EXPECT_EQ(fields[2], fields[3]) << line;  // entities counted, kept
    EXPECT_NE(fields[2], "0") << line;
  }
  EXPECT_EQ(compared, 5);
}

}  // namespace dwg_recall_corpus

namespace dwg_recall_corpus {

// Entities read as their proxy graphics are kept by geometry, not by count: a conversion whose proxies lose part of
// what their graphics draw misses exactly those proxies (those of these cases hold graphics python3-ezdxf refuses or
// misplaces, which the comparison decodes itself).
TEST(DwgRecallCorpus, ProxiesThatLoseTheirGraphicsAreMissed)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  RegisterDocumentClasses();
  RegisterTextClasses();
  RegisterComplexEntityClasses();
  RegisterHatchClasses();
  RegisterDWGReader();
  struct Case {
    const char* File;
    std::vector<uint64_t> Proxies;  // whose sub-entities the conversion loses
    bool OnlyLightweightPolylines;  // only those sub-entities (else all of them)
    const char* Misses;             // the misses the comparison must report
  };
  const Case cases[] = {
      {"2013/gh109_1", {0x2FD, 0x2FE, 0x2FF, 0x36D, 0x36E, 0x4AA}, true, "ACAD_PROXY_ENTITY:6"},
      {"2004/Surface", {0x366, 0x411}, false, "REVOLVEDSURFACE:1 SWEPTSURFACE:1"},
  };
  qtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    const fs::path source = samples / "dwg-dxf" / (std::string(c.File) + ".dwg");
    const fs::path converted = dir / (fs::path(c.File).stem().string() + "_lost.dxf");
    TObjectPtr<TkvCADImage> picture = CreateCADImage(FindCADFileClass(u".dwg"));
    picture->LoadFromFile(Utf8ToUnicode(source.string()));
    TkvDXFEntity* model = picture->GetConverter()->GetSection(csEntities);
    ASSERT_NE(model, nullptr);
    size_t touched = 0;
    for (int i = 0; i < model->GetCount(); ++i) {
      TkvDXFEntity* proxy = model->GetEntity(i);
      if (std::find(c.Proxies.begin(), c.Proxies.end(), proxy->GetHandle()) == c.Proxies.end()) continue;
      ++touched;
      for (int k = proxy->GetCount() - 1; k >= 0; --k)
        if (!c.OnlyLightweightPolylines || proxy->GetEntity(k)->GetEntType() == ceLWPolyline)
          TObjectPtr<TkvDXFEntity>(proxy->DeleteEntity(k));
    }
    ASSERT_EQ(touched, c.Proxies.size());
    TkvCADtoDXF writer(picture.get());
    writer.SetVersion(acR2000);
    writer.SaveToFile(converted);
    int status = -1;
    const std::string audit = qtest::StrictAuditFiles({converted}, 1, status);
    EXPECT_EQ(status, 0) << audit;
    std::ofstream(dir / "lost.tsv") << (fs::path(source).replace_extension(".dxf").string() + "\t" +
                                        converted.string() + "\n");
    std::string text;
    ASSERT_NO_THROW(text = qtest::RunDrawingCompare({"recall", (dir / "lost.tsv").string()}));
    std::istringstream lines(text);
    bool found = false;
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> fields;
      std::istringstream row(line);
      for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
      if (fields.empty() || fields[0] != "pair") continue;
      found = true;
      ASSERT_EQ(fields.size(), 5u) << line;
      EXPECT_EQ(fields[4], c.Misses) << line;
    }
    EXPECT_TRUE(found) << text;
  }
}

}  // namespace dwg_recall_corpus
