// Group 4 (ITU-T T.6) strips made by an independent encoder: a one-bit picture is written as an uncompressed TIFF
// file, libtiff's tiffcp ("-c g4", Debian libtiff-tools) compresses it into one strip, and the strip's bytes are
// taken out of the file tiffcp wrote. Used by the tile decompressor's tests, its benchmark and the fuzz seeds.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace g4test {

// A one-bit picture, row by row; true is black.
struct Bilevel {
  int Width = 0;
  int Height = 0;
  std::vector<bool> Pixels;

  Bilevel(int AWidth, int AHeight) : Width(AWidth), Height(AHeight), Pixels(size_t(AWidth) * size_t(AHeight)) {}
  bool At(int X, int Y) const { return Pixels[size_t(Y) * size_t(Width) + size_t(X)]; }
  void Set(int X, int Y, bool ABlack) { Pixels[size_t(Y) * size_t(Width) + size_t(X)] = ABlack; }
};

// Noise with runs of mixed lengths, and a few rows of long runs (make-up codes beyond 1728 and 2560).
inline Bilevel TestPicture(int AWidth, int AHeight, uint32_t ASeed)
{
  Bilevel picture(AWidth, AHeight);
  std::mt19937 random(ASeed);
  for (int y = 0; y < AHeight; ++y) {
    bool black = false;
    int x = 0;
    while (x < AWidth) {
      int run = y % 7 == 3 ? 1 + int(random() % 3000) : 1 + int(random() % (y % 2 ? 9 : 90));
      for (; run > 0 && x < AWidth; --run, ++x) picture.Set(x, y, black);
      black = !black;
    }
  }
  return picture;
}

inline void PutLE(std::vector<uint8_t>& AOut, uint32_t AValue, int ACount)
{
  for (int i = 0; i < ACount; ++i) AOut.push_back(uint8_t(AValue >> (8 * i)));
}

// An uncompressed little-endian TIFF file of the picture: one strip, one bit per pixel, 0 white.
inline std::vector<uint8_t> UncompressedTiff(const Bilevel& APicture)
{
  const uint32_t rowBytes = uint32_t(APicture.Width + 7) / 8;
  std::vector<uint8_t> rows(size_t(rowBytes) * size_t(APicture.Height));
  for (int y = 0; y < APicture.Height; ++y)
    for (int x = 0; x < APicture.Width; ++x)
      if (APicture.At(x, y)) rows[size_t(y) * rowBytes + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
  struct Tag {
    uint16_t Id, Type;
    uint32_t Value;
  };
  const uint32_t entries = 9;
  const uint32_t ifdSize = 2 + entries * 12 + 4;
  const uint32_t dataOffset = 8 + ifdSize;
  const Tag tags[entries] = {{256, 4, uint32_t(APicture.Width)}, {257, 4, uint32_t(APicture.Height)},
                             {258, 3, 1}, {259, 3, 1}, {262, 3, 0}, {273, 4, dataOffset}, {277, 3, 1},
                             {278, 4, uint32_t(APicture.Height)}, {279, 4, uint32_t(rows.size())}};
  std::vector<uint8_t> out = {'I', 'I', 42, 0};
  PutLE(out, 8, 4);
  PutLE(out, entries, 2);
  for (const Tag& tag : tags) {
    PutLE(out, tag.Id, 2);
    PutLE(out, tag.Type, 2);
    PutLE(out, 1, 4);
    PutLE(out, tag.Value, tag.Type == 3 ? 2 : 4);
    if (tag.Type == 3) PutLE(out, 0, 2);
  }
  PutLE(out, 0, 4);
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

// The bytes of the first strip of a TIFF file (either byte order); empty when it has none.
inline std::vector<uint8_t> FirstStrip(const std::vector<uint8_t>& AFile)
{
  if (AFile.size() < 8) return {};
  const bool little = AFile[0] == 'I';
  const auto get = [&](size_t AAt, int ACount) -> uint32_t {
    uint32_t value = 0;
    if (AAt + size_t(ACount) > AFile.size()) return 0;
    for (int i = 0; i < ACount; ++i)
      value |= uint32_t(AFile[AAt + size_t(little ? i : ACount - 1 - i)]) << (8 * i);
    return value;
  };
  const uint32_t ifd = get(4, 4);
  const uint32_t count = get(ifd, 2);
  uint32_t offset = 0, length = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = ifd + 2 + size_t(i) * 12;
    const uint32_t id = get(entry, 2), type = get(entry + 2, 2);
    const uint32_t value = type == 3 ? get(entry + 8, 2) : get(entry + 8, 4);
    if (id == 273) offset = value;
    if (id == 279) length = value;
  }
  if (offset == 0 || size_t(offset) + length > AFile.size()) return {};
  return std::vector<uint8_t>(AFile.begin() + offset, AFile.begin() + offset + length);
}

inline bool HasTiffcp() { return std::system("command -v tiffcp > /dev/null 2>&1") == 0; }

// The picture compressed by tiffcp into one Group 4 strip; empty when tiffcp is missing or fails. AFolder holds the
// two TIFF files.
inline std::vector<uint8_t> G4StripOf(const Bilevel& APicture, const std::filesystem::path& AFolder)
{
  const std::filesystem::path input = AFolder / "bilevel.tif";
  const std::filesystem::path output = AFolder / "bilevel-g4.tif";
  {
    const std::vector<uint8_t> tiff = UncompressedTiff(APicture);
    std::ofstream out(input, std::ios::binary);
    out.write(reinterpret_cast<const char*>(tiff.data()), std::streamsize(tiff.size()));
  }
  std::filesystem::remove(output);
  const std::string command = "tiffcp -c g4 -r " + std::to_string(APicture.Height) + " '" + input.string() + "' '" +
                              output.string() + "' > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(output, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return FirstStrip(file);
}

}  // namespace g4test
