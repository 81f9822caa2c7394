// The entities of the sample drawings: every R13-to-R2013 file loads through the picture with no deferred error, and
// for each file with a companion DXF the per-kind counts of the curve, polyline, text, insert, dimension and image
// kinds in model space, in each paper layout and in each named block, and the layout names, equal those python3-ezdxf
// reads from the DXF. The AutoCAD property listings beside the drawings (NAME.txt) name one entity by handle: that
// entity has the listed kind and layer, and the listed points to the printed digits.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "document/DXFConv.h"
#include "document/DXFConvModule.h"
#include "entities/DXFConvMLines.h"
#include "dwg-read/DWGImage.h"
#include "dwg-read/DWGReader.h"
#include "foundation/kvFunctionText.h"
#include "support/DWGBitWriter.h"
#include "support/DWGProbe.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"
#include "text/DXFConvText.h"

namespace dwg_entity_corpus {

namespace fs = std::filesystem;

// The kinds whose readers these tests cover, as ezdxf names them.
const std::set<std::string> EntityCorpusKinds = {"LINE",   "POINT",     "CIRCLE",   "ARC",    "ELLIPSE",
                                                 "SOLID",  "TRACE",     "3DFACE",   "SPLINE", "POLYLINE",
                                                 "LWPOLYLINE", "TEXT",  "ATTDEF",   "MTEXT",  "SHAPE",
                                                 "INSERT", "DIMENSION", "IMAGE",    "WIPEOUT", "OLE2FRAME"};

struct EntityCorpusFile {
  fs::path Path;
  std::string Name;
  TkvDWGVersion Version = acR2000;
};

std::vector<EntityCorpusFile> EntityCorpusFiles(const fs::path& ASamples)
{
  std::vector<EntityCorpusFile> out;
  for (const fs::path& file : qtest::FilesWithExtension(ASamples / "dwg-dxf", ".dwg")) {
    std::ifstream in(file, std::ios::binary);
    char id[6] = {};
    in.read(id, 6);
    EntityCorpusFile f{file, fs::relative(file, ASamples / "dwg-dxf").string()};
    if (DWGVersionFromMagic(std::string_view(id, 6), f.Version) == 0 && f.Version >= acR13 &&
        f.Version <= acR2013)
      out.push_back(std::move(f));
  }
  return out;
}

// A drawing the name of which says it is damaged: it may fail, but only with the reader's exception.
bool EntityCorpusMayFail(const EntityCorpusFile& AFile) { return AFile.Name.find("error") != std::string::npos; }

std::string EntityCorpusKind(const TkvDXFEntity* AEntity)
{
  switch (AEntity->GetEntType()) {
    case cePoint: return "POINT";
    case ceLine: return "LINE";
    case ceSolid: return "SOLID";
    case ceTrace: return "TRACE";
    case ceCircle: return "CIRCLE";
    case ceArc: return "ARC";
    case ceEllipse: return "ELLIPSE";
    case cePolyline: return "POLYLINE";
    case ceLWPolyline: return "LWPOLYLINE";
    case ceSpline: return "SPLINE";
    case ceInsert: return "INSERT";
    case ceDimension: return "DIMENSION";
    case ceMText: return "MTEXT";
    case ceShape: return "SHAPE";
    case ceText: return "TEXT";
    case ceAttdef: return "ATTDEF";
    case ce3dFace: return "3DFACE";
    case ceImageEnt: return "IMAGE";
    case ceOle2Frame: return "OLE2FRAME";
    case ceWipeOut: return "WIPEOUT";
    default: return {};
  }
}

using EntityCounts = std::map<std::string, std::map<std::string, int>>;  // space -> kind -> count

void CountEntityKinds(const TkvDXFEntity* AContainer, std::map<std::string, int>& ACounts)
{
  if (!AContainer) return;
  for (int i = 0; i < AContainer->GetCount(); ++i) {
    const std::string kind = EntityCorpusKind(AContainer->GetEntity(i));
    if (EntityCorpusKinds.count(kind)) ++ACounts[kind];
  }
}

// The counts of a loaded document in the spaces drawing_compare.py's summary names.
EntityCounts DocumentEntityCounts(TkvDXFConverter& ADocument)
{
  EntityCounts out;
  for (int i = 0; i < ADocument.LayoutsCount(); ++i) {
    TkvDXFLayout* layout = ADocument.GetLayout(i);
    const std::string space =
        layout->GetIsModel() ? "*MODEL_SPACE" : "LAYOUT:" + UnicodeToUtf8(UpperCase(layout->GetName()));
    CountEntityKinds(layout->GetPaperSpaceBlockIfAny(), out[space]);
  }
  if (const TkvDXFGroup* blocks = ADocument.GetSection(csBlocks))
    for (int i = 0; i < blocks->GetCount(); ++i) {
      const TkvDXFEntity* block = blocks->GetEntity(i);
      const UnicodeString name = block->GetName();
      if (name.empty() || name[0] == u'*') continue;
      CountEntityKinds(block, out["BLOCK:" + UnicodeToUtf8(UpperCase(name))]);
    }
  return out;
}

// A JSON string's "\\uXXXX" escapes as UTF-8.
std::string EntityCorpusUnescape(const std::string& AText)
{
  UnicodeString out;
  for (size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] == '\\' && i + 5 < AText.size() && AText[i + 1] == 'u') {
      out += static_cast<char16_t>(std::stoi(AText.substr(i + 2, 4), nullptr, 16));
      i += 5;
    } else {
      out += static_cast<char16_t>(static_cast<unsigned char>(AText[i]));
    }
  }
  return UnicodeToUtf8(out);
}

// The "counts" of drawing_compare.py's summary (JSON written one key a line), for the kinds above.
EntityCounts ReferenceEntityCounts(const fs::path& ADxf)
{
  EntityCounts out;
  std::istringstream lines(qtest::RunDrawingCompare({"summary", ADxf.string()}));
  static const std::regex space(R"re(^\s*"([^"]+)": \{$)re"), count(R"re(^\s*"([^"]+)": (\d+),?$)re");
  std::string line, current;
  bool inCounts = false, inBlocks = false;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (line.find("\"blocks\"") != std::string::npos) {
      inBlocks = true;
    } else if (inBlocks) {
      static const std::regex item(R"re(^\s*"([^"]+)",?$)re");
      if (std::regex_match(line, m, item)) out["BLOCK:" + std::string(m[1])];
      else inBlocks = false;
    }
    if (line.find("\"counts\"") != std::string::npos) {
      inCounts = true;
    } else if (inCounts && std::regex_match(line, m, space)) {
      current = EntityCorpusUnescape(m[1]);
      out[current];
    } else if (inCounts && !current.empty() && std::regex_match(line, m, count) && EntityCorpusKinds.count(m[1])) {
      out[current][m[1]] = std::stoi(m[2]);
    }
  }
  return out;
}

// The type each handle of a file's map is read as: blocks whose record the map lacks were made by the program that
// wrote the DXF; entities of the proxy and table types (83, 84) come with other readers.
struct EntityCorpusMap {
  std::map<uint64_t, int> Types;
};

EntityCorpusMap ReadEntityCorpusMap(const EntityCorpusFile& AFile)
{
  const std::string bytes = qtest::ReadFileBytes(AFile.Path);
  qtest::DWGReadSession session(std::vector<uint8_t>(bytes.begin(), bytes.end()), AFile.Version);
  session.Reader.ReadFileSections();
  EntityCorpusMap out;
  for (const qtest::DWGObjectSummary& o : qtest::WalkDWGObjects(session.Reader)) out.Types[o.Handle] = o.Type;
  return out;
}

TObjectPtr<TkvCADImage> LoadEntityCorpusFile(const EntityCorpusFile& AFile)
{
  TObjectPtr<TkvCADImage> picture = CreateCADImage(FindCADFileClass(u".dwg"));
  picture->LoadFromFile(Utf8ToUnicode(AFile.Path.string()));
  return picture;
}

class DwgEntityCorpus : public ::testing::Test {
protected:
  void SetUp() override
  {
    QV_SAMPLES_DIR_OR_SKIP(samples);
    RegisterDocumentClasses();
    RegisterTextClasses();
    RegisterDWGReader();
    Files = EntityCorpusFiles(samples);
    ASSERT_FALSE(Files.empty());
  }
  std::vector<EntityCorpusFile> Files;
};

TEST_F(DwgEntityCorpus, EveryFileLoadsWithItsEntities)
{
  std::map<TkvDWGVersion, int> loaded, entities;
  for (const EntityCorpusFile& file : Files) {
    SCOPED_TRACE(file.Name);
    try {
      TObjectPtr<TkvCADImage> picture = LoadEntityCorpusFile(file);
      ++loaded[file.Version];
      for (const auto& [space, kinds] : DocumentEntityCounts(*picture->GetConverter()))
        for (const auto& [kind, n] : kinds) entities[file.Version] += n;
    } catch (const EdwgError& e) {
      EXPECT_TRUE(EntityCorpusMayFail(file)) << e.what();
      if (EntityCorpusMayFail(file)) std::cout << file.Name << " fails cleanly: " << e.what() << "\n";
    }
  }
  for (const auto& [version, n] : loaded)
    std::cout << qtest::DWGVersionId(version) << ": " << n << " files, " << entities[version]
              << " entities of the covered kinds\n";
  EXPECT_EQ(loaded.size(), 7u);  // R13 to R2013
}

TEST_F(DwgEntityCorpus, KindCountsAndLayoutsEqualTheCompanionDXF)
{
  int compared = 0;
  std::map<std::string, int> total, matched;
  std::vector<std::string> differences;
  int outsideInserts = 0;
  for (const EntityCorpusFile& file : Files) {
    const fs::path dxf = fs::path(file.Path).replace_extension(".dxf");
    if (!fs::exists(dxf)) continue;
    SCOPED_TRACE(file.Name);
    TObjectPtr<TkvCADImage> picture;
    try {
      picture = LoadEntityCorpusFile(file);
    } catch (const EdwgError& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    const EntityCounts ours = DocumentEntityCounts(*picture->GetConverter());
    EntityCounts reference = ReferenceEntityCounts(dxf);
    const EntityCorpusMap map = ReadEntityCorpusMap(file);
    for (const std::vector<std::string>& line : qtest::DXFTableLines(dxf))
      if (line[0] == "block" && !map.Types.count(std::stoull(line[2], nullptr, 16)))
        reference.erase("BLOCK:" + UnicodeToUtf8(UpperCase(Utf8ToUnicode(line[1]))));
    // Inserts the DXF holds for tables and proxies of the drawing: their readers are not these.
    int outside = 0, tables = 0;
    for (const auto& [handle, kind] : qtest::DXFEntityHandles(dxf)) {
      const auto t = map.Types.find(handle);
      if (kind == "INSERT" && t != map.Types.end() && (t->second == 83 || t->second == 84)) ++outside;
      if (kind == "ACAD_TABLE") ++tables;  // read as an insert of its block
    }
    outsideInserts += outside;
    std::set<std::string> spaces;
    for (const auto& [space, kinds] : reference) spaces.insert(space);
    // Blocks the reference does not hold are the library's own (arrow blocks it makes for dimension styles).
    for (const auto& [space, kinds] : ours)
      if (space.rfind("BLOCK:", 0) != 0 || reference.count(space)) spaces.insert(space);
    for (const std::string& space : spaces) {
      const auto r = reference.find(space);
      const auto o = ours.find(space);
      // Layouts: the same names (a paper layout ezdxf lists holds entities or not, ours as well).
      // (The summary leaves viewports out: a layout that holds nothing else is missing there.)
      const bool onlyViewports = r == reference.end() && o != ours.end() && o->second.empty();
      if (space.rfind("LAYOUT:", 0) == 0 && (r == reference.end() || o == ours.end()) && !onlyViewports)
        differences.push_back(file.Name + " " + space + " is in one drawing only");
      for (const std::string& kind : EntityCorpusKinds) {
        const int want = r != reference.end() && r->second.count(kind) ? r->second.at(kind) : 0;
        const int got = o != ours.end() && o->second.count(kind) ? o->second.at(kind) : 0;
        total[kind] += want;
        matched[kind] += std::min(want, got);
        if (got != want && !(kind == "INSERT" && got < want && want - got <= outside) &&
            !(kind == "INSERT" && got > want && got - want <= tables))
          differences.push_back(file.Name + " " + space + " " + kind + ": " + std::to_string(got) + " for " +
                                std::to_string(want));
      }
    }
    ++compared;
  }
  for (const auto& [kind, n] : total)
    if (n) std::cout << kind << ": " << matched[kind] << " of " << n << "\n";
  std::cout << "inserts of tables and proxies (other readers): " << outsideInserts << "\n";
  std::string list;
  for (const std::string& d : differences) list += d + "\n";
  EXPECT_TRUE(differences.empty()) << list;
  EXPECT_GE(compared, 10);
}

// --- The AutoCAD property listings (NAME.txt) -------------------------------------------------------------------

// The "Name = value" lines of a listing.
std::map<std::string, std::string> EntityListingValues(const fs::path& AFile)
{
  std::map<std::string, std::string> out;
  std::ifstream in(AFile);
  static const std::regex property(R"re(^;\s+(\w+)(?: \(RO\))? = (.*)$)re");
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (std::regex_match(line, m, property)) out.emplace(m[1], m[2]);
  }
  return out;
}

// The numbers of a "(x y z)" value, as printed.
std::vector<double> EntityListingNumbers(const std::string& AValue)
{
  std::vector<double> out;
  static const std::regex number(R"re(-?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][-+]?[0-9]+)?)re");
  for (auto it = std::sregex_iterator(AValue.begin(), AValue.end(), number); it != std::sregex_iterator(); ++it)
    out.push_back(std::stod(it->str()));
  return out;
}

// Equal to the digits printed (six significant digits).
bool EntityListingNear(double AOurs, double APrinted) { return std::fabs(AOurs - APrinted) <= 1e-5 * std::max(1.0, std::fabs(APrinted)); }

TEST_F(DwgEntityCorpus, ListedEntitiesHaveTheirKindLayerAndPoints)
{
  // Listing object name -> our kind, the property holding the defining point, and how our point is found.
  struct Kind {
    TkvCADEntities Type;
    const char* Property;
  };
  const std::map<std::string, Kind> kinds = {
      {"AcDbLine", {ceLine, "StartPoint"}},          {"AcDbCircle", {ceCircle, "Center"}},
      {"AcDbArc", {ceArc, "Center"}},                {"AcDbEllipse", {ceEllipse, "Center"}},
      {"AcDbPoint", {cePoint, "Coordinates"}},       {"AcDbText", {ceText, "InsertionPoint"}},
      {"AcDbMText", {ceMText, "InsertionPoint"}},    {"AcDbPolyline", {ceLWPolyline, "Coordinates"}},
      {"AcDb3dPolyline", {cePolyline, "Coordinates"}}, {"AcDbBlockReference", {ceInsert, "InsertionPoint"}},
      {"AcDbTrace", {ceTrace, nullptr}},            {"AcDbSpline", {ceSpline, nullptr}},
      {"AcDbOle2Frame", {ceOle2Frame, nullptr}},    {"AcDbPolygonMesh", {cePolyline, nullptr}},
      {"AcDbAttributeDefinition", {ceAttdef, "InsertionPoint"}}, {"AcDbMline", {ceMLine, "Coordinates"}},
  };
  int checked = 0;
  for (const EntityCorpusFile& file : Files) {
    const fs::path listing = fs::path(file.Path).replace_extension(".txt");
    if (!fs::exists(listing)) continue;
    const std::map<std::string, std::string> values = EntityListingValues(listing);
    const auto name = values.find("ObjectName");
    if (name == values.end()) continue;
    const std::string objectName = name->second.substr(1, name->second.size() - 2);
    std::string dimension = "Dimension";
    const bool isDimension = objectName.size() > dimension.size() &&
                             objectName.compare(objectName.size() - dimension.size(), dimension.size(), dimension) == 0;
    const auto kind = kinds.find(objectName);
    if (kind == kinds.end() && !isDimension) continue;  // a kind of another reader
    SCOPED_TRACE(file.Name + " " + objectName);
    TObjectPtr<TkvCADImage> picture;
    try {
      picture = LoadEntityCorpusFile(file);
    } catch (const EdwgError& e) {
      EXPECT_TRUE(EntityCorpusMayFail(file)) << e.what();
      continue;
    }
    const std::string handleText = values.at("Handle");
    const uint64_t handle = std::stoull(handleText.substr(1, handleText.size() - 2), nullptr, 16);
    TkvDXFEntity* entity = picture->GetConverter()->FindEntityByHandle(handle);
    ASSERT_TRUE(entity) << "no entity of handle " << handleText;
    EXPECT_EQ(entity->GetEntType(), isDimension ? ceDimension : kind->second.Type);
    const std::string layer = values.at("Layer");
    ASSERT_TRUE(entity->GetLayer());
    EXPECT_EQ("\"" + UnicodeToUtf8(entity->GetLayer()->GetName()) + "\"", layer);
    if (!isDimension && kind->second.Property && values.count(kind->second.Property)) {
      const std::vector<double> printed = EntityListingNumbers(values.at(kind->second.Property));
      TFPoint ours{};
      if (auto* polyline = EntityAs<TkvDXFPolyline>(entity)) {
        ours = polyline->VertexCount() ? polyline->GetVertex(0)->GetPoint() : TFPoint{};
      } else if (auto* mline = EntityAs<TkvCADMLine>(entity)) {  // (an insert, whose own point is not its first)
        if (auto* first = mline->GetCount() ? EntityAs<TkvMVertex>(mline->GetEntity(0)) : nullptr)
          ours = first->GetPoint();
      } else if (auto* vertex = EntityAs<TkvDXFCustomVertex>(entity)) {
        ours = vertex->GetPoint();
      }
      ASSERT_GE(printed.size(), 2u);
      EXPECT_TRUE(EntityListingNear(ours.X, printed[0]) && EntityListingNear(ours.Y, printed[1]))
          << ours.X << " " << ours.Y << " for " << values.at(kind->second.Property);
    }
    if (objectName == "AcDbMline") {
      // Its scale and style, and its other vertices: the second point of the listing too.
      auto* mline = EntityAs<TkvCADMLine>(entity);
      ASSERT_TRUE(mline);
      EXPECT_TRUE(EntityListingNear(mline->GetScaleFactor(), EntityListingNumbers(values.at("MLineScale"))[0]));
      ASSERT_TRUE(mline->GetStyle());
      EXPECT_EQ("\"" + UnicodeToUtf8(UpperCase(mline->GetStyle()->GetName())) + "\"",
                UnicodeToUtf8(UpperCase(Utf8ToUnicode(values.at("StyleName")))));
      const std::vector<double> printed = EntityListingNumbers(values.at("Coordinates"));
      ASSERT_GE(printed.size(), 6u);
      ASSERT_GE(mline->GetCount(), 2);
      auto* second = EntityAs<TkvMVertex>(mline->GetEntity(1));
      ASSERT_TRUE(second);
      EXPECT_TRUE(EntityListingNear(second->GetPoint().X, printed[3]) && EntityListingNear(second->GetPoint().Y, printed[4]));
    }
    if (objectName == "AcDbCircle" || objectName == "AcDbArc") {
      auto* circle = EntityAs<TkvDXFCircle>(entity);
      ASSERT_TRUE(circle);
      EXPECT_TRUE(EntityListingNear(circle->GetRadius(), EntityListingNumbers(values.at("Radius"))[0]));
    }
    ++checked;
  }
  std::cout << checked << " listed entities checked\n";
  EXPECT_GE(checked, 40);
}

}  // namespace dwg_entity_corpus
