// Generated dimension blocks: when a block is built and under which name, the measurement text, and the geometry of
// every kind as the authoring programs draw it: the dimension line through the definition point along the rotation,
// extension lines DIMEXO off the points and DIMEXE beyond the line, arrow heads at the extension lines cutting the
// line, the text in the middle, and the style's variables (DIMSCALE, suppressions, DIMTAD, DIMTIH, fit).
//
// Every dimension here uses the box font of DimBlockTestDocument.h with a text height of 0.25 (exact in single
// precision): a text of n characters is n * 0.25 wide. The style's other values are the defaults: arrow size 0.18,
// gap 0.09, extension offset 0.0625, extension 0.18, DIMTIH and DIMTOH on, DIMTAD 0.
#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "DimBlockTestDocument.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvLinks.h"
#include "entities/DXFConvArrows.h"
#include "foundation/kvFunctionGeometry.h"

namespace {

using dimblocktest::EntitiesOf;
using dimblocktest::KindsOf;
using dimblocktest::TDimDocument;

constexpr double kDbTextHeight = 0.25;
constexpr double kDbGap = 0.09;
constexpr double kDbArrow = 0.18;
constexpr double kDbExo = 0.0625;
constexpr double kDbExe = 0.18;

bool DbNear(const TFPoint& A, double X, double Y, double ATol = 1e-9)
{
  return std::fabs(A.X - X) <= ATol && std::fabs(A.Y - Y) <= ATol;
}

// A dimension of the kind in AFlags with DXF points 10 (definition point), 13, 14, 15 and 16.
TObjectPtr<TkvDXFDimension> DbDimension(int32_t AFlags, const TFPoint& A10, const TFPoint& A13, const TFPoint& A14,
                                        const TFPoint& A15 = {}, const TFPoint& A16 = {}, double ARotation = 0)
{
  auto dimension = TDimDocument::Dimension(AFlags, A13, A14, A10, {});
  dimension->SetRadDefPoint(A15);
  dimension->SetArcDefPoint(A16);
  dimension->SetDimRotation(ARotation);
  dimension->SetTextHeight(kDbTextHeight);
  return dimension;
}

TkvDXFText* DbTextOf(const TkvDXFDimension* ADimension)
{
  const std::vector<TkvDXFText*> texts = EntitiesOf<TkvDXFText>(ADimension->GetBlock());
  return texts.size() == 1 ? texts[0] : nullptr;
}

struct TDbLine {
  TFPoint A, B;
};

std::vector<TDbLine> DbLines(const TkvDXFDimension* ADimension, bool AVisibleOnly = true)
{
  std::vector<TDbLine> lines;
  for (const TkvDXFLine* line : EntitiesOf<TkvDXFLine>(ADimension->GetBlock()))
    if (!AVisibleOnly || line->GetVisibility()) lines.push_back({line->GetPoint(), line->GetPoint1()});
  return lines;
}

// Whether the block holds a line from P to Q (either way round).
bool DbHasLine(const TkvDXFDimension* ADimension, const TFPoint& P, const TFPoint& Q, double ATol = 1e-9)
{
  for (const TDbLine& l : DbLines(ADimension))
    if ((DbNear(l.A, P.X, P.Y, ATol) && DbNear(l.B, Q.X, Q.Y, ATol)) || (DbNear(l.A, Q.X, Q.Y, ATol) && DbNear(l.B, P.X, P.Y, ATol)))
      return true;
  return false;
}

// The pieces of the block's lines that lie on the line through P along U: their extent along U from P (min, max),
// and how many there are.
struct TDbExtent {
  double Low = 1e300, High = -1e300;
  int Pieces = 0;
};

TDbExtent DbExtentOn(const TkvDXFDimension* ADimension, const TFPoint& P, const TFPoint& U)
{
  TDbExtent extent;
  const auto along = [&](const TFPoint& X) { return (X.X - P.X) * U.X + (X.Y - P.Y) * U.Y; };
  const auto off = [&](const TFPoint& X) { return std::fabs(-(X.X - P.X) * U.Y + (X.Y - P.Y) * U.X); };
  for (const TDbLine& l : DbLines(ADimension)) {
    if (off(l.A) > 1e-9 || off(l.B) > 1e-9) continue;
    ++extent.Pieces;
    extent.Low = std::min({extent.Low, along(l.A), along(l.B)});
    extent.High = std::max({extent.High, along(l.A), along(l.B)});
  }
  return extent;
}

struct TDbArrow {
  TFPoint Tip;
  double Angle;
  UnicodeString Block;
  bool Visible;
};

std::vector<TDbArrow> DbArrows(const TkvDXFDimension* ADimension)
{
  std::vector<TDbArrow> arrows;
  for (const TkvDXFInsert* insert : EntitiesOf<TkvDXFInsert>(ADimension->GetBlock()))
    arrows.push_back({insert->GetPoint(), insert->GetAngle(), insert->GetName(), insert->GetVisibility()});
  return arrows;
}

bool DbHasArrow(const TkvDXFDimension* ADimension, double X, double Y, double AAngle)
{
  for (const TDbArrow& a : DbArrows(ADimension)) {
    double d = std::fmod(std::fabs(a.Angle - AAngle), 360.0);
    if (DbNear(a.Tip, X, Y, 1e-9) && std::min(d, 360 - d) < 1e-6) return true;
  }
  return false;
}

}  // namespace

// A block is generated for a dimension of any kind without a block, or with a generated one; new names skip the
// names in use; a second load refills the same block; a dimension read with a block keeps it as it is.
TEST(DimBlock, WhenAndUnderWhichNameABlockIsBuilt)
{
  TDimDocument doc;
  entitiestest::AddBlock(doc.Doc.get(), u"*kvDim0");
  const TFPoint p1{0, 0, 0}, p2{10, 0, 0}, defPoint{10, 2, 0};

  TkvDXFDimension* plain = doc.Add(DbDimension(0, defPoint, p1, p2));
  TkvDXFBlock* block = plain->GetBlock();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetName(), u"*kvDim1");  // "*kvDim0" is taken
  EXPECT_EQ(block->GetFlags() & BlockFlagAnonymous, BlockFlagAnonymous);
  EXPECT_EQ(doc.Doc->BlockByName(u"*kvDim1"), block);
  EXPECT_EQ(doc.Doc->AddedDimensionsCount(), 2);
  EXPECT_EQ(plain->GetPoint().X, 0);
  EXPECT_GT(block->GetCount(), 5);

  for (const int32_t flags : {2, 3, 4, 5, 6, 32, 33, 160}) {
    SCOPED_TRACE(flags);
    TkvDXFBlock* read = entitiestest::AddBlock(doc.Doc.get(), u"READ" + IntToStr(flags));
    auto dimension = DbDimension(flags, defPoint, p1, p2, {5, 5, 0}, {3, 3, 0});
    dimension->SetBlock(read);
    TkvDXFDimension* added = doc.Add(std::move(dimension));
    EXPECT_EQ(added->GetBlock(), read);
    EXPECT_EQ(read->GetCount(), 0);
    const TkvDXFBlock* made = doc.Add(DbDimension(flags, defPoint, p1, p2, {5, 5, 0}, {3, 3, 0}))->GetBlock();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->GetName().find(u"*kvDim"), UnicodeString::npos);
    EXPECT_GT(made->GetCount(), 0);
  }

  const int blocks = doc.Doc->GetSection(csBlocks)->GetCount();
  plain->SetDefPoint({10, 3, 0});
  plain->LoadedByConverter(doc.Doc.get());
  EXPECT_EQ(plain->GetBlock(), block);
  EXPECT_EQ(doc.Doc->GetSection(csBlocks)->GetCount(), blocks);
  EXPECT_TRUE(DbHasLine(plain, {10, kDbExo, 0}, {10, 3 + kDbExe, 0})) << "the second extension line after the second load";
}

// v x DIMLFAC with DIMDEC digits (the numbers themselves: DimTextTest.cpp); "<>" in an override is the measurement, a
// single space no text at all; the override's multi-line codes are read.
TEST(DimBlock, MeasurementTexts)
{
  TDimDocument doc;
  auto measured = [&](double ALength, int ADecimals, double AScale, const UnicodeString& AOverride) {
    auto dimension = DbDimension(1, {ALength, 2, 0}, {0, 0, 0}, {ALength, 0, 0});
    dimension->SetPrecision(ADecimals);
    dimension->SetMeasurementsScale(AScale);
    dimension->SetTextOverride(AOverride);
    const TkvDXFText* text = DbTextOf(doc.Add(std::move(dimension)));
    return text ? text->GetText() : u"(no text)";
  };
  EXPECT_EQ(measured(10.005, 2, 1, u""), u"10.01");
  EXPECT_EQ(measured(10, 1, 2.5, u""), u"25.0");
  EXPECT_EQ(measured(10, 1, 1, u"<> mm"), u"10.0 mm");
  EXPECT_EQ(measured(10, 1, 1, u"%%c10"), ReplaceSpecialTextCodes(u"%%c10"));
  EXPECT_EQ(measured(10, 1, 1, u" "), u"(no text)");
  // An override of multi-line codes (a tolerance stacked after the measurement) as a single line shows it.
  EXPECT_EQ(measured(36.5417, 4, 1, u"\\A1;<>\\S0.01^ 0.02;"), u"36.5417 0.01/ 0.02");
  EXPECT_EQ(measured(2.5, 1, 1, u"{\\H0.7x;<>}\\Pmax"), u"2.5 max");
}

// The linear dimensions drawn wrong before, each with its dimension line through the definition point along its
// rotation, square extension lines from DIMEXO off the points to DIMEXE beyond the line, the arrows at the extension
// lines pointing out, the line cut by the heads and broken around the text in its middle; no line of any other
// direction.
TEST(DimBlock, LinearDimensionsAlongTheirRotation)
{
  const struct {
    const char* What;
    double Rotation;
    TFPoint P10, P13, P14;
    TFPoint E1, E2;  // the dimension line's ends
  } cases[] = {
      {"horizontal", 0, {30, 20, 0}, {0, 0, 0}, {30, 0, 0}, {0, 20, 0}, {30, 20, 0}},
      {"vertical", 90, {-10, -51, 0}, {0, -29, 0}, {0, -51, 0}, {-10, -29, 0}, {-10, -51, 0}},
      {"turned with offset points", 90, {20, 10, 0}, {0, 0, 0}, {5, 10, 0}, {20, 0, 0}, {20, 10, 0}},
      {"horizontal below", 0, {4, -6, 0}, {10, 0, 0}, {0, 3, 0}, {10, -6, 0}, {0, -6, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TDimDocument doc;
    TkvDXFDimension* dimension = doc.Add(DbDimension(0, c.P10, c.P13, c.P14, {}, {}, c.Rotation));
    const double length = std::hypot(c.E2.X - c.E1.X, c.E2.Y - c.E1.Y);
    const TFPoint u = FPointXY((c.E2.X - c.E1.X) / length, (c.E2.Y - c.E1.Y) / length);
    // Every line runs along the rotation or square to it.
    for (const TDbLine& l : DbLines(dimension)) {
      const double dx = l.B.X - l.A.X, dy = l.B.Y - l.A.Y;
      EXPECT_TRUE(std::fabs(dx * u.Y - dy * u.X) < 1e-9 || std::fabs(dx * u.X + dy * u.Y) < 1e-9)
          << "a line of another direction: (" << l.A.X << ", " << l.A.Y << ") - (" << l.B.X << ", " << l.B.Y << ")";
    }
    // The dimension line: two pieces from an arrow size inside each end, around the text.
    const TDbExtent extent = DbExtentOn(dimension, c.E1, u);
    EXPECT_EQ(extent.Pieces, 2);
    EXPECT_NEAR(extent.Low, kDbArrow, 1e-9);
    EXPECT_NEAR(extent.High, length - kDbArrow, 1e-9);
    EXPECT_TRUE(DbHasArrow(dimension, c.E1.X, c.E1.Y, RadiansToDegrees(std::atan2(-u.Y, -u.X)) + 360));
    EXPECT_TRUE(DbHasArrow(dimension, c.E2.X, c.E2.Y, RadiansToDegrees(std::atan2(u.Y, u.X)) + 360));
    // The extension lines, from each point to its end of the dimension line.
    for (const auto& [p, e] : {std::pair{c.P13, c.E1}, std::pair{c.P14, c.E2}}) {
      const double l = std::hypot(e.X - p.X, e.Y - p.Y);
      const TFPoint w = FPointXY((e.X - p.X) / l, (e.Y - p.Y) / l);
      EXPECT_TRUE(DbHasLine(dimension, FPointXY(p.X + w.X * kDbExo, p.Y + w.Y * kDbExo),
                            FPointXY(e.X + w.X * kDbExe, e.Y + w.Y * kDbExe)));
    }
    const TkvDXFText* text = DbTextOf(dimension);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), DimDecimalText(length, dimension->GetPrecision(), u'.', 0));
    EXPECT_TRUE(DbNear(text->GetPoint1(), (c.E1.X + c.E2.X) / 2, (c.E1.Y + c.E2.Y) / 2)) << "the text in the middle";
    EXPECT_EQ(text->GetHAlign(), 1);
    EXPECT_EQ(text->GetVAlign(), 2);
    EXPECT_EQ(text->GetRotation(), 0);  // DIMTIH: horizontal inside
  }
}

// The style's variables: DIMSCALE scales every size; DIMSE1 and DIMSE2 leave out an extension line, DIMSD1 the
// first half of the dimension line and its arrow; DIMTAD 1 with DIMTIH off lifts the text along the line above it
// by the gap and half its height and leaves the line whole; a line running right to left turns the text half round
// to read from the left; user arrow blocks are inserted; ticks leave the line whole.
TEST(DimBlock, StyleVariables)
{
  TDimDocument doc;
  auto scaled = DbDimension(1, {10, 2, 0}, {0, 0, 0}, {10, 0, 0});
  scaled->GetDimensionProperties()->SetScale(2);
  TkvDXFDimension* twice = doc.Add(std::move(scaled));
  EXPECT_TRUE(DbHasLine(twice, {0, 2 * kDbExo, 0}, {0, 2 + 2 * kDbExe, 0}));
  EXPECT_NEAR(DbExtentOn(twice, {0, 2, 0}, {1, 0, 0}).Low, 2 * kDbArrow, 1e-9);
  EXPECT_NEAR(DbTextOf(twice)->GetHeight(), 2 * kDbTextHeight, 1e-9);
  EXPECT_NEAR(DbArrows(twice)[0].Tip.Y, 2, 1e-9);

  auto suppressed = DbDimension(1, {10, 2, 0}, {0, 0, 0}, {10, 0, 0});
  suppressed->SetDIMSE1(true);
  suppressed->SetDIMSD1(true);
  TkvDXFDimension* half = doc.Add(std::move(suppressed));
  EXPECT_FALSE(DbHasLine(half, {0, kDbExo, 0}, {0, 2 + kDbExe, 0}));
  EXPECT_TRUE(DbHasLine(half, {10, kDbExo, 0}, {10, 2 + kDbExe, 0}));
  EXPECT_EQ(DbExtentOn(half, {0, 2, 0}, {1, 0, 0}).Pieces, 1);
  EXPECT_GT(DbExtentOn(half, {0, 2, 0}, {1, 0, 0}).Low, 5);
  for (const TDbArrow& a : DbArrows(half)) EXPECT_EQ(a.Visible, a.Tip.X != 0) << a.Tip.X;

  // Text above a line running from right to left.
  auto above = DbDimension(1, {0, 2, 0}, {10, 0, 0}, {0, 0, 0});
  above->SetTextPosVert(pvAbove);
  above->SetDIMTIH(0);
  TkvDXFDimension* lifted = doc.Add(std::move(above));
  const TDbExtent whole = DbExtentOn(lifted, {10, 2, 0}, {-1, 0, 0});
  EXPECT_EQ(whole.Pieces, 1);
  EXPECT_NEAR(whole.High - whole.Low, 10 - 2 * kDbArrow, 1e-9);
  const TkvDXFText* text = DbTextOf(lifted);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetRotation(), 0);
  const double boxHeight = text->GetBox().Top - text->GetBox().Bottom;
  EXPECT_TRUE(DbNear(text->GetPoint1(), 5, 2 + kDbGap + boxHeight / 2)) << text->GetPoint1().Y;

  // Aligned text on a sloped line reads along it; a vertical one from below.
  auto sloped = DbDimension(1, {-1.6, 1.2, 0}, {0, 0, 0}, {6, 8, 0});
  sloped->SetDIMTIH(0);
  sloped->SetTextPosVert(pvAbove);
  EXPECT_NEAR(DbTextOf(doc.Add(std::move(sloped)))->GetRotation(), RadiansToDegrees(std::atan2(8, 6)), 1e-9);
  auto upright = DbDimension(0, {-3, 0, 0}, {0, 4, 0}, {0, 0, 0}, {}, {}, 90);
  upright->SetDIMTIH(0);
  EXPECT_NEAR(DbTextOf(doc.Add(std::move(upright)))->GetRotation(), 90, 1e-9);

  // A user block as the arrow, and ticks that leave the line whole.
  TkvDXFBlock* own = entitiestest::AddBlock(doc.Doc.get(), u"MYARROW");
  auto user = DbDimension(1, {10, 2, 0}, {0, 0, 0}, {10, 0, 0});
  user->SetDIMBLK(own);
  TkvDXFDimension* withOwn = doc.Add(std::move(user));
  ASSERT_EQ(DbArrows(withOwn).size(), 2u);
  EXPECT_EQ(DbArrows(withOwn)[0].Block, u"MYARROW");
  auto ticks = DbDimension(1, {10, 2, 0}, {0, 0, 0}, {10, 0, 0});
  ticks->SetArrowType(5);
  TkvDXFDimension* ticked = doc.Add(std::move(ticks));
  EXPECT_EQ(DbArrows(ticked)[0].Block, u"_OBLIQUE");
  EXPECT_NEAR(DbExtentOn(ticked, {0, 2, 0}, {1, 0, 0}).Low, 0, 1e-9);
}

// The fit: a dimension too short for its text and arrows keeps the text inside and puts the arrows outside, turned
// in, with a line of one arrow size beyond each head's back; one too short for its text but long enough for the
// arrows puts the text outside beyond the second extension line, past an arrow size, the dimension line reaching it;
// text placed by the user stands where it was put.
TEST(DimBlock, FitOfTextAndArrows)
{
  TDimDocument doc;
  // "1.0000" is 1.5 wide: with its gaps 1.625, with the arrows 1.985.
  TkvDXFDimension* arrowsOut = doc.Add(DbDimension(1, {1.8, 2, 0}, {0, 0, 0}, {1.8, 0, 0}));
  EXPECT_TRUE(DbHasArrow(arrowsOut, 0, 2, 0));
  EXPECT_TRUE(DbHasArrow(arrowsOut, 1.8, 2, 180));
  EXPECT_TRUE(DbHasLine(arrowsOut, {-kDbArrow, 2, 0}, {-2 * kDbArrow, 2, 0}));
  EXPECT_TRUE(DbHasLine(arrowsOut, {1.8 + kDbArrow, 2, 0}, {1.8 + 2 * kDbArrow, 2, 0}));
  EXPECT_TRUE(DbNear(DbTextOf(arrowsOut)->GetPoint1(), 0.9, 2));

  auto shortOne = DbDimension(1, {1, 2, 0}, {0, 0, 0}, {1, 0, 0});
  TkvDXFDimension* textOut = doc.Add(std::move(shortOne));
  EXPECT_TRUE(DbHasArrow(textOut, 0, 2, 180));
  EXPECT_TRUE(DbHasArrow(textOut, 1, 2, 0));
  const TkvDXFText* text = DbTextOf(textOut);
  ASSERT_NE(text, nullptr);
  const double width = text->GetBox().Right - text->GetBox().Left;
  EXPECT_NEAR(text->GetPoint1().X, 1 + kDbArrow + width / 2, 1e-6);
  // The line runs on under the head outside to a gap before the text.
  EXPECT_NEAR(DbExtentOn(textOut, {0, 2, 0}, {1, 0, 0}).High, 1 + kDbArrow - kDbGap, 1e-6);

  auto placed = DbDimension(129, {10, 2, 0}, {0, 0, 0}, {10, 0, 0});
  placed->SetMiddlePoint({3, 2.5, 0});
  EXPECT_TRUE(DbNear(DbTextOf(doc.Add(std::move(placed)))->GetPoint1(), 3, 2.5));
}

// One dimension of each other kind, on points that make the expected geometry plain.
TEST(DimBlock, RadiusDiameterAngularAndOrdinate)
{
  TDimDocument doc;
  // Radius: centre (0, 0), arc point (3, 4); the text outside beyond the arc point by default, on a leader along the
  // radius with a landing line at the text's height.
  TkvDXFDimension* radius = doc.Add(DbDimension(4, {0, 0, 0}, {}, {}, {3, 4, 0}));
  EXPECT_TRUE(DbHasArrow(radius, 3, 4, RadiansToDegrees(std::atan2(-4, -3)) + 360));
  const TkvDXFText* r = DbTextOf(radius);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetText(), u"R5.0000");
  const TFPoint knee = FPointXY(3 + 0.6 * 2 * kDbArrow, 4 + 0.8 * 2 * kDbArrow);
  EXPECT_TRUE(DbHasLine(radius, {3 + 0.6 * kDbArrow, 4 + 0.8 * kDbArrow, 0}, knee, 1e-9));
  EXPECT_NEAR(r->GetPoint1().Y, knee.Y, 1e-9);

  // Diameter: ends (-5, 0) and (5, 0), the text placed inside in the middle: the line across, broken around it,
  // an arrow at each end pointing out.
  auto diameter = DbDimension(128 + 3, {-5, 0, 0}, {}, {}, {5, 0, 0});
  diameter->SetMiddlePoint({0, 0, 0});
  TkvDXFDimension* across = doc.Add(std::move(diameter));
  EXPECT_EQ(DbTextOf(across)->GetText(), ReplaceSpecialTextCodes(u"%%c10.0000"));
  EXPECT_TRUE(DbHasArrow(across, 5, 0, 0));
  EXPECT_TRUE(DbHasArrow(across, -5, 0, 180));
  const TDbExtent line = DbExtentOn(across, {-5, 0, 0}, {1, 0, 0});
  EXPECT_EQ(line.Pieces, 2);
  EXPECT_NEAR(line.Low, kDbArrow, 1e-9);
  EXPECT_NEAR(line.High, 10 - kDbArrow, 1e-9);

  // Angular of two lines: (0, 0)-(10, 0) and (0, 0)-(0, 10), the arc through (3, 3): a quarter arc of radius
  // sqrt(18) from 0 to 90 degrees, cut by the heads, broken by the text; no extension lines (the arc meets the lines).
  TkvDXFDimension* angle = doc.Add(DbDimension(2, {0, 0, 0}, {0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {3, 3, 0}));
  EXPECT_EQ(DbTextOf(angle)->GetText(), ReplaceSpecialTextCodes(u"90%%d"));
  const double radiusOfArc = std::sqrt(18.0);
  const auto arcs = EntitiesOf<TkvDXFArc>(angle->GetBlock());
  ASSERT_EQ(arcs.size(), 2u);
  const double cut = RadiansToDegrees(kDbArrow / radiusOfArc);
  EXPECT_NEAR(arcs[0]->GetRadius(), radiusOfArc, 1e-9);
  EXPECT_NEAR(arcs[0]->GetStartAngle(), cut, 1e-9);
  EXPECT_NEAR(arcs[1]->GetEndAngle(), 90 - cut, 1e-9);
  EXPECT_TRUE(DbLines(angle).empty());
  EXPECT_TRUE(DbNear(DbTextOf(angle)->GetPoint1(), 3, 3, 1e-9));

  // Angular of three points: vertex (0, 0), rays through (2, 0) and (0, 2), the arc through (4, 0) beyond them:
  // extension lines from DIMEXO beyond the points to DIMEXE beyond the arc.
  TkvDXFDimension* three = doc.Add(DbDimension(5, {4, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 0}));
  EXPECT_TRUE(DbHasLine(three, {2 + kDbExo, 0, 0}, {4 + kDbExe, 0, 0}));
  EXPECT_TRUE(DbHasLine(three, {0, 2 + kDbExo, 0}, {0, 4 + kDbExe, 0}));
  EXPECT_EQ(DbTextOf(three)->GetText(), ReplaceSpecialTextCodes(u"90%%d"));

  // Ordinate: origin (0, 0), feature (3, 7), leader end (8, 7) for a Y ordinate: a straight leader and the text a
  // gap beyond it; an X ordinate with its end off the feature's line jogs over two arrow sizes.
  TkvDXFDimension* y = doc.Add(DbDimension(6, {0, 0, 0}, {3, 7, 0}, {8, 7, 0}));
  EXPECT_TRUE(DbHasLine(y, {3 + kDbExo, 7, 0}, {8, 7, 0}));
  const TkvDXFText* yText = DbTextOf(y);
  EXPECT_EQ(yText->GetText(), u"7.0000");
  EXPECT_NEAR(yText->GetPoint1().X, 8 + kDbGap + 1.5 / 2, 1e-6);
  TkvDXFDimension* x = doc.Add(DbDimension(64 + 6, {0, 0, 0}, {3, 7, 0}, {4, 12, 0}));
  EXPECT_EQ(DbTextOf(x)->GetText(), u"3.0000");
  EXPECT_TRUE(DbHasLine(x, {3, 7 + kDbExo, 0}, {3, 12 - 4 * kDbArrow, 0}));
  EXPECT_TRUE(DbHasLine(x, {3, 12 - 4 * kDbArrow, 0}, {4, 12 - 2 * kDbArrow, 0}));
  EXPECT_TRUE(DbHasLine(x, {4, 12 - 2 * kDbArrow, 0}, {4, 12, 0}));
}

// A rotated dimension measures along its rotation: of origins 3 apart across and 4 up, a vertical one (90) 4, a
// horizontal one (0) 3; an aligned one measures straight across, 5.
TEST(DimBlock, ARotatedDimensionMeasuresAlongItsRotation)
{
  TDimDocument doc;
  TkvDXFDimension* upright = doc.Add(DbDimension(0, {5, 4, 0}, {0, 0, 0}, {3, 4, 0}, {}, {}, 90));
  EXPECT_EQ(DbTextOf(upright)->GetText(), DimDecimalText(4, upright->GetPrecision(), u'.', 0));
  TkvDXFDimension* level = doc.Add(DbDimension(0, {3, 6, 0}, {0, 0, 0}, {3, 4, 0}));
  EXPECT_EQ(DbTextOf(level)->GetText(), DimDecimalText(3, level->GetPrecision(), u'.', 0));
  TkvDXFDimension* aligned = doc.Add(DbDimension(1, {3.8, 3.4, 0}, {0, 0, 0}, {3, 4, 0}));
  EXPECT_EQ(DbTextOf(aligned)->GetText(), DimDecimalText(5, aligned->GetPrecision(), u'.', 0));
}

// The header's point display mode stays as it is, and the definition points on "DEFPOINTS" have no display shape.
// A user arrow kind without a block of the user's draws the closed filled head.
TEST(DimBlock, PointModeStaysAndUserArrowsAreGenerated)
{
  TDimDocument doc;
  doc.Doc->SetPointDisplayMode(35);
  auto made = DbDimension(1, {10, 2, 0}, {0, 0, 0}, {10, 0, 0});
  made->SetArrowType(19);
  TkvDXFDimension* dimension = doc.Add(std::move(made));
  EXPECT_EQ(doc.Doc->GetPointDisplayMode(), 35);
  for (const TkvDXFPoint* point : EntitiesOf<TkvDXFPoint>(dimension->GetBlock())) {
    EXPECT_EQ(point->GetShape(), nullptr);
    EXPECT_EQ(GetLinkOrEntityName(point->GetLayer()), u"DEFPOINTS");
  }
  const auto arrows = EntitiesOf<TkvDXFInsert>(dimension->GetBlock());
  ASSERT_EQ(arrows.size(), 2u);
  const TkvDXFBlock* head = arrows[0]->GetBlock();
  ASSERT_GT(head->GetCount(), 0);
  EXPECT_EQ(head->GetEntity(0)->GetEntType(), ceSolid);
}

// Points and variables from a damaged file: not-a-number and huge coordinates, a huge DIMDEC, a zero arrow size, for
// every kind. The load completes and every text stays measurable or empty-boxed; nothing hangs.
TEST(DimBlock, DamagedValuesStillLoad)
{
  TDimDocument doc;
  const double nan = std::nan("");
  const TFPoint cases[][4] = {{{0, 0, 0}, {nan, 0, 0}, {10, 2, 0}, {5, 2, 0}},
                              {{0, 0, 0}, {1e300, 0, 0}, {1e300, 1e300, 0}, {5, -1e300, 0}},
                              {{nan, nan, nan}, {nan, nan, nan}, {nan, 1, 0}, {nan, 2, 0}},
                              {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 0}}};
  for (const int32_t flags : {0, 1, 2, 3, 4, 5, 6, 7, 70, 128, 129, 130, 131})
    for (const auto& c : cases) {
      auto made = DbDimension(flags, c[2], c[0], c[1], c[3], c[3], flags == 0 ? nan : 0);
      made->SetMiddlePoint(c[3]);
      made->SetPrecision(1000);
      made->SetArrowSize(0);
      TkvDXFDimension* dimension = doc.Add(std::move(made));
      if (const TkvDXFText* text = DbTextOf(dimension)) {
        const TFRect box = text->GetBox();
        EXPECT_TRUE(IsInvalidBox(box) || (std::isfinite(box.Left) && std::isfinite(box.Top))) << flags;
      }
    }
  EXPECT_EQ(DimDecimalText(std::nan(""), 2, u'.', 0), FloatToStrF(std::nan(""), ffFixed, 15, 2, u'.'));
  EXPECT_EQ(DimDecimalText(1.5, 1000, u'.', 0).size(), 20u);  // 18 decimals at most
}
