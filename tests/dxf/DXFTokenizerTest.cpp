// The DXF tokenizers: line ends and the line counter, number forms, text and typed values, the end of the data,
// malformed group codes, string decoding by version and code page; the binary sentinel, group codes of one and two
// bytes (codes from 255 on escaped in 1-byte files), typed binary values, chunks, comments and extended data, illegal
// codes and values cut by the end of the data.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "foundation/kvFunctionText.h"

namespace {

using dxfrtest::TBinaryDXF;
using dxfrtest::TTokenizerFixture;

struct TTokGroup {
  int Code;
  std::string Value;
  int Line;
};

// Every group of the data up to the end-of-data group.
std::vector<TTokGroup> TokAllGroups(TdxfReader& R)
{
  std::vector<TTokGroup> groups;
  for (int guard = 0; guard < 1000; ++guard) {
    R.Next();
    if (R.AtDataEnd()) break;
    groups.push_back({R.Code(), R.Value(), R.Line()});
  }
  return groups;
}

TEST(DXFTokenizer, LineEndsAndTheLineCounter)
{
  struct TCase {
    const char* Name;
    std::string Data;
    std::vector<TTokGroup> Expected;
  };
  const TCase cases[] = {
      {"CR LF", "  0\r\nSECTION\r\n  2\r\nHEADER\r\n", {{0, "SECTION", 2}, {2, "HEADER", 4}}},
      {"LF", "0\nSECTION\n2\nHEADER\n", {{0, "SECTION", 2}, {2, "HEADER", 4}}},
      {"CR", "0\rSECTION\r2\rHEADER\r", {{0, "SECTION", 2}, {2, "HEADER", 4}}},
      // Empty lines after a value line are passed over and not counted.
      {"blank lines", "0\r\nSECTION\r\n\r\n\n\r\n2\r\nHEADER\r\n", {{0, "SECTION", 2}, {2, "HEADER", 4}}},
      // An empty value line is a value.
      {"empty value", "1\r\n\r\n2\r\nX\r\n", {{1, "", 2}, {2, "X", 4}}},
      // The last line needs no line end.
      {"no final line end", "0\nEOF", {{0, "EOF", 2}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTokenizerFixture f(c.Data);
    const std::vector<TTokGroup> groups = TokAllGroups(f.R());
    ASSERT_EQ(groups.size(), c.Expected.size());
    for (size_t i = 0; i < groups.size(); ++i) {
      EXPECT_EQ(groups[i].Code, c.Expected[i].Code);
      EXPECT_EQ(groups[i].Value, c.Expected[i].Value);
      EXPECT_EQ(groups[i].Line, c.Expected[i].Line);
    }
  }
}

TEST(DXFTokenizer, NumberForms)
{
  struct TCase {
    int Code;
    const char* Value;
    double Expected;
  };
  // Codes 10 (float), 70 (integer) and 5 (handle).
  const TCase cases[] = {
      {10, "  1.5", 1.5},      {10, "1,5", 1.5},         {10, "1.5E+3", 1500},    {10, "1e3", 1000},
      {10, "-.5", -0.5},       {10, "1.5x", 0},          {10, "1.5   ", 1.5},      {10, "", 0},
      {10, "0.1", 0.1},        {10, "1e999", 0},         {10, "-0", 0},            {10, "12345678901234567890", 12345678901234567890.0},
      {70, "12", 12},          {70, "12ab", 0},          {70, "1.0", 0},           {70, "-7", -7},
      {70, "  42  ", 42},      {70, "99999999999999999999", 0},                   {70, "-99999999999999999999", 0},
      {5, "1A2b", 0x1A2B},     {5, "FFFFFFFFFFFFFFFF", 18446744073709551615.0},   {5, "1G", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Code) + " '" + c.Value + "'");
    TTokenizerFixture f(dxfrtest::TextDXF({{c.Code, c.Value}}));
    f.R().Next();
    ASSERT_EQ(f.R().Code(), c.Code);
    if (c.Code == 10) {
      EXPECT_DOUBLE_EQ(f.R().FloatValue(), c.Expected);
    } else if (c.Code == 70) {
      EXPECT_EQ(f.R().IntValue(), static_cast<int32_t>(c.Expected));
    } else {
      EXPECT_EQ(static_cast<double>(f.R().HandleValue()), c.Expected);
    }
    // A malformed number passes over its line: the next group reads normally.
  }
  TTokenizerFixture f(dxfrtest::TextDXF({{10, "1.5x junk"}, {20, "2.5"}}));
  f.R().Next();
  EXPECT_EQ(f.R().FloatValue(), 0);
  f.R().Next();
  EXPECT_EQ(f.R().Code(), 20);
  EXPECT_EQ(f.R().FloatValue(), 2.5);
}

TEST(DXFTokenizer, TextKeepsItsSpacesTypedConversionsTrim)
{
  TTokenizerFixture f(dxfrtest::TextDXF({{1, "  two words  "}, {1, " 42 "}, {1, " 2.5 "}, {1, " 1f "}, {10, " 3 "}}));
  TdxfReader& r = f.R();
  r.Next();
  EXPECT_EQ(r.Value(), "  two words  ");
  EXPECT_EQ(r.UValue(), u"  two words  ");
  r.Next();
  EXPECT_EQ(r.IntValue(), 42);
  r.Next();
  EXPECT_EQ(r.FloatValue(), 2.5);
  r.Next();
  EXPECT_EQ(r.HandleValue(), 0x1Fu);
  // A typed code keeps the whole line as its text.
  r.Next();
  EXPECT_EQ(r.FloatValue(), 3);
  EXPECT_EQ(r.Value(), " 3 ");
}

TEST(DXFTokenizer, TheEndOfTheData)
{
  TTokenizerFixture f(dxfrtest::TextDXF({{0, "LINE"}, {8, "0"}}));
  TdxfReader& r = f.R();
  r.Next();
  EXPECT_FALSE(r.AtEnd());
  r.Next();
  EXPECT_EQ(r.Code(), 8);
  EXPECT_FALSE(r.AtDataEnd());
  // After the last group comes the end-of-data group, and it stays.
  for (int i = 0; i < 3; ++i) {
    r.Next();
    EXPECT_EQ(r.Code(), 0);
    EXPECT_EQ(r.Value(), "SEQEND");
    EXPECT_TRUE(r.AtDataEnd());
    EXPECT_TRUE(r.AtEnd());
  }
  TTokenizerFixture eof(dxfrtest::TextDXF({{0, "EOF"}}));
  eof.R().Next();
  EXPECT_TRUE(eof.R().AtEnd());
  EXPECT_FALSE(eof.R().AtDataEnd());
  // Data cut after a group code ends before that group.
  TTokenizerFixture cut("0\r\nSECTION\r\n  2\r\n");
  cut.R().Next();
  cut.R().Next();
  EXPECT_TRUE(cut.R().AtDataEnd() && cut.R().CutShort());
  EXPECT_EQ(cut.R().Line(), 3);
}

TEST(DXFTokenizer, ValuesThatFailAsNumbersOrHoldControlCharactersAreNoted)
{
  struct TCase {
    int Code;
    std::string Value;
    const char* Noted;  // what the warning says of it; nullptr: nothing is noted
  };
  const TCase cases[] = {
      {10, "12.5x", "is no number"},
      {10, "x12.5", "is no number"},
      {10, "1.x5", "is no number"},
      {10, "1e", "is no number"},
      {10, "", "is no number"},
      {10, "nan", "is no number"},
      {10, "1e999", "is no finite number"},
      {10, "-1e999", "is no finite number"},
      {10, "1e-999", nullptr},  // as good as 0
      {10, "1,5", nullptr},
      {10, " -.5E+3 ", nullptr},
      {70, "1e9", "is no number"},
      {70, "1.0", "is no number"},
      {70, "2147483647", "does not fit a 16-bit integer"},
      {70, "32768", "does not fit a 16-bit integer"},
      {70, "-32768", nullptr},
      {280, "70000", "does not fit a 16-bit integer"},
      {90, "2147483648", "does not fit a 32-bit integer"},
      {90, "-2147483648", nullptr},
      {5, "1G", "is no hexadecimal handle"},
      {5, "", "is no hexadecimal handle"},
      {5, "12345678901234567", "is no hexadecimal handle"},
      {5, "0000000000000000002A", nullptr},
      // A text code taken as a number.
      {1, "12a", "is no number"},
      {1, " 12 ", nullptr},
      // Bytes no text DXF holds, in a value of any kind.
      {1, std::string("he\0llo", 6), "holds a zero byte"},
      {1, "a\x01b", "holds a control character"},
      {1000, "a\tb", nullptr},
      {10, std::string("1\0", 2), "holds a zero byte"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Code) + " '" + c.Value + "'");
    TTokenizerFixture f(dxfrtest::TextDXF({{c.Code, c.Value}, {0, "EOF"}}));
    TdxfReader& r = f.R();
    r.Next();
    const int kind = GroupCodeKinds[c.Code];
    const auto take = [&] {
      if (kind == gckFloat) return r.FloatValue() == 0;
      if (kind == gckInteger || c.Code == 1) return r.IntValue() == 0;
      if (kind == gckHandle) return r.HandleValue() == 0;
      return r.Value().empty();
    };
    // A value that fails reads as 0; taken twice, it is noted once.
    const bool zero = take();
    if (c.Noted) {
      EXPECT_TRUE(zero);
    }
    take();
    ASSERT_EQ(r.HasPendingBadValues(), c.Noted != nullptr);
    r.SettleBadValues(u"LINE 2F", true);
    if (!c.Noted) continue;
    ASSERT_EQ(r.Warnings().size(), 1u);
    const std::string warning = UnicodeToUtf8(r.Warnings()[0]);
    EXPECT_EQ(warning.rfind("the value \"", 0), 0u) << warning;
    EXPECT_NE(warning.find("\" of group " + std::to_string(c.Code) + " on line 2 " + c.Noted), std::string::npos)
        << warning;
    EXPECT_TRUE(warning.ends_with(": the LINE 2F it stands in was left out")) << warning;
  }
  // The value is quoted escaped: no byte of the file breaks or ends the message.
  TTokenizerFixture zero(dxfrtest::TextDXF({{1, std::string("0.0295\0" "00001621", 15)}}));
  zero.R().Next();
  zero.R().SettleBadValues(u"TEXT", false);
  ASSERT_EQ(zero.R().Warnings().size(), 1u);
  EXPECT_EQ(zero.R().Warnings()[0], u"the value \"0.0295^@00001621\" of group 1 on line 2 holds a zero byte, "
                                    u"which no text DXF holds: kept as read in TEXT");
  // A binary value that is no finite number.
  TBinaryDXF b;
  b.Text(0, "SECTION").Double(10, std::numeric_limits<double>::infinity());
  TTokenizerFixture binary(b.Bytes(), 2);
  binary.R().Next();
  binary.R().Next();
  EXPECT_EQ(binary.R().FloatValue(), 0);
  binary.R().SettleBadValues(u"LINE", true);
  ASSERT_EQ(binary.R().Warnings().size(), 1u);
  EXPECT_EQ(binary.R().Warnings()[0],
            u"the value \"inf\" of group 10 at byte 32 is no finite number: the LINE it stands in was left out");
}

TEST(DXFTokenizer, MalformedGroupCodesRaise)
{
  struct TCase {
    const char* Name;
    std::string Data;
    int Line;
    const char* Message;
  };
  const TCase cases[] = {
      {"letters", "0\r\nSECTION\r\nabc\r\nX\r\n", 3, "Invalid group code \"abc\""},
      {"too large", "0\r\nSECTION\r\n99999\r\nX\r\n", 3, "Invalid group code \"99999\""},
      {"below -5", "-6\r\nX\r\n", 1, "Invalid group code \"-6\""},
      {"empty", "0\r\nA\r\n   \r\nX\r\n", 3, "Invalid group code"},
      {"trailing letters", "10x\r\n1\r\n", 1, "Invalid group code \"10x\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTokenizerFixture f(c.Data);
    try {
      for (int i = 0; i < 10; ++i) f.R().Next();
      ADD_FAILURE() << "no error";
    } catch (const plat::EReadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
      EXPECT_EQ(f.R().Line(), c.Line);
    }
  }
}

TEST(DXFTokenizer, StringsFollowTheDocumentsVersionAndCodePage)
{
  // "\xC0" is cyrillic A in code page 1251 and A with grave in 1252; "\xD0\x90" is cyrillic A in UTF-8.
  TTokenizerFixture f(dxfrtest::TextDXF({{1, "\xC0"}, {1, "\xC0"}, {1, "\xD0\x90"}, {1, "\\U+0041\\U+263A"}}));
  TdxfReader& r = f.R();
  r.Next();
  EXPECT_EQ(r.StrValue(), u"\u00C0");
  f.Doc->SetCodePage(1251);
  r.Next();
  EXPECT_EQ(r.StrValue(), u"\u0410");
  f.Doc->HeadVarStructRef().Version = acR2007;
  r.Next();
  EXPECT_EQ(r.StrValue(), u"\u0410");
  r.Next();
  EXPECT_EQ(r.StrValue(), u"\\U+0041\\U+263A");
  EXPECT_EQ(r.UValue(), u"A\u263A");
}

TEST(DXFTokenizer, BinarySentinel)
{
  const std::string sentinel(BinaryDXFSentinel, BinaryDXFSentinelSize);
  struct TCase {
    const char* Name;
    std::string Data;
    bool Binary;
    int CodeSize;
    int64_t Position;
  };
  const TCase cases[] = {
      {"2-byte codes", sentinel + std::string("\0\0SECTION\0", 10), true, 2, 22},
      {"1-byte codes", sentinel + std::string("\0SECTION\0", 9), true, 1, 22},
      {"sentinel only", sentinel, true, 2, 22},
      {"22nd byte differs", sentinel.substr(0, 21) + "X" + "\0\0", false, 0, 0},
      {"shorter than the sentinel", sentinel.substr(0, 21), false, 0, 0},
      {"text", "  0\r\nSECTION\r\n", false, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    plat::TMemoryStream stream = dxfrtest::StreamOf(c.Data);
    int codeSize = 0;
    EXPECT_EQ(IsBinaryDXF(stream, codeSize), c.Binary);
    if (c.Binary) {
      EXPECT_EQ(codeSize, c.CodeSize);
    }
    EXPECT_EQ(stream.Position(), c.Position);
  }
}

TEST(DXFTokenizer, BinaryValuesByCode)
{
  // Comments and extended data too: with 1-byte codes a code from 255 on is the byte 0xFF and the code in 2 bytes.
  for (const int codeSize : {1, 2}) {
    SCOPED_TRACE(codeSize);
    TBinaryDXF b(codeSize);
    b.Text(0, "SECTION").Double(10, 1.25).Int16(70, -2).Int32(90, -70000).Text(5, " 1f ");
    b.Chunk(310, std::string("\x0A\xFF", 2)).Text(999, "note").Text(1001, "ACAD").Int16(1070, 7);
    b.Double(1040, 2.5).Int32(1071, 70000).Text(8, "0");
    TTokenizerFixture f(b.Bytes(), codeSize);
    TdxfReader& r = f.R();
    r.Next();
    EXPECT_EQ(r.Code(), 0);
    EXPECT_EQ(r.Value(), "SECTION");
    r.Next();
    EXPECT_EQ(r.FloatValue(), 1.25);
    r.Next();
    EXPECT_EQ(r.IntValue(), -2);
    r.Next();
    EXPECT_EQ(r.IntValue(), -70000);
    r.Next();
    EXPECT_EQ(r.HandleValue(), 0x1Fu);
    r.Next();
    EXPECT_EQ(r.Code(), 310);
    EXPECT_EQ(r.Value(), "0AFF");
    EXPECT_EQ(r.IntValue(), 2);
    struct TExpected {
      int Code;
      const char* Text;
      double Number;
    };
    const TExpected rest[] = {{999, "note", 0}, {1001, "ACAD", 0}, {1070, "", 7}, {1040, "", 2.5},
                              {1071, "", 70000}, {8, "0", 0}};
    for (const TExpected& e : rest) {
      r.Next();
      ASSERT_EQ(r.Code(), e.Code);
      if (*e.Text) {
        EXPECT_EQ(r.Value(), e.Text);
      } else {
        EXPECT_EQ(e.Code == 1040 ? r.FloatValue() : r.IntValue(), e.Number);
      }
    }
    r.Next();
    EXPECT_TRUE(r.AtDataEnd());
    EXPECT_EQ(r.Line(), 0);
  }
}

TEST(DXFTokenizer, BinaryEightByteIntegersAndNonFiniteDoubles)
{
  const int64_t large = int64_t{1} << 40;
  const double nan = std::nan("");
  TBinaryDXF b;
  b.Code(160).Raw(&large, 8).Code(160).Raw("\x05\0\0\0\0\0\0\0", 8).Double(40, nan);
  TTokenizerFixture f(b.Bytes(), 2);
  f.R().Next();
  EXPECT_EQ(f.R().IntValue(), 2147483647);
  f.R().Next();
  EXPECT_EQ(f.R().IntValue(), 5);
  f.R().Next();
  EXPECT_EQ(f.R().FloatValue(), 0);
}

TEST(DXFTokenizer, BinaryIllegalCodesRaiseAndCutGroupsEndTheData)
{
  struct TCase {
    const char* Name;
    int CodeSize;
    std::string Data;
    const char* Message;
  };
  const auto with = [](int ACodeSize, const std::string& ATail) {
    TBinaryDXF head(ACodeSize);
    head.Text(0, "SECTION");
    return head.Bytes() + ATail;
  };
  const TCase cases[] = {
      // 22 bytes of sentinel, 10 of the first group, then the code: at 20 + 12.
      {"a code no group has", 2, with(2, std::string("\x4C\x04", 2) + "text" + std::string(1, '\0')),
       "Illegal group code 1100 at 00000020"},
      // 9 bytes of the first group, then the escape and its code: at 20 + 12.
      {"an escaped code no group has", 1, with(1, std::string("\xFF\x4C\x04", 3) + "text" + std::string(1, '\0')),
       "Illegal group code 1100 at 00000020"},
      // A group cut by the end of the data: the data ends before it (the reader then reports the file cut short).
      {"a float cut at the end", 2, with(2, std::string("\x0A\x00\x01\x02\x03", 5)), nullptr},
      {"a text without its end", 2, with(2, std::string("\x01\x00", 2) + "abc"), nullptr},
      {"a chunk longer than the data", 2, with(2, std::string("\x36\x01\xFF\x01\x02", 5)), nullptr},
      {"half a group code", 2, with(2, std::string("\x0A", 1)), nullptr},
      {"an escape without its code", 1, with(1, std::string("\xFF\xE9", 2)), nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTokenizerFixture f(c.Data, c.CodeSize);
    f.R().Next();
    try {
      f.R().Next();
      EXPECT_FALSE(c.Message) << "no error";
      EXPECT_TRUE(f.R().AtDataEnd() && f.R().CutShort());
    } catch (const plat::EReadError& e) {
      ASSERT_TRUE(c.Message) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
