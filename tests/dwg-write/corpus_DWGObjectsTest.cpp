// Every sample DXF the DXF reader loads, its entities taken out, written as DWG: the container check passes and the
// DWG reader reads back the same layers, line types, text and dimension styles, block names and layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "DWGRecordView.h"
#include "document/DXFConv.h"
#include "document/DXFConvLayers.h"
#include "dwg-read/DWGImage.h"
#include "dwg-write/CADtoDWG.h"
#include "dxf/DXF.h"
#include "support/DWGR2000Checker.h"
#include "support/DrawingCompare.h"
#include "support/DWGWriterProbe.h"
#include "support/TestSupport.h"
#include "text/DXFConvTableStyles.h"
#include "text/DXFConvText.h"

namespace dwgobjects_corpus {

namespace fs = std::filesystem;

// Every entity of the drawing taken out: those of the blocks, of the layouts' blocks and of the entities section.
void StripEntities(TkvDXFConverter& ADocument)
{
  std::vector<TkvDXFEntity*> containers;
  if (TkvDXFGroup* blocks = ADocument.GetSection(csBlocks))
    for (int i = 0; i < blocks->GetCount(); ++i) containers.push_back(blocks->GetEntity(i));
  for (int i = 0; i < ADocument.LayoutsCount(); ++i)
    if (TkvDXFLayout* layout = ADocument.GetLayout(i)) containers.push_back(layout->GetPaperSpaceBlockIfAny());
  containers.push_back(ADocument.GetSection(csEntities));
  for (TkvDXFEntity* container : containers)
    if (container) container->Clear(true);
}

// A table's entries by upper-cased name.
std::map<std::u16string, const TkvDXFEntity*> Entries(const TkvDXFConverter& ADocument, TConvSection ASection)
{
  std::map<std::u16string, const TkvDXFEntity*> entries;
  if (const TkvDXFGroup* table = ADocument.GetSection(ASection))
    for (int i = 0; i < table->GetCount(); ++i)
      if (const TkvDXFEntity* entry = table->GetEntity(i)) entries[UpperCase(entry->GetName())] = entry;
  return entries;
}

std::set<std::u16string> Names(const std::map<std::u16string, const TkvDXFEntity*>& AEntries)
{
  std::set<std::u16string> names;
  for (const auto& [name, entry] : AEntries) names.insert(name);
  return names;
}

std::string U8(const std::u16string& AText) { return UnicodeToUtf8(AText); }

// The row styles of each table style of ADocument as the libredwg-web check prints them: "height/alignment" of the
// data, title and header rows joined by ";" (heights written shortest, as JavaScript writes numbers), sorted.
std::vector<std::string> TableStyleRows(const TkvDXFConverter& ADocument)
{
  std::vector<std::string> styles;
  for (const auto& [name, entry] : Entries(ADocument, csTableStyles)) {
    const auto* style = dynamic_cast<const TkvDXFAcadTableStyle*>(entry);
    if (!style) continue;
    std::string text;
    for (const TkvAcadTableCellType type : {cttData, cttTitle, cttHeader}) {
      const TkvAcadTableCellStyle* row = style->GetCellStyle(type);
      char height[32];
      *std::to_chars(height, height + sizeof(height) - 1, row ? row->GetTextHeight() : 0.0).ptr = 0;
      text += (text.empty() ? "" : ";") + std::string(height) + "/" + std::to_string(row ? row->GetCellAlignment() : 0);
    }
    styles.push_back(text);
  }
  std::sort(styles.begin(), styles.end());
  return styles;
}

// The AC1015 sample drawings.
std::vector<fs::path> R2000Samples(const fs::path& ASamples)
{
  std::vector<fs::path> files;
  for (const fs::path& path : qtest::FilesWithExtension(ASamples / "dwg-dxf", ".dwg"))
    if (qtest::ReadFileBytes(path).rfind("AC1015", 0) == 0) files.push_back(path);
  return files;
}

}  // namespace dwgobjects_corpus

TEST(DWGObjectsCorpus, SampleDrawingsWithoutEntitiesAreWrittenAndReadBackWithTheirTables)
{
  using namespace dwgobjects_corpus;
  QV_SAMPLES_DIR_OR_SKIP(samples);
  RegisterDXFReader();
  RegisterDocumentClasses();
  RegisterTextClasses();
  std::vector<fs::path> files;
  for (const char* folder : {"dwg-dxf", "ezdxf-examples"})
    for (const char* extension : {".dxf", ".dxfb"})
      for (const fs::path& file : qtest::FilesWithExtension(samples / folder, extension))
        if (!std::getenv("QV_ONLY") || file.string().find(std::getenv("QV_ONLY")) != std::string::npos)
          files.push_back(file);
  if (!std::getenv("QV_ONLY")) {
    ASSERT_GT(files.size(), 100u);
  }
  int written = 0;
  std::vector<fs::path> writtenFiles;
  std::map<std::string, long> writtenLayers;
  std::map<std::string, std::vector<std::string>> writtenTableStyles;
  const fs::path out = qtest::ArtifactsDir() / "dwg-objects";
  fs::create_directories(out);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    TObjectPtr<TkvCADdxfImage> dxf(new TkvCADdxfImage());
    try {
      dxf->LoadFromFile(Utf8ToUnicode(file.string()));
    } catch (const Exception&) {
      continue;  // what the DXF reader refuses is its own corpus test's business
    }
    TkvDXFConverter& document = *dxf->GetConverter();
    StripEntities(document);
    dxf->GetExtents();
    std::vector<uint8_t> bytes;
    {
      qtest::TDWGClockedWriter writer(dxf.get());  // the same file on every run
      try {
        bytes = qtest::SaveDWG(writer);
      } catch (const Exception& e) {
        ADD_FAILURE() << "write: " << e.what();
        continue;
      }
    }
    ++written;
    {
      std::string name = fs::relative(file, samples).string();
      for (char& c : name)
        if (c == '/') c = '_';
      writtenFiles.push_back(out / (name + ".dwg"));
      plat::TFileStream target(writtenFiles.back(), plat::fmCreate);
      target.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    const qtest::TDWG2000Check check = qtest::CheckDWG2000File(bytes);
    EXPECT_TRUE(check.Ok()) << check.Summary();
    EXPECT_EQ(qtest::ReferencesToMissingObjects(qtest::TDWGRecords(bytes)), std::vector<std::string>{});

    TObjectPtr<TkvDWGImage> dwg(new TkvDWGImage());
    try {
      plat::TMemoryStream stream(bytes);
      dwg->loadFromStream(stream);
    } catch (const Exception& e) {
      ADD_FAILURE() << "read back: " << e.what();
      continue;
    }
    const TkvDXFConverter& back = *dwg->GetConverter();

    // Layers: every one but REDLINE, with its colour, line type and flags.
    auto layers = Entries(document, csLayers);
    layers.erase(u"REDLINE");
    const auto backLayers = Entries(back, csLayers);
    for (const auto& [name, entry] : layers) {
      const auto it = backLayers.find(name);
      if (it == backLayers.end()) {
        ADD_FAILURE() << "layer " << U8(name) << " missing";
        continue;
      }
      const auto* ours = EntityAs<TkvDXFLayer>(const_cast<TkvDXFEntity*>(entry));
      const auto* theirs = EntityAs<TkvDXFLayer>(const_cast<TkvDXFEntity*>(it->second));
      ASSERT_TRUE(ours && theirs);
      EXPECT_EQ(theirs->GetColorCAD().Color, ours->GetColorCAD().Color) << U8(name);
      EXPECT_EQ(theirs->GetVisible(), ours->GetVisible()) << U8(name);
      EXPECT_EQ(theirs->GetFrozen(), ours->GetFrozen()) << U8(name);
      EXPECT_EQ(theirs->GetLocked(), ours->GetLocked()) << U8(name);
      EXPECT_EQ(theirs->GetIsPlotting(), ours->GetIsPlotting()) << U8(name);
      const TkvDXFEntity* ourType = ours->GetLineType();
      const TkvDXFEntity* theirType = theirs->GetLineType();
      EXPECT_EQ(UpperCase(theirType ? theirType->GetName() : u""), UpperCase(ourType ? ourType->GetName() : u""))
          << U8(name);
    }
    EXPECT_TRUE(backLayers.count(u"0"));
    writtenTableStyles[writtenFiles.back().string()] = TableStyleRows(document);
    writtenLayers[writtenFiles.back().string()] = static_cast<long>(layers.size() + (layers.count(u"0") ? 0 : 1));
    for (TConvSection section : {csLTypes, csStyles, csDimStyles}) {
      std::set<std::u16string> expected = Names(Entries(document, section));
      const std::set<std::u16string> found = Names(Entries(back, section));
      for (const std::u16string& name : expected)
        if (!name.empty()) {
          EXPECT_TRUE(found.count(name)) << "table " << int(section) << " entry " << U8(name);
        }
    }
    // Named blocks (anonymous ones are renamed by every reader; the space blocks of R12 files, "$MODEL_SPACE" and
    // "$PAPER_SPACE", are written under the R2000 names of the space blocks).
    for (const auto& [name, entry] : Entries(document, csBlocks)) {
      const std::u16string upper = UpperCase(name);
      if (name.empty() || name[0] == u'*' || upper == u"$MODEL_SPACE" || upper == u"$PAPER_SPACE") continue;
      EXPECT_TRUE(Entries(back, csBlocks).count(name)) << "block " << U8(name);
    }
    // Layouts by name.
    std::set<std::u16string> layouts, backLayouts;
    for (int i = 0; i < document.LayoutsCount(); ++i) layouts.insert(UpperCase(document.GetLayout(i)->GetName()));
    for (int i = 0; i < back.LayoutsCount(); ++i) backLayouts.insert(UpperCase(back.GetLayout(i)->GetName()));
    for (const std::u16string& name : layouts)
      if (name != u"MODEL") {
        EXPECT_TRUE(backLayouts.count(name)) << "layout " << U8(name);
      }
  }
  if (!std::getenv("QV_ONLY")) {
    EXPECT_GT(written, 100);
  }

  // The independent readers, each a separate process, on every file written.
  for (const fs::path& file : writtenFiles) {
    std::string output;
    EXPECT_TRUE(qtest::OgrInfoOpens(file, output)) << file << ": " << output;
  }
  const std::vector<std::string> lines = qtest::LibreDwgWebCheck(writtenFiles);
  ASSERT_EQ(lines.size(), writtenFiles.size());
  int tableStyles = 0;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    // No critical error, and no error bit beyond those the sample files show (64).
    const long code = qtest::LibreDwgWebNumber(line, "code");
    EXPECT_TRUE(code >= 0 && (code & ~64L) == 0);
    const size_t at = line.find("\"file\":\"") + 8;
    const std::string file = line.substr(at, line.find('"', at) - at);
    if (writtenLayers.count(file)) {
      EXPECT_EQ(qtest::LibreDwgWebCount(line, "layers"), writtenLayers[file]);
    }
    // Every table style decodes in step: no value it cannot hold, and the row styles written.
    EXPECT_EQ(qtest::LibreDwgWebNumber(line, "tablestyle_faults"), 0);
    if (writtenTableStyles.count(file)) {
      EXPECT_EQ(qtest::LibreDwgWebTexts(line, "tablestyles"), writtenTableStyles[file]);
      tableStyles += static_cast<int>(writtenTableStyles[file].size());
    }
  }
  if (!std::getenv("QV_ONLY")) {
    EXPECT_GT(tableStyles, 0);
  }
}

TEST(DWGObjectsCorpus, TheIndependentReadersOpenTheR2000Samples)
{
  // The baseline the written files are judged against: what both readers make of AutoCAD's own R2000 files.
  using namespace dwgobjects_corpus;
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const std::vector<fs::path> files = R2000Samples(samples);
  ASSERT_EQ(files.size(), 24u);
  std::vector<std::string> ogrRefused;
  for (const fs::path& file : files) {
    std::string output;
    if (!qtest::OgrInfoOpens(file, output)) ogrRefused.push_back(file.filename().string());
  }
  // GDAL's CAD driver finds a header CRC it does not accept in this one file.
  EXPECT_EQ(ogrRefused, std::vector<std::string>{"PolyLine2D.dwg"});
  const std::vector<std::string> lines = qtest::LibreDwgWebCheck(files);
  ASSERT_EQ(lines.size(), files.size());
  int withWarnings = 0;
  for (const std::string& line : lines) {
    const long code = qtest::LibreDwgWebNumber(line, "code");
    EXPECT_TRUE(code >= 0 && (code & ~64L) == 0) << line;
    EXPECT_EQ(qtest::LibreDwgWebNumber(line, "tablestyle_faults"), 0) << line;
    withWarnings += code == 64;
  }
  EXPECT_EQ(withWarnings, 3);
}

TEST(DWGObjectsCorpus, TheDefaultScaleListIsTheOneAutoCADsR2000FilesHold)
{
  // Imperial drawings hold all 33 scales, metric ones the first 17 (the ratios); the writer's list is the 33 in
  // their order with the same texts and numbers.
  using namespace dwgobjects_corpus;
  QV_SAMPLES_DIR_OR_SKIP(samples);
  auto picture = qtest::NewDWGPicture();
  TkvCADtoDWG writer(picture.get());
  const std::vector<TkvDWGScale>& ours = writer.GetScalesDictionary();
  ASSERT_EQ(ours.size(), 33u);
  std::map<size_t, int> filesByCount;
  for (const fs::path& path : R2000Samples(samples)) {
    SCOPED_TRACE(path.filename().string());
    const std::string text = qtest::ReadFileBytes(path);
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    const qtest::TDWGRecords records(bytes);
    int scaleClass = -1;
    for (const qtest::TDWG2000Class& c : records.Check.Classes)
      if (std::strcmp(c.DXFName.c_str(), "SCALE") == 0) scaleClass = c.Number;
    const auto scales = records.OfType(scaleClass);
    ++filesByCount[scales.size()];
    ASSERT_LE(scales.size(), ours.size());
    for (size_t i = 0; i < scales.size(); ++i) {
      TdwgBitStream bits = records.Data(*scales[i]);
      (void)bits.ReadBS();
      EXPECT_EQ(qtest::DWGViewText(bits), UnicodeToUtf8(ours[i].ScaleText)) << i;
      EXPECT_EQ(bits.ReadBD(), ours[i].PaperUnits) << i;
      EXPECT_EQ(bits.ReadBD(), ours[i].DrawingUnits) << i;
      EXPECT_EQ(bits.ReadBit() != 0, ours[i].UnitScale) << i;
    }
  }
  // Files older than the scale list have none.
  for (const auto& [count, files] : filesByCount) EXPECT_TRUE(count == 0 || count == 17 || count == 33) << count;
  EXPECT_GT(filesByCount[33], 0);
  EXPECT_GT(filesByCount[17], 0);
}
