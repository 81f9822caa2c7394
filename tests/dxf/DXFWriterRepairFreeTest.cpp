// Drawings that the DXF writer used to write so that a strict reader (python3-ezdxf's readfile and audit) had to
// repair them: blocks that insert themselves or each other, an ellipse whose axis ratio is above 1, a block named as
// a layout's space that belongs to no layout, a file that gives one handle to several records. Each is written for
// R12, R2000 and R2013 and audited; the written groups show how each was made right. Then values longer than a
// version's lines hold. (Names with characters outside the code page are in DXFFormatTest.cpp: a strict reader
// refuses the escapes they are written with.)
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "DXFWriterTestSupport.h"
#include "dxf/CADtoDXF.h"
#include "foundation/kvFunctionText.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RasterCanvas.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"
#include "text/DXFConvText.h"
#include "text/MText.h"

namespace dxf_repair_free {

using dxfrtest::FileOf;
using dxftest::Groups;
using dxftest::HeaderVar;
using dxftest::Records;
using dxftest::TGroup;
using dxftest::ValueOf;
using TRepairFreeGroups = std::vector<TGroup>;

struct TRepairFreeWrite {
  std::string Bytes;
  std::vector<std::string> Warnings;
};

// The picture written for AVersion to AFile; its bytes and the writer's warnings.
TRepairFreeWrite RepairFreeWrite(TkvCADImage& APicture, TkvDWGVersion AVersion, const std::filesystem::path& AFile)
{
  TkvCADtoDXF writer(&APicture);
  writer.SetVersion(AVersion);
  writer.SaveToFile(AFile);
  TRepairFreeWrite written{qtest::ReadFileBytes(AFile), {}};
  for (const UnicodeString& warning : writer.Warnings()) written.Warnings.push_back(UnicodeToUtf8(warning));
  return written;
}

// The records named ARecord of the ENTITIES section the picture is written with for AVersion, and the warnings.
struct TRepairFreeRecords {
  std::vector<TRepairFreeGroups> Records;
  std::vector<std::string> Warnings;
};
TRepairFreeRecords RepairFreeEntityRecords(TkvCADImage& APicture, TkvDWGVersion AVersion, const char* ARecord)
{
  qtest::TempDir dir;
  const TRepairFreeWrite w = RepairFreeWrite(APicture, AVersion, dir / "entities.dxf");
  return {Records(dxftest::Section(Groups(w.Bytes), "ENTITIES"), ARecord), w.Warnings};
}

// The groups of the BLOCK ... ENDBLK of the block written under AName (upper-cased before R2000); empty when none.
TRepairFreeGroups RepairFreeBlock(const TRepairFreeGroups& AGroups, const std::string& AName)
{
  const TRepairFreeGroups blocks = dxftest::Section(AGroups, "BLOCKS");
  TRepairFreeGroups out;
  bool inside = false;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i] == TGroup{0, "BLOCK"}) {
      size_t j = i + 1;
      while (j < blocks.size() && blocks[j].Code != 2 && blocks[j].Code != 0) ++j;
      inside = j < blocks.size() && blocks[j].Code == 2 && blocks[j].Value == AName;
    }
    if (inside) out.push_back(blocks[i]);
    if (inside && blocks[i] == TGroup{0, "ENDBLK"}) break;
  }
  return out;
}

// The names of the blocks an INSERT record of the groups names.
std::vector<std::string> RepairFreeInsertedNames(const TRepairFreeGroups& AGroups)
{
  std::vector<std::string> names;
  for (const TRepairFreeGroups& insert : Records(AGroups, "INSERT")) names.push_back(ValueOf(insert, 2));
  return names;
}

// A point of an ellipse at parameter T (radians): centre, major axis, ratio, in the XY plane.
TFPoint RepairFreeEllipsePoint(const TFPoint& ACentre, const TFPoint& AMajor, double ARatio, double T)
{
  const TFPoint minor{-AMajor.Y * ARatio, AMajor.X * ARatio, 0};
  return {ACentre.X + AMajor.X * std::cos(T) + minor.X * std::sin(T),
          ACentre.Y + AMajor.Y * std::cos(T) + minor.Y * std::sin(T), 0};
}

double RepairFreeNumber(const TRepairFreeGroups& ARecord, int ACode, double ADefault = 0)
{
  const std::string value = ValueOf(ARecord, ACode);
  return value == "<none>" ? ADefault : std::stod(value);
}

// Inputs, as files of groups.
std::string RepairFreeGroups(std::initializer_list<dxfrtest::TGroups> ASections) { return FileOf(ASections); }

dxfrtest::TGroups RepairFreeBlockOf(const std::string& AName, const dxfrtest::TGroups& AEntities)
{
  dxfrtest::TGroups out = {{0, "BLOCK"}, {8, "0"}, {2, AName}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}};
  out.insert(out.end(), AEntities.begin(), AEntities.end());
  out.push_back({0, "ENDBLK"});
  out.push_back({8, "0"});
  return out;
}

dxfrtest::TGroups RepairFreeInsert(const std::string& ABlock, const std::string& AX)
{
  return {{0, "INSERT"}, {8, "0"}, {2, ABlock}, {10, AX}, {20, "0"}, {30, "0"}};
}

const dxfrtest::TGroups RepairFreeLine = {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"},
                                          {11, "5"},   {21, "5"}, {31, "0"}};

struct TRepairFreeCase {
  const char* Name;
  std::string File;
  // Builds on the loaded picture (nil: nothing).
  std::function<void(TkvCADImage&)> Build;
  size_t Warnings;
  // Further warnings before R13: kinds R12 writes as what they draw.
  size_t WarningsBeforeR13;
  // Checks what one version wrote.
  std::function<void(const TRepairFreeGroups&, TkvDWGVersion)> Check;
};

std::vector<TRepairFreeCase> RepairFreeCases()
{
  using dxfrtest::Concat;
  using dxfrtest::Section;
  const dxfrtest::TGroups r12 = Section("HEADER", {{9, "$ACADVER"}, {1, "AC1009"}});
  std::vector<TRepairFreeCase> cases;

  // SELF inserts itself; A and B insert each other, the model inserting A: the insert that closes each cycle goes
  // (SELF's own, and B's insert of A), with a warning each; every other insert stays.
  cases.push_back(
      {"block reference cycles",
       RepairFreeGroups({r12,
                         Section("BLOCKS", Concat({RepairFreeBlockOf("SELF", Concat({RepairFreeLine, RepairFreeInsert("SELF", "3")})),
                                                   RepairFreeBlockOf("A", Concat({RepairFreeLine, RepairFreeInsert("B", "0")})),
                                                   RepairFreeBlockOf("B", Concat({RepairFreeLine, RepairFreeInsert("A", "0")}))})),
                         Section("ENTITIES", Concat({RepairFreeInsert("SELF", "0"), RepairFreeInsert("A", "20")}))}),
       nullptr, 2, 0, [](const TRepairFreeGroups& AGroups, TkvDWGVersion) {
         EXPECT_TRUE(RepairFreeInsertedNames(RepairFreeBlock(AGroups, "SELF")).empty());
         EXPECT_EQ(RepairFreeInsertedNames(RepairFreeBlock(AGroups, "A")), std::vector<std::string>{"B"});
         EXPECT_TRUE(RepairFreeInsertedNames(RepairFreeBlock(AGroups, "B")).empty());
         EXPECT_EQ(RepairFreeInsertedNames(dxftest::Section(AGroups, "ENTITIES")),
                   (std::vector<std::string>{"SELF", "A"}));
       }});

  // Axis ratios 1.986 (an arc) and 4 (whole): the other axis becomes the major one and the same points are drawn.
  cases.push_back(
      {"ellipse ratio above 1",
       RepairFreeGroups({r12, Section("ENTITIES", {{0, "ELLIPSE"}, {8, "0"}, {10, "1"},  {20, "2"},  {30, "0"},
                                                   {11, "2"},     {21, "1"}, {31, "0"}, {40, "1.986"}, {41, "0.5"},
                                                   {42, "4"},     {0, "ELLIPSE"}, {8, "0"}, {10, "10"}, {20, "0"},
                                                   {30, "0"},     {11, "1"}, {21, "0"}, {31, "0"},  {40, "4"},
                                                   {41, "0"},     {42, "6.283185307179586"}})}),
       nullptr, 0, 1, [](const TRepairFreeGroups& AGroups, TkvDWGVersion AVersion) {
         const auto ellipses = Records(dxftest::Section(AGroups, "ENTITIES"), "ELLIPSE");
         if (AVersion < acR13) return;  // a polyline of its points
         ASSERT_EQ(ellipses.size(), 2u);
         const struct {
           TFPoint Centre, Major;
           double Ratio, Start, End;
         } read[] = {{{1, 2, 0}, {2, 1, 0}, 1.986, 0.5, 4}, {{10, 0, 0}, {1, 0, 0}, 4, 0, 2 * std::numbers::pi}};
         for (size_t i = 0; i < 2; ++i) {
           const TRepairFreeGroups& e = ellipses[i];
           const TFPoint major{RepairFreeNumber(e, 11), RepairFreeNumber(e, 21), 0};
           const double ratio = RepairFreeNumber(e, 40);
           EXPECT_LE(ratio, 1.0);
           EXPECT_NEAR(std::hypot(major.X, major.Y), std::hypot(read[i].Major.X, read[i].Major.Y) * read[i].Ratio,
                       1e-9);
           // Every point of the ellipse read lies on the one written; an arc keeps its end points.
           const double a = std::hypot(major.X, major.Y), b = a * ratio;
           for (int k = 0; k <= 8; ++k) {
             const double t = read[i].Start + (read[i].End - read[i].Start) * k / 8;
             const TFPoint p = RepairFreeEllipsePoint(read[i].Centre, read[i].Major, read[i].Ratio, t);
             const double dx = p.X - read[i].Centre.X, dy = p.Y - read[i].Centre.Y;
             const double along = (dx * major.X + dy * major.Y) / a, across = (-dx * major.Y + dy * major.X) / a;
             EXPECT_NEAR(along * along / (a * a) + across * across / (b * b), 1, 1e-9) << i << " " << k;
           }
           if (i == 0) {
             const double start = RepairFreeNumber(e, 41), end = RepairFreeNumber(e, 42);
             for (const auto& [t, u] : {std::pair{read[i].Start, start}, std::pair{read[i].End, end}}) {
               const TFPoint p = RepairFreeEllipsePoint(read[i].Centre, read[i].Major, read[i].Ratio, t);
               const TFPoint q = RepairFreeEllipsePoint(read[i].Centre, major, ratio, u);
               EXPECT_NEAR(p.X, q.X, 1e-9);
               EXPECT_NEAR(p.Y, q.Y, 1e-9);
             }
           }
         }
       }});

  // "*Paper_Space0" belongs to no layout: an empty one from a file, one with a line built here. Each is an ordinary
  // block under the name without its "*" (the second one after "Paper_Space0" with "_2"), its entities kept, with a
  // warning each.
  cases.push_back(
      {"space blocks without a layout",
       RepairFreeGroups({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}),
                         Section("TABLES", dxfrtest::Table("BLOCK_RECORD", {{0, "BLOCK_RECORD"}, {5, "1F"},
                                                                            {2, "*Model_Space"}, {0, "BLOCK_RECORD"},
                                                                            {5, "1B"}, {2, "*Paper_Space"},
                                                                            {0, "BLOCK_RECORD"}, {5, "23"},
                                                                            {2, "*Paper_Space0"}})),
                         Section("BLOCKS", {{0, "BLOCK"}, {5, "30"}, {330, "23"}, {8, "0"}, {2, "*Paper_Space0"},
                                            {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {0, "ENDBLK"}, {5, "31"},
                                            {330, "23"}, {8, "0"}}),
                         Section("ENTITIES", RepairFreeLine)}),
       [](TkvCADImage& APicture) { dxfwritertest::AddLineBlock(APicture, u"*PAPER_SPACE4"); }, 2, 0,
       [](const TRepairFreeGroups& AGroups, TkvDWGVersion AVersion) {
         EXPECT_FALSE(RepairFreeBlock(AGroups, AVersion <= acR14 ? "PAPER_SPACE0" : "Paper_Space0").empty());
         EXPECT_EQ(Records(RepairFreeBlock(AGroups, "PAPER_SPACE4"), "LINE").size(), 1u);
         // The only block named as a paper space is the one of the layout written as paper space.
         for (const TRepairFreeGroups& block : Records(dxftest::Section(AGroups, "BLOCKS"), "BLOCK")) {
           const std::string upper = UnicodeToUtf8(UpperCase(Utf8ToUnicode(ValueOf(block, 2))));
           EXPECT_TRUE(upper.rfind("*PAPER_SPACE", 0) != 0 || upper == "*PAPER_SPACE") << upper;
         }
       }});

  // The LAYER table has the LTYPE table's handle, layer WALLS layer 0's and a line the STYLE table's: every record
  // is written with a handle of its own.
  cases.push_back(
      {"duplicate handles",
       RepairFreeGroups({Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}),
                         Section("TABLES", Concat({{{0, "TABLE"}, {2, "LTYPE"}, {5, "5"}, {70, "1"}, {0, "LTYPE"},
                                                    {5, "14"}, {2, "CONTINUOUS"}, {70, "0"}, {3, "Solid"},
                                                    {72, "65"}, {73, "0"}, {40, "0"}, {0, "ENDTAB"}},
                                                   {{0, "TABLE"}, {2, "LAYER"}, {5, "5"}, {70, "2"}, {0, "LAYER"},
                                                    {5, "10"}, {2, "0"}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"},
                                                    {0, "LAYER"}, {5, "10"}, {2, "WALLS"}, {70, "0"}, {62, "1"},
                                                    {6, "CONTINUOUS"}, {0, "ENDTAB"}},
                                                   {{0, "TABLE"}, {2, "STYLE"}, {5, "3"}, {70, "1"}, {0, "STYLE"},
                                                    {5, "11"}, {2, "STANDARD"}, {70, "0"}, {3, "txt"}, {0, "ENDTAB"}}})),
                         Section("ENTITIES", {{0, "LINE"}, {5, "3"}, {8, "WALLS"}, {10, "0"}, {20, "0"}, {11, "1"},
                                              {21, "1"}})}),
       nullptr, 0, 0, [](const TRepairFreeGroups& AGroups, TkvDWGVersion AVersion) {
         if (AVersion < acR13) return;
         std::vector<std::string> handles;
         std::string record;
         for (const TGroup& g : AGroups) {
           if (g.Code == 0) record = g.Value;
           if ((g.Code == 5 && record != "DIMSTYLE") || (g.Code == 105 && record == "DIMSTYLE"))
             handles.push_back(g.Value);
         }
         std::sort(handles.begin(), handles.end());
         EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end());
       }});
  return cases;
}

TEST(DXFWriterRepairFree, EachDrawingIsWrittenAsAStrictReaderTakesItWithoutRepair)
{
  qtest::TempDir dir;
  std::vector<std::string> written;
  int index = 0;
  for (const TRepairFreeCase& c : RepairFreeCases()) {
    SCOPED_TRACE(c.Name);
    TObjectPtr<TkvCADdxfImage> picture = dxfrtest::LoadDXF(c.File);
    if (c.Build) c.Build(*picture);
    for (const TkvDWGVersion version : {acR12, acR2000, acR2013}) {
      SCOPED_TRACE(UnicodeToUtf8(DWGVersionString(version)));
      const auto file = dir / (std::to_string(index++) + ".dxf");
      const TRepairFreeWrite w = RepairFreeWrite(*picture, version, file);
      EXPECT_EQ(w.Warnings.size(), c.Warnings + (version < acR13 ? c.WarningsBeforeR13 : 0));
      c.Check(Groups(w.Bytes), version);
      written.push_back(file.string());
    }
  }
  if (!qtest::PrerequisiteOrNote(std::system("/usr/bin/python3 -c 'import ezdxf' > /dev/null 2>&1") == 0,
                                 "Debian's python3-ezdxf"))
    return;
  std::vector<std::string> arguments{"audit"};
  arguments.insert(arguments.end(), written.begin(), written.end());
  try {
    qtest::RunDrawingCompare(arguments);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
}

TEST(DXFWriterRepairFree, AnInsertLeftOutNamesItselfAndTheDrawingStillDraws)
{
  const std::string file = RepairFreeGroups(
      {dxfrtest::Section("BLOCKS", RepairFreeBlockOf("SELF", dxfrtest::Concat({RepairFreeLine, RepairFreeInsert("SELF", "3")}))),
       dxfrtest::Section("ENTITIES", RepairFreeInsert("SELF", "0"))});
  TObjectPtr<TkvCADdxfImage> picture = dxfrtest::LoadDXF(file);
  const TkvDXFEntity* inner = picture->GetConverter()->BlockByName(u"SELF")->GetEntity(1);
  qtest::TempDir dir;
  const TRepairFreeWrite w = RepairFreeWrite(*picture, acR2000, dir / "self.dxf");
  ASSERT_EQ(w.Warnings.size(), 1u);
  EXPECT_EQ(w.Warnings[0], "INSERT " + UnicodeToUtf8(IntToHex(inner->GetHandle(), 1)) +
                               " of the block \"SELF\" was left out: it closes a cycle of blocks that insert one another");
  // The renderer's nesting bound ends the drawing of the cycle the document still holds.
  picture->GetExtents();
  gfx::Bitmap bitmap(64, 64);
  picture->Draw(bitmap.canvas(), {0, 0, 64, 64});
}

// --- Values longer than a version's lines hold ---------------------------------------------------------------------

TEST(DXFWriterRepairFree, ValuesLongerThanTheVersionHoldsAreCutWithAWarning)
{
  // Before R2000 a value line holds 255 bytes, from R2000 2049; a character the code page lacks is written as a
  // "\U+" escape of 7 bytes, which a cut never splits.
  const UnicodeString han(200, u'\u4E2D');
  const struct {
    TkvDWGVersion Version;
    UnicodeString Text;
    size_t Kept;  // bytes of the value written
    bool Cut;
  } cases[] = {
      {acR14, UnicodeString(300, u'x'), 255, true},     {acR2000, UnicodeString(300, u'x'), 300, false},
      {acR2000, UnicodeString(3000, u'x'), 2049, true}, {acR14, han, 252, true},
      {acR2007, UnicodeString(3000, u'\u00C4'), 2048, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(UnicodeToUtf8(DWGVersionString(c.Version)) + " " + std::to_string(c.Text.size()));
    auto picture = dxftest::NewPicture();
    auto* text = dxftest::Add(*picture, new TkvDXFText());
    text->SetText(c.Text);
    text->SetHandle(0x2A);
    const TRepairFreeRecords w = RepairFreeEntityRecords(*picture, c.Version, "TEXT");
    const auto& texts = w.Records;
    ASSERT_EQ(texts.size(), 1u);
    const std::string value = ValueOf(texts[0], 1);
    EXPECT_EQ(value.size(), c.Kept);
    if (c.Text[0] == u'\u4E2D') {
      EXPECT_EQ(value.rfind("\\U+4E2D"), value.size() - 7);
    }
    EXPECT_EQ(w.Warnings, c.Cut ? std::vector<std::string>{"TEXT 2A: a text longer than the target holds was cut to fit"}
                                : std::vector<std::string>{});
  }
}

TEST(DXFWriterRepairFree, ACutValueOfATableOrTheHeaderNamesIt)
{
  auto picture = dxftest::NewPicture();
  TkvDXFConverter* document = picture->GetConverter();
  TkvDXFEntity* layer = document->LayerByName(UnicodeString(300, u'L'));
  document->HeadVarStructRef().DimProps.Post = UnicodeString(300, u'p');
  qtest::TempDir dir;
  const TRepairFreeWrite w = RepairFreeWrite(*picture, acR14, dir / "names.dxf");
  EXPECT_EQ(w.Warnings, (std::vector<std::string>{
                            "HEADER: a text longer than the target holds was cut to fit",
                            "LAYER " + UnicodeToUtf8(IntToHex(layer->GetHandle(), 1)) +
                                ": a text longer than the target holds was cut to fit"}));
  EXPECT_EQ(ValueOf(HeaderVar(Groups(w.Bytes), "$DIMPOST"), 1), std::string(255, 'p'));
}

TEST(DXFWriterRepairFree, BeforeR13ALongParagraphGoesOnAsFurtherLines)
{
  // A paragraph of 600 characters (words of 9 letters and a blank) and a short one: the long one becomes three TEXT
  // lines of at most 255 bytes, each broken after a blank, one line further down each; nothing is cut.
  UnicodeString words;
  while (words.size() < 600) words += u"abcdefghi ";
  auto picture = dxftest::NewPicture();
  auto* mtext = dxftest::Add(*picture, new TkvDXFMText());
  mtext->SetText(words + u"\\Pend");
  mtext->SetHeight(3);
  mtext->SetPoint({0, 100, 0});
  const TRepairFreeRecords w = RepairFreeEntityRecords(*picture, acR12, "TEXT");
  EXPECT_EQ(w.Warnings, std::vector<std::string>{
                            "1 MTEXT entity was written as what it draws: the version written holds no MTEXT"});
  const auto& texts = w.Records;
  ASSERT_EQ(texts.size(), 4u);
  std::string joined;
  for (size_t i = 0; i < 3; ++i) {
    const std::string value = ValueOf(texts[i], 1);
    EXPECT_LE(value.size(), 255u);
    EXPECT_EQ(value.back(), ' ');
    joined += value;
  }
  EXPECT_EQ(joined, UnicodeToUtf8(words));
  EXPECT_EQ(ValueOf(texts[3], 1), "end");
  for (size_t i = 1; i < 4; ++i) EXPECT_LT(RepairFreeNumber(texts[i], 20), RepairFreeNumber(texts[i - 1], 20));
}

TEST(DXFWriterRepairFree, MTextPiecesAreAtMost250BytesAsWritten)
{
  // 300 characters the code page lacks, 7 bytes each before R2007 and 3 from it: the pieces (group 3, then 1) are
  // at most 250 bytes and give the whole text back, and nothing is cut.
  auto picture = dxftest::NewPicture();
  auto* mtext = dxftest::Add(*picture, new TkvDXFMText());
  const UnicodeString text = UnicodeString(300, u'\u4E2D') + u"end";
  mtext->SetText(text);
  for (const TkvDWGVersion version : {acR2000, acR2013}) {
    SCOPED_TRACE(UnicodeToUtf8(DWGVersionString(version)));
    const TRepairFreeRecords w = RepairFreeEntityRecords(*picture, version, "MTEXT");
    EXPECT_TRUE(w.Warnings.empty());
    const auto& records = w.Records;
    ASSERT_EQ(records.size(), 1u);
    std::string joined;
    for (const TGroup& g : records[0])
      if (g.Code == 3 || g.Code == 1) {
        EXPECT_LE(g.Value.size(), 250u);
        joined += g.Value;
      }
    const std::string whole = version >= acR2007 ? UnicodeToUtf8(text) : [&] {
      std::string escaped;
      for (int i = 0; i < 300; ++i) escaped += "\\U+4E2D";
      return escaped + "end";
    }();
    EXPECT_EQ(joined, whole);
  }
}

TEST(DXFWriterRepairFree, ACutMTextKeepsWholeCodesAndClosesItsGroups)
{
  const auto bytes = [](std::u16string_view APiece) { return EncodeUnicodeEscapes(APiece, 1252).size(); };
  const struct {
    UnicodeString Text;
    size_t Max;
    UnicodeString Kept;
  } cases[] = {
      {u"abc", 3, u"abc"},
      {u"ab{\\H2.5x;cd}ef", 7, u"ab{}"},           // "ab{\H2.5" would end inside the height code
      {u"ab{\\H2.5x;cd}ef", 12, u"ab{\\H2.5x;c}"},  // room for one letter and the brace that closes its group
      {u"{a}{b}c", 5, u"{a}{}"},
      {u"{\\fArial|b1;x\\Py}", 14, u"{\\fArial|b1;x}"},
      {u"a\\U+4E2Db", 4, u"a"},                     // an escape of the text stays whole
      {u"a%%dbc", 3, u"a"},
      {u"a\u4E2Db", 8, u"a\u4E2D"},                 // 1 + 7 bytes in code page 1252
      {u"a\\\\{b", 3, u"a\\\\"},
      // A backslash and a letter of a code without its semicolon near: the two characters alone.
      {u"\\Tab" + UnicodeString(300, u'c') + u";", 4, u"\\Tab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(UnicodeToUtf8(c.Text) + " within " + std::to_string(c.Max));
    EXPECT_EQ(UnicodeToUtf8(MTextPrefixWithin(c.Text, c.Max, bytes)), UnicodeToUtf8(c.Kept));
  }
}

}  // namespace dxf_repair_free
