/*
 * Builds small SHX fonts in memory, writes them to a temporary folder, loads them with TkvSHXFont
 * and compares the stroked polylines vertex by vertex with hand-worked ones. Loading reads the
 * header and the index, while a shape's definition is interpreted on its first use and its
 * polyline cached, so several tests depend on which shape is drawn first. RunShape isolates one
 * definition for the interpreter tests; the rest go through GetSymbol or AppendShapePolyline. The
 * answer to whether a file exists is cached for the whole process, which is why each font file
 * gets a path of its own.
 */
#include "text/SHX.h"

#include <atomic>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SHXTestFonts.h"
#include "support/ModelTestHelpers.h"
#include "support/TestSupport.h"

using namespace shxtest;
using qtest::SHXBytes;

namespace {

using qtest::U;

// An expected vertex. Pen is 1 when the pen draws on its way to this vertex and 0 when it only
// moves there. Bulge describes the segment that arrives here: the tangent of a quarter of its arc
// angle, negative for clockwise, so a half circle has 1 or -1.
struct V {
  double X, Y, Bulge;
  int Pen;
};

constexpr double Deg = std::numbers::pi / 180;

void ExpectVertices(const TkvSHXVertexList& got, const std::vector<V>& want, const std::string& what)
{
  // The size check comes first so that the loop can't index past the end of a shorter list. A
  // failed ASSERT leaves this helper only; the calling test goes on.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].X, want[i].X, 1e-9) << what << " vertex " << i;
    EXPECT_NEAR(got[i].Y, want[i].Y, 1e-9) << what << " vertex " << i;
    EXPECT_NEAR(got[i].Bulge, want[i].Bulge, 1e-9) << what << " vertex " << i;
    EXPECT_EQ(got[i].PenDown, want[i].Pen) << what << " vertex " << i;
  }
}

// Fonts made in one temporary folder, each under a name of its own (the existence cache lives for the process).
class FontMaker {
public:
  std::filesystem::path Write(const SHXBytes& bytes)
  {
    auto file = FDir / ("font" + std::to_string(FCount++) + ".shx");
    WriteFont(file, bytes);
    return file;
  }
  // A true Load means that the file was read, not that it was recognised: an unknown header also
  // gives true. Tests that care check Loaded or Kind as well. The file has to stay in place
  // afterwards, since definitions are read from it when a shape is first drawn.
  std::unique_ptr<TkvSHXFont> Load(const SHXBytes& bytes)
  {
    auto font = std::make_unique<TkvSHXFont>(U(Write(bytes)));
    EXPECT_TRUE(font->Load());
    return font;
  }
  const qtest::TempDir& Dir() const { return FDir; }

private:
  qtest::TempDir FDir;
  int FCount = 0;
};

// One shape 'A' made of `bytes` in a text font with the given extra shapes, stroked from the origin.
struct Stroke {
  bool Ok = false;
  TkvSHXVertexList Vertices;  // without the start vertex
  // X and Y are where the pen ends. Scale goes in as 1 and comes out as the shape's codes left it.
  double X = 0, Y = 0, Scale = 1;
};

// The shape under test is stored as 'A', and `extra` supplies the subshapes it may call. A fresh
// font is written for each call, so no cached polyline carries over from one table row to the
// next.
Stroke RunShape(FontMaker& maker, std::vector<uint8_t> bytes, bool vertical, std::vector<SHXShape> extra = {})
{
  std::vector<SHXShape> shapes{qtest::SHXFontInfo("t", 8, 2), {'A', "", std::move(bytes)}};
  for (auto& s : extra) shapes.push_back(std::move(s));
  auto font = maker.Load(qtest::BuildSHXShapes(shapes));
  Stroke r;
  TkvSHXVertexList all;
  r.Ok = font->AppendShapePolyline('A', r.X, r.Y, all, vertical, r.Scale);
  // A successful stroke begins with a pen-up vertex at the origin. It is checked here once and cut
  // off, so the tables list only what the definition's bytes add. A failed shape leaves the list
  // empty.
  if (!all.empty()) {
    EXPECT_EQ(all[0].X, 0);
    EXPECT_EQ(all[0].Y, 0);
    EXPECT_EQ(all[0].PenDown, 0);
    r.Vertices.assign(all.begin() + 1, all.end());
  }
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Loading.

TEST(SHXFont, LoadsATextFontWithShapeZero)
{
  FontMaker maker;
  auto font = maker.Load(TextFont());
  EXPECT_TRUE(font->Loaded());
  EXPECT_EQ(font->Kind(), tkNormSHX);
  EXPECT_FALSE(font->IsShape());
  EXPECT_EQ(font->Above(), 8);
  EXPECT_EQ(font->Below(), 2);
  EXPECT_EQ(font->Modes(), 0);
  // The font information is stored as shape 0 and counts as a character, hence the 1 on top of the
  // alphabet.
  EXPECT_EQ(font->NumChars(), Alphabet().size() + 1);
  // Names of a text font are read with their shape only.
  const int a = font->IndexOfShape('A');
  ASSERT_GE(a, 0);
  EXPECT_EQ(font->Shapes()[a].ShapeName, u"");
  uint16_t number = 0;
  UnicodeString name = u"uca";
  // This lookup has to come before the first draw: the name "UCA" is not known until GetSymbol
  // below has read the shape.
  EXPECT_FALSE(font->FindShapeByNameOrNumber(number, name));
  TkvSHXVertexList poly;
  double ox = 0, oy = 0;
  ASSERT_TRUE(font->GetSymbol('A', false, oy, ox, poly, false, false, false, 0, 0));
  EXPECT_EQ(font->Shapes()[a].ShapeName, u"UCA");
  EXPECT_FALSE(font->Shapes()[a].ShapeBytes) << "definition bytes are dropped once the polyline is cached";
  EXPECT_TRUE(font->FindShapeByNameOrNumber(number, name));
  EXPECT_EQ(number, 'A');
}

TEST(SHXFont, LoadsAShapeFileWithUpperCasedNames)
{
  FontMaker maker;
  auto font = maker.Load(ShapeFile());
  EXPECT_TRUE(font->Loaded());
  EXPECT_TRUE(font->IsShape());
  EXPECT_EQ(font->Shapes()[0].ShapeName, u"BOX");
  EXPECT_EQ(font->Shapes()[1].ShapeName, u"DIAG");
  uint16_t number = 0;
  UnicodeString name = u"diag";
  ASSERT_TRUE(font->FindShapeByNameOrNumber(number, name));
  EXPECT_EQ(number, 2);
  number = 1;
  name.clear();
  ASSERT_TRUE(font->FindShapeByNameOrNumber(number, name));
  EXPECT_EQ(name, u"BOX");
  // The number is still 1, which exists, but a name that isn't empty decides alone, so the lookup
  // fails.
  name = u"NONE";
  EXPECT_FALSE(font->FindShapeByNameOrNumber(number, name));
}

TEST(SHXFont, LoadTable)
{
  FontMaker maker;
  // Load and Loaded are separate columns because they differ: a file with an unknown or cut header
  // is read without error, so Load gives true, yet no font results and the kind stays undefined.
  struct Row {
    const char* What;
    SHXBytes Bytes;
    bool Load, Loaded;
    TkvSHXKinds Kind;
  };
  SHXBytes unknown = TextFont();
  unknown[11] = 'X';  // "AutoCAD-86 Xhapes 1.0"
  const SHXBytes text = TextFont();
  const SHXBytes shortFile(text.begin(), text.begin() + 10);
  const Row rows[] = {
      {"shapes 1.0", text, true, true, tkNormSHX},
      {"shapes 1.1", qtest::BuildSHXShapes({qtest::SHXFontInfo("t", 8, 2), Alphabet()[0]}, "1.1"), true, true,
       tkNormSHX},
      {"big font", BigFont(), true, true, tkBigSHX},
      {"unicode font", UnicodeFont(), true, true, tkUnicodeSHX},
      {"unknown header", unknown, true, false, tkUndefined},
      {"file shorter than any header", shortFile, true, false, tkUndefined},
  };
  for (const Row& row : rows) {
    TkvSHXFont font(U(maker.Write(row.Bytes)));
    EXPECT_EQ(font.Load(), row.Load) << row.What;
    EXPECT_EQ(font.Loaded(), row.Loaded) << row.What;
    EXPECT_EQ(font.Kind(), row.Kind) << row.What;
  }
}

TEST(SHXFont, MissingFileIsRememberedAsMissing)
{
  FontMaker maker;
  const auto file = maker.Dir() / "late.shx";
  TkvSHXFont font(U(file));
  // Asking before the file exists is what puts the "missing" answer into the cache; written first,
  // the font would simply load.
  EXPECT_FALSE(font.Load());
  EXPECT_FALSE(font.Loaded());
  // The answer is cached for the process: a file that appears later is not seen under the same path.
  WriteFont(file, TextFont());
  EXPECT_FALSE(SHXFileExists(U(file)));
  EXPECT_FALSE(font.Load());
  // A folder is not a font file.
  EXPECT_FALSE(SHXFileExists(U(maker.Dir().Path())));
  EXPECT_TRUE(SHXFolderExists(U(maker.Dir().Path())));
}

// Font paths are upper-cased: each is found in its folder without regard to case, the folder once for all its fonts.
TEST(SHXFont, LocalPathsOfUpperCasedFontPaths)
{
  FontMaker maker;
  const auto folder = maker.Dir() / "Fonts";
  std::filesystem::create_directory(folder);
  WriteFont(folder / "Simplex.shx", TextFont());
  WriteFont(folder / "txt.SHX", TextFont());
  const UnicodeString upperFolder = UpperCase(U(folder));
  EXPECT_EQ(SHXLocalPath(upperFolder + u"/SIMPLEX.SHX"), folder / "Simplex.shx");
  EXPECT_EQ(SHXLocalPath(upperFolder + u"\\TXT.SHX"), folder / "txt.SHX");
  EXPECT_EQ(SHXLocalPath(upperFolder + u"/NONE.SHX"), std::filesystem::path());
  // The folder with "2" appended does not exist, so the result is an empty path, the same as for a
  // missing file.
  EXPECT_EQ(SHXLocalPath(upperFolder + u"2/TXT.SHX"), std::filesystem::path());
  // The folder is listed once: a font put there later is still found.
  WriteFont(folder / "Late.shx", TextFont());
  EXPECT_EQ(SHXLocalPath(upperFolder + u"/LATE.SHX"), folder / "Late.shx");
  // The path climbs out of the folder and back in by its upper-cased name, so the part after ".."
  // has to be matched without regard to case too.
  EXPECT_EQ(SHXLocalPath(upperFolder + u"/../FONTS/TXT.SHX"), folder / "txt.SHX");
  EXPECT_TRUE(SHXFileExists(upperFolder + u"/simplex.shx"));
  EXPECT_TRUE(SHXFolderExists(upperFolder + u"\\"));
}

TEST(SHXFont, SetSHXFileExistsOverwritesOnlyCachedPaths)
{
  FontMaker maker;
  const auto file = maker.Write(TextFont());
  const UnicodeString path = U(file);
  SetSHXFileExists(path, false);  // not cached yet: nothing happens
  // This query reads the disk and caches the answer, which gives the next call an entry to
  // overwrite. Without it the second SetSHXFileExists would do nothing either.
  EXPECT_TRUE(SHXFileExists(path));
  SetSHXFileExists(UpperCase(path), false);  // the cache compares paths without regard to case
  EXPECT_FALSE(SHXFileExists(path));
}

TEST(SHXFont, UnicodeFontReadsItsInformationAndSortsItsShapes)
{
  FontMaker maker;
  // The shapes are given out of order so that the ascending check below proves a sort. NumChars is
  // 4: these three and the font information.
  auto font = maker.Load(qtest::BuildSHXUnicodeFont(qtest::SHXUnicodeFontInfo("u", 10, 3, 5, 1, 2),
                                                    {{0x4E00, "", {SHXVec(1, 0), 0}},
                                                     {0x0041, "", {SHXVec(2, 0), 0}},
                                                     {0x3042, "", {SHXVec(3, 0), 0}}}));
  EXPECT_EQ(font->Kind(), tkUnicodeSHX);
  EXPECT_EQ(font->Above(), 10);
  EXPECT_EQ(font->Below(), 3);
  EXPECT_EQ(font->Modes(), 5);
  EXPECT_EQ(font->Encoding(), 1);
  EXPECT_EQ(font->Embtype(), 2);
  EXPECT_EQ(font->NumChars(), 4);
  for (size_t i = 1; i < font->Shapes().size(); ++i)
    EXPECT_LT(font->Shapes()[i - 1].ShapeNumber, font->Shapes()[i].ShapeNumber);
  for (uint16_t code : {0x4E00, 0x0041, 0x3042}) {
    const int i = font->IndexOfShape(code);
    ASSERT_GE(i, 0);
    EXPECT_EQ(font->Shapes()[i].ShapeNumber, code);
  }
  // The font information is held in the list but can't be looked up as a character.
  EXPECT_EQ(font->IndexOfShape(0), -1);
  EXPECT_EQ(font->IndexOfShape(0x4E01), -1);
  double x = 0, y = 0, scale = 1;
  TkvSHXVertexList poly;
  ASSERT_TRUE(font->AppendShapePolyline(0x3042, x, y, poly, false, scale));
  EXPECT_EQ(x, 3);
}

TEST(SHXFont, NormalFontLookupLimits)
{
  FontMaker maker;
  // More than 255 records: records beyond the 255th are still found by number.
  std::vector<SHXShape> shapes{qtest::SHXFontInfo("t", 8, 2)};
  for (int i = 0; i < 300; ++i) shapes.push_back({static_cast<uint16_t>(1000 + i), "", {0}});
  shapes.push_back({'Q', "", {SHXVec(7, 0), 0}});
  shapes.push_back({256, "", {SHXVec(1, 0), 0}});
  auto font = maker.Load(qtest::BuildSHXShapes(shapes));
  const int q = font->IndexOfShape('Q');
  // A normal font keeps its shapes in file order: the information is at 0, the 300 fillers at 1 to
  // 300, so 'Q' follows at 301 although its number is smaller than theirs.
  ASSERT_EQ(q, 301);
  EXPECT_EQ(font->Shapes()[q].ShapeNumber, 'Q');
  EXPECT_EQ(font->IndexOfShape(0), -1);
  EXPECT_EQ(font->IndexOfShape(256), -1) << "a normal font's numbers above 255 are never found";
  EXPECT_EQ(font->IndexOfShape('R'), -1);
}

// ---------------------------------------------------------------------------------------------------------------
// The interpreter.

TEST(SHXInterpreter, VectorsInAllSixteenDirections)
{
  FontMaker maker;
  // Odd directions are not unit vectors: the longer component has the full length and the other
  // one half of it. A length of 2 in direction 1 therefore ends at (2, 1).
  const double dirs[16][2] = {{1, 0},  {1, 0.5},   {1, 1},   {0.5, 1},   {0, 1},  {-0.5, 1},  {-1, 1},  {-1, 0.5},
                              {-1, 0}, {-1, -0.5}, {-1, -1}, {-0.5, -1}, {0, -1}, {0.5, -1}, {1, -1}, {1, -0.5}};
  for (int d = 0; d < 16; ++d) {
    const Stroke s = RunShape(maker, {SHXVec(2, d), 0}, false);
    ASSERT_TRUE(s.Ok);
    ExpectVertices(s.Vertices, {{2 * dirs[d][0], 2 * dirs[d][1], 0, 1}}, "direction " + std::to_string(d));
  }
}

TEST(SHXInterpreter, CodeTable)
{
  // The end position and scale are checked next to the vertices because some codes, such as a
  // scale change, leave no vertex of their own yet affect whatever is drawn after the shape.
  struct Row {
    const char* What;
    std::vector<uint8_t> Bytes;
    bool Vertical;
    std::vector<V> Want;
    double EndX, EndY, EndScale;
  };
  // Code 14 drops the next command in horizontal text but still reads its operands, or they would
  // run as codes. The stack holds four positions: pushes at x = 0, 1, 2 and 3 are kept, those at 4
  // and 5 ignored, so two pops return to 3 and then 2. A pop adds a pen-up vertex.
  const Row rows[] = {
      {"pen up, then down", {PenUp, SHXVec(1, 0), PenDown, SHXVec(1, 4), 0}, false, {{1, 0, 0, 0}, {1, 1, 0, 1}}, 1,
       1, 1},
      {"code 3 divides the scale", {3, 2, SHXVec(2, 0), 0}, false, {{1, 0, 0, 1}}, 1, 0, 0.5},
      {"code 3 with 0 leaves the scale", {3, 0, SHXVec(2, 0), 0}, false, {{2, 0, 0, 1}}, 2, 0, 1},
      {"code 4 multiplies the scale", {4, 3, SHXVec(1, 0), 0}, false, {{3, 0, 0, 1}}, 3, 0, 3},
      {"code 4 with 0 makes moves zero-length", {4, 0, SHXVec(1, 0), Move, 5, 5, 0}, false,
       {{0, 0, 0, 1}, {0, 0, 0, 1}}, 0, 0, 0},
      {"push and pop", {5, SHXVec(2, 0), 6, SHXVec(1, 4), 0}, false, {{2, 0, 0, 1}, {0, 0, 0, 0}, {0, 1, 0, 1}}, 0, 1,
       1},
      {"pop on an empty stack is ignored", {6, SHXVec(1, 0), 0}, false, {{1, 0, 0, 1}}, 1, 0, 1},
      {"pushes beyond four are ignored",
       {5, SHXVec(1, 0), 5, SHXVec(1, 0), 5, SHXVec(1, 0), 5, SHXVec(1, 0), 5, SHXVec(1, 0), 5, 6, 6},
       false,
       {{1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}, {4, 0, 0, 1}, {5, 0, 0, 1}, {3, 0, 0, 0}, {2, 0, 0, 0}},
       2,
       0,
       1},
      {"code 8", {Move, B(-3), 4, 0}, false, {{-3, 4, 0, 1}}, -3, 4, 1},
      {"code 9 up to (0, 0)", {9, 1, 2, B(-1), 0, 0, 0, SHXVec(1, 0), 0}, false,
       {{1, 2, 0, 1}, {0, 2, 0, 1}, {1, 2, 0, 1}}, 1, 2, 1},
      {"code 12", {BulgeMove, 4, 0, 127, 0}, false, {{4, 0, 1, 1}}, 4, 0, 1},
      {"code 13 up to (0, 0)", {13, 2, 0, 127, 2, 0, B(-127), 0, 0, SHXVec(1, 0), 0}, false,
       {{2, 0, 1, 1}, {4, 0, -1, 1}, {5, 0, 0, 1}}, 5, 0, 1},
      {"code 14 + 8 in horizontal text", {14, Move, 5, B(-7), SHXVec(1, 0), 0}, false, {{1, 0, 0, 1}}, 1, 0, 1},
      {"code 14 + 8 in vertical text", {14, Move, 5, B(-7), SHXVec(1, 0), 0}, true, {{5, -7, 0, 1}, {6, -7, 0, 1}},
       6, -7, 1},
      {"code 14 + 9 reads all pairs", {14, 9, 1, 1, 2, 2, 0, 0, SHXVec(1, 0), 0}, false, {{1, 0, 0, 1}}, 1, 0, 1},
      {"code 14 + 13 reads all triples", {14, 13, 1, 1, 9, 0, 0, SHXVec(1, 0), 0}, false, {{1, 0, 0, 1}}, 1, 0, 1},
      {"code 14 + 2 keeps the pen down", {14, PenUp, SHXVec(1, 0), 0}, false, {{1, 0, 0, 1}}, 1, 0, 1},
      {"code 14 + 4 keeps the scale", {14, 4, 9, SHXVec(1, 0), 0}, false, {{1, 0, 0, 1}}, 1, 0, 1},
      {"code 14 + 5 pushes nothing", {14, 5, SHXVec(1, 0), 6, SHXVec(1, 0), 0}, false,
       {{1, 0, 0, 1}, {2, 0, 0, 1}}, 2, 0, 1},
      {"code 14 + 10 draws no arc", {14, Octant, 3, 0x00, SHXVec(1, 0), 0}, false, {{1, 0, 0, 1}}, 1, 0, 1},
      {"code 14 + 11 draws no arc", {14, 11, 0, 0, 0, 3, 0x01, SHXVec(1, 0), 0}, false, {{1, 0, 0, 1}}, 1, 0, 1},
      {"code 14 + 0 still ends the shape", {14, 0, SHXVec(1, 0)}, false, {}, 0, 0, 1},
      {"code 14 + 14: the second is skipped", {14, 14, Move, 2, 0, 0}, false, {{2, 0, 0, 1}}, 2, 0, 1},
      {"code 15 does nothing", {15, SHXVec(1, 0), 0}, false, {{1, 0, 0, 1}}, 1, 0, 1},
      {"bytes after code 0 are not read", {SHXVec(1, 0), 0, SHXVec(1, 0)}, false, {{1, 0, 0, 1}}, 1, 0, 1},
      {"running out of bytes without code 0", {SHXVec(1, 0)}, false, {{1, 0, 0, 1}}, 1, 0, 1},
      {"running out inside an operand", {SHXVec(1, 0), Move, 5}, false, {{1, 0, 0, 1}}, 1, 0, 1},
      {"an empty definition", {}, false, {}, 0, 0, 1},
  };
  FontMaker maker;
  for (const Row& row : rows) {
    const Stroke s = RunShape(maker, row.Bytes, row.Vertical);
    // A definition that is empty or breaks off inside an operand still succeeds with the vertices
    // made so far, so this holds for every row.
    ASSERT_TRUE(s.Ok) << row.What;
    ExpectVertices(s.Vertices, row.Want, row.What);
    EXPECT_NEAR(s.X, row.EndX, 1e-9) << row.What;
    EXPECT_NEAR(s.Y, row.EndY, 1e-9) << row.What;
    EXPECT_NEAR(s.Scale, row.EndScale, 1e-9) << row.What;
  }
}

TEST(SHXInterpreter, SubshapesAppendAtThePositionAndScale)
{
  FontMaker maker;
  // 'B' halves the scale after its stroke, so the caller can tell whether the scale at the end of
  // a subshape reaches its own next vector: of length 2, that one moves up by 1.
  const std::vector<SHXShape> sub{{'B', "", {SHXVec(2, 0), 3, 2, 0}}};
  // The subshape's cached polyline (with its own start vertex) is appended; its end scale carries over.
  Stroke s = RunShape(maker, {SHXVec(1, 4), 7, 'B', SHXVec(2, 4), 0}, false, sub);
  ASSERT_TRUE(s.Ok);
  ExpectVertices(s.Vertices, {{0, 1, 0, 1}, {0, 1, 0, 0}, {2, 1, 0, 1}, {2, 2, 0, 1}}, "subshape");
  EXPECT_NEAR(s.Scale, 0.5, 1e-12);
  // Scale 3 applies to the subshape's vector, 2 * 3 = 6, and the halving inside works on it as
  // well, leaving 1.5.
  s = RunShape(maker, {4, 3, 7, 'B', 0}, false, sub);
  ASSERT_TRUE(s.Ok);
  ExpectVertices(s.Vertices, {{0, 0, 0, 0}, {6, 0, 0, 1}}, "scaled subshape");
  EXPECT_NEAR(s.X, 6, 1e-12);
  EXPECT_NEAR(s.Scale, 1.5, 1e-12);
  // A missing subshape fails the whole shape.
  s = RunShape(maker, {SHXVec(1, 0), 7, 'Z', 0}, false, sub);
  EXPECT_FALSE(s.Ok);
  // The vector drawn before the failing call is taken back too.
  EXPECT_TRUE(s.Vertices.empty());
}

TEST(SHXInterpreter, OctantArcs)
{
  // The bulge of two octants: a quarter of 90 degrees is 22.5.
  const double b2 = std::tan(22.5 * Deg);
  struct Row {
    const char* What;
    uint8_t Radius, Octant;
    std::vector<V> Want;
    double EndX, EndY;
  };
  // In the octant byte 0x80 means clockwise, the next three bits give the start octant and the low
  // bits the number of octants, 0 for a full circle. The pen stands on the circle, not at its
  // centre: from octant 0 with radius 4 the centre is (-4, 0), and two octants end at (-4, 4). A
  // full circle becomes two half circles, as a single segment ending where it began has no chord
  // to bend.
  const Row rows[] = {
      {"full circle counter-clockwise", 3, 0x00, {{-6, 0, 1, 1}, {0, 0, 1, 1}}, 0, 0},
      {"full circle clockwise", 3, 0x80, {{-6, 0, -1, 1}, {0, 0, -1, 1}}, 0, 0},
      {"full circle from octant 2", 2, 0x20, {{0, -4, 1, 1}, {0, 0, 1, 1}}, 0, 0},
      {"two octants counter-clockwise from 0", 4, 0x02, {{-4, 4, b2, 1}}, -4, 4},
      {"two octants clockwise from 2", 4, 0xA2, {{4, -4, -b2, 1}}, 4, -4},
      {"one octant clockwise from 0", 4, 0x81, {{-4 + 4 * std::cos(45 * Deg), -4 * std::sin(45 * Deg),
                                                 -std::tan(11.25 * Deg), 1}},
       -4 + 4 * std::cos(45 * Deg), -4 * std::sin(45 * Deg)},
  };
  FontMaker maker;
  for (const Row& row : rows) {
    const Stroke s = RunShape(maker, {Octant, row.Radius, row.Octant, 0}, false);
    ASSERT_TRUE(s.Ok) << row.What;
    ExpectVertices(s.Vertices, row.Want, row.What);
    EXPECT_NEAR(s.X, row.EndX, 1e-9) << row.What;
    EXPECT_NEAR(s.Y, row.EndY, 1e-9) << row.What;
  }
}

TEST(SHXInterpreter, FractionalArcs)
{
  struct Row {
    const char* What;
    std::vector<uint8_t> Operands;  // start offset, end offset, radius high, radius low, octant byte
    double A0, A1, R;
  };
  // An offset counts 256ths of an octant and is rounded up to a whole degree: 128 gives 22.5, so
  // 23, and 64 gives 11.25, so 12. The end offset is measured from the start of the last octant,
  // hence 45 + 12 = 57 for two octants. An end offset of 0 means that the last octant is drawn
  // whole.
  const Row rows[] = {
      // End offset 0 ends exactly on the octant boundary.
      {"end offset 0, one octant", {0, 0, 0, 10, 0x01}, 0, 45, 10},
      {"end offset 0, count 0 means eight", {0, 0, 0, 10, 0x00}, 0, 360, 10},
      {"offsets rounded up to whole degrees", {128, 64, 0, 10, 0x02}, 23, 57, 10},
      {"clockwise", {0, 0, 0, 10, 0x81}, 0, -45, 10},
      {"clockwise from octant 2 with offsets", {1, 255, 0, 10, 0xA1}, 89, 45, 10},
      {"radius from two bytes", {0, 0, 1, 2, 0x11}, 45, 90, 258},
  };
  FontMaker maker;
  for (const Row& row : rows) {
    std::vector<uint8_t> bytes{11};
    bytes.insert(bytes.end(), row.Operands.begin(), row.Operands.end());
    bytes.push_back(0);
    const Stroke s = RunShape(maker, bytes, false);
    ASSERT_TRUE(s.Ok) << row.What;
    // The pen starts on the arc at angle A0, which is the shape's origin, so the end is the
    // difference between two points of the circle.
    const double x = row.R * (std::cos(row.A1 * Deg) - std::cos(row.A0 * Deg));
    const double y = row.R * (std::sin(row.A1 * Deg) - std::sin(row.A0 * Deg));
    ExpectVertices(s.Vertices, {{x, y, std::tan((row.A1 - row.A0) / 4 * Deg), 1}}, row.What);
    if (row.A1 - row.A0 < 0) {
      EXPECT_LT(s.Vertices[0].Bulge, 0) << row.What;
    }
  }
}

TEST(SHXInterpreter, StrokeBoundsAndAdvance)
{
  FontMaker maker;
  auto font = maker.Load(qtest::BuildSHXShapes({
      qtest::SHXFontInfo("t", 8, 2),
      {'A', "", {PenUp, SHXVec(1, 0), PenDown, SHXVec(4, 2), PenUp, SHXVec(3, 0), 0}},
      // A half circle over the top, from (0, 0) to (-10, 0) about (-5, 0).
      {'B', "", {Octant, 5, 0x04, PenUp, Move, 12, 0, 0}},
      {'C', "", {PenUp, SHXVec(3, 0), SHXVec(1, 4), 0}},
      {'D', "", {PenUp, Move, 3, 3, PenDown, 7, 'A', 0}},
  }));
  double x = 0, y = 0, scale = 1;
  TkvSHXVertexList poly;
  struct Row {
    uint16_t Code;
    double FirstDown, LastDown, Top, Bottom, Xoff, Yoff;
  };
  // For 'A' the pen moves up to x = 1, draws to (5, 4) and moves on to x = 8: the bounds cover 1
  // to 5 while the advance is 8. 'D' runs the same strokes from (3, 3), which shifts bounds and
  // advance by 3. The arc's sample nearest to its top is at 84 degrees, so the measured top stays
  // just below 5.
  const Row rows[] = {
      {'A', 1, 5, 4, 0, 8, 4},
      {'B', -10, 0, 5 * std::sin(84 * Deg), 0, 2, 0},  // the arc sampled in 15 steps of 12 degrees
      {'C', 0, 0, 0, 0, 3, 1},                         // pen-up moves only: no bounds, but an advance
      {'D', 4, 8, 7, 3, 11, 7},                        // a subshape's strokes count
  };
  for (const Row& row : rows) {
    // The pen position carries over from row to row, so the stored bounds must be relative to the
    // shape's own origin and not to where it was drawn.
    ASSERT_TRUE(font->AppendShapePolyline(row.Code, x, y, poly, false, scale));
    const auto& m = font->Shapes()[font->IndexOfShape(row.Code)].HorzMetrics;
    EXPECT_NEAR(m.FirstDown, row.FirstDown, 1e-9) << char(row.Code);
    EXPECT_NEAR(m.LastDown, row.LastDown, 1e-9) << char(row.Code);
    EXPECT_NEAR(m.Top, row.Top, 1e-9) << char(row.Code);
    EXPECT_NEAR(m.Bottom, row.Bottom, 1e-9) << char(row.Code);
    EXPECT_NEAR(m.Xoff, row.Xoff, 1e-9) << char(row.Code);
    EXPECT_NEAR(m.Yoff, row.Yoff, 1e-9) << char(row.Code);
    EXPECT_EQ(m.Scaleoff, 1);
  }
}

TEST(SHXInterpreter, HorizontalAndVerticalPolylinesAreCachedApart)
{
  FontMaker maker;
  auto font = maker.Load(qtest::BuildSHXShapes(
      {qtest::SHXFontInfo("t", 8, 2), {'A', "", {14, Move, 0, B(-10), SHXVec(4, 0), PenUp, SHXVec(2, 0), 0}}}));
  TkvSHXVertexList h, v;
  double ox = 0, oy = 0;
  // Vertical goes first, so the horizontal polyline has to be built after the shape already has a
  // cached one. Had the two shared a cache, the second call would return the vertical strokes.
  ASSERT_TRUE(font->GetSymbol('A', true, oy, ox, v, false, false, false, 0, 0));
  EXPECT_EQ(oy, -10);
  ASSERT_TRUE(font->GetSymbol('A', false, oy, ox, h, false, false, false, 0, 0));
  EXPECT_EQ(oy, 0);
  EXPECT_EQ(ox, 6);
  const TkvSHXRecord& r = font->Shapes()[font->IndexOfShape('A')];
  ASSERT_TRUE(r.ShapePoly && r.ShapePolyVert);
  // The start vertex and two vectors make 3; the vertical form adds the move that code 14 hides
  // from horizontal text.
  EXPECT_EQ(r.ShapePoly->size(), 3u);
  EXPECT_EQ(r.ShapePolyVert->size(), 4u);
  EXPECT_EQ(r.VertMetrics.Yoff, -10);
  EXPECT_EQ(r.HorzMetrics.Yoff, 0);
  EXPECT_EQ(r.VertMetrics.Bottom, -10);
  EXPECT_EQ(r.HorzMetrics.Bottom, 0);
}

TEST(SHXFont, AppendingManyCharactersGrowsTheListGeometrically)
{
  FontMaker maker;
  auto font = maker.Load(TextFont());
  TkvSHXVertexList poly;
  double x = 0, y = 0, scale = 1;
  int reallocations = 0;
  for (int i = 0; i < 4000; ++i) {
    const size_t capacity = poly.capacity();
    ASSERT_TRUE(font->AppendShapePolyline('E', x, y, poly, false, scale));
    // A reserve of exactly the needed size on each append would show up here as a reallocation
    // nearly every time, and copying the whole list again and again would make long texts
    // quadratic.
    if (poly.capacity() != capacity) ++reallocations;
  }
  // A list grown by a constant factor is reallocated a few dozen times over 4,000 characters, not once for each.
  EXPECT_LT(reallocations, 64);
}

TEST(SHXFont, GetSymbolPlacesUnderscoreAndOverscore)
{
  FontMaker maker;
  auto font = maker.Load(TextFont());
  TkvSHXVertexList poly;
  double ox = 0, oy = 0;
  // The outputs and the start position are both passed with Y before X: the pen starts at (10, 5)
  // and ends at (18, 5) after an advance of 8.
  ASSERT_TRUE(font->GetSymbol('I', false, oy, ox, poly, true, true, true, 5, 10));
  EXPECT_EQ(ox, 18);
  EXPECT_EQ(oy, 5);
  // Four vertices for the glyph, then two for each score: a pen-up start and a drawn end. With
  // Above 8 and advance 8, the shift is 0.15 * 8 = 1.2 and the heights are 1.6 below and 9.6 above
  // the line.
  ASSERT_EQ(poly.size(), 4u + 4u);
  // Underscore at InY - 0.2 Above, overscore at InY + 1.2 Above, both shifted back by 0.15 of the advance.
  ExpectVertices({poly.end() - 4, poly.end()},
                 {{10 - 1.2, 5 - 1.6, 0, 0}, {18 - 1.2, 5 - 1.6, 0, 1}, {10 - 1.2, 5 + 9.6, 0, 0},
                  {18 - 1.2, 5 + 9.6, 0, 1}},
                 "scores");
  // A shape the font lacks appends nothing and leaves the outputs.
  ox = oy = -1;
  EXPECT_FALSE(font->GetSymbol('Z', false, oy, ox, poly, true, true, false, 0, 0));
  EXPECT_EQ(poly.size(), 8u);
  EXPECT_EQ(ox, -1);
  EXPECT_FALSE(font->GetSymbol(0, false, oy, ox, poly, false, false, false, 0, 0)) << "shape 0 is never drawn";

  TkvSHXVertexList scaled;
  // Scale 2 multiplies the glyph and its advance but not the start (3, 1): the stem at 3 lands on
  // 3 + 6 = 9, and the advance of 8 ends at 3 + 16 = 19.
  ASSERT_TRUE(font->GetScaledSymbol('I', false, oy, ox, scaled, false, false, false, 2, 1, 3));
  EXPECT_EQ(ox, 3 + 16);
  EXPECT_EQ(oy, 1);
  ExpectVertices(scaled, {{3, 1, 0, 0}, {9, 1, 0, 0}, {9, 17, 0, 1}, {19, 1, 0, 0}}, "scaled I");
}

// ---------------------------------------------------------------------------------------------------------------
// Big fonts.

TEST(SHXBigFont, LeadBytesAndBinarySearchOverAnUnsortedIndex)
{
  FontMaker maker;
  auto font = maker.Load(qtest::BuildSHXBigFont(
      {{0x81, 0x9F}, {0xE0, 0xFC}},
      {qtest::SHXFontInfo("b", 16, 4),
       {0x889F, "", {SHXVec(1, 0), 0}},
       {0, "", {}},  // later entries numbered 0 are skipped
       {0x8140, "", {SHXVec(2, 0), 0}},
       {0xE040, "", {SHXVec(3, 0), 0}},
       {0x8341, "", {SHXVec(4, 0), 0}}}));
  EXPECT_EQ(font->Kind(), tkBigSHX);
  EXPECT_EQ(font->Above(), 16);
  EXPECT_EQ(font->Below(), 4);
  // Six entries are stored; the second one numbered 0 is dropped, while the first, the font
  // information, counts.
  EXPECT_EQ(font->NumChars(), 5);
  EXPECT_EQ(font->BigFontRangeCount(), 2);
  for (size_t i = 1; i < font->Shapes().size(); ++i)
    EXPECT_LT(font->Shapes()[i - 1].ShapeNumber, font->Shapes()[i].ShapeNumber);
  struct Row {
    uint8_t Byte;
    bool Lead;
  };
  // The rows sit on both ends of each range and just outside them, since the ranges include their
  // last byte.
  for (const Row& r : {Row{0x80, false}, Row{0x81, true}, Row{0x9F, true}, Row{0xA0, false}, Row{0xDF, false},
                       Row{0xE0, true}, Row{0xFC, true}, Row{0xFD, false}, Row{0x41, false}})
    EXPECT_EQ(font->IsLeadByte(r.Byte), r.Lead) << int(r.Byte);
  EXPECT_TRUE(font->IsBigChar(0x81, 0x40));
  EXPECT_FALSE(font->IsBigChar(0x81, 0x41)) << "a lead byte without such a shape";
  EXPECT_TRUE(font->IsBigCharW(0xE040));
  EXPECT_TRUE(font->IsBigCharW(0x889F));
  // The lead byte here is 0x41, which is outside the ranges.
  EXPECT_FALSE(font->IsBigCharW(0x4140));
  double x = 0, y = 0, scale = 1;
  TkvSHXVertexList poly;
  for (uint16_t code : {0x889F, 0x8140, 0xE040, 0x8341}) ASSERT_TRUE(font->AppendShapePolyline(code, x, y, poly, false, scale));
  // The vectors have different lengths, so a lookup that returned the wrong shape would change
  // this sum.
  EXPECT_EQ(x, 1 + 2 + 3 + 4);
}

TEST(SHXBigFont, SubshapesTakeTwoByteNumbers)
{
  FontMaker maker;
  auto font = maker.Load(qtest::BuildSHXBigFont(
      {{0x81, 0x81}},
      {qtest::SHXFontInfo("b", 16, 4), {0x8141, "", {SHXVec(3, 4), 0}}, {0x8140, "", {7, 0x81, 0x41, SHXVec(1, 0), 0}}}));
  double x = 0, y = 0, scale = 1;
  TkvSHXVertexList poly;
  // Were the number after code 7 read as a single byte, the other half would run as a code. Read
  // as 0x8141, it draws 3 up, and the caller's vector then goes 1 to the right.
  ASSERT_TRUE(font->AppendShapePolyline(0x8140, x, y, poly, false, scale));
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 3);
}

TEST(SHXBigFont, ExtendedBigFontDrawsSubCharactersAtTheirOrigin)
{
  FontMaker maker;
  auto font = maker.Load(qtest::BuildSHXBigFont(
      {{0x81, 0x81}},
      {qtest::SHXExtendedBigFontInfo("x", 24, 20, 3),
       {0x8141, "", {SHXVec(2, 0), 0}},
       // Sub-character 0x8141 at (4, 6), width and height read but not used, then a vector from where it ended.
       {0x8140, "", {SHXVec(1, 4), 7, 0, 0x81, 0x41, 4, 6, 9, 9, SHXVec(1, 4), 0}}}));
  EXPECT_TRUE(font->ExtndBig());
  EXPECT_EQ(font->CharHeight(), 24);
  EXPECT_EQ(font->CharWidth(), 20);
  EXPECT_EQ(font->Modes(), 3);
  EXPECT_EQ(font->Above(), 0);
  double x = 0, y = 0, scale = 1;
  TkvSHXVertexList poly;
  ASSERT_TRUE(font->AppendShapePolyline(0x8140, x, y, poly, false, scale));
  // The sub-character starts at (4, 6) counted from the character's origin, not from the pen at
  // (0, 1), and begins with a pen-up vertex of its own. The last vector continues from its end at
  // (6, 6).
  ExpectVertices(poly, {{0, 0, 0, 0}, {0, 1, 0, 1}, {4, 6, 0, 0}, {6, 6, 0, 1}, {6, 7, 0, 1}}, "sub-character");
  EXPECT_EQ(x, 6);
  EXPECT_EQ(y, 7);
}

TEST(SHXBigFont, MoreThanSixtyFourRangesKeepsSixtyFour)
{
  FontMaker maker;
  std::vector<std::pair<uint16_t, uint16_t>> ranges;
  // Seventy one-byte ranges from 0x81 to 0xC6. The 64th is 0xC0, so 0xC640 has a lead byte from a
  // skipped range: its shape is in the index, but the byte isn't taken as a lead byte.
  for (int i = 0; i < 70; ++i) ranges.push_back({static_cast<uint16_t>(0x81 + i), static_cast<uint16_t>(0x81 + i)});
  auto font = maker.Load(qtest::BuildSHXBigFont(
      ranges, {qtest::SHXFontInfo("b", 16, 4), {0x8140, "", {SHXVec(2, 0), 0}}, {0xC640, "", {SHXVec(2, 0), 0}}}));
  EXPECT_TRUE(font->Loaded());
  EXPECT_EQ(font->BigFontRangeCount(), 64);
  EXPECT_TRUE(font->IsBigChar(0x81, 0x40));
  EXPECT_TRUE(font->IsLeadByte(0x81 + 63));
  EXPECT_FALSE(font->IsLeadByte(0x81 + 64)) << "ranges beyond the 64th are skipped";
  EXPECT_GE(font->IndexOfShape(0xC640), 0) << "the index after the skipped ranges is read";
}

// ---------------------------------------------------------------------------------------------------------------
// Damaged and hostile files.

TEST(SHXFont, SelfReferencingSubshapesFailCleanly)
{
  FontMaker maker;
  // 'A' calls itself directly, 'B' and 'C' call each other, and 'D' calls itself behind code 14,
  // so it fails in vertical text alone.
  std::vector<SHXShape> shapes{qtest::SHXFontInfo("t", 8, 2),
                               {'A', "", {SHXVec(1, 0), 7, 'A', 0}},
                               {'B', "", {SHXVec(1, 0), 7, 'C', 0}},
                               {'C', "", {SHXVec(1, 0), 7, 'B', 0}},
                               {'D', "", {14, 7, 'D', SHXVec(1, 0), 0}}};
  // A chain of 20 distinct shapes (100 -> 101 -> ... -> 119) nests too deep; a chain of 10 does not.
  for (int i = 0; i < 20; ++i) {
    std::vector<uint8_t> bytes{SHXVec(1, 0)};
    if (i != 19) bytes.insert(bytes.end(), {7, static_cast<uint8_t>(101 + i)});
    bytes.push_back(0);
    shapes.push_back({static_cast<uint16_t>(100 + i), "", bytes});
  }
  auto font = maker.Load(qtest::BuildSHXShapes(shapes));
  for (uint32_t code : {uint32_t('A'), uint32_t('B'), uint32_t('C'), uint32_t(100)}) {
    // The list starts with one vertex, so the size check shows that a failure cuts back to what
    // the caller had instead of clearing the list.
    TkvSHXVertexList poly{{9, 9, 0, 1}};
    double ox = -1, oy = -1;
    EXPECT_FALSE(font->GetSymbol(code, false, oy, ox, poly, false, false, false, 0, 0)) << code;
    EXPECT_EQ(poly.size(), 1u) << "nothing appended for " << code;
    EXPECT_EQ(ox, -1);
    // The mark that a shape is being built has to be cleared on failure as well; otherwise later
    // uses would be taken for recursion.
    EXPECT_FALSE(font->Shapes()[font->IndexOfShape(code)].Building);
    // A failing shape fails again, the same way, on its next use.
    EXPECT_FALSE(font->GetSymbol(code, true, oy, ox, poly, false, false, false, 0, 0)) << code;
  }
  // Skipped in horizontal text, the self-reference is only read.
  TkvSHXVertexList poly;
  double ox = 0, oy = 0;
  EXPECT_TRUE(font->GetSymbol('D', false, oy, ox, poly, false, false, false, 0, 0));
  EXPECT_FALSE(font->GetSymbol('D', true, oy, ox, poly, false, false, false, 0, 0));
  EXPECT_TRUE(font->GetSymbol(110, false, oy, ox, poly, false, false, false, 0, 0));
  // Ten shapes each advance by 1, from 110 to 119.
  EXPECT_EQ(ox, 10);
  // Nesting is the shape's own: with 110 to 119 cached, 100 still nests 20 deep and fails; 104 nests 16 deep.
  EXPECT_FALSE(font->GetSymbol(100, false, oy, ox, poly, false, false, false, 0, 0));
  EXPECT_TRUE(font->GetSymbol(104, false, oy, ox, poly, false, false, false, 0, 0));
  // This one nests 17 deep, one more than 104, so the limit lies at exactly 16 levels.
  EXPECT_FALSE(font->GetSymbol(103, false, oy, ox, poly, false, false, false, 0, 0));
}

TEST(SHXFont, ShapesThatMultiplyTheirSubshapesStopAtTheCharacterBudget)
{
  // Shape First + k calls the shape below it ten times: it draws 10^k vectors, 1 + 10 + ... + 10^k vertices with the
  // start vertices of its subshapes. Level 4 (21,111 vertices) fits a character, level 5 (211,111) does not.
  FontMaker maker;
  // Each row uses the call form of its font kind, since code 7 is followed by one byte, two bytes
  // or a whole sub-character record. The budget has to hold on all three paths.
  const struct {
    const char* What;
    uint16_t First;
    SHXBytes Bytes;
  } rows[] = {
      {"text font", '0', [] {
         std::vector<SHXShape> shapes{qtest::SHXFontInfo("t", 8, 2)};
         for (auto& s : qtest::SHXFanOutShapes('0', 6, 10, qtest::SHXCallForm::OneByte)) shapes.push_back(s);
         return qtest::BuildSHXShapes(shapes);
       }()},
      {"big font", 0x8130, [] {
         std::vector<SHXShape> shapes{qtest::SHXFontInfo("b", 8, 2)};
         for (auto& s : qtest::SHXFanOutShapes(0x8130, 6, 10, qtest::SHXCallForm::TwoBytes)) shapes.push_back(s);
         return qtest::BuildSHXBigFont({{0x81, 0x81}}, shapes);
       }()},
      {"extended big font", 0x8130, [] {
         std::vector<SHXShape> shapes{qtest::SHXExtendedBigFontInfo("x", 8, 8)};
         for (auto& s : qtest::SHXFanOutShapes(0x8130, 6, 10, qtest::SHXCallForm::SubCharacter)) shapes.push_back(s);
         return qtest::BuildSHXBigFont({{0x81, 0x81}}, shapes);
       }()},
  };
  for (const auto& row : rows) {
    auto font = maker.Load(row.Bytes);
    TkvSHXVertexList poly;
    double ox = 0, oy = 0;
    ASSERT_TRUE(font->GetSymbol(row.First + 4u, false, oy, ox, poly, false, false, false, 0, 0)) << row.What;
    EXPECT_EQ(poly.size(), 21111u) << row.What;
    EXPECT_FALSE(font->VertexBudgetExceeded()) << row.What;
    // Level 5 comes twice to show that a failure is not cached as an empty success and that a
    // failed level 6 in between changes nothing.
    for (uint32_t level : {5u, 6u, 5u}) {
      EXPECT_FALSE(font->GetSymbol(row.First + level, false, oy, ox, poly, false, false, false, 0, 0))
          << row.What << " level " << level;
      EXPECT_EQ(poly.size(), 21111u) << row.What << ": nothing appended for level " << level;
    }
    EXPECT_TRUE(font->VertexBudgetExceeded()) << row.What;
    // The shapes below still draw.
    EXPECT_TRUE(font->GetSymbol(row.First + 3u, true, oy, ox, poly, false, false, false, 0, 0)) << row.What;
  }
}

TEST(SHXFont, CallersBoundTheListTheyPass)
{
  FontMaker maker;
  auto font = maker.Load(TextFont());
  TkvSHXVertexList poly;
  double ox = 0, oy = 0;
  ASSERT_TRUE(font->GetSymbol('L', false, oy, ox, poly, false, false, false, 0, 0));
  const size_t glyph = poly.size();
  // Room for exactly one more 'L' (with its underscore); then nothing more is appended.
  const size_t limit = 2 * glyph + 2;
  EXPECT_TRUE(font->GetSymbol('L', false, oy, ox, poly, false, true, false, 0, 0, limit));
  EXPECT_EQ(poly.size(), limit);
  EXPECT_FALSE(font->VertexBudgetExceeded());
  EXPECT_FALSE(font->GetSymbol('I', false, oy, ox, poly, false, false, false, 0, 0, limit));
  EXPECT_FALSE(font->GetScaledSymbol('I', false, oy, ox, poly, false, false, false, 2, 0, 0, limit));
  EXPECT_EQ(poly.size(), limit);
  // The flag reports a refusal by the caller's limit as well as one by the character budget, and
  // is still false while the list exactly fills its limit.
  EXPECT_TRUE(font->VertexBudgetExceeded());
}

TEST(SHXBigFont, SubCharactersAreReadAndRunOnce)
{
  // Two characters of an extended big font share the sub-character 0x8141. Once the first has been drawn, the
  // second takes the sub-character as it was read then, even when the file changed since (same layout).
  FontMaker maker;
  // The direction changes one byte's value but no length, so the offsets read by Load still fit
  // the rewritten file.
  auto build = [](int direction) {
    return qtest::BuildSHXBigFont({{0x81, 0x81}},
                                  {qtest::SHXExtendedBigFontInfo("x", 24, 20),
                                   {0x8141, "", {SHXVec(2, direction), 0}},
                                   {0x8140, "", {7, 0, 0x81, 0x41, 0, 0, 1, 1, 0}},
                                   {0x8142, "", {7, 0, 0x81, 0x41, 3, 0, 1, 1, 0}}});
  };
  const auto file = maker.Write(build(0));
  TkvSHXFont font(U(file));
  ASSERT_TRUE(font.Load());
  TkvSHXVertexList poly;
  double ox = 0, oy = 0;
  ASSERT_TRUE(font.GetSymbol(0x8140, false, oy, ox, poly, false, false, false, 0, 0));
  WriteFont(file, build(4));
  poly.clear();
  ASSERT_TRUE(font.GetSymbol(0x8142, false, oy, ox, poly, false, false, false, 0, 0));
  // The sub-character starts at (3, 0) and still runs right, to (5, 0). Read again from the
  // changed file it would go up, to (3, 2).
  ExpectVertices(poly, {{0, 0, 0, 0}, {3, 0, 0, 0}, {5, 0, 0, 1}}, "sub-character read once");
}

TEST(SHXFont, ExtendedBigFontSelfReferenceFails)
{
  FontMaker maker;
  auto font = maker.Load(qtest::BuildSHXBigFont(
      {{0x81, 0x81}}, {qtest::SHXExtendedBigFontInfo("x", 24, 20), {0x8140, "", {7, 0, 0x81, 0x40, 0, 0, 1, 1, 0}}}));
  TkvSHXVertexList poly;
  double ox = 0, oy = 0;
  // The call names its own number in the sub-character form, so the recursion check has to cover
  // that form too.
  EXPECT_FALSE(font->GetSymbol(0x8140, false, oy, ox, poly, false, false, false, 0, 0));
  EXPECT_TRUE(poly.empty());
}

TEST(SHXFont, CountsAndOffsetsBeyondTheFileFailTheLoad)
{
  FontMaker maker;
  // Writes a 16-bit value low byte first, the byte order of the counts and lengths in these files,
  // into a copy of the font.
  auto patch16 = [](SHXBytes b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
    return b;
  };
  const SHXBytes big = BigFont();
  // The index follows the two ranges of four bytes each that start at byte 31. Its entries take
  // eight bytes, with the offset in the last four.
  const size_t bigIndex = 31 + 4 * 2;
  SHXBytes bigHugeOffset = big;
  bigHugeOffset[bigIndex + 4] = bigHugeOffset[bigIndex + 5] = bigHugeOffset[bigIndex + 6] = 0xFF;
  // The offset becomes 0x7FFFFFFF, the largest signed 32-bit value, so adding a length to it in 32
  // bits would overflow.
  bigHugeOffset[bigIndex + 7] = 0x7F;
  // Twelve bytes keep the first index entry and half of the second.
  SHXBytes bigCut(big.begin(), big.begin() + static_cast<std::ptrdiff_t>(bigIndex + 12));
  const struct {
    const char* What;
    SHXBytes Bytes;
  } rows[] = {
      {"normal: more index entries than the file holds", patch16(TextFont(), 28, 40000)},
      {"normal: font information beyond the end", patch16(TextFont(), 32, 60000)},
      {"big: first definition offset far beyond the end", bigHugeOffset},
      {"big: file ends inside the index", bigCut},
      {"big: range table beyond the end", patch16(big, 29, 30000)},
      {"unicode: more entries than the file holds", patch16(UnicodeFont(), 25, 50000)},
      {"unicode: entry length beyond the end", patch16(UnicodeFont(), 29, 65000)},
  };
  for (const auto& row : rows) {
    const auto file = maker.Write(row.Bytes);
    TkvSHXFont font(U(file));
    EXPECT_FALSE(font.Load()) << row.What;
    EXPECT_FALSE(font.Loaded()) << row.What;
    // A failed load must not leave a partly filled index that lookups could still find shapes in.
    EXPECT_EQ(font.IndexOfShape('A'), -1) << row.What;
    EXPECT_FALSE(SHXFileExists(U(file))) << row.What << ": a failed read marks the file missing";
  }
}

TEST(SHXFont, ADefinitionBeyondTheFileFailsItsShape)
{
  FontMaker maker;
  // The last shape of a text font claims more bytes than remain.
  SHXBytes bytes = TextFont({{'Z', "", {SHXVec(1, 0), 0}}});
  const size_t count = bytes[28] | (bytes[29] << 8);
  // An index entry holds a number and a length, two bytes each, without an offset. 'Z' has to be
  // the last shape, because a changed length would move the start of all that follow.
  const size_t zEntry = 30 + 4 * (count - 1);
  // The length becomes 0x0FFF, 4095 bytes. The load still succeeds, as the definition isn't read
  // until 'Z' is drawn.
  bytes[zEntry + 2] = 0xFF;
  bytes[zEntry + 3] = 0x0F;
  auto font = maker.Load(bytes);
  ASSERT_TRUE(font->Loaded());
  TkvSHXVertexList poly;
  double ox = 0, oy = 0;
  EXPECT_TRUE(font->GetSymbol('A', false, oy, ox, poly, false, false, false, 0, 0));
  const size_t before = poly.size();
  EXPECT_FALSE(font->GetSymbol('Z', false, oy, ox, poly, false, false, false, 0, 0));
  EXPECT_EQ(poly.size(), before);
  // Shapes already cached still draw.
  EXPECT_TRUE(font->GetSymbol('A', false, oy, ox, poly, false, false, false, 0, 0));
}

TEST(SHXFont, LineFeedIsTheMeasuredHeightOfCharacterTen)
{
  FontMaker maker;
  // The vector of length 12 in direction 12 points straight down, so the height is measured from
  // -12 to 0.
  auto font = maker.Load(TextFont({{10, "lf", {SHXVec(12, 12), 0}}}));
  EXPECT_EQ(font->LineFeed(), 12);
  // Without character 10 the line feed is measured as "?"; without "?" either, nothing is measured.
  auto withQuestionMark = maker.Load(TextFont());
  // The height of "?" is that of an arc measured from samples, 84 degrees being the nearest to its
  // top, which gives about 7.989 and not 8.
  EXPECT_NEAR(withQuestionMark->LineFeed(), 6 + 2 * std::sin(84 * Deg), 1e-9);
  auto none = maker.Load(qtest::BuildSHXShapes({qtest::SHXFontInfo("t", 8, 2)}));
  EXPECT_EQ(none->LineFeed(), 0);
}

TEST(SHXFont, ExistenceCachesServeManyThreads)
{
  // Each thread loads its own fonts (as each document owns its font list) while all share the process-wide caches.
  FontMaker maker;
  std::vector<UnicodeString> files;
  // The threads share these files but each makes its own font objects, because drawing fills a
  // font's cache.
  for (int i = 0; i < 8; ++i) files.push_back(U(maker.Write(TextFont())));
  std::vector<std::thread> threads;
  std::atomic<int> drawn{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // The names differ by thread and number, so the threads keep adding new entries to the
        // shared cache while others read from it.
        const UnicodeString missing = U(maker.Dir() / ("t" + std::to_string(t) + "-" + std::to_string(i) + ".shx"));
        EXPECT_FALSE(SHXFileExists(missing));
        SetSHXFileExists(missing, false);
        EXPECT_TRUE(SHXFolderExists(U(maker.Dir().Path())));
      }
      for (const UnicodeString& file : files) {
        TkvSHXFont font(file);
        TkvSHXVertexList poly;
        double ox = 0, oy = 0;
        if (font.Load() && font.GetSymbol('A', false, oy, ox, poly, false, false, false, 0, 0)) ++drawn;
      }
    });
  // All threads must have ended before the count is read and before the locals they captured by
  // reference go away. Eight threads drawing from eight fonts make 64.
  for (auto& th : threads) th.join();
  EXPECT_EQ(drawn, 64);
}
