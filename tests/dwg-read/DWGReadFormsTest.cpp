// Forms of the records the release's own program and other writers give, read as what they say: the flags of a block
// holding attribute definitions, xrecord items of an application's own result codes; and an object of plain data the
// reader cannot decode, which is left out with a warning while the drawing loads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "DWGReadTestSupport.h"
#include "document/DXFConv.h"
#include "document/DXFConvDictionaries.h"
#include "support/DWGContainerWriter.h"
#include "support/DWGEntityRecord.h"
#include "text/DXFConvAttribs.h"

namespace dwg_read_forms_test {

using qtest::DWGDrawingBuilder;
using qtest::DWGRecordWriter;

// A drawing of AVersion (R2000, or R2004 in its paged container) whose block "B" (record 0x80, BLOCK 0x180) holds
// the entities given, each a record of its own handle from 0x200 on.
std::vector<uint8_t> DrawingWithBlock(TkvDWGVersion AVersion, const qtest::DWGBlockRecord& ARecord,
                                      const std::vector<std::vector<uint8_t>>& AEntities)
{
  DWGDrawingBuilder drawing(AVersion);
  qtest::DWGBlockRecord block = ARecord;
  block.Name = u"B";
  block.Block = 0x180;
  block.Entities.clear();
  for (size_t i = 0; i < AEntities.size(); ++i) {
    block.Entities.push_back(0x200 + i);
    drawing.Replace(0x200 + i, AEntities[i]);
  }
  drawing.Blocks.insert(drawing.Blocks.begin(), {0x80, block});
  if (AVersion < acR2004) return drawing.Build();
  const qtest::DWGDrawingSections s = drawing.BuildSections(6);
  return qtest::WriteDWGPagedContainer({qtest::DWGVersionId(AVersion),
                                        {{"AcDb:Header", s.Header},
                                         {"AcDb:Classes", s.Classes},
                                         {"AcDb:Handles", s.Handles},
                                         {"AcDb:AcDbObjects", s.Objects}}});
}

// An ATTDEF of block record 0x80 with the attribute flags given (2: constant).
std::vector<uint8_t> AttdefRecord(TkvDWGVersion AVersion, uint64_t AHandle, int AFlags)
{
  qtest::EntityCommon common;
  common.Mode = 0;
  common.Owner = 0x80;
  return qtest::EntityRecord(
      AVersion, 3, AHandle, common,
      [&](DWGRecordWriter& w) {
        auto& d = w.D();
        d.RC(0xFF);  // none of the optional fields
        d.Point2RD(1, 2);
        d.BE({0, 0, 1});
        d.BT(0);
        d.RD(2.5);  // the height
        w.TV(u"VALUE");
        if (AVersion >= acR2010) d.RC(0);
        w.TV(u"TAG");
        d.BS(0);
        d.RC(static_cast<uint8_t>(AFlags));
        if (AVersion >= acR2007) d.B(false);
        if (AVersion >= acR2010) d.RC(0);
        w.TV(u"PROMPT");
      },
      [](DWGRecordWriter& w) { w.H(5, DWGDrawingBuilder::Standard); });
}

// A block record's referenced bit (64) is no flag of a block, and the flag 2 says what the block holds: attribute
// definitions of which at least one is not constant, whatever the record's bit says.
TEST(DwgReadForms, TheFlagsOfABlockWithAttributeDefinitions)
{
  struct Case {
    const char* Name;
    int EntryFlags;
    bool HasAttributes;
    std::vector<int> Attdefs;  // their attribute flags
    int Want;
  };
  const Case cases[] = {
      {"referenced, the attributes bit set", 64, true, {0}, 2},
      {"the attributes bit clear", 0, false, {0, 8}, 2},
      {"referenced, without attribute definitions", 64, false, {}, 0},
      {"a constant definition among them", 0, false, {0, 2}, 2},
      {"one constant among four, the authoring program's flag", 0, false, {0, 8, 2, 4}, 2},
      {"a constant definition first", 0, false, {2, 4}, 2},
      {"every definition constant", 0, false, {2, 2}, 0},
      {"the record's bit set, the definitions constant", 0, true, {2}, 0},
      {"the record's bit set, no definitions", 0, true, {}, 0},
  };
  for (const TkvDWGVersion version : {acR2000, acR2004}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(qtest::DWGVersionId(version)) + ": " + c.Name);
      qtest::DWGBlockRecord record;
      record.EntryFlags = c.EntryFlags;
      record.HasAttributes = c.HasAttributes;
      std::vector<std::vector<uint8_t>> entities;
      for (size_t i = 0; i < c.Attdefs.size(); ++i) entities.push_back(AttdefRecord(version, 0x200 + i, c.Attdefs[i]));
      TObjectPtr<TkvDWGImage> picture;
      ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(DrawingWithBlock(version, record, entities)));
      const TkvDXFBlock* block = picture->GetConverter()->BlockByName(u"B");
      ASSERT_TRUE(block);
      ASSERT_EQ(block->GetCount(), static_cast<int>(c.Attdefs.size()));
      EXPECT_EQ(block->GetFlags(), c.Want);
    }
  }
}

// Xrecords: an item of the application result code of a text (5005) is a text; an item of a code whose value has no
// known form leaves its record out with a load warning naming it, and the drawing loads; so does a record whose data
// end before its fields do while its CRC holds (the file holds it as written: the reader cannot decode it). A record
// that fails its CRC check and cannot be read is a damaged file, whose read fails.
TEST(DwgReadForms, AnXRecordItemOfAResultCodeOrOfNoKnownForm)
{
  auto text = [](qtest::DWGBitWriter& W, int16_t ACode, const char* AText) {
    W.RS(ACode), W.RS(static_cast<int16_t>(std::strlen(AText))), W.RC(30), W.Raw(AText);
  };
  struct Case {
    const char* Name;
    std::function<void(qtest::DWGBitWriter&)> Values;
    const char* Warning;  // "" when the record is read
  };
  const Case cases[] = {
      {"a 5005 text among others",
       [&](qtest::DWGBitWriter& W) { text(W, 1, "abc"), text(W, 5005, "AecDb"), W.RS(70), W.RS(3); }, ""},
      {"a code of no known form",
       [&](qtest::DWGBitWriter& W) { text(W, 1, "abc"), W.RS(5031), W.RawLE(7, 8), W.RS(70), W.RS(3); },
       "the XRECORD with handle 81 could not be read and was left out: its item of group code 5031 holds a value of "
       "no known form"},
      {"a code between the kinds",
       [&](qtest::DWGBitWriter& W) { W.RS(85), W.RL(1); },
       "the XRECORD with handle 81 could not be read and was left out: its item of group code 85 holds a value of no "
       "known form"},
      {"a text longer than the data", [&](qtest::DWGBitWriter& W) { W.RS(1), W.RS(40), W.RC(30), W.Raw("ab"); },
       "the XRECORD with handle 81 could not be read and was left out: Unexpected end of DWG data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    DWGDrawingBuilder drawing(acR2000);
    drawing.NamedEntries.push_back({u"KEPT", 0x80});
    drawing.NamedEntries.push_back({u"MY_DATA", 0x81});
    drawing.Replace(0x80, qtest::XRecordRecord(acR2000, 0x80, DWGDrawingBuilder::NamedObjects,
                                                [&](qtest::DWGBitWriter& W) { text(W, 1, "kept"); }));
    drawing.Replace(0x81, qtest::XRecordRecord(acR2000, 0x81, DWGDrawingBuilder::NamedObjects, c.Values));
    TObjectPtr<TkvDWGImage> picture;
    ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(drawing.Build()));
    const TkvDXFEntity* named =
        picture->GetConverter()->GetSection(csObjects)->FindEntByHandle(DWGDrawingBuilder::NamedObjects);
    ASSERT_TRUE(named);
    ASSERT_TRUE(dynamic_cast<const TkvDXFXRecord*>(named->FindEntByName(u"KEPT")));
    const auto* record = dynamic_cast<const TkvDXFXRecord*>(named->FindEntByName(u"MY_DATA"));
    if (*c.Warning) {
      EXPECT_FALSE(record);
      EXPECT_THAT(dwgtest::WarningsOf(*picture), testing::Contains(std::string(c.Warning)));
      continue;
    }
    EXPECT_TRUE(picture->LoadWarnings().empty());
    ASSERT_TRUE(record);
    const TkvCADExtendedData& data = record->GetData();
    ASSERT_EQ(data.DataCount(), 3);
    EXPECT_EQ(data.GetDataCode(1), 5005);
    EXPECT_EQ(data.GetDataString(1), u"AecDb");
    EXPECT_EQ(data.GetDataInt16(2), 3);
  }

  // The record's CRC fails: a damaged file.
  DWGDrawingBuilder drawing(acR2000);
  drawing.NamedEntries.push_back({u"MY_DATA", 0x81});
  std::vector<uint8_t> damaged = qtest::XRecordRecord(acR2000, 0x81, DWGDrawingBuilder::NamedObjects, cases[1].Values);
  damaged[damaged.size() - 1] ^= 0xFF;
  drawing.Replace(0x81, damaged);
  EXPECT_THAT(dwgtest::MessageOf<EdwgError>([&] { dwgtest::LoadDwgPicture(drawing.Build()); }),
              testing::StartsWith("The XRECORD with handle 81 could not be read (its record begins at byte "));
}

}  // namespace dwg_read_forms_test
