// SAB to SAT: the tag table, the start before the first body, and malformed data (short streams, huge lengths).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AcisTestSupport.h"
#include "entities/kvSATBinToTextConv.h"

namespace sat_bin_to_text_test {

using namespace acistest;

// The lines of the data converted with the default delimiter and terminator; empty when Convert fails.
std::vector<std::string> SabLines(const std::vector<uint8_t>& ABytes)
{
  TkvSATBinToTxtConv conv(ABytes.data(), static_cast<int64_t>(ABytes.size()));
  std::vector<std::string> lines;
  if (!conv.Convert(u' ', u'#')) return lines;
  for (int i = 0; i < conv.SatStringCount(); ++i) lines.push_back(UnicodeToUtf8(conv.GetSatString(i)));
  return lines;
}

TEST(SatBinToText, DataWithoutSignatureOrBodyGiveNothing)
{
  // The text holds a well-formed body record but does not begin with the binary signature, so
  // Convert fails and leaves no lines behind.
  const std::string text = "body $-1 -1 $-1 $1 $-1 $-1 #";
  TkvSATBinToTxtConv conv(text.data(), static_cast<int64_t>(text.size()));
  EXPECT_FALSE(conv.Convert(u' ', u'#'));
  EXPECT_EQ(conv.SatStringCount(), 0);

  // The writer's bytes already begin with a signature, so here it is the missing body alone that
  // makes Convert fail. SabLines turns that failure into an empty vector.
  TSabWriter noBody;
  noBody.Ident("lump").Pointer(-1).End();
  EXPECT_TRUE(SabLines(noBody.Bytes()).empty());
  // A converter without data must still answer: the text is empty, and index 0, already out of
  // range, gives an empty string.
  TkvSATBinToTxtConv empty;
  EXPECT_FALSE(empty.Convert(u' ', u'#'));
  EXPECT_EQ(empty.SatText(), u"");
  EXPECT_EQ(empty.GetSatString(0), u"");
}

TEST(SatBinToText, RecordsBecomeLinesAfterTheHeaderLine)
{
  TSabWriter sab;
  // A record before the first body is skipped with the header.
  sab.Ident("asmheader").Pointer(-1).Int(-1).Str7("223.0.1.1930").End();
  sab.Ident("body").Pointer(-1).Int(-1).Pointer(-1).Pointer(1).Pointer(-1).Pointer(-1).End();
  // The tags stand for fixed words: 10 is "reversed", 11 "forward", 15 and 16 the braces. Tag 3 is
  // followed by a two-byte integer, low byte first, so 0x34 0x12 is 0x1234, printed as 4660.
  sab.Ident("face").Pointer(-1).Tag(10).Tag(11).Tag(15).Byte(200).Tag(3).Raw8(0x34).Raw8(0x12).Tag(16).End();
  sab.Ident("End-of-ASM-data");
  const std::vector<std::string> lines = SabLines(sab.Bytes());
  EXPECT_EQ(lines, (std::vector<std::string>{"ACIS File Header", "body $-1 -1 $-1 $1 $-1 $-1 # ",
                                             "face $-1 reversed forward { 200 4660 } # ", "End-of-ASM-data "}));
  TkvSATBinToTxtConv conv(sab.Bytes().data(), static_cast<int64_t>(sab.Bytes().size()));
  ASSERT_TRUE(conv.Convert(u',', u';'));
  // Each token is followed by the delimiter, the terminator included, which is why the line ends
  // in ";," and not in ";".
  EXPECT_EQ(conv.GetSatString(1), u"body,$-1,-1,$-1,$1,$-1,$-1,;,");
  // The header line has 16 characters and the CR LF pair two, which makes the 18 compared here.
  EXPECT_EQ(conv.SatText().substr(0, 18), u"ACIS File Header\r\n");
}

TEST(SatBinToText, SubIdentifiersJoinAndTheIntcurveMarkGivesFull)
{
  TSabWriter sab;
  sab.Ident("body").Pointer(-1).End();
  sab.SubIdent("intcurve").Ident("curve").Enum(0).Enum(0).Enum(1).Enum(2).Enum(7).End();
  // No "intcurve" comes before this curve, so the same zero that gave "full" above reads "open".
  sab.SubIdent("ellipse").Ident("curve").Enum(0).End();
  sab.Ident("End-of-ASM-data");
  const std::vector<std::string> lines = SabLines(sab.Bytes());
  ASSERT_EQ(lines.size(), 5u);
  // The first enumeration after "intcurve" is "full"; it clears the mark.
  EXPECT_EQ(lines[2], "intcurve-curve full open closed periodic unknown # ");
  EXPECT_EQ(lines[3], "ellipse-curve open # ");
}

TEST(SatBinToText, NumbersAndStrings)
{
  TSabWriter sab;
  sab.Ident("body");
  // Doubles are written with up to 15 significant digits, so 1/3 ends after fifteen threes and
  // 1e20 takes the exponent form. Tag 5 carries a four-byte float.
  sab.Double(0.5).Double(-2.25).Double(1e20).Double(1.0 / 3).Tag(5).Raw32(0x3FC00000);  // 1.5f
  sab.Tag(19).RawDouble(1).RawDouble(2.5).RawDouble(-3);
  // Of the strings in this record "unknown" alone is written with its length in front, "7
  // unknown". The empty string adds nothing but its delimiter, hence the two blanks in the
  // expected line.
  sab.Str7("unknown").Str7("");
  // 300 characters are more than a one-byte length can count (255), so the string needs the longer
  // form.
  const std::string long300(300, 'x');
  sab.Str8(long300);
  sab.Tag(99).Raw8(0xAA);  // an unknown tag skips one byte
  sab.End().Ident("End-of-ASM-data");
  const std::vector<std::string> lines = SabLines(sab.Bytes());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "body 0.5 -2.25 1E20 0.333333333333333 1.5 1 2.5 -3 7 unknown  " + long300 + " # ");
}

TEST(SatBinToText, TruncatedStreamEndsItsRecord)
{
  TSabWriter sab;
  // The integer is stored low byte first as 04 03 02 01. Without the last two bytes it reads 04 03
  // 00 00, which is 0x0304 or 772.
  sab.Ident("body").Pointer(-1).Int(0x01020304);
  std::vector<uint8_t> bytes = sab.Bytes();
  bytes.resize(bytes.size() - 2);  // the integer cut short: the missing bytes read as zeros
  EXPECT_EQ(SabLines(bytes), (std::vector<std::string>{"ACIS File Header", "body $-1 772 "}));
  TSabWriter endTag;
  endTag.Ident("body").Pointer(-1).Tag(12);  // a tag at the very end is not used
  EXPECT_EQ(SabLines(endTag.Bytes()), (std::vector<std::string>{"ACIS File Header", "body $-1 "}));
  TSabWriter endTerminator;
  endTerminator.Ident("body").Pointer(-1).End();  // not even the terminator
  EXPECT_EQ(SabLines(endTerminator.Bytes()), (std::vector<std::string>{"ACIS File Header", "body $-1 "}));
}

TEST(SatBinToText, HugeStringLengthsAreClampedToTheData)
{
  TSabWriter sab;
  // Tag 9 has a four-byte length. This one would be -1 as a signed number and far past the end as
  // an unsigned one; the three bytes that remain are what is read.
  sab.Ident("body").Tag(9).Raw32(0xFFFFFFFFu).Text("abc");
  EXPECT_EQ(SabLines(sab.Bytes()), (std::vector<std::string>{"ACIS File Header", "body abc "}));
  TSabWriter sab8;
  sab8.Ident("body").Tag(8).Raw8(0xFF).Raw8(0xFF).Text("xyz");
  EXPECT_EQ(SabLines(sab8.Bytes())[1], "body xyz ");
}

TEST(SatBinToText, StringsUseTheCodePage)
{
  TSabWriter sab;
  // The same two bytes are Cyrillic letters in code page 1251 and accented Latin ones in 1252. The
  // page is set before Convert in both runs, and again after Init gives the converter its data
  // anew.
  sab.Ident("body").Str8("\xC4\xE8").End().Ident("End-of-ASM-data");
  TkvSATBinToTxtConv conv(sab.Bytes().data(), static_cast<int64_t>(sab.Bytes().size()));
  conv.SetCodePage(1251);
  ASSERT_TRUE(conv.Convert(u' ', u'#'));
  EXPECT_EQ(conv.GetSatString(1), u"body \u0414\u0438 # ");
  conv.Init(sab.Bytes().data(), static_cast<int64_t>(sab.Bytes().size()));
  conv.SetCodePage(1252);
  ASSERT_TRUE(conv.Convert(u' ', u'#'));
  EXPECT_EQ(conv.GetSatString(1), u"body \u00C4\u00E8 # ");
}

TEST(SatBinToText, TheLaterSignatureIsSabData)
{
  TSabWriter sab;
  sab.Ident("body").Pointer(-1).End();
  std::vector<uint8_t> bytes = sab.Bytes();
  const std::string asmSig = "ASM BinaryFile4";
  // The new signature is 15 bytes long and overwrites the old one in place. The body record must
  // still start right behind it, or the two lines expected below would not come out.
  std::copy(asmSig.begin(), asmSig.end(), bytes.begin());
  EXPECT_TRUE(IsSABData(bytes.data(), static_cast<int64_t>(bytes.size())));
  EXPECT_EQ(SabLines(bytes).size(), 2u);
  // One text is a character short of the signature; the other has the full 15 characters but the
  // wrong words.
  EXPECT_FALSE(IsSABData("ASM BinaryFile", 14));
  EXPECT_FALSE(IsSABData("ACIS TextFile..", 15));
}

}  // namespace sat_bin_to_text_test
