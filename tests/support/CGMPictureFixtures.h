// Small binary metafiles that exercise the CGM picture's filled areas, figures, curves, texts, raster images and
// seismic traces: fixtures of the tests' mutation runs and seeds of the picture's fuzz target.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "support/CGMWriter.h"

namespace cgmtest {

// Appends each value as a 16-bit integer in the given order, so every value must fit -32768 to
// 32767. Besides coordinates the callers pass radii, counts and flags this way, and because the
// data is returned by value they can chain further fields of other widths onto it.
inline CgmData PictureFixturePoints(std::initializer_list<int> AValues)
{
  CgmData data;
  for (int v : AValues) data.I16(v);
  return data;
}

// One metafile of one picture (VDC extent -100 .. 300 by -100 .. 100) around the given body elements.
inline std::vector<uint8_t> PictureFixture(const std::vector<std::pair<std::pair<int, int>, CgmData>>& ABody)
{
  // No precision elements are written, so a reader falls back on the CGM defaults: 16-bit
  // integers, 32-bit fixed-point reals and 8-bit colour indexes. The I16, Fixed32 and U8 fields of
  // the fixtures rely on that.
  CgmWriter w;
  w.Element(0, 1, CgmData().String("fixture"));
  w.Element(0, 3, CgmData().String("pic"));
  // The extent belongs to the picture descriptor, so it has to come after the picture begins (0,
  // 3) and before its body begins (0, 4).
  w.Element(2, 6, PictureFixturePoints({-100, -100, 300, 100}));
  w.Element(0, 4);
  // Body elements keep the caller's order, which matters because an attribute applies to the
  // primitives after it and the begin and end elements must enclose their contents.
  for (const auto& [id, data] : ABody) w.Element(id.first, id.second, data);
  w.Element(0, 5);
  w.Element(0, 2);
  return w.Bytes;
}

// Returns pairs of a name and a complete metafile. Each fixture starts from default attributes,
// since nothing carries over from one metafile to the next.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> PictureFixtures()
{
  std::vector<std::pair<std::string, std::vector<uint8_t>>> result;
  // The rectangle is filled solid (style 1). Style 3 then selects hatching for both the circle and
  // the polygon, the circle with the negative, non-standard index -3 and the polygon with the
  // standard index 5.
  result.emplace_back("fills", PictureFixture({
                                   {{5, 22}, CgmData().I16(1)},
                                   {{4, 11}, PictureFixturePoints({0, 0, 10, 5})},
                                   {{5, 22}, CgmData().I16(3)},
                                   {{5, 24}, CgmData().I16(-3)},
                                   {{4, 12}, PictureFixturePoints({30, 30, 5})},
                                   {{5, 24}, CgmData().I16(5)},
                                   {{4, 7}, PictureFixturePoints({0, 0, 20, 0, 20, 20})},
                               }));
  // Everything between (0, 8) and (0, 9) adds to one figure instead of being drawn by itself. The
  // connecting edge (4, 21) joins the end of the first line, (10, 0), to the start of the next,
  // (10, 10), and the new region (3, 10) separates that outline from the shapes after it.
  result.emplace_back("figure", PictureFixture({
                                    {{5, 22}, CgmData().I16(1)},
                                    {{0, 8}, CgmData()},
                                    {{4, 1}, PictureFixturePoints({0, 0, 10, 0})},
                                    {{4, 21}, CgmData()},
                                    {{4, 1}, PictureFixturePoints({10, 10, 0, 10})},
                                    {{3, 10}, CgmData()},
                                    {{4, 11}, PictureFixturePoints({20, 0, 30, 5})},
                                    {{4, 15}, PictureFixturePoints({50, 50, 0, 0, 10, 1, 0}).I16(0)},
                                    {{0, 9}, CgmData()},
                                }));
  // The last element is a polybezier. Its leading 2 means that curves share end points, so seven
  // points make two curves: four for the first, then three more that continue from (30, 0).
  result.emplace_back("curves", PictureFixture({
                                    {{4, 19}, PictureFixturePoints({0, 0, 10, 0, 0, 5, 1, 0, 0, 1}).I16(0)},
                                    {{4, 18}, PictureFixturePoints({0, 0, 10, 3, -2, 5, 1, 1, -1, 0})},
                                    {{4, 26}, PictureFixturePoints({2, 0, 0, 10, 20, 20, 20, 30, 0, 40, -20, 50,
                                                                    -20, 60, 0})},
                                }));
  // Text flag 1 marks a string as final and 0 leaves it open. "one " is open, so the height change
  // falls inside the text, and the appended "two" completes it as "one two".
  result.emplace_back("texts", PictureFixture({
                                   {{5, 17}, CgmData().I16(1)},
                                   {{5, 18}, CgmData().I16(2).I16(1).Fixed32(0).Fixed32(0)},
                                   {{4, 5}, PictureFixturePoints({100, 20, 10, 10}).I16(1).String("box")},
                                   {{5, 17}, CgmData().I16(0)},
                                   {{4, 4}, PictureFixturePoints({30, 40}).I16(0).String("one ")},
                                   {{5, 15}, CgmData().I16(7)},
                                   {{4, 6}, CgmData().I16(1).String("two")},
                               }));
  // After three corner points come 4 by 2 cells, 8 bits per colour and packed rows, so the loop
  // must add exactly 4 * 2 = 8 bytes.
  CgmData cells = PictureFixturePoints({0, 10, 20, 0, 20, 10, 4, 2}).I16(8).I16(1);
  for (int i = 0; i < 8; ++i) cells.U8(i % 3);
  // The tile has to stand between the begin (0, 19) and end (0, 20) of its array. One tile of 16
  // by 2 cells covers the whole 16 by 2 image.
  result.emplace_back("rasters", PictureFixture({
                                     {{4, 9}, cells},
                                     {{0, 19}, PictureFixturePoints({0, 4, 0, 0, 1, 1, 16, 2}).Fixed32(1).Fixed32(1)
                                                   .I16(0).I16(0).I16(16).I16(2)},
                                     {{4, 28}, CgmData().I16(5).I16(32).U8(0).U8(1).U8(0).U8(0xF0).U8(0x0F)
                                                   .U8(0x00).U8(0xFF)},
                                     {{0, 20}, CgmData()},
                                 }));
  // Parameters are read by position and differ in width, so adding, dropping or resizing one field
  // shifts the meaning of all that follow.
  const CgmData setup = CgmData()
                            .I16(-4)
                            .Raw(PictureFixturePoints({0, 0, 0, -1, 10, 0, 1, 0}).Bytes)
                            .I16(0)
                            .Fixed32(10)
                            .Fixed32(1)
                            .Fixed32(100)
                            .Fixed32(0)
                            .Fixed32(20)
                            .Fixed32(-20)
                            .I16(99)
                            .I16(0)
                            .I16(4)
                            .Fixed32(-1)
                            .Fixed32(1)
                            .I16(0)
                            .I16(0)
                            .I16(1);
  // All three use the generalized drawing primitive (4, 10) and are told apart by their first
  // value: the -4 record comes before the two -5 records, whose values reach 32767 and -32767.
  result.emplace_back("seismic", PictureFixture({
                                     {{4, 10}, setup},
                                     {{4, 10}, PictureFixturePoints({-5, 0, 32767, -20000, 100})},
                                     {{4, 10}, PictureFixturePoints({-5, 100, -32767, 20000, 0})},
                                 }));
  return result;
}

}  // namespace cgmtest
