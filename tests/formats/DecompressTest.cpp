// The tile decompressor: bit reading, cell bitmaps without and with run lengths, T.6 (against strips libtiff made),
// JPEG and PNG tiles, and the limits on sizes and data taken from files.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "formats/CGMReader.h"
#include "formats/kvDecompress.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/CGMWriter.h"
#include "support/G4Strip.h"
#include "support/TestSupport.h"

namespace decompress_test {

using cgmtest::BitWriter;

// Tile data on its own: bytes big-endian, the data ends with the stream.
class TileStream : public TkvCustomMemoryStream {
public:
  // The position is set back to 0 after the write, so the first read gets the first byte. An empty
  // vector skips the write and leaves a stream that is at its end at once.
  explicit TileStream(const std::vector<uint8_t>& AData)
  {
    if (!AData.empty()) WriteBuffer(AData.data(), static_cast<int64_t>(AData.size()));
    SetPosition(0);
  }
  // Bytes are joined with the first one highest: 0x12, 0x34 with ASize 2 gives 0x1234. `byte`
  // starts at 0 in each turn, so a read past the end that delivers nothing adds a zero byte
  // instead of an old value. The result holds 32 bits; with more than four bytes the first ones
  // are shifted out.
  uint32_t ReadByteCount(int ASize) override
  {
    uint32_t value = 0;
    for (int i = 0; i < ASize; ++i) {
      uint8_t byte = 0;
      Read(&byte, 1);
      value = value << 8 | byte;
    }
    return value;
  }
  bool IsEndCommand() override { return Position() >= Size(); }
};

// A TColor holds red in its lowest byte and blue in the third, so these values look swapped to a
// reader used to RRGGBB.
constexpr gfx::TColor kRed = 0x0000FF;
constexpr gfx::TColor kBlue = 0xFF0000;

// Gives a whole row as one vector, so a failed comparison prints all its pixels and a width that
// differs fails too.
std::vector<gfx::TColor> Row(const gfx::Bitmap& ABitmap, int AY)
{
  std::vector<gfx::TColor> row;
  for (int x = 0; x < ABitmap.width(); ++x) row.push_back(ABitmap.pixel(x, AY));
  return row;
}

// Puts the decompressor in the state Execute needs: compression, cells per tile and tile count are
// set first, because BeforeDecompress makes the bitmap from them. Cells {3, 2} with tiles {2, 1}
// give 6 x 2 pixels. Tests that use their own colours set them before this call. A refused size is
// recorded as a failure here, but the test goes on.
TkvDecompressor& Prepared(TkvDecompressor& ADecompressor, TkvCgmCompressionType ACompression, gfx::Point ACells,
                          gfx::Point ATiles = {1, 1})
{
  ADecompressor.SetCompression(ACompression);
  ADecompressor.SetNumberOfCells(ACells);
  ADecompressor.SetNumberOfTiles(ATiles);
  EXPECT_TRUE(ADecompressor.BeforeDecompress(gfx::pf1bit));
  return ADecompressor;
}


TEST(DecompressBits, BitsComeFromTheMostSignificantEndAndWholeBytesAtByteBoundaries)
{
  TileStream stream({0xA5, 0x3C, 0x12, 0x34, 0xFF});
  stream.BeginReadBits();
  EXPECT_EQ(stream.GetBits(4), 0xAu);
  EXPECT_EQ(stream.ReadBits(1), 1u);
  EXPECT_EQ(stream.ReadBits(3), 0x2u);       // 010
  // Four bits of 0xA5 are taken, so the look-ahead starts at its low half: 5, then 3 and C from
  // the next byte.
  EXPECT_EQ(stream.GetBits(12), 0x53Cu);     // look-ahead across bytes takes nothing
  EXPECT_EQ(stream.ReadBits(4), 0x5u);
  EXPECT_EQ(stream.GetBits(12), 0x3C1u);
  EXPECT_EQ(stream.ReadBits(16), 0x3C12u);   // at a byte boundary: two whole bytes
  stream.SeekBits(3);
  // 27 bits have been taken in all, but the answer is 3: the count is kept within the current
  // byte, here 0x34.
  EXPECT_EQ(stream.ReadBitsCount(), 3);
  stream.EndReadBits();                      // the rest of 0x34 is skipped
  EXPECT_EQ(stream.ReadByteCount(1), 0xFFu);
}

TEST(DecompressCells, UncompressedByteA5DrawsForegroundForOnes)
{
  TileStream stream({0xA5});
  TkvDecompressor decompressor;
  Prepared(decompressor, ctUncompressed, {8, 1});
  // 0xA5 is 10100101. With no colours set, ones come out black and zeros white. The last argument
  // says whether structured data stands in front of the cells; here there is none.
  ASSERT_TRUE(decompressor.Execute({0, 0}, stream, false));
  const gfx::TColor B = gfx::clBlack, W = gfx::clWhite;
  EXPECT_EQ(Row(decompressor.Bitmap(), 0), (std::vector<gfx::TColor>{B, W, B, W, W, B, W, B}));
}

TEST(DecompressCells, RunLengthsTakeSixteenBitCountsAndAColourBit)
{
  // Each run takes 17 bits, so the second count starts at bit 17, inside a byte. The runs of 3 and
  // 5 fill the row of 8 exactly.
  const std::vector<uint8_t> data = BitWriter().Bits(3, 16).Bit(1).Bits(5, 16).Bit(0).Bytes;
  TileStream stream(data);
  TkvDecompressor decompressor;
  decompressor.SetForeground(kRed);
  decompressor.SetBackground(kBlue);
  Prepared(decompressor, ctRLE, {8, 1});
  ASSERT_TRUE(decompressor.Execute({0, 0}, stream, false));
  EXPECT_EQ(Row(decompressor.Bitmap(), 0), (std::vector<gfx::TColor>{kRed, kRed, kRed, kBlue, kBlue, kBlue, kBlue, kBlue}));
}

TEST(DecompressCells, TilesGoToTheirOffsetAndRowsRestartAtByteBoundaries)
{
  // Two rows of a 3-cell tile: each row's bits end with the rest of its byte; the tile is the second of two.
  TileStream stream({0b10100000, 0b01100000});
  TkvDecompressor decompressor;
  Prepared(decompressor, ctUncompressed, {3, 2}, {2, 1});
  // The offset is in pixels, not in tiles: the second tile of width 3 starts at x = 3. Its rows
  // take 101 and 011 from the top of their bytes, and the five bits left in each byte must not
  // reach the next row. The first three columns stay white.
  ASSERT_TRUE(decompressor.Execute({3, 0}, stream, false));
  const gfx::TColor B = gfx::clBlack, W = gfx::clWhite;
  EXPECT_EQ(Row(decompressor.Bitmap(), 0), (std::vector<gfx::TColor>{W, W, W, B, W, B}));
  EXPECT_EQ(Row(decompressor.Bitmap(), 1), (std::vector<gfx::TColor>{W, W, W, W, B, B}));
}

TEST(DecompressCells, DataThatEndsBeforeTheCellsEndsTheTileWithFalse)
{
  // A run of zero cells takes data but draws nothing: such data runs out instead of looping.
  TileStream zeroRuns(BitWriter().Bits(0, 16).Bit(1).Bits(0, 16).Bit(1).Bytes);
  TkvDecompressor decompressor;
  // The tile wants 4 x 30000 cells and the two runs supply none, so only the end of the data can
  // stop the decoding.
  Prepared(decompressor, ctRLE, {4, 30000});
  EXPECT_FALSE(decompressor.Execute({0, 0}, zeroRuns, false));
  // Rows without cells hold nothing to decode.
  TileStream empty({0xFF});
  TkvDecompressor noCells;
  noCells.SetCompression(ctUncompressed);
  // BeforeDecompress is not called here, so Execute itself has to deal with the zero width. The
  // huge row count would make a walk over empty rows show up as a very slow test.
  noCells.SetNumberOfCells({0, 1000000000});
  EXPECT_FALSE(noCells.Execute({0, 0}, empty, false));
}

TEST(DecompressCells, ColoursComeFromTheColourReaderAndRowsEndWithTheAlignmentReader)
{
  TileStream stream({0x12, 0x34, 0x00});
  TkvDecompressor decompressor;
  Prepared(decompressor, ctUncompressed, {2, 1});
  int aligned = 0;
  // With a colour reader set, a cell is whatever the reader returns instead of one bit for
  // foreground or background: here 8 bits a cell, 0x12 and 0x34. The lambdas hold references to
  // `stream` and `aligned`, so both must live until Execute is done.
  decompressor.SetProcReadColor([&stream] { return gfx::TColor(stream.ReadBits(8)); });
  decompressor.SetProcReadAlignBytes([&] { ++aligned, stream.ReadByteCount(1); });
  ASSERT_TRUE(decompressor.Execute({0, 0}, stream, false));
  EXPECT_EQ(Row(decompressor.Bitmap(), 0), (std::vector<gfx::TColor>{0x12, 0x34}));
  EXPECT_EQ(aligned, 1);
  // Two colour bytes and one byte taken by the alignment reader. It is called once, for the one
  // row, also after the last cell of the tile.
  EXPECT_EQ(stream.Position(), 3);
}

TEST(DecompressTiles, PaddingRoundsRowsUpToItsMultiple)
{
  TkvDecompressor decompressor;
  decompressor.SetNumberOfCells({20, 4});
  // OneLen().x is the coded length of a row. 20 cells rounded up to a multiple of 16 give 32.
  decompressor.ApplyPadding(16);
  EXPECT_EQ(decompressor.OneLen().x, 32);
  decompressor.ApplyPadding(0);
  // Padding 0 means no rounding. Getting 20 back after 32 also shows that each call starts from
  // the cell count, not from the result of the call before.
  EXPECT_EQ(decompressor.OneLen().x, 20);
  decompressor.ApplyPadding(4);  // 20 is a multiple already
  EXPECT_EQ(decompressor.OneLen().x, 20);
  // A multiple far above the row length becomes the length itself. It still fits a 32-bit int, so
  // the rounding must not overflow on the way there.
  decompressor.ApplyPadding(2000000000);
  EXPECT_EQ(decompressor.OneLen().x, 2000000000);
}

TEST(DecompressTiles, CompressionsNotDecodedAnswerFalseAndDrawNothing)
{
  for (const TkvCgmCompressionType compression :
       {ctLZW, ctT4_1Dimensional, ctT4_2Dimensional, ctNull_Background, ctNull_Foreground, ctReserved}) {
    TileStream stream({0x00, 0x00, 0x00, 0x00});
    TkvDecompressor decompressor;
    decompressor.SetForeground(kRed);
    // Preparing succeeds for these compressions too, and the bitmap exists; it is Execute that
    // refuses. The red foreground makes cells drawn by mistake stand out from the white ones.
    Prepared(decompressor, compression, {8, 2});
    EXPECT_FALSE(decompressor.Execute({0, 0}, stream, false)) << int(compression);
    for (int y = 0; y < 2; ++y) EXPECT_EQ(Row(decompressor.Bitmap(), y), std::vector<gfx::TColor>(8, gfx::clWhite));
  }
}

TEST(DecompressTiles, ASizeBeyondTheBitmapLimitsLeavesOnePixelAndDecodesNothing)
{
  TkvDecompressor decompressor;
  decompressor.SetCompression(ctUncompressed);
  // 30000 cells times 30000 tiles ask for a bitmap 900,000,000 pixels wide.
  decompressor.SetNumberOfCells({30000, 30000});
  decompressor.SetNumberOfTiles({30000, 1});
  EXPECT_FALSE(decompressor.BeforeDecompress(gfx::pf1bit));
  EXPECT_EQ(decompressor.Bitmap().width(), 1);
  EXPECT_EQ(decompressor.Bitmap().height(), 1);
  // The refusal replaces the compression with ctReserved, one of those Execute does not decode. A
  // caller that ignores the False from BeforeDecompress therefore still draws nothing, and the
  // one-pixel bitmap can be read.
  EXPECT_EQ(decompressor.Compression(), ctReserved);
  TileStream stream({0xFF});
  EXPECT_FALSE(decompressor.Execute({0, 0}, stream, false));
  // Negative counts from a file are refused the same way.
  TkvDecompressor negative;
  negative.SetNumberOfCells({-5, 4});
  EXPECT_FALSE(negative.BeforeDecompress(gfx::pf24bit));
}

TEST(DecompressT6, AVerticalCodeOnTheFirstRowReachesTheRowEndAndTheNextRowStartsWhite)
{
  // Row 0: V0 (b1 is the row end on the all-white reference row). Row 1: horizontal, 3 white and 5 black. Then EOL.
  const std::vector<uint8_t> data = BitWriter().Code("1").Code("001").Code("1000").Code("0011").Code("000000000001").Bytes;
  // The five codes take 1 + 3 + 4 + 4 + 12 = 24 bits, three full bytes, so no filler bits follow
  // the end code.
  TileStream stream(data);
  TkvDecompressor decompressor;
  // White runs take the tile's background, black runs its foreground.
  decompressor.SetBackground(kBlue);
  decompressor.SetForeground(kRed);
  Prepared(decompressor, ctT6, {8, 2});
  ASSERT_TRUE(decompressor.Execute({0, 0}, stream, false));
  const gfx::TColor B = kRed, W = kBlue;
  EXPECT_EQ(Row(decompressor.Bitmap(), 0), std::vector<gfx::TColor>(8, W));
  EXPECT_EQ(Row(decompressor.Bitmap(), 1), (std::vector<gfx::TColor>{W, W, W, B, B, B, B, B}));
}

TEST(DecompressT6, UncompressedModeDrawsItsPixelsAndResumesWithTheTaggedColour)
{
  // Extension 111 enters uncompressed mode: "1" black, "01" white and black, "000001" five white, exit "00000001"
  // with one white pixel and tag 0; then horizontal mode: white 3, black 0.
  const std::vector<uint8_t> data = BitWriter()
                                        .Code("0000001111")
                                        .Code("1")
                                        .Code("01")
                                        .Code("000001")
                                        .Code("00000001")
                                        .Code("0")
                                        .Code("001")
                                        .Code("1000")
                                        .Code("0000110111")
                                        .Code("000000000001")
                                        .Bytes;
  TileStream stream(data);
  TkvDecompressor decompressor;
  // The row adds up to 12 cells: 1 + 2 + 5 from the uncompressed codes, 1 white from the exit
  // code, then 3 white and 0 black. Tag 0 makes the next run white, which is why "1000" is looked
  // up as a white code.
  Prepared(decompressor, ctT6, {12, 1});
  ASSERT_TRUE(decompressor.Execute({0, 0}, stream, false));
  const gfx::TColor B = gfx::clBlack, W = gfx::clWhite;
  EXPECT_EQ(Row(decompressor.Bitmap(), 0), (std::vector<gfx::TColor>{B, W, B, W, W, W, W, W, W, W, W, W}));
}

TEST(DecompressT6, HostileCodesStayInsideTheRowAndEndWithTheData)
{
  // VR3 codes push a1 beyond the row end; VL3 at the row start would put it before 0; make-up codes without end.
  const std::vector<uint8_t> shifts = BitWriter().Code("0000011").Code("0000010").Code("0000011").Code("0000010").Bytes;
  BitWriter endless;
  endless.Code("001");
  // 400 codes of 64 add up to 25600 cells for a row of 5, so the sum of a run must be kept in
  // bounds while its terminating code never comes.
  for (int i = 0; i < 400; ++i) endless.Code("11011");  // white make-up codes of 64 that never terminate
  const std::vector<uint8_t> makeUps = endless.Bytes;
  for (const std::vector<uint8_t>* data : {&shifts, &makeUps}) {
    TileStream stream(*data);
    TkvDecompressor decompressor;
    Prepared(decompressor, ctT6, {5, 3});
    // T.6 data that runs out still answers True, unlike the run lengths above. What counts here is
    // that decoding stops and that all the data has been used up.
    EXPECT_TRUE(decompressor.Execute({0, 0}, stream, false));
    EXPECT_TRUE(stream.IsEndCommand());
  }
  // Coded rows longer than any bitmap are refused.
  TileStream stream({0x80});
  TkvDecompressor wide;
  Prepared(wide, ctT6, {8, 1});
  // Eight cells rounded up to this multiple give a coded row one longer than the limit. The bitmap
  // itself is only 8 pixels wide, so Prepared succeeds and the refusal comes from Execute.
  wide.ApplyPadding(kvMaxDecompressRow + 1);
  EXPECT_FALSE(wide.Execute({0, 0}, stream, false));
}

TEST(DecompressT6, GroupFourStripsOfLibtiffDecodePixelForPixel)
{
  QV_SKIP_UNLESS(g4test::HasTiffcp(), "tiffcp (libtiff-tools)");
  qtest::TempDir folder;
  struct Case {
    int Width, Height;
    uint32_t Seed;
  };
  // 203 is no multiple of 8, so rows end inside a byte; 6000 leaves room for runs that need
  // make-up codes; 1 is the narrowest row there is.
  for (const Case& c : {Case{203, 57, 1}, Case{6000, 12, 2}, Case{1, 5, 3}}) {
    const g4test::Bilevel picture = g4test::TestPicture(c.Width, c.Height, c.Seed);
    const std::vector<uint8_t> strip = g4test::G4StripOf(picture, folder.Path());
    ASSERT_FALSE(strip.empty()) << "tiffcp made no strip";
    // The strip as the data of a TILE element, in partitions of 1000 bytes.
    const std::vector<uint8_t> file =
        cgmtest::CgmWriter().Element(4, 29, cgmtest::CgmData().Raw(strip), 1000).Bytes;
    TkvCGMReaderBin reader;
    reader.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
    reader.SetPosition(0);
    // Reading the header first puts the reader at the data of the element. From there Execute has
    // to get its bits across partition borders whenever the strip is longer than 1000 bytes.
    reader.ReadTagHeader();
    TkvDecompressor decompressor;
    Prepared(decompressor, ctT6, {c.Width, c.Height});
    ASSERT_TRUE(decompressor.Execute({0, 0}, reader, false));
    // Wrong pixels are counted and reported once per picture. A check on each pixel could print up
    // to 72000 failures for the 6000 x 12 case.
    int wrong = 0;
    for (int y = 0; y < c.Height; ++y)
      for (int x = 0; x < c.Width; ++x)
        if ((decompressor.Bitmap().pixel(x, y) == gfx::clBlack) != picture.At(x, y)) ++wrong;
    EXPECT_EQ(wrong, 0) << c.Width << " x " << c.Height;
  }
}

TEST(DecompressT6, MutatedStripsEndWithTheirData)
{
  QV_SKIP_UNLESS(g4test::HasTiffcp(), "tiffcp (libtiff-tools)");
  qtest::TempDir folder;
  const g4test::Bilevel picture = g4test::TestPicture(300, 40, 7);
  const std::vector<uint8_t> strip = g4test::G4StripOf(picture, folder.Path());
  ASSERT_FALSE(strip.empty());
  // The fixed seed gives the same mutants in each run, so a failing round can be repeated.
  std::mt19937 random(99);
  int decoded = 0;
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> mutant = strip;
    // Odd rounds cut the strip to a random shorter length, which can be 0; the loop below then has
    // no byte to change and would otherwise divide by zero.
    if (round % 2) mutant.resize(random() % mutant.size());
    for (int n = int(random() % 6); n > 0 && !mutant.empty(); --n) mutant[random() % mutant.size()] = uint8_t(random());
    TileStream stream(mutant);
    TkvDecompressor decompressor;
    // Each third round, from round 0 on, reads the T.6 bytes as run lengths, which is garbage with
    // a valid start for that decoder.
    Prepared(decompressor, round % 3 ? ctT6 : ctRLE, {300, 40});
    decompressor.ApplyPadding(int(random() % 64));
    decoded += decompressor.Execute({0, 0}, stream, false);
    EXPECT_LE(stream.Position(), stream.Size());
  }
  // At least one round must decode; otherwise a decoder that refuses everything would pass the
  // checks above.
  EXPECT_GT(decoded, 0);
}

// A baseline JPEG of a picture in two halves: red on the left, blue on the right.
std::vector<uint8_t> TwoColourJpeg(int AWidth, int AHeight)
{
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  // libjpeg needs the error manager in place before jpeg_create_compress, which may already report
  // errors through it. The standard manager ends the process on a fatal error.
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // A null buffer and size 0 make libjpeg allocate the output and enlarge it as needed. Pointer
  // and size are final only after jpeg_finish_compress, and the buffer is the caller's to free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(AWidth);
  info.image_height = static_cast<JDIMENSION>(AHeight);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so they come after in_color_space; the quality
  // comes last because the defaults would reset it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(AWidth) * 3);
  // One row serves all scanlines. At width 16, pixels 0 to 7 are 255, 0, 0 and pixels 8 to 15 are
  // 0, 0, 255; the green bytes keep their initial 0.
  for (int x = 0; x < AWidth; ++x) {
    row[size_t(x) * 3] = x < AWidth / 2 ? 255 : 0;
    row[size_t(x) * 3 + 2] = x < AWidth / 2 ? 0 : 255;
  }
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> data(buffer, buffer + size);
  std::free(buffer);
  return data;
}

// JPEG does not keep exact colours, so each of the three 8-bit channels may be off by ATolerance:
// 0x0000FF and 0x0000F0 differ by 15 in red and match with 24.
bool Near(gfx::TColor A, gfx::TColor B, int ATolerance)
{
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((A >> shift) & 0xFF) - int((B >> shift) & 0xFF)) > ATolerance) return false;
  return true;
}

TEST(DecompressPictures, JpegAndPngTilesAreDecodedInMemoryAtTheirOffset)
{
  {
    TileStream stream(TwoColourJpeg(16, 8));
    TkvDecompressor decompressor;
    Prepared(decompressor, ctBaselineJPEG, {16, 8}, {2, 1});
    ASSERT_TRUE(decompressor.Execute({16, 0}, stream, false));
    const gfx::Bitmap& bitmap = decompressor.Bitmap();
    // Prepared asked for pf1bit, so decoding the picture tile has changed the bitmap to 24 bits.
    // The white pixel checked next shows that the change kept what was there.
    EXPECT_EQ(bitmap.pixelFormat(), gfx::pf24bit);
    EXPECT_EQ(bitmap.pixel(3, 3), gfx::clWhite);  // the first tile's place is untouched
    // x = 18 and 29 are columns 2 and 13 of the tile, well inside the red and the blue half; near
    // the border at x = 24 the compression mixes the colours.
    EXPECT_TRUE(Near(bitmap.pixel(18, 3), kRed, 24));
    EXPECT_TRUE(Near(bitmap.pixel(29, 3), kBlue, 24));
  }
  {
    gfx::Bitmap source(3, 2);
    source.setPixel(0, 0, kRed);
    source.setPixel(2, 1, kBlue);
    TileStream stream(gfx::EncodePng(source));
    TkvDecompressor decompressor;
    Prepared(decompressor, ctPNGCopmM0, {3, 2}, {1, 2});
    // The tile is the lower of two, so source row 0 lands in row 2: (0, 0) goes to (0, 2) and (2,
    // 1) to (2, 3). PNG is lossless, so the colours are compared exactly.
    ASSERT_TRUE(decompressor.Execute({0, 2}, stream, false));
    EXPECT_EQ(decompressor.Bitmap().pixel(0, 2), kRed);
    EXPECT_EQ(decompressor.Bitmap().pixel(2, 3), kBlue);
    EXPECT_EQ(decompressor.Bitmap().pixel(1, 2), gfx::clWhite);
  }
  // Damaged data answers False.
  for (const TkvCgmCompressionType compression : {ctBaselineJPEG, ctPNGCopmM0}) {
    TileStream stream({0xFF, 0xD8, 0x89, 0x50, 0x00});
    TkvDecompressor decompressor;
    Prepared(decompressor, compression, {4, 4});
    EXPECT_FALSE(decompressor.Execute({0, 0}, stream, false));
  }
}

TEST(DecompressPictures, StructuredDataInFrontOfATileIsKept)
{
  // The binary CGM reader answers the count of structured-data bytes from one byte.
  const std::vector<uint8_t> file =
      cgmtest::CgmWriter().Element(4, 29, cgmtest::CgmData().U8(3).U8(7).U8(8).U8(9).U8(0xA5)).Bytes;
  TkvCGMReaderBin reader;
  reader.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
  reader.SetPosition(0);
  reader.ReadTagHeader();
  TkvDecompressor decompressor;
  Prepared(decompressor, ctUncompressed, {8, 1});
  // True makes Execute take the count 3 and the bytes 7, 8, 9 before the cells. Without that step
  // the cells would be decoded from the count byte instead of 0xA5.
  ASSERT_TRUE(decompressor.Execute({0, 0}, reader, true));
  EXPECT_EQ(decompressor.SDR(), (std::vector<uint8_t>{7, 8, 9}));
  EXPECT_EQ(decompressor.Bitmap().pixel(0, 0), gfx::clBlack);
  EXPECT_EQ(decompressor.Bitmap().pixel(1, 0), gfx::clWhite);
}

}  // namespace decompress_test
