// The R13 to R2013 files of the sample drawings (R2004 and later through their containers): header, classes, object
// map and the frame, handle and extended data of every object decode; the entities of the companion DXF (as python3-ezdxf reads it) are in the map with the
// same kinds; a dump per file goes to the artifacts; damaged copies end in the reader's exception.
#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "dwg-read/DWGContainer.h"
#include "dwg-read/kvDataSegFile.h"
#include "dwg-read/kvRSCoder.h"
#include "support/DWGBitWriter.h"
#include "support/DWGProbe.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

struct DwgCorpusFile {
  fs::path Path;
  std::string Name;  // relative to dwg-dxf, for messages and artifact names
  TkvDWGVersion Version;
};

std::vector<uint8_t> DwgCorpusBytes(const fs::path& AFile)
{
  const std::string s = qtest::ReadFileBytes(AFile);
  return {s.begin(), s.end()};
}

// Every file of dwg-dxf whose identifier is AC1012 to AC1027.
std::vector<DwgCorpusFile> DwgCorpusFiles(const fs::path& ASamples)
{
  std::vector<DwgCorpusFile> out;
  const fs::path root = ASamples / "dwg-dxf";
  for (const fs::path& file : qtest::FilesWithExtension(root, ".dwg")) {
    std::ifstream in(file, std::ios::binary);
    char id[6] = {};
    in.read(id, 6);
    TkvDWGVersion version;
    if (DWGVersionFromMagic(std::string_view(id, 6), version) != 0) continue;
    if (version < acR13 || version > acR2013) continue;
    out.push_back({file, fs::relative(file, root).string(), version});
  }
  return out;
}

// The DXF kind of a DWG type; class-based entities of classes the reader does not know share one kind.
constexpr const char* DwgClassEntityKind = "<entity class>";

const char* DwgKindOfType(int AType)
{
  static const std::map<int, const char*> kinds = {
      {1, "TEXT"},       {2, "ATTRIB"},     {3, "ATTDEF"},     {4, "BLOCK"},      {5, "ENDBLK"},
      {6, "SEQEND"},     {7, "INSERT"},     {8, "INSERT"},     {10, "VERTEX"},    {11, "VERTEX"},
      {12, "VERTEX"},    {13, "VERTEX"},    {14, "VERTEX"},    {15, "POLYLINE"},  {16, "POLYLINE"},
      {17, "ARC"},       {18, "CIRCLE"},    {19, "LINE"},      {20, "DIMENSION"}, {21, "DIMENSION"},
      {22, "DIMENSION"}, {23, "DIMENSION"}, {24, "DIMENSION"}, {25, "DIMENSION"}, {26, "DIMENSION"},
      {27, "POINT"},     {28, "3DFACE"},    {29, "POLYLINE"},  {30, "POLYLINE"},  {31, "SOLID"},
      {32, "TRACE"},     {33, "SHAPE"},     {34, "VIEWPORT"},  {35, "ELLIPSE"},   {36, "SPLINE"},
      {37, "REGION"},    {38, "3DSOLID"},   {39, "BODY"},      {40, "RAY"},       {41, "XLINE"},
      {44, "MTEXT"},     {45, "LEADER"},    {46, "TOLERANCE"}, {47, "MLINE"},     {54, "IMAGE"},
      {74, "OLE2FRAME"}, {77, "LWPOLYLINE"}, {78, "HATCH"},    {83, DwgClassEntityKind},
      {84, "ACAD_TABLE"}, {85, "WIPEOUT"}, {87, "MPOLYGON"},   {88, "SURFACE"},   {94, "MESH"}};
  const auto it = kinds.find(AType);
  return it == kinds.end() ? nullptr : it->second;
}

// A DXF kind as the DWG types name it: kinds that no fixed type or known class carries are entity classes.
std::string DwgNormalisedKind(const std::string& AKind)
{
  static const std::set<std::string> known = [] {
    std::set<std::string> s;
    for (int t = 0; t <= 97; ++t)
      if (const char* k = DwgKindOfType(t)) s.insert(k);
    s.erase(DwgClassEntityKind);
    return s;
  }();
  return known.count(AKind) ? AKind : DwgClassEntityKind;
}

std::string DwgHex(uint64_t AValue)
{
  std::ostringstream s;
  s << std::uppercase << std::hex << AValue;
  return s.str();
}

void WriteDwgDump(const DwgCorpusFile& AFile, const TdwgReader& AReader,
                  const std::vector<qtest::DWGObjectSummary>& AObjects)
{
  std::string name = AFile.Name;
  std::replace(name.begin(), name.end(), '/', '_');
  std::ofstream out(qtest::ArtifactsDir() / ("dwg_" + name + ".txt"));
  out << "file " << AFile.Name << ", version " << qtest::DWGVersionId(AFile.Version) << ", " << AReader.DataSize()
      << " bytes, code page " << AReader.FConverter->GetCodePage() << "\n";
  out << "locators:";
  for (const TdwgLocator& l : AReader.FLocators) out << " " << int(l.Number) << "@" << l.Seeker << "+" << l.Size;
  out << "\n\nclasses (number: type, AcDb class name)\n";
  for (int i = 0; i < AReader.FClasses.Count(); ++i) {
    if (AReader.FClasses[i] == 0) continue;
    std::string acdb;
    for (int j = 0; j < AReader.FAcDbClasses.Count(); ++j)
      if (reinterpret_cast<intptr_t>(AReader.FAcDbClasses.GetObject(j)) == 500 + i)
        acdb = UnicodeToUtf8(AReader.FAcDbClasses[j]);
    out << "  " << 500 + i << ": " << AReader.FClasses[i] << " " << acdb << "\n";
  }
  out << "\nmap: " << AObjects.size() << " objects (handle, stored type, read as, location, size, EED applications)\n";
  for (const qtest::DWGObjectSummary& o : AObjects) {
    const char* kind = DwgKindOfType(o.Type);
    out << "  " << DwgHex(o.Handle) << " " << o.StoredType << " " << o.Type << (kind ? std::string(" ") + kind : "")
        << " @" << o.Location << " +" << o.Size;
    for (const uint64_t app : o.EEDApps) out << " eed:" << DwgHex(app);
    out << "\n";
  }
}

class DwgCorpus : public ::testing::Test {
protected:
  void SetUp() override
  {
    QV_SAMPLES_DIR_OR_SKIP(samples);
    RegisterDwgContainers();
    Files = DwgCorpusFiles(samples);
    ASSERT_FALSE(Files.empty());
  }
  std::vector<DwgCorpusFile> Files;
};

TEST_F(DwgCorpus, EveryObjectFrameDecodes)
{
  int versions[acR2013 - acR13 + 1] = {};
  for (const DwgCorpusFile& file : Files) {
    SCOPED_TRACE(file.Name);
    qtest::DWGReadSession session(DwgCorpusBytes(file.Path), file.Version);
    TdwgReader& reader = session.Reader;
    ASSERT_NO_THROW(reader.ReadFileSections());
    EXPECT_GE(reader.FLocators.size(), 3u);
    ASSERT_GT(reader.FObjMap.Count(), 0);
    std::vector<qtest::DWGObjectSummary> objects;
    ASSERT_NO_THROW(objects = qtest::WalkDWGObjects(reader));
    // Stored types are the file's fixed types or class numbers: anything else means a frame was misread.
    int controls = 0;
    for (const qtest::DWGObjectSummary& o : objects) {
      EXPECT_TRUE((o.StoredType >= 0 && o.StoredType <= 82) || (o.StoredType >= 498 && o.StoredType < 1000))
          << "handle " << DwgHex(o.Handle) << " type " << o.StoredType;
      if (o.StoredType >= 48 && o.StoredType <= 68 && o.StoredType % 2 == 0) ++controls;
    }
    EXPECT_GE(controls, 5);
    ++versions[file.Version - acR13];
    WriteDwgDump(file, reader, objects);
  }
  for (int v = 0; v <= acR2013 - acR13; ++v) EXPECT_GT(versions[v], 0) << qtest::DWGVersionId(TkvDWGVersion(acR13 + v));
}

// How the companion DXF files give kinds of newer releases: a DXF of R2000 writes tables, and entities of classes the
// reader does not know (arc dimensions), as block references.
bool DwgKindWrittenAs(const std::string& ADwgKind, const std::string& ADxfKind)
{
  return ADxfKind == "INSERT" && (ADwgKind == "ACAD_TABLE" || ADwgKind == DwgClassEntityKind);
}

TEST_F(DwgCorpus, CompanionDXFEntitiesAreInTheMapWithTheirKinds)
{
  int compared = 0;
  for (const DwgCorpusFile& file : Files) {
    fs::path dxf = file.Path;
    dxf.replace_extension(".dxf");
    if (!fs::exists(dxf)) continue;
    SCOPED_TRACE(file.Name);
    qtest::DWGReadSession session(DwgCorpusBytes(file.Path), file.Version);
    TdwgReader& reader = session.Reader;
    ASSERT_NO_THROW(reader.ReadFileSections());
    const std::vector<qtest::DWGObjectSummary> objects = qtest::WalkDWGObjects(reader);
    std::map<uint64_t, const qtest::DWGObjectSummary*> byHandle;
    uint64_t highest = 0;
    for (const qtest::DWGObjectSummary& o : objects) {
      byHandle[o.Handle] = &o;
      highest = std::max(highest, o.Handle);
    }

    // Entities whose handles lie above every handle of the drawing were made by the program that wrote the DXF
    // (the arrow blocks a newer release adds on saving); they are not the drawing's.
    std::map<std::string, int> dxfCounts, dwgCounts;
    int added = 0;
    for (const auto& [handle, kind] : qtest::DXFEntityHandles(dxf)) {
      if (handle > highest) {
        ++added;
        continue;
      }
      const std::string expected = DwgNormalisedKind(kind);
      ++dxfCounts[expected];
      const auto it = byHandle.find(handle);
      if (it == byHandle.end()) {
        ADD_FAILURE() << "handle " << DwgHex(handle) << " (" << kind << ") is not in the map";
        continue;
      }
      const char* found = DwgKindOfType(it->second->Type);
      std::string dwgKind = found ? found : "type " + std::to_string(it->second->StoredType);
      if (DwgKindWrittenAs(dwgKind, expected)) dwgKind = expected;
      ++dwgCounts[dwgKind];
      EXPECT_EQ(dwgKind, expected) << "handle " << DwgHex(handle);
    }
    EXPECT_EQ(dwgCounts, dxfCounts);
    // Most of the DXF is the drawing's own.
    EXPECT_LT(added, static_cast<int>(byHandle.size()));
    ++compared;
  }
  EXPECT_GE(compared, 8);
}

// Truncations and byte flips of every file (fixed seed): each read ends normally or in the reader's exception.
TEST_F(DwgCorpus, DamagedCopiesEndInTheReadersException)
{
  std::mt19937 random(20240527);
  int failures = 0, runs = 0;
  for (const DwgCorpusFile& file : Files) {
    SCOPED_TRACE(file.Name);
    const std::vector<uint8_t> original = DwgCorpusBytes(file.Path);
    std::vector<std::vector<uint8_t>> damaged;
    for (int i = 0; i < 6; ++i) {
      const size_t cut = std::uniform_int_distribution<size_t>(0, original.size() - 1)(random);
      damaged.emplace_back(original.begin(), original.begin() + cut);
    }
    for (int i = 0; i < 12; ++i) {
      std::vector<uint8_t> copy = original;
      const int flips = 1 + i % 4 * 8;
      for (int f = 0; f < flips; ++f) {
        // Half the flips fall in the first 256 bytes, where the header and often the first sections are.
        const size_t span = f % 2 ? copy.size() : std::min<size_t>(copy.size(), 256);
        copy[std::uniform_int_distribution<size_t>(0, span - 1)(random)] ^=
            static_cast<uint8_t>(1 + std::uniform_int_distribution<int>(0, 254)(random));
      }
      damaged.push_back(std::move(copy));
    }
    for (std::vector<uint8_t>& bytes : damaged) {
      ++runs;
      qtest::DWGReadSession session(std::move(bytes), file.Version);
      try {
        session.Reader.ReadFileSections();
        (void)qtest::WalkDWGObjects(session.Reader);
      } catch (const EdwgError&) {
        ++failures;
      } catch (const plat::EReadError&) {
        ++failures;
      } catch (const EkvRSCoderError&) {
        ++failures;
      } catch (const TkvDataSegFileError&) {
        ++failures;
      }
    }
  }
  RecordProperty("damaged_copies", runs);
  RecordProperty("refused", failures);
  // Most damage is found; what is not lies where nothing reads.
  EXPECT_GT(failures, runs / 4);
}

}  // namespace
