/*
 * Assembles compiled SHX font files in memory, with 16- and 32-bit fields written low byte first.
 * The three Build functions write a text signature and an index, and take each shape's name and
 * codes from Definition. They differ in layout: the shapes and big font files put the whole index
 * before the definitions, while the Unicode file sets each definition right behind its number and
 * length. The font information helpers make shapes numbered 0 to pass in with the others, and
 * WriteSHX saves the result.
 */
#include "SHXWriter.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace qtest {

namespace {

// Low byte first: 0x1234 becomes 34 12.
void Put16(SHXBytes& b, uint32_t v)
{
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void Put32(SHXBytes& b, uint32_t v)
{
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

void PutText(SHXBytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

SHXBytes Definition(const SHXShape& s)
{
  SHXBytes d(s.Name.begin(), s.Name.end());
  d.push_back(0);
  d.insert(d.end(), s.Bytes.begin(), s.Bytes.end());
  // The index stores a definition's length in 16 bits, so a longer one would be cut silently.
  if (d.size() > 0xFFFF) throw std::runtime_error("SHX definition too long");
  return d;
}

}  // namespace

SHXShape SHXFontInfo(const std::string& name, uint8_t above, uint8_t below, uint8_t modes)
{
  return {0, name, {above, below, modes, 0}};
}

SHXShape SHXUnicodeFontInfo(const std::string& name, uint8_t above, uint8_t below, uint8_t modes, uint8_t encoding,
                            uint8_t embtype)
{
  return {0, name, {above, below, modes, encoding, embtype, 0}};
}

SHXShape SHXExtendedBigFontInfo(const std::string& name, uint8_t height, uint8_t width, uint8_t modes)
{
  // These five bytes and the 0 that Definition puts after the name make up the 6 bytes beyond the
  // name.
  return {0, name, {height, 0, modes, width, 0}};
}

SHXBytes BuildSHXShapes(const std::vector<SHXShape>& shapes, const std::string& version)
{
  SHXBytes b;
  PutText(b, "AutoCAD-86 shapes " + version);
  PutText(b, "\r\n\x1a");
  // Starting from the opposite ends lets the first shape set both limits. With no shapes, 0 is
  // written for each.
  uint16_t first = 0xFFFF, last = 0;
  for (const auto& s : shapes) {
    first = std::min(first, s.Number);
    last = std::max(last, s.Number);
  }
  Put16(b, shapes.empty() ? 0 : first);
  Put16(b, last);
  Put16(b, static_cast<uint32_t>(shapes.size()));
  // The definitions are kept aside because their lengths go into the index, which comes first in
  // the file.
  std::vector<SHXBytes> defs;
  for (const auto& s : shapes) {
    defs.push_back(Definition(s));
    Put16(b, s.Number);
    Put16(b, static_cast<uint32_t>(defs.back().size()));
  }
  for (const auto& d : defs) b.insert(b.end(), d.begin(), d.end());
  return b;
}

SHXBytes BuildSHXBigFont(const std::vector<std::pair<uint16_t, uint16_t>>& ranges, const std::vector<SHXShape>& shapes)
{
  SHXBytes b;
  PutText(b, "AutoCAD-86 bigfont 1.0");
  PutText(b, "\r\n\x1a");
  Put16(b, 0);  // not read
  Put16(b, static_cast<uint32_t>(shapes.size()));
  Put16(b, static_cast<uint32_t>(ranges.size()));
  for (const auto& r : ranges) {
    Put16(b, r.first);
    Put16(b, r.second);
  }
  std::vector<SHXBytes> defs;
  for (const auto& s : shapes) defs.push_back(Definition(s));
  // An index entry takes 8 bytes (number, length, 32-bit offset), and the buffer already holds
  // everything before the index. With one range and two shapes that is 25 + 6 + 4 = 35 bytes, so
  // the first definition starts at 35 + 16 = 51.
  uint32_t offset = static_cast<uint32_t>(b.size() + 8 * shapes.size());
  for (size_t i = 0; i < shapes.size(); ++i) {
    Put16(b, shapes[i].Number);
    Put16(b, static_cast<uint32_t>(defs[i].size()));
    Put32(b, offset);
    offset += static_cast<uint32_t>(defs[i].size());
  }
  for (const auto& d : defs) b.insert(b.end(), d.begin(), d.end());
  return b;
}

SHXBytes BuildSHXUnicodeFont(const SHXShape& info, const std::vector<SHXShape>& shapes)
{
  SHXBytes b;
  PutText(b, "AutoCAD-86 unifont 1.0");
  PutText(b, "\r\n\x1a");
  // The count includes the font information, which is written ahead of the shapes.
  Put16(b, static_cast<uint32_t>(shapes.size() + 1));
  Put16(b, info.Number);
  const SHXBytes infoDef = Definition(info);
  Put16(b, static_cast<uint32_t>(infoDef.size()));
  b.insert(b.end(), infoDef.begin(), infoDef.end());
  for (const auto& s : shapes) {
    const SHXBytes d = Definition(s);
    Put16(b, s.Number);
    Put16(b, static_cast<uint32_t>(d.size()));
    b.insert(b.end(), d.begin(), d.end());
  }
  return b;
}

std::vector<SHXShape> SHXFanOutShapes(uint16_t first, int levels, int calls, SHXCallForm form)
{
  std::vector<SHXShape> shapes{{first, "", {SHXVec(1, 0), 0}}};
  for (int level = 1; level <= levels; ++level) {
    // Each level calls the shape numbered one below it. With first = 256, shape 257 calls 256, and
    // the two-byte form writes 7, 1, 0.
    const auto callee = static_cast<uint16_t>(first + level - 1);
    const auto hi = static_cast<uint8_t>(callee >> 8), lo = static_cast<uint8_t>(callee & 0xFF);
    SHXShape s{static_cast<uint16_t>(first + level), "", {}};
    for (int i = 0; i < calls; ++i) {
      s.Bytes.push_back(7);
      switch (form) {
        // Only the low byte is written, so this form needs callee numbers below 256.
        case SHXCallForm::OneByte: s.Bytes.push_back(lo); break;
        case SHXCallForm::TwoBytes: s.Bytes.insert(s.Bytes.end(), {hi, lo}); break;
        case SHXCallForm::SubCharacter: s.Bytes.insert(s.Bytes.end(), {0, hi, lo, 0, 0, 1, 1}); break;
      }
    }
    s.Bytes.push_back(0);
    shapes.push_back(std::move(s));
  }
  return shapes;
}

void WriteSHX(const std::filesystem::path& file, const SHXBytes& bytes)
{
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the check after it also catches errors from the last write.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace qtest
