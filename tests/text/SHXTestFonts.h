// A small stroke alphabet and the fonts made of it that the SHX tests share. Glyphs stand on a grid 8 units high
// (above 8, below 2) and advance by 8.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/SHXWriter.h"

namespace shxtest {

using qtest::SHXByte;
using qtest::SHXShape;
using qtest::SHXVec;

constexpr uint8_t PenDown = 1, PenUp = 2, Move = 8, Octant = 10, BulgeMove = 12;
constexpr uint8_t B(int v) { return static_cast<uint8_t>(static_cast<int8_t>(v)); }

inline std::vector<SHXShape> Alphabet()
{
  return {
      {'A', "uca", {Move, 3, 8, Move, 3, B(-8), PenUp, Move, B(-5), 3, PenDown, SHXVec(4, 0), PenUp, Move, 3, B(-3), 0}},
      {'E', "uce", {PenUp, SHXVec(6, 0), PenDown, SHXVec(6, 8), SHXVec(8, 4), SHXVec(6, 0), PenUp, Move, B(-6),
                    B(-4), PenDown, SHXVec(4, 0), PenUp, Move, 4, B(-4), 0}},
      {'H', "uch", {SHXVec(8, 4), PenUp, Move, 6, 0, PenDown, SHXVec(8, 12), PenUp, Move, B(-6), 4, PenDown,
                    SHXVec(6, 0), PenUp, Move, 2, B(-4), 0}},
      {'I', "uci", {PenUp, SHXVec(3, 0), PenDown, SHXVec(8, 4), PenUp, Move, 5, B(-8), 0}},
      {'L', "ucl", {PenUp, SHXVec(8, 4), PenDown, SHXVec(8, 12), SHXVec(6, 0), PenUp, SHXVec(2, 0), 0}},
      // A full circle of radius 3 about (3, 4).
      {'O', "uco", {PenUp, Move, 6, 4, PenDown, Octant, 3, 0x00, PenUp, Move, 2, B(-4), 0}},
      // Two half circles joined by a diagonal.
      {'S', "ucs", {PenUp, Move, 5, 6, PenDown, BulgeMove, B(-4), 0, 127, Move, 4, B(-4), BulgeMove, B(-4), 0, B(-127),
                    PenUp, Move, 7, B(-2), 0}},
      {'T', "uct", {PenUp, SHXVec(8, 4), PenDown, SHXVec(6, 0), PenUp, Move, B(-3), 0, PenDown, SHXVec(8, 12), PenUp,
                    SHXVec(5, 0), 0}},
      {'X', "ucx", {Move, 6, 8, PenUp, SHXVec(6, 8), PenDown, Move, 6, B(-8), PenUp, SHXVec(2, 0), 0}},
      {'?', "qmark", {PenUp, Move, 1, 6, PenDown, BulgeMove, 4, 0, B(-127), Move, B(-2), B(-2), SHXVec(2, 12), PenUp,
                      SHXVec(1, 12), PenDown, SHXVec(1, 12), PenUp, Move, 5, 0, 0}},
      {' ', "spc", {PenUp, SHXVec(8, 0), 0}},
  };
}

// A text font: font information (above 8, below 2) and the alphabet, plus any extra shapes.
inline qtest::SHXBytes TextFont(const std::vector<SHXShape>& extra = {})
{
  std::vector<SHXShape> shapes{qtest::SHXFontInfo("test text font", 8, 2)};
  for (const auto& s : Alphabet()) shapes.push_back(s);
  for (const auto& s : extra) shapes.push_back(s);
  return qtest::BuildSHXShapes(shapes);
}

// A big font for code page 932: lead bytes 0x81..0x9F and 0xE0..0xFC, above 16, below 4; 0x8140 is a box, 0x8341
// a cross, both 16 high and advancing by 16.
inline qtest::SHXBytes BigFont()
{
  return qtest::BuildSHXBigFont(
      {{0x81, 0x9F}, {0xE0, 0xFC}},
      {qtest::SHXFontInfo("test big font", 16, 4),
       {0x8341, "", {Move, 14, 14, PenUp, Move, B(-14), 0, PenDown, Move, 14, B(-14), PenUp, SHXVec(2, 0), 0}},
       {0x8140, "", {SHXVec(14, 0), SHXVec(14, 4), SHXVec(14, 8), SHXVec(14, 12), PenUp, SHXVec(15, 0),
                     SHXVec(1, 0), 0}}});
}

// A shape file (no font information): named shapes.
inline qtest::SHXBytes ShapeFile()
{
  return qtest::BuildSHXShapes({{1, "box", {SHXVec(2, 0), SHXVec(2, 4), SHXVec(2, 8), SHXVec(2, 12), 0}},
                                {2, "Diag", {SHXVec(2, 2), 0}}});
}

// A Unicode font: above 10, below 3, encoding 1, embedding type 2; U+4E00 is a bar.
inline qtest::SHXBytes UnicodeFont()
{
  return qtest::BuildSHXUnicodeFont(qtest::SHXUnicodeFontInfo("test unicode font", 10, 3, 0, 1, 2),
                                    {{0x4E00, "", {PenUp, SHXVec(5, 4), PenDown, SHXVec(10, 0), PenUp, 0}},
                                     {'?', "", {SHXVec(4, 0), 0}}});
}

inline void WriteFont(const std::filesystem::path& file, const qtest::SHXBytes& bytes) { qtest::WriteSHX(file, bytes); }

}  // namespace shxtest
