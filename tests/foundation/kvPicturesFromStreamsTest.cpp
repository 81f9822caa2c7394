// Pictures met inside drawings: the transparent colour of PNG files and pictures loaded from streams through a
// temporary file.
#include <zlib.h>

#include <gtest/gtest.h>

#include "foundation/kvFunctionColors.h"
#include "foundation/kvBitmap.h"
#include "foundation/kvFunctionFiles.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RasterGraphic.h"

namespace {

// PNG stores its integers with the most significant byte first, so the shifts run from 24 down to
// 0.
void PutBE32(std::string& s, uint32_t v)
{
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void AddChunk(std::string& png, const std::string& type, const std::string& data)
{
  // The length counts the data alone, while the checksum below covers the type and the data. That
  // is why the two are joined in body first.
  PutBE32(png, static_cast<uint32_t>(data.size()));
  const std::string body = type + data;
  png += body;
  PutBE32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// A 2 x 1 picture of the given colour type (0 grey, 2 RGB, 3 palette), 8 bits, with an optional tRNS chunk. (The
// header may claim another bit depth; the image data stays that of 8 bits.)
std::string MakePng(int colorType, const std::string& trns, const std::string& palette = {}, int bitDepth = 8)
{
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  PutBE32(ihdr, 2);
  PutBE32(ihdr, 1);
  // The three zeros are the compression, filter and interlace methods.
  ihdr += std::string{static_cast<char>(bitDepth), static_cast<char>(colorType), 0, 0, 0};
  AddChunk(png, "IHDR", ihdr);
  // PNG wants the palette before tRNS, and both before the image data.
  if (!palette.empty()) AddChunk(png, "PLTE", palette);
  if (!trns.empty()) AddChunk(png, "tRNS", trns);
  const int bytesPerPixel = colorType == 2 ? 3 : 1;
  std::string raw(1 + 2 * bytesPerPixel, '\0');  // filter byte 0, then two pixels of zeros
  // compressBound gives the worst-case size. compress then writes the real size back into the same
  // variable, and the string is cut to it.
  uLongf size = compressBound(raw.size());
  std::string z(size, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  z.resize(size);
  AddChunk(png, "IDAT", z);
  AddChunk(png, "IEND", "");
  return png;
}

// The span only views the string, so the string must live until the call that reads the span
// returns.
std::span<const uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

}  // namespace

// tRNS holds 16-bit samples for grey and RGB, and at 8 bits the low byte counts. TColor keeps red
// in its lowest byte, so samples 0x11, 0x22, 0x33 give 0x332211. For a palette tRNS is a list of
// alphas: 0xFF, 0x00 picks the second entry, AA BB CC, giving 0xCCBBAA. An alpha of 0x80 is only
// half clear and gives no colour.
TEST(PngTransparency, TheTrnsColourOfEachColourType)
{
  // The explicit lengths here and in the cases keep zero bytes, at which a plain literal would
  // end.
  const std::string palette("\x10\x20\x30\xAA\xBB\xCC", 6);
  struct Case {
    std::string name, png;
    std::optional<TColor> expected;
  } cases[] = {
      {"grey", MakePng(0, std::string("\x00\x80", 2)), TColor(0x808080)},
      {"rgb", MakePng(2, std::string("\x00\x11\x00\x22\x00\x33", 6)), TColor(0x332211)},
      {"palette, second entry clear", MakePng(3, std::string("\xFF\x00", 2), palette), TColor(0xCCBBAA)},
      {"palette, no entry clear", MakePng(3, std::string("\xFF\x80", 2), palette), std::nullopt},
      {"no tRNS", MakePng(2, ""), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gfx::PngTransparentColor(Bytes(c.png)), c.expected) << c.name;
    gfx::PngGraphic g;
    plat::TReadOnlyMemoryStream in(c.png.data(), static_cast<int64_t>(c.png.size()));
    g.loadFromStream(in);
    bool transparent = false;
    // The third argument is the answer when the picture has no transparent colour. The flag tells
    // that case apart from a picture whose colour happens to equal the default.
    EXPECT_EQ(GetPngTransparentColor(&g, transparent, 0x123456), c.expected.value_or(0x123456)) << c.name;
    EXPECT_EQ(transparent, c.expected.has_value()) << c.name;
  }
  // A chunk length running past the end is no colour, and other pictures answer the default untouched.
  std::string cut = MakePng(2, std::string("\x00\x11\x00\x22\x00\x33", 6));
  // Offset 8 + 3 is the lowest byte of the IHDR length, right after the 8-byte signature. It turns
  // 13 into 127, more than the whole small file holds.
  cut[8 + 3] = '\x7F';
  EXPECT_EQ(gfx::PngTransparentColor(Bytes(cut)), std::nullopt);
  gfx::Bitmap bmp(1, 1, gfx::pf24bit);
  // Starting from true shows that a picture of another kind leaves the flag alone instead of
  // clearing it.
  bool transparent = true;
  EXPECT_EQ(GetPngTransparentColor(&bmp, transparent, 7), 7u);
  EXPECT_TRUE(transparent);
  EXPECT_EQ(GetPngTransparentColor(nullptr, transparent, 9), 9u);
}

// A sample is scaled so that the highest value of its depth becomes 255: with 2 bits, 2 * 255 / 3
// = 170 = 0xAA, and with 4 bits, 5 * 17 = 85 = 0x55. At 16 bits the high byte is kept, so 0x1234
// gives 0x12. The depth must also suit the colour type: 4 bits is valid for grey but not for RGB,
// and 16 bits is not valid for a palette.
TEST(PngTransparency, SamplesScaleFromTheBitDepthAndDepthsPngDoesNotHaveGiveNoColour)
{
  const std::string palette("\x10\x20\x30\xAA\xBB\xCC", 6);
  struct Case {
    const char* name;
    int colorType, bitDepth;
    std::string trns;
    std::optional<TColor> expected;
  } cases[] = {
      {"grey, 1 bit", 0, 1, std::string("\x00\x01", 2), TColor(0xFFFFFF)},
      {"grey, 2 bits", 0, 2, std::string("\x00\x02", 2), TColor(0xAAAAAA)},
      {"grey, 4 bits", 0, 4, std::string("\x00\x05", 2), TColor(0x555555)},
      {"grey, 16 bits", 0, 16, std::string("\x12\x34", 2), TColor(0x121212)},
      {"rgb, 16 bits", 2, 16, std::string("\x11\x00\x22\x00\x33\x00", 6), TColor(0x332211)},
      {"palette, 4 bits", 3, 4, std::string("\xFF\x00", 2), TColor(0xCCBBAA)},
      {"grey, 0 bits", 0, 0, std::string("\x00\x01", 2), std::nullopt},
      {"grey, 3 bits", 0, 3, std::string("\x00\x01", 2), std::nullopt},
      {"grey, 255 bits", 0, 255, std::string("\x00\x01", 2), std::nullopt},
      {"rgb, 4 bits", 2, 4, std::string("\x00\x01\x00\x01\x00\x01", 6), std::nullopt},
      {"palette, 16 bits", 3, 16, std::string("\xFF\x00", 2), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gfx::PngTransparentColor(Bytes(MakePng(c.colorType, c.trns, c.colorType == 3 ? palette : "", c.bitDepth))),
              c.expected)
        << c.name;
}

TEST(PicturesFromStreams, LoadThroughATemporaryFileThatIsRemovedAfterwards)
{
  const std::string png = MakePng(2, "");
  plat::TMemoryStream in;
  in.WriteBuffer(png.data(), static_cast<int64_t>(png.size()));
  // The second argument begins the name of the temporary file, which the folder check below relies
  // on. The third is the extension that selects the picture format.
  std::unique_ptr<gfx::Graphic> g = LoadGraphicViaTempFile(in, u"qvtest", u"png");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width(), 2);
  EXPECT_TRUE(dynamic_cast<gfx::PngGraphic*>(g.get()));
  // A damaged picture gives nothing; an unknown extension too. No file is left behind either way.
  plat::TMemoryStream bad;
  bad.WriteBuffer("not a picture", 13);
  EXPECT_FALSE(LoadGraphicViaTempFile(bad, u"qvtest", u"png"));
  EXPECT_FALSE(LoadGraphicViaTempFile(in, u"qvtest", u"nosuchformat"));
  for (const auto& e : std::filesystem::directory_iterator(UnicodeToUtf8(GetTempFolder())))
    EXPECT_NE(e.path().filename().string().rfind("qvtest", 0), 0u) << e.path();
}

// A BMP file keeps its depth: a 1-bit picture comes back packed in a TkvBitmap, not widened to 32-bit pixels.
TEST(PicturesFromStreams, BmpFilesLoadAsDibBitmaps)
{
  TkvBitmap scan;
  scan.SetPixelFormat(pf1bit);
  // A row of 40 one-bit pixels takes 5 bytes and is padded to 8 in a BMP file, so the width must
  // come from the header and not from the row size.
  scan.setSize(40, 3);
  plat::TMemoryStream in;
  scan.saveToStream(in);
  in.SetPosition(0);
  std::unique_ptr<gfx::Graphic> g = LoadGraphicViaTempFile(in, u"qvtest", u"bmp");
  const auto* loaded = dynamic_cast<const TkvBitmap*>(g.get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetPixelFormat(), pf1bit);
  EXPECT_EQ(loaded->width(), 40);
}
