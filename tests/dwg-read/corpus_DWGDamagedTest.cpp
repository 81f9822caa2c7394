// Damaged variants of real drawings, made by the test from the samples: a byte changed at several places of the
// header variables of an R14 and an R2000 file, an object whose record gives no type of object, an object map that
// lists a handle again, containers of later releases cut short. Each variant is refused, or loads with a warning that
// names what failed; what loads is written as DXF with no handle given to two records, and that DXF reads back with
// our reader and passes python3-ezdxf's strict read and audit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "document/DXFConv.h"
#include "document/DXFConvModule.h"
#include "dwg-read/DWGImage.h"
#include "dwg-read/kvRSCoder.h"
#include "dxf/CADtoDXF.h"
#include "dxf/DXF.h"
#include "support/DWGR2000Checker.h"
#include "support/DXFGroupPairReader.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"
#include "text/DXFConvText.h"

namespace dwg_damaged_corpus {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

uint32_t LE32(const Bytes& ABytes, size_t AAt)
{
  return uint32_t(ABytes[AAt]) | uint32_t(ABytes[AAt + 1]) << 8 | uint32_t(ABytes[AAt + 2]) << 16 |
         uint32_t(ABytes[AAt + 3]) << 24;
}

// A section of an R13 to R2000 file by its locator's number (0 the header variables, 1 the classes, 2 the object
// map): where it begins and how long it is.
std::pair<size_t, size_t> LocatedSection(const Bytes& AFile, uint8_t ANumber = 0)
{
  const uint32_t count = LE32(AFile, 21);
  for (uint32_t i = 0; i < count; ++i)
    if (AFile[25 + 9 * i] == ANumber) return {LE32(AFile, 25 + 9 * i + 1), LE32(AFile, 25 + 9 * i + 5)};
  return {0, 0};
}

// A DXF file's text from the end of its HEADER section on: what a drawing holds beside its header variables.
std::string AfterHeader(const std::string& ADxf)
{
  const size_t end = ADxf.find("\nENDSEC");
  return end == std::string::npos ? ADxf : ADxf.substr(end);
}

// The records of a DXF file by kind (the values of group 0), with their counts.
std::map<std::string, int> RecordKinds(const fs::path& AFile)
{
  std::map<std::string, int> kinds;
  for (const qtest::TDXFGroupPair& pair : qtest::ReadDXFGroupPairs(AFile))
    if (pair.Code == 0) ++kinds[pair.Value];
  return kinds;
}

// What a load gave: the refusal's message, or the load warnings.
struct LoadResult {
  bool Refused = false;
  std::string Message;
  std::vector<std::string> Warnings;
  TObjectPtr<TkvCADImage> Picture;
};

LoadResult Load(const Bytes& AFile)
{
  LoadResult out;
  out.Picture = CreateCADImage(FindCADFileClass(u".dwg"));
  plat::TMemoryStream stream(AFile);
  try {
    out.Picture->loadFromStream(stream);
  } catch (const Exception& e) {
    out.Refused = true;
    out.Message = e.what();
    return out;
  } catch (const std::exception& e) {
    out.Refused = true;
    out.Message = e.what();
    return out;
  }
  for (const UnicodeString& warning : out.Picture->LoadWarnings()) out.Warnings.push_back(UnicodeToUtf8(warning));
  return out;
}

// One damaged variant and what must name the damage: a text its refusal holds, or one of its new warnings does.
struct Variant {
  std::string Name;
  Bytes File;
  std::vector<std::string> Names;  // any of them
};

class DwgDamagedCorpus : public ::testing::Test {
protected:
  void SetUp() override
  {
    QV_SAMPLES_DIR_OR_SKIP(samples);
    Samples = samples / "dwg-dxf";
    RegisterDocumentClasses();
    RegisterTextClasses();
    RegisterDWGReader();
    RegisterDXFReader();
  }

  Bytes Sample(const std::string& AName)
  {
    const std::string text = qtest::ReadFileBytes(Samples / AName);
    return {text.begin(), text.end()};
  }

  // Each variant refused or warned, naming its damage, or written as the whole file is (nothing of what it lost was
  // used); what loads is written, read back and audited.
  void Check(const std::vector<Variant>& AVariants, const Bytes& AWhole)
  {
    const LoadResult whole = Load(AWhole);
    ASSERT_FALSE(whole.Refused) << whole.Message;
    const qtest::TempDir folder;
    const std::string wholeDxf = Written(whole, folder / "whole.dxf");
    std::vector<std::string> written;
    for (const Variant& v : AVariants) {
      SCOPED_TRACE(v.Name);
      const LoadResult result = Load(v.File);
      const auto names = [&](const std::string& AText) {
        return std::any_of(v.Names.begin(), v.Names.end(),
                           [&](const std::string& AName) { return AText.find(AName) != std::string::npos; });
      };
      if (result.Refused) {
        EXPECT_TRUE(names(result.Message)) << result.Message;
        // A refusal begins with its reason, never with a class name.
        EXPECT_THAT(result.Message, testing::Not(testing::StartsWith("Edwg")));
        continue;
      }
      std::vector<std::string> added;
      for (const std::string& warning : result.Warnings)
        if (std::find(whole.Warnings.begin(), whole.Warnings.end(), warning) == whole.Warnings.end())
          added.push_back(warning);
      const fs::path target = folder / (std::to_string(written.size()) + ".dxf");
      const std::string dxf = Written(result, target);
      if (added.empty())
        EXPECT_TRUE(dxf == wholeDxf) << "loaded without a warning, and written otherwise than the whole file";
      else
        EXPECT_TRUE(std::any_of(added.begin(), added.end(), names)) << testing::PrintToString(added);
      written.push_back(target.string());
      ExpectNoRepeatedHandle(target);
      TObjectPtr<TkvCADImage> back = CreateCADImage(FindCADFileClass(u".dxf"));
      EXPECT_NO_THROW(back->LoadFromFile(Utf8ToUnicode(target.string())));
    }
    written.push_back((folder / "whole.dxf").string());
    ExpectAudited({written.begin(), written.end()});
  }

  // Every DXF file written passes python3-ezdxf's strict read and audit.
  static void ExpectAudited(const std::vector<fs::path>& AFiles)
  {
    if (!qtest::PrerequisiteOrNote(qtest::HasCommand("python3"), "python3 with python3-ezdxf")) return;
    int status = -1;
    const std::string found = qtest::StrictAuditFiles(AFiles, qtest::CorpusWorkers(), status);
    EXPECT_EQ(status, 0) << found;
  }

  // The drawing written as R2000 DXF to ATarget: the file's bytes.
  static std::string Written(const LoadResult& ALoad, const fs::path& ATarget)
  {
    TkvCADtoDXF writer(ALoad.Picture.get());
    writer.SetVersion(acR2000);
    writer.SaveToFile(ATarget);
    return qtest::ReadFileBytes(ATarget);
  }

  static void ExpectNoRepeatedHandle(const fs::path& AFile)
  {
    std::vector<std::string> handles;
    std::string record;
    for (const qtest::TDXFGroupPair& pair : qtest::ReadDXFGroupPairs(AFile)) {
      if (pair.Code == 0) record = pair.Value;
      if ((pair.Code == 5 && record != "DIMSTYLE") || (pair.Code == 105 && record == "DIMSTYLE"))
        handles.push_back(pair.Value);
    }
    std::sort(handles.begin(), handles.end());
    const auto repeated = std::adjacent_find(handles.begin(), handles.end());
    EXPECT_EQ(repeated, handles.end()) << "handle " << *repeated << " is given to two records";
  }

  fs::path Samples;
};

// One byte of the header variables changed at places of the section's frame and data: the sentinels, the size, the
// first values, the handle seed's neighbourhood, the handles at the end, the CRC. Before, a damaged sentinel left
// every variable at its default without a word, and a damaged seed or space record made new objects take handles of
// the file's.
TEST_F(DwgDamagedCorpus, ADamagedHeaderIsNamed)
{
  const std::vector<std::string> header = {"\"AcDb:Header\"", "HANDSEED", "header variables"};
  for (const char* name : {"r14/v.dwg", "sample_2000.dwg"}) {
    SCOPED_TRACE(name);
    const Bytes whole = Sample(name);
    const auto [at, size] = LocatedSection(whole);
    ASSERT_GT(size, 100u);
    const size_t data = size - 16 - 2 - 16;  // after the start sentinel: the size field and the data
    std::vector<Variant> variants;
    for (const size_t offset : {size_t(3), size_t(17), size_t(30), size_t(16 + data / 4), size_t(16 + data / 2),
                                size_t(120), size_t(16 + data * 3 / 4), size_t(16 + data - 6), size_t(16 + data - 1),
                                size_t(16 + data), size - 1}) {
      for (const bool zero : {false, true}) {
        Bytes file = whole;
        uint8_t& byte = file[at + offset];
        if (zero && byte == 0) continue;
        byte = zero ? 0 : byte ^ 0xFF;
        variants.push_back({(zero ? "zeroed at " : "flipped at ") + std::to_string(offset), file, header});
      }
    }
    Check(variants, whole);
  }
}

// Damage that once lost records under a warning that named something else, and that the reader now reads past,
// keeping everything: a named objects dictionary whose entry "ACAD_LAYOUT" lost a character (before, Layout2 with
// its viewport and entities was lost) or whose record's type field is damaged; header variables naming BYLAYER as
// the BYBLOCK line type (a LINE turned BYLAYER) or naming no dictionary as the named objects dictionary (every
// dictionary, its DICTIONARYVARs among them, was lost); a classes section whose start marker, size field, locator or
// a class record is damaged (before, the objects of the classes were not loaded, named by class number alone); the
// compressed header variables of R2004 and later, whose damage takes their handles with it. Each names the damage,
// and its DXF holds every record the whole file's does (byte for byte where the damage changed no value the DXF
// holds, from the HEADER section's end on where it changed header variables alone).
TEST_F(DwgDamagedCorpus, DamageTheReaderReadsPastKeepsEveryRecord)
{
  enum TSame { Kinds, AfterHeaderSection, Whole };  // what of the whole file's DXF the variant's is
  struct Case {
    const char* Sample;
    int Section;        // the section of the byte (its locator's number); -1 the object with handle 0xC, -2 the file
    size_t Offset;      // from the start of the section or of the object's record
    bool Flip;          // else zeroed
    TSame Same;
    std::vector<std::string> Warnings;
  };
  const std::string headerCRC =
      "DWG section \"AcDb:Header\" fails its CRC check: it is damaged, and it was read as stored";
  const Case cases[] = {
      {"sample_2000.dwg", -1, 38, false, Whole,
       {"the DICTIONARY with handle C fails its CRC check: its record is damaged, and it was read as stored",
        "the damaged named objects dictionary names the dictionary with handle 1A \"A^@AD_LAYOUT\", which holds the "
        "drawing's LAYOUT objects: it was read as ACAD_LAYOUT"}},
      // The type field of the named objects dictionary (before, it was left out as "1 damaged object (type 0)",
      // with the DICTIONARYVARs, XRECORDs and WIPEOUTVARIABLES its entries hold).
      {"sample_2000.dwg", -1, 2, true, Whole,
       {"the record of the named objects dictionary (handle C) gives the object type 0: it is damaged, and the record "
        "was read as a dictionary",
        "the DICTIONARY with handle C fails its CRC check: its record is damaged, and it was read as stored"}},
      {"example_2000.dwg", -1, 2, true, Whole,
       {"the record of the named objects dictionary (handle C) gives the object type 0: it is damaged, and the record "
        "was read as a dictionary"}},
      // The handles of the STYLE and LTYPE controls (before, the tables were read late, another paper space record
      // became the current one and the anonymous blocks were numbered anew).
      {"example_r14.dwg", 0, 408, true, Whole,
       {headerCRC,
        "the header variables name the object with handle C as the STYLE table's control, which it is not: they are "
        "damaged, and the control with handle 3 was taken instead"}},
      // The length of a class's DXF name in an R2004 class list (before, the class took the name with what followed
      // it, "LOFTEDSURFACE^@...", and its surface, with the applications its data named, was lost).
      {"2004/Surface.dwg", -2, 160443, true, Whole,
       {"the damaged DWG section \"AcDb:Classes\" gives class 529 a name that runs on past its end "
        "(\"LOFTEDSURFACE^@"}},
      {"sample_2000.dwg", 0, 485, false, Whole,
       {headerCRC, "the header variables name the line type BYLAYER (handle 15) as BYBLOCK: they are damaged, and the "
                   "line type BYBLOCK was taken instead"}},
      // The damaged handles around it give the drawing another handle seed: the records stay.
      {"r14/v.dwg", 0, 510, false, Kinds,
       {headerCRC, "the header variables name the object with handle 11 as the named objects dictionary, which it is "
                   "not: they are damaged, and the dictionary with handle C, which owns the standard dictionaries, was "
                   "taken instead"}},
      {"example_r14.dwg", 1, 0, false, Whole,
       {"DWG section \"AcDb:Classes\" has a damaged start marker: its data pass their CRC check, and its classes were "
        "read"}},
      {"example_r14.dwg", 1, 17, true, Whole,
       {"DWG section \"AcDb:Classes\" has a damaged size field (it says 62752 bytes, the section holds 2630): its "
        "classes were read up to the end of the section",
        "DWG section \"AcDb:Classes\" fails its CRC check: it is damaged, and it was read as stored"}},
      // A byte of a class record: the records after it are found again (before, 335 objects of three classes were
      // not loaded, with two APPID records their extended data named).
      {"example_r14.dwg", 1, 2448, true, Whole,
       {"DWG section \"AcDb:Classes\" fails its CRC check: it is damaged, and it was read as stored"}},
      // The size the file header's locator gives the classes section (its low byte zeroed: 2560 of 2630 bytes).
      {"example_r14.dwg", -2, 25 + 9 + 5, false, Whole,
       {"the DWG file header gives DWG section \"AcDb:Classes\" 2560 bytes, its size field 2592 bytes of data: they "
        "pass their CRC check, and the section was read whole"}},
      // A byte of the compressed page of an R2004 drawing's header variables: the handles after it read as null
      // (before, the model space's CIRCLE, Layout2 and its VIEWPORT were lost under warnings naming the header alone).
      {"2004/circle.dwg", -2, 62368, false, AfterHeaderSection,
       {headerCRC, "the header variables name the object with handle 0 as the named objects dictionary, which it is "
                   "not: they are damaged, and the dictionary with handle C, which owns the standard dictionaries, was "
                   "taken instead"}},
      // The handles read one place on: the header names the paper space's record as the model space's, a standard
      // dictionary as the named objects dictionary and the named objects dictionary as the layouts' (before, the
      // layouts named XRECORDs as their block records, and python3-ezdxf could not read the DXF).
      {"2010/Arc.dwg", -2, 61746, false, AfterHeaderSection,
       {"the header variables name the object with handle 17 as the named objects dictionary, which it is not",
        "the header variables name the object with handle 58 as the model space's block record, which the block "
        "table's control does not: they are damaged, and the block record with handle 1F, which the control names, "
        "was taken instead",
        "the header variables name the object with handle C as the dictionary ACAD_LAYOUT, where the named objects "
        "dictionary names the one with handle 1A: they are damaged, and that one was taken instead"}},
      // Handles of the spaces' records that name no object, and an object of a class as CONTINUOUS (before, a second
      // model layout and a block named *Model_Space were made, and the records made took handles above the damaged
      // one).
      {"2004/PolyLine3D.dwg", -2, 61694, true, AfterHeaderSection,
       {"the header variables name the object with handle 51160ABF as the model space's block record, which the "
        "block table's control does not: they are damaged, and the block record with handle 1F, which the control "
        "names, was taken instead"}},
      // The block control's handle as CONTINUOUS (before, the polyline and its vertices took the line type PHANTOM2).
      {"2013/Helix.dwg", -2, 37643, true, AfterHeaderSection, {headerCRC}},
  };
  const qtest::TempDir folder;
  std::set<fs::path> written;  // each sample's whole file and every damaged one, audited at the end
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Sample) + " at " + std::to_string(c.Offset) + " of " + std::to_string(c.Section));
    const Bytes whole = Sample(c.Sample);
    size_t at = 0;
    if (c.Section >= 0) {
      const auto [start, size] = LocatedSection(whole, static_cast<uint8_t>(c.Section));
      ASSERT_GT(size, c.Offset);
      at = start + c.Offset;
    } else if (c.Section == -2) {
      at = c.Offset;
    } else {
      const qtest::TDWG2000Check check = qtest::CheckDWG2000File(whole);
      const auto named = std::find_if(check.Map.begin(), check.Map.end(),
                                      [](const qtest::TDWG2000MapPair& APair) { return APair.Handle == 0xC; });
      ASSERT_NE(named, check.Map.end());
      at = size_t(named->Location) + c.Offset;
    }
    Bytes file = whole;
    file[at] = c.Flip ? uint8_t(file[at] ^ 0xFF) : 0;
    ASSERT_NE(file[at], whole[at]);
    const LoadResult wholeLoad = Load(whole), damaged = Load(file);
    ASSERT_FALSE(damaged.Refused) << damaged.Message;
    for (const std::string& warning : c.Warnings)
      EXPECT_THAT(damaged.Warnings, testing::Contains(testing::HasSubstr(warning)));
    std::string stem = c.Sample;
    std::replace(stem.begin(), stem.end(), '/', '_');
    const fs::path wholeFile = folder / (stem + "_whole.dxf");
    const fs::path damagedFile = folder / (stem + "_" + std::to_string(written.size()) + ".dxf");
    const std::string wholeDxf = Written(wholeLoad, wholeFile);
    const std::string damagedDxf = Written(damaged, damagedFile);
    written.insert({wholeFile, damagedFile});
    EXPECT_EQ(RecordKinds(damagedFile), RecordKinds(wholeFile));
    if (c.Same == Whole) {
      EXPECT_TRUE(damagedDxf == wholeDxf) << "the DXF differs from the whole file's";
    } else if (c.Same == AfterHeaderSection) {
      EXPECT_TRUE(AfterHeader(damagedDxf) == AfterHeader(wholeDxf))
          << "the DXF differs from the whole file's past its HEADER section";
    }
  }
  ExpectAudited({written.begin(), written.end()});
}

// A class list of R2004 and later that cannot be read: the classes of the objects the named objects dictionary's
// standard dictionaries hold, and of the images its image definitions' reactors stand for, are taken from there
// (before, 16 objects, five IMAGEs among them, were not loaded under class numbers alone); the objects of classes
// nothing gives are named by their handles.
TEST_F(DwgDamagedCorpus, AClassListThatCannotBeReadTakesTheClassesTheDictionariesGive)
{
  const Bytes whole = Sample("2013/Leader.dwg");
  Bytes file = whole;
  ASSERT_GT(file.size(), 48837u);
  file[48837] ^= 0xFF;
  const LoadResult wholeLoad = Load(whole), damaged = Load(file);
  ASSERT_FALSE(damaged.Refused) << damaged.Message;
  EXPECT_THAT(damaged.Warnings,
              testing::Contains("the damaged DWG section \"AcDb:Classes\" lacks classes the records of the file use: "
                                "the dictionaries and images that hold those records gave them (515 "
                                "ACDBSECTIONVIEWSTYLE, 516 ACDBDETAILVIEWSTYLE, 522 RASTERVARIABLES, 523 IMAGEDEF, 524 "
                                "IMAGEDEF_REACTOR, 525 IMAGE)"));
  EXPECT_THAT(damaged.Warnings,
              testing::Contains("2 objects of classes the DWG section \"AcDb:Classes\" does not list were not loaded: "
                                "1 of class 520 (732); 1 of class 521 (783)"));
  const qtest::TempDir folder;
  (void)Written(wholeLoad, folder / "whole.dxf");
  (void)Written(damaged, folder / "damaged.dxf");
  std::map<std::string, int> kept = RecordKinds(folder / "damaged.dxf"), all = RecordKinds(folder / "whole.dxf");
  for (const char* kind : {"IMAGE", "IMAGEDEF", "IMAGEDEF_REACTOR", "RASTERVARIABLES"}) {
    EXPECT_GT(all[kind], 0) << kind;
    EXPECT_EQ(kept[kind], all[kind]) << kind;
  }
  ExpectAudited({folder / "whole.dxf", folder / "damaged.dxf"});
}

// The template section of R2004 and later holds the drawing's measurement, which nothing guards but its page's
// checksum: a damaged page left out (before, a metric drawing turned imperial under a warning naming the section
// alone) or read as stored names $MEASUREMENT with the value read.
TEST_F(DwgDamagedCorpus, ADamagedTemplateNamesTheMeasurement)
{
  const struct {
    const char* Sample;
    size_t At;  // a byte of the compressed page of "AcDb:Template", flipped
    bool Metric;
    const char* Warning;
  } cases[] = {
      {"example_2010.dwg", 442432 + 40, false, "left out"},
      {"example_2013.dwg", 139552 + 40, false, "left out"},
      {"example_2010.dwg", 442432 + 16, true, "fails its checksum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Sample) + " at " + std::to_string(c.At));
    const Bytes whole = Sample(c.Sample);
    ASSERT_GT(whole.size(), c.At);
    Bytes file = whole;
    file[c.At] ^= 0xFF;
    const LoadResult wholeLoad = Load(whole), damaged = Load(file);
    ASSERT_FALSE(damaged.Refused) << damaged.Message;
    EXPECT_TRUE(wholeLoad.Picture->GetConverter()->HeadVarStruct().Measurement);
    EXPECT_EQ(damaged.Picture->GetConverter()->HeadVarStruct().Measurement, c.Metric);
    EXPECT_THAT(damaged.Warnings, testing::Contains(testing::AllOf(testing::HasSubstr("\"AcDb:Template\""),
                                                                   testing::HasSubstr(c.Warning))));
    EXPECT_THAT(damaged.Warnings,
                testing::Contains(std::string("DWG section \"AcDb:Template\", which holds the drawing's measurement, "
                                              "is damaged: $MEASUREMENT was read as ") +
                                  (c.Metric ? "1 (metric)" : "0 (imperial)")));
  }
}

// Objects whose type could not be read are damaged objects (before, "OBJECT OF TYPE 0 objects ... the drawing model
// holds no objects of this kind"); an object map that lists a handle again gives it to one object only.
TEST_F(DwgDamagedCorpus, DamagedObjectsAndMapsAreNamed)
{
  const Bytes whole = Sample("sample_2000.dwg");
  const qtest::TDWG2000Check check = qtest::CheckDWG2000File(whole);
  ASSERT_GT(check.Map.size(), 20u);
  std::vector<Variant> variants;
  // The records of a few objects given the type 0: the type (a BS after the two-byte size) with the prefix of 0.
  for (const size_t index : {check.Map.size() / 3, check.Map.size() / 2, check.Map.size() * 2 / 3}) {
    Bytes file = whole;
    const size_t type = size_t(check.Map[index].Location) + 2;
    ASSERT_EQ(file[type - 1] & 0x80, 0);  // a size of two bytes
    file[type] = static_cast<uint8_t>((file[type] & 0x3F) | 0x80);
    variants.push_back({"type 0 at " + std::to_string(type), file,
                        {"1 damaged object was not converted: its record gives no valid object type (type 0)"}});
  }
  // A byte of the object map zeroed: the handles after it in its chunk move, onto handles of the file.
  const auto [mapAt, mapSize] = [&] {
    for (const qtest::TDWG2000Locator& l : check.Locators)
      if (l.Number == 2) return std::pair<size_t, size_t>(l.Address, l.Size);
    return std::pair<size_t, size_t>(0, 0);
  }();
  ASSERT_GT(mapSize, 40u);
  for (const size_t offset : {size_t(4), mapSize / 3, mapSize / 2}) {
    Bytes file = whole;
    if (file[mapAt + offset] == 0) continue;
    file[mapAt + offset] = 0;
    variants.push_back(
        {"map zeroed at " + std::to_string(offset), file, {"DWG section \"AcDb:Handles\"", "object map"}});
  }
  Check(variants, whole);
}

// A handle step of the object map zeroed: the entry lists its handle again, and every handle after it in its chunk
// moves onto its neighbour's. Before, the objects took the handles of others (the lines of a door on the layer of
// its hatch pattern, a vertex left out of its polyline) without a word; each record's own handle is taken, and the
// drawing is the whole file's. A damaged number of the measurement's locator (the fifth) left the drawing imperial
// without a word.
TEST_F(DwgDamagedCorpus, AMovedObjectMapTakesTheRecordsOwnHandles)
{
  const qtest::TempDir folder;
  std::vector<fs::path> written;  // each whole file's DXF (the moved map's is the same), audited at the end
  for (const char* name : {"r14/v.dwg", "sample_2000.dwg", "example_r13.dwg"}) {
    SCOPED_TRACE(name);
    const Bytes whole = Sample(name);
    const LoadResult wholeLoad = Load(whole);
    ASSERT_FALSE(wholeLoad.Refused) << wholeLoad.Message;
    written.push_back(folder / ("whole" + std::to_string(written.size()) + ".dxf"));
    const std::string wholeDxf = Written(wholeLoad, written.back());
    // The first chunk's entries (a big-endian size, then per entry a handle step and a location step, each of bytes
    // of 7 bits while bit 7 is set): the handle step of the tenth entry, a byte of its own, is zeroed.
    const auto [mapAt, mapSize] = LocatedSection(whole, 2);
    ASSERT_GT(mapSize, 40u);
    size_t at = mapAt + 2, step = 0;
    for (int entry = 0; entry < 10; ++entry) {
      step = at;
      while (whole[at] & 0x80) ++at;
      ++at;
      while (whole[at] & 0x80) ++at;
      ++at;
    }
    ASSERT_TRUE(whole[step] > 0 && whole[step] < 0x80) << "the tenth entry's handle step is a byte of its own";
    Bytes file = whole;
    file[step] = 0;
    const LoadResult moved = Load(file);
    ASSERT_FALSE(moved.Refused) << moved.Message;
    EXPECT_THAT(moved.Warnings, testing::Contains(testing::HasSubstr("the records' own handles were taken")));
    EXPECT_TRUE(Written(moved, folder / "moved.dxf") == wholeDxf) << "the drawing differs from the whole file's";
    // The measurement's locator record given another number.
    file = whole;
    file[25 + 9 * 4] ^= 0xFF;
    const LoadResult unlocated = Load(file);
    ASSERT_FALSE(unlocated.Refused) << unlocated.Message;
    EXPECT_THAT(unlocated.Warnings,
                testing::Contains(testing::HasSubstr("locates no section of the drawing's measurement")));
  }
  ExpectAudited(written);
}

// Files of later releases cut short: refused, or loaded with what was left out, and either way the file is said to be
// cut short or what was read to reach past its end (a cut of bytes the file does not use loses nothing).
TEST_F(DwgDamagedCorpus, CutContainersAreNamed)
{
  for (const char* name : {"2004/Line.dwg", "2007/Line.dwg", "2010/Line.dwg", "2013/Line.dwg"}) {
    SCOPED_TRACE(name);
    QV_SKIP_UNLESS(fs::exists(Samples / name), std::string("the sample ") + name);
    const Bytes whole = Sample(name);
    std::vector<Variant> variants;
    for (const size_t cut : {whole.size() / 8, whole.size() / 2, whole.size() * 9 / 10, whole.size() - 1})
      variants.push_back({"cut at " + std::to_string(cut), Bytes(whole.begin(), whole.begin() + ptrdiff_t(cut)),
                          {"cut short", "end of the file"}});
    Check(variants, whole);
  }
}

}  // namespace dwg_damaged_corpus
