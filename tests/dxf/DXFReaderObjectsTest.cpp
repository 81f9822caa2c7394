// The object and table readers record by record: dictionaries, extended records, layouts with their plot settings,
// multiline styles, sort tables, fields with binary buffers, ACAD_TABLE cells and TABLESTYLE cell styles; and whole
// files with tables, fields and OLE frames whose counts and headers do not fit.
#include <gtest/gtest.h>

#include <string>

#include "DXFReaderTestSupport.h"
#include "document/DXFConvDictionaries.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvPlotSettings.h"
#include "document/DXFConvSortEnts.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvMLines.h"
#include "entities/DXFConvOle.h"
#include "text/DXFConvFields.h"
#include "text/DXFConvTable.h"
#include "text/DXFConvTableCells.h"
#include "text/DXFConvTableStyles.h"

namespace {

using dxfrtest::LoadDXF;
using dxfrtest::Section;
using dxfrtest::Table;
using dxfrtest::TGroups;

// One record read by its reader R into a new model object of class M, as the reader makes them: the groups given
// start with the record's group 0 (which the reader has met before the record reads its groups), and a group 0
// after them ends the record.
template <class R, class M>
struct TObjRecord {
  // Declared before Record so that it is constructed first and destroyed last: the record and the
  // document its model is bound to never see the tokenizer go before them.
  dxfrtest::TTokenizerFixture Fixture;
  R Record;

  // Writes the groups out as DXF text, binds a fresh model to the fixture's document, hands it to
  // the record and runs ReadGroups and Apply on the fixture's reader. Everything happens during
  // construction, so a test can query Model() at once.
  explicit TObjRecord(TGroups AGroups) : Fixture(dxfrtest::TextDXF(WithEnd(std::move(AGroups))))
  {
    TObjectPtr<TkvDXFEntity> model(new M());
    Fixture.Doc->DoCreate(model.get());
    model->SetConverter(Fixture.Doc.get());
    // release() empties the smart pointer as the record receives the model, so nothing below may
    // go through model any more.
    Record.SetEnt(model.release(), true);
    Record.ReadGroups(Fixture.R());
    Record.Apply(Fixture.R());
  }
  // The pointer is borrowed from the record, so keep the TObjRecord alive while using it. The
  // tests assert it before the first use, which also catches a model of another class.
  M* Model() { return EntityAs<M>(Record.GetEnt()); }

  // Works on its own copy of the list. For example {0, "LAYOUT"}, {5, "22"} becomes {5, "22"}, {0,
  // "EOF"}; an empty list becomes just the closing group.
  static TGroups WithEnd(TGroups AGroups)
  {
    // A leading group 0 left in place would end the record before its first value. The empty()
    // test has to come first, since front() on an empty vector is undefined.
    if (!AGroups.empty() && AGroups.front().Code == 0) AGroups.erase(AGroups.begin());
    AGroups.push_back({0, "EOF"});
    return AGroups;
  }
};

TEST(DXFReaderObjects, DictionaryEntriesInFileOrder)
{
  // One entry is linked by 350 and the other by 360, and both must count. No object with either
  // handle exists here, so the entries can only have got their handles from the link groups, read
  // as hexadecimal.
  TObjRecord<TdxfDictionary, TkvDXFDictionary> read(
      {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"}, {3, "A"}, {350, "1F"},
       {3, "B"}, {360, "2F"}});
  TkvDXFDictionary* dictionary = read.Model();
  ASSERT_TRUE(dictionary);
  EXPECT_EQ(dxfrtest::NamesOf(dictionary), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(dictionary->GetEntity(0)->GetHandle(), 0x1Fu);
  EXPECT_EQ(dictionary->GetEntity(1)->GetHandle(), 0x2Fu);
}

TEST(DXFReaderObjects, ExtendedRecordItemsByValueKind)
{
  // Seven groups follow the marker but six items are expected: the 280 is a setting of the record
  // itself. The 330 before the marker is likewise no item, while the 330 after it is one.
  TObjRecord<TdxfXRecord, TkvDXFXRecord> read({{0, "XRECORD"}, {5, "2A"}, {330, "C"}, {100, "AcDbXrecord"},
                                               {280, "1"}, {1, "x"}, {70, "5"}, {40, "2.5"}, {310, "0102"},
                                               {330, "1F"}, {90, "70000"}});
  TkvDXFXRecord* record = read.Model();
  ASSERT_TRUE(record);
  const TkvCADExtendedData& data = record->GetData();
  ASSERT_EQ(data.DataCount(), 6);
  struct TItem {
    int GroupCode;
    TkvExtDataType Type;
  };
  // Each plain group code is moved to the extended-data code of its value kind, in file order: 1
  // to 1000, 70 to 1070, 40 to 1040, 310 to 1004, 330 to 1005 and 90 to 1071.
  const TItem expected[] = {{1000, edtString}, {1070, edtInt16}, {1040, edtDouble},
                            {1004, edtBinary}, {1005, edtInt64}, {1071, edtInt}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(data.GetGroupCode(i), expected[i].GroupCode);
    EXPECT_EQ(data.GetDataType(i), expected[i].Type);
  }
  EXPECT_EQ(UnicodeToUtf8(data.GetDataString(0)), "x");
  EXPECT_EQ(data.GetDataInt16(1), 5);
  EXPECT_EQ(data.GetDataDouble(2), 2.5);
  // A binary item carries its length in its first byte, so the chunk "0102" is held as 2, 1, 2 and
  // the data starts at index 1.
  const uint8_t* binary = data.GetDataBinary(3);
  ASSERT_TRUE(binary);
  EXPECT_EQ(binary[0], 2) << "two bytes";
  EXPECT_EQ(binary[1], 1);
  EXPECT_EQ(binary[2], 2);
  // A 330 is a handle: its text is hexadecimal, so "1F" gives 31, and it is kept as a 64-bit
  // integer.
  EXPECT_EQ(data.GetDataInt64(4), 0x1F);
  // 70000 is beyond the 16-bit range, so this fails if a 90 is ever stored the way the 70 is.
  EXPECT_EQ(data.GetDataInt(5), 70000);
  EXPECT_EQ(record->GetHandle(), 0x2Au);
}

TEST(DXFReaderObjects, LayoutWithItsEmbeddedPlotSettings)
{
  // Group 1 comes twice with different meanings, and only the subclass marker before it tells them
  // apart: after AcDbPlotSettings it names the page setup, after AcDbLayout it names the layout.
  TObjRecord<TdxfLayout, TkvDXFLayout> read(
      {{0, "LAYOUT"}, {5, "22"}, {330, "1A"}, {100, "AcDbPlotSettings"}, {1, "Setup one"}, {2, "plotter.pc3"},
       {4, "ISO_A4"}, {44, "297"}, {45, "210"}, {72, "1"}, {73, "1"}, {100, "AcDbLayout"}, {1, "Sheet 1"},
       {70, "1"}, {71, "2"}, {10, "0"}, {20, "0"}});
  TkvDXFLayout* layout = read.Model();
  ASSERT_TRUE(layout);
  EXPECT_EQ(UnicodeToUtf8(layout->GetName()), "Sheet 1") << "the name is the group 1 after the layout's marker";
  ASSERT_TRUE(layout->GetPlotSettings());
  const TkvPlotSettingsData& plot = layout->GetPlotSettings()->GetPlotSettingsData();
  EXPECT_EQ(UnicodeToUtf8(plot.PageSetupName), "Setup one");
  EXPECT_EQ(UnicodeToUtf8(plot.PaperSize), "ISO_A4");
  EXPECT_EQ(plot.PlotPaperSize.X, 297.0);
  EXPECT_EQ(plot.PlotPaperSize.Y, 210.0);
}

TEST(DXFReaderObjects, MultilineStyleElementsAndSortTables)
{
  // Group 62 depends on its position too. The 256 before the first 49 belongs to the style, while
  // each 62 after a 49 colours the element which that 49 opened, so the elements end up with
  // colours 1 and 5.
  TObjRecord<TdxfMLStyle, TkvMLineStyle> style(
      {{0, "MLINESTYLE"}, {5, "18"}, {100, "AcDbMlineStyle"}, {2, "TWO"}, {70, "0"}, {3, ""}, {62, "256"},
       {51, "90"}, {52, "90"}, {71, "2"}, {49, "0.5"}, {62, "1"}, {6, "BYLAYER"}, {49, "-0.5"}, {62, "5"},
       {6, "DASHED"}});
  TkvMLineStyle* mlstyle = style.Model();
  ASSERT_TRUE(mlstyle);
  ASSERT_EQ(mlstyle->GetCount(), 2);
  EXPECT_EQ(mlstyle->GetEntry(0)->GetOffset(), 0.5);
  EXPECT_EQ(mlstyle->GetEntry(1)->GetOffset(), -0.5);
  EXPECT_EQ(mlstyle->GetEntry(0)->GetColorCAD().Color, 1u);
  EXPECT_EQ(mlstyle->GetEntry(1)->GetColorCAD().Color, 5u);

  // After the marker each 331 opens a pair and the 5 behind it closes it: 40 goes with 90 and 41
  // with 80. The 330 after the marker, 1F, is not part of a pair.
  TObjRecord<TdxfSortEntsTable, TkvDXFSortEntsTable> sort(
      {{0, "SORTENTSTABLE"}, {5, "3B"}, {330, "3A"}, {100, "AcDbSortentsTable"}, {330, "1F"}, {331, "40"},
       {5, "90"}, {331, "41"}, {5, "80"}});
  TkvDXFSortEntsTable* table = sort.Model();
  ASSERT_TRUE(table);
  EXPECT_EQ(table->GetHandle(), 0x3Bu) << "the 5 before the marker is the table's own";
  // The old and new handles are parallel arrays, where one index means one pair. The count is
  // asserted first because the lines below index them directly.
  ASSERT_EQ(table->PairCount(), 2);
  EXPECT_EQ(table->HandlesOld()[0], 0x40);
  EXPECT_EQ(table->HandlesNew()[0], 0x90);
  EXPECT_EQ(table->HandlesNew()[1], 0x80);
}

// The bytes of the binary items of an extended-data list, joined.
std::string ObjBinaryBytes(const TkvCADExtendedData& AData)
{
  std::string bytes;
  // item[0] is the length and the data starts at item + 1, as in the extended record test. Joining
  // the items makes the result independent of how the reader splits a buffer into them; an item
  // without data adds nothing.
  for (int i = 0; i < AData.DataCount(); ++i)
    if (AData.GetDataType(i) == edtBinary)
      if (const uint8_t* item = AData.GetDataBinary(i)) bytes.append(reinterpret_cast<const char*>(item + 1), item[0]);
  return bytes;
}

TEST(DXFReaderObjects, FieldBuffersTakeNoMoreThanAnnounced)
{
  // Size is the announced byte count as group text, Chunks are the hexadecimal 310 groups that
  // follow it. Expected is built from a C string, so a zero byte in a new case would cut it short.
  struct TCase {
    const char* Size;
    std::vector<const char*> Chunks;
    std::string Expected;
  };
  const TCase cases[] = {
      {"3", {"0102", "0304"}, "\x01\x02\x03"},  // more chunk bytes than announced: the rest is dropped
      {"4", {"0102", "0304"}, "\x01\x02\x03\x04"},
      {"6", {"0102"}, "\x01\x02"},  // fewer: the buffer keeps what came
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Size);
    // The 92 occurs twice: the first, 0, belongs to the field itself, and the one after
    // ACFD_FIELD_VALUE announces the buffer size. The 93 announces the single value that follows.
    TGroups groups{{0, "FIELD"}, {5, "50"}, {100, "AcDbField"}, {1, "_text"}, {2, "%<\\_FldIdx 0>%"}, {90, "0"},
                   {97, "0"}, {91, "63"}, {92, "0"}, {94, "59"}, {95, "2"}, {96, "0"}, {300, ""}, {93, "1"},
                   {6, "ACFD_FIELD_VALUE"}, {90, "16"}, {92, c.Size}};
    for (const char* chunk : c.Chunks) groups.push_back({310, chunk});
    // This group ends the run of 310 chunks. In the case of size 6 it arrives after only two
    // bytes, so the reader has to stop on it instead of waiting for the other four.
    groups.push_back({94, "0"});
    TObjRecord<TdxfField, TkvDXFField> read(groups);
    TkvDXFField* field = read.Model();
    ASSERT_TRUE(field);
    EXPECT_EQ(ObjBinaryBytes(field->DataSet()), c.Expected);
  }
  // A size the rest of the file cannot hold is the reader's error with its line.
  TGroups huge{{0, "FIELD"}, {5, "50"}, {100, "AcDbField"}, {93, "1"}, {6, "ACFD_FIELD_VALUE"}, {92, "100000"},
               {310, "0102"}, {0, "EOF"}};
  const std::string error =
      dxfrtest::LoadError(dxfrtest::FileOf({Section("OBJECTS", {{0, "DICTIONARY"}, {5, "C"}}), huge}));
  // Only the fixed start of the message is compared, so the test does not depend on which line the
  // groups land on.
  EXPECT_NE(error.find("DXF read error on line"), std::string::npos) << error;
}

TEST(DXFReaderObjects, TableCellsByTheCursorAndTableStyles)
{
  // 3 rows, 2 columns; the cell groups follow the widths; a seventh 171 lies past the grid.
  TGroups groups{{0, "ACAD_TABLE"}, {5, "60"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbBlockReference"},
                 {2, "*T1"}, {10, "0"}, {20, "0"}, {30, "0"}, {100, "AcDbTable"}, {280, "0"}, {342, "0"},
                 {343, "0"}, {11, "1"}, {21, "0"}, {31, "0"}, {90, "22"}, {91, "3"}, {92, "2"}, {93, "0"},
                 {94, "0"}, {95, "0"}, {96, "0"}, {141, "1.5"}, {141, "2.5"}, {141, "3.5"}, {142, "10"},
                 {142, "20"}, {91, "99"}, {92, "99"}};
  // Each 171 opens the next cell, row by row. With two columns, cell n lies in row n / 2 and
  // column n % 2, so cell 4 is row 2, column 0, and cell 6 would need a fourth row.
  for (int cell = 0; cell < 7; ++cell) {
    groups.push_back({171, "1"});
    groups.push_back({172, "0"});
    // The last cell inside the grid gets its text in pieces: 3 for the leading parts and 1 for the
    // final one. The trailing blanks are part of the values and must survive the joining.
    if (cell == 5) {
      groups.push_back({3, "first "});
      groups.push_back({3, "second "});
      groups.push_back({1, "third"});
    } else {
      groups.push_back({1, "cell" + std::to_string(cell)});
    }
  }
  TObjRecord<TdxfAcadTable, TkvDXFAcadTable> read(groups);
  TkvDXFAcadTable* table = read.Model();
  ASSERT_TRUE(table);
  ASSERT_EQ(table->GetNumRows(), 3) << "91/92 after the widths are ignored";
  ASSERT_EQ(table->GetNumCols(), 2);
  EXPECT_EQ(table->GetRowHeight(2), 3.5);
  EXPECT_EQ(table->GetColWidth(1), 20.0);
  // GetCell takes the column first and the row second: (1, 0) is the second cell of the first row,
  // and (0, 2) is the first cell of the third.
  EXPECT_EQ(UnicodeToUtf8(table->GetCell(0, 0)->GetText()), "cell0");
  EXPECT_EQ(UnicodeToUtf8(table->GetCell(1, 0)->GetText()), "cell1");
  EXPECT_EQ(UnicodeToUtf8(table->GetCell(0, 2)->GetText()), "cell4");
  EXPECT_EQ(UnicodeToUtf8(table->GetCell(1, 2)->GetText()), "first second third")
      << "the sixth cell is row 2, column 1; its texts joined in order";

  // A cell's border colours 66 and 67 are no entity flags: the table stays in model space and the LINE after it is
  // no child of it.
  TGroups bordered(groups.begin(), groups.begin() + 30);
  // The 30 groups copied above are exactly those before the cell loop, so this becomes the table's
  // first cell. Adding or removing a group in that header means changing the 30 as well.
  const TGroups cell{{171, "1"}, {172, "0"}, {65, "3"}, {66, "4"}, {67, "5"}, {1, "x"}};
  bordered.insert(bordered.end(), cell.begin(), cell.end());
  const TGroups line{{0, "LINE"}, {5, "61"}, {100, "AcDbEntity"}, {8, "0"}, {100, "AcDbLine"}, {10, "0"}, {20, "0"},
                     {30, "0"}, {11, "1"}, {21, "1"}, {31, "0"}};
  // A whole file is loaded here, because the space an entity lands in and the parent it gets can
  // only be seen in a complete drawing.
  TObjectPtr<TkvCADdxfImage> drawing =
      dxfrtest::LoadDXF(dxfrtest::FileOf({Section("ENTITIES", dxfrtest::Concat({bordered, line}))}));
  const auto counts = dxfrtest::KindCounts(drawing->GetConverter());
  // The maps are compared whole, so an additional entity in model space fails the test just as a
  // missing one does.
  EXPECT_EQ(counts.at("*MODEL_SPACE"), (std::map<std::string, int>{{"ACAD_TABLE", 1}, {"LINE", 1}}));
  auto* borderedTable = EntityAs<TkvDXFAcadTable>(drawing->GetConverter()->FindObjByHandle(0x60));
  ASSERT_TRUE(borderedTable);
  // Sides 1 to 3 correspond to groups 65 to 67, which hold the colours 3 to 5, hence side + 2.
  for (int side = 1; side <= 3; ++side)
    EXPECT_EQ(borderedTable->GetCell(0, 0)->GetBorderColor(side).Color, static_cast<uint32_t>(side + 2)) << side;

  // Counts the rest of the file cannot hold: the reader's error with its line.
  TGroups huge = groups;
  huge[18].Value = "100000";  // 91
  huge[19].Value = "100000";  // 92
  const std::string error = dxfrtest::LoadError(dxfrtest::FileOf({Section("ENTITIES", huge)}));
  EXPECT_NE(error.find("DXF read error on line"), std::string::npos) << error;

  // The three cell styles come as equal runs of 7, 140 and 62 with nothing naming them, so only
  // their order says which is which. Heights and colours count 1, 2, 3 to expose a swap.
  TObjRecord<TdxfAcadTableStyle, TkvDXFAcadTableStyle> style(
      {{0, "TABLESTYLE"}, {5, "70"}, {100, "AcDbTableStyle"}, {3, "Standard"}, {70, "0"}, {71, "0"},
       {40, "1.5"}, {41, "1.5"}, {280, "0"}, {281, "0"}, {7, "Standard"}, {140, "1"}, {62, "1"},
       {7, "Standard"}, {140, "2"}, {62, "2"}, {7, "Standard"}, {140, "3"}, {62, "3"}});
  TkvDXFAcadTableStyle* tableStyle = style.Model();
  ASSERT_TRUE(tableStyle);
  // In the order of the runs in the file: data first, then title, then header. Run i has text
  // height i + 1 and colour i + 1.
  const TkvAcadTableCellType kinds[] = {cttData, cttTitle, cttHeader};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tableStyle->GetCellStyle(kinds[i])->GetTextHeight(), i + 1.0);
    EXPECT_EQ(tableStyle->GetCellStyle(kinds[i])->GetTextColor().Color, static_cast<uint32_t>(i + 1));
  }
  // Groups 40 and 41 both hold 1.5, so this does not show which of the two is the horizontal
  // margin.
  EXPECT_EQ(tableStyle->GetHorzCellMargin(), 1.5);
}

TEST(DXFReaderObjects, ATableKeepsTheBlockStoredWithIt)
{
  // The stored *T1 block holds one line: the table keeps it, whether its record is named by handle (343) or by
  // name alone, and no block of the table is built anew.
  for (const bool byHandle : {true, false}) {
    SCOPED_TRACE(byHandle);
    // Handle 61 is the *T1 block record. The BLOCK and its LINE name it as owner through 330, and
    // the table names it through 343 in the first pass.
    const TGroups records =
        Table("BLOCK_RECORD", {{0, "BLOCK_RECORD"}, {5, "60"}, {2, "*Model_Space"}, {0, "BLOCK_RECORD"},
                               {5, "61"}, {2, "*T1"}});
    const TGroups blocks{{0, "BLOCK"}, {5, "62"}, {330, "61"}, {8, "0"}, {2, "*T1"}, {70, "1"}, {10, "0"},
                         {20, "0"}, {30, "0"}, {3, "*T1"}, {0, "LINE"}, {5, "63"}, {330, "61"}, {8, "0"},
                         {10, "0"}, {20, "0"}, {11, "5"}, {21, "0"}, {0, "ENDBLK"}, {5, "64"}, {8, "0"}};
    // With 343 set to "0" the only link left from the table to its block is the name *T1 in group
    // 2.
    const TGroups table{{0, "ACAD_TABLE"}, {5, "70"}, {100, "AcDbEntity"}, {8, "0"},
                        {100, "AcDbBlockReference"}, {2, "*T1"}, {10, "0"}, {20, "0"}, {30, "0"},
                        {100, "AcDbTable"}, {280, "0"}, {342, "0"}, {343, byHandle ? "61" : "0"}, {11, "1"},
                        {21, "0"}, {31, "0"}, {90, "22"}, {91, "1"}, {92, "1"}, {93, "0"}, {94, "0"},
                        {95, "0"}, {96, "0"}, {141, "2"}, {142, "5"}, {171, "1"}, {172, "0"}, {1, "cell"}};
    TObjectPtr<TkvCADdxfImage> picture = dxfrtest::LoadDXF(
        dxfrtest::FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1018"}}), Section("TABLES", records),
                          Section("BLOCKS", blocks), Section("ENTITIES", table)}));
    TkvDXFConverter* doc = picture->GetConverter();
    TkvDXFAcadTable* read = nullptr;
    // Takes the first table of the entities section and leaves read null if there is none, which
    // the assertion below reports.
    for (TkvDXFEntity* e : *doc->GetSection(csEntities))
      if (!read) read = EntityAs<TkvDXFAcadTable>(e);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->GetBlock());
    EXPECT_EQ(read->GetBlock()->GetName(), u"*T1");
    // The one child is the stored LINE. A block rebuilt from the table's cell would have other
    // contents, and the loop below also looks for its generated name.
    EXPECT_EQ(read->GetBlock()->GetCount(), 1);
    // A null entry passes, since the && stops before GetName(). The message after << is evaluated
    // only when the expectation fails, and then block is known to be set.
    for (TkvDXFEntity* block : *doc->GetSection(csBlocks))
      EXPECT_FALSE(block && block->GetName().starts_with(GeneratedTableBlockPrefix)) << UnicodeToUtf8(block->GetName());
  }
}

TEST(DXFReaderObjects, OleFrameHeadersShortAndWhole)
{
  // The compound file's signature starts "D0CF"; the chunks before it are the frame's header.
  const std::string compound = "D0CF11E0A1B11AE1000000000000000000000000";
  struct TCase {
    const char* Name;
    std::string Header;
  };
  std::string whole;
  // Two hexadecimal digits make one byte, so this is a header of 130 bytes in a single chunk.
  for (int i = 0; i < 130; ++i) whole += "00";
  const TCase cases[] = {{"10-byte header", "00112233445566778899"}, {"whole header", whole}, {"no header", ""}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The 90 stays at 60 in all the cases although the chunks differ in length, so loading must
    // not rely on the two agreeing.
    TGroups frame{{0, "OLE2FRAME"}, {8, "0"}, {70, "2"}, {3, "Paintbrush Picture"}, {10, "1"}, {20, "9"},
                  {30, "0"}, {11, "7"}, {21, "2"}, {31, "0"}, {71, "2"}, {72, "0"}, {90, "60"}};
    // Without a header no 310 is written for it at all, so the signature is then at the very start
    // of the data.
    if (!c.Header.empty()) frame.push_back({310, c.Header});
    frame.push_back({310, compound});
    frame.push_back({1, "OLE"});
    // Declared outside the macro because the assignment happens inside ASSERT_NO_THROW and the
    // result is needed after it.
    TObjectPtr<TkvCADdxfImage> picture;
    ASSERT_NO_THROW(picture = LoadDXF(dxfrtest::FileOf(
                        {Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}), Section("ENTITIES", frame)})));
    // Layout 0 is the model layout, and its block holds the entities of model space. Each step may
    // give null, so block is tested before its count is read.
    const TkvDXFLayout* model = picture->GetConverter()->GetLayout(0);
    const TkvDXFEntity* block = model ? model->GetPaperSpaceBlockIfAny() : nullptr;
    ASSERT_TRUE(block && block->GetCount() == 1);
    auto* ole = EntityAs<TkvDXFOle2Frame>(block->GetEntity(0));
    ASSERT_TRUE(ole);
    // Version 2 frames take their corners from 10 and 11.
    EXPECT_EQ(ole->GetPoint().X, 1.0);
    EXPECT_EQ(ole->GetPoint1().Y, 2.0);
  }
}

TEST(DXFReaderObjects, ImageDefinitionsJoinTheImageDictionary)
{
  // The definition is reached in two steps: the root dictionary C names ACAD_IMAGE_DICT with
  // handle 20, and that dictionary names PIC with handle 21, the IMAGEDEF.
  const TGroups objects = Section(
      "OBJECTS", {{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {3, "ACAD_IMAGE_DICT"},
                  {350, "20"}, {0, "DICTIONARY"}, {5, "20"}, {330, "C"}, {100, "AcDbDictionary"}, {3, "PIC"},
                  {350, "21"}, {0, "IMAGEDEF"}, {5, "21"}, {330, "20"}, {100, "AcDbRasterImageDef"}, {90, "0"},
                  {1, "missing_picture.png"}, {10, "640"}, {20, "480"}, {11, "1"}, {21, "1"}, {280, "1"},
                  {281, "0"}});
  TObjectPtr<TkvCADdxfImage> picture =
      LoadDXF(dxfrtest::FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}), objects}));
  const TkvDXFGroup* definitions = picture->GetConverter()->GetSection(csImageDefs);
  ASSERT_TRUE(definitions);
  TkvDXFImageDef* found = nullptr;
  // Children of another class are skipped. The loop keeps the last match, which is enough as the
  // file has a single definition.
  for (TkvDXFEntity* child : *definitions)
    if (auto* definition = EntityAs<TkvDXFImageDef>(child)) found = definition;
  ASSERT_TRUE(found) << "the definition is in the document's image dictionary";
  EXPECT_EQ(found->GetHandle(), 0x21u);
  EXPECT_EQ(UnicodeToUtf8(found->GetFileName()), "missing_picture.png");
}

// The entries of an adopted dictionary take the last object of the objects section with their handle, each object
// once: a handle named twice takes the last object, then the one before it; a handle that names no object loses its
// entry. Once read, the first object of a handle keeps it and the later one has a handle of its own.
TEST(DXFReaderObjects, AdoptedEntriesTakeTheLastObjectWithTheirHandle)
{
  // A style of the handle and with that many elements.
  const auto style = [](const std::string& AHandle, int AElements) {
    // The 71 always equals the number of elements appended below. That number is the mark by which
    // the test later tells the two styles with handle 31 apart.
    TGroups groups = {{0, "MLINESTYLE"}, {5, AHandle},  {330, "17"}, {100, "AcDbMlineStyle"}, {2, "S" + AHandle},
                      {70, "0"},         {3, ""},       {62, "256"}, {51, "90"},  {52, "90"},
                      {71, std::to_string(AElements)}};
    for (int i = 0; i < AElements; ++i)
      groups.insert(groups.end(), {{49, std::to_string(i)}, {62, "256"}, {6, "BYLAYER"}});
    return groups;
  };
  // Objects come as 30, 31 with one element, 33, then 31 with two. B takes the later 31, B2 the
  // earlier one, and B3 finds none left. GONE names 32, which no object has, so B3 and GONE both
  // disappear.
  const TGroups objects = Section(
      "OBJECTS", dxfrtest::Concat({{{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"},
                                    {3, "ACAD_MLINESTYLE"}, {350, "17"}, {0, "DICTIONARY"}, {5, "17"}, {330, "C"},
                                    {100, "AcDbDictionary"}, {3, "A"}, {350, "30"}, {3, "B"}, {350, "31"},
                                    {3, "GONE"}, {350, "32"}, {3, "B2"}, {350, "31"}, {3, "B3"}, {350, "31"},
                                    {3, "D"}, {350, "33"}},
                                   style("30", 1), style("31", 1), style("33", 4), style("31", 2)}));
  TObjectPtr<TkvCADdxfImage> picture =
      LoadDXF(dxfrtest::FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}), objects}));
  const TkvDXFGroup* styles = picture->GetConverter()->GetSection(csMLineStyles);
  ASSERT_TRUE(styles);
  // The styles go by the names of their dictionary entries, not by the S30 or S31 in their own
  // group 2, and keep the order of the entries.
  EXPECT_EQ(dxfrtest::NamesOf(styles), (std::vector<std::string>{"A", "B", "B2", "D"}));
  std::vector<std::pair<uint64_t, int>> adopted;  // handle, elements
  for (TkvDXFEntity* child : *styles)
    if (const auto* mlstyle = EntityAs<TkvMLineStyle>(child))
      adopted.emplace_back(mlstyle->GetHandle(), mlstyle->GetCount());
  // Has to hold before adopted[1] is touched below.
  ASSERT_EQ(adopted.size(), 4u);
  // Entry 1 is B, holding the later object of handle 31. Its replacement handle must lie above 33,
  // the highest in the file, so it cannot collide with one that was read.
  EXPECT_GT(adopted[1].first, 0x33u);
  // The exact new handle is not part of the contract, so it is set to 0 to let the whole list be
  // compared at once. B2 then shows the earlier object, with one element, still under 31.
  adopted[1].first = 0;
  EXPECT_EQ(adopted, (std::vector<std::pair<uint64_t, int>>{{0x30, 1}, {0, 2}, {0x31, 1}, {0x33, 4}}));
}

}  // namespace
