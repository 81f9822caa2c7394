// The R2000 writer's container: the version guard, code pages, the assembled file under the independent container
// check, golden bytes of the three headers, the classes, the created objects, the reset step and a save that cannot
// write its object records.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <chrono>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <filesystem>

#include "DWGRecordView.h"
#include "dwg-read/DWGImage.h"
#include "support/CountedObject.h"
#include "support/DWGBitWriter.h"
#include "support/DWGR2000Checker.h"
#include "support/DWGWriterProbe.h"
#include "support/TestSupport.h"
#include "document/DXFConvViewports.h"
#include "foundation/kvFunctionDWG.h"
#include "foundation/kvFunctionText.h"
#include "platform/CodePages.h"

namespace {


// Little-endian bytes in the order of a layout.
struct TBytesLE {
  std::vector<uint8_t> B;
  TBytesLE& U8(uint32_t v)
  {
    B.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  TBytesLE& U16(uint32_t v) { return U8(v).U8(v >> 8); }
  TBytesLE& U32(uint32_t v) { return U16(v).U16(v >> 16); }
  TBytesLE& Raw(std::initializer_list<uint8_t> v)
  {
    B.insert(B.end(), v);
    return *this;
  }
  TBytesLE& Text(std::string_view s)
  {
    B.insert(B.end(), s.begin(), s.end());
    return *this;
  }
};

// A complex entity whose group is two lines of handles 0x501 and 0x502 that it makes (and owns).
class TDWGGroupedEntity : public TkvDXFObjectEntity {
public:
  bool HasSubEntityGroup() const override { return true; }
  bool OwnsSubEntities() const override { return true; }
  bool CollectSubEntities(TObject*) override
  {
    for (uint64_t handle : {0x501u, 0x502u}) {
      auto* line = new TkvDXFLine();
      line->SetHandle(handle);
      GetSubEntityGroup()->AddEntity(line);
    }
    return true;
  }
};

constexpr std::initializer_list<uint8_t> kTestFileHeaderEnd = {0x95, 0xA0, 0x4E, 0x28, 0x99, 0x82, 0x1A, 0xE5,
                                                              0x5E, 0x41, 0xE0, 0x5F, 0x9D, 0x3A, 0x4D, 0x00};

std::vector<uint8_t> Slice(const std::vector<uint8_t>& AFile, uint64_t AAt, uint64_t ACount)
{
  return {AFile.begin() + static_cast<ptrdiff_t>(AAt), AFile.begin() + static_cast<ptrdiff_t>(AAt + ACount)};
}

}  // namespace

TEST(DWGWriter, TheVersionSetterTakesOnlyR2000)
{
  auto picture = qtest::NewDWGPicture();
  TkvCADtoDWG writer(picture.get());
  EXPECT_EQ(writer.GetVersion(), acR2000);
  for (TkvDWGVersion version : {acR14, acR2004, acR2013}) {
    try {
      writer.SetVersion(version);
      ADD_FAILURE() << "version " << static_cast<int>(version) << " was taken";
    } catch (const EDWGUnsupportedExportVersion& e) {
      EXPECT_EQ(e.Message(), u"Unsuported version");
    }
    EXPECT_EQ(writer.GetVersion(), acR2000);
  }
  TkvExportParams params;
  params.Version = acR2007;
  EXPECT_THROW(writer.ApplyParams(params), EDWGExportError);
  writer.SetVersion(acR2000);
  EXPECT_EQ(writer.GetVersion(), acR2000);
  EXPECT_EQ(writer.GetMaintenanceVersion(), 6);
  EXPECT_EQ(writer.GetSectionCount(), 10);
}

TEST(DWGWriter, TextIsInTheHeadersCodePageOrTheAnsiSetting)
{
  auto picture = qtest::NewDWGPicture();
  picture->GetConverter()->SetCodePage(1251);
  {
    TkvCADtoDWG writer(picture.get());
    EXPECT_EQ(writer.GetCodePage(), 1251);
    EXPECT_EQ(DWGCodePageToCodePage(writer.GetDWGCodePage(), 0), 1251);
  }
  picture->GetConverter()->SetCodePage(0);
  const int ansi = plat::AnsiCodePage();
  ASSERT_TRUE(plat::SetAnsiCodePage(1250));
  {
    TkvCADtoDWG writer(picture.get());
    EXPECT_EQ(writer.GetCodePage(), 1250);
    EXPECT_EQ(DWGCodePageToCodePage(writer.GetDWGCodePage(), 0), 1250);
  }
  plat::SetAnsiCodePage(ansi);
}

TEST(DWGWriter, AnAssembledFilePassesTheContainerCheck)
{
  auto picture = qtest::NewDWGPicture();
  qtest::AddDWGLine(*picture, {0, 0, 0}, {10, 5, 0});
  picture->GetConverter()->HeadVarStructRef().Measurement = true;
  qtest::TDWGTestWriter writer(picture.get());
  const std::vector<uint8_t> file = qtest::SaveDWG(writer);
  const qtest::TDWG2000Check check = qtest::CheckDWG2000File(file);
  ASSERT_TRUE(check.Ok()) << check.Summary();

  // Every record written is mapped, and the checker found each one's frame and CRC.
  ASSERT_FALSE(writer.Written.empty());
  EXPECT_EQ(check.Map.size(), writer.Written.size());
  EXPECT_EQ(check.ObjectsChecked, writer.Written.size());

  // The file order: header, auxiliary header (97), preview (its seeker), header variables, classes and 512 zero
  // bytes, objects, map, section 3, second header, template at the very end.
  const auto& loc = check.Locators;
  EXPECT_EQ(loc[5].Address, 97u);
  EXPECT_EQ(loc[5].Size, 123u);
  EXPECT_EQ(check.PreviewSeeker, 97u + 123u);
  EXPECT_EQ(loc[1].Address, loc[0].Address + loc[0].Size);
  const uint64_t objects = uint64_t{loc[1].Address} + loc[1].Size + 512;
  EXPECT_EQ(Slice(file, loc[1].Address + loc[1].Size, 512), std::vector<uint8_t>(512, 0));
  int64_t lowest = INT64_MAX;
  for (const auto& pair : check.Map) lowest = std::min(lowest, pair.Location);
  EXPECT_EQ(static_cast<uint64_t>(lowest), objects);
  EXPECT_EQ(loc[3].Address, loc[2].Address + loc[2].Size);
  EXPECT_EQ(loc[4].Address + loc[4].Size, file.size());
  EXPECT_EQ(Slice(file, loc[4].Address, 4), (std::vector<uint8_t>{0, 0, 1, 0}));  // the drawing's MEASUREMENT: metric

  // Section 3: the number of map entries plus 4, the update time, the objects' offset.
  const std::vector<uint8_t> section3 = Slice(file, loc[3].Address, loc[3].Size);
  TBytesLE expected3;
  expected3.U32(0).U32(static_cast<uint32_t>(check.Map.size() + 4)).U32(2460370).U32(30615250);
  expected3.U32(static_cast<uint32_t>(objects)).U8(4).Text("LMB");
  expected3.B.resize(expected3.B.size() + 29, 0);
  EXPECT_EQ(section3, expected3.B);

  // The second header: where it says it is, the locators of the file header but record 4 at address 0, the handle
  // seed as record 0 (the auxiliary header's too), the control objects and dictionaries after it.
  ASSERT_TRUE(check.SecondHeaderChecked);
  EXPECT_EQ(check.SecondHeaderOffset, loc[3].Address + loc[3].Size);
  ASSERT_EQ(check.SecondHeaderLocators.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(check.SecondHeaderLocators[i].Number, i);
    EXPECT_EQ(check.SecondHeaderLocators[i].Address, i == 4 ? 0u : loc[i].Address);
    EXPECT_EQ(check.SecondHeaderLocators[i].Size, loc[i].Size);
  }
  ASSERT_EQ(check.SecondHeaderHandles.size(), 14u);
  const uint64_t seed = check.SecondHeaderHandles[0].second;
  uint32_t auxSeed = 0;
  std::memcpy(&auxSeed, file.data() + 97 + 79, 4);
  EXPECT_EQ(auxSeed, seed);
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(check.SecondHeaderHandles[i].first, i);
    if (i == 0) continue;
    const uint64_t h = check.SecondHeaderHandles[i].second;
    EXPECT_NE(h, 0u) << "record " << i;
    EXPECT_LT(h, seed) << "record " << i;
    EXPECT_NE(std::find(writer.Written.begin(), writer.Written.end(), h), writer.Written.end()) << "record " << i;
  }
}

TEST(DWGWriter, ABigObjectMapSpansChunksAndStaysWithinTheirLimit)
{
  auto picture = qtest::NewDWGPicture();
  qtest::TDWGTestWriter writer(picture.get());
  writer.ExtraRecords = 1500;
  const std::vector<uint8_t> file = qtest::SaveDWG(writer);
  const qtest::TDWG2000Check check = qtest::CheckDWG2000File(file);
  ASSERT_TRUE(check.Ok()) << check.Summary();
  EXPECT_EQ(check.ObjectsChecked, writer.Written.size());
  ASSERT_GE(check.MapChunkSizes.size(), 3u);
  for (uint16_t size : check.MapChunkSizes) EXPECT_LE(size, 2032);
  EXPECT_EQ(check.MapChunkSizes.back(), 2);
}

// A section grows in blocks: pieces that straddle block ends, a run of zeros and a section past the largest block size
// read back as the bytes appended, in order, whole and block by block; so do they when the filled blocks go to a
// temporary file from a size on, and when the file stops taking them (as on a full disk: the rest stays in memory).
TEST(DWGWriter, SectionBytesKeepTheirOrderAcrossBlocks)
{
  struct TCase {
    const char* Name;
    size_t SpillBeyond;
    rlim_t FileLimit;  // 0: none
  };
  const TCase cases[] = {{"in memory", 0, 0},
                         {"set aside from 100 KB", 100 << 10, 0},
                         {"set aside from the first byte", 1, 0},
                         {"a file that takes 300 KB only", 1, 300 << 10}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    void (*savedSignal)(int) = SIG_DFL;
    if (c.FileLimit) {
      savedSignal = std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limited{c.FileLimit, saved.rlim_max};
      setrlimit(RLIMIT_FSIZE, &limited);
    }
    TkvDWGSectionBytes section;
    section.SpillBeyond(c.SpillBeyond);
    std::vector<uint8_t> expected;
    uint32_t seed = 7;
    for (size_t piece = 1; expected.size() < (size_t{5} << 19); piece = piece * 3 % 9973 + 1) {
      std::vector<uint8_t> bytes(piece);
      for (uint8_t& b : bytes) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
      section.append(bytes);
      expected.insert(expected.end(), bytes.begin(), bytes.end());
      if (expected.size() % 7 == 0) {
        section.AppendZeros(piece);
        expected.insert(expected.end(), piece, 0);
      }
    }
    if (c.FileLimit) {
      setrlimit(RLIMIT_FSIZE, &saved);
      std::signal(SIGXFSZ, savedSignal);
    }
    EXPECT_EQ(section.SpilledBytes() > 0, c.SpillBeyond > 0);
    if (c.FileLimit) {
      EXPECT_LE(section.SpilledBytes(), c.FileLimit);
    }
    EXPECT_LT(section.SpilledBytes(), expected.size());
    EXPECT_EQ(section.size(), expected.size());
    // Bytes written over: at the start, across the end of the bytes set aside, across blocks, at the end.
    const size_t spilled = section.SpilledBytes();
    for (const auto& [at, count] : {std::pair<size_t, size_t>{0, 3}, {spilled > 3 ? spilled - 3 : 5, 7},
                                    {expected.size() / 3, 70000}, {expected.size() - 5, 5}}) {
      const std::vector<uint8_t> bytes(count, static_cast<uint8_t>(at));
      section.Overwrite(at, bytes);
      std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(at));
    }
    EXPECT_THROW(section.Overwrite(expected.size() - 2, std::vector<uint8_t>(3)), EDWGExportError);
    EXPECT_EQ(section.Contiguous(), expected);
    std::vector<uint8_t> joined;
    size_t blocks = 0;
    section.ForEachBlock([&](const uint8_t* AData, size_t ASize) {
      joined.insert(joined.end(), AData, AData + ASize);
      ++blocks;
    });
    EXPECT_EQ(joined, expected);
    EXPECT_GT(blocks, c.SpillBeyond > 0 && !c.FileLimit ? 1u : 3u);
    section.clear();
    EXPECT_TRUE(section.empty());
    EXPECT_EQ(section.SpilledBytes(), 0u);
    EXPECT_TRUE(section.Contiguous().empty());
    // The section is used again after clear, setting its bytes aside as before.
    section.append(expected);
    EXPECT_EQ(section.Contiguous(), expected);
  }
}

// The objects section set aside in a temporary file from its first byte gives the same file as one kept in memory.
TEST(DWGWriter, AFileWithItsObjectsSetAsideIsTheSameFile)
{
  auto picture = qtest::NewDWGPicture();
  for (int i = 0; i < 200; ++i) qtest::AddDWGLine(*picture, {double(i), 0, 0}, {double(i), 5, 0});
  std::vector<uint8_t> files[2];
  for (int spill = 0; spill < 2; ++spill) {
    qtest::TDWGTestWriter writer(picture.get());
    writer.ExtraRecords = 1500;
    writer.SetSpillObjectsBeyond(spill ? 1 : 0);
    files[spill] = qtest::SaveDWG(writer);
    EXPECT_EQ(writer.SpilledObjectBytes() > 0, spill == 1);
  }
  ASSERT_TRUE(qtest::CheckDWG2000File(files[0]).Ok());
  EXPECT_EQ(files[1], files[0]);
}

// A test writer that adds two records after its own: the first refers to records written before and after it and to
// objects the save does not write, each by an absolute and by a relative reference; the second is the one written
// after it.
class TReferencingWriter : public qtest::TDWGTestWriter {
public:
  using qtest::TDWGTestWriter::TDWGTestWriter;
  uint64_t Own = 0, Before = 0, After = 0;
  TkvDWGHandleArray References;

protected:
  void WriteDWGObjects() override
  {
    qtest::TDWGTestWriter::WriteDWGObjects();
    Before = GetControlObjectHandle(kvDWGCodeLayerControl);
    // Two handles no record takes, then the two records.
    NextHandle();
    NextHandle();
    Own = NextHandle();
    After = NextHandle();
    References = {{Before, 4},
                  {0x7777, 5},
                  RelativeHandleRef(Before, Own),
                  RelativeHandleRef(Own + 0x300, Own),
                  {After, 4},
                  RelativeHandleRef(After, Own),
                  RelativeHandleRef(Own - 1, Own),
                  RelativeHandleRef(Own - 2, Own),
                  {0, 3}};
    for (const auto& [handle, references] :
         {std::pair{Own, References}, std::pair{After, TkvDWGHandleArray{{Own, 4}}}}) {
      TkvDWGBits bits;
      bits.WriteOT(kvDWGCodeAppId);
      bits.WriteRL(0);
      bits.WriteHandle(0, handle);
      bits.WriteBS(0);
      bits.WriteBL(0);
      bits.WriteTV(u"REFERENCES", GetCodePage(), false);
      FinishObjectRecord(bits, references, kvDWGCodeAppId, handle);
    }
  }
};

TEST(DWGWriter, AReferenceToAnObjectTheFileDoesNotHoldIsWrittenNull)
{
  // Every handle reference names a record of the file or is 0: one to an object the save does not write becomes a
  // null reference of the same length (a relative one an absolute null), the record's CRC made again; references to
  // records written before and after it stay. The same with the objects section set aside from its first byte.
  for (size_t spill : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE(spill);
    auto picture = qtest::NewDWGPicture();
    TReferencingWriter writer(picture.get());
    writer.SetSpillObjectsBeyond(spill);
    const std::vector<uint8_t> file = qtest::SaveDWG(writer);
    const qtest::TDWGRecords records(file);
    ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();
    const qtest::TDWGRecordView* record = records.Find(writer.Own);
    ASSERT_TRUE(record);
    // Codes 12, 10, 6, 8 and 12 for the relative references.
    const std::vector<TkvDWGHandle> expected = {{writer.Before, 4}, {0, 5}, {writer.Before, 12},
                                                {0, 4},             {writer.After, 4}, {writer.After, 6},
                                                {0, 4},             {0, 4},            {0, 3}};
    EXPECT_EQ(record->Handles, expected);
    // The record kept its length: the handle stream ends where it ended.
    TkvDWGBits references;
    for (const TkvDWGHandle& h : writer.References) references.WriteHandle(h.Code, h.Handle);
    EXPECT_EQ(record->DataStart + record->Size * 8 - record->HandleStream,
              static_cast<uint64_t>(references.GetSize() * 8));
    EXPECT_EQ(qtest::ReferencesToMissingObjects(records), std::vector<std::string>{});
  }
}

TEST(DWGWriter, GoldenBytesOfTheThreeHeaders)
{
  using namespace std::chrono;
  auto picture = qtest::NewDWGPicture();
  qtest::TDWGTestWriter writer(picture.get());
  writer.SetStamps(qtest::DWGTestTime() - milliseconds{2}, qtest::DWGTestTime(), 0x3CF);
  writer.Locators() = {{{0, 257, 510}, {1, 783, 1377}, {2, 111951, 866}, {3, 112817, 53}, {4, 113025, 4}, {5, 97, 123}}};
  writer.HeaderHandles() = {0x3CF, 1, 2, 3, 5, 0, 7, 8, 9, 0xA, 0x369, 0xC, 0x17, 0xD};
  const uint16_t codePage = writer.GetDWGCodePage();

  writer.WriteDWGAuxHeader();
  TBytesLE aux;
  aux.Raw({0xFF, 0x77, 0x01}).U16(23).U16(6).U32(1).U32(0xFFFFFFFF).U16(1).U16(0).U32(0);
  aux.U16(23).U16(6).U16(23).U16(6).U16(5).U16(2195).U16(5).U16(2195).U16(0).U16(1);
  for (int i = 0; i < 5; ++i) aux.U32(0);
  aux.U32(2460370).U32(30615248);  // creation: 2024-03-01 08:30:15.248
  aux.U32(2460370).U32(30615250);  // update
  aux.U32(0x3CF).U32(0).U16(0).U16(1);
  for (uint32_t v : {0u, 0u, 0u, 1u, 0u, 0u, 0u, 0u}) aux.U32(v);
  EXPECT_EQ(aux.B.size(), 123u);
  EXPECT_EQ(writer.GetSectionData(dsAuxHeader), aux.B);

  writer.WriteDWGFileHeader();
  TBytesLE head;
  head.Text("AC1015").Raw({0, 0, 0, 0, 0}).U8(6).U8(1).U32(97 + 123).U16(0x061D).U16(codePage).U32(6);
  for (const TkvDWGLocator& l : writer.Locators()) head.U8(l.Number).U32(l.Address).U32(l.Size);
  ASSERT_EQ(head.B.size(), 0x4Fu);
  head.U16(CRC16Update(head.B.data(), 0, head.B.size()) ^ 0x8461u).Raw(kTestFileHeaderEnd);
  EXPECT_EQ(writer.GetSectionData(dsFileHeader), head.B);

  // The second header at the offset the sections in front of it give.
  const size_t sizes[] = {97, 123, 100, 200, 300, 400, 50, 53};
  const int before[] = {dsFileHeader, dsAuxHeader, dsPreview, dsHeaderVars, dsClasses, dsObjects, dsObjectMap, dsSection3};
  for (int i = 0; i < 8; ++i) writer.SetSectionSize(before[i], sizes[i]);
  writer.WriteDWGSecondHeader();
  auto body = [&](int32_t ASize) {
    qtest::DWGBitWriter w;
    w.RL(ASize);
    w.BL(1323);
    w.Raw("AC1015");
    w.Raw(std::string(5, '\0'));
    w.RC(6);
    w.RC(1);
    w.BS(1559);
    w.RS(static_cast<int16_t>(codePage));
    w.BS(6);
    for (const TkvDWGLocator& l : writer.Locators()) {
      w.RC(l.Number);
      w.BL(static_cast<int32_t>(l.Address));
      w.BL(static_cast<int32_t>(l.Size));
    }
    w.BS(14);
    const auto& handles = writer.HeaderHandles();
    for (int i = 0; i < 14; ++i) {
      std::vector<uint8_t> bytes;
      for (uint64_t h = handles[i]; h != 0; h >>= 8) bytes.insert(bytes.begin(), static_cast<uint8_t>(h));
      w.RC(static_cast<uint8_t>(bytes.size()));
      w.RC(static_cast<uint8_t>(i));  // also for the handle 0 of record 5
      for (uint8_t b : bytes) w.RC(b);
    }
    return w.Bytes();
  };
  std::vector<uint8_t> second = body(static_cast<int32_t>(body(0).size() - 4 + 14));
  const uint16_t crc = CRC16Update(second.data(), 0xC0C1, second.size());
  second.push_back(static_cast<uint8_t>(crc));
  second.push_back(static_cast<uint8_t>(crc >> 8));
  second.resize(second.size() + 8, 0);
  TBytesLE framed;
  framed.Raw({0xD4, 0x7B, 0x21, 0xCE, 0x28, 0x93, 0x9F, 0xBF, 0x53, 0x24, 0x40, 0x09, 0x12, 0x3C, 0xAA, 0x01});
  framed.B.insert(framed.B.end(), second.begin(), second.end());
  framed.Raw({0x2B, 0x84, 0xDE, 0x31, 0xD7, 0x6C, 0x60, 0x40, 0xAC, 0xDB, 0xBF, 0xF6, 0xED, 0xC3, 0x55, 0xFE});
  EXPECT_EQ(writer.GetSectionData(dsSecondHeader), framed.B);
}

TEST(DWGWriter, ClassesWithAndWithoutTableStyles)
{
  const char* names[] = {"IMAGE", "IMAGEDEF", "WIPEOUT", "WIPEOUTVARIABLES", "MPOLYGON", "TABLESTYLE", "ACAD_TABLE",
                         "TABLEGEOMETRY", "CELLSTYLEMAP", "SCALE", "DICTIONARYVAR", "ACDBPLACEHOLDER", "LAYOUT",
                         "RASTERVARIABLES", "PLOTSETTINGS", "DBCOLOR", "ACDBDICTIONARYWDFLT", "IMAGEDEF_REACTOR"};
  for (bool tables : {false, true}) {
    SCOPED_TRACE(tables);
    auto picture = qtest::NewDWGPicture();
    if (tables) {
      picture->GetConverter()->TableStyleByName(u"Standard");
      ASSERT_GT(picture->GetConverter()->GetCount(csTableStyles), 0);
    }
    qtest::TDWGTestWriter writer(picture.get());
    writer.WriteDWGClasses(512);
    const std::vector<uint8_t>& section = writer.GetSectionData(dsClasses);
    ASSERT_GT(section.size(), 512u);
    EXPECT_EQ(std::vector<uint8_t>(section.end() - 512, section.end()), std::vector<uint8_t>(512, 0));
    qtest::TDWG2000Check check;
    qtest::CheckDWG2000Classes(std::span(section).first(section.size() - 512), check);
    ASSERT_TRUE(check.Ok()) << check.Summary();
    std::vector<std::string> expected;
    for (const char* n : names)
      if (tables || (std::string_view(n).find("TABLE") == std::string_view::npos && n != std::string_view("CELLSTYLEMAP")))
        expected.push_back(n);
    ASSERT_EQ(check.Classes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(check.Classes[i].Number, static_cast<int>(500 + i));
      EXPECT_EQ(check.Classes[i].DXFName, expected[i]);
      EXPECT_FALSE(check.Classes[i].Zombie);
      const bool entity = expected[i] == "IMAGE" || expected[i] == "WIPEOUT" || expected[i] == "MPOLYGON" ||
                          expected[i] == "ACAD_TABLE";
      EXPECT_EQ(check.Classes[i].ItemClassId, entity ? 498 : 499) << expected[i];
    }
    EXPECT_EQ(writer.GetClassNumber(u"SCALE"), tables ? 509 : 505);
    EXPECT_EQ(writer.Classes().Count(), static_cast<int>(expected.size()));
    EXPECT_EQ(check.Classes[2].App.rfind("WipeOut|AutoCAD Express Tool|", 0), 0u);
    EXPECT_EQ(check.Classes[4].App.rfind("AcMPolygonObj15|Version(1.0.0.0) Product Desc:     Object enabler", 0), 0u);
    EXPECT_NE(check.Classes[4].App.find("|Company:          Autodesk,Inc.|WEB Address:      "), std::string::npos);
    EXPECT_EQ(writer.MapTypeCode(3009), tables ? 513 : 509);
  }
}

TEST(DWGWriter, TypeCodesAndTheirBits)
{
  auto picture = qtest::NewDWGPicture();
  qtest::TDWGTestWriter writer(picture.get());
  EXPECT_EQ(TkvCADtoDWG::GetTypeCodeBitSize(0), 2);
  EXPECT_EQ(TkvCADtoDWG::GetTypeCodeBitSize(42), 10);
  EXPECT_EQ(TkvCADtoDWG::GetTypeCodeBitSize(256), 2);
  EXPECT_EQ(TkvCADtoDWG::GetTypeCodeBitSize(500), 18);
  EXPECT_EQ(writer.MapTypeCode(3010), 27);
  EXPECT_EQ(writer.MapTypeCode(3003), 500);
  EXPECT_EQ(writer.MapTypeCode(3005), 501);
  EXPECT_EQ(writer.MapTypeCode(3002), 502);
  EXPECT_EQ(writer.MapTypeCode(3001), 504);
  EXPECT_EQ(writer.MapTypeCode(3006), 504);
  EXPECT_EQ(writer.MapTypeCode(19), 19);
}

TEST(DWGWriter, NeighbourHandlesTakeTheEndsOfComplexEntities)
{
  auto picture = qtest::NewDWGPicture();
  TObjectPtr<TkvDXFLine> first(new TkvDXFLine()), last(new TkvDXFLine());
  first->SetHandle(0x10);
  last->SetHandle(0x20);
  TObjectPtr<TDWGGroupedEntity> grouped(new TDWGGroupedEntity());
  TObjectPtr<TkvDXFGroup> list(new TkvDXFGroup());
  for (TkvDXFEntity* e : {static_cast<TkvDXFEntity*>(first.get()), static_cast<TkvDXFEntity*>(grouped.get()),
                          static_cast<TkvDXFEntity*>(last.get())})
    list->AddEntity(e);
  {
    qtest::TDWGTestWriter writer(picture.get());
    EXPECT_EQ(writer.GetNextEntityHandle(list.get(), 0), 0x501u);
    EXPECT_EQ(writer.GetPrevEntityHandle(list.get(), 2), 0x502u);
    EXPECT_EQ(writer.GetNextEntityHandle(list.get(), 1), 0x20u);
    EXPECT_EQ(writer.GetPrevEntityHandle(list.get(), 1), 0x10u);
    EXPECT_EQ(writer.GetNextEntityHandle(list.get(), 2), 0u);
    EXPECT_EQ(writer.GetPrevEntityHandle(list.get(), 0), 0u);
    EXPECT_EQ(writer.GetNextEntityHandle(nullptr, 0), 0u);
  }
  list->Clear(false);
}

TEST(DWGWriter, TheCreatedObjectsOfADrawingWithoutPaperLayout)
{
  auto picture = qtest::NewDWGPicture();
  picture->GetConverter()->CleaningLayouts(true);  // a new drawing has one paper layout: take it away
  ASSERT_EQ(picture->LayoutsCount(), 1);
  qtest::TDWGTestWriter writer(picture.get());
  qtest::SaveDWG(writer);
  TkvDWGCreatedElements& created = writer.Created();
  int first = -1;
  ASSERT_EQ(created.CountOfCode(kvDWGCodeDictionary, &first), 12);
  TkvDWGCreatedElement named;
  ASSERT_GE(created.IndexOfName(u"DICTIONARY (NAMED OBJECTS)", &named), 0);
  EXPECT_EQ(named.OwnerHandle, 0u);
  for (const char16_t* name : kvDWGDictionaryNames) {
    TkvDWGCreatedElement e;
    ASSERT_GE(created.IndexOfName(name, &e), 0) << UnicodeToUtf8(name);
    EXPECT_EQ(e.OwnerHandle, e.Handle == named.Handle ? 0u : named.Handle);
  }
  for (uint16_t code : {kvDWGCodeAppIdControl, kvDWGCodeUCSControl, kvDWGCodeViewControl, kvDWGCodeVPEntHdrControl})
    EXPECT_EQ(created.CountOfCode(code), 1) << code;
  TkvDWGCreatedElement layout, layouts;
  ASSERT_GE(created.IndexOfName(u"Layout1", &layout), 0);
  ASSERT_GE(created.IndexOfName(u"ACAD_LAYOUT", &layouts), 0);
  EXPECT_EQ(layout.DWGObjCode, writer.GetClassNumber(u"LAYOUT"));
  EXPECT_EQ(layout.OwnerHandle, layouts.Handle);
  // The objects of the scale list and the dictionary variables, one per entry, named by scale text and value.
  EXPECT_EQ(writer.GetScalesDictionary().size(), 33u);
  EXPECT_EQ(created.CountOfCode(writer.GetClassNumber(u"SCALE")), 33);
  EXPECT_EQ(created.CountOfCode(writer.GetClassNumber(u"DICTIONARYVAR")), 3);
  EXPECT_EQ(created.CountOfName(u"1:100"), 1);
  EXPECT_EQ(created.CountOfName(u"1:1"), 2);  // the scale and the value of CANNOSCALE
  EXPECT_EQ(created.CountOfName(u"1'-0\" = 1'-0\""), 1);
  EXPECT_EQ(writer.GetScalesDictionary()[17].ScaleText, u"1/128\" = 1'-0\"");
  EXPECT_EQ(writer.GetScalesDictionary()[17].Name, u"B7");
  EXPECT_EQ(writer.GetScalesDictionary()[17].PaperUnits, 0.0078125);
  EXPECT_EQ(writer.GetScalesDictionary()[32].Name, u"D2");
  EXPECT_EQ(writer.GetScalesDictionary()[0].UnitScale, true);
  EXPECT_EQ(writer.GetScalesDictionary()[1].UnitScale, false);
  // All of them in the map, each once.
  EXPECT_EQ(writer.ObjectsMap().Count(), static_cast<int>(writer.Written.size()));
}

TEST(DWGWriter, ASecondLayoutGetsItsOverallViewportForTheSaveOnly)
{
  auto picture = qtest::NewDWGPicture();
  ASSERT_EQ(picture->LayoutsCount(), 2);  // the paper layout of a new drawing
  TkvDXFBlock* paper = picture->GetLayout(1)->GetPaperSpaceBlock();
  ASSERT_NE(paper, nullptr);
  TObjectPtr<TkvDXFViewport> own(new TkvDXFViewport());
  own->SetThisID(2);
  ASSERT_GE(paper->AddEntity(own.get()), 0);
  picture->GetConverter()->Loads(own.release());
  const int children = paper->GetCount();
  const uint64_t maxHandle = picture->GetConverter()->GetMaxHandle();
  TObjectPtr<TkvDXFLine> vertexLike(new TkvDXFLine());
  {
    qtest::TDWGTestWriter writer(picture.get());
    writer.GiveHandles = {vertexLike.get()};
    const std::vector<uint8_t> file = qtest::SaveDWG(writer);
    EXPECT_TRUE(qtest::CheckDWG2000File(file).Ok());
    // Until the writer goes: the added viewport (viewport 1) with its header, the handle given for the save.
    ASSERT_EQ(paper->GetCount(), children + 1);
    auto* added = EntityAs<TkvDXFViewport>(paper->GetEntity(children));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetThisID(), 1);
    TkvDWGCreatedElement header;
    ASSERT_GE(writer.Created().IndexOfCode(kvDWGCodeVPEntHdr, &header), 0);
    EXPECT_EQ(header.OwnerHandle, added->GetHandle());
    EXPECT_EQ(header.Location, 1);
    ASSERT_EQ(header.Handles.size(), 5u);
    EXPECT_EQ(header.Handles[3], (TkvDWGHandle{added->GetHandle(), 4}));
    EXPECT_EQ(writer.Created().CountOfName(u"Layout1"), 0);  // the drawing has a paper layout
    EXPECT_NE(vertexLike->GetHandle(), 0u);
    EXPECT_EQ(picture->GetConverter()->GetMaxHandle(), maxHandle);
  }
  EXPECT_EQ(paper->GetCount(), children);
  EXPECT_EQ(vertexLike->GetHandle(), 0u);
  EXPECT_EQ(picture->GetConverter()->GetMaxHandle(), maxHandle);
}

TEST(DWGWriter, APaperLayoutWithViewportOneGetsItsHeaderWithoutAnAddedViewport)
{
  // A third layout: not the second one, yet its viewport 1 gets a header.
  auto picture = qtest::NewDWGPicture();
  TkvDXFLayout* sheet = qtest::AddDWGLayout(*picture, u"Sheet");
  TkvDXFBlock* paper = sheet->GetPaperSpaceBlock();
  TObjectPtr<TkvDXFViewport> own(new TkvDXFViewport());
  TkvDXFViewport* viewport = own.get();
  ASSERT_GE(paper->AddEntity(own.get()), 0);
  picture->GetConverter()->Loads(own.release());
  qtest::TDWGTestWriter writer(picture.get());
  qtest::SaveDWG(writer);
  EXPECT_EQ(paper->GetCount(), 1);
  TkvDWGCreatedElement header;
  ASSERT_EQ(writer.Created().CountOfCode(kvDWGCodeVPEntHdr), 1);
  writer.Created().IndexOfCode(kvDWGCodeVPEntHdr, &header);
  EXPECT_EQ(header.OwnerHandle, viewport->GetHandle());
}

// An R2000 layout keeps no list of its viewports: our reader numbers a layout's viewports in the order its block holds
// them, its overall viewport 1.
TEST(DWGWriter, ViewportsOfAnR2000LayoutAreNumberedInTheOrderOfTheirBlockWhenReadBack)
{
  auto picture = qtest::NewDWGPicture();
  TkvDXFLayout* sheet = qtest::AddDWGLayout(*picture, u"Sheet");
  TkvDXFBlock* paper = sheet->GetPaperSpaceBlock();
  for (int id : {1, 2, 3}) {
    TObjectPtr<TkvDXFViewport> own(new TkvDXFViewport());
    own->SetThisID(id);
    own->SetPSpaceCenter({10.0 * id, 10, 0});
    ASSERT_GE(paper->AddEntity(own.get()), 0);
    picture->GetConverter()->Loads(own.release());
  }
  picture->GetExtents();
  TkvCADtoDWG writer(picture.get());
  const std::vector<uint8_t> file = qtest::SaveDWG(writer);

  TObjectPtr<TkvDWGImage> dwg(new TkvDWGImage());
  plat::TMemoryStream stream(file);
  dwg->loadFromStream(stream);
  const TkvDXFBlock* back = nullptr;
  for (int i = 1; i < dwg->LayoutsCount(); ++i)
    if (UnicodeToUtf8(dwg->GetLayout(i)->GetName()) == "Sheet") back = dwg->GetLayout(i)->GetPaperSpaceBlockIfAny();
  ASSERT_NE(back, nullptr);
  std::vector<std::pair<int, double>> viewports;  // id, centre X
  for (int i = 0; i < back->GetCount(); ++i)
    if (const auto* viewport = EntityAs<TkvDXFViewport>(back->GetEntity(i)))
      viewports.emplace_back(viewport->GetThisID(), viewport->GetPSpaceCenter().X);
  EXPECT_EQ(viewports, (std::vector<std::pair<int, double>>{{1, 10}, {2, 20}, {3, 30}}));
}

TEST(DWGWriter, TheResetStepFreesEachPlaceholderObjectOnce)
{
  auto picture = qtest::NewDWGPicture();
  qtest::TDWGTestWriter writer(picture.get());
  auto* shared = new qtest::CountedObject();
  auto* own = new qtest::CountedObject();
  writer.Created().AddElement(-1, 48, 0, shared, 0, u"BLOCK", 0x100);
  writer.ObjectsMap().AddElement(0, 48, 0, shared, 0, {}, 0x100);
  writer.Created().AddElement(-1, 42, 0, own, 0, u"ACAD_GROUP", 0x101);
  const int before = qtest::CountedObject::freed;
  writer.ResetExportData();
  EXPECT_EQ(qtest::CountedObject::freed - before, 2);
  EXPECT_EQ(writer.Created().Count(), 0);
  EXPECT_EQ(writer.ObjectsMap().Count(), 0);
}

TEST(DWGWriter, SectionIndexesAndRecordHandlesAreChecked)
{
  auto picture = qtest::NewDWGPicture();
  qtest::TDWGTestWriter writer(picture.get());
  TkvDWGBits bits;
  for (int index : {-1, 10}) {
    try {
      writer.WriteDWGSection(index, bits, true);
      ADD_FAILURE() << index;
    } catch (const EDWGExportError& e) {
      EXPECT_EQ(e.Message(), u"The section number is invalid");
    }
  }
  bits.WriteOT(42);
  bits.WriteRL(0);
  try {
    writer.FinishObjectRecord(bits, {}, 42, 0);
    FAIL() << "a record without a handle was taken";
  } catch (const EDWGExportError& e) {
    EXPECT_EQ(e.Message(), u"Handle is invalid");
  }
  EXPECT_EQ(writer.ObjectsMap().Count(), 0);
}

namespace {

struct TSavedHeader {
  std::vector<uint8_t> File;
  uint16_t Crc = 0;  // the CRC of the header variables
};

TSavedHeader SaveAt(TkvCADImage& APicture, TkvDateTime ATime)
{
  qtest::TDWGClockedWriter writer(&APicture, ATime);
  TSavedHeader saved{qtest::SaveDWG(writer)};
  const qtest::TDWG2000Check check = qtest::CheckDWG2000File(saved.File);
  // The CRC's two bytes (low byte first) stand before the section's end sentinel of 16 bytes.
  const size_t at = check.Locators[0].Address + check.Locators[0].Size - 18;
  if (at + 2 <= saved.File.size()) saved.Crc = static_cast<uint16_t>(saved.File[at] | saved.File[at + 1] << 8);
  return saved;
}

}  // namespace

// A header-variables CRC of 0 makes some readers (GDAL's) refuse the file; since the section holds the save time, 1
// save in 65,536 would meet one. The CRC is linear in the section's bits, so the time of a save whose CRC would be 0
// is found from 21 saves: times whose milliseconds of the day differ in one bit each (no carries: bits 2 to 21 of
// 2^22 + 2, the creation 2 ms before). Moving both stamps flips an even number of bits, and the CRC's polynomial
// has the factor x + 1, so such moves reach half of the CRC values only: the drawing's fillet radius is varied until 0
// is among them. That save is stamped a millisecond later.
TEST(DWGWriter, AHeaderWhoseCrcWouldBeZeroIsStampedAMillisecondLater)
{
  using namespace std::chrono;
  const TkvDateTime base = TkvDateTime{local_days{year{2024} / March / 1}.time_since_epoch()} + milliseconds{(1 << 22) + 2};
  const auto at = [&](uint32_t AStep) { return base + milliseconds{int64_t{4} * AStep}; };
  constexpr int kBits = 20;
  TObjectPtr<qtest::TDWGTestPicture> picture;
  uint32_t zero = 0;
  bool found = false;
  for (int variant = 0; variant < 16 && !found; ++variant) {
    picture = qtest::NewDWGPicture();
    qtest::AddDWGLine(*picture, {0, 0, 0}, {10, 5, 0});
    // A variable the header holds once (the extents stand twice: as extents and as the limits they give).
    picture->GetConverter()->HeadVarStructRef().FilletRadius = 1.0 + variant;
    const uint16_t crc0 = SaveAt(*picture, at(0)).Crc;
    std::array<uint16_t, kBits> change{};
    for (int j = 0; j < kBits; ++j) change[j] = static_cast<uint16_t>(SaveAt(*picture, at(1u << j)).Crc ^ crc0);
    // The step whose CRC is 0, walked in Gray code order.
    uint32_t step = 0;
    uint16_t crc = crc0;
    for (uint32_t i = 1; crc != 0 && i < (1u << kBits); ++i) {
      const int bit = std::countr_zero(i);
      step ^= 1u << bit;
      crc ^= change[bit];
    }
    found = crc == 0 && crc0 != 0;
    zero = step;
  }
  ASSERT_TRUE(found) << "no drawing and save time in the range give a CRC of 0";

  const TSavedHeader saved = SaveAt(*picture, at(zero));
  EXPECT_NE(saved.Crc, 0);
  const qtest::TDWG2000Check check = qtest::CheckDWG2000File(saved.File);
  EXPECT_TRUE(check.Ok()) << check.Summary();
  // The same file as a save a millisecond later.
  EXPECT_EQ(saved.File, SaveAt(*picture, at(zero) + milliseconds{1}).File);
}
