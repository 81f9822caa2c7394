// The file layout: file header and locators, the container step of later releases, the classes section, the object
// map and the resolution of object types.
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "DWGReadTestSupport.h"
#include "document/DXFConvPolylines.h"
#include "support/DWGEntityRecord.h"
#include "dwg-read/DWGObject.h"
#include "dwg-read/DWGObjectTypes.h"

namespace {

using qtest::DWGBitWriter;
using qtest::DWGFileBuilder;
using qtest::DWGTestClass;

void DwgPut32(std::vector<uint8_t>& ABytes, size_t AAt, uint32_t AValue)
{
  for (int i = 0; i < 4; ++i) ABytes[AAt + i] = static_cast<uint8_t>(AValue >> (8 * i));
}

uint32_t DwgGet32(const std::vector<uint8_t>& ABytes, size_t AAt)
{
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | ABytes[AAt + i];
  return value;
}

// A file of one class and one object.
std::vector<uint8_t> DwgSmallFile(TkvDWGVersion AVersion, uint16_t ACodePage = 30)
{
  DWGFileBuilder file(AVersion, ACodePage);
  file.AddClass({500, u"ObjectDBX Classes", u"AcDbDictionaryWithDefault", u"ACDBDICTIONARYWDFLT", 499});
  qtest::DWGObjectWriter object(AVersion, 19, 0x20);
  object.NoEED();
  file.AddObject(0x20, object.Record());
  return file.Build();
}

// The container step of the tests: answers the flattened stream that a test prepared.
struct DwgTestContainer {
  static inline std::vector<uint8_t> Flat;
  static inline int Records = 0;
  static inline int Calls = 0;
  static TdwgFlatSections Step(TdwgReader&)
  {
    ++Calls;
    return {std::make_unique<plat::TMemoryStream>(Flat), Records, {}};
  }
};

// Registers the test's container step for the time of a test.
struct DwgContainerScope {
  explicit DwgContainerScope(TdwgContainerKind AKind) : Kind(AKind), Saved(DwgContainerStep(AKind))
  {
    SetDwgContainerStep(AKind, DwgTestContainer::Step);
    DwgTestContainer::Calls = 0;
  }
  ~DwgContainerScope() { SetDwgContainerStep(Kind, Saved); }
  TdwgContainerKind Kind;
  TdwgContainerStep Saved;
};

// A flattened stream: 88 bytes of front with a locator record per slot (empty slots stay zero), then the sections in
// slot order.
std::vector<uint8_t> DwgFlatStream(const std::string& AId, const std::vector<std::vector<uint8_t>>& ASlots)
{
  std::vector<uint8_t> out(88, 0);
  std::memcpy(out.data(), AId.data(), 6);
  for (size_t slot = 0; slot < ASlots.size(); ++slot) {
    if (ASlots[slot].empty()) continue;
    out[25 + 9 * slot] = static_cast<uint8_t>(slot);
    DwgPut32(out, 25 + 9 * slot + 1, static_cast<uint32_t>(out.size()));
    DwgPut32(out, 25 + 9 * slot + 5, static_cast<uint32_t>(ASlots[slot].size()));
    out.insert(out.end(), ASlots[slot].begin(), ASlots[slot].end());
  }
  return out;
}

// The first bytes of a file of a later release: the identifier, the maintenance release at 11, the security byte at 24.
std::vector<uint8_t> DwgLaterHeader(TkvDWGVersion AVersion, uint8_t ARelease, uint8_t ASecurity)
{
  std::vector<uint8_t> h(0x100, 0);
  const std::string id = qtest::DWGVersionId(AVersion);
  std::memcpy(h.data(), id.data(), 6);
  h[11] = ARelease;
  h[19] = 30;
  h[24] = ASecurity;
  return h;
}

TEST(DwgFileHeader, CodePageOfTheHeader)
{
  qtest::DWGReadSession ansi(DwgSmallFile(acR2000, 30), acR2000);
  ansi.Reader.ReadFileSections();
  EXPECT_EQ(ansi.Document->GetCodePage(), 1252);
  ASSERT_EQ(ansi.Reader.FLocators.size(), 3u);
  EXPECT_EQ(ansi.Reader.FObjMap.Count(), 0);  // one element

  qtest::DWGReadSession unknown(DwgSmallFile(acR2000, 99), acR2000);
  unknown.Reader.ReadFileSections();
  EXPECT_EQ(unknown.Document->GetCodePage(), 0);
}

TEST(DwgFileHeader, LocatorsOutsideTheFileAreRefused)
{
  const std::vector<uint8_t> good = DwgSmallFile(acR14);
  // The second locator places the classes section; each refusal says which section it places where.
  const int32_t classesAt = static_cast<int32_t>(DwgGet32(good, 25 + 9 + 1));
  const int32_t classesSize = static_cast<int32_t>(DwgGet32(good, 25 + 9 + 5));
  const std::string outside = " bytes), outside the " + std::to_string(good.size()) + " bytes of the file";
  struct Damage {
    const char* Name;
    size_t At;
    uint32_t Value;
    std::string Message;  // after "DWG file header is corrupted: "
  };
  const Damage damages[] = {
      {"a section past the end", 25 + 9 + 5, 0x7FFFFFF0,
       "its locator places DWG section \"AcDb:Classes\" at byte " + std::to_string(classesAt) + " (2147483632" +
           outside},
      {"a section starting past the end", 25 + 9 + 1, static_cast<uint32_t>(good.size()),
       "its locator places DWG section \"AcDb:Classes\" at byte " + std::to_string(good.size()) + " (" +
           std::to_string(classesSize) + outside},
      {"a negative seeker", 25 + 9 + 1, 0xFFFFFFF0,
       "its locator places DWG section \"AcDb:Classes\" at byte -16 (" + std::to_string(classesSize) + outside},
      {"more locators than a header holds", 21, 17, "it counts 17 section locators, more than the 16 a file header holds"},
      {"a huge locator count", 21, 0xFFFFFFFF,
       "it counts 4294967295 section locators, more than the 16 a file header holds"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.Name);
    std::vector<uint8_t> bytes = good;
    DwgPut32(bytes, d.At, d.Value);
    qtest::DWGReadSession session(bytes, acR14);
    const std::string message = dwgtest::MessageOf<plat::EReadError>([&] { session.Reader.ReadFileSections(); });
    EXPECT_EQ(message.substr(0, message.find(": the file ends after")), "DWG file header is corrupted: " + d.Message);
  }
  // Shorter than the fixed header, and locators running past a short file.
  qtest::DWGReadSession tiny(std::vector<uint8_t>(good.begin(), good.begin() + 20), acR14);
  EXPECT_THROW(tiny.Reader.ReadFileSections(), plat::EReadError);
  qtest::DWGReadSession cut(std::vector<uint8_t>(good.begin(), good.begin() + 40), acR14);
  EXPECT_THROW(cut.Reader.ReadFileSections(), plat::EReadError);
}

TEST(DwgFileHeader, LaterReleasesNeedTheirContainer)
{
  const DwgContainerScope scope(dckPaged);
  qtest::DWGReadSession encrypted(DwgLaterHeader(acR2004, 25, 1), acR2004);
  EXPECT_EQ(dwgtest::MessageOf<EdwgError>([&] { encrypted.Reader.ReadFileSections(); }), "Encrypted by password");
  EXPECT_EQ(DwgTestContainer::Calls, 0);

  SetDwgContainerStep(dckPaged, nullptr);
  qtest::DWGReadSession unread(DwgLaterHeader(acR2004, 25, 0), acR2004);
  EXPECT_EQ(dwgtest::MessageOf<EdwgError>([&] { unread.Reader.ReadFileSections(); }),
            "Unsupported new DWG version ID: \"AC1018\"");
}

// An R2004 file through the container step: metadata, classes of the R2004 form, the map with locations counted from
// the objects section (which follows the handles section), and an object read there.
TEST(DwgFileHeader, PagedFileThroughTheContainerStep)
{
  const DwgContainerScope scope(dckPaged);
  qtest::DWGObjectWriter object(acR2004, 500, 0x31);
  object.NoEED();
  object.Data().BL(12345);
  const std::vector<uint8_t> record = object.Record();
  std::vector<uint8_t> objects(7, 0xEE);  // the object lies 7 bytes into its section
  objects.insert(objects.end(), record.begin(), record.end());
  const std::vector<uint8_t> classes =
      qtest::BuildClassesSection(acR2004, {{500, u"ObjectDBX Classes", u"AcDbRasterImage", u"IMAGE", 498}});
  // The map is written against the objects section, which starts right after the handles section.
  std::vector<uint8_t> map = qtest::BuildObjectMap({{0x31, 7}});
  const std::vector<uint8_t> header = qtest::BuildHeaderVariables(acR2004, {});
  DwgTestContainer::Flat = DwgFlatStream("AC1024", {header, classes, map, objects, {}, {}});
  DwgTestContainer::Records = 6;

  qtest::DWGReadSession session(DwgLaterHeader(acR2004, 25, 0), acR2004);
  TdwgReader& reader = session.Reader;
  reader.ReadFileSections();
  EXPECT_EQ(DwgTestContainer::Calls, 1);
  EXPECT_EQ(reader.FMetadata.ReleaseVersion, 25);
  EXPECT_EQ(reader.ClassTypeOfNumber(500), 54);
  const int64_t objectsAt = 88 + header.size() + classes.size() + map.size();
  EXPECT_EQ(reader.ObjectsStart(), objectsAt);
  EXPECT_EQ(reader.ObjectsEnd(), objectsAt + static_cast<int64_t>(objects.size()));
  ASSERT_EQ(reader.FObjMap.Count(), 0);
  EXPECT_EQ(reader.FObjMap.GetMapElement(0).Location, objectsAt + 7);
  const std::vector<qtest::DWGObjectSummary> walked = qtest::WalkDWGObjects(reader);
  ASSERT_EQ(walked.size(), 1u);
  EXPECT_EQ(walked[0].StoredType, 500);
  EXPECT_EQ(walked[0].Type, 54);
}

// An R2007 file whose flattened stream has no template section (an all-zero record), with classes whose texts come
// from the string stream of the section.
TEST(DwgFileHeader, R2007WithoutATemplateLoads)
{
  const DwgContainerScope scope(dckR2007);
  const std::vector<uint8_t> classes = qtest::BuildClassesSection(
      acR2007, {{500, u"ObjectDBX Classes", u"AcDbRasterImage", u"IMAGE", 498},
                {501, u"ObjectDBX Classes", u"AcDbSomethingNew", u"SOMETHINGNEW", 498},
                {502, u"ObjectDBX Classes", u"AcDbDictionaryVar", u"DICTIONARYVAR", 499}});
  const std::vector<uint8_t> map = qtest::BuildObjectMap({});
  DwgTestContainer::Flat =
      DwgFlatStream("AC1021", {qtest::BuildHeaderVariables(acR2007, {}), classes, map, {1, 2, 3}, {}, {}});
  DwgTestContainer::Records = 6;
  qtest::DWGReadSession session(DwgLaterHeader(acR2007, 0, 0), acR2007);
  TdwgReader& reader = session.Reader;
  ASSERT_NO_THROW(reader.ReadFileSections());
  ASSERT_EQ(reader.FLocators.size(), 6u);
  EXPECT_EQ(reader.FLocators[5].Number, 0);
  EXPECT_EQ(reader.FLocators[5].Size, 0);
  EXPECT_EQ(reader.ClassTypeOfNumber(500), 54);
  EXPECT_EQ(reader.ClassTypeOfNumber(501), DwgProxyEntityType);
  EXPECT_EQ(reader.ClassTypeOfNumber(502), 93);
  int index = -1;
  ASSERT_TRUE(reader.FAcDbClasses.Find(u"ACDBDICTIONARYVAR", index));
  EXPECT_EQ(reinterpret_cast<intptr_t>(reader.FAcDbClasses.GetObject(index)), 502);
  EXPECT_FALSE(reader.FAcDbClasses.Find(u"AcDbSomethingNew", index));
  EXPECT_EQ(reader.FObjMap.Count(), -1);
}

TEST(DwgClasses, ClassNamesGiveTypes)
{
  const std::vector<DWGTestClass> classes = {
      {500, u"ObjectDBX Classes", u"AcDbProxyEntity", u"ACAD_PROXY_ENTITY", 498},
      {501, u"ObjectDBX Classes", u"AcDbProxyObject", u"ACAD_PROXY_ENTITY", 499},
      {502, u"ObjectDBX Classes", u"AcDbPolyline", u"lwpolyline", 498},
      {503, u"ObjectDBX Classes", u"AcDbMine", u"MYOBJECT", 499},
      {499, u"ObjectDBX Classes", u"AcDbLow", u"HATCH", 498},
      {505, u"ObjectDBX Classes", u"AcDbXrecord", u"XRECORD", 499},
  };
  for (const TkvDWGVersion version : {acR13, acR2000, acR2004}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    dwgtest::MemoryReader m(qtest::BuildClassesSection(version, classes), version);
    TdwgReader& reader = m.Reader;
    reader.ReadClassesSection(0, reader.DataSize());
    EXPECT_EQ(reader.ClassTypeOfNumber(500), DwgProxyEntityType);
    EXPECT_EQ(reader.ClassTypeOfNumber(501), 501);  // the name with the id of objects registers nothing
    EXPECT_EQ(reader.ClassTypeOfNumber(502), 77);
    EXPECT_EQ(reader.ClassTypeOfNumber(503), 503);
    EXPECT_EQ(reader.ClassTypeOfNumber(505), 79);
    EXPECT_EQ(reader.ClassTypeOfNumber(499), 499);  // below 500: not a class number
    EXPECT_EQ(reader.ClassTypeOfNumber(19), 19);
    int index = -1;
    EXPECT_TRUE(reader.FAcDbClasses.Find(u"acdbpolyline", index));
    EXPECT_FALSE(reader.FAcDbClasses.Find(u"AcDbProxyEntity", index));  // proxies are not looked up by name
    EXPECT_FALSE(reader.FAcDbClasses.Find(u"AcDbMine", index));
  }
}

TEST(DwgClasses, DamagedSectionsAreSkippedOrRefused)
{
  const std::vector<DWGTestClass> classes = {{500, u"ObjectDBX Classes", u"AcDbPolyline", u"LWPOLYLINE", 498}};
  std::vector<uint8_t> section = qtest::BuildClassesSection(acR2000, classes);
  // A damaged start marker alone (the data pass their CRC check) loses no class; with the CRC damaged too the
  // section is skipped. A size field beyond the section is read up to the end the section gives up to R2000.
  for (const bool crcToo : {false, true}) {
    std::vector<uint8_t> wrong = section;
    wrong[3] ^= 0xFF;  // the sentinel
    if (crcToo) wrong[section.size() - 17] ^= 0xFF;
    dwgtest::MemoryReader m(wrong, acR2000);
    EXPECT_NO_THROW(m.Reader.ReadClassesSection(0, m.Reader.DataSize()));
    EXPECT_EQ(m.Reader.ClassTypeOfNumber(500), crcToo ? 500 : 77);
  }
  for (const TkvDWGVersion version : {acR2000, acR2004}) {
    std::vector<uint8_t> implausible = qtest::BuildClassesSection(version, classes);
    DwgPut32(implausible, 16, static_cast<uint32_t>(implausible.size()));  // more than the section holds
    dwgtest::MemoryReader m(implausible, version);
    EXPECT_NO_THROW(m.Reader.ReadClassesSection(0, m.Reader.DataSize()));
    EXPECT_EQ(m.Reader.ClassTypeOfNumber(500), version == acR2000 ? 77 : 500);
  }
  {
    dwgtest::MemoryReader m(section, acR2000);
    EXPECT_THROW(m.Reader.ReadClassesSection(4, m.Reader.DataSize()), plat::EReadError);
  }
  {
    // R2010 with a maintenance release above 3 has a high size word, which must be 0.
    std::vector<uint8_t> high = qtest::BuildClassesSection(acR2010, classes, 4);
    DwgPut32(high, 20, 1);
    dwgtest::MemoryReader m(high, acR2010);
    m.Reader.FMetadata.ReleaseVersion = 4;
    EXPECT_EQ(dwgtest::MessageOf<EdwgError>([&] { m.Reader.ReadClassesSection(0, m.Reader.DataSize()); }),
              "Unexpected error has occurred while DWG file decompressing");
  }
}

// A classes section that cannot be read whole (its start marker and its CRC damaged) is a load warning naming it and
// counting the objects of its classes that were left out, by class number with their handles; so is an object whose
// class a whole section does not list. A damaged start marker alone, or a size field beyond the section, loses no
// class: the section is read, with a warning. The drawing holds two LWPOLYLINEs of class 500 and a LINE.
TEST(DwgClasses, WhatCannotBeReadIsALoadWarningThatCountsTheObjectsLeftOut)
{
  struct Case {
    const char* Name;
    int Damage;  // 0 none, 1 the size field 2^31, 2 the start marker, 3 the second polyline of an unlisted class
    size_t Polylines;
    std::vector<std::string> Warnings;  // "%" stands for the section's size
  };
  const std::string crc = "DWG section \"AcDb:Classes\" fails its CRC check: it is damaged, and it was read as stored";
  const Case cases[] = {
      {"whole", 0, 2, {}},
      {"size field 2^31", 1, 2,
       {"DWG section \"AcDb:Classes\" has a damaged size field (it says 2147483648 bytes, the section holds %): its "
        "classes were read up to the end of the section",
        crc}},
      {"start marker", 2, 2,
       {"DWG section \"AcDb:Classes\" has a damaged start marker: its data pass their CRC check, and its classes were "
        "read"}},
      {"start marker and CRC", 4, 0,
       {"DWG section \"AcDb:Classes\" could not be read whole (its start marker is missing): 2 objects of its classes "
        "were not loaded: 2 of class 500 (40, 41)"}},
      {"unlisted class", 3, 1,
       {"1 object of classes the DWG section \"AcDb:Classes\" does not list was not loaded: 1 of class 501 (41)"}},
  };
  for (const TkvDWGVersion version : {acR14, acR2000}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(qtest::DWGVersionId(version)) + " " + c.Name);
      qtest::DWGDrawingBuilder drawing(version);
      drawing.Classes.push_back({500, u"ObjectDBX Classes", u"AcDbPolyline", u"LWPOLYLINE", 498});
      auto polyline = [&](uint64_t AHandle, int32_t AType) {
        return qtest::EntityRecord(version, AType, AHandle, {}, [](qtest::DWGRecordWriter& w) {
          w.D().BS(0), w.D().BL(2), w.D().Point2RD(0, 0), w.D().Point2RD(1, 1);
        });
      };
      drawing.Replace(0x40, polyline(0x40, 500));
      drawing.Replace(0x41, polyline(0x41, c.Damage == 3 ? 501 : 500));
      drawing.Replace(0x42, qtest::EntityRecord(version, 19, 0x42, {}, [version](qtest::DWGRecordWriter& w) {
        if (version <= acR14) w.D().Point3BD({0, 0, 0}), w.D().Point3BD({1, 0, 0});
        else w.D().B(true), w.D().RD(0), w.D().DD(1, 0), w.D().RD(0), w.D().DD(0, 0);
        w.D().BT(0), w.D().BE({0, 0, 1});
      }));
      std::vector<uint8_t> file = drawing.Build();
      // The classes section is the one of locator record 1.
      uint32_t seeker = 0, size = 0;
      for (size_t at = 25; at + 9 <= 25 + 9 * size_t(file[21]); at += 9)
        if (file[at] == 1) std::memcpy(&seeker, &file[at + 1], 4), std::memcpy(&size, &file[at + 5], 4);
      ASSERT_GT(size, 20u);
      if (c.Damage == 1) DwgPut32(file, seeker + 16, 0x80000000u);
      if (c.Damage == 2 || c.Damage == 4) file[seeker + 3] ^= 0xFF;
      if (c.Damage == 4) file[seeker + size - 17] ^= 0xFF;  // the CRC, before the end marker

      TObjectPtr<TkvDWGImage> picture;
      ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(file));
      const TkvDXFBlock* model = picture->GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny();
      size_t polylines = 0, lines = 0;
      for (const TkvDXFEntity* e : *model) {
        polylines += dynamic_cast<const TkvDXFLWPolyline*>(e) != nullptr;
        lines += dynamic_cast<const TkvDXFLine*>(e) != nullptr;
      }
      EXPECT_EQ(polylines, c.Polylines);
      EXPECT_EQ(lines, 1u);
      std::vector<std::string> expected = c.Warnings;
      for (std::string& warning : expected)
        if (const size_t at = warning.find('%'); at != std::string::npos) warning.replace(at, 1, std::to_string(size));
      EXPECT_EQ(dwgtest::WarningsOf(*picture), expected);
    }
  }
}

// A classes section that fails its CRC check may name a class wrongly (a flipped byte turns DICTIONARYVAR into a name
// no reader knows): the objects of such a class that were not converted are named by kind and handle.
TEST(DwgClasses, ObjectsOfADamagedClassListThatWereNotConvertedAreNamedByHandle)
{
  const std::string named = "the damaged DWG section \"AcDb:Classes\" gives the class of these objects, which were not "
                            "converted: 2 E?CTIONARYVAR (40, 41)";
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "whole");
    qtest::DWGDrawingBuilder drawing(acR2000);
    drawing.Classes.push_back({500, u"ObjectDBX Classes", u"AcDbDamaged", u"E?CTIONARYVAR", 499});
    // Objects no reader reads: only their record's frame is taken (its size and type).
    for (const uint64_t handle : {0x40, 0x41})
      drawing.Replace(handle, qtest::EntityRecord(acR2000, 500, handle, {}, [](qtest::DWGRecordWriter& w) {
        w.D().BS(0), w.D().BL(2), w.D().Point2RD(0, 0), w.D().Point2RD(1, 1);
      }));
    std::vector<uint8_t> file = drawing.Build();
    if (damaged) {
      // The stored CRC of the classes section (locator record 1) is its last two bytes before the end sentinel.
      uint32_t seeker = 0, size = 0;
      for (size_t at = 25; at + 9 <= 25 + 9 * size_t(file[21]); at += 9)
        if (file[at] == 1) std::memcpy(&seeker, &file[at + 1], 4), std::memcpy(&size, &file[at + 5], 4);
      ASSERT_GT(size, 20u);
      file[seeker + size - 18] ^= 0x01;
    }
    TObjectPtr<TkvDWGImage> picture;
    ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(file));
    std::vector<std::string> warnings;
    for (const UnicodeString& w : picture->LoadWarnings()) warnings.push_back(UnicodeToUtf8(w));
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), named), damaged ? 1 : 0) << ::testing::PrintToString(warnings);
  }
}

TEST(DwgObjectMap, SectionsRestartTheirSumsAndASmallSectionEnds)
{
  std::vector<std::pair<uint64_t, int64_t>> entries;
  for (uint64_t h = 1; h <= 600; ++h) entries.emplace_back(h * 3, static_cast<int64_t>(1000 + 37 * (h % 50)));
  // Small map sections: many of them, each restarting the handle and location sums.
  std::vector<uint8_t> map = qtest::BuildObjectMap(entries, 0, 100);
  // Bytes after the closing section of size 2 are not read.
  const std::vector<uint8_t> trailing = qtest::BuildObjectMap({{0x999, 5}});
  map.insert(map.end(), trailing.begin(), trailing.end());
  dwgtest::MemoryReader m(map, acR2000);
  m.Reader.ReadObjectMap(0, m.Reader.DataSize());
  ASSERT_EQ(m.Reader.FObjMap.Count() + 1, 600);
  for (int i = 0; i < 600; ++i) {
    const TdwgMapElementList e = m.Reader.FObjMap.GetMapElement(i);
    EXPECT_EQ(e.Handle, entries[i].first);
    EXPECT_EQ(e.Location, entries[i].second);
  }
  EXPECT_EQ(m.Reader.FObjMap.IndexOfHandle(0x999), -1);
}

TEST(DwgObjectMap, IsSortedByHandleAndBoundedByItsSection)
{
  dwgtest::MemoryReader sorted(qtest::BuildObjectMap({{0x50, 10}, {0x20, 20}, {0x30, 30}}), acR2000);
  sorted.Reader.ReadObjectMap(0, sorted.Reader.DataSize());
  ASSERT_EQ(sorted.Reader.FObjMap.Count(), 2);
  EXPECT_EQ(sorted.Reader.FObjMap.GetMapElement(0).Handle, 0x20u);
  EXPECT_EQ(sorted.Reader.FObjMap.GetMapElement(2).Location, 10);
  EXPECT_EQ(sorted.Reader.FObjMap.IndexOfHandle(0x30), 1);

  // A map section that claims more bytes than the map holds.
  std::vector<uint8_t> map = qtest::BuildObjectMap({{0x20, 20}});
  map[0] = 0x7F;
  dwgtest::MemoryReader overlong(map, acR2000);
  EXPECT_THROW(overlong.Reader.ReadObjectMap(0, overlong.Reader.DataSize()), EdwgError);
}

// A reader object that only resolves types.
class DwgTypeProbe : public TdwgObject {
public:
  void ReadData(TdwgBitStream&) override {}
};

TEST(DwgObjectTypes, StoredTypesResolve)
{
  dwgtest::MemoryReader m({0}, acR2000);
  m.Reader.FClasses.Add(54);  // class 500: IMAGE
  m.Reader.FClasses.Add(0);   // class 501: not read
  m.Reader.FClasses.Add(77);  // class 502: LWPOLYLINE
  DwgTypeProbe probe;
  probe.FReader = &m.Reader;
  EXPECT_EQ(probe.ResolveObjectType(54), -1);  // IMAGE and IMAGEDEF only as classes
  EXPECT_EQ(probe.ResolveObjectType(55), -1);
  EXPECT_EQ(probe.ResolveObjectType(500), 54);
  EXPECT_EQ(probe.ResolveObjectType(501), -1);
  EXPECT_EQ(probe.ResolveObjectType(502), 77);
  EXPECT_EQ(probe.ResolveObjectType(503), -1);
  EXPECT_EQ(probe.ResolveObjectType(498), DwgProxyEntityType);
  EXPECT_EQ(probe.ResolveObjectType(499), -1);
  EXPECT_EQ(probe.ResolveObjectType(DwgLastObjectType + 1), -1);
  EXPECT_EQ(probe.ResolveObjectType(19), 19);
  EXPECT_EQ(probe.ResolveObjectType(-3), -1);
  // Types without a reader class create nothing.
  std::unique_ptr<TdwgObject> created;
  probe.CreateObjectReader(40, created, 0x10);
  EXPECT_FALSE(created);

  EXPECT_EQ(ClassTypeOfName(u"lwpolyline"), 77);
  EXPECT_EQ(ClassTypeOfName(u"ACDB_ALDIMOBJECTCONTEXTDATA_CLASS"), 97);
  EXPECT_EQ(ClassTypeOfName(u"AcIdBlockReference"), 7);
  EXPECT_EQ(ClassTypeOfName(u"ACAD_PROXY_ENTITY"), 0);
}

}  // namespace
