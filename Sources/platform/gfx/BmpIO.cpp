/*
 * Converts BMP files to bitmaps and back, with a Dib as the form in between. On the way in,
 * ReadBmpAt checks the header fields, tables and data extent before copying the rows, and
 * DibToBitmap decodes them through DibPixelReader, scaling if asked. On the way out, BitmapToDib
 * packs the pixels for the bitmap's format, with PaletteMapper choosing entries for the indexed
 * ones, and WriteBmp puts the headers in front. A Dib's rows run bottom first and a Bitmap's top
 * first, so both conversions turn the row order round.
 */
#include "platform/gfx/BmpIO.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace gfx {

namespace {

constexpr std::uint32_t BI_RGB = 0, BI_BITFIELDS = 3;

// Bytes are joined by shifts, low byte first, so the result does not depend on the machine's byte
// order. Neither this nor U32 checks the range: the caller must know that the bytes are there.
std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

[[noreturn]] void Bad(const char* what) { throw EInvalidGraphic(std::string("Bitmap image is not valid: ") + what); }

// One channel through a mask: its value scaled to 0..255.
struct Channel {
  int shift = 0;
  int bits = 0;
  explicit Channel(std::uint32_t mask) {
    // An empty mask leaves bits at 0, which get() answers with 0. Going on would shift by 32,
    // which is undefined.
    if (mask == 0) return;
    shift = std::countr_zero(mask);
    bits = std::popcount(mask >> shift);
    // A ten-bit mask such as 0x3FF00000 starts with shift 20 and ends with shift 22 and 8 bits,
    // dropping the two lowest.
    if (bits > 8) {  // keep the top 8 bits
      shift += bits - 8;
      bits = 8;
    }
  }
  unsigned get(std::uint32_t v) const {
    if (bits == 0) return 0;
    unsigned max = (1u << bits) - 1;
    unsigned x = (v >> shift) & max;
    // Scales with rounding so that the largest value reaches 255: in 5 bits, 31 gives 255 and 16
    // gives (4080 + 15) / 31 = 132.
    return (x * 255 + max / 2) / max;
  }
};

void Put16(std::vector<std::uint8_t>& o, unsigned v) {
  o.push_back(static_cast<std::uint8_t>(v));
  o.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& o, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<TColor> StandardPalette(int bits) {
  std::vector<TColor> p;
  if (bits == 1) return {clBlack, clWhite};
  if (bits == 4) {
    static const TColor vga[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                                   0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    return {vga, vga + 16};
  }
  // Six levels a channel, 51 apart, run from 0 to 255 and give 216 colours.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) p.push_back(RGB(r * 51, g * 51, b * 51));
  // The greys fill the remaining 40 of 256 entries, from 6 to 248. Black and white are left out
  // because the cube already has them.
  for (int i = 0; i < 40; ++i) {
    unsigned v = static_cast<unsigned>((i + 1) * 255 / 41);
    p.push_back(RGB(v, v, v));
  }
  return p;
}

// Finds the palette entry nearest to a colour, remembering earlier answers. It refers to the
// caller's palette, which must outlive it and stay unchanged, or the remembered indexes would go
// stale.
class PaletteMapper {
public:
  explicit PaletteMapper(const std::vector<TColor>& pal) : FPal(pal) {}
  int index(TColor c) {
    // Images run in spans of one colour: the last answer is kept beside the cache.
    if (FHasLast && c == FLast) return FLastIndex;
    FHasLast = true;
    FLast = c;
    FLastIndex = lookUp(c);
    return FLastIndex;
  }

private:
  // Nearest means the smallest sum of squared channel differences. With black and white, grey 128
  // is 49152 from black and 48387 from white, so it becomes white. On a tie the lower index wins,
  // and an empty palette gives 0.
  int lookUp(TColor c) {
    auto it = FCache.find(c);
    if (it != FCache.end()) return it->second;
    int best = 0;
    long bestD = std::numeric_limits<long>::max();
    for (std::size_t i = 0; i < FPal.size(); ++i) {
      long dr = long(GetRValue(c)) - long(GetRValue(FPal[i]));
      long dg = long(GetGValue(c)) - long(GetGValue(FPal[i]));
      long db = long(GetBValue(c)) - long(GetBValue(FPal[i]));
      long d = dr * dr + dg * dg + db * db;
      if (d < bestD) {
        bestD = d;
        best = static_cast<int>(i);
        // An exact match cannot be beaten, so the search ends.
        if (d == 0) break;
      }
    }
    FCache.emplace(c, best);
    return best;
  }

  const std::vector<TColor>& FPal;
  std::unordered_map<TColor, int> FCache;
  bool FHasLast = false;
  TColor FLast = 0;
  int FLastIndex = 0;
};

}  // namespace

static Dib ReadBmpAt(std::span<const std::uint8_t> b, const DibLimits& limits, std::size_t& end);

Dib ReadBmp(std::span<const std::uint8_t> file, const DibLimits& limits) {
  std::size_t end = 0;
  return ReadBmpAt(file, limits, end);
}

// Parses the file and tells where its pixel data ends.
static Dib ReadBmpAt(std::span<const std::uint8_t> b, const DibLimits& limits, std::size_t& end) {
  // 14 bytes of file header and the smallest information header, 12 bytes, make 26. This covers
  // the fields read before the next size check and those of the short header, whose last byte is
  // at offset 25.
  if (b.size() < 14 + 12) Bad("file too short");
  if (b[0] != 'B' || b[1] != 'M') Bad("no BM signature");
  std::uint32_t offBits = U32(b, 10);
  std::uint32_t headerSize = U32(b, 14);
  bool core = headerSize == 12;
  if (!core && (headerSize < 40 || headerSize > 1024)) Bad("unknown header");
  // Together with the minimum of 40 for the longer headers, this guarantees 54 bytes, enough for
  // the last field read below, at offsets 46 to 49.
  if (14 + static_cast<std::uint64_t>(headerSize) > b.size()) Bad("header past the end of the file");

  Dib d;
  std::int64_t w, h;
  unsigned planes, bits;
  std::uint32_t compression = BI_RGB, colorsUsed = 0;
  if (core) {
    w = U16(b, 18);
    h = U16(b, 20);
    planes = U16(b, 22);
    bits = U16(b, 24);
  } else {
    w = static_cast<std::int32_t>(U32(b, 18));
    h = static_cast<std::int32_t>(U32(b, 22));
    planes = U16(b, 26);
    bits = U16(b, 28);
    compression = U32(b, 30);
    colorsUsed = U32(b, 46);
  }
  if (planes != 1) Bad("planes");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) Bad("bit count");
  // A negative height marks rows stored top first. The value is already 64-bit, so negating even
  // -2147483648 does not overflow.
  bool topDown = h < 0;
  if (topDown) h = -h;
  if (w <= 0 || h <= 0) Bad("size");
  // Width and height came from fields of at most 32 bits, so the 64-bit products here cannot
  // overflow even for the largest values a header can give.
  if (w > limits.maxSide || h > limits.maxSide || w * h > limits.maxPixels ||
      DibRowSize(w, static_cast<int>(bits)) * static_cast<std::uint64_t>(h) > limits.maxBytes)
    throw EInvalidGraphic("Bitmap is too large");
  if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bits == 16 || bits == 32)))
    Bad("unsupported compression");

  std::uint64_t at = 14 + static_cast<std::uint64_t>(headerSize);
  d.width = static_cast<int>(w);
  d.height = static_cast<int>(h);
  d.bitCount = static_cast<int>(bits);
  if (compression == BI_BITFIELDS) {
    // A header of 52 bytes or more contains the masks, at offset 54. A shorter one has them right
    // after it, which moves whatever follows by 12 bytes: with a 40-byte header the masks are at
    // 54 and the next part starts at 66.
    std::uint64_t maskAt = headerSize >= 52 ? 14 + 40 : at;
    if (headerSize < 52) at += 12;
    if (maskAt + 12 > b.size()) Bad("masks past the end of the file");
    d.bitfields = true;
    for (int i = 0; i < 3; ++i) d.masks[i] = U32(b, static_cast<std::size_t>(maskAt + 4 * i));
  }
  if (bits <= 8) {
    std::uint32_t maxColors = 1u << bits;
    // Zero stands for a full table, 256 colours at 8 bits. A shorter table is kept short, and
    // pixels that point past it are read as black later. The entries are blue, green, red, with a
    // fourth byte, ignored here, except after the 12-byte header.
    std::uint32_t n = colorsUsed == 0 ? maxColors : colorsUsed;
    if (n > maxColors) Bad("colour count");
    std::uint64_t entry = core ? 3 : 4;
    if (at + n * entry > b.size()) Bad("colour table past the end of the file");
    for (std::uint32_t i = 0; i < n; ++i) {
      std::size_t p = static_cast<std::size_t>(at + i * entry);
      d.colors.push_back(RGB(b[p + 2], b[p + 1], b[p]));
    }
  }
  std::uint64_t rowSize = d.rowSize();
  std::uint64_t need = rowSize * static_cast<std::uint64_t>(h);
  // The offset is compared with the size before the subtraction, which is unsigned and would wrap
  // round if the offset were larger.
  if (offBits < 14 + headerSize || offBits > b.size() || need > b.size() - offBits) Bad("pixel data truncated");
  d.rows.resize(static_cast<std::size_t>(need));
  end = static_cast<std::size_t>(offBits + need);
  for (std::int64_t r = 0; r < h; ++r) {
    // Whatever the file's order, the Dib gets the bottom row first: a top-down file of 3 rows is
    // copied in the order 2, 1, 0.
    std::int64_t from = topDown ? h - 1 - r : r;  // stored bottom row first
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(offBits + from * rowSize), rowSize,
                d.rows.begin() + static_cast<std::ptrdiff_t>(r * rowSize));
  }
  return d;
}

Dib ReadBmp(plat::TStream& in, const DibLimits& limits) {
  std::int64_t start = in.Position();
  // The limit is cut to 2^40 before the margin is added, so a huge limit overflows neither the sum
  // nor the signed cast.
  std::uint64_t cap = std::min<std::uint64_t>(limits.maxBytes, std::uint64_t{1} << 40) + (1 << 20);
  std::string data = ReadStreamBytes(in, static_cast<std::int64_t>(cap));
  std::size_t end = 0;
  Dib d = ReadBmpAt(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
                    limits, end);
  // Reading may have taken bytes beyond the picture, so the stream is put back to the end of the
  // pixel data: a picture of 70 bytes starting at position 100 leaves it at 170.
  in.SetPosition(start + static_cast<std::int64_t>(end));
  return d;
}

// The colours and rows are borrowed, so the Dib must outlive the view and its vectors must not be
// resized meanwhile. The masks are copied.
DibView::DibView(const Dib& d)
    : width(d.width), height(d.height), bitCount(d.bitCount), bitfields(d.bitfields), colors(d.colors), rows(d.rows) {
  std::copy(std::begin(d.masks), std::end(d.masks), masks);
}

bool DibView::valid() const {
  if (width <= 0 || height <= 0) return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    return false;
  // Dividing avoids a product that could overflow. A 10-pixel row at 8 bits takes 12 bytes, so two
  // rows need 24: 23 / 2 is 11 and fails, 24 / 2 is 12 and passes.
  return rows.size() / static_cast<std::uint64_t>(height) >= DibRowSize(width, bitCount);
}

void WriteBmp(const DibView& d, plat::TStream& out) {
  if (d.width <= 0 || d.height <= 0) throw EInvalidGraphicOperation("Cannot save an empty bitmap");
  if (!d.valid()) throw EInvalidGraphicOperation("Bitmap rows missing");
  std::size_t rowSize = d.rowSize();
  // The table is written full whatever the palette holds: 8, 64 or 1024 bytes for 1, 4 or 8 bits.
  std::uint32_t tableSize = d.bitCount <= 8 ? 4u << d.bitCount : 0;
  // Counts all that lies between the file header and the pixels, so that 14 more gives the pixel
  // offset written below. The size field of the information header itself stays 40, with the masks
  // after it, which is where ReadBmpAt looks for them with a header that short.
  std::uint32_t headerSize = 40 + tableSize + (d.bitfields ? 12 : 0);
  std::uint64_t imageSize = static_cast<std::uint64_t>(rowSize) * static_cast<std::uint64_t>(d.height);
  // The file size is stored in 32 bits; the sum is made in 64 so that a larger one is noticed
  // here.
  if (14 + headerSize + imageSize > 0xFFFFFFFFu) throw EInvalidGraphicOperation("Bitmap too large for a BMP file");
  std::vector<std::uint8_t> h;
  h.reserve(14 + headerSize);
  h.push_back('B');
  h.push_back('M');
  Put32(h, static_cast<std::uint32_t>(14 + headerSize + imageSize));
  Put32(h, 0);
  Put32(h, 14 + headerSize);
  Put32(h, 40);
  Put32(h, static_cast<std::uint32_t>(d.width));
  // The positive height tells readers that the rows are bottom first, as they are held.
  Put32(h, static_cast<std::uint32_t>(d.height));
  Put16(h, 1);
  Put16(h, static_cast<unsigned>(d.bitCount));
  Put32(h, d.bitfields ? BI_BITFIELDS : BI_RGB);
  // One of these zeros is the colour count, which ReadBmpAt takes as a full table, matching the
  // padded one written below.
  for (int i = 0; i < 5; ++i) Put32(h, 0);
  if (d.bitfields)
    for (std::uint32_t m : d.masks) Put32(h, m);
  if (d.bitCount <= 8) {
    for (std::size_t i = 0; i < (std::size_t{1} << d.bitCount); ++i) {
      TColor c = i < d.colors.size() ? d.colors[i] : clBlack;
      h.push_back(static_cast<std::uint8_t>(GetBValue(c)));
      h.push_back(static_cast<std::uint8_t>(GetGValue(c)));
      h.push_back(static_cast<std::uint8_t>(GetRValue(c)));
      h.push_back(0);
    }
  }
  out.WriteBuffer(h.data(), static_cast<std::int64_t>(h.size()));
  // Writes exactly the rows of the picture; a view may hold more bytes than that.
  out.WriteBuffer(d.rows.data(), static_cast<std::int64_t>(imageSize));
}

namespace {

// Reads the colour of pixel x of a row of a view.
class DibPixelReader {
public:
  // Keeps a reference to the view, which must outlive the reader. Without bit fields the masks are
  // set to the usual layouts, so one path in at() serves both kinds of 16- and 32-bit pixels.
  explicit DibPixelReader(const DibView& d) : FDib(d) {
    std::uint32_t masks[3] = {d.masks[0], d.masks[1], d.masks[2]};
    if (!d.bitfields) {
      if (d.bitCount == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
      } else {
        masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
      }
    }
    // Judged by the masks and not by the flag: a file that spells out the 5-5-5 masks also becomes
    // a pf15bit bitmap, and other 16-bit layouts become pf16bit.
    FStandard555 = d.bitCount == 16 && masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F;
    FRed = Channel(masks[0]);
    FGreen = Channel(masks[1]);
    FBlue = Channel(masks[2]);
  }
  bool standard555() const { return FStandard555; }
  TColor at(const std::uint8_t* row, int x) const {
    switch (FDib.bitCount) {
      // The leftmost pixel sits in the highest bits of its byte. At 1 bit, pixel 10 is in byte 1,
      // shifted down by 5; at 4 bits, pixel 3 is the low half of byte 1.
      case 1: return index((row[x / 8] >> (7 - x % 8)) & 1);
      case 4: return index((row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F);
      case 8: return index(row[x]);
      case 24: {
        const std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 3;
        return RGB(p[2], p[1], p[0]);
      }
      default: {
        std::uint32_t v = FDib.bitCount == 16
                              ? static_cast<std::uint32_t>(row[x * 2] | (row[x * 2 + 1] << 8))
                              : (static_cast<std::uint32_t>(row[x * 4]) | (row[x * 4 + 1] << 8) |
                                 (row[x * 4 + 2] << 16) | (static_cast<std::uint32_t>(row[x * 4 + 3]) << 24));
        return RGB(FRed.get(v), FGreen.get(v), FBlue.get(v));
      }
    }
  }

private:
  // An index past a short colour table gives black, the colour WriteBmp pads the table with.
  TColor index(unsigned i) const { return i < FDib.colors.size() ? FDib.colors[i] : clBlack; }

  const DibView& FDib;
  Channel FRed{0}, FGreen{0}, FBlue{0};
  bool FStandard555 = false;
};

}  // namespace

Bitmap DibToBitmap(const DibView& d) { return DibToBitmap(d, Rect{0, 0, d.width, d.height}, d.width, d.height); }

Bitmap DibToBitmap(const DibView& d, const Rect& src, int w, int h) {
  if (!d.valid()) throw EInvalidGraphic("Bitmap image is not valid: rows missing");
  // A part that sticks out of the picture is refused, not clipped: its intersection with the
  // picture then differs from it.
  Rect part = src.intersected(Rect{0, 0, d.width, d.height});
  if (part != src || src.isEmpty() || w <= 0 || h <= 0) throw EInvalidGraphic("Bitmap part is not valid");
  DibPixelReader reader(d);
  PixelFormat f = d.bitCount == 1 ? pf1bit : d.bitCount == 4 ? pf4bit : d.bitCount == 8 ? pf8bit
                : d.bitCount == 24 ? pf24bit : d.bitCount == 32 ? pf32bit
                : reader.standard555() ? pf15bit : pf16bit;
  // The constructor refuses a size beyond the bitmap limits before the column table is allocated.
  Bitmap bmp(w, h, f);
  if (d.bitCount <= 8) bmp.setPalette(std::vector<TColor>(d.colors.begin(), d.colors.end()));
  std::size_t rowSize = d.rowSize();
  const std::int64_t sw = src.width(), sh = src.height();
  // The source column of each target column: the pixel under the target pixel's centre.
  std::vector<int> column(static_cast<std::size_t>(w));
  // Doubling both sides keeps the half-pixel centre in integers. Shrinking 4 columns to 2 takes
  // columns 1 and 3, and stretching 2 to 4 takes 0, 0, 1, 1. Equal sizes give x itself, and the
  // result stays below the source width, so no clamp is needed.
  for (int x = 0; x < w; ++x) column[x] = src.left + static_cast<int>((2 * std::int64_t{x} + 1) * sw / (2 * std::int64_t{w}));
  for (int y = 0; y < h; ++y) {
    int sy = src.top + static_cast<int>((2 * std::int64_t{y} + 1) * sh / (2 * std::int64_t{h}));
    const std::uint8_t* row = d.rows.data() + static_cast<std::size_t>(d.height - 1 - sy) * rowSize;
    std::uint32_t* dst = bmp.scanLine(y);
    // Pixels are made opaque: the fourth byte of a 32-bit pixel is not carried over as alpha.
    for (int x = 0; x < w; ++x) dst[x] = 0xFF000000u | ColorToPixel(reader.at(row, column[x]));
  }
  bmp.markDirty();
  return bmp;
}

Dib UniformDib(int w, int h, TColor color, const std::vector<TColor>& palette) {
  Dib d;
  d.width = w;
  d.height = h;
  d.bitCount = 8;
  if (w <= 0 || h <= 0) return d;
  d.colors = palette;
  // Cut before the lookup, so that the index found fits in the byte it is stored in.
  if (d.colors.size() > 256) d.colors.resize(256);
  const std::size_t rowSize = d.rowSize();
  // Starts from zero so that the bytes padding a row, which the fill below does not reach, have a
  // fixed value.
  d.rows.assign(rowSize * static_cast<std::size_t>(h), 0);
  const auto idx = static_cast<std::uint8_t>(PaletteMapper(d.colors).index(color));
  for (int y = 0; y < h; ++y) std::fill_n(d.rows.data() + static_cast<std::size_t>(y) * rowSize, w, idx);
  return d;
}

namespace {

// A row of AWidth pixels of palette entry AIndex at ABits (1, 4 or 8) a pixel; the bytes beyond stay as they are.
void FillIndexRow(std::uint8_t* ARow, int ABits, int AWidth, unsigned AIndex) {
  const auto width = static_cast<std::size_t>(AWidth);
  if (ABits == 8) {
    std::memset(ARow, static_cast<int>(AIndex & 0xFF), width);
  } else if (ABits == 4) {
    // The entry is doubled into both halves of the byte: entry 5 gives 0x55. With an odd width the
    // last pixel goes in the high half and the low half is zero.
    std::memset(ARow, static_cast<int>(((AIndex & 0xF) << 4) | (AIndex & 0xF)), width / 2);
    if (width % 2) ARow[width / 2] = static_cast<std::uint8_t>((AIndex & 0xF) << 4);
  } else {
    const int byte = (AIndex & 1) ? 0xFF : 0;
    std::memset(ARow, byte, width / 8);
    // Keeps the leading bits of the last byte: for width 11, 3 pixels remain, 0xFF00 >> 3 is
    // 0x1FE0 and its low byte 0xE0 has the top three bits set.
    if (width % 8) ARow[width / 8] = static_cast<std::uint8_t>(byte & (0xFF00 >> (width % 8)));
  }
}

}  // namespace

Dib BitmapToDib(const Bitmap& bmp) {
  Dib d;
  d.width = bmp.width();
  d.height = bmp.height();
  switch (bmp.pixelFormat()) {
    case pf1bit: d.bitCount = 1; break;
    case pf4bit: d.bitCount = 4; break;
    case pf8bit: d.bitCount = 8; break;
    case pf15bit: d.bitCount = 16; break;
    case pf16bit:
      d.bitCount = 16;
      d.bitfields = true;
      // Masks are needed because 16-bit pixels without them are read as 5-5-5.
      d.masks[0] = 0xF800, d.masks[1] = 0x07E0, d.masks[2] = 0x001F;
      break;
    case pf32bit: d.bitCount = 32; break;
    default: d.bitCount = 24; break;
  }
  // An empty bitmap keeps its depth and masks but gets no rows, which valid() reports.
  if (d.width <= 0 || d.height <= 0) return d;
  std::size_t rowSize = d.rowSize();
  d.rows.assign(rowSize * static_cast<std::size_t>(d.height), 0);
  if (d.bitCount <= 8) {
    std::size_t maxColors = std::size_t{1} << d.bitCount;
    d.colors = bmp.palette();
    if (d.colors.size() > maxColors) d.colors.resize(maxColors);
    if (d.colors.empty()) {
      // The colours in the order met, until there are more than the palette holds. A row that repeats the row
      // above adds nothing, nor a pixel of the colour before it; a few colours are found in the list itself, more
      // in a set.
      std::unordered_set<std::uint32_t> seen;
      // Tells whether a colour was met before. From the ninth colour on, the set is filled once
      // from the list and then each call also adds the colour it asks about, so the caller must
      // append to the list whatever is reported new, or the two would part.
      const auto known = [&](std::uint32_t c) {
        if (d.colors.size() <= 8)
          return std::find(d.colors.begin(), d.colors.end(), PixelToColor(c)) != d.colors.end();
        if (seen.empty())
          for (const TColor k : d.colors) seen.insert(ColorToPixel(k));
        return !seen.insert(c).second;
      };
      const std::size_t rawBytes = static_cast<std::size_t>(d.width) * 4;
      const std::uint32_t* above = nullptr;
      for (int y = 0; y < d.height && d.colors.size() <= maxColors; ++y) {
        const std::uint32_t* raw = bmp.scanLine(y);
        if (above && std::memcmp(raw, above, rawBytes) == 0) continue;
        above = raw;
        // The alpha is cut off so that pixels differing in alpha alone count as one colour.
        std::uint32_t last = raw[0] & 0xFFFFFFu;
        if (!known(last)) d.colors.push_back(PixelToColor(last));
        for (int x = 1; x < d.width; ++x) {
          const std::uint32_t c = raw[x] & 0xFFFFFFu;
          if (c == last) continue;
          last = c;
          if (known(c)) continue;
          d.colors.push_back(PixelToColor(c));
          if (d.colors.size() > maxColors) break;
        }
      }
      // The scan stops one colour past the limit, so 17 colours at 4 bits is enough to know that
      // the exact palette will not fit.
      if (d.colors.size() > maxColors) d.colors = StandardPalette(d.bitCount);
    }
  }
  // The palette must be final here, since the mapper remembers its answers.
  PaletteMapper mapper(d.colors);
  // One row of the bitmap at a time, a row that repeats the row above or is one colour made whole (a scan's
  // margins, a tile array's empty tiles). The pixels are read from the surface as they are, no row of colours made
  // first; a direct format goes as unpremultiplied ARGB, each format in a loop of its own.
  std::vector<std::uint32_t> line(d.bitCount > 8 ? static_cast<std::size_t>(d.width) : 0);
  const std::size_t rawBytes = static_cast<std::size_t>(d.width) * 4;
  const std::uint32_t* previousRaw = nullptr;
  const std::uint8_t* previousRow = nullptr;
  for (int y = 0; y < d.height; ++y) {
    std::uint8_t* row = d.rows.data() + static_cast<std::size_t>(d.height - 1 - y) * rowSize;
    const std::uint32_t* raw = bmp.scanLine(y);
    // The source row above is compared whole, alpha included, and its packed row is then copied
    // with its padding. Both pointers stay good because neither the surface nor the rows are
    // reallocated in this loop.
    if (previousRaw && std::memcmp(raw, previousRaw, rawBytes) == 0) {
      std::memcpy(row, previousRow, rowSize);
      previousRaw = raw;
      previousRow = row;
      continue;
    }
    previousRaw = raw;
    previousRow = row;
    if (d.bitCount <= 8) {
      // Comparing the row with itself one pixel further on tests every neighbouring pair at once:
      // equal means one value throughout. For 4 pixels, 12 bytes are compared.
      if (d.width == 1 || std::memcmp(raw, raw + 1, rawBytes - 4) == 0) {
        FillIndexRow(row, d.bitCount, d.width, static_cast<unsigned>(mapper.index(PixelToColor(raw[0]))));
        continue;
      }
      // A pixel's palette entry is looked up only when its colour differs from the pixel before (only the colour
      // counts: pixel() leaves out the alpha of the premultiplied pixel); the entries of a byte are gathered and
      // the byte written once.
      const int bits = d.bitCount, perByte = 8 / bits;
      std::uint32_t last = raw[0] & 0xFFFFFFu;
      unsigned index = static_cast<unsigned>(mapper.index(PixelToColor(last)));
      unsigned gathered = 0;
      int count = 0;
      std::uint8_t* out = row;
      for (int x = 0; x < d.width; ++x) {
        const std::uint32_t c = raw[x] & 0xFFFFFFu;
        if (c != last) {
          last = c;
          index = static_cast<unsigned>(mapper.index(PixelToColor(c)));
        }
        // The first pixel ends up in the highest bits, as DibPixelReader expects. At 4 bits,
        // entries 5, 6, 7 give 0x56 and then, through the shift after the loop, 0x70.
        gathered = (gathered << bits) | index;
        if (++count == perByte) {
          *out++ = static_cast<std::uint8_t>(gathered);
          gathered = 0;
          count = 0;
        }
      }
      if (count) *out = static_cast<std::uint8_t>(gathered << (8 - count * bits));
      continue;
    }
    // Direct formats get colours with the premultiplication undone, whereas the indexed ones above
    // matched the stored values.
    bmp.rowPixelsARGB(y, line.data());
    const std::uint32_t* argb = line.data();
    if (d.bitCount == 32) {
      // On a little-endian machine an ARGB value already lies in memory as blue, green, red,
      // alpha, the order of the file. Other machines rewrite it byte by byte.
      std::memcpy(row, argb, rawBytes);
      if constexpr (std::endian::native != std::endian::little)
        for (int x = 0; x < d.width; ++x)
          for (int i = 0; i < 4; ++i) row[x * 4 + i] = static_cast<std::uint8_t>(argb[x] >> (8 * i));
    } else if (d.bitCount == 24) {
      for (int x = 0; x < d.width; ++x) {
        row[x * 3] = static_cast<std::uint8_t>(argb[x]);
        row[x * 3 + 1] = static_cast<std::uint8_t>(argb[x] >> 8);
        row[x * 3 + 2] = static_cast<std::uint8_t>(argb[x] >> 16);
      }
    } else {
      // 5-6-5 with bit fields, else 5-5-5.
      const int greenBits = d.bitfields ? 6 : 5;
      for (int x = 0; x < d.width; ++x) {
        const unsigned r = (argb[x] >> 16) & 0xFF, g = (argb[x] >> 8) & 0xFF, b = argb[x] & 0xFF;
        // Low bits are dropped, not rounded. Red 255, green 128, blue 8 gives 0xFC01 in 5-6-5 and
        // 0x7E01 in 5-5-5, where green has one bit less and red moves down by one.
        const unsigned v = ((r >> 3) << (5 + greenBits)) | ((g >> (8 - greenBits)) << 5) | (b >> 3);
        row[x * 2] = static_cast<std::uint8_t>(v);
        row[x * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
      }
    }
  }
  return d;
}

}  // namespace gfx
