// Writers of compiled SHX fonts for tests: shape and text fonts ("AutoCAD-86 shapes 1.0" and "1.1"), big fonts and
// Unicode fonts, built from shape definitions in memory. The builders answer the file's bytes, so that a test can
// damage them before saving.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qtest {

// One shape: its number, its name and its byte codes. The definition written is the name, a 0 byte, the bytes.
struct SHXShape {
  uint16_t Number = 0;
  std::string Name;
  std::vector<uint8_t> Bytes;
};

using SHXBytes = std::vector<uint8_t>;

// The font information (shape 0) of a text font or big font: above, below, modes and a closing 0.
SHXShape SHXFontInfo(const std::string& name, uint8_t above, uint8_t below, uint8_t modes = 0);
// The font information of a Unicode font: above, below, modes, encoding, embedding type and a closing 0.
SHXShape SHXUnicodeFontInfo(const std::string& name, uint8_t above, uint8_t below, uint8_t modes = 0,
                            uint8_t encoding = 0, uint8_t embtype = 0);
// The font information of an extended big font: a definition of exactly name + 6 bytes (height, 0, modes, width, 0).
SHXShape SHXExtendedBigFontInfo(const std::string& name, uint8_t height, uint8_t width, uint8_t modes = 0);

// A normal file: header of the given version ("1.0" or "1.1"), index and definitions in the order given.
SHXBytes BuildSHXShapes(const std::vector<SHXShape>& shapes, const std::string& version = "1.0");

// A big font: lead-byte ranges (first, last), then the index in the order given (the first entry should be the
// font information), then the definitions, which begin where the index ends.
SHXBytes BuildSHXBigFont(const std::vector<std::pair<uint16_t, uint16_t>>& ranges, const std::vector<SHXShape>& shapes);

// A Unicode font: the font information first, then every shape with its number and length.
SHXBytes BuildSHXUnicodeFont(const SHXShape& info, const std::vector<SHXShape>& shapes);

// Writes the bytes to a file (raises std::runtime_error when that fails).
void WriteSHX(const std::filesystem::path& file, const SHXBytes& bytes);

// How a shape calls another (code 7): by one byte in a normal font, by two in a big or Unicode font, and in an extended
// big font by a sub-character record (a 0 byte, the number, origin, width and height).
enum class SHXCallForm { OneByte, TwoBytes, SubCharacter };

// Shapes that multiply their work: shape First draws one vector, and each of the next `levels` shapes calls the one
// before it `calls` times, so that shape First + k draws calls^k vectors from a few bytes. No font information.
std::vector<SHXShape> SHXFanOutShapes(uint16_t first, int levels, int calls, SHXCallForm form);

// Helpers for writing byte codes: a vector byte of length 1..15 in direction 0..15, and a signed operand byte.
inline uint8_t SHXVec(int length, int direction) { return static_cast<uint8_t>((length << 4) | (direction & 15)); }
inline uint8_t SHXByte(int value) { return static_cast<uint8_t>(static_cast<int8_t>(value)); }

}  // namespace qtest
