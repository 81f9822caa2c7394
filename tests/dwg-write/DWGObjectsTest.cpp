// The writer's object records: whole files of an empty drawing under the container check, every record's frame, the
// header variables against the R2000 table, tables and blocks, the named-object dictionary, extended data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <algorithm>
#include <set>
#include <sstream>

#include "DWGRecordView.h"
#include "document/DXFConvDictionaries.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayers.h"
#include "support/DrawingCompare.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvMLines.h"
#include "dwg-read/DWGBits.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionDWG.h"
#include "support/DWGWriterProbe.h"
#include "support/TestSupport.h"
#include "dwg-read/DWGImage.h"
#include "text/DXFConvTableStyles.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"

namespace dwgobjects_test {

// The real writer with the test clock, and its inner steps reachable.
class TObjectsWriter : public TkvCADtoDWG {
public:
  explicit TObjectsWriter(TkvCADImage* APicture) : TkvCADtoDWG(APicture) {}
  using TkvCADtoDWG::GetAppIdHandle;
  using TkvCADtoDWG::WriteDWGExtendedData;
  using TkvCADtoDWG::WriteExtDataItem;
  // The registry itself is handed out by reference, not a copy, so a test sees what the writer has
  // created so far: the test of the extended data blocks counts the APPIDs in it after writing.
  TkvDWGCreatedElements& Created() { return FCreatedElements; }

protected:
  // A fixed clock makes the dates in the file repeatable. The header test works out its TDCREATE
  // and TDUPDATE values from this same time, so the two must keep sharing it.
  TkvDateTime CurrentDateTime() const override { return qtest::DWGTestTime(); }
};

// Writes the picture to a DWG in memory with a new writer for each call, so no state passes from
// one save to the next. ASetUp gets that writer before the save, which is the moment to give it
// document properties; AWarnings, when given, has its former contents replaced.
std::vector<uint8_t> SaveObjects(TkvCADImage& APicture, const std::function<void(TObjectsWriter&)>& ASetUp = {},
                                 std::vector<UnicodeString>* AWarnings = nullptr)
{
  TObjectsWriter writer(&APicture);
  // An empty std::function tests false, so the default argument means no set-up; calling it
  // unchecked would throw std::bad_function_call.
  if (ASetUp) ASetUp(writer);
  std::vector<uint8_t> file = qtest::SaveDWG(writer);
  // The warnings belong to the local writer and go away with it at the return, so they are copied
  // out here, after the save that raises them.
  if (AWarnings) AWarnings->assign(writer.Warnings().begin(), writer.Warnings().end());
  return file;
}

// Reads the first text of a record's data. That is the name only for kinds whose data begin with
// it, such as table entries and block headers. A BLOCK record puts its common entity data first,
// so a test that wants its name has to read past those fields itself.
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
  // Zero controls or several give a one-element list such as "<2 controls>" in place of names, so
  // the caller's comparison fails with a readable message instead of an index out of range.
  if (controls.size() != 1) return {"<" + std::to_string(controls.size()) + " controls>"};
  // The code tells a list entry from the handles around it. In the LTYPE control BYBLOCK is held
  // with code 3, so it does not show up in the list this returns, and a place counted in the list
  // does not count it.
  for (const TkvDWGHandle& h : controls[0]->Handles)
    if (h.Code == 2) {
      const qtest::TDWGRecordView* entry = AFile.Find(h.Handle);
      // A handle that leads to no record becomes a "<missing ...>" text. The list keeps its length
      // and order, and the failure message shows which reference dangles.
      names.push_back(entry ? Name(AFile, *entry) : "<missing " + std::to_string(h.Handle) + ">");
    }
  return names;
}

// The keys of a DICTIONARY record, in order.
std::vector<std::string> DictionaryKeys(const qtest::TDWGRecords& AFile, const qtest::TDWGRecordView& ARecord)
{
  // The data are a packed run of bits with no index: count, a BS, an RC, then the texts. The two
  // middle fields are read just to move the position; leaving one out would make the first key
  // start at the wrong bit.
  TdwgBitStream bits = AFile.Data(ARecord);
  const int32_t count = bits.ReadBL();
  bits.ReadBS();
  bits.ReadRC();
  std::vector<std::string> keys;
  for (int i = 0; i < count; ++i) keys.push_back(qtest::DWGViewText(bits));
  return keys;
}

// Every DICTIONARY record of the file holds each key once, letter case ignored (readers find an entry by its key).
void ExpectEachKeyOnce(const qtest::TDWGRecords& AFile)
{
  // A set takes a key once, so insert() answers false in its second member at a repeat. Keys are
  // upper-cased as Unicode before they go in, which makes "HIDETEXT" and "hidetext" collide. The
  // check is an EXPECT, so one run reports the repeats of all dictionaries.
  for (const qtest::TDWGRecordView* dictionary : AFile.OfType(42)) {
    std::set<std::string> keys;
    for (const std::string& key : DictionaryKeys(AFile, *dictionary))
      EXPECT_TRUE(keys.insert(UnicodeToUtf8(UpperCase(Utf8ToUnicode(key)))).second)
          << "the DICTIONARY " << std::hex << dictionary->Handle << " holds " << key << " twice";
  }
}

}  // namespace dwgobjects_test

using namespace dwgobjects_test;

// The base case for the other tests: nothing is drawn, so each record found is one the writer has
// to supply itself. It checks the frames and references first, then the number of records by type,
// and last the names in the tables.
TEST(DWGObjects, AnEmptyDrawingIsACompleteFileWhoseRecordsAreFramedAsReadersExpect)
{
  auto picture = qtest::NewDWGPicture();
  const std::vector<uint8_t> file = SaveObjects(*picture);
  const qtest::TDWGRecords records(file);
  // An ASSERT, since the checks below read records through the object map and the frames; with
  // those broken they would report noise. The summary prints what the container check found.
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();
  // The number of records checked must equal the number of map entries: a map entry whose object
  // was passed over would otherwise go unnoticed.
  EXPECT_EQ(records.Check.ObjectsChecked, records.Check.Map.size());

  std::map<int, int> types;
  for (const auto& [handle, record] : records.Records) {
    ++types[record.Type];
    // The handle stream starts inside the record, after the frame (right after it in a plot style's placeholder,
    // which holds no data of its own).
    if (record.Type == 80)
      EXPECT_EQ(record.HandleStream, record.AfterFrame) << "record " << handle;
    else
      EXPECT_GT(record.HandleStream, record.AfterFrame) << "record " << handle;
    // Positions are counted in bits and Size in bytes, hence the factor of 8. Equality is allowed:
    // the handle stream may begin at the very end of the record's bytes.
    EXPECT_LE(record.HandleStream, record.DataStart + uint64_t(record.Size) * 8) << "record " << handle;
    // Every reference names a record of the file or is null.
    for (const TkvDWGHandle& h : record.Handles)
      EXPECT_TRUE(h.Handle == 0 || records.Find(h.Handle)) << "record " << handle << " names " << h.Handle;
  }
  // These are the type numbers of the table controls. Indexing the map with a type that did not
  // occur creates a count of 0, so a control left out fails here as 0 against 1.
  for (int control : {48, 50, 52, 56, 60, 62, 64, 66, 68, 70}) EXPECT_EQ(types[control], 1) << "control " << control;
  EXPECT_EQ(types[49], 2);  // *MODEL_SPACE and *PAPER_SPACE
  // The next two counts are the BLOCK and ENDBLK records: one pair for each of the two block
  // headers counted above.
  EXPECT_EQ(types[4], 2);
  EXPECT_EQ(types[5], 2);
  EXPECT_EQ(types[65], 1);
  EXPECT_EQ(types[67], 1);  // ACAD

  EXPECT_EQ(ControlEntries(records, 50), std::vector<std::string>{"0"});
  EXPECT_EQ(ControlEntries(records, 52), std::vector<std::string>{"STANDARD"});
  EXPECT_EQ(ControlEntries(records, 68), std::vector<std::string>{"STANDARD"});
  EXPECT_EQ(ControlEntries(records, 66), std::vector<std::string>{"ACAD"});
  EXPECT_EQ(ControlEntries(records, 64), std::vector<std::string>{"*ACTIVE"});
  // Two block headers exist, yet the control lists none: model space and the main paper space are
  // kept out of its code 2 entries.
  EXPECT_TRUE(ControlEntries(records, 48).empty());
  // The made-up entries are in the file, not in the document.
  for (auto [section, name] : {std::pair{csLayers, u"0"}, std::pair{csStyles, u"STANDARD"},
                                std::pair{csLTypes, u"BYLAYER"}, std::pair{csDimStyles, u"STANDARD"}}) {
    // A document may have no such section at all, which also proves that the save added nothing to
    // it; hence a null table passes.
    const TkvDXFGroup* table = picture->GetConverter()->GetSection(section);
    EXPECT_TRUE(!table || !table->FindEntByName(name)) << UnicodeToUtf8(name);
  }

  // The LTYPE control ends with BYBLOCK, then BYLAYER.
  const auto ltypeControl = records.OfType(56);
  ASSERT_EQ(ltypeControl.size(), 1u);
  const auto& lt = ltypeControl[0]->Handles;
  // The checks below index from the end of the list, and the ones before rely on the null owner
  // and the extension dictionary in front: two handles at the start and two at the end make four.
  ASSERT_GE(lt.size(), 4u);
  EXPECT_EQ(lt[lt.size() - 2].Code, 3);
  EXPECT_EQ(Name(records, *records.Find(lt[lt.size() - 2].Handle)), "BYBLOCK");
  EXPECT_EQ(Name(records, *records.Find(lt[lt.size() - 1].Handle)), "BYLAYER");

  // The block headers: names and the first/last entity of the (empty) spaces.
  std::set<std::string> headers;
  // A set hides repeats, so it proves the names only; that there are two headers is proved by the
  // count of type 49 above.
  for (const qtest::TDWGRecordView* header : records.OfType(49)) headers.insert(Name(records, *header));
  EXPECT_EQ(headers, (std::set<std::string>{"*MODEL_SPACE", "*PAPER_SPACE"}));
}

// Follows the root dictionary both ways: from each key to the object its handle names, and from
// that object back to the root as its owner. The list of keys is compared in order, because the
// handles are matched to the keys by place.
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
  // The first handle of a dictionary is its owner, and the root has a null one. The size is tested
  // first, as a record without handles has no element 0 to look at.
  for (const qtest::TDWGRecordView* d : dictionaries)
    if (d->Handles.size() >= 1 && d->Handles[0].Handle == 0) named = d;
  ASSERT_NE(named, nullptr);
  TdwgBitStream bits = records.Data(*named);
  const int32_t count = bits.ReadBL();
  EXPECT_EQ(bits.ReadBS(), 1);
  EXPECT_EQ(bits.ReadRC(), 0);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(qtest::DWGViewText(bits));
  // The exact list and order for an empty drawing. A dictionary added to or dropped from the
  // writer's set changes this list, and also the fixed place 3 of ACAD_LAYOUT used further down.
  EXPECT_EQ(names, (std::vector<std::string>{"ACAD_GROUP", "ACAD_MATERIAL", "ACAD_MLINESTYLE", "ACAD_LAYOUT",
                                             "ACAD_SCALELIST", "AcDbVariableDictionary", "ACAD_MLEADERSTYLE",
                                             "ACAD_WIPEOUT_VARS", "DWGPROPS", "ACAD_IMAGE_DICT",
                                             "ACAD_PLOTSTYLENAME"}));
  // Owner and extension dictionary come before the entries, so entry i has its handle at 2 + i:
  // ACAD_LAYOUT, key 3 counted from 0, has handle 5. The exact size also shows that no handle is
  // left over without a key.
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

  ExpectEachKeyOnce(records);

  // ACAD_LAYOUT holds "Model" and the made-up "Layout1".
  const qtest::TDWGRecordView* layouts = records.Find(named->Handles[2 + 3].Handle);
  ASSERT_NE(layouts, nullptr);
  TdwgBitStream lbits = records.Data(*layouts);
  // The count is read inside the assertion, and the read moves the stream on; the two reads after
  // it pass the fields between the count and the first key.
  ASSERT_EQ(lbits.ReadBL(), 2);
  lbits.ReadBS();
  lbits.ReadRC();
  EXPECT_EQ(qtest::DWGViewText(lbits), "Model");
  EXPECT_EQ(qtest::DWGViewText(lbits), "Layout1");
}

// The dictionaries a drawing keeps of its own beside the writer's: a dictionary of XRECORDs that the table styles'
// dictionary holds goes with the writer's ACAD_TABLESTYLE, which the named-object dictionary lists once; and of two
// entries of one key (letter case ignored), the writer's variable HIDETEXT and the drawing's XRECORD "hidetext" in
// its variables' dictionary, the first is written under its key, the second under a key made unique ("hidetext (2)"),
// with a warning.
TEST(DWGObjects, EachDictionaryHoldsAKeyOnce)
{
  auto picture = qtest::NewDWGPicture();
  TkvDXFConverter* document = picture->GetConverter();
  TkvDXFGroup* objects = document->GetSection(csObjects);
  ASSERT_TRUE(objects);
  // Makes an XRECORD of that name in the dictionary and puts one 16-bit item in it, so that it has
  // data to write. Answers false when no XRECORD came back, and the ASSERT_TRUE around each call
  // then stops the test.
  const auto xrecord = [document](TkvDXFEntity* ADictionary, const char16_t* AName) {
    auto* record = EntityAs<TkvDXFXRecord>(document->NewNamedEntity(ADictionary, TkvDXFXRecord::StaticClass(), AName));
    if (record) record->GetData().AddInt16(70, 5, 1070);
    return record != nullptr;
  };
  ASSERT_TRUE(xrecord(document->NewNamedEntity(objects, TkvDXFDictionary::StaticClass(), u"AcDbVariableDictionary"),
                      u"hidetext"));
  // The style is asked for before the dictionary "RT" is added to the same section. The order
  // matters to the test: the written ACAD_TABLESTYLE is expected to list "Standard" first and "RT"
  // second.
  ASSERT_TRUE(document->TableStyleByName(u"Standard"));
  // Nothing is expected to be renamed here: "RT" is a dictionary standing among the table styles,
  // and it must come out as an entry of ACAD_TABLESTYLE without a second ACAD_TABLESTYLE key in
  // the root.
  ASSERT_TRUE(xrecord(
      document->NewNamedEntity(document->GetSection(csTableStyles), TkvDXFDictionary::StaticClass(), u"RT"),
      u"TRIP"));

  std::vector<UnicodeString> warnings;
  const std::vector<uint8_t> file = SaveObjects(*picture, {}, &warnings);
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();
  ExpectEachKeyOnce(records);
  const qtest::TDWGRecordView* named = nullptr;
  for (const qtest::TDWGRecordView* d : records.OfType(42))
    if (!d->Handles.empty() && d->Handles[0].Handle == 0) named = d;
  ASSERT_NE(named, nullptr);
  const std::vector<std::string> keys = DictionaryKeys(records, *named);
  // Finds the record behind a key of the root dictionary: the key's place plus the two leading
  // handles gives the handle, so a key at place 4 is looked up at handle 6. Null means that the
  // key is absent or its handle leads nowhere.
  const auto dictionaryOf = [&](const std::string& AKey) -> const qtest::TDWGRecordView* {
    const auto at = std::find(keys.begin(), keys.end(), AKey);
    return at == keys.end() ? nullptr : records.Find(named->Handles[static_cast<size_t>(2 + (at - keys.begin()))].Handle);
  };
  // ACAD_TABLESTYLE lists the style and the drawing's dictionary of XRECORDs.
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "ACAD_TABLESTYLE"), 1);
  const qtest::TDWGRecordView* styles = dictionaryOf("ACAD_TABLESTYLE");
  ASSERT_NE(styles, nullptr);
  EXPECT_EQ(DictionaryKeys(records, *styles), (std::vector<std::string>{"Standard", "RT"}));
  const qtest::TDWGRecordView* variables = dictionaryOf("AcDbVariableDictionary");
  ASSERT_NE(variables, nullptr);
  // The writer's own variables come first and keep their keys; the drawing's "hidetext" meets
  // HIDETEXT, differing in letter case alone, and gets the number 2. Its own spelling is kept in
  // the new key.
  EXPECT_EQ(DictionaryKeys(records, *variables),
            (std::vector<std::string>{"CANNOSCALE", "DIMASSOC", "HIDETEXT", "hidetext (2)"}));
  // One warning and no more: taking the drawing's dictionaries into the writer's is silent, and
  // just the renamed entry is reported.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find(u"the entry \"hidetext\" was written as \"hidetext (2)\": the dictionary holds that key "
                             u"already"),
            UnicodeString::npos)
      << UnicodeToUtf8(warnings[0]);
}

namespace dwgobjects_test {

// A layer whose extended data the test gives.
class TEEDLayer : public TkvDXFLayer {
public:
  // Filled directly by the test. The override below copies it out and answers whether it holds an
  // item, so a layer with empty Data reports that it has no extended data.
  TkvCADExtendedData Data;
  bool GetExtData(TkvCADExtendedData& AData) const override
  {
    AData.AssignData(&Data);
    return Data.DataCount() > 0;
  }
};

// The contents of a bit buffer as bytes, for comparison with a literal list. It suits items that
// begin on a byte boundary, as they do in a buffer that was empty before the item was written.
std::vector<uint8_t> BytesOf(const TkvDWGBits& ABits)
{
  const auto bytes = ABits.Bytes();
  return {bytes.begin(), bytes.end()};
}

// Gives each double as its eight bytes in the host's memory order, which on a little-endian
// machine is the order of a raw double in a DWG. Three values make 24 bytes.
std::vector<uint8_t> RDBytes(std::initializer_list<double> AValues)
{
  std::vector<uint8_t> out;
  for (double v : AValues) {
    uint8_t b[8];
    std::memcpy(b, &v, 8);
    out.insert(out.end(), b, b + 8);
  }
  return out;
}

// A is taken by value and extended, so the caller's vector stays as it was; this lets the table of
// cases join a literal prefix and computed bytes in one expression.
std::vector<uint8_t> Cat(std::vector<uint8_t> A, const std::vector<uint8_t>& B)
{
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

}  // namespace dwgobjects_test

// Runs a table of single items through the writer. Each row adds an item with its group code and
// gives the exact bytes expected; rows with no bytes are items whose value does not suit the
// group, which have to be refused.
TEST(DWGObjects, ExtendedDataItemsAreEncodedByTheirGroupCode)
{
  auto picture = qtest::NewDWGPicture();
  // The code page decides how text is written. Under 1252 the letter U+00E9 is the single byte
  // 0xE9, while U+0416 has no place in it and comes out as the seven characters \U+0416; with the
  // one byte this gives the length 8 in that row.
  picture->GetConverter()->SetCodePage(1252);
  TObjectsWriter writer(picture.get());
  const uint8_t cp = static_cast<uint8_t>(writer.GetDWGCodePage());
  // Longer than the 255 characters a text item takes: the row that uses it expects the length byte
  // 0xFF followed by exactly 255 letters.
  const std::string longText(300, 'x');
  // One container gathers the items of all rows. It is not cleared between rows, so the item under
  // test is the last one, at DataCount() - 1.
  TkvCADExtendedData d;
  struct TCase {
    std::function<int()> Add;  // adds the item, answers its code
    std::vector<uint8_t> Expected;  // empty: the item is dropped
  };
  // In the expected bytes the first is the group code less 1000: 1071 gives 0x47. Handles (1003,
  // 1005) take eight bytes, highest first; 16-bit and 32-bit numbers go lowest first, so 300 is 2C
  // 01. Values are converted where they can be: the text "2.5" becomes a double, a 2D point gets Z
  // 0. Where they cannot, the item is dropped: "XYZ" is no handle, "0A0" has an odd number of
  // digits, 70000 does not fit 16 bits.
  const std::vector<TCase> cases = {
      {[&] { return d.AddString(1000, u"Ab", 1000), 1000; }, {0x00, 0x02, 0x00, cp, 'A', 'b'}},
      {[&] { return d.AddString(1000, u"\u00E9\u0416", 1000), 1000; },
       {0x00, 0x08, 0x00, cp, 0xE9, '\\', 'U', '+', '0', '4', '1', '6'}},
      {[&] { return d.AddString(1000, Utf8ToUnicode(longText), 1000), 1000; },
       Cat({0x00, 0xFF, 0x00, cp}, std::vector<uint8_t>(255, 'x'))},
      {[&] { return d.AddInt(1000, 42, 1000), 1000; }, {0x00, 0x02, 0x00, cp, '4', '2'}},
      {[&] { return d.AddString(1002, u"{", 1002), 1002; }, {0x02, 0x00}},
      {[&] { return d.AddString(1002, u"}", 1002), 1002; }, {0x02, 0x01}},
      {[&] { return d.AddString(1002, u"(", 1002), 1002; }, {}},
      {[&] { return d.AddInt64(1003, 0x1A2B, 1005), 1003; }, {0x03, 0, 0, 0, 0, 0, 0, 0x1A, 0x2B}},
      {[&] { return d.AddString(1005, u"8D", 1005), 1005; }, {0x05, 0, 0, 0, 0, 0, 0, 0, 0x8D}},
      {[&] { return d.AddString(1005, u"XYZ", 1005), 1005; }, {}},
      {[&] {
         // Binary data get one length byte, then the bytes as they are: 3 and then 1, 2, 3. The
         // next row reaches the same form from hexadecimal text, two digits a byte.
         const uint8_t bytes[] = {1, 2, 3};
         return d.AddBinary(1004, 3, bytes, 1004), 1004;
       },
       {0x04, 0x03, 1, 2, 3}},
      {[&] { return d.AddString(1004, u"0A0b", 1004), 1004; }, {0x04, 0x02, 0x0A, 0x0B}},
      {[&] { return d.AddString(1004, u"0A0", 1004), 1004; }, {}},
      {[&] { return d.AddPoint(1010, TFPoint{1, 2, 3}, 1010), 1010; }, Cat({0x0A}, RDBytes({1, 2, 3}))},
      {[&] { return d.AddPoint2D(1011, TF2DPoint{1, 2}, 1011), 1011; }, Cat({0x0B}, RDBytes({1, 2, 0}))},
      {[&] { return d.AddDouble(1010, 1.0, 1010), 1010; }, {}},
      {[&] { return d.AddDouble(1040, 1.5, 1040), 1040; }, Cat({0x28}, RDBytes({1.5}))},
      {[&] { return d.AddString(1041, u"2.5", 1041), 1041; }, Cat({0x29}, RDBytes({2.5}))},
      {[&] { return d.AddString(1042, u"abc", 1042), 1042; }, {}},
      {[&] { return d.AddInt16(1070, 7, 1070), 1070; }, {0x46, 0x07, 0x00}},
      {[&] { return d.AddInt(1070, 300, 1070), 1070; }, {0x46, 0x2C, 0x01}},
      {[&] { return d.AddInt(1070, 70000, 1070), 1070; }, {}},
      {[&] { return d.AddInt(1071, 0x01020304, 1071), 1071; }, {0x47, 0x04, 0x03, 0x02, 0x01}},
      {[&] { return d.AddInt16(1071, 5, 1071), 1071; }, {0x47, 0x05, 0x00, 0x00, 0x00}},
      {[&] { return d.AddInt(1099, 1, 1099), 1099; }, {}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // Add() has to run before the item is written: it appends the item that DataCount() - 1 then
    // names, and it answers the group code to write it under.
    const int code = cases[i].Add();
    // A new buffer for each row, so that the bytes compared are those of this item alone.
    TkvDWGBits bits;
    const bool written = writer.WriteExtDataItem(bits, d, d.DataCount() - 1, code, false);
    // The answer and the bytes are checked apart. A refused item must answer false and must also
    // leave the buffer empty, since a half-written item would shift what follows it in a block.
    EXPECT_EQ(written, !cases[i].Expected.empty()) << "case " << i;
    EXPECT_EQ(BytesOf(bits), cases[i].Expected) << "case " << i;
  }
}

// Shows how items are gathered into blocks: a 1001 item opens a block for the application it
// names, and the items up to the next 1001 belong to it. The result is read back with the reader's
// bit stream instead of being compared byte by byte.
TEST(DWGObjects, ExtendedDataBlocksGoUnderAnAPPIDOfTheirApplication)
{
  auto picture = qtest::NewDWGPicture();
  TObjectsWriter writer(picture.get());
  TObjectPtr<TEEDLayer> layer(new TEEDLayer());
  // Without a leading 1001 item the data is dropped whole: BS 0 alone.
  layer->Data.AddInt16(1070, 1, 1070);
  {
    TkvDWGBits bits;
    writer.WriteDWGExtendedData(bits, layer.get());
    // A BS of 0 is stored as its two-bit code with no value after it, so a size of 2 bits means
    // that nothing but the end mark was written.
    EXPECT_EQ(bits.GetBitSize(), 2);
  }
  // Clears the item that had no application, so that the data now begin with a 1001 item as a
  // block needs.
  layer->Data.Clear();
  layer->Data.AddString(1001, u"ACAD", 1001);
  layer->Data.AddInt16(1070, 1, 1070);
  layer->Data.AddString(1001, u"MYAPP", 1001);
  layer->Data.AddString(1000, u"v", 1000);
  layer->Data.AddString(1001, u"EMPTYAPP", 1001);
  layer->Data.AddObject(1005, layer.get(), 1005);
  TkvDWGBits bits;
  writer.WriteDWGExtendedData(bits, layer.get());
  // The stream gets the exact number of bits written, not a number rounded up to whole bytes, so
  // the last check can compare its position with the true end.
  TdwgBitStream read(bits.Data(), bits.GetBitSize(), 0, acR2000);
  std::vector<std::pair<uint64_t, int32_t>> blocks;
  // Each block is its size in bytes, the handle of its APPID, and that many bytes of items; a size
  // of 0 ends the list. Skipping by the size proves it: a wrong one would make the next size be
  // read from the middle of an item.
  for (int32_t size = read.ReadBS(); size != 0; size = read.ReadBS()) {
    const uint64_t app = read.ReadHandle(0).Handle;
    blocks.emplace_back(app, size);
    read.Skip(uint64_t(size) * 8);
  }
  // Two blocks: ACAD's 3 bytes, MYAPP's 5; the application whose only item cannot be written has none.
  ASSERT_EQ(blocks.size(), 2u);
  // The ACAD block holds one 1070 item: a code byte and a 16-bit value, 3 bytes. The MYAPP block
  // holds the text "v": a code byte, three bytes for length and code page, one letter, 5 bytes.
  // The application's handle is not counted in the size.
  EXPECT_EQ(blocks[0].second, 3);
  EXPECT_EQ(blocks[1].second, 5);
  EXPECT_NE(blocks[0].first, 0u);
  EXPECT_NE(blocks[1].first, 0u);
  // Asked for in lower case, the application written as "ACAD" gives the same handle: the name is
  // found whatever its letter case.
  EXPECT_EQ(blocks[0].first, writer.GetAppIdHandle(u"acad"));
  EXPECT_EQ(blocks[1].first, writer.GetAppIdHandle(u"MYAPP"));
  // Two APPIDs and not three: none was made for EMPTYAPP, whose block was left out. The lookups
  // just above created no further one either.
  EXPECT_EQ(writer.Created().CountOfCode(kvDWGCodeAppId), 2);
  // Reading stops right after the closing zero size, and this must be the last bit written.
  EXPECT_EQ(read.Position(), static_cast<uint64_t>(bits.GetBitSize()));
}

namespace dwgobjects_test {

// One header variable: its name, its bit code and the value expected, as text ("?" when not compared).
struct THeaderItem {
  // Code tells ReadHeaderItem how to read the item, so it has to be right even where Expected is
  // "?": a value that is not compared is still read, to reach the next one.
  std::string Name, Code, Expected;
};

// Numbers are compared as text of at most 12 significant digits, which hides rounding in the last
// bits of a double. Expected and read values both go through here. The form drops trailing zeros,
// so 3.5 gives "3.5" and 1.0 gives "1", as the literals in the table are written.
std::string HeaderNumber(double AValue)
{
  char text[64];
  std::snprintf(text, sizeof text, "%.12g", AValue);
  return text;
}

std::string HeaderPoint(const TFPoint& APoint, bool A3D)
{
  return HeaderNumber(APoint.X) + "," + HeaderNumber(APoint.Y) + (A3D ? "," + HeaderNumber(APoint.Z) : "");
}

// Code and handle together, as in "5:0" for a null handle of code 5, so that a reference to the
// right object with the wrong code fails too.
std::string HeaderHandle(int ACode, uint64_t AHandle) { return std::to_string(ACode) + ":" + std::to_string(AHandle); }

// The value read by the item's code, as text.
std::string ReadHeaderItem(TdwgBitStream& ABits, const std::string& ACode)
{
  // Each branch takes from the stream exactly the bits of its code. Reading goes strictly forward,
  // so the items must be asked for in the order of the file.
  if (ACode == "B") return std::to_string(ABits.ReadBit());
  // The cast makes the value signed: the bits 0xFFFF come out as "-1", which is what the last four
  // items of the header expect.
  if (ACode == "BS") return std::to_string(static_cast<int16_t>(ABits.ReadBS()));
  if (ACode == "BL") return std::to_string(ABits.ReadBL());
  if (ACode == "BD") return HeaderNumber(ABits.ReadBD());
  if (ACode == "TV") return qtest::DWGViewText(ABits);
  // In R2000 a colour of the header is its index alone, stored as a BS, so nothing more is read
  // for it.
  if (ACode == "CMC") return std::to_string(ABits.ReadBS());
  if (ACode == "3BD") return HeaderPoint(ABits.Read3BD(), true);
  if (ACode == "2RD") {
    // The two raw doubles are put into a 3D point with Z 0 to share HeaderPoint; the false leaves
    // Z out of the text.
    const TF2DPoint p = ABits.Read2RD();
    return HeaderPoint(TFPoint{p.X, p.Y, 0}, false);
  }
  if (ACode == "H") {
    const TkvDWGHandle h = ABits.ReadHandle(0);
    return HeaderHandle(h.Code, h.Handle);
  }
  // A code that is not known reads no bits and gives a text that differs from the expected values,
  // so a mistyped code in the table shows at its own item as well as in those after it.
  return "<code " + ACode + ">";
}

}  // namespace dwgobjects_test

// Builds the full list of header items in file order, then walks the section with it. Expected
// values come from three places: constants, the drawing's own header structure, and handles looked
// up in the written records. Since the section has no marks between items, one item too many or
// too few shifts everything behind it.
TEST(DWGObjects, TheHeaderVariablesOfAnEmptyDrawingFollowTheR2000Table)
{
  auto picture = qtest::NewDWGPicture();
  TkvHeadVarStruct& head = picture->GetConverter()->HeadVarStructRef();
  head.DimProps.Txt = 0;   // written as it is: a height of 0 is a value like another
  head.DimProps.LFac = 0;  // written as 1.0
  // These three get values that can be recognised in the output: 3.5 is expected as TEXTSIZE, 34
  // as PDMODE and 4 as INSUNITS.
  head.TextSize = 3.5;
  head.PointDisplayMode = 34;
  head.InsUnits = 4;
  const std::vector<uint8_t> file = SaveObjects(*picture);
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();
  const TkvHeadVarStruct& h = picture->GetConverter()->HeadVarStruct();
  const TkvDimStyle& d = h.DimProps;

  // The handle of the single record of a type, or 0 when there is none or more than one. Used for
  // the controls, of which a file holds one each.
  auto only = [&](int AType) {
    const auto found = records.OfType(AType);
    return found.size() == 1 ? found[0]->Handle : 0;
  };
  // Finds a table entry by type and exact name, letter case included, and answers 0 when there is
  // none. The line type's name is therefore upper-cased by the caller before it is looked up.
  auto named = [&](int AType, const std::string& AName) -> uint64_t {
    for (const qtest::TDWGRecordView* r : records.OfType(AType))
      if (Name(records, *r) == AName) return r->Handle;
    return 0;
  };
  // The dictionaries by the names the named-object dictionary gives them.
  std::map<std::string, uint64_t> dictionaries;
  uint64_t namedObjects = 0;
  for (const qtest::TDWGRecordView* r : records.OfType(42))
    if (!r->Handles.empty() && r->Handles[0].Handle == 0) {
      // Handles of the root's entries start at 2, after owner and extension dictionary. The map is
      // filled by key, and a key that is absent reads later as handle 0.
      namedObjects = r->Handle;
      TdwgBitStream bits = records.Data(*r);
      const int32_t count = bits.ReadBL();
      bits.ReadBS();
      bits.ReadRC();
      for (int i = 0; i < count; ++i) dictionaries[qtest::DWGViewText(bits)] = r->Handles[size_t(2 + i)].Handle;
    }
  uint64_t modelSpace = 0, paperSpace = 0;
  // The conditional picks which variable to assign. A block header that is not *MODEL_SPACE counts
  // as the paper space, which holds for an empty drawing with its two headers.
  for (const qtest::TDWGRecordView* r : records.OfType(49))
    (Name(records, *r) == "*MODEL_SPACE" ? modelSpace : paperSpace) = r->Handle;

  int32_t createDay = 0, createMs = 0, updateDay = 0, updateMs = 0;
  // The creation time expected is 2 ms before the test clock, and the update time is the clock
  // itself. This agrees with the editing times TDINDWG and TDUSRTIMER in the table, both 0 days
  // and 2 ms.
  DateTimeToJulianParts(qtest::DWGTestTime() - std::chrono::milliseconds{2}, createDay, createMs);
  DateTimeToJulianParts(qtest::DWGTestTime(), updateDay, updateMs);
  const std::string z3 = "0,0,0";
  // Turns a flag into its text by indexing: b[false] is "0" and b[true] is "1". A field that is
  // not a plain flag is compared with 0 first, as is done for DIMTIX.
  const std::string b[] = {"0", "1"};

  // The items up to the paper-space UCS, in file order. Name serves the failure message only. "?"
  // marks a value that is not compared, such as HANDSEED and the extents.
  std::vector<THeaderItem> items = {
      {"unknown", "BD", "412148564080"}, {"unknown", "BD", "1"}, {"unknown", "BD", "1"}, {"unknown", "BD", "1"},
      {"unknown", "TV", "m"}, {"unknown", "TV", ""}, {"unknown", "TV", ""}, {"unknown", "TV", ""},
      {"unknown", "BL", "0"}, {"unknown", "BL", "0"}, {"current viewport entity header", "H", HeaderHandle(5, 0)},
      {"DIMASO", "B", "1"}, {"DIMSHO", "B", "1"}, {"PLINEGEN", "B", "0"}, {"ORTHOMODE", "B", "0"},
      {"REGENMODE", "B", "1"}, {"FILLMODE", "B", "1"}, {"QTEXTMODE", "B", "0"}, {"PSLTSCALE", "B", "1"},
      {"LIMCHECK", "B", "0"}, {"USRTIMER", "B", "1"}, {"SKPOLY", "B", "0"}, {"ANGDIR", "B", "0"},
      {"SPLFRAME", "B", "0"}, {"MIRRTEXT", "B", "0"}, {"WORLDVIEW", "B", "1"}, {"TILEMODE", "B", "1"},
      {"PLIMCHECK", "B", "0"}, {"VISRETAIN", "B", "1"}, {"DISPSILH", "B", "0"}, {"PELLIPSE", "B", "0"},
      {"PROXYGRAPHICS", "BS", "1"}, {"TREEDEPTH", "BS", "3020"}, {"LUNITS", "BS", "2"}, {"LUPREC", "BS", "4"},
      {"AUNITS", "BS", "0"}, {"AUPREC", "BS", "0"}, {"ATTMODE", "BS", std::to_string(int(h.AttMode))},
      {"PDMODE", "BS", "34"}, {"USERI1", "BS", "0"}, {"USERI2", "BS", "0"}, {"USERI3", "BS", "0"},
      {"USERI4", "BS", "0"}, {"USERI5", "BS", "0"}, {"SPLINESEGS", "BS", "8"}, {"SURFU", "BS", "6"},
      {"SURFV", "BS", "6"}, {"SURFTYPE", "BS", "6"}, {"SURFTAB1", "BS", "6"}, {"SURFTAB2", "BS", "6"},
      {"SPLINETYPE", "BS", "6"}, {"SHADEDGE", "BS", "3"}, {"SHADEDIF", "BS", "70"}, {"UNITMODE", "BS", "0"},
      {"MAXACTVP", "BS", "64"}, {"ISOLINES", "BS", "4"}, {"CMLJUST", "BS", "0"}, {"TEXTQLTY", "BS", "50"},
      {"LTSCALE", "BD", HeaderNumber(h.LTScale)}, {"TEXTSIZE", "BD", "3.5"}, {"TRACEWID", "BD", "1"},
      {"SKETCHINC", "BD", "1"}, {"FILLETRAD", "BD", HeaderNumber(h.FilletRadius)}, {"THICKNESS", "BD", "0"},
      {"ANGBASE", "BD", "0"}, {"PDSIZE", "BD", HeaderNumber(h.PointDisplaySize)}, {"PLINEWID", "BD", "0"},
      {"USERR1", "BD", "0"}, {"USERR2", "BD", "0"}, {"USERR3", "BD", "0"}, {"USERR4", "BD", "0"},
      {"USERR5", "BD", "0"}, {"CHAMFERA", "BD", "0"}, {"CHAMFERB", "BD", "0"}, {"CHAMFERC", "BD", "0"},
      {"CHAMFERD", "BD", "0"}, {"FACETRES", "BD", "0.5"}, {"CMLSCALE", "BD", "20"},
      {"CELTSCALE", "BD", HeaderNumber(h.CELTScale)}, {"MENUNAME", "TV", "."},
      {"TDCREATE day", "BL", std::to_string(createDay)}, {"TDCREATE ms", "BL", std::to_string(createMs)},
      {"TDUPDATE day", "BL", std::to_string(updateDay)}, {"TDUPDATE ms", "BL", std::to_string(updateMs)},
      {"TDINDWG day", "BL", "0"}, {"TDINDWG ms", "BL", "2"}, {"TDUSRTIMER day", "BL", "0"},
      {"TDUSRTIMER ms", "BL", "2"}, {"CECOLOR", "CMC", std::to_string(ColorCADToACI(h.CEColor))},
      {"HANDSEED", "H", "?"}, {"CLAYER", "H", HeaderHandle(5, named(51, UnicodeToUtf8(h.CLayer)))},
      {"TEXTSTYLE", "H", HeaderHandle(5, named(53, UnicodeToUtf8(h.TextStyle)))},
      {"CELTYPE", "H", HeaderHandle(5, named(57, UnicodeToUtf8(UpperCase(h.CELType))))},
      {"DIMSTYLE", "H", HeaderHandle(5, named(69, UnicodeToUtf8(h.DimStyle)))},
      {"CMLSTYLE", "H", HeaderHandle(5, 0)}, {"PSVPSCALE", "BD", "0"}, {"PINSBASE", "3BD", z3},
      {"PEXTMIN", "3BD", "?"}, {"PEXTMAX", "3BD", "?"}, {"PLIMMIN", "2RD", "?"}, {"PLIMMAX", "2RD", "?"},
      {"PELEVATION", "BD", "0"}, {"PUCSORG", "3BD", z3}, {"PUCSXDIR", "3BD", "1,0,0"},
      {"PUCSYDIR", "3BD", "0,1,0"}, {"PUCSNAME", "H", HeaderHandle(5, 0)},
      {"PUCSORTHOREF", "H", HeaderHandle(5, 0)}, {"PUCSORTHOVIEW", "BS", "0"},
      {"PUCSBASE", "H", HeaderHandle(5, 0)}};
  // The six origins of the orthographic views follow the UCS items, first for paper space here and
  // then again for model space below.
  for (const char* side : {"TOP", "BOTTOM", "LEFT", "RIGHT", "FRONT", "BACK"})
    items.push_back({std::string("PUCSORG") + side, "3BD", z3});
  const std::vector<THeaderItem> model = {
      {"INSBASE", "3BD", HeaderPoint(h.InsBase, true)}, {"EXTMIN", "3BD", "?"}, {"EXTMAX", "3BD", "?"},
      {"LIMMIN", "2RD", "?"}, {"LIMMAX", "2RD", "?"}, {"ELEVATION", "BD", "0"},
      {"UCSORG", "3BD", HeaderPoint(h.UCSORG, true)}, {"UCSXDIR", "3BD", HeaderPoint(h.UCSXDir, true)},
      {"UCSYDIR", "3BD", HeaderPoint(h.UCSYDir, true)}, {"UCSNAME", "H", HeaderHandle(5, 0)},
      {"UCSORTHOREF", "H", HeaderHandle(5, 0)}, {"UCSORTHOVIEW", "BS", "0"}, {"UCSBASE", "H", HeaderHandle(5, 0)}};
  items.insert(items.end(), model.begin(), model.end());
  for (const char* side : {"TOP", "BOTTOM", "LEFT", "RIGHT", "FRONT", "BACK"})
    items.push_back({std::string("UCSORG") + side, "3BD", z3});
  // The dimension variables, most of them taken from the drawing's style. DIMTXT stays the 0 set
  // above while DIMLFAC, set to 0 as well, is expected as 1: a zero is replaced for one and kept
  // for the other.
  const std::vector<THeaderItem> dims = {
      {"DIMPOST", "TV", UnicodeToUtf8(d.Post)}, {"DIMAPOST", "TV", UnicodeToUtf8(d.APost)},
      {"DIMSCALE", "BD", HeaderNumber(d.Scale)}, {"DIMASZ", "BD", HeaderNumber(d.Asz)},
      {"DIMEXO", "BD", HeaderNumber(d.Exo)}, {"DIMDLI", "BD", "3.75"}, {"DIMEXE", "BD", HeaderNumber(d.Exe)},
      {"DIMRND", "BD", "0"}, {"DIMDLE", "BD", "0"}, {"DIMTP", "BD", "0"}, {"DIMTM", "BD", "0"},
      {"DIMTOL", "B", "0"}, {"DIMLIM", "B", "0"}, {"DIMTIH", "B", b[d.Tih]}, {"DIMTOH", "B", b[d.Toh]},
      {"DIMSE1", "B", b[d.SE1]}, {"DIMSE2", "B", b[d.SE2]}, {"DIMTAD", "BS", std::to_string(d.Tad)},
      {"DIMZIN", "BS", "8"}, {"DIMAZIN", "BS", "0"}, {"DIMTXT", "BD", "0"}, {"DIMCEN", "BD", HeaderNumber(d.Cen)},
      {"DIMTSZ", "BD", "0"}, {"DIMALTF", "BD", HeaderNumber(d.AltF)}, {"DIMLFAC", "BD", "1"}, {"DIMTVP", "BD", "0"},
      {"DIMTFAC", "BD", "1"}, {"DIMGAP", "BD", HeaderNumber(d.Gap)}, {"DIMALTRND", "BD", "0"},
      {"DIMALT", "B", b[d.Alt]}, {"DIMALTD", "BS", "3"}, {"DIMTOFL", "B", "1"}, {"DIMSAH", "B", "0"},
      {"DIMTIX", "B", b[d.Tix != 0]}, {"DIMSOXD", "B", "0"}, {"DIMCLRD", "CMC", std::to_string(ColorCADToACI(d.ClrD))},
      {"DIMCLRE", "CMC", std::to_string(ColorCADToACI(d.ClrE))},
      {"DIMCLRT", "CMC", std::to_string(ColorCADToACI(d.ClrT))}, {"DIMADEC", "BS", "0"},
      {"DIMDEC", "BS", std::to_string(d.Dec)}, {"DIMTDEC", "BS", "2"}, {"DIMALTU", "BS", "2"},
      {"DIMALTTD", "BS", "3"}, {"DIMAUNIT", "BS", "0"}, {"DIMFRAC", "BS", "0"}, {"DIMLUNIT", "BS", "2"},
      {"DIMDSEP", "BS", "44"}, {"DIMTMOVE", "BS", "0"}, {"DIMJUST", "BS", "0"}, {"DIMSD1", "B", b[d.SD1]},
      {"DIMSD2", "B", b[d.SD2]}, {"DIMTOLJ", "BS", "0"}, {"DIMTZIN", "BS", "8"}, {"DIMALTZ", "BS", "0"},
      {"DIMALTTZ", "BS", "0"}, {"DIMUPT", "B", "0"}, {"DIMATFIT", "BS", "3"},
      {"DIMTXSTY", "H", HeaderHandle(5, named(53, UnicodeToUtf8(h.DimTextStyle)))},
      {"DIMLDRBLK", "H", HeaderHandle(5, 0)}, {"DIMBLK", "H", HeaderHandle(5, 0)}, {"DIMBLK1", "H", HeaderHandle(5, 0)},
      {"DIMBLK2", "H", HeaderHandle(5, 0)}, {"DIMLWD", "BS", "?"}, {"DIMLWE", "BS", "?"}};
  items.insert(items.end(), dims.begin(), dims.end());
  // The controls in the order the header lists them, with the type number of each record. The
  // order is part of the check, because the handles are read one after another.
  const std::pair<const char*, int> controls[] = {{"BLOCK", 48}, {"LAYER", 50}, {"STYLE", 52}, {"LTYPE", 56},
                                                  {"VIEW", 60},  {"UCS", 62},   {"VPORT", 64}, {"APPID", 66},
                                                  {"DIMSTYLE", 68}, {"VIEWPORT ENTITY HEADER", 70}};
  // The controls are referenced with code 3, and so is the root dictionary further down; the other
  // references in this table use code 5.
  for (const auto& [name, type] : controls)
    items.push_back({std::string(name) + " control", "H", HeaderHandle(3, only(type))});
  const std::vector<THeaderItem> rest = {
      {"ACAD_GROUP", "H", HeaderHandle(5, dictionaries["ACAD_GROUP"])},
      {"ACAD_MLINESTYLE", "H", HeaderHandle(5, dictionaries["ACAD_MLINESTYLE"])},
      {"named objects", "H", HeaderHandle(3, namedObjects)}, {"TSTACKALIGN", "BS", "1"}, {"TSTACKSIZE", "BS", "70"},
      {"HYPERLINKBASE", "TV", ""}, {"STYLESHEET", "TV", ""},
      {"layouts", "H", HeaderHandle(5, dictionaries["ACAD_LAYOUT"])}, {"plot settings", "H", HeaderHandle(5, 0)},
      {"plot styles", "H", HeaderHandle(5, 0)}, {"flags", "BL", "?"}, {"INSUNITS", "BS", "4"},
      {"CEPSNTYPE", "BS", "0"}, {"FINGERPRINTGUID", "TV", "{E44D33DF-D2B9-48AE-8431-27F629E25DDD}"},
      {"VERSIONGUID", "TV", "{FAEB1C32-E019-11D5-929B-00C0DF256EC4}"},
      {"*PAPER_SPACE", "H", HeaderHandle(5, paperSpace)}, {"*MODEL_SPACE", "H", HeaderHandle(5, modelSpace)},
      {"BYLAYER", "H", HeaderHandle(5, named(57, "BYLAYER"))}, {"BYBLOCK", "H", HeaderHandle(5, named(57, "BYBLOCK"))},
      {"CONTINUOUS", "H", HeaderHandle(5, named(57, "CONTINUOUS"))}, {"unknown", "BS", "-1"},
      {"unknown", "BS", "-1"}, {"unknown", "BS", "-1"}, {"unknown", "BS", "-1"}};
  items.insert(items.end(), rest.begin(), rest.end());
  // Guards the table itself: a line lost or doubled in an edit is reported here, before it shows
  // up as a long run of shifted values.
  ASSERT_EQ(items.size(), 232u);

  // The section: its sentinel, RL size, the items, the CRC, the end sentinel.
  const qtest::TDWG2000Locator* locator = nullptr;
  // Section 0 of the file's locators is the header. The loop keeps a pointer into the check's own
  // list, so records must outlive its use.
  for (const auto& l : records.Check.Locators)
    if (l.Number == 0) locator = &l;
  ASSERT_NE(locator, nullptr);
  // The address is in bytes and the stream counts bits. The 16 bytes skipped are the sentinel;
  // next comes the 32-bit size of the data.
  TdwgBitStream bits = records.At((uint64_t(locator->Address) + 16) * 8);
  const uint32_t size = static_cast<uint32_t>(bits.ReadRL());
  // The limit ends the stream at the section's data, leaving out the CRC and the end sentinel.
  // BitsLeft() after the loop then tells how much of the data the items did not use.
  bits.SetLimit(bits.Position() + uint64_t(size) * 8);
  for (size_t i = 0; i < items.size(); ++i) {
    // Read before the "?" test and not inside it: an item that is not compared has to be consumed
    // all the same.
    const std::string value = ReadHeaderItem(bits, items[i].Code);
    if (items[i].Expected != "?") {
      EXPECT_EQ(value, items[i].Expected) << "item " << i + 1 << " " << items[i].Name;
    }
  }
  // Exactly these items: only the padding to the byte boundary is left.
  EXPECT_LT(bits.BitsLeft(), 8u);
  // A lookup that finds nothing gives 0, and a file that wrote a null handle would agree with it.
  // These two checks show that the lookups for a control and for a line type did find records.
  EXPECT_NE(only(48), 0u);
  EXPECT_NE(named(57, "BYLAYER"), 0u);
}

namespace dwgobjects_test {

// An entry added to a table of the document and loaded (which gives it a handle).
template <class T>
T* AddTableEntry(TkvCADImage& APicture, TConvSection ASection, const UnicodeString& AName, int32_t AFlags = 0)
{
  TkvDXFConverter* document = APicture.GetConverter();
  // Takes an entry of that name if the section has one already, so a test may ask for a name the
  // drawing brings with it, such as layer "0".
  T* result = EntityAs<T>(document->GetOrCreateNamedItem(AName, ASection));
  EXPECT_NE(result, nullptr) << UnicodeToUtf8(AName);
  // EXPECT_NE records the failure but does not stop a function that returns a value, so the
  // exception keeps the null from being used below.
  if (!result) throw Exception(u"no entry");
  // A zero leaves the flags of an existing entry as they are; it does not clear them.
  if (AFlags != 0) result->SetFlags(AFlags);
  // A handle the entry already has is kept, since other objects may refer to it. Otherwise
  // EnsureHandle gets a zero to replace, and its result is given to the entry.
  if (result->GetHandle() == 0) {
    uint64_t handle = 0;
    document->EnsureHandle(handle);
    result->SetHandle(handle);
  }
  return result;
}

}  // namespace dwgobjects_test

// Sets up names that need special treatment in the layer and block tables, then checks the lists
// of the controls, the layer flags and the block names against the rules the writer follows.
TEST(DWGObjects, TablesAndBlocksFollowTheNameAndOrderRules)
{
  auto picture = qtest::NewDWGPicture();
  // "0" is added after WALLS on purpose: coming first in the file must be the writer's doing and
  // not the order of adding.
  AddTableEntry<TkvDXFLayer>(*picture, csLayers, u"WALLS");
  AddTableEntry<TkvDXFLayer>(*picture, csLayers, u"0");
  AddTableEntry<TkvDXFLayer>(*picture, csLayers, u"redline");
  TkvDXFLayer* defpoints = AddTableEntry<TkvDXFLayer>(*picture, csLayers, u"Defpoints");
  // Sets the flag the wrong way round for this layer, so that the check of bit 0x10 below proves
  // that the writer overrides it.
  defpoints->SetIsPlotting(true);
  TkvDXFLayer* off = AddTableEntry<TkvDXFLayer>(*picture, csLayers, u"OFF");
  off->SetVisible(false);
  // An off layer with a colour of its own: in the file the state must be in the flag bit and the
  // colour must stay a plain 3.
  off->SetColorCAD(TkvColorCAD{acIndexColor, 3, {}});
  // The two anonymous blocks differ in what follows the star. "*D12" gives the header name "*D"
  // and keeps its number in the BLOCK record; a bare "*" has no letter and becomes "*A".
  AddTableEntry<TkvDXFBlock>(*picture, csBlocks, u"*D12", 1);
  AddTableEntry<TkvDXFBlock>(*picture, csBlocks, u"*", 1);
  AddTableEntry<TkvDXFBlock>(*picture, csBlocks, u"DOOR");
  qtest::AddDWGLayout(*picture, u"Sheet A");
  qtest::AddDWGLayout(*picture, u"Sheet B");
  const std::vector<uint8_t> file = SaveObjects(*picture);
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();

  // Layer "0" first, REDLINE left out; DEFPOINTS is not plotted whatever its flag; an off layer keeps its colour.
  EXPECT_EQ(ControlEntries(records, 50), (std::vector<std::string>{"0", "WALLS", "Defpoints", "OFF"}));
  for (const qtest::TDWGRecordView* layer : records.OfType(51)) {
    TdwgBitStream bits = records.Data(*layer);
    const std::string name = qtest::DWGViewText(bits);
    // The three reads pass the fields between the name and the flags. Each has to be read with its
    // own code, since the bits are packed without gaps.
    bits.ReadBit();
    bits.ReadBS();
    bits.ReadBit();
    const int32_t flags = bits.ReadBS();
    const int32_t color = bits.ReadBS();
    if (name == "Defpoints") {
      EXPECT_EQ(flags & 0x10, 0);
    }
    if (name == "WALLS") {
      // The mask covers two bits at once: 0x10, plotted, must be set and 0x02, off, must be clear.
      EXPECT_EQ(flags & 0x12, 0x10);
    }
    if (name == "OFF") {
      EXPECT_EQ(flags & 0x02, 0x02);
      EXPECT_EQ(color, 3);
    }
  }
  // Block headers: anonymous names keep "*" and their letter; every paper-space block is "*PAPER_SPACE"; the spaces
  // are not in the control's list, the other blocks are.
  std::multiset<std::string> headers;
  // A multiset, because several headers carry the name *PAPER_SPACE and their number is checked.
  for (const qtest::TDWGRecordView* header : records.OfType(49)) headers.insert(Name(records, *header));
  // Layout 0 is the model, so the rest are paper layouts. The number is taken from the picture and
  // not fixed at 2, as the drawing may bring a layout besides the two added here.
  const int paperLayouts = picture->LayoutsCount() - 1;
  ASSERT_GE(paperLayouts, 2);
  EXPECT_EQ(headers.count("*PAPER_SPACE"), static_cast<size_t>(paperLayouts));
  // Erasing by value removes every copy from the multiset, which leaves the model space and the
  // three blocks added above.
  headers.erase("*PAPER_SPACE");
  EXPECT_EQ(headers, (std::multiset<std::string>{"*MODEL_SPACE", "*D", "*A", "DOOR"}));
  std::vector<std::string> listed = ControlEntries(records, 48);
  // One less than the number of paper layouts: the main paper space is kept out of the list, while
  // the blocks of the further sheets are listed like ordinary blocks.
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "*PAPER_SPACE"), paperLayouts - 1);
  listed.erase(std::remove(listed.begin(), listed.end(), "*PAPER_SPACE"), listed.end());
  EXPECT_EQ(std::multiset<std::string>(listed.begin(), listed.end()), (std::multiset<std::string>{"*D", "*A", "DOOR"}));
  // The BLOCK record of a layout other than the second carries the layout's index.
  std::set<std::string> blockNames;
  for (const qtest::TDWGRecordView* block : records.OfType(4)) {
    TdwgBitStream bits = records.Data(*block);
    // The common entity data first: links flag, colour, line-type scale, line-type and plot-style flags,
    // invisibility, line weight.
    bits.ReadBit();
    bits.ReadBS();
    bits.ReadBD();
    bits.Read2Bits();
    bits.Read2Bits();
    bits.ReadBS();
    bits.ReadRC();
    blockNames.insert(qtest::DWGViewText(bits));
  }
  // The header names no longer tell the sheets apart, so the BLOCK name has to. With three paper
  // layouts the name looked for is "*PAPER_SPACE3".
  EXPECT_TRUE(blockNames.count("*PAPER_SPACE" + std::to_string(paperLayouts))) << ::testing::PrintToString(blockNames);
  EXPECT_TRUE(blockNames.count("*D12")) << ::testing::PrintToString(blockNames);
  // Every block header has its BLOCK and ENDBLK records.
  EXPECT_EQ(records.OfType(4).size(), records.OfType(49).size());
  EXPECT_EQ(records.OfType(5).size(), records.OfType(49).size());
}

// The items (code, text) of the drawing properties XRECORD of a written file.
std::vector<std::pair<int, std::string>> DrawingPropertyItems(const std::vector<uint8_t>& AFile)
{
  // Decodes the record by the group codes in it: a 16-bit code, then a value whose form depends on
  // the code's range. The tests get the items as pairs of code and text, numbers turned into text
  // as well.
  const qtest::TDWGRecords records(AFile);
  EXPECT_TRUE(records.Check.Ok()) << records.Check.Summary();
  const auto xrecords = records.OfType(79);
  EXPECT_EQ(xrecords.size(), 1u);
  std::vector<std::pair<int, std::string>> items;
  // The EXPECT above has reported the wrong count already; returning an empty list keeps the line
  // below from using a record that is not there.
  if (xrecords.size() != 1) return items;
  TdwgBitStream bits = records.Data(*xrecords[0]);
  const int32_t size = bits.ReadBL();
  // The size is in bytes and counts from the position right after it, so the end is worked out
  // after the size has been read.
  const uint64_t end = bits.Position() + uint64_t(size) * 8;
  while (bits.Position() < end) {
    const int code = bits.ReadRS();
    if ((code >= 1 && code <= 9) || (code >= 300 && code <= 309)) {
      // A text is a 16-bit length, one byte passed over, and then the characters without a zero at
      // the end.
      const int length = bits.ReadRS();
      bits.ReadRC();
      std::string text;
      for (int i = 0; i < length; ++i) text += static_cast<char>(bits.ReadRC());
      items.emplace_back(code, text);
    } else if (code >= 40 && code <= 42) {
      items.emplace_back(code, HeaderNumber(bits.ReadRD()));
    } else if (code == 90) {
      items.emplace_back(code, std::to_string(bits.ReadRL()));
    } else {
      ADD_FAILURE() << "code " << code;
      // The length of a value under another code is not known here, so the next item cannot be
      // found; reading on would turn one failure into many.
      break;
    }
  }
  return items;
}

// Runs with 6 and with 14 custom properties, one count on each side of the limit of ten. The
// record has the same 23 items both times, since unused places are filled.
TEST(DWGObjects, TheDrawingPropertiesRecordHoldsTenCustomItemsAtMost)
{
  for (int custom : {6, 14}) {
    SCOPED_TRACE(custom);
    auto picture = qtest::NewDWGPicture();
    const std::vector<uint8_t> file = SaveObjects(*picture, [custom](TObjectsWriter& AWriter) {
      AWriter.SetDrwPropTitle(u"Title");
      for (int i = 0; i < custom; ++i) AWriter.AddCustomSummaryInfo(u"K" + IntToStr(i), u"V" + IntToStr(i));
    });
    const auto items = DrawingPropertyItems(file);
    ASSERT_EQ(items.size(), 23u);
    EXPECT_EQ(items[0], (std::pair<int, std::string>{1, "DWGPROPS COOKIE"}));
    EXPECT_EQ(items[1], (std::pair<int, std::string>{2, "Title"}));
    EXPECT_EQ(items[8], (std::pair<int, std::string>{300, "K0=V0"}));
    // Custom items start at place 8. With 6 of them the last is item 13, "K5=V5", and item 14 is
    // an unused "="; with 14 the last kept is item 17, "K9=V9". The closing item 22 gives the
    // number kept, 6 or 10, not the number added.
    const int kept = std::min(custom, 10);
    EXPECT_EQ(items[8 + kept - 1].second, "K" + std::to_string(kept - 1) + "=V" + std::to_string(kept - 1));
    if (kept < 10) {
      EXPECT_EQ(items[8 + kept].second, "=");
    }
    EXPECT_EQ(items[22], (std::pair<int, std::string>{90, std::to_string(kept)}));
  }
}

// A comment longer than a record's text takes (its length is read as signed: 32,767 bytes) is cut, with a warning.
TEST(DWGObjects, ADrawingCommentIsCutToTheLongestTextARecordTakes)
{
  auto picture = qtest::NewDWGPicture();
  std::vector<UnicodeString> warnings;
  // 40,000 one-byte characters are well past the limit of 32,767, so 7,233 of them have to go.
  const std::vector<uint8_t> file = SaveObjects(
      *picture, [](TObjectsWriter& AWriter) { AWriter.SetDrwProp(DrwPropKeyComments, UnicodeString(40000, u'c')); },
      &warnings);
  const auto items = DrawingPropertyItems(file);
  ASSERT_GT(items.size(), 4u);
  EXPECT_EQ(items[4].first, 6);
  EXPECT_EQ(items[4].second, std::string(32767, 'c'));
  // Looks for the text among the warnings instead of asking for it to be the only one, so other
  // warnings may stand beside it.
  EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                      u"the drawing properties (DWGPROPS): a text longer than the target holds was cut to fit"),
            warnings.end());
}

// Follows objects that are reached through dictionaries rather than tables: a multiline style with
// two elements, the scale list, and the dictionary variables.
TEST(DWGObjects, MultilineStylesScalesAndVariablesHangFromTheirDictionaries)
{
  auto picture = qtest::NewDWGPicture();
  auto* style = AddTableEntry<TkvMLineStyle>(*picture, csMLineStyles, u"TWIN");
  // 33 in the drawing must become 66 in the file: 1 turns into 2 and 32 into 64, as the DWG flags
  // swap the bits of each pair.
  style->SetFlags(1 | 32);  // fill on, start square
  // The style refers to this line type, so it is given a handle below if it has none; the check of
  // its place in the LTYPE control needs it to be in the file.
  TkvDXFLineType* dashed = picture->GetConverter()->AddLineType(u"DASHED", false, std::vector<double>{1.0, -0.5});
  ASSERT_NE(dashed, nullptr);
  if (dashed->GetHandle() == 0) {
    uint64_t handle = 0;
    picture->GetConverter()->EnsureHandle(handle);
    dashed->SetHandle(handle);
  }
  style->NewEntry(TkvColorCAD{acIndexColor, 1, {}}, dashed, 0.5);
  // The second element has no line type, to get the special index in the same record as a real
  // one.
  style->NewEntry(TkvColorCAD{acIndexColor, 2, {}}, nullptr, -0.5);
  const std::vector<uint8_t> file = SaveObjects(*picture);
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();

  const auto styles = records.OfType(73);
  ASSERT_EQ(styles.size(), 1u);
  TdwgBitStream bits = records.Data(*styles[0]);
  EXPECT_EQ(qtest::DWGViewText(bits), "TWIN");
  // Reads the description to pass it; the flags come next.
  qtest::DWGViewText(bits);
  EXPECT_EQ(bits.ReadBS(), 2 | 64);  // the pairs 1/2 and 32/64 exchanged
  bits.ReadBS();
  EXPECT_NEAR(bits.ReadBD(), M_PI / 2, 1e-12);
  EXPECT_NEAR(bits.ReadBD(), M_PI / 2, 1e-12);
  ASSERT_EQ(bits.ReadRC(), 2);
  // The line-type index is the place in the LTYPE control's list; 32767 without a line type.
  const std::vector<std::string> ltypes = ControlEntries(records, 56);
  // The place is counted in the list from ControlEntries, whose code 2 entries leave out BYBLOCK.
  // If DASHED were missing, the place would equal the list's size and the index read below would
  // not match.
  const auto place = std::find(ltypes.begin(), ltypes.end(), "DASHED") - ltypes.begin();
  EXPECT_DOUBLE_EQ(bits.ReadBD(), 0.5);
  EXPECT_EQ(bits.ReadBS(), 1);
  EXPECT_EQ(bits.ReadBS(), place);
  EXPECT_DOUBLE_EQ(bits.ReadBD(), -0.5);
  EXPECT_EQ(bits.ReadBS(), 2);
  EXPECT_EQ(bits.ReadBS(), 32767);

  // The scale list: its texts and numbers, in order.
  std::vector<std::string> scales;
  // Each scale is put into one line of text, with "unit" added when its flag is set, so text,
  // paper units, drawing units and flag are compared together.
  for (const qtest::TDWGRecordView* scale : records.OfType(505)) {
    TdwgBitStream sb = records.Data(*scale);
    EXPECT_EQ(sb.ReadBS(), 0);
    const std::string text = qtest::DWGViewText(sb);
    const double paper = sb.ReadBD();
    const double drawing = sb.ReadBD();
    const int unit = sb.ReadBit();
    scales.push_back(text + " " + HeaderNumber(paper) + "/" + HeaderNumber(drawing) + (unit ? " unit" : ""));
  }
  // A second writer, which writes nothing, supplies the number of scales expected, so this holds
  // when scales are added to its list.
  ASSERT_EQ(scales.size(), TObjectsWriter(picture.get()).GetScalesDictionary().size());
  EXPECT_EQ(scales.front(), "1:1 1/1 unit");
  EXPECT_EQ(scales[1], "1:2 1/2");
  EXPECT_EQ(scales.back(), "1'-0\" = 1'-0\" 12/12");
  // The dictionary variables.
  std::vector<std::string> values;
  for (const qtest::TDWGRecordView* variable : records.OfType(506)) {
    TdwgBitStream vb = records.Data(*variable);
    EXPECT_EQ(vb.ReadRC(), 0);
    values.push_back(qtest::DWGViewText(vb));
  }
  EXPECT_EQ(values, (std::vector<std::string>{"1:1", "2", "1"}));
}

// An extended-data handle may name a block record, which the DWG does not keep apart from the
// block header. The test shows that such a handle needs no change, and that an unrelated one next
// to it is written unchanged as well.
TEST(DWGObjects, AHandleItemNamingABlockRecordNamesItsBlockHeader)
{
  // The block header carries the record's handle, so a handle of a block record is written as it is.
  auto picture = qtest::NewDWGPicture();
  auto* block = AddTableEntry<TkvDXFBlock>(*picture, csBlocks, u"DOOR");
  // The record's handle is set by hand and must differ from that of the block; were they equal,
  // the test could not tell which of the two was written.
  block->GetBlockRecord()->SetHandle(0x7777);
  ASSERT_NE(block->GetHandle(), 0x7777u);
  TObjectsWriter writer(picture.get());
  TkvCADExtendedData d;
  // The two items also differ in how they hold the handle, one as hexadecimal text and one as a
  // number; both end as eight bytes, highest first.
  d.AddString(1005, u"7777", 1005);
  d.AddInt64(1005, 0x7778, 1005);
  TkvDWGBits bits;
  ASSERT_TRUE(writer.WriteExtDataItem(bits, d, 0, 1005, false));
  EXPECT_EQ(BytesOf(bits), (std::vector<uint8_t>{0x05, 0, 0, 0, 0, 0, 0, 0x77, 0x77}));
  // A handle that names no block record stays as it is.
  TkvDWGBits other;
  ASSERT_TRUE(writer.WriteExtDataItem(other, d, 1, 1005, false));
  EXPECT_EQ(BytesOf(other), (std::vector<uint8_t>{0x05, 0, 0, 0, 0, 0, 0, 0x77, 0x78}));
}

// Saves the same drawing with the model and with a sheet as the current layout, and reads just far
// enough into the header to reach TILEMODE. The layout records are checked on the way, as both
// depend on the drawing's layouts.
TEST(DWGObjects, TileModeFollowsTheCurrentLayout)
{
  for (bool paperCurrent : {false, true}) {
    SCOPED_TRACE(paperCurrent);
    auto picture = qtest::NewDWGPicture();
    TkvDXFLayout* sheet = qtest::AddDWGLayout(*picture, u"Sheet");
    if (paperCurrent) picture->SetCurrentLayout(sheet);
    const std::vector<uint8_t> file = SaveObjects(*picture);
    const qtest::TDWGRecords records(file);
    ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();
    const qtest::TDWG2000Locator* locator = nullptr;
    for (const auto& l : records.Check.Locators)
      if (l.Number == 0) locator = &l;
    ASSERT_NE(locator, nullptr);
    // Besides the 16-byte sentinel this skips the 4-byte size, which is not needed here, so the
    // stream stands at the first item.
    TdwgBitStream bits = records.At((uint64_t(locator->Address) + 16 + 4) * 8);
    // Passes the eleven items before the flags; the values are dropped. The codes must match the
    // start of the table in the header test.
    for (const char* code : {"BD", "BD", "BD", "BD", "TV", "TV", "TV", "TV", "BL", "BL", "H"})
      ReadHeaderItem(bits, code);
    // Items 12 to 26, from DIMASO to WORLDVIEW, are fifteen single bits; the next bit, item 27, is
    // TILEMODE. It is 1 when the model is current and 0 when a sheet is.
    for (int i = 12; i <= 26; ++i) bits.ReadBit();
    EXPECT_EQ(bits.ReadBit(), paperCurrent ? 0 : 1);
    // A layout record per layout of the drawing (which has paper layouts of its own: none is made up).
    std::set<std::string> layouts;
    for (const qtest::TDWGRecordView* layout : records.OfType(508)) {
      TdwgBitStream lb = records.Data(*layout);
      // The plot settings first.
      for (const char* code : {"TV", "TV", "BS", "BD", "BD", "BD", "BD", "BD", "BD", "TV"}) ReadHeaderItem(lb, code);
      lb.Read2BD();
      for (int i = 0; i < 3; ++i) lb.ReadBS();
      lb.Read2BD();
      lb.Read2BD();
      for (const char* code : {"TV", "BD", "BD", "TV", "BS", "BD"}) ReadHeaderItem(lb, code);
      lb.Read2BD();
      layouts.insert(qtest::DWGViewText(lb));
    }
    std::set<std::string> expected{"Model"};
    // Starts at 1 because layout 0 is the model, which is in the set already under its file name
    // "Model".
    for (int i = 1; i < picture->LayoutsCount(); ++i) expected.insert(UnicodeToUtf8(picture->GetLayout(i)->GetName()));
    EXPECT_EQ(layouts, expected);
    EXPECT_TRUE(layouts.count("Sheet"));
  }
}

// Line types with texts keep them in one area of 256 bytes, and each dash holds the offset of its
// text there. One short and one overlong text show both the offsets and the cut at the end of the
// area.
TEST(DWGObjects, ALineTypeKeepsEachTextAtItsOwnPlaceInTheTextArea)
{
  auto picture = qtest::NewDWGPicture();
  TkvDXFLineType* gas = picture->GetConverter()->AddLineType(u"GAS", false, std::vector<double>{1.0, -0.5});
  ASSERT_NE(gas, nullptr);
  gas->AddComplexElement(2, nullptr, 1.0, u"GAS", 0, 0, 0, 1, 0, -0.2);
  // 300 letters cannot fit: "GAS" and its zero take 4 of the 256 bytes and the last byte must be a
  // zero, which leaves 251 letters.
  gas->AddComplexElement(2, nullptr, 1.0, Utf8ToUnicode(std::string(300, 'L')), 0, 0, 0, 1, 0, -0.2);
  if (gas->GetHandle() == 0) {
    uint64_t handle = 0;
    picture->GetConverter()->EnsureHandle(handle);
    gas->SetHandle(handle);
  }
  const std::vector<uint8_t> file = SaveObjects(*picture);
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();
  const qtest::TDWGRecordView* record = nullptr;
  for (const qtest::TDWGRecordView* r : records.OfType(57))
    if (Name(records, *r) == "GAS") record = r;
  ASSERT_NE(record, nullptr);
  TdwgBitStream bits = records.Data(*record);
  qtest::DWGViewText(bits);
  bits.ReadBit();
  bits.ReadBS();
  bits.ReadBit();
  qtest::DWGViewText(bits);
  bits.ReadBD();
  // This byte is the alignment, the letter A, which is 65.
  EXPECT_EQ(bits.ReadRC(), 65);
  const int count = bits.ReadRC();
  // Two plain dashes and the two elements with texts make four.
  ASSERT_EQ(count, 4);
  std::vector<int> offsets;
  for (int i = 0; i < count; ++i) {
    bits.ReadBD();
    // In an element with a text this number is the offset of the text in the area, not a shape.
    // Flag bit 2, read at the end of the element, tells the two apart, so the number is kept until
    // then.
    const int shape = bits.ReadBS();
    bits.ReadRD();
    bits.ReadRD();
    bits.ReadBD();
    bits.ReadBD();
    const int flags = bits.ReadBS();
    if (flags & 2) offsets.push_back(shape);
  }
  // The texts one after another, each ended by a zero byte; the long one cut where the area ends.
  EXPECT_EQ(offsets, (std::vector<int>{0, 4}));
  std::string area(256, '\0');
  bits.ReadRawBytes(area.data(), area.size());
  // The length is given because the string contains a zero byte, at which a plain literal would
  // end.
  EXPECT_EQ(area.substr(0, 4), std::string("GAS\0", 4));
  EXPECT_EQ(area.substr(4, 251), std::string(251, 'L'));
  EXPECT_EQ(area[255], '\0');
  // Nothing may stand between the text area and the handles; a wrong area size would show here.
  EXPECT_EQ(bits.Position(), record->HandleStream);
}

namespace dwgobjects_test {

// A line on a layer of that name, added to a block (or model space) and loaded.
TkvDXFLine* ObjectsLineIn(TkvCADImage& APicture, TkvDXFGroup* AOwner, const UnicodeString& ALayer, double AY)
{
  TkvDXFConverter* document = APicture.GetConverter();
  // The smart pointer owns the line until the group has taken it: when AddEntity refuses, the
  // exception frees it, and release() comes only after success. The raw pointer returned is for
  // looking at the line and must not be deleted.
  TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
  line->SetPoint(TFPoint{0, AY, 0});
  line->SetPoint1(TFPoint{10, AY, 0});
  line->SetLayer(document->LayerByName(ALayer));
  if (AOwner->AddEntity(line.get()) < 0) throw Exception(u"The test line was refused");
  TkvDXFLine* raw = line.release();
  // Loading comes after the line is in its group. The tests then use the handle it has been given.
  document->Loads(raw);
  return raw;
}

// A block of that name in the drawing's blocks, not loaded yet (its lines come first).
TkvDXFBlock* ObjectsBlock(TkvCADImage& APicture, const UnicodeString& AName)
{
  // The caller adds the contents and then calls Loads on the block. The raw pointer is taken
  // before release(), after which the smart pointer no longer holds the block.
  TObjectPtr<TkvDXFBlock> owned(new TkvDXFBlock());
  owned->SetName(AName);
  TkvDXFBlock* block = owned.get();
  APicture.GetConverter()->GetSection(csBlocks)->AddEntity(owned.release());
  return block;
}

}  // namespace dwgobjects_test

// A block header lists the inserts of its block in handle order, whatever order the block keeps its references in
// (by address): a drawing gives the same file wherever its objects lie in memory.
TEST(DWGObjects, BlockHeadersListTheirInsertsInHandleOrder)
{
  auto picture = qtest::NewDWGPicture();
  TkvDXFBlock* door = ObjectsBlock(*picture, u"DOOR");
  ObjectsLineIn(*picture, door, u"0", 0);
  picture->GetConverter()->Loads(door);
  std::vector<TkvDXFInsert*> inserts;
  for (int i = 0; i < 4; ++i) {
    auto* insert = qtest::AddEntityToModel(*picture, new TkvDXFInsert());
    insert->SetBlock(door);
    inserts.push_back(insert);
  }
  // The handles run against the order of the addresses.
  std::sort(inserts.begin(), inserts.end(), std::greater<>());
  std::vector<uint64_t> expected;
  for (size_t i = 0; i < inserts.size(); ++i) {
    inserts[i]->SetHandle(0x1000 + i);
    expected.push_back(0x1000 + i);
  }

  const std::vector<uint8_t> file = SaveObjects(*picture);
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();
  std::vector<uint64_t> listed;
  for (const qtest::TDWGRecordView* header : records.OfType(49))
    if (Name(records, *header) == "DOOR")
      // Control, extension dictionary, the null, the BLOCK record, first and last entity, ENDBLK; the layout last.
      for (size_t i = 7; i + 1 < header->Handles.size(); ++i) listed.push_back(header->Handles[i].Handle);
  EXPECT_EQ(listed, expected);
}

// A block header lists the entities written as inserts of its block, as the authoring program's files do: an INSERT
// in a layout or block, not an insert no record holds (one a leader or a dimension draws itself with; it was listed
// as a null entry), and not the dimension of a *D block (it was listed, where that program lists none) unless the
// block record's own index lists it.
TEST(DWGObjects, BlockHeadersListTheInsertsWrittenAndNoDimension)
{
  auto picture = qtest::NewDWGPicture();
  TkvDXFBlock* door = ObjectsBlock(*picture, u"DOOR");
  ObjectsLineIn(*picture, door, u"0", 0);
  picture->GetConverter()->Loads(door);
  auto* placed = qtest::AddEntityToModel(*picture, new TkvDXFInsert());
  placed->SetBlock(door);
  // An insert of the block that stands in no layout or block, as a leader's own drawing holds one of its arrow.
  TObjectPtr<TkvDXFInsert> drawn(new TkvDXFInsert());
  drawn->SetBlock(door);
  // A real handle of its own, so that leaving it out cannot be put down to the handle being null.
  drawn->SetHandle(0x2000);
  TkvDXFBlock* dimensionBlock = ObjectsBlock(*picture, u"*D1");
  ObjectsLineIn(*picture, dimensionBlock, u"0", 1);
  picture->GetConverter()->Loads(dimensionBlock);
  auto* dimension = qtest::AddEntityToModel(*picture, new TkvDXFDimension());
  // The dimension now refers to *D1 just as an insert refers to its block; the header of *D1 must
  // nevertheless stay without entries.
  dimension->SetBlock(dimensionBlock);
  dimension->SetFlags(32);
  // A second dimension block whose record's index lists its dimension (as some files' DWG and DXF do): kept.
  TkvDXFBlock* listedBlock = ObjectsBlock(*picture, u"*D2");
  ObjectsLineIn(*picture, listedBlock, u"0", 2);
  picture->GetConverter()->Loads(listedBlock);
  auto* listed = qtest::AddEntityToModel(*picture, new TkvDXFDimension());
  listed->SetBlock(listedBlock);
  listed->SetFlags(32);
  TObjectPtr<TkvCADExtendedData> index(new TkvCADExtendedData());
  // The index is a group named BLKREFS with the dimension's handle under 331. This is all that
  // sets *D2 apart from *D1 in the test.
  index->AddString(102, u"BLKREFS", 102);
  index->AddInt64(331, static_cast<int64_t>(listed->GetHandle()), 1005);
  // Ownership of the index passes to the block record; the pointer is empty from here on.
  listedBlock->GetBlockRecord()->SetAppData(std::move(index));

  const std::vector<uint8_t> file = SaveObjects(*picture);
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();
  std::map<std::string, std::vector<uint64_t>> lists;
  for (const qtest::TDWGRecordView* header : records.OfType(49)) {
    const std::string name = Name(records, *header);
    if (name != "DOOR" && name != "*D1" && name != "*D2") continue;
    // Control, extension dictionary, the null, the BLOCK record, first and last entity, ENDBLK; the layout last.
    std::vector<uint64_t>& handles = lists[name];
    for (size_t i = 7; i + 1 < header->Handles.size(); ++i) handles.push_back(header->Handles[i].Handle);
  }
  const std::map<std::string, std::vector<uint64_t>> expected = {
      {"DOOR", {placed->GetHandle()}}, {"*D1", {}}, {"*D2", {listed->GetHandle()}}};
  EXPECT_EQ(lists, expected);
}

// Fills model space, a sheet and a block with known lines and compares the two handles in each
// header with those of the lines. An outside reader then opens the file, which shows that the
// links lead through the entities.
TEST(DWGObjects, BlockHeadersNameTheRecordsOfTheirFirstAndLastEntity)
{
  auto picture = qtest::NewDWGPicture();
  TkvDXFConverter* document = picture->GetConverter();
  TkvDXFGroup* model = document->GetSection(csEntities);
  const TkvDXFLine* modelFirst = ObjectsLineIn(*picture, model, u"Walls", 0);
  // The middle line is on a layer of its own and appears in neither handle of the header, so GDAL
  // finds the layer "Doors" only by going from the first entity to the last.
  ObjectsLineIn(*picture, model, u"Doors", 1);
  const TkvDXFLine* modelLast = ObjectsLineIn(*picture, model, u"Walls", 2);
  // The paper layout written as *PAPER_SPACE: the drawing's first.
  ASSERT_GE(picture->LayoutsCount(), 2);
  // A single line must be both the first and the last entity of its block.
  const TkvDXFLine* paperOnly = ObjectsLineIn(*picture, picture->GetLayout(1)->GetPaperSpaceBlock(), u"0", 3);
  TkvDXFBlock* door = ObjectsBlock(*picture, u"DOOR");
  const TkvDXFLine* blockFirst = ObjectsLineIn(*picture, door, u"0", 4);
  const TkvDXFLine* blockLast = ObjectsLineIn(*picture, door, u"0", 5);
  // The block is loaded after its lines have been added, as ObjectsBlock requires.
  document->Loads(door);
  picture->GetExtents();

  const std::vector<uint8_t> file = SaveObjects(*picture);
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();
  std::map<std::string, std::pair<uint64_t, uint64_t>> firstLast;
  for (const qtest::TDWGRecordView* header : records.OfType(49))
    if (header->Handles.size() >= 6)
      firstLast[Name(records, *header)] = {header->Handles[4].Handle, header->Handles[5].Handle};
  const std::map<std::string, std::pair<uint64_t, uint64_t>> expected = {
      {"*MODEL_SPACE", {modelFirst->GetHandle(), modelLast->GetHandle()}},
      {"*PAPER_SPACE", {paperOnly->GetHandle(), paperOnly->GetHandle()}},
      {"DOOR", {blockFirst->GetHandle(), blockLast->GetHandle()}}};
  EXPECT_EQ(firstLast, expected);
  // Each names a LINE record of the file.
  for (const auto& [name, handles] : firstLast)
    for (uint64_t handle : {handles.first, handles.second}) {
      const qtest::TDWGRecordView* record = records.Find(handle);
      ASSERT_NE(record, nullptr) << name;
      EXPECT_EQ(record->Type, 19) << name;
    }

  // GDAL's CAD driver walks model space from the header's first entity: it lists the layers that hold geometry
  // there and counts the model-space features.
  const std::filesystem::path target = qtest::ArtifactsDir() / "dwg_objects_layers_with_geometry.dwg";
  {
    // The inner scope closes the stream before GDAL opens the file, so the reader finds it
    // complete.
    plat::TFileStream stream(target, plat::fmCreate);
    stream.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
  }
  std::string output;
  ASSERT_TRUE(qtest::OgrInfoOpens(target, output)) << output;
  // Layer "0" holds only the paper-space line.
  EXPECT_EQ(qtest::OgrLayerFeatures(target, output), (std::map<std::string, int>{{"Walls", 2}, {"Doors", 1}}))
      << output;
}

TEST(DWGObjects, GDALListsTheLayersOfCirclesAndTextsColouredByBlockAndByLayer)
{
  // Circles and texts whose colour is by block, by layer or their own, in model space and in a block inserted there:
  // GDAL's CAD driver lists each layer that holds them, with its features (those of the block in place, on the
  // insert's layer).
  auto picture = qtest::NewDWGPicture();
  TkvDXFConverter* document = picture->GetConverter();
  // As colour indexes, 0 stands for by block and 256 for by layer; 3 is a colour of its own.
  const TkvColorCAD byBlock{acIndexColor, 0, {}}, byLayer{acIndexColor, 256, {}}, green{acIndexColor, 3, {}};
  TkvDXFBlock* mark = ObjectsBlock(*picture, u"MARK");
  // Sets layer and colour before the entity enters its group and is loaded. The group takes over
  // the raw pointer when it accepts the entity, and the same pointer is returned for convenience.
  const auto add = [&](TkvDXFGroup* AOwner, TkvDXFEntity* AEntity, const UnicodeString& ALayer,
                       const TkvColorCAD& AColor) {
    AEntity->SetLayer(document->LayerByName(ALayer));
    AEntity->SetColorCAD(AColor);
    if (AOwner->AddEntity(AEntity) < 0) throw Exception(u"The test entity was refused");
    document->Loads(AEntity);
    return AEntity;
  };
  const auto circle = [](double AX, double ARadius) {
    auto* entity = new TkvDXFCircle();
    entity->SetPoint(TFPoint{AX, 0, 0});
    entity->SetRadius(ARadius);
    return entity;
  };
  const auto text = [](const char16_t* AText) {
    auto* entity = new TkvDXFText();
    entity->SetText(AText);
    entity->SetHeight(1);
    return entity;
  };
  // The contents of the block are on layer "0", so in the drawing they take the layer of the
  // insert that places them; the block is loaded once both are in it.
  add(mark, circle(0, 1), u"0", byBlock);
  add(mark, text(u"in"), u"0", byLayer);
  document->Loads(mark);
  TkvDXFGroup* model = document->GetSection(csEntities);
  add(model, circle(5, 1), u"Red", byLayer);
  add(model, circle(5, 2), u"Red", byBlock);
  add(model, text(u"by block"), u"Red", byBlock);
  add(model, circle(9, 1), u"Blue", green);
  add(model, text(u"by layer"), u"Blue", byLayer);
  auto* insert = new TkvDXFInsert();
  insert->SetBlock(mark);
  insert->SetPoint(TFPoint{20, 0, 0});
  add(model, insert, u"Blue", byLayer);
  picture->GetExtents();

  const std::vector<uint8_t> file = SaveObjects(*picture);
  const std::filesystem::path target = qtest::ArtifactsDir() / "dwg_objects_colours_by_block_and_layer.dwg";
  {
    plat::TFileStream stream(target, plat::fmCreate);
    stream.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
  }
  std::string output;
  ASSERT_TRUE(qtest::OgrInfoOpens(target, output)) << output;
  // Red has its two circles and a text. Blue has a circle and a text of its own and, through the
  // insert on that layer, the circle and the text of MARK: 2 + 2 = 4.
  EXPECT_EQ(qtest::OgrLayerFeatures(target, output), (std::map<std::string, int>{{"Red", 3}, {"Blue", 4}}))
      << output;
}

TEST(DWGObjects, ATableStyleHoldsItsColoursAsAutoCADsR2000FilesDo)
{
  // Index, by-block, by-layer, true colours and none (257, a cell without fill): each BS 0, the colour value, RC 0,
  // and the record's data ends where its handles start; the DWG reader reads the colours back.
  auto picture = qtest::NewDWGPicture();
  auto* style = EntityAs<TkvDXFAcadTableStyle>(picture->GetConverter()->TableStyleByName(u"PARTS"));
  ASSERT_TRUE(style);
  const TkvColorCAD colors[] = {{acIndexColor, 7, {}}, {acIndexColor, 0, {}}, {acIndexColor, 256, {}},
                                {acRGBColor, 0x00336699, {}}, {acIndexColor, 1, {}}, {acIndexColor, 257, {}}};
  // The value expected for each colour at the same place above. The top byte gives the kind: C3 an
  // index, C2 a true colour, C1 by block, C0 by layer, C8 none. For the true colour the three
  // bytes below it are in reverse order, so 336699 becomes 996633.
  const uint32_t values[] = {0xC3000007, 0xC1000000, 0xC0000000, 0xC2996633, 0xC3000001, 0xC8000000};
  std::vector<uint32_t> expected;
  for (const TkvAcadTableCellType type : {cttData, cttTitle, cttHeader}) {
    TkvAcadTableCellStyle* cells = style->GetCellStyle(type);
    ASSERT_TRUE(cells);
    // Shifts the start of the colour list by the cell type, so the same part of two cell styles
    // gets different colours and a mix-up between them shows. With a type of value 1 the text
    // takes colour 1, the fill colour 2, and border 5 wraps round to colour 0.
    const int shift = static_cast<int>(type);
    const auto nth = [&](int AIndex) { return (AIndex + shift) % 6; };
    cells->SetTextColor(colors[nth(0)]);
    cells->SetFillColor(colors[nth(1)]);
    // The values are gathered in the order of the record: text, fill, then the six borders for
    // each cell style, and the cell styles as data, title, header. That makes 3 times 8, or 24
    // colours.
    expected.push_back(values[nth(0)]);
    expected.push_back(values[nth(1)]);
    for (int border = 0; border < 6; ++border) {
      cells->SetBorderColor(border, colors[nth(border)]);
      expected.push_back(values[nth(border)]);
    }
  }
  const std::vector<uint8_t> file = SaveObjects(*picture);
  const qtest::TDWGRecords records(file);
  ASSERT_TRUE(records.Check.Ok()) << records.Check.Summary();
  // A table style has no fixed type number: its records carry the number its class has in this
  // file's class list, so it is looked up by DXF name. If the class is absent, -1 stays and the
  // size check below fails.
  int tableStyleClass = -1;
  for (const qtest::TDWG2000Class& c : records.Check.Classes)
    if (std::strcmp(c.DXFName.c_str(), "TABLESTYLE") == 0) tableStyleClass = c.Number;
  const auto written = records.OfType(tableStyleClass);
  ASSERT_EQ(written.size(), 1u);
  const qtest::TDWGTableStyleView view = qtest::ReadR2000TableStyle(records, *written[0]);
  EXPECT_TRUE(view.ColorsInForm);
  EXPECT_TRUE(view.EndsAtHandles);
  EXPECT_EQ(view.Colors, expected);

  // The second half goes through the real reader, so writer and reader are shown to agree on the
  // colours and not just on the bytes. The borders are enough for this: their six places hold each
  // of the six colours once in each cell style.
  TObjectPtr<TkvDWGImage> back(new TkvDWGImage());
  plat::TMemoryStream stream(file);
  back->loadFromStream(stream);
  const auto* read = EntityAs<TkvDXFAcadTableStyle>(back->GetConverter()->GetSection(csTableStyles)->FindEntByName(u"PARTS"));
  ASSERT_TRUE(read);
  for (const TkvAcadTableCellType type : {cttData, cttTitle, cttHeader})
    for (int border = 0; border < 6; ++border)
      EXPECT_TRUE(IsSameColorCAD(read->GetCellStyle(type)->GetBorderColor(border),
                                 style->GetCellStyle(type)->GetBorderColor(border)))
          << type << " " << border;
}
