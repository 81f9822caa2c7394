// Table records, table controls, a block's framing records, dictionaries, layouts and other objects whose record
// passes its CRC check but whose data the reader cannot decode: the drawing loads without them, with a warning naming
// each, and what refers to them falls back as a reference that names nothing does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <span>

#include "DWGReadTestSupport.h"
#include "dxf/CADtoDXF.h"
#include "support/DWGEntityRecord.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"
#include "text/DXFConvTextStyles.h"

namespace dwg_undecodable_tables_test {

using qtest::DWGDrawingBuilder;
using qtest::DWGRecordWriter;
using testing::Contains;
using testing::HasSubstr;

// A record of type AType whose data ends after one bit: it passes its CRC check, and no kind's fields fit in it.
std::vector<uint8_t> Undecodable(TkvDWGVersion AVersion, int32_t AType, uint64_t AHandle)
{
  DWGRecordWriter w(AVersion, AType, AHandle);
  w.D().B(false);
  return w.Record();
}

std::vector<uint8_t> Line(TkvDWGVersion AVersion, uint64_t AHandle, qtest::EntityCommon ACommon)
{
  return qtest::EntityRecord(AVersion, 19, AHandle, ACommon, [](DWGRecordWriter& w) {
    auto& d = w.D();
    if (w.Version() <= acR14) {
      d.Point3BD({0, 0, 0}), d.Point3BD({1, 0, 0}), d.BD(0), d.Point3BD({0, 0, 1});
      return;
    }
    d.B(true), d.RD(0), d.DD(1, 0), d.RD(0), d.DD(0, 0), d.BT(0), d.BE({0, 0, 1});
  });
}

// A TEXT "T" at (1, 2) in the text style AStyle.
std::vector<uint8_t> Text(TkvDWGVersion AVersion, uint64_t AHandle, uint64_t AStyle)
{
  return qtest::EntityRecord(
      AVersion, 1, AHandle, {},
      [](DWGRecordWriter& w) {
        auto& d = w.D();
        d.RC(0xFF), d.Point2RD(1, 2), d.BE({0, 0, 1}), d.BT(0), d.RD(2.5);
        w.TV(u"T");
      },
      [AStyle](DWGRecordWriter& w) { w.H(5, AStyle); });
}

// An INSERT at the origin of the block record ARecord.
std::vector<uint8_t> Insert(TkvDWGVersion AVersion, uint64_t AHandle, uint64_t ARecord)
{
  return qtest::EntityRecord(
      AVersion, 7, AHandle, {},
      [](DWGRecordWriter& w) {
        auto& d = w.D();
        d.Point3BD({0, 0, 0});
        if (w.Version() <= acR14)
          d.Point3BD({1, 1, 1});
        else
          d.BB(3);
        d.BD(0), d.Point3BD({0, 0, 1}), d.B(false);
      },
      [ARecord](DWGRecordWriter& w) { w.H(5, ARecord); });
}

std::string LeftOut(const char* AKind, const char* AHandle)
{
  return std::string("the ") + AKind + " with handle " + AHandle +
         " could not be read and was left out: Unexpected end of DWG data";
}

// The drawing as a file of its release (R2004 and later in their container).
std::vector<uint8_t> FileOf(DWGDrawingBuilder& ADrawing)
{
  if (ADrawing.Version() <= acR2000) return ADrawing.Build();
  return dwgtest::ContainerFileOf(ADrawing.Version(), ADrawing.BuildSections(6));
}

TkvDXFEntity* ModelEntity(const TkvDWGImage& APicture, uint64_t AHandle)
{
  const TkvDXFBlock* model = APicture.GetConverter()->GetLayout(0)->GetPaperSpaceBlockIfAny();
  for (int i = 0; model && i < model->GetCount(); ++i)
    if (model->GetEntity(i)->GetHandle() == AHandle) return model->GetEntity(i);
  return nullptr;
}

// A layer and a text style that cannot be decoded are left out with a warning each; the line on that layer and the
// text in that style load, and their references name nothing, as a handle the map does not hold does. A table whose
// control cannot be decoded holds the records of its kind the map holds, and what refers to them keeps them.
TEST(DwgUndecodableTables, ATableRecordIsLeftOutAndWhatRefersToItFallsBack)
{
  for (const TkvDWGVersion version : {acR2000, acR2007}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    const auto build = [version](bool ABrokenLayer, bool ABrokenControl) {
      DWGDrawingBuilder drawing(version);
      qtest::DWGLayerRecord walls;
      walls.Name = u"WALLS";
      walls.LineType = DWGDrawingBuilder::Continuous;
      drawing.Layers.push_back({0x60, walls});
      qtest::DWGStyleRecord notes;
      notes.Name = u"NOTES";
      drawing.Styles.push_back({0x61, notes});
      drawing.Blocks[0].second.Entities = {0x40, 0x41};
      qtest::EntityCommon onWalls;
      onWalls.Layer = 0x60;
      drawing.Replace(0x40, Line(version, 0x40, onWalls));
      drawing.Replace(0x41, Text(version, 0x41, 0x61));
      if (ABrokenLayer) {
        drawing.Replace(0x60, Undecodable(version, 51, 0x60));
        drawing.Replace(0x61, Undecodable(version, 53, 0x61));
      }
      if (ABrokenControl) drawing.Replace(DWGDrawingBuilder::LayerControl, Undecodable(version, 50, 0x2));
      return FileOf(drawing);
    };

    TObjectPtr<TkvDWGImage> picture;
    ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(build(true, false)));
    const std::vector<std::string> warnings = dwgtest::WarningsOf(*picture);
    EXPECT_THAT(warnings, Contains(LeftOut("LAYER", "60")));
    EXPECT_THAT(warnings, Contains(LeftOut("STYLE", "61")));
    TkvDXFConverter& document = *picture->GetConverter();
    EXPECT_FALSE(document.GetSection(csLayers)->FindEntByHandle(0x60));
    EXPECT_FALSE(document.GetSection(csStyles)->FindEntByHandle(0x61));
    EXPECT_TRUE(document.GetSection(csLayers)->FindEntByName(u"0"));
    TkvDXFEntity* line = ModelEntity(*picture, 0x40);
    auto* text = EntityAs<TkvDXFText>(ModelEntity(*picture, 0x41));
    ASSERT_TRUE(line && text);
    ASSERT_TRUE(line->GetLayer() && text->GetStyle());
    EXPECT_EQ(line->GetLayer()->GetName(), u"0");
    EXPECT_EQ(text->GetStyle()->GetName(), u"Standard");
    EXPECT_EQ(text->GetText(), u"T");

    ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(build(false, true)));
    EXPECT_THAT(dwgtest::WarningsOf(*picture), Contains(LeftOut("LAYER_CONTROL", "2")));
    EXPECT_THAT(dwgtest::WarningsOf(*picture),
                Contains(std::string("the LAYER table holds the records of its kind the file's object map holds (2), "
                                     "in place of those its control (handle 2) lists")));
    const TkvDXFGroup* layers = picture->GetConverter()->GetSection(csLayers);
    ASSERT_TRUE(layers);
    EXPECT_THAT(dwgtest::ChildNames(layers), testing::ElementsAre(u"0", u"WALLS"));
    line = ModelEntity(*picture, 0x40);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->GetLayer(), layers->FindEntByHandle(0x60));
  }
}

// Every other kind of table record, the standard ones and those the header names included, and every control at
// once: the drawing loads with a warning for each record left out, and the header's names of records left out fall
// back to the document's defaults.
TEST(DwgUndecodableTables, EveryKindOfTableRecordAndControl)
{
  for (const TkvDWGVersion version : {acR2000, acR2007}) {
    for (const bool controls : {false, true}) {
      SCOPED_TRACE(std::string(qtest::DWGVersionId(version)) + (controls ? " controls" : " records"));
      DWGDrawingBuilder drawing(version);
      qtest::DWGLayerRecord walls;
      walls.Name = u"WALLS";
      walls.LineType = 0x62;
      drawing.Layers.push_back({0x60, walls});
      drawing.LineTypes.push_back({0x62, u"DASHED"});
      drawing.Blocks[0].second.Entities = {0x40};
      qtest::EntityCommon dashed;
      dashed.Layer = 0x60;
      dashed.LineTypeFlags = 3;
      dashed.LineType = 0x62;
      drawing.Replace(0x40, Line(version, 0x40, dashed));
      drawing.Header.CLayer = 0x60;
      drawing.Header.CELType = 0x62;
      drawing.Header.TextStyle = DWGDrawingBuilder::Standard;
      drawing.Header.DimStyle = DWGDrawingBuilder::DimStandard;
      const std::pair<int32_t, uint64_t> broken[] = {
          {51, 0x60}, {57, 0x62}, {57, DWGDrawingBuilder::Continuous}, {53, DWGDrawingBuilder::Standard},
          {69, DWGDrawingBuilder::DimStandard}, {65, DWGDrawingBuilder::ActiveVPort}, {67, DWGDrawingBuilder::AcadApp}};
      const std::pair<int32_t, uint64_t> brokenControls[] = {
          {50, DWGDrawingBuilder::LayerControl}, {56, DWGDrawingBuilder::LTypeControl},
          {52, DWGDrawingBuilder::StyleControl}, {68, DWGDrawingBuilder::DimStyleControl},
          {64, DWGDrawingBuilder::VPortControl}, {66, DWGDrawingBuilder::AppIDControl},
          {48, DWGDrawingBuilder::BlockControl}};
      for (const auto& [type, handle] : controls ? std::span(brokenControls) : std::span(broken))
        drawing.Replace(handle, Undecodable(version, type, handle));
      TObjectPtr<TkvDWGImage> picture;
      ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(FileOf(drawing)));
      const std::vector<std::string> warnings = dwgtest::WarningsOf(*picture);
      TkvDXFConverter& document = *picture->GetConverter();
      const TkvHeadVarStruct& header = document.HeadVarStruct();
      TkvDXFEntity* line = ModelEntity(*picture, 0x40);
      ASSERT_TRUE(line && line->GetLayer());
      if (controls) {
        for (const auto& [type, handle] : brokenControls) {
          SCOPED_TRACE(type);
          EXPECT_THAT(warnings, Contains(HasSubstr(" with handle " + UnicodeToUtf8(IntToHex(handle, 1)) +
                                                   " could not be read and was left out")));
        }
        // The records are found by their type: the header and the line keep them.
        EXPECT_EQ(header.CLayer, u"WALLS");
        EXPECT_EQ(header.CELType, u"DASHED");
        EXPECT_EQ(line->GetLayer()->GetName(), u"WALLS");
        EXPECT_EQ(document.GetSection(csDimStyles)->GetCount(), 1);
        EXPECT_TRUE(document.BlockByName(u"*Paper_Space"));
        continue;
      }
      for (const char* kind : {"APPID", "STYLE", "LTYPE", "LAYER", "DIMSTYLE", "VPORT"})
        EXPECT_THAT(warnings, Contains(HasSubstr(std::string("the ") + kind + " with handle ")));
      EXPECT_EQ(warnings.size(), size_t(version < acR2004 ? 8 : 7));
      EXPECT_EQ(header.CLayer, u"0");
      EXPECT_EQ(header.CELType, u"BYLAYER");
      EXPECT_EQ(header.TextStyle, u"STANDARD");
      EXPECT_EQ(header.DimStyle, u"STANDARD");
      EXPECT_EQ(line->GetLayer()->GetName(), u"0");
    }
  }
}

// A block whose BLOCK_RECORD, BLOCK or ENDBLK cannot be decoded. The record: its block is made from its BLOCK entity
// (name, the entities that name the record as owner), with base point (0,0,0) and a warning, and the insert of it
// keeps it. The BLOCK entity: the record gives the block (name, base point). The ENDBLK: it ends the block and is
// never read. Record and BLOCK entity both: nothing names the block; it is left out with the warnings, and so are
// its entities and the insert of it. A space's record: its block and the entities in it stay. The block
// control: the block records are those of the map.
TEST(DwgUndecodableTables, ABlockKeepsWhatTheOtherRecordsGiveOfIt)
{
  enum Broken { Record, BlockEntity, EndBlock, RecordAndBlockEntity, ModelRecord, PaperRecord, Control };
  for (const TkvDWGVersion version : {acR14, acR2000, acR2004, acR2007}) {
    for (const Broken broken :
         {Record, BlockEntity, EndBlock, RecordAndBlockEntity, ModelRecord, PaperRecord, Control}) {
      SCOPED_TRACE(std::string(qtest::DWGVersionId(version)) + " case " + std::to_string(int(broken)));
      DWGDrawingBuilder drawing(version);
      qtest::DWGBlockRecord b1;
      b1.Name = u"B1";
      b1.Block = 0x160;
      b1.EndBlock = 0x161;
      b1.Base = {5, 6, 0};
      b1.Entities = {0x62};
      drawing.Blocks.push_back({0x60, b1});
      qtest::EntityCommon inB1;
      inB1.Mode = 0;
      inB1.Owner = 0x60;
      drawing.Replace(0x62, Line(version, 0x62, inB1));
      drawing.Blocks[0].second.Entities = {0x40, 0x41};
      drawing.Replace(0x40, Line(version, 0x40, {}));
      drawing.Replace(0x41, Insert(version, 0x41, 0x60));
      qtest::EntityCommon onPaper;
      onPaper.Mode = 1;
      drawing.Blocks[1].second.Entities = {0x43};
      drawing.Replace(0x43, Line(version, 0x43, onPaper));
      if (broken == Record || broken == RecordAndBlockEntity) drawing.Replace(0x60, Undecodable(version, 49, 0x60));
      if (broken == BlockEntity || broken == RecordAndBlockEntity)
        drawing.Replace(0x160, Undecodable(version, 4, 0x160));
      drawing.Replace(0x161, Undecodable(version, 5, 0x161));
      if (broken == ModelRecord)
        drawing.Replace(DWGDrawingBuilder::ModelRecord, Undecodable(version, 49, DWGDrawingBuilder::ModelRecord));
      if (broken == PaperRecord)
        drawing.Replace(DWGDrawingBuilder::PaperRecord, Undecodable(version, 49, DWGDrawingBuilder::PaperRecord));
      if (broken == Control)
        drawing.Replace(DWGDrawingBuilder::BlockControl, Undecodable(version, 48, DWGDrawingBuilder::BlockControl));

      TObjectPtr<TkvDWGImage> picture;
      ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(FileOf(drawing)));
      const std::vector<std::string> warnings = dwgtest::WarningsOf(*picture);
      TkvDXFConverter& document = *picture->GetConverter();
      ASSERT_TRUE(ModelEntity(*picture, 0x40));
      const TkvDXFBlock* paper = document.BlockByName(u"*Paper_Space");
      ASSERT_TRUE(paper);
      ASSERT_EQ(paper->GetCount(), 1);
      EXPECT_EQ(paper->GetEntity(0)->GetHandle(), 0x43u);
      TkvDXFBlock* block = document.BlockByName(u"B1");
      auto* insert = EntityAs<TkvDXFInsert>(ModelEntity(*picture, 0x41));
      switch (broken) {
        case Record:
        case BlockEntity:
        case EndBlock:
        case ModelRecord:
        case PaperRecord:
        case Control:
          ASSERT_TRUE(block);
          ASSERT_EQ(block->GetCount(), 1);
          EXPECT_EQ(block->GetEntity(0)->GetHandle(), 0x62u);
          EXPECT_EQ(block->GetBlockRecord()->GetHandle(), 0x60u);
          ASSERT_TRUE(insert);
          EXPECT_EQ(insert->GetBlock(), block);
          break;
        case RecordAndBlockEntity:
          EXPECT_FALSE(block);
          EXPECT_FALSE(insert);
          break;
      }
      switch (broken) {
        case Record:
          EXPECT_THAT(warnings, Contains(LeftOut("BLOCK_RECORD", "60")));
          EXPECT_THAT(warnings, Contains(std::string("the block \"B1\" of the BLOCK_RECORD with handle 60, which could "
                                                     "not be read, was kept as its BLOCK entity gives it, with base "
                                                     "point (0,0,0)")));
          EXPECT_EQ(block->GetOffset(), (TFPoint{0, 0, 0}));
          break;
        case BlockEntity:
          EXPECT_THAT(warnings, Contains(LeftOut("BLOCK", "160")));
          EXPECT_EQ(block->GetOffset(), (TFPoint{5, 6, 0}));
          break;
        case EndBlock:
          EXPECT_EQ(block->GetOffset(), (TFPoint{5, 6, 0}));
          break;
        case RecordAndBlockEntity:
          EXPECT_THAT(warnings, Contains(LeftOut("BLOCK_RECORD", "60")));
          EXPECT_THAT(warnings, Contains(HasSubstr("could not be placed under an owner and was left out (1 LINE)")));
          EXPECT_THAT(warnings, Contains(std::string("the INSERT with handle 41 names the block record 60, which the "
                                                     "drawing does not hold: it was left out")));
          break;
        case ModelRecord:
          EXPECT_THAT(warnings, Contains(LeftOut("BLOCK_RECORD", "1F")));
          EXPECT_EQ(document.GetLayout(0)->GetPaperSpaceBlockIfAny()->GetCount(), 2);
          break;
        case PaperRecord:
          EXPECT_THAT(warnings, Contains(LeftOut("BLOCK_RECORD", "1B")));
          break;
        case Control:
          EXPECT_THAT(warnings, Contains(LeftOut("BLOCK_CONTROL", "1")));
          EXPECT_THAT(warnings, Contains(HasSubstr("the BLOCK_RECORD table holds the records of its kind the file's "
                                                   "object map holds (3)")));
          EXPECT_EQ(block->GetOffset(), (TFPoint{5, 6, 0}));
          EXPECT_TRUE(document.BlockByName(u"*Paper_Space"));
          break;
      }
    }
  }
}

// Objects of the dictionary tree that cannot be decoded: a dictionary of the drawing's own, the named objects
// dictionary itself, the LAYOUT of each paper space, a MLINESTYLE and a SCALE. Each is left out with its warning; the
// drawing loads, what the dictionary held stays where it can be placed without it, the paper spaces keep their blocks
// and entities under a layout made for them (named as the layouts dictionary names it), model space keeps its
// entities, and the DXF written from it passes a strict reader's read and audit.
TEST(DwgUndecodableTables, DictionariesLayoutsAndOtherObjects)
{
  enum Broken { Dictionary, NamedObjects, LayoutsDictionary, LayoutsAndTheirDictionary, Layouts };
  const qtest::TempDir folder;
  std::vector<std::string> written;
  for (const TkvDWGVersion version : {acR2000, acR2007}) {
    for (const Broken broken :
         {Dictionary, NamedObjects, LayoutsDictionary, LayoutsAndTheirDictionary, Layouts}) {
      SCOPED_TRACE(std::string(qtest::DWGVersionId(version)) + " case " + std::to_string(int(broken)));
      DWGDrawingBuilder drawing(version);
      drawing.Classes.push_back({500, u"ObjectDBX Classes", u"AcDbLayout", u"LAYOUT", 499});
      drawing.Classes.push_back({501, u"ObjectDBX Classes", u"AcDbScale", u"SCALE", 499});
      drawing.Blocks[0].second.Entities = {0x40};
      drawing.Replace(0x40, Line(version, 0x40, {}));
      qtest::EntityCommon onPaper;
      onPaper.Mode = 1;
      drawing.Blocks[1].second.Entities = {0x43};
      drawing.Blocks[1].second.Layout = 0x70;
      drawing.Replace(0x43, Line(version, 0x43, onPaper));
      // A second paper space with its own layout.
      qtest::DWGBlockRecord sheetB;
      sheetB.Name = u"*Paper_Space0";
      sheetB.Block = 0x160;
      sheetB.EndBlock = 0x161;
      sheetB.Layout = 0x71;
      sheetB.Entities = {0x62};
      drawing.Blocks.push_back({0x60, sheetB});
      qtest::EntityCommon inSheetB;
      inSheetB.Mode = 0;
      inSheetB.Owner = 0x60;
      drawing.Replace(0x62, Line(version, 0x62, inSheetB));
      drawing.Replace(0x161, Undecodable(version, 5, 0x161));
      // The layouts, which cannot be decoded but in one case: the spaces keep what they hold all the same.
      drawing.Replace(DWGDrawingBuilder::LayoutsDict,
                      qtest::DictionaryRecord(version, DWGDrawingBuilder::LayoutsDict, DWGDrawingBuilder::NamedObjects,
                                              {{u"Sheet A", 0x70}, {u"Sheet B", 0x71}}));
      const bool layoutsLeftOut = broken != LayoutsDictionary;
      if (layoutsLeftOut) {
        drawing.Replace(0x70, Undecodable(version, 500, 0x70));
        drawing.Replace(0x71, Undecodable(version, 500, 0x71));
      } else {
        drawing.Replace(0x70, qtest::LayoutRecord(version, 0x70, DWGDrawingBuilder::LayoutsDict, u"Sheet A",
                                     DWGDrawingBuilder::PaperRecord));
        drawing.Replace(0x71, qtest::LayoutRecord(version, 0x71, DWGDrawingBuilder::LayoutsDict, u"Sheet B", 0x60));
      }
      // A dictionary of the drawing's own holding an xrecord, the multi-line styles and the scales.
      drawing.NamedEntries.push_back({u"MY_DATA", 0x80});
      drawing.Replace(0x80, qtest::DictionaryRecord(version, 0x80, DWGDrawingBuilder::NamedObjects, {{u"ITEM", 0x81}}));
      drawing.Replace(0x81, qtest::XRecordRecord(version, 0x81, 0x80, [](qtest::DWGBitWriter& w) {
        w.RS(40), w.RD(0.5);
      }));
      drawing.NamedEntries.push_back({u"ACAD_MLINESTYLE", 0x82});
      drawing.Replace(0x82,
                      qtest::DictionaryRecord(version, 0x82, DWGDrawingBuilder::NamedObjects, {{u"STANDARD", 0x83}}));
      drawing.NamedEntries.push_back({u"ACAD_SCALELIST", 0x84});
      drawing.Replace(0x84, qtest::DictionaryRecord(version, 0x84, DWGDrawingBuilder::NamedObjects, {{u"A0", 0x85}}));
      drawing.Replace(0x83, Undecodable(version, 73, 0x83));
      drawing.Replace(0x85, Undecodable(version, 501, 0x85));
      if (broken == Dictionary) drawing.Replace(0x80, Undecodable(version, 42, 0x80));
      if (broken == NamedObjects)
        drawing.Replace(DWGDrawingBuilder::NamedObjects, Undecodable(version, 42, DWGDrawingBuilder::NamedObjects));
      if (broken == LayoutsDictionary || broken == LayoutsAndTheirDictionary)
        drawing.Replace(DWGDrawingBuilder::LayoutsDict, Undecodable(version, 42, DWGDrawingBuilder::LayoutsDict));

      TObjectPtr<TkvDWGImage> picture;
      ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(FileOf(drawing)));
      const std::vector<std::string> warnings = dwgtest::WarningsOf(*picture);
      TkvDXFConverter& document = *picture->GetConverter();
      if (layoutsLeftOut) {
        EXPECT_THAT(warnings, Contains(LeftOut("LAYOUT", "70")));
        EXPECT_THAT(warnings, Contains(LeftOut("LAYOUT", "71")));
      }
      EXPECT_THAT(warnings, Contains(LeftOut("MLINESTYLE", "83")));
      EXPECT_THAT(warnings, Contains(LeftOut("SCALE", "85")));
      EXPECT_TRUE(ModelEntity(*picture, 0x40));
      // Each paper space keeps its block, its entity and a layout; the layouts dictionary names them.
      const std::pair<const char16_t*, uint64_t> spaces[] = {{u"*Paper_Space", 0x43}, {u"*Paper_Space0", 0x62}};
      std::vector<UnicodeString> layoutNames;
      for (const auto& [name, entity] : spaces) {
        const TkvDXFBlock* paper = document.BlockByName(name);
        ASSERT_TRUE(paper);
        ASSERT_EQ(paper->GetCount(), 1);
        EXPECT_EQ(paper->GetEntity(0)->GetHandle(), entity);
        ASSERT_TRUE(paper->GetLayout());
        EXPECT_TRUE(document.GetSection(csLayouts)->IndexOfEntity(paper->GetLayout()) >= 0);
        layoutNames.push_back(paper->GetLayout()->GetName());
      }
      if (broken == NamedObjects) {
        EXPECT_THAT(warnings, Contains(LeftOut("DICTIONARY", "C")));
      }
      if (broken == LayoutsDictionary || broken == LayoutsAndTheirDictionary) {
        EXPECT_THAT(warnings, Contains(LeftOut("DICTIONARY", "1A")));
      }
      if (broken == LayoutsAndTheirDictionary) {
        // Nothing names the layouts: they are numbered.
        EXPECT_THAT(layoutNames, testing::ElementsAre(u"Layout1", u"Layout2"));
      } else {
        // As the layouts dictionary names them, or (their dictionary left out) as they name themselves.
        EXPECT_THAT(layoutNames, testing::ElementsAre(u"Sheet A", u"Sheet B"));
      }
      if (layoutsLeftOut) {
        EXPECT_THAT(warnings, Contains(std::string("the layout \"") + UnicodeToUtf8(layoutNames[0]) +
                                       "\" was made for the block \"*Paper_Space\", whose LAYOUT with handle 70 "
                                       "could not be read"));
      }
      if (broken == Dictionary) {
        EXPECT_THAT(warnings, Contains(LeftOut("DICTIONARY", "80")));
        // Its xrecord is kept in OBJECTS.
        EXPECT_TRUE(document.GetSection(csObjects)->FindEntByHandle(0x81));
      }
      const std::string target = (folder / (std::string(qtest::DWGVersionId(version)) + "-" +
                                            std::to_string(int(broken)) + ".dxf")).string();
      TkvCADtoDXF writer(picture.get());
      writer.SetVersion(acR2000);
      ASSERT_NO_THROW(writer.SaveToFile(target));
      written.push_back(target);
    }
  }
  if (!qtest::PrerequisiteOrNote(qtest::HasCommand("python3"), "python3 with python3-ezdxf")) return;
  for (const std::string& file : written) {
    SCOPED_TRACE(file);
    EXPECT_NO_THROW(qtest::RunDrawingCompare({"audit", file}));
  }
}

// Entries of dictionaries that name an object the object map does not hold (a damaged handle): the layout entry of a
// paper space and an xrecord entry of a dictionary of the drawing's own. Each is named in a warning with its
// dictionary, and the LAYOUT the entry should have named still gives its paper space its layout, block and entity.
TEST(DwgUndecodableTables, AnEntryNamingNoObjectOfTheMapIsNamedAndTheLayoutStays)
{
  for (const TkvDWGVersion version : {acR2000, acR2007}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGDrawingBuilder drawing(version);
    drawing.Classes.push_back({500, u"ObjectDBX Classes", u"AcDbLayout", u"LAYOUT", 499});
    qtest::EntityCommon onPaper;
    onPaper.Mode = 1;
    drawing.Blocks[1].second.Entities = {0x43};
    drawing.Blocks[1].second.Layout = 0x70;
    drawing.Replace(0x43, Line(version, 0x43, onPaper));
    drawing.Replace(DWGDrawingBuilder::LayoutsDict,
                    qtest::DictionaryRecord(version, DWGDrawingBuilder::LayoutsDict, DWGDrawingBuilder::NamedObjects,
                                            {{u"Sheet A", 0x7E}}));
    drawing.Replace(0x70, qtest::LayoutRecord(version, 0x70, DWGDrawingBuilder::LayoutsDict, u"Sheet A",
                                 DWGDrawingBuilder::PaperRecord));
    drawing.NamedEntries.push_back({u"MY_DATA", 0x80});
    drawing.Replace(0x80, qtest::DictionaryRecord(version, 0x80, DWGDrawingBuilder::NamedObjects,
                                                  {{u"ITEM", 0x81}, {u"LOST", 0x8F}}));
    drawing.Replace(0x81, qtest::XRecordRecord(version, 0x81, 0x80, [](qtest::DWGBitWriter& w) { w.RS(40), w.RD(0.5); }));

    TObjectPtr<TkvDWGImage> picture;
    ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(FileOf(drawing)));
    const std::vector<std::string> warnings = dwgtest::WarningsOf(*picture);
    EXPECT_THAT(warnings, Contains("the DICTIONARY with handle 1A lists an object with handle 7E (its entry 'Sheet A'), "
                                   "which the file's object map does not hold"));
    EXPECT_THAT(warnings, Contains("the DICTIONARY with handle 80 lists an object with handle 8F (its entry 'LOST'), "
                                   "which the file's object map does not hold"));
    const TkvDXFBlock* paper = picture->GetConverter()->BlockByName(u"*Paper_Space");
    ASSERT_TRUE(paper);
    ASSERT_EQ(paper->GetCount(), 1);
    ASSERT_TRUE(paper->GetLayout());
    EXPECT_EQ(paper->GetLayout()->GetName(), u"Sheet A");
    EXPECT_GE(picture->GetConverter()->GetSection(csLayouts)->IndexOfEntity(paper->GetLayout()), 1);
  }
}

}  // namespace dwg_undecodable_tables_test
