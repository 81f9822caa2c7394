// The SAT parser's text preparation, header and version, record access and tokens.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "AcisTestSupport.h"

namespace sat_parser_test {

using namespace acistest;

std::vector<UnicodeString> SatLines(std::initializer_list<const char*> ALines)
{
  std::vector<UnicodeString> lines;
  for (const char* line : ALines) lines.push_back(AsciiToUnicode(line));
  return lines;
}

// The DXF form of a line: each character c as (0x9F - c) mod 256, an "A" followed by the blank DXF puts after it.
UnicodeString EncodeLine(const std::string& ALine)
{
  UnicodeString out;
  for (const char c : ALine) {
    // A blank stays a blank in the encoded form; the formula would turn it into 0x7F.
    if (c == ' ') {
      out += u' ';
      continue;
    }
    // An 'A' (0x41) becomes 0x5E, the caret, which DXF text uses as an escape character and
    // therefore follows with a blank. The formula is its own inverse: 0x9F - 0x5E is 0x41 again.
    // The cast to uint8_t keeps characters above 0x7F from being taken as negative.
    out += static_cast<char16_t>((0x9F - static_cast<uint8_t>(c)) & 0xFF);
    if (c == 'A') out += u' ';
  }
  return out;
}

TEST(SatParser, WithoutABodyRecordThereIsNothingToRead)
{
  TkvSATParser parser(nullptr);
  // A header, a lump and the end marker are not enough: PrepareLines reports failure when no line
  // counts as a body.
  EXPECT_FALSE(parser.PrepareLines(SatLines({"700 0 1 0", "lump $-1 -1 $-1 $-1 $2 $0 #", "End-of-ACIS-data"}), true, false));
  // Any line holding "body" and a delimiter counts as a body record.
  EXPECT_TRUE(parser.PrepareLines(SatLines({"700 0 1 0", "nobody #"}), true, false));
  // "body" must be followed by the delimiter.
  EXPECT_FALSE(parser.PrepareLines(SatLines({"bodyless $1 #"}), true, false));

  auto doc = entitiestest::NewDrawing();
  // Loading an entity from such data still creates the model object, but with no bodies in it and
  // no child entities.
  TkvDXF3dSolid* solid = LoadAcis<TkvDXF3dSolid>(doc.get(), SatLines({"700 0 1 0", "lump $-1 #"}));
  ASSERT_NE(solid->Brep(), nullptr);
  EXPECT_TRUE(solid->Brep()->Body().empty());
  EXPECT_EQ(solid->GetCount(), 0);
}

TEST(SatParser, SplitRecordsAreJoinedAndRunsOfDelimitersCollapse)
{
  TkvSATParser parser(nullptr);
  // The lump record is spread over two lines and ends at its "#". Joining it reduces blanks and
  // tabs to single blanks, while the shell record, complete on its own line, keeps its double
  // blank.
  ASSERT_TRUE(parser.PrepareLines(SatLines({"700 0 1 0", "body $-1 -1 $-1 $1 $-1 $-1 #", "lump $-1   -1 ",
                                            "  $-1 $-1\t $2   $0 #", "shell $-1  $3 #", "End-of-ACIS-data"}),
                                  true, true));
  EXPECT_EQ(parser.Records(),
            (std::vector<UnicodeString>{u"body $-1 -1 $-1 $1 $-1 $-1 #", u"lump $-1 -1 $-1 $-1 $2 $0 #",
                                        u"shell $-1  $3 #", u"End-of-ACIS-data"}));
  // With the third argument true no "ACIS File Header" line is put in front of the records, so the
  // body is record 0. The same body prepared with false is record 1.
  EXPECT_EQ(parser.BodiesIndexes(), std::vector<int32_t>{0});
}

TEST(SatParser, TheVersionFollowsTheShapeOfTheFirstBody)
{
  struct TCase {
    const char* Header;
    const char* Body;
    int32_t Version;
    bool HeaderLineInserted;
    int32_t FirstBodyIndex;
  };
  // The body's pointers outrank the header number. Five pointers raise a version below 200 to 200
  // (106 becomes 200) and leave higher ones alone; four lower a version of 200 or more to 199 (400
  // becomes 199) and leave 106 as it is.
  const TCase cases[] = {
      {"700 0 1 0", "body $-1 -1 $-1 $1 $-1 $-1 #", 700, true, 1},  // five pointers: the layout of 200 on
      {"700 0 1 0", "body $-1 $1 $-1 $-1 #", 199, false, 0},         // four: the older layout
      {"400 85 1 0", "body $-1 $1 $-1 $-1 #", 199, false, 0},
      {"106 133 1 0", "body $-1 $1 $-1 $-1 #", 106, false, 0},
      {"106 133 1 0", "body $-1 -1 $-1 $1 $-1 $-1 #", 200, true, 1},
      {"20800 27 2 0", "body $-1 -1 $-1 $2 $-1 $-1 #", 20800, true, 1},
      {"ACIS File Header", "body $-1 -1 $-1 $2 $-1 $-1 #", 200, true, 1},  // no number: 200
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Header) + " / " + c.Body);
    TkvSATParser parser(nullptr);
    ASSERT_TRUE(parser.PrepareLines(SatLines({c.Header, c.Body, "lump $-1 #"}), true, false));
    EXPECT_EQ(parser.Header().Version, c.Version);
    // VersionOriginal keeps the number from before that correction. std::stoi stops at the first
    // blank, so "400 85 1 0" gives 400; it would throw on the header made of words, which is why
    // that case is picked out by its first letter.
    EXPECT_EQ(parser.Header().VersionOriginal, c.Header[0] == 'A' ? 200 : std::stoi(c.Header));
    // The header line goes in front only in the layout with five pointers, and it is what moves
    // the first body from index 0 to 1.
    EXPECT_EQ(parser.Records().front() == u"ACIS File Header", c.HeaderLineInserted);
    EXPECT_EQ(parser.BodiesIndexes(), std::vector<int32_t>{c.FirstBodyIndex});
    EXPECT_EQ(parser.Records()[c.FirstBodyIndex].substr(0, 4), u"body");
  }
}

TEST(SatParser, HeaderFieldsAndConsecutiveBodies)
{
  TkvSATParser parser(nullptr);
  // Both header lines give way to the one inserted line, so the bodies are records 1 and 2, the
  // lump 3 and the last body 4.
  ASSERT_TRUE(parser.PrepareLines(SatLines({"700 12 3 1", "8 testing", "body $-1 -1 $-1 $3 $-1 $-1 #",
                                            "body $-1 -1 $-1 $4 $-1 $-1 #", "lump $-1 #", "body $-1 #"}),
                                  true, false));
  // The count is taken from the header as written; it is not compared with the four records that
  // follow.
  EXPECT_EQ(parser.Header().TotalNumRecords, 12);
  EXPECT_EQ(parser.Header().CountNumOfEnt, 3);
  // The scan ends at the first record that is not a body: the third "body" is not one of them.
  EXPECT_EQ(parser.BodiesIndexes(), (std::vector<int32_t>{1, 2}));
}

TEST(SatParser, RecordAccess)
{
  TkvSATParser parser(nullptr);
  // Without a header line the record numbers equal the "$" numbers: body 0, lump 1, shell 2, face
  // 3, coedge 4, edge 5. The lump's leading "-12" and its capital letter must not show in its
  // name.
  ASSERT_TRUE(parser.PrepareLines(
      SatLines({"700 0 1 0", "body $-1 -1 $-1 $1 $-1 $-1 #", "-12 Lump $-1 -1 $-1 $-1 $2 $0 #",
                "shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #", "face $-1 -1 $-1 $-1 $-1 $2 $-1 $4 reversed { a b } x } #",
                "coedge $-1 -1 $-1 $4 $4 $-1 $5 forward reversed $3 $-1 #", "edge $-1 -1 $-1 $6 0 $6 1 $4 $7 #"}),
      true, true));
  parser.SetParsingStatus(true);
  EXPECT_EQ(parser.GetRecordName(1), u"lump");
  EXPECT_EQ(parser.PointerPosition(1), 1);
  EXPECT_EQ(parser.PointerPosition(5), 5);
  // Pointer positions count from 1 and count the "$" tokens alone. In the shell record the plain
  // -1 is passed over, so the fifth pointer is "$3".
  EXPECT_EQ(parser.GetPointer(2, 5, {}, false, false, false), 3);
  EXPECT_EQ(parser.GetPointer(1, 4, {}, false, false, false), 2);
  // The tail begins after the second pointer of the edge record, again without counting the plain
  // -1.
  EXPECT_EQ(parser.GetRecordTail(5, 2), u"$6 0 $6 1 $4 $7 #");
  // The data runs from the first opening brace to the last closing one, so the inner "}" belongs
  // to it. A record without braces is returned whole, as the body below shows.
  EXPECT_EQ(parser.GetRecordData(3), u" a b } x ");
  EXPECT_EQ(parser.GetRecordData(0), parser.Records()[0]);
  EXPECT_GT(parser.HasWord(3, u"reversed"), 0);
  EXPECT_EQ(parser.HasWord(4, u"reversed"), 0);  // "forward" comes first
  EXPECT_EQ(parser.GetField(u"a b c", 1), u"b");
  // Fields count from 0, and one past the end gives a single blank rather than an empty string.
  // The parsing status is not touched by it.
  EXPECT_EQ(parser.GetField(u"a b c", 3), u" ");
  EXPECT_EQ(parser.GetField(u"", 0), u" ");
  EXPECT_TRUE(parser.ParsingStatus());

  // The check: a pointer that lands beside the expected record sets the misalignment flag, and results are one
  // less while it is set.
  EXPECT_EQ(parser.GetPointer(3, 5, {u"lump"}, true, false, true), 1);  // it points at a shell
  EXPECT_TRUE(parser.NeedToDec());
  // The edge's fifth pointer is "$4". No check is asked for here, yet the flag from the call
  // before still takes one off.
  EXPECT_EQ(parser.GetPointer(5, 5, {}, false, false, false), 3);  // the flag holds: one less
  // The pointer "$3" does lead to a face, so the check clears the flag and the number comes back
  // unchanged.
  EXPECT_EQ(parser.GetPointer(2, 5, {u"face"}, true, false, true), 3);
  EXPECT_FALSE(parser.NeedToDec());
  EXPECT_EQ(parser.GetPointer(3, 5, {u"hel"}, false, false, true), 2);  // not exact: contained is enough
  EXPECT_FALSE(parser.NeedToDec());

  // A pointer to its own record gives -1 and drops the status, unless allowed.
  EXPECT_EQ(parser.GetPointer(4, 3, {}, false, true, false), 4);
  EXPECT_TRUE(parser.ParsingStatus());
  EXPECT_EQ(parser.GetPointer(4, 3, {}, false, false, false), -1);
  EXPECT_FALSE(parser.ParsingStatus());

  // The status stays false once a call has dropped it, so it must be raised again before each
  // check that follows.
  parser.SetParsingStatus(true);
  EXPECT_EQ(parser.GetPointer(0, 9, {}, false, false, false), 0);  // no ninth pointer
  EXPECT_FALSE(parser.ParsingStatus());
  parser.SetParsingStatus(true);
  EXPECT_EQ(parser.GetRecord(99), u"");
  EXPECT_FALSE(parser.ParsingStatus());
  parser.SetParsingStatus(true);
  // ExpectKind hands back the record number whether or not the name matches; a mismatch shows in
  // the status alone.
  EXPECT_EQ(parser.ExpectKind(5, {u"edge", u"tedge-edge"}), 5);
  EXPECT_TRUE(parser.ParsingStatus());
  EXPECT_EQ(parser.ExpectKind(5, {u"vertex"}), 5);
  EXPECT_FALSE(parser.ParsingStatus());
}

TEST(SatParser, PointerPositionsShiftBeforeVersion200)
{
  TkvSATParser parser(nullptr);
  // Four pointers in the body set the version to 199 although the header says 400, and it is this
  // corrected version that shifts the positions.
  ASSERT_TRUE(parser.PrepareLines(SatLines({"400 0 1 0", "body $-1 $1 $-1 $-1 #", "lump $-1 $-1 $2 $0 #"}), true,
                                  false));
  EXPECT_EQ(parser.PointerPosition(1), 1);
  EXPECT_EQ(parser.PointerPosition(2), 1);
  // The older records have one pointer fewer near the front, so position 3 becomes 2, and the
  // body's second pointer "$1" leads to the lump. Position 1 has nothing before it to lose and
  // stays.
  EXPECT_EQ(parser.PointerPosition(3), 2);
  parser.SetParsingStatus(true);
  EXPECT_EQ(parser.GetPointer(parser.BodiesIndexes()[0], parser.PointerPosition(3), {}, false, false, false), 1);
}

TEST(SatParser, Tokens)
{
  double low = 0, high = 0;
  // "F" announces a number and "I" stands for an open end without one. An open upper end reads as
  // DBL_MAX, an open lower end as 2^-1074, the smallest positive double.
  TkvSATTokens a(u"F 1.5 I ", u' ');
  a.ReadInterval(low, high);
  EXPECT_EQ(low, 1.5);
  EXPECT_EQ(high, DBL_MAX);
  TkvSATTokens b(u"I F 2 ", u' ');
  b.ReadInterval(low, high);
  EXPECT_EQ(low, std::ldexp(1.0, -1074));
  EXPECT_EQ(high, 2);

  TkvSATTokens c(u"x  1.25e1 -2 3 4.5 tail", u' ');
  // ReadPoint passes over the word "x" and the doubled blank until it has its three numbers.
  EXPECT_EQ(c.ReadPoint(), (TFPoint{12.5, -2, 3}));
  int32_t i = 0;
  // A failed read still uses up its token. Were 4.5 left in place, the ReadWord after it would
  // return it.
  EXPECT_EQ(c.ReadInteger(i), srNotNumber);  // 4.5
  EXPECT_EQ(c.ReadWord(), u"");              // "tail" has no delimiter after it: no token
  EXPECT_EQ(c.ReadInteger(i), srNoToken);
  double d = 0;
  TkvSATTokens e(u"1,5 $3 -7 ", u' ');
  // A decimal comma is not accepted, and a pointer is not an integer. Both tokens are consumed, so
  // the third read reaches -7.
  EXPECT_EQ(e.ReadDouble(d), srNotNumber);
  EXPECT_EQ(e.ReadInteger(i), srNotNumber);
  EXPECT_EQ(e.ReadInteger(i), srConverted);
  EXPECT_EQ(i, -7);
}

TEST(SatParser, DxfEncodedLinesAreDecoded)
{
  // The second line has two capital A's, so decoding must drop two of the blanks that were added
  // and keep the real ones.
  const std::vector<std::string> plain = {"700 0 1 0", "8 ACIS ASM 7.0", "body $-1 -1 $-1 $1 $-1 $-1 #",
                                          "lump $-1 -1 $-1 $-1 $2 $0 #"};
  std::vector<UnicodeString> encoded;
  for (const std::string& line : plain) encoded.push_back(EncodeLine(line));
  EXPECT_EQ(TkvSATParser::DecodeLine(encoded[1]), u"8 ACIS ASM 7.0");
  TkvSATParser parser(nullptr);
  // The second argument is false because the lines are still encoded; the other tests pass plain
  // text with true.
  ASSERT_TRUE(parser.PrepareLines(encoded, false, false));
  EXPECT_EQ(parser.Records(), (std::vector<UnicodeString>{u"ACIS File Header", u"body $-1 -1 $-1 $1 $-1 $-1 #",
                                                          u"lump $-1 -1 $-1 $-1 $2 $0 #"}));
}

}  // namespace sat_parser_test
