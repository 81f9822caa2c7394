// The R12-and-older sample drawings (R2.6, R2.10, R9, R10, R11/R12): each loads through the DWG picture; its layers, named blocks and per-kind
// counts of model space, paper space and each block agree with the companion DXF as python3-ezdxf reads it; each is
// converted to DXF in the artifacts (a file python3-ezdxf's strict read and audit pass) and the drawing comparison
// gives the recall per release; the R1.4 file is
// refused as too old; the header variables read against the companion DXF and the independent judge.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <random>
#include <regex>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Dwg12TestSupport.h"
#include "dwg-read/DWGImage.h"
#include "dxf/CADtoDXF.h"
#include "support/DWG12Session.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

struct Dwg12CorpusFile {
  fs::path Path;
  std::string Name;  // relative to dwg-dxf
  TkvDWGVersion Version;
};

std::vector<Dwg12CorpusFile> Dwg12CorpusFiles(const fs::path& ASamples)
{
  std::vector<Dwg12CorpusFile> out;
  const fs::path root = ASamples / "dwg-dxf";
  for (const fs::path& file : qtest::FilesWithExtension(root, ".dwg")) {
    TkvDWGVersion version;
    if (!qtest::DWG12VersionOfBytes(qtest::ReadFileBytes(file).substr(0, 6), version)) continue;
    out.push_back({file, fs::relative(file, root).string(), version});
  }
  return out;
}

// The companion DXF's summary, as drawing_compare.py counts gives it, with the paper layouts added together.
dwg12test::Dwg12Summary Dwg12ReferenceSummary(const fs::path& ADxf)
{
  dwg12test::Dwg12Summary s;
  std::istringstream lines(qtest::RunDrawingCompare({"counts", ADxf.string()}));
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string part; std::getline(fields, part, '\t');) f.push_back(part);
    if (f.size() == 2 && f[0] == "layer") s.Layers.insert(f[1]);
    if (f.size() == 2 && f[0] == "block" && f[1][0] != '_') s.Blocks.insert(f[1]);
    if (f.size() == 4 && f[0] == "count" && f[1].rfind("BLOCK:_", 0) != 0) {
      const std::string space = f[1].rfind("LAYOUT:", 0) == 0 ? "*PAPER" : f[1];
      s.Counts[space][f[2]] += std::stoi(f[3]);
    }
  }
  return s;
}

using Dwg12KindCounts = std::map<std::string, int>;

// The counts without the kinds of AExcept.
std::string Dwg12CountsText(const std::map<std::string, Dwg12KindCounts>& ACounts, const Dwg12KindCounts& AExcept = {})
{
  std::ostringstream out;
  for (const auto& [space, kinds] : ACounts)
    for (const auto& [kind, n] : kinds)
      if (!AExcept.count(kind)) out << space << " " << kind << " " << n << "\n";
  return out.str();
}

Dwg12KindCounts Dwg12Totals(const std::map<std::string, Dwg12KindCounts>& ACounts)
{
  Dwg12KindCounts totals;
  for (const auto& [space, kinds] : ACounts)
    for (const auto& [kind, n] : kinds) totals[kind] += n;
  return totals;
}

// The 3DLINE records (type 21) of the entities and blocks sections, walked by the records' lengths: the reader reads
// each as a LINE, while python3-ezdxf drops them from the companion DXF (it does not read the record).
int Dwg12ThreeDimensionalLines(const std::string& ABytes)
{
  auto rl = [&ABytes](size_t AAt) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(ABytes[AAt + i]);
    return static_cast<int64_t>(v);
  };
  int out = 0;
  const int64_t size = static_cast<int64_t>(ABytes.size());
  const int64_t blockEnd = rl(36) != 0 ? rl(36) : size;
  for (const auto& [start, end] : {std::pair{rl(20), rl(24)}, std::pair{rl(28), blockEnd - 32}}) {
    for (int64_t p = start; p + 4 <= std::min(end, size);) {
      const int type = static_cast<uint8_t>(ABytes[p]);
      const int length = static_cast<uint8_t>(ABytes[p + 2]) | static_cast<uint8_t>(ABytes[p + 3]) << 8;
      if (type == 21) ++out;
      p += length != 0 ? length : 8;
    }
  }
  return out;
}

// Per kind of the comparison's JSON: (reference, kept), kept being the least of the kept counts and geometry.
std::map<std::string, std::pair<int, int>> Dwg12PerKind(const std::string& AJson)
{
  std::map<std::string, std::pair<int, int>> out;
  static const std::regex entry(
      "\"([A-Z0-9_]+)\": \\{\\s*\"reference\": (\\d+),\\s*\"count_kept\": (\\d+),\\s*\"geometry_kept\": (\\d+)");
  for (auto it = std::sregex_iterator(AJson.begin(), AJson.end(), entry); it != std::sregex_iterator(); ++it)
    out[(*it)[1]] = {std::stoi((*it)[2]), std::min(std::stoi((*it)[3]), std::stoi((*it)[4]))};
  return out;
}

// A DWG picture as the converter makes one, with the readers registered at start-up.
TObjectPtr<TkvDWGImage> NewDwg12CorpusPicture()
{
  RegisterComplexEntityClasses();
  RegisterDWGReader();
  return TObjectPtr<TkvDWGImage>(new TkvDWGImage());
}

}  // namespace

TEST(Dwg12Corpus, EveryFileLoadsAndAgreesWithItsCompanion)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const std::vector<Dwg12CorpusFile> files = Dwg12CorpusFiles(samples);
  ASSERT_GE(files.size(), 10u) << "the R12-and-older sample files are missing";
  std::map<std::string, std::pair<int, int>> recall;  // release folder -> (kept, entities)
  std::set<std::string> pending;                      // kinds the DXF writer does not write yet
  std::ofstream report(qtest::ArtifactsDir() / "dwg12_corpus.txt");
  std::vector<fs::path> convertedFiles;  // audited at the end
  for (const Dwg12CorpusFile& file : files) {
    SCOPED_TRACE(file.Name);
    TObjectPtr<TkvDWGImage> picture = NewDwg12CorpusPicture();
    std::vector<gfx::ProgressStage> stages;
    picture->setOnProgress([&stages](const gfx::Graphic&, gfx::ProgressStage AStage, int, bool, const gfx::Rect&,
                                     const UnicodeString&) {
      if (stages.empty() || stages.back() != AStage) stages.push_back(AStage);
    });
    ASSERT_NO_THROW(picture->LoadFromFile(Utf8ToUnicode(file.Path.string())));
    // The picture's progress: a start and an end (the records' steps between are thinned out by time, so a small file
    // may show none); nothing tolerated, and nothing left out but the R2 REPEAT of one sample; the document left
    // loaded.
    ASSERT_GE(stages.size(), 2u);
    EXPECT_EQ(stages.front(), gfx::psStarting);
    EXPECT_EQ(stages.back(), gfx::psEnding);
    // The header variables whose places are not known are the one warning of every file.
    std::vector<std::string> warnings;
    for (const UnicodeString& w : picture->LoadWarnings()) warnings.push_back(UnicodeToUtf8(w));
    ASSERT_FALSE(warnings.empty());
    EXPECT_THAT(warnings.front(),
                testing::ContainsRegex("^[0-9]+ header variables were not read: where a DWG file of"));
    warnings.erase(warnings.begin());
    if (fs::path(file.Name) == fs::path("r2.10") / "entities.dwg")
      EXPECT_EQ(warnings, std::vector<std::string>{"1 REPEAT entity was not converted: the entities between REPEAT and "
                                                   "ENDREP were read once, without their rows and columns"});
    else
      EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_EQ(picture->GetConverter()->GetStatus(), stDefault);
    const dwg12test::Dwg12Summary ours = dwg12test::Dwg12SummaryOf(*picture->GetConverter());
    const int lines3d = Dwg12ThreeDimensionalLines(qtest::ReadFileBytes(file.Path));
    report << "== " << file.Name << " (" << UnicodeToUtf8(DWGVersionString(file.Version)) << ")\n"
           << Dwg12CountsText(ours.Counts);
    if (lines3d > 0) report << "3DLINE records read as lines: " << lines3d << "\n";

    // The conversion.
    std::string name = file.Name;
    std::replace(name.begin(), name.end(), '/', '_');
    const fs::path converted = qtest::ArtifactsDir() / ("dwg12_" + fs::path(name).replace_extension(".dxf").string());
    TkvCADtoDXF writer(picture.get());
    writer.SetVersion(acR2000);
    ASSERT_NO_THROW(writer.SaveToFile(converted));
    convertedFiles.push_back(converted);

    fs::path dxf = file.Path;
    dxf.replace_extension(".dxf");
    if (!fs::exists(dxf)) continue;  // r11/ACEB10 has no companion
    // Every kind per space as the companion has it; the lines of the 3DLINE records are all that it lacks.
    const dwg12test::Dwg12Summary reference = Dwg12ReferenceSummary(dxf);
    const Dwg12KindCounts lineKind = {{"LINE", 0}};
    EXPECT_EQ(Dwg12CountsText(ours.Counts, lineKind), Dwg12CountsText(reference.Counts, lineKind));
    const Dwg12KindCounts ourTotals = Dwg12Totals(ours.Counts), referenceTotals = Dwg12Totals(reference.Counts);
    EXPECT_EQ((ourTotals.count("LINE") ? ourTotals.at("LINE") : 0),
              (referenceTotals.count("LINE") ? referenceTotals.at("LINE") : 0) + lines3d);
    EXPECT_EQ(ours.Blocks, reference.Blocks);
    for (const std::string& layer : reference.Layers) {
      if (layer == "DEFPOINTS") continue;
      EXPECT_TRUE(ours.Layers.count(layer)) << "layer " << layer;
    }

    // What the comparison finds of the companion in the conversion.
    const fs::path json = qtest::ArtifactsDir() / ("dwg12_" + name + ".json");
    std::string line;
    ASSERT_NO_THROW(line = qtest::RunDrawingCompare(
                        {"compare", dxf.string(), converted.string(), "--json", json.string(), "--min-recall", "0"}));
    report << line;
    const Dwg12KindCounts written = Dwg12Totals(Dwg12ReferenceSummary(converted).Counts);
    for (const auto& [kind, n] : ourTotals)
      if (!written.count(kind)) pending.insert(kind);
    auto& r = recall[fs::path(file.Name).parent_path().string()];
    for (const auto& [kind, counts] : Dwg12PerKind(qtest::ReadFileBytes(json))) {
      if (pending.count(kind)) continue;
      r.first += counts.second;
      r.second += counts.first;
    }
  }
  report << "not written by the DXF writer yet (left out of the recall):";
  for (const std::string& kind : pending) report << " " << kind;
  report << "\n";
  for (const auto& [release, r] : recall) {
    const double value = r.second ? double(r.first) / r.second : 1.0;
    report << "recall " << release << ": " << r.first << " of " << r.second << " (" << 100 * value << "%)\n";
    EXPECT_GE(value, 0.995) << release << ": " << r.first << " of " << r.second;
  }
  // Every conversion passes python3-ezdxf's strict read and audit.
  int status = -1;
  const std::string audit = qtest::StrictAuditFiles(convertedFiles, qtest::CorpusWorkers(), status);
  EXPECT_EQ(status, 0) << audit;
}

// Header variables read from their places in the samples, as the companion DXF gives them: values that differ between
// the files (the view, DRAGMODE, the menu's case, the dates, DIMSHO) and those of each release's part of the header.
TEST(Dwg12Corpus, HeaderVariablesAsTheCompanionGivesThem)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  struct Case {
    const char* File;
    const char16_t* Name;
    std::vector<double> Values;  // a number or a point's coordinates
    const char* Text = nullptr;
  };
  const Case cases[] = {
      {"r2.10/block.dwg", u"$VIEWCTR", {7.378144, 4.5}},
      {"r2.10/block.dwg", u"$DRAGMODE", {1}},
      {"r2.10/block.dwg", u"$MENU", {}, "ACAD"},
      {"r2.10/entities.dwg", u"$SNAPUNIT", {1, 1}},
      {"r2.6/dim.dwg", u"$TDCREATE", {2459710.7075872024}},
      {"r2.6/dim.dwg", u"$DRAGMODE", {2}},
      {"r2.6/dim.dwg", u"$DIMTSZ", {0}},
      {"r2.6/dim.dwg", u"$DIMSHO", {0}},
      {"r9/entities.dwg", u"$VIEWCTR", {7.21903, 5.228442}},
      {"r9/entities.dwg", u"$VIEWSIZE", {10.456885}},
      {"r9/entities.dwg", u"$MENU", {}, "acad"},
      {"r9/entities.dwg", u"$SPLINESEGS", {8}},
      {"r10/tmp_line.dwg", u"$TDCREATE", {2459949.9447089123}},
      {"r10/tmp_line.dwg", u"$TDUPDATE", {2459949.9447609955}},
      {"r10/entities.dwg", u"$UCSYORI", {0, 1, 0}},
      {"r11/entities-2d.dwg", u"$DIMSHO", {1}},
      {"r11/entities-2d.dwg", u"$DIMDLI", {0.38}},
      {"r11/entities-2d.dwg", u"$AXISUNIT", {0, 0}},
      {"r11/entities-3d.dwg", u"$TDCREATE", {2459714.444040162}},
      {"r11/entities-3d.dwg", u"$PEXTMIN", {1e20, 1e20, 1e20}},
      {"r11/entities-3d.dwg", u"$PLIMMAX", {12, 9}},
      {"r11/entities-3d.dwg", u"$UCSXDIR", {1, 0, 0}},
      {"r11/entities-3d.dwg", u"$SHADEDIF", {70}},
      {"r11/entities-3d.dwg", u"$MAXACTVP", {16}},
  };
  std::map<std::string, TObjectPtr<TkvDWGImage>> pictures;
  for (const Case& c : cases) {
    const std::string name = UnicodeToUtf8(UnicodeString(c.Name));
    SCOPED_TRACE(std::string(c.File) + " " + name);
    TObjectPtr<TkvDWGImage>& picture = pictures[c.File];
    if (!picture) {
      picture = NewDwg12CorpusPicture();
      ASSERT_NO_THROW(picture->LoadFromFile(Utf8ToUnicode((samples / "dwg-dxf" / c.File).string())));
    }
    const TkvHeaderVariable* kept = picture->GetConverter()->HeaderVariables().Find(c.Name);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->Values.size(), 1u);
    const TkvHeaderValue& value = kept->Values[0];
    if (c.Text) {
      EXPECT_EQ(UnicodeToUtf8(value.Text), c.Text);
      continue;
    }
    std::vector<double> got;
    if (value.Kind == hvPoint) {
      got = {value.Point.X, value.Point.Y};
      if (value.Point3D) got.push_back(value.Point.Z);
    } else {
      got = {value.AsNumber()};
    }
    ASSERT_EQ(got.size(), c.Values.size());
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], c.Values[i], 1e-6 * std::max(1.0, std::abs(c.Values[i])));
  }
}

TEST(Dwg12Corpus, TheR14FileIsRefusedAsTooOld)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const fs::path file = samples / "dwg-dxf" / "r1.4" / "entities.dwg";
  ASSERT_TRUE(fs::exists(file));
  TObjectPtr<TkvDWGImage> picture = NewDwg12CorpusPicture();
  try {
    picture->LoadFromFile(Utf8ToUnicode(file.string()));
    FAIL() << "an AC1.40 file was read";
  } catch (const EdwgError& e) {
    EXPECT_EQ(std::string(e.what()), std::string(SdwgUnsupportedOld) + " \"AC1.40\"" + " (an R1.4" + SdwgEarlierRelease);
  }
}

// Truncations and byte flips of every file (fixed seed): each read ends normally or in the reader's exception, and
// every copy cut before the end of its last section or table is refused (they no longer lie in the file; a blocks
// section stored as reaching the end of the file has no end to miss).
TEST(Dwg12Corpus, DamagedCopiesEndInTheReadersException)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  std::mt19937 random(20240611);
  int refused = 0, runs = 0;
  for (const Dwg12CorpusFile& file : Dwg12CorpusFiles(samples)) {
    SCOPED_TRACE(file.Name);
    const std::string original = qtest::ReadFileBytes(file.Path);
    // Where the last section or table of the file ends (bytes after it are read by nothing).
    int64_t end = 0;
    {
      qtest::DWG12ReadSession session(original, file.Version);
      session.Reader->ReadFileSections();
      const Tdwg12Header& h = session.Reader->FHeader;
      // A blocks section stored as ending at the end of the file ends wherever the file is cut.
      const bool blocksToTheEnd = original[36] == 0 && original[37] == 0 && original[38] == 0 && original[39] == 0;
      end = std::max<int64_t>(h.EntEnd, blocksToTheEnd ? h.Blocks + 1 : h.BlockEnd);
      for (const Tdwg12TableRecord& t : {h.BlockRecords, h.Layers, h.Styles, h.LTypes, session.Reader->FVPortTableRecord})
        if (t.Count > 0) end = std::max<int64_t>(end, t.Start + int64_t(t.Size) * t.Count);
    }
    std::vector<std::pair<std::string, bool>> damaged;  // (bytes, truncated)
    for (int i = 0; i < 6; ++i) {
      const size_t cut = std::uniform_int_distribution<size_t>(6, static_cast<size_t>(end) - 1)(random);
      damaged.emplace_back(original.substr(0, cut), true);
    }
    for (int i = 0; i < 12; ++i) {
      std::string copy = original;
      const int flips = 1 + i % 4 * 8;
      for (int f = 0; f < flips; ++f) {
        // Half the flips fall in the header (356 bytes) and the table records after it.
        const size_t span = f % 2 ? copy.size() : std::min<size_t>(copy.size(), 1300);
        copy[std::uniform_int_distribution<size_t>(6, span - 1)(random)] ^=
            static_cast<char>(1 + std::uniform_int_distribution<int>(0, 254)(random));
      }
      damaged.emplace_back(std::move(copy), false);
    }
    for (const auto& [bytes, truncated] : damaged) {
      ++runs;
      qtest::DWG12ReadSession session(bytes, file.Version);
      bool failed = false;
      try {
        session.Read();
      } catch (const EdwgError&) {
        failed = true;
      } catch (const plat::EReadError&) {
        failed = true;
      }
      if (failed) session.Document->SetStatus(stDefault);
      refused += failed;
      if (truncated) {
        EXPECT_TRUE(failed) << "a copy cut at " << bytes.size() << " was read";
      }
    }
  }
  RecordProperty("damaged_copies", runs);
  RecordProperty("refused", refused);
  std::ofstream(qtest::ArtifactsDir() / "dwg12_damaged.txt") << runs << " damaged copies, " << refused << " refused\n";
}

// The header variables of R9 to R12 files read from their places in the header, against the independent judge: the
// values libredwg-web (tests/tools/dwg-readers) reads of each sample, and the companion DXF's where the judge gives
// a table entry's handle and no name. Each is looked up in the DXF R12 the drawing converts to, so that a value kept
// on the document's header record and one kept by name are checked alike. The judge gives a time span's RL pair of
// days and milliseconds as days + milliseconds * 1e-8 (TDINDWG 8.9e-05 for 0 days 8900 ms): the table holds the
// milliseconds in days, as the companion DXFs give TDCREATE.
TEST(Dwg12Corpus, HeaderVariablesAsTheJudgeReadsThem)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  struct Case {
    const char* File;
    const char* Name;
    const char* Value;  // as the DXF holds it: a name, or a number compared as a number
  };
  const Case cases[] = {
      {"r11/ACEB10.dwg", "$CLAYER", "BORDER"},
      {"r11/ACEB10.dwg", "$TEXTSTYLE", "ADESK1"},
      {"r11/ACEB10.dwg", "$TILEMODE", "0"},
      {"r11/ACEB10.dwg", "$PDMODE", "3"},
      {"r11/ACEB10.dwg", "$PDSIZE", "0"},
      {"r11/ACEB10.dwg", "$BLIPMODE", "0"},
      {"r11/ACEB10.dwg", "$MIRRTEXT", "0"},
      {"r11/ACEB10.dwg", "$PSLTSCALE", "1"},
      {"r11/ACEB10.dwg", "$USRTIMER", "1"},
      {"r11/ACEB10.dwg", "$ANGBASE", "0"},
      {"r11/ACEB10.dwg", "$ANGDIR", "0"},
      {"r11/ACEB10.dwg", "$PLINEWID", "0"},
      {"r11/ACEB10.dwg", "$SPLINETYPE", "6"},
      {"r11/ACEB10.dwg", "$SURFTAB1", "6"},
      {"r11/ACEB10.dwg", "$SURFTAB2", "6"},
      {"r11/ACEB10.dwg", "$SURFTYPE", "6"},
      {"r11/ACEB10.dwg", "$SURFU", "6"},
      {"r11/ACEB10.dwg", "$SURFV", "6"},
      {"r11/ACEB10.dwg", "$TDINDWG", "0"},
      {"r11/entities-2d.dwg", "$CLAYER", "0"},
      {"r11/entities-2d.dwg", "$TEXTSTYLE", "STANDARD"},
      {"r11/entities-2d.dwg", "$CELTYPE", "BYLAYER"},
      {"r11/entities-2d.dwg", "$TILEMODE", "1"},
      {"r11/entities-2d.dwg", "$BLIPMODE", "1"},
      {"r11/entities-2d.dwg", "$MIRRTEXT", "1"},
      {"r11/entities-2d.dwg", "$PSLTSCALE", "0"},
      {"r11/entities-2d.dwg", "$TDINDWG", "0.000103009259"},     // 8900 ms
      {"r11/entities-2d.dwg", "$TDUSRTIMER", "0.000103009259"},  // 8900 ms
      {"r11/entities-3d.dwg", "$TDINDWG", "0.000089004630"},     // 7690 ms
      {"r10/entities.dwg", "$CELTYPE", "BYLAYER"},
      {"r10/entities.dwg", "$MIRRTEXT", "1"},
      {"r10/entities.dwg", "$SURFV", "6"},
      {"r10/entities.dwg", "$TDINDWG", "0.018635879630"},  // 1610140 ms
      {"r10/tmp_line.dwg", "$TEXTSTYLE", "STANDARD"},
      {"r10/tmp_line.dwg", "$PDMODE", "0"},
      {"r9/entities.dwg", "$CLAYER", "0"},
      {"r9/entities.dwg", "$BLIPMODE", "1"},
      {"r9/entities.dwg", "$TDUSRTIMER", "0.000082060185"},  // 7090 ms
  };
  std::map<std::string, std::map<std::string, std::string>> headers;  // file -> DXF header variable -> first value
  std::vector<fs::path> convertedFiles;  // each file's R12 DXF, audited at the end
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.File) + " " + c.Name);
    std::map<std::string, std::string>& header = headers[c.File];
    if (header.empty()) {
      TObjectPtr<TkvDWGImage> picture = NewDwg12CorpusPicture();
      ASSERT_NO_THROW(picture->LoadFromFile(Utf8ToUnicode((samples / "dwg-dxf" / c.File).string())));
      std::string name = c.File;
      std::replace(name.begin(), name.end(), '/', '_');
      const fs::path converted = qtest::ArtifactsDir() / ("dwg12_header_" + name + ".dxf");
      TkvCADtoDXF writer(picture.get());
      writer.SetVersion(acR12);
      ASSERT_NO_THROW(writer.SaveToFile(converted));
      convertedFiles.push_back(converted);
      std::ifstream in(converted);
      std::string code, value, variable;
      while (std::getline(in, code) && std::getline(in, value)) {
        const auto trim = [](std::string& s) {
          s.erase(0, s.find_first_not_of(" \r"));
          s.erase(s.find_last_not_of(" \r") + 1);
        };
        trim(code);
        trim(value);
        if (code == "0" && value == "ENDSEC") break;
        if (code == "9")
          variable = value;
        else if (!variable.empty() && !header.count(variable))
          header[variable] = value;
      }
    }
    ASSERT_TRUE(header.count(c.Name)) << "not in the header written";
    const std::string& got = header[c.Name];
    char* end = nullptr;
    const double expected = std::strtod(c.Value, &end);
    if (*end == 0)
      EXPECT_NEAR(std::strtod(got.c_str(), nullptr), expected, 1e-9) << got;
    else
      EXPECT_EQ(got, c.Value);
  }
  int status = -1;
  const std::string audit = qtest::StrictAuditFiles(convertedFiles, qtest::CorpusWorkers(), status);
  EXPECT_EQ(status, 0) << audit;
}

// An index the header gives for the current layer, text style, line type or colour that names nothing keeps the
// document's value and says so; the drawing still loads.
TEST(Dwg12Corpus, ACurrentEntryThatNamesNothingIsSaid)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const std::string original = qtest::ReadFileBytes(samples / "dwg-dxf" / "r11" / "ACEB10.dwg");
  const struct {
    int Offset;
    const char* Warning;
  } cases[] = {
      {330, "The current layer of the DWG file, 300, names nothing its tables hold: it stays 0"},
      {793, "The current text style of the DWG file, 300, names nothing its tables hold: it stays STANDARD"},
      {795, "The current colour of the DWG file, 300, names nothing its tables hold: it stays 256"},
      {797, "The current line type of the DWG file, 300, names nothing its tables hold: it stays BYLAYER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Offset);
    std::string copy = original;
    copy[c.Offset] = static_cast<char>(300 & 0xFF);
    copy[c.Offset + 1] = static_cast<char>(300 >> 8);
    qtest::DWG12ReadSession session(copy, acR11);
    ASSERT_NO_THROW(session.Read());
    std::vector<std::string> warnings;
    for (const UnicodeString& w : session.Reader->FLoadWarnings) warnings.push_back(UnicodeToUtf8(w));
    EXPECT_THAT(warnings, testing::Contains(std::string(c.Warning)));
  }
}
