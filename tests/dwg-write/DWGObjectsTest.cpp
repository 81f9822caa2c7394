// The writer's object records: whole files of an empty drawing under the container check, every record's frame, the
// header variables against the R2000 table, tables and blocks, the named-object dictionary, extended data.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "DWGRecordView.h"
#include "document/DXFConvDictionaries.h"
#include "document/DXFConvLayers.h"
#include "dwg-read/DWGBits.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionDWG.h"
#include "support/DWGWriterProbe.h"
#include "support/TestSupport.h"
#include "text/DXFConvTextStyles.h"

namespace dwgobjects_test {

// The real writer with the test clock, and its inner steps reachable.
class TObjectsWriter : public TkvCADtoDWG {
public:
  explicit TObjectsWriter(TkvCADImage* APicture) : TkvCADtoDWG(APicture) {}
  using TkvCADtoDWG::GetAppIdHandle;
  using TkvCADtoDWG::WriteDWGExtendedData;
  using TkvCADtoDWG::WriteExtDataItem;
  TkvDWGCreatedElements& Created() { return FCreatedElements; }

protected:
  TkvDateTime CurrentDateTime() const override { return qtest::DWGTestTime(); }
};

std::vector<uint8_t> SaveObjects(TkvCADImage& APicture, const std::function<void(TObjectsWriter&)>& ASetUp = {})
{
  TObjectsWriter writer(&APicture);
  if (ASetUp) ASetUp(writer);
  return qtest::SaveDWG(writer);
}

std::string Name(const qtest::TDWGRecords& AFile, const qtest::TDWGRecordView& ARecord)
{
  TdwgBitStream bits = AFile.Data(ARecord);
  return qtest::DWGViewText(bits);
}

// The names of a control's entries (its handles after the null owner and extension dictionary, code 2).
std::vector<std::string> ControlEntries(const qtest::TDWGRecords& AFile, int AControlType)
{
  std::vector<std::string> names;
  const auto controls = AFile.OfType(AControlType);
  if (controls.size() != 1) return {"<" + std::to_string(controls.size()) + " controls>"};
  for (const TkvDWGHandle& h : controls[0]->Handles)
    if (h.Code == 2) {
      const qtest::TDWGRecordView* entry = AFile.Find(h.Handle);
      names.push_back(entry ? Name(AFile, *entry) : "<missing " + std::to_string(h.Handle) + ">");
    }
  return names;
}

}  // namespace dwgobjects_test

using namespace dwgobjects_test;

TEST(DWGObjects, AnEmptyDrawingIsACompleteFileWhoseRecordsAreFramedAsReadersExpect)
{
  auto picture = qtest::NewDWGPicture();
  const std::vector<uint8_t> file = SaveObjects(*picture);
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();
  EXPECT_EQ(records.Check.ObjectsChecked, records.Check.Map.size());

  std::map<int, int> types;
  for (const auto& [handle, record] : records.Records) {
    ++types[record.Type];
    // The handle stream starts inside the record, after the frame.
    EXPECT_GT(record.HandleStream, record.AfterFrame) << "record " << handle;
    EXPECT_LE(record.HandleStream, record.DataStart + uint64_t(record.Size) * 8) << "record " << handle;
    // Every reference names a record of the file or is null.
    for (const TkvDWGHandle& h : record.Handles)
      EXPECT_TRUE(h.Handle == 0 || records.Find(h.Handle)) << "record " << handle << " names " << h.Handle;
  }
  for (int control : {48, 50, 52, 56, 60, 62, 64, 66, 68, 70}) EXPECT_EQ(types[control], 1) << "control " << control;
  EXPECT_EQ(types[49], 2);  // *MODEL_SPACE and *PAPER_SPACE
  EXPECT_EQ(types[4], 2);
  EXPECT_EQ(types[5], 2);
  EXPECT_EQ(types[65], 1);
  EXPECT_EQ(types[67], 1);  // ACAD

  EXPECT_EQ(ControlEntries(records, 50), std::vector<std::string>{"0"});
  EXPECT_EQ(ControlEntries(records, 52), std::vector<std::string>{"STANDARD"});
  EXPECT_EQ(ControlEntries(records, 68), std::vector<std::string>{"STANDARD"});
  EXPECT_EQ(ControlEntries(records, 66), std::vector<std::string>{"ACAD"});
  EXPECT_EQ(ControlEntries(records, 64), std::vector<std::string>{"*ACTIVE"});
  EXPECT_TRUE(ControlEntries(records, 48).empty());
  // The made-up entries are in the file, not in the document.
  for (auto [section, name] : {std::pair{csLayers, u"0"}, std::pair{csStyles, u"STANDARD"},
                                std::pair{csLTypes, u"BYLAYER"}, std::pair{csDimStyles, u"STANDARD"}}) {
    const TkvDXFGroup* table = picture->GetConverter()->GetSection(section);
    EXPECT_TRUE(!table || !table->FindEntByName(name)) << UnicodeToUtf8(name);
  }

  // The LTYPE control ends with BYBLOCK, then BYLAYER.
  const auto ltypeControl = records.OfType(56);
  ASSERT_EQ(ltypeControl.size(), 1u);
  const auto& lt = ltypeControl[0]->Handles;
  ASSERT_GE(lt.size(), 4u);
  EXPECT_EQ(lt[lt.size() - 2].Code, 3);
  EXPECT_EQ(Name(records, *records.Find(lt[lt.size() - 2].Handle)), "BYBLOCK");
  EXPECT_EQ(Name(records, *records.Find(lt[lt.size() - 1].Handle)), "BYLAYER");

  // The block headers: names and the first/last entity of the (empty) spaces.
  std::set<std::string> headers;
  for (const qtest::TDWGRecordView* header : records.OfType(49)) headers.insert(Name(records, *header));
  EXPECT_EQ(headers, (std::set<std::string>{"*MODEL_SPACE", "*PAPER_SPACE"}));
}

TEST(DWGObjects, TheNamedObjectDictionaryListsItsDictionariesWithoutBlankOrDanglingEntries)
{
  auto picture = qtest::NewDWGPicture();
  const std::vector<uint8_t> file = SaveObjects(*picture);
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();
  const auto dictionaries = records.OfType(42);
  ASSERT_FALSE(dictionaries.empty());
  // The named-object dictionary is the one without an owner.
  const qtest::TDWGRecordView* named = nullptr;
  for (const qtest::TDWGRecordView* d : dictionaries)
    if (d->Handles.size() >= 1 && d->Handles[0].Handle == 0) named = d;
  ASSERT_NE(named, nullptr);
  TdwgBitStream bits = records.Data(*named);
  const int32_t count = bits.ReadBL();
  EXPECT_EQ(bits.ReadBS(), 1);
  EXPECT_EQ(bits.ReadRC(), 0);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(qtest::DWGViewText(bits));
  EXPECT_EQ(names, (std::vector<std::string>{"ACAD_GROUP", "ACAD_MATERIAL", "ACAD_MLINESTYLE", "ACAD_LAYOUT",
                                             "ACAD_SCALELIST", "AcDbVariableDictionary", "ACAD_MLEADERSTYLE",
                                             "ACAD_WIPEOUT_VARS", "DWGPROPS", "ACAD_IMAGE_DICT"}));
  ASSERT_EQ(named->Handles.size(), static_cast<size_t>(2 + count));
  for (int i = 0; i < count; ++i) {
    const TkvDWGHandle& entry = named->Handles[static_cast<size_t>(2 + i)];
    EXPECT_EQ(entry.Code, 2);
    const qtest::TDWGRecordView* object = records.Find(entry.Handle);
    ASSERT_NE(object, nullptr) << names[static_cast<size_t>(i)];
    // Each points back at the named-object dictionary as its owner.
    ASSERT_FALSE(object->Handles.empty());
    EXPECT_EQ(object->Handles[0].Handle, named->Handle) << names[static_cast<size_t>(i)];
  }

  // ACAD_LAYOUT holds "Model" and the made-up "Layout1".
  const qtest::TDWGRecordView* layouts = records.Find(named->Handles[2 + 3].Handle);
  ASSERT_NE(layouts, nullptr);
  TdwgBitStream lbits = records.Data(*layouts);
  ASSERT_EQ(lbits.ReadBL(), 2);
  lbits.ReadBS();
  lbits.ReadRC();
  EXPECT_EQ(qtest::DWGViewText(lbits), "Model");
  EXPECT_EQ(qtest::DWGViewText(lbits), "Layout1");
}
