// The first six bytes of every DWG file among the sample drawings: every release the library reads is
// recognised and matches the release the file's folder (or, at the top, its name) stands for; newer files are
// refused as new, older ones as old. The drawings of other writers (outside/) name no release by folder but
// r2000-dwg: the others are listed by name, each refused one with why.
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "foundation/kvConsts.h"
#include "support/TestSupport.h"

namespace {

struct Expected {
  int status;
  TkvDWGVersion version;
};

// The release a folder name or a name suffix stands for.
bool ExpectedFor(const std::string& key, Expected& e)
{
  static const std::map<std::string, Expected> byKey = {
      {"r1.4", {dwgVersionOld, {}}}, {"r2.6", {0, acR09}},     {"r2.10", {0, acR09}},   {"r9", {0, acR09}},
      {"r10", {0, acR10}},           {"r11", {0, acR12}},      {"r13", {0, acR13}},     {"r14", {0, acR14}},
      {"2000", {0, acR2000}},        {"2004", {0, acR2004}},   {"2007", {0, acR2007}},  {"2010", {0, acR2010}},
      {"2013", {0, acR2013}},        {"2018", {dwgVersionNew, {}}},
      // outside/: the R2000 test files of a small DWG reader.
      {"r2000-dwg", {0, acR2000}},
      // outside/cad-program-dwg: the CAD program's test files, one saved by an R2013 program; the others by an R2018
      // one (its dynamic blocks, multi-polygon, arc text and large radial dimension), newer than any release the
      // reader reads: refused as new.
      {"t1.dwg", {0, acR2013}},
      {"blockvisibility.dwg", {dwgVersionNew, {}}},
      {"dynblock_point.dwg", {dwgVersionNew, {}}},
      {"dynblock_r2018.dwg", {dwgVersionNew, {}}},
      {"large_radial.dwg", {dwgVersionNew, {}}},
      {"mpolygon_solid.dwg", {dwgVersionNew, {}}},
      {"rtext_arctext.dwg", {dwgVersionNew, {}}},
      // outside/cad-program-2: the second CAD program's drawing templates, and its example converted by a third
      // program (with page setups), all saved as R2007.
      {"din_a3_foot_landscape.dwg", {0, acR2007}},
      {"din_a3_inch_landscape.dwg", {0, acR2007}},
      {"din_a3_inch_portrait.dwg", {0, acR2007}},
      {"oda_conversion.dwg", {0, acR2007}},
  };
  const auto it = byKey.find(key);
  if (it == byKey.end()) return false;
  e = it->second;
  return true;
}

}  // namespace

TEST(CorpusDWGVersions, FirstSixBytesGiveTheFolderRelease)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const auto files = qtest::FilesWithExtension(samples, ".dwg");
  ASSERT_FALSE(files.empty());
  std::map<int, int> statuses;
  std::set<TkvDWGVersion> versions;
  for (const auto& f : files) {
    Expected e{};
    const std::string folder = f.parent_path().filename().string();
    std::string stem = f.stem().string();
    const auto underscore = stem.rfind('_');
    const bool known = ExpectedFor(folder, e) || ExpectedFor(f.filename().string(), e) ||
                       (underscore != std::string::npos && ExpectedFor(stem.substr(underscore + 1), e));
    ASSERT_TRUE(known) << f << ": no release known for its folder or name";
    char head[6] = {};
    std::ifstream in(f, std::ios::binary);
    in.read(head, sizeof head);
    ASSERT_EQ(in.gcount(), 6) << f;
    TkvDWGVersion v = acR11;
    const int status = DWGVersionFromMagic(std::string_view(head, 6), v);
    ++statuses[status];
    EXPECT_EQ(status, e.status) << f << " starts with " << std::string(head, 6);
    if (e.status == 0) {
      EXPECT_EQ(v, e.version) << f;
      versions.insert(v);
    } else {
      EXPECT_EQ(v, acR11) << f << ": a refused identifier leaves the version alone";
    }
  }
  // Every release the library reads occurs among the samples, and so do both refusals.
  const std::set<TkvDWGVersion> readable = {acR09,   acR10,   acR12,   acR13,   acR14,
                                            acR2000, acR2004, acR2007, acR2010, acR2013};
  EXPECT_EQ(versions, readable);
  EXPECT_GT(statuses[0], 0);
  EXPECT_GT(statuses[dwgVersionNew], 0);
  EXPECT_GT(statuses[dwgVersionOld], 0);
}
