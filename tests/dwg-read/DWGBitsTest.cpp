// The bit codes of the DWG bit stream, written by the test writer and read back: values, bits consumed, reads at the
// limit, handle references, the colour forms, the line weights and the field skipper.
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "DWGReadTestSupport.h"
#include "dwg-read/DWGStrings.h"
#include "foundation/kvFunctionColors.h"

namespace {

using qtest::DWGBitWriter;

// Comparing bit images makes the check exact: -0.0 would not pass for 0.0, and the replaced low
// bytes of a DD, 0x3FF0000012345678, are seen to the last bit.
uint64_t DwgImage(double AValue) { return std::bit_cast<uint64_t>(AValue); }
// Negative values are sign-extended to 64 bits, so -2 becomes 0xFFFFFFFFFFFFFFFE; a routine that
// returned an RS of -2 as 65534 would fail its case.
uint64_t DwgInt(int64_t AValue) { return static_cast<uint64_t>(AValue); }

// Write may put down more than Read takes: the RC(0xAB) after a two-bit BS is there to show that
// the reader leaves it alone. Bits therefore counts what Read consumes, not what was written.
struct DwgBitCase {
  const char* Name;
  TkvDWGVersion Version;
  std::function<void(DWGBitWriter&)> Write;
  std::function<uint64_t(TdwgBitStream&)> Read;  // integers as they are, doubles as their bit images
  uint64_t Expected;
  // At least 1 in each case, as the limit test subtracts one from this unsigned count.
  uint64_t Bits;  // consumed
};

// Both table-driven tests below walk this one list, so a case added here is checked for its value,
// its length and its behaviour at the limit.
const std::vector<DwgBitCase>& DwgBitCases()
{
  auto bs = [](TdwgBitStream& b) { return DwgInt(b.ReadBS()); };
  auto bl = [](TdwgBitStream& b) { return DwgInt(b.ReadBL()); };
  auto bd = [](TdwgBitStream& b) { return DwgImage(b.ReadBD()); };
  auto rd = [](TdwgBitStream& b) { return DwgImage(b.ReadRD()); };
  // The default is part of the result of a DD, so it is captured by value in the reader made for
  // the case. With 1.0, whose image is 0x3FF0000000000000, code 10 leaves the top 0x3FF0 and takes
  // 0x1111 from the RS and 0x22222222 from the RL.
  auto dd = [](double d) { return [d](TdwgBitStream& b) { return DwgImage(b.ReadDD(d)); }; };
  auto bll = [](TdwgBitStream& b) { return b.ReadBLL(); };
  auto mc = [](TdwgBitStream& b) { return DwgInt(b.ReadMC()); };
  auto umc = [](TdwgBitStream& b) { return b.ReadUMC(); };
  auto ms = [](TdwgBitStream& b) { return uint64_t(b.ReadMS()); };
  auto ot = [](TdwgBitStream& b) { return DwgInt(b.ReadOT()); };
  auto bt = [](TdwgBitStream& b) { return DwgImage(b.ReadBT()); };
  // A point as one number: X + 10 Y + 100 Z.
  auto point = [](const TFPoint& p) { return DwgImage(p.X + 10 * p.Y + 100 * p.Z); };
  // The weights keep the coordinates apart, so an exchanged pair shows: (0, 0, 1) gives 100, (1,
  // 0, 1) gives 101 and (1, 0, 4) gives 401.
  auto be = [point](TdwgBitStream& b) { return point(b.ReadBE()); };
  // Built on the first call and kept; the lambdas above are copied into the entries, so the list
  // does not depend on the locals. Some values traced: MC 0x81 0x01 is 1 + (1 << 7) = 129; in 0x80
  // 0x41 the 0x40 of the last byte is the sign and the rest 1 << 7, so -128. MS words hold 15 bits
  // each, low word first: 0x8001 0x0002 is 1 + (2 << 15) = 65537. OT 01 adds 0x1F0 to its byte:
  // 496 + 4 = 500.
  static const std::vector<DwgBitCase> cases = {
      {"BS 11 is 256 and reads no more", acR2000, [](DWGBitWriter& w) { w.BB(3), w.RC(0xAB); }, bs, 256, 2},
      {"BS 10 is 0", acR2000, [](DWGBitWriter& w) { w.BB(2), w.RC(0xAB); }, bs, 0, 2},
      {"BS 01 is an unsigned byte", acR2000, [](DWGBitWriter& w) { w.BB(1), w.RC(0xFF); }, bs, 255, 10},
      {"BS 00 is a signed RS", acR2000, [](DWGBitWriter& w) { w.BB(0), w.RS(-2); }, bs, DwgInt(-2), 18},
      {"BL 11 is 0", acR2000, [](DWGBitWriter& w) { w.BB(3), w.RC(0xAB); }, bl, 0, 2},
      {"BL 01 is a byte", acR2000, [](DWGBitWriter& w) { w.BB(1), w.RC(200); }, bl, 200, 10},
      {"BL 00 is an RL", acR2000, [](DWGBitWriter& w) { w.BB(0), w.RL(-5); }, bl, DwgInt(-5), 34},
      {"BD 01 is 1.0", acR2000, [](DWGBitWriter& w) { w.BB(1); }, bd, DwgImage(1.0), 2},
      {"BD 10 is 0.0", acR2000, [](DWGBitWriter& w) { w.BB(2); }, bd, DwgImage(0.0), 2},
      {"BD 11 is 0.0", acR2000, [](DWGBitWriter& w) { w.BB(3); }, bd, DwgImage(0.0), 2},
      {"BD 00 is an RD", acR2000, [](DWGBitWriter& w) { w.BB(0), w.RD(2.5); }, bd, DwgImage(2.5), 66},
      {"RD of a NaN is 0", acR2000, [](DWGBitWriter& w) { w.RawLE(0x7FF8000000000001ull, 8); }, rd, DwgImage(0.0),
       64},
      {"RD of an infinity is 0", acR2000, [](DWGBitWriter& w) { w.RD(-HUGE_VAL); }, rd, DwgImage(0.0), 64},
      {"RD of 2e101 is 0", acR2000, [](DWGBitWriter& w) { w.RD(2e101); }, rd, DwgImage(0.0), 64},
      {"RD of 1e101 is kept", acR2000, [](DWGBitWriter& w) { w.RD(-1e101); }, rd, DwgImage(-1e101), 64},
      {"DD 00 is the default", acR2000, [](DWGBitWriter& w) { w.BB(0); }, dd(3.25), DwgImage(3.25), 2},
      {"DD 01 replaces the four low bytes", acR2000, [](DWGBitWriter& w) { w.BB(1), w.RL(0x12345678); }, dd(1.0),
       0x3FF0000012345678ull, 34},
      {"DD 10 keeps the two top bytes of the default", acR2000,
       [](DWGBitWriter& w) { w.BB(2), w.RS(0x1111), w.RL(0x22222222); }, dd(1.0), 0x3FF0111122222222ull, 50},
      {"DD 11 is an RD", acR2000, [](DWGBitWriter& w) { w.BB(3), w.RD(-7.5); }, dd(1.0), DwgImage(-7.5), 66},
      {"DD passes the RD rule", acR2000, [](DWGBitWriter& w) { w.BB(1), w.RL(1); }, dd(HUGE_VAL), DwgImage(0.0),
       34},
      {"BLL of count 0 is 0 in three bits", acR2000, [](DWGBitWriter& w) { w.B3(0), w.RC(0xFF); }, bll, 0, 3},
      {"BLL of count 7 holds seven bytes", acR2000, [](DWGBitWriter& w) { w.BLL(0xABCDEF01234567ull, 7); }, bll,
       0xABCDEF01234567ull, 59},
      {"MC with the sign bit is negative", acR2000, [](DWGBitWriter& w) { w.RC(0x41); }, mc, DwgInt(-1), 8},
      {"MC of two bytes, the first least significant", acR2000, [](DWGBitWriter& w) { w.RC(0x81), w.RC(0x01); },
       mc, 129, 16},
      {"MC sign in the last byte", acR2000, [](DWGBitWriter& w) { w.RC(0x80), w.RC(0x41); }, mc, DwgInt(-128), 16},
      {"UMC of two bytes", acR2000, [](DWGBitWriter& w) { w.RC(0x81), w.RC(0x01); }, umc, 129, 16},
      {"UMC drops the bits beyond 64", acR2000,
       [](DWGBitWriter& w) {
         // Nine bytes with the continuation bit and a last one without give 10 * 7 = 70 set bits.
         // The six above bit 63 fall away, yet all 80 bits of the stream are consumed.
         for (int i = 0; i < 9; ++i) w.RC(0xFF);
         w.RC(0x7F);
       },
       umc, ~0ull, 80},
      {"MS of one word", acR2000, [](DWGBitWriter& w) { w.RawLE(0x1234, 2); }, ms, 0x1234, 16},
      {"MS of two words", acR2000, [](DWGBitWriter& w) { w.RawLE(0x8001, 2), w.RawLE(0x0002, 2); }, ms, 65537, 32},
      {"MS keeps 32 bits of three words", acR2000,
       [](DWGBitWriter& w) { w.RawLE(0xFFFF, 2), w.RawLE(0xFFFF, 2), w.RawLE(0x0007, 2); }, ms, 0xFFFFFFFFull, 48},
      {"OT 00 is a byte", acR2010, [](DWGBitWriter& w) { w.BB(0), w.RC(77); }, ot, 77, 10},
      {"OT 01 is a byte above 0x1F0", acR2010, [](DWGBitWriter& w) { w.BB(1), w.RC(4); }, ot, 500, 10},
      {"OT 10 is an RS", acR2010, [](DWGBitWriter& w) { w.BB(2), w.RS(0x0222); }, ot, 0x222, 18},
      {"OT before R2010 is a BS", acR2007, [](DWGBitWriter& w) { w.BB(1), w.RC(77); }, ot, 77, 10},
      {"BT from R2000: a set bit is 0", acR2000, [](DWGBitWriter& w) { w.B(true), w.BB(1); }, bt, DwgImage(0.0), 1},
      {"BT from R2000: a clear bit, then a BD", acR2000, [](DWGBitWriter& w) { w.B(false), w.BB(1); }, bt,
       DwgImage(1.0), 3},
      {"BT before R2000 is a BD", acR14, [](DWGBitWriter& w) { w.BB(1); }, bt, DwgImage(1.0), 2},
      {"BE from R2000: a set bit is (0, 0, 1)", acR2000, [](DWGBitWriter& w) { w.B(true); }, be, DwgImage(100), 1},
      {"BE before R2000 is three BD", acR14, [](DWGBitWriter& w) { w.BB(1), w.BB(2), w.BB(1); }, be,
       DwgImage(101), 6},
      {"3BD", acR2000, [](DWGBitWriter& w) { w.BB(1), w.BB(2), w.BB(0), w.RD(4); },
       [point](TdwgBitStream& b) { return point(b.Read3BD()); }, DwgImage(401), 70},
      {"2BD has Z 0", acR2000, [](DWGBitWriter& w) { w.BB(1), w.BB(1); },
       [point](TdwgBitStream& b) { return point(b.Read2BD()); }, DwgImage(11), 4},
      {"RS after one bit", acR2000, [](DWGBitWriter& w) { w.B(true), w.RS(0x1234); },
       [](TdwgBitStream& b) { return b.ReadBit() * 0x10000ull + uint16_t(b.ReadRS()); }, 0x11234, 17},
      {"RL after three bits", acR2000, [](DWGBitWriter& w) { w.B3(5), w.RL(0x7A5B3C2D); },
       [](TdwgBitStream& b) { return b.Read3Bits() * 0x100000000ull + uint32_t(b.ReadRL()); }, 0x57A5B3C2Dull, 35},
      {"64 bits at once", acR2000, [](DWGBitWriter& w) { w.B(true), w.RawLE(0x0123456789ABCDEFull, 8); },
       [](TdwgBitStream& b) { return b.ReadBit(), b.ReadBits(64); }, 0xEFCDAB8967452301ull, 65},
  };
  return cases;
}

TEST(DwgBits, EveryCodeReadsItsValueAndItsBits)
{
  for (const DwgBitCase& c : DwgBitCases()) {
    SCOPED_TRACE(c.Name);
    DWGBitWriter w(c.Version);
    c.Write(w);
    TdwgBitStream bits = dwgtest::BitsOf(w);
    EXPECT_EQ(c.Read(bits), c.Expected);
    // A right value with a wrong length is still an error, since every field after it in a record
    // would be read from the wrong bit.
    EXPECT_EQ(bits.Position(), c.Bits);
  }
}

// Each case gets a limit one bit short of what it needs. The buffer itself still holds that bit,
// so the exception has to come from the limit and not from the end of the data.
TEST(DwgBits, ReadingPastTheLimitRaises)
{
  for (const DwgBitCase& c : DwgBitCases()) {
    SCOPED_TRACE(c.Name);
    DWGBitWriter w(c.Version);
    c.Write(w);
    // The second argument is the limit in bits and the third the bit to start at. The version is
    // passed on because OT, BT and BE choose their form by it.
    TdwgBitStream bits(w.Bytes().data(), c.Bits - 1, 0, c.Version);
    EXPECT_THROW(c.Read(bits), EdwgError);
  }
  // The last byte of a buffer: nothing beyond it is touched.
  const std::vector<uint8_t> one{0xFF};
  // Starting at bit 3 of 8 leaves five set bits, 0x1F. A read that ends exactly at the limit must
  // succeed; the next single bit, read or skipped, must raise.
  TdwgBitStream bits(one.data(), 8, 3, acR2000);
  EXPECT_EQ(bits.ReadBits(5), 0x1Fu);
  EXPECT_THROW(bits.ReadBit(), EdwgError);
  EXPECT_THROW(bits.Skip(1), EdwgError);
}

TEST(DwgBits, CountsAreCheckedAgainstWhatIsLeft)
{
  DWGBitWriter w;
  // 30000 fits no short form, so the BS takes 2 + 16 bits and the RS after it 16 more: 34 in all.
  // The text announced would need 30000 * 16 = 480000 bits where 16 are left.
  w.BS(30000);  // a TU of 30000 characters in a stream of a few bits
  w.RS(0x41);
  TdwgBitStream bits = dwgtest::BitsOf(w);
  EXPECT_THROW(bits.ReadTU(), EdwgError);
  // A fresh stream, so that the counts are measured from bit 0: four items of 8 bits need 32 of
  // the 34 bits, five would need 40.
  TdwgBitStream counts = dwgtest::BitsOf(w);
  EXPECT_NO_THROW(counts.RequireCount(4, 8));
  EXPECT_THROW(counts.RequireCount(5, 8), EdwgError);
  // A negative count passes as needing nothing, so a caller that loops or allocates by the count
  // has to deal with values below zero itself.
  EXPECT_NO_THROW(counts.RequireCount(-3, 8));
}

struct DwgHandleCase {
  uint8_t Code;
  int Bytes;  // -1: the fewest
  // Value is a distance for codes 10 and 12, the handle itself for codes 2 to 5, and plays no part
  // for 6 and 8. Own is the handle of the object that holds the reference, from which the relative
  // codes count.
  uint64_t Value, Own, Expected;
};

// Codes 6, 8, 10 and 12 are relative to the object: with Own 0x20, code 12 and 5 give 0x20 - 5 =
// 0x1B, and code 10 and 3 give 0x23. Codes 2 to 5 ignore Own.
TEST(DwgBits, HandleReferencesResolveAgainstTheObject)
{
  const DwgHandleCase cases[] = {
      {8, 0, 0, 0x20, 0x1F},       // the previous handle
      {12, -1, 5, 0x20, 0x1B},     // so many below
      {5, 0, 0, 0x20, 0},          // no bytes: 0
      {6, 0, 0, 0x20, 0x21},       // the next handle
      {10, -1, 3, 0x20, 0x23},     // so many above
      {4, -1, 0x1234, 0x20, 0x1234},
      {3, -1, 0x0102030405060708ull, 0x20, 0x0102030405060708ull},
      {2, 2, 0x00AB, 7, 0xAB},     // a leading zero byte
  };
  for (const DwgHandleCase& c : cases) {
    SCOPED_TRACE(int(c.Code));
    DWGBitWriter w;
    // One bit in front makes each byte of the reference straddle two bytes of the buffer.
    w.B(false);  // unaligned
    w.H(c.Code, c.Value, c.Bytes);
    TdwgBitStream bits = dwgtest::BitsOf(w);
    (void)bits.ReadBit();
    const TkvDWGHandle h = bits.ReadHandle(c.Own);
    EXPECT_EQ(h.Handle, c.Expected);
    // The code comes back as it was written, although the handle beside it is already resolved;
    // resolving the pair a second time would shift a relative handle twice.
    EXPECT_EQ(h.Code, c.Code);
    EXPECT_EQ(bits.Position(), w.BitPos());
  }
}

// Indices up to 23 give widths in millimetres. 29, 30 and 31 stand for by layer, by block and
// default, returned as -1, -2 and -3; the other indices tried, 24, 32 and -1, fall back to by
// layer.
TEST(DwgBits, LineWeights)
{
  EXPECT_EQ(LineWeightByIndex(0), 0.0);
  EXPECT_DOUBLE_EQ(LineWeightByIndex(7), 0.25);
  EXPECT_DOUBLE_EQ(LineWeightByIndex(23), 2.11);
  EXPECT_EQ(LineWeightByIndex(24), -1.0);
  EXPECT_EQ(LineWeightByIndex(29), -1.0);
  EXPECT_EQ(LineWeightByIndex(30), -2.0);
  EXPECT_EQ(LineWeightByIndex(31), -3.0);
  EXPECT_EQ(LineWeightByIndex(32), -1.0);
  EXPECT_EQ(LineWeightByIndex(-1), -1.0);
  // This function takes the weight in hundredths of a millimetre, 50 being 0.5, and not an index.
  // Negative codes are passed on undivided: -3 stays -3.0.
  EXPECT_DOUBLE_EQ(LineWeightOfCode(50), 0.5);
  EXPECT_EQ(LineWeightOfCode(0), 0.0);
  EXPECT_EQ(LineWeightOfCode(-3), -3.0);
}

// Color is read by Active: a colour index for acIndexColor, where 0 is by block and 256 by layer,
// or a value with red in its lowest byte for acRGBColor.
struct DwgColorCase {
  const char* Name;
  TkvDWGVersion Version;
  std::function<void(DWGBitWriter&)> Write;
  TkvActiveColor Active;
  uint32_t Color;
  const char16_t* Album;
  // Rows that leave it out expect 0, index colours among them: their number stands in Color alone.
  uint8_t Index = 0;  // the index colour given beside an RGB value
};

TEST(DwgBits, ColoursByVersion)
{
  // In the R2004 rows a BS of 0 is followed by a BL, whose top byte is the method, and an RC,
  // whose bits 1 and 2 announce a colour name and a book name. A BS with high bits set carries
  // flags instead: 0x8000 an RGB value in a BL, 0x2000 a transparency in a BL, 0x4000 a colour
  // object, with the index in the low bits. So 0xA000 is followed by two BL, and 0x2005 by one,
  // with index 5. Of 0xC2112233 the low bytes 11 22 33 become 0x332211.
  const DwgColorCase cases[] = {
      {"an index before R2004", acR2000, [](DWGBitWriter& w) { w.BS(5); }, acIndexColor, 5, u""},
      {"256 before R2004 is by layer", acR2000, [](DWGBitWriter& w) { w.BS(256); }, acIndexColor, 256, u""},
      {"0 before R2004 is by block", acR2000, [](DWGBitWriter& w) { w.BS(0); }, acIndexColor, 0, u""},
      {"256 from R2004 is by layer", acR2004, [](DWGBitWriter& w) { w.BS(256); }, acIndexColor, 256, u""},
      {"an RGB value with red and blue exchanged", acR2004,
       [](DWGBitWriter& w) { w.BS(0), w.BL(int32_t(0xC2112233u)), w.RC(0); }, acRGBColor, 0x332211, u""},
      {"an index value with a colour name and its book's name: BOOK$COLOUR as DXF names it", acR2004,
       [](DWGBitWriter& w) { w.BS(0), w.BL(int32_t(0xC3000007u)), w.RC(3), w.TVAnsi("Red"), w.TVAnsi("Book"); },
       acIndexColor, 7, u"Book$Red"},
      {"an RGB value with a colour name alone", acR2004,
       [](DWGBitWriter& w) { w.BS(0), w.BL(int32_t(0xC2102030u)), w.RC(1), w.TVAnsi("RAL 1006"); }, acRGBColor,
       0x302010, u"RAL 1006"},
      {"method 0xC1 is by block", acR2004, [](DWGBitWriter& w) { w.BS(0), w.BL(int32_t(0xC1000005u)), w.RC(0); },
       acIndexColor, 0, u""},
      {"method 0xC0 is by layer", acR2004, [](DWGBitWriter& w) { w.BS(0), w.BL(int32_t(0xC0000005u)), w.RC(0); },
       acIndexColor, 256, u""},
      {"ENC: an RGB value, and the transparency read and dropped", acR2004,
       [](DWGBitWriter& w) { w.BS(int16_t(0xA000)), w.BL(int32_t(0xC2AABBCCu)), w.BL(int32_t(0x020000FFu)); },
       acRGBColor, 0xCCBBAA, u""},
      {"ENC: a colour object gives the index of the flags", acR2004, [](DWGBitWriter& w) { w.BS(int16_t(0xC000)); },
       acIndexColor, 0, u""},
      {"ENC: a transparency and an index", acR2004, [](DWGBitWriter& w) { w.BS(0x2005), w.BL(0x7F); }, acIndexColor,
       5, u""},
      {"ENC: true black with the index colour 7 beside it", acR2004,
       [](DWGBitWriter& w) { w.BS(int16_t(0x8007)), w.BL(int32_t(0xC2000000u)); }, acRGBColor, 0, u"", 7},
      {"ENC: an RGB value whose flags give no index colour beside it", acR2004,
       [](DWGBitWriter& w) { w.BS(int16_t(0x8000)), w.BL(int32_t(0xC2000000u)); }, acRGBColor, 0, u"", 0},
  };
  for (const DwgColorCase& c : cases) {
    SCOPED_TRACE(c.Name);
    DWGBitWriter w(c.Version);
    c.Write(w);
    TdwgBitStream bits = dwgtest::BitsOf(w);
    // The string reader works on the same stream, so the names are taken from the bits right after
    // the RC and count in the position checked below.
    TdwgAnsiStringReader strings(&bits, 1252);
    const TkvColorCAD color = ReadCMC(bits, strings);
    EXPECT_EQ(color.Active, c.Active);
    EXPECT_EQ(color.Color, c.Color);
    EXPECT_EQ(color.AlbumString, c.Album);
    EXPECT_EQ(color.Index, c.Index);
    // Shows that parts whose value is dropped, such as the transparency, are still consumed.
    EXPECT_EQ(bits.Position(), w.BitPos());
  }
}

TEST(DwgBits, ColourAsAPlatformValue)
{
  // Writes one colour and reads it back as a single number, in which by layer and by block have
  // codes of their own and an index is turned into its RGB value.
  auto value = [](TkvDWGVersion AVersion, const std::function<void(DWGBitWriter&)>& AWrite) {
    DWGBitWriter w(AVersion);
    AWrite(w);
    TdwgBitStream bits = dwgtest::BitsOf(w);
    TdwgAnsiStringReader strings(&bits, 1252);
    return ReadCMCValue(bits, strings);
  };
  EXPECT_EQ(value(acR2000, [](DWGBitWriter& w) { w.BS(1); }), ACIToColor(1));
  EXPECT_EQ(value(acR2000, [](DWGBitWriter& w) { w.BS(256); }), clByLayerCode);
  EXPECT_EQ(value(acR2000, [](DWGBitWriter& w) { w.BS(0); }), clByBlockCode);
  EXPECT_EQ(value(acR2004, [](DWGBitWriter& w) { w.BS(0), w.BL(int32_t(0xC2010203u)), w.RC(0); }), 0x030201u);
}

// A random field of a code, written.
void DwgWriteField(DWGBitWriter& w, uint8_t ACode, std::mt19937& ARandom)
{
  // Picks one of the listed values. The list must not be empty: the upper bound is inclusive, and
  // size() - 1 would wrap around.
  auto pick = [&](std::initializer_list<int32_t> AValues) {
    return *(AValues.begin() + std::uniform_int_distribution<size_t>(0, AValues.size() - 1)(ARandom));
  };
  // 0.0 and 1.0 have two-bit forms as a BD while the other two need 66 bits, so both lengths turn
  // up.
  auto real = [&] { return std::vector<double>{0.0, 1.0, -2.5, 1e6}[ARandom() % 4]; };
  switch (ACode) {
    case dfB:
      return w.B(ARandom() & 1);
    case dfBB:
      return w.BB(ARandom() & 3);
    case dfBS:
      // Covers each form of a BS: 0 and 256 in 2 bits, 7 and 255 as a byte in 10, -300 and 4000 as
      // an RS in 18.
      return w.BS(pick({0, 256, 7, 255, -300, 4000}));
    case dfBL:
      return w.BL(pick({0, 9, 200, -1, 100000}));
    case dfBD:
      return w.BD(real());
    case df2RD:
      // The order in which the two arguments are drawn is unspecified, which does no harm: reading
      // and skipping are compared over the same written bits.
      return w.Point2RD(real(), real());
    case df3RD:
      return w.Point3RD({real(), real(), real()});
    case df2BD:
      return w.Point2BD(real(), real());
    case df3BD:
      return w.Point3BD({real(), real(), real()});
    case dfRS:
      return w.RS(static_cast<int16_t>(ARandom()));
    case dfRC:
      return w.RC(static_cast<uint8_t>(ARandom()));
    case dfRL:
      return w.RL(static_cast<int32_t>(ARandom()));
    case dfCMC:
      // A colour counts here as its bare BS, BL and RC. The random RC may have its name bits set,
      // but no names follow, so neither the reader below nor the skipper may look for any.
      w.BS(pick({0, 5, 256, -100}));
      w.BL(pick({0, 7, int32_t(0xC2010203u)}));
      return w.RC(static_cast<uint8_t>(ARandom()));
    case dfBLL:
      // About a third of the values are 0, which a BLL can hold in its three count bits alone; the
      // others are 32-bit numbers of up to four bytes.
      return w.BLL(ARandom() % 3 ? ARandom() : 0);
  }
}

// The same field read with the reading routines.
void DwgReadField(TdwgBitStream& b, uint8_t ACode)
{
  // Has to take the same parts in the same order as DwgWriteField. The values are thrown away, as
  // only the position reached matters.
  switch (ACode) {
    case dfB:
      return (void)b.ReadBit();
    case dfBB:
      return (void)b.Read2Bits();
    case dfBS:
      return (void)b.ReadBS();
    case dfBL:
      return (void)b.ReadBL();
    case dfBD:
      return (void)b.ReadBD();
    case df2RD:
      return (void)b.Read2RD();
    case df3RD:
      return (void)b.Read3RD();
    case df2BD:
      return (void)b.Read2BD();
    case df3BD:
      return (void)b.Read3BD();
    case dfRS:
      return (void)b.ReadRS();
    case dfRC:
      return (void)b.ReadRC();
    case dfRL:
      return (void)b.ReadRL();
    case dfCMC:
      (void)b.ReadBS(), (void)b.ReadBL();
      return (void)b.ReadRC();
    case dfBLL:
      return (void)b.ReadBLL();
  }
}

// Plain reading is the measure: for random lists of fields, SkipFields has to stop at the very bit
// where reading them one by one stops.
TEST(DwgBits, SkipFieldsEndsWhereReadingWould)
{
  // A fixed seed, so that a failing trial comes up again on the next run.
  std::mt19937 random(7);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<uint8_t> codes(1 + random() % 12);
    // 14 is the number of cases in the two switches above. A new code needs a case in both and a
    // larger number here; one without a case would be written and read as nothing, yet still be
    // handed to SkipFields.
    for (uint8_t& c : codes) c = static_cast<uint8_t>(random() % 14);
    DWGBitWriter w;
    for (const uint8_t c : codes) DwgWriteField(w, c, random);
    w.RC(0x5A);  // something after the fields
    TdwgBitStream read = dwgtest::BitsOf(w);
    for (const uint8_t c : codes) DwgReadField(read, c);
    TdwgBitStream skipped = dwgtest::BitsOf(w);
    skipped.SkipFields(codes);
    // Ends the test at the first difference, since the marker byte read from a wrong position
    // would tell nothing more.
    ASSERT_EQ(skipped.Position(), read.Position()) << "trial " << trial;
    EXPECT_EQ(skipped.ReadRC(), 0x5A);
  }
  // Skipping past the end raises like reading.
  DWGBitWriter w;
  // The code 00 announces an RS, so the field needs 18 bits, but only the 8 bits of the RC follow.
  w.BB(0);
  w.RC(1);
  TdwgBitStream bits = dwgtest::BitsOf(w);
  const uint8_t bs[] = {dfBS};
  EXPECT_THROW(bits.SkipFields(bs), EdwgError);
}

}  // namespace
