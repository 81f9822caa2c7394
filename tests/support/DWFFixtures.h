// Small files of the DWF family and STL made by the test writers, for the readers' tests and as fuzzing seeds: each
// fixture names the reader it is for.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "formats/W2DParser.h"
#include "formats/ZipTestSupport.h"
#include "support/HSFWriter.h"
#include "support/W2DWriter.h"

namespace dwftest {

// DwfFixtures tags each entry with one of these, so a caller can pick the entries for its own
// reader. Dwf covers both the classic stream and the ZIP package.
enum class DwfReader { Stl, W2d, Dwf, W3d };

// Bytes is binary data held in a string and can contain zero bytes, so its length has to come from
// size(), not from a C string call.
struct DwfFixture {
  std::string Name;
  DwfReader Reader;
  std::string Bytes;
};

// Two facets of binary STL take 80 header bytes, a 4-byte count and 50 bytes per facet: 80 + 4 + 2
// * 50 = 184. The numbers are copied in the host's byte order, which must be little-endian to give
// valid STL.
inline std::string DwfFixtureBinaryStl()
{
  // The header must not begin with "solid", the word that opens a text STL.
  std::string data(80, 'h');
  const uint32_t count = 2;
  data.append(reinterpret_cast<const char*>(&count), 4);
  // A row is a normal and three corners, 48 bytes; the two zero bytes appended after it complete
  // the 50. The corners span x -1 to 1, y 0 to 2 and z 0 to 3.5, which matters to a test that
  // compares extents.
  const float facets[2][12] = {{0, 0, 1, -1, 0, 0, 1, 0, 0, 0, 2, 0}, {0, 0, 1, 0, 0, 1, 1, 0, 1, 0, 1, 3.5f}};
  for (const auto& facet : facets) {
    data.append(reinterpret_cast<const char*>(facet), sizeof facet);
    data.append(2, '\0');
  }
  return data;
}

inline std::string DwfFixtureW2d()
{
  w2dtest::W2DWriter w;
  const uint32_t map[] = {0x000000FF, 0x0A141EFF, 0x102030FF};
  w.Raw("(Color 0,0,200,255)(LineWeight 2500)").Line32(0, 0, 10, 10).Raw("O").Int32(100).Int32(100);
  w.Raw("p").Count(3).Point32(0, 0).Point32(10, 0).Point32(0, 10);
  w.Raw("t").Count(4).Point32(-10, -10).Point32(10, 0).Point32(-10, 10).Point32(10, 0);
  w.Raw("\x92").Point32(0, 0).Int32(50).Word(0).Word(0).Raw("R 1,2 30 E 5,6 40,20 L 1,1 2,2 ");
  w.BinaryColorMap(map).Raw("c").Byte(2).Raw("x").Point32(1, 1).Raw("\"00410042\" ");
  w.Raw("\x06").Word(0x00E1).Raw("'Arial'").Int32(100).Word(16384).Word(512);
  w.Raw("\x18").Point32(10, 10).Raw("'opt'").Byte(1).Byte(1).Point32(0, 0).Point32(-5, 0).Point32(0, 0).Point32(0, 0);
  w.Raw("(Unknown a (Nested (Deeper x) y) b)").ExtBinary(0x0002, std::string(20, '\0'));
  // Blocks over the W2D dictionary: opcode text taken from it.
  const std::span<const uint8_t> dictionary = W2DCompressionDictionary();
  // The zlib block is given just the first part of the dictionary, and first() requires the
  // dictionary to be at least that long. The LZ block below gets the whole of it.
  w.ZlibBlock(w2dtest::W2DWriter("").Line32(0, 0, 1, 1).Raw("k").Count(1).Count(3).Point32(0, 0).Point32(1, 0).Bytes +
                  "(LineWeight 100) (Color 1,2,3,255)   ",
              dictionary.first(kvW2DZlibDictionarySize));
  w.LZBlock(w2dtest::W2DWriter("").Line32(5, 5, 1, 1).Line32(5, 5, 1, 1).Raw("(LineWeight 200)   ").Bytes, dictionary);
  return w.Bytes;
}

// The same W2D bytes go in twice, with ZIP method 8 (deflate) and method 0 (stored). Each href in
// the manifest must equal the name of an added entry; the second section has no title.
inline std::string DwfFixturePackage(const std::string& AW2d, const std::string& AW3d)
{
  ziptest::ZipBuilder zip;
  zip.Add("sheets/a.w2d", AW2d, 8);
  zip.Add("sheets/b.w2d", AW2d, 0);
  zip.Add("sheets/c.w3d", AW3d, 8);
  zip.Add("manifest.xml",
          "<?xml version=\"1.0\"?><dwf:Manifest xmlns:dwf=\"x\"><Sections>"
          "<Section title=\"Plan\"><Toc><Resource mime=\"application/x-w2d\" href=\"sheets/a.w2d\"/></Toc></Section>"
          "<Section><Toc><Resource href=\"sheets/b.w2d\"/></Toc></Section>"
          "<Section title=\"Solid\"><Toc><Resource href=\"sheets/c.w3d\"/></Toc></Section>"
          "</Sections></dwf:Manifest>",
          8);
  const std::vector<uint8_t> bytes = zip.Build();
  // The braces select the string's iterator constructor, which copies every byte, zeros included.
  return {bytes.begin(), bytes.end()};
}

inline std::string DwfFixtureW3d()
{
  hsftest::HSFWriter w;
  const std::vector<float> square = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  w.Color(0, 0, 200).LineWeight(-2.5f).Open("part #1").Matrix({1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 5, 0});
  w.Line(0, 0, 0, 1, 1, 1).Raw("c").Point(1, 0, 0).Point(0, 1, 0).Point(-1, 0, 0).Close();
  w.Open("").Matrix({2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0}).Line(0, 0, 0, 0, 0, 1).Close();
  // Each face is a corner count followed by that many indexes into the four points of square: a
  // triangle 0, 1, 2 and a quad 0, 1, 2, 3.
  w.Shell(square, {3, 0, 1, 2, 4, 0, 1, 2, 3});
  w.CompressedShell(hsftest::HSFWriter::ShellBlock(2, {1, 2}, {}, {}, 4), square);
  // The explicit length 4 keeps the text from ending at its first zero byte. In the included name
  // $20 and $23 are the hex codes of a space and #, which gives "part #1", the segment opened
  // above.
  w.Text(1, 1, 0, 5, std::string("A\0B\0", 4)).Include("part$20$231");
  // Segments that end up holding references to each other.
  w.Open("b").Open("c").Line(0, 0, 0, 1, 0, 0).Close().Close().Open("c").Open("b").Close().Close();
  return w.Bytes;
}

// The fixtures of every reader; AW3d is a W3D stream for the package's 3D sheet and the W3D reader.
inline std::vector<DwfFixture> DwfFixtures(const std::string& AW3d = DwfFixtureW3d())
{
  const std::string w2d = DwfFixtureW2d();
  // The classic file is the W2D stream with its first 12 bytes replaced by another header of
  // exactly 12 characters, so the stream must be at least that long.
  std::string classic = w2d;
  std::memcpy(classic.data(), "(DWF V00.55)", 12);
  std::vector<DwfFixture> list = {
      {"stl_binary", DwfReader::Stl, DwfFixtureBinaryStl()},
      {"stl_text", DwfReader::Stl,
       "solid s\nfacet normal 0 0 1\n outer loop\n vertex 0 0 0\n vertex 1,0,0\n vertex 0 1 0\n endloop\nendfacet\n"
       "facet normal 0 0 1\nouter loop\nvertex 0 0 1\nvertex 1 0 1\nvertex 0 1 1\nendloop\nendfacet\nendsolid\n"},
      {"w2d_stream", DwfReader::W2d, w2d},
      {"dwf_classic", DwfReader::Dwf, classic},
      {"dwf_package", DwfReader::Dwf, DwfFixturePackage(w2d, AW3d)},
  };
  // A stream of 12 bytes or fewer gets no entry of its own, so the list has five or six fixtures;
  // the package holds AW3d in either case.
  if (AW3d.size() > 12) list.push_back({"w3d_stream", DwfReader::W3d, AW3d});
  return list;
}

}  // namespace dwftest
