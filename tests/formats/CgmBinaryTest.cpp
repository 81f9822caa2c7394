// The binary CGM decoder: element headers and partitions, the precision tables, strings, colours.
#include <string>

#include <gtest/gtest.h>

#include "formats/CgmTestSupport.h"
#include "formats/kvDecompress.h"
#include "support/CGMWriter.h"

namespace cgm_binary_test {

using cgm_test::BinaryReader;
using cgmtest::CgmData;
using cgmtest::CgmWriter;

// Builds small binary metafiles byte by byte and checks what the reader makes of them. CgmWriter
// frames the data in element headers and BinaryReader opens the bytes; a test then calls
// ReadTagHeader before reading parameters, because the header settles where the element's data
// ends, and DoNextTag to move on. Tests of bare values leave the header out and read from offset
// 0. The reader's Precision() is state that steers later reads, so it is set before them. The
// colour extent test runs the whole element loop through a RecordingProcessor instead.
TEST(CgmBinary, AnOddShortFormIsFollowedByAPadByte)
{
  const std::vector<uint8_t> file =
      CgmWriter().Element(0, 1, CgmData().String("ab")).Element(1, 1, CgmData().I16(3)).Bytes;
  auto reader = BinaryReader(file);
  EXPECT_EQ(reader->ReadTagHeader(), elmBEGMF);
  EXPECT_EQ(reader->Parameters().FParameters.Params[2], 3);  // three bytes of data
  // Two header bytes, three data bytes (the count 2, then "ab") and one pad byte put the next
  // header at offset 6, since headers start on even offsets.
  EXPECT_EQ(reader->GetTagNextPos(), 2 + 3 + 1);
  EXPECT_EQ(reader->ReadSF(), u"ab");
  EXPECT_TRUE(reader->IsTagEOF());  // the pad byte is no data
  reader->DoNextTag();
  EXPECT_EQ(reader->ReadTagHeader(), elmMFVERSION);
  EXPECT_EQ(reader->ReadI(), 3);
  EXPECT_TRUE(reader->IsTagEOF());
}

TEST(CgmBinary, ALongFormInThreePartitionsReadsAnIntegerAcrossABoundary)
{
  // 12 bytes in partitions of 5, 5 and 2: the second integer's bytes lie on both sides of the first header.
  const std::vector<uint8_t> file =
      CgmWriter().Element(4, 1, CgmData().I32(0x01020304).I32(-2).I32(0x0A0B0C0D), 5).Element(9, 2).Bytes;
  auto reader = BinaryReader(file);
  reader->Precision().SetIntegerPrecision(ipInteger);
  EXPECT_EQ(reader->ReadTagHeader(), elmLINE);
  // The first integer uses four of the first partition's five bytes. The second takes the one left
  // and three from the next partition, the third takes two from each of the last two partitions,
  // so ReadI has to step over a partition header inside both.
  EXPECT_EQ(reader->Locations().size(), 3u);
  EXPECT_EQ(reader->Position(), 4);  // on the first partition's data
  EXPECT_EQ(reader->ReadI(), 0x01020304);
  EXPECT_EQ(reader->ReadI(), -2);
  EXPECT_EQ(reader->ReadI(), 0x0A0B0C0D);
  EXPECT_TRUE(reader->IsTagEOF());
  reader->DoNextTag();
  // Class 9 id 2 is not in the table.
  EXPECT_EQ(reader->ReadTagHeader(), elmUnknown);
}

TEST(CgmBinary, PrecisionDeclarationsSelectFromTheirTables)
{
  struct IntCase {
    int Bits;
    TkvCgmIntPrecision Expected;
  };
  // A width without a row in the table, such as 12, gives ip0 instead of the nearest known
  // precision.
  for (const IntCase& c : {IntCase{8, ipByte}, IntCase{16, ipSmallInt}, IntCase{24, ipInt24}, IntCase{32, ipInteger},
                           IntCase{12, ip0}}) {
    auto reader = BinaryReader(CgmWriter().Element(1, 4, CgmData().I16(c.Bits)).Bytes);
    reader->ReadTagHeader();
    reader->ReadI_Precision();
    EXPECT_EQ(reader->Precision().IntegerPrecision(), c.Expected) << c.Bits;
  }
  struct RealCase {
    int Form, Exponent, Fraction;
    TkvCgmRealPrecision Expected;
  };
  // Form, exponent and fraction have to match together: 0, 9, 24 differs from the single format in
  // its fraction width alone and still gives rp0.
  for (const RealCase& c : {RealCase{1, 16, 16, rpFixed}, RealCase{0, 9, 23, rpSingle}, RealCase{0, 12, 52, rpDouble},
                            RealCase{1, 32, 32, rpFixed64}, RealCase{0, 9, 24, rp0}}) {
    auto reader = BinaryReader(CgmWriter().Element(1, 5, CgmData().I16(c.Form).I16(c.Exponent).I16(c.Fraction)).Bytes);
    reader->ReadTagHeader();
    reader->ReadR_Precision();
    EXPECT_EQ(reader->Precision().RealPrecision(), c.Expected) << c.Form << " " << c.Exponent << " " << c.Fraction;
  }
}

TEST(CgmBinary, ValuesDecodeByTheirPrecision)
{
  struct IntCase {
    TkvCgmIntPrecision Precision;
    std::vector<uint8_t> Bytes;
    int32_t Expected;
  };
  // The same bytes tell signed from unsigned precisions: 0xFF is -1 as ipShortInt and 255 as
  // ipByte. ip0 reads two unsigned bytes like ipWord, and 24-bit values are not sign-extended.
  // ReadI returns 32 signed bits, so the ipCardinal value 0x80000000 comes back as INT32_MIN.
  const IntCase ints[] = {
      {ipShortInt, {0xFF}, -1},           {ipByte, {0xFF}, 255},
      {ipSmallInt, {0xFF, 0xFE}, -2},     {ipWord, {0xFF, 0xFE}, 65534},
      {ip0, {0xFF, 0xFE}, 65534},         {ipInt24, {0xFF, 0xFF, 0xFF}, 16777215},
      {ipInteger, {0xFF, 0xFF, 0xFF, 0xFE}, -2}, {ipCardinal, {0x80, 0, 0, 0}, INT32_MIN},
  };
  for (const IntCase& c : ints) {
    auto reader = BinaryReader(c.Bytes);
    reader->Precision().SetIntegerPrecision(c.Precision);
    EXPECT_EQ(reader->ReadI(), c.Expected) << int(c.Precision);
  }
  struct RealCase {
    TkvCgmRealPrecision Precision;
    CgmData Data;
    double Expected;
  };
  // As 16.16 fixed point -1.5 is 0xFFFE8000, a whole part of -2 plus 32768/65536, so the sign
  // belongs to the whole part and the fraction adds to it. rp0 falls back to a 32-bit float. The
  // value -1e-300 would underflow to zero in a float, which proves that rpDouble keeps its full
  // width.
  const RealCase reals[] = {
      {rpFixed, CgmData().Fixed32(-1.5), -1.5},          {rpFixed64, CgmData().Fixed64(1234.25), 1234.25},
      {rpSingle, CgmData().F32(0.0124038f), 0.0124038f}, {rp0, CgmData().F32(2.5f), 2.5},
      {rpDouble, CgmData().F64(-1e-300), -1e-300},
  };
  for (const RealCase& c : reals) {
    auto reader = BinaryReader(c.Data.Bytes);
    reader->Precision().SetRealPrecision(c.Precision);
    EXPECT_DOUBLE_EQ(reader->ReadR(), c.Expected) << int(c.Precision);
  }
}

TEST(CgmBinary, AStringOfThreeHundredBytesInTwoChunksIsReadWhole)
{
  std::string text;
  // The second chunk starts at letter 150, which is 'u' (150 % 26 = 20), so a chunk lost, repeated
  // or read from the wrong offset changes the text.
  for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
  // The data takes 1 + (2 + 150) + (2 + 150) = 305 bytes. That is beyond the 30 a short form can
  // state, so the header is four bytes long and the string begins at offset 4.
  const std::vector<uint8_t> file = CgmWriter().Element(0, 1, CgmData().String(text, 150)).Bytes;
  // 255, a first chunk of 150 bytes with the continuation bit, a second of 150 without.
  ASSERT_EQ(file[4], 255);
  ASSERT_EQ(file[5], 0x80);
  ASSERT_EQ(file[6], 150);
  auto reader = BinaryReader(file);
  ASSERT_EQ(reader->ReadTagHeader(), elmBEGMF);
  EXPECT_EQ(reader->ReadSF(), AsciiToUnicode(text));
  EXPECT_TRUE(reader->IsTagEOF());
}

TEST(CgmBinary, StringsAreDecodedInTheAnsiCodePage)
{
  // 0xE9 is the same letter in Latin-1 and in Windows-1252; 0x80 tells them apart, being the euro
  // sign in the latter and a control character in the former.
  auto reader = BinaryReader(CgmWriter().Element(0, 1, CgmData().String("caf\xE9 \x80")).Bytes);
  reader->ReadTagHeader();
  EXPECT_EQ(reader->ReadSF(), u"caf\u00E9 \u20AC");
}

TEST(CgmBinary, FourBitColourIndexesAreReadAsBits)
{
  // The half-bytes are 5, 10, 12 and 3, high half first. Three indexes use 12 bits, and
  // EndReadBits then leaves the position after the half-used second byte, so the 3 is dropped.
  auto reader = BinaryReader({0x5A, 0xC3});
  reader->Precision().SetColourIndexPrecision(4);
  reader->BeginReadBits();
  EXPECT_EQ(reader->ReadCI().Index, 5);
  EXPECT_EQ(reader->ReadCI().Index, 10);
  EXPECT_EQ(reader->ReadCI().Index, 12);
  reader->EndReadBits();
  EXPECT_EQ(reader->Position(), 2);
}

TEST(CgmBinary, FourBitCellsOfACellArrayTakeTheirColoursFromTheColourTable)
{
  // Two rows of three 4-bit indexes; each row ends on a 16-bit boundary.
  auto reader = BinaryReader(CgmWriter().Element(4, 9, CgmData().U8(0x12).U8(0x00).U8(0x21).U8(0x20)).Bytes);
  reader->ReadTagHeader();
  reader->Precision().SetColourIndexPrecision(4);
  // The first row's bytes 12 00 hold the indexes 1, 2, 0 and a filler half-byte, the second row's
  // 21 20 hold 2, 1, 2 and a filler. Three different table colours make a shift by one index
  // visible in the pixels.
  reader->Container().TableColor() = {0xFFFFFF, 0x0000FF, 0x00FF00};
  TkvDecompressor decompressor;
  decompressor.SetCompression(ctUncompressed);
  decompressor.SetNumberOfCells({3, 2});
  // The decompressor gets its colours and its row alignment through these callbacks. They capture
  // the reader by reference, so it has to outlive Execute.
  decompressor.SetProcReadColor([&] { return reader->ReadColor(); });
  decompressor.SetProcReadAlignBytes([&] { reader->AlignBytes(); });
  ASSERT_TRUE(decompressor.BeforeDecompress(gfx::pf4bit));
  ASSERT_TRUE(decompressor.Execute({0, 0}, *reader, false));
  const gfx::Bitmap& bitmap = decompressor.Bitmap();
  EXPECT_EQ(bitmap.pixel(0, 0), 0x0000FFu);
  EXPECT_EQ(bitmap.pixel(1, 0), 0x00FF00u);
  EXPECT_EQ(bitmap.pixel(2, 0), 0xFFFFFFu);
  EXPECT_EQ(bitmap.pixel(0, 1), 0x00FF00u);
  EXPECT_EQ(bitmap.pixel(1, 1), 0x0000FFu);
  EXPECT_EQ(bitmap.pixel(2, 1), 0x00FF00u);
}

TEST(CgmBinary, AColourValueExtentScalesDirectColours)
{
  // COLRPREC 16, COLRVALUEEXT 0..1023, direct colour selection, LINECOLR (1023, 512, 0).
  const std::vector<uint8_t> file = CgmWriter()
                                        .Element(1, 7, CgmData().I16(16))
                                        .Element(1, 10, CgmData().I16(0).I16(0).I16(0).I16(1023).I16(1023).I16(1023))
                                        .Element(2, 2, CgmData().I16(1))
                                        .Element(5, 4, CgmData().I16(1023).I16(512).I16(0))
                                        .Bytes;
  cgm_test::RecordingProcessor processor(BinaryReader(file));
  processor.ProcessElements();
  TkvCGMReader& reader = *processor.Reader();
  const TkvColorCAD color = reader.CgmColorToColorCAD(reader.Context().Line().Colour());
  EXPECT_EQ(color.Active, acRGBColor);
  // The context keeps the components as the file gave them, and the extent is applied on
  // conversion: 512 * 255 / 1023 is 127.6, and the fraction is dropped.
  EXPECT_EQ(color.Color, gfx::RGB(255, 127, 0));
  // Components beyond the extent are held to it; CMYK colours go through the CMYK rule.
  TkvCgmColor outside = TkvCgmColor::RGB(5000, -1, 1023);
  // Components count as unsigned, so -1 is 4294967295, above the extent, and gives 255 and not 0.
  EXPECT_EQ(reader.CgmColorToColorCAD(outside).Color, gfx::RGB(255, 255, 255));
  TkvCgmColor cmyk;
  cmyk.Model = cmlCMYK;
  cmyk.Components[0] = 255;
  cmyk.Components[3] = 55;
  // Full cyan takes red to 0, and a black of 55 leaves 255 - 55 = 200 for green and blue. The
  // 0..1023 extent plays no part here.
  EXPECT_EQ(CgmColorToColorCAD(reader.Container(), cmyk).Color, gfx::RGB(0, 200, 200));
  // A 32-bit extent scales without overflow.
  reader.Precision().SetColourValueMin(TkvCgmColor::RGB(0, 0, 0));
  reader.Precision().SetColourValueMax(TkvCgmColor::RGB(-1, -1, -1));
  // Read as unsigned, the maximum is 4294967295 and INT32_MIN is 2147483648, about half of it:
  // 127.5, cut to 127. The product with 255 does not fit in 32 bits.
  EXPECT_EQ(reader.CgmColorToColorCAD(TkvCgmColor::RGB(-1, INT32_MIN, 0)).Color, gfx::RGB(255, 127, 0));
}

TEST(CgmBinary, ElementsThatClaimMoreThanTheFileHoldsEndWithIt)
{
  // A short form that claims 30 bytes and a long form whose partition claims 0x7FFF, both cut short by the file's
  // end: the reads before the end move forward and the element ends where the file does.
  for (const std::vector<uint8_t>& file : {std::vector<uint8_t>{0x40, 0x3E, 0x00, 0x05, 0x00, 0x07},
                                           std::vector<uint8_t>{0x40, 0x3F, 0xFF, 0xFF, 0x00, 0x05, 0x00}}) {
    auto reader = BinaryReader(file);
    reader->Precision().SetIntegerPrecision(ipSmallInt);
    reader->ReadTagHeader();
    // The claimed lengths would end far beyond the data, at 2 + 30 = 32 for the short form, but
    // the next position is held to the file sizes of 6 and 7.
    EXPECT_EQ(reader->GetTagNextPos(), static_cast<int64_t>(file.size()));
    int values = 0;
    // The limit of 100 keeps a read that does not advance from hanging the test. The first file
    // holds two 16-bit values, the second one and a half.
    while (!reader->IsTagEOF() && values < 100) {
      reader->ReadI();
      ++values;
    }
    EXPECT_LE(values, 3);
  }
}

}  // namespace cgm_binary_test
