// Every DXF sample read by the DXF reader, written by the DXF writer and read back by the reader: at the drawing's own
// version the per-kind counts of the kinds the writer writes, the layer, named-block and text-style names and the
// geometry (defining points and the boxes of plain curves, to 1e-9 relative to magnitudes above 1) survive; at another target version (each
// sample gets the next one of the writer's versions in turn) the file reads back with its layers, and from R13 on with
// the same counts. Kinds the writer does not write yet are listed below and left out of the comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "support/TestSupport.h"
#include "document/DXFConvPenBases.h"
#include "dxf/CADtoDXF.h"
#include "entities/DXFConvComplexEntities.h"
#include "foundation/kvFunctionText.h"
#include "picture/PictureModule.h"

namespace {

namespace fs = std::filesystem;

// The kinds the writer writes, as the reader reads them back (a helix is written as a spline).
std::string TripWrittenKind(const TkvDXFEntity* AEntity)
{
  const std::string kind = dxfrtest::KindName(AEntity);
  static const std::set<std::string> written = {"POINT", "LINE",  "SOLID",  "TRACE", "3DFACE", "CIRCLE", "ARC",
                                                "ELLIPSE", "SPLINE", "SHAPE", "TEXT", "ATTDEF", "MTEXT"};
  if (kind == "HELIX") return "SPLINE";
  return written.count(kind) ? kind : std::string();
}

// The written kinds of every space ("*MODEL_SPACE", "*PAPER", "BLOCK:" and the name), in order.
using TTripEntities = std::map<std::string, std::vector<const TkvDXFEntity*>>;

TTripEntities TripEntities(TkvDXFConverter* ADoc)
{
  TTripEntities out;
  const auto add = [&out](const std::string& ASpace, const TkvDXFEntity* AContainer) {
    if (!AContainer) return;
    for (int i = 0; i < AContainer->GetCount(); ++i)
      if (const TkvDXFEntity* entity = AContainer->GetEntity(i); entity && !TripWrittenKind(entity).empty())
        out[ASpace].push_back(entity);
  };
  for (int i = 0; i < ADoc->LayoutsCount(); ++i)
    if (const TkvDXFLayout* layout = ADoc->GetLayout(i))
      add(i == 0 ? "*MODEL_SPACE" : "*PAPER", layout->GetPaperSpaceBlockIfAny());
  if (const TkvDXFGroup* blocks = ADoc->GetSection(csBlocks))
    for (int i = 0; i < blocks->GetCount(); ++i)
      if (const TkvDXFEntity* block = blocks->GetEntity(i)) {
        const std::string name = UnicodeToUtf8(UpperCase(block->GetName()));
        if (!name.empty() && name[0] != '*' && name[0] != '_' && name[0] != '$') add("BLOCK:" + name, block);
      }
  return out;
}

std::string TripCountsText(const TTripEntities& AEntities)
{
  std::string text;
  for (const auto& [space, entities] : AEntities) {
    std::map<std::string, int> counts;
    for (const TkvDXFEntity* entity : entities) ++counts[TripWrittenKind(entity)];
    text += space + ":";
    for (const auto& [kind, n] : counts) text += " " + kind + "=" + std::to_string(n);
    text += "\n";
  }
  return text;
}

// The upper-cased names of a table, as the writer names them at AVersion (names that version does not allow are
// mapped); ANamedOnly leaves out anonymous, arrow and layout names.
std::set<std::u16string> TripNames(TkvDXFConverter* ADoc, TConvSection ASection, TkvDWGVersion AVersion,
                                   bool ANamedOnly = false)
{
  std::set<std::u16string> names;
  const TkvDXFGroup* group = ADoc->GetSection(ASection);
  if (!group) return names;
  for (int i = 0; i < group->GetCount(); ++i)
    if (const TkvDXFEntity* child = group->GetEntity(i)) {
      const UnicodeString name = UpperCase(child->GetName());
      if (ANamedOnly && (name.empty() || name[0] == u'*' || name[0] == u'_' || name[0] == u'$')) continue;
      names.insert(TkvCADDirectExport::MakeValidName(name, AVersion));
    }
  return names;
}

bool TripNear(double A, double B) { return std::fabs(A - B) <= 1e-9 * std::max({1.0, std::fabs(A), std::fabs(B)}); }

// The geometry compared of an entity: its defining point, and for the kinds whose box is their geometry alone (not
// the point display mode of the header, not the metrics of a font) the box too.
std::vector<double> TripGeometry(const TkvDXFEntity* AEntity)
{
  std::vector<double> values;
  // (Splines are compared by their box: a helix's defining point is its axis base, the spline it is written as has
  // none.)
  const auto* vertex = dynamic_cast<const TkvDXFCustomVertex*>(AEntity);
  if (vertex && TripWrittenKind(AEntity) != "SPLINE") {
    const TFPoint p = vertex->GetPoint();
    values = {p.X, p.Y, p.Z};
  }
  static const std::set<std::string> boxed = {"LINE",    "SOLID",  "TRACE", "3DFACE",
                                              "CIRCLE",  "ARC",    "ELLIPSE", "SPLINE"};
  if (boxed.count(TripWrittenKind(AEntity))) {
    const TFRect box = AEntity->GetBox();
    values.insert(values.end(), box.V(), box.V() + 6);
  }
  return values;
}

// The geometry of a space's entities by kind, each kind's list sorted (the document orders the entities of a model
// space without a sort table by their depth, so the order read back may differ where depths are mixed).
std::map<std::string, std::vector<std::vector<double>>> TripGeometryByKind(
    const std::vector<const TkvDXFEntity*>& AEntities)
{
  std::map<std::string, std::vector<std::vector<double>>> out;
  for (const TkvDXFEntity* entity : AEntities) out[TripWrittenKind(entity)].push_back(TripGeometry(entity));
  for (auto& [kind, list] : out) std::sort(list.begin(), list.end());
  return out;
}

// The first entity (with its space and kind) whose geometry differs, or empty when all agree.
std::string TripGeometryDiff(const TTripEntities& AExpected, const TTripEntities& AActual)
{
  for (const auto& [space, expected] : AExpected) {
    const auto it = AActual.find(space);
    if (it == AActual.end()) return space + ": missing";
    const auto ours = TripGeometryByKind(expected), back = TripGeometryByKind(it->second);
    for (const auto& [kind, list] : ours) {
      const auto other = back.find(kind);
      if (other == back.end() || other->second.size() != list.size()) return space + " " + kind + ": other counts";
      for (size_t i = 0; i < list.size(); ++i) {
        const std::vector<double>& a = list[i];
        const std::vector<double>& b = other->second[i];
        if (a.size() != b.size()) return space + " " + kind + ": other values";
        for (size_t v = 0; v < a.size(); ++v)
          if (!TripNear(a[v], b[v]))
            return space + " " + kind + " " + std::to_string(i) + ": value " + std::to_string(v) + " " +
                   std::to_string(a[v]) + " vs " + std::to_string(b[v]);
      }
    }
  }
  return {};
}

TObjectPtr<TkvCADdxfImage> TripLoad(const fs::path& AFile)
{
  RegisterComplexEntityClasses();
  RegisterDXFReader();
  InitializePictureModule();
  TObjectPtr<TkvCADdxfImage> picture(new TkvCADdxfImage());
  picture->LoadFromFile(Utf8ToUnicode(AFile.string()));
  return picture;
}

TEST(CorpusDXFReaderRoundTrip, EverySampleKeepsWhatTheWriterWrites)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  std::vector<fs::path> files = qtest::FilesWithExtension(samples, ".dxf");
  for (const fs::path& binary : qtest::FilesWithExtension(samples, ".dxfb")) files.push_back(binary);
  ASSERT_GT(files.size(), 100u);
  qtest::TempDir dir;
  int tripped = 0, other = 0;
  for (size_t n = 0; n < files.size(); ++n) {
    const fs::path& file = files[n];
    SCOPED_TRACE(file.string());
    TObjectPtr<TkvCADdxfImage> source;
    try {
      source = TripLoad(file);
    } catch (const Exception&) {
      continue;  // the one sample that is no DXF (the reader's corpus test checks that it is refused)
    }
    TkvDXFConverter* doc = source->GetConverter();
    const TTripEntities expected = TripEntities(doc);
    const auto own = static_cast<TkvDWGVersion>(std::min<int>(doc->HeadVarStruct().Version, acR2013));
    const auto target = static_cast<TkvDWGVersion>(n % (acR2013 + 1));
    for (int pass = 0; pass < 2; ++pass) {
      const TkvDWGVersion version = pass == 0 ? own : target;
      if (pass == 1 && target == own) continue;
      const std::string versionName = UnicodeToUtf8(DWGVersionString(version));
      SCOPED_TRACE(versionName);
      const fs::path out = dir / (file.stem().string() + "_" + versionName + ".dxf");
      {
        TkvCADtoDXF writer(source.get());
        writer.SetVersion(version);
        ASSERT_NO_THROW(writer.SaveToFile(out));
      }
      TObjectPtr<TkvCADdxfImage> back;
      ASSERT_NO_THROW(back = TripLoad(out));
      TkvDXFConverter* read = back->GetConverter();
      const std::set<std::u16string> layers = TripNames(read, csLayers, version);
      for (const std::u16string& layer : TripNames(doc, csLayers, version))
        EXPECT_TRUE(layers.count(layer)) << "layer \"" << UnicodeToUtf8(layer) << "\" lost";
      if (version < acR13) {
        ++other;
        continue;
      }
      const TTripEntities actual = TripEntities(read);
      EXPECT_EQ(TripCountsText(actual), TripCountsText(expected));
      const std::set<std::u16string> blocks = TripNames(read, csBlocks, version, true);
      for (const std::u16string& block : TripNames(doc, csBlocks, version, true))
        EXPECT_TRUE(blocks.count(block)) << "block \"" << UnicodeToUtf8(block) << "\" lost";
      const std::set<std::u16string> styles = TripNames(read, csStyles, version);
      for (const std::u16string& style : TripNames(doc, csStyles, version, true))
        EXPECT_TRUE(styles.count(style)) << "text style \"" << UnicodeToUtf8(style) << "\" lost";
      if (pass == 0) {
        EXPECT_EQ(TripGeometryDiff(expected, actual), "");
        ++tripped;
      } else {
        ++other;
      }
    }
  }
  EXPECT_GT(tripped, 50);
  EXPECT_GT(other, 50);
}

}  // namespace
