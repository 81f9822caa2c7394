// MLINESTYLE, SORTENTSTABLE and SCALE records built with the bit writer and read back.
#include <gtest/gtest.h>

#include "EntityTestSupport.h"
#include "document/DXFConv.h"
#include "document/DXFConvDictionaries.h"
#include "document/DXFConvSortEnts.h"
#include "entities/DXFConvMLines.h"

namespace entity2_objects_test {

using entitytest::EntityRead;
using qtest::DWGRecordWriter;

// Flags 0x0001 -> 0x0002 and 0x0422 -> 0x0241; the element colours as the file gives them (index colours); indexes
// 32767 (BYLAYER), 0 (position 2, CONTINUOUS), 1 (position 3), 32766 (BYBLOCK) and one outside the table (no line
// type), by the table's order where no LTYPE control was read.
TEST(Entity2MLStyle, FlagsAndLineTypeIndexes)
{
  struct Case {
    int32_t Stored, Flags;
  };
  for (const TkvDWGVersion version : {acR14, acR2000, acR2007, acR2013}) {
    for (const Case c : {Case{0x0001, 0x0002}, Case{0x0422, 0x0241}}) {
      SCOPED_TRACE(std::string(qtest::DWGVersionId(version)) + " flags " + std::to_string(c.Stored));
      const int32_t indexes[] = {32767, 0, 1, 32766, 500};
      DWGRecordWriter w(version, 73, 0x40);
      w.ObjectCommon();
      w.TV(u"TWIN");
      w.TV(u"two lines");
      auto& d = w.D();
      d.BS(c.Stored);
      d.BS(1);  // fill colour
      d.BD(0), d.BD(0);
      d.RC(5);
      for (int i = 0; i < 5; ++i) d.BD(0.5 * i), d.BS(i + 1), d.BS(indexes[i]);
      w.BeginHandles();
      w.OwnerHandles(0);
      EntityRead read(version, {{0x40, w.Record()}});
      TkvDXFConverter& document = *read.Read.Document;
      // The table order the reader makes: BYBLOCK, BYLAYER, CONTINUOUS, then the drawing's own.
      document.SetSection(csLTypes, document.NewSectionTable(csLTypes));
      for (const char16_t* name : {u"BYBLOCK", u"BYLAYER", u"CONTINUOUS", u"DASHED"})
        document.NewNamedEntity(document.GetSection(csLTypes), TkvDXFLineType::StaticClass(), name);
      auto* style = read.LoadAs<TkvMLineStyle>(0x40);
      ASSERT_TRUE(style);
      EXPECT_FALSE(read.Failed());
      EXPECT_EQ(style->GetName(), u"TWIN");
      EXPECT_EQ(style->GetFlags(), c.Flags);
      ASSERT_EQ(style->GetCount(), 5);
      EXPECT_EQ(style->GetEntry(2)->GetOffset(), 1.0);
      EXPECT_EQ(style->GetEntry(0)->GetColorCAD().Active, acIndexColor);
      EXPECT_EQ(style->GetEntry(0)->GetColorCAD().Color, 1u);
      EXPECT_EQ(style->GetEntry(4)->GetColorCAD().Color, 5u);
      EXPECT_EQ(style->GetEntry(0)->GetLineType(), document.LTypeByName(u"BYLAYER"));
      EXPECT_EQ(style->GetEntry(1)->GetLineType(), document.LTypeByName(u"CONTINUOUS"));
      EXPECT_EQ(style->GetEntry(2)->GetLineType(), document.LTypeByName(u"DASHED"));
      EXPECT_EQ(style->GetEntry(3)->GetLineType(), document.LTypeByName(u"BYBLOCK"));
      EXPECT_FALSE(style->GetEntry(4)->GetLineType());
    }
  }
}

// The sort handles of the data stream are resolved against the table's own handle (code 6 with no bytes: own + 1);
// the table goes to the "SORTENTS" dictionary whatever its owner.
TEST(Entity2SortEnts, HandlesAndTheDictionary)
{
  for (const TkvDWGVersion version : {acR2000, acR2004, acR2010}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGRecordWriter w(version, 58, 0x40);
    w.ObjectCommon();
    auto& d = w.D();
    d.BL(2);
    d.RC(0x60);                      // code 6, no bytes
    d.RC(0x52), d.RC(0x01), d.RC(0x23);  // code 5, 0x123
    w.BeginHandles();
    w.OwnerHandles(0);
    w.H(5, 0x1F);  // block record
    w.H(5, 0x90), w.H(5, 0x91);
    EntityRead read(version, {{0x40, w.Record()}});
    auto* table = read.LoadAs<TkvDXFSortEntsTable>(0x40);
    ASSERT_TRUE(table);
    EXPECT_FALSE(read.Failed());
    ASSERT_EQ(table->HandlesNew().Count(), 2);
    EXPECT_EQ(table->HandlesNew()[0], 0x41);
    EXPECT_EQ(table->HandlesNew()[1], 0x123);
    ASSERT_EQ(table->HandlesOld().Count(), 2);
    EXPECT_EQ(table->HandlesOld()[1], 0x91);
    const TkvDXFEntity* dictionary = read.Read.Document->GetSection(csObjects)->FindEntByName(u"SORTENTS");
    ASSERT_TRUE(dictionary);
    EXPECT_GE(dictionary->IndexOfEntity(table), 0);
  }
  // A count beyond the record: the table is left out, the read goes on.
  DWGRecordWriter w(acR2000, 58, 0x40);
  w.ObjectCommon();
  w.D().BL(0x1000000);
  w.BeginHandles();
  w.OwnerHandles(0);
  EntityRead read(acR2000, {{0x40, w.Record()}});
  EXPECT_FALSE(read.Load(0x40));
  EXPECT_FALSE(read.Failed());
  EXPECT_TRUE(read.LeftOut(0x40));
}

}  // namespace entity2_objects_test

namespace entity2_table_test {

using entitytest::EntityCommon;
using entitytest::EntityRead;
using entitytest::EntityRecord;
using qtest::DWGRecordWriter;

// ACAD_TABLE: an insert of its block at the insertion point; whatever follows the point in the data is passed over
// by the object's data size (R2000, R2004) or left behind (from R2007 the handles have their own stream).
TEST(Entity2AcadTable, AnInsertOfItsBlock)
{
  for (const TkvDWGVersion version : {acR2000, acR2004, acR2007, acR2013}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    const auto data = [](DWGRecordWriter& w) {
      auto& d = w.D();
      d.Point3BD({5, 6, 0});
      for (int i = 0; i < 7; ++i) d.BL(0x12345 + i), d.BD(1.5);  // cells and the rest, not read
    };
    const auto handles = [](DWGRecordWriter& w) { w.H(5, 0x50), w.H(5, 0x51); };
    EntityRead read(version, {{0x40, EntityRecord(version, 84, 0x40, EntityCommon{}, data, handles)}});
    auto* insert = read.LoadAs<TkvDXFInsert>(0x40);
    ASSERT_TRUE(insert);
    EXPECT_FALSE(read.Failed());
    EXPECT_EQ(insert->GetPoint(), (TFPoint{5, 6, 0}));
  }
}

}  // namespace entity2_table_test

namespace entity2_context_test {

using entitytest::EntityRead;
using qtest::DWGRecordWriter;

// A scale and an object context data in one dictionary: the scale's name and units; the context data, which no writer
// writes, is not read (the load names it among the objects of annotation scales left out: DwgLeftOut).
TEST(Entity2ContextData, TheScaleIsReadAndTheContextDataLeftOut)
{
  for (const TkvDWGVersion version : {acR2000, acR2004, acR2007, acR2013}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGRecordWriter scale(version, 95, 0x50);
    scale.ObjectCommon();
    scale.D().BB(0);
    scale.TV(u"1:50");
    scale.D().BD(1), scale.D().BD(50), scale.D().B(false);
    scale.BeginHandles();
    scale.OwnerHandles(0x30);
    DWGRecordWriter context(version, 97, 0x40);
    context.ObjectCommon();
    for (int i = 0; i < 9; ++i) context.D().BL(0x7654321), context.D().BD(2.5);  // not read
    context.BeginHandles();
    context.OwnerHandles(0x30);
    context.H(5, 0x50);
    EntityRead read(version, {{0x30, qtest::DictionaryRecord(version, 0x30, 0, {{u"C", 0x40}, {u"S", 0x50}})},
                              {0x40, context.Record()},
                              {0x50, scale.Record()}});
    ASSERT_TRUE(read.Load(0x30));
    auto* model = EntityAs<TkvDXFScale>(read.Read.Reader.ObjectOfClass(nullptr, 0x50));
    EXPECT_FALSE(read.Failed());
    EXPECT_EQ(read.Read.Reader.ObjectOfClass(nullptr, 0x40), nullptr);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->GetDescription(), u"1:50");
    EXPECT_EQ(model->GetModelScale(), 50);
  }
}

}  // namespace entity2_context_test
