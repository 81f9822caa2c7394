// The W3D parser on HSF streams made by the test writer: header and version, segments as blocks, matrices,
// geometry, texts, shells uncompressed and compressed; the Edgebreaker decoder and the bit reader.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvPolylines.h"
#include "document/DXFConvViewports.h"
#include "formats/DWFImage.h"
#include "formats/W3DParser.h"
#include "platform/Streams.h"
#include "support/HSFWriter.h"
#include "text/DXFConvText.h"

namespace w3d_parser_test {

using hsftest::HSFWriter;

// Feeds hand-made HSF streams to the W3D parser and checks the entities, blocks and meshes that
// come out. A test chains calls on a writer and hands its Bytes to a wrapper that loads them while
// it is being built, so load errors leave from its constructor. The test then looks at the
// top-level entities by index and class, or at blocks by their escaped names. The shell decoder
// and the bit reader are also called directly on raw bytes, and one test drives the parser by hand
// because it must prepare the document before the load.
struct W3dParse {
  TkvDWFImage Image;
  TkvW2DState State;
  // State must stay declared above Parser: members are built in declaration order, and Parser is
  // constructed from State.
  Tw3dParser Parser{State};
  explicit W3dParse(const std::string& ABytes)
  {
    plat::TMemoryStream stream{std::vector<uint8_t>(ABytes.begin(), ABytes.end())};
    Parser.LoadFromStream(Image.GetConverter(), stream);
  }
  std::vector<TObjectPtr<TkvDXFEntity>>& Entities() { return Parser.Entities(); }
  template <class T>
  T* At(size_t AIndex)
  {
    // An index past the end and an entity of another class both give null, so one null check in a
    // test covers both.
    return AIndex < Entities().size() ? dynamic_cast<T*>(Entities()[AIndex].get()) : nullptr;
  }
  TkvDXFBlock* Block(const std::u16string& AName) { return Image.GetConverter()->BlockByName(AName); }
};

// The faces of a polyface mesh as index lists (1-based, four each).
std::vector<std::vector<int>> W3dFaces(TkvDXFPolyline* AMesh)
{
  std::vector<std::vector<int>> faces;
  // A null mesh gives an empty list, so a failed cast shows as a mismatch and not as a crash.
  for (int i = 0; AMesh && i < AMesh->GetCount(); ++i) {
    auto* vertex = dynamic_cast<TkvDXFVertex*>(AMesh->GetEntity(i));
    if (!vertex || !vertex->IsPolyfaceMeshVertex()) continue;
    faces.push_back({vertex->GetPolyFaceIndex(1), vertex->GetPolyFaceIndex(2), vertex->GetPolyFaceIndex(3),
                     vertex->GetPolyFaceIndex(4)});
  }
  return faces;
}

TEST(W3dParser, HeaderAndVersion)
{
  // The digits without the dot make the number: "11.00" gives 1100 and "06.50" gives 650.
  EXPECT_EQ(W3dParse(HSFWriter("11.00").Bytes).Parser.VersionW3D(), 1100);
  EXPECT_EQ(W3dParse(HSFWriter("06.50").Bytes).Parser.VersionW3D(), 650);
  try {
    W3dParse parse("(W3D V06.00)");
    ADD_FAILURE();
  } catch (const EFormatError& e) {
    EXPECT_STREQ(e.what(), "File Format Error");
  }
}

TEST(W3dParser, SegmentsBecomeBlocksWithReferences)
{
  HSFWriter w;
  w.Open("my part#1").Line(0, 0, 0, 1, 1, 1).Close();
  w.Open("?Include Library").Open("lib/shape").Line(0, 0, 0, 2, 0, 0).Close().Close();
  W3dParse parse(w.Bytes);
  // A space becomes $20 and # becomes $23; the last 1 is the name's own digit, not part of an
  // escape.
  TkvDXFBlock* part = parse.Block(u"my$20part$231");
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(part->GetCount(), 1);
  EXPECT_NE(dynamic_cast<TkvDXFLine*>(part->GetEntity(0)), nullptr);
  // The library segment has a block and no reference; its child is referenced inside it.
  TkvDXFBlock* library = parse.Block(u"$3FInclude$20Library");
  ASSERT_NE(library, nullptr);
  ASSERT_EQ(library->GetCount(), 1);
  ASSERT_EQ(parse.Entities().size(), 1u);
  auto* insert = parse.At<TkvDXFInsert>(0);
  ASSERT_NE(insert, nullptr);
  EXPECT_EQ(insert->GetBlock(), part);
  EXPECT_EQ(dynamic_cast<TkvDXFInsert*>(library->GetEntity(0))->GetBlock()->GetName(), u"lib$2Fshape");
  // "<" refers to a block by its escaped name: it lands in the top level (no open segment).
  W3dParse include(w.Include("lib$2Fshape").Include("missing").Bytes);
  // w still holds the earlier stream, so the two are the reference to the part and the one to
  // lib$2Fshape; the unknown name adds nothing.
  EXPECT_EQ(include.Entities().size(), 2u);
}

TEST(W3dParser, MatricesPlaceReferencesOrMakeTextBlocks)
{
  HSFWriter w;
  // The first nine numbers are the axes and the last three the offset: scale 2, placed at (10, 20,
  // 30). Given inside the open segment, the matrix goes to the reference and not to the line.
  w.Open("placed").Matrix({2, 0, 0, 0, 2, 0, 0, 0, 2, 10, 20, 30}).Line(0, 0, 0, 1, 0, 0).Close();
  // Here no segment is open, so the matrix has no reference to place; it starts a block of its
  // own, inserted at (5, 6, 0).
  w.Matrix({1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 0}).Line(0, 0, 0, 0, 1, 0);
  W3dParse parse(w.Bytes);
  ASSERT_EQ(parse.Entities().size(), 2u);
  auto* placed = parse.At<TkvDXFInsert>(0);
  ASSERT_NE(placed, nullptr);
  EXPECT_NEAR(placed->GetPoint().X, 10, 1e-9);
  EXPECT_NEAR(placed->GetPoint().Z, 30, 1e-9);
  EXPECT_NEAR(placed->GetScale().X, 2, 1e-9);
  EXPECT_NEAR(placed->GetScale().Z, 2, 1e-9);
  auto* text = parse.At<TkvDXFInsert>(1);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetBlock()->GetName().substr(0, 8), u"DWFText_");
  EXPECT_NEAR(text->GetPoint().Y, 6, 1e-9);
  // The entities after a top-level matrix go into its block.
  ASSERT_EQ(text->GetBlock()->GetCount(), 1);
  EXPECT_NE(dynamic_cast<TkvDXFLine*>(text->GetBlock()->GetEntity(0)), nullptr);
}

TEST(W3dParser, ArcsWeightsAndTexts)
{
  HSFWriter w;
  // A negative weight comes out as its size: -2.5 is checked as 2.5 below.
  w.LineWeight(-2.5f).Color(255, 0, 0);
  // Start, middle and end of a half circle around the origin. The same three points under "C" give
  // the closed full circle.
  w.Raw("c").Point(1, 0, 0).Point(0, 1, 0).Point(-1, 0, 0);
  w.Raw("C").Point(1, 0, 0).Point(0, 1, 0).Point(-1, 0, 0);
  // The length 4 is passed because the literal holds zero bytes and would otherwise end after A.
  // The bytes are two 16-bit characters, low byte first, which come out as \U+ codes.
  w.Text(3, 4, 0, 5, std::string("A\0B\0", 4)).Text(1, 1, 0, 0, "plain");
  W3dParse parse(w.Bytes);
  ASSERT_EQ(parse.Entities().size(), 4u);
  auto* arc = parse.At<TkvDXFPolyline>(0);
  ASSERT_NE(arc, nullptr);
  // 100 equal steps need 101 vertices, so vertex 50 is the middle of the arc, at (0, 1).
  ASSERT_EQ(arc->GetCount(), 101);
  EXPECT_NEAR(static_cast<TkvDXFVertex*>(arc->GetEntity(0))->GetPoint().X, 1, 1e-6);
  EXPECT_NEAR(static_cast<TkvDXFVertex*>(arc->GetEntity(50))->GetPoint().Y, 1, 1e-6);
  EXPECT_NEAR(static_cast<TkvDXFVertex*>(arc->GetEntity(100))->GetPoint().X, -1, 1e-6);
  EXPECT_NEAR(arc->GetLineWeight(), 2.5, 1e-9);
  auto* circle = parse.At<TkvDXFPolyline>(1);
  ASSERT_NE(circle, nullptr);
  EXPECT_TRUE(circle->GetClosed());
  EXPECT_EQ(parse.At<TkvDXFText>(2)->GetText(), u"\\U+0041\\U+0042");
  EXPECT_EQ(parse.At<TkvDXFText>(3)->GetText(), u"plain");
  EXPECT_NEAR(parse.At<TkvDXFText>(3)->GetPoint().X, 1, 1e-9);
}

TEST(W3dParser, ShellsAsPolyfaceMeshes)
{
  const std::vector<float> square = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const struct {
    const char* Name;
    std::string Block;
    int Points;
    // Faces are 1-based and a triangle repeats its third index. In 0-based numbers "L,E" gives (0,
    // 1, 3) and (3, 1, 2). With vertex 0 a dummy the first goes and the second drops by one to (2,
    // 0, 1), written {3, 1, 2, 2}. With 3 merged into 0 they become (0, 1, 0) and (0, 1, 2), so
    // the collapsed triangle stays in the list. Scheme 1 gives no faces, yet its mesh and points
    // are still made.
    std::vector<std::vector<int>> Faces;
  } cases[] = {
      {"E", HSFWriter::ShellBlock(2, {2}, {}, {}, 3), 3, {{1, 2, 3, 3}}},
      {"L,E", HSFWriter::ShellBlock(2, {1, 2}, {}, {}, 4), 4, {{1, 2, 4, 4}, {4, 2, 3, 3}}},
      // Vertex 0 is a dummy: the triangle on it goes and the others close up by one.
      {"dummy", HSFWriter::ShellBlock(2, {1, 2}, {0}, {}, 3), 3, {{3, 1, 2, 2}}},
      // Vertex 3 duplicates vertex 0.
      {"duplicate", HSFWriter::ShellBlock(2, {1, 2}, {}, {{3, 0}}, 3), 3, {{1, 2, 1, 1}, {1, 2, 3, 3}}},
      {"scheme 1", HSFWriter::ShellBlock(1, {2}, {}, {}, 3), 3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<float> points(square.begin(), square.begin() + 3 * c.Points);
    // The line after the shell shows that the shell was read to its exact end.
    W3dParse parse(HSFWriter().CompressedShell(c.Block, points).Line(0, 0, 0, 1, 1, 1).Bytes);
    ASSERT_EQ(parse.Entities().size(), 2u);
    auto* mesh = parse.At<TkvDXFPolyline>(0);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetFlags() & PolylineFlagPolyface, PolylineFlagPolyface);
    EXPECT_EQ(mesh->GetCount() - static_cast<int>(W3dFaces(mesh).size()), c.Points);
    // The points come first in the mesh, ahead of the face records.
    for (int i = 0; i < c.Points; ++i)
      EXPECT_EQ(EntityAs<TkvDXFVertex>(mesh->GetEntity(i))->GetFlags(), VertexFlagPolyfacePoint);
    EXPECT_EQ(W3dFaces(mesh), c.Faces);
    EXPECT_NE(parse.At<TkvDXFLine>(1), nullptr);
  }
  // Each face is a count followed by that many 0-based indices: a triangle 0, 1, 2 and a quad 0,
  // 1, 2, 3.
  W3dParse plain(HSFWriter().Shell(square, {3, 0, 1, 2, 4, 0, 1, 2, 3}).Bytes);
  ASSERT_EQ(plain.Entities().size(), 1u);
  EXPECT_EQ(W3dFaces(plain.At<TkvDXFPolyline>(0)), (std::vector<std::vector<int>>{{1, 2, 3, 3}, {1, 2, 3, 4}}));
}

TEST(W3dShellDecoder, MalformedBlocksStayInsideTheirBounds)
{
  std::vector<int32_t> triangles;
  int64_t points = 0;
  // Other schemes, a missing box with vertex data announced, an empty string: no triangles.
  for (std::string block : {HSFWriter::ShellBlock(3, {2}, {}, {}, 3), HSFWriter::ShellBlock(2, {}, {}, {}, 3),
                            HSFWriter::ShellBlock(0, {2}, {}, {}, 3)}) {
    W3DDecodeShell({reinterpret_cast<const uint8_t*>(block.data()), block.size()}, triangles, points);
    EXPECT_TRUE(triangles.empty());
  }
  // A string that never closes its component, merges and stray bytes, and random strings of every operation.
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> ops(1 + random() % 40);
    // Odd rounds draw operations 0 to 4 and even ones 0 to 7. As the choices repeat after 2, 3 and
    // 5 rounds, 30 rounds in a row cover each mix of them.
    for (uint8_t& op : ops) op = static_cast<uint8_t>(random() % (round % 2 ? 5 : 8));
    std::vector<int> dummies;
    // From -5 to 44 with ten points announced, so the number can fall outside on either side.
    if (round % 3 == 0) dummies = {static_cast<int>(random() % 50) - 5};
    std::string block = HSFWriter::ShellBlock(2, ops, dummies, {{static_cast<int>(random() % 60), -3}}, 10);
    if (round % 5 == 0) block.resize(random() % block.size());
    W3DDecodeShell({reinterpret_cast<const uint8_t*>(block.data()), block.size()}, triangles, points);
    // An entry takes four numbers. How many entries come out is left open, as the main point is
    // that the call returns.
    EXPECT_EQ(triangles.size() % 4, 0u);
  }
}

TEST(W3dVarStream, FieldsAcrossWordsAndEscapes)
{
  // Words 0x12345678 and 0x9ABCDEF0, stored little-endian.
  const uint8_t data[] = {0x78, 0x56, 0x34, 0x12, 0xF0, 0xDE, 0xBC, 0x9A};
  TkvVarStream bits(data);
  // Bits are taken from the top of each 32-bit word. 4 + 24 + 8 + 28 = 64 uses up both words, so
  // the last read finds none and gives zero.
  EXPECT_EQ(bits.Get2(4), 0x1u);
  EXPECT_EQ(bits.Get2(24), 0x234567u);
  EXPECT_EQ(bits.Get2(8), 0x89u);  // 4 bits of the first word, 4 of the second
  EXPECT_EQ(bits.Get2(28), 0xABCDEF0u);
  EXPECT_EQ(bits.Get2(8), 0u);  // past the end
  // As a little-endian word the bytes are 0xF3FFFFFF: the first 4 bits are 0xF, the next 8 are
  // 0x3F, and 63 - 127 = -64.
  const uint8_t ones[] = {0xFF, 0xFF, 0xFF, 0xF3};
  TkvVarStream escaped(ones);
  const int counts[] = {4, 8};
  // 0xF is all ones for 4 bits: read again with 8 bits (0x3F), less the range 127 of 8 bits.
  EXPECT_EQ(escaped.Get(counts), 0x3F - 127);
}

}  // namespace w3d_parser_test

namespace w3d_parser_test {

TEST(W3dParser, OptionOpcodesAreReadOverWhole)
{
  // A writer given a null version collects bare operand bytes, with no stream header in front.
  const auto nameOf = [](std::string_view AName) { return HSFWriter(nullptr).Name(AName).Bytes; };
  const struct {
    const char* Name;
    std::string Operands;
  } cases[] = {
      {"#", "\x05"},
      {"-", "\x01" + nameOf("abc")},
      {"0", std::string(4, '\x7F')},
      {"B", HSFWriter(nullptr).Byte(1).Point(1, 2, 3).Float(4).Bytes},
      {"B", HSFWriter(nullptr).Byte(0).Point(1, 2, 3).Point(4, 5, 6).Bytes},
      {"G", HSFWriter(nullptr).Int32(1).Point(0, 0, 0).Point(1, 1, 1).Bytes},
      {"G", HSFWriter(nullptr).Int32(-1).Bytes},
      {"J", nameOf("ab") + HSFWriter(nullptr).Word(3).Raw("xyz").Bytes},
      {"N", HSFWriter(nullptr).Byte(0x0F).Byte(2).Int32(2).Point(0, 0, 0).Point(1, 1, 1).Float(1).Float(1).Float(1).Float(1)
                .Float(1).Float(1).Float(1).Float(1).Float(1).Bytes},
      {"U", HSFWriter(nullptr).Word(0xFFFF).Int32(2).Raw("ab").Bytes},
      {"V", HSFWriter(nullptr).Byte(0x80).Byte(0).Word(0x8000).Word(0).Byte(1).Byte(2).Bytes},
      {"a", HSFWriter(nullptr).Int32(1).Point(1, 2, 3).Byte(0).Bytes},
      {"d", HSFWriter(nullptr).Point(1, 2, 3).Byte(0).Bytes},
      {"t", nameOf("a") + nameOf("b") + HSFWriter(nullptr).Word(0x0C01).Byte(1).Float(1).Float(2).Raw(nameOf("x")).Bytes},
      {"{", HSFWriter(nullptr).Byte(0).Byte(2).Raw("ab").Byte(1).Raw("c").Bytes},
      {"\xE0", nameOf("n") + std::string(9, '\x01')},
      {"\"", HSFWriter(nullptr).Byte(0).Byte(0x83).Byte(0x03).Byte(3).Raw("red").Byte(0).Raw("rgb").Byte(1).Raw("s").Byte(2)
                 .Raw("tt").Bytes},
      {"F", HSFWriter(nullptr).Byte(0x13).Byte(0x13).Raw(nameOf("Arial")).Float(2).Byte(0).Float(30).Bytes},
      {"H", HSFWriter(nullptr).Word(0xC0).Word(0xC0).Int32(1).Int32(2).Bytes},
      // The value takes a high word when the flags do, whatever its own bit 15 (as real streams write it).
      {"H", HSFWriter(nullptr).Word(0x0002).Word(0xFFFD).Bytes},
      {"H", HSFWriter(nullptr).Word(0x8040).Word(0).Word(0x0040).Word(0).Int32(1).Bytes},
      {"R", HSFWriter(nullptr).Int32(0x00600000).Int32(0x00600000).Int32(7).Float(1).Float(2).Bytes},
      {"R", HSFWriter(nullptr).Int32(0x00100000).Int32(0x00100000).Int32(0x08000004).Int32(0x08000004).Int32(0).Int32(0x3)
                .Word(0).Word(0).Word(0).Word(0).Int32(0).Int32(0).Bytes},
  };
  for (const auto& c : cases) {
    HSFWriter w;
    // An operand block read one byte short or long would put the parser off the line's opcode, so
    // the intact line proves the length. The opcode itself must add no entity.
    w.Raw(c.Name).Raw(c.Operands).Line(1, 2, 3, 4, 5, 6);
    W3dParse parse(w.Bytes);
    ASSERT_EQ(parse.Entities().size(), 1u) << c.Name << " " << c.Operands.size();
    auto* line = parse.At<TkvDXFLine>(0);
    ASSERT_NE(line, nullptr) << c.Name;
    EXPECT_EQ(line->GetPoint().X, 1) << c.Name;
    EXPECT_EQ(line->GetPoint1().Z, 6) << c.Name;
  }
}

}  // namespace w3d_parser_test

namespace w3d_parser_test {

TEST(W3dParser, AViewBecomesTheActiveViewOfAOneLayoutDrawing)
{
  HSFWriter w;
  // Flags 0x04: one more float; position above the target; up along Y; two floats and an empty name.
  w.Raw("}").Byte(0x04).Point(0, 0, 10).Point(0, 0, 0).Point(0, 1, 0).Float(1).Float(1).Float(1).Name("");
  w.Line(0, 0, 0, 1, 1, 1);
  // As a DWF load leaves it: the model layout only.
  TkvDWFImage image;
  TkvDXFConverter* doc = image.GetConverter();
  while (image.LayoutsCount() > 1) {
    TkvDXFLayout* layout = image.GetLayout(image.LayoutsCount() - 1);
    // ASSERT ends the test on failure; with EXPECT the count would not drop and the loop would go
    // on without end.
    ASSERT_TRUE(doc->DeleteLayout(layout));
    // Takes the detached layout and frees it at the end of the turn, so it must come after
    // DeleteLayout.
    TObjectPtr<TkvDXFEntity> freed(layout);
  }
  TkvW2DState state;
  Tw3dParser parser(state);
  plat::TMemoryStream stream{std::vector<uint8_t>(w.Bytes.begin(), w.Bytes.end())};
  parser.LoadFromStream(doc, stream);
  EXPECT_EQ(parser.Entities().size(), 1u);
  TkvDXFVport* view = doc->GetActiveVPort();
  ASSERT_NE(view, nullptr);
  // Position less target is (0, 0, 10), which scaled to length 1 gives Z = 1.
  EXPECT_NEAR(view->GetViewDirection().Z, 1, 1e-9);
  EXPECT_NEAR(view->GetViewTwistAngle(), 90, 1e-9);
}

}  // namespace w3d_parser_test
