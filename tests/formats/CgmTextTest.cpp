// The clear-text CGM decoder: tokens, keywords, precision declarations, number texts and hexadecimal cell data.
#include <string>

#include <gtest/gtest.h>

#include "formats/CgmTestSupport.h"
#include "support/CGMWriter.h"

namespace cgm_text_test {

using cgm_test::TextReader;
using Tokens = std::vector<std::string>;

Tokens TokensOf(std::string_view AText)
{
  auto reader = TextReader(AText);
  reader->ReadElementTokens();
  return reader->Tokens();
}

TEST(CgmText, ElementsSplitIntoTokens)
{
  struct Case {
    const char* Text;
    Tokens Expected;
  };
  const Case cases[] = {
      {"LINE (0,0) (10,10);", {"LINE", "0", "0", "10", "10"}},
      // Quotes keep what they hold, a comma included; the token before them is flushed.
      {"TEXT 1,2 final \"a, b\";", {"TEXT", "1", "2", "final", "a, b"}},
      {"RESTRTEXT x'it''s';", {"RESTRTEXT", "x", "it", "s"}},
      {"MFDESC '';", {"MFDESC", ""}},
      // A comment between values goes; "$" and "_" are dropped.
      {"LINEWIDTH 3 %a comment, with; signs% 4;", {"LINEWIDTH", "3", "4"}},
      {"BEG_MF $x;", {"BEGMF", "x"}},
      // Parentheses: what stands before "(" is dropped, ")" ends a piece also when it is empty.
      {"CELLARRAY abc(1 2)();", {"CELLARRAY", "1", "2", ""}},
      // Only the first element: reading stops after the semicolon.
      {"\r\n\t ENDPIC;ENDMF;", {"ENDPIC"}},
      // An element the file ends inside keeps what was read.
      {"LINE 1 2", {"LINE", "1", "2"}},
      {"   ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(TokensOf(c.Text), c.Expected) << c.Text;
}

TEST(CgmText, ElementNumbersComeFromTheKeywordInAnyCase)
{
  auto reader = TextReader("line 1 2 3 4; Frobnicate 1; ;");
  EXPECT_EQ(reader->ReadTagHeader(), elmLINE);
  EXPECT_EQ(reader->ReadTagHeader(), elmUnknown);
  EXPECT_EQ(reader->ReadTagHeader(), elmUnknown);  // no tokens
  // The element loop skips the unknown element and reads on.
  cgm_test::RecordingProcessor processor(TextReader("BEGMF 'x'; FROB 1 2; MFVERSION 4; ENDMF;"));
  processor.ProcessElements();
  EXPECT_EQ(processor.Elements, (std::vector<int>{elmBEGMF, elmUnknown, elmMFVERSION, elmENDMF}));
  EXPECT_EQ(processor.MetafileVersion(), 4);
}

TEST(CgmText, StringsAreDecodedInTheAnsiCodePage)
{
  cgm_test::RecordingProcessor processor(TextReader("BEGMF 'caf\xE9 \x80';"));
  processor.ProcessElements();
  EXPECT_EQ(processor.FileName(), u"caf\u00E9 \u20AC");
}

TEST(CgmText, NumberTextsTakeDigitsSignsAndALeadingPoint)
{
  struct Case {
    const char* Token;
    int32_t Integer;
    double Real;
  };
  const Case cases[] = {
      {"+3", 3, 3},       {"1.5E2", 0, 150},   {".5", 0, 0.5},   {"-.5", 0, -0.5}, {"-42", -42, -42},
      {"12abc", 12, 12},  {"x7", 7, 7},        {"abc", 0, 0},    {"-", 0, 0},      {"1e5e3", 0, 0},
      {"99999999999", 0, 99999999999.0},
  };
  for (const Case& c : cases) {
    auto reader = TextReader(std::string("X ") + c.Token + " " + c.Token + ";");
    reader->ReadTagHeader();
    EXPECT_EQ(reader->ReadI(), c.Integer) << c.Token;
    EXPECT_DOUBLE_EQ(reader->ReadR(), c.Real) << c.Token;
  }
  EXPECT_EQ(CgmNumberText("a+3.25b"), "3.25");
  EXPECT_EQ(CgmNumberText("no digits"), "");
}

TEST(CgmText, KeywordsReadAsTheBinaryValuesDo)
{
  // COLRMODEL RGB is binary 1; LINECAP ROUND binary 3 (the round cap); LINEJOIN BEVEL binary 4.
  cgm_test::RecordingProcessor text(TextReader("COLRMODEL cmyk; LINECAP ROUND butt; LINEJOIN bevel;"));
  text.ProcessElements();
  const std::vector<uint8_t> file = cgmtest::CgmWriter()
                                        .Element(1, 19, cgmtest::CgmData().I16(4))
                                        .Element(5, 37, cgmtest::CgmData().I16(3).I16(2))
                                        .Element(5, 38, cgmtest::CgmData().I16(4))
                                        .Bytes;
  cgm_test::RecordingProcessor binary(cgm_test::BinaryReader(file));
  binary.ProcessElements();
  for (cgm_test::RecordingProcessor* processor : {&text, &binary}) {
    EXPECT_EQ(processor->Reader()->Precision().ColourModel(), cmlCMYK);
    EXPECT_EQ(processor->Reader()->Context().Line().PenStyle, 0x1000);
  }
  auto reader = TextReader("X hollow INTERP nonsense invis closevis rgb;");
  reader->ReadTagHeader();
  EXPECT_EQ(reader->ReadInteriorStyle(), isHollow);
  EXPECT_EQ(reader->ReadInteriorStyle(), isInterpolated);
  EXPECT_EQ(reader->ReadInteriorStyle(), isEmpty);
  EXPECT_EQ(reader->ReadVisibility(), 0);
  EXPECT_EQ(reader->ReadVisibility(), 3);
  EXPECT_EQ(reader->ReadColourModelE(), 1);
}

TEST(CgmText, PrecisionDeclarationsMatchTheIntegerRanges)
{
  cgm_test::RecordingProcessor processor(TextReader(
      "INTEGERPREC -32768 32767; INDEXPREC 0 255; VDCINTEGERPREC -32767 32767; COLRPREC 65535; COLRINDEXPREC 63;"
      "REALPREC -32767.0 32767.0 4;"));
  processor.ProcessElements();
  const TkvPrecisions& precision = processor.Reader()->Precision();
  EXPECT_EQ(precision.IntegerPrecision(), ipSmallInt);
  EXPECT_EQ(precision.IndexPrecision(), ipByte);
  EXPECT_EQ(precision.VDCIntPrecision(), ip0);  // no row has that minimum
  EXPECT_EQ(precision.ColourPrecision(), 16);
  EXPECT_EQ(precision.ColourIndexPrecision(), 8);  // 63 is no row's maximum: unchanged
  EXPECT_EQ(precision.RealPrecision(), rp0);
  auto reader = TextReader("X '' 65535;");
  reader->ReadTagHeader();
  EXPECT_EQ(reader->ReadIntPrecisionValue(), ipWord);  // an empty minimum takes any row of that maximum
}

TEST(CgmText, HexadecimalCellDataFeedsTheBitReader)
{
  auto reader = TextReader("CELLARRAY A53C 0F7 1;");
  reader->ReadTagHeader();
  reader->BeginReadBits();
  EXPECT_EQ(reader->ReadBits(4), 0xAu);
  EXPECT_EQ(reader->ReadBits(8), 0x53u);
  EXPECT_EQ(reader->ReadBits(4), 0xCu);
  // "0F7" was cut into "0F" and "7"; "1" into "1" and an empty piece, which ends a byte read.
  EXPECT_EQ(reader->ReadBits(8), 0x0Fu);
  EXPECT_EQ(reader->ReadBits(8), 0x07u);
  EXPECT_EQ(reader->ReadByteCount(2), 0x01u);
  EXPECT_TRUE(reader->IsTagEOF());
}

}  // namespace cgm_text_test
