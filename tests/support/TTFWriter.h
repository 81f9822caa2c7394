// A writer of small TrueType fonts for tests: glyphs given as contours of on- and off-curve points, a Unicode
// character map, metrics and names, written as a complete sfnt file (head, hhea, maxp, OS/2, cmap, glyf, loca, hmtx,
// name, post). The builder answers the file's bytes, so that a test can damage them before saving.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qtest {

struct TTFPoint {
  int16_t X = 0, Y = 0;
  bool OnCurve = true;
};

// One glyph: the character it is mapped from (0 for none), its advance and its contours (points in order).
struct TTFGlyph {
  uint16_t Code = 0;
  uint16_t Advance = 0;
  std::vector<std::vector<TTFPoint>> Contours;
};

struct TTFFontInfo {
  std::string Family = "Quorvex Test";
  uint16_t UnitsPerEm = 1000;
  int16_t Ascender = 800;  // hhea and OS/2 typographic values; usWinAscent and usWinDescent take their size
  int16_t Descender = -200;
  // PANOSE: Latin text, x-height byte 1 (the reference character "Q").
  std::array<uint8_t, 10> Panose{2, 0, 5, 0, 0, 0, 0, 0, 0, 1};
};

// A font whose glyph 0 (.notdef) is a box, followed by the given glyphs in order.
std::vector<uint8_t> BuildTTF(const TTFFontInfo& info, const std::vector<TTFGlyph>& glyphs);

// A few glyphs in a 1000-unit em: "H", "Q" (with quadratic curves), "y", "W", "h", "X" and "?".
std::vector<TTFGlyph> TTFSampleGlyphs();

}  // namespace qtest
