/*
 * Builds a complete TrueType font in memory from glyph outlines, so that tests need no font file.
 * BuildTTF first turns the glyphs into outline data and offsets, gathering the code map, the
 * bounding box and the maxima on the way; the header and metrics tables then take their values
 * from these. The tables gather in a map sorted by tag, from which the directory and the file body
 * are written in the same order. The checksum adjustment comes last because it covers the whole
 * file. Numbers are big-endian throughout.
 */
#include "TTFWriter.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>

namespace qtest {

namespace {

using Bytes = std::vector<uint8_t>;

// Keeps only the low byte, which U16 relies on when it passes its whole value.
void U8(Bytes& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
void U16(Bytes& b, uint32_t v)
{
  U8(b, v >> 8);
  U8(b, v);
}
void U32(Bytes& b, uint32_t v)
{
  U16(b, v >> 16);
  U16(b, v & 0xFFFF);
}
// Negative values go out in two's complement: -2 becomes FF FE.
void I16(Bytes& b, int v) { U16(b, static_cast<uint16_t>(static_cast<int16_t>(v))); }

// Sums big-endian 32-bit words modulo 2^32 and counts missing bytes at the end as 0, so a table
// gives the same sum with or without its padding. The bytes 01 02 03 04 05 give 0x01020304 +
// 0x05000000 = 0x06020304.
uint32_t CheckSum(const Bytes& b)
{
  uint32_t sum = 0;
  for (size_t i = 0; i < b.size(); i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < b.size() ? b[i + k] : 0);
    sum += word;
  }
  return sum;
}

struct Box {
  int XMin = 0, YMin = 0, XMax = 0, YMax = 0;
};

Box BoxOf(const TTFGlyph& g)
{
  Box box;
  bool any = false;
  for (const auto& c : g.Contours)
    for (const TTFPoint& p : c) {
      // The first point sets the box; starting from zeros would stretch it to the origin.
      // Off-curve control points count too, and a glyph without points keeps the zero box.
      if (!any) box = {p.X, p.Y, p.X, p.Y};
      box = {std::min(box.XMin, int(p.X)), std::min(box.YMin, int(p.Y)), std::max(box.XMax, int(p.X)),
             std::max(box.YMax, int(p.Y))};
      any = true;
    }
  return box;
}

// A simple glyph: every coordinate stored as a 16-bit delta, no instructions.
Bytes GlyphData(const TTFGlyph& g)
{
  Bytes b;
  // A blank glyph has no data at all, so its start and end offsets in loca are equal.
  if (g.Contours.empty()) return b;
  const Box box = BoxOf(g);
  I16(b, int(g.Contours.size()));
  I16(b, box.XMin);
  I16(b, box.YMin);
  I16(b, box.XMax);
  I16(b, box.YMax);
  // Contours are stored by the index of their last point, counted through the glyph: 4 and 3
  // points give 3 and 6.
  int last = -1;
  for (const auto& c : g.Contours) {
    last += int(c.size());
    U16(b, uint32_t(last));
  }
  U16(b, 0);
  // Only the on-curve bit is set. The short and repeat bits stay clear, which is what makes a
  // reader expect 16-bit deltas. All flags come first, then all x, then all y.
  for (const auto& c : g.Contours)
    for (const TTFPoint& p : c) U8(b, p.OnCurve ? 1 : 0);
  // The deltas run on across contours; the position is not reset at the start of one.
  int x = 0, y = 0;
  for (const auto& c : g.Contours)
    for (const TTFPoint& p : c) {
      I16(b, p.X - x);
      x = p.X;
    }
  for (const auto& c : g.Contours)
    for (const TTFPoint& p : c) {
      I16(b, p.Y - y);
      y = p.Y;
    }
  // Kept even because loca stores offsets divided by 2.
  if (b.size() % 2) U8(b, 0);
  return b;
}

Bytes NameTable(const std::string& family)
{
  const std::pair<int, std::string> names[] = {{1, family}, {2, "Regular"}, {4, family + " Regular"},
                                               {6, "QuorvexTest-Regular"}};
  Bytes strings;
  Bytes b;
  U16(b, 0);
  U16(b, std::size(names));
  // The strings start after the 6-byte header and four 12-byte records, at 54.
  U16(b, uint32_t(6 + 12 * std::size(names)));
  for (const auto& [id, text] : names) {
    U16(b, 3);
    U16(b, 1);
    U16(b, 0x409);
    U16(b, uint32_t(id));
    U16(b, uint32_t(text.size() * 2));
    U16(b, uint32_t(strings.size()));
    // Each char becomes one 16-bit unit, so the name should be plain ASCII. The length above is
    // therefore twice the text's size.
    for (char c : text) U16(strings, uint8_t(c));
  }
  b.insert(b.end(), strings.begin(), strings.end());
  return b;
}

// Format 4: one segment per mapped character, then the closing segment.
Bytes CmapTable(const std::map<uint16_t, uint16_t>& codes)
{
  // The map yields the codes in ascending order, which format 4 needs because readers search the
  // segments by bisection.
  std::vector<std::pair<uint16_t, uint16_t>> segments(codes.begin(), codes.end());
  segments.emplace_back(0xFFFF, 0);
  const uint32_t segCount = uint32_t(segments.size());
  // Becomes twice the largest power of two not above the segment count. Eight segments (seven
  // characters and the closing one) give 16 with selector 3, and the remainder written below is 0.
  uint32_t searchRange = 2, entrySelector = 0;
  while (searchRange * 2 <= segCount * 2) {
    searchRange *= 2;
    ++entrySelector;
  }
  Bytes sub;
  U16(sub, 4);
  // Seven 16-bit header fields and the 16-bit pad make 16 bytes, and each segment adds one 16-bit
  // entry to four arrays.
  U16(sub, 16 + 8 * segCount);
  U16(sub, 0);
  U16(sub, segCount * 2);
  U16(sub, searchRange);
  U16(sub, entrySelector);
  U16(sub, segCount * 2 - searchRange);
  // End codes, and start codes after the pad; they are equal because a segment covers one
  // character.
  for (const auto& s : segments) U16(sub, s.first);
  U16(sub, 0);
  for (const auto& s : segments) U16(sub, s.first);
  // A reader adds the delta to the code modulo 65536. For 'H' (72) as glyph 1 it is 65465, and 72
  // + 65465 wraps to 1. The closing 1 takes 0xFFFF to glyph 0.
  for (const auto& s : segments) U16(sub, s.first == 0xFFFF ? 1 : uint16_t(s.second - s.first));
  for (size_t i = 0; i < segments.size(); ++i) U16(sub, 0);
  Bytes b;
  U16(b, 0);
  U16(b, 1);
  U16(b, 3);
  U16(b, 1);
  // The subtable follows the 4-byte header and this single 8-byte record.
  U32(b, 12);
  b.insert(b.end(), sub.begin(), sub.end());
  return b;
}

}  // namespace

std::vector<uint8_t> BuildTTF(const TTFFontInfo& info, const std::vector<TTFGlyph>& glyphs)
{
  const int em = info.UnitsPerEm;
  std::vector<TTFGlyph> all;
  // Glyph 0 is the one shown for unmapped characters, so the caller's glyphs are numbered from 1.
  all.push_back({0, uint16_t(em / 2), {{{50, 0}, {50, 700}, {450, 700}, {450, 0}}}});
  all.insert(all.end(), glyphs.begin(), glyphs.end());
  if (all.size() > 0xFFFF) throw std::runtime_error("too many glyphs for a TrueType font");

  Bytes glyf, loca;
  std::map<uint16_t, uint16_t> codes;
  Box fontBox;
  size_t maxPoints = 0, maxContours = 0;
  uint16_t maxAdvance = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    // Recorded before the data is appended, as half the offset. Sixteen bits limit the glyph data
    // to 131070 bytes.
    U16(loca, uint32_t(glyf.size() / 2));
    const Bytes data = GlyphData(all[i]);
    glyf.insert(glyf.end(), data.begin(), data.end());
    // Code 0 leaves a glyph unmapped; when a code repeats, the later glyph wins.
    if (all[i].Code) codes[all[i].Code] = uint16_t(i);
    const Box box = BoxOf(all[i]);
    fontBox = {std::min(fontBox.XMin, box.XMin), std::min(fontBox.YMin, box.YMin),
               std::max(fontBox.XMax, box.XMax), std::max(fontBox.YMax, box.YMax)};
    size_t points = 0;
    for (const auto& c : all[i].Contours) points += c.size();
    maxPoints = std::max(maxPoints, points);
    maxContours = std::max(maxContours, all[i].Contours.size());
    maxAdvance = std::max(maxAdvance, all[i].Advance);
  }
  // One entry more than there are glyphs, since a glyph's length is the difference between
  // neighbouring offsets.
  U16(loca, uint32_t(glyf.size() / 2));
  const uint32_t numGlyphs = uint32_t(all.size());

  std::map<std::string, Bytes> tables;
  // References into a std::map stay valid while further tables are inserted.
  Bytes& head = tables["head"];
  U32(head, 0x00010000);
  U32(head, 0x00010000);
  U32(head, 0);  // checkSumAdjustment, set below
  U32(head, 0x5F0F3CF5);
  U16(head, 0x000B);
  U16(head, uint32_t(em));
  for (int i = 0; i < 4; ++i) U32(head, 0);  // created, modified
  I16(head, fontBox.XMin);
  I16(head, fontBox.YMin);
  I16(head, fontBox.XMax);
  I16(head, fontBox.YMax);
  U16(head, 0);
  U16(head, 8);
  I16(head, 2);
  I16(head, 0);  // short loca offsets
  I16(head, 0);

  Bytes& hhea = tables["hhea"];
  U32(hhea, 0x00010000);
  I16(hhea, info.Ascender);
  I16(hhea, info.Descender);
  I16(hhea, 0);
  U16(hhea, maxAdvance);
  I16(hhea, fontBox.XMin);
  I16(hhea, 0);
  I16(hhea, fontBox.XMax);
  I16(hhea, 1);
  I16(hhea, 0);
  I16(hhea, 0);
  for (int i = 0; i < 4; ++i) I16(hhea, 0);
  I16(hhea, 0);
  // Equal to the glyph count, so hmtx must hold a full advance and bearing pair for every glyph.
  U16(hhea, numGlyphs);

  Bytes& maxp = tables["maxp"];
  U32(maxp, 0x00010000);
  U16(maxp, numGlyphs);
  U16(maxp, uint32_t(maxPoints));
  U16(maxp, uint32_t(maxContours));
  U16(maxp, 0);
  U16(maxp, 0);
  U16(maxp, 2);
  for (int i = 0; i < 8; ++i) U16(maxp, 0);

  Bytes& os2 = tables["OS/2"];
  U16(os2, 4);
  I16(os2, em / 2);
  U16(os2, 400);
  U16(os2, 5);
  U16(os2, 0);
  for (int v : {em / 2, em / 2, 0, em / 10, em / 2, em / 2, 0, em / 3}) I16(os2, v);  // sub- and superscripts
  I16(os2, em / 20);  // strike-out size and position
  I16(os2, em / 4);
  I16(os2, 0);
  for (uint8_t p : info.Panose) U8(os2, p);
  for (int i = 0; i < 4; ++i) U32(os2, i == 0 ? 1 : 0);
  for (char c : std::string("QVTX")) U8(os2, uint8_t(c));
  U16(os2, 0x40);
  U16(os2, codes.empty() ? 0 : codes.begin()->first);
  U16(os2, codes.empty() ? 0 : codes.rbegin()->first);
  I16(os2, info.Ascender);
  I16(os2, info.Descender);
  I16(os2, 0);
  // The descent here is unsigned and counts downwards, so a Descender of -200 is stored as 200.
  U16(os2, uint16_t(std::abs(int(info.Ascender))));
  U16(os2, uint16_t(std::abs(int(info.Descender))));
  U32(os2, 1);
  U32(os2, 0);
  I16(os2, em / 2);
  I16(os2, em * 7 / 10);
  U16(os2, 0);
  U16(os2, ' ');
  U16(os2, 1);

  tables["cmap"] = CmapTable(codes);
  tables["glyf"] = glyf;
  tables["loca"] = loca;
  Bytes& hmtx = tables["hmtx"];
  // Must follow the same order as glyf and loca, since the glyph number is the index here too.
  for (const TTFGlyph& g : all) {
    U16(hmtx, g.Advance);
    I16(hmtx, BoxOf(g).XMin);
  }
  tables["name"] = NameTable(info.Family);
  Bytes& post = tables["post"];
  U32(post, 0x00030000);
  U32(post, 0);
  I16(post, -em / 10);
  I16(post, em / 20);
  for (int i = 0; i < 5; ++i) U32(post, 0);

  // The table directory (tags sorted as std::map keeps them), then the tables, each padded to 4 bytes.
  Bytes file;
  const uint32_t count = uint32_t(tables.size());
  // Ten tables give a search range of 8, written as 128, with selector 3 and a remainder of 160 -
  // 128 = 32. The first table then starts at 12 + 160 = 172.
  uint32_t searchRange = 1, entrySelector = 0;
  while (searchRange * 2 <= count) {
    searchRange *= 2;
    ++entrySelector;
  }
  U32(file, 0x00010000);
  U16(file, count);
  U16(file, searchRange * 16);
  U16(file, entrySelector);
  U16(file, count * 16 - searchRange * 16);
  uint32_t offset = 12 + 16 * count;
  size_t headOffset = 0;
  for (const auto& [tag, data] : tables) {
    for (char c : tag) U8(file, uint8_t(c));
    U32(file, CheckSum(data));
    U32(file, offset);
    // The directory holds the true length, while the offset moves on by the padded one: 54 bytes
    // advance it by 56.
    U32(file, uint32_t(data.size()));
    if (tag == "head") headOffset = offset;
    offset += uint32_t((data.size() + 3) / 4 * 4);
  }
  for (const auto& [tag, data] : tables) {
    file.insert(file.end(), data.begin(), data.end());
    while (file.size() % 4) file.push_back(0);
  }
  // Summed while the field is still 0, so that with the adjustment the whole file sums to
  // 0xB1B0AFBA. The head entry in the directory keeps the checksum taken with 0.
  const uint32_t adjust = 0xB1B0AFBA - CheckSum(file);
  // The field lies 8 bytes into head, after two 32-bit values.
  for (int k = 0; k < 4; ++k) file[headOffset + 8 + k] = uint8_t(adjust >> (24 - 8 * k));
  return file;
}

std::vector<TTFGlyph> TTFSampleGlyphs()
{
  using C = std::vector<TTFPoint>;
  // Points marked false are quadratic control points. The inner ring of 'Q' runs opposite to the
  // outer one, so a non-zero winding fill leaves it open. 'Q' and 'y' reach below the baseline.
  return {
      {'H', 700, {C{{80, 0}, {80, 700}, {180, 700}, {180, 400}, {520, 400}, {520, 700}, {620, 700}, {620, 0},
                    {520, 0}, {520, 300}, {180, 300}, {180, 0}}}},
      // An outer and an inner ring of quadratic arcs, and a tail.
      {'Q', 760, {C{{380, 720}, {700, 720, false}, {700, 350}, {700, -20, false}, {380, -20}, {60, -20, false},
                    {60, 350}, {60, 720, false}},
                  C{{380, 620}, {170, 620, false}, {170, 350}, {170, 80, false}, {380, 80}, {590, 80, false},
                    {590, 350}, {590, 620, false}},
                  C{{420, 120}, {650, -180}, {720, -120}, {500, 160}}}},
      {'y', 520, {C{{20, 520}, {120, 520}, {260, 130}, {400, 520}, {500, 520}, {230, -200}, {130, -200},
                    {210, 20}}}},
      {'W', 900, {C{{20, 700}, {120, 700}, {250, 150}, {400, 700}, {500, 700}, {650, 150}, {780, 700},
                    {880, 700}, {700, 0}, {600, 0}, {450, 550}, {300, 0}, {200, 0}}}},
      {'h', 560, {C{{70, 0}, {70, 740}, {160, 740}, {160, 440}, {300, 540, false}, {480, 540}, {480, 0},
                    {390, 0}, {390, 430}, {160, 420, false}, {160, 300}, {160, 0}}}},
      {'X', 680, {C{{20, 0}, {280, 360}, {30, 700}, {140, 700}, {340, 430}, {540, 700}, {650, 700},
                    {400, 360}, {660, 0}, {550, 0}, {340, 290}, {130, 0}}}},
      {'?', 500, {C{{200, 0}, {200, 100}, {300, 100}, {300, 0}},
                  C{{200, 200}, {200, 350}, {400, 450, false}, {400, 600}, {250, 720, false}, {80, 600},
                    {140, 540}, {250, 620, false}, {300, 580}, {300, 450, false}, {300, 200}}}},
  };
}

}  // namespace qtest
