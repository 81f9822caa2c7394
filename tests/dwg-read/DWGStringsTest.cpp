// The string readers of the DWG bit stream: code-page and UTF-16 text, extended-data strings, the escape-decoding
// variants, object texts, and lengths that do not fit.
#include <gtest/gtest.h>

#include "DWGReadTestSupport.h"
#include "dwg-read/DWGStrings.h"
#include "foundation/kvFunctionText.h"

namespace {

using qtest::DWGBitWriter;

TEST(DwgStrings, CodePageText)
{
  DWGBitWriter w;
  w.TVAnsi("\xC0\xC1\xE2");  // Cyrillic in 1251
  w.TVAnsi(std::string("ab\0", 3));
  w.TVAnsi(std::string("ab\0\0", 4));
  w.BS(0);
  w.RC(0x77);
  TdwgBitStream bits = dwgtest::BitsOf(w);
  TdwgAnsiStringReader reader(&bits, 1251);
  EXPECT_EQ(reader.ReadString(), u"\u0410\u0411\u0432");
  EXPECT_EQ(reader.ReadString(), u"ab");  // one trailing #0 removed
  EXPECT_EQ(reader.ReadString(), std::u16string(u"ab\0", 3));
  // A length of zero is empty and reads nothing more.
  EXPECT_EQ(reader.ReadString(), u"");
  EXPECT_EQ(bits.ReadRC(), 0x77);
}

// Lengths are unsigned 16-bit counts: from 32,768 on the stored RS has its sign bit set, and the text is still read
// whole, in every string form.
TEST(DwgStrings, LongTextsAreReadWhole)
{
  for (const int length : {32000, 32767, 32768, 40000, 65535}) {
    SCOPED_TRACE(length);
    std::string bytes(static_cast<size_t>(length), 'a');
    bytes.back() = 'z';
    const std::u16string wide(bytes.begin(), bytes.end());
    DWGBitWriter a;
    a.TVAnsi(bytes);
    a.RS(static_cast<int16_t>(length));  // an extended-data string
    a.RC(0);
    a.Raw(bytes);
    TdwgBitStream ansiBits = dwgtest::BitsOf(a);
    TdwgAnsiStringReader ansi(&ansiBits, 1252);
    EXPECT_EQ(ansi.ReadString(), wide);
    EXPECT_EQ(ansi.ReadExtDataString(), wide);
    EXPECT_EQ(ansiBits.Position(), a.BitPos());

    DWGBitWriter w(acR2007);
    w.TVWide(wide);
    w.RS(static_cast<int16_t>(length));
    for (const char16_t c : wide) w.RawLE(c, 2);
    w.TU(wide);
    TdwgBitStream wideBits = dwgtest::BitsOf(w);
    TdwgWideStringReader reader(&wideBits, 1252);
    EXPECT_EQ(reader.ReadString(), wide);
    EXPECT_EQ(reader.ReadExtDataString(), wide);
    EXPECT_EQ(wideBits.ReadTU(), wide);
    EXPECT_EQ(wideBits.Position(), w.BitPos());
  }
}

TEST(DwgStrings, ExtendedDataStringsNameTheirCodePage)
{
  const int cp1251 = CodePageToDWGCodePage(1251, false);
  ASSERT_GT(cp1251, 0);
  DWGBitWriter w;
  w.RS(3);
  w.RC(static_cast<uint8_t>(cp1251));
  w.Raw(std::string("\xC0\xC1\0", 3));
  w.RS(2);
  w.RC(99);  // outside the table: the reader's own code page
  w.Raw("\xC0\xC1");
  TdwgBitStream bits = dwgtest::BitsOf(w);
  TdwgAnsiStringReader reader(&bits, 1252);
  EXPECT_EQ(reader.ReadExtDataString(), u"\u0410\u0411");
  EXPECT_EQ(reader.ReadExtDataString(), u"\u00C0\u00C1");
  EXPECT_EQ(bits.Position(), w.BitPos());
}

TEST(DwgStrings, WideText)
{
  DWGBitWriter w(acR2007);
  w.TVWide(std::u16string(u"ab\0", 3));
  w.TVWide(u"\u4E2D\u6587");
  w.RS(2);
  w.RawLE(u'x', 2);
  w.RawLE(0, 2);
  TdwgBitStream bits = dwgtest::BitsOf(w);
  TdwgWideStringReader reader(&bits, 1252);
  EXPECT_EQ(reader.ReadString(), u"ab");
  EXPECT_EQ(reader.ReadString(), u"\u4E2D\u6587");
  EXPECT_EQ(reader.ReadExtDataString(), u"x");
  EXPECT_EQ(bits.Position(), w.BitPos());
}

TEST(DwgStrings, ParseReadersDecodeEscapes)
{
  const std::string text = "A\\U+0042C\\M+182A0";  // "\M+1": Shift-JIS bytes 82 A0
  DWGBitWriter a;
  a.TVAnsi(text);
  a.TVAnsi(text);
  TdwgBitStream ansiBits = dwgtest::BitsOf(a);
  TdwgAnsiStringReaderParse parse(&ansiBits, 1252);
  EXPECT_EQ(parse.ReadString(), u"ABC\u3042");
  TdwgAnsiStringReader plain(&ansiBits, 1252);
  EXPECT_EQ(plain.ReadString(), u"A\\U+0042C\\M+182A0");

  DWGBitWriter w(acR2007);
  w.TVWide(u"\\U+0041\\U+00e9");
  TdwgBitStream wideBits = dwgtest::BitsOf(w);
  TdwgWideStringReaderParse wide(&wideBits, 1252);
  EXPECT_EQ(wide.ReadString(), u"A\u00E9");
}

TEST(DwgStrings, ObjectTextMarksTabsAndLineFeeds)
{
  DWGBitWriter w;
  w.TVAnsi(std::string("a\tb\nc\0", 6));
  TdwgBitStream bits = dwgtest::BitsOf(w);
  TdwgAnsiStringReader reader(&bits, 1252);
  EXPECT_EQ(ReadDwgText(reader), u"a^Ib^Jc");
}

TEST(DwgStrings, LengthsBeyondTheDataRaise)
{
  for (const int length : {20000, 40000}) {
    DWGBitWriter w;
    w.BS(length);
    w.Raw("abc");
    TdwgBitStream bits = dwgtest::BitsOf(w);
    TdwgAnsiStringReader ansi(&bits, 1252);
    EXPECT_THROW(ansi.ReadString(), EdwgError);
  }

  DWGBitWriter x(acR2007);
  x.RS(0x7FFF);
  x.RawLE(u'a', 2);
  TdwgBitStream wideBits = dwgtest::BitsOf(x);
  TdwgWideStringReader wide(&wideBits, 1252);
  EXPECT_THROW(wide.ReadExtDataString(), EdwgError);

  // A reader not pointed at any cursor raises instead of reading.
  TdwgAnsiStringReader none(nullptr, 1252);
  EXPECT_THROW(none.ReadString(), EdwgError);
}

}  // namespace
