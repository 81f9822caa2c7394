// The symbol tables of whole drawings written by the test: the order of layers and line types, names of block
// records, layer flags and line types, the active view port, text styles without a name, text dashes, dimension
// styles and the DIMSTYLE control's own handle run.
#include <gtest/gtest.h>

#include "DWGReadTestSupport.h"
#include "dwg-read/DWGTables.h"
#include "entities/DXFConvDimStyles.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvTextStyles.h"

namespace dwg_tables_test {

using qtest::DWGDrawingBuilder;

std::vector<std::u16string> TableNames(const dwgtest::DrawingRead& ARead, TConvSection ASection)
{
  return dwgtest::ChildNames(ARead.Document->GetSection(ASection));
}

qtest::DWGLayerRecord NamedLayer(const char16_t* AName, int AFlags = 0)
{
  qtest::DWGLayerRecord layer;
  layer.Name = AName;
  layer.Flags = AFlags;
  layer.LineType = DWGDrawingBuilder::Continuous;
  return layer;
}

// The header and classes of a drawing read, and one control loaded and applied on its own.
TkvDXFGroup* LoadControlAlone(dwgtest::DrawingRead& ARead, uint64_t AControl, TConvSection ASection)
{
  ARead.Reader.ReadFileSections();
  ARead.Document->Clear();
  ARead.Document->FillMainSection();
  ARead.Reader.ObjectOfClass(nullptr, AControl);
  return ARead.Document->GetSection(ASection);
}

// The layer table as the reader leaves it once the tables are read: sorted, with layer "0" first (OrderLayerTable).
TkvDXFGroup* LoadLayerControlAlone(dwgtest::DrawingRead& ARead)
{
  TkvDXFGroup* table = LoadControlAlone(ARead, DWGDrawingBuilder::LayerControl, csLayers);
  OrderLayerTable(*ARead.Document);
  return table;
}

TEST(DwgTables, LayersComeSortedByHandleWithZeroFirst)
{
  for (const TkvDWGVersion version : {acR13, acR2000}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGDrawingBuilder drawing(version);
    drawing.Layers = {{0x40, NamedLayer(u"B")}, {0x30, NamedLayer(u"A")}, {0x50, NamedLayer(u"0")}};
    drawing.Header.CLayer = 0x30;
    const std::vector<uint8_t> bytes = drawing.Build();
    dwgtest::DrawingRead control(bytes);
    EXPECT_EQ(dwgtest::ChildNames(LoadLayerControlAlone(control)), (std::vector<std::u16string>{u"0", u"A", u"B"}));
    // The document's link pass puts the table in handle order when the read ends.
    dwgtest::DrawingRead read(bytes);
    read.Run();
    EXPECT_EQ(TableNames(read, csLayers), (std::vector<std::u16string>{u"A", u"B", u"0"}));
    EXPECT_EQ(read.Document->HeadVarStruct().CLayer, u"A");

    // Without a layer "0" one is made first, and gets a handle of its own when the read ends.
    DWGDrawingBuilder without(version);
    without.Layers = {{0x40, NamedLayer(u"B")}, {0x30, NamedLayer(u"A")}};
    const std::vector<uint8_t> noZero = without.Build();
    dwgtest::DrawingRead made(noZero);
    EXPECT_EQ(dwgtest::ChildNames(LoadLayerControlAlone(made)), (std::vector<std::u16string>{u"0", u"A", u"B"}));
    dwgtest::DrawingRead full(noZero);
    full.Run();
    const TkvDXFEntity* zero = full.Document->GetSection(csLayers)->FindEntByName(u"0");
    ASSERT_TRUE(zero);
    EXPECT_GE(zero->GetHandle(), full.Reader.FMaxHandle);
  }
}

TEST(DwgTables, LineTypesStartByBlockByLayerContinuous)
{
  DWGDrawingBuilder drawing(acR2000);
  drawing.LineTypes = {{0x50, u"CENTER"},
                       {DWGDrawingBuilder::Continuous, u"Continuous"},
                       {0x13, u"DASHED"},
                       {DWGDrawingBuilder::ByLayer, u"ByLayer"},
                       {DWGDrawingBuilder::ByBlock, u"ByBlock"}};
  const std::vector<uint8_t> bytes = drawing.Build();
  dwgtest::DrawingRead control(bytes);
  EXPECT_EQ(dwgtest::ChildNames(LoadControlAlone(control, DWGDrawingBuilder::LTypeControl, csLTypes)),
            (std::vector<std::u16string>{u"BYBLOCK", u"BYLAYER", u"CONTINUOUS", u"DASHED", u"CENTER"}));
  // After the read the table is in handle order; the standard line types are found by the header's handles.
  dwgtest::DrawingRead read(bytes);
  read.Run();
  EXPECT_EQ(TableNames(read, csLTypes),
            (std::vector<std::u16string>{u"DASHED", u"BYBLOCK", u"BYLAYER", u"CONTINUOUS", u"CENTER"}));
  EXPECT_EQ(read.Reader.LineTypeByIndex(-2)->GetHandle(), DWGDrawingBuilder::ByBlock);
  EXPECT_EQ(read.Reader.LineTypeByIndex(-1)->GetHandle(), DWGDrawingBuilder::ByLayer);
  EXPECT_EQ(read.Reader.LineTypeByIndex(0)->GetHandle(), DWGDrawingBuilder::Continuous);
}

qtest::DWGBlockRecord NamedBlockRecord(const char16_t* AName, uint64_t ABlock, bool AAnonymous = false)
{
  qtest::DWGBlockRecord record;
  record.Name = AName;
  record.Block = ABlock;
  record.Anonymous = AAnonymous;
  return record;
}

TEST(DwgTables, BlockRecordNames)
{
  for (const TkvDWGVersion version : {acR14, acR2000}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGDrawingBuilder drawing(version);
    // The block control lists its entries in this order, the model and paper space records after them.
    drawing.Blocks.insert(drawing.Blocks.begin(),
                          {{0x60, NamedBlockRecord(u"A", 0x160)},
                           {0x61, NamedBlockRecord(u"*Paper_Space", 0x161)},
                           {0x62, NamedBlockRecord(u"C", 0x162)},
                           {0x63, NamedBlockRecord(u"*U", 0x163, true)},
                           {0x64, NamedBlockRecord(u"E", 0x164)},
                           {0x65, NamedBlockRecord(u"*D", 0x165)}});
    dwgtest::DrawingRead read(drawing.Build());
    read.Run();
    const TkvDXFConverter& document = *read.Document;
    // "*D" without the anonymous flag is anonymous all the same: numbered by its place, and flagged.
    TkvDXFBlock* d = document.BlockByName(u"*D5");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->GetFlags() & BlockFlagAnonymous, BlockFlagAnonymous);
    EXPECT_EQ(d->GetBlockRecord()->GetHandle(), 0x65u);
    EXPECT_EQ(d->GetHandle(), 0x165u);
    EXPECT_TRUE(document.BlockByName(u"*U3"));
    // A paper-space record that is not the drawing's own gets its place too; the drawing's keeps the name.
    TkvDXFBlock* second = document.BlockByName(u"*Paper_Space1");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetBlockRecord()->GetHandle(), 0x61u);
    TkvDXFBlock* paper = document.BlockByName(u"*Paper_Space");
    ASSERT_TRUE(paper);
    EXPECT_EQ(paper->GetBlockRecord()->GetHandle(), DWGDrawingBuilder::PaperRecord);
    EXPECT_EQ(document.GetModelLayout()->GetPaperSpaceBlockIfAny()->GetBlockRecord()->GetHandle(),
              DWGDrawingBuilder::ModelRecord);
    EXPECT_TRUE(document.BlockByName(u"A"));
    EXPECT_FALSE(document.BlockByName(u"A")->GetFlags() & BlockFlagAnonymous);
  }
}

TEST(DwgTables, LayerStates)
{
  DWGDrawingBuilder drawing(acR2000);
  // Off, with line-weight index 31 (default), not plotting; and plotting alone, with index 0.
  drawing.Layers.push_back({0x40, NamedLayer(u"OFF", 0x3E2)});
  drawing.Layers.push_back({0x41, NamedLayer(u"PLOT", 0x10)});
  drawing.Layers.push_back({0x42, NamedLayer(u"LOCKED", 0x1 | 0x8 | 0x10 | (7 << 5))});
  dwgtest::DrawingRead read(drawing.Build());
  read.Run();
  const TkvDXFGroup* layers = read.Document->GetSection(csLayers);
  const auto* off = EntityAs<TkvDXFLayer>(layers->FindEntByName(u"OFF"));
  const auto* plot = EntityAs<TkvDXFLayer>(layers->FindEntByName(u"PLOT"));
  const auto* locked = EntityAs<TkvDXFLayer>(layers->FindEntByName(u"LOCKED"));
  ASSERT_TRUE(off && plot && locked);
  EXPECT_FALSE(off->GetVisible());
  EXPECT_FALSE(off->GetIsPlotting());
  EXPECT_EQ(off->GetLineWeight(), LineWeightDefault);
  EXPECT_TRUE(plot->GetVisible());
  EXPECT_TRUE(plot->GetIsPlotting());
  EXPECT_EQ(plot->GetLineWeight(), 0.0);
  EXPECT_TRUE(locked->GetFrozen());
  EXPECT_TRUE(locked->GetLocked());
  EXPECT_EQ(locked->GetLineWeight(), 0.25);
  EXPECT_EQ(locked->GetLineType()->GetName(), u"CONTINUOUS");

  DWGDrawingBuilder r14(acR14);
  r14.Layers.push_back({0x40, NamedLayer(u"OFF", 0x2 | 0x4)});
  dwgtest::DrawingRead old(r14.Build());
  old.Run();
  const auto* oldOff = EntityAs<TkvDXFLayer>(old.Document->GetSection(csLayers)->FindEntByName(u"OFF"));
  ASSERT_TRUE(oldOff);
  EXPECT_FALSE(oldOff->GetVisible());
  EXPECT_TRUE(oldOff->GetIsFrozenByNewViewPort());
  EXPECT_EQ(oldOff->GetLineWeight(), LineWeightDefault);
}

TEST(DwgTables, ALayerOfTheLineTypeByLayerOrByBlockIsReadContinuousAndSaysSo)
{
  // A layer draws its own line type: BYLAYER and BYBLOCK mean nothing there. Such a layer is read with CONTINUOUS,
  // and the load says so (it did so without a word).
  DWGDrawingBuilder drawing(acR2000);
  qtest::DWGLayerRecord byBlock = NamedLayer(u"WALLS");
  byBlock.LineType = DWGDrawingBuilder::ByBlock;
  drawing.Layers.push_back({0x40, byBlock});
  const TObjectPtr<TkvDWGImage> picture = dwgtest::LoadDwgPicture(drawing.Build());
  const auto* walls = EntityAs<TkvDXFLayer>(picture->GetConverter()->GetSection(csLayers)->FindEntByName(u"WALLS"));
  ASSERT_TRUE(walls && walls->GetLineType());
  EXPECT_EQ(walls->GetLineType()->GetName(), u"CONTINUOUS");
  EXPECT_EQ(picture->LoadWarnings(), std::vector<UnicodeString>{u"layer \"WALLS\" names the line type BYBLOCK, which "
                                                                u"a layer cannot take: it was read as CONTINUOUS"});
}

TEST(DwgTables, ActiveViewPortInAnyCase)
{
  DWGDrawingBuilder drawing(acR2000);
  drawing.VPorts = {{0x28, u"OTHER"}, {DWGDrawingBuilder::ActiveVPort, u"*aCtIvE"}, {0x2B, u"*ACTIVE"}};
  dwgtest::DrawingRead read(drawing.Build());
  read.Run();
  EXPECT_EQ(read.Reader.FActiveViewport, DWGDrawingBuilder::ActiveVPort);
  TkvDXFVport* active = read.Document->GetActiveVPort();
  ASSERT_TRUE(active);
  EXPECT_EQ(active->GetHandle(), DWGDrawingBuilder::ActiveVPort);
  EXPECT_EQ(active->GetName(), u"*ACTIVE");
  EXPECT_EQ(active->GetViewHeight(), 10);
  EXPECT_EQ(active->GetViewAspectRatio(), 2);
}

TEST(DwgTables, TextStylesWithoutNameAreShapeFiles)
{
  DWGDrawingBuilder drawing(acR2000);
  qtest::DWGStyleRecord shape0, unnamed, roman;
  shape0.Name = u"SHAPE0";
  unnamed.ShapeFile = true;
  unnamed.Font = u"ltypeshp.shx";
  roman.Name = u"Roman";
  roman.Font = u"romans.shx";
  roman.Vertical = true;
  drawing.Styles.push_back({0x40, shape0});
  drawing.Styles.push_back({0x41, unnamed});
  drawing.Styles.push_back({0x42, roman});
  dwgtest::DrawingRead read(drawing.Build());
  read.Run();
  const TkvDXFGroup* styles = read.Document->GetSection(csStyles);
  const TkvDXFEntity* shape1 = styles->FindEntByName(u"SHAPE1");
  ASSERT_TRUE(shape1);
  EXPECT_EQ(shape1->GetHandle(), 0x41u);
  EXPECT_EQ(shape1->GetFlags() & (StyleFlagShapeFile | StyleFlagVertical), StyleFlagShapeFile);
  EXPECT_EQ(styles->FindEntByName(u"ROMAN")->GetFlags() & (StyleFlagShapeFile | StyleFlagVertical), StyleFlagVertical);
  // The styles by font file name.
  int index = -1;
  ASSERT_TRUE(read.Reader.FStylesByFont.Find(u"ROMANS.SHX", index));
  EXPECT_EQ(static_cast<TkvDXFEntity*>(read.Reader.FStylesByFont.GetObject(index))->GetHandle(), 0x42u);
}

TEST(DwgTables, EachTextDashTakesItsOwnText)
{
  for (const TkvDWGVersion version : {acR14, acR2000}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGDrawingBuilder drawing(version);
    drawing.LineTypes.push_back({0x40, u"GAS"});
    std::vector<qtest::DWGDash> dashes(4);
    dashes[0].Length = 0.5;
    dashes[1] = {0, 0, 0.1, -0.05, 1, 0, 2, DWGDrawingBuilder::Standard};    // text at offset 0
    dashes[2] = {0, 8, 0.1, -0.05, 1, 0, 2, DWGDrawingBuilder::Standard};    // text at offset 8
    dashes[3] = {-0.2, 400, 0, 0, 1, 0, 2, DWGDrawingBuilder::Standard};     // an offset outside the area
    drawing.Replace(0x40, qtest::LTypeRecord(version, 0x40, DWGDrawingBuilder::LTypeControl, u"GAS", dashes,
                                             std::string("GAS\0\0\0\0\0HW", 10)));
    dwgtest::DrawingRead read(drawing.Build());
    read.Run();
    const TkvDXFEntity* gas = read.Document->GetSection(csLTypes)->FindEntByName(u"GAS");
    ASSERT_TRUE(gas);
    TkvLines* lines = gas->GetLines();
    ASSERT_EQ(lines->ElementsCount(), 4);
    EXPECT_EQ(lines->GetElement(0)->Text, u"");
    EXPECT_EQ(lines->GetElement(1)->Text, u"GAS");
    EXPECT_EQ(lines->GetElement(2)->Text, u"HW");
    EXPECT_EQ(lines->GetElement(3)->Text, u"GAS");
    EXPECT_EQ(lines->GetElement(2)->ShapeNumber, 0);
    EXPECT_EQ(lines->GetElement(1)->GetStyle(), read.Document->GetSection(csStyles)->FindEntByName(u"STANDARD"));
    EXPECT_EQ(lines->GetElement(0)->Dash, 0.5);
  }
}

TEST(DwgTables, DimensionStylesOfR14)
{
  DWGDrawingBuilder drawing(acR14);
  drawing.Header.DimBlk = u"_DOT";
  drawing.Header.DimPost = u"<> mm";
  qtest::DWGDimStyleRecord other;
  other.Name = u"OTHER";
  other.AltF = 0.5;
  drawing.DimStyles[0].second.Name = u"standard";  // the header's current style, in another case
  drawing.DimStyles[0].second.Post = u"<> cm";
  drawing.DimStyles.push_back({0x40, other});
  dwgtest::DrawingRead read(drawing.Build());
  read.Run();
  const TkvDXFGroup* styles = read.Document->GetSection(csDimStyles);
  const auto* current = EntityAs<TkvDXFDimensionStyle>(styles->FindEntByName(u"standard"));
  const auto* plain = EntityAs<TkvDXFDimensionStyle>(styles->FindEntByName(u"OTHER"));
  ASSERT_TRUE(current && plain);
  // An empty DIMBLK name: the current style takes the header's kind, another style none.
  EXPECT_EQ(current->GetDimProps().Arrows.Blk(), ArrowKindByName(u"_DOT", 0));
  EXPECT_EQ(plain->GetDimProps().Arrows.Blk(), 255);
  // The current style starts from the header's values, and its own list overrides them (DIMPOST); the alternate
  // units' factor is each style's own.
  EXPECT_EQ(current->GetDimProps().Post, u"<> cm");
  EXPECT_EQ(plain->GetDimProps().Post, u"");
  EXPECT_EQ(current->GetDimProps().AltF, 25.4);
  EXPECT_EQ(plain->GetDimProps().AltF, 0.5);
  EXPECT_EQ(current->GetTextHeight(), 0.25);
}

TEST(DwgTables, DimensionStylesOfR2000)
{
  DWGDrawingBuilder drawing(acR2000);
  drawing.Blocks.insert(drawing.Blocks.begin(), {0x80, NamedBlockRecord(u"_DOT", 0x180)});
  qtest::DWGDimStyleRecord style;
  style.Name = u"ARROWS";
  style.LdrBlk = 0x80;
  style.Lwd = 25;
  style.Lwe = -2;
  drawing.DimStyles.push_back({0x40, style});
  drawing.Header.DimLdrBlk = 0x80;
  dwgtest::DrawingRead read(drawing.Build());
  read.Run();
  const auto* arrows = EntityAs<TkvDXFDimensionStyle>(read.Document->GetSection(csDimStyles)->FindEntByName(u"ARROWS"));
  ASSERT_TRUE(arrows);
  const TkvDXFEntity* leader = arrows->GetArrowBlock(4);
  ASSERT_TRUE(leader);
  EXPECT_EQ(leader->GetName(), u"_DOT");
  EXPECT_EQ(arrows->GetDIMLWD(), 0.25);
  EXPECT_EQ(arrows->GetDIMLWE(), LineWeightByBlock);
  EXPECT_EQ(read.Document->HeadVarStruct().DimProps.Arrows.LrBlk(), ArrowKindByName(u"_DOT", 0));
  EXPECT_EQ(read.Document->HeadVarStruct().DimStyle, u"Standard");
}

// DIMTXSTY names the header's dimension text style by handle (R13 and R14 among the dimension variables, from R2000
// with the arrow blocks); a null handle leaves the default.
TEST(DwgTables, TheHeadersDimensionTextStyle)
{
  for (const TkvDWGVersion version : {acR14, acR2000})
    for (const uint64_t handle : {uint64_t{0x40}, uint64_t{0}}) {
      SCOPED_TRACE(qtest::DWGVersionId(version) + (handle ? " Notes" : " null"));
      DWGDrawingBuilder drawing(version);
      qtest::DWGStyleRecord notes;
      notes.Name = u"Notes";
      drawing.Styles.push_back({0x40, notes});
      drawing.Header.DimTxtSty = handle;
      dwgtest::DrawingRead read(drawing.Build());
      read.Run();
      EXPECT_EQ(read.Document->HeadVarStruct().DimTextStyle, handle ? u"Notes" : u"STANDARD");
    }
}

TEST(DwgTables, DimStyleControlRunsBeforeR2007)
{
  for (const TkvDWGVersion version : {acR13, acR2000}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGDrawingBuilder drawing(version);
    qtest::DWGDimStyleRecord second;
    second.Name = u"SECOND";
    drawing.DimStyles.push_back({0x40, second});
    // From R2000 the control ends with handles of code 5, their number before the handles.
    if (version >= acR2000)
      drawing.Replace(DWGDrawingBuilder::DimStyleControl,
                      qtest::DimStyleControlRecord(version, DWGDrawingBuilder::DimStyleControl,
                                                   {DWGDrawingBuilder::DimStandard, 0x40}, {0x40}));
    dwgtest::DrawingRead read(drawing.Build());
    read.Run();
    EXPECT_EQ(TableNames(read, csDimStyles), (std::vector<std::u16string>{u"Standard", u"SECOND"}));
  }
}

// Records of a later release read straight from memory: the DIMSTYLE control and its entries.
TEST(DwgTables, DimensionStylesOfLaterReleasesKeepTheirAlignment)
{
  for (const TkvDWGVersion version : {acR2004, acR2007, acR2010, acR2013}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    qtest::DWGDimStyleRecord style;
    style.Name = u"LATER";
    style.Txt = 0.4;
    style.Lwd = 35;
    style.Lwe = -1;
    std::vector<uint8_t> bytes = qtest::DimStyleControlRecord(version, 0xA, {0x40});
    const int64_t at = static_cast<int64_t>(bytes.size());
    const std::vector<uint8_t> entry = qtest::DimStyleRecord(version, 0x40, 0xA, style);
    bytes.insert(bytes.end(), entry.begin(), entry.end());
    dwgtest::MemoryReader read(bytes, version);
    read.Reader.FObjMap.AddDwgElement(0xA, 0, nullptr);
    read.Reader.FObjMap.AddDwgElement(0x40, at, nullptr);
    read.Reader.FObjMap.Sort();
    read.Reader.ObjectOfClass(nullptr, 0xA);
    EXPECT_FALSE(read.Reader.HasObjectError());
    const TkvDXFGroup* styles = read.Document->GetSection(csDimStyles);
    ASSERT_TRUE(styles);
    const auto* later = EntityAs<TkvDXFDimensionStyle>(styles->FindEntByName(u"LATER"));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->GetTextHeight(), 0.4);
    EXPECT_DOUBLE_EQ(later->GetDIMLWD(), 0.35);
    EXPECT_EQ(later->GetDIMLWE(), LineWeightByLayer);
  }
}


TEST(DwgTables, BlockRecordsFromR2007KeepTheirUniformScalingAndExplodability)
{
  for (const TkvDWGVersion version : {acR2007, acR2010}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGDrawingBuilder drawing(version);
    qtest::DWGBlockRecord uniform = NamedBlockRecord(u"UNIFORM", 0x160);
    uniform.UniformScaling = true;
    uniform.Explodable = false;
    drawing.Blocks.insert(drawing.Blocks.begin(), {{0x60, uniform}, {0x61, NamedBlockRecord(u"ANY", 0x161)}});
    RegisterDWGReader();
    TObjectPtr<TkvDWGImage> picture = dwgtest::LoadDwgPicture(dwgtest::ContainerFileOf(version, drawing.BuildSections(6)));
    const TkvDXFBlock* scaled = picture->GetConverter()->BlockByName(u"UNIFORM");
    const TkvDXFBlock* any = picture->GetConverter()->BlockByName(u"ANY");
    ASSERT_TRUE(scaled && any);
    EXPECT_TRUE(scaled->GetUniformScaling());
    EXPECT_FALSE(any->GetUniformScaling());
    EXPECT_FALSE(scaled->GetExplodable());
    EXPECT_TRUE(any->GetExplodable());
  }
}

// The display settings of an R2007 and later VPORT entry have no place in the model: those the authoring program
// gives every entry (with its visual style and sun, a SUN object warned by itself) are no loss, any other (each case
// one of them changed) is counted and said once.
TEST(DwgTables, AVportEntrysOwnDisplaySettingsAreWarned)
{
  using TDisplay = qtest::DWGVPortDisplay;
  const auto own = [](auto AChange) {
    TDisplay display;
    display.VisualStyle = 0x72, display.Sun = 0x71;
    AChange(display);
    return display;
  };
  const std::pair<const char*, TDisplay> cases[] = {
      {"ordinary", own([](TDisplay&) {})},
      {"lighting type", own([](TDisplay& A) { A.LightingType = 2; })},
      {"brightness", own([](TDisplay& A) { A.Brightness = 20; })},
      {"contrast", own([](TDisplay& A) { A.Contrast = -5; })},
      {"ambient colour", own([](TDisplay& A) { A.AmbientIndex = 5; })},
      {"grid flags", own([](TDisplay& A) { A.GridFlags = 7; })},
      {"grid major", own([](TDisplay& A) { A.GridMajor = 10; })},
      {"background", own([](TDisplay& A) { A.Background = 0x70; })},
  };
  const std::vector<UnicodeString> warned{
      u"the display settings of 2 VPORT entries were left out (grid display, lighting, brightness and contrast, "
      u"ambient colour, background): the drawing model holds none"};
  for (const TkvDWGVersion version : {acR2007, acR2010}) {
    for (const auto& [name, display] : cases) {
      SCOPED_TRACE(qtest::DWGVersionId(version) + " " + name);
      DWGDrawingBuilder drawing(version);
      drawing.VPorts = {{DWGDrawingBuilder::ActiveVPort, u"*Active"}, {0x2B, u"SECOND"}, {0x2C, u"THIRD"}};
      for (const auto& [handle, entry] : {std::pair{uint64_t(0x2B), u"SECOND"}, std::pair{uint64_t(0x2C), u"THIRD"}})
        drawing.Replace(handle, qtest::VPortRecord(version, handle, DWGDrawingBuilder::VPortControl, entry, 10,
                                                   display));
      RegisterDWGReader();
      TObjectPtr<TkvDWGImage> picture =
          dwgtest::LoadDwgPicture(dwgtest::ContainerFileOf(version, drawing.BuildSections(6)));
      ASSERT_EQ(dwgtest::ChildNames(picture->GetConverter()->GetSection(csVPorts)),
                (std::vector<std::u16string>{u"*ACTIVE", u"SECOND", u"THIRD"}));
      std::vector<UnicodeString> warnings;
      for (const UnicodeString& warning : picture->LoadWarnings())
        if (warning.find(u"display settings") != UnicodeString::npos) warnings.push_back(warning);
      EXPECT_EQ(warnings, std::string_view(name) == "ordinary" ? std::vector<UnicodeString>{} : warned);
    }
  }
}

}  // namespace dwg_tables_test
