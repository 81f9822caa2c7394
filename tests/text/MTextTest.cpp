// Multi-line text: the parser's codes, stacks and paragraph settings, the layout (wrapping, tab stops, line
// spacing, alignment), the MTEXT entity's placement and the TEXT that draws underline codes through an MTEXT. All on
// the box font of MTextTestDocument.h, where a character at height h is h wide and its box reaches h above and
// h / 4 below the baseline: a line of height h takes h + h / 4 + h / 4 (the default font's below) of height.
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "MTextTestDocument.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvPolylines.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"
#include "text/MVFont.h"

using mtexttest::Runs;
using mtexttest::TMTextDocument;

namespace {

constexpr double Eps = 1e-9;

std::vector<UnicodeString> Texts(const TkvDXFMText* AMText)
{
  std::vector<UnicodeString> texts;
  for (const TkvDXFText* run : Runs(AMText)) texts.push_back(run->GetText());
  return texts;
}

int CountOf(const TkvDXFMText* AMText, TkvCADEntities AKind)
{
  int n = 0;
  for (int i = 0; i < AMText->GetBlock()->GetCount(); ++i) n += AMText->GetBlock()->GetEntity(i)->GetEntType() == AKind;
  return n;
}

bool Underlined(const TkvDXFText* ARun) { return ARun->GetFont().Style().Contains(fmUnderline); }

// AMText in ACount static columns 5 wide, 1 apart, laid out again.
void SetStaticColumns(TMTextDocument& ADoc, TkvDXFMText* AMText, int ACount)
{
  TkvMTextColumns columns;
  columns.Type = 1;
  columns.Count = ACount;
  columns.Width = 5;
  columns.Gutter = 1;
  AMText->SetColumns(columns);
  ADoc.Doc->Loads(AMText);
}

}  // namespace

// The runs the codes give (height 1, no wrapping).
TEST(MTextParser, CodesGiveRuns)
{
  TMTextDocument d;
  struct Case {
    UnicodeString Text;
    std::vector<UnicodeString> Runs;
  };
  const std::vector<Case> cases = {
      {u"a\\Pb", {u"a", u"b"}},
      {u"a\\Nb", {u"a", u"b"}},                  // a column break: a new line without columns, never text
      {u"ab\\N", {u"ab"}},
      {u"\\Labc;def", {u"abcdef"}},            // the first ";" after a code is dropped
      {u"\\C1;a;b", {u"ab"}},                  // \C consumes its own ";", the next one is dropped
      {u"{\\C1ab} cd;e", {u"ab", u" cd;e"}},      // a colour without ";": the text after its number stays
      {u"a|bxc", {u"a", u"c"}},                // "|b" is a bold code that takes the "x"
      {u"\\S1/2;", {u"1", u"2"}},
      {u"\\S1#2;", {u"1", u"2"}},
      {u"\\S^2;", {u"2"}},                      // an empty upper part: the lower part alone, a subscript
      {u"\\S^;", {}},                           // both parts empty: nothing of the stack is shown
      {u"\\S ^2;", {u"2"}},                     // a blank upper part: the lower part alone
      {u"\\S1/2", {u"\\S1/2"}},                 // no ";": literal text
      {u"{\\H2x;big}small", {u"big", u"small"}},
      {u"\\pxi-3;x", {u"x"}},                   // paragraph settings draw nothing themselves
      {u"\\pxsm1.5,qc;x", {u"x"}},              // nor those the layout does not draw (line spacing)
      {u"%%d1%%p", {u"\u00B01\u00B1"}},
      {u"%%C20", {u"\u2205", u"20"}},           // the diameter escape is a run of its own
      {u"a\\~b", {u"a", u" ", u"b"}},          // a non-breaking space
      {u"a\\\\b", {u"a\\b"}},
      {u"}}}a{{", {u"a"}},                     // "}" with an empty level stack pops nothing
      {u"\\Mx", {u"\\Mx"}},
      {u"   ", {}},
  };
  for (const Case& c : cases) {
    const TkvDXFMText* m = d.AddMText(c.Text, 1);
    EXPECT_EQ(Texts(m), c.Runs) << UnicodeToUtf8(c.Text);
  }
}

TEST(MTextParser, FormatCodes)
{
  TMTextDocument d;
  const auto big = Runs(d.AddMText(u"{\\H2x;big}small", 1));
  ASSERT_EQ(big.size(), 2u);
  EXPECT_EQ(big[0]->GetHeight(), 2);
  EXPECT_EQ(big[1]->GetHeight(), 1);
  // Both sit on one baseline: "small" is 1 lower at the top.
  EXPECT_NEAR(big[0]->GetBox().Top - big[1]->GetBox().Top, 1, Eps);
  EXPECT_NEAR(big[1]->GetPoint1().X, 6, Eps);

  const auto colour = Runs(d.AddMText(u"\\C1;a;b", 1));
  ASSERT_EQ(colour.size(), 1u);
  EXPECT_EQ(colour[0]->GetColorCAD().Active, acIndexColor);
  EXPECT_EQ(colour[0]->GetColorCAD().Color, 1u);

  const auto bold = Runs(d.AddMText(u"\\B1;a|bxc", 1));
  ASSERT_EQ(bold.size(), 2u);
  EXPECT_TRUE(bold[0]->GetFont().Style().Contains(fmBold));
  EXPECT_FALSE(bold[1]->GetFont().Style().Contains(fmBold));

  EXPECT_TRUE(Underlined(Runs(d.AddMText(u"\\Labc;def", 1))[0]));
  EXPECT_FLOAT_EQ(Runs(d.AddMText(u"\\Q400;x", 1))[0]->GetObliqueAngle(), 40);
  EXPECT_FLOAT_EQ(Runs(d.AddMText(u"\\Q100;x", 1))[0]->GetObliqueAngle(), 100);
  EXPECT_FLOAT_EQ(Runs(d.AddMText(u"\\W2;ab", 1))[0]->GetScale(), 2);
  // "\M+": a double-byte code in the code page of its big-font kind (1: 932); a kind outside the table takes the
  // default code page (1252, where the bytes 41 42 read "A" first).
  EXPECT_EQ(Texts(d.AddMText(u"\\M+182A0x", 1, 0, 1, d.DejaVu)), (std::vector<UnicodeString>{u"\u3042", u"x"}));
  EXPECT_EQ(Texts(d.AddMText(u"\\M+94142x", 1, 0, 1, d.DejaVu)), (std::vector<UnicodeString>{u"A", u"x"}));
}

TEST(MTextParser, StacksAndParagraphs)
{
  TMTextDocument d;
  // A fraction: the numerator underlined, the denominator at the same X with its top at the numerator's bottom
  // less the numerator's below.
  const TkvDXFMText* fraction = d.AddMText(u"\\S1/2;", 1);
  auto runs = Runs(fraction);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_TRUE(Underlined(runs[0]));
  EXPECT_EQ(runs[0]->GetPoint1().X, runs[1]->GetPoint1().X);
  EXPECT_NEAR(runs[1]->GetBox().Top, runs[0]->GetBox().Bottom - 0.25, Eps);
  // A diagonal fraction: side by side, the lower part one box lower, and one bar.
  const TkvDXFMText* diagonal = d.AddMText(u"\\S1#2;", 1);
  runs = Runs(diagonal);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NEAR(runs[1]->GetBox().Left, runs[0]->GetBox().Right, Eps);
  EXPECT_NEAR(runs[1]->GetBox().Top, runs[0]->GetBox().Top - 1.25, Eps);
  EXPECT_EQ(CountOf(diagonal, ceLine), 1);
  // A longer denominator centres the numerator with spaces: n = Round((5 - 1) / 2 - 0.5) = 2 (halves to even).
  runs = Runs(d.AddMText(u"\\S1/23456;", 1));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]->GetText(), u"   1   ");

  // Paragraph breaks: "b" one line lower; a second break adds the "@" height of the carried format (1.25) plus the
  // default font's below (0.25).
  runs = Runs(d.AddMText(u"a\\Pb", 1));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NEAR(runs[1]->GetPoint1().Y, -1.5, Eps);
  EXPECT_EQ(runs[1]->GetPoint1().X, 0);
  runs = Runs(d.AddMText(u"a\\P\\Pb", 1));
  EXPECT_NEAR(runs[1]->GetPoint1().Y, -3, Eps);

  // Indents: the first line of a paragraph at I + L, a later line (after "^J") at L; values are scaled by
  // 0.999963199872. A negative first-line indent that takes the line left of 0 leaves it at 0.
  const double k = 0.999963199872;
  runs = Runs(d.AddMText(u"\\pi1,l2;ab^Jcd", 1));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NEAR(runs[0]->GetPoint1().X, 3 * k, Eps);
  EXPECT_NEAR(runs[1]->GetPoint1().X, 2 * k, Eps);
  runs = Runs(d.AddMText(u"\\pi-3,l2;ab", 1));
  EXPECT_EQ(runs[0]->GetPoint1().X, 0);
  // Settings side by side ("l4t8" is two), of the extended form ("x") too, and "*" back to the default: the
  // indent ends with its paragraph's "\pi*;".
  struct Setting {
    UnicodeString Text;
    std::vector<double> Xs;  // the runs' places
  };
  for (const Setting& c : {Setting{u"\\pl4t8;a^Ib", {4 * k, 8 * k}}, Setting{u"\\pxi-3,l4;ab", {1 * k}},
                           Setting{u"\\pi2;a\\P\\pi*;b", {2 * k, 0}}, Setting{u"\\pt3;\\pt;a^Ib", {0, 4}}}) {
    runs = Runs(d.AddMText(c.Text, 1));
    ASSERT_EQ(runs.size(), c.Xs.size()) << UnicodeToUtf8(c.Text);
    for (size_t i = 0; i < runs.size(); ++i)
      EXPECT_NEAR(runs[i]->GetPoint1().X, c.Xs[i], 1e-6) << UnicodeToUtf8(c.Text);
  }
}

TEST(MTextLayout, TabStops)
{
  TMTextDocument d;
  TObjectPtr<TkvDXFMText> source(new TkvDXFMText());
  source->SetHeight(2.5);
  TObjectPtr<TkvDXFBlock> dest(new TkvDXFBlock());
  TkvMTextParser parser(d.Doc.get());
  source->SetText(u"x");
  parser.Parse(source.get(), dest.get());
  struct Case {
    double I, L;
    std::vector<float> Tabs;
    double X;
    int T;
    double Expected;
  };
  const std::vector<Case> cases = {
      {0, 0, {}, 3, 1, 10},      // (Floor(3 / 10) + 1) * 10
      {0, 0, {}, 12, 2, 30},     // past the implicit stop: the grid of 10
      {0, 0, {4, 7}, 3, 1, 4},   // the first explicit stop beyond X
      {0, 0, {4, 7}, 3, 2, 7},   // one stop further
      {0, 0, {4, 7}, 8, 1, 10},  // beyond the last explicit stop: the grid
      {0, 5, {}, 3, 1, 5},       // the left indent is a stop
      {-2, 0, {}, 1, 1, 2},      // so is a negative first-line indent
  };
  for (const Case& c : cases) {
    TkvParagraphParams p;
    p.I = c.I;
    p.L = c.L;
    for (float t : c.Tabs) p.Tabs[p.TabsCount++] = t;
    EXPECT_DOUBLE_EQ(parser.TabStopPosition(p, c.X, c.T), c.Expected) << c.X << " " << c.T;
  }
  // Height 0: no spacing to divide by; the run stays where it is.
  source->SetHeight(0);
  EXPECT_EQ(parser.TabStopPosition(TkvParagraphParams(), 3, 2), 3);
  // A tab in the text.
  const auto runs = Runs(d.AddMText(u"ab^Ic", 2.5));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NEAR(runs[1]->GetPoint1().X, 10, Eps);
}

TEST(MTextLayout, Wrapping)
{
  TMTextDocument d;
  struct Case {
    UnicodeString Text;
    double Height, Width;
    bool Hyphenation;
    std::vector<UnicodeString> Runs;
    std::vector<bool> LineStarts;  // the run begins a line
  };
  const std::vector<Case> cases = {
      // "abc " (6 wide) and a run 6 wide in a column of 10: the second starts a line.
      {u"abc {\\C1;defg}", 1.5, 10, false, {u"abc ", u"defg"}, {true, true}},
      {u"aa bb cc dd", 1, 5, false, {u"aa bb", u"cc dd"}, {true, true}},  // the final space goes when it does not fit
      // A word wider than the column stays alone on its line; the loop ends.
      {u"abcdefgh ij", 1, 3, false, {u"abcdefgh", u"ij"}, {true, true}},
      {u"abcdefgh", 1, 3, false, {u"abcdefgh"}, {true}},
      // With hyphenation, characters are cut off; an over-wide character keeps a line of its own.
      {u"abcde", 1, 2, true, {u"ab", u"cd", u"e"}, {true, true, true}},
      {u"abc", 1, 0.5, true, {u"a", u"b", u"c"}, {true, true, true}},
      {u"ab cd", 1, 4, true, {u"ab", u"cd"}, {true, true}},  // line ends trimmed
  };
  for (const Case& c : cases) {
    const TkvDXFMText* m = d.AddMText(c.Text, c.Height, c.Width);
    m->GetBlock();
    const_cast<TkvDXFMText*>(m)->SetHyphenation(c.Hyphenation);
    const_cast<TkvDXFMText*>(m)->SetAlign(3);
    d.Doc->Loads(const_cast<TkvDXFMText*>(m));
    const auto runs = Runs(m);
    EXPECT_EQ(Texts(m), c.Runs) << UnicodeToUtf8(c.Text);
    for (size_t i = 0; i < runs.size() && i < c.LineStarts.size(); ++i) {
      const bool starts = i == 0 || runs[i]->GetPoint1().Y < runs[i - 1]->GetPoint1().Y - Eps;
      EXPECT_EQ(starts, c.LineStarts[i]) << UnicodeToUtf8(c.Text) << " run " << i;
    }
  }
  // A surrogate pair is never cut apart, however narrow the column.
  const TkvDXFMText* pairs = d.AddMText(u"\\U+D83D\\U+DE00\\U+D83D\\U+DE00", 1, 0.5);
  const_cast<TkvDXFMText*>(pairs)->SetHyphenation(true);
  d.Doc->Loads(const_cast<TkvDXFMText*>(pairs));
  for (const TkvDXFText* run : Runs(pairs)) {
    const UnicodeString& t = run->GetText();
    ASSERT_FALSE(t.empty());
    EXPECT_FALSE(t.front() >= 0xDC00 && t.front() <= 0xDFFF);
    EXPECT_FALSE(t.back() >= 0xD800 && t.back() <= 0xDBFF);
  }
}

TEST(MTextLayout, AlignmentAndLineSpacing)
{
  TMTextDocument d;
  // "abcd" at height 2 ends at 8 in a column of 10: attachment 3 moves it by 2, attachment 2 by 1, 1 not at all.
  for (const auto& [align, right] : {std::pair<uint8_t, double>{3, 10}, {2, 9}, {1, 8}, {6, 10}, {8, 9}}) {
    const auto runs = Runs(d.AddMText(u"abcd", 2, 10, align));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(runs[0]->GetBox().Right, right, Eps) << int(align);
  }
  // Equal-height runs share their tops; the next line is lower by f × (above + below + the default below).
  for (const double f : {1.0, 2.0}) {
    TkvDXFMText* m = d.AddMText(u"ab{\\C1;cd}\\Pef", 2);
    m->SetRectHeight(f);
    d.Doc->Loads(m);
    const auto runs = Runs(m);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0]->GetBox().Top, runs[1]->GetBox().Top);
    EXPECT_NEAR(runs[2]->GetPoint1().Y - runs[0]->GetPoint1().Y, -f * 3, Eps) << f;
  }
  // Without the crossover matrix lines advance upwards.
  d.Doc->SetIsCrossoverMatrix(false);
  const auto up = Runs(d.AddMText(u"ab\\Pef", 2));
  d.Doc->SetIsCrossoverMatrix(true);
  ASSERT_EQ(up.size(), 2u);
  EXPECT_NEAR(up[1]->GetPoint1().Y - up[0]->GetPoint1().Y, 3, Eps);
  // Exact spacing ignores the line's largest DY (none here), at-least spacing the same: both 3.
  TkvDXFMText* exact = d.AddMText(u"ab\\Pef", 2);
  exact->SetLineSpacingStyle(2);
  d.Doc->Loads(exact);
  EXPECT_NEAR(Runs(exact)[1]->GetPoint1().Y, -3, Eps);
}

// Columns 5 wide with a gutter of 1 (6 apart), lines 1.5 apart: where each run stands, as its column and its line
// within the column. A column break starts the next column (or as many as it counts), a column's height (its own,
// or the defined height) sends the next line on, and the last column of a count takes the rest.
TEST(MTextLayout, Columns)
{
  TMTextDocument d;
  UnicodeString twelve;
  for (int i = 1; i <= 12; ++i) twelve += UnicodeString(i > 1 ? u"\\P" : u"") + u"L" + (i < 10 ? u"0" : u"") + IntToStr(i);
  struct Case {
    const char* Name;
    UnicodeString Text;
    uint8_t Type;
    int Count;
    bool AutoHeight, Reversed;
    std::vector<double> Heights;
    double Defined;
    std::vector<std::pair<int, int>> Places;  // (column, line) of each run, in order
  };
  std::vector<std::pair<int, int>> fours, twoThenRest, ownHeights;
  for (int i = 0; i < 12; ++i) {
    fours.emplace_back(i / 4, i % 4);
    twoThenRest.emplace_back(i < 4 ? 0 : 1, i < 4 ? i : i - 4);
    ownHeights.emplace_back(i < 2 ? 0 : i < 6 ? 1 : 2, i < 2 ? i : i < 6 ? i - 2 : i - 6);
  }
  const std::vector<Case> cases = {
      // A column 6 high holds four lines (4.5 + 1.25).
      {"dynamic, three of 6", twelve, 2, 3, true, false, {}, 6, fours},
      {"dynamic, as many as needed", twelve, 2, 0, true, false, {}, 6, fours},
      {"dynamic, two: the last takes the rest", twelve, 2, 2, true, false, {}, 6, twoThenRest},
      // Heights of their own, 3 (two lines) and 6; the last of none takes the rest.
      {"dynamic, own heights", twelve, 2, 3, false, false, {3, 6, 0}, 0, ownHeights},
      {"static, by breaks", u"L01\\PL02\\NL03\\NL04\\PL05", 1, 3, false, false, {}, 100,
       {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}}},
      {"static, flow reversed", u"L01\\PL02\\NL03\\NL04\\PL05", 1, 3, false, true, {}, 100,
       {{2, 0}, {2, 1}, {1, 0}, {0, 0}, {0, 1}}},
      {"static, two breaks skip a column", u"L01\\N\\NL02", 1, 3, false, false, {}, 100, {{0, 0}, {2, 0}}},
      {"static, more breaks than columns", u"L01\\NL02\\NL03", 1, 2, false, false, {}, 100, {{0, 0}, {1, 0}, {1, 1}}},
      {"static, a column's height reached", u"L01\\PL02\\PL03\\NL04", 1, 3, false, false, {}, 3,
       {{0, 0}, {0, 1}, {1, 0}, {2, 0}}},
      // Lines wrap to the column's width, not to the reference width of 11.
      {"wrapped to the column", u"aa bb cc dd ee", 2, 0, true, false, {}, 3, {{0, 0}, {0, 1}, {1, 0}}},
      {"no columns", u"L01\\NL02", 0, 3, false, false, {}, 3, {{0, 0}, {0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvDXFMText* m = d.AddMText(c.Text, 1, 11);
    TkvMTextColumns columns;
    columns.Type = c.Type;
    columns.Count = c.Count;
    columns.Width = 5;
    columns.Gutter = 1;
    columns.AutoHeight = c.AutoHeight;
    columns.FlowReversed = c.Reversed;
    columns.Heights = c.Heights;
    m->SetColumns(columns);
    m->SetDefinedHeight(c.Defined);
    d.Doc->Loads(m);
    std::vector<std::pair<int, int>> places;
    for (const TkvDXFText* run : Runs(m)) {
      const TFPoint p = run->GetPoint1();
      const int column = static_cast<int>(std::lround(p.X / 6)), line = static_cast<int>(std::lround(-p.Y / 1.5));
      const bool exact = std::fabs(p.X - 6 * column) < Eps && std::fabs(p.Y + 1.5 * line) < Eps;
      places.emplace_back(exact ? column : -1, exact ? line : -1);
      EXPECT_EQ(run->GetText().find(u'\\'), UnicodeString::npos);
    }
    EXPECT_EQ(places, c.Places);
  }

  // Attachment 3 (top right) puts the right of the last column at the insertion point: three columns 17 wide, each
  // line moved to its column's right edge.
  TkvDXFMText* right = d.AddMText(u"L01\\NL02\\NL03", 1, 5, 3, nullptr, {100, 0, 0});
  SetStaticColumns(d, right, 3);
  EXPECT_NEAR(right->GetBox().Right, 100, Eps);
  EXPECT_NEAR(right->GetBox().Left, 100 - 17 + 2, Eps);
  EXPECT_NEAR(right->GetBox().Top, 0, Eps);
  EXPECT_NEAR(right->GetBox().Bottom, -1.25, Eps);
}

namespace {

// The lines of an MTEXT's block, top down: each one's runs and its extent from its first glyph to its last one that
// is not a space (on the box font every character, the space too, is as wide as the text is high).
struct TLaidLine {
  double Y = 0, Left = 0, Right = 0;
  std::vector<const TkvDXFText*> Runs;
};

std::vector<TLaidLine> LaidLines(const TkvDXFMText* AMText)
{
  std::vector<TLaidLine> lines;
  for (const TkvDXFText* run : Runs(AMText)) {
    const double y = run->GetPoint1().Y;
    if (lines.empty() || std::fabs(lines.back().Y - y) > 1e-6) lines.push_back({y, 1e300, -1e300, {}});
    const UnicodeString& text = run->GetText();
    const size_t last = text.find_last_not_of(u' ');
    const double trailing = last == UnicodeString::npos ? 0 : static_cast<double>(text.size() - last - 1);
    lines.back().Left = std::min(lines.back().Left, run->GetBox().Left);
    if (last != UnicodeString::npos)
      lines.back().Right = std::max(lines.back().Right, run->GetBox().Right - trailing * run->GetHeight());
    lines.back().Runs.push_back(run);
  }
  return lines;
}

}  // namespace

// A paragraph's alignment ("\pq": l, c, r, j, d; "*" the attachment's again) holds until the next "\p" code changes
// it, beats the attachment's, and aligns within the reference width (the widest line where the text has none, where
// justified and distributed lines stay left). Height 1, so that a character is 1 wide; each line as its left and right
// edges.
TEST(MTextLayout, ParagraphAlignment)
{
  TMTextDocument d;
  struct Case {
    const char* Name;
    UnicodeString Text;
    double Width;
    uint8_t Attachment;
    std::vector<std::pair<double, double>> Lines;
  };
  const std::vector<Case> cases = {
      {"right", u"\\pxqr;abcd", 10, 1, {{6, 10}}},
      {"centred", u"\\pxqc;abcd", 10, 1, {{3, 7}}},
      {"left beats the attachment", u"\\pxql;abcd", 10, 3, {{0, 4}}},
      {"held by the next paragraph", u"\\pxqc;ab\\Pcd", 10, 1, {{4, 6}, {4, 6}}},
      {"\\pq*; the attachment's again", u"\\pxqr;abcd\\P\\pq*;ef", 10, 1, {{6, 10}, {0, 2}}},
      {"no width: within the widest line", u"\\pxqr;ab\\Pabcd", 0, 1, {{2, 4}, {0, 4}}},
      // A wrapped line keeps the space it broke at: its words end at the width.
      {"right, wrapped", u"\\pxqr;aa bb cc dd ee", 9, 1, {{1, 9}, {4, 9}}},
      {"right by the attachment, wrapped", u"aa bb cc dd ee", 9, 3, {{1, 9}, {4, 9}}},
      // Justified: every line but the paragraph's last spread to the width; distributed: the last too.
      {"justified", u"\\pxqj;aa bb cc dd ee\\Pff", 9, 1, {{0, 9}, {0, 5}, {0, 2}}},
      {"distributed", u"\\pxqd;aa bb cc dd ee", 9, 1, {{0, 9}, {0, 9}}},
      {"justified without a width: left", u"\\pxqj;aa bb cc\\Pdd", 0, 1, {{0, 8}, {0, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto lines = LaidLines(d.AddMText(c.Text, 1, c.Width, c.Attachment));
    ASSERT_EQ(lines.size(), c.Lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_NEAR(lines[i].Left, c.Lines[i].first, Eps) << "line " << i;
      EXPECT_NEAR(lines[i].Right, c.Lines[i].second, Eps) << "line " << i;
    }
  }

  // Justified words share the room left: "aa bb cc" 8 wide in 9, half a unit more in each of the two gaps.
  const auto justified = LaidLines(d.AddMText(u"\\pxqj;aa bb cc dd ee", 1, 9));
  ASSERT_EQ(justified.size(), 2u);
  std::vector<double> starts;
  for (const TkvDXFText* run : justified[0].Runs) starts.push_back(run->GetBox().Left);
  EXPECT_EQ(starts.size(), 3u);
  for (size_t i = 0; i < starts.size(); ++i) EXPECT_NEAR(starts[i], 3.5 * static_cast<double>(i), Eps) << i;
  // A stack spread with the words keeps its parts together.
  const auto stacked = Runs(d.AddMText(u"\\pxqd;a \\S1/2; b", 1, 10));
  ASSERT_GE(stacked.size(), 4u);
  EXPECT_NEAR(stacked[1]->GetPoint1().X, stacked[2]->GetPoint1().X, Eps);
  EXPECT_GT(stacked[1]->GetBox().Left, 2 + Eps);
  EXPECT_NEAR(stacked.back()->GetBox().Right, 10, Eps);
  // In columns each line aligns within its column: two columns 5 wide, 1 apart.
  TkvDXFMText* columned = d.AddMText(u"\\pxqr;ab\\Ncd", 1, 11);
  SetStaticColumns(d, columned, 2);
  const auto columns = LaidLines(columned);
  ASSERT_EQ(columns.size(), 1u);  // side by side
  EXPECT_NEAR(columns[0].Runs[0]->GetBox().Right, 5, Eps);
  EXPECT_NEAR(columns[0].Runs[1]->GetBox().Right, 11, Eps);
  // The attachment places the reference rectangle: a left paragraph of a right-attached text starts at its left.
  EXPECT_NEAR(d.AddMText(u"\\pxql;ab", 1, 10, 3)->GetBox().Left, -10, Eps);
  EXPECT_NEAR(d.AddMText(u"\\pxqr;ab", 1, 10, 1)->GetBox().Right, 10, Eps);
}

TEST(MTextEntity, PlacementAndBox)
{
  TMTextDocument d;
  // Blank text: the empty box and an empty block.
  const TkvDXFMText* blank = d.AddMText(u"  ", 1);
  EXPECT_TRUE(IsInvalidBox(blank->GetBox()));
  EXPECT_EQ(blank->GetBlock()->GetCount(), 0);
  // Attachment 5, a 10-wide result in a rectangle 20 wide: the block's base point is (10, -H / 2).
  const TkvDXFMText* centred = d.AddMText(u"abcde", 2, 20, 5, nullptr, {100, 50, 0});
  const TFRect blockBox = centred->GetBlock()->GetBox();
  const double h = blockBox.Top - blockBox.Bottom;
  EXPECT_NEAR(h, 2.5, Eps);
  EXPECT_NEAR(centred->GetBlock()->GetOffset().X, 10, Eps);
  EXPECT_NEAR(centred->GetBlock()->GetOffset().Y, -h / 2, Eps);
  // The runs moved to the centre of the rectangle (5..15); the box is placed about the insertion point.
  EXPECT_NEAR(blockBox.Left, 5, Eps);
  EXPECT_NEAR(centred->GetBox().Left, 95, Eps);
  EXPECT_NEAR(centred->GetBox().Right, 105, Eps);
  EXPECT_NEAR(centred->GetBox().Top, 50 + h / 2, Eps);

  // A direction point sets the angle; SetAngle clears it.
  TkvDXFMText* turned = d.AddMText(u"ab", 1);
  turned->SetPoint1({0, 1, 0});
  d.Doc->Loads(turned);
  EXPECT_NEAR(turned->GetAngle(), 90, 1e-9);
  // "ab" (0..2 by -1.25..0) turned by 90 degrees about the insertion point.
  EXPECT_NEAR(turned->GetBox().Left, 0, Eps);
  EXPECT_NEAR(turned->GetBox().Right, 1.25, Eps);
  EXPECT_NEAR(turned->GetBox().Top, 2, Eps);
  turned->SetAngle(30);
  EXPECT_FALSE(IsTextPointSet(turned->GetPoint1()));
  EXPECT_NEAR(turned->GetAngle(), 30, 1e-9);
  // A direction point along the extrusion or zero gives no axis: the angle stays and the box is finite.
  for (const TFPoint& p : {TFPoint{0, 0, 5}, TFPoint{0, 0, -1}, TFPoint{0, 0, 0}}) {
    turned->SetAngle(30);
    turned->SetPoint1(p);
    d.Doc->Loads(turned);
    EXPECT_NEAR(turned->GetAngle(), 30, 1e-9);
    EXPECT_TRUE(texttest::IsSoundBox(turned->GetBox()));
    EXPECT_FALSE(IsInvalidBox(turned->GetBox()));
  }
  // A copy has a block of its own.
  TObjectPtr<TkvDXFMText> copy(new TkvDXFMText());
  copy->AssignEntity(centred);
  EXPECT_NE(copy->GetBlock(), centred->GetBlock());
  EXPECT_EQ(copy->GetText(), u"abcde");
  d.Doc->GetSection(csEntities)->AddEntity(copy.get());
  TkvDXFMText* loaded = copy.release();
  d.Doc->Loads(loaded);
  EXPECT_EQ(Texts(loaded), Texts(centred));
  EXPECT_EQ(Texts(centred), std::vector<UnicodeString>{u"abcde"});
  EXPECT_EQ(loaded->EntName(), u"MTEXT abcde");
}

TEST(MTextEntity, UnderlinedTextDrawsThroughMText)
{
  TMTextDocument d;
  TkvDXFText* text = d.AddText(u"ab%%uCD%%uef", d.Boxes, {10, 20, 0}, 1);
  d.Doc->Loads(text);
  const TkvDXFMText* m = text->GetMText();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetText(), u"ab\\LCD\\lef");
  const auto runs = Runs(m);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_FALSE(Underlined(runs[0]));
  EXPECT_TRUE(Underlined(runs[1]));
  EXPECT_FALSE(Underlined(runs[2]));
  EXPECT_EQ(text->GetBox().Left, m->GetBox().Left);
  EXPECT_NEAR(text->GetBox().Left, 10, Eps);
  EXPECT_NEAR(text->GetBox().Right, 16, Eps);
  // Drawing goes through the internal MTEXT's runs.
  int drawn = 0;
  struct TCount {
    int* N;
    static int Proc(void* Self, TkvDXFEntity* AEntity)
    {
      if (TextEntity(AEntity)) ++*static_cast<TCount*>(Self)->N;
      return 1;
    }
  } counter{&drawn};
  TkvCADIterate params;
  params.Matrix = IdentityMatrix;
  d.Doc->SetParams(&params);
  text->DoIterate(d.Doc.get(), {&TCount::Proc, &counter}, {});
  d.Doc->SetParams(nullptr);
  EXPECT_EQ(drawn, 3);
  // A plain text keeps the single-line path.
  TkvDXFText* plain = d.AddText(u"ab", d.Boxes, {0, 0, 0}, 1);
  d.Doc->Loads(plain);
  EXPECT_EQ(plain->GetMText(), nullptr);
}

TEST(MTextEntity, CellFrames)
{
  for (const bool r14 : {true, false}) {
    TMTextDocument d;
    d.Doc->HeadVarStructRef().Version = r14 ? acR14 : acR2000;
    TObjectPtr<TkvDXFMText> m(new TkvDXFMText());
    m->SetText(u"ab%%vcd");
    m->SetHeight(1);
    m->SetStyle(d.Boxes);
    TkvCellEntities cells;
    ASSERT_TRUE(m->BuildTextBlock(d.Doc.get(), &cells, 2, ColorCADOf(acIndexColor, 3)));
    const auto runs = Runs(m.get());
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_EQ(cells.size(), 2u);  // one separator, one frame
    auto* separator = dynamic_cast<TkvDXFLine*>(cells[0].get());
    auto* frame = dynamic_cast<TkvDXFPolyline*>(cells[1].get());
    ASSERT_TRUE(separator && frame);
    EXPECT_EQ(frame->GetColorCAD().Color, 3u);
    EXPECT_TRUE(frame->GetClosed());
    const double gap = r14 ? 4 : 1;  // cell size × 2 for R14, × 0.5 later
    EXPECT_NEAR(runs[1]->GetBox().Left - runs[0]->GetBox().Right, gap, Eps);
    EXPECT_NEAR(separator->GetPoint().X, runs[0]->GetBox().Right + gap / 2, Eps);
    const TFRect box = frame->GetBox();
    EXPECT_NEAR(box.Right, runs[1]->GetBox().Right + (r14 ? 2 : 0.5), Eps);
    if (r14) {
      // Top h / 2 + c − height = 0.625 + 2 − 1; the text line c + h / 2 lower; bottom 2c + h below the top.
      EXPECT_NEAR(box.Top, 1.625, Eps);
      EXPECT_NEAR(box.Bottom, 1.625 - 4 - 1.25, Eps);
      EXPECT_NEAR((runs[0]->GetBox().Top + runs[0]->GetBox().Bottom) / 2, 1.625 - 2 - 0.625, Eps);
    } else {
      EXPECT_NEAR(box.Top, 0, Eps);
      EXPECT_NEAR(box.Bottom, -2, Eps);
      EXPECT_NEAR(runs[0]->GetPoint1().Y, -0.5, Eps);
    }
  }
}

// Any mix of codes ends, stays inside the text and its level stack, and gives a sound box.
TEST(MTextParser, CodeSoupIsSafe)
{
  TMTextDocument d;
  const std::vector<std::u16string> pieces = {
      u"{", u"}", u"\\P", u"\\S", u"1/2;", u"^", u"#", u"/", u";", u"\\H2x;", u"\\C1;", u"|b", u"|", u"\\", u"\\~",
      u"^I", u"^J", u"\\pi-3,l2,t4,8;", u"\\U+D83D", u"\\M+1834", u"\\W0;", u"\\Q-400;", u"%%u", u"%%v", u" ", u"ab",
      u"\\A2;", u"\\fArial|b1|i0;", u"\\Fqbox|c0;", u"\\T2;", u"\\$", u"\\L", u"\\O", u"\\N"};
  std::mt19937 random(12345);
  for (int n = 0; n < 150; ++n) {
    UnicodeString text;
    const int length = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
    TkvDXFMText* m = d.AddMText(text, 1, (n % 3) * 2.0, static_cast<uint8_t>(1 + n % 9));
    m->SetHyphenation(n % 2 == 0);
    if (n % 4 == 0) {
      // Columns of every kind, of a count or as many as the text needs, flowing either way.
      TkvMTextColumns columns;
      columns.Type = static_cast<uint8_t>(1 + n % 3 % 2);
      columns.Count = n % 3;
      columns.Width = 2;
      columns.Gutter = 0.5;
      columns.AutoHeight = n % 8 == 0;
      columns.FlowReversed = n % 16 == 0;
      columns.Heights = {1, 0, 2};
      m->SetColumns(columns);
      m->SetDefinedHeight(3);
    }
    d.Doc->Loads(m);
    EXPECT_TRUE(texttest::IsSoundBox(m->GetBox())) << UnicodeToUtf8(text);
  }
}

// --- Wrapping of long paragraphs: where the lines break, by words and by characters, on the box font and on DejaVu
// Sans. The expected break positions are those the layout has always produced.

namespace {

// Words of 1 to 9 characters, the n-th of length 1 + (7n mod 9), one space between, and two spaces after every
// eleventh word.
UnicodeString WrapTestWords(int ACount)
{
  UnicodeString text;
  for (int i = 0; i < ACount; ++i) {
    if (i > 0) text += i % 11 == 0 ? u"  " : u" ";
    text.append(static_cast<size_t>(1 + (7 * i) % 9), static_cast<char16_t>(u'a' + i % 26));
  }
  return text;
}

// A paragraph of running text as drawings hold it.
const char16_t* const WrapTestLorem =
    u"Lorem ipsum dolor sit amet, consetetur sadipscing elitr, sed diam nonumy eirmod tempor invidunt ut labore et "
    u"dolore magna aliquyam erat, sed diam voluptua. At vero eos et accusam et justo duo dolores et ea rebum. Stet "
    u"clita kasd gubergren, no sea takimata sanctus est Lorem ipsum dolor sit amet. Lorem ipsum dolor sit amet, "
    u"consetetur sadipscing elitr, sed diam nonumy eirmod tempor invidunt ut labore et dolore magna aliquyam erat, "
    u"sed diam voluptua. At vero eos et accusam et justo duo dolores et ea rebum.";

// The offset in AText where each line of the wrapped MTEXT begins (a line's runs joined; lines follow each other
// in the text, the spaces at a break left out).
std::vector<int> WrapTestBreaks(const TkvDXFMText* AMText, const UnicodeString& AText)
{
  std::vector<UnicodeString> lines;
  double y = 0;
  for (const TkvDXFText* run : mtexttest::Runs(AMText)) {
    if (lines.empty() || run->GetPoint1().Y < y - 1e-9) lines.emplace_back();
    y = run->GetPoint1().Y;
    lines.back() += run->GetText();
  }
  std::vector<int> starts;
  size_t cursor = 0;
  for (const UnicodeString& line : lines) {
    const size_t at = AText.find(line, cursor);
    if (at == UnicodeString::npos) {
      ADD_FAILURE() << "line not in the text: " << UnicodeToUtf8(line);
      break;
    }
    starts.push_back(static_cast<int>(at));
    cursor = at + line.size();
  }
  return starts;
}

}  // namespace

TEST(MTextLayout, LongParagraphBreaks)
{
  mtexttest::TMTextDocument d;
  struct Case {
    const char* Name;
    UnicodeString Text;
    UnicodeString Plain;  // the text without its codes
    TkvDXFStyle* Style;
    double Height, Width;
    bool Hyphenation;
    std::vector<int> Breaks;
  };
  const UnicodeString words = WrapTestWords(120);
  // Runs of other colours, and a word wider than the column, inside the paragraph.
  const UnicodeString long1 = WrapTestWords(30), long2 = WrapTestWords(25), word = u" abcdefghijklmnopqrstuvwxyz0123 ";
  const UnicodeString runs = long1 + u"{\\C1;" + long2 + u"}" + word + u"{\\C3;" + long1 + u"}" + long2;
  const UnicodeString runsPlain = long1 + long2 + word + long1 + long2;
  const std::vector<Case> cases = {
      {"box font, words", words, words, d.Boxes, 1, 23, false,
       {0, 23, 44, 66, 81, 105, 127, 146, 166, 190, 209, 230, 245, 270, 292, 310, 331, 355,
        379, 402, 420, 440, 465, 489, 511, 529, 550, 574, 598, 621, 639, 659, 681, 702, 723}},
      {"box font, characters", words, words, d.Boxes, 1, 23, true,
       {0, 23, 44, 66, 81, 99, 120, 136, 154, 175, 190, 209, 230, 245, 263, 285, 300, 318, 340, 355,
        373, 394, 410, 428, 449, 465, 483, 504, 519, 538, 559, 574, 592, 614, 629, 647, 669, 684, 702, 723}},
      {"box font, runs", runs, runsPlain, d.Boxes, 1, 23, false,
       {0, 23, 44, 66, 81, 105, 127, 146, 166, 183, 207, 231, 254, 272, 292, 314, 334,
        366, 389, 410, 432, 447, 471, 493, 512, 532, 549, 573, 597, 620, 638, 658, 680}},
      {"box font, runs, characters", runs, runsPlain, d.Boxes, 1, 23, true,
       {0, 23, 44, 66, 81, 99, 120, 136, 154, 175, 192, 207, 225, 247, 262, 280, 301, 317, 335,
        358, 377, 392, 410, 432, 447, 465, 486, 502, 520, 541, 558, 573, 591, 613, 628, 646, 667, 683}},
      {"DejaVu Sans, words", WrapTestLorem, WrapTestLorem, d.DejaVu, 1, 20, false,
       {0, 28, 57, 80, 109, 137, 164, 192, 218, 247, 274, 302, 324, 353, 376, 405, 433, 460, 488}},
      {"DejaVu Sans, characters", WrapTestLorem, WrapTestLorem, d.DejaVu, 1, 20, true,
       {0, 28, 57, 80, 109, 131, 159, 182, 206, 229, 256, 280, 308, 335, 362, 383, 412, 437, 464, 488}},
      {"DejaVu Sans, wide column", WrapTestLorem, WrapTestLorem, d.DejaVu, 2.5, 140, false, {0, 73, 146, 224, 302, 376, 455}},
  };
  for (const Case& c : cases) {
    TkvDXFMText* m = d.AddMText(c.Text, c.Height, c.Width, 1, c.Style);
    m->SetHyphenation(c.Hyphenation);
    d.Doc->Loads(m);
    EXPECT_EQ(WrapTestBreaks(m, c.Plain), c.Breaks) << c.Name;
  }
}

// A reference width of any size keeps the box and the matrix finite for every attachment: widths beyond single
// precision, near the largest double, scaled past it, and not finite at all.
TEST(MTextEntity, HugeReferenceWidthKeepsBoxAndMatrixFinite)
{
  TMTextDocument d;
  const double widths[] = {3.5e38, 1e300, std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (const double width : widths)
    for (uint8_t align = 1; align <= 9; ++align)
      for (const double scale : {1.0, 2.0}) {
        TkvDXFMText* m = d.AddMText(u"abc def", 1, width, align, nullptr, {5, 6, 0});
        m->SetScale({scale, scale, 1});
        d.Doc->Loads(m);
        const TFRect box = m->GetBox();
        EXPECT_TRUE(IsFiniteBox(box)) << width << " " << int(align) << " " << scale;
        EXPECT_TRUE(IsFiniteMatrix(m->GetMatrix())) << width << " " << int(align) << " " << scale;
        // Within the range of doubles the text is placed (a width that is not finite does not wrap).
        if (scale == 1 && width <= 1e300) {
          EXPECT_FALSE(IsInvalidBox(box)) << width << " " << int(align);
        }
        if (!std::isfinite(width)) {
          EXPECT_EQ(Runs(m).size(), 1u) << width;
        }
      }
}

TEST(MTextEntity, AFormattedTextAsOneLine)
{
  const struct {
    const char16_t* Formatted;
    const char16_t* OneLine;
  } cases[] = {
      {u"plain", u"plain"},
      {u"one\\Ptwo\\Nthree^Jfour", u"one two three four"},
      {u"{\\fArial|b1|i0;bold} {\\H2.5x;\\C1;red}", u"bold red"},
      {u"\\Lunder\\l \\Oover\\o \\Kstrike\\k", u"under over strike"},
      {u"1\\S1^2; 3\\S3#4; \\S5/8;", u"11/2 33/4 5/8"},
      {u"B\\S^1; x\\S2^; \\S ^3; \\S^; \\S1\\^2/3;", u"B1 x2 3  1^2/3"},  // a part alone where the other is empty
      {u"\\\\ \\{braces\\} a\\~b", u"\\ {braces} a b"},
      {u"\\U+00B0 \\M+1A1A1 %%d %%c", u"\\U+00B0 \\M+1A1A1 %%d %%c"},
      {u"\\A1;\\pi2,l3,t4;\\Q15;\\T2;\\W0.8;text", u"text"},
      {u"\\fno semicolon then text", u"no semicolon then text"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(MTextSingleLine(c.Formatted), c.OneLine) << UnicodeToUtf8(c.Formatted);
}
