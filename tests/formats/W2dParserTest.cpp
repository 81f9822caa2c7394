// The W2D parser and picture on streams made by the test writer: header, points, shapes, colours and maps, strings,
// extended opcodes, compressed blocks with and without the dictionary, the entity cap and the per-load state.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvPolylines.h"
#include "formats/W2DImage.h"
#include "foundation/kvFunctionColors.h"
#include "platform/Streams.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RasterCanvas.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/Sha256.h"
#include "support/TestSupport.h"
#include "support/W2DWriter.h"
#include "text/DXFConvText.h"

namespace w2d_parser_test {

using w2dtest::W2DWriter;

// A parse of the bytes into the document of a picture, the parser kept for its entities and background.
struct W2dParse {
  TkvW2DImage Image;
  TkvW2DState State;
  Tw2dParser Parser{State};
  explicit W2dParse(const std::string& ABytes)
  {
    plat::TMemoryStream stream{std::vector<uint8_t>(ABytes.begin(), ABytes.end())};
    Parser.LoadFromStream(Image.GetConverter(), stream);
  }
  std::vector<TObjectPtr<TkvDXFEntity>>& Entities() { return Parser.Entities(); }
  template <class T>
  T* At(size_t AIndex)
  {
    return AIndex < Entities().size() ? dynamic_cast<T*>(Entities()[AIndex].get()) : nullptr;
  }
};

std::string W2dMessageOf(const std::string& ABytes)
{
  try {
    W2dParse parse(ABytes);
  } catch (const Exception& e) {
    return e.what();
  }
  return "no error";
}

void W2dExpectLine(TkvDXFLine* ALine, double AX1, double AY1, double AX2, double AY2)
{
  ASSERT_NE(ALine, nullptr);
  EXPECT_EQ(ALine->GetPoint().X, AX1);
  EXPECT_EQ(ALine->GetPoint().Y, AY1);
  EXPECT_EQ(ALine->GetPoint1().X, AX2);
  EXPECT_EQ(ALine->GetPoint1().Y, AY2);
}

TEST(W2dParser, HeaderAcceptance)
{
  for (const char* header : {"(W2D V06.00)", "(DWF V00.55)", "(W2D V"})
    EXPECT_EQ(W2dMessageOf(W2DWriter(header).Line32(0, 0, 1, 1).Bytes), "no error") << header;
  for (const char* header : {"(W2D 06.00)", "(XYZ V06.00)", "(w2d V06.00)", "(W2D", ""}) {
    try {
      W2dParse parse(W2DWriter(header).Bytes);
      ADD_FAILURE() << header;
    } catch (const EFormatError& e) {
      EXPECT_STREQ(e.what(), "File Format Error");
    }
  }
}

TEST(W2dParser, RelativePointsFollowTheOriginAndReadablePointsDoNotMoveTheBase)
{
  W2DWriter w;
  w.Line32(5, 5, 1, 1);
  w.Raw("O").Int32(100).Int32(200).Line32(1, 2, 3, 4);
  w.Raw("L 7,8 9,10 ").Raw("\x0C").Point16(-1, -2).Point16(0, 10);
  W2dParse parse(w.Bytes);
  ASSERT_EQ(parse.Entities().size(), 4u);
  W2dExpectLine(parse.At<TkvDXFLine>(0), 5, 5, 6, 6);
  W2dExpectLine(parse.At<TkvDXFLine>(1), 101, 202, 104, 206);
  W2dExpectLine(parse.At<TkvDXFLine>(2), 7, 8, 9, 10);
  W2dExpectLine(parse.At<TkvDXFLine>(3), 103, 204, 103, 214);
}

TEST(W2dParser, PolylinesStripsArcsCirclesAndEllipses)
{
  W2DWriter w;
  w.Raw("p").Count(3).Point32(0, 0).Point32(10, 0).Point32(0, 10);
  w.Raw("t").Count(4).Point32(-10, -10).Point32(10, 0).Point32(-10, 10).Point32(10, 0);
  // An arc whose angles are both 0 is a full turn; one of 90 to 180 stays as given.
  w.Raw("\x92").Point32(0, 0).Int32(50).Word(0).Word(0);
  w.Raw("\x92").Point32(0, 0).Int32(50).Word(16384).Word(32768);
  w.Raw("R 1,2 30 ").Raw("E 5,6 40,20 ");
  W2dParse parse(w.Bytes);
  ASSERT_EQ(parse.Entities().size(), 9u);
  auto* polyline = parse.At<TkvDXFPolyline>(0);
  ASSERT_NE(polyline, nullptr);
  EXPECT_EQ(polyline->GetFlags() & PolylineFlag3D, PolylineFlag3D);
  ASSERT_EQ(polyline->GetCount(), 3);
  EXPECT_EQ(static_cast<TkvDXFVertex*>(polyline->GetEntity(2))->GetPoint().Y, 10);
  // The strip P0 (0,0), P1 (10,0), P2 (0,10), P3 (10,10): P0-P1, P0-P2, P1-P3, P2-P3.
  W2dExpectLine(parse.At<TkvDXFLine>(1), 0, 0, 10, 0);
  W2dExpectLine(parse.At<TkvDXFLine>(2), 0, 0, 0, 10);
  W2dExpectLine(parse.At<TkvDXFLine>(3), 10, 0, 10, 10);
  W2dExpectLine(parse.At<TkvDXFLine>(4), 0, 10, 10, 10);
  auto* full = parse.At<TkvDXFArc>(5);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->GetStartAngle(), 0);
  EXPECT_EQ(full->GetEndAngle(), 360);
  EXPECT_EQ(full->GetRadius(), 50);
  EXPECT_EQ(parse.At<TkvDXFArc>(6)->GetStartAngle(), 90);
  EXPECT_EQ(parse.At<TkvDXFArc>(6)->GetEndAngle(), 180);
  auto* circle = parse.At<TkvDXFCircle>(7);
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->GetRadius(), 30);
  EXPECT_EQ(circle->GetPoint().Y, 2);
  auto* ellipse = parse.At<TkvDXFEllipse>(8);
  ASSERT_NE(ellipse, nullptr);
  EXPECT_EQ(ellipse->GetRadPt().X, 40);
  EXPECT_EQ(ellipse->GetRatio(), 0.5);
}

TEST(W2dParser, ColoursMapsWeightsAndVisibility)
{
  const uint32_t map[] = {0x000000FF, 0x0A141EFF, 0x0A141EFF, 0x0A141EFF, 0x0A141EFF, 0x0A141EFF};
  W2DWriter inner("");
  inner.Raw("c").Byte(5).Line32(0, 0, 1, 1);
  W2DWriter w;
  w.Raw("\x03").Byte(0).Byte(0).Byte(0).Byte(255).Line32(0, 0, 1, 1);  // black: by layer
  w.Raw("\x03").Byte(255).Byte(0).Byte(0).Byte(255).Raw("\x17").Int32(2500000).Line32(0, 0, 1, 1);
  w.BinaryColorMap(map).Raw("c").Byte(5).Raw("v").Line32(0, 0, 1, 1);
  w.ZlibBlock(inner.Bytes + "  ");
  w.Raw("V c").Byte(5).Line32(0, 0, 1, 1);
  w.Raw("(Color 0,0,255,255)").Line32(0, 0, 1, 1);
  w.Raw("(Background 0,0,0,255)");
  W2dParse parse(w.Bytes);
  ASSERT_EQ(parse.Entities().size(), 6u);
  const auto colour = [&parse](size_t i) { return ColorCADToColor(parse.Entities()[i]->GetColorCAD()); };
  EXPECT_TRUE(IsSameColorCAD(parse.Entities()[0]->GetColorCAD(), ColorCADByLayer));
  EXPECT_EQ(colour(1), 0x0000FFu);
  EXPECT_NEAR(parse.Entities()[1]->GetLineWeight(), 10.0, 1e-9);  // 1000 hundredths of a millimetre
  // Entry 5 of the binary map (blue first in the file); invisible after "v".
  EXPECT_EQ(colour(2), 0x1E140Au);
  EXPECT_FALSE(parse.Entities()[2]->GetVisibility());
  // Inside the compressed block and after it, indexes refer to the default map again: entry 5 is (128, 0, 128).
  EXPECT_EQ(colour(3), 0x800080u);
  EXPECT_EQ(colour(4), 0x800080u);
  EXPECT_TRUE(parse.Entities()[4]->GetVisibility());
  EXPECT_EQ(colour(5), 0xFF0000u);
  EXPECT_EQ(parse.Parser.BackgroundColor(), 0u);
}

TEST(W2dParser, StringsAndTheirErrors)
{
  const struct {
    std::string String;
    std::u16string Text;
    const char* Error;
  } cases[] = {
      {"\"00410042\"", u"AB", nullptr},
      {"\"00410\"", u"", "Corrupt File Error"},
      {"'one two(3)'", u"one two(3)", nullptr},
      {"plain\\ word)", u"plain word", nullptr},
      {"bad(word", u"", "Corrupt File Error"},
      {std::string("{") + std::string("\x02\0\0\0A\0B\0}", 9), u"AB", nullptr},
      {std::string("{") + std::string("\x02\0\0\0A\0B\0", 8) + "  ", u"", "Corrupt File Error: no final } for text."},
      {std::string("{") + std::string("\xFF\xFF\xFF\x7F", 4), u"", "Corrupt File Error"},
      {"'" + std::string(70000, 'a') + "'", u"", "Corrupt File Error: exceeded the limit of the text"},
  };
  for (const auto& c : cases) {
    W2DWriter w;
    w.Raw("x").Point32(3, 4).Raw(c.String).Raw("  ");
    if (c.Error) {
      EXPECT_EQ(W2dMessageOf(w.Bytes), c.Error) << c.String.substr(0, 20);
      continue;
    }
    W2dParse parse(w.Bytes);
    ASSERT_EQ(parse.Entities().size(), 1u) << c.String;
    auto* text = parse.At<TkvDXFText>(0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), c.Text);
    EXPECT_EQ(text->GetPoint().X, 3);
  }
}

TEST(W2dParser, FontAndTextOpcodes)
{
  W2DWriter w;
  // Font: name, height 100, rotation a quarter turn, width factor 0.5.
  w.Raw("\x06").Word(0x0001 | 0x0020 | 0x0040 | 0x0080).Raw("'Arial'").Int32(100).Word(16384).Word(512);
  w.Raw("x").Point32(1, 1).Raw("'hello'");
  // Text with options: position, string, two score lists, direction A to B along -X, two dropped points.
  w.Raw("\x18").Point32(10, 10).Raw("'opt'").Byte(1).Byte(1).Point32(0, 0).Point32(-5, 0).Point32(0, 0).Point32(0, 0);
  W2dParse parse(w.Bytes);
  ASSERT_EQ(parse.Entities().size(), 2u);
  auto* text = parse.At<TkvDXFText>(0);
  ASSERT_NE(text, nullptr);
  EXPECT_NEAR(text->GetHeight(), 64, 1e-9);
  EXPECT_NEAR(text->GetRotation(), 90, 1e-9);
  EXPECT_NEAR(text->GetScale(), 0.5, 1e-9);
  EXPECT_EQ(text->GetText(), u"hello");
  auto* option = parse.At<TkvDXFText>(1);
  ASSERT_NE(option, nullptr);
  EXPECT_NEAR(option->GetRotation(), 180, 1e-9);
  EXPECT_EQ(option->GetText(), u"opt");
}

TEST(W2dParser, ExtendedOpcodesAreSkippedWholeOrRaise)
{
  W2DWriter w;
  w.Raw("(Unknown a (Nested (Deeper x) y) b)").Line32(0, 0, 1, 1);
  w.Raw("(Circle 5,5 3)(Viewport)(Comment (nested))");
  w.ExtBinary(0x0123 + 1, std::string(10, 'z')).Line32(0, 0, 1, 1);
  // An opcode with points moves the relative base by them.
  w.ExtBinary(0x0002, std::string(4, '\0') + std::string("\x64\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16));
  w.Line32(0, 0, 1, 1);
  W2dParse parse(w.Bytes);
  ASSERT_EQ(parse.Entities().size(), 4u);
  EXPECT_NE(parse.At<TkvDXFCircle>(1), nullptr);
  W2dExpectLine(parse.At<TkvDXFLine>(3), 102, 2, 103, 3);
  const struct {
    std::string Bytes;
    const char* Error;
  } errors[] = {
      {W2DWriter().Raw("{").Int32(6).Word(0x40).Raw("abc!").Bytes, "ExtBinary comand format error"},
      {W2DWriter().Raw("{").Int32(-5).Word(0x40).Raw("abc}").Bytes, "ExtBinary comand format error"},
      {W2DWriter().Raw("{").Int32(7).Word(1).Byte(1).Raw("abcdX").Bytes, "ExtBinary comand format error"},
      {W2DWriter().Raw("(Color 1,2 3)").Bytes, "ExtASCII error code"},
      {W2DWriter().Raw("(ColorMap 2 1,2,3,4 7)").Bytes, "ExtASCII error code"},
      {W2DWriter().Raw(std::string(100, '(')).Bytes, "ExtASCII error code"},
  };
  for (const auto& e : errors) EXPECT_EQ(W2dMessageOf(e.Bytes), e.Error) << e.Bytes;
}

TEST(W2dDictionary, IsTheFormatsStandardDictionary)
{
  // The hash routine itself, on the test vector of its standard.
  ASSERT_EQ(qtest::Sha256Hex(qtest::BytesOf("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::span<const uint8_t> dictionary = W2DCompressionDictionary();
  EXPECT_EQ(dictionary.size(), 13523u);
  EXPECT_EQ(qtest::Sha256Hex(dictionary), "01092764c772a535f92a9f6e8a094e397802b431893ce2588d18d9d0de67e805");
  const std::string_view opening = "(DashPattern (LineStyle (Copyright (Keywords (Viewport (CodePage ";
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(dictionary.data()), opening.size()), opening);
}

TEST(W2dParser, CompressedBlocksOverTheDictionary)
{
  const std::span<const uint8_t> dictionary = W2DCompressionDictionary();
  // Opcode text the dictionary holds ("(LineWeight ", "(Color ") reached through it, and repeats within the block.
  const std::string inner = "(Color 255,0,0,255) L 10,20 30,40 (LineWeight 250000) L 10,20 30,40 (Circle 5,5 7)   ";
  const std::string plain = W2DWriter().Raw(inner).Line32(0, 0, 1, 1).Bytes;
  W2dParse expected(plain);
  ASSERT_EQ(expected.Entities().size(), 4u);
  for (bool zlib : {false, true}) {
    SCOPED_TRACE(zlib ? "zlib" : "LZ");
    W2DWriter w;
    if (zlib)
      w.ZlibBlock(inner, dictionary.first(11476));
    else
      w.LZBlock(inner, dictionary);
    w.Line32(0, 0, 1, 1);
    W2dParse parse(w.Bytes);
    ASSERT_EQ(parse.Entities().size(), 4u);
    W2dExpectLine(parse.At<TkvDXFLine>(1), 10, 20, 30, 40);
    ASSERT_NE(parse.At<TkvDXFCircle>(2), nullptr);
    EXPECT_EQ(parse.At<TkvDXFCircle>(2)->GetRadius(), 7);
    EXPECT_EQ(ColorCADToColor(parse.Entities()[0]->GetColorCAD()), 0x0000FFu);
    EXPECT_NEAR(parse.Entities()[1]->GetLineWeight(), 1.0, 1e-9);
    // The state carries out of the block.
    EXPECT_EQ(ColorCADToColor(parse.Entities()[3]->GetColorCAD()), 0x0000FFu);
    W2dExpectLine(parse.At<TkvDXFLine>(3), 0, 0, 1, 1);
  }
  // The blocks did use the dictionary: the LZ block's first token copies the opening text from it (no literal), the
  // zlib block asks for its preset dictionary (FDICT).
  EXPECT_EQ(W2DWriter::LZ(inner, dictionary)[0] & 0x0F, 0);
  EXPECT_NE(W2DWriter::Deflate(inner, dictionary.first(11476))[1] & 0x20, 0);
  // A reference before the dictionary's first byte is damage, and says so.
  W2DWriter before;
  before.Line32(0, 0, 1, 1).Raw("{").Int32(20).Word(0x10).Byte(0x12).Raw("ab").Word(60000).Byte(0).Raw("}");
  EXPECT_EQ(W2dMessageOf(before.Bytes),
            "Corrupt File Error: an LZ reference reaches before the start of the compression dictionary.");
  // A zlib block made over another preset dictionary does not inflate: it yields no opcodes, the stream goes on.
  const std::vector<uint8_t> other(11476, 'x');
  W2DWriter foreign;
  foreign.ZlibBlock(inner, other).Line32(0, 0, 1, 1);
  EXPECT_EQ(W2dParse(foreign.Bytes).Entities().size(), 1u);
  // Blocks inside blocks read, up to a bound.
  std::string nested = W2DWriter("").Line32(0, 0, 1, 1).Raw("   ").Bytes;
  for (int depth = 1; depth <= 3; ++depth) nested = W2DWriter("").ZlibBlock(nested + "   ").Raw("   ").Bytes;
  EXPECT_EQ(W2dParse(W2DWriter().Raw(nested).Bytes).Entities().size(), 1u);
  for (int depth = 4; depth <= 10; ++depth) nested = W2DWriter("").ZlibBlock(nested + "   ").Raw("   ").Bytes;
  EXPECT_EQ(W2dMessageOf(W2DWriter().Raw(nested).Bytes), "Corrupt File Error");
  // Blocks cut short inside a token, a literal run or a reference end with what they produced.
  for (const std::string& tail : {std::string("\x0F"), std::string("\x1F\x05" "ab"), std::string("\x13" "ab")}) {
    W2DWriter cut;
    cut.Line32(0, 0, 1, 1).Raw("{").Int32(20).Word(0x10).Raw(tail);
    EXPECT_EQ(W2dParse(cut.Bytes).Entities().size(), 1u) << tail.size();
  }
  // A damaged zlib block yields no opcodes and the stream goes on after it.
  W2DWriter damaged;
  damaged.Raw("{").Int32(10).Word(0x11).Raw("\x78\x9C\xFF\xFF\xFF\xFF}").Line32(0, 0, 1, 1);
  EXPECT_EQ(W2dParse(damaged.Bytes).Entities().size(), 1u);
}

TEST(W2dPicture, EntitiesAreCappedAndTheStateIsPerLoad)
{
  W2DWriter w;
  w.Raw("\x03").Byte(0).Byte(0).Byte(255).Byte(255).Raw("\x17").Int32(500000);
  for (int i = 0; i < 600000; ++i) w.Raw("\x0C").Point16(1, 0).Point16(0, 1);
  TkvW2DImage image;
  plat::TMemoryStream stream{std::vector<uint8_t>(w.Bytes.begin(), w.Bytes.end())};
  image.loadFromStream(stream);
  TkvDXFGroup* model = image.GetConverter()->GetSection(csEntities);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetCount(), 500000);
  // A second load starts from the default state: no colour, weight or invisibility of the first carries over.
  W2DWriter second;
  second.Line32(0, 0, 10, 10);
  TkvW2DImage next;
  plat::TMemoryStream stream2{std::vector<uint8_t>(second.Bytes.begin(), second.Bytes.end())};
  next.loadFromStream(stream2);
  TkvDXFGroup* model2 = next.GetConverter()->GetSection(csEntities);
  ASSERT_EQ(model2->GetCount(), 1);
  EXPECT_TRUE(IsSameColorCAD(model2->GetEntity(0)->GetColorCAD(), ColorCADByLayer));
}

TEST(W2dPicture, RegistrationAndAPicture)
{
  RegisterW2DReader();
  UnregisterW2DReader();
  W2DWriter w;
  w.Raw("(Color 0,0,200,255)").Raw("r").Point32(500, 500).Int32(300);
  w.Raw("(Color 200,0,0,255)").Raw("t").Count(5).Point32(-300, -300).Point32(100, 600).Point32(100, -600);
  w.Point32(100, 600).Point32(100, -600);
  w.Raw("\x92").Point32(-200, 300).Int32(100).Word(0).Word(32768);
  TkvW2DImage image;
  plat::TMemoryStream stream{std::vector<uint8_t>(w.Bytes.begin(), w.Bytes.end())};
  image.loadFromStream(stream);
  EXPECT_EQ(image.GetConverter()->GetSection(csEntities)->GetCount(), 7);
  gfx::Bitmap bitmap(400, 400, gfx::pf24bit);
  image.Draw(bitmap.canvas(), {0, 0, 400, 400});
  gfx::WritePng(bitmap, qtest::ArtifactsDir() / "w2d_picture_shapes.png");
}

}  // namespace w2d_parser_test

namespace w2d_parser_test {

TEST(W2dEasyStack, GrowsAndTakesValuesFromInside)
{
  TkvEasyStack stack;
  for (int i = 0; i < 20; ++i) stack.Push(i);
  EXPECT_EQ(stack.Used(), 20);
  EXPECT_EQ(stack.PopInternal(0), 19);
  EXPECT_EQ(stack.PopInternal(3), 15);
  EXPECT_EQ(stack.Used(), 18);
  EXPECT_EQ(stack.Pop(), 18);
  EXPECT_EQ(stack.Pop(), 17);
  EXPECT_EQ(stack.Pop(), 16);
  EXPECT_EQ(stack.Pop(), 14);
  stack.Clear();
  EXPECT_EQ(stack.Used(), 0);
}

}  // namespace w2d_parser_test
