// The text entity's geometry: start points, boxes and matrices of texts in every justification through an SHX font
// and through a TrueType face, aligned and fit texts, mirrored texts, the guarded divisions, and the outlines.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "SHXTestFonts.h"
#include "TextTestDocument.h"
#include "foundation/kvFunctionGeometry.h"
#include "text/MVFont.h"

using texttest::IsSoundBox;
using texttest::TTextDocument;

namespace {

constexpr double Eps = 1e-9;

void ExpectBox(const TFRect& A, double L, double T, double R, double B, double Tol = Eps)
{
  EXPECT_NEAR(A.Left, L, Tol);
  EXPECT_NEAR(A.Top, T, Tol);
  EXPECT_NEAR(A.Right, R, Tol);
  EXPECT_NEAR(A.Bottom, B, Tol);
}

void ExpectPoint(const TFPoint& A, double X, double Y, double Z = 0, double Tol = Eps)
{
  EXPECT_NEAR(A.X, X, Tol);
  EXPECT_NEAR(A.Y, Y, Tol);
  EXPECT_NEAR(A.Z, Z, Tol);
}

}  // namespace

// "HI" in the test font: two glyphs advancing by 8 on a grid with above 8 and below 2. At height 10 a shape unit is
// 10 / 8 = 1.25 drawing units: the text is 20 wide, 10 above and 2.5 below its baseline.
TEST(TextGeometry, SHXJustifications)
{
  TTextDocument d;
  struct Case {
    uint8_t H, V;
    double StartX, StartY;  // from the second point (200, 50), or the insertion point (100, 50) for left/baseline
  };
  const Case cases[] = {
      {0, 0, 100, 50},          // left, baseline: the insertion point
      {1, 0, 200 - 10, 50},     // centre
      {2, 0, 200 - 20, 50},     // right
      {4, 0, 200 - 10, 50 - 5}, // middle: centred on half the height
      {0, 1, 200, 50 + 10.0 / 3}, {1, 1, 200 - 10, 50 + 10.0 / 3}, {2, 1, 200 - 20, 50 + 10.0 / 3},  // bottom
      {0, 2, 200, 50 - 5},      {1, 2, 200 - 10, 50 - 5},        {2, 2, 200 - 20, 50 - 5},         // middle
      {0, 3, 200, 50 - 10},     {1, 3, 200 - 10, 50 - 10},       {2, 3, 200 - 20, 50 - 10},        // top
  };
  for (const Case& c : cases) {
    TkvDXFText* text = d.AddText(u"HI", d.Standard, {100, 50, 0}, 10);
    text->SetHAlign(c.H);
    text->SetVAlign(c.V);
    text->SetPoint1({200, 50, 0});
    d.Doc->Loads(text);
    SCOPED_TRACE(testing::Message() << "HAlign " << int(c.H) << " VAlign " << int(c.V));
    EXPECT_FALSE(text->GetWinFont());
    EXPECT_EQ(text->GetSHXFont(), u"qtest.shx");
    ExpectPoint(text->GetStartPoint(), c.StartX, c.StartY);
    ExpectBox(text->GetBox(), c.StartX, c.StartY + 10, c.StartX + 20, c.StartY - 2.5);
    // Glyph space (already at the height) to the drawing: a translation to the start point.
    const TFMatrix& m = text->GetMatrix();
    ExpectPoint(m.EX, 1, 0);
    ExpectPoint(m.EY, 0, 1);
    ExpectPoint(m.E0, c.StartX, c.StartY);
  }
}

TEST(TextGeometry, SHXRotationObliqueAndWidthFactorMatrix)
{
  TTextDocument d;
  TkvDXFText* text = d.AddText(u"HI", d.Standard, {100, 50, 0}, 10);
  text->SetRotation(90);
  text->SetObliqueAngle(30);
  text->SetScale(2);
  d.Doc->Loads(text);
  // Shear tan 30° / 2, then X times 2, then a quarter turn, then the start point.
  const double t = std::tan(M_PI / 6);
  const TFMatrix& m = text->GetMatrix();
  ExpectPoint(m.EX, 0, 2);
  ExpectPoint(m.EY, -1, t);
  ExpectPoint(m.E0, 100, 50);
  // The glyph box x 0..20, y -2.5..10 maps to (100 - y, 50 + 2x + t y).
  ExpectBox(text->GetBox(), 90, 50 + 40 + 10 * t, 102.5, 50 - 2.5 * t);
}

TEST(TextGeometry, AlignedAndFitTexts)
{
  TTextDocument d;
  // Aligned: from (100, 50) to (140, 80), 50 long against a natural width of 20: the height grows by 2.5, the width
  // factor stays 1, the text turns to the direction of the second point.
  TkvDXFText* aligned = d.AddText(u"HI", d.Standard, {100, 50, 0}, 10);
  aligned->SetHAlign(3);
  aligned->SetPoint1({140, 80, 0});
  aligned->SetScale(3);
  d.Doc->Loads(aligned);
  EXPECT_NEAR(aligned->GetHeight(), 25, 1e-5);
  EXPECT_EQ(aligned->GetScale(), 1);
  EXPECT_NEAR(aligned->GetRotation(), std::atan2(30, 40) * 180 / M_PI, 1e-5);
  ExpectPoint(aligned->GetStartPoint(), 100, 50);
  // The glyph box x 0..50, y -6.25..25 turned by (cos, sin) = (0.8, 0.6) about (100, 50).
  ExpectBox(aligned->GetBox(), 100 - 15, 50 + 50, 100 + 43.75, 50 - 5, 1e-4);
  // Fit: from (100, 50) to (140, 50), 40 long: the height stays, the width factor becomes 2.
  TkvDXFText* fit = d.AddText(u"HI", d.Standard, {100, 50, 0}, 10);
  fit->SetHAlign(5);
  fit->SetPoint1({140, 50, 0});
  fit->SetRotation(33);
  d.Doc->Loads(fit);
  EXPECT_EQ(fit->GetHeight(), 10);
  EXPECT_EQ(fit->GetScale(), 2);
  EXPECT_EQ(fit->GetRotation(), 0);
  ExpectBox(fit->GetBox(), 100, 60, 140, 47.5);
  // Loading again changes nothing: what the justification stores comes out the same.
  for (TkvDXFText* text : {aligned, fit}) {
    const TFRect box = text->GetBox();
    const double height = text->GetHeight(), scale = text->GetScale(), rotation = text->GetRotation();
    d.Doc->Loads(text);
    EXPECT_EQ(text->GetHeight(), height);
    EXPECT_EQ(text->GetScale(), scale);
    EXPECT_EQ(text->GetRotation(), rotation);
    ExpectBox(text->GetBox(), box.Left, box.Top, box.Right, box.Bottom, 1e-4);
  }
  // Coinciding points give no stretch: the text keeps its size at the insertion point.
  TkvDXFText* collapsed = d.AddText(u"HI", d.Standard, {100, 50, 0}, 10);
  collapsed->SetHAlign(5);
  collapsed->SetPoint1({100, 50, 0});
  d.Doc->Loads(collapsed);
  EXPECT_EQ(collapsed->GetScale(), 1);
  ExpectBox(collapsed->GetBox(), 100, 60, 120, 47.5);
}

TEST(TextGeometry, JustificationWithoutSecondPointIsLeftBaseline)
{
  TTextDocument d;
  TkvDXFText* text = d.AddText(u"HI", d.Standard, {100, 50, 0}, 10);
  text->SetHAlign(2);
  text->SetVAlign(3);
  d.Doc->Loads(text);
  EXPECT_EQ(text->GetHAlign(), 0);
  EXPECT_EQ(text->GetVAlign(), 0);
  ExpectPoint(text->GetStartPoint(), 100, 50);
  ExpectBox(text->GetBox(), 100, 60, 120, 47.5);
  // No layer: the layer "0"; no line type: BYLAYER.
  ASSERT_NE(text->GetLayer(), nullptr);
  EXPECT_EQ(text->GetLayer()->GetName(), u"0");
  ASSERT_NE(text->GetLineType(), nullptr);
  EXPECT_EQ(text->GetLineType()->GetName(), u"BYLAYER");
}

TEST(TextGeometry, MirroredTextsStayOnTheirAlignmentPoint)
{
  TTextDocument d;
  struct Case {
    bool Backward, UpsideDown, StyleBackward;
    uint8_t H;
    double L, T, R, B;
  };
  const Case cases[] = {
      {true, false, false, 0, 80, 60, 100, 47.5},    // reads leftwards from the insertion point
      {true, false, false, 1, 190, 60, 210, 47.5},   // centred on the second point
      {true, false, false, 2, 200, 60, 220, 47.5},   // its end (on the left) on the second point
      {false, false, true, 1, 190, 60, 210, 47.5},   // the style's flag mirrors the same way
      {false, true, false, 0, 100, 52.5, 120, 40},   // hangs below the baseline
      {true, true, false, 0, 80, 52.5, 100, 40},     // both: half a turn about the insertion point
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Backward << c.UpsideDown << c.StyleBackward << int(c.H));
    d.Standard->SetBackward(c.StyleBackward);
    TkvDXFText* text = d.AddText(u"HI", d.Standard, {100, 50, 0}, 10);
    text->SetBackward(c.Backward);
    text->SetUpsideDown(c.UpsideDown);
    text->SetHAlign(c.H);
    text->SetPoint1({200, 50, 0});
    d.Doc->Loads(text);
    ExpectBox(text->GetBox(), c.L, c.T, c.R, c.B);
    EXPECT_EQ(text->GetGeneration(), (c.Backward ? 2 : 0) + (c.UpsideDown ? 4 : 0));
  }
  d.Standard->SetBackward(false);
  // An aligned text mirrored by a backward flag is not stretched: it ends at its second point.
  TkvDXFText* aligned = d.AddText(u"HI", d.Standard, {100, 50, 0}, 10);
  aligned->SetBackward(true);
  aligned->SetHAlign(3);
  aligned->SetPoint1({300, 50, 0});
  d.Doc->Loads(aligned);
  EXPECT_EQ(aligned->GetHeight(), 10);
  ExpectBox(aligned->GetBox(), 280, 60, 300, 47.5);
}

TEST(TextGeometry, ExtrusionCarriesTheStartPoint)
{
  TTextDocument d;
  // Extrusion (0, 0, -1): object X is world -X.
  TkvDXFText* text = d.AddText(u"HI", d.Standard, {10, 5, 0}, 10);
  text->SetExtrusion({0, 0, -1});
  d.Doc->Loads(text);
  ExpectPoint(text->GetStartPoint(), -10, 5);
  ExpectBox(text->GetBox(), -30, 15, -10, 2.5);
  ExpectPoint(text->GetMatrix().EX, -1, 0);
  ExpectPoint(text->GetMatrix().EY, 0, 1);
}

TEST(TextGeometry, NothingThatIsNotANumberReachesBoxOrMatrix)
{
  TTextDocument d;
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const double textSize = d.Doc->HeadVarStruct().TextSize;
  // Heights that are no size become the header's text size.
  for (const double h : {0.0, -3.0, nan, inf}) {
    TkvDXFText* text = d.AddText(u"HI", d.Standard, {0, 0, 0}, h);
    d.Doc->Loads(text);
    EXPECT_NEAR(text->GetHeight(), textSize, 1e-6) << h;
    ExpectBox(text->GetBox(), 0, textSize, 2 * textSize, -textSize / 4, 1e-6);
  }
  // An oblique angle with a width factor of 0: the shear cannot be had and is left out; the text has no width. (The
  // after-load sequence repairs such a width of a file's text first, RepairReadValues: the geometry step alone here.)
  for (TkvDXFStyle* style : {d.Standard, d.DejaVu}) {
    TkvDXFText* flat = d.AddText(u"HI", style, {0, 0, 0}, 10);
    flat->SetObliqueAngle(30);
    flat->SetScale(0);
    flat->Loaded(d.Doc.get());
    EXPECT_EQ(flat->GetMatrix().EY.X, 0);
    EXPECT_EQ(flat->GetMatrix().EX.X, 0);
    EXPECT_TRUE(IsSoundBox(flat->GetBox()));
    EXPECT_FALSE(IsInvalidBox(flat->GetBox()));
    EXPECT_NEAR(flat->GetBox().Right - flat->GetBox().Left, 0, 1e-9);
    EXPECT_FALSE(flat->IsOnePixelOptimisationValid());
  }
  // Values that are not numbers leave the empty box and the identity matrix.
  struct Case {
    TFPoint Point;
    double Rotation, Scale;
  };
  const Case cases[] = {{{nan, 0, 0}, 0, 1}, {{0, 0, 0}, nan, 1}, {{0, 0, 0}, 0, nan}, {{inf, 0, 0}, 0, 1}};
  for (TkvDXFStyle* style : {d.Standard, d.DejaVu}) {
    for (const Case& c : cases) {
      TkvDXFText* text = d.AddText(u"HI", style, c.Point, 10);
      text->SetRotation(c.Rotation);
      text->SetScale(c.Scale);
      text->Loaded(d.Doc.get());
      EXPECT_TRUE(IsInvalidBox(text->GetBox()));
      EXPECT_TRUE(IsSoundBox(text->GetBox()));
      const TFMatrix& m = text->GetMatrix();
      EXPECT_EQ(m.EX.X, 1);
      EXPECT_EQ(m.E0.X, 0);
    }
  }
  // Blank and empty texts have no geometry.
  for (const UnicodeString s : {u"", u"   "}) {
    TkvDXFText* text = d.AddText(s, d.Standard, {0, 0, 0}, 10);
    d.Doc->Loads(text);
    EXPECT_TRUE(IsInvalidBox(text->GetBox()));
    EXPECT_TRUE(text->GetIsEmpty());
  }
}

TEST(TextGeometry, SHXOutlines)
{
  TTextDocument d;
  TkvDXFText* text = d.AddText(u"I", d.Standard, {100, 50, 0}, 10);
  d.Doc->Loads(text);
  // "I" is one stroke from (3, 0) to (3, 8) in shape units.
  TkvLinesOutline strokes;
  TkvIntegerList counts, pairs;
  ASSERT_TRUE(text->GetSHXLinesEx(d.Doc->SHXFonts(), &strokes, d.Doc->GetCodePage(), &counts, &pairs, nullptr));
  ASSERT_EQ(strokes.size(), 1u);
  ASSERT_EQ(strokes[0].size(), 2u);
  ExpectPoint(strokes[0][0], 103.75, 50);
  ExpectPoint(strokes[0][1], 103.75, 60);
  ASSERT_EQ(counts.Count(), 1);
  EXPECT_EQ(counts[0], 2);
  ASSERT_EQ(pairs.Count(), 4);
  EXPECT_EQ(pairs[0], 104);
  EXPECT_EQ(pairs[1], 50);
  EXPECT_EQ(pairs[3], 60);
  // A further matrix is applied after the text's own.
  const TFMatrix twice = ScaleMatrix(2, 2, 1);
  TkvLinesOutline scaled;
  ASSERT_TRUE(text->GetSHXLinesEx(d.Doc->SHXFonts(), &scaled, 0, nullptr, nullptr, &twice));
  ExpectPoint(scaled[0][1], 207.5, 120);
  // "O" is a full circle of bulge arcs: each arc in the library's circle-part count of steps.
  TkvDXFText* circle = d.AddText(u"O", d.Standard, {0, 0, 0}, 8);
  d.Doc->Loads(circle);
  TkvLinesOutline round;
  ASSERT_TRUE(circle->GetSHXLinesEx(d.Doc->SHXFonts(), &round, 0, nullptr, nullptr, nullptr));
  ASSERT_EQ(round.size(), 1u);
  EXPECT_GT(round[0].size(), 8u);
  for (const TFPoint& p : round[0]) EXPECT_NEAR(std::hypot(p.X - 3, p.Y - 4), 3, 1e-6);
}

// DejaVu Sans (2048 units to the em): cell ascent 1901 and descent 483, the height of "H" 1493 units, the advances
// of "H" 1540 and of "I" 604. Glyphs are taken at a cell of 5472 units with advances rounded there, and scaled so that
// the reference character "H" is as high as the text.
constexpr double DejaVuCell = 5472.0 / (1901 + 483);
constexpr double DejaVuHI = 3535 + 1386;  // round(1540 * DejaVuCell) + round(604 * DejaVuCell)
double DejaVuWidth(double AHeight) { return DejaVuHI * AHeight / (1493 * DejaVuCell); }

TEST(TextGeometry, TrueTypeJustifications)
{
  TTextDocument d;
  const double w = DejaVuWidth(10), tol = 1e-5;
  struct Case {
    uint8_t H, V;
    double L, T;  // the box is w wide and 10 high from (L, T) down, "HI" having no descender
  };
  const Case cases[] = {
      {0, 0, 100, 60},     {1, 0, 200 - w / 2, 60},         {2, 0, 200 - w, 60},         {4, 0, 200 - w / 2, 55},
      {0, 1, 200, 60 + 10.0 / 3}, {1, 2, 200 - w / 2, 55}, {2, 3, 200 - w, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "HAlign " << int(c.H) << " VAlign " << int(c.V));
    TkvDXFText* text = d.AddText(u"HI", d.DejaVu, {100, 50, 0}, 10);
    text->SetHAlign(c.H);
    text->SetVAlign(c.V);
    text->SetPoint1({200, 50, 0});
    d.Doc->Loads(text);
    EXPECT_TRUE(text->GetWinFont());
    EXPECT_EQ(text->GetFont().Name(), u"DejaVu Sans");
    EXPECT_FALSE(text->GetTextFlags().Contains(itfUseDefaultFont));
    ExpectBox(text->GetBox(), c.L, c.T, c.L + w, c.T - 10, tol);
    // Cell units to the drawing: the height over the cell height of "H".
    const double k = 10 / (1493 * DejaVuCell);
    ExpectPoint(text->GetMatrix().EX, k, 0, 0, 1e-9);
    ExpectPoint(text->GetMatrix().EY, 0, k, 0, 1e-9);
  }
  // Aligned to twice the natural width: twice the height; fit: twice the width factor.
  TkvDXFText* aligned = d.AddText(u"HI", d.DejaVu, {100, 50, 0}, 10);
  aligned->SetHAlign(3);
  aligned->SetPoint1({100 + 2 * w, 50, 0});
  d.Doc->Loads(aligned);
  EXPECT_NEAR(aligned->GetHeight(), 20, tol);
  EXPECT_EQ(aligned->GetScale(), 1);
  ExpectBox(aligned->GetBox(), 100, 70, 100 + 2 * w, 50, 1e-4);
  TkvDXFText* fit = d.AddText(u"HI", d.DejaVu, {100, 50, 0}, 10);
  fit->SetHAlign(5);
  fit->SetPoint1({100, 50 + 2 * w, 0});
  d.Doc->Loads(fit);
  EXPECT_EQ(fit->GetHeight(), 10);
  EXPECT_NEAR(fit->GetScale(), 2, tol);
  EXPECT_EQ(fit->GetRotation(), 90);
  ExpectBox(fit->GetBox(), 90, 50 + 2 * w, 100, 50, 1e-4);
  // A TrueType text both backward and upside down turns by half a turn on top of its two mirrors: it reads as plain
  // text. The stored rotation stays as it was.
  TkvDXFText* both = d.AddText(u"HI", d.DejaVu, {100, 50, 0}, 10);
  both->SetGeneration(6);
  d.Doc->Loads(both);
  d.Doc->Loads(both);
  EXPECT_EQ(both->GetRotation(), 0);
  ExpectBox(both->GetBox(), 100, 60, 100 + w, 50, tol);
  // Backward alone mirrors.
  TkvDXFText* backward = d.AddText(u"HI", d.DejaVu, {100, 50, 0}, 10);
  backward->SetBackward(true);
  d.Doc->Loads(backward);
  ExpectBox(backward->GetBox(), 100 - w, 60, 100, 50, tol);
}

TEST(TextGeometry, TrueTypeFacesAndTheSubstitute)
{
  TTextDocument d;
  // A ".ttf" file the font table does not know: the substitute "Arial" (the metric alias Liberation Sans here) draws
  // the text, and the text keeps needing the substitute.
  TkvDXFStyle* missing = d.AddStyle(u"MISSINGTT", u"nosuch.ttf");
  TkvDXFText* text = d.AddText(u"%%c H", missing, {0, 0, 0}, 10);
  d.Doc->Loads(text);
  EXPECT_TRUE(text->GetTextFlags().Contains(itfUseDefaultFont));
  EXPECT_EQ(text->GetFont().Name(), u"Arial");
  EXPECT_FALSE(IsInvalidBox(text->GetBox()));
  // Liberation Sans has no empty-set sign: the diameter sign becomes the O with stroke. DejaVu Sans has one.
  EXPECT_EQ(text->GetUnicodeText(), u"\u00D8 H");
  TkvDXFText* dejavu = d.AddText(u"%%c H", d.DejaVu, {0, 0, 0}, 10);
  d.Doc->Loads(dejavu);
  EXPECT_EQ(dejavu->GetUnicodeText(), u"\u2205 H");
  // The document's hook chooses another substitute.
  d.Doc->SetOnFindFont([](TkvDXFEntity*, TkvDXFConverter*, bool, const UnicodeString&, UnicodeString& ANew) {
    ANew = u"DejaVu Sans";
  });
  d.Doc->Loads(text);
  EXPECT_EQ(text->GetFont().Name(), u"DejaVu Sans");
  d.Doc->SetOnFindFont(nullptr);
  // An SHX style in a document that does not draw with SHX fonts: a face that is not TrueType gets the substitute.
  d.Doc->SetUseSHXFonts(false);
  TkvDXFText* shx = d.AddText(u"HI", d.Standard, {0, 0, 0}, 10);
  d.Doc->Loads(shx);
  EXPECT_FALSE(shx->GetWinFont());
  EXPECT_TRUE(shx->GetTextFlags().Contains(itfUseDefaultFont));
  EXPECT_EQ(shx->GetFont().Name(), u"Arial");
  EXPECT_FALSE(IsInvalidBox(shx->GetBox()));
  d.Doc->SetUseSHXFonts(true);
  // An explicit SHX font draws a text of a TrueType style with that font; ending the explicit font gives the text
  // its style's face again.
  TkvDXFText* explicitFont = d.AddText(u"HI", d.DejaVu, {0, 0, 0}, 10);
  explicitFont->SetFontName(u"qtest.shx");
  d.Doc->Loads(explicitFont);
  EXPECT_FALSE(explicitFont->GetWinFont());
  EXPECT_EQ(explicitFont->GetSHXFont(), u"qtest.shx");
  ExpectBox(explicitFont->GetBox(), 0, 10, 20, -2.5);
  explicitFont->SetFontName(u"");
  d.Doc->Loads(explicitFont);
  EXPECT_TRUE(explicitFont->GetWinFont());
  ExpectBox(explicitFont->GetBox(), 0, 10, DejaVuWidth(10), 0, 1e-5);
}

TEST(TextGeometry, BigFontAndImportMode)
{
  TTextDocument d;
  shxtest::WriteFont(d.FontFolder() / "qbig.shx", shxtest::BigFont());
  TkvDXFStyle* big = d.Doc->StyleByName(u"BIG");
  big->SetPrimaryFont(u"qtest.shx");
  big->SetBigFont(u"qbig.shx");
  d.Doc->Loads(big);
  // "\M+" carries the big font's own code for an SHX text; the style's record draws it (the text has no SHX font of
  // its own). The big font (above 16) sets the size: "A" grows to its scale, both advance by 16 units of h / 16.
  TkvDXFText* text = d.AddText(u"A\\M+18341", big, {0, 0, 0}, 8);
  d.Doc->Loads(text);
  EXPECT_TRUE(text->GetOwnFontName().empty());
  EXPECT_TRUE(text->GetSHXText().empty());
  EXPECT_EQ(text->GetSHXUnicodeText(), u"A\u8341");
  ExpectBox(text->GetBox(), 0, 8, 16, -2);
  // Import mode decodes its own "%%" codes in the text, and a TrueType text measures the wide text as its text.
  d.Doc->SetImportMode(imImport);
  TkvDXFText* shx = d.AddText(u"%%220X", d.Standard, {0, 0, 0}, 8);
  d.Doc->Loads(shx);
  EXPECT_EQ(shx->GetText(), u"UX");
  TkvDXFText* tt = d.AddText(u"%%065%%179", d.DejaVu, {0, 0, 0}, 8);
  d.Doc->Loads(tt);
  EXPECT_EQ(tt->GetText(), u"A?");
  EXPECT_TRUE(tt->GetUnicodeText().empty());
  EXPECT_FALSE(IsInvalidBox(tt->GetBox()));
  d.Doc->SetImportMode(imView);
}

TEST(TextGeometry, StyleReappliesItselfWhenItChanges)
{
  TTextDocument d;
  TkvDXFStyle* fixed = d.AddStyle(u"FIXED", u"qtest.shx");
  fixed->SetFixedHeight(5);
  fixed->SetWidthFactor(0.75f);
  fixed->SetObliqueAngle(-10);
  TkvDXFText* text = d.AddText(u"HI", d.Standard, {0, 0, 0}, 10);
  text->SetScale(2);
  // A new style: its oblique angle, width factor and fixed height.
  text->SetStyle(fixed);
  EXPECT_EQ(text->GetHeight(), 5);
  EXPECT_EQ(text->GetScale(), 0.75);
  EXPECT_FLOAT_EQ(text->GetObliqueAngle(), 170);
  // Silently: the text keeps its own values; applying the style it has re-applies it.
  text->SetHeight(10);
  text->SetStyleSilent(d.Standard);
  text->SetStyleSilent(fixed);
  EXPECT_EQ(text->GetHeight(), 10);
  text->ApplyStyle(fixed);
  EXPECT_EQ(text->GetHeight(), 5);
  // A text read without a style takes STANDARD at load and keeps its own width factor.
  TkvDXFText* plain = d.AddText(u"HI", nullptr, {0, 0, 0}, 10);
  plain->SetScale(0.5);
  d.Doc->Loads(plain);
  EXPECT_EQ(plain->GetStyle(), d.Standard);
  EXPECT_EQ(plain->GetScale(), 0.5);
  ExpectBox(plain->GetBox(), 0, 10, 10, -2.5);
  // A placeholder style is resolved in the STYLE table without re-applying the style.
  TObjectPtr<TkvLinkObject> link(new TkvLinkObject(u"FIXED"));
  TkvDXFText* read = d.AddText(u"HI", nullptr, {0, 0, 0}, 10);
  read->SetStyle(link.get());
  EXPECT_EQ(read->GetEntityTextStyle(), link.get());
  read->ResolveLinks(d.Doc.get());
  EXPECT_EQ(read->GetStyle(), fixed);
  EXPECT_EQ(read->GetHeight(), 10);
  // A new text of a document's text, as it is (no special codes replaced: "%%" without digits is dropped), and the
  // geometry again; a text without a document is left alone.
  plain->DoNewText(u"%%dHI");
  EXPECT_EQ(plain->GetText(), u"%%dHI");
  EXPECT_EQ(plain->GetUnicodeText(), u"dHI");
  ExpectBox(plain->GetBox(), 0, 10, 15, -2.5);
  TObjectPtr<TkvDXFText> loose(new TkvDXFText());
  loose->DoNewText(u"x");
  EXPECT_TRUE(loose->GetText().empty());
}

TEST(TextGeometry, BaseForCallersThatDrawWithAFont)
{
  TTextDocument d;
  TkvDXFText* text = d.AddText(u"HI", d.Standard, {10, 20, 0}, 10);
  text->SetPoint1({50, 20, 0});
  TFPoint base, start;
  double height = 10;
  text->GetBase(base, start, height, 20);
  ExpectPoint(base, 10, 20);
  ExpectPoint(start, 0, 8);
  text->SetHAlign(1);
  text->SetVAlign(2);
  text->GetBase(base, start, height, 20);
  ExpectPoint(base, 50, 20);
  ExpectPoint(start, -10, 5);
  // Aligned: from the insertion point, the height scaled to the distance.
  text->SetHAlign(3);
  text->SetVAlign(0);
  text->GetBase(base, start, height, 20);
  ExpectPoint(base, 10, 20);
  EXPECT_EQ(height, 20);
  EXPECT_EQ(text->GetHeight(), 20);
  // A width of 0 is no width: nothing is scaled.
  height = 10;
  text->GetBase(base, start, height, 0);
  EXPECT_EQ(height, 10);
}

TEST(TextGeometry, PolylinesOfATextComeFromItsSHXOrTrueTypeFont)
{
  texttest::TTextDocument d;
  TkvDXFText* shx = d.AddText(u"HI", d.Standard, {10, 20, 0}, 8);
  TkvDXFText* ttf = d.AddText(u"HI", d.DejaVu, {10, 20, 0}, 8);
  d.Doc->Loads(shx);
  d.Doc->Loads(ttf);
  const auto within = [](const TkvLinesOutline& AList, const TFRect& ABox) {
    for (const auto& line : AList)
      for (const TFPoint& p : line)
        if (p.X < ABox.Left - 1e-6 || p.X > ABox.Right + 1e-6 || p.Y < ABox.Bottom - 1e-6 || p.Y > ABox.Top + 1e-6)
          return false;
    return true;
  };
  TkvLinesOutline strokes;
  EXPECT_EQ(GetTextPolylines(d.Doc.get(), shx, strokes), 1);
  ASSERT_FALSE(strokes.empty());
  EXPECT_TRUE(within(strokes, shx->GetBox()));

  TkvLinesOutline contours;
  EXPECT_EQ(GetTextPolylines(d.Doc.get(), ttf, contours), 2);
  ASSERT_GE(contours.size(), 2u);  // the outlines of "H" and "I"
  EXPECT_TRUE(within(contours, ttf->GetBox()));

  TkvLinesOutline none;
  EXPECT_EQ(GetTextPolylines(nullptr, shx, none), 0);
  EXPECT_EQ(GetTextPolylines(d.Doc.get(), nullptr, none), 0);
  EXPECT_TRUE(none.empty());
}
