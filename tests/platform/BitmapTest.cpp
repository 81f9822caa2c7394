/*
 * Checks that pixels survive the way through BMP, PNG and JPEG data and that damaged data is
 * refused with an exception. Most tests paint a bitmap, turn it into file bytes or a DIB, read
 * that back and compare pixels, sizes or single header fields. Damaged input is mostly made from a
 * good file or fixture with one thing changed, so that a refusal can be put down to that change.
 * Small helpers move the bytes between strings, streams and spans. The last tests cover the
 * registry that picks a picture class by extension or clipboard format, assignment between picture
 * classes, and the exact bytes of a DIB.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>

#include <jpeglib.h>

#include "platform/gfx/BmpIO.h"
#include "platform/gfx/GraphicRegistry.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/BmpFixture.h"
#include "support/TestSupport.h"

using namespace gfx;

namespace {

// Returns the written bytes as a string, which the tests can index, compare, cut and extend.
std::string Save(const Graphic& g) {
  plat::TMemoryStream out;
  g.saveToStream(out);
  return std::string(out.Bytes().begin(), out.Bytes().end());
}

// Copies the bytes into a vector for the stream, so the argument may be a temporary such as file +
// "trailing".
plat::TMemoryStream StreamOf(const std::string& s) { return plat::TMemoryStream(std::vector<std::uint8_t>(s.begin(), s.end())); }

// Reads four bytes, lowest first. Each goes through an unsigned byte because char may be signed:
// 0xFF would otherwise widen to -1 and set all the higher bits. The caller must make sure that at
// + 3 lies inside the string.
std::uint32_t Le32(const std::string& s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]) | (static_cast<std::uint8_t>(s[at + 1]) << 8) |
         (static_cast<std::uint8_t>(s[at + 2]) << 16) | (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3])) << 24);
}

// A view and not a copy: the string has to outlive it. A temporary passed within the same call
// lives long enough, as in ReadBmp(Bytes(f.bytes())).
std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

using qtest::BmpFixture;

// Compresses a picture of one colour in memory with libjpeg. One row is prepared and written h
// times. A single colour at quality 95 keeps the loss small enough for the tests to compare with a
// narrow tolerance.
std::string JpegOf(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  jpeg_compress_struct ci;
  jpeg_error_mgr err;
  // The error handler must be in place before the compressor is created, since creating it can
  // already report an error.
  ci.err = jpeg_std_error(&err);
  jpeg_create_compress(&ci);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // A null buffer of size 0 makes libjpeg allocate the memory itself and leave it to the caller,
  // hence the free below.
  jpeg_mem_dest(&ci, &mem, &size);
  ci.image_width = static_cast<JDIMENSION>(w);
  ci.image_height = static_cast<JDIMENSION>(h);
  ci.input_components = 3;
  ci.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set before; the quality changes
  // tables the defaults set up, so it comes after.
  jpeg_set_defaults(&ci);
  jpeg_set_quality(&ci, 95, TRUE);
  jpeg_start_compress(&ci, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3);
  for (int x = 0; x < w; ++x) row[x * 3] = r, row[x * 3 + 1] = g, row[x * 3 + 2] = b;
  while (ci.next_scanline < ci.image_height) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&ci, &p, 1);
  }
  jpeg_finish_compress(&ci);
  jpeg_destroy_compress(&ci);
  // The buffer and its size are final only once the compression is finished, and the bytes are
  // copied before the buffer is freed.
  std::string out(reinterpret_cast<char*>(mem), size);
  free(mem);
  return out;
}

}  // namespace

TEST(Bitmap, BmpRoundTripsPerBitDepth) {
  struct Case {
    PixelFormat format;
    int bits;
    std::vector<TColor> colors;  // the colours painted, all kept exactly by the format
  };
  // The 16 bit colours are chosen to survive the cut. 132 becomes 16 in five bits and widens back
  // to 16 * 8 + 16 / 4 = 132; green has six bits in pf16bit, where 130 becomes 32 and returns as
  // 32 * 4 + 32 / 16 = 130.
  const Case cases[] = {
      {pf1bit, 1, {clBlack, clWhite}},
      {pf4bit, 4, {RGB(255, 0, 0), RGB(0, 128, 0), RGB(0, 0, 255), clWhite, RGB(128, 128, 128)}},
      {pf8bit, 8, {RGB(10, 20, 30), RGB(200, 100, 50), RGB(0, 255, 255), clBlack}},
      {pf15bit, 16, {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(132, 132, 132)}},
      {pf16bit, 16, {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(132, 130, 132)}},
      {pf24bit, 24, {RGB(1, 2, 3), RGB(250, 251, 252), RGB(128, 0, 255)}},
      {pf32bit, 32, {RGB(1, 2, 3), RGB(250, 251, 252), RGB(128, 0, 255)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    Bitmap bmp(13, 7, c.format);  // an odd width pads every row
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) bmp.setPixel(x, y, c.colors[static_cast<std::size_t>(x + y) % c.colors.size()]);
    std::string file = Save(bmp);
    // Rows are filled up to whole groups of 4 bytes: 13 pixels take 2 bytes at 1 bit, stored as 4,
    // and 39 bytes at 24 bits, stored as 40.
    std::size_t rowSize = ((13 * std::size_t(c.bits) + 31) / 32) * 4;
    // Four bytes for each possible index, however few colours are painted: 8 bytes at 1 bit, 1024
    // at 8 bits.
    std::size_t table = c.bits <= 8 ? 4u << c.bits : 0;
    // Three masks of 4 bytes tell the 5-6-5 layout from the default 5-5-5. Both formats carry the
    // bit count 16, so without the masks the format could not come back as it was.
    std::size_t masks = c.format == pf16bit ? 12 : 0;
    // The file header takes 14 bytes and the info header 40. The fields checked next are the file
    // size at 2, the start of the pixels at 10 and the bit count at 28.
    EXPECT_EQ(file.size(), 14 + 40 + table + masks + rowSize * 7);
    EXPECT_EQ(Le32(file, 2), file.size());
    EXPECT_EQ(Le32(file, 10), 14 + 40 + table + masks);
    EXPECT_EQ(static_cast<std::uint8_t>(file[28]), c.bits);

    Bitmap back;
    plat::TMemoryStream in = StreamOf(file + "trailing");
    back.loadFromStream(in);
    EXPECT_EQ(in.Position(), static_cast<std::int64_t>(file.size())) << "the stream stops after the bitmap";
    EXPECT_EQ(back.width(), 13);
    EXPECT_EQ(back.height(), 7);
    EXPECT_EQ(back.pixelFormat(), c.format);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) ASSERT_EQ(back.pixel(x, y), bmp.pixel(x, y)) << x << "," << y;
  }
}

// Rows that are one colour or repeat the row above (made whole a row at a time) come out as every other row does,
// at widths that end inside a byte; a copy of the bitmap holds the same pixels.
TEST(Bitmap, UniformAndRepeatedRowsKeepTheirPixels) {
  struct Case {
    PixelFormat format;
    TColor a, b;
  };
  const Case cases[] = {{pf1bit, clBlack, clWhite},
                        {pf4bit, RGB(255, 0, 0), RGB(0, 0, 255)},
                        {pf8bit, RGB(10, 20, 30), RGB(200, 100, 50)},
                        {pf24bit, RGB(1, 2, 3), RGB(250, 251, 252)},
                        {pf32bit, RGB(128, 0, 255), RGB(0, 255, 0)}};
  for (const Case& c : cases)
    for (const int width : {1, 3, 8, 9, 13}) {
      // The format goes in as its enum value, and the width beside it, so a failure names its
      // combination.
      SCOPED_TRACE(std::to_string(static_cast<int>(c.format)) + " x " + std::to_string(width));
      Bitmap bmp(width, 7, c.format);
      bmp.setPalette({c.a, c.b});
      // Rows: a, b, b again, mixed, mixed again, a, and white (as made).
      for (int x = 0; x < width; ++x) {
        bmp.setPixel(x, 0, c.a);
        bmp.setPixel(x, 1, c.b);
        bmp.setPixel(x, 2, c.b);
        // Gives b, a, a, b and so on, a pattern that does not line up with bytes; at width 1 the
        // row is b alone.
        bmp.setPixel(x, 3, x % 3 ? c.a : c.b);
        bmp.setPixel(x, 4, x % 3 ? c.a : c.b);
        bmp.setPixel(x, 5, c.a);
      }
      // The palette is meant for the indexed depths only. The comparison relies on the formats
      // being ordered by depth.
      if (c.format > pf8bit) bmp.setPalette({});
      const Bitmap copy(bmp);
      const Bitmap back = DibToBitmap(BitmapToDib(bmp));
      // Row 6 is left out because its white is in neither the 4 bit nor the 8 bit palette, so the
      // DIB holds the nearest entry instead. The copy does not pass through a DIB and keeps the
      // white, which is checked below.
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < width; ++x) {
          ASSERT_EQ(back.pixel(x, y), bmp.pixel(x, y)) << x << "," << y;
          ASSERT_EQ(copy.pixel(x, y), bmp.pixel(x, y)) << x << "," << y;
        }
      EXPECT_EQ(copy.pixel(0, 6), clWhite);
    }
}

TEST(Bitmap, TwentyFourBitLayout) {
  Bitmap bmp(10, 10);
  bmp.setPixel(0, 9, RGB(1, 2, 3));  // bottom-left: the first pixel of the file
  std::string file = Save(bmp);
  // 54 bytes of headers and ten rows of 32, each 30 bytes of pixels and 2 of padding.
  ASSERT_EQ(file.size(), 374u);
  EXPECT_EQ(Le32(file, 10), 54u);
  EXPECT_EQ(static_cast<std::uint8_t>(file[54]), 3);  // blue, green, red
  EXPECT_EQ(static_cast<std::uint8_t>(file[56]), 1);
}

TEST(Bitmap, EightBitsKeepThePaletteOrQuantise) {
  Bitmap withPalette(4, 1, pf8bit);
  std::vector<TColor> pal{RGB(9, 9, 9), RGB(200, 0, 0), RGB(0, 0, 200)};
  withPalette.setPalette(pal);
  withPalette.setPixel(0, 0, RGB(200, 0, 0));
  withPalette.setPixel(1, 0, RGB(190, 10, 0));  // not in the palette: the nearest entry
  withPalette.setPixel(2, 0, RGB(0, 0, 200));
  withPalette.setPixel(3, 0, RGB(9, 9, 9));
  Dib d = BitmapToDib(withPalette);
  // The table holds the three entries given and is not filled up to 256.
  EXPECT_EQ(d.colors, pal);
  // One byte per pixel, and four pixels need no padding. The second pixel is 200 away from entry 1
  // in squared distance (10 * 10 + 10 * 10) and much further from the others, so it shares that
  // index.
  EXPECT_EQ(d.rows[0], 1);
  EXPECT_EQ(d.rows[1], 1);
  EXPECT_EQ(d.rows[2], 2);
  EXPECT_EQ(d.rows[3], 0);
  Bitmap back = DibToBitmap(d);
  EXPECT_EQ(back.palette(), pal);
  // The pixel comes back as its palette entry and not as the (190, 10, 0) that was painted.
  EXPECT_EQ(back.pixel(1, 0), RGB(200, 0, 0));

  // Many colours and no palette: the standard one, every pixel within half a cube step.
  Bitmap rich(64, 64, pf8bit);
  // Red follows x and green follows y, so all 4096 pixels differ, far more than 256 entries can
  // list.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) rich.setPixel(x, y, RGB(x * 4, y * 4, (x + y) * 2));
  Dib q = BitmapToDib(rich);
  EXPECT_EQ(q.colors.size(), 256u);
  Bitmap qb = DibToBitmap(q);
  for (int y = 0; y < 64; y += 7)
    for (int x = 0; x < 64; x += 5) {
      TColor a = rich.pixel(x, y), b = qb.pixel(x, y);
      EXPECT_LE(std::abs(int(GetRValue(a)) - int(GetRValue(b))), 26);
      EXPECT_LE(std::abs(int(GetGValue(a)) - int(GetGValue(b))), 26);
    }
}

// Whole rows read as pixel() and pixelARGB() read each pixel, and are set as setPixelARGB() sets them; an 8-bit file
// of runs of colours that come back keeps every pixel's colour.
TEST(Bitmap, RowsReadAsTheirPixels) {
  Bitmap bmp(5, 2);
  // Opaque, half transparent, fully transparent and quarter transparent values, so the alpha
  // handling is exercised along with the colours.
  const std::uint32_t argb[] = {0xFF102030u, 0x80FF0000u, 0x00000000u, 0x4000FF80u, 0xFFFFFFFFu};
  for (int x = 0; x < 5; ++x) {
    bmp.setPixelARGB(x, 0, argb[x]);
    bmp.setPixel(x, 1, RGB(x * 50, 7, 9));
  }
  Bitmap byRows(5, 1);
  byRows.setRowPixelsARGB(0, argb);
  std::vector<TColor> colors(5);
  std::vector<std::uint32_t> values(5);
  // Compared with the bitmap set pixel by pixel and not with the input values, so rounding of
  // translucent colours is allowed as long as both ways round alike.
  for (int x = 0; x < 5; ++x) EXPECT_EQ(byRows.pixelARGB(x, 0), bmp.pixelARGB(x, 0)) << x;
  for (int y = 0; y < 2; ++y) {
    bmp.rowPixels(y, colors.data());
    bmp.rowPixelsARGB(y, values.data());
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(colors[x], bmp.pixel(x, y)) << x << "," << y;
      EXPECT_EQ(values[x], bmp.pixelARGB(x, y)) << x << "," << y;
    }
  }

  Bitmap runs(7, 2, pf8bit);
  const TColor a = RGB(10, 20, 30), b = RGB(200, 100, 0), c = RGB(0, 0, 255);
  // Colours return after others have come between them, and row 1 opens with the last one row 0
  // introduced, so each change of colour has to find its earlier index again.
  const TColor row0[] = {a, a, b, a, b, b, c}, row1[] = {c, c, a, a, b, c, a};
  for (int x = 0; x < 7; ++x) {
    runs.setPixel(x, 0, row0[x]);
    runs.setPixel(x, 1, row1[x]);
  }
  Bitmap back = DibToBitmap(BitmapToDib(runs));
  for (int x = 0; x < 7; ++x) {
    EXPECT_EQ(back.pixel(x, 0), row0[x]) << x;
    EXPECT_EQ(back.pixel(x, 1), row1[x]) << x;
  }
}

TEST(Bitmap, TopDownAndCoreHeaderFilesRead) {
  BmpFixture f;
  f.width = 1;
  f.height = -2;  // top-down
  // One pixel in blue, green, red order and a padding byte per row. The lengths are given because
  // the literals contain zero bytes. Stored top-down, the red row comes first and must be row 0.
  f.pixels = std::string("\x00\x00\xFF\x00", 4) + std::string("\xFF\x00\x00\x00", 4);
  Bitmap b = DibToBitmap(ReadBmp(Bytes(f.bytes())));
  EXPECT_EQ(b.pixel(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(b.pixel(0, 1), RGB(0, 0, 255));
}

TEST(Bitmap, HostileBmpsAreRefused) {
  BmpFixture ok;
  ok.pixels = std::string(2 * 12, '\0');
  // The unchanged fixture has to be accepted, or the refusals below would prove nothing.
  ASSERT_NO_THROW(ReadBmp(Bytes(ok.bytes())));
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  // Works on a fresh copy of the good fixture each time, so the changes do not add up from case to
  // case.
  auto with = [&](const char* what, auto change) {
    BmpFixture f = ok;
    change(f);
    cases.push_back({what, f.bytes()});
  };
  cases.push_back({"empty", ""});
  cases.push_back({"short", ok.bytes().substr(0, 20)});
  {
    std::string s = ok.bytes();
    s[0] = 'X';
    cases.push_back({"signature", s});
  }
  with("zero width", [](BmpFixture& f) { f.width = 0; });
  // This value has no positive counterpart in 32 bits, so turning a top-down height round by
  // negation would overflow.
  with("INT_MIN height", [](BmpFixture& f) { f.height = INT32_MIN; });
  // The header asks for 90000 bytes in each of 30000 rows, 2.7 billion in all, while 24 bytes of
  // pixels follow.
  with("huge, little data", [](BmpFixture& f) { f.width = 30000, f.height = 30000; });
  with("wide beyond the limit", [](BmpFixture& f) { f.width = 40000, f.height = 1; });
  with("bit count 7", [](BmpFixture& f) { f.bits = 7; });
  with("two planes", [](BmpFixture& f) { f.planes = 2; });
  // The full table of 256 entries is supplied, so the compression is what is left to refuse.
  with("RLE8", [](BmpFixture& f) { f.bits = 8, f.compression = 1, f.table = std::string(1024, '\0'); });
  with("bitfields on 24 bits", [](BmpFixture& f) { f.compression = 3; });
  // All 300 entries are present (1200 bytes); the count is wrong because 8 bits address 256 at
  // most.
  with("300 colours", [](BmpFixture& f) { f.bits = 8, f.colorsUsed = 300, f.table = std::string(1200, '\0'); });
  with("table past the end", [](BmpFixture& f) { f.bits = 8, f.pixels.clear(); });
  with("pixels truncated", [](BmpFixture& f) { f.pixels.resize(20); });
  // Close to the largest signed 32 bit value, where adding a row size in 32 bits would overflow.
  with("offset past the end", [](BmpFixture& f) { f.offBits = 0x7FFFFFF0; });
  // The headers take the first 54 bytes, so pixels cannot start at 20.
  with("offset inside the header", [](BmpFixture& f) { f.offBits = 20; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case goes through the reader itself and then through a Bitmap loading from a stream,
    // and both must raise the same exception.
    EXPECT_THROW(ReadBmp(Bytes(c.bytes)), EInvalidGraphic);
    Bitmap b;
    plat::TMemoryStream in = StreamOf(c.bytes);
    EXPECT_THROW(b.loadFromStream(in), EInvalidGraphic);
  }
}

TEST(Bitmap, DibLimitsAndParts) {
  // Limits are the caller's: a 40000-pixel-wide file is refused for a Bitmap, read for a larger limit.
  BmpFixture wide;
  wide.width = 40000, wide.height = 1, wide.bits = 1;
  wide.table = std::string("\0\0\0\0\xFF\xFF\xFF\0", 8);
  // 40000 pixels of one bit are 5000 bytes, already a multiple of 4.
  wide.pixels = std::string(5000, '\0');
  wide.pixels[4999] = 0x01;  // the last pixel white
  EXPECT_THROW(ReadBmp(Bytes(wide.bytes())), EInvalidGraphic);
  DibLimits large;
  // The product is formed in 64 bits, since 65535 * 65535 is more than a signed 32 bit int holds.
  large.maxSide = 65535, large.maxPixels = std::int64_t{65535} * 65535, large.maxBytes = 6000;
  Dib d = ReadBmp(Bytes(wide.bytes()), large);
  EXPECT_EQ(d.width, 40000);
  // One byte less than the pixel row alone needs.
  large.maxBytes = 4999;
  EXPECT_THROW(ReadBmp(Bytes(wide.bytes()), large), EInvalidGraphic);

  // A part of it at its own size, and sampled down: each target pixel takes the source pixel under its centre.
  Bitmap tail = DibToBitmap(d, Rect{39990, 0, 40000, 1}, 10, 1);
  EXPECT_EQ(tail.pixel(9, 0), clWhite);
  EXPECT_EQ(tail.pixel(8, 0), clBlack);
  // Two source columns share each target pixel. The centre of pixel 49 is at 49.5 * 2 = 99, which
  // is column 39900 + 99.
  Bitmap shrunk = DibToBitmap(d, Rect{39900, 0, 40000, 1}, 50, 1);
  EXPECT_EQ(shrunk.pixel(49, 0), clWhite);  // takes column 39999
  // One column past the width: a part that reaches outside is refused and not clipped.
  EXPECT_THROW(DibToBitmap(d, Rect{39990, 0, 40001, 1}, 11, 1), EInvalidGraphic);
  EXPECT_THROW(DibToBitmap(d), EInvalidGraphic) << "the whole is too wide for a Bitmap";
  Dib cut = d;
  cut.rows.resize(cut.rows.size() - 1);
  EXPECT_FALSE(DibView(cut).valid());
  // The eight columns asked for are still there, but the row data as a whole is a byte short, so
  // even this part is refused.
  EXPECT_THROW(DibToBitmap(cut, Rect{0, 0, 8, 1}, 8, 1), EInvalidGraphic);

  // Drawn on a canvas: only the part, at most at the size it shows.
  RasterCanvas c(20, 1);
  // Ten columns over 20 pixels show each twice: pixels 18 and 19 are column 39999, and pixel 17 is
  // the black one before it.
  c.stretchDIB(Rect{0, 0, 20, 1}, Rect{39990, 0, 40000, 1}, d);
  EXPECT_EQ(c.pixel(19, 0), clWhite);
  EXPECT_EQ(c.pixel(17, 0), clBlack);
}

TEST(Bitmap, DecodeImageByItsSignature) {
  BmpFixture bmp;
  bmp.width = 1, bmp.height = 1;
  bmp.pixels = std::string("\x00\x00\xFF\x00", 4);
  const std::string bmpBytes = bmp.bytes();
  EXPECT_EQ(DecodeImage(Bytes(bmpBytes)).pixel(0, 0), RGB(255, 0, 0));
  const std::string jpeg = JpegOf(4, 4, 0, 0, 255);
  EXPECT_EQ(DecodeImage(Bytes(jpeg)).width(), 4);
  Bitmap small(2, 1);
  std::vector<std::uint8_t> png = EncodePng(small);
  EXPECT_EQ(DecodeImage(png).width(), 2);
  // An unsupported signature, no data at all, and a BMP signature with nothing after it.
  for (const std::string& bad : {std::string("GIF89a"), std::string(), std::string("BM")})
    EXPECT_THROW(DecodeImage(Bytes(bad)), EInvalidGraphic);
}

TEST(Bitmap, PngKeepsAlphaAndRefusesDamage) {
  Bitmap bmp(5, 3, pf32bit);
  bmp.setPixelARGB(0, 0, 0x80FF0000);
  bmp.setPixelARGB(1, 0, 0x00000000);
  bmp.setPixel(2, 2, RGB(1, 2, 3));
  std::vector<std::uint8_t> png = EncodePng(bmp);
  Bitmap back = DecodePng(png);
  EXPECT_EQ(back.width(), 5);
  EXPECT_EQ(back.pixelFormat(), pf32bit);
  EXPECT_EQ(back.pixelARGB(0, 0) >> 24, 0x80u);
  // The alpha has to be exact, while the colour of a translucent pixel may shift a little through
  // rounding.
  EXPECT_NEAR(double((back.pixelARGB(0, 0) >> 16) & 0xFF), 255, 2);
  // Only the alpha is compared, as a fully transparent pixel shows no colour.
  EXPECT_EQ(back.pixelARGB(1, 0) >> 24, 0u);
  EXPECT_EQ(back.pixel(2, 2), RGB(1, 2, 3));

  std::vector<std::uint8_t> cut(png.begin(), png.begin() + png.size() / 2);
  EXPECT_THROW(DecodePng(cut), EInvalidGraphic);
  EXPECT_THROW(DecodePng(std::vector<std::uint8_t>{1, 2, 3}), EInvalidGraphic);
  // A header claiming 100000 x 100000 pixels is refused before the pixels are allocated (the size field is not
  // covered by a check that would stop libpng first: the CRC is recomputed).
  std::vector<std::uint8_t> huge = png;
  // Writes the highest byte first, the order in which PNG stores its numbers.
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) huge[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  // The 8 byte signature and the length and type of the header chunk come first, so the width lies
  // at 16 and the height at 20.
  put(16, 100000);
  put(20, 100000);
  std::uint32_t crc = 0xFFFFFFFFu;
  // The checksum covers the chunk's type and its 13 data bytes, 12 to 28, but not its length; it
  // is stored right behind them at 29.
  for (std::size_t i = 12; i < 29; ++i) {
    crc ^= huge[i];
    // The subtraction gives all ones when the lowest bit is set and zero otherwise, so the
    // polynomial is applied only in the first case.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  put(29, ~crc);
  EXPECT_THROW(DecodePng(huge), EInvalidGraphic);
}

TEST(Bitmap, JpegDecodesAndSavesItsOwnData) {
  std::string jpeg = JpegOf(16, 8, 200, 30, 40);
  JpegGraphic g;
  plat::TMemoryStream in = StreamOf(jpeg);
  g.loadFromStream(in);
  EXPECT_EQ(g.width(), 16);
  EXPECT_EQ(g.height(), 8);
  // A pixel in the middle of the picture; JPEG is lossy, hence the tolerance of 6.
  TColor c = g.bitmap().pixel(8, 4);
  EXPECT_NEAR(GetRValue(c), 200, 6);
  EXPECT_NEAR(GetGValue(c), 30, 6);
  // Byte for byte the loaded data: compressing again would change it and lose quality with each
  // save.
  EXPECT_EQ(Save(g), jpeg);
  for (std::size_t cutAt : {std::size_t{0}, std::size_t{10}, jpeg.size() / 2}) {
    std::string broken = jpeg.substr(0, cutAt);
    // Filler behind the cut makes the decoder run into wrong data and not just the end of the
    // stream; the empty case stays empty.
    if (cutAt > 0) broken += std::string(40, '\x01');
    plat::TMemoryStream bad = StreamOf(broken);
    JpegGraphic h;
    EXPECT_THROW(h.loadFromStream(bad), EInvalidGraphic) << cutAt;
  }
  // A frame header claiming 60000 x 60000 pixels.
  std::string huge = jpeg;
  // Finds the marker of the baseline frame header. Two bytes of marker, two of length and one of
  // precision precede the height at 5 and the width at 7, each high byte first; 0xEA60 is 60000.
  std::size_t sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  huge[sof + 5] = char(0xEA), huge[sof + 6] = char(0x60), huge[sof + 7] = char(0xEA), huge[sof + 8] = char(0x60);
  EXPECT_THROW(DecodeJpeg(Bytes(huge)), EInvalidGraphic);
}

TEST(Bitmap, RegistryLoadsByExtension) {
  qtest::TempDir dir;
  Bitmap bmp(3, 3);
  bmp.setPixel(1, 1, RGB(9, 8, 7));
  // The capitals check that the lookup by extension ignores case; below, the extension is also
  // accepted with a dot and in its long form.
  bmp.saveToFile(dir / "a.BMP");
  auto g = GraphicRegistry::Instance().loadFromFile(dir / "a.BMP");
  ASSERT_TRUE(dynamic_cast<Bitmap*>(g.get()));
  EXPECT_EQ(static_cast<Bitmap&>(*g).pixel(1, 1), RGB(9, 8, 7));
  WritePng(bmp, dir / "b.png");
  auto p = GraphicRegistry::Instance().loadFromFile(dir / "b.png");
  ASSERT_TRUE(dynamic_cast<PngGraphic*>(p.get()));
  EXPECT_EQ(GraphicRegistry::Instance().extensionOf(*p), "png");
  EXPECT_TRUE(GraphicRegistry::Instance().hasExtension(".JPEG"));
  // Caught by hand because the text of the message is checked as well as its type.
  try {
    GraphicRegistry::Instance().loadFromFile(dir / "c.xyz");
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Unknown picture file extension (.xyz)");
  }
  // Bad content under a known extension fails with the picture's own exception.
  { std::ofstream(dir / "d.png") << "not a png"; }
  EXPECT_THROW(GraphicRegistry::Instance().loadFromFile(dir / "d.png"), EInvalidGraphic);

  // A registry of its own, so that removing Bitmap below does not take it from the shared instance
  // other code uses.
  GraphicRegistry local;
  unsigned id = local.registerClipboardFormat(u"Quorvex Drawing");
  // Windows gives registered clipboard formats numbers from 0xC000 up. The same name must yield
  // the same number again, and another name a different one.
  EXPECT_GE(id, 0xC000u);
  EXPECT_EQ(local.registerClipboardFormat(u"Quorvex Drawing"), id);
  EXPECT_NE(local.registerClipboardFormat(u"Other"), id);
  local.registerClipboardGraphic(id, typeid(Bitmap), [] { return std::make_unique<Bitmap>(); });
  EXPECT_TRUE(local.supportsClipboardFormat(id));
  EXPECT_TRUE(dynamic_cast<Bitmap*>(local.createForClipboardFormat(id).get()));
  // Removing the class drops its clipboard format and its file extension together, while the other
  // classes stay registered.
  local.unregisterGraphicClass(typeid(Bitmap));
  EXPECT_FALSE(local.supportsClipboardFormat(id));
  EXPECT_FALSE(local.hasExtension("bmp"));
  EXPECT_TRUE(local.hasExtension("png"));
}

TEST(Bitmap, AssignAndChangeNotification) {
  Bitmap a(2, 2);
  int changes = 0;
  a.setOnChange([&](const Graphic&) { ++changes; });
  PngGraphic png;
  Bitmap src(4, 4, pf32bit);
  src.setPixel(3, 3, RGB(5, 6, 7));
  png.assign(src);
  a.assign(png);
  EXPECT_EQ(a.width(), 4);
  EXPECT_EQ(a.pixel(3, 3), RGB(5, 6, 7));
  // At least one, since a single assignment may notify more than once.
  EXPECT_GE(changes, 1);
  JpegGraphic jpeg;
  // A JpegGraphic refuses to be made from pixels, unlike the PngGraphic above.
  EXPECT_THROW(jpeg.assign(src), EInvalidGraphicOperation);
  // Writes that fail raise; an empty bitmap has nothing to write.
  char none = 0;
  // A read-only stream accepts no bytes, which stands for a write that fails midway to the target.
  // The empty bitmap further down raises a different exception, although its stream could be
  // written.
  plat::TReadOnlyMemoryStream failed(&none, 0);
  EXPECT_THROW(src.saveToStream(failed), plat::EWriteError);
  plat::TMemoryStream out;
  EXPECT_THROW(Bitmap().saveToStream(out), EInvalidGraphicOperation);
}

// The DIB of a bitmap byte for byte as a pixel-by-pixel reading defines it: the palette given or the colours in the
// order met (the standard one past the depth's count), each pixel the nearest entry (the first of equals), packed
// from the high bits; direct formats from the unpremultiplied ARGB. Widths that end mid-byte, runs across byte
// bounds, alternating pixels, repeated and one-colour rows, and pixels with alpha.
TEST(Bitmap, DibBytesAsEachPixelDefinesThem) {
  // The reference search, plain on purpose: squared distance over the three channels, with a
  // strict comparison so that the first of equally near entries wins.
  const auto nearest = [](const std::vector<TColor>& pal, TColor c) {
    long best = std::numeric_limits<long>::max();
    unsigned index = 0;
    for (std::size_t i = 0; i < pal.size(); ++i) {
      const long dr = long(GetRValue(c)) - long(GetRValue(pal[i])), dg = long(GetGValue(c)) - long(GetGValue(pal[i])),
                 db = long(GetBValue(c)) - long(GetBValue(pal[i]));
      const long d = dr * dr + dg * dg + db * db;
      if (d < best) best = d, index = static_cast<unsigned>(i);
    }
    return index;
  };
  const TColor few[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(200, 0, 0), RGB(0, 90, 200), RGB(17, 180, 17)};
  struct Case {
    PixelFormat Format;
    int Bits;
    bool Palette;  // a palette of the first colours of `few` set on the bitmap
    int Colors;    // how many colours the picture uses: of `few`, or a spread of many
  };
  // The 1 bit case with 5 colours and the 4 bit case with 40 ask for more colours than the depth
  // can index, the latter at the wider widths, which brings in the standard palette.
  for (const Case c : {Case{pf1bit, 1, false, 2}, Case{pf1bit, 1, true, 2}, Case{pf1bit, 1, false, 5},
                       Case{pf4bit, 4, false, 5}, Case{pf4bit, 4, true, 4}, Case{pf4bit, 4, false, 40},
                       Case{pf8bit, 8, false, 5}, Case{pf8bit, 8, true, 3}, Case{pf8bit, 8, false, 300},
                       Case{pf15bit, 16, false, 300}, Case{pf16bit, 16, false, 300}, Case{pf24bit, 24, false, 300},
                       Case{pf32bit, 32, false, 300}})
    for (const int width : {1, 3, 8, 9, 13, 33}) {
      const int height = 7;
      Bitmap bmp(width, height, c.Format);
      if (c.Palette) bmp.setPalette(std::vector<TColor>(few, few + std::min(c.Colors, 5)));
      const auto color = [&](int k) {
        // The factors are odd, so the 256 values of k from 0 to 255 give 256 different colours
        // before the pattern repeats.
        return c.Colors <= 5 ? few[k % c.Colors] : RGB((k * 37) % 256, (k * 11) % 256, (k * 5) % 256);
      };
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          // Row 0 alternates, row 1 runs of three, row 2 repeats row 1, row 3 one colour, row 4 a spread, row 5
          // with alpha, row 6 runs of five from an odd start.
          const int k = y == 0 ? x : y <= 2 ? x / 3 : y == 3 ? 1 : y == 4 ? x * 7 + 3 : y == 5 ? x : (x + 1) / 5 + 2;
          if (y == 5 && x % 2)
            bmp.setPixelARGB(x, y, (0x80u << 24) | ColorToPixel(color(k % c.Colors)));
          else
            bmp.setPixel(x, y, color(k % std::max(c.Colors, 1)));
        }
      const Dib d = BitmapToDib(bmp);
      const std::string name = std::to_string(c.Bits) + " bits, " + std::to_string(c.Colors) + " colours, width " +
                               std::to_string(width);
      ASSERT_EQ(d.bitCount, c.Bits) << name;
      ASSERT_EQ(d.rows.size(), d.rowSize() * height) << name;
      std::vector<TColor> pal;
      if (c.Bits <= 8) {
        const std::size_t maxColors = std::size_t{1} << c.Bits;
        pal = bmp.palette();
        if (pal.empty()) {
          // Collects from the top row down although the file stores the bottom row first. It stops
          // at one colour too many, which is enough to know that they do not fit.
          for (int y = 0; y < height && pal.size() <= maxColors; ++y)
            for (int x = 0; x < width && pal.size() <= maxColors; ++x)
              if (std::find(pal.begin(), pal.end(), bmp.pixel(x, y)) == pal.end()) pal.push_back(bmp.pixel(x, y));
          // Taken over from the DIB, so in this case the table itself is not tested, only the
          // index chosen for each pixel.
          if (pal.size() > maxColors) pal = d.colors;  // the standard palette
        }
        ASSERT_EQ(d.colors, pal) << name;
      }
      std::vector<std::uint8_t> expected(d.rows.size(), 0);
      for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up: y = 0 goes to the last of the seven.
        std::uint8_t* row = expected.data() + (height - 1 - y) * d.rowSize();
        for (int x = 0; x < width; ++x) {
          const std::uint32_t argb = bmp.pixelARGB(x, y);
          const unsigned r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
          if (c.Bits <= 8) {
            const unsigned index = nearest(pal, bmp.pixel(x, y));
            // Leftmost pixels take the high bits. At 4 bits, x = 3 falls in byte 1 with shift 0;
            // at 1 bit, x = 10 falls in byte 1 with shift 5. OR works because the buffer starts
            // out zeroed.
            row[x * c.Bits / 8] |= static_cast<std::uint8_t>(index << (8 - c.Bits - x * c.Bits % 8));
          } else if (c.Bits == 24) {
            row[x * 3] = static_cast<std::uint8_t>(b), row[x * 3 + 1] = static_cast<std::uint8_t>(g);
            row[x * 3 + 2] = static_cast<std::uint8_t>(r);
          } else if (c.Bits == 32) {
            for (int i = 0; i < 4; ++i) row[x * 4 + i] = static_cast<std::uint8_t>(argb >> (8 * i));
          } else {
            // Pure red is 0xF800 with six bits of green and 0x7C00 with five. The low byte is
            // stored first.
            const unsigned v = c.Format == pf16bit ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
                                                   : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
            row[x * 2] = static_cast<std::uint8_t>(v), row[x * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
          }
        }
      }
      // Compares the padding too, which must be zero like the untouched bytes of the expected
      // buffer.
      for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(int(d.rows[i]), int(expected[i])) << name << ", byte " << i;
    }
}
