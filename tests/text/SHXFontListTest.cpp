#include "text/SHX.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "SHXTestFonts.h"
#include "platform/CodePages.h"
#include "support/ModelTestHelpers.h"
#include "support/TestSupport.h"

using namespace shxtest;
namespace fs = std::filesystem;

namespace {

using qtest::U;

// Extra glyphs of the text font: 'B' refers to itself, 'N' runs right to left, 'V' moves down in vertical text.
std::vector<SHXShape> ExtraGlyphs()
{
  return {
      {'B', "", {SHXVec(2, 4), 7, 'B', 0}},
      {'N', "", {PenUp, Move, B(-6), 0, PenDown, SHXVec(4, 0), PenUp, Move, B(-4), 0, 0}},
      {'V', "", {SHXVec(6, 0), PenUp, 14, Move, B(-6), B(-10), 14, SHXVec(2, 0), 0}},
  };
}

}  // namespace

// The fixture is named outside the anonymous namespace: the test classes derived from it are not internal.
namespace shxlisttest {

// Search folders with the test fonts, written in lower and mixed case as fonts on this system are.
class SHXFontListTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Fonts = Dir.Path() / "fonts";
    Other = Dir.Path() / "Other";
    fs::create_directories(Fonts);
    fs::create_directories(Other);
    WriteFont(Fonts / "txt.shx", TextFont(ExtraGlyphs()));
    WriteFont(Fonts / "simplex.shx", TextFont());
    WriteFont(Fonts / "RoManS.shx", TextFont());
    WriteFont(Fonts / "shapes.shx", ShapeFile());
    WriteFont(Fonts / "big.shx", BigFont());
    WriteFont(Fonts / "uni.shx", UnicodeFont());
    WriteFont(Other / "Extra.shx", TextFont());
    std::ofstream(Fonts / "notes.txt") << "not a font";
  }

  UnicodeString SearchPath() const
  {
    return U(Fonts) + u";" + U(Dir.Path() / "nothere") + u"; " + U(Other) + u" ;;";
  }
  // The key under which the list knows a font of the fonts folder.
  UnicodeString FontsKey(const char16_t* name) const { return UpperCase(U(Fonts)) + u"\\" + name; }

  qtest::TempDir Dir;
  fs::path Fonts, Other;
};

}  // namespace shxlisttest

using shxlisttest::SHXFontListTest;

namespace {

TkvFontParams Junk()
{
  TkvFontParams p;
  p.Above = p.Below = p.Width = p.Height = p.Left = p.Bottom = p.Right = p.Top = p.After = p.DX = p.DY = 777;
  return p;
}

void ExpectSameVertices(const TkvSHXVertexList& a, const TkvSHXVertexList& b, const std::string& what)
{
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_NEAR(a[i].X, b[i].X, 1e-9) << what << " vertex " << i;
    EXPECT_NEAR(a[i].Y, b[i].Y, 1e-9) << what << " vertex " << i;
    EXPECT_NEAR(a[i].Bulge, b[i].Bulge, 1e-9) << what << " vertex " << i;
    EXPECT_EQ(a[i].PenDown, b[i].PenDown) << what << " vertex " << i;
  }
}

}  // namespace

TEST_F(SHXFontListTest, SearchPathKeepsExistingFoldersUpperCased)
{
  TkvSHXFontList list(SearchPath(), u"simplex.shx");
  ASSERT_EQ(list.SearchPath().Count(), 2);
  EXPECT_EQ(list.SearchPath()[0], UpperCase(U(Fonts)) + u"\\");
  EXPECT_EQ(list.SearchPath()[1], UpperCase(U(Other)) + u"\\");
  EXPECT_EQ(list.DefaultFontName(), u"SIMPLEX.SHX");
  EXPECT_EQ(list.DefaultFontPath(), FontsKey(u"SIMPLEX.SHX"));
  TkvSHXFontList noDefault(SearchPath(), u"nothere.shx");
  EXPECT_EQ(noDefault.DefaultFontPath(), u"");
}

TEST_F(SHXFontListTest, UpperCasedPathsFindFilesWithoutRegardToCase)
{
  TkvSHXFontList list(SearchPath(), u"simplex.shx");
  PkvTextStyle txt = list.AddStyle(u"Standard", u"TXT.SHX", 1, 0, false, false, false, u"");
  EXPECT_EQ(txt->FontPath, FontsKey(u"TXT.SHX"));
  EXPECT_TRUE(txt->FontExists);
  EXPECT_EQ(SHXLocalPath(txt->FontPath), Fonts / "txt.shx");
  ASSERT_TRUE(list.FontAt(txt->FontIndex)->Loaded());
  // A Windows path that does not exist here falls back to searching its file name.
  PkvTextStyle romans = list.AddStyle(u"Roman", u"C:\\FONTS\\ROMANS.SHX", 1, 0, false, false, false, u"");
  EXPECT_EQ(romans->FontPath, FontsKey(u"ROMANS.SHX"));
  EXPECT_TRUE(list.FontAt(romans->FontIndex)->Loaded());
  EXPECT_EQ(list.MissedFonts().Count(), 0);
  // A name with a folder that exists is taken as it stands ("\" or "/" between names).
  UnicodeString extra = U(Other) + u"/extra.SHX";
  PkvTextStyle direct = list.AddStyle(u"Direct", extra, 1, 0, false, false, false, u"");
  EXPECT_EQ(direct->FontPath, UpperCase(extra));
  EXPECT_TRUE(list.FontAt(direct->FontIndex)->Loaded());
  // Only regular files are fonts: a folder of that name is not.
  fs::create_directories(Fonts / "dir.shx");
  PkvTextStyle folder = list.AddStyle(u"Folder", u"dir", 1, 0, false, false, false, u"");
  EXPECT_FALSE(folder->FontExists);
  EXPECT_EQ(folder->FontPath, FontsKey(u"SIMPLEX.SHX"));
}

TEST_F(SHXFontListTest, AddStyleBindsFontsAndRecordsMissedOnes)
{
  TkvSHXFontList list(SearchPath(), u"simplex.shx");
  plat::TStringList subst;
  subst.Add(u"OLD.SHX=txt.shx");
  list.SetSubstFonts(subst);

  PkvTextStyle a = list.AddStyle(u"Standard", u"txt", 0.8, 12, true, false, false, u"");
  EXPECT_EQ(a->Name, u"STANDARD");
  EXPECT_EQ(a->FontPath, FontsKey(u"TXT.SHX")) << "no extension gets \".SHX\"";
  EXPECT_EQ(a->Width, 0.8);
  EXPECT_EQ(a->ObliqueAngle, 12);
  EXPECT_TRUE(a->Backwards);
  EXPECT_EQ(a->BigFontIndex, -1);
  EXPECT_EQ(list.Fonts()[a->FontIndex], a->FontPath);
  const int fonts = list.Fonts().Count();

  PkvTextStyle b = list.AddStyle(u"Second", u"Txt.Shx", 1, 0, false, false, false, u"");
  EXPECT_EQ(b->FontIndex, a->FontIndex) << "two styles share one font";
  PkvTextStyle c = list.AddStyle(u"Old", u"old", 1, 0, false, false, false, u"");
  EXPECT_EQ(c->FontIndex, a->FontIndex) << "the substitution line replaces the name before the search";
  EXPECT_EQ(list.Fonts().Count(), fonts);

  PkvTextStyle m1 = list.AddStyle(u"Missing", u"nosuch", 1, 0, false, false, false, u"");
  PkvTextStyle m2 = list.AddStyle(u"Missing2", u"NOSUCH.SHX", 1, 0, false, false, false, u"");
  PkvTextStyle m3 = list.AddStyle(u"Missing3", u"nosuch.ttf", 1, 0, false, false, false, u"");
  for (PkvTextStyle m : {m1, m2, m3}) {
    EXPECT_EQ(m->FontPath, FontsKey(u"SIMPLEX.SHX")) << "a missing font is replaced by the default";
    EXPECT_FALSE(m->FontExists);
    EXPECT_EQ(m->FontIndex, m1->FontIndex);
  }
  ASSERT_EQ(list.MissedFonts().Count(), 1) << "listed once, and only for \".SHX\" names";
  EXPECT_EQ(list.MissedFonts()[0], u"NOSUCH.SHX");

  PkvTextStyle big = list.AddStyle(u"Big", u"txt", 1, 0, false, false, false, u"big");
  EXPECT_EQ(big->BigFontPath, FontsKey(u"BIG.SHX"));
  ASSERT_GE(big->BigFontIndex, 0);
  EXPECT_EQ(list.Fonts()[big->BigFontIndex], u"big") << "a big font is registered under its name as given";
  EXPECT_EQ(list.FontAt(big->BigFontIndex)->Kind(), tkBigSHX);
  PkvTextStyle bigMissing = list.AddStyle(u"Big2", u"txt", 1, 0, false, false, false, u"gone.shx");
  EXPECT_EQ(bigMissing->BigFontPath, FontsKey(u"SIMPLEX.SHX"));
  EXPECT_EQ(list.MissedFonts().Count(), 1);

  // Positions in the font list never move.
  for (int i = 0; i < list.Styles().Count(); ++i) {
    auto* s = static_cast<PkvTextStyle>(list.Styles().GetObject(i));
    EXPECT_EQ(list.FontAt(s->FontIndex)->Name(), s->FontPath);
  }
  EXPECT_EQ(list.Styles()[0], u"Standard");
  EXPECT_EQ(list.AddFont(u"txt.shx"), nullptr);
  EXPECT_EQ(list.AddNewFont(u"txt.shx"), nullptr);
}

TEST_F(SHXFontListTest, ShapeStylesMakeShapesFindable)
{
  TkvSHXFontList list(SearchPath(), u"simplex.shx");
  list.AddStyle(u"", u"txt.shx", 1, 0, false, false, false, u"");  // a text font is no shape font
  list.AddStyle(u"", u"shapes.shx", 1, 0, false, false, false, u"");
  list.AddStyle(u"", u"shapes.shx", 1, 0, false, false, false, u"");
  ASSERT_EQ(list.ShapeFonts().Count(), 1);
  EXPECT_EQ(list.ShapeFonts()[0], u"shapes.shx");

  uint16_t number = 0;
  UnicodeString name = u"box", path = u"unchanged";
  ASSERT_TRUE(list.FindShape(number, name, path));
  EXPECT_EQ(number, 1);
  EXPECT_EQ(path, FontsKey(u"SHAPES.SHX"));
  number = 2;
  name.clear();
  ASSERT_TRUE(list.FindShape(number, name, path));
  EXPECT_EQ(name, u"DIAG");
  name = u"none";
  path = u"unchanged";
  EXPECT_FALSE(list.FindShape(number, name, path));
  EXPECT_EQ(path, u"unchanged");
}

TEST_F(SHXFontListTest, MeasuringRuns)
{
  TkvSHXFontList list(SearchPath(), u"simplex.shx");
  PkvTextStyle st = list.AddStyle(u"Standard", u"txt", 1, 0, false, false, false, u"");
  auto measure = [&](const AnsiString& text, TmvFontStyles styles = {}) {
    TkvFontParams p = Junk();
    list.MeasureTextByStyle(st, text, u"", styles, 0, p);
    EXPECT_EQ(p.DX, 777);
    EXPECT_EQ(p.DY, 777);
    return p;
  };
  TkvFontParams p = measure("");
  for (double v : {p.Above, p.Below, p.Width, p.Height, p.Left, p.Bottom, p.Right, p.Top, p.After}) EXPECT_EQ(v, 0);

  struct Row {
    const char* Text;
    TmvFontStyles Styles;
    double Width, Height, Left, Bottom, Right, Top, After;
  };
  const double q = 6 + 2 * std::sin(84 * std::numbers::pi / 180);  // "?" stands 0 .. q
  const Row rows[] = {
      // "A": strokes 0..6, advance 8: Width = max(LastDown, Xoff), Right = LastDown.
      {"A", {}, 8, 8, 0, 0, 6, 8, 8},
      {"AA", {}, 14, 8, 0, 0, 14, 8, 16},
      {"AAA", {}, 22, 8, 0, 0, 22, 8, 24},
      {"I", {}, 8, 8, 3, 0, 3, 8, 8},
      // Spaces at either end count with their advance.
      {" A ", {}, 24, 8, 0, 0, 24, 8, 24},
      {"A", {fmUnderline}, 8, 9.6, 0, -1.6, 6, 8, 8},
      {"A", {fmStrikeOut}, 8, 9.6, 0, 0, 6, 9.6, 8},
      {"A", {fmUnderline, fmStrikeOut}, 8, 11.2, 0, -1.6, 6, 9.6, 8},
      // Missing and failing characters measure as "?".
      {"Z", {}, 8, q, 1, 0, 5, q, 8},
      {"B", {}, 8, q, 1, 0, 5, q, 8},
      // Right to left: the left edge gathers the negative advances.
      {"NN", {}, -12, 0, -12, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    p = measure(r.Text, r.Styles);
    EXPECT_NEAR(p.Width, r.Width, 1e-9) << r.Text;
    EXPECT_NEAR(p.Height, r.Height, 1e-9) << r.Text;
    EXPECT_NEAR(p.Left, r.Left, 1e-9) << r.Text;
    EXPECT_NEAR(p.Bottom, r.Bottom, 1e-9) << r.Text;
    EXPECT_NEAR(p.Right, r.Right, 1e-9) << r.Text;
    EXPECT_NEAR(p.Top, r.Top, 1e-9) << r.Text;
    EXPECT_NEAR(p.After, r.After, 1e-9) << r.Text;
    EXPECT_EQ(p.Above, 8) << r.Text;
    EXPECT_EQ(p.Below, 2) << r.Text;
  }

  // The byte text wins over the wide text; the wide text is used when the byte text is empty.
  TkvFontParams byBytes = Junk(), byWide = Junk();
  list.MeasureTextByStyle(st, "AA", u"A", {}, 0, byBytes);
  list.MeasureTextByStyle(st, "", u"AA", {}, 0, byWide);
  EXPECT_EQ(byBytes.Width, 14);
  EXPECT_EQ(byWide.Width, 14);

  // By font name: the same font, found by its file name.
  TkvFontParams byName = Junk();
  list.MeasureTextByFontName(u"TXT.shx", "AA", u"", {}, false, 0, byName);
  EXPECT_EQ(byName.Width, 14);
  EXPECT_EQ(byName.After, 16);
  const int fonts = list.Fonts().Count();
  list.MeasureTextByFontName(u"txt", "A", u"", {}, false, 0, byName);
  list.MeasureTextByFontName(u"txt", "A", u"", {}, false, 0, byName);
  EXPECT_EQ(list.Fonts().Count(), fonts) << "a font found by name is not added again";
}

TEST_F(SHXFontListTest, MeasuringVerticalText)
{
  TkvSHXFontList list(SearchPath(), u"simplex.shx");
  PkvTextStyle st = list.AddStyle(u"Tall", u"txt", 1, 0, false, false, true, u"");
  TkvFontParams p = Junk();
  list.MeasureTextByStyle(st, "VV", u"", {}, 0, p);
  EXPECT_EQ(p.Left, 0);
  EXPECT_EQ(p.Right, 6);
  EXPECT_EQ(p.Width, 6);
  EXPECT_EQ(p.Bottom, -20) << "the vertical advances add up";
  EXPECT_EQ(p.Height, 20);
  // The same glyph in horizontal text is measured by its horizontal polyline.
  PkvTextStyle flat = list.AddStyle(u"Flat", u"txt", 1, 0, false, false, false, u"");
  list.MeasureTextByStyle(flat, "VV", u"", {}, 0, p);
  EXPECT_EQ(p.Width, 12);
  EXPECT_EQ(p.Bottom, 0);
  list.MeasureTextByStyle(st, "V", u"", {}, 0, p);
  EXPECT_EQ(p.Bottom, -10);
}

TEST_F(SHXFontListTest, StyleNamesFindNoStyle)
{
  TkvSHXFontList list(SearchPath(), u"simplex.shx");
  list.AddStyle(u"Standard", u"txt", 1, 0, false, false, false, u"");
  // A plain style name is looked up as STANDARD.SHX among names without extension: nothing is found and nothing set.
  for (const char16_t* name : {u"Standard", u"STANDARD"}) {
    TkvFontParams p = Junk();
    list.MeasureTextByStyleName(name, "A", u"", {}, 0, p);
    EXPECT_EQ(p.Width, 777);
    TkvSHXVertexList poly;
    list.GetTextPolylinesByStyleName(name, "A", u"", {}, poly, 0, p);
    EXPECT_TRUE(poly.empty());
  }
  // A style registered under a file name is found that way.
  list.AddStyle(u"TXT.SHX", u"txt", 1, 0, false, false, false, u"");
  TkvFontParams p = Junk();
  list.MeasureTextByStyleName(u"txt", "A", u"", {}, 0, p);
  EXPECT_EQ(p.Width, 8);
}

TEST_F(SHXFontListTest, WithoutADefaultFontMissingFontsProduceNothing)
{
  TkvSHXFontList list(SearchPath(), u"nothere.shx");
  PkvTextStyle st = list.AddStyle(u"Standard", u"nosuch", 1, 0, false, false, false, u"");
  EXPECT_EQ(st->FontPath, u"");
  TkvFontParams p = Junk();
  list.MeasureTextByStyle(st, "A", u"", {}, 0, p);
  EXPECT_EQ(p.Width, 777);
  TkvSHXVertexList poly;
  list.GetTextPolylinesByStyle(st, "A", u"", {}, poly, 0, p);
  EXPECT_TRUE(poly.empty());
  EXPECT_EQ(p.Above, 777);
  list.GetTextPolylinesByFontName(u"nosuch.shx", "A", u"", {}, poly, false, false, 0, p);
  EXPECT_TRUE(poly.empty());
  EXPECT_FALSE(list.IsUnicodeFont(nullptr, u"nosuch.shx"));
}

TEST_F(SHXFontListTest, MissingCharactersAreDrawnAsQuestionMarks)
{
  TkvSHXFontList list(SearchPath(), u"simplex.shx");
  PkvTextStyle st = list.AddStyle(u"Standard", u"txt", 1, 0, false, false, false, u"");
  auto stroke = [&](const AnsiString& text, TkvFontParams& p) {
    TkvSHXVertexList poly;
    list.GetTextPolylinesByStyle(st, text, u"", {}, poly, 0, p);
    return poly;
  };
  TkvFontParams p = Junk(), q = Junk();
  const auto expected = stroke("A?", q);
  ExpectSameVertices(stroke("AZ", p), expected, "missing character");
  ExpectSameVertices(stroke("AB", p), expected, "self-referencing character");
  EXPECT_EQ(p.Right, 16);
  EXPECT_EQ(p.Left, 0);
  EXPECT_EQ(p.Above, 8);
  EXPECT_EQ(p.Below, 2);
  EXPECT_EQ(p.Top, 8);
  EXPECT_EQ(p.Bottom, -2);
  EXPECT_EQ(p.Width, 777) << "stroking reports no width";

  // Underscore and overscore add one stroke each per character.
  TkvSHXVertexList scored;
  list.GetTextPolylinesByStyle(st, "AA", u"", {fmUnderline, fmStrikeOut}, scored, 0, p);
  TkvSHXVertexList plain = stroke("AA", q);
  EXPECT_EQ(scored.size(), plain.size() + 8);

  // A font without "?" skips what it lacks.
  WriteFont(Fonts / "bare.shx", qtest::BuildSHXShapes({qtest::SHXFontInfo("bare", 8, 2), Alphabet()[0]}));
  TkvSHXVertexList bare;
  list.GetTextPolylinesByFontName(u"bare.shx", "AZA", u"", {}, bare, false, false, 0, p);
  EXPECT_EQ(p.Right, 16);
  TkvFontParams m = Junk();
  list.MeasureTextByFontName(u"bare.shx", "ZZ", u"", {}, false, 0, m);
  EXPECT_EQ(m.Width, 0);
  EXPECT_EQ(m.Height, 0) << "nothing measured gives no box";
}

TEST_F(SHXFontListTest, BigFontRunsScaleTheMainFontCharacters)
{
  TkvSHXFontList list(SearchPath(), u"simplex.shx");
  PkvTextStyle st = list.AddStyle(u"Japanese", u"txt", 1, 0, false, false, false, u"big.shx");
  TkvSHXVertexList a;
  double ox = 0, oy = 0;
  ASSERT_TRUE(list.FontAt(st->FontIndex)->GetSymbol('A', false, oy, ox, a, false, false, false, 0, 0));

  // Bytes 0x83 0x41 form a big-font character; the main font's "A" then takes the big font's size (16 / 8).
  TkvSHXVertexList poly;
  TkvFontParams p = Junk();
  list.GetTextPolylinesByStyle(st, "A\x83\x41" "A", u"", {}, poly, 932, p);
  ASSERT_EQ(poly.size(), 2 * a.size() + 5);
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(poly[i].X, 2 * a[i].X);
    EXPECT_EQ(poly[i].Y, 2 * a[i].Y);
    EXPECT_EQ(poly[a.size() + 5 + i].X, 32 + 2 * a[i].X);
  }
  EXPECT_EQ(poly[a.size() + 1].X, 16 + 14) << "the big-font cross follows at 16";
  EXPECT_EQ(poly[a.size() + 1].Y, 14);
  EXPECT_EQ(p.Right, 48);
  EXPECT_EQ(p.Above, 16) << "a run that used the big font reports its size";
  EXPECT_EQ(p.Below, 4);

  TkvFontParams m = Junk();
  list.MeasureTextByStyle(st, "A\x83\x41" "A", u"", {}, 932, m);
  EXPECT_EQ(m.Above, 16);
  EXPECT_EQ(m.Top, 16);
  EXPECT_EQ(m.After, 16 + 16 + 16);
  EXPECT_EQ(m.Width, 16 + 16 + 12);

  // Without big-font characters the run keeps the main font's size.
  poly.clear();
  list.GetTextPolylinesByStyle(st, "AA", u"", {}, poly, 932, p);
  EXPECT_EQ(p.Right, 16);
  EXPECT_EQ(p.Above, 8);

  // A lead byte at the end of the byte text has no trail: it is a main-font character (drawn as "?").
  list.MeasureTextByStyle(st, "A\x83", u"", {}, 932, m);
  EXPECT_EQ(m.Above, 8);
  EXPECT_EQ(m.After, 16);
}

TEST_F(SHXFontListTest, WideTextGoesThroughTheCodePageForBigFonts)
{
  ASSERT_TRUE(plat::IsCodePageSupported(932));
  TkvSHXFontList list(SearchPath(), u"simplex.shx");
  PkvTextStyle st = list.AddStyle(u"Japanese", u"txt", 1, 0, false, false, false, u"big");
  // U+30A2 KATAKANA LETTER A is 0x83 0x41 in code page 932.
  TkvSHXVertexList wide, bytes;
  TkvFontParams p = Junk(), q = Junk();
  list.GetTextPolylinesByStyle(st, "", u"A\u30A2", {}, wide, 932, p);
  list.GetTextPolylinesByStyle(st, "A\x83\x41", u"", {}, bytes, 932, q);
  ExpectSameVertices(wide, bytes, "wide text");
  EXPECT_EQ(p.Right, 32);
  EXPECT_EQ(p.Above, 16);
  // In a code page without that character it stays a main-font character, drawn as "?".
  wide.clear();
  list.GetTextPolylinesByStyle(st, "", u"A\u30A2", {}, wide, 1252, p);
  EXPECT_EQ(p.Right, 16);
  EXPECT_EQ(p.Above, 8);
}

TEST_F(SHXFontListTest, UnicodeFonts)
{
  TkvSHXFontList list(SearchPath(), u"simplex.shx");
  PkvTextStyle uni = list.AddStyle(u"Uni", u"uni.shx", 1, 0, false, false, false, u"");
  PkvTextStyle txt = list.AddStyle(u"Txt", u"txt.shx", 1, 0, false, false, false, u"");
  EXPECT_TRUE(list.IsUnicodeFont(uni, u""));
  EXPECT_FALSE(list.IsUnicodeFont(txt, u""));
  EXPECT_TRUE(list.IsUnicodeFont(txt, u"UNI.SHX")) << "a name decides over the style";
  EXPECT_FALSE(list.IsUnicodeFont(nullptr, u"txt"));
  EXPECT_TRUE(list.IsUnicodeFont(nullptr, u"C:\\somewhere\\uni.shx"));
  EXPECT_FALSE(list.IsUnicodeFont(nullptr, u"nosuch.shx")) << "a missing font is the default font";

  TkvSHXVertexList poly;
  TkvFontParams p = Junk();
  list.GetTextPolylinesByStyle(uni, "", u"\u4E00\u4E01", {}, poly, 0, p);
  EXPECT_EQ(p.Right, 10 + 4) << "a missing character is the font's own \"?\"";
  EXPECT_EQ(p.Above, 10);
  EXPECT_EQ(p.Below, 3);
}

TEST_F(SHXFontListTest, FontsByNameTakeTheirOwnSize)
{
  TkvSHXFontList list(SearchPath(), u"simplex.shx");
  TkvSHXVertexList poly;
  TkvFontParams p = Junk();
  list.GetTextPolylinesByFontName(u"uni.shx", "", u"\u4E00", {}, poly, false, false, 0, p);
  EXPECT_EQ(p.Above, 10);
  EXPECT_EQ(p.Below, 3);
  EXPECT_EQ(p.Right, 10);
  EXPECT_EQ(p.Bottom, -3);
  EXPECT_EQ(p.Top, 10);
  // A missing font by name is the default font, registered under the name asked for.
  poly.clear();
  list.GetTextPolylinesByFontName(u"gone.shx", "A", u"", {}, poly, false, false, 0, p);
  EXPECT_EQ(p.Right, 8);
  EXPECT_GE(list.Fonts().IndexOf(u"GONE.SHX"), 0);
}

TEST_F(SHXFontListTest, VertexBudgetsFailCharactersAndListTheFont)
{
  // Text fonts with the test alphabet and shapes '0' to '5', where shape '0' + k draws 10^k vectors through shapes
  // that call the one below them ten times ('4': 21,111 vertices; '5': 211,111, beyond the budget of a character).
  const qtest::SHXBytes fanOut = TextFont(qtest::SHXFanOutShapes('0', 5, 10, qtest::SHXCallForm::OneByte));
  WriteFont(Fonts / "fanout.shx", fanOut);
  WriteFont(Fonts / "fanrun.shx", fanOut);
  TkvSHXFontList list(SearchPath(), u"simplex.shx");
  auto stroke = [&](const char16_t* font, const AnsiString& text, TkvFontParams& params) {
    TkvSHXVertexList poly;
    list.GetTextPolylinesByFontName(font, text, u"", {}, poly, false, false, 0, params);
    return poly;
  };

  // A character beyond the budget of a character is drawn and measured as "?"; the rest of the text draws.
  TkvFontParams p = Junk(), q = Junk();
  const auto expected = stroke(u"fanout.shx", "A?A", q);
  EXPECT_EQ(list.MissedFonts().Count(), 0);
  ExpectSameVertices(stroke(u"fanout.shx", "A5A", p), expected, "character over the budget");
  EXPECT_EQ(p.Right, q.Right);
  TkvFontParams m = Junk(), mq = Junk();
  list.MeasureTextByFontName(u"fanout.shx", "A5A", u"", {}, false, 0, m);
  list.MeasureTextByFontName(u"fanout.shx", "A?A", u"", {}, false, 0, mq);
  EXPECT_EQ(m.Width, mq.Width);
  ASSERT_EQ(list.MissedFonts().Count(), 1) << "listed once";
  EXPECT_EQ(list.MissedFonts()[0], u"FANOUT.SHX");

  // A run adds at most the run budget to the caller's list: 49 characters '4' fit, the 50th is drawn as "?".
  const auto four = stroke(u"fanrun.shx", "4", q);
  ASSERT_EQ(four.size(), 21111u);
  const auto question = stroke(u"fanrun.shx", "?", q);
  TkvSHXVertexList poly{{1, 1, 0, 0}};
  list.GetTextPolylinesByFontName(u"fanrun.shx", AnsiString(50, '4'), u"", {}, poly, false, false, 0, p);
  ASSERT_EQ(poly.size(), 1 + 49 * four.size() + question.size());
  EXPECT_LE(poly.size() - 1, SHXMaxRunVertices);
  EXPECT_EQ(poly[1 + 49 * four.size()].X, 49 * 10000) << "the \"?\" stands where the 50th character would";
  EXPECT_EQ(p.Right, 49 * 10000 + q.Right);
  ASSERT_EQ(list.MissedFonts().Count(), 2);
  EXPECT_EQ(list.MissedFonts()[1], u"FANRUN.SHX");
}
