// The library's own DIB bitmap: raster operations, quarter turns, shared images, sizes, BMP files and drawing.
#include <gtest/gtest.h>

#include <map>

#include "foundation/kvBitmap.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/RasterCanvas.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/BmpFixture.h"

namespace kvbitmap_test {

using gfx::RGB;
using gfx::TColor;

// Bits a pixel takes in memory: pf15bit counts as 16, so its pixels go through the whole-byte
// branch of the two accessors below.
int BitsOf(const TkvBitmap& b) { return kvBitmapBitsOf(b.GetPixelFormat()); }

// The stored value of pixel (x, y), y counted from the top.
uint32_t KvPx(const TkvBitmap& b, int x, int y) {
  // The read-only GetScanLine leaves a shared image shared. The writable one would give the bitmap
  // its own copy, and the sharing tests could then not read a pixel without disturbing what they
  // check.
  const uint8_t* row = std::as_const(b).GetScanLine(y);
  switch (BitsOf(b)) {
    // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 and shifts right by 7 - 2 =
    // 5.
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    // Two pixels a byte, the even column in the high half: x = 5 reads the low half of byte 2.
    case 4: return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
    default: {
      const int n = BitsOf(b) / 8;
      uint32_t v = 0;
      // The lowest byte comes first. At 24 bits, x = 2 reads bytes 6, 7 and 8, and byte 6 becomes
      // the low byte of the value.
      for (int i = 0; i < n; ++i) v |= uint32_t{row[x * n + i]} << (8 * i);
      return v;
    }
  }
}

// Writes pixel (x, y) in the layout KvPx reads, leaving its neighbours in the same byte alone and
// dropping the bits of v beyond the depth. The writable GetScanLine detaches a shared image first.
// The position must lie inside the bitmap; nothing here checks it.
void KvSetPx(TkvBitmap& b, int x, int y, uint32_t v) {
  uint8_t* row = b.GetScanLine(y);
  switch (BitsOf(b)) {
    case 1:
      // Clear the pixel's bit, then set it from v: for x = 10 the mask is 0x80 >> 2 = 0x20 and the
      // new bit is shifted left by 5, to the same place.
      row[x / 8] = static_cast<uint8_t>((row[x / 8] & ~(0x80 >> (x % 8))) | ((v & 1) << (7 - x % 8)));
      break;
    case 4:
      row[x / 2] = static_cast<uint8_t>(x % 2 ? (row[x / 2] & 0xF0) | (v & 0xF) : (row[x / 2] & 0x0F) | ((v & 0xF) << 4));
      break;
    default:
      for (int i = 0; i < BitsOf(b) / 8; ++i) row[x * (BitsOf(b) / 8) + i] = static_cast<uint8_t>(v >> (8 * i));
  }
}

// The format is set before the size so that the size is checked at the wanted depth: 40000 x 8000
// is accepted at one bit but refused at 32.
TkvBitmap KvMake(int w, int h, TPixelFormat f) {
  TkvBitmap b;
  b.SetPixelFormat(f);
  b.setSize(w, h);
  return b;
}

// A distinct value per pixel, within the depth.
uint32_t KvValue(int x, int y, int bits) {
  // The mask below makes values repeat at low depths. At one bit only the parity of x + y + 1 is
  // left, so neighbours still differ: (0, 0) gives 1 and (1, 0) gives 0.
  const uint32_t v = static_cast<uint32_t>(x * 7 + y * 13 + 1);
  // 32 bits are handled apart because shifting 1u by 32 is undefined. The product repeats a value
  // below 256 in all four bytes, 8 becoming 0x08080808, so each byte of the pixel takes part.
  return bits >= 32 ? v * 0x01010101u : v & ((1u << bits) - 1);
}

std::string KvSave(const gfx::Graphic& g) {
  plat::TMemoryStream out;
  g.saveToStream(out);
  return std::string(out.Bytes().begin(), out.Bytes().end());
}

plat::TMemoryStream KvStream(const std::string& s) {
  return plat::TMemoryStream(std::vector<uint8_t>(s.begin(), s.end()));
}

// Reads four bytes, lowest first; the caller makes sure that at + 4 is within the string. The cast
// to uint8_t comes before widening, since a signed char of 0x80 or more would otherwise fill the
// upper bits with ones.
uint32_t KvLe32(const std::string& s, std::size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(s[at + i])} << (8 * i);
  return v;
}

// --- Raster operations -------------------------------------------------------------------------------------------------

// Each published name, read as reverse Polish notation over P = 0xF0, S = 0xCC and D = 0xAA, gives its index; and
// each low word encodes that name: the operators two bits each from bit 6 (a sixth, final "not" left implied), bit
// 5 set for an even number of operators, and an operand string (bits 0-4) that agrees with every other entry
// parsing the same string.
TEST(kvBitmap, RopTableAgreesWithItsNames) {
  // Keyed by operand string number and position, holding the letter first seen there. It outlives
  // the loop so that each entry is compared with those before it.
  std::map<std::pair<int, int>, char> operandStrings;
  for (int index = 0; index < 256; ++index) {
    SCOPED_TRACE(index);
    const uint32_t code = RopCodeOfIndex(static_cast<uint8_t>(index));
    EXPECT_EQ(code >> 16, static_cast<uint32_t>(index));
    std::string name = RopNameOfIndex(static_cast<uint8_t>(index));
    // The three constants are the columns of an eight-row truth table, so evaluating a name on
    // them yields its index directly: "DSa" gives 0xAA & 0xCC = 0x88.
    std::vector<int> stack;
    for (char c : name) {
      if (c == 'P') stack.push_back(0xF0);
      else if (c == 'S') stack.push_back(0xCC);
      else if (c == 'D') stack.push_back(0xAA);
      else if (c == '0') stack.push_back(0x00);
      else if (c == '1') stack.push_back(0xFF);
      else if (c == 'n') stack.back() = ~stack.back() & 0xFF;
      else {
        // Fatal on purpose: the lines below pop one operand and overwrite the next, which is
        // undefined on a shorter stack.
        ASSERT_GE(stack.size(), 2u);
        const int b = stack.back();
        stack.pop_back();
        stack.back() = c == 'a' ? (stack.back() & b) : c == 'o' ? (stack.back() | b) : (stack.back() ^ b);
      }
    }
    // An operand that no operator used would leave a second value behind, which looking at the
    // result alone would miss.
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack[0], index);

    // The constant operations are encoded as D D x and D D x n.
    if (name == "0") name = "DDx";
    if (name == "1") name = "DDxn";
    std::string ops, operands;
    // Splits the name into its operands and operators, each in their order: "DSa" becomes "DS" and
    // "a".
    for (char c : name) (std::string("PSD").find(c) != std::string::npos ? operands : ops) += c;
    const uint32_t low = code & 0xFFFF;
    // An unused operator field is 0, just like "not", so this parity bit helps tell the two apart.
    // The plain copy has no operator and the low word 0x0020, with bit 5 set.
    EXPECT_EQ((low >> 5) & 1, ops.size() % 2 == 0 ? 1u : 0u);
    for (std::size_t i = 0; i < 5; ++i) {
      const unsigned field = (low >> (6 + 2 * i)) & 3;
      // The position in "nxoa" is the operator's two-bit code. The low word 0x00C6 of index 0x88
      // holds 3 in bits 6 and 7, which is "a"; its remaining fields are 0, as expected where the
      // name has run out.
      const unsigned want = i < ops.size() ? std::string("nxoa").find(ops[i]) : 0;
      EXPECT_EQ(field, want) << "operator " << i;
    }
    // Only five fields fit in the word, so a sixth operator has nowhere to be stored and can be
    // nothing but the implied "not".
    if (ops.size() > 5) {
      EXPECT_EQ(ops.substr(5), "n");
    }
    // Bits 2 to 4 choose the string and bits 0 and 1 the place in it where reading starts: 0x00C6
    // means string 1 from position 2.
    const int string = (low >> 2) & 7, offset = low & 3;
    for (std::size_t i = 0; i < operands.size(); ++i) {
      // emplace keeps an entry that is already there, so the comparison below is against the
      // letter recorded first; a new entry agrees with itself.
      auto [it, added] = operandStrings.emplace(std::pair{string, offset + static_cast<int>(i)}, operands[i]);
      EXPECT_EQ(it->second, operands[i]) << "operand string " << string << " at " << offset + i;
    }
  }
  // So far the table has been compared with its own names; these tie it to the constants the
  // canvases draw with.
  EXPECT_EQ(RopCodeOfIndex(0xCC), gfx::SRCCOPY);
  EXPECT_EQ(RopCodeOfIndex(0x88), gfx::SRCAND);
  EXPECT_EQ(RopCodeOfIndex(0xEE), gfx::SRCPAINT);
  EXPECT_EQ(RopCodeOfIndex(0x66), gfx::SRCINVERT);
  EXPECT_EQ(RopCodeOfIndex(0x33), gfx::NOTSRCCOPY);

  // A new bitmap copies plainly, and setting the one-byte index also changes the full code.
  TkvBitmap b;
  EXPECT_EQ(b.GetROP(), 0xCC);
  EXPECT_EQ(b.GetROPCode(), 0x00CC0020u);
  b.SetROP(0x88);
  EXPECT_EQ(b.GetROP(), 0x88);
  EXPECT_EQ(b.GetROPCode(), 0x008800C6u);
}

// --- Quarter turns -----------------------------------------------------------------------------------------------------

TEST(kvBitmap, RotateThreeByTwo) {
  // A B C      by 90 (clockwise):  D A     by -90 and 270:  C F     by 180:  F E D
  // D E F                          E B                      B E              C B A
  //                                F C                      A D
  TkvBitmap b = KvMake(3, 2, pf24bit);
  const uint32_t A = 0xA, B = 0xB, C = 0xC, D = 0xD, E = 0xE, F = 0xF;
  const uint32_t grid[2][3] = {{A, B, C}, {D, E, F}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) KvSetPx(b, x, y, grid[y][x]);
  struct Case {
    int angle;
    int w, h;
    std::vector<std::vector<uint32_t>> rows;
  };
  // Negative angles turn the other way, so -270 equals 90. A full turn and an angle that is not a
  // multiple of 90 leave the picture as it is.
  const std::vector<Case> cases = {
      {90, 2, 3, {{D, A}, {E, B}, {F, C}}},       {-90, 2, 3, {{C, F}, {B, E}, {A, D}}},
      {270, 2, 3, {{C, F}, {B, E}, {A, D}}},      {180, 3, 2, {{F, E, D}, {C, B, A}}},
      {360, 3, 2, {{A, B, C}, {D, E, F}}},        {-270, 2, 3, {{D, A}, {E, B}, {F, C}}},
      {45, 3, 2, {{A, B, C}, {D, E, F}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    TkvBitmap r(b);
    int rowsSeen = 0;
    // The handler runs once for each row of the turned picture, which makes the count below a
    // check that rows were really moved.
    r.SetOnRotate([&](TkvBitmap&) { ++rowsSeen; });
    r.Rotate(c.angle);
    ASSERT_EQ(r.width(), c.w);
    ASSERT_EQ(r.height(), c.h);
    EXPECT_EQ(r.Info()->biWidth, c.w);
    EXPECT_EQ(r.Info()->biHeight, c.h);
    // Integer division makes both idle cases 0: 360 % 360 / 90 and 45 / 90. For -90 it gives -1,
    // so three calls are expected, one for each new row.
    EXPECT_EQ(rowsSeen, c.angle % 360 / 90 == 0 ? 0 : c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) EXPECT_EQ(KvPx(r, x, y), c.rows[y][x]) << x << "," << y;
  }
}

// Every depth, every turn, against the turn computed pixel by pixel; the padding of the new rows is clear.
TEST(kvBitmap, RotateKeepsPixelsAndClearsPaddingAtEveryDepth) {
  // A pf15bit pixel fills two bytes, and all 16 bits must survive the turn, the unused top one
  // included.
  const std::pair<TPixelFormat, int> formats[] = {{pf1bit, 1}, {pf4bit, 4},   {pf8bit, 8},
                                                  {pf15bit, 16}, {pf24bit, 24}, {pf32bit, 32}};
  // The widths end inside a byte at one bit: 11 pixels use 11 of a row's 32 bits. The 9 x 1
  // picture turned by 90 has rows of a single pixel, with 31 bits of padding.
  for (auto [format, bits] : formats)
    for (auto [w, h] : {std::pair{3, 2}, std::pair{11, 5}, std::pair{9, 1}})
      for (int angle : {90, 180, 270}) {
        SCOPED_TRACE(testing::Message() << bits << " bits, " << w << " x " << h << ", " << angle);
        TkvBitmap b = KvMake(w, h, format);
        // Garbage in the source padding must not reach the result.
        std::fill(b.RowData(), b.RowData() + static_cast<std::size_t>(b.RowSize()) * h, 0xFF);
        // KvSetPx touches only the bits of its own pixel, so the 0xFF stays in the padding around
        // them.
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) KvSetPx(b, x, y, KvValue(x, y, bits));
        TkvBitmap r(b);
        r.Rotate(angle);
        const int q = angle / 90;
        ASSERT_EQ(r.width(), q == 2 ? w : h);
        ASSERT_EQ(r.height(), q == 2 ? h : w);
        for (int y = 0; y < r.height(); ++y)
          for (int x = 0; x < r.width(); ++x) {
            // Goes backwards from the turned pixel to its source. For 3 x 2 turned by 90, (0, 0)
            // comes from (0, 1), the bottom-left pixel; turned by 270, it comes from (2, 0), the
            // top-right one.
            int sx = 0, sy = 0;
            if (q == 1) sx = y, sy = h - 1 - x;
            if (q == 2) sx = w - 1 - x, sy = h - 1 - y;
            if (q == 3) sx = w - 1 - y, sy = x;
            ASSERT_EQ(KvPx(r, x, y), KvValue(sx, sy, bits)) << x << "," << y;
          }
        // Every bit after the last pixel of a row is 0.
        const int used = r.width() * bits;
        for (int y = 0; y < r.height(); ++y) {
          const uint8_t* row = std::as_const(r).GetScanLine(y);
          // Starts right after the last pixel: a row two pixels wide at one bit has bits 2 to 31
          // checked.
          for (int bit = used; bit < r.RowSize() * 8; ++bit)
            ASSERT_EQ((row[bit / 8] >> (7 - bit % 8)) & 1, 0) << "padding bit " << bit << " of row " << y;
        }
      }
}

// --- Shared images -----------------------------------------------------------------------------------------------------

TEST(kvBitmap, CopiesShareTheImageUntilOneChanges) {
  TkvBitmap a = KvMake(3, 2, pf8bit);
  KvSetPx(a, 0, 0, 7);
  a.SetColors(std::vector<TColor>{RGB(1, 2, 3)});
  TkvBitmap b;
  b.assign(a);
  // Sharing is tested by address: two bitmaps that return the same ImageData object hold one image
  // between them.
  EXPECT_EQ(&a.ImageData(), &b.ImageData());

  using Change = std::function<void(TkvBitmap&)>;
  // One entry for each way of changing a bitmap. The scan line case matters because the write goes
  // through a bare pointer, so the image must be detached when the writable row is handed out.
  const std::pair<const char*, Change> changes[] = {
      {"rotate", [](TkvBitmap& x) { x.Rotate(90); }},
      {"flip", [](TkvBitmap& x) { x.Flip(); }},
      {"colours", [](TkvBitmap& x) { x.SetColors(std::vector<TColor>{RGB(9, 9, 9)}); }},
      {"scan line", [](TkvBitmap& x) { KvSetPx(x, 0, 0, 99); }},
      {"size", [](TkvBitmap& x) { x.SetWidth(5); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    // A fresh copy each time, so that each change starts from a shared image and has to detach it
    // by itself.
    TkvBitmap c(a);
    ASSERT_EQ(&c.ImageData(), &a.ImageData());
    change(c);
    EXPECT_NE(&c.ImageData(), &a.ImageData());
    EXPECT_EQ(a.width(), 3);
    EXPECT_EQ(a.height(), 2);
    EXPECT_EQ(KvPx(a, 0, 0), 7u);
    std::vector<TColor> colors;
    // The table has its full 256 entries although only one colour was set.
    EXPECT_EQ(a.GetColors(colors), 256);
    EXPECT_EQ(colors[0], RGB(1, 2, 3));
  }
  // Only the changed copies moved to images of their own; reading pixels and colours from a did
  // not separate it from b.
  EXPECT_EQ(&a.ImageData(), &b.ImageData());
}

TEST(kvBitmap, ScanLinesAndColourTables) {
  TkvBitmap b = KvMake(5, 3, pf4bit);
  // Five pixels of four bits are 20 bits, rounded up to a multiple of 32 bits: 4 bytes.
  EXPECT_EQ(b.RowSize(), 4);
  const TkvBitmap& cb = b;
  EXPECT_EQ(cb.GetScanLine(0), cb.RowData() + 2 * 4) << "row 0 is the top row, the last in memory";
  EXPECT_EQ(cb.GetScanLine(2), cb.RowData());
  // A row outside 0 to 2 gives null instead of a pointer beyond the image, and so does row 0 of an
  // empty bitmap.
  EXPECT_EQ(cb.GetScanLine(3), nullptr);
  EXPECT_EQ(cb.GetScanLine(-1), nullptr);
  EXPECT_EQ(TkvBitmap().GetScanLine(0), nullptr);

  std::vector<TColor> colors;
  EXPECT_EQ(b.GetColors(colors), 16);
  b.SetColors(std::vector<TColor>{RGB(255, 0, 0), RGB(0, 255, 0)});
  b.GetColors(colors);
  EXPECT_EQ(colors[1], RGB(0, 255, 0));
  EXPECT_EQ(colors[2], gfx::clBlack) << "entries not given stay";
  EXPECT_EQ(KvMake(2, 2, pf1bit).GetColors(colors), 2);
  // Above 8 bits there is no colour table: the count is 0 and the two colours left in the vector
  // by the call before are removed.
  EXPECT_EQ(KvMake(2, 2, pf24bit).GetColors(colors), 0);
  EXPECT_TRUE(colors.empty());

  // Flip exchanges the rows.
  KvSetPx(b, 1, 0, 5);
  // With three rows the first and last change places and the middle one stays, so the pixel set in
  // row 0 must turn up in row 2.
  b.Flip();
  EXPECT_EQ(KvPx(b, 1, 2), 5u);
  EXPECT_EQ(KvPx(b, 1, 0), 0u);
}

// --- Sizes -------------------------------------------------------------------------------------------------------------

TEST(kvBitmap, SizesAreCheckedBeforeAnythingIsAllocated) {
  // A 1-bit picture stays packed: 12000 x 8000 takes 1500 bytes a row.
  TkvBitmap mono = KvMake(12000, 8000, pf1bit);
  // 12000 / 8 = 1500 is already a multiple of 4, so no padding is added, and 8000 rows make
  // 12,000,000 bytes.
  EXPECT_EQ(mono.RowSize(), 1500);
  EXPECT_EQ(mono.ImageData().DataSize(), 12000000u);
  EXPECT_FALSE(mono.empty());

  TkvBitmap b = KvMake(4, 3, pf24bit);
  KvSetPx(b, 1, 1, 0x123456);
  // Kept to show that a refused change leaves the very same image in place, not merely an equal
  // one.
  const TkvBitmapImage* image = &b.ImageData();
  // The first two break the limit on a side. The third has sides within it but would need rows of
  // 196608 bytes, about 12.9 billion bytes in all.
  const std::pair<const char*, std::function<void()>> refused[] = {
      {"width 65536", [&] { b.SetWidth(65536); }},
      {"negative height", [&] { b.SetHeight(-1); }},
      {"65535 x 65535 at 24 bits", [&] { b.setSize(65535, 65535); }},
      {"32 bits over the cap", [&] {
         // Accepted at one bit, with 5000 bytes a row and 40 million in all; at 32 bits the same
         // size would need 1.28 billion. It uses its own bitmap, so the checks on b hold trivially
         // here.
         TkvBitmap wide = KvMake(40000, 8000, pf1bit);
         wide.SetPixelFormat(pf32bit);
       }},
  };
  for (const auto& [what, change] : refused) {
    SCOPED_TRACE(what);
    EXPECT_THROW(change(), gfx::EInvalidGraphic);
    EXPECT_EQ(b.width(), 4);
    EXPECT_EQ(b.height(), 3);
    EXPECT_EQ(&b.ImageData(), image);
    EXPECT_EQ(KvPx(b, 1, 1), 0x123456u);
  }
  // A device or custom format holds no pixels.
  b.SetPixelFormat(pfDevice);
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.Info(), nullptr);
}

// --- BMP files ---------------------------------------------------------------------------------------------------------

TEST(kvBitmap, SavesTheBmpLayout) {
  TkvBitmap b = KvMake(10, 10, pf24bit);
  KvSetPx(b, 0, 9, 0x030201);  // the bottom-left pixel: first in the file
  const std::string file = KvSave(b);
  // Ten pixels of 3 bytes are 30, padded to 32 a row: 54 bytes of headers and 10 x 32 of pixels
  // make 374.
  ASSERT_EQ(file.size(), 374u);
  EXPECT_EQ(file.substr(0, 2), "BM");
  EXPECT_EQ(KvLe32(file, 2), 374u);
  // The pixels start right after the 14-byte file header and the 40-byte info header, as 24-bit
  // pictures have no colour table.
  EXPECT_EQ(KvLe32(file, 10), 54u);
  EXPECT_EQ(KvLe32(file, 14), 40u);
  EXPECT_EQ(static_cast<uint8_t>(file[54]), 0x01);
  EXPECT_EQ(static_cast<uint8_t>(file[56]), 0x03);

  // All 256 colours are written, at 4 bytes each, and each of the two rows of 3 bytes is padded to
  // 4.
  EXPECT_EQ(KvSave(KvMake(3, 2, pf8bit)).size(), 14u + 40 + 1024 + 4 * 2);
  EXPECT_THROW(KvSave(TkvBitmap()), gfx::EInvalidGraphicOperation);
}

TEST(kvBitmap, BmpRoundTripsAtEveryDepth) {
  for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf15bit, pf24bit, pf32bit}) {
    SCOPED_TRACE(static_cast<int>(f));
    TkvBitmap b = KvMake(13, 3, f);
    const int bits = kvBitmapBitsOf(f);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 13; ++x) KvSetPx(b, x, y, KvValue(x, y, bits));
    if (bits <= 8) b.SetColors(std::vector<TColor>{RGB(10, 20, 30), RGB(40, 50, 60)});
    // A BMP file has no field for the raster operation, so a value other than the default shows
    // that loading resets it.
    b.SetROP(0x88);
    plat::TMemoryStream in = KvStream(KvSave(b));
    TkvBitmap back;
    back.loadFromStream(in);
    EXPECT_EQ(back.GetPixelFormat(), f);
    EXPECT_EQ(back.GetROP(), 0xCC) << "a loaded bitmap copies plainly";
    // Fatal, because the comparison below reads as many bytes from back as b holds.
    ASSERT_EQ(back.ImageData().DataSize(), b.ImageData().DataSize());
    EXPECT_TRUE(std::equal(b.RowData(), b.RowData() + b.ImageData().DataSize(), back.RowData()));
    std::vector<TColor> want, got;
    EXPECT_EQ(back.GetColors(got), b.GetColors(want));
    EXPECT_EQ(got, want);
  }
  // 5-6-5 pixels keep their masks through a load and a save.
  qtest::BmpFixture f;
  f.width = 2, f.height = 1, f.bits = 16, f.compression = 3;
  // The length is given because the data contains zero bytes, at which a plain literal would end.
  f.table = std::string("\x00\xF8\x00\x00\xE0\x07\x00\x00\x1F\x00\x00\x00", 12);
  f.pixels = std::string("\x00\xF8\x1F\x00", 4);
  plat::TMemoryStream in = KvStream(f.bytes());
  TkvBitmap b;
  b.loadFromStream(in);
  EXPECT_EQ(b.GetPixelFormat(), pf16bit);
  EXPECT_EQ(b.Info()->biCompression, kvBI_BITFIELDS);
  EXPECT_EQ(b.Info()->Masks[1], 0x07E0u);
  const std::string saved = KvSave(b);
  // The three masks of 4 bytes follow the 40-byte header and move the pixels from offset 54 to 66.
  EXPECT_EQ(KvLe32(saved, 10), 14u + 52);
  EXPECT_EQ(saved.substr(54, 12), f.table);
}

TEST(kvBitmap, DamagedAndOversizedBmpsAreRefused) {
  qtest::BmpFixture ok;
  ok.pixels = std::string(2 * 12, '\0');
  std::vector<std::pair<std::string, std::string>> cases;
  // Each case changes its own copy of the intact fixture, so its damage does not carry over into
  // the next.
  auto with = [&](const char* what, auto change) {
    qtest::BmpFixture f = ok;
    change(f);
    cases.emplace_back(what, f.bytes());
  };
  cases.emplace_back("empty", "");
  cases.emplace_back("truncated header", ok.bytes().substr(0, 30));
  with("pixels truncated", [](qtest::BmpFixture& f) { f.pixels.resize(20); });
  with("bit count 7", [](qtest::BmpFixture& f) { f.bits = 7; });
  with("RLE8", [](qtest::BmpFixture& f) { f.bits = 8, f.compression = 1, f.table = std::string(1024, '\0'); });
  // Eight bits can index at most 256 colours. The table really holds the 300 x 4 bytes it
  // announces, so the count is what is wrong, not missing data.
  with("300 colours", [](qtest::BmpFixture& f) { f.bits = 8, f.colorsUsed = 300, f.table = std::string(1200, '\0'); });
  with("offset past the end", [](qtest::BmpFixture& f) { f.offBits = 0x7FFFFFF0; });
  // INT32_MIN has no positive counterpart in 32 bits, so the usual negation of a negative height,
  // which marks rows stored from the top, would overflow.
  with("INT_MIN height", [](qtest::BmpFixture& f) { f.height = INT32_MIN; });
  // At 8192 bytes a row the header announces some 537 million bytes while only 24 follow.
  with("65535 square, little data", [](qtest::BmpFixture& f) { f.width = 65535, f.height = 65535, f.bits = 1; });
  with("wider than 65535", [](qtest::BmpFixture& f) { f.width = 65536, f.height = 1, f.bits = 1; });
  with("rows over the cap", [](qtest::BmpFixture& f) { f.width = 65535, f.height = 65535, f.bits = 32; });

  // The same bitmap receives all the bad files, so its size and pixel show that a failed load
  // changes nothing.
  TkvBitmap b = KvMake(2, 2, pf8bit);
  KvSetPx(b, 1, 1, 42);
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    plat::TMemoryStream in = KvStream(bytes);
    EXPECT_THROW(b.loadFromStream(in), gfx::EInvalidGraphic);
    EXPECT_EQ(b.width(), 2);
    EXPECT_EQ(KvPx(b, 1, 1), 42u);
  }
  // Wider than a surface takes, but a DIB holds it.
  qtest::BmpFixture wide;
  wide.width = 40000, wide.height = 2, wide.bits = 1;
  wide.table = std::string("\0\0\0\0\xFF\xFF\xFF\0", 8);
  // 40000 pixels take 5000 bytes a row. 0x55 is 01010101, so the odd columns hold 1, among them
  // the last, 39999.
  wide.pixels = std::string(2 * 5000, '\x55');
  plat::TMemoryStream in = KvStream(wide.bytes());
  b.loadFromStream(in);
  EXPECT_EQ(b.width(), 40000);
  EXPECT_EQ(KvPx(b, 39999, 0), 1u);
}

// --- Drawing -----------------------------------------------------------------------------------------------------------

// A monochrome bitmap: black (index 0) and white (index 1), the pixels given top row first.
TkvBitmap KvMono(const std::vector<std::string>& rows) {
  // The first row sets the width, so there must be at least one row and none longer than the
  // first.
  TkvBitmap b = KvMake(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), pf1bit);
  b.SetColors(std::vector<TColor>{gfx::clBlack, gfx::clWhite});
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::size_t x = 0; x < rows[y].size(); ++x) KvSetPx(b, int(x), int(y), rows[y][x] == '#' ? 0 : 1);
  return b;
}

TEST(kvBitmap, DrawsThroughItsRasterOperation) {
  const TColor red = RGB(255, 0, 0);
  TkvBitmap b = KvMono({"#.", ".#"});
  gfx::RasterCanvas plain(2, 2), transparent(2, 2), inverted(2, 2);
  // A red ground tells the three outcomes apart: overwritten, left alone or inverted.
  for (gfx::RasterCanvas* c : {&plain, &transparent, &inverted}) {
    c->setBrush(gfx::BrushDesc{red, gfx::bsSolid, nullptr});
    c->fillRect({0, 0, 2, 2});
  }
  b.draw(plain, {0, 0, 2, 2});
  EXPECT_EQ(plain.pixel(1, 0), gfx::clWhite);
  EXPECT_EQ(plain.pixel(0, 0), gfx::clBlack);
  // Transparent: SRCAND, so white leaves the canvas as it was and black draws black.
  b.setTransparent(true);
  b.draw(transparent, {0, 0, 2, 2});
  // White has all bits set, so white AND red stays red, while black AND red gives black.
  EXPECT_EQ(transparent.pixel(1, 0), red);
  EXPECT_EQ(transparent.pixel(0, 1), red);
  EXPECT_EQ(transparent.pixel(0, 0), gfx::clBlack);
  EXPECT_EQ(b.GetROPCode(), gfx::SRCCOPY) << "the bitmap's own operation is kept";
  // Another operation: NOTSRCCOPY.
  b.setTransparent(false);
  b.SetROP(0x33);
  b.draw(inverted, {0, 0, 2, 2});
  EXPECT_EQ(inverted.pixel(0, 0), gfx::clWhite);
  EXPECT_EQ(inverted.pixel(1, 0), gfx::clBlack);
}

TEST(kvBitmap, DrawsTheVisiblePartOfABitmapWiderThanASurface) {
  // 40000 x 4 at one bit; white but for columns 20010 to 20109, black.
  TkvBitmap b = KvMake(40000, 4, pf1bit);
  b.SetColors(std::vector<TColor>{gfx::clBlack, gfx::clWhite});
  // Sets all pixels to index 1, white, in one step; only the black columns are then written one by
  // one.
  std::fill(b.RowData(), b.RowData() + b.ImageData().DataSize(), 0xFF);
  for (int y = 0; y < 4; ++y)
    for (int x = 20010; x < 20110; ++x) KvSetPx(b, x, y, 0);

  // At its own scale, placed so that columns 20000 .. 20099 fall on the canvas.
  gfx::RasterCanvas canvas(100, 4);
  // The target is as wide as the bitmap, 40000, so nothing is scaled and canvas column x shows
  // bitmap column x + 20000: 9 is still white and 10 is the first black one.
  b.draw(canvas, {-20000, 0, 20000, 4});
  EXPECT_EQ(canvas.pixel(9, 2), gfx::clWhite);
  for (int x : {10, 50, 99}) EXPECT_EQ(canvas.pixel(x, 2), gfx::clBlack) << x;

  // Under a clip, only the clipped part is drawn.
  gfx::RasterCanvas clipped(100, 4);
  clipped.setBrush(gfx::BrushDesc{RGB(0, 0, 255), gfx::bsSolid, nullptr});
  clipped.fillRect({0, 0, 100, 4});
  clipped.intersectClip(gfx::Rect{50, 0, 100, 4});
  b.draw(clipped, {-20000, 0, 20000, 4});
  // Column 20 would show bitmap column 20020, which is black, so blue here proves that the clip
  // was kept.
  EXPECT_EQ(clipped.pixel(20, 2), RGB(0, 0, 255));
  EXPECT_EQ(clipped.pixel(60, 2), gfx::clBlack);

  // The whole of it, shrunk onto 400 pixels: the black band lands on pixel 200.
  gfx::RasterCanvas whole(400, 4);
  b.draw(whole, {0, 0, 400, 4});
  // Each pixel stands for 100 columns. Pixel 200 covers 20000 to 20099, of which 90 are black; 201
  // holds only the last ten and is not checked, and 202 is all white.
  EXPECT_EQ(whole.pixel(200, 1), gfx::clBlack);
  EXPECT_EQ(whole.pixel(150, 1), gfx::clWhite);
  EXPECT_EQ(whole.pixel(202, 1), gfx::clWhite);

  // A recording canvas gets the whole rectangle, sampled within the bitmap limits.
  gfx::Metafile mf(40000, 4);
  {
    gfx::RecordingCanvas rec(mf);
    EXPECT_NO_THROW(b.draw(rec, {0, 0, 40000, 4}));
  }
}

// --- Assignment --------------------------------------------------------------------------------------------------------

TEST(kvBitmap, AssignsFromAndToPictures) {
  // From a platform bitmap: pixels, format and palette.
  gfx::Bitmap src(3, 2, gfx::pf8bit);
  src.setPalette({RGB(0, 0, 0), RGB(200, 10, 10), gfx::clWhite});
  src.fill(gfx::clWhite);
  src.setPixel(2, 0, RGB(200, 10, 10));
  TkvBitmap b;
  // Set to something other than the plain copy so that the reset done by assign can be seen.
  b.SetROP(0x88);
  b.assign(src);
  EXPECT_EQ(b.GetPixelFormat(), pf8bit);
  EXPECT_EQ(b.GetROP(), 0xCC);
  std::vector<TColor> colors;
  ASSERT_EQ(b.GetColors(colors), 256);
  // Compared through the colour table, so the test does not depend on which index a colour was
  // given.
  EXPECT_EQ(colors[KvPx(b, 2, 0)], RGB(200, 10, 10));
  EXPECT_EQ(colors[KvPx(b, 0, 1)], gfx::clWhite);

  // From another picture: drawn first.
  gfx::Metafile mf(4, 4);
  {
    gfx::RecordingCanvas rec(mf);
    rec.setBrush(gfx::BrushDesc{RGB(0, 0, 255), gfx::bsSolid, nullptr});
    // Only the left two of four columns are painted; the pixel at (3, 3) checks that the rest
    // comes out white.
    rec.fillRect({0, 0, 2, 4});
  }
  TkvBitmap drawn;
  drawn.assign(mf);
  EXPECT_EQ(drawn.GetPixelFormat(), pf24bit);
  EXPECT_EQ(KvPx(drawn, 0, 0), 0x0000FFu) << "blue first: the rows store blue, green, red";
  EXPECT_EQ(KvPx(drawn, 3, 3), 0xFFFFFFu);

  // Into a platform bitmap: its format, its size, the pixels.
  gfx::Bitmap out;
  // assignTo reports by its result whether it can fill the target: a platform bitmap is taken,
  // while a metafile gives false, and the metafile's own assign then throws.
  EXPECT_TRUE(b.assignTo(out));
  EXPECT_EQ(out.pixelFormat(), gfx::pf8bit);
  EXPECT_EQ(out.width(), 3);
  EXPECT_EQ(out.pixel(2, 0), RGB(200, 10, 10));
  gfx::Metafile other;
  EXPECT_FALSE(b.assignTo(other));
  EXPECT_THROW(other.assign(b), gfx::EInvalidGraphicOperation);

  unsigned format = 0;
  EXPECT_THROW(b.SaveToClipboardFormat(format), gfx::EInvalidGraphicOperation);
}

}  // namespace kvbitmap_test
