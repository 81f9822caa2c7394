// The sample drawings loaded the way the converter loads them, through the picture registry and
// TkvCADImage::LoadFromFile: every R13-to-R2013 file loads (the DWG reader's start-up registers the containers of
// R2004 and later) and is written again as DWG; the tables and header values equal those of the companion DXF as
// python3-ezdxf reads it; a batch over every sample goes on past the releases that are refused, with their messages;
// preview-only loads report the thumbnail's size; damaged copies end in the reader's exception.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "document/DXFConv.h"
#include "document/DXFConvModule.h"
#include "dwg-read/DWGImage.h"
#include "dwg-read/DWGReader.h"
#include "dwg-read/kvDataSegFile.h"
#include "dwg-read/kvRSCoder.h"
#include "dwg-write/CADtoDWG.h"
#include "entities/DXFConvDimStyles.h"
#include "foundation/kvFunctionText.h"
#include "platform/gfx/RasterCanvas.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"

namespace dwg_load_corpus {

namespace fs = std::filesystem;

struct LoadFile {
  fs::path Path;
  std::string Name;  // relative to dwg-dxf
  std::string Id;    // the first six bytes
  TkvDWGVersion Version = acR2000;
  bool Known = false;  // an identifier this library reads
};

std::vector<LoadFile> AllSampleDwgFiles(const fs::path& ASamples)
{
  std::vector<LoadFile> out;
  const fs::path root = ASamples / "dwg-dxf";
  for (const fs::path& file : qtest::FilesWithExtension(root, ".dwg")) {
    std::ifstream in(file, std::ios::binary);
    char id[6] = {};
    in.read(id, 6);
    LoadFile f{file, fs::relative(file, root).string(), std::string(id, 6)};
    f.Known = DWGVersionFromMagic(std::string_view(id, 6), f.Version) == 0;
    out.push_back(std::move(f));
  }
  return out;
}

// Whether the reader reads files of a version in this build: R13 to R2000 always, the later releases once their
// container step is registered.
bool ReadableVersion(TkvDWGVersion AVersion)
{
  if (AVersion < acR13) return false;
  if (AVersion <= acR2000) return true;
  return DwgContainerStep(AVersion == acR2007 ? dckR2007 : dckPaged) != nullptr;
}

TObjectPtr<TkvCADImage> NewDwgPicture()
{
  const TClass pictureClass = FindCADFileClass(u".dwg");
  return CreateCADImage(pictureClass);
}

class DwgLoadCorpus : public ::testing::Test {
protected:
  void SetUp() override
  {
    QV_SAMPLES_DIR_OR_SKIP(samples);
    RegisterDocumentClasses();
    RegisterTextClasses();
    RegisterDWGReader();
    Files = AllSampleDwgFiles(samples);
    ASSERT_FALSE(Files.empty());
  }
  std::vector<LoadFile> Readable() const
  {
    std::vector<LoadFile> out;
    for (const LoadFile& f : Files)
      if (f.Known && ReadableVersion(f.Version)) out.push_back(f);
    return out;
  }
  std::vector<LoadFile> Files;
};

// --- The document's tables in the lines of drawing_compare.py's "tables" ---------------------------------------

std::string Utf8(const UnicodeString& AText) { return UnicodeToUtf8(AText); }

std::string Upper(const std::string& AText)
{
  std::string out = AText;
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A name as a file of R13 or R14 holds it: upper-cased, a character other than a letter, a digit, "$", "-" and "_" as
// "_" (a later release that saves such a file keeps the name it gave in the entry's round-trip data, which the
// reader applies: "Tavolo 3" of the R14 file's "TAVOLO_3"); AName itself for a later release.
std::string NameAsReleaseHolds(const std::string& AName, bool AR14)
{
  if (!AR14) return AName;
  std::string out = Upper(AName);
  for (char& c : out)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '$' && c != '-' && c != '_' && c != '*') c = '_';
  return out;
}

std::vector<std::string> NamesOf(const TkvDXFGroup* ATable, bool AR14 = false)
{
  std::vector<std::string> out;
  if (ATable)
    for (const TkvDXFEntity* e : *ATable) out.push_back(NameAsReleaseHolds(Utf8(e->GetName()), AR14));
  return out;
}

// Each layer: name (as NameAsReleaseHolds gives it) -> "colour linetype on frozen locked" (upper-case line type name).
std::map<std::string, std::string> LayerStates(const TkvDXFConverter& ADocument, bool AR14)
{
  std::map<std::string, std::string> out;
  const TkvDXFGroup* layers = ADocument.GetSection(csLayers);
  if (!layers) return out;
  for (const TkvDXFEntity* e : *layers) {
    const auto* layer = dynamic_cast<const TkvDXFLayer*>(e);
    if (!layer) continue;
    const TkvColorCAD color = layer->GetColorCAD();
    const TkvDXFEntity* lineType = layer->GetLineType();
    std::ostringstream s;
    s << (color.Active == acIndexColor ? std::to_string(color.Color) : std::string("rgb")) << " "
      << Upper(lineType ? Utf8(lineType->GetName()) : std::string()) << " " << (layer->GetVisible() ? 1 : 0) << " "
      << (layer->GetFrozen() ? 1 : 0) << " " << (layer->GetLocked() ? 1 : 0);
    out[Upper(NameAsReleaseHolds(Utf8(layer->GetName()), AR14))] = s.str();
  }
  return out;
}

// The names of one kind that differ: those of the DXF that the document lacks and those the document adds.
std::string NameDifference(const std::vector<std::string>& ADxf, const std::vector<std::string>& AOurs,
                           const std::set<std::string>& AAddedByUs)
{
  std::set<std::string> dxf, ours;
  for (const std::string& n : ADxf) dxf.insert(Upper(n));
  for (const std::string& n : AOurs) ours.insert(Upper(n));
  std::ostringstream s;
  for (const std::string& n : dxf)
    if (!ours.count(n)) s << " missing:" << n;
  for (const std::string& n : ours)
    if (!dxf.count(n) && !AAddedByUs.count(n)) s << " extra:" << n;
  return s.str();
}

TEST_F(DwgLoadCorpus, EveryReadableFileLoadsThroughThePicture)
{
  int loaded = 0;
  const std::vector<LoadFile> files = Readable();
  std::set<TkvDWGVersion> versions;
  for (const LoadFile& file : files) {
    versions.insert(file.Version);
    SCOPED_TRACE(file.Name);
    TObjectPtr<TkvCADImage> picture = NewDwgPicture();
    ASSERT_TRUE(picture);
    try {
      picture->LoadFromFile(Utf8ToUnicode(file.Path.string()));
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    TkvDXFConverter& document = *picture->GetConverter();
    EXPECT_GE(document.LayoutsCount(), 1);
    EXPECT_GT(document.GetCount(csLayers), 0);
    EXPECT_GT(document.GetCount(csLTypes), 2);
    ASSERT_TRUE(document.GetLayout(0));
    EXPECT_TRUE(document.GetLayout(0)->GetPaperSpaceBlockIfAny());
    // The same load written as DWG, as a DWG -> DWG conversion writes it (with the preview drawn by the renderer).
    plat::TMemoryStream written;
    try {
      TkvCADtoDWG writer(picture.get());
      writer.SaveToStream(written);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "DWG write: " << e.what();
    }
    EXPECT_GT(written.Size(), 1000);
    ++loaded;
  }
  EXPECT_EQ(loaded, static_cast<int>(files.size()));
  // R13, R14 and R2000 at least.
  EXPECT_GE(versions.size(), 3u);
}

// An anonymous block's name without its number ("*D12" -> "*D"); other names as they are.
std::string AnonymousKind(const std::string& AName)
{
  if (AName.size() < 2 || AName[0] != '*' || LayoutBlockIndex(Utf8ToUnicode(AName)) >= 0) return AName;
  size_t end = AName.size();
  while (end > 2 && std::isdigit(static_cast<unsigned char>(AName[end - 1]))) --end;
  return AName.substr(0, end);
}

// The HANDSEED of a DWG file: handles above it were made by a program that wrote the file again.
uint64_t DwgHandleSeed(const fs::path& AFile, TkvDWGVersion AVersion)
{
  const std::string bytes = qtest::ReadFileBytes(AFile);
  TObjectPtr<TkvDXFConverter> document = TkvDXFConverter::CreateEx();
  plat::TMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  TdwgReader reader(document.get(), &stream);
  reader.FVersion = AVersion;
  reader.ReadFileSections();
  return reader.FMaxHandle;
}

TEST_F(DwgLoadCorpus, TablesAndHeaderEqualTheCompanionDXF)
{
  int compared = 0, staleExtents = 0;
  for (const LoadFile& file : Readable()) {
    fs::path dxf = file.Path;
    dxf.replace_extension(".dxf");
    if (!fs::exists(dxf)) continue;
    SCOPED_TRACE(file.Name);
    TObjectPtr<TkvCADImage> picture = NewDwgPicture();
    ASSERT_NO_THROW(picture->LoadFromFile(Utf8ToUnicode(file.Path.string())));
    const TkvDXFConverter& document = *picture->GetConverter();
    const uint64_t seed = DwgHandleSeed(file.Path, file.Version);

    std::map<std::string, std::vector<std::string>> names;
    std::map<std::string, std::string> dxfLayers, dxfStyles, header;
    std::map<uint64_t, std::string> dxfBlocks;
    bool regenerated = false;  // the program that wrote the DXF made anonymous blocks anew
    for (const std::vector<std::string>& line : qtest::DXFTableLines(dxf)) {
      if (line.back() == "added") continue;  // made by ezdxf, not in the file
      const std::string& kind = line[0];
      if (kind == "header") {
        header[line[1]] = line[2];
      } else if (kind == "layer") {
        dxfLayers[Upper(line[1])] = line[2] + " " + Upper(line[3]) + " " + line[4] + " " + line[5] + " " + line[6];
      } else if (kind == "style") {
        dxfStyles[Upper(line[1])] = line[2];
      } else if (kind == "block") {
        // Blocks the program that wrote the DXF added (handles above the drawing's) are not the drawing's.
        const uint64_t handle = std::stoull(line[2], nullptr, 16);
        if (handle <= seed)
          dxfBlocks[handle] = Upper(line[1]);
        else if (line[1].rfind("*", 0) == 0)
          regenerated = true;
      } else {
        names[kind].push_back(line[1]);
      }
    }

    // Layers with colour, line type and state. The DXF of an R13 or R14 DWG (of its release) holds the names as that
    // release holds them.
    const bool r14 = file.Version <= acR14;
    const std::map<std::string, std::string> ours = LayerStates(document, r14);
    for (const auto& [name, state] : dxfLayers) {
      const auto it = ours.find(name);
      if (it == ours.end()) {
        ADD_FAILURE() << "layer " << name << " missing";
        continue;
      }
      EXPECT_EQ(it->second, state) << "layer " << name;
    }
    EXPECT_EQ(ours.size(), dxfLayers.size());

    // Text styles with their shape-file and vertical flags; a shape-file style without a name is "SHAPE" and a
    // number here.
    std::map<std::string, std::string> ourStyles;
    for (const TkvDXFEntity* e : *document.GetSection(csStyles))
      ourStyles[Upper(NameAsReleaseHolds(Utf8(e->GetName()), r14))] = std::to_string(e->GetFlags() & 5);
    std::set<std::string> shapes;
    for (const auto& [name, flags] : ourStyles)
      if (name.rfind("SHAPE", 0) == 0 && flags == "1") shapes.insert(name);
    for (const auto& [name, flags] : dxfStyles) {
      if (name.empty()) {
        EXPECT_FALSE(shapes.empty()) << "a shape-file style without a name";
        if (!shapes.empty()) shapes.erase(shapes.begin());
        continue;
      }
      EXPECT_EQ(ourStyles.count(name) ? ourStyles[name] : "missing", flags) << "style " << name;
    }
    // The document makes the standard entries a drawing lacks.
    size_t madeStyles = ourStyles.count("STANDARD") && !dxfStyles.count("STANDARD") ? 1 : 0;
    EXPECT_EQ(ourStyles.size(), dxfStyles.size() + madeStyles);
    EXPECT_EQ(NameDifference(names["linetype"], NamesOf(document.GetSection(csLTypes), r14), {}), "");
    EXPECT_EQ(NameDifference(names["dimstyle"], NamesOf(document.GetSection(csDimStyles), r14), {"STANDARD"}), "");

    // Blocks by the handle of their record. The document may hold, beyond the DXF's, the standard arrow blocks its
    // dimension styles make, paper-space blocks of the drawing that the program writing the DXF dropped, and the
    // drawing's anonymous blocks when that program made its anonymous blocks anew.
    std::map<uint64_t, std::string> ourBlocks;
    for (const TkvDXFEntity* e : *document.GetSection(csBlocks)) {
      const auto* block = dynamic_cast<const TkvDXFBlock*>(e);
      const uint64_t handle = block && block->GetBlockRecord() ? block->GetBlockRecord()->GetHandle() : 0;
      ourBlocks[handle] = Upper(NameAsReleaseHolds(Utf8(e->GetName()), r14));
    }
    for (const auto& [handle, name] : dxfBlocks) {
      const auto it = ourBlocks.find(handle);
      // Anonymous blocks are numbered by their place in the block control; the program that wrote the DXF may
      // number them its own way: their kind ("*D", "*U" ...) is compared.
      EXPECT_EQ(it == ourBlocks.end() ? "missing" : AnonymousKind(it->second), AnonymousKind(name))
          << "block record " << std::hex << handle;
    }
    for (const auto& [handle, name] : ourBlocks) {
      if (dxfBlocks.count(handle)) continue;
      const bool arrow = handle > seed && !name.empty() && name[0] == '_';
      const bool droppedPaper = LayoutBlockIndex(Utf8ToUnicode(name)) >= 1;
      const bool remade = regenerated && name.rfind("*", 0) == 0;
      EXPECT_TRUE(arrow || droppedPaper || remade) << "block " << name << " " << std::hex << handle;
    }

    const TkvHeadVarStruct& h = document.HeadVarStruct();
    auto number = [&](const char* AName, double AValue) {
      if (!header.count(AName)) return;
      const double expected = std::stod(header[AName]);
      EXPECT_NEAR(AValue, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << AName;
    };
    if (header.count("$CLAYER")) {
      EXPECT_EQ(Upper(NameAsReleaseHolds(Utf8(h.CLayer), r14)), Upper(header["$CLAYER"]));
    }
    number("$LTSCALE", h.LTScale);
    number("$TEXTSIZE", h.TextSize);
    number("$INSUNITS", h.InsUnits);
    number("$MEASUREMENT", h.Measurement ? 1 : 0);
    // The program that wrote the DXF computed the extents again: they agree to a thousandth of the drawing's size.
    // Extents stored in a DWG file only grow until the drawing is regenerated, so a file saved after entities were
    // erased may hold a box enclosing the DXF's (to a hundredth of its size); a file whose extents were never
    // computed holds a box with its minimum above its maximum.
    if (header.count("$EXTMIN") && header.count("$EXTMAX")) {
      std::istringstream lo(header["$EXTMIN"]), hi(header["$EXTMAX"]);
      double l[3], u[3];
      lo >> l[0] >> l[1] >> l[2];
      hi >> u[0] >> u[1] >> u[2];
      const double size = std::max({u[0] - l[0], u[1] - l[1], u[2] - l[2], 1e-6});
      const double got[6] = {h.ExtMim.X, h.ExtMim.Y, h.ExtMim.Z, h.ExtMax.X, h.ExtMax.Y, h.ExtMax.Z};
      bool equal = true, encloses = true;
      for (int i = 0; i < 3; ++i) {
        equal = equal && std::fabs(got[i] - l[i]) <= 1e-3 * size && std::fabs(got[3 + i] - u[i]) <= 1e-3 * size;
        encloses = encloses && got[i] <= l[i] + 1e-2 * size && got[3 + i] >= u[i] - 1e-2 * size;
      }
      const bool neverComputed = got[0] > got[3] && got[1] > got[4];
      if (!equal) {
        ++staleExtents;
        EXPECT_TRUE(encloses || neverComputed)
            << "$EXTMIN " << got[0] << " " << got[1] << " " << got[2] << " $EXTMAX " << got[3] << " " << got[4] << " "
            << got[5] << " against " << header["$EXTMIN"] << " / " << header["$EXTMAX"];
      }
    }
    ++compared;
  }
  EXPECT_GE(compared, 8);
  RecordProperty("stale_extents", staleExtents);
  // Most files hold the extents the DXF has.
  EXPECT_LT(staleExtents * 2, compared);
}

// The width and height of the first BMP entry of a file's preview area, read here on their own; false when the file
// has none.
bool BmpPreviewSize(const std::string& ABytes, int& AWidth, int& AHeight)
{
  const uint8_t sentinel[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
  auto le32 = [&](size_t AAt) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(ABytes[AAt + i]);
    return v;
  };
  if (ABytes.size() < 17) return false;
  const size_t seeker = le32(13);
  if (seeker + 21 > ABytes.size() || std::memcmp(ABytes.data() + seeker, sentinel, 16) != 0) return false;
  const int count = static_cast<uint8_t>(ABytes[seeker + 20]);
  for (int i = 0; i < count; ++i) {
    const size_t entry = seeker + 21 + 9 * i;
    if (entry + 9 > ABytes.size()) return false;
    if (ABytes[entry] != 2) continue;
    const size_t start = le32(entry + 1);
    if (start + 12 > ABytes.size()) return false;
    AWidth = static_cast<int>(le32(start + 4));
    AHeight = static_cast<int>(le32(start + 8));
    return true;
  }
  return false;
}

// python3-ezdxf makes the arrow blocks its dimension styles name ("_ARCHTICK", "_DOT" ...) when it reads an R13
// or R14 DXF; the recall of a conversion counts only what the companion file holds. The R14 and R2000 companions of
// one drawing hold the same thirteen entities and the R14 file's one named block.
TEST_F(DwgLoadCorpus, RecallCountsOnlyWhatTheCompanionHolds)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const fs::path root = samples / "dwg-dxf";
  const std::string r14 = (root / "r14" / "Leader.dxf").string();
  const std::string r2000 = (root / "2000" / "Leader.dxf").string();
  QV_SKIP_UNLESS(fs::exists(r14) && fs::exists(r2000), "the Leader companions among the samples (r14, 2000)");
  const std::string line = qtest::RunDrawingCompare({"compare", r14, r2000, "--min-recall", "0"});
  EXPECT_NE(line.find(" of 13 entities"), std::string::npos) << line;
  EXPECT_NE(line.find("blocks missing 0"), std::string::npos) << line;
}

TEST_F(DwgLoadCorpus, PreviewOnlyLoadsReportTheThumbnailSize)
{
  int previews = 0, without = 0;
  for (const LoadFile& file : Files) {
    // R2013 files hold only a PNG thumbnail: they load in full.
    if (!file.Known || file.Version < acR13 || file.Version > acR2013) continue;
    SCOPED_TRACE(file.Name);
    int width = 0, height = 0;
    const bool bmp = BmpPreviewSize(qtest::ReadFileBytes(file.Path), width, height);
    TObjectPtr<TkvDWGImage> picture(new TkvDWGImage());
    if (!bmp && !ReadableVersion(file.Version)) {
      // A file without a thumbnail loads in full, which needs its release's container step.
      EXPECT_THROW(picture->LoadPreviewFromFile(Utf8ToUnicode(file.Path.string())), EdwgError);
      continue;
    }
    ASSERT_NO_THROW(picture->LoadPreviewFromFile(Utf8ToUnicode(file.Path.string())));
    if (!bmp) {
      EXPECT_FALSE(picture->Preview());
      EXPECT_GT(picture->GetConverter()->GetCount(csLayers), 0);
      ++without;
      continue;
    }
    ASSERT_TRUE(picture->Preview());
    EXPECT_EQ(picture->width(), width);
    EXPECT_EQ(picture->height(), std::abs(height));
    if (file.Name == "example_2000.dwg") {
      gfx::RasterCanvas canvas(picture->width(), picture->height());
      picture->draw(canvas, {0, 0, picture->width(), picture->height()});
      gfx::WritePng(canvas, qtest::ArtifactsDir() / "dwg_preview_example_2000.png");
    }
    ++previews;
  }
  EXPECT_GE(previews, 20);
  // 2000/PolyLine2D.dwg has none, nor has any R2013 file.
  EXPECT_GE(without, 2);
}

TEST_F(DwgLoadCorpus, BatchGoesOnPastTheReleasesItRefuses)
{
  int done = 0, loaded = 0, olderLoaded = 0, newer = 0, oldest = 0;
  for (const LoadFile& file : Files) {
    SCOPED_TRACE(file.Name);
    TObjectPtr<TkvCADImage> picture = NewDwgPicture();
    std::string message;
    bool failed = false;
    try {
      picture->LoadFromFile(Utf8ToUnicode(file.Path.string()));
    } catch (const EdwgError& e) {
      message = e.what();
      failed = true;
    }
    ++done;
    if (file.Id == "AC1032") {
      EXPECT_EQ(message, "Unsupported new DWG version ID: \"AC1032\" (an R2018 or later file; save it as R2013 or older)");
      ++newer;
    } else if (file.Id == "AC1.40") {
      EXPECT_EQ(message, "Unsupported old DWG version ID: \"AC1.40\" (an R1.4 file; save it as R2.10 or later, up to R2013)");
      ++oldest;
    } else if (file.Known && ReadableVersion(file.Version)) {
      EXPECT_FALSE(failed) << message;
      loaded += failed ? 0 : 1;
    } else if (file.Known && file.Version <= acR12 && DwgOldReaderFactory(DwgReaderKindOfVersion(file.Version))) {
      // R2.x to R12 through the byte-record readers the start-up registers.
      EXPECT_FALSE(failed) << message;
      olderLoaded += failed ? 0 : 1;
    } else {
      // Releases whose reader or container this build does not have yet.
      EXPECT_TRUE(failed);
    }
  }
  EXPECT_EQ(done, static_cast<int>(Files.size()));
  EXPECT_GE(newer, 19);
  EXPECT_EQ(oldest, 1);
  EXPECT_GE(olderLoaded, 10);
  EXPECT_EQ(loaded, static_cast<int>(Readable().size()));
}

// Truncations and byte flips of every readable file (fixed seed), loaded through the picture: each load ends
// normally or in the reader's exception.
TEST_F(DwgLoadCorpus, DamagedCopiesEndInTheReadersException)
{
  std::mt19937 random(20240611);
  int failures = 0, runs = 0;
  for (const LoadFile& file : Readable()) {
    SCOPED_TRACE(file.Name);
    const std::string text = qtest::ReadFileBytes(file.Path);
    const std::vector<uint8_t> original(text.begin(), text.end());
    std::vector<std::vector<uint8_t>> damaged;
    for (int i = 0; i < 4; ++i) {
      const size_t cut = std::uniform_int_distribution<size_t>(6, original.size() - 1)(random);
      damaged.emplace_back(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(cut));
    }
    for (int i = 0; i < 8; ++i) {
      std::vector<uint8_t> copy = original;
      const int flips = 1 + i % 4 * 8;
      for (int f = 0; f < flips; ++f) {
        // Past the identifier: a flipped identifier is only refused.
        const size_t at = std::uniform_int_distribution<size_t>(6, copy.size() - 1)(random);
        copy[at] ^= static_cast<uint8_t>(1 + std::uniform_int_distribution<int>(0, 254)(random));
      }
      damaged.push_back(std::move(copy));
    }
    for (const std::vector<uint8_t>& bytes : damaged) {
      ++runs;
      TObjectPtr<TkvCADImage> picture = NewDwgPicture();
      plat::TMemoryStream stream(bytes);
      try {
        picture->loadFromStream(stream);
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
  EXPECT_GT(failures, 0);
}

}  // namespace dwg_load_corpus
