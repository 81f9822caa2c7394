// The hatches, multi-polygons, viewports, leaders, tolerances and multilines of the sample drawings: every R13-to-R2013
// file loads through the picture, and for each file with a companion DXF the per-kind counts of these kinds in model
// space and in each paper layout equal those python3-ezdxf reads from the DXF (a solid hatch, kept as a curve polygon,
// counts as HATCH); the viewports, which the summary leaves out, are compared by their handles over all layouts.
#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "document/DXFConv.h"
#include "document/DXFConvMView.h"
#include "document/DXFConvModule.h"
#include "dwg-read/DWGImage.h"
#include "dwg-read/DWGObjectTypes.h"
#include "entities/DXFConvACIS.h"
#include "foundation/kvFunctionText.h"
#include "platform/Streams.h"
#include "support/DWGProbe.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"
#include "text/DXFConvText.h"

namespace dwg_entity2_corpus {

namespace fs = std::filesystem;

const std::set<std::string> Entity2Kinds = {"HATCH", "MPOLYGON", "LEADER", "TOLERANCE", "MLINE",
                                            "REGION", "3DSOLID", "BODY"};

std::string Entity2Kind(const TkvDXFEntity* AEntity)
{
  switch (AEntity->GetEntType()) {
    case ceHatch:
    case ceCurvePolygon:
    case ceGradientPolygon: return "HATCH";
    case ceMPolygon: return "MPOLYGON";
    case ceLeader: return "LEADER";
    case ceTolerance: return "TOLERANCE";
    case ceMLine: return "MLINE";
    case ceRegion: return "REGION";
    case ce3DSolid: return "3DSOLID";
    case ceBody: return "BODY";
    default: return {};
  }
}

using Entity2Counts = std::map<std::string, std::map<std::string, int>>;  // space -> kind -> count

// The ACIS entities of model space and the layouts, and how many of them hold ACIS data.
struct Entity2ACIS {
  int Count = 0, WithData = 0;
};

Entity2Counts Entity2DocumentCounts(TkvDXFConverter& ADocument, std::set<uint64_t>& AViewports,
                                    Entity2ACIS& AACIS, std::map<uint64_t, uint64_t>& AViewportBlocks)
{
  Entity2Counts out;
  for (int i = 0; i < ADocument.LayoutsCount(); ++i) {
    TkvDXFLayout* layout = ADocument.GetLayout(i);
    const std::string space =
        layout->GetIsModel() ? "*MODEL_SPACE" : "LAYOUT:" + UnicodeToUtf8(UpperCase(layout->GetName()));
    auto& counts = out[space];
    if (const TkvDXFEntity* block = layout->GetPaperSpaceBlockIfAny())
      for (int e = 0; e < block->GetCount(); ++e) {
        const TkvDXFEntity* entity = block->GetEntity(e);
        if (entity->GetEntType() == ceViewport) {
          AViewports.insert(entity->GetHandle());
          AViewportBlocks[entity->GetHandle()] = static_cast<const TkvDXFBlock*>(block)->GetBlockRecord()->GetHandle();
        }
        if (const auto* acis = dynamic_cast<const TkvDXFACISEntity*>(entity)) {
          ++AACIS.Count;
          if (!acis->ProprietaryData().empty()) ++AACIS.WithData;
        }
        const std::string kind = Entity2Kind(entity);
        if (!kind.empty()) ++counts[kind];
      }
  }
  return out;
}

// The model-space and layout counts of drawing_compare.py's summary for the kinds above.
Entity2Counts Entity2ReferenceCounts(const fs::path& ADxf)
{
  Entity2Counts out;
  std::istringstream lines(qtest::RunDrawingCompare({"summary", ADxf.string()}));
  static const std::regex space(R"re(^\s*"([^"]+)": \{$)re"), count(R"re(^\s*"([^"]+)": (\d+),?$)re");
  std::string line, current;
  bool inCounts = false;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (line.find("\"counts\"") != std::string::npos) {
      inCounts = true;
    } else if (inCounts && std::regex_match(line, m, space)) {
      current = m[1];
      if (current.rfind("BLOCK:", 0) == 0) current.clear();
      else out[current];
    } else if (inCounts && !current.empty() && std::regex_match(line, m, count) && Entity2Kinds.count(m[1])) {
      out[current][m[1]] = std::stoi(m[2]);
    }
  }
  return out;
}

struct Entity2File {
  fs::path Path;
  std::string Name;
};

std::vector<Entity2File> Entity2Files(const fs::path& ASamples)
{
  std::vector<Entity2File> out;
  for (const fs::path& file : qtest::FilesWithExtension(ASamples / "dwg-dxf", ".dwg")) {
    std::ifstream in(file, std::ios::binary);
    char id[6] = {};
    in.read(id, 6);
    TkvDWGVersion version = acR2000;
    if (DWGVersionFromMagic(std::string_view(id, 6), version) == 0 && version >= acR13 && version <= acR2013)
      out.push_back({file, fs::relative(file, ASamples / "dwg-dxf").string()});
  }
  return out;
}

// Every object of every R13-to-R2013 sample is of a type with a reader, except the types read by no reader on
// purpose: BLOCK (4, read by its block record), the end markers ENDBLK and SEQEND (5, 6), VIEW and UCS tables and their
// controls (60 to 63), the VX control and entries (70, 71), the dummy, long-transaction, placeholder and
// VBA-project objects (75, 76, 80, 81), the object context data of annotative objects (97, left out and counted by
// the load's warning), RAY and XLINE (40, 41), the R13 OLE frame (43),
// and what no type stands for (-1: classes outside the class table, unknown object classes); proxies (83), MESH
// (94) and SURFACE (88) wait for the proxy-graphics reader, TABLESTYLE (90) and MATERIAL (96) for theirs.
TEST(DwgEntity2Corpus, TypesWithoutAReader)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  RegisterDocumentClasses();
  RegisterTextClasses();
  const std::set<int> documented = {-1, 4, 5, 6, 40, 41, 43, 60, 61, 62, 63, 70, 71, 75, 76, 80, 81, 97};
  std::map<int, int> without;
  for (const Entity2File& file : Entity2Files(samples)) {
    const std::string bytes = qtest::ReadFileBytes(file.Path);
    std::ifstream in(file.Path, std::ios::binary);
    TkvDWGVersion version = acR2000;
    DWGVersionFromMagic(std::string_view(bytes.data(), std::min<size_t>(6, bytes.size())), version);
    try {
      qtest::DWGReadSession session(std::vector<uint8_t>(bytes.begin(), bytes.end()), version);
      session.Reader.ReadFileSections();
      for (const qtest::DWGObjectSummary& o : qtest::WalkDWGObjects(session.Reader))
        if (!DwgObjectTypeRow(o.Type).Reader) ++without[o.Type];
    } catch (const std::exception&) {
      // damaged samples: the load test covers them
    }
  }
  std::string unexpected;
  for (const auto& [type, n] : without) {
    std::cout << "type " << type << ": " << n << " objects without a reader"
              << (documented.count(type) ? "" : " (UNEXPECTED)") << "\n";
    if (!documented.count(type)) unexpected += std::to_string(type) + " ";
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected;
}

TEST(DwgEntity2Corpus, KindCountsEqualTheCompanionDXF)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  RegisterDocumentClasses();
  RegisterTextClasses();
  RegisterDWGReader();
  std::map<std::string, int> total, matched;
  std::vector<std::string> differences;
  int compared = 0;
  for (const Entity2File& file : Entity2Files(samples)) {
    SCOPED_TRACE(file.Name);
    TObjectPtr<TkvCADImage> picture = CreateCADImage(FindCADFileClass(u".dwg"));
    try {
      picture->LoadFromFile(Utf8ToUnicode(file.Path.string()));
    } catch (const EdwgError& e) {
      if (file.Name.find("error") == std::string::npos) ADD_FAILURE() << e.what();
      continue;
    }
    const fs::path dxf = fs::path(file.Path).replace_extension(".dxf");
    if (!fs::exists(dxf)) continue;
    std::set<uint64_t> ourViewports, viewports;
    Entity2ACIS acis;
    std::map<uint64_t, uint64_t> viewportBlocks;  // viewport -> block record of its layout
    const Entity2Counts ours = Entity2DocumentCounts(*picture->GetConverter(), ourViewports, acis, viewportBlocks);
    if (acis.Count) std::cout << file.Name << ": " << acis.WithData << " of " << acis.Count << " ACIS entities with data\n";
    // The R2013 example keeps its solid and regions in the data storage.
    if (file.Name == "example_2013.dwg") {
      EXPECT_GT(acis.Count, 0);
      EXPECT_EQ(acis.WithData, acis.Count);
    }
    for (const auto& [handle, kind] : qtest::DXFEntityHandles(dxf))
      if (kind == "VIEWPORT") viewports.insert(handle);
    total["VIEWPORT"] += static_cast<int>(viewports.size());
    for (const uint64_t handle : viewports) matched["VIEWPORT"] += static_cast<int>(ourViewports.count(handle));
    // R13 and R14 drawings saved from a drawing with several layouts keep the blocks of all of them; their companion
    // DXF (of R13 or R14) holds one paper space, the header's. The DXF's viewports must all be there, and the extra
    // ones must lie in the blocks of the other layouts (the overall viewport 84 of Layout1 in the example files).
    const bool older = file.Name.find("_r13") != std::string::npos || file.Name.find("_r14") != std::string::npos;
    uint64_t paperRecord = 0;
    if (older)
      for (const std::vector<std::string>& line : qtest::DXFTableLines(dxf))
        if (line.size() >= 3 && line[0] == "block" && UpperCase(Utf8ToUnicode(line[1])) == u"*PAPER_SPACE")
          paperRecord = std::stoull(line[2], nullptr, 16);
    if (older && std::includes(ourViewports.begin(), ourViewports.end(), viewports.begin(), viewports.end())) {
      EXPECT_NE(paperRecord, 0u);
      for (const uint64_t h : ourViewports)
        if (!viewports.count(h)) {
          EXPECT_NE(viewportBlocks[h], paperRecord) << "viewport " << std::hex << h << " in the DXF's paper space";
          std::cout << file.Name << ": viewport " << std::hex << h << " of block record " << viewportBlocks[h]
                    << std::dec << " (another layout's) not in the DXF\n";
        }
    } else if (ourViewports != viewports) {
      std::ostringstream text;
      text << file.Name << " VIEWPORT handles:" << std::hex;
      for (const uint64_t h : ourViewports) text << " " << h;
      text << " for";
      for (const uint64_t h : viewports) text << " " << h;
      differences.push_back(text.str());
    }
    const Entity2Counts reference = Entity2ReferenceCounts(dxf);
    std::set<std::string> spaces;
    for (const auto& [space, kinds] : reference) spaces.insert(space);
    for (const auto& [space, kinds] : ours) spaces.insert(space);
    for (const std::string& space : spaces) {
      const auto r = reference.find(space);
      const auto o = ours.find(space);
      for (const std::string& kind : Entity2Kinds) {
        const int want = r != reference.end() && r->second.count(kind) ? r->second.at(kind) : 0;
        const int got = o != ours.end() && o->second.count(kind) ? o->second.at(kind) : 0;
        total[kind] += want;
        matched[kind] += std::min(want, got);
        if (got != want)
          differences.push_back(file.Name + " " + space + " " + kind + ": " + std::to_string(got) + " for " +
                                std::to_string(want));
      }
    }
    ++compared;
  }
  for (const auto& [kind, n] : total) std::cout << kind << ": " << matched[kind] << " of " << n << "\n";
  std::string list;
  for (const std::string& d : differences) list += d + "\n";
  EXPECT_TRUE(differences.empty()) << list;
  EXPECT_GE(compared, 10);
}

}  // namespace dwg_entity2_corpus

namespace dwg_entity2_damage {

namespace fs = std::filesystem;

// The record types of these readers, by their type number: VIEWPORT, REGION, 3DSOLID, BODY, LEADER, TOLERANCE,
// MLINE, HATCH, proxy entities, MPOLYGON, SURFACE, MESH.
const std::map<int, const char*> Entity2DamageTypes = {{34, "VIEWPORT"}, {37, "REGION"},   {38, "3DSOLID"},
                                                       {39, "BODY"},     {45, "LEADER"},   {46, "TOLERANCE"},
                                                       {47, "MLINE"},    {78, "HATCH"},    {83, "proxy"},
                                                       {87, "MPOLYGON"}, {88, "SURFACE"},  {94, "MESH"}};

// Damaged copies of the R13-to-R2000 samples (whose object records lie in the file as they are read), each damaged
// inside one record of these kinds (fixed seed): its stored size cut short, or bits and bytes of its data flipped.
// Each load through the picture ends normally or in the reader's exception, never otherwise (the sanitizers watch
// the rest). Files of R2004 and later keep their records in compressed pages: the load corpus damages those whole.
TEST(DwgEntity2Corpus, DamagedRecordsOfTheseKindsEndInTheReadersException)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  RegisterDocumentClasses();
  RegisterTextClasses();
  RegisterDWGReader();
  std::mt19937 random(20261213);
  std::map<std::string, int> damaged;  // kind -> damaged copies loaded
  int refused = 0;
  for (const dwg_entity2_corpus::Entity2File& file : dwg_entity2_corpus::Entity2Files(samples)) {
    SCOPED_TRACE(file.Name);
    const std::string text = qtest::ReadFileBytes(file.Path);
    const std::vector<uint8_t> original(text.begin(), text.end());
    TkvDWGVersion version = acR2000;
    if (!qtest::DWGVersionOfBytes(original, version) || version > acR2000) continue;
    std::vector<qtest::DWGObjectSummary> objects;
    try {
      qtest::DWGReadSession session(original, version);
      session.Reader.ReadFileSections();
      objects = qtest::WalkDWGObjects(session.Reader);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    std::map<int, int> taken;  // one record of a kind per file
    for (const qtest::DWGObjectSummary& o : objects) {
      const auto kind = Entity2DamageTypes.find(o.Type);
      // A record of two size bytes (sizes below 0x8000) inside the file.
      if (kind == Entity2DamageTypes.end() || taken[o.Type] >= 1 || o.Size < 8 || o.Size >= 0x8000 ||
          o.Location < 0 || static_cast<size_t>(o.Location) + 2 + o.Size > original.size())
        continue;
      ++taken[o.Type];
      const size_t data = static_cast<size_t>(o.Location) + 2;
      std::vector<std::vector<uint8_t>> copies;
      {
        // The size cut: the record ends early, inside its fields.
        std::vector<uint8_t> copy = original;
        const uint32_t size = std::uniform_int_distribution<uint32_t>(2, o.Size - 1)(random);
        copy[size_t(o.Location)] = static_cast<uint8_t>(size & 0xFF);
        copy[size_t(o.Location) + 1] = static_cast<uint8_t>(size >> 8);
        copies.push_back(std::move(copy));
      }
      for (const int flips : {1, 4, 16}) {
        std::vector<uint8_t> copy = original;
        for (int f = 0; f < flips; ++f) {
          const size_t at = data + std::uniform_int_distribution<size_t>(0, o.Size - 1)(random);
          copy[at] ^= flips == 1 ? static_cast<uint8_t>(1u << std::uniform_int_distribution<int>(0, 7)(random))
                                 : static_cast<uint8_t>(1 + std::uniform_int_distribution<int>(0, 254)(random));
        }
        copies.push_back(std::move(copy));
      }
      for (const std::vector<uint8_t>& bytes : copies) {
        ++damaged[kind->second];
        TObjectPtr<TkvDWGImage> picture(new TkvDWGImage());
        plat::TMemoryStream stream(bytes);
        try {
          picture->loadFromStream(stream);
        } catch (const EdwgError&) {
          ++refused;
        } catch (const plat::EReadError&) {
          ++refused;
        }
      }
    }
  }
  for (const auto& [kind, n] : damaged) std::cout << kind << ": " << n << " damaged copies\n";
  std::cout << refused << " refused\n";
  for (const char* kind : {"VIEWPORT", "REGION", "3DSOLID", "LEADER", "TOLERANCE", "MLINE", "HATCH"})
    EXPECT_GT(damaged[kind], 0) << kind << ": no sample record damaged";
}

}  // namespace dwg_entity2_damage

namespace dwg_entity2_corpus {

// The proxy entities of gh109_1 draw door swings, wall ends and arrows as lightweight polylines in their graphics:
// read from the DWG they become LWPOLYLINE sub-entities of their proxies, inside the drawing's extents.
TEST(DwgEntity2Corpus, ProxyGraphicsKeepTheirLightweightPolylines)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  RegisterDocumentClasses();
  RegisterTextClasses();
  RegisterDWGReader();
  TObjectPtr<TkvCADImage> picture = CreateCADImage(FindCADFileClass(u".dwg"));
  picture->LoadFromFile(Utf8ToUnicode((samples / "dwg-dxf/2013/gh109_1.dwg").string()));
  std::map<uint64_t, int> perProxy;
  TkvDXFEntity* model = picture->GetConverter()->GetSection(csEntities);
  ASSERT_NE(model, nullptr);
  for (int i = 0; i < model->GetCount(); ++i) {
    const TkvDXFEntity* proxy = model->GetEntity(i);
    if (proxy->GetEntType() != ceProxy) continue;
    for (int k = 0; k < proxy->GetCount(); ++k) {
      const auto* lw = dynamic_cast<const TkvDXFLWPolyline*>(proxy->GetEntity(k));
      if (!lw) continue;
      ++perProxy[proxy->GetHandle()];
      ASSERT_GE(lw->VertexCount(), 2);
      for (int v = 0; v < lw->VertexCount(); ++v) {
        const TFPoint p = lw->GetVertex(v)->GetPoint();
        EXPECT_TRUE(p.X >= -1296.4 && p.X <= 25577.2 && p.Y >= -5800 && p.Y <= 13414.3) << p.X << "," << p.Y;
      }
    }
  }
  const std::map<uint64_t, int> expected = {{0x2FD, 1}, {0x2FE, 1}, {0x2FF, 1}, {0x36D, 2}, {0x36E, 2}, {0x4AA, 2}};
  EXPECT_EQ(perProxy, expected);
}


// What R13 and R14 files keep apart from the fields of later versions, against their companion DXF: a viewport's view
// switches and drawing aids (the integers 1 to 9 of its MVIEW data: the view mode, circle zoom, fast zoom, UCS icon,
// snap, grid, snap style, isometric plane and hidden lines when plotted; its grid spacing), and the hard-owner flag of
// an R14 dictionary (the extension dictionaries of these drawings hold their entries hard, the others do not).
TObjectPtr<TkvCADImage> LoadDwgSample(const fs::path& AFile)
{
  RegisterDocumentClasses();
  RegisterTextClasses();
  RegisterDWGReader();
  TObjectPtr<TkvCADImage> picture = CreateCADImage(FindCADFileClass(u".dwg"));
  picture->LoadFromFile(Utf8ToUnicode(AFile.string()));
  return picture;
}

TEST(DwgEntity2Corpus, OlderViewportsTakeTheirMViewSwitchesAndAids)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const struct {
    const char* File;
    std::vector<int32_t> Integers;
  } cases[] = {{"example_r13.dwg", {0, 1000, 0, 1, 0, 0, 0, 0, 0}},
               {"example_r14.dwg", {0, 1000, 1, 1, 0, 0, 0, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TObjectPtr<TkvCADImage> picture = LoadDwgSample(samples / "dwg-dxf" / c.File);
    const auto* viewport = dynamic_cast<const TkvDXFViewport*>(picture->GetConverter()->FindObjByHandle(0x88));
    ASSERT_NE(viewport, nullptr);
    std::vector<int32_t> integers;
    for (int i = 1; i < MViewIntegerCount; ++i)
      integers.push_back(MViewInteger(i, viewport->GetFlags(), viewport->GetAids()));
    EXPECT_EQ(integers, c.Integers);
    EXPECT_EQ(viewport->GetAids().GridSpacing, (TFPoint{10, 10, 0}));
    EXPECT_NEAR(viewport->GetMSpaceHeight(), 228.4221935424805, 1e-9);
  }
}

TEST(DwgEntity2Corpus, R14DictionariesKeepTheirHardOwnerFlag)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  TObjectPtr<TkvCADImage> picture = LoadDwgSample(samples / "dwg-dxf/example_r14.dwg");
  const std::map<uint64_t, bool> expected = {{0x2C0, true}, {0x429, true}, {0x448, true},
                                             {0xC, false},   {0x1A, false},  {0x6A, false}};
  std::map<uint64_t, bool> ours;
  for (const auto& [handle, hard] : expected) {
    const TkvDXFEntity* object = picture->GetConverter()->FindObjByHandle(handle);
    if (const auto* dictionary = dynamic_cast<const TkvDXFDictionary*>(object))
      ours[handle] = dictionary->GetHardOwner();
  }
  EXPECT_EQ(ours, expected);
}

}  // namespace dwg_entity2_corpus
