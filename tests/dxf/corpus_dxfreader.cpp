// The DXF reader over the sample drawings: every DXF file loads (text of every release, binary), the layer, line-type,
// text-style and block names it finds include all that Debian's python3-ezdxf lists for the same file, and the
// per-kind entity counts of model space, paper space and every named block equal those python3-ezdxf reports; the
// binary and the text form of one drawing give the same tables and entities.
#include <gtest/gtest.h>

#include <fnmatch.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CorpusCompare.h"
#include "DXFReaderTestSupport.h"
#include "support/TestSupport.h"
#include "document/DXFConv.h"
#include "dxf/DXF.h"
#include "foundation/kvFunctionText.h"
#include "foundation/kvSysUtils.h"

namespace {

namespace fs = std::filesystem;

// What python3-ezdxf found in one file: names by kind ("layers", "linetypes", "styles", "blocks"), or an error.
struct TCorpusEzdxfNames {
  std::map<std::string, std::vector<std::string>> Names;
  std::string Error;
  bool HasBlockRecords = false;
};

// Runs the comparison tool once over every file.
std::map<std::string, TCorpusEzdxfNames> CorpusEzdxfNames(const std::vector<fs::path>& AFiles)
{
  std::string command = "/usr/bin/python3 '" + std::string(QUORVEX_SOURCE_DIR) +
                        "/tests/tools/drawing_compare.py' names --tsv";
  for (const fs::path& file : AFiles) command += " '" + file.string() + "'";
  std::map<std::string, TCorpusEzdxfNames> result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  std::string output;
  char buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  if (pclose(pipe) != 0) return {};
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
    if (tab1 == std::string::npos || tab2 == std::string::npos) continue;
    TCorpusEzdxfNames& names = result[line.substr(0, tab1)];
    const std::string kind = line.substr(tab1 + 1, tab2 - tab1 - 1), value = line.substr(tab2 + 1);
    if (kind == "error")
      names.Error = value;
    else if (kind == "has_block_records")
      names.HasBlockRecords = value == "True";
    else
      names.Names[kind].push_back(value);
  }
  return result;
}

// The upper-cased names of a table's children.
std::set<std::u16string> CorpusNamesOf(const TkvDXFEntity* AContainer)
{
  std::set<std::u16string> names;
  if (!AContainer) return names;
  for (int i = 0; i < AContainer->GetCount(); ++i)
    if (const TkvDXFEntity* child = AContainer->GetEntity(i)) names.insert(UpperCase(child->GetName()));
  return names;
}

std::vector<fs::path> CorpusDXFFiles(const fs::path& ASamples)
{
  std::vector<fs::path> files = qtest::FilesWithExtension(ASamples, ".dxf");
  for (const fs::path& binary : qtest::FilesWithExtension(ASamples, ".dxfb")) files.push_back(binary);
  return files;
}

TObjectPtr<TkvCADdxfImage> CorpusLoad(const fs::path& AFile)
{
  RegisterDXFReader();
  TObjectPtr<TkvCADdxfImage> picture(new TkvCADdxfImage());
  picture->LoadFromFile(Utf8ToUnicode(AFile.string()));
  return picture;
}

TEST(CorpusDXFReader, EverySampleLoadsWithTheNamesEzdxfFinds)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const std::vector<fs::path> files = CorpusDXFFiles(samples);
  ASSERT_GT(files.size(), 100u);
  const std::map<std::string, TCorpusEzdxfNames> reference = CorpusEzdxfNames(files);
  ASSERT_EQ(reference.size(), files.size()) << "the comparison tool (python3-ezdxf) did not report on every file";
  int loaded = 0, refusedByBoth = 0, readByOursOnly = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const TCorpusEzdxfNames& expected = reference.at(file.string());
    TObjectPtr<TkvCADdxfImage> picture;
    std::string error;
    try {
      picture = CorpusLoad(file);
    } catch (const Exception& e) {
      error = e.what();
    }
    const std::string name = file.lexically_relative(samples).generic_string();
    if (!error.empty()) {
      // A file our reader refuses is one refused by design (no DXF at all, such as the R1.4 text dump), which
      // python3-ezdxf refuses too.
      const auto listed = std::find_if(corpusconv::kRefusedByDesign.begin(), corpusconv::kRefusedByDesign.end(),
                                       [&](const corpusconv::TNotWritten& ARow) {
                                         return fnmatch(ARow.File, name.c_str(), 0) == 0;
                                       });
      EXPECT_TRUE(listed != corpusconv::kRefusedByDesign.end() && error.find(listed->Says) != std::string::npos)
          << error;
      EXPECT_FALSE(expected.Error.empty()) << "python3-ezdxf reads it";
      ++refusedByBoth;
      continue;
    }
    if (!expected.Error.empty()) {
      // A damaged file python3-ezdxf cannot read and our reader reads (with warnings): one of the sources the
      // comparisons list as such, with what ezdxf says.
      const auto listed = std::find_if(corpusconv::kUnreadableSources.begin(), corpusconv::kUnreadableSources.end(),
                                       [&](const corpusconv::TUnreadableSource& ARow) {
                                         return ARow.Judge == std::string("ezdxf") && name == ARow.File;
                                       });
      EXPECT_TRUE(listed != corpusconv::kUnreadableSources.end() && *listed->Says &&
                  expected.Error.find(listed->Says) != std::string::npos)
          << "ezdxf: " << expected.Error;
      ++readByOursOnly;
      continue;
    }
    ++loaded;
    TkvDXFConverter* doc = picture->GetConverter();
    const std::map<std::string, TConvSection> sections = {
        {"layers", csLayers}, {"linetypes", csLTypes}, {"styles", csStyles}, {"blocks", csBlocks}};
    for (const auto& [kind, section] : sections) {
      // Files of R12 and before have no BLOCK_RECORD table: their block names come from BLOCK records, which are read
      // with the block reader.
      if (kind == "blocks" && !expected.HasBlockRecords) continue;
      const std::set<std::u16string> ours = CorpusNamesOf(doc->GetSection(section));
      const auto it = expected.Names.find(kind);
      if (it == expected.Names.end()) continue;
      for (const std::string& name : it->second) {
        // A name may hold \U+XXXX escapes (one program writes the umlauts of its layer names so, in lower-case hex),
        // which python3-ezdxf keeps as written and our reader reads as the characters they stand for.
        const UnicodeString upper = UpperCase(DecodeUnicodeEscapes(Utf8ToUnicode(name), kvDecodeU));
        // A block record named "*" and one letter takes the number of blocks before it ("*U" becomes "*U12").
        if (kind == "blocks" && upper.size() == 2 && upper[0] == u'*') continue;
        // A shape-file style without a name is named "SHAPE<n>" when read, as DWG files name it.
        if (kind == "styles" && upper.empty()) {
          EXPECT_TRUE(std::any_of(ours.begin(), ours.end(), [](const std::u16string& AName) {
            return AName.starts_with(u"SHAPE");
          })) << "the unnamed shape-file style missing";
          continue;
        }
        EXPECT_TRUE(ours.count(upper)) << kind << " \"" << name << "\" missing";
      }
    }
  }
  std::printf("read: %d, refused by both readers: %d, read by ours alone: %d\n", loaded, refusedByBoth, readByOursOnly);
  EXPECT_EQ(loaded + refusedByBoth + readByOursOnly, static_cast<int>(files.size()));
}

// The kinds of the samples that no reader makes: their records are read and dropped.
const std::map<std::string, const char*> CorpusKindsWithoutReader = {
    {"ARC_DIMENSION", "no model class"},
    {"LARGE_RADIAL_DIMENSION", "no model class"},
    {"XLINE", "no model class"},
    {"RAY", "no model class"},
    {"LIGHT", "no model class"},
    {"MULTILEADER", "no model class"},
    {"PDFUNDERLAY", "no model class"},
    {"SECTIONOBJECT", "no model class"},
    {"EXTRUDEDSURFACE", "no model class"},
    {"LOFTEDSURFACE", "no model class"},
    {"REVOLVEDSURFACE", "no model class"},
    {"SWEPTSURFACE", "no model class"},
    {"REPEAT", "R2 repetition brackets: no model class"},
    {"ENDREP", "R2 repetition brackets: no model class"},
};

// The kind the model reads a record of python3-ezdxf's kind into.
std::string CorpusOurKind(const std::string& AKind)
{
  if (AKind == "PLANESURFACE" || AKind == "SURFACE") return "REGION";
  if (AKind == "OLEFRAME") return "OLE2FRAME";
  if (AKind == "3DLINE") return "LINE";
  // A mesh is read as a proxy whose faces are its sub-entities.
  if (AKind == "MESH") return "ACAD_PROXY_ENTITY";
  return AKind;
}

std::string CorpusCountsText(const dxfrtest::TKindCounts& ACounts)
{
  std::string text;
  for (const auto& [space, kinds] : ACounts) {
    text += space + ":";
    for (const auto& [kind, n] : kinds) text += " " + kind + "=" + std::to_string(n);
    text += "\n";
  }
  return text;
}

// Per-kind counts of every file as python3-ezdxf reads it, less the kinds without a reader; a file it refuses is
// absent.
std::map<std::string, dxfrtest::TKindCounts> CorpusEzdxfCounts(const std::vector<fs::path>& AFiles)
{
  std::string command = "/usr/bin/python3 '" + std::string(QUORVEX_SOURCE_DIR) + "/tests/tools/drawing_compare.py' kindcounts";
  for (const fs::path& file : AFiles) command += " '" + file.string() + "'";
  std::map<std::string, dxfrtest::TKindCounts> result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  std::string output;
  char buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  if (pclose(pipe) != 0) return {};
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
      const size_t tab = line.find('\t', at);
      fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    if (fields.size() == 2 && fields[1] == "loaded") result[fields[0]];
    if (fields.size() != 4) continue;
    const std::string kind = CorpusOurKind(fields[2]);
    if (CorpusKindsWithoutReader.count(kind)) {
      result[fields[0]];
      continue;
    }
    result[fields[0]][fields[1]][kind] += std::stoi(fields[3]);
  }
  return result;
}

// Kinds of a sample whose count our reader and python3-ezdxf read differently, with the reason (a sample below the
// samples folder, the kind).
struct TCountDifference {
  const char* File;
  const char* Kind;
  const char* Reason;
};
const TCountDifference kCountDifferences[] = {
    {"outside/cad-program-dwg/dim_sample.dxf", "LEADER",
     "two LEADERs without vertices: our reader leaves them out with a warning, python3-ezdxf's plain reader keeps them"},
    {"outside/ezdxf-integration/mtext_framed_columns.dxf", "LWPOLYLINE",
     "the frames of the MTEXT's columns, LWPOLYLINE records of model space: python3-ezdxf takes them as part of the "
     "MTEXT that precedes them, our reader as the polylines they are"},
    {"outside/ezdxf-integration/mtext_text_frame.dxf", "LWPOLYLINE",
     "the frame of the MTEXT, an LWPOLYLINE record of model space: python3-ezdxf takes it as part of the MTEXT that "
     "precedes it, our reader as the polyline it is"},
};

TEST(CorpusDXFReader, PerKindCountsOfEverySampleEqualThoseEzdxfFinds)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const std::vector<fs::path> files = CorpusDXFFiles(samples);
  const std::map<std::string, dxfrtest::TKindCounts> reference = CorpusEzdxfCounts(files);
  ASSERT_FALSE(reference.empty()) << "the comparison tool (python3-ezdxf) did not run";
  int compared = 0;
  for (const fs::path& file : files) {
    const auto it = reference.find(file.string());
    if (it == reference.end()) continue;  // a file python3-ezdxf refuses (the R1.4 text dump)
    SCOPED_TRACE(file.string());
    TObjectPtr<TkvCADdxfImage> picture;
    ASSERT_NO_THROW(picture = CorpusLoad(file));
    dxfrtest::TKindCounts ours = dxfrtest::KindCounts(picture->GetConverter());
    dxfrtest::TKindCounts theirs = it->second;
    const std::string name = file.lexically_relative(samples).generic_string();
    if (!corpusconv::JudgeReadsFaithfully(samples, file, "ezdxf")) continue;  // a sample ezdxf misreads
    for (const TCountDifference& difference : kCountDifferences)
      if (name == difference.File)
        for (dxfrtest::TKindCounts* counts : {&ours, &theirs})
          for (auto& [space, kinds] : *counts) kinds.erase(difference.Kind);
    for (dxfrtest::TKindCounts* counts : {&ours, &theirs}) {
      for (auto& [space, kinds] : *counts)
        for (const auto& [kind, reason] : CorpusKindsWithoutReader) kinds.erase(kind);
      std::erase_if(*counts, [](const auto& ASpace) { return ASpace.second.empty(); });
    }
    EXPECT_EQ(CorpusCountsText(ours), CorpusCountsText(theirs));
    ++compared;
  }
  // The samples python3-ezdxf's plain reader refuses (damaged files it reads only with recover, or not at all) are
  // not compared.
  std::printf("compared: %d of %zu samples\n", compared, files.size());
  EXPECT_GT(compared, 0);
}

TEST(CorpusDXFReader, BinaryAndTextFormsOfOneDrawingGiveTheSameTablesAndEntities)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  // (example_2018.dxfb is another drawing than example_2018.dxf: other layers, other extents.)
  for (const char* name : {"example_2000"}) {
    SCOPED_TRACE(name);
    TObjectPtr<TkvCADdxfImage> text = CorpusLoad(samples / "dwg-dxf" / (std::string(name) + ".dxf"));
    TObjectPtr<TkvCADdxfImage> binary = CorpusLoad(samples / "dwg-dxf" / (std::string(name) + ".dxfb"));
    for (const TConvSection section : {csLayers, csLTypes, csStyles, csDimStyles, csBlocks, csVPorts}) {
      SCOPED_TRACE(UnicodeToUtf8(ConvSectionName(section)));
      EXPECT_EQ(CorpusNamesOf(text->GetConverter()->GetSection(section)),
                CorpusNamesOf(binary->GetConverter()->GetSection(section)));
      EXPECT_GT(CorpusNamesOf(text->GetConverter()->GetSection(section)).size(), 0u);
    }
    EXPECT_EQ(text->GetConverter()->HeadVarStruct().Version, binary->GetConverter()->HeadVarStruct().Version);
    const dxfrtest::TKindCounts textCounts = dxfrtest::KindCounts(text->GetConverter());
    EXPECT_EQ(CorpusCountsText(textCounts), CorpusCountsText(dxfrtest::KindCounts(binary->GetConverter())));
    EXPECT_GT(textCounts.size(), 2u);
    // Text holds 16 significant digits of what the binary file holds exactly.
    const double textX = text->GetConverter()->HeadVarStruct().ExtMax.X;
    EXPECT_NEAR(textX, binary->GetConverter()->HeadVarStruct().ExtMax.X, 1e-12 * std::abs(textX));
  }
}

}  // namespace
