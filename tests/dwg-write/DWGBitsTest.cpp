// The bit-code stream: exact bytes of the codes' edge cases, round trips of every code at every bit offset, patching,
// insertion, seeking, the streams over memory and reads of hostile data.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "dwg-read/DWGBits.h"
#include "dwg-write/kvDWGBits.h"
#include "foundation/kvFunctionDWG.h"
#include "foundation/kvFunctionText.h"

namespace {

// Expected data as text: '0' and '1' are bits, "[hex bytes]" are whole bytes in bit order, blanks are ignored. The
// answer is the bytes (the last one padded with zero bits) and the number of bits.
std::pair<std::vector<uint8_t>, int64_t> BitsExpected(std::string_view AText)
{
  // The text is first spread out to one character per bit, so bits and bracketed bytes can follow
  // each other at any alignment and a single loop packs them. A character that is neither a bit
  // nor an opening bracket is skipped.
  std::string bits;
  for (size_t i = 0; i < AText.size(); ++i) {
    const char c = AText[i];
    if (c == '0' || c == '1') {
      bits += c;
    } else if (c == '[') {
      // Each '[' in the expected text needs its ']', because the scan goes on from the place found
      // here.
      const size_t end = AText.find(']', i);
      std::string hex(AText.substr(i + 1, end - i - 1));
      std::erase(hex, ' ');
      // Two hex digits make a byte, highest bit first: "51" appends 01010001. A single digit left
      // at the end is dropped.
      for (size_t k = 0; k + 1 < hex.size(); k += 2) {
        const int byte = std::stoi(hex.substr(k, 2), nullptr, 16);
        for (int b = 7; b >= 0; --b) bits += ((byte >> b) & 1) ? '1' : '0';
      }
      // Continuing from the closing bracket keeps the digits 0 and 1 inside the hex from being
      // taken for single bits as well.
      i = end;
    }
  }
  // Rounded up to whole bytes and zeroed, so the padding is already there: "01 [FF]" is 10 bits
  // and becomes 7F C0.
  std::vector<uint8_t> bytes((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') bytes[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  // The bit count goes back with the bytes because padding hides it: "1" and "10" both pack to 80.
  return {bytes, static_cast<int64_t>(bits.size())};
}

// Copies the stream's bytes into a vector, so tests can compare them with a literal list by value.
std::vector<uint8_t> StreamBytes(const TkvDWGBits& ABits)
{
  const auto b = ABits.Bytes();
  return {b.begin(), b.end()};
}

// One row of the table: Write runs on an empty stream, and Expected, in the notation of
// BitsExpected, is everything that stream must then hold.
struct TBitsCase {
  const char* Name;
  std::function<void(TkvDWGBits&)> Write;
  std::string Expected;
};

}  // namespace

// Each row pins the bytes of one code at the values where its form changes, which a round trip
// cannot do: a writer and a reader sharing the same mistake would still agree with each other.
TEST(DWGBits, EdgeCasesGiveExactBytes)
{
  // The CRC row writes the bits 101. Padded with five zero bits they make 1010 0000, which is
  // 0xA0, so the expected CRC is computed over that one byte with the same start value 0xC0C1.
  const uint8_t crcInput[1] = {0xA0};
  const uint16_t crcAfterPad = CRC16Update(crcInput, 0xC0C1, 1);
  char crcBits[32];
  // The CRC itself goes out low byte first, after the five padding bits.
  std::snprintf(crcBits, sizeof crcBits, "101 00000 [%02X %02X]", crcAfterPad & 0xFF, crcAfterPad >> 8);
  // Some rows worked out: MC keeps seven bits per byte, 0x80 meaning that more follow and 0x40 in
  // the last byte being the sign. So 63 fits in 3F, 64 needs C0 00, -5 is 45, and -200 (0xC8) is
  // C8 41. MS does the same with 15 bits per word, so 0x8000 is the word 0x8000 followed by the
  // word 1. In H 5 0x2A the first byte 51 holds the code 5 and the count of 1 byte.
  const TBitsCase cases[] = {
      {"BS 0", [](TkvDWGBits& b) { b.WriteBS(0); }, "10"},
      {"BS 256", [](TkvDWGBits& b) { b.WriteBS(256); }, "11"},
      {"BS 255", [](TkvDWGBits& b) { b.WriteBS(255); }, "01 [FF]"},
      {"BS 257", [](TkvDWGBits& b) { b.WriteBS(257); }, "00 [01 01]"},
      {"BS -1", [](TkvDWGBits& b) { b.WriteBS(-1); }, "00 [FF FF]"},
      {"BL 255", [](TkvDWGBits& b) { b.WriteBL(255); }, "01 [FF]"},
      {"BL 256", [](TkvDWGBits& b) { b.WriteBL(256); }, "00 [00 01 00 00]"},
      {"BL 0", [](TkvDWGBits& b) { b.WriteBL(0); }, "10"},
      {"BL -1", [](TkvDWGBits& b) { b.WriteBL(-1); }, "00 [FF FF FF FF]"},
      {"BD 1.0", [](TkvDWGBits& b) { b.WriteBD(1.0); }, "01"},
      {"BD -0.0", [](TkvDWGBits& b) { b.WriteBD(-0.0); }, "10"},
      {"BD 2.5", [](TkvDWGBits& b) { b.WriteBD(2.5); }, "00 [00 00 00 00 00 00 04 40]"},
      {"DD the default", [](TkvDWGBits& b) { b.WriteDD(2.0, 2.0); }, "00"},
      // A value near its default is no default: its differing low bytes go out.
      {"DD in the last bit", [](TkvDWGBits& b) { b.WriteDD(std::nextafter(2.0, 3.0), 2.0); }, "01 [01 00 00 00]"},
      {"DD top bytes differ", [](TkvDWGBits& b) { b.WriteDD(3.0, 2.0); }, "11 [00 00 00 00 00 00 08 40]"},
      // 2.0 + 2^-25 is 0x4000000004000000: it agrees with 2.0 (0x4000000000000000) in bytes 4 to 7.
      {"DD low four bytes", [](TkvDWGBits& b) { b.WriteDD(2.0 + std::ldexp(1.0, -25), 2.0); },
       "01 [00 00 00 04]"},
      // 2.0 + 2^-11 is 0x4000010000000000: it agrees in bytes 6 and 7 only.
      {"DD bytes 4 and 5 and the low four", [](TkvDWGBits& b) { b.WriteDD(2.0 + std::ldexp(1.0, -11), 2.0); },
       "10 [00 01] [00 00 00 00]"},
      {"BT 0", [](TkvDWGBits& b) { b.WriteBT(0.0); }, "1"},
      {"BT thin", [](TkvDWGBits& b) { b.WriteBT(1e-13); }, "0 00 [82 76 49 68 C2 25 3C 3D]"},
      {"BT", [](TkvDWGBits& b) { b.WriteBT(1.0); }, "0 01"},
      {"BE up", [](TkvDWGBits& b) { b.WriteBE({0, 0, 1}); }, "1"},
      {"BE other", [](TkvDWGBits& b) { b.WriteBE({0, 1, 0}); }, "0 10 01 10"},
      {"BE near up", [](TkvDWGBits& b) { b.WriteBE({0, 0, std::nextafter(1.0, 0.0)}); },
       "0 10 10 00 [FF FF FF FF FF FF EF 3F]"},
      {"MC 0", [](TkvDWGBits& b) { b.WriteMC(0); }, "[80 80 80 80 00]"},
      {"MC 64", [](TkvDWGBits& b) { b.WriteMC(64); }, "[C0 00]"},
      {"MC -5", [](TkvDWGBits& b) { b.WriteMC(-5); }, "[45]"},
      {"MC 63", [](TkvDWGBits& b) { b.WriteMC(63); }, "[3F]"},
      {"MC -200", [](TkvDWGBits& b) { b.WriteMC(-200); }, "[C8 41]"},
      {"MC handle 0", [](TkvDWGBits& b) { b.WriteMCHandle(0); }, "[00]"},
      {"MC handle 0x80", [](TkvDWGBits& b) { b.WriteMCHandle(0x80); }, "[80 01]"},
      {"MC handle 2^35", [](TkvDWGBits& b) { b.WriteMCHandle(uint64_t{1} << 35); }, "[80 80 80 80 80 01]"},
      {"MS 0", [](TkvDWGBits& b) { b.WriteMS(0); }, "[00 00]"},
      {"MS 0x8000", [](TkvDWGBits& b) { b.WriteMS(0x8000); }, "[00 80 01 00]"},
      {"H 5 0x2A", [](TkvDWGBits& b) { b.WriteHandle(5, 0x2A); }, "[51 2A]"},
      {"H 3 0", [](TkvDWGBits& b) { b.WriteHandle(3, 0); }, "[30]"},
      {"H 4 0x10203", [](TkvDWGBits& b) { b.WriteHandle(4, 0x10203); }, "[43 01 02 03]"},
      {"handle record 0 0x1234", [](TkvDWGBits& b) { b.WriteHandleRecord(0, 0x1234); }, "[02 00 12 34]"},
      {"handle record of handle 0", [](TkvDWGBits& b) { b.WriteHandleRecord(7, 0); }, "[00 07]"},
      {"RC at bit 3", [](TkvDWGBits& b) { b.Write3Bits(0), b.WriteRC(0xFF); }, "000 [FF]"},
      {"RS and RL little-endian", [](TkvDWGBits& b) { b.WriteRS(0x1234), b.WriteRL(0xA1B2C3D4); },
       "[34 12 D4 C3 B2 A1]"},
      {"L big-endian", [](TkvDWGBits& b) { b.WriteL(0xA1B2C3D4); }, "[A1 B2 C3 D4]"},
      {"3 bits capped", [](TkvDWGBits& b) { b.Write3Bits(12); }, "111"},
      {"CRC pads the byte first", [](TkvDWGBits& b) { b.WriteBit(true), b.WriteBit(false), b.WriteBit(true), b.WriteCRC8(0xC0C1); },
       crcBits},
      {"TV empty with terminator", [](TkvDWGBits& b) { b.WriteTV(u"", 1252, true); }, "10"},
      {"TV with terminator", [](TkvDWGBits& b) { b.WriteTV(u"AB", 1252, true); }, "01 [03] [41 42 00]"},
      {"bytes from the back", [](TkvDWGBits& b) { const uint8_t x[3] = {1, 2, 3}; b.WriteBytes(x, 3, true); },
       "[03 02 01]"},
      {"sentinel", [](TkvDWGBits& b) { const uint8_t s[2] = {0xAB, 0xCD}; b.WriteSentinel(s); }, "[AB CD]"},
  };
  for (const TBitsCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new stream per row starts at bit 0, which the expected patterns rely on.
    TkvDWGBits bits;
    c.Write(bits);
    const auto [bytes, size] = BitsExpected(c.Expected);
    // Checked apart from the bytes: a code that wrote a few zero bits too many could still give
    // the same padded bytes.
    EXPECT_EQ(bits.GetBitSize(), size);
    EXPECT_EQ(StreamBytes(bits), bytes);
  }
}

// The letter outside the code page becomes a seven-byte escape, so the two characters take 8
// bytes, or 9 with a terminator. The three forms differ in what stands before the text and in
// whether a terminator is written and counted.
TEST(DWGBits, TextFormsOfOneStringWithACharacterTheCodePageLacks)
{
  const UnicodeString text = u"A\u0416";  // the Cyrillic letter is not in code page 1252
  const auto number = static_cast<uint8_t>(CodePageToDWGCodePage(1252, true));
  // The number goes into both record headers below, so a zero here ends the test before anything
  // is compared against them.
  ASSERT_NE(number, 0);
  const std::string escaped = "A\\U+0416";
  std::string hex;
  for (char c : escaped) {
    char two[4];
    std::snprintf(two, sizeof two, "%02X ", static_cast<uint8_t>(c));
    hex += two;
  }
  // The record form has a two-byte length, low byte first, that counts the terminator (9), then
  // the code page number in one byte. The extended-data form has a one-byte length (8) and the
  // number followed by a zero byte.
  char record[64], extended[64];
  std::snprintf(record, sizeof record, "[09 00 %02X]", number);
  std::snprintf(extended, sizeof extended, "[08 %02X 00]", number);

  TkvDWGBits t;
  t.WriteT(text, 1252, true);
  // The T form starts with a BS length: 9 does not fit the two-bit forms for 0 and 256, so it is
  // 01 and one byte. This leaves the text off byte alignment.
  EXPECT_EQ(StreamBytes(t), BitsExpected("01 [09] [" + hex + "00]").first);
  TkvDWGBits x;
  x.WriteXRecordText(text, 1252, true);
  EXPECT_EQ(StreamBytes(x), BitsExpected(std::string(record) + "[" + hex + "00]").first);
  TkvDWGBits e;
  e.WriteXRecordText(text, 1252, true, true);  // no terminator in the extended-data form
  EXPECT_EQ(StreamBytes(e), BitsExpected(std::string(extended) + "[" + hex + "]").first);

  // Each reads back as the text.
  t.GotoFirstBit();
  x.GotoFirstBit();
  e.GotoFirstBit();
  // Reading must turn the escape back into one character and drop the counted terminator, or the
  // result would be longer than the two characters written.
  EXPECT_EQ(t.ReadT(1252, true), text);
  EXPECT_EQ(x.ReadXRecordText(false, true), text);
  EXPECT_EQ(e.ReadXRecordText(true, true), text);
}

// The extended-data form stores its length in one byte, so 255 is the most it can state. Longer
// text is shortened to what the length can describe instead of letting the length wrap around.
TEST(DWGBits, ExtendedDataTextIsCutAt255BytesOnACharacterBoundary)
{
  TkvDWGBits plain;
  plain.WriteXRecordText(UnicodeString(300, u'x'), 1252, false, true);
  plain.GotoFirstBit();
  EXPECT_EQ(plain.ReadRC(), 255);
  // One length byte, two bytes for the code page and 255 of text; no terminator is added.
  EXPECT_EQ(plain.GetSize(), 1 + 2 + 255);

  // Each character becomes a seven-byte escape: 36 of them (252 bytes) fit, a 37th would not.
  TkvDWGBits escapes;
  escapes.WriteXRecordText(UnicodeString(50, u'\u0416'), 1252, false, true);
  escapes.GotoFirstBit();
  EXPECT_EQ(escapes.ReadRC(), 252);
  // Reading the length moved the position on by a byte, so the stream is rewound before the text
  // is read from its header.
  escapes.GotoFirstBit();
  EXPECT_EQ(escapes.ReadXRecordText(true, true), UnicodeString(36, u'\u0416'));
}

// All operations are written one after the other into a single stream and read back in the same
// order. Eight passes shift the whole sequence by 0 to 7 bits, so every operation is tried at
// other alignments.
TEST(DWGBits, EveryCodeReadsBackAtEveryBitOffset)
{
  // The fixed seed gives the same sequence of values on every run, so a failure can be repeated.
  std::mt19937_64 random(20240301);
  std::uniform_real_distribution<double> real(-1e6, 1e6);
  // Write and Check are called long after the round that made them has ended, so they must hold
  // their values by copy; capturing by reference would leave them with dead locals.
  struct TRoundTrip {
    std::string Name;
    std::function<void(TkvDWGBits&)> Write;
    std::function<void(TkvDWGBits&)> Check;  // reads and compares
  };
  std::vector<TRoundTrip> ops;
  auto add = [&](std::string AName, std::function<void(TkvDWGBits&)> AWrite, std::function<void(TkvDWGBits&)> ACheck) {
    ops.push_back({std::move(AName), std::move(AWrite), std::move(ACheck)});
  };
  auto same = [](const TFPoint& a, const TFPoint& b) { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; };
  for (int round = 0; round < 4; ++round) {
    const auto u64 = random();
    const auto u32 = static_cast<uint32_t>(random());
    const auto u16 = static_cast<uint16_t>(random());
    const auto u8 = static_cast<uint8_t>(random());
    const double d = real(random);
    const TFPoint p{real(random), real(random), real(random)};
    // Chosen so that 3DD takes different forms within one point: Y equals its default and needs
    // two bits, while the doubled Z has another exponent and therefore differs in the top bytes.
    const TFPoint q{p.X + 1e-3, p.Y, p.Z * 2};
    add("B", [=](TkvDWGBits& b) { b.WriteBit((u8 & 1) != 0); }, [=](TkvDWGBits& b) { EXPECT_EQ(b.ReadBit(), (u8 & 1) != 0); });
    add("BB", [=](TkvDWGBits& b) { b.WriteBB(u8 & 3); }, [=](TkvDWGBits& b) { EXPECT_EQ(b.ReadBB(), u8 & 3); });
    add("3B", [=](TkvDWGBits& b) { b.Write3Bits(u8 & 7); }, [=](TkvDWGBits& b) { EXPECT_EQ(b.Read3Bits(), u8 & 7); });
    add("RC", [=](TkvDWGBits& b) { b.WriteRC(u8); }, [=](TkvDWGBits& b) { EXPECT_EQ(b.ReadRC(), u8); });
    add("RS", [=](TkvDWGBits& b) { b.WriteRS(u16); }, [=](TkvDWGBits& b) { EXPECT_EQ(b.ReadRS(), u16); });
    add("RL", [=](TkvDWGBits& b) { b.WriteRL(u32); }, [=](TkvDWGBits& b) { EXPECT_EQ(b.ReadRL(), u32); });
    add("L", [=](TkvDWGBits& b) { b.WriteL(u32); }, [=](TkvDWGBits& b) { EXPECT_EQ(b.ReadL(), u32); });
    add("RD", [=](TkvDWGBits& b) { b.WriteRD(d); }, [=](TkvDWGBits& b) { EXPECT_EQ(b.ReadRD(), d); });
    add("UInt64", [=](TkvDWGBits& b) { b.WriteUInt64(u64); }, [=](TkvDWGBits& b) { EXPECT_EQ(b.ReadUInt64(), u64); });
    // The values lie on both sides of the short forms: 0 and 256 take two bits, 255 one byte, 257
    // and -1 two bytes. The cast to 16 bits signed makes the FF FF written for -1 compare as -1
    // again.
    for (int32_t v : {0, 1, 255, 256, 257, -1, static_cast<int32_t>(static_cast<int16_t>(u16))})
      add("BS " + std::to_string(v), [=](TkvDWGBits& b) { b.WriteBS(v); },
          [=](TkvDWGBits& b) { EXPECT_EQ(static_cast<int16_t>(b.ReadBS()), v); });
    // Unlike BS, BL has no short form for 256, which takes all four bytes.
    for (int32_t v : {0, 1, 255, 256, -1, static_cast<int32_t>(u32)})
      add("BL " + std::to_string(v), [=](TkvDWGBits& b) { b.WriteBL(v); }, [=](TkvDWGBits& b) { EXPECT_EQ(b.ReadBL(), v); });
    for (double v : {0.0, 1.0, d})
      add("BD", [=](TkvDWGBits& b) { b.WriteBD(v); }, [=](TkvDWGBits& b) { EXPECT_EQ(b.ReadBD(), v); });
    // The defaults are equal to the value, close to it, of another exponent, and zero, so that
    // both the short and the full forms are used.
    for (double def : {d, d + 1e-7, d * 3, 0.0})
      add("DD", [=](TkvDWGBits& b) { b.WriteDD(d, def); }, [=](TkvDWGBits& b) { EXPECT_EQ(b.ReadDD(def), d); });
    add("BT", [=](TkvDWGBits& b) { b.WriteBT(d); }, [=](TkvDWGBits& b) { EXPECT_EQ(b.ReadBT(), d); });
    add("BE", [=](TkvDWGBits& b) { b.WriteBE(p); }, [=](TkvDWGBits& b) { EXPECT_TRUE(same(b.ReadBE(), p)); });
    // The two-coordinate codes do not store Z, so it reads back as 0; the three-coordinate ones
    // must return the whole point.
    add("2RD 3RD 2BD 3BD 3DD", [=](TkvDWGBits& b) { b.Write2RD(p), b.Write3RD(p), b.Write2BD(p), b.Write3BD(p), b.Write3DD(p, q); },
        [=](TkvDWGBits& b) {
          EXPECT_TRUE(same(b.Read2RD(), {p.X, p.Y, 0}));
          EXPECT_TRUE(same(b.Read3RD(), p));
          EXPECT_TRUE(same(b.Read2BD(), {p.X, p.Y, 0}));
          EXPECT_TRUE(same(b.Read3BD(), p));
          EXPECT_TRUE(same(b.Read3DD(q), p));
        });
    // 63 is the largest magnitude that leaves the sign bit of a single byte free; 64 and -64 need
    // a second byte. The smallest int32 has the magnitude 2^31, which an int32 cannot hold as a
    // positive number.
    for (int32_t v : {0, 63, 64, -64, static_cast<int32_t>(u32), std::numeric_limits<int32_t>::max(),
                      std::numeric_limits<int32_t>::min()})
      add("MC " + std::to_string(v), [=](TkvDWGBits& b) { b.WriteMC(v); }, [=](TkvDWGBits& b) { EXPECT_EQ(b.ReadMC(), v); });
    // 127 is the last value in one byte and 128 the first in two. With all 64 bits set the chain
    // is ten bytes long, at seven bits each.
    for (uint64_t v : {uint64_t{0}, uint64_t{127}, uint64_t{128}, u64, ~uint64_t{0}})
      add("MC handle", [=](TkvDWGBits& b) { b.WriteMCHandle(v); }, [=](TkvDWGBits& b) { EXPECT_EQ(b.ReadMCHandle(), v); });
    // 0x7FFF is the last value in one word and 0x8000 the first in two; 0xFFFFFFFF needs three
    // words of 15 bits.
    for (uint32_t v : {0u, 0x7FFFu, 0x8000u, u32, 0xFFFFFFFFu})
      add("MS", [=](TkvDWGBits& b) { b.WriteMS(v); }, [=](TkvDWGBits& b) { EXPECT_EQ(b.ReadMS(), v); });
    add("OT", [=](TkvDWGBits& b) { b.WriteOT(u16); }, [=](TkvDWGBits& b) { EXPECT_EQ(b.ReadOT(), u16); });
    add("CMC",
        [=](TkvDWGBits& b) {
          TkvColorCAD c;
          c.Color = u8;
          b.WriteCMC(c);
        },
        [=](TkvDWGBits& b) { EXPECT_EQ(b.ReadCMC().Color, u8); });
    // Shifting by 0 to 56 bits gives handles of different byte counts: when u8 % 8 is 7, only the
    // top byte of the random number is left.
    const uint64_t handle = u64 >> (8 * (u8 % 8));
    for (uint8_t code : {2, 3, 4, 5})
      add("H", [=](TkvDWGBits& b) { b.WriteHandle(code, handle); },
          [=](TkvDWGBits& b) {
            // Starts at a value that is none of the codes tried, so a read that does not set the
            // code is noticed.
            uint8_t read = 0;
            EXPECT_EQ(b.ReadHandle(read, 0), handle);
            EXPECT_EQ(read, code);
          });
    // Mixes characters that code page 1252 has, the euro sign among them, with a Cyrillic one that
    // must go through the escape.
    const UnicodeString text = u"Stra\u00DFe \u00E9\u20AC\u0416";
    add("T", [=](TkvDWGBits& b) { b.WriteT(text, 1252, true); }, [=](TkvDWGBits& b) { EXPECT_EQ(b.ReadT(1252, true), text); });
    add("XRecord texts",
        [=](TkvDWGBits& b) { b.WriteXRecordText(u"x\u00E9", 1252, true), b.WriteXRecordText(u"y\u00E9", 1252, false, true); },
        [=](TkvDWGBits& b) {
          EXPECT_EQ(b.ReadXRecordText(false, true), u"x\u00E9");
          EXPECT_EQ(b.ReadXRecordText(true, true), u"y\u00E9");
        });
    const std::array<uint8_t, 5> data = {u8, 0, 0xFF, static_cast<uint8_t>(u16), 7};
    add("bytes", [=](TkvDWGBits& b) { b.WriteBytes(data.data(), 5); },
        [=](TkvDWGBits& b) {
          std::array<uint8_t, 5> back{};
          b.ReadBytes(back.data(), 5);
          EXPECT_EQ(back, data);
        });
  }
  for (int offset = 0; offset < 8; ++offset) {
    SCOPED_TRACE(offset);
    TkvDWGBits bits;
    // The leading one bits only shift what follows; they are skipped when reading.
    for (int i = 0; i < offset; ++i) bits.WriteBit(true);
    std::vector<int64_t> starts;
    for (const TRoundTrip& op : ops) {
      starts.push_back(bits.GetPosition());
      op.Write(bits);
    }
    const int64_t end = bits.GetBitSize();
    bits.SetPosition(offset);
    for (size_t i = 0; i < ops.size(); ++i) {
      SCOPED_TRACE(ops[i].Name);
      // A read that takes too many or too few bits is caught at the very next operation. The test
      // stops there, since everything after it would be read from the wrong place.
      ASSERT_EQ(bits.GetPosition(), starts[i]);
      ops[i].Check(bits);
    }
    // Covers the last operation, which has no following start to be checked against.
    EXPECT_EQ(bits.GetPosition(), end);
    EXPECT_TRUE(bits.Eof());
  }
}

// Every code written against a default reads back bit for bit, in this stream and in the DWG reader's: a value near
// its default is not the default (a vertex 2.5e-13 off the one before it came back as that one, and each vertex
// after it, written against the true value, was patched by the reader into the rounded one and came back off by up
// to 1.0). Each pair is written alone and as a chain, every value against the one read before it.
TEST(DWGBits, ValuesWrittenAgainstADefaultReadBackBitForBit)
{
  // Comparing the bit patterns is stricter than ==, which takes 0.0 and -0.0 for equal.
  const auto bitsOf = [](double A) { return std::bit_cast<uint64_t>(A); };
  // Flips exactly the bits set in AXor, so a pair can differ in chosen bytes only: 1 changes the
  // last bit of the mantissa, 0x0000'8000'0000'0000 only bit 47.
  const auto withBits = [&](double A, uint64_t AXor) { return std::bit_cast<double>(bitsOf(A) ^ AXor); };
  struct TPair {
    const char* Name;
    double Value;
    double Default;
  };
  // The pairs differ in different bytes of the double. 170 is 0x4065400000000000 and 340 is
  // 0x4075400000000000, a difference in the top bytes alone, while 0 and -0 differ only in the
  // sign bit. The order matters: the chain runs through it, and the indexes 1, 6 and 8 below pick
  // from it.
  const TPair pairs[] = {
      {"equal", -29.724, -29.724},
      {"the last bit", withBits(-30.0, 1), -30.0},
      {"within 1e-9, low 32 bits", -29.99999999999975, -30.0},
      {"the low 32 bits", withBits(170.0, 0x8000'0001), 170.0},
      {"bits 32 to 47", withBits(170.0, 0x0000'8000'0000'0000), 170.0},
      {"bits 32 and 47 and the low bits", withBits(170.0, 0x0000'8001'0000'0010), 170.0},
      {"the sign", -170.0, 170.0},
      {"the exponent", 340.0, 170.0},
      {"0 against -0", 0.0, -0.0},
      {"-0 against 0", -0.0, 0.0},
      {"the smallest subnormal against 0", std::numeric_limits<double>::denorm_min(), 0.0},
      {"the smallest normal against its neighbour", std::numeric_limits<double>::min(),
       std::nextafter(std::numeric_limits<double>::min(), 1.0)},
      {"very small", 1e-300, 1.0000000000000001e-300},
      {"very large", 1e100, std::nextafter(1e100, 0.0)},
      {"very large against 0", -9.9e100, 0.0},
  };
  for (int offset = 0; offset < 8; ++offset) {
    SCOPED_TRACE(offset);
    TkvDWGBits bits;
    for (int i = 0; i < offset; ++i) bits.WriteBit(true);
    for (const TPair& pair : pairs) bits.WriteDD(pair.Value, pair.Default);
    // The chain: each value against the one before it, as the vertices of a light-weight polyline.
    for (size_t i = 1; i < std::size(pairs); ++i) bits.WriteDD(pairs[i].Value, pairs[i - 1].Value);
    // Takes the pairs for the last bit, the sign and 0 against -0 as the three coordinates of one
    // point.
    bits.Write3DD(TFPoint{pairs[1].Value, pairs[6].Value, pairs[8].Value},
                  TFPoint{pairs[1].Default, pairs[6].Default, pairs[8].Default});

    const auto data = bits.Bytes();
    // The DWG reader gets the exact number of bits and starts after the leading ones, so that what
    // it has left at the end can be compared with zero.
    TdwgBitStream reader(data.data(), static_cast<uint64_t>(bits.GetBitSize()), static_cast<uint64_t>(offset), acR2000);
    bits.SetPosition(offset);
    for (const TPair& pair : pairs) {
      SCOPED_TRACE(pair.Name);
      EXPECT_EQ(bitsOf(reader.ReadDD(pair.Default)), bitsOf(pair.Value));
      EXPECT_EQ(bitsOf(bits.ReadDD(pair.Default)), bitsOf(pair.Value));
    }
    // Each reader carries on from its own last result, not from the true value, so an error in one
    // step would also spoil the steps after it. The first value is not written in the chain; both
    // sides start from it.
    double read = pairs[0].Value, ours = pairs[0].Value;
    for (size_t i = 1; i < std::size(pairs); ++i) {
      SCOPED_TRACE(pairs[i].Name);
      read = reader.ReadDD(read);
      ours = bits.ReadDD(ours);
      EXPECT_EQ(bitsOf(read), bitsOf(pairs[i].Value));
      EXPECT_EQ(bitsOf(ours), bitsOf(pairs[i].Value));
    }
    // A 3DD is three DDs in the order X, Y, Z, so the reader takes it apart with single reads.
    for (const size_t i : {1, 6, 8}) EXPECT_EQ(bitsOf(reader.ReadDD(pairs[i].Default)), bitsOf(pairs[i].Value)) << i;
    // Nothing may be left over: both sides agree on the length of every code, not just on its
    // value.
    EXPECT_EQ(reader.BitsLeft(), 0u);
  }
  // The codes whose short form stands for a default: only that default takes it.
  for (const double thickness : {1e-13, -1e-300, std::numeric_limits<double>::denorm_min()}) {
    TkvDWGBits bits;
    bits.WriteBT(thickness);
    // Only the exact direction (0, 0, 1) may take the one-bit form. These two are off by 1e-10 in
    // Y and by one last bit in Z and must be written out.
    bits.WriteBE(TFPoint{0, 1e-10, 1});
    bits.WriteBE(TFPoint{0, 0, std::nextafter(1.0, 2.0)});
    bits.SetPosition(0);
    EXPECT_EQ(bits.ReadBT(), thickness);
    // Each ReadBE moves on to the next direction, so this line checks the first one and the line
    // after it the second.
    EXPECT_EQ(bits.ReadBE().Y, 1e-10);
    EXPECT_EQ(bits.ReadBE().Z, std::nextafter(1.0, 2.0));
  }
}

// The x-axis direction of an angle about a normal goes out in world coordinates: for a normal other than (0, 0, 1)
// even the angle 0 is the x axis of the normal's plane, not the world's.
TEST(DWGBits, XDirectionOfAnAngleIsInWorldCoordinates)
{
  struct TCase {
    TFPoint Normal;
    double Angle;
    TFPoint Expected;
  };
  // The expected axes follow the arbitrary axis rule of DXF, with angles in degrees. For the
  // normal (0, 0, -1) the x axis is (0, 1, 0) x (0, 0, -1) = (-1, 0, 0); for (1, 0, 0) it is (0,
  // 0, 1) x (1, 0, 0) = (0, 1, 0).
  const TCase cases[] = {
      {{0, 0, 1}, 0, {1, 0, 0}},   {{0, 0, 1}, 90, {0, 1, 0}},  {{0, 0, -1}, 0, {-1, 0, 0}},
      {{0, 0, -1}, 90, {0, 1, 0}}, {{1, 0, 0}, 0, {0, 1, 0}},   {{1, 0, 0}, 90, {0, 0, 1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Normal.X) + "," + std::to_string(c.Normal.Y) + "," + std::to_string(c.Normal.Z) +
                 " angle " + std::to_string(c.Angle));
    TkvDWGBits bits;
    bits.WriteXDirection(c.Normal, c.Angle);
    bits.SetPosition(0);
    const TFPoint p = bits.Read3BD();
    // A tolerance is needed because the cosine of 90 degrees does not come out as an exact 0 in
    // floating point.
    EXPECT_NEAR(p.X, c.Expected.X, 1e-12);
    EXPECT_NEAR(p.Y, c.Expected.Y, 1e-12);
    EXPECT_NEAR(p.Z, c.Expected.Z, 1e-12);
  }
}

TEST(DWGBits, UpdatesKeepPositionAndSize)
{
  // 0 is on a byte boundary; 5 and 13 make the 32 bits start and end inside a byte, where the
  // neighbouring bits have to be kept.
  for (int64_t offset : {int64_t{0}, int64_t{5}, int64_t{13}}) {
    SCOPED_TRACE(offset);
    TkvDWGBits bits;
    bits.WriteBytes(uint8_t{0xAA}, 10);
    // 40 is neither the end of the stream (80) nor the end of a patch (32, 37 or 45), so a
    // position that was not restored would show.
    bits.SetPosition(40);
    bits.UpdateRL(offset, 0x12345678);
    EXPECT_EQ(bits.GetPosition(), 40);
    EXPECT_EQ(bits.GetSize(), 10);
    bits.SetPosition(offset);
    EXPECT_EQ(bits.ReadRL(), 0x12345678u);
    // The bits around the patch are untouched.
    bits.SetPosition(0);
    // Bit i of the background comes from 0xAA with the highest bit first, so even positions are 1
    // and odd ones 0.
    for (int64_t i = 0; i < offset; ++i) EXPECT_EQ(bits.ReadBit(), ((0xAA >> (7 - i % 8)) & 1) != 0);
    bits.SetPosition(offset + 32);
    while (!bits.Eof()) {
      // Taken before the read, which moves the position on.
      const int64_t i = bits.GetPosition();
      EXPECT_EQ(bits.ReadBit(), ((0xAA >> (7 - i % 8)) & 1) != 0);
    }
  }
  // A patch running past the end keeps only what lies inside.
  TkvDWGBits shortStream;
  shortStream.WriteRS(0);
  // Only 8 of the 32 bits fit between bit 8 and the end at bit 16; the stream does not grow for
  // the rest.
  shortStream.UpdateRL(8, 0xFFFFFFFF);
  EXPECT_EQ(shortStream.GetBitSize(), 16);
  EXPECT_EQ(StreamBytes(shortStream), (std::vector<uint8_t>{0x00, 0xFF}));
  // Writing goes on at the old end and must give clean zeros, which shows that the part of the
  // patch cut off left no trace there.
  shortStream.WriteRS(0);
  EXPECT_EQ(StreamBytes(shortStream), (std::vector<uint8_t>{0x00, 0xFF, 0x00, 0x00}));
}

TEST(DWGBits, InsertionAndSeeking)
{
  TkvDWGBits bits;
  bits.WriteRC(0x11);
  bits.WriteRC(0x22);
  // The insertion point is a byte index. 0x8000 takes two words, 00 80 and 01 00, so 0x22 moves
  // from byte 1 to byte 5, and the position moves along with the end, from bit 16 to bit 48.
  bits.InsertMS(1, 0x8000);
  EXPECT_EQ(StreamBytes(bits), (std::vector<uint8_t>{0x11, 0x00, 0x80, 0x01, 0x00, 0x22}));
  EXPECT_EQ(bits.GetPosition(), 48);
  bits.InsertBytes(7, "x", 1);  // beyond the size: nothing
  EXPECT_EQ(bits.GetSize(), 6);

  // Offsets are in bits. Counted from the beginning or the end, a target outside the stream leaves
  // the position alone; counted from the current position it is limited to the range: 10 - 20
  // gives 0, and 0 + 100 gives 48.
  bits.Seek(10, plat::soBeginning);
  EXPECT_EQ(bits.GetPosition(), 10);
  bits.Seek(49, plat::soBeginning);  // outside: unchanged
  EXPECT_EQ(bits.GetPosition(), 10);
  bits.Seek(-20, plat::soCurrent);
  EXPECT_EQ(bits.GetPosition(), 0);
  bits.Seek(100, plat::soCurrent);
  EXPECT_EQ(bits.GetPosition(), 48);
  bits.Seek(-8, plat::soEnd);
  EXPECT_EQ(bits.GetPosition(), 40);
  bits.Seek(3, plat::soEnd);
  EXPECT_EQ(bits.GetPosition(), 40);

  bits.Clear();
  EXPECT_EQ(bits.GetBitSize(), 0);
  EXPECT_EQ(bits.GetAllocBlock(), 250u);
  // Asking for 100 leaves the block at the 250 it had.
  bits.SetAllocBlock(100);
  EXPECT_EQ(bits.GetAllocBlock(), 250u);
}

TEST(DWGBits, ObjectDataIsCheckedAgainstItsCRCAndItsLength)
{
  TkvDWGBits record;
  record.WriteOT(0x1F4);
  record.WriteRL(0x12345678);
  // The length counts the body alone, so it has to be taken before it is itself put in front and
  // before the CRC is appended.
  record.InsertMS(0, static_cast<uint32_t>(record.GetSize()));
  record.WriteCRC8(0xC0C1);
  std::vector<uint8_t> bytes = StreamBytes(record);
  bytes.push_back(0xEE);  // what follows the record in a file

  const auto read = TkvDWGBits::CreateFromDWGObjectData(bytes.data(), static_cast<int64_t>(bytes.size()));
  // The record keeps its length and CRC bytes and loses only the extra byte behind it. Reading
  // nevertheless starts at the object type, past the length.
  EXPECT_EQ(read->GetSize(), static_cast<int64_t>(bytes.size()) - 1);
  EXPECT_EQ(read->ReadOT(), 0x1F4);
  EXPECT_EQ(read->ReadRL(), 0x12345678u);

  try {
    // Two bytes less removes the extra byte and the last byte of the CRC, so the record is one
    // byte short of its stated length.
    TkvDWGBits::CreateFromDWGObjectData(bytes.data(), static_cast<int64_t>(bytes.size()) - 2);
    FAIL() << "a record longer than its data was taken";
  } catch (const EDWGBitsError& e) {
    EXPECT_EQ(e.Message(), u"Object size exceeds the data");
  }
}

TEST(DWGBits, StreamsBetweenSentinels)
{
  const uint8_t data[] = {9, 9, 0xB1, 0xB2, 1, 2, 3, 0xE1, 0xE2, 4};
  const uint8_t begin[] = {0xB1, 0xB2}, end[] = {0xE1, 0xE2}, absent[] = {0x55};
  // The end sentinel is passed before the begin sentinel. The begin is found at index 2 and the
  // end at index 7, which leaves the three bytes between them.
  const auto between = TkvDWGBits::CreateFromMemoryAndSentinel(data, end, begin, sizeof data);
  EXPECT_EQ(StreamBytes(*between), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(between->BeginSentinel(), (std::vector<uint8_t>{0xB1, 0xB2}));
  // Without an end sentinel the stream runs to the end of the data: the six bytes from index 4 on,
  // E1 E2 included.
  const auto open = TkvDWGBits::CreateFromMemoryAndSentinel(data, {}, begin, sizeof data);
  EXPECT_EQ(open->GetSize(), 6);

  // Each pair is in the order of the call, end first, and belongs to the message at the same
  // index, so both lists must stay in step.
  const std::pair<std::span<const uint8_t>, std::span<const uint8_t>> bad[] = {{end, {}}, {end, absent}, {absent, begin}};
  const char16_t* messages[] = {u"Begin sentinel cannot be empty", u"Begin sentinel cannot be found",
                                u"End sentinel cannot be found"};
  for (int i = 0; i < 3; ++i) {
    try {
      TkvDWGBits::CreateFromMemoryAndSentinel(data, bad[i].first, bad[i].second, sizeof data);
      ADD_FAILURE() << "case " << i << " was taken";
    } catch (const EDWGBitsError& e) {
      EXPECT_EQ(e.Message(), messages[i]);
    }
  }
}

TEST(DWGBits, ReadsOfRandomDataStayInsideTheData)
{
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    // 0 to 47 bytes, so empty data is tried too.
    std::vector<uint8_t> data(random() % 48);
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    if (random() % 3 == 0)
      for (uint8_t& b : data) b |= 0x80;  // endless-looking MC and MS chains
    const auto bits = TkvDWGBits::CreateFromMemory(data.data(), static_cast<int64_t>(data.size()));
    // The + 1 lets the position be the very end and keeps the divisor from being zero when the
    // data is empty.
    bits->SetPosition(static_cast<int64_t>(random() % (data.size() * 8 + 1)));
    // Forty reads can use up so little data, so many of them may start at its end. They must
    // return normally there: an exception from any of them fails the test.
    for (int step = 0; step < 40; ++step) {
      uint8_t code = 0;
      switch (random() % 16) {
        case 0: bits->ReadBS(); break;
        case 1: bits->ReadBL(); break;
        case 2: bits->ReadBD(); break;
        case 3: bits->ReadDD(1.5); break;
        case 4: bits->ReadMC(); break;
        case 5: bits->ReadMCHandle(); break;
        case 6: bits->ReadMS(); break;
        case 7: bits->ReadHandle(code, 100); break;
        case 8: bits->ReadT(1252, true); break;
        case 9: bits->ReadXRecordText(random() % 2 == 0, true); break;
        case 10: bits->Read3DD({1, 2, 3}); break;
        case 11: bits->ReadBE(); break;
        case 12: bits->ReadENCSection(static_cast<uint16_t>(random())); break;
        case 13: bits->ReadCRC8(random() % 2 == 0); break;
        case 14: bits->ReadRD(); break;
        default: bits->ReadBytesHandle(static_cast<int>(random() % 12)); break;
      }
      // The rule every read has to keep, whatever length or count the random bytes claim. Checked
      // after each step, so the failure points at the read that broke it.
      ASSERT_LE(bits->GetPosition(), bits->GetBitSize());
    }
    // An object record made of the same bytes is either taken whole or refused.
    try {
      // Only EDWGBitsError counts as a refusal; any other exception leaves the test and fails it.
      const auto object = TkvDWGBits::CreateFromDWGObjectData(data.data(), static_cast<int64_t>(data.size()));
      EXPECT_LE(object->GetSize(), static_cast<int64_t>(data.size()));
    } catch (const EDWGBitsError&) {
    }
  }
}
