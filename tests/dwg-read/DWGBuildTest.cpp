// Building the model: layouts, the named dictionaries moved into OBJECTS under their section names, dictionary and
// object names, xrecords, dictionary variables, extension dictionaries, viewport numbering, arrow kinds of block
// handles and the empty object map.
#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DWGReadTestSupport.h"
#include "document/DXFConv.h"
#include "entities/DXFConvImageVars.h"
#include "support/DWGContainerWriter.h"
#include "support/DWGEntityRecord.h"
#include "foundation/kvFunctionText.h"

namespace dwg_build_test {

using qtest::DWGBitWriter;
using qtest::DWGDrawingBuilder;

TEST(DwgBuild, LayoutsOfTheSpaceBlocks)
{
  // No layout objects are read: the model layout is made, and the empty "Layout1" of the paper block is dropped
  // while the "*PAPER_SPACE" block stays; the model layout is the default (TILEMODE 1).
  DWGDrawingBuilder drawing(acR2000);
  dwgtest::DrawingRead read(drawing.Build());
  read.Run();
  TkvDXFConverter& document = *read.Document;
  ASSERT_EQ(document.LayoutsCount(), 1);
  EXPECT_EQ(document.GetLayout(0)->GetPaperSpaceBlockIfAny(), read.Reader.ModelBlock());
  EXPECT_TRUE(document.BlockByName(u"*Paper_Space"));
  EXPECT_EQ(document.GetDefaultLayoutIndex(), 0);

  // A paper block with something in it keeps its layout, made as "Layout1"; an empty paper layout of the file stays
  // with its block.
  TkvDXFBlock* paper = read.Reader.PaperBlock();
  ASSERT_TRUE(paper);
  paper->SetIsLoaded(false);
  TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
  ASSERT_GE(paper->AddEntity(line.get()), 0);
  line.release();
  auto* second = new TkvDXFLayout();
  second->SetName(u"Layout2");
  second->SetHandle(0x7000);
  document.AddLayout(second);
  auto* secondBlock = static_cast<TkvDXFBlock*>(
      document.NewNamedEntity(document.GetSection(csBlocks), TkvDXFBlock::StaticClass(), u"*Paper_Space0"));
  second->SetPaperSpaceBlock(secondBlock);
  read.Reader.BuildLayouts();
  ASSERT_EQ(document.LayoutsCount(), 3);
  EXPECT_EQ(document.GetLayout(1)->GetName(), u"Layout1");
  EXPECT_EQ(document.GetLayout(1)->GetPaperSpaceBlockIfAny(), paper);
  EXPECT_EQ(document.GetLayout(2), second);
  EXPECT_EQ(second->GetPaperSpaceBlockIfAny(), secondBlock);
  EXPECT_EQ(document.BlockByName(u"*Paper_Space0"), secondBlock);
  EXPECT_EQ(document.GetDefaultLayoutIndex(), 0);

  // TILEMODE 0 makes paper space current: its layout stays, empty as it is, and is the default.
  DWGDrawingBuilder paperCurrent(acR2000);
  paperCurrent.Header.TileMode = false;
  dwgtest::DrawingRead onPaper(paperCurrent.Build());
  onPaper.Run();
  ASSERT_EQ(onPaper.Document->LayoutsCount(), 2);
  EXPECT_EQ(onPaper.Document->GetLayout(1)->GetPaperSpaceBlockIfAny(), onPaper.Reader.PaperBlock());
  EXPECT_EQ(onPaper.Document->GetDefaultLayoutIndex(), 1);
  EXPECT_EQ(onPaper.Document->HeadVarStruct().TileMode, 0);
}

TEST(DwgBuild, NamedDictionariesMoveIntoObjects)
{
  for (const TkvDWGVersion version : {acR14, acR2000}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGDrawingBuilder drawing(version);
    // R14 names no layouts dictionary in its header: the named objects dictionary does, in any case.
    drawing.Header.Layouts = 0;
    drawing.NamedEntries = {{u"acad_layout", DWGDrawingBuilder::LayoutsDict},
                            {u"ACAD_MLINESTYLE", 0x70},
                            {u"ACAD_COLOR", 0x71},
                            {u"MY_OWN", 0x72}};
    for (const uint64_t handle : {uint64_t(0x70), uint64_t(0x71), uint64_t(0x72)})
      drawing.Replace(handle, qtest::DictionaryRecord(version, handle, DWGDrawingBuilder::NamedObjects, {}));
    dwgtest::DrawingRead read(drawing.Build());
    read.Run();
    TkvDXFConverter& document = *read.Document;
    EXPECT_EQ(read.Reader.FLayoutsDict, DWGDrawingBuilder::LayoutsDict);
    EXPECT_EQ(read.Reader.FColors, 0x71u);
    ASSERT_TRUE(document.GetSection(csLayouts));
    EXPECT_EQ(document.GetSection(csLayouts)->GetHandle(), DWGDrawingBuilder::LayoutsDict);
    EXPECT_EQ(document.GetSection(csLayouts)->GetName(), u"LAYOUTS");
    ASSERT_TRUE(document.GetSection(csMLineStyles));
    EXPECT_EQ(document.GetSection(csMLineStyles)->GetHandle(), 0x70u);
    const TkvDXFGroup* objects = document.GetSection(csObjects);
    const TkvDXFEntity* colors = objects->FindEntByName(u"COLORS");
    ASSERT_TRUE(colors);
    EXPECT_EQ(colors->GetHandle(), 0x71u);
    // What the named objects dictionary does not hold is made empty.
    const TkvDXFEntity* materials = objects->FindEntByName(u"MATERIALS");
    ASSERT_TRUE(materials);
    EXPECT_EQ(materials->GetCount(), 0);
    // The rest stays in the named objects dictionary, under its entry names.
    const TkvDXFEntity* named = objects->FindEntByHandle(DWGDrawingBuilder::NamedObjects);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->GetName(), u"DICTIONARY");
    EXPECT_EQ(dwgtest::ChildNames(named), std::vector<std::u16string>{u"MY_OWN"});
  }
}

TEST(DwgBuild, NamedDictionariesOfAnEmptyObjectsSection)
{
  // Without a named objects dictionary the OBJECTS section is empty: the layouts dictionary is made, and the drawing
  // gets its model layout.
  DWGDrawingBuilder drawing(acR2000);
  drawing.Header.NamedObjects = 0;
  drawing.Header.Layouts = 0;
  drawing.Replace(DWGDrawingBuilder::NamedObjects, qtest::AppIDRecord(acR2000, DWGDrawingBuilder::NamedObjects, 0, u"X"));
  drawing.Replace(DWGDrawingBuilder::LayoutsDict, qtest::AppIDRecord(acR2000, DWGDrawingBuilder::LayoutsDict, 0, u"Y"));
  dwgtest::DrawingRead read(drawing.Build());
  read.Run();
  const TkvDXFGroup* objects = read.Document->GetSection(csObjects);
  ASSERT_TRUE(objects->FindEntByName(u"LAYOUTS"));
  EXPECT_EQ(read.Document->GetSection(csLayouts), objects->FindEntByName(u"LAYOUTS"));
  EXPECT_EQ(read.Document->LayoutsCount(), 1);
}

TEST(DwgBuild, XRecordValuesByTheirGroupCodes)
{
  DWGDrawingBuilder drawing(acR2000);
  drawing.NamedEntries.push_back({u"MY_DATA", 0x80});
  drawing.Replace(0x80, qtest::XRecordRecord(acR2000, 0x80, DWGDrawingBuilder::NamedObjects, [](DWGBitWriter& W) {
                    W.RS(1), W.RS(3), W.RC(30), W.Raw("abc");             // text: RS length, code page, bytes
                    W.RS(10), W.RD(1), W.RD(2), W.RD(3);                   // point
                    W.RS(40), W.RD(0.5);                                   // real
                    W.RS(70), W.RS(-7);                                    // 16 bits
                    W.RS(90), W.RL(123456);                                // 32 bits
                    W.RS(280), W.RC(5);                                    // 8 bits
                    W.RS(290), W.RC(1);                                    // a flag
                    W.RS(330), W.RawLE(0x2A5, 8);                          // a handle
                    W.RS(310), W.RC(3), W.RC(0xDE), W.RC(0xAD), W.RC(0xBE);  // binary
                  }));
  dwgtest::DrawingRead read(drawing.Build());
  read.Run();
  const TkvDXFEntity* named = read.Document->GetSection(csObjects)->FindEntByHandle(DWGDrawingBuilder::NamedObjects);
  ASSERT_TRUE(named);
  const auto* record = dynamic_cast<const TkvDXFXRecord*>(named->FindEntByName(u"MY_DATA"));
  ASSERT_TRUE(record);
  const TkvCADExtendedData& data = record->GetData();
  ASSERT_EQ(data.DataCount(), 9);
  const int codes[9] = {1, 10, 40, 70, 90, 280, 290, 330, 310};
  const int groups[9] = {1000, 1010, 1040, 1070, 1071, 1070, 1070, 1005, 1004};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(data.GetDataCode(i), codes[i]) << i;
    EXPECT_EQ(data.GetGroupCode(i), groups[i]) << i;
  }
  EXPECT_EQ(data.GetDataString(0), u"abc");
  EXPECT_EQ(data.GetDataPoint(1).Z, 3);
  EXPECT_EQ(data.GetDataDouble(2), 0.5);
  EXPECT_EQ(data.GetDataInt16(3), -7);
  EXPECT_EQ(data.GetDataInt(4), 123456);
  EXPECT_EQ(data.GetDataByte(5), 5);
  EXPECT_EQ(data.GetDataInt64(7), 0x2A5);
}

// A cloning flag of 0 to 5 is kept; one beyond them is read as 1 and named, dictionary and XRECORD alike.
TEST(DwgBuild, CloningFlagsBeyondTheirFieldAreNamed)
{
  DWGDrawingBuilder drawing(acR2000);
  drawing.NamedEntries.push_back({u"KEPT", 0x80});
  drawing.NamedEntries.push_back({u"MENDED", 0x81});
  auto oneText = [](DWGBitWriter& W) { W.RS(1), W.RS(3), W.RC(30), W.Raw("abc"); };
  drawing.Replace(0x80, qtest::DictionaryRecord(acR2000, 0x80, DWGDrawingBuilder::NamedObjects, {{u"A", 0x82}}, {}, 0,
                                                3));
  drawing.Replace(0x81, qtest::DictionaryRecord(acR2000, 0x81, DWGDrawingBuilder::NamedObjects, {{u"B", 0x83}}, {}, 0,
                                                9));
  drawing.Replace(0x82, qtest::XRecordRecord(acR2000, 0x82, 0x80, oneText, 4));
  drawing.Replace(0x83, qtest::XRecordRecord(acR2000, 0x83, 0x81, oneText, -2));
  TObjectPtr<TkvDWGImage> picture;
  ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(drawing.Build()));
  const TkvDXFEntity* named =
      picture->GetConverter()->GetSection(csObjects)->FindEntByHandle(DWGDrawingBuilder::NamedObjects);
  ASSERT_TRUE(named);
  // Each dictionary's flag, then its XRECORD's.
  const std::tuple<const char16_t*, const char16_t*, int16_t, int16_t> cases[] = {{u"KEPT", u"A", 3, 4},
                                                                                  {u"MENDED", u"B", 1, 1}};
  for (const auto& [name, entry, dictionaryCloning, recordCloning] : cases) {
    const auto* dictionary = dynamic_cast<const TkvDXFDictionary*>(named->FindEntByName(name));
    ASSERT_TRUE(dictionary) << UnicodeToUtf8(name);
    EXPECT_EQ(dictionary->GetCloning(), dictionaryCloning) << UnicodeToUtf8(name);
    const auto* record = dynamic_cast<const TkvDXFXRecord*>(dictionary->FindEntByName(entry));
    ASSERT_TRUE(record) << UnicodeToUtf8(entry);
    EXPECT_EQ(record->GetCloning(), recordCloning) << UnicodeToUtf8(entry);
  }
  EXPECT_THAT(picture->LoadWarnings(),
              testing::Contains(u"2 dictionaries and XRECORDs give a cloning flag beyond 0 to 5, which no dictionary "
                                u"or XRECORD holds: they were read as 1 (DICTIONARY 81: 9 as 1, XRECORD 83: -2 as 1)"));
}

// Objects of plain data whose owner the model cannot hold them in (an owner the map does not hold, or one of a class
// the reader does not read, as the cell records of a table's data table) stay in OBJECTS with their data; an object
// that no owner takes is left out with a load warning that counts it by kind and names it by its name, where it has
// one (a table entry: what named it loses it).
TEST(DwgBuild, ObjectsWithoutAnOwnerTheModelHolds)
{
  DWGDrawingBuilder drawing(acR2000);
  drawing.Classes.push_back({500, u"ObjectDBX Classes", u"AcDbDictionaryVar", u"DICTIONARYVAR", 499});
  drawing.Classes.push_back({501, u"ObjectDBX Classes", u"AcDbDataTable", u"ACDBDATATABLE", 499});
  const uint64_t gone = 0x4444;
  auto oneText = [](DWGBitWriter& W) { W.RS(1), W.RS(3), W.RC(30), W.Raw("abc"); };
  drawing.Replace(0x90, qtest::XRecordRecord(acR2000, 0x90, gone, oneText));
  drawing.Replace(0x91, qtest::XRecordRecord(acR2000, 0x91, 0x92, oneText));
  qtest::DWGRecordWriter table(acR2000, 501, 0x92);
  table.ObjectCommon();
  table.BeginHandles();
  table.OwnerHandles(DWGDrawingBuilder::NamedObjects);
  drawing.Replace(0x92, table.Record());
  drawing.Replace(0x93, qtest::DictionaryVarRecord(acR2000, 0x93, gone, 0, u"1"));
  drawing.Replace(0x95, qtest::AppIDRecord(acR2000, 0x95, gone, u"ORPHAN"));
  TObjectPtr<TkvDWGImage> picture;
  ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(drawing.Build()));
  const TkvDXFGroup* objects = picture->GetConverter()->GetSection(csObjects);
  for (const uint64_t handle : {0x90, 0x91}) {
    const auto* record = dynamic_cast<const TkvDXFXRecord*>(objects->FindEntByHandle(handle));
    ASSERT_TRUE(record) << std::hex << handle;
    ASSERT_EQ(record->GetData().DataCount(), 1);
    EXPECT_EQ(record->GetData().GetDataString(0), u"abc");
  }
  EXPECT_TRUE(dynamic_cast<const TkvDXFDictionaryVar*>(objects->FindEntByHandle(0x93)));
  // The data table itself is of a kind the model does not hold, named as such.
  EXPECT_THAT(picture->LoadWarnings(),
              testing::ElementsAre(u"1 object of the file's object map could not be placed under an owner and was left "
                                   u"out (1 APPID ('ORPHAN'))",
                                   u"1 DATATABLE object was not converted: the drawing model holds no data tables"));
}

TEST(DwgBuild, DictionaryVariablesAndExtensionDictionaries)
{
  DWGDrawingBuilder drawing(acR2000);
  drawing.Classes.push_back({500, u"ObjectDBX Classes", u"AcDbDictionaryVar", u"DICTIONARYVAR", 499});
  drawing.NamedEntries.push_back({u"AcDbVariableDictionary", 0x90});
  drawing.Replace(0x90, qtest::DictionaryRecord(acR2000, 0x90, DWGDrawingBuilder::NamedObjects, {{u"DIMASSOC", 0x91}}));
  drawing.Replace(0x91, qtest::DictionaryVarRecord(acR2000, 0x91, 0x90, 2, u"1"));
  // An extension dictionary of layer "0", holding nothing.
  drawing.Replace(0x92, qtest::DictionaryRecord(acR2000, 0x92, DWGDrawingBuilder::Layer0, {}));
  dwgtest::DrawingRead read(drawing.Build());
  read.Run();
  const TkvDXFGroup* objects = read.Document->GetSection(csObjects);
  const TkvDXFEntity* variables = objects->FindEntByName(u"AcDbVariableDictionary");
  ASSERT_TRUE(variables);
  EXPECT_EQ(read.Reader.FVariableDict, 0x90u);
  const auto* variable = dynamic_cast<const TkvDXFDictionaryVar*>(variables->FindEntByName(u"DIMASSOC"));
  ASSERT_TRUE(variable);
  EXPECT_EQ(variable->GetIntVal(), 2);
  EXPECT_EQ(variable->GetValue(), u"1");
  // The layer's extension dictionary lies in OBJECTS, named "DICTIONARY", and the layer refers to it.
  const TkvDXFEntity* extension = objects->FindEntByHandle(0x92);
  ASSERT_TRUE(extension);
  EXPECT_EQ(extension->GetName(), u"DICTIONARY");
  EXPECT_EQ(read.Document->GetSection(csLayers)->FindEntByName(u"0")->GetDictionary(), extension);
}

// R13 and R14 files give the named objects dictionary and standard dictionaries extension dictionaries of their own,
// which hold round-trip records: each is the extension dictionary of its dictionary, never an entry of it (an entry
// "DICTIONARY" beside ACAD_TABLESTYLE made the DWG written hold that key twice). A dictionary its owner lists stays
// that dictionary's entry.
TEST(DwgBuild, ExtensionDictionariesOfDictionariesAreNoEntries)
{
  const auto record = [](DWGBitWriter& AValues) { AValues.RS(70), AValues.RS(5); };
  for (const TkvDWGVersion version : {acR13, acR14, acR2000}) {
    SCOPED_TRACE(UnicodeToUtf8(DWGVersionString(version)));
    DWGDrawingBuilder drawing(version);
    const std::vector<std::pair<std::u16string, uint64_t>> named = {
        {u"ACAD_LAYOUT", DWGDrawingBuilder::LayoutsDict}, {u"ACAD_MLINESTYLE", 0x90}, {u"USER", 0x94}};
    drawing.Replace(DWGDrawingBuilder::NamedObjects,
                    qtest::DictionaryRecord(version, DWGDrawingBuilder::NamedObjects, 0, named, {}, 0x91));
    drawing.Replace(0x91, qtest::DictionaryRecord(version, 0x91, DWGDrawingBuilder::NamedObjects,
                                                  {{u"ACAD_XREC_ROUNDTRIP", 0x92}}));
    drawing.Replace(0x92, qtest::XRecordRecord(version, 0x92, 0x91, record));
    drawing.Replace(0x90, qtest::DictionaryRecord(version, 0x90, DWGDrawingBuilder::NamedObjects, {}, {}, 0x93));
    drawing.Replace(0x93, qtest::DictionaryRecord(version, 0x93, 0x90, {{u"ACAD_XREC_ROUNDTRIP", 0x95}}));
    drawing.Replace(0x95, qtest::XRecordRecord(version, 0x95, 0x93, record));
    drawing.Replace(0x94, qtest::DictionaryRecord(version, 0x94, DWGDrawingBuilder::NamedObjects, {{u"INNER", 0x96}}));
    drawing.Replace(0x96, qtest::DictionaryRecord(version, 0x96, 0x94, {{u"R", 0x97}}));
    drawing.Replace(0x97, qtest::XRecordRecord(version, 0x97, 0x96, record));
    dwgtest::DrawingRead read(drawing.Build());
    read.Run();
    const TkvDXFGroup* objects = read.Document->GetSection(csObjects);
    const TkvDXFEntity* root = objects->FindEntByHandle(DWGDrawingBuilder::NamedObjects);
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->FindEntByName(u"DICTIONARY"));
    ASSERT_TRUE(root->GetDictionary());
    EXPECT_EQ(root->GetDictionary()->GetHandle(), 0x91u);
    EXPECT_TRUE(root->GetDictionary()->FindEntByName(u"ACAD_XREC_ROUNDTRIP"));
    // The multi-line styles' dictionary keeps its extension dictionary when it moves into OBJECTS.
    const TkvDXFGroup* styles = read.Document->GetSection(csMLineStyles);
    ASSERT_TRUE(styles);
    EXPECT_EQ(styles->GetHandle(), 0x90u);
    EXPECT_EQ(styles->GetCount(), 0);
    ASSERT_TRUE(styles->GetDictionary());
    EXPECT_EQ(styles->GetDictionary()->GetHandle(), 0x93u);
    EXPECT_EQ(objects->FindEntByHandle(0x93), styles->GetDictionary());
    const TkvDXFEntity* user = root->FindEntByName(u"USER");
    ASSERT_TRUE(user);
    const TkvDXFEntity* inner = user->FindEntByName(u"INNER");
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->GetHandle(), 0x96u);
    EXPECT_TRUE(inner->FindEntByName(u"R"));
    EXPECT_FALSE(user->GetDictionary());
  }
}

// The entries ACAD_IMAGE_VARS and ACAD_WIPEOUT_VARS name one variables object each, not a dictionary: a drawing
// without them gets no object of those names (the display switches answer their defaults), one with them keeps the
// objects under the section names, and an entry of another class stays in the named objects dictionary.
TEST(DwgBuild, DisplayVariablesAreTakenOnlyAsThemselves)
{
  struct Case {
    const char* Name;
    int WipeoutFrame;  // -1: no WIPEOUTVARIABLES object; -2: the entry names a dictionary
    bool HideWipeouts;
  };
  const Case cases[] = {{"none", -1, false}, {"frame shown", 1, false}, {"frame hidden", 0, true},
                        {"a dictionary in its place", -2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    DWGDrawingBuilder drawing(acR2000);
    drawing.Classes.push_back({500, u"ObjectDBX Classes", u"AcDbWipeoutVariables", u"WIPEOUTVARIABLES", 499});
    if (c.WipeoutFrame != -1) drawing.NamedEntries.push_back({u"ACAD_WIPEOUT_VARS", 0x90});
    if (c.WipeoutFrame >= 0) {
      qtest::DWGRecordWriter w(acR2000, 500, 0x90);
      w.ObjectCommon();
      w.D().BL(c.WipeoutFrame);
      w.BeginHandles();
      w.OwnerHandles(DWGDrawingBuilder::NamedObjects);
      drawing.Replace(0x90, w.Record());
    } else if (c.WipeoutFrame == -2) {
      drawing.Replace(0x90, qtest::DictionaryRecord(acR2000, 0x90, DWGDrawingBuilder::NamedObjects, {}));
    }
    dwgtest::DrawingRead read(drawing.Build());
    read.Run();
    const TkvDXFGroup* objects = read.Document->GetSection(csObjects);
    EXPECT_FALSE(objects->FindEntByName(u"RASTERVARIABLES"));
    const TkvDXFEntity* wipeouts = objects->FindEntByName(u"WIPEOUTVARIABLES");
    EXPECT_EQ(wipeouts != nullptr, c.WipeoutFrame >= 0);
    EXPECT_EQ(dynamic_cast<const TkvCADWipeoutVariables*>(wipeouts), wipeouts);
    EXPECT_EQ(read.Document->GetHideWipeouts(), c.HideWipeouts);
    EXPECT_TRUE(read.Document->GetDisplayImageFrame());
  }
}

TEST(DwgBuild, ArrowKindsOfBlockHandles)
{
  DWGDrawingBuilder drawing(acR2000);
  qtest::DWGBlockRecord dot;
  dot.Name = u"_DOT";
  dot.Block = 0x180;
  drawing.Blocks.insert(drawing.Blocks.begin(), {0x80, dot});
  dwgtest::DrawingRead read(drawing.Build());
  read.KeepSource = true;  // the lookups below go through the map
  read.Run();
  EXPECT_EQ(read.Reader.ArrowKindOfBlockHandle(0), 0);
  EXPECT_EQ(read.Reader.ArrowKindOfBlockHandle(0x80), ArrowKindByName(u"_DOT", 0));
  // A handle that finds no block record: a user block.
  EXPECT_EQ(read.Reader.ArrowKindOfBlockHandle(0x4444), 255);
  EXPECT_EQ(read.Reader.ArrowKindOfBlockHandle(DWGDrawingBuilder::Layer0), 255);
}

TEST(DwgBuild, ViewportsAreNumberedInTheirLayoutsOrder)
{
  DWGDrawingBuilder drawing(acR2000);
  // Three objects of the map that no reader loads stand for the viewports of the paper layout.
  for (const uint64_t handle : {uint64_t(0x300), uint64_t(0x301), uint64_t(0x302)})
    drawing.Replace(handle, qtest::AppIDRecord(acR2000, handle, 0, u"V"));
  dwgtest::DrawingRead read(drawing.Build());
  read.KeepSource = true;
  read.Run();
  TdwgReader& reader = read.Reader;
  TkvDXFBlock* paper = reader.PaperBlock();
  ASSERT_TRUE(paper);
  paper->SetIsLoaded(false);
  TkvDXFViewport* viewports[2];
  for (int i = 0; i < 2; ++i) {
    TObjectPtr<TkvDXFViewport> viewport(new TkvDXFViewport());
    viewport->SetHandle(0x300 + uint64_t(i));
    ASSERT_GE(paper->AddEntity(viewport.get()), 0);
    viewports[i] = viewport.release();
    reader.FObjMap.SetObject(reader.FObjMap.IndexOfHandle(0x300 + uint64_t(i)), viewports[i]);
  }
  // Listed out of handle order; 0x302 is not loaded, 0x555 is not in the map.
  reader.FViewports[DWGDrawingBuilder::PaperRecord] = {0x301, 0x302, 0x555, 0x300};
  // The source goes as it does at the end of a read: the viewports are numbered as the map held them.
  reader.ReleaseSourceData();
  EXPECT_EQ(reader.FObjMap.Count(), -1);
  reader.NumberLayoutViewports();
  EXPECT_EQ(viewports[1]->GetOrdIndex(), 0);
  EXPECT_EQ(viewports[1]->GetThisID(), 1);
  EXPECT_EQ(viewports[0]->GetOrdIndex(), 1);
  EXPECT_EQ(viewports[0]->GetThisID(), 2);
}

TEST(DwgBuild, AChainOverAHandleTheMapHoldsTwiceEnds)
{
  for (const TkvDWGVersion version : {acR13, acR2000}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGDrawingBuilder drawing(version);
    qtest::DWGBlockRecord block;
    block.Name = u"B";
    block.Block = 0x180;
    block.Entities = {0x200, 0x201};
    drawing.Blocks.insert(drawing.Blocks.begin(), {0x80, block});
    // Two objects of one handle, of a type without reader, and the block's last entity.
    for (int i = 0; i < 2; ++i) {
      qtest::DWGObjectWriter line(version, 40, 0x200);  // RAY: never read
      line.NoEED();
      drawing.AddRaw(0x200, line.Record());
    }
    qtest::DWGObjectWriter last(version, 40, 0x201);
    last.NoEED();
    drawing.AddRaw(0x201, last.Record());
    dwgtest::DrawingRead read(drawing.Build());
    ASSERT_NO_THROW(read.Run());
    EXPECT_TRUE(read.Document->BlockByName(u"B"));
  }
}

// An entity list that names an object the file does not hold loads what there is, with a load warning naming both;
// one whose object is broken (its record ends before its fields) fails the read with a message that says which object
// could not be read, where its record lies and why.
TEST(DwgBuild, AnEntityListNamingAMissingOrBrokenObject)
{
  for (const TkvDWGVersion version : {acR2000, acR2004}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    auto line = [version](uint64_t AHandle, bool AWhole) {
      std::vector<uint8_t> record = qtest::EntityRecord(version, 19, AHandle, {}, [](qtest::DWGRecordWriter& w) {
        w.D().B(true), w.D().RD(0), w.D().DD(1, 0), w.D().RD(0), w.D().DD(0, 0), w.D().BT(0), w.D().BE({0, 0, 1});
      });
      // Cut short: the record's size (a one-byte MS) says 8 bytes, which end inside the common entity data.
      EXPECT_LT(record[0], 0x80);
      if (!AWhole) record[0] = 8;
      return record;
    };
    auto build = [&](bool ABroken) {
      DWGDrawingBuilder drawing(version);
      // The model space lists 0x2E5 (missing from the map, or a LINE cut short) and the LINE 0x40.
      drawing.Blocks[0].second.Entities = {0x2E5, 0x40};
      drawing.Replace(0x40, line(0x40, true));
      if (ABroken) drawing.Replace(0x2E5, line(0x2E5, false));
      const qtest::DWGDrawingSections s = drawing.BuildSections(6);
      if (version == acR2000) return drawing.Build();
      return qtest::WriteDWGPagedContainer({qtest::DWGVersionId(version),
                                            {{"AcDb:Header", s.Header},
                                             {"AcDb:Classes", s.Classes},
                                             {"AcDb:Handles", s.Handles},
                                             {"AcDb:AcDbObjects", s.Objects}}});
    };
    TObjectPtr<TkvDWGImage> picture;
    ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(build(false)));
    const TkvDXFBlock* model = picture->GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny();
    ASSERT_EQ(model->GetCount(), 1);
    EXPECT_EQ(model->GetEntity(0)->GetHandle(), 0x40u);
    ASSERT_EQ(picture->LoadWarnings().size(), 1u);
    EXPECT_EQ(UnicodeToUtf8(picture->LoadWarnings()[0]),
              "the BLOCK_RECORD with handle 1F lists an object with handle 2E5, which the file's object map does not "
              "hold");

    const std::string message = dwgtest::MessageOf<EdwgError>([&] { dwgtest::LoadDwgPicture(build(true)); });
    EXPECT_THAT(message, testing::StartsWith("The LINE with handle 2E5 could not be read (its record begins at byte "));
    EXPECT_THAT(message, testing::EndsWith(std::string(version >= acR2004 ? " of DWG section \"AcDb:AcDbObjects\""
                                                                          : " of the file") +
                                           "): Unexpected end of DWG data."));
  }
}

// An entity whose record passes its CRC check but whose data the reader cannot decode (here its fields end before the
// line's do) is left out with a load warning naming it and its kind, and the rest of the drawing loads; the same
// record failing its CRC check is a damaged file, whose read fails naming it.
TEST(DwgBuild, AnEntityThatCannotBeDecodedIsLeftOut)
{
  const auto line = [](uint64_t AHandle, bool AWhole) {
    return qtest::EntityRecord(acR2000, 19, AHandle, {}, [AWhole](qtest::DWGRecordWriter& w) {
      w.D().B(true);
      if (AWhole) w.D().RD(0), w.D().DD(1, 0), w.D().RD(0), w.D().DD(0, 0), w.D().BT(0), w.D().BE({0, 0, 1});
    });
  };
  const auto build = [&](bool ACRCFails) {
    DWGDrawingBuilder drawing(acR2000);
    drawing.Blocks[0].second.Entities = {0x2E5, 0x40};
    drawing.Replace(0x40, line(0x40, true));
    std::vector<uint8_t> broken = line(0x2E5, false);
    if (ACRCFails) broken[broken.size() - 1] ^= 0xFF;
    drawing.Replace(0x2E5, broken);
    return drawing.Build();
  };
  TObjectPtr<TkvDWGImage> picture;
  ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(build(false)));
  const TkvDXFBlock* model = picture->GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny();
  ASSERT_EQ(model->GetCount(), 1);
  EXPECT_EQ(model->GetEntity(0)->GetHandle(), 0x40u);
  EXPECT_THAT(dwgtest::WarningsOf(*picture),
              testing::Contains(std::string(
                  "the LINE with handle 2E5 could not be read and was left out: Unexpected end of DWG data")));

  EXPECT_THAT(dwgtest::MessageOf<EdwgError>([&] { dwgtest::LoadDwgPicture(build(true)); }),
              testing::StartsWith("The LINE with handle 2E5 could not be read (its record begins at byte "));
}

// Beyond the objects left out that the warnings name one by one, the others are counted by kind: eleven LINEs and a
// CIRCLE that cannot be decoded.
TEST(DwgBuild, ObjectsLeftOutBeyondThoseNamedAreCountedByKind)
{
  DWGDrawingBuilder drawing(acR2000);
  std::vector<uint64_t> handles;
  for (uint64_t handle = 0x300; handle < 0x30C; ++handle) {
    const int32_t kind = handle == 0x30B ? 18 : 19;
    drawing.Replace(handle, qtest::EntityRecord(acR2000, kind, handle, {}, [](qtest::DWGRecordWriter& w) {
      w.D().B(true);
    }));
    handles.push_back(handle);
  }
  drawing.Blocks[0].second.Entities = handles;
  TObjectPtr<TkvDWGImage> picture;
  ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(drawing.Build()));
  const std::vector<std::string> warnings = dwgtest::WarningsOf(*picture);
  EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                          [](const std::string& AText) {
                            return AText.find(" could not be read and was left out: ") != std::string::npos;
                          }),
            DwgLeftOutObjectsNamed);
  EXPECT_THAT(warnings, testing::Contains(std::string("2 more objects could not be read and were left out (1 CIRCLE, "
                                                      "1 LINE)")));
}

TEST(DwgBuild, AnEmptyObjectMapIsADamagedFile)
{
  qtest::DWGFileBuilder file(acR2000);
  const std::vector<uint8_t> bytes = file.Build();
  EXPECT_EQ(dwgtest::MessageOf<EdwgError>([&] { dwgtest::LoadDwgPicture(bytes); }),
            "DWG file header is corrupted: its object map (DWG section \"AcDb:Handles\") lists no objects");
  // A preview-only read of such a file has nothing to show, and that is not an error.
  SetLoadPreviewOnly(true);
  EXPECT_NO_THROW(dwgtest::LoadDwgPicture(bytes));
  SetLoadPreviewOnly(false);
}

// A damaged file whose VPORT control lists a second VPORT control as an entry: the second, loaded while the first is
// applied, would free the table the first one files its entries into. It is left out as damaged, and the first
// control's table stays the document's.
TEST(DwgBuild, ASecondControlLoadedWhileTheFirstIsReadIsLeftOut)
{
  for (const TkvDWGVersion version : {acR14, acR2000}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGDrawingBuilder drawing(version);
    drawing.VPorts.push_back({0x50, u""});
    drawing.Replace(0x50, qtest::ControlRecord(version, 64, 0x50, {}));
    TObjectPtr<TkvDWGImage> picture;
    ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(drawing.Build()));
    const TkvDXFGroup* vports = picture->GetConverter()->GetSection(csVPorts);
    ASSERT_TRUE(vports);
    EXPECT_EQ(vports->GetName(), u"VPORT");
    for (int i = 0; i < vports->GetCount(); ++i) EXPECT_EQ(vports->GetEntity(i)->ClassName(), u"TkvDXFVport") << i;
    const std::vector<UnicodeString> warnings = picture->LoadWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], u"the VPORT_CONTROL with handle 50 is a second control of the VPORT table, met while the "
                           u"first one was read: it was left out");
    EXPECT_GT(picture->GetConverter()->GetCount(csLayers), 0);
  }
}

// A map holding the paper-space record's handle twice: the copy listed again takes a handle of its own (with a load
// warning), the reader's own record stands for the handle, and no element keeps a record that was freed.
TEST(DwgBuild, PaperRecordListedTwiceLeavesNoFreedObjectInTheMap)
{
  for (const TkvDWGVersion version : {acR14, acR2000}) {
    SCOPED_TRACE(static_cast<int>(version));
    DWGDrawingBuilder drawing(version);
    qtest::DWGBlockRecord paper;
    for (const auto& [handle, record] : drawing.Blocks)
      if (handle == DWGDrawingBuilder::PaperRecord) paper = record;
    ASSERT_FALSE(paper.Name.empty());
    drawing.AddRaw(DWGDrawingBuilder::PaperRecord,
                   qtest::BlockRecordRecord(version, DWGDrawingBuilder::PaperRecord, DWGDrawingBuilder::BlockControl,
                                            paper));
    dwgtest::DrawingRead read(drawing.Build());
    read.KeepSource = true;  // the map is looked at below
    ASSERT_NO_THROW(read.Run());
    ASSERT_TRUE(read.Reader.PaperBlock());
    const TkvDXFEntity* own = read.Reader.PaperBlock()->GetBlockRecord();
    int listed = 0;
    for (int i = 0; i <= read.Reader.FObjMap.Count(); ++i) {
      const TdwgMapElementList element = read.Reader.FObjMap.GetMapElement(i);
      if (element.Handle != DWGDrawingBuilder::PaperRecord) continue;
      ++listed;
      EXPECT_TRUE(element.Obj == nullptr || element.Obj == own) << "element " << i;
    }
    EXPECT_EQ(listed, 1);
    EXPECT_THAT(read.Reader.FLoadWarnings,
                testing::Contains(u"the file's object map lists 1 handle again: it is damaged, and the objects listed "
                                  u"again were given handles of their own, from 2001 on"));
  }
}

}  // namespace dwg_build_test
