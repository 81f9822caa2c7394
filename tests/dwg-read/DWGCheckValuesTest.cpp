// The check values of a DWG file: the CRC after every object record and those of the header variables, classes and
// handles sections. A value that does not match is a load warning naming what it guards (an object by kind and
// handle); what it guards is read as stored. Files of every paged release and of R2000, each whole and with one
// changed byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>

#include "DWGReadTestSupport.h"
#include "foundation/kvConsts.h"
#include "foundation/kvFunctionDWG.h"
#include "support/DWGContainerDataStorage.h"
#include "support/DWGContainerWriter.h"
#include "support/DWGEntityRecord.h"

namespace dwg_check_values_test {

using qtest::DWGDrawingBuilder;

// What a case changes: nothing, a byte inside the LINE's record, the stored CRC of a section, or (up to R2000) the
// CRC of the file header that follows the section locators, or (R2000) its second copy after the object map, or
// (R2013) an alignment byte of the data segment's header in the data storage.
enum TDamage { dmNone, dmObject, dmHeader, dmClasses, dmHandles, dmFileHeader, dmSecondHeader, dmDataStorage };

// The second copy of the file header that R14 to R2000 files keep after the object map: its sentinel, the copy
// (here 100 bytes of a pattern), its CRC (seed 0xC0C1), 8 more bytes and the closing sentinel.
std::vector<uint8_t> SecondHeader()
{
  std::vector<uint8_t> out(DWGSentinelSecondHeaderStart.begin(), DWGSentinelSecondHeaderStart.end());
  for (int i = 0; i < 100; ++i) out.push_back(uint8_t(i * 7));
  const uint16_t crc = CRC16Update(out.data() + 16, 0xC0C1, out.size() - 16);
  out.push_back(uint8_t(crc)), out.push_back(uint8_t(crc >> 8));
  out.insert(out.end(), 8, 0);
  out.insert(out.end(), DWGSentinelSecondHeaderEnd.begin(), DWGSentinelSecondHeaderEnd.end());
  return out;
}

// The CRC of a sized section (start sentinel, size fields, data, CRC, end sentinel) is its last two bytes before the
// end sentinel; that of the first chunk of the object map follows the chunk, whose big-endian size counts itself.
void ChangeCRCOf(uint8_t* ASection, size_t ASize, TDamage ADamage)
{
  if (ADamage == dmHandles) ASection[size_t(ASection[0]) << 8 | ASection[1]] ^= 0x01;
  else ASection[ASize - 18] ^= 0x01;
}

// A drawing of one LINE (handle 42) in model space from (5, 0) to (6, 0), with one byte changed as ADamage says: in
// an R2000 file where its locators place the sections, from R2004 in the sections before the container holds them.
std::vector<uint8_t> LineDrawing(TkvDWGVersion AVersion, TDamage ADamage)
{
  DWGDrawingBuilder drawing(AVersion);
  drawing.Blocks[0].second.Entities = {0x42};
  uint64_t startX = 0;
  // The only entity of its chain (up to R2000): no entity before or after it.
  qtest::EntityCommon common;
  common.NoLinks = AVersion >= acR2004;
  common.Links = {0, 0};
  const std::vector<uint8_t> line = qtest::EntityRecord(AVersion, 19, 0x42, common, [&](qtest::DWGRecordWriter& w) {
    w.D().B(true);
    startX = w.D().BitPos();
    w.D().RD(5), w.D().DD(6, 5), w.D().RD(0), w.D().DD(0, 0), w.D().BT(0), w.D().BE({0, 0, 1});
  });
  drawing.Replace(0x42, line);
  // A byte wholly inside the start point's X, low in its mantissa: the record still reads, to another X.
  const auto changeLine = [&](std::vector<uint8_t>& ABytes) {
    const auto at = std::search(ABytes.begin(), ABytes.end(), line.begin(), line.end());
    ASSERT_NE(at, ABytes.end());
    const size_t head = line.size() - 2 - line[0];
    at[static_cast<ptrdiff_t>(head + startX / 8 + 2)] ^= 0x10;
  };
  if (AVersion == acR2000) {
    std::vector<uint8_t> file = drawing.Build();
    // The object map comes last: the second copy of the header follows it.
    const std::vector<uint8_t> second = SecondHeader();
    file.insert(file.end(), second.begin(), second.end());
    if (ADamage == dmSecondHeader) file[file.size() - second.size() + 40] ^= 0x01;
    if (ADamage == dmObject) changeLine(file);
    if (ADamage == dmFileHeader) file[25 + 9 * size_t(file[21])] ^= 0x01;
    const int number = ADamage == dmHeader ? 0 : ADamage == dmClasses ? 1 : 2;
    for (size_t at = 25; ADamage > dmObject && ADamage < dmFileHeader && at + 9 <= 25 + 9 * size_t(file[21]);
         at += 9) {
      uint32_t seeker = 0, size = 0;
      std::memcpy(&seeker, &file[at + 1], 4), std::memcpy(&size, &file[at + 5], 4);
      if (file[at] == number) ChangeCRCOf(&file[seeker], size, ADamage);
    }
    return file;
  }
  qtest::DWGDrawingSections s = drawing.BuildSections(6);
  if (ADamage == dmObject) changeLine(s.Objects);
  std::vector<uint8_t>* section = ADamage == dmHeader ? &s.Header : ADamage == dmClasses ? &s.Classes : &s.Handles;
  if (ADamage > dmObject && ADamage < dmDataStorage) ChangeCRCOf(section->data(), section->size(), ADamage);
  if (AVersion != acR2013) return dwgtest::ContainerFileOf(AVersion, s);
  // R2013 files keep the data of solids in their data storage.
  qtest::DWGDataStorageLayout layout;
  std::vector<uint8_t> storage = qtest::WriteDWGDataStorage({{0x77, {'A', 'C', 'I', 'S', ' ', 'B', 'i', 'n', 'a', 'r',
                                                                     'y', 'F', 'i', 'l', 'e', 0}}},
                                                            &layout);
  if (ADamage == dmDataStorage) storage[layout.DataSegment + 44] ^= 0x01;
  return qtest::WriteDWGPagedContainer({qtest::DWGVersionId(AVersion),
                                        {{"AcDb:Header", s.Header},
                                         {"AcDb:Classes", s.Classes},
                                         {"AcDb:Handles", s.Handles},
                                         {"AcDb:AcDbObjects", s.Objects},
                                         {"AcDb:AcDsPrototype_1b", storage}}});
}

TEST(DwgCheckValues, AValueThatDoesNotMatchIsAWarningAndTheDataAreReadAsStored)
{
  RegisterDWGReader();
  struct Case {
    const char* Name;
    TDamage Damage;
    std::string Warning;
  };
  const Case cases[] = {
      {"whole", dmNone, ""},
      {"object", dmObject,
       "the LINE with handle 42 fails its CRC check: its record is damaged, and it was read as stored"},
      {"header", dmHeader, "DWG section \"AcDb:Header\" fails its CRC check: it is damaged, and it was read as stored"},
      {"classes", dmClasses,
       "DWG section \"AcDb:Classes\" fails its CRC check: it is damaged, and it was read as stored"},
      {"handles", dmHandles,
       "DWG section \"AcDb:Handles\": 1 of its 1 chunks fails its CRC check: it is damaged, and was read as stored"},
      {"file header", dmFileHeader,
       "the DWG file header fails its CRC check: it is damaged, and its section locators were read as stored"},
      {"second header", dmSecondHeader,
       "the second copy of the DWG file header fails its CRC check: the file is damaged there (the read does not use "
       "that copy)"},
      {"data storage", dmDataStorage,
       "DWG section \"AcDb:AcDsPrototype_1b\": 1 of its 3 segments fails its header check: it is damaged, and the "
       "solid data it holds were not read"},
  };
  for (const TkvDWGVersion version : {acR2000, acR2004, acR2007, acR2010, acR2013}) {
    for (const Case& c : cases) {
      // From R2004 the container's header takes the place of the locators.
      if ((c.Damage == dmFileHeader || c.Damage == dmSecondHeader) && version >= acR2004) continue;
      if (c.Damage == dmDataStorage && version != acR2013) continue;
      SCOPED_TRACE(std::string(qtest::DWGVersionId(version)) + " " + c.Name);
      TObjectPtr<TkvDWGImage> picture;
      ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(LineDrawing(version, c.Damage)));
      std::vector<std::string> warnings;
      for (const UnicodeString& w : picture->LoadWarnings()) warnings.push_back(UnicodeToUtf8(w));
      EXPECT_EQ(warnings, c.Warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Warning});
      EXPECT_EQ(picture->loadIncomplete(), !c.Warning.empty());
      // The LINE is there in every case; the changed byte moved its start a little.
      const TkvDXFBlock* model = picture->GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny();
      ASSERT_EQ(model->GetCount(), 1);
      const auto* line = EntityAs<TkvDXFLine>(model->GetEntity(0));
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(line->GetPoint().X == 5, std::string(c.Name) != "object");
      EXPECT_NEAR(line->GetPoint().X, 5, 1e-6);
    }
  }
}

// Beyond the first objects named, the others whose CRC fails are counted.
TEST(DwgCheckValues, ObjectsWhoseCRCFailsAreNamedOnceAndTheRestCounted)
{
  RegisterDWGReader();
  for (const TkvDWGVersion version : {acR14, acR2000}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGDrawingBuilder drawing(version);
    const int lines = DwgCRCFailuresNamed + 3;
    std::vector<uint64_t> handles;
    for (int i = 0; i < lines; ++i) {
      const uint64_t handle = 0x100 + uint64_t(i);
      handles.push_back(handle);
      // A chain of the lines, the last ending it.
      qtest::EntityCommon common;
      common.NoLinks = false;
      common.Links = {i == 0 ? 0 : handle - 1, i + 1 == lines ? 0 : handle + 1};
      const auto data = [version](qtest::DWGRecordWriter& w) {
        if (version <= acR14) w.D().Point3BD({0, 0, 0}), w.D().Point3BD({1, 0, 0});
        else w.D().B(true), w.D().RD(0), w.D().DD(1, 0), w.D().RD(0), w.D().DD(0, 0);
        w.D().BT(0), w.D().BE({0, 0, 1});
      };
      std::vector<uint8_t> line = qtest::EntityRecord(version, 19, handle, common, data);
      line[line.size() - 1] ^= 0xFF;  // the stored CRC
      drawing.Replace(handle, line);
    }
    drawing.Blocks[0].second.Entities = handles;
    TObjectPtr<TkvDWGImage> picture;
    ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(drawing.Build()));
    const std::vector<UnicodeString>& warnings = picture->LoadWarnings();
    ASSERT_EQ(warnings.size(), size_t(DwgCRCFailuresNamed) + 1);
    EXPECT_EQ(UnicodeToUtf8(warnings[0]),
              "the LINE with handle 100 fails its CRC check: its record is damaged, and it was read as stored");
    EXPECT_EQ(UnicodeToUtf8(warnings.back()),
              "3 more objects fail their CRC check: their records are damaged, and were read as stored");
    EXPECT_EQ(picture->GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny()->GetCount(), lines);
  }
}

}  // namespace dwg_check_values_test
