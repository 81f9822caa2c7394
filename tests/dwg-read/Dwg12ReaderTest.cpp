// The reader of R12-and-older files over files the byte-record writer builds: the tables and their entry formats, the
// layout blocks, the blocks section, inserts and their blocks, progress, and the failures of damaged files.
#include <algorithm>
#include <array>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Dwg12TestSupport.h"
#include "document/DXFConv.h"
#include "dwg-read/DWG12.h"
#include "support/DWG12Session.h"
#include "support/DWG12Writer.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"

namespace dwg12test {

using qtest::DWG12Block;
using qtest::DWG12Bytes;
using qtest::DWG12Entity;
using qtest::DWG12Writer;

TEST(Dwg12Reader, WithoutSpaceRecordsModelSpaceAndOnePaperLayoutAreMade)
{
  DWG12Writer w = Dwg12Basic();
  w.Entities.push_back(qtest::DWG12Line(1, 2, 3, 4));
  w.Entities.push_back(qtest::DWG12Line(5, 6, 7, 8));
  Dwg12Read r(w, false);
  ASSERT_EQ(r.Model().GetCount(), 2);
  auto* line = EntityAs<TkvDXFLine>(r.Model().GetEntity(1));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetPoint().X, 5);
  EXPECT_EQ(line->GetPoint1().Y, 8);
  EXPECT_EQ(Dwg12Name(line->GetLayer()), "0");
  EXPECT_EQ(Dwg12LayoutBlocks(r.Doc()), (std::vector<std::string>{"*[Model]", "*[Layout1]"}));
  auto* model = static_cast<TkvDXFBlock*>(r.Doc().GetLayout(0)->GetPaperSpaceBlockIfAny());
  EXPECT_EQ(model->GetBlockRecord()->GetFlags(), 64);
}

TEST(Dwg12Reader, SpaceRecordsBecomeTheLayoutBlocks)
{
  // "$MODEL_SPACE" and "$PAPER_SPACE" (any case): model space and Layout1; three paper spaces: three paper layouts,
  // and the document gets layouts until there are four.
  struct Case {
    std::vector<std::string> Records;
    std::vector<std::string> Layouts;
  };
  const Case cases[] = {
      {{"$MODEL_SPACE", "$paper_space"}, {"*[Model]", "*[Layout1]"}},
      {{"*PAPER_SPACE", "*PAPER_SPACE0", "KEEP", "*PAPER_SPACE7"}, {"*[Model]", "*[Layout1]", "*[Layout2]", "*[Layout3]"}},
  };
  for (const Case& c : cases) {
    DWG12Writer w = Dwg12Basic();
    for (const std::string& name : c.Records) w.AddBlockRecordAt(name, 0x3FFFFFFF);
    Dwg12Read r(w, false);
    EXPECT_EQ(Dwg12LayoutBlocks(r.Doc()), c.Layouts);
    EXPECT_EQ(r.Reader().FPaperCount, static_cast<int>(c.Layouts.size()));
    EXPECT_EQ(Dwg12Name(r.Doc().GetLayout(static_cast<int>(c.Layouts.size()) - 1)),
              "Layout" + std::to_string(c.Layouts.size() - 1));
  }
}

TEST(Dwg12Reader, BlockRecordNames)
{
  // "$" spaces take "*"; flag 1 appends the number of records before; flag 0x80 makes "*U" and that number.
  DWG12Writer w = Dwg12Basic();
  w.AddBlockRecordAt("$paper_space", 0);
  w.AddBlockRecordAt("$Model_Space", 0);
  w.AddBlockRecordAt("A", 0);
  w.AddBlockRecordAt("*X", 0, 0x01);
  w.AddBlockRecordAt("*X", 0, 0x81);
  w.AddBlockRecordAt("*Y", 0, 0x80);
  Dwg12Started s(w);
  s.Reader().ReadTable(s.Reader().FHeader.BlockRecords, s.Reader().FBlockRecords.get());
  std::vector<std::string> names;
  for (int i = 0; i < s.Reader().FBlockRecords->GetCount(); ++i)
    names.push_back(UnicodeToUtf8(s.Reader().FBlockRecords->GetItems(i)->GetName()));
  EXPECT_EQ(names, (std::vector<std::string>{"*paper_space", "*Model_Space", "A", "*X3", "*U4", "*U5"}));
  EXPECT_EQ(s.Reader().FBlocks->GetCount(), 6);  // every record brings its block
}

TEST(Dwg12Reader, TableEntriesFollowTheEntrySize)
{
  // Size 40, Count 3: entries at Start, +40, +80, whatever each entry's fields are.
  DWG12Writer w("AC1009");
  w.AddLayer("L0", 1);
  w.AddLayer("L1", 2);
  w.AddLayer("L2", 3);
  w.LayerSize = 40;
  Dwg12Read r(w);
  for (const char* name : {"L0", "L1", "L2"}) {
    auto* layer = EntityAs<TkvDXFLayer>(r.Doc().GetSection(csLayers)->FindEntByName(Utf8ToUnicode(name)));
    ASSERT_NE(layer, nullptr) << name;
    EXPECT_EQ(layer->GetColorCAD().Color, static_cast<uint32_t>(name[1] - '0' + 1));
  }
}

TEST(Dwg12Reader, LayerColourLineTypeAndVisibility)
{
  DWG12Writer w("AC1006");
  w.AddLType("CONTINUOUS", {});
  w.AddLType("DASHED", {0.5, -0.25});
  w.AddLayer("0", 7);
  w.AddLayer("HIDDEN", -3, 1);
  w.AddLayer("FAR", 2, 9);  // line type index outside the table
  Dwg12Read r(w);
  TkvDXFGroup* layers = r.Doc().GetSection(csLayers);
  auto* hidden = EntityAs<TkvDXFLayer>(layers->FindEntByName(u"HIDDEN"));
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(hidden->GetVisible());
  EXPECT_EQ(hidden->GetColorCAD().Active, acIndexColor);
  EXPECT_EQ(hidden->GetColorCAD().Color, 3u);
  EXPECT_EQ(Dwg12Name(hidden->GetLineType()), "DASHED");
  auto* far = EntityAs<TkvDXFLayer>(layers->FindEntByName(u"FAR"));
  ASSERT_NE(far, nullptr);
  EXPECT_TRUE(far->GetVisible());
  EXPECT_NE(Dwg12Name(far->GetLineType()), "DASHED");
}

// A line type keeps its description and at most twelve dashes.
TEST(Dwg12Reader, LineTypeKeepsTwelveDashes)
{
  std::vector<double> dashes;
  for (int i = 0; i < 15; ++i) dashes.push_back(i % 2 ? -0.1 * (i + 1) : 0.1 * (i + 1));
  DWG12Writer w = Dwg12Basic();
  w.AddLType("MANY", dashes, 15, "Many __ _ __");
  w.AddLType("SOLIDLINE", dashes, 0);
  Dwg12Read r(w);
  auto* many = EntityAs<TkvDXFLineType>(r.Doc().GetSection(csLTypes)->FindEntByName(u"MANY"));
  ASSERT_NE(many, nullptr);
  ASSERT_EQ(many->GetLines()->ElementsCount(), 12);
  ASSERT_TRUE(many->GetDescription());
  EXPECT_EQ(*many->GetDescription(), u"Many __ _ __");
  EXPECT_DOUBLE_EQ(many->GetLines()->GetElement(11)->Dash, -1.2);
  auto* solid = EntityAs<TkvDXFLineType>(r.Doc().GetSection(csLTypes)->FindEntByName(u"SOLIDLINE"));
  ASSERT_NE(solid, nullptr);
  EXPECT_EQ(solid->GetLines()->ElementsCount(), 0);
}

TEST(Dwg12Reader, StyleEntry)
{
  DWG12Writer w("AC1009");
  qtest::DWG12TableEntry style;
  style.Name = "NARROW";
  style.Data.RD(2.3).RD(0.85).RD(0.5235987755982988).RC(4).RD(1.1).Fixed("romans.shx", 128);
  w.Styles.push_back(style);
  Dwg12Read r(w);
  auto* s = EntityAs<TkvDXFStyle>(r.Doc().GetSection(csStyles)->FindEntByName(u"NARROW"));
  ASSERT_NE(s, nullptr);
  // The file's doubles kept as doubles (the angle in degrees).
  EXPECT_DOUBLE_EQ(s->GetFixedHeight(), 2.3);
  EXPECT_DOUBLE_EQ(s->GetWidthFactor(), 0.85);
  EXPECT_DOUBLE_EQ(s->GetObliqueAngle(), 30.0);
  EXPECT_EQ(s->GetTextGenFlags(), 4);
  EXPECT_DOUBLE_EQ(s->GetLastHeightUsed(), 1.1);
  EXPECT_EQ(UnicodeToUtf8(s->GetPrimaryFont()), "romans.shx");
}

TEST(Dwg12Reader, ActiveViewPortOfR10AndNoViewPortsOfR9)
{
  for (const char* version : {"AC1006", "AC1004"}) {
    SCOPED_TRACE(version);
    DWG12Writer w = Dwg12Basic(version);
    // The erased copy (flag 128) a program leaves of the configuration it replaced stands before the entry.
    w.AddVPort("*ACTIVE", 7);
    w.VPorts.back().Flags = 0x80;
    w.AddVPort("*ACTIVE", 42);
    Dwg12Read r(w);
    const bool r9 = std::string(version) == "AC1004";
    auto* entry = EntityAs<TkvDXFVport>(r.Doc().GetSection(csVPorts)->FindEntByName(u"*ACTIVE"));
    if (r9) {
      // The document's own "*ACTIVE" record may exist; the file's is not read.
      if (entry) {
        EXPECT_NE(entry->GetViewHeight(), 42);
      }
      continue;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(r.Doc().GetSection(csVPorts)->GetCount(), 1);
    EXPECT_EQ(entry->GetViewHeight(), 42);
    EXPECT_EQ(entry->GetCircleZoomPercent(), 100);
    EXPECT_EQ(entry->GetViewCenterPoint().X, 5);
    EXPECT_EQ(entry->GetViewAspectRatio(), 1.5);
    EXPECT_EQ(r.Doc().GetActiveVPort(), entry);
  }
}

DWG12Bytes Dwg12RD(double AValue)
{
  DWG12Bytes b;
  b.RD(AValue);
  return b;
}

// An R12 header that reaches past every setting read beyond the 356-byte header, with a DIMSTYLE table of two
// entries (in the header's spare bytes) and the current dimension style's index AIndex.
DWG12Writer Dwg12LongHeader(int16_t AIndex)
{
  DWG12Writer w = Dwg12Basic();
  DWG12Bytes styles;  // the table record: entry size, count, reserved, start
  styles.RS(40).RS(2).RS(0).RL(1400).SignedRS(AIndex);
  DWG12Bytes entries;
  entries.RC(0).Fixed("FIRST", 39).RC(0).Fixed("SECOND", 39);
  DWG12Bytes flags;  // DIMTOL, DIMLIM, DIMTIH, DIMTOH, DIMSE1, DIMSE2, DIMTAD
  flags.RC(0).RC(0).RC(0).RC(1).RC(0).RC(1).RC(3);
  w.HeaderFields = {{386, Dwg12RD(0.44)}, {419, Dwg12RD(2.0)},  {427, Dwg12RD(0.5)}, {435, Dwg12RD(0.11)},
                    {451, Dwg12RD(0.7)},  {475, Dwg12RD(0.3)},  {483, Dwg12RD(0.22)}, {499, flags},
                    {965, Dwg12RD(2.5)},  {973, Dwg12RD(4.0)},  {1314, styles},       {1400, entries},
                    {1707, Dwg12RD(0.33)}};
  return w;
}

TEST(Dwg12Reader, DrawingSettingsPastTheFirstHeaderRecord)
{
  struct Case {
    int16_t Index;
    const char* DimStyle;
  };
  // -1 names no style; an index beyond the table keeps the document's current one.
  for (const Case& c : {Case{1, "SECOND"}, Case{-1, "*UNNAMED"}, Case{2, "STANDARD"}}) {
    SCOPED_TRACE(c.Index);
    Dwg12Read r(Dwg12LongHeader(c.Index));
    const TkvHeadVarStruct& h = r.Doc().HeadVarStruct();
    EXPECT_EQ(h.FilletRadius, 0.44);
    const TkvDimStyle& dim = h.DimProps;
    EXPECT_EQ(
        std::vector<double>({dim.Scale, dim.Asz, dim.Exo, dim.Exe, dim.Txt, dim.Cen, dim.AltF, dim.LFac, dim.Gap}),
        std::vector<double>({2.0, 0.5, 0.11, 0.7, 0.3, 0.22, 2.5, 4.0, 0.33}));
    EXPECT_EQ(std::vector<int>({dim.Tih, dim.Toh, dim.SE1, dim.SE2, dim.Tad}), std::vector<int>({0, 1, 0, 1, 3}));
    EXPECT_EQ(UnicodeToUtf8(h.DimStyle), c.DimStyle);
    // The header record's variables are not kept twice.
    EXPECT_EQ(r.Doc().HeaderVariables().Find(u"$DIMSCALE"), nullptr);
  }
}

// The settings kept by name, each where the file's release holds it: the same bytes are a variable of one release
// and none of another (R12 keeps its view in the VPORT table, R10 named the UCS axes UCSXORI).
TEST(Dwg12Reader, HeaderVariablesByTheirPlaceAndRelease)
{
  struct Case {
    const char* Version;
    size_t Offset;
    DWG12Bytes Bytes;
    const char16_t* Name;
    std::optional<TkvHeaderValue> Value;  // none: not kept
  };
  DWG12Bytes view, angle, menu, date, axis, extents, flag, shorts;
  view.RD(7.5).RD(4.5);
  angle.RD(kvDegToRad * 90);
  menu.Fixed("MYMENU", 15);
  date.RL(2459710).RL(43200000);
  axis.RD(0).RD(1).RD(0);
  extents.RD(-2).RD(-3).RD(-4);
  flag.RC(1);
  shorts.RS(3).RS(70);
  const Case cases[] = {
      {"AC1004", 200, view, u"$VIEWCTR", TkvHeaderValue::OfPoint(10, {7.5, 4.5, 0}, false)},
      {"AC1009", 200, view, u"$VIEWCTR", std::nullopt},
      {"AC1004", 266, angle, u"$SNAPANG", TkvHeaderValue::OfReal(50, 90)},
      {"AC1004", 304, shorts, u"$DRAGMODE", TkvHeaderValue::OfInteger(70, 3)},
      {"AC1004", 404, menu, u"$MENU", TkvHeaderValue::OfText(1, u"MYMENU")},
      {"AC1004", 799, date, u"$TDCREATE", TkvHeaderValue::OfReal(40, 2459710.5)},
      {"AC1006", 1043, axis, u"$UCSXORI", TkvHeaderValue::OfPoint(10, {0, 1, 0})},
      {"AC1006", 1043, axis, u"$UCSXDIR", std::nullopt},
      {"AC1009", 1043, axis, u"$UCSXDIR", TkvHeaderValue::OfPoint(10, {0, 1, 0})},
      {"AC1009", 932, flag, u"$DIMSHO", TkvHeaderValue::OfInteger(70, 1)},
      {"AC1009", 1335, shorts, u"$SHADEDIF", TkvHeaderValue::OfInteger(70, 70)},
      {"AC1009", 1591, extents, u"$PEXTMIN", TkvHeaderValue::OfPoint(10, {-2, -3, -4})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Version) + " " + UnicodeToUtf8(UnicodeString(c.Name)));
    DWG12Writer w = Dwg12Basic(c.Version);
    if (!w.HasVPortTable()) w.HeaderSize = 1007;
    w.HeaderFields = {{c.Offset, c.Bytes}};
    Dwg12Read r(w);
    const TkvHeaderVariable* kept = r.Doc().HeaderVariables().Find(c.Name);
    ASSERT_EQ(kept != nullptr, c.Value.has_value());
    if (kept) {
      EXPECT_EQ(kept->Values, std::vector<TkvHeaderValue>{*c.Value});
    }
  }
}

// The variables of a release whose places are not known are left out with one warning that counts and names them;
// those read, and those whose places lie beyond a shorter header, are not among them. An R11 or R12 file names
// TREEDEPTH and PICKSTYLE too, which later DXF versions hold (before, neither read nor named).
TEST(Dwg12Reader, HeaderVariablesOfUnknownPlacesAreWarnedOnce)
{
  for (const char* version : {"AC1004", "AC1006", "AC1009"}) {
    SCOPED_TRACE(version);
    DWG12Writer w = Dwg12Basic(version);
    if (!w.HasVPortTable()) w.HeaderSize = 741;
    Dwg12Read r(w);
    const std::vector<UnicodeString>& warnings = r.Reader().FLoadWarnings;
    ASSERT_EQ(warnings.size(), 1u);
    const std::string text = UnicodeToUtf8(warnings[0]);
    EXPECT_THAT(text, testing::MatchesRegex("[0-9]+ header variables were not read: where a DWG file of "
                                            "(R9 and older|R10|R11 and R12) keeps them is not known \\(\\$.*\\)"));
    std::vector<std::string> names;
    std::stringstream list(text.substr(text.find('(') + 1, text.size() - text.find('(') - 2));
    for (std::string name; std::getline(list, name, ',');) names.push_back(name.substr(name.find('$')));
    EXPECT_EQ(std::to_string(names.size()), text.substr(0, text.find(' ')));
    EXPECT_THAT(names, testing::Contains("$OSMODE"));
    for (const char* later : {"$TREEDEPTH", "$PICKSTYLE"})
      EXPECT_EQ(std::count(names.begin(), names.end(), later), std::string(version) == "AC1009" ? 1 : 0) << later;
    for (const char* known : {"$DIMSCALE", "$LUNITS", "$MENU", "$TDCREATE", "$EXTMIN", "$LIMMAX", "$DIMTIH", "$CLAYER",
                              "$TEXTSTYLE", "$CELTYPE", "$CECOLOR", "$PDMODE", "$BLIPMODE"})
      EXPECT_THAT(names, testing::Not(testing::Contains(known)));
  }
}

TEST(Dwg12Reader, DrawingSettingsBeyondTheHeaderAreNotRead)
{
  // An R12 header that ends at the VPORT table record holds no DIMGAP and no DIMSTYLE; an R9 header of 900 bytes
  // no DIMALTF. What lies there is the entities section and the tables.
  DWG12Writer r12 = Dwg12Basic();
  r12.HeaderFields = {{435, Dwg12RD(0.11)}};
  DWG12Writer r9 = Dwg12Basic("AC1004");
  r9.HeaderSize = 900;
  r9.HeaderFields = {{435, Dwg12RD(0.11)}};
  for (DWG12Writer* w : {&r12, &r9}) {
    w->Entities = {qtest::DWG12Line(1, 2, 3, 4, w == &r9), qtest::DWG12Line(5, 6, 7, 8, w == &r9)};
    Dwg12Read r(*w);
    const TkvHeadVarStruct& h = r.Doc().HeadVarStruct();
    EXPECT_EQ(h.DimProps.Exo, 0.11);
    EXPECT_EQ(h.DimProps.Gap, DefaultHeadVars.DimProps.Gap);
    EXPECT_EQ(UnicodeToUtf8(h.DimStyle), "STANDARD");
    if (w == &r9) {
      EXPECT_EQ(h.DimProps.AltF, DefaultHeadVars.DimProps.AltF);
    }
  }
}

TEST(Dwg12Reader, BlocksSectionToTheEndOfTheFileAndSkippedRecords)
{
  // BlockEnd 0 reads the blocks section to the end of the file; records without a reader (5, 10) are skipped by
  // their length, in the blocks and in the entities section.
  DWG12Writer w = Dwg12Basic("AC1004");
  w.BlockEndZero = true;
  DWG12Block block;
  block.Name = "B";
  DWG12Entity repeat;
  repeat.Type = 5;
  repeat.Data.Zeros(30);
  DWG12Entity load;
  load.Type = 10;
  load.Data.Point3(1, 2, 3).Point3(4, 5, 6);
  block.Entities = {repeat, qtest::DWG12Line(0, 0, 1, 1, true), load};
  w.Blocks.push_back(block);
  w.AddBlockRecord("B");
  w.Entities = {load, qtest::DWG12Line(2, 2, 3, 3, true), repeat};
  Dwg12Read r(w);
  TkvDXFBlock* b = r.Doc().BlockByName(u"B");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->GetCount(), 1);
  EXPECT_EQ(EntityAs<TkvDXFLine>(b->GetEntity(0))->GetPoint1().X, 1);
  ASSERT_EQ(r.Model().GetCount(), 1);
  EXPECT_EQ(EntityAs<TkvDXFLine>(r.Model().GetEntity(0))->GetPoint().X, 2);
}

TEST(Dwg12Reader, TwoRecordsOfOneBlockTheFirstGetsIt)
{
  DWG12Writer w = Dwg12Basic();
  DWG12Block block;
  block.Name = "SHARED";
  block.Entities = {qtest::DWG12Line(0, 0, 1, 1)};
  w.Blocks.push_back(block);
  w.AddBlockRecord("FIRST", 0, "SHARED");
  w.AddBlockRecord("SECOND", 0, "SHARED");
  Dwg12Read r(w);
  ASSERT_NE(r.Doc().BlockByName(u"FIRST"), nullptr);
  ASSERT_NE(r.Doc().BlockByName(u"SECOND"), nullptr);
  EXPECT_EQ(r.Doc().BlockByName(u"FIRST")->GetCount(), 1);
  EXPECT_EQ(r.Doc().BlockByName(u"SECOND")->GetCount(), 0);
}

// Model space holds an insert of block B (with an attribute) and an insert of SELF, whose block holds an insert of
// itself (or a line, for the drawing to compare with). Model space is the first record when AModelFirst, so that
// its inserts are loaded before their blocks.
DWG12Writer Dwg12InsertDrawing(bool AModelFirst, bool ASelfInsert)
{
  DWG12Writer w = Dwg12Basic();
  DWG12Block b;
  b.Name = "B";
  b.Entities = {qtest::DWG12Line(0, 0, 1, 0)};
  DWG12Block self;
  self.Name = "SELF";
  self.Entities = {ASelfInsert ? qtest::DWG12Insert(2, 9, 9) : qtest::DWG12Line(0, 0, 0, 1)};
  w.Blocks = {b, self};
  if (AModelFirst) w.AddBlockRecordAt("$MODEL_SPACE", 0x3FFFFFFF);
  w.AddBlockRecord("B");
  if (!AModelFirst) w.AddBlockRecordAt("$MODEL_SPACE", 0x3FFFFFFF);
  w.AddBlockRecord("SELF");
  const uint16_t bIndex = AModelFirst ? 1 : 0;
  DWG12Entity insert = qtest::DWG12Insert(bIndex, 5, 5, true);
  insert.Children = {qtest::DWG12Attrib(5, 6, "VALUE", "TAG"), qtest::DWG12EndSequence()};
  w.Entities = {insert, qtest::DWG12Insert(2, 7, 7)};
  return w;
}

int64_t Dwg12LoadsCount(Dwg12Read& ARead)
{
  ARead.Doc().SetStatus(stDefault);
  return ARead.Doc().GetCount();
}

TEST(Dwg12Reader, InsertsBeforeTheirBlocksAndInsideThemLoadOnce)
{
  Dwg12Read before(Dwg12InsertDrawing(true, true));
  Dwg12Read after(Dwg12InsertDrawing(false, true));
  Dwg12Read plain(Dwg12InsertDrawing(true, false));
  for (Dwg12Read* r : {&before, &after}) {
    ASSERT_EQ(r->Model().GetCount(), 2);
    auto* insert = EntityAs<TkvDXFInsert>(r->Model().GetEntity(0));
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(Dwg12Name(insert->GetBlock()), "B");
    ASSERT_EQ(insert->GetCount(), 1);
    auto* attrib = EntityAs<TkvDXFAttrib>(insert->GetEntity(0));
    ASSERT_NE(attrib, nullptr);
    EXPECT_EQ(UnicodeToUtf8(attrib->GetValue()), "VALUE");
    EXPECT_EQ(UnicodeToUtf8(attrib->GetTag()), "TAG");
    TkvDXFBlock* self = r->Doc().BlockByName(u"SELF");
    ASSERT_NE(self, nullptr);
    ASSERT_EQ(self->GetCount(), 1);
    EXPECT_EQ(EntityAs<TkvDXFInsert>(self->GetEntity(0))->GetBlock(), self);
    EXPECT_EQ(EntityAs<TkvDXFInsert>(r->Model().GetEntity(1))->GetBlock(), self);
    // Every insert reader knows its block as loaded and has loaded once.
    for (int i = 0; i < r->Reader().FLayouts->GetItems(0)->GetCount(); ++i) {
      const Tdwg12Object* reader = r->Reader().FLayouts->GetItems(0)->GetItems(i);
      EXPECT_TRUE(reader->FState.Contains(dwg12BlockLoaded));
      EXPECT_TRUE(reader->FState.Contains(dwg12Load));
    }
  }
  // As many loads whichever comes first, and a block holding an insert of itself loads as one holding a line.
  EXPECT_EQ(Dwg12LoadsCount(before), Dwg12LoadsCount(after));
  EXPECT_EQ(Dwg12LoadsCount(before), Dwg12LoadsCount(plain));
}

TEST(Dwg12Reader, InsertOfABlockOutsideTheTableHasNoBlock)
{
  DWG12Writer w = Dwg12Basic();
  w.Entities = {qtest::DWG12Insert(7, 1, 1)};
  Dwg12Read r(w);
  ASSERT_EQ(r.Model().GetCount(), 1);
  EXPECT_EQ(EntityAs<TkvDXFInsert>(r.Model().GetEntity(0))->GetBlock(), nullptr);
}

TEST(Dwg12Reader, ProgressCountsTheBytesOfRecords)
{
  DWG12Writer w = Dwg12Basic();
  DWG12Block block;
  block.Name = "B";
  block.Entities = {qtest::DWG12Line(0, 0, 1, 1)};
  w.Blocks = {block};
  w.AddBlockRecord("B");
  w.AddVPort("*ACTIVE");
  w.Entities = {qtest::DWG12Line(1, 2, 3, 4), qtest::DWG12Line(1, 2, 3, 4)};
  const std::string bytes = w.Build();
  qtest::DWG12ReadSession session(bytes, acR12);
  std::vector<std::array<int, 3>> reports;
  session.Reader->FOnProgress = [&reports](int AStage, int ADone, int ATotal) { reports.push_back({AStage, ADone, ATotal}); };
  session.Read();
  const Tdwg12Header& h = session.Reader->FHeader;
  const Tdwg12TableRecord& v = session.Reader->FVPortTableRecord;
  const int total = h.Layers.Size * h.Layers.Count + h.LTypes.Size * h.LTypes.Count + (h.EntEnd - h.Entities) +
                    (h.BlockEnd - h.Blocks) + v.Size * v.Count;
  // Records: one block record, one style, one line type, one layer, one view port, the BLOCK, its line and its end,
  // two lines of model space.
  ASSERT_EQ(reports.size(), 12u);
  EXPECT_EQ(reports.front(), (std::array<int, 3>{0, 0, total}));
  EXPECT_EQ(reports.back()[0], 2);
  int done = 0;
  for (size_t i = 1; i + 1 < reports.size(); ++i) {
    EXPECT_EQ(reports[i][0], 1);
    EXPECT_GT(reports[i][1], done);
    done = reports[i][1];
  }
  // The block-record and style tables count in what is done, not in the total.
  EXPECT_EQ(done, total - 32 + h.BlockRecords.Size * h.BlockRecords.Count + h.Styles.Size * h.Styles.Count);
}

// --- Damaged files ------------------------------------------------------------------------------------------------

// The file with ABytes bytes from AAt on replaced by AValue (little-endian).
std::string Dwg12Patched(std::string ABytes, size_t AAt, uint32_t AValue, int ACount = 4)
{
  for (int i = 0; i < ACount; ++i) ABytes[AAt + i] = static_cast<char>(AValue >> (8 * i));
  return ABytes;
}

// The message of the exception the read raises, with the exception's kind.
std::string Dwg12ReadError(const std::string& ABytes)
{
  qtest::DWG12ReadSession session(ABytes, acR12);
  try {
    session.Read();
  } catch (const plat::EReadError& e) {
    session.Document->SetStatus(stDefault);
    return std::string("EReadError: ") + e.what();
  } catch (const EdwgError& e) {
    session.Document->SetStatus(stDefault);
    return std::string("EdwgError: ") + e.what();
  }
  return "no error";
}

TEST(Dwg12Reader, OffsetsOutsideTheFileAreRefused)
{
  DWG12Writer w = Dwg12Basic();
  w.AddVPort("*ACTIVE");
  w.Entities = {qtest::DWG12Line(1, 2, 3, 4)};
  const std::string good = w.Build();
  const auto size = static_cast<uint32_t>(good.size());
  // The refusal names what the header places outside the file.
  const std::string corrupted = "EReadError: " + std::string(SdwgHeaderCorrupted) + ": it places the ";
  const std::string outside = ", outside the file's " + std::to_string(size) + " bytes";
  struct Case {
    const char* What;
    size_t At;
    uint32_t Value;
    const char* Part;
  };
  const Case cases[] = {
      {"entities end beyond the file", 24, size + 1, "entities"},
      {"entities end before their start", 24, 10, "entities"},
      {"blocks beyond the file", 28, size + 100, "blocks"},
      {"blocks end beyond the file", 36, size + 1, "blocks"},
      {"layer table beyond the file", 54 + 6, size - 10, "layer table"},
      {"negative table start", 74 + 6, 0x80000000u, "line type table"},
      {"view-port table beyond the file", 0x500 + 6, size, "viewport table"},
  };
  EXPECT_EQ(Dwg12ReadError(good), "no error");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string message = Dwg12ReadError(Dwg12Patched(good, c.At, c.Value));
    EXPECT_THAT(message, testing::StartsWith(corrupted + c.Part + " at bytes "));
    EXPECT_THAT(message, testing::EndsWith(outside));
  }
  EXPECT_EQ(Dwg12ReadError(good.substr(0, 300)),
            "EReadError: Stream read error (the file header of 356 bytes reaches past the end of the file (300 bytes))")
      << "a short header";
}

TEST(Dwg12Reader, FieldsReachingPastTheEndOfTheFileFail)
{
  // A text and extended data whose lengths reach far beyond the file.
  DWG12Entity text;
  text.Type = 7;
  text.Data.Point2(1, 1).RD(2.0).RS(0xFFFF).Raw("abc");
  DWG12Entity extended = qtest::DWG12Line(1, 2, 3, 4);
  extended.Flags = 0x40;
  extended.Extra = 0x02;
  extended.ExtendedData.Raw("ab");
  extended.Length = 60;
  for (const DWG12Entity& entity : {text, extended}) {
    DWG12Writer w = Dwg12Basic();
    w.Entities = {entity};
    std::string bytes = w.Build();
    if (entity.Type == 1) bytes = Dwg12Patched(bytes, w.LastLayout().Entities + 9, 0xFFFF, 2);
    // The reason names the record and the section it failed in.
    const std::string record = std::string(entity.Type == 1 ? "LINE" : "TEXT") + " record at byte " +
                               std::to_string(w.LastLayout().Entities) + " of the entities section of bytes " +
                               std::to_string(w.LastLayout().Entities) + " to " + std::to_string(w.LastLayout().EntEnd);
    EXPECT_EQ(Dwg12ReadError(bytes), "EReadError: Stream read error (the " + record +
                                         " reaches past the end of the file (" + std::to_string(bytes.size()) +
                                         " bytes))");
  }
}

TEST(Dwg12Reader, RecordsNestedTooDeeplyAreRefused)
{
  // Inserts with attributes whose attribute is an insert with attributes ...
  DWG12Entity nested = qtest::DWG12Insert(0, 0, 0, true);
  nested.Children = {qtest::DWG12EndSequence()};
  for (int i = 0; i < Dwg12MaxNesting + 2; ++i) {
    DWG12Entity outer = qtest::DWG12Insert(0, 0, 0, true);
    outer.Children = {nested, qtest::DWG12EndSequence()};
    nested = outer;
  }
  DWG12Writer w = Dwg12Basic();
  w.Entities = {nested};
  EXPECT_THAT(Dwg12ReadError(w.Build()),
              testing::StartsWith("EdwgError: " + std::string(SdwgNestingTooDeep) + " (the INSERT record at byte "));
}

TEST(Dwg12Reader, ATextLongerThanTheBufferKeepsItsStartAndTheNextField)
{
  const std::string text(300, 'x');
  DWG12Entity entity;
  entity.Type = 7;
  entity.Options = 0x01;  // a rotation follows the text
  entity.Data.Point2(1, 1).RD(2.0).Counted(text).RD(1.5707963267948966);
  DWG12Writer w = Dwg12Basic();
  w.Entities = {entity};
  Dwg12Read r(w);
  ASSERT_EQ(r.Model().GetCount(), 1);
  auto* t = EntityAs<TkvDXFText>(r.Model().GetEntity(0));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(UnicodeToUtf8(t->GetText()), text.substr(0, Dwg12MaxText));
  EXPECT_NEAR(t->GetRotation(), 90.0, 1e-9);
}

// A LAYER section that refuses every layer.
class TDwg12RefusingTable : public TkvDXFTable {
public:
  bool InsertEntity(int, TkvDXFEntity*) override { return false; }
};

TEST(Dwg12Reader, ALayerTheSectionRefusesIsSetOnNoEntity)
{
  DWG12Writer w = Dwg12Basic();
  w.Entities = {qtest::DWG12Line(1, 2, 3, 4)};
  const std::string bytes = w.Build();
  TObjectPtr<TDwg12RefusingTable> refusing(new TDwg12RefusingTable());
  qtest::DWG12ReadSession session(bytes, acR12);
  // The reader was made over the document's sections; a new one sees the refusing table. The document's own table
  // comes back whatever happens, before the refusing one is freed.
  TkvDXFGroup* layers = session.Document->GetSection(csLayers);
  session.Document->SetSection(csLayers, refusing.get());
  struct Restore {
    qtest::DWG12ReadSession& Session;
    TkvDXFGroup* Layers;
    ~Restore()
    {
      Session.Reader.reset();
      Session.Document->SetSection(csLayers, Layers);
      Session.Document->SetStatus(stDefault);
    }
  } restore{session, layers};
  session.Reader = std::make_unique<Tdwg12Reader>(session.Document.get(), &session.Stream);
  session.Reader->FVersion = acR12;
  session.Document->SetLoadingState(true);
  session.Reader->ReadFileSections();
  session.Reader->BuildDrawing();
  ASSERT_EQ(session.Document->GetSection(csEntities)->GetCount(), 1);
  TkvDXFEntity* line = session.Document->GetSection(csEntities)->GetEntity(0);
  // The refused layer is freed with the reader: the line must not hold it.
  EXPECT_EQ(line->GetLayer(), nullptr);
  session.Reader.reset();
  EXPECT_EQ(line->GetLayer(), nullptr);
}

}  // namespace dwg12test
