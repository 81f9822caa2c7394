// Dash patterns with text and shape elements: their outlines through test-made SHX fonts and a TrueType face, the
// boxes that grow MaxSizeOfPatterns, laying the outlines along lines and curves, and the outline point cap.
#include "kvLinesFontsTest.h"

#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConvRoutines.h"
#include "document/kvLinesOutlines.h"
#include "foundation/kvFunctionGeometry.h"
#include "support/SHXWriter.h"

namespace fs = std::filesystem;

namespace ltest {

KV_IMPLEMENT_CLASS(TTestTextStyle, TkvDXFPenTableItem)

namespace {

constexpr uint8_t PenDown = 1, PenUp = 2, Move = 8, BulgeMove = 12;
constexpr uint8_t B(int v) { return static_cast<uint8_t>(static_cast<int8_t>(v)); }

qtest::SHXBytes TextFontBytes()
{
  return qtest::BuildSHXShapes({
      qtest::SHXFontInfo("pattern test font", 8, 2),
      {'I', "uci", {PenUp, Move, 2, 0, PenDown, Move, 0, 8, PenUp, Move, 2, B(-8), 0}},
      {'L', "ucl", {PenUp, Move, 1, 8, PenDown, Move, 0, B(-8), Move, 4, 0, PenUp, Move, 1, 0, 0}},
      {'C', "ucc", {PenUp, Move, 4, 8, PenDown, BulgeMove, 0, B(-8), 127, PenUp, Move, 2, 0, 0}},
      {'?', "qmark", {PenUp, Move, 1, 0, PenDown, Move, 0, 2, PenUp, Move, 3, B(-2), 0}},
  });
}

qtest::SHXBytes ShapeFileBytes()
{
  return qtest::BuildSHXShapes({
      {1, "BOX", {qtest::SHXVec(2, 0), qtest::SHXVec(2, 4), qtest::SHXVec(2, 8), qtest::SHXVec(2, 12), 0}},
      {2, "TICK", {PenUp, Move, 0, B(-1), PenDown, Move, 0, 2, PenUp, Move, 0, B(-1), 0}},
  });
}

}  // namespace

TFontsFixture::TFontsFixture() : Styles(new TkvDXFTable())
{
  const fs::path fonts = Dir / "fonts";
  fs::create_directories(fonts);
  qtest::WriteSHX(fonts / "ltfont.shx", TextFontBytes());
  qtest::WriteSHX(fonts / "ltshapes.shx", ShapeFileBytes());
  List = std::make_unique<TkvSHXFontList>(Utf8ToUnicode(fonts.string()), u"ltfont.shx");
  Text = AddStyle(u"LT");
  Text->PrimaryFont = u"ltfont.shx";
  Text->SHXStyle = List->AddStyle(u"LT", u"ltfont.shx", 1, 0, false, false, false, u"");
  Shapes = AddStyle(u"SHAPES");
  Shapes->PrimaryFont = u"ltshapes.shx";
  Shapes->SetFlags(1);
  Shapes->SHXStyle = List->AddStyle(u"", u"ltshapes.shx", 1, 0, false, false, false, u"");
  TrueType = AddStyle(u"TT");
  TrueType->PrimaryFont = u"DejaVuSans.ttf";
  TrueType->FontName = u"DejaVu Sans";
  Fonts.SHXFonts = List.get();
}

TTestTextStyle* TFontsFixture::AddStyle(const UnicodeString& AName)
{
  auto* style = new TTestTextStyle();
  style->SetName(AName);
  Styles->AddEntity(style);
  return style;
}

std::unique_ptr<TkvLTypeElement> TextElement(TkvDXFEntity* AStyle, const UnicodeString& AText, double ADash,
                                             double AScale, double AXOffset, double AYOffset, double ARotation,
                                             bool AAbsolute)
{
  auto e = std::make_unique<TkvLTypeElement>();
  e->ComplexType = static_cast<uint8_t>(ltcText | (AAbsolute ? ltcAbsoluteRotation : 0));
  e->Dash = ADash;
  e->Scale = AScale;
  e->XOffset = AXOffset;
  e->YOffset = AYOffset;
  e->Rotation = ARotation;
  e->Text = AText;
  e->SetStyle(AStyle);
  return e;
}

std::unique_ptr<TkvLTypeElement> ShapeElement(TkvDXFEntity* AStyle, uint16_t ANumber, double ADash, double AScale,
                                              double AXOffset, double AYOffset, double ARotation)
{
  auto e = std::make_unique<TkvLTypeElement>();
  e->ComplexType = ltcShape;
  e->Dash = ADash;
  e->Scale = AScale;
  e->XOffset = AXOffset;
  e->YOffset = AYOffset;
  e->Rotation = ARotation;
  e->ShapeNumber = ANumber;
  e->SetStyle(AStyle);
  return e;
}

}  // namespace ltest

using namespace ltest;

namespace {

void ExpectPolyline(const std::vector<TFPoint>& AGot, const std::vector<TFPoint>& AWant, const char* AWhat)
{
  ASSERT_EQ(AGot.size(), AWant.size()) << AWhat;
  for (size_t i = 0; i < AGot.size(); ++i) {
    EXPECT_NEAR(AGot[i].X, AWant[i].X, 1e-9) << AWhat << " point " << i;
    EXPECT_NEAR(AGot[i].Y, AWant[i].Y, 1e-9) << AWhat << " point " << i;
  }
}

void ExpectPoint(const TFPoint& AGot, const TFPoint& AWant, const char* AWhat)
{
  EXPECT_NEAR(AGot.X, AWant.X, 1e-9) << AWhat;
  EXPECT_NEAR(AGot.Y, AWant.Y, 1e-9) << AWhat;
}

}  // namespace

TEST(LinesFonts, TextElementsExpandIntoSHXOutlines)
{
  TFontsFixture f;
  TkvLines lines;
  lines.AddTick(0.5);
  // "IL" 0.8 high (scale 0.8, no fixed height): k = 0.8 / 8 = 0.1, placed at (0.1, -0.4).
  lines.Add(TextElement(f.Text, u"IL", -0.3, 0.8, 0.1, -0.4, 0));
  // The same text rotated by 90 degrees, fixed height 2 in the style times the scale 0.25, absolute rotation, and
  // no dash of its own.
  TTestTextStyle* fixed = f.AddStyle(u"FIXED");
  fixed->PrimaryFont = u"ltfont.shx";
  fixed->FixedHeight = 2;
  lines.Add(TextElement(fixed, u"I", 0, 0.25, 0, 0, 90, true));
  lines.LoadedWithFonts(&f.Fonts);

  ASSERT_EQ(lines.SimpleElementsCount(), 4);
  EXPECT_EQ(lines.SimpleElement(0).Kind, slkDash);
  EXPECT_EQ(lines.SimpleElement(1).Kind, slkDash);
  EXPECT_EQ(lines.SimpleElement(1).Value, -0.3);
  // The outline follows its element's dash entry and carries the element's rotation.
  const TkvSimpleLineElement& il = lines.SimpleElement(2);
  EXPECT_EQ(il.Kind, slkSHX);
  EXPECT_EQ(il.Value, 0);
  ASSERT_NE(il.Outline, nullptr);
  ASSERT_EQ(il.Outline->size(), 2u);
  ExpectPolyline((*il.Outline)[0], {{0.3, -0.4, 0}, {0.3, 0.4, 0}}, "I");
  ExpectPolyline((*il.Outline)[1], {{0.6, 0.4, 0}, {0.6, -0.4, 0}, {1.0, -0.4, 0}}, "L");
  // The element with a dot length adds no dash entry; its rotation is absolute (kind 1 + 4).
  const TkvSimpleLineElement& turned = lines.SimpleElement(3);
  EXPECT_EQ(turned.Kind, slkSHX + slkAbsolute);
  EXPECT_EQ(turned.Value, 90);
  ASSERT_EQ(turned.Outline->size(), 1u);
  ExpectPolyline((*turned.Outline)[0], {{0, 0.125, 0}, {-0.5, 0.125, 0}}, "turned I");
  // Lengths: |0.5| + |-0.3|; the boxes of both texts: "IL" 1.0 wide (advance 10 * 0.1) and 1.0 high (above 8 and
  // below 2), the turned "I" 0.25 wide (advance 4 * 0.0625) and 0.625 high (10 * 0.0625), turned.
  EXPECT_DOUBLE_EQ(lines.PatternLength(), 0.8);
  EXPECT_NEAR(lines.MaxSizeOfPatterns(), 0.8 + 2.0 + 0.875, 1e-12);
}

TEST(LinesFonts, BulgesBecomeArcsOfTheCirclePartCount)
{
  TFontsFixture f;
  TkvLines lines;
  lines.AddTick(1);
  lines.Add(TextElement(f.Text, u"C", -1, 0.8));
  lines.LoadedWithFonts(&f.Fonts);
  ASSERT_EQ(lines.SimpleElementsCount(), 3);
  const auto& outline = *lines.SimpleElement(2).Outline;
  ASSERT_EQ(outline.size(), 1u);
  const auto& arc = outline[0];
  // The half circle from (0.4, 0.8) to (0.4, 0) about (0.4, 0.4) through the left: 48 steps.
  ASSERT_EQ(arc.size(), static_cast<size_t>(GetCirclePartsSetting()) + 1);
  ExpectPoint(arc.front(), {0.4, 0.8, 0}, "arc start");
  ExpectPoint(arc.back(), {0.4, 0, 0}, "arc end");
  for (const TFPoint& p : arc) EXPECT_NEAR(std::hypot(p.X - 0.4, p.Y - 0.4), 0.4, 1e-9);
  ExpectPoint(arc[arc.size() / 2], {0, 0.4, 0}, "arc middle");
}

TEST(LinesFonts, ShapeElementsExpandThroughTheShapeFile)
{
  TFontsFixture f;
  TkvLines lines;
  lines.AddTick(0.5);
  // The box shape (side 2 units) 0.5 high: a square of side 1 at (0.2, -0.5), turned by 90 degrees.
  lines.Add(ShapeElement(f.Shapes, 1, -1, 0.5, 0.2, -0.5, 90));
  // A shape number no font holds: no outline, no box.
  lines.Add(ShapeElement(f.Shapes, 77, -1, 0.5));
  // A shape element without style lays its dash only: of length 0, nothing (it is no dot).
  lines.Add(ShapeElement(nullptr, 2, 0, 0.5));
  lines.LoadedWithFonts(&f.Fonts);
  ASSERT_EQ(lines.SimpleElementsCount(), 4);
  EXPECT_EQ(lines.SimpleElement(2).Kind, slkSHX);
  ASSERT_EQ(lines.SimpleElement(2).Outline->size(), 1u);
  ExpectPolyline((*lines.SimpleElement(2).Outline)[0],
                 {{0.2, -0.5, 0}, {0.2, 0.5, 0}, {-0.8, 0.5, 0}, {-0.8, -0.5, 0}, {0.2, -0.5, 0}}, "box");
  EXPECT_EQ(lines.SimpleElement(3).Kind, slkDash);
  EXPECT_TRUE(lines.MissingShapeFiles().empty());
  // Lengths 0.5 + 1 + 1 + 0 and the box of the square (1 by 1).
  EXPECT_NEAR(lines.MaxSizeOfPatterns(), 2.5 + 2, 1e-12);

  // A shape found by number in the registered shape files whatever the style's own file says.
  TTestTextStyle* other = f.AddStyle(u"OTHER");
  other->PrimaryFont = u"missing.shx";
  TkvLines found;
  found.Add(ShapeElement(other, 2, -1, 2, 1, 1));
  found.LoadedWithFonts(&f.Fonts);
  ASSERT_EQ(found.SimpleElementsCount(), 2);
  ExpectPolyline((*found.SimpleElement(1).Outline)[0], {{1, -1, 0}, {1, 3, 0}}, "tick");
}

// A shape whose shape file is missing is no character of the default font: the element gives its dash only, and
// the pattern names the file once.
TEST(LinesFonts, ShapesOfAMissingShapeFileGiveTheirDashesOnly)
{
  TFontsFixture f;
  TTestTextStyle* lost = f.AddStyle(u"LOST");
  lost->PrimaryFont = u"missing.shx";
  lost->SetFlags(1);
  // Shapes 73 and 76 are in no registered shape file; the default font (the fixture's text font) has "I" and "L".
  TkvLines lines;
  lines.AddTick(0.5);
  lines.Add(ShapeElement(lost, 73, 0, 1));
  lines.Add(ShapeElement(lost, 76, -0.25, 1));
  lines.AddTick(-0.25);
  lines.LoadedWithFonts(&f.Fonts);
  ASSERT_EQ(lines.SimpleElementsCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lines.SimpleElement(i).Kind, slkDash) << i;
    EXPECT_FALSE(lines.SimpleElement(i).Outline) << i;
  }
  EXPECT_EQ(lines.SimpleElement(1).Value, -0.25);
  EXPECT_FALSE(lines.IsDotted());
  EXPECT_EQ(lines.MissingShapeFiles(), std::vector<UnicodeString>{u"missing.shx"});
  // Only shapes of a missing file: a continuous line.
  TkvLines only;
  only.Add(ShapeElement(lost, 73, 0, 1));
  only.LoadedWithFonts(&f.Fonts);
  EXPECT_EQ(only.SimpleElementsCount(), 0);
  // The file found again: nothing is missing.
  lost->PrimaryFont = u"ltshapes.shx";
  lines.LoadedWithFonts(&f.Fonts);
  EXPECT_TRUE(lines.MissingShapeFiles().empty());
}

TEST(LinesFonts, ElementsWithoutFontsOrStylesGiveTheirDashesOnly)
{
  TFontsFixture f;
  auto build = [&](TkvDXFEntity* AStyle) {
    auto lines = std::make_unique<TkvLines>();
    lines->AddTick(1);
    lines->Add(TextElement(AStyle, u"IL", -1, 1));
    lines->Add(ShapeElement(AStyle, 1, -1, 1));
    return lines;
  };
  // No fonts: nothing is measured.
  auto none = build(f.Text);
  none->LoadedWithFonts(nullptr);
  EXPECT_EQ(none->SimpleElementsCount(), 3);
  EXPECT_EQ(none->MaxSizeOfPatterns(), 3);
  // A style that gives the pattern nothing (an item of another class): no outline.
  auto* plainItem = new TkvDXFPenTableItem();
  plainItem->SetName(u"PLAIN");
  f.Styles->AddEntity(plainItem);
  auto foreign = build(plainItem);
  foreign->LoadedWithFonts(&f.Fonts);
  EXPECT_EQ(foreign->SimpleElementsCount(), 3);
  // No style: a text takes the document's standard style when there is one.
  auto plain = build(nullptr);
  plain->LoadedWithFonts(&f.Fonts);
  EXPECT_EQ(plain->SimpleElementsCount(), 3);
  TkvLinesFonts withStandard = f.Fonts;
  withStandard.StandardStyle = f.Text;
  plain->LoadedWithFonts(&withStandard);
  ASSERT_EQ(plain->SimpleElementsCount(), 4);
  EXPECT_EQ(plain->SimpleElement(2).Kind, slkSHX);
  // A blank text has no geometry.
  TkvLines blank;
  blank.Add(TextElement(f.Text, u"  ", -1, 1));
  blank.LoadedWithFonts(&f.Fonts);
  EXPECT_EQ(blank.SimpleElementsCount(), 1);
  // A style freed while elements hold it: the holders let go, and the elements give their dashes only.
  TTestTextStyle* doomed = f.AddStyle(u"DOOMED");
  doomed->PrimaryFont = u"ltfont.shx";
  auto held = build(doomed);
  f.Styles->RemoveEntity(doomed);
  EXPECT_EQ(doomed->GetNamedItem()->RefCount(), 2);
  FreeObject(doomed);
  EXPECT_EQ(held->GetElement(1)->GetStyle(), nullptr);
  held->LoadedWithFonts(&f.Fonts);
  EXPECT_EQ(held->SimpleElementsCount(), 3);
}

TEST(LinesFonts, OutlinesAreLaidAtTheirPlaceTurnedWithTheLine)
{
  TFontsFixture f;
  TkvLines lines;
  lines.AddTick(1);
  lines.Add(TextElement(f.Text, u"I", -1, 0.8, 0.1, -0.4));  // "I" at x = 0.3 from -0.4 to 0.4
  lines.Add(TextElement(f.Text, u"I", 0, 0.8, 0.1, -0.4, 0, true));
  lines.SetIsUniform(true);
  lines.LoadedWithFonts(&f.Fonts);
  ASSERT_EQ(lines.SimpleElementsCount(), 4);
  // Along +Y, 3.5 long (one repeat and a half): the dash, then both outlines at 2.0, the first turned with the
  // line, the second not; then the next dash, and the run ends in the gap.
  TFPointList out;
  lines.Line({5, 0, 0}, {5, 3.5, 0}, &out);
  ASSERT_EQ(out.Count(), 8);
  ExpectPoint(out[0], {5, 0, 0}, "dash start");
  ExpectPoint(out[1], {5, 1, 0}, "dash end");
  ExpectPoint(out[2], {5 + 0.4, 2 + 0.3, 0}, "turned I start");
  ExpectPoint(out[3], {5 - 0.4, 2 + 0.3, 0}, "turned I end");
  ExpectPoint(out[4], {5 + 0.3, 2 - 0.4, 0}, "upright I start");
  ExpectPoint(out[5], {5 + 0.3, 2 + 0.4, 0}, "upright I end");
  ExpectPoint(out[6], {5, 2, 0}, "second dash start");
  ExpectPoint(out[7], {5, 3, 0}, "second dash end");
  // The pattern scale scales the outlines too.
  TFPointList scaled;
  lines.SetScale(2);
  lines.Line({0, 0, 0}, {7, 0, 0}, &scaled);
  ASSERT_GE(scaled.Count(), 4);
  ExpectPoint(scaled[2], {4 + 0.6, -0.8, 0}, "scaled I start");
  ExpectPoint(scaled[3], {4 + 0.6, 0.8, 0}, "scaled I end");
  // Along a curve the outline turns with the segment it falls on, at the original scale.
  lines.SetScale(1);
  TFPointList curve;
  TFPointList run;
  run.Add({0, 0, 0});
  run.Add({1.5, 0, 0});
  run.Add({1.5, 2.5, 0});
  lines.Curve(run, &curve, false);
  ASSERT_EQ(curve.Count(), 8);
  // Dash 0..1, gap to 2.0 (0.5 up the second segment): the first outline turned by 90 degrees there, the second
  // upright.
  ExpectPoint(curve[1], {1, 0, 0}, "dash end");
  ExpectPoint(curve[2], {1.5 + 0.4, 0.5 + 0.3, 0}, "turned I on the curve");
  ExpectPoint(curve[3], {1.5 - 0.4, 0.5 + 0.3, 0}, "turned I on the curve");
  ExpectPoint(curve[4], {1.5 + 0.3, 0.5 - 0.4, 0}, "upright I on the curve");
  ExpectPoint(curve[6], {1.5, 0.5, 0}, "second dash");
  ExpectPoint(curve[7], {1.5, 1.5, 0}, "second dash");
}

TEST(LinesFonts, OutlinePointsStopAtEightTimesTheCap)
{
  TFontsFixture f;
  TkvLines lines;
  lines.AddTick(0.5);
  lines.Add(TextElement(f.Text, u"IIIIIIIIIIIIIIIIIIII", -0.5, 0.1));  // 20 strokes
  lines.LoadedWithFonts(&f.Fonts);
  TFPointList all, capped;
  lines.Line({0, 0, 0}, {2.5, 0, 0}, &all);
  // Two repeats: each lays its dash and 20 strokes; the last dash.
  EXPECT_EQ(all.Count(), 3 * 2 + 2 * 40);
  // With a cap of 4 an outline stops once the list holds more than 32 points: the first at 34, the second after
  // one stroke; the dashes go on.
  lines.Line({0, 0, 0}, {2.5, 0, 0}, &capped, 4);
  EXPECT_EQ(capped.Count(), 34 + 2 + 2 + 2);
  EXPECT_EQ(capped.Count() % 2, 0);
}

TEST(LinesFonts, TrueTypeTextElements)
{
  TFontsFixture f;
  TkvLines lines;
  lines.AddTick(1);
  // "H" 1.0 high from the TrueType style: the glyph's height is the text height.
  lines.Add(TextElement(f.TrueType, u"H", -1, 1, 0.5, 0));
  // An SHX style whose SHX outline cannot be had (fonts switched to TrueType): the substitute face.
  lines.Add(TextElement(f.Text, u"L", -1, 1));
  TkvLinesFonts fonts = f.Fonts;
  fonts.UseSHXFonts = false;
  lines.LoadedWithFonts(&fonts);
  ASSERT_EQ(lines.SimpleElementsCount(), 5);
  const TkvSimpleLineElement& h = lines.SimpleElement(2);
  EXPECT_EQ(h.Kind, slkTrueType);
  ASSERT_NE(h.Outline, nullptr);
  ASSERT_FALSE(h.Outline->empty());
  TFRect box = BadRectSentinel;
  for (const auto& poly : *h.Outline)
    for (const TFPoint& p : poly) GrowBox(box, p);
  EXPECT_NEAR(box.Top, 1.0, 1e-3);
  EXPECT_NEAR(box.Bottom, 0.0, 1e-3);
  EXPECT_GT(box.Left, 0.5);
  EXPECT_LT(box.Right, 1.5);
  EXPECT_EQ(lines.SimpleElement(4).Kind, slkTrueType);
  EXPECT_FALSE(lines.SimpleElement(4).Outline->empty());
  // Without TrueType nothing is outlined.
  fonts.UseTrueType = false;
  lines.LoadedWithFonts(&fonts);
  EXPECT_EQ(lines.SimpleElementsCount(), 3);
}

TEST(LinesFonts, LoadedWithADocumentUsesItsFontsAndTakesNoHandles)
{
  TFontsFixture f;
  TTestTextStyle* standard = f.AddStyle(u"STANDARD");
  standard->FontName = u"DejaVu Sans";
  // The document's own SHX font list searches the library's extra folder: the fixture's fonts.
  const TkvLibrarySettings saved = LibrarySettings();
  LibrarySettings().ExtraSHXSearchPath = Utf8ToUnicode((f.Dir / "fonts").string());
  TObjectPtr<TkvDXFConverter> doc(new TkvDXFConverter());
  LibrarySettings() = saved;
  TTestTextStyle* docShapes = f.AddStyle(u"DOCSHAPES");
  docShapes->PrimaryFont = u"ltshapes.shx";
  docShapes->SetFlags(1);
  docShapes->SHXStyle = doc->SHXFonts()->AddStyle(u"", u"ltshapes.shx", 1, 0, false, false, false, u"");
  doc->SetSection(csStyles, f.Styles.get());
  doc->SetMaxHandle(0x20);
  TkvLines lines;
  lines.AddTick(1);
  lines.Add(TextElement(nullptr, u"H", -1, 1));  // no style of its own: the document's STANDARD
  lines.Add(ShapeElement(docShapes, 1, -1, 1));
  lines.Loaded(doc.get());
  // The text is outlined through the glyph cache, the shape through the document's SHX font list.
  ASSERT_EQ(lines.SimpleElementsCount(), 5);
  EXPECT_EQ(lines.SimpleElement(2).Kind, slkTrueType);
  EXPECT_EQ(lines.SimpleElement(4).Kind, slkSHX);
  // Outlining creates no objects of the document: no handle is used up.
  EXPECT_EQ(doc->GetMaxHandle(), 0x20u);
  // Without a document nothing is outlined.
  lines.Loaded(nullptr);
  EXPECT_EQ(lines.SimpleElementsCount(), 3);
  doc->SetSection(csStyles, nullptr);
}

// The load warnings of a document: one per missing shape file, naming the file and the first line type that uses it.
TEST(LinesFonts, MissingShapeFilesAreWarnedOfOncePerFile)
{
  TFontsFixture f;
  const TkvLibrarySettings saved = LibrarySettings();
  LibrarySettings().ExtraSHXSearchPath = Utf8ToUnicode((f.Dir / "fonts").string());
  TObjectPtr<TkvDXFConverter> doc(new TkvDXFConverter());
  LibrarySettings() = saved;
  TTestTextStyle* lost = f.AddStyle(u"LOST");
  lost->PrimaryFont = u"missing.shx";
  TTestTextStyle* gone = f.AddStyle(u"GONE");
  gone->PrimaryFont = u"gone.shx";
  doc->SetSection(csStyles, f.Styles.get());
  const auto addLineType = [&](const UnicodeString& AName, TkvDXFEntity* AStyle) {
    TkvDXFLineType* ltype = doc->AddLineType(AName, false, std::span<const double>());
    ASSERT_TRUE(ltype);
    ltype->GetLines()->AddTick(1);
    ltype->GetLines()->Add(ShapeElement(AStyle, 73, -0.5, 1));
    ltype->GetLines()->Loaded(doc.get());
  };
  addLineType(u"FIRST", lost);
  addLineType(u"SECOND", lost);
  addLineType(u"THIRD", gone);
  addLineType(u"FOUND", f.Shapes);
  const std::vector<UnicodeString> warnings = MissingShapeFileWarnings(*doc);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], u"the shape file \"missing.shx\" of line type \"FIRST\" was not found: its shapes are left "
                         u"out and the line type is drawn as its dashes");
  EXPECT_NE(UnicodeToUtf8(warnings[1]).find("\"gone.shx\" of line type \"THIRD\""), std::string::npos);
  doc->SetSection(csStyles, nullptr);
}
