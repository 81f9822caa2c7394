// The DXF reader's driver and record framework: text and binary files of one content, the post-read steps (root
// dictionary, layouts per layout block, standard tables), failures with their line and the state they leave, cut and
// damaged files, nesting, placeholders shared and let go, records routed to their layout block, records dropped.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "platform/gfx/GraphicRegistry.h"
#include "support/TestSupport.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvLinks.h"
#include "document/DXFConvPolylines.h"
#include "dxf/DXFRecords.h"

namespace {

using dxfrtest::Concat;
using dxfrtest::FileOf;
using dxfrtest::LoadDXF;
using dxfrtest::LoadError;
using dxfrtest::NamesOf;
using dxfrtest::Section;
using dxfrtest::Table;
using dxfrtest::TBinaryDXF;
using dxfrtest::TGroups;

TkvDXFConverter* DocOf(const TObjectPtr<TkvCADdxfImage>& APicture) { return APicture->GetConverter(); }

bool Contains(const std::string& AText, const std::string& APart) { return AText.find(APart) != std::string::npos; }

// A LAYER table with one layer "WALLS" of colour 3, as text groups.
TGroups ReaderWallsTables()
{
  return Section("TABLES", Table("LAYER", {{0, "LAYER"}, {2, "WALLS"}, {70, "0"}, {62, "3"}, {6, "CONTINUOUS"}}));
}

TEST(DXFReader, TextAndBinaryFilesOfOneContentLoadAlike)
{
  const std::string text = FileOf({ReaderWallsTables()});
  std::vector<std::string> files{text};
  for (const int codeSize : {2, 1}) {
    TBinaryDXF b(codeSize);
    b.Text(0, "SECTION").Text(2, "TABLES").Text(0, "TABLE").Text(2, "LAYER").Int16(70, 1);
    b.Text(0, "LAYER").Text(2, "WALLS").Int16(70, 0).Int16(62, 3).Text(6, "CONTINUOUS");
    b.Text(0, "ENDTAB").Text(0, "ENDSEC").Text(0, "EOF");
    files.push_back(b.Bytes());
  }
  for (const std::string& file : files) {
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(file);
    TkvDXFLayer* walls = EntityAs<TkvDXFLayer>(DocOf(picture)->GetSection(csLayers)->FindEntByName(u"WALLS"));
    ASSERT_TRUE(walls);
    EXPECT_EQ(walls->GetColorCAD().Color, 3u);
    EXPECT_EQ(GetLinkOrEntityName(walls->GetLineType()), u"CONTINUOUS");
  }
  // The first 21 bytes of the sentinel and another 22nd: a text file, read from its first byte.
  const std::string notBinary = std::string(BinaryDXFSentinel, 21) + "X" + text;
  const std::string error = LoadError(notBinary);
  EXPECT_TRUE(Contains(error, "DXF read error on line 1 (")) << error;
  EXPECT_TRUE(Contains(error, "Invalid group code \"AutoCAD Binary DXF\"")) << error;
}

// A reader that notes the layouts and the layout dictionary as BuildLayouts left them (the document drops empty
// paper layouts when its loading state ends).
class TLayoutSnapshotReader : public TdxfReader {
public:
  using TdxfReader::TdxfReader;
  std::vector<std::pair<std::u16string, std::u16string>> Layouts;  // layout name, block name
  std::vector<std::u16string> DictionaryEntries;
  std::u16string RootName;

  void BuildLayouts() override
  {
    TdxfReader::BuildLayouts();
    const TkvDXFGroup* objects = Conv()->GetSection(csObjects);
    const TkvDXFEntity* root = objects->GetEntity(0);
    RootName = root->GetName();
    const TkvDXFEntity* entry = root->FindEntByName(u"ACAD_LAYOUT");
    ASSERT_TRUE(entry);
    const TkvDXFEntity* dictionary = objects->FindEntByHandle(entry->GetHandle());
    ASSERT_TRUE(dictionary);
    for (int i = 0; i < dictionary->GetCount(); ++i) DictionaryEntries.push_back(dictionary->GetEntity(i)->GetName());
    for (int i = 0; i < Papers().Count(); ++i) {
      const TkvDXFBlock* block = Papers().Get(i);
      ASSERT_TRUE(block && block->GetLayout());
      Layouts.emplace_back(block->GetLayout()->GetName(), block->GetName());
    }
  }
};

void ReadWithSnapshot(TkvDXFConverter* ADoc, TLayoutSnapshotReader& AReader, const std::string& AFile)
{
  RegisterDXFReader();
  plat::TMemoryStream stream = dxfrtest::StreamOf(AFile);
  ADoc->SetSourceStream(stream);
  AReader.Read();
}

// The file's text goes as soon as the records are read, before the document is completed and the after-load passes
// run (the document's after-read event sees no source), unless pictures keep a copy of their source: the picture
// then saves the file it read, and otherwise nothing.
TEST(DXFReader, TheSourceGoesOnceReadUnlessPicturesKeepACopy)
{
  const std::string file = FileOf({ReaderWallsTables()});
  const bool keep = LibrarySettings().KeepSourceCopy;
  for (const bool keepCopy : {false, true}) {
    SCOPED_TRACE(keepCopy);
    RegisterDXFReader();
    TObjectPtr<TkvCADdxfImage> picture(new TkvCADdxfImage());
    int sourceAfterRead = -1;
    DocOf(picture)->SetAfterRead(TNotifyEvent(
        [](void* ASelf, TObject* ASender) {
          *static_cast<int*>(ASelf) = static_cast<TkvDXFConverter*>(ASender)->GetSource() != nullptr;
        },
        &sourceAfterRead));
    plat::TMemoryStream stream = dxfrtest::StreamOf(file);
    LibrarySettings().KeepSourceCopy = keepCopy;
    EXPECT_NO_THROW(picture->loadFromStream(stream));
    LibrarySettings().KeepSourceCopy = keep;
    EXPECT_EQ(sourceAfterRead, keepCopy ? 1 : 0);
    EXPECT_TRUE(DocOf(picture)->GetSection(csLayers)->FindEntByName(u"WALLS"));
    plat::TMemoryStream saved;
    picture->saveToStream(saved);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.Memory()), size_t(saved.Size())),
              keepCopy ? file : std::string());
  }
}

// The reader never goes back in the file: while it reads, the memory of the bytes well behind it goes (whole huge
// pages, every few megabytes), unless pictures keep a copy of their source. A text file and a binary one of some
// 11 MB, one polyline of 500,000 vertices between two lines, read the same either way.
TEST(DXFReader, TheBytesBehindTheReadGoWhileItReads)
{
  constexpr int count = 500000;
  const auto x = [](int i) { return i + 0.5; };
  const auto y = [](int i) { return (i % 977) + 0.25; };
  std::string text = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n1\n20\n2\n11\n3\n21\n4\n";
  text += "0\nLWPOLYLINE\n8\n0\n90\n" + std::to_string(count) + "\n";
  for (int i = 0; i < count; ++i) text += "10\n" + std::to_string(x(i)) + "\n20\n" + std::to_string(y(i)) + "\n";
  text += "0\nLINE\n8\n0\n10\n5\n20\n6\n11\n7\n21\n8\n0\nENDSEC\n0\nEOF\n";
  TBinaryDXF binary(2);
  binary.Text(0, "SECTION").Text(2, "ENTITIES").Text(0, "LWPOLYLINE").Text(8, "0").Int32(90, count);
  for (int i = 0; i < count; ++i) binary.Double(10, x(i)).Double(20, y(i));
  binary.Text(0, "LINE").Text(8, "0").Double(10, 5).Double(20, 6).Double(11, 7).Double(21, 8);
  binary.Text(0, "ENDSEC").Text(0, "EOF");

  const bool keep = LibrarySettings().KeepSourceCopy;
  for (const std::string& file : {text, binary.Bytes()}) {
    for (const bool keepCopy : {false, true}) {
      SCOPED_TRACE(std::string(file == text ? "text" : "binary") + (keepCopy ? ", copy kept" : ""));
      LibrarySettings().KeepSourceCopy = keepCopy;
      TObjectPtr<TkvCADdxfImage> picture = LoadDXF(file);
      LibrarySettings().KeepSourceCopy = keep;
      EXPECT_EQ(DocOf(picture)->SourceBytesGivenBack() > 0, !keepCopy);
      const TkvDXFGroup* model = DocOf(picture)->GetSection(csEntities);
      ASSERT_EQ(model->GetCount(), file == text ? 3 : 2);
      const auto* polyline = EntityAs<TkvDXFLWPolyline>(model->GetEntity(file == text ? 1 : 0));
      ASSERT_TRUE(polyline);
      ASSERT_EQ(polyline->VertexCount(), count);
      for (const int i : {0, 1, count / 2, count - 2, count - 1}) {
        const TFPoint p = EntityAs<TkvDXFVertex>(polyline->GetEntity(i))->GetPoint();
        EXPECT_EQ(p.X, x(i)) << i;
        EXPECT_EQ(p.Y, y(i)) << i;
      }
      const auto* last = EntityAs<TkvDXFLine>(model->GetEntity(model->GetCount() - 1));
      ASSERT_TRUE(last);
      EXPECT_EQ(last->GetPoint().X, 5);
      EXPECT_EQ(last->GetPoint1().Y, 8);
    }
  }
}

TEST(DXFReader, AFileWithoutObjectsGetsItsDictionariesAndOneLayoutPerLayoutBlock)
{
  const TGroups records = Section(
      "TABLES", Table("BLOCK_RECORD", {{0, "BLOCK_RECORD"}, {5, "1F"}, {2, "*Model_Space"},
                                       {0, "BLOCK_RECORD"}, {5, "1B"}, {2, "*Paper_Space"},
                                       {0, "BLOCK_RECORD"}, {5, "23"}, {2, "*Paper_Space0"},
                                       {0, "BLOCK_RECORD"}, {5, "24"}, {2, "DOOR"}}));
  TObjectPtr<TkvDXFConverter> doc = TkvDXFConverter::CreateEx(TkvImageWithHandles::HandleCheckingParams());
  TLayoutSnapshotReader reader(doc.get());
  ReadWithSnapshot(doc.get(), reader, FileOf({records, Section("ENTITIES", {})}));
  EXPECT_EQ(reader.RootName, u"DICTIONARY");
  const std::vector<std::pair<std::u16string, std::u16string>> expected = {
      {u"Model", u"*Model_Space"}, {u"Layout1", u"*Paper_Space"}, {u"Layout2", u"*Paper_Space0"}};
  EXPECT_EQ(reader.Layouts, expected);
  EXPECT_EQ(reader.DictionaryEntries, (std::vector<std::u16string>{u"Model", u"Layout1", u"Layout2"}));

  // After the load: the root dictionary with its entries first in OBJECTS, the adopted layout dictionary as LAYOUTS,
  // the model layout on its block (the empty paper layouts the read made are dropped), the BLOCK_RECORD table a
  // view of BLOCKS.
  const TkvDXFGroup* objects = doc->GetSection(csObjects);
  const TkvDXFEntity* root = objects->GetEntity(0);
  EXPECT_EQ(root->GetName(), u"DICTIONARY");
  EXPECT_TRUE(root->FindEntByName(u"ACAD_LAYOUT"));
  EXPECT_TRUE(root->FindEntByName(u"ACAD_IMAGE_DICT"));
  EXPECT_TRUE(doc->GetSection(csImageDefs));
  ASSERT_TRUE(doc->GetSection(csLayouts));
  EXPECT_EQ(doc->GetSection(csLayouts)->GetName(), u"LAYOUTS");
  ASSERT_GE(doc->LayoutsCount(), 1);
  EXPECT_EQ(doc->GetLayout(0)->GetPaperSpaceBlockIfAny(), doc->BlockByName(u"*Model_Space"));
  EXPECT_TRUE(doc->BlockByName(u"DOOR"));
  EXPECT_EQ(doc->GetSection(csBlockRecords)->GetCount(), doc->GetSection(csBlocks)->GetCount());
}

TEST(DXFReader, TheFilesOwnEmptyPaperLayoutsStay)
{
  const TGroups records = Section(
      "TABLES", Table("BLOCK_RECORD", {{0, "BLOCK_RECORD"}, {5, "1F"}, {2, "*Model_Space"},
                                       {0, "BLOCK_RECORD"}, {5, "1B"}, {2, "*Paper_Space"},
                                       {0, "BLOCK_RECORD"}, {5, "23"}, {2, "*Paper_Space0"},
                                       {0, "BLOCK_RECORD"}, {5, "25"}, {2, "*Paper_Space1"}}));
  const auto layout = [](const std::string& AHandle, const std::string& AName, const std::string& AOrder,
                         const std::string& ARecord) -> TGroups {
    return {{0, "LAYOUT"}, {5, AHandle}, {330, "1A"}, {100, "AcDbPlotSettings"}, {1, ""}, {100, "AcDbLayout"},
            {1, AName}, {70, "1"}, {71, AOrder}, {330, ARecord}};
  };
  // Three layouts of the file, all empty; the block *Paper_Space1 has none.
  const TGroups objects = Section(
      "OBJECTS", Concat({{{0, "DICTIONARY"}, {5, "C"}, {3, "ACAD_LAYOUT"}, {350, "1A"}, {0, "DICTIONARY"},
                          {5, "1A"}, {330, "C"}, {3, "Model"}, {350, "40"}, {3, "Layout1"}, {350, "41"},
                          {3, "Layout2"}, {350, "42"}},
                         layout("40", "Model", "0", "1F"), layout("41", "Layout1", "1", "1B"),
                         layout("42", "Layout2", "2", "23")}));
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf({records, Section("ENTITIES", {}), objects}));
  TkvDXFConverter* doc = DocOf(picture);
  std::vector<std::u16string> names;
  for (int i = 0; i < doc->LayoutsCount(); ++i) names.push_back(doc->GetLayout(i)->GetName());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Model", u"Layout1", u"Layout2"}));
  EXPECT_EQ(doc->GetLayout(2)->GetPaperSpaceBlockIfAny(), doc->BlockByName(u"*Paper_Space0"));
}

// The layout blocks follow the layout dictionary (sorted by handle): entry i takes the block at the last position
// whose layout has the entry's handle, else its name in any letter case, by an exchange that later entries see.
// After the load each entry holds the last layout object with its handle; the entries that name none go, but one
// that has the name of a LAYOUT no entry names names that layout, which stays with its block.
TEST(DXFReader, TheLayoutBlocksFollowTheDictionaryThroughRepeatedHandlesAndNames)
{
  const TGroups records = Section(
      "TABLES", Table("BLOCK_RECORD", {{0, "BLOCK_RECORD"}, {5, "1F"}, {2, "*Model_Space"},
                                       {0, "BLOCK_RECORD"}, {5, "1B"}, {2, "*Paper_Space"},
                                       {0, "BLOCK_RECORD"}, {5, "23"}, {2, "*Paper_Space0"},
                                       {0, "BLOCK_RECORD"}, {5, "24"}, {2, "*Paper_Space1"},
                                       {0, "BLOCK_RECORD"}, {5, "25"}, {2, "*Paper_Space2"},
                                       {0, "BLOCK_RECORD"}, {5, "26"}, {2, "*Paper_Space3"}}));
  const auto layout = [](const std::string& AHandle, const std::string& AName, const std::string& ARecord) -> TGroups {
    return {{0, "LAYOUT"}, {5, AHandle}, {330, "1A"}, {100, "AcDbPlotSettings"}, {1, ""}, {100, "AcDbLayout"},
            {1, AName},    {70, "1"},    {71, "0"},   {330, ARecord}};
  };
  // *Paper_Space0 and *Paper_Space1 have layouts of one handle, *Paper_Space0 and *Paper_Space2 layouts of one name.
  // The entry "Sheet" names a handle no object has, and no entry names the LAYOUT "SHEET" (52): the entry names it.
  // In handle order the entries are Model, Layout1, sheet (50: the later block of that handle, *Paper_Space1, comes
  // forward), Sheet (52: *Paper_Space2 comes forward; *Paper_Space0 goes behind), Last (*Paper_Space3), x (none) and
  // Other (past the blocks).
  const TGroups objects = Section(
      "OBJECTS",
      Concat({{{0, "DICTIONARY"}, {5, "C"}, {3, "ACAD_LAYOUT"}, {350, "1A"}, {0, "DICTIONARY"}, {5, "1A"}, {330, "C"},
               {3, "Other"}, {350, "70"}, {3, "Sheet"}, {350, "61"}, {3, "x"}, {350, "60"}, {3, "Last"}, {350, "53"},
               {3, "sheet"}, {350, "50"}, {3, "Layout1"}, {350, "41"}, {3, "Model"}, {350, "40"}},
              layout("40", "Model", "1F"), layout("41", "Layout1", "1B"), layout("50", "Sheet", "23"),
              layout("50", "Other", "24"), layout("52", "SHEET", "25"), layout("53", "Last", "26")}));
  TObjectPtr<TkvDXFConverter> doc = TkvDXFConverter::CreateEx(TkvImageWithHandles::HandleCheckingParams());
  TLayoutSnapshotReader reader(doc.get());
  ReadWithSnapshot(doc.get(), reader, FileOf({records, Section("ENTITIES", {}), objects}));
  const std::vector<std::pair<std::u16string, std::u16string>> expected = {
      {u"Model", u"*Model_Space"},  {u"Layout1", u"*Paper_Space"}, {u"Other", u"*Paper_Space1"},
      {u"SHEET", u"*Paper_Space2"},  {u"Last", u"*Paper_Space3"},  {u"Sheet", u"*Paper_Space0"}};
  EXPECT_EQ(reader.Layouts, expected);

  // Entry 50 holds the later layout of that handle, renamed; the layout of *Paper_Space0 goes; the LAYOUT "SHEET"
  // takes the name of the entry that names it.
  std::vector<std::pair<std::u16string, std::u16string>> layouts;
  for (int i = 0; i < doc->LayoutsCount(); ++i) {
    const TkvDXFBlock* block = doc->GetLayout(i)->GetPaperSpaceBlockIfAny();
    layouts.emplace_back(doc->GetLayout(i)->GetName(), block ? block->GetName() : u"");
  }
  EXPECT_EQ(layouts, (std::vector<std::pair<std::u16string, std::u16string>>{{u"Model", u"*Model_Space"},
                                                                             {u"Layout1", u"*Paper_Space"},
                                                                             {u"sheet", u"*Paper_Space1"},
                                                                             {u"Sheet", u"*Paper_Space2"},
                                                                             {u"Last", u"*Paper_Space3"}}));
}

TEST(DXFReader, AnEntitiesSectionAloneGetsModelAndPaperSpace)
{
  TObjectPtr<TkvDXFConverter> doc = TkvDXFConverter::CreateEx(TkvImageWithHandles::HandleCheckingParams());
  TLayoutSnapshotReader reader(doc.get());
  ReadWithSnapshot(doc.get(), reader, "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
  const std::vector<std::pair<std::u16string, std::u16string>> expected = {{u"Model", u"*MODEL_SPACE"},
                                                                           {u"Layout1", u"*PAPER_SPACE"}};
  EXPECT_EQ(reader.Layouts, expected);
  EXPECT_TRUE(doc->BlockByName(u"*MODEL_SPACE"));
  EXPECT_TRUE(doc->BlockByName(u"*PAPER_SPACE"));
  EXPECT_EQ(doc->GetLayout(0)->GetPaperSpaceBlockIfAny(), doc->BlockByName(u"*MODEL_SPACE"));
  // A file without HEADER keeps the default header; the standard items exist.
  EXPECT_TRUE(doc->GetSection(csStyles)->FindEntByName(u"STANDARD"));
  EXPECT_TRUE(doc->GetSection(csDimStyles)->FindEntByName(u"STANDARD"));
}

TEST(DXFReader, StandardLineTypesAndLayerZeroComeFirst)
{
  const TGroups tables = Section(
      "TABLES", Concat({Table("LTYPE", {{0, "LTYPE"}, {2, "DASHED"}, {0, "LTYPE"}, {2, "CONTINUOUS"}}),
                        Table("LAYER", {{0, "LAYER"}, {2, "A"}, {0, "LAYER"}, {2, "0"}, {0, "LAYER"}, {2, "B"}})}));
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf({tables}));
  TkvDXFConverter* doc = DocOf(picture);
  EXPECT_EQ(NamesOf(doc->GetSection(csLTypes)),
            (std::vector<std::string>{"BYBLOCK", "BYLAYER", "CONTINUOUS", "DASHED"}));
  EXPECT_EQ(NamesOf(doc->GetSection(csLayers)), (std::vector<std::string>{"0", "A", "B"}));
}

TEST(DXFReader, AFailureNamesItsLineAndTheLastValue)
{
  // 4 lines open a HEADER section and 19 comments follow: 42 lines, and the data ends inside the open section.
  std::string file = "0\nSECTION\n2\nHEADER\n";
  for (int i = 0; i < 18; ++i) file += "999\nnote\n";
  file += "999\nlast words\n";
  const std::string error = LoadError(file);
  EXPECT_EQ(error.rfind("DXF read error on line 42 (last value \"last words\"): ", 0), 0u) << error;
  EXPECT_TRUE(Contains(error, "holds no complete section")) << error;
  // A code that is no number names the line it stands on.
  const std::string bad = LoadError("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\nabc\nX\n");
  EXPECT_EQ(bad, "DXF read error on line 9 (last value \"AC1015\"): Invalid group code \"abc\"");
  // Binary files name the byte offset and the code of the group, never bytes of the file.
  TBinaryDXF b;
  b.Text(0, "SECTION").Text(2, "ENTITIES").Code(1100).Text(1, "x");
  const std::string binary = LoadError(b.Bytes());
  EXPECT_EQ(binary, "DXF read error at byte 43 (group code 1100): Illegal group code 1100 at 0000002b");
}

TEST(DXFReader, BinaryFilesReadWithTheCodeSizeTheirFirstRecordsParseWith)
{
  // One drawing in both binary forms, with comments in front of its first section or without: the size of the
  // codes is the one with which the first records parse, whatever the bytes after the sentinel are.
  const auto drawing = [](int ACodeSize, int AComments) {
    TBinaryDXF b(ACodeSize);
    for (int i = 0; i < AComments; ++i) b.Text(999, "Written by a program of ours");
    b.Text(0, "SECTION").Text(2, "TABLES").Text(0, "TABLE").Text(2, "LAYER").Int16(70, 1);
    b.Text(0, "LAYER").Text(2, "WALLS").Int16(70, 0).Int16(62, 3).Text(0, "ENDTAB").Text(0, "ENDSEC");
    b.Text(0, "SECTION").Text(2, "ENTITIES").Text(0, "LINE").Text(8, "WALLS").Double(10, 1).Double(20, 2);
    b.Double(11, 3).Double(21, 4).Text(0, "ENDSEC").Text(0, "EOF");
    return b.Bytes();
  };
  struct TCase {
    const char* Name;
    int CodeSize;
    int Comments;
  };
  const TCase cases[] = {{"2-byte codes", 2, 0},
                         {"2-byte codes after a comment", 2, 1},
                         {"2-byte codes after two comments", 2, 2},
                         {"1-byte codes", 1, 0},
                         {"1-byte codes after a comment", 1, 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(drawing(c.CodeSize, c.Comments));
    const TkvDXFEntity* walls = DocOf(picture)->GetSection(csLayers)->FindEntByName(u"WALLS");
    ASSERT_TRUE(walls);
    EXPECT_EQ(walls->GetColorCAD().Color, 3u);
    EXPECT_EQ(dxfrtest::KindCounts(DocOf(picture))["*MODEL_SPACE"]["LINE"], 1);
    EXPECT_EQ(picture->FileInfo, c.Comments > 0 ? u"WRITTEN BY A PROGRAM OF OURS" : u"");
  }

  // A binary file that gives no section is no drawing, whatever its bytes parse as (without its EOF it is a file cut
  // short that holds no complete section).
  const std::pair<std::string, const char*> noSection[] = {
      {TBinaryDXF().Text(0, "EOF").Bytes(), "holds no section"},
      {TBinaryDXF().Text(999, "only a comment").Bytes(), "holds no complete section"},
      {TBinaryDXF().Text(999, "A").Text(2, "A").Bytes(), "holds no complete section"},
      {TBinaryDXF(1).Text(0, "LINE").Text(8, "0").Double(10, 1).Text(0, "EOF").Bytes(), "holds no section"},
  };
  for (const auto& [file, message] : noSection) {
    const std::string error = LoadError(file);
    EXPECT_TRUE(Contains(error, message)) << error;
  }
}

TEST(DXFReader, AnR12BinaryFileWithExtendedData)
{
  // R12 writes 1-byte codes; the codes from 255 on, extended data among them, are the byte 0xFF and 2 bytes.
  TBinaryDXF b(1);
  b.Text(0, "SECTION").Text(2, "HEADER").Text(9, "$ACADVER").Text(1, "AC1009").Text(0, "ENDSEC");
  b.Text(0, "SECTION").Text(2, "ENTITIES");
  for (const double x : {1.0, 5.0}) {
    b.Text(0, "LINE").Text(8, "0").Double(10, x).Double(20, 2).Double(30, 0).Double(11, 3).Double(21, 4);
    // Read without the escape, the bytes of the 1071 value stand where a group code 200 is looked for.
    b.Double(31, 0).Text(1001, "ACAD").Text(1000, "DSTYLE").Text(1002, "{").Int16(1070, 40).Double(1040, 2.5);
    b.Int32(1071, 51200).Double(1010, 1).Double(1020, 2).Double(1030, 3).Text(1002, "}");
  }
  b.Text(0, "ENDSEC").Text(0, "EOF");
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(b.Bytes());
  const TkvDXFEntity* model = DocOf(picture)->GetLayout(0)->GetPaperSpaceBlockIfAny();
  ASSERT_TRUE(model);
  ASSERT_EQ(model->GetCount(), 2);
  for (int i = 0; i < 2; ++i) {
    auto* line = EntityAs<TkvDXFLine>(model->GetEntity(i));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->GetPoint().X, i == 0 ? 1.0 : 5.0);
    EXPECT_EQ(line->GetPoint1().Y, 4.0);
  }
}

TEST(DXFReader, AFailedLoadKeepsWhatWasReadAndItsHoldersLetGo)
{
  // WALLS names a line type the file has not defined yet: its holder holds the reader's placeholder. The read then
  // fails inside the next layer.
  const std::string file = dxfrtest::TextDXF(Concat(
      {{{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}},
       {{0, "LAYER"}, {2, "WALLS"}, {6, "DASHED"}, {0, "LAYER"}, {2, "DOORS"}}}));
  RegisterDXFReader();
  TObjectPtr<TkvCADdxfImage> picture(new TkvCADdxfImage());
  plat::TMemoryStream stream = dxfrtest::StreamOf(file + "abc\n1\n");
  EXPECT_THROW(picture->loadFromStream(stream), plat::EReadError);
  TkvDXFConverter* doc = picture->GetConverter();
  EXPECT_EQ(doc->GetStatus(), stDefault);
  EXPECT_FALSE(TkvCADImage::IsLoading());
  const TkvDXFGroup* layers = doc->GetSection(csLayers);
  ASSERT_TRUE(layers);
  auto* walls = EntityAs<TkvDXFLayer>(layers->FindEntByName(u"WALLS"));
  ASSERT_TRUE(walls);
  EXPECT_EQ(walls->GetLineType(), nullptr);
  EXPECT_FALSE(layers->FindEntByName(u"DOORS"));
  // The picture and its document go without touching what the reader freed (the sanitizers watch).
  picture.reset();
}

TEST(DXFReader, CutAndDamagedFiles)
{
  const std::string tables = dxfrtest::TextDXF(ReaderWallsTables());
  const std::string complete = FileOf({ReaderWallsTables()});
  struct TCase {
    const char* Name;
    std::string Data;
    const char* Error;    // nullptr: the file loads
    const char* Warning;  // what its one warning says; nullptr: none
  };
  const TCase cases[] = {
      {"complete", complete, nullptr, nullptr},
      {"only the final EOF missing", tables, nullptr, ", before its EOF: it is probably cut short"},
      {"EOF inside an open section", dxfrtest::TextDXF({{0, "SECTION"}, {2, "ENTITIES"}, {0, "EOF"}}), nullptr,
       "the file's EOF stands inside its ENTITIES section, whose ENDSEC is missing"},
      {"a table count beyond its 16 bits", FileOf({Section("TABLES", {{0, "TABLE"}, {2, "LAYER"}, {70, "2147483647"},
                                                                    {0, "LAYER"}, {2, "X"}, {0, "ENDTAB"}})}),
       nullptr, "the value \"2147483647\" of group 70 on line 10 does not fit a 16-bit integer: read as 0 in TABLE"},
      // A file cut short that holds no complete section holds nothing that can be trusted.
      {"cut inside an entry", tables.substr(0, tables.find("ENDTAB") - 5), "DXF read error on line 20 (last value \"CONTINUOUS\")",
       nullptr},
      {"cut after ENDTAB", tables.substr(0, tables.find("ENDSEC") - 5), "holds no complete section", nullptr},
      {"cut inside the header", "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n", "on line 8 (last value \"AC1015\")", nullptr},
      {"cut after SECTION", "0\nSECTION\n", "holds no complete section", nullptr},
      {"cut inside a group after a section", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n  0\n", nullptr,
       "the file ends on line 7, before its EOF: it is probably cut short"},
      {"a code line 99999", "0\nSECTION\n2\nENTITIES\n99999\nX\n0\nENDSEC\n", "Invalid group code \"99999\"", nullptr},
      {"a binary chunk past the end",
       TBinaryDXF().Text(0, "SECTION").Text(2, "ENTITIES").Code(310).Raw("\xFF\x01", 2).Bytes(),
       "holds no complete section", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Error) {
      const std::string error = LoadError(c.Data);
      EXPECT_TRUE(Contains(error, c.Error) && Contains(error, "DXF read error ")) << error;
      continue;
    }
    TObjectPtr<TkvCADdxfImage> picture = LoadDXF(c.Data);
    ASSERT_EQ(picture->LoadWarnings().size(), c.Warning ? 1u : 0u);
    if (c.Warning) {
      EXPECT_PRED2(Contains, UnicodeToUtf8(picture->LoadWarnings()[0]), c.Warning);
    }
  }
}

// A record that reads every record after it as its child, as a record with group 66 and a model object does.
class TReaderNestingRecord : public TdxfEntity {
public:
  TReaderNestingRecord() { FComplex = true; }
  void Apply(TdxfReader&) override { FComplex = true; }
  std::unique_ptr<TdxfObject> CreateChild(TdxfReader&, const UnicodeString&) override
  {
    auto child = std::make_unique<TReaderNestingRecord>();
    child->SetOwner(this);
    return child;
  }
};

TEST(DXFReader, DeepNestingOfChildRecordsRaises)
{
  std::string data;
  for (int i = 0; i < 10000; ++i) data += "0\nX\n66\n1\n";
  TObjectPtr<TkvDXFConverter> doc = TkvDXFConverter::CreateEx();
  plat::TMemoryStream stream = dxfrtest::StreamOf(data);
  doc->SetSourceStream(stream);
  TdxfReader reader(doc.get());
  reader.StartTokenizer();
  TReaderNestingRecord root;
  try {
    root.Read(reader);
    ADD_FAILURE() << "no error";
  } catch (const plat::EReadError& e) {
    EXPECT_TRUE(Contains(e.what(), "Records nested deeper than 64 levels")) << e.what();
    EXPECT_EQ(reader.Line(), 4 * 64 + 2);
  }

  // In a file, group 66 on table entries opens no records of theirs: each entry after it is the table's, and
  // nothing nests.
  std::string file = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n";
  for (int i = 0; i < 10000; ++i) file += "0\nLAYER\n2\nL" + std::to_string(i) + "\n66\n1\n";
  file += "0\nSEQEND\n0\nENDTAB\n0\nENDSEC\n0\nEOF\n";
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(file);
  for (const char16_t* name : {u"L0", u"L1", u"L9999"})
    EXPECT_TRUE(DocOf(picture)->GetSection(csLayers)->FindEntByName(name)) << UnicodeToUtf8(name);
}

TEST(DXFReader, RecordsOutOfTheirPlaceAreDropped)
{
  // Table entries outside a table, a table outside TABLES, a section name inside a section.
  const TGroups entities = Section("ENTITIES", {{0, "LAYER"}, {2, "E"}, {0, "BLOCK_RECORD"}, {2, "B"},
                                                {0, "TABLE"}, {2, "LTYPE"}, {0, "LTYPE"}, {2, "T"}, {0, "ENDTAB"},
                                                {0, "TABLES"}, {0, "HEADER"}, {9, "$LTSCALE"}, {40, "5"}});
  const TGroups tables = Section("TABLES", {{0, "LAYER"}, {2, "D"}});
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf({entities, tables}));
  TkvDXFConverter* doc = DocOf(picture);
  EXPECT_EQ(NamesOf(doc->GetSection(csLayers)), (std::vector<std::string>{"0"}));
  EXPECT_FALSE(doc->BlockByName(u"B"));
  EXPECT_FALSE(doc->LTypeByName(u"T"));
  EXPECT_EQ(doc->HeadVarStruct().LTScale, 1.0);
  EXPECT_EQ(doc->GetLayout(0)->GetCount(), 0);
}

// The OBJECTS of the drawings below: the layout dictionary and the LAYOUTs "Model" (22, of the block record 1F) and
// "Layout1" (1E, of 1B).
TGroups ReaderLayoutObjects()
{
  const auto layout = [](const std::string& AHandle, const std::string& AName, const std::string& ARecord) {
    return TGroups{{0, "LAYOUT"}, {5, AHandle}, {330, "1A"}, {100, "AcDbPlotSettings"}, {1, ""},
                   {100, "AcDbLayout"}, {1, AName}, {70, "1"}, {71, AName == "Model" ? "0" : "1"}, {330, ARecord}};
  };
  return Concat(
      {{{0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {3, "ACAD_LAYOUT"}, {350, "1A"}, {0, "DICTIONARY"}, {5, "1A"},
        {330, "C"}, {3, "Layout1"}, {350, "1E"}, {3, "Model"}, {350, "22"}},
       layout("22", "Model", "1F"), layout("1E", "Layout1", "1B")});
}

// A drawing of an R2000 file: the BLOCK_RECORD table (*Paper_Space in it, and AModelRecord after or before its
// ENDTAB), the two layout blocks, lines in model space and a viewport in paper space, the two layouts.
std::string ReaderLayoutDrawing(const TGroups& AModelRecordAfterEndTab)
{
  const TGroups records = Concat(
      {Table("BLOCK_RECORD", {{0, "BLOCK_RECORD"}, {5, "1B"}, {330, "1"}, {2, "*Paper_Space"}, {340, "1E"}}),
       AModelRecordAfterEndTab});
  const TGroups blocks{{0, "BLOCK"},   {5, "20"},           {330, "1F"},  {8, "0"},           {2, "*Model_Space"},
                       {70, "0"},      {10, "0"},           {20, "0"},    {30, "0"},          {0, "ENDBLK"},
                       {5, "21"},      {330, "1F"},         {8, "0"},     {0, "BLOCK"},       {5, "1C"},
                       {330, "1B"},    {67, "1"},           {8, "0"},     {2, "*Paper_Space"}, {70, "0"},
                       {0, "ENDBLK"},  {5, "1D"},           {330, "1B"},  {67, "1"},          {8, "0"}};
  const TGroups entities{{0, "LINE"},     {5, "30"}, {330, "1F"}, {8, "0"},  {10, "0"},  {20, "0"},  {11, "1"},
                         {21, "1"},       {0, "LINE"}, {5, "31"}, {330, "1F"}, {8, "0"}, {10, "1"},  {20, "1"},
                         {11, "2"},       {21, "2"},  {0, "VIEWPORT"}, {5, "40"}, {330, "1B"}, {67, "1"},
                         {8, "0"},        {10, "5"},  {20, "5"},  {40, "10"}, {41, "10"}, {68, "1"}, {69, "1"}};
  const TGroups objects = ReaderLayoutObjects();
  return FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}), Section("TABLES", records),
                 Section("BLOCKS", blocks), Section("ENTITIES", entities), Section("OBJECTS", objects)});
}

TEST(DXFReader, AnEntryAfterItsTablesEndIsStillAnEntryOfThatTable)
{
  // The model space's block record after the ENDTAB of its table: the layout "Model" finds its block, which holds
  // the lines; the paper layout keeps its viewport; no third layout is made.
  const TGroups modelRecord{{0, "BLOCK_RECORD"}, {5, "1F"}, {330, "1"}, {2, "*Model_Space"}, {340, "22"}};
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(ReaderLayoutDrawing(modelRecord));
  TkvDXFConverter* doc = DocOf(picture);
  const auto* record = EntityAs<TkvDXFBlockRecord>(doc->GetSection(csBlockRecords)->FindEntByName(u"*Model_Space"));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->GetHandle(), 0x1Fu);
  ASSERT_EQ(doc->LayoutsCount(), 2);
  EXPECT_EQ(doc->GetLayout(0)->GetName(), u"Model");
  EXPECT_EQ(doc->GetLayout(0)->GetPaperSpaceBlockIfAny(), record->GetBlock());
  dxfrtest::TKindCounts counts = dxfrtest::KindCounts(doc);
  EXPECT_EQ(counts["*MODEL_SPACE"]["LINE"], 2);
  EXPECT_EQ(doc->GetLayout(1)->GetPaperSpaceBlockIfAny()->GetCount(), 1);

  // Without the model space's block record anywhere, the layout "Model" still takes the model space's block.
  TObjectPtr<TkvCADdxfImage> withoutRecord = LoadDXF(ReaderLayoutDrawing({}));
  TkvDXFConverter* damaged = DocOf(withoutRecord);
  ASSERT_EQ(damaged->LayoutsCount(), 2);
  EXPECT_EQ(damaged->GetLayout(0)->GetName(), u"Model");
  EXPECT_EQ(damaged->GetLayout(0)->GetPaperSpaceBlockIfAny(), damaged->BlockByName(u"*Model_Space"));
  EXPECT_EQ(dxfrtest::KindCounts(damaged)["*MODEL_SPACE"]["LINE"], 2);

  // Entries of the layer table after its ENDTAB, between two tables: each joins the table; one of a name the table
  // holds is dropped as inside the table.
  const TGroups layers = Table("LAYER", {{0, "LAYER"}, {2, "WALLS"}, {62, "3"}});
  const TGroups tables = Section(
      "TABLES", Concat({layers, {{0, "LAYER"}, {2, "DOORS"}, {62, "5"}, {0, "LAYER"}, {2, "WALLS"}, {62, "1"}},
                        Table("LTYPE", {{0, "LTYPE"}, {2, "DASHED"}}), {{0, "LAYER"}, {2, "ROOF"}, {62, "2"}}}));
  TObjectPtr<TkvCADdxfImage> strays = LoadDXF(FileOf({tables}));
  const TkvDXFGroup* table = DocOf(strays)->GetSection(csLayers);
  EXPECT_EQ(NamesOf(table), (std::vector<std::string>{"0", "WALLS", "DOORS", "ROOF"}));
  EXPECT_EQ(table->FindEntByName(u"WALLS")->GetColorCAD().Color, 3u);
  EXPECT_EQ(table->FindEntByName(u"DOORS")->GetColorCAD().Color, 5u);
  EXPECT_TRUE(DocOf(strays)->LTypeByName(u"DASHED"));
}

TEST(DXFReader, ALaterRecordOfTheModelSpacesNameTakesItsLayout)
{
  // Two block records named *Model_Space, as one writer leaves them: the first (1F) named by the LAYOUT "Model", the
  // second (44) taking the BLOCK, which names no record, by its name, and so the model space. The layout "Model"
  // shows the model space (no second "Model" is made for it), and the empty first record is named in a warning.
  const TGroups records = Table("BLOCK_RECORD", {{0, "BLOCK_RECORD"}, {5, "1F"}, {2, "*Model_Space"}, {340, "22"},
                                                 {0, "BLOCK_RECORD"}, {5, "1B"}, {2, "*Paper_Space"}, {340, "1E"},
                                                 {0, "BLOCK_RECORD"}, {5, "44"}, {2, "*Model_Space"}, {340, "0"}});
  const TGroups blocks{{0, "BLOCK"},    {5, "20"},      {8, "0"},      {2, "*Model_Space"}, {70, "0"},
                       {10, "0"},       {20, "0"},      {30, "0"},     {0, "ENDBLK"},       {5, "21"},
                       {8, "0"},        {0, "BLOCK"},   {5, "1C"},     {330, "1B"},         {67, "1"},
                       {8, "0"},        {2, "*Paper_Space"}, {70, "0"}, {0, "ENDBLK"},      {5, "1D"}};
  const TGroups entities{{0, "LINE"}, {5, "30"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"},
                         {0, "LINE"}, {5, "31"}, {8, "0"}, {10, "1"}, {20, "1"}, {11, "2"}, {21, "2"}};
  const TGroups objects = ReaderLayoutObjects();
  TObjectPtr<TkvCADdxfImage> picture =
      LoadDXF(FileOf({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}), Section("TABLES", records),
                      Section("BLOCKS", blocks), Section("ENTITIES", entities), Section("OBJECTS", objects)}));
  TkvDXFConverter* doc = DocOf(picture);
  ASSERT_EQ(doc->LayoutsCount(), 2);
  EXPECT_EQ(doc->GetLayout(0)->GetName(), u"Model");
  EXPECT_EQ(doc->GetLayout(0)->GetHandle(), 0x22u);
  const TkvDXFBlock* model = doc->GetLayout(0)->GetPaperSpaceBlockIfAny();
  ASSERT_TRUE(model);
  EXPECT_EQ(model->GetBlockRecord()->GetHandle(), 0x44u);
  EXPECT_EQ(dxfrtest::KindCounts(doc)["*MODEL_SPACE"]["LINE"], 2);
  EXPECT_EQ(doc->GetLayout(1)->GetName(), u"Layout1");
  const std::vector<std::string> warnings = dxfrtest::WarningsOf(*picture);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_PRED2(Contains, warnings[0], "the block record 1F repeats the name '*Model_Space' of the block record 44");
}

TEST(DXFReader, TheModelSpaceRecordOfADamagedFileAfterItsTablesEnd)
{
  // tests/dxf/files: an R2000 drawing whose *Model_Space BLOCK_RECORD stands after the ENDTAB of its table.
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(
      qtest::ReadFileBytes(std::string(QUORVEX_SOURCE_DIR) + "/tests/dxf/files/model_space_record_after_endtab.dxf"));
  TkvDXFConverter* doc = DocOf(picture);
  ASSERT_EQ(doc->LayoutsCount(), 2);
  dxfrtest::TKindCounts counts = dxfrtest::KindCounts(doc);
  EXPECT_EQ(counts["*MODEL_SPACE"], (std::map<std::string, int>{{"CIRCLE", 1}, {"LINE", 3}}));
  EXPECT_EQ(doc->GetLayout(0)->GetName(), u"Model");
  EXPECT_EQ(doc->GetLayout(1)->GetName(), u"Layout1");
  const TkvDXFEntity* paper = doc->GetLayout(1)->GetPaperSpaceBlockIfAny();
  ASSERT_TRUE(paper);
  EXPECT_EQ(paper->GetCount(), 2) << "the two viewports";
}

// A reader whose post-read steps lose every entity of the drawing.
class TReaderLosingEntities : public TdxfReader {
public:
  using TdxfReader::TdxfReader;
  void BuildImageDictionary() override
  {
    TdxfReader::BuildImageDictionary();
    for (TkvDXFEntity* block : *Conv()->GetSection(csBlocks))
      if (block) block->Clear(true);
  }
};

TEST(DXFReader, ALoadThatKeepsNoneOfTheFilesEntitiesFails)
{
  const std::string file = ReaderLayoutDrawing({});
  TObjectPtr<TkvDXFConverter> doc = TkvDXFConverter::CreateEx(TkvImageWithHandles::HandleCheckingParams());
  RegisterDXFReader();
  plat::TMemoryStream stream = dxfrtest::StreamOf(file);
  doc->SetSourceStream(stream);
  TReaderLosingEntities reader(doc.get());
  try {
    reader.Read();
    ADD_FAILURE() << "no error";
  } catch (const plat::EReadError& e) {
    EXPECT_TRUE(Contains(e.what(), "none of the 3 entities")) << e.what();
  }
  EXPECT_EQ(doc->GetStatus(), stDefault);
  // A file without entities loads as the empty drawing it is.
  EXPECT_EQ(LoadError(FileOf({Section("ENTITIES", {})})), "");
}

TEST(DXFReader, ReferencesShareOnePlaceholderUntilResolved)
{
  TObjectPtr<TkvDXFConverter> doc = TkvDXFConverter::CreateEx();
  TdxfReader reader(doc.get());
  TkvDXFEntity* a = reader.GetLayers(u"Walls");
  EXPECT_TRUE(IsLinkObject(a));
  EXPECT_EQ(reader.GetLayers(u"WALLS"), a);
  EXPECT_EQ(GetLinkOrEntityName(reader.GetLayers(u"")), u"0");
  EXPECT_EQ(GetLinkOrEntityName(reader.GetLTypes(u"")), u"BYLAYER");
  EXPECT_EQ(GetLinkOrEntityName(reader.GetStyles(u"")), u"STANDARD");
  EXPECT_EQ(reader.GetHStyles(0), nullptr);
  TkvDXFEntity* byHandle = reader.GetHStyles(0x1F);
  EXPECT_EQ(reader.GetHStyles(0x1F), byHandle);
  ASSERT_TRUE(IsLinkObject(byHandle));
  EXPECT_EQ(static_cast<TkvLinkObject*>(byHandle)->GetData().Handle(), 0x1Fu);

  // In a file: two layers name a line type defined after them, one a line type never defined.
  const TGroups tables = Section(
      "TABLES", Concat({Table("LAYER", {{0, "LAYER"}, {2, "A"}, {6, "DASHED"}, {0, "LAYER"}, {2, "B"}, {6, "dashed"},
                                        {0, "LAYER"}, {2, "C"}, {6, "MISSING"}}),
                        Table("LTYPE", {{0, "LTYPE"}, {2, "DASHED"}, {49, "0.5"}, {49, "-0.25"}})}));
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf({tables}));
  const TkvDXFGroup* layers = DocOf(picture)->GetSection(csLayers);
  TkvDXFEntity* dashed = DocOf(picture)->LTypeByName(u"DASHED");
  ASSERT_TRUE(dashed);
  EXPECT_EQ(layers->FindEntByName(u"A")->GetLineType(), dashed);
  EXPECT_EQ(layers->FindEntByName(u"B")->GetLineType(), dashed);
  // A line type that never comes: the layer draws continuous.
  EXPECT_EQ(layers->FindEntByName(u"C")->GetLineType(), DocOf(picture)->LTypeByName(u"CONTINUOUS"));
}

TEST(DXFReader, ATableOutsideAnySectionAndDroppedRecords)
{
  TObjectPtr<TkvCADdxfImage> stray = LoadDXF(dxfrtest::TextDXF(
      Concat({Table("LAYER", {{0, "LAYER"}, {2, "LOOSE"}, {62, "5"}}), {{0, "EOF"}}})));
  EXPECT_TRUE(DocOf(stray)->GetSection(csLayers)->FindEntByName(u"LOOSE"));

  // A record outside any section, then sections: they are read as sections (not as a stray table named TABLES
  // that would take the place of the document's TABLES section).
  TObjectPtr<TkvCADdxfImage> loose = LoadDXF(dxfrtest::TextDXF(Concat(
      {{{0, "LAYER"}, {2, "OUTSIDE"}}, ReaderWallsTables(), Section("TABLES", Table("LTYPE", {{0, "LTYPE"}, {2, "D"}})),
       {{0, "EOF"}}})));
  EXPECT_TRUE(DocOf(loose)->GetSection(csLayers)->FindEntByName(u"WALLS"));
  EXPECT_TRUE(DocOf(loose)->LTypeByName(u"D"));
  EXPECT_EQ(DocOf(loose)->GetSection(csTables), DocOf(loose)->GetMain()->FindEntByName(u"TABLES"));

  // CLASS records, a record with an empty name, a record name with a trailing space, a section of no known name.
  const TGroups classes = Section("CLASSES", {{0, "CLASS"}, {1, "ACDBDICTIONARYWDFLT"}, {90, "0"}, {0, ""}, {8, "0"}});
  const TGroups unknown = Section("ACDSDATA", {{70, "2"}, {0, "ACDSSCHEMA"}, {90, "0"}, {0, "LAYER "}, {2, "NOT"}});
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf({classes, unknown, ReaderWallsTables()}));
  TkvDXFConverter* doc = DocOf(picture);
  EXPECT_TRUE(doc->GetSection(csLayers)->FindEntByName(u"WALLS"));
  EXPECT_FALSE(doc->GetSection(csLayers)->FindEntByName(u"NOT"));
  EXPECT_TRUE(doc->GetMain()->FindEntByName(u"CLASSES"));
  EXPECT_EQ(doc->GetMain()->FindEntByName(u"CLASSES")->GetCount(), 0);
}

TEST(DXFReader, OnlyTablesOfTheTablesSectionBecomeTheDocumentsTables)
{
  // A LTYPE table inside a table inside a section of no known name: read and dropped with its section. The document
  // keeps its own line types (a table it referred to would have been freed with the dropped records).
  const TGroups nested = Section("FOO", Table("LAYER", Table("LTYPE", {{0, "LTYPE"}, {2, "INNER"}})));
  TObjectPtr<TkvCADdxfImage> picture = LoadDXF(FileOf({nested}));
  TkvDXFConverter* doc = DocOf(picture);
  EXPECT_FALSE(doc->LTypeByName(u"INNER"));
  EXPECT_TRUE(doc->LTypeByName(u"CONTINUOUS"));
  // The same failing inside the dropped section.
  const std::string cut = dxfrtest::TextDXF(Concat({{{0, "SECTION"}, {2, "FOO"}}, Table("LAYER", {}),
                                                    {{0, "TABLE"}, {2, "LTYPE"}, {0, "LTYPE"}, {2, "INNER"}}}));
  EXPECT_NE(LoadError(cut + "abc\n1\n"), "");
}

TEST(DXFReader, EntitiesGoToTheLayoutBlockOfTheirSpace)
{
  TObjectPtr<TkvDXFConverter> doc = TkvDXFConverter::CreateEx();
  plat::TMemoryStream stream = dxfrtest::StreamOf(dxfrtest::TextDXF({{67, "1"}, {0, "LINE"}, {8, "0"}, {0, "EOF"}}));
  doc->SetSourceStream(stream);
  TdxfReader reader(doc.get());
  reader.StartTokenizer();
  TkvDXFGroup* blocks = doc->GetSection(csBlocks);
  auto* model = EntityAs<TkvDXFBlock>(doc->NewNamedEntity(blocks, TkvDXFBlock::StaticClass(), u"*Model_Space"));
  auto* paper = EntityAs<TkvDXFBlock>(doc->NewNamedEntity(blocks, TkvDXFBlock::StaticClass(), u"*Paper_Space"));
  reader.Papers().Enter(paper);
  reader.Papers().Enter(model);
  ASSERT_EQ(reader.Papers().Get(0), model);
  TdxfEntities section;
  section.SetPapers(&reader.Papers());
  for (TkvDXFBlock* expected : {paper, model}) {
    TdxfEntity record;
    record.SetOwner(&section);
    record.SetEnt(new TkvDXFLine(), true);
    record.ReadGroups(reader);
    TkvDXFEntity* line = record.GetEnt();
    EXPECT_TRUE(section.AddChild(record));
    EXPECT_EQ(record.GetEnt(), nullptr);
    EXPECT_EQ(expected->IndexOfEntity(line), 0);
  }
}

// A block is listed once; a freed block leaves an empty entry (until the purge), and a new block is listed even
// where it takes the freed one's memory.
TEST(DXFReader, TheLayoutBlocksListABlockOnceAndForgetAFreedOne)
{
  TObjectPtr<TkvDXFConverter> doc = TkvDXFConverter::CreateEx();
  TdxfReader reader(doc.get());
  TkvDXFGroup* blocks = doc->GetSection(csBlocks);
  const auto block = [&](const char16_t* AName) {
    return EntityAs<TkvDXFBlock>(doc->NewNamedEntity(blocks, TkvDXFBlock::StaticClass(), AName));
  };
  TdxfLayoutBlocks& papers = reader.Papers();
  TkvDXFBlock* paper = block(u"*Paper_Space0");
  TkvDXFBlock* model = block(u"*Model_Space");
  for (TkvDXFBlock* entered : {paper, model, paper}) papers.Enter(entered);
  ASSERT_EQ(papers.Count(), 2);
  EXPECT_EQ(papers.Get(0), model);
  EXPECT_TRUE(papers.Contains(paper));
  doc->DeleteBlock(paper, true);
  EXPECT_EQ(papers.Get(1), nullptr);
  TkvDXFBlock* again = block(u"*Paper_Space0");
  EXPECT_FALSE(papers.Contains(again));
  papers.Enter(again);
  ASSERT_EQ(papers.Count(), 3);
  EXPECT_EQ(papers.Get(2), again);
  papers.Purge();
  ASSERT_EQ(papers.Count(), 2);
  EXPECT_EQ(papers.Get(1), again);
  EXPECT_TRUE(papers.Contains(again));
}

TEST(DXFReader, TheHandleIndexFollowsASectionThatLostAChildAndGrewAgain)
{
  // The index is made at the first lookup. A record then leaves from the middle and another is appended: the list
  // has its old length again, and the new record stands at a place the index had already passed.
  TObjectPtr<TkvDXFConverter> doc = TkvDXFConverter::CreateEx();
  TdxfReader reader(doc.get());
  const auto record = [&](const char16_t* AName, uint64_t AHandle) {
    TkvDXFEntity* made = doc->GetOrCreateNamedItem(AName, csBlockRecords);
    made->SetHandle(AHandle);
    return made;
  };
  TkvDXFEntity* first = record(u"FIRST", 0xA1);
  TkvDXFEntity* second = record(u"SECOND", 0xA2);
  TkvDXFEntity* third = record(u"THIRD", 0xA3);
  TkvDXFGroup* records = doc->GetSection(csBlockRecords);
  ASSERT_EQ(records->GetCount(), 3);
  EXPECT_EQ(reader.BlockRecordByHandle(0xA2), second);
  EXPECT_EQ(reader.BlockRecordByHandle(0xB1), nullptr);
  const int at = records->IndexOfEntity(second);
  ASSERT_GE(at, 0);
  FreeObject(records->DeleteEntity(at));
  TkvDXFEntity* fourth = record(u"FOURTH", 0xB1);
  EXPECT_EQ(reader.BlockRecordByHandle(0xB1), fourth);
  EXPECT_EQ(reader.BlockRecordByHandle(0xA2), nullptr);
  EXPECT_EQ(reader.BlockRecordByHandle(0xA1), first);
  EXPECT_EQ(reader.BlockRecordByHandle(0xA3), third);
}

TEST(DXFReader, TheRecordNameRegistry)
{
  EXPECT_TRUE(FindRecordRow(u"layer"));
  // A group 0 without a name names no record (the reader warns where it stands).
  EXPECT_FALSE(FindRecordRow(u""));
  EXPECT_FALSE(FindRecordRow(u"LAYER "));
  EXPECT_FALSE(FindRecordRow(u"CLASS"));
  for (const TdxfRecordRow& row : RecordRows()) {
    SCOPED_TRACE(UnicodeToUtf8(UnicodeString(row.Name)));
    EXPECT_EQ(FindRecordRow(row.Name), &row);
    EXPECT_TRUE(row.Reader());
  }
  TConvSection section = csTables;
  EXPECT_TRUE(FindTableSection(u"block_record", section));
  EXPECT_EQ(section, csBlockRecords);
  EXPECT_FALSE(FindTableSection(u"APPID", section));
}

TEST(DXFReader, RegisteredForDXFFilesAndExternalReferences)
{
  RegisterDXFReader();
  EXPECT_EQ(FindCADFileClass(u".DXF"), TkvCADdxfImage::StaticClass());
  std::unique_ptr<gfx::Graphic> graphic = gfx::GraphicRegistry::Instance().create("dxf");
  EXPECT_TRUE(dynamic_cast<TkvCADdxfImage*>(graphic.get()));
  EXPECT_EQ(TkvCADdxfImage().CBFormat, DXFClipboardFormat());

  // A drawing that refers to a DXF file loads it through the DXF picture.
  qtest::TempDir folder;
  {
    std::ofstream(folder / "part.dxf", std::ios::binary) << FileOf({ReaderWallsTables()});
  }
  TObjectPtr<TkvDXFConverter> host = TkvDXFConverter::CreateEx();
  host->SetFileName(Utf8ToUnicode((folder / "host.dxf").string()));
  TkvDXFBlock* block = EntityAs<TkvDXFBlock>(
      host->NewNamedEntity(host->GetSection(csBlocks), TkvDXFBlock::StaticClass(), u"PART"));
  ASSERT_TRUE(block);
  block->SetXrefPath(u"part.dxf");
  block->SetFlags(BlockFlagXref);
  host->Loads(block);
  auto* xref = dynamic_cast<TkvDXFXref*>(block->GetXref());
  ASSERT_TRUE(xref);
  EXPECT_TRUE(dynamic_cast<TkvCADdxfImage*>(xref->GetCADImage()));
  ASSERT_TRUE(xref->GetXrefConverter());
  EXPECT_TRUE(xref->GetXrefConverter()->GetSection(csLayers)->FindEntByName(u"WALLS"));
}

}  // namespace
