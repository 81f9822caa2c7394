// What the DXF writer writes for what a target version cannot hold: filled areas and tolerances as what they draw
// (up to R12 the INSERT of an anonymous block of their own), the pieces of a multiline in their colours, true colours
// and the codes of multi-line texts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>

#include "DXFReaderTestSupport.h"
#include "DXFWriterTestSupport.h"
#include "entities/DXFConvTolerances.h"
#include "text/MText.h"

namespace dxfwriterdrawnformstest {

using namespace dxftest;
using namespace dxfwritertest;

using TNames = std::vector<std::string>;
using TRecords = std::vector<std::vector<TGroup>>;

// Every record of the groups, 0-group first.
TRecords AllRecords(const std::vector<TGroup>& AGroups)
{
  TRecords records;
  for (const TGroup& g : AGroups) {
    if (g.Code == 0) records.emplace_back();
    if (!records.empty()) records.back().push_back(g);
  }
  return records;
}

struct TWritten {
  std::vector<TGroup> Blocks, Entities;
  std::vector<std::string> Warnings;
};

TWritten WriteOf(TkvCADImage& APicture, TkvDWGVersion AVersion)
{
  TWritten w;
  const auto groups = Groups(Write(APicture, AVersion, &w.Warnings));
  w.Blocks = Section(groups, "BLOCKS");
  // The model space's records (the overall viewport of the paper layout left out).
  for (const auto& record : AllRecords(Section(groups, "ENTITIES")))
    if (ValueOf(record, 67) != "1") w.Entities.insert(w.Entities.end(), record.begin(), record.end());
  return w;
}

// The records of the block of that name (its BLOCK record first), up to its ENDBLK; empty when there is none.
TRecords BlockOf(const std::vector<TGroup>& ABlocks, const std::string& AName)
{
  TRecords out;
  bool inside = false;
  for (const auto& record : AllRecords(ABlocks)) {
    if (record[0].Value == "BLOCK") inside = ValueOf(record, 2) == AName;
    if (!inside) continue;
    if (record[0].Value == "ENDBLK") break;
    out.push_back(record);
  }
  return out;
}

double Number(const std::vector<TGroup>& ARecord, int ACode) { return std::stod(ValueOf(ARecord, ACode)); }

// The area of SOLID records of trapezoids (corners bottom left, bottom right, top left, top right).
double SolidArea(const TRecords& ARecords)
{
  double area = 0;
  for (const auto& r : ARecords)
    if (r[0].Value == "SOLID")
      area += ((Number(r, 11) - Number(r, 10)) + (Number(r, 13) - Number(r, 12))) / 2 * (Number(r, 22) - Number(r, 20));
  return area;
}

bool AnyWarning(const std::vector<std::string>& AWarnings, const std::string& APart)
{
  for (const std::string& w : AWarnings)
    if (w.find(APart) != std::string::npos) return true;
  return false;
}

TkvCADPolyPolygon* SquaresPolygon(TkvCADPolyPolygon* APolygon, std::initializer_list<std::array<double, 3>> ASquares)
{
  for (const auto& [x, y, s] : ASquares) {
    auto points = std::make_unique<TF2DPointList>();
    for (const TF2DPoint& p : {TF2DPoint{x, y}, TF2DPoint{x + s, y}, TF2DPoint{x + s, y + s}, TF2DPoint{x, y + s}})
      points->Add(p);
    APolygon->Boundaries().push_back(std::move(points));
  }
  return APolygon;
}

// Each kind of filled area goes out before R14 as what it draws: R12 as the INSERT of an anonymous block holding its
// pattern's lines or its solid fill's trapezoids (colour and line type by block, layer "0"), R13 as those records in
// its place, in its own pens. The solid fill covers what the renderer fills, by the area's rule.
TEST(DXFWriterDrawnForms, FilledAreasAreWhatTheyDraw)
{
  struct TCase {
    const char* Name;
    std::function<TkvCADPolyPolygon*()> Make;
    const char* Kind;
    double Area;  // of the solid fill
  };
  const TCase cases[] = {
      {"pattern with a hole",
       [] {
         auto* hatch = new TkvCADHatch();
         AddSquarePath(hatch->AddBoundaryList(1), 0, 0, 10);
         AddSquarePath(hatch->AddBoundaryList(16), 2, 2, 2);
         hatch->SetHatchName(u"ANSI31");
         hatch->AddPatternData(TFPoint{}, 1, 45)->Offset = TFPoint{-1, 1, 0};
         return hatch;
       },
       "LINE", 0},
      {"solid with a hole",
       [] {
         auto* solid = new TkvCADCurvePolygon();
         AddSquarePath(solid->AddBoundaryList(1), 0, 0, 10);
         AddSquarePath(solid->AddBoundaryList(16), 2, 2, 2);
         return solid;
       },
       "SOLID", 96},
      {"solid circle",
       [] {
         auto* circle = new TkvCADCurvePolygon();
         circle->AddBoundaryList(1)->Add(HatchCircle(5, 5, 2));
         return circle;
       },
       "SOLID", 4 * std::numbers::pi},
      {"nested squares, alternate rule",
       [] { return SquaresPolygon(new TkvCADPolyPolygon(), {{0, 0, 10}, {2, 2, 2}}); }, "SOLID", 96},
      {"nested squares of one direction, winding rule",
       [] {
         auto* polygon = SquaresPolygon(new TkvCADPolyPolygon(), {{0, 0, 10}, {2, 2, 2}});
         polygon->SetFillMode(2);
         return polygon;
       },
       "SOLID", 100},
      {"crossing squares", [] { return SquaresPolygon(new TkvCADPolyPolygon(), {{0, 0, 4}, {2, 2, 4}}); }, "SOLID",
       24},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto picture = NewWriterPicture();
    TkvCADPolyPolygon* area = Add(*picture, c.Make());
    area->SetLayer(picture->GetConverter()->LayerByName(u"HATCHES"));
    area->SetColorCAD({acIndexColor, 3, {}});
    const TWritten r12 = WriteOf(*picture, acR12);
    const TRecords model = AllRecords(r12.Entities);
    ASSERT_EQ(model.size(), 1u);
    EXPECT_EQ(model[0][0].Value, "INSERT");
    EXPECT_EQ(ValueOf(model[0], 2), "*X1");
    EXPECT_EQ(ValueOf(model[0], 8), "HATCHES");
    EXPECT_EQ(ValueOf(model[0], 62), "3");
    const TRecords block = BlockOf(r12.Blocks, "*X1");
    ASSERT_GT(block.size(), 1u);
    EXPECT_EQ(ValueOf(block[0], 70), "1");
    for (size_t i = 1; i < block.size(); ++i) {
      EXPECT_EQ(block[i][0].Value, c.Kind);
      EXPECT_EQ(ValueOf(block[i], 8), "0");
      EXPECT_EQ(ValueOf(block[i], 62), "0");
      EXPECT_EQ(ValueOf(block[i], 6), "BYBLOCK");
    }
    if (c.Area > 0) {
      EXPECT_NEAR(SolidArea(block), c.Area, c.Area * 0.02);
    }
    // The pattern's lines are clipped to the boundary: none reaches out of the square or into the hole.
    if (std::string(c.Kind) == "LINE") {
      for (size_t i = 1; i < block.size(); ++i) {
        const double x = (Number(block[i], 10) + Number(block[i], 11)) / 2;
        const double y = (Number(block[i], 20) + Number(block[i], 21)) / 2;
        EXPECT_TRUE(x >= -1e-9 && x <= 10 + 1e-9 && y >= -1e-9 && y <= 10 + 1e-9) << x << " " << y;
        EXPECT_FALSE(x > 2 + 1e-9 && x < 4 - 1e-9 && y > 2 + 1e-9 && y < 4 - 1e-9) << x << " " << y;
      }
    }
    EXPECT_FALSE(AnyWarning(r12.Warnings, "lost"));
    // R13 has anonymous blocks only with block records: the records in the area's place, in its pens.
    const TRecords r13 = AllRecords(WriteOf(*picture, acR13).Entities);
    ASSERT_EQ(r13.size(), block.size() - 1);
    for (const auto& record : r13) {
      EXPECT_EQ(record[0].Value, c.Kind);
      EXPECT_EQ(ValueOf(record, 8), "HATCHES");
      EXPECT_EQ(ValueOf(record, 62), "3");
    }
    if (c.Area > 0) {
      EXPECT_NEAR(SolidArea(r13), c.Area, c.Area * 0.02);
    }
  }
}

// Filled areas in blocks get their blocks too, under a name no block of the drawing has; a gradient is the solid
// fill of its first colour (with the warning of gradients); an area placed in a plane of its own goes there.
TEST(DXFWriterDrawnForms, AreasInBlocksGradientsAndPlanes)
{
  auto picture = NewWriterPicture();
  TkvDXFConverter* document = picture->GetConverter();
  AddLineBlock(*picture, u"*X1");  // an anonymous block read from an R12 file keeps its name
  TObjectPtr<TkvDXFBlock> owned(new TkvDXFBlock());
  owned->SetName(u"PART");
  TkvDXFBlock* part = owned.get();
  ASSERT_GE(document->GetSection(csBlocks)->AddEntity(owned.release()), 0);
  auto* gradient = new TkvCADGradientPolygon();
  SquaresPolygon(gradient, {{0, 0, 10}});
  gradient->SetGradientName(u"LINEAR");
  gradient->SetGradientColorCAD(0, {acIndexColor, 5, {}});
  ASSERT_GE(part->AddEntity(gradient), 0);
  document->Loads(part);
  auto* insert = new TkvDXFInsert();
  insert->SetBlock(part);
  Add(*picture, insert);
  auto* raised = new TkvCADCurvePolygon();
  AddSquarePath(raised->AddBoundaryList(1), 0, 0, 2);
  raised->SetElevation(TFPoint{0, 0, 7});
  raised->SetExtrusion(TFPoint{0, 0, -1});
  Add(*picture, raised);
  const TWritten r12 = WriteOf(*picture, acR12);
  EXPECT_EQ(ValueOf(BlockOf(r12.Blocks, "*X1")[1], 0), "LINE");
  const TRecords inPart = BlockOf(r12.Blocks, "PART");
  ASSERT_EQ(inPart.size(), 2u);
  EXPECT_EQ(inPart[1][0].Value, "INSERT");
  EXPECT_EQ(ValueOf(inPart[1], 2), "*X3");
  EXPECT_EQ(ValueOf(inPart[1], 62), "5");
  EXPECT_NEAR(SolidArea(BlockOf(r12.Blocks, "*X3")), 100, 1e-9);
  EXPECT_TRUE(AnyWarning(r12.Warnings, "gradients were written as solid fills"));
  const TRecords model = Records(r12.Entities, "INSERT");
  ASSERT_EQ(model.size(), 2u);
  EXPECT_EQ(ValueOf(model[1], 2), "*X2");
  EXPECT_EQ(ValuesOf(model[1], 30), TNames{"7"});
  EXPECT_EQ(ValueOf(model[1], 230), "-1");
  EXPECT_NEAR(SolidArea(BlockOf(r12.Blocks, "*X2")), 4, 1e-9);
}

// What cannot be written as what it draws keeps its boundary, with a warning that its fill is lost: a pattern with
// nothing to draw, and a pattern of more lines than one area may be written as.
TEST(DXFWriterDrawnForms, AFillThatCannotBeWrittenIsLostWithAWarning)
{
  struct TCase {
    const char* Name;
    double Side, Spacing;
    bool Families;
  };
  for (const TCase c : {TCase{"no pattern lines", 10, 1, false}, TCase{"too many lines", 500, 0.004, true}}) {
    SCOPED_TRACE(c.Name);
    auto picture = NewWriterPicture();
    auto* hatch = new TkvCADHatch();
    AddSquarePath(hatch->AddBoundaryList(1), 0, 0, c.Side);
    hatch->SetHatchName(u"LINES");
    if (c.Families) hatch->AddPatternData(TFPoint{}, 1, 0)->Offset = TFPoint{0, c.Spacing, 0};
    Add(*picture, hatch);
    const TWritten r12 = WriteOf(*picture, acR12);
    EXPECT_EQ(RecordNames(r12.Entities), (TNames{"POLYLINE", "VERTEX", "VERTEX", "VERTEX", "VERTEX", "VERTEX", "SEQEND"}));
    EXPECT_TRUE(BlockOf(r12.Blocks, "*X1").empty());
    EXPECT_TRUE(AnyWarning(r12.Warnings, "the fill is lost")) << ::testing::PrintToString(r12.Warnings);
  }
}

// Before R13 a tolerance is the INSERT of a block of what it draws: its frames as lines and its symbols and values as
// texts, none of them holding the codes of its text.
TEST(DXFWriterDrawnForms, ATolerancesFramesAndTexts)
{
  auto picture = NewWriterPicture();
  auto* tolerance = new TkvDXFTolerance();
  tolerance->SetText(u"{\\Fgdt;j}%%v0.1%%v{\\Fgdt;n}A");
  tolerance->SetHeight(2.5);
  tolerance->SetPoint(TFPoint{70, 50, 0});
  Add(*picture, tolerance);
  const TWritten r12 = WriteOf(*picture, acR12);
  const TRecords model = AllRecords(r12.Entities);
  ASSERT_EQ(model.size(), 1u);
  EXPECT_EQ(model[0][0].Value, "INSERT");
  const TRecords block = BlockOf(r12.Blocks, ValueOf(model[0], 2));
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(ValueOf(block[0], 70), "1");
  int lines = 0, texts = 0;
  for (const auto& record : block) {
    if (record[0].Value == "TEXT") {
      ++texts;
      EXPECT_EQ(ValueOf(record, 1).find_first_of("{\\"), std::string::npos) << ValueOf(record, 1);
    }
    if (record[0].Value == "LINE" || record[0].Value == "POLYLINE") ++lines;
  }
  EXPECT_GE(texts, 3);
  EXPECT_GE(lines, 1);
  // The block stands where the tolerance does: its first cell starts at the insertion point.
  EXPECT_NEAR(Number(model[0], 10), 70, 1e-9);
  EXPECT_EQ(Records(WriteOf(*picture, acR13).Entities, "TOLERANCE").size(), 1u);
}

// The symbols of a tolerance ("{\Fgdt;j}") are drawn in the GDT font: up to R12 their TEXTs name a style of that font,
// added to the STYLE table under a name no style of the drawing has; the values keep the tolerance's style. A drawing
// without symbols gets no such style.
TEST(DXFWriterDrawnForms, ToleranceSymbolsInAStyleOfTheGdtFont)
{
  for (const bool symbols : {true, false}) {
    SCOPED_TRACE(symbols);
    auto picture = NewWriterPicture();
    picture->GetConverter()->StyleByName(u"GDT")->SetPrimaryFont(u"romans.shx");
    auto* tolerance = new TkvDXFTolerance();
    tolerance->SetText(symbols ? u"{\\Fgdt;j}%%v0.1%%v{\\Fgdt;n}A" : u"%%v0.1%%vA");
    tolerance->SetHeight(2.5);
    Add(*picture, tolerance);
    const auto groups = Groups(Write(*picture, acR12));
    std::map<std::string, std::string> fonts;
    for (const auto& style : Records(Section(groups, "TABLES"), "STYLE")) fonts[ValueOf(style, 2)] = ValueOf(style, 3);
    EXPECT_EQ(fonts.contains("GDT_2"), symbols);
    if (symbols) {
      EXPECT_EQ(fonts["GDT_2"], "gdt.shx");
    }
    EXPECT_EQ(fonts["GDT"], "romans.shx");
    std::map<std::string, std::string> styleOf;
    for (const auto& record : AllRecords(Section(groups, "BLOCKS")))
      if (record[0].Value == "TEXT") styleOf[ValueOf(record, 1)] = ValueOf(record, 7);
    if (symbols) {
      EXPECT_EQ(styleOf["j"], "GDT_2");
      EXPECT_EQ(styleOf["n"], "GDT_2");
    }
    EXPECT_EQ(styleOf["A"], "STANDARD");
  }
}

// R12 holds no LEADER: the path is a polyline and the arrowhead the insert of the arrow block the leader draws it with,
// at the tip, turned along the first segment and scaled by the arrow size; none for a leader without an arrow or one
// whose first segment is too short to show it.
TEST(DXFWriterDrawnForms, AnR12LeaderKeepsItsArrowhead)
{
  const auto leader = [](const char* AHandle, const char* AArrow,
                         std::initializer_list<std::pair<double, double>> APoints) {
    dxfrtest::TGroups groups{{0, "LEADER"}, {5, AHandle}, {8, "0"}, {100, "AcDbEntity"}, {100, "AcDbLeader"},
                             {3, "Standard"}, {71, AArrow}, {72, "0"}, {73, "3"}, {76, std::to_string(APoints.size())}};
    for (const auto& [x, y] : APoints)
      groups.insert(groups.end(), {{10, std::to_string(x)}, {20, std::to_string(y)}, {30, "0"}});
    return groups;
  };
  TObjectPtr<TkvCADdxfImage> picture = dxfrtest::LoadDXF(dxfrtest::FileOf(
      {dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}}),
       dxfrtest::Section("ENTITIES", dxfrtest::Concat({leader("A1", "1", {{0, 0}, {4, 0}, {4, 3}}),
                                                       leader("A2", "0", {{0, 5}, {4, 5}}),
                                                       leader("A3", "1", {{0, 9}, {0.2, 9}, {4, 9}})}))}));
  const TWritten r12 = WriteOf(*picture, acR12);
  const auto inserts = Records(r12.Entities, "INSERT");
  ASSERT_EQ(inserts.size(), 1u);
  EXPECT_EQ(Records(r12.Entities, "POLYLINE").size(), 3u);
  const auto& arrow = inserts[0];
  EXPECT_NEAR(Number(arrow, 10), 0, 1e-9);
  EXPECT_NEAR(Number(arrow, 20), 0, 1e-9);
  EXPECT_NEAR(Number(arrow, 41), 0.18, 1e-9);
  EXPECT_NEAR(Number(arrow, 50), 180, 1e-9);
  EXPECT_EQ(ValueOf(arrow, 8), "0");
  const TRecords block = BlockOf(r12.Blocks, ValueOf(arrow, 2));
  ASSERT_GT(block.size(), 1u);
  EXPECT_EQ(std::count_if(block.begin(), block.end(), [](const auto& ARecord) { return ARecord[0].Value == "SOLID"; }),
            1);
}

// Before R13 the pieces of a multiline carry the colours their elements give as index colours: by layer, index 7,
// and by block as the multiline's own colour (no insert gives them one); never a true colour.
TEST(DXFWriterDrawnForms, MultilinePiecesInTheirElementsColours)
{
  auto picture = NewWriterPicture();
  TkvDXFConverter* document = picture->GetConverter();
  auto* style = EntityAs<TkvMLineStyle>(document->GetOrCreateNamedItem(u"FOUR", csMLineStyles));
  // The colours as a DWG reader makes them of a style's elements: colour values, index codes included.
  const TkvColorCAD colors[] = {{acRGBColor, clByLayerCode, {}}, {acRGBColor, clIndex7Code, {}},
                                {acRGBColor, clByBlockCode, {}}, {acIndexColor, 5, {}}};
  const double offsets[] = {1.5, 0.5, -0.5, -1.5};
  for (int i = 0; i < 4; ++i) style->NewEntry(colors[i], nullptr, offsets[i]);
  auto* mline = new TkvCADMLine();
  mline->SetStyle(style);
  mline->SetColorCAD({acIndexColor, 3, {}});
  for (const double x : {0.0, 10.0}) {
    auto* vertex = new TkvMVertex();
    vertex->SetPoint({x, 0, 0});
    vertex->SetDirection({1, 0, 0});
    vertex->SetMiter({0, 1, 0});
    for (const double offset : offsets) {
      vertex->NewList();
      vertex->Add(offset);
      vertex->Add(0);
    }
    vertex->Complete();
    if (mline->AddEntity(vertex) < 0) vertex->Free();
  }
  Add(*picture, mline);
  const TWritten r12 = WriteOf(*picture, acR12);
  const TRecords pieces = Records(r12.Entities, "POLYLINE");
  ASSERT_EQ(pieces.size(), 4u);
  TNames colours;
  for (const auto& piece : pieces) colours.push_back(ValueOf(piece, 62));
  EXPECT_EQ(colours, (TNames{"<none>", "7", "3", "5"}));
  EXPECT_FALSE(HasCode(r12.Entities, 420));
}

// A true colour (420) goes out from R2004, which brought it; before, the nearest index colour alone.
TEST(DXFWriterDrawnForms, TrueColoursOnlyWhereTheVersionHoldsThem)
{
  auto picture = NewWriterPicture();
  auto* line = new TkvDXFLine();
  line->SetPoint1(TFPoint{1, 1, 0});
  line->SetColorCAD({acRGBColor, 0x000080FF, {}});  // RGB (255, 128, 0)
  Add(*picture, line);
  for (const TkvDWGVersion version : {acR12, acR2000, acR2004, acR2013}) {
    const auto record = Records(WriteOf(*picture, version).Entities, "LINE").at(0);
    EXPECT_NE(ValueOf(record, 62), "<none>") << version;
    EXPECT_EQ(ValueOf(record, 420), version >= acR2004 ? "16744448" : "<none>") << version;
  }
}

// An R12 TEXT does not read the codes of a multi-line text: each goes as what it shows.
TEST(DXFWriterDrawnForms, MultiLineTextCodesInAnR12Text)
{
  struct TCase {
    const char16_t* Text;
    const char* Written;
  };
  const TCase cases[] = {
      {u"A\\~B", "A B"},
      {u"{\\H2;big} and {\\C1;red}", "big and red"},
      {u"\\LUnder\\l, {\\Oover}", "%%uUnder%%u, %%oover%%o"},
      {u"1\\S1^2; in", "11/2 in"},
      {u"B\\S^1; x\\S2^;", "B1 x2"},  // a subscript and a superscript: the part shown alone
      {u"a\\\\b \\{c\\}", "a\\b {c}"},
      {u"{\\Fgdt;j}%%v0.1", "j%%v0.1"},
      {u"\\A1;\\W0.8;\\T1.1;\\Q15;x\\Ky\\k", "xy"},
      {u"caf\\U+00E9", "caf\\U+00E9"},
  };
  for (const TCase& c : cases) {
    auto picture = NewWriterPicture();
    auto* text = new TkvDXFMText();
    text->SetText(c.Text);
    text->SetHeight(1);
    Add(*picture, text);
    const auto texts = Records(WriteOf(*picture, acR12).Entities, "TEXT");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(ValueOf(texts[0], 1), c.Written) << UnicodeToUtf8(c.Text);
  }
}

}  // namespace dxfwriterdrawnformstest
