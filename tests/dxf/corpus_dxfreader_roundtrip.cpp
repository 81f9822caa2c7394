// Every DXF sample read by the DXF reader, written by the DXF writer and read back by the reader. At the drawing's own
// version: the per-kind counts of the kinds the writer writes as themselves (plain entities, polylines, inserts,
// dimensions, leaders, tolerances, hatches, tables, multilines, images, OLE frames, multi-polygons), the layer,
// named-block and text-style names, and the geometry of the plain entities (defining points and the boxes of plain
// curves, to 1e-9 relative to magnitudes above 1) survive, in every space and block (anonymous and arrow blocks too);
// plain entities and polylines may be more in the read-back, where the writer writes other kinds as them (proxies as
// their sub-entities, wipeouts as polylines). At another target version (each sample gets the next of the writer's
// versions in turn) the file reads back with its layers, and from R13 on with the plain entities. The ACIS entities,
// proxies, meshes and wipeouts are not compared: the writer writes them in other forms. Every file written passes
// python3-ezdxf's strict read and audit. The DWG samples, as our DWG reader loads them, go the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CorpusCompare.h"
#include "DXFReaderTestSupport.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvPenBases.h"
#include "dwg-read/DWGImage.h"
#include "dxf/CADtoDXF.h"
#include "entities/DXFConvComplexEntities.h"
#include "foundation/kvFunctionText.h"
#include "picture/PictureModule.h"

namespace {

namespace fs = std::filesystem;

// The kinds whose geometry is compared, as the reader reads them back (a helix is written as a spline).
bool TripGeometryKind(const std::string& AKind)
{
  static const std::set<std::string> kinds = {"POINT", "LINE",  "SOLID",  "TRACE", "3DFACE", "CIRCLE", "ARC",
                                              "ELLIPSE", "SPLINE", "SHAPE", "TEXT", "ATTDEF", "MTEXT"};
  return kinds.count(AKind) != 0;
}

// The kinds whose counts are compared: those above and the kinds of the writer's second part that it writes as
// themselves. Polylines and hatches may be more in the read-back (wipeouts and multi-polygons are written as such at
// some versions). Not compared: the ACIS entities, proxies, meshes and wipeouts, which the writer writes in other forms.
bool TripAtLeastKind(const std::string& AKind)
{
  return TripGeometryKind(AKind) || AKind == "POLYLINE" || AKind == "HATCH";
}

std::string TripWrittenKind(const TkvDXFEntity* AEntity)
{
  const std::string kind = dxfrtest::KindName(AEntity);
  static const std::set<std::string> counted = {"LWPOLYLINE", "POLYLINE", "INSERT", "DIMENSION", "LEADER",
                                                "TOLERANCE", "HATCH", "ACAD_TABLE", "MLINE", "IMAGE",
                                                "OLE2FRAME", "MPOLYGON"};
  if (kind == "HELIX") return "SPLINE";
  return TripGeometryKind(kind) || counted.count(kind) ? kind : std::string();
}

// The written kinds of every space ("*MODEL_SPACE", "*PAPER", "BLOCK:" and the name), in order. Every block of the
// section counts, the anonymous ones (dimension and table blocks) and the arrow blocks too, except the layout blocks,
// whose names the writer gives anew and whose entities are taken through their layouts.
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
        const bool layoutBlock = name.rfind("*MODEL_SPACE", 0) == 0 || name.rfind("*PAPER_SPACE", 0) == 0 ||
                                 name.rfind("*[", 0) == 0;
        if (!name.empty() && !layoutBlock && name[0] != '$') add("BLOCK:" + name, block);
      }
  return out;
}

// AExpected with each block's space keyed by the name the block has now: a name that holds characters no name holds
// the writer changes in the drawing it writes (with its warning), "_" for each.
TTripEntities TripRenamed(const TTripEntities& AExpected, TkvDXFConverter* ADoc)
{
  std::map<const TkvDXFEntity*, std::string> spaceNow;
  for (const auto& [space, entities] : TripEntities(ADoc))
    for (const TkvDXFEntity* entity : entities) spaceNow[entity] = space;
  TTripEntities out;
  for (const auto& [space, entities] : AExpected) {
    const auto now = entities.empty() ? spaceNow.end() : spaceNow.find(entities.front());
    out[now == spaceNow.end() ? space : now->second] = entities;
  }
  return out;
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
  // A line by its end point too (its box leaves its direction open), its thickness and its extrusion.
  if (const auto* line = dynamic_cast<const TkvDXFLine*>(AEntity); line && TripWrittenKind(AEntity) == "LINE") {
    const TFPoint end = line->GetPoint1(), extrusion = line->GetExtrusion();
    values.insert(values.end(), {end.X, end.Y, end.Z, line->GetZThick(), extrusion.X, extrusion.Y, extrusion.Z});
  }
  return values;
}

// The geometry of a space's entities by kind, each kind's list sorted (the document orders the entities of a model
// space without a sort table by their depth, so the order read back may differ where depths are mixed).
std::map<std::string, std::vector<std::vector<double>>> TripGeometryByKind(
    const std::vector<const TkvDXFEntity*>& AEntities)
{
  std::map<std::string, std::vector<std::vector<double>>> out;
  for (const TkvDXFEntity* entity : AEntities)
    if (TripGeometryKind(TripWrittenKind(entity))) out[TripWrittenKind(entity)].push_back(TripGeometry(entity));
  for (auto& [kind, list] : out) std::sort(list.begin(), list.end());
  return out;
}

bool TripSameGeometry(const std::vector<double>& A, const std::vector<double>& B)
{
  if (A.size() != B.size()) return false;
  for (size_t v = 0; v < A.size(); ++v)
    if (!TripNear(A[v], B[v])) return false;
  return true;
}

// The first entity (with its space and kind) whose geometry the read-back lacks, or empty when every entity is found.
// The read-back may hold more entities of these kinds: those the writer makes of kinds it writes as plain entities
// (the sub-entities of proxies and meshes, for instance). Each entity read back answers for one entity at most. The
// match is searched among the entities read back whose first value is near (not by walking both sorted lists side
// by side: values within the tolerance of each other may sort in either order, and a tie of first values written
// to 15 digits reorders the entities by their next values).
std::string TripGeometryDiff(const TTripEntities& AExpected, const TTripEntities& AActual)
{
  for (const auto& [space, expected] : AExpected) {
    const auto it = AActual.find(space);
    if (it == AActual.end()) return space + ": missing";
    const auto ours = TripGeometryByKind(expected), back = TripGeometryByKind(it->second);
    for (const auto& [kind, list] : ours) {
      const auto other = back.find(kind);
      if (other == back.end()) return space + " " + kind + ": none read back";
      const std::vector<std::vector<double>>& found = other->second;  // sorted: by first value first
      std::vector<bool> used(found.size(), false);
      for (size_t i = 0; i < list.size(); ++i) {
        const std::vector<double>& wanted = list[i];
        size_t j = 0;
        if (!wanted.empty()) {
          const double x = wanted[0], slack = 1e-9 * std::max(1.0, 2 * std::fabs(x));
          j = std::lower_bound(found.begin(), found.end(), x - slack,
                               [](const std::vector<double>& AValues, double AX) {
                                 return !AValues.empty() && AValues[0] < AX;
                               }) - found.begin();
        }
        bool matched = false;
        for (; j < found.size() && !matched; ++j) {
          if (!wanted.empty() && !found[j].empty() && found[j][0] > wanted[0] && !TripNear(found[j][0], wanted[0]))
            break;
          if (!used[j] && TripSameGeometry(wanted, found[j])) used[j] = matched = true;
        }
        if (!matched) return space + " " + kind + " " + std::to_string(i) + ": not read back";
      }
    }
  }
  return {};
}

// Counts of the kinds of AExpected that AActual lacks: the kinds of the writer's second part must match exactly,
// the plain kinds may be more in the read-back (see above). Empty when nothing is lacking.
std::string TripCountsDiff(const TTripEntities& AExpected, const TTripEntities& AActual, bool AAllKinds)
{
  std::string out;
  const auto countsOf = [AAllKinds](const std::vector<const TkvDXFEntity*>& AEntities) {
    std::map<std::string, int> counts;
    for (const TkvDXFEntity* entity : AEntities)
      if (AAllKinds || TripGeometryKind(TripWrittenKind(entity))) ++counts[TripWrittenKind(entity)];
    return counts;
  };
  for (const auto& [space, entities] : AExpected) {
    const auto it = AActual.find(space);
    const std::map<std::string, int> ours = countsOf(entities);
    const std::map<std::string, int> back = it == AActual.end() ? std::map<std::string, int>{} : countsOf(it->second);
    for (const auto& [kind, n] : ours) {
      const auto other = back.find(kind);
      const int m = other == back.end() ? 0 : other->second;
      if (TripAtLeastKind(kind) ? m < n : m != n)
        out += space + " " + kind + ": " + std::to_string(n) + " written, " + std::to_string(m) + " read back\n";
    }
  }
  return out;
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

// Every DXF file written passes python3-ezdxf's strict read and audit (on the corpus workers side by side).
void ExpectAudited(const std::vector<fs::path>& AFiles)
{
  int status = -1;
  const std::string found = qtest::StrictAuditFiles(AFiles, qtest::CorpusWorkers(), status);
  EXPECT_EQ(status, 0) << found;
}

// The sample's row of the DXF files written that our reader does not read back (CorpusCompare.h); none when none.
const corpusconv::TNotWritten* TripOpen(const fs::path& AFile)
{
  const std::string name = AFile.lexically_relative(qtest::SamplesDir()).generic_string();
  for (const corpusconv::TNotWritten& row : corpusconv::kReadBackOpen)
    if (name == row.File && std::string(row.Form) == "AC10*") return &row;
  return nullptr;
}

// One sample written at its own version and at ATarget, and read back (see the top of the file); counts the passes,
// and AWritten gets each file written. A sample of corpusconv::kReadBackOpen must fail to read back with what the row
// says.
void TripSample(TkvCADImage* ASource, TkvDWGVersion ATarget, const fs::path& AOut, int& ATripped, int& AOther,
                std::vector<fs::path>& AWritten, const corpusconv::TNotWritten* AOpen = nullptr)
{
  TkvDXFConverter* doc = ASource->GetConverter();
  const TTripEntities given = TripEntities(doc);
  const auto own = static_cast<TkvDWGVersion>(std::min<int>(doc->HeadVarStruct().Version, acR2013));
  for (int pass = 0; pass < 2; ++pass) {
    const TkvDWGVersion version = pass == 0 ? own : ATarget;
    if (pass == 1 && ATarget == own) continue;
    const std::string versionName = UnicodeToUtf8(DWGVersionString(version));
    SCOPED_TRACE(versionName);
    const fs::path out = AOut.string() + "_" + versionName + ".dxf";
    {
      TkvCADtoDXF writer(ASource);
      writer.SetVersion(version);
      ASSERT_NO_THROW(writer.SaveToFile(out));
      AWritten.push_back(out);
    }
    const TTripEntities expected = TripRenamed(given, doc);
    TObjectPtr<TkvCADdxfImage> back;
    if (AOpen) {
      try {
        back = TripLoad(out);
        ADD_FAILURE() << "reads back: " << AOpen->Reason;
      } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find(AOpen->Says), std::string::npos) << e.what();
      }
      continue;
    }
    ASSERT_NO_THROW(back = TripLoad(out));
    TkvDXFConverter* read = back->GetConverter();
    const std::set<std::u16string> layers = TripNames(read, csLayers, version);
    for (const std::u16string& layer : TripNames(doc, csLayers, version))
      EXPECT_TRUE(layers.count(layer)) << "layer \"" << UnicodeToUtf8(layer) << "\" lost";
    if (version < acR13) {
      ++AOther;
      continue;
    }
    const TTripEntities actual = TripEntities(read);
    EXPECT_EQ(TripCountsDiff(expected, actual, pass == 0), "");
    const std::set<std::u16string> blocks = TripNames(read, csBlocks, version, true);
    for (const std::u16string& block : TripNames(doc, csBlocks, version, true))
      EXPECT_TRUE(blocks.count(block)) << "block \"" << UnicodeToUtf8(block) << "\" lost";
    const std::set<std::u16string> styles = TripNames(read, csStyles, version);
    for (const std::u16string& style : TripNames(doc, csStyles, version, true))
      EXPECT_TRUE(styles.count(style)) << "text style \"" << UnicodeToUtf8(style) << "\" lost";
    if (pass == 0) {
      EXPECT_EQ(TripGeometryDiff(expected, actual), "");
      // The header values the writer carries and, from R2000 where layouts are objects of the file, the layouts.
      const TkvHeadVarStruct& was = doc->HeadVarStruct();
      const TkvHeadVarStruct& now = read->HeadVarStruct();
      EXPECT_EQ(now.InsUnits, was.InsUnits);
      EXPECT_EQ(now.Measurement, was.Measurement);
      EXPECT_TRUE(TripNear(now.LTScale, was.LTScale)) << now.LTScale << " " << was.LTScale;
      EXPECT_TRUE(TripNear(now.TextSize, was.TextSize)) << now.TextSize << " " << was.TextSize;
      EXPECT_EQ(UpperCase(now.CLayer), UpperCase(was.CLayer));
      if (version >= acR2000) {
        const std::set<std::u16string> layouts = TripNames(read, csLayouts, version);
        for (const std::u16string& layout : TripNames(doc, csLayouts, version))
          EXPECT_TRUE(layouts.count(layout)) << "layout \"" << UnicodeToUtf8(layout) << "\" lost";
      }
      ++ATripped;
    } else {
      ++AOther;
    }
  }
}

TEST(CorpusDXFReaderRoundTrip, EverySampleKeepsWhatTheWriterWrites)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  std::vector<fs::path> files = qtest::FilesWithExtension(samples, ".dxf");
  for (const fs::path& binary : qtest::FilesWithExtension(samples, ".dxfb")) files.push_back(binary);
  ASSERT_GT(files.size(), 100u);
  qtest::TempDir dir;
  int tripped = 0, other = 0;
  std::vector<fs::path> written;
  for (size_t n = 0; n < files.size(); ++n) {
    const fs::path& file = files[n];
    SCOPED_TRACE(file.string());
    TObjectPtr<TkvCADdxfImage> source;
    try {
      source = TripLoad(file);
    } catch (const Exception&) {
      continue;  // the one sample that is no DXF (the reader's corpus test checks that it is refused)
    }
    TripSample(source.get(), static_cast<TkvDWGVersion>(n % (acR2013 + 1)), dir / file.stem(), tripped, other,
               written);
  }
  EXPECT_GT(tripped, 50);
  EXPECT_GT(other, 50);
  ExpectAudited(written);
}

// Every DWG sample our DWG reader loads likewise: what the writer writes of the drawing read from DWG, our DXF reader
// reads back (at the drawing's own version; the files before R13 with their layers).
TEST(CorpusDXFReaderRoundTrip, EveryDWGSampleKeepsWhatTheWriterWrites)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  RegisterDWGReader();
  const TClass dwgClass = FindCADFileClass(u".dwg");
  ASSERT_NE(dwgClass, nullptr);
  const std::vector<fs::path> files = qtest::FilesWithExtension(samples, ".dwg");
  ASSERT_GT(files.size(), 100u);
  qtest::TempDir dir;
  int tripped = 0, other = 0;
  std::vector<fs::path> written;
  for (size_t n = 0; n < files.size(); ++n) {
    const fs::path& file = files[n];
    SCOPED_TRACE(file.string());
    TObjectPtr<TkvCADImage> source = CreateCADImage(dwgClass);
    try {
      source->LoadFromFile(Utf8ToUnicode(file.string()));
    } catch (const Exception&) {
      continue;  // a release the reader does not read (its corpus tests check the refusal)
    }
    TripSample(source.get(), static_cast<TkvDWGVersion>(n % (acR2013 + 1)), dir / file.stem(), tripped, other,
               written, TripOpen(file));
  }
  EXPECT_GT(tripped, 50);
  EXPECT_GT(other, 50);
  ExpectAudited(written);
}

}  // namespace
