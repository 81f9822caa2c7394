// The tile decompressor on tile data read through the binary CGM decoder: cell bitmaps with and without run lengths
// and with colours of 1 to 16 bits, T.6 with its uncompressed mode, JPEG and PNG, padding, structured data, every
// tile of a small array.
//
// The input starts with eight bytes of settings (compression, cells across and down, tiles across and down less one,
// padding, flags: bit 0 structured data, bits 1-3 the colour reader, then the partition length); the rest is the
// tile data, given to the decoder as one TILE element in partitions of that length.
#include <algorithm>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"
#include "formats/CGMReader.h"
#include "formats/kvDecompress.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/CGMWriter.h"
#include "support/G4Strip.h"

namespace {

constexpr int ColourBits[] = {0, 1, 2, 4, 8, 16, 24, 32};

std::string Settings(int ACompression, int ACellsX, int ACellsY, int ATilesX, int ATilesY, int APadding, int AFlags,
                     int APartition)
{
  return {char(ACompression), char(ACellsX), char(ACellsY), char(ATilesX), char(ATilesY), char(APadding), char(AFlags),
          char(APartition)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  FuzzedDataProvider input(Data, Size);
  const int compression = input.ConsumeIntegral<uint8_t>() % 11;
  // Bitmaps of at most 384 x 384 pixels keep an input fast.
  const int cellsX = input.ConsumeIntegral<uint8_t>() % 128;
  const int cellsY = input.ConsumeIntegral<uint8_t>() % 128;
  const int tilesX = 1 + input.ConsumeIntegral<uint8_t>() % 3;
  const int tilesY = 1 + input.ConsumeIntegral<uint8_t>() % 3;
  const int padding = input.ConsumeIntegral<uint8_t>();
  const int flags = input.ConsumeIntegral<uint8_t>();
  const size_t partition = input.ConsumeIntegral<uint8_t>();
  const std::string data = input.ConsumeRemainingBytesAsString();

  const std::vector<uint8_t> element =
      cgmtest::CgmWriter()
          .Element(4, 29, cgmtest::CgmData().Raw(std::vector<uint8_t>(data.begin(), data.end())), partition)
          .Bytes;
  TkvCGMReaderBin reader;
  reader.WriteBuffer(element.data(), static_cast<int64_t>(element.size()));
  reader.SetPosition(0);
  reader.ReadTagHeader();

  TkvDecompressor decompressor;
  decompressor.SetCompression(static_cast<TkvCgmCompressionType>(compression));
  decompressor.SetNumberOfCells({cellsX, cellsY});
  decompressor.SetNumberOfTiles({tilesX, tilesY});
  const int colourBits = ColourBits[(flags >> 1) & 7];
  if (colourBits > 0) {
    reader.Precision().SetColourIndexPrecision(colourBits);
    reader.Container().TableColor() = {0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000};
    decompressor.SetProcReadColor([&reader] { return reader.ReadColor(); });
    decompressor.SetProcReadAlignBytes([&reader] { reader.AlignBytes(); });
  }
  if (!decompressor.BeforeDecompress(gfx::pf1bit)) return 0;
  decompressor.ApplyPadding(padding);
  for (int k = 0; k < tilesX * tilesY && !reader.IsTagEOF(); ++k) {
    decompressor.Execute({(k % tilesX) * cellsX, (k / tilesX) * cellsY}, reader, flags & 1);
    qfuzz::Check(reader.Position() <= reader.Size(), "tile read past its stream");
  }
  const gfx::Bitmap& bitmap = decompressor.Bitmap();
  qfuzz::Check(bitmap.width() <= std::max(1, cellsX * tilesX) && bitmap.height() <= std::max(1, cellsY * tilesY),
               "bitmap larger than its tiles");
  return 0;
}

void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds)
{
  using cgmtest::BitWriter;
  const auto add = [&ASeeds](const std::string& AName, const std::string& ASettings, const std::vector<uint8_t>& AData) {
    ASeeds.Add(AName, ASettings + std::string(AData.begin(), AData.end()));
  };
  add("uncompressed", Settings(ctUncompressed, 8, 1, 0, 0, 0, 0, 0), {0xA5});
  add("rle", Settings(ctRLE, 8, 1, 1, 0, 0, 0, 3), BitWriter().Bits(3, 16).Bit(1).Bits(5, 16).Bit(0).Bytes);
  add("cells-4bit", Settings(ctUncompressed, 3, 2, 0, 0, 0, 3 << 1, 0), {0x12, 0x00, 0x21, 0x20});
  add("cells-8bit-rle", Settings(ctRLE, 4, 2, 0, 0, 0, 4 << 1, 5), {0x00, 0x02, 0x01, 0x00, 0x02, 0x02, 0x00, 0x04, 0x03});
  add("sdr", Settings(ctUncompressed, 8, 1, 0, 0, 0, 1, 0), {3, 7, 8, 9, 0xA5});
  add("t6-uncompressed-mode", Settings(ctT6, 12, 1, 0, 0, 16, 0, 0),
      BitWriter().Code("0000001111").Code("1").Code("01").Code("000001").Code("00000001").Code("0").Code("001")
          .Code("1000").Code("0000110111").Code("000000000001").Bytes);
  if (g4test::HasTiffcp()) {
    const std::vector<uint8_t> strip = g4test::G4StripOf(g4test::TestPicture(64, 48, 11), TempFolder());
    if (!strip.empty()) add("t6-libtiff", Settings(ctT6, 64, 48, 0, 0, 0, 0, 200), strip);
  }
  gfx::Bitmap picture(5, 3);
  picture.setPixel(1, 1, 0x0000FF);
  add("png", Settings(ctPNGCopmM0, 5, 3, 1, 0, 0, 0, 0), gfx::EncodePng(picture));
}
