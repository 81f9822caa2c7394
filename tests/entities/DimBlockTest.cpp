// Generated dimension blocks: when a block is built and under which name, the measurement text, the block of a
// horizontal aligned dimension coordinate by coordinate, the fit modes and their shapes, suppressions, end strokes,
// text above the line, the text beside an aligned dimension line and the normalisation of a degenerate rotated one.
//
// Every dimension here uses the box font of DimBlockTestDocument.h with a text height of 0.25 (exact in single
// precision): a text of n characters is n * 0.25 wide, its box runs from 0.0625 below its insertion point (the font's
// descent) to 0.25 above it, so its box height is 0.3125. The style's other values are the defaults: arrow size 0.18,
// gap 0.0625, extension offset 0.0625, extension 0.18.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "DimBlockTestDocument.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvLinks.h"
#include "entities/DXFConvArrows.h"
#include "foundation/kvFunctionGeometry.h"

namespace {

using dimblocktest::EntitiesOf;
using dimblocktest::KindsOf;
using dimblocktest::TDimDocument;

constexpr double kDbTextHeight = 0.25;
constexpr double kDbBoxHeight = 0.3125;
constexpr double kDbDescent = 0.0625;
constexpr double kDbGap = 0.0625;
constexpr double kDbArrow = 0.18;
constexpr double kDbExo = 0.0625;
constexpr double kDbExe = 0.18;

void DbExpectPoint(const TFPoint& AActual, double X, double Y, const char* AWhat)
{
  EXPECT_NEAR(AActual.X, X, 1e-9) << AWhat;
  EXPECT_NEAR(AActual.Y, Y, 1e-9) << AWhat;
}

void DbExpectLine(const TkvDXFLine* ALine, double X1, double Y1, double X2, double Y2, const char* AWhat)
{
  ASSERT_NE(ALine, nullptr) << AWhat;
  DbExpectPoint(ALine->GetPoint(), X1, Y1, AWhat);
  DbExpectPoint(ALine->GetPoint1(), X2, Y2, AWhat);
}

// A horizontal aligned dimension from (0, 0) to (ALength, 0), its definition point 2 above the second point.
TkvDXFDimension* DbAddHorizontal(TDimDocument& ADoc, double ALength, int32_t AFlags = 1,
                               const TFPoint& AMiddle = {5, 2, 0}, int ADecimals = 1)
{
  auto dimension = TDimDocument::Dimension(AFlags, {0, 0, 0}, {ALength, 0, 0}, {ALength, 2, 0}, AMiddle);
  dimension->SetTextHeight(kDbTextHeight);
  dimension->SetPrecision(ADecimals);
  return ADoc.Add(std::move(dimension));
}

// The four lines L0, L1, L2, L3: the last four lines of the block.
std::vector<TkvDXFLine*> DbMainLines(const TkvDXFDimension* ADimension)
{
  std::vector<TkvDXFLine*> lines = EntitiesOf<TkvDXFLine>(ADimension->GetBlock());
  if (lines.size() < 4) return {};
  return {lines.end() - 4, lines.end()};
}

std::vector<TkvDXFInsert*> DbInsertsNamed(const TkvDXFDimension* ADimension, const UnicodeString& AName)
{
  std::vector<TkvDXFInsert*> found;
  for (TkvDXFInsert* insert : EntitiesOf<TkvDXFInsert>(ADimension->GetBlock()))
    if (insert->GetName() == AName) found.push_back(insert);
  return found;
}

TkvDXFText* DbTextOf(const TkvDXFDimension* ADimension)
{
  const std::vector<TkvDXFText*> texts = EntitiesOf<TkvDXFText>(ADimension->GetBlock());
  return texts.size() == 1 ? texts[0] : nullptr;
}

}  // namespace

// A block is generated only for flags 0, 1, 128 and 129 without a block or with a generated one, and not when the
// middle point is the definition point; new names skip the names in use; a second load refills the same block. A
// dimension that keeps no block of its own gets an empty generated one; one read with a block keeps it as it is.
TEST(DimBlock, WhenAndUnderWhichNameABlockIsBuilt)
{
  TDimDocument doc;
  entitiestest::AddBlock(doc.Doc.get(), u"*kvDim0");
  const TFPoint p1{0, 0, 0}, p2{10, 0, 0}, defPoint{10, 2, 0}, middle{5, 2, 0};

  TkvDXFDimension* plain = doc.Add(TDimDocument::Dimension(0, p1, p2, defPoint, middle));
  TkvDXFBlock* block = plain->GetBlock();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetName(), u"*kvDim1");  // "*kvDim0" is taken
  EXPECT_EQ(block->GetFlags() & BlockFlagAnonymous, BlockFlagAnonymous);
  EXPECT_EQ(doc.Doc->BlockByName(u"*kvDim1"), block);
  EXPECT_EQ(doc.Doc->AddedDimensionsCount(), 2);
  EXPECT_EQ(plain->GetPoint().X, 0);

  const auto expectEmptyOwnBlock = [&doc](const TkvDXFDimension* ADimension) {
    const TkvDXFBlock* own = ADimension->GetBlock();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetCount(), 0);
    EXPECT_NE(own->GetName().find(u"*kvDim"), UnicodeString::npos);
    EXPECT_EQ(doc.Doc->BlockByName(own->GetName()), own);
  };
  expectEmptyOwnBlock(doc.Add(TDimDocument::Dimension(1, p1, p2, defPoint, defPoint)));
  for (const int32_t flags : {2, 3, 4, 5, 6, 32, 33, 160}) {
    SCOPED_TRACE(flags);
    TkvDXFBlock* read = entitiestest::AddBlock(doc.Doc.get(), u"READ" + IntToStr(flags));
    auto dimension = TDimDocument::Dimension(flags, p1, p2, defPoint, middle);
    dimension->SetBlock(read);
    TkvDXFDimension* added = doc.Add(std::move(dimension));
    EXPECT_EQ(added->GetBlock(), read);
    EXPECT_EQ(read->GetCount(), 0);
    expectEmptyOwnBlock(doc.Add(TDimDocument::Dimension(flags, p1, p2, defPoint, middle)));
  }

  const int blocks = doc.Doc->GetSection(csBlocks)->GetCount();
  const std::vector<std::string> kinds = KindsOf(block);
  plain->SetDefPoint({10, 3, 0});
  plain->LoadedByConverter(doc.Doc.get());
  EXPECT_EQ(plain->GetBlock(), block);
  EXPECT_EQ(doc.Doc->GetSection(csBlocks)->GetCount(), blocks);
  EXPECT_EQ(KindsOf(block), kinds);
  DbExpectLine(DbMainLines(plain)[0], 10, kDbExo, 10, 3, "L0 after the second load");
}

// v x DIMLFAC with DIMDEC digits and ",", at most 7 significant digits; an override is the text as it is.
TEST(DimBlock, MeasurementTexts)
{
  const struct {
    double Value;
    int Decimals;
    const char16_t* Text;
  } cases[] = {{10.005, 2, u"10,01"},      {10.004, 2, u"10,00"},   {0, 2, u"0,00"},
               {-3.14159, 3, u"-3,142"},   {-0.0001, 2, u"0,00"},   {1234567.89, 4, u"1234568,0000"},
               {0.000123456, 8, u"0,00012346"}, {99.96, 1, u"100,0"}, {2.5, 0, u"3"}};
  for (const auto& c : cases) EXPECT_EQ(DimMeasurementText(c.Value, c.Decimals), c.Text) << c.Value;
  // More integer digits than the precision: the exponent form.
  EXPECT_EQ(DimMeasurementText(1e8, 2), FloatToStrF(1e8, ffFixed, 7, 2, u','));
  EXPECT_NE(DimMeasurementText(1e8, 2).find(u'E'), UnicodeString::npos);

  TDimDocument doc;
  auto measured = [&](double ALength, int ADecimals, double AScale, const UnicodeString& AOverride) {
    auto dimension = TDimDocument::Dimension(1, {0, 0, 0}, {ALength, 0, 0}, {ALength, 2, 0}, {5, 2, 0});
    dimension->SetPrecision(ADecimals);
    dimension->SetMeasurementsScale(AScale);
    dimension->SetTextOverride(AOverride);
    const TkvDXFText* text = DbTextOf(doc.Add(std::move(dimension)));
    return text ? text->GetText() : u"(no text)";
  };
  EXPECT_EQ(measured(10.005, 2, 1, u""), u"10,01");
  EXPECT_EQ(measured(10, 1, 2.5, u""), u"25,0");
  EXPECT_EQ(measured(10, 1, 1, u"<> mm"), u"<> mm");
  EXPECT_EQ(measured(10, 1, 1, u"%%c10"), ReplaceSpecialTextCodes(u"%%c10"));
}

// A horizontal aligned dimension of 10: every entity of the block in its place, in the block's order.
TEST(DimBlock, AHorizontalAlignedDimensionCoordinateByCoordinate)
{
  TDimDocument doc;
  TkvDXFDimension* dimension = DbAddHorizontal(doc, 10);
  const TkvDXFBlock* block = dimension->GetBlock();
  ASSERT_NE(block, nullptr);
  const std::vector<std::string> order{"POINT", "POINT", "LINE",   "LINE",   "LINE",  "LINE",
                                       "TEXT",  "INSERT", "INSERT", "INSERT", "INSERT"};
  ASSERT_EQ(KindsOf(block), order);

  const auto points = EntitiesOf<TkvDXFPoint>(block);
  DbExpectPoint(points[0]->GetPoint(), 10, 0, "point at LinDefPoint2");
  DbExpectPoint(points[1]->GetPoint(), 0, 0, "point at LinDefPoint1");
  for (const TkvDXFPoint* point : points) {
    EXPECT_EQ(GetLinkOrEntityName(point->GetLayer()), u"DEFPOINTS");
    EXPECT_EQ(point->GetColorCAD().Color, 0u);
  }
  EXPECT_FALSE(doc.Doc->LayerByName(u"DEFPOINTS")->GetIsPlotting());

  // The dimension line lies DIMEXE inside the definition point; the extension lines start DIMEXO off the points.
  const double line = 2 - kDbExe;
  const auto lines = DbMainLines(dimension);
  DbExpectLine(lines[0], 10, kDbExo, 10, 2, "L0");
  DbExpectLine(lines[1], 0, kDbExo, 0, 2, "L1");
  // "10,0" is 4 characters, 1.0 wide; its frame is the box grown by the gap: 4.4375 .. 5.5625.
  DbExpectLine(lines[2], 10, line, 5.5 + kDbGap, line, "L2");
  DbExpectLine(lines[3], 0, line, 4.5 - kDbGap, line, "L3");

  const TkvDXFText* text = DbTextOf(dimension);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetText(), u"10,0");
  EXPECT_EQ(text->GetRotation(), 0);
  DbExpectPoint(text->GetPoint(), 4.5, line - kDbBoxHeight / 2, "text point");
  EXPECT_NEAR(text->GetBox().Bottom, line - kDbBoxHeight / 2 - kDbDescent, 1e-9);

  const auto arrows = DbInsertsNamed(dimension, u"_CLOSEDFILLED");
  ASSERT_EQ(arrows.size(), 2u);
  DbExpectPoint(arrows[0]->GetPoint(), 0, line, "first arrow");
  EXPECT_EQ(arrows[0]->GetAngle(), 180);
  DbExpectPoint(arrows[1]->GetPoint(), 10, line, "second arrow");
  EXPECT_EQ(arrows[1]->GetAngle(), 0);
  EXPECT_EQ(arrows[0]->GetScale().X, kDbArrow);
  const auto strokes = DbInsertsNamed(dimension, ClosedFilledLineBlockName);
  ASSERT_EQ(strokes.size(), 2u);
  DbExpectPoint(strokes[0]->GetPoint(), 0, line, "first stroke");
  DbExpectPoint(strokes[1]->GetPoint(), 10, line, "second stroke");
  for (const TkvDXFInsert* stroke : strokes) {
    EXPECT_EQ(stroke->GetAngle(), 0);  // 360 reduced
    EXPECT_EQ(stroke->GetScale().X, kDbExe);
  }
  EXPECT_EQ(dimension->GetBlock()->GetBox().Top, 2);
}

// The fit modes with a = 0.18, g = 0.0625, W = 1. Between 4a and 1 the angle rule decides, on the direction of the
// dimension line from L0's end to L1's end (atan2 degrees in [0, 360)).
TEST(DimBlock, FitModes)
{
  const struct {
    double Length, Direction;
    int Mode;
  } cases[] = {{2, 0, 1},    {1.62, 0, 1},  {1.6, 0, 3},   {1.5, 0, 3},   {0.9, 0, 2},   {0.9, 150, 2},
               {0.9, 70, 3}, {0.9, 110, 3}, {0.9, 180, 3}, {0.9, 250, 3}, {0.9, 200, 3}, {0.9, 201, 2},
               {0.72, 0, 2}, {0.7, 0, 2},   {0.55, 0, 2},  {0.54, 0, 4},  {0.5, 180, 4}};
  for (const auto& c : cases)
    EXPECT_EQ(DimFitMode(c.Length, 0.18, 0.0625, 1, c.Direction), c.Mode) << c.Length << " at " << c.Direction;

  // The same through dimensions: 0.9 apart with LinDefPoint1 on the right the line runs at 0 degrees, with
  // LinDefPoint1 on the left at 180 degrees (text inside, arrows outside).
  TDimDocument doc;
  auto rightToLeft = TDimDocument::Dimension(1, {0.9, 0, 0}, {0, 0, 0}, {0, 2, 0}, {5, 2, 0});
  rightToLeft->SetTextHeight(kDbTextHeight);
  rightToLeft->SetTextOverride(u"XXX");  // 0.75 wide, W = 0.875
  TkvDXFDimension* mode2 = doc.Add(std::move(rightToLeft));
  EXPECT_EQ(EntitiesOf<TkvDXFLine>(mode2->GetBlock()).size(), 5u);  // a leader line: the text went outside
  auto leftToRight = TDimDocument::Dimension(1, {0, 0, 0}, {0.9, 0, 0}, {0.9, 2, 0}, {5, 2, 0});
  leftToRight->SetTextHeight(kDbTextHeight);
  leftToRight->SetTextOverride(u"XXX");
  TkvDXFDimension* mode3 = doc.Add(std::move(leftToRight));
  EXPECT_EQ(EntitiesOf<TkvDXFLine>(mode3->GetBlock()).size(), 4u);
  EXPECT_EQ(DbMainLines(mode3)[2]->GetLength(), 0);  // halves shrink to points
}

// The shape of each mode: 2 full halves and a short leader beyond the end at the definition point, 3 points for
// halves and arrows turned in (no half turn for a negative X difference), 4 a leader twice the arrow size.
TEST(DimBlock, ShapesPerFitMode)
{
  TDimDocument doc;
  const double line = 2 - kDbExe;

  TkvDXFDimension* mode2 = DbAddHorizontal(doc, 0.7);  // 0.54 < 0.7 < 0.72
  const auto lines2 = EntitiesOf<TkvDXFLine>(mode2->GetBlock());
  ASSERT_EQ(lines2.size(), 5u);
  DbExpectLine(lines2[0], 0.7, line, 0.7 + kDbArrow, line, "leader");
  DbExpectLine(lines2[3], 0.7, line, 0, line, "L2");
  DbExpectLine(lines2[4], 0, line, 0.7, line, "L3");
  DbExpectPoint(DbTextOf(mode2)->GetPoint(), 0.7 + kDbArrow + kDbGap, line - kDbBoxHeight / 2, "text beyond the leader");
  EXPECT_EQ(KindsOf(mode2->GetBlock())[2], "LINE");  // the leader comes before L0

  TkvDXFDimension* mode3 = DbAddHorizontal(doc, 1.2);  // "1,2": 1.2 < 2a + W + 4g = 1.485, 1.2 >= 4a, 1.2 > 1
  const auto lines3 = DbMainLines(mode3);
  DbExpectLine(lines3[2], 0, line, 0, line, "L2 (starts exchanged)");
  DbExpectLine(lines3[3], 1.2, line, 1.2, line, "L3");
  const auto arrows3 = DbInsertsNamed(mode3, u"_CLOSEDFILLED");
  ASSERT_EQ(arrows3.size(), 2u);
  DbExpectPoint(arrows3[0]->GetPoint(), 0, line, "first arrow");
  EXPECT_EQ(arrows3[0]->GetAngle(), 0);  // points in from outside
  EXPECT_EQ(arrows3[1]->GetAngle(), 180);
  EXPECT_EQ(EntitiesOf<TkvDXFLine>(mode3->GetBlock()).size(), 4u);

  TkvDXFDimension* mode4 = DbAddHorizontal(doc, 0.5);  // below 3a
  const auto lines4 = EntitiesOf<TkvDXFLine>(mode4->GetBlock());
  ASSERT_EQ(lines4.size(), 5u);
  DbExpectLine(lines4[0], 0.5, line, 0.5 + 2 * kDbArrow, line, "long leader");
  DbExpectLine(lines4[3], 0, line, 0, line, "L2");
}

// DIMSD1 hides L2, the arrow at L2's start and its end stroke; DIMSE1 hides L0 (the extension line at
// LinDefPoint2). Dimensions whose text the user placed get no end strokes.
TEST(DimBlock, SuppressionsAndEndStrokes)
{
  TDimDocument doc;
  auto suppressed = TDimDocument::Dimension(1, {0, 0, 0}, {10, 0, 0}, {10, 2, 0}, {5, 2, 0});
  suppressed->SetTextHeight(kDbTextHeight);
  suppressed->SetDIMSD1(true);
  suppressed->SetDIMSE1(true);
  TkvDXFDimension* dimension = doc.Add(std::move(suppressed));
  const auto lines = DbMainLines(dimension);
  EXPECT_EQ(std::vector<bool>({lines[0]->GetVisibility(), lines[1]->GetVisibility(), lines[2]->GetVisibility(),
                               lines[3]->GetVisibility()}),
            std::vector<bool>({false, true, false, true}));
  for (const UnicodeString& name : {UnicodeString(u"_CLOSEDFILLED"), UnicodeString(ClosedFilledLineBlockName)}) {
    const auto inserts = DbInsertsNamed(dimension, name);
    ASSERT_EQ(inserts.size(), 2u);
    EXPECT_TRUE(inserts[0]->GetVisibility());   // at L3's start (0, 1.82)
    EXPECT_FALSE(inserts[1]->GetVisibility());  // at L2's start (10, 1.82)
  }

  for (const int32_t flags : {128, 129}) {
    TkvDXFDimension* placed = DbAddHorizontal(doc, 10, flags, {5, 3, 0});
    EXPECT_TRUE(DbInsertsNamed(placed, ClosedFilledLineBlockName).empty()) << flags;
    EXPECT_EQ(DbInsertsNamed(placed, u"_CLOSEDFILLED").size(), 2u) << flags;
  }
}

// Text placed by the user off the dimension line (flags 128 and 129 with the middle point between the extension
// lines): arrows inside and the dimension line drawn whole, from one end to the other.
TEST(DimBlock, UserPlacedTextOffTheLineKeepsTheLine)
{
  TDimDocument doc;
  // Text 0.125 high: its frame, lifted by 1.4 gaps, stays clear of the dimension line DIMEXE below the middle point.
  constexpr double height = 0.125, boxHeight = 0.15625;
  for (const int32_t flags : {128, 129}) {
    auto made = TDimDocument::Dimension(flags, {0, 0, 0}, {10, 0, 0}, {10, 2, 0}, {3, 3, 0});
    made->SetTextHeight(height);
    TkvDXFDimension* dimension = doc.Add(std::move(made));
    // The ends move onto the line through the middle point; the dimension line lies DIMEXE inside it.
    const double line = 3 - kDbExe;
    const auto lines = DbMainLines(dimension);
    DbExpectLine(lines[2], 10, line, 0, line, "L2 whole");
    EXPECT_EQ(lines[3]->GetLength(), 0);
    const auto arrows = DbInsertsNamed(dimension, u"_CLOSEDFILLED");
    ASSERT_EQ(arrows.size(), 2u);
    EXPECT_EQ(arrows[0]->GetAngle(), 180) << flags;
    // The text stands at the middle point, lifted by 1.4 gaps (an SHX font).
    const double width = DbTextOf(dimension)->GetText().size() * height;
    DbExpectPoint(DbTextOf(dimension)->GetPoint(), 3 - width / 2, 3 - boxHeight / 2 + 1.4 * kDbGap, "text");
  }
}

// DIMTAD 2 lifts the text along the extension lines by its largest corner distance from the dimension line, and the
// line is drawn unbroken. DIMTAD 1 puts it above the line as the drawing is viewed, also for a dimension below the
// measured points, where DIMTAD 2 puts it below (away from the points).
TEST(DimBlock, TextAboveTheLine)
{
  TDimDocument doc;
  struct Case {
    double DefY;
    TkvDimTextPosVert Tad;
    bool Above;
  };
  for (const Case& c : {Case{2, pvOutSide, true}, Case{2, pvAbove, true}, Case{-2, pvAbove, true},
                        Case{-2, pvOutSide, false}}) {
    auto made = TDimDocument::Dimension(1, {0, 0, 0}, {10, 0, 0}, {10, c.DefY, 0}, {5, c.DefY, 0});
    made->SetTextHeight(kDbTextHeight);
    made->SetPrecision(1);
    made->SetTextPosVert(c.Tad);
    TkvDXFDimension* dimension = doc.Add(std::move(made));
    const double line = c.DefY > 0 ? c.DefY - kDbExe : c.DefY + kDbExe;
    const TFRect box = DbTextOf(dimension)->GetBox();
    // The lift is the largest corner distance: the frame's bottom corners, which the font's descent puts farther
    // from the line than the top ones. Above, the frame then sits on the line; below, it ends twice the descent
    // short of it.
    if (c.Above)
      EXPECT_NEAR(box.Bottom - kDbGap, line, 1e-9) << c.DefY << " " << int(c.Tad);
    else
      EXPECT_NEAR(box.Top + kDbGap, line - 2 * kDbDescent, 1e-9) << c.DefY << " " << int(c.Tad);
    const auto lines = DbMainLines(dimension);
    DbExpectLine(lines[2], 10, line, 0, line, "L2 unbroken");
    EXPECT_EQ(lines[3]->GetLength(), 0);
  }

  // Text outside on a leader (mode 2) with DIMTAD 1: above the leader's end by the gap beyond its frame.
  auto outside = TDimDocument::Dimension(1, {0, 0, 0}, {0.7, 0, 0}, {0.7, 2, 0}, {5, 2, 0});
  outside->SetTextHeight(kDbTextHeight);
  outside->SetTextPosVert(pvAbove);
  TkvDXFDimension* dimension = doc.Add(std::move(outside));
  const TkvDXFLine* leader = EntitiesOf<TkvDXFLine>(dimension->GetBlock())[0];
  EXPECT_NEAR(DbTextOf(dimension)->GetBox().Bottom, leader->GetPoint1().Y + 2 * kDbGap, 1e-9);
  EXPECT_GT(DbTextOf(dimension)->GetBox().Left, leader->GetPoint1().X);
}

// Aligned text beside the dimension line (flags 129, the definition point on LinDefPoint2, the middle point beyond
// the line's ends): the dimension line moves along the extension lines, away from the measured points, by the text
// width in X; then the extension rule lengthens both extension lines.
TEST(DimBlock, AlignedTextBesideTheLine)
{
  TDimDocument doc;
  auto made = TDimDocument::Dimension(129, {0, 0, 0}, {3, 3, 0}, {3, 3, 0}, {-5, 1, 0});
  made->SetTextHeight(kDbTextHeight);
  made->SetPrecision(1);
  TkvDXFDimension* dimension = doc.Add(std::move(made));
  const double width = 3 * kDbTextHeight;  // "4,2": the distance is 4.24...
  const auto lines = DbMainLines(dimension);
  // Without the move the ends would be the feet on the line through the middle point: (-3, 3) and (0, 6).
  DbExpectPoint(lines[3]->GetPoint(), -3 - width, 3 + width, "L3 start");
  DbExpectPoint(lines[2]->GetPoint(), 0 - width, 6 + width, "L2 start");
  const double s = std::sqrt(0.5);
  DbExpectLine(lines[1], 0 - s * kDbExo, 0 + s * kDbExo, -3 - width - s * kDbExe, 3 + width + s * kDbExe, "L1");
}

// Flags 0 with the middle point off the measured line: LinDefPoint2 becomes the foot of LinDefPoint1 on the line
// from the definition point through the middle point; the text measures the new distance. A vertical line there
// gives the foot too.
TEST(DimBlock, ADegenerateRotatedDimensionIsNormalised)
{
  TDimDocument doc;
  TkvDXFDimension* slanted = doc.Add(TDimDocument::Dimension(0, {0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {5, 3, 0}));
  const double t = 50.0 / 34;
  DbExpectPoint(slanted->GetLinDefPoint2(), 10 - 5 * t, 3 * t, "normalised LinDefPoint2");
  EXPECT_EQ(DbTextOf(slanted)->GetText(), DimMeasurementText(std::hypot(5 * t, 3 * t), slanted->GetPrecision()));

  TkvDXFDimension* vertical = doc.Add(TDimDocument::Dimension(0, {0, 2, 0}, {10, 0, 0}, {10, 0, 0}, {10, 5, 0}));
  DbExpectPoint(vertical->GetLinDefPoint2(), 10, 2, "the foot on a vertical line");
  EXPECT_EQ(DbTextOf(vertical)->GetText(), u"2,0000");
  const auto lines = DbMainLines(vertical);
  DbExpectPoint(lines[2]->GetPoint(), 10, 2, "L2 from LinDefPoint2");
  DbExpectPoint(lines[3]->GetPoint(), 10, 0, "L3 from the definition point");
}

// A rotated dimension measures along its rotation: of origins 3 apart across and 4 up, a vertical one (90) 4 with an
// upright dimension line, a horizontal one (0) 3; an aligned one measures straight across, 5.
TEST(DimBlock, ARotatedDimensionMeasuresAlongItsRotation)
{
  TDimDocument doc;
  auto vertical = TDimDocument::Dimension(0, {0, 0, 0}, {3, 4, 0}, {5, 4, 0}, {5.5, 2, 0});
  vertical->SetDimRotation(90);
  TkvDXFDimension* upright = doc.Add(std::move(vertical));
  EXPECT_EQ(DbTextOf(upright)->GetText(), DimMeasurementText(4, upright->GetPrecision()));
  const auto lines = DbMainLines(upright);
  EXPECT_NEAR(lines[2]->GetPoint().X, lines[3]->GetPoint().X, 1e-9);
  EXPECT_NEAR(std::fabs(lines[2]->GetPoint().Y - lines[3]->GetPoint().Y), 4, 1e-9);

  TkvDXFDimension* level = doc.Add(TDimDocument::Dimension(0, {0, 0, 0}, {3, 4, 0}, {3, 6, 0}, {1.5, 6.5, 0}));
  EXPECT_EQ(DbTextOf(level)->GetText(), DimMeasurementText(3, level->GetPrecision()));
  TkvDXFDimension* aligned = doc.Add(TDimDocument::Dimension(1, {0, 0, 0}, {3, 4, 0}, {3.8, 3.4, 0}, {2.3, 1.4, 0}));
  EXPECT_EQ(DbTextOf(aligned)->GetText(), DimMeasurementText(5, aligned->GetPrecision()));
}

// The header's point display mode stays as it is, and the definition points on "DEFPOINTS" have no display shape.
// User arrow kinds insert the generated "_USERARROW" head, not a block of the user's.
TEST(DimBlock, PointModeStaysAndUserArrowsAreGenerated)
{
  TDimDocument doc;
  doc.Doc->SetPointDisplayMode(35);
  auto made = TDimDocument::Dimension(1, {0, 0, 0}, {10, 0, 0}, {10, 2, 0}, {5, 2, 0});
  made->SetArrowType(19);
  TkvDXFDimension* dimension = doc.Add(std::move(made));
  EXPECT_EQ(doc.Doc->GetPointDisplayMode(), 35);
  for (const TkvDXFPoint* point : EntitiesOf<TkvDXFPoint>(dimension->GetBlock())) EXPECT_EQ(point->GetShape(), nullptr);
  const auto arrows = DbInsertsNamed(dimension, u"_USERARROW");
  ASSERT_EQ(arrows.size(), 2u);
  const TkvDXFBlock* head = arrows[0]->GetBlock();
  ASSERT_GT(head->GetCount(), 0);
  EXPECT_EQ(head->GetEntity(0)->GetEntType(), ceSolid);
}

// Points and variables from a damaged file: not-a-number and huge coordinates, a huge DIMDEC, a zero arrow size. The
// load completes and every text stays measurable or empty-boxed; nothing hangs.
TEST(DimBlock, DamagedValuesStillLoad)
{
  TDimDocument doc;
  const double nan = std::nan("");
  const TFPoint cases[][4] = {{{0, 0, 0}, {nan, 0, 0}, {10, 2, 0}, {5, 2, 0}},
                              {{0, 0, 0}, {1e300, 0, 0}, {1e300, 1e300, 0}, {5, -1e300, 0}},
                              {{nan, nan, nan}, {nan, nan, nan}, {nan, 1, 0}, {nan, 2, 0}},
                              {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 0}}};
  for (const int32_t flags : {0, 1, 128, 129})
    for (const auto& c : cases) {
      auto made = TDimDocument::Dimension(flags, c[0], c[1], c[2], c[3]);
      made->SetPrecision(1000);
      made->SetArrowSize(0);
      TkvDXFDimension* dimension = doc.Add(std::move(made));
      if (const TkvDXFText* text = DbTextOf(dimension)) {
        const TFRect box = text->GetBox();
        EXPECT_TRUE(IsInvalidBox(box) || (std::isfinite(box.Left) && std::isfinite(box.Top))) << flags;
      }
    }
  EXPECT_EQ(DimMeasurementText(std::nan(""), 2), FloatToStrF(std::nan(""), ffFixed, 7, 2, u','));
  EXPECT_EQ(DimMeasurementText(1.5, 1000).size(), 20u);  // 18 decimals at most
}

// The alignment rule: no turn for alignment 0 or less; an angle in (90, 180) and one in [180, 270] turn half round, so
// that the text reads from left to right; any other angle is the text's.
TEST(DimBlock, AlignmentRuleOfTheTextRotation)
{
  const struct {
    int Align;
    double Angle, Rotation;
  } cases[] = {{0, 45, 0},    {-1, 45, 0},    {1, 0, 0},     {1, 45, 45},     {1, 90, 90},    {1, 90.5, 270.5},
               {1, 179, 359}, {1, 180, 0},    {1, 225, 45},  {1, 270, 90},    {1, 270.5, 270.5}, {1, 359, 359},
               {2, 135, 315}, {2, 200, 20}};
  for (const auto& c : cases)
    EXPECT_EQ(DimTextAlignRotation(c.Align, c.Angle), c.Rotation) << c.Align << " at " << c.Angle;
}

namespace {

// An aligned dimension along AFrom -> ATo (10 apart on a 3-4-5 slope), its dimension line 2 off the measured points.
TObjectPtr<TkvDXFDimension> DbSloped(const TFPoint& AFrom, const TFPoint& ATo)
{
  const TFPoint along{(ATo.X - AFrom.X) / 10, (ATo.Y - AFrom.Y) / 10, 0};
  const TFPoint across{-along.Y, along.X, 0};
  const TFPoint defPoint{ATo.X + 2 * across.X, ATo.Y + 2 * across.Y, 0};
  auto dimension = TDimDocument::Dimension(1, AFrom, ATo, defPoint, {-50, -50, 0});
  dimension->SetTextHeight(kDbTextHeight);
  dimension->SetPrecision(1);
  return dimension;
}

// The middle of a text of the box font as drawn: from its point, the middle of its unturned box (n characters of
// height H run from 0 to n * H along and from -H / 4 to H across) turned by its rotation. Its box must agree.
TFPoint DbTextMiddle(const TkvDXFText* AText)
{
  const double height = AText->GetHeight();
  const double along = AText->GetText().size() * height / 2, across = 0.375 * height;
  const double turn = AText->GetRotation() * 3.14159265358979323846 / 180;
  const TFPoint middle{AText->GetPoint().X + along * std::cos(turn) - across * std::sin(turn),
                       AText->GetPoint().Y + along * std::sin(turn) + across * std::cos(turn), 0};
  const TFRect box = AText->GetBox();
  DbExpectPoint(middle, (box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2, "the box's middle");
  return middle;
}

// Checks a text turned with its dimension line at ARotation: the text's middle where it stands unturned (centred on
// the line's middle, lowered by the font's descent as the horizontal case is), and the line broken where it leaves the
// turned frame, which is the text's width and a gap either side long.
void DbExpectTurnedInside(const TkvDXFDimension* ADimension, double ARotation, double ADescent, double AGap)
{
  const TkvDXFText* text = DbTextOf(ADimension);
  ASSERT_NE(text, nullptr);
  EXPECT_NEAR(text->GetRotation(), ARotation, 1e-9);
  const auto lines = DbMainLines(ADimension);
  const TFPoint s2 = lines[2]->GetPoint(), s3 = lines[3]->GetPoint();
  const TFPoint middle{(s2.X + s3.X) / 2, (s2.Y + s3.Y) / 2, 0};
  const TFPoint centre = DbTextMiddle(text);
  DbExpectPoint(centre, middle.X, middle.Y - ADescent, "the text's middle");
  const TFPoint e2 = lines[2]->GetPoint1(), e3 = lines[3]->GetPoint1();
  const double width = text->GetText().size() * text->GetHeight();
  EXPECT_NEAR(std::hypot(e2.X - e3.X, e2.Y - e3.Y), width + 2 * AGap, 1e-9) << "the break";
  // Both ends on the dimension line, the break centred on the text's middle along it.
  const double length = std::hypot(s2.X - s3.X, s2.Y - s3.Y);
  const TFPoint u{(s2.X - s3.X) / length, (s2.Y - s3.Y) / length, 0};
  for (const TFPoint& end : {e2, e3})
    EXPECT_NEAR((end.X - s3.X) * u.Y - (end.Y - s3.Y) * u.X, 0, 1e-9) << "on the line";
  const double along2 = (e2.X - centre.X) * u.X + (e2.Y - centre.Y) * u.Y;
  const double along3 = (e3.X - centre.X) * u.X + (e3.Y - centre.Y) * u.Y;
  EXPECT_NEAR(along2, -along3, 1e-9) << "the break about the text";
}

}  // namespace

// Text inside along a sloped line (neither DIMTIH nor DIMTOH, and DIMTOH alone): turned by the alignment rule about the
// middle of its frame, so that it stays centred on the dimension line however often it is placed, and the line breaks
// around the turned frame. A line running to the upper left turns the text half round to read from left to right.
TEST(DimBlock, AlignedTextInsideTurnsWithTheLine)
{
  TDimDocument doc;
  const double slope = std::atan2(3.0, 4.0) * 180 / 3.14159265358979323846;
  const struct {
    const char* Name;
    TFPoint From, To;
    int Align;
    double Rotation;
  } cases[] = {{"up to the right", {0, 0, 0}, {8, 6, 0}, 1, slope},
               {"down to the left", {8, 6, 0}, {0, 0, 0}, 1, slope},
               {"up to the left", {8, 0, 0}, {0, 6, 0}, 1, 360 - slope},
               {"DIMTOH alone", {0, 0, 0}, {8, 6, 0}, 2, slope}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto made = DbSloped(c.From, c.To);
    made->SetTextAlign(c.Align);
    TkvDXFDimension* dimension = doc.Add(std::move(made));
    ASSERT_EQ(dimension->GetTextAlign(), c.Align);
    DbExpectTurnedInside(dimension, c.Rotation, kDbDescent, kDbGap);
  }
  // DIMTIH: horizontal inside.
  auto horizontal = DbSloped({0, 0, 0}, {8, 6, 0});
  horizontal->SetTextAlign(0);
  EXPECT_EQ(DbTextOf(doc.Add(std::move(horizontal)))->GetRotation(), 0);
}

// A style with the metric defaults (the header of a metric drawing: DIMTIH and DIMTOH off, text 2.5 high, gap 0.868)
// aligns the text with the line.
TEST(DimBlock, MetricDefaultsAlignTheText)
{
  TDimDocument doc;
  TkvDXFDimensionStyle* standard = doc.Standard();
  TkvDXFEntity* textStyle = standard->GetTextStyle();
  standard->InitProps(&HeadVarsTemplate);
  standard->SetTextStyle(textStyle);
  auto made = TDimDocument::Dimension(1, {0, 0, 0}, {80, 60, 0}, {68, 76, 0}, {-50, -50, 0});
  TkvDXFDimension* dimension = doc.Add(std::move(made));
  EXPECT_EQ(dimension->GetTextAlign(), 1);
  ASSERT_NE(DbTextOf(dimension), nullptr);
  EXPECT_EQ(DbTextOf(dimension)->GetText(), u"100,00");
  EXPECT_NEAR(DbTextOf(dimension)->GetHeight(), 2.5, 1e-12);
  DbExpectTurnedInside(dimension, std::atan2(3.0, 4.0) * 180 / 3.14159265358979323846, 2.5 * 0.25, 0.868);
}

// Text outside on a leader stands horizontal (the alignment rule is not applied there) and clear of its leader: to the
// left of the leader's end it ends a gap before it, on a short leader (up to 15 degrees) as on a landing line, so it
// never covers its own leader or the dimension line. A rotation of the dimension's own turns it about its frame's
// middle.
TEST(DimBlock, TextOutsideStandsClearOfItsLeader)
{
  TDimDocument doc;
  const struct {
    const char* Name;
    TFPoint From, To, DefPoint;
    size_t LeaderLines;
  } cases[] = {{"level, to the left", {0.7, 0, 0}, {0, 0, 0}, {0, 2, 0}, 1},
               {"sloped, to the left", {0.56, 0.42, 0}, {0, 0, 0}, {-1.2, 1.6, 0}, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFPoint unturned{};
    for (const double own : {0.0, 30.0}) {
      auto made = TDimDocument::Dimension(1, c.From, c.To, c.DefPoint, {-50, -50, 0});
      made->SetTextHeight(kDbTextHeight);
      made->SetPrecision(1);
      made->SetTextAlign(1);
      made->SetTextRotation(own);
      TkvDXFDimension* dimension = doc.Add(std::move(made));
      const auto lines = EntitiesOf<TkvDXFLine>(dimension->GetBlock());
      ASSERT_EQ(lines.size(), 4 + c.LeaderLines);
      const TkvDXFText* text = DbTextOf(dimension);
      EXPECT_NEAR(text->GetRotation(), own, 1e-9);
      if (own != 0) {
        // Turned about the middle of the frame it has unturned.
        DbExpectPoint(DbTextMiddle(text), unturned.X, unturned.Y, "turned text's middle");
        continue;
      }
      unturned = DbTextMiddle(text);
      double hang = 1e300;  // the leftmost point of the leader (and landing) lines
      for (size_t i = 0; i < c.LeaderLines; ++i)
        hang = std::min({hang, lines[i]->GetPoint().X, lines[i]->GetPoint1().X});
      EXPECT_NEAR(text->GetBox().Right, hang - kDbGap, 1e-9);
    }
  }
}
